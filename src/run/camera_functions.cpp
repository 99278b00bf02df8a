// The `camera_` and `view_` built-ins. Each first sets its result to -1; a
// camera id that names no camera makes a setter do nothing and a getter
// answer -1.
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "core/builtin.h"
#include "core/builtin_registry.h"
#include "core/instance_link.h"
#include "core/value.h"
#include "core/value_text.h"
#include "data/room.h"
#include "run/camera.h"
#include "run/runner_error.h"

namespace {

// Turns script calls into operations on the cameras of g_CameraManager and on the view records of
// the current room. A built-in writes -1 to its result first, so an early return needs no result
// of its own, then checks its arguments, finds the camera or view and acts. Uniform setters,
// getters and view fields are described by tables; templates indexed by row number make one
// function per row, and the row builders pair that function with the name and count of the same
// row. Everything is joined at compile time into one table, which Camera_InitFunctions registers.
constexpr uint8_t kCameraFlag = 1;

void SetNumber(SValue* result, double number) {
  result->kind = VALUE_REAL;
  result->flags = 0;
  result->real = number;
}

// A wrong count shows "<name>() - <what>" as a non-fatal error.
bool CountIs(int argc, int expected, const char* name) {
  // The comparison is exact, so surplus arguments are refused like missing ones.
  if (argc == expected) return true;
  char text[128];
  std::snprintf(text, sizeof text, "%s() - wrong number of arguments", name);
  Error_Show(text, false);
  return false;
}

// The camera named by the first argument after an exact count check.
CCamera* CameraArg(int argc, SValue* args, int expected, const char* name) {
  // Null has two causes: a wrong count, which has already been shown as an error, and an unknown
  // id, which stays silent. Callers treat both alike and leave the result at -1. The count check
  // has to come first, because the next line reads argument 0.
  if (!CountIs(argc, expected, name)) return nullptr;
  return g_CameraManager.GetCamera(Arg_GetInt32(args, 0));
}

void CameraCreate(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  SetNumber(result, -1);
  if (argc != 0) {
    Error_Show("camera_create() - doesn't take any arguments", false);
    return;
  }
  SetNumber(result, g_CameraManager.CreateCamera()->GetID());
}

void CreateView(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetNumber(result, -1);
  // Four arguments are the minimum, not the exact count, so this function does not use CountIs;
  // arguments 5 to 10 are optional.
  if (argc < 4) {
    Error_Show("camera_create_view() - must have at least 4 arguments", false);
    return;
  }
  // The four required values are converted before the camera is created.
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const float width = Arg_GetFloat(args, 2), height = Arg_GetFloat(args, 3);
  CCamera* camera = g_CameraManager.CreateCamera();
  camera->SetViewX(x);
  camera->SetViewY(y);
  camera->SetViewWidth(width);
  camera->SetViewHeight(height);
  // Each optional argument is tested by itself, so a call may stop after any of them. With seven
  // arguments the horizontal speed is the caller's and the vertical one is -1. The defaults are
  // angle 0, target -1, speeds -1 and borders 0.
  camera->SetViewAngle(argc > 4 ? Arg_GetFloat(args, 4) : 0.0f);
  camera->SetTarget(argc > 5 ? Arg_GetInt32(args, 5) : -1);
  camera->SetSpeed(argc > 6 ? Arg_GetFloat(args, 6) : -1.0f, argc > 7 ? Arg_GetFloat(args, 7) : -1.0f);
  camera->SetBorder(argc > 8 ? Arg_GetFloat(args, 8) : 0.0f, argc > 9 ? Arg_GetFloat(args, 9) : 0.0f);
  // The view is built around its centre, while the arguments give its corner: x 100 with width 640
  // gives a centre x of 420.
  camera->Build2DView(x + width * 0.5f, y + height * 0.5f);
  SetNumber(result, camera->GetID());
}

void CameraDestroy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetNumber(result, -1);
  if (!CountIs(argc, 1, "camera_destroy")) return;
  // The result stays -1 after a successful destroy too; a script cannot tell the cases apart by
  // it.
  g_CameraManager.DestroyCamera(Arg_GetInt32(args, 0));
}

void Apply(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetNumber(result, -1);
  if (CCamera* camera = CameraArg(argc, args, 1, "camera_apply")) camera->ApplyMatrices();
}

