// The drawing rows of the "Graphic.." family, each drawing compared with
// what the renderer's drawer draws for the arguments the row should pass:
// which frame each row draws, what the short forms fill in, the tiled
// forms, the background rows in both formats, the refusals and reports, the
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

// Indexes the frame array directly, without wrapping or a range check, so callers pass the frame
// they expect after wrapping: 3 for the last of four, not -1.
const STexturePageEntry* Frame(int32_t sprite, int32_t frame) { return Sprite_Data(sprite)->m_pageEntries[frame]; }

constexpr double kWhite = 0xFFFFFF;

// Draws what a call of the renderer's page-entry drawer `name` with these
// arguments (after the entry, in order) draws.
void DrawAs(const std::string& name, const STexturePageEntry* e, const std::vector<double>& d) {
  // The floats serve positions, scales, angles and alpha. Colours are read from the doubles
  // instead, since a float holds whole numbers exactly only up to 2^24.
  std::vector<float> a(d.begin(), d.end());
  // Neither this nor a[] checks the index, so a list must be as long as its branch reads. The
  // general form reads up to a[13] and needs fourteen values.
  const auto c = [&](size_t i) { return static_cast<uint32_t>(d[i]); };
  if (name == "Graphics_DrawPageEntry") {
    Graphics_DrawPageEntry(e, a[0], a[1]);
  } else if (name == "Graphics_DrawPageEntryExt") {
    Graphics_DrawPageEntryExt(e, a[0], a[1], a[2], a[3], a[4], a[5], a[6], c(7), a[8]);
  } else if (name == "Graphics_DrawPageEntryPart") {
    Graphics_DrawPageEntryPart(e, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], c(9), a[10]);
  } else if (name == "Graphics_DrawPageEntryGeneral") {
    Graphics_DrawPageEntryGeneral(e, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], c(9), c(10), c(11), c(12),
                                  a[13]);
  } else if (name == "Graphics_DrawPageEntryTiled") {
    // Entries 6 and 7 are flags kept as numbers in the list; any nonzero value turns one on.
    Graphics_DrawPageEntryTiled(e, a[0], a[1], a[2], a[3], a[4], a[5], d[6] != 0, d[7] != 0, c(8), a[9]);
  } else if (name == "Graphics_DrawPageEntryPos") {
    Graphics_DrawPageEntryPos(e, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], c(8), a[9]);
  } else {
    // A misspelt name draws nothing. Failing here names the cause, where the comparison in
    // ExpectDrawsAs would only show two drawings that differ.
    ADD_FAILURE() << "no drawer " << name;
  }
}

class DrawRows : public GraphicTest {
 protected:
  void SetUp() override {
    GraphicTest::SetUp();
    LoadResources();
    // The tests set fields through self and hand it to the direct-call forms, so it has to exist
    // before a test body starts.
    MakeSelf();
  }
  // `draw` drew something, and what the drawer `name` draws of the entry
  // with these arguments.
  void ExpectDrawsAs(const std::function<void()>& draw, const std::string& name, const STexturePageEntry* entry,
                     const std::vector<double>& args, const std::string& what) {
    // The row draws first and the drawer second, under the same draw state, so a difference can
    // come only from the frame or the arguments the row passed on.
    const Drawing drawn = DrawnBy(draw);
    // Without this check a row that draws nothing would pass whenever the drawer also drew
    // nothing, since two empty drawings are equal.
    EXPECT_FALSE(drawn.empty()) << what;
    EXPECT_EQ(drawn, DrawnBy([&] { DrawAs(name, entry, args); })) << what << ": " << name;
  }
  // The sprite's top-left corner for a draw at (x, y).
  static std::vector<double> Corner(int32_t sprite, double x, double y) {
    // The plain drawer takes only a position, so the origin is subtracted here. The extended
    // drawer is given the origin as its first two arguments instead.
    const CSprite* s = Sprite_Data(sprite);
    return {x - s->m_originX, y - s->m_originY};
  }
};

