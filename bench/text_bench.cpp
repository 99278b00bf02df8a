// Laying out and queueing 10,000 characters of text: words of 3 to 9 letters
// with '#' line breaks every 40 words, wrapped at 400 pixels. "per_char" is
// the time per character (seconds; the iteration's time over 10,000).
//
// Cases: layout alone (Text_StringHeight: splitting and wrapping), drawing
// with the built-in default font (layout plus one quad per glyph into the
// vertex batch), drawing with a FreeType font from a Debian font file (its
// glyphs cached after the first pass), and drawing turned by 30 degrees. The
// batch is a fixed buffer that is "flushed" (reset) whenever it is full, as
// the renderer's is.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/render_link.h"
#include "data/font.h"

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

// The renderer's part: a batch of 16384 vertices, textures with pixels.
std::vector<SVertexTextured> g_batch(16384);
size_t g_used = 0;
std::vector<std::vector<uint32_t>> g_textures;
std::vector<STexturePixels> g_records;
char g_device;

void* AllocVerts(int32_t, int32_t, int32_t, int32_t count) {
  if (g_used + static_cast<size_t>(count) > g_batch.size()) g_used = 0;
  void* at = &g_batch[g_used];
  g_used += static_cast<size_t>(count);
  return at;
}
void Flush() { g_used = 0; }
int32_t Create(int32_t width, int32_t height, bool, bool, int32_t) {
  g_textures.emplace_back(static_cast<size_t>(width) * static_cast<size_t>(height));
  g_records.push_back({width, height, g_textures.back().data()});
  return static_cast<int32_t>(g_textures.size()) - 1;
}
STexturePixels* Pixels(int32_t id) { return id >= 0 && id < int32_t(g_records.size()) ? &g_records[id] : nullptr; }
bool Size(int32_t id, int32_t* width, int32_t* height) {
  if (id == 1000) {  // the default font's sheet
    *width = 256;
    *height = 128;
    return true;
  }
  STexturePixels* p = Pixels(id);
  if (p == nullptr) return false;
  *width = p->width;
  *height = p->height;
  return true;
}
void* Embedded(int32_t) { return &g_device; }
int32_t Register(void*, int32_t, int32_t) { return 1000; }

struct Setup {
  Setup() {
    SRenderServices& r = g_RenderServices;
    r.Graphics_AllocVerts = &AllocVerts;
    r.Graphics_Flush = &Flush;
    r.Texture_Create = &Create;
    r.Texture_GetPixels = &Pixels;
    r.Texture_GetSize = &Size;
    r.EmbeddedImage_CreateTexture = &Embedded;
    r.Texture_Register = &Register;
    g_records.reserve(16);
    g_textures.reserve(16);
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
