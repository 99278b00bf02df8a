// The shape, primitive and clear rows and the surface rows of the
// "Graphic.." family through the real renderer on SDL's offscreen GL
// device: whole primitives only, the texture a primitive is begun with,
// the circle precision, clears and their alpha, the health bar's colours,
// pixels read through the view; surfaces created, resized, freed, set as
// targets up to the stack's depth, drawn, copied, read back and saved as PNG
// files, decoded and compared with the pixels read back.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/general_info.h"
#include "data/path.h"
#include "data/save_area.h"
#include "graphic_gl_fixture.h"
#include "net/debug_client.h"
#include "net/profiler.h"
#include "png_file.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "render/window_views.h"
#include "support/temp_dir.h"

namespace graphic_test {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF;
constexpr uint32_t kGreenEngine = 0x00FF00, kBlueEngine = 0xFF0000, kRedEngine = 0x0000FF;

class ShapeGL : public GraphicGL {
 protected:
  double Real(const char* name, std::vector<SValue> args = {}) {
    const std::unique_ptr<TestValue> result = CallValue(name, std::move(args));
    EXPECT_EQ(Value_Kind(&result->value), VALUE_REAL) << name;
    return result->value.real;
  }
  // A new surface of that size cleared to the engine colour and alpha.
  int32_t Surface(int32_t w, int32_t h, uint32_t colour, double alpha = 1) {
    const int32_t id = static_cast<int32_t>(Real("surface_create", {Num(w), Num(h)}));
    EXPECT_GE(id, 0);
    EXPECT_EQ(Call("surface_set_target", {Num(id)}), "n:1");
    Call("draw_clear_alpha", {Num(colour), Num(alpha)});
    EXPECT_EQ(Call("surface_reset_target"), "n:1");
    return id;
  }
  void Vertex(double x, double y) { Call("draw_vertex", {Num(x), Num(y)}); }
};

// ------------------------------------------------------------ primitives

// A line strip of one vertex and a triangle list of two are no whole
// primitives; the end keeps the vertices, so a third one and another end
// draw the triangle.
TEST_F(ShapeGL, UserPrimitivesDrawWholePrimitivesOnly) {
  Call("draw_set_colour", {Num(0xFFFFFF)});
  Call("draw_primitive_begin", {Num(3)});
  Vertex(4, 4);
  Call("draw_primitive_end");
  Call("draw_primitive_begin", {Num(4)});
  Vertex(0, 0);
  Vertex(40, 0);
  Call("draw_primitive_end");
  for (uint32_t p : Pixels(0, 0, Width(), Height())) ASSERT_EQ(p, kBlack);
  Vertex(0, 40);
  Call("draw_primitive_end");
  EXPECT_EQ(Pixel(5, 5), kWhite);
  EXPECT_EQ(Pixel(30, 30), kBlack);
}

TEST_F(ShapeGL, ThePrimitivesTextureComesFromItsHandle) {
  auto triangle = [&](double x, double colour) {
    Call("draw_set_colour", {Num(colour)});
    Call("draw_vertex_texture", {Num(x), Num(0), Num(0), Num(0)});
    Call("draw_vertex_texture", {Num(x + 24), Num(0), Num(1), Num(0)});
    Call("draw_vertex_texture_colour", {Num(x), Num(24), Num(0), Num(1), Num(colour), Num(1)});
    Call("draw_primitive_end");
  };
  // -1: no texture, whatever u and v the vertices carry.
  Call("draw_primitive_begin_texture", {Num(4), Num(-1)});
  triangle(0, kRedEngine);
  // A frame's handle: u and v cover that frame of the page only.
  const std::unique_ptr<TestValue> green = CallValue("sprite_get_texture", {Num(kSpriteFour), Num(1)});
  Call("draw_primitive_begin_texture", {Num(4), MakePtr(green->value.ptr)});
  triangle(32, 0xFFFFFF);
  EXPECT_EQ(Pixel(3, 3), kRed);
  EXPECT_EQ(Pixel(35, 3), kFrameColours[1]);
  EXPECT_EQ(Pixel(44, 5), kFrameColours[1]);
  EXPECT_TRUE(runtimeErrors.messages.empty()) << runtimeErrors.Last();

  // Forged handles and texture ids that are not loaded end the game.
  const std::vector<uint32_t> white(4, 0xFFFFFFFF);
  const int32_t freed = Texture_CreateFromPixels(2, 2, white.data(), 16);
  Texture_Free(freed);
  for (SValue bad : {MakePtr(reinterpret_cast<void*>(intptr_t{0x12345678})), Num(freed)}) {
    runtimeErrors.Clear();
    Call("draw_primitive_begin_texture", {Num(4), bad});
    EXPECT_EQ(runtimeErrors.messages, std::vector<std::string>{"Illegal texture supplied."});
    EXPECT_EQ(runtimeErrors.fatal, std::vector<bool>{true});
  }
}

// Precision 4 makes a diamond, 64 nearly a circle: the point (13, 13) from
// the centre of a circle of radius 20 lies inside the circle only.
TEST_F(ShapeGL, CirclePrecisionIsClampedAndCutToAMultipleOfFour) {
  struct Case {
    double asked;
    int32_t kept;
  } cases[] = {{2, 4}, {30, 28}, {100, 64}, {-7, 4}, {24, 24}};
  for (const Case& c : cases) {
    Call("draw_set_circle_precision", {Num(c.asked)});
    EXPECT_EQ(Draw_GetCirclePrecision(), c.kept) << c.asked;
  }
  Call("draw_set_colour", {Num(0xFFFFFF)});
  for (double precision : {2.0, 100.0}) {
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    Call("draw_set_circle_precision", {Num(precision)});
    Call("draw_circle", {Num(31), Num(23), Num(20), Num(0)});
    EXPECT_EQ(Pixel(32 + 13, 24 + 13), precision == 2 ? kBlack : kWhite) << precision;
    EXPECT_EQ(Pixel(32, 24), kWhite) << precision;
  }
}

// The health bar of (0, 0)-(39, 9) over a green back: red at 0, blue at
// 100, so the middle colour is (128, 0, 128).
TEST_F(ShapeGL, TheHealthBarsColourAndLength) {
  struct Case {
    double amount, direction;
    uint32_t left, right;  // pixels at x 5 and 35
  } cases[] = {{0, 0, 0xFF00FF00, 0xFF00FF00},  {50, 0, 0xFF800080, 0xFF00FF00},
               {75, 0, 0xFF4000C0, 0xFF00FF00}, {75, 1, 0xFF00FF00, 0xFF4000C0},
               {100, 0, 0xFF0000FF, 0xFF0000FF}, {250, 2, 0xFF0000FF, 0xFF0000FF}};
  for (const Case& c : cases) {
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    Call("draw_healthbar", {Num(0), Num(0), Num(39), Num(9), Num(c.amount), Num(kGreenEngine), Num(kRedEngine),
                            Num(kBlueEngine), Num(c.direction), Num(1), Num(0)});
    EXPECT_EQ(Pixel(5, 5), c.left) << c.amount << " " << c.direction << std::hex << " " << Pixel(5, 5);
    EXPECT_EQ(Pixel(35, 5), c.right) << c.amount << " " << c.direction << std::hex << " " << Pixel(35, 5);
  }
  // Without the back, an empty bar draws nothing.
  Graphics_Clear(kBlack, 1.0f, 0, 7);
  Call("draw_healthbar", {Num(0), Num(0), Num(39), Num(9), Num(0), Num(kGreenEngine), Num(kRedEngine),
                          Num(kBlueEngine), Num(0), Num(0), Num(1)});
  for (uint32_t p : Pixels(0, 0, 48, 16)) ASSERT_EQ(p, kBlack);
}

// Outlines: draw_roundrect_ext outlines for any number above 0, the others
// only above 0.5.
TEST_F(ShapeGL, TheRoundRectangleOutlineReads) {
  Call("draw_set_colour", {Num(0xFFFFFF)});
  Call("draw_roundrect_ext", {Num(0), Num(0), Num(30), Num(30), Num(10), Num(10), Num(0.3)});
  Call("draw_roundrect", {Num(32), Num(0), Num(62), Num(30), Num(0.3)});
  EXPECT_EQ(Pixel(15, 15), kBlack) << "outlined";
  EXPECT_EQ(Pixel(47, 15), kWhite) << "filled";
}

TEST_F(ShapeGL, PathsDrawFromTheirStartOrWhereTheyLie) {
  const int32_t path = Path_Create();
  // Lines through the middle of pixel rows 5 and 30.
  Path_Data(path)->AddPoint(10, 5.5f, 100);
  Path_Data(path)->AddPoint(50, 5.5f, 100);
  Call("draw_set_colour", {Num(0xFFFFFF)});
  Call("draw_path", {Num(path), Num(0), Num(30.5), Num(0)});
  Call("draw_path", {Num(path), Num(0), Num(30.5), Num(1)});
  EXPECT_EQ(Pixel(20, 30), kWhite) << "started at (0, 30)";
  EXPECT_EQ(Pixel(30, 5), kWhite) << "at its own place";
  EXPECT_EQ(Pixel(5, 5), kBlack);
  EXPECT_TRUE(runtimeErrors.messages.empty()) << runtimeErrors.Last();
  Call("draw_path", {Num(path + 1), Num(0), Num(0), Num(0)});
  EXPECT_EQ(runtimeErrors.Last(), "Trying to drawn non-existing path.");
  EXPECT_EQ(runtimeErrors.fatal, std::vector<bool>{false});
  Path_Delete(path);
}

// Room (60, 60) shows at window (30, 30) through a view of the room at half
// size; without the view the point is the window's own.
TEST_F(ShapeGL, GetpixelReadsThroughTheCurrentView) {
  View(0, 0, 128, 96, 0, 0, 64, 48);
  Window_SetViewEntry(0, 0, 0, 64, 48, 0, 0, 128, 96, 0, -1, -1);
  g_GameDefaults.currentView = 0;
  Call("draw_set_colour", {Num(kRedEngine)});
  Call("draw_rectangle", {Num(40), Num(40), Num(80), Num(80), Num(0)});
  EXPECT_EQ(Call("draw_getpixel", {Num(60), Num(60)}), "n:255");
  EXPECT_EQ(Real("draw_getpixel_ext", {Num(60), Num(60)}), 4278190335.0);
  EXPECT_EQ(Call("draw_getpixel", {Num(100), Num(100)}), "n:0");
  Window_ClearViewEntry(0);
  EXPECT_EQ(Call("draw_getpixel", {Num(30), Num(30)}), "n:255");
  EXPECT_EQ(Call("draw_getpixel", {Num(60), Num(60)}), "n:0") << "outside the window";
  EXPECT_EQ(Call("draw_getpixel", {Num(-1), Num(30)}), "n:0") << "not the pixel at the edge";
}

// ------------------------------------------------------------ surfaces

TEST_F(ShapeGL, ClearsStoreTheirAlphaAndSurfacesAnswerIt) {
  const int32_t s = Surface(8, 8, kBlueEngine);
  EXPECT_EQ(Call("surface_getpixel", {Num(s), Num(1), Num(1)}), "n:16711680");
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(s), Num(1), Num(1)}), 4294901760.0);
  struct Case {
    const char* row;
    double alpha;
    double expected;  // surface_getpixel_ext of red
  } cases[] = {{"draw_clear_alpha", 0.5, 0x7F0000FF}, {"draw_clear_alpha", 2, 0xFF0000FF},
               {"draw_clear_alpha", -1, 0x000000FF}, {"draw_clear", 0, 0xFF0000FF}};
  for (const Case& c : cases) {
    Call("surface_set_target", {Num(s)});
    Call(c.row, {Num(kRedEngine), Num(c.alpha)});
    Call("surface_reset_target");
    EXPECT_EQ(Real("surface_getpixel_ext", {Num(s), Num(7), Num(7)}), c.expected) << c.row << " " << c.alpha;
  }
  // Points outside the surface answer 0, never the pixel at its edge.
  for (double x : {-1.0, 8.0}) EXPECT_EQ(Call("surface_getpixel_ext", {Num(s), Num(x), Num(0)}), "n:0") << x;
}

