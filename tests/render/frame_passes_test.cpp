// The passes a frame makes on the GL device, as a picture shows them: a
// clear of a whole target waits until its pixels are needed and a small
// draw that changes nothing or paints one colour over the whole target is
// not rasterised (platform/gfx/draw_effect.h), yet every read, copy and
// draw sees what the plain passes would have left; a surface's depth and
// stencil hold across draws that use neither; and a frame drawn
// straight into the window's framebuffer on an X display (where the device
// does so) has the very pixels of one drawn into the device's own back
// buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "render/gpu_state.h"
#include "render/readback.h"
#include "render/render_fixtures.h"
#include "render/surfaces.h"
#include "render/window_views.h"
#include "support/x_display.h"

namespace frame_passes_test {

namespace {

class FramePassesTest : public TextureGLTest {
 protected:
  static constexpr int32_t kW = 64, kH = 48;
  void TearDown() override {
    Surface_FreeAll();
    Surface_ResetTable();
    TextureGLTest::TearDown();
  }
  // A pattern over the back buffer: four quads of their own colours.
  void Pattern() {
    DrawQuad(0, 0, 32, 24, 0xFF204060);
    DrawQuad(32, 0, 64, 24, 0xFF806040);
    DrawQuad(0, 24, 32, 48, 0xFF10E010);
    DrawQuad(32, 24, 64, 48, 0xFFE01010);
  }
  void ClearSurface(int32_t id, uint32_t colour) {
    ASSERT_TRUE(Surface_SetTarget(0, id));
    Graphics_Clear(Graphics_SwapRedBlue(colour), 1.0f, 0, 7);
    ASSERT_TRUE(Surface_ResetTarget());
  }
  std::vector<uint32_t> Back() { return Pixels(0, 0, kW, kH); }
  std::vector<uint32_t> SurfacePixels(int32_t id, int32_t w, int32_t h) {
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    EXPECT_TRUE(Surface_ReadPixels(id, reinterpret_cast<uint8_t*>(out.data())));
    return out;
  }
};

TEST_F(FramePassesTest, AWholeSurfaceOfOneColourStretchedOpaqueOverTheWindowPaintsIt) {
  Pattern();
  const int32_t id = Surface_Create(20, 10, -1);
  ClearSurface(id, 0xFF336699);
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  ASSERT_TRUE(Surface_DrawStretched(id, 0, 0, kW, kH, 0xFFFFFF, 1.0f));
  Graphics_Flush();
  GPUState_SetRenderState(GPU_RS_BLEND, 1);
  DrawQuad(4, 4, 8, 8, 0xFFFFFFFF);
  const std::vector<uint32_t> back = Back();
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const bool quad = x >= 4 && x < 8 && y >= 4 && y < 8;
      ASSERT_EQ(back[size_t(y) * kW + size_t(x)], quad ? 0xFFFFFFFFu : 0xFF336699u) << x << ", " << y;
    }
  }
  // A tint is no longer one colour known exactly: the surface is drawn.
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  ASSERT_TRUE(Surface_DrawStretched(id, 0, 0, kW, kH, 0x808080, 1.0f));
  Graphics_Flush();
  EXPECT_EQ(Pixel(5, 5), 0xFF1A334Du);
}

TEST_F(FramePassesTest, AClearSurfaceOrOneDrawnOutsideTheTargetChangesNothing) {
  Pattern();
  const std::vector<uint32_t> before = Back();
  const int32_t id = Surface_Create(16, 16, -1);
  ClearSurface(id, 0x00000000);
  // Into the surface, wholly to its right.
  ASSERT_TRUE(Surface_SetTarget(0, id));
  DrawQuad(20, 0, 30, 10, 0xFFFFFFFF);
  ASSERT_TRUE(Surface_ResetTarget());
  ASSERT_TRUE(Surface_DrawStretched(id, 0, 0, kW, kH, 0xFFFFFF, 1.0f));
  Graphics_Flush();
  EXPECT_EQ(Back(), before);
  EXPECT_EQ(SurfacePixels(id, 16, 16), std::vector<uint32_t>(256, 0u));
  // Fragments the alpha test refuses change nothing either.
  GPU_SetAlphaTest(true);
  GPU_SetAlphaTestRef(254);
  DrawQuad(0, 0, kW, kH, 0x80FFFFFF);
  GPU_SetAlphaTest(false);
  EXPECT_EQ(Back(), before);
}

