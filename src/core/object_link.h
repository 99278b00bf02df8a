// What the object model and the values need of two neighbours that are not
// built yet: the variable-name tables and the built-in variable registry,
// and the script object library. Both install their routines at start-up;
// until then every entry is null and the callers fall back to the neutral
// result written beside each entry. Tests install fakes.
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

// One row of the built-in variable table, as the object model reads it.
struct SBuiltinVariableRow {
  const char* name;
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;  // may be null
};

// Variable names and the built-in variable registry.
struct SVariableServices {
  // Variable_FindSlot: the slot of a name for that object, or -1. Null: -1.
  int32_t (*FindSlot)(VXObjectBase* object, const char* name);
  // Variable_FindOrAddSlot: the slot of a name, added when unknown. Null: -1
  // (the named operations then do nothing).
  int32_t (*FindOrAddSlot)(VXObjectBase* object, const char* name);
  // The number of instance-variable slots of the game. Null: 0.
  int32_t (*InstanceSlotCount)();
  // Rows of the built-in variable table. Null: none.
  int32_t (*BuiltInCount)();
  bool (*BuiltInRow)(int32_t row, SBuiltinVariableRow* out);
};
extern SVariableServices g_VariableServices;

struct SScriptObjectServices {
  // The library's number conversion of an object value into out (a number);
  // 0 on success, 1 when it cannot be converted, other values while a script
  // exception is on its way. Null: 1.
  int (*ObjectToNumber)(SValue* out, const SValue* objectValue);
  // JS_GetProperty: the named property along the prototype chain, as a
  // counted copy the caller frees; out stays unset when no object answers.
  // Null: unset.
  void (*GetProperty)(VXObjectBase* object, SValue* out, const char* name);
  // JS_CallIfFunction: calls a method value with self as "this"; returns 1
  // without calling when the value is not a method. Null: 1.
  int (*CallIfFunction)(VXObjectBase* self, SValue* result, SValue* function, int argc, SValue* args);
  // JS_NewAccessorHolder: an accessor holder for a built-in variable's
  // routines. Null: none (no accessor properties are added).
  VXObjectBase* (*NewAccessorHolder)(BuiltinVariableGetter getter, BuiltinVariableSetter setter);
  // JS_IsReservedGlobalName: the name is one of the library's global names.
  // Null: false.
  bool (*IsReservedGlobalName)(const char* name);
  // The regular-expression library's free routine for the compiled pattern
  // and study data an object carries. Null: the pointers are dropped.
  void (*FreeRegex)(void* data);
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
