// The audio system's voices, playing and stopping, the channel count,
// streams made from files, the per-frame update, start-up and shut-down.
#include "audio/audio_system.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "audio/alu.h"
#include "audio/audio_emitter.h"
#include "audio/audio_error.h"
#include "audio/audio_group.h"
#include "audio/audio_queue.h"
#include "audio/ogg_audio.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "data/options.h"
#include "run/command_line.h"
#include "storage/load_save.h"

// Plays sounds through a fixed pool of library sources, each voice driving the source at its own
// index. A play checks the id and its group in PlayableSound, picks a voice with Audio_GetVoice,
// claims it, sets up the source, starts it with Audio_StartVoice and settles the ids in Finish.
// Plain sounds and queues play straight on the source, while streamed ones are handed to the Ogg
// player, which also ends them. Stops run through Audio_StopVoice, and Audio_Tick carries out
// fades and delayed stops. The lists, the pool and the instance counter live in this one record,
// so Audio_Init must come before any play, and Audio_Quit takes things down in a fixed order.
SAudioSystem g_AudioSystem;

namespace {

SAudioSystem& A() { return g_AudioSystem; }

ALint SourceState(ALuint source) {
  // Preset so that a query that writes nothing, as for source 0, reads as a source that has not
  // played.
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// A pending library error logged with a message that takes the error.
void LogErrorCode(const char* format) {
  // Reading the error also clears it, so each call reports what went wrong since the last check,
  // not just in the call before it. The format must hold exactly one %d.
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output(format, error);
}
// A pending library error logged with a message of its own.
void LogErrorText(const char* text) {
  if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("%s", text);
}

SAudioSound* At(std::vector<SAudioSound*>& list, int64_t index) {
  // The index is 64-bit and checked at both ends, so an id past the end of a list gives null. A
  // null can also be an empty slot inside the list.
  return index >= 0 && index < static_cast<int64_t>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

void FreeList(std::vector<SAudioSound*>& list) {
  // The streams list can hold null slots, which AudioSound_Free accepts.
  for (SAudioSound* sound : list) AudioSound_Free(sound);
  list.clear();
}

// One step of a fade: the gain moves by the step, held to 0 .. 1.
float FadeStep(float gain, float step) {
  // With gain 0.95 and step 0.1 the sum 1.05 is held to 1. A gain set above 1 falls to at most 1
  // on the first step of a fade, even a slow one: 1.5 with step -0.1 gives 1.4, then 1.
  float next = gain + step;
  if (next < 0.0f) next = 0.0f;
  if (next > 1.0f) next = 1.0f;
  return next;
}

// The gain a voice's source gets: its own, its sound's (1 when the sound
// has gone) and its emitter's.
float VoiceSourceGain(const SAudioVoice* voice) {
  // A destroyed stream counts as gone here, because Audio_GetSound hides it. For example a voice
  // at 0.5, a sound at 0.8 and an emitter at 0.5 give 0.2; the product itself is not clamped.
  SAudioSound* sound = Audio_GetSound(voice->soundId);
  float gain = voice->gain * (sound != nullptr ? AudioSound_GetGain(sound) : 1.0f);
  if (voice->emitter != nullptr) gain *= voice->emitter->gain;
  return gain;
}

// Every pool source stopped, its buffer detached, deleted; the array freed.
void DeletePool() {
  SAudioSystem& a = A();
  // A second call finds no pool and does nothing.
  if (a.pool == nullptr) return;
  for (int32_t i = 0; i < a.poolSize; ++i) {
    // A buffer can only be detached from a source that does not play.
    alSourceStop(a.pool[i]);
    alSourcei(a.pool[i], AL_BUFFER, 0);
  }
  alDeleteSources(a.poolSize, a.pool);
  delete[] a.pool;
  a.pool = nullptr;
  a.poolSize = 0;
  // With no voices allowed, Audio_GetVoice cannot add one until Audio_CreateSources sets the limit
  // again.
  a.maxVoices = 0;
}

// Every voice off its emitter and deleted; the list emptied.
void DeleteVoices() {
  for (SAudioVoice* voice : A().voices) {
    // Taken off first, or the emitter would be left holding a pointer to a deleted voice.
    AudioEmitter_RemoveVoice(voice);
    delete voice;
  }
  A().voices.clear();
}

// What a play gives the chosen voice; the earlier ids come back when the
// sound does not start, so a failed play spends no instance id.
struct VoiceClaim {
  int32_t instanceId;
  int32_t soundId;
};

// Writes the next instance id into the voice without advancing the counter; Finish does that once
// the sound has started. Every Claim therefore needs its Finish, with the returned ids passed on.
VoiceClaim Claim(SAudioVoice* voice, int32_t soundId, int32_t loop, double priority) {
  const VoiceClaim before = {voice->instanceId, voice->soundId};
  voice->instanceId = A().nextInstanceId;
  voice->soundId = soundId;
  voice->loop = loop > 0 ? 1 : 0;
  voice->priority = static_cast<float>(priority);
  // Undoes the silence and any fade left from the voice's last sound. A fade-out stop leaves gain
  // at 0, and the next update would mute the new sound if that stayed.
  voice->gain = 1.0f;
  voice->gainStep = 0.0f;
  voice->gainFrames = 0;
  return before;
}

// With the counter at 500, a successful play returns 500 and leaves 501, while a failed one
// returns -1 and leaves 500 for the next play. An idle voice may keep the unused id after a
// failure, since Audio_FindVoice skips inactive voices.
int32_t Finish(SAudioVoice* voice, bool started, const VoiceClaim& before) {
  if (started) {
    ++A().nextInstanceId;
    return voice->instanceId;
  }
  // A voice still busy with its earlier (stopped) stream keeps its ids.
  if (voice->active != 0) {
    voice->instanceId = before.instanceId;
    voice->soundId = before.soundId;
  }
  return -1;
}

// The opening every play shares after its own checks: the sound and its
// group. The failure result is written to `result` (0 unknown sound, the
// given value for an unloaded group).
SAudioSound* PlayableSound(int32_t soundId, int32_t unloadedResult, int32_t* result) {
  // On success `result` is left untouched, so callers must look at it only when null comes back.
  SAudioSound* sound = Audio_GetSound(soundId);
  if (sound == nullptr) {
    g_RunnerLog->Output("Error: no sound exists for soundid %d\n", soundId);
    *result = 0;
    return nullptr;
  }
  if (!Audio_GroupLoaded(sound->group)) {
    g_RunnerLog->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    *result = unloadedResult;
    return nullptr;
  }
  return sound;
}

}  // namespace

// ---------------------------------------------------------------- switches

bool Audio_NoAudio() { return g_RunnerOptions.noAudio; }
bool Audio_NewSystem() { return g_Options.flags[kOptionNewAudio]; }
void Audio_SetNewSystem(bool on) { g_Options.flags[kOptionNewAudio] = on; }

// ---------------------------------------------------------------- records

SAudioSound* AudioSound_Create() { return new SAudioSound(); }

void AudioSound_Free(SAudioSound* sound) {
  // The two strings are owned and freed here; embeddedData and compressedData are only pointed at
  // and are left alone.
  if (sound == nullptr) return;
  if (sound->fileName != nullptr) VD_FREE(sound->fileName);
  if (sound->streamPath != nullptr) VD_FREE(sound->streamPath);
  // The value is signed, and -1 or 0 means no buffer, so the sign has to be tested before the
  // cast. The library refuses to delete a buffer still attached to a source, so voices playing
  // this sound must have let go of it first.
  if (sound->libraryBuffer > 0) {
    const ALuint buffer = static_cast<ALuint>(sound->libraryBuffer);
    if (alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
  }
  delete sound;
}

void Audio_FreeAllSounds() {
  SAudioSystem& a = A();
  // Call this only once no source or Ogg channel uses the sounds, as Audio_Quit does after it has
  // deleted the pool.
  FreeList(a.assets);
  for (char* name : a.names) {
    if (name != nullptr) VD_FREE(name);
  }
  a.names.clear();
  FreeList(a.bufferSounds);
  FreeList(a.queues);
  FreeList(a.streams);
}

// ---------------------------------------------------------------- look-ups

SAudioSound* Audio_GetSound(int32_t id) {
  SAudioSystem& a = A();
  // The tests rely on the bases rising in this order: assets, buffer sounds, queues, streams,
  // instances. Each list is indexed by the id less its base, so AUDIO_QUEUE_BASE + 2 is queues[2].
  // An instance id is not a sound and gives null.
  if (id < 0) return nullptr;
  if (id < AUDIO_BUFFER_SOUND_BASE) return At(a.assets, id);
  if (id < AUDIO_QUEUE_BASE) return At(a.bufferSounds, id - AUDIO_BUFFER_SOUND_BASE);
  if (id < AUDIO_STREAM_BASE) return At(a.queues, id - AUDIO_QUEUE_BASE);
  if (id < AUDIO_INSTANCE_BASE) {
    SAudioSound* stream = At(a.streams, id - AUDIO_STREAM_BASE);
    // A destroyed stream is hidden at once, though its record stays in the slot until
    // Audio_FreeStream.
    return stream != nullptr && stream->destroyed == 0 ? stream : nullptr;
  }
  return nullptr;
}

bool Audio_IsStreamed(const SAudioSound* sound) {
  return sound != nullptr && (sound->streamed != 0 || sound->compressed != 0);
}

SAudioVoice* Audio_FindVoice(int32_t instanceId) {
  for (SAudioVoice* voice : A().voices) {
    // A voice in its fade-out is not found, so an instance can no longer be paused or stopped by
    // id once its stop has begun.
    if (voice->active != 0 && voice->stopping == 0 && voice->instanceId == instanceId) return voice;
  }
  return nullptr;
}

SAudioVoice* Audio_FindQueueVoice(int32_t queueId) {
  for (SAudioVoice* voice : A().voices) {
    // Unlike Audio_FindVoice this does not ask for an active voice: a queue's voice is found by
    // the id it carries even while it is idle.
    if (voice->stopping == 0 && voice->soundId == queueId) return voice;
  }
  return nullptr;
}

ALuint Audio_VoiceSource(const SAudioVoice* voice) {
  const SAudioSystem& a = A();
  // 0 names no source, so after DeletePool each voice maps to 0 rather than into a freed array.
  if (voice == nullptr || a.pool == nullptr || voice->sourceIndex < 0 || voice->sourceIndex >= a.poolSize) return 0;
  return a.pool[voice->sourceIndex];
}

bool Audio_VoicePlays(const SAudioVoice* voice) {
  if (voice == nullptr || voice->active == 0) return false;
  const SAudioSound* sound = Audio_GetSound(voice->soundId);
  if (sound == nullptr) return false;
  // A stopped stream stays active until the Ogg player's update sees its
  // channel closed, but it plays no more from the stop.
  if (Audio_IsStreamed(sound)) return voice->stopRequested == 0;
  const ALint state = SourceState(Audio_VoiceSource(voice));
  return state == AL_PLAYING || state == AL_PAUSED;
}

COggAudio* Audio_GetOggPlayer() { return A().ogg; }

// ---------------------------------------------------------------- life cycle

void Audio_Init() {
  if (Audio_NoAudio()) {
    Audio_SetNewSystem(false);
    return;
  }
  if (!Audio_NewSystem()) return;
  SAudioSystem& a = A();
  a.nextInstanceId = AUDIO_INSTANCE_BASE + 1;
  a.defaultListenerMask = 1;
  // An existing listener is reused, which is why its gain and velocity outlive a second start.
  if (a.listener == nullptr) a.listener = new SAudioListener();
  Audio_CreateSources(AUDIO_POOL_SOURCES);
  alDistanceModel(AL_INVERSE_DISTANCE);
  // The listener back at the origin, looking along z with y up (its gain
  // and velocity stay).
  SAudioListener& l = *a.listener;
  const SAudioListener reset;
  std::copy(std::begin(reset.position), std::end(reset.position), l.position);
  std::copy(std::begin(reset.lookAt), std::end(reset.lookAt), l.lookAt);
  std::copy(std::begin(reset.up), std::end(reset.up), l.up);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
  const ALfloat orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
  alListenerfv(AL_ORIENTATION, orientation);
  Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int32_t count) {
  SAudioSystem& a = A();
  if (count < 0) count = 0;
  // Any earlier pool must already be gone through DeletePool, because the pointer is overwritten
  // below.
  a.poolSize = count;
  a.maxVoices = count;
  // Zeroed on creation, so entries that alGenSources does not fill read as 0. The extra element
  // keeps the array non-empty for a count of 0.
  a.pool = new ALuint[static_cast<size_t>(count) + 1]();
  alGenSources(count, a.pool);
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output("Error creating audio sources %d\n", error);
  // The player is made once and kept when the channel count changes; only its Init is repeated,
  // with the new sources.
  if (a.ogg == nullptr) {
    a.ogg = new COggAudio();
    a.ogg->SetManualPasses(a.manualStreamPasses);
  }
  a.ogg->Init(OGG_THREAD_COUNT, count, a.pool);
  Audio_CheckError("Audio_CreateSources");
}

void Audio_Tick() {
  if (Audio_NoAudio() || !Audio_NewSystem()) return;
  SAudioSystem& a = A();
  // 1. The clock: the mixer starts from now if it has not mixed yet, and
  // sources played until the next tick take this stamp.
  const int64_t now = g_pfnAluClock();
  // A last mix time of 0 stands for a mixer that has not run yet.
  if (Alu_GetLastMixTime() == 0) Alu_SetLastMixTime(now);
  Alu_SetPlayStamp(now);
  // 2-4. Groups, the listener, the pending error.
  g_AudioGroups.Update();
  Audio_PushListener();
  Audio_CheckError("Audio_Tick Start");
  // 5. The Ogg player releases the voices of stopped channels and frees
  // destroyed streams.
  if (a.ogg != nullptr) a.ogg->Tick(a.voices.data(), static_cast<int32_t>(a.voices.size()));
  // 6. Sound fades, streams made from files included (a destroyed stream
  // waiting to be freed no longer fades).
  for (std::vector<SAudioSound*>* list : {&a.assets, &a.bufferSounds, &a.queues, &a.streams}) {
    for (SAudioSound* sound : *list) {
      if (sound == nullptr || sound->destroyed != 0 || sound->gainFrames <= 0) continue;
      // The step comes before the count, so a fade of N frames moves the gain N times and the
      // frame after leaves it alone.
      AudioSound_SetGain(sound, FadeStep(AudioSound_GetGain(sound), sound->gainStep));
      --sound->gainFrames;
    }
  }
  // 7. Voices: their fades and gains, and the fade-out stops, which end in
  // the second update after the request.
  const size_t count = a.voices.size();
  for (size_t i = 0; i < count; ++i) {
    SAudioVoice* voice = a.voices[i];
    if (voice->active == 0) continue;
    // Only voices that are not stopping get their gain written, so the zero set by a fade-out stop
    // stays on the source until it ends.
    if (voice->stopping == 0) {
      if (voice->gainFrames > 0) {
        voice->gain = FadeStep(voice->gain, voice->gainStep);
        --voice->gainFrames;
      }
      if (voice->sourceIndex >= 0) alSourcef(Audio_VoiceSource(voice), AL_GAIN, VoiceSourceGain(voice));
    } else {
      // A request sets 1, the next update makes it 2 and the one after 3, where the voice is
      // really stopped. A plain voice is then released and back at 0. A streamed one stays active
      // with 3, so the following update counts to 4 and resets it, after which Audio_GetVoice may
      // reuse it for another stream.
      ++voice->stopping;
      if (voice->stopping == 3) {
        Audio_StopVoice(voice, true);
      } else if (voice->stopping > 3) {
        voice->stopping = 0;
      }
    }
  }
  // 8-11. Emitters, recorders, queues, the pending error.
  Audio_UpdateEmitters();
  Audio_RecorderTick();
  Audio_QueueTick();
  Audio_CheckError("Audio_Tick End");
}

void Audio_Quit() {
  SAudioSystem& a = A();
  // The order matters. Voices stop while their sources and sounds still exist, and the player
  // shuts down before the pool it was given is deleted. Sounds are freed after the pool, so no
  // source still holds their buffers, and voices before the emitters, because DeleteVoices takes
  // each one off its emitter.
  for (SAudioVoice* voice : a.voices) Audio_StopVoice(voice, true);
  if (a.ogg != nullptr) a.ogg->Shutdown();
  g_AudioGroups.Clear();
  Audio_ClearEmitterVoices();
  DeletePool();
  Audio_FreeAllSounds();
  DeleteVoices();
  Audio_FreeEmitters();
  delete a.ogg;
  a.ogg = nullptr;
  delete a.listener;
  a.listener = nullptr;
}

void Audio_SetChannelCount(int32_t count) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return;
  SAudioSystem& a = A();
  // Held to at least 2 and rounded up to a multiple of 4, so 1 gives 4, 5 gives 8 and 8 stays 8.
  // The sum is 64-bit because the largest count would overflow when 3 is added; it ends as
  // 2147483644, the largest multiple of 4 that fits.
  int64_t channels = count < 2 ? 2 : count;
  channels = (channels + 3) / 4 * 4;
  if (channels > INT32_MAX) channels = INT32_MAX & ~3;
  // An unchanged count leaves everything playing. Any other value stops and deletes every voice,
  // so earlier instance ids no longer find one.
  if (channels == a.poolSize) return;
  g_RunnerLog->Output("Audio setting channel count to %d\n", static_cast<int32_t>(channels));
  for (SAudioVoice* voice : a.voices) Audio_StopVoice(voice, true);
  if (a.ogg != nullptr) a.ogg->Shutdown();
  DeletePool();
  // The emitters let go of the voices before they are deleted.
  DeleteVoices();
  Audio_CreateSources(static_cast<int32_t>(channels));
}

const char* Audio_GetDeviceName() {
  ALCcontext* context = alcGetCurrentContext();
  if (context == nullptr) return nullptr;
  return alcGetString(alcGetContextsDevice(context), ALC_DEVICE_SPECIFIER);
}

// ---------------------------------------------------------------- voices

SAudioVoice* Audio_GetVoice(int32_t soundId, float priority) {
  SAudioSystem& a = A();
  SAudioSound* sound = Audio_GetSound(soundId);
  const bool streamed = Audio_IsStreamed(sound);
  // A queue keeps one voice, since its chunks sit on that voice's source; a second voice would
  // have nothing to play.
  if (sound != nullptr && sound->isQueue != 0) {
    if (SAudioVoice* voice = Audio_FindQueueVoice(soundId)) return voice;
  }
  const size_t count = a.voices.size();
  for (size_t i = 0; i < count; ++i) {
    SAudioVoice* voice = a.voices[i];
    // A voice that carries a queue id is passed over while its source still holds chunks, even if
    // it is inactive, so another sound cannot take the source and lose them.
    if (Audio_IsQueueId(voice->soundId)) {
      ALint queued = 0;
      alGetSourcei(Audio_VoiceSource(voice), AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) continue;
    }
    if (voice->active == 0) return voice;
    if (voice->streamed == 0) {
      const ALint state = SourceState(Audio_VoiceSource(voice));
      // A plain voice stays active after its sound runs out; it is released here, when a new play
      // comes across it. A paused source is neither state and is kept.
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_ReleaseVoice(voice);
        return voice;
      }
    } else if (voice->stopRequested != 0 && streamed && voice->stopping == 0) {
      AudioEmitter_RemoveVoice(voice);
      return voice;
    }
  }
  if (static_cast<int64_t>(count) < a.maxVoices) {
    auto* voice = new SAudioVoice();
    // The new voice takes the pool source at its own place in the list. Voices are only ever added
    // at the end and deleted all together, so the two indices stay equal.
    voice->sourceIndex = static_cast<int32_t>(count);
    voice->listenerMask = a.defaultListenerMask;
    a.voices.push_back(voice);
    return voice;
  }
  // Steal the lowest priority strictly below the new one; a streamed voice
  // only for a streamed sound. Ties keep the earliest voice.
  SAudioVoice* best = nullptr;
  for (size_t i = 0; i < count; ++i) {
    SAudioVoice* voice = a.voices[i];
    if (!streamed && voice->streamed != 0) continue;
    // With voices at 3, 3 and 7, a play at priority 5 takes the first 3, while a play at priority
    // 3 finds none and fails.
    if (voice->priority < priority && (best == nullptr || voice->priority < best->priority)) best = voice;
  }
  // A plain voice comes back released; a streamed one is still active, with only its stop
  // requested.
  if (best != nullptr) Audio_StopVoice(best, true);
  return best;
}

bool Audio_StartVoice(SAudioSound* sound, SAudioVoice* voice) {
  SAudioSystem& a = A();
  const ALuint source = Audio_VoiceSource(voice);
  bool started = false;
  // The chunks are already queued on the source, so there is no buffer to set; setting one would
  // replace the queue.
  if (sound->isQueue != 0) {
    alSourcePlay(source);
    started = true;
  } else if (Audio_IsStreamed(sound)) {
    // The path is looked up on the first play and kept. If the file is not there it stays null, so
    // a later play looks again.
    if (sound->streamed != 0 && sound->streamPath == nullptr && sound->fileName != nullptr) {
      char path[1024];
      LoadSave_MapReadPath(path, sizeof(path), sound->fileName);
      if (path[0] != '\0' && File_Exists(path)) sound->streamPath = String_Duplicate(path);
    }
    started = a.ogg != nullptr && a.ogg->PlaySound(voice->sourceIndex, sound, voice->loop != 0, sound->startPosition,
                                                   voice->listenerMask, -1) != -1;
  } else if (sound->libraryBuffer > 0) {
    alSourcei(source, AL_BUFFER, sound->libraryBuffer);
    alBufferName(static_cast<ALuint>(sound->libraryBuffer), sound->fileName != nullptr ? sound->fileName : "");
    LogErrorText("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, voice->loop != 0 ? 1 : 0);
    if (sound->startPosition > 0.0f) {
      // Set before the play call, so the sound begins at this point instead of jumping after it
      // has started.
      alSourcef(source, AL_SEC_OFFSET, sound->startPosition);
      Audio_CheckError("set track position offset failed");
    }
    alcSetPlayMask(voice->listenerMask);
    alSourcePlay(source);
    started = true;
  }
  if (started) {
    // Cleared only on success: a reused streamed voice that fails to start keeps its stop request
    // and still waits for the player to release it.
    voice->stopRequested = 0;
    voice->streamed = Audio_IsStreamed(sound) ? 1 : 0;
    voice->active = 1;
  }
  return started;
}

// ---------------------------------------------------------------- playing

int32_t Audio_PlaySoundSimple(int32_t soundId, double priority, int32_t loop) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return -1;
  int32_t result = -1;
  // An unloaded group gives -1 here but 0 from the two positioned plays; an unknown sound gives 0
  // from all three.
  SAudioSound* sound = PlayableSound(soundId, -1, &result);
  if (sound == nullptr) return result;
  SAudioVoice* voice = Audio_GetVoice(soundId, static_cast<float>(priority));
  if (voice == nullptr) return -1;
  // A queue plays once until it runs dry.
  if (sound->isQueue != 0 && SourceState(Audio_VoiceSource(voice)) == AL_PLAYING) return -1;
  const VoiceClaim before = Claim(voice, soundId, loop, priority);
  voice->listenerMask = A().defaultListenerMask;
  const ALuint source = Audio_VoiceSource(voice);
  LogErrorCode("Error before playing sample %d\n");
  alSourcef(source, AL_MAX_DISTANCE, AUDIO_FAR_DISTANCE);
  alSourcef(source, AL_GAIN, AudioSound_GetGain(sound));
  alSourcef(source, AL_PITCH, sound->pitch);
  // Relative to the listener and at its origin, the sound stays centred wherever the listener
  // moves.
  alSourcei(source, AL_SOURCE_RELATIVE, 1);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  const bool started = Audio_StartVoice(sound, voice);
  LogErrorCode("Error playing simple sound %d\n");
  return Finish(voice, started, before);
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float falloffRef, float falloffMax,
                          float falloffFactor, int32_t loop, double priority) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return -1;
  int32_t result = -1;
  SAudioSound* sound = PlayableSound(soundId, 0, &result);
  if (sound == nullptr) return result;
  SAudioVoice* voice = Audio_GetVoice(soundId, static_cast<float>(priority));
  if (voice == nullptr) return -1;
  // The voice keeps the listener mask it had.
  const VoiceClaim before = Claim(voice, soundId, loop, priority);
  const ALuint source = Audio_VoiceSource(voice);
  LogErrorText("Error prior to playing sample\n");
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_GAIN, AudioSound_GetGain(sound));
  alSourcef(source, AL_PITCH, sound->pitch);
  LogErrorText("Error setting sample buffer\n");
  alSourcef(source, AL_MAX_DISTANCE, falloffMax);
  LogErrorText("Error playing sample\n");
  // This distance and the factor below shape the fall-off under the inverse distance model chosen
  // in Audio_Init.
  alSourcef(source, AL_REFERENCE_DISTANCE, falloffRef);
  alSourcef(source, AL_ROLLOFF_FACTOR, falloffFactor);
  alSource3f(source, AL_POSITION, x, y, z);
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  LogErrorText("Error updating sample position\n");
  const bool started = Audio_StartVoice(sound, voice);
  return Finish(voice, started, before);
}

