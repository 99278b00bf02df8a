/*
 * Implements a growable byte stream, its hex, zlib and byte-permutation conversions, and the
 * replaceable file reader behind LoadFromFile. Typed writers pass through WriteBytes, which calls
 * Reserve for room before it copies and moves the position; readers check bounds first and advance
 * only after success. A buffer is either owned or a view into another stream, and writers turn a
 * view into an owned copy only when they must grow or when CopyFrom copies into it. The
 * permutation tables and the installed reader are globals shared by all streams.
 */
#include "core/stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "platform/os.h"

namespace {

constexpr uint64_t kMaxBlock = 0xFFFFFFFFull;  // MemoryManager sizes are 32-bit
constexpr uInt kInflateChunk = 16384;

// Stays non-null, because Stream_SetFileReader swaps a null argument for the default; LoadFromFile
// therefore calls it unchecked.
StreamFileReader s_fileReader = Stream_ReadFileByPath;

// Writes the low byte first whatever the host's byte order: 0x12345678 in 4 bytes becomes 78 56 34
// 12.
void StoreLE(uint8_t* p, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t LoadLE(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  // The cast to 64 bits comes before the shift, because shifting a promoted 32-bit int by 32 or
  // more is undefined.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A character's nibble: its low four bits, plus 9 for a letter.
unsigned HexValue(char c) {
  // '7' is 0x37 and gives 7; 'A' is 0x41 and gives 1 + 9 = 10; 'f' is 0x66 and gives 6 + 9 = 15.
  return (static_cast<unsigned char>(c) & 0x0Fu) + (IsAsciiLetter(c) ? 9u : 0u);
}

}  // namespace

uint8_t g_ScrambleTable[256];
uint8_t g_UnscrambleTable[256];

CStream::CStream(uint64_t capacity) : m_external(false), m_size(0), m_position(0), m_buffer(nullptr) {
  if (capacity > 0 && capacity <= kMaxBlock) {
    m_buffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(capacity), __FILE__, __LINE__, true));
    // The size is set only once the block exists, so an oversized capacity or a failed allocation
    // leaves an empty stream, which callers can tell by GetSize.
    if (m_buffer != nullptr) m_size = capacity;
  }
}

CStream::~CStream() { Free(); }

void CStream::Delete(CStream* stream) { delete stream; }

void CStream::Attach(void* buffer, uint64_t size) {
  m_buffer = static_cast<uint8_t*>(buffer);
  m_size = size;
  m_position = 0;
}

// Offsets are added modulo 2^64, so a negative one moves back: size 100, origin 2, offset -10
// gives 90. The result is not clamped; past the end, reads yield nothing and a write first grows
// the buffer.
uint64_t CStream::Seek(int64_t offset, int origin) {
  switch (origin) {
    case 0: m_position = static_cast<uint64_t>(offset); break;
    case 1: m_position += static_cast<uint64_t>(offset); break;
    case 2: m_position = m_size + static_cast<uint64_t>(offset); break;
    default: break;
  }
  return m_position;
}

void CStream::Free() {
  // A view keeps its fields, so code that wants to drop one has to overwrite buffer, size and flag
  // itself, as LoadFromFile and FromHexText do.
  if (m_external) return;
  MemoryManager::Free(m_buffer);
  m_buffer = nullptr;
  m_size = 0;
}

void CStream::Advance(uint32_t count) {
  m_position = (m_position & ~kMaxBlock) | static_cast<uint32_t>(Pos32() + count);
}

// The fields change only after the copy has succeeded, so a failure leaves the view as it was. An
// empty view simply becomes an empty owned stream.
bool CStream::MakeOwned() {
  if (!m_external) return true;
  uint8_t* copy = nullptr;
  if (m_buffer != nullptr && m_size > 0) {
    if (m_size > kMaxBlock) return false;
    copy = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(m_size), __FILE__, __LINE__, false));
    if (copy == nullptr) return false;
    std::memcpy(copy, m_buffer, m_size);
  } else {
    m_size = 0;
  }
  m_buffer = copy;
  m_external = false;
  return true;
}

