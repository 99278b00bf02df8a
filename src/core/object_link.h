// What the object model, the values and the variables need of the script
// object library, which is not part of the core. The functions are declared
// here and defined by the library (src/jsobjects); a program without it
// links its stand-in, whose answers are the neutral ones written beside
// each function.
#pragma once

#include <cstdint>

struct SValue;
class VXObjectBase;
class CInstance;

// Object kinds of the object model (VXObjectBase::m_kind).
constexpr int OBJECT_KIND_PLAIN = 0;
constexpr int OBJECT_KIND_INSTANCE = 1;
constexpr int OBJECT_KIND_LIBRARY = 2;
constexpr int OBJECT_KIND_METHOD = 3;  // CScriptRef

// A built-in variable's routines: (instance, flat array index, value).
using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t index, SValue* result);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t index, SValue* value);

// The named property along the prototype chain, as a counted copy the
// caller frees; out stays unset when no object answers.
void JS_GetPropertyCopy(VXObjectBase* object, SValue* out, const char* name);
// Calls a method value with self as "this"; returns 1 without calling when
// the value is not a method.
int JS_CallIfFunction(VXObjectBase* self, SValue* out, SValue* value, int argc, SValue* args);
// Run the getter or setter of an accessor holder value with self as
// "this". Without the library the getter gives undefined and the setter
// does nothing.
void JS_CallGetter(VXObjectBase* self, SValue* out, SValue* accessor);
void JS_CallSetter(VXObjectBase* self, SValue* value, SValue* accessor);
// An accessor holder for a built-in variable's routines; null without the
// library (no accessor properties are added then).
VXObjectBase* JS_NewBuiltinAccessor(BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// The name is one of the library's global names.
bool JS_IsGlobalBuiltinVariable(const char* name);
// The regular-expression library's free routine for the compiled pattern
// and study data an object carries.
void JS_FreeRegex(void* data);
// Clears the library's global roots (its root objects, the index among
// them back to -1) at shut-down.
void JS_ClearGlobalRoots();
// The next enumerable own property of a script object (cursor 0 at the
// start, advanced), its name (the library's text) and a counted copy of its
// value that the caller frees; false after the last.
bool JS_NextOwnProperty(VXObjectBase* object, int32_t* cursor, const char** name, SValue* value);
// The primitive of an object value with the preferred kind (JS_HINT_NUMBER,
// JS_HINT_STRING or JS_HINT_NONE of core/js_convert.h) into out (its old
// payload released); 0 on success, 1 when the object has no primitive (or
// without the library), 2 while a script exception raised by its "valueOf"
// or "toString" is on its way.
int JS_ObjectToPrimitive(SValue* out, const SValue* objectValue, uint32_t preferred);

// JS_IsCallable: true for an object value whose object is a method; false
// for the kinds that can never be called; any other kind is reported as a
// run-time error and gives false.
bool JS_IsCallable(const SValue* value);

// Collector hooks: the write barrier runs on every store of an object
// reference into a value, the lock pair around reference-count releases.
// All three are empty in this runtime.
inline void Gc_WriteBarrier(VXObjectBase* /*context*/, VXObjectBase* /*object*/) {}
inline void Value_RefLock() {}
inline void Value_RefUnlock() {}
