// The legacy 3-D transforms and projections, and the primitives and shapes
// as the device sees them (a standalone recording device).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/matrix.h"
#include "render/d3d_primitives.h"
#include "render/d3d_transforms.h"
#include "render_fixtures.h"

namespace {

// The transform stack and the world matrix are globals that outlive a test, so both are reset
// before each test and the stack is cleared again afterwards. The helpers read the device's call
// log and the bytes of its draws.
class Legacy3DTest : public RenderStateTest {
 protected:
  void SetUp() override {
    RenderStateTest::SetUp();
    D3D_TransformStackClear();
    D3D_TransformSetIdentity();
    // Emptied last, so that draw 0 in Draws() and Vertices() is the first draw of the test itself.
    device->ClearCalls();
  }
  void TearDown() override {
    D3D_TransformStackClear();
    RenderStateTest::TearDown();
  }

  static void World(float out[16]) { Graphics_GetMatrix(MATRIX_WORLD, out); }

  // (type, vertex count) of every draw the device was asked for.
  std::vector<std::pair<int64_t, int64_t>> Draws() const {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const DeviceCall& c : device->calls) {
      if (c.name != "DrawPrimitive" && c.name != "DrawPrimitiveUP") continue;
      const int64_t type = c.args[0];
      // DrawPrimitive has the start vertex before its primitive count, while DrawPrimitiveUP has
      // the count right after the type.
      const int64_t primitives = c.name == "DrawPrimitive" ? c.args[2] : c.args[1];
      // Turned back into vertices, 333 triangles of a list are 999 and 998 triangles of a strip
      // are 1000. Vertices that complete no primitive therefore do not show.
      out.emplace_back(type, gfx::VerticesOfPrimitives(static_cast<int32_t>(type), static_cast<uint32_t>(primitives)));
    }
    return out;
  }
  // The vertices of draw i.
  std::vector<SVertexNormal> Vertices(size_t i) const {
    // at() throws when there is no draw i, so the plain index two lines down is in range. The draw
    // must have used the SVertexNormal layout.
    std::vector<SVertexNormal> out(device->drawnBytes.at(i).size() / sizeof(SVertexNormal));
    std::memcpy(out.data(), device->drawnBytes[i].data(), out.size() * sizeof(SVertexNormal));
    return out;
  }
};

using Draw = std::pair<int64_t, int64_t>;

void ExpectMatrixNear(const float a[16], const float b[16]) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << "element " << i;
}

// ---------------------------------------------------------------- transforms

TEST_F(Legacy3DTest, TheStackHoldsFiftyOneMatricesAndRefusesTheFiftySecond) {
  EXPECT_TRUE(D3D_TransformStackEmpty());
  // The x translation numbers the entries from 0 at the bottom to 50 at the top, so m[12] tells
  // later which entry was loaded.
  for (int i = 0; i < D3D_TRANSFORM_STACK_SIZE; ++i) {
    D3D_TransformSetTranslation(static_cast<float>(i), 0, 0);
    ASSERT_TRUE(D3D_TransformStackPush()) << "push " << i + 1;
  }
  // 99 must not reach the stack: after the refused push the top still has to be 50.
  D3D_TransformSetTranslation(99, 0, 0);
  EXPECT_FALSE(D3D_TransformStackPush());

  float m[16];
  EXPECT_TRUE(D3D_TransformStackTop());  // the top stays
  World(m);
  EXPECT_EQ(m[12], 50.0f);
  // Discard drops entry 50, so the pop loads 49. Had Top removed its entry, the pop would give 48.
  EXPECT_TRUE(D3D_TransformStackDiscard());
  EXPECT_TRUE(D3D_TransformStackPop());  // now the 49th
  World(m);
  EXPECT_EQ(m[12], 49.0f);

  D3D_TransformStackClear();
  EXPECT_TRUE(D3D_TransformStackEmpty());
  // A world of 7 marks the state before the three calls on an empty stack, which must fail without
  // touching it.
  D3D_TransformSetTranslation(7, 0, 0);
  EXPECT_FALSE(D3D_TransformStackPop());
  EXPECT_FALSE(D3D_TransformStackTop());
  EXPECT_FALSE(D3D_TransformStackDiscard());
  World(m);
  EXPECT_EQ(m[12], 7.0f);  // nothing changed
}