bool CStream::Reserve(uint64_t count) {
  // Summed in 64 bits, so a position near 4 GB plus the count cannot wrap and pass the size test.
  const uint64_t needed = static_cast<uint64_t>(Pos32()) + count;
  if (needed <= m_size) return true;
  if (needed > kMaxBlock) return false;
  // A view cannot be reallocated: it becomes an owned copy before it grows.
  if (!MakeOwned()) return false;
  // With size 100, position 90 and 20 more bytes, 110 are needed and the buffer grows to 200. With
  // size 10, position 50 and 4 bytes, doubling is too little, so it becomes 54 and bytes 10 to 49
  // read as zero.
  const uint64_t newSize = std::max(std::min(2 * m_size, kMaxBlock), needed);
  uint8_t* grown = m_buffer == nullptr
      ? static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(newSize), __FILE__, __LINE__, false))
      : static_cast<uint8_t*>(MemoryManager::Realloc(m_buffer, static_cast<uint32_t>(newSize), __FILE__, __LINE__));
  if (grown == nullptr) return false;
  // The grown part reads as zero (the bytes between the old end and the position too).
  std::memset(grown + m_size, 0, newSize - m_size);
  m_buffer = grown;
  m_size = newSize;
  return true;
}

int64_t CStream::ReadBytes(void* destination, int64_t count) {
  const uint32_t pos = Pos32();
  // The position test must come before the subtraction below, which would wrap for a position past
  // the end. A short read is allowed: size 10, position 8, count 5 copies 2 bytes.
  if (destination == nullptr || count < 1 || pos >= m_size) return 0;
  const uint64_t n = std::min(static_cast<uint64_t>(count), m_size - pos);
  std::memcpy(destination, m_buffer + pos, n);
  Advance(static_cast<uint32_t>(n));
  return static_cast<int64_t>(n);
}

int32_t CStream::ReadInt32() {
  const uint32_t pos = Pos32();
  // The value is read whole or not at all. Since a stored 0 also returns 0, only the unmoved
  // position tells a failed read apart.
  if (static_cast<uint64_t>(pos) + 4 > m_size) return 0;
  const uint64_t v = LoadLE(m_buffer + pos, 4);
  Advance(4);
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

int64_t CStream::ReadInt64() {
  const uint32_t pos = Pos32();
  if (static_cast<uint64_t>(pos) + 8 > m_size) return 0;
  const uint64_t v = LoadLE(m_buffer + pos, 8);
  Advance(8);
  return static_cast<int64_t>(v);
}

double CStream::ReadDouble() {
  const uint32_t pos = Pos32();
  if (static_cast<uint64_t>(pos) + 8 > m_size) return 0.0;
  const uint64_t bits = LoadLE(m_buffer + pos, 8);
  Advance(8);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void CStream::ReadString(char** out) {
  if (out == nullptr) return;
  *out = nullptr;
  const uint32_t pos = Pos32();
  if (static_cast<uint64_t>(pos) + 4 > m_size) return;
  const uint64_t length = LoadLE(m_buffer + pos, 4);
  if (length == 0) {
    // An empty string still consumes its length word, so the next read starts at the following
    // field.
    Advance(4);
    return;
  }
  // A length word that promises more than the stream holds is not read.
  if (length > m_size - pos - 4) return;
  // One byte more than the text, requested zero-filled, supplies the terminator that the stream
  // does not store.
  char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(length + 1), __FILE__, __LINE__, true));
  if (text == nullptr) return;
  std::memcpy(text, m_buffer + pos + 4, length);
  Advance(static_cast<uint32_t>(4 + length));
  *out = text;
}

int64_t CStream::WriteBytes(const void* source, int64_t count) {
  if (source == nullptr || count < 1) return 0;
  const uint8_t* src = static_cast<const uint8_t*>(source);
  // The source may lie in this stream's own buffer, which growth can move.
  const bool inside = m_buffer != nullptr && src >= m_buffer && src < m_buffer + m_size;
  const uint64_t offset = inside ? static_cast<uint64_t>(src - m_buffer) : 0;
  if (!Reserve(static_cast<uint64_t>(count))) return 0;
  // Growth may have moved the buffer, so the source pointer is rebuilt from its saved offset.
  if (inside) src = m_buffer + offset;
  // A source inside this buffer can overlap the destination, which memcpy does not allow.
  std::memmove(m_buffer + Pos32(), src, static_cast<size_t>(count));
  Advance(static_cast<uint32_t>(count));
  return count;
}

