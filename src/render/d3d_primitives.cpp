// Legacy 3-D primitives, their splitting, and the shapes.
#include "render/d3d_primitives.h"

#include <cmath>
#include <cstring>

#include "data/texture_pages.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/gpu_state.h"
#include "render/models.h"
#include "render/primitives.h"
#include "render/texture_handles.h"
#include "render/textures.h"

namespace {

// Gathers the vertices of one primitive at a time in a static buffer, sends them to the vertex
// batch or a model recorder, and builds the shapes through the same path. D3D_PrimitiveBegin
// empties the buffer and sets kind, texture and limit; the vertex functions and the shapes then
// store through D3dPrimitivesPut, and D3D_PrimitiveEnd sends what is complete. When the buffer
// reaches its limit, Split sends it and carries over the vertices that join the next part. There
// is a single primitive, so a shape drawn between a begin and its end replaces the one under
// construction.
constexpr float kPi = 3.1415927f;

// The primitive under construction. count is the index of the next free vertex. entry is borrowed
// and is set just while u and v have to be mapped into a page rectangle; the page sizes are
// divisors and therefore never 0.
struct SPrimitive3D {
  int32_t kind = 0;
  int32_t count = 0;
  int32_t limit = 0;
  int32_t texture = -1;
  const STexturePageEntry* entry = nullptr;
  float pageWidth = 1.0f, pageHeight = 1.0f;
  SGraphicsRecorder* recorder = nullptr;
  SVertexNormal vertices[D3D_PRIMITIVE_VERTICES];
};
SPrimitive3D s_prim;

// The vertex limit of each kind: triangle lists stop at a multiple of 3.
int32_t LimitOf(int32_t kind) {
  // Indexed by kind. Split keeps nothing for lists, so their limits must fall between primitives:
  // 1000 is 500 whole lines and 999 is 333 whole triangles, where 1000 would cut a triangle in
  // two.
  static const int32_t kLimits[7] = {0, 1000, 1000, 1000, 999, 1000, 1000};
  return kind >= 0 && kind <= 6 ? kLimits[kind] : 0;
}

uint32_t ExplicitColour(uint32_t colour, float alpha) {
  const float a = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
  const uint32_t alphaByte = static_cast<uint32_t>(a * 255.0f);
  const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  // Costs at most one step of blue: 0x40 becomes 0x41 and 0xFF stays.
  return (alphaByte << 24 | red << 16 | green << 8 | blue) | 1u;
}

// The draw colour is used in the channel order it is stored in, without the red and blue exchange
// of ExplicitColour.
uint32_t DrawColour() { return g_DrawState.colour & ~1u; }

void Split();

void D3dPrimitivesPut(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  SPrimitive3D& p = s_prim;
  // The split waits for the vertex that doesn't fit, so a primitive of exactly 1000 vertices is
  // sent once, by its own end.
  if (p.count >= p.limit) Split();
  if (p.count >= D3D_PRIMITIVE_VERTICES) return;  // a kind without room (limit 0) keeps its one vertex
  if (p.entry != nullptr) {
    // Maps 0..1 onto the entry's rectangle within the page. With x = 256, targetWidth = 64 and a
    // page 1024 wide, u = 0.5 becomes (256 + 32) / 1024 = 0.28125.
    u = (static_cast<float>(p.entry->x) + static_cast<float>(p.entry->targetWidth) * u) / p.pageWidth;
    v = (static_cast<float>(p.entry->y) + static_cast<float>(p.entry->targetHeight) * v) / p.pageHeight;
  }
  p.vertices[p.count++] = SVertexNormal{x, y, z, nx, ny, nz, colour, u, v};
}

// The primitive is sent and continues with the vertices it needs.
void Split() {
  SPrimitive3D& p = s_prim;
  SVertexNormal keep[3];
  int32_t kept = 0;
  const int32_t n = p.count;
  if (p.kind == gfx::PRIMITIVE_LINE_STRIP && n >= 1) {
    // The last point starts the next line, so the strip has no gap.
    keep[kept++] = p.vertices[n - 1];
  } else if (p.kind == gfx::PRIMITIVE_TRIANGLE_STRIP && n >= 2) {
    // An odd count repeats A, so the winding of the next triangle holds.
    keep[kept++] = p.vertices[n - 2];
    // Triangles in a strip alternate their winding. After vertices 0..4 the next triangle, 3-4-5,
    // is an odd one; keeping 3, 3, 4 puts an empty triangle in front so that 3-4-5 is odd again.
    // With an even count, 3-4-5's counterpart starts a new strip correctly by itself.
    if (n % 2 != 0) keep[kept++] = p.vertices[n - 2];
    keep[kept++] = p.vertices[n - 1];
  } else if (p.kind == gfx::PRIMITIVE_TRIANGLE_FAN && n >= 2) {
    // The hub and the last rim vertex; the next rim vertex then forms the triangle adjoining the
    // last one sent.
    keep[kept++] = p.vertices[0];
    keep[kept++] = p.vertices[n - 1];
  }
  // The end reads the buffer and leaves it filled, so the kept vertices may overwrite its front
  // only after this call.
  D3D_PrimitiveEnd();
  std::memcpy(p.vertices, keep, sizeof(SVertexNormal) * static_cast<size_t>(kept));
  p.count = kept;
}

void D3dPrimitivesSetTexture(int64_t texture) {
  SPrimitive3D& p = s_prim;
  // Everything is reset first, so a value that resolves to neither a texture nor a page entry
  // draws untextured with u and v unchanged.
  p.texture = -1;
  p.entry = nullptr;
  p.pageWidth = p.pageHeight = 1.0f;
  const STextureHandle h = Texture_ResolveHandle(static_cast<intptr_t>(texture));
  if (h.kind == STextureHandle::Texture) {
    p.texture = h.texture;
  } else if (h.kind == STextureHandle::PageEntry && h.entry != nullptr) {
    p.entry = h.entry;
    p.texture = h.texture;
    int32_t w = 0, hgt = 0;
    if (const STextureSlot* slot = Texture_GetSlot(h.texture)) {
      // The size of the slot's texture object takes precedence over the size noted in the slot. An
      // unknown size falls back to 1 below, which keeps the division in D3dPrimitivesPut defined.
      w = slot->texture != nullptr ? slot->texture->width : slot->width;
      hgt = slot->texture != nullptr ? slot->texture->height : slot->height;
    }
    p.pageWidth = w > 0 ? static_cast<float>(w) : 1.0f;
    p.pageHeight = hgt > 0 ? static_cast<float>(hgt) : 1.0f;
  }
}

// ---- shapes

// Flushes, turns texture repeat on and puts it back on every way out.
class ShapeScope {
 public:
  ShapeScope() : m_repeat(GPU_GetTextureRepeat()) {
    // Vertices already batched must be drawn under the old repeat setting before it changes. This
    // happens even when the shape itself goes to a recorder.
    Graphics_Flush();
    GPU_SetTextureRepeatExt(0, true);
  }
  ~ShapeScope() {
    // Draws the shape while repeat is still on; restoring first would apply the old setting to it.
    Graphics_Flush();
    GPU_SetTextureRepeatExt(0, m_repeat);
  }
  ShapeScope(const ShapeScope&) = delete;
  ShapeScope& operator=(const ShapeScope&) = delete;

