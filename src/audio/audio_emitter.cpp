// Emitters, the listener, the falloff model and the listener masks.
#include "audio/audio_emitter.h"

#include "audio/al.h"
#include "audio/audio_system.h"
#include "core/console.h"
#include "core/ds_link.h"
#include "storage/ds_functions.h"

// Owns its records. It holds pointers, so growing the list moves no record and the voices' emitter
// pointers stay valid.
std::vector<SAudioEmitter*> g_AudioEmitters;

namespace {

constexpr size_t kEmitterGrowth = 8;

// Starting from AL_INITIAL means that a query which writes nothing reads as neither playing nor
// paused.
ALint AudioEmitterSourceState(ALuint source) {
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// The voice list is moved out and back around the reset, so it survives. The listener mask then
// comes from the system's current default instead of the field's own 1.
void ResetEmitter(SAudioEmitter* emitter) {
  std::vector<SAudioVoice*> voices = std::move(emitter->voices);
  *emitter = SAudioEmitter{};
  emitter->voices = std::move(voices);
  emitter->listenerMask = g_AudioSystem.defaultListenerMask;
}

SAudioEmitter* NewEmitter() {
  auto* emitter = new SAudioEmitter();
  ResetEmitter(emitter);
  return emitter;
}

// Reading the latch clears it, so an error left by an earlier call is logged here as well.
void LogEmitterError() {
  if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("Error updating emitter\n");
}

// The result may be null for index 0 too, when the system has no listener, so callers test the
// pointer and not the index.
SAudioListener* Listener(int32_t index) { return index == 0 ? g_AudioSystem.listener : nullptr; }

}  // namespace

// ---------------------------------------------------------------- emitters

SAudioEmitter* Audio_GetEmitter(int32_t id) {
  if (id < 0 || id >= static_cast<int64_t>(g_AudioEmitters.size())) return nullptr;
  return g_AudioEmitters[static_cast<size_t>(id)];
}

// Gives out the lowest free id. On an empty list the first call makes 8 slots, fills slot 0 and
// returns 0; the next finds slot 1 null, makes its record and returns 1. The ninth emitter in use
// at once grows the list to 16. Without audio or with the old system the answer is -1.
int32_t Audio_CreateEmitter() {
  if (Audio_NoAudio() || !Audio_NewSystem()) return -1;
  std::vector<SAudioEmitter*>& list = g_AudioEmitters;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == nullptr) list[i] = NewEmitter();
    if (list[i]->inUse == 0) {
      // A freed emitter comes back with the values it had.
      list[i]->inUse = 1;
      return static_cast<int32_t>(i);
    }
  }
  const size_t first = list.size();
  list.resize(first + kEmitterGrowth, nullptr);
  list[first] = NewEmitter();
  list[first]->inUse = 1;
  return static_cast<int32_t>(first);
}

// Stops the voices that hold a source and are not stopping yet, then only marks the record free.
// The slots are left as they are: Audio_UpdateEmitters passes over freed emitters, so leftovers
// are cleared after the id is handed out again, or replaced by AudioEmitter_AddVoice.
void Audio_FreeEmitter(int32_t id) {
  SAudioEmitter* emitter = Audio_GetEmitter(id);
  if (emitter == nullptr) return;
  for (SAudioVoice* voice : emitter->voices) {
    if (voice != nullptr && voice->active != 0 && voice->stopping == 0 && voice->sourceIndex >= 0) {
      Audio_StopSound(voice->instanceId);
    }
  }
  emitter->inUse = 0;
}

bool Audio_EmitterExists(int32_t id) {
  const SAudioEmitter* emitter = Audio_GetEmitter(id);
  return emitter != nullptr && emitter->inUse != 0;
}

// Only stored here; Audio_UpdateEmitters passes position and velocity to the sources.
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z) {
  if (SAudioEmitter* e = Audio_GetEmitter(id)) e->position[0] = x, e->position[1] = y, e->position[2] = z;
}

void Audio_SetEmitterVelocity(int32_t id, float vx, float vy, float vz) {
  if (SAudioEmitter* e = Audio_GetEmitter(id)) e->velocity[0] = vx, e->velocity[1] = vy, e->velocity[2] = vz;
}

