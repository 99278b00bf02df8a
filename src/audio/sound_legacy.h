// The legacy sound system, used when the game data does not select the new
// one: sound assets (CSound) read from SOND and AUDO or added from files,
// each loaded into a hardware slot of up to four overlapping library sources
// played round robin, volumes that change as fades counted in frames, and
// music files (.mp3, .mid, .midi) handed to the media player.
//
// Main thread only.
#pragma once

#include <cstdint>

class CStream;

// A hardware sound: one library buffer and four sources.
struct SHardwareSound {
  uint32_t buffer = 0;
  uint32_t sources[4] = {0, 0, 0, 0};
  int32_t nextSource = 0;
  float volume = 1.0f;
  float volumeStep = 0.0f;
  int32_t volumeFrames = 0;
};

struct SHardwareSlot {
  uint8_t used = 0;
  int32_t kind = 0;  // a sound of kind 3 keeps kind 1 here
  SHardwareSound* sound = nullptr;
};

class CSound {
 public:
  CSound();
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  // Clears every field (kind -1, volume 1, pan 0, preload set, no slot),
  // freeing texts, stream and slot.
  void Clear();
  // Reads the file (save area first, then the game's own files) into the
  // stream; false when it is in neither.
  bool LoadFromFile(const char* file, int32_t kind, bool preload);
  // The hardware slot, loaded on first use; -1 when the sound has no data.
  int32_t GetHardwareSound();
  // Loads it into hardware again (sound_restore), or lets go of it.
  void Restore();
  void Discard();

  CSound* m_self = this;
  int32_t m_kind = -1;
  char* m_extension = nullptr;
  char* m_fileName = nullptr;
  uint8_t* m_stream = nullptr;  // the file's bytes (engine allocator)
  uint32_t m_streamSize = 0;
  bool m_preload = true;
  int32_t m_effects = 0;
  double m_volume = 1.0;
  double m_pan = 0.0;
  int32_t m_slot = -1;
  const uint8_t* m_embeddedData = nullptr;  // u32 byte count, then the bytes
  uint32_t m_embeddedLimit = 0;            // bytes readable from m_embeddedData
  int32_t m_audioDataIndex = -1;
};

// ---------------------------------------------------------------- assets
// The chunk readers of the legacy system.
bool Sound_Init(const uint8_t* body, uint32_t size, const uint8_t* image);
bool Wave_Init(const uint8_t* body, uint32_t size, const uint8_t* image);
void Sound_PrepareAll();
bool Sound_Exists(int32_t id);
CSound* Sound_Get(int32_t id);
const char* Sound_GetName(int32_t id);
int32_t Sound_Find(const char* name);
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
bool Sound_Replace(int32_t id, const char* file, int32_t kind, bool preload);
bool Sound_Delete(int32_t id);
void Sound_FreeAll();
int32_t Audio_GetLegacySoundCount();

// ---------------------------------------------------------------- layer
void Sound_LayerPlay(const char* fileName, int32_t slot, bool loop);
void Sound_LayerStop(const char* fileName, int32_t slot);
bool Sound_LayerIsPlaying(const char* fileName, int32_t slot);
void Sound_LayerStopAll();
void Sound_LayerSetVolume(int32_t slot, double volume, int32_t timeMs);
void Sound_LayerSetMasterVolume(double volume);
// The slot array emptied (start-up), every hardware sound deleted.
void Sound_ClearSlots();
SHardwareSlot* Sound_Slot(int32_t slot);

// The music's fade state: volume, step and frames left.
struct SMusicState {
  float volume = 1.0f;
  float step = 0.0f;
  int32_t frames = 0;
  char name[1024] = {0};  // the music file playing, empty when none
};
extern SMusicState g_Music;

// The game preparation's sound-system step: every sound marked preload is
// loaded (Sound_PrepareAll); true.
bool Sound_PrepareSystem();
