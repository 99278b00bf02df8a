// Debug drawing through the renderer's primitives, read back from a
// recording device: the library's view of the world by flags, and one
// body's outlines and joints.
#include <algorithm>

#include "physics_test_fixture.h"
#include "render/render_fixtures.h"

namespace {

struct SDrawnVertex {
  float x, y;
  uint32_t colour;
};

class PhysicsDebugDraw : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    device = InstallRecordingDevice();
    Draw_ResetState();
    Draw_InitCirclePrecision();
    StandardWorld();
  }
  void TearDown() override {
    Graphics_FreeVertexBuffers();
    delete device;
    ResetRendererGlobals();
    PhysicsTest::TearDown();
  }
  // Every vertex drawn since the last call (both layouts begin with x, y,
  // z, colour).
  std::vector<SDrawnVertex> Drawn() {
    Graphics_Flush();
    std::vector<SDrawnVertex> out;
    size_t bytes = 0;
    for (const DeviceCall& call : device->calls) {
      if (call.name != "DrawPrimitive" && call.name != "DrawPrimitiveUP") continue;
      const int64_t stride = call.name == "DrawPrimitive" ? call.args[4] : call.args[2];
      if (bytes >= device->drawnBytes.size() || stride <= 0) continue;
      const std::vector<uint8_t>& data = device->drawnBytes[bytes++];
      for (size_t at = 0; at + static_cast<size_t>(stride) <= data.size(); at += static_cast<size_t>(stride)) {
        SDrawnVertex v{};
        std::memcpy(&v.x, &data[at], 4);
        std::memcpy(&v.y, &data[at + 4], 4);
        std::memcpy(&v.colour, &data[at + 12], 4);
        out.push_back(v);
      }
    }
    device->ClearCalls();
    return out;
  }
  static b2AABB Bounds(const std::vector<SDrawnVertex>& vertices) {
    b2AABB box;
    box.lowerBound.Set(1e9f, 1e9f);
    box.upperBound.Set(-1e9f, -1e9f);
    for (const SDrawnVertex& v : vertices) {
      box.lowerBound = b2Min(box.lowerBound, b2Vec2(v.x, v.y));
      box.upperBound = b2Max(box.upperBound, b2Vec2(v.x, v.y));
    }
    return box;
  }

  RecordingDevice* device = nullptr;
};

TEST_F(PhysicsDebugDraw, TheWorldsViewIsDrawnInPixelsForTheFlagsAsked) {
  Body(kWall, 100, 100, Box(10, 10, 0));
  World()->DrawDebug(PHY_DEBUG_RENDER_OBB | PHY_DEBUG_RENDER_CORE_SHAPES);
  EXPECT_TRUE(Drawn().empty());

  World()->DrawDebug(PHY_DEBUG_RENDER_SHAPES);
  EXPECT_EQ(World()->m_debugRender->GetFlags(), 0u) << "the flags are put back";
  const std::vector<SDrawnVertex> shape = Drawn();
  ASSERT_FALSE(shape.empty());
  const b2AABB box = Bounds(shape);
  EXPECT_NEAR(box.lowerBound.x, 91, 1.5f);
  EXPECT_NEAR(box.upperBound.x, 111, 1.5f);
  EXPECT_NEAR(box.lowerBound.y, 91, 1.5f);
  // A static body's colour (0.5, 0.9, 0.5) at the draw alpha.
  const uint32_t colour = Draw_DeviceColour(Draw_MakeColour(128, 230, 128));
  for (const SDrawnVertex& v : shape) EXPECT_EQ(v.colour, colour);

  // The centre of mass: 0.4 metres along each axis, red then blue.
  World()->DrawDebug(PHY_DEBUG_RENDER_COMS);
  const std::vector<SDrawnVertex> axes = Drawn();
  ASSERT_EQ(axes.size(), 4u);
  EXPECT_EQ(axes[0].colour, Draw_DeviceColour(255));
  EXPECT_FLOAT_EQ(axes[0].x, 101);
  EXPECT_FLOAT_EQ(axes[1].x, 105);
  EXPECT_EQ(axes[2].colour, Draw_DeviceColour(16711680));
  EXPECT_FLOAT_EQ(axes[3].y, 105);
}

// A full component is the full byte (256 would wrap to nothing).
TEST_F(PhysicsDebugDraw, LibraryColoursBecomeEngineColours) {
  EXPECT_EQ(Physics_EngineColour(b2Color(1.0f, 0.5f, 0.25f)), Draw_MakeColour(255, 128, 64));
  EXPECT_EQ(Physics_EngineColour(b2Color(0.0f, 0.9f, -1.0f)), Draw_MakeColour(0, 230, 0));
}

TEST_F(PhysicsDebugDraw, ABodyDrawsItsOutlinesAndJointsInTheDrawColour) {
  World()->SetGravity(0, 0);
  CInstance* crate = Body(kBall, 100, 100, Box(10, 10));
  Draw_SetColour(Draw_MakeColour(0, 0, 255));
  Call("physics_draw_debug", crate, {});
  const std::vector<SDrawnVertex> outline = Drawn();
  ASSERT_EQ(outline.size(), 8u) << "four lines";
  const b2AABB box = Bounds(outline);
  EXPECT_NEAR(box.lowerBound.x, 91, 1e-3f);
  EXPECT_NEAR(box.upperBound.y, 111, 1e-3f);
  for (const SDrawnVertex& v : outline) EXPECT_EQ(v.colour, Draw_DeviceColour(Draw_MakeColour(0, 0, 255)));

  // A circle around its own centre, turned with the body.
  CPhysicsFixture* ring = Circle(5, 0);
  ring->m_circle.m_p.Set(1, 0);
  CInstance* wheel = Body(kGhost, 200, 100, ring);
  BodyOf(wheel)->SetTransform(BodyOf(wheel)->GetPosition(), PHYSICS_PI / 2);
  Call("physics_draw_debug", wheel, {});
  const b2AABB circle = Bounds(Drawn());
  EXPECT_NEAR((circle.lowerBound.x + circle.upperBound.x) / 2, 201, 0.5f);
  EXPECT_NEAR((circle.lowerBound.y + circle.upperBound.y) / 2, 111, 0.5f);

  // A distance joint: a line between its anchors.
  Call("physics_joint_distance_create", {double(crate->id), double(wheel->id), 100, 100, 200, 100, 0});
  crate->m_physicsObject->DebugDraw(1.0f / Scale());
  const std::vector<SDrawnVertex> withJoint = Drawn();
  ASSERT_EQ(withJoint.size(), 10u);
  EXPECT_FLOAT_EQ(withJoint[8].x, 101);
  EXPECT_FLOAT_EQ(withJoint[9].x, 201);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
