// Cameras: the view and projection matrices a room is drawn through, the
// view rectangle they are built from and the rules by which the view follows
// an instance. Every camera lives in the one camera manager and is known to
// scripts by its id; each view record of a layer-format room names its
// camera. Also here: the default camera id, the `camera_` and `view_`
// built-ins and the registration of the cameras with the rooms, the loader
// and the renderer.
//
// Matrices are 16 floats, row-major for row vectors (core/matrix.h); element
// (r, c), counted from 1, is index (r - 1) * 4 + (c - 1).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class IBuffer;
struct SRoomView;

// Bytes of one camera's saved-game record (id, six matrices, nine floats,
// four script and target words, two flags).
constexpr int32_t CAMERA_RECORD_SIZE = 4 + 96 * 4 + 9 * 4 + 4 * 4 + 4 + 4;

class CCamera {
 public:
  // Identity projection, view and their inverses, zero products, an empty
  // rectangle, target and scripts -1, the rectangle flag set.
  CCamera();

  int32_t GetID() const { return m_id; }
  void SetID(int32_t id) { m_id = id; }

  // Store the matrix, recompute the inverses, the view-projection and its
  // inverse, and the rectangle flag. The result is whether the last
  // inversion succeeded; a singular matrix leaves its plain copy as its
  // inverse.
  bool SetViewMat(const float matrix[16]);
  bool SetProjMat(const float matrix[16]);
  // Rebuild view and projection from the rectangle and angle: an
  // orthographic view, or a perspective one whose z = 0 plane shows the
  // rectangle, both looking at the centre (cx, cy).
  bool Build2DView(float cx, float cy);
  bool Build3DView(float cx, float cy);
  // Rebuilds at the rectangle's centre, in 2-D unless the projection is a
  // perspective one.
  void RebuildAtCentre();

  // The per-frame follow of the target, or the update script instead.
  void Update();
  void Begin() { RunScript(m_beginScript); }
  void End() { RunScript(m_endScript); }
  // Runs the script with the camera's id as the running event's object; -1
  // does nothing.
  void RunScript(int32_t script);
  // Makes the camera's matrices the device's and sets the view area.
  void ApplyMatrices();

  void SetViewX(float v) { m_viewX = v; }
  float GetViewX() const { return m_viewX; }
  void SetViewY(float v) { m_viewY = v; }
  float GetViewY() const { return m_viewY; }
  void SetViewWidth(float v) { m_viewWidth = v; }
  float GetViewWidth() const { return m_viewWidth; }
  void SetViewHeight(float v) { m_viewHeight = v; }
  float GetViewHeight() const { return m_viewHeight; }
  void SetViewAngle(float v) { m_angle = v; }
  float GetViewAngle() const { return m_angle; }
  void SetSpeed(float x, float y) {
    m_speedX = x;
    m_speedY = y;
  }
  float GetSpeedX() const { return m_speedX; }
  float GetSpeedY() const { return m_speedY; }
  void SetBorder(float x, float y) {
    m_borderX = x;
    m_borderY = y;
  }
  float GetBorderX() const { return m_borderX; }
  float GetBorderY() const { return m_borderY; }
  void SetTarget(int32_t target) { m_target = target; }
  int32_t GetTarget() const { return m_target; }
  void SetBeginScript(int32_t s) { m_beginScript = s; }
  int32_t GetBeginScript() const { return m_beginScript; }
  void SetEndScript(int32_t s) { m_endScript = s; }
  int32_t GetEndScript() const { return m_endScript; }
  void SetUpdateScript(int32_t s) { m_updateScript = s; }
  int32_t GetUpdateScript() const { return m_updateScript; }
  // Set by the built-ins that move, resize or turn the view; never cleared.
  void MarkViewDirty() { m_viewDirty = true; }

  const float* GetViewMat() const { return m_view; }
  const float* GetProjMat() const { return m_proj; }
  const float* GetInvViewMat() const { return m_invView; }
  void GetViewProjMat(float out[16]) const;
  void GetInvViewProjMat(float out[16]) const;
  bool IsViewRectCamera() const { return m_rectangle; }
  bool IsViewDirty() const { return m_viewDirty; }

