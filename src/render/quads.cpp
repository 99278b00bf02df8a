// Sprite and background quads.
#include "render/quads.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/render_link.h"
#include "data/texture_pages.h"
#include "platform/gfx/device.h"
#include "platform/gfx/draw_effect.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/primitives.h"
#include "render/render_state.h"
#include "render/shaders.h"
#include "render/textures.h"
#include "render/transforms.h"

namespace {

constexpr float kAngleThreshold = 0.001f;
constexpr float kGeneralThreshold = 0.0001f;
enum QuadsCorner { TL = 0, TR = 1, BR = 2, BL = 3 };

// The corner's marks: bit 0 (blue) for top-right and bottom-left, bit 16
// (red) for the bottom corners.
uint32_t Marked(uint32_t colour, int corner) {
  if (!g_RenderState.cornerIds) return colour;
  const uint32_t blue = corner == TR || corner == BL ? 1u : 0u;
  const uint32_t red = corner == BR || corner == BL ? 1u : 0u;
  return (colour & ~0x00010001u) | blue | (red << 16);
}

// White with the draw alpha (primitives.h).
uint32_t WhiteWithDrawAlpha() { return 0xFFFFFFu | (static_cast<uint32_t>(g_DrawState.alpha) << 24); }

// The device colour with alpha x 255 taken to the nearest whole number.
uint32_t RoundedAlphaColour(uint32_t colour, float alpha) {
  long a = std::lrint(alpha * 255.0f);
  if (a < 0) a = 0;
  if (a > 255) a = 255;
  return Colour_ToARGB(colour, static_cast<uint32_t>(a));
}

STextureSlot* EntrySlot(const STexturePageEntry* entry) {
  return entry != nullptr ? Texture_GetSlot(entry->texture) : nullptr;
}

// A corner placed at the offset from the anchor, rotated when the angle's
// size reaches the threshold.
void Place(float x, float y, float dx, float dy, float c, float s, bool rotate, float* outX, float* outY) {
  if (rotate) {
    *outX = x + c * dx + s * dy;
    *outY = y - s * dx + c * dy;
  } else {
    *outX = x + dx;
    *outY = y + dy;
  }
}

// The four corners of the offsets (dx0, dy0)-(dx1, dy1) from the anchor.
void Corners(float x, float y, float dx0, float dy0, float dx1, float dy1, float angle, float threshold, float px[4],
             float py[4]) {
  const bool rotate = std::fabs(angle) >= threshold;
  const float c = rotate ? std::cos(angle) : 1.0f, s = rotate ? std::sin(angle) : 0.0f;
  Place(x, y, dx0, dy0, c, s, rotate, &px[TL], &py[TL]);
  Place(x, y, dx1, dy0, c, s, rotate, &px[TR], &py[TR]);
  Place(x, y, dx1, dy1, c, s, rotate, &px[BR], &py[BR]);
  Place(x, y, dx0, dy1, c, s, rotate, &px[BL], &py[BL]);
}

SVertexTextured QuadsVertex(const float px[4], const float py[4], int corner, float u, float v, uint32_t colour) {
  return SVertexTextured{px[corner], py[corner], g_RenderState.depth, colour, u, v};
}

// Six vertices in the order of the corner list; (u0, v0) at the top-left,
// (u1, v1) at the bottom-right.
void QuadVertices(SVertexTextured out[6], const float px[4], const float py[4], float u0, float v0, float u1, float v1,
                  const uint32_t colours[4], const int (&order)[6]) {
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 6; ++i) {
    const int c = order[i];
    out[i] = QuadsVertex(px, py, c, us[c], vs[c], colours[c]);
  }
}

bool Emit(SDeviceTexture* texture, const float px[4], const float py[4], float u0, float v0, float u1, float v1,
          const uint32_t colours[4], const int (&order)[6]) {
  auto* out = static_cast<SVertexTextured*>(
      Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, texture, VERTEX_LAYOUT_TEXTURED, 6));
  if (out == nullptr) return false;
  QuadVertices(out, px, py, u0, v0, u1, v1, colours, order);
  return true;
}

constexpr int kQuadOrder[6] = {TL, TR, BR, BR, BL, TL};
constexpr int kPartOrder[6] = {TL, TR, BL, TR, BR, BL};

void SameColour(uint32_t colour, bool marks, uint32_t out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = marks ? Marked(colour, c) : colour;
}

// The entry's page rectangle in texture coordinates, moved a 512th of a
// texel to the right and down on the page. Where the picture is scaled so
// that texel edges fall on pixel centres (a window or a drawing height that
// is no whole multiple of the view), the rasteriser gives a pixel on the
// edge between two quads to the one whose left (or top) edge it is, and
// the texture coordinate interpolated there lies a rounding error on
// either side of the entry's edge: unmoved, the nearest texel may be the
// neighbour on the page, and lines of another picture's colour run along
// the entry's edges. Moved, that pixel takes the entry's first texel, and
// a pixel on an edge between two of the entry's texels the texel after
// it, as exact arithmetic gives (so that a mirrored entry stays the mirror
// image); a pixel centre further than a 512th of a texel from every texel
// edge takes the texel it took unmoved.
void PageRect(const STexturePageEntry* e, const STextureSlot* s, float* u0, float* v0, float* u1, float* v1) {
  constexpr float kShift = 1.0f / 512.0f;
  *u0 = (static_cast<float>(e->x) + kShift) * s->texelWidth;
  *v0 = (static_cast<float>(e->y) + kShift) * s->texelHeight;
  *u1 = (static_cast<float>(e->x + e->sourceWidth) + kShift) * s->texelWidth;
  *v1 = (static_cast<float>(e->y + e->sourceHeight) + kShift) * s->texelHeight;
}

