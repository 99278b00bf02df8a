// The world, fixture definition and instance physics built-ins.
#include "physics/physics_functions.h"

#include <cmath>

#include "core/builtin.h"
#include "core/instance.h"
#include "core/random.h"
#include "data/object.h"
#include "data/room.h"
#include "physics/physics_check.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

// Implements the script built-ins for physics worlds, fixture definitions and instance bodies, and
// registers them by name. A built-in reads its arguments through BuiltinArgs, finds its world,
// definition or body through a helper that reports a missing one and returns null, and passes the
// work to CPhysicsWorld, CPhysicsFixture or CPhysicsObject. Positions and sizes from scripts are
// multiplied by the world's scale to become metres, so the circle, box, edge and point calls need
// a world as well as a definition. The usual order is to create the world, create a definition,
// give it a shape, then bind it.
const char* const PHYSICS_NO_ROOM = "No room is available to create a physics world for";
const char* const PHYSICS_NO_WORLD = "The current room does not have a physics world representation";
const char* const PHYSICS_NO_FIXTURE = "The physics fixture does not exist";
const char* const PHYSICS_NO_BODY = "The instance does not have an associated physics representation";
const char* const PHYSICS_NO_BIND_WORLD = "Cannot bind a fixture if no physics world exists for the current room";
// Reported for any false from AddPoint, so also when the definition is a circle, a box, an edge or
// has no shape yet.
const char* const PHYSICS_BAD_POINT =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
const char* const PHYSICS_NO_JOINT = "A joint does not exist";

namespace {

// Gives the built-ins one signature, so that their addresses fit the rows of the table below.
// Unused parameters are marked because few built-ins need all five.
#define PHYSICS_BUILTIN(name)                                                                            \
  void name([[maybe_unused]] SValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
            [[maybe_unused]] int argc, [[maybe_unused]] SValue* args)

// The current world, or null after the message.
CPhysicsWorld* WorldOrReport(const char* message = PHYSICS_NO_WORLD) {
  // Callers must test the result; the message has already been reported by then.
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (world == nullptr) Physics_ReportError(message);
  return world;
}

// The room and its world, with the two messages.
CPhysicsWorld* RoomWorldOrReport() {
  // The room is tested first, so a missing room gets its own message and not the one about the
  // world.
  if (Run_CurrentRoom == nullptr) {
    Physics_ReportError(PHYSICS_NO_ROOM);
    return nullptr;
  }
  return WorldOrReport();
}

// The steps per second of a new world: the game speed under the layer
// format, else the room's speed.
int32_t NewWorldSpeed() {
  // The cast drops the fraction, so 59.94 becomes 59. The other branch reads the current room
  // without a test, so callers must have checked that there is one.
  return g_LayerFormat ? static_cast<int32_t>(GameSpeed_GetFPS(&g_GameSpeed)) : Run_CurrentRoom->m_speed;
}

// Every live instance the target names (self, other, all, an object or an
// instance id).
template <class Visit>
void ForEachTarget(int32_t target, CInstance* self, CInstance* other, Visit visit) {
  InstanceIterator it;
  InstanceIterator_Init(&it, target, self, other, false);
  for (CInstance* instance = InstanceIterator_Get(&it); instance != nullptr; instance = InstanceIterator_Get(&it)) {
    // The iterator moves on before the visit, so it no longer stands on the instance the visitor
    // is working on.
    InstanceIterator_Next(&it);
    // Deactivated and marked instances are passed over without ending the loop. A visitor returns
    // true to go on and false to stop.
    if (instance->m_deactivated == 0 && instance->m_marked == 0 && !visit(instance)) return;
  }
}

// ------------------------------------------------------------------ world

PHYSICS_BUILTIN(F_PhysicsWorldCreate) {
  BuiltinArgs a(argc, args);
  if (Run_CurrentRoom == nullptr) {
    Physics_ReportError(PHYSICS_NO_ROOM);
    return;
  }
  const float scale = a.Float(0);
  // A room that already has a world keeps it: a second call changes the scale and speed and leaves
  // the bodies in place. Shapes stored in definitions keep the metres worked out with the old
  // scale.
  if (CPhysicsWorld* world = Run_CurrentRoom->m_world) {
    world->m_scale = scale;
    world->m_updateSpeed = NewWorldSpeed();
    return;
  }
  Run_CurrentRoom->m_world = new CPhysicsWorld(scale, NewWorldSpeed());
}

PHYSICS_BUILTIN(F_PhysicsWorldGravity) {
  BuiltinArgs a(argc, args);
  // The vector is handed over as given, with no scaling at this point.
  if (CPhysicsWorld* world = RoomWorldOrReport()) world->SetGravity(a.Float(0), a.Float(1));
}

PHYSICS_BUILTIN(F_PhysicsWorldUpdateSpeed) {
  BuiltinArgs a(argc, args);
  // Replaces the speed that NewWorldSpeed chose at creation; calling physics_world_create again
  // sets it back to that choice.
  if (CPhysicsWorld* world = RoomWorldOrReport()) world->m_updateSpeed = a.Int32(0);
}

PHYSICS_BUILTIN(F_PhysicsWorldUpdateIterations) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* world = RoomWorldOrReport()) world->m_iterations = a.Int32(0);
}