int32_t Audio_PlaySound(int32_t emitterId, int32_t soundId, int32_t loop, double priority) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return -1;
  LogErrorCode("Error prior to playing sample 2 %d\n");
  if (emitterId < 0 || emitterId >= static_cast<int64_t>(g_AudioEmitters.size())) return -1;
  SAudioEmitter* emitter = g_AudioEmitters[static_cast<size_t>(emitterId)];
  // Emitter slots can be empty or out of use, so an index within the list is not enough.
  if (emitter == nullptr || emitter->inUse == 0) {
    g_RunnerLog->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
    return -1;
  }
  int32_t result = -1;
  SAudioSound* sound = PlayableSound(soundId, 0, &result);
  if (sound == nullptr) return result;
  SAudioVoice* voice = Audio_GetVoice(soundId, static_cast<float>(priority));
  if (voice == nullptr) return -1;
  const VoiceClaim before = Claim(voice, soundId, loop, priority);
  // Done before the play, so the voice already belongs to the emitter if the start succeeds.
  AudioEmitter_AddVoice(emitter, voice);
  const ALuint source = Audio_VoiceSource(voice);
  LogErrorCode("Error prior to playing sample %d\n");
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMax);
  // The voice's own gain is left out because Claim has just set it to 1: a sound at 0.5 on an
  // emitter at 0.8 starts at 0.4.
  alSourcef(source, AL_GAIN, AudioSound_GetGain(sound) * emitter->gain);
  alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
  alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffRef);
  alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
  alSource3f(source, AL_POSITION, emitter->position[0], emitter->position[1], emitter->position[2]);
  alSource3f(source, AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
  const bool started = Audio_StartVoice(sound, voice);
  LogErrorCode("Error playing sample %d\n");
  return Finish(voice, started, before);
}

