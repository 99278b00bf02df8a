// Argument values and a short description of results, for the tests that
// call built-ins by name.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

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
