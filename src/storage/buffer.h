// Binary buffers: blocks of bytes that scripts address by index and read and
// write as typed values at a cursor with alignment, growth and wrap-around,
// and the table that maps indices to buffers.
//
// Buffer_Standard serves the types eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap
// and eBuffer_VBuffer (which behaves as eBuffer_Fixed); Buffer_Fast, type
// eBuffer_Fast, reads and writes single bytes without alignment and is
// otherwise a fixed buffer. Every buffer in the table is a Buffer_Standard.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/ibuffer.h"
#include "core/value.h"

class Buffer_Standard : public IBuffer {
 public:
  // The largest size a buffer of the alignment can have (its storage is
  // size + alignment bytes and the count is a signed 32-bit number).
  static int32_t MaxSize(int32_t alignment) { return INT32_MAX - alignment; }
  // The alignment a request gives: the smallest power of two not below it,
  // 1 for requests below 2, at most 1024.
  static int32_t RoundAlignment(int32_t requested);

  // Empty: no storage, size 0, alignment 1, eBuffer_Grow, nothing used.
  Buffer_Standard();
  // Owning: size + alignment zero bytes, the data aligned within them; a new
  // buffer counts as fully used. A negative size is taken as 0 and a size
  // above MaxSize as MaxSize.
  Buffer_Standard(int32_t size, int type, int32_t alignment);
  // Over memory: the bytes are used where they are (not aligned), all
  // counted as used. Owned memory must come from the engine allocator; it is
  // released with the buffer.
  Buffer_Standard(void* data, int32_t size, int type, int32_t alignment, bool ownsStorage);
  ~Buffer_Standard() override;
  Buffer_Standard(const Buffer_Standard&) = delete;
  Buffer_Standard& operator=(const Buffer_Standard&) = delete;

  int Write(int type, SValue* value) override;
  bool Read(int type, SValue* value) override;
  int32_t Seek(int base, int32_t offset) override;
  int32_t Tell() const override { return m_position; }
  void Peek(int32_t offset, int type, SValue* value) override;
  void Poke(int32_t offset, int type, SValue* value) override;
  bool Resize(int32_t size) override;
  int32_t WriteBlock(const void* bytes, int32_t elementSize, int32_t count) override;
  int32_t ReadBlock(void* destination, int32_t elementSize, int32_t count) override;
  int32_t GetSize() const override { return m_size; }
  int32_t GetUsedSize() const override { return m_usedSize; }
  uint8_t* GetData() override { return m_pData; }
  int GetType() const override { return m_type; }

  // ---- files (buffer_file.cpp). Buffer files hold the raw bytes of a
  // region, no header.
  // Writes the region, taken as ExtractRegion takes it without wrap-around,
  // to the file name mapped into the save area; true when it was written. A
  // failed write is logged.
  bool Save(const char* fileName, int32_t offset, int32_t size);
  // Reads the file (the save area first, then the game's own files) and
  // copies sourceSize bytes of it from sourceOffset (-1: to its end) in at
  // destinationOffset by CopyIn's rules. False for a name beginning
  // "http://" or "https://", a missing or unreadable file, and a growing
  // buffer that cannot take the bytes (nothing is then allocated for it).
  bool Load(const char* fileName, int32_t sourceOffset, int32_t sourceSize, int32_t destinationOffset);
  // Buffer_CopyRegion of the bytes into this buffer, growing when it is a
  // grow buffer or has size 0, wrapping when it is a wrap buffer, the source
  // not wrapping. False without bytes or when growing would pass MaxSize
  // (nothing copied); true otherwise, whatever was copied.
  bool CopyIn(const uint8_t* bytes, int32_t length, int32_t sourceOffset, int32_t count, int32_t destinationOffset);

