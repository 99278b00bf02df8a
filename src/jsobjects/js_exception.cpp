// Script exceptions: the pending value, try blocks, the handler search,
// the throwers and the Error kinds.
#include "jsobjects/js_exception.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "core/js_convert.h"
#include "core/memory_manager.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"

// The flag, not the value, says whether an exception is in flight: F_JS_FinishCatch clears the
// flag alone, and the old value stays until the next throw or JS_ResetErrors.
SJSExceptionState g_JSException = {{{0.0}, 0, VALUE_UNSET}, false};
VXObjectBase* g_JSErrorPrototypes[JS_ERROR_KIND_COUNT] = {};
CScriptRef* g_JSErrorConstructors[JS_ERROR_KIND_COUNT] = {};

namespace {

// Indexed by error kind, as are kCalls and kConstructs below; the three tables must keep the same
// order.
const char* const kKindNames[JS_ERROR_KIND_COUNT] = {"Error",       "EvalError", "RangeError", "ReferenceError",
                                                     "SyntaxError", "TypeError", "URIError"};

// ---- try blocks: the head of a body's stack lives in its call record.

TryHook* HookHead(const uint8_t* record) {
  // The record is handled as raw bytes, so the field is copied out with memcpy instead of being
  // read through a typed pointer, which would assume alignment.
  TryHook* head = nullptr;
  std::memcpy(&head, record + offsetof(VMCallRecord, tryHandler), sizeof head);
  return head;
}

void SetHookHead(uint8_t* record, TryHook* head) {
  std::memcpy(record + offsetof(VMCallRecord, tryHandler), &head, sizeof head);
}

// The record of the body that called the one whose record this is, or null
// for the run's outermost body.
uint8_t* CallerRecord(uint8_t* record) {
  int32_t offset = 0;
  std::memcpy(&offset, record + offsetof(VMCallRecord, baseOffset), sizeof offset);
  // The offset is relative to this record, and the caller's record lies at a higher address: 96
  // means 96 bytes further on. Zero or less marks the outermost body.
  if (offset <= 0) return nullptr;
  return record + offset;
}

// Reads an int32 operator argument; a missing one is -1.
int32_t IntArgument(int argc, SValue* args, int index) { return index < argc ? Arg_GetInt32(args, index) : -1; }

// While an unhandled exception is being reported (its text may run script
// code that throws again).
bool s_reporting = false;

void ReportUnhandled() {
  // JS_ToString below can run a script's toString. If that throws without a handler, the search
  // ends up here again, and this test stops the recursion.
  if (s_reporting) return;
  s_reporting = true;
  SValue text;
  JS_SetUnset(&text);
  const int status = JS_ToString(&text, &g_JSException.pending);
  if (status == 0 && Value_Kind(&text) == VALUE_STRING) {
    // Kept for thrown values that are no objects, or whose callstack property is no string: an
    // unhandled throw of 5 is reported with this text on the second line.
    std::string callstack = "NO CALLSTACK";
    if (VXObjectBase* object = JS_ObjectOf(&g_JSException.pending)) {
      SValue property;
      JS_GetProperty(object, &property, "callstack");
      if (Value_Kind(&property) == VALUE_STRING) {
        const char* stack = Value_GetText(&property);
        callstack = stack != nullptr ? stack : "";
      }
    }
    const char* message = Value_GetText(&text);
    Runtime_Error("Unable to find a handler for exception %s\n%s\n", message != nullptr ? message : "",
                  callstack.c_str());
  }
  Value_Free(&text);
  s_reporting = false;
}

// ---- Error kinds

void SetText(SValue* value, const char* text) {
  Value_InitString(value, text);
  value->flags = 0;
}

// A construct hook is not told which kind it serves, so each kind gets its own instance. The
// prototype is looked up at call time, which lets a hook follow a set rebuilt after
// JS_ResetErrors.
template <int Kind>
void ErrorConstructHook(SValue* result, VXObjectBase*, CInstance* other, int argc, SValue* args) {
  JS_ErrorConstruct(kKindNames[Kind], g_JSErrorPrototypes[Kind], result, nullptr, other, argc, args);
}

const BuiltinFunction kCalls[JS_ERROR_KIND_COUNT] = {&F_JS_Error,          &F_JS_EvalError,   &F_JS_RangeError,
                                                     &F_JS_ReferenceError, &F_JS_SyntaxError, &F_JS_TypeError,
                                                     &F_JS_URIError};
const ConstructHook kConstructs[JS_ERROR_KIND_COUNT] = {
    &ErrorConstructHook<0>, &ErrorConstructHook<1>, &ErrorConstructHook<2>, &ErrorConstructHook<3>,
    &ErrorConstructHook<4>, &ErrorConstructHook<5>, &ErrorConstructHook<6>};

// One kind: its prototype (linked to parent) and its constructor.
void MakeErrorKind(int kind, VXObjectBase* parent) {
  SValue holder;
  VXObjectBase* prototype = JS_NewStandardObject(&holder);
  if (prototype == nullptr) return;
  // Differs from the class "Error" that JS_ErrorConstruct gives to instances, the class
  // F_JS_Error_ToString asks for.
  prototype->m_className = "[[Error]]";
  prototype->m_prototype = parent;
  prototype->AddString("name", kKindNames[kind], JS_ATTRS_HIDDEN);
  prototype->AddString("message", "", JS_ATTRS_HIDDEN);
  prototype->AddObject("toString", JS_NewNativeFunction(&F_JS_Error_ToString, 0, false), JS_ATTRS_HIDDEN);
  CScriptRef* constructor = JS_NewNativeFunction(kCalls[kind], 0, false);
  if (constructor != nullptr) {
    constructor->m_construct = kConstructs[kind];
    // Links constructor and prototype in both directions: this property leads to the prototype,
    // and the "constructor" property added below leads back.
    JS_SetObjectAtKey(constructor, JS_KEY_PROTOTYPE, prototype, JS_ATTRS_HIDDEN);
  }
  prototype->AddObject("constructor", constructor, 0);
  g_JSErrorPrototypes[kind] = prototype;
  g_JSErrorConstructors[kind] = constructor;
}

void ThrowError(int kind, const char* message) {
  // Has to come before the prototype table is read below, as the table is null before start-up and
  // after JS_ResetErrors.
  JS_EnsureErrors();
  SValue text;
  SetText(&text, message != nullptr ? message : "");
  SValue error;
  // JS_ErrorConstruct frees its result before filling it, so the variable must hold a valid value
  // first.
  JS_SetUndefined(&error);
  JS_ErrorConstruct(kKindNames[kind], g_JSErrorPrototypes[kind], &error, nullptr, nullptr, 1, &text);
  // Returns normally: the throw only records the exception and its handler. Native callers have to
  // return by themselves afterwards, as F_JS_Error_ToString does. JS_Throw took its own copy, so
  // the error is released here.
  JS_Throw(&error);
  Value_Free(&error);
  Value_Free(&text);
}

}  // namespace

