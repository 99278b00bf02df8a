// Element stores of Array and Arguments objects: index names, element
// reads and writes, the array object itself and its "length".
#include <cmath>
#include <cstring>

#include "core/js_convert.h"
#include "core/memory_manager.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"

namespace {

// Stores the values of Array and Arguments objects in a separate slot array held at
// JS_KEY_ELEMENTS, so that index names bypass the ordinary properties. Names and numeric keys are
// first turned into an int32 index; Array writes then go through JS_ArrayStore_Set, which grows
// the store, while reads take a cell directly. In an Array's store m_slotCount is the
// script-visible length and m_slotCapacity the allocated size, with unset cells standing for
// holes. Array "length" is an accessor over that count, and setting it resizes the store.
constexpr uint32_t kElementFlags = JS_ATTRS_HIDDEN;  // writable and configurable

// The element at an index of an Array's store as a view: undefined outside
// 0 .. count-1 (unsigned, so negative indices miss), the cell (a hole is
// unset) inside.
void ArrayElementView(VXObjectBase* array, int32_t index, SValue* out) {
  JS_SetUndefined(out);
  VXObjectBase* store = JS_ElementStore(array);
  if (store == nullptr || store->m_slots == nullptr) return;
  // This is a plain copy without a reference of its own, so a caller that keeps the value goes
  // through Value_Copy.
  if (static_cast<uint32_t>(index) < static_cast<uint32_t>(store->m_slotCount)) *out = store->m_slots[index];
}

// The index of a key value for an Array read: a number truncated toward
// zero, anything else through the int32 argument conversion.
int32_t KeyIndex(SValue* key) {
  if (Value_Kind(key) == VALUE_REAL) return Real_TruncToInt32(key->real);
  return Arg_GetInt32(key, 0);
}

// Marks slots [from, to) of a slot array with the kind (payload zero).
void MarkSlots(SValue* slots, int32_t from, int32_t to, uint32_t kind) {
  // Old contents are overwritten without a release, so this is only for slots that hold nothing
  // yet, such as those gained by growing.
  for (int32_t i = from; i < to; ++i) {
    slots[i].v64 = 0;
    slots[i].flags = 0;
    slots[i].kind = kind;
  }
}

}  // namespace

bool JS_IsIndexName(const char* name, bool emptyCounts, int32_t* index) {
  if (name == nullptr) return false;
  if (*name == '\0') {
    // The empty name is index 0 only for callers that ask for it.
    if (!emptyCounts) return false;
    *index = 0;
    return true;
  }
  int64_t value = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Adding stops once the value passes INT32_MAX, so long names cannot overflow, but the digit
    // check still covers the rest. "2147483648" is therefore an index name with index -1, and
    // "007" is index 7.
    if (value <= INT32_MAX) value = value * 10 + (*p - '0');
  }
  *index = value <= INT32_MAX ? static_cast<int32_t>(value) : -1;
  return true;
}

VXObjectBase* JS_ElementStore(VXObjectBase* object) {
  return object != nullptr ? JS_ObjectAtKey(object, JS_KEY_ELEMENTS) : nullptr;
}

// Resizes a store's slot array to exactly the capacity; false when the
// size does not fit 32 bits (nothing changed).
bool JS_ArrayStore_Resize(VXObjectBase* store, uint32_t capacity) {
  const uint64_t bytes = uint64_t{capacity} * sizeof(SValue);
  // Keeps the byte size within 32 bits, which also keeps the capacity within int32, as a slot
  // holds at least a 64-bit payload.
  if (bytes > 0xFFFFFFF0ull) return false;
  if (capacity == 0 && store->m_slots == nullptr) {
    store->m_slotCapacity = 0;
    return true;
  }
  // Cells cut off by shrinking are not released here; the caller must have freed them. Slots
  // gained by growing are uninitialised until the caller marks them. The array may move, so
  // earlier cell pointers are no longer valid.
  auto* slots = static_cast<SValue*>(VD_REALLOC(store->m_slots, bytes));
  // The old array and its capacity stay in place when growing fails.
  if (slots == nullptr && capacity != 0) return false;
  store->m_slots = slots;
  store->m_slotCapacity = static_cast<int32_t>(capacity);
  return true;
}

