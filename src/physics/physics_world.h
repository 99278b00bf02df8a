// The physics world of a room: one b2World with what the runner adds around
// it.
//
// Units: lengths from scripts and on instances are pixels, the library's
// are metres; the world's scale is metres per pixel (metres = pixels x
// scale, the same for both axes; y is not flipped, so a positive gravity y
// pulls down the screen). Angles: degrees for scripts, radians for the
// library, and a body's angle is the negative of its instance's
// image_angle. Conversions are single precision, with pi as the float
// 3.1415927. Gravity, forces, impulses, torques, masses, densities,
// friction and restitution pass unscaled.
//
// The world steps once per game step from the motion stage (Update): paths
// first (even while paused), then the library steps that make up 1 / room
// speed seconds, then the instances follow their bodies and the contacts
// gathered during the steps become collision events. Collision categories: 32 slots of bits and masks given out
// per object from the objects' collision events; the pair filter tests
// them in 32 bits (the library's own filter data has 16).
//
// The particle layer keeps its state beside the world's (its own files);
// the world only owns what is declared here.
//
// Main thread only: the library's callbacks run inside b2World::Step.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "physics/physics_particles.h"

class CInstance;
class IBuffer;
class CPhysicsFixture;
class CPhysicsJoint;
class CPhysicsObject;
class CPhysicsWorld;

constexpr float PHYSICS_PI = 3.1415927410125732f;
constexpr int32_t PHYSICS_CATEGORY_COUNT = 32;
constexpr int32_t PHYSICS_CONTACT_MANIFOLDS = 8;
constexpr int32_t PHYSICS_DEFAULT_ITERATIONS = 10;

// The phy_debug_render_* bits of physics_world_draw_debug.
enum : uint32_t {
  PHY_DEBUG_RENDER_SHAPES = 1,
  PHY_DEBUG_RENDER_JOINTS = 2,
  PHY_DEBUG_RENDER_COMS = 4,
  PHY_DEBUG_RENDER_AABB = 8,
  PHY_DEBUG_RENDER_OBB = 16,
  PHY_DEBUG_RENDER_CORE_SHAPES = 32,
  PHY_DEBUG_RENDER_COLLISION_PAIRS = 64,
};

// ------------------------------------------------------------- contacts

// A manifold in world terms (metres): its unit normal and two points.
struct SPhysicsWorldManifold {
  float normalX, normalY;
  float point1X, point1Y;
  float point2X, point2Y;
};

// The contacts of one fixture pair within one game step.
struct SPhysicsContact {
  int32_t manifoldCount;  // 1 to 8
  b2Fixture* fixtureA;    // null once that fixture is gone
  b2Fixture* fixtureB;
  b2Manifold manifolds[PHYSICS_CONTACT_MANIFOLDS];
  SPhysicsWorldManifold worldManifolds[PHYSICS_CONTACT_MANIFOLDS];
};

// The records of the current step: created in arrival order, taken out last
// first. Grows by 10 records.
class CPhysicsContactStack {
 public:
  CPhysicsContactStack();
  ~CPhysicsContactStack();
  CPhysicsContactStack(const CPhysicsContactStack&) = delete;
  CPhysicsContactStack& operator=(const CPhysicsContactStack&) = delete;

  // Adds the contact: merged into the record of the same fixture pair (in
  // either order) when there is one, with the warning and nothing stored
  // when that record is full; else a new record.
  void Push(b2Contact* contact);
  // The last record (valid until the next Push), or null when empty.
  SPhysicsContact* Pop();
  // Clears the fixture from every record that names it.
  void ClearFixture(const b2Fixture* fixture);

  int32_t Count() const { return m_count; }
  int32_t Capacity() const { return m_capacity; }
  SPhysicsContact* At(int32_t i) { return &m_records[i]; }

 private:
  SPhysicsContact* m_records;
  int32_t m_count = 0;
  int32_t m_capacity;
};

// Gathers the library's contacts: sensors when they begin, solid contacts
// after every solver pass that reports them.
class CRunnerContactListener : public b2ContactListener {
 public:
  explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact*) override {}
  void PreSolve(b2Contact*, const b2Manifold*) override {}
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

 private:
  CPhysicsWorld* m_world;
};

// The pair filter: equal non-zero group indices collide when positive and
// never when negative; otherwise the 32-bit category of each fixture must
// meet the other's 32-bit mask.
class CRunnerContactFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

// A fixture's 32-bit collision category and mask, kept in its user data.
void Physics_SetFixtureBits(b2Fixture* fixture, uint32_t category, uint32_t mask);
uint32_t Physics_FixtureCategory(const b2Fixture* fixture);
uint32_t Physics_FixtureMask(const b2Fixture* fixture);

// ------------------------------------------------------------ debug view

// Draws the library's debug view with the renderer's primitives, in pixels.
class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_world(world) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& transform) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

 private:
  CPhysicsWorld* m_world;
};

// The engine colour of a library colour: each component x 256, truncated
// and limited to 0..255.
uint32_t Physics_EngineColour(const b2Color& colour);

// ----------------------------------------------------------------- world

struct SPhysicsCategory {
  int32_t key;    // the object index the slot belongs to, -1 free
  uint32_t bit;   // 1 << slot
  uint32_t mask;  // the bits of the slots it collides with
};

