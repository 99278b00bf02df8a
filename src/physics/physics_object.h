// An instance's part in physics: its library body (whose user data is the
// instance), the offset from the body's origin to the instance's position,
// the body's position before the last step, the collision category slot of
// its object and the fixtures bound to it, numbered from 0 per body.
//
// A chain is bound as several two-sided edges under one id, so an id names
// a list of library fixtures; the getters read its first one and the
// setters write them all.
//
// Positions are metres and angles as stated; the operations act on the body
// at once and are never called while the library steps.
//
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "core/hash.h"

class CPhysicsWorld;

// The library fixtures of one bound id.
struct SBoundFixture {
  std::vector<b2Fixture*> fixtures;
};

class CPhysicsObject {
 public:
  // The body lives in `world`; the previous position starts at the body's.
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float offsetX, float offsetY);
  // Frees the fixture table (the body is released by Release).
  ~CPhysicsObject();
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  // Wakes a sleeping body (its sleep time starts again at 0).
  void Wake();

  void SetPosition(float x, float y);
  // Degrees x pi / 180, no change of sign.
  void SetRotation(float degrees);
  // A static body given a velocity other than 0 becomes kinematic.
  void SetLinearVelocity(float vx, float vy);
  // Degrees per second; a static body stays as it is.
  void SetAngularVelocity(float degreesPerSecond);
  // Mass, centre (body frame, metres) and rotational inertia about the
  // body's origin.
  void SetMassData(float mass, float centreX, float centreY, float inertia);

  // Dynamic bodies only; each wakes the body first.
  void ApplyForce(float x, float y, float fx, float fy);
  void ApplyImpulse(float x, float y, float ix, float iy);
  void ApplyLocalForce(float x, float y, float fx, float fy);
  void ApplyLocalImpulse(float x, float y, float ix, float iy);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);

  // Enters the fixtures under the next id and returns it.
  int32_t AddFixture(const std::vector<b2Fixture*>& fixtures);
  // The value of the fixture of the id; 0 when the body has no such id.
  float GetFriction(int32_t id) const;
  float GetDensity(int32_t id) const;
  float GetRestitution(int32_t id) const;
  void SetFriction(int32_t id, float value);
  void SetRestitution(int32_t id, float value);
  // Also recomputes the body's mass.
  void SetDensity(int32_t id, float value);
  // Clears the fixtures from the world's pending contacts and destroys
  // them; false when the body has no such id.
  bool RemoveFixture(int32_t id);
  // The fixtures of an id, or null.
  SBoundFixture* Bound(int32_t id) const { return m_fixtures.Find(id); }

  // Outlines of the body's polygons and circles and lines for its joints,
  // in the current draw colour, at k pixels per metre.
  void DebugDraw(float k) const;

  // The body leaves its world: the joint records of its joints, its
  // fixtures in the pending contacts, then the body itself. Once only.
  void Release();

  b2Body* m_body;
  float m_offsetX, m_offsetY;      // pixels, in the body's frame
  float m_previousX, m_previousY;  // metres
  int32_t m_categorySlot;          // -1 none
  int32_t m_nextFixtureId = 0;
  CHash<SBoundFixture> m_fixtures{16};
  CPhysicsWorld* m_world;  // the world the body lives in
};
