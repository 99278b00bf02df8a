// Particle types, systems and emitters: seeded runs against golden states,
// the order of the random draws, ageing, spawning, streams and bursts, the
// tables' slots, the messages, and the depths of the older draw pass.
#include <cmath>
#include <string>

#include "render/particle_fixture.h"

namespace {

// A type that uses every moving part: ranges, increments, wiggles, gravity.
int32_t BusyType() {
  const int32_t t = ParticleType_Create();
  // Lives of 20 to 40 steps outlast the three updates of the golden run, so the 6 particles of
  // each burst are still there to be described.
  ParticleType_SetLife(t, 20, 40);
  ParticleType_SetSpeed(t, 1.0f, 3.0f, -0.05f, 0.5f);
  ParticleType_SetDirection(t, 0.0f, 360.0f, 1.0f, 10.0f);
  // 270 degrees points down the screen, as y grows downwards.
  ParticleType_SetGravity(t, 0.2f, 270.0f);
  ParticleType_SetOrientation(t, 0.0f, 90.0f, 2.0f, 5.0f, false);
  ParticleType_SetSize(t, 0.5f, 1.0f, 0.01f, 0.1f);
  ParticleType_SetColourRGB(t, 0, 255, 100, 200, 0, 50);
  ParticleType_SetAlpha3(t, 1.0f, 0.5f, 0.0f);
  return t;
}

TEST_F(ParticleTest, BurstsOfEveryShapeAndDistributionMatchTheGoldenStatesAfterThreeUpdates) {
  static const char* const kShapes[] = {"rectangle", "ellipse", "diamond", "line"};
  static const char* const kDistributions[] = {"linear", "gaussian", "invgaussian"};
  std::string text;
  // The loop numbers are passed straight on as shape and distribution, so the two name tables must
  // stay in the order of those constants.
  for (int32_t shape = 0; shape < 4; ++shape) {
    for (int32_t distribution = 0; distribution < 3; ++distribution) {
      // Each combination starts from an empty module and the same seed. A change in the draws of
      // one shape then alters only its own block of the golden file and not those after it.
      Particle_ResetAll();
      Random_SetSeed(12345);
      const int32_t s = System(), t = BusyType(), e = ParticleEmitter_Create(s);
      ParticleEmitter_SetRegion(s, e, 10.0f, 110.0f, 20.0f, 80.0f, shape, distribution);
      ParticleEmitter_Burst(s, e, t, 6);
      for (int i = 0; i < 3; ++i) ParticleSystem_Update(s);
      text += std::string(kShapes[shape]) + " " + kDistributions[distribution] + "\n";
      for (int32_t i = 0; i < ParticleSystem_ParticleCount(s); ++i) text += DescribeParticle(At(s, i));
    }
  }
  EXPECT_TRUE(MatchesGolden("emitters.txt", text));
}

TEST_F(ParticleTest, EachColourModeMatchesTheGoldenColoursAtBirthAndOverItsLife) {
  std::string text;
  const int32_t s = System();
  // Unlike the emitter run, the modes share one system and one run of random numbers. A mode that
  // draws more or fewer numbers at birth also changes the particles of the modes after it.
  for (int32_t mode = 0; mode < 6; ++mode) {
    const int32_t t = Type(10, 10);
    switch (mode) {
      case 0:
        ParticleType_SetColour1(t, 0x123456);
        break;
      case 1:
        ParticleType_SetColour2(t, 0x0000FF, 0xFF0000);
        break;
      case 2:
        ParticleType_SetColour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
        break;
      case 3:
        // The pairs are a minimum and a maximum for each channel. Green has no width, and blue
        // runs backwards from 300 to 40, so the golden text also fixes what such pairs give.
        ParticleType_SetColourRGB(t, 10, 250, 0, 0, 300, 40);
        break;
      case 4:
        ParticleType_SetColourHSV(t, 0, 255, 128, 255, 200, 255);
        break;
      default:
        ParticleType_SetColourMix(t, 0x0000FF, 0x00FF00);
        break;
    }
    ParticleSystem_CreateParticles(s, 0.0f, 0.0f, t, 2);
  }
  // States are written at ages 0, 4 and 8, all inside the life of 10. The four updates after the
  // last writing have no effect on the text.
  for (int update = 0; update <= 8; update += 4) {
    text += "after " + std::to_string(update) + "\n";
    for (int32_t i = 0; i < ParticleSystem_ParticleCount(s); ++i) text += DescribeParticle(At(s, i));
    for (int i = 0; i < 4; ++i) ParticleSystem_Update(s);
  }
  EXPECT_TRUE(MatchesGolden("colour_modes.txt", text));
}

TEST_F(ParticleTest, ARangeWhoseMaximumIsBelowItsMinimumGivesTheMinimumAndDrawsNothing) {
  EXPECT_EQ(Particle_RandomInRange(5.0f, 2.0f, PS_DISTR_GAUSSIAN), 5.0f);
  const int32_t s = System(), t = Type();
  ParticleType_SetSpeed(t, 5.0f, 2.0f, 0.0f, 0.0f);
  ParticleType_SetDirection(t, 0.0f, 360.0f, 0.0f, 0.0f);
  // The seed is set twice to the same value, so the number read here is the one the creation below
  // draws first. Had the speed range of 5 to 2 used a draw, the direction would come from the
  // second number and the last check would fail.
  Random_SetSeed(7);
  const double first = Random_Real(1.0);
  Random_SetSeed(7);
  ParticleSystem_CreateParticles(s, 0.0f, 0.0f, t, 1);
  EXPECT_EQ(At(s, 0).speed, 5.0f);
  // The direction takes the first draw, which the speed did not use.
  EXPECT_FLOAT_EQ(At(s, 0).direction, static_cast<float>(first) * 360.0f);
}

TEST_F(ParticleTest, TwoEmittersStreamAfterTheOthersMovedInEmitterOrderAndInTheirBirthState) {
  const int32_t s = System(), t = Type();
  ParticleType_SetSpeed(t, 2.0f, 2.0f, 0.0f, 0.0f);
  const int32_t a = ParticleEmitter_Create(s), b = ParticleEmitter_Create(s);
  ParticleEmitter_SetRegion(s, a, 0.0f, 10.0f, 0.0f, 10.0f, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
  ParticleEmitter_SetRegion(s, b, 100.0f, 110.0f, 0.0f, 10.0f, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
  ParticleEmitter_SetStream(s, a, t, 2);
  ParticleEmitter_SetStream(s, b, t, 1);
  ParticleSystem_Update(s);
  ParticleSystem_Update(s);
  // Each update adds 2 particles from the first emitter and 1 from the second, so two updates
  // leave 6, in the order a, a, b, a, a, b.
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 6);
  const float expectedX[6] = {0, 0, 100, 0, 0, 100};
  for (int32_t i = 0; i < 6; ++i) {
    const SParticle& p = At(s, i);
    // The previous position is compared because it is still the birthplace after one move. The
    // current x of the older three is already 2 further right and could lie outside the region.
    EXPECT_GE(p.xprevious, expectedX[i]) << i;
    EXPECT_LE(p.xprevious, expectedX[i] + 10.0f) << i;
    // The first update's particles aged and moved once; the second's are
    // as born.
    EXPECT_NEAR(p.x - p.xprevious, i < 3 ? 2.0f : 0.0f, 1e-5) << i;
    EXPECT_EQ(p.age, i < 3 ? 1 : 0) << i;
  }
}

TEST_F(ParticleTest, AStreamOfMinusFourMakesAParticleInAboutOneStepOfFourAndABurstOfMinusOneAlways) {
  // The life is far longer than the 4000 updates, so no particle dies and the count is the number
  // of births.
  const int32_t s = System(), t = Type(100000, 100000), e = ParticleEmitter_Create(s);
  ParticleEmitter_SetStream(s, e, t, -4);
  for (int i = 0; i < 4000; ++i) ParticleSystem_Update(s);
  // One step in four gives about 1000 births. The standard deviation is near 27, so the limits of
  // 900 and 1100 leave room for a different but fair sequence of draws.
  EXPECT_GT(ParticleSystem_ParticleCount(s), 900);
  EXPECT_LT(ParticleSystem_ParticleCount(s), 1100);
  const int32_t s2 = System(), e2 = ParticleEmitter_Create(s2);
  for (int i = 0; i < 20; ++i) ParticleEmitter_Burst(s2, e2, t, -1);
  EXPECT_EQ(ParticleSystem_ParticleCount(s2), 20);
}

TEST_F(ParticleTest, AParticleWhoseStepTypeIsItsOwnReportsEveryStepAndNeverSpawns) {
  const int32_t s = System(), t = Type();
  // The type names itself as its step type with a number of 1, which would add a particle at each
  // update if it were carried out.
  ParticleType_SetStep(t, 1, t);
  ParticleSystem_CreateParticles(s, 0.0f, 0.0f, t, 1);
  for (int i = 0; i < 3; ++i) {
    // Each step a case of its own: the display counts a repeat.
    log.errors.clear();
    ParticleSystem_Update(s);
    EXPECT_EQ(log.errors, std::vector<std::string>{"Error: a particle cannot spawn another of the same type"}) << i;
  }
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 1);
}

TEST_F(ParticleTest, StepAndDeathParticlesAreMadeWhereTheParticleIsAndAgedInTheSameLoop) {
  // The lives decide the trace: the parent dies in its second update, a spark in the update that
  // makes it, and the ash is still alive at the end.
  const int32_t s = System(), parent = Type(2, 2), spark = Type(1, 1), ash = Type(5, 5);
  ParticleType_SetStep(parent, 2, spark);
  // A negative death number follows the step rule: -1 makes one always.
  ParticleType_SetDeath(parent, -1, ash);
  ParticleSystem_CreateParticles(s, 30.0f, 40.0f, parent, 1);
  // The sparks of a step die in the loop that made them.
  ParticleSystem_Update(s);
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 1);
  EXPECT_EQ(At(s, 0).type, parent);
  // The parent reaches age 2 and leaves one ash behind. The ash is added to the list while the
  // loop is running, so the same loop reaches it and its age is 1 already.
  ParticleSystem_Update(s);
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 1);
  const SParticle& p = At(s, 0);
  EXPECT_EQ(p.type, ash);
  EXPECT_EQ(p.age, 1);
  EXPECT_EQ(p.xprevious, 30.0f);
  EXPECT_EQ(p.yprevious, 40.0f);
}

