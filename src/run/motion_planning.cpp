// The linear and potential planners.
#include "run/motion_planning.h"

#include <cmath>

#include "core/instance.h"
#include "data/path.h"
#include "run/collision_queries.h"

namespace {

// Moves an instance towards a goal, either straight (linear) or by steering round what is in the
// way (potential). The step functions move the instance itself by one step and return true once
// the goal is within reach. The path functions run those steps repeatedly on the real instance,
// record each position in a CPath, and rely on SavedPlace to put the instance back on every
// return. Motion_PlaceFree decides for both planners whether a place can be entered, and potential
// steps share the settings last given to Motion_PotentialSettings.
constexpr float kMotionPlanningPi = 3.1415927410125732f;
constexpr float kPointSpeed = 100.0f;
constexpr int32_t kStepsWithoutProgress = 100;

SPotentialSettings s_settings;

float MotionPlanningDistance(const CInstance* self, float x, float y) {
  const float dx = x - self->x, dy = y - self->y;
  return std::sqrt(dx * dx + dy * dy);
}

// Exact comparison works because the last step sets the position to the goal's own coordinates
// instead of a computed sum.
bool AtGoal(const CInstance* self, float x, float y) { return self->x == x && self->y == y; }

void MoveTowards(CInstance* self, float x, float y) {
  // The direction is worked out from the old position, so it must be set before the move.
  self->SetDirection(Motion_PointDirection(self->x, self->y, x, y));
  self->SetPosition(x, y);
}

// A path cleared, straight and open, starting at the instance.
void StartPath(CPath* path, const CInstance* self) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(self->x, self->y, kPointSpeed);
}

// The instance's place and direction, put back when the plan is done.
class SavedPlace {
 public:
  explicit SavedPlace(CInstance* self) : m_self(self), m_x(self->x), m_y(self->y), m_direction(self->direction) {}
  // Running in the destructor covers the early returns of the planners too; the instance must
  // outlive this object.
  ~SavedPlace() {
    m_self->SetPosition(m_x, m_y);
    m_self->SetDirection(m_direction);
  }
  SavedPlace(const SavedPlace&) = delete;
  SavedPlace& operator=(const SavedPlace&) = delete;

 private:
  CInstance* m_self;
  float m_x, m_y, m_direction;
};

// Into [0, 360); fmod keeps angles of any size exact where adding or
// subtracting 360 one turn at a time could never get there.
float Wrap360(float angle) {
  float wrapped = std::fmod(angle, 360.0f);
  // fmod keeps the sign of its first argument: -30 stays -30 and becomes 330 here.
  if (wrapped < 0.0f) wrapped += 360.0f;
  // A tiny negative angle plus 360 can round to exactly 360, which this turns into 0.
  if (wrapped >= 360.0f) wrapped -= 360.0f;
  return wrapped;
}

// A plan towards a goal or with a step that is not a finite number would
// never end.
bool FinitePlan(float x, float y, float stepSize) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(stepSize);
}

float AtLeastOne(float value) { return value < 1.0f ? 1.0f : value; }

}  // namespace

void Motion_PotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool onSpot) {
  // The lower bound of 1 on the rotation step also guarantees that the search over offsets in
  // Motion_PotentialStep ends.
  s_settings.maxRotation = AtLeastOne(maxRotation);
  s_settings.rotationStep = AtLeastOne(rotationStep);
  s_settings.lookAhead = AtLeastOne(lookAhead);
  s_settings.onSpot = onSpot;
}

const SPotentialSettings& Motion_GetPotentialSettings() { return s_settings; }

bool Motion_PlaceFree(CInstance* self, float x, float y, int32_t target, bool checkAll) {
  // A target other than -3 is tested by itself and checkAll is ignored; -3 leaves the choice
  // between the two general tests to checkAll.
  if (target != -3) return !Command_PlaceMeeting(self, target, x, y);
  return checkAll ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  // Vertical directions are returned as exact values, free of rounding, and two equal points give
  // 0.
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  const float a = std::atan2(dy, dx) * 180.0f / kMotionPlanningPi;
  // Screen y grows downwards while directions turn counter-clockwise, hence the flip: dx 1, dy -1
  // gives atan2 -45 and so 45; dx -1, dy 1 gives 135 and so 225.
  return a <= 0.0f ? -a : 360.0f - a;
}

float Motion_AngleDifference(float a, float b) {
  a = Wrap360(a);
  b = Wrap360(b);
  const float d = std::fabs(b - a);
  // Takes the shorter way round: 350 and 10 differ by 340, which gives 20.
  return d <= 180.0f ? d : 360.0f - d;
}

// ------------------------------------------------------------------ linear

bool Motion_LinearStep(CInstance* self, float x, float y, float stepSize, int32_t target, bool checkAll) {
  if (self == nullptr) return false;
  if (AtGoal(self, x, y)) return true;
  const float distance = MotionPlanningDistance(self, x, y);
  float nx = x, ny = y;
  const bool reached = stepSize >= distance;
  if (!reached) {
    // Goes stepSize along the straight line: from (0, 0) to (30, 40) the distance is 50, so a step
    // of 10 lands on (6, 8).
    nx = self->x + (x - self->x) * stepSize / distance;
    ny = self->y + (y - self->y) * stepSize / distance;
  }
  if (Motion_PlaceFree(self, nx, ny, target, checkAll)) MoveTowards(self, nx, ny);
  // Tells whether this step covers the remaining distance, not whether the instance was moved.
  return reached;
}

