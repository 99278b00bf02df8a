/*
 * Exercises how a call number leads to a built-in, a script or an extension function, and who owns
 * the values passed along the way. The fixture registers small built-ins and hooks a script runner
 * and an extension handler; these write what they were given into one shared record, which the
 * tests read after the call. Reference counts of string arguments are checked during and after
 * calls, so that a missing or an extra release shows.
 */
#include "core/function_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/value_text.h"
#include "support/fake_data.h"
#include "support/fake_error_report.h"
#include "support/fake_net.h"
#include "support/value_builders.h"

namespace {

// The fixture resets this record before each test. The -1 in argc and script means that no
// callback has written there yet.
struct Seen {
  int argc = -1;
  uint32_t resultKindOnEntry = 0;
  std::string name;
  std::string text;
  int32_t refCountInside = 0;
  int32_t script = -1;
  std::vector<std::string> scriptArgs;
} s_seen;

void CountArgs(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  s_seen.argc = argc;
  s_seen.resultKindOnEntry = Value_Kind(result);
  s_seen.name = g_CurrentBuiltinName;
  *result = MakeReal(argc);
}

// Converts its number argument to text, which lives until the call ends.
void AsText(SValue* result, CInstance*, CInstance*, int, SValue* args) {
  s_seen.text = Arg_GetString(args, 0);
  // Only a string second argument has a count; a number there records 0.
  s_seen.refCountInside = Value_Kind(&args[1]) == VALUE_STRING ? args[1].str->refCount : 0;
  Value_SetString(result, s_seen.text.c_str());
}

void WantsNumber(SValue*, CInstance*, CInstance*, int, SValue* args) { Arg_GetFloat(args, 0); }

// Calls another built-in by index from inside a built-in.
void Nested(SValue* result, CInstance* self, CInstance* other, int, SValue*) {
  SValue* none = nullptr;
  // Index 0 is CountArgs, which records its own name. The assignment after the call then shows
  // whether the outer name is back.
  Function_CallByIndex(self, other, result, 0, 0, &none);
  s_seen.name = g_CurrentBuiltinName;
}

void RunScript(int32_t index, CInstance*, CInstance*, int32_t argc, SValue* result, SArrayRow* args) {
  s_seen.script = index;
  s_seen.scriptArgs.clear();
  for (int32_t i = 0; i < argc; ++i) {
    const char* text = Value_GetText(&args->values[i]);
    s_seen.scriptArgs.emplace_back(text != nullptr ? text : "?");
    Value_Free(&args->values[i]);  // the callee consumes its arguments
    // The freed value must not keep its old string pointer, or a later release would drop the
    // reference a second time.
    args->values[i] = MakeKind(VALUE_UNDEFINED);
  }
  *result = MakeReal(index);
}

bool CallExtension(int32_t number, int32_t argc, SValue* args, SValue* result) {
  s_seen.script = number;
  s_seen.argc = argc;
  s_seen.refCountInside = argc > 0 && Value_Kind(&args[0]) == VALUE_STRING ? args[0].str->refCount : 0;
  // The result may still hold a string from before, which a plain assignment would leak.
  Value_Free(result);
  *result = MakeReal(0);
  return true;
}

class Calls : public ::testing::Test {
 protected:
  Calls() {
    // The table is emptied first, so the four entries below get the indexes 0 to 3 that the tests
    // call by number.
    Function_FreeAll();
    Function_Add("count_args", &CountArgs, -1, 0);
    Function_Add("as_text", &AsText, 2, 0);
    Function_Add("wants_number", &WantsNumber, 1, 0);
    Function_Add("nested", &Nested, 0, 0);
    FakeData_SetScriptExecute(&RunScript);
    FakeNet_SetExtensionCall(&CallExtension);
    s_seen = Seen{};
  }
  ~Calls() override {
    // The table and both hooks are global and would otherwise carry over into the next test.
    Function_FreeAll();
    FakeData_SetScriptExecute(nullptr);
    FakeNet_SetExtensionCall(nullptr);
  }
  FakeErrorReport errors;
};

TEST_F(Calls, BuiltinGetsUndefinedResultAndTheCallersValues) {
  TestValue result("old text");
  SValue* none = nullptr;
  Function_CallByIndex(nullptr, nullptr, result.get(), 0, 0, &none);
  EXPECT_EQ(s_seen.argc, 0);
  EXPECT_EQ(s_seen.resultKindOnEntry, VALUE_UNDEFINED) << "the old result is released first";
  EXPECT_EQ(s_seen.name, "count_args");
  EXPECT_EQ(result.value.real, 0);
  EXPECT_EQ(g_CurrentBuiltinName, nullptr) << "restored after the call";

  SValue number = MakeReal(2.5);
  TestValue text("shared");
  SValue* args[2] = {&number, text.get()};
  const int32_t texts = ArgText_Count();
  Function_CallByIndex(nullptr, nullptr, result.get(), 2, 1, args);
  EXPECT_EQ(s_seen.text, "2.50");
  EXPECT_STREQ(Value_GetText(result.get()), "2.50");
  EXPECT_EQ(s_seen.refCountInside, 1) << "bit-for-bit copies take no reference";
  EXPECT_EQ(text.value.str->refCount, 1);
  EXPECT_EQ(ArgText_Count(), texts) << "the converted argument text is freed after the call";
}

TEST_F(Calls, WrongArgumentKindNamesTheBuiltin) {
  TestValue text("abc");
  SValue* args[1] = {text.get()};
  TestValue result;
  Function_CallByIndex(nullptr, nullptr, result.get(), 1, 2, args);
  // The message counts arguments from one, while the built-in asks for index 0.
  EXPECT_EQ(errors.Last(), "wants_number argument 1 incorrect type (string) expecting a Number (VXGF)");
}

TEST_F(Calls, NestedCallsRestoreTheOuterName) {
  TestValue result;
  SValue* none = nullptr;
  Function_CallByIndex(nullptr, nullptr, result.get(), 0, 3, &none);
  EXPECT_EQ(s_seen.name, "nested");
  EXPECT_EQ(result.value.real, 0);
}

TEST_F(Calls, ScriptsAndExtensionsByNumber) {
  TestValue a("a");
  TestValue b("b");
  SValue scriptTwo = MakeReal(2);
  TestValue result;
  SValue* plain[2] = {a.get(), b.get()};
  // Numbers from 100000 name scripts, so 100007 runs script 7; 499999 takes the script from
  // argument 0; and numbers from 500000 name extension functions.
  Function_CallByIndex(nullptr, nullptr, result.get(), 2, 100007, plain);
  EXPECT_EQ(s_seen.script, 7);
  EXPECT_EQ(s_seen.scriptArgs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(result.value.real, 7);

  SValue* indirect[2] = {&scriptTwo, a.get()};
  Function_CallByIndex(nullptr, nullptr, result.get(), 2, 499999, indirect);
  EXPECT_EQ(s_seen.script, 2);
  EXPECT_EQ(s_seen.scriptArgs, std::vector<std::string>{"a"}) << "argument 0 names the script";
  // The script runner frees and clears its arguments, so the count of 1 and the intact text show
  // that it worked on its own references.
  EXPECT_EQ(a.value.str->refCount, 1) << "the caller's values are unchanged";
  EXPECT_STREQ(Value_GetText(a.get()), "a");

  SValue* extension[1] = {a.get()};
  Function_CallByIndex(nullptr, nullptr, result.get(), 1, 500000, extension);
  EXPECT_EQ(s_seen.script, 0) << "extension function 0 is reachable";
  EXPECT_EQ(s_seen.refCountInside, 2) << "extension calls get counted copies";
  EXPECT_EQ(a.value.str->refCount, 1);
  EXPECT_TRUE(errors.messages.empty());
}

// An extension call that no extension answers leaves the number 0.
TEST_F(Calls, AnUnansweredExtensionCallGivesTheNumberZero) {
  TestValue a("a");
  SValue* args[1] = {a.get()};
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service);
    // The plus turns the lambda into a plain function pointer, which the conditional needs as a
    // common type with nullptr. Both a handler that declines and no handler at all are tried.
    FakeNet_SetExtensionCall(service ? +[](int32_t, int32_t, SValue*, SValue*) { return false; } : nullptr);
    TestValue result("kept");
    Extension_CallFunction(nullptr, nullptr, result.get(), 1, 500003, args);
    EXPECT_EQ(Value_Kind(result.get()), VALUE_REAL);
    EXPECT_EQ(result.value.real, 0.0);
    EXPECT_EQ(a.value.str->refCount, 1);
  }
}

