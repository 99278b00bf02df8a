// The built-ins of platform features this runner does not have: their rows,
// their fixed results and the lines they leave on the runner log.
#include <gtest/gtest.h>

#include "builtin_fixture.h"
#include "builtins/builtins.h"
#include "core/builtin_registry.h"
#include "support/console_capture.h"
#include "support/runner_process.h"

namespace {

// The constructor registers both families of rows. The console capture begins after the store
// runtime's rows are added, so startupLog holds just what Push_InitFunctions prints. The text is
// copied to a member because the capture ends with the constructor, before a test body runs.
class PlatformStubs : public BuiltinTest {
 protected:
  PlatformStubs() {
    Platform_AddStoreRuntimeStubs();
    test_support::ConsoleCapture startup(g_StartupConsole);
    Push_InitFunctions();
    startupLog = startup.text;
  }
  std::string startupLog;
};

TEST_F(PlatformStubs, TheStoreRuntimeRowsAnswerZeroAndSaySoEveryCall) {
  struct Row {
    const char* name;
    int32_t arguments;
  } rows[] = {
      {"win8_livetile_tile_notification", 4}, {"win8_livetile_tile_clear", 0},
      {"win8_livetile_badge_notification", 1}, {"win8_livetile_badge_clear", 0},
      {"win8_livetile_queue_enable", 1}, {"win8_appbar_enable", 1},
      {"win8_appbar_add_element", 6}, {"win8_appbar_remove_element", 1},
      {"win8_share_image", 3}, {"win8_share_screenshot", 2},
      {"win8_share_file", 3}, {"win8_share_url", 3},
      {"win8_share_text", 3}, {"win8_settingscharm_add_entry", 2},
      {"win8_settingscharm_add_html_entry", 3}, {"win8_settingscharm_add_xaml_entry", 4},
      {"win8_settingscharm_set_xaml_property", 4}, {"win8_settingscharm_get_xaml_property", 3},
      {"win8_settingscharm_remove_entry", 1}, {"win8_search_enable", 1},
      {"win8_search_disable", 0}, {"win8_search_add_suggestions", 1},
      {"win8_device_touchscreen_available", 0}, {"win8_secondarytile_pin", 8},
      {"win8_secondarytile_delete", 1}, {"win8_secondarytile_badge_notification", 2},
      {"win8_livetile_notification_begin", 1}, {"win8_livetile_notification_secondary_begin", 2},
      {"win8_livetile_notification_expiry", 1}, {"win8_livetile_notification_tag", 1},
      {"win8_livetile_notification_text_add", 1}, {"win8_livetile_notification_image_add", 1},
      {"win8_livetile_notification_end", 0},
  };
  // Thirty-three consecutive ids span 32, so the last row's id is the first's plus 32. A row
  // registered in between or left out would shift the end and fail here.
  ASSERT_EQ(IdOf(rows[0].name) + 32, IdOf(rows[32].name)) << "33 rows in this order";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int32_t id = IdOf(row.name);
    // A name that is not found must end the test here, because Function_Row(id) is dereferenced on
    // the next line.
    ASSERT_GE(id, 0);
    EXPECT_EQ(Function_Row(id)->argumentCount, row.arguments);
    // The capture is new for each row, so its text holds the lines of this row's two calls alone.
    // One call passes two arguments and the other none, whatever the row declares, which shows
    // that the answer does not depend on them.
    test_support::ConsoleCapture log;
    EXPECT_EQ(Call(row.name, {Str("x"), Num(1)}), "n:0");
    EXPECT_EQ(Call(row.name), "n:0");
    EXPECT_EQ(log.text, "Windows8 functionality not supported\nWindows8 functionality not supported\n");
  }
}

TEST_F(PlatformStubs, TheLocalNotificationRowsFindNothing) {
  EXPECT_EQ(startupLog, "InitPushFunctions...");
  struct Row {
    const char* name;
    int32_t arguments;
    const char* result;
    const char* log;
  } rows[] = {
      {"push_local_notification", 4, "n:0", "Push notification functionality not supported on this platform\n"},
      {"push_get_first_local_notification", 1, "n:-1", ""},
      {"push_get_next_local_notification", 1, "n:-1", ""},
      {"push_cancel_local_notification", 1, "n:-1", ""},
  };
  // Four consecutive ids span 3.
  ASSERT_EQ(IdOf(rows[0].name) + 3, IdOf(rows[3].name));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Function_Row(IdOf(row.name))->argumentCount, row.arguments);
    test_support::ConsoleCapture log;
    // Each row gets one argument, even push_local_notification, which declares four. That row
    // alone logs a line and answers 0; the other three answer -1 in silence.
    EXPECT_EQ(Call(row.name, {Num(3)}), row.result);
    EXPECT_EQ(log.text, row.log);
  }
}

}  // namespace

// The rows are in the runner's table: the store runtime's with the maker
// library's family, the notifications' after the shaders.
namespace {

TEST(PlatformStubsBlackBox, TheRunnerAnswersForTheMissingPlatformFeatures) {
  TestGame game;
  game.RoomCreationCode(R"(
    call.i win8_livetile_tile_clear(argc=0)
    call.i show_debug_message(argc=1)
    popz.v
    push.d 3
    conv.d.v
    call.i push_get_first_local_notification(argc=1)
    call.i show_debug_message(argc=1)
    popz.v
  )");
  // Each stub's result stays on the stack as the argument of show_debug_message, so the output is
  // 0 from the tile call and -1 from the notification call. The refusal line is looked for in the
  // log, apart from the game's output.
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(run.output, "0\n-1\n");
  EXPECT_NE(run.log.find("Windows8 functionality not supported\n"), std::string::npos) << run.log;
}

}  // namespace