TEST_F(ShapeGL, CreationAndResizingMessages) {
  EXPECT_EQ(Call("surface_create", {Num(0), Num(100)}), "n:-1");
  EXPECT_EQ(runtimeErrors.messages, std::vector<std::string>{"Can't create a surface with either a width or height of 0"});
  EXPECT_EQ(runtimeErrors.fatal, std::vector<bool>{true});
  runtimeErrors.Clear();
  EXPECT_EQ(Call("surface_create_ext", {Num(8), Num(8), Num(0)}), "n:-1");
  EXPECT_EQ(runtimeErrors.Last(), "surface_create_ext() not supported");
  // Sizes no texture can have make no surface either.
  for (auto [w, h] : {std::pair{-5, 10}, {10, -1}, {100000, 10}, {65536, 65536}})
    EXPECT_EQ(Call("surface_create", {Num(w), Num(h)}), "n:-1") << w << " x " << h;
  EXPECT_EQ(Surface_Count(), 0);

  runtimeErrors.Clear();
  const int32_t s = static_cast<int32_t>(Real("surface_create", {Num(16), Num(8)}));
  for (SValue w : {Num(8193), Num(0)}) {
    runtimeErrors.Clear();
    EXPECT_EQ(Call("surface_resize", {Num(s), w, Num(10)}), "undefined");
    EXPECT_EQ(runtimeErrors.messages, std::vector<std::string>{"Invalid surface dimensions"});
    EXPECT_EQ(runtimeErrors.fatal, std::vector<bool>{false});
  }
  EXPECT_EQ(Call("surface_get_width", {Num(s)}), "n:16");
  EXPECT_EQ(Call("surface_resize", {Num(s), Num(8192), Num(10)}), "n:1");
  EXPECT_EQ(Call("surface_get_width", {Num(s)}), "n:8192");
  EXPECT_EQ(Call("surface_get_height", {Num(s)}), "n:10");
  runtimeErrors.Clear();
  Call("surface_resize", {Num(s + 1), Num(4), Num(4)});
  EXPECT_EQ(runtimeErrors.Last(), "Surface does not exist");
  EXPECT_EQ(Call("surface_get_width", {Num(s + 1)}), "n:-1");
  const std::unique_ptr<TestValue> texture = CallValue("surface_get_texture", {Num(s + 1)});
  EXPECT_EQ(Value_Kind(&texture->value), VALUE_PTR);
  EXPECT_EQ(reinterpret_cast<intptr_t>(texture->value.ptr), -1);
}