// ---------------------------------------------------------------- control

void Audio_ReleaseVoice(SAudioVoice* voice) {
  if (voice == nullptr) return;
  // The ids are kept. The queue test below needs soundId, and Audio_FindQueueVoice can still find
  // the voice by it.
  voice->active = 0;
  voice->stopping = 0;
  voice->stopRequested = 0;
  AudioEmitter_RemoveVoice(voice);
  // Must come before the buffer is detached, because detaching empties the source's queue and the
  // finished chunks could then no longer be unqueued and reported. The source must already be
  // stopped, or the library refuses the detach.
  if (Audio_IsQueueId(voice->soundId)) Audio_QueueReleaseVoice(voice);
  alSourcei(Audio_VoiceSource(voice), AL_BUFFER, 0);
}

void Audio_StopVoice(SAudioVoice* voice, bool immediate) {
  // A queue's voice is handled even when idle, since its source may hold chunks that were never
  // played.
  if (voice == nullptr || (voice->active == 0 && !Audio_IsQueueId(voice->soundId))) return;
  const ALuint source = Audio_VoiceSource(voice);
  if (immediate) {
    voice->stopRequested = 1;
    if (voice->streamed != 0) {
      // The voice stays active until the Ogg player's update sees its
      // channel stopped and releases it.
      if (A().ogg != nullptr) A().ogg->StopSound(voice->sourceIndex);
      return;
    }
    alSourceStop(source);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_RunnerLog->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
    Audio_ReleaseVoice(voice);
    return;
  }
  // A repeated request does not restart the count, so the first one still ends on time.
  if (voice->stopping != 0) return;
  voice->stopping = 1;
  voice->gain = 0.0f;
  // Audio_GetVoice compares this value when it steals, so a fading voice ranks by this constant
  // and no longer by the priority it was played with.
  voice->priority = AUDIO_STOPPING_PRIORITY;
  alSourcef(source, AL_GAIN, 0.0f);
}

