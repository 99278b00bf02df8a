// Error reports, the error dialog and the fatal handlers.
#include "run/runner_error.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error_report.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/vm/vm_exec.h"
#include "core/vm/vm_listing.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/options.h"
#include "data/script.h"
#include "data/timeline.h"
#include "platform/output_streams.h"
#include "platform/window.h"
#include "run/command_line.h"
#include "run/io_main.h"
#include "run/main_window.h"
#include "run/runner.h"
#include "run/step_seam.h"

SRunnerErrorState g_RunnerError;
SErrorReportSources g_ErrorReportSources;

namespace {

constexpr size_t kReportSize = 32768;
constexpr int32_t kTimelineEventType = 100000;
const char kHashLine[] =
    "############################################################################################\n";
const char kDashLine[] =
    "--------------------------------------------------------------------------------------------\n";

char* RunnerErrorCopy(const char* text) {
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

// The copy is made first: the text may be the field's own.
void ReplaceText(char** field, const char* text) {
  char* copy = text != nullptr ? RunnerErrorCopy(text) : nullptr;
  if (*field != nullptr) VD_FREE(*field);
  *field = copy;
}

// Appends formatted text, keeping at most kReportSize - 1 bytes in all.
void RunnerErrorAppend(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void RunnerErrorAppend(std::string& out, const char* format, ...) {
  char piece[kReportSize];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(piece, sizeof piece, format, ap);
  va_end(ap);
  if (n < 0) return;
  const size_t room = kReportSize - 1 > out.size() ? kReportSize - 1 - out.size() : 0;
  out.append(piece, std::min(room, std::strlen(piece)));
}

// The number at the end of a compiled event's name ("..._Step_0" -> 0).
bool TrailingNumber(const char* name, int32_t* out) {
  const size_t length = std::strlen(name);
  size_t start = length;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start == length || length - start > 9) return false;
  *out = std::atoi(name + start);
  return true;
}

void EnsureShown() { Display_EnsureShownAndReset(); }

int32_t ScreenBox(const char* title, const char* text, const char* const* buttons, int32_t count,
                  int32_t returnButton, int32_t escapeButton) {
  return gui::ShowMessageBox(g_hMainWindow, title, text, buttons, count, returnButton, escapeButton, true);
}

const SErrorDialogSeam& ScreenDialog() {
  static const SErrorDialogSeam seam{&ScreenBox, &gui::SetClipboardText};
  return seam;
}

// Non-fatal errors already shown, each by the code it came from, the place
// in that code and its text. Code that runs into the same error every step
// (a draw with a bad handle, say) would otherwise show a dialog and wait
// each time, and the game could not be played: a repeat is only counted,
// and its count goes to the log at 10, 100, 1,000 and so on. At most
// kRepeatsKept errors are kept; past that, new ones are shown every time.
struct SRepeatedError {
  std::string key;
  int64_t count;
};
constexpr size_t kRepeatsKept = 256;
std::vector<SRepeatedError> s_repeats;

// Where the running code stands: the interpreter's code and position, or
// the innermost compiled function and its line.
std::string ErrorPlace() {
  if (g_VMCurrent != nullptr && g_VMCurrent->name != nullptr) {
    return std::string(g_VMCurrent->name) + "@" + std::to_string(g_VMCurrent->currentPC);
  }
  if (g_ScriptFrameHead != nullptr && g_ScriptFrameHead->name != nullptr) {
    return std::string(g_ScriptFrameHead->name) + ":" + std::to_string(g_ScriptFrameHead->line);
  }
  return std::string();
}

// Counts a non-fatal error; true when it was shown before, then it is only
// logged when its count reaches a power of ten.
bool CountRepeat(const char* text) {
  std::string key = ErrorPlace();
  key += '\n';
  key += text;
  for (SRepeatedError& seen : s_repeats) {
    if (seen.key != key) continue;
    ++seen.count;
    int64_t power = 10;
    while (power < seen.count && power <= INT64_MAX / 10) power *= 10;
    if (seen.count == power) {
      const char* end = std::strchr(text, '\n');
      const std::string first = end != nullptr ? std::string(text, end) : std::string(text);
      g_RunnerLog->Output("ERROR!!! :: the same error again, %lld times in all: %s\n",
                          static_cast<long long>(seen.count), first.c_str());
    }
    return true;
  }
  if (s_repeats.size() < kRepeatsKept) s_repeats.push_back({std::move(key), 1});
  return false;
}

void HookReport(const char* text, bool fatal) { Error_ReportRuntime(text, fatal); }

void HookGameEnd() { Run_SetRoomRequest(ROOM_REQUEST_END_GAME); }

// The runtime core's "end the program": the game ends through the normal
// end path and the process leaves with the code afterwards.
void HookExit(int code) {
  // The first code asked for wins (a "-headless" run leaving its first room
  // asks for 0, an error for 1).
  if (g_Runner.exitCode == 0) g_Runner.exitCode = code;
  // The process does not end here, so the running code is made to stop as
  // if it had: after the current instruction, without going back into the
  // scripts that called it.
  if (g_VMCurrent != nullptr) {
    g_VMCurrent->pc = g_VMCurrent->codeSize;
    g_VMCurrent->callDepth = 0;
  }
  Run_SetRoomRequest(ROOM_REQUEST_QUIT);
  g_Runner.running = false;
  if (g_hMainWindow != nullptr) Win32_PostQuit();
}

// The scripts read the text Error_Show kept, and a failing bytecode script
// replaces it with the text naming the script.

// Output of the crash handlers: only write(2) straight to the real standard
// output (never waiting long on it) and texts and numbers made in local
// buffers, since a signal may arrive inside any library call (the heap,
// stdio and the consoles may be half-updated).
void SafeWrite(const char* text) {
  if (text != nullptr) os::OutputStreams_WriteNow(STDOUT_FILENO, text, std::strlen(text));
}

void SafeWriteDecimal(long long value) {
  char digits[24];
  int at = sizeof digits - 1;
  digits[at] = '\0';
  const bool negative = value < 0;
  unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : value;
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits[--at] = '-';
  SafeWrite(digits + at);
}

void SafeWriteHex(unsigned long long value, int minimumDigits) {
  char digits[20];
  int at = sizeof digits - 1;
  digits[at] = '\0';
  int count = 0;
  do {
    digits[--at] = "0123456789abcdef"[value & 15];
    value >>= 4;
    ++count;
  } while (value != 0 || count < minimumDigits);
  SafeWrite(digits + at);
}

void CrashSignal(int signal, siginfo_t* info, void*) {
  SafeWrite("\nException detected during headless!\n");
  SafeWrite("VDL stack frame is!\n");
  for (const SScriptFrame* f = g_ScriptFrameHead; f != nullptr; f = f->previous) {
    SafeWrite(f->name != nullptr ? f->name : "");
    SafeWrite(":");
    SafeWriteDecimal(f->line);
    SafeWrite("\n");
  }
  if (g_VMCurrent != nullptr && g_VMCurrent->name != nullptr) {
    SafeWrite("Failing function is\n");
    SafeWrite(g_VMCurrent->name);
    SafeWrite("\n");
  }
  // The run-time error's line, written directly: the report itself formats,
  // allocates and goes through the consoles, none of which a signal handler
  // may do.
  SafeWrite("FATAL Exception happened code=");
  SafeWriteHex(static_cast<unsigned>(signal), 8);
  SafeWrite(" address=0x");
  SafeWriteHex(reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr), 1);
  SafeWrite("\n");
  _exit(1);
}

void AbortSignal(int) {
  SafeWrite("Error type ");
  SafeWriteDecimal(SIGABRT);
  SafeWrite(" at <unknown> line 0 in abort");
  _exit(1);
}

}  // namespace

