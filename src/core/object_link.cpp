// What the core itself decides about script values.
#include "core/object_link.h"

#include "core/error_report.h"
#include "core/object_model.h"
#include "core/value.h"

// Goes by the kind alone except for objects, where a null pointer is ruled out before the object's
// own kind is read. Arrays and raw pointers are not listed, so they reach the run-time error.
bool JS_IsCallable(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_OBJECT:
      return value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_METHOD;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      return false;
    default:
      Runtime_Error("unhandled type for JS_IsCallable %d", static_cast<int>(Value_Kind(value)));
      return false;
  }
}
