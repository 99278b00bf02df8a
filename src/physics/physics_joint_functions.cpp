// The joint built-ins: the nine creators with their conversions and
// messages, the motor switch, the values by number and the deletion.
#include <cstdio>

#include <initializer_list>

#include "core/builtin.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "data/object.h"
#include "physics/physics_check.h"
#include "physics/physics_functions.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

// Gives every row the same signature, so that its address fits kJointRows. The parameters are
// marked because few bodies use all of them.
#define PHYSICS_BUILTIN(name)                                                                            \
  void name([[maybe_unused]] SValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
            [[maybe_unused]] int argc, [[maybe_unused]] SValue* args)

float Radians(float degrees) { return degrees * PHYSICS_PI / 180.0f; }

// An instance argument: -1 self, -2 other, an object index (its first
// instance) or an instance id; null after the message.
CInstance* InstanceArg(int32_t value, CInstance* self, CInstance* other) {
  // The two special values are tested first, since the range test below would take them for object
  // indices. Any other value under the limit, negative ones included, goes to the object lookup,
  // and the rest are instance ids. For an object with several instances only the head of its list
  // is joined.
  CInstance* instance = nullptr;
  if (value == -1) {
    instance = self;
  } else if (value == -2) {
    instance = other;
  } else if (value < static_cast<int32_t>(OBJECT_INDEX_LIMIT)) {
    const CObject* object = Object_FindByIndex(value);
    if (object != nullptr && object->m_instances.head != nullptr) instance = object->m_instances.head->value;
  } else {
    instance = Instance_FindById(value);
  }
  if (instance == nullptr) {
    char text[256];
    std::snprintf(text, sizeof text, "Unable to find instance: %d", value);
    Physics_ReportError(text);
  }
  return instance;
}

// The two bodies a creator joins, after the tests that come before its own
// arguments are read: the instances, their physics objects, the joints of a
// gear and the world. Null world when a test failed.
struct SJointParties {
  CPhysicsWorld* world = nullptr;
  b2Body* a = nullptr;
  b2Body* b = nullptr;
  CPhysicsJoint* joint1 = nullptr;
  CPhysicsJoint* joint2 = nullptr;
};

