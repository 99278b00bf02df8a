// Binary buffers and the buffer table.
#include "storage/buffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/value_text.h"
#include "core/vm/vm_exec.h"
#include "storage/buffer_value.h"

namespace {

// Stores typed values in byte buffers and hands the buffers out by index. A write aligns the
// cursor, encodes the value to bytes, grows the storage if the type allows it and copies; a read
// aligns, copies the bytes out and decodes them, while peeks and pokes work at a given offset and
// leave the cursor alone. Block transfers skip alignment and encoding. Wrap buffers also keep a
// phase, the bytes passed in earlier laps modulo the alignment, so that alignment holds across the
// end. The table owns its buffers and reuses freed indices.
void SetNumber(SValue* value, double number) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_REAL;
  value->real = number;
}

// Overwrites the value without releasing what it held; the other two setters do the same.
void SetInt32(SValue* value, int32_t number) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_INT32;
  value->v32 = number;
}

void SetInt64(SValue* value, int64_t number) {
  value->flags = 0;
  value->kind = VALUE_INT64;
  value->v64 = number;
}

bool IsText(int type) { return type == eBuffer_String || type == eBuffer_Text; }

template <class T>
void Store(SBufferValueBytes* out, T number) {
  // The bytes pointer refers to the number array inside the same object, so a copy of the struct
  // would still point at the original.
  std::memcpy(out->number, &number, sizeof(T));
  out->bytes = out->number;
  out->size = static_cast<int32_t>(sizeof(T));
}

template <class T>
T Load(const uint8_t* bytes) {
  T number;
  // Copied byte by byte because a value may sit at any offset, where a direct typed read could be
  // misaligned.
  std::memcpy(&number, bytes, sizeof(T));
  return number;
}

// The value of a fixed-size data type from its bytes; false (value left as
// it is) for buffer_f16, the text types and unknown types.
bool BufferDecode(int type, const uint8_t* bytes, SValue* value) {
  switch (type) {
    case eBuffer_U8: SetInt32(value, bytes[0]); return true;
    // The cast brings back the sign: byte 0xFF reads as -1 here and as 255 for buffer_u8.
    case eBuffer_S8: SetInt32(value, static_cast<int8_t>(bytes[0])); return true;
    case eBuffer_U16: SetInt32(value, Load<uint16_t>(bytes)); return true;
    case eBuffer_S16: SetInt32(value, Load<int16_t>(bytes)); return true;
    // Values above 2147483647 do not fit an int32, so an unsigned 32-bit number is returned as an
    // int64.
    case eBuffer_U32: SetInt64(value, Load<uint32_t>(bytes)); return true;
    case eBuffer_S32: SetInt32(value, Load<int32_t>(bytes)); return true;
    case eBuffer_F32: SetNumber(value, Load<float>(bytes)); return true;
    case eBuffer_F64: SetNumber(value, Load<double>(bytes)); return true;
    case eBuffer_Bool: SetInt32(value, bytes[0]); return true;
    // The eight bytes are taken as signed, so a stored number from 2^63 up comes back negative.
    case eBuffer_U64: SetInt64(value, Load<int64_t>(bytes)); return true;
    default: return false;
  }
}

// The offset reduced into 0..size-1 (size > 0).
int32_t Reduce(int64_t offset, int32_t size) { return static_cast<int32_t>(offset % size); }

// Numbers start at 1 and are not reused, so a new buffer at a reused index can be told from the
// old one.
uint64_t NextSerial() {
  static uint64_t s_serial = 0;
  return ++s_serial;
}

int32_t ClampPosition(int64_t position) {
  if (position < 0) return 0;
  return position > INT32_MAX ? INT32_MAX : static_cast<int32_t>(position);
}

}  // namespace

