// The linear and potential planners: directions, the obstacle rule, single
// steps (a goal within the step counts as reached even when blocked), the
// potential planner's order of tries, the paths with their limits, and the
// instance put back after planning.
#include <cmath>
#include <vector>

#include "data/path.h"
#include "run/collision_world.h"
#include "run/motion_planning.h"

namespace {

// The potential planner's settings are shared by all instances and outlive a test. One test lowers
// them to their minimum, so TearDown sets the values again that the others rely on, such as the
// largest turn of 30 degrees.
class MotionPlanning : public CollisionWorld {
 protected:
  void TearDown() override {
    Motion_PotentialSettings(30, 10, 3, true);
    CollisionWorld::TearDown();
  }
};

TEST(MotionMath, DirectionsAndAngleDifferences) {
  struct Direction {
    float dx, dy, degrees;
  };
  // Angles run anticlockwise while y grows downwards, so a point below, (0, 1), lies at 270. Two
  // equal points give 0.
  const Direction directions[] = {{1, 0, 0},  {0, 1, 270}, {0, -1, 90},  {0, 0, 0},
                                  {-1, 0, 180}, {1, -1, 45}, {1, 1, 315}, {-1, 1, 225}};
  for (const Direction& d : directions) {
    EXPECT_NEAR(Motion_PointDirection(10, 10, 10 + d.dx, 10 + d.dy), d.degrees, 1e-4) << d.dx << ", " << d.dy;
  }
  struct Difference {
    float a, b, result;
  };
  // The result is the smaller turn between the angles without a sign, from 0 to 180: -150 and 180
  // are 330 apart one way and 30 the other.
  const Difference differences[] = {{10, 350, 20}, {-30, 30, 60}, {720, 0, 0}, {-150, 180, 30}, {90, 270, 180}};
  for (const Difference& d : differences) EXPECT_NEAR(Motion_AngleDifference(d.a, d.b), d.result, 1e-4);
  // At 1e30 neighbouring floats lie far more than 360 apart, so taking off 360 again and again
  // would never change the value. Only the range can be checked.
  EXPECT_LE(Motion_AngleDifference(1e30f, 0), 180.0f) << "a huge angle is brought into range too";
}

TEST_F(MotionPlanning, TheObstacleRule) {
  TestRoom room;
  CInstance* self = Make(kObjMover, 0, 0);
  Make(kObjA, 100, 0);
  // With -3 any object counts. The last argument decides whether every instance blocks (true) or
  // only solid ones (false), and the instance of kObjA is not solid.
  EXPECT_TRUE(Motion_PlaceFree(self, 100, 0, -3, false)) << "nothing solid";
  EXPECT_FALSE(Motion_PlaceFree(self, 100, 0, -3, true));
  EXPECT_FALSE(Motion_PlaceFree(self, 100, 0, kObjA, true));
  EXPECT_TRUE(Motion_PlaceFree(self, 100, 0, kObjB, true));
}

TEST_F(MotionPlanning, LinearStepReachesAGoalWithinTheStepEvenWhenBlocked) {
  TestRoom room;
  CInstance* self = Make(kObjMover, 0, 0);
  Make(kObjWall, 17, 0);
  // The goal is 2.5 away and the step is 4, so the step reports arrival although the instance
  // stays where it is. Callers cannot take true to mean that it stands on the goal.
  EXPECT_TRUE(Motion_LinearStep(self, 2.5f, 0, 4, -3, false));
  EXPECT_EQ(self->x, 0.0f) << "the wall stands on the goal";
  EXPECT_TRUE(Motion_LinearStep(self, 0, 0, 4, -3, false)) << "already there";
  EXPECT_FALSE(Motion_LinearStep(self, 0, -10, 4, -3, false));
  EXPECT_NEAR(self->y, -4.0f, 1e-5);
  EXPECT_EQ(self->direction, 90.0f);
  EXPECT_FALSE(Motion_LinearStep(self, 100, -4, 4, -3, false)) << "into the wall";
  EXPECT_NEAR(self->y, -4.0f, 1e-5);
  EXPECT_EQ(self->x, 0.0f);
}

TEST_F(MotionPlanning, LinearPathRecordsTheStepsAndPutsTheInstanceBack) {
  TestRoom room;
  CInstance* self = Make(kObjMover, 0, 0);
  // A direction that no step along the x axis gives, so finding it again shows that it was
  // restored.
  self->SetDirection(123);
  CPath path;
  path.SetClosed(true);
  ASSERT_TRUE(Motion_LinearPath(self, &path, 10, 0, 4, -3, false));
  ASSERT_EQ(path.GetPointCount(), 4);
  // After 8 only 2 remain, less than a step, so the last point is the goal itself and not 12.
  const float xs[4] = {0, 4, 8, 10};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(path.GetPoint(i)->x, xs[i]);
    EXPECT_EQ(path.GetPoint(i)->speed, 100.0f);
  }
  EXPECT_FALSE(path.IsClosed());
  EXPECT_EQ(self->x, 0.0f);
  EXPECT_EQ(self->direction, 123.0f);

