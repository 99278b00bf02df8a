// The operators translated code calls as built-in functions, the test
// hooks, and their registration.
#include <cstdio>

#include "core/builtin.h"
#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/console.h"
#include "core/js_convert.h"
#include "core/error_report.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/script.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_enumerate.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"
#include "jsobjects/js_primitive.h"

namespace {

// Shared by the two natives that take a for-in iterator, for an argument that turns out not to be
// one.
constexpr const char* kForInMisuse =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

inline VXObjectBase* JsOperatorsAsObject(CInstance* instance) { return reinterpret_cast<VXObjectBase*>(instance); }

// Argument i, or an unset value when fewer were passed.
const SValue* ArgOrUnset(int argc, const SValue* args, int i) {
  // One static value serves all calls, so it is returned as const and must not be written. Unset
  // lets callers tell a missing operand from one that was passed as undefined.
  static const SValue kUnset = [] {
    SValue value;
    JS_SetUnset(&value);
    return value;
  }();
  return i < argc && args != nullptr ? &args[i] : &kUnset;
}

void SetString(SValue* result, const char* text) {
  Value_Free(result);
  Value_InitString(result, text);
  result->flags = 0;
}

// Unset maps to "undefined", so typeof on something that does not exist gives an answer where
// other operators throw. Null reports "object", as the language requires. Kinds without a case,
// such as the arrays built by F_JS_NewVDLArray, give "[[unknown]]".
const char* TypeName(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      return "number";
    case VALUE_STRING:
      return "string";
    case VALUE_BOOL:
      return "boolean";
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      return "undefined";
    case VALUE_OBJECT:
      return value->obj != nullptr && value->obj->m_kind == JS_KIND_FUNCTION ? "function" : "object";
    case VALUE_NULL:
      return "object";
    default:
      return "[[unknown]]";
  }
}

// The accessor cell of a getter/setter literal: the function reference, or
// empty when the argument holds no object.
void StoreLiteralAccessor(VXObjectBase* record, int index, const SValue* function) {
  JS_SetAccessorFunction(record, index, Value_Kind(function) == VALUE_OBJECT ? function->obj : nullptr);
}

}  // namespace

JS_NATIVE(F_JS_Print) {
  (void)result, (void)self, (void)other;
  const char* text = argc > 0 ? Arg_GetString(args, 0) : "";
  // The text goes through "%s", so percent signs in it are printed and not read as format codes.
  g_RunnerLog->Output("%s", text != nullptr ? text : "");
}

// Several names in the table below lead here, so each of those test hooks ends in the same
// Runtime_Error call.
JS_NATIVE(F_JS_Fail) {
  (void)result, (void)self, (void)other;
  const char* text = argc > 0 ? Arg_GetString(args, 0) : "";
  Runtime_Error("%s", text != nullptr ? text : "");
}

JS_NATIVE(F_JS_Typeof) {
  (void)self, (void)other;
  SetString(result, TypeName(ArgOrUnset(argc, args, 0)));
}

JS_NATIVE(F_JS_New) {
  (void)self;
  const SValue* constructor = ArgOrUnset(argc, args, 0);
  switch (Value_Kind(constructor)) {
    case VALUE_OBJECT:
      break;
    case VALUE_UNSET:
      // An operand that was passed but is unset names something that does not exist, which is a
      // ReferenceError. With no operand at all, control falls through to the TypeError.
      if (argc > 0) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
      }
      [[fallthrough]];
    default:
      JS_ThrowTypeError("Trying to construct something which isn't an object");
      return;
  }
  VXObjectBase* object = constructor->obj;
  if (object == nullptr || object->m_kind != JS_KIND_FUNCTION) {
    JS_ThrowTypeError("Trying to construct something that isn't a function");
    return;
  }
  // The kind test above is what permits this cast; m_construct exists only on CScriptRef.
  auto* function = static_cast<CScriptRef*>(object);
  if (function->m_construct == nullptr) {
    JS_ThrowTypeError("Trying to construct something that does not have a constructor");
    return;
  }
  JSContextGuard guard(function);
  // The constructor operand is dropped from the list: for "new F(1, 2)" argc is 3 here and the
  // constructor sees 2 arguments starting at args + 1. With nothing left it gets a null pointer,
  // so constructors must test for that.
  function->m_construct(result, function, other, argc - 1, argc > 1 ? args + 1 : nullptr);
}

