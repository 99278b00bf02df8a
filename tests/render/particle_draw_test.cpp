// Particle systems drawn on the GL device with the runner's own shape
// images: additive blending, the draw order, the end of the drawing at a
// particle without a life, and the turned shape quads.
#include "render/particle_fixture.h"
#include "render/render_fixtures.h"

namespace {

class ParticleDrawTest : public TextureGLTest {
 protected:
  void SetUp() override {
    TextureGLTest::SetUp();
    Particle_ResetAll();
    Particle_CreateShapeTextures();
    Random_SetSeed(1);
  }
  void TearDown() override {
    Particle_Shutdown();
    TextureGLTest::TearDown();
  }
  // A square of 15 pixels (a quarter of the 60 the image covers) in one
  // colour, standing still.
  static int32_t Square(uint32_t colour, bool additive = false, int32_t life = 100) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetShape(t, PT_SHAPE_SQUARE);
    ParticleType_SetSize(t, 0.25f, 0.25f, 0.0f, 0.0f);
    ParticleType_SetColour1(t, static_cast<int32_t>(colour));
    ParticleType_SetBlend(t, additive);
    ParticleType_SetLife(t, life, life);
    return t;
  }
  void Draw(int32_t system) {
    ParticleSystem_Draw(system);
    Graphics_Flush();
  }
  int Red(int32_t x, int32_t y) { return Channel(Pixel(x, y), 2); }
};

TEST_F(ParticleDrawTest, AdditiveParticlesAddUpWhereTheyOverlapAndTheBlendModeIsPutBack) {
  const int32_t s = ParticleSystem_Create(-1, true), t = Square(0x000060, true);
  ParticleSystem_CreateParticles(s, 20.0f, 24.0f, t, 1);
  ParticleSystem_CreateParticles(s, 28.0f, 24.0f, t, 1);
  Draw(s);
  EXPECT_NEAR(Red(15, 24), 0x60, 2);
  EXPECT_NEAR(Red(24, 24), 0xC0, 2);
  EXPECT_NEAR(Red(33, 24), 0x60, 2);
  EXPECT_EQ(Pixel(45, 24), 0xFF000000u);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_DESTBLEND), 6u) << "normal blending after the system";
  // Without the flag the later particle covers the earlier one.
  const int32_t plain = ParticleSystem_Create(-1, true), p = Square(0x000060);
  ParticleSystem_CreateParticles(plain, 20.0f, 24.0f, p, 2);
  Draw(plain);
  EXPECT_NEAR(Red(20, 24), 0x60, 2);
}

TEST_F(ParticleDrawTest, NewToOldDrawsTheNewestFirstSoTheOlderParticleIsOnTop) {
  const int32_t s = ParticleSystem_Create(-1, true), red = Square(0x0000FF), green = Square(0x00FF00);
  ParticleSystem_CreateParticles(s, 24.0f, 24.0f, red, 1);
  ParticleSystem_CreateParticles(s, 24.0f, 24.0f, green, 1);
  Draw(s);
  EXPECT_EQ(Pixel(24, 24), 0xFF00FF00u) << "old to new: the newer green on top";
  ParticleSystem_SetDrawOrder(s, false);
  Draw(s);
  EXPECT_EQ(Pixel(24, 24), 0xFFFF0000u) << "new to old: the older red on top";
}

TEST_F(ParticleDrawTest, AParticleWithoutALifeEndsTheDrawingOfItsSystem) {
  const int32_t s = ParticleSystem_Create(-1, true), live = Square(0x0000FF), none = Square(0x0000FF, false, 0);
  ParticleSystem_CreateParticles(s, 10.0f, 24.0f, live, 1);
  ParticleSystem_CreateParticles(s, 30.0f, 24.0f, none, 1);
  ParticleSystem_CreateParticles(s, 50.0f, 24.0f, live, 1);
  Draw(s);
  EXPECT_EQ(Pixel(10, 24), 0xFFFF0000u);
  EXPECT_EQ(Pixel(30, 24), 0xFF000000u);
  EXPECT_EQ(Pixel(50, 24), 0xFF000000u);
  // Drawn from the newest, the first particle met is the last one.
  ParticleSystem_SetDrawOrder(s, false);
  Draw(s);
  EXPECT_EQ(Pixel(50, 24), 0xFFFF0000u);
  EXPECT_EQ(Pixel(30, 24), 0xFF000000u);
}

TEST_F(ParticleDrawTest, TheSystemsPositionMovesItsParticlesAndTheOrientationTurnsTheQuad) {
  const int32_t s = ParticleSystem_Create(-1, true), t = Square(0x0000FF);
  ParticleType_SetOrientation(t, 45.0f, 45.0f, 0.0f, 0.0f, false);
  ParticleSystem_SetPosition(s, 4.0f, -4.0f);
  ParticleSystem_CreateParticles(s, 20.0f, 28.0f, t, 1);
  Draw(s);
  // A diamond around (24, 24): its points reach 10 pixels out, its sides
  // pass inside the corners of the square it was.
  EXPECT_EQ(Pixel(32, 24), 0xFFFF0000u);
  EXPECT_EQ(Pixel(24, 15), 0xFFFF0000u);
  EXPECT_EQ(Pixel(30, 30), 0xFF000000u);
}

}  // namespace