TEST_F(FramePassesTest, AWaitingClearIsMadeForEveryUseOfItsPixels) {
  const int32_t a = Surface_Create(8, 8, -1), b = Surface_Create(8, 8, -1);
  // Read back.
  ClearSurface(a, 0xFF112233);
  EXPECT_EQ(SurfacePixels(a, 8, 8), std::vector<uint32_t>(64, 0xFF112233u));
  // Copied: the clear of the source, and the copy over the destination's.
  ClearSurface(a, 0xFF445566);
  ClearSurface(b, 0xFF778899);
  Graphics_CopySurfaceRect(Texture_GetDeviceTexture(Surface_Find(b)->texture), 0, 0,
                           Texture_GetDeviceTexture(Surface_Find(a)->texture), 0, 0, 4, 8);
  const std::vector<uint32_t> copied = SurfacePixels(b, 8, 8);
  EXPECT_EQ(copied[0], 0xFF445566u);
  EXPECT_EQ(copied[7], 0xFF778899u);
  // Drawn from with a batch of many quads, and drawn into in part.
  ClearSurface(a, 0xFF0000FF);
  ASSERT_TRUE(Surface_SetTarget(0, a));
  DrawQuad(0, 0, 2, 2, 0xFFFF0000);
  ASSERT_TRUE(Surface_ResetTarget());
  for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(Surface_DrawStretched(a, float(16 * i), 0, 16, 16, 0xFFFFFF, 1.0f));
  Graphics_Flush();
  EXPECT_EQ(Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(Pixel(20, 10), 0xFF0000FFu);
  EXPECT_EQ(Pixel(60, 15), 0xFF0000FFu);
  // The window's own clear, presented and read.
  Graphics_Clear(0xFF000000 | Graphics_SwapRedBlue(0x00ABCDEF), 1.0f, 0, 1);
  EXPECT_EQ(Pixel(63, 47), 0xFFABCDEFu);
}

// An opaque picture over the whole window leaves nothing of the clear
// before it, whatever its colour.
TEST_F(FramePassesTest, AnOpaquePictureOverTheWholeWindowHidesTheClearBeforeIt) {
  const int32_t id = MakeTexture(4, 4, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 0x40 + y * 0x4000); });
  std::vector<uint32_t> seen[2];
  for (int k = 0; k < 2; ++k) {
    Graphics_Clear(k == 0 ? 0xFFFFFFFF : 0xFF000000, 1.0f, 0, 7);
    GPUState_SetRenderState(GPU_RS_BLEND, 0);
    ASSERT_TRUE(Graphics_DrawTextureExt(id, 0, 0, 0, 0, kW / 4.0f, kH / 4.0f, 0, 0xFFFFFF, 1.0f));
    Graphics_Flush();
    GPUState_SetRenderState(GPU_RS_BLEND, 1);
    seen[k] = Back();
  }
  EXPECT_EQ(seen[0], seen[1]);
  for (uint32_t p : seen[0]) ASSERT_NE(p, 0xFFFFFFFFu);
}

