// The kind tests, typeof, the conversions and the array built-ins.
//
// Kind tests compare the argument's whole kind word (the ds marks
// included), so a number marked as a map or list reference is not is_real.
// Array arguments share the caller's array: array_set and array_copy write
// into it in place, as scripts expect of them.
#include <cstdint>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "core/ds_link.h"
#include "core/error_report.h"
#include "core/vm/vm_exec.h"
#include "storage/value_compare.h"

namespace {

// ---- kind tests

template <uint32_t kKind>
void F_IsKind(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, BuiltinArgs(argc, args).KindWord(0) == kKind);
}

void F_Typeof(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetString(result, a.Has(0) ? Value_KindName(a.At(0)) : "undefined");
}

// ---- conversions

// The value a conversion reads: an array converts as its element 0 (the
// number 0 when it has none), followed into nested arrays; read in place,
// so the caller's array is neither grown nor cloned.
SValue ConversionSource(const SValue* value) {
  SValue plain = *value;
  while (Value_Kind(&plain) == VALUE_ARRAY) {
    const SArrayRef* array = plain.arr;
    if (array == nullptr || array->rowCount < 1 || array->rows[0].length < 1) {
      plain = Value_MakeUndefined();
      plain.kind = VALUE_REAL;
      break;
    }
    plain = array->rows[0].values[0];
  }
  return plain;
}

// The argument to convert; undefined when it was not passed.
SValue ConversionArgument(const BuiltinArgs& a) {
  return a.Has(0) ? ConversionSource(a.At(0)) : Value_MakeUndefined();
}

void F_Real(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (a.KindWord(0) == VALUE_REAL) {
    Result_SetReal(result, a.At(0)->real);
    return;
  }
  SValue source = ConversionArgument(a);
  Result_SetReal(result, Value_ToReal(&source));
}

void F_Bool(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SValue source = ConversionArgument(BuiltinArgs(argc, args));
  Result_SetBool(result, Value_ToBool(&source));
}

void F_Int64(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SValue source = ConversionArgument(BuiltinArgs(argc, args));
  Result_SetInt64(result, Value_ToInt64(&source));
}

void F_Ptr(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SValue source = ConversionArgument(BuiltinArgs(argc, args));
  Result_SetPtr(result, reinterpret_cast<void*>(Value_ToPtr(&source)));
}

// ---- arrays

// The argument's array when its whole kind word is the array kind (the
// record may be null: an array without rows).
bool IsArray(const BuiltinArgs& a, int i) { return a.KindWord(i) == VALUE_ARRAY; }
const SArrayRef* ArrayOf(const BuiltinArgs& a, int i) { return IsArray(a, i) ? a.At(i)->arr : nullptr; }

// The element at a flat index, or null when it does not exist.
const SValue* Element(const SArrayRef* array, int64_t index) {
  if (array == nullptr || index < 0) return nullptr;
  const int64_t row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
  if (row >= array->rowCount || column >= array->rows[row].length) return nullptr;
  return &array->rows[row].values[column];
}

void F_ArrayLength1D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const SArrayRef* array = ArrayOf(BuiltinArgs(argc, args), 0);
  Result_SetReal(result, array != nullptr && array->rowCount > 0 ? array->rows[0].length : 0);
}

void F_ArrayLength2D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const SArrayRef* array = ArrayOf(a, 0);
  const int32_t row = a.Int32(1);
  Result_SetReal(result, array != nullptr && row >= 0 && row < array->rowCount ? array->rows[row].length : 0);
}

void F_ArrayHeight2D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const SArrayRef* array = argc == 1 ? ArrayOf(BuiltinArgs(argc, args), 0) : nullptr;
  Result_SetReal(result, array != nullptr ? array->rowCount : 0);
}

void F_ArrayGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const SArrayRef* array = ArrayOf(a, 0);
  if (array == nullptr) {
    Result_SetUndefined(result);
    return;
  }
  const int32_t index = a.Int32(1);
  const SValue* element = Element(array, index);
  if (element == nullptr) {
    const int32_t row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
    const int32_t length = row >= 0 && row < array->rowCount ? array->rows[row].length : -1;
    Runtime_Error("array_get :: Index [%d,%d] out of range [%d,%d]", row, column, array->rowCount, length);
    return;
  }
  Result_Copy(result, element);
}