// The scripts read the text Error_Show kept, and a failing bytecode script
// replaces it with the text naming the script.
const char* Runner_LastErrorText() { return g_RunnerError.errorLast; }
void Runner_SetLastErrorText(const char* text) { ReplaceText(&g_RunnerError.errorLast, text); }

void Error_ReportRuntime(const char* message, bool fatal) {
  if (message == nullptr) message = "";
  if (g_ErrorDiversion != nullptr) {
    g_ErrorDiversion(message);
    return;
  }
  const char* prefix = fatal ? "FATAL " : "";

  // The running code and its line.
  const VMExec* run = g_VMCurrent;
  const char* codeName = run != nullptr && run->name != nullptr ? run->name
                         : g_ScriptFrameHead != nullptr && g_ScriptFrameHead->name != nullptr ? g_ScriptFrameHead->name
                                                                                               : "<unknown>";
  // The action number is event_action + 1: an event runs one code body, so
  // event_action is always 0.
  int32_t action = 1;
  bool haveLine = false;
  int32_t line = -1;
  const char* lineText = nullptr;
  if (run != nullptr && run->debug != nullptr && run->debug->m_code != nullptr) {
    const SDebugLineEntry* entry = DebugInfo_FindLineEntry(reinterpret_cast<const SDebugLineEntry*>(run->debug->m_code),
                                                           run->debug->m_size, run->currentPC);
    line = DebugInfo_GetSourceLine(entry, run->source, nullptr);
    lineText = DebugInfo_GetLineText(entry, run->source);
    haveLine = true;
    if (std::strncmp(codeName, "vdl_Object", 10) == 0) TrailingNumber(codeName, &action);
  }

  std::string stack = kDashLine;
  for (const SScriptFrame* f = g_ScriptFrameHead; f != nullptr; f = f->previous) {
    const char* name = f->name != nullptr ? f->name : "";
    if (f->line >= 0) {
      RunnerErrorAppend(stack, "called from - %s (line %d)\n", name, f->line);
    } else {
      RunnerErrorAppend(stack, "called from - %s\n", name);
    }
  }

  std::string body;
  if (g_CurrentEventType == -1) {
    const char* shader = g_ErrorReportSources.shaderName != nullptr ? g_ErrorReportSources.shaderName : "";
    const std::string head = std::string(prefix) + (g_ErrorReportSources.fragmentShader
                                                        ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                                        : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ");
    RunnerErrorAppend(body, "%s%s\n\n\n%s\n", head.c_str(), shader, message);
  } else if (g_CurrentEventType == kTimelineEventType) {
    const CTimeLine* timeline = TimeLine_Data(g_CurrentEventObject);
    const int32_t time = timeline != nullptr ? timeline->GetTime(g_CurrentEventNumber) : 0;
    const char* name = TimeLine_Name(g_CurrentEventObject);
    RunnerErrorAppend(body, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix, action, time,
           name != nullptr ? name : "<undefined>", message);
  } else {
    const char* event = Event_GetName(g_CurrentEventType, g_CurrentEventNumber);
    RunnerErrorAppend(body, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action,
           event != nullptr ? event : "<Unknown Event>", Object_GetName(g_CurrentEventObject), message);
  }

  std::string text = kHashLine;
  RunnerErrorAppend(text, "%s\n", body.c_str());
  if (haveLine) {
    RunnerErrorAppend(text, " at %s (line %d) - %s\n", codeName, line, lineText != nullptr ? lineText : "");
  } else {
    RunnerErrorAppend(text, "at %s\n", codeName);
  }
  RunnerErrorAppend(text, "%s", kHashLine);
  RunnerErrorAppend(text, "%s", stack.c_str());

  if (!g_RunnerError.errorExit) Error_Show(text.c_str(), fatal);
}

void Error_ShowLast() {
  if (g_RunnerError.errorLast != nullptr) Error_Show(g_RunnerError.errorLast, false);
}

void Error_Show(const char* text, bool fatal) {
  if (g_RunnerError.errorExit) return;
  if (text == nullptr) text = "";
  // The text may be error_last itself (the last error shown again), which
  // is replaced below: the text shown is a copy.
  std::string last;
  if (text == g_RunnerError.errorLast) {
    last = text;
    text = last.c_str();
  }
  if (g_ErrorDiversion != nullptr) {
    g_ErrorDiversion(text);
    return;
  }
  if (g_Options.flags[kOptionErrorsEndGame]) fatal = true;
  if (!fatal && CountRepeat(text)) {
    ReplaceText(&g_RunnerError.errorLast, text);
    g_RunnerError.errorOccurred = true;
    return;
  }
  if (!g_RunnerOptions.headless) {
    EnsureShown();
    if (!g_RunnerOptions.noErrors && Error_ShowDialog(text, !fatal)) fatal = true;
  }
  IO_Clear();
  ReplaceText(&g_RunnerError.errorLast, text);
  g_RunnerError.errorOccurred = true;
  if (fatal) {
    g_RunnerError.errorExit = true;
    if (g_Runner.exitCode == 0) g_Runner.exitCode = 1;
    Run_SetRoomRequest(ROOM_REQUEST_QUIT);
    Win32_PostQuit();
  }
  // Last, so that whoever reads the log line finds the error state it left.
  if (!g_RunnerError.suppressed) g_RunnerLog->Output("ERROR!!! :: %s\n", text);
}

char* Error_ReformatForDialog(const char* text) {
  if (text == nullptr) text = "";
  const size_t limit = 2 * std::strlen(text) + 256;
  std::string out = "\r\n___________________________________________\r\n";
  std::string lineText;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\r' || *p == '\n') {
      out += lineText;
      out += "\r\n";
      lineText.clear();
      if (p[1] == '\r' || p[1] == '\n') ++p;
    } else if (*p == '\t') {
      lineText += "       ";
    } else {
      lineText += *p;
    }
  }
  out += lineText;
  if (out.size() > limit) out.resize(limit);
  return RunnerErrorCopy(out.c_str());
}

