#include "support/fake_buffer.h"

#include <cstring>
#include <string>

#include "core/value.h"
#include "core/value_text.h"

namespace {

// Appends, or overwrites from the position a seek left inside the data.
void PutBytes(std::vector<uint8_t>& bytes, size_t* at, const void* data, size_t size) {
  size_t from = *at < bytes.size() ? *at : bytes.size();
  if (from + size > bytes.size()) bytes.resize(from + size);
  std::memcpy(bytes.data() + from, data, size);
  from += size;
  *at = from < bytes.size() ? from : FakeBuffer::kAppend;
}

}  // namespace

template <class T>
void FakeBuffer::Put(T number) {
  PutBytes(bytes, &writePosition, &number, sizeof(T));
}

void FakeBuffer::PutInt32(int32_t number) { Put(number); }
void FakeBuffer::PutDouble(double number) { Put(number); }

int32_t FakeBuffer::Seek(int base, int32_t offset) {
  int64_t at = offset;
  if (base == eSeek_Relative) at += static_cast<int64_t>(writePosition);
  if (base == eSeek_End) at += static_cast<int64_t>(bytes.size());
  if (at < 0) at = 0;
  if (at > static_cast<int64_t>(bytes.size())) at = static_cast<int64_t>(bytes.size());
  position = static_cast<size_t>(at);
  writePosition = position < bytes.size() ? position : kAppend;
  return static_cast<int32_t>(at);
}

int FakeBuffer::Write(int type, SValue* value) {
  switch (type) {
    case eBuffer_U32: Put(Arg_GetUInt32(value, 0)); return 0;
    case eBuffer_S32: Put(Arg_GetInt32(value, 0)); return 0;
    case eBuffer_F32: Put(Arg_GetFloat(value, 0)); return 0;
    case eBuffer_F64: Put(Arg_GetReal(value, 0)); return 0;
    case eBuffer_U64: Put(Arg_GetInt64(value, 0)); return 0;
    case eBuffer_String: {
      const char* text = Value_GetText(value);
      if (text == nullptr) text = "";
      PutBytes(bytes, &writePosition, text, std::strlen(text) + 1);
      return 0;
    }
    default: return -1;
  }
}

bool FakeBuffer::Read(int type, SValue* value) {
  size_t left = bytes.size() - position;
  const uint8_t* at = bytes.data() + position;
  switch (type) {
    case eBuffer_S32: {
      if (left < 4) return false;
      int32_t number;
      std::memcpy(&number, at, 4);
      position += 4;
      value->kind = VALUE_REAL;
      value->real = number;
      return true;
    }
    case eBuffer_U32: {
      if (left < 4) return false;
      uint32_t number;
      std::memcpy(&number, at, 4);
      position += 4;
      value->kind = VALUE_REAL;
      value->real = number;
      return true;
    }
    case eBuffer_F32: {
      if (left < 4) return false;
      float number;
      std::memcpy(&number, at, 4);
      position += 4;
      value->kind = VALUE_REAL;
      value->real = number;
      return true;
    }
    case eBuffer_F64: {
      if (left < 8) return false;
      double number;
      std::memcpy(&number, at, 8);
      position += 8;
      value->kind = VALUE_REAL;
      value->real = number;
      return true;
    }
    case eBuffer_U64: {
      if (left < 8) return false;
      int64_t number;
      std::memcpy(&number, at, 8);
      position += 8;
      value->kind = VALUE_INT64;
      value->v64 = number;
      return true;
    }
    case eBuffer_String: {
      if (left == 0) return false;
      const void* end = std::memchr(at, 0, left);
      if (end == nullptr) return false;
      size_t length = static_cast<const uint8_t*>(end) - at;
      std::string text(reinterpret_cast<const char*>(at), length);
      position += length + 1;
      Value_SetString(value, text.c_str());
      return true;
    }
    default: return false;
  }
}
