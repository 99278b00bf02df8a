// Number writes through the buffer interface.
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
