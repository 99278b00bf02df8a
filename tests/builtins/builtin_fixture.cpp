/*
 * Builds argument values and calls built-ins by name, either directly through Function_CallByIndex
 * or from a small body run in a VMHarness. The constructor empties the function table before it
 * registers the math and misc families, and the destructor empties it again, so no registration
 * passes from one test to the next. Call, CallText and CallNumbers go through CallInto, which owns
 * and frees the arguments, and differ in how they read the result.
 */
#include "builtin_fixture.h"

#include "builtins/builtins.h"
#include "builtins/string_functions.h"
#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "../core/vm_harness.h"
#include "support/value_builders.h"

SValue Num(double number) { return MakeReal(number); }

SValue Str(const char* text) {
  SValue value = MakeKind(VALUE_UNDEFINED);
  Value_InitString(&value, text);
  return value;
}

SValue NumArray(const std::vector<double>& numbers) {
  SValue value = MakeKind(VALUE_ARRAY);
  // The owner given here is the address of a local that ends with this function, so it has to be
  // cleared before the value is returned.
  value.arr = ArrayRef_Create(&value);
  for (size_t i = 0; i < numbers.size(); ++i) {
    SValue item = Num(numbers[i]);
    Value_ArraySetElement(&value, &item, static_cast<int32_t>(i));
  }
  // Owned by whoever holds the copy now.
  value.arr->owner = nullptr;
  return value;
}

BuiltinTest::BuiltinTest() : m_errors(std::make_unique<FakeErrorReport>()) {
  Function_FreeAll();
  Math_InitFunctions();
  Misc_InitFunctions();
}

BuiltinTest::~BuiltinTest() {
  Function_FreeAll();
}

int32_t BuiltinTest::IdOf(const char* name) {
  int32_t id = -1;
  return Function_ResolveName(name, &id) ? id : -1;
}

void BuiltinTest::CallInto(SValue* result, const char* name, std::vector<SValue> args) {
  const int32_t id = IdOf(name);
  EXPECT_GE(id, 0) << name << " is not registered";
  // The pointers lead into args itself, which must not grow or shrink until the call is over.
  std::vector<SValue*> pointers;
  for (SValue& a : args) pointers.push_back(&a);
  Function_CallByIndex(self, nullptr, result, static_cast<int32_t>(args.size()), id, pointers.data());
  for (SValue& a : args) Value_Free(&a);
}

std::string BuiltinTest::Call(const char* name, std::vector<SValue> args) {
  TestValue result;
  CallInto(result.get(), name, std::move(args));
  return VMDescribe(result.value);
}

std::vector<double> BuiltinTest::CallNumbers(const char* name, std::vector<SValue> args) {
  TestValue result;
  CallInto(result.get(), name, std::move(args));
  std::vector<double> numbers;
  const SValue* v = result.get();
  if (Value_Kind(v) != VALUE_ARRAY || v->arr == nullptr || v->arr->rowCount < 1) return numbers;
  for (int32_t i = 0; i < v->arr->rows[0].length; ++i) numbers.push_back(v->arr->rows[0].values[i].real);
  return numbers;
}

std::string BuiltinTest::CallText(const char* name, std::vector<SValue> args) {
  TestValue result;
  CallInto(result.get(), name, std::move(args));
  char* text = Value_ToNewText(result.get());
  const std::string copy = text;
  VD_FREE(text);
  return copy;
}

std::string BuiltinTest::Interpret(const char* name, const std::string& arguments, int argc) {
  // The harness records the errors of its run; they join this test's.
  std::vector<std::string> earlier = m_errors->messages;
  // The harness has an error recorder of its own, so this one is taken down first. The inner block
  // ends the harness before a new recorder is set up with the earlier messages followed by those
  // of the run.
  m_errors.reset();
  std::string text;
  {
    VMHarness vm;
    CCode* code = vm.Body(arguments + "\ncall.i " + name + "(argc=" + std::to_string(argc) + ")\nret.v\n");
    TestValue result;
    vm.Run(code, result.get());
    text = VMDescribe(result.value);
    earlier.insert(earlier.end(), vm.errors.messages.begin(), vm.errors.messages.end());
  }
  m_errors = std::make_unique<FakeErrorReport>();
  m_errors->messages = earlier;
  return text;
}
