// The room draw pass over writer-built images on the GL device: the order
// of a frame's events, the application surface and its copy into the
// window, views in ports and in surfaces, the GUI, the depth merge of
// instances, tiles and particle systems, the unbalanced surface stack, and
// the views' follow of their targets.
#include <string>

#include "data/script.h"
#include "gamedata/writer.h"
#include "render/draw_pass_fixture.h"
#include "render/particles.h"
#include "render/shaders.h"
#include "run/layers.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;  // device colours
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kEngineRed = 0x0000FF;
constexpr uint32_t kEngineGreen = 0x00FF00;

// Rows of the draw events.
enum : int {
  kPre = 1,
  kBegin,
  kDraw,
  kEnd,
  kPost,
  kGuiBegin,
  kGui,
  kGuiEnd,
  kLayerScript,
};

void FillRect(float x1, float y1, float x2, float y2, uint32_t engineColour) {
  Draw_SetColour(engineColour);
  Draw_Rectangle(x1, y1, x2, y2, false);
}

TEST_F(DrawPassTest, TheEventsOfAFrameInOrderWithEachViewsDrawBeginDrawAndDrawEnd) {
  ASSERT_TRUE(LoadWith({MakeObject("obj_all", {{EVENT_DRAW, 76, kPre},
                                               {EVENT_DRAW, 72, kBegin},
                                               {EVENT_DRAW, 0, kDraw},
                                               {EVENT_DRAW, 73, kEnd},
                                               {EVENT_DRAW, 77, kPost},
                                               {EVENT_DRAW, 74, kGuiBegin},
                                               {EVENT_DRAW, 64, kGui},
                                               {EVENT_DRAW, 75, kGuiEnd}})}));
  TestRoom room;
  room.room.m_width = 64;
  room.room.m_height = 48;
  room.room.m_enableViews = true;
  View(room.room, 0, 0, 0, 32, 48, 0, 0, 32, 48);
  View(room.room, 2, 32, 0, 32, 48, 32, 0, 32, 48);
  room.Create(0);
  std::vector<int32_t> views;
  On(kDraw, [&](CInstance*, CInstance*) { views.push_back(g_GameDefaults.currentView); });
  ClearLog();
  Frame();
  EXPECT_EQ(Rows(),
            (std::vector<int>{kPre, kBegin, kDraw, kEnd, kBegin, kDraw, kEnd, kPost, kGuiBegin, kGui, kGuiEnd}));
  EXPECT_EQ(views, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(g_GameDefaults.currentView, 0) << "view_current is 0 outside the views";
  EXPECT_TRUE(errors.empty());
}

// A room of the image started as a run starts it and drawn by the game
// step: its tiled background, a tile of it tinted green and an instance's
// Draw event, the room's 32 x 24 through the window's 64 x 48.
TEST_F(DrawPassTest, AWriterBuiltRoomDrawsItsBackgroundTileAndInstanceThroughTheGameStep) {
  roomOrder = {0};
  ASSERT_TRUE(LoadWith({MakeObject("obj_box", {{EVENT_DRAW, 0, kDraw}})}, 0xFFFFFFFF, [](gamedata::Writer& w) {
    gamedata::Room room;
    room.name = "rm_drawn";
    room.width = 32;
    room.height = 24;
    gamedata::RoomBackground back;
    back.visible = 1;
    back.index = 0;
    room.backgrounds = {back};
    room.instances = {{0, 0, 0, 100001}};
    gamedata::RoomTile tile{16, 0, 0, 0, 0, 4, 4, 100, 10000001};
    tile.scale_x = tile.scale_y = 2.0f;
    tile.colour = 0xFF00FF00;  // engine green
    room.tiles = {tile};
    w.AddRoom({room});
  }));
  On(kDraw, [](CInstance* self, CInstance*) { FillRect(self->x, self->y, self->x + 7, self->y + 7, kEngineRed); });
  Room_Start(0, true);
  ASSERT_NE(Run_CurrentRoom, nullptr);
  // The second frame draws as the first: nothing of the GUI's set-up stays.
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(Graphics_BeginFrame());
    Run_GameStep();
    Graphics_EndFrame(false);
  }
  EXPECT_EQ(Pixel(2, 2), kRed);
  EXPECT_EQ(Pixel(15, 15), kRed);
  EXPECT_EQ(Pixel(40, 4), kGreen);
  EXPECT_EQ(Pixel(47, 15), kGreen);
  EXPECT_EQ(Pixel(48, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(60, 40), 0xFFFFFFFFu);
}

TEST_F(DrawPassTest, WithoutViewsTheRoomFillsTheApplicationSurfaceWhichIsStretchedToTheWindow) {
  ASSERT_TRUE(LoadWith({MakeObject("obj_box", {{EVENT_DRAW, 0, kDraw}})}));
  TestRoom room;
  room.room.m_width = 32;
  room.room.m_height = 24;
  room.room.m_showColour = true;
  room.room.m_colour = 0xFF0000;  // engine blue
  room.Create(0);
  On(kDraw, [](CInstance*, CInstance*) { FillRect(0, 0, 7, 5, kEngineRed); });
  Graphics_RequestApplicationSurfaceSize(32, 24);
  Frame();
  EXPECT_EQ(g_GameDefaults.appSurfaceWidth, 32);
  EXPECT_EQ(Surface_GetWidth(static_cast<int32_t>(g_GameDefaults.appSurfaceId)), 32);
  // The room's 8 x 6 corner doubled; the rest is the room colour.
  EXPECT_EQ(Pixel(0, 0), kRed);
  EXPECT_EQ(Pixel(15, 11), kRed);
  EXPECT_EQ(Pixel(16, 5), kBlue);
  EXPECT_EQ(Pixel(5, 12), kBlue);
  EXPECT_EQ(Pixel(63, 47), kBlue);
}

class WideWindowTest : public DrawPassTest {
 protected:
  int32_t Width() const override { return 1000; }
  int32_t Height() const override { return 600; }
};

TEST_F(WideWindowTest, KeepAspectPutsA320By240SurfaceAt800By600FromX100AndTheGUIOverIt) {
  ASSERT_TRUE(LoadWith({MakeObject("obj_gui", {{EVENT_DRAW, 64, kGui}})}));
  TestRoom room;
  room.room.m_width = 320;
  room.room.m_height = 240;
  room.room.m_showColour = true;
  room.room.m_colour = kEngineRed;
  room.room.m_clearDisplayBuffer = true;
  room.Create(0);
  // The GUI is 320 x 240 too: its (0, 0)-(9, 9) is the copy's top-left
  // 25 x 25 pixels.
  Graphics_SetGUISizeSetting(320, 240);
  On(kGui, [](CInstance*, CInstance*) { FillRect(0, 0, 9, 9, kEngineGreen); });
  g_Display.keepAspect = true;
  Graphics_RequestApplicationSurfaceSize(320, 240);
  Frame();
  EXPECT_EQ(Pixel(99, 300), kBlack) << "the window colour beside the copy";
  EXPECT_EQ(Pixel(100, 300), kRed);
  EXPECT_EQ(Pixel(899, 300), kRed);
  EXPECT_EQ(Pixel(900, 300), kBlack);
  EXPECT_EQ(Pixel(100, 0), kGreen);
  EXPECT_EQ(Pixel(124, 24), kGreen);
  EXPECT_EQ(Pixel(125, 25), kRed);
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Window_GetApplicationPosition(&x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 100);
  EXPECT_EQ(x2, 900);
  EXPECT_EQ(y2, 600);
}

TEST_F(DrawPassTest, AViewDrawsInItsPortAndAViewWithASurfaceIntoThatSurface) {
  ASSERT_TRUE(LoadWith({MakeObject("obj_box", {{EVENT_DRAW, 0, kDraw}})}));
  TestRoom room;
  room.room.m_width = 64;
  room.room.m_height = 48;
  room.room.m_enableViews = true;
  room.room.m_showColour = true;
  room.room.m_colour = 0xFF0000;
  // View 0 shows the room's 16 x 12 corner in the window's left half.
  View(room.room, 0, 0, 0, 16, 12, 0, 0, 32, 24);
  // View 1 draws the same corner into a 16 x 12 surface.
  const int32_t surface = Surface_Create(16, 12, -1);
  ASSERT_GE(surface, 0);
  View(room.room, 1, 0, 0, 16, 12, 32, 24, 32, 24)->reserved = surface;
  room.Create(0);
  On(kDraw, [](CInstance*, CInstance*) { FillRect(0, 0, 3, 3, kEngineRed); });
  Frame();
  // Union of the ports 64 x 48 = the surface's size: a port scale of 1.
  EXPECT_EQ(Pixel(0, 0), kRed);
  EXPECT_EQ(Pixel(7, 7), kRed);
  EXPECT_EQ(Pixel(8, 8), kBlue);
  EXPECT_EQ(Pixel(40, 30), 0u) << "view 1's port shows nothing (the surface's clear texels)";
  uint32_t texels[2] = {};
  SDeviceTexture* texture = Texture_GetDeviceTexture(Surface_GetTexture(surface));
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(Graphics_Device()->ReadTexture(texture->texture, 3, 3, 2, 1, texels));
  EXPECT_EQ(texels[0], kRed);
  EXPECT_EQ(texels[1], kBlue);
  Surface_Free(surface, false);
}

// Equal depths: the instance before the tile, particle systems before the
// tile, the instance before particle systems. What is drawn later covers
// the square (0, 0)-(7, 7); the particle, a green square of 15 pixels about
// (3, 3), reaches past it to (9, 9).
TEST_F(DrawPassTest, EqualDepthsDrawInstancesBeforeTilesAndParticlesAndParticlesBeforeTiles) {
  ASSERT_TRUE(LoadWith({MakeObject("obj_box", {{EVENT_DRAW, 0, kDraw}}, -100, false, 5)}, kBlue));
  Particle_CreateShapeTextures();
  const int32_t system = ParticleSystem_Create(-1, true), type = ParticleType_Create();
  ParticleSystem_SetDepth(system, 5.0f);
  ParticleType_SetShape(type, PT_SHAPE_SQUARE);
  ParticleType_SetSize(type, 0.25f, 0.25f, 0.0f, 0.0f);
  ParticleType_SetColour1(type, static_cast<int32_t>(kEngineGreen));
  ParticleType_SetLife(type, 100, 100);
  ParticleSystem_CreateParticles(system, 3.0f, 3.0f, type, 1);
  static std::vector<std::string> order;
  On(kDraw, [](CInstance* self, CInstance*) {
    order.push_back("instance@" + std::to_string(static_cast<int>(self->depth)));
    FillRect(0, 0, 7, 7, kEngineRed);
  });
  struct Case {
    bool tile, particles;
    uint32_t pixel;  // at (3, 3)
  } cases[] = {
      {true, false, kBlue},
      {true, true, kBlue},
      {false, true, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tile ? "tile" : "") + (c.particles ? " particles" : ""));
    TestRoom room;
    room.room.m_width = 64;
    room.room.m_height = 48;
    if (c.tile) room.room.AddLiveTile(Tile(0, 0, 8, 8, 5));
    room.Create(0)->depth = 5;
    ParticleSystem_SetAutoDraw(system, c.particles);
    order.clear();
    Frame();
    EXPECT_EQ(order, std::vector<std::string>{"instance@5"});
    EXPECT_EQ(Pixel(3, 3), c.pixel);
    EXPECT_EQ(Pixel(9, 9) == kGreen, c.particles) << "the particle seen beyond the square";
  }
  Particle_Shutdown();
}

