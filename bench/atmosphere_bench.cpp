// The level atmosphere's cost per frame, as ratios to the same room's frame
// without it: 50 coins drawn into a view-sized surface, then (1) the
// underground light pass over the 50 lit coins and the darkness drawn at
// the highest graphics level, (2) the parallax scenery and the rain's veil
// and streaks. The game runs in-process on the offscreen GL device; the
// benchmarks run inside its first step.
#include <benchmark/benchmark.h>

#include <vector>

#include "builtins/direct_calls.h"
#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/instance_lists.h"
#include "core/value.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "ratio_reporter.h"
#include "support/game_run.h"

namespace {

constexpr int32_t kLit = 50;

CInstance* s_self = nullptr;
CInstance* s_underground = nullptr;
CInstance* s_scenery = nullptr;
CInstance* s_rain = nullptr;
std::vector<CInstance*> s_coins;
int32_t s_surface = -1;

double Call(const char* name, std::initializer_list<double> numbers) {
  int32_t id = -1;
  Function_ResolveName(name, &id);
  SValue values[12];
  SValue* pointers[12];
  int32_t n = 0;
  for (double d : numbers) {
    values[n] = SValue{};
    values[n].real = d;
    values[n].kind = VALUE_REAL;
    pointers[n] = &values[n];
    ++n;
  }
  SValue result{};
  result.kind = VALUE_REAL;
  Function_CallByIndex(s_self, s_self, &result, n, id, pointers);
  const double out = Value_ToReal(&result);
  Value_Free(&result);
  return out;
}

CInstance* Make(double x, double y, int32_t object) {
  return Instance_FindById(Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(y), object));
}

enum class Extra { kNone, kUnderground, kParallaxRain };

// One frame of the room: the atmosphere's steps, then its drawing around
// the coins in depth order, finished by reading one pixel back.
void Frame(Extra extra) {
  if (extra == Extra::kUnderground) vdl_Object_obj_underground_Step_0(s_underground, s_underground);
  Call("surface_set_target", {double(s_surface)});
  Call("draw_clear_alpha", {0, 1});
  if (extra == Extra::kParallaxRain) vdl_Object_obj_parallax_Draw_0(s_scenery, s_scenery);
  for (CInstance* coin : s_coins) Call("draw_sprite", {game::spr::spr_coin, 0, coin->x, coin->y});
  if (extra == Extra::kUnderground) vdl_Object_obj_underground_Draw_0(s_underground, s_underground);
  if (extra == Extra::kParallaxRain) vdl_Object_obj_rain_Draw_0(s_rain, s_rain);
  Call("surface_reset_target", {});
  Call("surface_getpixel", {double(s_surface), 1, 1});
}

void BM_FramePlain(benchmark::State& state) {
  for (auto _ : state) Frame(Extra::kNone);
}
BENCHMARK(BM_FramePlain)->Unit(benchmark::kMillisecond);

void BM_FrameUnderground(benchmark::State& state) {
  for (auto _ : state) Frame(Extra::kUnderground);
}
BENCHMARK(BM_FrameUnderground)->Unit(benchmark::kMillisecond);

// Outdoors: the underground instance set aside, so the scenery draws its
// outdoor layers.
void BM_FrameParallaxRain(benchmark::State& state) {
  Call("instance_deactivate_object", {game::obj::obj_underground});
  for (auto _ : state) Frame(Extra::kParallaxRain);
  Call("instance_activate_object", {game::obj::obj_underground});
}
BENCHMARK(BM_FrameParallaxRain)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  test_support::GameRun run;
  test_support::GameRun::Options options;
  options.after_step = [&](int32_t) {
    const std::vector<CInstance*> found = test_support::GameRun::Instances(game::obj::obj_persistent);
    if (found.empty() || s_self != nullptr) return;
    s_self = found[0];
    game::AssignReal(game::GlobalSlot(game::gv::effects), 2);
    game::AssignReal(game::GlobalSlot(game::gv::frames), 0);
    game::WriteBuiltin(s_self, game::bv::view_enabled, ARRAY_INDEX_WHOLE, 1);
    game::WriteBuiltin(s_self, game::bv::view_wview, 0, 416);
    game::WriteBuiltin(s_self, game::bv::view_hview, 0, 240);
    for (int32_t k = 0; k < kLit; ++k) s_coins.push_back(Make(16 + (k % 10) * 40, 16 + (k / 10) * 44, game::obj::obj_coin));
    s_underground = Make(16, 0, game::obj::obj_underground);
    vdl_Object_obj_underground_Alarm_0(s_underground, s_underground);
    s_scenery = Make(0, 0, game::obj::obj_parallax);
    s_rain = Make(0, 0, game::obj::obj_rain);
    s_surface = static_cast<int32_t>(Call("surface_create", {416, 240}));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Call("surface_free", {double(s_surface)});
  };
  const int code = run.Run(options);
  const RatioRow rows[] = {{"underground, 50 lights, over plain", "BM_FrameUnderground", "BM_FramePlain"},
                           {"parallax and rain over plain", "BM_FrameParallaxRain", "BM_FramePlain"}};
  PrintRatioTable(reporter, 40, "ratio", 8, rows, 2);
  benchmark::Shutdown();
  return code;
}
