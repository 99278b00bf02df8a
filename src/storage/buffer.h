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
// Destroys the slot's buffer, if any (the in-use count is not looked at).
void Buffer_Free(int32_t index);
// Destroys every buffer (at shutdown).
void Buffer_DeleteAll();
// Write on the indexed buffer; for an index without buffer the non-fatal
// run-time error "Illegal Buffer Index" and -1.
int Buffer_WriteByIndex(int32_t index, int type, SValue* value);