// The order of the tests decides which message a script with several mistakes gets. The world is
// filled in last, so every early return leaves it null, and that is the one field the creators
// test. The name serves only the message.
SJointParties Parties(const char* name, const BuiltinArgs& args, CInstance* self, CInstance* other, bool gear = false) {
  SJointParties p;
  CInstance* first = InstanceArg(args.Int32(0), self, other);
  if (first == nullptr) return p;
  CInstance* second = InstanceArg(args.Int32(1), self, other);
  if (second == nullptr) return p;
  if (first->m_physicsObject == nullptr || second->m_physicsObject == nullptr) {
    // Without a world the missing body is only a consequence, so the missing world is reported
    // instead.
    if (Physics_CurrentWorld() != nullptr)
      Physics_ReportErrorf("%s: An instance does not have an associated physics representation", name);
    else
      Physics_ReportError(PHYSICS_NO_WORLD);
    return p;
  }
  if (gear) {
    // A gear names its two joints in arguments 2 and 3. They are looked up by id alone, before the
    // current world is tested.
    p.joint1 = CPhysicsJoint::Find(args.Int32(2));
    p.joint2 = CPhysicsJoint::Find(args.Int32(3));
    if (p.joint1 == nullptr || p.joint2 == nullptr) {
      Physics_ReportError(PHYSICS_NO_JOINT);
      return p;
    }
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (world == nullptr) {
    Physics_ReportError(PHYSICS_NO_WORLD);
    return p;
  }
  p.a = first->m_physicsObject->m_body;
  p.b = second->m_physicsObject->m_body;
  // Happens before the creator's own arguments are tested, so a creator that then refuses, such as
  // the pulley with a bad ratio, still leaves both bodies awake.
  for (b2Body* body : {p.a, p.b}) {
    if (!body->IsAwake()) body->SetAwake(true);
  }
  p.world = world;
  return p;
}

// Reads two arguments in a row as a point in pixels: 100 and 50 at a scale of 0.1 become (10, 5)
// in metres.
b2Vec2 Point(const BuiltinArgs& a, int first, float scale) {
  return b2Vec2(a.Float(first) * scale, a.Float(first + 1) * scale);
}
// Unscaled, for axes, where only the direction counts, and for the pulley's body anchors, which
// are already metres.
b2Vec2 Vector(const BuiltinArgs& a, int first) { return b2Vec2(a.Float(first), a.Float(first + 1)); }

PHYSICS_BUILTIN(F_PhysicsJointDistanceCreate) {
  BuiltinArgs a(argc, args);
  // Every early return below leaves this -1, which cannot be mistaken for a joint because ids
  // start at 1.
  Result_SetReal(result, -1);
  const SJointParties p = Parties("physics_joint_distance_create", a, self, other);
  if (p.world == nullptr) return;
  const float s = p.world->m_scale;
  b2DistanceJointDef def;
  // Turns the two world points into anchors local to each body and takes their distance as the
  // length: (0, 0) and (100, 0) in pixels at a scale of 0.1 give 10 metres. Minimum and maximum
  // get the same length.
  def.Initialize(p.a, p.b, Point(a, 2, s), Point(a, 4, s));
  // No spring at creation, which matches the frequency of 0 in a new record: the equal limits hold
  // the length until SetValue gives a frequency.
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = a.Bool(6);
  Result_SetReal(result, p.world->CreateJoint(def, PHYSICS_JOINT_DISTANCE)->m_id);
}

PHYSICS_BUILTIN(F_PhysicsJointRopeCreate) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const SJointParties p = Parties("physics_rope_distance_create", a, self, other);
  if (p.world == nullptr) return;
  const float s = p.world->m_scale;
  // A distance joint free between no length and the maximum.
  b2DistanceJointDef def;
  def.bodyA = p.a;
  def.bodyB = p.b;
  // The anchors are set by hand because the definition's Initialize would also fix the length and
  // both limits to the present distance of the points.
  def.localAnchorA = p.a->GetLocalPoint(Point(a, 2, s));
  def.localAnchorB = p.b->GetLocalPoint(Point(a, 4, s));
  def.maxLength = a.Float(6) * s;
  def.minLength = 0.0f;
  def.length = def.maxLength;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = a.Bool(7);
  Result_SetReal(result, p.world->CreateJoint(def, PHYSICS_JOINT_ROPE)->m_id);
}

PHYSICS_BUILTIN(F_PhysicsJointRevoluteCreate) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const SJointParties p = Parties("physics_joint_revolute_create", a, self, other);
  if (p.world == nullptr) return;
  b2RevoluteJointDef def;
  // Also records the present angle between the bodies as the reference, so the limits count from
  // the pose at creation. Bodies at 10 and 40 degrees start with a joint angle of 0, not 30.
  def.Initialize(p.a, p.b, Point(a, 2, p.world->m_scale));
  def.lowerAngle = Radians(a.Float(4));
  def.upperAngle = Radians(a.Float(5));
  def.enableLimit = a.Bool(6);
  def.maxMotorTorque = a.Float(7);
  def.motorSpeed = a.Float(8);
  def.enableMotor = a.Bool(9);
  def.collideConnected = a.Bool(10);
  Result_SetReal(result, p.world->CreateJoint(def, PHYSICS_JOINT_REVOLUTE)->m_id);
}

PHYSICS_BUILTIN(F_PhysicsJointPrismaticCreate) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const SJointParties p = Parties("physics_joint_prismatic_create", a, self, other);
  if (p.world == nullptr) return;
  const float s = p.world->m_scale;
  b2PrismaticJointDef def;
  // The axis is a world direction that Box2D normalizes, so (2, 0) acts like (1, 0). Translation
  // is 0 at creation, and the limits below are measured along the axis from there.
  def.Initialize(p.a, p.b, Point(a, 2, s), Vector(a, 4));
  def.lowerTranslation = a.Float(6) * s;
  def.upperTranslation = a.Float(7) * s;
  def.enableLimit = a.Bool(8);
  def.maxMotorForce = a.Float(9);
  def.motorSpeed = a.Float(10);
  def.enableMotor = a.Bool(11);
  def.collideConnected = a.Bool(12);
  Result_SetReal(result, p.world->CreateJoint(def, PHYSICS_JOINT_PRISMATIC)->m_id);
}

