// The "Graphic.." family through the real renderer on SDL's offscreen GL
// device: frames chosen by the sub-image rules, the draw alpha and colour of
// the short forms, the tiled form over the room, draw_self without a
// sprite, aligned text in a font of known metrics and the blend modes, read
// back from the back buffer; and the texture rows over the real texture
// table (handles, texture coordinates, queries, sampling, the scale check).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/background.h"
#include "builtins/builtins.h"
#include "core/memory_manager.h"
#include "data/bitmap32.h"
#include "data/sprite.h"
#include "graphic_gl_fixture.h"
#include "render/readback.h"
#include "render/textures.h"

namespace graphic_test {
namespace {

// ------------------------------------------------------------ drawing

TEST_F(GraphicGL, SubImagesDrawTheFramesTheRulesPick) {
  self->image_index = 2.7f;
  DrawSprite(kSpriteFour, -1, 0, 0);
  self->image_index = 5.0f;
  DrawSprite(kSpriteFour, -1, 10, 0);
  DrawSprite(kSpriteFour, 5, 20, 0);
  // draw_sprite_pos: -1 is the last frame, whatever the instance's index.
  Call("draw_sprite_pos",
       {Num(kSpriteFour), Num(-1), Num(30), Num(0), Num(38), Num(0), Num(38), Num(8), Num(30), Num(8), Num(1)});
  EXPECT_EQ(Pixel(4, 4), kFrameColours[2]);
  EXPECT_EQ(Pixel(14, 4), kFrameColours[1]);
  EXPECT_EQ(Pixel(24, 4), kFrameColours[1]);
  EXPECT_EQ(Pixel(34, 4), kFrameColours[3]);
  EXPECT_EQ(Pixel(9, 4), kBlack);
}

TEST_F(GraphicGL, TheShortFormsUseTheDrawAlphaButNotTheDrawColour) {
  Call("draw_set_alpha", {Num(0.5)});
  Call("draw_set_colour", {Num(0x0000FF)});
  DrawSprite(kSpriteFour, 3, 0, 0);
  Call("draw_sprite_part", {Num(kSpriteFour), Num(3), Num(0), Num(0), Num(8), Num(8), Num(10), Num(0)});
  // The long form takes its own colour and alpha: white tinted red, opaque.
  Call("draw_sprite_ext", {Num(kSpriteFour), Num(3), Num(20), Num(0), Num(1), Num(1), Num(0), Num(0x0000FF), Num(1)});
  for (int32_t x : {4, 14}) {
    const uint32_t p = Pixel(x, 4);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(Channel(p, c), 127, 1) << std::hex << p << " at " << std::dec << x;
  }
  EXPECT_EQ(Pixel(24, 4), 0xFFFF0000u);
}

TEST_F(GraphicGL, DrawSelfWithoutASpriteReportsAndDrawsNothing) {
  self->sprite_index = -1;
  Call("draw_self");
  EXPECT_EQ(runtimeErrors.messages, std::vector<std::string>{"Trying to draw non-existing sprite."});
  for (uint32_t p : Pixels(0, 0, Width(), Height())) ASSERT_EQ(p, kBlack);
  // With a sprite it draws its frame at its place.
  self->sprite_index = kSpriteFour;
  self->image_index = 1;
  self->x = 40;
  self->y = 20;
  Call("draw_self");
  EXPECT_EQ(Pixel(44, 24), kFrameColours[1]);
}

TEST_F(GraphicGL, TextIsPlacedByTheAlignments) {
  Call("draw_set_font", {Num(kFontBlock)});
  Call("draw_set_colour", {Num(0xFFFFFF)});
  // "X" is a white block 8 wide and 16 high.
  struct Case {
    double halign, valign;
    int32_t left, top;  // of the block drawn at (32, 24)
  } cases[] = {{0, 0, 32, 24}, {1, 0, 28, 24}, {2, 0, 24, 24}, {0, 2, 32, 8}, {2, 1, 24, 16}};
  for (const Case& c : cases) {
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    Call("draw_set_halign", {Num(c.halign)});
    Call("draw_set_valign", {Num(c.valign)});
    Call("draw_text", {Num(32), Num(24), Str("X")});
    const std::string where = std::to_string(c.halign) + " " + std::to_string(c.valign);
    EXPECT_EQ(Pixel(c.left, c.top), 0xFFFFFFFFu) << where;
    EXPECT_EQ(Pixel(c.left + 7, c.top + 15), 0xFFFFFFFFu) << where;
    EXPECT_EQ(Pixel(c.left - 1, c.top), kBlack) << where;
    EXPECT_EQ(Pixel(c.left + 8, c.top), kBlack) << where;
    EXPECT_EQ(Pixel(c.left, c.top - 1), kBlack) << where;
    EXPECT_EQ(Pixel(c.left, c.top + 16), kBlack) << where;
  }
}

TEST_F(GraphicGL, BlendModesOneAndThreeOverAKnownBackground) {
  // Background red 0x40, green 0x60, blue 0x80; the green frame on top.
  struct Case {
    double mode;
    uint32_t expected;
  } cases[] = {{1, 0xFF40FF80}, {3, 0xFF400080}, {0, 0xFF00FF00}};
  for (const Case& c : cases) {
    Graphics_Clear(0xFF806040, 1.0f, 0, 7);
    Call("draw_set_blend_mode", {Num(c.mode)});
    DrawSprite(kSpriteFour, 1, 0, 0);
    const uint32_t p = Pixel(4, 4);
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(Channel(p, channel), Channel(c.expected, channel), 1) << "mode " << c.mode << ": " << std::hex << p;
  }
}

// A 416 x 240 room inside a larger back buffer.
class GraphicGLRoom : public GraphicGL {
 protected:
  int32_t Width() const override { return 448; }
  int32_t Height() const override { return 272; }
};

TEST_F(GraphicGLRoom, TheTiledFormCoversTheRoomInWhateverView) {
  EnterRoom(416, 240);
  // spr_tile: 16 wide, the left half cyan, the right yellow; drawn from
  // (3, 5) its columns start at x = 3 + 16k in the room.
  auto expected = [](float roomX) {
    const int32_t column = ((static_cast<int32_t>(std::floor(roomX)) - 3) % 16 + 16) % 16;
    return column < 8 ? kCyan : kYellow;
  };
  struct Shown {
    float x, y, w, h;  // view of the room, shown in the 416 x 240 port at (0, 0)
  } views[] = {{0, 0, 416, 240}, {96, 40, 208, 120}};
  for (const Shown& v : views) {
    View(0, 0, static_cast<float>(Width()), static_cast<float>(Height()), 0, 0, Width(), Height());
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    View(v.x, v.y, v.w, v.h, 0, 0, 416, 240);
    Call("draw_sprite_tiled", {Num(kSpriteTile), Num(0), Num(3), Num(5)});
    const std::vector<uint32_t> pixels = Pixels(0, 0, Width(), Height());
    int wrong = 0;
    for (int32_t py = 0; py < Height(); ++py) {
      for (int32_t px = 0; px < Width(); ++px) {
        const uint32_t got = pixels[size_t(py) * size_t(Width()) + size_t(px)];
        const bool inside = px < 416 && py < 240;
        // The pixel's centre in room coordinates.
        const float roomX = v.x + (static_cast<float>(px) + 0.5f) * v.w / 416.0f;
        const uint32_t want = inside ? expected(roomX) : kBlack;
        if (got != want && ++wrong <= 3)
          ADD_FAILURE() << "view " << v.x << ": " << px << ", " << py << std::hex << " " << got;
      }
    }
    EXPECT_EQ(wrong, 0) << "view " << v.x;
  }
}

// ------------------------------------------------------------ textures

// A handle value as scripts pass it back.
SValue Handle(const TestValue& result) { return MakePtr(result.value.ptr); }

std::vector<double> Reals(const TestValue& result) {
  std::vector<double> out;
  if (Value_Kind(&result.value) != VALUE_ARRAY || result.value.arr->rowCount < 1) return out;
  const SArrayRow& row = result.value.arr->rows[0];
  for (int32_t i = 0; i < row.length; ++i) out.push_back(row.values[i].real);
  return out;
}

TEST_F(GraphicGL, TextureCoordinatesOfFramesBackgroundsFontsAndHandles) {
  EXPECT_EQ(Reals(*CallValue("sprite_get_uvs", {Num(kSpriteUV), Num(0)})),
            (std::vector<double>{0.25, 0.125, 0.375, 0.1875, 0, 0, 1, 1}));
  EXPECT_EQ(Reals(*CallValue("texture_get_uvs", {Num(-1)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  const std::unique_ptr<TestValue> uv = CallValue("sprite_get_texture", {Num(kSpriteUV), Num(0)});
  ASSERT_EQ(Value_Kind(&uv->value), VALUE_PTR);
  EXPECT_EQ(Reals(*CallValue("texture_get_uvs", {Handle(*uv)})),
            (std::vector<double>{0.25, 0.125, 0.375, 0.1875, 0, 0, 1, 1}));
  EXPECT_EQ(Reals(*CallValue("background_get_uvs", {Num(kBackgroundGreen), Num(5)})),
            (std::vector<double>{8.0 / 256, 0, 16.0 / 256, 8.0 / 256, 0, 0, 1, 1}));
  EXPECT_EQ(Reals(*CallValue("font_get_uvs", {Num(kFontBlock), Num(0)})),
            (std::vector<double>{0, 0.25, 8.0 / 256, 80.0 / 256}));
  // The frame is wrapped; a negative sub-image is the instance's index.
  const std::unique_ptr<TestValue> last = CallValue("sprite_get_texture", {Num(kSpriteFour), Num(7)});
  EXPECT_EQ(last->value.ptr, Sprite_Data(kSpriteFour)->m_pageEntries[3]);
  self->image_index = 1.9f;
  EXPECT_EQ(CallValue("sprite_get_texture", {Num(kSpriteFour), Num(-1)})->value.ptr,
            Sprite_Data(kSpriteFour)->m_pageEntries[1]);
  EXPECT_EQ(CallValue("background_get_texture", {Num(kBackgroundGreen)})->value.ptr,
            Sprite_Data(kSpriteFour)->m_pageEntries[1]);
  EXPECT_EQ(Call("sprite_get_uvs", {Num(9), Num(0)}), "undefined");
  EXPECT_EQ(Call("font_get_texture", {Num(9)}), "undefined");
  EXPECT_EQ(runtimeErrors.messages, (std::vector<std::string>{"Trying to get texture from non-existing sprite.",
                                                              "trying to get texture from non-existing font"}));
}

// A forged handle, or one whose background is gone, is refused and never
// read through.
TEST_F(GraphicGL, HandlesThatNameNothingAreIllegalTextures) {
  const int32_t added = Background_AddEmpty();
  Background_Data(added)->CreateFilled(4, 4, 0x00FF00, false);
  const std::unique_ptr<TestValue> own = CallValue("background_get_texture", {Num(added)});
  EXPECT_EQ(Reals(*CallValue("texture_get_uvs", {Handle(*own)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  Background_Delete(added);
  int forged = 0;
  for (SValue h : {Handle(*own), MakePtr(reinterpret_cast<void*>(intptr_t{0x12345678})), Num(1e9)}) {
    ++forged;
    runtimeErrors.Clear();
    SValue copy = h;
    EXPECT_EQ(Call("texture_get_uvs", {copy}), "undefined") << forged;
    EXPECT_EQ(runtimeErrors.Last(), "Illegal texture supplied.") << forged;
    EXPECT_EQ(Call("texture_exists", {h}), "n:0") << forged;
    EXPECT_EQ(Call("texture_get_width", {h}), "n:1") << forged;
  }
}

TEST_F(GraphicGL, TextureQueriesAnswerForLoadedTextureIdsOnly) {
  const int32_t page = TXTR_PageTexture(0);
  const std::unique_ptr<TestValue> frame = CallValue("sprite_get_texture", {Num(kSpriteUV), Num(0)});
  EXPECT_EQ(Call("texture_exists", {Num(page)}), "n:1");
  EXPECT_EQ(Call("texture_exists", {Handle(*frame)}), "n:0");
  EXPECT_EQ(Call("texture_exists", {Num(g_Textures.count)}), "n:0");
  EXPECT_EQ(Call("texture_get_width", {Handle(*frame)}), "n:1");
  // A texture made from pixels is a power of two: 24 x 8 lies on 32 x 8.
  const std::vector<uint32_t> pixels(24 * 8, 0xFFFFFFFF);
  const int32_t small = Texture_CreateFromPixels(24, 8, pixels.data(), static_cast<uint32_t>(pixels.size() * 4));
  EXPECT_EQ(Call("texture_get_width", {Num(small)}), "n:0.75");
  EXPECT_EQ(Call("texture_get_height", {Num(small)}), "n:1");
  EXPECT_EQ(Call("texture_get_width", {Num(-1)}), "n:1");
}

TEST_F(GraphicGL, SamplingScaleCornerIdsAndFlushes) {
  Call("texture_set_interpolation", {Num(1)});
  Call("texture_set_repeat", {Num(0)});
  Call("texture_set_interpolation_ext", {Num(2), Num(0)});
  Call("texture_set_repeat_ext", {Num(1), Num(1)});
  const GPUState before = g_GPUState;
  Call("texture_set_interpolation_ext", {Num(9), Num(0)});
  Call("texture_set_repeat_ext", {Num(-1), Num(1)});
  EXPECT_EQ(std::memcmp(before.sampler, g_GPUState.sampler, sizeof before.sampler), 0);
  for (int32_t stage = 0; stage < 8; ++stage) {
    EXPECT_EQ(GPUState_GetSamplerState(stage, GPU_SS_MAGFILTER), stage == 2 ? 0u : 1u) << stage;
    EXPECT_EQ(GPUState_GetSamplerState(stage, GPU_SS_ADDRESSU), stage == 1 ? 0u : 1u) << stage;
  }
  // With a device the alpha test is set.
  Call("draw_set_alpha_test", {Num(1)});
  EXPECT_EQ(Call("draw_get_alpha_test"), "n:1");
  Call("shader_enable_corner_id", {Num(1)});
  EXPECT_TRUE(g_RenderState.cornerIds);

  Call("texture_global_scale", {Num(4)});
  EXPECT_TRUE(runtimeErrors.messages.empty()) << runtimeErrors.Last();
  EXPECT_EQ(g_TextureGlobalScale, 4);
  for (double bad : {3.0, 0.0, -2.0}) {
    runtimeErrors.Clear();
    Call("texture_global_scale", {Num(bad)});
    EXPECT_EQ(runtimeErrors.Last(),
              "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)")
        << bad;
  }
  EXPECT_EQ(Call("draw_flush"), "n:0");
  EXPECT_EQ(Call("draw_texture_flush"), "n:0");
}

// ------------------------------------------------------ screen grabs

// The resource rows that grab the screen, over the same device.
class ScreenGrabGL : public GraphicGL {
 protected:
  void SetUp() override {
    GraphicGL::SetUp();
    Resource_InitFunctions();
  }
  // A call's numeric result.
  double Number(const char* name, std::vector<SValue> args = {}) {
    return CallValue(name, std::move(args))->value.real;
  }
  // The screen's pixel as a grab reads it.
  static uint32_t ScreenPixel(int32_t x, int32_t y) {
    int32_t w = 1, h = 1;
    uint32_t* pixel = Graphics_ReadScreenPixels(64, 48, x, y, &w, &h);
    const uint32_t value = pixel != nullptr ? *pixel : 0;
    if (pixel != nullptr) VD_FREE(pixel);
    return value;
  }
};

TEST_F(ScreenGrabGL, SpritesAndBackgroundsFromTheScreenTakeItsPixels) {
  Graphics_Clear(0xFF112233, 1.0f, 0, 7);
  const double s =
      Number("sprite_create_from_screen", {Num(0), Num(0), Num(5), Num(3), Num(0), Num(0), Num(2), Num(1)});
  ASSERT_GE(s, 0);
  const CSprite* sprite = Sprite_Data(static_cast<int32_t>(s));
  ASSERT_EQ(sprite->m_frameCount, 1);
  EXPECT_EQ(Number("sprite_get_width", {Num(s)}), 5);
  EXPECT_EQ(Number("sprite_get_height", {Num(s)}), 3);
  EXPECT_EQ(Number("sprite_get_xoffset", {Num(s)}), 2);
  EXPECT_EQ(Number("sprite_get_precise", {Num(s)}), 1);
  EXPECT_EQ(sprite->m_bitmaps[0]->GetPixelsPtr()[0], ScreenPixel(0, 0));
  // A larger grab is brought to the sprite's size.
  Call("sprite_add_from_screen", {Num(s), Num(0), Num(0), Num(9), Num(9), Num(0), Num(0)});
  EXPECT_EQ(Number("sprite_get_number", {Num(s)}), 2);
  EXPECT_EQ(Number("sprite_get_width", {Num(s)}), 5);
  // A rectangle from outside the screen is cut to its part inside; one
  // wholly outside grabs nothing, and the empty sprite is still the result.
  const double cut =
      Number("sprite_create_from_screen", {Num(-10), Num(-10), Num(50), Num(50), Num(0), Num(0), Num(0), Num(0)});
  EXPECT_EQ(Number("sprite_get_width", {Num(cut)}), 50);
  const double none =
      Number("sprite_create_from_screen", {Num(64), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0), Num(0)});
  EXPECT_EQ(Number("sprite_get_number", {Num(none)}), 0);
  const double b = Number("background_create_from_screen", {Num(1), Num(1), Num(4), Num(2), Num(0), Num(0)});
  EXPECT_EQ(Number("background_get_width", {Num(b)}), 4);
  EXPECT_EQ(Number("background_get_height", {Num(b)}), 2);
}

}  // namespace
}  // namespace graphic_test
