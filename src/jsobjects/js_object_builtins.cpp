// Object.prototype, the Object constructor and its statics, and the
// conversions between property cells and descriptor objects.
#include <cstdio>

#include "core/console.h"
#include "core/error_report.h"
#include "core/js_convert.h"
#include "core/value_text.h"
#include "core/vm/vm_exec.h"
#include "core/variables.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_enumerate.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"
#include "jsobjects/js_primitive.h"

// Gives scripts the Object function and the methods that objects inherit from its prototype.
// Statics take their object from argument 0 and prototype methods take theirs from self; both work
// on property cells, whose flags carry the enumerable, configurable and writable bits.
// JS_ToPropertyDescriptor turns descriptor objects into cells on the way in, and
// JS_FromPropertyDescriptor turns cells back into objects on the way out. A static that fails
// raises a script exception and returns without touching its result. JS_InitObject builds the
// prototype and the constructor, links them to each other and publishes both through globals.
CScriptRef* g_JSObjectConstructor = nullptr;

namespace {

// Changes the pointer's type only, so a null self stays null and the prototype methods can test
// for it.
inline VXObjectBase* JsBuiltinsAsObject(CInstance* instance) { return reinterpret_cast<VXObjectBase*>(instance); }

// Argument 0 as an object, or null after throwing TypeError "NoMessage".
VXObjectBase* RequireObject(int argc, SValue* args) {
  // A null return means the exception is already raised, so callers just return and must not throw
  // again.
  VXObjectBase* object = argc > 0 && args != nullptr ? JS_ObjectOf(&args[0]) : nullptr;
  if (object == nullptr) JS_ThrowTypeError("NoMessage");
  return object;
}

// The old content is released first, because JS_SetObject writes over the slot and the result may
// still hold a value.
void SetObjectResult(SValue* result, VXObjectBase* object) {
  Value_Free(result);
  JS_SetObject(result, object);
}

void SetBoolResult(SValue* result, bool on) {
  Value_Free(result);
  JS_SetBool(result, on);
}

// Argument i as a property name: 0 with the text in *text (a string value
// the caller frees), else the conversion's status.
int NameArgument(int argc, SValue* args, int i, SValue* text) {
  // A missing argument is converted as undefined, so a call with too few arguments still goes
  // through JS_ToString instead of failing here.
  SValue undefined;
  JS_SetUndefined(&undefined);
  JS_SetUnset(text);
  return JS_ToString(text, i < argc && args != nullptr ? &args[i] : &undefined);
}

// Argument 0 as an object and argument 1 as a property name (a string value
// the caller frees); null after a TypeError (a name that does not convert
// throws the message) or while the conversion's exception travels.
VXObjectBase* ObjectAndName(int argc, SValue* args, const char* message, SValue* name) {
  // The object is checked before the name is converted. On a null return the caller must not free
  // the name: it was either never written or already freed here.
  VXObjectBase* object = RequireObject(argc, args);
  if (object == nullptr) return nullptr;
  const int status = NameArgument(argc, args, 1, name);
  if (status == 0) return object;
  Value_Free(name);
  if (status == 1) JS_ThrowTypeError(message);
  return nullptr;
}

// Never returns null, so lookups can take the result directly. The text belongs to the value
// passed in, which is why callers free a name only after their last lookup with it.
const char* TextOf(const SValue* text) {
  const char* name = Value_GetText(text);
  return name != nullptr ? name : "";
}

// Tells a missing property from one that holds undefined: only an unset cell counts as missing, so
// {value: undefined} still has a value field.
bool IsPresent(VXObjectBase* object, const char* name, SValue* out) {
  JS_GetProperty(object, out, name);
  return !JS_IsUnset(out);
}

// An Array of the object's own names: all (filter 0) or the enumerable ones.
void OwnNames(SValue* result, VXObjectBase* object, uint32_t filter) {
  SValue array;
  JS_CreateArray(&array, nullptr, nullptr, 0, nullptr);
  VXObjectBase* store = JS_ElementStore(JS_ObjectOf(&array));
  JS_PropertyIterator it;
  JS_PropertyIterator_Init(&it, object, filter);
  SValue name;
  int32_t count = 0;
  while (JS_PropertyIterator_Next(&it, &name)) {
    // The index moves on only after a successful store, so a failed one leaves no gap in the
    // array. The flags are written afterwards, once the slot exists.
    if (store != nullptr && JS_ArrayStore_Set(store, count, &name)) store->m_slots[count++].flags = JS_ATTRS_ALL;
    Value_Free(&name);
  }
  SetObjectResult(result, array.obj);
}

// Properties as an object for defineProperties: objects only; the other
// kinds fail (primitives with a note on the log).
VXObjectBase* ObjectsOnly(const SValue* value) {
  // Null means "not usable as a property source"; DefineProperties turns it into a TypeError,
  // whatever was logged here.
  switch (Value_Kind(value)) {
    case VALUE_OBJECT:
      return value->obj;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return nullptr;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      g_RunnerLog->Output("should be converting this to a Boolean or Number but they don't exist yet\n");
      return nullptr;
    case VALUE_STRING:
      g_RunnerLog->Output("should be converting this to a String but they don't exist yet\n");
      return nullptr;
    // Booleans have no case of their own and end here with the remaining kinds.
    default:
      Runtime_Error("unhandled type for F_JS_ToObject");
      return nullptr;
  }
}

// defineProperties: every descriptor converted first, then defined in
// order. False once a TypeError was thrown.
bool DefineProperties(VXObjectBase* object, const SValue* properties) {
  VXObjectBase* source = ObjectsOnly(properties);
  if (source == nullptr) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  // The list holds name and cell pairs between the two passes. A bad descriptor found in the first
  // pass therefore leaves the target object unchanged, since nothing has been defined yet.
  JS_PropertyPairList list;
  JS_PropertyIterator it;
  JS_PropertyIterator_InitEnumerable(&it, source);
  SValue name;
  while (JS_PropertyIterator_Next(&it, &name)) {
    SValue value;
    JS_SetUnset(&value);
    JS_Get(source, &value, TextOf(&name));
    // Reading the property can leave a script exception in flight. It has to travel on as it is,
    // so this path cleans up and throws nothing of its own.
    if (g_VMException.unwinding) {
      Value_Free(&name);
      Value_Free(&value);
      JS_PropertyPairList_Destroy(&list);
      return false;
    }
    if (JS_IsUnset(&value)) {
      Value_Free(&name);
      continue;
    }
    SValue descriptor;
    const int status = JS_ToPropertyDescriptor(&descriptor, &value);
    Value_Free(&value);
    // The descriptor needs no release here, because a failed conversion leaves it undefined.
    if (status != 0) {
      Value_Free(&name);
      JS_PropertyPairList_Destroy(&list);
      JS_ThrowTypeError("NoMessage");
      return false;
    }
    // From here the list carries the name and descriptor until it is destroyed, so neither is
    // freed in this loop.
    JS_PropertyPairList_Append(&list, &name, &descriptor);
  }
  // Definitions are not rolled back: if the third of four pairs is refused, the first two stay on
  // the object and the fourth is never tried.
  for (JS_PropertyPair* pair = list.first; pair != nullptr; pair = pair->next) {
    if (JS_DefineOwnProperty(object, TextOf(&pair->name), &pair->value, true) == 2) {
      JS_PropertyPairList_Destroy(&list);
      JS_ThrowTypeError("NoMessage");
      return false;
    }
  }
  JS_PropertyPairList_Destroy(&list);
  return true;
}

// seal and freeze: every own property redefined without the bits.
void Restrict(SValue* result, int argc, SValue* args, uint32_t cleared) {
  VXObjectBase* object = RequireObject(argc, args);
  if (object == nullptr) return;
  JS_PropertyIterator it;
  // Filter 0 walks the non-enumerable properties too, so hidden ones are restricted as well.
  JS_PropertyIterator_Init(&it, object, 0);
  SValue name;
  while (JS_PropertyIterator_Next(&it, &name)) {
    SValue cell;
    JS_GetOwnProperty(object, &cell, TextOf(&name));
    if (!JS_IsUnset(&cell)) {
      // Only the flags of this copy change, so the redefinition keeps the value. A cell with all
      // three bits set keeps enumerable and writable after seal, and just enumerable after freeze.
      SValue descriptor = cell;
      descriptor.flags = cell.flags & ~cleared;
      if (JS_DefaultDefineOwnProperty(object, TextOf(&name), &descriptor, true) == 2) {
        Value_Free(&name);
        JS_ThrowTypeError("NoMessage");
        return;
      }
    }
    Value_Free(&name);
  }
  // Cleared only after every property was accepted. A refusal above returns early and leaves the
  // object extensible, with the properties handled so far already restricted.
  object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  SetObjectResult(result, object);
}

// isSealed and isFrozen: no enumerable own property may keep the bits (the
// writable bit only on data properties), and the object must not be
// extensible.
void TestRestricted(SValue* result, int argc, SValue* args, bool frozen) {
  VXObjectBase* object = RequireObject(argc, args);
  if (object == nullptr) return;
  JS_PropertyIterator it;
  JS_PropertyIterator_InitEnumerable(&it, object);
  SValue name;
  // An extensible object fails at once without a walk, while a non-extensible one with no
  // enumerable properties passes both tests.
  bool answer = !object->IsExtensible();
  // The answer is tested before the iterator advances, so the loop never fetches a name that it
  // would not free.
  while (answer && JS_PropertyIterator_Next(&it, &name)) {
    SValue cell;
    JS_GetOwnProperty(object, &cell, TextOf(&name));
    if ((cell.flags & JS_ATTR_CONFIGURABLE) != 0) answer = false;
    // An accessor cell is exempt from the writable test, but its configurable bit still counts
    // through the line above.
    if (frozen && !JS_IsAccessorDescriptor(&cell) && (cell.flags & JS_ATTR_WRITABLE) != 0) answer = false;
    Value_Free(&name);
  }
  SetBoolResult(result, answer);
}

// ---- statics

JS_NATIVE(Object_getPrototypeOf) {
  (void)self, (void)other;
  if (VXObjectBase* object = RequireObject(argc, args)) SetObjectResult(result, object->m_prototype);
}

JS_NATIVE(Object_getOwnPropertyDescriptor) {
  (void)self, (void)other;
  SValue name;
  VXObjectBase* object = ObjectAndName(argc, args, "Could not convert property name to a string", &name);
  if (object == nullptr) return;
  SValue cell;
  JS_GetOwnProperty(object, &cell, TextOf(&name));
  Value_Free(&name);
  // Built in a local because JS_FromPropertyDescriptor overwrites its target without freeing it;
  // the old result is released just before the new one moves in. A property that does not exist
  // yields undefined here, not an exception.
  SValue descriptor;
  JS_FromPropertyDescriptor(&descriptor, &cell);
  Value_Free(result);
  *result = descriptor;
}

JS_NATIVE(Object_getOwnPropertyNames) {
  (void)self, (void)other;
  if (VXObjectBase* object = RequireObject(argc, args)) OwnNames(result, object, 0);
}

JS_NATIVE(Object_keys) {
  (void)self, (void)other;
  // Filter 1 keeps the enumerable names only, which is the sole difference from
  // getOwnPropertyNames.
  if (VXObjectBase* object = RequireObject(argc, args)) OwnNames(result, object, 1);
}

JS_NATIVE(Object_create) {
  (void)self, (void)other;
  const uint32_t kind = argc > 0 ? Value_Kind(&args[0]) : VALUE_UNSET;
  // Null is accepted next to objects because it asks for an object without a prototype. A call
  // with no arguments counts as unset and throws.
  if (kind != VALUE_OBJECT && kind != VALUE_NULL) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  SValue holder;
  VXObjectBase* object = JS_NewStandardObject(&holder);
  if (object == nullptr) return;
  object->m_prototype = kind == VALUE_OBJECT ? args[0].obj : nullptr;
  JSContextGuard guard(object);
  // The result is set only after all properties are defined, so a failure never hands out the
  // half-built object.
  if (argc > 1 && !DefineProperties(object, &args[1])) return;
  SetObjectResult(result, object);
}

JS_NATIVE(Object_defineProperty) {
  (void)self, (void)other;
  SValue name;
  VXObjectBase* object = ObjectAndName(argc, args, "NoMessage", &name);
  if (object == nullptr) return;
  SValue descriptor;
  SValue undefined;
  JS_SetUndefined(&undefined);
  // A missing third argument becomes undefined, which is no object, so the conversion reports
  // failure and a TypeError follows.
  if (JS_ToPropertyDescriptor(&descriptor, argc > 2 ? &args[2] : &undefined) != 0) {
    Value_Free(&name);
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // An answer of 2 means the definition was refused. The name and the descriptor are freed before
  // that is looked at, so both outcomes release them.
  const int answer = JS_DefineOwnProperty(object, TextOf(&name), &descriptor, true);
  Value_Free(&name);
  Value_Free(&descriptor);
  if (answer == 2) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  SetObjectResult(result, object);
}

JS_NATIVE(Object_defineProperties) {
  (void)self, (void)other;
  VXObjectBase* object = RequireObject(argc, args);
  if (object == nullptr) return;
  SValue undefined;
  JS_SetUndefined(&undefined);
  // With no second argument, undefined is passed on and DefineProperties throws the TypeError.
  if (DefineProperties(object, argc > 1 ? &args[1] : &undefined)) SetObjectResult(result, object);
}

JS_NATIVE(Object_seal) {
  (void)self, (void)other;
  Restrict(result, argc, args, JS_ATTR_CONFIGURABLE);
}

JS_NATIVE(Object_freeze) {
  (void)self, (void)other;
  // Unlike seal, this also takes away the writable bit, so values are fixed along with the set of
  // properties.
  Restrict(result, argc, args, JS_ATTR_CONFIGURABLE | JS_ATTR_WRITABLE);
}

JS_NATIVE(Object_preventExtensions) {
  (void)self, (void)other;
  VXObjectBase* object = RequireObject(argc, args);
  if (object == nullptr) return;
  // Existing properties keep their attributes; only the flag on the object itself changes.
  object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  SetObjectResult(result, object);
}

JS_NATIVE(Object_isSealed) {
  (void)self, (void)other;
  TestRestricted(result, argc, args, false);
}

JS_NATIVE(Object_isFrozen) {
  (void)self, (void)other;
  TestRestricted(result, argc, args, true);
}

JS_NATIVE(Object_isExtensible) {
  (void)self, (void)other;
  if (VXObjectBase* object = RequireObject(argc, args)) SetBoolResult(result, object->IsExtensible());
}

// ---- Object.prototype

JS_NATIVE(ObjectProto_toString) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* object = JsBuiltinsAsObject(self);
  const char* className = object != nullptr && object->m_className != nullptr ? object->m_className : "";
  char text[256];
  // The fixed text takes 9 characters, so class names up to 246 characters fit the buffer with its
  // terminator, and snprintf cuts longer ones. For Object.prototype itself the text is "[object
  // [[Object]]]", from the class name set in JS_InitObject.
  std::snprintf(text, sizeof text, "%s%s%s", "[object ", className, "]");
  Value_Free(result);
  Value_InitString(result, text);
  result->flags = 0;
}

JS_NATIVE(ObjectProto_toLocaleString) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* object = JsBuiltinsAsObject(self);
  SValue method;
  JS_SetUnset(&method);
  // Looked up by name at call time, so an object that replaces toString gets its own version
  // called. With a null self the method stays unset and the test below throws.
  if (object != nullptr) JS_GetProperty(object, &method, "toString");
  if (Value_Kind(&method) != VALUE_OBJECT || !JS_IsCallable(&method)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_CallFunction(object, result, method.obj, 0, nullptr);
}

JS_NATIVE(ObjectProto_valueOf) {
  (void)other, (void)argc, (void)args;
  SetObjectResult(result, JsBuiltinsAsObject(self));
}

JS_NATIVE(ObjectProto_hasOwnProperty) {
  (void)other;
  VXObjectBase* object = JsBuiltinsAsObject(self);
  SValue name;
  if (NameArgument(argc, args, 0, &name) != 0) return;
  SValue cell;
  JS_SetUnset(&cell);
  if (object != nullptr) JS_GetOwnProperty(object, &cell, TextOf(&name));
  Value_Free(&name);
  SetBoolResult(result, !JS_IsUnset(&cell));
}

JS_NATIVE(ObjectProto_isPrototypeOf) {
  (void)other;
  // An argument that is not an object gives false and no exception.
  VXObjectBase* object = argc > 0 ? JS_ObjectOf(&args[0]) : nullptr;
  bool found = false;
  // The walk starts at the argument's prototype, so an object is not its own prototype. The step
  // counter ends the loop even if the prototype chain forms a cycle.
  int32_t guard = 0;
  if (object != nullptr)
    for (VXObjectBase* at = object->m_prototype; at != nullptr && guard < kJSChainLimit; at = at->m_prototype, ++guard)
      if (at == JsBuiltinsAsObject(self)) {
        found = true;
        break;
      }
  SetBoolResult(result, found);
}

JS_NATIVE(ObjectProto_propertyIsEnumerable) {
  (void)other;
  VXObjectBase* object = JsBuiltinsAsObject(self);
  SValue name;
  if (NameArgument(argc, args, 0, &name) != 0) return;
  SValue cell;
  JS_SetUnset(&cell);
  if (object != nullptr) JS_GetOwnProperty(object, &cell, TextOf(&name));
  Value_Free(&name);
  Value_Free(result);
  // Stored as the number 1 or 0. A property that is absent gives 0, the same as one that is not
  // enumerable.
  JS_SetNumber(result, !JS_IsAbsent(&cell) && (cell.flags & JS_ATTR_ENUMERABLE) != 0 ? 1.0 : 0.0);
}

}  // namespace

