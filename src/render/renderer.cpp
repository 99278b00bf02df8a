// The renderer's service entries.
#include "render/renderer.h"

#include "core/render_link.h"
#include "core/service_check.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/render_hooks.h"
#include "render/render_state.h"
#include "render/transforms.h"
#include "run/game_step.h"
#include "run/main_loop.h"
#include "run/runner.h"
#include "run/runner_error.h"

SRendererHooks g_RendererHooks;

namespace {

constexpr const char* kOwner = "renderer";

void* AllocVertsById(int32_t type, int32_t texture, int32_t vertexSize, int32_t count) {
  SDeviceTexture* record = nullptr;
  if (texture >= 0 && g_RendererHooks.Texture_GetRecord != nullptr) record = g_RendererHooks.Texture_GetRecord(texture);
  return Graphics_AllocVerts(type, record, static_cast<uint32_t>(vertexSize), count);
}

void GetPortSize(int32_t* width, int32_t* height) {
  *width = g_Display.viewport.width;
  *height = g_Display.viewport.height;
}

}  // namespace

void Render_Install() {
  SRunnerServices2& startup = g_RunnerStartupServices;
  startup.Runner_InitGraphics = &Runner_InitGraphics;
  startup.Graphics_BeginFrame = [] { Graphics_BeginFrame(); };
  startup.Graphics_Shutdown = &Graphics_Shutdown;
  SERVICES_DECLARE_RANGE("startup", kOwner, startup, Runner_InitGraphics, Runner_InitGraphics);
  SERVICES_DECLARE_RANGE("startup", kOwner, startup, Graphics_BeginFrame, Graphics_BeginFrame);
  SERVICES_DECLARE_RANGE("startup", kOwner, startup, Graphics_Shutdown, Graphics_Shutdown);

  SFrameServices& frame = g_FrameServices;
  frame.Graphics_BeginFrame = [] { Graphics_BeginFrame(); };
  frame.Graphics_EndFrame = [](bool present) { Graphics_EndFrame(present); };
  frame.Window_ApplyPendingSize = &Window_ApplyPendingSize;
  frame.Graphics_ResetAfterDisplayChange = [] { Graphics_ResetAfterDisplayChange(); };
  SERVICES_DECLARE_RANGE("frame", kOwner, frame, Graphics_BeginFrame, Graphics_ResetAfterDisplayChange);

  g_GameStepServices.GPUState_Resend = [] {
    Graphics_Flush();
    GPUState_ApplyAll();
  };
  SERVICES_DECLARE_RANGE("game step", kOwner, g_GameStepServices, GPUState_Resend, GPUState_Resend);

  g_ErrorReportSources.ensureShown = [] { Display_EnsureShownAndReset(); };
  SERVICES_DECLARE_RANGE("error report", kOwner, g_ErrorReportSources, ensureShown, ensureShown);

  SRenderServices& r = g_RenderServices;
  r.Graphics_ComputeCullRect = &Graphics_ComputeCullRect;
  r.Graphics_AllocVerts = &AllocVertsById;
  r.Graphics_Flush = &Graphics_Flush;
  r.GPU_GetRenderStateWords = &GPUState_GetRenderStateWords;
  r.GPUState_SetRenderState = [](int32_t id, int32_t value) {
    GPUState_SetRenderState(id, static_cast<uint32_t>(value));
  };
  r.GPUState_GetRenderState = [](int32_t id) { return static_cast<int32_t>(GPUState_GetRenderState(id)); };
  r.GPUState_SetSamplerState = [](int32_t sampler, int32_t state, int32_t value) {
    GPUState_SetSamplerState(sampler, state, static_cast<uint32_t>(value));
  };
  r.GPUState_GetSamplerState = [](int32_t sampler, int32_t state) {
    return static_cast<int32_t>(GPUState_GetSamplerState(sampler, state));
  };
  r.Graphics_GetMatrix = &Graphics_GetMatrix;
  r.Graphics_GetPortSize = &GetPortSize;
  r.Graphics_SetViewArea = &Graphics_SetViewArea;
  r.Graphics_SetMatrix = &Graphics_SetMatrix;
  r.GPUState_InitDefaults = &GPUState_InitDefaults;
  r.GPU_SetTextureInterpolation = &GPU_SetTextureInterpolation;
  SERVICES_DECLARE_RANGE("render", kOwner, r, Graphics_ComputeCullRect, Graphics_ComputeCullRect);
  SERVICES_DECLARE_RANGE("render", kOwner, r, Graphics_AllocVerts, Graphics_Flush);
  SERVICES_DECLARE_RANGE("render", kOwner, r, GPU_GetRenderStateWords, GPU_GetRenderStateWords);
  SERVICES_DECLARE_RANGE("render", kOwner, r, GPUState_SetRenderState, Graphics_GetPortSize);
  SERVICES_DECLARE_RANGE("render", kOwner, r, Graphics_SetViewArea, GPU_SetTextureInterpolation);
}