// Steps 1 and 2 of a part of a trimmed entry: a part starting in the
// trimmed border moves the anchor by the trimmed amount (truncated) and
// starts at the kept part's edge.
void TrimPart(const STexturePageEntry* e, float* left, float* top, float* width, float* height, float* x, float* y,
              float xscale, float yscale, float angle) {
  const float xoff = static_cast<float>(e->targetX), yoff = static_cast<float>(e->targetY);
  if (*left < xoff) {
    const float d = xoff - *left;
    *x += std::trunc(d * std::cos(angle) * xscale);
    *y += std::trunc(-d * std::sin(angle) * xscale);
    *width -= d;
    *left = 0;
  } else {
    *left -= xoff;
  }
  if (*top < yoff) {
    const float d = yoff - *top;
    *x += std::trunc(d * std::sin(angle) * yscale);
    *y += std::trunc(d * std::cos(angle) * yscale);
    *height -= d;
    *top = 0;
  } else {
    *top -= yoff;
  }
}

// Where room coordinates fall in the target, in pixels, while the
// transform is an upright 2-D one (false otherwise).
struct TargetMapping {
  float sx = 1, ox = 0, sy = 1, oy = 0;
  bool Of() {
    const float* m = g_ViewState.matrices[MATRIX_WORLD_VIEW_PROJECTION];
    if (m[1] != 0 || m[4] != 0 || m[8] != 0 || m[9] != 0 || m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) {
      return false;
    }
    const gfx::Viewport& vp = g_Display.viewport;
    const float halfW = static_cast<float>(vp.width) * 0.5f, halfH = static_cast<float>(vp.height) * 0.5f;
    sx = m[0] * halfW;
    ox = static_cast<float>(vp.x) + (m[12] + 1.0f) * halfW;
    sy = -m[5] * halfH;
    oy = static_cast<float>(vp.y) + (1.0f - m[13]) * halfH;
    return true;
  }
  float X(float x) const { return x * sx + ox; }
  float Y(float y) const { return y * sy + oy; }
};

bool Whole(float v) { return std::fabs(v - std::nearbyint(v)) < 1.0f / 1024.0f; }

// How the bands of texel rows of a tiled image are drawn under the current
// states: as they are set, without blending or the alpha test (opaque
// texels, which both leave as they are), or not at all (clear texels,
// which change no pixel).
enum class Band { AsSet, Opaque, Left };
struct RowDrawing {
  bool opaque = false, clear = false;

  // For texels drawn with the vertex colour `colour` (device ARGB), through
  // the fixed stages.
  static RowDrawing Now(uint32_t colour) {
    RowDrawing d;
    auto state = [](int32_t id) { return GPUState_GetRenderState(id); };
    if (state(GPU_RS_LIGHTING) != 0 || state(GPU_RS_FILL) == 1 || state(GPU_RS_FILL) == 2) return d;
    const bool blending = state(GPU_RS_BLEND) != 0;
    const uint32_t src = static_cast<uint32_t>(RenderState_ConvertBlend(static_cast<int32_t>(state(GPU_RS_SRCBLEND))));
    const uint32_t dest = static_cast<uint32_t>(RenderState_ConvertBlend(static_cast<int32_t>(state(GPU_RS_DESTBLEND))));
    const uint32_t mask = state(GPU_RS_COLOURWRITE) & 15;
    const int32_t func =
        state(GPU_RS_ALPHATEST) != 0 ? RenderState_ConvertCmpFunc(static_cast<int32_t>(state(GPU_RS_ALPHAFUNC))) : 0;
    const int32_t ref = static_cast<int32_t>(state(GPU_RS_ALPHAREF) & 0xFF);
    // A fragment's alpha is the texel's times the vertex's: the vertex's
    // must be whole for the texel's to decide.
    if ((colour >> 24) != 0xFF) return d;
    // Alpha 255 passes the test and takes the source whole and none of the
    // target: out = src x 1 + dest x 0.
    const bool sourceWhole = src == gfx::BLEND_ONE || src == gfx::BLEND_SRCALPHA || src == gfx::BLEND_BOTHSRCALPHA;
    const bool destNone =
        src == gfx::BLEND_BOTHSRCALPHA || dest == gfx::BLEND_ZERO || dest == gfx::BLEND_INVSRCALPHA;
    d.opaque = gfx::PassesAlphaTest(func, 255, ref) == 1 && (!blending || (sourceWhole && destNone));
    // Alpha 0 fails the test or blends to what the target holds, and no
    // depth or stencil is written.
    const bool depthOrStencil = state(GPU_RS_ZTEST) != 0 || state(GPU_RS_STENCIL) != 0;
    const gfx::Rgba none{gfx::kUnknown, gfx::kUnknown, gfx::kUnknown, 0};
    d.clear = !depthOrStencil && (gfx::PassesAlphaTest(func, 0, ref) == 0 ||
                                  gfx::BlendFragment(blending, src, dest, mask, none) == gfx::BlendOutcome::Unchanged);
    return d;
  }
  Band Of(TexelRow row) const {
    if (row == TexelRow::Opaque && opaque) return Band::Opaque;
    if (row == TexelRow::Clear && clear) return Band::Left;
    return Band::AsSet;
  }
};

// The bands of texel rows of a tiled entry, where splitting its tiles at
// the edges of texel rows samples each pixel's texel exactly as the whole
// tiles do: every edge of a texel row on a pixel edge of the target (whole
// pixels a texel row, every tile's top on a pixel edge), texels taken as
// they are (no interpolation, no shader of the game's, no corner marks),
// the entry unscaled down, and rows of tiles that do not overlap, so that
// they may be drawn in any order.
struct TileBands {
  const TexelRow* kinds = nullptr;  // null: each tile is one band
  int32_t texelRows = 0;
  RowDrawing drawing;