bool Buffer_EncodeValue(int type, SValue* value, SBufferValueBytes* out) {
  switch (type) {
    case eBuffer_U8:
    // Both types keep just the low eight bits, so -1 and 255 store the same byte 0xFF.
    case eBuffer_S8: Store(out, static_cast<uint8_t>(Arg_GetInt32(value, 0))); return true;
    case eBuffer_U16: Store(out, static_cast<uint16_t>(Arg_GetUInt32(value, 0))); return true;
    case eBuffer_S16: Store(out, static_cast<uint16_t>(Arg_GetInt32(value, 0))); return true;
    case eBuffer_U32: Store(out, Arg_GetUInt32(value, 0)); return true;
    case eBuffer_S32: Store(out, Arg_GetInt32(value, 0)); return true;
    case eBuffer_F32: Store(out, Arg_GetFloat(value, 0)); return true;
    case eBuffer_F64: Store(out, Arg_GetReal(value, 0)); return true;
    case eBuffer_Bool: Store(out, static_cast<uint8_t>(Arg_GetBool(value, 0) ? 1 : 0)); return true;
    case eBuffer_U64: Store(out, Arg_GetInt64(value, 0)); return true;
    case eBuffer_String:
    case eBuffer_Text: {
      const char* text = Arg_GetString(value, 0);
      if (text == nullptr) return false;
      // buffer_string includes the closing zero and buffer_text does not: "abc" takes four bytes
      // or three.
      const size_t length = std::strlen(text) + (type == eBuffer_String ? 1 : 0);
      if (length > static_cast<size_t>(INT32_MAX)) return false;
      // Borrows the text without copying it, so the bytes have to be used while that text still
      // lives.
      out->bytes = reinterpret_cast<const uint8_t*>(text);
      out->size = static_cast<int32_t>(length);
      return true;
    }
    default: return false;
  }
}

// 0 stands for the text types, whose length depends on the value, and for unknown types.
int32_t Buffer_TypeSize(int type) {
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
    case eBuffer_Bool: return 1;
    case eBuffer_U16:
    case eBuffer_S16:
    case eBuffer_F16: return 2;
    case eBuffer_U32:
    case eBuffer_S32:
    case eBuffer_F32: return 4;
    case eBuffer_F64:
    case eBuffer_U64: return 8;
    default: return 0;
  }
}

// ---- construction ----

int32_t Buffer_Standard::RoundAlignment(int32_t requested) {
  // Rounds up to a power of two from 1 to 1024, which the mask in Allocate depends on: 5 gives 8,
  // 0 gives 1 and 3000 gives 1024.
  int32_t alignment = 1;
  while (alignment < requested && alignment < 1024) alignment *= 2;
  return alignment;
}

Buffer_Standard::Buffer_Standard() : m_serial(NextSerial()) { SetNumber(&m_scratch, 0); }

Buffer_Standard::Buffer_Standard(int32_t size, int type, int32_t alignment)
    : m_alignment(RoundAlignment(alignment)), m_type(type), m_serial(NextSerial()) {
  SetNumber(&m_scratch, 0);
  // A negative size becomes 0 and one above the limit is cut to it. The alignment has to be set by
  // now, as both the limit and Allocate use it.
  Allocate(std::clamp(size, 0, MaxSize(m_alignment)));
  // All the zero bytes count as used from the start, so a text read may look at the whole buffer.
  m_usedSize = m_size;
}

// Works directly on the caller's memory, with no copy and no shift to an aligned address. With
// ownsStorage the destructor releases the block through VD_FREE, so it has to come from the
// matching allocator.
Buffer_Standard::Buffer_Standard(void* data, int32_t size, int type, int32_t alignment, bool ownsStorage)
    : m_pStorage(static_cast<uint8_t*>(data)),
      m_allocated(std::max(size, 0)),
      m_pData(static_cast<uint8_t*>(data)),
      m_size(std::max(size, 0)),
      m_alignment(RoundAlignment(alignment)),
      m_type(type),
      m_usedSize(std::max(size, 0)),
      m_ownsStorage(ownsStorage),
      m_serial(NextSerial()) {
  SetNumber(&m_scratch, 0);
}