// A surface's depth and stencil hold what draws wrote into them across
// draws that use neither, and a clear reaches them, however the device
// keeps them out of the way of such draws.
TEST_F(FramePassesTest, ASurfaceKeepsItsDepthAndStencilAcrossDrawsThatUseNeither) {
  const int32_t id = Surface_Create(kW, kH, -1);
  ASSERT_TRUE(Surface_SetTarget(0, id));
  Graphics_Clear(0xFF000000, 1.0f, 0, 7);
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  auto depthTest = [](uint32_t on, uint32_t write, uint32_t func) {
    GPUState_SetRenderState(GPU_RS_ZTEST, on);
    GPUState_SetRenderState(GPU_RS_ZWRITE, write);
    GPUState_SetRenderState(GPU_RS_ZFUNC, func);
  };
  auto stencilTest = [](uint32_t on, uint32_t func, uint32_t pass) {
    GPUState_SetRenderState(GPU_RS_STENCIL, on);
    GPUState_SetRenderState(GPU_RS_STENCILFUNC, func);
    GPUState_SetRenderState(GPU_RS_STENCILPASS, pass);
    GPUState_SetRenderState(GPU_RS_STENCILREF, 1);
  };
  constexpr uint32_t kAlways = 8, kEqual = 3, kKeep = 1, kReplace = 3;
  // Depth written over A, stencil over B, then a draw with neither over
  // all but the last column.
  depthTest(1, 1, kAlways);
  DrawQuad(8, 8, 24, 24, 0xFFFF0000, 0.5f);
  depthTest(0, 0, kAlways);
  stencilTest(1, kAlways, kReplace);
  DrawQuad(40, 8, 56, 24, 0xFFFF0000);
  stencilTest(0, kAlways, kKeep);
  DrawQuad(0, 0, kW - 1, kH, 0xFF00FF00);
  // Draws that pass only where depth or stencil were written.
  auto tests = [&] {
    depthTest(1, 0, kEqual);
    DrawQuad(0, 0, kW, kH, 0xFF0000FF, 0.5f);
    depthTest(0, 0, kAlways);
    stencilTest(1, kEqual, kKeep);
    DrawQuad(0, 0, kW, kH, 0xFFFFFFFF);
    stencilTest(0, kAlways, kKeep);
  };
  tests();
  ASSERT_TRUE(Surface_ResetTarget());
  std::vector<uint32_t> seen = SurfacePixels(id, kW, kH);
  auto at = [&](int32_t x, int32_t y) { return seen[size_t(y) * kW + size_t(x)]; };
  EXPECT_EQ(at(16, 16), 0xFF0000FFu) << "depth written before is tested";
  EXPECT_EQ(at(48, 16), 0xFFFFFFFFu) << "stencil written before is tested";
  EXPECT_EQ(at(30, 30), 0xFF00FF00u);
  EXPECT_EQ(at(kW - 1, 30), 0xFF000000u);
  // Cleared, they pass nowhere.
  ASSERT_TRUE(Surface_SetTarget(0, id));
  Graphics_Clear(0xFF000000, 1.0f, 0, 7);
  DrawQuad(0, 0, kW - 1, kH, 0xFF00FF00);
  tests();
  ASSERT_TRUE(Surface_ResetTarget());
  GPUState_SetRenderState(GPU_RS_BLEND, 1);
  seen = SurfacePixels(id, kW, kH);
  EXPECT_EQ(at(16, 16), 0xFF00FF00u);
  EXPECT_EQ(at(48, 16), 0xFF00FF00u);
}

// -------------------------------------------------- the window's framebuffer

