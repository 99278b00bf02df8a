// What the ridden companion's sources share: whether its mouth holds
// something, and the pose half of its End Step.
#pragma once

#include "core/instance.h"

namespace game::ob {

bool MouthFull(CInstance* self);
// The sprite, frame and frame speed for the hero's state, the lick and the
// mouth, or the pipe poses while the hero travels through a pipe.
void MountPose(CInstance* self, CInstance* other);

}  // namespace game::ob
