// Joint records: the table by id, creation and destruction, the values by
// number and the motors.
#include "physics/physics_joint.h"

#include <initializer_list>

#include "core/hash.h"
#include "physics/physics_check.h"
#include "physics/physics_world.h"

namespace {

constexpr int32_t kPhysicsJointTableBuckets = 512;
// The longest a soft distance joint may stretch before its upper limit
// acts: far beyond any room.
constexpr float kUnboundedLength = 100000.0f;

// The table is made on first use and never deleted, so it needs no initialization order between
// files and still exists while statics are being destroyed.
CHash<CPhysicsJoint>& Table() {
  static auto* table = new CHash<CPhysicsJoint>(kPhysicsJointTableBuckets);
  return *table;
}
// Goes up with every joint of every world, which keeps one id space across worlds: Find needs no
// world to tell two joints apart.
int32_t s_physicsJointLastId = 0;

float Degrees(float radians) { return radians * 180.0f / PHYSICS_PI; }
float PhysicsJointRadians(float degrees) { return degrees * PHYSICS_PI / 180.0f; }

// Touches only a sleeping body, so the sleep timer of a body already awake is not restarted here.
// Box2D ignores the call for a static body.
void WakeBodies(b2Joint* joint) {
  for (b2Body* body : {joint->GetBodyA(), joint->GetBodyB()}) {
    if (!body->IsAwake()) body->SetAwake(true);
  }
}

// Box2D gears couple only revolute and prismatic joints, so the search for dependent gears can be
// skipped for every other type.
bool IsGearable(const b2Joint* joint) {
  return joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint;
}

// The record leaves the table and the library joint goes (gears: none use
// a gear).
void DestroyOne(CPhysicsWorld* world, b2Joint* joint) {
  // The record is reached through the joint's user data, so it has to be found before DestroyJoint
  // frees the joint. A joint without a record is destroyed on its own.
  if (CPhysicsJoint* record = CPhysicsJoint::FindByJoint(joint)) {
    Table().RemoveValue(record->m_id, record);
    delete record;
  }
  world->m_world->DestroyJoint(joint);
}

}  // namespace

// The common way out for Delete, DeleteWorldJoints and CPhysicsObject::Release. A revolute joint
// used by two gears takes both gears and their records with it; destroying a gear leaves the
// joints it couples in place.
void Physics_DestroyJoint(CPhysicsWorld* world, b2Joint* joint) {
  if (IsGearable(joint)) {
    for (b2Joint* other = world->m_world->GetJointList(); other != nullptr;) {
      // Read before DestroyOne can free the current joint. It stays valid because no gear depends
      // on another gear, so each call removes exactly one entry of the list.
      b2Joint* next = other->GetNext();
      if (other->GetType() == e_gearJoint) {
        auto* gear = static_cast<b2GearJoint*>(other);
        if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) DestroyOne(world, other);
      }
      other = next;
    }
  }
  DestroyOne(world, joint);
}

// ------------------------------------------------------------------ table

CPhysicsJoint* CPhysicsWorld::CreateJoint(const b2JointDef& definition, int32_t kind) {
  // Box2D copies what it needs from the definition, so callers may pass a local. The world owns
  // the joint; the record only points to it.
  b2Joint* joint = m_world->CreateJoint(&definition);
  auto* record = new CPhysicsJoint(this, joint, ++s_physicsJointLastId, kind);
  // This pointer back makes FindByJoint a plain read instead of a table search. It holds only
  // while the record lives, so joint and record have to go together.
  joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
  Table().Insert(record->m_id, record);
  return record;
}

CPhysicsJoint* CPhysicsJoint::Find(int32_t id) { return Table().Find(id); }

