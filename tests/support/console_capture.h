// Consoles for tests: ConsoleCapture takes the place of one of the global
// console pointers while it lives and keeps everything written to it;
// LineConsole keeps each Output call as one line.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"

namespace test_support {

// Formats a printf-style call into a string of any length.
inline std::string FormatV(const char* format, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, ap);
  return text;
}

class LineConsole : public tagIConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, format);
    lines.push_back(FormatV(format, ap));
    va_end(ap);
  }
  std::vector<std::string> lines;
};

class ConsoleCapture : public tagIConsole {
 public:
  explicit ConsoleCapture(tagIConsole*& slot = g_RunnerLog) : m_slot(slot), m_previous(slot) { slot = this; }
  ~ConsoleCapture() override { m_slot = m_previous; }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, format);
    text += FormatV(format, ap);
    va_end(ap);
  }
  bool Has(const std::string& part) const { return text.find(part) != std::string::npos; }

  std::string text;

 private:
  tagIConsole*& m_slot;
  tagIConsole* m_previous;
};

}  // namespace test_support
