// The phy_* instance variables over real bodies: their units, what their
// setters do to the body, the contacts of the collision being handled, and
// the failures without a world or a body.
#include <cmath>

#include "builtins/builtin_variables.h"
#include "core/variables.h"
#include "physics_test_fixture.h"

namespace {

class PhysicsVariables : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    Variable_BuiltIn_Init();
    StandardWorld();
    // Without gravity, only the velocities a test sets move its bodies, so positions after a step
    // are exact.
    World()->SetGravity(0, 0);
  }
  void TearDown() override {
    Variable_BuiltIn_Clear();
    PhysicsTest::TearDown();
  }
  // The variable's number, NaN when its getter fails.
  static double Get(const char* name, CInstance* on, int32_t index = ARRAY_INDEX_WHOLE) {
    const int32_t id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    TestValue out;
    // A failed getter and a result that is not a real both become NaN. NaN equals nothing, so the
    // value checks fail on it and failure tests look for it with isnan.
    if (!Variable_GetValue(on, id, index, out.get())) return NAN;
    return Value_Kind(out.get()) == VALUE_REAL ? out.get()->real : NAN;
  }
  static bool Set(const char* name, CInstance* on, double value) {
    SValue v = MakeReal(value);
    return Variable_SetValue(on, Variable_BuiltIn_Find(name), ARRAY_INDEX_WHOLE, &v);
  }
};

TEST_F(PhysicsVariables, LengthsAnglesAndSpeedsConvertByTheWorldScale) {
  CInstance* ball = Body(kBall, 30, -15, Circle(5));
  b2Body* body = BodyOf(ball);
  body->SetTransform(body->GetPosition(), PHYSICS_PI / 2);
  // 6 m/s is 60 pixels a second for phy_linear_velocity_x, but 1 pixel per step for phy_speed_x.
  // Likewise 8 m/s gives 80/60 pixels per step in phy_speed.
  body->SetLinearVelocity(b2Vec2(6, 8));
  body->SetAngularVelocity(PHYSICS_PI);
  EXPECT_FLOAT_EQ(Get("phy_position_x", ball), 30);
  EXPECT_FLOAT_EQ(Get("phy_position_y", ball), -15);
  EXPECT_FLOAT_EQ(Get("phy_rotation", ball), 90);
  EXPECT_FLOAT_EQ(Get("phy_angular_velocity", ball), 180);
  EXPECT_FLOAT_EQ(Get("phy_linear_velocity_x", ball), 60);
  EXPECT_FLOAT_EQ(Get("phy_speed_x", ball), 1);
  EXPECT_FLOAT_EQ(Get("phy_speed", ball), std::hypot(1.0f, 80.0f / 60.0f));
  EXPECT_FLOAT_EQ(Get("phy_com_x", ball), 30);

  // 50 pixels become 5 metres; the setter must keep the other coordinate, -15 pixels or -1.5
  // metres.
  ASSERT_TRUE(Set("phy_position_x", ball, 50));
  EXPECT_FLOAT_EQ(body->GetPosition().x, 5);
  EXPECT_FLOAT_EQ(body->GetPosition().y, -1.5f);
  // 2 pixels per step * 60 steps * 0.1 metres = 12 m/s, with x left at 6.
  ASSERT_TRUE(Set("phy_speed_y", ball, 2));
  EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 12);
  EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 6);
  // This comes after the velocity checks because Box2D zeroes a body's velocities when it is put
  // to sleep.
  body->SetAwake(false);
  EXPECT_EQ(Get("phy_sleeping", ball), 1);
  ASSERT_TRUE(Set("phy_rotation", ball, 45));
  EXPECT_EQ(Get("phy_sleeping", ball), 0) << "the rotation wakes the body";
  EXPECT_FLOAT_EQ(body->GetAngle(), PHYSICS_PI / 4);
}

TEST_F(PhysicsVariables, TheRotationAndTheImageAngleDifferInSign) {
  CInstance* ball = Body(kBall, 0, 0, Circle(5));
  BodyOf(ball)->SetTransform(BodyOf(ball)->GetPosition(), 10 * PHYSICS_PI / 180);
  Steps(1);
  EXPECT_NEAR(Get("phy_rotation", ball), 10, 1e-4);
  EXPECT_NEAR(ball->image_angle, -10, 1e-4);
  EXPECT_FLOAT_EQ(Get("phy_position_xprevious", ball), 0);
  // 6 m/s for 1/60 s is 0.1 metres, so this step moves the body from pixel 0 to pixel 1 while the
  // previous position stays 0.
  BodyOf(ball)->SetLinearVelocity(b2Vec2(6, 0));
  Steps(1);
  EXPECT_FLOAT_EQ(Get("phy_position_xprevious", ball), 0) << "where the body was before the step";
  EXPECT_FLOAT_EQ(Get("phy_position_x", ball), 1);
}

