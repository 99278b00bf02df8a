// Joints through their rows: the creators' tests and messages, the values by
// number, the gear's conditions, the rope, and what becomes of the records
// when bodies, joints and worlds go.
#include <string>

#include "physics_test_fixture.h"

namespace {

// Makes joints between a static box and a ball through the creator rows, then checks them from two
// sides: the numbered values a script can read, and the library joint held in the CPhysicsJoint
// record. SetUp gives every test the same pair of bodies, 50 pixels or 5 metres apart, with no
// gravity. Revolute and Distance return the script's id, which Find turns into the record. A
// record lives no longer than its joint, its bodies or its world, so a pointer from Find is good
// only until one of them goes.
class PhysicsJoints : public PhysicsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, as StandardWorld and the bodies are built on it.
    PhysicsTest::SetUp();
    StandardWorld();
    World()->SetGravity(0, 0);
    // Density 0 makes the box static, so it stays at (100, 100) whatever a joint pulls on.
    ground = Body(kWall, 100, 100, Box(5, 5, 0));
    wheel = Body(kBall, 150, 100, Circle(5));
  }
  double Revolute(double lower = -30, double upper = 45, double limit = 1) {
    // The anchor is the centre of the wheel, so turning the wheel does not move it. The 10 reads
    // back as value 10 and the 2 as value 7; the two zeros leave the motor off and complete the
    // argument list.
    return Call("physics_joint_revolute_create", {double(ground->id), double(wheel->id), 150, 100, lower, upper, limit,
                                                  10, 2, 0, 0});
  }
  double Distance() {
    // Anchored at both centres, (100, 100) and (150, 100), so the joint starts with a length of 50
    // pixels.
    return Call("physics_joint_distance_create",
                {double(ground->id), double(wheel->id), 100, 100, 150, 100, 0});
  }
  double Value(double joint, int value) { return Call("physics_joint_get_value", {joint, double(value)}); }
  void SetValue(double joint, int value, double v) { Call("physics_joint_set_value", {joint, double(value), v}); }

  CInstance* ground = nullptr;
  CInstance* wheel = nullptr;
};

TEST_F(PhysicsJoints, IdsCountUpAndAreNeverReused) {
  const double first = Distance();
  // Failure is -1, so a positive id shows that the joint was made; the comparison below would mean
  // nothing otherwise.
  ASSERT_GT(first, 0);
  Call("physics_joint_delete", {first});
  EXPECT_EQ(CPhysicsJoint::Find(static_cast<int32_t>(first)), nullptr);
  // The freed id is passed over. An id a script still holds after a delete then names nothing, and
  // not some newer joint.
  EXPECT_EQ(Distance(), first + 1);
  EXPECT_TRUE(Reports().empty());
}

// Reads and writes one joint by value number. Anchors are in pixels and limits in degrees, but the
// joint angle is in radians.
TEST_F(PhysicsJoints, RevoluteValuesConvertAnglesAndLengths) {
  const double joint = Revolute();
  EXPECT_NEAR(Value(joint, 0), 150, 1e-3);  // anchor A in pixels
  EXPECT_NEAR(Value(joint, 1), 100, 1e-3);
  EXPECT_NEAR(Value(joint, 2), 150, 1e-3);
  EXPECT_NEAR(Value(joint, 19), -30, 1e-4) << "the limits in degrees";
  EXPECT_NEAR(Value(joint, 20), 45, 1e-4);
  EXPECT_EQ(Value(joint, 21), 1);
  EXPECT_EQ(Value(joint, 7), 2);
  EXPECT_EQ(Value(joint, 10), 10);
  // Turns the wheel in place. The box is at angle 0, so the joint angle is the wheel's own 0.5.
  BodyOf(wheel)->SetTransform(BodyOf(wheel)->GetPosition(), 0.5f);
  EXPECT_NEAR(Value(joint, 8), 0.5, 1e-6) << "the angle in radians";
  // Values the kind does not name, and numbers out of range.
  for (int value : {11, 15, 17, 22, 23, 25, -1}) EXPECT_EQ(Value(joint, value), 0) << value;

  SetValue(joint, 7, -3);
  EXPECT_EQ(Value(joint, 7), -3);
  // Raising the lower limit to 10 is what makes the upper limit of 5 below invalid.
  SetValue(joint, 19, 10);
  EXPECT_NEAR(Value(joint, 19), 10, 1e-4);
  SetValue(joint, 20, 5);  // below the lower limit: the library's check
  EXPECT_EQ(Reports(), (std::vector<std::string>{"lower <= upper "}));
  // The refused write leaves the earlier 45 in force.
  EXPECT_NEAR(Value(joint, 20), 45, 1e-4);
  // Exactly one half counts as off, so the flag needs more than 0.5 to be on.
  SetValue(joint, 21, 0.5);
  EXPECT_EQ(Value(joint, 21), 0);
  SetValue(joint, 8, 2);  // read only
  SetValue(joint, 15, 2);  // not a revolute's
  // Neither write above had an effect and neither was reported.
  EXPECT_NEAR(Value(joint, 8), 0.5, 1e-6);
  Call("physics_joint_enable_motor", {joint, 1});
  // The cast is valid because this record was made by the revolute creator.
  EXPECT_TRUE(static_cast<b2RevoluteJoint*>(CPhysicsJoint::Find(int32_t(joint))->m_joint)->IsMotorEnabled());
}

