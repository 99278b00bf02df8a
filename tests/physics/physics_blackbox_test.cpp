// A room with a physics world through the built runner: a crate dropped on a
// static floor, a ghost without collision events beside it, and a
// controller that counts the game steps and the crate's collision events
// and prints where the two bodies are after two seconds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "data/object.h"
#include "support/runner_process.h"

namespace physics_blackbox_test {

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

// global.name += 1
std::string Count(const char* name) {
  return std::string("push.v global.") + name + "\npush.d 1\nadd.d.v\npop.v.v global." + name + "\n";
}

TEST(PhysicsBlackBox, ACrateRestsOnTheFloorAndAnObjectWithoutEventsFallsThrough) {
  TestGame game;
  gamedata::Sprite box;
  box.name = "spr_box";
  box.width = box.height = 16;
  box.bbox_right = box.bbox_bottom = 15;
  box.frames = {gamedata::Label{}};
  game.sprites().push_back(box);

  const int32_t crate = game.AddObject("obj_crate");
  const int32_t floor = game.AddObject("obj_floor");
  const int32_t ghost = game.AddObject("obj_ghost");
  const int32_t control = game.AddObject("obj_control");
  for (int32_t o : {crate, floor, ghost}) {
    gamedata::Object& physics = game.object(o);
    physics.sprite = 0;
    // The sprite has no texture: the bodies are not drawn.
    physics.visible = false;
    physics.uses_physics = true;
    physics.shape = 1;
    physics.points = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    physics.density = o == floor ? 0.0f : 1.0f;
  }
  game.AddEvent(crate, EVENT_COLLISION, floor, Count("hits"));
  game.AddEvent(control, EVENT_CREATE, 0,
                "push.d 0\nconv.d.v\npop.v.v global.steps\npush.d 0\nconv.d.v\npop.v.v global.hits\n");
  game.AddEvent(control, EVENT_STEP, 0,
                ".builtin y\n" + Count("steps") + "push.v global.steps\npush.d 120\nset.d.v eq\nbf done\n" +
                    // The crate's and the ghost's y, rounded, and the events.
                    "push.v 0.y\ncall.i round(argc=1)\n" + kShow + "push.v 2.y\ncall.i round(argc=1)\n" + kShow +
                    "push.v global.hits\n" + kShow + "call.i game_end(argc=0)\npopz.v\ndone:\n");

  gamedata::Room& room = game.room();
  room.speed = 60;
  room.physics = true;
  room.gravity_x = 0.0f;
  room.gravity_y = 10.0f;
  room.pixels_to_metres = 0.05f;
  game.PlaceInstance(control);
  game.PlaceInstance(crate, 100, 50);
  game.PlaceInstance(ghost, 140, 50);
  // The floor is one box stretched 8 times: x from 36 to 164, its top at
  // y = 200.
  game.PlaceInstance(floor, 36, 200);
  room.instances.back().scale_x = 8.0f;
  game.RunSteps();

  const RunnerRun run = game.Run();
  ASSERT_EQ(run.status, 0) << run.err << run.log;
  std::istringstream lines(run.output);
  double crateY = 0, ghostY = 0, hits = 0;
  ASSERT_TRUE(lines >> crateY >> ghostY >> hits) << run.output << run.log;
  EXPECT_NEAR(crateY, 200 - 16, 1.0) << "resting within a pixel on the floor";
  // Two seconds of free fall at 10 m/s^2 are 20 m, 400 pixels.
  EXPECT_GT(ghostY, 300) << "the ghost passes through the floor";
  // The crate falls for about 1.2 s, then touches the floor in every step.
  EXPECT_GT(hits, 30);
  EXPECT_LE(hits, 120) << "at most one event per game step";
}

}  // namespace
}  // namespace physics_blackbox_test