// The frame that leaves a target set is reported and skips its GUI; the
// stack is emptied with the report, so the next frame draws in full.
TEST_F(DrawPassTest, ASurfaceSetInADrawEventWithoutAResetReportsTheStackAndSkipsTheGUIOnce) {
  ASSERT_TRUE(LoadWith({MakeObject("obj_leak", {{EVENT_DRAW, 0, kDraw}, {EVENT_DRAW, 64, kGui}})}));
  TestRoom room;
  room.room.m_width = 64;
  room.room.m_height = 48;
  room.Create(0);
  const int32_t surface = Surface_Create(8, 8, -1);
  bool leak = true;
  On(kDraw, [&](CInstance*, CInstance*) {
    if (leak) EXPECT_TRUE(Surface_SetTarget(0, surface));
    FillRect(0, 0, 7, 7, kEngineRed);
  });
  ClearLog();
  Frame();
  EXPECT_EQ(Rows(), std::vector<int>{kDraw});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Surface_GetTarget(0), -1);

  leak = false;
  ClearLog();
  Frame();
  EXPECT_EQ(Rows(), (std::vector<int>{kDraw, kGui}));
  EXPECT_EQ(errors.size(), 1u) << "nothing more to report";
  EXPECT_EQ(Pixel(3, 3), kRed) << "the application surface is copied again";
}

