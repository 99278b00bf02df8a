// The room draw pass.
#include "render/draw_pass.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/console.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/matrix.h"
#include "core/render_link.h"
#include "data/background.h"
#include "data/room.h"
#include "data/sprite.h"
#include "platform/gfx/device.h"
#include "platform/window.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/layer_draw.h"
#include "render/particles.h"
#include "render/render_state.h"
#include "render/shaders.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "render/window_views.h"
#include "run/camera.h"
#include "run/event_dispatch.h"
#include "run/io_main.h"
#include "run/layers.h"
#include "run/runner.h"
#include "run/runner_error.h"

// Draws a frame of the current room in a fixed order: application surface upkeep, Pre-Draw on the
// window, the room once per visible view or once as a whole, Post-Draw, the surface stretched onto
// the window, then the GUI events and the cursor. Graphics_DrawFrame leads; Room_DrawView draws
// one view, through the layers or through the legacy backgrounds, tiles, instances and particles
// as g_LayerFormat decides. The steps share the visible rectangle in g_ViewState, the port scale
// in g_WindowViews and the GUI settings in g_DrawPass. Room_UpdateViews must run after the surface
// upkeep and before the views, because it derives the port scale from the surface's size.
SDrawPassState g_DrawPass;
CInstance* g_CurrentDrawInstance = nullptr;

namespace {

constexpr int32_t kEventDraw = EVENT_DRAW;
enum : int32_t {
  DRAW_NORMAL = 0,
  DRAW_GUI = 64,
  DRAW_BEGIN = 72,
  DRAW_END = 73,
  DRAW_GUI_BEGIN = 74,
  DRAW_GUI_END = 75,
  DRAW_PRE = 76,
  DRAW_POST = 77,
};
// A larger depth lies farther back. Items are capped at 11000, so a tile of depth 15000 is still
// placed in front of the backgrounds at 12000.
constexpr float kBackgroundDepth = 12000.0f;
constexpr float kForegroundDepth = -12000.0f;
constexpr float kAfterForegroundDepth = -13000.0f;
constexpr float kItemDepthCap = 11000.0f;
constexpr uint32_t kDrawPassWhite = 0xFFFFFF;

int32_t WindowWidth() { return g_Display.backBufferWidth; }
int32_t WindowHeight() { return g_Display.backBufferHeight; }

SDrawRect WindowRect() { return SDrawRect{0, 0, WindowWidth(), WindowHeight()}; }

// The visible room rectangle the last view set-up computed.
SDrawRect VisibleRect() { return SDrawRect{g_ViewState.left, g_ViewState.top, g_ViewState.right, g_ViewState.bottom}; }

// The cull rectangle follows from these four fields, so a change to them has to mark it dirty.
void SetVisibleRect(const SDrawRect& r) {
  g_ViewState.left = r.left;
  g_ViewState.top = r.top;
  g_ViewState.right = r.right;
  g_ViewState.bottom = r.bottom;
  Graphics_MarkCullRectDirty();
}

// The view of a room rectangle: the default camera's in the layer format.
void SetView(float x, float y, float w, float h, float angle) {
  // In the layer format the view goes through the default camera, so the camera's stored values
  // agree with the matrices in force.
  if (g_LayerFormat) {
    Graphics_SetDefaultCameraView(x, y, w, h, angle);
  } else {
    Graphics_SetViewArea(x, y, w, h, angle);
  }
}

// The whole window as viewport and view, 3-D mode off, port scale 1.
void WindowSetUp() {
  GPU_Set3DMode(false);
  Graphics_SetViewport(0, 0, WindowWidth(), WindowHeight());
  SetView(0.0f, 0.0f, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight()), 0.0f);
  g_WindowViews.portScaleX = g_WindowViews.portScaleY = 1.0f;
}

void ClearWithWindowColour() { Graphics_Clear(g_WindowViews.colour, 1.0f, 0, 7); }

bool HasHandler(const CInstance* instance, int32_t type, int32_t number) {
  // The owner is passed because the lookup takes its address; only whether a handler was found
  // counts here.
  int32_t owner = instance->object_index;
  return PerformEvent_FindHandler(instance->object_index, type, number, &owner) != nullptr;
}

bool Drawable(const CInstance* instance) {
  return instance->m_deactivated == 0 && instance->m_marked == 0 && instance->visible != 0;
}

// The draw event of every instance that has it, highest depth first;
// `clearFirst` clears the window before the first handler. Whether it
// cleared.
bool LegacyDrawEvent(int32_t type, int32_t number, bool clearFirst) {
  CRoom* room = Run_CurrentRoom;
  bool cleared = false;
  for (CInstance* instance = room->m_active.last; instance != nullptr;) {
    // Read before the handler runs, since the handler may unlink the instance or move it in the
    // list.
    CInstance* previous = instance->m_previous;
    if (Drawable(instance) && HasHandler(instance, type, number)) {
      // The clear waits for the first real handler. When none runs, the false result tells
      // Graphics_DrawFrame that the window clear is still owed.
      if (clearFirst && !cleared) {
        ClearWithWindowColour();
        cleared = true;
      }
      PerformInstanceEvent(instance, instance, type, number);
    }
    instance = previous;
  }
  return cleared;
}

