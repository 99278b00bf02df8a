// What a small draw does to the pixels of its target, worked out from its
// vertices and states before it is made, where that is known exactly: a
// software rasteriser spends its time on every pixel a draw covers, and a
// draw that changes nothing, or that only paints one colour over the whole
// target, need not be rasterised at all.
//
// Colour channels are whole numbers 0..255, or kUnknown where the value is
// not known exactly. Positions are in pixels of the target, counted from
// its top-left corner.
#pragma once

#include <cstdint>

#include "platform/gfx/device.h"

namespace gfx {

constexpr int32_t kUnknown = -1;

struct Rgba {
  int32_t r = kUnknown, g = kUnknown, b = kUnknown, a = kUnknown;
  static Rgba Of(uint32_t argb) {
    return Rgba{static_cast<int32_t>((argb >> 16) & 0xFF), static_cast<int32_t>((argb >> 8) & 0xFF),
                static_cast<int32_t>(argb & 0xFF), static_cast<int32_t>(argb >> 24)};
  }
  bool Known() const { return r >= 0 && g >= 0 && b >= 0 && a >= 0; }
  uint32_t Argb() const {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
  }
};

// The colour a fragment of the draw gets when every texel it samples is
// `texel` and every vertex has the colour `diffuse`, through the stage's
// colour and alpha operations. A product is exact only with a factor of 0
// or 255.
Rgba FragmentColour(TextureOp colourOp, TextureOp alphaOp, Rgba texel, Rgba diffuse);

// Whether a fragment of alpha `a` passes the alpha test (func a CMP_*
// value, 0 for no test): 1 or 0, or kUnknown.
int32_t PassesAlphaTest(int32_t func, int32_t a, int32_t ref);

// What blending a fragment of colour `f` onto whatever the target holds
// gives, over the channels of the colour write mask (bit 0 red, 1 green, 2
// blue, 3 alpha).
enum class BlendOutcome {
  Unchanged,  // every channel keeps the target's value
  Replaced,   // every channel takes the fragment's value
  Other,
};
BlendOutcome BlendFragment(bool blending, uint32_t srcBlend, uint32_t destBlend, uint32_t writeMask, Rgba f);

// A vertex where the draw puts it in the target: x and y in pixels, w the
// clip-space w (a vertex with w <= 0 lies behind the eye).
struct TargetVertex {
  float x = 0, y = 0, w = 1;
};

// The most triangles a small draw has.
constexpr int32_t kSmallTriangles = 4;

// The vertices (indices into the draw's vertices) of the triangles of a
// primitive of `count` vertices: at most four triangles, from lists of up
// to six vertices and strips and fans of up to six. False for other draws.
bool SmallTriangles(int32_t type, uint32_t count, int32_t (&out)[kSmallTriangles][3], int32_t* triangles);

// Whether every vertex lies more than a pixel beyond the same edge of the
// viewport (x, y, width, height): the draw then reaches none of its pixels.
bool OutsideViewport(const TargetVertex* vertices, uint32_t count, int32_t x, int32_t y, int32_t width,
                     int32_t height);

// Whether the triangles are the two halves of one upright rectangle that
// holds every pixel centre of the viewport.
bool CoversViewport(const TargetVertex* vertices, const int32_t (&triangles)[kSmallTriangles][3], int32_t count,
                    int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace gfx
