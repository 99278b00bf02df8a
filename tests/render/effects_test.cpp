// The preset effects: the speed factor, the types set up on every call,
// the particle counts, the placements and their draws, the two systems and
// the types made again after every type was freed.
#include "render/effects.h"

#include <cmath>

#include "data/room.h"
#include "render/particle_fixture.h"
#include "run/main_loop.h"

namespace {

// Runs the preset effects on a room and frame clock the fixture controls, then checks what they
// leave in the particle systems and types. Speeds sets both inputs of the speed factor, which
// EffectCreate applies when it sets up its types. The particles land in the below or above system,
// as the first argument chooses. Where positions are random, a test seeds the generator, creates
// the effect, seeds it again and replays the same draws in the same order to get the expected
// values.
class EffectTest : public ParticleTest {
 protected:
  // 30 and 30 give a speed factor of 1, so tests that never call Speeds see unscaled lives.
  void SetUp() override {
    ParticleTest::SetUp();
    Run_CurrentRoom = &room;
    Speeds(30, 30);
  }
  // The room is a member of the fixture, so the global pointer must be cleared before the fixture
  // is destroyed.
  void TearDown() override {
    Run_CurrentRoom = nullptr;
    g_FrameClock = SFrameClock{};
    ParticleTest::TearDown();
  }
  void Speeds(int32_t roomSpeed, int32_t fps) {
    room.m_speed = roomSpeed;
    g_FrameClock.fps = fps;
  }
  // The system is looked up on each call because its id is -1 until the systems are made.
  int32_t Above() { return ParticleSystem_ParticleCount(Effect_AboveSystem()); }
  int32_t Below() { return ParticleSystem_ParticleCount(Effect_BelowSystem()); }
  const SParticleType* TypeOf(int32_t slot) { return ParticleType_Get(Effect_Type(slot)); }

  CRoom room;
};

TEST_F(EffectTest, TheSpeedFactorFollowsTheRoomSpeedUnlessTheGameRunsWellBelowIt) {
  // The factor is 30 / speed, at most 1. At room speed 60, 55 fps still counts as on speed (30 /
  // 60), 45 fps is used in place of the room speed (30 / 45), and 25 fps would give 1.2 and is
  // held at 1.
  struct Case {
    int32_t roomSpeed, fps;
    float f;
  } cases[] = {
      {30, 30, 1.0f}, {60, 60, 0.5f}, {60, 55, 0.5f}, {60, 45, 30.0f / 45.0f}, {60, 25, 1.0f}, {25, 60, 1.0f},
  };
  for (const Case& c : cases) {
    Speeds(c.roomSpeed, c.fps);
    EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.f) << c.roomSpeed << " at " << c.fps;
  }
}

