// Gains at once and as fades, pitch, track positions and the queries on
// sounds and playing instances.
#include <cmath>

#include "audio/audio_emitter.h"
#include "audio/audio_error.h"
#include "audio/audio_system.h"
#include "audio/ogg_audio.h"
#include "core/console.h"
#include "core/random.h"
#include "run/room_run.h"

namespace {

// The floor is close to 1/256, so together with the ceiling the range spans about eight octaves
// down and eight up from the neutral pitch 1.
constexpr float kPitchLow = 0.0039f;
constexpr float kPitchHigh = 256.0f;
const char kUndefined[] = "<undefined>";

// The state starts as AL_INITIAL because a failed read leaves the variable untouched; the source
// then counts as not paused.
ALint AudioGainSourceState(ALuint source) {
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// A voice without an emitter gets 1, the neutral factor in the gain products below.
float EmitterGain(const SAudioVoice* voice) { return voice->emitter != nullptr ? voice->emitter->gain : 1.0f; }

// The frame rate fades count in: the game speed with the newer data format,
// the current room's speed, or 30 without a room. Below 1 counts as 1, as
// the frame loop takes it.
int32_t FadeRate() {
  int32_t rate = 30;
  if (g_LayerFormat) {
    rate = static_cast<int32_t>(GameSpeed_GetFPS(&g_GameSpeed));
  } else if (Run_RoomIndex >= 0) {
    rate = static_cast<int32_t>(Run_RoomSpeed());
  }
  return rate < 1 ? 1 : rate;
}

// A gain set at once or as a fade on one record or voice.
struct GainTarget {
  // The current gain is a copy, while step and frames point into the sound or voice itself, so
  // StartFade can write the fade through a temporary.
  float current;
  float* step;
  int32_t* frames;
};

// True when the gain is to be set at once (the caller sets and applies it).
bool StartFade(GainTarget target, float gain, int32_t timeMs) {
  if (timeMs != 0) {
    // Any nonzero time takes this path, and a negative one becomes a fade of one frame. From gain
    // 1 to 0 in 500 ms at 60 frames a second: 500 / 16 = 31 frames with a step of -1/31.
    const int32_t frames = Audio_FadeFrames(timeMs);
    *target.step = (gain - target.current) / static_cast<float>(frames);
    *target.frames = frames;
    return false;
  }
  // Nothing needs doing if the gain is already there and no fade runs. With a fade still running
  // the frame count must be cleared even for an equal gain, or the old fade would stay pending.
  if (target.current == gain && *target.frames == 0) return false;
  *target.frames = 0;
  return true;
}

}  // namespace

int32_t Audio_FadeFrames(int32_t timeMs) {
  // Both divisions drop the remainder: at 60 frames a second a frame counts as 16 ms, so 1000 ms
  // gives 62 frames. A rate above 1000 would give 0 here, hence the floor of 1 before the next
  // division.
  int32_t perFrame = 1000 / FadeRate();
  if (perFrame < 1) perFrame = 1;
  const int32_t frames = timeMs / perFrame;
  // At least one frame is returned, since StartFade divides by the result.
  return frames < 1 ? 1 : frames;
}

// ---------------------------------------------------------------- gain

void Audio_SoundGain(int32_t id, float gain, int32_t timeMs) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return;
  if (gain < 0.0f) gain = 0.0f;
  if (Audio_IsInstanceId(id)) {
    // The lookup may find nothing; Audio_VoiceGain accepts null and does nothing.
    Audio_VoiceGain(Audio_FindVoice(id), gain, timeMs);
    return;
  }
  SAudioSound* sound = Audio_GetSound(id);
  if (sound == nullptr) return;
  if (StartFade({AudioSound_GetGain(sound), &sound->gainStep, &sound->gainFrames}, gain, timeMs)) {
    // The new gain must be stored first, because Audio_ApplySoundGain reads it back from the
    // sound.
    AudioSound_SetGain(sound, gain);
    Audio_ApplySoundGain(id);
  }
}

