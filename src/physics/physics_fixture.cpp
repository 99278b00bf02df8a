// Fixture definitions, their table and shapes, and binding them to
// instances (which makes an instance's body on first use).
#include "physics/physics_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/error_report.h"
#include "core/hash.h"
#include "core/instance.h"
#include "data/object.h"
#include "physics/physics_check.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

// Keeps fixture definitions in a table keyed by id, collects their shape data, and turns a
// definition into library fixtures on an instance's body. The shape setters start from DropShape,
// AddPoint then fills polygons and chains, and BindFixture runs BuildShape before it touches a
// body. The first binding of an instance creates the body and its CPhysicsObject; later ones add
// fixtures to that body. Binding copies values out of the definition, so one definition can serve
// many instances.
constexpr int32_t kTableBuckets = 1024;
constexpr int32_t kPolygonPoints = 8;
constexpr int32_t kChainCapacity = 8;

// Made on first use and never destroyed, so definitions still in it at exit do not have their
// destructors run unless DeleteAll was called.
CHash<CPhysicsFixture>& PhysicsFixtureTable() {
  static auto* table = new CHash<CPhysicsFixture>(kTableBuckets);
  return *table;
}
// Create increments before use, so the first id is 1. Nothing here resets it, so an old id cannot
// come to name a newer definition.
int32_t s_lastId = 0;

// Whether the library's checks for a chain of these points hold: enough
// points, and no two neighbours within the linear slop.
bool ChainPointsUsable(const b2Vec2* points, int32_t count, bool closed) {
  // The count must be tested first: with no points the loop below would run zero times and the
  // chain would pass.
  if (!Physics_Check(count >= (closed ? 3 : 2), closed ? "count >= 3" : "count >= 2")) return false;
  const int32_t edges = closed ? count : count - 1;
  for (int32_t i = 0; i < edges; ++i) {
    const b2Vec2& a = points[i];
    const b2Vec2& b = points[(i + 1) % count];
    // Squared lengths are compared, which saves a square root. A NaN coordinate makes the
    // comparison false, so it does not count as a valid distance.
    if (!Physics_Check(b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop,
                       "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"))
      return false;
  }
  return true;
}

const char* ObjectName(const CInstance* instance) { return Object_GetName(instance->object_index); }

}  // namespace

// ------------------------------------------------------------------ table

CPhysicsFixture* CPhysicsFixture::Create() {
  auto* fixture = new CPhysicsFixture();
  fixture->m_id = ++s_lastId;
  PhysicsFixtureTable().Insert(fixture->m_id, fixture);
  return fixture;
}

CPhysicsFixture* CPhysicsFixture::Find(int32_t id) { return PhysicsFixtureTable().Find(id); }

bool CPhysicsFixture::Delete(int32_t id) { return PhysicsFixtureTable().RemoveAndDelete(id, HASH_DELETE); }

void CPhysicsFixture::DeleteAll() { PhysicsFixtureTable().DeleteAll(HASH_DELETE); }


CPhysicsFixture::~CPhysicsFixture() { DropShape(); }

// ----------------------------------------------------------------- shapes

void CPhysicsFixture::DropShape() {
  // The pointer, count and capacity are reset together because AddPoint relies on them agreeing.
  // The old circle, polygon or edge object stays as it was; m_shape decides which one is read.
  delete[] m_points;
  m_points = nullptr;
  m_pointCount = 0;
  m_pointCapacity = 0;
  m_shape = EPhysicsShape::None;
  m_definition.shape = nullptr;
}

void CPhysicsFixture::SetCircleShape(float radius) {
  DropShape();
  m_circle = b2CircleShape();
  m_circle.m_radius = radius;
  m_shape = EPhysicsShape::Circle;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  DropShape();
  // SetAsBox fills in the four corners here, so a box needs no m_points. Half sizes 2 and 1 give a
  // box 4 by 2 around the body's origin.
  m_polygon = b2PolygonShape();
  m_polygon.SetAsBox(halfWidth, halfHeight);
  m_shape = EPhysicsShape::Box;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  DropShape();
  m_edge = b2EdgeShape();
  m_edge.SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
  // Binding reads m_edge; m_points holds the same two ends as plain points.
  m_points = new b2Vec2[2]{b2Vec2(x1, y1), b2Vec2(x2, y2)};
  m_pointCount = m_pointCapacity = 2;
  m_shape = EPhysicsShape::Edge;
}

