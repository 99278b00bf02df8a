// Script exceptions and the seven Error kinds.
//
// Exceptions never transfer control inside native code. A throw records the
// pending value, searches the interpreter's runs for a handler and tells the
// interpreter where to resume (g_VMException, core/vm_exec.h); the native
// code that threw returns normally, and the interpreter jumps when control
// comes back to it. Native code that runs script code checks the call
// status (or g_VMException.unwinding) after each call and returns at once
// while an exception is on its way.
//
// Translated code uses five operators (built-in signature): "@@try_hook@@"
// (catch offset, finally offset) on entering a try block, "@@try_unhook@@"
// when the protected block is left, "@@throw@@" (value), "@@finish_catch@@"
// in a catch block to mark the exception consumed, "@@finish_finally@@" at
// the end of a finally block to pass on an exception still pending.
//
// A throw outside every interpreter run (compiled code) finds no handler:
// it is reported as "Unable to find a handler for exception %s\n%s\n".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/object_model.h"
#include "core/value.h"

// The pending exception: the value most recently thrown (kept until the next
// throw replaces it) and whether it still waits for a catch.
struct SJSExceptionState {
  SValue pending;
  bool pendingFlag;
};
extern SJSExceptionState g_JSException;

// The exception operators.
void F_JS_TryHook(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_JS_TryUnhook(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_JS_Throw(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_JS_FinishCatch(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_JS_FinishFinally(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// Throws a copy of the value.
void JS_Throw(const SValue* value);
// The handler search: from the current run outwards, the first run whose
// innermost body with try blocks (within its calls) has a head block with a
// catch or a finally offset. Found: the interpreter will resume there.
// Not found: the unwinding flag is cleared and the pending value reported.
void JS_FindExceptionHandler();

// The throwers: an error instance of the kind with the message, thrown.
void JS_ThrowTypeError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);

// Error kinds. Each kind is a prototype (class "[[Error]]", "name",
// "message" = "", "toString", "constructor") and a native constructor whose
// construct hook is itself and whose key 0 holds the prototype.
enum JSErrorKind : int32_t {
  JS_ERROR = 0,
  JS_EVAL_ERROR,
  JS_RANGE_ERROR,
  JS_REFERENCE_ERROR,
  JS_SYNTAX_ERROR,
  JS_TYPE_ERROR,
  JS_URI_ERROR,
  JS_ERROR_KIND_COUNT,
};
extern VXObjectBase* g_JSErrorPrototypes[JS_ERROR_KIND_COUNT];
extern CScriptRef* g_JSErrorConstructors[JS_ERROR_KIND_COUNT];

// The common body of the seven constructors: result becomes an error
// instance (class "Error", prototype the kind's, own "message" (argument 0
// as text, "" without one), "name" and "callstack" ("") with attributes 0,
// key 0 a plain object whose "constructor" is the instance).
void JS_ErrorConstruct(const char* kindName, VXObjectBase* prototype, SValue* result, CInstance* self, CInstance* other,
                       int argc, SValue* args);
// The constructors (with and without new).
void F_JS_Error(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_JS_EvalError(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_JS_RangeError(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_JS_ReferenceError(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_JS_SyntaxError(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_JS_TypeError(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_JS_URIError(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
// Error.prototype.toString: for a self of class "Error", "name: message"
// (the message alone when the name is empty, the name alone when the
// message is); any other self throws TypeError "NoMessage".
void F_JS_Error_ToString(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// Builds the seven kinds (Error first, whose prototype links to
// Object.prototype; the others link to Error.prototype) and, when the
// global object exists, gives it the seven constructors (attributes 0).
void JS_InitErrors();
// Builds the kinds when they do not exist yet (a throw before the library's
// start-up still makes a proper error).
void JS_EnsureErrors();
// Forgets the kinds and the pending exception (the objects are the
// collector's; the pending value's payload is released).
void JS_ResetErrors();
