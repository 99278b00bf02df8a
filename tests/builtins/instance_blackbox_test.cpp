// The instance, room and tile built-ins through the built runner: bytecode
// that creates, changes, destroys, deactivates and counts instances, adds
// and finds tiles, and asks for the room after the last, with its printed
// output (and its log) checked whole.
#include <gtest/gtest.h>

#include <string>

#include "data/object.h"
#include "run/event_dispatch.h"
#include "support/runner_process.h"

namespace instance_blackbox_test {

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }
std::string Text(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }
// A call of a built-in whose arguments were pushed last first.
std::string Call(const char* name, int argc) {
  return std::string("call.i ") + name + "(argc=" + std::to_string(argc) + ")\n";
}
// name(numbers...), the arguments given first to last.
std::string CallWith(const char* name, std::initializer_list<double> arguments) {
  std::string pushes;
  for (double a : arguments) pushes = Number(a) + pushes;
  return pushes + Call(name, static_cast<int>(arguments.size()));
}

TEST(InstanceBlackBox, BytecodeCreatesChangesDestroysAndCounts) {
  TestGame game;
  const int32_t base = game.AddObject("obj_base");
  const int32_t child = game.AddObject("obj_child", base);
  const int32_t other = game.AddObject("obj_other");
  game.AddEvent(base, EVENT_CREATE, 0, Text("base create") + kShow);
  game.AddEvent(base, EVENT_DESTROY, 0, Text("base destroy") + kShow);
  // An obj_other turns itself into an obj_child with the events.
  game.AddEvent(other, EVENT_CREATE, 0,
                Text("other create") + kShow + CallWith("instance_change", {double(child), 1}) + "popz.v\n");
  game.RoomCreationCode(
      CallWith("instance_create", {0, 0, double(child)}) + "pop.v.v global.c\n" +
      CallWith("instance_create", {50, 0, double(other)}) + "pop.v.v global.o\n" +
      // The changed one counts for its new object at once.
      CallWith("instance_number", {double(child)}) + kShow +  //
      CallWith("instance_number", {double(base)}) + kShow +   //
      CallWith("instance_id_get", {1}) + kShow +               //
      "push.v global.c\n" + Call("instance_destroy", 1) + "popz.v\n" +
      "push.v global.c\n" + Call("instance_destroy", 1) + "popz.v\n" +  // a second time: nothing
      CallWith("instance_number", {double(child)}) + kShow +             //
      CallWith("instance_number", {-3}) + kShow +                         //
      CallWith("instance_find", {-3, 0}) + kShow + CallWith("instance_nearest", {100, 0, -3}) + kShow +
      CallWith("instance_create", {0, 0, 99}) + kShow +
      // Deactivated at once, back again.
      CallWith("instance_deactivate_all", {0}) + "popz.v\n" +  //
      CallWith("instance_number", {-3}) + kShow +               //
      Call("instance_activate_all", 0) + "popz.v\n" +           //
      CallWith("instance_exists", {double(child)}) + kShow +
      // Tiles and the room order.
      CallWith("tile_add", {0, 0, 0, 16, 16, 100, 0, 5}) + "pop.v.v global.t\n" +
      CallWith("tile_set_scale", {0, -1, 1}) + "popz.v\n" +  // no tile has id 0: reported
      "push.v global.t\n" + kShow + CallWith("tile_layer_find", {5, 110, 4}) + kShow +
      CallWith("tile_get_ids_at_depth", {6}) + kShow +  //
      CallWith("room_next", {0}) + kShow +              //
      CallWith("game_get_speed", {0}) + kShow + Call("room_goto_next", 0) + "popz.v\n" + Text("after") + kShow);
  game.info().last_tile_id = 10000000;
  gamedata::Background background;
  background.name = "bg_tiles";
  game.backgrounds().push_back(background);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.output,
            "base create\nother create\nbase create\n"
            // obj_child: the first and the changed one; obj_base: the changed
            // one is still in obj_other's lists until the stage ends.
            "2\n1\n100002\n"
            "base destroy\n"  // once
            "1\n1\n100002\n100002\n"
            "-1\n"
            "0\n1\n"
            "10000001\n10000001\n{ { 0 },  }\n-1\n0\nafter\n")
      << run.log;
  EXPECT_NE(run.log.find("Creating instance for non-existing object: 99"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Tile does not exist."), std::string::npos) << run.log;
  // Asking for the room after the last is the fatal error that ends the run.
  EXPECT_NE(run.log.find("Moving to next room after the last room."), std::string::npos) << run.log;
  EXPECT_EQ(run.status, 1) << run.err << run.log;
}

// The clean-up events at the game's end: the persistent instances' before
// the game-end event; then, as the room is cleared, those of the instances
// still in it (neither deactivated nor destroyed before) with the layer
// format only. A destroyed instance has had its own at its destruction.
TEST(InstanceBlackBox, TheRoomClearCleansUpItsInstancesInTheLayerFormat) {
  for (const bool layers : {false, true}) {
    SCOPED_TRACE(layers ? "layer format" : "older format");
    TestGame game(gamedata::Format{16, layers});
    const int32_t tidy = game.AddObject("obj_tidy");
    const int32_t keep = game.AddObject("obj_keep", tidy);
    const int32_t off = game.AddObject("obj_off", tidy);
    const int32_t gone = game.AddObject("obj_gone", tidy);
    game.AddEvent(tidy, EVENT_CLEANUP, 0, ".builtin id\npush.v self.id\n" + std::string(kShow));
    game.AddEvent(keep, EVENT_CREATE, 0, ".builtin persistent\n" + Number(1) + "pop.v.v self.persistent\n");
    game.AddEvent(tidy, EVENT_OTHER, EV_OTHER_GAME_END, Text("game end") + kShow);
    for (const int32_t object : {tidy, keep, off, gone, tidy, keep}) game.PlaceInstance(object);
    game.RoomCreationCode(CallWith("instance_deactivate_object", {double(off)}) + "popz.v\n" +
                          CallWith("instance_destroy", {100004}) + "popz.v\n");
    const RunnerRun run = game.Run();
    EXPECT_EQ(run.status, 0) << run.err << run.log;
    EXPECT_EQ(run.output, layers ? "100004\n100002\n100006\ngame end\ngame end\ngame end\ngame end\n100001\n100005\n"
                                 : "100004\n100002\n100006\ngame end\ngame end\ngame end\ngame end\n")
        << run.log;
  }
}

}  // namespace
}  // namespace instance_blackbox_test
