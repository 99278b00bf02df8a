// The particle built-ins: particles, particle groups and the particle system
// settings, in the order they are registered after the joint rows.
#include <vector>

#include "core/builtin.h"
#include "core/ibuffer.h"
#include "physics/physics_check.h"
#include "physics/physics_functions.h"
#include "physics/physics_world.h"
#include "storage/buffer.h"
#include "storage/ds_sequence.h"
#include "storage/ds_tables.h"

// Texts reported when an index names no buffer (from BufferOrReport) or no list (from the polygon
// delete). Both are passed on as they stand, without the built-in's name in front, unlike most
// reports of a missing world.
const char* const PHYSICS_BAD_BUFFER = "Illegal Buffer Index";
const char* const PHYSICS_BAD_LIST = "Data structure with index does not exist.";

namespace {

// Gives each built-in the one signature that the row table stores as a pointer. The parameters are
// marked as possibly unused because a body seldom needs them all: the setters ignore result, and
// self and other go unread throughout.
#define PHYSICS_BUILTIN(name)                                                                            \
  void name([[maybe_unused]] SValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
            [[maybe_unused]] int argc, [[maybe_unused]] SValue* args)

// The current world, or null after "<name>() <no world>" (the plain message
// for the rows without a name of their own).
CPhysicsWorld* ParticleWorld(const char* name) {
  // The lookup and its report sit together, so a built-in needs no message of its own: it tests
  // the pointer and does nothing more on null. The world is looked up again on each call and not
  // kept between calls.
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (world != nullptr) return world;
  if (name != nullptr) Physics_ReportErrorf("%s() %s", name, PHYSICS_NO_WORLD);
  else Physics_ReportError(PHYSICS_NO_WORLD);
  return nullptr;
}

// Null means the report has already been made, so the callers just leave without writing. They
// call this after the world check; with neither a world nor a buffer, only the missing world is
// reported.
IBuffer* BufferOrReport(int32_t index) {
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) Physics_ReportError(PHYSICS_BAD_BUFFER);
  return buffer;
}

// ---------------------------------------------------------- particles

PHYSICS_BUILTIN(F_ParticleCreate) {
  BuiltinArgs a(argc, args);
  // The failure value goes in before the world is looked up, so leaving early needs no result
  // code. With a world it is replaced by whatever CreateParticle returns. The other built-ins with
  // a result follow the same pattern.
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_create")) {
    Result_SetReal(result, w->CreateParticle(a.UInt32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4),
                                             a.Bits32(5), a.Float(6), a.Int32(7)));
  }
}

PHYSICS_BUILTIN(F_ParticleDelete) {
  BuiltinArgs a(argc, args);
  // Without a world this only reports; no result is set, here or in the region deletes below.
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_delete")) w->DeleteParticle(a.Int32(0));
}

PHYSICS_BUILTIN(F_ParticleDeleteRegionCircle) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_circle"))
    w->DeleteParticlesInCircle(a.Float(0), a.Float(1), a.Float(2));
}

PHYSICS_BUILTIN(F_ParticleDeleteRegionBox) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_box"))
    w->DeleteParticlesInBox(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}

PHYSICS_BUILTIN(F_ParticleDeleteRegionPoly) {
  BuiltinArgs a(argc, args);
  // The world is checked before the list, so a call that lacks both reports the world alone.
  CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_poly");
  if (w == nullptr) return;
  CDS_List* list = g_DsLists.Get(a.Int32(0));
  if (list == nullptr) {
    Physics_ReportError(PHYSICS_BAD_LIST);
    return;
  }
  // The list holds x and y in turn, so two entries make one point and an odd last entry is
  // dropped: 9 entries give 4 points. The count is then capped at the library's polygon limit;
  // with a limit of 8, a list of 12 points uses its first 8.
  const int32_t n = std::min(list->Size() / 2, static_cast<int32_t>(b2_maxPolygonVertices));
  // An empty list, or one with a single entry, ends here without a report.
  if (n == 0) return;
  std::vector<float> points(static_cast<size_t>(2 * n));
  // Entries are copied as floats in list order, x at the even places and y at the odd ones. The
  // world is then given the number of points, n, and not the 2n floats.
  for (int32_t i = 0; i < 2 * n; ++i) points[i] = Arg_GetFloat(list->GetValue(i), 0);
  w->DeleteParticlesInPolygon(points.data(), n);
}

