// The legacy sound system: assets, hardware slots, the layer's play, stop
// and volume operations, the hardware tick and the music.
#include "audio/sound_legacy.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/alut.h"
#include "audio/audio_system.h"
#include "audio/media_player.h"
#include "audio/sound_layer.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/sound_link.h"
#include "core/value.h"
#include "data/game_data.h"
#include "data/prepare_game.h"
#include "storage/load_save.h"

// Keeps the sound assets and hardware slots in two tables, and a sound refers to its slot only by
// number. Sound_Init fills the assets from records, Wave_Init then points them at their embedded
// bytes, and GetHardwareSound later turns a sound into a slot with a loaded buffer. Music slots
// carry no buffer: music plays by file name through the media player, and its volume and fade live
// in g_Music. Volume changes are only recorded when requested; SoundHardware::Tick applies them
// frame by frame. Slots must be cleared while the audio library is still open, because freeing one
// makes library calls.
SMusicState g_Music;

namespace {

// The index is the sound's id. A deleted or absent sound stays as null, so the ids after it do not
// shift.
std::vector<CSound*> g_sounds;
// Runs parallel to g_sounds with the same length. The strings are owned copies, released with
// VD_FREE.
std::vector<char*> g_soundNames;
// The index is the number held in CSound::m_slot. Growing the vector moves its entries, so no
// reference to a slot may be kept across NewSlot.
std::vector<SHardwareSlot> g_slots;
// The layer's current music name (the name passed to the last music play).
std::string g_layerMusicName;
// The file name the next hardware load names its buffer after.
std::string g_currentSoundName;

// A slot of this kind has no hardware sound, and setting its volume changes the music's.
constexpr int32_t kMusicKind = 1;

char* Copy(const char* text) { return text != nullptr ? String_Duplicate(text) : nullptr; }

// Ignores case: "THEME.MP3" has 9 characters, so the comparison with ".mp3" starts at index 5. The
// length test comes first, so the pointer never lands before the text.
bool EndsWith(const char* text, const char* suffix) {
  if (text == nullptr) return false;
  const size_t n = std::strlen(text);
  const size_t m = std::strlen(suffix);
  return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

// Takes the lowest free slot and grows the table only when none is free. Kind 3 is stored as
// kMusicKind, so later tests need just one comparison.
int32_t NewSlot(int32_t kind) {
  size_t slot = 0;
  while (slot < g_slots.size() && g_slots[slot].used != 0) ++slot;
  if (slot == g_slots.size()) g_slots.emplace_back();
  SHardwareSlot& s = g_slots[slot];
  s.used = 1;
  s.kind = kind == 3 ? kMusicKind : kind;
  s.sound = nullptr;
  return static_cast<int32_t>(slot);
}

void DeleteHardwareSound(SHardwareSound* h) {
  if (h == nullptr) return;
  for (ALuint source : h->sources) {
    // OpenAL refuses to delete a buffer that is still attached to a source, so each source is
    // stopped and detached before the deletes below.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
  }
  alDeleteSources(4, h->sources);
  alDeleteBuffers(1, &h->buffer);
  delete h;
}

// The entry is reset but stays in the table, which keeps the other slot numbers valid. Numbers out
// of range are ignored.
void FreeSlot(int32_t slot) {
  if (slot < 0 || slot >= static_cast<int64_t>(g_slots.size())) return;
  SHardwareSlot& s = g_slots[static_cast<size_t>(slot)];
  DeleteHardwareSound(s.sound);
  s = SHardwareSlot{};
}

// Null before Sound_LayerInit and after Sound_LayerQuit, so callers test it.
SoundHardware* Hardware() { return g_pSoundHardware; }


}  // namespace

// ---------------------------------------------------------------- CSound

CSound::CSound() = default;
CSound::~CSound() { Clear(); }

// Gives the slot back, frees the owned strings and stream, and returns the fields to their
// defaults. The embedded data is only forgotten, not freed, because it points into the game image.
void CSound::Clear() {
  if (m_slot >= 0) FreeSlot(m_slot);
  m_slot = -1;
  m_kind = -1;
  if (m_extension != nullptr) VD_FREE(m_extension);
  if (m_fileName != nullptr) VD_FREE(m_fileName);
  if (m_stream != nullptr) VD_FREE(m_stream);
  m_extension = m_fileName = nullptr;
  m_stream = nullptr;
  m_streamSize = 0;
  m_preload = true;
  m_effects = 0;
  m_volume = 1.0;
  m_pan = 0.0;
  m_embeddedData = nullptr;
  m_embeddedLimit = 0;
  m_audioDataIndex = -1;
}

// A file that cannot be read returns false before any member changes. "music/boss.ogg" gives the
// file name "boss.ogg" and the extension ".ogg".
bool CSound::LoadFromFile(const char* file, int32_t kind, bool preload) {
  uint32_t size = 0;
  uint8_t* bytes = file != nullptr ? LoadSave_ReadGameFile(file, &size) : nullptr;
  if (bytes == nullptr) return false;
  const char* slash = std::strrchr(file, '/');
  const char* base = slash != nullptr ? slash + 1 : file;
  // Searching only the base name keeps a dot in a folder from counting: "v1.2/hit" has an empty
  // extension.
  const char* dot = std::strrchr(base, '.');
  m_extension = Copy(dot != nullptr ? dot : "");
  m_fileName = Copy(base);
  // The sound now owns the bytes; Clear releases them.
  m_stream = bytes;
  m_streamSize = size;
  m_kind = kind;
  m_preload = preload;
  if (m_preload) GetHardwareSound();
  return true;
}

// Returns the existing slot if there is one, so repeated calls load nothing twice. The result
// stays -1 when the kind and data fit none of the cases.
int32_t CSound::GetHardwareSound() {
  if (m_slot >= 0) return m_slot;
  // SoundHardware::Load names its buffer after this, so it must be set before the call.
  g_currentSoundName = m_fileName != nullptr ? m_fileName : "";
  const bool mp3 = m_extension != nullptr && strncasecmp(m_extension, ".mp3", 4) == 0;
  // An .mp3 of nonzero kind gets a slot without a buffer, since it is played by name. With kind 0
  // it goes on to the next case and is loaded like other sounds.
  if (m_kind != 0 && mp3) {
    m_slot = NewSlot(m_kind);
  } else if (m_kind >= 0 && m_kind <= 2 && (m_stream != nullptr || m_embeddedData != nullptr)) {
    m_slot = NewSlot(m_kind);
    if (g_slots[static_cast<size_t>(m_slot)].kind != kMusicKind && Hardware() != nullptr) {
      const uint8_t* bytes = nullptr;
      uint32_t size = 0;
      // Embedded data takes precedence over a stream read from a file.
      if (m_embeddedData != nullptr) {
        std::memcpy(&size, m_embeddedData, 4);
        // The limit counts the 4-byte length as well: an entry of 1000 bytes has a limit of 1004,
        // and 1000 <= 1000 passes.
        bytes = size <= m_embeddedLimit - 4 ? m_embeddedData + 4 : nullptr;
      } else {
        bytes = m_stream;
        size = m_streamSize;
      }
      if (bytes != nullptr) {
        g_slots[static_cast<size_t>(m_slot)].sound = Hardware()->Load(bytes, size, m_slot);
      } else {
        g_RunnerLog->Output("AL error on load %08x(%d)\n", AL_INVALID_VALUE, AL_INVALID_VALUE);
      }
    }
  } else if (m_kind == 3) {
    m_slot = NewSlot(3);
  }
  // Hands the stored volume to the new slot. With a time of 0 it is recorded as a short fade,
  // which the next tick applies.
  if (m_slot >= 0) Sound_LayerSetVolume(m_slot, m_volume, 0);
  return m_slot;
}

void CSound::Restore() { GetHardwareSound(); }

// Drops only the slot. The stream or embedded data stays, so Restore can build the sound again.
void CSound::Discard() {
  if (m_slot >= 0) FreeSlot(m_slot);
  m_slot = -1;
}

// ---------------------------------------------------------------- chunks

bool Sound_Init(const uint8_t* body, uint32_t size, const uint8_t* image) {
  (void)image;
  g_StartupConsole->Output("Sound_Init()\n");
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
  // pass the check.
  if (!d.Need(4, static_cast<uint64_t>(count) * 4, "sound offsets")) return d.Report();
  // The old assets go only after the offset table has been checked, so a chunk that is too short
  // leaves them in place.
  Sound_FreeAll();
  // Both tables get their full length at once, so entry i becomes id i even when earlier entries
  // are skipped.
  g_sounds.assign(count, nullptr);
  g_soundNames.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = d.U32(4 + 4 * static_cast<uint64_t>(i));
    // A zero offset marks an id without a sound; its entries stay null.
    if (offset == 0) continue;
    ChunkData e = GameData_Record(offset);
    const char* name = e.String(0, "sound name");
    const int32_t kind = e.I32(4);
    const char* extension = e.String(8, "sound extension");
    const char* file = e.String(12, "sound file name");
    const int32_t effects = e.I32(16);
    const float volume = e.F32(20);
    const float pan = e.F32(24);
    const uint32_t preload = e.U32(28);
    const int32_t index = e.I32(32);
    // One test covers all the reads above, and it comes before anything is allocated for this
    // entry.
    if (!e.ok()) {
      d.Fail("sound %u: %s", i, e.error());
      return d.Report();
    }
    auto* sound = new CSound();
    sound->m_kind = kind;
    sound->m_extension = Copy(extension);
    sound->m_fileName = Copy(file);
    sound->m_effects = effects;
    sound->m_volume = volume;
    sound->m_pan = pan;
    sound->m_preload = preload != 0;
    // An index into the offset table that Wave_Init reads, not a sound id.
    sound->m_audioDataIndex = index;
    g_sounds[i] = sound;
    g_soundNames[i] = Copy(name);
  }
  return true;
}

