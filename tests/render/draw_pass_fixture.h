// The draw pass's tests: the game loop's step fixture (writer-built images
// whose object events run native rows that log themselves) over a real GL
// device through SDL's offscreen driver, with the renderer installed as the
// runner installs it. A frame is begun, drawn and ended as the frame loop
// does; pixels are read back from the back buffer, row 0 at the top.
#pragma once

#include <functional>
#include <vector>

#include "data/background.h"
#include "render/draw_pass.h"
#include "render/render_fixtures.h"
#include "render/surfaces.h"
#include "render/window_views.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "run/step_fixture.h"

class DrawPassTest : public StepTest {
 protected:
  virtual int32_t Width() const { return 64; }
  virtual int32_t Height() const { return 48; }

  void SetUp() override {
    StepTest::SetUp();
    errors.clear();
    OpenTestWindow(&window, Width(), Height());
    ASSERT_NE(window, nullptr);
    Render_Install();
    Render_StartRun();
    ResetApplicationSurface();
    ASSERT_TRUE(GR_D3D_Init(window, Width(), Height(), 0));
    device = s_lastRecording;
    Window_SetColour(0x000000);
    // As a run without texture interpolation starts: copies stay sharp.
    GPU_SetTextureInterpolation(false);
  }
  void TearDown() override {
    Run_FreeRoomCopies();
    Surface_FreeAll();
    CloseTestWindow(window);
    Surface_ResetTable();
    Window_ResetState();
    DrawPass_Reset();
    Draw_ResetState();
    ResetApplicationSurface();
    g_GameDefaults.cursorSprite = -1;
    StepTest::TearDown();
  }
  static void ResetApplicationSurface() {
    SGameDefaults& d = g_GameDefaults;
    d.appSurfaceId = SURFACE_NONE_MARKER;
    d.appSurfaceWidth = d.appSurfaceHeight = -1;
    d.pendingWidth = d.pendingHeight = -1;
    d.appSurfaceAutoDraw = true;
    d.resizePending = false;
    d.currentView = 0;
  }

  // One frame of the frame loop around the draw pass.
  void Frame() {
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_DrawFrame();
    Graphics_EndFrame(false);
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    uint32_t p = 0;
    EXPECT_TRUE(Graphics_Device()->ReadBackBuffer(x, y, 1, 1, &p)) << x << ", " << y;
    return p;
  }

  // An image with the objects, when asked a 4 x 4 background of one device
  // colour (background 0, a RAW page), and what `more` adds.
  bool LoadWith(std::vector<gamedata::Object> objects, uint32_t backgroundColour = 0,
                const std::function<void(gamedata::Writer&)>& more = nullptr) {
    return Load([&](gamedata::Writer& w) {
      std::vector<std::optional<gamedata::Object>> list(objects.begin(), objects.end());
      w.AddObjt(list);
      if (more) more(w);
      if (backgroundColour == 0) return;
      gamedata::Label sheet = w.NewLabel("sheet");
      gamedata::Background background;
      background.name = "bg_block";
      background.sheet = sheet;
      w.AddBgnd({background});
      gamedata::TexturePageEntry entry;
      entry.width = entry.height = entry.crop_width = entry.crop_height = 4;
      entry.full_width = entry.full_height = 4;
      entry.label = sheet;
      w.AddTpag({entry});
      std::vector<uint8_t> pixels;
      for (int i = 0; i < 16; ++i) {
        // R, G, B, A of the device colour 0xAARRGGBB.
        pixels.push_back(static_cast<uint8_t>(backgroundColour >> 16));
        pixels.push_back(static_cast<uint8_t>(backgroundColour >> 8));
        pixels.push_back(static_cast<uint8_t>(backgroundColour));
        pixels.push_back(static_cast<uint8_t>(backgroundColour >> 24));
      }
      w.AddTxtr({gamedata::TexturePage{0, 0, gamedata::RawImage(4, 4, 0, pixels)}});
    });
  }

  // A tile of background 0 covering (x, y) to (x + w, y + h) at the depth.
  static SRoomTile Tile(float x, float y, float w, float h, float depth) {
    SRoomTile t{};
    t.x = x;
    t.y = y;
    t.background = 0;
    t.width = t.height = 4;
    t.xscale = w / 4.0f;
    t.yscale = h / 4.0f;
    t.depth = depth;
    t.blend = 0xFFFFFF;
    t.alpha = 1.0f;
    t.visible = true;
    return t;
  }

  // A view record (made visible) of the room.
  static SRoomView* View(CRoom& room, int index, float x, float y, float w, float h, int32_t px, int32_t py, int32_t pw,
                         int32_t ph) {
    SRoomView* v = room.m_views[index];
    v->visible = true;
    v->viewX = x;
    v->viewY = y;
    v->viewW = w;
    v->viewH = h;
    v->portX = px;
    v->portY = py;
    v->portW = pw;
    v->portH = ph;
    v->angle = 0.0f;
    v->object = -1;
    v->reserved = -1;
    return v;
  }

  gui::Window* window = nullptr;
  RecordingDevice* device = nullptr;
};
