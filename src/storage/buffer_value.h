// A script value turned into the bytes a data type stores, shared by the
// typed writes and the region fill of the binary buffers.
#pragma once

#include <cstdint>

struct SValue;

struct SBufferValueBytes {
  uint8_t number[8];              // the bytes of a number type
  const uint8_t* bytes = nullptr;  // number, or the text of a text type
  int32_t size = 0;
};

// The value as the data type's bytes: numbers little-endian in `number`;
// texts point at the value's text (kept until the caller's ArgTextScope
// ends), with the terminating zero for eBuffer_String. False for a type the
// typed writes refuse (eBuffer_F16, unknown types) and for a text value
// that yields no text.
bool Buffer_EncodeValue(int type, SValue* value, SBufferValueBytes* out);