  TileBands(const STexturePageEntry* e, const TargetMapping& at, float startY, float tileH, float offY, float kh,
            uint32_t colour) {
    if (g_RenderState.cornerIds || g_ShaderState.applied != nullptr || g_ShaderState.pending != nullptr ||
        GPU_GetTextureInterpolation() || e->sourceHeight != e->targetHeight || e->sourceHeight <= 0) {
      return;
    }
    const float top = at.Y(startY + offY);
    const float texelH = (at.Y(startY + offY + kh) - top) / static_cast<float>(e->sourceHeight);
    const float rowStep = at.Y(startY + tileH + offY) - top;
    if (!Whole(top) || !Whole(texelH) || !Whole(rowStep) || texelH < 1.0f ||
        rowStep < texelH * static_cast<float>(e->sourceHeight)) {
      return;
    }
    drawing = RowDrawing::Now(colour);
    if (!drawing.opaque && !drawing.clear) return;
    kinds = Texture_EntryRows(e);
    texelRows = e->sourceHeight;
  }

  // Calls `band(v0, v1)` for each run of texel rows drawn as `which`, with
  // the fractions of the entry's height where it starts and ends.
  template <typename Band_>
  void Each(Band which, Band_&& band) const {
    if (kinds == nullptr) {
      if (which == Band::AsSet) band(0.0f, 1.0f);
      return;
    }
    for (int32_t from = 0; from < texelRows;) {
      const Band kind = drawing.Of(kinds[from]);
      int32_t to = from + 1;
      while (to < texelRows && drawing.Of(kinds[to]) == kind) ++to;
      if (kind == which) {
        band(static_cast<float>(from) / static_cast<float>(texelRows),
             to == texelRows ? 1.0f : static_cast<float>(to) / static_cast<float>(texelRows));
      }
      from = to;
    }
  }

  // Runs `pass(which)` for the bands drawn as set, then for the opaque ones
  // without blending or the alpha test: opaque texels blended, or alpha
  // tested, give what they are, and a software rasteriser shades them with
  // less work.
  template <typename Pass>
  void Draw(Pass&& pass) const {
    pass(Band::AsSet);
    if (kinds == nullptr || !drawing.opaque) return;
    const uint32_t blend = GPUState_GetRenderState(GPU_RS_BLEND), test = GPUState_GetRenderState(GPU_RS_ALPHATEST);
    GPUState_SetRenderState(GPU_RS_BLEND, 0);
    GPUState_SetRenderState(GPU_RS_ALPHATEST, 0);
    pass(Band::Opaque);
    GPUState_SetRenderState(GPU_RS_BLEND, blend);
    GPUState_SetRenderState(GPU_RS_ALPHATEST, test);
  }
};

// Whether the target rows from y0 to y1 (room coordinates) miss the
// viewport.
bool OutsideRows(const TargetMapping& at, float y0, float y1) {
  const gfx::Viewport& vp = g_Display.viewport;
  return at.Y(y1) <= static_cast<float>(vp.y) || at.Y(y0) >= static_cast<float>(vp.y + vp.height);
}

// The tiles of a page entry across the view, each row drawn as one quad
// (in the bands of TileBands) over a copy of the entry that the texture
// coordinates repeat: a software rasteriser pays for every thin tile it
// sets up, and an image a few texels wide tiled over a wide view makes
// hundreds of them. Only where the one quad samples each pixel's texel
// exactly as the tiles do: every tile edge and texel edge on a pixel edge
// of the target (whole pixels a texel), texels taken as they are (no
// interpolation, no shader of the game's, no corner marks), and the entry
// stored whole and unscaled across. False when the tiles are to be drawn
// one by one.
bool DrawRowsOfTiles(const STexturePageEntry* e, const TargetMapping& at, float startX, float startY, float tileW,
                     float tileH, float offY, float kh, int64_t columns, int64_t rows, uint32_t colour) {
  constexpr int64_t kFewest = 4;
  if (columns < kFewest || g_RenderState.cornerIds || g_ShaderState.applied != nullptr ||
      g_ShaderState.pending != nullptr || GPU_GetTextureInterpolation() || e->targetX != 0 ||
      e->targetWidth != e->fullWidth || e->sourceWidth != e->targetWidth || e->sourceHeight != e->targetHeight) {
    return false;
  }
  const float left = at.X(startX), top = at.Y(startY + offY);
  const float texelW = (at.X(startX + tileW) - left) / static_cast<float>(e->sourceWidth);
  const float texelH = (at.Y(startY + offY + kh) - top) / static_cast<float>(e->sourceHeight);
  const float rowStep = at.Y(startY + tileH + offY) - top;
  if (!Whole(left) || !Whole(top) || !Whole(texelW) || !Whole(texelH) || !Whole(rowStep) || texelW < 1.0f ||
      texelH < 1.0f) {
    return false;
  }
  SDeviceTexture* copy = Texture_EntryCopy(e);
  if (copy == nullptr) return false;
  const bool repeat = GPU_GetTextureRepeat();
  if (!repeat) GPU_SetTextureRepeatExt(0, true);
  const float z = g_RenderState.depth, across = static_cast<float>(columns);
  // The tiles' own edges: the first one's left and the last one's right.
  const float x0 = startX, x1 = startX + static_cast<float>(columns - 1) * tileW + tileW;
  const TileBands bands(e, at, startY, tileH, offY, kh, colour);
  bands.Draw([&](Band which) {
    for (int64_t row = 0; row < rows; ++row) {
      const float y0 = startY + static_cast<float>(row) * tileH + offY;
      bands.Each(which, [&](float v0, float v1) {
        const float top = y0 + kh * v0, bottom = v1 == 1.0f ? y0 + kh : y0 + kh * v1;
        // A band wholly above or below the target reaches none of its pixels.
        if (OutsideRows(at, top, bottom)) return;
        auto* q = static_cast<SVertexTextured*>(Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, copy, VERTEX_LAYOUT_TEXTURED, 6));
        if (q == nullptr) return;
        q[0] = SVertexTextured{x0, bottom, z, colour, 0, v1};
        q[1] = SVertexTextured{x0, top, z, colour, 0, v0};
        q[2] = SVertexTextured{x1, top, z, colour, across, v0};
        q[3] = SVertexTextured{x1, top, z, colour, across, v0};
        q[4] = SVertexTextured{x1, bottom, z, colour, across, v1};
        q[5] = SVertexTextured{x0, bottom, z, colour, 0, v1};
      });
    }
  });
  if (!repeat) GPU_SetTextureRepeatExt(0, false);
  return true;
}

