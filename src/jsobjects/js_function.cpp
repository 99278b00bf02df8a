// Function and Function.prototype, and the native accessors of built-in
// variables.
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/js_convert.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "data/script.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"
#include "jsobjects/js_primitive.h"

// Gives script functions their shared behaviour: a text form, calls with a chosen this value and
// argument list, binding, and the accessor functions behind built-in variables. call, apply and
// bind first pass self through CallableSelf and then take the this object from ThisFrom. The first
// two end in JS_CallFunction, while bind stores the same data on a new function object for a later
// call. JS_InitFunction builds the prototype and the constructor and publishes both as globals;
// bind reads the prototype global for each function it makes.
CScriptRef* g_JSFunctionConstructor = nullptr;

namespace {

// The most arguments apply spreads from an array-like object (the
// interpreter's own bound for an argument list).
constexpr double kMaxApplyArguments = 0xFFFF;

inline VXObjectBase* JsFunctionAsObject(CInstance* instance) { return reinterpret_cast<VXObjectBase*>(instance); }

// The this value of call, apply and bind: an object as it is, a primitive
// as its wrapper object, anything else the global object.
VXObjectBase* ThisFrom(int argc, const SValue* args) {
  if (argc < 1 || args == nullptr) return g_GlobalObject;
  const SValue* value = &args[0];
  if (Value_Kind(value) == VALUE_OBJECT) return value->obj;
  SValue wrapped;
  JS_SetUnset(&wrapped);
  // On success wrapped is not released, because its object is handed to the caller. A failed
  // conversion falls through to the global object, as null and undefined do.
  if (JS_IsPrimitive(value) && F_JS_ToObject(&wrapped, value) == 0 && JS_ObjectOf(&wrapped) != nullptr)
    return wrapped.obj;
  Value_Free(&wrapped);
  return g_GlobalObject;
}

// The kind test must come before the cast, since only an object of the function kind is a
// CScriptRef. A null return means the TypeError is already thrown, so the caller returns at once
// and leaves result as it was.
CScriptRef* CallableSelf(CInstance* self, const char* message) {
  VXObjectBase* object = JsFunctionAsObject(self);
  if (object == nullptr || object->m_kind != JS_KIND_FUNCTION) {
    JS_ThrowTypeError(message);
    return nullptr;
  }
  return static_cast<CScriptRef*>(object);
}

JS_NATIVE(FunctionPrototypeBody) {
  (void)self, (void)other, (void)argc, (void)args;
  Value_Free(result);
  JS_SetUndefined(result);
}

JS_NATIVE(FunctionConstructorBody) { (void)result, (void)self, (void)other, (void)argc, (void)args; }

void FunctionConstructHook(SValue*, VXObjectBase*, CInstance*, int, SValue*) {}

}  // namespace

// Wraps the native body in a new function object that reports the given length, and stores it on
// the object under the name with flags as its attributes.
void JS_AddMethod(VXObjectBase* object, const char* name, BuiltinFunction function, int32_t length, uint32_t flags) {
  object->AddObject(name, JS_NewNativeFunction(function, length, false), flags);
}

JS_NATIVE(F_JS_Function_toString) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* object = JsFunctionAsObject(self);
  if (!JS_HasClass(object, "Function")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  auto* function = static_cast<CScriptRef*>(object);
  char text[1024];
  // An object can have the class "Function" without the function kind. It then gets index -1 and a
  // null address below, so the fields of CScriptRef are not read from it. A function without a
  // script prints the address of its native body instead of a name.
  const int32_t script = object->m_kind == JS_KIND_FUNCTION ? JS_FunctionScriptIndex(function) : -1;
  if (script >= 0)
    std::snprintf(text, sizeof text, "function %s() {}", Script_GetName(script));
  else
    std::snprintf(text, sizeof text, "function %p() {}",
                  object->m_kind == JS_KIND_FUNCTION ? reinterpret_cast<void*>(function->m_builtin) : nullptr);
  Value_Free(result);
  Value_InitString(result, text);
  result->flags = 0;
}

