// The renderer's service entries.
#include "render/renderer.h"

#include <cstring>

#include "core/sound_link.h"
#include "core/render_link.h"
#include "core/service_check.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/draw_pass.h"
#include "render/frame_stats.h"
#include "render/primitives.h"
#include "render/gpu_state.h"
#include "render/layer_draw.h"
#include "render/particles.h"
#include "render/quads.h"
#include "render/readback.h"
#include "render/render_state.h"
#include "render/surfaces.h"
#include "render/shaders.h"
#include "render/skeleton.h"
#include "render/textures.h"
#include "render/vertex_buffers.h"
#include "render/transforms.h"
#include "render/window_views.h"
#include "data/options.h"
#include "data/path.h"
#include "data/room.h"
#include "run/gesture.h"
#include "run/platform_layer.h"
#include "run/virtual_keys.h"
#include "run/game_step.h"
#include "run/main_loop.h"
#include "run/runner.h"
#include "run/runner_error.h"

// The runner's own images, drawn at build time (runner-images).
extern const uint8_t g_RunnerImageTable[];

namespace {

constexpr const char* kRendererOwner = "renderer";

void* AllocVertsById(int32_t type, int32_t texture, int32_t vertexSize, int32_t count) {
  SDeviceTexture* record = nullptr;
  if (texture >= 0) record = Texture_GetDeviceTexture(texture);
  return Graphics_AllocVerts(type, record, static_cast<uint32_t>(vertexSize), count);
}

void GetPortSize(int32_t* width, int32_t* height) {
  *width = g_Display.viewport.width;
  *height = g_Display.viewport.height;
}

// The shut-down steps of the renderer's tables; other steps go on to the
// one installed before. The vertex buffers and formats go while the device
// still exists (the graphics step then finds none left).
void (*s_nextReleaseStep)(const char* step) = nullptr;
void ReleaseStep(const char* step) {
  if (std::strcmp(step, "frame statistics") == 0) FrameStats_Print();
  if (std::strcmp(step, "particles") == 0) Particle_Shutdown();
  if (std::strcmp(step, "vertex buffers") == 0) VertexBuffers_FreeAll();
  if (s_nextReleaseStep != nullptr) s_nextReleaseStep(step);
}

}  // namespace