// The same over the layers, from the last of the room's list back to the
// first; a layer's walk ends at its first deactivated instance.
bool LayerDrawEvent(int32_t type, int32_t number, bool clearFirst) {
  CRoom* room = Run_CurrentRoom;
  bool cleared = false;
  for (CLayer* layer = room->m_layers.last; layer != nullptr; layer = layer->m_previous) {
    if (!layer->m_visible) continue;
    const bool shader = layer->m_shader != -1;
    if (shader) Shader_SetForLayer(layer->m_shader);
    // The begin and end scripts run for a visible layer even when none of its instances handles
    // the event; they receive the event's type and number to tell the passes apart.
    Layer_RunScript(layer->m_id, layer->m_beginScript, type, number);
    for (CLayerElement* element = layer->m_elementsFirst; element != nullptr; element = element->m_next) {
      if (element->m_kind != eLayerElementType_Instance) continue;
      CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
      if (instance == nullptr) continue;
      // This leaves the element loop only: the layer's end script and the shader reset below still
      // run.
      if (instance->m_deactivated != 0) break;
      if (instance->m_marked != 0 || instance->visible == 0 || !HasHandler(instance, type, number)) continue;
      if (clearFirst && !cleared) {
        ClearWithWindowColour();
        cleared = true;
      }
      PerformInstanceEvent(instance, instance, type, number);
    }
    Layer_RunScript(layer->m_id, layer->m_endScript, type, number);
    if (shader) Shader_ResetForLayer();
  }
  return cleared;
}

// Called twice per view, with false before the items and with true after them. Backgrounds of one
// kind are drawn in slot order, so a later slot covers an earlier one.
void DrawBackgrounds(const SDrawRect& rect, bool foregrounds) {
  const CRoom* room = Run_CurrentRoom;
  const float width = static_cast<float>(rect.right - rect.left), height = static_cast<float>(rect.bottom - rect.top);
  for (const SRoomBackground* b : room->m_backgrounds) {
    if (b == nullptr || !b->visible || b->foreground != foregrounds) continue;
    const CBackground* background = Background_Data(b->index);
    if (background == nullptr) continue;
    background->DrawTiled(b->x, b->y, b->xscale, b->yscale, b->tileH, b->tileV, static_cast<float>(rect.left),
                          static_cast<float>(rect.top), width, height, b->blend, b->alpha);
  }
}

void DrawTile(const SRoomTile& tile, const SDrawRect& rect) {
  float x1 = tile.x, x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
  float y1 = tile.y, y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
  // A negative scale puts the far edge before the near one. With x 100, width 32 and xscale -2, x2
  // is 36, and the swap gives the range 36 to 100 for the visibility test.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The comparisons are strict, so a tile that just touches the rectangle's edge is still drawn.
  if (x2 < static_cast<float>(rect.left) || x1 > static_cast<float>(rect.right) || y2 < static_cast<float>(rect.top) ||
      y1 > static_cast<float>(rect.bottom)) {
    return;
  }
  const CBackground* background = Background_Data(tile.background);
  if (background == nullptr) return;
  // The draw takes the tile's own position and signed scales, not the swapped edges, so a mirrored
  // tile stays mirrored.
  background->DrawPart(static_cast<float>(tile.left), static_cast<float>(tile.top), static_cast<float>(tile.width),
                       static_cast<float>(tile.height), tile.x, tile.y, tile.xscale, tile.yscale, tile.blend,
                       tile.alpha);
}

void SetItemDepth(float depth) { GPU_SetDepth(depth < kItemDepthCap ? depth : kItemDepthCap); }

// A depth below -100000000 is read as no particle depth left, which is what ends the particle part
// of the merge.
bool ParticleDepthExists(float depth) { return depth >= -1e8f; }

void DrawParticles(float depth) {
  SetItemDepth(depth);
  ParticleSystem_DrawAtDepth(depth);
}

// The next instance from `instance` back to the head that is not skipped.
CInstance* NextDrawable(CInstance* instance) {
  while (instance != nullptr && !Drawable(instance)) instance = instance->m_previous;
  return instance;
}

// The merge of the instances, the legacy tiles (with a rectangle) and the
// particle depths, each in descending depth.
void Merge(const SDrawRect* rect) {
  CRoom* room = Run_CurrentRoom;
  CInstance* instance = NextDrawable(room->m_active.last);
  int32_t tile = 0;
  // Without a rectangle the tile count is 0, so the tile branch is never taken and the null
  // rectangle is never read.
  const int32_t tiles = rect != nullptr ? room->m_tileCount : 0;
  // Steps over invisible tiles. The merge relies on the tile array being in descending depth,
  // which Graphics_DrawFrame arranges by sorting it before the views are drawn.
  auto nextTile = [&] {
    while (tile < tiles && !room->m_tiles[tile].visible) ++tile;
  };
  nextTile();
  float particles = ParticleSystem_MaxAutoDrawDepth();
  for (;;) {
    const bool haveInstance = instance != nullptr, haveTile = tile < tiles,
               haveParticles = ParticleDepthExists(particles);
    if (!haveInstance && !haveTile && !haveParticles) break;
    // Ties are settled by the mix of > and >=. With an instance, a particle depth and a tile all
    // at 100, the instance is drawn first, then the particles, then the tile, so the tile ends up
    // on top where depth does not decide.
    if (haveParticles && (!haveInstance || particles > instance->depth) &&
        (!haveTile || particles >= room->m_tiles[tile].depth)) {
      DrawParticles(particles);
      // The depth returned must be lower than the one just drawn, or the loop would not end.
      particles = ParticleSystem_MaxAutoDrawDepthBelow(particles);
      continue;
    }
    if (haveTile && (!haveInstance || room->m_tiles[tile].depth > instance->depth)) {
      const SRoomTile& t = room->m_tiles[tile];
      SetItemDepth(t.depth);
      DrawTile(t, *rect);
      ++tile;
      nextTile();
      continue;
    }
    // Drawing may change the list: take the next one first.
    CInstance* next = instance->m_previous;
    // Control gets here only with an instance: with none left, one of the two branches above has
    // taken the particles or the tile.
    SetItemDepth(instance->depth);
    Room_DrawInstance(instance);
    // Visibility is tested now, after the draw, so an instance that the last handler hid or
    // deactivated is skipped.
    instance = NextDrawable(next);
  }
  Graphics_Flush();
}

