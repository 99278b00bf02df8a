// The new sound system's chunk readers, the preparation of sounds, the
// look-ups by name, and the audio groups with their loader threads.
#include "audio/audio_group.h"

#include <cstdio>
#include <cstring>

#include "audio/alut.h"
#include "audio/audio_system.h"
#include "audio/ogg_audio.h"
#include "audio/sound_legacy.h"
#include "core/async_request.h"
#include "core/console.h"
#include "core/ds_link.h"
#include "core/memory_manager.h"
#include "core/threads.h"
#include "core/value.h"
#include "data/game_data.h"
#include "storage/ds_functions.h"
#include "storage/load_save.h"

// With m_count at 0 there are no group records: Audio_WAVs and Audio_PrepareSound then put the
// sounds they handle into group 0, while Group() answers null for any index.
CAudioGroupManager g_AudioGroups;

namespace {

// Indexed directly by a group's state in SetState, so the order must follow the AUDIO_GROUP_*
// values 0 to 3; a new state needs its name here too.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
// Four words of four bytes: the tag AudioGroup loading compares sits at byte 8, the chunk size at
// byte 12, and the AUDO body starts at byte 16.
constexpr uint32_t kGroupHead = 16;  // "FORM", size, "AUDO", chunk size

// The copy through memcpy allows offsets that are not a multiple of four. The word is taken in the
// machine's own byte order, and the caller must have checked that four bytes are there.
uint32_t ReadU32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The AUDO body [body, body + size) inside the block [image, image +
// imageSize): its count, its offsets and every entry's length and bytes
// must lie inside what is held.
bool AudoFits(const uint8_t* body, uint32_t size, const uint8_t* image, uint32_t imageSize, char* why) {
  // Entry offsets count from `image`, not from `body`. `why` needs 160 bytes and is written only
  // when the answer is false.
  if (size < 4) {
    std::snprintf(why, 160, "audio data of %u bytes has no count", size);
    return false;
  }
  const uint32_t count = ReadU32(body);
  // The product is taken in 64 bits so that a huge count cannot wrap, and size - 4 cannot go below
  // 0 after the first check. A body of 12 bytes has room for 2 offsets: 2 * 4 = 8 passes, 3 * 4 =
  // 12 is refused.
  if (static_cast<uint64_t>(count) * 4 > size - 4) {
    std::snprintf(why, 160, "%u audio entries do not fit %u bytes", count, size);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = ReadU32(body + 4 + 4 * static_cast<size_t>(i));
    if (offset == 0) continue;
    // The first half must come first: it proves that the length word itself can be read. With 100
    // bytes held and an entry at 90, the word ends at 94 and a length of up to 6 fits.
    if (offset + 4 > imageSize || offset + 4 + ReadU32(image + offset) > imageSize) {
      std::snprintf(why, 160, "audio entry %u at %llu runs past the end (%u bytes)", i,
                    static_cast<unsigned long long>(offset), imageSize);
      return false;
    }
  }
  return true;
}

SAudioGroup* GroupRecord(int32_t group) { return g_AudioGroups.Group(group); }

// A group that was never loaded has no loader and counts as not running.
bool LoaderRunning(const SAudioGroup* group) { return group->loader != nullptr && group->loader->m_running.load(); }

// Prepares sound `i` of the group and counts it under the loader's mutex.
void PrepareAndCount(SAudioGroup* group, int32_t i) {
  // The preparation stays outside the lock because decoding can take long, and GetProgress takes
  // the same mutex on its caller's thread. Only the two counters are changed while it is held.
  Audio_PrepareSound(group->sounds[i], group->index);
  Mutex_Lock(&group->loader->m_termMutex);
  ++group->soundsPrepared;
  // Whole percent, rounded down: with 3 sounds the steps are 33, 66 and 100.
  group->progress = group->soundCount > 0 ? group->soundsPrepared * 100 / group->soundCount : 100;
  Mutex_Unlock(&group->loader->m_termMutex);
}

// Runs on the group's loader thread. The argument is the group record that Load hands to Start, so
// the record has to outlive the thread; Clear waits for the thread before it deletes the record.
uint32_t AudioGroupLoadThread(CThread* thread) {
  auto* group = static_cast<SAudioGroup*>(thread->m_pArgument);
  Audio_PrepareGroup(group->index);
  return 0;
}

// Buffers still attached to sources that no voice plays (a voice finished
// on an emitter keeps its buffer) are detached, so they can be deleted.
void DetachIdleSources() {
  for (const SAudioVoice* voice : g_AudioSystem.voices) {
    if (voice->active != 0) continue;
    const ALuint source = Audio_VoiceSource(voice);
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // OpenAL refuses a buffer change on a playing or paused source, so those two states are left
    // alone. Setting buffer 0 releases whatever the source still holds.
    if (state == AL_STOPPED || state == AL_INITIAL) alSourcei(source, AL_BUFFER, 0);
  }
}

void PostLoaded(int32_t group) {
  // A pair with a text carries it in the third field; a null there makes the pair a number.
  const SDsMapPair pairs[] = {{"type", 0.0, "audiogroup_load"}, {"group_id", static_cast<double>(group), nullptr}};
  const int32_t map = DsMap_CreateFromPairs(2, pairs);
  if (map >= 0) Async_PostEvent(map, AUDIO_GROUP_LOAD_EVENT);
}

// ---- the walk's handlers

bool ReadSond(const uint8_t* body, uint32_t size, const uint8_t* image) {
  // With the legacy system the chunk is the legacy sound reader's.
  if (!Audio_NewSystem()) return Sound_Init(body, size, image);
  return Audio_Load(body, size, image);
}

bool ReadAudo(const uint8_t* body, uint32_t size, const uint8_t* image) {
  if (!Audio_NewSystem()) return Wave_Init(body, size, image);
  // When `image` is the game data's own block its full size is the limit for the offsets.
  // Otherwise the known bytes end with this chunk: a body 1000 bytes into the block with a size of
  // 500 gives 1500.
  uint32_t imageSize = 0;
  const uint8_t* held = GameData_ReadImage(&imageSize);
  if (held != image) imageSize = static_cast<uint32_t>(body + size - image);
  char why[160];
  // The game data's own AUDO chunk serves group 0; the other groups get their bytes from their
  // files in CAudioGroupManager::Load.
  if (!Audio_WAVs(body, size, image, imageSize, 0, why)) {
    GameData_ChunkError("%s", why);
    return false;
  }
  return true;
}

bool ReadAgrp(const uint8_t* body, uint32_t size, const uint8_t* image) {
  // Answering true lets the walk go on although the chunk is left unread.
  if (!Audio_NewSystem()) return true;
  return AudioGroup_Load(body, size, image);
}

// Empties the legacy sounds as well as the two tables of the new system. The tables are parallel,
// one slot per SOND entry, and have to be cleared together.
void ResetAssets() {
  Sound_FreeAll();
  SAudioSystem& a = g_AudioSystem;
  for (SAudioSound* sound : a.assets) AudioSound_Free(sound);
  a.assets.clear();
  for (char* name : a.names) {
    if (name != nullptr) VD_FREE(name);
  }
  a.names.clear();
}

void ResetGroups() { g_AudioGroups.Clear(); }

}  // namespace

// ---------------------------------------------------------------- readers

bool Audio_Load(const uint8_t* body, uint32_t size, const uint8_t* image) {
  (void)image;
  g_StartupConsole->Output("Audio_Load()\n");
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  if (!d.Need(4, static_cast<uint64_t>(count) * 4, "sound offsets")) return d.Report();
  // The old assets go only after the offset table is known to fit, so a chunk with a broken table
  // leaves them in place.
  ResetAssets();
  SAudioSystem& a = g_AudioSystem;
  // Both tables get their full length at once. An asset's index is its position in the chunk, so
  // an empty entry must keep its slot as null instead of moving the later ones down.
  a.assets.assign(count, nullptr);
  a.names.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = d.U32(4 + 4 * static_cast<uint64_t>(i));
    if (offset == 0) continue;
    ChunkData e = GameData_Record(offset);
    const char* name = e.String(0, "sound name");
    const uint32_t kind = e.U32(4);
    const char* file = e.String(12, "sound file name");
    const float volume = e.F32(20);
    const int32_t group = e.I32(28);
    const int32_t index = e.I32(32);
    // The fields are read first and the record is checked once, before a sound is made from them.
    if (!e.ok()) {
      d.Fail("sound %u: %s", i, e.error());
      return d.Report();
    }
    SAudioSound* sound = AudioSound_Create();
    sound->fileName = file != nullptr ? String_Duplicate(file) : nullptr;
    sound->gain = volume;
    sound->pitch = 1.0f;
    sound->audioDataIndex = index;
    sound->group = group;
    // The flags choose the path in Audio_PrepareSound: streamed waits for the first play,
    // decompressOnLoad decodes at once, compressed just keeps a pointer, and none of them means a
    // WAV file. Kind 0 sets both flags to 0, kind 1 sets both to 1, and kind 101 matches no branch
    // and keeps what AudioSound_Create gave.
    if (kind < 100) {
      sound->streamed = sound->compressed = kind > 0 ? 1 : 0;
    } else if (kind == 100) {
      sound->streamed = sound->compressed = 1;
    } else if (kind == 102) {
      sound->compressed = 1;
    } else if (kind == 103) {
      sound->decompressOnLoad = 1;
    }
    a.assets[i] = sound;
    a.names[i] = name != nullptr ? String_Duplicate(name) : nullptr;
  }
  return true;
}