bool JS_GetElement(SValue* base, SValue* key, SValue* out) {
  if (base->kind != VALUE_OBJECT || base->obj == nullptr) return false;
  VXObjectBase* object = base->obj;
  if (JS_HasClass(object, "Array")) {
    // An undefined key reads as undefined, without being converted to an index.
    if (Value_Kind(key) == VALUE_UNDEFINED) {
      JS_SetUndefined(out);
      return true;
    }
    SValue view;
    ArrayElementView(object, KeyIndex(key), &view);
    // out gets its own copy; a hole is copied as unset, while an index out of range gives
    // undefined.
    Value_Copy(out, &view);
    return true;
  }
  SValue text;
  JS_SetUnset(&text);
  const char* name = Value_GetText(key);
  // A key that is not a string is converted to its text, so 1 finds the property "1".
  if (Value_Kind(key) != VALUE_STRING) {
    JS_ToString(&text, key);
    name = Value_GetText(&text);
  }
  const int32_t slot = Variable_FindSlot(object, name != nullptr ? name : "");
  // Freed only after the lookup, because name may point into this text.
  Value_Free(&text);
  SValue* cell = slot >= 0 ? JS_FindOwnCell(object, slot) : nullptr;
  if (cell == nullptr) return false;
  Value_Copy(out, cell);
  return true;
}

void JS_ArrayGetOwnProperty(VXObjectBase* object, SValue* out, const char* name) {
  int32_t index = 0;
  if (JS_IsIndexName(name, true, &index)) {
    // Index names never fall back to named properties here; -1 from an oversized name reads as
    // undefined.
    ArrayElementView(object, index, out);
    return;
  }
  JS_DefaultGetOwnProperty(object, out, name);
}

void JS_ArgumentsGetOwnProperty(VXObjectBase* object, SValue* out, const char* name) {
  JSContextGuard guard(object);
  int32_t index = 0;
  VXObjectBase* store = JS_ElementStore(object);
  // Unlike an Array, an index outside the store goes on to the default lookup.
  if (store != nullptr && JS_IsIndexName(name, true, &index) && index >= 0 && index < store->m_slotCount) {
    *out = *store->GetSlot(index);
    return;
  }
  JS_DefaultGetOwnProperty(object, out, name);
}

void JS_PutElement(VXObjectBase* object, SValue* value, const char* name) {
  int32_t index = 0;
  if (JS_IsIndexName(name, true, &index)) {
    VXObjectBase* store = JS_ElementStore(object);
    if (store == nullptr || index < 0) return;
    // Writes here never grow the store; an index past the end of its slots is dropped.
    if (store->m_slots != nullptr && index >= store->m_slotCount) return;
    // The value's own flags become the attributes of the element.
    JS_StoreCell(store->GetSlot(index), value, value->flags);
    return;
  }
  JS_DefineOwnProperty(object, name, value, false);
}

// ------------------------------------------------------------ arrays

void JS_CreateArray(SValue* result, CInstance*, CInstance*, int capacity, SValue*) {
  Value_InitNewObject(result);
  result->flags = 0;
  VXObjectBase* array = result->obj;
  if (array == nullptr) return;
  JS_InitStandardObject(array, "Array", g_JSArrayPrototype);
  array->m_getOwnProperty = &JS_ArrayGetOwnProperty;
  array->m_defineOwnProperty = &JS_Array_DefineOwnProperty;
  JSContextGuard guard(array);
  array->AddObject("length", JS_NewNativeAccessor(&JS_Array_GetLength, &JS_Array_SetLength), JS_ATTRS_HIDDEN);
  SValue prototype;
  VXObjectBase* constructorHolder = JS_NewStandardObject(&prototype);
  if (constructorHolder != nullptr) constructorHolder->AddObject("constructor", array, JS_ATTRS_HIDDEN);
  JS_SetObjectAtKey(array, JS_KEY_PROTOTYPE, constructorHolder, 0);
  const int32_t slots = capacity > 0 ? capacity : 0;
  VXObjectBase* store = VXObjectBase::Alloc(slots, VALUE_UNSET, true);
  if (store == nullptr) return;
  // The capacity only reserves room: a new array has length 0 however many slots it gets.
  store->m_slotCount = 0;
  store->m_slotCapacity = store->m_slots != nullptr ? slots : 0;
  // Slots past the length must already be unset, so that a later write beyond the end leaves holes
  // and not stray values.
  if (store->m_slots != nullptr) MarkSlots(store->m_slots, 0, slots, VALUE_UNSET);
  JS_SetObjectAtKey(array, JS_KEY_ELEMENTS, store, 0);
}

bool JS_ArrayStore_Set(VXObjectBase* store, int32_t index, const SValue* value) {
  if (store == nullptr || index < 0) return false;
  JSContextGuard guard(store);
  const int32_t capacity = store->m_slots != nullptr ? store->m_slotCapacity : 0;
  if (index >= capacity) {
    // Grows by half, or just far enough for a distant index: capacity 10 becomes 15 for index 10,
    // but 21 for index 20.
    int64_t grown = int64_t{capacity} * 3 / 2;
    if (grown <= index) grown = int64_t{index} + 1;
    const int32_t old = capacity;
    if (grown > UINT32_MAX || !JS_ArrayStore_Resize(store, static_cast<uint32_t>(grown))) {
      JS_ThrowRangeError("Unable to resize array");
      return false;
    }
    MarkSlots(store->m_slots, old, store->m_slotCapacity, VALUE_UNSET);
  }
  // Slots between the old length and the index stay holes.
  if (index >= store->m_slotCount) store->m_slotCount = index + 1;
  JS_StoreCell(&store->m_slots[index], value, kElementFlags);
  return true;
}