// Whether a fragment of alpha 0 drawn now leaves the target as it is, in
// colour, depth and stencil: it is discarded by the alpha test, or it
// writes neither depth nor stencil and blends to the target's own colour.
// Only for the built-in program sampling texels as they are (a shader of
// the game's may make anything of a clear texel, interpolation mixes a
// clear texel with its neighbours), one colour at every corner that
// neither lighting nor fog changes along the quad, and one sample a pixel.
bool ClearTexelsChangeNothing() {
  if (g_RenderState.cornerIds || g_ShaderState.applied != nullptr || g_ShaderState.pending != nullptr ||
      GPU_GetTextureInterpolation() || g_Display.multisample > 1) {
    return false;
  }
  const uint32_t* rs = g_GPUState.render;
  if (rs[GPU_RS_STENCIL] != 0 || rs[GPU_RS_LIGHTING] != 0 || rs[GPU_RS_FOG] != 0) return false;
  const int32_t alphaRef = static_cast<int32_t>(rs[GPU_RS_ALPHAREF] & 0xFF);
  if (rs[GPU_RS_ALPHATEST] != 0 &&
      gfx::PassesAlphaTest(RenderState_ConvertCmpFunc(static_cast<int32_t>(rs[GPU_RS_ALPHAFUNC])), 0, alphaRef) == 0) {
    return true;
  }
  if (rs[GPU_RS_ZTEST] != 0 && rs[GPU_RS_ZWRITE] != 0) return false;
  const gfx::Rgba clear{gfx::kUnknown, gfx::kUnknown, gfx::kUnknown, 0};
  return gfx::BlendFragment(rs[GPU_RS_BLEND] != 0,
                            static_cast<uint32_t>(RenderState_ConvertBlend(static_cast<int32_t>(rs[GPU_RS_SRCBLEND]))),
                            static_cast<uint32_t>(RenderState_ConvertBlend(static_cast<int32_t>(rs[GPU_RS_DESTBLEND]))),
                            rs[GPU_RS_COLOURWRITE] & 15, clear) == gfx::BlendOutcome::Unchanged;
}

// Whether the texel edges `from` to `to` of one axis of an upright quad,
// edge k at target pixel start + k x step, all lie clear of the pixel
// centres. A pixel then takes the same texel, and is covered or not the
// same, however the rasteriser rounds a quad that shares those edges.
bool EdgesClearOfCentres(double start, double step, int32_t from, int32_t to) {
  constexpr double kMargin = 1.0 / 64.0;
  constexpr double kFarthest = 8192.0;  // float positions stay fine-grained
  constexpr int32_t kMostEdges = 512;
  auto clear = [](double at) {
    const double centre = std::floor(at) + 0.5;
    return std::fabs(at) < kFarthest && std::fabs(at - centre) >= kMargin;
  };
  // A whole number of pixels a texel puts every edge at the same fraction.
  const bool whole = step == std::nearbyint(step);
  if (!(to - from <= kMostEdges || whole)) return false;
  for (int32_t k = from; k <= to; ++k) {
    if (!clear(start + static_cast<double>(k) * step)) return false;
    if (whole && k == from) k = to - 1;
  }
  return true;
}

bool s_trimming = true;

