// The operations of a buffer on whole regions of bytes: the general region
// copy, copies between buffers, extraction, fill, digests, base64 and the
// pixels of surfaces. None of them moves the position.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/digest.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "core/value_text.h"
#include "storage/buffer.h"
#include "storage/buffer_value.h"

namespace {

// x taken into 0..size-1 (size > 0).
int64_t Wrap(int64_t x, int64_t size) {
  // The remainder takes the sign of x, so a negative x needs size added: -3 with size 10 gives -3,
  // then 7.
  const int64_t r = x % size;
  return r < 0 ? r + size : r;
}

// Where a region copy writes: a buffer (which may grow and keeps a used
// size) or a plain block.
struct SCopyTarget {
  // When this is set, bytes and size are ignored and the buffer's own members are used.
  Buffer_Standard* buffer;
  uint8_t* bytes;
  int32_t size;

  // Reads the pointer at the time of the call, since a Resize in between may have changed it;
  // CopyRegion therefore asks for it only after growing.
  uint8_t* Data() const { return buffer != nullptr ? buffer->m_pData : bytes; }
  int32_t Size() const { return buffer != nullptr ? buffer->m_size : size; }
  void Used(int64_t end) const {
    if (buffer != nullptr) buffer->RaiseUsedSize(end);
  }
};

// Settles the source window first, then the destination window, then copies in one piece or in
// chunks. Returns the destination position after the last byte written, or -1 when nothing could
// be done. growthRefused, if given, is set only when growing failed, which lets CopyIn tell that
// apart from the other -1 cases.
int32_t CopyRegion(const SCopyTarget& to, const uint8_t* source, int32_t sourceSize, int32_t sourceOffset,
                   int32_t count, int32_t destinationOffset, bool grow, bool destinationWraps, bool sourceWraps,
                   bool* growthRefused) {
  if ((to.buffer == nullptr && to.bytes == nullptr) || source == nullptr || sourceSize < 1) return -1;
  // Positions and counts are 64-bit from here on, so sums such as at + n cannot overflow.
  int64_t n = count < 0 ? sourceSize : count;
  int64_t from = sourceOffset;
  bool sourceWrapping = false;
  if (sourceWraps) {
    from = Wrap(from, sourceSize);
    // With a source of 10 bytes, offset 8 and count 5, 13 exceeds 10, so the copy takes bytes 8
    // and 9 and then 0 to 2.
    sourceWrapping = from + n > sourceSize;
  } else {
    // Valid because sourceSize is at least 1. With 10 bytes, offset 7 and count -1, n starts as 10
    // and is cut to 3.
    from = std::clamp<int64_t>(from, 0, sourceSize - 1);
    n = std::min<int64_t>(n, sourceSize - from);
  }
  int64_t at = destinationOffset;
  bool destinationWrapping = false;
  // The plain-block caller passes false for grow, so to.buffer is set wherever it is used in this
  // branch.
  if (grow) {
    at = std::max<int64_t>(at, 0);
    if (at + n > to.Size()) {
      // The limit is tested before the cast, so the value given to Resize is within what the
      // buffer's alignment permits.
      if (at + n > Buffer_Standard::MaxSize(to.buffer->m_alignment) ||
          !to.buffer->Resize(static_cast<int32_t>(at + n))) {
        if (growthRefused != nullptr) *growthRefused = true;
        return -1;
      }
    }
    // After growth the region fits, so this only selects the chunk loop; the visible difference is
    // that a copy ending exactly at the buffer's end returns 0 instead of the size.
    destinationWrapping = destinationWraps;
  } else {
    const int64_t size = to.Size();
    if (size < 1) return -1;
    if (destinationWraps) {
      at = Wrap(at, size);
      // With size 8, position 6 and n 5, the loop writes 2 bytes at 6 and 3 at 0, and returns 3.
      destinationWrapping = at + n > size;
    } else {
      at = std::max<int64_t>(at, 0);
      // A start past the end is refused, whereas a negative one was moved to 0 just above.
      if (at >= size) return -1;
      n = std::min<int64_t>(n, size - at);
    }
  }
  // Fetched only now, after any Resize.
  uint8_t* data = to.Data();
  const int64_t size = to.Size();
  if (!sourceWrapping && !destinationWrapping) {
    if (n > 0) std::memcpy(data + at, source + from, static_cast<size_t>(n));
    to.Used(at + n);
    return static_cast<int32_t>(at + n);
  }
  // In chunks up to the end of either side, each side going on at its start.
  while (n > 0) {
    // Both positions are below their sizes whenever n is above 0, so each chunk is at least one
    // byte and the loop ends. A wrapping source repeats if n is larger than it: 3 bytes with n 7
    // are read as 3, 3 and 1.
    const int64_t chunk = std::min({n, size - at, sourceSize - from});
    std::memcpy(data + at, source + from, static_cast<size_t>(chunk));
    // Called before the position goes back to 0, so a copy that wraps marks the buffer as used up
    // to its end.
    to.Used(at + chunk);
    n -= chunk;
    at += chunk;
    from += chunk;
    // Without wrap-around the position must stay at size, since it is the value returned.
    if (at == size && destinationWraps) at = 0;
    if (from == sourceSize) from = 0;
  }
  return static_cast<int32_t>(at);
}

// Lower-case hexadecimal text of the bytes into out (2 x count + 1 chars).
void Hex(const uint8_t* bytes, size_t count, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < count; ++i) {
    // High four bits first, so byte 0x3f becomes "3f".
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * count] = '\0';
}

