// Small value helpers for the framework's scripts: a script value that frees
// itself, the argument readers of the script calling convention, and reads
// and writes of built-in variables by their reference position. They name
// the runtime's own operations; none adds behaviour of its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/value.h"
#include "core/value_ops.h"
#include "core/variables.h"
#include "framework/framework.h"

namespace game {

// A script value owned by the code that declared it.
class Value {
 public:
  Value() { SetReal(0.0); }
  explicit Value(double number) { SetReal(number); }
  explicit Value(const char* text) { Value_InitString(&v_, text); }
  explicit Value(const std::string& text) : Value(text.c_str()) {}
  explicit Value(const SValue* source) { Value_Copy(&v_, source); }
  ~Value() { Value_Free(&v_); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  SValue* get() { return &v_; }
  const SValue* get() const { return &v_; }
  double Real() { return Value_ToReal(&v_); }
  int32_t Int() { return Value_ToInt32(&v_); }
  bool IsString() const { return Value_Kind(&v_) == VALUE_STRING; }
  // The text of a string value, "" for any other kind.
  std::string Text() const {
    const char* text = IsString() ? Value_GetText(&v_) : nullptr;
    return text != nullptr ? text : "";
  }
  void Set(const SValue* source) { Value_AssignIndexed(&v_, source, ARRAY_INDEX_WHOLE); }
  void SetReal(double number) {
    Value_Free(&v_);
    v_.kind = VALUE_REAL;
    v_.flags = 0;
    v_.real = number;
  }

 private:
  SValue v_{};  // the number 0 until set
};

// The result of a script: the number first, as every script starts.
inline void SetResultReal(SValue* result, double number) {
  Value_Free(result);
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_REAL;
  result->real = number;
}

// Argument n of a script call, or a shared undefined value when the caller
// passed fewer.
inline SValue* Arg(int argc, SValue** args, int n) {
  static SValue missing{{0.0}, 0, VALUE_UNDEFINED};
  return n < argc && args != nullptr && args[n] != nullptr ? args[n] : &missing;
}

// The text a value gives in a concatenation of names: its own text when it
// is a string, nothing otherwise.
inline std::string TextOf(const SValue* value) {
  const char* text = Value_Kind(value) == VALUE_STRING ? Value_GetText(value) : nullptr;
  return text != nullptr ? text : "";
}

// Assignment to a variable cell (an instance or global slot).
inline void Assign(SValue* cell, const SValue* value) { Value_AssignIndexed(cell, value, ARRAY_INDEX_WHOLE); }
inline void AssignReal(SValue* cell, double number) {
  Value v(number);
  Assign(cell, v.get());
}

// Built-in variables by their reference position (bv::), at an array index
// (ARRAY_INDEX_WHOLE for a plain variable).
inline void ReadBuiltin(CInstance* self, int32_t position, int32_t index, Value* out) {
  SValue v{{0.0}, 0, VALUE_REAL};
  Variable_GetValue(self, BuiltinId(position), index, &v);
  out->Set(&v);
  Value_Free(&v);
}
inline double BuiltinReal(CInstance* self, int32_t position, int32_t index = ARRAY_INDEX_WHOLE) {
  Value v;
  ReadBuiltin(self, position, index, &v);
  return v.Real();
}
inline void WriteBuiltin(CInstance* self, int32_t position, int32_t index, double number) {
  Value v(number);
  Variable_SetValue(self, BuiltinId(position), index, v.get());
}

// A built-in or extension function by its reference position with number
// arguments. The result lands in `result`, which keeps what it held when
// the function sets nothing (as after an argument error).
inline void CallNumbersInto(CInstance* self, CInstance* other, SValue* result, int32_t position,
                            std::initializer_list<double> numbers) {
  constexpr size_t kOnStack = 16;
  SValue stack_values[kOnStack];
  SValue* stack_pointers[kOnStack];
  std::vector<SValue> heap_values;
  std::vector<SValue*> heap_pointers;
  SValue* values = stack_values;
  SValue** pointers = stack_pointers;
  if (numbers.size() > kOnStack) {
    heap_values.resize(numbers.size());
    heap_pointers.resize(numbers.size());
    values = heap_values.data();
    pointers = heap_pointers.data();
  }
  size_t n = 0;
  for (double number : numbers) {
    values[n] = SValue{{number}, 0, VALUE_REAL};
    pointers[n] = &values[n];
    ++n;
  }
  Function_CallByIndex(self, other, result, static_cast<int32_t>(n), FunctionId(position), pointers);
}
// The same, the result read as a number; `unset` is the result when the
// function sets none.
inline double CallNumbers(CInstance* self, CInstance* other, int32_t position, std::initializer_list<double> numbers,
                          double unset = 0.0) {
  Value result(unset);
  CallNumbersInto(self, other, result.get(), position, numbers);
  return result.Real();
}

}  // namespace game
