// Drawing through the real GL device (SDL's offscreen driver), read back
// with row 0 at the top: coverage, the clear in a viewport, blending, the
// colour mask, the alpha test, fog, culling, texture stage operations and
// flat shading.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gfx/gl.h"
#include "render/render_fixtures.h"

namespace draw_test {

namespace {

using DrawTest = RenderGLTest;

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;

void ExpectNear(uint32_t got, uint32_t want, int tolerance, const std::string& what) {
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(Channel(got, c), Channel(want, c), tolerance) << what << ": channel " << c << " of " << std::hex
                                                             << got << " against " << want;
  }
}

TEST_F(DrawTest, AQuadFromTenToTwentyOneLightsExactlyPixelsTenToTwenty) {
  DrawQuad(10, 10, 21, 21, kRed);
  for (int32_t i : {9, 10, 20, 21}) {
    const bool inside = i >= 10 && i <= 20;
    EXPECT_EQ(Pixel(i, 15), inside ? kRed : kBlack) << "column " << i;
    EXPECT_EQ(Pixel(15, i), inside ? kRed : kBlack) << "row " << i;
  }
}

// The device is made without compiling its built-in program: the first
// draw compiles the variant it needs and draws with it.
TEST_F(DrawTest, TheBuiltInProgramIsCompiledAtTheFirstDraw) {
  GLint current = -1;
  gfx::gl.GetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0) << "a program was made before anything was drawn";
  DrawQuad(10, 10, 21, 21, kRed);
  gfx::gl.GetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_NE(current, 0);
  EXPECT_EQ(Pixel(15, 15), kRed);
}

TEST_F(DrawTest, AClearInAViewportLeavesTheRestAndIgnoresTheWriteMasks) {
  GPU_SetColourWriteEnable(false, false, false, false);
  Graphics_Flush();
  Graphics_SetViewport(8, 4, 16, 10);
  Graphics_Clear(0xFF0000FF, 1.0f, 0, 1);  // engine red, alpha kept
  EXPECT_EQ(Pixel(8, 4), kRed);
  EXPECT_EQ(Pixel(23, 13), kRed);
  EXPECT_EQ(Pixel(7, 4), kBlack);
  EXPECT_EQ(Pixel(8, 3), kBlack);
  EXPECT_EQ(Pixel(24, 13), kBlack);
  EXPECT_EQ(Pixel(23, 14), kBlack);
}

// S x source factor + D x destination factor, per channel (b, g, r, a).
double Factor(int32_t f, const double s[4], const double d[4], int c) {
  switch (f) {
    case 2: return 1;
    case 3: case 16: return s[c];
    case 4: case 17: return 1 - s[c];
    case 5: return s[3];
    case 6: return 1 - s[3];
    case 7: return d[3];
    case 8: return 1 - d[3];
    case 9: return d[c];
    case 10: return 1 - d[c];
    case 11: return c == 3 ? 1 : std::min(s[3], 1 - d[3]);
    case 12: return s[3];
    case 13: return 1 - s[3];
    case 14: return 1;
    default: return 0;  // 1 and 15 (the inverse of the white blend factor)
  }
}

TEST_F(DrawTest, BlendModesAndEveryFactorOverAKnownDestination) {
  const uint32_t destination = 0xCC336699;  // a, r, g, b = .8, .2, .4, .6
  const uint32_t source = 0x80CC9966;
  double s[4], d[4];
  for (int c = 0; c < 4; ++c) {
    s[c] = Channel(source, c) / 255.0;
    d[c] = Channel(destination, c) / 255.0;
  }
  struct Case {
    std::string name;
    int32_t mode;  // -1: the factors below
    int32_t src, dst;
  };
  std::vector<Case> cases = {{"bm_normal", BM_NORMAL, 5, 6}, {"bm_add", BM_ADD, 5, 2},
                             {"bm_max", BM_MAX, 5, 4},       {"bm_subtract", BM_SUBTRACT, 1, 4}};
  for (int32_t f = 1; f <= 17; ++f) {
    cases.push_back({"source " + std::to_string(f), -1, f, 1});
    cases.push_back({"destination " + std::to_string(f), -1, 1, f});
  }
  for (const Case& k : cases) {
    Graphics_Clear(0xCC996633, 1.0f, 0, 1);  // the destination in engine order
    if (k.mode >= 0) {
      GPU_SetBlendMode(k.mode);
    } else {
      GPU_SetBlendFactors(static_cast<uint32_t>(k.src), static_cast<uint32_t>(k.dst));
    }
    DrawQuad(0, 0, 8, 8, source);
    int32_t dst = k.dst;
    if (k.src == 12) dst = 6;  // both source alpha: the inverse for the destination
    if (k.src == 13) dst = 5;
    uint32_t want = 0;
    for (int c = 0; c < 4; ++c) {
      const double v = s[c] * Factor(k.src, s, d, c) + d[c] * Factor(dst, s, d, c);
      want |= static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)) << (8 * c);
    }
    ExpectNear(Pixel(4, 4), want, 2, k.name);
  }
}

TEST_F(DrawTest, TheColourMaskKeepsTheChannelsItLeavesOut) {
  Graphics_Clear(0, 1.0f, 0, 1);  // transparent black
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  GPU_SetColourWriteEnable(true, false, true, false);
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(4, 4), 0x00FF00FFu);
}