// The old value is freed and the fields are cleared before the new string goes in, so out must
// hold a valid value on entry.
void SetString(SValue* out, const char* text) {
  Value_Free(out);
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNDEFINED;
  Value_InitString(out, text);
}

}  // namespace

// Passes no growthRefused, so a refused growth returns the same -1 as an unusable region.
int32_t Buffer_CopyRegion(Buffer_Standard* destination, const uint8_t* source, int32_t sourceSize, int32_t sourceOffset,
                          int32_t count, int32_t destinationOffset, bool grow, bool destinationWraps,
                          bool sourceWraps) {
  if (destination == nullptr) return -1;
  return CopyRegion(SCopyTarget{destination, nullptr, 0}, source, sourceSize, sourceOffset, count, destinationOffset,
                    grow, destinationWraps, sourceWraps, nullptr);
}

int32_t Buffer_CopyMemoryRegion(uint8_t* destination, int32_t destinationSize, const uint8_t* source,
                                int32_t sourceSize, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                                bool destinationWraps, bool sourceWraps) {
  // Checked here as well as in CopyRegion; a plain block has a fixed size, so it is never grown.
  if (destination == nullptr) return -1;
  return CopyRegion(SCopyTarget{nullptr, destination, destinationSize}, source, sourceSize, sourceOffset, count,
                    destinationOffset, false, destinationWraps, sourceWraps, nullptr);
}

void Buffer_Standard::RaiseUsedSize(int64_t end) {
  // Raises to end but not past m_size: with 10 used and size 12, an end of 14 gives 12 and an end
  // of 5 leaves 10.
  m_usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(m_usedSize, end), m_size));
}

bool Buffer_Standard::CopyIn(const uint8_t* bytes, int32_t length, int32_t sourceOffset, int32_t count,
                             int32_t destinationOffset) {
  if (bytes == nullptr) return false;
  bool refused = false;
  // Only a refused growth makes CopyIn false. A start past the end of a fixed buffer, or a length
  // of 0, copies nothing and still returns true.
  CopyRegion(SCopyTarget{this, nullptr, 0}, bytes, length, sourceOffset, count, destinationOffset,
             m_type == eBuffer_Grow || m_size == 0, m_type == eBuffer_Wrap, false, &refused);
  return !refused;
}

void Buffer_Standard::Copy(int32_t sourceOffset, int32_t size, Buffer_Standard* destination,
                           int32_t destinationOffset) {
  if (destination == nullptr) return;
  // Each side wraps by its own buffer's type, so a wrap source can supply more bytes than it
  // holds.
  Buffer_CopyRegion(destination, m_pData, m_size, sourceOffset, size, destinationOffset,
                    destination->m_type == eBuffer_Grow || destination->m_size == 0,
                    destination->m_type == eBuffer_Wrap, m_type == eBuffer_Wrap);
}

namespace {

// The start and length of a region as ExtractRegion and the digests take it
// (see ExtractRegion in buffer.h); a buffer of size 0 has none.
void BufferRegion(int32_t bufferSize, int32_t offset, int32_t size, bool wraps, int32_t* start, int64_t* length) {
  *start = 0;
  *length = 0;
  if (bufferSize <= 0) return;
  // With 10 bytes, offset -2 and size 5, wrapping gives start 8 and length 5, while clamping gives
  // start 0 and length 5. Only a wrapped length may exceed the buffer size.
  if (wraps) {
    *start = static_cast<int32_t>(Wrap(offset, bufferSize));
    *length = size < 0 ? bufferSize : size;
  } else {
    *start = std::clamp(offset, 0, bufferSize - 1);
    *length = size < 0 ? bufferSize - *start : std::min<int64_t>(size, bufferSize - *start);
  }
}

// Calls f(bytes, count) for the region's pieces in order, going on at the
// buffer's start at its end.
template <class F>
void ForEachPiece(const uint8_t* data, int32_t bufferSize, int32_t start, int64_t length, F&& f) {
  int64_t at = start;
  while (length > 0) {
    // The start lies inside the buffer whenever length is above 0, so the chunk is at least 1. For
    // 10 bytes, start 8 and length 5, f is called with 2 bytes and then with 3.
    const int64_t chunk = std::min<int64_t>(length, bufferSize - at);
    f(data + at, static_cast<size_t>(chunk));
    length -= chunk;
    at += chunk;
    if (at == bufferSize) at = 0;
  }
}

}  // namespace

