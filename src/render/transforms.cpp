// Matrices, the 2-D view, the clear and the frame.
#include "render/transforms.h"

#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "core/render_link.h"
#include "core/timing.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/draw_pass.h"
#include "render/gpu_state.h"
#include "render/frame_stats.h"
#include "render/shaders.h"
#include "render/textures.h"

// Keeps the view, projection and world matrices and their products in step with each other, with
// the device and with the shaders. A single matrix is changed through Graphics_SetMatrix, which
// flushes the batch, rebuilds the products and passes the result on. Graphics_SetViewArea derives
// a visible rectangle and two matrices from a room rectangle and marks the cull rectangle stale;
// Graphics_ComputeCullRect brings that up to date later, when asked. Graphics_Clear may draw
// through the same matrices, so it saves them first and puts them back.
SViewState g_ViewState;

namespace {

constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 32000.0f;

// SViewState gives its matrices no initial value, so this object sets them to the identity during
// static initialisation. It must stay below g_ViewState, since objects of one file are constructed
// in the order they are defined.
struct ResetOnLoad {
  ResetOnLoad() { Graphics_ResetTransforms(); }
} s_resetOnLoad;

gfx::Transform DeviceTransform(int32_t kind) {
  if (kind == MATRIX_VIEW) return gfx::Transform::View;
  if (kind == MATRIX_PROJECTION) return gfx::Transform::Projection;
  return gfx::Transform::World;
}

}  // namespace