PHYSICS_BUILTIN(F_PhysicsWorldDrawDebug) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* world = WorldOrReport()) world->DrawDebug(a.UInt32(0));
}

PHYSICS_BUILTIN(F_PhysicsPauseEnable) {
  BuiltinArgs a(argc, args);
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (world == nullptr) {
    // Looks up the world itself in place of WorldOrReport, so that the message can carry the
    // function's name.
    Physics_ReportErrorf("physics_pause_enable() %s", PHYSICS_NO_WORLD);
    return;
  }
  world->m_paused = a.Bool(0);
}

// ------------------------------------------------------------- fixtures

// The definition named by argument 0, or null after the message.
CPhysicsFixture* FixtureOrReport(const BuiltinArgs& a) {
  // Ids are never reused, so the id of a deleted definition ends in the message here and cannot
  // reach another definition.
  CPhysicsFixture* fixture = CPhysicsFixture::Find(a.Int32(0));
  if (fixture == nullptr) Physics_ReportError(PHYSICS_NO_FIXTURE);
  return fixture;
}

PHYSICS_BUILTIN(F_PhysicsFixtureCreate) { Result_SetReal(result, CPhysicsFixture::Create()->m_id); }

PHYSICS_BUILTIN(F_PhysicsFixtureSetKinematic) {
  // There is no on/off argument: the call always sets the flag. It has an effect only if the
  // density is not above 0 when a binding creates a body.
  if (CPhysicsFixture* f = FixtureOrReport(BuiltinArgs(argc, args))) f->m_kinematic = true;
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetAwake) {
  BuiltinArgs a(argc, args);
  // Read when a binding creates a body; adding the definition to an existing body does not use it.
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->m_awake = a.Bool(1);
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetDensity) {
  BuiltinArgs a(argc, args);
  // Besides the mass, this settles the kind of body a first binding makes: any density above 0
  // gives a dynamic one.
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->m_definition.density = a.Float(1);
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetRestitution) {
  BuiltinArgs a(argc, args);
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->m_definition.restitution = a.Float(1);
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetFriction) {
  BuiltinArgs a(argc, args);
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->m_definition.friction = a.Float(1);
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetCollisionGroup) {
  BuiltinArgs a(argc, args);
  // The library's group index is 16 bits wide, so larger values wrap: 40000 becomes -25536.
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->m_definition.filter.groupIndex = static_cast<int16>(a.Int32(1));
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetSensor) {
  BuiltinArgs a(argc, args);
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->m_definition.isSensor = a.Bool(1);
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetLinearDamping) {
  BuiltinArgs a(argc, args);
  // Copied into the body when a binding creates it, so the first definition bound to an instance
  // decides its damping.
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->m_linearDamping = a.Float(1);
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetAngularDamping) {
  BuiltinArgs a(argc, args);
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->m_angularDamping = a.Float(1);
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetCircleShape) {
  BuiltinArgs a(argc, args);
  CPhysicsFixture* f = FixtureOrReport(a);
  // The definition is looked up before the world, so when both are missing only the definition is
  // reported.
  if (f == nullptr) return;
  // Converted once, with the scale of this moment: radius 32 at scale 0.1 is stored as 3.2 metres.
  if (CPhysicsWorld* world = WorldOrReport()) f->SetCircleShape(a.Float(1) * world->m_scale);
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetBoxShape) {
  BuiltinArgs a(argc, args);
  CPhysicsFixture* f = FixtureOrReport(a);
  if (f == nullptr) return;
  // The arguments are half sizes: 16 and 8 at scale 0.1 are stored as 1.6 and 0.8, a box 32 by 16
  // in room units.
  if (CPhysicsWorld* world = WorldOrReport()) f->SetBoxShape(a.Float(1) * world->m_scale, a.Float(2) * world->m_scale);
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetEdgeShape) {
  BuiltinArgs a(argc, args);
  CPhysicsFixture* f = FixtureOrReport(a);
  if (f == nullptr) return;
  if (CPhysicsWorld* world = WorldOrReport()) {
    const float s = world->m_scale;
    // Both ends are relative to the body's origin, not to the room.
    f->SetEdgeShape(a.Float(1) * s, a.Float(2) * s, a.Float(3) * s, a.Float(4) * s);
  }
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetPolygonShape) {
  // Starts an empty polygon and drops any earlier shape, so it must come before the points are
  // added. It holds no lengths yet and so needs no world.
  if (CPhysicsFixture* f = FixtureOrReport(BuiltinArgs(argc, args))) f->SetPolygonShape();
}

