// The physics built-ins: the world, fixture definition, instance physics and
// joint rows in their order, registered under "Physics..". The particle
// rows follow the joint rows from their own registrar.
//
// Conventions: positions and lengths are pixels and angles degrees unless
// a row says otherwise; a row with a result sets its initial result before
// any test; misuse is a non-fatal run-time error after which the row
// returns with that result.
#pragma once

#include <cstdint>

class CInstance;

// The messages the rows report.
extern const char* const PHYSICS_NO_ROOM;
extern const char* const PHYSICS_NO_WORLD;
extern const char* const PHYSICS_NO_FIXTURE;
extern const char* const PHYSICS_NO_BODY;
extern const char* const PHYSICS_NO_BIND_WORLD;
extern const char* const PHYSICS_BAD_POINT;
extern const char* const PHYSICS_NO_JOINT;
extern const char* const PHYSICS_BAD_BUFFER;
extern const char* const PHYSICS_BAD_LIST;

// The family's registrar: world, fixture and instance rows, then the joint
// rows.
void Function_Physics_Init();
// The joint rows alone (physics_joint_functions.cpp).
void Physics_AddJointFunctions();
// The particle, particle group and particle system rows
// (physics_particle_functions.cpp).
void Physics_AddParticleFunctions();
