// Calls of function objects, getters and setters, script constructors and
// Arguments objects.
#include "jsobjects/js_call.h"

#include <cmath>
#include <cstring>

#include "core/code.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/object_link.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"

namespace {

// Padding beyond this many declared arguments is not made (the interpreter's
// own method call has the same bound).
constexpr int32_t kMaxPaddedArguments = 0xFFFF;

// The interpreter and native routines take this as a CInstance pointer, so a plain object is
// passed under that type. Only the pointer type changes, and null stays null.
inline CInstance* AsInstance(VXObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// The function's own "length" as a number, or -1 when it has none that is a
// number. The name's slot is looked up on every call: a game started after
// another builds its name map again.
double DeclaredLength(CScriptRef* function) {
  // Only an own cell counts. The -1 given without one is below the smallest argument count, 0, so
  // JS_CallFunction then pads nothing.
  const SValue* cell = JS_FindOwnCell(function, Variable_FindOrAddSlot(function, "length"));
  if (cell == nullptr) return -1.0;
  switch (Value_Kind(cell)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return cell->real;
    case VALUE_INT32:
      return cell->v32;
    case VALUE_INT64:
      return static_cast<double>(cell->v64);
    default:
      return -1.0;
  }
}

// Each begin needs its ProfilerEnd after the run, so callers must not return between the two.
void ProfilerBegin(const CCode* code) {
  if (g_ProfilerActive) Profiler_BeginSample(1, code->m_codeIndex);
}

void ProfilerEnd() {
  if (g_ProfilerActive) Profiler_EndSample();
}

// The locals of a call of a script function: enclosed by its scope.
VXObjectBase* NewCallLocals(CScriptRef* function) {
  VXObjectBase* locals = VM_CreateLocals(g_VMLocalsCount);
  // The scope link is what lets the body reach the variables of the function that encloses it.
  if (locals != nullptr) locals->m_scope = JS_ObjectOf(&function->m_value);
  return locals;
}

// The function object of an accessor record's cell (0 getter, 1 setter),
// or null when the cell holds none.
CScriptRef* AccessorFunction(const SValue* accessor, int index) {
  // Every step down to the cell is checked, since the value may be no record at all, or a record
  // with too few slots for the index.
  VXObjectBase* record = JS_ObjectOf(accessor);
  if (record == nullptr || record->m_kind != JS_KIND_ACCESSOR || record->m_slots == nullptr ||
      record->m_slotCount <= index)
    return nullptr;
  const SValue* cell = &record->m_slots[index];
  if (JS_IsAbsent(cell) || cell->obj == nullptr || cell->obj->m_kind != JS_KIND_FUNCTION) return nullptr;
  return static_cast<CScriptRef*>(cell->obj);
}

// Separates a value that is no accessor record, which callers ignore, from a record whose getter
// is missing, which reads as undefined.
bool IsAccessorValue(const SValue* accessor) {
  VXObjectBase* record = JS_ObjectOf(accessor);
  return record != nullptr && record->m_kind == JS_KIND_ACCESSOR;
}

// Runs an accessor function with this and zero or one argument; out
// receives the result.
void RunAccessor(CScriptRef* function, VXObjectBase* self, SValue* out, int argc, SValue* args, bool setter) {
  // The forms are tried in order: script code, native routine, then a built-in variable's routine.
  // Unlike JS_CallFunction, this neither pads the arguments nor applies a bound this.
  if (function->m_code != nullptr) {
    CCode* code = function->m_code;
    VXObjectBase* locals = NewCallLocals(function);
    SValue arguments;
    // Stays unset when the code uses no Arguments object, so that JS_ObjectOf below hands the
    // interpreter none.
    JS_SetUnset(&arguments);
    if ((code->m_callFlags & CODE_FLAG_ARGUMENTS_OBJECT) != 0)
      JS_CreateArgumentsObject(&arguments, function, argc, args, false);
    ProfilerBegin(code);
    {
      JSContextGuard guard(self);
      VM_ExecuteCode(code, AsInstance(self), AsInstance(self), out, locals, argc, args, false, JS_ObjectOf(&arguments));
    }
    ProfilerEnd();
    // Code flagged to keep its locals still needs them after the run, so they are released only
    // without that flag.
    if (locals != nullptr && (code->m_callFlags & CODE_FLAG_KEEP_LOCALS) == 0) locals->Release();
    return;
  }
  if (function->m_builtin != nullptr) {
    JSContextGuard guard(self);
    ArgTextScope texts;
    function->m_builtin(out, AsInstance(self), AsInstance(self), argc, args);
    return;
  }
  // A built-in variable's routine kept as "[[Call_Cpp_Builtin]]".
  const int32_t slot = Variable_FindSlot(function, "[[Call_Cpp_Builtin]]");
  // The lookup does not add the name, so a negative slot means there can be no such cell.
  const SValue* routine = slot >= 0 ? JS_FindOwnCell(function, slot) : nullptr;
  if (routine == nullptr || Value_Kind(routine) != VALUE_PTR || routine->ptr == nullptr) return;
  JSContextGuard guard(self);
  // The two routine types differ in the last parameter: a setter reads its value from args, a
  // getter writes to out.
  if (setter)
    reinterpret_cast<BuiltinVariableSetter>(routine->ptr)(AsInstance(self), 0, args);
  else
    reinterpret_cast<BuiltinVariableGetter>(routine->ptr)(AsInstance(self), 0, out);
}

}  // namespace

int JS_CallFunction(VXObjectBase* self, SValue* out, VXObjectBase* function, int argc, SValue* args) {
  // A non-function is not called and out stays untouched, yet the status can be JS_CALL_DONE. A
  // caller that must tell the two apart uses JS_CallIfFunction.
  if (!JS_IsFunctionObject(function)) return g_VMException.unwinding ? JS_CALL_UNWINDING : JS_CALL_DONE;
  auto* method = static_cast<CScriptRef*>(function);
  // Keeps the count and the pointer consistent, so the copy below never reads from a null array.
  if (argc < 0 || args == nullptr) argc = 0;
  // A bound this wins over the one passed in, for native and script functions alike.
  if (VXObjectBase* bound = JS_ObjectOf(&method->m_boundSelf)) self = bound;

  // Native functions get exactly the passed arguments: no padding, no locals and no Arguments
  // object.
  if (method->m_code == nullptr) {
    if (method->m_builtin != nullptr) {
      JSContextGuard guard(self);
      ArgTextScope texts;
      method->m_builtin(out, AsInstance(self), AsInstance(self), argc, args);
    }
    return g_VMException.unwinding ? JS_CALL_UNWINDING : JS_CALL_DONE;
  }

  CCode* code = method->m_code;
  VXObjectBase* locals = NewCallLocals(method);
  // A body sees at least its declared arguments; the missing ones are
  // undefined. The padded array borrows the caller's values (the run takes
  // its own counted copies). The Arguments object counts only the passed
  // ones: its store reaches the declared length by itself.
  SValue* padded = nullptr;
  // Kept apart because argc grows with the padding, while the Arguments object must report what
  // the caller passed.
  const int32_t passed = argc;
  const double declared = DeclaredLength(method);
  // With 3 declared and 1 passed, count is 3 and slots 1 and 2 become undefined. A declared length
  // above the bound gets no padding at all, not a shortened one.
  if (static_cast<double>(argc) < declared && declared <= kMaxPaddedArguments) {
    const int32_t count = static_cast<int32_t>(declared);
    padded = static_cast<SValue*>(VD_CALLOC(sizeof(SValue) * static_cast<size_t>(count)));
    // A raw copy takes no references. That is why the array alone is freed after the run and its
    // values are not released.
    if (argc > 0) std::memcpy(padded, args, sizeof(SValue) * static_cast<size_t>(argc));
    for (int32_t i = argc; i < count; ++i) JS_SetUndefined(&padded[i]);
    argc = count;
    args = padded;
  }
  SValue arguments;
  JS_SetUnset(&arguments);
  if ((code->m_callFlags & CODE_FLAG_ARGUMENTS_OBJECT) != 0)
    JS_CreateArgumentsObject(&arguments, method, passed, args, false);
  ProfilerBegin(code);
  VM_ExecuteCode(code, AsInstance(self), AsInstance(self), out, locals, argc, args, false, JS_ObjectOf(&arguments));
  ProfilerEnd();
  if (padded != nullptr) VD_FREE(padded);
  // Either flag keeps the locals alive past the call.
  if (locals != nullptr && (code->m_callFlags & (CODE_FLAG_ARGUMENTS_OBJECT | CODE_FLAG_KEEP_LOCALS)) == 0)
    locals->Release();
  // The status is read last, after the padding and locals are dealt with, so an exception does not
  // skip the clean-up.
  return g_VMException.unwinding ? JS_CALL_UNWINDING : JS_CALL_DONE;
}

int JS_CallIfFunction(VXObjectBase* self, SValue* out, SValue* value, int argc, SValue* args) {
  VXObjectBase* function = JS_ObjectOf(value);
  if (!JS_IsFunctionObject(function)) return JS_CALL_NOT_A_FUNCTION;
  return JS_CallFunction(self, out, function, argc, args);
}

void JS_CallGetter(VXObjectBase* self, SValue* out, SValue* accessor) {
  if (!IsAccessorValue(accessor)) return;
  CScriptRef* getter = AccessorFunction(accessor, 0);
  if (getter == nullptr) {
    // Frees what out held before it is overwritten, since setting undefined does not go through
    // the interpreter's own release.
    Value_Free(out);
    JS_SetUndefined(out);
    return;
  }
  RunAccessor(getter, self, out, 0, nullptr, false);
}

void JS_CallSetter(VXObjectBase* self, SValue* value, SValue* accessor) {
  if (!IsAccessorValue(accessor)) return;
  CScriptRef* setter = AccessorFunction(accessor, 1);
  if (setter == nullptr) return;
  // Gives the setter's run somewhere to write its result, which is then dropped.
  SValue scratch;
  JS_SetUndefined(&scratch);
  RunAccessor(setter, self, &scratch, 1, value, true);
  Value_Free(&scratch);
}

void JS_ConstructScriptFunction(SValue* result, VXObjectBase* function, CInstance*, int argc, SValue* args) {
  Value_Free(result);
  VXObjectBase* object = JS_NewStandardObject(result);
  if (object == nullptr || !JS_IsFunctionObject(function)) return;
  // Set before the body runs, so the constructor can already use inherited methods on this.
  object->m_prototype = JS_ObjectAtKey(function, JS_KEY_PROTOTYPE);
  // Without script code there is no body to run, and result stays an empty object with its
  // prototype.
  if (static_cast<CScriptRef*>(function)->m_code == nullptr) return;
  JSContextGuard guard(object);
  SValue scratch;
  JS_SetUndefined(&scratch);
  // The status is not passed on. An exception from the body stays recorded in g_VMException, and
  // result still holds the object.
  JS_CallFunction(object, &scratch, function, argc, args);
  Value_Free(&scratch);
}

void JS_CreateArgumentsObject(SValue* out, VXObjectBase* function, int argc, SValue* args, bool strict) {
  VXObjectBase* arguments = JS_NewStandardObject(out);
  if (arguments == nullptr) return;
  JSContextGuard guard(arguments);
  arguments->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  // Sends index names to the element store, which the default lookup would not consult.
  arguments->m_getOwnProperty = &JS_ArgumentsGetOwnProperty;
  arguments->m_className = "Arguments";
  if (argc < 0 || args == nullptr) argc = 0;
  arguments->AddInt("length", argc, JS_ATTRS_HIDDEN);

  SValue length;
  JS_GetProperty(function, &length, "length");
  double declared = 0.0;
  if (Value_Kind(&length) == VALUE_REAL || Value_Kind(&length) == VALUE_BOOL)
    declared = length.real;
  else if (Value_Kind(&length) == VALUE_INT32)
    declared = length.v32;
  else if (Value_Kind(&length) == VALUE_INT64)
    declared = static_cast<double>(length.v64);
  int32_t count = argc;
  // With 1 argument passed to a function of length 3, "length" is 1 but the store has 3 slots, and
  // the last two read undefined. A negative or NaN length fails the test and leaves count at argc.
  if (declared > argc && declared < 2147483647.0) count = static_cast<int32_t>(std::trunc(declared));

  VXObjectBase* store = VXObjectBase::Alloc(count, VALUE_UNDEFINED, false);
  if (store == nullptr) return;
  // Attached before it is filled, so the store already belongs to the object when the arguments
  // are copied in.
  JS_SetObjectAtKey(arguments, JS_KEY_ELEMENTS, store, 0);
  for (int32_t i = argc - 1; i >= 0; --i) JS_StoreCell(store->GetSlot(i), &args[i], JS_ATTRS_ALL);

  if (!strict) {
    SValue callee;
    JS_SetObject(&callee, function);
    // The flags of the descriptor value carry the attributes of the new property.
    callee.flags = JS_ATTRS_HIDDEN;
    JS_DefineOwnProperty(arguments, "callee", &callee, false);
  }
}

void JS_ThrowTypeErrorNoMessage(SValue*, CInstance*, CInstance*, int, SValue*) { JS_ThrowTypeError("NoMessage"); }