// ------------------------------------------------------------ operators

void F_JS_TryHook(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  VMExec* run = g_VMCurrent;
  if (run == nullptr || run->base == nullptr) return;
  auto* hook = static_cast<TryHook*>(MemoryManager::Alloc(sizeof(TryHook), __FILE__, __LINE__, true));
  if (hook == nullptr) return;
  // Pushes on the stack of the body that is running. With an inner try inside an outer one, the
  // head is the inner hook and its previous the outer one.
  hook->previous = HookHead(run->base);
  // A missing offset becomes -1, which JS_FindExceptionHandler reads as "no such part".
  hook->catchOffset = IntArgument(argc, args, 0);
  hook->finallyOffset = IntArgument(argc, args, 1);
  SetHookHead(run->base, hook);
}

void F_JS_TryUnhook(SValue*, CInstance*, CInstance*, int, SValue*) {
  VMExec* run = g_VMCurrent;
  if (run == nullptr || run->base == nullptr) return;
  TryHook* head = HookHead(run->base);
  if (head == nullptr) return;
  // Pops the innermost block only, so hooks and unhooks must pair up within one body. The head is
  // moved before the hook is freed, so the record does not point at freed memory.
  SetHookHead(run->base, head->previous);
  MemoryManager::Free(head);
}

void F_JS_Throw(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  SValue undefined;
  JS_SetUndefined(&undefined);
  JS_Throw(argc > 0 ? &args[0] : &undefined);
}

void F_JS_FinishCatch(SValue*, CInstance*, CInstance*, int, SValue*) {
  // From here on a finally block that ends finds nothing pending and does not throw again.
  g_JSException.pendingFlag = false;
  g_VMException.handlerRun = nullptr;
}

