// Joint records: each ties a script's joint id (from 1, never reused) to a
// library joint and the world it was made in, and converts the values the
// scripts read and write by number (phy_joint_* and 19 to 24) between
// pixels and degrees and the library's metres and radians.
//
// The library takes stiffness and damping where the scripts give a
// frequency and a damping ratio: the record keeps both as given for
// read-back and converts them for the bodies' masses. It has no rope joint:
// a rope is a distance joint whose length may shrink to nothing and grow to
// its maximum, marked as a rope in its record.
//
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

// The joint kinds of the records (the library's type numbers, and 10 the
// rope).
enum : int32_t {
  PHYSICS_JOINT_REVOLUTE = 1,
  PHYSICS_JOINT_PRISMATIC = 2,
  PHYSICS_JOINT_DISTANCE = 3,
  PHYSICS_JOINT_PULLEY = 4,
  PHYSICS_JOINT_GEAR = 6,
  PHYSICS_JOINT_WHEEL = 7,
  PHYSICS_JOINT_WELD = 8,
  PHYSICS_JOINT_FRICTION = 9,
  PHYSICS_JOINT_ROPE = 10,
};

class CPhysicsJoint {
 public:
  static CPhysicsJoint* Find(int32_t id);
  // The record of a library joint, or null.
  static CPhysicsJoint* FindByJoint(const b2Joint* joint);
  // Destroys the joint in its record's own world (the gears that use it
  // first) and frees the record; false when the id is not in the table.
  static bool Delete(int32_t id);
  // Every record of the world, with its joint.
  static void DeleteWorldJoints(CPhysicsWorld* world);
  // Frees every record left without touching the library (end of the
  // program, tests). The counter goes on.
  static void FreeAll();

  // The value by number; 0 for a kind the value does not name or a number
  // outside 0..24.
  double GetValue(int32_t value) const;
  // Writes a value the kind takes (7..24); anything else changes nothing.
  void SetValue(int32_t value, float v);
  // Revolute, prismatic and wheel joints: wakes both bodies, then switches
  // the motor.
  void EnableMotor(bool enable);

  CPhysicsWorld* m_world;
  b2Joint* m_joint;
  int32_t m_id;
  int32_t m_kind;
  // Distance, wheel and weld joints: the spring as the scripts gave it.
  float m_frequency = 0.0f;
  float m_dampingRatio = 0.0f;

 private:
  friend class CPhysicsWorld;
  CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, int32_t id, int32_t kind)
      : m_world(world), m_joint(joint), m_id(id), m_kind(kind) {}
  void ApplySpring();
};

// Destroys a library joint of the world with its record, and first every
// gear joint that uses it (a gear keeps pointers into the joints it
// couples).
void Physics_DestroyJoint(CPhysicsWorld* world, b2Joint* joint);