TEST_F(EffectTest, AtHalfSpeedAFireworkKeepsItsCountWithLivesDoubledAndMotionHalved) {
  Speeds(60, 60);
  EffectCreate(false, EF_FIREWORK, 50.0f, 60.0f, 0, 0x0000FF);
  EXPECT_EQ(Above(), 75);
  EXPECT_EQ(Below(), 0);
  const SParticleType* t = TypeOf(13);
  // 15 / 0.5; the upper life below is 25 / 0.5.
  EXPECT_EQ(t->lifeMin, 30);
  EXPECT_EQ(t->lifeMax, 50);
  EXPECT_FLOAT_EQ(t->speedMin, 0.25f);
  EXPECT_FLOAT_EQ(t->speedMax, 1.5f);
  EXPECT_FLOAT_EQ(t->gravityAmount, 0.05f);
  EXPECT_EQ(t->shape, PT_SHAPE_FLARE);
  const SParticle& p = At(Effect_AboveSystem(), 74);
  EXPECT_EQ(p.colour, 0x0000FFu);
  EXPECT_EQ(p.x, 50.0f);
  // Lives are a / f to the nearest whole number, ties to even.
  Speeds(60, 45);
  EffectCreate(false, EF_STAR, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(TypeOf(21)->lifeMin, 30);  // 20 / (30 / 45)
  Speeds(120, 120);
  EffectCreate(false, EF_RING, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(TypeOf(6)->lifeMax, 48);  // 12 / 0.25
}

TEST_F(EffectTest, SizesOneThreeAndMinusOneAreMediumAndEveryFireworkSizeUsesOneType) {
  for (int32_t size : {1, 3, -1}) {
    EffectCreate(true, EF_FIREWORK, 0.0f, 0.0f, size, 0);
    EXPECT_EQ(Below(), 150) << size;
    // Without this the counts of the three sizes would add up in the one system.
    Effect_ClearAll();
  }
  EffectCreate(true, EF_FIREWORK, 0.0f, 0.0f, 2, 0);
  EXPECT_EQ(Below(), 250);
  // At factor 1 the small firework's upper life is 25, so 40 shows the large size rewrote the same
  // slot.
  EXPECT_EQ(TypeOf(13)->lifeMax, 40);
  EXPECT_EQ(TypeOf(14)->shape, PT_SHAPE_PIXEL) << "the large slot is never set up";
  // An explosion: its outer particles in the colour, then one black inner.
  Effect_ClearAll();
  EffectCreate(true, EF_EXPLOSION, 0.0f, 0.0f, 0, 0x00FF00);
  // 20 outer particles at indices 0 to 19, then the inner one at 20.
  ASSERT_EQ(Below(), 21);
  EXPECT_EQ(At(Effect_BelowSystem(), 0).colour, 0x00FF00u);
  EXPECT_EQ(At(Effect_BelowSystem(), 20).colour, 0u);
  EXPECT_EQ(At(Effect_BelowSystem(), 20).type, Effect_Type(1));
  // A kind out of range makes nothing, but the systems and types are there.
  Effect_ClearAll();
  EffectCreate(true, 12, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(Below(), 0);
}

TEST_F(EffectTest, SmokeIsScatteredWithTheYOffsetDrawnFirstAndRainFallsFromAboveTheRoom) {
  room.m_width = 400;
  room.m_height = 300;
  // Made before seeding, so that nothing drawn during set-up can shift the replayed sequence.
  Effect_EnsureSystems();
  Random_SetSeed(99);
  EffectCreate(true, EF_SMOKE, 100.0f, 200.0f, 0, 0);
  ASSERT_EQ(Below(), 6);
  // Each smoke particle: y offset, x offset, then its size and seed.
  Random_SetSeed(99);
  for (int32_t i = 0; i < 2; ++i) {
    // The declarators are evaluated left to right, so dy takes the first draw; swapping them would
    // swap the offsets.
    const float dy = static_cast<float>(Random_IntBelow(10)), dx = static_cast<float>(Random_IntBelow(10));
    // Stands for the size draw; without it the seed would be read one draw early.
    Random_Next();
    const int32_t seed = static_cast<int32_t>(Random_IntBelow(100000));
    const SParticle& p = At(Effect_BelowSystem(), i);
    EXPECT_EQ(p.x, 95.0f + dx) << i;
    EXPECT_EQ(p.y, 195.0f + dy) << i;
    EXPECT_EQ(p.seed, seed) << i;
  }
  Effect_ClearAll();
  Random_SetSeed(5);
  EffectCreate(true, EF_RAIN, 7.0f, 7.0f, 2, 0);
  ASSERT_EQ(Below(), 9);
  Random_SetSeed(5);
  // From 30 to 10 above the room's top edge; x then spans 1.2 room widths, 0 to 480 here. The 7, 7
  // passed in plays no part.
  const float y = static_cast<float>(Random_Real(20.0)) - 30.0f;
  const float x = static_cast<float>(Random_Real(1.0)) * 1.2f * 400.0f;
  EXPECT_EQ(At(Effect_BelowSystem(), 0).y, y);
  EXPECT_EQ(At(Effect_BelowSystem(), 0).x, x);
  EXPECT_EQ(TypeOf(33)->lifeMin, 60);  // the room's height x 0.2
  EXPECT_EQ(TypeOf(33)->relative, 1);
}

TEST_F(EffectTest, TheTwoSystemsArePersistentAtTheirDepthsAndTheTypesComeBackAfterAllAreFreed) {
  Effect_ClearAll();
  EXPECT_EQ(ParticleSystem_Count(), 0) << "clearing before any effect makes nothing";
  EXPECT_EQ(Effect_BelowSystem(), -1);
  EffectCreate(true, EF_CLOUD, 0.0f, 0.0f, 0, 0);
  EffectCreate(false, EF_SPARK, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, 100000.0f);
  EXPECT_EQ(ParticleSystem_Get(Effect_AboveSystem())->depth, -100000.0f);
  EXPECT_EQ(ParticleType_Count(), EFFECT_TYPE_COUNT);
  EXPECT_EQ(Below(), 1);
  EXPECT_EQ(Above(), 1);
  Effect_ClearAll();
  EXPECT_EQ(Below() + Above(), 0);
  ParticleType_FreeAll();
  EXPECT_EQ(Effect_Type(0), -1);
  // One effect brings back the full set of types, not just its own.
  EffectCreate(true, EF_CLOUD, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(ParticleType_Count(), EFFECT_TYPE_COUNT);
  EXPECT_EQ(Below(), 1);
}

TEST_F(EffectTest, AnEffectWhoseTypeWasDestroyedWritesTheMissingTypeLine) {
  EffectCreate(true, EF_RING, 0.0f, 0.0f, 0, 0);
  ASSERT_EQ(Below(), 1);
  // Unlike freeing all types, destroying a single one does not get it made again by the next
  // effect.
  ParticleType_Destroy(Effect_Type(6));
  debug.text.clear();
  EffectCreate(true, EF_RING, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(debug.text, "part_particles_create :: particle type does not exist!\n");
  // Still the first ring's particle; the second call added none.
  EXPECT_EQ(Below(), 1);
}

}  // namespace