// ------------------------------------------------------------ descriptors

int JS_ToPropertyDescriptor(SValue* out, const SValue* descriptor) {
  // Returns 0 on success and 1 when the input is no object or mixes the two descriptor forms. For
  // example, {value: 5, writable: true} yields a cell holding 5 with only the writable bit, since
  // fields that are left out count as cleared bits.
  JS_SetUndefined(out);
  VXObjectBase* object = JS_ObjectOf(descriptor);
  if (object == nullptr) return 1;
  bool data = false;
  uint32_t flags = 0;
  SValue found;
  if (IsPresent(object, "value", &found)) {
    Value_Copy(out, &found);
    data = true;
  }
  if (IsPresent(object, "enumerable", &found) && JS_ToBoolean(&found)) flags |= JS_ATTR_ENUMERABLE;
  if (IsPresent(object, "configurable", &found) && JS_ToBoolean(&found)) flags |= JS_ATTR_CONFIGURABLE;
  if (IsPresent(object, "writable", &found)) {
    if (JS_ToBoolean(&found)) flags |= JS_ATTR_WRITABLE;
    // Even writable: false marks a data descriptor, because the presence of the field decides and
    // not its value.
    data = true;
  }
  VXObjectBase* record = nullptr;
  const char* sides[2] = {"get", "set"};
  for (int side = 0; side < 2; ++side) {
    if (!IsPresent(object, sides[side], &found)) continue;
    const bool callable = Value_Kind(&found) == VALUE_OBJECT && JS_IsCallable(&found);
    // A side must be callable or undefined, and neither may appear beside value or writable:
    // {value: 1, get: f} fails here. The output is reset first, so callers have nothing to
    // release.
    if ((!callable && Value_Kind(&found) != VALUE_UNDEFINED) || data) {
      Value_Free(out);
      JS_SetUndefined(out);
      return 1;
    }
    // One record serves both sides and is created at the first one found. Index 0 is the getter
    // and index 1 the setter, the order that JS_FromPropertyDescriptor reads back.
    if (record == nullptr) {
      record = JS_NewAccessorRecord();
      if (record == nullptr) return 1;
      JS_SetObject(out, record);
    }
    if (callable) JS_SetAccessorFunction(record, side, found.obj);
  }
  // Written last, so the bits come from the descriptor's fields alone and not from the value or
  // record placed in the cell above.
  out->flags = flags;
  return 0;
}

