// The sections of player_step_main that hand the hero to another action or
// change its posture (climbing, ducking, sliding, the charge moves, the
// ground-pound start, the feather glide and the wall slide), and its closing
// sections (skid dust, the takeoff trail, the dash gauge), with the helpers
// the ground pound, the slide and the wall-slide upkeep share with them.
#pragma once

#include "core/instance.h"

namespace game::hero {

// The climbing entries; false when the hero touches a hanging climb with a
// solid in its head row, which ends player_step_main for this step.
bool ClimbEntry(CInstance* self, CInstance* other);
// Ducking, the cool slide, the slope slide and standing up, on the ground.
void DuckAndSlide(CInstance* self, CInstance* other);
// The charge counted while ducking in place, and its slide and jump.
void Charge(CInstance*& self, CInstance*& other);
// The ground pound started in the air.
void PoundEntry(CInstance* self, CInstance* other);
// The feather's slow fall and the start of a wall slide.
void GlideAndWallSlide(CInstance* self, CInstance* other);
// The dust while skidding and the trail of a takeoff.
void SkidDust(CInstance*& self, CInstance*& other);
// The gauge that fills at running speed on the ground, and the run mode.
void DashGauge(CInstance*& self, CInstance*& other);

// Both probes of the facing side touch obj_solid: the hero clings there.
bool WallOnFacingSide(CInstance* self, CInstance* other);
// The cool slide at speed towards `facing` (1 right, -1 left; 0 keeps the
// facing the hero has): the "slide" sound, action 4, the slide's frames
// from the first.
void StartCoolSlide(CInstance* self, CInstance* other, double facing);
// A spark of obj_smoke at (x, y), facing as the hero, drawn in front of the
// other smoke.
void Spark(CInstance*& self, CInstance*& other, double x, double y, int32_t sprite);

}  // namespace game::hero
