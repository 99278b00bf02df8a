// Legacy 3-D drawing on the real GL device: page-entry texture coordinates,
// hidden surfaces, the fixed-function lights and fog, read back from the
// back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/game_data.h"
#include "data/texture_pages.h"
#include "render/models.h"

#include "render/d3d_primitives.h"
#include "render/d3d_transforms.h"
#include "render/render_fixtures.h"

namespace {

class Legacy3DPixelTest : public TextureGLTest {
 protected:
  void SetUp() override {
    TextureGLTest::SetUp();
    if (HasFatalFailure()) return;
    GPU_Set3DMode(true);
    GPU_SetCulling(false);
    D3D_TransformSetIdentity();
    // The camera at (32, 24, -64) looking along +z; z = 0 shows the room
    // rectangle 0..64 x 0..48.
    D3D_SetProjectionPerspective(0, 0, 64, 48, 0);
    Draw_SetColour(0xFFFFFF);
  }
  void TearDown() override {
    GPU_SetLighting(false);
    GPU_SetFog(false, 0, 0, 0);
    GPU_Set3DMode(false);
    Graphics_Flush();
    TextureGLTest::TearDown();
  }
  // A square facing the camera (normal -z) at depth z.
  static void Face(float x1, float y1, float x2, float y2, float z) { D3D_DrawFloor(x2, y1, z, x1, y2, z, -1, 1, 1); }
  static int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }
  static void ExpectGrey(uint32_t pixel, int level, const char* what) {
    for (int shift : {0, 8, 16}) EXPECT_NEAR(Channel(pixel, shift), level, 2) << what << std::hex << " 0x" << pixel;
  }
};