void Render_InstallTextures() {
  EmbeddedImage_Init(g_RunnerImageTable);
  // The audio debug displays draw with the overlay's font and rectangles.
  SAudioDebugDraw& audio = g_AudioDebugDraw;
  audio.DebugFont_StringWidth = [](const char* text, int32_t maxChars) {
    return static_cast<float>(DebugFont_StringWidth(text, maxChars));
  };
  audio.DebugOverlay_DrawTextf = &DebugOverlay_DrawTextf;
  audio.DebugOverlay_FillRect = &DebugOverlay_FillRect;
  audio.DebugFont_GetLineHeight = [] { return g_FrameStats.lineHeight; };
  Services_DeclareTable("audio debug display", kRendererOwner, audio);

  SRenderServices& r = g_RenderServices;
  r.Texture_CreateFromImageFile = [](const void* data, uint32_t bound, int32_t, uint32_t) {
    return Texture_CreateFromImageFile(data, bound);
  };
  r.Texture_SetMipmap = [](int32_t id, uint32_t setting) {
    if (SDeviceTexture* record = Texture_GetDeviceTexture(id)) {
      record->flags |= 0x10;
      record->mipmap = setting;
    }
  };
  r.Texture_CreateFromBitmap = &Texture_CreateFromBitmap;
  r.Texture_Preload = &Texture_Preload;
  r.Texture_Free = &Texture_Free;
  r.Graphics_DrawTexture = &Graphics_DrawTexture;
  r.Graphics_DrawPageEntry = &Graphics_DrawPageEntry;
  r.Graphics_DrawTextureExt = &Graphics_DrawTextureExt;
  r.Graphics_DrawPageEntryExt = &Graphics_DrawPageEntryExt;
  r.Graphics_DrawTexturePart = &Graphics_DrawTexturePart;
  r.Graphics_DrawPageEntryPart = &Graphics_DrawPageEntryPart;
  r.Graphics_DrawTextureGeneral = &Graphics_DrawTextureGeneral;
  r.Graphics_DrawPageEntryGeneral = &Graphics_DrawPageEntryGeneral;
  r.Graphics_DrawTextureTiled = &Graphics_DrawTextureTiled;
  // The page-entry tiling covers the visible room rectangle; the area the
  // caller names is the texture form's.
  r.Graphics_DrawPageEntryTiled = [](const STexturePageEntry* entry, float originX, float originY, float x, float y,
                                     float xscale, float yscale, bool across, bool down, float, float, float, float,
                                     uint32_t colour, float alpha) {
    return Graphics_DrawPageEntryTiled(entry, originX, originY, x, y, xscale, yscale, across, down, colour, alpha);
  };
  r.Graphics_DrawPageEntryPos = &Graphics_DrawPageEntryPos;
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Texture_CreateFromImageFile, Graphics_DrawPageEntryPos);

  r.Texture_Create = [](int32_t width, int32_t height, bool target, bool special, int32_t format) {
    return Texture_Create(width, height, target, special, format);
  };
  r.Texture_GetPixels = [](int32_t id) -> STexturePixels* {
    SDeviceTexture* record = Texture_GetDeviceTexture(id);
    return record != nullptr && record->pixels.pixels != nullptr ? &record->pixels : nullptr;
  };
  r.Texture_UpdateRegion = [](int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    DeviceTexture_UpdateRect(Texture_GetDeviceTexture(id), x, y, width, height);
  };
  r.Texture_Register = [](void* device, int32_t width, int32_t height) {
    return Texture_CreateFromDevice(static_cast<SDeviceTexture*>(device), width, height);
  };
  r.Texture_CreateFromAlpha = &Texture_CreateFromAlpha;
  r.Texture_GetSize = [](int32_t id, int32_t* width, int32_t* height) {
    const STextureSlot* slot = Texture_GetSlot(id);
    if (slot == nullptr) return false;
    *width = slot->width;
    *height = slot->height;
    return true;
  };
  r.Texture_GetMaxSize = &Graphics_MaxTextureSize;
  r.EmbeddedImage_CreateTexture = [](int32_t number) -> void* { return EmbeddedImage_CreateTexture(number); };
  r.Graphics_ReadSurfacePixels = [](int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    return Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(id), x, y, width, height);
  };
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Texture_Create, Graphics_ReadSurfacePixels);

  r.Draw_SetColour = [](uint32_t colour) { Draw_SetColour(colour & 0xFFFFFF); };
  r.Draw_GetColour = [] { return Draw_GetColour() & 0xFFFFFF; };
  r.Draw_SetAlpha = &Draw_SetAlpha;
  r.Draw_GetAlpha = &Draw_GetAlpha;
  r.Draw_RectangleColour = &Draw_RectangleColour;
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Draw_SetColour, Draw_RectangleColour);
  r.Timing_BeginSample = &Timing_BeginSample;
  r.Timing_EndSample = &Timing_EndSample;
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Timing_BeginSample, Timing_EndSample);
  r.Texture_CreateFromPixels = [](int32_t width, int32_t height, const uint32_t* pixels, uint32_t bytes) {
    return Texture_CreateFromPixels(width, height, pixels, bytes);
  };
  r.Texture_Exists = &Texture_Exists;
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Texture_CreateFromPixels, Texture_Exists);
  r.Texture_GetCount = [] { return g_Textures.count; };
  r.Surface_GetTexture = &Surface_GetTexture;
  r.Surface_ForEachId = &Surface_ForEachId;
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Texture_GetCount, Surface_ForEachId);
}

void Render_StartRun() {
  Window_InitViews();
  Window_SetColour(g_Options.windowColour);
  Draw_InitCirclePrecision();
  Draw_ResetState();
  DrawPass_Reset();
  Particle_ResetAll();
}

void Render_InstallDrawPass() {
  SRenderServices& r = g_RenderServices;
  r.Window_ViewsMouseGetX = &Window_ViewsMouseGetX;
  r.Window_ViewsMouseGetY = &Window_ViewsMouseGetY;
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Window_ViewsMouseGetX, Window_ViewsMouseGetY);
  r.Surface_GetApplicationSurface = [] {
    const int32_t id = static_cast<int32_t>(g_GameDefaults.appSurfaceId);
    return id >= 0 ? id : -1;
  };
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Surface_GetApplicationSurface, Surface_GetApplicationSurface);
  r.Surface_GrabPixels = &Surface_GrabPixels;
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Surface_GrabPixels, Surface_GrabPixels);
  r.Surface_GetSize = &Surface_GetSize;
  r.Surface_ReadPixels = &Surface_ReadPixels;
  r.Surface_WritePixels = &Surface_WritePixels;
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Surface_GetSize, Surface_WritePixels);

  g_GameStepServices.Draw_Room = &Graphics_DrawFrame;
  SERVICES_DECLARE_RANGE("game step", kRendererOwner, g_GameStepServices, Draw_Room, Draw_Room);
  g_RoomServices.Graphics_ComputeWindowScaling = &Graphics_ComputeWindowScaling;
  SERVICES_DECLARE_RANGE("rooms", kRendererOwner, g_RoomServices, Graphics_ComputeWindowScaling,
                         Graphics_ComputeWindowScaling);
  g_RoomServices.Draw_ResetViewGlobals = &Draw_ResetViewGlobals;
  SERVICES_DECLARE_RANGE("rooms", kRendererOwner, g_RoomServices, Draw_ResetViewGlobals, Draw_ResetViewGlobals);
  g_RunnerStartupServices.Window_SetCursor = &Window_SetCursor;
  SERVICES_DECLARE_RANGE("startup", kRendererOwner, g_RunnerStartupServices, Window_SetCursor, Window_SetCursor);

  SVirtualKeyServices& keys = g_VirtualKeyServices;
  keys.Graphics_GetWindowToGUIMatrix = &Graphics_GetWindowToGUIMatrix;
  keys.Graphics_GetGUISize = &Graphics_GetGUISize;
  keys.Window_GetSize = [](int32_t* width, int32_t* height) {
    *width = g_Display.backBufferWidth;
    *height = g_Display.backBufferHeight;
  };
  keys.Window_GetApplicationPosition = [](int32_t* x, int32_t* y) {
    int32_t x2 = 0, y2 = 0;
    Window_GetApplicationPosition(x, y, &x2, &y2);
  };
  keys.DebugOverlay_BeginState = &DebugOverlay_BeginState;
  keys.DebugOverlay_EndState = &DebugOverlay_EndState;
  Services_DeclareTable("virtual keys", kRendererOwner, keys);

  SGestureServices& gestures = g_GestureServices;
  gestures.Window_WindowToView = &Window_WindowToView;
  gestures.Window_PointToRoom = &Window_PointToRoom;
  gestures.Window_ViewAtPoint = &Window_ViewAtPoint;
  Services_DeclareTable("gestures", kRendererOwner, gestures);

  SPlatformLayerServices& platform = g_PlatformLayerServices;
  platform.Display_GetBackBufferSize = [](int32_t* width, int32_t* height) {
    *width = g_Display.backBufferWidth;
    *height = g_Display.backBufferHeight;
  };
  platform.Display_BuildAdapterMap = &Display_BuildAdapterMap;
  Services_DeclareTable("platform layer", kRendererOwner, platform);
}

