// The collision and position built-ins: which instance covers a point or
// meets a shape, what the caller would meet standing elsewhere, whether a
// place is free, distances from the caller, and the geometry tests on plain
// numbers. The instance tests and the list and tree walks are the command
// layer's (run/collision_queries.h); these read the arguments, resolve self
// and other where the built-in does, and shape the results.
#include <cmath>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "builtins/instance_functions.h"
#include "builtins/motion_functions.h"
#include "core/instance.h"
#include "run/collision_queries.h"

namespace {

// Passed to Result_SetInstance along with the query's answer by the built-ins that return an
// instance, so they all share one "nothing found" value. ResolveSelfOther uses the same number, as
// an integer, for a missing self or other.
constexpr double kNoone = -4.0;
// Starting value of the nearest-distance search in distance_to_object, and so also its answer when
// there is no caller or no target other than the caller.
constexpr double kNoDistance = 1000000.0;

// ------------------------------------------------------------ shapes

void F_CollisionPoint(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetInstance(result, Command_CollisionPoint(self, a.Float(0), a.Float(1), a.Int32(2), a.Bool(3), a.Bool(4)),
                     kNoone);
}

// The four-corner shapes: rectangle, ellipse and line.
template <CInstance* (*Query)(CInstance*, float, float, float, float, int32_t, bool, bool)>
void F_CollisionShape(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  // The query is a template argument, so each row of the table gets its own function with the
  // plain built-in signature; a query used here must match that parameter list exactly. The
  // corners go through in the order the script gave them.
  const BuiltinArgs a(argc, args);
  Result_SetInstance(
      result, Query(self, a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Int32(4), a.Bool(5), a.Bool(6)), kNoone);
}

// The ellipse inside the circle's square.
void F_CollisionCircle(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Centre (10, 20) with radius 5 becomes the corners (5, 15) and (15, 25).
  const float x = a.Float(0), y = a.Float(1), r = a.Float(2);
  Result_SetInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, a.Int32(3), a.Bool(4), a.Bool(5)),
                     kNoone);
}

// ------------------------------------------------------------ points and places

void F_InstancePosition(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetInstance(result, Command_InstancePosition(a.Float(0), a.Float(1), a.Int32(2)), kNoone);
}

void F_InstancePlace(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetInstance(result, Command_InstancePlace(self, a.Float(0), a.Float(1), a.Int32(2)), kNoone);
}

void F_PositionEmpty(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The command answers whether an instance covers the point.
  Result_SetTruth(result, !Command_PositionEmpty(a.Float(0), a.Float(1), -3));
}

void F_PositionMeeting(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  // Goes through Direct_PositionMeeting, so the built-in and direct callers resolve self and other
  // in the same way. The answer is stored with Result_SetBool, where the place tests below use
  // Result_SetTruth.
  const BuiltinArgs a(argc, args);
  Result_SetBool(result, Direct_PositionMeeting(self, other, a.Float(0), a.Float(1), a.Int32(2)));
}

// -1 and -2 as the ids of self and other; -4 for either when it is missing.
int32_t ResolveSelfOther(int32_t target, const CInstance* self, const CInstance* other) {
  // Any other target passes through unchanged, a -4 from the script included, so callers need only
  // compare with -4 to catch both that and a missing instance.
  if (target == -1) return self != nullptr ? self->id : -4;
  if (target == -2) return other != nullptr ? other->id : -4;
  return target;
}

void F_PlaceMeeting(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t target = ResolveSelfOther(a.Int32(2), self, other);
  // The self test is still needed after the resolving: a missing self turns only target -1 into
  // -4, while an object or instance target would reach the command with a null caller.
  Result_SetTruth(result, target != -4 && self != nullptr && Command_PlaceMeeting(self, target, a.Float(0), a.Float(1)));
}

template <bool (*Test)(CInstance*, float, float)>
void F_PlaceTest(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  // Without a caller the answer is false and the test is not run, so the tests plugged in here may
  // rely on a non-null instance.
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, self != nullptr && Test(self, a.Float(0), a.Float(1)));
}

void F_PlaceSnapped(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, self != nullptr && Motion_OnGrid(self->x, a.Real(0)) && Motion_OnGrid(self->y, a.Real(1)));
}

// ------------------------------------------------------------ distances

// The gap from a coordinate to the span [low, high]; 0 inside it.
template <class T>
T Gap(T value, T low, T high) {
  // The gap is signed: for the span 0 to 10, 15 gives 5 and -3 gives -3. The caller squares it, so
  // the sign drops out. Both ends count as inside.
  if (value > high) return value - high;
  if (value < low) return value - low;
  return 0;
}