TEST_F(ParticleTest, ParticlesOfADestroyedTypeAgeAndDieWithoutMovingOrSpawning) {
  const int32_t s = System(), t = Type(3, 3), other = Type();
  ParticleType_SetSpeed(t, 4.0f, 4.0f, 0.0f, 0.0f);
  ParticleType_SetStep(t, 1, other);
  ParticleSystem_CreateParticles(s, 5.0f, 5.0f, t, 2);
  // The particles hold their life of 3 themselves and outlast the type. What is read from the type
  // is gone: x stays at 5 in spite of the speed of 4, and the step type adds nothing.
  ParticleType_Destroy(t);
  ParticleSystem_Update(s);
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 2);
  EXPECT_EQ(At(s, 0).x, 5.0f);
  EXPECT_EQ(At(s, 0).age, 1);
  ParticleSystem_Update(s);
  // This is the third update: the ages reach 3 and both particles die.
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
  // The destroyed slot is the first empty one.
  EXPECT_EQ(ParticleType_Create(), t);
}

TEST_F(ParticleTest, ClearingATypeRestoresTheDefaultsButKeepsTheLastThreeColourWordsAndAdditive) {
  const int32_t t = Type(3, 4);
  // The six words become 1 to 6. Clearing writes white into the first three only, so the words at
  // 3 and 5 still hold 4 and 6.
  ParticleType_SetColourRGB(t, 1, 2, 3, 4, 5, 6);
  ParticleType_SetBlend(t, true);
  ParticleType_SetGravity(t, 1.0f, 0.0f);
  ParticleType_Clear(t);
  // The pointer is used again after another type has been created, so the types must keep their
  // addresses when the table grows.
  const SParticleType* p = ParticleType_Get(t);
  EXPECT_EQ(p->colourMode, PT_COLOUR_ONE);
  EXPECT_EQ(p->colours[0], 0xFFFFFF);
  EXPECT_EQ(p->colours[2], 0xFFFFFF);
  EXPECT_EQ(p->colours[3], 4);
  EXPECT_EQ(p->colours[5], 6);
  EXPECT_EQ(p->additive, 1);
  EXPECT_EQ(p->lifeMin, 100);
  EXPECT_EQ(p->gravityAmount, 0.0f);
  EXPECT_EQ(p->gravityDirection, 270.0f);
  EXPECT_EQ(p->sprite, -1);
  EXPECT_EQ(p->animate, 1);
  // A new type has them cleared.
  EXPECT_EQ(ParticleType_Get(ParticleType_Create())->colours[5], 0);
  ParticleType_SetAlpha2(t, 0.2f, 0.6f);
  // With two alphas the middle one is their mean: (0.2 + 0.6) / 2 = 0.4.
  EXPECT_FLOAT_EQ(p->alpha2, 0.4f);
}

