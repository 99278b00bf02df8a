// The hero's cost in a crowded room: one step of the hero standing on the
// floor of a room of 2,000 walls (its upkeep, movement and sprite choice,
// which probe the walls) against one whole game step of that room with the
// hero deactivated. The game runs in-process on the offscreen GL device with the
// tests' stand-in of the hero object; the benchmarks run inside its first
// step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "builtins/direct_calls.h"
#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "ratio_reporter.h"
#include "game_entries.h"
#include "run/game_step.h"
#include "run/room_run.h"
#include "run/step_seam.h"
#include "support/game_run.h"

namespace {

CInstance* s_hero = nullptr;

double Call(CInstance* self, const char* name, std::initializer_list<double> numbers) {
  int32_t id = -1;
  Function_ResolveName(name, &id);
  game::Value values[4];
  SValue* pointers[4];
  int32_t n = 0;
  for (double d : numbers) {
    values[n].SetReal(d);
    pointers[n] = values[n].get();
    ++n;
  }
  game::Value result;
  Function_CallByIndex(self, self, result.get(), n, id, pointers);
  return result.Real();
}

void Script(int32_t code, CInstance* self, std::initializer_list<SValue*> args) {
  game::Value result;
  game::CallScript(code, self, self, result.get(), args);
}

// Every placed instance deactivated; a floor, 2,000 walls in rows above it,
// the hero on the floor, the sounds and the input mapping as the game sets
// them up.
void Build() {
  CInstance* first = Run_ActiveList()->first;
  if (first != nullptr) Call(first, "instance_deactivate_all", {0});
  Run_SetRoomRequest(ROOM_REQUEST_NONE);
  int32_t walls = 0;
  for (double x = 0; x < 416; x += 16, ++walls) Direct_InstanceCreate(float(x), 160.0f, game::obj::obj_solid);
  for (int32_t k = 0; walls < 2000; ++k, ++walls)
    Direct_InstanceCreate(float((k % 100) * 16), float(-16 - (k / 100) * 16), game::obj::obj_solid);
  s_hero = Instance_FindById(Direct_InstanceCreate(100.0f, 144.0f, game::obj::obj_player));
  Call(s_hero, "math_set_epsilon", {0.00001});
  Script(game::code::init_sounds, s_hero, {});
  Script(game::code::ex_input_initialize, s_hero, {});
  for (const auto& [name, key] : {std::pair{"left", 37}, {"up", 38}, {"right", 39}, {"down", 40}, {"jump", 90},
                                  {"run", 88}}) {
    game::Value text(name), code(static_cast<double>(key)), pad(-1.0);
    Script(game::code::ex_input_create, s_hero, {text.get(), code.get(), pad.get()});
  }
}

void BM_HeroStep(benchmark::State& state) {
  for (auto _ : state) {
    Script(game::code::player_step_general, s_hero, {});
    Script(game::code::handle_action, s_hero, {});
    Script(game::code::tobbin_animations, s_hero, {});
  }
}
BENCHMARK(BM_HeroStep)->Unit(benchmark::kMicrosecond);

void BM_StepWithoutTheHero(benchmark::State& state) {
  Call(s_hero, "instance_deactivate_object", {game::obj::obj_player});
  for (auto _ : state) Run_GameStep();
  Call(s_hero, "instance_activate_object", {game::obj::obj_player});
}
BENCHMARK(BM_StepWithoutTheHero)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  test_support::GameRun run;
  symlink(VD_GAME_BUILD_DIR "/sounds", (run.GameFolder() + "/sounds").c_str());
  test_support::GameRun::Options options;
  options.from_file = true;  // the game's folder is its working directory
  options.room_started = Build;
  options.after_step = [&](int32_t) {
    if (s_hero != nullptr) benchmark::RunSpecifiedBenchmarks(&reporter);
  };
  const int code = run.Run(options);
  const RatioRow rows[] = {
      {"hero step over a game step, 2,000 walls", "BM_HeroStep", "BM_StepWithoutTheHero"}};
  PrintRatioTable(reporter, 40, "ratio", 8, rows, 3);
  benchmark::Shutdown();
  return code;
}