  // ---- regions (buffer_region.cpp); none of them moves the position.
  // Buffer_CopyRegion from this buffer into the destination: growing when
  // it is a grow buffer or has size 0, wrapping on either side that is a
  // wrap buffer. Nothing without a destination.
  void Copy(int32_t sourceOffset, int32_t size, Buffer_Standard* destination, int32_t destinationOffset);
  // A new zero-filled block (engine allocator, freed by the caller) holding
  // a copy of the region and its length. With wraps: the offset is brought
  // into the buffer, a negative size means the whole buffer, and the region
  // continues from the start (a size beyond the buffer repeats bytes).
  // Without: a negative offset counts as 0, one at or past the end as the
  // last byte, a negative size means to the end, and the region is cut at
  // the end. False only without somewhere to put the result.
  bool ExtractRegion(uint8_t** bytes, int32_t* length, int32_t offset, int32_t size, bool wraps);
  // Fills size bytes from offset (a negative size: the buffer's size) with
  // the value as the type, converted as Write converts it. A stride below 1
  // places elements at positions that are multiples of the alignment, one
  // of 1 or more every stride bytes (an element longer than the stride is
  // cut to it); the bytes between elements become 0 with zeroGaps. The walk
  // stops where the next element no longer fits; the rest of the range is
  // left as it was. A wrap buffer takes the offset into the buffer and
  // continues from its start; other buffers leave everything alone for an
  // offset outside them and cut the range at the end. The used size covers
  // every byte passed.
  void Fill(int32_t offset, int32_t size, int type, SValue* value, int32_t stride, bool zeroGaps);
  // The MD5 or SHA-1 digest of the region as lower-case hexadecimal text in
  // out (a new string). A negative size means the whole buffer (not only
  // its used part); a wrap buffer takes the offset into the buffer and
  // continues from the start, other buffers clamp it as ExtractRegion does.
  // Nothing without out or for a buffer of size 0.
  void MD5(SValue* out, int32_t offset, int32_t size);
  void SHA1(SValue* out, int32_t offset, int32_t size);
  // The base64 text (RFC 4648, '=' padding) of the region taken without
  // wrap-around, as a new string in out.
  void Base64Encode(SValue* out, int32_t offset, int32_t size);
  // Decodes the text into a zero-filled block of 3L/4 + 4 bytes (L the
  // text's length; decoding stops at '=' or the first character outside
  // the alphabet) and copies count bytes of it (-1: the whole block, zero
  // tail included) in at destinationOffset with CopyIn. False for a missing
  // text or a refused copy.
  bool Base64Decode(const char* text, int32_t destinationOffset, int32_t count);
  // The surface's pixels into the buffer, row r at offset + r x (4w +
  // modulo); nothing when the surface does not exist or the rows do not lie
  // inside the buffer. The mode has no effect.
  void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t modulo);
  // 4 x w x h bytes from offset, rows without gaps, into the surface's
  // texture; nothing when the surface does not exist or the buffer holds
  // fewer bytes. The modulo is not used.
  void SetSurface(int32_t surface, int32_t offset, int32_t modulo);

  // Raises the used size to end (at most to the size).
  void RaiseUsedSize(int64_t end);

  uint8_t* m_pStorage = nullptr;  // the allocated block, or the memory handed in
  int32_t m_allocated = 0;        // bytes of storage (size + alignment when owned here)
  uint8_t* m_pData = nullptr;     // first addressable byte
  int32_t m_size = 0;             // addressable bytes
  int32_t m_alignment = 1;        // a power of two, 1..1024
  int32_t m_type = eBuffer_Grow;  // eBuffer_Fixed .. eBuffer_VBuffer
  int32_t m_position = 0;         // the cursor, >= 0; may stand beyond the size after a seek
  int32_t m_usedSize = 0;         // the highest end written, <= size
  int32_t m_phase = 0;            // 0..alignment-1: keeps alignment continuous across wraps
  int32_t m_inUse = 0;            // live users (sounds) that forbid deletion
  SValue m_scratch;               // a value other operations pass texts and numbers through
  bool m_ownsStorage = true;      // the storage is released with the buffer
  uint64_t m_serial;              // tells this buffer from every other made in the process

 protected:
  // Moves the position to the next aligned place (and wraps it in a wrap
  // buffer); false, nothing moved, when that place is beyond 32-bit range.
  bool AlignPosition();

 private:
  void Allocate(int32_t size);
  // Grows a eBuffer_Grow buffer by doubling until needed bytes fit.
  bool GrowFor(int64_t needed);
  // Copies n bytes at the position (wrapping in a wrap buffer) and moves it.
  void WriteAtPosition(const uint8_t* bytes, int32_t n);
  void ReadAtPosition(uint8_t* bytes, int32_t n);
  void StepWrapped();
};

