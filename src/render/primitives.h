// The draw colour and alpha and the flat primitives: points, thin and wide
// lines, triangles, rectangles, circles and ellipses at the circle
// precision, rounded rectangles, arrows, bevelled buttons, health bars and
// the user primitive (begin, vertices, end).
//
// Every primitive writes its vertices straight into the vertex batch and
// keeps nothing but the user primitive under construction. Untextured
// primitives draw with the 1 x 1 white texture. Vertices carry the 2-D
// drawing depth (g_RenderState.depth) as z. Coordinates are floats;
// colours given to the primitives are engine colours 0x00BBGGRR, combined
// with the draw alpha (the vertex functions of the user primitive take their
// own alpha). The primitive offsets move most primitives by one pixel right
// and down: a filled rectangle from (10, 10) to (20, 20) covers 10..21.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/render_link.h"  // the functions the lower layers call

struct STexturePageEntry;

constexpr float DRAW_PRIMITIVE_OFFSET = 1.0f;
constexpr int32_t DRAW_USER_PRIMITIVE_VERTICES = 1001;
// Texture arguments up to this value are texture ids; larger values are
// texture-page entry references.
constexpr int64_t DRAW_TEXTURE_ID_LIMIT = 16384;

// ---- draw colour and alpha
// The draw colour as a device colour 0xAARRGGBB with the draw alpha in the
// top byte, and the draw alpha as a byte.
struct SDrawState {
  uint32_t colour = 0xFF000000;
  int32_t alpha = 255;
};
extern SDrawState g_DrawState;

uint32_t Draw_MakeColour(uint8_t red, uint8_t green, uint8_t blue);
// The engine colour as a device colour with the draw alpha.
uint32_t Draw_DeviceColour(uint32_t colour);
// Both states back to opaque black (start of a run).
void Draw_ResetState();

// ---- clears (the batch is drawn first; depth 1, stencil 0)
// The colour's top byte is the alpha the target is cleared to.
void Draw_Clear(uint32_t colour);
void Draw_ClearAlpha(uint32_t colour, float alpha);

// ---- points and lines
void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, uint32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
// Nothing for a line of length 0.
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);

// ---- triangles and rectangles (outline 1 draws the outline)
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, bool outline);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);

// ---- circles and ellipses
// Clamped to 4..64 and cut to a multiple of 4; the tables follow.
void Draw_SetCirclePrecision(int32_t precision);
int32_t Draw_GetCirclePrecision();
// The start-up precision, 24.
void Draw_InitCirclePrecision();
void Draw_Circle(float x, float y, float r, bool outline);
void Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                          uint32_t centre, uint32_t edge, bool outline);

// ---- composite shapes
void Draw_Arrow(float x1, float y1, float x2, float y2, float headSize);
// up: 1 light top-left, anything else the other way round.
void Draw_Button(float x1, float y1, float x2, float y2, int32_t up);
// amount 0..100; direction 0 left to right, 1 right to left, 2 top to
// bottom, 3 bottom to top.
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder);

// ---- the user primitive
// Draw_PrimitiveBegin, Draw_Vertex and Draw_PrimitiveEnd are declared in
// core/render_link.h.
// Draw_PrimitiveBegin with the entry itself (null: no texture).
void Draw_PrimitiveBeginEntry(int32_t kind, const STexturePageEntry* entry);
void Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
// The stored vertex count (tests and the 3-D primitives).
int32_t Draw_PrimitiveVertexCount();