void Audio_GetEmitterPosition(int32_t id, float* x, float* y, float* z) {
  const SAudioEmitter* e = Audio_GetEmitter(id);
  *x = e != nullptr ? e->position[0] : 0.0f;
  *y = e != nullptr ? e->position[1] : 0.0f;
  *z = e != nullptr ? e->position[2] : 0.0f;
}

void Audio_GetEmitterVelocity(int32_t id, float* vx, float* vy, float* vz) {
  const SAudioEmitter* e = Audio_GetEmitter(id);
  *vx = e != nullptr ? e->velocity[0] : 0.0f;
  *vy = e != nullptr ? e->velocity[1] : 0.0f;
  *vz = e != nullptr ? e->velocity[2] : 0.0f;
}

void Audio_SetEmitterFalloff(int32_t id, float ref, float max, float factor) {
  SAudioEmitter* e = Audio_GetEmitter(id);
  if (e == nullptr) return;
  e->falloffRef = ref;
  e->falloffMax = max;
  e->falloffFactor = factor;
  // Falloff is not part of the regular update, so sources already playing have to be given the new
  // values here.
  for (const SAudioVoice* voice : e->voices) {
    if (!Audio_VoicePlays(voice)) continue;
    const ALuint source = Audio_VoiceSource(voice);
    alSourcef(source, AL_MAX_DISTANCE, max);
    alSourcef(source, AL_REFERENCE_DISTANCE, ref);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    LogEmitterError();
  }
}

// A negative or NaN gain fails the comparison and leaves the old value.
void Audio_SetEmitterGain(int32_t id, float gain) {
  SAudioEmitter* e = Audio_GetEmitter(id);
  // The update gives it to the voices.
  if (e != nullptr && gain >= 0.0f) e->gain = gain;
}

float Audio_GetEmitterGain(int32_t id) {
  const SAudioEmitter* e = Audio_GetEmitter(id);
  return e != nullptr ? e->gain : 0.0f;
}

void Audio_SetEmitterPitch(int32_t id, float pitch) {
  SAudioEmitter* e = Audio_GetEmitter(id);
  // Written as a negated comparison so that NaN is refused along with negative values.
  if (e == nullptr || !(pitch >= 0.0f)) return;
  e->pitch = pitch;
  for (const SAudioVoice* voice : e->voices) {
    if (voice == nullptr || voice->active == 0 || voice->stopping != 0 || voice->sourceIndex < 0) continue;
    const SAudioSound* sound = Audio_GetSound(voice->soundId);
    // The source gets the product of both pitches: a sound at 1.5 on an emitter at 0.5 plays at
    // 0.75. A voice whose sound is not found keeps its present pitch.
    if (sound != nullptr) alSourcef(Audio_VoiceSource(voice), AL_PITCH, sound->pitch * pitch);
  }
}

float Audio_GetEmitterPitch(int32_t id) {
  const SAudioEmitter* e = Audio_GetEmitter(id);
  return e != nullptr ? e->pitch : 1.0f;
}

// Reaches voices that join later, through AudioEmitter_AddVoice. Those already on the emitter keep
// their mask until Audio_SetVoiceListenerMask changes it.
void Audio_SetEmitterListenerMask(int32_t id, uint32_t mask) {
  if (SAudioEmitter* e = Audio_GetEmitter(id)) e->listenerMask = mask;
}

uint32_t Audio_GetEmitterListenerMask(int32_t id) {
  const SAudioEmitter* e = Audio_GetEmitter(id);
  return e != nullptr ? e->listenerMask : 1;
}

void AudioEmitter_AddVoice(SAudioEmitter* emitter, SAudioVoice* voice) {
  // A voice plays on one emitter at a time.
  AudioEmitter_RemoveVoice(voice);
  // Has to follow the removal above, which sets this pointer to null.
  voice->emitter = emitter;
  voice->listenerMask = emitter->listenerMask;
  for (SAudioVoice*& slot : emitter->voices) {
    if (slot != nullptr && slot->active != 0) continue;
    // The finished voice whose slot this was no longer plays here.
    if (slot != nullptr && slot->emitter == emitter) slot->emitter = nullptr;
    slot = voice;
    return;
  }
  emitter->voices.push_back(voice);
}