 private:
  bool m_repeat;
};

// Must run before an AngleTable is built: the upper bound keeps the table's arrays from
// overflowing, and the lower one rules out a division by 0.
int32_t ClampSteps(int32_t steps) {
  return steps < D3D_MIN_STEPS ? D3D_MIN_STEPS : (steps > D3D_MAX_STEPS ? D3D_MAX_STEPS : steps);
}

// Cosines and sines of steps + 1 angles. The last is the full turn, so a ring ends where it began:
// 4 steps give 0, 90, 180, 270 and 360 degrees. Entries beyond steps are not set.
struct AngleTable {
  float c[D3D_MAX_STEPS + 1], s[D3D_MAX_STEPS + 1];
  explicit AngleTable(int32_t steps) {
    for (int32_t i = 0; i <= steps; ++i) {
      const float a = static_cast<float>(2.0f * static_cast<float>(i) * kPi / static_cast<float>(steps));
      c[i] = std::cos(a);
      s[i] = std::sin(a);
    }
  }
};

// Centre and half extents of the box between two corners: x from 0 to 10 gives cx = 5 and rx = 5.
// Extents are signed, so exchanged corners give negative ones and mirror the shape.
struct Box {
  float cx, cy, cz, rx, ry, rz;
  Box(float x1, float y1, float z1, float x2, float y2, float z2)
      : cx((x1 + x2) / 2.0f), cy((y1 + y2) / 2.0f), cz((z1 + z2) / 2.0f), rx((x2 - x1) / 2.0f),
        ry((y2 - y1) / 2.0f), rz((z2 - z1) / 2.0f) {}
};

// The base fan of cylinders and cones at z1, facing -z.
void BaseFan(const Box& b, float z1, const AngleTable& t, int32_t steps, int64_t texture, uint32_t colour) {
  D3D_PrimitiveBegin(gfx::PRIMITIVE_TRIANGLE_FAN, texture);
  D3dPrimitivesPut(b.cx, b.cy, z1, 0, 0, -1, colour, 0, 0);
  // The ring runs backwards, opposite to the top fan of the cylinder, because this face is seen
  // from the other side. At most 130 vertices, so no split.
  for (int32_t i = steps; i >= 0; --i) D3dPrimitivesPut(t.c[i] * b.rx + b.cx, t.s[i] * b.ry + b.cy, z1, 0, 0, -1, colour, 0, 0);
  D3D_PrimitiveEnd();
}

}  // namespace

