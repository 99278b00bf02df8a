// The option that pauses the game while its window has lost the focus,
// through the built runner: a "-headless" run shows no window, and it steps
// on although no window has the focus.
#include <gtest/gtest.h>

#include <string>

#include "data/object.h"
#include "data/options.h"
#include "support/runner_process.h"

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }

TEST(FocusPauseBlackBox, AHeadlessRunStepsOnWithThePauseOptionOn) {
  TestGame game;
  game.AddChunks([](gamedata::Writer& w) {
    gamedata::Options options;
    options.flags = uint64_t{1} << kOptionPauseOnFocusLoss;
    w.AddOptn(options);
  });
  const int32_t clock = game.AddObject("obj_clock");
  game.AddEvent(clock, EVENT_CREATE, 0, Number(0) + "pop.v.v self.steps\n");
  game.AddEvent(clock, EVENT_STEP, 0,
                "push.v self.steps\n" + Number(1) + "add.v.v\npop.v.v self.steps\npush.v self.steps\n" + kShow +
                    "call.i window_has_focus(argc=0)\n" + kShow + "push.v self.steps\n" + Number(3) +
                    "set.v.v lt\nbt more\ncall.i game_end(argc=0)\npopz.v\nmore: exit.i\n");
  game.PlaceInstance(clock);
  game.RunSteps();
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "1\n0\n2\n0\n3\n0\n") << run.log;
}

}  // namespace