// The quad of a page entry cut to the box of its texels that are not
// clear: a quad's clear margin still costs the rasteriser a fragment a
// pixel, and where clear texels change nothing and the quad is upright
// with its texel edges clear of the pixel centres, the cut quad gives the
// same pixels. The corners (top-left, top-right, bottom-right,
// bottom-left) and texture coordinates (u0, v0, u1, v1) of the cut quad,
// from the anchor and the offsets of the full image's corner as the
// emitters place them; *nothing when no texel of the entry is not clear.
// False when the whole quad is to be drawn.
bool TrimmedQuad(const STexturePageEntry* e, const STextureSlot* s, float originX, float originY, float x, float y,
                 float xscale, float yscale, float angle, float px[4], float py[4], float uv[4], bool* nothing) {
  *nothing = false;
  if (!s_trimming || std::fabs(angle) >= kAngleThreshold || e->sourceWidth != e->targetWidth ||
      e->sourceHeight != e->targetHeight || !ClearTexelsChangeNothing()) {
    return false;
  }
  SOpaqueBox b;
  if (!Texture_EntryOpaqueBox(e, &b)) return false;
  if (b.right <= b.left || b.bottom <= b.top) {
    *nothing = true;
    return true;
  }
  if (b.left == 0 && b.top == 0 && b.right == e->sourceWidth && b.bottom == e->sourceHeight) return false;
  TargetMapping at;
  if (!at.Of()) return false;
  // Texel edge k of an axis lies at target pixel start + k x step.
  const double startX = at.X(x) + (static_cast<double>(e->targetX) - originX) * xscale * at.sx;
  const double startY = at.Y(y) + (static_cast<double>(e->targetY) - originY) * yscale * at.sy;
  if (!EdgesClearOfCentres(startX, static_cast<double>(xscale) * at.sx, b.left, b.right) ||
      !EdgesClearOfCentres(startY, static_cast<double>(yscale) * at.sy, b.top, b.bottom)) {
    return false;
  }
  const float dx0 = (static_cast<float>(e->targetX) - originX) * xscale;
  const float dy0 = (static_cast<float>(e->targetY) - originY) * yscale;
  const float left = static_cast<float>(b.left), top = static_cast<float>(b.top);
  const float right = static_cast<float>(b.right), bottom = static_cast<float>(b.bottom);
  Corners(x, y, dx0 + left * xscale, dy0 + top * yscale, dx0 + right * xscale, dy0 + bottom * yscale, 0.0f,
          kAngleThreshold, px, py);
  uv[0] = (static_cast<float>(e->x) + left) * s->texelWidth;
  uv[1] = (static_cast<float>(e->y) + top) * s->texelHeight;
  uv[2] = (static_cast<float>(e->x) + right) * s->texelWidth;
  uv[3] = (static_cast<float>(e->y) + bottom) * s->texelHeight;
  return true;
}

bool s_skippingRepeats = true;

// The last quad of a page entry written into the batch, with the batch's
// count of changes just after it, and whether a repeat of it changes no
// pixel once that has been judged (the states cannot change while the
// batch goes on).
struct LastQuad {
  const STexturePageEntry* entry = nullptr;
  uint64_t changes = 0;
  SVertexTextured vertices[6] = {};
  bool judged = false, repeatChangesNothing = false;
};
LastQuad s_lastQuad;

// Whether a quad of the entry with these corner colours, drawn a second
// time straight over the first in the same draw call, changes no pixel:
// every texel it may take is clear or opaque (the texels as they are, with
// the whole of the vertex alpha), a clear texel changes nothing, and an
// opaque one replaces the pixel with what it is whatever the pixel held, so
// the second copy writes exactly what the first one wrote.
bool RepeatChangesNothing(const STexturePageEntry* e, const uint32_t colours[4]) {
  for (int c = 0; c < 4; ++c) {
    if (colours[c] != colours[0]) return false;
  }
  const RowDrawing drawing = RowDrawing::Now(colours[0]);
  if (!drawing.opaque || !drawing.clear || !ClearTexelsChangeNothing()) return false;
  SOpaqueBox b;
  return Texture_EntryOpaqueBox(e, &b) && b.twoLevels;
}

// A quad of a page entry (as Emit), left out where it repeats the quad
// just written into the same batch and the repeat changes no pixel: a
// crowd of sprites at one place costs the rasteriser one of them.
bool EmitEntry(const STexturePageEntry* e, SDeviceTexture* texture, const float px[4], const float py[4], float u0,
               float v0, float u1, float v1, const uint32_t colours[4], const int (&order)[6]) {
  SVertexTextured quad[6];
  QuadVertices(quad, px, py, u0, v0, u1, v1, colours, order);
  LastQuad& last = s_lastQuad;
  const bool repeat = s_skippingRepeats && last.entry == e && last.changes == g_Batch.changes &&
                      Graphics_BatchExtends(PRIMITIVE_TRIANGLE_LIST, texture, VERTEX_LAYOUT_TEXTURED) &&
                      std::memcmp(quad, last.vertices, sizeof quad) == 0;
  if (repeat) {
    if (!last.judged) last.repeatChangesNothing = RepeatChangesNothing(e, colours);
    last.judged = true;
    if (last.repeatChangesNothing) return true;
  }
  auto* out = static_cast<SVertexTextured*>(
      Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, texture, VERTEX_LAYOUT_TEXTURED, 6));
  if (out == nullptr) return false;
  std::memcpy(out, quad, sizeof quad);
  last.changes = g_Batch.changes;
  if (!repeat) {
    last.entry = e;
    std::memcpy(last.vertices, quad, sizeof quad);
    last.judged = false;
  }
  return true;
}

}  // namespace

void Graphics_SetQuadTrimming(bool on) { s_trimming = on; }

void Graphics_SetRepeatSkipping(bool on) { s_skippingRepeats = on; }

bool Graphics_DrawQuadRaw(SDeviceTexture* texture, const float x[4], const float y[4], float umin, float vmin,
                          float umax, float vmax, const uint32_t colours[4]) {
  return Emit(texture, x, y, umin, vmin, umax, vmax, colours, kQuadOrder);
}

bool Graphics_DrawTexture(int32_t id, float x, float y) {
  STextureSlot* s = Texture_GetSlot(id);
  if (s == nullptr) return false;
  const float w = s->width, h = s->height;
  float px[4], py[4];
  Corners(x, y, 0, 0, w, h, 0, kAngleThreshold, px, py);
  uint32_t colours[4];
  SameColour(WhiteWithDrawAlpha(), true, colours);
  return Emit(s->texture, px, py, 0, 0, w * s->texelWidth, h * s->texelHeight, colours, kQuadOrder);
}

