// The transform store (view, projection, world and their products) and
// the device's transforms, the default 2-D view of a room rectangle with
// its visible rectangle and the sprite cull rectangle, the clear, and the
// frame's begin and end.
//
// Matrices are row-major with row vectors (core/matrix.h); projections keep
// depth 0..w, which the device remaps. Main thread only; nothing reaches a
// device that does not exist.
#pragma once

#include <cstdint>

#include "core/render_link.h"  // the functions the lower layers call

enum : int32_t {
  MATRIX_VIEW = 0,
  MATRIX_PROJECTION = 1,
  MATRIX_WORLD = 2,
  MATRIX_WORLD_VIEW = 3,
  MATRIX_WORLD_VIEW_PROJECTION = 4,
};

struct SViewState {
  float matrices[5][16];
  // The last 2-D view and the visible room rectangle derived from it.
  float x = 0, y = 0, width = 0, height = 0, angle = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  // Set while the projection is the plain orthographic 2-D one (sprite
  // draws are culled only then).
  bool ortho2D = false;
  // Microseconds the last frame end spent pacing and presenting.
  int64_t frameWaitTime = 0;
};
extern SViewState g_ViewState;

// The store's matrices back to the identity (start of a pass).
void Graphics_ResetTransforms();
void Graphics_MarkCullRectDirty();
bool Graphics_BeginFrame();
bool Graphics_EndFrame(bool present);
// Flags 1 colour, 2 depth, 4 stencil; only inside a scene. Clipped to the
// viewport; with manual clears a quad is drawn instead.
void Graphics_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
void Graphics_InitTimerAndDebugFont();
// Engine colour 0x00BBGGRR (and a top byte kept as it is) to a device
// colour 0xAARRGGBB.
uint32_t Graphics_SwapRedBlue(uint32_t colour);