// Only with exactly three arguments and an array; otherwise the result is
// left as it arrives.
void F_ArrayGet2D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (argc != 3 || !IsArray(a, 0)) return;
  const int64_t index = static_cast<int64_t>(a.Int32(1)) * ARRAY_ROW_STRIDE + a.Int32(2);
  const SValue* element = Element(a.At(0)->arr, index);
  if (element != nullptr) {
    Result_Copy(result, element);
  } else {
    Result_SetReal(result, 0);
  }
}

// When the write happens: before the result is taken (pre), after (post),
// or no result at all.
enum class Written { Plain, Pre, Post };

// Writes a copy of the value into the caller's array; the array grows as
// needed (new elements 0). A negative row or column writes nothing.
void WriteElement(SValue* arrayValue, int64_t index, const SValue* value) {
  if (index < INT32_MIN || index > INT32_MAX) return;
  Value_ArraySetElement(arrayValue, value, static_cast<int32_t>(index));
}

void SetElement(SValue* result, const BuiltinArgs& a, int expected, Written when) {
  const char* name = expected == 3 ? "array_set" : "array_set_2d";
  if (!IsArray(a, 0)) {
    Runtime_Error("%s :: argument 0 is not an array", name);
    return;
  }
  if (a.Count() != expected) {
    Runtime_Error("%s :: takes %d arguments", name, expected);
    return;
  }
  SValue* target = a.At(0);
  if (target->arr == nullptr) {
    Runtime_Error("%s :: argument 0 is not an array", name);
    return;
  }
  const int64_t index = expected == 3 ? static_cast<int64_t>(a.Int32(1))
                                      : static_cast<int64_t>(a.Int32(1)) * ARRAY_ROW_STRIDE + a.Int32(2);
  const SValue* value = a.At(expected - 1);
  if (when == Written::Post) {
    const SValue* before = Element(target->arr, index);
    if (before != nullptr) {
      Result_Copy(result, before);
    } else {
      Result_SetReal(result, 0);
    }
  }
  WriteElement(target, index, value);
  if (when == Written::Pre) {
    const SValue* after = Element(target->arr, index);
    if (after != nullptr) {
      Result_Copy(result, after);
    } else {
      Result_SetReal(result, 0);
    }
  }
}

void F_ArraySet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetElement(result, BuiltinArgs(argc, args), 3, Written::Plain);
}
void F_ArraySetPre(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetElement(result, BuiltinArgs(argc, args), 3, Written::Pre);
}
void F_ArraySetPost(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetElement(result, BuiltinArgs(argc, args), 3, Written::Post);
}
void F_ArraySet2D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetElement(result, BuiltinArgs(argc, args), 4, Written::Plain);
}
void F_ArraySet2DPre(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetElement(result, BuiltinArgs(argc, args), 4, Written::Pre);
}
void F_ArraySet2DPost(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetElement(result, BuiltinArgs(argc, args), 4, Written::Post);
}

// A new array: with one argument `size` zeros, with two `size` copies of
// the value (written from the last element down).
void F_ArrayCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t size = a.HeldInt32(0);
  Result_SetNewArray(result);
  if (size <= 0) return;
  // Element indices are 32-bit: a size past INT32_MAX cannot be made.
  if (size == INT32_MAX && a.Real(0) > 2147483647.0) {
    Runtime_Error("array_create :: size %.0f is too large", a.Real(0));
    return;
  }
  if (a.Count() < 2) {
    SValue zero = Value_MakeUndefined();
    zero.kind = VALUE_REAL;
    Value_ArraySetElement(result, &zero, size - 1);
    return;
  }
  for (int32_t i = size - 1; i >= 0; --i) Value_ArraySetElement(result, a.At(1), i);
}

// The count and the two arrays of array_copy and array_equals: argument 0
// and argument `second`; false after the runtime error that says which is
// wrong.
bool TwoArrays(const BuiltinArgs& a, const char* name, int expected, int second) {
  if (a.Count() != expected) {
    Runtime_Error("%s :: takes %d arguments", name, expected);
    return false;
  }
  if (IsArray(a, 0) && !IsArray(a, second)) {
    Runtime_Error("%s :: argument %d is not an array", name, second);
    return false;
  }
  if (!IsArray(a, 0)) {
    Runtime_Error("%s :: argument 0 is not an array", name);
    return false;
  }
  return true;
}

