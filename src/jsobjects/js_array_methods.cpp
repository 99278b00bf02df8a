// The methods of Array.prototype. Generic methods work on any object
// through its properties ("length" and the decimal element names, so
// getters, setters and prototypes take part); store methods work on the
// element store of an Array directly, and answer for any other this as for
// an empty array.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/js_convert.h"
#include "core/memory_manager.h"
#include "core/value_text.h"
#include "core/vm/vm_exec.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"
#include "jsobjects/js_primitive.h"
#include "jsobjects/js_sort.h"

namespace {

// Runs the array algorithms by two routes. The generic route reads the length with Length, names
// each element with IndexName and goes through Get, Has, Put, Delete and Move, so script accessors
// may run in between. The store route takes the slots from StoreOf and bounds them with
// StoreLength, which must be asked again after a script callback because the callback can shrink
// the array. Iterate and Reduce hold the callback loops of seven methods, and JoinElements serves
// join and toLocaleString. Values taken with Get or Value_Copy are owned by the taker, who frees
// them or hands them on.
inline VXObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<VXObjectBase*>(instance); }

// "%u" of an index.
struct IndexName {
  // A 64-bit index has at most 20 digits, so 32 bytes always hold it with its terminator. The text
  // lives inside the object, so a temporary IndexName passed to a call lasts until that full
  // expression ends.
  explicit IndexName(uint64_t index) { std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(index)); }
  char text[32];
};

// ---- the property operations of the generic methods

// A counted copy, unset when nothing has the name.
SValue Get(VXObjectBase* object, const char* name) {
  SValue value;
  JS_SetUnset(&value);
  JS_Get(object, &value, name);
  return value;
}

// Tells a missing property from one whose value is undefined: only the missing one leaves the cell
// unset.
bool Has(VXObjectBase* object, const char* name) {
  SValue cell;
  JS_GetProperty(object, &cell, name);
  return !JS_IsUnset(&cell);
}

void Put(VXObjectBase* object, const char* name, SValue* value) { JS_Put(object, value, name, false); }

void PutLength(VXObjectBase* object, double length) {
  SValue value;
  JS_SetNumber(&value, length);
  Put(object, "length", &value);
}

// The flags are set on a local copy of the cell, so the caller's value keeps its own. Defining,
// unlike Put, does not run setters found on the prototype.
void DefineOwn(VXObjectBase* object, const char* name, const SValue* value) {
  SValue descriptor = *value;
  descriptor.flags = JS_ATTRS_ALL;
  JS_DefineOwnProperty(object, name, &descriptor, false);
}

void Delete(VXObjectBase* object, const char* name) {
  SValue answer;
  JS_DefaultDelete(object, &answer, name, true);
}

uint32_t Length(VXObjectBase* object) {
  SValue value = Get(object, "length");
  // A missing length counts as 0. The cell is passed as an argument list of one, hence index 0.
  const uint32_t length = JS_IsAbsent(&value) ? 0 : Arg_GetUInt32(&value, 0);
  Value_Free(&value);
  return length;
}

// Moves the property (value or absence) from one name to another.
void Move(VXObjectBase* object, uint64_t from, uint64_t to) {
  const IndexName source(from);
  const IndexName target(to);
  // A hole has to travel as a hole: writing undefined instead would create a property at the
  // target that Has reports as present.
  if (Has(object, source.text)) {
    SValue value = Get(object, source.text);
    Put(object, target.text, &value);
    Value_Free(&value);
  } else {
    Delete(object, target.text);
  }
}

void JsArrayMethodsSetNumberResult(SValue* result, double number) {
  Value_Free(result);
  JS_SetNumber(result, number);
}

void JsArrayMethodsSetObjectResult(SValue* result, VXObjectBase* object) {
  Value_Free(result);
  JS_SetObject(result, object);
}

SValue NewArray(int32_t capacity) {
  SValue array;
  JS_CreateArray(&array, nullptr, nullptr, capacity, nullptr);
  return array;
}