Buffer_Standard::~Buffer_Standard() {
  Value_Free(&m_scratch);
  if (m_ownsStorage && m_pStorage != nullptr) VD_FREE(m_pStorage);
}

// A fresh zero-filled storage block for the size; the old one is the
// caller's to release.
void Buffer_Standard::Allocate(int32_t size) {
  // The extra bytes leave room to move the data start up to an aligned address. For a block at
  // 0x1003 and an alignment of 16, the data starts 13 bytes in, at 0x1010.
  m_allocated = size + m_alignment;
  m_pStorage = static_cast<uint8_t*>(VD_CALLOC(m_allocated));
  const uintptr_t start = reinterpret_cast<uintptr_t>(m_pStorage);
  const uintptr_t mask = static_cast<uintptr_t>(m_alignment) - 1;
  m_pData = m_pStorage + (((start + mask) & ~mask) - start);
  m_size = size;
  m_ownsStorage = true;
}

// ---- the cursor ----

bool Buffer_Standard::AlignPosition() {
  int64_t position = m_position;
  if (m_alignment > 1) {
    // Rounds up the position counted over all laps, not the one inside the buffer. With size 10,
    // alignment 4, position 9 and phase 0, it moves to 12, which becomes position 2 with phase 2.
    const int64_t logical = position + m_phase;
    position = (logical + m_alignment - 1) / m_alignment * m_alignment - m_phase;
    if (position > INT32_MAX) return false;
  }
  if (m_type == eBuffer_Wrap && m_size > 0 && position >= m_size) {
    const int64_t wraps = position / m_size;
    position -= wraps * m_size;
    // Each lap adds the size modulo the alignment; reducing both factors first keeps the product
    // small.
    m_phase = static_cast<int32_t>((m_phase + (wraps % m_alignment) * (m_size % m_alignment)) % m_alignment);
  }
  m_position = static_cast<int32_t>(position);
  return true;
}

void Buffer_Standard::WriteAtPosition(const uint8_t* bytes, int32_t n) {
  // Outside wrap buffers nothing is checked here: the caller has to make sure that n bytes fit.
  if (m_type != eBuffer_Wrap) {
    if (n > 0) std::memcpy(m_pData + m_position, bytes, static_cast<size_t>(n));
    m_position += n;
    return;
  }
  // One byte at a time, since a value may straddle the end: two bytes at position 9 of a 10-byte
  // buffer go to 9 and 0, and the cursor ends at 1.
  for (int32_t i = 0; i < n; ++i) {
    m_pData[m_position] = bytes[i];
    StepWrapped();
  }
}

void Buffer_Standard::ReadAtPosition(uint8_t* bytes, int32_t n) {
  if (m_type != eBuffer_Wrap) {
    if (n > 0) std::memcpy(bytes, m_pData + m_position, static_cast<size_t>(n));
    m_position += n;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    bytes[i] = m_pData[m_position];
    StepWrapped();
  }
}

// One byte on in a wrap buffer: at the end back to the start, the phase
// counting the bytes passed.
void Buffer_Standard::StepWrapped() {
  // The position stays below the size after each byte, which is what makes the next index valid.
  if (++m_position >= m_size) {
    m_position = 0;
    m_phase = (m_phase + m_size) % m_alignment;
  }
}