bool Audio_WAVs(const uint8_t* body, uint32_t size, const uint8_t* image, uint32_t imageSize, int32_t group,
                char* why) {
  g_StartupConsole->Output("Audio_WAVs()\n");
  // The check runs before any asset is touched, so a refused body changes nothing. The assets must
  // already be read, because the loop below works on that table.
  if (!AudoFits(body, size, image, imageSize, why)) return false;
  const uint32_t count = ReadU32(body);
  for (SAudioSound* sound : g_AudioSystem.assets) {
    if (sound == nullptr) continue;
    if (g_AudioGroups.m_count == 0) sound->group = 0;
    if (sound->group != group) continue;
    const int32_t index = sound->audioDataIndex;
    // An index outside the table counts as no data: with 5 entries, index 5 or -1 gives offset 0
    // and so a null pointer.
    const uint32_t offset =
        index >= 0 && static_cast<uint32_t>(index) < count ? ReadU32(body + 4 + 4 * static_cast<size_t>(index)) : 0;
    // Points at the entry's length word, not at its samples, and borrows from `image`: that block
    // has to stay in memory for as long as the sound may be prepared or played from it.
    sound->embeddedData = offset != 0 ? image + offset : nullptr;
  }
  return true;
}

bool AudioGroup_Load(const uint8_t* body, uint32_t size, const uint8_t* image) {
  (void)image;
  g_StartupConsole->Output("AudioGroup_Load()\n");
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  if (!d.Need(4, static_cast<uint64_t>(count) * 4, "audio group offsets")) return d.Report();
  // An empty chunk leaves the manager as it is; Clear is not reached.
  if (count == 0) return true;
  // Every name is checked before the records change.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = d.U32(4 + 4 * static_cast<uint64_t>(i));
    // A group with offset 0 has nothing to check. It still gets a record below, without a name,
    // and GetName answers "<undefined>" for it.
    if (offset == 0) continue;
    ChunkData e = GameData_Record(offset);
    // The text is not needed yet; the call is made for the error it leaves in `e`.
    e.String(0, "audio group name");
    if (!e.ok()) {
      d.Fail("audio group %u: %s", i, e.error());
      return d.Report();
    }
  }
  CAudioGroupManager& m = g_AudioGroups;
  // Clear also ends loader threads of the old groups, so it has to run before m_groups is
  // replaced.
  m.Clear();
  m.m_groups = new SAudioGroup*[count];
  m.m_count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto* group = new SAudioGroup();
    group->index = static_cast<int32_t>(i);
    const uint32_t offset = d.U32(4 + 4 * static_cast<uint64_t>(i));
    if (offset != 0) {
      ChunkData e = GameData_Record(offset);
      const char* name = e.String(0, "audio group name");
      group->name = name != nullptr ? String_Duplicate(name) : nullptr;
    }
    m.m_groups[i] = group;
  }
  return true;
}

