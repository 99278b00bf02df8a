// The flat primitives: the vertices each writes (against the recording
// device alone, which keeps what every draw read) and, on the GL device,
// the pixels a filled rectangle lights.
#include <cmath>

#include "core/error_report.h"
#include "data/texture_pages.h"
#include "render/colour.h"
#include "render/render_fixtures.h"
#include "support/fake_error_report.h"

namespace primitives_test {

namespace {

// One draw call: its primitive type, the vertices it read and their size.
struct Draw {
  int64_t type = 0;
  int64_t stride = 0;
  std::vector<uint8_t> bytes;
  // A stride of 0 counts as no vertices, which keeps the division away from zero.
  size_t Count() const { return stride != 0 ? bytes.size() / static_cast<size_t>(stride) : 0; }
  // Vertex i's x, y and colour (both layouts start with x, y, z, colour).
  float X(size_t i) const { return Field<float>(i, 0); }
  float Y(size_t i) const { return Field<float>(i, 4); }
  uint32_t Colour(size_t i) const { return Field<uint32_t>(i, 12); }
  template <class T>
  T Field(size_t i, size_t offset) const {
    // The bytes have no type and may not be aligned for T, so the value is copied out. The index
    // is not checked here: callers make sure of Count() first. In the textured layout the offsets
    // 16 and 20 hold the texture coordinates.
    T v;
    std::memcpy(&v, bytes.data() + i * static_cast<size_t>(stride) + offset, sizeof v);
    return v;
  }
};

class PrimitiveTest : public RenderStateTest {
 protected:
  void SetUp() override {
    RenderStateTest::SetUp();
    // The draw colour and the circle precision are global, so they are put back both before and
    // after each test.
    Draw_ResetState();
    Draw_InitCirclePrecision();
  }
  void TearDown() override {
    Draw_ResetState();
    Draw_InitCirclePrecision();
    RenderStateTest::TearDown();
  }
  // The draws since the last call, after a flush.
  std::vector<Draw> Draws() {
    // Vertices wait in a batch until a flush, so without this the last primitives would be missing
    // from the recorded calls.
    Graphics_Flush();
    std::vector<Draw> out;
    size_t bytes = 0;
    for (const DeviceCall& call : device->calls) {
      if (call.name != "DrawPrimitive" && call.name != "DrawPrimitiveUP") continue;
      Draw d;
      d.type = call.args[0];
      // The two calls list their arguments differently: the stride is the fifth of DrawPrimitive
      // and the third of DrawPrimitiveUP.
      d.stride = call.name == "DrawPrimitive" ? call.args[4] : call.args[2];
      // The recorded bytes hold one entry for each draw and not for each device call, so they have
      // an index of their own that moves only here. A draw without an entry keeps no bytes and
      // counts 0 vertices.
      if (bytes < device->drawnBytes.size()) d.bytes = device->drawnBytes[bytes++];
      out.push_back(std::move(d));
    }
    // The index into the bytes starts at 0 on each call, so the record has to be emptied before
    // the next primitives are drawn.
    device->ClearCalls();
    return out;
  }
};

TEST_F(PrimitiveTest, TheDrawColourAndAlpha) {
  EXPECT_EQ(g_DrawState.colour, 0xFF000000u) << "opaque black at start";
  EXPECT_EQ(Draw_GetAlpha(), 1.0f);
  Draw_SetAlpha(0.5f);
  // 0.5 * 255 is 127.5 and is cut to 127, so the alpha read back is a little below the one that
  // was set.
  EXPECT_EQ(Draw_GetAlpha(), 127.0f / 255.0f);
  Draw_SetColour(0x0000FF);  // engine red
  // The engine keeps red in the lowest byte and the device in the third, so the two swap red and
  // blue. The alpha byte set before stays as it was.
  EXPECT_EQ(g_DrawState.colour, 0x7FFF0000u);
  EXPECT_EQ(Draw_GetColour(), 0x7F0000FFu) << "engine order with the alpha byte on top";
  Draw_SetAlpha(3.0f);
  // An alpha above 1 is limited to 1, which gives the byte FF.
  EXPECT_EQ(g_DrawState.colour, 0xFFFF0000u);
  EXPECT_EQ(Draw_MakeColour(1, 2, 3), 0x030201u);
}

TEST_F(PrimitiveTest, RectanglesOffsetTheirFarCornerAndTheColourFormGrowsWholeEdges) {
  Draw_Rectangle(20, 20, 10, 10, false);  // corners given in either order
  std::vector<Draw> d = Draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].type, gfx::PRIMITIVE_TRIANGLE_LIST);
  ASSERT_EQ(d[0].Count(), 6u);
  // Two triangles share the diagonal from (10, 10) to (21, 21). The far corner is one past the
  // given 20, so that the pixels of column and row 20 are covered.
  const float filled[6][2] = {{10, 10}, {21, 10}, {21, 21}, {21, 21}, {10, 21}, {10, 10}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(d[0].X(i), filled[i][0]) << i;
    EXPECT_EQ(d[0].Y(i), filled[i][1]) << i;
  }