// The union of the visible views' ports.
struct SPortUnion {
  bool any = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  void Add(const SRoomView& v) {
    const int32_t r = v.portX + v.portW, b = v.portY + v.portH;
    // The first port is taken as it is. Growing from the zero rectangle would pull the union to
    // the origin: ports from 100 to 420 and from 420 to 740 must give a width of 640, not 740.
    if (!any) {
      left = v.portX, top = v.portY, right = r, bottom = b;
      any = true;
      return;
    }
    if (v.portX < left) left = v.portX;
    if (v.portY < top) top = v.portY;
    if (r > right) right = r;
    if (b > bottom) bottom = b;
  }
};

void DrawCursor() {
  const CSprite* sprite = Sprite_Data(g_GameDefaults.cursorSprite);
  if (sprite == nullptr) return;
  float world[16];
  Matrix_Identity(world);
  // The projection set by Graphics_BeginGUI has its origin at the window's centre, so this shift
  // makes the mouse position count from the top-left corner: (-320, -240) for a 640 x 480 window.
  // The cursor therefore has to be drawn after the GUI set-up.
  world[12] = -static_cast<float>(WindowWidth()) / 2.0f;
  world[13] = -static_cast<float>(WindowHeight()) / 2.0f;
  // Lies within the GUI projection's depth range of 1 to 32000; outside it the cursor would be
  // clipped.
  world[14] = 16000.0f;
  Graphics_SetMatrix(MATRIX_WORLD, world);
  const bool cullOff = g_RenderState.cullOff;
  g_RenderState.cullOff = true;
  const_cast<CSprite*>(sprite)->DrawExt(g_DrawPass.cursorFrame, static_cast<float>(IO_MouseX()),
                                        static_cast<float>(IO_MouseY()), 1.0f, 1.0f, 0.0f, kDrawPassWhite, 1.0f);
  // The sprite is batched, so it is flushed while cullOff is still set; restoring first would
  // submit it under the old setting.
  Graphics_Flush();
  g_RenderState.cullOff = cullOff;
}

}  // namespace

// ----------------------------------------------------------------- frame

void Graphics_ShowError(const char* text) { Error_Show(text, false); }

