// Grid-free motion planning: the linear planner steps straight at a goal
// and stops when blocked; the potential planner steers around obstacles by
// trying directions to either side of the goal's. Each comes as one step of
// the instance and as a path (the steps simulated and recorded, the
// instance put back where it was, facing its old direction).
//
// A place is free for the planners when, for an object or instance target,
// the instance would not meet it there; for every instance (-3), when it
// would meet no instance at all (check all) or no solid instance.
// Directions are degrees counter-clockwise with y pointing down.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// The potential planner's settings (kept for the whole run).
struct SPotentialSettings {
  float maxRotation = 30.0f;  // the largest turn from the current direction
  float rotationStep = 10.0f; // between tried directions
  float lookAhead = 3.0f;     // steps ahead that must also be free
  bool onSpot = true;         // turn by maxRotation when nothing works
};
// Each number below 1 becomes 1.
void Motion_PotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool onSpot);
const SPotentialSettings& Motion_GetPotentialSettings();

bool Motion_PlaceFree(CInstance* self, float x, float y, int32_t target, bool checkAll);
float Motion_PointDirection(float x1, float y1, float x2, float y2);
// The angle between two directions, 0 to 180.
float Motion_AngleDifference(float a, float b);

// One step of at most stepSize towards (x, y), taken only when the new place
// is free; true when the instance stood there or the goal lay within the
// step (even when that step was blocked).
bool Motion_LinearStep(CInstance* self, float x, float y, float stepSize, int32_t target, bool checkAll);
// The linear steps into the path (straight, open, speed 100); true when the
// goal was reached. False for no path or a step size of 0 or less, or when
// a step got nowhere (the path keeps the points so far).
bool Motion_LinearPath(CInstance* self, CPath* path, float x, float y, float stepSize, int32_t target,
                       bool checkAll);

// Moves one step in direction d when it turns at most maxRotation from the
// instance's direction and both the look-ahead place and the step place
// are free.
bool Motion_PotentialTryDir(float d, CInstance* self, float stepSize, int32_t target, bool checkAll);
bool Motion_PotentialStep(CInstance* self, float x, float y, float stepSize, int32_t target, bool checkAll);
// The potential steps into the path; false (the path keeps its points) for
// no path, a factor below 1, a step size of 0 or less, a path longer than
// the distance times the factor, or more than 100 steps without progress.
bool Motion_PotentialPath(CInstance* self, CPath* path, float x, float y, float stepSize, float factor,
                          int32_t target, bool checkAll);