// Does nothing for null or for a voice without an emitter. The slot is set to null and not erased,
// so the list keeps its length and a loop running over it further up the call chain stays valid.
void AudioEmitter_RemoveVoice(SAudioVoice* voice) {
  if (voice == nullptr || voice->emitter == nullptr) return;
  for (SAudioVoice*& slot : voice->emitter->voices) {
    if (slot == voice) slot = nullptr;
  }
  voice->emitter = nullptr;
}

void Audio_UpdateEmitters() {
  for (SAudioEmitter* emitter : g_AudioEmitters) {
    if (emitter == nullptr || emitter->inUse == 0) continue;
    for (SAudioVoice*& slot : emitter->voices) {
      SAudioVoice* voice = slot;
      if (voice == nullptr) continue;
      const ALuint source = Audio_VoiceSource(voice);
      bool finished = voice->active == 0;
      // A streamed source can stop for a moment when its queue runs dry, so its state proves
      // nothing; such a voice is finished only when its active flag is cleared. For other voices
      // any state but playing or paused counts as the end.
      if (!finished && voice->streamed == 0) {
        const ALint state = AudioEmitterSourceState(source);
        finished = state != AL_PLAYING && state != AL_PAUSED;
      }
      if (finished) {
        // The Ogg player releases streamed voices; a finished voice of a
        // buffer keeps its buffer attached until it is used again.
        voice->active = 0;
        voice->stopping = 0;
        voice->stopRequested = 0;
        voice->emitter = nullptr;
        // slot is a reference into the list, so this frees the place for AudioEmitter_AddVoice.
        slot = nullptr;
        continue;
      }
      alSource3f(source, AL_POSITION, emitter->position[0], emitter->position[1], emitter->position[2]);
      alSource3f(source, AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
      LogEmitterError();
    }
  }
}

void Audio_ClearEmitterVoices() {
  for (SAudioEmitter* emitter : g_AudioEmitters) {
    if (emitter == nullptr) continue;
    for (SAudioVoice* voice : emitter->voices) {
      // A voice that names another emitter by now keeps that link.
      if (voice != nullptr && voice->emitter == emitter) voice->emitter = nullptr;
    }
    emitter->voices.clear();
  }
}

void Audio_FreeEmitters() {
  // Comes before the deletes, or voices would be left pointing at freed records.
  Audio_ClearEmitterVoices();
  for (SAudioEmitter* emitter : g_AudioEmitters) delete emitter;
  g_AudioEmitters.clear();
}

// ---------------------------------------------------------------- listener

void Audio_SetListenerPosition(int32_t index, float x, float y, float z) {
  // Stored only; the library hears of it at the next Audio_PushListener.
  if (SAudioListener* l = Listener(index)) l->position[0] = x, l->position[1] = y, l->position[2] = z;
}

void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz) {
  if (SAudioListener* l = Listener(index)) l->velocity[0] = vx, l->velocity[1] = vy, l->velocity[2] = vz;
}

void Audio_SetListenerOrientation(int32_t index, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ) {
  SAudioListener* l = Listener(index);
  if (l == nullptr) return;
  l->lookAt[0] = lookX, l->lookAt[1] = lookY, l->lookAt[2] = lookZ;
  l->up[0] = upX, l->up[1] = upY, l->up[2] = upZ;
}

int32_t Audio_GetListenerData(int32_t index) {
  const SAudioListener* l = Listener(index);
  if (l == nullptr) return -1;
  const SDsMapPair pairs[] = {
      {"x", l->position[0], nullptr},      {"y", l->position[1], nullptr},      {"z", l->position[2], nullptr},
      {"vx", l->velocity[0], nullptr},     {"vy", l->velocity[1], nullptr},     {"vz", l->velocity[2], nullptr},
      {"lookat_x", l->lookAt[0], nullptr}, {"lookat_y", l->lookAt[1], nullptr}, {"lookat_z", l->lookAt[2], nullptr},
      {"up_x", l->up[0], nullptr},         {"up_y", l->up[1], nullptr},         {"up_z", l->up[2], nullptr},
  };
  // The count has to match the rows of the table above.
  return DsMap_CreateFromPairs(12, pairs);
}