void Graphics_DrawFrame() {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr || Graphics_Device() == nullptr) return;
  SGameDefaults& d = g_GameDefaults;
  SWindowViews& wv = g_WindowViews;
  SDrawPassState& p = g_DrawPass;
  // Both are saved because the window and GUI steps turn 3-D mode off. They are put back for the
  // room and again at the end of the frame.
  const bool mode3D = g_RenderState.mode3D;
  const bool perspective = g_GPUCompanion.perspective;

  // Application surface upkeep.
  int32_t appId = static_cast<int32_t>(d.appSurfaceId);
  // While the surface is disabled its recorded size follows the window. The existence test guards
  // against an id whose surface is already gone.
  if (!wv.appSurfaceEnabled) {
    d.appSurfaceWidth = WindowWidth();
    d.appSurfaceHeight = WindowHeight();
    if (appId >= 0 && Surface_Exists(appId)) Surface_Free(appId, true);
    d.appSurfaceId = SURFACE_NONE_MARKER;
  } else {
    // The disabled branch has overwritten the size with the window's, so re-enabling brings back
    // the size Graphics_EnableApplicationSurface remembered: a 640 x 360 surface returns at 640 x
    // 360 even in a 1920 x 1080 window.
    if (!p.appSurfaceEnabledLastFrame && p.rememberedWidth > 0 && p.rememberedHeight > 0) {
      d.appSurfaceWidth = p.rememberedWidth;
      d.appSurfaceHeight = p.rememberedHeight;
    }
    // A surface that was never given a size takes the window's.
    if (d.appSurfaceWidth <= 0 || d.appSurfaceHeight <= 0) {
      d.appSurfaceWidth = WindowWidth();
      d.appSurfaceHeight = WindowHeight();
    }
    if (appId < 0 || !Surface_Exists(appId)) {
      const int32_t w = d.appSurfaceWidth, h = d.appSurfaceHeight;
      // The id is set to none before the attempt, so a failed creation leaves no stale id and the
      // next frame tries again.
      d.appSurfaceId = SURFACE_NONE_MARKER;
      const int32_t id = Surface_Create(w, h, -1);
      if (id >= 0) {
        d.appSurfaceId = static_cast<uint32_t>(id);
        d.appSurfaceWidth = w;
        d.appSurfaceHeight = h;
      }
    }
    appId = static_cast<int32_t>(d.appSurfaceId);
    // A request made while the surface is disabled stays pending until it exists again. Once tried
    // it is dropped, and a failed resize keeps the old size.
    if (d.resizePending && appId >= 0) {
      if (Surface_Resize(appId, d.pendingWidth, d.pendingHeight)) {
        d.appSurfaceWidth = d.pendingWidth;
        d.appSurfaceHeight = d.pendingHeight;
      }
      d.resizePending = false;
    }
  }
  p.appSurfaceEnabledLastFrame = wv.appSurfaceEnabled;
  appId = static_cast<int32_t>(d.appSurfaceId);
  // When no surface could be created the frame still goes on, with the room drawn straight into
  // the window.
  const bool useSurface = wv.appSurfaceEnabled && appId >= 0 && Surface_Exists(appId);
  wv.appSurfaceInUse = useSurface;

  // Pre-Draw on the window.
  if (g_LayerFormat) GPU_Set3DMode(false);
  Graphics_SetViewport(0, 0, WindowWidth(), WindowHeight());
  SetView(0.0f, 0.0f, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight()), 0.0f);
  wv.portScaleX = wv.portScaleY = 1.0f;
  // The window is cleared separately only when the room is meant to go into the application
  // surface.
  const bool clearFirst = room->m_clearDisplayBuffer && wv.appSurfaceEnabled;
  const bool cleared = Room_PerformPreDrawEvent(WindowRect(), kEventDraw, DRAW_PRE, clearFirst);
  const bool owedClear = clearFirst && !cleared;

  // The room, into the application surface.
  GPU_Set3DMode(mode3D);
  g_GPUCompanion.perspective = perspective;
  if (useSurface) Surface_SetTarget(0, appId);
  Room_UpdateViews();
  if (!g_LayerFormat) room->SortTilesByDepth();
  p.currentViewSurface = nullptr;
  if (room->m_enableViews) {
    if (room->m_clearViewBackground) ClearWithWindowColour();
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
      const SRoomView* v = room->m_views[i];
      d.currentView = i;
      if (v == nullptr || !v->visible) continue;
      // Kept so that a draw handler that changes the port scale affects neither the placing of
      // this view nor the views after it; the values are written back after the view.
      const float scaleX = wv.portScaleX, scaleY = wv.portScaleY;
      // The reserved field holds the id of the view's own surface; a negative value, or an id
      // without a surface and texture, sends the view to its port instead.
      const SSurface* surface = v->reserved >= 0 ? Surface_Find(v->reserved) : nullptr;
      SDeviceTexture* surfaceTexture = surface != nullptr ? Texture_GetDeviceTexture(surface->texture) : nullptr;
      bool intoSurface = false;
      if (surfaceTexture != nullptr) {
        // What is batched so far belongs to the current target and must be submitted before the
        // target changes.
        Graphics_Flush();
        intoSurface = Surface_SetTarget(0, v->reserved);
      }
      if (intoSurface) {
        p.currentViewSurface = surfaceTexture;
        // A view with its own surface fills it completely; its port and the port scale play no
        // part.
        Graphics_SetViewport(0, 0, surface->width, surface->height);
      } else {
        // Ports are in the units of their union and are scaled to the application surface. With a
        // scale of 2, a port at x 320 and 320 wide becomes a viewport at 640 and 640 wide.
        Graphics_SetViewport(static_cast<int32_t>(static_cast<float>(v->portX) * scaleX),
                             static_cast<int32_t>(static_cast<float>(v->portY) * scaleY),
                             static_cast<int32_t>(static_cast<float>(v->portW) * scaleX),
                             static_cast<int32_t>(static_cast<float>(v->portH) * scaleY));
      }
      CCamera* camera = nullptr;
      if (!g_LayerFormat) {
        Graphics_SetViewArea(v->viewX, v->viewY, v->viewW, v->viewH, v->angle);
      } else {
        g_CameraManager.SetActiveCamera(v->cameraId);
        camera = g_CameraManager.GetCamera(v->cameraId);
        // A view whose camera id is unknown is still drawn, with the matrices already in force.
        if (camera != nullptr) {
          camera->Begin();
          camera->ApplyMatrices();
        }
      }
      // The rectangle is read after the view set-up above, which is what computes it.
      Room_DrawView(VisibleRect());
      // Only a target that was really set is reset, so that the surface stack stays balanced.
      if (intoSurface) {
        Surface_ResetTarget();
        p.currentViewSurface = nullptr;
      }
      wv.portScaleX = scaleX;
      wv.portScaleY = scaleY;
      if (g_LayerFormat) {
        if (camera != nullptr) camera->End();
        // The camera stays active until its end step has run; -1 then leaves none active between
        // views.
        g_CameraManager.SetActiveCamera(-1);
      }
    }
    Graphics_Flush();
  } else {
    d.currentView = 0;
    Graphics_Flush();
    // Without views the room's full width and height are stretched over the application surface's
    // size, so a 640 x 480 room on a 1280 x 960 surface is drawn at twice its size.
    Graphics_SetViewport(0, 0, d.appSurfaceWidth, d.appSurfaceHeight);
    SetView(0.0f, 0.0f, static_cast<float>(room->m_width), static_cast<float>(room->m_height), 0.0f);
    Room_DrawView(VisibleRect());
  }
  if (useSurface) Surface_ResetTarget();

  // Post-Draw on the window.
  WindowSetUp();
  // Settles the clear that no Pre-Draw handler triggered, before the Post-Draw handlers draw on
  // the window.
  if (owedClear) ClearWithWindowColour();
  Room_PerformDrawEvent(WindowRect(), kEventDraw, DRAW_POST);

  // The pass resets the targets it set itself, so an entry left here comes from the events. The
  // surface copy, the GUI and the cursor are skipped for this frame.
  if (Surface_StackDepth() != 0) {
    Graphics_ShowError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    // Reported once: the next frame starts with an empty stack and draws.
    Surface_ClearStack();
    return;
  }
  if (g_LayerFormat) GPU_SetDepth(0.0f);
  // With automatic drawing off, showing the surface is left to the game's own handlers.
  if (useSurface && d.appSurfaceAutoDraw) {
    Graphics_DrawApplicationSurface(0.0f, 0.0f, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight()),
                                    g_Display.keepAspect, true);
  }

  // The GUI in window coordinates.
  const bool guiPerspective = g_GPUCompanion.perspective;
  GPU_Set3DMode(mode3D);
  GPU_Set3DMode(false);
  g_GPUCompanion.perspective = guiPerspective;
  if (!g_LayerFormat) GPU_SetDepth(0.0f);
  // The GUI and the cursor place their drawing with the world matrix; the
  // room of the next frame is drawn with the world the pass began with.
  float world[16];
  Graphics_GetMatrix(MATRIX_WORLD, world);
  // While this is set, a change of the GUI size or of maximising takes effect at once; otherwise
  // it is only stored for the next frame.
  p.guiPass = true;
  Graphics_BeginGUI();
  // Read once after the GUI set-up, so the three GUI events all start with the same visible
  // rectangle.
  const SDrawRect gui = VisibleRect();
  Room_PerformDrawEvent(gui, kEventDraw, DRAW_GUI_BEGIN);
  Room_PerformDrawEvent(gui, kEventDraw, DRAW_GUI);
  Room_PerformDrawEvent(gui, kEventDraw, DRAW_GUI_END);
  p.guiPass = false;

  DrawCursor();
  ++p.cursorFrame;
  Graphics_SetMatrix(MATRIX_WORLD, world);

  GPU_Set3DMode(mode3D);
  g_GPUCompanion.perspective = perspective;
  d.currentView = 0;
}