class Buffer_Fast : public Buffer_Standard {
 public:
  Buffer_Fast(int32_t size, int32_t alignment) : Buffer_Standard(size, eBuffer_Fast, alignment) {}

  // Only eBuffer_U8 (-4 for other types), -2 at or past the end; no
  // alignment, growth, wrap or used-size bookkeeping. Reads give a number.
  int Write(int type, SValue* value) override;
  bool Read(int type, SValue* value) override;
  void Peek(int32_t offset, int type, SValue* value) override;
  void Poke(int32_t offset, int type, SValue* value) override;
};

// The bytes a data type moves over (buffer_sizeof): 0 for the text types and
// for unknown types.
int32_t Buffer_TypeSize(int type);

// The buffer table. A new buffer takes the lowest empty slot; the table
// grows to 32 slots, then doubles.
//
// A new buffer of the type (eBuffer_Fixed .. eBuffer_VBuffer): its index.
// Another type is a fatal run-time error and gives -1. Size and alignment
// are the caller's to check.
int32_t Buffer_Create(int32_t size, int type, int32_t alignment);
// A fixed buffer with alignment 1 over the memory: its index.
int32_t Buffer_CreateOverMemory(void* data, int32_t size, bool ownsStorage);
// The buffer at the index, or null for a negative index, one past the table
// or an empty slot.
IBuffer* Buffer_Get(int32_t index);
// The same, as the table's own class.
Buffer_Standard* Buffer_At(int32_t index);
// Puts a buffer made elsewhere (new) into the lowest empty slot; the table
// owns it from then on. Its index.
int32_t Buffer_Add(Buffer_Standard* buffer);
// Destroys the slot's buffer, if any (the in-use count is not looked at).
void Buffer_Free(int32_t index);
// Destroys every buffer (at shutdown).
void Buffer_DeleteAll();
// The non-fatal run-time error of the buffer operations and built-ins: the
// message is shown and the game goes on.
void Buffer_ReportError(const char* text);
// Write on the indexed buffer; for an index without buffer the non-fatal
// run-time error "Illegal Buffer Index" and -1.
int Buffer_WriteByIndex(int32_t index, int type, SValue* value);

// The general region copy: count bytes (negative: the whole source) of the
// source from sourceOffset into the destination at destinationOffset.
// - A wrapping source takes the offset into it and continues from its start
//   (a count beyond its size repeats bytes); otherwise the offset is clamped
//   into the source and the count cut at its end.
// - With grow, a negative destination offset becomes 0 and the destination
//   is resized to exactly offset + count when that is more than its size.
//   Without, a destination of size 0 takes nothing; a wrapping destination
//   takes the offset into it and continues at its start; any other clamps a
//   negative offset to 0, takes nothing at or past its end and cuts the
//   count at its end.
// The destination's used size is raised over what was copied. The
// destination offset after the last byte copied (taken into the buffer when
// it wraps), or -1 when nothing could be copied (no destination, no source
// bytes, a source of size 0, an offset past a fixed destination, or growth
// past MaxSize).
int32_t Buffer_CopyRegion(Buffer_Standard* destination, const uint8_t* source, int32_t sourceSize, int32_t sourceOffset,
                          int32_t count, int32_t destinationOffset, bool grow, bool destinationWraps, bool sourceWraps);
// The same copy between two blocks of memory (no growth, no used size).
int32_t Buffer_CopyMemoryRegion(uint8_t* destination, int32_t destinationSize, const uint8_t* source,
                                int32_t sourceSize, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                                bool destinationWraps, bool sourceWraps);

// "Could not save the buffer file "<name>"" on the runner log: the saves keep
// their results for scripts, and the log says what was lost.
void Buffer_LogFailedSave(const char* fileName);