// The application surface: resizing waits for the next frame, freeing never
// frees it.
TEST_F(ShapeGL, TheApplicationSurfaceStays) {
  const int32_t app = Surface(32, 24, kGreenEngine);
  g_GameDefaults.appSurfaceId = static_cast<uint32_t>(app);
  g_GameDefaults.appSurfaceWidth = 32;
  g_GameDefaults.appSurfaceHeight = 24;
  EXPECT_EQ(Call("surface_resize", {Num(app), Num(48), Num(40)}), "n:1");
  EXPECT_EQ(Call("surface_get_width", {Num(app)}), "n:32");
  EXPECT_TRUE(g_GameDefaults.resizePending);
  EXPECT_EQ(g_GameDefaults.pendingWidth, 48);
  Call("surface_free", {Num(app)});
  EXPECT_EQ(Call("surface_exists", {Num(app)}), "n:1");
  EXPECT_EQ(Call("surface_getpixel", {Num(app), Num(3), Num(3)}), "n:65280");
  EXPECT_EQ(Call("surface_set_target", {Num(app)}), "n:1");
  EXPECT_EQ(Call("surface_reset_target"), "n:1");
  // Another surface goes.
  const int32_t other = Surface(4, 4, 0);
  Call("surface_free", {Num(other)});
  EXPECT_EQ(Call("surface_exists", {Num(other)}), "n:0");
}