void Room_DrawView(const SDrawRect& rect) {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  SetVisibleRect(rect);
  // The layer format and 3-D mode clear even when the room does not show its colour, but then with
  // flags 6 instead of 7: the lowest bit goes with the shown colour only.
  if (g_RenderState.mode3D || g_LayerFormat || room->m_showColour) {
    const uint32_t flags = room->m_showColour ? 7u : 6u;
    // The top byte is forced to full alpha, so a room colour of 0x00C08040 clears as 0xFFC08040.
    Graphics_Clear(room->m_colour | 0xFF000000u, 1.0f, 0, flags);
  }
  Room_PerformDrawEvent(rect, kEventDraw, DRAW_BEGIN);
  if (g_LayerFormat) {
    Layer_Draw(&rect);
    Room_PerformDrawEvent(rect, kEventDraw, DRAW_END);
    return;
  }
  GPU_SetDepth(kBackgroundDepth);
  DrawBackgrounds(rect, false);
  // The cheapest walk that still keeps the depth order is chosen: tiles need the full merge,
  // instances with particles the merge without tiles, and instances alone a plain walk. A room
  // with no instances still goes through the merge, because particles may exist.
  if (room->m_tileCount > 0) {
    Room_DrawInstancesMerged(rect);
  } else if (room->m_active.first != nullptr) {
    if (ParticleDepthExists(ParticleSystem_MaxAutoDrawDepth())) {
      Room_DrawInstancesAndParticles();
    } else {
      Room_DrawInstances();
    }
  } else {
    Room_DrawInstancesMerged(rect);
  }
  GPU_SetDepth(kForegroundDepth);
  DrawBackgrounds(rect, true);
  // Draw End gets a depth in front of the foregrounds, so its drawing can cover them.
  GPU_SetDepth(kAfterForegroundDepth);
  Room_PerformDrawEvent(rect, kEventDraw, DRAW_END);
}

void Room_PerformDrawEvent(const SDrawRect& rect, int32_t type, int32_t number) {
  Room_PerformPreDrawEvent(rect, type, number, false);
}

bool Room_PerformPreDrawEvent(const SDrawRect& rect, int32_t type, int32_t number, bool clearFirst) {
  if (Run_CurrentRoom == nullptr) return false;
  SetVisibleRect(rect);
  return g_LayerFormat ? LayerDrawEvent(type, number, clearFirst) : LegacyDrawEvent(type, number, clearFirst);
}