void GetActive(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // Arguments are ignored here, and no active camera is an ordinary state that answers -1.
  const CCamera* camera = g_CameraManager.GetActiveCamera();
  SetNumber(result, camera != nullptr ? camera->GetID() : -1);
}

void GetDefault(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // The stored id is looked up again on each call because it is a plain number that may outlive
  // its camera; an id that names no camera is answered as -1.
  SetNumber(result, g_CameraManager.GetCamera(g_DefaultCameraID) != nullptr ? g_DefaultCameraID : -1);
}

void SetDefault(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetNumber(result, -1);
  if (argc < 1) return;
  const int32_t id = Arg_GetInt32(args, 0);
  // Only an id that names a camera now is stored; otherwise the former default stays in force.
  if (g_CameraManager.GetCamera(id) != nullptr) g_DefaultCameraID = id;
}

// camera_set_view_mat and camera_set_proj_mat: (camera, array of 16).
template <bool kView>
void SetMatrix(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = kView ? "camera_set_view_mat" : "camera_set_proj_mat";
  SetNumber(result, -1);
  CCamera* camera = CameraArg(argc, args, 2, name);
  if (camera == nullptr) return;
  char text[128];
  const SValue* array = &args[1];
  // The kind is tested before the arr member is read, since that member is meaningful only for an
  // array value.
  if (Value_Kind(array) != VALUE_ARRAY) {
    std::snprintf(text, sizeof text, "%s() - array invalid (has it been created properly?)", name);
    Error_ReportRuntime(text, false);
    return;
  }
  const SArrayRef* ref = array->arr;
  // Only the first row is used. It must hold exactly 16 entries; further rows are neither checked
  // nor read. The order of the tests matters, as rows[0] may be read only once the reference and
  // the row count are known to be good.
  if (ref == nullptr || ref->rowCount < 1 || ref->rows[0].length != 16) {
    std::snprintf(text, sizeof text, "%s() - must be 16 entries in array", name);
    Error_ReportRuntime(text, false);
    return;
  }
  float matrix[16];
  // All 16 entries are converted into a local copy first, so the camera receives the matrix in one
  // call.
  for (int i = 0; i < 16; ++i) matrix[i] = Arg_GetFloat(ref->rows[0].values, i);
  if (kView) camera->SetViewMat(matrix);
  else camera->SetProjMat(matrix);
}

template <bool kView>
void GetMatrix(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetNumber(result, -1);
  const CCamera* camera = CameraArg(argc, args, 1, kView ? "camera_get_view_mat" : "camera_get_proj_mat");
  if (camera == nullptr) return;
  // The pointer is the camera's own matrix, so the loop below copies its entries out one by one as
  // reals.
  const float* matrix = kView ? camera->GetViewMat() : camera->GetProjMat();
  for (int i = 0; i < 16; ++i) {
    SValue element;
    element.v64 = 0;
    element.flags = 0;
    element.kind = VALUE_REAL;
    element.real = matrix[i];
    // The elements go straight into the result, which until now held the number -1 for the failure
    // paths above.
    Value_ArraySetElement(result, &element, i);
  }
}

// The setters of one or two camera fields.
struct SCameraSetter {
  // The name serves twice: it is registered as the built-in's name and it opens the error text for
  // a wrong count.
  const char* name;
  int count;  // registered and required argument count
  // Called only after the count has been checked and the camera found. The args are the script's
  // full list, so the values start at index 1; index 0 is the camera id.
  void (*set)(CCamera* camera, const SValue* args);
};

// The getters of one camera field.
struct SCameraGetter {
  const char* name;
  // Every field is returned as double, whatever its own type, because the script result is a real.
  double (*get)(const CCamera* camera);
};