// A scene with ties of every kind: triangles at quarter-pixel corners in
// both windings with culling on and off, blended, in a part of the window,
// a surface drawn into and drawn back, a clear of a part, and a copy of the
// back buffer.
std::vector<uint32_t> DrawScene(int32_t w, int32_t h) {
  std::mt19937 random(7);
  auto at = [&](int32_t size) { return static_cast<float>(random() % static_cast<uint32_t>(size * 4)) / 4.0f - 4.0f; };
  Graphics_Clear(0xFF203040, 1.0f, 0, 7);
  for (int32_t round = 0; round < 4; ++round) {
    GPU_SetCulling(round % 2 == 1);
    Graphics_SetViewport(round * 3, round * 2, w - round * 5, h - round * 4);
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 600));
    for (int32_t i = 0; i < 600; ++i) v[i] = ColourVertex{at(w), at(h), 0, 0x80000000u | static_cast<uint32_t>(random() & 0xFFFFFF)};
    Graphics_Flush();
  }
  GPU_SetCulling(false);
  Graphics_SetViewport(0, 0, w, h);
  const int32_t surface = Surface_Create(w / 2, h / 2, -1);
  Surface_SetTarget(0, surface);
  Graphics_Clear(0x80102030, 1.0f, 0, 7);
  auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 300));
  for (int32_t i = 0; i < 300; ++i) v[i] = ColourVertex{at(w / 2), at(h / 2), 0, 0xC0000000u | static_cast<uint32_t>(random() & 0xFFFFFF)};
  Graphics_Flush();
  Surface_ResetTarget();
  Surface_DrawStretched(surface, 3.25f, 2.75f, w * 0.75f, h * 0.75f, 0xFFFFFF, 1.0f);
  Graphics_Flush();
  Graphics_SetViewport(w / 4, h / 4, w / 3, h / 3);
  Graphics_Clear(0xFF00FF00, 1.0f, 0, 1);
  Graphics_SetViewport(0, 0, w, h);
  const int32_t copy = Surface_Create(w / 2, h / 2, -1);
  SDeviceTexture* into = Texture_GetDeviceTexture(Surface_Find(copy)->texture);
  EXPECT_TRUE(Graphics_Device()->StretchRect(nullptr, gfx::Rect{w / 8, h / 8, w / 8 + w / 2, h / 8 + h / 2},
                                             into->texture, gfx::Rect{0, 0, w / 2, h / 2}, false));
  Surface_DrawStretched(copy, 0, h / 2.0f, w / 2.0f, h / 2.0f, 0xFFFFFF, 1.0f);
  Graphics_Flush();
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  EXPECT_TRUE(Graphics_Device()->ReadBackBuffer(0, 0, w, h, out.data()));
  Surface_FreeAll();
  Surface_ResetTable();
  return out;
}

// The scene in a window of a video driver ("offscreen" or "x11" on the X
// display), and whether the device drew it into the window's framebuffer.
std::vector<uint32_t> SceneIn(const char* driver, const std::string& display, int32_t w, int32_t h, bool* direct) {
  std::vector<uint32_t> pixels;
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  MemoryManager::Init();
  Thread_InitMainMarker();
  ResetRendererGlobals();
  g_RunnerOptions.headless = true;
  const char* error = nullptr;
  EXPECT_TRUE(gui::Init(driver, &error)) << error;
  gui::Window* window = gui::CreateWindow("frame passes", 0, 0, w, h, gui::WINDOW_OPENGL, &error);
  EXPECT_NE(window, nullptr) << error;
  if (window != nullptr) {
    g_hMainWindow = window;
    Render_Install();
    if (GR_D3D_Init(window, w, h, 0) && Graphics_BeginFrame()) {
      *direct = Graphics_Device()->DrawsIntoWindow();
      pixels = DrawScene(w, h);
    }
  }
  CloseTestWindow(window);
  return pixels;
}

TEST(WindowFramebuffer, AFrameDrawnIntoTheWindowHasTheBackBuffersPixels) {
  constexpr int32_t w = 160, h = 120;
  test_support::XDisplay x(320, 240);
  ASSERT_FALSE(x.Name().empty()) << x.Error();
  const char* shown = std::getenv("DISPLAY");
  const std::string formerDisplay = shown != nullptr ? shown : "";
  bool offscreenDirect = true, windowDirect = false;
  const std::vector<uint32_t> offscreen = SceneIn("offscreen", "", w, h, &offscreenDirect);
  const std::vector<uint32_t> window = SceneIn("x11", x.Name(), w, h, &windowDirect);
  if (shown != nullptr) {
    setenv("DISPLAY", formerDisplay.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  EXPECT_FALSE(offscreenDirect);
  EXPECT_TRUE(windowDirect) << "a window of the software renderer on X takes the frame itself";
  ASSERT_EQ(offscreen.size(), size_t(w) * size_t(h));
  ASSERT_EQ(window.size(), offscreen.size());
  int32_t differing = 0;
  for (size_t i = 0; i < window.size(); ++i) differing += window[i] != offscreen[i];
  EXPECT_EQ(differing, 0);
}

}  // namespace

}  // namespace frame_passes_test
