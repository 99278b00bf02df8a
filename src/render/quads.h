// Sprite and background quads: the textured rectangles through which
// sprites, backgrounds, tiles, fonts, particles and surfaces reach the
// screen. Each comes in a form that takes a texture id (the texture's whole
// image or a part of it) and one that takes a texture-page entry (the
// image's place on its page, with its trimmed transparent border taken into
// account). Every quad is six vertices of a triangle list in the 24-byte
// layout, written straight into the batch, so consecutive quads of one
// texture page end in one draw call; the texture tiling alone draws a
// 4-vertex triangle fan per tile.
//
// Angles are in radians; colours are engine colours 0x00BBGGRR with alpha
// 0..1; z is the current drawing depth. With corner ids on
// (g_RenderState.cornerIds) the page-entry emitters and the plain texture
// draw mark each corner in bit 0 (blue) and bit 16 (red) of its colour:
// top-left 0/0, top-right 1/0, bottom-right 0/1, bottom-left 1/1.
//
// Every emitter returns false, drawing nothing, for a missing entry, a
// texture id out of range or a slot not in use. Main thread only.
#pragma once

#include <cstdint>

#include "core/render_link.h"  // the functions the lower layers call

struct SDeviceTexture;
struct STexturePageEntry;

// Whether the page-entry emitters of upright quads (the plain and extended
// forms) cut a quad to the box of its entry's texels that are not clear,
// where that gives the same pixels (on by default; off draws every quad
// whole, for comparison).
void Graphics_SetQuadTrimming(bool on);
// Whether the page-entry emitters of the plain and extended forms leave out
// a quad that repeats the one just written into the same batch, where the
// repeat changes no pixel (on by default; off draws every repeat, for
// comparison).
void Graphics_SetRepeatSkipping(bool on);

// The corners unchanged (top-left, top-right, bottom-right, bottom-left),
// texture coordinates from (umin, vmin) at the top-left to (umax, vmax) at
// the bottom-right, and the four device colours as given.
bool Graphics_DrawQuadRaw(SDeviceTexture* texture, const float x[4], const float y[4], float umin, float vmin,
                          float umax, float vmax, const uint32_t colours[4]);
