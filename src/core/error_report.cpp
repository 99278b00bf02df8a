// Run-time error reporting: the two error entry points, the script-frame
// chain and the collecting console.
#include "core/error_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/vm/vm_exec.h"

bool g_ErrorCapture = false;
bool g_ErrorRaised = false;
bool g_ReturnToGame = false;
void (*g_ErrorDiversion)(const char* message) = nullptr;
SScriptFrame* g_ScriptFrameHead = nullptr;

namespace {

constexpr int kMessageSize = 1024;

void DefaultReportRuntime(const char* text, bool fatal) {
  g_RunnerLog->Output("%s%s\n", fatal ? "FATAL " : "", text != nullptr ? text : "");
}

// Without a game loop there is no game to end.
void DefaultGameEnd() {}

void DefaultExitProcess(int code) { std::exit(code); }

// Report steps 4 and 5 shared by both entry points.
void ReportAndEnd(const char* message, int exitCode) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(message, true);
  if (g_ReturnToGame) {
    if (g_ErrorReportHooks.gameEnd != nullptr) g_ErrorReportHooks.gameEnd();
    return;
  }
  if (g_ErrorReportHooks.exitProcess != nullptr) g_ErrorReportHooks.exitProcess(exitCode);
}

}  // namespace

SErrorReportHooks ErrorReport_DefaultHooks() {
  return SErrorReportHooks{&DefaultReportRuntime, &DefaultGameEnd, &DefaultExitProcess};
}

SErrorReportHooks g_ErrorReportHooks = ErrorReport_DefaultHooks();

void Runtime_Error(const char* format, ...) {
  if (g_ErrorCapture) {
    g_ErrorRaised = true;
    return;
  }
  char message[kMessageSize];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  // The formatting may have run code that switched capture on.
  if (g_ErrorCapture) {
    g_ErrorRaised = true;
    return;
  }
  if (g_ErrorDiversion != nullptr) {
    g_ErrorRaised = true;
    g_ErrorDiversion(message);
    return;
  }
  ReportAndEnd(message, 1);
}

void VM_Error(VMExec* frame, const char* format, ...) {
  g_ErrorRaised = true;
  // The report, and code it runs, may look at the frames' locals.
  ObjectTable_Settle();
  if (g_ErrorCapture || g_ErrorDiversion != nullptr) {
    // Stop the run after the current instruction, without going back into
    // the calling scripts.
    if (frame != nullptr) {
      frame->pc = frame->codeSize;
      frame->callDepth = 0;
    }
    if (g_ErrorCapture) return;
  }
  char message[kMessageSize];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  if (g_ErrorCapture) return;
  if (g_ErrorDiversion != nullptr) {
    g_ErrorDiversion(message);
    return;
  }
  ReportAndEnd(message, -1);
}

// Reports are assembled one at a time on the main thread, so one scratch
// buffer serves every console.
static char s_errScratch[TErrStreamConsole::kScratchSize];

TErrStreamConsole::TErrStreamConsole() : m_capacity(kInitialCapacity) {
  m_buffer = static_cast<char*>(VD_MALLOC(m_capacity));
  m_buffer[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { VD_FREE(m_buffer); }

void TErrStreamConsole::Output(const char* format, ...) {
  if (format == nullptr) return;
  va_list ap;
  va_start(ap, format);
  int written = std::vsnprintf(s_errScratch, sizeof s_errScratch, format, ap);
  va_end(ap);
  if (written < 0) return;
  uint32_t added = static_cast<uint32_t>(std::strlen(s_errScratch));
  uint32_t used = static_cast<uint32_t>(std::strlen(m_buffer));
  if (m_capacity <= added + used + 2) {
    m_capacity += added + 1024;
    m_buffer = static_cast<char*>(VD_REALLOC(m_buffer, m_capacity));
  }
  std::memcpy(m_buffer + used, s_errScratch, added + 1);
}
