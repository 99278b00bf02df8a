// Sources: creation and recycling, parameters, play state and buffer queues.
#include <cmath>

#include "audio/al_records.h"
#include "audio/alu.h"

namespace {

// Appends the source to the context's list, which is linked both ways. In an empty list the tail
// is null, so the new source becomes head as well as tail.
void LinkAtTail(ALCcontext* c, ALsource* s) {
  s->next = nullptr;
  s->previous = c->sourceTail;
  if (c->sourceTail != nullptr) {
    c->sourceTail->next = s;
  } else {
    c->sourceHead = s;
  }
  c->sourceTail = s;
}

// Takes a source out of the context's list. A missing neighbour means the source was at that end,
// so the list's head or tail moves instead; for the sole source both become null.
void Unlink(ALCcontext* c, ALsource* s) {
  if (s->previous != nullptr) {
    s->previous->next = s->next;
  } else {
    c->sourceHead = s->next;
  }
  if (s->next != nullptr) {
    s->next->previous = s->previous;
  } else {
    c->sourceTail = s->previous;
  }
  // The record must carry no pointers into the list it has left: alDeleteSources uses next again
  // for the free list.
  s->next = s->previous = nullptr;
}

// Lets go of every queued buffer, so they can be queued elsewhere or freed.
void ReleaseQueue(ALsource* s) {
  for (ALbuffer* b = s->queueHead; b != nullptr;) {
    // Read before the links are cleared, because the next step has just this copy to go on with.
    ALbuffer* next = b->queueNext;
    b->queueNext = b->queuePrevious = nullptr;
    // A null owner is what lets alSourceQueueBuffers accept the buffer again.
    b->queueOwner = nullptr;
    b = next;
  }
  s->queueHead = s->queueTail = nullptr;
  s->buffersQueued = s->buffersProcessed = 0;
}

// Both bounds are inclusive. With an infinite high bound only the lower one limits ordinary
// values.
bool InRange(float v, float low, float high) { return v >= low && v <= high; }  // false for NaN

// Frames of a non-negative offset, held to the 32-bit range.
uint32_t OffsetFrames(double v) { return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// A float reported as an integer: truncated toward zero, held to the 32-bit
// range (the largest finite float, the default maximum distance, reads as
// the largest integer).
ALint TruncateToInt(float v) {
  // Only NaN differs from itself. It gets a value of its own because converting it to an integer
  // is undefined.
  if (!(v == v)) return 0;
  // As a float this constant rounds up to 2147483648, so the test catches each value the cast
  // could not hold; the next float below it, 2147483520, still converts.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<ALint>(v);
}

// An offset counts only while the source plays or is paused on a buffer. In the other states the
// queries report 0, even when positionFrames holds a value set earlier.
bool HasOffset(const ALsource* s) {
  return (s->state == AL_PLAYING || s->state == AL_PAUSED) && s->currentBuffer != nullptr;
}

float SecondsOffset(const ALsource* s) {
  // The rate test keeps the division below from dividing by zero. With 24000 frames at a rate of
  // 48000 the result is 0.5 seconds.
  if (!HasOffset(s) || s->currentBuffer->frequency <= 0) return 0.0f;
  return static_cast<float>(s->positionFrames) / static_cast<float>(s->currentBuffer->frequency);
}

uint32_t SampleOffset(const ALsource* s) { return HasOffset(s) ? s->positionFrames : 0; }

// The source a query reads, or null with the query's error recorded (none
// without a context).
const ALsource* QueriedSource(ALCcontext* c, ALuint id, const void* out) {
  if (c == nullptr) return nullptr;
  // The pointer is tested before the name, so a call with both wrong records AL_INVALID_VALUE.
  if (out == nullptr) {
    AL_SetError(c, AL_INVALID_VALUE);
    return nullptr;
  }
  const ALsource* s = AL_FindSource(c, id);
  if (s == nullptr) AL_SetError(c, AL_INVALID_NAME);
  return s;
}

}  // namespace

void alGenSources(ALsizei n, ALuint* ids) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr || n < 1) return;
  if (ids == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
  for (ALsizei i = 0; i < n; ++i) {
    // Deleted records are used first, the latest deleted at the front: after deleting 3 and then
    // 5, the next two sources made are 5 and 3.
    ALsource* s = c->freeSources;
    if (s != nullptr) {
      // A recycled source keeps its name and starts over from the defaults.
      c->freeSources = s->next;
      // The name has to be saved, and the free list moved on through next, before the reset wipes
      // both fields.
      const ALuint id = s->id;
      *s = ALsource{};
      s->id = id;
    } else {
      s = new ALsource;
      s->id = c->nextSourceId++;
    }
    LinkAtTail(c, s);
    ids[i] = s->id;
  }
}