int32_t Buffer_Standard::Seek(int base, int32_t offset) {
  switch (base) {
    case eSeek_Start:
      // May lie beyond the end: a grow buffer extends on the next write, a wrap buffer reduces it
      // when it aligns, and a read from the others fails.
      m_position = std::max(offset, 0);
      m_phase = 0;
      break;
    case eSeek_End:
      // The offset counts back from the end: 10 in a buffer of 100 gives 90, and more than the
      // size gives 0.
      m_position = m_size - std::min(std::max(offset, 0), m_size);
      m_phase = 0;
      break;
    case eSeek_Relative: {
      int64_t p = static_cast<int64_t>(m_position) + offset;
      if (m_type == eBuffer_Wrap && m_size > 0) {
        const int64_t a = m_alignment;
        if (p < 0) {
          // Rounds the laps up so that the position ends at 0 or above. With size 10, position 2
          // and offset -5, p is -3, one lap is added and the result is 7.
          const int64_t wraps = (-p + m_size - 1) / m_size;
          p += wraps * m_size;
          // Going back a lap takes the size off the phase; adding the alignment minus the
          // remainder does this without going negative.
          m_phase = static_cast<int32_t>((m_phase + (wraps % a) * (a - m_size % a)) % a);
        }
        if (p >= m_size) {
          const int64_t wraps = p / m_size;
          p -= wraps * m_size;
          m_phase = static_cast<int32_t>((m_phase + (wraps % a) * (m_size % a)) % a);
        }
      }
      m_position = ClampPosition(p);
      break;
    }
    default: break;
  }
  return m_position;
}

// ---- typed operations ----

bool Buffer_Standard::GrowFor(int64_t needed) {
  const int64_t limit = MaxSize(m_alignment);
  if (needed > limit) return false;
  // Starts from at least 1, as doubling 0 would never end. Doubling keeps repeated small writes
  // cheap: 100 bytes that need 350 go to 200 and then 400, and the limit caps the last step.
  int64_t size = std::max(m_size, 1);
  while (size < needed) size *= 2;
  return Resize(static_cast<int32_t>(std::min(size, limit)));
}

int Buffer_Standard::Write(int type, SValue* value) {
  // Returns 0 when written, -1 when the value cannot be encoded and -2 when there is no room. The
  // cursor keeps its aligned position even when the write then fails.
  if (!AlignPosition()) return -2;
  // A grow buffer may start at or past its end. An empty wrap buffer is turned away here, before
  // any byte is stored.
  if (m_position >= m_size && m_type != eBuffer_Grow) return -2;
  // Opened before the encoding and kept until the return, so a text that encoded.bytes points into
  // is still covered when it is copied.
  ArgTextScope texts;
  SBufferValueBytes encoded;
  if (!Buffer_EncodeValue(type, value, &encoded)) return -1;
  const int64_t end = static_cast<int64_t>(m_position) + encoded.size;
  if (end > m_size) {
    if (m_type == eBuffer_Grow) {
      if (!GrowFor(end)) return -2;
    } else if (m_type != eBuffer_Wrap) {
      return -2;
    }
  }
  WriteAtPosition(encoded.bytes, encoded.size);
  // The used size is a high-water mark: moving the cursor back and writing there does not lower
  // it.
  m_usedSize = std::min(std::max(m_usedSize, m_position), m_size);
  return 0;
}

bool Buffer_Standard::Read(int type, SValue* value) {
  SetNumber(value, 0);
  if (!AlignPosition() || m_position >= m_size) {
    // -3 in the value marks a read with no data left; a false return goes with it.
    SetNumber(value, -3);
    return false;
  }
  if (IsText(type)) {
    int32_t length = 0;
    if (m_position < m_usedSize) {
      // The text ends at its closing zero or at the used size, whichever comes first.
      length = String_BoundedLength(reinterpret_cast<const char*>(m_pData + m_position), m_usedSize - m_position);
    }
    // Copied out first because the bytes in the buffer may have no closing zero, which
    // Value_SetString needs from a C string.
    const std::string text(reinterpret_cast<const char*>(m_pData + m_position), static_cast<size_t>(length));
    Value_SetString(value, text.c_str());
    // Steps over the closing zero as well, so "abc" read at 0 leaves the cursor at 4.
    m_position = ClampPosition(static_cast<int64_t>(m_position) + length + 1);
    return true;
  }
  const int32_t n = Buffer_TypeSize(type);
  if (static_cast<int64_t>(m_position) + n > m_size && m_type != eBuffer_Wrap) {
    SetNumber(value, -3);
    return false;
  }
  // Eight bytes hold the largest size Buffer_TypeSize returns.
  uint8_t bytes[8];
  ReadAtPosition(bytes, n);
  return BufferDecode(type, bytes, value);
}

