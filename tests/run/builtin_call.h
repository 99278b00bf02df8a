// Calls a registered built-in by name, as compiled code does, for the tests
// of the built-ins that run in process.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/value.h"
#include "support/value_builders.h"

// The result of the built-in with the arguments (released afterwards); the
// result starts undefined.
inline SValue CallBuiltinValue(const char* name, std::vector<SValue> args = {}) {
  int32_t id = -1;
  BuiltinFunction f = nullptr;
  EXPECT_TRUE(Function_ResolveName(name, &id) && Function_GetImplementation(id, &f)) << name;
  SValue result = MakeKind(VALUE_UNDEFINED);
  if (f != nullptr) f(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  for (SValue& a : args) Value_Free(&a);
  return result;
}

// A number result; NaN for any other kind.
inline double CallBuiltin(const char* name, std::vector<SValue> args = {}) {
  SValue result = CallBuiltinValue(name, std::move(args));
  const double number = Value_Kind(&result) == VALUE_REAL ? result.real : NAN;
  Value_Free(&result);
  return number;
}

// A text result; "<not a string>" for any other kind.
inline std::string CallBuiltinText(const char* name, std::vector<SValue> args = {}) {
  SValue result = CallBuiltinValue(name, std::move(args));
  std::string text = Value_Kind(&result) == VALUE_STRING && result.str != nullptr && result.str->text != nullptr
                         ? result.str->text
                         : "<not a string>";
  Value_Free(&result);
  return text;
}

// Arguments.
inline std::vector<SValue> Args(std::initializer_list<double> numbers) {
  std::vector<SValue> args;
  for (double n : numbers) args.push_back(MakeReal(n));
  return args;
}
