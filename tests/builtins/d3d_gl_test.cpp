// The legacy 3-D lights of the "3D.." family on the real GL device: a block
// lit by the ambient colour and a slanted directional light, its front face
// read back and compared with the lighting formula.
#include <gtest/gtest.h>

#include <cmath>

#include "builtins/d3d_functions.h"
#include "graphic_gl_fixture.h"
#include "render/d3d_transforms.h"
#include "render/shaders.h"

namespace graphic_test {
namespace {

class D3DLightGL : public GraphicGL {
 protected:
  void SetUp() override {
    GraphicGL::SetUp();
    if (HasFatalFailure()) return;
    Function_3D_Init();
  }
  void TearDown() override {
    Call("d3d_light_enable", {Num(0), Num(0)});
    Call("d3d_set_lighting", {Num(0)});
    Call("d3d_end");
    Graphics_Flush();
    g_LightState = SLightState{};
    GraphicGL::TearDown();
  }
  static int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }
};

TEST_F(D3DLightGL, ALitBlockShowsAmbientPlusTheLightAlongItsNormal) {
  Call("d3d_start");
  Call("d3d_set_culling", {Num(0)});
  Call("d3d_transform_set_identity");
  // The camera at (32, 24, -64) looking along +z at the room rectangle.
  Call("d3d_set_projection_perspective", {Num(0), Num(0), Num(64), Num(48), Num(0)});
  Call("draw_set_colour", {Num(0xFFFFFF)});
  // Ambient: red 0x40, green 0x20, blue 0x10; the light: grey 0x80 shining
  // along (1, 0, 2), onto the front face (normal (0, 0, -1)) at a slant.
  Call("d3d_light_define_ambient", {Num(0x102040)});
  Call("d3d_light_define_direction", {Num(0), Num(1), Num(0), Num(2), Num(0x808080)});
  Call("d3d_light_enable", {Num(0), Num(1)});
  Call("d3d_set_lighting", {Num(1)});
  Call("d3d_draw_block", {Num(24), Num(16), Num(-20), Num(40), Num(32), Num(-10), Num(-1), Num(1), Num(1)});
  const uint32_t centre = Pixel(32, 24);
  const float cosine = 2.0f / std::sqrt(5.0f);
  const float light = 128.0f / 255.0f * cosine;
  const int ambient[3] = {0x10, 0x20, 0x40};  // blue, green, red from bit 0 of the device form
  for (int i = 0; i < 3; ++i) {
    const int expected = static_cast<int>((ambient[i] / 255.0f + light) * 255.0f + 0.5f);
    EXPECT_NEAR(Channel(centre, 8 * i), expected, 2) << std::hex << centre;
  }
  // Off again: the draw colour as it is (the primitives mark vertices that
  // follow the draw colour in blue's lowest bit).
  Call("d3d_set_lighting", {Num(0)});
  Call("d3d_draw_block", {Num(24), Num(16), Num(-20), Num(40), Num(32), Num(-10), Num(-1), Num(1), Num(1)});
  EXPECT_EQ(Pixel(32, 24) | 1u, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace graphic_test
