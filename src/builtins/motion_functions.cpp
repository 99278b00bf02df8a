// The motion and motion-planning built-ins: setting and adding motion,
// snapping, wrapping, random places, paths, moving to contact or out of
// other instances, bouncing, the straight-line and potential-field planners
// and the motion grids. Each reads its arguments and hands them to the
// instance's setters or the game loop's routines (run/collision_queries.h,
// run/motion_planning.h, run/motion_grid.h) on the caller.
#include "builtins/motion_functions.h"

#include <cmath>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "builtins/instance_functions.h"
#include "core/instance.h"
#include "core/random.h"
#include "data/path.h"
#include "data/sprite.h"
#include "run/collision_queries.h"
#include "run/commands.h"
#include "run/motion_grid.h"
#include "run/motion_planning.h"
#include "run/room_run.h"

namespace {

// Turns script calls into motion of the calling instance, mostly as thin wrappers that pick
// arguments by position and pass them to the game loop's routines. Variants that differ in one
// flag or one routine share a template, and the table in Motion_AddFunctions chooses the
// instantiation for each script name. Functions that fill a path first resolve it with
// Motion_PathArgument, which reports a missing one. The real work done here is wrapping at the
// room's edges and the search for a random free place, and both move the instance through
// SetPosition.
constexpr int32_t kMoveRandomTries = 100;
// move_contact takes only a direction, so this stands in for the distance that the other contact
// functions get as an argument.
constexpr float kDefaultContactSteps = 1000.0f;

// ------------------------------------------------------------ motion

void F_MotionSet(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // No null check is needed here, because Direct_MotionSet returns on a null instance.
  Direct_MotionSet(self, a.Float(0), a.Float(1));
}

void F_MotionAdd(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  self->AddMotion(a.Float(0), a.Float(1));
}

void F_MoveTowardsPoint(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  Command_MoveTowardsPoint(self, a.Float(0), a.Float(1), a.Float(2));
}

void F_MoveSnap(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Direct_MoveSnap(self, a.Float(0), a.Float(1));
}

// Out through one side, in through the other, `margin` beyond the edge.
float Wrapped(float at, float size, float margin) {
  // The jump is size + 2 * margin, which keeps the overshoot. With size 640 and margin 16, -20
  // lies 4 outside the band -16..656 and becomes 652, 4 inside its far end; 660 becomes -12 in the
  // same way.
  if (at < -margin) return size + at + 2.0f * margin;
  // A position exactly on the limit stays. One call makes one jump, so an instance several room
  // widths away needs several calls to come back.
  if (at > size + margin) return at - size - 2.0f * margin;
  return at;
}

void F_MoveWrap(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  const float margin = a.Float(2);
  // Both axes are worked out in locals, so wrapping at a corner makes one move and not two.
  float x = self->x, y = self->y;
  if (a.Bool(0)) x = Wrapped(x, static_cast<float>(Run_RoomWidth()), margin);
  if (a.Bool(1)) y = Wrapped(y, static_cast<float>(Run_RoomHeight()), margin);
  // An instance that did not wrap gets no SetPosition call, so it is spared whatever work a
  // position change brings.
  if (x != self->x || y != self->y) self->SetPosition(x, y);
}

void F_MoveRandom(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Motion_MoveRandom(self, a.Float(0), a.Float(1), kMoveRandomTries);
}

void F_PathStart(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  // The order differs from the script's: argument 3 is passed negated in fifth place, and argument
  // 2 goes last.
  self->StartPath(a.Int32(0), a.Float(1), 1.0f, 0.0f, !a.Bool(3), a.Int32(2));
}

// Path -1 stops following before the speed is stored: the speed is made 0
// here, so the motion of the path ends with it.
void F_PathEnd(SValue*, CInstance* self, CInstance*, int, SValue*) {
  if (self == nullptr) return;
  self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
  self->SetPathSpeed(0.0f);
}

// ------------------------------------------------------------ contact

template <bool kAll>
void F_MoveContactTo(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Command_MoveContact(self, a.Float(0), a.Float(1), kAll);
}

// Into contact with solid instances when free of them, else out of them.
void F_MoveContact(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const float direction = BuiltinArgs(argc, args).Float(0);
  // The test is made at the instance's present position, and its outcome decides the routine:
  // approach when free, back out when already overlapping.
  if (Command_PlaceFree(self, self->x, self->y))
    Command_MoveContact(self, direction, kDefaultContactSteps, false);
  else
    Command_MoveOutside(self, direction, kDefaultContactSteps, false);
}

template <bool kAll>
void F_MoveOutside(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Command_MoveOutside(self, a.Float(0), a.Float(1), kAll);
}

template <bool kAll>
void F_MoveBounce(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  // kAll is false for both move_bounce and move_bounce_solid, which are two names for one
  // function, and true for move_bounce_all.
  Command_MoveBounce(self, BuiltinArgs(argc, args).Bool(0), kAll);
}

// ------------------------------------------------------------ planning

// The target and check-all flag of the planners' last argument: check all
// (every instance, -3) or an object.
struct SPlanTarget {
  int32_t target;
  bool checkAll;
};
template <bool kObject>
SPlanTarget PlanTarget(const BuiltinArgs& a, int i) {
  // The same script argument has two meanings: an object to avoid in the _object variants, where
  // checkAll is false, and a true or false flag in the others. Argument 3 of mp_linear_step with
  // value 1 therefore gives {-3, true}, while mp_linear_step_object with 1 gives {1, false}.
  if (kObject) return {a.Int32(i), false};
  return {-3, a.Bool(i)};
}

// The step routine is a template argument, so the linear and the potential planner share this
// body; a further planner needs exactly this signature to fit.
template <bool kObject, bool (*Step)(CInstance*, float, float, float, int32_t, bool)>
void F_PlanStep(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  const SPlanTarget t = PlanTarget<kObject>(a, 3);
  Result_SetTruth(result, Step(self, a.Float(0), a.Float(1), a.Float(2), t.target, t.checkAll));
}

template <bool kObject>
void F_LinearPath(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CPath* path = Motion_PathArgument(a.Int32(0));
  // The path was looked up first, so a bad index is reported even when there is no calling
  // instance. In both cases the result is left unset.
  if (path == nullptr || self == nullptr) return;
  const SPlanTarget t = PlanTarget<kObject>(a, 4);
  Result_SetTruth(result, Motion_LinearPath(self, path, a.Float(1), a.Float(2), a.Float(3), t.target, t.checkAll));
}

template <bool kObject>
void F_PotentialPath(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CPath* path = Motion_PathArgument(a.Int32(0));
  if (path == nullptr || self == nullptr) return;
  // The target is argument 5 here and argument 4 in F_LinearPath, because this planner takes one
  // more number before it.
  const SPlanTarget t = PlanTarget<kObject>(a, 5);
  Result_SetTruth(result, Motion_PotentialPath(self, path, a.Float(1), a.Float(2), a.Float(3), a.Float(4), t.target,
                                               t.checkAll));
}

void F_PotentialSettings(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Motion_PotentialSettings(a.Float(0), a.Float(1), a.Float(2), a.Bool(3));
}

// ------------------------------------------------------------ motion grids

void F_GridCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Grid_Create(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4), a.Int32(5)));
}

