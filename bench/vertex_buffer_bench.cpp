// vertex_submit of a script's vertex buffer of 60,000 vertices (position,
// colour, texture coordinates: 24 bytes each) on the real GL device (SDL's
// offscreen driver), against a plain memcpy of the same 1,440,000 bytes:
// Submit is the copy into the batch (the vertices are given back before the
// next one, so nothing is drawn); SubmitAndDraw also draws the batch, with
// the software driver's vertex work (the triangles lie off the screen, so no
// pixels are filled).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "gl_window.h"
#include "ratio_reporter.h"
#include "render/batch.h"
#include "render/shaders.h"
#include "render/vertex_state.h"

namespace {

constexpr int32_t kVertices = 60000;
constexpr int32_t kStride = 24;

SUserVertexBuffer* g_buffer = nullptr;

bool Start() {
  static bool started = false;
  static bool ok = false;
  if (started) return ok;
  started = true;
  if (!Bench_StartDevice(64, [] { Shaders_Install(); })) return false;
  SVertexFormat* f = VertexFormat_Begin();
  VertexFormat_AddElement(f, VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION, 1);
  VertexFormat_AddElement(f, VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, 2);
  VertexFormat_AddElement(f, VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD, 4);
  const int32_t format = VertexFormat_End();
  g_buffer = VertexBuffer_Get(UserVB_New(kVertices * kStride));
  for (int32_t i = 0; i < kVertices; ++i) {
    const float v[6] = {-1000.0f - static_cast<float>(i % 7), -1000.0f - static_cast<float>(i % 5), 0, 0, 0, 1};
    std::memcpy(g_buffer->data + size_t(i) * kStride, v, sizeof v);
  }
  g_buffer->writeOffset = kVertices * kStride;
  g_buffer->vertexCount = kVertices;
  g_buffer->format = format;
  ok = f->stride == kStride;
  return ok;
}

void Submit(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    UserVB_Submit(g_buffer, 4, -1);
    Graphics_ReleaseVerts(kVertices);
  }
  Graphics_Flush();
  state.SetBytesProcessed(state.iterations() * int64_t{kVertices} * kStride);
}

void SubmitAndDraw(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    UserVB_Submit(g_buffer, 4, -1);
    Graphics_Flush();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kVertices} * kStride);
}

void Memcpy(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  std::vector<uint8_t> target(size_t(kVertices) * kStride);
  for (auto _ : state) {
    std::memcpy(target.data(), g_buffer->data, target.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kVertices} * kStride);
}

BENCHMARK(Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(Submit)->Unit(benchmark::kMicrosecond);
BENCHMARK(SubmitAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nvertex_submit of %d vertices, x a memcpy of their bytes\n", kVertices);
  for (const char* name : {"Submit", "SubmitAndDraw"}) {
    const double ratio = reporter.Ratio(name, "Memcpy");
    if (ratio > 0) std::printf("%-14s %8.2f\n", name, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
