// Dialogs through a stand-in dialog program (tests/data/dialog_program,
// first on PATH): modal answers and cancels, asynchronous dialogs queued and
// answered one at a time over real game steps with their Other 63 maps,
// and every dialog cancelled at once where none can be shown.
#include "storage/dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/async_request.h"
#include "core/console.h"
#include "core/ds_link.h"
#include "core/memory_manager.h"
#include "platform/file_dialog.h"
#include "platform/os.h"
#include "run/step_fixture.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "support/console_capture.h"
#include "support/fake_builtins.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

using Map = std::map<std::string, std::string>;

// A file that cannot be opened reads as an empty string, not as an error. The test without a
// display relies on this, as a log that was never created compares equal to "".
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FakePath() { return std::string(VD_TEST_DATA_DIR) + "/../data/dialog_program:" + std::getenv("PATH"); }

class Dialogs : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    DataStructures_Init();
    // The triple is event type, event number and handler row. Row 1 is the one that On(1, ...)
    // below gives its body, so each dialog event the object receives ends up in `seen`.
    ASSERT_TRUE(Load([](gamedata::Writer& w) { w.AddObjt({MakeObject("obj_dialog", {{EVENT_OTHER, 63, 1}})}); }));
    room = std::make_unique<TestRoom>();
    room->Create(0);
    // Every dialog event notes its async_load map, every value as text.
    On(1, [this](CInstance*, CInstance*) {
      Map entries;
      // The entries are copied out during the event because the map lasts no longer than that:
      // once the events are over, g_AsyncLoad names no map any more.
      if (CDS_Map* m = g_DsMaps.Get(g_AsyncLoad)) {
        m->ForEach([&entries](const SDsMapEntry* e) {
          // Strings stay as they are and other values are cut to a whole number, so a status of
          // 1.0 becomes "1". Expected maps can then be written as plain text, but a number 1 and a
          // string "1" look alike here.
          entries[Value_GetText(&e->key)] = Value_Kind(&e->value) == VALUE_STRING
                                                ? std::string(Value_GetText(&e->value))
                                                : std::to_string(static_cast<long long>(e->value.real));
        });
      }
      seen.push_back(entries);
    });
  }
  void TearDown() override {
    Async_FreeAll();
    room.reset();
    DsShutdown();
    // Also reset here because a failed ASSERT in the headless test returns before its own reset,
    // and the setting is global to all tests that follow.
    g_ConsoleSettings.headless = false;
    StepTest::TearDown();
  }
  // Steps until `count` dialog events have run (at most a minute).
  void StepUntil(size_t count) {
    const int64_t end = os::MonotonicMicroseconds() + 60'000'000;
    // The answer comes from a separate process, so the number of steps it takes is not fixed. The
    // short sleep gives that process time between steps and is skipped once the last awaited event
    // has run.
    while (seen.size() < count && os::MonotonicMicroseconds() < end) {
      Run_GameStep();
      if (seen.size() < count) os::SleepMilliseconds(5);
    }
    // The count must match exactly, so one delivery too many within the last step fails just like
    // a timeout.
    ASSERT_EQ(seen.size(), count);
  }
  // The shape shared by question and text input results. Messages carry only id and status, and
  // logins have username and password instead, so those tests spell out their maps.
  static Map Entry(int32_t id, const char* result, const char* value, const char* status) {
    return {{"id", std::to_string(id)}, {"result", result}, {"value", value}, {"status", status}};
  }

  // Members are built in the order of declaration and `log` takes its path from `dir`, so `dir`
  // has to stay above it.
  TempDir dir;
  ScopedEnvironment display{"DISPLAY", ":test"};
  ScopedEnvironment path{"PATH", FakePath().c_str()};
  ScopedEnvironment log{"FAKE_DIALOG_LOG", (dir.path() + "/log").c_str()};
  test_support::ConsoleCapture runnerLog{g_RunnerLog};
  std::unique_ptr<TestRoom> room;
  std::vector<Map> seen;
};

TEST_F(Dialogs, ModalDialogsReturnTheAnswerOrNothing) {
  char* answer = String_Duplicate("old");
  // The default text "Ann" comes back as the answer and replaces "old" through the pointer. The
  // caller owns whatever string the pointer holds in the end and frees it.
  EXPECT_TRUE(InputQuery_Show("Game", "Your name?", "Ann", &answer));
  EXPECT_STREQ(answer, "Ann");
  EXPECT_FALSE(InputQuery_Show("Game", "cancel me", "Bob", &answer));
  EXPECT_STREQ(answer, "Ann") << "a cancel leaves the text alone";
  VD_FREE(answer);
  EXPECT_TRUE(InputQuery_ShowQuestion("Game", "Sure?"));
  EXPECT_FALSE(InputQuery_ShowQuestion("Game", "say no"));
  EXPECT_EQ(runnerLog.text, "Finished dialog - IDOK\nFinished dialog - IDCANCEL\n");
}