TEST_F(ParticleTest, MissingSystemsTypesAndEmittersWriteTheirLinesAndChangeNothing) {
  const int32_t s = System(), t = Type();
  ParticleSystem_CreateParticles(s + 1, 0.0f, 0.0f, t, 3);
  ParticleSystem_CreateParticlesColour(s, 0.0f, 0.0f, t + 1, 0xFF, 3);
  ParticleEmitter_SetStream(s + 1, 0, t, 1);
  ParticleEmitter_SetStream(s, 4, t, 1);
  // The console text collects over all four calls, so the order of the lines is checked too. The
  // colour form writes the same prefix as the plain one.
  EXPECT_EQ(debug.text,
            "part_particles_create :: particle system does not exist!\n"
            "part_particles_create :: particle type does not exist!\n"
            "part_emitter_stream :: particle system does not exist!\n"
            "part_emitter_stream :: specified emitter does not exist\n");
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
  EXPECT_EQ(ParticleEmitter_Create(s + 1), -1);
  EXPECT_EQ(ParticleSystem_GetLayer(s + 1), -1);
  EXPECT_FALSE(ParticleEmitter_Exists(s, 0));
  // A destroyed emitter keeps its slot until a new one takes it.
  const int32_t a = ParticleEmitter_Create(s), b = ParticleEmitter_Create(s);
  ParticleEmitter_Destroy(s, a);
  EXPECT_FALSE(ParticleEmitter_Exists(s, a));
  EXPECT_TRUE(ParticleEmitter_Exists(s, b));
  EXPECT_EQ(ParticleEmitter_Create(s), a);
  // The stream setter does not look at the exists flag.
  ParticleEmitter_Destroy(s, b);
  ParticleEmitter_SetStream(s, b, t, 5);
  // The destroyed emitter's object is still in the table, so it can be read here and has taken the
  // number 5.
  EXPECT_EQ(ParticleSystem_Get(s)->emitters[b]->number, 5);
}