// The element store of an Array this, or null.
VXObjectBase* StoreOf(CInstance* self) {
  VXObjectBase* object = AsObject(self);
  return JS_HasClass(object, "Array") ? JS_ElementStore(object) : nullptr;
}

// Testing the slots as well as the store makes a null store, and a store emptied while
// JS_Array_sort runs, both count as length 0.
inline int32_t StoreLength(const VXObjectBase* store) {
  return store != nullptr && store->m_slots != nullptr ? store->m_slotCount : 0;
}

// A relative position of slice and splice against the length.
int64_t Relative(int argc, SValue* args, int i, int64_t length, int64_t absent) {
  // The answer lies in 0..length: with length 5, -2 gives 3, -9 gives 0 and 9 gives 5. absent
  // applies only when the argument was not passed, and goes through the same clamping.
  const int64_t value = argc > i ? Arg_GetInt32(args, i) : absent;
  if (value < 0) return value + length > 0 ? value + length : 0;
  return value < length ? value : length;
}

// join and toLocaleString.
enum class JoinMode { Join, Locale };

// The text grows in a local string and result is written only at the end, so the error returns
// leave result as it was.
void JoinElements(SValue* result, VXObjectBase* object, const char* separator, JoinMode mode) {
  const uint32_t length = Length(object);
  std::string text;
  bool previousHole = false;
  for (uint32_t k = 0; k < length; ++k) {
    if (k != 0 && !previousHole) text += separator;
    SValue value = Get(object, IndexName(k).text);
    // A getter run by Get can throw; the loop then stops and leaves the pending exception to the
    // caller.
    if (g_VMException.unwinding) {
      Value_Free(&value);
      return;
    }
    previousHole = JS_IsUnset(&value);
    const uint32_t kind = Value_Kind(&value);
    // Null and undefined add no text of their own, but the separator before them is already in
    // place: 1, null, 2 joins as "1,,2".
    if (previousHole || kind == VALUE_UNDEFINED || kind == VALUE_NULL) continue;
    if (mode == JoinMode::Join) {
      SValue converted;
      const int status = JS_ToString(&converted, &value);
      Value_Free(&value);
      if (status != 0) {
        if (status == 1) JS_ThrowTypeError("Array.join : toString on element caused exception");
        Value_Free(&converted);
        return;
      }
      const char* part = Value_GetText(&converted);
      if (part != nullptr) text += part;
      Value_Free(&converted);
      continue;
    }
    // A primitive element is turned into an object first, so that toLocaleString can be looked up
    // on it like any other property.
    SValue wrapped;
    JS_SetUnset(&wrapped);
    const int status = F_JS_ToObject(&wrapped, &value);
    Value_Free(&value);
    VXObjectBase* element = JS_ObjectOf(&wrapped);
    if (status != 0 || element == nullptr) {
      Value_Free(&wrapped);
      JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
      return;
    }
    SValue method = Get(element, "toLocaleString");
    if (Value_Kind(&method) == VALUE_OBJECT && JS_IsCallable(&method)) {
      SValue answer;
      JS_SetUndefined(&answer);
      const int call = JS_CallFunction(element, &answer, method.obj, 0, nullptr);
      if (call == JS_CALL_UNWINDING) {
        Value_Free(&answer);
        Value_Free(&method);
        Value_Free(&wrapped);
        return;
      }
      ArgTextScope texts;
      const char* part = Arg_GetString(&answer, 0);
      // Appended before answer is freed, because part may point into its text.
      if (part != nullptr) text += part;
      Value_Free(&answer);
    }
    Value_Free(&method);
    Value_Free(&wrapped);
  }
  Value_Free(result);
  Value_InitString(result, text.c_str());
  result->flags = 0;
}

// ---- the iteration methods

enum class Iteration { Every, Some, ForEach, Map, Filter };

// The first text is for an argument that is no function, the second for a call that fails without
// an exception under way.
struct IterationTexts {
  const char* notCallable;
  const char* failed;
};

