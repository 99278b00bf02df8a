// The particle built-ins and the preset effects through the built runner:
// a room's creation code makes systems, types, particles and emitters,
// updates them and prints what they hold.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "support/runner_process.h"

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Num(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }
std::string Text(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }
std::string Global(const char* name) { return std::string("push.v global.") + name + "\n"; }
// A call with its arguments pushed from the last to the first.
std::string Call(const char* name, std::initializer_list<std::string> args) {
  std::string code;
  for (auto it = std::rbegin(args); it != std::rend(args); ++it) code += *it;
  return code + "call.i " + name + "(argc=" + std::to_string(args.size()) + ")\n";
}
std::string Do(const char* name, std::initializer_list<std::string> args) { return Call(name, args) + "popz.v\n"; }
std::string Show(const std::string& value) { return value + kShow; }
std::string Keep(const char* name, const std::string& value) { return value + "pop.v.v global." + name + "\n"; }

TEST(ParticleBlackBox, SystemsTypesEmittersAndEffectsAnswerThroughTheRunner) {
  TestGame game;
  std::string code = Keep("sys", Call("part_system_create", {})) + Keep("t", Call("part_type_create", {})) +
                     Do("part_type_life", {Global("t"), Num(3), Num(3)}) +
                     Do("part_particles_create", {Global("sys"), Num(10), Num(10), Global("t"), Num(4)}) +
                     Show(Call("part_particles_count", {Global("sys")}));
  for (int i = 0; i < 3; ++i) code += Do("part_system_update", {Global("sys")});
  code += Show(Call("part_particles_count", {Global("sys")})) +
          // A type that does not exist.
          Do("part_particles_create", {Global("sys"), Num(0), Num(0), Num(9), Num(1)}) +
          // An emitter bursting into a line.
          Keep("e", Call("part_emitter_create", {Global("sys")})) +
          Do("part_type_life", {Global("t"), Num(50), Num(50)}) +
          Do("part_emitter_region", {Global("sys"), Global("e"), Num(0), Num(100), Num(0), Num(0), Num(3), Num(0)}) +
          Do("part_emitter_burst", {Global("sys"), Global("e"), Global("t"), Num(6)}) +
          Show(Call("part_particles_count", {Global("sys")})) +
          Show(Call("part_emitter_exists", {Global("sys"), Global("e")})) +
          // A small firework above everything: the effect systems follow
          // the script's.
          Do("effect_create_above", {Num(3), Num(50), Num(50), Num(0), Num(255)}) +
          Show(Call("part_particles_count", {Num(2)})) + Do("effect_clear", {}) +
          Show(Call("part_particles_count", {Num(2)})) + Do("part_type_destroy", {Global("t")}) +
          Show(Call("part_type_exists", {Global("t")})) + Show(Call("part_system_exists", {Num(7)}));
  game.RoomCreationCode(code);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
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
  room.layers = std::vector<gamedata::RoomLayer>{effects, front};
  game.RoomCreationCode(Keep("sys", Call("part_system_create_layer", {Text("effects")})) + Show(Global("sys")) +
                        Show(Call("part_system_get_layer", {Global("sys")})) +
                        Show(Call("part_system_layer", {Global("sys"), Num(6)})) +
                        Show(Call("part_system_get_layer", {Global("sys")})) +
                        Show(Call("part_system_create_layer", {Text("nowhere"), Num(1)})));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "0\n5\n-1\n6\n-1\n") << run.log;
}

}  // namespace
