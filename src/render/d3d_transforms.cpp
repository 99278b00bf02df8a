// Legacy 3-D projections, world transforms and the world-matrix stack.
#include "render/d3d_transforms.h"

#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "render/gpu_state.h"
#include "render/transforms.h"

namespace {

// Sets the view, projection and world matrices of the graphics state and keeps a fixed-depth stack
// of saved world matrices. The projection functions place the eye through LookAt; all but
// D3D_SetProjection then also store the clip planes, set a projection matrix and update the 2-D
// flag. The world functions build one matrix and either replace the current world matrix or
// multiply onto it. The current matrix is not held here but read back from the graphics state when
// needed.
constexpr float kRoomNear = 1.0f;
constexpr float kRoomFar = 32000.0f;

// top is the index of the last saved matrix, -1 when the stack is empty.
struct SWorldStack {
  float matrices[D3D_TRANSFORM_STACK_SIZE][16];
  int32_t top = -1;
};
SWorldStack s_stack;

// Matrix changes go through here so that the cull rectangle is marked out of date along with them.
void SetMatrix(int32_t kind, const float m[16]) {
  Graphics_SetMatrix(kind, m);
  Graphics_MarkCullRectDirty();
}

void SetWorld(const float m[16]) { SetMatrix(MATRIX_WORLD, m); }

// world = world x m.
void AddWorld(const float m[16]) {
  float world[16], out[16];
  Graphics_GetMatrix(MATRIX_WORLD, world);
  // Points are row vectors, so m acts after the current transform: scaling by 2 and then adding a
  // translation of 10 takes x = 1 to 12, not 22. The separate result array keeps the inputs intact
  // during the multiplication.
  Matrix_Multiply(out, world, m);
  SetWorld(out);
}

void Translation(float out[16], float x, float y, float z) {
  Matrix_Identity(out);
  out[12] = x;
  out[13] = y;
  out[14] = z;
}

void Scaling(float out[16], float x, float y, float z) {
  Matrix_Identity(out);
  out[0] = x;
  out[5] = y;
  out[10] = z;
}

void AxisRotation(float out[16], float x, float y, float z, float degrees) {
  float axis[3] = {x, y, z};
  // The angle is negated for a free axis, whereas the X, Y and Z builders receive their degrees
  // unchanged.
  Matrix_BuildRotationAxis(out, axis, -degrees);
}

void LookAt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp, float zUp) {
  const float eye[3] = {xFrom, yFrom, zFrom}, at[3] = {xTo, yTo, zTo}, up[3] = {xUp, yUp, zUp};
  float view[16];
  Matrix_BuildLookAt(view, eye, at, up);
  SetMatrix(MATRIX_VIEW, view);
}

// The view of a room rectangle from (centre, eyeZ), turned by angle.
void RoomView(float x, float y, float w, float h, float angle, float eyeZ) {
  const float cx = x + w / 2.0f, cy = y + h / 2.0f;
  const float a = -angle * MATRIX_DEGREES_TO_RADIANS;
  // Looks straight along z at the rectangle's centre and turns the up vector instead of the eye:
  // angle 0 gives (0, 1, 0), angle 90 gives (-1, 0, 0). eyeZ must not be 0, or eye and target
  // coincide and there is no direction to look in.
  LookAt(cx, cy, eyeZ, cx, cy, 0.0f, std::sin(a), std::cos(a), 0.0f);
}

void SetPlanes(float nearPlane, float farPlane, bool scaleFog) {
  g_GPUCompanion.nearPlane = nearPlane;
  g_GPUCompanion.farPlane = farPlane;
  g_GPUCompanion.scaleFogToPlanes = scaleFog;
}

}  // namespace

void D3D_SetProjection(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp,
                       float zUp) {
  LookAt(xFrom, yFrom, zFrom, xTo, yTo, zTo, xUp, yUp, zUp);
}

void D3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp,
                          float zUp, float angle, float aspect, float zNear, float zFar) {
  LookAt(xFrom, yFrom, zFrom, xTo, yTo, zTo, xUp, yUp, zUp);
  SetPlanes(zNear, zFar, false);
  float projection[16];
  Matrix_BuildPerspectiveFov(projection, angle * MATRIX_DEGREES_TO_RADIANS, aspect, zNear, zFar);
  SetMatrix(MATRIX_PROJECTION, projection);
  g_ViewState.ortho2D = false;
}

void D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  // With the eye at -16000 and planes at 1 and 32000, room depths from -15999 to 16000 are
  // visible.
  RoomView(x, y, w, h, angle, -16000.0f);
  SetPlanes(kRoomNear, kRoomFar, true);
  float projection[16];
  // The negated height mirrors y compared with a positive one.
  Matrix_BuildOrtho(projection, w, -h, kRoomNear, kRoomFar);
  SetMatrix(MATRIX_PROJECTION, projection);
  g_ViewState.ortho2D = true;
}

