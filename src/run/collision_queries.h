// The collision and location queries behind the collision, place, position,
// instance and move built-ins: is there an instance at a point, in a shape,
// on a line; would an instance meet another if it stood elsewhere; which
// instance is nearest or furthest; how many instances an object has; move
// until contact or outside, or bounce.
//
// Targets: -3 every instance (the current room's active list, in order); an
// object index below 100000 (its recursive instance list: its own and its
// descendants' instances, in the order they were added); 100000 and above
// one instance id. Self (-1), other (-2) and none (-4) are resolved by the
// built-ins first. Deactivated and marked instances are never candidates.
//
// The rectangle, line, place and position-meeting queries search the
// collision tree when it is on and built and the target is every instance
// or an object with enough instances (Collision_ObjectQueryMode); their
// first hit is then the first in tree order. Every other query walks the
// lists. The walks of the shape, position and placement queries over all
// instances or an object go through the spatial index of instances
// (run/instance_index.h) when it serves them: the same instances in the
// same order, less those whose boxes lie outside the shape's area.
//
// Main thread only: the queries share g_CollisionQuery and its results.
#pragma once

#include <cstdint>

#include "run/collision_tree.h"

class CInstance;
class CObject;

// 2 walk the lists, 1 search the tree, -1 the object does not exist (the
// query finds nothing). *object gets the object of an object target.
int32_t Collision_ObjectQueryMode(int32_t target, CObject** object);
// The tree search along a segment: its coordinates truncated, started at
// the end with the smaller x; the number of entries handed to the callback.
int32_t Collision_LineSearch(const CCollisionTree* tree, float x1, float y1, float x2, float y2,
                             CCollisionTree::Callback callback, void* context);

// The first candidate that meets the shape (precise or not); null for none.
// With notMe the caller is left out.
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe);
// The ellipse inscribed in the rectangle.
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe);

// The first candidate whose mask contains the point (always precise).
CInstance* Command_InstancePosition(float x, float y, int32_t target);
// Whether Command_InstancePosition finds one.
bool Command_PositionEmpty(float x, float y, int32_t target);
// The same, through the tree (the point truncated) when the query mode
// says so; false for an object that does not exist.
bool Command_PositionMeeting(float x, float y, int32_t target);

// The first candidate the instance would meet (precise) standing at (x, y);
// the instance is moved there and back.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target);
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
// No instance at all / no solid instance would be met at (x, y).
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);

// The candidate whose position is nearest to (furthest from) the point; on
// equal distances the earlier one. Every instance or an object only (an id
// finds none).
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// Live instances of the target; for an object also those changed into
// exactly that object during the current stage and not yet in its lists.
int32_t Command_InstanceNumber(int32_t target);

// Every live instance of the room whose mask contains the point is
// destroyed (as instance_destroy does) / changed into the object.
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t object, bool perform);

// Moves in unit steps along the direction (at most the maximum distance
// rounded, or 1000 when it is 0 or less) while the next place is free
// (against every instance when all, else solid ones); nothing when the
// current place is not free.
void Command_MoveContact(CInstance* self, float direction, float maximum, bool all);
// Steps along the direction until the place is free, at most the same
// count; whether the last place tested is free.
bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all);
// Reverses the speed components that would collide, or with advanced turns
// the direction towards the free directions around it.
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