TEST_F(ParticleTest, ColouredParticlesTakeTheColourAndClearingASystemRestoresItsSettings) {
  const int32_t s = System(), t = Type();
  ParticleSystem_CreateParticles(s, 0.0f, 0.0f, t, 1);
  ParticleSystem_CreateParticlesColour(s, 0.0f, 0.0f, t, 0x0000FF, 2);
  // The first particle has the type's white. The given colour replaces it only for the two made by
  // the second call, at places 1 and 2.
  EXPECT_EQ(At(s, 0).colour, 0xFFFFFFu);
  EXPECT_EQ(At(s, 2).colour, 0x0000FFu);
  ParticleSystem_SetDepth(s, 40.0f);
  ParticleSystem_SetDrawOrder(s, false);
  ParticleEmitter_Create(s);
  ParticleSystem_Clear(s);
  const SParticleSystem* p = ParticleSystem_Get(s);
  EXPECT_EQ(p->count, 0);
  // The emitters go with the particles, while the system itself stays and can still be read.
  EXPECT_EQ(p->emitterCount, 0);
  EXPECT_EQ(p->depth, 0.0f);
  EXPECT_EQ(p->oldToNew, 1);
}

TEST_F(ParticleTest, VectorsBecomeDirectionsFromZeroTo360AndSpeeds) {
  struct Case {
    float vx, vy, start, direction, speed;
  } cases[] = {
      {3, 0, 45, 0, 3},     // right
      {0, -2, 45, 90, 2},   // up the screen
      {-1, 0, 45, 180, 1},  // left
      {0, 5, 45, 270, 5},   // down
      {0, 0, 45, 45, 0},    // no motion keeps the direction
      {1, 1, 0, 315, std::sqrt(2.0f)},
  };
  for (const Case& c : cases) {
    // The speed starts at -1 so that the case without motion shows that 0 was really written,
    // while the direction keeps its start value.
    float direction = c.start, speed = -1;
    Particle_VectorToDirectionSpeed(c.vx, c.vy, &direction, &speed);
    EXPECT_NEAR(direction, c.direction, 1e-4) << c.vx << "," << c.vy;
    EXPECT_FLOAT_EQ(speed, c.speed) << c.vx << "," << c.vy;
  }
}

