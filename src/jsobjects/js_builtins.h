// The library's built-in objects and the operators translated code calls.
//
//   Operators   "@@typeof@@", "@@new@@", "@@instanceof@@", the literal
//               makers, the for-in trio, "@@script_ref@@", the exception
//               operators of js_exception.h and the test hooks "$PRINT" and
//               "$FAIL" (also "$ERROR", "ERROR", "testFailed"), registered as
//               built-in functions by JS_RegisterOperators.
//   Function    Function and Function.prototype (toString, call, apply,
//               bind), function objects of scripts, native accessors of
//               built-in variables.
//   Object      Object.prototype (toString, toLocaleString, valueOf,
//               hasOwnProperty, isPrototypeOf, propertyIsEnumerable), the
//               Object constructor and its thirteen statics, the descriptor
//               conversions.
//   Array       the Array constructor, Array.isArray, Array.prototype and
//               its 21 methods.
//
// Every native here has the built-in signature; for a method self is the
// this value. Errors are thrown with the throwers of js_exception.h and
// leave the result as it was.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/object_link.h"
#include "core/object_model.h"
#include "core/value.h"

#define JS_NATIVE(name) void name(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args)

// ------------------------------------------------------------ start-up

// Adds the 26 operator and test-hook rows (flag 1) to the built-in table.
void JS_RegisterOperators();
// The number of rows JS_RegisterOperators adds.
constexpr int32_t JS_OPERATOR_ROWS = 26;

// The start-up steps of JS_Init, in the order it runs them.
void JS_InitFunction();
void JS_InitObject();
void JS_InitArray();

// The constructors the start-up made (null before it ran).
extern CScriptRef* g_JSFunctionConstructor;
extern CScriptRef* g_JSObjectConstructor;
extern CScriptRef* g_JSArrayConstructor;

// ------------------------------------------------------------ operators

JS_NATIVE(F_JS_Print);
JS_NATIVE(F_JS_Fail);
JS_NATIVE(F_JS_Typeof);
JS_NATIVE(F_JS_New);
JS_NATIVE(F_JS_Delete);
JS_NATIVE(F_JS_InstanceOf);
JS_NATIVE(F_JS_This);
JS_NATIVE(F_JS_Null);
JS_NATIVE(F_JS_Other);
JS_NATIVE(F_JS_GlobalScope);
JS_NATIVE(F_JS_NewVDLArray);
JS_NATIVE(F_JS_NewArray);
JS_NATIVE(F_JS_NewObject);
JS_NATIVE(F_JS_NewProperty);
JS_NATIVE(F_JS_ForInIterator);
JS_NATIVE(F_JS_ForInIteratorGetNext);
JS_NATIVE(F_JS_ForInIteratorDelete);
// A function object for script (argument 0) - 100000, closing over the
// running body's locals.
JS_NATIVE(F_JS_ScriptRef);

// ------------------------------------------------------------ functions

JS_NATIVE(F_JS_Function_toString);
JS_NATIVE(F_JS_Function_call);
JS_NATIVE(F_JS_Function_apply);
JS_NATIVE(F_JS_Function_bind);
// A script function keeps its script's index + 1 here (0: none).
inline int32_t JS_FunctionScriptIndex(const CScriptRef* function) { return function->m_reserved - 1; }