void alDeleteSources(ALsizei n, const ALuint* ids) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr || n < 1) return;
  if (ids == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
  for (ALsizei i = 0; i < n; ++i) {
    ALsource* s = AL_FindSource(c, ids[i]);
    // An unknown name is passed over without an error, and the remaining names are still handled.
    if (s == nullptr) continue;
    Unlink(c, s);
    // Gives the buffers back before the record is parked; otherwise they would still name this
    // source as their owner and be refused by other queues.
    ReleaseQueue(s);
    s->currentBuffer = nullptr;
    s->state = AL_STOPPED;
    // The record is kept for alGenSources rather than freed. This link may be set only after
    // Unlink, which needs the old next to join the neighbours.
    s->next = c->freeSources;
    c->freeSources = s;
  }
}

void alSourcei(ALuint id, ALenum param, ALint value) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  ALsource* s = AL_FindSource(c, id);
  // The setters ignore an unknown source silently, while the queries record AL_INVALID_NAME
  // through QueriedSource.
  if (s == nullptr) return;
  switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
      if (value != 0 && value != 1) return AL_SetError(c, AL_INVALID_VALUE);
      (param == AL_LOOPING ? s->looping : s->relative) = static_cast<uint8_t>(value);
      return;
    case AL_BUFFER: {
      // The buffer can be changed only on a source that is stopped or has not played yet; a
      // playing or paused one keeps its buffer and the call records an error.
      if (s->state != AL_STOPPED && s->state != AL_INITIAL) return AL_SetError(c, AL_INVALID_VALUE);
      ALbuffer* b = AL_FindBuffer(c, static_cast<ALuint>(value));
      // A name that matches no buffer gives null here and so detaches the current buffer, without
      // an error.
      s->currentBuffer = b;
      if (b != nullptr) {
        // Attaching a buffer rewinds the source, so an offset meant for the new buffer has to be
        // set after this call.
        s->positionFrames = b->loopStart;
      } else {
        s->positionFrames = 0;
        // With the count at 0, alSourceUnqueueBuffers refuses any request until buffers count as
        // processed again.
        s->buffersProcessed = 0;
      }
      return;
    }
    default:
      return AL_SetError(c, AL_INVALID_ENUM);
  }
}

void alSourcef(ALuint id, ALenum param, ALfloat v) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  ALsource* s = AL_FindSource(c, id);
  if (s == nullptr) return;
  if (param > AL_DOPPLER_FACTOR) return AL_SetError(c, AL_INVALID_ENUM);

  constexpr float kNoLimit = INFINITY;
  // The switch picks the field and its upper bound, and the shared check below runs before
  // anything is written, so a refused value leaves the source as it was. The offsets leave target
  // null because they need converting first.
  float* target = nullptr;
  float high = kNoLimit;
  switch (param) {
    case AL_DOPPLER_FACTOR: target = &s->dopplerFactor, high = 1.0f; break;
    case AL_CONE_INNER_ANGLE: target = &s->coneInnerAngle, high = 360.0f; break;
    case AL_CONE_OUTER_ANGLE: target = &s->coneOuterAngle, high = 360.0f; break;
    case AL_PITCH: target = &s->pitch; break;
    case AL_GAIN: target = &s->gain; break;
    case AL_MIN_GAIN: target = &s->minGain, high = 1.0f; break;
    case AL_MAX_GAIN: target = &s->maxGain, high = 1.0f; break;
    case AL_REFERENCE_DISTANCE: target = &s->referenceDistance; break;
    case AL_ROLLOFF_FACTOR: target = &s->rolloffFactor; break;
    case AL_CONE_OUTER_GAIN: target = &s->coneOuterGain, high = 1.0f; break;
    case AL_MAX_DISTANCE: target = &s->maxDistance; break;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    // A byte offset passes through the range check but is not stored, and both queries report it
    // as 0.
    case AL_BYTE_OFFSET: break;
    default: return AL_SetError(c, AL_INVALID_ENUM);
  }
  // This also refuses NaN and negative values for each parameter. A cone angle of 400, for
  // example, is over its bound of 360 and records AL_INVALID_VALUE.
  if (!InRange(v, 0.0f, high)) return AL_SetError(c, AL_INVALID_VALUE);
  if (target != nullptr) {
    *target = (param == AL_PITCH && v < 0.001f) ? 0.001f : v;
  } else if (param == AL_SEC_OFFSET) {
    // Seconds need the rate of the current buffer: 1.5 seconds at 48000 become frame 72000.
    // Without a buffer the rate is 0 and a finite offset becomes frame 0, so attach the buffer
    // first.
    const int32_t rate = s->currentBuffer != nullptr ? s->currentBuffer->frequency : 0;
    s->positionFrames = OffsetFrames(static_cast<double>(v) * rate);
  } else if (param == AL_SAMPLE_OFFSET) {
    s->positionFrames = OffsetFrames(v);
  }
}