CPhysicsJoint* CPhysicsJoint::FindByJoint(const b2Joint* joint) {
  if (joint == nullptr) return nullptr;
  // User data left at its default of 0 comes back as a null record. The cast only serves to call
  // GetUserData; nothing is written through it.
  return reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

bool CPhysicsJoint::Delete(int32_t id) {
  CPhysicsJoint* record = Find(id);
  // Also the end for an id whose joint went with another: after a revolute joint is deleted, the
  // id of a gear that used it is no longer found.
  if (record == nullptr) return false;
  // In the world it was made in, whichever room is current.
  Physics_DestroyJoint(record->m_world, record->m_joint);
  return true;
}

void CPhysicsJoint::DeleteWorldJoints(CPhysicsWorld* world) {
  // Destroying one joint may take gears with it: look again from the start.
  for (bool found = true; found;) {
    // Each pass destroys one joint, plus any gears on it, and then drops the iterator, whose entry
    // is gone. Take a gear over a revolute and a prismatic joint: if the revolute is met first,
    // pass one removes it and the gear, pass two the prismatic, and pass three finds nothing and
    // ends the loop.
    found = false;
    CHash<CPhysicsJoint>::Iterator it;
    for (CPhysicsJoint* record = Table().IterateBegin(&it); record != nullptr; record = Table().IterateNextValue(&it)) {
      if (record->m_world != world) continue;
      Physics_DestroyJoint(world, record->m_joint);
      found = true;
      break;
    }
  }
}

// Joints still alive afterwards hold user data pointing at freed records, so FindByJoint must not
// be used on them.
void CPhysicsJoint::FreeAll() { Table().DeleteAll(HASH_DELETE); }


// ----------------------------------------------------------------- values

void CPhysicsJoint::ApplySpring() {
  // Box2D's helpers use k = m * w * w and c = 2 * m * ratio * w, with w = 2 * pi * frequency and m
  // the effective mass of the pair. Frequency 1, ratio 0.5 and mass 2 give a stiffness of about 79
  // and a damping of about 12.6. The masses are those of this moment; a later change of mass
  // counts at the next call.
  float stiffness = 0.0f, damping = 0.0f;
  switch (m_kind) {
    case PHYSICS_JOINT_DISTANCE: {
      auto* joint = static_cast<b2DistanceJoint*>(m_joint);
      b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, joint->GetBodyA(), joint->GetBodyB());
      joint->SetStiffness(stiffness);
      joint->SetDamping(damping);
      // A spring needs room between the limits; without one the length is
      // held exactly.
      joint->SetMinLength(0.0f);
      if (m_frequency > 0.0f) {
        joint->SetMaxLength(kUnboundedLength);
      } else {
        // Box2D clamps each limit against the other, so the order matters. When a rigid joint goes
        // from length 3 to 2, its minimum has just been dropped, the maximum becomes 2 and the
        // minimum rises to 2. With the minimum still at 3, the maximum would stay at 3.
        joint->SetMaxLength(joint->GetLength());
        joint->SetMinLength(joint->GetLength());
      }
      break;
    }
    case PHYSICS_JOINT_WHEEL: {
      auto* joint = static_cast<b2WheelJoint*>(m_joint);
      b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, joint->GetBodyA(), joint->GetBodyB());
      joint->SetStiffness(stiffness);
      joint->SetDamping(damping);
      break;
    }
    case PHYSICS_JOINT_WELD: {
      auto* joint = static_cast<b2WeldJoint*>(m_joint);
      b2AngularStiffness(stiffness, damping, m_frequency, m_dampingRatio, joint->GetBodyA(), joint->GetBodyB());
      joint->SetStiffness(stiffness);
      joint->SetDamping(damping);
      break;
    }
    default:
      break;
  }
}