  Draw_Rectangle(10, 10, 20, 20, true);
  d = Draws();
  ASSERT_EQ(d.size(), 2u) << "a line strip, then the four corner points";
  EXPECT_EQ(d[0].type, gfx::PRIMITIVE_LINE_STRIP);
  EXPECT_EQ(d[0].Count(), 5u);
  // The outline moves both corners by one, 10 to 11 and 20 to 21, where the filled form moves only
  // the far one.
  EXPECT_EQ(d[0].X(0), 11.0f);
  EXPECT_EQ(d[0].Y(2), 21.0f);
  EXPECT_EQ(d[1].type, gfx::PRIMITIVE_POINT_LIST);
  EXPECT_EQ(d[1].Count(), 4u);

  Draw_RectangleColour(10, 10, 20, 20, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false);
  Draw_RectangleColour(10, 10, 20.5f, 20.5f, 0, 0, 0, 0, false);
  d = Draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].type, gfx::PRIMITIVE_TRIANGLE_FAN);
  ASSERT_EQ(d[0].Count(), 5u);
  EXPECT_EQ(d[0].X(0), 10.0f);
  // A whole far edge gets 1 and another 0.01: 20 becomes 21.01. The second rectangle's 20.5 gets
  // only the 1 and becomes 21.5.
  EXPECT_FLOAT_EQ(d[0].X(2), 21.01f);
  EXPECT_FLOAT_EQ(d[0].Y(2), 21.01f);
  EXPECT_EQ(d[0].Colour(0), 0xFFFF0000u);
  EXPECT_EQ(d[0].Colour(2), 0xFF0000FFu);
  EXPECT_EQ(d[1].X(2), 21.5f) << "a far edge that is not whole stays";
}

TEST_F(PrimitiveTest, CirclePrecisionAndTheVerticesOfCirclesAndRoundRectangles) {
  // The precision is kept between 4 and 64 and cut down to a multiple of 4: 30 gives 28, 100 gives
  // 64 and -7 gives 4.
  const int32_t cases[][2] = {{3, 4}, {4, 4}, {30, 28}, {64, 64}, {100, 64}, {-7, 4}};
  for (const auto& c : cases) {
    Draw_SetCirclePrecision(c[0]);
    EXPECT_EQ(Draw_GetCirclePrecision(), c[1]) << c[0];
  }
  // The last case left the precision at 4, and the counts below need the starting value of 24.
  Draw_InitCirclePrecision();
  Draw_Circle(50, 50, 10, false);
  Draw_Circle(50, 50, 10, true);
  Draw_RoundRect(0, 0, 40, 30, 10, 10, false);
  Draw_RoundRect(0, 0, 40, 30, 100, 100, true);
  const std::vector<Draw> d = Draws();
  ASSERT_EQ(d.size(), 4u);
  // At a precision of 24 the filled circle is 24 triangles of 3 vertices. The outline has 24
  // points and the first one again, which makes 25.
  EXPECT_EQ(d[0].Count(), 72u);
  EXPECT_EQ(d[1].type, gfx::PRIMITIVE_LINE_STRIP);
  EXPECT_EQ(d[1].Count(), 25u);
  // The first point is the rightmost one (centre 51, radius 10).
  EXPECT_FLOAT_EQ(d[1].X(0), 61.0f);
  EXPECT_FLOAT_EQ(d[1].Y(0), 51.0f);
  EXPECT_EQ(d[2].type, gfx::PRIMITIVE_TRIANGLE_FAN);
  ASSERT_EQ(d[2].Count(), 30u);
  // The box runs from 1 to 41.01 after the offset, and its middle is 42.01 / 2 = 21.005.
  EXPECT_FLOAT_EQ(d[2].X(0), 21.005f) << "the centre; the far edges grew by 0.01";
  EXPECT_EQ(d[2].X(29), d[2].X(1)) << "the last vertex closes the shape";
  // Corners larger than the box are the box: the outline's rightmost point
  // is the box's right edge, its centre vertex a copy of vertex 1.
  EXPECT_EQ(d[3].X(0), d[3].X(1));
  EXPECT_FLOAT_EQ(d[3].X(1), 41.01f);
}

