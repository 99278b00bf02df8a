#include "support/fake_buffer.h"

#include <cstring>
#include <string>

#include "core/value.h"
#include "core/value_text.h"

namespace {

template <class T>
void Put(std::vector<uint8_t>& bytes, T number) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &number, sizeof(T));
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

}  // namespace

void FakeBuffer::PutInt32(int32_t number) { Put(bytes, number); }
void FakeBuffer::PutDouble(double number) { Put(bytes, number); }

int FakeBuffer::Write(int type, SValue* value) {
  switch (type) {
    case eBuffer_U32: Put(bytes, Arg_GetUInt32(value, 0)); return 0;
    case eBuffer_S32: Put(bytes, Arg_GetInt32(value, 0)); return 0;
    case eBuffer_F32: Put(bytes, Arg_GetFloat(value, 0)); return 0;
    case eBuffer_F64: Put(bytes, Arg_GetReal(value, 0)); return 0;
    case eBuffer_U64: Put(bytes, Arg_GetInt64(value, 0)); return 0;
    case eBuffer_String: {
      const char* text = Value_GetText(value);
      if (text == nullptr) text = "";
      bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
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
