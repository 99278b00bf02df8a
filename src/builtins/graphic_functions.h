// The "Graphic.." family: the built-ins that draw sprites, backgrounds,
// text and shapes, build user primitives, keep surfaces, change the display
// and the window, build colours and set blending, and hand out and query
// textures, with the direct-call forms the compiled game code calls with
// native arguments.
//
// The drawing is done by the sprite, background and text operations of the
// game data (data/sprite.h, data/background.h, data/font.h) over the
// renderer's service table; the draw colour and alpha are read and set
// through that table too. The shapes, surfaces, display and window workers,
// the GPU state (blending, write mask, alpha test, sampling) and the texture
// table are the renderer's own (render/).
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// The family's registrar, in the family's order: the drawing rows
// (Graphic_AddDrawFunctions), the text rows, the shape, primitive and
// clear rows, the surface rows, the display and window rows, the colour
// and blending rows, the texture rows, [the legacy tile rows, the skeleton
// rows]. Builtins_Init hands it over under "Graphic..".
void Graphic_InitFunctions();
void Graphic_AddDrawFunctions();
void Graphic_AddTextFunctions();
void Graphic_AddShapeFunctions();
void Graphic_AddSurfaceFunctions();
void Graphic_AddDisplayFunctions();
void Graphic_AddColourFunctions();
void Graphic_AddTextureFunctions();

// ---- direct-call forms of the drawing rows
// A sub-image below 0 is the instance's image_index truncated toward zero
// (0 without an instance); a missing sprite is reported ("Trying to draw
// non-existing sprite.") and nothing is drawn.
void Direct_DrawSprite(CInstance* self, int32_t sprite, int32_t subimg, float x, float y);
void Direct_DrawSpriteExt(CInstance* self, int32_t sprite, int32_t subimg, float x, float y, float xscale, float yscale,
                          float angle, uint32_t colour, float alpha);
// No refusal of vector or skeleton sprites: they draw nothing.
void Direct_DrawSpritePart(CInstance* self, int32_t sprite, int32_t subimg, float left, float top, float width,
                           float height, float x, float y);
void Direct_DrawSelf(CInstance* self);

// ---- direct-call forms of the text rows
void Direct_DrawSetFont(int32_t font);
void Direct_DrawSetHalign(int32_t code);
void Direct_DrawSetValign(int32_t code);

// ---- direct-call form of the surface rows
// surface_set_target: the surface becomes the drawing target (slot 0) and
// the previous target is saved; false when it is refused.
bool Direct_SurfaceSetTarget(int32_t id);

// Writes a block of width x height device pixels (0xAARRGGBB, top row
// first) as a PNG file of that name in the save area: red and blue are
// exchanged in place, the alpha bytes set to 255 when `opaque`; the block
// (MemoryManager) is freed. Names the save area refuses write nothing.
void Graphic_SavePixels(const char* name, uint32_t* pixels, int32_t width, int32_t height, bool opaque);

// ---- direct-call forms of the colour rows
// red + 256 x green + 65536 x blue on 32-bit integers, not masked.
int32_t Direct_MakeColourRgb(int32_t red, int32_t green, int32_t blue);
void Direct_DrawSetBlendMode(int32_t mode);