TEST_F(Legacy3DPixelTest, APageEntryMapsTextureCoordinatesIntoItsRectangleAndBadHandlesDrawPlain) {
  const int32_t page = MakeTexture(128, 64, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  ASSERT_GE(page, 0);
  // A one-entry page table: the entry at x 64, y 32, covering 16 x 8.
  std::vector<uint8_t> image(8 + sizeof(STexturePageEntry));
  const uint32_t table[2] = {1, 8};
  std::memcpy(image.data(), table, sizeof table);
  const STexturePageEntry entry{64, 32, 16, 8, 0, 0, 16, 8, 16, 8, static_cast<int16_t>(page)};
  std::memcpy(image.data() + 8, &entry, sizeof entry);
  GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_TRUE(TPAG_Load(image.data(), static_cast<uint32_t>(image.size()), image.data()));
  const auto handle = static_cast<int64_t>(reinterpret_cast<intptr_t>(TPAG_Entry(0)));

  for (int64_t texture : {handle, int64_t{-1}, handle + 1}) {
    // The recorder keeps what the primitive sends.
    SGraphicsRecorder* r = new SGraphicsRecorder;
    D3D_SetRecorder(r);
    D3D_PrimitiveBegin(gfx::PRIMITIVE_POINT_LIST, texture);
    D3D_VertexTexture(0, 0, 0, 0.5f, 1.0f);
    D3D_PrimitiveEnd();
    D3D_SetRecorder(nullptr);
    ASSERT_EQ(r->points.count, 1);
    const SVertexNormal v = r->points.vertices[0];
    if (texture == handle) {
      EXPECT_FLOAT_EQ(v.u, (64.0f + 16.0f * 0.5f) / 128.0f);
      EXPECT_FLOAT_EQ(v.v, (32.0f + 8.0f) / 64.0f);
    } else {  // none, or a value that is no handle: the coordinates as given
      EXPECT_EQ(v.u, 0.5f) << texture;
      EXPECT_EQ(v.v, 1.0f) << texture;
    }
    Recorder_Destroy(r);
  }
  TPAG_Free();
  GameData_SetImage(nullptr, 0);
}

TEST_F(Legacy3DPixelTest, TheNearerBlockHidesTheFartherOneDrawnAfterIt) {
  Draw_SetColour(0x00FF00);
  D3D_DrawBlock(24, 16, -20, 40, 32, -10, -1, 1, 1);
  Draw_SetColour(0x0000FF);
  D3D_DrawBlock(0, 0, 10, 64, 48, 30, -1, 1, 1);
  Graphics_Flush();
  EXPECT_EQ(Pixel(32, 24), 0xFF00FF00u);
  EXPECT_EQ(Pixel(10, 24), 0xFFFF0000u);
}

// Clears of depth that no draw wrote since the last one are passed over by
// the device; each clear must still leave the depth it asks for.
TEST_F(Legacy3DPixelTest, EveryDepthClearHoldsAfterDrawsAndRepeatedOrChangedClears) {
  constexpr uint32_t kAll = 1 | 2 | 4;
  auto nearThenFar = [] {
    Draw_SetColour(0x00FF00);
    D3D_DrawBlock(24, 16, -20, 40, 32, -10, -1, 1, 1);
    Draw_SetColour(0x0000FF);
    D3D_DrawBlock(0, 0, 10, 64, 48, 30, -1, 1, 1);
    Graphics_Flush();
  };
  nearThenFar();
  ASSERT_EQ(Pixel(32, 24), 0xFF00FF00u);
  // The near block wrote depth: after a clear the far one shows through.
  Graphics_Clear(0, 1.0f, 0, kAll);
  Draw_SetColour(0x0000FF);
  D3D_DrawBlock(0, 0, 10, 64, 48, 30, -1, 1, 1);
  Graphics_Flush();
  EXPECT_EQ(Pixel(32, 24), 0xFFFF0000u) << "the clear after depth writes";
  // Twice the same clear, then the pair again: the near block wins.
  Graphics_Clear(0, 1.0f, 0, kAll);
  Graphics_Clear(0, 1.0f, 0, kAll);
  nearThenFar();
  EXPECT_EQ(Pixel(32, 24), 0xFF00FF00u) << "repeated clears";
  // Depth 0 hides everything; 1 again lets it draw.
  Graphics_Clear(0, 1.0f, 0, kAll);
  Graphics_Clear(0xFF000000u, 0.0f, 0, kAll);
  nearThenFar();
  EXPECT_EQ(Pixel(32, 24) & 0xFFFFFFu, 0u) << "a clear to depth 0";
  Graphics_Clear(0xFF000000u, 1.0f, 0, kAll);
  nearThenFar();
  EXPECT_EQ(Pixel(32, 24), 0xFF00FF00u) << "back to depth 1";
}

TEST_F(Legacy3DPixelTest, DirectionalAndPointLightsLightFacesByTheirNormals) {
  gfx::Device* d = Graphics_Device();
  gfx::Material material;
  material.diffuse = material.ambient = gfx::ColourValue{1, 1, 1, 1};
  d->SetMaterial(material);
  d->SetRenderState(gfx::RenderState::Ambient, 0xFF404040u);
  gfx::Light sun;
  sun.type = gfx::LIGHT_DIRECTIONAL;
  sun.diffuse = gfx::ColourValue{0.5f, 0.5f, 0.5f, 1};
  sun.direction[2] = 1;  // shining away from the camera, onto the faces' fronts
  d->SetLight(0, sun);
  GPU_SetLighting(true);

  D3D_DrawBlock(24, 16, -20, 40, 32, -10, -1, 1, 1);
  Graphics_Flush();
  ExpectGrey(Pixel(32, 24), 0x40, "ambient alone");

  d->LightEnable(0, true);
  D3D_DrawBlock(24, 16, -20, 40, 32, -10, -1, 1, 1);
  Graphics_Flush();
  ExpectGrey(Pixel(32, 24), static_cast<int>((0x40 / 255.0f + 0.5f) * 255.0f + 0.5f), "ambient and the sun");

  // A point light of range R straight in front of a face: every corner at
  // distance D, lit by 1 / (1 + D / R) x cos.
  d->LightEnable(0, false);
  d->SetRenderState(gfx::RenderState::Ambient, 0xFF000000u);
  gfx::Light lamp;
  lamp.type = gfx::LIGHT_POINT;
  lamp.position[0] = 32;
  lamp.position[1] = 24;
  lamp.position[2] = -40;
  lamp.range = 100;
  lamp.attenuation0 = 1;
  lamp.attenuation1 = 1.0f / lamp.range;
  d->SetLight(1, lamp);
  d->LightEnable(1, true);
  Graphics_Clear(0xFF000000, 1.0f, 0, 7);
  Face(28, 20, 36, 28, -10);
  Graphics_Flush();
  const float D = std::sqrt(4.0f * 4.0f * 2.0f + 30.0f * 30.0f);
  const float lit = (30.0f / D) / (1.0f + D / lamp.range);
  ExpectGrey(Pixel(32, 24), static_cast<int>(lit * 255.0f + 0.5f), "the lamp");

  lamp.range = 20;  // the face lies beyond it
  d->SetLight(1, lamp);
  Graphics_Clear(0xFF000000, 1.0f, 0, 7);
  Face(28, 20, 36, 28, -10);
  Graphics_Flush();
  ExpectGrey(Pixel(32, 24), 0, "out of range");
}

TEST_F(Legacy3DPixelTest, FogCoversAFarWallAndSparesANearOne) {
  GPU_SetFog(true, 0xFF0000, 50, 100);  // blue, from 50 to 100 in front of the camera
  Face(24, 22, 28, 26, -40);            // 24 away
  Face(32, -100, 300, 148, 200);        // 264 away
  Graphics_Flush();
  EXPECT_EQ(Pixel(16, 24), 0xFFFFFFFEu);  // white as draw-colour vertices carry it (bit 0 clear)
  EXPECT_EQ(Pixel(48, 24), 0xFF0000FFu);
}

// The device compiles its built-in program once for each combination of
// states it is drawn with; a program met again gets the states set since.
TEST_F(Legacy3DPixelTest, EachDrawKeepsTheFogItWasDrawnWithAcrossProgramChanges) {
  GPU_SetFog(true, 0xFF0000, 50, 100);  // blue
  Face(-100, -100, 0, 148, 200);        // the left far wall, 264 away
  Graphics_Flush();
  GPU_SetFog(false, 0, 0, 0);
  Face(0, -100, 64, 148, 200);  // the middle: no fog
  Graphics_Flush();
  GPU_SetFog(true, 0x0000FF, 50, 100);  // red, in the program the first wall used
  Face(64, -100, 300, 148, 200);
  Graphics_Flush();
  EXPECT_EQ(Pixel(2, 24), 0xFF0000FFu);
  EXPECT_EQ(Pixel(32, 24), 0xFFFFFFFEu);
  EXPECT_EQ(Pixel(62, 24), 0xFFFF0000u);
}

}  // namespace