// Works in two passes: the first moves the views after their targets, the second publishes them as
// window view entries and measures their ports. Publishing in the first pass would record
// positions from before the move.
void Room_UpdateViews() {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  if (!room->m_enableViews) {
    // Old entries are removed, so views switched off in the room do not linger. The port scale is
    // left alone.
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) Window_ClearViewEntry(i);
    return;
  }
  const float roomW = static_cast<float>(room->m_width), roomH = static_cast<float>(room->m_height);
  for (SRoomView* v : room->m_views) {
    if (v == nullptr || !v->visible) continue;
    // In the layer format the camera does the following, so the room view's own object, border and
    // speed are not used.
    if (g_LayerFormat) {
      if (CCamera* camera = g_CameraManager.GetCamera(v->cameraId)) camera->Update();
      continue;
    }
    if (v->object < 0) continue;
    CInstance* target = Camera_FindFollowTarget(v->object);
    if (target == nullptr) continue;
    if (target->m_bboxDirty != 0) target->ComputeBoundingBox(true);
    // The target is followed in whole units, rounded down: 100.7 counts as 100 and -0.5 as -1.
    const float tx = std::floor(target->x), ty = std::floor(target->y);
    v->viewX =
        View_FollowAxis(v->viewX, v->viewW, tx, static_cast<float>(v->borderH), static_cast<float>(v->speedH), roomW);
    v->viewY =
        View_FollowAxis(v->viewY, v->viewH, ty, static_cast<float>(v->borderV), static_cast<float>(v->speedV), roomH);
  }
  SPortUnion ports;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    // Cleared before the visibility test, so a hidden or absent view leaves an empty entry.
    Window_ClearViewEntry(i);
    const SRoomView* v = room->m_views[i];
    if (v == nullptr || !v->visible) continue;
    Window_SetViewEntry(i, static_cast<float>(v->portX), static_cast<float>(v->portY), static_cast<float>(v->portW),
                        static_cast<float>(v->portH), v->viewX, v->viewY, v->viewW, v->viewH, v->angle, v->reserved,
                        v->cameraId);
    ports.Add(*v);
  }
  const int32_t unionW = ports.right - ports.left, unionH = ports.bottom - ports.top;
  const SGameDefaults& d = g_GameDefaults;
  // Two visible 320-wide ports side by side make a union of 640; on a surface 1280 wide the scale
  // is 2. With no visible view, or a union without width, it is 1, which also avoids a division by
  // zero.
  g_WindowViews.portScaleX = ports.any && unionW > 0 ? static_cast<float>(d.appSurfaceWidth) / unionW : 1.0f;
  g_WindowViews.portScaleY = ports.any && unionH > 0 ? static_cast<float>(d.appSurfaceHeight) / unionH : 1.0f;
}

void Room_DrawInstancesMerged(const SDrawRect& rect) { Merge(&rect); }

void Room_DrawInstancesAndParticles() { Merge(nullptr); }

void Room_DrawInstances() {
  for (CInstance* instance = Run_CurrentRoom->m_active.last; instance != nullptr;) {
    // The handler may change the list, so the following instance is read first.
    CInstance* next = instance->m_previous;
    Room_DrawInstance(instance);
    instance = next;
  }
}

void Room_DrawInstance(CInstance* instance) {
  if (!Drawable(instance)) return;
  // Saved and restored rather than set to null, so a draw started from within another instance's
  // draw gives the outer instance back.
  CInstance* saved = g_CurrentDrawInstance;
  g_CurrentDrawInstance = instance;
  // A draw handler replaces the default drawing: the sprite is drawn here only for an instance
  // without one.
  if (HasHandler(instance, kEventDraw, DRAW_NORMAL)) {
    PerformInstanceEvent(instance, instance, kEventDraw, DRAW_NORMAL);
  } else if (CSprite* sprite = Sprite_Data(instance->sprite_index)) {
    // The image index is cut to a whole frame, so 2.9 shows frame 2.
    const int32_t frame = static_cast<int32_t>(instance->image_index);
    // The plain draw is used only when scale, angle, blend and alpha are all neutral. The mask
    // ignores the blend's top byte, so 0xFFFFFFFF still counts as white.
    if (instance->image_xscale == 1.0f && instance->image_yscale == 1.0f && instance->image_angle == 0.0f &&
        (instance->image_blend & 0xFFFFFF) == kDrawPassWhite && instance->image_alpha == 1.0f) {
      sprite->Draw(frame, instance->x, instance->y);
    } else {
      sprite->DrawExt(frame, instance->x, instance->y, instance->image_xscale, instance->image_yscale,
                      instance->image_angle, instance->image_blend, instance->image_alpha);
    }
  }
  g_CurrentDrawInstance = saved;
}

void Graphics_DrawApplicationSurface(float x, float y, float width, float height, bool keepAspect, bool resetStates) {
  // Earlier batched drawing must go out under its own states before they are changed below.
  Graphics_Flush();
  const int32_t id = static_cast<int32_t>(g_GameDefaults.appSurfaceId);
  const SSurface* surface = id >= 0 ? Surface_Find(id) : nullptr;
  if (surface == nullptr || Texture_GetDeviceTexture(surface->texture) == nullptr) return;
  if (resetStates) {
    for (int32_t state :
         {GPU_RS_ZTEST, GPU_RS_ALPHATEST, GPU_RS_CULL, GPU_RS_BLEND, GPU_RS_FOG, GPU_RS_LIGHTING, GPU_RS_STENCIL}) {
      RenderStateApply(state, 0);
    }
  }
  // The surface is fitted inside the area and centred. A 640 x 480 surface in 1920 x 1080 becomes
  // 1440 wide and moves right by 240; in 800 x 1000 it becomes 600 high and moves down by 200. The
  // size tests keep the ratio from dividing by zero.
  if (keepAspect && surface->width > 0 && surface->height > 0 && width > 0.0f && height > 0.0f) {
    const float r = static_cast<float>(surface->width) / static_cast<float>(surface->height);
    if (height > width / r) {
      const float h = width / r;
      y += (height - h) * 0.5f;
      height = h;
    } else {
      const float w = height * r;
      x += (width - w) * 0.5f;
      width = w;
    }
  }
  Surface_DrawStretched(id, x, y, width, height, kDrawPassWhite, 1.0f);
  // The copy has to be submitted while the states are still 0; only then are the game's states
  // applied again.
  Graphics_Flush();
  if (resetStates) GPUState_ApplyAll();
}