// After a display reset freed the application surface and before the next
// frame makes it again, application_surface reads -1: a size asked for it
// then waits for the new surface instead of failing; with the application
// surface off, -1 is no surface.
TEST_F(ShapeGL, AResizeOfTheAwaitedApplicationSurfaceWaits) {
  g_GameDefaults.appSurfaceId = SURFACE_NONE_MARKER;
  g_GameDefaults.resizePending = false;
  EXPECT_EQ(Call("surface_resize", {Num(-1), Num(48), Num(40)}), "n:1");
  EXPECT_TRUE(g_GameDefaults.resizePending);
  EXPECT_EQ(g_GameDefaults.pendingWidth, 48);
  EXPECT_EQ(g_GameDefaults.pendingHeight, 40);
  g_GameDefaults.resizePending = false;
  g_WindowViews.appSurfaceEnabled = false;
  Call("surface_resize", {Num(-1), Num(48), Num(40)});
  g_WindowViews.appSurfaceEnabled = true;
  EXPECT_FALSE(g_GameDefaults.resizePending);
}

// With the layer format and debugging on, a connected debugger hears of
// each surface made, resized and freed.
TEST_F(ShapeGL, SurfaceChangesAreTaggedForTheDebugger) {
  const bool layerFormat = g_LayerFormat;
  const uint8_t debugByte = g_GeneralInfo.debugByte;
  g_LayerFormat = true;
  g_GeneralInfo.debugByte = 0;
  ASSERT_TRUE(Debug_StartServer(0));
  {
    debug_test::TestClient client(Debug_ServerPort());
    client.Login(Debug_Token());
    ASSERT_TRUE(debug_test::TickUntil([] { return Debug_IsConnected(); }));
    const std::string id = Call("surface_create", {Num(16), Num(8)});
    Call("surface_resize", {Num(0), Num(4), Num(2)});
    Call("surface_resize", {Num(0), Num(9000), Num(2)});
    Call("surface_free", {Num(0)});
    Call("surface_free", {Num(0)});
    EXPECT_EQ(id, "n:0");
    EXPECT_EQ(debug_test::StatusTags(client),
              (std::vector<std::string>{"4:Create 16x8 surface (id 0)", "4:Resize surface to 4x2 (id 0)",
                                        "4:Free surface (id 0)"}));
    // Without the layer format nothing is tagged.
    g_LayerFormat = false;
    Call("surface_create", {Num(4), Num(4)});
    g_LayerFormat = true;
    EXPECT_TRUE(debug_test::StatusTags(client).empty());
  }
  Debug_StopServer();
  profiler::Shutdown();
  g_LayerFormat = layerFormat;
  g_GeneralInfo.debugByte = debugByte;
}