class CPhysicsWorld {
 public:
  // A world with gravity (0, 10), 10 iterations and no bodies.
  CPhysicsWorld(float scale, int32_t updateSpeed);
  // The world of a room copied for a run: the source's update speed,
  // iterations, scale and gravity; bodies, joints, categories and the pause
  // are not copied.
  static CPhysicsWorld* CopyFrom(const CPhysicsWorld* source);
  // Releases every instance's body of this world (clearing the instance's
  // link) and every joint record of this world, then the library world.
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  // Gravity in metres per second squared; unless both are 0, every
  // sleeping dynamic body wakes.
  void SetGravity(float x, float y);
  // One game step at the room speed (steps per second); with stepPaths the
  // path-following instances of the current room advance first.
  void Update(float roomSpeed, bool stepPaths);
  // The library's debug view for the phy_debug_render_* flags.
  void DrawDebug(uint32_t flags);

  // Fixtures and bodies (physics_fixture.cpp). The bound fixture id, or -1.
  int32_t BindFixture(CPhysicsFixture* definition, CInstance* instance, float offsetX, float offsetY);
  // Removes the body of the physics object (its joint records, pending
  // contacts and the body) and frees the object; the caller clears the
  // instance's link.
  void DestroyBody(CPhysicsObject* object);

  // Contacts and categories (physics_contacts.cpp).
  void PushContact(b2Contact* contact) { m_contacts.Push(contact); }
  void DispatchCollisions();
  bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
  bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;
  int32_t GetCollisionPointCount(const CInstance* instance) const;
  int32_t AssignObjectCategory(int32_t objectIndex);
  int32_t FindCategoryKey(int32_t objectIndex, int32_t partnerCount) const;
  int32_t AssignCollisionCategory(int32_t key);
  void RefreshFilters();
  // Clears the fixture from the waiting records and from the one whose
  // events are running, so that nothing reads the fixture once it is gone.
  void ClearFixtureFromContacts(const b2Fixture* fixture);

  // Joints (physics_joint.cpp): the record of a new library joint.
  CPhysicsJoint* CreateJoint(const b2JointDef& definition, int32_t kind);

  // Particles (physics_world_particles.cpp). Positions and lengths in
  // pixels, angles in degrees unless named otherwise; colours are engine
  // colours with alpha 0..1.
  int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, float alpha,
                         int32_t category);
  void DeleteParticle(int32_t index);
  void SetParticleFlags(int32_t index, uint32_t flags);
  void SetCategoryFlags(int32_t category, uint32_t flags);
  void DeleteParticlesInCircle(float x, float y, float radius);
  void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
  // At most the first 8 of the n points (x, y pairs).
  void DeleteParticlesInPolygon(const float* points, int32_t n);
  void BeginGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                  float angularVelocity, uint32_t colour, float alpha, float strength, int32_t category);
  void SetGroupCircle(float radius);
  void SetGroupBox(float halfWidth, float halfHeight);
  void SetGroupPolygon();
  void AddGroupPoint(float x, float y);
  // The new group's slot, or -1 when the pending shape cannot make one.
  int32_t EndGroup();
  void JoinGroups(int32_t a, int32_t b);
  void DeleteGroup(int32_t slot);
  // The group of an occupied slot, else null.
  CParticleGroup* GroupAt(int32_t slot) const;
  uint32_t GetGroupFlags(int32_t slot) const;
  void SetGroupFlags(int32_t slot, uint32_t flags);
  // Writes the data of particles first .. end - 1 and seeks the buffer back
  // to where the writing began.
  void WriteParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end);
  void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage);
  // The angle is in radians.
  void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha);

  // The physics object of a library body, or null.
  static CPhysicsObject* ObjectOf(const b2Body* body);
  static CInstance* InstanceOf(const b2Body* body);

  CPhysicsContactStack m_contacts;
  SPhysicsContact* m_currentContact = nullptr;
  b2World* m_world = nullptr;
  CPhysicsDebugRender* m_debugRender = nullptr;
  CRunnerContactListener* m_listener = nullptr;
  int32_t m_updateSpeed;
  int32_t m_iterations = PHYSICS_DEFAULT_ITERATIONS;
  float m_scale;
  bool m_paused = false;
  SPhysicsCategory m_categories[PHYSICS_CATEGORY_COUNT];

  // The particle system, its group slots (null: free) and the definition
  // and shape the next group is made from.
  CParticleSystem* m_particles = nullptr;
  CParticleGroup** m_groupSlots = nullptr;
  int32_t m_groupSlotCount = 0;
  SParticleGroupDef m_pendingGroup;
  enum : int32_t { PENDING_NONE, PENDING_CIRCLE, PENDING_POLYGON } m_pendingShape = PENDING_NONE;
  float m_pendingRadius = 0.0f;
  b2Vec2 m_pendingPoints[b2_maxPolygonVertices];
  int32_t m_pendingPointCount = 0;

 private:
  CPhysicsWorld(float scale, int32_t updateSpeed, const b2Vec2& gravity);
  void Init();
  void StepPaths();
  void UpdateInstances();
  void DrawParticleQuads(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage, bool ext,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha);
};

// The library step the update makes: (world, time step, velocity and
// position iterations). Tests put their own in to watch the sub-steps.
using PhysicsStepFunction = void (*)(b2World* world, float timeStep, int32_t velocityIterations,
                                     int32_t positionIterations);
extern PhysicsStepFunction g_PhysicsWorldStep;
void Physics_LibraryStep(b2World* world, float timeStep, int32_t velocityIterations, int32_t positionIterations);

// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();