void Render_Install() {
  Render_InstallTextures();
  Render_InstallDrawPass();
  LayerDraw_Install();
  Particle_Install();
  Shaders_Install();
  Skeleton_Install();
  if (g_RunnerStartupServices.ReleaseStep != &ReleaseStep) {
    s_nextReleaseStep = g_RunnerStartupServices.ReleaseStep;
    g_RunnerStartupServices.ReleaseStep = &ReleaseStep;
  }
  SRunnerServices2& startup = g_RunnerStartupServices;
  startup.Runner_InitGraphics = [] {
    Render_StartRun();
    return Runner_InitGraphics();
  };
  startup.Graphics_BeginFrame = [] { Graphics_BeginFrame(); };
  startup.Graphics_Shutdown = [] {
    Graphics_Shutdown();
    Surface_ResetTable();
    Window_ResetState();
  };
  SERVICES_DECLARE_RANGE("startup", kRendererOwner, startup, Runner_InitGraphics, Runner_InitGraphics);
  SERVICES_DECLARE_RANGE("startup", kRendererOwner, startup, Graphics_BeginFrame, Graphics_BeginFrame);
  SERVICES_DECLARE_RANGE("startup", kRendererOwner, startup, Graphics_Shutdown, Graphics_Shutdown);

  SFrameServices& frame = g_FrameServices;
  frame.Graphics_BeginFrame = [] { Graphics_BeginFrame(); };
  frame.Graphics_EndFrame = [](bool present) { Graphics_EndFrame(present); };
  frame.Window_ApplyPendingSize = &Window_ApplyPendingSize;
  frame.Graphics_ResetAfterDisplayChange = [] { Graphics_ResetAfterDisplayChange(); };
  SERVICES_DECLARE_RANGE("frame", kRendererOwner, frame, Graphics_BeginFrame, Graphics_ResetAfterDisplayChange);

  g_GameStepServices.GPUState_Resend = [] {
    Graphics_Flush();
    GPUState_ApplyAll();
  };
  SERVICES_DECLARE_RANGE("game step", kRendererOwner, g_GameStepServices, GPUState_Resend, GPUState_Resend);

  // Paths draw as untextured line strips of the user primitive.
  g_PathDrawServices.Draw_PrimitiveBegin = [](int32_t kind, int32_t texture) { Draw_PrimitiveBegin(kind, texture); };
  g_PathDrawServices.Draw_Vertex = &Draw_Vertex;
  g_PathDrawServices.Draw_PrimitiveEnd = &Draw_PrimitiveEnd;
  Services_DeclareTable("path drawing", kRendererOwner, g_PathDrawServices);

  g_ErrorReportSources.ensureShown = [] { Display_EnsureShownAndReset(); };
  SERVICES_DECLARE_RANGE("error report", kRendererOwner, g_ErrorReportSources, ensureShown, ensureShown);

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
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Graphics_ComputeCullRect, Graphics_ComputeCullRect);
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Graphics_AllocVerts, Graphics_Flush);
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, GPU_GetRenderStateWords, GPU_GetRenderStateWords);
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, GPUState_SetRenderState, Graphics_GetPortSize);
  SERVICES_DECLARE_RANGE("render", kRendererOwner, r, Graphics_SetViewArea, GPU_SetTextureInterpolation);
}