void Buffer_Standard::Peek(int32_t offset, int type, SValue* value) {
  SetNumber(value, 0);
  const int32_t n = Buffer_TypeSize(type);
  // A size of 0 turns away the text types and unknown types; the value then stays at real 0.
  if (offset < 0 || n == 0 || type == eBuffer_F16) return;
  uint8_t bytes[8];
  if (m_type == eBuffer_Wrap) {
    if (m_size <= 0) return;
    int32_t at = Reduce(offset, m_size);
    for (int32_t i = 0; i < n; ++i) {
      bytes[i] = m_pData[at];
      if (++at == m_size) at = 0;
    }
  } else {
    // The size is subtracted instead of added to the offset, and a buffer shorter than the value
    // gives a negative bound that refuses every offset.
    if (static_cast<int64_t>(offset) > static_cast<int64_t>(m_size) - n) return;
    std::memcpy(bytes, m_pData + offset, static_cast<size_t>(n));
  }
  BufferDecode(type, bytes, value);
}

void Buffer_Standard::Poke(int32_t offset, int type, SValue* value) {
  // The range test relies on the order of the enum, with buffer_u8 first and buffer_text last.
  if (offset < 0 || type < eBuffer_U8 || type > eBuffer_Text) return;
  ArgTextScope texts;
  SBufferValueBytes encoded;
  if (!Buffer_EncodeValue(type, value, &encoded)) return;
  const int32_t n = encoded.size;
  int64_t end = 0;
  if (m_type == eBuffer_Wrap) {
    if (m_size <= 0) return;
    int32_t at = Reduce(offset, m_size);
    // May pass the size when the bytes wrap: four bytes at 8 in a 10-byte buffer give 12, and the
    // used size is then capped at 10.
    end = static_cast<int64_t>(at) + n;
    for (int32_t i = 0; i < n; ++i) {
      m_pData[at] = encoded.bytes[i];
      if (++at == m_size) at = 0;
    }
  } else {
    // The second test matters for an empty text, whose zero bytes would otherwise be accepted at
    // an offset equal to the size.
    if (static_cast<int64_t>(offset) > static_cast<int64_t>(m_size) - n || offset >= m_size) return;
    std::memcpy(m_pData + offset, encoded.bytes, static_cast<size_t>(n));
    end = static_cast<int64_t>(offset) + n;
  }
  m_usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(m_usedSize, end), m_size));
}

bool Buffer_Standard::Resize(int32_t size) {
  if (size < 0 || size > MaxSize(m_alignment)) return false;
  uint8_t* oldStorage = m_pStorage;
  uint8_t* oldData = m_pData;
  const int32_t oldSize = m_size;
  // Has to be read before Allocate, which marks the storage as owned; otherwise a block borrowed
  // from a caller would be freed.
  const bool ownedOld = m_ownsStorage;
  // A new block is made even when shrinking, so pointers into the old data are not valid after a
  // resize. Bytes beyond the old size are zero.
  Allocate(size);
  const int32_t keep = std::min(oldSize, size);
  if (keep > 0) std::memcpy(m_pData, oldData, static_cast<size_t>(keep));
  if (ownedOld && oldStorage != nullptr) VD_FREE(oldStorage);
  // A cursor outside the new size goes back to the start, with a fresh phase.
  if (m_position >= size) {
    m_position = 0;
    m_phase = 0;
  }
  m_usedSize = std::min(std::max(m_usedSize, m_position), size);
  return true;
}

// ---- blocks ----