void F_JS_FinishFinally(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // Without a pending exception the finally block was reached normally and the script simply goes
  // on. Otherwise the search is repeated to carry the exception outwards; the finished block must
  // be off the stack by then, or its offset would be chosen again.
  if (!g_JSException.pendingFlag) return;
  JS_FindExceptionHandler();
  Value_Free(result);
  Value_Copy(result, &g_JSException.pending);
}

// ------------------------------------------------------------ throwing

void JS_Throw(const SValue* value) {
  // The copy is taken first: the value may be the pending one itself.
  SValue copy;
  Value_Copy(&copy, value);
  // The value may come from a property, whose attribute flags do not belong to the exception.
  copy.flags = 0;
  Value_Free(&g_JSException.pending);
  // A plain assignment hands the copy's reference over to the pending value, which is why the copy
  // is not freed.
  g_JSException.pending = copy;
  g_JSException.pendingFlag = true;
  JS_FindExceptionHandler();
}

// Searches from the innermost run outwards and only notes the result in g_VMException: the run,
// how many calls to leave in it, and the offset to continue at. No jump happens here.
void JS_FindExceptionHandler() {
  bool found = false;
  for (VMExec* run = g_VMCurrent; run != nullptr && !found; run = run->previous) {
    // The innermost body of the run with a try block, leaving at most the
    // run's calls.
    uint8_t* record = run->base;
    int32_t leave = 0;
    // Each step leaves one called body. With callDepth 2 and the only try block in the outermost
    // body, the loop ends with leave at 2; with callDepth 0 only the run's base record is
    // examined.
    while (leave < run->callDepth && record != nullptr && HookHead(record) == nullptr) {
      record = CallerRecord(record);
      ++leave;
    }
    g_VMException.unwinding = true;
    if (record == nullptr) continue;
    const TryHook* head = HookHead(record);
    if (head == nullptr) continue;
    // Only the head block counts: with neither offset the search goes on
    // in the next run out.
    const int32_t target = head->catchOffset != -1 ? head->catchOffset : head->finallyOffset;
    // Catch 40 with finally 90 gives 40; catch -1 with finally 90 gives 90.
    if (target == -1) continue;
    g_VMException.handlerRun = run;
    g_VMException.leaveCalls = leave;
    g_VMException.handlerPC = target;
    found = true;
  }
  if (found) {
    // The machine gets a copy of its own, so a later change of the pending value does not touch
    // it.
    Value_Free(&g_VMException.thrown);
    Value_Copy(&g_VMException.thrown, &g_JSException.pending);
    return;
  }
  // The loop set the mark for each run it tried. No run took the exception, so it is withdrawn
  // before the report, which may itself run script code.
  g_VMException.unwinding = false;
  ReportUnhandled();
}

void JS_ThrowTypeError(const char* message) { ThrowError(JS_TYPE_ERROR, message); }
void JS_ThrowSyntaxError(const char* message) { ThrowError(JS_SYNTAX_ERROR, message); }
void JS_ThrowRangeError(const char* message) { ThrowError(JS_RANGE_ERROR, message); }
void JS_ThrowReferenceError(const char* message) { ThrowError(JS_REFERENCE_ERROR, message); }

// ------------------------------------------------------------ Error objects

void JS_ErrorConstruct(const char* kindName, VXObjectBase* prototype, SValue* result, CInstance*, CInstance*, int argc,
                       SValue* args) {
  // Serves calls with and without new alike. The kind shows only in the name and the prototype
  // passed in; the class is "Error" for all of them.
  const char* message = argc > 0 ? Arg_GetString(args, 0) : "";
  // The text may live in the argument's string: keep a copy while result
  // (which may be that argument) is replaced.
  const std::string text = message != nullptr ? message : "";
  Value_Free(result);
  VXObjectBase* error = JS_NewStandardObject(result);
  if (error == nullptr) return;
  JSContextGuard guard(error);
  error->m_className = "Error";
  error->m_prototype = prototype;
  error->AddString("message", text.c_str(), 0);
  error->AddString("name", kindName, 0);
  error->AddString("callstack", "", 0);
  SValue holder;
  // The error gets an object under its prototype key whose "constructor" is the error itself. This
  // is separate from m_prototype, the link that inherited properties are found through.
  VXObjectBase* constructorHolder = JS_NewStandardObject(&holder);
  if (constructorHolder != nullptr) constructorHolder->AddObject("constructor", error, JS_ATTRS_HIDDEN);
  JS_SetObjectAtKey(error, JS_KEY_PROTOTYPE, constructorHolder, JS_ATTRS_HIDDEN);
}

