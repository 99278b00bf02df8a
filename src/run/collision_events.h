// The collision event stage: finds the pairs of instances whose masks meet
// and of which one object has a collision event for the other's, moves
// solid instances back, raises the events on both, and moves solid
// instances on again. Without the collision tree it walks the object pair
// table; with it, it searches the tree around every instance that moved
// since the last stage (the pending-collision ring).
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// The stage (the game step runs it in rooms without a physics world).
void Collision_DoEvents();

// The tree-search callback: records (mover, found) unless found is the
// mover, neither object has a collision event for the other, or found
// already searched as a mover in this stage. Always goes on.
bool Collision_CollectPair(CInstance* found, void* mover);
// One pair found through the tree: handled when the masks still meet and
// neither is deactivated; the other instance then stays pending.
void Collision_HandlePair(CInstance* mover, CInstance* other);
// Appends to the pair list (doubling, at least 64).
void Collision_AddPair(CInstance* mover, CInstance* other);

// Whether either object has a collision event for the other, through their
// parents.
bool Collision_ObjectsCollide(const CInstance* a, const CInstance* b);

// The tree-path stage number (only grows).
extern int32_t g_CollisionPass;
// Frees the pair list and sets the pass number back to 0 (end of a run).
void Collision_FreePairs();