void JS_FromPropertyDescriptor(SValue* result, const SValue* cell) {
  if (JS_IsAbsent(cell)) {
    JS_SetUndefined(result);
    return;
  }
  VXObjectBase* object = JS_NewStandardObject(result);
  if (object == nullptr) return;
  JSContextGuard guard(object);
  // The value is taken by copy, so giving the new field full attributes does not alter the cell
  // being described.
  auto define = [object](const char* name, SValue value) {
    value.flags = JS_ATTRS_ALL;
    JS_DefineOwnProperty(object, name, &value, false);
  };
  SValue value;
  if (JS_IsAccessorDescriptor(cell)) {
    VXObjectBase* record = cell->obj;
    for (int side = 0; side < 2; ++side) {
      // The slot count is checked for each side: a record with one slot has its getter read, while
      // its setter is treated as missing.
      const SValue* function = record->m_slots != nullptr && record->m_slotCount > side ? &record->m_slots[side] : nullptr;
      JS_SetObject(&value, function != nullptr && !JS_IsAbsent(function) ? function->obj : nullptr);
      define(side == 0 ? "get" : "set", value);
    }
  } else {
    define("value", *cell);
    JS_SetBool(&value, (cell->flags & JS_ATTR_WRITABLE) != 0);
    define("writable", value);
  }
  JS_SetBool(&value, (cell->flags & JS_ATTR_ENUMERABLE) != 0);
  define("enumerable", value);
  JS_SetBool(&value, (cell->flags & JS_ATTR_CONFIGURABLE) != 0);
  define("configurable", value);
}