IterationTexts TextsOf(Iteration kind) {
  switch (kind) {
    case Iteration::Every:
      return {"Could not call comparison function from Array.prototype.every",
              "Type error occurred in function called by Array.prototype.every"};
    case Iteration::Some:
      return {"Could not call comparison function from Array.prototype.some",
              "Type error occurred in function called by Array.prototype.some"};
    case Iteration::ForEach:
      return {"Could not call comparison function from Array.prototype.forEach",
              "Type error occurred in function called by Array.prototype.forEach"};
    case Iteration::Map:
      return {"Could not call comparison function from Array.prototype.map",
              "Type error occurred in function called by Array.prototype.map"};
    // Serves Filter, and gives the function a return on every path.
    default:
      return {"Could not call comparison function from Array.prototype.filter",
              "Type error occurred in function called by Array.prototype.filter"};
  }
}

bool IsCallableArgument(int argc, SValue* args) {
  return argc > 0 && args != nullptr && Value_Kind(&args[0]) == VALUE_OBJECT && JS_IsCallable(&args[0]);
}

// For every and some the result starts as the answer of an early stop, false and true, and is
// flipped if the loop runs to its end. With no elements every therefore gives true and some gives
// false.
void Iterate(Iteration kind, SValue* result, CInstance* self, int argc, SValue* args) {
  Value_Free(result);
  if (kind == Iteration::Every || kind == Iteration::Some)
    JS_SetBool(result, kind == Iteration::Some);
  else
    JS_SetUndefined(result);
  VXObjectBase* store = StoreOf(self);
  // Taken once, before any callback, so elements a callback appends are not visited.
  const int32_t length = StoreLength(store);
  const IterationTexts texts = TextsOf(kind);
  if (!IsCallableArgument(argc, args)) {
    JS_ThrowTypeError(texts.notCallable);
    return;
  }
  VXObjectBase* thisArg = argc > 1 ? JS_ObjectOf(&args[1]) : nullptr;
  VXObjectBase* made = nullptr;
  if (kind == Iteration::Map || kind == Iteration::Filter) {
    SValue array = NewArray(kind == Iteration::Map ? length : 0);
    made = array.obj;
    // The new array goes into result before the first callback, so result holds it while script
    // code runs; made is only a plain pointer to it.
    JsArrayMethodsSetObjectResult(result, made);
  }
  for (int32_t i = 0; i < length; ++i) {
    // An earlier callback may have shortened the array, so the index is checked against the
    // present length before the slot is read.
    if (i >= StoreLength(store)) continue;
    if (JS_IsUnset(&store->m_slots[i])) {
      // map keeps a hole at its own index and does not call the function for it; the other kinds
      // just pass over it.
      if (kind == Iteration::Map) JS_Array_Put(made, &store->m_slots[i], IndexName(i).text);
      continue;
    }
    // Checked again for each element, since script code has run since the first check.
    if (Value_Kind(&args[0]) != VALUE_OBJECT || !JS_IsFunctionObject(args[0].obj)) {
      JS_ThrowTypeError(texts.failed);
      return;
    }
    // The callback gets the element, its index and the array. Only the element is a counted copy
    // and freed afterwards; the copy keeps the value alive if the callback overwrites the slot.
    SValue call[3];
    Value_Copy(&call[0], &store->m_slots[i]);
    JS_SetNumber(&call[1], i);
    JS_SetObject(&call[2], AsObject(self));
    SValue answer;
    JS_SetUndefined(&answer);
    const int status = JS_CallFunction(thisArg, &answer, args[0].obj, 3, call);
    Value_Free(&call[0]);
    if (status != JS_CALL_DONE) {
      Value_Free(&answer);
      // An unwinding call already has its exception pending, so a TypeError is raised only for the
      // other failures.
      if (status != JS_CALL_UNWINDING) JS_ThrowTypeError(texts.failed);
      return;
    }
    switch (kind) {
      case Iteration::Every:
      case Iteration::Some: {
        const bool truth = JS_ToBoolean(&answer);
        Value_Free(&answer);
        // For every the right side is false, so the first false answer returns with the preset
        // false; for some it is true, so the first true answer returns with the preset true.
        if (truth == (kind == Iteration::Some)) return;  // the result stands
        // Goes to the next element of the for loop and past the shared Value_Free below, because
        // answer is already released.
        continue;
      }
      case Iteration::Map:
        JS_Array_Put(made, &answer, IndexName(i).text);
        break;
      case Iteration::Filter:
        // The callback may have shortened the array, so the index is checked once more before the
        // slot is read.
        if (JS_ToBoolean(&answer) && i < StoreLength(store)) {
          // Appending at the present length packs the kept elements: keeping source indexes 1 and
          // 3 fills 0 and 1.
          const int32_t at = StoreLength(JS_ElementStore(made));
          JS_Array_Put(made, &store->m_slots[i], IndexName(at).text);
        }
        break;
      default:
        break;
    }
    Value_Free(&answer);
  }
  // Reached only when no answer stopped the loop.
  if (kind == Iteration::Every || kind == Iteration::Some) JS_SetBool(result, kind == Iteration::Every);
}