// AUDO needs no reset of its own: its reader stores nothing but pointers inside the assets, and
// these go with the SOND reset. It relies on the sounds and groups being there already.
void Audio_RegisterChunks() {
  GameData_RegisterChunk(ChunkTag("SOND"), {&ReadSond, &ResetAssets, &ResetAssets});
  GameData_RegisterChunk(ChunkTag("AGRP"), {&ReadAgrp, &ResetGroups, &ResetGroups});
  GameData_RegisterChunk(ChunkTag("AUDO"), {&ReadAudo, nullptr, nullptr});
}

// ---------------------------------------------------------------- preparation

void Audio_Prepare() {
  if (Audio_NoAudio() || !Audio_NewSystem()) return;
  CAudioGroupManager& m = g_AudioGroups;
  const std::vector<SAudioSound*>& assets = g_AudioSystem.assets;
  if (m.m_count > 0) {
    // The lists are built in three passes: count, allocate, fill. Sounds in groups 0, 1 and 1 give
    // counts of 1 and 2, arrays of 2 and 3 slots, and then the same numbers in soundsListed.
    for (int32_t g = 0; g < m.m_count; ++g) {
      m.m_groups[g]->soundCount = 0;
      m.m_groups[g]->soundsListed = 0;
    }
    for (const SAudioSound* sound : assets) {
      // A sound whose group number has no record is counted nowhere, and the filling pass skips it
      // by the same test. The two tests must stay alike, or the fill could run past its array.
      if (SAudioGroup* group = sound != nullptr ? GroupRecord(sound->group) : nullptr) ++group->soundCount;
    }
    for (int32_t g = 0; g < m.m_count; ++g) {
      SAudioGroup* group = m.m_groups[g];
      delete[] group->sounds;
      group->sounds = new SAudioSound*[static_cast<size_t>(group->soundCount) + 1];
    }
    for (SAudioSound* sound : assets) {
      if (SAudioGroup* group = sound != nullptr ? GroupRecord(sound->group) : nullptr) {
        group->sounds[group->soundsListed++] = sound;
      }
    }
  }
  // With groups present only the sounds of group 0 pass the group check in Audio_PrepareSound; the
  // others wait for the load of their group.
  for (SAudioSound* sound : assets) Audio_PrepareSound(sound, 0);
}