double CPhysicsJoint::GetValue(int32_t value) const {
  const CPhysicsWorld* world = m_world;
  const float scale = world->m_scale;
  const float step = 1.0f / static_cast<float>(world->m_updateSpeed);
  b2Joint* j = m_joint;
  switch (value) {
    // The scale is metres per pixel: creators multiply by it and these reads divide. At a scale of
    // 0.1, an anchor at 10 metres reads as 100 pixels.
    case 0: return j->GetAnchorA().x / scale;
    case 1: return j->GetAnchorA().y / scale;
    case 2: return j->GetAnchorB().x / scale;
    case 3: return j->GetAnchorB().y / scale;
    case 4: return j->GetReactionForce(step).x;
    case 5: return j->GetReactionForce(step).y;
    case 6: return j->GetReactionTorque(step);
    default: break;
  }
  // The casts below are unchecked and rely on m_kind matching the type of the library joint, which
  // the creators ensure by passing both to CreateJoint.
  switch (m_kind) {
    case PHYSICS_JOINT_REVOLUTE: {
      const auto* r = static_cast<const b2RevoluteJoint*>(j);
      switch (value) {
        case 7: return r->GetMotorSpeed();
        case 8: return r->GetJointAngle();
        case 9: return r->GetMotorTorque(step);
        case 10: return r->GetMaxMotorTorque();
        // A limit written as 90 is stored as about 1.571 radians and reads back as about 90.
        case 19: return Degrees(r->GetLowerLimit());
        case 20: return Degrees(r->GetUpperLimit());
        case 21: return r->IsLimitEnabled() ? 1.0 : 0.0;
        default: return 0.0;
      }
    }
    case PHYSICS_JOINT_PRISMATIC: {
      const auto* p = static_cast<const b2PrismaticJoint*>(j);
      switch (value) {
        case 7: return p->GetMotorSpeed();
        case 11: return p->GetJointTranslation() / scale;
        case 12: return p->GetJointSpeed();
        case 13: return p->GetMotorForce(step);
        case 14: return p->GetMaxMotorForce();
        default: return 0.0;
      }
    }
    case PHYSICS_JOINT_WHEEL: {
      const auto* w = static_cast<const b2WheelJoint*>(j);
      switch (value) {
        case 7: return w->GetMotorSpeed();
        case 9: return w->GetMotorTorque(step);
        case 10: return w->GetMaxMotorTorque();
        case 11: return w->GetJointTranslation() / scale;
        // The wheel's speed is its rotation speed.
        case 12: return w->GetJointAngularSpeed();
        case 17: return m_dampingRatio;
        case 18: return m_frequency;
        default: return 0.0;
      }
    }
    case PHYSICS_JOINT_DISTANCE: {
      const auto* d = static_cast<const b2DistanceJoint*>(j);
      switch (value) {
        case 15: return d->GetLength() / scale;
        case 17: return m_dampingRatio;
        case 18: return m_frequency;
        default: return 0.0;
      }
    }
    case PHYSICS_JOINT_PULLEY: {
      const auto* p = static_cast<const b2PulleyJoint*>(j);
      switch (value) {
        case 15: return p->GetLengthA() / scale;
        case 16: return p->GetLengthB() / scale;
        default: return 0.0;
      }
    }
    case PHYSICS_JOINT_WELD: {
      const auto* w = static_cast<const b2WeldJoint*>(j);
      switch (value) {
        case 8: return w->GetReferenceAngle();
        case 17: return m_dampingRatio;
        case 18: return m_frequency;
        default: return 0.0;
      }
    }
    case PHYSICS_JOINT_ROPE:
      // The cast holds because a rope is built from a distance joint definition; the kind of its
      // own keeps the distance values, such as 15, from answering for it.
      return value == 22 ? static_cast<const b2DistanceJoint*>(j)->GetMaxLength() / scale : 0.0;
    case PHYSICS_JOINT_FRICTION: {
      const auto* f = static_cast<const b2FrictionJoint*>(j);
      if (value == 23) return f->GetMaxTorque();
      if (value == 24) return f->GetMaxForce();
      return 0.0;
    }
    default:
      return 0.0;
  }
}

