// Calls of built-in functions from compiled code: by function number
// (Function_CallByIndex), extension functions (Extension_CallFunction), and
// the path of the built-ins that compiled code calls directly by their
// implementation (Function_CallDirect).
//
// Every built-in call names the running built-in for the argument getters'
// messages (g_CurrentBuiltinName) and releases the argument texts the
// getters converted during the call, so converting arguments leaks nothing
// per call. The caller keeps its argument values: the callee gets copies of
// the values without new references, and they are unchanged afterwards.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/object_model.h"

struct SArrayRow;

// Runs script `index` with (self, other); the argument row's values are
// consumed (released and left undefined); nothing for an index that names
// no script (the resource modules define it, data/script.h).
void Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t argc, SValue* result, SArrayRow* args);

// Calls extension function `id` (the function number - 500000) with the
// arguments; false when there is none, the result left as it was
// (networking's extension packages define it).
bool Extension_CallById(int32_t id, int32_t argc, SValue* args, SValue* result);

// The name of the running built-in and the argument-text mark for the
// duration of one call; both are put back afterwards, so calls nest.
class BuiltinCallScope {
 public:
  explicit BuiltinCallScope(const char* name);
  ~BuiltinCallScope();
  BuiltinCallScope(const BuiltinCallScope&) = delete;
  BuiltinCallScope& operator=(const BuiltinCallScope&) = delete;

 private:
  const char* m_previousName;
  int m_textMark;
};

// Calls function number `index` with the argc values the pointers name:
//   a built-in row: the result is released and made undefined, then the
//     implementation runs with (result, self, other, argc, copies);
//   100000 .. 499998: script index - 100000 (the script consumes copies of
//     the arguments, taken with references);
//   499999: the script whose index is argument 0, with the other arguments;
//   500000 and above: Extension_CallFunction.
// Any other number names no function: the run-time error
// "Function_CallByIndex :: unknown function %d", result untouched.
void Function_CallByIndex(CInstance* self, CInstance* other, SValue* result, int32_t argc, int32_t index,
                          SValue** args);
// Calls extension function id (500000 and above) with copies of the
// arguments taken with references, released afterwards.
void Extension_CallFunction(CInstance* self, CInstance* other, SValue* result, int32_t argc, int32_t index,
                            SValue** args);
// A directly called built-in: the same as a call by index of its row,
// with the implementation and the name given.
void Function_CallDirect(const char* name, BuiltinFunction function, CInstance* self, CInstance* other,
                         SValue* result, int32_t argc, SValue* args);
