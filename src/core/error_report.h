// Run-time errors of script code. Runtime_Error (everything but the
// interpreter's instructions) and VM_Error (the interpreter's instructions)
// format the message, hand it to the runner's error report and end the
// program; they return only while the debugger captures errors or when this
// game was started to return to another game (that game then ends).
//
// The report, the game end and the process exit belong to the runner; they
// are reached through g_ErrorReportHooks, which the runner sets. The
// defaults print the report to the runner log and exit the process.
#pragma once

#include <cstdint>

#include "core/console.h"

struct VMExec;

// Set while the debugger evaluates a watch expression: errors are only
// recorded.
extern bool g_ErrorCapture;
// Set by every VM_Error and by Runtime_Error under capture; cleared by the
// code execution before it runs a body and by the watch evaluation.
extern bool g_ErrorRaised;
// Set by the runner when this game was started with a game to return to.
extern bool g_ReturnToGame;
// While set, a run-time error (fatal or not) is handed to it instead of
// being reported: the program goes on, the code that raised the error with
// its neutral result (an interpreter frame stops, as under capture). The
// game sets it while it runs a script for a mod, whose error it becomes.
extern void (*g_ErrorDiversion)(const char* message);

// One running compiled function on the chain of script frames. Compiled code
// keeps it in its own stack storage: on entry name, line 0, previous = head,
// head = this; before each statement line = that statement's line; on every
// exit head = previous. A negative line means "no line".
struct SScriptFrame {
  SScriptFrame* previous;
  const char* name;
  int32_t line;
};
// The innermost frame, or null.
extern SScriptFrame* g_ScriptFrameHead;

struct SErrorReportHooks {
  // The runner's report (Error_ReportRuntime): text and the fatal flag.
  void (*reportRuntime)(const char* text, bool fatal);
  // Ends the running game (Direct_GameEnd); the runner goes back to the
  // game it came from.
  void (*gameEnd)();
  // Ends the process with the exit code.
  void (*exitProcess)(int code);
};
extern SErrorReportHooks g_ErrorReportHooks;
// The hooks the process starts with.
SErrorReportHooks ErrorReport_DefaultHooks();

// The message is cut at 1023 characters.
void Runtime_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VM_Error(VMExec* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A console that collects what it is given, for assembling a report.
class TErrStreamConsole : public tagIConsole {
 public:
  static constexpr uint32_t kInitialCapacity = 102400;
  static constexpr int kScratchSize = 16384;

  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

  // Appends the formatted text (at most 16383 characters per call).
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  const char* Text() const { return m_buffer; }
  uint32_t Capacity() const { return m_capacity; }

 private:
  uint32_t m_capacity;
  char* m_buffer;
};
