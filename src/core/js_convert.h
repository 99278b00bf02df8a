// The script object library's conversions and comparisons of values, as the
// interpreter's script-object modes use them. Numbers, strings, bools,
// undefined, null, int32 and int64 follow the library's rules here; an
// object is turned into a primitive by the library (ObjectToPrimitive of
// g_ScriptObjectServices), and without the library it cannot be converted.
//
// The routines that write an out value return 0 on success, 1 when the value
// cannot be converted and another value while a script exception is on its
// way; out must hold nothing that needs freeing.
#pragma once

struct SValue;

// Hints of F_JS_ToPrimitive.
constexpr int JS_HINT_NONE = 0;
constexpr int JS_HINT_NUMBER = 1;
constexpr int JS_HINT_STRING = 2;

// Primitives are copied (a string gains a reference); an object goes through
// the library; any other kind reports "unhandled type for F_JS_ToPrimitive
// (%d)" as a run-time error and gives 1.
int F_JS_ToPrimitive(SValue* out, const SValue* value, int hint);
// A new string value (kind string): numbers in their shortest exact form
// ("1", "0.1", "1e+21", "NaN", "Infinity"), "true"/"false", "undefined",
// "null"; an object through its primitive.
int JS_ToString(SValue* out, const SValue* value);
// Numbers of kind number: ToInt32 (modulo 2^32 into the signed range) and
// ToInteger (truncation, NaN gives 0).
int JS_ToInt32(SValue* out, const SValue* value);
int JS_ToInteger(SValue* out, const SValue* value);
// ToBoolean: false for 0, NaN, the empty text, undefined, null and unset;
// true for objects and every other text or number.
bool JS_ToBoolean(const SValue* value);

// The relational comparison x < y: out becomes the number 1 or 0, or
// undefined when a NaN took part; both are made primitive first (x first
// when leftFirst), a failure throws "Comparison failed to convert left
// argument to primitive value.".
int JS_RelationalCompare(SValue* out, const SValue* x, const SValue* y, bool leftFirst);
// Loose equality: out becomes the number 1 when equal, else 0.
int JS_LooseEquals(SValue* out, const SValue* x, const SValue* y);
// Strict equality.
bool JS_StrictEquals(const SValue* x, const SValue* y);
