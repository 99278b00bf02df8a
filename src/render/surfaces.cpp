// Surfaces, the surface stack and the device render-target stack.
#include "render/surfaces.h"

#include <cstring>
#include <map>

#include "core/console.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "data/bitmap.h"
#include "data/options.h"
#include "platform/gfx/device.h"
#include "render/window_views.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/draw_pass.h"
#include "render/quads.h"
#include "render/readback.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "run/runner.h"
#include "run/runner_error.h"

namespace {

constexpr float kSurfacesDegreesToRadians = 3.14159265358979323846f / 180.0f;

// What one slot 0 set replaces: the viewport, the view as x, y, width, height and angle, the
// culling switch and the surface ids of all slots. Surface_ResetTarget puts it back.
struct SSurfaceStackEntry {
  int32_t viewport[4];
  float view[5];
  bool cullOff;
  int32_t targets[RENDER_TARGET_SLOTS];
};

// The same moment seen by the device: its textures and depth buffer, with the records they belong
// to. The records are kept so that a restored target can be marked as drawn into again.
struct SRenderTargetEntry {
  gfx::Texture* targets[RENDER_TARGET_SLOTS];
  gfx::Texture* depth;
  SDeviceTexture* records[RENDER_TARGET_SLOTS];
};

// The state shared by this code. Two stacks run side by side: `stack` holds ids and views,
// `devices` holds device targets. A slot 0 set through Surface_SetTarget pushes onto both, while
// RenderTarget_Push can be called by itself and so may make the second one deeper.
struct SSurfaces {
  std::map<int32_t, SSurface> table;
  int32_t nextId = 0;
  int32_t current[RENDER_TARGET_SLOTS] = {-1, -1, -1, -1};
  SSurfaceStackEntry stack[SURFACE_STACK_ENTRIES] = {};
  int32_t stackWords = 0;
  SRenderTargetEntry devices[RENDER_TARGET_STACK_DEPTH] = {};
  int32_t deviceDepth = 0;
  SDeviceTexture* currentRecord[RENDER_TARGET_SLOTS] = {};
  bool depthDisabled = false;
};
SSurfaces surfacesS;

// The depth is kept in words, so the number of entries is a quotient, and pushing or popping must
// move stackWords by a whole entry.
int32_t StackEntries() { return surfacesS.stackWords / SURFACE_STACK_WORDS_PER_ENTRY; }

int32_t ApplicationId() { return static_cast<int32_t>(g_GameDefaults.appSurfaceId); }

// The display's own limit, held between 1 and the size of the slot arrays, so loops over it stay
// inside them.
int32_t SlotCount() {
  const int32_t n = g_Display.maxRenderTargets;
  return n < 1 ? 1 : n > RENDER_TARGET_SLOTS ? RENDER_TARGET_SLOTS : n;
}

void ReportMissing() {
  if (g_ErrorReportHooks.reportRuntime != nullptr)
    g_ErrorReportHooks.reportRuntime("Trying to use non-existing surface.", false);
}

// The view of a target's whole area (the default camera in the layer
// format).
void SetWholeView(float x, float y, float w, float h, float angle) {
  if (g_LayerFormat) {
    Graphics_SetDefaultCameraView(x, y, w, h, angle);
  } else {
    Graphics_SetViewArea(x, y, w, h, angle);
  }
}

// Drawing goes on into the record as a target: it must be copied into its
// texture before it is sampled again.
void MarkDrawnInto(SDeviceTexture* record) {
  if (record == nullptr) return;
  // The texture may not exist yet when textures are made on demand, so it is made before the
  // record is flagged.
  if (g_OptionsIniSettings.createTexturesOnDemand) DeviceTexture_Ensure(record);
  record->flags |= DEVICE_TEXTURE_TARGET_DIRTY;
}

}  // namespace

// ------------------------------------------------------------------ table

