// The physics reports and the checks made in place of the library's own
// assertions.
#include "physics/physics_check.h"

#include <cstdarg>
#include <cstdio>

#include "core/console.h"
#include "core/error_report.h"
#include "physics/physics.h"

namespace {

bool s_handlerInstalled = false;
// What the report adds after the tested expression; only ever empty.
const char* s_assertContext = "";

void Report(const char* text, bool fatal) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, fatal);
  else if (g_RunnerLog != nullptr) g_RunnerLog->Output("%s\n", text);
}

}  // namespace

void Physics_InstallAssertHandler() {
  s_handlerInstalled = true;
  s_assertContext = "";
}

bool Physics_Check(bool condition, const char* expression) {
  if (condition) return true;
  char text[1024];
  std::snprintf(text, sizeof text, "%s %s", expression, s_assertContext);
  if (s_handlerInstalled) Report(text, false);
  else if (g_RunnerLog != nullptr) g_RunnerLog->Output("%s\n", text);
  return false;
}

void Physics_ReportError(const char* text) { Report(text, false); }

void Physics_ReportErrorf(const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  Report(text, false);
}

void Physics_ReportFatal(const char* text) { Report(text, true); }
