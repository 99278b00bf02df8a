// The mixer's rendering loops, one for each output channel count (1, 2, 4,
// 6, 8), source sample type (unsigned 8-bit, signed 16-bit, 32-bit float)
// and source channel count (1, 2): thirty loops with no format test inside.
// Internal to the mixer; tests call them directly.
#pragma once

#include <cstdint>

#include "audio/al_records.h"

struct AluMixJob {
  float* out = nullptr;  // the accumulation buffer at the first frame to render
  int32_t count = 0;     // frames to render
  const ALbuffer* buffer = nullptr;
  uint32_t position = 0;  // frame in the buffer, below its frame count
  uint32_t fraction = 0;  // 14 bits
  uint32_t step = 0;
  bool looping = false;
  const ALsource* owner = nullptr;  // whose queue a finished buffer moves along
  const float* gains = nullptr;     // one per output channel
};

using AluMixLoop = void (*)(const AluMixJob& job);

// The loop for the combination, or null when there is none.
AluMixLoop Alu_SelectMixLoop(int32_t outputChannels, int32_t sourceBytes, int32_t sourceChannels);

// Moves a render cursor that has reached or passed the end of its buffer: a
// looping source wraps within the buffer (however far past the end the
// cursor is); another one moves along its own queue to buffers of the same
// layout (bytes, channels). False when the data ends for this block.
bool Alu_WrapCursor(const ALbuffer** buffer, uint32_t* position, bool looping, const ALsource* owner,
                    int32_t bytes, int32_t channels);