void Audio_StopSound(int32_t id) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return;
  if (Audio_IsInstanceId(id)) {
    // An unknown or already fading instance gives null, which Audio_StopVoice ignores.
    Audio_StopVoice(Audio_FindVoice(id), false);
    return;
  }
  for (SAudioVoice* voice : A().voices) {
    // A sound id stops each voice playing that sound, except those whose stop was already
    // requested.
    if (voice->soundId == id && voice->stopRequested == 0) Audio_StopVoice(voice, false);
  }
}

void Audio_StopAll(bool immediate) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return;
  for (SAudioVoice* voice : A().voices) Audio_StopVoice(voice, immediate);
}

void Audio_PauseVoice(SAudioVoice* voice) {
  if (voice == nullptr || voice->active == 0 || Audio_GetSound(voice->soundId) == nullptr) return;
  if (voice->streamed != 0) {
    if (A().ogg != nullptr) A().ogg->PauseSound(voice->sourceIndex);
    return;
  }
  const ALuint source = Audio_VoiceSource(voice);
  // Only a playing source is paused, so a finished one is not turned into something
  // Audio_ResumeVoice would start.
  if (SourceState(source) != AL_PLAYING) return;
  alSourcePause(source);
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void Audio_ResumeVoice(SAudioVoice* voice) {
  if (voice == nullptr || voice->active == 0 || Audio_GetSound(voice->soundId) == nullptr) return;
  if (voice->streamed != 0) {
    if (A().ogg != nullptr) A().ogg->ResumeSound(voice->sourceIndex);
    return;
  }
  const ALuint source = Audio_VoiceSource(voice);
  // Playing a source that already plays would restart it from the beginning, so only a paused one
  // goes on.
  if (SourceState(source) != AL_PAUSED) return;
  // The mask is set again right before the play call, as in Audio_StartVoice, because other voices
  // may have set theirs since.
  alcSetPlayMask(voice->listenerMask);
  alSourcePlay(source);
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

namespace {

void ForVoicesOf(int32_t id, void (*action)(SAudioVoice*)) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return;
  if (Audio_IsInstanceId(id)) {
    // The action may be handed null here, and idle voices in the loop below, so it has to check
    // for both as pause and resume do.
    action(Audio_FindVoice(id));
    return;
  }
  for (SAudioVoice* voice : A().voices) {
    if (voice->soundId == id) action(voice);
  }
}

void ForActiveVoices(void (*action)(SAudioVoice*)) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return;
  for (SAudioVoice* voice : A().voices) {
    if (voice->active != 0) action(voice);
  }
}

}  // namespace