bool Graphics_DrawPageEntryPos(const STexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3,
                               float x4, float y4, uint32_t colour, float alpha) {
  STextureSlot* s = EntrySlot(e);
  if (s == nullptr) return false;
  const float px[4] = {x1, x2, x3, x4}, py[4] = {y1, y2, y3, y4};
  float u0, v0, u1, v1;
  PageRect(e, s, &u0, &v0, &u1, &v1);
  uint32_t colours[4];
  SameColour(Colour_ToDeviceARGB(colour, alpha), true, colours);
  return Emit(s->texture, px, py, u0, v0, u1, v1, colours, kQuadOrder);
}

bool Graphics_DrawPageEntry(const STexturePageEntry* e, float x, float y) {
  STextureSlot* s = EntrySlot(e);
  if (s == nullptr) return false;
  float tx[4], ty[4], uv[4];
  bool nothing = false;
  if (TrimmedQuad(e, s, 0, 0, x, y, 1, 1, 0, tx, ty, uv, &nothing)) {
    uint32_t colours[4];
    SameColour(WhiteWithDrawAlpha(), false, colours);
    return nothing || EmitEntry(e, s->texture, tx, ty, uv[0], uv[1], uv[2], uv[3], colours, kQuadOrder);
  }
  const float kw = e->targetWidth != 0 ? e->targetWidth : 1, kh = e->targetHeight != 0 ? e->targetHeight : 1;
  const float left = x + static_cast<float>(e->targetX), top = y + static_cast<float>(e->targetY);
  float px[4], py[4];
  Corners(left, top, 0, 0, kw, kh, 0, kAngleThreshold, px, py);
  float u0, v0, u1, v1;
  PageRect(e, s, &u0, &v0, &u1, &v1);
  uint32_t colours[4];
  SameColour(WhiteWithDrawAlpha(), true, colours);
  return EmitEntry(e, s->texture, px, py, u0, v0, u1, v1, colours, kQuadOrder);
}

bool Graphics_DrawTextureExt(int32_t id, float originX, float originY, float x, float y, float xscale, float yscale,
                             float angle, uint32_t colour, float alpha) {
  STextureSlot* s = Texture_GetSlot(id);
  if (s == nullptr) return false;
  if (s->width == 0 || s->height == 0) {
    s->width = s->height = 8;
    s->texelWidth = s->texelHeight = 0.125f;
  }
  const float w = s->width, h = s->height;
  const float dx0 = -originX * xscale, dy0 = -originY * yscale;
  float px[4], py[4];
  Corners(x, y, dx0, dy0, dx0 + w * xscale, dy0 + h * yscale, angle, kAngleThreshold, px, py);
  uint32_t colours[4];
  SameColour(Colour_ToDeviceARGB(colour, alpha), false, colours);
  return Emit(s->texture, px, py, 0, 0, w * s->texelWidth, h * s->texelHeight, colours, kQuadOrder);
}

bool Graphics_DrawPageEntryExt(const STexturePageEntry* e, float originX, float originY, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  STextureSlot* s = EntrySlot(e);
  if (s == nullptr) return false;
  uint32_t colours[4];
  SameColour(Colour_ToDeviceARGB(colour, alpha), true, colours);
  float px[4], py[4], uv[4];
  bool nothing = false;
  if (TrimmedQuad(e, s, originX, originY, x, y, xscale, yscale, angle, px, py, uv, &nothing)) {
    return nothing || EmitEntry(e, s->texture, px, py, uv[0], uv[1], uv[2], uv[3], colours, kQuadOrder);
  }
  const float kw = e->targetWidth != 0 ? e->targetWidth : 1, kh = e->targetHeight != 0 ? e->targetHeight : 1;
  const float dx0 = (static_cast<float>(e->targetX) - originX) * xscale;
  const float dy0 = (static_cast<float>(e->targetY) - originY) * yscale;
  Corners(x, y, dx0, dy0, dx0 + kw * xscale, dy0 + kh * yscale, angle, kAngleThreshold, px, py);
  float u0, v0, u1, v1;
  PageRect(e, s, &u0, &v0, &u1, &v1);
  return EmitEntry(e, s->texture, px, py, u0, v0, u1, v1, colours, kQuadOrder);
}

bool Graphics_DrawTexturePart(int32_t id, float left, float top, float width, float height, float x, float y,
                              float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  STextureSlot* s = Texture_GetSlot(id);
  if (s == nullptr) return false;
  float px[4], py[4];
  Corners(x, y, 0, 0, width * xscale, height * yscale, angle, kAngleThreshold, px, py);
  uint32_t colours[4];
  SameColour(Colour_ToDeviceARGB(colour, alpha), false, colours);
  return Emit(s->texture, px, py, left * s->texelWidth, top * s->texelHeight, (left + width) * s->texelWidth,
              (top + height) * s->texelHeight, colours, kQuadOrder);
}

bool Graphics_DrawPageEntryPart(const STexturePageEntry* e, float left, float top, float width, float height,
                                float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                                float alpha) {
  STextureSlot* s = EntrySlot(e);
  if (s == nullptr) return false;
  TrimPart(e, &left, &top, &width, &height, &x, &y, xscale, yscale, angle);
  const float kw = e->targetWidth, kh = e->targetHeight;
  if (left + width > kw) width = kw - left;
  if (top + height > kh) height = kh - top;
  if (width <= 0 || height <= 0 || kw <= 0 || kh <= 0) return true;
  float px[4], py[4];
  Corners(x, y, 0, 0, width * xscale, height * yscale, angle, kAngleThreshold, px, py);
  const float sx = static_cast<float>(e->sourceWidth) / kw, sy = static_cast<float>(e->sourceHeight) / kh;
  const float u0 = (static_cast<float>(e->x) + sx * left) * s->texelWidth;
  const float v0 = (static_cast<float>(e->y) + sy * top) * s->texelHeight;
  const float u1 = (static_cast<float>(e->x) + sx * left + sx * width) * s->texelWidth;
  const float v1 = (static_cast<float>(e->y) + sy * top + sy * height) * s->texelHeight;
  uint32_t colours[4];
  SameColour(Colour_ToDeviceARGB(colour, alpha), true, colours);
  return Emit(s->texture, px, py, u0, v0, u1, v1, colours, kPartOrder);
}