PHYSICS_BUILTIN(F_PhysicsJointPulleyCreate) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const SJointParties p = Parties("physics_joint_pulley_create", a, self, other);
  if (p.world == nullptr) return;
  const float s = p.world->m_scale;
  const float ratio = a.Float(10);
  // Has to come before Initialize, which asserts the same condition. The pulley keeps lengthA +
  // ratio * lengthB constant: with lengths 4 and 3 and ratio 2 the sum is 10, so when A grows to
  // 6, B shrinks to 2.
  if (!Physics_Check(ratio > b2_epsilon, "ratio > b2_epsilon")) return;
  b2PulleyJointDef def;
  // The body anchors are points of each body's own frame, in metres.
  def.Initialize(p.a, p.b, Point(a, 2, s), Point(a, 4, s), p.a->GetWorldPoint(Vector(a, 6)),
                 p.b->GetWorldPoint(Vector(a, 8)), ratio);
  def.collideConnected = a.Bool(11);
  Result_SetReal(result, p.world->CreateJoint(def, PHYSICS_JOINT_PULLEY)->m_id);
}

PHYSICS_BUILTIN(F_PhysicsJointWheelCreate) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const SJointParties p = Parties("physics_joint_wheel_create", a, self, other);
  if (p.world == nullptr) return;
  b2WheelJointDef def;
  def.Initialize(p.a, p.b, Point(a, 2, p.world->m_scale), Vector(a, 4));
  def.enableMotor = a.Bool(6);
  def.maxMotorTorque = a.Float(7);
  def.motorSpeed = a.Float(8);
  const float frequency = a.Float(9), ratio = a.Float(10);
  // Uses the masses the bodies have now, so mass changes made before this call count and later
  // ones do not.
  b2LinearStiffness(def.stiffness, def.damping, frequency, ratio, p.a, p.b);
  def.collideConnected = a.Bool(11);
  CPhysicsJoint* record = p.world->CreateJoint(def, PHYSICS_JOINT_WHEEL);
  // The library joint holds only the converted values. Without these two, values 17 and 18 would
  // read 0, and writing the damping ratio alone would convert it with a frequency of 0 and so lose
  // the spring.
  record->m_frequency = frequency;
  record->m_dampingRatio = ratio;
  Result_SetReal(result, record->m_id);
}

PHYSICS_BUILTIN(F_PhysicsJointGearCreate) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const SJointParties p = Parties("physics_joint_gear_create", a, self, other, true);
  if (p.world == nullptr) return;
  for (const CPhysicsJoint* j : {p.joint1, p.joint2}) {
    // Other kinds cannot be geared in Box2D. This return gives no message, only the -1.
    if (j->m_kind != PHYSICS_JOINT_REVOLUTE && j->m_kind != PHYSICS_JOINT_PRISMATIC) return;
  }
  b2GearJointDef def;
  def.bodyA = p.a;
  def.bodyB = p.b;
  def.joint1 = p.joint1->m_joint;
  def.joint2 = p.joint2->m_joint;
  // The gear keeps coordinate1 + ratio * coordinate2 constant: with ratio 2, a change of 0.1 in
  // the second joint goes with -0.2 in the first.
  def.ratio = a.Float(4);
  def.collideConnected = false;
  Result_SetReal(result, p.world->CreateJoint(def, PHYSICS_JOINT_GEAR)->m_id);
}

PHYSICS_BUILTIN(F_PhysicsJointWeldCreate) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const SJointParties p = Parties("physics_joint_weld_create", a, self, other);
  if (p.world == nullptr) return;
  b2WeldJointDef def;
  def.Initialize(p.a, p.b, Point(a, 2, p.world->m_scale));
  // Set after Initialize, which would otherwise leave the present angle between the bodies here.
  // The sign is turned: an argument of 90 gives about -1.571 radians.
  def.referenceAngle = -a.Float(4) * PHYSICS_PI / 180.0f;
  const float frequency = a.Float(5), ratio = a.Float(6);
  // The angular form works from the bodies' inertias, because a weld's spring acts on rotation and
  // not on distance.
  b2AngularStiffness(def.stiffness, def.damping, frequency, ratio, p.a, p.b);
  def.collideConnected = a.Bool(7);
  CPhysicsJoint* record = p.world->CreateJoint(def, PHYSICS_JOINT_WELD);
  record->m_frequency = frequency;
  record->m_dampingRatio = ratio;
  Result_SetReal(result, record->m_id);
}