// Value 15 is not symmetric. Writing back what was just read would turn 50 pixels into 50 metres,
// which then reads as 500.
TEST_F(PhysicsJoints, ADistanceJointsLengthIsWrittenInMetresAndReadInPixels) {
  const double joint = Distance();
  EXPECT_NEAR(Value(joint, 15), 50, 1e-3);
  SetValue(joint, 15, 5);
  EXPECT_NEAR(Value(joint, 15), 50, 1e-3) << "5 metres at 0.1 metres per pixel";
  auto* d = static_cast<b2DistanceJoint*>(CPhysicsJoint::Find(int32_t(joint))->m_joint);
  EXPECT_FLOAT_EQ(d->GetLength(), 5);
  // The library keeps the least and greatest length apart from the rest length, so a write to
  // value 15 has to move all three for a joint without a spring.
  EXPECT_FLOAT_EQ(d->GetMinLength(), 5) << "without a spring the length is held";
  EXPECT_FLOAT_EQ(d->GetMaxLength(), 5);
  // A spring: kept as given, converted for the bodies' masses.
  SetValue(joint, 18, 2);
  SetValue(joint, 17, 0.5);
  EXPECT_FLOAT_EQ(Value(joint, 18), 2);
  EXPECT_FLOAT_EQ(Value(joint, 17), 0.5);
  float stiffness = 0, damping = 0;
  // Computes the expected pair with the library's own helper from a frequency of 2 and a ratio of
  // 0.5. The box is static, so the mass used is the wheel's alone.
  b2LinearStiffness(stiffness, damping, 2, 0.5f, BodyOf(ground), BodyOf(wheel));
  EXPECT_FLOAT_EQ(d->GetStiffness(), stiffness);
  EXPECT_FLOAT_EQ(d->GetDamping(), damping);
  // Rules out a match of two zeros in the comparison above.
  EXPECT_GT(stiffness, 0);
  // With a spring the limits must open on both sides of the rest length, or the joint would stay
  // rigid and the spring could never act.
  EXPECT_LT(d->GetMinLength(), d->GetLength());
  EXPECT_GT(d->GetMaxLength(), d->GetLength());
}

TEST_F(PhysicsJoints, WheelAndWeldSpringsKeepTheirFrequencyAndRatio) {
  const double wheelJoint = Call("physics_joint_wheel_create",
                                 {double(ground->id), double(wheel->id), 150, 100, 0, 1, 1, 20, 3, 4, 0.7, 0});
  // The library stores stiffness and damping, so the frequency of 4 and the ratio of 0.7 can be
  // read back only because the record keeps them.
  EXPECT_FLOAT_EQ(Value(wheelJoint, 18), 4);
  EXPECT_FLOAT_EQ(Value(wheelJoint, 17), 0.7f);
  EXPECT_GT(static_cast<b2WheelJoint*>(CPhysicsJoint::Find(int32_t(wheelJoint))->m_joint)->GetStiffness(), 0);
  const double weld =
      Call("physics_joint_weld_create", {double(ground->id), double(wheel->id), 125, 100, 30, 0, 0, 0});
  // 30 degrees in gives about -0.524 radians out, as both bodies are unturned.
  EXPECT_NEAR(Value(weld, 8), -30 * PHYSICS_PI / 180, 1e-6) << "the reference angle turned the other way";
  EXPECT_EQ(Value(weld, 18), 0);
  const double friction =
      Call("physics_joint_friction_create", {double(ground->id), double(wheel->id), 150, 100, 4, 6, 0});
  EXPECT_EQ(Value(friction, 24), 4);
  EXPECT_EQ(Value(friction, 23), 6);
  SetValue(friction, 24, -1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"b2IsValid(force) && force >= 0.0f "}));
  // The library refuses a negative force before it stores it, so the 4 from the creator remains.
  EXPECT_EQ(Value(friction, 24), 4);
}

