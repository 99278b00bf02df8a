// Error reports of the game's code and of the runner: the report text, the
// error dialog (an SDL message box), error_last and error_occurred, the
// message box of show_message, and the out-of-memory and crash handlers.
//
// A fatal error sets the quit request and posts the quit message, so the
// game ends through the normal end and shut-down (files written out and
// closed) and the process exits with code 1. The first fatal error sets the
// error-exit flag; every later report is dropped.
//
// Main thread only (the out-of-memory handler excepted).
#pragma once

#include <cstddef>
#include <cstdint>

struct SRunnerErrorState {
  bool errorExit = false;
  bool errorOccurred = false;
  char* errorLast = nullptr;      // MemoryManager copy of the last text
  bool suppressed = false;        // reports are logged nowhere while set
  // The error form: what the dialog shows.
  char* formText = nullptr;
  bool formAbortable = false;
  int32_t dialogsShown = 0;       // error dialogs put on the screen
};
extern SRunnerErrorState g_RunnerError;

// What the report asks of the layers above the game loop, which define
// them: the event's name ("Create Event", "Alarm Event for alarm 3", ...;
// the built-ins), the remote debugger's hand-over of the text (true when a
// connected debugger took it; networking), and the window shown, full
// screen left and a pending reset done before a dialog (the renderer).
const char* Event_GetName(int32_t type, int32_t number);
bool Debug_TakeError(const char* text);
bool Display_EnsureShownAndReset();

// What the report shows of a failed shader, and where its dialog goes.
struct SErrorReportSources {
  // A shader that failed to compile (event type -1): its name and stage.
  const char* shaderName = nullptr;
  bool fragmentShader = false;
  // The dialog itself: (reformatted text, abortable) -> aborted. Null: the
  // SDL message box, which waits for the player; the report's tests answer
  // it here.
  bool (*showDialog)(const char* text, bool abortable) = nullptr;
};
extern SErrorReportSources g_ErrorReportSources;

void Error_ReportRuntime(const char* message, bool fatal);
// A non-fatal error that the same code at the same place has shown before
// is not shown again: it is counted, and its count goes to the log at 10,
// 100, 1,000 and so on.
void Error_Show(const char* text, bool fatal);
// error_last shown again, not fatal; nothing without one.
void Error_ShowLast();
bool Error_ShowDialog(const char* text, bool abortable);
// The error form's dialog (caption "Code Error") over a message box: Abort
// ends it with true, Ignore (shown only when the form allows it) with false;
// Copy puts the form's text on the clipboard as UTF-8 text and does nothing
// without a text; Clear sets the form's text to null and shows " ". Escape
// and closing the box choose nothing; a box that cannot be shown counts as
// Ignore. The box and the clipboard are the seam's, so tests script them.
struct SErrorDialogSeam {
  // The index of the button chosen, gui::kMessageBoxClosed, or -1.
  int32_t (*showBox)(const char* title, const char* text, const char* const* buttons, int32_t count,
                     int32_t returnButton, int32_t escapeButton);
  bool (*setClipboard)(const char* utf8);
};
bool Error_RunDialog(const SErrorDialogSeam& seam);
// The dialog's text: "\r\n" + 43 underscores + "\r\n" ahead, each CR, LF,
// CR LF, LF CR, CR CR or LF LF one "\r\n", tabs as seven spaces, cut at
// twice the text's length plus 256 bytes. A new MemoryManager string.
char* Error_ReformatForDialog(const char* text);
int32_t Win32_ShowMessage(const char* text);
[[noreturn]] void Win32_OutOfMemory(size_t size);
// The crash handlers of "-headless": a crash prints the script call stack
// and the failing code, reports the crash as a run-time error and exits
// with code 1.
void Runner_InstallHeadlessCrashHandlers();
[[noreturn]] void Win32_CrtErrorHandler(int type, const char* file, int line, const char* function);

// Installs the report, the game end and the exit of the runtime core's
// error hooks, and the out-of-memory handler.
void RunnerError_Install();
// Frees error_last and the error form; clears the flags.
void RunnerError_Reset();