// Lambdas without captures convert to plain function pointers, which lets the table be constexpr.
// Position, size and angle also mark the view dirty after storing; speed, border, target and
// scripts only store their values. A row added here is registered without further changes.
constexpr SCameraSetter kSetters[] = {
    {"camera_set_update_script", 2, [](CCamera* c, const SValue* a) { c->SetUpdateScript(Arg_GetInt32(a, 1)); }},
    {"camera_set_begin_script", 2, [](CCamera* c, const SValue* a) { c->SetBeginScript(Arg_GetInt32(a, 1)); }},
    {"camera_set_end_script", 2, [](CCamera* c, const SValue* a) { c->SetEndScript(Arg_GetInt32(a, 1)); }},
    {"camera_set_view_pos", 3,
     [](CCamera* c, const SValue* a) {
       c->SetViewX(Arg_GetFloat(a, 1));
       c->SetViewY(Arg_GetFloat(a, 2));
       // Marked once, after both coordinates are stored.
       c->MarkViewDirty();
     }},
    {"camera_set_view_size", 3,
     [](CCamera* c, const SValue* a) {
       c->SetViewWidth(Arg_GetFloat(a, 1));
       c->SetViewHeight(Arg_GetFloat(a, 2));
       c->MarkViewDirty();
     }},
    {"camera_set_view_speed", 3, [](CCamera* c, const SValue* a) { c->SetSpeed(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2)); }},
    {"camera_set_view_border", 3,
     [](CCamera* c, const SValue* a) { c->SetBorder(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2)); }},
    {"camera_set_view_angle", 2,
     [](CCamera* c, const SValue* a) {
       c->SetViewAngle(Arg_GetFloat(a, 1));
       c->MarkViewDirty();
     }},
    {"camera_set_view_target", 2, [](CCamera* c, const SValue* a) { c->SetTarget(Arg_GetInt32(a, 1)); }},
};

// Each row takes the camera alone, so the argument count is fixed at 1 in GetterFunction and
// GetterRows instead of being kept per row.
constexpr SCameraGetter kGetters[] = {
    {"camera_get_view_target", [](const CCamera* c) -> double { return c->GetTarget(); }},
    {"camera_get_update_script", [](const CCamera* c) -> double { return c->GetUpdateScript(); }},
    {"camera_get_begin_script", [](const CCamera* c) -> double { return c->GetBeginScript(); }},
    {"camera_get_end_script", [](const CCamera* c) -> double { return c->GetEndScript(); }},
    {"camera_get_view_x", [](const CCamera* c) -> double { return c->GetViewX(); }},
    {"camera_get_view_y", [](const CCamera* c) -> double { return c->GetViewY(); }},
    {"camera_get_view_width", [](const CCamera* c) -> double { return c->GetViewWidth(); }},
    {"camera_get_view_height", [](const CCamera* c) -> double { return c->GetViewHeight(); }},
    {"camera_get_view_speed_x", [](const CCamera* c) -> double { return c->GetSpeedX(); }},
    {"camera_get_view_speed_y", [](const CCamera* c) -> double { return c->GetSpeedY(); }},
    {"camera_get_view_border_x", [](const CCamera* c) -> double { return c->GetBorderX(); }},
    {"camera_get_view_border_y", [](const CCamera* c) -> double { return c->GetBorderY(); }},
    {"camera_get_view_angle", [](const CCamera* c) -> double { return c->GetViewAngle(); }},
};

template <int N>
void SetterFunction(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // The result remains -1 whether or not the setter ran.
  SetNumber(result, -1);
  // N picks the row at compile time. One instance per row is needed because a built-in's signature
  // has no room to say which row was meant.
  const SCameraSetter& s = kSetters[N];
  if (CCamera* camera = CameraArg(argc, args, s.count, s.name)) s.set(camera, args);
}

template <int N>
void GetterFunction(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetNumber(result, -1);
  const SCameraGetter& g = kGetters[N];
  if (const CCamera* camera = CameraArg(argc, args, 1, g.name)) SetNumber(result, g.get(camera));
}

// ------------------------------------------------------------ view fields

// The current room's view record for the first argument (outside 0 to 7:
// view 0); null without a room or without the argument.
SRoomView* ViewArg(int argc, const SValue* args, int needed) {
  // The count is tested before argument 0 is read. No error is shown for too few arguments, unlike
  // in the camera functions.
  if (argc < needed || Run_CurrentRoom == nullptr) return nullptr;
  int32_t index = Arg_GetInt32(args, 0);
  // A bad index falls back to view 0 instead of failing: both -1 and 8 address view 0, so a setter
  // with such an index changes that view.
  if (index < 0 || index >= ROOM_VIEW_COUNT) index = 0;
  return Run_CurrentRoom->m_views[index];
}