namespace {

// A negative id asks for a new surface; any other id must already be in the table and has its
// texture and size replaced. The record's former texture is not freed here, so Surface_Resize
// releases it before calling. Returns the id, or -1 on failure.
int32_t CreateSurface(int32_t width, int32_t height, int32_t id, bool special, int32_t formatKind) {
  if (id >= 0 && surfacesS.table.find(id) == surfacesS.table.end()) return -1;
  if (id < 0) {
    id = surfacesS.nextId;
    while (surfacesS.table.find(id) != surfacesS.table.end()) ++id;
    // The counter only moves forward, so a freed id is not handed out again until
    // Surface_ResetTable starts over.
    surfacesS.nextId = id + 1;
    surfacesS.table[id] = SSurface{id, -1, 0, 0};
  }
  SSurface& record = surfacesS.table[id];
  const bool application = id == ApplicationId();
  const int32_t texture = Texture_Create(width, height, true, special, formatKind);
  if (texture < 0) {
    // A failed texture takes the record with it, even one that existed before the call, so an id
    // in the table does not linger after a failed creation.
    surfacesS.table.erase(id);
    if (application) {
      g_GameDefaults.appSurfaceWidth = 1;
      g_GameDefaults.appSurfaceHeight = 1;
    }
    return -1;
  }
  record.texture = texture;
  record.width = width;
  record.height = height;
  if (application) {
    // The application surface's size is mirrored in g_GameDefaults, which is where
    // Surface_GetWidth and Surface_GetHeight read it for that id.
    g_GameDefaults.appSurfaceWidth = width;
    g_GameDefaults.appSurfaceHeight = height;
  }
  return id;
}

}  // namespace

int32_t Surface_Create(int32_t width, int32_t height, int32_t id) { return CreateSurface(width, height, id, false, 0); }

int32_t Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t formatKind) {
  return CreateSurface(width, height, id, true, formatKind);
}

bool Surface_Exists(int32_t id) { return surfacesS.table.find(id) != surfacesS.table.end(); }

// The pointer refers to the record in the map. It survives the adding of other surfaces but ends
// when this one is erased.
SSurface* Surface_Find(int32_t id) {
  auto it = surfacesS.table.find(id);
  return it != surfacesS.table.end() ? &it->second : nullptr;
}

int32_t Surface_GetWidth(int32_t id) {
  const SSurface* r = Surface_Find(id);
  if (r == nullptr) return -1;
  // An unknown id gives -1. The application surface answers from g_GameDefaults, every other one
  // from its record.
  return id == ApplicationId() ? g_GameDefaults.appSurfaceWidth : r->width;
}

int32_t Surface_GetHeight(int32_t id) {
  const SSurface* r = Surface_Find(id);
  if (r == nullptr) return -1;
  return id == ApplicationId() ? g_GameDefaults.appSurfaceHeight : r->height;
}

int32_t Surface_GetTexture(int32_t id) {
  const SSurface* r = Surface_Find(id);
  return r != nullptr ? r->texture : -1;
}

// Turns every negative marker into a plain -1, so callers need to test for one value only.
int32_t Surface_GetApplicationSurface() {
  const int32_t id = static_cast<int32_t>(g_GameDefaults.appSurfaceId);
  return id >= 0 ? id : -1;
}

// Frees the texture but keeps the record, which lets Surface_Free erase it and Surface_Resize
// reuse its id. Returns null for an unknown id.
SSurface* Surface_ReleaseTexture(int32_t id) {
  SSurface* r = Surface_Find(id);
  if (r == nullptr) return nullptr;
  for (int32_t slot = 0; slot < RENDER_TARGET_SLOTS; ++slot) {
    // A surface still in use as a target is left first, so its texture is not freed while it is
    // being drawn into. One reset gives back the ids of all slots together, so the loop stops at
    // the first match.
    if (surfacesS.current[slot] == id) {
      Surface_ResetTarget();
      break;
    }
  }
  if (r->texture >= 0) Texture_Free(r->texture);
  r->texture = -1;
  return r;
}

void Surface_Free(int32_t id, bool force) {
  // The application surface goes only when forced.
  if (!force && id == ApplicationId()) return;
  // Batched drawing may still use the texture, so it is sent before the texture is freed.
  Graphics_Flush();
  if (Surface_ReleaseTexture(id) == nullptr) return;
  surfacesS.table.erase(id);
}

// Gives the surface a new texture under the same id; the old contents are not carried over. If the
// creation fails, the record is erased, the id stops existing and the result is false.
bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
  Graphics_Flush();
  SSurface* r = Surface_ReleaseTexture(id);
  if (r == nullptr) return false;
  r->width = r->height = 0;
  if (id == ApplicationId()) {
    // Until the new texture exists the application surface counts as 1 by 1; a successful creation
    // overwrites this.
    g_GameDefaults.appSurfaceWidth = 1;
    g_GameDefaults.appSurfaceHeight = 1;
  }
  return Surface_Create(width, height, id) == id;
}