void alSource3f(ALuint id, ALenum param, ALfloat x, ALfloat y, ALfloat z) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  ALsource* s = AL_FindSource(c, id);
  if (s == nullptr) return;
  float* target = param == AL_POSITION    ? s->position
                  : param == AL_DIRECTION ? s->direction
                  : param == AL_VELOCITY  ? s->velocity
                                          : nullptr;
  // An unknown parameter is refused before any component is written. The components themselves are
  // stored without a range check.
  if (target == nullptr) return AL_SetError(c, AL_INVALID_ENUM);
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alGetSourcei(ALuint id, ALenum param, ALint* out) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  const ALsource* s = QueriedSource(c, id, out);
  if (s == nullptr) return;
  switch (param) {
    case AL_SOURCE_RELATIVE: *out = s->relative; return;
    case AL_LOOPING: *out = s->looping; return;
    case AL_CONE_INNER_ANGLE: *out = TruncateToInt(s->coneInnerAngle); return;
    case AL_CONE_OUTER_ANGLE: *out = TruncateToInt(s->coneOuterAngle); return;
    case AL_REFERENCE_DISTANCE: *out = TruncateToInt(s->referenceDistance); return;
    case AL_ROLLOFF_FACTOR: *out = TruncateToInt(s->rolloffFactor); return;
    case AL_MAX_DISTANCE: *out = TruncateToInt(s->maxDistance); return;
    case AL_DOPPLER_FACTOR: *out = TruncateToInt(s->dopplerFactor); return;
    case AL_BUFFER: *out = s->currentBuffer != nullptr ? 1 : 0; return;
    case AL_SOURCE_STATE: *out = s->state; return;
    case AL_BUFFERS_QUEUED: *out = s->buffersQueued; return;
    case AL_BUFFERS_PROCESSED: *out = s->buffersProcessed; return;
    // Whole seconds only: 1.9 seconds reads as 1. alGetSourcef gives the fraction too.
    case AL_SEC_OFFSET: *out = TruncateToInt(SecondsOffset(s)); return;
    case AL_SAMPLE_OFFSET: *out = static_cast<ALint>(SampleOffset(s)); return;
    case AL_BYTE_OFFSET: *out = 0; return;
    case AL_SOURCE_TYPE: *out = s->sourceType; return;
    case AL_DISTANCE_MODEL: *out = s->distanceModel; return;
    default: return AL_SetError(c, AL_INVALID_ENUM);
  }
}

void alGetSourcef(ALuint id, ALenum param, ALfloat* out) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  const ALsource* s = QueriedSource(c, id, out);
  if (s == nullptr) return;
  switch (param) {
    case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; return;
    case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; return;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; return;
    case AL_PITCH: *out = s->pitch; return;
    case AL_GAIN: *out = s->gain; return;
    case AL_MIN_GAIN: *out = s->minGain; return;
    case AL_MAX_GAIN: *out = s->maxGain; return;
    case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; return;
    case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; return;
    case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; return;
    case AL_MAX_DISTANCE: *out = s->maxDistance; return;
    case AL_SEC_OFFSET: *out = SecondsOffset(s); return;
    case AL_SAMPLE_OFFSET: *out = static_cast<float>(SampleOffset(s)); return;
    case AL_BYTE_OFFSET: *out = 0.0f; return;
    // The caller's variable keeps its old value on this path, as it does when QueriedSource
    // returns null.
    default: return AL_SetError(c, AL_INVALID_ENUM);
  }
}

