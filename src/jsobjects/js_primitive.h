// The conversions between objects and primitives that need the library:
// an object's default value (through its "valueOf" and "toString") and the
// conversion of a primitive to its wrapper object. The conversions of
// primitives themselves are core/js_convert.h's, which reach the default
// value through JS_ObjectToPrimitive (core/object_link.h).
//
// Main thread only; both may run script code.
#pragma once

#include <cstdint>

#include "core/object_model.h"
#include "core/value.h"

// The wrapper constructors F_JS_ToObject calls as `new` does: Number,
// String and Boolean. Their start-up sets them; while one is null its
// primitives have no object.
extern CScriptRef* g_JSNumberConstructor;
extern CScriptRef* g_JSStringConstructor;
extern CScriptRef* g_JSBooleanConstructor;

// The object's primitive for the preferred kind (JS_HINT_* of
// core/js_convert.h): "toString" then "valueOf" for string, "valueOf" then
// "toString" for number, int32 and int64; without a preference a Date uses
// the string order and every other object the number order. Each method is
// read with JS_Get and called with this = the object when callable; the
// first primitive result becomes out (its old payload released). Statuses:
// 0 done, 1 neither gave a primitive, 2 a method threw.
int JS_Object_DefaultValue(VXObjectBase* object, SValue* out, uint32_t preferred);

// ToObject: numbers (int32 and int64 too), strings and bools become a new
// wrapper object, an object value is copied; 0 done, 1 for undefined and
// null (nothing written) and for kinds that have no object, which are also
// reported as "unhandled type (%d) for F_JS_ToObject".
int F_JS_ToObject(SValue* out, const SValue* value);
