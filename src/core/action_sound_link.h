// The sound and CD operations of the action library's sound and CD actions, filled by the
// audio system at start-up (the built-ins cannot link it). Each works with
// whichever audio system the game uses.
#pragma once

#include <cstdint>

struct SActionSoundServices {
  // Plays the sound (loop: repeat it); a missing legacy sound is reported.
  void (*Play)(int32_t sound, bool loop) = nullptr;
  // Stops every playing instance of the sound; a missing legacy sound is
  // reported.
  void (*Stop)(int32_t sound) = nullptr;
  // Whether any instance of the sound plays (false for a missing one).
  bool (*IsPlaying)(int32_t sound) = nullptr;
  // The CD layer: tracks first to last (nothing without a disc or when
  // last < first), stop, pause, resume, and the two queries.
  void (*CdPlay)(int32_t first, int32_t last) = nullptr;
  void (*CdStop)() = nullptr;
  void (*CdPause)() = nullptr;
  void (*CdResume)() = nullptr;
  bool (*CdPresent)() = nullptr;
  bool (*CdPlaying)() = nullptr;
};
extern SActionSoundServices g_ActionSoundServices;