TEST_F(ParticleTest, TheOlderDrawPassWalksTheDepthsOfAutomaticallyDrawnSystemsDownwards) {
  // The value -1e9 means that no system is left to draw. A draw pass starts at the greatest depth
  // and asks for the next one below until it gets this value.
  EXPECT_EQ(ParticleSystem_MaxAutoDrawDepth(), -1e9f);
  const int32_t a = System(), b = System(), c = System();
  ParticleSystem_SetDepth(a, 10.0f);
  ParticleSystem_SetDepth(b, -5.0f);
  ParticleSystem_SetDepth(c, 50.0f);
  ParticleSystem_SetAutoDraw(c, false);
  // The system at 50 is deeper but switched off, so 10 is the greatest depth.
  EXPECT_EQ(ParticleSystem_MaxAutoDrawDepth(), 10.0f);
  // The comparison is strict: a depth does not find itself again, so the walk moves on and ends
  // after -5.
  EXPECT_EQ(ParticleSystem_MaxAutoDrawDepthBelow(10.0f), -5.0f);
  EXPECT_EQ(ParticleSystem_MaxAutoDrawDepthBelow(-5.0f), -1e9f);
  // Slots are reused lowest first; the table grows by one.
  ParticleSystem_Destroy(a);
  EXPECT_FALSE(ParticleSystem_Exists(a));
  EXPECT_EQ(System(), a);
  EXPECT_EQ(System(), 3);
}

TEST_F(ParticleTest, AutomaticUpdatesSkipSystemsThatAreSwitchedOff) {
  const int32_t a = System(), b = System(), t = Type(1, 1);
  // With a life of 1 a single update removes a particle. The one left in the second system shows
  // that this system was not updated at all.
  ParticleSystem_CreateParticles(a, 0.0f, 0.0f, t, 1);
  ParticleSystem_CreateParticles(b, 0.0f, 0.0f, t, 1);
  ParticleSystem_SetAutoUpdate(b, false);
  ParticleSystem_UpdateAll();
  EXPECT_EQ(ParticleSystem_ParticleCount(a), 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(b), 1);
}

}  // namespace
