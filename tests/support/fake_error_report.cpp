/*
 * Routes the core's error hooks into the live FakeErrorReport, which records each report, game end
 * and exit instead of acting on it. The constructor installs the hooks and the destructor restores
 * the defaults; both reset the global error state, so nothing carries over between tests.
 */
#include "support/fake_error_report.h"

#include "core/error_report.h"

namespace {

FakeErrorReport* s_active = nullptr;

void RecordReport(const char* text, bool fatal) {
  if (s_active == nullptr) return;
  // The three vectors grow together, so entry n of each describes the same report.
  s_active->messages.emplace_back(text != nullptr ? text : "");
  // Assembled at once, because the script-frame chain is read as it stands during the error.
  s_active->reports.push_back(FakeError_AssembleReport(text, fatal));
  s_active->fatal.push_back(fatal);
}

void RecordGameEnd() {
  if (s_active != nullptr) ++s_active->gameEnds;
}

void RecordExit(int code) {
  if (s_active != nullptr) s_active->exitCodes.push_back(code);
}

void ResetErrorState() {
  g_ErrorCapture = false;
  g_ErrorRaised = false;
  g_ReturnToGame = false;
  g_ScriptFrameHead = nullptr;
}

}  // namespace

FakeErrorReport::FakeErrorReport() {
  ResetErrorState();
  s_active = this;
  g_ErrorReportHooks = SErrorReportHooks{&RecordReport, &RecordGameEnd, &RecordExit};
}

FakeErrorReport::~FakeErrorReport() {
  g_ErrorReportHooks = ErrorReport_DefaultHooks();
  s_active = nullptr;
  ResetErrorState();
}

void FakeErrorReport::Clear() {
  messages.clear();
  reports.clear();
  fatal.clear();
  exitCodes.clear();
  gameEnds = 0;
}

std::string FakeError_AssembleReport(const char* text, bool fatal) {
  TErrStreamConsole stack;
  stack.Output("%s", "--------------------------------------------------------------------------------------------\n");
  for (const SScriptFrame* frame = g_ScriptFrameHead; frame != nullptr; frame = frame->previous) {
    if (frame->line >= 0)
      stack.Output("called from - %s (line %d)\n", frame->name, frame->line);
    else
      stack.Output("called from - %s\n", frame->name);
  }
  TErrStreamConsole report;
  // The text goes through "%s", so percent signs in a message are not taken as formats.
  report.Output("%s%s\n", fatal ? "FATAL " : "", text != nullptr ? text : "");
  report.Output("%s", stack.Text());
  return report.Text();
}