// Frees every texture and forgets the application surface. Both stacks and the id counter stay as
// they are; Surface_ResetTable is what clears those.
void Surface_FreeAll() {
  Graphics_Flush();
  for (auto& [id, record] : surfacesS.table) {
    if (record.texture >= 0) Texture_Free(record.texture);
    record.texture = -1;
  }
  surfacesS.table.clear();
  for (int32_t& target : surfacesS.current) target = -1;
  g_GameDefaults.appSurfaceId = SURFACE_NONE_MARKER;
}

// Returns the bookkeeping to its start without freeing textures or touching the device, so
// surfaces that still own textures have to go through Surface_FreeAll first.
void Surface_ResetTable() {
  surfacesS.table.clear();
  surfacesS.nextId = 0;
  for (int32_t& target : surfacesS.current) target = -1;
  surfacesS.stackWords = 0;
  surfacesS.deviceDepth = 0;
  for (SDeviceTexture*& record : surfacesS.currentRecord) record = nullptr;
  surfacesS.depthDisabled = false;
}

int32_t Surface_Count() { return static_cast<int32_t>(surfacesS.table.size()); }

// Visits the ids in ascending order. The visitor must not free the surface it is given, since
// erasing that record would break the walk through the map.
void Surface_ForEachId(void (*visit)(int32_t id, void* context), void* context) {
  for (const auto& entry : surfacesS.table) visit(entry.first, context);
}

// Before an application surface exists its id is negative; the first test keeps an id of -1 from
// matching it.
bool Surface_IsApplicationSurface(int32_t id) { return id >= 0 && id == ApplicationId(); }

bool Surface_ApplicationSurfaceAwaited() { return ApplicationId() < 0 && g_WindowViews.appSurfaceEnabled; }

void Surface_SetDepthDisabled(bool disabled) { surfacesS.depthDisabled = disabled; }
bool Surface_GetDepthDisabled() { return surfacesS.depthDisabled; }

// ---------------------------------------------------------------- targets

