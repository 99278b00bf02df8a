// The colour and blending rows of the "Graphic.." family: the colour
// arithmetic, the draw colour and alpha (the renderer's own draw state), and
// the blending, write-mask and alpha-test states of the GPU state block
// (without a graphics device).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "graphic_fixture.h"
#include "render/gpu_state.h"
#include "render/primitives.h"

namespace graphic_test {
namespace {

// The draw state and the GPU state block are global, so they are reset before each test for known
// starting values and again afterwards, so that no blend mode or colour leaks into other tests.
class ColourRows : public GraphicFixture {
 protected:
  void SetUp() override {
    GraphicFixture::SetUp();
    GPUState_InitDefaults();
    Draw_ResetState();
  }
  void TearDown() override {
    GraphicFixture::TearDown();
    GPUState_InitDefaults();
    Draw_ResetState();
  }
  // Passes all arguments as real numbers. Call describes a numeric result with the prefix "n:",
  // which is why the expected texts carry it.
  std::string Of(const char* row, std::vector<double> numbers) {
    std::vector<SValue> args;
    for (double n : numbers) args.push_back(Num(n));
    return Call(row, args);
  }
};

TEST_F(ColourRows, ColoursAreBuiltAndTakenApartByTheIntegerAndByteRules) {
  // A colour is red + green * 256 + blue * 65536, and negative input keeps its sign: -65537 /
  // 65536 is cut towards zero to -1, where a shift would give -2. In the last merge, red is 255 *
  // 0.75 = 191.25, so 191, and green is 255 * 0.25 = 63.75, so 64; 64 * 256 + 191 is 16575.
  struct Case {
    const char* row;
    std::vector<double> args;
    const char* expected;
  } cases[] = {
      {"make_colour_rgb", {255, 0, 0}, "n:255"},
      {"make_color_rgb", {0, 0, 255}, "n:16711680"},
      // Not masked: a red of 256 carries into green.
      {"make_colour", {256, 0, 0}, "n:256"},
      {"make_color", {0, -1, 0}, "n:-256"},
      {"colour_get_green", {65280}, "n:255"},
      {"colour_get_red", {-1}, "n:-1"},
      {"color_get_blue", {16711680}, "n:255"},
      {"colour_get_blue", {-65537}, "n:-1"},
      {"make_colour_hsv", {0, 255, 255}, "n:255"},
      {"make_color_hsv", {85, 255, 255}, "n:65280"},
      {"make_colour_hsv", {200, 0, 128}, "n:8421504"},
      // Each argument's low byte: 256 + 85 is 85.
      {"make_colour_hsv", {341, 511, -1}, "n:65280"},
      {"colour_get_hue", {65280}, "n:85"},
      {"color_get_hue", {16711680}, "n:170"},
      {"colour_get_value", {8421504}, "n:128"},
      {"colour_get_saturation", {8421504}, "n:0"},
      {"color_get_saturation", {255}, "n:255"},
      // Each channel 127.5, to the even 128; amount 2 gives 510, whose low
      // byte is 254.
      {"merge_colour", {0, 16777215, 0.5}, "n:8421504"},
      {"merge_color", {0, 16777215, 2}, "n:16711422"},
      {"merge_colour", {255, 65280, 0.25}, "n:16575"},
  };
  for (const Case& c : cases) EXPECT_EQ(Of(c.row, c.args), c.expected) << c.row << " " << c.args[0];
  // The direct form lets a red of 256 carry into green just as the named one does.
  EXPECT_EQ(Direct_MakeColourRgb(256, 0, 0), 256);
  EXPECT_EQ(Direct_MakeColourRgb(0, 0, 255), 16711680);
}

TEST_F(ColourRows, TheDrawAlphaIsAByteAndTheDrawColourKeepsIt) {
  Of("draw_set_alpha", {1.5});
  EXPECT_EQ(Of("draw_get_alpha", {}), "n:1");
  Of("draw_set_alpha", {0.5});
  // 0.5 * 255 is 127.5 and is cut to 127, so the alpha read back is slightly below 0.5. The
  // comparison is exact and needs the float division.
  EXPECT_EQ(CallValue("draw_get_alpha")->value.real, 127 / 255.0f);
  Of("draw_set_colour", {0x123456});
  EXPECT_EQ(Of("draw_get_color", {}), "n:1193046");
  // The alpha sits in the top byte above the colour. Setting a colour must leave that byte alone,
  // and reading the colour leaves it out.
  EXPECT_EQ(Draw_GetColour() >> 24, 127u);
  // Limited to 0 from below, as 1.5 was limited to 1 from above.
  Of("draw_set_alpha", {-3});
  EXPECT_EQ(Of("draw_get_colour", {}), "n:1193046");
  EXPECT_EQ(Of("draw_get_alpha", {}), "n:0");
}

TEST_F(ColourRows, BlendModesSetTheSameFactorsForColourAndAlpha) {
  struct Case {
    double mode;
    // The modes 7 and -1 get the same pair as mode 0, so a number without a mode of its own falls
    // back to 5 and 6.
    uint32_t source, destination;
  } cases[] = {{1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {0, 5, 6}, {7, 5, 6}, {-1, 5, 6}};
  for (const Case& c : cases) {
    Of("draw_set_blend_mode", {c.mode});
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SRCBLEND), c.source) << c.mode;
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_DESTBLEND), c.destination) << c.mode;
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SRCBLENDALPHA), c.source) << c.mode;
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_DESTBLENDALPHA), c.destination) << c.mode;
  }
  Direct_DrawSetBlendMode(1);
  // The loop ended with 6 in this state, so a 2 can come only from the direct call.
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_DESTBLEND), 2u);
  // Here the two factors are stored as given, without a lookup by mode, and again for both colour
  // and alpha.
  Of("draw_set_blend_mode_ext", {9, 11});
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SRCBLEND), 9u);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_DESTBLENDALPHA), 11u);
}

TEST_F(ColourRows, WriteMaskAlphaBlendAndAlphaTestStates) {
  // Red, green, blue and alpha give the bits 1, 2, 4 and 8. 0.6 counts as on, so the mask is 1 + 4
  // = 5; the next call gives 2 + 8 = 10.
  Of("draw_set_colour_write_enable", {1, 0, 0.6, 0});
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_COLOURWRITE), 5u);
  Of("draw_set_color_write_enable", {0, 1, 0, 1});
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_COLOURWRITE), 10u);
  Of("draw_enable_alphablend", {0});
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_BLEND), 0u);
  // The number is stored as it is and not reduced to 0 or 1.
  Of("Tavrin_EnableAlphaBlend", {3});
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_BLEND), 3u);
  // The alpha test is set only while a graphics device exists.
  Of("draw_set_alpha_test", {1});
  EXPECT_EQ(Of("draw_get_alpha_test", {}), "n:0");
  Of("draw_set_alpha_test_ref_value", {200});
  EXPECT_EQ(Of("draw_get_alpha_test_ref_value", {}), "n:200");
  // The reference value is not limited to a byte: -1 is kept as an unsigned 32-bit number and
  // reads back as 4294967295.
  Of("draw_set_alpha_test_ref_value", {-1});
  EXPECT_EQ(Of("draw_get_alpha_test_ref_value", {}), "n:4294967295");
}

}  // namespace
}  // namespace graphic_test
