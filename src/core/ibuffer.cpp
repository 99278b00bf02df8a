// Number writes and reads through the buffer interface.
#include "core/ibuffer.h"

#include "core/value.h"

int IBuffer_WriteNumber(IBuffer* buffer, int type, double number) {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_REAL;
  value.real = number;
  return buffer->Write(type, &value);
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
    case VALUE_INT64:
      *number = static_cast<double>(value.v64);
      break;
    default:
      ok = false;
  }
  Value_Free(&value);
  return ok;
}