bool Surface_SetTarget(int32_t slot, int32_t id) {
  if (slot < 0 || slot >= RENDER_TARGET_SLOTS || Graphics_Device() == nullptr) return false;
  // What is batched so far belongs to the old target and has to be drawn before the switch.
  Graphics_Flush();
  const SSurface* r = Surface_Find(id);
  SDeviceTexture* record = r != nullptr ? Texture_GetDeviceTexture(r->texture) : nullptr;
  if (record == nullptr || surfacesS.stackWords >= SURFACE_STACK_WORD_LIMIT) return false;
  if (slot != 0) {
    surfacesS.current[slot] = id;
    return RenderTarget_Set(slot, record);
  }
  SSurfaceStackEntry& e = surfacesS.stack[StackEntries()];
  const gfx::Viewport& v = g_Display.viewport;
  // Saved before anything below changes it, with the ids of the further slots included.
  e = SSurfaceStackEntry{{v.x, v.y, v.width, v.height},
                         {g_ViewState.x, g_ViewState.y, g_ViewState.width, g_ViewState.height, g_ViewState.angle},
                         g_RenderState.cullOff,
                         {surfacesS.current[0], surfacesS.current[1], surfacesS.current[2], surfacesS.current[3]}};
  surfacesS.stackWords += SURFACE_STACK_WORDS_PER_ENTRY;
  // The device's targets are pushed before RenderTarget_Set, since the push reads them back from
  // the device.
  if (!RenderTarget_Push()) {
    // The entry goes again: a set that failed must not leave the stack
    // unbalanced for every later frame.
    surfacesS.stackWords -= SURFACE_STACK_WORDS_PER_ENTRY;
    Graphics_ShowError(
        "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  if (!RenderTarget_Set(0, record)) return false;
  const float w = static_cast<float>(r->width), h = static_cast<float>(r->height);
  Graphics_SetViewport(0, 0, r->width, r->height);
  SetWholeView(0.0f, 0.0f, w, h, 0.0f);
  surfacesS.current[0] = id;
  Graphics_MarkCullRectDirty();
  return true;
}

// Undoes the latest slot 0 set: first the device's targets, then ids, culling, viewport and view.
bool Surface_ResetTarget() {
  if (Graphics_Device() == nullptr) return false;
  Graphics_Flush();
  if (!RenderTarget_Pop()) return false;
  // A device entry without a surface entry comes from a bare RenderTarget_Push. The device is
  // restored, but there are no saved ids or views, so slot 0 counts as empty and the result is
  // false.
  if (StackEntries() == 0) {
    surfacesS.current[0] = -1;
    return false;
  }
  surfacesS.stackWords -= SURFACE_STACK_WORDS_PER_ENTRY;
  const SSurfaceStackEntry& e = surfacesS.stack[StackEntries()];
  g_RenderState.cullOff = e.cullOff;
  for (int32_t i = 0; i < RENDER_TARGET_SLOTS; ++i) surfacesS.current[i] = e.targets[i];
  // When the last surface is left during the GUI pass, Graphics_BeginGUI takes over in place of
  // the saved viewport and view.
  if (Graphics_InGUIPass() && StackEntries() == 0) {
    Graphics_BeginGUI();
  } else {
    Graphics_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
    SetWholeView(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
  }
  // The visible area has changed with the view, so the culling rectangle has to be worked out
  // again.
  Graphics_MarkCullRectDirty();
  return true;
}

int32_t Surface_GetTarget(int32_t slot) { return slot >= 0 && slot < RENDER_TARGET_SLOTS ? surfacesS.current[slot] : -1; }

int32_t Surface_StackDepth() { return StackEntries(); }

// Drops all unmatched sets at once. The saved viewport and view are not applied, and the device
// stack is left alone; RenderTarget_PopAll or RenderTarget_Settle deals with that one.
void Surface_ClearStack() {
  if (StackEntries() == 0) return;
  // The bottom entry holds what was current before the first unmatched set.
  const SSurfaceStackEntry& bottom = surfacesS.stack[0];
  g_RenderState.cullOff = bottom.cullOff;
  for (int32_t i = 0; i < RENDER_TARGET_SLOTS; ++i) surfacesS.current[i] = bottom.targets[i];
  surfacesS.stackWords = 0;
  Graphics_MarkCullRectDirty();
}

// ---------------------------------------------------------------- drawing

bool Surface_Draw(int32_t id, float x, float y) {
  const SSurface* r = Surface_Find(id);
  return r != nullptr && Graphics_DrawTexture(r->texture, x, y);
}

bool Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha) {
  const SSurface* r = Surface_Find(id);
  // Callers give the angle in degrees, while the texture call takes radians.
  return r != nullptr && Graphics_DrawTextureExt(r->texture, 0.0f, 0.0f, x, y, xscale, yscale,
                                                 angle * kSurfacesDegreesToRadians, colour, alpha);
}

bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  const SSurface* r = Surface_Find(id);
  if (r == nullptr || width <= 0.0f || height <= 0.0f) return false;
  // The scale is the wanted size over the surface's size: 200 wide from a surface of 100 gives 2.
  // Sizes below 1 are turned away first, which also rules out a division by zero.
  const int32_t sw = Surface_GetWidth(id), sh = Surface_GetHeight(id);
  if (sw < 1 || sh < 1) return false;
  return Graphics_DrawTextureExt(r->texture, 0.0f, 0.0f, x, y, width / static_cast<float>(sw),
                                 height / static_cast<float>(sh), 0.0f, colour, alpha);
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha) {
  const SSurface* r = Surface_Find(id);
  if (r == nullptr) {
    // Drawing a part reports a missing surface, whereas the other draw calls just return false.
    ReportMissing();
    return false;
  }
  return Graphics_DrawTexturePart(r->texture, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
}

bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                         uint32_t colour4, float alpha) {
  const SSurface* r = Surface_Find(id);
  return r != nullptr &&
         Graphics_DrawTextureGeneral(r->texture, left, top, width, height, x, y, xscale, yscale,
                                     angle * kSurfacesDegreesToRadians, colour1, colour2, colour3, colour4, alpha);
}

bool Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                       float viewLeft, float viewTop, float viewWidth, float viewHeight, uint32_t colour, float alpha) {
  const SSurface* r = Surface_Find(id);
  return r != nullptr && Graphics_DrawTextureTiled(r->texture, 0.0f, 0.0f, x, y, xscale, yscale, tileAcross, tileDown,
                                                   viewLeft, viewTop, viewWidth, viewHeight, colour, alpha);
}