void CPhysicsFixture::SetPolygonShape() {
  DropShape();
  m_polygon = b2PolygonShape();
  // Room for the full 8 points at once, as a polygon's array is never grown. m_polygon stays empty
  // until BuildShape.
  m_points = new b2Vec2[kPolygonPoints];
  m_pointCapacity = kPolygonPoints;
  m_shape = EPhysicsShape::Polygon;
}

void CPhysicsFixture::SetChainShape(bool closed) {
  DropShape();
  m_points = new b2Vec2[kChainCapacity];
  m_pointCapacity = kChainCapacity;
  m_closed = closed;
  m_shape = EPhysicsShape::Chain;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
  if (m_shape == EPhysicsShape::Polygon) {
    // Refused before the write, since the array holds exactly this many points.
    if (m_pointCount >= kPolygonPoints) return false;
    m_points[m_pointCount++] = b2Vec2(x, y);
    // Tested after the point is stored, so the new point takes part. Points of a convex outline
    // taken in order are convex at each stage, so a good polygon passes all the way.
    return IsConvexClockwise();
  }
  if (m_shape != EPhysicsShape::Chain) return false;
  if (m_pointCount == m_pointCapacity) {
    // Growth runs 8, 12, 18, 27. The second operand guarantees at least one more slot for counts 0
    // and 1, where the integer 3/2 step adds none.
    const int32_t capacity = std::max(m_pointCount * 3 / 2, m_pointCount + 1);
    auto* grown = new b2Vec2[static_cast<size_t>(capacity)];
    std::copy(m_points, m_points + m_pointCount, grown);
    delete[] m_points;
    m_points = grown;
    m_pointCapacity = capacity;
  }
  m_points[m_pointCount++] = b2Vec2(x, y);
  return true;
}

bool CPhysicsFixture::IsConvexClockwise() const {
  const int32_t n = m_pointCount;
  // One or two points have no turning direction yet.
  if (n < 3) return true;
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2& a = m_points[i];
    const b2Vec2& b = m_points[(i + 1) % n];
    for (int32_t k = 0; k < n; ++k) {
      // The edge's own ends lie on its line and would give about zero.
      if (k == i || k == (i + 1) % n) continue;
      const b2Vec2& p = m_points[k];
      // Cross product of the edge with the vector to p, y pointing down. With a (0,0) and b (1,0),
      // p (1,1) gives 1 and passes, while p (1,-1) gives -1 and is reported.
      const float c = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
      if (c <= -0.00001f) {
        Runtime_Error("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
        return false;
      }
    }
  }
  return true;
}

bool CPhysicsFixture::BuildShape(const CInstance* instance) {
  switch (m_shape) {
    case EPhysicsShape::Polygon: {
      // AddPoint accepts the first two points untested, so a short polygon is caught here.
      if (m_pointCount <= 2) {
        char text[1024];
        std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", ObjectName(instance));
        Physics_ReportFatal(text);
        return false;
      }
      if (!Physics_PolygonPointsUsable(m_points, m_pointCount)) return false;
      // Set is run again at each binding, so points added since the last one are included in the
      // next.
      m_polygon.Set(m_points, m_pointCount);
      return true;
    }
    case EPhysicsShape::Box:
      return Physics_PolygonPointsUsable(m_polygon.m_vertices, m_polygon.m_count);
    case EPhysicsShape::Chain:
      return ChainPointsUsable(m_points, m_pointCount, m_closed);
    // None passes too; BindFixture catches it next with its own message.
    default:
      return true;
  }
}

