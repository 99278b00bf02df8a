// The sound and CD operations of the action library's sound and CD
// actions, which the audio system defines. Each works with whichever audio
// system the game uses.
#pragma once

#include <cstdint>

// Plays the sound (loop: repeat it); a missing legacy sound is reported.
void Action_PlaySound(int32_t sound, bool loop);
// Stops every playing instance of the sound; a missing legacy sound is
// reported.
void Action_StopSound(int32_t sound);
// Whether any instance of the sound plays (false for a missing one).
bool Action_SoundIsPlaying(int32_t sound);
// The CD layer: tracks first to last (nothing without a disc or when
// last < first), stop, pause, resume, and the two queries.
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
bool CD_Present();
bool CD_Playing();
