// What the object model, the values and the variables need of the script
// object library, which is not part of the core. It installs its routines
// at start-up; until then every entry is null and the callers fall back to
// the neutral result written beside each entry. Tests install fakes.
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

struct SScriptObjectServices {
  // JS_GetProperty: the named property along the prototype chain, as a
  // counted copy the caller frees; out stays unset when no object answers.
  // Null: unset.
  void (*GetProperty)(VXObjectBase* object, SValue* out, const char* name);
  // JS_CallIfFunction: calls a method value with self as "this"; returns 1
  // without calling when the value is not a method. Null: 1.
  int (*CallIfFunction)(VXObjectBase* self, SValue* result, SValue* function, int argc, SValue* args);
  // JS_CallGetter and JS_CallSetter: run the getter or setter of an
  // accessor holder value with self as "this". Null: the getter gives
  // undefined, the setter does nothing.
  void (*CallGetter)(VXObjectBase* self, SValue* result, SValue* holder);
  void (*CallSetter)(VXObjectBase* self, SValue* value, SValue* holder);
  // JS_NewAccessorHolder: an accessor holder for a built-in variable's
  // routines. Null: none (no accessor properties are added).
  VXObjectBase* (*NewAccessorHolder)(BuiltinVariableGetter getter, BuiltinVariableSetter setter);
  // JS_IsReservedGlobalName: the name is one of the library's global names.
  // Null: false.
  bool (*IsReservedGlobalName)(const char* name);
  // The regular-expression library's free routine for the compiled pattern
  // and study data an object carries. Null: the pointers are dropped.
  void (*FreeRegex)(void* data);
  // Clears the library's global roots (JS_GlobalRoots: its root objects,
  // the index among them back to -1) at shut-down. Null: nothing.
  void (*ClearGlobalRoots)();
  // JS_PropertyIterator_Next with JS_GetPropertyValue: the next enumerable
  // property of a script object (cursor 0 at the start, advanced), its name
  // (the library's text) and a counted copy of its value that the caller
  // frees; false after the last. Null: no properties.
  bool (*NextProperty)(VXObjectBase* object, int32_t* cursor, const char** name, SValue* value);
  // JS_Object_DefaultValue: the primitive of an object value with the
  // preferred kind (JS_HINT_NUMBER, JS_HINT_STRING or JS_HINT_NONE of
  // core/js_convert.h) into out (its old payload released); 0 on success, 1
  // when the object has no primitive, 2 while a script exception raised by
  // its "valueOf" or "toString" is on its way. Null: 1.
  int (*ObjectToPrimitive)(SValue* out, const SValue* objectValue, uint32_t preferred);
};
extern SScriptObjectServices g_ScriptObjectServices;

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
