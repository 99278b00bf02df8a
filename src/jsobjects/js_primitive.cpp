// Objects to primitives and back.
#include "jsobjects/js_primitive.h"

#include "core/error_report.h"
#include "core/js_convert.h"
#include "core/object_link.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"

// Objects become primitives by running their own script methods, and primitives become objects by
// running a wrapper constructor. JS_Object_DefaultValue chooses the order of the two methods, and
// the Attempt that TryMethod returns decides whether the second one gets its turn. F_JS_ToObject
// picks a constructor by the value's kind and leaves the work to Wrap. Both directions build the
// result in a local value and move it into out only on success, so a failed conversion leaves out
// as it was.
CScriptRef* g_JSNumberConstructor = nullptr;
CScriptRef* g_JSStringConstructor = nullptr;
CScriptRef* g_JSBooleanConstructor = nullptr;

namespace {

// Outcome of one method of the default value: a primitive, something else,
// or an exception.
enum class Attempt { Primitive, Other, Threw };

Attempt TryMethod(VXObjectBase* object, const char* name, SValue* out) {
  SValue method;
  JS_SetUnset(&method);
  JS_Get(object, &method, name);
  Attempt outcome = Attempt::Other;
  if (JS_IsCallable(&method)) {
    SValue result;
    JS_SetUndefined(&result);
    const int status = JS_CallFunction(object, &result, method.obj, 0, nullptr);
    if (status == 2) {
      outcome = Attempt::Threw;
      Value_Free(&result);
    } else if (JS_IsPrimitive(&result)) {
      Value_Free(out);
      *out = result;
      // The struct copy hands the payload over to out, so result is not freed on this path.
      out->flags = 0;
      outcome = Attempt::Primitive;
    } else {
      Value_Free(&result);
    }
  }
  Value_Free(&method);
  return outcome;
}

bool PrefersText(const VXObjectBase* object, uint32_t preferred) {
  if (preferred == VALUE_STRING) return true;
  if (preferred == VALUE_REAL || preferred == VALUE_INT32 || preferred == VALUE_INT64) return false;
  return JS_HasClass(object, "Date");
}

// `new Wrapper(value)` into out.
int Wrap(CScriptRef* constructor, SValue* out, const SValue* value) {
  // Until start-up has set the constructor, the conversion ends here with 1.
  if (constructor == nullptr || constructor->m_construct == nullptr) return 1;
  SValue argument;
  Value_Copy(&argument, value);
  argument.flags = 0;
  SValue made;
  JS_SetUndefined(&made);
  {
    JSContextGuard guard(constructor);
    constructor->m_construct(&made, constructor, nullptr, 1, &argument);
  }
  Value_Free(&argument);
  if (JS_ObjectOf(&made) == nullptr) {
    Value_Free(&made);
    return 1;
  }
  // Old content goes only once the new object exists.
  Value_Free(out);
  *out = made;
  return 0;
}

}  // namespace

int JS_Object_DefaultValue(VXObjectBase* object, SValue* out, uint32_t preferred) {
  JSContextGuard guard(object);
  const bool text = PrefersText(object, preferred);
  const char* first = text ? "toString" : "valueOf";
  const char* second = text ? "valueOf" : "toString";
  Attempt outcome = TryMethod(object, first, out);
  // Only Other leads on to the second method: if valueOf gives an object, toString is tried, but
  // an exception ends the conversion at once.
  if (outcome == Attempt::Other) outcome = TryMethod(object, second, out);
  switch (outcome) {
    case Attempt::Primitive:
      return 0;
    case Attempt::Threw:
      return 2;
    default:
      return 1;
  }
}

int F_JS_ToObject(SValue* out, const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      return Wrap(g_JSNumberConstructor, out, value);
    case VALUE_STRING:
      return Wrap(g_JSStringConstructor, out, value);
    case VALUE_BOOL:
      return Wrap(g_JSBooleanConstructor, out, value);
    case VALUE_OBJECT:
      Value_Free(out);
      Value_Copy(out, value);
      out->flags = 0;
      return 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return 1;
    default:
      Runtime_Error("unhandled type (%d) for F_JS_ToObject", static_cast<int>(Value_Kind(value)));
      return 1;
  }
}
