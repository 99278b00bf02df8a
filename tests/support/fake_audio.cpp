// The audio system as the built-ins of a program without it find it: no
// sound plays and there is no CD.
#include "core/action_sound_link.h"

void Action_PlaySound(int32_t, bool) {}
void Action_StopSound(int32_t) {}
bool Action_SoundIsPlaying(int32_t) { return false; }
void CD_Play(int32_t, int32_t) {}
void CD_Stop() {}
void CD_Pause() {}
void CD_Resume() {}
bool CD_Present() { return false; }
bool CD_Playing() { return false; }