bool Graphics_DrawTextureGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                                 uint32_t colour3, uint32_t colour4, float alpha) {
  STextureSlot* s = Texture_GetSlot(id);
  if (s == nullptr) return false;
  float px[4], py[4];
  Corners(x, y, 0, 0, width * xscale, height * yscale, angle, kGeneralThreshold, px, py);
  const uint32_t colours[4] = {Colour_ToDeviceARGB(colour1, alpha), Colour_ToDeviceARGB(colour2, alpha),
                               Colour_ToDeviceARGB(colour3, alpha), Colour_ToDeviceARGB(colour4, alpha)};
  return Emit(s->texture, px, py, left * s->texelWidth, top * s->texelHeight, (left + width) * s->texelWidth,
              (top + height) * s->texelHeight, colours, kQuadOrder);
}

bool Graphics_DrawPageEntryGeneral(const STexturePageEntry* e, float left, float top, float width, float height,
                                   float x, float y, float xscale, float yscale, float angle, uint32_t colour1,
                                   uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha) {
  STextureSlot* s = EntrySlot(e);
  if (s == nullptr) return false;
  TrimPart(e, &left, &top, &width, &height, &x, &y, xscale, yscale, angle);
  if (width > e->targetWidth) width = e->targetWidth;
  if (height > e->targetHeight) height = e->targetHeight;
  float px[4], py[4];
  Corners(x, y, 0, 0, width * xscale, height * yscale, angle, kGeneralThreshold, px, py);
  const float u0 = (static_cast<float>(e->x) + left) * s->texelWidth;
  const float v0 = (static_cast<float>(e->y) + top) * s->texelHeight;
  const float u1 = (static_cast<float>(e->x) + left + width) * s->texelWidth;
  const float v1 = (static_cast<float>(e->y) + top + height) * s->texelHeight;
  const uint32_t given[4] = {colour1, colour2, colour3, colour4};
  uint32_t colours[4];
  for (int c = 0; c < 4; ++c) colours[c] = Marked(RoundedAlphaColour(given[c], alpha), c);
  return Graphics_DrawQuadRaw(s->texture, px, py, u0, v0, u1, v1, colours);
}

bool Graphics_DrawTextureTiled(int32_t id, float originX, float originY, float x, float y, float xscale, float yscale,
                               bool tileAcross, bool tileDown, float viewLeft, float viewTop, float viewWidth,
                               float viewHeight, uint32_t colour, float alpha) {
  STextureSlot* s = Texture_GetSlot(id);
  if (s == nullptr) return false;
  const float w = s->width, h = s->height;
  const int32_t tileW = static_cast<int32_t>(w * xscale), tileH = static_cast<int32_t>(h * yscale);
  if (tileW <= 0 || tileH <= 0) return false;
  // The first column (row): the start aligned to the tile at or left of
  // it, stepped on until the tile reaches the view.
  auto first = [](float start, int32_t tile, bool tiled, float edge) {
    int64_t r = std::llrint(start);
    if (!tiled) return r;
    r %= tile;
    if (r > 0) r -= tile;
    if (static_cast<float>(r + tile) < edge) {
      // As many whole tiles as bring the tile's right end to the edge.
      r += static_cast<int64_t>(std::ceil((edge - static_cast<float>(r + tile)) / static_cast<float>(tile))) * tile;
    }
    return r;
  };
  const int64_t column0 = first(x, tileW, tileAcross, viewLeft);
  const int64_t row0 = first(y, tileH, tileDown, viewTop);
  const uint32_t c = RoundedAlphaColour(colour, alpha);
  const float u1 = w * s->texelWidth, v1 = h * s->texelHeight;
  for (int64_t row = row0; static_cast<float>(row) < viewTop + viewHeight; row += tileH) {
    for (int64_t column = column0; static_cast<float>(column) < viewLeft + viewWidth; column += tileW) {
      const float left = static_cast<float>(column) - originX * xscale, right = left + w * xscale;
      const float top = static_cast<float>(row) - originY * yscale, bottom = top + h * yscale;
      auto* v = static_cast<SVertexTextured*>(
          Graphics_AllocVerts(gfx::PRIMITIVE_TRIANGLE_FAN, s->texture, VERTEX_LAYOUT_TEXTURED, 4));
      if (v == nullptr) return true;
      const float z = g_RenderState.depth;
      v[0] = SVertexTextured{left, top, z, c, 0, 0};
      v[1] = SVertexTextured{right, top, z, c, u1, 0};
      v[2] = SVertexTextured{right, bottom, z, c, u1, v1};
      v[3] = SVertexTextured{left, bottom, z, c, 0, v1};
      if (!tileAcross) break;
    }
    if (!tileDown) break;
  }
  return true;
}

