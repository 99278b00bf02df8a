#include "core/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

// The generator's first outputs after seeding with 0 (checked against an
// independent model of the seeding rule and the five WELL512 steps).
const uint32_t kSeedZeroOutputs[] = {0xcdc05dcfu, 0xf6780aefu, 0x41457df1u, 0xa5bc7f31u,
                                     0xe07406e7u, 0x89d19ea2u, 0x3125810eu, 0x693cbb3du};

std::vector<uint32_t> Draw(int n) {
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(Random_Next());
  return v;
}

}  // namespace

TEST(Random, SeedZeroSequence) {
  EXPECT_EQ(Random_SetSeed(0), 0u);
  EXPECT_EQ(Random_GetSeed(), 0u);
  EXPECT_EQ(Draw(8), std::vector<uint32_t>(std::begin(kSeedZeroOutputs), std::end(kSeedZeroOutputs)));
}

TEST(Random, SameSeedSameSequence) {
  Random_SetSeed(5);
  const std::vector<uint32_t> first = Draw(40);  // wraps the 16-word state
  Random_SetSeed(6);
  EXPECT_NE(Draw(40), first);
  EXPECT_EQ(Random_SetSeed(5), 5u);
  EXPECT_EQ(Draw(40), first);
  EXPECT_EQ(Random_GetSeed(), 5u);
  // A seed whose intermediate products are negative in 32-bit arithmetic.
  Random_SetSeed(0xFFFFFFFFu);
  const std::vector<uint32_t> high = Draw(4);
  Random_SetSeed(0xFFFFFFFFu);
  EXPECT_EQ(Draw(4), high);
}

TEST(Random, OldVersionKeepsStateAndIndex) {
  Random_SetSeed(0);
  Draw(3);
  Random_UseOldVersion(true);
  // The state and index carry on. (The two masks differ only in bit 2,
  // which the tempering step's (a << 5) never has, so the outputs agree.)
  EXPECT_EQ(Draw(5), std::vector<uint32_t>(kSeedZeroOutputs + 3, kSeedZeroOutputs + 8));
  Random_UseOldVersion(false);
  Random_SetSeed(0);
  EXPECT_EQ(Random_Next(), kSeedZeroOutputs[0]);
}

TEST(Random, RealAndIntBelowRanges) {
  Random_SetSeed(1234);
  bool seen[5] = {};
  for (int i = 0; i < 2000; ++i) {
    const double r = Random_Real(1.0);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
    const uint32_t k = Random_IntBelow(-5);
    ASSERT_LT(k, 5u);
    seen[k] = true;
  }
  for (bool b : seen) EXPECT_TRUE(b);
  EXPECT_LT(Random_IntBelow(INT_MIN), 0x80000000u);
  EXPECT_EQ(Random_IntBelow(1), 0u);

  // Each draw advances the generator once.
  Random_SetSeed(0);
  EXPECT_EQ(Random_Real(4294967296.0), static_cast<double>(kSeedZeroOutputs[0]));
  EXPECT_EQ(Random_IntBelow(1000), kSeedZeroOutputs[1] % 1000);
  EXPECT_EQ(Random_IntBelow(0), 0u);
  EXPECT_EQ(Random_Next(), kSeedZeroOutputs[3]);
}

class GameSpeedTest : public ::testing::Test {
 protected:
  static int64_t Clock() { return s_now; }
  void SetUp() override {
    s_now = 1000;
    m_previous = GameSpeed_SetClock(Clock);
  }
  void TearDown() override { GameSpeed_SetClock(m_previous); }
  static inline int64_t s_now = 0;
  GameSpeedClock m_previous = nullptr;
};

TEST_F(GameSpeedTest, SetSpeedAdvancesOneFrameWhateverTheClock) {
  GameSpeed g{};
  GameSpeed_SetFPS(&g, 60);
  EXPECT_EQ(g.last, 1000);
  EXPECT_EQ(g.elapsed, 0);
  for (int i = 0; i < 3; ++i) {
    s_now += 123456;  // real time does not matter
    GameSpeed_FrameUpdate(&g);
    EXPECT_EQ(g.delta, 16666);
  }
  EXPECT_EQ(g.elapsed, 3 * 16666);
  EXPECT_EQ(g.last, 1000 + 3 * 16666);
  EXPECT_EQ(GameSpeed_GetFPS(&g), 60.0);

  g.paused = true;
  GameSpeed_FrameUpdate(&g);
  EXPECT_EQ(g.elapsed, 3 * 16666);
  EXPECT_EQ(g.last, 1000 + 4 * 16666);

  GameSpeed_Init(&g);  // restart keeps the speed
  EXPECT_FALSE(g.paused);
  EXPECT_EQ(g.elapsed, 0);
  EXPECT_EQ(g.delta, 0);
  EXPECT_EQ(g.last, s_now);
  EXPECT_EQ(GameSpeed_GetFPS(&g), 60.0);
}

TEST_F(GameSpeedTest, SpeedZeroFollowsTheClock) {
  GameSpeed g{};
  GameSpeed_SetFPS(&g, 0);
  EXPECT_EQ(g.last, 0);
  EXPECT_EQ(GameSpeed_GetFPS(&g), 30.0);  // before the first step
  s_now = 1000000;
  GameSpeed_FrameUpdate(&g);
  EXPECT_EQ(g.delta, 1000000);
  s_now += 20000;
  GameSpeed_FrameUpdate(&g);
  EXPECT_EQ(g.delta, 20000);
  EXPECT_EQ(g.elapsed, 1020000);
  EXPECT_EQ(GameSpeed_GetFPS(&g), 50.0);
  GameSpeed_SetFPS(&g, -1);  // 0 or less follows the clock too
  EXPECT_EQ(GameSpeed_GetFPS(&g), 30.0);
}

TEST_F(GameSpeedTest, AbsurdlySlowSpeedSaturates) {
  GameSpeed g{};
  GameSpeed_SetFPS(&g, 1e-300);
  GameSpeed_FrameUpdate(&g);
  GameSpeed_FrameUpdate(&g);
  EXPECT_EQ(g.last, INT64_MAX);
  EXPECT_GE(g.elapsed, 0);
}

TEST(GameSpeedGlobal, StartsFollowingTheClock) {
  EXPECT_LE(g_GameSpeed.fps, 0.0);
  EXPECT_FALSE(g_GameSpeed.paused);
}
