// The cost of a draw call: 16 x 16 sprites through the sprite emitter
// (Graphics_DrawPageEntry) into a 640 x 480 back buffer on the real GL
// device (SDL's offscreen driver), with three patterns of texture pages:
//   OnePage   every sprite from one page: one run, as few draws as the ring
//             allows;
//   Runs      eight pages in runs of 1,250 sprites: eight runs;
//   Alternate eight pages taken in turn sprite by sprite: one draw a sprite
//             (1,000 and 10,000 sprites, to show whether a draw's cost
//             grows with the number of draws in the frame).
// The floor of each is a plain GL program that draws the same quads (the
// same 24-byte vertices, the same back buffer, blend and sampler states):
// every vertex of the frame uploaded into one buffer at once, then one
// DrawArrays per run with a texture bind before it. Each frame ends by
// reading one pixel back, so the GPU's work is inside the time. The table
// gives the draws a frame, the real and the drawing thread's CPU time a
// frame with their ratios to the floor, and for the alternating cases the
// CPU time a draw costs beyond the one-page frame, beside the floor's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/texture_pages.h"
#include "gl_window.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gl.h"
#include "ratio_reporter.h"
#include "render/batch.h"
#include "render/quads.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "render/transforms.h"

namespace {

using gfx::gl;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kPages = 8;
constexpr int32_t kPageSize = 64;
constexpr int32_t kSprite = 16;
constexpr int32_t kRun = 1250;

enum Pattern : int32_t { kOnePage = 0, kRuns = 1, kAlternate = 2 };

int32_t g_ids[kPages];
// The draws a frame of each benchmark made, by its name.
std::map<std::string, double> g_drawCounts;
STexturePageEntry g_entries[kPages];
std::vector<uint32_t> g_texels[kPages];

// The page of sprite i under the pattern.
int32_t PageOf(int32_t pattern, int32_t i) {
  switch (pattern) {
    case kRuns: return (i / kRun) % kPages;
    case kAlternate: return i % kPages;
    default: return 0;
  }
}
float X(int32_t i) { return static_cast<float>((i * 37) % (kWidth - kSprite)); }
float Y(int32_t i) { return static_cast<float>((i * 91) % (kHeight - kSprite)); }

bool Start() {
  static bool started = false;
  static bool ok = false;
  if (started) return ok;
  started = true;
  if (!Bench_StartDevice(kWidth, kHeight, &Render_Install)) return false;
  ok = true;
  for (int32_t p = 0; p < kPages; ++p) {
    // A half-transparent sprite in its page's own colour at (8, 8).
    g_texels[p].assign(kPageSize * kPageSize, 0);
    for (int32_t y = 8; y < 8 + kSprite; ++y) {
      for (int32_t x = 8; x < 8 + kSprite; ++x) {
        g_texels[p][y * kPageSize + x] = ((x + y) & 1) != 0 ? 0xFF000000u | (0x1F3F5Fu * (p + 1)) : 0x80FFFFFFu;
      }
    }
    g_ids[p] = Texture_CreateFromPixels(kPageSize, kPageSize, g_texels[p].data(),
                                        static_cast<uint32_t>(g_texels[p].size() * 4));
    g_entries[p] = STexturePageEntry{8, 8, kSprite, kSprite, 0, 0, kSprite, kSprite, kSprite, kSprite,
                                     static_cast<int16_t>(g_ids[p])};
    ok = ok && g_ids[p] >= 0;
  }
  return ok;
}

std::string Name(const char* what, int32_t pattern, int32_t count) {
  return std::string(what) + "/" + std::to_string(pattern) + "/" + std::to_string(count);
}

void Sync() {
  uint32_t pixel = 0;
  Graphics_Device()->ReadBackBuffer(0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

void Sprites(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  const int32_t pattern = static_cast<int32_t>(state.range(0));
  const int32_t count = static_cast<int32_t>(state.range(1));
  int64_t draws = 0;
  for (auto _ : state) {
    Graphics_BeginFrame();
    const int32_t before = g_Batch.drawCalls;
    for (int32_t i = 0; i < count; ++i) Graphics_DrawPageEntry(&g_entries[PageOf(pattern, i)], X(i), Y(i));
    Graphics_Flush();
    draws += g_Batch.drawCalls - before;
    Graphics_EndFrame(false);
    Sync();
  }
  state.counters["draws"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
  g_drawCounts[Name("Sprites", pattern, count)] = state.counters["draws"];
  state.SetItemsProcessed(state.iterations() * count);
}

// ---- the floor: the same quads from a plain GL program

const char* const kFloorVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_texcoord;
uniform vec2 u_size;
out vec4 v_colour;
out vec2 v_texcoord;
void main() {
  v_colour = a_colour;
  v_texcoord = a_texcoord;
  gl_Position = vec4(a_position.x * 2.0 / u_size.x - 1.0, a_position.y * 2.0 / u_size.y - 1.0, 0.0, 1.0);
}
)";
const char* const kFloorFragment = R"(#version 330 core
in vec4 v_colour;
in vec2 v_texcoord;
uniform sampler2D u_texture;
out vec4 o_colour;
void main() { o_colour = texture(u_texture, v_texcoord) * v_colour; }
)";

struct Floor {
  GLuint program = 0, vao = 0, buffer = 0;
  GLuint textures[kPages] = {};
  GLint size = -1;
};

GLuint FloorStage(GLenum kind, const char* source) {
  const GLuint shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  return shader;
}

Floor* FloorStart() {
  static Floor f;
  if (f.program != 0) return &f;
  const GLuint vs = FloorStage(GL_VERTEX_SHADER, kFloorVertex), fs = FloorStage(GL_FRAGMENT_SHADER, kFloorFragment);
  f.program = gl.CreateProgram();
  gl.AttachShader(f.program, vs);
  gl.AttachShader(f.program, fs);
  gl.LinkProgram(f.program);
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  f.size = gl.GetUniformLocation(f.program, "u_size");
  gl.GenVertexArrays(1, &f.vao);
  gl.GenBuffers(1, &f.buffer);
  gl.GenTextures(kPages, f.textures);
  gl.ActiveTexture(GL_TEXTURE0);
  for (int32_t p = 0; p < kPages; ++p) {
    gl.BindTexture(GL_TEXTURE_2D, f.textures[p]);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPageSize, kPageSize, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  g_texels[p].data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  return &f;
}

// The bindings the floor changes, given back to the device after its run.
struct SavedBindings {
  GLint program = 0, vao = 0, buffer = 0, unit = 0, texture = 0;
  void Save() {
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  }
  void Restore() const {
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    gl.ActiveTexture(static_cast<GLenum>(unit));
    gl.UseProgram(static_cast<GLuint>(program));
    gl.BindVertexArray(static_cast<GLuint>(vao));
    gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
  }
};

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

void FloorQuad(Vertex* v, int32_t i) {
  const float x0 = X(i), y0 = Y(i), x1 = x0 + kSprite, y1 = y0 + kSprite;
  const float u0 = 8.0f / kPageSize, u1 = (8.0f + kSprite) / kPageSize;
  const uint32_t c = 0xFFFFFFFFu;
  const Vertex q[6] = {{x0, y0, 0, c, u0, u0}, {x1, y0, 0, c, u1, u0}, {x1, y1, 0, c, u1, u1},
                       {x1, y1, 0, c, u1, u1}, {x0, y1, 0, c, u0, u1}, {x0, y0, 0, c, u0, u0}};
  std::memcpy(v, q, sizeof q);
}

void FloorDraws(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  const int32_t pattern = static_cast<int32_t>(state.range(0));
  const int32_t count = static_cast<int32_t>(state.range(1));
  Graphics_Flush();
  SavedBindings saved;
  saved.Save();
  Floor* f = FloorStart();
  std::vector<Vertex> vertices(static_cast<size_t>(count) * 6);
  gl.UseProgram(f->program);
  // The floor draws y up; the device's back buffer rows are stored top row
  // first, which is the same picture turned over: the fill work is equal.
  const float size[2] = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
  gl.Uniform2fv(f->size, 1, size);
  gl.BindVertexArray(f->vao);
  gl.BindBuffer(GL_ARRAY_BUFFER, f->buffer);
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
  gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(12));
  gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(16));
  for (GLuint a = 0; a < 3; ++a) gl.EnableVertexAttribArray(a);
  gl.ActiveTexture(GL_TEXTURE0);
  int64_t draws = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < count; ++i) FloorQuad(&vertices[static_cast<size_t>(i) * 6], i);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                  GL_STREAM_DRAW);
    int32_t start = 0;
    while (start < count) {
      const int32_t page = PageOf(pattern, start);
      int32_t end = start + 1;
      while (end < count && PageOf(pattern, end) == page) ++end;
      gl.BindTexture(GL_TEXTURE_2D, f->textures[page]);
      gl.DrawArrays(GL_TRIANGLES, start * 6, (end - start) * 6);
      ++draws;
      start = end;
    }
    Sync();
  }
  saved.Restore();
  state.counters["draws"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * count);
}