// The device keeps eight nested targets: the ninth set is refused with the
// stack message, and so is every later one, the 37th included, without
// changing the target.
TEST_F(ShapeGL, NestedTargetsUpToTheStacksDepth) {
  const int32_t first = Surface(4, 4, 0), last = Surface(4, 4, 0);
  const std::string full = "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
  for (int32_t i = 1; i <= 37; ++i) {
    // Shown through the error display (not fatal), once for each refusal
    // (each a case of its own: the display counts a repeat).
    errors.clear();
    EXPECT_EQ(Call("surface_set_target", {Num(i < 8 ? first : last)}), i <= 8 ? "n:1" : "n:0") << i;
    EXPECT_EQ(errors, i <= 8 ? std::vector<std::string>{} : std::vector<std::string>{full}) << i;
  }
  EXPECT_EQ(Surface_GetTarget(0), last);
  EXPECT_EQ(Surface_StackDepth(), 8);
  // Slots 1 to 3 take no entry; 4 is no slot.
  EXPECT_EQ(Call("surface_set_target_ext", {Num(4), Num(first)}), "n:0");
  for (int32_t i = 1; i <= 8; ++i) EXPECT_EQ(Call("surface_reset_target"), "n:1") << i;
  EXPECT_EQ(Call("surface_reset_target"), "n:0");
  EXPECT_EQ(Surface_GetTarget(0), -1);
  EXPECT_EQ(Call("surface_set_target", {Num(last + 1)}), "n:0") << "no such surface";
}