// The loop owns accumulator: it is lent to the call as the first argument, freed afterwards and
// replaced by the answer, and at the end it is handed to result without a copy.
void Reduce(bool right, SValue* result, CInstance* self, int argc, SValue* args) {
  const char* notCallable = right ? "Could not call comparison function from Array.prototype.reduceRight"
                                  : "Could not call comparison function from Array.prototype.reduce";
  const char* failed = right ? "Type error occurred in function called by Array.prototype.reduceRight"
                             : "Type error occurred in function called by Array.prototype.reduce";
  Value_Free(result);
  JS_SetUndefined(result);
  if (!IsCallableArgument(argc, args)) {
    JS_ThrowTypeError(notCallable);
    return;
  }
  VXObjectBase* store = StoreOf(self);
  const int32_t length = StoreLength(store);
  SValue accumulator;
  int64_t k = 0;
  if (argc >= 2) {
    Value_Copy(&accumulator, &args[1]);
    // For an empty array reduceRight starts at -1 and reduce at 0, so neither loop runs and the
    // initial value is the result. k is signed so that it can pass below 0.
    k = right ? length - 1 : 0;
  } else {
    // Without an initial value an empty array has nothing to start from.
    if (length == 0) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
    // The element at the starting end seeds the accumulator and the loop begins beside it. For 1,
    // 2, 3 reduce starts with 1 at k = 1, and reduceRight with 3, also at k = 1.
    Value_Copy(&accumulator, &store->m_slots[right ? length - 1 : 0]);
    k = right ? length - 2 : 1;
  }
  for (; right ? k >= 0 : k < length; k += right ? -1 : 1) {
    // Skips holes and positions a callback has cut off; the accumulator carries over unchanged.
    if (k >= StoreLength(store) || JS_IsUnset(&store->m_slots[k])) continue;
    SValue call[4];
    // A plain cell copy that adds no count, so call[0] must not be freed besides accumulator.
    call[0] = accumulator;
    Value_Copy(&call[1], &store->m_slots[k]);
    JS_SetNumber(&call[2], static_cast<double>(k));
    JS_SetObject(&call[3], AsObject(self));
    SValue answer;
    JS_SetUndefined(&answer);
    const int status = JS_CallFunction(nullptr, &answer, args[0].obj, 4, call);
    Value_Free(&call[1]);
    Value_Free(&accumulator);
    accumulator = answer;
    if (status != JS_CALL_DONE) {
      // accumulator holds the answer by now, so this releases what the failed call may have
      // written.
      Value_Free(&accumulator);
      if (status != JS_CALL_UNWINDING) JS_ThrowTypeError(failed);
      return;
    }
  }
  *result = accumulator;
}

}  // namespace

// ------------------------------------------------------------ generic

