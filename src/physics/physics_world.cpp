// The world: creation and copies, gravity, the step of one game step (paths,
// previous positions, the library's sub-steps, instances from their bodies,
// collision dispatch), the debug view and the destruction.
#include "physics/physics_world.h"

#include <cmath>

#include "core/console.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/random.h"
#include "data/object.h"
#include "data/room.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "run/event_dispatch.h"
#include "run/room_run.h"

// A free function because a member function such as b2World::Step cannot be held in a plain
// PhysicsStepFunction pointer.
void Physics_LibraryStep(b2World* world, float timeStep, int32_t velocityIterations, int32_t positionIterations) {
  world->Step(timeStep, velocityIterations, positionIterations);
}
PhysicsStepFunction g_PhysicsWorldStep = &Physics_LibraryStep;

namespace {

// One filter can serve every world because it has no fields of its own; the bits it compares are
// kept on the fixtures.
CRunnerContactFilter s_contactFilter;

// The offset (ox, oy) turned by the angle; (0, 0) stays as it is.
b2Vec2 RotatedOffset(float ox, float oy, float angle) {
  if (ox == 0.0f && oy == 0.0f) return b2Vec2(0.0f, 0.0f);
  const float c = std::cos(angle), s = std::sin(angle);
  // With y pointing down the screen a positive angle turns clockwise: (10, 0) at a quarter turn
  // becomes (0, 10).
  return b2Vec2(ox * c - oy * s, oy * c + ox * s);
}

}  // namespace

CPhysicsWorld* Physics_CurrentWorld() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_world : nullptr; }

CInstance* CPhysicsWorld::InstanceOf(const b2Body* body) {
  // The body's user data holds the instance pointer as an integer, so a body made without an
  // instance, whose value is 0, gives null.
  return body != nullptr ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

CPhysicsObject* CPhysicsWorld::ObjectOf(const b2Body* body) {
  CInstance* instance = InstanceOf(body);
  return instance != nullptr ? instance->m_physicsObject : nullptr;
}

// ------------------------------------------------------------- lifetime

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : CPhysicsWorld(scale, updateSpeed, b2Vec2(0.0f, 10.0f)) {}

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed, const b2Vec2& gravity)
    : m_updateSpeed(updateSpeed), m_scale(scale) {
  m_world = new b2World(gravity);
  // Forces act on every sub-step of a game step; the update clears them
  // once the sub-steps are done.
  m_world->SetAutoClearForces(false);
  // The library only borrows the filter, as it does the listener and the debug view set in Init,
  // so deleting those objects stays this class's job.
  m_world->SetContactFilter(&s_contactFilter);
  Init();
}

CPhysicsWorld* CPhysicsWorld::CopyFrom(const CPhysicsWorld* source) {
  // Gravity is read from the live library world, so a change made through SetGravity reaches the
  // copy. The caller owns the result.
  auto* world = new CPhysicsWorld(source->m_scale, source->m_updateSpeed, source->m_world->GetGravity());
  world->m_iterations = source->m_iterations;
  return world;
}

// Needs m_world to exist already, since the listener, debug view and particle system are all
// attached to it.
void CPhysicsWorld::Init() {
  m_paused = false;
  m_currentContact = nullptr;
  m_listener = new CRunnerContactListener(this);
  m_world->SetContactListener(m_listener);
  // Slot 3, for example, starts free with bit 8. A mask of 0 meets no category until partner bits
  // are added.
  for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i) m_categories[i] = SPhysicsCategory{-1, 1u << i, 0};
  m_debugRender = new CPhysicsDebugRender(this);
  m_world->SetDebugDraw(m_debugRender);
  m_particles = new CParticleSystem(m_world);
}

CPhysicsWorld::~CPhysicsWorld() {
  // Detached before anything is torn down, because the library reports ended contacts to its
  // listener when bodies are destroyed.
  m_world->SetContactListener(nullptr);
  delete m_listener;
  m_listener = nullptr;
  // Every instance whose body lives here lets it go, whether or not this is
  // the current room's world, so that no instance keeps a body of a world
  // that is gone.
  for (b2Body* body = m_world->GetBodyList(); body != nullptr;) {
    // Read before Release, so the walk does not depend on the body afterwards.
    b2Body* next = body->GetNext();
    CInstance* instance = InstanceOf(body);
    CPhysicsObject* object = instance != nullptr ? instance->m_physicsObject : nullptr;
    // The instance may by now be linked to a different body; its physics object is then left
    // alone.
    if (object != nullptr && object->m_body == body) {
      object->Release();
      delete object;
      instance->m_physicsObject = nullptr;
    }
    body = next;
  }
  // And no joint record outlives its joint.
  CPhysicsJoint::DeleteWorldJoints(this);
  // The particle system was built on m_world, so it goes before the library world does.
  delete m_particles;
  m_particles = nullptr;
  delete[] m_groupSlots;
  m_groupSlots = nullptr;
  m_currentContact = nullptr;
  delete m_world;
  m_world = nullptr;
  delete m_debugRender;
  m_debugRender = nullptr;
}