TEST_F(Dialogs, AsynchronousDialogsAreAnsweredOneAtATimeInCallOrder) {
  const int32_t message = InputQuery_StartMessageAsync("Game", "first");
  const int32_t question = InputQuery_StartQuestionAsync("Game", "second");
  const int32_t input = InputQuery_StartAsync("Game", "third", "12");
  EXPECT_LT(message, question);
  EXPECT_LT(question, input);
  // The length counts every unanswered request, including the first: 3 right after three starts,
  // and 0 once all have been delivered.
  EXPECT_EQ(Dialog_QueueLength(), 3);
  StepUntil(3);
  EXPECT_EQ(seen[0], (Map{{"id", std::to_string(message)}, {"status", "1"}}));
  // A yes gives "1" as both result and value. The input dialog below returns its default "12" in
  // both places.
  EXPECT_EQ(seen[1], Entry(question, "1", "1", "1"));
  EXPECT_EQ(seen[2], Entry(input, "12", "12", "1"));
  EXPECT_EQ(Dialog_QueueLength(), 0);
  // Each program ran after the one before had ended.
  EXPECT_EQ(ReadAll(dir.path() + "/log"), "start info first\nend\nstart question second\nend\nstart entry third\nend\n");
  EXPECT_EQ(g_DsMaps.Get(g_AsyncLoad), nullptr);
}

TEST_F(Dialogs, CancelsAndNoAnswersDeliverEmptyResults) {
  const int32_t input = InputQuery_StartAsync("Game", "cancel", "12");
  const int32_t question = InputQuery_StartQuestionAsync("Game", "no thanks");
  StepUntil(2);
  // A cancelled input has an empty result but a value of "0", and a question answered with no
  // delivers exactly the same map.
  EXPECT_EQ(seen[0], Entry(input, "", "0", "0"));
  EXPECT_EQ(seen[1], Entry(question, "", "0", "0"));
}

TEST_F(Dialogs, LoginStatusIsTheNameLengthPlusOne) {
  const int32_t first = InputQuery_StartLoginAsync("default", "pw");
  StepUntil(1);
  // The name "ab" has two characters, so the status is 2 + 1 = 3.
  EXPECT_EQ(seen[0], (Map{{"id", std::to_string(first)}, {"username", "ab"}, {"password", "secret"}, {"status", "3"}}));
  {
    ScopedEnvironment user("FAKE_LOGIN_USER", "");
    const int32_t empty = InputQuery_StartLoginAsync("", "");
    StepUntil(2);
    // An empty name is the exception to the length rule: its status is 0, not 0 + 1, and the
    // password is delivered empty too.
    EXPECT_EQ(seen[1], (Map{{"id", std::to_string(empty)}, {"username", ""}, {"password", ""}, {"status", "0"}}));
  }
  {
    // A "#" in the name or password is kept: the name's length splits them.
    ScopedEnvironment user("FAKE_LOGIN_USER", "a#b");
    ScopedEnvironment password("FAKE_LOGIN_PASSWORD", "c#d");
    InputQuery_StartLoginAsync("", "");
    StepUntil(3);
    EXPECT_EQ(seen[2].at("username"), "a#b");
    EXPECT_EQ(seen[2].at("password"), "c#d");
    // "a#b" counts three characters with its "#", which gives 3 + 1 = 4.
    EXPECT_EQ(seen[2].at("status"), "4");
  }
  EXPECT_EQ(runnerLog.text.find("secret"), std::string::npos);
}

// A modal dialog serves the window while it waits: this answer comes only
// once the window was served.
TEST_F(Dialogs, AModalDialogServesTheWindowWhileItWaits) {
  // Static because the callback below is a lambda without captures, which can reach a static
  // variable but not a local one.
  static std::string s_served;
  s_served = dir.path() + "/served";
  ScopedEnvironment waitFor("FAKE_DIALOG_WAIT_FOR", s_served.c_str());
  // Only this callback creates the awaited file. If the modal call blocked without pumping
  // messages, the dialog program would never see the file.
  FakeBuiltins_SetPumpMessages([] { std::ofstream(s_served) << "x"; });
  EXPECT_TRUE(InputQuery_ShowQuestion("Game", "sure?"));
  FakeBuiltins_SetPumpMessages(nullptr);
}

// A modal dialog opened while an asynchronous one is shown leaves it alone:
// the open one still completes, and the queue goes on.
TEST_F(Dialogs, AModalDialogMeanwhileDoesNotStallTheQueue) {
  const int32_t input = InputQuery_StartAsync("Game", "async", "7");
  const int32_t message = InputQuery_StartMessageAsync("Game", "after");
  char* answer = nullptr;
  EXPECT_TRUE(InputQuery_Show("Game", "modal", "x", &answer));
  VD_FREE(answer);
  // Two events, not three: the modal answer is returned directly to its caller and raises no
  // dialog event.
  StepUntil(2);
  EXPECT_EQ(seen[0], Entry(input, "7", "7", "1"));
  EXPECT_EQ(seen[1], (Map{{"id", std::to_string(message)}, {"status", "1"}}));
}

