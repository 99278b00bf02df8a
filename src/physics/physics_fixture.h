// Fixture definitions: reusable shapes with their density, friction,
// restitution, collision group, sensor flag and the body settings (damping,
// kinematic, awake) that apply when a binding creates a body. Scripts make
// and address them by id (from 1, never reused); binding them to an
// instance (CPhysicsWorld::BindFixture) creates its body on first use and
// adds a library fixture. A definition belongs to no room; changing it
// changes nothing already bound.
//
// Points are metres. A polygon collects up to 8 points, checked to run
// clockwise on screen and convex as they come, and becomes a library
// polygon at binding; a chain collects any number (its array grows by half)
// and is bound as two-sided edges, so that it collides from both sides.
//
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CInstance;

enum class EPhysicsShape : int32_t { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
 public:
  // A new definition with the next id, entered in the table.
  static CPhysicsFixture* Create();
  static CPhysicsFixture* Find(int32_t id);
  // Removes and destroys the definition; false when the id is not there.
  static bool Delete(int32_t id);
  // Deletes every definition left (the counter goes on).
  static void DeleteAll();

  // Through Delete (or DeleteAll) only.
  ~CPhysicsFixture();
  CPhysicsFixture(const CPhysicsFixture&) = delete;
  CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

  // Each drops the current shape and its points first.
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool closed);
  // A polygon point (false for a ninth point, or from the order test), a
  // chain point (true), anything else false.
  bool AddPoint(float x, float y);
  // Clockwise on screen with every point on the inner side of every edge
  // (collinear points pass); reports the fixture otherwise.
  bool IsConvexClockwise() const;
  // Makes a polygon from its points before a binding for the instance;
  // false (reported) when the points cannot make one.
  bool BuildShape(const CInstance* instance);

  EPhysicsShape Shape() const { return m_shape; }

  float m_linearDamping = 0.0f;
  float m_angularDamping = 0.0f;
  bool m_awake = true;
  int32_t m_pointCount = 0;
  int32_t m_pointCapacity = 0;
  b2Vec2* m_points = nullptr;  // owned
  bool m_kinematic = false;
  bool m_closed = false;
  int32_t m_id = 0;
  // Friction 0.2, restitution 0, density 0, not a sensor, group 0; its
  // shape pointer is set while a binding uses it.
  b2FixtureDef m_definition;
  // The shapes the definition may hold (the one of m_shape counts).
  b2CircleShape m_circle;
  b2PolygonShape m_polygon;
  b2EdgeShape m_edge;

 private:
  CPhysicsFixture() = default;
  void DropShape();
  EPhysicsShape m_shape = EPhysicsShape::None;
};