// ------------------------------------------------------------------- GUI

void Graphics_BeginGUI() {
  const float w = static_cast<float>(WindowWidth()), h = static_cast<float>(WindowHeight());
  Graphics_SetViewport(0, 0, WindowWidth(), WindowHeight());
  // GUI coordinates are placed by the world matrix alone.
  float identity[16], projection[16];
  Matrix_Identity(identity);
  Graphics_SetMatrix(MATRIX_VIEW, identity);
  // The negative height makes y grow downwards, as in window coordinates, with the origin at the
  // window's centre.
  Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  Graphics_SetGUISize();
}

void Graphics_SetGUISize() {
  float inverse[16];
  Graphics_ComputeGUITransform(g_DrawPass.guiMatrix, inverse);
  Graphics_SetMatrix(MATRIX_WORLD, g_DrawPass.guiMatrix);
  const float* m = g_DrawPass.guiMatrix;
  const float w = static_cast<float>(WindowWidth()), h = static_cast<float>(WindowHeight());
  // A zero scale cannot be divided by, so 1 stands in for it in the bounds below.
  const float sx = m[0] != 0.0f ? m[0] : 1.0f, sy = m[5] != 0.0f ? m[5] : 1.0f;
  // Runs the GUI transform backwards over the window's edges. For a window 1280 wide with scale 2
  // and shift -640, left is 0 and right is 640. Rounding outwards keeps a partly visible unit at
  // the edge inside the rectangle.
  g_ViewState.left = static_cast<int32_t>(std::floor((-w / 2.0f - m[12]) / sx));
  g_ViewState.right = static_cast<int32_t>(std::ceil((w / 2.0f - m[12]) / sx));
  g_ViewState.top = static_cast<int32_t>(std::floor((-h / 2.0f - m[13]) / sy));
  g_ViewState.bottom = static_cast<int32_t>(std::ceil((h / 2.0f - m[13]) / sy));
  Graphics_MarkCullRectDirty();
}

// Besides its two results this refreshes g_DrawPass.windowToGUI, which
// Graphics_GetWindowToGUIMatrix relies on.
void Graphics_ComputeGUITransform(float out[16], float inverse[16]) {
  const SDrawPassState& p = g_DrawPass;
  float sx = 1.0f, sy = 1.0f, ox = 0.0f, oy = 0.0f;
  const float w = static_cast<float>(WindowWidth()), h = static_cast<float>(WindowHeight());
  if (p.guiMaximise) {
    sx = p.maximiseXScale;
    sy = p.maximiseYScale;
    // The offset counts from the window's left edge, and an unset one counts as 0. Halves are
    // rounded down so that an odd window size still gives a whole-number origin.
    ox = -std::floor(w / 2.0f) + (p.maximiseXOffset != GUI_OFFSET_UNSET ? p.maximiseXOffset : 0.0f);
    oy = -std::floor(h / 2.0f) + (p.maximiseYOffset != GUI_OFFSET_UNSET ? p.maximiseYOffset : 0.0f);
  } else {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Window_GetApplicationPosition(&x1, &y1, &x2, &y2);
    const float aw = static_cast<float>(x2 - x1), ah = static_cast<float>(y2 - y1);
    // A GUI width of -1 or 0 means no scaling. With the application area 1280 wide and a GUI width
    // of 640 the scale is 2, and the origin lies 640 left of the centre.
    sx = p.guiWidth != -1 && p.guiWidth != 0 ? aw / static_cast<float>(p.guiWidth) : 1.0f;
    sy = p.guiHeight != -1 && p.guiHeight != 0 ? ah / static_cast<float>(p.guiHeight) : 1.0f;
    ox = -std::floor(aw / 2.0f);
    oy = -std::floor(ah / 2.0f);
  }
  Matrix_Identity(out);
  out[0] = sx;
  out[5] = sy;
  out[12] = ox;
  out[13] = oy;
  // Drawing at GUI depth 0 lands at 1, the near limit of the projection set in Graphics_BeginGUI;
  // at 0 it would be clipped.
  out[14] = 1.0f;
  std::memcpy(inverse, out, 16 * sizeof(float));
  Matrix_Inverse(inverse);
  // Window coordinates count from the top-left corner, the GUI transform's
  // from the window's centre.
  float fromCorner[16];
  std::memcpy(fromCorner, out, sizeof fromCorner);
  fromCorner[12] += w / 2.0f;
  fromCorner[13] += h / 2.0f;
  // With a scale of 0 there is no inverse, and the last usable matrix is kept. With scale 2 and
  // the origin in the corner, window x 200 gives GUI x 100.
  if (Matrix_Inverse(fromCorner)) std::memcpy(g_DrawPass.windowToGUI, fromCorner, sizeof fromCorner);
}