TEST_F(Legacy3DTest, TheAxisRotationAboutZEqualsTheZRotation) {
  for (float degrees : {30.0f, -75.0f, 180.0f}) {
    float byAxis[16], byZ[16];
    D3D_TransformSetRotationAxis(0, 0, 1, degrees);
    World(byAxis);
    D3D_TransformSetRotationZ(degrees);
    World(byZ);
    ExpectMatrixNear(byAxis, byZ);
    // The add form multiplies on the right, as the set form starts.
    D3D_TransformSetTranslation(5, 0, 0);
    // The axis has length 2 but is compared with the rotation about a unit axis, so its length
    // must not scale the result.
    D3D_TransformAddRotationAxis(0, 0, 2, degrees);
    float added[16], expected[16], t[16];
    World(added);
    Matrix_Identity(t);
    t[12] = 5;
    // With the translation on the left the offset is rotated too: at 180 degrees the 5 in element
    // 12 becomes -5. The other order would leave it at 5.
    Matrix_Multiply(expected, t, byZ);
    ExpectMatrixNear(added, expected);
  }
}

TEST_F(Legacy3DTest, TransformVertexAppliesTheWorldWithoutDividingByW) {
  struct Case {
    const char* name;
    void (*setUp)();
    float x, y, z;
  } cases[] = {
      {"identity", [] { D3D_TransformSetIdentity(); }, 3, 4, 5},
      {"translation", [] { D3D_TransformSetTranslation(10, 0, 0); }, 13, 4, 5},
      // world x M: the scaling first, then the translation.
      {"scale then translate", [] {
         // x becomes 3 x 2 + 10 = 16; translating first would give (3 + 10) x 2 = 26.
         D3D_TransformSetScaling(2, 3, 4);
         D3D_TransformAddTranslation(10, 0, 0);
       }, 16, 12, 20},
      {"w column ignored", [] {
         float m[16];
         // Here w is 3 x 5 + 1 = 16, so a division by it would turn x into 0.1875 instead of
         // leaving 3.
         Matrix_Identity(m);
         m[3] = 5;  // would make w 16
         Graphics_SetMatrix(MATRIX_WORLD, m);
       }, 3, 4, 5},
  };
  for (const Case& c : cases) {
    c.setUp();
    float x = 3, y = 4, z = 5;
    D3D_TransformVertex(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, c.x) << c.name;
    EXPECT_FLOAT_EQ(y, c.y) << c.name;
    EXPECT_FLOAT_EQ(z, c.z) << c.name;
  }
}

TEST_F(Legacy3DTest, RoomProjectionsSetPlanesFlagsAndADegenerateOneIsTheIdentity) {
  // Cleared by hand so that the true read below can only come from the projection call.
  g_RenderState.cullRectStale = false;
  D3D_SetProjectionOrtho(0, 0, 64, 48, 0);
  EXPECT_TRUE(g_ViewState.ortho2D);
  EXPECT_TRUE(g_GPUCompanion.scaleFogToPlanes);
  EXPECT_EQ(g_GPUCompanion.nearPlane, 1.0f);
  EXPECT_EQ(g_GPUCompanion.farPlane, 32000.0f);
  EXPECT_TRUE(g_RenderState.cullRectStale);

  // Runs after the orthographic call, so both flags have to go from true to false and both planes
  // have to change.
  D3D_SetProjectionExt(0, 0, -10, 0, 0, 0, 0, 1, 0, 60, 1.5f, 2, 500);
  EXPECT_FALSE(g_ViewState.ortho2D);
  EXPECT_FALSE(g_GPUCompanion.scaleFogToPlanes);
  EXPECT_EQ(g_GPUCompanion.nearPlane, 2.0f);
  EXPECT_EQ(g_GPUCompanion.farPlane, 500.0f);

  // The width is 0. The projection falls back to the identity, yet the far plane goes from 500
  // back to 32000, so the state around the matrix is still set.
  D3D_SetProjectionPerspective(0, 0, 0, 48, 0);
  float projection[16], identity[16];
  Graphics_GetMatrix(MATRIX_PROJECTION, projection);
  Matrix_Identity(identity);
  ExpectMatrixNear(projection, identity);
  EXPECT_FALSE(g_ViewState.ortho2D);
  EXPECT_EQ(g_GPUCompanion.farPlane, 32000.0f);

  // A perspective room rectangle shows exactly the rectangle at z = 0: its
  // corners land on the clip-space corners.
  D3D_SetProjectionPerspective(0, 0, 64, 48, 0);
  float wvp[16];
  Graphics_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, wvp);
  // The points lie at z = 0, so the z terms drop out of the sums below. Only x is worked out, and
  // its sign is left open.
  const float p[2][2] = {{0, 0}, {64, 48}};
  for (const auto& q : p) {
    const float cx = q[0] * wvp[0] + q[1] * wvp[4] + wvp[12], w = q[0] * wvp[3] + q[1] * wvp[7] + wvp[15];
    EXPECT_NEAR(std::fabs(cx / w), 1.0f, 1e-4f);
  }
}

// ---------------------------------------------------------------- primitives

