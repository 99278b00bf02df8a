// Textures and quads on the real GL device (SDL's offscreen driver).
//
// PageEntryExt: 10,000 scaled page-entry quads a frame through
// Graphics_DrawPageEntryExt, against the same quads written straight into
// the batch (Graphics_AllocVerts and six vertices in place); the gap is the
// emitter's own work per quad. The quads are scaled below a pixel, so the
// software rasteriser's fill does not hide that work. Each frame ends by
// reading one pixel back.
//
// PageFromPng: a 1024 x 1024 RGBA texture page made from its PNG file
// (decode, device texture, upload), against decoding the file alone; both
// report the decoded bytes per second.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "data/image_decode.h"
#include "data/texture_pages.h"
#include "platform/gfx/device.h"
#include "gl_window.h"
#include "ratio_reporter.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/quads.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "render/transforms.h"

namespace {

// The report in main divides by kQuads too, so the per-quad figures follow this count. kSize is
// passed to Bench_StartDevice and also bounds the quad positions from X and Y.
constexpr int32_t kQuads = 10000;
constexpr int32_t kSize = 256;
constexpr int32_t kPage = 1024;

int32_t g_page = -1;
STexturePageEntry g_entry{};
std::vector<uint8_t> g_png;

// libpng calls this for each chunk it writes. The io pointer is the vector handed to
// png_set_write_fn, so the file grows in memory in order.
void WriteBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// A vector holds nothing back, so there is nothing to flush.
void Flush(png_structp) {}

// A page of soft noise-free gradients, as a texture page often looks.
std::vector<uint8_t> EncodePage() {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // Start takes an empty result as failure, and the benchmarks are then skipped.
    return {};
  }
  png_set_write_fn(png, &bytes, WriteBytes, Flush);
  png_set_IHDR(png, info, kPage, kPage, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row serves for the whole page, since libpng has finished with it when png_write_row
  // returns.
  std::vector<uint8_t> row(kPage * 4);
  for (int y = 0; y < kPage; ++y) {
    for (int x = 0; x < kPage; ++x) {
      // The cast keeps the low byte, so the ramp restarts every 256 pixels: x = 300 gives 44.
      row[4 * x] = static_cast<uint8_t>(x);
      row[4 * x + 1] = static_cast<uint8_t>(y);
      row[4 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xF0);
      // Alpha is a checkerboard of 64-pixel squares: x = 70, y = 10 gives 1 + 0, which is odd, so
      // 255; the square at the origin is 0.
      row[4 * x + 3] = static_cast<uint8_t>(((x / 64 + y / 64) & 1) != 0 ? 255 : 0);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// Every benchmark calls this first, and the set-up runs once for all of them. A failure is
// remembered rather than retried, because started is set before the attempt and ok stays false
// until the end.
bool Start() {
  static bool started = false;
  static bool ok = false;
  if (started) return ok;
  started = true;
  if (!Bench_StartDevice(kSize, &Render_Install)) return false;
  std::vector<uint32_t> texels(64 * 64, 0xFFFFFFFFu);
  g_page = Texture_CreateFromPixels(64, 64, texels.data(), static_cast<uint32_t>(texels.size() * 4));
  // The page id goes into the entry, so the texture has to be created first.
  g_entry = STexturePageEntry{4, 4, 16, 16, 1, 1, 16, 16, 18, 18, static_cast<int16_t>(g_page)};
  g_png = EncodePage();
  ok = g_page >= 0 && !g_png.empty();
  return ok;
}

// GL may put off drawing, but a read-back has to wait for it, so the rasterising is counted in the
// frame that caused it.
void Sync() {
  uint32_t pixel = 0;
  Graphics_Device()->ReadBackBuffer(0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

// The remainder keeps positions within 0 to 235. For i = 40, X gives 280 % 236 = 44 and Y gives
// 520 % 236 = 48.
float X(int32_t i) { return static_cast<float>((i * 7) % (kSize - 20)); }
float Y(int32_t i) { return static_cast<float>((i * 13) % (kSize - 20)); }

void PageEntryExt(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    Graphics_BeginFrame();
    for (int32_t i = 0; i < kQuads; ++i) {
      Graphics_DrawPageEntryExt(&g_entry, 8, 8, X(i), Y(i), 0.0125f, 0.0075f, 0.0f, 0xFFFFFF, 1.0f);
    }
    Graphics_EndFrame(false);
    Sync();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void QuadsInPlace(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  // Fetched once outside the timed loop, so the look-up is not part of the cost per quad.
  SDeviceTexture* texture = Texture_GetDeviceTexture(g_page);
  // The same texels as g_entry: 16 from 4, so 4 to 20, on a page 64 wide and high.
  const float u0 = 4.0f / 64, v0 = 4.0f / 64, u1 = 20.0f / 64, v1 = 20.0f / 64;
  for (auto _ : state) {
    Graphics_BeginFrame();
    for (int32_t i = 0; i < kQuads; ++i) {
      auto* v = static_cast<SVertexTextured*>(Graphics_AllocVerts(4, texture, VERTEX_LAYOUT_TEXTURED, 6));
      // These constants reproduce the quad of PageEntryExt and must change with its arguments. The
      // origin 8 less the entry's offset 1 is 7, so the corner moves by 7 * 0.0125 = 0.0875 and 7
      // * 0.0075 = 0.0525; the size is 16 * 0.0125 = 0.2 by 16 * 0.0075 = 0.12.
      const float x0 = X(i) - 0.0875f, y0 = Y(i) - 0.0525f, x1 = x0 + 0.2f, y1 = y0 + 0.12f;
      v[0] = SVertexTextured{x0, y0, 0, 0xFFFFFFFF, u0, v0};
      v[1] = SVertexTextured{x1, y0, 0, 0xFFFFFFFF, u1, v0};
      v[2] = SVertexTextured{x1, y1, 0, 0xFFFFFFFF, u1, v1};
      // The second triangle shares the diagonal, so it repeats corners v[2] and v[0].
      v[3] = v[2];
      v[4] = SVertexTextured{x0, y1, 0, 0xFFFFFFFF, u0, v1};
      v[5] = v[0];
    }
    Graphics_EndFrame(false);
    Sync();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void PageFromPng(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    const int32_t id = Texture_CreateFromImageFile(g_png.data(), static_cast<uint32_t>(g_png.size()));
    if (id < 0) {
      state.SkipWithError("the page was refused");
      return;
    }
    // Freed in every iteration so that pages do not pile up; the timing therefore includes the
    // freeing.
    Texture_Free(id);
  }
  // Counts decoded texels, 4,194,304 bytes a page, not the size of the PNG file.
  state.SetBytesProcessed(state.iterations() * int64_t{kPage} * kPage * 4);
}

void DecodeOnly(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    int32_t w = 0, h = 0;
    benchmark::DoNotOptimize(PNG_DecodeImage(g_png.data(), static_cast<uint32_t>(g_png.size()), &w, &h, false));
    PNG_FreeDecoder();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kPage} * kPage * 4);
}

// main reads these two times as microseconds and the next two as milliseconds, so a unit changed
// here needs its conversion changed there.
BENCHMARK(PageEntryExt)->Unit(benchmark::kMicrosecond);
BENCHMARK(QuadsInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(PageFromPng)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ext = reporter.times.find("PageEntryExt");
  auto direct = reporter.times.find("QuadsInPlace");
  // A benchmark filter on the command line can leave one of the pair out, and then the line is not
  // printed.
  if (ext != reporter.times.end() && direct != reporter.times.end()) {
    // Microseconds a frame become nanoseconds a quad: 1500 gives 1500 * 1000 / 10000 = 150.
    std::printf("\nGraphics_DrawPageEntryExt: %.1f ns per quad, %.2f x the quad written in place (%.1f ns)\n",
                ext->second * 1000.0 / kQuads, reporter.Ratio("PageEntryExt", "QuadsInPlace"),
                direct->second * 1000.0 / kQuads);
  }
  auto page = reporter.times.find("PageFromPng");
  auto decode = reporter.times.find("DecodeOnly");
  if (page != reporter.times.end() && decode != reporter.times.end()) {
    // Megabytes here are 10^6 bytes, so a page is about 4.19; at 20 ms that prints 210 MB/s.
    const double mb = double(kPage) * kPage * 4 / 1e6;
    std::printf("page from PNG: %.0f MB/s of texels, %.2f x the decoding alone (%.0f MB/s)\n",
                mb / (page->second / 1000.0), reporter.Ratio("PageFromPng", "DecodeOnly"),
                mb / (decode->second / 1000.0));
  }
  benchmark::Shutdown();
  return 0;
}
