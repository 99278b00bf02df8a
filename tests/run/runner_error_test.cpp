// Error report texts, the dialog's text, fatal errors and the crash handlers.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <utility>

#include "core/error_report.h"
#include "data/object.h"
#include "data/prepare_game.h"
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
}

}  // namespace
