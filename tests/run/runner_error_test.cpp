// Error report texts, the dialog's text, fatal errors and the crash handlers.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/vm/vm_exec.h"
#include "data/object.h"
#include "data/prepare_game.h"
#include "data/script.h"
#include "platform/window.h"
#include "run/runner_error.h"
#include "run/run_fixtures.h"
#include "support/console_capture.h"

namespace {

class ErrorReport : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    s_dialogs.clear();
    g_ErrorReportSources.showDialog = [](const char* text, bool abortable) {
      s_dialogs.push_back(std::string(abortable ? "abortable: " : "") + text);
      return false;
    };
  }
  void TearDown() override {
    g_ScriptFrameHead = nullptr;
    g_CurrentEventObject = -1;
    g_CurrentEventType = -1;
    g_CurrentEventNumber = 0;
    Runner_ShutDown();
    RunnerTest::TearDown();
  }
  // Objects "obj_parent" (0) and "obj_child" (1, whose parent is 0).
  void LoadObjects() {
    gamedata::Writer w;
    gamedata::GeneralInfo info;
    info.game_name = "errors";
    w.AddGen8(info);
    gamedata::Object parent;
    parent.name = "obj_parent";
    gamedata::Object child;
    child.name = "obj_child";
    child.parent = 0;
    w.AddObjt({parent, child});
    w.AddStrg();
    m_image = w.Build();
    GameResources_Init();
    GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
    Code_Load(m_image.data(), static_cast<uint32_t>(m_image.size()));
    ASSERT_TRUE(LoadGameData());
  }
  static inline std::vector<std::string> s_dialogs;
  std::vector<uint8_t> m_image;
};

