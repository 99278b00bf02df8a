// The palette swap's cost: 1,000 hero sprites drawn into a surface through
// pal_swap_set (one shader switch, then every pixel searched in the palette
// column) against the same draws without it. The game runs in-process on
// the offscreen GL device; the benchmarks run inside its first step.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/value.h"
#include "game_constants.h"
#include "ratio_reporter.h"
#include "support/game_run.h"

namespace {

constexpr int32_t kDraws = 1000;

CInstance* s_self = nullptr;
int32_t s_surface = -1;

SValue Number(double d) {
  SValue v{};
  v.real = d;
  v.kind = VALUE_REAL;
  return v;
}

// A built-in or script by its function number, with number arguments.
double Invoke(int32_t id, std::initializer_list<double> numbers) {
  SValue values[8];
  SValue* pointers[8];
  int32_t n = 0;
  for (double d : numbers) {
    values[n] = Number(d);
    pointers[n] = &values[n];
    ++n;
  }
  SValue result = Number(0);
  Function_CallByIndex(s_self, s_self, &result, n, id, pointers);
  const double out = Value_ToReal(&result);
  Value_Free(&result);
  return out;
}

double Call(const char* name, std::initializer_list<double> numbers) {
  int32_t id = -1;
  Function_ResolveName(name, &id);
  return Invoke(id, numbers);
}

void Script(int32_t index, std::initializer_list<double> numbers) { Invoke(100000 + index, numbers); }

// The draws, finished by reading one pixel back.
void Draws(bool swapped) {
  Call("surface_set_target", {double(s_surface)});
  Call("draw_clear_alpha", {0, 0});
  if (swapped) Script(game::scr::pal_swap_set, {game::spr::spr_palette, 1, 0});
  for (int32_t i = 0; i < kDraws; ++i)
    Call("draw_sprite", {game::spr::spr_tobbin_jump, 0, double(16 + (i * 37) % 480), double(16 + (i * 53) % 240)});
  if (swapped) Script(game::scr::pal_swap_reset, {});
  Call("surface_reset_target", {});
  Call("surface_getpixel", {double(s_surface), 1, 1});
}

void BM_SpritesThroughThePalette(benchmark::State& state) {
  for (auto _ : state) Draws(true);
}
BENCHMARK(BM_SpritesThroughThePalette)->Unit(benchmark::kMillisecond);

void BM_SpritesPlain(benchmark::State& state) {
  for (auto _ : state) Draws(false);
}
BENCHMARK(BM_SpritesPlain)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  test_support::GameRun run;
  test_support::GameRun::Options options;
  options.after_step = [&](int32_t) {
    const std::vector<CInstance*> found = test_support::GameRun::Instances(game::obj::obj_persistent);
    if (found.empty()) return;
    s_self = found[0];
    Script(game::scr::pal_swap_init_system, {game::shd::shd_palette});
    s_surface = static_cast<int32_t>(Call("surface_create", {512, 256}));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Call("surface_free", {double(s_surface)});
  };
  const int code = run.Run(options);
  const RatioRow rows[] = {
      {"1,000 sprites, palette swap over plain", "BM_SpritesThroughThePalette", "BM_SpritesPlain"}};
  PrintRatioTable(reporter, 40, "ratio", 8, rows, 2);
  benchmark::Shutdown();
  return code;
}