PHYSICS_BUILTIN(F_ParticleSetFlags) {
  BuiltinArgs a(argc, args);
  // A null name makes ParticleWorld report the bare missing-world text. The same holds for the
  // category flags, the group flags, the density setter and the angular velocity read-out.
  if (CPhysicsWorld* w = ParticleWorld(nullptr)) w->SetParticleFlags(a.Int32(0), a.UInt32(1));
}

PHYSICS_BUILTIN(F_ParticleSetCategoryFlags) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld(nullptr)) w->SetCategoryFlags(a.Int32(0), a.UInt32(1));
}

PHYSICS_BUILTIN(F_ParticleDraw) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particles_draw"))
    w->DrawParticles(a.UInt32(0), a.Int32(1), a.Int32(2), a.Int32(3));
}

PHYSICS_BUILTIN(F_ParticleDrawExt) {
  BuiltinArgs a(argc, args);
  // The seventh argument is an angle in degrees and is passed on in radians with its sign
  // unchanged: 90 becomes about 1.571. The other arguments go through as read.
  if (CPhysicsWorld* w = ParticleWorld("physics_particles_draw"))
    w->DrawParticlesExt(a.UInt32(0), a.Int32(1), a.Int32(2), a.Int32(3), a.Float(4), a.Float(5),
                        a.Float(6) * PHYSICS_PI / 180.0f, a.Bits32(7), a.Float(8));
}

PHYSICS_BUILTIN(F_ParticleCount) {
  // The count includes particles that are marked as zombies but not yet removed, since they keep
  // their places until the next step. A script that deletes a particle and counts at once
  // therefore sees the old number.
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_count")) Result_SetReal(result, w->m_particles->Count());
}

PHYSICS_BUILTIN(F_ParticleGetData) {
  BuiltinArgs a(argc, args);
  // The result stays at -1 even when the data is written; the output is the buffer's content. The
  // range passed is every index from 0 up to, but not including, the particle count.
  Result_SetReal(result, -1);
  CPhysicsWorld* w = ParticleWorld("physics_particle_data");
  if (w == nullptr) return;
  if (IBuffer* buffer = BufferOrReport(a.Int32(0)))
    w->WriteParticleData(buffer, a.UInt32(1), 0, w->m_particles->Count());
}

PHYSICS_BUILTIN(F_ParticleGetDataParticle) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  CPhysicsWorld* w = ParticleWorld("physics_particle_get_data_particle");
  if (w == nullptr) return;
  // One particle is asked for as a range of length one: index 7 becomes 7 to 8, with the end left
  // out. This is the same call that the whole-system and group versions make.
  const int32_t index = a.Int32(0);
  if (IBuffer* buffer = BufferOrReport(a.Int32(1))) w->WriteParticleData(buffer, a.UInt32(2), index, index + 1);
}

// ------------------------------------------------------------- groups

PHYSICS_BUILTIN(F_GroupBegin) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_begin")) {
    // This and the shape and point calls below only hand values to the world and set no result.
    // The number for the group comes from the end call.
    w->BeginGroup(a.UInt32(0), a.UInt32(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                  a.Bits32(8), a.Float(9), a.Float(10), a.Int32(11));
  }
}

PHYSICS_BUILTIN(F_GroupCircle) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_circle")) w->SetGroupCircle(a.Float(0));
}

PHYSICS_BUILTIN(F_GroupBox) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_box")) w->SetGroupBox(a.Float(0), a.Float(1));
}

PHYSICS_BUILTIN(F_GroupPolygon) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_polygon")) w->SetGroupPolygon();
}