TEST_F(PhysicsVariables, BodyFlagsMassAndInertia) {
  CInstance* ball = Body(kBall, 0, 0, Circle(5, 2));
  b2Body* body = BodyOf(ball);
  EXPECT_FLOAT_EQ(Get("phy_mass", ball), body->GetMass());
  EXPECT_FLOAT_EQ(Get("phy_inertia", ball), body->GetInertia());
  EXPECT_EQ(Get("phy_dynamic", ball), 1);
  EXPECT_EQ(Get("phy_kinematic", ball), 0);
  // A fraction just above one half must already count as true.
  ASSERT_TRUE(Set("phy_bullet", ball, 0.51));
  EXPECT_TRUE(body->IsBullet());
  ASSERT_TRUE(Set("phy_fixed_rotation", ball, 1));
  EXPECT_TRUE(body->IsFixedRotation());
  ASSERT_TRUE(Set("phy_active", ball, 0));
  EXPECT_FALSE(body->IsEnabled());
  EXPECT_EQ(Get("phy_active", ball), 0);
  ASSERT_TRUE(Set("phy_linear_damping", ball, 0.25));
  EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.25f);

  // Density 0 makes the body static, and Box2D ignores a velocity set on a static body, so the
  // setter has to turn it kinematic first.
  CInstance* block = Body(kWall, 100, 0, Box(5, 5, 0));
  ASSERT_TRUE(Set("phy_linear_velocity_y", block, 5));
  EXPECT_EQ(Get("phy_kinematic", block), 1) << "a static body given a velocity";
}

TEST_F(PhysicsVariables, CollisionVariablesReadTheContactBeingHandled) {
  Body(kWall, 100, 100, Box(50, 5, 0));
  // The wall's top is at 100 - 5 = 95 and the ball's bottom at 90 + 5 = 95, so they touch at about
  // (100, 95) in the first step without any movement.
  CInstance* ball = Body(kBall, 100, 90, Circle(5));
  // The starting values would fail the checks below if the handler never ran: -1 is no valid
  // count, and past is a number where NaN is expected.
  double points = -1, x = NAN, y = NAN, normal = NAN, past = 0;
  // The values are read inside the event, since the contact can be read only while its collision
  // is being handled.
  On(kRowBallHitsWall, [&](CInstance* self, CInstance*) {
    points = Get("phy_collision_points", self);
    x = Get("phy_collision_x", self, 0);
    y = Get("phy_collision_y", self, 0);
    normal = Get("phy_col_normal_y", self, 0);
    // Indices start at 0, so the count itself is the first index past the end.
    past = Get("phy_collision_x", self, static_cast<int32_t>(points));
  });
  Steps(1);
  EXPECT_EQ(points, 1);
  EXPECT_NEAR(x, 100, 0.5);
  EXPECT_NEAR(y, 95, 0.5);
  EXPECT_NEAR(std::fabs(normal), 1, 1e-5);
  EXPECT_TRUE(std::isnan(past)) << "no point past the last";
  EXPECT_EQ(Get("phy_collision_points", ball), 0) << "outside the event";
  EXPECT_TRUE(std::isnan(Get("phy_collision_x", ball, 0)));
}

TEST_F(PhysicsVariables, WithoutAWorldOrABodyReadsFailAndWritesAreErrors) {
  // No fixture is bound to this instance, so it has no body although the room has a world.
  CInstance* bare = room->Create(kGhost, 0, 0);
  EXPECT_TRUE(std::isnan(Get("phy_mass", bare)));
  EXPECT_FALSE(Set("phy_rotation", bare, 1));
  EXPECT_EQ(report.Last(),
            "Can not set the physics property for object \"obj_ghost\", as physics have not been enabled for this "
            "object.");
  CInstance* ball = Body(kBall, 0, 0, Circle(5));
  CPhysicsWorld* world = World();
  // The ball keeps its body; only the room's world is gone, which gives a different message that
  // names no object.
  room->room.m_world = nullptr;
  EXPECT_TRUE(std::isnan(Get("phy_position_x", ball)));
  EXPECT_FALSE(Set("phy_position_x", ball, 1));
  EXPECT_EQ(report.Last(), "Can not set any physics properties as physics has not been in this room.");
  // Put back before TearDown deletes the room, which would otherwise no longer refer to the world
  // holding the ball's body.
  room->room.m_world = world;
}

}  // namespace
