// Surfaces: render-target textures that scripts create, draw into and draw
// with, known by integer ids; the application surface, into which the room
// is drawn, is one of them. Also the two stacks that let targets nest:
//   - the surface stack (36 entries) saves the viewport, the view area, the
//     cull-off flag and the four current target ids of each
//     Surface_SetTarget of slot 0, and Surface_ResetTarget restores them;
//   - the device render-target stack (8 entries) saves the device's target
//     of every slot, its depth buffer and the record each slot showed.
// Slots 1 to 3 take further targets drawn at once; setting one pushes
// nothing.
//
// Ids come from a counter that never goes back: a new surface takes the
// first id at or after it that has no record, and the counter moves past
// it. The application surface's id and size live in g_GameDefaults (it is
// -1 or 0xFEEEDEAD when there is none); every surface is freed before each
// device reset and at shut-down.
//
// Main thread only; the batch is drawn before every change of target, free
// and read-back.
#pragma once

#include <cstdint>

#include "core/render_link.h"  // the functions the lower layers call

class IBitmap;
struct SDeviceTexture;

constexpr uint32_t SURFACE_NONE_MARKER = 0xFEEEDEAD;
constexpr int32_t SURFACE_STACK_ENTRIES = 36;
constexpr int32_t SURFACE_STACK_WORDS_PER_ENTRY = 14;
// A push is refused once this many words are in use (so 36 entries fit).
constexpr int32_t SURFACE_STACK_WORD_LIMIT = 497;
constexpr int32_t RENDER_TARGET_STACK_DEPTH = 8;
constexpr int32_t RENDER_TARGET_SLOTS = 4;

struct SSurface {
  int32_t id = -1;
  int32_t texture = -1;  // -1 while released
  int32_t width = 0;
  int32_t height = 0;
};

// ---- the table
// A render-target surface of that size (formatKind as Texture_Create takes
// it). id < 0 takes a new id; id >= 0 gives the existing record of that id
// a new texture (resizing). The id, or -1 when the record is missing or the
// texture cannot be made (the record is then removed; the application
// surface's size becomes 1 x 1).
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
int32_t Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t formatKind);
bool Surface_Exists(int32_t id);
SSurface* Surface_Find(int32_t id);
// The application surface answers its recorded size; -1 for a missing id.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
// The application surface's id; -1 when there is none.
int32_t Surface_GetApplicationSurface();
// Resets the target once when the surface is a current target, then frees
// its texture (the record stays, texture -1). The record, or null.
SSurface* Surface_ReleaseTexture(int32_t id);
// Nothing for the application surface unless forced.
void Surface_Free(int32_t id, bool force);
// A new texture of the new size under the same id; true on success.
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
// Every surface's texture released, the table emptied, the application
// surface forgotten.
void Surface_FreeAll();
// The table emptied and the counter back to 0 (a new run; textures are the
// texture table's to free).
void Surface_ResetTable();
int32_t Surface_Count();
// Calls visit with every surface's id, in ascending id order.
void Surface_ForEachId(void (*visit)(int32_t id, void* context), void* context);
bool Surface_IsApplicationSurface(int32_t id);
// Whether the application surface is on but not made yet (after a display
// reset freed it and before the next frame makes it again).
bool Surface_ApplicationSurfaceAwaited();
// Whether surfaces made from now on ask for a depth buffer (every render
// target has one on this device; the setting is kept for its getter).
void Surface_SetDepthDisabled(bool disabled);
bool Surface_GetDepthDisabled();

// ---- targets
// False for a slot outside 0..3, without a device, for a missing surface
// or texture, with 36 surface-stack entries in use, or when the device
// stack is full (reported; the surface-stack entry is taken back).
bool Surface_SetTarget(int32_t slot, int32_t id);
// False without a device, when the device stack has nothing to restore, or
// (slot 0's target becoming -1) when the surface stack is empty.
bool Surface_ResetTarget();
int32_t Surface_GetTarget(int32_t slot);
int32_t Surface_StackDepth();
// Drops every surface-stack entry left by sets without their resets; the
// target ids and the culling flag go back to what they were before the
// first of them. The device stack is left to the end of the scene.
void Surface_ClearStack();

// ---- drawing (white and the draw alpha where no colour is given; angles
// in degrees)
bool Surface_Draw(int32_t id, float x, float y);
bool Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha);
bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// A missing surface is reported ("Trying to use non-existing surface.").
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha);
bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                         uint32_t colour4, float alpha);
bool Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                       float viewLeft, float viewTop, float viewWidth, float viewHeight, uint32_t colour, float alpha);

// A new 32-bit bitmap (the caller deletes it) of the rectangle; the part
// outside the surface stays transparent black (with a console line). Null
// without a device, surface or texture.
IBitmap* Surface_GrabPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// ---- the device render-target stack
bool RenderTarget_Push();
bool RenderTarget_Pop();
void RenderTarget_PopAll();
// The end of a scene: one saved set is restored; with more the device goes
// back to the bottom set and the stack is emptied.
void RenderTarget_Settle();
bool RenderTarget_Set(int32_t slot, SDeviceTexture* texture);
int32_t RenderTarget_StackDepth();
bool RenderTarget_IsSaved(const SDeviceTexture* texture);
void RenderTarget_Forget(SDeviceTexture* texture);