TEST_F(PrimitiveTest, HealthBarArrowAndTheLinesOfNoLength) {
  // 75: the bar is the mid colour (red and green half and half) merged
  // with green by 0.5.
  Draw_Healthbar(0, 0, 100, 10, 75, 0x000000, 0x0000FF, Colour_Merge(0x0000FF, 0x00FF00, 0.5f), 0x00FF00, 0, false,
                 false);
  std::vector<Draw> d = Draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_FLOAT_EQ(d[0].X(1), 76.01f) << "75 of the box's 100, a whole edge grown";
  const uint32_t mid = Colour_Merge(0x0000FF, 0x00FF00, 0.5f);
  // The value 75 lies halfway between 50, where the bar has the mid colour, and 100, where it has
  // the full one, hence a merge by 0.5.
  EXPECT_EQ(d[0].Colour(0), Draw_DeviceColour(Colour_Merge(mid, 0x00FF00, 0.5f)));
  Draw_Healthbar(0, 0, 100, 10, 0, 0x333333, 0, 0, 0, 0, true, true);
  EXPECT_EQ(Draws().size(), 2u) << "at 0 only the background and its border";

  // A head longer than the line: its base centre is the start point.
  Draw_Arrow(0, 0, 10, 0, 50);
  d = Draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].type, gfx::PRIMITIVE_TRIANGLE_LIST);
  EXPECT_FLOAT_EQ(d[1].X(0), 1.0f);
  EXPECT_FLOAT_EQ(d[1].Y(0), 1.0f + 10.0f / 3.0f);
  EXPECT_FLOAT_EQ(d[1].X(1), 11.0f);

  // A wide line is spread at right angles to its direction, and two equal points have none.
  Draw_LineWidth(5, 5, 5, 5, 4);
  Draw_LineWidthColour(5, 5, 5, 5, 4, 0xFF, 0xFF00);
  Draw_Arrow(3, 3, 3, 3, 2);
  EXPECT_TRUE(Draws().empty()) << "zero-length wide lines of both forms and arrows draw nothing";
  Draw_LineWidthColour(0, 0, 10, 0, 4, 0x0000FF, 0x00FF00);
  d = Draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].type, gfx::PRIMITIVE_TRIANGLE_FAN);
  // Half the width of 4 on either side of y 1 puts the first vertex at 3.
  EXPECT_FLOAT_EQ(d[0].Y(0), 3.0f);
  EXPECT_EQ(d[0].Colour(1), 0xFF00FF00u);
  EXPECT_EQ(d[0].Colour(3), 0xFFFF0000u);
}

