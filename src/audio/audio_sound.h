// The audio system's two records that the Ogg player reads: the sound record
// every kind of sound shares (assets, buffer sounds, play queues and streams
// made from files) and the voice, one per source of the pool.
#pragma once

#include <atomic>
#include <cstdint>

struct SAudioEmitter;

struct SAudioSound {
  char* fileName = nullptr;  // owned; a stream's: the full path it was found at
  // Read by a sync group's thread while the game changes it: go through
  // AudioSound_GetGain / AudioSound_SetGain.
  float gain = 1.0f;
  float pitch = 1.0f;
  const uint8_t* embeddedData = nullptr;  // the entry in the audio chunk (u32 size, bytes)
  int32_t sourceBuffer = -1;               // a buffer sound's script buffer
  int32_t audioDataIndex = -1;             // the entry index in the audio chunk
  // A library buffer holding the whole decoded sound: only a value above 0
  // names one; -1 for play queues and sounds of an unloaded group.
  int32_t libraryBuffer = 0;
  float gainStep = 0.0f;   // added to gain each frame while a fade runs
  int32_t gainFrames = 0;  // frames of fade left
  uint8_t streamed = 0;    // streamed from a file by the Ogg player
  uint8_t compressed = 0;  // Ogg data played by the Ogg player (from memory unless streamed)
  uint8_t decompressOnLoad = 0;
  uint8_t destroyed = 0;   // a stream given up by the game; freed once no channel plays it
  const uint8_t* compressedData = nullptr;  // the Ogg bytes in memory
  uint32_t compressedSize = 0;
  char* streamPath = nullptr;  // owned (engine allocator); resolved when first played
  // Written by the Ogg player's probe (COggAudio::ProbeStream):
  float length = -1.0f;  // seconds; -1 until known (a new stream starts at 0)
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t totalSamples = 0;
  float startPosition = 0.0f;  // seconds, where the next play starts
  int32_t group = 0;           // audio group of an asset
  int32_t queueFormat = 0;
  int32_t queueChannels = 0;
  int32_t queueVoice = -1;
  uint8_t isQueue = 0;
};

// The sound's gain as one whole read or write, so a sync group's thread may
// read it while the game thread changes it.
inline float AudioSound_GetGain(SAudioSound* sound) {
  return std::atomic_ref<float>(sound->gain).load(std::memory_order_relaxed);
}
inline void AudioSound_SetGain(SAudioSound* sound, float gain) {
  std::atomic_ref<float>(sound->gain).store(gain, std::memory_order_relaxed);
}

struct SAudioVoice {
  uint8_t loop = 0;
  uint8_t active = 0;     // playing or paused a sound
  int32_t stopping = 0;   // 1 to 3 while a stop fades out
  uint8_t streamed = 0;   // plays a sound of the Ogg player
  uint8_t stopRequested = 0;
  int32_t sourceIndex = -1;  // index into the source pool (the voice's own index)
  int32_t instanceId = 0;
  int32_t soundId = -1;
  float priority = 1.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  float gainStep = 0.0f;
  int32_t gainFrames = 0;
  int32_t syncGroup = -1;
  uint32_t listenerMask = 1;
  SAudioEmitter* emitter = nullptr;
};
