// Built-in, script and extension calls from compiled code.
#include "core/function_call.h"

#include <vector>

#include "core/builtin_registry.h"
#include "core/error_report.h"
#include "core/value.h"
#include "core/value_text.h"

namespace {

// Routes calls from compiled code by number to a built-in row, an extension or a script, turning
// the caller's argument pointers into one contiguous array for the callee. Built-ins get bitwise
// copies that are not released here, while scripts and extensions get counted copies that are
// freed after the call. A scope object swaps the global built-in name and marks the argument
// texts, so nested calls have to unwind in reverse order.
constexpr int32_t kStackArguments = 16;

inline void FunctionCallSetUndefined(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

// Room for argument copies: on the machine stack for the usual counts.
class ArgumentCopies {
 public:
  explicit ArgumentCopies(int32_t count) : m_count(count > 0 ? count : 0) {
    if (m_count > kStackArguments) m_heap.resize(static_cast<size_t>(m_count));
    // 16 arguments still fit m_stack; 17 go to the vector, which is sized once so this pointer
    // stays valid.
    m_values = m_count > kStackArguments ? m_heap.data() : m_stack;
  }
  // m_values may point into this same object, so a member-wise copy would refer to the source's
  // storage.
  ArgumentCopies(const ArgumentCopies&) = delete;
  ArgumentCopies& operator=(const ArgumentCopies&) = delete;
  SValue* data() { return m_values; }
  int32_t count() const { return m_count; }

 private:
  int32_t m_count;
  SValue m_stack[kStackArguments];
  std::vector<SValue> m_heap;
  SValue* m_values;
};

// Runs a script with copies of the arguments from `first` on; the script
// consumes them.
void CallScript(int32_t script, CInstance* self, CInstance* other, SValue* result, int32_t argc, SValue** args,
                int32_t first) {
  // With argc 3 and first 1, args[1] and args[2] are copied; argc 0 gives 0, not -1.
  const int32_t count = argc > first ? argc - first : 0;
  ArgumentCopies copies(count);
  for (int32_t i = 0; i < count; ++i) {
    FunctionCallSetUndefined(&copies.data()[i]);
    Value_Copy(&copies.data()[i], args[first + i]);
  }
  SArrayRow row{count, count > 0 ? copies.data() : nullptr};
  Script_Execute(script, self, other, count, result, &row);
  // What the script left (all of it when there is no script to run).
  for (int32_t i = 0; i < count; ++i) Value_Free(&copies.data()[i]);
}

}  // namespace

BuiltinCallScope::BuiltinCallScope(const char* name)
    : m_previousName(g_CurrentBuiltinName), m_textMark(ArgText_Mark()) {
  g_CurrentBuiltinName = name;
}

BuiltinCallScope::~BuiltinCallScope() {
  ArgText_Release(m_textMark);
  g_CurrentBuiltinName = m_previousName;
}

void Function_CallDirect(const char* name, BuiltinFunction function, CInstance* self, CInstance* other,
                         SValue* result, int32_t argc, SValue* args) {
  // The old value must go before its fields are overwritten; a null function then still leaves the
  // result undefined.
  Value_Free(result);
  FunctionCallSetUndefined(result);
  if (function == nullptr) return;
  BuiltinCallScope scope(name);
  function(result, self, other, argc, args);
}

void Function_CallByIndex(CInstance* self, CInstance* other, SValue* result, int32_t argc, int32_t index,
                          SValue** args) {
  if (argc < 0) argc = 0;
  if (SBuiltinFunction* row = Function_Row(index)) {
    // Bit-for-bit copies: the callee gets no references of its own.
    ArgumentCopies copies(argc);
    for (int32_t i = 0; i < argc; ++i) copies.data()[i] = *args[i];
    Function_CallDirect(row->name, row->implementation, self, other, result, argc, copies.data());
    return;
  }
  // Extension numbers would also pass the FUNCTION_SCRIPT_BASE test below, so they are taken out
  // first.
  if (index >= FUNCTION_EXTENSION_BASE) {
    Extension_CallFunction(self, other, result, argc, index, args);
    return;
  }
  if (index == FUNCTION_SCRIPT_INDIRECT) {
    int32_t script = -1;
    if (argc > 0) {
      // This block closes before the script runs, so the outer name and text mark are already back
      // by then.
      BuiltinCallScope scope("script_execute");
      script = Arg_GetInt32(args[0], 0);
    }
    CallScript(script, self, other, result, argc, args, 1);
    return;
  }
  if (index >= FUNCTION_SCRIPT_BASE) {
    CallScript(index - FUNCTION_SCRIPT_BASE, self, other, result, argc, args, 0);
    return;
  }
  Runtime_Error("Function_CallByIndex :: unknown function %d", index);
}

void Extension_CallFunction(CInstance*, CInstance*, SValue* result, int32_t argc, int32_t index, SValue** args) {
  if (argc < 0) argc = 0;
  // The number 0 unless an extension answers.
  Value_Free(result);
  result->v64 = 0;
  result->kind = VALUE_REAL;
  ArgumentCopies copies(argc);
  for (int32_t i = 0; i < argc; ++i) {
    FunctionCallSetUndefined(&copies.data()[i]);
    Value_Copy(&copies.data()[i], args[i]);
  }
  // Number 500003 becomes id 3; a false return can be ignored because the result already holds 0.
  Extension_CallById(index - FUNCTION_EXTENSION_BASE, argc, copies.data(), result);
  for (int32_t i = 0; i < argc; ++i) Value_Free(&copies.data()[i]);
}
