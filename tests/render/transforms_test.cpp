// The transform store, the 2-D view of a room rectangle, the cull
// rectangle, and the clear (device clear and manual quad).
#include "core/matrix.h"
#include "render/render_fixtures.h"

namespace {

using RS = gfx::RenderState;

// A room point through view x projection, divided by w.
void ToNdc(float x, float y, float out[2]) {
  // The point goes in as the row (x, y, 0, 1), so the third row of the matrix drops out and the
  // translation comes from elements 12, 13 and 15. The world matrix takes no part.
  float vp[16];
  Matrix_Multiply(vp, g_ViewState.matrices[MATRIX_VIEW], g_ViewState.matrices[MATRIX_PROJECTION]);
  const float w = x * vp[3] + y * vp[7] + vp[15];
  out[0] = (x * vp[0] + y * vp[4] + vp[12]) / w;
  out[1] = (x * vp[1] + y * vp[5] + vp[13]) / w;
}

using TransformsTest = RenderStateTest;

TEST_F(TransformsTest, ViewAreaAtZeroDegreesShowsTheRectangleWithItsTopLeftAtTheTop) {
  Graphics_SetViewArea(10, 20, 100, 50, 0);
  // Left and top lie one unit outside the rectangle asked for (10 - 1, 20 - 1); right and bottom
  // are 10 + 100 and 20 + 50.
  EXPECT_EQ(g_ViewState.left, 9);
  EXPECT_EQ(g_ViewState.top, 19);
  EXPECT_EQ(g_ViewState.right, 110);
  EXPECT_EQ(g_ViewState.bottom, 70);
  EXPECT_TRUE(g_ViewState.ortho2D);
  EXPECT_TRUE(g_RenderState.cullRectStale);
  struct Case {
    float x, y, nx, ny;
  };
  // Two opposite corners and the centre pin down scale and offset on both axes. Room y grows
  // downwards, so the top edge 20 lands at +1.
  for (const Case& c : {Case{10, 20, -1, 1}, Case{110, 70, 1, -1}, Case{60, 45, 0, 0}}) {
    float ndc[2];
    ToNdc(c.x, c.y, ndc);
    EXPECT_NEAR(ndc[0], c.nx, 1e-4f) << c.x << "," << c.y;
    EXPECT_NEAR(ndc[1], c.ny, 1e-4f) << c.x << "," << c.y;
  }
  // The view and projection reached the device, and the combined matrices
  // are their products.
  EXPECT_EQ(device->Count("SetTransform"), 2);
  float wvp[16];
  float wv[16];
  Matrix_Multiply(wv, g_ViewState.matrices[MATRIX_WORLD], g_ViewState.matrices[MATRIX_VIEW]);
  Matrix_Multiply(wvp, wv, g_ViewState.matrices[MATRIX_PROJECTION]);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(g_ViewState.matrices[MATRIX_WORLD_VIEW_PROJECTION][i], wvp[i]);
}

TEST_F(TransformsTest, ViewAreaAtNinetyDegreesExchangesWidthAndHeight) {
  Graphics_SetViewArea(0, 0, 100, 50, 90);
  // 50 wide and 100 high about the centre (50, 25), each edge truncated.
  EXPECT_NEAR(g_ViewState.left, 25, 1);
  // The centre less half the turned height: 25 - 50 = -25. The tolerance of 1 leaves room for the
  // truncation.
  EXPECT_NEAR(g_ViewState.top, -25, 1);
  EXPECT_NEAR(g_ViewState.right, 75, 1);
  EXPECT_NEAR(g_ViewState.bottom, 75, 1);
  // The room turns with the view: down the room is right on the screen.
  float ndc[2];
  ToNdc(50, 25 + 10, ndc);
  // The screen's width still covers 100 room units, so 10 of them on a range two wide give 0.2.
  EXPECT_NEAR(ndc[0], 2.0f * 10 / 100, 1e-4f);
  EXPECT_NEAR(ndc[1], 0.0f, 1e-4f);
}

TEST_F(TransformsTest, PerspectiveViewShowsTheRectangleOnThePlaneZeroIn3DMode) {
  GPU_Set3DMode(true);
  Graphics_SetViewArea(0, 0, 200, 100, 0);
  EXPECT_FALSE(g_ViewState.ortho2D);
  float ndc[2];
  // The bottom right corner. In 2-D mode it lands at (1, -1), as the first test shows.
  ToNdc(200, 100, ndc);
  EXPECT_NEAR(ndc[0], 1.0f, 1e-4f);
  EXPECT_NEAR(ndc[1], 1.0f, 1e-4f) << "3-D mode keeps y up";
}

TEST_F(TransformsTest, CullRectangleIsTheVisibleRectangleInTheWorldsOwnCoordinates) {
  Graphics_SetViewArea(0, 0, 100, 50, 0);  // visible 0..100 x 0..50
  float world[16];
  Matrix_Identity(world);
  // The visible edges go back through the inverse of this world, (edge - offset) / 2: left -10 / 2
  // = -5, top -20 / 2 = -10, right 90 / 2 = 45, bottom 30 / 2 = 15.
  world[0] = world[5] = 2.0f;
  world[12] = 10;
  world[13] = 20;
  Graphics_SetMatrix(MATRIX_WORLD, world);
  Graphics_MarkCullRectDirty();
  Graphics_ComputeCullRect();
  EXPECT_FALSE(g_RenderState.cullRectStale);
  EXPECT_EQ(g_RenderState.cullLeft, -5);
  EXPECT_EQ(g_RenderState.cullTop, -10);
  EXPECT_EQ(g_RenderState.cullRight, 45);
  EXPECT_EQ(g_RenderState.cullBottom, 15);
}

TEST_F(TransformsTest, ClearNeedsAnOpenSceneAndFlagsAndSwapsRedAndBlue) {
  Graphics_Clear(0x0000FF, 1.0f, 0, 1);
  EXPECT_EQ(device->Count("Clear"), 0) << "no scene";
  Graphics_BeginFrame();
  Graphics_Clear(0x0000FF, 1.0f, 0, 0);
  EXPECT_EQ(device->Count("Clear"), 0) << "no flags";
  Graphics_Clear(0x800000FF, 1.0f, 0, 3);
  ASSERT_EQ(device->Count("Clear"), 1);
  EXPECT_EQ(device->CallsOf("Clear")[0].args[0], 3);
  // Only the red and blue bytes change places; the alpha 0x80 stays on top.
  EXPECT_EQ(device->CallsOf("Clear")[0].args[1], 0x80FF0000);
}

TEST_F(TransformsTest, ManualClearDrawsAQuadThatWritesDepthWithColourWriteOff) {
  g_Display.manualClears = true;
  Graphics_SetViewArea(0, 0, 64, 48, 0);
  Graphics_BeginFrame();
  // Work still pending from the set-up is sent and then forgotten, so the record below holds the
  // manual clear alone.
  Graphics_Flush();
  device->ClearCalls();
  Graphics_Clear(0, 1.0f, 0, 2);
  EXPECT_EQ(device->Count("Clear"), 0);
  const auto draws = device->CallsOf("DrawPrimitive");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[0], 5) << "a triangle strip";
  EXPECT_EQ(draws[0].args[2], 2) << "of four vertices";
  // The states of the quad were sent before it, and the GPU state is back.
  std::vector<std::vector<int64_t>> sent;
  // The search stops at the draw because the states put back afterwards must not count as states
  // of the quad.
  for (const DeviceCall& c : device->calls) {
    if (c.name == "DrawPrimitive") break;
    if (c.name == "SetRenderState") sent.push_back(c.args);
  }
  auto has = [&](RS state, int64_t value) {
    for (const auto& a : sent) {
      if (a[0] == static_cast<int64_t>(state) && a[1] == value) return true;
    }
    return false;
  };
  EXPECT_TRUE(has(RS::ColourWriteEnable, 0));
  EXPECT_FALSE(has(RS::ZWriteEnable, 0)) << "depth writes stay on (they are on by default)";
  // Depth is written only while the depth test is on, so the test is enabled and made to pass
  // everywhere.
  EXPECT_TRUE(has(RS::ZEnable, 1));
  EXPECT_TRUE(has(RS::ZFunc, gfx::CMP_ALWAYS));
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_COLOURWRITE), 15u);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ZTEST), 0u);
  float ndc[2];
  ToNdc(0, 0, ndc);
  EXPECT_NEAR(ndc[0], -1.0f, 1e-4f) << "the view is restored";
}

}  // namespace