void Audio_PrepareGroup(int32_t index) {
  SAudioGroup* group = GroupRecord(index);
  if (group == nullptr || group->loader == nullptr) return;
  for (int32_t i = 0; i < group->soundsListed; ++i) {
    // The stop flag is looked at between sounds, so a Clear that waits for this thread waits at
    // most for the sound in work.
    if (group->loader->m_stop.load()) break;
    PrepareAndCount(group, i);
  }
}

// Needs embeddedData from Audio_WAVs; a sound whose group file is not loaded has none and is
// skipped. Runs on the calling thread for group 0 and on the loader thread for the others.
void Audio_PrepareSound(SAudioSound* sound, int32_t group) {
  if (Audio_NoAudio() || sound == nullptr || sound->embeddedData == nullptr) return;
  if (g_AudioGroups.m_count == 0) {
    sound->group = 0;
  } else if (sound->group != group) {
    return;
  }
  if (sound->streamed != 0) {
    // Resolved when it is first played.
    if (sound->streamPath != nullptr) VD_FREE(sound->streamPath);
    sound->streamPath = nullptr;
    return;
  }
  // The entry's length was checked against the bytes held when it was read.
  const uint32_t length = ReadU32(sound->embeddedData);
  const uint8_t* bytes = sound->embeddedData + 4;
  // Tested before `compressed`, so a sound with both flags is decoded now. In both branches
  // compressedData points into the image and is not a copy.
  if (sound->decompressOnLoad != 0) {
    sound->compressedData = bytes;
    sound->compressedSize = length;
    sound->libraryBuffer = static_cast<int32_t>(COggAudio::DecodeSound(sound));
  } else if (sound->compressed != 0) {
    sound->compressedData = bytes;
    // ALsizei is a signed 32-bit number, so a longer entry would turn negative in the cast. Such a
    // sound stays without a buffer.
    sound->compressedSize = length;
  } else if (length <= static_cast<uint32_t>(INT32_MAX)) {
    // Both calls return the pending error and clear it; without them an older failure would be
    // charged to this sound.
    alutGetError();
    alGetError();
    const ALuint buffer = alutCreateBufferFromFileImage(bytes, static_cast<ALsizei>(length));
    const bool failed = alutGetError() != ALUT_ERROR_NO_ERROR;
    if (alGetError() == AL_NO_ERROR && !failed && buffer != 0) {
      sound->libraryBuffer = static_cast<int32_t>(buffer);
    } else if (buffer != 0) {
      alDeleteBuffers(1, &buffer);
    }
  }
}