bool Motion_LinearPath(CInstance* self, CPath* path, float x, float y, float stepSize, int32_t target,
                       bool checkAll) {
  // Written as !(stepSize > 0) so that a NaN is refused along with zero and negative steps.
  if (self == nullptr || path == nullptr || !(stepSize > 0.0f) || !FinitePlan(x, y, stepSize)) return false;
  SavedPlace saved(self);
  StartPath(path, self);
  float lastX = self->x, lastY = self->y;
  while (!Motion_LinearStep(self, x, y, stepSize, target, checkAll)) {
    // An unchanged position means the step was blocked, and repeating it would give the same
    // result without end. The points gathered so far stay in the path.
    if (self->x == lastX && self->y == lastY) return false;
    path->AddPoint(self->x, self->y, kPointSpeed);
    lastX = self->x;
    lastY = self->y;
  }
  // The step that returns true leaves the loop before its point is added, so the goal is added
  // here.
  path->AddPoint(x, y, kPointSpeed);
  return true;
}

// ------------------------------------------------------------------ potential

bool Motion_PotentialTryDir(float d, CInstance* self, float stepSize, int32_t target, bool checkAll) {
  // Limits the turn from the current direction, not from the direction of the goal.
  if (Motion_AngleDifference(d, self->direction) > s_settings.maxRotation) return false;
  const float r = d * kMotionPlanningPi / 180.0f;
  // The sine is negated because y grows downwards, so 90 degrees points up.
  const float ux = std::cos(r), uy = -std::sin(r);
  // The look-ahead is counted in steps: 3 with a step of 4 tests 12 away. Both that place and the
  // next step must be free before anything on the instance changes.
  const float ahead = s_settings.lookAhead * stepSize;
  if (!Motion_PlaceFree(self, self->x + ux * ahead, self->y + uy * ahead, target, checkAll)) return false;
  const float sx = self->x + ux * stepSize, sy = self->y + uy * stepSize;
  if (!Motion_PlaceFree(self, sx, sy, target, checkAll)) return false;
  self->SetDirection(d);
  self->SetPosition(sx, sy);
  return true;
}

bool Motion_PotentialStep(CInstance* self, float x, float y, float stepSize, int32_t target, bool checkAll) {
  if (self == nullptr) return false;
  if (AtGoal(self, x, y)) return true;
  if (stepSize >= MotionPlanningDistance(self, x, y)) {
    if (Motion_PlaceFree(self, x, y, target, checkAll)) MoveTowards(self, x, y);
    return true;
  }
  const float goal = Motion_PointDirection(self->x, self->y, x, y);
  // Fans out from the goal's direction to both sides: for 90 with a rotation step of 10 it tries
  // 90, then 80 and 100, then 70 and 110. The first direction that works is taken, so the smallest
  // detour wins.
  for (float offset = 0.0f; offset < 180.0f; offset += s_settings.rotationStep) {
    if (Motion_PotentialTryDir(goal - offset, self, stepSize, target, checkAll)) return false;
    if (Motion_PotentialTryDir(goal + offset, self, stepSize, target, checkAll)) return false;
  }
  // With no way open, turning in place brings other directions within maxRotation for the next
  // step.
  if (s_settings.onSpot) self->SetDirection(self->direction + s_settings.maxRotation);
  return false;
}

bool Motion_PotentialPath(CInstance* self, CPath* path, float x, float y, float stepSize, float factor,
                          int32_t target, bool checkAll) {
  if (self == nullptr || path == nullptr) return false;
  if (!(factor >= 1.0f) || !(stepSize > 0.0f) || !FinitePlan(x, y, stepSize) || !std::isfinite(factor)) return false;
  // Measured before the instance moves: a goal 100 away with factor 4 allows a path of 400.
  const float limit = MotionPlanningDistance(self, x, y) * factor;
  SavedPlace saved(self);
  StartPath(path, self);
  if (Motion_PotentialStep(self, x, y, stepSize, target, checkAll)) {
    path->AddPoint(x, y, kPointSpeed);
    return true;
  }
  float previous = path->GetLength();
  int32_t stalled = 0;
  for (;;) {
    path->AddPoint(self->x, self->y, kPointSpeed);
    const float length = path->GetLength();
    // Ends a plan that keeps moving but circles without arriving.
    if (length > limit) return false;
    // An unchanged length means the instance did not move, though it may have turned on the spot.
    // Up to 100 such steps in a row are allowed so that it can turn towards a way out; any
    // movement restarts the count.
    if (length == previous) {
      if (++stalled > kStepsWithoutProgress) return false;
    } else {
      stalled = 0;
    }
    previous = length;
    if (Motion_PotentialStep(self, x, y, stepSize, target, checkAll)) {
      path->AddPoint(x, y, kPointSpeed);
      return true;
    }
  }
}
