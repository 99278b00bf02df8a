// The drawing actions of the action library: positions counted from the
// calling instance under the relative flag, the text form of drawn values,
// captions before numbers, one life image per life, the font and colour
// actions and the high-score table, read back from what reached the device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "data/object.h"
#include "builtin_fixture.h"
#include "data/image_fixtures.h"
#include "data/save_area.h"
#include "data/sprite.h"
#include "graphic_fixture.h"
#include "run/runner.h"
#include "storage/highscore.h"
#include "storage/load_save.h"

namespace graphic_test {
namespace {

class ActionDraw : public GraphicTest {
 protected:
  void SetUp() override {
    GraphicTest::SetUp();
    Action_InitFunctions();
    LoadResources();
    MakeSelf()->SetPosition(100, 50);
    Call("draw_set_font", {Num(kFontChars)});
  }
  void TearDown() override {
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
    SaveArea_SetDirectory(nullptr);
    g_ActionRelative = false;
    // The captions keep their texts (they are released as the runner
    // releases them); the numbers and flags go back to their start.
    const SGameDefaults start;
    g_GameDefaults.score = start.score;
    g_GameDefaults.lives = start.lives;
    g_GameDefaults.health = start.health;
    g_GameDefaults.showScore = start.showScore;
    g_GameDefaults.showLives = start.showLives;
    g_GameDefaults.showHealth = start.showHealth;
    g_GameDefaults.captionSet = start.captionSet;
    g_GameDefaults.cursorSprite = start.cursorSprite;
    GraphicTest::TearDown();
  }
  // The characters of the glyph quads drawn so far (fnt_chars's glyph for
  // c lies at column c - 32) and the left edge of the first.
  std::string Drawn(float* left = nullptr) {
    std::string text;
    const std::vector<SVertexTextured> v = TexturedVertices();
    for (size_t i = 0; i + 6 <= v.size(); i += 6) text += static_cast<char>(std::lround(v[i].u * kPageSide) + 32);
    if (left != nullptr && !v.empty()) *left = v[0].x;
    return text;
  }
  std::string LastReport() const { return reports.empty() ? "" : reports.back(); }