TEST_F(ShapeGL, AMissingSurfaceIsReportedOnce) {
  const int32_t s = Surface(4, 4, 0);
  const SValue missing = Num(s + 1);
  struct Case {
    const char* row;
    std::vector<SValue> args;
  } cases[] = {
      {"draw_surface", {missing, Num(0), Num(0)}},
      {"draw_surface_ext", {missing, Num(0), Num(0), Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)}},
      {"draw_surface_stretched", {missing, Num(0), Num(0), Num(4), Num(4)}},
      {"draw_surface_part", {missing, Num(0), Num(0), Num(4), Num(4), Num(0), Num(0)}},
      {"draw_surface_part_ext",
       {missing, Num(0), Num(0), Num(4), Num(4), Num(0), Num(0), Num(1), Num(1), Num(0xFFFFFF), Num(1)}},
      {"draw_surface_tiled", {missing, Num(0), Num(0)}},
      {"surface_save", {missing, Str("x.png")}},
      {"surface_getpixel", {missing, Num(0), Num(0)}},
      {"surface_getpixel_ext", {missing, Num(0), Num(0)}},
      {"surface_copy", {Num(s), Num(0), Num(0), missing}},
      {"surface_copy_part", {missing, Num(0), Num(0), Num(s), Num(0), Num(0), Num(4), Num(4)}},
  };
  for (Case& c : cases) {
    runtimeErrors.Clear();
    EXPECT_EQ(Call(c.row, c.args), "undefined") << c.row;
    EXPECT_EQ(runtimeErrors.messages, std::vector<std::string>{"Trying to use non-existing surface."}) << c.row;
  }
  for (uint32_t p : Pixels(0, 0, Width(), Height())) ASSERT_EQ(p, kBlack);
}

TEST_F(ShapeGL, SurfacesDrawLikeSprites) {
  const int32_t s = Surface(8, 8, kRedEngine);
  Call("draw_surface", {Num(s), Num(2), Num(2)});
  Call("draw_surface_stretched_ext", {Num(s), Num(20), Num(2), Num(16), Num(16), Num(kGreenEngine), Num(1)});
  Call("draw_surface_part", {Num(s), Num(0), Num(0), Num(4), Num(4), Num(40), Num(2)});
  Call("draw_set_alpha", {Num(0.5)});
  Call("draw_surface_stretched", {Num(s), Num(2), Num(30), Num(8), Num(8)});
  EXPECT_EQ(Pixel(5, 5), kRed);
  EXPECT_EQ(Pixel(10, 5), kBlack);
  EXPECT_EQ(Pixel(34, 16), kBlack) << "red tinted green";
  EXPECT_EQ(Pixel(41, 3), kRed);
  EXPECT_EQ(Pixel(45, 3), kBlack) << "a 4 x 4 part";
  EXPECT_NEAR(Channel(Pixel(5, 33), 2), 127, 1) << "the draw alpha";
}

// Copies clip to both surfaces and leave the targets as they were.
TEST_F(ShapeGL, CopiesClipToBothSurfaces) {
  const int32_t destination = Surface(16, 16, kBlueEngine), source = Surface(8, 8, kRedEngine);
  Call("surface_copy_part", {Num(destination), Num(12), Num(12), Num(source), Num(0), Num(0), Num(8), Num(8)});
  Call("surface_copy", {Num(destination), Num(-4), Num(0), Num(source)});
  auto at = [&](int32_t x, int32_t y) { return Call("surface_getpixel", {Num(destination), Num(x), Num(y)}); };
  EXPECT_EQ(at(13, 13), "n:255");
  EXPECT_EQ(at(15, 15), "n:255");
  EXPECT_EQ(at(11, 11), "n:16711680");
  EXPECT_EQ(at(3, 7), "n:255");
  EXPECT_EQ(at(4, 7), "n:16711680");
  EXPECT_EQ(at(3, 8), "n:16711680");
  // Extreme numbers clip to nothing rather than wrap round.
  const double kMin = -2147483648.0, kMax = 2147483647.0;
  for (auto [x, xs, ws] : {std::tuple{kMax, -1.0, 8.0}, {0.0, kMin, 8.0}, {kMin, 0.0, kMax}, {-1.0, 0.0, kMin}})
    Call("surface_copy_part", {Num(destination), Num(x), Num(0), Num(source), Num(xs), Num(0), Num(ws), Num(8)});
  EXPECT_EQ(at(0, 0), "n:255");
  EXPECT_EQ(at(8, 0), "n:16711680");
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Surface_GetTarget(0), -1);
}

// ------------------------------------------------------------ saving

class SaveGL : public ShapeGL {
 protected:
  void SetUp() override {
    ShapeGL::SetUp();
    SaveArea_SetDirectory(save.path().c_str());
  }
  void TearDown() override {
    SaveArea_SetDirectory(nullptr);
    ShapeGL::TearDown();
  }
  // A device-pixel block as the bytes red, green, blue, alpha a PNG holds.
  static std::vector<uint8_t> Bytes(const uint32_t* pixels, size_t count, bool opaque) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t p = pixels[i];
      out.insert(out.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), opaque ? uint8_t(255) : uint8_t(p >> 24)});
    }
    return out;
  }
  std::vector<uint8_t> SurfaceBytes(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    uint32_t* pixels = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(id)), x, y, w, h);
    EXPECT_NE(pixels, nullptr);
    std::vector<uint8_t> out = Bytes(pixels, size_t(w) * size_t(h), false);
    VD_FREE(pixels);
    return out;
  }

  TempDir save;
};