PHYSICS_BUILTIN(F_PhysicsFixtureSetChainShape) {
  BuiltinArgs a(argc, args);
  // The flag adds the edge from the last point back to the first when the chain is bound, and
  // raises the least number of points from 2 to 3.
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->SetChainShape(a.Bool(1));
}

PHYSICS_BUILTIN(F_PhysicsFixtureAddPoint) {
  BuiltinArgs a(argc, args);
  CPhysicsFixture* f = FixtureOrReport(a);
  if (f == nullptr) return;
  CPhysicsWorld* world = WorldOrReport();
  if (world == nullptr) return;
  // Points are scaled as they arrive, so all points of one shape should be added under the same
  // world scale.
  if (!f->AddPoint(a.Float(1) * world->m_scale, a.Float(2) * world->m_scale)) Physics_ReportError(PHYSICS_BAD_POINT);
}

void Bind(SValue* result, CInstance* self, CInstance* other, const BuiltinArgs& a, float ox, float oy) {
  // Set first, so that a missing definition, a missing world or a target with no live instance all
  // leave -1.
  Result_SetReal(result, -1);
  CPhysicsFixture* f = FixtureOrReport(a);
  if (f == nullptr) return;
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (world == nullptr) {
    Physics_ReportError(PHYSICS_NO_BIND_WORLD);
    return;
  }
  ForEachTarget(a.Int32(1), self, other, [&](CInstance* instance) {
    // Overwritten for each instance, so with several targets the script gets the id, or the -1, of
    // the last one visited.
    Result_SetReal(result, world->BindFixture(f, instance, ox, oy));
    return true;
  });
}

// With no offset, the body's origin lies on the instance's own position.
PHYSICS_BUILTIN(F_PhysicsFixtureBind) { Bind(result, self, other, BuiltinArgs(argc, args), 0.0f, 0.0f); }

