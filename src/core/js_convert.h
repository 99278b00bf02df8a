// Conversions and comparisons of the script object library, as the
// interpreter, the argument getters and the library itself use them: one
// implementation for all. Numbers, strings, bools, undefined, null, int32
// and int64 follow the library's rules here; an object is turned into a
// primitive by the library (JS_ObjectToPrimitive, core/object_link.h), and
// without the library it cannot be converted.
//
// Statuses of the routines that may run script code: 0 done, 1 the value
// could not be converted (the caller throws a TypeError of its own), 2 a
// script exception raised meanwhile is being unwound (the caller returns at
// once). Out values must hold nothing that needs freeing unless said
// otherwise.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/js_number.h"
#include "core/value.h"

// Preferred kinds of F_JS_ToPrimitive: a value kind. Number, int32 and
// int64 ask for a number, string for a text, anything else for neither
// (a Date then prefers its text, every other object its number).
constexpr uint32_t JS_HINT_NUMBER = VALUE_REAL;
constexpr uint32_t JS_HINT_STRING = VALUE_STRING;
constexpr uint32_t JS_HINT_NONE = VALUE_UNSET;

// Primitives (number, string, undefined, int32, int64, null, bool) are
// copied into out (a string gains a reference); an object goes through the
// library with the preferred kind; any other kind reports "unhandled type
// for F_JS_ToPrimitive (%d)" as a run-time error and gives 1.
int F_JS_ToPrimitive(SValue* out, const SValue* value, uint32_t preferred);
// The kinds F_JS_ToPrimitive copies as they are: number, string, undefined,
// int32, int64, null and bool (not unset).
bool JS_IsPrimitive(const SValue* value);

// ToString: out becomes a string value (it is set unset first, so it may
// hold nothing that needs freeing). Numbers: "NaN", "Infinity",
// "-Infinity", "0" for either zero, else Double_ToText's shortest form;
// int32 and int64 in decimal; a string is shared; "undefined", "null",
// "true"/"false"; an object through its primitive (string preference);
// arrays, pointers, vectors, accessors, iterators and unset values give
// "[[unknown]]". The status is 0 for every kind but object.
int JS_ToString(SValue* out, const SValue* value);

// ToUint32 and ToInt32: out becomes a number (0 for NaN, the infinities,
// zeros and values whose truncation does not fit 64 bits; else the low 32
// bits of the truncation, unsigned or signed). A failed ToNumber's status
// is returned with out left as it was.
int JS_ToUint32(SValue* out, const SValue* value);
int JS_ToInt32(SValue* out, const SValue* value);
// ToInteger: ToNumber (a failure counts as 0, unreported); NaN gives 0,
// infinities and zeros stay, else the value truncated toward zero.
double JS_ToInteger(const SValue* value);
// The truncation rule of ToInteger for a number.
double JS_IntegerOf(double number);

// ToBoolean: false for +0, -0, NaN, integers 0, the empty text, undefined,
// null and a bool 0; true for objects and everything else. Arrays,
// pointers, vectors, accessors, iterators and unset values are reported as
// "unhandled type (%d) for JS_ToBoolean" (a run-time error) and give false.
bool JS_ToBoolean(const SValue* value);

// The relational comparison x < y: out becomes the number 1 or 0, or
// undefined when a NaN took part. Both are made primitive first (number
// preference; x first when leftFirst); a failure throws "Comparison failed
// to convert left argument to primitive value." and gives 1. Two texts
// compare by prefix first, then code point by code point.
int JS_RelationalCompare(SValue* out, const SValue* x, const SValue* y, bool leftFirst);

// The abstract equality x == y: writes only out's payload (1.0 equal, else
// 0.0); the caller owns its kind. int32 and int64 take part as numbers.
int JS_AbstractEquals(SValue* out, const SValue* x, const SValue* y);

// Strict equality: kinds that differ are unequal, except that number,
// int32, int64 and bool count as one kind (so true === 1); numbers compare
// as doubles (NaN never equal, +0 equal to -0), texts byte for byte,
// undefined and null equal themselves, objects by identity; every other
// kind (arrays, pointers, vectors, accessors, iterators, unset) is never
// equal.
bool JS_StrictEquals(const SValue* x, const SValue* y);
bool JS_StrictKindsDiffer(uint32_t a, uint32_t b);

// A cursor over a UTF-8 text for code-point comparisons.
struct Utf8Cursor {
  const char* start;
  const char* position;
  int32_t length;  // bytes (strlen)
};
void Utf8Cursor_Init(Utf8Cursor* cursor, const char* text);
// The next code point (1 to 4 bytes by the lead byte's bits, continuation
// bytes not checked), 0 at the terminating zero (the cursor stays there).
uint32_t Utf8Cursor_Next(Utf8Cursor* cursor);
