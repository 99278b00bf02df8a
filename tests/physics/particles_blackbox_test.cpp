// Particles through the built runner: a controller fills a box group and
// a lone particle in a room with a physics world, prints the counts, lets
// a second of steps pass and prints where the group's centre went and how
// many particles are left after one was deleted.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/object.h"
#include "support/runner_process.h"

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double n) { return "push.d " + std::to_string(n) + "\nconv.d.v\n"; }

// A call with the arguments in order (pushed last first).
std::string Call(const std::string& name, const std::vector<double>& args) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += Number(*it);
  return code + "call.i " + name + "(argc=" + std::to_string(args.size()) + ")\n";
}

std::string Count(const char* name) {
  return std::string("push.v global.") + name + "\npush.d 1\nadd.d.v\npop.v.v global." + name + "\n";
}

TEST(ParticlesBlackBox, AGroupFallsAndADeletedParticleGoesAtTheNextStep) {
  TestGame game;
  const int32_t control = game.AddObject("obj_control");
  game.AddEvent(control, EVENT_CREATE, 0,
                "push.d 0\nconv.d.v\npop.v.v global.steps\n" + Call("physics_particle_set_radius", {2}) + "popz.v\n" +
                    Call("physics_particle_group_begin", {0, 0, 100, 50, 0, 0, 0, 0, 255, 1, 1, 0}) + "popz.v\n" +
                    Call("physics_particle_group_box", {7, 7}) + "popz.v\n" +
                    Call("physics_particle_group_end", {}) + "pop.v.v global.g\n" +
                    Call("physics_particle_create", {4, 10, 10, 0, 0, 0, 1, 7}) + "popz.v\n" +
                    "push.v global.g\ncall.i physics_particle_group_count(argc=1)\n" + kShow +
                    Call("physics_particle_count", {}) + kShow);
  game.AddEvent(control, EVENT_STEP, 0,
                ".builtin y\n" + Count("steps") + "push.v global.steps\npush.d 60\nset.d.v eq\nbf done\n" +
                    "push.v global.g\ncall.i physics_particle_group_get_centre_y(argc=1)\ncall.i round(argc=1)\n" +
                    kShow + Call("physics_particle_delete", {0}) + "popz.v\n" + Call("physics_particle_count", {}) +
                    kShow + "call.i game_end(argc=0)\npopz.v\ndone:\n");
  gamedata::Room& room = game.room();
  room.speed = 60;
  room.physics = true;
  room.gravity_x = 0.0f;
  room.gravity_y = 10.0f;
  room.pixels_to_metres = 0.1f;
  game.PlaceInstance(control);
  game.RunSteps();

  const RunnerRun run = game.Run();
  ASSERT_EQ(run.status, 0) << run.err << run.log;
  std::istringstream lines(run.output);
  double groupCount = 0, count = 0, centreY = 0, afterDelete = 0;
  ASSERT_TRUE(lines >> groupCount >> count >> centreY >> afterDelete) << run.output << run.log;
  // A 14 x 14 pixel box, 3 pixels apart: 5 x 5 particles, and the lone one.
  EXPECT_EQ(groupCount, 25);
  EXPECT_EQ(count, 26);
  // A second of free fall at 10 m/s^2: 5 m, 50 pixels.
  EXPECT_NEAR(centreY, 100, 3);
  // The deleted particle is still counted until the next step.
  EXPECT_EQ(afterDelete, 26);
}

}  // namespace