void Audio_VoiceGain(SAudioVoice* voice, float gain, int32_t timeMs) {
  if (Audio_NoAudio() || voice == nullptr) return;
  if (StartFade({voice->gain, &voice->gainStep, &voice->gainFrames}, gain, timeMs)) {
    voice->gain = gain;
    Audio_ApplyVoiceGain(voice);
  }
}

// Pushes a sound's gain to its active voices that hold a source and are not stopping. Each source
// gets the product of voice, sound and emitter gain: 0.5 * 0.8 * 1 gives 0.4.
void Audio_ApplySoundGain(int32_t soundId) {
  SAudioSound* sound = Audio_GetSound(soundId);
  const float soundGain = sound != nullptr ? AudioSound_GetGain(sound) : 1.0f;
  for (SAudioVoice* voice : g_AudioSystem.voices) {
    if (voice->soundId != soundId || voice->active == 0 || voice->stopping != 0 || voice->sourceIndex < 0) continue;
    alSourcef(Audio_VoiceSource(voice), AL_GAIN, voice->gain * soundGain * EmitterGain(voice));
  }
}

// Sets the same product for a single voice, after its own gain has changed.
void Audio_ApplyVoiceGain(SAudioVoice* voice) {
  if (voice == nullptr || voice->active == 0 || voice->stopping != 0 || voice->sourceIndex < 0) return;
  alSourcef(Audio_VoiceSource(voice), AL_GAIN,
            voice->gain * Audio_GetSoundVolume(voice->soundId) * EmitterGain(voice));
}

// Meant as a factor: a missing sound gives 1 and leaves a product unchanged, whereas
// Audio_GetSoundGain answers 0 for it.
float Audio_GetSoundVolume(int32_t soundId) {
  if (Audio_NoAudio()) return 1.0f;
  SAudioSound* sound = Audio_GetSound(soundId);
  return sound != nullptr ? AudioSound_GetGain(sound) : 1.0f;
}

// For an instance this is the voice's own gain, without the sound's or the emitter's share.
float Audio_GetSoundGain(int32_t id) {
  if (!Audio_NewSystem()) return 0.0f;
  if (Audio_IsInstanceId(id)) {
    const SAudioVoice* voice = Audio_FindVoice(id);
    return voice != nullptr ? voice->gain : 0.0f;
  }
  SAudioSound* sound = Audio_GetSound(id);
  return sound != nullptr ? AudioSound_GetGain(sound) : 0.0f;
}

// ---------------------------------------------------------------- pitch

void Audio_SoundPitch(int32_t id, float pitch) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return;
  // The negated test also catches NaN, which fails every comparison and so ends up at the lower
  // limit.
  if (!(pitch >= kPitchLow)) pitch = kPitchLow;
  if (pitch > kPitchHigh) pitch = kPitchHigh;
  if (Audio_IsInstanceId(id)) {
    SAudioVoice* voice = Audio_FindVoice(id);
    if (voice == nullptr) return;
    voice->pitch = pitch;
    if (voice->sourceIndex >= 0) alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch);
    return;
  }
  if (SAudioSound* sound = Audio_GetSound(id)) sound->pitch = pitch;
  for (SAudioVoice* voice : g_AudioSystem.voices) {
    if (voice->soundId != id || voice->active == 0 || voice->stopping != 0) continue;
    const float emitterPitch = voice->emitter != nullptr ? voice->emitter->pitch : 1.0f;
    alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch * emitterPitch);
  }
}

float Audio_GetSoundPitch(int32_t id) {
  if (!Audio_NewSystem()) return 1.0f;
  if (Audio_IsInstanceId(id)) {
    const SAudioVoice* voice = Audio_FindVoice(id);
    return voice != nullptr ? voice->pitch : 1.0f;
  }
  const SAudioSound* sound = Audio_GetSound(id);
  return sound != nullptr ? sound->pitch : 1.0f;
}

// ---------------------------------------------------------------- queries

