// The binary buffer interface: typed writes and reads at the buffer's
// position (little-endian), offset reads and writes, block copies and the
// size queries. The storage library implements it (Buffer_Standard,
// Buffer_Fast) together with the buffer table; the core and the other
// subsystems only call these.
#pragma once

#include <cstdint>

struct SValue;

// Buffer types (the script constants buffer_fixed ... buffer_network).
enum : int {
  eBuffer_Fixed = 0,    // fixed size; a write that does not fit fails
  eBuffer_Grow = 1,     // the size grows when a write does not fit
  eBuffer_Wrap = 2,     // positions wrap around to the start
  eBuffer_Fast = 3,     // fixed size, single bytes only, no alignment
  eBuffer_VBuffer = 4,  // behaves as eBuffer_Fixed
  eBuffer_Network = 5,  // a name only: such buffers cannot be created
};

// Data types (the script constants buffer_u8 ... buffer_text) and the value
// kinds reads give back.
enum : int {
  eBuffer_U8 = 1,       // 1 byte, read as int32 0..255
  eBuffer_S8 = 2,       // 1 byte, read as int32, sign-extended
  eBuffer_U16 = 3,      // 2 bytes, read as int32 0..65535
  eBuffer_S16 = 4,      // 2 bytes, read as int32, sign-extended
  eBuffer_U32 = 5,      // 4 bytes, read as int64 0..4294967295
  eBuffer_S32 = 6,      // 4 bytes, read as int32
  eBuffer_F16 = 7,      // 2 bytes, not supported by the typed operations
  eBuffer_F32 = 8,      // 4 bytes, read as a number
  eBuffer_F64 = 9,      // 8 bytes, read as a number
  eBuffer_Bool = 10,    // 1 byte (1 or 0), read as int32 of the byte
  eBuffer_String = 11,  // the text's bytes and a zero byte, read as a string
  eBuffer_U64 = 12,     // 8 bytes, read as int64
  eBuffer_Text = 13,    // the text's bytes without terminator, read as eBuffer_String
};

// Seek bases.
enum : int {
  eSeek_Start = 0,
  eSeek_Relative = 1,
  eSeek_End = 2,
};

class IBuffer {
 public:
  virtual ~IBuffer() = default;
  // Writes the value converted to the type at the position and advances it.
  // The value is only read. 0 written, -1 refused type or no text, -2 no
  // room, -4 a type the buffer does not take.
  virtual int Write(int type, SValue* value) = 0;
  // Reads the type at the position into value, advancing it; value's old
  // contents are overwritten, not freed. True when read; otherwise value is
  // the number -3 when the position lay outside the buffer, else 0.
  // Numbers come back in the kinds listed with the data types, so callers
  // convert them with the kind-agnostic readers (Arg_GetInt32, ...).
  virtual bool Read(int type, SValue* value) = 0;
  // Moves the position relative to base (eSeek_Start, eSeek_Relative or
  // eSeek_End); the new position.
  virtual int32_t Seek(int base, int32_t offset) = 0;
  // The position.
  virtual int32_t Tell() const = 0;
  // Reads the type at the offset without moving the position; value becomes
  // the number 0 when nothing can be read there.
  virtual void Peek(int32_t offset, int type, SValue* value) = 0;
  // Writes the type at the offset without moving the position; nothing
  // happens outside the buffer.
  virtual void Poke(int32_t offset, int type, SValue* value) = 0;
  // Gives the buffer the new size, keeping the bytes that still fit and
  // zero-filling the rest; false (nothing changed) for a negative size.
  virtual bool Resize(int32_t size) = 0;
  // Copies elementSize x count bytes in at the position / out from it,
  // without alignment; the number of bytes copied.
  virtual int32_t WriteBlock(const void* bytes, int32_t elementSize, int32_t count) = 0;
  virtual int32_t ReadBlock(void* destination, int32_t elementSize, int32_t count) = 0;
  // The addressable bytes, the highest end written, the first byte, the type.
  virtual int32_t GetSize() const = 0;
  virtual int32_t GetUsedSize() const = 0;
  virtual uint8_t* GetData() = 0;
  virtual int GetType() const = 0;

  // Writes the text as eBuffer_String; a null text is written as the text
  // "\x04". Write's result.
  int WriteString(const char* text);
  // A new copy (engine allocator, freed by the caller) of the next
  // eBuffer_String text, or null when none could be read.
  char* ReadString();
};

// Writes a number as the type at the buffer's position (through Write with a
// real value); Write's result.
int IBuffer_WriteNumber(IBuffer* buffer, int type, double number);
// Reads the type at the buffer's position as a number into *number; false,
// *number untouched, when the data ends first or the item is no number.
bool IBuffer_ReadNumber(IBuffer* buffer, int type, double* number);