bool Graphics_InGUIPass() { return g_DrawPass.guiPass; }

void Graphics_SetGUISizeSetting(int32_t width, int32_t height) {
  g_DrawPass.guiWidth = width;
  g_DrawPass.guiHeight = height;
  // A fixed size and maximising exclude each other, and the latest call wins.
  g_DrawPass.guiMaximise = false;
  if (g_DrawPass.guiPass) Graphics_SetGUISize();
}

void Graphics_SetGUIMaximise(bool on, float xscale, float yscale, float xoffset, float yoffset) {
  SDrawPassState& p = g_DrawPass;
  // The fixed GUI size is left untouched, so turning maximising off goes back to it.
  p.guiMaximise = on;
  p.maximiseXScale = xscale;
  p.maximiseYScale = yscale;
  p.maximiseXOffset = xoffset;
  p.maximiseYOffset = yoffset;
  if (p.guiPass) Graphics_SetGUISize();
}

void Graphics_GetGUISize(int32_t* width, int32_t* height) {
  *width = g_DrawPass.guiWidth;
  *height = g_DrawPass.guiHeight;
}

void Graphics_GetWindowToGUIMatrix(float out[16]) {
  float inverse[16];
  // Computed afresh so that a window resized since the last GUI pass is taken into account; the
  // local inverse is needed only for the call.
  Graphics_ComputeGUITransform(g_DrawPass.guiMatrix, inverse);
  std::memcpy(out, g_DrawPass.windowToGUI, 16 * sizeof(float));
}

// ---------------------------------------------------------------- views

void Graphics_SetDefaultCameraView(float x, float y, float width, float height, float angle) {
  CCamera* camera = g_CameraManager.GetCamera(g_DefaultCameraID);
  if (camera == nullptr) {
    Graphics_SetViewArea(x, y, width, height, angle);
    return;
  }
  camera->SetViewX(x);
  camera->SetViewY(y);
  camera->SetViewWidth(width);
  camera->SetViewHeight(height);
  camera->SetViewAngle(angle);
  // The camera's view is built around its centre, (320, 240) for a 640 x 480 view at the origin.
  // It has to follow the setters, and the matrices can be applied only after it.
  camera->Build2DView(x + width / 2.0f, y + height / 2.0f);
  camera->ApplyMatrices();
}

void Graphics_ComputeWindowScaling() {
  const CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  int32_t width = room->m_width, height = room->m_height;
  if (room->m_enableViews) {
    // With views on, the size is how far the visible ports reach from the origin, at least 8 each
    // way. A single port at x 100 and 540 wide needs a width of 640.
    width = height = 8;
    for (const SRoomView* v : room->m_views) {
      if (v == nullptr || !v->visible) continue;
      if (v->portX + v->portW > width) width = v->portX + v->portW;
      if (v->portY + v->portH > height) height = v->portY + v->portH;
    }
  }
  int32_t screenW = width, screenH = height;
  // Width and height are limited separately, so a room larger than the screen may lose its
  // proportions here. If the screen size cannot be read, no limit applies.
  if (gui::ScreenSize(&screenW, &screenH)) {
    if (width > screenW) width = screenW;
    if (height > screenH) height = screenH;
  }
  // An unchanged size is not requested again, which avoids a needless display change.
  if (width != g_Display.displayWidth || height != g_Display.displayHeight) Graphics_SetDisplaySize(width, height);
}

// ------------------------------------------------- application surface

void Graphics_EnableApplicationSurface(bool on) {
  SGameDefaults& d = g_GameDefaults;
  // Only a real switch from on to off is remembered. A second call with off would otherwise store
  // the window's size, which the frame has written in the meantime.
  if (g_WindowViews.appSurfaceEnabled && !on) {
    g_DrawPass.rememberedWidth = d.appSurfaceWidth;
    g_DrawPass.rememberedHeight = d.appSurfaceHeight;
  }
  // Only the flag changes here; the next drawn frame creates or frees the surface.
  g_WindowViews.appSurfaceEnabled = on;
}

void Graphics_SetApplicationSurfaceDraw(bool on) { g_GameDefaults.appSurfaceAutoDraw = on; }

// The resize waits for the upkeep at the start of a frame, when the pass is not drawing into the
// surface. A later request before then replaces this one.
void Graphics_RequestApplicationSurfaceSize(int32_t width, int32_t height) {
  g_GameDefaults.pendingWidth = width;
  g_GameDefaults.pendingHeight = height;
  g_GameDefaults.resizePending = true;
}

void Draw_ResetViewGlobals() {
  g_GameDefaults.currentView = 0;
  g_WindowViews.portScaleX = g_WindowViews.portScaleY = 1.0f;
  for (int32_t i = 0; i < WINDOW_VIEW_ENTRIES; ++i) Window_ClearViewEntry(i);
}

void DrawPass_Reset() {
  // Assigning a fresh state returns the GUI settings, the remembered surface size and the cursor's
  // frame count to their defaults together.
  g_DrawPass = SDrawPassState{};
  g_CurrentDrawInstance = nullptr;
}