JS_NATIVE(JS_Array_toString) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* object = AsObject(self);
  if (object == nullptr) return;
  // Looks join up on the object at each call, so a script that replaces join changes toString as
  // well.
  SValue join = Get(object, "join");
  if (Value_Kind(&join) == VALUE_OBJECT && JS_IsCallable(&join)) {
    JS_CallFunction(object, result, join.obj, 0, nullptr);
    Value_Free(&join);
    return;
  }
  Value_Free(&join);
  const std::string text = std::string("[object ") + (object->m_className != nullptr ? object->m_className : "") + "]";
  Value_Free(result);
  Value_InitString(result, text.c_str());
  result->flags = 0;
}

JS_NATIVE(JS_Array_toLocaleString) {
  (void)other, (void)argc, (void)args;
  if (VXObjectBase* object = AsObject(self)) JoinElements(result, object, ",", JoinMode::Locale);
}

JS_NATIVE(JS_Array_join) {
  (void)other;
  VXObjectBase* object = AsObject(self);
  if (object == nullptr) return;
  if (argc < 1) {
    JoinElements(result, object, ",", JoinMode::Join);
    return;
  }
  SValue separator;
  const int status = JS_ToString(&separator, &args[0]);
  if (status != 0) {
    if (status == 1) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
    Value_Free(&separator);
    return;
  }
  // Copied out so that the converted cell can be freed before JoinElements runs script code.
  const std::string text = Value_GetText(&separator) != nullptr ? Value_GetText(&separator) : "";
  Value_Free(&separator);
  JoinElements(result, object, text.c_str(), JoinMode::Join);
}

JS_NATIVE(JS_Array_pop) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* object = AsObject(self);
  const uint32_t length = object != nullptr ? Length(object) : 0;
  if (length == 0) {
    Value_Free(result);
    JS_SetUndefined(result);
    return;
  }
  const IndexName name(length - 1);
  SValue value = Get(object, name.text);
  // A hole is handed to the script as undefined, never as an unset cell.
  if (JS_IsUnset(&value)) JS_SetUndefined(&value);
  Value_Free(result);
  *result = value;
  // The element is deleted explicitly because on an object that is no Array, writing a smaller
  // length need not remove it.
  Delete(object, name.text);
  PutLength(object, length - 1);
}

JS_NATIVE(JS_Array_push) {
  (void)other;
  VXObjectBase* object = AsObject(self);
  if (object == nullptr) return;
  // One value pushed on an Array skips the property lookups: the slot at m_slotCount is one past
  // the last, and storing there lengthens the array.
  if (argc == 1 && JS_HasClass(object, "Array")) {
    VXObjectBase* store = JS_ElementStore(object);
    if (store == nullptr || !JS_ArrayStore_Set(store, store->m_slotCount, &args[0])) return;
    JsArrayMethodsSetNumberResult(result, static_cast<uint32_t>(store->m_slotCount));
    return;
  }
  uint32_t n = Length(object);
  for (int i = 0; i < argc; ++i, ++n) Put(object, IndexName(n).text, &args[i]);
  JsArrayMethodsSetNumberResult(result, n);
  PutLength(object, n);
}

JS_NATIVE(JS_Array_reverse) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* object = AsObject(self);
  if (object == nullptr) return;
  const uint32_t length = Length(object);
  // An odd length leaves its middle element alone: length 5 gives 2, swapping 0 with 4 and 1 with
  // 3.
  const uint32_t middle = length / 2;
  JsArrayMethodsSetObjectResult(result, object);
  for (uint32_t lower = 0; lower != middle; ++lower) {
    const IndexName low(lower);
    const IndexName high(length - lower - 1);
    // Both values are copied before either is written, otherwise the first Put would destroy the
    // second value.
    SValue lowValue = Get(object, low.text);
    SValue highValue = Get(object, high.text);
    // Presence is asked separately, since a hole on one side must end up as a hole on the other
    // and not as a stored undefined.
    const bool hasLow = Has(object, low.text);
    const bool hasHigh = Has(object, high.text);
    if (hasLow && hasHigh) {
      Put(object, high.text, &lowValue);
      Put(object, low.text, &highValue);
    } else if (hasHigh) {
      Put(object, low.text, &highValue);
      Delete(object, high.text);
    } else if (hasLow) {
      Delete(object, low.text);
      Put(object, high.text, &lowValue);
    }
    Value_Free(&lowValue);
    Value_Free(&highValue);
  }
}

