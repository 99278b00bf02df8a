// What equal and less mean for script values: the ordering with a numeric
// tolerance that every data-structure search, sort and key look-up uses (and
// the compiled code's comparisons of values that need not be numbers), and
// the 32-bit hash that picks a map key's bucket.
//
// Both look only at the kind (the low 24 bits of the kind word); the list
// and map marks never change a result.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/value.h"

// The data-structure tolerance: 1e-8 at start, set by ds_set_precision.
// Scripts compare with their own tolerance (math_set_epsilon).
extern double g_DsTolerance;
constexpr double DS_DEFAULT_TOLERANCE = 1e-8;

// 0 when the values count as equal, -1 when the first is less, 1 when it is
// greater or when the two cannot be ordered:
//   number/bool with number/bool   the double difference against the tolerance
//   number with int32              the single-precision difference
//   number/bool with int64         the number truncated, 64-bit comparison
//   int32 with bool                the bool truncated to 32 bits
//   int32/int64 with int32/int64   integer comparison
//   strings                        bytewise, unsigned
//   arrays                         equal only as the same live array
//   pointers                       by address, the order reversed
//   undefined with undefined       equal
//   anything else                  -1 when the first is a number, else 1
int32_t Value_Compare(const SValue* first, const SValue* second, double tolerance);

// Value_Compare(first, second, tolerance) == 0, with two unmarked numbers
// (the searches' common case) compared in place.
// Two strings of one holder are equal without a look at the text.
inline bool Value_Equal(const SValue* first, const SValue* second, double tolerance) {
  if (((first->kind | second->kind) & VALUE_KIND_MASK) == VALUE_REAL)
    return std::fabs(first->real - second->real) <= tolerance;
  if (Value_Kind(first) == VALUE_STRING && Value_Kind(second) == VALUE_STRING && first->str == second->str &&
      first->str != nullptr)
    return true;
  return Value_Compare(first, second, tolerance) == 0;
}

// CRC-32 (no final inversion) of the text, of the double's bytes, or of the
// payload; int32, int64, bool, null and iterator values hash as the number
// they convert to (null and iterator values raise the conversion's error);
// undefined and unset 0; a missing or empty text 0xFFFFFFFF.
uint32_t Value_Hash(const SValue* value);
