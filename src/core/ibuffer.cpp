// Number and text writes and number reads through the buffer interface.
#include "core/ibuffer.h"

#include "core/value.h"

// Carries plain numbers and text through a buffer's Write and Read inside a temporary SValue, so
// callers never handle the value type themselves.
int IBuffer_WriteNumber(IBuffer* buffer, int type, double number) {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_REAL;
  value.real = number;
  return buffer->Write(type, &value);
}

int IBuffer::WriteString(const char* text) {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  // A null text is written as the single byte 4, which keeps it distinct from an empty one.
  Value_SetString(&value, text != nullptr ? text : "\x04");
  const int result = Write(eBuffer_String, &value);
  Value_Free(&value);
  return result;
}

char* IBuffer::ReadString() {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  char* copy = nullptr;
  if (Read(eBuffer_String, &value) && Value_Kind(&value) == VALUE_STRING) {
    const char* text = Value_GetText(&value);
    // Duplicated because the value is released below; null is returned only when no string was
    // read.
    copy = String_Duplicate(text != nullptr ? text : "");
  }
  Value_Free(&value);
  return copy;
}

bool IBuffer_ReadNumber(IBuffer* buffer, int type, double* number) {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  if (!buffer->Read(type, &value)) return false;
  bool ok = true;
  switch (Value_Kind(&value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      *number = value.real;
      break;
    case VALUE_INT32:
      *number = value.v32;
      break;
    // Beyond 2^53 the conversion rounds: 9007199254740993 becomes 9007199254740992.
    case VALUE_INT64:
      *number = static_cast<double>(value.v64);
      break;
    default:
      // *number stays untouched, but the value is still released.
      ok = false;
  }
  Value_Free(&value);
  return ok;
}
