// The context side of the library's object calls: the current context and
// its lock, the error latch, the listener, the distance model, the play mask
// and the format table.
#include <mutex>

#include "audio/al_records.h"
#include "core/memory_manager.h"

namespace {

// Holds the state behind the object calls: which context is current, how it is locked, and the
// lookups and setters that work under that lock. A call builds an ALC_Lock, which reads the
// current pointer once and locks that context's mutex, then checks for null, validates its
// arguments and only then writes. The separate guard mutex covers changes of the pointer itself,
// not the contents of a context. The AL_ helpers that take a context do not lock, so their callers
// must already hold the lock.
std::atomic<ALCcontext*> s_current{nullptr};
// Held by the mixer for a block and by whoever changes or frees the current
// context, so a context never goes away under a block being mixed.
std::mutex s_currentGuard;

}  // namespace

// The acquire load pairs with the release store below: a thread that sees a new pointer also sees
// what was written to the context before it was made current.
ALCcontext* ALC_CurrentContext() { return s_current.load(std::memory_order_acquire); }

void ALC_LockCurrentGuard() { s_currentGuard.lock(); }
void ALC_UnlockCurrentGuard() { s_currentGuard.unlock(); }

// Leaves the guard to the caller, who must already hold it. Locking it here would be a second lock
// of a std::mutex by the same thread, which is undefined.
void ALC_SetCurrentContextLocked(ALCcontext* context) { s_current.store(context, std::memory_order_release); }

ALC_Lock::ALC_Lock() : ALC_Lock(ALC_CurrentContext()) {}

// Remembers the context it locked, so the destructor unlocks that same one even if another has
// become current meanwhile. A null context locks nothing, and callers test context() for it.
ALC_Lock::ALC_Lock(ALCcontext* context) : m_context(context) {
  if (m_context != nullptr) Mutex_Lock(&m_context->mutex);
}

ALC_Lock::~ALC_Lock() {
  if (m_context != nullptr) Mutex_Unlock(&m_context->mutex);
}

// Overwrites an error not yet read, so the latest wins. Returning void lets the void calls fail in
// one statement with return AL_SetError(...).
void AL_SetError(ALCcontext* context, ALenum error) {
  if (context != nullptr) context->error = error;
}

// Walks the live list only; a source waiting in freeSources is not found.
ALsource* AL_FindSource(ALCcontext* context, ALuint id) {
  for (ALsource* s = context->sourceHead; s != nullptr; s = s->next) {
    if (s->id == id) return s;
  }
  return nullptr;
}

ALbuffer* AL_FindBuffer(ALCcontext* context, ALuint id) {
  if (id == 0) return nullptr;
  for (ALbuffer* b = context->bufferHead; b != nullptr; b = b->next) {
    if (b->id == id) return b;
  }
  return nullptr;
}

// A queued buffer is known by its queueOwner, but a source's current buffer is found only by
// walking the sources. The source's state is not looked at, so a paused or stopped source still
// holds its buffer.
bool AL_BufferInUse(ALCcontext* context, const ALbuffer* buffer) {
  if (buffer->queueOwner != nullptr) return true;
  for (const ALsource* s = context->sourceHead; s != nullptr; s = s->next) {
    if (s->currentBuffer == buffer) return true;
  }
  return false;
}

// Reads each next pointer before the delete that would destroy it. Clearing the heads at the end
// makes a second call find nothing.
void AL_FreeContextObjects(ALCcontext* context) {
  for (ALsource* s = context->sourceHead; s != nullptr;) {
    ALsource* next = s->next;
    delete s;
    s = next;
  }
  for (ALsource* s = context->freeSources; s != nullptr;) {
    ALsource* next = s->next;
    delete s;
    s = next;
  }
  for (ALbuffer* b = context->bufferHead; b != nullptr;) {
    ALbuffer* next = b->next;
    if (b->nameOwned) VD_FREE(const_cast<char*>(b->name));
    if (b->ownedData != nullptr) VD_FREE(b->ownedData);
    delete b;
    b = next;
  }
  context->sourceHead = context->sourceTail = context->freeSources = nullptr;
  context->bufferHead = context->bufferTail = nullptr;
}

int32_t AL_FormatChannels(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
      return 1;
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
      return 2;
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32:
    case AL_FORMAT_QUAD8_LOKI:
    case AL_FORMAT_QUAD16_LOKI:
      return 4;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32:
      return 6;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32:
      return 7;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32:
      return 8;
    default:
      return 0;
  }
}

// Counts the bytes of one channel's sample; times AL_FormatChannels it gives the frame, so
// AL_FORMAT_51CHN16 has 2 * 6 = 12 bytes. A new format needs a case in both tables, or its frame
// size becomes 0.
int32_t AL_FormatBytes(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_QUAD8_LOKI:
      return 1;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_QUAD16_LOKI:
      return 2;
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_QUAD32:
    case AL_FORMAT_51CHN32:
    case AL_FORMAT_61CHN32:
    case AL_FORMAT_71CHN32:
      return 4;
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
      return 8;
    default:
      return 0;
  }
}

ALenum alGetError() {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return AL_NO_ERROR;
  // Reading and clearing under one lock keeps an error set by another thread from being lost in
  // between.
  const ALenum error = c->error;
  c->error = AL_NO_ERROR;
  return error;
}

void alListenerf(ALenum param, ALfloat value) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  if (param != AL_GAIN) return AL_SetError(c, AL_INVALID_ENUM);
  // Written as a negated comparison so that NaN is refused along with negative gains.
  if (!(value >= 0.0f)) return AL_SetError(c, AL_INVALID_VALUE);
  c->listenerGain = value;
}

void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  float* target = param == AL_POSITION ? c->listenerPosition : param == AL_VELOCITY ? c->listenerVelocity : nullptr;
  if (target == nullptr) return AL_SetError(c, AL_INVALID_ENUM);
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alListenerfv(ALenum param, const ALfloat* values) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  if (param != AL_POSITION && param != AL_VELOCITY && param != AL_GAIN && param != AL_ORIENTATION) {
    return AL_SetError(c, AL_INVALID_ENUM);
  }
  if (values == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
  switch (param) {
    case AL_POSITION:
    case AL_VELOCITY:
      // The nested call locks the context a second time, which works only because that mutex is
      // recursive.
      return alListener3f(param, values[0], values[1], values[2]);
    case AL_GAIN:
      return alListenerf(param, values[0]);
    default:
      // Only AL_ORIENTATION gets here, as the test at the top refused every other value. With {0,
      // 0, -1, 0, 1, 0}, "at" becomes (0, 0, -1) and "up" (0, 1, 0).
      for (int i = 0; i < 3; ++i) {
        c->listenerAt[i] = values[i];
        c->listenerUp[i] = values[3 + i];
      }
  }
}

void alDistanceModel(ALenum model) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  // The range test relies on the six models being numbered without gaps from 0xD001 to 0xD006.
  if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_CLAMPED)) {
    return AL_SetError(c, AL_INVALID_VALUE);
  }
  c->distanceModel = model;
}

void alcSetPlayMask(ALuint mask) {
  ALC_Lock lock;
  if (lock.context() != nullptr) lock.context()->playMask = mask;
}