bool Error_ShowDialog(const char* text, bool abortable) {
  EnsureShown();
  char* shown = Error_ReformatForDialog(text);
  ReplaceText(&g_RunnerError.formText, shown);
  g_RunnerError.formAbortable = abortable;
  bool aborted = false;
  if (Debug_TakeError(shown)) {
    aborted = false;
  } else {
    for (int i = 0; i < 2; ++i) {
      usleep(100000);
      Win32_ProcessMessages();
    }
    ++g_RunnerError.dialogsShown;
    aborted = g_ErrorReportSources.showDialog != nullptr ? g_ErrorReportSources.showDialog(shown, abortable)
                                                         : Error_RunDialog(ScreenDialog());
  }
  VD_FREE(shown);
  return aborted;
}

bool Error_RunDialog(const SErrorDialogSeam& seam) {
  enum { kAbort, kIgnore, kCopy, kClear };
  const char* buttons[4];
  int32_t ids[4];
  int32_t count = 0;
  buttons[count] = "Abort";
  ids[count++] = kAbort;
  if (g_RunnerError.formAbortable) {
    buttons[count] = "Ignore";
    ids[count++] = kIgnore;
  }
  buttons[count] = "Copy";
  ids[count++] = kCopy;
  buttons[count] = "Clear";
  ids[count++] = kClear;
  bool cleared = false;
  for (;;) {
    // A cleared form shows a single space.
    const char* text = g_RunnerError.formText;
    const int32_t chosen =
        seam.showBox("Code Error", cleared ? " " : (text != nullptr ? text : ""), buttons, count, 0, -1);
    // Only Abort and Ignore end the dialog: Escape or closing the box shows
    // it again. A box that cannot be shown at all chooses nothing.
    if (chosen == gui::kMessageBoxClosed) continue;
    if (chosen < 0 || chosen >= count) return false;
    switch (ids[chosen]) {
      case kAbort: return true;
      case kIgnore: return false;
      case kCopy:
        if (g_RunnerError.formText != nullptr && seam.setClipboard != nullptr) seam.setClipboard(g_RunnerError.formText);
        break;
      default:
        ReplaceText(&g_RunnerError.formText, nullptr);
        cleared = true;
        break;
    }
  }
}