// The pointer is borrowed and stays in force across primitives until the next call here, so it
// must be reset before the recorder goes away.
void D3D_SetRecorder(SGraphicsRecorder* recorder) { s_prim.recorder = recorder; }

// Vertices of a primitive that was never ended are dropped, not sent. The recorder setting is
// kept.
void D3D_PrimitiveBegin(int32_t kind, int64_t texture) {
  SPrimitive3D& p = s_prim;
  p.count = 0;
  p.kind = kind;
  D3dPrimitivesSetTexture(texture);
  p.limit = LimitOf(kind);
}

// The vertex functions differ only in what they fill in: a missing normal is (0, 0, 0) and missing
// texture coordinates are (0, 0). The draw colour is read at each call, so changing it between two
// vertices affects only the later one.
void D3D_Vertex(float x, float y, float z) { D3dPrimitivesPut(x, y, z, 0, 0, 0, DrawColour(), 0, 0); }

void D3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha) {
  D3dPrimitivesPut(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), 0, 0);
}

void D3D_VertexTexture(float x, float y, float z, float u, float v) { D3dPrimitivesPut(x, y, z, 0, 0, 0, DrawColour(), u, v); }

void D3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
  D3dPrimitivesPut(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), u, v);
}

void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  D3dPrimitivesPut(x, y, z, nx, ny, nz, DrawColour(), 0, 0);
}

void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha) {
  D3dPrimitivesPut(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), 0, 0);
}

void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  D3dPrimitivesPut(x, y, z, nx, ny, nz, DrawColour(), u, v);
}

void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   uint32_t colour, float alpha) {
  D3dPrimitivesPut(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), u, v);
}

// Leaves count and vertices as they are, which Split relies on; a second call without a new begin
// sends the same vertices again.
void D3D_PrimitiveEnd() {
  const SPrimitive3D& p = s_prim;
  if (p.kind < gfx::PRIMITIVE_POINT_LIST || p.kind > gfx::PRIMITIVE_TRIANGLE_FAN) return;
  // Only whole primitives are sent: a stray vertex would shift every later
  // primitive of a list.
  int32_t primitives = 0;
  switch (p.kind) {
    case gfx::PRIMITIVE_POINT_LIST: primitives = p.count; break;
    case gfx::PRIMITIVE_LINE_LIST: primitives = p.count / 2; break;
    case gfx::PRIMITIVE_LINE_STRIP: primitives = p.count - 1; break;
    case gfx::PRIMITIVE_TRIANGLE_LIST: primitives = p.count / 3; break;
    default: primitives = p.count - 2; break;
  }
  // Also covers strips and fans with too few vertices, whose counts above come out as 0 or
  // negative.
  if (primitives <= 0) return;
  // Back from primitives to vertices, which drops the remainder: 5 vertices of a triangle list
  // make 1 triangle, so 3 are sent.
  const int32_t send = static_cast<int32_t>(gfx::VerticesOfPrimitives(p.kind, static_cast<uint32_t>(primitives)));
  if (p.recorder != nullptr) {
    // The recorder receives kind and vertices but not the texture given at the begin.
    Recorder_AddPrimitive(p.recorder, p.kind, send, p.vertices);
    return;
  }
  void* v = Graphics_AllocVerts(p.kind, Texture_GetDeviceTexture(p.texture), VERTEX_LAYOUT_NORMAL, send);
  // The raw copy needs SVertexNormal to match VERTEX_LAYOUT_NORMAL field for field. When no room
  // is returned, the primitive is skipped.
  if (v != nullptr) std::memcpy(v, p.vertices, sizeof(SVertexNormal) * static_cast<size_t>(send));
}

// Falls back to the number of carried-over vertices after a split, and is not reset by
// D3D_PrimitiveEnd.
int32_t D3D_PrimitiveVertexCount() { return s_prim.count; }