TEST_F(DrawRows, ANegativeSubImageIsTheInstancesImageIndexFlooredAndWrapped) {
  // The sprite has four frames. Image index 2.7 floors to 2, 5.0 wraps to 1, and -0.5 floors to -1
  // and wraps to 3. A sub-image of 0 or more is wrapped itself, 5 to 1 and 6 to 2, and the image
  // index is ignored.
  struct Case {
    float imageIndex;
    double subimg;
    int32_t frame;
  } cases[] = {{2.7f, -1, 2}, {5.0f, -1, 1}, {-0.5f, -1, 3}, {2.7f, 5, 1}, {0.0f, 6, 2}};
  const std::vector<double> corner = Corner(kSpriteFour, 10, 20);
  for (const Case& c : cases) {
    self->image_index = c.imageIndex;
    ExpectDrawsAs(
        [&] {
          Call("draw_sprite", {Num(kSpriteFour), Num(c.subimg), Num(10), Num(20)});
        },
        "Graphics_DrawPageEntry", Frame(kSpriteFour, c.frame), corner,
        std::to_string(c.imageIndex) + " " + std::to_string(c.subimg));
  }
  // The direct-call form truncates toward zero: -0.5 is frame 0.
  self->image_index = -0.5f;
  ExpectDrawsAs([&] { Direct_DrawSprite(self, kSpriteFour, -1, 10, 20); }, "Graphics_DrawPageEntry",
                Frame(kSpriteFour, 0), corner, "direct");
  // draw_sprite_pos takes its sub-image as given: -1 is the last frame.
  self->image_index = 2.7f;
  // The image index of 2.7 would select frame 2 if the row used it, so frame 3 shows that -1
  // itself was wrapped. The eight coordinates go through unchanged, and white is filled in before
  // the alpha.
  ExpectDrawsAs(
      [&] {
        Call("draw_sprite_pos",
             {Num(kSpriteFour), Num(-1), Num(0), Num(0), Num(8), Num(0), Num(8), Num(8), Num(0), Num(8), Num(0.25)});
      },
      "Graphics_DrawPageEntryPos", Frame(kSpriteFour, 3), {0, 0, 8, 0, 8, 8, 0, 8, kWhite, 0.25}, "draw_sprite_pos");
}

// The short forms draw in white with the draw alpha, whatever the draw
// colour; the long forms pass their own colour and alpha.
TEST_F(DrawRows, ShortFormsFillInWhiteAndTheDrawAlpha) {
  // Half alpha and a colour other than white make a mistake visible: a row that took the draw
  // colour, or drew opaque, would not match the table.
  Call("draw_set_alpha", {Num(0.5)});
  Call("draw_set_colour", {Num(255)});
  // Read back rather than written as 0.5, so the expected values use the alpha the draw state
  // really holds.
  const float alpha = Draw_GetAlpha();
  EnterRoom(416, 240);
  struct Case {
    const char* row;
    // The arguments of the built-in as a script would pass them. The first is the resource index;
    // for sprite rows the second is the sub-image.
    std::vector<double> args;
    const char* service;
    // What the drawer gets after the entry. Stretched sizes become scales: 64 by 8 gives 2 and 0.5
    // on a sprite of 32 by 16, and 16 by 4 gives the same on a background of 8 by 8. Angles turn
    // from degrees to radians, 90 to half of pi.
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
       {0, 0, 3, 4, 1, 1, 1, 1, kWhite, alpha}},
      {"draw_sprite_tiled_ext",
       {kSpriteTile, 0, 3, 4, 2, 3, 99, 0.75},
       "Graphics_DrawPageEntryTiled",
       {0, 0, 3, 4, 2, 3, 1, 1, 99, 0.75}},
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
       {0, 0, 3, 4, 1, 1, 1, 1, kWhite, alpha}},
      {"draw_background_tiled_ext",
       {kBackgroundGreen, 3, 4, 2, 3, 99, 0.75},
       "Graphics_DrawPageEntryTiled",
       {0, 0, 3, 4, 2, 3, 1, 1, 99, 0.75}},
  };
  for (const Case& c : cases) {
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(Num(a));
    const int32_t index = static_cast<int32_t>(c.args[0]);
    // Background rows take no sub-image, so their second argument is already a coordinate and must
    // not be used as a frame. A background has a single page entry.
    const STexturePageEntry* entry = std::string(c.row).starts_with("draw_background")
                                         ? Background_Data(index)->m_pageEntry
                                         : Frame(index, static_cast<int32_t>(c.args[1]));
    ExpectDrawsAs([&] { Call(c.row, args); }, c.service, entry, c.expected, c.row);
  }
  // The direct-call form of draw_sprite_ext draws alike.
  ExpectDrawsAs([&] { Direct_DrawSpriteExt(self, kSpriteUV, 0, 5, 6, 2, 3, 90, 99, 0.75f); },
                "Graphics_DrawPageEntryExt", Frame(kSpriteUV, 0),
                {0, 0, 5, 6, 2, 3, static_cast<float>(M_PI / 2), 99, 0.75}, "Direct_DrawSpriteExt");
  // Checked once for the whole table and the direct call: none of them may have reported an error
  // along the way.
  EXPECT_TRUE(runtimeErrors.messages.empty()) << runtimeErrors.Last();
}