// The caller owns the returned block and must release it with VD_FREE, also when the length is 0.
bool Buffer_Standard::ExtractRegion(uint8_t** bytes, int32_t* length, int32_t offset, int32_t size, bool wraps) {
  if (bytes == nullptr || length == nullptr) return false;
  int32_t start = 0;
  int64_t n = 0;
  BufferRegion(m_size, offset, size, wraps, &start, &n);
  n = std::min<int64_t>(n, INT32_MAX);
  // At least one byte is requested, so an empty region still gets a block of its own.
  uint8_t* block = static_cast<uint8_t*>(VD_CALLOC(static_cast<size_t>(std::max<int64_t>(n, 1))));
  uint8_t* to = block;
  ForEachPiece(m_pData, m_size, start, n, [&to](const uint8_t* piece, size_t count) {
    std::memcpy(to, piece, count);
    to += count;
  });
  *bytes = block;
  *length = static_cast<int32_t>(n);
  return true;
}

void Buffer_Standard::Fill(int32_t offset, int32_t size, int type, SValue* value, int32_t stride, bool zeroGaps) {
  if (m_size <= 0) return;
  ArgTextScope texts;
  SBufferValueBytes element;
  // The value is encoded before any byte changes, so one that cannot be encoded leaves the buffer
  // as it was.
  if (value == nullptr || !Buffer_EncodeValue(type, value, &element)) return;
  const bool wraps = m_type == eBuffer_Wrap;
  int64_t range = size < 0 ? m_size : size;
  int64_t start = offset;
  if (wraps) {
    start = Wrap(start, m_size);
  } else {
    // Unlike the region copy, a start outside the buffer is not clamped here; the fill does
    // nothing.
    if (start < 0 || start >= m_size) return;
    range = std::min<int64_t>(range, m_size - start);
  }
  int64_t length = element.size;
  // Cut to the stride so that neighbours do not overlap: an 8-byte element with stride 4 writes
  // only its first 4 bytes.
  if (stride >= 1) length = std::min<int64_t>(length, stride);
  // Writes count bytes (or zeros when bytes is null) at the walk's position
  // `at` bytes after the start.
  auto put = [this, start](int64_t at, const uint8_t* bytes, int64_t count) {
    int64_t position = start + at;
    while (count > 0) {
      // The piece is split wherever it crosses the buffer's end. Without wrap-around the range was
      // already cut to fit, so this changes nothing there.
      position = Wrap(position, m_size);
      const int64_t chunk = std::min<int64_t>(count, m_size - position);
      if (bytes != nullptr) {
        std::memcpy(m_pData + position, bytes, static_cast<size_t>(chunk));
        bytes += chunk;
      } else {
        std::memset(m_pData + position, 0, static_cast<size_t>(chunk));
      }
      count -= chunk;
      position += chunk;
    }
  };
  // The first placement at or after `at` bytes into the walk.
  auto placement = [this, start, stride](int64_t at) {
    // Strides are counted from the start of the fill: 5 bytes in with stride 4 gives 8.
    if (stride >= 1) return (at + stride - 1) / stride * stride;
    const int64_t logical = start + at;
    // Alignment is counted from the start of the buffer instead: a fill starting at 3 with
    // alignment 4 places its first element at 4, which is 1 byte into the walk.
    return (logical + m_alignment - 1) / m_alignment * m_alignment - start;
  };
  int64_t passed = 0;
  while (passed < range) {
    // Each pass either crosses a gap or writes one element. With 10 bytes, alignment 4 and a
    // 2-byte element, elements go to 0, 4 and 8, and bytes 2-3 and 6-7 are gaps.
    const int64_t next = placement(passed);
    if (next > passed) {
      const int64_t gapEnd = std::min(next, range);
      if (zeroGaps) put(passed, nullptr, gapEnd - passed);
      passed = gapEnd;
      continue;
    }
    // An element that does not fit whole is not written, and a length of 0 must end the loop
    // because it would make no progress.
    if (length < 1 || passed + length > range) break;
    put(passed, element.bytes, length);
    passed += length;
  }
  RaiseUsedSize(start + passed);
}

namespace {

// Calls update(bytes, count) over the digest region of the buffer: a wrap
// buffer continues from its start, other buffers clamp as ExtractRegion
// does without wrap-around.
template <class F>
void DigestRegion(const Buffer_Standard& buffer, int32_t offset, int32_t size, F&& update) {
  int32_t start = 0;
  int64_t n = 0;
  BufferRegion(buffer.m_size, offset, size, buffer.m_type == eBuffer_Wrap, &start, &n);
  // The pieces go to the digest one after another, so a region that wraps is hashed without first
  // being joined in a copy.
  ForEachPiece(buffer.m_pData, buffer.m_size, start, n, update);
}

}  // namespace

