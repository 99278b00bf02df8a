// Temporary consoles writing to standard output; replaced by the full ones.
#include "core/console.h"

#include <cstdio>

void TConsole::Output(const char* format, ...) {
  if (format == nullptr || g_ConsoleSettings.headless) return;
  va_list ap;
  va_start(ap, format);
  std::vprintf(format, ap);
  va_end(ap);
  std::fflush(stdout);
}

static TConsole s_runnerLog(true);
static TConsole s_debugConsole(false);
static DummyConsole s_startupConsole;

tagIConsole* g_RunnerLog = &s_runnerLog;
tagIConsole* g_DebugConsole = &s_debugConsole;
tagIConsole* g_StartupConsole = &s_startupConsole;
ConsoleSettings g_ConsoleSettings;
bool g_LayerFormat = false;

void Trace_WriteEvent(const char*, ...) {}
void TraceFile_Write(const void*, int) {}
void TraceFile_Flush() {}