TEST_F(DrawRows, MissingResourcesAndRefusedKindsAreReportedAndDrawNothing) {
  const std::string noSprite = "Trying to draw non-existing sprite.";
  // The indices name no loaded resource. Here -1 is the resource index, not a sub-image, so it
  // does not fall back to anything of the instance.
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
    // Cleared for each row so that the comparison with a one-element list proves the message came
    // exactly once.
    runtimeErrors.Clear();
    // Four arguments are passed to every row, though some take more: the missing resource ends the
    // call whatever the others hold.
    EXPECT_EQ(Call(c.row, {Num(c.sprite), Num(0), Num(0), Num(0)}), "undefined") << c.row;
    EXPECT_EQ(runtimeErrors.messages, std::vector<std::string>{c.message}) << c.row;
    // The emptiness test comes first so that fatal[0] is read only when an entry exists. The line
    // asks for a recorded report that is not fatal.
    EXPECT_FALSE(runtimeErrors.fatal.empty() || runtimeErrors.fatal[0]) << c.row;
  }
  // Frames drawn as bitmaps only: vector and skeleton sprites are refused by
  // the rows and drawn as nothing by the direct-call part form.
  CSprite* four = Sprite_Data(kSpriteFour);
  for (int32_t type : {int32_t{SPRITE_TYPE_VECTOR}, SPRITE_TYPE_SKELETON}) {
    // Only the type of the loaded sprite changes and its bitmap frames stay, so the refusal has to
    // follow from the type alone.
    four->m_type = type;
    const std::string kind = type == SPRITE_TYPE_VECTOR ? "vector sprites" : "skeleton based sprites";
    for (const char* row : {"draw_sprite_pos", "draw_sprite_part", "draw_sprite_part_ext", "draw_sprite_general"}) {
      runtimeErrors.Clear();
      // One argument list serves all four rows although they take different numbers of arguments,
      // because the type decides the outcome.
      Call(row,
           {Num(kSpriteFour), Num(0), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(1), Num(1), Num(1), Num(1)});
      EXPECT_EQ(runtimeErrors.Last(), std::string(row) + ": not supported for " + kind);
    }
    runtimeErrors.Clear();
    Direct_DrawSpritePart(self, kSpriteFour, 0, 0, 0, 8, 8, 0, 0);
    EXPECT_TRUE(runtimeErrors.messages.empty()) << runtimeErrors.Last();
  }
  // Undoes the change made in the loop, which altered the loaded sprite itself and not a copy.
  four->m_type = SPRITE_TYPE_BITMAP;
  // One check covers every refused call above, as none of them may leave anything drawn.
  EXPECT_TRUE(TakeDrawing().empty());
}