void F_DistanceToPoint(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  // Without a caller the result is left as it arrives, unlike distance_to_object, which then
  // answers 1000000.
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  // The box is cached on the instance and must be brought up to date before it is read, or the
  // distance would be measured from where the caller used to be.
  if (self->m_bboxDirty != 0) self->ComputeBoundingBox(true);
  const SBoundingBox& box = self->m_bbox;
  // The type is spelled out because the argument is a float and the box edges are integers, which
  // would not deduce to one T. With a box of 0 to 31 both ways, the point (34, 35) has gaps 3 and
  // 4 and distance 5.
  const double dx = Gap<double>(a.Float(0), box.left, box.right);
  const double dy = Gap<double>(a.Float(1), box.top, box.bottom);
  Result_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  double best = kNoDistance;
  if (self != nullptr) {
    if (self->m_bboxDirty != 0) self->ComputeBoundingBox(true);
    const SBoundingBox mine = self->m_bbox;
    for (CInstance* at : Instance_GatherTargets(BuiltinArgs(argc, args).Int32(0), self, other)) {
      // When the caller is among the targets, its own box would give distance 0 and win every
      // time.
      if (at == self) continue;
      if (at->m_bboxDirty != 0) at->ComputeBoundingBox(true);
      const SBoundingBox& box = at->m_bbox;
      // Box to box in integers: the other's near side against the caller's far one.
      int64_t dx = 0, dy = 0;
      // Widened to 64 bits before subtracting, so far-apart boxes do not overflow. With the caller
      // spanning 0 to 31, a box from 40 to 50 gives 9 and one from -20 to -5 gives -5; spans that
      // touch or overlap leave 0.
      if (box.left > mine.right) dx = int64_t{box.left} - mine.right;
      else if (box.right < mine.left) dx = int64_t{box.right} - mine.left;
      if (box.top > mine.bottom) dy = int64_t{box.top} - mine.bottom;
      else if (box.bottom < mine.top) dy = int64_t{box.bottom} - mine.top;
      // The root is taken in single precision. Since only a smaller distance replaces the best,
      // the answer never exceeds 1000000.
      const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
      if (distance < best) best = distance;
    }
  }
  Result_SetReal(result, best);
}

// ------------------------------------------------------------ geometry

bool Inside(float px, float py, float x1, float y1, float x2, float y2) {
  // Edges count as inside. The first corner must be the lower one on both axes, otherwise no point
  // passes; the rectangle tests go through Ordered first, while point_in_rectangle hands over its
  // corners as given.
  return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

void F_PointInRectangle(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, Inside(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5)));
}

void F_PointInTriangle(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, Geometry_PointInTriangle(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4),
                                                   a.Float(5), a.Float(6), a.Float(7)));
}

void F_PointInCircle(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float dx = a.Float(0) - a.Float(2), dy = a.Float(1) - a.Float(3);
  // A point exactly on the circle counts: offsets 3 and 4 with radius 5 give true. A negative
  // radius matches nothing, as the root is never below 0.
  Result_SetTruth(result, a.Float(4) >= std::sqrt(dx * dx + dy * dy));
}

struct SRect {
  float left, top, right, bottom;
};

SRect Ordered(float x1, float y1, float x2, float y2) {
  // Lets scripts name any two opposite corners: (10, 8) and (2, 4) become left 2, top 4, right 10,
  // bottom 8. Inside and Crosses depend on this order.
  return {std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2)};
}

int32_t CornersInside(const SRect& corners, const SRect& area) {
  int32_t inside = 0;
  // Visits four combinations even when the rectangle has no width or height, so a single point
  // inside the area still counts as 4.
  for (float x : {corners.left, corners.right})
    for (float y : {corners.top, corners.bottom})
      if (Inside(x, y, area.left, area.top, area.right, area.bottom)) ++inside;
  return inside;
}

// A horizontal span of one inside the other's x range while its y range
// spans the other's: the two cross without a corner inside either.
bool Crosses(const SRect& a, const SRect& b) {
  return a.left >= b.left && a.right <= b.right && a.top <= b.top && a.bottom >= b.bottom;
}

void F_RectangleInRectangle(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const SRect source = Ordered(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
  const SRect destination = Ordered(a.Float(4), a.Float(5), a.Float(6), a.Float(7));
  const int32_t inside = CornersInside(source, destination);
  double answer = 0;
  // 1 means the source lies wholly in the destination, 2 that they overlap in some other way, 0
  // that they are apart. The order matters: a source of 0 to 10 both ways around a destination of
  // 2 to 4 has no corner inside it, and gets 2 from the reverse count.
  if (inside == 4) answer = 1;
  else if (inside > 0) answer = 2;
  else if (CornersInside(destination, source) > 0 || Crosses(source, destination) || Crosses(destination, source))
    answer = 2;
  Result_SetReal(result, answer);
}

void F_RectangleInTriangle(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float x1 = a.Float(0), y1 = a.Float(1), x2 = a.Float(2), y2 = a.Float(3);
  const float t[6] = {a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8), a.Float(9)};
  int32_t inside = 0;
  for (float x : {x1, x2})
    for (float y : {y1, y2})
      if (Geometry_PointInTriangle(x, y, t[0], t[1], t[2], t[3], t[4], t[5])) ++inside;
  // Four corners inside give 1, one to three give 2, none gives 0.
  Result_SetReal(result, inside == 4 ? 1 : inside > 0 ? 2 : 0);
}

