// Small helpers that make values for tests. TestValue frees its value when
// it goes out of scope; it stays in place (arrays may record it as owner).
#pragma once

#include <cstdint>

#include "core/value.h"

inline SValue MakeReal(double number, uint32_t kind = VALUE_REAL) {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = kind;
  value.real = number;
  return value;
}
inline SValue MakeBool(bool on) { return MakeReal(on ? 1.0 : 0.0, VALUE_BOOL); }
inline SValue MakeInt32(int32_t number) {
  SValue value = MakeReal(0.0, VALUE_INT32);
  value.v32 = number;
  return value;
}
inline SValue MakeInt64(int64_t number) {
  SValue value = MakeReal(0.0, VALUE_INT64);
  value.v64 = number;
  return value;
}
inline SValue MakeKind(uint32_t kind) {
  SValue value = MakeReal(0.0, kind);
  value.v64 = 0;
  return value;
}
inline SValue MakePtr(void* pointer, uint32_t flags = 0) {
  SValue value = MakeKind(VALUE_PTR);
  value.ptr = pointer;
  value.flags = flags;
  return value;
}
inline SValue MakeObject(VXObjectBase* object) {
  SValue value = MakeKind(VALUE_OBJECT);
  value.obj = object;
  return value;
}

class TestValue {
 public:
  TestValue() { value = MakeKind(VALUE_UNDEFINED); }
  explicit TestValue(const SValue& plain) { value = plain; }
  explicit TestValue(const char* text) {
    value = MakeKind(VALUE_UNDEFINED);
    Value_SetString(&value, text);
  }
  ~TestValue() { Value_Free(&value); }
  TestValue(const TestValue&) = delete;
  TestValue& operator=(const TestValue&) = delete;

  SValue* get() { return &value; }

  SValue value;
};

// Writes a number into an element of an array value.
inline void SetElementNumber(SValue* arrayValue, int32_t index, double number) {
  SValue item = MakeReal(number);
  Value_AssignIndexed(arrayValue, &item, index);
}

// The number held at an element, or NaN when the element is missing or not a number.
inline double ElementNumber(const SValue* arrayValue, int32_t index) {
  if (Value_Kind(arrayValue) != VALUE_ARRAY || arrayValue->arr == nullptr) return __builtin_nan("");
  const SArrayRef* array = arrayValue->arr;
  int32_t row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
  if (row < 0 || row >= array->rowCount || column < 0 || column >= array->rows[row].length)
    return __builtin_nan("");
  const SValue* element = &array->rows[row].values[column];
  return Value_Kind(element) == VALUE_REAL ? element->real : __builtin_nan("");
}