PHYSICS_BUILTIN(F_PhysicsFixtureBindExt) {
  BuiltinArgs a(argc, args);
  // The offsets stay in room units: BindFixture subtracts them from the instance's position and
  // scales the difference. Scaling them here would apply the scale twice.
  Bind(result, self, other, a, a.Float(2), a.Float(3));
}

// The returned false is dropped, so an unknown id passes without a message.
PHYSICS_BUILTIN(F_PhysicsFixtureDelete) { CPhysicsFixture::Delete(BuiltinArgs(argc, args).Int32(0)); }

// ------------------------------------------------------ instance physics

// The calling instance's physics object, or null after the message.
CPhysicsObject* BodyOrReport(CInstance* self) {
  // A call without an instance is treated like an instance without a body, with the same message.
  CPhysicsObject* object = self != nullptr ? self->m_physicsObject : nullptr;
  if (object == nullptr) Physics_ReportError(PHYSICS_NO_BODY);
  return object;
}

// The physics object and the world, each tested with its message.
bool BodyAndWorld(CInstance* self, CPhysicsObject** object, CPhysicsWorld** world) {
  *object = BodyOrReport(self);
  // Stops at the first thing missing, so one call reports one message. Both pointers may be used
  // only after a true return.
  if (*object == nullptr) return false;
  *world = WorldOrReport();
  return *world != nullptr;
}

// A force or impulse at a point: (x, y, vector x, vector y).
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
PHYSICS_BUILTIN(F_PhysicsApplyAt) {
  // The member function is a template argument, so this one body serves the force and impulse
  // built-ins, world and local, and each instantiation has an address of its own for the table.
  BuiltinArgs a(argc, args);
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  // Only the point is a position and is scaled: (100, 50) at scale 0.1 becomes (10, 5). The force
  // or impulse vector goes on unchanged.
  if (!BodyAndWorld(self, &object, &world)) return;
  (object->*Apply)(a.Float(0) * world->m_scale, a.Float(1) * world->m_scale, a.Float(2), a.Float(3));
}

PHYSICS_BUILTIN(F_PhysicsApplyAngularImpulse) {
  BuiltinArgs a(argc, args);
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  // The world is tested but not used: without one the call reports and applies nothing.
  if (BodyAndWorld(self, &object, &world)) object->ApplyAngularImpulse(a.Float(0));
}

PHYSICS_BUILTIN(F_PhysicsApplyTorque) {
  BuiltinArgs a(argc, args);
  // Needs only the body, so there is no world test as there is for the angular impulse.
  if (CPhysicsObject* object = BodyOrReport(self)) object->ApplyTorque(a.Float(0));
}

PHYSICS_BUILTIN(F_PhysicsMassProperties) {
  BuiltinArgs a(argc, args);
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  if (!BodyAndWorld(self, &object, &world)) return;
  // The two middle arguments are lengths and are scaled; the first and last go on as given.
  object->SetMassData(a.Float(0), a.Float(1) * world->m_scale, a.Float(2) * world->m_scale, a.Float(3));
}

PHYSICS_BUILTIN(F_PhysicsDrawDebug) {
  CPhysicsWorld* world = WorldOrReport();
  // A missing world is reported, but an instance without a body is passed over silently.
  if (world == nullptr || self == nullptr || self->m_physicsObject == nullptr) return;
  // The inverse scale turns metres back into room units: scale 0.1 gives a factor of 10.
  self->m_physicsObject->DebugDraw(1.0f / world->m_scale);
}

