// The sound layer: the one entry through which the loader and the game loop
// start, drive and stop sound, whichever sound system the game data selects.
// It opens the audio library's device and context through the utility
// calls, starts the audio system, runs the per-frame work and shuts both
// down. "-noaudio" opens nothing and never ticks; "-headless" opens the null
// output in place of the sound card.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SHardwareSound;

// The legacy hardware object: its master volume, and whether the library
// was opened.
class SoundHardware {
 public:
  SoundHardware() = default;
  // Opens the default device with a context (nothing with "-noaudio").
  void Init();
  // The legacy sounds' and music's fades of one frame.
  void Tick();
  // A hardware sound of the file image (a buffer and four sources), or null.
  SHardwareSound* Load(const uint8_t* bytes, uint32_t size, int32_t slot);
  // Plays the next of its four sources (round robin).
  void Play(SHardwareSound* sound, bool loop);
  void Stop(SHardwareSound* sound);
  bool Playing(SHardwareSound* sound);
  // A fade of the sound's volume (null: the music's) over timeMs counted in
  // frames; at least one frame, so every change lands in the next tick.
  void SetVolume(SHardwareSound* sound, float volume, int32_t timeMs);
  void SetMasterVolume(float volume);
  void PlayMP3(const char* name, bool loop);
  void PlayMIDI(const char* name, bool loop);
  void StopMusic();
  bool PlayingMP3();
  // Stops the audio system, then closes the library.
  void Quit();

  float m_masterVolume = 1.0f;
  bool m_initialised = false;
};
extern SoundHardware* g_pSoundHardware;

// At game prepare, before the sounds are prepared: the hardware object,
// the library opened, the audio system started.
void Sound_LayerInit();
// Once per frame before the step (profiler block 6, 17): the legacy tick,
// then the audio system's update.
void Sound_LayerTick();
// At game end: the audio system stopped and the library closed.
void Sound_LayerQuit();
// Logs a pending library error ("AL Error : %08x(%d)\n") and a pending
// utility error ("ALUT Error : %s\n").
void SoundHardware_CheckError();
// The layer's debug display of the sync groups (the overlay's bit 32).
void Audio_DrawSyncDebug();

// Registers the sound layer's chunk readers with the chunk walk and its
// built-in functions with the function families.
void Audio_Install();
