// Small helpers shared by the library's sources.
#pragma once

#include <cstdint>

#include "core/object_model.h"
#include "core/value.h"
#include "core/with_iterator.h"

// Keeps an object on the object context stack for a scope while the
// collector is on (the stack takes nothing while it is off, so only what
// was pushed is popped).
class JSContextGuard {
 public:
  explicit JSContextGuard(VXObjectBase* object) : m_pushed(g_GcEnabled) {
    if (m_pushed) ContextStack_Push(object);
  }
  ~JSContextGuard() {
    if (m_pushed) ContextStack_Pop();
  }
  JSContextGuard(const JSContextGuard&) = delete;
  JSContextGuard& operator=(const JSContextGuard&) = delete;

 private:
  bool m_pushed;
};

inline void JS_SetUnset(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNSET;
}

inline void JS_SetUndefined(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

inline void JS_SetNumber(SValue* value, double number) {
  value->v64 = 0;
  value->real = number;
  value->flags = 0;
  value->kind = VALUE_REAL;
}

inline void JS_SetBool(SValue* value, bool on) {
  value->v64 = 0;
  value->real = on ? 1.0 : 0.0;
  value->flags = 0;
  value->kind = VALUE_BOOL;
}

inline void JS_SetObject(SValue* value, VXObjectBase* object) {
  value->v64 = 0;
  value->obj = object;
  value->flags = 0;
  value->kind = VALUE_OBJECT;
}

inline bool JS_IsUnset(const SValue* value) { return Value_Kind(value) == VALUE_UNSET; }
inline bool JS_IsAbsent(const SValue* value) {
  const uint32_t kind = Value_Kind(value);
  return kind == VALUE_UNSET || kind == VALUE_UNDEFINED;
}
// An object value holding an object (no data-structure marks considered).
inline VXObjectBase* JS_ObjectOf(const SValue* value) {
  return Value_Kind(value) == VALUE_OBJECT ? value->obj : nullptr;
}

// Bounds every walk of a prototype chain (a cycle cannot hang it).
constexpr int32_t kJSChainLimit = 10000;
