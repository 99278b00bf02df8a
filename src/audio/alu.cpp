// The mixer's block, the source advance and the gain steps.
#include "audio/alu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/alu_loops.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/timing.h"

namespace {

constexpr double kAluPi = 3.1415927410125732;  // single precision, as the panning uses
// Caps the byte count MixLocked works out in 32 bits. With 8 channels and 4194304 frames at 4
// bytes each it is 134217728, far below the limit of uint32_t.
constexpr int32_t kMaxBlockFrames = 1 << 22;

// Float sums of the block being mixed, interleaved by output channel. The buffer is kept between
// blocks and replaced only when a block needs more bytes, so its size follows the largest block so
// far. Nothing in it carries over, as MixLocked clears the part it uses first.
float* s_accumulation = nullptr;
uint32_t s_accumulationBytes = 0;
// Both times are atomic because their accessors take no lock while a block may be in progress on
// another thread.
std::atomic<int64_t> s_lastMixTime{0};
std::atomic<int64_t> s_playStamp{0};

int64_t DefaultClock() { return Timing_GetMicroseconds(); }

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalise(float* v) {
  const float length = std::sqrt(Dot(v, v));
  // A zero vector stays zero instead of becoming NaN. A source exactly at the listener then has a
  // zero direction to it, and the cone and Doppler dot products come out as 0.
  if (length != 0.0f) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

// The vector in listener coordinates: x along U (right), y along V (up), z
// along -N (behind).
void ToListener(const float* v, const float* u, const float* up, const float* n, float* out) {
  // All three products are taken before out is written, so out may be the same array as an input.
  const float x = Dot(v, u);
  const float y = Dot(v, up);
  const float z = -Dot(v, n);
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float Attenuation(ALenum model, float distance, float r, float m, float f) {
  const bool clamped =
      model == AL_INVERSE_DISTANCE_CLAMPED || model == AL_LINEAR_DISTANCE_CLAMPED || model == AL_EXPONENT_DISTANCE_CLAMPED;
  if (clamped) {
    // A maximum below the reference distance leaves no range to clamp into, so the clamped models
    // apply no attenuation.
    if (m < r) return 1.0f;
    distance = std::min(std::max(distance, r), m);
  }
  switch (model) {
    case AL_INVERSE_DISTANCE:
    case AL_INVERSE_DISTANCE_CLAMPED: {
      // With r = 1, f = 1 and a distance of 4, d is 4 and the gain is 0.25. A zero or negative r
      // or d gives 1 instead of a division by zero or a negative gain.
      const float d = (distance - r) * f + r;
      return r > 0.0f && d > 0.0f ? r / d : 1.0f;
    }
    case AL_LINEAR_DISTANCE:
    case AL_LINEAR_DISTANCE_CLAMPED:
      // The unclamped model is also held at m, so distance beyond it changes nothing more. With r
      // = 1, m = 11, f = 1 and a distance of 6 the gain is 1 - 5/10 = 0.5.
      distance = std::min(distance, m);
      return m != r ? 1.0f - f * (distance - r) / (m - r) : 1.0f;
    case AL_EXPONENT_DISTANCE:
    case AL_EXPONENT_DISTANCE_CLAMPED:
      // With r = 1, f = 2 and a distance of 4 the gain is 4^-2 = 0.0625. The guards keep zero out
      // of the division and out of a negative power.
      return distance > 0.0f && r > 0.0f ? std::pow(distance / r, -f) : 1.0f;
    default:
      return 1.0f;
  }
}

// Gains of the speaker slots for a direction weight w at panning row p: the
// row's gain where the sound has a direction, an even spread where it has
// none.
void PanGains(float* gains, const ALCdevice* device, int32_t row, float w, float volume) {
  // The squares of this gain over the channels add up to 1, so an undirected sound has the same
  // power as a directed one. For two channels it is about 0.707; a slot whose table gain is 1 gets
  // 0.5 + 0.354 = 0.854 at w = 0.5, before volume.
  const float spread = 1.0f / std::sqrt(static_cast<float>(device->channelCount));
  for (int32_t i = 0; i < device->channelCount && i < 9; ++i) {
    gains[i] = (device->panningTable[row][device->speakerMap[i]] * w + spread * (1.0f - w)) * volume;
  }
}

// Must accept the same counts as OutputIndex in alu_loops.cpp, which picks the loop.
bool OutputHasLoops(int32_t channels) {
  return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 8;
}

int16_t ToSample16(float v) {
  const float f = v * 32768.0f;
  // The range is tested before the cast because converting an out-of-range float to an integer is
  // undefined. 0.5 gives 16384, and 1.0 would give 32768 and is held at 32767.
  if (f >= 32767.0f) return 32767;
  if (f > -32768.0f) return static_cast<int16_t>(f);
  // Reached by values at or below -32768 and by NaN, which fails both comparisons above. NaN is
  // the one value not equal to itself, and it becomes silence.
  return f == f ? -32768 : 0;
}

// Where in the block a source starts: at frame 0, except for a source that
// has not moved yet and was played after the last block ended, which starts
// that much later (counted in its buffer's rate).
void PlaceStart(ALsource* s, int32_t frames, int64_t lastMixTime, int32_t* first) {
  *first = 0;
  s->startOffsetFrames = 0;
  s->startDelayed = false;
  // Only a source at frame 0 can be delayed. Before the first block there is no earlier block end
  // to measure from, so everything starts at once.
  if (s->positionFrames != 0 || lastMixTime <= 0) return;
  // A play before the last block's end starts at once. A later one counts
  // its delay in frames of the buffer's rate, saturated: a far start at a
  // huge rate is only "beyond this block".
  const int64_t late = s->playStamp - lastMixTime;
  const int64_t frequency = s->currentBuffer->frequency;
  if (late <= 0 || frequency <= 0) return;
  // The division tests for overflow before the product is formed. A play 5000 microseconds late at
  // 44100 gives 220; in a block of 512 frames, first is then 220 and startOffsetFrames is 292.
  const int64_t d = late > INT64_MAX / frequency ? INT64_MAX : late * frequency / 1000000;
  if (d >= frames) {
    // Starts beyond this block: nothing rendered, nothing advanced, and the
    // next block places it again from its own last mix time.
    s->startDelayed = true;
    *first = frames;
    // Zero or negative here: 512 frames and a delay of 2205 give -1693. The clamp keeps a
    // saturated delay within 32 bits.
    s->startOffsetFrames = static_cast<int32_t>(std::max<int64_t>(frames - d, INT32_MIN));
  } else if (d > 0) {
    *first = static_cast<int32_t>(d);
    s->startOffsetFrames = frames - *first;
  }
}

// The caller must hold the current-context guard and the context lock, since this walks the source
// list and writes into the sources.
void MixLocked(ALCcontext* context, ALCdevice* device, void* output, int32_t frames) {
  const int32_t channels = AL_FormatChannels(device->format);
  const int32_t bytes = AL_FormatBytes(device->format);
  const uint32_t needed = static_cast<uint32_t>(channels) * static_cast<uint32_t>(frames) * 4u;
  if (s_accumulation == nullptr || needed > s_accumulationBytes) {
    // Freed and allocated anew rather than resized, as the old sums are not needed.
    if (s_accumulation != nullptr) VD_FREE(s_accumulation);
    s_accumulation = static_cast<float*>(VD_CALLOC(needed));
    s_accumulationBytes = s_accumulation != nullptr ? needed : 0;
    // Leaves before any source is marked as mixed, so output and the last mix time stay as they
    // were. An advance that follows takes its fallback path and still moves the sources.
    if (s_accumulation == nullptr) return;
  }
  std::memset(s_accumulation, 0, needed);
  if (!OutputHasLoops(channels)) {
    g_RunnerLog->Output("No mixing functions for %d destination channels\n", channels);
    return;
  }

  // Read once, so that every source in the block is placed against the same block end.
  const int64_t lastMixTime = s_lastMixTime.load();
  for (ALsource* s = context->sourceHead; s != nullptr; s = s->next) {
    if (s->state != AL_PLAYING || s->currentBuffer == nullptr) continue;
    const ALbuffer* buffer = s->currentBuffer;
    const int32_t sourceChannels = AL_FormatChannels(buffer->format);
    const int32_t sourceBytes = AL_FormatBytes(buffer->format);

    int32_t first = 0;
    PlaceStart(s, frames, lastMixTime, &first);
    // Gains are worked out before the step, because this call also sets the effectivePitch used
    // below.
    if (sourceChannels == 1) {
      Alu_UpdateSourceGains3D(s, context, device);
    } else {
      Alu_UpdateSourceGainsFlat(s, context, device);
    }
    // The loops of one and two outputs play the Doppler-shifted pitch, the
    // others the source's own; the advance moves by the same step.
    const float pitch = channels <= 2 ? s->effectivePitch : s->pitch;
    // Step, frame count and mark are stored before the checks that may skip rendering.
    // AdvanceLocked reads them, so a source that is masked out or has no loop still keeps time. A
    // start beyond this block stores 0 frames and therefore does not move.
    s->mixStep = Alu_Step(buffer->frequency, pitch, device->frequency);
    s->mixFrames = frames - first;
    s->mixed = true;

    if ((s->listenerMask & device->deviceMask) == 0) continue;  // unheard, but it advances
    if (buffer->frames == 0 || s->mixFrames <= 0) continue;
    const AluMixLoop loop = Alu_SelectMixLoop(channels, sourceBytes, sourceChannels);
    if (loop == nullptr) {
      if (sourceBytes != 1 && sourceBytes != 2 && sourceBytes != 4) {
        g_RunnerLog->Output("no mixing function for %d source bytes\n", sourceBytes);
      } else {
        g_RunnerLog->Output("no mixing function for %d source channels\n", sourceChannels);
      }
      continue;
    }
    // The loop works on this copy of the cursor. The source's own position stays put until
    // AdvanceLocked moves it.
    AluMixJob job;
    job.buffer = buffer;
    job.position = s->positionFrames;
    job.fraction = s->positionFraction;
    job.looping = s->looping != 0;
    job.owner = s;
    // The loops read a sample before they test for the end, so the position has to be inside the
    // buffer on entry. If no further data can be reached, the source adds nothing to this block.
    if (job.position >= buffer->frames &&
        !Alu_WrapCursor(&job.buffer, &job.position, job.looping, s, sourceBytes, sourceChannels)) {
      continue;
    }
    // Skips the frames before a delayed start, which stay silent for this source.
    job.out = s_accumulation + static_cast<size_t>(first) * channels;
    job.count = s->mixFrames;
    job.step = s->mixStep;
    job.gains = s->outputGains;
    loop(job);
  }

  const size_t samples = static_cast<size_t>(channels) * frames;
  if (bytes == 2) {
    auto* out = static_cast<int16_t*>(output);
    for (size_t i = 0; i < samples; ++i) out[i] = ToSample16(s_accumulation[i]);
  } else if (bytes == 4) {
    // Float output is a plain copy, so sums beyond -1..1 are passed on unclamped.
    std::memcpy(output, s_accumulation, samples * sizeof(float));
  }
  // Taken after the whole block is written. PlaceStart measures the delay of later plays from this
  // moment.
  s_lastMixTime.store(g_pfnAluClock());
}

// Callers in AdvanceLocked must also zero their local position, because it is written back to the
// source after the loop and would undo the reset here.
void EndSource(ALsource* s, bool dropBuffer) {
  s->positionFrames = 0;
  s->state = AL_STOPPED;
  if (dropBuffer) s->currentBuffer = nullptr;
}

void AdvanceLocked(ALCcontext* context, ALCdevice* device, int32_t frames) {
  for (ALsource* s = context->sourceHead; s != nullptr; s = s->next) {
    if (s->state != AL_PLAYING || s->currentBuffer == nullptr) continue;
    uint32_t step;
    int64_t n;
    // Repeats exactly what the block rendered. The other branch serves a source that no block has
    // marked since its last advance.
    if (s->mixed) {
      step = s->mixStep;
      n = s->mixFrames;
    } else {
      step = Alu_Step(s->currentBuffer->frequency, s->pitch, device->frequency);
      n = s->startOffsetFrames > 0 ? s->startOffsetFrames : frames;
    }
    // Cleared so that a second advance without a new block cannot reuse this step and count.
    s->mixed = false;
    if (n < 0) n = 0;

    // Done in 64 bits: a step of up to 2^31 over 2^22 frames needs 53. With a step of 8192 (half
    // speed), 101 frames and no earlier fraction, the sum is 827392, which is 50 whole frames and
    // a remainder of 8192.
    const uint64_t fraction = s->positionFraction + static_cast<uint64_t>(step) * static_cast<uint64_t>(n);
    uint64_t position = s->positionFrames + (fraction >> 14);
    s->positionFraction = static_cast<uint32_t>(fraction & 0x3FFF);

    ALbuffer* current = s->currentBuffer;
    // Loops because one block can run through several short queued buffers, or through buffers
    // with no frames at all.
    while (position >= current->frames) {
      if (s->looping) {
        if (current->frames <= current->loopStart) {
          EndSource(s, false);  // nothing to loop over
          position = 0;
          break;
        }
        // The overshoot is taken modulo the loop length, so any number of passes is handled at
        // once. With 100 frames, loopStart 20 and position 190, this is 20 + 90 % 80 = 30.
        position = current->loopStart + (position - current->frames) % (current->frames - current->loopStart);
        break;
      }
      if (s->buffersQueued > 0) {
        position -= current->frames;
        // The next link belongs to the queue of queueOwner. It is followed, and the buffer counted
        // as processed, only when that owner is this source; otherwise playback ends here.
        const bool own = current->queueOwner == s;
        if (own && s->buffersProcessed < s->buffersQueued) ++s->buffersProcessed;
        current = own ? current->queueNext : nullptr;
        if (current == nullptr) {
          // A finished queue leaves the source without a current buffer, whereas a source with
          // nothing queued keeps its buffer when it stops.
          EndSource(s, true);
          position = 0;
          break;
        }
        s->currentBuffer = current;
        continue;
      }
      EndSource(s, false);
      position = 0;
      break;
    }
    s->positionFrames = static_cast<uint32_t>(position);
  }
}

// The current context held for a block: the guard keeps it from being made
// non-current and freed, the context lock keeps its objects still.
class MixHold {
 public:
  // The guard comes first so that the context cannot change or go away between being looked up and
  // being locked. The destructor releases in reverse order. With no current context only the guard
  // is held, and callers must test context() for null.
  MixHold() {
    ALC_LockCurrentGuard();
    m_context = ALC_CurrentContext();
    if (m_context != nullptr) Mutex_Lock(&m_context->mutex);
  }
  ~MixHold() {
    if (m_context != nullptr) Mutex_Unlock(&m_context->mutex);
    ALC_UnlockCurrentGuard();
  }
  // A copy would unlock both a second time.
  MixHold(const MixHold&) = delete;
  MixHold& operator=(const MixHold&) = delete;
  ALCcontext* context() const { return m_context; }

 private:
  ALCcontext* m_context;
};

// Refuses a block before any lock is taken. The upper bound is what the size arithmetic in
// MixLocked relies on.
bool UsableBlock(ALCdevice* device, int32_t frames) { return device != nullptr && frames > 0 && frames <= kMaxBlockFrames; }

}  // namespace

int64_t (*g_pfnAluClock)() = DefaultClock;

int64_t Alu_GetLastMixTime() { return s_lastMixTime.load(); }
void Alu_SetLastMixTime(int64_t microseconds) { s_lastMixTime.store(microseconds); }
int64_t Alu_GetPlayStamp() { return s_playStamp.load(); }
void Alu_SetPlayStamp(int64_t microseconds) { s_playStamp.store(microseconds); }

uint32_t Alu_Step(int32_t bufferFrequency, float pitch, int32_t deviceFrequency) {
  if (deviceFrequency <= 0) return 0;
  const float ratio = static_cast<float>(bufferFrequency) * pitch / static_cast<float>(static_cast<uint32_t>(deviceFrequency));
  const float step = ratio * 16384.0f;
  // Written as a negation so that NaN is caught along with zero and negative steps. A buffer at
  // 44100 on a device at 48000 with pitch 1 gives 15052.8, truncated to 15052.
  if (!(step > 0.0f)) return 0;
  if (step >= 2147483648.0f) return 0x80000000u;
  return static_cast<uint32_t>(step);
}

int32_t Alu_PanningRow(float x, float z) {
  const double a = std::fabs(x) + std::fabs(z);
  int32_t p = 0;
  if (a > 0.0) {
    // Measures the share of x in |x| + |z|, so rows are even steps along a diamond and not equal
    // angles; RowAngle in alu_panning.cpp is the inverse. x = 1, z = -1 gives 64, halfway between
    // ahead and right.
    const double r = std::fabs(x) * 128.0 / a + 0.5;
    // Infinite inputs make r NaN, which fails the range test and falls back to row 0 before the
    // mirroring below.
    p = r >= 0.0 && r < 1024.0 ? static_cast<int32_t>(r) : 0;
  }
  // Mirrors the front right quadrant, first to the back and then to the left. From 64, a source
  // behind right gets 192 and one ahead left gets 448.
  if (-z < 0.0f) p = 256 - p;
  if (x < 0.0f) p = 512 - p;
  // A source barely left of straight ahead has p = 0 and becomes 512 above, which has to wrap to
  // row 0.
  p %= ALU_PANNING_ROWS;
  return p < 0 ? p + ALU_PANNING_ROWS : p;
}

void Alu_UpdateSourceGainsFlat(ALsource* s, const ALCcontext* context, const ALCdevice* device) {
  s->effectivePitch = s->pitch;
  // The position is used as it stands, without the listener's orientation, distance model, cone or
  // Doppler. Only its direction matters: straight up or at the origin, x and z are 0 and the sound
  // is spread evenly.
  float x = s->position[0];
  float z = s->position[2];
  const float length = std::sqrt(Dot(s->position, s->position));
  if (length > 0.0f) {
    x /= length;
    z /= length;
  }
  // The minimum is applied last, so it wins if it exceeds the maximum. Listener gain is outside
  // the clamp and can still take the result beyond either limit.
  const float volume = std::max(std::min(s->gain, s->maxGain), s->minGain) * context->listenerGain;
  PanGains(s->outputGains, device, Alu_PanningRow(x, z), std::sqrt(x * x + z * z), volume);
}

void Alu_UpdateSourceGains3D(ALsource* s, const ALCcontext* context, const ALCdevice* device) {
  const float df = s->dopplerFactor * context->dopplerFactor;
  float position[3] = {s->position[0], s->position[1], s->position[2]};
  float direction[3] = {s->direction[0], s->direction[1], s->direction[2]};
  float velocity[3] = {s->velocity[0], s->velocity[1], s->velocity[2]};
  float listenerVelocity[3] = {0, 0, 0};
  // A relative source is already in listener coordinates. It skips the transform, and the
  // listener's velocity counts as zero.
  if (s->relative == 0) {
    float n[3] = {context->listenerAt[0], context->listenerAt[1], context->listenerAt[2]};
    float v[3] = {context->listenerUp[0], context->listenerUp[1], context->listenerUp[2]};
    Normalise(n);
    Normalise(v);
    // Right is the cross product of forward and up. It is normalised again because it is shorter
    // than 1 when the two are not perpendicular.
    float u[3] = {n[1] * v[2] - n[2] * v[1], n[2] * v[0] - n[0] * v[2], n[0] * v[1] - n[1] * v[0]};
    Normalise(u);
    // Only the position is moved to the listener's origin. Direction and velocity have no origin
    // and are just rotated.
    for (int i = 0; i < 3; ++i) position[i] -= context->listenerPosition[i];
    const float p[3] = {position[0], position[1], position[2]};
    const float d[3] = {direction[0], direction[1], direction[2]};
    const float sv[3] = {velocity[0], velocity[1], velocity[2]};
    ToListener(p, u, v, n, position);
    ToListener(d, u, v, n, direction);
    ToListener(sv, u, v, n, velocity);
    ToListener(context->listenerVelocity, u, v, n, listenerVelocity);
  }

  float toListener[3] = {-position[0], -position[1], -position[2]};
  Normalise(toListener);
  const float distance = std::sqrt(Dot(position, position));
  const float r = s->referenceDistance;
  const float attenuation = Attenuation(context->distanceModel, distance, r, s->maxDistance, s->rolloffFactor);

  const float inner = s->coneInnerAngle;
  const float outer = s->coneOuterAngle;
  // The angle in degrees between the source's facing and the line to the listener. A source with a
  // zero direction gets 90.
  const float angle = static_cast<float>(std::acos(Dot(direction, toListener)) * 180.0 / kAluPi);
  float cone = 1.0f;
  if (angle >= inner && angle <= outer) {
    // Blends linearly between the cones: inner 60, outer 120, outer gain 0.2 and angle 90 give 1 -
    // 0.8 * 30/60 = 0.6. Equal angles would divide by zero and give 1 instead.
    cone = outer > inner ? 1.0f + (s->coneOuterGain - 1.0f) * (angle - inner) / (outer - inner) : 1.0f;
  } else if (angle > outer) {
    cone = s->coneOuterGain;
  }
  float volume = cone * attenuation * s->gain;
  volume = std::min(volume, s->maxGain);
  volume = std::max(volume, s->minGain);

  // Without a Doppler factor, the limit below would be a division by zero.
  if (df == 0.0f) {
    s->effectivePitch = s->pitch;
  } else {
    const float c = context->speedOfSound * context->dopplerVelocity;
    const float limit = c / df;
    // Both speeds are measured along the line from source to listener. An approaching source has a
    // positive vs and sounds higher; a listener moving away has a positive vl and lowers the
    // pitch.
    float vs = Dot(velocity, toListener);
    float vl = Dot(toListener, listenerVelocity);
    // Keeps the divisor below from reaching zero as a source nears the speed of sound. With c =
    // 343, df = 1 and vs = 400, vs becomes 342 and the divisor 1.
    if (vs >= limit) vs = limit - 1.0f;
    if (vs <= -limit) vs = 1.0f - limit;
    if (vl >= limit) vl = limit - 1.0f;
    if (vl <= -limit) vl = 1.0f - limit;
    s->effectivePitch = s->pitch * (c - df * vl) / (c - df * vs);
  }

  float x = position[0];
  float z = position[2];
  // Inside the reference distance the vector is divided by r and stays shorter than 1, so the
  // sound spreads as it nears the listener. One unit to the right with r = 2 gives x = 0.5 and a
  // direction weight of 0.5.
  const float scale = std::max(distance, r);
  if (scale > 0.0f) {
    x /= scale;
    z /= scale;
  }
  // PanGains writes one gain per speaker only, so the remaining slots must be cleared here.
  for (float& g : s->outputGains) g = 0.0f;
  PanGains(s->outputGains, device, Alu_PanningRow(x, z), std::sqrt(x * x + z * z), volume * context->listenerGain);
}

void Alu_MixBlock(ALCdevice* device, void* output, int32_t frames) {
  if (!UsableBlock(device, frames)) return;
  MixHold hold;
  if (hold.context() != nullptr) MixLocked(hold.context(), device, output, frames);
}

void Alu_AdvanceSources(ALCdevice* device, int32_t frames) {
  if (!UsableBlock(device, frames)) return;
  MixHold hold;
  if (hold.context() != nullptr) AdvanceLocked(hold.context(), device, frames);
}

void Alu_MixAndAdvance(ALCdevice* device, void* output, int32_t frames) {
  if (!UsableBlock(device, frames)) return;
  // A single hold spans both steps. Calling the two functions above in turn would release the lock
  // in between, and a source could change before it is advanced.
  MixHold hold;
  if (hold.context() == nullptr) return;
  MixLocked(hold.context(), device, output, frames);
  AdvanceLocked(hold.context(), device, frames);
}
