// Sorting values: the quicksort and its two comparisons.
#include "jsobjects/js_sort.h"

#include <cmath>
#include <cstring>

#include "core/js_convert.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"

namespace {

// Swaps two cells; an array that named its cell as the one allowed to write
// in place follows it.
inline void SwapCells(SValue* a, SValue* b) {
  if (a == b) return;
  // Plain struct copies move the payloads without copying or freeing them.
  const SValue t = *a;
  *a = *b;
  *b = t;
  if (Value_Kind(a) == VALUE_ARRAY && a->arr != nullptr && a->arr->owner == b) a->arr->owner = a;
  if (Value_Kind(b) == VALUE_ARRAY && b->arr != nullptr && b->arr->owner == a) b->arr->owner = b;
}

// The abort codes share the return value with the ordering, so they must differ from -1, 0 and 1.
inline bool IsAbort(int code) { return code == JS_SORT_UNWINDING || code == JS_SORT_FAILED; }

}  // namespace

int JS_SortStatusToCode(int status) {
  if (status == 1) return JS_SORT_FAILED;
  if (status == 2) return JS_SORT_UNWINDING;
  return 0;
}

int JS_QuickSort(SValue* values, int32_t low, int32_t high, void* context, JSSortCompare compare) {
  while (low < high) {
    // The sum is taken in 64 bits so that it can't overflow for large indices.
    const int32_t middle = static_cast<int32_t>((int64_t{low} + high) / 2);
    SwapCells(&values[low], &values[middle]);
    int32_t last = low;
    for (int32_t i = low + 1; i <= high; ++i) {
      const int r = compare(context, &values[i], &values[low]);
      if (IsAbort(r)) return r;
      // Cells low + 1 to last rank below the pivot, which waits at low until the pass ends. Equal
      // values stay on the right, and their original order isn't kept.
      if (r < 0) SwapCells(&values[++last], &values[i]);
    }
    SwapCells(&values[low], &values[last]);
    // Recursing into the smaller side and looping on the larger keeps the depth logarithmic, even
    // for input that splits badly.
    if (last - low < high - last) {
      const int r = JS_QuickSort(values, low, last - 1, context, compare);
      if (r != 0) return r;
      low = last + 1;
    } else {
      const int r = JS_QuickSort(values, last + 1, high, context, compare);
      if (r != 0) return r;
      high = last - 1;
    }
  }
  return 0;
}

int JS_SortCompareDefault(void*, SValue* a, SValue* b) {
  // Undefined values sort last, and no text is made for them.
  if (Value_Kind(a) == VALUE_UNDEFINED) return 1;
  if (Value_Kind(b) == VALUE_UNDEFINED) return -1;
  SValue sa;
  SValue sb;
  int status = JS_ToString(&sa, a);
  if (status != 0) {
    Value_Free(&sa);
    return status == 1 ? JS_SORT_FAILED : JS_SORT_UNWINDING;
  }
  status = JS_ToString(&sb, b);
  if (status != 0) {
    Value_Free(&sa);
    Value_Free(&sb);
    return JS_SortStatusToCode(status);
  }
  const char* x = Value_GetText(&sa);
  const char* y = Value_GetText(&sb);
  // Numbers compare as text too, so 10 comes before 9.
  const int order = std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "");  // unsigned bytes
  Value_Free(&sa);
  Value_Free(&sb);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int JS_SortCompareUser(void* function, SValue* a, SValue* b) {
  auto* comparator = static_cast<SValue*>(function);
  VXObjectBase* object = JS_ObjectOf(comparator);
  if (!JS_IsFunctionObject(object)) return JS_SORT_FAILED;
  // Borrowed struct copies of the cells, which is why they aren't freed here.
  SValue args[2] = {*a, *b};
  SValue result;
  JS_SetUndefined(&result);
  const int status = JS_CallFunction(nullptr, &result, object, 2, args);
  int answer = JS_SortStatusToCode(status);
  if (status == 0) {
    SValue number;
    JS_SetNumber(&number, JS_NaN());
    if (JS_ToNumber(&number, &result) == 2) {
      Value_Free(&result);
      return JS_SORT_UNWINDING;
    }
    // NaN counts as equal, 0.5 truncates to 0 and -1.5 to -1. Reducing the number to its sign
    // keeps a script's result from passing for an abort code.
    const double t = std::isnan(number.real) ? 0.0 : std::trunc(number.real);
    answer = t > 0 ? 1 : (t < 0 ? -1 : 0);
  }
  Value_Free(&result);
  return answer;
}