// ---------------------------------------------------------------- binding

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* definition, CInstance* instance, float offsetX, float offsetY) {
  if (!definition->BuildShape(instance)) return -1;
  if (definition->Shape() == EPhysicsShape::None) {
    char text[1024];
    std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", ObjectName(instance));
    Error_Show(text, true);
    return -1;
  }
  const int32_t slot = AssignObjectCategory(instance->object_index);
  const uint32_t category = slot >= 0 ? m_categories[slot].bit : 0;
  // An object without a category slot gets 0 for both, which packs to a zero user data value
  // below.
  const uint32_t mask = slot >= 0 ? m_categories[slot].mask : 0;

  CPhysicsObject* object = instance->m_physicsObject;
  const bool newBody = object == nullptr;
  b2Body* body = nullptr;
  if (newBody) {
    b2BodyDef bodyDef;
    const float density = definition->m_definition.density;
    // Density wins over the kinematic flag: density 0.5 gives a dynamic body even when the flag is
    // set, and density 0 gives a kinematic or static one.
    bodyDef.type = density > 0.0f ? b2_dynamicBody : definition->m_kinematic ? b2_kinematicBody : b2_staticBody;
    // Degrees to radians with the sign turned: image_angle 90 becomes about -1.571.
    const float angle = -instance->image_angle * PHYSICS_PI / 180.0f;
    bodyDef.angle = angle;
    bodyDef.linearDamping = definition->m_linearDamping;
    bodyDef.angularDamping = definition->m_angularDamping;
    bodyDef.awake = definition->m_awake;
    bodyDef.allowSleep = true;
    bodyDef.fixedRotation = false;
    bodyDef.bullet = false;
    bodyDef.enabled = true;
    bodyDef.gravityScale = 1.0f;
    bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    float ox = offsetX, oy = offsetY;
    if (ox != 0.0f || oy != 0.0f) {
      // Turns the offset with the body. For image_angle 90 and offset (10, 0), c is 0 and s is -1,
      // giving (0, -10), so the body sits 10 below the instance.
      const float c = std::cos(angle), s = std::sin(angle);
      ox = offsetX * c - offsetY * s;
      oy = offsetY * c + offsetX * s;
    }
    bodyDef.position.Set((instance->x - ox) * m_scale, (instance->y - oy) * m_scale);
    // Tested before CreateBody, so a bad value returns with no body made and the instance still
    // without a physics object.
    if (!Physics_Check(bodyDef.position.IsValid(), "bd->position.IsValid()") ||
        !Physics_Check(Physics_IsValid(bodyDef.angle), "b2IsValid(bd->angle)") ||
        !Physics_Check(Physics_IsValid(bodyDef.linearDamping) && bodyDef.linearDamping >= 0.0f,
                       "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f") ||
        !Physics_Check(Physics_IsValid(bodyDef.angularDamping) && bodyDef.angularDamping >= 0.0f,
                       "b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f"))
      return -1;
    body = m_world->CreateBody(&bodyDef);
  } else {
    // An existing body keeps its position, type and damping; the definition's body settings and
    // the offsets are not used.
    body = object->m_body;
  }

  // A copy, so the shape pointer and user data set below never reach the shared definition.
  b2FixtureDef fixtureDef = definition->m_definition;
  // Mask in the high 32 bits, category in the low: mask 5 and category 2 give 0x0000000500000002.
  // The mask is widened first because shifting a 32-bit value by 32 is undefined.
  fixtureDef.userData.pointer = static_cast<uintptr_t>(uint64_t{mask} << 32 | category);
  std::vector<b2Fixture*> made;
  switch (definition->Shape()) {
    case EPhysicsShape::Circle:
      fixtureDef.shape = &definition->m_circle;
      made.push_back(body->CreateFixture(&fixtureDef));
      break;
    case EPhysicsShape::Box:
    case EPhysicsShape::Polygon:
      fixtureDef.shape = &definition->m_polygon;
      made.push_back(body->CreateFixture(&fixtureDef));
      break;
    case EPhysicsShape::Edge:
      fixtureDef.shape = &definition->m_edge;
      made.push_back(body->CreateFixture(&fixtureDef));
      break;
    case EPhysicsShape::Chain: {
      // Two-sided edges, so that the chain collides from both sides.
      const int32_t n = definition->m_pointCount;
      // Four points give 4 edges when closed, the last joining point 3 to point 0, and 3 edges
      // when open.
      const int32_t edges = definition->m_closed ? n : n - 1;
      for (int32_t i = 0; i < edges; ++i) {
        // A local is enough, because CreateFixture clones the shape it is given.
        b2EdgeShape edge;
        edge.SetTwoSided(definition->m_points[i], definition->m_points[(i + 1) % n]);
        fixtureDef.shape = &edge;
        made.push_back(body->CreateFixture(&fixtureDef));
      }
      break;
    }
    case EPhysicsShape::None:
      break;
  }
  if (!newBody) return object->AddFixture(made);
  object = new CPhysicsObject(this, body, slot, offsetX, offsetY);
  instance->m_physicsObject = object;
  const int32_t id = object->AddFixture(made);
  // Reached only when this call made the body, after its fixtures have been recorded.
  RefreshFilters();
  return id;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  if (object == nullptr) return;
  // The object knows the world its body lives in.
  object->Release();
  delete object;
}
