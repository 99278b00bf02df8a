// The Array constructor, Array.isArray and Array.prototype.
#include <cmath>

#include "core/variables.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"

// Builds the global Array function and its prototype, and makes the arrays that calls to it ask
// for. JS_InitArray fills the prototype from a table of natives, publishes it in
// g_JSArrayPrototype, then hangs it on a constructor kept in g_JSArrayConstructor and in the
// global object. Plain calls reach JS_ArrayConstructor directly and constructs reach it through
// ArrayConstruct. One numeric argument is taken as a length; any other argument list becomes the
// elements.
CScriptRef* g_JSArrayConstructor = nullptr;

namespace {

// The most elements a store's slot array can hold (its size in bytes must
// fit 32 bits, as for every growth of the store).
constexpr double kMaxStoreLength = 0xFFFFFFF0u / sizeof(SValue);

// An array of the length, every element a hole.
void CreateWithLength(SValue* result, double length) {
  if (length > kMaxStoreLength) {
    JS_ThrowRangeError("Unable to resize array");
    return;
  }
  const int32_t count = static_cast<int32_t>(length);
  SValue array;
  JS_CreateArray(&array, nullptr, nullptr, count, nullptr);
  VXObjectBase* store = JS_ElementStore(JS_ObjectOf(&array));
  // A length of 0 needs no slots, so missing slots count as a failure only when some were asked
  // for.
  if (store == nullptr || (count > 0 && store->m_slots == nullptr)) {
    JS_ThrowRangeError("Unable to resize array");
    return;
  }
  store->m_slotCount = count;
  // The old result is released only once the array is complete, so the error returns above leave
  // it untouched.
  Value_Free(result);
  *result = array;
}

// Adapts the m_construct signature, whose second parameter is an object, to the native one; it can
// be dropped because the constructor ignores self.
void ArrayConstruct(SValue* result, VXObjectBase*, CInstance* other, int argc, SValue* args) {
  JS_ArrayConstructor(result, nullptr, other, argc, args);
}

}  // namespace

JS_NATIVE(JS_ArrayConstructor) {
  (void)self, (void)other;
  if (argc == 1 && args != nullptr) {
    switch (Value_Kind(&args[0])) {
      case VALUE_REAL: {
        double length = args[0].real;
        if (!std::isfinite(length)) length = 0.0;
        // 4294967295 is 2^32 - 1, the largest array length of the language. 2.5 fails because
        // trunc gives 2, and -1 fails the lower bound.
        if (length < 0.0 || length > 4294967295.0 || std::trunc(length) != length) {
          JS_ThrowRangeError("NoMessage");
          return;
        }
        CreateWithLength(result, length);
        return;
      }
      case VALUE_INT32:
      case VALUE_INT64: {
        // Both integer kinds are tested at 64 bits, so 4294967296 is refused here and cannot wrap
        // to 0.
        const int64_t length = Value_Kind(&args[0]) == VALUE_INT32 ? args[0].v32 : args[0].v64;
        if (length < 0 || length > 4294967295LL) {
          JS_ThrowRangeError("NoMessage");
          return;
        }
        CreateWithLength(result, static_cast<double>(length));
        return;
      }
      // A lone argument of another kind, such as a string, falls through and becomes the single
      // element.
      default:
        break;
    }
  }
  const int count = argc > 0 && args != nullptr ? argc : 0;
  SValue array;
  JS_CreateArray(&array, nullptr, nullptr, count, nullptr);
  VXObjectBase* store = JS_ElementStore(JS_ObjectOf(&array));
  for (int i = 0; i < count && store != nullptr; ++i) JS_ArrayStore_Set(store, i, &args[i]);
  Value_Free(result);
  *result = array;
}

JS_NATIVE(JS_Array_IsArray) {
  (void)self, (void)other;
  const bool answer = argc > 0 && args != nullptr && JS_HasClass(JS_ObjectOf(&args[0]), "Array");
  Value_Free(result);
  JS_SetBool(result, answer);
}

void JS_InitArray() {
  SValue holder;
  VXObjectBase* prototype = JS_NewStandardObject(&holder);
  if (prototype == nullptr) return;
  prototype->m_className = "[[Array]]";
  struct Method {
    const char* name;
    BuiltinFunction function;
    int32_t length;
  };
  static constexpr Method kMethods[] = {
      {"toString", &JS_Array_toString, 0},       {"toLocaleString", &JS_Array_toLocaleString, 0},
      {"concat", &JS_Array_concat, 1},           {"join", &JS_Array_join, 0},
      {"pop", &JS_Array_pop, 0},                 {"push", &JS_Array_push, 1},
      {"reverse", &JS_Array_reverse, 0},         {"shift", &JS_Array_shift, 0},
      {"slice", &JS_Array_slice, 2},             {"sort", &JS_Array_sort, 1},
      {"splice", &JS_Array_splice, 2},           {"unshift", &JS_Array_unshift, 1},
      {"indexOf", &JS_Array_indexOf, 1},         {"lastIndexOf", &JS_Array_lastIndexOf, 1},
      {"every", &JS_Array_every, 1},             {"some", &JS_Array_some, 1},
      {"forEach", &JS_Array_forEach, 1},         {"map", &JS_Array_map, 1},
      {"filter", &JS_Array_filter, 1},           {"reduce", &JS_Array_reduce, 1},
      {"reduceRight", &JS_Array_reduceRight, 1},
  };
  for (const Method& method : kMethods) JS_AddMethod(prototype, method.name, method.function, method.length, JS_ATTRS_HIDDEN);
  // Published before the constructor is made, so the prototype stays available even if that step
  // returns early.
  g_JSArrayPrototype = prototype;

  CScriptRef* constructor = JS_NewNativeFunction(&JS_ArrayConstructor, 0, false);
  if (constructor == nullptr) return;
  constructor->m_construct = &ArrayConstruct;
  JS_SetObjectAtKey(constructor, JS_KEY_PROTOTYPE, prototype, 0);
  JS_AddMethod(constructor, "isArray", &JS_Array_IsArray, 0, 0);
  prototype->AddObject("constructor", constructor, 0);
  g_JSArrayConstructor = constructor;
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("Array", constructor, 0);
}
