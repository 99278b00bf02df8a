// Cameras and the camera manager.
#include "run/camera.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/builtin_families.h"
#include "core/collector.h"
#include "core/ibuffer.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/instance_lists.h"
#include "core/object_model.h"
#include "core/render_link.h"
#include "core/value.h"
#include "core/variables.h"
#include "data/game_data.h"
#include "data/object.h"
#include "data/room.h"
#include "data/script.h"
#include "core/matrix.h"
#include "run/room_run.h"

// Turns a view rectangle and an angle into view and projection matrices, moves that rectangle
// after a followed instance and hands the matrices to the renderer. The rectangle and the matrices
// are separate state: the plain setters change only the rectangle, and a build step or a matrix
// setter has to follow before drawing changes. Both matrix setters end in the same recomputation,
// which keeps the inverses, the product and the rectangle flag in step. The manager owns the
// cameras in an array of ascending ids; creation appends at its end, and look-ups and loading rely
// on that order. Loading works on staged copies, so a failed load leaves the current cameras in
// place.
CCameraManager g_CameraManager;
int32_t g_DefaultCameraID = -1;

namespace {

constexpr float kCameraTwoPi = 6.2831854820251465f;
constexpr float kNear = 1.0f;
constexpr float kFar = 32000.0f;
// Splits the two kinds of follow target: 100005 is looked up as an instance id, 7 as an object
// index.
constexpr int32_t kInstanceIdBase = 100000;

// Element (r, c), counted from 1.
constexpr int E(int r, int c) { return (r - 1) * 4 + (c - 1); }

// The inverse, or a plain copy of a singular matrix.
bool InverseOrCopy(float out[16], const float m[16]) {
  // The copy comes first because the inversion works in place on out, so the source matrix stays
  // as it was.
  std::memcpy(out, m, 16 * sizeof(float));
  return Matrix_Inverse(out);
}

}  // namespace

// An instance id names exactly one candidate, so a deactivated or marked one means no target. For
// an object the walk goes on past such instances to the next live one, and the followed instance
// can therefore change from frame to frame.
CInstance* Camera_FindFollowTarget(int32_t target) {
  if (target >= kInstanceIdBase) {
    CInstance* instance = g_InstanceHash.Find(target);
    if (instance == nullptr || instance->m_deactivated || instance->m_marked) return nullptr;
    return instance;
  }
  CObject* object = Object_FindByIndex(target);
  if (object == nullptr) return nullptr;
  for (SLinkedListNode<CInstance>* node = object->m_instances.head; node != nullptr; node = node->next) {
    CInstance* instance = node->value;
    if (instance == nullptr) return nullptr;
    if (!instance->m_deactivated && !instance->m_marked) return instance;
  }
  return nullptr;
}

// Works on one axis, in the order border rule, room clamp, speed limit. Example with position 0,
// size 320, target 300, border 32, room size 1000: the target's far edge 332 lies past 320, so
// next is 332 - 320 = 12. With speed 4 the result is 4, with speed -1 it is 12.
float View_FollowAxis(float position, float size, float target, float border, float speed, float roomSize) {
  float next;
  // When the two borders meet or overlap there is no free zone between them, so the view centres
  // on the target. Size 100, border 50 and target 80 give 30.
  if (2.0f * border >= size) {
    next = target - size * 0.5f;
  } else if (position > target - border) {
    next = target - border;
  } else if (target + border > position + size) {
    next = target + border - size;
  } else {
    next = position;
  }
  // The lower clamp must run before the upper one, which has the last word: size 320 in a room of
  // 200 ends at -120.
  if (next < 0.0f) next = 0.0f;
  if (next + size > roomSize) next = roomSize - size;
  // The limit is applied after the clamp, so a view that starts outside the room comes back in
  // steps: from -50 towards 0 with speed 4 it reaches -46. Speed 0 holds the view where it is.
  if (speed >= 0.0f) {
    if (position > next && position - next > speed) next = position - speed;
    if (next > position && next - position > speed) next = position + speed;
  }
  return next;
}

