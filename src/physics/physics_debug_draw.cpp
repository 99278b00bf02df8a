// Debug drawing with the renderer's primitives: the library's debug view of
// a world (physics_world_draw_debug) and one body's outlines and joints
// (physics_draw_debug), in pixels.
#include <algorithm>
#include <cmath>

#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "render/primitives.h"

namespace {

// Red sits in the low byte and blue in the third: 16711680 is 255 << 16.
constexpr uint32_t kEngineRed = 255;
constexpr uint32_t kEngineBlue = 16711680;
// In metres, as it is added to the position before the scaling to pixels.
constexpr float kTransformAxis = 0.4f;

uint8_t Component(float value) {
  // 0.5 gives 128, and negative values end at 0. NaN is replaced before the clamp, which would let
  // it through to a cast with no defined result.
  const float scaled = std::trunc(value * 256.0f);
  // A full component (1.0) is 255, not the 256 that would wrap to 0.
  return static_cast<uint8_t>(std::clamp(std::isnan(scaled) ? 0.0f : scaled, 0.0f, 255.0f));
}

}  // namespace

uint32_t Physics_EngineColour(const b2Color& colour) {
  return Draw_MakeColour(Component(colour.r), Component(colour.g), Component(colour.b));
}

// ---------------------------------------------------- the library's view

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
  Draw_SetColour(Physics_EngineColour(colour));
  // Pixels per metre: a scale of 0.1 gives k = 10.
  const float k = 1.0f / m_world->m_scale;
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = vertices[i];
    // The remainder closes the outline: with 4 corners the last edge joins 3 to 0.
    const b2Vec2& b = vertices[(i + 1) % count];
    Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
  Draw_SetColour(Physics_EngineColour(colour));
  // Fewer than three corners enclose nothing, though the drawing colour has been changed by then.
  if (count < 3) return;
  const float k = 1.0f / m_world->m_scale;
  // A fan around vertex 0, which fits because the library's polygons are convex; 5 corners make 3
  // triangles. The last argument false means filled.
  for (int32 i = 1; i + 1 < count; ++i) {
    Draw_Triangle(vertices[0].x * k, vertices[0].y * k, vertices[i].x * k, vertices[i].y * k, vertices[i + 1].x * k,
                  vertices[i + 1].y * k, false);
  }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
  Draw_SetColour(Physics_EngineColour(colour));
  const float k = 1.0f / m_world->m_scale;
  // The ellipse is given by its bounding box: centre (2, 2), radius 1 and k = 10 span 10 to 30 on
  // both axes.
  Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k,
               true);
}

// The axis is left unnamed, so the circle's rotation is not shown.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) {
  Draw_SetColour(Physics_EngineColour(colour));
  const float k = 1.0f / m_world->m_scale;
  Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k,
               false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  Draw_SetColour(Physics_EngineColour(colour));
  const float k = 1.0f / m_world->m_scale;
  Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform) {
  const float k = 1.0f / m_world->m_scale;
  const b2Vec2 p = transform.p;
  // The body's own axes, x drawn in red and y in blue, turn with its rotation.
  const b2Vec2 x = p + kTransformAxis * transform.q.GetXAxis();
  const b2Vec2 y = p + kTransformAxis * transform.q.GetYAxis();
  Draw_SetColour(kEngineRed);
  Draw_Line(p.x * k, p.y * k, x.x * k, x.y * k);
  Draw_SetColour(kEngineBlue);
  Draw_Line(p.x * k, p.y * k, y.x * k, y.y * k);
}

// A filled square of `size` pixels around the point.
void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
  Draw_SetColour(Physics_EngineColour(colour));
  const float k = 1.0f / m_world->m_scale;
  // The size is already in pixels and is not multiplied by k, so a point looks the same at any
  // scale: size 4 reaches 2 pixels each way.
  const float half = size * 0.5f;
  Draw_Rectangle(p.x * k - half, p.y * k - half, p.x * k + half, p.y * k + half, false);
}

// ----------------------------------------------------------- one body

void CPhysicsObject::DebugDraw(float k) const {
  const b2Transform& transform = m_body->GetTransform();
  for (const b2Fixture* fixture = m_body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    const b2Shape* shape = fixture->GetShape();
    // Polygons and circles are drawn; other shapes, such as chains, match neither branch and leave
    // no outline.
    if (shape->GetType() == b2Shape::e_polygon) {
      const auto* polygon = static_cast<const b2PolygonShape*>(shape);
      for (int32 i = 0; i < polygon->m_count; ++i) {
        // Shape vertices are relative to the body; the transform turns and moves them into the
        // world before k is applied.
        const b2Vec2 a = b2Mul(transform, polygon->m_vertices[i]);
        const b2Vec2 b = b2Mul(transform, polygon->m_vertices[(i + 1) % polygon->m_count]);
        Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
      }
    } else if (shape->GetType() == b2Shape::e_circle) {
      const auto* circle = static_cast<const b2CircleShape*>(shape);
      // Around the circle's own centre, which may lie off the body's origin.
      const b2Vec2 c = b2Mul(transform, circle->m_p);
      const float r = circle->m_radius;
      Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
    }
  }
  // A joint is in the lists of both its bodies, so drawing both bodies draws it twice.
  for (const b2JointEdge* edge = m_body->GetJointList(); edge != nullptr; edge = edge->next) {
    const b2Joint* joint = edge->joint;
    const CPhysicsJoint* record = CPhysicsJoint::FindByJoint(joint);
    // The record's kind takes precedence, and a joint without a record falls back to the library's
    // type. Either number is compared with the same PHYSICS_JOINT_ constants.
    const int32_t kind = record != nullptr ? record->m_kind : joint->GetType();
    const b2Vec2 a = joint->GetAnchorA();
    const b2Vec2 b = joint->GetAnchorB();
    switch (kind) {
      case PHYSICS_JOINT_REVOLUTE:
        // A cross 4 pixels wide and high on the anchor, added after scaling so that its size stays
        // fixed.
        Draw_Line(a.x * k - 2.0f, a.y * k, a.x * k + 2.0f, a.y * k);
        Draw_Line(a.x * k, a.y * k - 2.0f, a.x * k, a.y * k + 2.0f);
        break;
      case PHYSICS_JOINT_PRISMATIC:
        // From the joint's first anchor to this body's origin, whichever side of the joint the
        // body is on.
        Draw_Line(a.x * k, a.y * k, m_body->GetPosition().x * k, m_body->GetPosition().y * k);
        break;
      case PHYSICS_JOINT_DISTANCE:
        Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
        break;
      case PHYSICS_JOINT_PULLEY: {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        // The body may be either end of the pulley, and its rope runs to the ground anchor of the
        // same side. The cast is there because GetBodyA is not const.
        const bool isA = const_cast<b2Joint*>(joint)->GetBodyA() == m_body;
        const b2Vec2 own = isA ? a : b;
        const b2Vec2 ground = isA ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB();
        Draw_Line(own.x * k, own.y * k, ground.x * k, ground.y * k);
        const b2Vec2 ga = pulley->GetGroundAnchorA();
        const b2Vec2 gb = pulley->GetGroundAnchorB();
        // The line between the two ground anchors completes the pulley and is the same from either
        // body.
        Draw_Line(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
        break;
      }
      // Other kinds of joint have no drawing of their own.
      default:
        break;
    }
  }
}