void Buffer_Standard::MD5(SValue* out, int32_t offset, int32_t size) {
  // A buffer of size 0 leaves out unchanged rather than giving the digest of no bytes.
  if (out == nullptr || m_size <= 0) return;
  Md5Context context;
  Md5Init(&context);
  DigestRegion(*this, offset, size,
               [&context](const uint8_t* piece, size_t count) { Md5Update(&context, piece, count); });
  Md5Final(&context);
  // 16 bytes make 32 digits, plus the terminator.
  char text[33];
  Hex(context.digest, 16, text);
  SetString(out, text);
}

void Buffer_Standard::SHA1(SValue* out, int32_t offset, int32_t size) {
  if (out == nullptr || m_size <= 0) return;
  Sha1Context context;
  Sha1Init(&context);
  DigestRegion(*this, offset, size,
               [&context](const uint8_t* piece, size_t count) { Sha1Update(&context, piece, count); });
  Sha1Final(&context);
  // The five digest words, most significant digit first.
  char text[41];
  // Each call writes 8 digits and a terminator that the next call overwrites; the last one lands
  // at index 40, which is why text has 41 chars. The padding keeps leading zeros.
  for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", context.state[i]);
  SetString(out, text);
}

void Buffer_Standard::Base64Encode(SValue* out, int32_t offset, int32_t size) {
  if (out == nullptr) return;
  uint8_t* bytes = nullptr;
  int32_t length = 0;
  ExtractRegion(&bytes, &length, offset, size, false);
  // Room for the padded text and a terminator: 4 bytes need 8 + 1 chars, and 16 / 3 + 4 gives 9.
  // The 64-bit product keeps long regions from overflowing.
  const int64_t capacity = static_cast<int64_t>(length) * 4 / 3 + 4;
  char* text = static_cast<char*>(VD_CALLOC(static_cast<size_t>(capacity)));
  Base64_Encode(bytes, length, text);
  SetString(out, text);
  VD_FREE(text);
  VD_FREE(bytes);
}

bool Buffer_Standard::Base64Decode(const char* text, int32_t destinationOffset, int32_t count) {
  if (text == nullptr) return false;
  const int64_t capacity = static_cast<int64_t>(std::strlen(text)) * 3 / 4 + 4;
  // CopyIn takes a 32-bit length, so a larger block is refused before it is allocated.
  if (capacity > INT32_MAX) return false;
  auto* block = static_cast<uint8_t*>(VD_CALLOC(static_cast<size_t>(capacity)));
  Base64_Decode(text, block, capacity, false);
  const bool copied = CopyIn(block, static_cast<int32_t>(capacity), 0, count, destinationOffset);
  VD_FREE(block);
  return copied;
}

void Buffer_Standard::GetSurface(int32_t surface, int32_t, int32_t offset, int32_t modulo) {
  int32_t width = 0, height = 0;
  if (!Surface_GetSize(surface, &width, &height) || width <= 0 || height <= 0) return;
  // Every row must lie inside the buffer.
  const int64_t row = int64_t{4} * width;
  const int64_t step = row + modulo;
  // A negative modulo can make step negative, so the last row may be the lowest. With width 10,
  // height 3, modulo -80 and offset 80, the step is -40, first is 0 and end is 120.
  const int64_t first = std::min<int64_t>(offset, offset + (height - 1) * step);
  const int64_t end = std::max<int64_t>(offset, offset + (height - 1) * step) + row;
  if (first < 0 || end > m_size) return;
  auto* pixels = static_cast<uint8_t*>(VD_MALLOC(static_cast<size_t>(row * height)));
  // Pixels arrive tightly packed in a temporary block and are then spread by step, so a failed
  // read leaves the buffer untouched.
  if (Surface_ReadPixels(surface, pixels)) {
    for (int64_t y = 0; y < height; ++y)
      std::memcpy(m_pData + offset + y * step, pixels + y * row, static_cast<size_t>(row));
  }
  VD_FREE(pixels);
}

void Buffer_Standard::SetSurface(int32_t surface, int32_t offset, int32_t) {
  int32_t width = 0, height = 0;
  if (!Surface_GetSize(surface, &width, &height) || width <= 0 || height <= 0) return;
  // The rows are taken as contiguous, 4 bytes a pixel, and the sum is 64-bit so that a large
  // surface cannot overflow the test.
  if (offset < 0 || int64_t{offset} + int64_t{4} * width * height > m_size) return;
  Surface_WritePixels(surface, m_pData + offset);
}