TEST_F(Dialogs, WithoutADisplayOrInAHeadlessRunEveryDialogIsCancelledAtOnce) {
  // The first pass keeps DISPLAY set, so the headless setting alone must cancel. The second turns
  // that setting off and empties the display variables instead.
  for (const bool headless : {true, false}) {
    SCOPED_TRACE(headless ? "headless" : "no display");
    seen.clear();
    g_ConsoleSettings.headless = headless;
    ScopedEnvironment noDisplay("DISPLAY", headless ? ":test" : "");
    // Emptied as well, since a value inherited from the surrounding session could otherwise count
    // as a display in the second pass.
    ScopedEnvironment noWayland("WAYLAND_DISPLAY", "");
    char* answer = nullptr;
    EXPECT_FALSE(InputQuery_Show("Game", "name", "Ann", &answer));
    EXPECT_EQ(answer, nullptr);
    EXPECT_FALSE(InputQuery_ShowQuestion("Game", "yes?"));
    EXPECT_EQ(Dialog_GetOpenFileName("All|*", "a.txt", nullptr, nullptr), nullptr);
    const int32_t input = InputQuery_StartAsync("Game", "name", "Ann");
    const int32_t login = InputQuery_StartLoginAsync("Ann", "pw");
    // A single step delivers both results. With no program to wait for, cancelled requests are not
    // spread over several steps.
    Run_GameStep();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], Entry(input, "", "0", "0"));
    EXPECT_EQ(seen[1], (Map{{"id", std::to_string(login)}, {"username", ""}, {"password", ""}, {"status", "0"}}));
    g_ConsoleSettings.headless = false;
  }
  EXPECT_EQ(ReadAll(dir.path() + "/log"), "") << "no program ran";
}

TEST_F(Dialogs, FileDialogsStartAtTheNameAndAddTheDefaultExtension) {
  const std::string folder = dir.path();
  // "notes" has no extension, so it gets the one from the first pattern of the filter: "*.txt"
  // makes it notes.txt.
  const char* chosen = Dialog_GetSaveFileName("Text files|*.txt;*.log|All|*.*", "notes", folder.c_str(), "Save");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(std::string(chosen), folder + "/notes.txt");
  chosen = Dialog_GetSaveFileName("Text files|*.txt", "notes.md", folder.c_str(), nullptr);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(std::string(chosen), folder + "/notes.md") << "a typed extension is kept";
  chosen = Dialog_GetOpenFileName("Text files|*.txt", "cancel.txt", folder.c_str(), nullptr);
  EXPECT_EQ(chosen, nullptr);

  char extension[16];
  // The first pattern decides, so "*.png;*.jpg" gives "png". A wildcard extension, a filter
  // without a pattern and a null filter all give an empty string.
  const std::vector<std::pair<const char*, const char*>> filters = {
      {"Text|*.txt", "txt"}, {"Both|*.png;*.jpg", "png"}, {"All|*.*", ""}, {"no pattern", ""}, {nullptr, ""}};
  for (const auto& [filter, expected] : filters)
    EXPECT_STREQ(Dialog_DefaultExtension(filter, extension, sizeof extension), expected) << (filter ? filter : "null");
}

// Texts of the scripts never become options of the dialog program.
TEST(DialogArguments, ScriptTextsStayTexts) {
  const dialog::Request entry{dialog::Kind::kEntry, "Game", "--help", "-x"};
  // kdialog takes texts as separate arguments, so a text starting with a dash gets a leading
  // space. zenity has them joined to the option with "=", where "--help" needs no change.
  EXPECT_EQ(dialog::DialogArguments(dialog::Tool::kKDialog, entry),
            (std::vector<std::vector<std::string>>{{"kdialog", "--title", "Game", "--inputbox", " --help", " -x"}}));
  EXPECT_EQ(dialog::DialogArguments(dialog::Tool::kZenity, entry),
            (std::vector<std::vector<std::string>>{
                {"zenity", "--entry", "--title=Game", "--text=--help", "--entry-text=-x"}}));
  // CR line breaks (the old text mode's "#") reach the program as LF.
  const dialog::Request message{dialog::Kind::kMessage, "Game", "a\rb", ""};
  EXPECT_EQ(dialog::DialogArguments(dialog::Tool::kZenity, message)[0].back(), "--text=a\nb");
  // kdialog asks the login's name and password in two runs.
  EXPECT_EQ(dialog::DialogArguments(dialog::Tool::kKDialog, {dialog::Kind::kLogin, "Login", "", "Ann"}).size(), 2u);
  // Here the filter is a list of zero-terminated strings, name then pattern, unlike the "|" form
  // above. The literal's own terminator adds the empty string that ends the list.
  EXPECT_EQ(dialog::FileArguments(dialog::Tool::kZenity, true, "T\0*.txt\0", "/d/n", "Save"),
            (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=/d/n",
                                      "--title=Save", "--file-filter=T | *.txt"}));
}

}  // namespace
