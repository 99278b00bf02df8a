// The small vocabulary the drawing scripts are written with: numbers in and
// out of script values, the script comparisons with the runtime's epsilon,
// built-in calls by reference position with number or value arguments, and
// the built-in variables of the calling instance. Each only names a runtime
// operation more shortly.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/variables.h"
#include "core/vm_exec.h"
#include "framework/framework.h"

namespace game::fx {

// A number value.
inline SValue Num(double d) {
  SValue v;
  v.v64 = 0;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

// A value that frees itself: the results of built-ins and scripts, and texts.
class Held {
 public:
  Held() : value_(Num(0)) { value_.kind = VALUE_UNDEFINED; }
  explicit Held(const char* text) { Value_InitString(&value_, text); }
  ~Held() { Value_Free(&value_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  SValue* get() { return &value_; }
  const SValue& operator*() const { return value_; }
  double Real() { return Value_ToReal(&value_); }

 private:
  SValue value_;
};

// Argument k as a number; a missing argument reads as 0.
inline double ArgReal(int argc, SValue** args, int k) { return k < argc ? Value_ToReal(args[k]) : 0.0; }
// Argument k as given; a missing argument is undefined.
inline SValue ArgValue(int argc, SValue** args, int k) {
  if (k < argc) return *args[k];
  SValue v = Num(0);
  v.kind = VALUE_UNDEFINED;
  return v;
}

// A value as a condition: a number greater than 0.5.
inline bool Truth(const SValue& v) {
  const uint32_t kind = Value_Kind(&v);
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return false;
  return Value_ToReal(const_cast<SValue*>(&v)) > 0.5;
}
inline bool IsNumber(const SValue& v) {
  const uint32_t kind = Value_Kind(&v);
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The script comparisons: equal within the epsilon counts as equal; a NaN
// makes every comparison false.
inline bool Lt(double a, double b) { return a - b < -g_MathEpsilon; }
inline bool Gt(double a, double b) { return a - b > g_MathEpsilon; }
inline bool Le(double a, double b) { return a - b <= g_MathEpsilon; }
inline bool Ge(double a, double b) { return a - b >= -g_MathEpsilon; }
inline bool Eq(double a, double b) { return std::fabs(a - b) <= g_MathEpsilon; }

// Writes a number into a variable cell, as an assignment does.
inline void Store(SValue* cell, double d) {
  const uint32_t flags = Value_Kind(cell) == VALUE_UNSET ? 7u : cell->flags;
  Value_Free(cell);
  *cell = Num(d);
  cell->flags = flags;
}
// Copies a value into a variable cell.
inline void StoreValue(SValue* cell, const SValue* value) {
  const uint32_t flags = Value_Kind(cell) == VALUE_UNSET ? 7u : cell->flags;
  SValue copy;
  Value_Copy(&copy, value);
  Value_Free(cell);
  *cell = copy;
  cell->flags = flags;
}
// The script's result.
inline SValue* Return(SValue* result, double d) {
  Value_Free(result);
  *result = Num(d);
  return result;
}

// The calling instance's variable and a global, as numbers.
inline double SlotReal(CInstance* self, int32_t slot) { return Value_ToReal(Slot(self, slot)); }
inline double GlobalReal(int32_t slot) { return Value_ToReal(GlobalSlot(slot)); }

// A built-in variable of the instance (element `index` of an array one).
inline double BuiltinReal(CInstance* self, int32_t position, int32_t index = ARRAY_INDEX_WHOLE) {
  Held v;
  if (!Variable_GetValue(self, BuiltinId(position), index, v.get())) return 0.0;
  return v.Real();
}

// A built-in by reference position with these arguments; the result lands
// in `out`, which is freed first.
inline void CallInto(CInstance* self, CInstance* other, SValue* out, int32_t position,
                     std::initializer_list<SValue> args) {
  SValue* pointers[16];
  int32_t n = 0;
  for (const SValue& a : args) pointers[n++] = const_cast<SValue*>(&a);
  Value_Free(out);
  *out = Num(0);
  out->kind = VALUE_UNDEFINED;
  Function_CallByIndex(self, other, out, n, FunctionId(position), pointers);
}
// The same, the result read as a number.
inline double CallReal(CInstance* self, CInstance* other, int32_t position, std::initializer_list<SValue> args) {
  Held result;
  CallInto(self, other, result.get(), position, args);
  return result.Real();
}

// A game script by its code index with number arguments, as a number.
inline double ScriptReal(int32_t code, CInstance* self, CInstance* other, std::initializer_list<double> args) {
  SValue values[16];
  SValue* pointers[16];
  int32_t n = 0;
  for (double a : args) {
    values[n] = Num(a);
    pointers[n] = &values[n];
    ++n;
  }
  Held result;
  const SCodeEntry* row = &g_GameCodeEntries[code];
  Value_Free(result.get());
  *result.get() = Num(0);
  if (row->function == nullptr) {
    Code_ReportUnlinked(row);
    return 0.0;
  }
  CodeEntry_AsScript(row)(self, other, result.get(), n, pointers);
  return result.Real();
}

}  // namespace game::fx