bool Audio_IsPlaying(int32_t id) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return false;
  if (Audio_IsInstanceId(id)) return Audio_VoicePlays(Audio_FindVoice(id));
  // For a sound id one playing instance is enough.
  for (const SAudioVoice* voice : g_AudioSystem.voices) {
    if (voice->soundId == id && Audio_VoicePlays(voice)) return true;
  }
  return false;
}

bool Audio_IsPaused(int32_t id) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return false;
  // Accepts null, so the result of Audio_FindVoice can be passed straight in.
  auto paused = [](const SAudioVoice* voice) {
    return voice != nullptr && voice->active != 0 && AudioGainSourceState(Audio_VoiceSource(voice)) == AL_PAUSED;
  };
  if (Audio_IsInstanceId(id)) return paused(Audio_FindVoice(id));
  // One paused instance makes the whole sound count as paused, even while other instances of it
  // play.
  for (const SAudioVoice* voice : g_AudioSystem.voices) {
    if (voice->soundId == id && paused(voice)) return true;
  }
  return false;
}

// An instance exists only as long as its voice plays; a sound exists while its slot in the asset
// table is filled.
bool Audio_SoundExists(int32_t id) {
  if (Audio_NoAudio()) return false;
  if (Audio_IsInstanceId(id)) return Audio_VoicePlays(Audio_FindVoice(id));
  const std::vector<SAudioSound*>& assets = g_AudioSystem.assets;
  return id >= 0 && id < static_cast<int64_t>(assets.size()) && assets[static_cast<size_t>(id)] != nullptr;
}

// Gives 1 for a streamed sound, 0 for any other and -1 when there is none.
int32_t Audio_GetType(int32_t id) {
  if (Audio_NoAudio()) return -1;
  const SAudioSound* sound = Audio_GetSound(id);
  if (sound == nullptr) return -1;
  return sound->streamed != 0 ? 1 : 0;
}

const char* Audio_GetName(int32_t id) {
  if (!Audio_NewSystem()) return kUndefined;
  if (Audio_IsInstanceId(id)) {
    const SAudioVoice* voice = Audio_FindVoice(id);
    // A vanished instance becomes -1, which the range check below turns into the undefined name.
    id = voice != nullptr ? voice->soundId : -1;
  }
  const std::vector<char*>& names = g_AudioSystem.names;
  // The id is checked against both tables, as the name table is indexed separately and its entries
  // may be null.
  if (id < 0 || id >= static_cast<int64_t>(g_AudioSystem.assets.size()) || id >= static_cast<int64_t>(names.size()))
    return kUndefined;
  const char* name = names[static_cast<size_t>(id)];
  return name != nullptr ? name : kUndefined;
}

float Audio_SoundLength(int32_t id) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return -1.0f;
  SAudioSound* sound = nullptr;
  if (Audio_IsInstanceId(id)) {
    const SAudioVoice* voice = Audio_FindVoice(id);
    sound = voice != nullptr ? Audio_GetSound(voice->soundId) : nullptr;
  } else {
    sound = Audio_GetSound(id);
  }
  if (sound == nullptr) return -1.0f;
  // A length of zero or more has been measured already and is reused; a negative one means it is
  // not known yet.
  if (sound->length >= 0.0f) return sound->length;
  if (Audio_IsStreamed(sound)) {
    COggAudio::ProbeStream(sound);
    return sound->length;
  }
  if (sound->libraryBuffer == -1) return sound->length;
  // Only errors of these reads count.
  alGetError();
  const ALuint buffer = static_cast<ALuint>(sound->libraryBuffer);
  ALint size = 0, bits = 0, channels = 0, frequency = 0;
  alGetBufferi(buffer, AL_SIZE, &size);
  alGetBufferi(buffer, AL_BITS, &bits);
  alGetBufferi(buffer, AL_CHANNELS, &channels);
  alGetBufferi(buffer, AL_FREQUENCY, &frequency);
  // These limits protect the divisions below; fewer than 8 bits would make bits / 8 zero.
  if (alGetError() != AL_NO_ERROR || channels < 1 || bits < 8 || frequency < 1) return -1.0f;
  // For example, 176400 bytes in 2 channels of 16 bits are 88200 / 2 = 44100 samples, which last
  // one second at 44100 Hz.
  const int32_t samples = (size / channels) / (bits / 8);
  sound->length = static_cast<float>(samples) / static_cast<float>(frequency);
  return sound->length;
}

