// The audio system as the built-ins and the game loop of a program without
// it find it: no sound plays, there is no CD, no name is a sound's, and
// stopping every sound does what a test sets.
#include "support/fake_audio.h"

#include "core/action_sound_link.h"
#include "data/code_constant.h"
#include "run/main_loop.h"
#include "run/runner.h"

int32_t Sound_Find(const char*) { return -1; }
int32_t Audio_FindSound(const char*) { return -1; }

void Action_PlaySound(int32_t, bool) {}
void Action_StopSound(int32_t) {}
bool Action_SoundIsPlaying(int32_t) { return false; }
void CD_Play(int32_t, int32_t) {}
void CD_Stop() {}
void CD_Pause() {}
void CD_Resume() {}
bool CD_Present() { return false; }
bool CD_Playing() { return false; }

void Sound_LayerTick() {}
void Sound_LayerQuit() {}

namespace {
void (*s_stopAll)(bool) = nullptr;
}  // namespace

void FakeAudio_SetStopAll(void (*stopAll)(bool immediate)) { s_stopAll = stopAll; }
void Audio_StopAll(bool immediate) {
  if (s_stopAll != nullptr) s_stopAll(immediate);
}
