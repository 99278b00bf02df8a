// Gestures through the built runner: the settings built-ins of a game of the
// layer format, and a click played back from a recorded-input file that a
// global tap handler reports through event_data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/object.h"
#include "run/io_main.h"
#include "run/io_record.h"
#include "support/runner_process.h"
#include "support/temp_dir.h"

namespace gesture_blackbox_test {

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }
std::string Call(const char* name, int argc) {
  return std::string("call.i ") + name + "(argc=" + std::to_string(argc) + ")\n";
}

TEST(GestureBlackBox, SettingsAreSetAndRead) {
  TestGame game(gamedata::Format{16, true});
  game.RoomCreationCode(Call("gesture_get_drag_time", 0) + kShow +           //
                        Call("gesture_get_flick_speed", 0) + kShow +         //
                        Number(0.5) + Call("gesture_double_tap_time", 1) + "popz.v\n" +
                        Call("gesture_get_double_tap_time", 0) + kShow +     //
                        Number(0) + Call("gesture_tap_count", 1) + "popz.v\n" +
                        Call("gesture_get_tap_count", 0) + kShow +           //
                        Number(30) + Call("gesture_rotate_angle", 1) + "popz.v\n" +
                        Call("gesture_get_rotate_angle", 0) + kShow);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.log << run.err;
  EXPECT_EQ(run.output, "0.16\n2\n0.50\n0\n30\n");
}

// Steps of the played-back input: the left button up, down at (40, 30) in
// the fourth step, up again in the fifth.
void WriteClick(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  for (int step = 0; step < 5; ++step) {
    SIOCommitted state{};
    state.mouseX = 40;
    state.mouseY = 30;
    if (step == 3) state.mouseDown[0] = state.mousePressed[0] = 1;
    if (step == 4) state.mouseReleased[0] = 1;
    uint8_t record[IO_RECORD_SIZE];
    IO_RecordEncode(state, record);
    ASSERT_EQ(std::fwrite(record, 1, sizeof record, file), sizeof record);
  }
  std::fclose(file);
}

TEST(GestureBlackBox, APlayedBackClickReachesTheGlobalTapHandler) {
  TestGame game(gamedata::Format{16, true});
  const int32_t watcher = game.AddObject("obj_watcher");
  // The global tap prints its count and window position, then ends the game;
  // a game that never sees it ends after 600 steps.
  game.AddEvent(watcher, EVENT_GESTURE, 64 + 0,
                ".builtin event_data\n"
                "push.s \"tapcount\"\nconv.s.v\npush.v self.event_data\n" +
                    Call("ds_map_find_value", 2) + kShow +
                    "push.s \"rawposX\"\nconv.s.v\npush.v self.event_data\n" + Call("ds_map_find_value", 2) + kShow +
                    Call("game_end", 0) + "popz.v\n");
  game.AddEvent(watcher, EVENT_CREATE, 0, Number(0) + "pop.v.v self.steps\n");
  game.AddEvent(watcher, EVENT_STEP, 0,
                "push.v self.steps\n" + Number(1) + "add.v.v\npop.v.v self.steps\n" +
                    "push.v self.steps\n" + Number(600) + "set.v.v gt\nbf done\n" + Call("game_end", 0) +
                    "popz.v\ndone: exit.i\n");
  game.PlaceInstance(watcher);
  game.RunSteps();
  TempDir input;
  WriteClick(input.File("click.rec"));
  const RunnerRun run = game.Run({"-playback", input.File("click.rec")});
  EXPECT_EQ(run.status, 0) << run.log << run.err;
  EXPECT_EQ(run.output, "1\n40\n");
}

}  // namespace
}  // namespace gesture_blackbox_test
