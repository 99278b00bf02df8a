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

struct SDeviceTexture;
struct STexturePageEntry;

// The draw colour (engine colour) and alpha of the emitters without a
// colour argument and of the primitives.
struct SDrawState {
  uint32_t colour = 0;
  float alpha = 1.0f;
};
extern SDrawState g_DrawState;

// The corners unchanged (top-left, top-right, bottom-right, bottom-left),
// texture coordinates from (umin, vmin) at the top-left to (umax, vmax) at
// the bottom-right, and the four device colours as given.
bool Graphics_DrawQuadRaw(SDeviceTexture* texture, const float x[4], const float y[4], float umin, float vmin,
                          float umax, float vmax, const uint32_t colours[4]);
bool Graphics_DrawTexture(int32_t id, float x, float y);
bool Graphics_DrawPageEntryPos(const STexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3,
                               float y3, float x4, float y4, uint32_t colour, float alpha);
bool Graphics_DrawPageEntry(const STexturePageEntry* entry, float x, float y);
bool Graphics_DrawTextureExt(int32_t id, float originX, float originY, float x, float y, float xscale, float yscale,
                             float angle, uint32_t colour, float alpha);
bool Graphics_DrawPageEntryExt(const STexturePageEntry* entry, float originX, float originY, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool Graphics_DrawTexturePart(int32_t id, float left, float top, float width, float height, float x, float y,
                              float xscale, float yscale, float angle, uint32_t colour, float alpha);
// The part is in the full image's coordinates: where it starts in the
// trimmed border the anchor moves by the trimmed amount; only kept pixels
// are drawn (a part wholly outside draws nothing and is still true).
bool Graphics_DrawPageEntryPart(const STexturePageEntry* entry, float left, float top, float width, float height,
                                float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                                float alpha);
bool Graphics_DrawTextureGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                                 uint32_t colour3, uint32_t colour4, float alpha);
bool Graphics_DrawPageEntryGeneral(const STexturePageEntry* entry, float left, float top, float width, float height,
                                   float x, float y, float xscale, float yscale, float angle, uint32_t colour1,
                                   uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
// Tiles over the view rectangle; false when a tile is less than a pixel.
bool Graphics_DrawTextureTiled(int32_t id, float originX, float originY, float x, float y, float xscale, float yscale,
                               bool tileAcross, bool tileDown, float viewLeft, float viewTop, float viewWidth,
                               float viewHeight, uint32_t colour, float alpha);
// Tiles over the visible room rectangle (g_ViewState), rows top to bottom,
// in batch requests of at most 65,532 vertices.
bool Graphics_DrawPageEntryTiled(const STexturePageEntry* entry, float originX, float originY, float x, float y,
                                 float xscale, float yscale, bool tileAcross, bool tileDown, uint32_t colour,
                                 float alpha);
