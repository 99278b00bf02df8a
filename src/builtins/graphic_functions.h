// The "Graphic.." family: the built-ins that draw sprites, backgrounds and
// text, build colours and set blending, and hand out and query textures,
// with the direct-call forms the compiled game code calls with native
// arguments.
//
// The drawing is done by the sprite, background and text operations of the
// game data (data/sprite.h, data/background.h, data/font.h) over the
// renderer's service table; the draw colour and alpha are read and set
// through that table too. The GPU state (blending, write mask, alpha test,
// sampling) and the texture table are the renderer's own (render/).
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// The family's registrar, in the family's order: the drawing rows
// (Graphic_AddDrawFunctions), the text rows, [the shape, primitive and
// clear rows, the surface rows, the display and window rows], the colour
// and blending rows, the texture rows, [the legacy tile rows, the skeleton
// rows]. Builtins_Init hands it over under "Graphic..".
void Graphic_InitFunctions();
void Graphic_AddDrawFunctions();
void Graphic_AddTextFunctions();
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

// ---- direct-call forms of the colour rows
// red + 256 x green + 65536 x blue on 32-bit integers, not masked.
int32_t Direct_MakeColourRgb(int32_t red, int32_t green, int32_t blue);
void Direct_DrawSetBlendMode(int32_t mode);