JS_NATIVE(JS_Array_shift) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* object = AsObject(self);
  if (object == nullptr) return;
  const uint32_t length = Length(object);
  if (length == 0) {
    // Written even when it is already 0, so an object that had no length gets one.
    PutLength(object, 0);
    Value_Free(result);
    JS_SetUndefined(result);
    return;
  }
  SValue first = Get(object, "0");
  if (JS_IsUnset(&first)) JS_SetUndefined(&first);
  Value_Free(result);
  *result = first;
  // Runs from low to high so that each source is read before it is overwritten. With length 3, 1
  // goes to 0 and 2 to 1, and then the leftover 2 is deleted.
  for (uint32_t k = 1; k < length; ++k) Move(object, k, k - 1);
  Delete(object, IndexName(length - 1).text);
  PutLength(object, length - 1);
}

JS_NATIVE(JS_Array_slice) {
  (void)other;
  VXObjectBase* object = AsObject(self);
  if (object == nullptr) return;
  SValue array = NewArray(0);
  const int64_t length = Length(object);
  int64_t k = Relative(argc, args, 0, length, 0);
  // A missing end means the length, so the copy runs to the last element.
  const int64_t final = Relative(argc, args, 1, length, length);
  for (int64_t n = 0; k < final; ++k, ++n) {
    const IndexName name(static_cast<uint64_t>(k));
    // n advances together with k even over a hole, so elements keep their spacing: slice(1, 4)
    // maps 1, 2, 3 to 0, 1, 2.
    if (!Has(object, name.text)) continue;
    SValue value = Get(object, name.text);
    DefineOwn(array.obj, IndexName(static_cast<uint64_t>(n)).text, &value);
    Value_Free(&value);
  }
  JsArrayMethodsSetObjectResult(result, array.obj);
}

JS_NATIVE(JS_Array_splice) {
  (void)other;
  VXObjectBase* object = AsObject(self);
  if (object == nullptr) return;
  SValue array = NewArray(0);
  const int64_t length = Length(object);
  const int64_t start = Relative(argc, args, 0, length, 0);
  int64_t deleteCount = argc > 1 ? Arg_GetInt32(args, 1) : 0;
  if (deleteCount < 0) deleteCount = 0;
  // start never exceeds length, so the limit is not negative: length 5, start 3 and a count of 9
  // delete 2.
  if (deleteCount > length - start) deleteCount = length - start;
  for (int64_t k = 0; k < deleteCount; ++k) {
    const IndexName name(static_cast<uint64_t>(start + k));
    if (!Has(object, name.text)) continue;
    SValue value = Get(object, name.text);
    DefineOwn(array.obj, IndexName(static_cast<uint64_t>(k)).text, &value);
    Value_Free(&value);
  }
  // Arguments 0 and 1 are the start and the delete count; the values to insert begin at argument
  // 2.
  const int64_t itemCount = argc >= 2 ? argc - 2 : 0;
  if (itemCount < deleteCount) {
    // The tail moves down, so it goes from low to high. With length 6, start 1, 3 deleted and 1
    // inserted, 4 goes to 2 and 5 to 3, and then the leftover 5 and 4 are deleted.
    for (int64_t k = start; k < length - deleteCount; ++k) Move(object, k + deleteCount, k + itemCount);
    for (int64_t k = length; k > length - deleteCount + itemCount; --k)
      Delete(object, IndexName(static_cast<uint64_t>(k - 1)).text);
  } else if (itemCount > deleteCount) {
    // The tail moves up, so it goes from high to low to keep unread sources intact. With length 4,
    // start 1, 1 deleted and 3 inserted, 3 goes to 5 and then 2 to 4, which leaves 1 to 3 for the
    // new values.
    for (int64_t k = length - deleteCount; k > start; --k) Move(object, k + deleteCount - 1, k + itemCount - 1);
  }
  for (int64_t j = 0; j < itemCount; ++j) Put(object, IndexName(static_cast<uint64_t>(start + j)).text, &args[2 + j]);
  PutLength(object, static_cast<double>(length - deleteCount + itemCount));
  JsArrayMethodsSetObjectResult(result, array.obj);
}