// The scan goes on after a match, so the last one wins: for the names "a", "b", "a" a search for
// "a" gives 2. Empty slots are passed over.
int32_t Audio_FindSound(const char* name) {
  if (name == nullptr) return -1;
  const std::vector<char*>& names = g_AudioSystem.names;
  int32_t found = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != nullptr && std::strcmp(names[i], name) == 0) found = static_cast<int32_t>(i);
  }
  return found;
}

// Empty slots count too, so this is the upper end of the index range and not the number of usable
// sounds.
int32_t Audio_GetSoundCount() { return static_cast<int32_t>(g_AudioSystem.names.size()); }

const char* Audio_GetSoundName(int32_t index) {
  const std::vector<char*>& names = g_AudioSystem.names;
  return index >= 0 && index < static_cast<int64_t>(names.size()) ? names[static_cast<size_t>(index)] : nullptr;
}

bool Audio_GroupLoaded(int32_t group) { return group == 0 || g_AudioGroups.IsLoaded(group); }

namespace {

// The asset record of a voice's sound, or null for the other kinds.
SAudioSound* VoiceAsset(const SAudioVoice* voice) {
  // Ids below AUDIO_BUFFER_SOUND_BASE are asset indices; the higher ranges belong to buffer
  // sounds, queues and streams, which are in no group.
  return voice->soundId >= 0 && voice->soundId < AUDIO_BUFFER_SOUND_BASE ? Audio_GetSound(voice->soundId) : nullptr;
}

}  // namespace

bool Audio_GroupIdle(int32_t group) {
  for (const SAudioVoice* voice : g_AudioSystem.voices) {
    if (voice->active == 0) continue;
    const SAudioSound* sound = VoiceAsset(voice);
    if (sound != nullptr && sound->group == group) return false;
  }
  return true;
}

// The false asks for a stop that is not immediate, so voices may stay active for a while; that is
// why Update asks Audio_GroupIdle before it frees a group's data.
void Audio_StopGroup(int32_t group) {
  for (SAudioVoice* voice : g_AudioSystem.voices) {
    if (voice->active == 0) continue;
    const SAudioSound* sound = VoiceAsset(voice);
    if (sound != nullptr && sound->group == group) Audio_StopVoice(voice, false);
  }
}

// Works on the assets and not on the voices, so sounds of the group that are not playing get the
// gain as well.
void Audio_SetGroupGain(int32_t group, float gain, int32_t timeMs) {
  const std::vector<SAudioSound*>& assets = g_AudioSystem.assets;
  for (size_t i = 0; i < assets.size(); ++i) {
    if (assets[i] != nullptr && assets[i]->group == group) Audio_SoundGain(static_cast<int32_t>(i), gain, timeMs);
  }
}