JS_NATIVE(F_JS_Delete) {
  (void)self, (void)other;
  if (argc > 0 && args != nullptr) {
    Value_Free(&args[0]);
    JS_SetUndefined(&args[0]);
  }
  Value_Free(result);
  JS_SetUndefined(result);
}

JS_NATIVE(F_JS_InstanceOf) {
  (void)self, (void)other;
  // The operands arrive reversed: argument 0 is the right-hand side and argument 1 the value being
  // tested. A missing left side is reported first.
  const SValue* constructor = ArgOrUnset(argc, args, 0);
  SValue* tested = argc > 1 ? &args[1] : nullptr;
  if (tested == nullptr || JS_IsUnset(tested)) {
    JS_ThrowReferenceError("lhs of instanceof does not exist");
    return;
  }
  if (JS_IsUnset(constructor)) {
    JS_ThrowReferenceError("rhs of instanceof does not exist");
    return;
  }
  Value_Free(result);
  // False is stored before the remaining checks, so the paths that throw or return early below
  // leave a defined result.
  JS_SetBool(result, false);
  if (Value_Kind(constructor) != VALUE_OBJECT) {
    JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    return;
  }
  VXObjectBase* object = constructor->obj;
  if (object == nullptr) return;
  if (object->m_kind != JS_KIND_FUNCTION) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    return;
  }
  auto* function = static_cast<CScriptRef*>(object);
  if (function->m_hasInstance == nullptr) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    return;
  }
  // The hook answers 1 for an instance and 2 for a left side that is no object; other answers keep
  // the false stored above.
  switch (function->m_hasInstance(function, tested)) {
    case 1:
      JS_SetBool(result, true);
      break;
    case 2:
      JS_ThrowTypeError("Left-hand side of instanceof is not an object");
      break;
    default:
      break;
  }
}

JS_NATIVE(F_JS_This) {
  (void)other, (void)argc, (void)args;
  Value_Free(result);
  JS_SetObject(result, JsOperatorsAsObject(self));
}

JS_NATIVE(F_JS_Other) {
  (void)self, (void)argc, (void)args;
  Value_Free(result);
  JS_SetObject(result, JsOperatorsAsObject(other));
}

JS_NATIVE(F_JS_Null) {
  (void)self, (void)other, (void)argc, (void)args;
  Value_Free(result);
  JS_SetUndefined(result);
  // Undefined fills in the other fields first, and then only the kind is changed to null.
  result->kind = VALUE_NULL;
}

JS_NATIVE(F_JS_GlobalScope) {
  (void)self, (void)other, (void)argc, (void)args;
  Value_Free(result);
  JS_SetObject(result, g_GlobalObject);
}

JS_NATIVE(F_JS_NewVDLArray) {
  (void)self, (void)other;
  JSContextGuard guard(nullptr);
  Value_Free(result);
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  result->arr = ArrayRef_Create(result);
  // Elements keep their argument positions, and a call without arguments stores none.
  for (int i = 0; i < argc; ++i) Value_ArraySetElement(result, &args[i], i);
}

JS_NATIVE(F_JS_NewArray) {
  (void)self, (void)other;
  Value_Free(result);
  // Asks for at least 8 elements: a literal with 3 passes 8, one with 12 passes 12.
  JS_CreateArray(result, nullptr, nullptr, argc > 8 ? argc : 8, nullptr);
  VXObjectBase* store = JS_ElementStore(JS_ObjectOf(result));
  if (store == nullptr) return;
  JSContextGuard guard(store);
  for (int i = 0; i < argc; ++i) {
    // A failed store ends the fill and leaves the elements before it in the array. The slot's
    // flags are set only after the store has succeeded.
    if (!JS_ArrayStore_Set(store, i, &args[i])) return;
    store->m_slots[i].flags = JS_ATTRS_ALL;
  }
}

