// What the scenery shares with the weather objects: the light fog's
// progress and the look it gives at that progress.
#pragma once

#include "core/instance.h"

namespace game::weather {

// How far the view has come from the light fog's start towards the room's
// right end: 0 at the start (and left of it), 1 at the end. Where the fog
// stands so far right that no way is left (the divisor not positive), the
// progress is 1 once the view's left edge is past the start, else 0.
double FogProgress(double view_x, double view_w, double room_w, double start_point);

// The light fog's drawing at progress p: the streaks' merge towards dark
// grey, their alpha, and the grey veil's alpha.
struct FogLook {
  double merge, streak_alpha, veil_alpha;
};
FogLook LightFogLook(double p);

}  // namespace game::weather
