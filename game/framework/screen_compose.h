// The persistent controller's screen wipe, as the room change scripts see
// it. obj_persistent.transition holds the wipe's command: 0 idle, 1 cover
// and go to the next room, 2 cover and restart the room, -1 reveal, and
// kWipeGoto cover and go to the room goto() asked for. That room is held
// here, apart from the command, so that every room index (1 and 2 too) can
// be a target.
#pragma once

#include <cstdint>

#include "core/value.h"

namespace game {

inline constexpr double kWipeGoto = 3;

// The room index a value names: a number-like value holding a whole number
// of an existing room. False for anything else.
bool Wipe_RoomOf(const SValue* value, int32_t* room);

// Holds the target of the next kWipeGoto cover; -1 holds none.
void Wipe_SetGotoTarget(int32_t room);
int32_t Wipe_GotoTarget();

}  // namespace game