// The value to the nearest integer (NaN 0, clamped to int32).
int32_t NearestInt(double value) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(value);
  // The limits are compared as doubles, which hold them exactly, so a value outside int32 never
  // reaches the cast.
  if (rounded >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (rounded <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

// One row describes a getter and setter pair. The visible flag is set apart by a null member
// pointer because it is not reached through an int32_t member.
struct SViewField {
  const char* getName;
  const char* setName;
  int32_t SRoomView::*field;  // null: the visible flag
};

constexpr SViewField kViewFields[] = {
    {"view_get_visible", "view_set_visible", nullptr},
    {"view_get_xport", "view_set_xport", &SRoomView::portX},
    {"view_get_yport", "view_set_yport", &SRoomView::portY},
    {"view_get_wport", "view_set_wport", &SRoomView::portW},
    {"view_get_hport", "view_set_hport", &SRoomView::portH},
    // The view record keeps its surface id in its reserved word.
    {"view_get_surface_id", "view_set_surface_id", &SRoomView::reserved},
    {"view_get_camera", "view_set_camera", &SRoomView::cameraId},
};

template <int N>
void ViewGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetNumber(result, -1);
  const SRoomView* view = ViewArg(argc, args, 1);
  if (view == nullptr) return;
  const SViewField& f = kViewFields[N];
  // The flag is normalised to 1 or 0; the other fields are answered as stored.
  SetNumber(result, f.field != nullptr ? view->*f.field : (view->visible ? 1 : 0));
}

template <int N>
void ViewSet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetNumber(result, -1);
  SRoomView* view = ViewArg(argc, args, 2);
  if (view == nullptr) return;
  const SViewField& f = kViewFields[N];
  // Rounding comes before the choice of field, so it applies to the visible flag as well: 0.4
  // becomes 0 and hides the view, 0.6 becomes 1 and shows it, and a negative number hides it.
  const int32_t value = NearestInt(Arg_GetReal(args, 1));
  if (f.field != nullptr) view->*f.field = value;
  else view->visible = value > 0.5;
}

template <int... N>
constexpr std::array<SBuiltinRow, sizeof...(N)> SetterRows(std::integer_sequence<int, N...>) {
  // The pack expands to one row per index, with name, function and count taken from the same N, so
  // they cannot drift apart.
  return {{{kSetters[N].name, &SetterFunction<N>, kSetters[N].count, kCameraFlag}...}};
}
template <int... N>
constexpr std::array<SBuiltinRow, sizeof...(N)> GetterRows(std::integer_sequence<int, N...>) {
  return {{{kGetters[N].name, &GetterFunction<N>, 1, kCameraFlag}...}};
}
// Every view getter, then every view setter.
template <int... N>
constexpr std::array<SBuiltinRow, 2 * sizeof...(N)> ViewRows(std::integer_sequence<int, N...>) {
  // Two packs are expanded one after the other, hence the doubled array size: the 7 fields give 14
  // rows.
  return {{{kViewFields[N].getName, &ViewGet<N>, 1, kCameraFlag}..., {kViewFields[N].setName, &ViewSet<N>, 2, kCameraFlag}...}};
}
// The table is passed by reference only so that its length can be deduced; its contents are not
// used.
template <size_t N>
constexpr auto Sequence(const auto (&)[N]) {
  return std::make_integer_sequence<int, static_cast<int>(N)>{};
}

// The counts here are the registered ones. For camera_create_view that is the minimum of 4, while
// its function reads up to 10.
constexpr auto kCameraRows = BuiltinRows_Join(std::to_array<SBuiltinRow>({
                                                  {"camera_create", &CameraCreate, 0, kCameraFlag},
                                                  {"camera_create_view", &CreateView, 4, kCameraFlag},
                                                  {"camera_destroy", &CameraDestroy, 1, kCameraFlag},
                                                  {"camera_apply", &Apply, 1, kCameraFlag},
                                                  {"camera_get_active", &GetActive, 0, kCameraFlag},
                                                  {"camera_get_default", &GetDefault, 0, kCameraFlag},
                                                  {"camera_set_default", &SetDefault, 1, kCameraFlag},
                                                  {"camera_set_view_mat", &SetMatrix<true>, 2, kCameraFlag},
                                                  {"camera_set_proj_mat", &SetMatrix<false>, 2, kCameraFlag},
                                              }),
                                              SetterRows(Sequence(kSetters)),
                                              std::to_array<SBuiltinRow>({
                                                  {"camera_get_view_mat", &GetMatrix<true>, 1, kCameraFlag},
                                                  {"camera_get_proj_mat", &GetMatrix<false>, 1, kCameraFlag},
                                              }),
                                              GetterRows(Sequence(kGetters)), ViewRows(Sequence(kViewFields)));

}  // namespace

// The table has static storage, so its rows stay valid after this call returns.
void Camera_InitFunctions() { Function_AddRows(kCameraRows); }