TEST_F(DrawRows, DrawSelfDrawsTheInstanceAsItStandsAndPublishesIt) {
  // The fields get values that differ from one another, so swapped arguments would show. The index
  // 1.9 floors to frame 1, and 180 degrees reaches the drawer as pi.
  self->sprite_index = kSpriteFour;
  self->image_index = 1.9f;
  self->x = 12;
  self->y = 34;
  self->image_xscale = 2;
  self->image_yscale = -1;
  self->image_angle = 180;
  self->image_blend = 0x123456;
  self->image_alpha = 0.25f;
  for (bool direct : {false, true}) {
    ExpectDrawsAs(
        [&] {
          if (direct) {
            Direct_DrawSelf(self);
          } else {
            EXPECT_EQ(Call("draw_self"), "undefined");
          }
        },
        "Graphics_DrawPageEntryExt", Frame(kSpriteFour, 1),
        {0, 0, 12, 34, 2, -1, static_cast<float>(M_PI), 0x123456, 0.25}, direct ? "direct" : "draw_self");
    // The global must be null again after either form, so that no instance stays published once
    // its draw has ended.
    EXPECT_EQ(g_CurrentDrawInstance, nullptr);
  }
  // No sprite: reported, nothing drawn.
  self->sprite_index = -1;
  Call("draw_self");
  EXPECT_EQ(runtimeErrors.Last(), "Trying to draw non-existing sprite.");
  EXPECT_TRUE(TakeDrawing().empty());
}

// With the layer format a background index names a sprite, whose frame 0 is
// drawn with the sprite operation.
class DrawRowsLayerFormat : public GraphicTest {
 protected:
  void SetUp() override {
    GraphicTest::SetUp();
    // The argument selects the layer format. Unlike DrawRows, this fixture makes no self.
    LoadResources(true);
  }
};

TEST_F(DrawRowsLayerFormat, BackgroundRowsDrawFrameZeroOfTheSprite) {
  const Drawing drawn = DrawnBy([&] {
    Call("draw_background_ext", {Num(kSpriteFour), Num(5), Num(6), Num(1), Num(1), Num(0), Num(7), Num(1)});
  });
  const CSprite* four = Sprite_Data(kSpriteFour);
  // ExpectDrawsAs belongs to DrawRows, so its guard against two empty drawings is repeated here.
  EXPECT_FALSE(drawn.empty());
  // The origin passed is the sprite's own, and the frame is fixed at 0 because the row has no
  // sub-image argument.
  EXPECT_EQ(drawn, DrawnBy([&] {
              Graphics_DrawPageEntryExt(Frame(kSpriteFour, 0), static_cast<float>(four->m_originX),
                                        static_cast<float>(four->m_originY), 5, 6, 1, 1, 0, 7, 1);
            }));
  // The index is looked up among the sprites in this format, yet the message still speaks of a
  // background.
  Call("draw_background", {Num(9), Num(0), Num(0)});
  EXPECT_EQ(runtimeErrors.Last(), "Trying to draw non-existing background.");
}

TEST_F(DrawRows, CollisionShapeAnswersABoolAndShapesReachTheSprite) {
  // A bitmap sprite has no shapes: no point is inside one.
  EXPECT_EQ(Call("collision_shape", {Num(kSpriteFour), Num(1), Num(0), Num(0), Num(0), Num(1), Num(1), Num(2), Num(2)}),
            "b:0");
  // Drawing shape text on a bitmap sprite is quietly accepted, whereas a missing sprite is
  // reported by the same row.
  EXPECT_EQ(Call("draw_shape_string", {Num(kSpriteFour), Num(0), Str("text"), Num(0), Num(0), Num(1), Num(1), Num(0),
                                       Num(0), Num(0), Num(1)}),
            "undefined");
  EXPECT_TRUE(runtimeErrors.messages.empty()) << runtimeErrors.Last();
}

}  // namespace
}  // namespace graphic_test