PHYSICS_BUILTIN(F_GroupAddPoint) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_add_point")) w->AddGroupPoint(a.Float(0), a.Float(1));
}

PHYSICS_BUILTIN(F_GroupEnd) {
  // The script sees -1 when there is no world, otherwise the value EndGroup returns.
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_end")) Result_SetReal(result, w->EndGroup());
}

PHYSICS_BUILTIN(F_GroupJoin) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_join")) w->JoinGroups(a.Int32(0), a.Int32(1));
}

PHYSICS_BUILTIN(F_GroupDelete) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_delete")) w->DeleteGroup(a.Int32(0));
}

PHYSICS_BUILTIN(F_GroupGetData) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  CPhysicsWorld* w = ParticleWorld("physics_particle_group_get_data");
  if (w == nullptr) return;
  // The buffer is checked before the group, so a bad buffer index is reported even when the group
  // has nothing to write.
  IBuffer* buffer = BufferOrReport(a.Int32(1));
  if (buffer == nullptr) return;
  // A group's particles lie side by side in the system's arrays, so first and count describe them
  // fully: first 10 and count 5 give indices 10 to 14. A missing or empty group writes nothing and
  // reports nothing.
  if (const CParticleGroup* g = w->GroupAt(a.Int32(0)); g != nullptr && g->Count() > 0)
    w->WriteParticleData(buffer, a.UInt32(2), g->First(), g->First() + g->Count());
}

// A group read-out: 0 for a free slot, an out-of-range one or an emptied
// group.
using GroupValue = double (*)(const CParticleGroup* group, float scale);

// Shared body of the group read-outs. The value function is a template argument, so each read-out
// is compiled as its own instance and needs no pointer at run time.
template <GroupValue value>
void GroupRead(SValue* result, int argc, SValue* args, const char* name) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  CPhysicsWorld* w = ParticleWorld(name);
  if (w == nullptr) return;
  const CParticleGroup* g = w->GroupAt(a.Int32(0));
  // There are three outcomes: -1 without a world, 0 without a group that has particles, and
  // otherwise the value. The count is tested before the value function runs, so the functions can
  // take a filled group for granted. A script can't tell a true reading of 0 from a missing group.
  Result_SetReal(result, g != nullptr && g->Count() > 0 ? value(g, w->m_scale) : 0.0);
}

// Makes two functions per line: the value function, named with Value at the end, and the built-in
// that runs it through GroupRead. The cast to void keeps expressions that don't use the scale from
// raising a warning.
#define GROUP_READ(fn, name, expression)                                  \
  double fn##Value(const CParticleGroup* g, float scale) {                \
    (void)scale;                                                          \
    return expression;                                                    \
  }                                                                       \
  PHYSICS_BUILTIN(fn) { GroupRead<&fn##Value>(result, argc, args, name); }

// Lengths and speeds are divided by the world's scale, metres per pixel, to give pixels: at a
// scale of 0.1, a centre at 2 metres reads 20. Angles turn from radians into degrees. Mass and
// inertia are returned in the solver's own units. Centre, velocity and inertia are summed over the
// particles anew on each call, so reading x and then y walks the group twice.
GROUP_READ(F_GroupCount, "physics_particle_group_count", g->Count())
GROUP_READ(F_GroupMass, "physics_particle_group_get_mass", g->Mass())
GROUP_READ(F_GroupInertia, "physics_particle_group_get_inertia", g->Inertia())
GROUP_READ(F_GroupCentreX, "physics_particle_group_get_centre_x", g->Centre().x / scale)
GROUP_READ(F_GroupCentreY, "physics_particle_group_get_centre_y", g->Centre().y / scale)
GROUP_READ(F_GroupVelX, "physics_particle_group_get_vel_x", g->LinearVelocity().x / scale)
GROUP_READ(F_GroupVelY, "physics_particle_group_get_vel_y", g->LinearVelocity().y / scale)
GROUP_READ(F_GroupAngVel, nullptr, g->AngularVelocity() * 180.0f / PHYSICS_PI)
GROUP_READ(F_GroupX, "physics_particle_group_get_x", g->Transform().p.x / scale)
GROUP_READ(F_GroupY, "physics_particle_group_get_y", g->Transform().p.y / scale)
GROUP_READ(F_GroupAngle, "physics_particle_group_get_angle", g->Transform().q.GetAngle() * 180.0f / PHYSICS_PI)
#undef GROUP_READ

PHYSICS_BUILTIN(F_GroupSetFlags) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld(nullptr)) w->SetGroupFlags(a.Int32(0), a.UInt32(1));
}

