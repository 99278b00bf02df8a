#include "support/fake_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/value.h"
#include "core/value_text.h"

namespace {

// Appends, or overwrites from the position a seek left inside the data.
void PutBytes(std::vector<uint8_t>& bytes, size_t* at, const void* data, size_t size) {
  size_t from = *at < bytes.size() ? *at : bytes.size();
  if (from + size > bytes.size()) bytes.resize(from + size);
  if (size > 0) std::memcpy(bytes.data() + from, data, size);
  from += size;
  *at = from < bytes.size() ? from : FakeBuffer::kAppend;
}

// The byte count of the fixed-size number types the fake takes; 0 otherwise.
size_t NumberSize(int type) {
  switch (type) {
    case eBuffer_S32:
    case eBuffer_U32:
    case eBuffer_F32: return 4;
    case eBuffer_F64:
    case eBuffer_U64: return 8;
    default: return 0;
  }
}

// The value of a number type from its bytes, in the real buffers' kinds.
void Convert(int type, const uint8_t* at, SValue* value) {
  value->flags = 0;
  switch (type) {
    case eBuffer_S32: {
      int32_t number;
      std::memcpy(&number, at, 4);
      value->v64 = 0;
      value->kind = VALUE_INT32;
      value->v32 = number;
      break;
    }
    case eBuffer_U32: {
      uint32_t number;
      std::memcpy(&number, at, 4);
      value->kind = VALUE_INT64;
      value->v64 = number;
      break;
    }
    case eBuffer_F32: {
      float number;
      std::memcpy(&number, at, 4);
      value->kind = VALUE_REAL;
      value->real = number;
      break;
    }
    case eBuffer_F64: {
      double number;
      std::memcpy(&number, at, 8);
      value->kind = VALUE_REAL;
      value->real = number;
      break;
    }
    case eBuffer_U64: {
      int64_t number;
      std::memcpy(&number, at, 8);
      value->kind = VALUE_INT64;
      value->v64 = number;
      break;
    }
    default: break;
  }
}

// The bytes of a number type from a value; false for other types.
bool Bytes(int type, SValue* value, uint8_t* out) {
  switch (type) {
    case eBuffer_U32: {
      const uint32_t n = Arg_GetUInt32(value, 0);
      std::memcpy(out, &n, 4);
      return true;
    }
    case eBuffer_S32: {
      const int32_t n = Arg_GetInt32(value, 0);
      std::memcpy(out, &n, 4);
      return true;
    }
    case eBuffer_F32: {
      const float n = Arg_GetFloat(value, 0);
      std::memcpy(out, &n, 4);
      return true;
    }
    case eBuffer_F64: {
      const double n = Arg_GetReal(value, 0);
      std::memcpy(out, &n, 8);
      return true;
    }
    case eBuffer_U64: {
      const int64_t n = Arg_GetInt64(value, 0);
      std::memcpy(out, &n, 8);
      return true;
    }
    default: return false;
  }
}

void SetZero(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_REAL;
  value->real = 0.0;
}

}  // namespace

template <class T>
void FakeBuffer::Put(T number) {
  PutBytes(bytes, &writePosition, &number, sizeof(T));
}

void FakeBuffer::PutInt32(int32_t number) { Put(number); }
void FakeBuffer::PutDouble(double number) { Put(number); }

uint64_t FakeBuffer::TakeBits(size_t size) {
  uint64_t value = 0;
  if (size <= sizeof value && position <= bytes.size() && size <= bytes.size() - position) {
    std::memcpy(&value, bytes.data() + position, size);
  } else {
    ADD_FAILURE() << "a read of " << size << " bytes at " << position << " of " << bytes.size();
  }
  position += size;
  return value;
}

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
  if (type == eBuffer_String) {
    const char* text = Value_GetText(value);
    if (text == nullptr) text = "";
    PutBytes(bytes, &writePosition, text, std::strlen(text) + 1);
    return 0;
  }
  uint8_t data[8];
  if (!Bytes(type, value, data)) return -1;
  PutBytes(bytes, &writePosition, data, NumberSize(type));
  return 0;
}

bool FakeBuffer::Read(int type, SValue* value) {
  const size_t left = bytes.size() - position;
  const uint8_t* at = bytes.data() + position;
  if (type == eBuffer_String) {
    if (left == 0) return false;
    const void* end = std::memchr(at, 0, left);
    if (end == nullptr) return false;
    const size_t length = static_cast<const uint8_t*>(end) - at;
    std::string text(reinterpret_cast<const char*>(at), length);
    position += length + 1;
    Value_SetString(value, text.c_str());
    return true;
  }
  const size_t n = NumberSize(type);
  if (n == 0 || left < n) return false;
  Convert(type, at, value);
  position += n;
  return true;
}

void FakeBuffer::Peek(int32_t offset, int type, SValue* value) {
  SetZero(value);
  const size_t n = NumberSize(type);
  if (n == 0 || offset < 0 || static_cast<size_t>(offset) + n > bytes.size()) return;
  Convert(type, bytes.data() + offset, value);
}

void FakeBuffer::Poke(int32_t offset, int type, SValue* value) {
  uint8_t data[8];
  const size_t n = NumberSize(type);
  if (n == 0 || offset < 0 || static_cast<size_t>(offset) + n > bytes.size() || !Bytes(type, value, data)) return;
  std::memcpy(bytes.data() + offset, data, n);
}

bool FakeBuffer::Resize(int32_t size) {
  if (size < 0) return false;
  bytes.resize(static_cast<size_t>(size));
  if (position > bytes.size()) position = bytes.size();
  if (writePosition != kAppend && writePosition >= bytes.size()) writePosition = kAppend;
  return true;
}

int32_t FakeBuffer::WriteBlock(const void* data, int32_t elementSize, int32_t count) {
  const int64_t n = static_cast<int64_t>(elementSize) * count;
  if (data == nullptr || n < 1 || n > INT32_MAX) return 0;
  PutBytes(bytes, &writePosition, data, static_cast<size_t>(n));
  return static_cast<int32_t>(n);
}

int32_t FakeBuffer::ReadBlock(void* destination, int32_t elementSize, int32_t count) {
  int64_t n = static_cast<int64_t>(elementSize) * count;
  if (destination == nullptr || n < 1) return 0;
  const int64_t left = static_cast<int64_t>(bytes.size() - position);
  if (n > left) n = left;
  if (n > 0) std::memcpy(destination, bytes.data() + position, static_cast<size_t>(n));
  position += static_cast<size_t>(n);
  return static_cast<int32_t>(n);
}
