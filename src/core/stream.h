// CStream: the runtime's growable in-memory byte stream with one read/write
// position. It owns its buffer (from MemoryManager) unless it is a view into
// another stream's buffer. Integers and doubles are stored little-endian;
// strings as a 32-bit byte length followed by the bytes, no terminator.
//
// Reads and writes use the low 32 bits of the position; streams stay below
// 4 GB. Every reader checks the bounds of the buffer: a read that does not
// fit returns 0 / nothing and leaves the position where it was.
#pragma once

#include <cstdint>

#include <zlib.h>

class CStream {
 public:
  // Zero-filled owned buffer of capacity bytes (none for 0), position 0.
  explicit CStream(uint64_t capacity = 0);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // Uses buffer/size from now on, position 0. The external flag is left as
  // it is: set m_external first to show memory that the stream must not free.
  // An owned buffer held before is not freed (call Free first).
  void Attach(void* buffer, uint64_t size);

  uint8_t* GetBuffer() const { return m_buffer; }
  uint64_t GetSize() const { return m_size; }
  uint32_t GetPosition() const { return static_cast<uint32_t>(m_position); }
  void SetPosition(uint32_t position) { m_position = position; }
  // origin 0: from the start, 1: from the position, 2: from the size; any
  // other origin leaves the position unchanged. Returns the new position.
  uint64_t Seek(int64_t offset, int origin);

  // Frees an owned buffer (buffer null, size 0; the position stays). A view
  // is left alone.
  void Free();
  // Free, then the object itself.
  static void Delete(CStream* stream);

  // Copies min(count, size - position) bytes and advances by that many.
  int64_t ReadBytes(void* destination, int64_t count);
  int64_t ReadBlock(void* destination, int64_t count) { return ReadBytes(destination, count); }
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadDouble();
  // A new zero-terminated text (MemoryManager; the caller frees it) in *out.
  // A length of 0, a missing length word or a length larger than the bytes
  // that remain give null; in the last two cases the position is unchanged.
  void ReadString(char** out);

  // Stores count bytes at the position and advances; grows the buffer to
  // max(2 x size, position + count). 0 when nothing could be written.
  int64_t WriteBytes(const void* source, int64_t count);
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteDouble(double value);
  void WriteString(const char* text);

  // count 0: the whole source (from its byte 0) is written at this stream's
  // position and the source's position becomes its size. asView with a count:
  // this stream becomes a view of the source's next count bytes (clamped to
  // what the source holds). Otherwise up to count bytes are copied from the
  // source's position. Returns the number of bytes taken from the source.
  int64_t CopyFrom(CStream* source, int64_t count, bool asView);

  // Replaces the contents with the file's bytes after the first skip bytes,
  // read through the stream file reader (see Stream_SetFileReader). The
  // position is kept. False, with the stream left empty, when the file
  // cannot be read or is shorter than skip.
  bool LoadFromFile(const char* name, int64_t skip);

  // *out: a new text of two upper-case hex digits per byte for the bytes
  // before the position; null for position 0.
  void ToHexText(char** out) const;
  // Replaces the contents with the bytes the hex text spells (either case);
  // position 0.
  void FromHexText(const char* text);

  // Reads a length word L and inflates the next L bytes (L = 0: the whole
  // stream from its first byte). A new stream at position 0, or null.
  CStream* Decompress();

  // Byte permutation of stored script text: Scramble replaces each byte in
  // [start, start + length) by its image under the key's permutation,
  // Descramble by its inverse image. length < 1 means up to the size.
  void Scramble(int32_t key, int64_t start, int64_t length);
  void Descramble(int32_t key, int64_t start, int64_t length);

  bool m_external;      // the buffer belongs to somebody else (a view)
  uint64_t m_size;      // bytes in the buffer (and its allocated size)
  uint64_t m_position;  // next byte read or written
  uint8_t* m_buffer;    // null when empty

 private:
  uint32_t Pos32() const { return static_cast<uint32_t>(m_position); }
  void Advance(uint32_t count);
  // Makes sure count bytes fit at the position; false when the buffer cannot grow.
  bool Reserve(uint64_t count);
  // Turns a view into an owned copy of the bytes it shows.
  bool MakeOwned();
  void Permute(const uint8_t* table, int64_t start, int64_t length);
};

// Inflates the zlib data from source's position to its end into destination:
// 0, or a zlib error code.
int Zlib_InflateStream(CStream* source, CStream* destination);
// zlib allocation callbacks over MemoryManager.
voidpf Zlib_Alloc(voidpf opaque, uInt items, uInt size);
void Zlib_Free(voidpf opaque, voidpf address);

// The permutation of the 256 byte values for a key and its inverse, rebuilt
// by each Scramble_BuildTable.
extern uint8_t g_ScrambleTable[256];
extern uint8_t g_UnscrambleTable[256];
void Scramble_BuildTable(int32_t key);

// Reads a whole file: a new MemoryManager block (the caller frees it) and
// its size, or null when the file cannot be read.
using StreamFileReader = uint8_t* (*)(const char* name, uint32_t* sizeOut);
// Installs the reader used by CStream::LoadFromFile (null restores the
// default, which opens the name as a path); returns the previous one.
StreamFileReader Stream_SetFileReader(StreamFileReader reader);
// The default reader: the file at the path, read whole.
uint8_t* Stream_ReadFileByPath(const char* name, uint32_t* sizeOut);