// Two failures that look alike to a script differ on the console: a joint of the wrong kind gives
// -1 silently, while an id that names no joint is reported.
TEST_F(PhysicsJoints, AGearNeedsTwoRevoluteOrPrismaticJoints) {
  // The gear needs a second revolute joint on a body of its own; both revolutes share the static
  // box.
  CInstance* other = Body(kBall, 200, 100, Circle(5));
  const double revolute = Revolute();
  const double distance = Distance();
  const double second = Call("physics_joint_revolute_create",
                             {double(ground->id), double(other->id), 200, 100, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Call("physics_joint_gear_create", {double(wheel->id), double(other->id), revolute, distance, 1}), -1);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(Call("physics_joint_gear_create", {double(wheel->id), double(other->id), revolute, 999999, 1}), -1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{PHYSICS_NO_JOINT}));
  const double gear = Call("physics_joint_gear_create", {double(wheel->id), double(other->id), revolute, second, 2});
  ASSERT_GT(gear, 0);
  EXPECT_EQ(CPhysicsJoint::Find(int32_t(gear))->m_kind, PHYSICS_JOINT_GEAR);
  // The gear goes with a joint it couples, before it could point at nothing.
  Call("physics_joint_delete", {revolute});
  // The library's gear holds pointers to the two joints it couples, so it has to be destroyed
  // before either of them.
  EXPECT_EQ(CPhysicsJoint::Find(int32_t(gear)), nullptr);
  EXPECT_NE(CPhysicsJoint::Find(int32_t(second)), nullptr);
  // Runs the solver over what is left, where a gear that still pointed at the deleted joint would
  // be used.
  Steps(2);
}

TEST_F(PhysicsJoints, CreatorsReportWhatTheirInstancesLack) {
  // An object without instances, then an id that names nothing.
  EXPECT_EQ(Call("physics_joint_distance_create", {double(kPebble), double(wheel->id), 0, 0, 0, 0, 0}), -1);
  EXPECT_EQ(Call("physics_joint_rope_create", {double(ground->id), 123456, 0, 0, 0, 0, 10, 0}), -1);
  // The message repeats the number the script passed, whether it was an object (kPebble is 3) or
  // an instance id.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Unable to find instance: 3", "Unable to find instance: 123456"}));
  // An instance without a body, in a room with a world and in one without.
  CInstance* bare = room->Create(kGhost, 0, 0);
  // Element 1 is the second instance and element 10 the ratio. The copy made below changes just
  // these two.
  const std::vector<double> pulley = {double(ground->id), double(bare->id), 100, 0, 150, 0, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(Call("physics_joint_pulley_create", pulley), -1);
  EXPECT_EQ(Call("physics_joint_rope_create", {double(bare->id), double(ground->id), 0, 0, 0, 0, 10, 0}), -1);
  // The texts are compared as they are printed; the rope's message does not carry the name of its
  // row.
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{
                "physics_joint_pulley_create: An instance does not have an associated physics representation",
                "physics_rope_distance_create: An instance does not have an associated physics representation"}));
  // The self instance by -1: the calling instance.
  EXPECT_GT(Call("physics_joint_distance_create", ground, {-1, double(wheel->id), 100, 100, 150, 100, 0}), 0);
  // A pulley whose ratio the library cannot divide by.
  std::vector<double> flat = pulley;
  flat[1] = wheel->id;
  flat[10] = 0;
  EXPECT_EQ(Call("physics_joint_pulley_create", flat), -1);
  // Ratio 0 fails the library's check and the creator gives -1; the same arguments with ratio 1
  // then succeed.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"ratio > b2_epsilon "}));
  flat[10] = 1;
  const double made = Call("physics_joint_pulley_create", flat);
  // The box is at (100, 100) and its ground anchor at (100, 0), hence 100 pixels.
  EXPECT_NEAR(Value(made, 15), 100, 1e-3) << "from the body anchor to its ground anchor";

  CPhysicsWorld* world = World();
  room->room.m_world = nullptr;
  // These arguments still name the instance without a body, yet the report is about the world, so
  // the creator looks for the world first.
  EXPECT_EQ(Call("physics_joint_pulley_create", pulley), -1);
  Call("physics_joint_delete", {made});
  EXPECT_EQ(Reports(), (std::vector<std::string>{PHYSICS_NO_WORLD, PHYSICS_NO_WORLD}));
  // Put back before the calls with an unknown id, so that a missing world cannot be what they
  // report.
  room->room.m_world = world;
  EXPECT_EQ(Call("physics_joint_get_value", {999999, 0}), 0);
  Call("physics_joint_set_value", {999999, 7, 1});
  Call("physics_joint_enable_motor", {999999, 1});
  EXPECT_EQ(Reports(), (std::vector<std::string>(3, PHYSICS_NO_JOINT)));
}

