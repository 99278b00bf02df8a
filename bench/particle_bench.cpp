// Particles and tilemaps. One update of a system of 10,000 particles that
// move with wiggles and gravity, against 10,000 that stand still (the cost
// of the motion in the update), in nanoseconds per particle. The tilemap
// fast path over a 1600 x 1600 view of 16-pixel tiles (10,201 visible
// cells of a 1000 x 1000 map) written into the batch of the real GL device
// (and given back, so the device draws none of it), against the same cells
// written one tile word at a time, in nanoseconds per visible cell; and
// the fast path drawn by the device (Mesa's software rasteriser here).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "data/background.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/prepare_game.h"
#include "data/texture_pages.h"
#include "gamedata/writer.h"
#include "gl_window.h"
#include "ratio_reporter.h"
#include "render/batch.h"
#include "render/draw_pass.h"
#include "render/layer_draw.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "render/transforms.h"
#include "run/layers.h"

namespace {

constexpr int32_t kParticles = 10000;
constexpr int32_t kWindow = 320;
constexpr int32_t kView = 1600;
constexpr int32_t kMap = 1000;
constexpr int32_t kTile = 16;
constexpr int32_t kVisibleCells = (kView / kTile + 1) * (kView / kTile + 1);

// A system of particles that live through every update.
int32_t MakeSystem(bool moving) {
  static DummyConsole quiet;
  g_RunnerLog = g_DebugConsole = &quiet;
  MemoryManager::Init();
  Particle_ResetAll();
  Random_SetSeed(1);
  const int32_t system = ParticleSystem_Create(-1, true), type = ParticleType_Create();
  ParticleType_SetLife(type, 1000000000, 1000000000);
  if (moving) {
    ParticleType_SetSpeed(type, 1.0f, 3.0f, 0.0f, 0.5f);
    ParticleType_SetDirection(type, 0.0f, 360.0f, 0.5f, 10.0f);
    ParticleType_SetGravity(type, 0.01f, 270.0f);
    ParticleType_SetSize(type, 0.5f, 1.0f, 0.0f, 0.0f);
    ParticleType_SetColour3(type, 0xFF, 0xFF00, 0xFF0000);
    ParticleType_SetAlpha3(type, 1.0f, 0.5f, 0.0f);
  }
  ParticleSystem_CreateParticles(system, 100.0f, 100.0f, type, kParticles);
  return system;
}

void Update(benchmark::State& state, bool moving) {
  const int32_t system = MakeSystem(moving);
  for (auto _ : state) ParticleSystem_Update(system);
  state.SetItemsProcessed(state.iterations() * kParticles);
  Particle_ResetAll();
}
void BM_UpdateMoving(benchmark::State& state) { Update(state, true); }
void BM_UpdateStill(benchmark::State& state) { Update(state, false); }
BENCHMARK(BM_UpdateMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateStill)->Unit(benchmark::kMicrosecond);

// ---- the tilemap: a tileset of two 16-pixel tiles (0 empty, 1 white)

std::vector<uint8_t> s_image;
std::vector<uint32_t> s_cells;
CLayerTilemapElement s_map;

std::vector<uint8_t> BuildImage() {
  gamedata::Writer w(gamedata::Format{16, true});
  gamedata::GeneralInfo info;
  info.major = 2;
  w.AddGen8(info);
  const gamedata::Label sheet = w.NewLabel("sheet");
  gamedata::Background tileset;
  tileset.name = "ts_bench";
  tileset.sheet = sheet;
  tileset.tile_version = 2;
  tileset.tile_width = tileset.tile_height = kTile;
  tileset.tile_fields[2] = 2;
  tileset.frames_per_tile = 1;
  tileset.tile_count = 2;
  tileset.frames = {0, 1};
  w.AddBgnd({tileset});
  w.AddTpag({gamedata::TexturePageEntry{0, 0, 32, 16, 0, 0, 32, 16, 32, 16, 0, sheet}});
  w.AddTxtr({gamedata::TexturePage{0, 0, gamedata::RawImage(32, 16, 0, std::vector<uint8_t>(32 * 16 * 4, 0xFF))}});
  w.AddStrg();
  return w.Build();
}

bool StartTilemap() {
  static bool started = false, ok = false;
  if (started) return ok;
  started = true;
  static DummyConsole quiet;
  g_RunnerLog = g_StartupConsole = g_DebugConsole = &quiet;
  if (!Bench_StartDevice(kWindow, [] { Render_Install(); })) return false;
  Render_StartRun();
  GameResources_Init();
  TexturePages_Init();
  s_image = BuildImage();
  GameData_SetImage(s_image.data(), static_cast<uint32_t>(s_image.size()));
  Code_Load(s_image.data(), static_cast<uint32_t>(s_image.size()));
  if (!LoadGameData()) return false;
  s_cells.assign(static_cast<size_t>(kMap) * kMap, 1u);
  s_map.m_tileset = 0;
  s_map.m_width = s_map.m_height = kMap;
  s_map.m_cells = s_cells.data();
  ok = Background_Data(0) != nullptr;
  return ok;
}

// The frame around a bench's drawing: begun with the view, ended with one
// pixel read back so the device's work is inside the time.
void BeginFrame() {
  Graphics_BeginFrame();
  Graphics_SetViewArea(1000, 1000, kView, kView, 0);
}
void EndFrame() {
  Graphics_EndFrame(false);
  uint32_t pixel = 0;
  Graphics_Device()->ReadBackBuffer(0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

const SDrawRect kRect{1000, 1000, 1000 + kView, 1000 + kView};

void BM_TilemapFastPath(benchmark::State& state) {
  if (!StartTilemap()) {
    state.SkipWithError("no GL device");
    return;
  }
  BeginFrame();
  for (auto _ : state) {
    Tilemap_Draw(kRect, nullptr, &s_map, 0.0f, 0.0f, 0.0f);
    Graphics_ReleaseVerts(kVisibleCells * 6);
  }
  EndFrame();
  state.SetItemsProcessed(state.iterations() * kVisibleCells);
}
BENCHMARK(BM_TilemapFastPath)->Unit(benchmark::kMicrosecond);

void BM_TilemapDrawn(benchmark::State& state) {
  if (!StartTilemap()) {
    state.SkipWithError("no GL device");
    return;
  }
  BeginFrame();
  for (auto _ : state) {
    Tilemap_Draw(kRect, nullptr, &s_map, 0.0f, 0.0f, 0.0f);
    Graphics_Flush();
  }
  EndFrame();
  state.SetItemsProcessed(state.iterations() * kVisibleCells);
}
BENCHMARK(BM_TilemapDrawn)->Unit(benchmark::kMicrosecond);

void BM_TilesOneByOne(benchmark::State& state) {
  if (!StartTilemap()) {
    state.SkipWithError("no GL device");
    return;
  }
  const int32_t first = 1000 / kTile, last = (1000 + kView) / kTile;
  BeginFrame();
  for (auto _ : state) {
    for (int32_t row = first; row <= last; ++row)
      for (int32_t column = first; column <= last; ++column)
        Tile_Draw(0, 1, 0, static_cast<float>(column * kTile), static_cast<float>(row * kTile), 0.0f);
    Graphics_ReleaseVerts(kVisibleCells * 6);
  }
  EndFrame();
  state.SetItemsProcessed(state.iterations() * kVisibleCells);
}
BENCHMARK(BM_TilesOneByOne)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double moving = reporter.times["BM_UpdateMoving"], still = reporter.times["BM_UpdateStill"];
  std::printf(
      "\nOne update of %d particles: %.1f ns per moving particle, %.1f ns per still one (moving / still = %.2f)\n",
      kParticles, moving * 1000.0 / kParticles, still * 1000.0 / kParticles,
      reporter.Ratio("BM_UpdateMoving", "BM_UpdateStill"));
  const double fast = reporter.times["BM_TilemapFastPath"], single = reporter.times["BM_TilesOneByOne"];
  const double drawn = reporter.times["BM_TilemapDrawn"];
  std::printf(
      "A tilemap's %d visible cells written into the batch: %.1f ns per cell on the fast path, %.1f ns per cell "
      "one tile word at a time (one by one / fast path = %.2f); drawn by the device %.1f ns per cell (drawn / "
      "written = %.1f)\n",
      kVisibleCells, fast * 1000.0 / kVisibleCells, single * 1000.0 / kVisibleCells,
      reporter.Ratio("BM_TilesOneByOne", "BM_TilemapFastPath"), drawn * 1000.0 / kVisibleCells,
      reporter.Ratio("BM_TilemapDrawn", "BM_TilemapFastPath"));
  benchmark::Shutdown();
  return 0;
}
