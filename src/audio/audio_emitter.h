// Positional audio: emitters (points in space that sounds play on and
// follow), the one listener, the falloff model and the listener masks.
//
// An emitter's id is its index in the emitter list, which grows by 8 slots
// at a time. A freed emitter keeps its record and every value it had; the
// next create hands it out again as it was (only a newly made emitter gets
// the defaults). Bad ids (outside the list, an empty slot) are ignored by
// the setters; getters answer 0 (position, velocity, gain), 1 (pitch, mask).
// With the old system there is no listener and no emitter can be made.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_sound.h"

struct SAudioEmitter {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  uint8_t inUse = 0;
  float falloffRef = 100.0f;
  float falloffMax = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  std::vector<SAudioVoice*> voices;  // the voices playing on it; empty slots are null
};

// The emitter list (null slots are empty).
extern std::vector<SAudioEmitter*> g_AudioEmitters;

// ---------------------------------------------------------------- emitters
int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t id);
bool Audio_EmitterExists(int32_t id);
// The record of an id (in use or freed), or null.
SAudioEmitter* Audio_GetEmitter(int32_t id);
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t id, float vx, float vy, float vz);
void Audio_GetEmitterPosition(int32_t id, float* x, float* y, float* z);
void Audio_GetEmitterVelocity(int32_t id, float* vx, float* vy, float* vz);
void Audio_SetEmitterFalloff(int32_t id, float ref, float max, float factor);
void Audio_SetEmitterGain(int32_t id, float gain);
float Audio_GetEmitterGain(int32_t id);
void Audio_SetEmitterPitch(int32_t id, float pitch);
float Audio_GetEmitterPitch(int32_t id);
void Audio_SetEmitterListenerMask(int32_t id, uint32_t mask);
uint32_t Audio_GetEmitterListenerMask(int32_t id);
// The voice joins the emitter: its emitter and listener mask become the
// emitter's, and it takes the first empty slot (or one of an inactive
// voice), else a new one.
void AudioEmitter_AddVoice(SAudioEmitter* emitter, SAudioVoice* voice);
// The voice leaves its emitter (its slot emptied, its emitter cleared).
void AudioEmitter_RemoveVoice(SAudioVoice* voice);
// Step 8 of the update: positions and velocities pushed to the voices,
// finished voices dropped.
void Audio_UpdateEmitters();
// Shut-down: every emitter's voice list cleared, the list and its records
// freed.
void Audio_FreeEmitters();
// Every emitter's voice list emptied (the records stay).
void Audio_ClearEmitterVoices();

// ---------------------------------------------------------------- listener
// Listener 0 only; other indices do nothing.
void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int32_t index, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ);
// A ds_map of the twelve values ("x" ... "up_z"), or -1.
int32_t Audio_GetListenerData(int32_t index);
// Step 3 of the update: position, velocity and orientation to the library.
void Audio_PushListener();
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
int32_t Audio_GetListenerCount();
// A ds_map {"name": "default", "mask": 1, "index": 0}, or -1.
int32_t Audio_GetListenerInfo(int32_t index);
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);
uint32_t Audio_GetVoiceListenerMask(int32_t instance);
void Audio_SetVoiceListenerMask(int32_t instance, uint32_t mask);
// Models 0 to 6 (none, inverse, inverse clamped, linear, linear clamped,
// exponent, exponent clamped); another logs and changes nothing.
void Audio_SetFalloffModel(int32_t model);
