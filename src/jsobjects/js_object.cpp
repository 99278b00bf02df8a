// The object model: property operations, descriptors, has-instance and the
// creators of plain objects, native functions and accessor records.
#include "jsobjects/js_object.h"

#include <cstring>

#include "core/js_convert.h"
#include "core/variable_map.h"
#include "core/variables.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"

VXObjectBase* g_JSObjectPrototype = nullptr;
VXObjectBase* g_JSFunctionPrototype = nullptr;
VXObjectBase* g_JSArrayPrototype = nullptr;

namespace {

GetOwnPropertyHook NearestGetOwn(const VXObjectBase* object) {
  int32_t guard = 0;
  for (const VXObjectBase* at = object; at != nullptr && guard < kJSChainLimit; at = at->m_prototype, ++guard)
    if (at->m_getOwnProperty != nullptr) return at->m_getOwnProperty;
  return nullptr;
}

DefineOwnPropertyHook NearestDefine(const VXObjectBase* object) {
  int32_t guard = 0;
  for (const VXObjectBase* at = object; at != nullptr && guard < kJSChainLimit; at = at->m_prototype, ++guard)
    if (at->m_defineOwnProperty != nullptr) return at->m_defineOwnProperty;
  return nullptr;
}

DeletePropertyHook NearestDelete(const VXObjectBase* object) {
  int32_t guard = 0;
  for (const VXObjectBase* at = object; at != nullptr && guard < kJSChainLimit; at = at->m_prototype, ++guard)
    if (at->m_deleteProperty != nullptr) return at->m_deleteProperty;
  return nullptr;
}

// The cell of a key for storing, created when missing; null for a key that
// lies outside an object's slot array.
SValue* CellForStore(VXObjectBase* object, int32_t key) {
  if (key < 0) return nullptr;
  if (object->m_slots != nullptr && key >= object->m_slotCount) return nullptr;
  return object->GetSlot(key);
}

inline int Reject(bool throwFlag) { return throwFlag ? 2 : 0; }

// The cell of an accessor record (0 getter, 1 setter).
inline const SValue* AccessorCell(const SValue* accessor, int index) {
  VXObjectBase* record = accessor->obj;
  if (record == nullptr || record->m_slots == nullptr || record->m_slotCount <= index) return nullptr;
  return &record->m_slots[index];
}

inline bool CellIsSet(const SValue* cell) { return cell != nullptr && !JS_IsAbsent(cell); }

}  // namespace

// ------------------------------------------------------------ descriptors

bool JS_IsAccessorDescriptor(const SValue* value) {
  return Value_Kind(value) == VALUE_OBJECT && value->obj != nullptr && value->obj->m_kind == JS_KIND_ACCESSOR;
}

bool JS_IsDataDescriptor(const SValue* value) { return !JS_IsUnset(value) && !JS_IsAccessorDescriptor(value); }

bool JS_IsGenericDescriptor(const SValue* value) { return JS_IsUnset(value); }

bool JS_IsFunctionObject(const VXObjectBase* object) { return object != nullptr && object->m_kind == JS_KIND_FUNCTION; }

bool JS_HasClass(const VXObjectBase* object, const char* className) {
  return object != nullptr && object->m_className != nullptr && std::strcmp(object->m_className, className) == 0;
}