// Making the routine a template argument gives each use its own function with the built-in
// signature, which the table needs; a routine chosen at run time would have no place in a row.
template <void (*Act)(int32_t)>
void F_GridAct(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Act(BuiltinArgs(argc, args).Int32(0));
}

// Argument 0 is the grid, followed by the two cell coordinates. Reading a cell needs a result, so
// F_GridGetCell is written out separately.
template <void (*Act)(int32_t, int32_t, int32_t)>
void F_GridCell(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Act(a.Int32(0), a.Int32(1), a.Int32(2));
}

void F_GridGetCell(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Grid_GetCell(a.Int32(0), a.Int32(1), a.Int32(2)));
}

template <void (*Act)(int32_t, int32_t, int32_t, int32_t, int32_t)>
void F_GridRectangle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Act(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4));
}

void F_GridAddInstances(SValue*, CInstance* self, CInstance* other, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t grid = a.Int32(0);
  const bool precise = a.Bool(2);
  // The loop runs over one gathered list of instances, and the grid and the precise flag were read
  // once before it, so each instance is added under the same settings.
  for (CInstance* instance : Instance_GatherTargets(a.Int32(1), self, other)) Grid_AddInstance(grid, instance, precise);
}

void F_GridPath(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Here the path is argument 1 and the grid argument 0, unlike the other path planners, which
  // take the path first.
  CPath* path = Motion_PathArgument(a.Int32(1));
  if (path == nullptr) return;
  Result_SetTruth(result, Grid_Path(a.Int32(0), path, a.Int32(2), a.Int32(3), a.Int32(4), a.Int32(5), a.Bool(6)));
}

