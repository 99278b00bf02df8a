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

// A console that still reads each call made of a ConsoleCapture put in
// front of it, and may take the line (RunnerReports takes the error
// display's lines): true when it took it.
class ConsoleWatcher : public tagIConsole {
 public:
  virtual bool Watch(const char* format, va_list ap) = 0;
};

class ConsoleCapture : public ConsoleWatcher {
 public:
  explicit ConsoleCapture(tagIConsole*& slot = g_RunnerLog)
      : m_slot(slot), m_previous(slot), m_watcher(dynamic_cast<ConsoleWatcher*>(slot)) {
    slot = this;
  }
  ~ConsoleCapture() override { m_slot = m_previous; }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, format);
    if (!Watch(format, ap)) text += FormatV(format, ap);
    va_end(ap);
  }
  bool Watch(const char* format, va_list ap) override {
    if (m_watcher == nullptr) return false;
    va_list copy;
    va_copy(copy, ap);
    const bool taken = m_watcher->Watch(format, copy);
    va_end(copy);
    return taken;
  }
  bool Has(const std::string& part) const { return text.find(part) != std::string::npos; }

  std::string text;

 private:
  tagIConsole*& m_slot;
  tagIConsole* m_previous;
  ConsoleWatcher* m_watcher;
};

}  // namespace test_support