TEST_F(PrimitiveTest, TheUserPrimitiveSendsWholePrimitivesOnly) {
  const struct {
    int32_t kind;
    int vertices;
    // Vertices that do not complete a primitive are dropped: 4 in a triangle list send 3, and 5 in
    // a line list send 4. A strip of one point and the unknown kind 7 send nothing.
    size_t sent;
  } cases[] = {{gfx::PRIMITIVE_TRIANGLE_LIST, 4, 3}, {gfx::PRIMITIVE_LINE_LIST, 5, 4},
               {gfx::PRIMITIVE_TRIANGLE_FAN, 5, 5},  {gfx::PRIMITIVE_LINE_STRIP, 1, 0},
               {gfx::PRIMITIVE_TRIANGLE_LIST, 2, 0}, {7, 6, 0}};
  for (const auto& c : cases) {
    Draw_PrimitiveBegin(c.kind, -1);
    for (int i = 0; i < c.vertices; ++i) Draw_VertexColour(static_cast<float>(i), 0, 0x0000FF, 0.5f);
    Draw_PrimitiveEnd();
    const std::vector<Draw> d = Draws();
    EXPECT_EQ(d.empty() ? 0u : d[0].Count(), c.sent) << "kind " << c.kind << " with " << c.vertices;
    if (!d.empty()) {
      // The alpha of 0.5 becomes 7F although the draw alpha is still 1.
      EXPECT_EQ(d[0].Colour(0), 0x7FFF0000u) << "the vertex's own alpha";
    }
  }
  // The store is kept for a second end and holds at most 1001 vertices.
  Draw_PrimitiveBegin(gfx::PRIMITIVE_POINT_LIST, -1);
  for (int i = 0; i < 1100; ++i) Draw_Vertex(0, 0);
  EXPECT_EQ(Draw_PrimitiveVertexCount(), 1001);
  Draw_PrimitiveEnd();
  Draw_PrimitiveEnd();
  const std::vector<Draw> d = Draws();
  size_t sent = 0;
  // The two ends may reach the device as one draw or as several, so the vertices are added up: 2 *
  // 1001 = 2002.
  for (const Draw& draw : d) sent += draw.Count();
  EXPECT_EQ(sent, 2002u);
}

TEST_F(PrimitiveTest, AnIllegalTextureIsFatalAndAPageEntryMapsItsCoordinates) {
  // The fake has to exist before the calls. It records the fatal error and returns, so the test
  // can go on.
  FakeErrorReport errors;
  Draw_PrimitiveBegin(gfx::PRIMITIVE_TRIANGLE_LIST, 5);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], "Illegal texture supplied.");
  EXPECT_TRUE(errors.fatal[0]);
  STexturePageEntry stray{};
  // The address is a real one, but the entry is a local that belongs to no loaded game data, so it
  // is refused like the number 5.
  Draw_PrimitiveBegin(gfx::PRIMITIVE_TRIANGLE_LIST, reinterpret_cast<intptr_t>(&stray));
  EXPECT_EQ(errors.messages.size(), 2u) << "a reference that names no entry of the game data";

  SDeviceTexture page;
  page.width = 256;
  page.height = 128;
  const int32_t id = Texture_CreateFromDevice(&page, 256, 128);
  const STexturePageEntry entry{64, 32, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(id)};
  Draw_PrimitiveBeginEntry(gfx::PRIMITIVE_POINT_LIST, &entry);
  Draw_VertexTexture(0, 0, 1.0f, 0.5f);
  Draw_PrimitiveEnd();
  const std::vector<Draw> d = Draws();
  ASSERT_EQ(d.size(), 1u);
  // The coordinates run over the entry and not over the page: u 1.0 is 64 + 16 = 80 of 256, and v
  // 0.5 is 32 + 8 = 40 of 128.
  EXPECT_FLOAT_EQ(d[0].Field<float>(0, 16), 80.0f / 256.0f);
  EXPECT_FLOAT_EQ(d[0].Field<float>(0, 20), 40.0f / 128.0f);
  Texture_FreeAll();
}

// ---------------------------------------------------------------- pixels

using PrimitivePixelTest = TextureGLTest;

TEST_F(PrimitivePixelTest, AFilledRectangleFromTenToTwentyLightsTenToTwenty) {
  Draw_SetColour(0xFFFFFF);
  Draw_Rectangle(10, 10, 20, 20, false);
  Graphics_Flush();
  // The pixels on both sides of each edge are read. 10 and 20 are lit and 9 and 21 are not, so
  // both given corners belong to the rectangle.
  for (int32_t i : {9, 10, 20, 21}) {
    const uint32_t want = i >= 10 && i <= 20 ? 0xFFFFFFFFu : 0xFF000000u;
    EXPECT_EQ(Pixel(i, 15), want) << "column " << i;
    EXPECT_EQ(Pixel(15, i), want) << "row " << i;
  }
  // The white draw colour is global state and is put back here, so that it does not reach the next
  // test.
  Draw_ResetState();
}

}  // namespace
}  // namespace primitives_test