// Walks the sounds made by Sound_Init, so it must run after it. Sounds with the same index share
// the same bytes.
bool Wave_Init(const uint8_t* body, uint32_t size, const uint8_t* image) {
  g_StartupConsole->Output("Wave_Init()\n");
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  if (!d.Need(4, static_cast<uint64_t>(count) * 4, "audio offsets")) return d.Report();
  uint32_t imageSize = 0;
  const uint8_t* held = GameData_ReadImage(&imageSize);
  // For an image other than the held one, the end of this chunk serves as the image's end.
  if (held != image) imageSize = static_cast<uint32_t>(body + size - image);
  for (CSound* sound : g_sounds) {
    if (sound == nullptr) continue;
    const int32_t index = sound->m_audioDataIndex;
    // An index outside the table is treated like a zero offset: the sound simply has no embedded
    // data.
    const uint32_t offset = index >= 0 && static_cast<uint32_t>(index) < count ? d.U32(4 + 4 * static_cast<uint64_t>(index)) : 0;
    sound->m_embeddedData = nullptr;
    sound->m_embeddedLimit = 0;
    if (offset == 0) continue;
    // The entry: a u32 byte count, then the bytes, inside the image.
    uint32_t length = 0;
    // The length field itself must fit before it is read. The 64-bit sum cannot wrap.
    if (static_cast<uint64_t>(offset) + 4 > imageSize) {
      d.Fail("audio entry %d lies outside the image", index);
      return d.Report();
    }
    std::memcpy(&length, image + offset, 4);
    // An entry at offset 100 with length 50 needs an image of at least 154 bytes.
    if (static_cast<uint64_t>(offset) + 4 + length > imageSize) {
      d.Fail("audio entry %d (%u bytes) lies outside the image", index, length);
      return d.Report();
    }
    // Points at the length field, which GetHardwareSound reads again. Nothing is copied, so the
    // image must outlive its use by the sound.
    sound->m_embeddedData = image + offset;
    sound->m_embeddedLimit = 4 + length;
  }
  return true;
}