PHYSICS_BUILTIN(F_PhysicsTestOverlap) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  if (!BodyAndWorld(self, &object, &world)) return;
  // At the point, turned by the angle as phy_rotation turns the body.
  const b2Transform placed(b2Vec2(a.Float(0) * world->m_scale, a.Float(1) * world->m_scale),
                           b2Rot(a.Float(2) * PHYSICS_PI / 180.0f));
  int32_t target = a.Int32(3);
  // -1 stands for the calling instance, whose id is put in its place. The test then compares the
  // body at the given place with the same body where it is now.
  if (target == -1) target = self->id;
  ForEachTarget(target, self, other, [&](CInstance* instance) {
    const CPhysicsObject* against = instance->m_physicsObject;
    // Nothing to overlap with; true lets the search go on to the next instance.
    if (against == nullptr) return true;
    // Tries each fixture of this body against each of the other's until a pair overlaps.
    for (const b2Fixture* fa = object->m_body->GetFixtureList(); fa != nullptr; fa = fa->GetNext()) {
      for (const b2Fixture* fb = against->m_body->GetFixtureList(); fb != nullptr; fb = fb->GetNext()) {
        // The first shape is tested at the given place and the second where its body is, so no
        // body is moved. Child index 0 is enough because circles, polygons and single edges have
        // one child, and a chain is bound as separate edges.
        if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, placed, against->m_body->GetTransform())) {
          Result_SetReal(result, 1);
          // One hit settles the answer, so this ends the whole search and not just the inner
          // loops.
          return false;
        }
      }
    }
    return true;
  });
}

PHYSICS_BUILTIN(F_PhysicsRemoveFixture) {
  BuiltinArgs a(argc, args);
  // Stays -1 when no target has a body.
  Result_SetReal(result, -1);
  if (Physics_CurrentWorld() == nullptr) {
    Physics_ReportError(PHYSICS_NO_BIND_WORLD);
    return;
  }
  // The id is the one a binding returned for the instance, not the id of the definition.
  const int32_t id = a.Int32(1);
  InstanceIterator it;
  // A loop of its own, since ForEachTarget would also pass over marked instances; this one still
  // reaches them.
  InstanceIterator_Init(&it, a.Int32(0), self, other, false);
  for (CInstance* instance = InstanceIterator_Get(&it); instance != nullptr; instance = InstanceIterator_Get(&it)) {
    InstanceIterator_Next(&it);
    if (instance->m_deactivated != 0 || instance->m_physicsObject == nullptr) continue;
    // With several targets the result is that of the last one with a body: 1 if the fixture was
    // removed, 0 if not.
    Result_SetReal(result, instance->m_physicsObject->RemoveFixture(id) ? 1 : 0);
  }
}

template <float (CPhysicsObject::*Get)(int32_t) const>
PHYSICS_BUILTIN(F_PhysicsGetFixtureValue) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  // One body for the friction, density and restitution getters. The -1 set above remains when the
  // instance has no body, after the message.
  if (CPhysicsObject* object = BodyOrReport(self)) Result_SetReal(result, (object->*Get)(a.Int32(0)));
}

template <void (CPhysicsObject::*Set)(int32_t, float)>
PHYSICS_BUILTIN(F_PhysicsSetFixtureValue) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  // The argument is a bound fixture's id, so this changes that instance's fixture and leaves the
  // definition alone. The result is 0 whether or not there was a body.
  if (CPhysicsObject* object = BodyOrReport(self)) (object->*Set)(a.Int32(0), a.Float(1));
}

#undef PHYSICS_BUILTIN

