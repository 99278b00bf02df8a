#include "storage/value_compare.h"

#include <cmath>
#include <cstring>

#include "core/digest.h"
#include "core/value.h"

double g_DsTolerance = DS_DEFAULT_TOLERANCE;

namespace {

int32_t Order(int64_t a, int64_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

// A NaN difference is neither within the tolerance nor below 0: 1.
int32_t ByDifference(double d, double tolerance) {
  if (std::fabs(d) <= tolerance) return 0;
  return d < 0.0 ? -1 : 1;
}

bool IsDouble(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL; }
bool IsInteger(uint32_t kind) { return kind == VALUE_INT32 || kind == VALUE_INT64; }
int64_t AsInt64(const SValue* v) { return Value_Kind(v) == VALUE_INT32 ? v->v32 : v->v64; }

int32_t CompareStrings(const SValue* first, const SValue* second) {
  const SStringRef* a = first->str;
  const SStringRef* b = second->str;
  if (a == nullptr || b == nullptr) return 1;
  if (a == b) return 0;  // one holder: one text
  if (a->text == nullptr || b->text == nullptr) {
    if (a->text == b->text) return 0;
    const char* present = a->text != nullptr ? a->text : b->text;
    return present[0] == '\0' ? 0 : 1;
  }
  const int c = std::strcmp(a->text, b->text);  // compares as unsigned bytes
  return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

}  // namespace

int32_t Value_Compare(const SValue* first, const SValue* second, double tolerance) {
  const uint32_t a = Value_Kind(first);
  const uint32_t b = Value_Kind(second);
  if (IsDouble(a) && IsDouble(b)) return ByDifference(first->real - second->real, tolerance);
  if (a == VALUE_REAL && b == VALUE_INT32) {
    const float d = static_cast<float>(first->real) - static_cast<float>(second->v32);
    return ByDifference(d, tolerance);
  }
  if (a == VALUE_INT32 && b == VALUE_REAL) {
    const float d = static_cast<float>(first->v32) - static_cast<float>(second->real);
    return ByDifference(d, tolerance);
  }
  if (IsDouble(a) && b == VALUE_INT64) return Order(Real_TruncToInt64(first->real), second->v64);
  if (a == VALUE_INT64 && IsDouble(b)) return Order(first->v64, Real_TruncToInt64(second->real));
  if (a == VALUE_INT32 && b == VALUE_BOOL) return Order(first->v32, Real_TruncToInt32(second->real));
  if (a == VALUE_BOOL && b == VALUE_INT32) return Order(Real_TruncToInt32(first->real), second->v32);
  if (IsInteger(a) && IsInteger(b)) return Order(AsInt64(first), AsInt64(second));
  if (a == b) {
    switch (a) {
      case VALUE_STRING: return CompareStrings(first, second);
      case VALUE_ARRAY: return first->arr != nullptr && first->arr == second->arr ? 0 : 1;
      case VALUE_PTR: {
        const auto x = reinterpret_cast<uintptr_t>(first->ptr);
        const auto y = reinterpret_cast<uintptr_t>(second->ptr);
        return x == y ? 0 : (x < y ? 1 : -1);
      }
      case VALUE_UNDEFINED: return 0;
      default: break;
    }
  }
  return a == VALUE_REAL ? -1 : 1;
}

uint32_t Value_Hash(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_STRING: {
      const char* text = value->str != nullptr ? value->str->text : nullptr;
      if (text == nullptr || text[0] == '\0') return 0xFFFFFFFFu;
      return Crc32_Text(text, value->str->length > 0 ? static_cast<size_t>(value->str->length) : 0);
    }
    case VALUE_REAL: return Crc32_Buffer(&value->real, sizeof value->real);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR: return Crc32_Buffer(&value->v64, sizeof value->v64);
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return 0;
    default: {
      // Converted on a copy: these kinds hold nothing counted, and the
      // conversion may not touch the caller's value.
      SValue copy = *value;
      const double number = Value_ToReal(&copy);
      return Crc32_Buffer(&number, sizeof number);
    }
  }
}