// ------------------------------------------------------------ store

JS_NATIVE(JS_Array_unshift) {
  (void)other;
  VXObjectBase* store = StoreOf(self);
  const int64_t length = StoreLength(store);
  const int64_t grown = length + (argc > 0 ? argc : 0);
  // Nothing is stored here. A this that is no Array counts as length 0, so the answer is just the
  // number of arguments.
  if (argc <= 0 || store == nullptr) {
    JsArrayMethodsSetNumberResult(result, static_cast<double>(grown));
    return;
  }
  JSContextGuard guard(store);
  // grown is 64 bits wide, so the sum cannot overflow before this test. The resize comes before
  // the move, which needs room up to slot grown - 1.
  if (grown > INT32_MAX || !JS_ArrayStore_Resize(store, static_cast<uint32_t>(grown))) {
    JS_ThrowRangeError("Unable to resize array");
    return;
  }
  // The ranges can overlap, hence memmove. Cells move bitwise and take their counts along, so the
  // stale cells left at the front are overwritten and not freed.
  if (length > 0) std::memmove(&store->m_slots[argc], &store->m_slots[0], static_cast<size_t>(length) * sizeof(SValue));
  for (int i = 0; i < argc; ++i) {
    Value_Copy(&store->m_slots[i], &args[i]);
    store->m_slots[i].flags = JS_ATTRS_HIDDEN;
  }
  store->m_slotCount = static_cast<int32_t>(grown);
  JsArrayMethodsSetNumberResult(result, static_cast<double>(grown));
}

JS_NATIVE(JS_Array_indexOf) {
  (void)other;
  VXObjectBase* store = StoreOf(self);
  const int32_t length = StoreLength(store);
  JsArrayMethodsSetNumberResult(result, -1.0);
  if (length == 0) return;
  SValue undefined;
  JS_SetUndefined(&undefined);
  // A search without an argument looks for undefined.
  const SValue* search = argc > 0 ? &args[0] : &undefined;
  const int32_t from = argc > 1 ? Arg_GetInt32(args, 1) : 0;
  // As unsigned, a negative start becomes huge (-1 is 4294967295), so this one test keeps the loop
  // off slots at both ends.
  if (static_cast<uint32_t>(from) >= static_cast<uint32_t>(length)) return;
  for (int32_t i = from; i < length; ++i)
    if (JS_StrictEquals(search, &store->m_slots[i])) {
      // Overwrites the preset -1, a plain number with nothing to free.
      JS_SetNumber(result, i);
      return;
    }
}

JS_NATIVE(JS_Array_lastIndexOf) {
  (void)other;
  VXObjectBase* store = StoreOf(self);
  const int32_t length = StoreLength(store);
  JsArrayMethodsSetNumberResult(result, -1.0);
  if (length == 0) return;
  SValue undefined;
  JS_SetUndefined(&undefined);
  const SValue* search = argc > 0 ? &args[0] : &undefined;
  int32_t from = argc > 1 ? Arg_GetInt32(args, 1) : length - 1;
  // Starts no higher than the last slot: length 5 and a start of 9 give 4. A start below 0 runs no
  // round and leaves -1.
  if (from > length - 1) from = length - 1;
  for (int32_t i = from; i >= 0; --i)
    if (JS_StrictEquals(search, &store->m_slots[i])) {
      JS_SetNumber(result, i);
      return;
    }
}