// Bits 0-7 and 16-23 change places while green and the top byte stay, so a second call undoes the
// first: 0x80FF4010 becomes 0x801040FF.
uint32_t Graphics_SwapRedBlue(uint32_t colour) {
  return (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
}

void Graphics_ResetTransforms() {
  for (float* m : g_ViewState.matrices) Matrix_Identity(m);
}

void Graphics_SetMatrix(int32_t kind, const float matrix[16]) {
  gfx::Device* device = Graphics_Device();
  if (device == nullptr || kind < 0 || kind > MATRIX_WORLD_VIEW_PROJECTION) return;
  // What is already batched belongs to the old matrices and has to be drawn before they change.
  Graphics_Flush();
  float(&m)[5][16] = g_ViewState.matrices;
  std::memcpy(m[kind], matrix, sizeof m[kind]);
  // With row vectors the world stands on the left, and the second product reads the first, so this
  // order is fixed.
  Matrix_Multiply(m[MATRIX_WORLD_VIEW], m[MATRIX_WORLD], m[MATRIX_VIEW]);
  Matrix_Multiply(m[MATRIX_WORLD_VIEW_PROJECTION], m[MATRIX_WORLD_VIEW], m[MATRIX_PROJECTION]);
  device->SetTransform(DeviceTransform(kind), kind <= MATRIX_WORLD ? m[kind] : matrix);
  if (kind == MATRIX_PROJECTION) GPU_SetFogDistances();
  Shader_SetMatrices(m);
}

void Graphics_GetMatrix(int32_t kind, float out[16]) {
  if (kind < 0 || kind > MATRIX_WORLD_VIEW_PROJECTION) {
    Matrix_Identity(out);
    return;
  }
  std::memcpy(out, g_ViewState.matrices[kind], 16 * sizeof(float));
}

void Graphics_GetPortSize(int32_t* width, int32_t* height) {
  *width = g_Display.viewport.width;
  *height = g_Display.viewport.height;
}

void Graphics_SetViewArea(float x, float y, float w, float h, float angle) {
  SViewState& v = g_ViewState;
  v.x = x;
  v.y = y;
  v.width = w;
  v.height = h;
  v.angle = angle;
  const float a = angle * MATRIX_DEGREES_TO_RADIANS;
  // A turned view needs the box around its four corners, centred where the view is. For x and y 0,
  // w 200, h 100 and 90 degrees, rw is about 100 and rh about 200, which gives roughly (50, -50)
  // to (150, 150).
  if (std::fabs(angle) >= 0.001f) {
    const float rw = std::fabs(std::cos(a)) * w + std::fabs(std::sin(a)) * h;
    const float rh = std::fabs(std::sin(a)) * w + std::fabs(std::cos(a)) * h;
    v.left = static_cast<int32_t>((w - rw) / 2.0f + x);
    v.top = static_cast<int32_t>((h - rh) / 2.0f + y);
    v.right = static_cast<int32_t>((rw + w) / 2.0f + x);
    v.bottom = static_cast<int32_t>((rh + h) / 2.0f + y);
  } else {
    // The margin takes in partly covered units at the edges before the cast truncates towards
    // zero: x 10.5 and w 100 give left 9 (from 9.501) and right 111 (from 111.499).
    v.left = static_cast<int32_t>(x - 0.999f);
    v.top = static_cast<int32_t>(y - 0.999f);
    v.right = static_cast<int32_t>(x + w + 0.999f);
    v.bottom = static_cast<int32_t>(y + h + 0.999f);
  }
  Graphics_MarkCullRectDirty();

  const float cx = x + w / 2.0f, cy = y + h / 2.0f;
  const float up[3] = {std::sin(-a), std::cos(-a), 0.0f};
  const float at[3] = {cx, cy, 0.0f};
  float view[16], projection[16];
  GPUCompanion& c = g_GPUCompanion;
  c.nearPlane = kNearPlane;
  c.farPlane = kFarPlane;
  if (g_RenderState.mode3D && c.perspective) {
    // The eye stands w away from the room plane and the frustum is 1 by h / w at distance 1, so at
    // distance w it spans exactly w by h and the room keeps its scale.
    const float eye[3] = {cx, cy, -w};
    Matrix_BuildLookAt(view, eye, at, up);
    c.scaleFogToPlanes = false;
    Matrix_BuildPerspective(projection, 1.0f, h / w, kNearPlane, kFarPlane);
    v.ortho2D = false;
  } else {
    // Depths from about -16000 to 16000 fit between the planes from here. Outside 3-D mode the
    // height goes in negative, which turns the y axis over.
    const float eye[3] = {cx, cy, -16000.0f};
    Matrix_BuildLookAt(view, eye, at, up);
    c.scaleFogToPlanes = true;
    Matrix_BuildOrtho(projection, w, g_RenderState.mode3D ? h : -h, kNearPlane, kFarPlane);
    v.ortho2D = !g_RenderState.mode3D;
  }
  Graphics_SetMatrix(MATRIX_VIEW, view);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
}

void Graphics_MarkCullRectDirty() { g_RenderState.cullRectStale = true; }

void Graphics_ComputeCullRect() {
  SRenderState& r = g_RenderState;
  if (!r.cullRectStale) return;
  // Cleared before the inverse is tried, so a world without one is not tried again until the next
  // mark.
  r.cullRectStale = false;
  float m[16];
  std::memcpy(m, g_ViewState.matrices[MATRIX_WORLD], sizeof m);
  // A world that cannot be inverted keeps the rectangle it had.
  if (!Matrix_Inverse(m)) return;
  if (g_DrawPass.guiPass) {
    // The GUI's visible rectangle is in GUI coordinates, which the GUI
    // transform takes to the window's: its corners go through that
    // transform before the inverse world (with the GUI transform as the
    // world, the cull rectangle is the GUI area itself).
    float local[16];
    Matrix_Multiply(local, g_DrawPass.guiMatrix, m);
    std::memcpy(m, local, sizeof m);
  }
  const SViewState& v = g_ViewState;
  const float corners[4][2] = {{static_cast<float>(v.left), static_cast<float>(v.top)},
                               {static_cast<float>(v.right), static_cast<float>(v.top)},
                               {static_cast<float>(v.right), static_cast<float>(v.bottom)},
                               {static_cast<float>(v.left), static_cast<float>(v.bottom)}};
  // A turned world can make any corner the outermost, so all four are taken; the first one seeds
  // the limits. With a world moved by 100 in x, a view from 0 to 640 becomes -100 to 540.
  for (int i = 0; i < 4; ++i) {
    const float x = corners[i][0], y = corners[i][1];
    const int32_t tx = static_cast<int32_t>(x * m[0] + y * m[4] + m[12]);
    const int32_t ty = static_cast<int32_t>(x * m[1] + y * m[5] + m[13]);
    if (i == 0 || tx < r.cullLeft) r.cullLeft = tx;
    if (i == 0 || tx > r.cullRight) r.cullRight = tx;
    if (i == 0 || ty < r.cullTop) r.cullTop = ty;
    if (i == 0 || ty > r.cullBottom) r.cullBottom = ty;
  }
}

bool Graphics_BeginFrame() {
  if (Graphics_Device() == nullptr) return false;
  Graphics_BeginScene();
  return true;
}

bool Graphics_EndFrame(bool present) {
  if (Graphics_Device() == nullptr) return false;
  Graphics_EndScene();
  // Started after the scene has ended, so the time covers the wait for the blank and the present,
  // not the last drawing.
  const int64_t t0 = Timing_GetMicroseconds();
  Display_WaitForVerticalBlank();
  if (present) Graphics_Present();
  g_ViewState.frameWaitTime = Timing_GetMicroseconds() - t0;
  return true;
}

void Graphics_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
  gfx::Device* device = Graphics_Device();
  if (device == nullptr || flags == 0 || g_Display.sceneDepth == 0) return;
  Graphics_Flush();
  const uint32_t deviceColour = Graphics_SwapRedBlue(colour);
  if (!g_Display.manualClears) {
    device->Clear(flags, deviceColour, depth, stencil);
    return;
  }
  // A quad over the viewport, written with the states a clear has.
  float saved[3][16];
  // Three matrices are enough, because Graphics_SetMatrix rebuilds the two products when these are
  // put back.
  std::memcpy(saved, g_ViewState.matrices, sizeof saved);
  GPUState_Push();
  SShader* shader = g_ShaderState.applied;
  if (shader != nullptr) Shader_SetCurrentAndApply(nullptr);
  GPUState_SetRenderState(GPU_RS_ZTEST, 1);
  GPUState_SetRenderState(GPU_RS_ZFUNC, 8);
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  GPUState_SetRenderState(GPU_RS_ALPHATEST, 0);
  GPUState_SetRenderState(GPU_RS_LIGHTING, 0);
  GPUState_SetRenderState(GPU_RS_CULL, 0);
  // The quad touches just what the flags ask for: with flags 2 it writes depth and leaves the
  // colour as it was.
  GPUState_SetRenderState(GPU_RS_COLOURWRITE, (flags & 1) != 0 ? 15 : 0);
  GPUState_SetRenderState(GPU_RS_ZWRITE, (flags & 2) != 0 ? 1 : 0);
  float identity[16];
  Matrix_Identity(identity);
  // With identities the vertices are already in clip space, so corners at -1 and 1 reach the
  // viewport's edges and `depth` goes through unchanged.
  Graphics_SetMatrix(MATRIX_WORLD, identity);
  Graphics_SetMatrix(MATRIX_VIEW, identity);
  Graphics_SetMatrix(MATRIX_PROJECTION, identity);
  struct Vertex {
    float x, y, z;
    uint32_t colour;
  };
  Vertex* v = static_cast<Vertex*>(Graphics_AllocVerts(5, nullptr, VERTEX_LAYOUT_COLOUR, 4));
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int i = 0; i < 4; ++i) v[i] = Vertex{corners[i][0], corners[i][1], depth, deviceColour};
  // The quad has to be drawn while the clear's states and the identities still hold, so this comes
  // before the pop.
  Graphics_Flush();
  GPUState_Pop();
  Graphics_SetMatrix(MATRIX_VIEW, saved[MATRIX_VIEW]);
  Graphics_SetMatrix(MATRIX_PROJECTION, saved[MATRIX_PROJECTION]);
  Graphics_SetMatrix(MATRIX_WORLD, saved[MATRIX_WORLD]);
  if (shader != nullptr) Shader_SetCurrentAndApply(shader);
}

void Graphics_InitTimerAndDebugFont() {
  // Depth 0 means no scene is open, and Graphics_Clear does nothing in that state.
  g_Display.sceneDepth = 0;
  FrameStats_Reset();
  DebugFont_LoadFile();
}
