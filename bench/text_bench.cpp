// Laying out and queueing 10,000 characters of text: words of 3 to 9 letters
// with '#' line breaks every 40 words, wrapped at 400 pixels. "per_char" is
// the time per character (seconds; the iteration's time over 10,000).
//
// Cases: layout alone (Text_StringHeight: splitting and wrapping), drawing
// with the built-in default font (layout plus one quad per glyph into the
// vertex batch), drawing with a FreeType font from a Debian font file (its
// glyphs cached after the first pass), and drawing turned by 30 degrees. The
// renderer's batch is drawn on a device that draws nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/font.h"
#include "gl_window.h"
#include "render/display.h"
#include "render/renderer.h"
#include "support/null_device.h"

namespace {

constexpr int32_t kCharacters = 10000;
constexpr int32_t kWrap = 400;
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string Text() {
  std::string text;
  uint32_t seed = 12345;
  int32_t words = 0;
  while (static_cast<int32_t>(text.size()) < kCharacters) {
    seed = seed * 1103515245u + 12345u;
    const int32_t length = 3 + static_cast<int32_t>((seed >> 16) % 7);
    for (int32_t i = 0; i < length; ++i) text += static_cast<char>('a' + (seed >> (i + 3)) % 26);
    text += (++words % 40 == 0) ? '#' : ' ';
  }
  text.resize(kCharacters);
  return text;
}

// The renderer on a device that draws nothing (support/null_device.h): the
// text's quads go into the renderer's vertex batch, which is drawn (for
// nothing) whenever it is full.
gfx::Device* NullDeviceFor(gui::Window*, const gfx::PresentParameters& params, const char**) {
  return new NullDevice(params);
}

struct Setup {
  Setup() {
    g_GraphicsBackend = SGraphicsBackend{[](gui::Window*, const char**) { return true; }, &NullDeviceFor,
                                         &NullDevice::RendererName, &NullDevice::VendorName,
                                         &NullDevice::VersionText};
    if (!Bench_StartDevice(512, &Render_Install)) std::fprintf(stderr, "the device cannot be started\n");
    Render_StartRun();
    Font_InitFreeType();
    freeType = Font_Add(kDejaVu, 12, false, false, 32, 255);
    if (Font_Data(freeType) == nullptr || Font_Data(freeType)->GetGlyphCount() == 0)
      std::fprintf(stderr, "cannot read %s\n", kDejaVu);
  }
  int32_t freeType = -1;
  std::string text = Text();
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void Report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kCharacters);
  state.counters["per_char"] =
      benchmark::Counter(kCharacters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void LayoutOnly(benchmark::State& state) {
  Setup& s = Shared();
  Font_SetCurrent(-1);
  for (auto _ : state) benchmark::DoNotOptimize(Text_StringHeight(s.text.c_str(), -1, kWrap));
  Report(state);
}

void DrawDefaultFont(benchmark::State& state) {
  Setup& s = Shared();
  Font_SetCurrent(-1);
  for (auto _ : state) {
    Text_Draw(10, 10, s.text.c_str(), -1, kWrap);
    benchmark::ClobberMemory();
  }
  Report(state);
}

void DrawFreeTypeFont(benchmark::State& state) {
  Setup& s = Shared();
  Font_SetCurrent(s.freeType);
  for (auto _ : state) {
    Text_Draw(10, 10, s.text.c_str(), -1, kWrap);
    benchmark::ClobberMemory();
  }
  Report(state);
}

void DrawFreeTypeTurned(benchmark::State& state) {
  Setup& s = Shared();
  Font_SetCurrent(s.freeType);
  for (auto _ : state) {
    Text_DrawTransformed(10, 10, s.text.c_str(), -1, kWrap, 1, 1, 30);
    benchmark::ClobberMemory();
  }
  Report(state);
}

}  // namespace

BENCHMARK(LayoutOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawDefaultFont)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawFreeTypeFont)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawFreeTypeTurned)->Unit(benchmark::kMicrosecond);
