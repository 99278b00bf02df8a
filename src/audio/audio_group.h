// Sound assets and audio groups: the SOND, AUDO and AGRP readers of the new
// sound system, the preparation of a sound's data, the look-ups by name,
// and the groups whose data lives in "audiogroup%d.dat" beside the game,
// loaded on a thread of their own and unloaded again.
//
// Layouts (little-endian; strings are u32 image offsets of STRG texts):
// - SOND: u32 count, count u32 entry offsets (0: an empty slot); an entry is
//   nine u32 words: name, kind, extension (unused), file name, effects
//   (unused), volume (f32), pan (unused), group, audio data index. The kind
//   sets the flags: below 100 any value above 0 streamed and compressed;
//   100 streamed and compressed; 101 neither; 102 compressed; 103
//   decompress on load; anything else nothing.
// - AUDO: u32 count, count u32 entry offsets from the start of the FORM
//   block holding the chunk (0: none); an entry is a u32 byte length and the
//   bytes: a whole WAV file, or Ogg Vorbis data.
// - AGRP: u32 count, count u32 entry offsets; an entry is one string, the
//   group's name. Group 0 is the default group of the game data's sounds.
// - A group file: "FORM", u32 size, "AUDO", u32 chunk size (not 0), then
//   the AUDO body with offsets from the file's start.
// Every count, offset and length is checked against the bytes held: a
// broken chunk fails the walk, a broken group file is refused with "Format
// error loading %s\n".
//
// Group states: 0 unloaded, 1 loading, 2 loaded, 3 unloading, changed on
// the main thread only (each change logs "Audio group %d -> %s\n"). The
// loader thread prepares the group's sounds and writes the progress under
// its thread's mutex "TermMutex"; once it has ended the update marks the
// group loaded and posts the asynchronous event 72 {"type":
// "audiogroup_load", "group_id"}. An unloading group's data goes once none
// of its sounds plays.
#pragma once

#include <cstdint>

#include "audio/audio_sound.h"

class CThread;

constexpr int32_t AUDIO_GROUP_UNLOADED = 0;
constexpr int32_t AUDIO_GROUP_LOADING = 1;
constexpr int32_t AUDIO_GROUP_LOADED = 2;
constexpr int32_t AUDIO_GROUP_UNLOADING = 3;
// The asynchronous event of a finished group load.
constexpr int32_t AUDIO_GROUP_LOAD_EVENT = 72;

struct SAudioGroup {
  int32_t state = AUDIO_GROUP_UNLOADED;
  int32_t index = 0;
  int32_t soundCount = 0;
  int32_t soundsListed = 0;
  int32_t soundsPrepared = 0;  // the loader's
  int32_t progress = 0;        // percent, under the loader thread's mutex
  uint8_t* fileImage = nullptr;  // the group file, owned while loaded
  uint32_t fileSize = 0;
  char* name = nullptr;
  CThread* loader = nullptr;  // made on the first load and kept
  SAudioSound** sounds = nullptr;  // soundCount long
};

class CAudioGroupManager {
 public:
  bool Load(int32_t group);
  bool Unload(int32_t group);
  bool IsLoaded(int32_t group);
  double GetProgress(int32_t group);
  const char* GetName(int32_t group);
  void Update();
  void Clear();
  SAudioGroup* Group(int32_t group);

  // Tests: a load starts no thread; StepLoader prepares the next sound of
  // a loading group on the calling thread (false once every one is done).
  void SetManualLoading(bool manual) { m_manual = manual; }
  bool StepLoader(int32_t group);

  SAudioGroup** m_groups = nullptr;
  int32_t m_count = 0;

 private:
  void SetState(SAudioGroup* group, int32_t state);
  bool m_manual = false;
};
extern CAudioGroupManager g_AudioGroups;

// ---------------------------------------------------------------- readers
// The walk's readers (each logs its name on the start-up console): SOND and
// AUDO with the new system selected (the legacy system reads them
// otherwise), AGRP with the new system only.
bool Audio_Load(const uint8_t* body, uint32_t size, const uint8_t* image);
// Gives every asset of the group its entry of the AUDO body (offsets from
// `image`, which holds imageSize bytes); false with the reason in `why`
// (160 bytes) when the body does not fit.
bool Audio_WAVs(const uint8_t* body, uint32_t size, const uint8_t* image, uint32_t imageSize, int32_t group,
                char* why);
bool AudioGroup_Load(const uint8_t* body, uint32_t size, const uint8_t* image);
// Registers the three readers with the chunk walk (and the sound tables'
// reset and release).
void Audio_RegisterChunks();

// ---------------------------------------------------------------- preparation
void Audio_Prepare();
void Audio_PrepareGroup(int32_t group);
void Audio_PrepareSound(SAudioSound* sound, int32_t group);
// The index of the last asset with that name, or -1.
int32_t Audio_FindSound(const char* name);
int32_t Audio_GetSoundCount();
const char* Audio_GetSoundName(int32_t index);
// A loaded group (group 0 always is).
bool Audio_GroupLoaded(int32_t group);
// No active voice plays a sound of the group.
bool Audio_GroupIdle(int32_t group);

// ---------------------------------------------------------------- group-wide control
void Audio_StopGroup(int32_t group);
void Audio_SetGroupGain(int32_t group, float gain, int32_t timeMs);