void D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  // The eye stands w away and the view is 1 wide at distance 1, so at depth 0 it is exactly w
  // wide. A 640 x 480 rectangle gives 1 x 0.75 at the near plane and fills the view at depth 0.
  RoomView(x, y, w, h, angle, -w);
  SetPlanes(kRoomNear, kRoomFar, false);
  float projection[16];
  // A rectangle without width has no height ratio: the builder's identity.
  Matrix_BuildPerspective(projection, 1.0f, w != 0.0f ? h / w : 0.0f, kRoomNear, kRoomFar);
  SetMatrix(MATRIX_PROJECTION, projection);
  g_ViewState.ortho2D = false;
}

void D3D_TransformSetIdentity() {
  float m[16];
  Matrix_Identity(m);
  SetWorld(m);
}

namespace {

// world = M, or (add) world = world x M.
void ApplyWorld(const float m[16], bool add) {
  if (add) {
    AddWorld(m);
  } else {
    SetWorld(m);
  }
}

void WorldTranslation(bool add, float x, float y, float z) {
  float m[16];
  Translation(m, x, y, z);
  ApplyWorld(m, add);
}

void WorldScaling(bool add, float x, float y, float z) {
  float m[16];
  Scaling(m, x, y, z);
  ApplyWorld(m, add);
}

// build is one of the X, Y or Z rotation builders, so the three axes share this path.
void WorldRotation(bool add, void (*build)(float*, float), float degrees) {
  float m[16];
  build(m, degrees);
  ApplyWorld(m, add);
}

void WorldAxisRotation(bool add, float x, float y, float z, float degrees) {
  float m[16];
  AxisRotation(m, x, y, z, degrees);
  ApplyWorld(m, add);
}

}  // namespace

void D3D_TransformSetTranslation(float x, float y, float z) { WorldTranslation(false, x, y, z); }
void D3D_TransformSetScaling(float x, float y, float z) { WorldScaling(false, x, y, z); }
void D3D_TransformSetRotationX(float degrees) { WorldRotation(false, Matrix_BuildRotationX, degrees); }
void D3D_TransformSetRotationY(float degrees) { WorldRotation(false, Matrix_BuildRotationY, degrees); }
void D3D_TransformSetRotationZ(float degrees) { WorldRotation(false, Matrix_BuildRotationZ, degrees); }
void D3D_TransformSetRotationAxis(float x, float y, float z, float degrees) {
  WorldAxisRotation(false, x, y, z, degrees);
}
void D3D_TransformAddTranslation(float x, float y, float z) { WorldTranslation(true, x, y, z); }
void D3D_TransformAddScaling(float x, float y, float z) { WorldScaling(true, x, y, z); }
void D3D_TransformAddRotationX(float degrees) { WorldRotation(true, Matrix_BuildRotationX, degrees); }
void D3D_TransformAddRotationY(float degrees) { WorldRotation(true, Matrix_BuildRotationY, degrees); }
void D3D_TransformAddRotationZ(float degrees) { WorldRotation(true, Matrix_BuildRotationZ, degrees); }
void D3D_TransformAddRotationAxis(float x, float y, float z, float degrees) {
  WorldAxisRotation(true, x, y, z, degrees);
}

// Forgets the saved matrices without touching the current world matrix.
void D3D_TransformStackClear() { s_stack.top = -1; }

bool D3D_TransformStackEmpty() { return s_stack.top < 0; }

bool D3D_TransformStackPush() {
  // A full stack saves nothing and reports false, so a caller that ignores the result would later
  // pop an older matrix.
  if (s_stack.top >= D3D_TRANSFORM_STACK_SIZE - 1) return false;
  ++s_stack.top;
  Graphics_GetMatrix(MATRIX_WORLD, s_stack.matrices[s_stack.top]);
  return true;
}

bool D3D_TransformStackPop() {
  if (s_stack.top < 0) return false;
  // Restores the saved matrix and then removes it; D3D_TransformStackTop restores without
  // removing, and D3D_TransformStackDiscard removes without restoring.
  SetWorld(s_stack.matrices[s_stack.top]);
  --s_stack.top;
  return true;
}

bool D3D_TransformStackTop() {
  if (s_stack.top < 0) return false;
  SetWorld(s_stack.matrices[s_stack.top]);
  return true;
}

bool D3D_TransformStackDiscard() {
  if (s_stack.top < 0) return false;
  --s_stack.top;
  return true;
}

void D3D_TransformVertex(float* x, float* y, float* z) {
  float m[16];
  Graphics_GetMatrix(MATRIX_WORLD, m);
  // Copies are needed because *x is overwritten before *y and *z are computed from it. The fourth
  // matrix column is not used, so there is no division by w.
  const float px = *x, py = *y, pz = *z;
  *x = px * m[0] + py * m[4] + pz * m[8] + m[12];
  *y = px * m[1] + py * m[5] + pz * m[9] + m[13];
  *z = px * m[2] + py * m[6] + pz * m[10] + m[14];
}