// ---------------------------------------------------------------- groups

SAudioGroup* CAudioGroupManager::Group(int32_t group) {
  return group >= 0 && group < m_count ? m_groups[group] : nullptr;
}

void CAudioGroupManager::SetState(SAudioGroup* group, int32_t state) {
  group->state = state;
  g_RunnerLog->Output("Audio group %d -> %s\n", group->index, kStateNames[state]);
}

// Group 0 is refused because its data comes with the game data. soundCount is filled by
// Audio_Prepare, which therefore has to run before a group can be loaded.
bool CAudioGroupManager::Load(int32_t index) {
  if (index == 0) return false;
  SAudioGroup* group = Group(index);
  if (group == nullptr || group->soundCount == 0 || group->state != AUDIO_GROUP_UNLOADED) return false;
  char name[128];
  std::snprintf(name, sizeof(name), "audiogroup%d.dat", index);
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadBundleFile(name, &size);
  if (bytes == nullptr) {
    g_RunnerLog->Output("Failed to load %s\n", name);
    return false;
  }
  // The head, the tag, a chunk size that is not 0 and lies inside the file,
  // and every entry inside the file.
  const uint32_t held = size > 0 ? static_cast<uint32_t>(size) : 0;
  // The chunk size is read only when the whole head is there; 0 stands for a short file and fails
  // the test below.
  const uint32_t chunk = held >= kGroupHead ? ReadU32(bytes + 12) : 0;
  char why[160];
  // The order of the tests matters: the size check guards the compare and keeps held - kGroupHead
  // from wrapping. A file of 116 bytes accepts chunk sizes from 1 to 100.
  const bool sound = held >= kGroupHead && std::memcmp(bytes + 8, "AUDO", 4) == 0 && chunk != 0 &&
                     chunk <= held - kGroupHead && AudoFits(bytes + kGroupHead, chunk, bytes, held, why);
  if (!sound) {
    g_RunnerLog->Output("Format error loading %s\n", name);
    VD_FREE(bytes);
    return false;
  }
  group->fileImage = bytes;
  group->fileSize = held;
  SetState(group, AUDIO_GROUP_LOADING);
  if (group->loader == nullptr) group->loader = new CThread;
  // The counters and the stop flag are reset before the thread starts, so that GetProgress does
  // not show the 100 of an earlier load.
  Mutex_Lock(&group->loader->m_termMutex);
  group->soundsPrepared = 0;
  group->progress = 0;
  group->loader->m_stop = false;
  Mutex_Unlock(&group->loader->m_termMutex);
  // Must come before the start, because the loader reads the embeddedData pointers set here. The
  // same body has just passed AudoFits, so the answer is not looked at.
  Audio_WAVs(bytes + kGroupHead, chunk, bytes, held, index, why);
  if (m_manual) {
    // Stands in for a running thread: without it Update would take the group as finished at once.
    // StepLoader clears it after the last sound.
    group->loader->m_running = true;
  } else if (!group->loader->Start(&AudioGroupLoadThread, group)) {
    // Nothing will prepare the sounds: the group stays unloaded.
    g_RunnerLog->Output("Failed to load %s\n", name);
    VD_FREE(group->fileImage);
    group->fileImage = nullptr;
    group->fileSize = 0;
    SetState(group, AUDIO_GROUP_UNLOADED);
    return false;
  }
  return true;
}

bool CAudioGroupManager::StepLoader(int32_t index) {
  SAudioGroup* group = Group(index);
  if (group == nullptr || group->state != AUDIO_GROUP_LOADING || !LoaderRunning(group)) return false;
  // The number of sounds prepared is also the index of the next one. With 2 sounds the first call
  // prepares sound 0 and answers true; the second prepares sound 1, ends the run and answers
  // false.
  if (group->soundsPrepared < group->soundsListed) PrepareAndCount(group, group->soundsPrepared);
  if (group->soundsPrepared < group->soundsListed) return true;
  group->loader->m_running = false;
  return false;
}