bool JS_Array_PutIndex(SValue* target, SValue* key, const SValue* value) {
  VXObjectBase* array = JS_ObjectOf(target);
  if (array == nullptr || !JS_HasClass(array, "Array")) return false;
  double number = 0.0;
  switch (Value_Kind(key)) {
    case VALUE_REAL:
      number = key->real;
      break;
    case VALUE_INT32:
      number = key->v32;
      break;
    case VALUE_INT64:
      number = static_cast<double>(key->v64);
      break;
    default:
      return false;
  }
  // Written as a negation so that NaN is refused too. 2.5 and -1 are refused as well, and false
  // tells the caller that nothing was stored.
  if (!(number >= 0.0) || number > 2147483647.0 || std::trunc(number) != number) return false;
  return JS_ArrayStore_Set(JS_ElementStore(array), static_cast<int32_t>(number), value);
}

namespace {

// The element write for an index name (the empty name included): false
// when the name is no index; else the write's success in *stored.
bool PutIndexName(VXObjectBase* array, const char* name, const SValue* value, bool* stored) {
  int32_t index = 0;
  // An oversized digit name has index -1 and counts as no index here, so the callers treat it as
  // an ordinary property name.
  if (!JS_IsIndexName(name, true, &index) || index < 0) return false;
  SValue target;
  SValue key;
  JS_SetObject(&target, array);
  JS_SetNumber(&key, index);
  *stored = JS_Array_PutIndex(&target, &key, value);
  return true;
}

}  // namespace

int JS_Array_DefineOwnProperty(VXObjectBase* array, const char* name, SValue* descriptor, bool throwFlag) {
  bool stored = false;
  // For an index only the value is taken: the element gets the fixed kElementFlags, whatever
  // attributes the descriptor has.
  if (PutIndexName(array, name, descriptor, &stored)) return 1;
  return JS_DefaultDefineOwnProperty(array, name, descriptor, throwFlag);
}

int JS_Array_Put(VXObjectBase* array, SValue* value, const char* name) {
  bool stored = false;
  // Unlike the define hook, this reports whether the element was really stored.
  if (PutIndexName(array, name, value, &stored)) return stored ? 1 : 0;
  return JS_DefineOwnProperty(array, name, value, false);
}

void JS_Array_GetLength(SValue* result, CInstance* self, CInstance*, int, SValue*) {
  auto* array = reinterpret_cast<VXObjectBase*>(self);
  VXObjectBase* store = JS_HasClass(array, "Array") ? JS_ElementStore(array) : nullptr;
  Value_Free(result);
  // Shows the count, not the capacity, so spare slots stay invisible to scripts.
  JS_SetNumber(result, store != nullptr ? static_cast<double>(static_cast<uint32_t>(store->m_slotCount)) : 0.0);
}

void JS_Array_SetLength(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  auto* array = reinterpret_cast<VXObjectBase*>(self);
  if (argc < 1 || !JS_HasClass(array, "Array")) return;
  VXObjectBase* store = JS_ElementStore(array);
  if (store == nullptr) return;
  const uint32_t length = Arg_GetUInt32(args, 0);
  // The new length is compared with the capacity because the slot array is resized to fit it
  // exactly.
  const uint32_t capacity = store->m_slots != nullptr ? static_cast<uint32_t>(store->m_slotCapacity) : 0;
  if (length != capacity) {
    // A length the slot array cannot have changes nothing.
    if (uint64_t{length} * sizeof(SValue) > 0xFFFFFFF0ull || length > INT32_MAX) {
      // Refused before a cell is released, so the array is still whole when the error is thrown.
      JS_ThrowRangeError("Unable to resize array");
      return;
    }
  }
  if (length < capacity) {
    for (uint32_t i = length; i < capacity; ++i) {
      // Must come before the resize, which drops the tail without releasing its values.
      Value_Free(&store->m_slots[i]);
      JS_SetUnset(&store->m_slots[i]);
    }
  }
  if (length != capacity) {
    if (!JS_ArrayStore_Resize(store, length)) {
      JS_ThrowRangeError("Unable to resize array");
      return;
    }
    if (length > capacity)
      MarkSlots(store->m_slots, static_cast<int32_t>(capacity), static_cast<int32_t>(length), VALUE_UNDEFINED);
  }
  // Set last, once the slots exist. With capacity 4, count 2 and new length 3, slot 3 is cut off,
  // slot 2 stays a hole and the count becomes 3.
  store->m_slotCount = static_cast<int32_t>(length);
}