// Must follow Sound_LayerInit, which clears the slots and provides the hardware object that
// buffers are loaded through.
void Sound_PrepareAll() {
  for (CSound* sound : g_sounds) {
    if (sound != nullptr && sound->m_preload) sound->GetHardwareSound();
  }
}

// ---------------------------------------------------------------- assets

bool Sound_Exists(int32_t id) { return Sound_Get(id) != nullptr; }

// Null means out of range, deleted or never defined; the other id functions rely on this one
// check.
CSound* Sound_Get(int32_t id) {
  if (id < 0 || id >= static_cast<int64_t>(g_sounds.size())) return nullptr;
  return g_sounds[static_cast<size_t>(id)];
}

const char* Sound_GetName(int32_t id) {
  if (Sound_Get(id) == nullptr || g_soundNames[static_cast<size_t>(id)] == nullptr) return "<undefined>";
  return g_soundNames[static_cast<size_t>(id)];
}

// Compares case, unlike the extension tests. When names repeat, the lowest id wins.
int32_t Sound_Find(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_soundNames.size(); ++i) {
    if (g_soundNames[i] != nullptr && std::strcmp(g_soundNames[i], name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// Appends, so ids of deleted sounds are not reused. The file path as given becomes the sound's
// name.
int32_t Sound_Add(const char* file, int32_t kind, bool preload) {
  auto* sound = new CSound();
  g_sounds.push_back(sound);
  g_soundNames.push_back(Copy(file));
  if (!sound->LoadFromFile(file, kind, preload)) return -1;
  return static_cast<int32_t>(g_sounds.size() - 1);
}

// The id and its name stay as they were. The old sound gives up its slot before the new one loads,
// so the new one may receive the same slot number.
bool Sound_Replace(int32_t id, const char* file, int32_t kind, bool preload) {
  CSound* old = Sound_Get(id);
  if (old == nullptr) return false;
  delete old;
  auto* sound = new CSound();
  g_sounds[static_cast<size_t>(id)] = sound;
  return sound->LoadFromFile(file, kind, preload);
}

bool Sound_Delete(int32_t id) {
  CSound* sound = Sound_Get(id);
  if (sound == nullptr) return false;
  delete sound;
  g_sounds[static_cast<size_t>(id)] = nullptr;
  if (g_soundNames[static_cast<size_t>(id)] != nullptr) VD_FREE(g_soundNames[static_cast<size_t>(id)]);
  g_soundNames[static_cast<size_t>(id)] = nullptr;
  return true;
}

void Sound_FreeAll() {
  for (CSound* sound : g_sounds) delete sound;
  g_sounds.clear();
  for (char* name : g_soundNames) {
    if (name != nullptr) VD_FREE(name);
  }
  g_soundNames.clear();
}

// Counts null entries too, so it is the upper bound for ids and not the number of live sounds.
int32_t Audio_GetLegacySoundCount() { return static_cast<int32_t>(g_sounds.size()); }

// ---------------------------------------------------------------- slots

SHardwareSlot* Sound_Slot(int32_t slot) {
  // A free slot gives null just like a number out of range. The returned pointer holds only until
  // the table grows or is cleared.
  if (slot < 0 || slot >= static_cast<int64_t>(g_slots.size()) || g_slots[static_cast<size_t>(slot)].used == 0) {
    return nullptr;
  }
  return &g_slots[static_cast<size_t>(slot)];
}

void Sound_ClearSlots() {
  // The vector does not own the library objects, so each slot is freed before the table is
  // emptied.
  for (size_t i = 0; i < g_slots.size(); ++i) FreeSlot(static_cast<int32_t>(i));
  g_slots.clear();
  // The sounds lose their slots with them.
  for (CSound* sound : g_sounds) {
    // With an old number left here, GetHardwareSound would return it and never load the sound
    // again.
    if (sound != nullptr) sound->m_slot = -1;
  }
}

// ---------------------------------------------------------------- hardware

SHardwareSound* SoundHardware::Load(const uint8_t* bytes, uint32_t size, int32_t slot) {
  (void)slot;
  if (Audio_NoAudio()) return nullptr;
  const ALuint buffer = alutCreateBufferFromFileImage(bytes, static_cast<ALsizei>(size));
  const ALenum utility = alutGetError();
  if (utility != ALUT_ERROR_NO_ERROR) {
    g_RunnerLog->Output("ALUT error on load %08x(%d) : %s\n", utility, utility, alutGetErrorString(utility));
    return nullptr;
  }
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR || buffer == 0) {
    g_RunnerLog->Output("AL error on load %08x(%d)\n", error, error);
    return nullptr;
  }
  auto* h = new SHardwareSound();
  h->buffer = buffer;
  // Four sources share one buffer, so the same sound can overlap itself up to four times.
  alGenSources(4, h->sources);
  SoundHardware_CheckError();
  for (ALuint source : h->sources) alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  SoundHardware_CheckError();
  alBufferName(buffer, g_currentSoundName.c_str());
  return h;
}

void SoundHardware::Play(SHardwareSound* h, bool loop) {
  if (h == nullptr) return;
  // Sources are taken in turn, so a fifth play in a row returns to the first source and restarts
  // it if it is still sounding.
  const ALuint source = h->sources[h->nextSource];
  h->nextSource = (h->nextSource + 1) % 4;
  // Set on every play because Tick updates only sources that are playing. A volume of 0.5 with a
  // master of 0.8 gives a gain of 0.4.
  alSourcef(source, AL_GAIN, h->volume * m_masterVolume);
  SoundHardware_CheckError();
  alSourcei(source, AL_LOOPING, loop ? 1 : 0);
  SoundHardware_CheckError();
  alSourcePlay(source);
  SoundHardware_CheckError();
}

void SoundHardware::Stop(SHardwareSound* h) {
  if (h == nullptr) return;
  for (ALuint source : h->sources) alSourceStop(source);
  SoundHardware_CheckError();
}

bool SoundHardware::Playing(SHardwareSound* h) {
  if (h == nullptr) return false;
  for (ALuint source : h->sources) {
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

void SoundHardware::SetVolume(SHardwareSound* h, float volume, int32_t timeMs) {
  const int32_t frames = Audio_FadeFrames(timeMs);
  if (h == nullptr) {
    g_Music.step = (volume - g_Music.volume) / static_cast<float>(frames);
    g_Music.frames = frames;
    return;
  }
  h->volumeStep = (volume - h->volume) / static_cast<float>(frames);
  h->volumeFrames = frames;
}

// Stores the factor only; Play and the fades in Tick multiply it in.
void SoundHardware::SetMasterVolume(float volume) { m_masterVolume = volume; }

void SoundHardware::PlayMP3(const char* name, bool loop) {
  // A non-empty name marks music as started, so it is stopped before its name is overwritten.
  if (g_Music.name[0] != '\0') StopMusic();
  std::snprintf(g_Music.name, sizeof(g_Music.name), "%s", name != nullptr ? name : "");
  MP3_OpenAndPlay(g_Music.name, loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop) {
  if (g_Music.name[0] != '\0') StopMusic();
  // A name ending in .mid or .midi plays the same name ending in .mp3.
  std::string mp3 = name != nullptr ? name : "";
  const size_t dot = mp3.rfind('.');
  // "song.midi" becomes "song.mp3"; a name without a dot is passed on unchanged.
  if (dot != std::string::npos) mp3 = mp3.substr(0, dot) + ".mp3";
  std::snprintf(g_Music.name, sizeof(g_Music.name), "%s", mp3.c_str());
  MP3_OpenAndPlay(g_Music.name, loop);
}

void SoundHardware::StopMusic() {
  g_Music.name[0] = '\0';
  MP3_Stop();
}

bool SoundHardware::PlayingMP3() { return MP3_IsPlaying(); }

void SoundHardware::Tick() {
  if (Audio_NoAudio()) return;
  SoundHardware_CheckError();
  for (SHardwareSlot& slot : g_slots) {
    SHardwareSound* h = slot.sound;
    // Skips free slots, music slots, which have no sound, and sounds with no fade running.
    if (slot.used == 0 || h == nullptr || h->volumeFrames <= 0) continue;
    h->volume += h->volumeStep;
    // Adding rounded steps can end slightly outside 0 to 1, so the result is clamped.
    if (h->volume < 0.0f) h->volume = 0.0f;
    if (h->volume > 1.0f) h->volume = 1.0f;
    --h->volumeFrames;
    for (ALuint source : h->sources) {
      ALint state = AL_INITIAL;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      // A source that is not playing gets its gain at the next Play.
      if (state == AL_PLAYING) alSourcef(source, AL_GAIN, h->volume * m_masterVolume);
    }
  }
  if (g_Music.frames > 0) {
    --g_Music.frames;
    g_Music.volume += g_Music.step;
    MP3_SetVolume(g_Music.volume);
  }
  // Runs on every tick, whether or not a fade is active.
  MP3_Update();
}

// ---------------------------------------------------------------- layer

void Sound_LayerPlay(const char* fileName, int32_t slot, bool loop) {
  SoundHardware* hw = Hardware();
  if (hw == nullptr) return;
  // The extension decides: music names ignore the slot, and other names play whatever the slot
  // holds.
  if (EndsWith(fileName, ".mp3")) {
    g_layerMusicName = fileName;
    hw->PlayMP3(fileName, loop);
  } else if (EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi")) {
    // Keeps the name as passed, not the .mp3 name PlayMIDI derives, so stop and playing queries
    // with the same name match.
    g_layerMusicName = fileName;
    hw->PlayMIDI(fileName, loop);
  } else if (SHardwareSlot* s = Sound_Slot(slot)) {
    hw->Play(s->sound, loop);
  }
}

void Sound_LayerStop(const char* fileName, int32_t slot) {
  SoundHardware* hw = Hardware();
  if (hw == nullptr) return;
  // Only the exact name of the last music play stops the music; otherwise the slot decides. A
  // music slot has no sound, and Stop ignores null.
  if (fileName != nullptr && !g_layerMusicName.empty() && g_layerMusicName == fileName) {
    hw->StopMusic();
    g_layerMusicName.clear();
  } else if (SHardwareSlot* s = Sound_Slot(slot)) {
    hw->Stop(s->sound);
  }
}

bool Sound_LayerIsPlaying(const char* fileName, int32_t slot) {
  SoundHardware* hw = Hardware();
  if (hw == nullptr) return false;
  if (fileName != nullptr && !g_layerMusicName.empty() && g_layerMusicName == fileName) return hw->PlayingMP3();
  SHardwareSlot* s = Sound_Slot(slot);
  return s != nullptr && hw->Playing(s->sound);
}

void Sound_LayerStopAll() {
  SoundHardware* hw = Hardware();
  if (hw == nullptr) return;
  for (SHardwareSlot& slot : g_slots) {
    if (slot.used != 0) hw->Stop(slot.sound);
  }
  hw->StopMusic();
}

void Sound_LayerSetVolume(int32_t slot, double volume, int32_t timeMs) {
  SoundHardware* hw = Hardware();
  SHardwareSlot* s = Sound_Slot(slot);
  if (hw == nullptr || s == nullptr) return;
  // All music slots share the one music volume, so setting any of them affects whichever music is
  // playing.
  if (s->kind == kMusicKind) {
    hw->SetVolume(nullptr, static_cast<float>(volume), timeMs);
  } else if (s->sound != nullptr) {
    hw->SetVolume(s->sound, static_cast<float>(volume), timeMs);
  }
}

void Sound_LayerSetMasterVolume(double volume) {
  if (SoundHardware* hw = Hardware()) hw->SetMasterVolume(static_cast<float>(volume));
}

// ---------------------------------------------------------------- install

int32_t Sound_GetKind(int32_t id) { return Sound_Get(id)->m_kind; }
bool Sound_GetPreload(int32_t id) { return Sound_Get(id)->m_preload; }
// Frees the hardware side only: the asset keeps its id and data. Unknown ids are ignored.
void Sound_Discard(int32_t id) {
  if (CSound* s = Sound_Get(id)) s->Discard();
}
void Sound_Restore(int32_t id) {
  if (CSound* s = Sound_Get(id)) s->Restore();
}

// Returns true even if some sounds could not be loaded.
bool Sound_PrepareSystem() {
  Sound_PrepareAll();
  return true;
}