void Audio_PushListener() {
  const SAudioListener* l = g_AudioSystem.listener;
  if (l == nullptr) return;
  // Every value has its own error read, so the log can name the one refused. An error pending from
  // before shows up under position.
  alListener3f(AL_POSITION, l->position[0], l->position[1], l->position[2]);
  if (const ALenum e = alGetError(); e != AL_NO_ERROR) g_RunnerLog->Output("Error setting listener position %d\n", e);
  alListener3f(AL_VELOCITY, l->velocity[0], l->velocity[1], l->velocity[2]);
  if (const ALenum e = alGetError(); e != AL_NO_ERROR) g_RunnerLog->Output("Error setting listener velocity %d\n", e);
  // The library takes both vectors as one array, the look direction first and the up vector after
  // it.
  const ALfloat orientation[6] = {l->lookAt[0], l->lookAt[1], l->lookAt[2], l->up[0], l->up[1], l->up[2]};
  alListenerfv(AL_ORIENTATION, orientation);
  if (const ALenum e = alGetError(); e != AL_NO_ERROR) {
    g_RunnerLog->Output("Error setting listener orientation %d\n", e);
  }
}

// Unlike the position, the gain goes to the library at once. A negative or NaN value becomes 0
// here, where the emitter gain would ignore it.
void Audio_SetMasterGain(int32_t index, float gain) {
  SAudioListener* l = Listener(index);
  if (l == nullptr) return;
  if (!(gain >= 0.0f)) gain = 0.0f;
  l->gain = gain;
  alListenerf(AL_GAIN, gain);
}

float Audio_GetMasterGain(int32_t index) {
  const SAudioListener* l = Listener(index);
  return l != nullptr ? l->gain : 0.0f;
}

int32_t Audio_GetListenerCount() { return 1; }

int32_t Audio_GetListenerInfo(int32_t index) {
  if (Listener(index) == nullptr) return -1;
  // A pair carries its text in the third member; the numeric pairs leave that null.
  const SDsMapPair pairs[] = {{"name", 0.0, "default"}, {"mask", 1.0, nullptr}, {"index", 0.0, nullptr}};
  return DsMap_CreateFromPairs(3, pairs);
}

uint32_t Audio_GetListenerMask() { return g_AudioSystem.defaultListenerMask; }
// ResetEmitter reads this for newly made records. Existing emitters keep their mask, including
// freed ones that are handed out again.
void Audio_SetListenerMask(uint32_t mask) { g_AudioSystem.defaultListenerMask = mask; }

// Takes instance ids only; any other number, or an instance no longer found, answers 1.
uint32_t Audio_GetVoiceListenerMask(int32_t instance) {
  const SAudioVoice* voice = Audio_IsInstanceId(instance) ? Audio_FindVoice(instance) : nullptr;
  return voice != nullptr ? voice->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t instance, uint32_t mask) {
  SAudioVoice* voice = Audio_IsInstanceId(instance) ? Audio_FindVoice(instance) : nullptr;
  if (voice == nullptr) return;
  voice->listenerMask = mask;
  alSourceSetListenerMask(Audio_VoiceSource(voice), mask);
}

// The script's number is an index into kModels, so the order of the table is part of the
// interface: 4 selects AL_LINEAR_DISTANCE_CLAMPED. The upper bound of 6 goes with its seven
// entries.
void Audio_SetFalloffModel(int32_t model) {
  static const ALenum kModels[] = {AL_NONE,
                                   AL_INVERSE_DISTANCE,
                                   AL_INVERSE_DISTANCE_CLAMPED,
                                   AL_LINEAR_DISTANCE,
                                   AL_LINEAR_DISTANCE_CLAMPED,
                                   AL_EXPONENT_DISTANCE,
                                   AL_EXPONENT_DISTANCE_CLAMPED};
  if (model < 0 || model > 6) {
    g_RunnerLog->Output("Attempting to set audio falloff to unknown model\n");
    return;
  }
  alDistanceModel(kModels[model]);
}
