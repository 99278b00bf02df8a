// The binary buffer interface as the runtime core uses it: typed writes and
// reads at the buffer's position, little-endian. The storage library
// implements it together with the rest of the buffer operations; the core
// only calls these.
#pragma once

#include <cstdint>

struct SValue;

// Buffer value types used by the core.
enum : int {
  eBuffer_U32 = 5,
  eBuffer_S32 = 6,
  eBuffer_F32 = 8,
  eBuffer_F64 = 9,
  eBuffer_String = 11,  // the text's bytes and a zero byte
  eBuffer_U64 = 12,     // an 8-byte integer
};

class IBuffer {
 public:
  virtual ~IBuffer() = default;
  // Writes the value converted to the type at the position and advances it.
  // The value is only read.
  virtual int Write(int type, SValue* value) = 0;
  // Reads the type at the position into value, advancing it: a number, a
  // string for eBuffer_String, an int64 (or a number) for eBuffer_U64.
  // False, value untouched, when the data ends before the item does.
  virtual bool Read(int type, SValue* value) = 0;
  // Moves the position to base + offset (base: eSeek_Start, eSeek_Relative
  // or eSeek_End); the new position, clamped to the data.
  virtual int32_t Seek(int base, int32_t offset) = 0;
  // The position.
  virtual int32_t Tell() const = 0;
};

// Writes a number as the type at the buffer's position (through Write with a
// real value); Write's result.
int IBuffer_WriteNumber(IBuffer* buffer, int type, double number);
// Reads the type at the buffer's position as a number into *number; false,
// *number untouched, when the data ends first or the item is no number.
bool IBuffer_ReadNumber(IBuffer* buffer, int type, double* number);

enum : int {
  eSeek_Start = 0,
  eSeek_Relative = 1,
  eSeek_End = 2,
};