// Registered with one argument: the ds_grid is copied into only when given.
void F_GridToDsGrid(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (a.Has(1)) Grid_ToDsGrid(a.Int32(0), a.Int32(1));
}

}  // namespace

bool Motion_OnGrid(double coordinate, double size) {
  // A size of 0 or less means no grid on that axis, so any coordinate is on it. Otherwise the
  // distance to the nearest multiple decides: with size 16, 48.0004 is 0.0004 away from 48 and
  // passes, while 50 is 2 away and does not. The tolerance absorbs rounding from float positions.
  return size <= 0.0 || std::fabs(coordinate - std::nearbyint(coordinate / size) * size) < 0.001;
}

void Motion_MoveRandom(CInstance* self, float h, float v, int32_t tries) {
  if (self == nullptr) return;
  const int32_t width = Run_RoomWidth(), height = Run_RoomHeight();
  int32_t left = 0, right = width, top = 0, bottom = height;
  // Without a sprite or a mask there is no box to fit, so the origin may be drawn from the whole
  // room.
  if (Sprite_Exists(self->sprite_index) || Sprite_Exists(self->mask_index)) {
    // The edges read below must belong to the present position, so a stale box is recomputed
    // first.
    if (self->m_bboxDirty != 0) self->ComputeBoundingBox(true);
    const SBoundingBox& box = self->m_bbox;
    // Limits are set for the origin so that the box fits in the room. In a room 640 wide, an
    // instance at x = 100 with a box from 90 to 120 gets left = 10 and right = 640 + 100 - 120 =
    // 620: at 10 the box starts at 0, and at 620 it ends at 640.
    left = static_cast<int32_t>(std::lround(self->x - static_cast<float>(box.left)));
    right = static_cast<int32_t>(std::lround(static_cast<float>(width) + self->x - static_cast<float>(box.right)));
    top = static_cast<int32_t>(std::lround(self->y - static_cast<float>(box.top)));
    bottom = static_cast<int32_t>(std::lround(static_cast<float>(height) + self->y - static_cast<float>(box.bottom)));
  }
  // An empty range leaves no draw to make: the instance stays.
  if (right == left || bottom == top) return;
  for (int32_t n = 0; n < tries; ++n) {
    // Each try draws x and then y in separate statements, which fixes the order. Swapping them, or
    // drawing only one, would give other places from the same random sequence.
    float x = static_cast<float>(left + static_cast<int32_t>(Random_IntBelow(right - left)));
    float y = static_cast<float>(top + static_cast<int32_t>(Random_IntBelow(bottom - top)));
    // Rounds down to the grid after the draw: 77 with h = 32 becomes 2 * 32 = 64. A step of 0 or
    // less leaves that axis as drawn.
    if (h > 0.0f) x = std::floor(x / h) * h;
    if (v > 0.0f) y = std::floor(y / v) * v;
    // The test uses the rounded place, since that is where the instance would go. When no try
    // finds a free place, the loop runs out and the instance stays where it was.
    if (Command_PlaceFree(self, x, y)) {
      self->SetPosition(x, y);
      return;
    }
  }
}