void CStream::WriteInt32(int32_t value) {
  uint8_t bytes[4];
  StoreLE(bytes, static_cast<uint32_t>(value), 4);
  WriteBytes(bytes, 4);
}

void CStream::WriteInt64(int64_t value) {
  uint8_t bytes[8];
  StoreLE(bytes, static_cast<uint64_t>(value), 8);
  WriteBytes(bytes, 8);
}

void CStream::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t bytes[8];
  StoreLE(bytes, bits, 8);
  WriteBytes(bytes, 8);
}

// Null and "" are both written as a zero length word, and ReadString returns null for either.
// "abc" takes 7 bytes: 03 00 00 00 61 62 63.
void CStream::WriteString(const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(length)));
  if (length > 0) WriteBytes(text, static_cast<int64_t>(length));
}

// A count of 0 selects the whole-source copy even when asView is set; a negative count takes
// nothing.
int64_t CStream::CopyFrom(CStream* source, int64_t count, bool asView) {
  if (source == nullptr || source == this) return 0;
  const uint64_t sourcePos = source->Pos32();
  const uint64_t available = source->m_size > sourcePos ? source->m_size - sourcePos : 0;

  if (asView && count != 0) {
    // The stream shows the source's bytes: an owned buffer is released first.
    const uint64_t n = count < 0 ? 0 : std::min(static_cast<uint64_t>(count), available);
    Free();
    m_external = true;
    // The view points straight into the source's buffer, so the source must not grow, free or
    // replace that buffer while the view is in use.
    m_buffer = n > 0 ? source->m_buffer + sourcePos : nullptr;
    m_size = n;
    // The view starts positioned at its end, so a reader has to rewind it first, as Decompress
    // does.
    m_position = n;
    source->Advance(static_cast<uint32_t>(n));
    return static_cast<int64_t>(n);
  }

  // Copies are written into a buffer this stream owns.
  if (!MakeOwned()) return 0;
  if (count == 0) {
    source->m_position = 0;
    const int64_t written = WriteBytes(source->m_buffer, static_cast<int64_t>(source->m_size));
    source->m_position = source->m_size;
    return written;
  }
  const uint64_t n = count < 0 ? 0 : std::min(static_cast<uint64_t>(count), available);
  const int64_t written = WriteBytes(source->m_buffer + sourcePos, static_cast<int64_t>(n));
  // Advances by what was written, so a failed write leaves the source where it was and the copy
  // can be repeated.
  source->Advance(static_cast<uint32_t>(written));
  return written;
}

bool CStream::LoadFromFile(const char* name, int64_t skip) {
  Free();
  // A view is dropped: the file's bytes go into a buffer of our own.
  m_buffer = nullptr;
  m_size = 0;
  m_external = false;
  if (name == nullptr) return false;

  uint32_t length = 0;
  uint8_t* data = s_fileReader(name, &length);
  if (data == nullptr) return false;
  if (skip < 0 || static_cast<uint64_t>(skip) > length) {
    MemoryManager::Free(data);
    return false;
  }
  const uint32_t kept = length - static_cast<uint32_t>(skip);
  // A file with nothing left after the skip counts as success with a null buffer, unlike a file
  // that could not be read.
  if (kept == 0) {
    MemoryManager::Free(data);
    return true;
  }
  if (skip == 0) {
    // The reader's block is adopted without a copy and later freed by this stream, so an installed
    // reader must allocate it from MemoryManager.
    m_buffer = data;
  } else {
    m_buffer = static_cast<uint8_t*>(MemoryManager::Alloc(kept, __FILE__, __LINE__, false));
    if (m_buffer != nullptr) std::memcpy(m_buffer, data + skip, kept);
    MemoryManager::Free(data);
    if (m_buffer == nullptr) return false;
  }
  m_size = kept;
  return true;
}