void CPhysicsJoint::SetValue(int32_t value, float v) {
  b2Joint* j = m_joint;
  // Handled ahead of the switch because three kinds share it. Other kinds leave before their
  // bodies are woken.
  if (value == 7) {
    if (m_kind != PHYSICS_JOINT_REVOLUTE && m_kind != PHYSICS_JOINT_PRISMATIC && m_kind != PHYSICS_JOINT_WHEEL) return;
    WakeBodies(j);
    if (m_kind == PHYSICS_JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(j)->SetMotorSpeed(v);
    else if (m_kind == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(v);
    else static_cast<b2WheelJoint*>(j)->SetMotorSpeed(v);
    return;
  }
  switch (m_kind) {
    case PHYSICS_JOINT_REVOLUTE: {
      auto* r = static_cast<b2RevoluteJoint*>(j);
      if (value == 10) r->SetMaxMotorTorque(v);
      if (value == 19 || value == 20) {
        // The limit not being written is read back from the joint, so the pair can be tested
        // before SetLimits. A refused pair leaves both as they were. To move a range of 0 to 45 up
        // to 90 to 120, the upper limit has to be written first: 90 as the lower limit fails
        // against 45.
        const float lower = value == 19 ? PhysicsJointRadians(v) : r->GetLowerLimit();
        const float upper = value == 20 ? PhysicsJointRadians(v) : r->GetUpperLimit();
        if (Physics_Check(lower <= upper, "lower <= upper")) r->SetLimits(lower, upper);
      }
      if (value == 21) r->EnableLimit(v > 0.5f);
      return;
    }
    case PHYSICS_JOINT_PRISMATIC:
      if (value == 14) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(v);
      return;
    case PHYSICS_JOINT_WHEEL:
      if (value == 10) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(v);
      // Wheel, distance and weld joints break instead of returning, to reach the spring values
      // after the switch.
      break;
    case PHYSICS_JOINT_DISTANCE:
      if (value == 15) {
        // In metres as given.
        auto* d = static_cast<b2DistanceJoint*>(j);
        d->SetLength(v);
        // With no frequency set, the limits hold the old length exactly, so they have to be moved
        // to the new one.
        ApplySpring();
        return;
      }
      break;
    case PHYSICS_JOINT_WELD:
      break;
    case PHYSICS_JOINT_ROPE:
      if (value == 22) {
        auto* d = static_cast<b2DistanceJoint*>(j);
        d->SetMaxLength(v);
        // Takes the length from the joint and not from v, because Box2D raises a maximum that lies
        // below the minimum length. Both then agree even for a negative v.
        d->SetLength(d->GetMaxLength());
      }
      return;
    case PHYSICS_JOINT_FRICTION: {
      auto* f = static_cast<b2FrictionJoint*>(j);
      if ((value == 23 || value == 24) &&
          Physics_Check(Physics_IsValid(v) && v >= 0.0f, value == 23 ? "b2IsValid(torque) && torque >= 0.0f"
                                                                      : "b2IsValid(force) && force >= 0.0f")) {
        if (value == 23) f->SetMaxTorque(v);
        else f->SetMaxForce(v);
      }
      return;
    }
    default:
      return;
  }
  // The spring of a distance, wheel or weld joint.
  if (value == 17 || value == 18) {
    // Only one of the two changes; the other comes from the record. Writing 4 to value 18 while
    // the ratio is 0.5 converts the pair 4 and 0.5.
    if (value == 17) m_dampingRatio = v;
    else m_frequency = v;
    ApplySpring();
  }
}

void CPhysicsJoint::EnableMotor(bool enable) {
  if (m_kind != PHYSICS_JOINT_REVOLUTE && m_kind != PHYSICS_JOINT_PRISMATIC && m_kind != PHYSICS_JOINT_WHEEL) return;
  WakeBodies(m_joint);
  if (m_kind == PHYSICS_JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(m_joint)->EnableMotor(enable);
  else if (m_kind == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(m_joint)->EnableMotor(enable);
  else static_cast<b2WheelJoint*>(m_joint)->EnableMotor(enable);
}
