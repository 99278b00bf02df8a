// Calling function objects from native code: methods run by built-ins
// (toString, valueOf, sort comparators, callbacks), getters and setters met
// by property access, `new` on a script function, and the Arguments object
// a script body sees.
//
// A function object (CScriptRef) is a script function (m_code, run by the
// interpreter in a nested run) or a native function (m_builtin, the built-
// in signature with self = this). Its bound this (m_boundSelf), when it holds
// an object, replaces the this of every call; its scope (m_value), when it
// holds an object, encloses the locals of every call.
//
// Call status: 0 finished normally, 2 an exception thrown during the call is
// being unwound (the caller stops its own work and returns). Calls never
// unwind the native code around them: they finish their clean-up first.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/object_model.h"
#include "core/value.h"

constexpr int JS_CALL_DONE = 0;
constexpr int JS_CALL_NOT_A_FUNCTION = 1;
constexpr int JS_CALL_UNWINDING = 2;

// Calls the function with this (may be null) and argc arguments (consecutive
// values, which stay the caller's); out receives the result (its old
// contents released by the interpreter's run, or written by the native).
// A script function is given at least its declared "length" arguments
// (undefined padding), its Arguments object when its code uses one, and
// runs under the profiler (kind 1) when profiling is on.
int JS_CallFunction(VXObjectBase* self, SValue* out, VXObjectBase* function, int argc, SValue* args);
// JS_CallFunction on a value: 1 without calling when it is no object value
// holding a function.
int JS_CallIfFunction(VXObjectBase* self, SValue* out, SValue* value, int argc, SValue* args);
// The getter / setter of an accessor record value, with this. A missing
// getter gives undefined in out; a missing setter does nothing; a value that
// is no accessor record does nothing. Natives, script functions and built-in
// variable routines ("[[Call_Cpp_Builtin]]", a ptr to a routine taking
// (this, 0, value)) are all served.
void JS_CallGetter(VXObjectBase* self, SValue* out, SValue* accessor);
void JS_CallSetter(VXObjectBase* self, SValue* value, SValue* accessor);
// The construct hook of script functions: result becomes a new plain object
// whose prototype is the object at the function's key 0 (none when that
// holds no object); the body then runs with it as this, its own result
// ignored.
void JS_ConstructScriptFunction(SValue* result, VXObjectBase* function, CInstance* other, int argc, SValue* args);
// Makes out an Arguments object for a call of the function: class
// "Arguments", "length" = argc (attributes 6), an element store at key 1 of
// count max(argc, the function's declared length) holding copies of the
// arguments (attributes 7; the rest read undefined), and unless strict
// "callee" = the function (attributes 6).
void JS_CreateArgumentsObject(SValue* out, VXObjectBase* function, int argc, SValue* args, bool strict);
// Throws TypeError "NoMessage" (built-in signature; the getter and setter
// of a bound function's "caller" and "arguments").
void JS_ThrowTypeErrorNoMessage(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