  // The saved-game record; Deserialise reads it whole or answers false.
  void Serialise(IBuffer* buffer) const;
  bool Deserialise(IBuffer* buffer);
  static void SerialiseMatrix(IBuffer* buffer, const float matrix[16]);
  static bool DeserialiseMatrix(IBuffer* buffer, float matrix[16]);

 private:
  void UpdateDerived();

  int32_t m_id = -1;
  float m_proj[16];
  float m_view[16];
  float m_viewProj[16];
  float m_invProj[16];
  float m_invView[16];
  float m_invViewProj[16];
  float m_viewX = 0.0f, m_viewY = 0.0f, m_viewWidth = 0.0f, m_viewHeight = 0.0f;
  float m_speedX = 0.0f, m_speedY = 0.0f;
  float m_borderX = 0.0f, m_borderY = 0.0f;
  float m_angle = 0.0f;
  int32_t m_target = -1;
  int32_t m_beginScript = -1;
  int32_t m_endScript = -1;
  int32_t m_updateScript = -1;
  bool m_rectangle = true;
  bool m_viewDirty = false;
  bool m_lastInverseOk = true;
};

class CCameraManager {
 public:
  CCameraManager() { m_cameras.reserve(1); }
  // Frees the cameras; the stand-by instance is room end's to free.
  ~CCameraManager();
  CCameraManager(const CCameraManager&) = delete;
  CCameraManager& operator=(const CCameraManager&) = delete;

  // A new camera with the next id, appended; ids are never reused.
  CCamera* CreateCamera();
  // A camera from a room's view record (rectangle, speeds, borders, the
  // followed object) built in 2-D at the rectangle's centre; null for none.
  CCamera* CreateCameraFromView(const SRoomView* view);
  // A new camera with the settings and matrices of the camera id; null when
  // there is none.
  CCamera* CloneCamera(int32_t id);
  // Frees the camera (the active one leaves none active); later entries
  // move down. Nothing when there is none.
  void DestroyCamera(int32_t id);
  CCamera* GetCamera(int32_t id);
  // The camera's array index or -1; the hit is cached for the next look-up.
  int32_t FindIndex(int32_t id);
  // -1 clears the active camera, a known id makes it active, any other id
  // changes nothing.
  void SetActiveCamera(int32_t id);
  CCamera* GetActiveCamera() const { return m_active; }

  // The stand-by instance that is self and other of camera scripts: made
  // by room start when there is none, deleted by room end.
  void CreateScriptInstance();
  void FreeScriptInstance();
  CInstance* GetScriptInstance() const { return m_scriptInstance; }

  // Every camera freed, the id counter 0, none active, no stand-by
  // instance; the array keeps its storage.
  void Clear();
  // Clear, and the array's storage released.
  void Free();

  // The cameras' part of a saved game. Deserialise reads every record first
  // and only then replaces the cameras (ids as saved); false for a broken
  // record, ids that do not rise in file order or the largest id, the
  // cameras then as they were.
  void Serialise(IBuffer* buffer) const;
  bool Deserialise(IBuffer* buffer);

  int32_t Count() const { return static_cast<int32_t>(m_cameras.size()); }
  CCamera* At(int32_t index) const { return m_cameras[static_cast<std::size_t>(index)]; }
  int32_t NextID() const { return m_nextId; }

 private:
  void Append(CCamera* camera);
  int32_t TakeID();

  int32_t m_nextId = 0;
  CCamera* m_active = nullptr;
  CInstance* m_scriptInstance = nullptr;
  std::vector<CCamera*> m_cameras;  // ascending ids
  int32_t m_lastFound = -1;
};

extern CCameraManager g_CameraManager;

// The instance a camera or view follows: an instance id, or the first live
// instance of an object; null when there is none to follow.
CInstance* Camera_FindFollowTarget(int32_t target);
// One axis of the follow: the border rule, the clamp to the room (a view
// larger than the room ends at a negative position), the speed limit (none
// for a negative speed).
float View_FollowAxis(float position, float size, float target, float border, float speed, float roomSize);

// The camera surface targets and rooms without views draw through; -1 at
// start.
extern int32_t g_DefaultCameraID;

// Registers the `camera_` and `view_` built-ins. The runner's one-time
// initialisation calls it before any family registers, so the camera rows
// take the lowest function ids.
void Camera_InitFunctions();

// The loader's reset: the manager cleared and a new default camera.
void Camera_ResetForGame();