TEST_F(Calls, UnknownNumbersAreReported) {
  TestValue result("kept");
  SValue* none = nullptr;
  // 4 is the first index past the four entries, and 99999 the last number below the scripts.
  for (int32_t index : {-1, 4, 99999}) {
    errors.Clear();
    Function_CallByIndex(nullptr, nullptr, result.get(), 0, index, &none);
    EXPECT_EQ(errors.Last(), "Function_CallByIndex :: unknown function " + std::to_string(index));
    EXPECT_STREQ(Value_GetText(result.get()), "kept");
  }
}

TEST_F(Calls, DirectCallsNameTheBuiltinAndFreeTheirTexts) {
  SValue args[2] = {MakeReal(7), MakeReal(0)};
  TestValue result;
  const int32_t texts = ArgText_Count();
  // The name is only a label for the call; the function comes from the pointer, and the arguments
  // are one contiguous array instead of pointers to values.
  Function_CallDirect("string", &AsText, nullptr, nullptr, result.get(), 2, args);
  EXPECT_STREQ(Value_GetText(result.get()), "7");
  EXPECT_EQ(ArgText_Count(), texts);
  Function_CallDirect("wants_number", &WantsNumber, nullptr, nullptr, result.get(), 1, args);
  // WantsNumber never writes a result, so the undefined kind comes from the call releasing the old
  // "7".
  EXPECT_EQ(Value_Kind(result.get()), VALUE_UNDEFINED);
  TestValue bad("x");
  Function_CallDirect("floor", &WantsNumber, nullptr, nullptr, result.get(), 1, bad.get());
  EXPECT_EQ(errors.Last(), "floor argument 1 incorrect type (string) expecting a Number (VXGF)");
}

}  // namespace
