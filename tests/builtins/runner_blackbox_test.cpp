// The built runner on images the tests write: creation code and object
// events calling built-ins through the interpreter, their printed output
// checked whole.
#include <gtest/gtest.h>

#include <string>

#include "data/object.h"
#include "run/event_dispatch.h"
#include "support/runner_process.h"

namespace {

// show_debug_message of the entry on top of the stack.
constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

TEST(RunnerBlackBox, CreationCodePrintsValuesAndChains) {
  TestGame game;
  game.RoomCreationCode(std::string(R"(
    push.s "hello"
    conv.s.v
  )") + kShow + R"(
    push.d 1.5
    conv.d.v
  )" + kShow + R"(
    ; array_create(1, array_create(1, 5))
    push.d 5
    conv.d.v
    push.d 1
    conv.d.v
    call.i array_create(argc=2)
    push.d 1
    conv.d.v
    call.i array_create(argc=2)
  )" + kShow + R"(
    push.d 1.5
    conv.d.v
    call.i typeof(argc=1)
  )" + kShow + R"(
    ; string_replace_all(string_upper(string_copy("hello world", 7, 5)), "O", "0")
    push.s "0"
    conv.s.v
    push.s "O"
    conv.s.v
    push.d 5
    conv.d.v
    push.d 7
    conv.d.v
    push.s "hello world"
    conv.s.v
    call.i string_copy(argc=3)
    call.i string_upper(argc=1)
    call.i string_replace_all(argc=3)
    ; + string(round(point_distance(0, 0, 7.5, 10)))
    push.d 10
    conv.d.v
    push.d 7.5
    conv.d.v
    push.d 0
    conv.d.v
    push.d 0
    conv.d.v
    call.i point_distance(argc=4)
    call.i round(argc=1)
    call.i string(argc=1)
    add.v.v
  )" + kShow);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "hello\n1.50\n{ { { { 5 },  } },  }\nnumber\nW0RLD12\n") << run.err << run.log;
  // A run of no frames has no figures, and prints none.
  EXPECT_EQ(run.frameStatistics, "");
  EXPECT_EQ(run.output.find("minFPS"), std::string::npos);
  EXPECT_EQ(run.out, "");
}

TEST(RunnerBlackBox, EventsDebugOutputAndCommands) {
  TestGame game;
  const int32_t base = game.AddObject("obj_base");
  const int32_t child = game.AddObject("obj_child", base);
  // The base has no parent: its event_inherited does nothing. event_user(3)
  // runs other event 13, which only the base handles.
  game.AddEvent(base, EVENT_CREATE, 0, std::string(R"(
    push.s "base create"
    conv.s.v
  )") + kShow + R"(
    call.i event_inherited(argc=0)
    popz.v
    push.d 3
    conv.d.v
    call.i event_user(argc=1)
    popz.v
  )");
  game.AddEvent(base, EVENT_OTHER, EV_OTHER_USER0 + 3, std::string(R"(
    push.s "base user 3"
    conv.s.v
  )") + kShow);
  game.AddEvent(child, EVENT_CREATE, 0, std::string(R"(
    push.s "child create"
    conv.s.v
  )") + kShow + R"(
    call.i event_inherited(argc=0)
    popz.v
  )");
  game.PlaceInstance(child);
  game.RoomCreationCode(std::string(R"(
    push.d 2500
    conv.d.v
    push.s "x"
    conv.s.v
    call.i string_repeat(argc=2)
  )") + kShow + R"(
    push.s "DumpMe"
    conv.s.v
    call.i debug_event(argc=1)
    popz.v
  )");
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "child create\nbase create\nbase user 3\n" + std::string(2500, 'x') + "\n") << run.log;
  EXPECT_NE(run.log.find("Total memory used = "), std::string::npos) << run.log;
}

// A runtime error of a built-in ends the run with code 1, its message in
// the report on the runner's log.
TEST(RunnerBlackBox, ABuiltinsRuntimeErrorEndsTheRun) {
  TestGame game;
  game.RoomCreationCode(R"(
    push.d 5
    conv.d.v
    push.d 3
    conv.d.v
    call.i array_create(argc=1)
    call.i array_get(argc=2)
    popz.v
  )");
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 1) << run.err << run.log;
  EXPECT_NE(run.log.find("ERROR!!! :: "), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("array_get :: Index [0,5] out of range [1,3]"), std::string::npos) << run.log;
}

}  // namespace
