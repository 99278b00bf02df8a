// Precise instance-to-instance collision of two 64 x 64 game-data sprites,
// one CInstance::CollisionInstance call per iteration (time per iteration =
// nanoseconds per test). The sprites come from a writer-built "SPRT" chunk
// with packed masks, read by the chunk walk, as the game's do.
//
// Cases: the boxes alone (precise not asked); two solid sprites (the first
// pixel hits); two complementary checkerboards at the same place (every
// pixel of the 64 x 64 overlap is scanned, none meets: the plain integer
// mapping); the left and right halves of a frame, scaled by 1.5 (the scaled
// mapping over a 96 x 96 overlap) and turned by 30 degrees (the rotated
// mapping). The last table gives each case's time over the box-only test.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/instance.h"
#include "data/game_data.h"
#include "data/sprite.h"
#include "gamedata/writer.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kSide = 64;
enum : int32_t { kSolid, kChecker, kAntiChecker, kLeft, kRight };

std::vector<uint8_t> Mask(bool (*solid)(int32_t x, int32_t y)) {
  std::vector<uint8_t> mask(kSide * kSide);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) mask[y * kSide + x] = solid(x, y) ? 1 : 0;
  }
  return mask;
}

std::vector<uint8_t> Image() {
  gamedata::Writer w;
  std::vector<std::optional<gamedata::Sprite>> sprites;
  const std::pair<const char*, bool (*)(int32_t, int32_t)> kinds[] = {
      {"spr_solid", [](int32_t, int32_t) { return true; }},
      {"spr_checker", [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
      {"spr_anti_checker", [](int32_t x, int32_t y) { return (x + y) % 2 == 1; }},
      {"spr_left", [](int32_t x, int32_t) { return x < kSide / 2; }},
      {"spr_right", [](int32_t x, int32_t) { return x >= kSide / 2; }},
  };
  for (const auto& [name, solid] : kinds) {
    gamedata::Sprite s;
    s.name = name;
    s.width = s.height = kSide;
    s.bbox_right = s.bbox_bottom = kSide - 1;
    s.origin_x = s.origin_y = kSide / 2;
    s.frames = {gamedata::Label{}};
    s.masks = {Mask(solid)};
    sprites.push_back(s);
  }
  w.AddSprt(sprites);
  w.AddStrg();
  return w.Build();
}

struct World {
  World() : image(Image()) {
    g_RunnerLog = &quiet;
    Sprite_Init();
    GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
    loaded = LoadGameData();
  }
  ~World() {
    Runner_FreeGameData();
    g_RunnerLog = log;
  }
  DummyConsole quiet;
  tagIConsole* log = g_RunnerLog;
  std::vector<uint8_t> image;
  bool loaded = false;
};

World& TheWorld() {
  static World world;
  return world;
}

void Collide(benchmark::State& state, int32_t spriteA, int32_t spriteB, float scale, float angle, bool precise,
             bool expected) {
  if (!TheWorld().loaded) {
    state.SkipWithError("the sprites did not load");
    return;
  }
  CInstance a(100, 100, 100001, -1, false), b(100, 100, 100002, -1, false);
  for (CInstance* inst : {&a, &b}) {
    inst->SetImageXScale(scale);
    inst->SetImageYScale(scale);
    inst->SetImageAngle(angle);
  }
  a.SetSpriteIndex(spriteA);
  a.SetMaskIndex(-1);
  b.SetSpriteIndex(spriteB);
  b.SetMaskIndex(-1);
  if (a.CollisionInstance(&b, precise) != expected) {
    state.SkipWithError("unexpected answer");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(a.CollisionInstance(&b, precise));
  const SBoundingBox& box = a.m_bbox;
  state.counters["overlap_px"] = double(box.right - box.left + 1) * double(box.bottom - box.top + 1);
}

void BoxesOnly(benchmark::State& state) { Collide(state, kChecker, kAntiChecker, 1, 0, false, true); }
void SolidHit(benchmark::State& state) { Collide(state, kSolid, kSolid, 1, 0, true, true); }
void CheckerMiss(benchmark::State& state) { Collide(state, kChecker, kAntiChecker, 1, 0, true, false); }
void HalvesScaledMiss(benchmark::State& state) { Collide(state, kLeft, kRight, 1.5f, 0, true, false); }
void HalvesRotatedMiss(benchmark::State& state) { Collide(state, kLeft, kRight, 1, 30, true, false); }

BENCHMARK(BoxesOnly)->Unit(benchmark::kNanosecond);
BENCHMARK(SolidHit)->Unit(benchmark::kNanosecond);
BENCHMARK(CheckerMiss)->Unit(benchmark::kNanosecond);
BENCHMARK(HalvesScaledMiss)->Unit(benchmark::kNanosecond);
BENCHMARK(HalvesRotatedMiss)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto base = reporter.times.find("BoxesOnly");
  if (base != reporter.times.end()) {
    std::printf("\n%-20s %14s %18s\n", "case", "ns per test", "x the box test");
    for (const char* name : {"BoxesOnly", "SolidHit", "CheckerMiss", "HalvesScaledMiss", "HalvesRotatedMiss"}) {
      auto found = reporter.times.find(name);
      if (found == reporter.times.end()) continue;
      std::printf("%-20s %14.1f %18.1f\n", name, found->second * 1e9, found->second / base->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