// The rows in their order: world 6, fixture definitions 19, instance 16.
constexpr SBuiltinRow kRows[] = {
    {"physics_world_create", &F_PhysicsWorldCreate, 1, 1},
    {"physics_world_gravity", &F_PhysicsWorldGravity, 2, 1},
    {"physics_world_update_speed", &F_PhysicsWorldUpdateSpeed, 1, 1},
    {"physics_world_update_iterations", &F_PhysicsWorldUpdateIterations, 1, 1},
    {"physics_world_draw_debug", &F_PhysicsWorldDrawDebug, 1, 1},
    {"physics_pause_enable", &F_PhysicsPauseEnable, 1, 1},

    {"physics_fixture_create", &F_PhysicsFixtureCreate, 0, 1},
    {"physics_fixture_set_kinematic", &F_PhysicsFixtureSetKinematic, 1, 1},
    {"physics_fixture_set_awake", &F_PhysicsFixtureSetAwake, 2, 1},
    {"physics_fixture_set_density", &F_PhysicsFixtureSetDensity, 2, 1},
    {"physics_fixture_set_restitution", &F_PhysicsFixtureSetRestitution, 2, 1},
    {"physics_fixture_set_friction", &F_PhysicsFixtureSetFriction, 2, 1},
    {"physics_fixture_set_collision_group", &F_PhysicsFixtureSetCollisionGroup, 2, 1},
    {"physics_fixture_set_sensor", &F_PhysicsFixtureSetSensor, 2, 1},
    {"physics_fixture_set_linear_damping", &F_PhysicsFixtureSetLinearDamping, 2, 1},
    {"physics_fixture_set_angular_damping", &F_PhysicsFixtureSetAngularDamping, 2, 1},
    {"physics_fixture_set_circle_shape", &F_PhysicsFixtureSetCircleShape, 2, 1},
    {"physics_fixture_set_box_shape", &F_PhysicsFixtureSetBoxShape, 3, 1},
    {"physics_fixture_set_edge_shape", &F_PhysicsFixtureSetEdgeShape, 5, 1},
    {"physics_fixture_set_polygon_shape", &F_PhysicsFixtureSetPolygonShape, 1, 1},
    {"physics_fixture_set_chain_shape", &F_PhysicsFixtureSetChainShape, 2, 1},
    {"physics_fixture_add_point", &F_PhysicsFixtureAddPoint, 3, 1},
    {"physics_fixture_bind", &F_PhysicsFixtureBind, 2, 1},
    {"physics_fixture_bind_ext", &F_PhysicsFixtureBindExt, 4, 1},
    {"physics_fixture_delete", &F_PhysicsFixtureDelete, 1, 1},

    {"physics_apply_force", &F_PhysicsApplyAt<&CPhysicsObject::ApplyForce>, 4, 1},
    {"physics_apply_impulse", &F_PhysicsApplyAt<&CPhysicsObject::ApplyImpulse>, 4, 1},
    {"physics_apply_angular_impulse", &F_PhysicsApplyAngularImpulse, 1, 1},
    {"physics_apply_local_force", &F_PhysicsApplyAt<&CPhysicsObject::ApplyLocalForce>, 4, 1},
    {"physics_apply_local_impulse", &F_PhysicsApplyAt<&CPhysicsObject::ApplyLocalImpulse>, 4, 1},
    {"physics_apply_torque", &F_PhysicsApplyTorque, 1, 1},
    {"physics_mass_properties", &F_PhysicsMassProperties, 4, 1},
    {"physics_draw_debug", &F_PhysicsDrawDebug, 0, 1},
    {"physics_test_overlap", &F_PhysicsTestOverlap, 4, 1},
    {"physics_remove_fixture", &F_PhysicsRemoveFixture, 2, 1},
    {"physics_get_friction", &F_PhysicsGetFixtureValue<&CPhysicsObject::GetFriction>, 1, 1},
    {"physics_get_density", &F_PhysicsGetFixtureValue<&CPhysicsObject::GetDensity>, 1, 1},
    {"physics_get_restitution", &F_PhysicsGetFixtureValue<&CPhysicsObject::GetRestitution>, 1, 1},
    {"physics_set_friction", &F_PhysicsSetFixtureValue<&CPhysicsObject::SetFriction>, 2, 1},
    {"physics_set_density", &F_PhysicsSetFixtureValue<&CPhysicsObject::SetDensity>, 2, 1},
    {"physics_set_restitution", &F_PhysicsSetFixtureValue<&CPhysicsObject::SetRestitution>, 2, 1},
};

}  // namespace

// Registers the rows above first, then has the joint and particle functions added by their own
// routines. The rows are compile-time constants, so no room or world has to exist yet.
void Function_Physics_Init() {
  Function_AddRows(kRows);
  Physics_AddJointFunctions();
  Physics_AddParticleFunctions();
}
