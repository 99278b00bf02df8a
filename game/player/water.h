// The hero's water section of the per-step upkeep, called by
// player_step_general between the ceiling contact and the wall escape.
#pragma once

#include "core/instance.h"

namespace game::hero {

// Switches the hero into swimming (action 7) when the top row of its box is
// under water, and out of it again: by a jump through the surface, or by
// walking out of the water onto ground.
void WaterEntryExit(CInstance*& self, CInstance*& other);

}  // namespace game::hero
