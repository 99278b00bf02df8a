// Recorded runs through the built runner: a game that prints what it reads
// from the clock, the date, the frame rates and the window focus, and the
// numbers it draws after seeding from the clock, prints the same lines when
// its recording is played back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "data/object.h"
#include "support/runner_process.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kShown = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string PushNumber(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }
std::string ShowCall(const char* name, int argc = 0) {
  return std::string("call.i ") + name + "(argc=" + std::to_string(argc) + ")\n" + kShown;
}
std::string ShowVariable(const char* name) { return std::string("push.v self.") + name + "\n" + kShown; }

TEST(RecordingBlackBox, APlaybackPrintsWhatTheRecordedRunPrinted) {
  TestGame game;
  const int32_t watcher = game.AddObject("obj_watcher");
  // The create event seeds from the clock and prints the seed; each of five
  // steps prints its readings and a number drawn, then the game ends.
  game.AddEvent(watcher, EVENT_CREATE, 0, ShowCall("randomize") + PushNumber(0) + "pop.v.v self.steps\n");
  game.AddEvent(watcher, EVENT_STEP, 0,
                ".builtin delta_time current_time fps fps_real\n" + ShowCall("get_timer") +
                    ShowVariable("current_time") + ShowVariable("delta_time") + ShowVariable("fps") +
                    ShowVariable("fps_real") + ShowCall("date_current_datetime") + ShowCall("window_has_focus") +
                    PushNumber(1000000) + ShowCall("irandom", 1) +
                    "push.v self.steps\n" + PushNumber(1) + "add.v.v\npop.v.v self.steps\n" +
                    "push.v self.steps\n" + PushNumber(5) + "set.v.v lt\nbt more\n" +
                    "call.i game_end(argc=0)\npopz.v\nmore: exit.i\n");
  game.PlaceInstance(watcher);
  game.RunSteps();
  TempDir dir;
  const std::string image = game.WriteTo(dir.path());
  const std::string file = dir.File("run.rec");

  // Each run has a folder of its own for its output files.
  TempDir first, second, third;
  const RunnerRun recorded = RunRunnerOnImage(image, first.path(), {"-record", file});
  ASSERT_EQ(recorded.status, 0) << recorded.log << recorded.err;
  ASSERT_GT(std::count(recorded.output.begin(), recorded.output.end(), '\n'), 40) << recorded.output;
  const RunnerRun again = RunRunnerOnImage(image, second.path(), {"-record", dir.File("again.rec")});
  EXPECT_NE(again.output, recorded.output) << "a run of its own reads another clock";

  const RunnerRun played = RunRunnerOnImage(image, third.path(), {"-playback", file});
  EXPECT_EQ(played.status, 0) << played.log << played.err;
  EXPECT_EQ(played.output, recorded.output);
  EXPECT_EQ(played.err.find("no longer matches"), std::string::npos) << played.err;
}

}  // namespace