void CPhysicsWorld::SetGravity(float x, float y) {
  m_world->SetGravity(b2Vec2(x, y));
  // The library does not integrate sleeping bodies, so without the wake-up below a new pull would
  // leave them hanging. Zero gravity gives them nothing new to react to, and they stay asleep.
  if (x == 0.0f && y == 0.0f) return;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
  }
}

// ---------------------------------------------------------------- update

void CPhysicsWorld::Update(float roomSpeed, bool stepPaths) {
  if (g_ProfilerActive) Profiler_BeginSample(6, 6);
  if (roomSpeed > 0.0f) {
    if (stepPaths) StepPaths();
    if (!m_paused) {
      for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CPhysicsObject* object = ObjectOf(body);
        if (object == nullptr) continue;
        // Taken once, before the first sub-step and in metres, so the previous position spans the
        // whole game step rather than the last sub-step.
        object->m_previousX = body->GetPosition().x;
        object->m_previousY = body->GetPosition().y;
      }
      // 1 / room speed seconds in steps of 1 / update speed, the rest last.
      float n = static_cast<float>(m_updateSpeed) / roomSpeed;
      const float dt = 1.0f / static_cast<float>(m_updateSpeed);
      // n counts sub-steps, with a fraction for the last. Update speed 60 at room speed 40 gives n
      // = 1.5: one step of 1/60 s, then one of 0.5/60 s, together 1/40 s. At room speed 30 it is
      // two full steps.
      while (n > 0.0f) {
        const float step = n > 1.0f ? dt : n * dt;
        g_PhysicsWorldStep(m_world, step, m_iterations, m_iterations);
        m_particles->Step(step);
        n -= 1.0f;
      }
      m_world->ClearForces();
      // Instances move before the events are dispatched, so event code sees positions from after
      // the step. Dispatch also waits until the library has finished stepping, because bodies
      // cannot be created or destroyed while the world is locked.
      UpdateInstances();
      DispatchCollisions();
    }
  }
  Profiler_EndSample();
}

void CPhysicsWorld::StepPaths() {
  CInstanceList* active = Run_ActiveList();
  if (active == nullptr) return;
  for (CInstance* instance = active->first; instance != nullptr;) {
    CInstance* next = instance->m_next;
    if (instance->path_index >= 0) {
      if (instance->StepPath()) PerformInstanceEvent(instance, instance, EVENT_OTHER, EV_OTHER_END_OF_PATH);
      // Looked up only after the end-of-path event, so a body that the event bound or removed is
      // taken into account.
      CPhysicsObject* object = instance->m_physicsObject;
      // Dynamic bodies on a path are left to the simulation.
      if (object != nullptr && object->m_body->GetType() != b2_dynamicBody)
        object->SetPosition(instance->x * m_scale, instance->y * m_scale);
    }
    instance = next;
  }
}

void CPhysicsWorld::UpdateInstances() {
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = InstanceOf(body);
    if (instance == nullptr || instance->m_physicsObject == nullptr) continue;
    const CPhysicsObject* object = instance->m_physicsObject;
    const float angle = body->GetAngle();
    const b2Vec2 offset = RotatedOffset(object->m_offsetX, object->m_offsetY, angle);
    // The offset is in pixels and is therefore added after the division: a body at 10 m with scale
    // 0.1 and an unturned offset of 16 puts the instance at 100 + 16 = 116.
    instance->x = body->GetPosition().x / m_scale + offset.x;
    instance->y = body->GetPosition().y / m_scale + offset.y;
    instance->SetImageAngle(-angle * 180.0f / PHYSICS_PI);
    instance->MarkDirty();
  }
}

// ------------------------------------------------------------ debug view

void CPhysicsWorld::DrawDebug(uint32_t flags) {
  // Flags are translated one by one because the two sets of bits differ. The OBB and core shape
  // flags have no counterpart here, so on their own they draw nothing.
  uint32_t draw = 0;
  if ((flags & PHY_DEBUG_RENDER_SHAPES) != 0) draw |= b2Draw::e_shapeBit;
  if ((flags & PHY_DEBUG_RENDER_JOINTS) != 0) draw |= b2Draw::e_jointBit;
  if ((flags & PHY_DEBUG_RENDER_COMS) != 0) draw |= b2Draw::e_centerOfMassBit;
  if ((flags & PHY_DEBUG_RENDER_AABB) != 0) draw |= b2Draw::e_aabbBit;
  if ((flags & PHY_DEBUG_RENDER_COLLISION_PAIRS) != 0) draw |= b2Draw::e_pairBit;
  m_debugRender->SetFlags(draw);
  m_world->DebugDraw();
  // The selection lasts for this call only.
  m_debugRender->SetFlags(0);
}