// ------------------------------------------------------------ Object

JS_NATIVE(F_JS_Object_call) {
  (void)self, (void)other;
  // Without a usable argument the call acts like an object literal and returns a new empty object.
  if (argc < 1 || args == nullptr || args[0].kind == VALUE_UNDEFINED || args[0].kind == VALUE_NULL) {
    Value_Free(result);
    JS_NewStandardObject(result);
    return;
  }
  switch (args[0].kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_STRING:
    case VALUE_BOOL: {
      // Converted into a local first, so the result keeps its old value when the conversion fails.
      SValue object;
      JS_SetUnset(&object);
      if (F_JS_ToObject(&object, &args[0]) == 0) {
        Value_Free(result);
        *result = object;
      }
      return;
    }
    case VALUE_OBJECT:
      Value_Free(result);
      Value_Copy(result, &args[0]);
      return;
    default:
      Runtime_Error("Calling ToObject on an unhandled type %d", static_cast<int>(args[0].kind));
      return;
  }
}

// Runs for "new Object(...)" through the constructor's m_construct field. Arguments may be null
// when none were passed, hence the test before the kind is read.
void F_JS_Object_construct(SValue* result, VXObjectBase*, CInstance*, int argc, SValue* args) {
  const uint32_t kind = argc > 0 && args != nullptr ? Value_Kind(&args[0]) : VALUE_UNSET;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      SValue object;
      JS_SetUnset(&object);
      if (F_JS_ToObject(&object, &args[0]) != 0) {
        JS_ThrowTypeError("Could not convert argument to new Object");
        return;
      }
      Value_Free(result);
      *result = object;
      return;
    }
    case VALUE_OBJECT:
      Value_Free(result);
      Value_Copy(result, &args[0]);
      return;
    // Undefined, null and a missing argument all arrive here and give a fresh object.
    default:
      Value_Free(result);
      JS_NewStandardObject(result);
      return;
  }
}