int32_t Buffer_Standard::WriteBlock(const void* bytes, int32_t elementSize, int32_t count) {
  // Computed in 64 bits so that a large element size times count cannot overflow before the range
  // check. The result is the number of bytes moved, not of elements, and 0 for a refused call.
  int64_t n = static_cast<int64_t>(elementSize) * count;
  if (bytes == nullptr || n < 1 || n > INT32_MAX) return 0;
  const uint8_t* from = static_cast<const uint8_t*>(bytes);
  if (m_type == eBuffer_Grow) {
    m_position = std::max(m_position, 0);
    // Grows to exactly the bytes needed, unlike the doubling of typed writes.
    if (m_position + n > m_size && !Resize(static_cast<int32_t>(m_position + n))) return 0;
  } else if (m_type == eBuffer_Wrap) {
    if (m_size < 1) return 0;
    m_position = Reduce(m_position, m_size);
    if (m_position + n > m_size) {
      // Copied in runs up to the end of the buffer. With size 10, position 7 and 25 bytes, the
      // runs are 3, 10, 10 and 2, the cursor ends at 2 and just the last 10 bytes survive.
      int64_t left = n;
      while (left > 0) {
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(left, m_size - m_position));
        std::memcpy(m_pData + m_position, from, static_cast<size_t>(chunk));
        from += chunk;
        left -= chunk;
        m_usedSize = std::min(std::max(m_usedSize, m_position + chunk), m_size);
        m_position = (m_position + chunk) % m_size;
      }
      return static_cast<int32_t>(n);
    }
  } else {
    if (m_size < 1) return 0;
    m_position = std::max(m_position, 0);
    if (m_position >= m_size) return 0;
    // The other types take what fits and drop the rest: five bytes at position 8 of 10 store two
    // and return 2.
    n = std::min<int64_t>(n, m_size - m_position);
  }
  std::memcpy(m_pData + m_position, from, static_cast<size_t>(n));
  m_usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(m_usedSize, m_position + n), m_size));
  m_position += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

// Mirrors WriteBlock, but is bounded by the size and not by the used size, so zero bytes never
// written may be returned. Asking a wrap buffer for more than its size repeats its bytes.
int32_t Buffer_Standard::ReadBlock(void* destination, int32_t elementSize, int32_t count) {
  int64_t n = static_cast<int64_t>(elementSize) * count;
  if (destination == nullptr || n < 1 || n > INT32_MAX) return 0;
  uint8_t* to = static_cast<uint8_t*>(destination);
  if (m_type == eBuffer_Wrap) {
    if (m_size < 1) return 0;
    m_position = Reduce(m_position, m_size);
    if (m_position + n > m_size) {
      int64_t left = n;
      while (left > 0) {
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(left, m_size - m_position));
        std::memcpy(to, m_pData + m_position, static_cast<size_t>(chunk));
        to += chunk;
        left -= chunk;
        m_position = (m_position + chunk) % m_size;
      }
      return static_cast<int32_t>(n);
    }
  } else {
    m_position = std::max(m_position, 0);
    if (m_position >= m_size) return 0;
    n = std::min<int64_t>(n, m_size - m_position);
  }
  std::memcpy(to, m_pData + m_position, static_cast<size_t>(n));
  m_position += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

// ---- Buffer_Fast ----

int Buffer_Fast::Write(int type, SValue* value) {
  // Handles single bytes alone, with no alignment or growth: -4 for another type, -2 at the end.
  if (type != eBuffer_U8) return -4;
  if (m_position >= m_size) return -2;
  m_pData[m_position++] = static_cast<uint8_t>(Arg_GetInt32(value, 0));
  return 0;
}

bool Buffer_Fast::Read(int type, SValue* value) {
  SetNumber(value, 0);
  // The value stays 0 on failure, without the -3 of the standard buffer, so the return value is
  // what tells an end from a stored zero.
  if (type != eBuffer_U8 || m_position >= m_size) return false;
  SetNumber(value, m_pData[m_position++]);
  return true;
}