void Audio_PauseSound(int32_t id) { ForVoicesOf(id, &Audio_PauseVoice); }
void Audio_ResumeSound(int32_t id) { ForVoicesOf(id, &Audio_ResumeVoice); }
void Audio_PauseAll() { ForActiveVoices(&Audio_PauseVoice); }
void Audio_ResumeAll() { ForActiveVoices(&Audio_ResumeVoice); }

// ---------------------------------------------------------------- streams

int32_t Audio_CreateStream(const char* fileName) {
  if (Audio_NoAudio()) return -1;
  char path[2048];
  if (fileName == nullptr || !LoadSave_FindFile(path, sizeof(path), fileName)) {
    g_RunnerLog->Output("audio_create_stream : could not file file '%s'\n", fileName != nullptr ? fileName : "");
    return -1;
  }
  std::vector<SAudioSound*>& streams = A().streams;
  // The lowest free slot is taken, so a freed stream's id is given out again: with slot 0 in use
  // and slot 1 empty, the new id is AUDIO_STREAM_BASE + 1.
  size_t slot = 0;
  while (slot < streams.size() && streams[slot] != nullptr) ++slot;
  // Stream ids end where instance ids begin.
  if (slot >= static_cast<size_t>(AUDIO_INSTANCE_BASE - AUDIO_STREAM_BASE)) return -1;
  SAudioSound* stream = AudioSound_Create();
  stream->libraryBuffer = 0;
  stream->channels = 1;
  // Unknown until the Ogg player reads the file's header.
  stream->length = -1.0f;
  stream->streamed = 1;
  stream->compressed = 1;
  // Two separate copies, because AudioSound_Free frees each string on its own. With streamPath
  // already set, Audio_StartVoice skips its look-up.
  stream->fileName = String_Duplicate(path);
  stream->streamPath = String_Duplicate(path);
  stream->group = 0;
  if (slot == streams.size()) {
    streams.push_back(stream);
  } else {
    streams[slot] = stream;
  }
  const int32_t id = AUDIO_STREAM_BASE + static_cast<int32_t>(slot);
  g_RunnerLog->Output("create stream %d\n", id);
  return id;
}

