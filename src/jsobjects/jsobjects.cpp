// Start-up of the script object library: the core's entries into it.
#include "jsobjects/jsobjects.h"

#include "core/js_convert.h"
#include "core/object_link.h"
#include "core/vm/vm_exec.h"
#include "data/game_data.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_enumerate.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"
#include "jsobjects/js_primitive.h"
#include "jsobjects/js_string.h"

// ---- what the interpreter asks of the library (core/vm/vm_exec.h)

void JS_GetElementOf(VXObjectBase* object, int32_t index, SValue* out) {
  SValue base;
  SValue key;
  JS_SetObject(&base, object);
  JS_SetNumber(&key, index);
  if (!JS_GetElement(&base, &key, out)) JS_SetUndefined(out);
}

void JS_GetPropertyByName(VXObjectBase* object, const char* name, SValue* out) {
  JS_SetUnset(out);
  JS_Get(object, out, name);
  if (JS_IsUnset(out)) JS_SetUndefined(out);
}

void JS_PutPropertyByName(VXObjectBase* object, const char* name, SValue* value) { JS_Put(object, value, name, false); }

VXObjectBase* JS_NewArgumentsObject(CScriptRef* method, int32_t argc, SValue* args) {
  SValue arguments;
  JS_SetUnset(&arguments);
  JS_CreateArgumentsObject(&arguments, method, argc, args, false);
  return JS_ObjectOf(&arguments);
}

// The core frees what it gets: a counted copy.
void JS_GetPropertyCopy(VXObjectBase* object, SValue* out, const char* name) {
  SValue view;
  JS_GetProperty(object, &view, name);
  Value_Copy(out, &view);
}

int JS_ObjectToPrimitive(SValue* out, const SValue* value, uint32_t preferred) {
  VXObjectBase* object = JS_ObjectOf(value);
  if (object == nullptr) return 1;
  return JS_Object_DefaultValue(object, out, preferred);
}

void JS_Init() {
  // Each step may use the objects the earlier ones made: Function.prototype
  // first, then Object.prototype (which becomes Function.prototype's
  // prototype), then the objects built on both.
  static constexpr void (*kSteps[])() = {
      &JS_InitFunction,
      &JS_InitGlobal,
      &JS_InitObject,
      &JS_InitArray,
      &JS_InitString,
      &JS_InitMath,
      &JS_InitBoolean,
      &JS_InitErrors,
      &JS_InitNumber,
      &JS_InitDate,
      &JS_InitRegExp,
      &JS_InitJSON,
  };
  for (void (*step)() : kSteps) step();
}

void JS_ClearGlobalRoots() {
  g_JSObjectPrototype = nullptr;
  g_JSFunctionPrototype = nullptr;
  g_JSArrayPrototype = nullptr;
  g_JSFunctionConstructor = nullptr;
  g_JSObjectConstructor = nullptr;
  g_JSArrayConstructor = nullptr;
  g_JSNumberConstructor = nullptr;
  g_JSStringConstructor = nullptr;
  g_JSBooleanConstructor = nullptr;
  g_JSBooleanPrototype = nullptr;
  g_JSNumberPrototype = nullptr;
  g_JSDatePrototype = nullptr;
  g_JSDateConstructor = nullptr;
  g_JSVdObject = nullptr;
  JS_ResetErrors();
  JS_ResetStrings();
}