namespace {

// The point's image under the matrix as an affine map (no division by w).
void Affine(float out[3], const float m[16], float x, float y, float z) {
  for (int c = 0; c < 3; ++c) out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
}

float Length(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ---------------------------------------------------------------- CCamera

CCamera::CCamera() {
  Matrix_Identity(m_proj);
  Matrix_Identity(m_view);
  Matrix_Identity(m_invProj);
  Matrix_Identity(m_invView);
  // These two stay zero until the first matrix setter runs; the identity matrices above are not
  // multiplied here.
  std::memset(m_viewProj, 0, sizeof m_viewProj);
  std::memset(m_invViewProj, 0, sizeof m_invViewProj);
}

// Must run after every change to the view or projection matrix. The success flag it sets is that
// of the combined matrix, not of the single matrix the caller has just inverted.
void CCamera::UpdateDerived() {
  // Row vectors are multiplied from the left, so the view comes first and the projection second.
  Matrix_Multiply(m_viewProj, m_view, m_proj);
  m_lastInverseOk = InverseOrCopy(m_invViewProj, m_viewProj);
  // Exact comparisons: NaN counts as non-zero.
  const int projZero[] = {E(3, 4), E(2, 1), E(3, 1), E(1, 2), E(3, 2), E(1, 3), E(2, 3)};
  // The flag holds for an orthographic projection without skew or offset in the tested elements
  // and a view that does not tilt x or y into depth. Rotation about the z axis sits in view
  // elements that are not tested, so a turned camera can still qualify.
  bool rectangle = true;
  for (int i : projZero) rectangle = rectangle && m_proj[i] == 0.0f;
  rectangle = rectangle && m_view[E(1, 3)] == 0.0f && m_view[E(2, 3)] == 0.0f;
  m_rectangle = rectangle;
}

bool CCamera::SetViewMat(const float matrix[16]) {
  // memmove allows the caller to pass the camera's own matrix, such as the pointer GetViewMat
  // returns.
  std::memmove(m_view, matrix, sizeof m_view);
  InverseOrCopy(m_invView, m_view);
  UpdateDerived();
  return m_lastInverseOk;
}

bool CCamera::SetProjMat(const float matrix[16]) {
  std::memmove(m_proj, matrix, sizeof m_proj);
  InverseOrCopy(m_invProj, m_proj);
  UpdateDerived();
  return m_lastInverseOk;
}

// The eye stands at z = -16000 looking towards z = 0, so with the near and far distances 1 and
// 32000 the visible depths run from -15999 to 16000. The angle only turns the up vector; the
// centre stays fixed.
bool CCamera::Build2DView(float cx, float cy) {
  const float a = -m_angle * MATRIX_DEGREES_TO_RADIANS;
  const float eye[3] = {cx, cy, -16000.0f};
  const float at[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  float view[16], proj[16];
  Matrix_BuildLookAt(view, eye, at, up);
  Matrix_BuildOrtho(proj, m_viewWidth, m_viewHeight, kNear, kFar);
  // This result is dropped because it describes the new view combined with the old projection.
  // Only the second setter sees the final pair.
  SetViewMat(view);
  return SetProjMat(proj);
}

// The eye stands as far from z = 0 as the view is wide. For 640 by 480 the window at near distance
// 1 measures 1 by 0.75, and at distance 640 it has grown to 640 by 480. The width must not be
// zero, since the height is divided by it.
bool CCamera::Build3DView(float cx, float cy) {
  const float a = -m_angle * MATRIX_DEGREES_TO_RADIANS;
  const float eye[3] = {cx, cy, -m_viewWidth};
  const float at[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  float view[16], proj[16];
  Matrix_BuildLookAt(view, eye, at, up);
  Matrix_BuildPerspective(proj, 1.0f, -(m_viewHeight / m_viewWidth), kNear, kFar);
  SetViewMat(view);
  return SetProjMat(proj);
}

void CCamera::RebuildAtCentre() {
  const float cx = m_viewX + m_viewWidth * 0.5f;
  const float cy = m_viewY + m_viewHeight * 0.5f;
  // Element (3, 4) feeds depth into w and is zero for an orthographic projection. Only this kind
  // is kept: a custom projection is replaced by a freshly built one.
  if (m_proj[E(3, 4)] == 0.0f) Build2DView(cx, cy);
  else Build3DView(cx, cy);
}

// An update script replaces the follow entirely. Without a target, a camera not marked dirty keeps
// its matrices untouched, including ones set directly, while a dirty one is rebuilt on each call.
// If a target is set but nothing live is found, neither rectangle nor matrices change, dirty or
// not.
void CCamera::Update() {
  if (m_updateScript != -1) {
    RunScript(m_updateScript);
    return;
  }
  if (m_target < 0) {
    if (m_viewDirty) RebuildAtCentre();
    return;
  }
  const CInstance* instance = Camera_FindFollowTarget(m_target);
  if (instance == nullptr) return;
  // Rounding down makes the follow work on whole coordinates: 10.7 becomes 10 and -0.5 becomes -1.
  const float tx = std::floor(instance->x);
  const float ty = std::floor(instance->y);
  m_viewX = View_FollowAxis(m_viewX, m_viewWidth, tx, m_borderX, m_speedX, static_cast<float>(Run_RoomWidth()));
  m_viewY = View_FollowAxis(m_viewY, m_viewHeight, ty, m_borderY, m_speedY, static_cast<float>(Run_RoomHeight()));
  RebuildAtCentre();
}

void CCamera::RunScript(int32_t script) {
  if (script == -1) return;
  // The script needs an instance to run on. Without the collector this is the stand-by instance,
  // so no camera script runs before CreateScriptInstance or after FreeScriptInstance.
  CInstance* self = g_GcEnabled ? reinterpret_cast<CInstance*>(g_GlobalObject) : g_CameraManager.GetScriptInstance();
  if (self == nullptr) return;
  // Saved and put back because camera scripts can run while another event's object is current.
  const int32_t savedObject = g_CurrentEventObject;
  g_CurrentEventObject = m_id;
  SValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  Script_Execute(script, self, self, 0, &result, nullptr);
  // The return value is unused but may own memory, so it is released. From the script call on,
  // only locals and globals are used here, not the camera's members.
  Value_Free(&result);
  g_CurrentEventObject = savedObject;
}

// Recovers the view area from the matrices instead of the stored rectangle, so matrices set
// directly are described as well.
void CCamera::ApplyMatrices() {
  float x = 0.0f, y = 0.0f, width, height, angle = 0.0f;
  if (m_proj[E(3, 4)] == 0.0f) {
    float px[3], nx[3], py[3], ny[3];
    // Clip space runs from -1 to 1, so the distance between the images of its two edge points is
    // the visible width, and likewise the height. Leaving out the division by w is right only in
    // this orthographic branch.
    Affine(px, m_invViewProj, 1.0f, 0.0f, 0.0f);
    Affine(nx, m_invViewProj, -1.0f, 0.0f, 0.0f);
    Affine(py, m_invViewProj, 0.0f, 1.0f, 0.0f);
    Affine(ny, m_invViewProj, 0.0f, -1.0f, 0.0f);
    width = Length(px, nx);
    height = Length(py, ny);
    // Row 4 of the inverse view is the eye's position, which is the centre of the picture. Centre
    // 260 with width 320 gives a left edge of 100.
    x = m_invView[E(4, 1)] - width * 0.5f;
    y = m_invView[E(4, 2)] - height * 0.5f;
    const float ux = (py[0] - ny[0]) / height;
    float uy = (py[1] - ny[1]) / height;
    // Rounding can carry the unit vector's component just past 1.
    if (uy > 1.0f) uy = 1.0f;
    if (uy < -1.0f) uy = -1.0f;
    // acos covers only 0 to 180 degrees, so the sign of ux picks the half of the circle. With uy =
    // 0, a ux of 1 gives 90 and a ux of -1 gives 270.
    angle = std::acos(uy);
    if (ux < 0.0f) angle = kCameraTwoPi - angle;
    angle = angle / kCameraTwoPi * 360.0f;
  } else {
    // A perspective view has no single rectangle, so the whole room stands in for it, or a 1 by 1
    // area when no room is current.
    const bool room = Run_CurrentRoom != nullptr;
    width = room ? static_cast<float>(Run_RoomWidth()) : 1.0f;
    height = room ? static_cast<float>(Run_RoomHeight()) : 1.0f;
  }
  Graphics_SetViewArea(x, y, width, height, angle);
  {
    float flip[16], proj[16];
    Matrix_Identity(flip);
    // Negates clip y for the device only: 0.5 becomes -0.5. m_proj stays unflipped, so the stored
    // product and inverses do not include this flip.
    flip[E(2, 2)] = -1.0f;
    Matrix_Multiply(proj, m_proj, flip);
    Graphics_SetMatrix(0, m_view);
    Graphics_SetMatrix(1, proj);
  }
}

void CCamera::GetViewProjMat(float out[16]) const { std::memcpy(out, m_viewProj, sizeof m_viewProj); }
void CCamera::GetInvViewProjMat(float out[16]) const { std::memcpy(out, m_invViewProj, sizeof m_invViewProj); }

// ------------------------------------------------------- saved-game record

namespace {

void CameraPutInt(IBuffer* b, int32_t v) { IBuffer_WriteNumber(b, eBuffer_S32, v); }
void CameraPutFloat(IBuffer* b, float v) { IBuffer_WriteNumber(b, eBuffer_F32, v); }

// On failure the output keeps its earlier value. The double in between holds every 32-bit integer
// exactly.
bool GetInt(IBuffer* b, int32_t* out) {
  double number;
  if (!IBuffer_ReadNumber(b, eBuffer_S32, &number)) return false;
  *out = Real_TruncToInt32(number);
  return true;
}

bool CameraGetFloat(IBuffer* b, float* out) {
  double number;
  if (!IBuffer_ReadNumber(b, eBuffer_F32, &number)) return false;
  *out = static_cast<float>(number);
  return true;
}

}  // namespace

void CCamera::SerialiseMatrix(IBuffer* buffer, const float matrix[16]) {
  for (int i = 0; i < 16; ++i) CameraPutFloat(buffer, matrix[i]);
}

// A failure part way leaves the earlier elements already overwritten, so callers that need all or
// nothing must pass scratch storage.
bool CCamera::DeserialiseMatrix(IBuffer* buffer, float matrix[16]) {
  for (int i = 0; i < 16; ++i) {
    if (!CameraGetFloat(buffer, &matrix[i])) return false;
  }
  return true;
}

// The order of writes is the record format and must match Deserialise item by item. The sizes add
// up to 4 + 384 + 36 + 16 + 4 + 4 = 448 bytes, the value of CAMERA_RECORD_SIZE.
void CCamera::Serialise(IBuffer* buffer) const {
  CameraPutInt(buffer, m_id);
  for (const float* m : {m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj}) SerialiseMatrix(buffer, m);
  for (float v : {m_viewX, m_viewY, m_viewWidth, m_viewHeight, m_speedX, m_speedY, m_borderX, m_borderY, m_angle})
    CameraPutFloat(buffer, v);
  for (int32_t v : {m_target, m_beginScript, m_endScript, m_updateScript}) CameraPutInt(buffer, v);
  CameraPutInt(buffer, m_rectangle ? 1 : 0);
  CameraPutInt(buffer, m_viewDirty ? 1 : 0);
}

bool CCamera::Deserialise(IBuffer* buffer) {
  // Read into a copy so that a broken record changes nothing.
  CCamera read;
  // From here on ok short-circuits, so nothing more is read after the first failure. Products and
  // inverses are taken from the record as stored, not recomputed.
  bool ok = GetInt(buffer, &read.m_id);
  for (float* m : {read.m_proj, read.m_view, read.m_viewProj, read.m_invProj, read.m_invView, read.m_invViewProj})
    ok = ok && DeserialiseMatrix(buffer, m);
  for (float* v : {&read.m_viewX, &read.m_viewY, &read.m_viewWidth, &read.m_viewHeight, &read.m_speedX,
                   &read.m_speedY, &read.m_borderX, &read.m_borderY, &read.m_angle})
    ok = ok && CameraGetFloat(buffer, v);
  for (int32_t* v : {&read.m_target, &read.m_beginScript, &read.m_endScript, &read.m_updateScript})
    ok = ok && GetInt(buffer, v);
  int32_t rectangle = 0, dirty = 0;
  ok = ok && GetInt(buffer, &rectangle) && GetInt(buffer, &dirty);
  if (!ok) return false;
  read.m_rectangle = rectangle != 0;
  read.m_viewDirty = dirty != 0;
  *this = read;
  return true;
}

// --------------------------------------------------------- CCameraManager

CCameraManager::~CCameraManager() {
  for (CCamera* camera : m_cameras) delete camera;
}

// Takes ownership. The id must already be set and be higher than that of the last entry, or
// FindIndex will miss cameras.
void CCameraManager::Append(CCamera* camera) { m_cameras.push_back(camera); }

int32_t CCameraManager::TakeID() {
  // The counter stops at the largest id rather than wrap.
  const int32_t id = m_nextId;
  if (m_nextId < INT32_MAX) ++m_nextId;
  return id;
}

CCamera* CCameraManager::CreateCamera() {
  auto* camera = new CCamera();
  camera->SetID(TakeID());
  Append(camera);
  return camera;
}

CCamera* CCameraManager::CreateCameraFromView(const SRoomView* view) {
  // Checked before a camera is made, so a missing view uses up no id.
  if (view == nullptr) return nullptr;
  CCamera* camera = CreateCamera();
  camera->SetViewX(view->viewX);
  camera->SetViewY(view->viewY);
  camera->SetViewWidth(view->viewW);
  camera->SetViewHeight(view->viewH);
  camera->SetSpeed(static_cast<float>(view->speedH), static_cast<float>(view->speedV));
  camera->SetBorder(static_cast<float>(view->borderH), static_cast<float>(view->borderV));
  camera->SetViewAngle(0.0f);
  camera->SetTarget(view->object);
  // The setters above leave the matrices at identity; this call makes them match the rectangle.
  camera->Build2DView(view->viewX + view->viewW * 0.5f, view->viewY + view->viewH * 0.5f);
  return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
  const CCamera* source = GetCamera(id);
  if (source == nullptr) return nullptr;
  // The array may move its storage here, but it holds pointers to separately allocated cameras, so
  // source stays valid.
  CCamera* camera = CreateCamera();
  camera->SetViewX(source->GetViewX());
  camera->SetViewY(source->GetViewY());
  camera->SetViewWidth(source->GetViewWidth());
  camera->SetViewHeight(source->GetViewHeight());
  camera->SetSpeed(source->GetSpeedX(), source->GetSpeedY());
  camera->SetBorder(source->GetBorderX(), source->GetBorderY());
  camera->SetViewAngle(source->GetViewAngle());
  camera->SetTarget(source->GetTarget());
  camera->SetBeginScript(source->GetBeginScript());
  camera->SetEndScript(source->GetEndScript());
  camera->SetUpdateScript(source->GetUpdateScript());
  // The matrices are copied rather than rebuilt, which preserves ones set directly. The dirty flag
  // is not copied, so without a target or update script the clone keeps them until it is marked.
  camera->SetViewMat(source->GetViewMat());
  camera->SetProjMat(source->GetProjMat());
  return camera;
}

void CCameraManager::DestroyCamera(int32_t id) {
  const int32_t index = FindIndex(id);
  if (index < 0) return;
  CCamera* camera = m_cameras[static_cast<size_t>(index)];
  // Must happen before the delete, or the active pointer would dangle.
  if (camera == m_active) m_active = nullptr;
  delete camera;
  // The cached index may now name a different camera or lie past the end. It is left alone because
  // FindIndex checks both range and id before using it.
  m_cameras.erase(m_cameras.begin() + index);
}

int32_t CCameraManager::FindIndex(int32_t id) {
  const int32_t count = Count();
  if (m_lastFound >= 0 && m_lastFound < count) {
    const CCamera* cached = m_cameras[static_cast<size_t>(m_lastFound)];
    if (cached != nullptr && cached->GetID() == id) return m_lastFound;
  }
  for (int32_t i = 0; i < count; ++i) {
    const CCamera* camera = m_cameras[static_cast<size_t>(i)];
    if (camera == nullptr) continue;
    if (camera->GetID() == id) {
      m_lastFound = i;
      return i;
    }
    // Ascending ids allow an early stop: with ids 0, 2 and 5, a search for 3 ends at 5. A miss
    // leaves the cached index unchanged.
    if (camera->GetID() > id) return -1;
  }
  return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
  const int32_t index = FindIndex(id);
  return index < 0 ? nullptr : m_cameras[static_cast<size_t>(index)];
}

void CCameraManager::SetActiveCamera(int32_t id) {
  if (id == -1) {
    m_active = nullptr;
    return;
  }
  if (CCamera* camera = GetCamera(id)) m_active = camera;
}

void CCameraManager::CreateScriptInstance() {
  // Repeated calls keep the existing instance, so nothing leaks.
  if (m_scriptInstance != nullptr) return;
  m_scriptInstance = new CInstance(0.0f, 0.0f, 0, -1, false);
  // The collector keeps it as the game loop's code instance.
  Run_CodeInstance = m_scriptInstance;
}

void CCameraManager::FreeScriptInstance() {
  if (m_scriptInstance == nullptr) return;
  // Cleared only while it still points at this instance; another code instance set in the meantime
  // is left in place.
  if (Run_CodeInstance == m_scriptInstance) Run_CodeInstance = nullptr;
  delete m_scriptInstance;
  m_scriptInstance = nullptr;
}

void CCameraManager::Clear() {
  for (CCamera* camera : m_cameras) delete camera;
  m_cameras.clear();
  // Restarting at 0 makes earlier ids valid again for new cameras, so ids kept from before a clear
  // must not be used.
  m_nextId = 0;
  m_active = nullptr;
  m_lastFound = -1;
  FreeScriptInstance();
}

void CCameraManager::Free() {
  Clear();
  m_cameras.shrink_to_fit();
}

void CCameraManager::Serialise(IBuffer* buffer) const {
  CameraPutInt(buffer, Count());
  for (const CCamera* camera : m_cameras) {
    // An empty slot is written as a lone 0 and still counts towards the total. Loading skips it,
    // so the slot itself does not come back.
    CameraPutInt(buffer, camera != nullptr ? 1 : 0);
    if (camera != nullptr) camera->Serialise(buffer);
  }
}

bool CCameraManager::Deserialise(IBuffer* buffer) {
  int32_t count = 0;
  if (!GetInt(buffer, &count) || count < 0) return false;
  // Every record is read before anything is replaced; the staging grows
  // only with records actually present.
  std::vector<CCamera*> staged;
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    int32_t present = 0;
    ok = GetInt(buffer, &present);
    // On a failed read this leads to the loop condition, which ends the loop.
    if (!ok || present == 0) continue;
    auto* camera = new CCamera();
    ok = camera->Deserialise(buffer);
    // A camera whose record failed is not in the staging yet, so it has to be freed here and not
    // in the clean-up below.
    if (ok) staged.push_back(camera);
    else delete camera;
  }
  // Each loaded camera is made as a new one (taking a number from the
  // counter) before its record replaces the id; a record without id gets
  // the next one. The counter then stays above every loaded id, so that
  // later cameras keep the ids unique and ascending. The look-ups rely on
  // ascending ids: a file whose ids do not rise is refused, and so is the
  // largest id, after which the counter could give no camera an id of its
  // own.
  const int32_t counter = m_nextId;
  // With the counter at 2 and loaded ids 0, 1 and 9, the three steps raise the counter to 3, 4 and
  // 5, and then id 9 lifts it to 10. With ids 0, 1 and 4 it stays at 5.
  for (size_t i = 0; ok && i < staged.size(); ++i) {
    CCamera* camera = staged[i];
    TakeID();
    if (camera->GetID() == -1) camera->SetID(TakeID());
    const int32_t id = camera->GetID();
    if (id == INT32_MAX || (i > 0 && id <= staged[i - 1]->GetID())) ok = false;
    if (id >= m_nextId) m_nextId = id == INT32_MAX ? INT32_MAX : id + 1;
  }
  if (!ok) {
    // Undoes the numbers taken above, so a refused file leaves no gap in later ids.
    m_nextId = counter;
    for (CCamera* camera : staged) delete camera;
    return false;
  }
  // Nothing can fail on a bad record any more, so the old cameras go now. The active pointer and
  // cached index referred to the old array and are reset with it; the stand-by instance is kept.
  for (CCamera* camera : m_cameras) delete camera;
  m_cameras.clear();
  m_active = nullptr;
  for (CCamera* camera : staged) Append(camera);
  m_lastFound = -1;
  return true;
}

// ------------------------------------------------------------ registration

int32_t Camera_CreateFromView(const SRoomView* view) {
  // Callers get an id instead of a pointer, and -1 when there was no view.
  const CCamera* camera = g_CameraManager.CreateCameraFromView(view);
  return camera != nullptr ? camera->GetID() : -1;
}

int32_t Camera_Clone(int32_t id) {
  const CCamera* camera = g_CameraManager.CloneCamera(id);
  return camera != nullptr ? camera->GetID() : -1;
}

void Camera_Destroy(int32_t id) { g_CameraManager.DestroyCamera(id); }

bool Camera_ActiveViewNotFromRect() {
  const CCamera* camera = g_CameraManager.GetActiveCamera();
  // No active camera answers false, the same as an active camera with the rectangle flag.
  return camera != nullptr && !camera->IsViewRectCamera();
}

void Camera_ResetForGame() {
  g_CameraManager.Clear();
  // The clear has just reset the counter, so the default camera gets id 0.
  g_DefaultCameraID = g_CameraManager.CreateCamera()->GetID();
}