void Buffer_Fast::Peek(int32_t offset, int type, SValue* value) {
  SetNumber(value, 0);
  if (type == eBuffer_U8 && offset >= 0 && offset < m_size) SetNumber(value, m_pData[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int type, SValue* value) {
  if (type == eBuffer_U8 && offset >= 0 && offset < m_size)
    m_pData[offset] = static_cast<uint8_t>(Arg_GetInt32(value, 0));
}

// ---- the table ----

namespace {

// A null entry is a free slot, and the position in the array is the index callers hold.
Buffer_Standard** s_buffers = nullptr;
int32_t s_slotCount = 0;

// The lowest empty slot, growing the table when there is none.
int32_t TakeSlot() {
  // The slot is found but not reserved: the caller has to store its buffer before the next call,
  // or the same slot is returned again.
  for (int32_t i = 0; i < s_slotCount; ++i) {
    if (s_buffers[i] == nullptr) return i;
  }
  const int32_t first = s_slotCount;
  // The table grows from 32 to 64, 128 and so on; existing indices stay valid because entries keep
  // their places.
  const int32_t count = s_slotCount == 0 ? 32 : s_slotCount * 2;
  // New bytes from the reallocation are zero: the new slots are empty.
  s_buffers = static_cast<Buffer_Standard**>(
      VD_REALLOC(s_buffers, sizeof(Buffer_Standard*) * static_cast<size_t>(count)));
  for (int32_t i = first; i < count; ++i) s_buffers[i] = nullptr;
  s_slotCount = count;
  return first;
}

}  // namespace

int32_t Buffer_Create(int32_t size, int type, int32_t alignment) {
  const int32_t slot = TakeSlot();
  switch (type) {
    case eBuffer_Fixed:
    case eBuffer_Grow:
    case eBuffer_Wrap:
    case eBuffer_VBuffer: s_buffers[slot] = new Buffer_Standard(size, type, alignment); return slot;
    case eBuffer_Fast: s_buffers[slot] = new Buffer_Fast(size, alignment); return slot;
    default:
      Runtime_Error("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                    "buffer_vbuffer");
      // The slot taken above is still null, so it remains free for the next buffer.
      return -1;
  }
}

int32_t Buffer_CreateOverMemory(void* data, int32_t size, bool ownsStorage) {
  const int32_t slot = TakeSlot();
  // An alignment of 1 keeps typed reads and writes packed, with no padding between values.
  s_buffers[slot] = new Buffer_Standard(data, size, eBuffer_Fixed, 1, ownsStorage);
  return slot;
}

IBuffer* Buffer_Get(int32_t index) { return Buffer_At(index); }

Buffer_Standard* Buffer_At(int32_t index) {
  if (index < 0 || index >= s_slotCount) return nullptr;
  return s_buffers[index];
}

// The table takes over the buffer: Buffer_Free or Buffer_DeleteAll deletes it later.
int32_t Buffer_Add(Buffer_Standard* buffer) {
  const int32_t slot = TakeSlot();
  s_buffers[slot] = buffer;
  return slot;
}

void Buffer_Free(int32_t index) {
  if (index < 0 || index >= s_slotCount) return;
  delete s_buffers[index];
  // Clearing the entry makes a second free of the same index harmless and opens the slot to
  // TakeSlot.
  s_buffers[index] = nullptr;
}

void Buffer_DeleteAll() {
  // Empties the slots but keeps the table and its size for later buffers.
  for (int32_t i = 0; i < s_slotCount; ++i) Buffer_Free(i);
}

int Buffer_WriteByIndex(int32_t index, int type, SValue* value) {
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) {
    Buffer_ReportError("Illegal Buffer Index");
    // The same -1 that Write returns for a value it cannot encode; here an error is reported as
    // well.
    return -1;
  }
  return buffer->Write(type, value);
}

void Buffer_ReportError(const char* text) {
  // With no hook set the message is dropped.
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
}
