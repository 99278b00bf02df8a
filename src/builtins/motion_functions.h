// What the motion and collision built-ins share with each other and with
// the action library.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// Whether the coordinate lies within 0.001 of the nearest multiple of the
// grid size (halves to even); a size of 0 or less always passes.
bool Motion_OnGrid(double coordinate, double size);

// Moves the instance to a random place of the current room that keeps its
// box inside the room (the whole room without sprite and mask), snapped down
// to the grid on each axis whose size is above 0, and free of solid
// instances; up to `tries` candidates. It stays where it is when none is
// free, or when the room leaves no room for the box to move on an axis.
void Motion_MoveRandom(CInstance* self, float h, float v, int32_t tries);

// The path of a path argument, or null after the non-fatal report
// "Trying to assign to a non-existing path.".
class CPath;
CPath* Motion_PathArgument(int32_t index);

// The point-in-triangle test of point_in_triangle: barycentric from the
// first corner, in single precision; a point on the edge between the second
// and third corners is outside, on the other two inside.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