PHYSICS_BUILTIN(F_GroupGetFlags) {
  BuiltinArgs a(argc, args);
  // Set first, so that a missing world gives -1 and not a flag value.
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld(nullptr)) Result_SetReal(result, w->GetGroupFlags(a.Int32(0)));
}

// ------------------------------------------------------------- system

template <double (*value)(const CPhysicsWorld* w)>
void SystemRead(SValue* result, const char* name) {
  // Counterpart of GroupRead for settings of the whole system: -1 without a world, otherwise the
  // value function's answer. No arguments are read.
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld(name)) Result_SetReal(result, value(w));
}

double MaxCountOf(const CPhysicsWorld* w) { return w->m_particles->MaxCount(); }
// Undoes the scaling done by F_SetRadius, so scripts read back pixels: at a scale of 0.1, a radius
// set as 5 is held as 0.5 metres and reads as 5.
double RadiusOf(const CPhysicsWorld* w) { return w->m_particles->Radius() / w->m_scale; }
double DensityOf(const CPhysicsWorld* w) { return w->m_particles->Density(); }
double DampingOf(const CPhysicsWorld* w) { return w->m_particles->Damping(); }
double GravityScaleOf(const CPhysicsWorld* w) { return w->m_particles->GravityScale(); }

// The text given here appears only in the missing-world report. Scripts find the function by its
// name in the table below, which is a separate string, so changing one leaves the other as it was.
PHYSICS_BUILTIN(F_GetMaxCount) { SystemRead<&MaxCountOf>(result, "physics_particle_max_count"); }
PHYSICS_BUILTIN(F_GetRadius) { SystemRead<&RadiusOf>(result, "physics_particle_radius"); }
PHYSICS_BUILTIN(F_GetDensity) { SystemRead<&DensityOf>(result, "physics_particle_density"); }
PHYSICS_BUILTIN(F_GetDamping) { SystemRead<&DampingOf>(result, "physics_particle_damping"); }
PHYSICS_BUILTIN(F_GetGravityScale) { SystemRead<&GravityScaleOf>(result, "physics_particle_gravity_scale"); }

PHYSICS_BUILTIN(F_SetMaxCount) {
  BuiltinArgs a(argc, args);
  // The system applies a limit only when it is above 0; at 0 or below, particles are added without
  // bound.
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_max_count")) w->m_particles->SetMaxCount(a.Int32(0));
}
PHYSICS_BUILTIN(F_SetRadius) {
  BuiltinArgs a(argc, args);
  // Converts pixels to metres. The radius also governs the mass of every particle, the contact
  // distance and the spacing of groups made afterwards.
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_radius"))
    w->m_particles->SetRadius(a.Float(0) * w->m_scale);
}
PHYSICS_BUILTIN(F_SetDensity) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld(nullptr)) w->m_particles->SetDensity(a.Float(0));
}
PHYSICS_BUILTIN(F_SetDamping) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_damping")) w->m_particles->SetDamping(a.Float(0));
}
PHYSICS_BUILTIN(F_SetGravityScale) {
  BuiltinArgs a(argc, args);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_gravity_scale"))
    w->m_particles->SetGravityScale(a.Float(0));
}

#undef PHYSICS_BUILTIN