int32_t Audio_DestroyStream(int32_t id) {
  if (Audio_NoAudio()) return -1;
  if (id < AUDIO_STREAM_BASE || id >= AUDIO_INSTANCE_BASE) {
    g_RunnerLog->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  SAudioSound* stream = At(A().streams, id - AUDIO_STREAM_BASE);
  if (stream == nullptr) return -1;
  for (SAudioVoice* voice : A().voices) {
    // The stop is only a request to the player, so its channel may still read from the record
    // after this loop; that is why the record is marked and not freed here.
    if (voice->soundId == id) Audio_StopVoice(voice, true);
  }
  // Freed by the Ogg player's update once no channel plays it.
  stream->destroyed = 1;
  return 1;
}

SAudioSound** Audio_GetStreams(int32_t* count) {
  *count = static_cast<int32_t>(A().streams.size());
  // The array may contain null slots, and the pointer holds only until Audio_CreateStream next
  // grows the list.
  return A().streams.data();
}

void Audio_FreeStream(int32_t slot) {
  std::vector<SAudioSound*>& streams = A().streams;
  if (slot < 0 || slot >= static_cast<int64_t>(streams.size())) return;
  AudioSound_Free(streams[static_cast<size_t>(slot)]);
  // The slot is emptied and not erased, since erasing would shift the later streams and change
  // what their ids mean.
  streams[static_cast<size_t>(slot)] = nullptr;
}