// A group that is still loading is refused, as is group 0, so the loader has ended before the
// unloading starts.
bool CAudioGroupManager::Unload(int32_t index) {
  SAudioGroup* group = index >= 1 ? Group(index) : nullptr;
  if (group == nullptr || group->state != AUDIO_GROUP_LOADED) return false;
  SetState(group, AUDIO_GROUP_UNLOADING);
  // The data goes in the update once the voices have faded out.
  Audio_StopGroup(index);
  return true;
}

bool CAudioGroupManager::IsLoaded(int32_t index) {
  if (index == 0) return true;
  const SAudioGroup* group = Group(index);
  return group != nullptr && group->state == AUDIO_GROUP_LOADED;
}

double CAudioGroupManager::GetProgress(int32_t index) {
  if (index == 0) return 100.0;
  SAudioGroup* group = Group(index);
  if (group == nullptr) return 0.0;
  if (group->state == AUDIO_GROUP_LOADED) return 100.0;
  // An unloading group already reports 0, even while its last voices fade.
  if (group->state != AUDIO_GROUP_LOADING || group->loader == nullptr) return 0.0;
  Mutex_Lock(&group->loader->m_termMutex);
  const int32_t progress = group->progress;
  Mutex_Unlock(&group->loader->m_termMutex);
  return progress;
}

const char* CAudioGroupManager::GetName(int32_t index) {
  const SAudioGroup* group = Group(index);
  return group != nullptr && group->name != nullptr ? group->name : "<undefined>";
}

void CAudioGroupManager::Update() {
  // Starts at 1, since group 0 has no file and no loading state to follow.
  for (int32_t i = 1; i < m_count; ++i) {
    SAudioGroup* group = m_groups[i];
    if (group->state == AUDIO_GROUP_UNLOADING && Audio_GroupIdle(i)) {
      // OpenAL does not delete a buffer that is attached to a source, so the idle sources have to
      // let go first.
      DetachIdleSources();
      for (int32_t s = 0; s < group->soundsListed; ++s) {
        SAudioSound* sound = group->sounds[s];
        if (sound->libraryBuffer > 0) {
          const ALuint buffer = static_cast<ALuint>(sound->libraryBuffer);
          if (alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
        }
        sound->libraryBuffer = -1;
        // Their bytes go with the file.
        sound->embeddedData = nullptr;
        sound->compressedData = nullptr;
        sound->compressedSize = 0;
      }
      VD_FREE(group->fileImage);
      group->fileImage = nullptr;
      group->fileSize = 0;
      SetState(group, AUDIO_GROUP_UNLOADED);
    } else if (group->state == AUDIO_GROUP_LOADING && !LoaderRunning(group)) {
      // The wait comes before the state change, so the thread has ended and its writes to the
      // sounds are complete by the time the group counts as loaded.
      CThread_WaitForExit(group->loader);
      SetState(group, AUDIO_GROUP_LOADED);
      // Posted after the state change, so a script that handles the event finds the group loaded.
      PostLoaded(i);
    }
  }
}

void CAudioGroupManager::Clear() {
  for (int32_t i = 0; i < m_count; ++i) {
    SAudioGroup* group = m_groups[i];
    if (group->loader != nullptr) {
      // The loader works on the group's sound list and file bytes, so it is told to stop and
      // waited for before either is freed.
      Mutex_Lock(&group->loader->m_termMutex);
      group->loader->m_stop = true;
      Mutex_Unlock(&group->loader->m_termMutex);
      CThread_WaitForExit(group->loader);
      delete group->loader;
    }
    // Just the list goes; the sounds themselves belong to the asset table and are freed by
    // ResetAssets.
    delete[] group->sounds;
    if (group->fileImage != nullptr) VD_FREE(group->fileImage);
    if (group->name != nullptr) VD_FREE(group->name);
    delete group;
  }
  delete[] m_groups;
  m_groups = nullptr;
  m_count = 0;
}
