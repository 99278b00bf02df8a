// 10,000 textured quads a frame on the real GL device (SDL's offscreen
// driver): each quad asked of Graphics_AllocVerts and written in place (one
// batch, one draw), against the same 60,000 vertices written straight into
// one GL buffer and drawn with one call. Each frame ends by reading one
// pixel back, so the GPU's work is inside the time. The batched cases run
// with each vertex-buffer method (0 ring, 1 pool, 2 system memory).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/memory_manager.h"
#include "core/threads.h"
#include "platform/gfx/device.h"
#include "platform/window.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "run/command_line.h"
#include "gl_window.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kQuads = 10000;
constexpr int32_t kSize = 256;

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// The quads' texture: its record and the device texture it wraps.
SDeviceTexture* g_texture = nullptr;

bool Start() {
  static bool started = false;
  static bool ok = false;
  if (started) return ok;
  started = true;
  if (!Bench_StartDevice(kSize)) return false;
  uint32_t texels[16];
  for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (i * 0x101010u);
  g_texture = Texture_GetDeviceTexture(Texture_CreateFromPixels(4, 4, texels, sizeof texels));
  if (g_texture == nullptr) return false;
  ok = true;
  return ok;
}

void WriteQuad(Vertex* v, int32_t i) {
  const float x = static_cast<float>((i * 7) % (kSize - 4)), y = static_cast<float>((i * 13) % (kSize - 4));
  const Vertex q[6] = {{x, y, 0, 0xFFFFFFFF, 0, 0},         {x + 4, y, 0, 0xFFFFFFFF, 1, 0},
                       {x + 4, y + 4, 0, 0xFFFFFFFF, 1, 1}, {x, y, 0, 0xFFFFFFFF, 0, 0},
                       {x + 4, y + 4, 0, 0xFFFFFFFF, 1, 1}, {x, y + 4, 0, 0xFFFFFFFF, 0, 1}};
  for (int k = 0; k < 6; ++k) v[k] = q[k];
}

void Sync() {
  uint32_t pixel = 0;
  Graphics_Device()->ReadBackBuffer(0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

void Batched(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  Graphics_SetVertexBufferMethod(static_cast<int32_t>(state.range(0)));
  SDeviceTexture* texture = g_texture;
  for (auto _ : state) {
    Graphics_BeginFrame();
    for (int32_t i = 0; i < kQuads; ++i) {
      WriteQuad(static_cast<Vertex*>(Graphics_AllocVerts(4, texture, VERTEX_LAYOUT_TEXTURED, 6)), i);
    }
    Graphics_EndFrame(false);
    Sync();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void Direct(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  gfx::Device* device = Graphics_Device();
  const uint32_t bytes = kQuads * 6 * sizeof(Vertex);
  gfx::VertexBuffer* buffer = device->CreateVertexBuffer(bytes, true);
  for (auto _ : state) {
    Graphics_BeginFrame();
    auto* v = static_cast<Vertex*>(device->Lock(buffer, 0, bytes, gfx::LOCK_DISCARD));
    for (int32_t i = 0; i < kQuads; ++i) WriteQuad(v + 6 * i, i);
    device->Unlock(buffer);
    device->SetTexture(0, g_texture->texture);
    device->SetFVF(Graphics_SizeToFVF(VERTEX_LAYOUT_TEXTURED));
    device->SetStreamSource(buffer, 0, sizeof(Vertex));
    device->DrawPrimitive(4, 0, kQuads * 2);
    Graphics_EndFrame(false);
    Sync();
  }
  device->ReleaseVertexBuffer(buffer);
  state.SetItemsProcessed(state.iterations() * kQuads);
}

BENCHMARK(Batched)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Direct)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto base = reporter.times.find("Direct");
  if (base != reporter.times.end()) {
    std::printf("\n%-12s %14s %22s\n", "case", "us per frame", "x one direct buffer");
    for (const char* name : {"Direct", "Batched/0", "Batched/1", "Batched/2"}) {
      auto found = reporter.times.find(name);
      if (found == reporter.times.end()) continue;
      std::printf("%-12s %14.1f %22.2f\n", name, found->second, found->second / base->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
