// Calls a registered built-in by name through the registry, as compiled
// code does (Function_CallByIndex); the result it leaves (undefined when it
// writes none), called with `self` as the calling instance. The arguments
// stay the caller's.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "support/value_builders.h"

inline std::unique_ptr<TestValue> CallRegistered(const char* name, std::vector<SValue> args = {},
                                                 CInstance* self = nullptr) {
  int32_t id = -1;
  EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
  std::vector<SValue*> pointers;
  for (SValue& arg : args) pointers.push_back(&arg);
  auto result = std::make_unique<TestValue>();
  Function_CallByIndex(self, nullptr, result->get(), static_cast<int32_t>(args.size()), id, pointers.data());
  return result;
}