JS_NATIVE(F_JS_Function_call) {
  (void)other;
  CScriptRef* function = CallableSelf(self, "Using Function.prototype.call on a non-callable object");
  if (function == nullptr) return;
  VXObjectBase* thisObject = ThisFrom(argc, args);
  // The this value is dropped from the list: f.call(o, 1, 2) arrives with argc 3 and passes on 2
  // arguments starting at args + 1.
  JS_CallFunction(thisObject, result, function, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

JS_NATIVE(F_JS_Function_apply) {
  (void)other;
  CScriptRef* function = CallableSelf(self, "Using Function.prototype.apply on a non-callable object");
  if (function == nullptr) return;
  VXObjectBase* thisObject = ThisFrom(argc, args);
  // A missing list counts as undefined and calls the function with no arguments, just as null
  // does.
  const uint32_t kind = argc > 1 ? Value_Kind(&args[1]) : VALUE_UNDEFINED;
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) {
    JS_CallFunction(thisObject, result, function, 0, nullptr);
    return;
  }
  if (kind != VALUE_OBJECT) {
    JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    return;
  }
  VXObjectBase* list = args[1].obj;
  double count = 0.0;
  if (list != nullptr) {
    SValue length;
    JS_SetUnset(&length);
    JS_Get(list, &length, "length");
    // Only a numeric or boolean length counts. A length of another kind, such as the text "3",
    // leaves count at 0.
    switch (Value_Kind(&length)) {
      case VALUE_REAL:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL:
        count = Value_ToReal(&length);
        break;
      default:
        break;
    }
    Value_Free(&length);
  }
  // The negated test also turns NaN into 0. Both bounds must be applied before the cast, because
  // converting a double that does not fit an int is undefined. A length of 2.7 gives 2 arguments.
  if (!(count > 0.0)) count = 0.0;
  if (count > kMaxApplyArguments) count = kMaxApplyArguments;
  const int n = static_cast<int>(std::trunc(count));
  std::vector<SValue> values(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", i);
    JS_SetUnset(&values[i]);
    JS_Get(list, &values[i], name);
    // An index the object lacks is passed as undefined, so the arguments after a gap keep their
    // positions.
    if (JS_IsUnset(&values[i])) JS_SetUndefined(&values[i]);
  }
  JS_CallFunction(thisObject, result, function, n, n > 0 ? values.data() : nullptr);
  // The values read from the list belong to this function and are released only after the call has
  // finished with them.
  for (SValue& value : values) Value_Free(&value);
}

JS_NATIVE(F_JS_Function_bind) {
  (void)other;
  CScriptRef* target = CallableSelf(self, "Using Function.prototype.bind on a non-callable object");
  if (target == nullptr) return;
  SValue holder;
  Value_InitScriptRef(&holder);
  auto* bound = static_cast<CScriptRef*>(holder.obj);
  if (bound == nullptr) return;
  JSContextGuard guard(bound);
  // Copying the target's variables comes first: the steps below then replace the class, the
  // prototype and single entries, and "length" can be adjusted from the target's own value.
  bound->CopyVariableMap(target);
  JS_InitStandardObject(bound, "Function", g_JSFunctionPrototype);
  bound->m_code = target->m_code;
  bound->m_builtin = target->m_builtin;
  Value_Copy(&bound->m_value, &target->m_value);
  bound->m_hasInstance = target->m_hasInstance;
  bound->m_construct = target->m_construct;
  bound->m_reserved = target->m_reserved;
  VXObjectBase* thrower = JS_NewNativeAccessor(&JS_ThrowTypeErrorNoMessage, &JS_ThrowTypeErrorNoMessage);
  // Both names share one accessor whose getter and setter throw, so reading or writing either of
  // them raises a TypeError.
  bound->AddObject("caller", thrower, 0);
  bound->AddObject("arguments", thrower, 0);
  const int boundCount = argc > 1 ? argc - 1 : 0;
  SValue* length = bound->FindVariable("length");
  if (length != nullptr && !JS_IsUnset(length)) {
    // The new length is what remains after the bound arguments: 3 with 1 bound gives 2, and 1 with
    // 4 bound gives 0 rather than -3. The subtraction is done in 64 bits so that it cannot
    // overflow.
    const int64_t left = int64_t{Value_ToInt32(length)} - boundCount;
    // JS_SetNumber clears the flags, so the attributes of "length" are saved here and put back
    // afterwards.
    const uint32_t flags = length->flags;
    Value_Free(length);
    JS_SetNumber(length, left > 0 ? static_cast<double>(left) : 0.0);
    length->flags = flags;
  }
  JS_SetObject(&bound->m_boundSelf, ThisFrom(argc, args));
  SValue list;
  JS_CreateArray(&list, nullptr, nullptr, boundCount, nullptr);
  VXObjectBase* store = JS_ElementStore(JS_ObjectOf(&list));
  for (int i = 0; i < boundCount && store != nullptr; ++i) JS_ArrayStore_Set(store, i, &args[i + 1]);
  bound->AddObject("[[BoundArgs]]", list.obj, 0);
  Value_Free(result);
  JS_SetObject(result, bound);
}

CScriptRef* JS_NewBuiltinVariableFunction(void* routine, int32_t n) {
  CScriptRef* function = JS_NewNativeFunction(nullptr, n, true);
  if (function == nullptr) return nullptr;
  // The function has no native body of its own; the routine to run is kept as a pointer under this
  // internal name.
  function->AddPtr("[[Call_Cpp_Builtin]]", routine, 0);
  return function;
}

VXObjectBase* JS_NewBuiltinAccessor(BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  VXObjectBase* record = JS_NewAccessorRecord();
  if (record == nullptr) return nullptr;
  JSContextGuard guard(record);
  // Index 0 of the record is the getter, taking no argument, and index 1 the setter, taking one. A
  // null routine leaves its side of the record unset.
  if (getter != nullptr)
    JS_SetAccessorFunction(record, 0, JS_NewBuiltinVariableFunction(reinterpret_cast<void*>(getter), 0));
  if (setter != nullptr)
    JS_SetAccessorFunction(record, 1, JS_NewBuiltinVariableFunction(reinterpret_cast<void*>(setter), 1));
  return record;
}

void JS_InitFunction() {
  SValue holder;
  Value_InitScriptRef(&holder);
  auto* prototype = static_cast<CScriptRef*>(holder.obj);
  if (prototype == nullptr) return;
  JS_InitStandardObject(prototype, "[[Function]]", g_JSFunctionPrototype);
  // Published before the methods below are created, so that code reading the global while they are
  // made finds the new prototype.
  g_JSFunctionPrototype = prototype;
  prototype->m_builtin = &FunctionPrototypeBody;
  prototype->AddReal("length", 0.0, 0);
  JS_AddMethod(prototype, "toString", &F_JS_Function_toString, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "apply", &F_JS_Function_apply, 1, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "call", &F_JS_Function_call, 1, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "bind", &F_JS_Function_bind, 1, JS_ATTRS_HIDDEN);

  CScriptRef* constructor = JS_NewNativeFunction(&FunctionConstructorBody, 0, false);
  // If this allocation fails, the prototype stays published with its methods, but it has no
  // "constructor" and the global object gets no "Function".
  if (constructor == nullptr) return;
  constructor->m_construct = &FunctionConstructHook;
  prototype->AddObject("constructor", constructor, 0);
  JS_SetObjectAtKey(constructor, JS_KEY_PROTOTYPE, prototype, JS_ATTRS_HIDDEN);
  g_JSFunctionConstructor = constructor;
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("Function", constructor, 0);
}
