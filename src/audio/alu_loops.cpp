// The thirty rendering loops. Each reads the sample at or before the exact
// position (nearest sample, no interpolation), adds it times the channel
// gains into the accumulation buffer (products in double precision, stored
// as floats) and steps the position by the 14-bit fixed-point step.
#include "audio/alu_loops.h"

namespace {

// Unsigned samples rest at 128: 0 becomes -1.0, 128 becomes 0 and 255 becomes 0.9921875.
inline double Sample(uint8_t v) { return (static_cast<int>(v) - 128) * 0.0078125; }
inline double Sample(int16_t v) { return v * 3.0517578125e-5; }
inline double Sample(float v) { return v; }

inline void AluLoopsAdd(float* out, double value) { *out = static_cast<float>(*out + value); }

template <int OutC, typename T, int SrcC>
void MixLoop(const AluMixJob& job) {
  // The cursor is kept in locals because the job is const. Nothing is written back to the source.
  const ALbuffer* buffer = job.buffer;
  const T* data = static_cast<const T*>(buffer->data);
  uint32_t frames = buffer->frames;
  uint32_t position = job.position;
  uint32_t fraction = job.fraction;
  const uint32_t step = job.step;
  double g[OutC];
  for (int k = 0; k < OutC; ++k) g[k] = job.gains[k];
  float* out = job.out;

  for (int32_t i = 0; i < job.count; ++i) {
    // Reads before any end test, so the position must be below the frame count on entry; the wrap
    // at the bottom restores that for the next pass.
    const T* s = data + static_cast<size_t>(position) * SrcC;
    if constexpr (SrcC == 1) {
      const double m = Sample(s[0]);
      for (int k = 0; k < OutC; ++k) AluLoopsAdd(out + k, m * g[k]);
    } else {
      const double l = Sample(s[0]);
      const double r = Sample(s[1]);
      if constexpr (OutC == 1) {
        // One output gets the sum of both channels, not their average.
        AluLoopsAdd(out, l * g[0] + r * g[0]);
      } else if constexpr (OutC == 2 || OutC == 4) {
        // Even outputs take the left channel and odd ones the right.
        for (int k = 0; k < OutC; k += 2) {
          AluLoopsAdd(out + k, l * g[k]);
          AluLoopsAdd(out + k + 1, r * g[k + 1]);
        }
      } else {
        // 5.1 and 7.1: the centre and low-frequency channels get the middle.
        const double m = (l + r) * 0.5;
        AluLoopsAdd(out + 0, l * g[0]);
        AluLoopsAdd(out + 1, r * g[1]);
        AluLoopsAdd(out + 2, m * g[2]);
        AluLoopsAdd(out + 3, m * g[3]);
        for (int k = 4; k < OutC; k += 2) {
          AluLoopsAdd(out + k, l * g[k]);
          AluLoopsAdd(out + k + 1, r * g[k + 1]);
        }
      }
    }
    out += OutC;

    // The fraction is below 2^14 and the step at most 2^31, so the sum fits in 32 bits. A step of
    // 24576 (1.5 frames) on a fraction of 8192 makes 32768: two frames on, fraction 0.
    fraction += step;
    position += fraction >> 14;
    fraction &= 0x3FFF;
    if (position >= frames) {
      // When data ends, the remaining frames keep what other sources have added. After a
      // successful wrap the buffer may be another one, so its data pointer and length are loaded
      // again.
      if (!Alu_WrapCursor(&buffer, &position, job.looping, job.owner, sizeof(T), SrcC)) break;
      data = static_cast<const T*>(buffer->data);
      frames = buffer->frames;
    }
  }
}

template <int OutC, typename T>
constexpr AluMixLoop kByChannels[2] = {&MixLoop<OutC, T, 1>, &MixLoop<OutC, T, 2>};

template <int OutC>
constexpr const AluMixLoop* kByType[3] = {kByChannels<OutC, uint8_t>, kByChannels<OutC, int16_t>,
                                          kByChannels<OutC, float>};

// These indexes must follow the order of kLoops, as the type index in Alu_SelectMixLoop must
// follow kByType.
int OutputIndex(int32_t channels) {
  switch (channels) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 6: return 3;
    case 8: return 4;
    default: return -1;
  }
}

const AluMixLoop* const* const kLoops[5] = {kByType<1>, kByType<2>, kByType<4>, kByType<6>, kByType<8>};

}  // namespace

AluMixLoop Alu_SelectMixLoop(int32_t outputChannels, int32_t sourceBytes, int32_t sourceChannels) {
  const int out = OutputIndex(outputChannels);
  const int type = sourceBytes == 1 ? 0 : sourceBytes == 2 ? 1 : sourceBytes == 4 ? 2 : -1;
  if (out < 0 || type < 0 || sourceChannels < 1 || sourceChannels > 2) return nullptr;
  return kLoops[out][type][sourceChannels - 1];
}

bool Alu_WrapCursor(const ALbuffer** buffer, uint32_t* position, bool looping, const ALsource* owner,
                    int32_t bytes, int32_t channels) {
  // Works on copies, so a false result leaves the caller's buffer and position untouched.
  const ALbuffer* b = *buffer;
  uint32_t p = *position;
  while (p >= b->frames) {
    if (looping) {
      // No frames lie between the loop start and the end, and the modulo below would divide by
      // zero.
      if (b->frames <= b->loopStart) return false;
      p = b->loopStart + (p - b->frames) % (b->frames - b->loopStart);
      break;
    }
    // The link is used only if the buffer sits in this source's queue. Processed counts are left
    // to AdvanceLocked.
    const ALbuffer* next = owner != nullptr && b->queueOwner == owner ? b->queueNext : nullptr;
    if (next == nullptr) return false;
    // A queued buffer of another layout ends this block's rendering: the
    // loop reads samples of one layout only.
    if (next->frames > 0 && (AL_FormatBytes(next->format) != bytes || AL_FormatChannels(next->format) != channels)) {
      return false;
    }
    // Carries the overshoot into the next buffer: position 130 in a buffer of 100 frames becomes
    // 30. The loop repeats if that one is shorter still, and an empty buffer is passed whatever
    // its format.
    p -= b->frames;
    b = next;
  }
  *buffer = b;
  *position = p;
  return true;
}
