// What the value code needs of script-visible objects and of the script
// object library, gathered in two tables of entry points. VXObjectBase is
// only declared here: values hold object pointers but never look inside.
// The object model and the script object library install their routines at
// start-up; until then every entry is null and the callers fall back to the
// neutral result written beside each entry. Tests install fakes.
#pragma once

#include <cstdint>

struct SValue;
class VXObjectBase;

// Object kinds of the object model.
constexpr int OBJECT_KIND_PLAIN = 0;
constexpr int OBJECT_KIND_INSTANCE = 1;
constexpr int OBJECT_KIND_LIBRARY = 2;
constexpr int OBJECT_KIND_METHOD = 3;  // CScriptRef

struct SObjectServices {
  // The object's kind (OBJECT_KIND_*). Null: every object counts as plain.
  int (*GetKind)(const VXObjectBase* object);
  // The visit mark the value text uses to print an object once per text.
  // Null: objects are never visited, so they print nothing.
  uint32_t (*GetVisitMark)(const VXObjectBase* object);
  void (*SetVisitMark)(VXObjectBase* object, uint32_t mark);
  // VXObjectBase::Alloc with the game's instance-variable slot count, the
  // unset default kind and no slot array. Null: no object (a null pointer).
  VXObjectBase* (*NewPlainObject)();
  // A new CScriptRef with the same slot count and default kind, or null.
  VXObjectBase* (*NewScriptRef)();
};
extern SObjectServices g_ObjectServices;

struct SScriptObjectServices {
  // The library's number conversion of an object value into out (a number);
  // 0 on success, 1 when it cannot be converted, other values while a script
  // exception is on its way. Null: 1.
  int (*ObjectToNumber)(SValue* out, const SValue* objectValue);
  // The named property along the prototype chain, as a counted copy the
  // caller frees; out stays unset when no object answers. Null: unset.
  void (*GetProperty)(VXObjectBase* object, SValue* out, const char* name);
  // Calls a method value with self as "this"; returns 1 without calling
  // when the value is not a method. Null: 1.
  int (*CallIfFunction)(VXObjectBase* self, SValue* result, SValue* function, int argc, SValue* args);
};
extern SScriptObjectServices g_ScriptObjectServices;

// Collector hooks: the write barrier runs on every store of an object
// reference into a value, the lock pair around reference-count releases.
// All three are empty in this runtime.
inline void Gc_WriteBarrier(VXObjectBase* /*context*/, VXObjectBase* /*object*/) {}
inline void Value_RefLock() {}
inline void Value_RefUnlock() {}