// Copies from the last element down to the first, so that a copy within
// one array towards higher indices reads each element before it is
// overwritten; missing source elements are skipped.
void F_ArrayCopy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!TwoArrays(a, "array_copy", 5, 2)) return;
  SValue* destination = a.At(0);
  if (destination->arr == nullptr) {
    Runtime_Error("array_copy :: argument 0 is not an array");
    return;
  }
  const int64_t to = a.Int32(1), from = a.Int32(3);
  const int32_t length = a.Int32(4);
  for (int64_t k = static_cast<int64_t>(length) - 1; k >= 0; --k) {
    const SValue* source = Element(a.At(2)->arr, from + k);
    if (source == nullptr) continue;
    // The element may live in the destination row that the write grows.
    SValue held = Value_MakeUndefined();
    Value_Copy(&held, source);
    WriteElement(destination, to + k, &held);
    Value_Free(&held);
  }
}

// Equal row counts, row lengths and elements under the script comparison
// with the current tolerance; the bool kind.
void F_ArrayEquals(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!TwoArrays(a, "array_equals", 2, 1)) return;
  const SArrayRef* left = a.At(0)->arr;
  const SArrayRef* right = a.At(1)->arr;
  const int32_t rows = left != nullptr ? left->rowCount : 0;
  bool equal = rows == (right != nullptr ? right->rowCount : 0);
  for (int32_t r = 0; equal && r < rows; ++r) {
    const SArrayRow& x = left->rows[r];
    const SArrayRow& y = right->rows[r];
    equal = x.length == y.length;
    for (int32_t c = 0; equal && c < x.length; ++c) {
      equal = Value_Compare(&x.values[c], &y.values[c], g_MathEpsilon) == 0;
    }
  }
  Result_SetBool(result, equal);
}

}  // namespace

void Array_AddFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"is_bool", &F_IsKind<VALUE_BOOL>, 1, 0},
      {"is_real", &F_IsKind<VALUE_REAL>, 1, 0},
      {"is_string", &F_IsKind<VALUE_STRING>, 1, 0},
      {"is_array", &F_IsKind<VALUE_ARRAY>, 1, 0},
      {"is_undefined", &F_IsKind<VALUE_UNDEFINED>, 1, 0},
      {"is_int32", &F_IsKind<VALUE_INT32>, 1, 0},
      {"is_int64", &F_IsKind<VALUE_INT64>, 1, 0},
      {"is_ptr", &F_IsKind<VALUE_PTR>, 1, 0},
      {"is_vec3", &F_IsKind<VALUE_VEC3>, 1, 0},
      {"is_vec4", &F_IsKind<VALUE_VEC4>, 1, 0},
      {"is_matrix", &F_IsKind<VALUE_VEC44>, 1, 0},
      {"typeof", &F_Typeof, 1, 0},
      {"array_length_1d", &F_ArrayLength1D, 1, 0},
      {"array_length_2d", &F_ArrayLength2D, 2, 0},
      {"array_height_2d", &F_ArrayHeight2D, 1, 0},
      {"array_get", &F_ArrayGet, 2, 0},
      {"array_set", &F_ArraySet, 3, 0},
      {"array_set_pre", &F_ArraySetPre, 3, 0},
      {"array_set_post", &F_ArraySetPost, 3, 0},
      // Registered with two arguments; three are read (when passed).
      {"array_get_2D", &F_ArrayGet2D, 2, 0},
      // Registered with three arguments; four are needed.
      {"array_set_2D", &F_ArraySet2D, 3, 0},
      {"array_set_2D_pre", &F_ArraySet2DPre, 3, 0},
      {"array_set_2D_post", &F_ArraySet2DPost, 3, 0},
      {"array_equals", &F_ArrayEquals, 2, 0},
      {"array_create", &F_ArrayCreate, -1, 0},
      {"array_copy", &F_ArrayCopy, 5, 0},
      {"real", &F_Real, 1, 0},
      {"bool", &F_Bool, 1, 0},
      {"int64", &F_Int64, 1, 0},
      {"ptr", &F_Ptr, 1, 0},
  };
  Function_AddRows(kRows);
}
