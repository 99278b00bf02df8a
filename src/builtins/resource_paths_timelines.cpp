// The path and timeline rows of the "Resource.." family. A path recomputes
// its length and time after every change; a timeline keeps its moments
// sorted by time, a moment added by script holding the script index n as
// the entry 2n + 1.
#include <cstdint>

#include "builtins/resource_functions.h"
#include "data/path.h"
#include "data/timeline.h"

namespace {

// Gives null for an index that names no path, so each row tests the pointer before using it; the
// setters then do nothing, as the family's rules ask.
CPath* PathAt(const BuiltinArgs& a, int i) { return Path_Data(a.Int32(i)); }

// ---- paths

// A number read from the path, or `missing`.
template <auto Get, int missing = -1>
constexpr BuiltinFunction F_PathGet = &Resource_Get<&Path_Data, Get, missing>;

// These texts are named arrays because Resource_Delete takes its message as a template argument,
// and C++ does not accept a string literal there. Moving the text into the row itself would not
// compile.
constexpr char kPathDeleteMissing[] = "Trying to delete non-existing path.";
constexpr char kTimelineDeleteMissing[] = "Trying to delete non-existing timeline.";

void F_PathGetTime(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CPath* p = PathAt(a, 0);
  // The path's time is multiplied by the second argument as a double: a time of 50 with argument 2
  // gives 100. The -1 for a missing path is not scaled.
  Result_SetReal(result, p != nullptr ? static_cast<double>(p->GetTime()) * a.Float(1) : -1.0);
}

// Control point n's field; a number outside the points gives the default
// point (0, 0, speed 1); -1 for a missing path.
template <int field>
void F_PathGetPoint(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CPath* p = PathAt(a, 0);
  if (p == nullptr) {
    Result_SetReal(result, -1);
    return;
  }
  constexpr SPathPoint kDefault{0.0f, 0.0f, 1.0f};
  // GetPoint gives null for a number outside the points. On a path with 3 points, asking for the
  // speed of point 9 therefore ends at kDefault and gives 1, while a missing path has already
  // returned -1 above.
  const SPathPoint* point = p->GetPoint(a.Int32(1));
  if (point == nullptr) point = &kDefault;
  // `field` is fixed at compile time: 0 reads x, 1 reads y and any other value reads the speed, so
  // a new row with a mistyped number would silently give speeds.
  Result_SetReal(result, field == 0 ? point->x : field == 1 ? point->y : point->speed);
}

// The x, y or speed at a fraction of the computed path.
template <auto Get>
void F_PathGetAt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CPath* p = PathAt(a, 0);
  // The -1 for a missing path is also a possible coordinate, so a script that must tell the two
  // apart has to ask path_exists first.
  Result_SetReal(result, p != nullptr ? static_cast<double>(Get(*p, a.Float(1))) : -1.0);
}

void F_PathSetKind(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CPath* p = PathAt(a, 0)) p->SetKind(a.Int32(1));
}

void F_PathSetClosed(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CPath* p = PathAt(a, 0)) p->SetClosed(a.Bool(1));
}

void F_PathSetPrecision(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The precision goes on as given, as the kind does in F_PathSetKind; there is no range test at
  // this level, so any limit has to be kept by CPath.
  if (CPath* p = PathAt(a, 0)) p->SetPrecision(a.Int32(1));
}

void F_PathAdd(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, Path_Create()); }

void F_PathDuplicate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  // Unlike the getters, a missing path gives 0 here, together with a report.
  if (!Path_Exists(index)) {
    Builtin_ReportError("Trying to duplicate non-existing path.");
    Result_SetReal(result, 0);
    return;
  }
  Result_SetReal(result, Path_Duplicate(index));
}

void F_PathAssign(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t target = a.Int32(0), source = a.Int32(1);
  // Self-assignment is taken first so that it gets its own report only; its return value is
  // ignored, otherwise the general error below could follow as a second one. path_assign(3, 3)
  // stops here when path 3 exists, but falls through to "Error assigning a path." when it does
  // not.
  if (target == source && Path_Exists(source)) {
    Path_Assign(target, source);  // reports the assignment to itself
    return;
  }
  // The target is tested first, and the short circuit keeps Path_Assign from being called with a
  // missing one. A missing source is not tested here; it is reported only through a false result
  // of Path_Assign.
  if (!Path_Exists(target) || !Path_Assign(target, source)) Builtin_ReportError("Error assigning a path.");
}