bool JS_SameValue(const SValue* a, const SValue* b) {
  const uint32_t kind = Value_Kind(a);
  if (kind != Value_Kind(b)) return false;
  switch (kind) {
    case VALUE_REAL:
      return a->real == b->real;
    case VALUE_INT32:
      return a->v32 == b->v32;
    case VALUE_INT64:
      return a->v64 == b->v64;
    case VALUE_STRING: {
      const char* x = Value_GetText(a);
      const char* y = Value_GetText(b);
      return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_OBJECT:
      return a->obj == b->obj;
    default:
      return false;  // bools, arrays, pointers, vectors, accessors, iterators, unset
  }
}

// ------------------------------------------------------------ cells

SValue* JS_FindOwnCell(VXObjectBase* object, int32_t key) {
  if (object == nullptr || key < 0) return nullptr;
  if (object->m_slots != nullptr) return key < object->m_slotCount ? &object->m_slots[key] : nullptr;
  if (object->m_variables == nullptr) return nullptr;
  SValue** cell = object->m_variables->FindValue(key);
  return cell != nullptr ? *cell : nullptr;
}

VXObjectBase* JS_ObjectAtKey(VXObjectBase* object, int32_t key) {
  const SValue* cell = JS_FindOwnCell(object, key);
  return cell != nullptr ? JS_ObjectOf(cell) : nullptr;
}

void JS_StoreCell(SValue* cell, const SValue* source, uint32_t flags) {
  if (cell == source) {
    cell->flags = flags;
    return;
  }
  SValue copy;
  Value_Copy(&copy, source);
  Value_Free(cell);
  *cell = copy;
  if (Value_Kind(cell) == VALUE_ARRAY && cell->arr != nullptr && cell->arr->owner == &copy) cell->arr->owner = cell;
  cell->flags = flags;
}

void JS_SetObjectAtKey(VXObjectBase* object, int32_t key, VXObjectBase* value, uint32_t flags) {
  SValue* cell = CellForStore(object, key);
  if (cell == nullptr) return;
  SValue holder;
  JS_SetObject(&holder, value);
  JS_StoreCell(cell, &holder, flags);
}

// ------------------------------------------------------------ reading

void JS_DefaultGetOwnProperty(VXObjectBase* object, SValue* out, const char* name) {
  JS_SetUnset(out);
  if (object->m_variables == nullptr) return;
  const int32_t key = Variable_FindOrAddSlot(object, name);
  if (key < 0) return;
  SValue** cell = object->m_variables->FindValue(key);
  if (cell != nullptr && *cell != nullptr) *out = **cell;
}

void JS_GetOwnProperty(VXObjectBase* object, SValue* out, const char* name) {
  JS_SetUnset(out);
  GetOwnPropertyHook hook = NearestGetOwn(object);
  if (hook != nullptr) hook(object, out, name);
}

void JS_GetProperty(VXObjectBase* object, SValue* out, const char* name) {
  JS_SetUnset(out);
  int32_t guard = 0;
  for (VXObjectBase* at = object; at != nullptr && guard < kJSChainLimit; at = at->m_prototype, ++guard) {
    JS_GetOwnProperty(at, out, name);
    if (!JS_IsUnset(out)) return;
  }
  JS_SetUnset(out);
}

void JS_Get(VXObjectBase* object, SValue* out, const char* name) {
  SValue found;
  JS_GetProperty(object, &found, name);
  if (!JS_IsAccessorDescriptor(&found)) {
    Value_Copy(out, &found);
    return;
  }
  const SValue* getter = AccessorCell(&found, 0);
  JS_SetUndefined(out);
  if (CellIsSet(getter)) {
    JSContextGuard guard(object);
    JS_CallGetter(object, out, &found);
  }
}

// ------------------------------------------------------------ writing

bool JS_CanPut(VXObjectBase* object, const char* name) {
  SValue own;
  JS_SetUndefined(&own);
  GetOwnPropertyHook hook = NearestGetOwn(object);
  if (hook != nullptr)
    hook(object, &own, name);
  else
    JS_SetUnset(&own);
  if (!JS_IsAbsent(&own)) {
    if (JS_IsAccessorDescriptor(&own)) return CellIsSet(AccessorCell(&own, 1));
    return (own.flags & JS_ATTR_WRITABLE) != 0;
  }
  if (object->m_prototype != nullptr) {
    SValue inherited;
    JS_GetProperty(object, &inherited, name);
    // An inherited accessor takes the assignment only through a setter.
    if (JS_IsAccessorDescriptor(&inherited)) return CellIsSet(AccessorCell(&inherited, 1));
    if (!JS_IsAbsent(&inherited)) return (inherited.flags & JS_ATTR_WRITABLE) != 0;
  }
  return object->IsExtensible();
}

void JS_Put(VXObjectBase* object, SValue* value, const char* name, bool throwFlag) {
  JSContextGuard guard(object);
  if (!JS_CanPut(object, name)) {
    if (throwFlag) JS_ThrowTypeError("NoMessage");
    return;
  }
  SValue own;
  JS_GetOwnProperty(object, &own, name);
  int status = 1;
  if (JS_IsUnset(&own) || JS_IsAccessorDescriptor(&own)) {
    SValue found;
    JS_GetProperty(object, &found, name);
    if (JS_IsAccessorDescriptor(&found)) {
      JS_CallSetter(object, value, &found);
      return;
    }
    SValue descriptor = *value;
    descriptor.flags = JS_ATTRS_ALL;
    status = JS_DefineOwnProperty(object, name, &descriptor, throwFlag);
  } else {
    SValue descriptor = *value;
    descriptor.flags = own.flags;
    if (JS_HasClass(object, "Array"))
      JS_Array_Put(object, &descriptor, name);
    else if (JS_HasClass(object, "Arguments"))
      JS_PutElement(object, &descriptor, name);
    else
      status = JS_DefineOwnProperty(object, name, &descriptor, throwFlag);
  }
  if (status == 2) JS_ThrowTypeError("NoMessage");
}

int JS_DefineOwnProperty(VXObjectBase* object, const char* name, SValue* descriptor, bool throwFlag) {
  DefineOwnPropertyHook hook = NearestDefine(object);
  if (hook != nullptr) return hook(object, name, descriptor, throwFlag);
  return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
}

int JS_DefaultDefineOwnProperty(VXObjectBase* object, const char* name, SValue* descriptor, bool throwFlag) {
  JSContextGuard guard(object);
  SValue current;
  JS_GetOwnProperty(object, &current, name);
  if (JS_IsAbsent(&current)) {
    if (!object->IsExtensible()) return Reject(throwFlag);
    const int32_t key = Variable_FindOrAddSlot(object, name);
    if (key < 0) return 1;
    SValue* cell = CellForStore(object, key);
    if (cell == nullptr) return Reject(throwFlag);
    JS_StoreCell(cell, descriptor, descriptor->flags);
    return 1;
  }
  if (JS_IsGenericDescriptor(descriptor)) return 1;
  if (JS_SameValue(&current, descriptor) && current.flags == descriptor->flags) return 1;
  const bool configurable = (current.flags & JS_ATTR_CONFIGURABLE) != 0;
  if (!configurable) {
    if ((descriptor->flags & JS_ATTR_CONFIGURABLE) != 0) return Reject(throwFlag);
    if ((descriptor->flags & JS_ATTR_ENUMERABLE) != 0 && (current.flags & JS_ATTR_ENUMERABLE) == 0)
      return Reject(throwFlag);
  }
  uint32_t flags = descriptor->flags;
  const bool newIsData = JS_IsDataDescriptor(descriptor);
  const bool oldIsData = JS_IsDataDescriptor(&current);
  if (newIsData != oldIsData) {
    if (!configurable) return Reject(throwFlag);
    const uint32_t shared = JS_ATTR_ENUMERABLE | JS_ATTR_CONFIGURABLE;
    flags = (descriptor->flags & ~shared) | (descriptor->flags & current.flags & shared);
  } else if (newIsData && !configurable && (current.flags & JS_ATTR_WRITABLE) == 0) {
    if ((descriptor->flags & JS_ATTR_WRITABLE) != 0 || !JS_SameValue(&current, descriptor)) return Reject(throwFlag);
  }
  // An accessor replaced by another accessor is stored like any other
  // redefinition.
  const int32_t key = Variable_FindSlot(object, name);
  if (key < 0) {
    object->AddValue(name, descriptor, flags);
    return 1;
  }
  SValue* cell = CellForStore(object, key);
  if (cell == nullptr) return Reject(throwFlag);
  JS_StoreCell(cell, descriptor, flags);
  return 1;
}

void JS_DefaultDelete(VXObjectBase* object, SValue* out, const char* name, bool strict) {
  JS_SetBool(out, true);
  int32_t index = -1;
  if ((JS_HasClass(object, "Array") || JS_HasClass(object, "Arguments")) && JS_IsIndexName(name, false, &index)) {
    VXObjectBase* store = JS_ElementStore(object);
    if (store == nullptr || index < 0 || index >= store->m_slotCount) {
      JS_SetBool(out, false);
      return;
    }
    SValue* element = store->GetSlot(index);
    Value_Free(element);
    JS_SetUndefined(element);
    return;
  }
  const int32_t key = Variable_FindSlot(object, name);
  SValue* cell = key >= 0 ? JS_FindOwnCell(object, key) : nullptr;
  if (cell == nullptr || JS_IsUnset(cell)) return;
  if ((cell->flags & JS_ATTR_CONFIGURABLE) != 0) {
    Value_Free(cell);
    JS_SetUnset(cell);
    return;
  }
  if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
  JS_SetBool(out, false);
}

void JS_Delete(VXObjectBase* object, SValue* out, const char* name, bool strict) {
  DeletePropertyHook hook = NearestDelete(object);
  if (hook != nullptr) hook(object, out, name, strict);
}

// ------------------------------------------------------------ has-instance

int JS_HasInstance(VXObjectBase* function, SValue* value) {
  VXObjectBase* object = JS_ObjectOf(value);
  if (object == nullptr) return 0;
  VXObjectBase* prototype = JS_ObjectAtKey(function, JS_KEY_PROTOTYPE);
  if (prototype == nullptr) return 2;
  int32_t guard = 0;
  for (VXObjectBase* at = object->m_prototype; at != nullptr && guard < kJSChainLimit; at = at->m_prototype, ++guard)
    if (at == prototype) return 1;
  return 0;
}

// ------------------------------------------------------------ creators

void JS_InitStandardObject(VXObjectBase* object, const char* className, VXObjectBase* prototype) {
  object->m_prototype = prototype;
  object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  object->m_className = className;
  object->m_getOwnProperty = &JS_DefaultGetOwnProperty;
  object->m_deleteProperty = &JS_DefaultDelete;
  object->m_defineOwnProperty = &JS_DefaultDefineOwnProperty;
}

VXObjectBase* JS_NewStandardObject(SValue* out) {
  Value_InitNewObject(out);
  out->flags = 0;
  VXObjectBase* object = out->obj;
  if (object != nullptr) JS_InitStandardObject(object, "Object", g_JSObjectPrototype);
  return object;
}

void JS_NewStandardObject(SValue* result, VXObjectBase*, CInstance*, int, SValue*) {
  Value_Free(result);
  JS_NewStandardObject(result);
}

CScriptRef* JS_NewNativeFunction(BuiltinFunction function, int32_t length, bool constructor) {
  SValue holder;
  Value_InitScriptRef(&holder);
  auto* method = static_cast<CScriptRef*>(holder.obj);
  if (method == nullptr) return nullptr;
  JS_InitStandardObject(method, "Function", g_JSFunctionPrototype);
  method->m_builtin = function;
  method->m_hasInstance = &JS_HasInstance;
  if (constructor) method->m_construct = &JS_NewStandardObject;
  method->AddReal("length", static_cast<double>(length), 0);
  return method;
}

VXObjectBase* JS_NewAccessorRecord() {
  VXObjectBase* record = VXObjectBase::Alloc(2, VALUE_UNSET, true);
  if (record != nullptr) record->m_kind = JS_KIND_ACCESSOR;
  return record;
}

void JS_SetAccessorFunction(VXObjectBase* record, int index, VXObjectBase* function) {
  if (record == nullptr || record->m_slots == nullptr || index < 0 || index >= record->m_slotCount) return;
  SValue* cell = &record->m_slots[index];
  Value_Free(cell);
  cell->v64 = 0;
  cell->flags = 0;
  if (function == nullptr) {
    cell->kind = VALUE_UNSET;
    return;
  }
  cell->obj = function;
  cell->kind = VALUE_ACCESSOR;
  Gc_WriteBarrier(record, function);
}

VXObjectBase* JS_NewNativeAccessor(BuiltinFunction getter, BuiltinFunction setter) {
  VXObjectBase* record = JS_NewAccessorRecord();
  if (record == nullptr) return nullptr;
  if (getter != nullptr) JS_SetAccessorFunction(record, 0, JS_NewNativeFunction(getter, 0, false));
  if (setter != nullptr) JS_SetAccessorFunction(record, 1, JS_NewNativeFunction(setter, 0, false));
  return record;
}
