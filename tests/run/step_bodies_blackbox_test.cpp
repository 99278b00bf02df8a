// Step events in bytecode through the built runner: the walk of a step
// stage runs one body after another, and what one instance's body does
// (a deep script recursion that grows the interpreter's stack, an early
// exit) must not show in the next ones', nor in the other object's body
// that runs after them; a body that performs another event keeps what it
// had on its stack.
#include <gtest/gtest.h>

#include <string>

#include "data/object.h"
#include "run/event_dispatch.h"
#include "support/runner_process.h"

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }

// Branches to `label` unless self.id is `id`.
std::string UnlessId(int id, const char* label) {
  return "push.v self.id\n" + Number(id) + "set.v.v eq\nbf " + label + "\n";
}

// An object whose step shows its count of steps and ends the game at the
// second.
int32_t AddClock(TestGame& game) {
  const int32_t clock = game.AddObject("obj_clock");
  game.AddEvent(clock, EVENT_CREATE, 0, Number(0) + "pop.v.v self.steps\n");
  game.AddEvent(clock, EVENT_STEP, 0,
                "push.v self.steps\n" + Number(1) + "add.v.v\npop.v.v self.steps\npush.v self.steps\n" + kShow +
                    "push.v self.steps\n" + Number(2) + "set.v.v lt\nbt more\ncall.i game_end(argc=0)\npopz.v\n" +
                    "more: exit.i\n");
  return clock;
}

TEST(StepBodiesBlackBox, EachInstancesBodyStartsAfreshWhatTheOneBeforeDid) {
  TestGame game;
  // depth(n): n calls deep, giving n.
  game.AddScript("scr_depth", ".builtin argument0\npush.v self.argument0\n" + Number(0) +
                                  "set.v.v gt\nbf zero\npush.v self.argument0\n" + Number(1) +
                                  "sub.v.v\ncall.i scr_depth(argc=1)\n" + Number(1) +
                                  "add.v.v\nret.v\nzero: " + Number(0) + "ret.v\n");
  const int32_t walker = game.AddObject("obj_walker");
  game.AddEvent(walker, EVENT_STEP, 0,
                ".builtin id\n" + UnlessId(100001, "second") + Number(3000) + "call.i scr_depth(argc=1)\n" + kShow +
                    "second: " + UnlessId(100002, "shown") + "exit.i\nshown: push.v self.id\n" + Number(0) +
                    "call.i event_user(argc=1)\npopz.v\n" + kShow);
  game.AddEvent(walker, EVENT_OTHER, EV_OTHER_USER0, Number(7) + kShow);
  const int32_t clock = AddClock(game);
  for (int i = 0; i < 3; ++i) game.PlaceInstance(walker);
  game.PlaceInstance(clock);
  game.RunSteps();
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "3000\n7\n100001\n7\n100003\n1\n3000\n7\n100001\n7\n100003\n2\n") << run.log;
}

// One body for a row of instances, some of its parent's: each instance's
// run sees itself, the body's destroying of a later instance keeps that one
// from running, an instance it creates waits for the next step, and a run
// that makes its locals leaves the next ones as they would start.
TEST(StepBodiesBlackBox, ABodyRunForARowOfInstancesRunsForEachAsItsOwn) {
  TestGame game;
  const int32_t base = game.AddObject("obj_base");
  const int32_t child = game.AddObject("obj_child", base);
  game.AddEvent(base, EVENT_STEP, 0,
                ".builtin id object_index\n.local t=0\n" + UnlessId(100001, "second") + Number(100002) +
                    "call.i instance_destroy(argc=1)\npopz.v\n"
                    "second: " +
                    UnlessId(100003, "fourth") + "push.v self.id\npop.v.v local.t\n" +
                    "fourth: " + UnlessId(100004, "show") + Number(base) + Number(0) + Number(0) +
                    "call.i instance_create(argc=3)\npopz.v\n"
                    "show: push.v self.id\n" + kShow + "push.v self.object_index\n" + kShow);
  const int32_t clock = AddClock(game);
  for (int i = 0; i < 4; ++i) game.PlaceInstance(base);
  for (int i = 0; i < 2; ++i) game.PlaceInstance(child);
  game.PlaceInstance(clock);
  game.RunSteps();
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output,
            "100001\n0\n100003\n0\n100004\n0\n100005\n1\n100006\n1\n1\n"
            "100001\n0\n100003\n0\n100004\n0\n100008\n0\n100005\n1\n100006\n1\n2\n")
      << run.log;
}

}  // namespace