JS_NATIVE(F_JS_NewObject) {
  (void)self, (void)other;
  Value_Free(result);
  VXObjectBase* object = JS_NewStandardObject(result);
  if (object == nullptr) return;
  JSContextGuard guard(object);
  // Arguments come as name and value pairs, and a trailing name without a value is ignored: with 5
  // arguments, pairs 0-1 and 2-3 are stored and argument 4 is skipped.
  for (int i = 0; i + 1 < argc; i += 2) {
    SValue text;
    JS_SetUnset(&text);
    JS_ToString(&text, &args[i]);
    const char* name = Value_GetText(&text);
    // A name that occurs twice finds its existing slot again, so the later value replaces the
    // earlier one. A negative key means no slot was obtained, and that pair is dropped.
    const int32_t key = Variable_FindOrAddSlot(object, name != nullptr ? name : "");
    if (key >= 0) JS_StoreCell(object->GetSlot(key), &args[i + 1], JS_ATTRS_ALL);
    Value_Free(&text);
  }
}

JS_NATIVE(F_JS_NewProperty) {
  (void)self, (void)other;
  VXObjectBase* record = JS_NewAccessorRecord();
  if (record == nullptr) return;
  // The order is swapped on purpose: the call passes the setter first and the getter second, while
  // the record keeps the getter at index 0.
  StoreLiteralAccessor(record, 0, ArgOrUnset(argc, args, 1));
  StoreLiteralAccessor(record, 1, ArgOrUnset(argc, args, 0));
  Value_Free(result);
  JS_SetObject(result, record);
}

JS_NATIVE(F_JS_ForInIterator) {
  (void)self, (void)other;
  const SValue* subject = ArgOrUnset(argc, args, 0);
  const uint32_t kind = Value_Kind(subject);
  // Nothing to iterate is not an error and gives undefined in place of an iterator.
  // F_JS_ForInIteratorDelete accepts that undefined, but GetNext reports it as misuse, so the loop
  // must test for it before asking for a name.
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) {
    Value_Free(result);
    JS_SetUndefined(result);
    return;
  }
  SValue object;
  JS_SetUnset(&object);
  if (F_JS_ToObject(&object, subject) != 0 || JS_ObjectOf(&object) == nullptr) {
    Value_Free(&object);
    JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    return;
  }
  // Allocated on the heap because it must survive between calls. The script value holds only the
  // raw pointer, and F_JS_ForInIteratorDelete is what releases it.
  auto* iterator = new JS_PropertyIterator();
  JS_PropertyIterator_InitEnumerable(iterator, object.obj);
  // Makes for-in visit inherited names as well. It is set after the initialisation, which could
  // otherwise overwrite it.
  iterator->walkPrototypes = 1;
  Value_Free(&object);
  Value_Free(result);
  result->v64 = 0;
  result->ptr = iterator;
  result->flags = 0;
  result->kind = VALUE_ITERATOR;
}

JS_NATIVE(F_JS_ForInIteratorGetNext) {
  (void)self, (void)other;
  const SValue* value = ArgOrUnset(argc, args, 0);
  if (Value_Kind(value) != VALUE_ITERATOR || value->ptr == nullptr) {
    Runtime_Error("%s", kForInMisuse);
    return;
  }
  SValue name;
  // The name is moved into the result without a copy, so the result becomes its owner. Undefined
  // tells the loop that no names are left.
  const bool found = JS_PropertyIterator_Next(static_cast<JS_PropertyIterator*>(value->ptr), &name);
  Value_Free(result);
  if (found)
    *result = name;
  else
    JS_SetUndefined(result);
}

JS_NATIVE(F_JS_ForInIteratorDelete) {
  (void)result, (void)self, (void)other;
  if (argc < 1 || args == nullptr || Value_Kind(&args[0]) == VALUE_UNDEFINED) return;
  if (Value_Kind(&args[0]) != VALUE_ITERATOR) {
    Runtime_Error("%s", kForInMisuse);
    return;
  }
  delete static_cast<JS_PropertyIterator*>(args[0].ptr);
  // Clearing the argument makes a second delete of the same value return at the first test instead
  // of freeing the iterator twice.
  JS_SetUndefined(&args[0]);
}