// In the GUI events no other target is set: nine nested sets, the ninth
// refused by the full device stack; its surface-stack entry goes again, so
// eight resets balance the stack and the next frame's GUI still draws.
TEST_F(DrawPassTest, NineNestedSetsTheNinthFailsAndEightResetsKeepTheGUIDrawing) {
  ASSERT_TRUE(LoadWith({MakeObject("obj_nest", {{EVENT_DRAW, 64, kGui}})}));
  TestRoom room;
  room.Create(0);
  const int32_t surface = Surface_Create(8, 8, -1);
  std::vector<bool> sets, resets;
  bool nest = true;
  On(kGui, [&](CInstance*, CInstance*) {
    if (!nest) return;
    nest = false;
    for (int i = 0; i < 9; ++i) sets.push_back(Surface_SetTarget(0, surface));
    for (int i = 0; i < 9; ++i) resets.push_back(Surface_ResetTarget());
  });
  Frame();
  EXPECT_EQ(sets, (std::vector<bool>{true, true, true, true, true, true, true, true, false}));
  EXPECT_EQ(resets, (std::vector<bool>{true, true, true, true, true, true, true, true, false}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  ClearLog();
  Frame();
  EXPECT_EQ(Rows(), std::vector<int>{kGui});
  EXPECT_EQ(errors.size(), 1u) << "no unbalanced stack";
}

// A shader that draws in the vertex colour.
gamedata::Shader PlainShader() {
  gamedata::Shader s;
  s.name = "sh_plain";
  s.sources[gamedata::kGlslVertex] = R"(#version 330 core
in vec3 in_Position;
in vec4 in_Colour;
uniform mat4 vd_Matrices[5];
out vec4 v_colour;
void main() {
  gl_Position = vd_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
}
)";
  s.sources[gamedata::kGlslFragment] = R"(#version 330 core
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; }
)";
  s.attributes = {"in_Position", "in_Colour"};
  return s;
}