  test_support::ShownTexts& reports = errors;  // the reported errors' texts
};

TEST_F(ActionDraw, TextAndCaptionedNumbersAtRelativePositions) {
  float left = -1;
  Call("action_draw_text", {Num(1.5), Num(10), Num(0)});
  EXPECT_EQ(Drawn(&left), "1.50");
  EXPECT_FLOAT_EQ(left, 10);
  g_ActionRelative = true;
  Call("action_draw_variable", {Str("abc"), Num(10), Num(0)});
  EXPECT_EQ(Drawn(&left), "abc");
  EXPECT_FLOAT_EQ(left, 110);
  g_ActionRelative = false;
  g_GameDefaults.score = 42;
  g_GameDefaults.lives = 3;
  Call("action_draw_score", {Num(0), Num(0), Str("Score: ")});
  EXPECT_EQ(Drawn(), "Score: 42");
  Call("action_draw_life", {Num(0), Num(0), Num(7)});
  EXPECT_EQ(Drawn(), "73");
  EXPECT_TRUE(reports.empty()) << LastReport();
}

// spr_tile is 16 wide: three lives draw at x, x + 16 and x + 32; no lives
// and a missing sprite draw nothing.
TEST_F(ActionDraw, OneLifeImagePerLife) {
  struct Case {
    double lives;
    double sprite;
    std::vector<float> lefts;
  } cases[] = {{3, kSpriteTile, {20, 36, 52}}, {0, kSpriteTile, {}}, {-1, kSpriteTile, {}}, {3, 99, {}}};
  const CSprite* tile = Sprite_Data(kSpriteTile);
  for (const Case& c : cases) {
    g_GameDefaults.lives = c.lives;
    const Drawing drawn = DrawnBy([&] { Call("action_draw_life_images", {Num(20), Num(5), Num(c.sprite)}); });
    // Frame 0 at each left edge, y 5, in white.
    EXPECT_EQ(drawn, DrawnBy([&] {
                for (float x : c.lefts) {
                  Graphics_DrawPageEntryExt(tile->m_pageEntries[0], static_cast<float>(tile->m_originX),
                                            static_cast<float>(tile->m_originY), x, 5, 1, 1, 0, 0xFFFFFF, 1);
                }
              }))
        << c.lives << " lives, sprite " << c.sprite;
  }
  EXPECT_TRUE(reports.empty()) << LastReport();
}

TEST_F(ActionDraw, MissingResourcesAreReported) {
  Call("action_draw_sprite", {Num(99), Num(0), Num(0), Num(0)});
  EXPECT_EQ(LastReport(), "Trying to draw a non-existing sprite.");
  Call("action_draw_background", {Num(99), Num(0), Num(0), Num(0)});
  EXPECT_EQ(LastReport(), "Trying to draw a non-existing background.");
  EXPECT_TRUE(TakeDrawing().empty());
}

TEST_F(ActionDraw, FontAlignmentColourAndTheEmptyActions) {
  Call("action_font", {Num(kFontBlock), Num(2)});
  EXPECT_EQ(Font_GetCurrent(), kFontBlock);
  EXPECT_EQ(Text_GetHAlign(), 2);
  Call("action_font", {Num(9), Num(5)});
  EXPECT_EQ(Font_GetCurrent(), -1);
  EXPECT_EQ(Text_GetHAlign(), 0);
  Call("action_colour", {Num(0x123456)});
  EXPECT_EQ(Draw_GetColour() & 0xFFFFFF, 0x123456u);
  for (const char* name : {"action_draw_font", "action_fill_color", "action_line_colour", "action_highscore"})
    EXPECT_EQ(Call(name, {Num(1)}), "undefined") << name;
  EXPECT_EQ(Draw_GetColour() & 0xFFFFFF, 0x123456u);
}

// The resource must exist and the file must be found; a replaced sprite
// takes the file's frames and keeps its own flags and origin.
TEST_F(ActionDraw, ReplacingResources) {
  TempDir save;
  SaveArea_SetDirectory(save.path().c_str());
  Runner_SetGameDirectory(save.path().c_str());
  Runner_SetSavePrePend(save.path().c_str());
  {
    const std::string bytes = FixtureBytes("strip4.png");
    ASSERT_FALSE(bytes.empty());
    FILE* f = std::fopen(save.File("strip4.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  struct Case {
    const char* name;
    double resource;
    const char* file;
    const char* report;
  } cases[] = {{"action_replace_sprite", 99, "strip4.png", "Trying to replace non-existing resource."},
               {"action_replace_sprite", kSpriteTile, "missing.png", "File does not exist."},
               {"action_replace_background", 99, "strip4.png", "Trying to replace non-existing resource."},
               {"action_replace_background", kBackgroundGreen, "missing.png", "File does not exist."}};
  for (const Case& c : cases) {
    reports.clear();
    Call(c.name, {Num(c.resource), Str(c.file), Num(1)});
    EXPECT_EQ(LastReport(), c.report) << c.name << " " << c.resource << " " << c.file;
  }
  CSprite* sprite = Sprite_Data(kSpriteTile);
  ASSERT_NE(sprite, nullptr);
  const int32_t originX = sprite->m_originX, originY = sprite->m_originY;
  const uint8_t precise = sprite->m_precise, smooth = sprite->m_smooth;
  reports.clear();
  Call("action_replace_sprite", {Num(kSpriteTile), Str("strip4.png"), Num(4)});
  EXPECT_TRUE(reports.empty()) << LastReport();
  EXPECT_EQ(sprite->m_frameCount, 4);
  EXPECT_EQ(sprite->m_originX, originX);
  EXPECT_EQ(sprite->m_originY, originY);
  EXPECT_EQ(sprite->m_precise, precise);
  EXPECT_EQ(sprite->m_smooth, smooth);
}

// A 416 x 240 room puts the table in the box (108, 20) to (308, 220): the
// first name at the left edge, the first score right-aligned at 308.
TEST_F(ActionDraw, TheHighScoreTableInTheMiddleOfTheRoom) {
  EnterRoom(416, 240);
  Call("action_highscore_clear");
  EXPECT_EQ(Highscore_GetValue(1), 0);
  Call("action_highscore_show", {Num(1), Num(2)});
  const std::vector<SVertexTextured> v = TexturedVertices();
  ASSERT_FALSE(v.empty());
  EXPECT_FLOAT_EQ(v[0].x, 108);
  EXPECT_FLOAT_EQ(v[0].y, 20);
}

}  // namespace
}  // namespace graphic_test