// Reads the record's size for every id, the application surface included. The outputs stay
// untouched when the surface is unknown.
bool Surface_GetSize(int32_t id, int32_t* width, int32_t* height) {
  const SSurface* r = Surface_Find(id);
  if (r == nullptr) return false;
  *width = r->width;
  *height = r->height;
  return true;
}

// Copies the whole surface, four bytes a pixel, so out must hold width * height * 4 bytes. Pending
// drawing is flushed first so that it shows in the result.
bool Surface_ReadPixels(int32_t id, uint8_t* out) {
  const SSurface* r = Surface_Find(id);
  SDeviceTexture* record = r != nullptr ? Texture_GetDeviceTexture(r->texture) : nullptr;
  if (Graphics_Device() == nullptr || record == nullptr || r->width <= 0 || r->height <= 0) return false;
  Graphics_Flush();
  uint32_t* pixels = Graphics_ReadSurfacePixels(record, 0, 0, r->width, r->height);
  if (pixels == nullptr) return false;
  std::memcpy(out, pixels, size_t(r->width) * size_t(r->height) * 4);
  VD_FREE(pixels);
  return true;
}

// Expects width * height pixels of four bytes for the whole surface, in memory aligned for 32-bit
// access. Unknown surfaces are ignored.
void Surface_WritePixels(int32_t id, const uint8_t* pixels) {
  const SSurface* r = Surface_Find(id);
  SDeviceTexture* record = r != nullptr ? Texture_GetDeviceTexture(r->texture) : nullptr;
  if (Graphics_Device() == nullptr || record == nullptr) return;
  // What was batched for the surface lands before the pixels replace it.
  Graphics_Flush();
  Graphics_WriteSurfacePixels(reinterpret_cast<const uint32_t*>(pixels), record, 0, 0, r->width, r->height);
}

// Returns a bitmap of exactly the requested size, even when the area reaches beyond the surface,
// or null when there is no device, no such surface or no area.
IBitmap* Surface_GrabPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  const SSurface* r = Surface_Find(id);
  SDeviceTexture* record = r != nullptr ? Texture_GetDeviceTexture(r->texture) : nullptr;
  if (Graphics_Device() == nullptr || record == nullptr || width <= 0 || height <= 0) return nullptr;
  Graphics_Flush();
  uint32_t* pixels = nullptr;
  if (x >= 0 && y >= 0 && x + width <= record->width && y + height <= record->height) {
    pixels = Graphics_ReadSurfacePixels(record, x, y, width, height);
  } else {
    g_DebugConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                           width, height);
    // The part inside the surface goes to its place; the rest stays
    // transparent black.
    pixels = static_cast<uint32_t*>(VD_CALLOC(uint64_t(width) * uint64_t(height) * 4));
    // Cuts the request down to the surface. With x -2 and width 5 on a surface 10 wide, left is 0
    // and right is 3, so three columns are read.
    const int32_t left = x > 0 ? x : 0, top = y > 0 ? y : 0;
    const int32_t right = x + width < record->width ? x + width : record->width;
    const int32_t bottom = y + height < record->height ? y + height : record->height;
    if (right > left && bottom > top) {
      const int32_t cw = right - left, ch = bottom - top;
      uint32_t* part = Graphics_ReadSurfacePixels(record, left, top, cw, ch);
      if (part != nullptr) {
        for (int32_t row = 0; row < ch; ++row) {
          // The part has rows of cw pixels and the result rows of `width`, so each row is copied
          // on its own. In the example above it begins at column left - x = 2, after the two
          // columns outside the surface.
          std::memcpy(pixels + size_t(top - y + row) * size_t(width) + size_t(left - x),
                      part + size_t(row) * size_t(cw), size_t(cw) * 4);
        }
        VD_FREE(part);
      }
    }
  }
  return pixels != nullptr ? Graphics_BitmapFromPixels(pixels, width, height) : nullptr;
}

// ------------------------------------------------- render-target stack