TEST_F(ErrorReport, NamesTheHandlersObjectAndListsTheCallStack) {
  LoadObjects();
  // The child's step event runs the handler it inherits: the event's object
  // is the handler's owner, the parent.
  g_CurrentEventObject = 0;
  g_CurrentEventType = 3;
  g_CurrentEventNumber = 0;
  SScriptFrame outer{nullptr, "scr_outer", -1};
  SScriptFrame inner{&outer, "scr_inner", 12};
  g_ScriptFrameHead = &inner;
  test_support::ConsoleCapture log(g_RunnerLog);
  Error_ReportRuntime("Variable not set", false);

  ASSERT_EQ(s_dialogs.size(), 1u);
  const std::string text = g_RunnerError.errorLast;
  EXPECT_NE(text.find("ERROR in\naction number 1\nof  Step Event0\nfor object obj_parent:\n\n\nVariable not set\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("FATAL"), std::string::npos);
  EXPECT_NE(text.find("at scr_inner\n"), std::string::npos) << text;
  EXPECT_NE(text.find("called from - scr_inner (line 12)\ncalled from - scr_outer\n"), std::string::npos) << text;
  EXPECT_TRUE(log.Has("ERROR!!! :: ####"));
  EXPECT_TRUE(g_RunnerError.errorOccurred);
  EXPECT_FALSE(g_RunnerError.errorExit) << "not fatal";
  EXPECT_EQ(s_dialogs[0].rfind("abortable: ", 0), 0u) << "a non-fatal error offers Ignore";
}

TEST_F(ErrorReport, ASecondFatalErrorShowsNothing) {
  LoadObjects();
  g_CurrentEventObject = 1;
  g_CurrentEventType = 0;
  Error_ReportRuntime("first", true);
  ASSERT_EQ(s_dialogs.size(), 1u);
  EXPECT_EQ(s_dialogs[0].find("abortable"), std::string::npos) << "no Ignore for a fatal error";
  EXPECT_NE(std::string(g_RunnerError.errorLast).find("FATAL ERROR in\naction number 1\nof Create Event\nfor object obj_child"),
            std::string::npos);
  EXPECT_TRUE(g_RunnerError.errorExit);
  EXPECT_EQ(Run_GetRoomRequest(), ROOM_REQUEST_QUIT);
  EXPECT_EQ(g_Runner.exitCode, 1);

  test_support::ConsoleCapture log(g_RunnerLog);
  Error_ReportRuntime("second", true);
  Error_Show("third", false);
  EXPECT_EQ(s_dialogs.size(), 1u);
  EXPECT_EQ(std::string(g_RunnerError.errorLast).find("second"), std::string::npos);
  EXPECT_EQ(log.text, "");
}

TEST_F(ErrorReport, NoDialogUnderNoErrorsOrHeadlessAndEveryErrorFatalDropsIgnore) {
  for (int mode = 0; mode < 2; ++mode) {
    g_RunnerOptions.noErrors = mode == 0;
    g_RunnerOptions.headless = mode == 1;
    Error_Show("quiet", false);
    EXPECT_TRUE(s_dialogs.empty());
    EXPECT_STREQ(g_RunnerError.errorLast, "quiet");
  }
  g_RunnerOptions = SRunnerOptions{};
  g_Options.flags[kOptionErrorsEndGame] = true;
  Error_Show("made fatal", false);
  ASSERT_EQ(s_dialogs.size(), 1u);
  EXPECT_EQ(s_dialogs[0].find("abortable"), std::string::npos);
  EXPECT_TRUE(g_RunnerError.errorExit);
}

// Code that runs into the same error at the same place again and again (a
// draw with a bad handle, every frame) shows it once; the repeats are only
// counted, the count logged at each power of ten. The same text from
// another place, or another text, is shown again.
TEST_F(ErrorReport, ARepeatedErrorIsShownOnceThenCounted) {
  LoadObjects();
  g_CurrentEventObject = 0;
  g_CurrentEventType = 3;
  SScriptFrame draw{nullptr, "scr_draw", 4};
  g_ScriptFrameHead = &draw;
  test_support::ConsoleCapture log(g_RunnerLog);
  for (int i = 0; i < 30; ++i) {
    Error_Show("Illegal shader handle", false);
    Error_ReportRuntime("Illegal shader handle", false);
  }
  EXPECT_EQ(s_dialogs.size(), 2u) << "the bare text and the report, once each";
  EXPECT_NE(std::string(g_RunnerError.errorLast).find("\n\n\nIllegal shader handle\n"), std::string::npos)
      << "the last error is still the last one";
  EXPECT_TRUE(log.Has("ERROR!!! :: the same error again, 10 times in all: Illegal shader handle\n")) << log.text;
  EXPECT_FALSE(log.Has(" 11 times")) << log.text;
  EXPECT_FALSE(log.Has(" 30 times")) << log.text;

  draw.line = 5;
  Error_Show("Illegal shader handle", false);
  Error_Show("Illegal sprite index", false);
  EXPECT_EQ(s_dialogs.size(), 4u) << "another place, another text";
}

// A script run through script_execute reports the last error text: the one
// Error_Show kept, replaced by the text naming the failing script.
TEST_F(ErrorReport, TheScriptsReadAndReplaceTheLastErrorText) {
  g_RunnerOptions.headless = true;
  test_support::ConsoleCapture log(g_RunnerLog);
  Error_Show("Variable not set", false);
  EXPECT_STREQ(Runner_LastErrorText(), "Variable not set");
  Runner_SetLastErrorText("In script scr_fail:\nVariable not set");
  EXPECT_STREQ(g_RunnerError.errorLast, "In script scr_fail:\nVariable not set");
  Runner_SetLastErrorText(Runner_LastErrorText());
  EXPECT_STREQ(Runner_LastErrorText(), "In script scr_fail:\nVariable not set") << "its own text kept";
  g_RunnerOptions = SRunnerOptions{};
}

// A fatal built-in error ends the program: the process outlives the report
// (the game ends through its normal end), but the code that ran into it
// stops after the failing call, its callers included.
TEST_F(ErrorReport, AFatalRuntimeErrorStopsTheRunningCode) {
  g_RunnerOptions.headless = true;
  VMExec frame;
  frame.pc = 8;
  frame.codeSize = 40;
  frame.callDepth = 2;
  VMExec* const previous = g_VMCurrent;
  g_VMCurrent = &frame;
  test_support::ConsoleCapture log(g_RunnerLog);
  Runtime_Error("array_get :: argument 0 is not an array");
  g_VMCurrent = previous;
  EXPECT_EQ(frame.pc, 40);
  EXPECT_EQ(frame.callDepth, 0);
  EXPECT_EQ(g_Runner.exitCode, 1);
  EXPECT_EQ(Run_GetRoomRequest(), ROOM_REQUEST_QUIT);
  g_RunnerOptions = SRunnerOptions{};
}

TEST_F(ErrorReport, DialogTextBreaksTabsAndCut) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const std::string head = "\r\n___________________________________________\r\n";
  for (const Case& c : {Case{"a\tb", "a       b"}, Case{"a\n\nb", "a\r\nb"}, Case{"a\n\n\nb", "a\r\n\r\nb"},
                        Case{"a\r\nb\n\rc\r\rd", "a\r\nb\r\nc\r\nd"}, Case{"end\n", "end\r\n"}}) {
    char* shown = Error_ReformatForDialog(c.text);
    EXPECT_EQ(std::string(shown), head + c.shown) << c.text;
    VD_FREE(shown);
  }
  // Twice the length plus 256 bounds the text, whatever it holds.
  const std::string tabs(100, '\t');
  char* shown = Error_ReformatForDialog(tabs.c_str());
  EXPECT_EQ(std::strlen(shown), 2 * tabs.size() + 256);
  VD_FREE(shown);
}

}  // namespace

namespace {

// Runs `crash` in a child process with the headless crash handlers: its exit
// code and what it wrote on the standard output.
std::pair<int, std::string> CrashInChild(void (*crash)()) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {-1, ""};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], STDOUT_FILENO);
    Runner_InstallHeadlessCrashHandlers();
    crash();
    _exit(99);
  }
  close(pipeFds[1]);
  std::string out;
  char chunk[256];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The crash handlers write with write(2) only and end with code 1: the