// A surface half red and opaque, half green at alpha 127; its part cut to
// the surface.
TEST_F(SaveGL, SurfacesSaveTheirPixels) {
  const int32_t s = Surface(8, 4, kGreenEngine, 0.5);
  Call("surface_set_target", {Num(s)});
  Call("draw_rectangle_colour",
       {Num(0), Num(0), Num(3), Num(3), Num(kRedEngine), Num(kRedEngine), Num(kRedEngine), Num(kRedEngine), Num(0)});
  Call("surface_reset_target");
  Call("surface_save", {Num(s), Str("out/surface.png")});
  Call("surface_save_part", {Num(s), Str("part.png"), Num(-3), Num(1), Num(100000), Num(2)});
  const PngFile whole = ReadPng(save.File("out/surface.png"));
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(whole.width, 8u);
  EXPECT_EQ(whole.height, 4u);
  EXPECT_EQ(whole.rgba, SurfaceBytes(s, 0, 0, 8, 4));
  EXPECT_EQ(std::vector<uint8_t>(whole.rgba.begin(), whole.rgba.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(whole.rgba.end() - 4, whole.rgba.end()), (std::vector<uint8_t>{0, 255, 0, 127}));
  const PngFile part = ReadPng(save.File("part.png"));
  ASSERT_TRUE(part.ok);
  EXPECT_EQ(part.width, 8u);
  EXPECT_EQ(part.height, 2u);
  EXPECT_EQ(part.rgba, SurfaceBytes(s, 0, 1, 8, 2));
  // Nothing for an empty part, nothing outside the save area.
  Call("surface_save_part", {Num(s), Str("empty.png"), Num(0), Num(0), Num(0), Num(4)});
  Call("surface_save", {Num(s), Str("../outside.png")});
  EXPECT_FALSE(FileExists(save.File("empty.png")));
  EXPECT_FALSE(FileExists(save.path() + "/../outside.png"));
}

// x -10 and w 50 save the 40 columns from the left edge, opaque.
TEST_F(SaveGL, TheScreenSavesClippedToTheBackBuffer) {
  Call("draw_set_colour", {Num(kRedEngine)});
  Call("draw_rectangle", {Num(0), Num(0), Num(9), Num(9), Num(0)});
  Call("draw_flush");
  Call("screen_save_part", {Str("part.png"), Num(-10), Num(2), Num(50), Num(100)});
  Call("screen_save", {Str("screen.png")});
  Call("screen_save_part", {Str("none.png"), Num(-50), Num(0), Num(50), Num(10)});
  // Extreme numbers cut to nothing rather than wrap round.
  Call("screen_save_part", {Str("wrap.png"), Num(-1), Num(0), Num(-2147483648.0), Num(10)});
  Call("screen_save_part", {Str("wrap.png"), Num(2147483647.0), Num(0), Num(2147483647.0), Num(10)});
  const PngFile part = ReadPng(save.File("part.png"));
  ASSERT_TRUE(part.ok);
  EXPECT_EQ(part.width, 40u);
  EXPECT_EQ(part.height, uint32_t(Height() - 2));
  const std::vector<uint32_t> shown = Pixels(0, 2, 40, Height() - 2);
  EXPECT_EQ(part.rgba, Bytes(shown.data(), shown.size(), true));
  EXPECT_EQ(std::vector<uint8_t>(part.rgba.begin(), part.rgba.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
  const PngFile screen = ReadPng(save.File("screen.png"));
  ASSERT_TRUE(screen.ok);
  EXPECT_EQ(screen.width, uint32_t(Width()));
  EXPECT_EQ(screen.height, uint32_t(Height()));
  EXPECT_FALSE(FileExists(save.File("none.png")));
  EXPECT_FALSE(FileExists(save.File("wrap.png")));
}

}  // namespace
}  // namespace graphic_test
