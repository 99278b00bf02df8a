// An instance's body: motion, forces, its bound fixtures and its release.
#include "physics/physics_object.h"

#include "physics/physics_check.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"

namespace {

float PhysicsObjectRadians(float degrees) { return degrees * PHYSICS_PI / 180.0f; }

}  // namespace

// The body must already exist, since the previous position is copied from it. It starts equal to
// the current one, in metres.
CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float offsetX,
                               float offsetY)
    : m_body(body),
      m_offsetX(offsetX),
      m_offsetY(offsetY),
      m_previousX(body->GetPosition().x),
      m_previousY(body->GetPosition().y),
      m_categorySlot(categorySlot),
      m_world(world) {}

// Frees only the lists of bound fixtures. The body is destroyed by Release, which has to run
// before this if the body is to go too.
CPhysicsObject::~CPhysicsObject() { m_fixtures.DeleteAll(HASH_DELETE); }

void CPhysicsObject::Wake() {
  if (!m_body->IsAwake()) m_body->SetAwake(true);
}

// ---------------------------------------------------------------- motion

void CPhysicsObject::SetPosition(float x, float y) {
  // SetTransform replaces position and angle together, so the present angle is passed back in. It
  // does not wake the body, hence the call after it.
  m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
  Wake();
}

void CPhysicsObject::SetRotation(float degrees) {
  m_body->SetTransform(m_body->GetPosition(), PhysicsObjectRadians(degrees));
  Wake();
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  const bool moving = vx * vx + vy * vy > 0.0f;
  // Box2D ignores a velocity on a static body, so a nonzero one turns it kinematic. It stays so:
  // after (3, 4), a later (0, 0) stops the body but does not make it static again.
  if (moving && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
  if (m_body->GetType() != b2_staticBody) {
    if (moving) Wake();
    m_body->SetLinearVelocity(b2Vec2(vx, vy));
  }
  Wake();
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  const float w = PhysicsObjectRadians(degreesPerSecond);
  // Unlike the linear case, a static body is not converted here, and the value is dropped.
  if (m_body->GetType() != b2_staticBody) {
    if (w * w > 0.0f) Wake();
    m_body->SetAngularVelocity(w);
  }
  Wake();
}

void CPhysicsObject::SetMassData(float mass, float centreX, float centreY, float inertia) {
  // The library keeps the inertia about the centre of mass, which must stay
  // above 0 (a mass of 0 or less counts as 1 there).
  const float used = mass > 0.0f ? mass : 1.0f;
  // The parallel axis rule. Mass 2 with its centre at (1, 0) takes 2 off: an inertia of 5 leaves 3
  // and passes, while 1.5 leaves -0.5 and is refused with the old mass data kept.
  const float about = inertia - used * (centreX * centreX + centreY * centreY);
  // Box2D uses the inertia only for a dynamic body that may rotate and only when it is above 0, so
  // other cases skip the check.
  if (m_body->GetType() == b2_dynamicBody && inertia > 0.0f && !m_body->IsFixedRotation() &&
      !Physics_Check(about > 0.0f, "m_I > 0.0f"))
    return;
  b2MassData data;
  data.mass = mass;
  data.center.Set(centreX, centreY);
  data.I = inertia;
  m_body->SetMassData(&data);
}

// ---------------------------------------------------------------- forces

void CPhysicsObject::ApplyForce(float x, float y, float fx, float fy) {
  if (m_body->GetType() != b2_dynamicBody) return;
  Wake();
  // The point is in world metres. Away from the centre of mass the force also turns the body: (0,
  // 10) applied 2 metres to the right adds a torque of 20.
  m_body->ApplyForce(b2Vec2(fx, fy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyImpulse(float x, float y, float ix, float iy) {
  if (m_body->GetType() != b2_dynamicBody) return;
  Wake();
  m_body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyLocalForce(float x, float y, float fx, float fy) {
  if (m_body->GetType() != b2_dynamicBody) return;
  Wake();
  // Force and point are both given in the body's frame. On a body turned by 90 degrees, a local
  // force of (1, 0) pushes along (0, 1) in the world.
  m_body->ApplyForce(m_body->GetWorldVector(b2Vec2(fx, fy)), m_body->GetWorldPoint(b2Vec2(x, y)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float x, float y, float ix, float iy) {
  if (m_body->GetType() != b2_dynamicBody) return;
  Wake();
  m_body->ApplyLinearImpulse(m_body->GetWorldVector(b2Vec2(ix, iy)), m_body->GetWorldPoint(b2Vec2(x, y)), true);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (m_body->GetType() != b2_dynamicBody) return;
  Wake();
  m_body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (m_body->GetType() != b2_dynamicBody) return;
  Wake();
  m_body->ApplyAngularImpulse(impulse, true);
}

// -------------------------------------------------------------- fixtures

int32_t CPhysicsObject::AddFixture(const std::vector<b2Fixture*>& fixtures) {
  // The id is used up even when the fixtures are not taken. Such an id is simply not bound.
  const int32_t id = m_nextFixtureId++;
  bool ours = !fixtures.empty();
  for (const b2Fixture* f : fixtures) ours = ours && f->GetBody() == m_body;
  // An empty list is never stored, which is what lets the getters call front() without a test.
  if (ours) m_fixtures.Insert(id, new SBoundFixture{fixtures});
  return id;
}

float CPhysicsObject::GetFriction(int32_t id) const {
  const SBoundFixture* bound = Bound(id);
  return bound != nullptr ? bound->fixtures.front()->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int32_t id) const {
  const SBoundFixture* bound = Bound(id);
  return bound != nullptr ? bound->fixtures.front()->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t id) const {
  const SBoundFixture* bound = Bound(id);
  return bound != nullptr ? bound->fixtures.front()->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int32_t id, float value) {
  if (SBoundFixture* bound = Bound(id)) {
    // Box2D mixes friction when a contact begins, so contacts that already exist keep their old
    // value.
    for (b2Fixture* f : bound->fixtures) f->SetFriction(value);
  }
}

void CPhysicsObject::SetRestitution(int32_t id, float value) {
  if (SBoundFixture* bound = Bound(id)) {
    for (b2Fixture* f : bound->fixtures) f->SetRestitution(value);
  }
}

void CPhysicsObject::SetDensity(int32_t id, float value) {
  SBoundFixture* bound = Bound(id);
  if (bound == nullptr || !Physics_Check(Physics_IsValid(value) && value >= 0.0f, "b2IsValid(density) && density >= 0.0f"))
    return;
  for (b2Fixture* f : bound->fixtures) f->SetDensity(value);
  // SetDensity leaves the mass alone, so it is recomputed once after the loop. This also replaces
  // any values given through SetMassData.
  m_body->ResetMassData();
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
  SBoundFixture* bound = Bound(id);
  if (bound == nullptr) return false;
  for (b2Fixture* f : bound->fixtures) {
    // Comes before DestroyFixture, while the pointer is still valid.
    m_world->ClearFixtureFromContacts(f);
    m_body->DestroyFixture(f);
  }
  m_fixtures.RemoveAndDelete(id, HASH_DELETE);
  return true;
}

// --------------------------------------------------------------- release

void CPhysicsObject::Release() {
  // Makes a second call harmless, since the body is set to null below.
  if (m_body == nullptr) return;
  // The joints' records go with them; the list changes as they go.
  for (b2JointEdge* edge = m_body->GetJointList(); edge != nullptr;) {
    b2Joint* joint = edge->joint;
    // The edge is part of the joint, so its successor is read before the joint can be freed.
    edge = edge->next;
    if (CPhysicsJoint::FindByJoint(joint) != nullptr) {
      Physics_DestroyJoint(m_world, joint);
      // Gears destroyed along with the joint may own the edge just saved, so the walk starts again
      // from the head. A joint without a record is left for DestroyBody, which destroys whatever
      // is still attached.
      edge = m_body->GetJointList();
    }
  }
  for (const b2Fixture* f = m_body->GetFixtureList(); f != nullptr; f = f->GetNext())
    m_world->ClearFixtureFromContacts(f);
  m_world->m_world->DestroyBody(m_body);
  m_body = nullptr;
  // The fixtures went with the body, so the pointers in these lists are stale. Only the lists are
  // freed, and nothing may follow the pointers.
  m_fixtures.DeleteAll(HASH_DELETE);
}
