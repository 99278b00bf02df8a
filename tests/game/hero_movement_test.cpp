// The hero's normal movement in rooms the tests build, with recorded keys:
// per-step traces of position, speeds, state, sprite and mask.
#include <gtest/gtest.h>

#include "game/hero_support.h"
#include "game_constants.h"

namespace hero_test {
namespace {

using namespace game;

TEST(HeroGround, StandsStillOnAFloor) {
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.steps = 3;
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 3u);
  for (const Row& r : trace) {
    EXPECT_EQ(r.y, 144);
    EXPECT_EQ(r.vspeed, 0);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.sprite, spr::spr_tobbin_stand);
    EXPECT_EQ(r.mask, spr::spr_playermask_big);
  }
}

// From a standstill: the kick-start of 0.375, then acc per step; the 19th
// step reaches 2.0625, and the speed holds there (the over-speed rule takes
// acc off and the push adds it back).
TEST(HeroWalk, KickStartThenAccelerationToTheWalkingSpeed) {
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = 40;
  scene.steps = 24;
  HoldKeys(scene.keys, {kRight}, 1, 24);
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 24u);
  EXPECT_DOUBLE_EQ(trace[0].hspeed, 0.375);
  for (size_t k = 1; k < 19; ++k) EXPECT_DOUBLE_EQ(trace[k].hspeed, 0.375 + 0.09375 * double(k)) << "step " << k + 1;
  for (size_t k = 18; k < 24; ++k) EXPECT_DOUBLE_EQ(trace[k].hspeed, 2.0625) << "step " << k + 1;
  double x = 40;
  for (const Row& r : trace) {
    x += r.hspeed;
    EXPECT_DOUBLE_EQ(r.x, x);
    EXPECT_EQ(r.y, 144);
  }
  EXPECT_EQ(trace[0].state, 0);  // the state is the one at the start of the step
  EXPECT_EQ(trace[1].state, 1);
  EXPECT_EQ(trace[5].sprite, spr::spr_tobbin_walk);
}

}  // namespace
}  // namespace hero_test