bool RenderTarget_Push() {
  gfx::Device* device = Graphics_Device();
  if (device == nullptr || surfacesS.deviceDepth >= RENDER_TARGET_STACK_DEPTH) return false;
  SRenderTargetEntry& e = surfacesS.devices[surfacesS.deviceDepth];
  // Cleared first because the loop may fill fewer slots than the entry has; the rest must not show
  // records left from an earlier use.
  e = SRenderTargetEntry{};
  for (int32_t slot = 0; slot < SlotCount(); ++slot) {
    e.targets[slot] = device->GetRenderTarget(slot);
    e.records[slot] = surfacesS.currentRecord[slot];
  }
  e.depth = device->GetDepthStencil();
  ++surfacesS.deviceDepth;
  return true;
}

bool RenderTarget_Pop() {
  gfx::Device* device = Graphics_Device();
  if (device == nullptr || surfacesS.deviceDepth == 0) return false;
  // The batch still belongs to the target being left, so it is drawn before the device switches
  // back.
  Graphics_Flush();
  --surfacesS.deviceDepth;
  const SRenderTargetEntry& e = surfacesS.devices[surfacesS.deviceDepth];
  bool ok = true;
  // Slot 0 first: the further slots may show a target only beside one.
  for (int32_t slot = 0; slot < SlotCount() && ok; ++slot) {
    ok = device->SetRenderTarget(slot, e.targets[slot]);
    surfacesS.currentRecord[slot] = e.records[slot];
    // Drawing resumes in this target, so its earlier copy no longer counts as current.
    MarkDrawnInto(e.records[slot]);
  }
  if (ok) ok = device->SetDepthStencil(e.depth);
  // A texture freed while this entry named it can go now.
  Texture_ReleasePending();
  return ok;
}

void RenderTarget_PopAll() {
  while (surfacesS.deviceDepth > 0) RenderTarget_Pop();
}

void RenderTarget_Settle() {
  // Goes straight to the bottom entry: from a depth of 3 the upper two entries are dropped unseen,
  // and the pop restores what was set before the first push.
  if (surfacesS.deviceDepth > 1) surfacesS.deviceDepth = 1;
  RenderTarget_Pop();
}

// Changes a slot without saving what was there, so callers wanting it back must use
// RenderTarget_Push first. A null record empties the slot.
bool RenderTarget_Set(int32_t slot, SDeviceTexture* record) {
  gfx::Device* device = Graphics_Device();
  if (device == nullptr) return false;
  Graphics_Flush();
  // Has to come before record->texture is read below, since the texture may only be made by this
  // call.
  if (record != nullptr && g_OptionsIniSettings.createTexturesOnDemand) DeviceTexture_Ensure(record);
  if (slot < 0 || slot >= SlotCount()) return false;
  gfx::Texture* target = record != nullptr ? record->texture : nullptr;
  bool ok = device->SetRenderTarget(slot, target);
  // The depth buffer goes with slot 0; setting a further slot leaves it as it is.
  if (slot == 0) ok = device->SetDepthStencil(target);
  surfacesS.currentRecord[slot] = record;
  if (record != nullptr) record->flags |= DEVICE_TEXTURE_TARGET_DIRTY;
  return ok;
}

int32_t RenderTarget_StackDepth() { return surfacesS.deviceDepth; }

// Tells whether a stack entry still names the texture, in which case a later pop would set it
// again. Only entries below the current depth count, since those above hold leftovers.
bool RenderTarget_IsSaved(const SDeviceTexture* texture) {
  if (texture == nullptr) return false;
  for (int32_t i = 0; i < surfacesS.deviceDepth; ++i) {
    for (const SDeviceTexture* record : surfacesS.devices[i].records) {
      if (record == texture) return true;
    }
  }
  return false;
}

// Clears the record from the slots in use now, so a later push does not save a pointer to it.
// Entries already on the stack are left alone; RenderTarget_IsSaved finds those.
void RenderTarget_Forget(SDeviceTexture* texture) {
  if (texture == nullptr) return;
  for (int32_t slot = 0; slot < RENDER_TARGET_SLOTS; ++slot) {
    if (surfacesS.currentRecord[slot] != texture) continue;
    surfacesS.currentRecord[slot] = nullptr;
    // The device takes the texture off its slots itself when it releases
    // it; the back buffer shows in slot 0 again.
  }
}