// The weight starts 20 pixels below the box on a rope of 50, so it first falls freely and must
// then be stopped.
TEST_F(PhysicsJoints, ARopeHoldsTwoBodiesWithinItsLength) {
  World()->SetGravity(0, 10);
  CInstance* weight = Body(kBall, 100, 120, Circle(5));
  const double rope =
      Call("physics_joint_rope_create", {double(ground->id), double(weight->id), 100, 100, 100, 120, 50, 0});
  ASSERT_GT(rope, 0);
  EXPECT_EQ(CPhysicsJoint::Find(int32_t(rope))->m_kind, PHYSICS_JOINT_ROPE);
  EXPECT_NEAR(Value(rope, 22), 50, 1e-3);
  EXPECT_EQ(Value(rope, 15), 0) << "a rope is not a distance joint to the scripts";
  // The free fall is 30 pixels or 3 metres, about 0.77 seconds at 10 m/s^2, so two seconds leave
  // time for the rope to catch the weight and settle.
  Steps(120);
  const b2Vec2 d = BodyOf(weight)->GetPosition() - BodyOf(ground)->GetPosition();
  // Dividing by the scale turns metres into pixels. The half pixel allows for the solver's small
  // overshoot.
  EXPECT_LT(d.Length() / Scale(), 50.5f);
  EXPECT_GT(d.Length() / Scale(), 45.0f) << "it hangs on the rope, stretched";
  SetValue(rope, 22, 3);
  // Written in metres and read in pixels, like a distance joint's length: 3 / 0.1 = 30.
  EXPECT_NEAR(Value(rope, 22), 30, 1e-3);
}

// A body that goes takes its joints' records with it.
TEST_F(PhysicsJoints, ReleasingABodyDeletesTheRecordsOfItsJoints) {
  // Both joints hang on the wheel, so destroying that one body must end both records.
  const double joint = Revolute();
  const double distance = Distance();
  wheel->m_physicsObject->m_world->DestroyBody(wheel->m_physicsObject);
  // The test destroyed the body directly, so it also clears the instance's link to it.
  wheel->m_physicsObject = nullptr;
  EXPECT_EQ(CPhysicsJoint::Find(int32_t(joint)), nullptr);
  EXPECT_EQ(CPhysicsJoint::Find(int32_t(distance)), nullptr);
  // The records and the library must agree: no record without a joint, and no joint without a
  // record.
  EXPECT_EQ(World()->m_world->GetJointCount(), 0);
}

// A joint is destroyed in the world it was made in, and a world that goes,
// current or not, takes every record and every instance's link with it.
TEST_F(PhysicsJoints, JointsAndLinksGoWithTheirWorldWhicheverRoomIsCurrent) {
  const double kept = Revolute();
  const double dropped = Distance();
  CRoom other;
  // Gives the second room a world of its own, so a delete that used the current room's world would
  // go to the wrong one instead of failing for lack of any.
  other.m_world = new CPhysicsWorld(0.1f, 60);
  Run_CurrentRoom = &other;
  Call("physics_joint_delete", {kept});
  // World() still means the first room's world. It had two joints and now has one.
  EXPECT_EQ(World()->m_world->GetJointCount(), 1) << "destroyed in the world it was made in";
  EXPECT_EQ(CPhysicsJoint::Find(int32_t(kept)), nullptr);
  EXPECT_TRUE(Reports().empty());

  // The first room's world goes while the other room is current.
  CPhysicsWorld_Delete(World());
  // CPhysicsWorld_Delete is given just the world, so the test clears the room's pointer to it.
  room->room.m_world = nullptr;
  EXPECT_EQ(ground->m_physicsObject, nullptr);
  EXPECT_EQ(wheel->m_physicsObject, nullptr);
  EXPECT_EQ(CPhysicsJoint::Find(int32_t(dropped)), nullptr);
  // The joint went with its world, so its id is treated like one that never existed.
  EXPECT_EQ(Call("physics_joint_get_value", {dropped, 0}), 0);
  EXPECT_EQ(Reports(), (std::vector<std::string>{PHYSICS_NO_JOINT}));
  // The other room is a local variable, and the global must not point at it once the test returns.
  Run_CurrentRoom = &room->room;
}

}  // namespace
