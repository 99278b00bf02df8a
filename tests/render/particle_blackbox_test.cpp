// The particle built-ins and the preset effects through the built runner:
// a room's creation code makes systems, types, particles and emitters,
// updates them and prints what they hold.
#include <gtest/gtest.h>

#include <string>

#include "builtins/blackbox_calls.h"
#include "support/runner_process.h"

namespace {

using blackbox::Do;
using blackbox::G;
using blackbox::N;
using blackbox::S;
using blackbox::Show;
using blackbox::Store;

TEST(ParticleBlackBox, SystemsTypesEmittersAndEffectsAnswerThroughTheRunner) {
  TestGame game;
  // The script is built as one string and runs in that order. A life of exactly 3 steps makes the
  // result certain: the 4 particles are gone after the third update.
  std::string code = Store("sys", "part_system_create", {}) + Store("t", "part_type_create", {}) +
                     Do("part_type_life", {G("t"), N(3), N(3)}) +
                     Do("part_particles_create", {G("sys"), N(10), N(10), G("t"), N(4)}) +
                     Show("part_particles_count", {G("sys")});
  // Adds three update calls to the script text; nothing runs until game.Run().
  for (int i = 0; i < 3; ++i) code += Do("part_system_update", {G("sys")});
  code += Show("part_particles_count", {G("sys")}) +
          // A type that does not exist.
          Do("part_particles_create", {G("sys"), N(0), N(0), N(9), N(1)}) +
          // An emitter bursting into a line.
          Store("e", "part_emitter_create", {G("sys")}) + Do("part_type_life", {G("t"), N(50), N(50)}) +
          Do("part_emitter_region", {G("sys"), G("e"), N(0), N(100), N(0), N(0), N(3), N(0)}) +
          Do("part_emitter_burst", {G("sys"), G("e"), G("t"), N(6)}) + Show("part_particles_count", {G("sys")}) +
          Show("part_emitter_exists", {G("sys"), G("e")}) +
          // A small firework above everything: the effect systems follow
          // the script's.
          Do("effect_create_above", {N(3), N(50), N(50), N(0), N(255)}) + Show("part_particles_count", {N(2)}) +
          Do("effect_clear", {}) + Show("part_particles_count", {N(2)}) + Do("part_type_destroy", {G("t")}) +
          Show("part_type_exists", {G("t")}) + Show("part_system_exists", {N(7)});
  game.RoomCreationCode(code);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // One line for each value shown, plus the message for type 9, after which the script goes on.
  // The firework adds 75 particles to system 2, and the clear brings them back to 0. The last two
  // zeros are the destroyed type and the unknown system 7.
  EXPECT_EQ(run.output, "4\n0\npart_particles_create :: particle type does not exist!\n6\n1\n75\n0\n0\n0\n") << run.log;
}

TEST(ParticleBlackBox, LayerSystemsAreFoundByLayerNameOrId) {
  TestGame game(gamedata::Format{16, true});
  gamedata::Room& room = game.room();
  room.layer_version = 2;
  gamedata::RoomLayer effects, front;
  effects.name = "Effects";
  effects.id = 5;
  effects.depth = 100;
  front.name = "Front";
  front.id = 6;
  front.depth = -100;
  // The ids and depths of the two layers differ, so the 5 and the 6 in the output can only be
  // layer ids.
  room.layers = std::vector<gamedata::RoomLayer>{effects, front};
  game.RoomCreationCode(Store("sys", "part_system_create_layer", {S("effects")}) +
                        Do("show_debug_message", {G("sys")}) + Show("part_system_get_layer", {G("sys")}) +
                        Show("part_system_layer", {G("sys"), N(6)}) + Show("part_system_get_layer", {G("sys")}) +
                        Show("part_system_create_layer", {S("nowhere"), N(1)}));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // The first 0 is the id of the new system. "effects" finds the layer "Effects", so case does not
  // count, and gives layer 5. Moving the system prints -1 as its result although it works, as the
  // 6 after it shows. The final -1 is the refusal of an unknown layer name.
  EXPECT_EQ(run.output, "0\n5\n-1\n6\n-1\n") << run.log;
}

}  // namespace
