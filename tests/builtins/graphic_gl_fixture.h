// The GL fixture of the "Graphic.." family's tests: the family's rows and
// the image of graphic_image.h over the real renderer on SDL's offscreen GL
// device (a hidden window of Width() x Height(), 64 x 48 unless a fixture
// asks for another size), a scene open, the view showing the window's
// pixels one to one, and the back buffer read back after the batch.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "builtin_fixture.h"
#include "data/image_decode.h"
#include "data/path.h"
#include "graphic_fixture.h"
#include "render/draw_pass.h"
#include "render/render_fixtures.h"
#include "render/surfaces.h"
#include "render/window_views.h"
#include "run/game_step.h"
#include "run/main_loop.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/virtual_keys.h"

namespace graphic_test {

constexpr uint32_t kBlack = 0xFF000000;

// Every table the renderer's installation fills, put back afterwards so the
// tests after these find what they found before.
struct InstalledTables {
  SErrorReportSources errors = g_ErrorReportSources;
  void Restore() const {
    g_ErrorReportSources = errors;
  }
};

class GraphicGL : public GraphicFixture {
 protected:
  virtual int32_t Width() const { return 64; }
  virtual int32_t Height() const { return 48; }

  void SetUp() override {
    GraphicFixture::SetUp();
    OpenTestWindow(&window, Width(), Height());
    ASSERT_NE(window, nullptr);
    Render_Install();
    Render_StartRun();
    ASSERT_TRUE(GR_D3D_Init(window, Width(), Height(), 0));
    GPU_SetTextureInterpolation(false);
    ASSERT_TRUE(Graphics_BeginFrame());
    View(0, 0, Width(), Height(), 0, 0, Width(), Height());
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    LoadResources();
    MakeSelf();
  }
  void TearDown() override {
    CloseTestWindow(window);
    Surface_ResetTable();
    Window_ResetState();
    // The application surface and the view the tests chose.
    const SGameDefaults start;
    g_GameDefaults.appSurfaceId = start.appSurfaceId;
    g_GameDefaults.appSurfaceWidth = start.appSurfaceWidth;
    g_GameDefaults.appSurfaceHeight = start.appSurfaceHeight;
    g_GameDefaults.pendingWidth = start.pendingWidth;
    g_GameDefaults.pendingHeight = start.pendingHeight;
    g_GameDefaults.resizePending = start.resizePending;
    g_GameDefaults.currentView = start.currentView;
    g_RenderState = SRenderState{};
    g_TextureGlobalScale = 1;
    tables.Restore();
    GraphicFixture::TearDown();
  }

  // The view (room rectangle) shown in the port (back-buffer rectangle).
  static void View(float x, float y, float w, float h, int32_t px, int32_t py, int32_t pw, int32_t ph) {
    Graphics_SetViewport(px, py, pw, ph);
    Graphics_SetViewArea(x, y, w, h, 0.0f);
  }
  // The back buffer's pixels of a rectangle, row by row, after the batch.
  std::vector<uint32_t> Pixels(int32_t x, int32_t y, int32_t w, int32_t h) {
    Call("draw_flush");
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    EXPECT_TRUE(Graphics_Device()->ReadBackBuffer(x, y, w, h, out.data()));
    return out;
  }
  uint32_t Pixel(int32_t x, int32_t y) { return Pixels(x, y, 1, 1)[0]; }

  void DrawSprite(double sprite, double subimg, double x, double y) {
    Call("draw_sprite", {Num(sprite), Num(subimg), Num(x), Num(y)});
  }

  InstalledTables tables;
  gui::Window* window = nullptr;
};

}  // namespace graphic_test
