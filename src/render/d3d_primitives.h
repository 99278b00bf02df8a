// Legacy 3-D primitives and shapes: a primitive of 36-byte vertices
// (position, normal, colour, texture coordinates) begun with a kind and a
// texture, filled vertex by vertex and ended, and sent early (then
// continued) when it reaches its kind's vertex limit; and the block,
// cylinder, cone,
// ellipsoid, wall and floor, which build such primitives themselves.
//
// An ended primitive goes to the vertex batch or, while a model is being
// turned into vertices, to that model's recorder (models.h).
//
// Colours: a vertex written without a colour takes the draw colour with bit
// 0 (blue's lowest bit) cleared; a vertex written with a colour takes that
// colour (and alpha) with bit 0 set. The recorder repaints exactly the
// vertices whose bit 0 is clear when the draw colour changes.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SGraphicsRecorder;

struct SVertexNormal {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;  // 0xAARRGGBB
  float u, v;
};
static_assert(sizeof(SVertexNormal) == 36, "the 36-byte vertex layout");

constexpr int32_t D3D_PRIMITIVE_VERTICES = 1000;
// Shapes take 3..128 steps around.
constexpr int32_t D3D_MIN_STEPS = 3;
constexpr int32_t D3D_MAX_STEPS = 128;

// kind: a primitive type 1-6 (others collect vertices and send nothing).
// texture: -1 none, a texture id, or a texture-page entry reference whose
// rectangle maps u and v; any other value draws without a texture.
void D3D_PrimitiveBegin(int32_t kind, int64_t texture);
void D3D_Vertex(float x, float y, float z);
void D3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void D3D_VertexTexture(float x, float y, float z, float u, float v);
void D3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   uint32_t colour, float alpha);
// Sends the whole primitives the vertices make (a triangle list of 4 sends
// 3); the vertices stay.
void D3D_PrimitiveEnd();
// The vertices of the primitive under construction.
int32_t D3D_PrimitiveVertexCount();

// Shapes between two corners, the texture repeated hRepeat x vRepeat times.
void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hRepeat,
                   float vRepeat);
void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hRepeat,
                      float vRepeat, bool closed, int32_t steps);
void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hRepeat,
                  float vRepeat, bool closed, int32_t steps);
void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hRepeat,
                       float vRepeat, int32_t steps);
// Nothing is drawn for a wall or floor of length 0.
void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hRepeat,
                  float vRepeat);
void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hRepeat,
                   float vRepeat);

// The recorder ended primitives go to (null: the vertex batch).
void D3D_SetRecorder(SGraphicsRecorder* recorder);