// An accessor record for a built-in variable's routines (a missing routine
// leaves its side unset), which the core asks for (core/object_link.h).
VXObjectBase* JS_NewBuiltinAccessor(BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// A function object that calls the routine as "[[Call_Cpp_Builtin]]";
// "length" n.
CScriptRef* JS_NewBuiltinVariableFunction(void* routine, int32_t n);

// ------------------------------------------------------------ Object

// A descriptor object into a property cell: 0 done, 1 not a valid
// descriptor. out holds nothing to free on entry; on success it is a data
// value with the attribute flags or a new accessor record.
int JS_ToPropertyDescriptor(SValue* out, const SValue* descriptor);
// A property cell into a new descriptor object (undefined for an absent
// cell); result holds nothing to free on entry.
void JS_FromPropertyDescriptor(SValue* result, const SValue* cell);

JS_NATIVE(F_JS_Object_call);
void F_JS_Object_construct(SValue* result, VXObjectBase* function, CInstance* other, int argc, SValue* args);

// ------------------------------------------------------------ Array

JS_NATIVE(JS_ArrayConstructor);
JS_NATIVE(JS_Array_IsArray);

JS_NATIVE(JS_Array_toString);
JS_NATIVE(JS_Array_toLocaleString);
JS_NATIVE(JS_Array_concat);
JS_NATIVE(JS_Array_join);
JS_NATIVE(JS_Array_pop);
JS_NATIVE(JS_Array_push);
JS_NATIVE(JS_Array_reverse);
JS_NATIVE(JS_Array_shift);
JS_NATIVE(JS_Array_slice);
JS_NATIVE(JS_Array_sort);
JS_NATIVE(JS_Array_splice);
JS_NATIVE(JS_Array_unshift);
JS_NATIVE(JS_Array_indexOf);
JS_NATIVE(JS_Array_lastIndexOf);
JS_NATIVE(JS_Array_every);
JS_NATIVE(JS_Array_some);
JS_NATIVE(JS_Array_forEach);
JS_NATIVE(JS_Array_map);
JS_NATIVE(JS_Array_filter);
JS_NATIVE(JS_Array_reduce);
JS_NATIVE(JS_Array_reduceRight);

// A method installed on a built-in object: a native function of the length
// with the attributes.
void JS_AddMethod(VXObjectBase* object, const char* name, BuiltinFunction function, int32_t length, uint32_t flags);

// ------------------------------------------------------------ Boolean, Number, Math, Date

void JS_InitGlobal();
void JS_InitMath();
void JS_InitBoolean();
void JS_InitNumber();
void JS_InitDate();
void JS_InitJSON();

extern VXObjectBase* g_JSBooleanPrototype;
extern VXObjectBase* g_JSNumberPrototype;
extern VXObjectBase* g_JSDatePrototype;
extern CScriptRef* g_JSDateConstructor;
// The "vd" object: a function object per built-in function row, the named
// constants and the global built-in variables; the global object's
// enclosing scope.
extern VXObjectBase* g_JSVdObject;

// Throws ReferenceError "unimplemented function" and writes no result.
JS_NATIVE(JS_Unimplemented);

// Math.round: nearest integer with ties to even as a signed 32-bit integer
// (-2147483648 for everything outside, NaN and the infinities included).
double JS_MathRound(double x);
// Math.pow with the special cases of the language (a NaN exponent, a zero
// exponent, infinities, signed zeros, a negative base with a fractional
// exponent) before the C library's pow.
double JS_MathPow(double x, double y);
// The digits of a finite number in the radix (2..36): integer digits by
// fmod and floor, fraction digits until the fraction is 0 or 1280 bytes
// are written.
std::string JS_NumberToRadixText(double v, int radix);

// Date arithmetic: the time value of a text in the fixed layout
// YYYY-MM-DDTHH:MM:SS:mmm+HH:MM (fields read up to the first mismatch,
// the rest default), and the ISO text of a time value.
double JS_DateParse(const char* text);
std::string JS_DateToISOText(double t);
// A new Date object holding the time value in result.
void JS_MakeDateObject(SValue* result, double time);

// One of the 127 built-in variables that live on the game rather than on
// each instance (linear exact comparison).
bool JS_IsGlobalBuiltinVariable(const char* name);
constexpr int32_t JS_GLOBAL_BUILTIN_VARIABLES = 127;
// parseFloat and parseInt on a text (radix 0: 10 with a "0x" prefix
// allowed); NaN when nothing is read.
double JS_ParseFloat(const char* text);
double JS_ParseInt(const char* text, int32_t radix);
// JSON.parse of a text into out, read by the JSON reader of json_decode
// (storage/json_tokener.h): -1 done, -2 malformed, or the byte offset at
// which the reader stopped before the end of the text.
int JS_JsonParseText(const char* text, SValue* out);