void F_PathAppend(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CPath* p = PathAt(a, 0);
  const CPath* source = PathAt(a, 1);
  // Both paths are looked up before either test, and the target is tested first: when both are
  // missing, only the message about the target appears.
  if (p == nullptr) {
    Builtin_ReportError("Appending to non-existing path.");
    return;
  }
  if (source == nullptr) {
    Builtin_ReportError("Appending a non-existing path.");
    return;
  }
  p->Append(source);
}

void F_PathAddPoint(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CPath* p = PathAt(a, 0)) p->AddPoint(a.Float(1), a.Float(2), a.Float(3));
}

void F_PathInsertPoint(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The position is passed on without a test against the point count, negative values included;
  // the same holds for changing and deleting a point.
  if (CPath* p = PathAt(a, 0)) p->InsertPoint(a.Int32(1), a.Float(2), a.Float(3), a.Float(4));
}

void F_PathChangePoint(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CPath* p = PathAt(a, 0)) p->ChangePoint(a.Int32(1), a.Float(2), a.Float(3), a.Float(4));
}

void F_PathDeletePoint(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CPath* p = PathAt(a, 0)) p->DeletePoint(a.Int32(1));
}

void F_PathClearPoints(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CPath* p = PathAt(BuiltinArgs(argc, args), 0)) p->Clear();
}

// A geometry operation of the path with up to two float arguments.
template <auto Apply>
void F_PathApply(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Both floats are read for every row that uses this template, even path_reverse, which takes
  // just the path; the lambdas of such rows ignore the values they do not need.
  if (CPath* p = PathAt(a, 0)) Apply(*p, a.Float(1), a.Float(2));
}

// ---- timelines

CTimeLine* TimelineAt(const BuiltinArgs& a, int i) { return TimeLine_Data(a.Int32(i)); }

void F_TimelineAdd(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, TimeLine_Create()); }

void F_TimelineMaxMoment(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const CTimeLine* t = TimelineAt(BuiltinArgs(argc, args), 0);
  if (t == nullptr) {
    Result_SetReal(result, -1);
    return;
  }
  // The moments are sorted by time, so the last one holds the largest: with moments at 10 and 40
  // the count is 2 and GetTime(1) gives 40. The count test keeps an empty timeline from reading
  // position -1; it gives 0, while a missing timeline gives -1.
  Result_SetReal(result, t->GetCount() > 0 ? t->GetTime(t->GetCount() - 1) : 0);
}

void F_TimelineClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CTimeLine* t = TimelineAt(BuiltinArgs(argc, args), 0)) t->Clear();
}

void F_TimelineMomentClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CTimeLine* t = TimelineAt(a, 0);
  // The argument is a time, not a position in the list. FindTime gives a negative value when no
  // moment has that time, and the call then changes nothing.
  if (t != nullptr && t->FindTime(a.Int32(1)) >= 0) t->ClearMoment(a.Int32(1));
}

// A new moment at its sorted place holding the script; an existing moment
// at that time keeps what it holds.
void F_TimelineMomentAddScript(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Argument 1 is the time and argument 2 the plain script index; it is neither encoded nor
  // checked for existence here.
  if (CTimeLine* t = TimelineAt(a, 0)) t->AddScriptMoment(a.Int32(1), a.Int32(2));
}

void F_TimelineMomentAdd(SValue*, CInstance*, CInstance*, int, SValue*) {
  // This goes to the runner log and not to Builtin_ReportError, so nothing is shown to the player;
  // the arguments are not read and no timeline changes.
  g_RunnerLog->Output("timeline_moment_add :: deprecated function\n");
}

}  // namespace