CPath* Motion_PathArgument(int32_t index) {
  CPath* path = Path_Data(index);
  // The report does not replace the check in the caller: null is still returned, and each caller
  // has to leave before it uses the path.
  if (path == nullptr) Builtin_ReportError("Trying to assign to a non-existing path.");
  return path;
}

void Direct_MoveSnap(CInstance* self, float h, float v) { Command_MoveSnap(self, h, v); }

void Direct_MotionSet(CInstance* self, float direction, float speed) {
  // Accepting null here serves the script row as well, which passes its caller on unchecked.
  if (self == nullptr) return;
  self->SetDirection(direction);
  self->SetSpeed(speed);
}

void Motion_AddFunctions() {
  constexpr uint8_t F = 1;
  // Each row needs a concrete function, so the templates are instantiated here: the bool picks
  // solid or all, or flag or object, and the pointer picks the planner or grid routine. A mix-up
  // between neighbouring rows still compiles, because all of these functions have the same type.
  static constexpr SBuiltinRow kRows[] = {
      {"motion_set", &F_MotionSet, 2, 0},
      {"motion_add", &F_MotionAdd, 2, 0},
      {"move_towards_point", &F_MoveTowardsPoint, 3, 0},
      {"move_snap", &F_MoveSnap, 2, 0},
      {"move_wrap", &F_MoveWrap, 3, 0},
      {"move_random", &F_MoveRandom, 2, 0},
      {"path_start", &F_PathStart, 4, 0},
      {"path_end", &F_PathEnd, 0, 0},
      {"move_contact", &F_MoveContact, 1, 0},
      {"move_contact_solid", &F_MoveContactTo<false>, 2, 0},
      {"move_contact_all", &F_MoveContactTo<true>, 2, 0},
      {"move_outside_solid", &F_MoveOutside<false>, 2, 0},
      {"move_outside_all", &F_MoveOutside<true>, 2, 0},
      {"move_bounce", &F_MoveBounce<false>, 1, 0},
      {"move_bounce_solid", &F_MoveBounce<false>, 1, 0},
      {"move_bounce_all", &F_MoveBounce<true>, 1, 0},
      {"mp_linear_step", &F_PlanStep<false, &Motion_LinearStep>, 4, 0},
      {"mp_linear_step_object", &F_PlanStep<true, &Motion_LinearStep>, 4, 0},
      {"mp_linear_path", &F_LinearPath<false>, 5, F},
      {"mp_linear_path_object", &F_LinearPath<true>, 5, F},
      {"mp_potential_settings", &F_PotentialSettings, 4, 0},
      {"mp_potential_step", &F_PlanStep<false, &Motion_PotentialStep>, 4, 0},
      {"mp_potential_step_object", &F_PlanStep<true, &Motion_PotentialStep>, 4, 0},
      {"mp_potential_path", &F_PotentialPath<false>, 6, F},
      {"mp_potential_path_object", &F_PotentialPath<true>, 6, F},
      {"mp_grid_create", &F_GridCreate, 6, F},
      {"mp_grid_destroy", &F_GridAct<&Grid_Destroy>, 1, F},
      {"mp_grid_clear_all", &F_GridAct<&Grid_ClearAll>, 1, F},
      {"mp_grid_clear_cell", &F_GridCell<&Grid_ClearCell>, 3, F},
      {"mp_grid_clear_rectangle", &F_GridRectangle<&Grid_ClearRectangle>, 5, F},
      {"mp_grid_add_cell", &F_GridCell<&Grid_AddCell>, 3, F},
      {"mp_grid_get_cell", &F_GridGetCell, 3, F},
      {"mp_grid_add_rectangle", &F_GridRectangle<&Grid_AddRectangle>, 5, F},
      {"mp_grid_add_instances", &F_GridAddInstances, 3, F},
      {"mp_grid_path", &F_GridPath, 7, F},
      {"mp_grid_draw", &F_GridAct<&Grid_Draw>, 1, F},
      {"mp_grid_to_ds_grid", &F_GridToDsGrid, 1, F},
  };
  Function_AddRows(kRows);
}
