// The audio system as the built-ins and the game loop of a program without
// it find it: no sound plays, there is no CD, no name is a sound's, stopping
// every sound does what a test sets, and the sound tables hold what a test's
// FakeSounds gives them.
#include "support/fake_audio.h"

#include "core/action_sound_link.h"
#include "core/sound_link.h"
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
void (*s_layerInit)() = nullptr;
bool (*s_prepareSystem)() = nullptr;
void (*s_audioPrepare)() = nullptr;
FakeSounds* s_sounds = nullptr;

const char* NameIn(const std::map<int32_t, std::string>& names, int32_t id) {
  const auto found = names.find(id);
  return found != names.end() ? found->second.c_str() : "<undefined>";
}

}  // namespace

void FakeAudio_SetStopAll(void (*stopAll)(bool immediate)) { s_stopAll = stopAll; }
void Audio_StopAll(bool immediate) {
  if (s_stopAll != nullptr) s_stopAll(immediate);
}

void FakeAudio_SetPrepareSteps(void (*layerInit)(), bool (*prepareSystem)(), void (*audioPrepare)()) {
  s_layerInit = layerInit;
  s_prepareSystem = prepareSystem;
  s_audioPrepare = audioPrepare;
}
void Sound_LayerInit() {
  if (s_layerInit != nullptr) s_layerInit();
}
bool Sound_PrepareSystem() { return s_prepareSystem == nullptr || s_prepareSystem(); }
void Audio_Prepare() {
  if (s_audioPrepare != nullptr) s_audioPrepare();
}

FakeSounds::FakeSounds() { s_sounds = this; }
FakeSounds::~FakeSounds() { s_sounds = nullptr; }

bool Sound_Exists(int32_t id) { return s_sounds != nullptr && s_sounds->legacy.count(id) != 0; }
const char* Sound_GetName(int32_t id) { return s_sounds != nullptr ? NameIn(s_sounds->legacy, id) : "<undefined>"; }
int32_t Sound_GetKind(int32_t id) {
  if (s_sounds == nullptr) return 0;
  const auto found = s_sounds->kinds.find(id);
  return found != s_sounds->kinds.end() ? found->second : 0;
}
bool Sound_GetPreload(int32_t) { return false; }
void Sound_Discard(int32_t) {}
void Sound_Restore(int32_t) {}
int32_t Sound_Add(const char* file, int32_t kind, bool) {
  if (s_sounds == nullptr) return -1;
  s_sounds->added.push_back(std::string(file) + " " + std::to_string(kind));
  return s_sounds->addAnswer;
}
bool Sound_Replace(int32_t, const char*, int32_t, bool) { return false; }
bool Sound_Delete(int32_t id) { return s_sounds != nullptr && s_sounds->legacy.erase(id) != 0; }
bool Audio_SoundExists(int32_t id) { return s_sounds != nullptr && s_sounds->audio.count(id) != 0; }
const char* Audio_GetName(int32_t id) { return s_sounds != nullptr ? NameIn(s_sounds->audio, id) : "<undefined>"; }
int32_t Audio_GetLegacySoundCount() { return s_sounds != nullptr ? s_sounds->legacySlots : 0; }
int32_t Audio_GetSoundCount() { return s_sounds != nullptr ? s_sounds->audioSlots : 0; }
void AudioDebugOverlay() {}
void Audio_DrawSyncDebug() {}