  Make(kObjWall, 30, 0);
  // A failed plan still replaces the path's points, so the return value is the only sign that the
  // goal was not reached.
  EXPECT_FALSE(Motion_LinearPath(self, &path, 60, 0, 4, -3, false));
  EXPECT_EQ(path.GetPointCount(), 4) << "the start and the steps until the wall (4, 8, 12; 16 meets it)";
  EXPECT_EQ(path.GetPoint(3)->x, 12.0f);
  EXPECT_EQ(self->x, 0.0f);
  EXPECT_EQ(self->direction, 123.0f);
  // NaN compares false with everything, so a check for step <= 0 alone would let it through.
  for (float step : {0.0f, -1.0f, NAN}) EXPECT_FALSE(Motion_LinearPath(self, &path, 60, 0, step, -3, false));
  EXPECT_FALSE(Motion_LinearPath(self, &path, INFINITY, 0, 4, -3, false)) << "a goal at infinity is never reached";
  EXPECT_FALSE(Motion_LinearPath(self, nullptr, 10, 0, 4, -3, false));
}

TEST_F(MotionPlanning, PotentialStepTriesBothSidesWithinTheMaximumTurn) {
  TestRoom room;
  CInstance* self = Make(kObjMover, 100, 100);
  self->SetDirection(180);
  // Offsets 0 to 140 all turn more than 30 degrees from 180; the first try
  // within reach is 0 - 150.
  EXPECT_FALSE(Motion_PotentialStep(self, 200, 100, 4, -3, false));
  // 150 is just as close to 180 as 210 is, so this also fixes the order: the offset is subtracted
  // before it is added.
  EXPECT_NEAR(self->direction, 210.0f, 1e-4);
  EXPECT_NEAR(self->x, 100 + 4 * std::cos(210 * 3.14159265 / 180), 1e-4);
  // The sine is subtracted because y grows downwards: at 210 degrees it is -0.5, so y becomes 102.
  EXPECT_NEAR(self->y, 100 - 4 * std::sin(210 * 3.14159265 / 180), 1e-4);
  EXPECT_TRUE(Motion_PotentialStep(self, self->x + 1, self->y, 4, -3, false)) << "within one step";
  // From 210 to 0 is a turn of 150 degrees, so the last step onto the goal ignores the largest
  // turn.
  EXPECT_EQ(self->direction, 0.0f);

  // Zeros are raised to 1; a rotation step of 0 would never move on to another direction.
  Motion_PotentialSettings(0, 0, 0, false);
  const SPotentialSettings& s = Motion_GetPotentialSettings();
  EXPECT_EQ(s.maxRotation, 1.0f);
  EXPECT_EQ(s.rotationStep, 1.0f);
  EXPECT_EQ(s.lookAhead, 1.0f);
  EXPECT_FALSE(s.onSpot);
}

TEST_F(MotionPlanning, PotentialPathGivesUpAtItsLimits) {
  TestRoom room;
  CInstance* self = Make(kObjMover, 100, 100);
  self->SetDirection(0);
  CPath path;
  // Open space: straight to the goal.
  ASSERT_TRUE(Motion_PotentialPath(self, &path, 120, 100, 4, 1, -3, false));
  EXPECT_EQ(path.GetPointCount(), 6);
  EXPECT_EQ(self->x, 100.0f);
  // A wall in the way makes the route longer than the straight distance.
  Make(kObjWall, 130, 90);
  EXPECT_FALSE(Motion_PotentialPath(self, &path, 170, 100, 4, 1, -3, false));
  // The limit is the factor times the straight distance of 70: factor 1 leaves no room for a
  // detour, factor 10 allows 700.
  EXPECT_TRUE(Motion_PotentialPath(self, &path, 170, 100, 4, 10, -3, false));
  EXPECT_EQ(self->x, 100.0f);
  EXPECT_EQ(self->y, 100.0f);
  EXPECT_EQ(self->direction, 0.0f);
  for (float factor : {0.5f, NAN}) EXPECT_FALSE(Motion_PotentialPath(self, &path, 170, 100, 4, factor, -3, false));
}

TEST_F(MotionPlanning, PotentialPathInADeadEndStopsAfter101StepsWithoutProgress) {
  TestRoom room;
  CInstance* self = Make(kObjMover, 100, 100);
  // Eight walls, 16 apart, close in the instance on every side.
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (dx != 0 || dy != 0) Make(kObjWall, 100.0f + 16 * dx, 100.0f + 16 * dy);
  CPath path;
  // Factor 1000 allows a length of 200000, so the length limit cannot be what ends this plan.
  EXPECT_FALSE(Motion_PotentialPath(self, &path, 300, 100, 4, 1000, -3, false));
  EXPECT_EQ(path.GetPointCount(), 1 + 101) << "the start and 101 additions that leave the length unchanged";
  EXPECT_EQ(self->x, 100.0f);
  EXPECT_EQ(self->direction, 0.0f);
}

}  // namespace
