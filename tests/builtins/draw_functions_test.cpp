// The drawing rows of the "Graphic.." family over the fake renderer: which
// frame each row draws, what the short forms fill in, the tiled forms' room
// area, the background rows in both formats, the refusals and reports, the
// direct-call forms and the vector-shape calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "data/background.h"
#include "graphic_fixture.h"
#include "render/draw_pass.h"

namespace graphic_test {
namespace {

const STexturePageEntry* Frame(int32_t sprite, int32_t frame) { return Sprite_Data(sprite)->m_pageEntries[frame]; }

constexpr double kWhite = 0xFFFFFF;

class DrawRows : public GraphicTest {
 protected:
  void SetUp() override {
    GraphicTest::SetUp();
    LoadResources();
    MakeSelf();
  }
  // The one draw made since the last call, by the service's name.
  FakeDrawCall OnlyCall() {
    EXPECT_EQ(renderer.calls.size(), 1u);
    FakeDrawCall call = renderer.calls.empty() ? FakeDrawCall{} : renderer.calls.back();
    renderer.calls.clear();
    return call;
  }
};

TEST_F(DrawRows, ANegativeSubImageIsTheInstancesImageIndexFlooredAndWrapped) {
  struct Case {
    float imageIndex;
    double subimg;
    int32_t frame;
  } cases[] = {{2.7f, -1, 2}, {5.0f, -1, 1}, {-0.5f, -1, 3}, {2.7f, 5, 1}, {0.0f, 6, 2}};
  for (const Case& c : cases) {
    self->image_index = c.imageIndex;
    Call("draw_sprite", {Num(kSpriteFour), Num(c.subimg), Num(10), Num(20)});
    const FakeDrawCall call = OnlyCall();
    EXPECT_EQ(call.name, "Graphics_DrawPageEntry");
    EXPECT_EQ(call.entry, Frame(kSpriteFour, c.frame)) << c.imageIndex << " " << c.subimg;
  }
  // The direct-call form truncates toward zero: -0.5 is frame 0.
  self->image_index = -0.5f;
  Direct_DrawSprite(self, kSpriteFour, -1, 10, 20);
  EXPECT_EQ(OnlyCall().entry, Frame(kSpriteFour, 0));
  // draw_sprite_pos takes its sub-image as given: -1 is the last frame.
  self->image_index = 2.7f;
  Call("draw_sprite_pos",
       {Num(kSpriteFour), Num(-1), Num(0), Num(0), Num(8), Num(0), Num(8), Num(8), Num(0), Num(8), Num(0.25)});
  const FakeDrawCall pos = OnlyCall();
  EXPECT_EQ(pos.entry, Frame(kSpriteFour, 3));
  EXPECT_EQ(pos.args, (std::vector<double>{0, 0, 8, 0, 8, 8, 0, 8, kWhite, 0.25}));
}

// The short forms draw in white with the draw alpha, whatever the draw
// colour; the long forms pass their own colour and alpha.
TEST_F(DrawRows, ShortFormsFillInWhiteAndTheDrawAlpha) {
  Call("draw_set_alpha", {Num(0.5)});
  Call("draw_set_colour", {Num(255)});
  const float alpha = renderer.drawAlpha;
  EnterRoom(416, 240);
  struct Case {
    const char* row;
    std::vector<double> args;
    const char* service;
    std::vector<double> expected;
  } cases[] = {
      {"draw_sprite_part",
       {kSpriteUV, 0, 1, 2, 3, 4, 5, 6},
       "Graphics_DrawPageEntryPart",
       {1, 2, 3, 4, 5, 6, 1, 1, 0, kWhite, alpha}},
      {"draw_sprite_part_ext",
       {kSpriteUV, 0, 1, 2, 3, 4, 5, 6, 2, 3, 99, 0.75},
       "Graphics_DrawPageEntryPart",
       {1, 2, 3, 4, 5, 6, 2, 3, 0, 99, 0.75}},
      {"draw_sprite_stretched",
       {kSpriteUV, 0, 5, 6, 64, 8},
       "Graphics_DrawPageEntryExt",
       {0, 0, 5, 6, 2, 0.5, 0, kWhite, alpha}},
      {"draw_sprite_stretched_ext",
       {kSpriteUV, 0, 5, 6, 64, 8, 99, 0.75},
       "Graphics_DrawPageEntryExt",
       {0, 0, 5, 6, 2, 0.5, 0, 99, 0.75}},
      {"draw_sprite_tiled",
       {kSpriteTile, 0, 3, 4},
       "Graphics_DrawPageEntryTiled",
       {0, 0, 3, 4, 1, 1, 1, 1, 0, 0, 416, 240, kWhite, alpha}},
      {"draw_sprite_tiled_ext",
       {kSpriteTile, 0, 3, 4, 2, 3, 99, 0.75},
       "Graphics_DrawPageEntryTiled",
       {0, 0, 3, 4, 2, 3, 1, 1, 0, 0, 416, 240, 99, 0.75}},
      {"draw_sprite_ext",
       {kSpriteUV, 0, 5, 6, 2, 3, 90, 99, 0.75},
       "Graphics_DrawPageEntryExt",
       {0, 0, 5, 6, 2, 3, static_cast<float>(M_PI / 2), 99, 0.75}},
      {"draw_sprite_general",
       {kSpriteUV, 0, 1, 2, 3, 4, 5, 6, 2, 3, 0, 10, 11, 12, 13, 0.75},
       "Graphics_DrawPageEntryGeneral",
       {1, 2, 3, 4, 5, 6, 2, 3, 0, 10, 11, 12, 13, 0.75}},
      {"draw_background_part",
       {kBackgroundGreen, 1, 2, 3, 4, 5, 6},
       "Graphics_DrawPageEntryPart",
       {1, 2, 3, 4, 5, 6, 1, 1, 0, kWhite, alpha}},
      {"draw_background_stretched",
       {kBackgroundGreen, 5, 6, 16, 4},
       "Graphics_DrawPageEntryExt",
       {0, 0, 5, 6, 2, 0.5, 0, kWhite, alpha}},
      {"draw_background_tiled",
       {kBackgroundGreen, 3, 4},
       "Graphics_DrawPageEntryTiled",
       {0, 0, 3, 4, 1, 1, 1, 1, 0, 0, 416, 240, kWhite, alpha}},
      {"draw_background_tiled_ext",
       {kBackgroundGreen, 3, 4, 2, 3, 99, 0.75},
       "Graphics_DrawPageEntryTiled",
       {0, 0, 3, 4, 2, 3, 1, 1, 0, 0, 416, 240, 99, 0.75}},
  };
  for (const Case& c : cases) {
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(Num(a));
    Call(c.row, args);
    const FakeDrawCall call = OnlyCall();
    EXPECT_EQ(call.name, c.service) << c.row;
    ASSERT_EQ(call.args.size(), c.expected.size()) << c.row;
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_NEAR(call.args[i], c.expected[i], 1e-6) << c.row << " argument " << i;
  }
  // The direct-call form of draw_sprite_ext draws alike.
  Direct_DrawSpriteExt(self, kSpriteUV, 0, 5, 6, 2, 3, 90, 99, 0.75f);
  const FakeDrawCall ext = OnlyCall();
  EXPECT_EQ(ext.name, "Graphics_DrawPageEntryExt");
  const std::vector<double> wanted = {0, 0, 5, 6, 2, 3, static_cast<float>(M_PI / 2), 99, 0.75};
  ASSERT_EQ(ext.args.size(), wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) EXPECT_NEAR(ext.args[i], wanted[i], 1e-6) << "argument " << i;
  EXPECT_TRUE(runtimeErrors.messages.empty()) << runtimeErrors.Last();
}

TEST_F(DrawRows, MissingResourcesAndRefusedKindsAreReportedAndDrawNothing) {
  const std::string noSprite = "Trying to draw non-existing sprite.";
  struct Case {
    const char* row;
    double sprite;
    std::string message;
  } cases[] = {
      {"draw_sprite", 7, noSprite},
      {"draw_sprite_ext", -1, noSprite},
      {"draw_sprite_tiled", 99, noSprite},
      {"collision_shape", 7, noSprite},
      {"draw_shape", 7, noSprite},
      {"draw_shape_string", 7, noSprite},
      {"draw_background", 3, "Trying to draw non-existing background."},
      {"draw_background_general", -1, "Trying to draw non-existing background."},
  };
  for (const Case& c : cases) {
    runtimeErrors.Clear();
    EXPECT_EQ(Call(c.row, {Num(c.sprite), Num(0), Num(0), Num(0)}), "undefined") << c.row;
    EXPECT_EQ(runtimeErrors.messages, std::vector<std::string>{c.message}) << c.row;
    EXPECT_FALSE(runtimeErrors.fatal.empty() || runtimeErrors.fatal[0]) << c.row;
  }
  // Frames drawn as bitmaps only: vector and skeleton sprites are refused by
  // the rows and drawn as nothing by the direct-call part form.
  CSprite* four = Sprite_Data(kSpriteFour);
  for (int32_t type : {int32_t{SPRITE_TYPE_VECTOR}, SPRITE_TYPE_SKELETON}) {
    four->m_type = type;
    const std::string kind = type == SPRITE_TYPE_VECTOR ? "vector sprites" : "skeleton based sprites";
    for (const char* row : {"draw_sprite_pos", "draw_sprite_part", "draw_sprite_part_ext", "draw_sprite_general"}) {
      runtimeErrors.Clear();
      Call(row,
           {Num(kSpriteFour), Num(0), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(1), Num(1), Num(1), Num(1)});
      EXPECT_EQ(runtimeErrors.Last(), std::string(row) + ": not supported for " + kind);
    }
    runtimeErrors.Clear();
    Direct_DrawSpritePart(self, kSpriteFour, 0, 0, 0, 8, 8, 0, 0);
    EXPECT_TRUE(runtimeErrors.messages.empty()) << runtimeErrors.Last();
  }
  four->m_type = SPRITE_TYPE_BITMAP;
  EXPECT_TRUE(renderer.calls.empty()) << renderer.calls.front().name;
}

// What the renderer saw as the drawn instance during the last ext draw.
CInstance* s_drawnInstance = nullptr;
decltype(SRenderServices::Graphics_DrawPageEntryExt) s_fakeEntryExt = nullptr;

TEST_F(DrawRows, DrawSelfDrawsTheInstanceAsItStandsAndPublishesIt) {
  self->sprite_index = kSpriteFour;
  self->image_index = 1.9f;
  self->x = 12;
  self->y = 34;
  self->image_xscale = 2;
  self->image_yscale = -1;
  self->image_angle = 180;
  self->image_blend = 0x123456;
  self->image_alpha = 0.25f;
  s_fakeEntryExt = g_RenderServices.Graphics_DrawPageEntryExt;
  s_drawnInstance = nullptr;
  g_RenderServices.Graphics_DrawPageEntryExt = [](const STexturePageEntry* e, float ox, float oy, float x, float y,
                                                  float xs, float ys, float a, uint32_t c, float alpha) {
    s_drawnInstance = g_CurrentDrawInstance;
    return s_fakeEntryExt(e, ox, oy, x, y, xs, ys, a, c, alpha);
  };
  for (bool direct : {false, true}) {
    if (direct) {
      Direct_DrawSelf(self);
    } else {
      EXPECT_EQ(Call("draw_self"), "undefined");
    }
    EXPECT_EQ(s_drawnInstance, self);
    EXPECT_EQ(g_CurrentDrawInstance, nullptr);
    const FakeDrawCall call = OnlyCall();
    EXPECT_EQ(call.entry, Frame(kSpriteFour, 1));
    EXPECT_EQ(call.args, (std::vector<double>{0, 0, 12, 34, 2, -1, static_cast<float>(M_PI), 0x123456, 0.25}));
  }
  // No sprite: reported, nothing drawn.
  self->sprite_index = -1;
  Call("draw_self");
  EXPECT_EQ(runtimeErrors.Last(), "Trying to draw non-existing sprite.");
  EXPECT_TRUE(renderer.calls.empty());
}

// With the layer format a background index names a sprite, whose frame 0 is
// drawn with the sprite operation.
class DrawRowsLayerFormat : public GraphicTest {
 protected:
  void SetUp() override {
    GraphicTest::SetUp();
    LoadResources(true);
  }
};

TEST_F(DrawRowsLayerFormat, BackgroundRowsDrawFrameZeroOfTheSprite) {
  Call("draw_background_ext", {Num(kSpriteFour), Num(5), Num(6), Num(1), Num(1), Num(0), Num(7), Num(1)});
  ASSERT_EQ(renderer.calls.size(), 1u);
  EXPECT_EQ(renderer.calls[0].entry, Frame(kSpriteFour, 0));
  EXPECT_EQ(renderer.calls[0].args[7], 7);
  Call("draw_background", {Num(9), Num(0), Num(0)});
  EXPECT_EQ(runtimeErrors.Last(), "Trying to draw non-existing background.");
}

TEST_F(DrawRows, CollisionShapeAnswersABoolAndShapesReachTheSprite) {
  // A bitmap sprite has no shapes: no point is inside one.
  EXPECT_EQ(Call("collision_shape", {Num(kSpriteFour), Num(1), Num(0), Num(0), Num(0), Num(1), Num(1), Num(2), Num(2)}),
            "b:0");
  EXPECT_EQ(Call("draw_shape_string", {Num(kSpriteFour), Num(0), Str("text"), Num(0), Num(0), Num(1), Num(1), Num(0),
                                       Num(0), Num(0), Num(1)}),
            "undefined");
  EXPECT_TRUE(runtimeErrors.messages.empty()) << runtimeErrors.Last();
}

}  // namespace
}  // namespace graphic_test
