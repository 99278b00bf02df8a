// Argument values, calls by name as compiled code makes them, and a short
// description of results, for the tests that call built-ins by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/value.h"
#include "support/value_builders.h"

// Argument values: numbers, texts, and values made elsewhere.
inline SValue V(double number) { return MakeReal(number); }
inline SValue V(int number) { return MakeReal(number); }
inline SValue V(const char* text) {
  SValue value = MakeKind(VALUE_UNDEFINED);
  Value_InitString(&value, text);
  return value;
}
inline SValue V(SValue value) { return value; }
template <class... X>
std::vector<SValue> Args(X... values) {
  return {V(values)...};
}

// The built-in by name with self and other into the result, as compiled
// code calls it; the arguments are freed afterwards.
inline void CallBuiltinInto(SValue* result, CInstance* self, CInstance* other, const char* name,
                            std::vector<SValue> args) {
  int32_t id = -1;
  EXPECT_TRUE(Function_ResolveName(name, &id)) << name << " is not registered";
  std::vector<SValue*> pointers;
  for (SValue& a : args) pointers.push_back(&a);
  if (id >= 0) Function_CallByIndex(self, other, result, static_cast<int32_t>(args.size()), id, pointers.data());
  for (SValue& a : args) Value_Free(&a);
}

// A result in short: a number as %.10g, "true"/"false" for the bool kind, a
// string in quotes, an array of numbers in brackets, "undefined".
inline std::string Describe(const SValue* value) {
  char text[64];
  switch (Value_Kind(value)) {
    case VALUE_REAL:
      std::snprintf(text, sizeof text, "%.10g", value->real);
      return text;
    case VALUE_BOOL:
      return value->real != 0.0 ? "true" : "false";
    case VALUE_STRING:
      return "'" + std::string(value->str != nullptr && value->str->text != nullptr ? value->str->text : "") + "'";
    case VALUE_ARRAY: {
      std::string list = "[";
      if (value->arr != nullptr && value->arr->rowCount > 0) {
        const SArrayRow& row = value->arr->rows[0];
        for (int32_t i = 0; i < row.length; ++i) list += (i > 0 ? "," : "") + Describe(&row.values[i]);
      }
      return list + "]";
    }
    case VALUE_UNDEFINED:
      return "undefined";
    default:
      return "kind " + std::to_string(Value_Kind(value));
  }
}