// The kind is fixed at compile time, as in ErrorConstructHook, but for calls without new.
#define JS_ERROR_CONSTRUCTOR(function, kind)                                                         \
  void function(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {         \
    JS_ErrorConstruct(kKindNames[kind], g_JSErrorPrototypes[kind], result, self, other, argc, args); \
  }
JS_ERROR_CONSTRUCTOR(F_JS_Error, JS_ERROR)
JS_ERROR_CONSTRUCTOR(F_JS_EvalError, JS_EVAL_ERROR)
JS_ERROR_CONSTRUCTOR(F_JS_RangeError, JS_RANGE_ERROR)
JS_ERROR_CONSTRUCTOR(F_JS_ReferenceError, JS_REFERENCE_ERROR)
JS_ERROR_CONSTRUCTOR(F_JS_SyntaxError, JS_SYNTAX_ERROR)
JS_ERROR_CONSTRUCTOR(F_JS_TypeError, JS_TYPE_ERROR)
JS_ERROR_CONSTRUCTOR(F_JS_URIError, JS_URI_ERROR)
#undef JS_ERROR_CONSTRUCTOR

void F_JS_Error_ToString(SValue* result, CInstance* self, CInstance*, int, SValue*) {
  auto* object = reinterpret_cast<VXObjectBase*>(self);
  if (!JS_HasClass(object, "Error")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  std::string parts[2];
  const char* const names[2] = {"name", "message"};
  for (int i = 0; i < 2; ++i) {
    SValue value;
    JS_SetUnset(&value);
    JS_Get(object, &value, names[i]);
    SValue text;
    const int status = JS_ToString(&text, &value);
    Value_Free(&value);
    // Status 2 ends the call with result untouched. Any other failure only leaves this part empty.
    if (status == 2) {
      Value_Free(&text);
      return;
    }
    const char* converted = status == 0 ? Value_GetText(&text) : nullptr;
    parts[i] = converted != nullptr ? converted : "";
    Value_Free(&text);
  }
  std::string answer;
  // Name "TypeError" and message "bad" give "TypeError: bad"; if one part is empty, the other
  // stands alone without the colon.
  if (parts[0].empty())
    answer = parts[1];
  else if (parts[1].empty())
    answer = parts[0];
  else
    answer = parts[0] + ": " + parts[1];
  Value_Free(result);
  SetText(result, answer.c_str());
}

// ------------------------------------------------------------ start-up

void JS_InitErrors() {
  // Error must be made first, because its prototype is the parent of the other six: a TypeError
  // looks in its own prototype, then Error's, then Object's.
  MakeErrorKind(JS_ERROR, g_JSObjectPrototype);
  for (int kind = JS_EVAL_ERROR; kind < JS_ERROR_KIND_COUNT; ++kind) MakeErrorKind(kind, g_JSErrorPrototypes[JS_ERROR]);
  // Without a global object the kinds are still usable by the native throwers, but scripts get no
  // names for them. JS_EnsureErrors does not add the names later, since it sees the prototype
  // already there.
  if (g_GlobalObject == nullptr) return;
  for (int kind = 0; kind < JS_ERROR_KIND_COUNT; ++kind)
    g_GlobalObject->AddObject(kKindNames[kind], g_JSErrorConstructors[kind], 0);
}

void JS_EnsureErrors() {
  // Error's slot stands for the whole set, as JS_InitErrors fills all kinds in one go.
  if (g_JSErrorPrototypes[JS_ERROR] == nullptr) JS_InitErrors();
}

// Drops the pointers without freeing the objects; the next native throw then builds a new set
// through JS_EnsureErrors. The pending value is released and set to unset, so a second reset has
// nothing left to free.
void JS_ResetErrors() {
  for (int kind = 0; kind < JS_ERROR_KIND_COUNT; ++kind) {
    g_JSErrorPrototypes[kind] = nullptr;
    g_JSErrorConstructors[kind] = nullptr;
  }
  Value_Free(&g_JSException.pending);
  JS_SetUnset(&g_JSException.pending);
  g_JSException.pendingFlag = false;
}
