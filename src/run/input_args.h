// Argument reading and results of the input built-ins. An argument that was
// not passed reads as 0 (false, an empty text) without being touched.
#pragma once

#include <cstdint>

#include "core/value.h"
#include "core/value_text.h"

namespace input_args {

inline int32_t Int(int argc, const SValue* args, int index) {
  return index < argc ? Arg_GetInt32(args, index) : 0;
}
inline bool Bool(int argc, const SValue* args, int index) { return index < argc && Arg_GetBool(args, index); }
inline double Real(int argc, const SValue* args, int index) {
  return index < argc ? Arg_GetReal(args, index) : 0.0;
}
inline const char* Text(int argc, const SValue* args, int index) {
  const char* text = index < argc ? Arg_GetString(args, index) : nullptr;
  return text != nullptr ? text : "";
}

inline void SetReal(SValue* result, double number) {
  Value_Free(result);
  result->kind = VALUE_REAL;
  result->flags = 0;
  result->real = number;
}
inline void SetBool(SValue* result, bool truth) { SetReal(result, truth ? 1.0 : 0.0); }
inline void SetText(SValue* result, const char* text) { Value_SetString(result, text != nullptr ? text : ""); }

}  // namespace input_args