TEST_F(Legacy3DTest, ExplicitColoursCarryTheMarkerBitAndDrawColourVerticesDoNot) {
  // Colours are given with red in the low byte, while the vertex holds alpha, red, green, blue
  // from the top. 0x0000FF is thus stored as 0xFFFF0000.
  Draw_SetColour(0x0000FF);  // red, opaque
  D3D_PrimitiveBegin(gfx::PRIMITIVE_POINT_LIST, -1);
  D3D_VertexColour(0, 0, 0, 0x00FF00, 1.0f);
  D3D_VertexColour(0, 0, 0, 0x0000FF, 1.0f);
  D3D_Vertex(0, 0, 0);
  D3D_VertexNormalTextureColour(0, 0, 0, 0, 0, 1, 0.5f, 0.25f, 0x0000FF, 0.5f);
  D3D_PrimitiveEnd();
  Graphics_Flush();
  const std::vector<SVertexNormal> v = Vertices(0);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].colour, 0xFF00FF01u);
  EXPECT_EQ(v[1].colour, 0xFFFF0001u);
  EXPECT_EQ(v[2].colour, 0xFFFF0000u);
  // Alpha 0.5 is 127.5 of 255 and is cut to 127, which is 0x7F. Bit 0 is the marker of a given
  // colour.
  EXPECT_EQ(v[3].colour, 0x7FFF0001u);
  EXPECT_EQ(v[3].nz, 1.0f);
  EXPECT_EQ(v[3].u, 0.5f);
  EXPECT_EQ(v[3].v, 0.25f);
}

TEST_F(Legacy3DTest, LongPrimitivesAreSplitWithTheirContinuations) {
  // A batch ends at 1000 vertices, or at 999 for triangle lists, which need a multiple of three.
  // Of 1500 strip or fan vertices the second draw has the 500 left plus 2 repeated ones; a line
  // strip repeats only 1, giving 501.
  struct Case {
    int32_t kind;
    int32_t vertices;
    std::vector<Draw> draws;
    // D3D_PrimitiveEnd does not set the count back to 0, so the size of the last batch, or of its
    // unsent rest, can still be read.
    int32_t left;  // the vertex count after the end
  } cases[] = {
      {gfx::PRIMITIVE_TRIANGLE_LIST, 1000, {{4, 999}}, 1},
      {gfx::PRIMITIVE_TRIANGLE_STRIP, 1500, {{5, 1000}, {5, 502}}, 502},
      {gfx::PRIMITIVE_TRIANGLE_FAN, 1500, {{6, 1000}, {6, 502}}, 502},
      {gfx::PRIMITIVE_LINE_STRIP, 1500, {{3, 1000}, {3, 501}}, 501},
      {gfx::PRIMITIVE_LINE_LIST, 1001, {{2, 1000}}, 1},
      {7, 10, {}, 1},  // an unknown kind collects and sends nothing
  };
  for (const Case& c : cases) {
    device->ClearCalls();
    D3D_PrimitiveBegin(c.kind, -1);
    for (int32_t i = 0; i < c.vertices; ++i) D3D_Vertex(static_cast<float>(i), 0, 0);
    D3D_PrimitiveEnd();
    Graphics_Flush();
    EXPECT_EQ(Draws(), c.draws) << "kind " << c.kind;
    EXPECT_EQ(D3D_PrimitiveVertexCount(), c.left) << "kind " << c.kind;
  }
}

TEST_F(Legacy3DTest, ASplitStripContinuesWithTheLastTwoVerticesAndAFanWithItsCentre) {
  for (int32_t kind : {gfx::PRIMITIVE_TRIANGLE_STRIP, gfx::PRIMITIVE_TRIANGLE_FAN}) {
    device->ClearCalls();
    D3D_PrimitiveBegin(kind, -1);
    // The x of a vertex is its index. The first draw takes 0 to 999, and the second has two
    // repeated vertices followed by 1000, 1001 and 1002.
    for (int32_t i = 0; i < 1003; ++i) D3D_Vertex(static_cast<float>(i), 0, 0);
    D3D_PrimitiveEnd();
    Graphics_Flush();
    ASSERT_EQ(device->drawnBytes.size(), 2u);
    const std::vector<SVertexNormal> second = Vertices(1);
    ASSERT_EQ(second.size(), 5u);
    // 998 is an even index, so the new strip starts with the same winding that the old one had at
    // that point.
    const float firstX = kind == gfx::PRIMITIVE_TRIANGLE_STRIP ? 998.0f : 0.0f;
    EXPECT_EQ(second[0].x, firstX) << kind;
    EXPECT_EQ(second[1].x, 999.0f) << kind;
    EXPECT_EQ(second[2].x, 1000.0f) << kind;
  }
}