PHYSICS_BUILTIN(F_PhysicsJointFrictionCreate) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const SJointParties p = Parties("physics_joint_friction_create", a, self, other);
  if (p.world == nullptr) return;
  b2FrictionJointDef def;
  def.Initialize(p.a, p.b, Point(a, 2, p.world->m_scale));
  // Both limits go to the library as given, with no scaling.
  def.maxForce = a.Float(4);
  def.maxTorque = a.Float(5);
  def.collideConnected = a.Bool(6);
  Result_SetReal(result, p.world->CreateJoint(def, PHYSICS_JOINT_FRICTION)->m_id);
}

// The record named by argument 0, or null after the message.
CPhysicsJoint* JointOrReport(const BuiltinArgs& a) {
  CPhysicsJoint* joint = CPhysicsJoint::Find(a.Int32(0));
  if (joint == nullptr) Physics_ReportError(PHYSICS_NO_JOINT);
  return joint;
}

PHYSICS_BUILTIN(F_PhysicsJointEnableMotor) {
  BuiltinArgs a(argc, args);
  if (CPhysicsJoint* joint = JointOrReport(a)) joint->EnableMotor(a.Bool(1));
}

PHYSICS_BUILTIN(F_PhysicsJointGetValue) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  // Replaces the 0 only when the record exists.
  if (CPhysicsJoint* joint = JointOrReport(a)) Result_SetReal(result, joint->GetValue(a.Int32(1)));
}

PHYSICS_BUILTIN(F_PhysicsJointSetValue) {
  BuiltinArgs a(argc, args);
  if (CPhysicsJoint* joint = JointOrReport(a)) joint->SetValue(a.Int32(1), a.Float(2));
}

PHYSICS_BUILTIN(F_PhysicsJointDelete) {
  BuiltinArgs a(argc, args);
  if (Physics_CurrentWorld() == nullptr) {
    Physics_ReportError(PHYSICS_NO_WORLD);
    return;
  }
  // The world test above is only a condition for the call; the joint is destroyed in its own
  // record's world. An id that is not found passes without a message.
  CPhysicsJoint::Delete(a.Int32(0));
}

#undef PHYSICS_BUILTIN

// The first number of a row is its argument count, one more than the highest index its function
// reads: the pulley reads up to argument 11 and has 12. A function that starts reading another
// argument needs its row changed too.
constexpr SBuiltinRow kJointRows[] = {
    {"physics_joint_distance_create", &F_PhysicsJointDistanceCreate, 7, 1},
    {"physics_joint_rope_create", &F_PhysicsJointRopeCreate, 8, 1},
    {"physics_joint_revolute_create", &F_PhysicsJointRevoluteCreate, 11, 1},
    {"physics_joint_prismatic_create", &F_PhysicsJointPrismaticCreate, 13, 1},
    {"physics_joint_pulley_create", &F_PhysicsJointPulleyCreate, 12, 1},
    {"physics_joint_wheel_create", &F_PhysicsJointWheelCreate, 12, 1},
    {"physics_joint_gear_create", &F_PhysicsJointGearCreate, 5, 1},
    {"physics_joint_weld_create", &F_PhysicsJointWeldCreate, 8, 1},
    {"physics_joint_friction_create", &F_PhysicsJointFrictionCreate, 7, 0},
    {"physics_joint_enable_motor", &F_PhysicsJointEnableMotor, 2, 1},
    {"physics_joint_get_value", &F_PhysicsJointGetValue, 2, 1},
    {"physics_joint_set_value", &F_PhysicsJointSetValue, 3, 1},
    {"physics_joint_delete", &F_PhysicsJointDelete, 1, 1},
};

}  // namespace

void Physics_AddJointFunctions() { Function_AddRows(kJointRows); }
