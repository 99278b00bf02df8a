// What a small draw does to its target's pixels, worked out before it is
// made (platform/gfx/draw_effect.h): exact where a factor is 0 or 255,
// unknown otherwise.
#include <gtest/gtest.h>

#include "platform/gfx/draw_effect.h"

namespace draw_effect_test {

using namespace gfx;

TEST(DrawEffect, TheFragmentColourIsKnownOnlyWhereAProductIsExact) {
  const Rgba white = Rgba::Of(0xFFFFFFFFu), grey = Rgba::Of(0x80808080u), clear = Rgba::Of(0);
  // White vertices leave the texel as it is; a clear texel stays clear.
  EXPECT_EQ(FragmentColour(TextureOp::Modulate, TextureOp::Modulate, grey, white).Argb(), 0x80808080u);
  EXPECT_EQ(FragmentColour(TextureOp::Modulate, TextureOp::Modulate, clear, grey).Argb(), 0u);
  // 128 x 128 / 255 is not a whole number.
  EXPECT_FALSE(FragmentColour(TextureOp::Modulate, TextureOp::Modulate, grey, grey).Known());
  // The select operations take one side whatever the other is.
  EXPECT_EQ(FragmentColour(TextureOp::SelectTexture, TextureOp::SelectDiffuse, grey, Rgba::Of(0x40102030u)).Argb(),
            0x40808080u);
  EXPECT_FALSE(FragmentColour(TextureOp::Modulate, TextureOp::Modulate, Rgba{}, white).Known());
}

TEST(DrawEffect, TheAlphaTestOfAKnownAlpha) {
  struct Case {
    int32_t func, a, ref, passes;
  } cases[] = {{0, kUnknown, 0, 1},          {CMP_ALWAYS, kUnknown, 0, 1}, {CMP_NEVER, 255, 0, 0},
               {CMP_GREATER, 0, 0, 0},       {CMP_GREATER, 1, 0, 1},       {CMP_GREATEREQUAL, 127, 128, 0},
               {CMP_EQUAL, 128, 128, 1},     {CMP_NOTEQUAL, 128, 128, 0},  {CMP_LESS, 10, 11, 1},
               {CMP_GREATER, kUnknown, 0, kUnknown}};
  for (const Case& c : cases) {
    EXPECT_EQ(PassesAlphaTest(c.func, c.a, c.ref), c.passes) << c.func << " " << c.a << " " << c.ref;
  }
}

TEST(DrawEffect, BlendingATransparentOrOpaqueFragment) {
  const Rgba clear = Rgba::Of(0), opaque = Rgba::Of(0xFF102030u), half = Rgba::Of(0x80102030u);
  const Rgba black = Rgba::Of(0x80000000u);
  struct Case {
    bool blending;
    uint32_t src, dest, mask;
    Rgba f;
    BlendOutcome outcome;
  } cases[] = {
      // The usual blend: a clear fragment changes nothing, an opaque one
      // replaces what is there, a half one mixes.
      {true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 15, clear, BlendOutcome::Unchanged},
      {true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 15, opaque, BlendOutcome::Replaced},
      {true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 15, half, BlendOutcome::Other},
      {true, BLEND_BOTHSRCALPHA, BLEND_ZERO, 15, clear, BlendOutcome::Unchanged},
      // Adding black changes the colour channels not, but alpha is added.
      {true, BLEND_SRCALPHA, BLEND_ONE, 15, black, BlendOutcome::Other},
      {true, BLEND_SRCALPHA, BLEND_ONE, 7, black, BlendOutcome::Unchanged},
      {true, BLEND_ONE, BLEND_ONE, 15, clear, BlendOutcome::Unchanged},
      // Factors of the target's own pixels are not known.
      {true, BLEND_DESTALPHA, BLEND_INVDESTALPHA, 15, opaque, BlendOutcome::Other},
      {true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 15, Rgba{}, BlendOutcome::Other},
      // Without blending the fragment is written where the mask lets it.
      {false, BLEND_ONE, BLEND_ZERO, 15, Rgba{}, BlendOutcome::Replaced},
      {false, BLEND_ONE, BLEND_ZERO, 7, opaque, BlendOutcome::Other},
      {false, BLEND_ONE, BLEND_ZERO, 0, opaque, BlendOutcome::Unchanged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendFragment(c.blending, c.src, c.dest, c.mask, c.f), c.outcome)
        << c.blending << " " << c.src << " " << c.dest << " " << c.mask << " " << std::hex << c.f.Argb();
  }
}

TEST(DrawEffect, SmallPrimitivesAreSplitIntoTheirTriangles) {
  int32_t t[kSmallTriangles][3];
  int32_t n = 0;
  ASSERT_TRUE(SmallTriangles(gfx::PRIMITIVE_TRIANGLE_LIST, 6, t, &n));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(t[1][0], 3);
  ASSERT_TRUE(SmallTriangles(gfx::PRIMITIVE_TRIANGLE_FAN, 4, t, &n));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(t[1][0], 0);
  EXPECT_EQ(t[1][2], 3);
  ASSERT_TRUE(SmallTriangles(gfx::PRIMITIVE_TRIANGLE_STRIP, 5, t, &n));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(t[2][0], 2);
  EXPECT_FALSE(SmallTriangles(gfx::PRIMITIVE_TRIANGLE_LIST, 9, t, &n));
  EXPECT_FALSE(SmallTriangles(gfx::PRIMITIVE_LINE_LIST, 4, t, &n));
}

TEST(DrawEffect, WhereTheVerticesFallAgainstTheViewport) {
  // A 100 x 50 viewport at (10, 20).
  auto outside = [](std::initializer_list<TargetVertex> v) {
    return OutsideViewport(v.begin(), static_cast<uint32_t>(v.size()), 10, 20, 100, 50);
  };
  EXPECT_TRUE(outside({{0, 0, 1}, {8.9f, 100, 1}, {5, 30, 1}})) << "left of it, past the pixel of room";
  EXPECT_FALSE(outside({{0, 0, 1}, {9.5f, 100, 1}, {5, 30, 1}})) << "within a pixel of its edge";
  EXPECT_TRUE(outside({{20, 71.5f, 1}, {200, 80, 1}, {0, 90, 1}})) << "below it";
  EXPECT_FALSE(outside({{0, 0, 1}, {200, 80, 1}, {5, 30, 1}})) << "across it";
  EXPECT_FALSE(outside({{0, 0, -1}, {8, 100, 1}, {5, 30, 1}})) << "behind the eye";

  // The two halves of a rectangle over it, in list order.
  const int32_t halves[kSmallTriangles][3] = {{0, 1, 2}, {2, 3, 0}};
  auto covers = [&](float x0, float y0, float x1, float y1, const int32_t (&t)[kSmallTriangles][3]) {
    const TargetVertex v[4] = {{x0, y0, 1}, {x1, y0, 1}, {x1, y1, 1}, {x0, y1, 1}};
    return CoversViewport(v, t, 2, 10, 20, 100, 50);
  };
  EXPECT_TRUE(covers(10, 20, 110, 70, halves));
  EXPECT_TRUE(covers(10.2f, 19.8f, 109.8f, 70, halves)) << "the edge pixels' centres are still inside";
  EXPECT_FALSE(covers(10.3f, 20, 110, 70, halves));
  EXPECT_TRUE(covers(-50, -50, 500, 500, halves));
  const int32_t overlapping[kSmallTriangles][3] = {{0, 1, 2}, {0, 1, 3}};
  EXPECT_FALSE(covers(10, 20, 110, 70, overlapping)) << "both halves on one side of a diagonal leave a gap";
  // A turned quad is no rectangle of the box.
  const TargetVertex turned[4] = {{60, 0, 1}, {130, 45, 1}, {60, 90, 1}, {-10, 45, 1}};
  EXPECT_FALSE(CoversViewport(turned, halves, 2, 10, 20, 100, 50));
}

}  // namespace draw_effect_test