int32_t Win32_ShowMessage(const char* text) {
  EnsureShown();
  const char* caption = g_GeneralInfo.gameName != nullptr ? g_GeneralInfo.gameName : "";
  if (g_RunnerOptions.headless) {
    g_RunnerLog->Output("%s\n", text != nullptr ? text : "");
    return 1;
  }
  const char* ok[] = {"OK"};
  const int32_t chosen = gui::ShowMessageBox(nullptr, caption, text, ok, 1, 0, 0, false);
  if (chosen == gui::kMessageBoxClosed) return 1;  // closed: as OK
  if (chosen < 0) g_RunnerLog->Output("%s\n", text != nullptr ? text : "");  // no box could be shown
  return chosen + 1;
}

void Win32_OutOfMemory(size_t size) {
  if (!g_RunnerOptions.headless) {
    const char* ok[] = {"OK"};
    gui::ShowMessageBox(nullptr, "Fatal Memory Error", "Out of Memory!", ok, 1, 0, 0, true);
  }
  std::printf("Out of Memory allocating %zu bytes\n", size);
  std::fflush(stdout);
  std::exit(-1);
}

void Win32_CrtErrorHandler(int type, const char* file, int line, const char* function) {
  std::printf("Error type %d at %s line %d in %s", type, file, line, function);
  std::fflush(stdout);
  _exit(1);
}

void Runner_InstallHeadlessCrashHandlers() {
  struct sigaction crash {};
  crash.sa_sigaction = &CrashSignal;
  crash.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&crash.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(s, &crash, nullptr);
  struct sigaction abortAction {};
  abortAction.sa_handler = &AbortSignal;
  abortAction.sa_flags = SA_RESETHAND;
  sigemptyset(&abortAction.sa_mask);
  sigaction(SIGABRT, &abortAction, nullptr);
}

void RunnerError_Install() {
  g_ErrorReportHooks.reportRuntime = &HookReport;
  g_ErrorReportHooks.gameEnd = &HookGameEnd;
  g_ErrorReportHooks.exitProcess = &HookExit;
  MemoryManager_SetOutOfMemoryHandler(&Win32_OutOfMemory);
}

void RunnerError_Reset() {
  s_repeats.clear();
  ReplaceText(&g_RunnerError.errorLast, nullptr);
  ReplaceText(&g_RunnerError.formText, nullptr);
  g_RunnerError = SRunnerErrorState{};
}
