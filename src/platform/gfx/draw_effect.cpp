// What a small draw does to the pixels of its target.
#include "platform/gfx/draw_effect.h"

#include <algorithm>

namespace gfx {

namespace {

// a x b / 255 where it is exact: a factor of 0 or 255.
int32_t Product(int32_t a, int32_t b) {
  if (a == 0 || b == 0) return 0;
  if (a == 255) return b;
  if (b == 255) return a;
  return kUnknown;
}

int32_t Operate(TextureOp op, int32_t texel, int32_t diffuse) {
  switch (op) {
    case TextureOp::Modulate: return Product(texel, diffuse);
    case TextureOp::SelectTexture: return texel;
    default: return diffuse;
  }
}

int32_t Channel(const Rgba& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a; }

// A blend factor's value for one channel of the fragment f (the source), or
// kUnknown where it depends on what the target holds.
int32_t Factor(uint32_t factor, const Rgba& f, int channel) {
  const int32_t c = Channel(f, channel);
  auto inverse = [](int32_t v) { return v < 0 ? kUnknown : 255 - v; };
  switch (factor) {
    case BLEND_ZERO: return 0;
    case BLEND_ONE: return 255;
    case BLEND_SRCCOLOR:
    case BLEND_SRCCOLOR2: return c;
    case BLEND_INVSRCCOLOR:
    case BLEND_INVSRCCOLOR2: return inverse(c);
    case BLEND_SRCALPHA:
    case BLEND_BOTHSRCALPHA: return f.a;
    case BLEND_INVSRCALPHA:
    case BLEND_BOTHINVSRCALPHA: return inverse(f.a);
    // The constant blend colour is white.
    case BLEND_BLENDFACTOR: return 255;
    case BLEND_INVBLENDFACTOR: return 0;
    // min(source alpha, 1 - destination alpha) for colour, 1 for alpha.
    case BLEND_SRCALPHASAT: return channel == 3 ? 255 : f.a == 0 ? 0 : kUnknown;
    default: return kUnknown;  // the destination's own colour or alpha
  }
}

}  // namespace

Rgba FragmentColour(TextureOp colourOp, TextureOp alphaOp, Rgba texel, Rgba diffuse) {
  return Rgba{Operate(colourOp, texel.r, diffuse.r), Operate(colourOp, texel.g, diffuse.g),
              Operate(colourOp, texel.b, diffuse.b), Operate(alphaOp, texel.a, diffuse.a)};
}

int32_t PassesAlphaTest(int32_t func, int32_t a, int32_t ref) {
  if (func == 0 || func == CMP_ALWAYS) return 1;
  if (func == CMP_NEVER) return 0;
  if (a < 0) return kUnknown;
  switch (func) {
    case CMP_LESS: return a < ref;
    case CMP_EQUAL: return a == ref;
    case CMP_LESSEQUAL: return a <= ref;
    case CMP_GREATER: return a > ref;
    case CMP_NOTEQUAL: return a != ref;
    case CMP_GREATEREQUAL: return a >= ref;
    default: return 1;
  }
}

BlendOutcome BlendFragment(bool blending, uint32_t srcBlend, uint32_t destBlend, uint32_t writeMask, Rgba f) {
  if ((writeMask & 15) == 0) return BlendOutcome::Unchanged;
  if (!blending) return (writeMask & 15) == 15 ? BlendOutcome::Replaced : BlendOutcome::Other;
  // The paired source modes set the destination factor too.
  if (srcBlend == BLEND_BOTHSRCALPHA) destBlend = BLEND_INVSRCALPHA;
  if (srcBlend == BLEND_BOTHINVSRCALPHA) destBlend = BLEND_SRCALPHA;
  bool unchanged = true, replaced = (writeMask & 15) == 15;
  for (int i = 0; i < 4; ++i) {
    if ((writeMask & (1u << i)) == 0) continue;
    // out = src x f + dest x d (the factors taken as fractions of 255).
    const int32_t s = Factor(srcBlend, f, i), d = Factor(destBlend, f, i);
    const int32_t c = Channel(f, i);
    const bool noSource = s == 0 || c == 0;
    unchanged = unchanged && noSource && d == 255;
    replaced = replaced && s == 255 && c >= 0 && d == 0;
  }
  if (unchanged) return BlendOutcome::Unchanged;
  return replaced ? BlendOutcome::Replaced : BlendOutcome::Other;
}

bool SmallTriangles(int32_t type, uint32_t count, int32_t (&out)[kSmallTriangles][3], int32_t* triangles) {
  *triangles = 0;
  if (type == PRIMITIVE_TRIANGLE_LIST && count >= 3 && count <= 6) {
    for (uint32_t i = 0; i + 3 <= count; i += 3) {
      int32_t* t = out[(*triangles)++];
      t[0] = static_cast<int32_t>(i), t[1] = static_cast<int32_t>(i + 1), t[2] = static_cast<int32_t>(i + 2);
    }
    return true;
  }
  if ((type == PRIMITIVE_TRIANGLE_STRIP || type == PRIMITIVE_TRIANGLE_FAN) && count >= 3 && count <= 6) {
    for (uint32_t i = 0; i + 3 <= count; ++i) {
      int32_t* t = out[(*triangles)++];
      const int32_t k = static_cast<int32_t>(i);
      if (type == PRIMITIVE_TRIANGLE_FAN) {
        t[0] = 0, t[1] = k + 1, t[2] = k + 2;
      } else {
        t[0] = k, t[1] = k + 1, t[2] = k + 2;
      }
    }
    return true;
  }
  return false;
}

bool OutsideViewport(const TargetVertex* v, uint32_t count, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (count == 0) return true;
  const float left = static_cast<float>(x) - 1.0f, right = static_cast<float>(x + width) + 1.0f;
  const float top = static_cast<float>(y) - 1.0f, bottom = static_cast<float>(y + height) + 1.0f;
  bool l = true, r = true, t = true, b = true;
  for (uint32_t i = 0; i < count; ++i) {
    if (!(v[i].w > 0.0f)) return false;
    l = l && v[i].x < left;
    r = r && v[i].x > right;
    t = t && v[i].y < top;
    b = b && v[i].y > bottom;
  }
  return l || r || t || b;
}

bool CoversViewport(const TargetVertex* v, const int32_t (&triangles)[kSmallTriangles][3], int32_t count, int32_t x,
                    int32_t y, int32_t width, int32_t height) {
  if (count != 2 || width <= 0 || height <= 0) return false;
  float minX = v[triangles[0][0]].x, maxX = minX, minY = v[triangles[0][0]].y, maxY = minY;
  for (int k = 0; k < 2; ++k) {
    const auto& t = triangles[k];
    for (int32_t i : t) {
      if (!(v[i].w > 0.0f)) return false;
      minX = std::min(minX, v[i].x), maxX = std::max(maxX, v[i].x);
      minY = std::min(minY, v[i].y), maxY = std::max(maxY, v[i].y);
    }
  }
  // Every vertex on a corner of the box: bit 0 right, bit 1 bottom. The
  // corners are told apart only when the box is a pixel or more across.
  if (maxX - minX < 1.0f || maxY - minY < 1.0f) return false;
  constexpr float kNear = 1.0f / 64.0f;
  auto corner = [&](int32_t i) {
    const bool l = v[i].x - minX <= kNear, r = maxX - v[i].x <= kNear;
    const bool t = v[i].y - minY <= kNear, b = maxY - v[i].y <= kNear;
    if (l == r || t == b) return -1;
    return (r ? 1 : 0) | (b ? 2 : 0);
  };
  // Each triangle covers half the box when it has three corners, and the
  // halves join into the whole box when the corners they leave out are
  // opposite.
  int32_t missing[2];
  for (int k = 0; k < 2; ++k) {
    int32_t seen = 0;
    for (int32_t i : triangles[k]) {
      const int32_t c = corner(i);
      if (c < 0 || (seen & (1 << c)) != 0) return false;
      seen |= 1 << c;
    }
    missing[k] = seen ^ 15;
  }
  const bool opposite = (missing[0] == 1 && missing[1] == 8) || (missing[0] == 8 && missing[1] == 1) ||
                        (missing[0] == 2 && missing[1] == 4) || (missing[0] == 4 && missing[1] == 2);
  if (!opposite) return false;
  // The pixel centres nearest the viewport's edges lie half a pixel inside
  // them; the box reaches past them with room to spare.
  return minX <= static_cast<float>(x) + 0.25f && maxX >= static_cast<float>(x + width) - 0.25f &&
         minY <= static_cast<float>(y) + 0.25f && maxY >= static_cast<float>(y + height) - 0.25f;
}

}  // namespace gfx
