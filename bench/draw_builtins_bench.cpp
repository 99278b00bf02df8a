// 10,000 draw_sprite calls in a frame through the built-in (by function
// number, as compiled code calls it: the arguments read, the sub-image rule,
// the missing-sprite test) against the same 10,000 frames drawn through the
// sprite operation directly, on the real GL device (SDL's offscreen driver),
// the frames small enough that the calls' own cost shows.
// Each frame ends by reading one pixel back, so the GPU's work is inside the
// time. Reported in microseconds per frame, with the built-in's cost as a
// ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "builtins/graphic_functions.h"
#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/function_call.h"
#include "core/instance.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/prepare_game.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "gamedata/writer.h"
#include "gl_window.h"
#include "ratio_reporter.h"
#include "render/renderer.h"
#include "render/transforms.h"

namespace {

constexpr int32_t kDraws = 10000;
constexpr int32_t kSize = 320;
// Frames of 2 x 2 pixels, so that the rasteriser's work does not hide the
// calls'.
constexpr int16_t kSide = 2;

std::vector<uint8_t> s_image;

std::vector<uint8_t> BuildImage() {
  gamedata::Writer w;
  w.AddGen8(gamedata::GeneralInfo{});
  std::vector<gamedata::Label> frames = {w.NewLabel("f0"), w.NewLabel("f1")};
  gamedata::Sprite sprite;
  sprite.name = "spr_bench";
  sprite.width = sprite.height = kSide;
  sprite.bbox_right = sprite.bbox_bottom = kSide - 1;
  sprite.frames = frames;
  w.AddSprt({sprite});
  std::vector<std::optional<gamedata::TexturePageEntry>> entries;
  for (int16_t i = 0; i < 2; ++i)
    entries.push_back(gamedata::TexturePageEntry{static_cast<int16_t>(kSide * i), 0, kSide, kSide, 0, 0, kSide, kSide,
                                                 kSide, kSide, 0, frames[size_t(i)]});
  w.AddTpag(entries);
  std::vector<uint8_t> pixels(2 * kSide * kSide * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7);
  w.AddTxtr({gamedata::TexturePage{0, 0, gamedata::RawImage(2 * kSide, kSide, 0, pixels)}});
  w.AddStrg();
  return w.Build();
}

bool Start() {
  static bool started = false, ok = false;
  if (started) return ok;
  started = true;
  s_image = BuildImage();
  if (!Bench_StartWithImage(kSize, s_image)) return false;
  Function_FreeAll();
  Graphic_InitFunctions();
  ok = Sprite_Data(0) != nullptr;
  return ok;
}

// The places of the draws, the same in both benchmarks.
float X(int32_t i) { return static_cast<float>((i * 37) % (kSize - kSide)); }
float Y(int32_t i) { return static_cast<float>((i * 53) % (kSize - kSide)); }

void BeginFrame() {
  Graphics_BeginFrame();
  Graphics_SetViewArea(0, 0, kSize, kSize, 0);
}

void EndFrame() {
  Graphics_EndFrame(false);
  uint32_t pixel = 0;
  Graphics_Device()->ReadBackBuffer(0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

SValue Number(double x) {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_REAL;
  value.real = x;
  return value;
}

void BM_DrawSpriteBuiltin(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL device");
    return;
  }
  int32_t id = -1;
  Function_ResolveName("draw_sprite", &id);
  // The sub-image -1: the calling instance's image_index, 1.
  CInstance self(0.0f, 0.0f, 100001, -1, false);
  self.image_index = 1.0f;
  SValue values[4] = {Number(0), Number(-1), Number(0), Number(0)};
  SValue* arguments[4] = {&values[0], &values[1], &values[2], &values[3]};
  SValue result = Number(0);
  for (auto _ : state) {
    BeginFrame();
    for (int32_t i = 0; i < kDraws; ++i) {
      values[2].real = X(i);
      values[3].real = Y(i);
      Function_CallByIndex(&self, nullptr, &result, 4, id, arguments);
    }
    EndFrame();
  }
}
BENCHMARK(BM_DrawSpriteBuiltin)->Unit(benchmark::kMicrosecond);

void BM_DrawSpriteOperation(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL device");
    return;
  }
  CSprite* sprite = Sprite_Data(0);
  for (auto _ : state) {
    BeginFrame();
    for (int32_t i = 0; i < kDraws; ++i) sprite->Draw(1, X(i), Y(i));
    EndFrame();
  }
}
BENCHMARK(BM_DrawSpriteOperation)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf(
      "\n%d draw_sprite calls in a frame through the built-in: %.1f us; the same frames through the sprite "
      "operation: %.1f us (built-in / operation = %.2f)\n",
      kDraws, reporter.times["BM_DrawSpriteBuiltin"], reporter.times["BM_DrawSpriteOperation"],
      reporter.Ratio("BM_DrawSpriteBuiltin", "BM_DrawSpriteOperation"));
  benchmark::Shutdown();
  return 0;
}