TEST_F(Legacy3DTest, ShapesSendTheirPrimitivesWithClampedSteps) {
  struct Case {
    const char* name;
    void (*draw)();
    // Steps are clamped to 3 and 128. A side has 2 x (steps + 1) vertices: 8, 258, or 50 for 24
    // steps. A cap has a centre and steps + 1 rim vertices, 26 for 24. An ellipsoid sends steps /
    // 2 strips, rounded up.
    std::vector<Draw> draws;
  } cases[] = {
      {"block", [] { D3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 1, 1); }, {{4, 36}}},
      {"cylinder 2 steps", [] { D3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, false, 2); }, {{5, 8}}},
      {"cylinder 200 steps", [] { D3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, false, 200); }, {{5, 258}}},
      {"closed cylinder", [] { D3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 24); },
       {{6, 26}, {5, 50}, {6, 26}}},
      {"closed cone", [] { D3D_DrawCone(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 24); }, {{5, 50}, {6, 26}}},
      {"ellipsoid 3", [] { D3D_DrawEllipsoid(0, 0, 0, 1, 1, 1, -1, 1, 1, 3); }, {{5, 8}, {5, 8}}},
      {"wall", [] { D3D_DrawWall(0, 0, 0, 5, 0, 5, -1, 1, 1); }, {{6, 4}}},
      {"flat wall", [] { D3D_DrawWall(5, 5, 0, 5, 5, 9, -1, 1, 1); }, {}},
      {"flat floor", [] { D3D_DrawFloor(1, 0, 3, 1, 9, 3, -1, 1, 1); }, {}},
  };
  for (const Case& c : cases) {
    device->ClearCalls();
    // No flush follows, unlike in the primitive tests: a shape has to reach the device by the time
    // its call returns.
    c.draw();
    EXPECT_EQ(Draws(), c.draws) << c.name;
  }
  device->ClearCalls();
  D3D_DrawEllipsoid(0, 0, 0, 1, 1, 1, -1, 1, 1, 24);
  EXPECT_EQ(Draws(), std::vector<Draw>(12, Draw{5, 50}));
}

TEST_F(Legacy3DTest, BlockFacesCarryTheirNormalsAndRepeats) {
  // The six coordinates differ and so do the two repeats, so a swapped pair would show in the
  // vertices.
  D3D_DrawBlock(1, 2, 3, 4, 5, 6, -1, 2, 3);
  ASSERT_EQ(device->drawnBytes.size(), 1u);
  const std::vector<SVertexNormal> v = Vertices(0);
  ASSERT_EQ(v.size(), 36u);
  // In the order of the faces: z1, z2, y2, x2, y1, x1, with two triangles of six vertices for
  // each.
  const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
  for (int f = 0; f < 6; ++f) {
    for (int k = 0; k < 6; ++k) {
      const SVertexNormal& q = v[static_cast<size_t>(f * 6 + k)];
      EXPECT_EQ(q.nx, normals[f][0]);
      EXPECT_EQ(q.ny, normals[f][1]);
      EXPECT_EQ(q.nz, normals[f][2]);
    }
  }
  // Face 4 (x = x2) given as (y, z): its third vertex is (y1, z2; H, V).
  const SVertexNormal& q = v[20];
  // Index 20 is 3 x 6 + 2, the third vertex of the fourth face.
  EXPECT_EQ(q.x, 4.0f);
  EXPECT_EQ(q.y, 2.0f);
  EXPECT_EQ(q.z, 6.0f);
  EXPECT_EQ(q.u, 2.0f);
  EXPECT_EQ(q.v, 3.0f);
}

TEST_F(Legacy3DTest, ShapesForceRepeatOnAndPutItBackOnEveryWayOut) {
  for (bool before : {false, true}) {
    GPU_SetTextureRepeat(before);
    // Brings the chosen repeat to the device before the log is emptied, so the tracking below can
    // start from a known sampler state.
    Graphics_Flush();
    device->ClearCalls();
    D3D_DrawWall(5, 5, 0, 5, 5, 9, -1, 1, 1);  // draws nothing
    EXPECT_EQ(GPU_GetTextureRepeat(), before);
    D3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 8);
    EXPECT_EQ(GPU_GetTextureRepeat(), before);
    // Every draw of the cylinder saw sampler 0 wrapping.
    uint32_t address = before ? gfx::ADDRESS_WRAP : gfx::ADDRESS_CLAMP;
    int draws = 0;
    for (const DeviceCall& c : device->calls) {
      // The log is read in order, so address is what was in force at each draw. If repeat was
      // already on, there may be no such call at all.
      if (c.name == "SetSamplerState" && c.args[0] == 0 && c.args[1] == static_cast<int>(gfx::SamplerState::AddressU)) {
        address = static_cast<uint32_t>(c.args[2]);
      }
      if (c.name == "DrawPrimitive" || c.name == "DrawPrimitiveUP") {
        ++draws;
        EXPECT_EQ(address, gfx::ADDRESS_WRAP);
      }
    }
    // Two caps and a side. The count also proves that the check inside the loop ran.
    EXPECT_EQ(draws, 3);
  }
}

}  // namespace
