// Buffers: names, sample data (kept by pointer, never copied), queries and
// display names.
#include "audio/al_records.h"
#include "core/memory_manager.h"
#include "core/value.h"

namespace {

// Keeps the current context's buffer records in a doubly linked list, and each public call holds
// that context's lock while it searches or changes the list. A record has two pointers to sample
// memory: data is what alBufferData was given, while ownedData is a block handed over through
// AL_BufferAdoptData, which the buffer itself must free. New data, another adopted block or
// deletion releases the old ownedData, and data alone is never freed here.
bool Accepted(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
      return true;
    default:
      return false;
  }
}

void FreeOwnedData(ALbuffer* b) {
  if (b->ownedData != nullptr) VD_FREE(b->ownedData);
  b->ownedData = nullptr;
}

// Does not unlink the record, so the caller must take it out of the context's list first. The name
// is freed only when nameOwned says it came from alBufferName.
void FreeBuffer(ALbuffer* b) {
  FreeOwnedData(b);
  if (b->nameOwned) VD_FREE(const_cast<char*>(b->name));
  delete b;
}

}  // namespace

void alGenBuffers(ALsizei n, ALuint* ids) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr || n < 1) return;
  if (ids == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
  for (ALsizei i = 0; i < n; ++i) {
    auto* b = new ALbuffer;
    // Names only count up, so a deleted buffer's name is not handed to the next one.
    b->id = c->nextBufferId++;
    b->previous = c->bufferTail;
    if (c->bufferTail != nullptr) {
      c->bufferTail->next = b;
    } else {
      c->bufferHead = b;
    }
    c->bufferTail = b;
    ids[i] = b->id;
  }
}

void alDeleteBuffers(ALsizei n, const ALuint* ids) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr || n < 1) return;
  if (ids == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
  // A buffer a source still uses stays, and so does every other one named.
  for (ALsizei i = 0; i < n; ++i) {
    const ALbuffer* b = AL_FindBuffer(c, ids[i]);
    if (b != nullptr && AL_BufferInUse(c, b)) return AL_SetError(c, AL_INVALID_OPERATION);
  }
  // Runs only once every id has passed the check above. An id listed twice is harmless: the first
  // round unlinks it, so the second lookup finds nothing and skips it.
  for (ALsizei i = 0; i < n; ++i) {
    ALbuffer* b = AL_FindBuffer(c, ids[i]);
    if (b == nullptr) continue;
    if (b->previous != nullptr) {
      b->previous->next = b->next;
    } else {
      c->bufferHead = b->next;
    }
    if (b->next != nullptr) {
      b->next->previous = b->previous;
    } else {
      c->bufferTail = b->previous;
    }
    FreeBuffer(b);
  }
}

void alBufferData(ALuint id, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  ALbuffer* b = AL_FindBuffer(c, id);
  // An unknown name gives AL_INVALID_VALUE here, whereas alGetBufferi answers AL_INVALID_NAME.
  if (size < 1 || b == nullptr || data == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
  if (!Accepted(format)) return AL_SetError(c, AL_INVALID_ENUM);
  const int32_t frameSize = AL_FormatBytes(format) * AL_FormatChannels(format);
  // The Accepted test has to come first, since an unknown format has a frame size of 0 and would
  // divide by zero. For 16-bit stereo a frame is 2 * 2 = 4 bytes: 4408 bytes make 1102 frames,
  // 4410 leave 2 over and are refused.
  if (size % frameSize != 0) return AL_SetError(c, AL_INVALID_VALUE);
  if (AL_BufferInUse(c, b)) return AL_SetError(c, AL_INVALID_OPERATION);
  // Giving the adopted block again must not free it, as data is about to point at it.
  if (b->ownedData != data) FreeOwnedData(b);
  b->data = data;
  b->size = b->sizeAgain = size;
  b->format = b->formatCopy = format;
  b->frequency = frequency;
  b->frameSize = frameSize;
  b->frames = static_cast<uint32_t>(size / frameSize);
  b->loopStart = 0;
}

// On true the buffer owns the block and later passes it to VD_FREE; on false the caller still owns
// it.
bool AL_BufferAdoptData(ALuint id, void* block) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  ALbuffer* b = c != nullptr ? AL_FindBuffer(c, id) : nullptr;
  if (b == nullptr) return false;
  if (b->ownedData != block) FreeOwnedData(b);
  b->ownedData = block;
  return true;
}

void alGetBufferi(ALuint id, ALenum param, ALint* out) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  if (out == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
  const ALbuffer* b = AL_FindBuffer(c, id);
  if (b == nullptr) return AL_SetError(c, AL_INVALID_NAME);
  switch (param) {
    case AL_FREQUENCY: *out = b->frequency; return;
    case AL_BITS: *out = AL_FormatBytes(b->format) * 8; return;
    case AL_CHANNELS: *out = AL_FormatChannels(b->format); return;
    case AL_SIZE: *out = b->size; return;
    default: return AL_SetError(c, AL_INVALID_ENUM);
  }
}

ALboolean alIsBuffer(ALuint id) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  return c != nullptr && AL_FindBuffer(c, id) != nullptr ? AL_TRUE : AL_FALSE;
}

void alBufferName(ALuint id, const char* name) {
  ALC_Lock lock;
  ALCcontext* c = lock.context();
  if (c == nullptr) return;
  ALbuffer* b = AL_FindBuffer(c, id);
  if (b == nullptr || name == nullptr) return;
  if (b->nameOwned) VD_FREE(const_cast<char*>(b->name));
  b->name = String_Duplicate(name);
  b->nameOwned = true;
}
