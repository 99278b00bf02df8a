// The collision, motion and action built-ins through the built runner:
// bytecode in a mover's create event and the room's creation code that asks
// about a solid wall, moves into contact, snaps, moves relatively and runs a
// script through the action library, with its printed output checked.
#include <gtest/gtest.h>

#include <string>

#include "blackbox_calls.h"
#include "data/object.h"
#include "support/runner_process.h"

namespace {

using blackbox::Do;
using blackbox::N;
using blackbox::S;
using blackbox::Show;

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string ShowVariable(const char* name) { return std::string("push.v self.") + name + "\n" + kShow; }

TEST(ActionBlackBox, AMoverMeetsAWallAndRunsAScriptThroughTheActions) {
  TestGame game;
  gamedata::Sprite box;
  box.name = "spr_box";
  box.width = box.height = 16;
  box.bbox_right = box.bbox_bottom = 15;
  box.frames = {gamedata::Label{}};
  game.sprites().push_back(box);
  const int32_t script =
      game.AddScript("scr_args", ".builtin argument0 argument1 argument2 argument3 argument4\n" +
                                     ShowVariable("argument0") + ShowVariable("argument1") + ShowVariable("argument2") +
                                     ShowVariable("argument3") + ShowVariable("argument4"));
  const int32_t wall = game.AddObject("obj_wall");
  const int32_t mover = game.AddObject("obj_mover");
  for (int32_t o : {wall, mover}) {
    game.object(o).sprite = 0;
    game.object(o).visible = false;
  }
  game.object(wall).solid = true;
  game.AddEvent(
      mover, EVENT_CREATE, 0,
      ".builtin x argument_relative\n" +                         //
          Show("place_free", {N(100), N(0)}) +                    // the wall is solid
          Show("place_empty", {N(50), N(50)}) +                   //
          Show("collision_point", {N(15), N(0), N(-3), N(0), N(1)}) +  // only itself there
          Show("collision_point", {N(100), N(0), N(-3), N(0), N(0)}) +  // the wall's id
          Show("position_meeting", {N(100), N(15), N(wall)}) +    //
          Do("move_contact_solid", {N(0), N(0)}) + ShowVariable("x") +  //
          Show("distance_to_object", {N(wall)}) +                 //
          Do("move_snap", {N(16), N(16)}) + ShowVariable("x") +   //
          Do("action_set_relative", {N(1)}) + Do("action_move_to", {N(4), N(0)}) + ShowVariable("x") +
          Show("action_execute_script", {N(script), S("a"), S("b"), S("c"), S("d"), S("e")}) +
          ShowVariable("argument_relative"));
  game.PlaceInstance(wall, 100, 0);
  game.PlaceInstance(mover, 0, 0);
  game.RoomCreationCode(".builtin argument_relative\n" + ShowVariable("argument_relative") +  //
                        Show("point_in_triangle", {N(0), N(0), N(0), N(0), N(10), N(0), N(0), N(10)}) +
                        Show("rectangle_in_rectangle", {N(-5), N(-5), N(20), N(20), N(0), N(0), N(10), N(10)}) +
                        Show("action_if_variable", {N(1), N(1.0000000000001), N(0)}) +
                        Show("action_if_variable", {S("a"), S("b"), N(1)}) +
                        Show("action_if_dice", {N(1)}) + Show("mp_grid_create", {N(0), N(0), N(4), N(4), N(16), N(16)}) +
                        Do("mp_linear_path", {N(9), N(10), N(10), N(2), N(0)}) +
                        Show("instance_number", {N(mover)}));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output,
            "0\n1\n"          // place_free, place_empty
            "-4\n100001\n"    // collision_point
            "1\n"             // position_meeting
            "84\n1\n80\n84\n"  // contact, distance, snap, relative move
            "a\nb\nc\nd\ne\n"
            "undefined\n"     // the script's result
            "1\n"             // relative inside the event
            "0\n"             // and not after it
            "1\n2\n1\n1\n1\n0\n1\n")
      << run.log;
  EXPECT_NE(run.log.find("Trying to assign to a non-existing path."), std::string::npos) << run.log;
}

}  // namespace
