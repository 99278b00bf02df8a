// Physics as the instances, the debugger and the physics instance variables
// of a program without it meet it: the fixtures and bodies of a
// FakeGameWorld, which records them. With no world alive no fixture is
// made, and a body has no state, no motion and no contact points.
#include "core/instance_link.h"
#include "data/room.h"
#include "run/game_step.h"
#include "support/fake_game_world.h"

namespace {

// The engine's fixture pointer is really a FakeFixture in disguise. The cast checks nothing, so
// only pointers from CPhysicsFixture_Create may come here, and never null.
FakeFixture* Fixture(CPhysicsFixture* fixture) { return reinterpret_cast<FakeFixture*>(fixture); }

}  // namespace

CPhysicsFixture* CPhysicsFixture_Create() {
  FakeGameWorld* world = FakeGameWorld::Current();
  if (world == nullptr) return nullptr;
  auto fixture = std::make_unique<FakeFixture>();
  fixture->id = world->nextFixtureId++;
  // The plain pointer is taken before the move, which empties the owning one.
  FakeFixture* raw = fixture.get();
  world->fixtures[raw->id] = std::move(fixture);
  return reinterpret_cast<CPhysicsFixture*>(raw);
}

int32_t CPhysicsFixture_GetID(const CPhysicsFixture* fixture) {
  return reinterpret_cast<const FakeFixture*>(fixture)->id;
}

// The world owns the fixture, so erasing it ends every pointer to it; an unknown id does nothing.
void CPhysicsFixture_Delete(int32_t id) {
  if (FakeGameWorld* world = FakeGameWorld::Current()) world->fixtures.erase(id);
}

void CPhysicsFixture_SetCircleShape(CPhysicsFixture* fixture, float radius) {
  Fixture(fixture)->circle = true;
  Fixture(fixture)->radius = radius;
}

// The circle and polygon marks are independent, and setting one does not clear the other.
void CPhysicsFixture_SetPolygonShape(CPhysicsFixture* fixture) { Fixture(fixture)->polygon = true; }

// Points are kept in the order they were added.
void CPhysicsFixture_AddPoint(CPhysicsFixture* fixture, float x, float y) {
  Fixture(fixture)->points.emplace_back(x, y);
}

// The properties are copied, so the caller's structure need not outlive the call; the flag tells a
// test that the call was made at all.
void CPhysicsFixture_SetProperties(CPhysicsFixture* fixture, const SPhysicsFixtureProperties* properties) {
  Fixture(fixture)->propertiesSet = true;
  Fixture(fixture)->properties = *properties;
}

// Needs a live world, which a valid fixture implies, since none is made without one.
CPhysicsObject* CPhysicsWorld_BindFixture(CPhysicsWorld*, CPhysicsFixture* fixture, CInstance* instance, float offsetX,
                                          float offsetY) {
  // The body takes a copy of the fixture as it is now: points or properties set on the fixture
  // later do not show in the body, and the fixture may be deleted while the body lives.
  auto* body = new FakeBody{*Fixture(fixture), instance, offsetX, offsetY};
  FakeGameWorld::Current()->bodies.insert(body);
  return reinterpret_cast<CPhysicsObject*>(body);
}

// A body outliving its world was freed with it.
void CPhysicsObject_Delete(CPhysicsObject* object) {
  FakeGameWorld* world = FakeGameWorld::Current();
  auto* body = reinterpret_cast<FakeBody*>(object);
  // The pointer is only compared until the set confirms it, so null, a second delete and a body of
  // an earlier world all end here without being read.
  if (world == nullptr || world->bodies.erase(body) == 0) return;
  // The copy must be taken before the delete; it lets a test examine the body afterwards.
  world->destroyedBodies.push_back(*body);
  delete body;
}

// Takes the same path as a direct delete, so the body is recorded in destroyedBodies here too.
void CPhysicsWorld_DestroyBody(CPhysicsWorld*, CPhysicsObject* body) { CPhysicsObject_Delete(body); }

float CPhysicsWorld_GetPixelToMetre(const CPhysicsWorld*) {
  const FakeGameWorld* world = FakeGameWorld::Current();
  // A factor of 1 leaves a length unchanged by the conversion.
  return world != nullptr ? world->pixelToMetre : 1.0f;
}

// These three answer false and leave their outputs unwritten.
bool CPhysicsObject_GetState(const CPhysicsObject*, SPhysicsBodyState*) { return false; }
bool CPhysicsObject_GetMotion(const CPhysicsObject*, SPhysicsBodyMotion*) { return false; }
bool CPhysicsObject_GetPreviousPosition(const CPhysicsObject*, float*, float*) { return false; }
void CPhysicsObject_SetPosition(CPhysicsObject*, float, float) {}
void CPhysicsObject_SetRotation(CPhysicsObject*, float) {}
void CPhysicsObject_SetLinearVelocity(CPhysicsObject*, float, float) {}
void CPhysicsObject_SetAngularVelocity(CPhysicsObject*, float) {}
void CPhysicsObject_SetLinearDamping(CPhysicsObject*, float) {}
void CPhysicsObject_SetAngularDamping(CPhysicsObject*, float) {}
void CPhysicsObject_SetFlag(CPhysicsObject*, uint32_t, bool) {}
// A count of 0 keeps a loop over the contact points from starting.
int32_t CPhysicsWorld_GetCollisionPointCount(CPhysicsWorld*, CInstance*) { return 0; }
bool CPhysicsWorld_GetCollisionPoint(CPhysicsWorld*, CInstance*, int32_t, float*, float*) { return false; }
bool CPhysicsWorld_GetCollisionNormal(CPhysicsWorld*, CInstance*, int32_t, float*, float*) { return false; }

// Rooms make no world without physics.
CPhysicsWorld* CPhysicsWorld_Create(float, int32_t) { return nullptr; }
void CPhysicsWorld_SetGravity(CPhysicsWorld*, float, float) {}
CPhysicsWorld* CPhysicsWorld_CopyFrom(const CPhysicsWorld*) { return nullptr; }
void CPhysicsWorld_Delete(CPhysicsWorld*) {}
// There is no world to step.
void PhysicsWorld_Update(CRoom*, float, bool) {}