void CStream::ToHexText(char** out) const {
  if (out == nullptr) return;
  *out = nullptr;
  // The position may lie past the end, so it is clamped to the bytes that exist.
  const uint64_t count = std::min<uint64_t>(Pos32(), m_size);
  if (count == 0 || 2 * count + 1 > kMaxBlock) return;
  static const char kDigits[] = "0123456789ABCDEF";
  char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(2 * count + 1), __FILE__, __LINE__, false));
  if (text == nullptr) return;
  for (uint64_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[m_buffer[i] >> 4];
    text[2 * i + 1] = kDigits[m_buffer[i] & 0x0F];
  }
  text[2 * count] = '\0';
  *out = text;
}

void CStream::FromHexText(const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  uint64_t count = 0;
  // Digits are taken in pairs and an odd last character is ignored: "ABC" gives the single byte
  // AB.
  for (size_t i = 0; i + 1 < length; i += 2) {
    if (IsHexDigit(text[i]) && IsHexDigit(text[i + 1])) ++count;
  }
  if (count > kMaxBlock) return;
  uint8_t* bytes = nullptr;
  if (count > 0) {
    bytes = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(count), __FILE__, __LINE__, false));
    if (bytes == nullptr) return;
    for (uint64_t i = 0; i < count; ++i) {
      bytes[i] = static_cast<uint8_t>((HexValue(text[2 * i]) << 4) + HexValue(text[2 * i + 1]));
    }
  }
  // Decoded first: the text may lie in the buffer being replaced.
  Free();
  m_external = false;
  m_buffer = bytes;
  m_size = count;
  m_position = 0;
}

CStream* CStream::Decompress() {
  const int32_t length = ReadInt32();
  const uint32_t pos = Pos32();
  const uint64_t remaining = m_size > pos ? m_size - pos : 0;
  // A negative length or one running past the end of the stream is a broken block.
  if (length < 0 || static_cast<uint64_t>(length) > remaining) return nullptr;

  CStream* input = new CStream(0);
  if (length > 0) {
    // The view avoids copying the compressed bytes, and CopyFrom also moves this stream past them.
    // With L = 20 at position 0, bytes 4 to 23 are inflated and the position ends at 24, ready for
    // a following block.
    input->CopyFrom(this, length, true);
  } else {
    input->CopyFrom(this, 0, false);
  }
  g_RunnerLog->Output("ZDecompressStream %d\n", length);

  input->m_position = 0;
  CStream* output = new CStream(0);
  const int result = Zlib_InflateStream(input, output);
  Delete(input);
  if (result != Z_OK) {
    Delete(output);
    return nullptr;
  }
  g_RunnerLog->Output("Done ZDecompressStream\n");
  output->m_position = 0;
  return output;
}

// Feeds the source to zlib in 16384-byte chunks and appends the output to the destination. After a
// successful init, each way out calls inflateEnd to release zlib's state.
int Zlib_InflateStream(CStream* source, CStream* destination) {
  if (source == nullptr || destination == nullptr) return Z_STREAM_ERROR;
  z_stream zs{};
  zs.zalloc = Zlib_Alloc;
  zs.zfree = Zlib_Free;
  zs.opaque = Z_NULL;
  int ret = inflateInit_(&zs, "1.2.3", static_cast<int>(sizeof(z_stream)));
  if (ret != Z_OK) return ret;

  unsigned char in[kInflateChunk];
  unsigned char out[kInflateChunk];
  do {
    const int64_t got = source->ReadBytes(in, kInflateChunk);
    // Input that ends before zlib's end marker leaves ret short of Z_STREAM_END, so truncated or
    // empty data is reported as Z_DATA_ERROR below.
    if (got == 0) break;
    zs.avail_in = static_cast<uInt>(got);
    zs.next_in = in;
    do {
      zs.avail_out = kInflateChunk;
      zs.next_out = out;
      ret = inflate(&zs, Z_NO_FLUSH);
      // No preset dictionary is ever supplied, so a request for one, which zlib reports as a
      // positive code, is turned into an error.
      if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
      if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
        inflateEnd(&zs);
        return ret;
      }
      // A completely filled output chunk may mean that more is pending, so the inner loop repeats
      // with the same input until inflate leaves room.
      const int64_t produced = kInflateChunk - zs.avail_out;
      if (produced > 0 && destination->WriteBytes(out, produced) != produced) {
        inflateEnd(&zs);
        return Z_ERRNO;
      }
    } while (zs.avail_out == 0);
  } while (ret != Z_STREAM_END);
  inflateEnd(&zs);
  return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