JS_NATIVE(F_JS_ScriptRef) {
  (void)self, (void)other;
  // Script references arrive offset by 100000: 100005 selects script 5, and m_reserved below then
  // holds 6. Without an argument the index is -1.
  const int32_t index = argc > 0 ? Arg_GetInt32(args, 0) - 100000 : -1;
  CScript* script = Script_GetByIndex(index);
  if (script == nullptr) return;
  Value_Free(result);
  Value_InitScriptRef(result);
  result->flags = 0;
  auto* function = static_cast<CScriptRef*>(result->obj);
  if (function == nullptr) return;
  JSContextGuard guard(function);
  JS_InitStandardObject(function, "Function", g_JSFunctionPrototype);
  // These two hooks are what F_JS_InstanceOf and F_JS_New look for; a function without them makes
  // those operators throw a TypeError.
  function->m_hasInstance = &JS_HasInstance;
  function->m_construct = &JS_ConstructScriptFunction;
  function->m_code = script->GetCode();
  function->m_reserved = index + 1;
  // The function closes over the running body's locals, which must then
  // outlive the body's frame.
  VXObjectBase* locals = g_VMCurrent != nullptr ? g_VMCurrent->locals : nullptr;
  if (locals != nullptr) g_VMCurrent->localsSupplied += 1;
  JS_SetObject(&function->m_value, locals);
  // The locals were stored directly in a field of the function, so the collector is told about the
  // new reference here.
  Gc_WriteBarrier(function, locals);
  const double length = function->m_code != nullptr ? static_cast<double>(function->m_code->m_argumentCount) : 0.0;
  function->AddReal("length", length, 0);
  SValue holder;
  // Each evaluation builds a new function with a prototype object of its own, whose hidden
  // constructor property points back at the function. If this allocation fails, the function is
  // still returned, but without a prototype.
  VXObjectBase* prototype = JS_NewStandardObject(&holder);
  if (prototype == nullptr) return;
  prototype->m_className = "FunctionPrototype";
  prototype->AddObject("constructor", function, JS_ATTRS_HIDDEN);
  JS_SetObjectAtKey(function, JS_KEY_PROTOTYPE, prototype, JS_ATTRS_HIDDEN);
}

// Translated code reaches the operators through these names, so a renamed row must match what the
// translator emits.
void JS_RegisterOperators() {
  static constexpr SBuiltinRow kRows[] = {
      {"$PRINT", &F_JS_Print, 1, 1},
      {"$FAIL", &F_JS_Fail, 1, 1},
      {"$ERROR", &F_JS_Fail, 1, 1},
      {"ERROR", &F_JS_Fail, 1, 1},
      {"testFailed", &F_JS_Fail, 1, 1},
      {"@@typeof@@", &F_JS_Typeof, 1, 1},
      {"@@new@@", &F_JS_New, 1, 1},
      {"@@delete@@", &F_JS_Delete, 1, 1},
      {"@@try_hook@@", &F_JS_TryHook, 2, 1},
      {"@@try_unhook@@", &F_JS_TryUnhook, 0, 1},
      {"@@throw@@", &F_JS_Throw, 1, 1},
      {"@@finish_catch@@", &F_JS_FinishCatch, 0, 1},
      {"@@finish_finally@@", &F_JS_FinishFinally, 0, 1},
      {"@@script_ref@@", &F_JS_ScriptRef, 0, 1},
      {"@@instanceof@@", &F_JS_InstanceOf, 2, 1},
      {"@@This@@", &F_JS_This, 0, 1},
      {"@@Null@@", &F_JS_Null, 0, 1},
      {"@@Other@@", &F_JS_Other, 0, 1},
      {"@@GlobalScope@@", &F_JS_GlobalScope, 0, 1},
      {"@@NewVDLArray@@", &F_JS_NewVDLArray, 0, 1},
      {"@@NewArray@@", &F_JS_NewArray, 0, 1},
      {"@@NewObject@@", &F_JS_NewObject, 0, 1},
      {"@@NewProperty@@", &F_JS_NewProperty, 0, 1},
      {"@@ForInIterator@@", &F_JS_ForInIterator, 0, 1},
      {"@@ForInIteratorGetNext@@", &F_JS_ForInIteratorGetNext, 0, 1},
      {"@@ForInIteratorDelete@@", &F_JS_ForInIteratorDelete, 0, 1},
  };
  // Adding or removing a row fails to compile until JS_OPERATOR_ROWS is changed to match.
  static_assert(sizeof kRows / sizeof kRows[0] == JS_OPERATOR_ROWS);
  Function_AddRows(kRows);
}