// script call stack, then the signal and the address.
TEST(HeadlessCrash, ASignalWritesTheCallStackAndEndsWithCodeOne) {
  const auto [code, out] = CrashInChild([] {
    static SScriptFrame frame{nullptr, "vdl_Script_walk", 12};
    g_ScriptFrameHead = &frame;
    raise(SIGSEGV);
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out.rfind("\nException detected during headless!\nVDL stack frame is!\nvdl_Script_walk:12\n"
                      "FATAL Exception happened code=0000000b address=0x",
                      0),
            0u)
      << out;
  const auto [abortCode, abortOut] = CrashInChild([] { abort(); });
  EXPECT_EQ(abortCode, 1);
  EXPECT_EQ(abortOut, "Error type 6 at <unknown> line 0 in abort");
  // The runtime library's error report says where, in the same words.
  const auto [reportCode, reportOut] = CrashInChild([] { Win32_CrtErrorHandler(2, "room.cpp", 41, "Room_Load"); });
  EXPECT_EQ(reportCode, 1);
  EXPECT_EQ(reportOut, "Error type 2 at room.cpp line 41 in Room_Load");
}

// The error dialog over a scripted box: which buttons it offers, what each
// does, and that only Abort and Ignore end it.
struct ScriptedBox {
  static inline std::vector<int32_t> answers;  // indices, in order
  static inline std::vector<std::string> shown;
  static inline std::vector<std::string> clipboard;
  static int32_t Show(const char* title, const char* text, const char* const* buttons, int32_t count, int32_t, int32_t escape) {
    std::string line = std::string(title) + "|" + text + "|";
    for (int32_t i = 0; i < count; ++i) line += std::string(buttons[i]) + (i + 1 < count ? "," : "");
    if (escape >= 0) line += "|escape " + std::to_string(escape);
    shown.push_back(line);
    if (answers.empty()) return -1;
    const int32_t answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  static bool Copy(const char* utf8) {
    clipboard.emplace_back(utf8);
    return true;
  }
  static bool Run(const char* text, bool abortable, std::vector<int32_t> choices) {
    answers = std::move(choices);
    shown.clear();
    clipboard.clear();
    ReplaceForm(text);
    g_RunnerError.formAbortable = abortable;
    return Error_RunDialog(SErrorDialogSeam{&Show, &Copy});
  }
  static void ReplaceForm(const char* text) {
    RunnerError_Reset();
    if (text != nullptr) {
      g_RunnerError.formText = static_cast<char*>(VD_MALLOC(std::strlen(text) + 1));
      std::memcpy(g_RunnerError.formText, text, std::strlen(text) + 1);
    }
  }
};

TEST(ErrorDialog, ButtonsCopyClearAndTheOnlyWaysOut) {
  // Not abortable: no Ignore; Abort ends it with true.
  EXPECT_TRUE(ScriptedBox::Run("boom", false, {0}));
  EXPECT_EQ(ScriptedBox::shown, std::vector<std::string>{"Code Error|boom|Abort,Copy,Clear"});
  // Copy puts the UTF-8 text on the clipboard as it is; Escape or closing
  // (no button) shows the box again; Ignore ends it with false.
  EXPECT_FALSE(ScriptedBox::Run("Fehler: \xc3\xa4\xc3\xb6\xc3\xbc", true, {2, gui::kMessageBoxClosed, 1}));
  EXPECT_EQ(ScriptedBox::clipboard, std::vector<std::string>{"Fehler: \xc3\xa4\xc3\xb6\xc3\xbc"});
  ASSERT_EQ(ScriptedBox::shown.size(), 3u);
  EXPECT_EQ(ScriptedBox::shown[0], "Code Error|Fehler: \xc3\xa4\xc3\xb6\xc3\xbc|Abort,Ignore,Copy,Clear");
  // Clear empties the form and shows a single space; Copy then puts nothing.
  EXPECT_TRUE(ScriptedBox::Run("gone", true, {3, 2, 0}));
  EXPECT_EQ(g_RunnerError.formText, nullptr);
  EXPECT_TRUE(ScriptedBox::clipboard.empty());
  ASSERT_EQ(ScriptedBox::shown.size(), 3u);
  EXPECT_EQ(ScriptedBox::shown[1], "Code Error| |Abort,Ignore,Copy,Clear");
  // A form without text shows nothing and copies nothing; a box that cannot
  // be shown chooses nothing.
  EXPECT_FALSE(ScriptedBox::Run(nullptr, true, {2}));
  EXPECT_TRUE(ScriptedBox::clipboard.empty());
  EXPECT_EQ(ScriptedBox::shown[0], "Code Error||Abort,Ignore,Copy,Clear");
  RunnerError_Reset();
}

}  // namespace