TEST_F(DrawTest, TheAlphaTestPassesOnlyAlphaAboveTheReference) {
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  GPU_SetAlphaTest(true);
  GPU_SetAlphaTestRef(128);
  DrawQuad(0, 0, 8, 8, 0x7FFFFFFF);
  DrawQuad(10, 0, 18, 8, 0x80FFFFFF);
  DrawQuad(20, 0, 28, 8, 0x81FFFFFF);
  EXPECT_EQ(Pixel(4, 4), kBlack);
  EXPECT_EQ(Pixel(14, 4), kBlack);
  EXPECT_EQ(Pixel(24, 4), 0x81FFFFFFu);
  GPUState_SetRenderState(GPU_RS_ALPHAFUNC, 0);  // not a compare function: always
  DrawQuad(0, 0, 8, 8, 0x7FFFFFFF);
  EXPECT_EQ(Pixel(4, 4), 0x7FFFFFFFu);
}

TEST_F(DrawTest, FogMixesTowardsItsColourWithTheDistance) {
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  GPU_SetFog(true, 0xFFFFFF, 0, 32000);  // white fog over the 2-D view's depth
  DrawQuad(0, 0, 8, 8, kBlack, 0.0f);      // half way: depth 0 of -16000..16000
  DrawQuad(10, 0, 18, 8, kBlack, -8000.0f);  // a quarter of the way
  ExpectNear(Pixel(4, 4), 0xFF808080, 2, "half");
  ExpectNear(Pixel(14, 4), 0xFF404040, 2, "quarter");
  GPU_SetFog(false, 0, 0, 0);
  DrawQuad(0, 0, 8, 8, kBlack, 0.0f);
  EXPECT_EQ(Pixel(4, 4), kBlack);
}

TEST_F(DrawTest, CullingDropsTrianglesThatWindCounterClockwiseOnTheScreen) {
  GPU_SetCulling(true);
  auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 6));
  // Clockwise as seen (y down): top-left, top-right, bottom-left.
  v[0] = {10, 10, 0, kRed};
  v[1] = {30, 10, 0, kRed};
  v[2] = {10, 30, 0, kRed};
  // The same turned the other way, further right.
  v[3] = {40, 10, 0, kRed};
  v[4] = {40, 30, 0, kRed};
  v[5] = {60, 10, 0, kRed};
  Graphics_Flush();
  EXPECT_EQ(Pixel(14, 14), kRed);
  EXPECT_EQ(Pixel(44, 14), kBlack);
}

TEST_F(DrawTest, StageZeroModulatesOrSelectsTheTextureWhoseFirstRowIsTheTop) {
  const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  const int32_t id = Texture_CreateFromPixels(2, 2, texels, sizeof texels);
  SDeviceTexture* texture = Texture_GetDeviceTexture(id);
  ASSERT_NE(texture, nullptr);
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  GPU_SetTextureInterpolation(false);
  auto quad = [&] {
    auto* v = static_cast<TexturedVertex*>(
        Graphics_AllocVerts(4, texture, VERTEX_LAYOUT_TEXTURED, 6));
    const uint32_t grey = 0xFF808080;
    const TexturedVertex q[6] = {{0, 0, 0, grey, 0, 0},   {20, 0, 0, grey, 1, 0},  {20, 20, 0, grey, 1, 1},
                                 {0, 0, 0, grey, 0, 0},   {20, 20, 0, grey, 1, 1}, {0, 20, 0, grey, 0, 1}};
    std::memcpy(v, q, sizeof q);
    Graphics_Flush();
  };
  quad();
  ExpectNear(Pixel(2, 2), 0xFF800000, 1, "top left, modulated");
  ExpectNear(Pixel(17, 2), 0xFF008000, 1, "top right");
  ExpectNear(Pixel(2, 17), 0xFF000080, 1, "bottom left");
  GPU_SetTextureBlending(false);
  quad();
  EXPECT_EQ(Pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(Pixel(17, 17), 0xFFFFFFFFu);
  // Untextured drawing samples white.
  GPU_SetTextureBlending(true);
  DrawQuad(30, 0, 40, 10, 0xFF123456);
  EXPECT_EQ(Pixel(35, 5), 0xFF123456u);
  Texture_Free(id);
}

TEST_F(DrawTest, FlatShadingTakesTheFirstVertexColour) {
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  GPU_SetShading(false);
  auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 3));
  v[0] = {0, 0, 0, kRed};
  v[1] = {30, 0, 0, 0xFF00FF00};
  v[2] = {0, 30, 0, 0xFF0000FF};
  Graphics_Flush();
  EXPECT_EQ(Pixel(8, 8), kRed);
  GPU_SetShading(true);
  v = static_cast<ColourVertex*>(Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 3));
  v[0] = {0, 0, 0, kRed};
  v[1] = {30, 0, 0, 0xFF00FF00};
  v[2] = {0, 30, 0, 0xFF0000FF};
  Graphics_Flush();
  EXPECT_NE(Pixel(8, 8), kRed) << "smooth shading blends the corners";
}

}  // namespace
}  // namespace draw_test
