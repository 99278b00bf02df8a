// What the drawing scripts add to the framework's value helpers: number
// values, arguments as numbers, conditions, the script comparisons with the
// runtime's epsilon, and built-in and script calls with number or value
// arguments. Each only names a runtime operation more shortly.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"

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

// Argument k as a number; a missing argument reads as 0.
inline double ArgReal(int argc, SValue** args, int k) { return Value_ToReal(Arg(argc, args, k)); }
// Argument k as given (a shallow copy the call does not own); a missing
// argument is undefined.
inline SValue ArgValue(int argc, SValue** args, int k) { return *Arg(argc, args, k); }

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

// The script's result as a number, for `return ReturnReal(result, x);`.
inline SValue* ReturnReal(SValue* result, double d) {
  SetResultReal(result, d);
  return result;
}

// The calling instance's variable and a global, as numbers.
inline double SlotReal(CInstance* self, int32_t slot) { return Value_ToReal(Slot(self, slot)); }
inline double GlobalReal(int32_t slot) { return Value_ToReal(GlobalSlot(slot)); }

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
  Value result;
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
  Value result;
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
