// The physics start-up: the services that instances, the instance variables,
// rooms and the game step reach physics through, and the built-in family.
#include "physics/physics.h"

#include "core/builtin_families.h"
#include "core/instance.h"
#include "data/room.h"
#include "physics/physics_fixture.h"
#include "physics/physics_functions.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/game_step.h"

// ---- fixtures and bodies of the instances (core/instance_link.h)

CPhysicsFixture* CPhysicsFixture_Create() { return CPhysicsFixture::Create(); }
int32_t CPhysicsFixture_GetID(const CPhysicsFixture* f) { return f->m_id; }
// Takes the id that CPhysicsFixture_GetID gives, not the pointer.
void CPhysicsFixture_Delete(int32_t id) { CPhysicsFixture::Delete(id); }
void CPhysicsFixture_SetCircleShape(CPhysicsFixture* f, float radius) { f->SetCircleShape(radius); }
void CPhysicsFixture_SetPolygonShape(CPhysicsFixture* f) { f->SetPolygonShape(); }
void CPhysicsFixture_AddPoint(CPhysicsFixture* f, float x, float y) { f->AddPoint(x, y); }

// Splits the properties over two places. The library's fixture definition takes the first five;
// damping, awake and kinematic describe a body rather than a fixture, so they wait on the record
// itself. The shape is left as it was.
void CPhysicsFixture_SetProperties(CPhysicsFixture* f, const SPhysicsFixtureProperties* p) {
  f->m_definition.density = p->density;
  f->m_definition.restitution = p->restitution;
  f->m_definition.friction = p->friction;
  // Two fixtures with the same non-zero group skip the category test in
  // CRunnerContactFilter::ShouldCollide: the sign of the group decides.
  f->m_definition.filter.groupIndex = p->collisionGroup;
  f->m_definition.isSensor = p->sensor;
  f->m_linearDamping = p->linearDamping;
  f->m_angularDamping = p->angularDamping;
  f->m_awake = p->awake;
  f->m_kinematic = p->kinematic;
}

CPhysicsObject* CPhysicsWorld_BindFixture(CPhysicsWorld* world, CPhysicsFixture* f, CInstance* instance, float ox,
                                          float oy) {
  // The bind leaves its result on the instance, which is why the object is read back from there.
  world->BindFixture(f, instance, ox, oy);
  return instance->m_physicsObject;
}

void CPhysicsWorld_DestroyBody(CPhysicsWorld*, CPhysicsObject* object) {
  // In the world the body lives in, whichever world the caller names.
  if (object != nullptr) object->m_world->DestroyBody(object);
}

// Metres per pixel: at a scale of 0.1 a length of 2 m is 2 / 0.1 = 20 pixels.
float CPhysicsWorld_GetPixelToMetre(const CPhysicsWorld* world) { return world->m_scale; }

void CPhysicsObject_Delete(CPhysicsObject* object) {
  if (object == nullptr) return;
  // Release is a method of the object, so it has to run before the delete. A null object has
  // already been let through as a no-op.
  object->Release();
  delete object;
}

bool CPhysicsObject_GetState(const CPhysicsObject* object, SPhysicsBodyState* out) {
  const b2Body* body = object->m_body;
  // Without a body the caller gets false and *out keeps its old contents.
  if (body == nullptr) return false;
  // One bit per property: an enabled, awake body that is neither a bullet nor fixed in rotation
  // gives PHYSICS_BODY_ACTIVE | PHYSICS_BODY_AWAKE.
  out->flags = (body->IsEnabled() ? PHYSICS_BODY_ACTIVE : 0) | (body->IsFixedRotation() ? PHYSICS_BODY_FIXED_ROTATION : 0) |
               (body->IsBullet() ? PHYSICS_BODY_BULLET : 0) | (body->IsAwake() ? PHYSICS_BODY_AWAKE : 0);
  out->type = static_cast<int32_t>(body->GetType());
  // Angle and angular velocity leave in the library's radians, whereas the setters further down
  // take degrees.
  out->angle = body->GetAngle();
  out->angularVelocity = body->GetAngularVelocity();
  out->mass = body->GetMass();
  // The parallel axis rule moves the inertia to the centre of mass: 20 about the origin, with mass
  // 2 and centre (3, 0), becomes 20 - 2 * 9 = 2.
  const b2Vec2& centre = body->GetLocalCenter();
  // The library gives the inertia about the body's origin.
  out->inertia = body->GetInertia() - body->GetMass() * b2Dot(centre, centre);
  out->centreX = centre.x;
  out->centreY = centre.y;
  return true;
}

