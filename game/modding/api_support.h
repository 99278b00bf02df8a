// Shared pieces of the mods' API scripts: object names as mods write them
// (without "obj_") and the instance a target names.
#pragma once

#include <cstdint>
#include <functional>

#include "core/instance.h"
#include "core/value.h"

namespace modding {

// The object index named "obj_" + name when it strictly descends from
// obj_gameobject, else noone (-4). A name that is not a string looks up
// "obj_" alone, which names nothing.
int32_t NameToObject(CInstance* self, CInstance* other, const SValue* name);

// A target that is a number, as the whole number a with block over it
// takes; false for a value that is no number (a name, nil, a table).
bool TargetNumber(const SValue* target, int32_t* selected);

// The live instance a target names, as a variable read of the target finds
// it: 100000 and up that instance, an object index its first instance (own
// or a descendant's, oldest first), -3 the first instance in the room.
// Null for a target that names no live instance.
CInstance* TargetInstance(CInstance* self, CInstance* other, const SValue* target);

// Visits the live instances of exactly that object (not its descendants'),
// oldest first, recounting them before each step as the instance list may
// change; `visit` returns false to stop.
void WalkExact(CInstance* self, CInstance* other, int32_t object, const std::function<bool(CInstance*)>& visit);

}  // namespace modding