// Binds script names to the functions above. A built-in without a row here can't be reached from a
// script, as the functions are local to this file.
constexpr SBuiltinRow kParticleRows[] = {
    {"physics_particle_create", &F_ParticleCreate, 8, 1},
    {"physics_particle_delete", &F_ParticleDelete, 1, 1},
    {"physics_particle_delete_region_circle", &F_ParticleDeleteRegionCircle, 3, 0},
    {"physics_particle_delete_region_box", &F_ParticleDeleteRegionBox, 4, 0},
    {"physics_particle_delete_region_poly", &F_ParticleDeleteRegionPoly, 1, 0},
    {"physics_particle_set_flags", &F_ParticleSetFlags, 2, 0},
    {"physics_particle_set_category_flags", &F_ParticleSetCategoryFlags, 2, 0},
    {"physics_particle_draw", &F_ParticleDraw, 4, 1},
    {"physics_particle_draw_ext", &F_ParticleDrawExt, 9, 1},
    {"physics_particle_count", &F_ParticleCount, 0, 1},
    {"physics_particle_get_data", &F_ParticleGetData, 2, 1},
    {"physics_particle_get_data_particle", &F_ParticleGetDataParticle, 3, 1},
    {"physics_particle_group_begin", &F_GroupBegin, 12, 1},
    {"physics_particle_group_circle", &F_GroupCircle, 2, 1},
    {"physics_particle_group_box", &F_GroupBox, 3, 1},
    {"physics_particle_group_polygon", &F_GroupPolygon, 1, 1},
    {"physics_particle_group_add_point", &F_GroupAddPoint, 3, 1},
    {"physics_particle_group_end", &F_GroupEnd, 0, 1},
    {"physics_particle_group_join", &F_GroupJoin, 2, 1},
    {"physics_particle_group_delete", &F_GroupDelete, 1, 1},
    {"physics_particle_group_count", &F_GroupCount, 1, 1},
    {"physics_particle_group_get_data", &F_GroupGetData, 3, 1},
    {"physics_particle_group_get_mass", &F_GroupMass, 1, 0},
    {"physics_particle_group_get_inertia", &F_GroupInertia, 1, 0},
    {"physics_particle_group_get_centre_x", &F_GroupCentreX, 1, 0},
    {"physics_particle_group_get_centre_y", &F_GroupCentreY, 1, 0},
    {"physics_particle_group_get_vel_x", &F_GroupVelX, 1, 0},
    {"physics_particle_group_get_vel_y", &F_GroupVelY, 1, 0},
    {"physics_particle_group_get_ang_vel", &F_GroupAngVel, 1, 0},
    {"physics_particle_group_get_x", &F_GroupX, 1, 0},
    {"physics_particle_group_get_y", &F_GroupY, 1, 0},
    {"physics_particle_group_get_angle", &F_GroupAngle, 1, 0},
    {"physics_particle_set_group_flags", &F_GroupSetFlags, 2, 0},
    {"physics_particle_get_group_flags", &F_GroupGetFlags, 1, 0},
    {"physics_particle_get_max_count", &F_GetMaxCount, 0, 0},
    {"physics_particle_get_radius", &F_GetRadius, 0, 0},
    {"physics_particle_get_density", &F_GetDensity, 0, 0},
    {"physics_particle_get_damping", &F_GetDamping, 0, 0},
    {"physics_particle_get_gravity_scale", &F_GetGravityScale, 0, 0},
    {"physics_particle_set_max_count", &F_SetMaxCount, 1, 0},
    {"physics_particle_set_radius", &F_SetRadius, 1, 0},
    {"physics_particle_set_density", &F_SetDensity, 1, 0},
    {"physics_particle_set_damping", &F_SetDamping, 1, 0},
    {"physics_particle_set_gravity_scale", &F_SetGravityScale, 1, 0},
};
// Stops the build when a row is added or dropped without this number being changed too.
static_assert(sizeof(kParticleRows) / sizeof(kParticleRows[0]) == 44, "the particle rows");

}  // namespace

// The one way into this file from outside. The table has static lifetime, so its rows stay valid
// after the call.
void Physics_AddParticleFunctions() { Function_AddRows(kParticleRows); }