void F_RectangleInCircle(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float x1 = a.Float(0), y1 = a.Float(1), x2 = a.Float(2), y2 = a.Float(3);
  const float cx = a.Float(4), cy = a.Float(5), r = a.Float(6);
  // Distances are compared squared, which saves the roots and makes the sign of the radius
  // irrelevant.
  const float r2 = r * r;
  // The point of the rectangle (taken as given) nearest the centre.
  const float nx = std::fmax(x1, std::fmin(cx, x2)) - cx;
  // Clamping the centre into the rectangle finds the nearest point. For the rectangle 0 to 10 both
  // ways, centre (13, 14) and radius 5, the offsets are -3 and -4; 25 is not below 25, so touching
  // counts and the answer is 2.
  const float ny = std::fmax(y1, std::fmin(cy, y2)) - cy;
  double answer = 0;
  if (!(r2 < nx * nx + ny * ny)) {
    // A circle is convex, so four corners within it mean the whole rectangle is.
    bool all = true;
    for (float x : {x1, x2})
      for (float y : {y1, y2}) all = all && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2;
    answer = all ? 1 : 2;
  }
  Result_SetReal(result, answer);
}

}  // namespace

bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float ax = x3 - x1, ay = y3 - y1;
  const float bx = x2 - x1, by = y2 - y1;
  const float qx = px - x1, qy = py - y1;
  const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
  const float ap = ax * qx + ay * qy, bp = bx * qx + by * qy;
  // A degenerate triangle makes d infinite and every comparison below fail.
  const float d = 1.0f / (aa * bb - ab * ab);
  // u and v are the point's weights along the edges from corner 1 to corners 3 and 2. For (0,0),
  // (10,0), (0,10) and the point (2,3) they are 0.3 and 0.2, so it is inside. At (5,5) they sum to
  // 1, which fails: the edge opposite corner 1 is excluded, while the two edges meeting there are
  // included. Winding does not matter.
  const float u = (bb * ap - ab * bp) * d;
  const float v = (aa * bp - ab * ap) * d;
  return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

bool Direct_PositionMeeting(CInstance* self, CInstance* other, float x, float y, int32_t target) {
  // A missing self or other ends here as false, without asking the command.
  const int32_t resolved = ResolveSelfOther(target, self, other);
  return resolved != -4 && Command_PositionMeeting(x, y, resolved);
}

void Collision_AddFunctions() {
  // The number after the function is its argument count and must cover the highest index the
  // function reads: rectangle_in_triangle reads 0 to 9 and is registered with 10.
  static constexpr SBuiltinRow kRows[] = {
      {"collision_point", &F_CollisionPoint, 5, 0},
      {"collision_rectangle", &F_CollisionShape<&Command_CollisionRectangle>, 7, 0},
      {"collision_circle", &F_CollisionCircle, 6, 0},
      {"collision_ellipse", &F_CollisionShape<&Command_CollisionEllipse>, 7, 0},
      {"collision_line", &F_CollisionShape<&Command_CollisionLine>, 7, 0},
      {"instance_position", &F_InstancePosition, 3, 0},
      {"instance_place", &F_InstancePlace, 3, 0},
      {"position_empty", &F_PositionEmpty, 2, 0},
      {"position_meeting", &F_PositionMeeting, 3, 0},
      {"place_free", &F_PlaceTest<&Command_PlaceFree>, 2, 0},
      {"place_empty", &F_PlaceTest<&Command_PlaceEmpty>, 2, 0},
      {"place_meeting", &F_PlaceMeeting, 3, 0},
      {"place_snapped", &F_PlaceSnapped, 2, 0},
      {"distance_to_point", &F_DistanceToPoint, 2, 0},
      {"distance_to_object", &F_DistanceToObject, 1, 0},
      {"point_in_rectangle", &F_PointInRectangle, 6, 0},
      {"point_in_triangle", &F_PointInTriangle, 8, 0},
      {"point_in_circle", &F_PointInCircle, 5, 0},
      {"rectangle_in_rectangle", &F_RectangleInRectangle, 8, 0},
      {"rectangle_in_triangle", &F_RectangleInTriangle, 10, 0},
      {"rectangle_in_circle", &F_RectangleInCircle, 7, 0},
  };
  Function_AddRows(kRows);
}
