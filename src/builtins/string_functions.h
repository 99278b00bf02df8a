// Text helpers of the string built-ins that other families use.
#pragma once

#include "core/memory_manager.h"

struct SValue;

// The value's text form (integers without decimals, other numbers with two,
// "NaN", arrays in braces, "undefined", ...) in a new buffer from the engine
// allocator, which the caller frees (VD_FREE).
char* Value_ToNewText(const SValue* value);

// A value's text form for as long as the object lives. get() is null when
// there was no value (an argument not passed); str() is "" then.
class ValueText {
 public:
  explicit ValueText(const SValue* value) : m_text(value != nullptr ? Value_ToNewText(value) : nullptr) {}
  ~ValueText() {
    if (m_text != nullptr) VD_FREE(m_text);
  }
  ValueText(const ValueText&) = delete;
  ValueText& operator=(const ValueText&) = delete;
  const char* get() const { return m_text; }
  const char* str() const { return m_text != nullptr ? m_text : ""; }

 private:
  char* m_text;
};