bool Graphics_DrawPageEntryTiled(const STexturePageEntry* e, float originX, float originY, float x, float y,
                                 float xscale, float yscale, bool tileAcross, bool tileDown, uint32_t colour,
                                 float alpha) {
  if (e == nullptr || xscale < kGeneralThreshold || yscale < kGeneralThreshold) return false;
  STextureSlot* s = EntrySlot(e);
  if (s == nullptr) return false;
  const bool cameraView = g_LayerFormat && Camera_ActiveViewNotFromRect();
  if (cameraView || (!tileAcross && !tileDown)) {
    return Graphics_DrawPageEntryExt(e, originX, originY, x, y, xscale, yscale, 0.0f, colour, alpha);
  }
  const SViewState& view = g_ViewState;
  const float tileW = static_cast<float>(e->fullWidth) * xscale, tileH = static_cast<float>(e->fullHeight) * yscale;
  if (!(tileW > 0.0f) || !(tileH > 0.0f)) return true;
  auto span = [](bool tiled, float low, float high, float tile, float at, float* start) {
    if (!tiled) {
      *start = at;
      return std::trunc(tile);
    }
    *start = std::fmod(at - low, tile) + low - tile;
    return std::trunc((((high - low) + (tile - 1.0f)) / tile + 2.0f) * tile);
  };
  float startX = 0, startY = 0;
  const float extentX = span(tileAcross, static_cast<float>(view.left), static_cast<float>(view.right), tileW, x, &startX);
  const float extentY = span(tileDown, static_cast<float>(view.top), static_cast<float>(view.bottom), tileH, y, &startY);
  const int64_t columns = static_cast<int64_t>(extentX / tileW), rows = static_cast<int64_t>(extentY / tileH);
  if (columns <= 0 || rows <= 0) return true;

  const uint32_t base = Colour_ToDeviceARGB(colour, alpha);
  float u0, v0, u1, v1;
  PageRect(e, s, &u0, &v0, &u1, &v1);
  // Corner marks by position here: bottom-left 0/0, top-left 1/0, top-right
  // 0/1, bottom-right 1/1.
  auto marks = [base](uint32_t blue, uint32_t red) {
    return g_RenderState.cornerIds ? (base & ~0x00010001u) | blue | (red << 16) : base;
  };
  const uint32_t cBL = marks(0, 0), cTL = marks(1, 0), cTR = marks(0, 1), cBR = marks(1, 1);
  const float kw = static_cast<float>(e->targetWidth) * xscale, kh = static_cast<float>(e->targetHeight) * yscale;
  const float offX = static_cast<float>(e->targetX) * xscale, offY = static_cast<float>(e->targetY) * yscale;
  const float z = g_RenderState.depth;
  TargetMapping at;
  const bool upright = at.Of();
  if (upright && tileAcross && DrawRowsOfTiles(e, at, startX, startY, tileW, tileH, offY, kh, columns, rows, base)) {
    return true;
  }
  if (upright) {
    // Tile by tile, in the bands of TileBands where they apply.
    const TileBands bands(e, at, startY, tileH, offY, kh, base);
    if (bands.kinds != nullptr) {
      bands.Draw([&](Band which) {
        for (int64_t row = 0; row < rows; ++row) {
          const float y0 = startY + static_cast<float>(row) * tileH + offY;
          bands.Each(which, [&](float f0, float f1) {
            const float top = y0 + kh * f0, bottom = f1 == 1.0f ? y0 + kh : y0 + kh * f1;
            if (OutsideRows(at, top, bottom)) return;
            const float t0 = v0 + (v1 - v0) * f0, t1 = f1 == 1.0f ? v1 : v0 + (v1 - v0) * f1;
            constexpr int64_t kQuadsPerAlloc = Graphics_MaxVertsPerAlloc / 6;
            SVertexTextured* q = nullptr;
            for (int64_t column = 0; column < columns; ++column, q += 6) {
              if (column % kQuadsPerAlloc == 0) {
                const int64_t quads = std::min(columns - column, kQuadsPerAlloc);
                q = static_cast<SVertexTextured*>(Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, s->texture,
                                                                      VERTEX_LAYOUT_TEXTURED, static_cast<int32_t>(6 * quads)));
                if (q == nullptr) return;
              }
              const float left = startX + static_cast<float>(column) * tileW + offX, right = left + kw;
              q[0] = SVertexTextured{left, bottom, z, base, u0, t1};
              q[1] = SVertexTextured{left, top, z, base, u0, t0};
              q[2] = SVertexTextured{right, top, z, base, u1, t0};
              q[3] = SVertexTextured{right, top, z, base, u1, t0};
              q[4] = SVertexTextured{right, bottom, z, base, u1, t1};
              q[5] = SVertexTextured{left, bottom, z, base, u0, t1};
            }
          });
        }
      });
      return true;
    }
  }

  int64_t remaining = 6 * rows * columns;
  int64_t tile = 0;
  while (remaining > 0) {
    int64_t piece = remaining < Graphics_MaxVertsPerAlloc ? remaining : Graphics_MaxVertsPerAlloc;
    if (piece > 6) piece -= piece % 6;
    auto* v = static_cast<SVertexTextured*>(Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, s->texture,
                                                                VERTEX_LAYOUT_TEXTURED, static_cast<int32_t>(piece)));
    if (v == nullptr) return true;
    for (int64_t i = 0; i < piece / 6; ++i, ++tile) {
      const float left = startX + static_cast<float>(tile % columns) * tileW + offX, right = left + kw;
      const float top = startY + static_cast<float>(tile / columns) * tileH + offY, bottom = top + kh;
      SVertexTextured* q = v + 6 * i;
      q[0] = SVertexTextured{left, bottom, z, cBL, u0, v1};
      q[1] = SVertexTextured{left, top, z, cTL, u0, v0};
      q[2] = SVertexTextured{right, top, z, cTR, u1, v0};
      q[3] = SVertexTextured{right, top, z, cTR, u1, v0};
      q[4] = SVertexTextured{right, bottom, z, cBR, u1, v1};
      q[5] = SVertexTextured{left, bottom, z, cBL, u0, v1};
    }
    remaining -= piece;
  }
  return true;
}