// ---------------------------------------------------------------- track position

float Audio_GetTrackPos(int32_t id) {
  const SAudioVoice* voice = nullptr;
  if (Audio_IsInstanceId(id)) {
    voice = Audio_FindVoice(id);
  } else if (Audio_IsQueueId(id)) {
    voice = Audio_FindQueueVoice(id);
  } else if (id >= 0) {
    // A sound id has no playing position, so its stored start position is returned.
    const SAudioSound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->startPosition : 0.0f;
  }
  if (voice == nullptr) return 0.0f;
  SAudioSound* sound = Audio_GetSound(voice->soundId);
  if (sound == nullptr) return 0.0f;
  const ALuint source = Audio_VoiceSource(voice);
  if (!Audio_IsStreamed(sound)) {
    ALfloat seconds = 0.0f;
    alGetSourcef(source, AL_SEC_OFFSET, &seconds);
    return seconds;
  }
  if (voice->stopRequested != 0) return 0.0f;
  // The rate is needed to turn frames into seconds, so a stream not yet measured is probed first.
  if (sound->sampleRate < 1) COggAudio::ProbeStream(sound);
  ALint offset = 0;
  alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
  Audio_CheckError("Audio_GetTrackPos");
  COggAudio* ogg = Audio_GetOggPlayer();
  const SOggChannel* channel = ogg != nullptr ? ogg->FindChannel(voice->sourceIndex, voice->syncGroup) : nullptr;
  if (channel == nullptr || sound->sampleRate < 1) return 0.0f;
  const int64_t channels = sound->channels > 0 ? sound->channels : 1;
  // The source's offset covers only the buffers still queued, so the blocks already consumed are
  // added. Samples take 2 bytes per channel, which makes a stereo frame 4 bytes.
  const int64_t frames = static_cast<int64_t>(channel->buffersConsumed.load()) * (OGG_BLOCK_BYTES / (channels * 2)) +
                         offset;
  // The count is relative to the last seek, so the seek time is added on top.
  float position = static_cast<float>(static_cast<double>(frames) / sound->sampleRate) + channel->seekSeconds.load();
  if (sound->length > 0.0f && position > sound->length) {
    // Past the end a looping voice wraps round, so 12.5 s in a 10 s sound reads 2.5; one that does
    // not loop stays at 10.
    position = voice->loop != 0 ? std::fmod(position, sound->length) : sound->length;
  }
  return position;
}

void Audio_SetTrackPos(int32_t id, float seconds) {
  // Negative values and NaN both become 0.
  if (!(seconds >= 0.0f)) seconds = 0.0f;
  if (Audio_IsInstanceId(id)) {
    SAudioVoice* voice = Audio_FindVoice(id);
    if (voice == nullptr) return;
    // Streamed voices are moved by the Ogg player; other voices are moved directly on their
    // source, and only while they play.
    if (Audio_IsStreamed(Audio_GetSound(voice->soundId))) {
      if (COggAudio* ogg = Audio_GetOggPlayer()) ogg->SetTrackPosition(voice->sourceIndex, seconds);
    } else if (Audio_VoicePlays(voice)) {
      alSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, seconds);
      Audio_CheckError("Set track position failed");
    }
    return;
  }
  if (Audio_IsQueueId(id)) {
    g_RunnerLog->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  SAudioSound* sound = Audio_GetSound(id);
  // The position must lie strictly before the end. An unknown length of -1 never passes, and a
  // refused position leaves the old one in place. Voices already playing are not moved.
  if (sound != nullptr && Audio_SoundLength(id) > seconds) sound->startPosition = seconds;
}
