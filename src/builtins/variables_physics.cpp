// The physics rows of the instance group: the body of the instance's
// physics object and the contacts of the collision being handled, through
// the physics services (core/instance_link.h).
//
// Lengths go between the room's pixels and the body's metres by the world's
// scale (metres per pixel): pixels = metres / scale. Angles go between
// degrees and radians with pi in single precision. Per-step speeds divide
// pixels per second by the frame rate: the room's speed, or the game speed
// in the layer format. Values assigned are narrowed to single precision
// before the scale is applied.
//
// A getter whose items are missing (no body, no world, no such contact
// point) fails and leaves the value as it was given. A setter needing the
// world in a room without one raises "Can not set any physics properties as
// physics has not been in this room."; one on an instance without a body
// raises the error naming its object. The world is checked first.
#include <cmath>

#include "core/builtin.h"
#include "builtins/builtin_variables.h"
#include "core/error_report.h"
#include "core/instance.h"
#include "core/random.h"
#include "run/room_run.h"

namespace {

constexpr double kPi = 3.1415927410125732;  // pi in single precision

// What a variable needs of the physics state.
struct SPhysicsAccess {
  CInstance* instance = nullptr;
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  float scale = 1.0f;  // metres per pixel
  SPhysicsBodyState state{};
  SPhysicsBodyMotion motion{};
};

CPhysicsWorld* RoomWorld(float* scale) {
  if (Run_CurrentRoom == nullptr) return nullptr;
  CPhysicsWorld* world = CRoom_GetPhysicsWorld(Run_CurrentRoom);
  if (world != nullptr) *scale = CPhysicsWorld_GetPixelToMetre(world);
  return world;
}

// The body's state and motion; false without a body.
bool ReadBody(SPhysicsAccess* a) {
  return a->object != nullptr && CPhysicsObject_GetState(a->object, &a->state) &&
         CPhysicsObject_GetMotion(a->object, &a->motion);
}

// The items a getter reads.
bool ForReading(CInstance* self, bool needsWorld, SPhysicsAccess* a) {
  a->instance = Variable_Instance(self);
  if (a->instance == nullptr) return false;
  a->object = a->instance->m_physicsObject;
  if (!ReadBody(a)) return false;
  if (!needsWorld) return true;
  a->world = RoomWorld(&a->scale);
  return a->world != nullptr;
}

// The items a setter writes, with the errors when they are missing.
bool ForWriting(CInstance* self, bool needsWorld, SPhysicsAccess* a) {
  a->instance = Variable_Instance(self);
  if (a->instance == nullptr) return false;
  if (needsWorld) {
    a->world = RoomWorld(&a->scale);
    if (a->world == nullptr) {
      Runtime_Error("Can not set any physics properties as physics has not been in this room.");
      return false;
    }
  }
  a->object = a->instance->m_physicsObject;
  if (!ReadBody(a)) {
    const char* name = a->instance->m_object != nullptr ? CObject_GetName(a->instance->m_object) : nullptr;
    Runtime_Error(
        "Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
        name != nullptr ? name : "<undefined>");
    return false;
  }
  return true;
}

float FrameRate() { return g_LayerFormat ? static_cast<float>(GameSpeed_GetFPS(&g_GameSpeed)) : Run_RoomSpeed(); }

float Narrow(SValue* value) { return static_cast<float>(Variable_Number(value)); }

// ---- getters: one function per variable over the common access

enum class Read {
  Rotation,
  PositionX,
  PositionY,
  AngularVelocity,
  VelocityX,
  VelocityY,
  SpeedX,
  SpeedY,
  AngularDamping,
  LinearDamping,
  Bullet,
  FixedRotation,
  Active,
  Mass,
  Inertia,
  CentreX,
  CentreY,
  Speed,
  Dynamic,
  Kinematic,
  Sleeping,
};

constexpr bool NeedsWorld(Read r) {
  switch (r) {
    case Read::PositionX:
    case Read::PositionY:
    case Read::VelocityX:
    case Read::VelocityY:
    case Read::SpeedX:
    case Read::SpeedY:
    case Read::CentreX:
    case Read::CentreY:
    case Read::Speed: return true;
    default: return false;
  }
}

template <Read R>
bool Get(CInstance* self, int32_t, SValue* out) {
  SPhysicsAccess a;
  if (!ForReading(self, NeedsWorld(R), &a)) return false;
  const SPhysicsBodyState& s = a.state;
  const SPhysicsBodyMotion& m = a.motion;
  // In single precision, as the body keeps its values.
  float value = 0.0f;
  switch (R) {
    case Read::Rotation: value = static_cast<float>(s.angle * 180.0 / kPi); break;
    case Read::PositionX: value = m.x / a.scale; break;
    case Read::PositionY: value = m.y / a.scale; break;
    case Read::AngularVelocity: value = static_cast<float>(s.angularVelocity * 180.0 / kPi); break;
    case Read::VelocityX: value = m.velocityX / a.scale; break;
    case Read::VelocityY: value = m.velocityY / a.scale; break;
    case Read::SpeedX: value = m.velocityX / a.scale / FrameRate(); break;
    case Read::SpeedY: value = m.velocityY / a.scale / FrameRate(); break;
    case Read::AngularDamping: value = m.angularDamping; break;
    case Read::LinearDamping: value = m.linearDamping; break;
    case Read::Bullet: value = (s.flags & PHYSICS_BODY_BULLET) != 0 ? 1.0f : 0.0f; break;
    case Read::FixedRotation: value = (s.flags & PHYSICS_BODY_FIXED_ROTATION) != 0 ? 1.0f : 0.0f; break;
    case Read::Active: value = (s.flags & PHYSICS_BODY_ACTIVE) != 0 ? 1.0f : 0.0f; break;
    case Read::Mass: value = s.mass; break;
    // About the body's origin: about the centre of mass plus mass times the
    // squared distance of the centre.
    case Read::Inertia: value = s.inertia + s.mass * (s.centreX * s.centreX + s.centreY * s.centreY); break;
    case Read::CentreX: value = m.centreX / a.scale; break;
    case Read::CentreY: value = m.centreY / a.scale; break;
    case Read::Speed: {
      const float rate = FrameRate();
      value = std::hypot(m.velocityX / a.scale / rate, m.velocityY / a.scale / rate);
      break;
    }
    case Read::Dynamic: value = s.type == 2 ? 1.0f : 0.0f; break;
    case Read::Kinematic: value = s.type == 1 ? 1.0f : 0.0f; break;
    case Read::Sleeping: value = (s.flags & PHYSICS_BODY_AWAKE) == 0 ? 1.0f : 0.0f; break;
  }
  Result_SetReal(out, value);
  return true;
}

// The position before the last physics step: the physics object and the
// world, no body needed.
template <bool X>
bool GetPrevious(CInstance* self, int32_t, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  float scale = 1.0f;
  if (instance == nullptr || instance->m_physicsObject == nullptr) return false;
  float x = 0.0f, y = 0.0f;
  if (!CPhysicsObject_GetPreviousPosition(instance->m_physicsObject, &x, &y)) return false;
  if (RoomWorld(&scale) == nullptr) return false;
  Result_SetReal(out, (X ? x : y) / scale);
  return true;
}

bool GetCollisionPoints(CInstance* self, int32_t, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  float scale = 1.0f;
  CPhysicsWorld* world = RoomWorld(&scale);
  if (instance == nullptr || world == nullptr) return false;
  Result_SetReal(out, CPhysicsWorld_GetCollisionPointCount(world, instance));
  return true;
}

// Contact point n, or the normal of its manifold; fails without an index.
template <bool Normal, bool X>
bool GetContact(CInstance* self, int32_t index, SValue* out) {
  CInstance* instance = Variable_Instance(self);
  float scale = 1.0f;
  CPhysicsWorld* world = RoomWorld(&scale);
  const auto read = Normal ? &CPhysicsWorld_GetCollisionNormal : &CPhysicsWorld_GetCollisionPoint;
  if (instance == nullptr || world == nullptr || index < 0) return false;
  float x = 0.0f, y = 0.0f;
  if (!read(world, instance, index, &x, &y)) return false;
  Result_SetReal(out, X ? x : y);
  return true;
}

// ---- setters

bool SetRotation(CInstance* self, int32_t, SValue* value) {
  SPhysicsAccess a;
  if (!ForWriting(self, false, &a)) return false;
  CPhysicsObject_SetRotation(a.object, Narrow(value));
  return true;
}

template <bool X>
bool SetPosition(CInstance* self, int32_t, SValue* value) {
  SPhysicsAccess a;
  if (!ForWriting(self, true, &a)) return false;
  const float metres = a.scale * Narrow(value);
  CPhysicsObject_SetPosition(a.object, X ? metres : a.motion.x, X ? a.motion.y : metres);
  return true;
}

bool SetAngularVelocity(CInstance* self, int32_t, SValue* value) {
  SPhysicsAccess a;
  if (!ForWriting(self, false, &a)) return false;
  CPhysicsObject_SetAngularVelocity(a.object, Narrow(value));
  return true;
}

// Metres per second from pixels per second, or from pixels per step.
template <bool X, bool PerStep>
bool SetVelocity(CInstance* self, int32_t, SValue* value) {
  SPhysicsAccess a;
  if (!ForWriting(self, true, &a)) return false;
  float v = Narrow(value) * a.scale;
  if (PerStep) v *= FrameRate();
  CPhysicsObject_SetLinearVelocity(a.object, X ? v : a.motion.velocityX, X ? a.motion.velocityY : v);
  return true;
}

template <bool Linear>
bool SetDamping(CInstance* self, int32_t, SValue* value) {
  SPhysicsAccess a;
  if (!ForWriting(self, false, &a)) return false;
  (Linear ? CPhysicsObject_SetLinearDamping : CPhysicsObject_SetAngularDamping)(a.object, Narrow(value));
  return true;
}

// Rule H: set above 0.5.
template <uint32_t Flag>
bool SetFlag(CInstance* self, int32_t, SValue* value) {
  SPhysicsAccess a;
  if (!ForWriting(self, false, &a)) return false;
  CPhysicsObject_SetFlag(a.object, Flag, Variable_Number(value) > 0.5);
  return true;
}

const SBuiltinVariableRow kPhysicsRows[] = {
    {"phy_rotation", &Get<Read::Rotation>, &SetRotation},
    {"phy_position_x", &Get<Read::PositionX>, &SetPosition<true>},
    {"phy_position_y", &Get<Read::PositionY>, &SetPosition<false>},
    {"phy_angular_velocity", &Get<Read::AngularVelocity>, &SetAngularVelocity},
    {"phy_linear_velocity_x", &Get<Read::VelocityX>, &SetVelocity<true, false>},
    {"phy_linear_velocity_y", &Get<Read::VelocityY>, &SetVelocity<false, false>},
    {"phy_speed_x", &Get<Read::SpeedX>, &SetVelocity<true, true>},
    {"phy_speed_y", &Get<Read::SpeedY>, &SetVelocity<false, true>},
    {"phy_angular_damping", &Get<Read::AngularDamping>, &SetDamping<false>},
    {"phy_linear_damping", &Get<Read::LinearDamping>, &SetDamping<true>},
    {"phy_bullet", &Get<Read::Bullet>, &SetFlag<PHYSICS_BODY_BULLET>},
    {"phy_fixed_rotation", &Get<Read::FixedRotation>, &SetFlag<PHYSICS_BODY_FIXED_ROTATION>},
    {"phy_active", &Get<Read::Active>, &SetFlag<PHYSICS_BODY_ACTIVE>},
    {"phy_mass", &Get<Read::Mass>, nullptr},
    {"phy_inertia", &Get<Read::Inertia>, nullptr},
    {"phy_com_x", &Get<Read::CentreX>, nullptr},
    {"phy_com_y", &Get<Read::CentreY>, nullptr},
    {"phy_speed", &Get<Read::Speed>, nullptr},
    {"phy_dynamic", &Get<Read::Dynamic>, nullptr},
    {"phy_kinematic", &Get<Read::Kinematic>, nullptr},
    {"phy_sleeping", &Get<Read::Sleeping>, nullptr},
    {"phy_position_xprevious", &GetPrevious<true>, nullptr},
    {"phy_position_yprevious", &GetPrevious<false>, nullptr},
    {"phy_collision_points", &GetCollisionPoints, nullptr},
    {"phy_collision_x", &GetContact<false, true>, nullptr},
    {"phy_collision_y", &GetContact<false, false>, nullptr},
    {"phy_col_normal_x", &GetContact<true, true>, nullptr},
    {"phy_col_normal_y", &GetContact<true, false>, nullptr},
};

}  // namespace

void Variable_BuiltIn_AddPhysicsVars() { Variable_BuiltIn_AddRows(kPhysicsRows); }