JS_NATIVE(JS_Array_sort) {
  (void)other;
  VXObjectBase* store = StoreOf(self);
  JSSortCompare compare = &JS_SortCompareDefault;
  void* context = nullptr;
  if (argc > 0) {
    if (!IsCallableArgument(argc, args)) {
      JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
      return;
    }
    compare = &JS_SortCompareUser;
    // The comparator travels to JS_SortCompareUser as a pointer to the argument cell, which stays
    // valid for the whole sort.
    context = &args[0];
  }
  int code = 0;
  // Fewer than two elements need no sorting; this also keeps a null store out of the block, which
  // reads its fields.
  if (StoreLength(store) > 1) {
    // The slots are taken out of the store while they are sorted: a
    // comparator that changes the array meanwhile sees it empty, and what it
    // stores is dropped, so the slots being sorted never move under the sort.
    JSContextGuard guard(store);
    SValue* slots = store->m_slots;
    const int32_t count = store->m_slotCount;
    const int32_t capacity = store->m_slotCapacity;
    store->m_slots = nullptr;
    store->m_slotCount = 0;
    store->m_slotCapacity = 0;
    // The upper bound is the last index, not the count.
    code = JS_QuickSort(slots, 0, count - 1, context, compare);
    for (int32_t i = 0; i < store->m_slotCount && store->m_slots != nullptr; ++i) Value_Free(&store->m_slots[i]);
    if (store->m_slots != nullptr) VD_FREE(store->m_slots);
    // Restored whatever the code is, so a failed sort still gives the array its elements back.
    store->m_slots = slots;
    store->m_slotCount = count;
    store->m_slotCapacity = capacity;
  }
  if (code == JS_SORT_FAILED) {
    JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    return;
  }
  // An exception is already pending, so no other is thrown and result stays as it was.
  if (code == JS_SORT_UNWINDING) return;
  JsArrayMethodsSetObjectResult(result, AsObject(self));
}

JS_NATIVE(JS_Array_every) {
  (void)other;
  Iterate(Iteration::Every, result, self, argc, args);
}

JS_NATIVE(JS_Array_some) {
  (void)other;
  Iterate(Iteration::Some, result, self, argc, args);
}

JS_NATIVE(JS_Array_forEach) {
  (void)other;
  Iterate(Iteration::ForEach, result, self, argc, args);
}

JS_NATIVE(JS_Array_map) {
  (void)other;
  Iterate(Iteration::Map, result, self, argc, args);
}

JS_NATIVE(JS_Array_filter) {
  (void)other;
  Iterate(Iteration::Filter, result, self, argc, args);
}

JS_NATIVE(JS_Array_reduce) {
  (void)other;
  Reduce(false, result, self, argc, args);
}

JS_NATIVE(JS_Array_reduceRight) {
  (void)other;
  Reduce(true, result, self, argc, args);
}

JS_NATIVE(JS_Array_concat) {
  (void)other;
  SValue array = NewArray(0);
  JsArrayMethodsSetObjectResult(result, array.obj);
  VXObjectBase* target = JS_ElementStore(array.obj);
  int32_t n = 0;
  // Item 0 is the this value and item i is argument i - 1, so two arguments give three rounds.
  const int count = (argc > 0 ? argc : 0) + 1;
  for (int item = 0; item < count; ++item) {
    SValue value;
    if (item == 0) {
      if (self == nullptr) continue;
      JS_SetObject(&value, AsObject(self));
    } else {
      // A borrowed copy of the argument cell; it adds no count and so is not freed here.
      value = args[item - 1];
    }
    VXObjectBase* object = JS_ObjectOf(&value);
    if (JS_HasClass(object, "Array")) {
      VXObjectBase* store = JS_ElementStore(object);
      // The length is read again on each round and not kept from before the loop.
      for (int32_t i = 0; i < StoreLength(store); ++i) {
        if (JS_IsUnset(&store->m_slots[i])) continue;
        if (!JS_ArrayStore_Set(target, n++, &store->m_slots[i])) return;
      }
      continue;
    }
    SValue text;
    const int status = JS_ToString(&text, &value);
    if (status != 0) {
      if (status == 1) JS_ThrowTypeError("Array.concat : toString on element caused exception");
      Value_Free(&text);
      return;
    }
    const bool stored = JS_ArrayStore_Set(target, n++, &text);
    Value_Free(&text);
    if (!stored) return;
  }
}