// Everything here stays in the library's metres; m_scale is not applied. The position is the
// body's origin, while the linear velocity is that of the centre of mass.
bool CPhysicsObject_GetMotion(const CPhysicsObject* object, SPhysicsBodyMotion* out) {
  const b2Body* body = object->m_body;
  if (body == nullptr) return false;
  out->x = body->GetPosition().x;
  out->y = body->GetPosition().y;
  out->centreX = body->GetWorldCenter().x;
  out->centreY = body->GetWorldCenter().y;
  out->velocityX = body->GetLinearVelocity().x;
  out->velocityY = body->GetLinearVelocity().y;
  out->linearDamping = body->GetLinearDamping();
  out->angularDamping = body->GetAngularDamping();
  return true;
}

// Succeeds without a body too, since the previous position is stored on the object.
bool CPhysicsObject_GetPreviousPosition(const CPhysicsObject* object, float* x, float* y) {
  *x = object->m_previousX;
  *y = object->m_previousY;
  return true;
}

void CPhysicsObject_SetPosition(CPhysicsObject* o, float x, float y) { o->SetPosition(x, y); }
void CPhysicsObject_SetRotation(CPhysicsObject* o, float degrees) { o->SetRotation(degrees); }
void CPhysicsObject_SetLinearVelocity(CPhysicsObject* o, float x, float y) { o->SetLinearVelocity(x, y); }
void CPhysicsObject_SetAngularVelocity(CPhysicsObject* o, float degrees) { o->SetAngularVelocity(degrees); }
// Goes straight to the library's body, so the object must have one; the same holds for the angular
// damping and the flags.
void CPhysicsObject_SetLinearDamping(CPhysicsObject* o, float damping) { o->m_body->SetLinearDamping(damping); }
void CPhysicsObject_SetAngularDamping(CPhysicsObject* o, float damping) { o->m_body->SetAngularDamping(damping); }

void CPhysicsObject_SetFlag(CPhysicsObject* o, uint32_t flag, bool on) {
  b2Body* body = o->m_body;
  // The flag is compared as a whole, so callers pass one flag per call; PHYSICS_BODY_AWAKE matches
  // no branch and changes nothing.
  if (flag == PHYSICS_BODY_BULLET) body->SetBullet(on);
  else if (flag == PHYSICS_BODY_FIXED_ROTATION) body->SetFixedRotation(on);
  else if (flag == PHYSICS_BODY_ACTIVE) body->SetEnabled(on);
}

// Answers for the collision event being dispatched, and gives 0 outside one.
int32_t CPhysicsWorld_GetCollisionPointCount(CPhysicsWorld* world, CInstance* instance) {
  return world->GetCollisionPointCount(instance);
}
// n runs from 0 over the points of all the contact's manifolds together.
bool CPhysicsWorld_GetCollisionPoint(CPhysicsWorld* world, CInstance* instance, int32_t n, float* x, float* y) {
  return world->GetCollisionPoint(instance, n, x, y);
}
bool CPhysicsWorld_GetCollisionNormal(CPhysicsWorld* world, CInstance* instance, int32_t n, float* x, float* y) {
  return world->GetCollisionNormal(instance, n, x, y);
}

// ---- rooms and the game step

CPhysicsWorld* CPhysicsWorld_Create(float scale, int32_t updateSpeed) { return new CPhysicsWorld(scale, updateSpeed); }
void CPhysicsWorld_SetGravity(CPhysicsWorld* world, float x, float y) { world->SetGravity(x, y); }
CPhysicsWorld* CPhysicsWorld_CopyFrom(const CPhysicsWorld* source) { return CPhysicsWorld::CopyFrom(source); }
void CPhysicsWorld_Delete(CPhysicsWorld* world) { delete world; }

void PhysicsWorld_Update(CRoom* room, float fps, bool anyPath) {
  // A room without a physics world is normal and is simply not stepped.
  if (room != nullptr && room->m_world != nullptr) room->m_world->Update(fps, anyPath);
}

void Physics_Install() {
  Function_AddFamily("Physics..", &Function_Physics_Init);
  // From here on a failed Physics_Check goes to the run-time error report instead of the runner
  // log.
  Physics_InstallAssertHandler();
}

void Physics_FreeTables() {
  CPhysicsFixture::DeleteAll();
  CPhysicsJoint::FreeAll();
}