void Cases(benchmark::internal::Benchmark* b) {
  b->Args({kOnePage, 10000})->Args({kRuns, 10000})->Args({kAlternate, 1000})->Args({kAlternate, 10000});
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(Sprites)->Apply(Cases);
BENCHMARK(FloorDraws)->Apply(Cases);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Row {
    const char* what;
    int32_t pattern, count;
  };
  const Row rows[] = {{"one page, 10,000", kOnePage, 10000},
                      {"8 runs, 10,000", kRuns, 10000},
                      {"alternating, 1,000", kAlternate, 1000},
                      {"alternating, 10,000", kAlternate, 10000}};
  // Real time holds the software driver's rasterising threads; the CPU
  // time of the drawing thread holds what a draw costs the caller. A draw's
  // cost is the frame's time beyond a one-page frame of as many sprites,
  // over the draws beyond that frame's one.
  auto at = [](const std::map<std::string, double>& m, const std::string& name) {
    const auto found = m.find(name);
    return found != m.end() ? found->second : 0.0;
  };
  std::printf("\n%-20s %7s | %9s %9s %6s | %9s %9s %6s | %8s %8s\n", "case", "draws", "real us", "floor", "ratio",
              "cpu us", "floor", "ratio", "us/draw", "floor");
  for (const Row& r : rows) {
    const std::string ours = Name("Sprites", r.pattern, r.count), floor = Name("FloorDraws", r.pattern, r.count);
    const double real = at(reporter.times, ours), realFloor = at(reporter.times, floor);
    const double cpu = at(reporter.cpuTimes, ours), cpuFloor = at(reporter.cpuTimes, floor);
    if (real <= 0.0 || realFloor <= 0.0) continue;
    const double draws = at(g_drawCounts, ours);
    std::printf("%-20s %7.1f | %9.0f %9.0f %6.2f | %9.0f %9.0f %6.2f", r.what, draws, real, realFloor,
                real / realFloor, cpu, cpuFloor, cpu / cpuFloor);
    const double scale = static_cast<double>(r.count) / 10000.0;
    const double one = at(reporter.cpuTimes, Name("Sprites", kOnePage, 10000));
    const double oneFloor = at(reporter.cpuTimes, Name("FloorDraws", kOnePage, 10000));
    if (r.pattern == kAlternate && one > 0.0 && oneFloor > 0.0) {
      std::printf(" | %8.2f %8.2f", (cpu - one * scale) / (r.count - 1), (cpuFloor - oneFloor * scale) / (r.count - 1));
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