// The layer format: draw events walk the layers from the last of the
// room's list (the largest depth) back, each layer's shader and scripts
// around its instances; then the layers themselves are drawn, each again
// with its shader and scripts.
TEST_F(DrawPassTest, LayerFormatDrawEventsWalkTheLayersFromTheLargestDepth) {
  g_LayerFormat = true;
  ASSERT_TRUE(Load(
      [](gamedata::Writer& w) {
        w.AddObjt({MakeObject("obj_begin", {{EVENT_DRAW, 72, kBegin}})});
        w.AddScpt({{"scr_layer", kLayerScript}});
        w.AddShdr({PlainShader()});
      },
      gamedata::Format{16, true}));
  ASSERT_TRUE(Script_PrepareAll());
  static std::vector<std::string> calls;
  calls.clear();
  On(kLayerScript, [](CInstance*, CInstance*) {
    calls.push_back("script " + std::to_string(g_CurrentEventType) + "/" + std::to_string(g_CurrentEventNumber) +
                    (g_ShaderState.applied != nullptr ? " shaded" : ""));
  });
  On(kBegin, [](CInstance* self, CInstance*) {
    calls.push_back("begin " + std::to_string(self->id) + (g_ShaderState.applied != nullptr ? " shaded" : ""));
  });
  {
    TestRoom room;
    room.room.m_width = 40;
    CLayer* front = Layer_Create(&room.room, 0, "front");
    CLayer* back = Layer_Create(&room.room, 100, "back");
    back->m_shader = 0;
    back->m_beginScript = 0;
    CInstance* a = room.Create(0);
    CInstance* b = room.Create(0);
    Layer_AddInstance(&room.room, front, a);
    Layer_AddInstance(&room.room, back, b);
    Frame();
    // Pre-Draw first (no handler), then Draw Begin, the layers drawn and
    // Draw End.
    const std::vector<std::string> want = {"script 8/76 shaded",
                                           "script 8/72 shaded",
                                           "begin " + std::to_string(b->id) + " shaded",
                                           "begin " + std::to_string(a->id),
                                           "script 8/0 shaded",
                                           "script 8/73 shaded"};
    const size_t n = want.size();
    ASSERT_GE(calls.size(), n) << testing::PrintToString(calls);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<ptrdiff_t>(n)), want);
  }
  g_LayerFormat = false;
}

// The follow of the older format: border 32 and width 320 after an
// instance at x 500 from x 0; a view wider than its room.
TEST_F(DrawPassTest, ViewsFollowTheirTargetWithinTheRoom) {
  ASSERT_TRUE(LoadWith({MakeObject("obj_target", {})}));
  struct Case {
    float roomWidth, viewWidth;
    int32_t border, speed;
    float x;
  } cases[] = {{1000, 320, 32, -1, 212}, {1000, 320, 32, 8, 8}, {300, 400, 32, -1, -100}, {1000, 320, 200, -1, 340}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    TestRoom room;
    room.room.m_width = static_cast<int32_t>(c.roomWidth);
    room.room.m_height = 240;
    room.room.m_enableViews = true;
    SRoomView* v = View(room.room, 0, 0, 0, c.viewWidth, 240, 0, 0, 320, 240);
    v->borderH = v->borderV = c.border;
    v->speedH = v->speedV = c.speed;
    v->object = 0;
    room.Create(0, 500, 100);
    Room_UpdateViews();
    EXPECT_EQ(v->viewX, c.x);
    EXPECT_EQ(v->viewY, 0.0f);
  }
}

}  // namespace