voidpf Zlib_Alloc(voidpf, uInt items, uInt size) {
  // The product is formed in 64 bits: 65536 items of 65536 bytes would wrap to 0 in 32 bits and
  // escape the limit.
  const uint64_t total = static_cast<uint64_t>(items) * size;
  if (total == 0 || total > kMaxBlock) return Z_NULL;
  return MemoryManager::Alloc(static_cast<uint32_t>(total), __FILE__, __LINE__, true);
}

void Zlib_Free(voidpf, voidpf address) { MemoryManager::Free(address); }

// The key drives a shuffle of the identity: for i from 255 down to 1 the
// entry i is swapped with an entry j <= i chosen by a 32-bit linear
// congruential sequence started at the key.
void Scramble_BuildTable(int32_t key) {
  for (int i = 0; i < 256; ++i) g_ScrambleTable[i] = static_cast<uint8_t>(i);
  uint32_t x = static_cast<uint32_t>(key);
  for (int i = 255; i > 0; --i) {
    x = x * 1103515245u + 12345u;
    // Takes the upper 16 bits, since the low bits of such a sequence repeat with short periods.
    // For key 0 the first x is 12345, whose upper half is 0, so entries 255 and 0 are swapped.
    const int j = static_cast<int>((x >> 16) % static_cast<uint32_t>(i + 1));
    std::swap(g_ScrambleTable[i], g_ScrambleTable[j]);
  }
  // Inverts the mapping: if byte 5 scrambles to 200, entry 200 of the inverse holds 5.
  for (int i = 0; i < 256; ++i) g_UnscrambleTable[g_ScrambleTable[i]] = static_cast<uint8_t>(i);
}

// Changes bytes in place without moving the position; on a view these are the source's own bytes.
// Size 100, start 90 and length 50 covers 90 to 99.
void CStream::Permute(const uint8_t* table, int64_t start, int64_t length) {
  if (start < 0 || static_cast<uint64_t>(start) >= m_size) return;
  const uint64_t from = static_cast<uint64_t>(start);
  const uint64_t end = length < 1 ? m_size : std::min(m_size, from + static_cast<uint64_t>(length));
  for (uint64_t i = from; i < end; ++i) m_buffer[i] = table[m_buffer[i]];
}

void CStream::Scramble(int32_t key, int64_t start, int64_t length) {
  // Both tables are global and rebuilt for each call, so two streams must not be scrambled or
  // descrambled at the same time.
  Scramble_BuildTable(key);
  Permute(g_ScrambleTable, start, length);
}

void CStream::Descramble(int32_t key, int64_t start, int64_t length) {
  Scramble_BuildTable(key);
  Permute(g_UnscrambleTable, start, length);
}

StreamFileReader Stream_SetFileReader(StreamFileReader reader) {
  const StreamFileReader previous = s_fileReader;
  s_fileReader = reader != nullptr ? reader : Stream_ReadFileByPath;
  // Handing this value back to Stream_SetFileReader undoes a temporary replacement.
  return previous;
}

uint8_t* Stream_ReadFileByPath(const char* name, uint32_t* sizeOut) {
  if (sizeOut != nullptr) *sizeOut = 0;
  if (name == nullptr) return nullptr;
  FILE* file = os::OpenRegularFile(name, "rb");
  if (file == nullptr) return nullptr;
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || info.st_size < 0 ||
      static_cast<uint64_t>(info.st_size) >= kMaxBlock) {
    std::fclose(file);
    return nullptr;
  }
  const uint32_t length = static_cast<uint32_t>(info.st_size);
  // One byte at least, so that an empty file still gives a block.
  uint8_t* data = static_cast<uint8_t*>(MemoryManager::Alloc(length > 0 ? length : 1, __FILE__, __LINE__, false));
  // Fewer bytes than fstat reported counts as failure, so a caller never receives a partly filled
  // block.
  if (data == nullptr || std::fread(data, 1, length, file) != length) {
    MemoryManager::Free(data);
    std::fclose(file);
    return nullptr;
  }
  std::fclose(file);
  if (sizeOut != nullptr) *sizeOut = length;
  return data;
}