void alSourcePlay(ALuint id) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  ALsource* s = AL_FindSource(c, id);
  if (s == nullptr) return;
  s->state = AL_PLAYING;
  // Playing replaces the source's mask with the context's, so a mask of its own must be set with
  // alSourceSetListenerMask after this call, not before.
  s->listenerMask = c->playMask;
  s->playStamp = Alu_GetPlayStamp();
  // Clears what an earlier block noted, so the advance does not apply that block to the new start.
  // positionFrames stays, which lets an offset set before playing take effect.
  s->mixed = false;  // no block has covered it since
}

void alSourcePause(ALuint id) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  // The position is left alone, and the offset queries go on reporting it while the source is
  // paused.
  if (ALsource* s = AL_FindSource(c, id)) s->state = AL_PAUSED;
}

void alSourceStop(ALuint id) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  if (ALsource* s = AL_FindSource(c, id)) {
    s->state = AL_STOPPED;
    // Counts the whole queue as processed, so all of it can be unqueued: with 3 queued and 1
    // processed, the count becomes 3.
    s->buffersProcessed = s->buffersQueued;
  }
}

void alSourceSetListenerMask(ALuint id, ALuint mask) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  if (ALsource* s = AL_FindSource(c, id)) s->listenerMask = mask;
}

void alSourceQueueBuffers(ALuint id, ALsizei n, const ALuint* ids) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  ALsource* s = AL_FindSource(c, id);
  if (s == nullptr || n < 1) return;
  if (ids == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
  // A buffer sits in one queue once: refuse the whole call before changing
  // anything when one is queued already or named twice.
  for (ALsizei i = 0; i < n; ++i) {
    const ALbuffer* b = AL_FindBuffer(c, ids[i]);
    // Names of no buffer are skipped in both passes, so they neither fail the call nor take a
    // place in the queue.
    if (b == nullptr) continue;
    if (b->queueOwner != nullptr) return AL_SetError(c, AL_INVALID_OPERATION);
    // Compares with the names before this one: for 7, 9, 7 the third matches the first and nothing
    // is queued. The owner test cannot see this, as owners are set only in the second pass.
    for (ALsizei j = 0; j < i; ++j) {
      if (ids[j] == ids[i]) return AL_SetError(c, AL_INVALID_OPERATION);
    }
  }
  for (ALsizei i = 0; i < n; ++i) {
    ALbuffer* b = AL_FindBuffer(c, ids[i]);
    if (b == nullptr) continue;
    b->queueOwner = s;
    b->queueNext = nullptr;
    b->queuePrevious = s->queueTail;
    if (s->queueTail != nullptr) {
      s->queueTail->queueNext = b;
    } else {
      s->queueHead = b;
    }
    s->queueTail = b;
    ++s->buffersQueued;
  }
  // A source that already has a current buffer keeps it; otherwise playback begins at the oldest
  // queued one.
  if (s->currentBuffer == nullptr) s->currentBuffer = s->queueHead;
}

void alSourceUnqueueBuffers(ALuint id, ALsizei n, ALuint* ids) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  ALsource* s = AL_FindSource(c, id);
  if (s == nullptr || n < 1) return;
  // Only processed buffers may leave, and asking for too many removes none. An empty queue
  // normally ends here too, since its processed count is 0.
  if (n > s->buffersProcessed) return AL_SetError(c, AL_INVALID_VALUE);
  if (ids == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
  for (ALsizei i = 0; i < n && s->queueHead != nullptr; ++i) {
    // Buffers leave from the head, oldest first, and their names are written to ids in that order.
    ALbuffer* b = s->queueHead;
    s->queueHead = b->queueNext;
    if (s->queueHead != nullptr) {
      s->queueHead->queuePrevious = nullptr;
    } else {
      s->queueTail = nullptr;
    }
    b->queueNext = b->queuePrevious = nullptr;
    b->queueOwner = nullptr;
    ids[i] = b->id;
    // A buffer still set as current would count as in use for AL_BufferInUse although it has left
    // the queue.
    if (s->currentBuffer == b) s->currentBuffer = nullptr;
    --s->buffersQueued;
    --s->buffersProcessed;
  }
}
