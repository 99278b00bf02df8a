// The physics start-up: the services that instances, the instance variables,
// rooms and the game step reach physics through, and the built-in family.
#include "physics/physics.h"

#include "core/builtin_families.h"
#include "core/instance.h"
#include "core/service_check.h"
#include "data/room.h"
#include "physics/physics_fixture.h"
#include "physics/physics_functions.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/game_step.h"

namespace {

constexpr const char* kOwner = "physics";

// ---- fixtures and bodies of the instances

CPhysicsFixture* FixtureCreate() { return CPhysicsFixture::Create(); }
int32_t FixtureId(const CPhysicsFixture* f) { return f->m_id; }
void FixtureDelete(int32_t id) { CPhysicsFixture::Delete(id); }
void FixtureCircle(CPhysicsFixture* f, float radius) { f->SetCircleShape(radius); }
void FixturePolygon(CPhysicsFixture* f) { f->SetPolygonShape(); }
void FixturePoint(CPhysicsFixture* f, float x, float y) { f->AddPoint(x, y); }

void FixtureProperties(CPhysicsFixture* f, const SPhysicsFixtureProperties* p) {
  f->m_definition.density = p->density;
  f->m_definition.restitution = p->restitution;
  f->m_definition.friction = p->friction;
  f->m_definition.filter.groupIndex = p->collisionGroup;
  f->m_definition.isSensor = p->sensor;
  f->m_linearDamping = p->linearDamping;
  f->m_angularDamping = p->angularDamping;
  f->m_awake = p->awake;
  f->m_kinematic = p->kinematic;
}

CPhysicsObject* BindFixture(CPhysicsWorld* world, CPhysicsFixture* f, CInstance* instance, float ox, float oy) {
  world->BindFixture(f, instance, ox, oy);
  return instance->m_physicsObject;
}

void DestroyBody(CPhysicsWorld*, CPhysicsObject* object) {
  // In the world the body lives in, whichever world the caller names.
  if (object != nullptr) object->m_world->DestroyBody(object);
}

float PixelToMetre(const CPhysicsWorld* world) { return world->m_scale; }

void ObjectDelete(CPhysicsObject* object) {
  if (object == nullptr) return;
  object->Release();
  delete object;
}

bool BodyState(const CPhysicsObject* object, SPhysicsBodyState* out) {
  const b2Body* body = object->m_body;
  if (body == nullptr) return false;
  out->flags = (body->IsEnabled() ? PHYSICS_BODY_ACTIVE : 0) | (body->IsFixedRotation() ? PHYSICS_BODY_FIXED_ROTATION : 0) |
               (body->IsBullet() ? PHYSICS_BODY_BULLET : 0) | (body->IsAwake() ? PHYSICS_BODY_AWAKE : 0);
  out->type = static_cast<int32_t>(body->GetType());
  out->angle = body->GetAngle();
  out->angularVelocity = body->GetAngularVelocity();
  out->mass = body->GetMass();
  const b2Vec2& centre = body->GetLocalCenter();
  // The library gives the inertia about the body's origin.
  out->inertia = body->GetInertia() - body->GetMass() * b2Dot(centre, centre);
  out->centreX = centre.x;
  out->centreY = centre.y;
  return true;
}

bool BodyMotion(const CPhysicsObject* object, SPhysicsBodyMotion* out) {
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

bool BodyPrevious(const CPhysicsObject* object, float* x, float* y) {
  *x = object->m_previousX;
  *y = object->m_previousY;
  return true;
}

void BodySetPosition(CPhysicsObject* o, float x, float y) { o->SetPosition(x, y); }
void BodySetRotation(CPhysicsObject* o, float degrees) { o->SetRotation(degrees); }
void BodySetVelocity(CPhysicsObject* o, float x, float y) { o->SetLinearVelocity(x, y); }
void BodySetAngularVelocity(CPhysicsObject* o, float degrees) { o->SetAngularVelocity(degrees); }
void BodySetLinearDamping(CPhysicsObject* o, float damping) { o->m_body->SetLinearDamping(damping); }
void BodySetAngularDamping(CPhysicsObject* o, float damping) { o->m_body->SetAngularDamping(damping); }

void BodySetFlag(CPhysicsObject* o, uint32_t flag, bool on) {
  b2Body* body = o->m_body;
  if (flag == PHYSICS_BODY_BULLET) body->SetBullet(on);
  else if (flag == PHYSICS_BODY_FIXED_ROTATION) body->SetFixedRotation(on);
  else if (flag == PHYSICS_BODY_ACTIVE) body->SetEnabled(on);
}

int32_t CollisionPointCount(CPhysicsWorld* world, CInstance* instance) {
  return world->GetCollisionPointCount(instance);
}
bool CollisionPoint(CPhysicsWorld* world, CInstance* instance, int32_t n, float* x, float* y) {
  return world->GetCollisionPoint(instance, n, x, y);
}
bool CollisionNormal(CPhysicsWorld* world, CInstance* instance, int32_t n, float* x, float* y) {
  return world->GetCollisionNormal(instance, n, x, y);
}

// ---- rooms and the game step

CPhysicsWorld* WorldCreate(float scale, int32_t updateSpeed) { return new CPhysicsWorld(scale, updateSpeed); }
void WorldSetGravity(CPhysicsWorld* world, float x, float y) { world->SetGravity(x, y); }
CPhysicsWorld* WorldCopy(const CPhysicsWorld* source) { return CPhysicsWorld::CopyFrom(source); }
void WorldDelete(CPhysicsWorld* world) { delete world; }

void WorldUpdate(CRoom* room, float fps, bool anyPath) {
  if (room != nullptr && room->m_world != nullptr) room->m_world->Update(fps, anyPath);
}

}  // namespace

void Physics_Install() {
  SPhysicsServices& p = g_PhysicsServices;
  p.CPhysicsFixture_Create = &FixtureCreate;
  p.CPhysicsFixture_GetID = &FixtureId;
  p.CPhysicsFixture_Delete = &FixtureDelete;
  p.CPhysicsFixture_SetCircleShape = &FixtureCircle;
  p.CPhysicsFixture_SetPolygonShape = &FixturePolygon;
  p.CPhysicsFixture_AddPoint = &FixturePoint;
  p.CPhysicsFixture_SetProperties = &FixtureProperties;
  p.CPhysicsWorld_BindFixture = &BindFixture;
  p.CPhysicsWorld_DestroyBody = &DestroyBody;
  p.CPhysicsWorld_GetPixelToMetre = &PixelToMetre;
  p.CPhysicsObject_Delete = &ObjectDelete;
  p.CPhysicsObject_GetState = &BodyState;
  p.CPhysicsObject_GetMotion = &BodyMotion;
  p.CPhysicsObject_GetPreviousPosition = &BodyPrevious;
  p.CPhysicsObject_SetPosition = &BodySetPosition;
  p.CPhysicsObject_SetRotation = &BodySetRotation;
  p.CPhysicsObject_SetLinearVelocity = &BodySetVelocity;
  p.CPhysicsObject_SetAngularVelocity = &BodySetAngularVelocity;
  p.CPhysicsObject_SetLinearDamping = &BodySetLinearDamping;
  p.CPhysicsObject_SetAngularDamping = &BodySetAngularDamping;
  p.CPhysicsObject_SetFlag = &BodySetFlag;
  p.CPhysicsWorld_GetCollisionPointCount = &CollisionPointCount;
  p.CPhysicsWorld_GetCollisionPoint = &CollisionPoint;
  p.CPhysicsWorld_GetCollisionNormal = &CollisionNormal;
  Services_DeclareTable("physics", kOwner, g_PhysicsServices);

  SRoomServices& r = g_RoomServices;
  r.CPhysicsWorld_Create = &WorldCreate;
  r.CPhysicsWorld_SetGravity = &WorldSetGravity;
  r.CPhysicsWorld_CopyFrom = &WorldCopy;
  r.CPhysicsWorld_Delete = &WorldDelete;
  SERVICES_DECLARE_RANGE("rooms", kOwner, g_RoomServices, CPhysicsWorld_Create, CPhysicsWorld_Delete);

  g_GameStepServices.PhysicsWorld_Update = &WorldUpdate;
  SERVICES_DECLARE_RANGE("game step", kOwner, g_GameStepServices, PhysicsWorld_Update, PhysicsWorld_Update);

  Function_AddFamily("Physics..", &Function_Physics_Init);
  Physics_InstallAssertHandler();
}

void Physics_FreeTables() {
  CPhysicsFixture::DeleteAll();
  CPhysicsJoint::FreeAll();
}
