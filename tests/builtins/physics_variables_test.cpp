// The physics instance variables against the fake world's bodies: the unit
// conversions, the contacts of the collision being handled, and the
// failures without a world or a body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/instance_lists.h"
#include "variable_fixture.h"

namespace {

// Prints the float widened to double with 17 significant digits, so the expected text carries the
// float's own rounding: 0.1f gives 0.10000000149011612, not 0.1.
std::string Described(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
  return text;
}

// Gives each test one instance of an object with index 4. No physics world is made here, so a test
// can start from the state without one; the others call Body().
class PhysicsVariables : public VariableTest {
 protected:
  PhysicsVariables() {
    room.m_speed = 60;
    instance = Make(4);
    // The object has to be registered before the lookup on the next line can find it. Its name
    // turns up again in the error texts.
    world.AddObject(4, "obj_crate");
    instance->m_object = Object_FindByIndex(4);
  }
  ~PhysicsVariables() override { instance->m_object = nullptr; }

  // A body at rest in a world of 0.1 metres per pixel.
  FakeBody* Body() {
    // The world comes first, since the body is added to it. Positions below are metres, so a pixel
    // value is the metre value divided by 0.1.
    world.AddPhysicsWorld(0.1f);
    return world.AddBody(instance);
  }

  CInstance* instance = nullptr;
};

TEST_F(PhysicsVariables, LengthsAnglesAndSpeedsConvertByTheWorldScale) {
  FakeBody* body = Body();
  body->motion.x = 3.0f;
  body->motion.y = -1.5f;
  body->motion.velocityX = 6.0f;
  body->motion.velocityY = 8.0f;
  body->motion.centreX = 0.5f;
  body->state.angle = 3.1415927f / 2;
  body->state.angularVelocity = 3.1415927f;
  EXPECT_EQ(Get("phy_position_x", instance), "n:30");
  EXPECT_EQ(Get("phy_position_y", instance), "n:-15");
  EXPECT_EQ(Get("phy_rotation", instance), "n:90");
  EXPECT_EQ(Get("phy_angular_velocity", instance), "n:180");
  // Linear velocity is in pixels per second, 6 / 0.1 = 60, while phy_speed_x is in pixels per
  // step: 60 divided by the room speed of 60 gives 1.
  EXPECT_EQ(Get("phy_linear_velocity_x", instance), "n:60");
  EXPECT_EQ(Get("phy_speed_x", instance), "n:1");
  // The length of the per-step velocity: x is 1 and y is 8 / 0.1 / 60, or 80 / 60. The sum is done
  // in float to match the getter's rounding.
  EXPECT_EQ(Get("phy_speed", instance), "n:" + Described(std::hypot(1.0f, 80.0f / 60.0f)));
  EXPECT_EQ(Get("phy_com_x", instance), "n:5");

  ASSERT_TRUE(Set("phy_position_x", Num(50), instance));
  EXPECT_FLOAT_EQ(body->motion.x, 5.0f);
  EXPECT_FLOAT_EQ(body->motion.y, -1.5f);
  // The way back: 2 pixels per step * 60 steps * 0.1 metres = 12 metres per second. The other axis
  // has to keep its value.
  ASSERT_TRUE(Set("phy_speed_y", Num(2), instance));
  EXPECT_FLOAT_EQ(body->motion.velocityY, 12.0f);
  EXPECT_FLOAT_EQ(body->motion.velocityX, 6.0f);
  ASSERT_TRUE(Set("phy_linear_velocity_x", Num(-10), instance));
  EXPECT_FLOAT_EQ(body->motion.velocityX, -1.0f);

  // The rotation set wakes a sleeping body.
  body->state.flags &= ~PHYSICS_BODY_AWAKE;
  EXPECT_EQ(Get("phy_sleeping", instance), "n:1");
  ASSERT_TRUE(Set("phy_rotation", Num(45), instance));
  EXPECT_EQ(Get("phy_sleeping", instance), "n:0");
  EXPECT_FLOAT_EQ(body->state.angle, 3.1415927f / 4);
}

TEST_F(PhysicsVariables, BodyFlagsMassAndInertia) {
  FakeBody* body = Body();
  body->state.mass = 3.0f;
  body->state.inertia = 2.0f;
  body->state.centreX = 1.0f;
  body->state.centreY = 2.0f;
  EXPECT_EQ(Get("phy_mass", instance), "n:3");
  // The inertia is taken about the body's origin: 2 + mass 3 * (1 * 1 + 2 * 2) = 17, so the
  // centre's offset counts.
  EXPECT_EQ(Get("phy_inertia", instance), "n:17");
  EXPECT_EQ(Get("phy_dynamic", instance), "n:1");
  EXPECT_EQ(Get("phy_kinematic", instance), "n:0");

  // A number counts as true only above one half: 0.51 sets the flag and exactly 0.5 clears it.
  ASSERT_TRUE(Set("phy_bullet", Num(0.51), instance));
  EXPECT_EQ(Get("phy_bullet", instance), "n:1");
  ASSERT_TRUE(Set("phy_bullet", Num(0.5), instance));
  EXPECT_EQ(Get("phy_bullet", instance), "n:0");
  ASSERT_TRUE(Set("phy_active", Num(0), instance));
  EXPECT_EQ(Get("phy_active", instance), "n:0");
  ASSERT_TRUE(Set("phy_fixed_rotation", Num(1), instance));
  EXPECT_EQ(Get("phy_fixed_rotation", instance), "n:1");
  ASSERT_TRUE(Set("phy_linear_damping", Num(0.25), instance));
  EXPECT_EQ(Get("phy_linear_damping", instance), "n:0.25");

  // A static body given a velocity becomes kinematic.
  body->state.type = 0;
  ASSERT_TRUE(Set("phy_linear_velocity_y", Num(5), instance));
  EXPECT_EQ(Get("phy_kinematic", instance), "n:1");
}

TEST_F(PhysicsVariables, TheCollisionBeingHandledCountsPointsAcrossItsManifolds) {
  FakeBody* body = Body();
  body->previousX = 0.4f;
  EXPECT_EQ(Get("phy_position_xprevious", instance), "n:4");
  EXPECT_EQ(Get("phy_collision_points", instance), "n:0");
  world.collisionInstance = instance;
  // Each manifold holds a normal and its points. The point index runs on across manifolds: 0 and 1
  // belong to the first, 2 to the second.
  world.manifolds = {FakeManifold{0.0f, 1.0f, {{0.1f, 0.2f}, {0.3f, 0.4f}}}, FakeManifold{1.0f, 0.0f, {{0.5f, 0.6f}}}};
  EXPECT_EQ(Get("phy_collision_points", instance), "n:3");
  // Index 2 skips the first manifold's two points and lands on x = 0.5 metres, which is 5 pixels.
  // The normal is that manifold's and is not scaled.
  EXPECT_EQ(Get("phy_collision_x", instance, 2), "n:5");
  EXPECT_EQ(Get("phy_col_normal_x", instance, 2), "n:1");
  EXPECT_EQ(Get("phy_col_normal_y", instance, 1), "n:1");
  EXPECT_EQ(Get("phy_collision_y", instance, 3), "failed");
  // Without an index the read fails instead of falling back to point 0.
  EXPECT_EQ(Get("phy_collision_x", instance), "failed");
  CInstance* bystander = Make();
  // An instance outside the collision has a count of 0, which is a valid answer, but no point to
  // read.
  EXPECT_EQ(Get("phy_collision_points", bystander), "n:0");
  EXPECT_EQ(Get("phy_collision_x", bystander, 0), "failed");
}

TEST_F(PhysicsVariables, WithoutAWorldOrABodyReadsFailAndWritesAreErrors) {
  // No world: the world is checked before the body.
  EXPECT_EQ(Get("phy_position_x", instance), "failed");
  EXPECT_EQ(Get("phy_collision_points", instance), "failed");
  EXPECT_FALSE(Set("phy_position_x", Num(1), instance));
  EXPECT_EQ(LastError(), "Can not set any physics properties as physics has not been in this room.");
  ClearErrors();
  // Unlike the position, the rotation setter names the object even when the world is missing too.
  EXPECT_FALSE(Set("phy_rotation", Num(1), instance));
  EXPECT_EQ(LastError(),
            "Can not set the physics property for object \"obj_crate\", as physics have not been enabled for this "
            "object.");

  // A world, still no body.
  world.AddPhysicsWorld(0.1f);
  ClearErrors();
  EXPECT_EQ(Get("phy_mass", instance), "failed");
  EXPECT_FALSE(Set("phy_linear_velocity_x", Num(1), instance));
  EXPECT_NE(LastError().find("\"obj_crate\""), std::string::npos) << LastError();
  // A physics object that lost its body reads nothing but its previous position.
  FakeBody* body = world.AddBody(instance);
  // The physics object stays while its body is gone, which is a different state from having no
  // physics object at all.
  body->hasBody = false;
  EXPECT_EQ(Get("phy_rotation", instance), "failed");
  EXPECT_EQ(Get("phy_position_yprevious", instance), "n:0");
  // A value handed to a failing getter stays as it was.
  TestValue kept(Num(42));
  // Calls the getter directly, because the test needs both the false result and the untouched
  // value behind the pointer.
  EXPECT_FALSE(Variable_GetValue(instance, Id("phy_speed"), ARRAY_INDEX_WHOLE, kept.get()));
  EXPECT_EQ(VMDescribe(kept.value), "n:42");
}

}  // namespace