void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V) {
  ShapeScope scope;
  D3D_PrimitiveBegin(gfx::PRIMITIVE_TRIANGLE_LIST, texture);
  const uint32_t c = DrawColour();
  // Six faces of two triangles: (a, b) in the face's plane with u and v.
  struct Corner {
    float a, b, u, v;
  };
  // axis names the constant coordinate, which takes level: 0 is x, 1 is y, and 2 keeps the default
  // of z.
  auto face = [&](const Corner (&k)[6], int axis, float level, float nx, float ny, float nz) {
    for (const Corner& q : k) {
      float x = q.a, y = q.b, z = level;
      if (axis == 1) {  // y plane, given as (x, z)
        x = q.a;
        y = level;
        z = q.b;
      } else if (axis == 0) {  // x plane, given as (y, z)
        x = level;
        y = q.a;
        z = q.b;
      }
      D3dPrimitivesPut(x, y, z, nx, ny, nz, c, q.u, q.v);
    }
  };
  // Corners 3 and 4 are the same point, as are 1 and 6: the two triangles share that diagonal.
  // This face and the z2 face list their corners in opposite order so that both wind outwards. The
  // normals are constants and presume x1 < x2, y1 < y2 and z1 < z2.
  face({{x1, y1, 0, 0}, {x1, y2, 0, V}, {x2, y2, H, V}, {x2, y2, H, V}, {x2, y1, H, 0}, {x1, y1, 0, 0}}, 2, z1, 0, 0,
       -1);
  face({{x1, y1, 0, 0}, {x2, y1, H, 0}, {x2, y2, H, V}, {x2, y2, H, V}, {x1, y2, 0, V}, {x1, y1, 0, 0}}, 2, z2, 0, 0,
       1);
  // The four sides follow one another round the box, along y2, x2, y1 and x1, with u running from
  // 0 to H afresh on each.
  face({{x1, z1, 0, 0}, {x1, z2, 0, V}, {x2, z2, H, V}, {x2, z2, H, V}, {x2, z1, H, 0}, {x1, z1, 0, 0}}, 1, y2, 0, 1,
       0);
  face({{y2, z1, 0, 0}, {y2, z2, 0, V}, {y1, z2, H, V}, {y1, z2, H, V}, {y1, z1, H, 0}, {y2, z1, 0, 0}}, 0, x2, 1, 0,
       0);
  face({{x2, z1, 0, 0}, {x2, z2, 0, V}, {x1, z2, H, V}, {x1, z2, H, V}, {x1, z1, H, 0}, {x2, z1, 0, 0}}, 1, y1, 0, -1,
       0);
  face({{y1, z1, 0, 0}, {y1, z2, 0, V}, {y2, z2, H, V}, {y2, z2, H, V}, {y2, z1, H, 0}, {y1, z1, 0, 0}}, 0, x1, -1, 0,
       0);
  D3D_PrimitiveEnd();
}

void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V,
                      bool closed, int32_t steps) {
  ShapeScope scope;
  steps = ClampSteps(steps);
  const AngleTable t(steps);
  const Box b(x1, y1, z1, x2, y2, z2);
  const uint32_t c = DrawColour();
  if (closed) {
    D3D_PrimitiveBegin(gfx::PRIMITIVE_TRIANGLE_FAN, texture);
    // All cap vertices share one texture coordinate, so the cap takes a single point of the
    // texture.
    D3dPrimitivesPut(b.cx, b.cy, z2, 0, 0, 1, c, 0, V);
    for (int32_t i = 0; i <= steps; ++i) D3dPrimitivesPut(t.c[i] * b.rx + b.cx, t.s[i] * b.ry + b.cy, z2, 0, 0, 1, c, 0, V);
    D3D_PrimitiveEnd();
  }
  D3D_PrimitiveBegin(gfx::PRIMITIVE_TRIANGLE_STRIP, texture);
  for (int32_t i = 0; i <= steps; ++i) {
    const float x = t.c[i] * b.rx + b.cx, y = t.s[i] * b.ry + b.cy;
    // The last column repeats the first position but has u = H, so the texture doesn't run
    // backwards across the seam. With 4 steps and H = 1, u is 0, 0.25, 0.5, 0.75, 1.
    const float u = static_cast<float>(i) * H / static_cast<float>(steps);
    D3dPrimitivesPut(x, y, z2, t.c[i], t.s[i], 0, c, u, V);
    D3dPrimitivesPut(x, y, z1, t.c[i], t.s[i], 0, c, u, 0);
  }
  D3D_PrimitiveEnd();
  if (closed) BaseFan(b, z1, t, steps, texture, c);
}

