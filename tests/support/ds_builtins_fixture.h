// The fixture of the data-structure built-in tests: the family registered,
// calls through the registry by name, the reported messages, and every
// structure destroyed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "storage/ds_functions.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/value_compare.h"
#include "support/fake_error_report.h"
#include "support/value_builders.h"

constexpr const char* kMissing = "Data structure with index does not exist.";

class DsBuiltins : public ::testing::Test {
 protected:
  DsBuiltins() { DsFunctions_Register(); }
  ~DsBuiltins() override {
    DsShutdown();
    Function_FreeAll();
    Ds_SetRuntimeChecks(true);
    g_DsTolerance = DS_DEFAULT_TOLERANCE;
  }

  // Calls the built-in with the arguments; the result it leaves.
  std::unique_ptr<TestValue> Call(const char* name, std::vector<SValue> args = {}) {
    int32_t id = -1;
    EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
    std::vector<SValue*> pointers;
    for (SValue& arg : args) pointers.push_back(&arg);
    auto result = std::make_unique<TestValue>();
    Function_CallByIndex(nullptr, nullptr, result->get(), static_cast<int32_t>(args.size()), id, pointers.data());
    return result;
  }
  double Number(const char* name, std::vector<SValue> args = {}) {
    std::unique_ptr<TestValue> result = Call(name, std::move(args));
    EXPECT_EQ(Value_Kind(result->get()), VALUE_REAL) << name;
    return result->value.real;
  }
  int32_t NewList() { return static_cast<int32_t>(Number("ds_list_create")); }
  // The text of a string result.
  std::string Text(const char* name, std::vector<SValue> args = {}) {
    std::unique_ptr<TestValue> result = Call(name, std::move(args));
    const char* text = Value_GetText(result->get());
    return text != nullptr ? text : "";
  }
  // The messages reported since the last look, then forgotten.
  std::vector<std::string> Reported() {
    std::vector<std::string> messages = errors.messages;
    errors.Clear();
    return messages;
  }
  // A value marked as naming a map or a list.
  static SValue Marked(int32_t index, uint32_t mark) { return MakeReal(index, VALUE_REAL | mark); }
  static void MapHolds(int32_t map, int32_t key, SValue value) {
    const SValue k = MakeReal(key);
    g_DsMaps.Get(map)->Add(&k, &value);
  }

  FakeErrorReport errors;
};