// Both allocations come before any global is assigned, so a failed one returns with the globals as
// they were.
void JS_InitObject() {
  SValue holder;
  VXObjectBase* prototype = JS_NewStandardObject(&holder);
  if (prototype == nullptr) return;
  // This object ends the prototype chain; walks such as the one in isPrototypeOf stop at the null.
  prototype->m_prototype = nullptr;
  prototype->m_className = "[[Object]]";
  CScriptRef* constructor = JS_NewNativeFunction(&F_JS_Object_call, 0, false);
  if (constructor == nullptr) return;
  prototype->AddObject("constructor", constructor, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "toString", &ObjectProto_toString, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "toLocaleString", &ObjectProto_toLocaleString, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "valueOf", &ObjectProto_valueOf, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "hasOwnProperty", &ObjectProto_hasOwnProperty, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "isPrototypeOf", &ObjectProto_isPrototypeOf, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "propertyIsEnumerable", &ObjectProto_propertyIsEnumerable, 0, JS_ATTRS_HIDDEN);
  g_JSObjectPrototype = prototype;
  // Links the function prototype into the chain if it already exists at this point, so that
  // functions inherit the methods added above.
  if (g_JSFunctionPrototype != nullptr) g_JSFunctionPrototype->m_prototype = prototype;

  SValue* length = constructor->FindVariable("length");
  if (length != nullptr) JS_SetNumber(length, 1.0);
  struct Static {
    const char* name;
    BuiltinFunction function;
    int32_t length;
  };
  // The last column becomes each method's length, for example 3 for defineProperty with its
  // object, name and descriptor. The natives still check argc themselves.
  static constexpr Static kStatics[] = {
      {"getPrototypeOf", &Object_getPrototypeOf, 1},
      {"getOwnPropertyDescriptor", &Object_getOwnPropertyDescriptor, 2},
      {"getOwnPropertyNames", &Object_getOwnPropertyNames, 1},
      {"create", &Object_create, 2},
      {"defineProperty", &Object_defineProperty, 3},
      {"defineProperties", &Object_defineProperties, 2},
      {"seal", &Object_seal, 1},
      {"freeze", &Object_freeze, 1},
      {"preventExtensions", &Object_preventExtensions, 1},
      {"isSealed", &Object_isSealed, 1},
      {"isFrozen", &Object_isFrozen, 1},
      {"isExtensible", &Object_isExtensible, 1},
      {"keys", &Object_keys, 1},
  };
  for (const Static& entry : kStatics)
    JS_AddMethod(constructor, entry.name, entry.function, entry.length, JS_ATTRS_HIDDEN);
  // Plain calls run F_JS_Object_call, while F_JS_New goes through this field and throws a
  // TypeError if it is null.
  constructor->m_construct = &F_JS_Object_construct;
  // Completes the pair: the prototype's constructor property already points back at this function.
  JS_SetObjectAtKey(constructor, JS_KEY_PROTOTYPE, prototype, JS_ATTRS_HIDDEN);
  g_JSObjectConstructor = constructor;
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("Object", constructor, 0);
}