void Resource_AddPathFunctions() {
  // The third column is the argument count and must cover the highest index the function reads:
  // path_insert_point reads up to Float(4), so it has 5. The lambdas serve as template arguments
  // and so cannot capture anything. path_get_closed passes 0 as `missing`, so a missing path reads
  // as not closed instead of -1.
  static constexpr SBuiltinRow kRows[] = {
      {"path_exists", &Resource_Exists<&Path_Exists>, 1, 0},
      {"path_name", &Resource_Name<&Path_Name>, 1, 0},
      {"path_get_name", &Resource_Name<&Path_Name>, 1, 0},
      {"path_get_length", F_PathGet<[](const CPath& p) { return p.GetLength(); }>, 1, 0},
      {"path_get_time", &F_PathGetTime, 2, 0},
      {"path_get_kind", F_PathGet<[](const CPath& p) { return p.GetKind(); }>, 1, 0},
      {"path_get_closed", F_PathGet<[](const CPath& p) { return p.IsClosed(); }, 0>, 1, 0},
      {"path_get_precision", F_PathGet<[](const CPath& p) { return p.GetPrecision(); }>, 1, 0},
      {"path_get_number", F_PathGet<[](const CPath& p) { return p.GetPointCount(); }>, 1, 0},
      {"path_get_point_x", &F_PathGetPoint<0>, 2, 0},
      {"path_get_point_y", &F_PathGetPoint<1>, 2, 0},
      {"path_get_point_speed", &F_PathGetPoint<2>, 2, 0},
      {"path_get_x", &F_PathGetAt<[](const CPath& p, float at) { return p.GetX(at); }>, 2, 0},
      {"path_get_y", &F_PathGetAt<[](const CPath& p, float at) { return p.GetY(at); }>, 2, 0},
      {"path_get_speed", &F_PathGetAt<[](const CPath& p, float at) { return p.GetSpeed(at); }>, 2, 0},
      {"path_set_kind", &F_PathSetKind, 2, 1},
      {"path_set_closed", &F_PathSetClosed, 2, 1},
      {"path_set_precision", &F_PathSetPrecision, 2, 1},
      {"path_add", &F_PathAdd, 0, 1},
      {"path_duplicate", &F_PathDuplicate, 1, 1},
      {"path_assign", &F_PathAssign, 2, 1},
      {"path_append", &F_PathAppend, 2, 1},
      {"path_delete", &Resource_Delete<&Path_Exists, &Path_Delete, kPathDeleteMissing>, 1, 1},
      {"path_add_point", &F_PathAddPoint, 4, 1},
      {"path_insert_point", &F_PathInsertPoint, 5, 1},
      {"path_change_point", &F_PathChangePoint, 5, 1},
      {"path_delete_point", &F_PathDeletePoint, 2, 1},
      {"path_clear_points", &F_PathClearPoints, 1, 1},
      {"path_reverse", &F_PathApply<[](CPath& p, float, float) { p.Reverse(); }>, 1, 1},
      {"path_mirror", &F_PathApply<[](CPath& p, float, float) { p.Mirror(); }>, 1, 1},
      {"path_flip", &F_PathApply<[](CPath& p, float, float) { p.Flip(); }>, 1, 1},
      {"path_rotate", &F_PathApply<[](CPath& p, float angle, float) { p.Rotate(angle); }>, 2, 1},
      {"path_rescale", &F_PathApply<[](CPath& p, float sx, float sy) { p.Scale(sx, sy); }>, 3, 1},
      {"path_shift", &F_PathApply<[](CPath& p, float dx, float dy) { p.Shift(dx, dy); }>, 3, 1},
  };
  Function_AddRows(kRows);
}

void Resource_AddTimelineFunctions() {
  // timeline_size uses the default `missing` value, so -1 means no such timeline and 0 an empty
  // one. Neither this table nor the path table depends on g_LayerFormat.
  static constexpr SBuiltinRow kRows[] = {
      {"timeline_exists", &Resource_Exists<&TimeLine_Exists>, 1, 0},
      {"timeline_name", &Resource_Name<&TimeLine_Name>, 1, 0},
      {"timeline_get_name", &Resource_Name<&TimeLine_Name>, 1, 0},
      {"timeline_add", &F_TimelineAdd, 0, 1},
      {"timeline_delete", &Resource_Delete<&TimeLine_Exists, &TimeLine_Delete, kTimelineDeleteMissing>, 1, 1},
      {"timeline_moment_clear", &F_TimelineMomentClear, 2, 1},
      {"timeline_clear", &F_TimelineClear, 1, 1},
      {"timeline_moment_add", &F_TimelineMomentAdd, 3, 1},
      {"timeline_moment_add_script", &F_TimelineMomentAddScript, 3, 1},
      {"timeline_size", &Resource_Get<&TimeLine_Data, [](const CTimeLine& t) { return t.GetCount(); }>, 1, 1},
      {"timeline_max_moment", &F_TimelineMaxMoment, 1, 1},
  };
  Function_AddRows(kRows);
}
