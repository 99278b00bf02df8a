// The game loop's own error display and message box as the tests of a
// program that links the game loop read them. While a RunnerReports lives
// the display shows no dialog ("-noerrors") and the run is headless (no
// message box either: each text is written to the runner log, as a
// "-headless" run writes them), and it stands in as the runner log: it keeps
// each error text the display shows and each message the box shows, in
// order. It takes the error display's lines and hands every other line on to
// the console it replaced; a ConsoleCapture put in front of it hands it each
// line first. The error state (error_last, the repeats counted, the end of
// the game after a fatal error) is cleared at both ends.
#pragma once

#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "run/command_line.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/step_seam.h"
#include "support/console_capture.h"

namespace test_support {

// The texts kept; clearing them begins a new case, so the display's error
// state is cleared with them (a text shown again from the same place is then
// shown, not counted as a repeat, and a fatal error's end of the game is
// forgotten).
class ShownTexts : public std::vector<std::string> {
 public:
  void clear() {
    std::vector<std::string>::clear();
    RunnerError_Reset();
  }
};

class RunnerReports : public ConsoleWatcher {
 public:
  // fatalPrefix goes before the text of a fatal error ("fatal: " in most
  // fixtures).
  explicit RunnerReports(std::string fatalPrefix = "fatal: ")
      : m_fatalPrefix(std::move(fatalPrefix)),
        m_log(g_RunnerLog),
        m_headless(g_RunnerOptions.headless),
        m_noErrors(g_RunnerOptions.noErrors) {
    RunnerError_Reset();
    Apply();
    g_RunnerLog = this;
    s_active = this;
  }
  ~RunnerReports() override {
    s_active = nullptr;
    g_RunnerLog = m_log;
    g_RunnerOptions.headless = m_headless;
    g_RunnerOptions.noErrors = m_noErrors;
    RunnerError_Reset();
    g_Runner.exitCode = 0;
    if (Run_RoomRequest == ROOM_REQUEST_QUIT) Run_SetRoomRequest(ROOM_REQUEST_NONE);
  }
  RunnerReports(const RunnerReports&) = delete;
  RunnerReports& operator=(const RunnerReports&) = delete;

  // After a fixture put the runner's options back to their start: the
  // living RunnerReports's settings again (nothing without one).
  static void KeepSettings() {
    if (s_active != nullptr) s_active->Apply();
  }

  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, format);
    if (!Watch(format, ap) && m_log != nullptr) m_log->Output("%s", FormatV(format, ap).c_str());
    va_end(ap);
  }
  // Also the calls made of a ConsoleCapture in front of it: the error
  // display's lines are taken, the others left to the log.
  bool Watch(const char* format, va_list ap) override {
    va_list copy;
    va_copy(copy, ap);
    bool taken = false;
    if (std::strcmp(format, "ERROR!!! :: %s\n") == 0) {
      // The display writes its line last: a fatal error has ended the game.
      const char* text = va_arg(copy, const char*);
      errors.push_back((g_RunnerError.errorExit ? m_fatalPrefix : std::string()) + text);
      taken = true;
    } else if (std::strcmp(format, "%s\n") == 0) {
      messages.emplace_back(va_arg(copy, const char*));
    }
    va_end(copy);
    return taken;
  }

  // Forgets the texts kept and the display's error state.
  void Clear() {
    errors.clear();
    messages.clear();
  }

  // Error texts shown, fatal ones with the prefix (after a fatal error the
  // display drops every later one).
  ShownTexts errors;
  // Texts the message box showed (with any other plain line of the log).
  ShownTexts messages;

 private:
  void Apply() {
    g_RunnerOptions.noErrors = true;
    g_RunnerOptions.headless = true;
  }

  static inline RunnerReports* s_active = nullptr;
  std::string m_fatalPrefix;
  tagIConsole* m_log;
  bool m_headless;
  bool m_noErrors;
};

}  // namespace test_support