void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V,
                  bool closed, int32_t steps) {
  ShapeScope scope;
  steps = ClampSteps(steps);
  const AngleTable t(steps);
  const Box b(x1, y1, z1, x2, y2, z2);
  const uint32_t c = DrawColour();
  D3D_PrimitiveBegin(gfx::PRIMITIVE_TRIANGLE_STRIP, texture);
  for (int32_t i = 0; i <= steps; ++i) {
    const float u = static_cast<float>(i) * H / static_cast<float>(steps);
    // The tip is repeated for every column so that each has its own u. Of the two strip triangles
    // per step, the one with two tip vertices is empty.
    D3dPrimitivesPut(b.cx, b.cy, z2, 0, 0, 1, c, u, V);
    D3dPrimitivesPut(t.c[i] * b.rx + b.cx, t.s[i] * b.ry + b.cy, z1, t.c[i], t.s[i], 0, c, u, 0);
  }
  D3D_PrimitiveEnd();
  if (closed) BaseFan(b, z1, t, steps, texture, c);
}

void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V,
                       int32_t steps) {
  ShapeScope scope;
  steps = ClampSteps(steps);
  const AngleTable t(steps);
  const Box b(x1, y1, z1, x2, y2, z2);
  const uint32_t c = DrawColour();
  // Half as many bands from pole to pole as steps around, rounded up: 3 steps give 2 bands, 128
  // give 64.
  const int32_t bands = (steps + 1) / 2;
  for (int32_t j = 0; j < bands; ++j) {
    const float a = static_cast<float>(j) * kPi / static_cast<float>(bands);
    // The same formula as the next band's a, so neighbouring bands compute identical rings and
    // meet without a crack. Angle 0 is the pole at z2, pi the one at z1.
    const float e = static_cast<float>(j + 1) * kPi / static_cast<float>(bands);
    const float sa = std::sin(a), ca = std::cos(a), se = std::sin(e), ce = std::cos(e);
    const float va = static_cast<float>(j) * V / static_cast<float>(bands);
    const float ve = static_cast<float>(j + 1) * V / static_cast<float>(bands);
    // One strip per band, at most 258 vertices, so it never reaches the split limit.
    D3D_PrimitiveBegin(gfx::PRIMITIVE_TRIANGLE_STRIP, texture);
    for (int32_t i = 0; i <= steps; ++i) {
      const float u = static_cast<float>(i) * H / static_cast<float>(steps);
      D3dPrimitivesPut(t.c[i] * sa * b.rx + b.cx, t.s[i] * sa * b.ry + b.cy, ca * b.rz + b.cz, t.c[i] * sa, t.s[i] * sa, ca, c, u,
          va);
      D3dPrimitivesPut(t.c[i] * se * b.rx + b.cx, t.s[i] * se * b.ry + b.cy, ce * b.rz + b.cz, t.c[i] * se, t.s[i] * se, ce, c, u,
          ve);
    }
    D3D_PrimitiveEnd();
  }
}

namespace {

// A fan of four corners (x, y, z, u, v) with one normal; nothing when the
// shape's length is 0.
void FlatQuad(float length, const float (&corners)[4][5], float nx, float ny, float nz, int64_t texture) {
  // Also keeps the division of the normal below away from 0.
  if (length == 0.0f) return;
  const uint32_t c = DrawColour();
  D3D_PrimitiveBegin(gfx::PRIMITIVE_TRIANGLE_FAN, texture);
  for (const auto& k : corners) D3dPrimitivesPut(k[0], k[1], k[2], nx / length, ny / length, nz / length, c, k[3], k[4]);
  D3D_PrimitiveEnd();
}

}  // namespace

void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V) {
  ShapeScope scope;
  const float dx = x2 - x1, dy = y2 - y1;
  const float corners[4][5] = {{x1, y1, z1, 0, 0}, {x2, y2, z1, H, 0}, {x2, y2, z2, H, V}, {x1, y1, z2, 0, V}};
  // The normal is the horizontal direction turned by a quarter: dx = 3, dy = 4 has length 5 and
  // gives (0.8, -0.6, 0). Height doesn't count towards the length.
  FlatQuad(std::sqrt(dx * dx + dy * dy), corners, dy, -dx, 0, texture);
}

void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V) {
  ShapeScope scope;
  const float dx = x2 - x1, dz = z2 - z1;
  const float corners[4][5] = {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, V}, {x2, y2, z2, H, V}, {x2, y1, z2, H, 0}};
  // The floor slopes along x only, from z1 at x1 to z2 at x2. A level floor with dx = 10 gets the
  // normal (0, 0, 1); the y extent plays no part in the length test.
  FlatQuad(std::sqrt(dx * dx + dz * dz), corners, -dz, 0, dx, texture);
}
