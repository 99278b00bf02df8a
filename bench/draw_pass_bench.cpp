// One frame of a room of 2,000 instances of a 16 x 16 sprite through the
// draw pass on the real GL device (SDL's offscreen driver): the room drawn
// into the application surface, copied to the window, the GUI events
// walked. Against it, the same 2,000 sprite draws alone in a frame. Each
// frame ends by reading one pixel back, so the GPU's work is inside the
// time. Reported in microseconds per frame, with the pass's share.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "core/console.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/instance_lists.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/object.h"
#include "data/prepare_game.h"
#include "data/room.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "gamedata/writer.h"
#include "gl_window.h"
#include "ratio_reporter.h"
#include "render/draw_pass.h"
#include "render/renderer.h"
#include "render/transforms.h"
#include "run/event_dispatch.h"

namespace {

// Each instance adds one 16 x 16 sprite to the frame, and the printed times cover all of them
// together, so changing this count changes the load of both benchmarks alike.
constexpr int32_t kInstances = 2000;
constexpr int32_t kSize = 320;

std::vector<uint8_t> s_image;
CRoom* s_room = nullptr;

// The label ties the data together: the sprite's single frame and the texture page entry both
// carry it, which is how the frame finds its pixels.
std::vector<uint8_t> BuildImage() {
  gamedata::Writer w;
  w.AddGen8(gamedata::GeneralInfo{});
  gamedata::Label frame = w.NewLabel("frame");
  gamedata::Sprite sprite;
  sprite.name = "spr_bench";
  sprite.width = sprite.height = 16;
  // The box edges are inclusive, so a 16 pixel side runs from 0 to 15.
  sprite.bbox_right = sprite.bbox_bottom = 15;
  sprite.frames = {frame};
  sprite.masks = {std::vector<uint8_t>(16 * 16, 1)};
  w.AddSprt({sprite});
  gamedata::Object object;
  object.name = "obj_bench";
  object.sprite = 0;
  // Every event type gets an empty list, so the object has no handlers of its own for the frame to
  // run.
  object.events.resize(EVENT_TYPE_COUNT);
  w.AddObjt({object});
  gamedata::TexturePageEntry entry;
  entry.width = entry.height = entry.crop_width = entry.crop_height = 16;
  entry.full_width = entry.full_height = 16;
  entry.label = frame;
  w.AddTpag({entry});
  std::vector<uint8_t> pixels(16 * 16 * 4);
  // Every fourth byte is alpha and fully opaque; the others wrap modulo 256, so byte 40 holds 280
  // - 256 = 24.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7);
  w.AddTxtr({gamedata::TexturePage{0, 0, gamedata::RawImage(16, 16, 0, pixels)}});
  w.AddStrg();
  return w.Build();
}

// The work runs once and both benchmarks share its room. A failed first call is remembered too,
// since started is set before anything can fail while ok stays false.
bool Start() {
  static bool started = false, ok = false;
  if (started) return ok;
  started = true;
  s_image = BuildImage();
  if (!Bench_StartWithImage(kSize, s_image) || !Object_PrepareAll()) return false;
  ObjectLists_Rebuild();
  s_room = new CRoom();
  s_room->m_width = s_room->m_height = kSize;
  Run_CurrentRoom = s_room;
  for (int32_t i = 0; i < kInstances; ++i) {
    // The remainder by 304 keeps whole sprites inside the 320 pixel room: instance 10 lands at
    // (66, 226). Positions repeat every 304 instances, so sprites overlap.
    const float x = static_cast<float>((i * 37) % (kSize - 16)), y = static_cast<float>((i * 53) % (kSize - 16));
    auto* instance = new CInstance(x, y, 100001 + i, 0, true);
    InstanceList_InsertByDepth(&s_room->m_active, instance);
    g_InstanceHash.Insert(instance->id, instance);
  }
  ok = Sprite_Data(0) != nullptr;
  return ok;
}

// Both benchmarks end their frames here, so the read-back's cost sits in both times and draws
// their ratio towards 1.
void EndFrame() {
  Graphics_EndFrame(false);
  uint32_t pixel = 0;
  Graphics_Device()->ReadBackBuffer(0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

void BM_DrawPass(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL device");
    return;
  }
  for (auto _ : state) {
    Graphics_BeginFrame();
    Graphics_DrawFrame();
    EndFrame();
  }
}
BENCHMARK(BM_DrawPass)->Unit(benchmark::kMicrosecond);

void BM_SpritesAlone(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL device");
    return;
  }
  // Fetched once outside the timed loop; it can't be null, because Start succeeds only when this
  // sprite exists.
  CSprite* sprite = Sprite_Data(0);
  for (auto _ : state) {
    Graphics_BeginFrame();
    // Graphics_DrawFrame isn't called here, so the view over the whole room is set by hand.
    Graphics_SetViewArea(0, 0, kSize, kSize, 0);
    for (CInstance* i = s_room->m_active.last; i != nullptr; i = i->m_previous) sprite->Draw(0, i->x, i->y);
    EndFrame();
  }
}
BENCHMARK(BM_SpritesAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The lookup names must match the registered function names. A ratio of 1.50 would mean the pass
  // takes half as long again as the bare draws.
  std::printf(
      "\nOne frame of %d sprite instances through the draw pass: %.1f us; the same sprites drawn alone: "
      "%.1f us (pass / alone = %.2f)\n",
      kInstances, reporter.times["BM_DrawPass"], reporter.times["BM_SpritesAlone"],
      reporter.Ratio("BM_DrawPass", "BM_SpritesAlone"));
  benchmark::Shutdown();
  return 0;
}
