// The text rows of the "Graphic.." family over the fake renderer: the font
// and alignment codes, measuring, the text form of drawn values (read back
// from the glyph quads of fnt_chars, whose glyph for character c lies at
// column c - 32 of its sheet), where the separation and scales go, and the
// colours each form draws with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "graphic_fixture.h"
#include "builtins/interaction_functions.h"
#include "run/input_functions.h"
#include "storage/highscore.h"

namespace graphic_test {
namespace {

class TextRows : public GraphicTest {
 protected:
  void SetUp() override {
    GraphicTest::SetUp();
    LoadResources();
  }

  // The glyph quads drawn so far: one per character, top-left corner first.
  struct Glyph {
    char character;
    float left, top, right, bottom;
    uint32_t colours[4];
  };
  std::vector<Glyph> Glyphs() {
    std::vector<Glyph> out;
    const std::vector<SVertexTextured> v = TexturedVertices();
    for (size_t i = 0; i + 6 <= v.size(); i += 6) {
      // Corners in the order 0 1 2 2 3 0: top-left, top-right, bottom-right,
      // then bottom-left at 4.
      Glyph g;
      g.character = static_cast<char>(std::lround(v[i].u * kPageSide) + 32);
      g.left = v[i].x;
      g.top = v[i].y;
      g.right = v[i + 1].x;
      g.bottom = v[i + 2].y;
      g.colours[0] = v[i].colour;
      g.colours[1] = v[i + 1].colour;
      g.colours[2] = v[i + 2].colour;
      g.colours[3] = v[i + 4].colour;
      out.push_back(g);
    }
    return out;
  }
  std::string Drawn() {
    std::string text;
    for (const Glyph& g : Glyphs()) text += g.character;
    return text;
  }
};

TEST_F(TextRows, FontAndAlignmentCodes) {
  Call("draw_set_font", {Num(kFontChars)});
  EXPECT_EQ(Font_GetCurrent(), kFontChars);
  // A font that does not exist selects the default font.
  Call("draw_set_font", {Num(9)});
  EXPECT_EQ(Font_GetCurrent(), -1);
  Direct_DrawSetFont(kFontBlock);
  EXPECT_EQ(Font_GetCurrent(), kFontBlock);
  struct Case {
    double code;
    int32_t stored;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 0}, {-1, 0}};
  for (const Case& c : cases) {
    Call("draw_set_halign", {Num(c.code)});
    Call("draw_set_valign", {Num(2 - c.code)});
    EXPECT_EQ(Text_GetHAlign(), c.stored) << c.code;
    EXPECT_EQ(Text_GetVAlign(), c.code >= 0 && c.code <= 2 ? 2 - c.stored : 0) << c.code;
  }
  Direct_DrawSetHalign(2);
  Direct_DrawSetValign(1);
  EXPECT_EQ(Text_GetHAlign(), 2);
  EXPECT_EQ(Text_GetVAlign(), 1);
}

TEST_F(TextRows, MeasuringWithTheCurrentFont) {
  Call("draw_set_font", {Num(kFontBlock)});
  EXPECT_EQ(Call("string_height", {Str("A\nB")}), "n:32");
  EXPECT_EQ(Call("string_height_ext", {Str("A\nB"), Num(20), Num(-1)}), "n:36");
  EXPECT_EQ(Call("string_height", {Str("")}), "n:0");
  EXPECT_EQ(Call("string_width", {Str("AB\nMMMX")}), "n:32");
  Call("draw_set_font", {Num(kFontChars)});
  // A word wider than the wrap width stands on its own line; the separation
  // does not change a width.
  const std::string word(40, 'w');
  EXPECT_EQ(Call("string_width_ext", {Str(word.c_str()), Num(50), Num(100)}), "n:320");
  EXPECT_EQ(Call("string_height_ext", {Str(("ab " + word).c_str()), Num(20), Num(100)}), "n:36");
  // A number is measured as its text.
  EXPECT_EQ(Call("string_width", {Num(1.5)}), "n:32");
}

TEST_F(TextRows, AnyValueIsDrawnAsItsTextForm) {
  Call("draw_set_font", {Num(kFontChars)});
  Call("draw_text", {Num(0), Num(0), Num(3)});
  EXPECT_EQ(Drawn(), "3");
  Call("draw_text", {Num(0), Num(0), Num(0.25)});
  EXPECT_EQ(Drawn(), "0.25");
  Call("draw_text", {Num(0), Num(0), Num(1.5)});
  EXPECT_EQ(Drawn(), "1.50");
  Call("draw_text", {Num(0), Num(0), MakeKind(VALUE_UNDEFINED)});
  EXPECT_EQ(Drawn(), "undefined");
  Call("draw_text", {Num(0), Num(0), NumArray({1, 2})});
  EXPECT_EQ(Drawn(), "{ { 1,2 },  }");
  EXPECT_TRUE(runtimeErrors.messages.empty()) << runtimeErrors.Last();
}

TEST_F(TextRows, SeparationScalesAndColoursGoWhereEachFormPutsThem) {
  Call("draw_set_font", {Num(kFontChars)});
  Call("draw_set_colour", {Num(0x0000FF)});
  Call("draw_set_alpha", {Num(0.5)});
  const uint32_t drawColour = 0x7FFF0000;

  Call("draw_text_ext", {Num(10), Num(5), Str("a\nb"), Num(20), Num(-1)});
  std::vector<Glyph> g = Glyphs();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[1].top, 25);
  EXPECT_EQ(g[0].colours[0], drawColour);

  Call("draw_text_transformed", {Num(0), Num(0), Str("a"), Num(2), Num(3), Num(0)});
  g = Glyphs();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].right - g[0].left, 2);
  EXPECT_EQ(g[0].bottom - g[0].top, 48);
  EXPECT_EQ(g[0].colours[0], drawColour);

  // The colour forms draw with their own corner colours and alpha.
  Call("draw_text_ext_transformed_colour", {Num(0), Num(0), Str("a\nb"), Num(20), Num(-1), Num(1), Num(3), Num(0),
                                            Num(0x0000FF), Num(0x0000FF), Num(0xFF0000), Num(0xFF0000), Num(1)});
  g = Glyphs();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[1].top, 60);
  EXPECT_EQ(g[0].colours[0], 0xFFFF0000u);
  EXPECT_EQ(g[0].colours[3], 0xFF0000FFu);

  Call("draw_text_color",
       {Num(0), Num(0), Str("a"), Num(0xFFFFFF), Num(0xFFFFFF), Num(0xFFFFFF), Num(0xFFFFFF), Num(0.25)});
  g = Glyphs();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].colours[2], 0x3FFFFFFFu);
}

}  // namespace
}  // namespace graphic_test

namespace graphic_test {
namespace {

// The high-score table drawn with the current font: ten rows a tenth of the
// height apart, each name at the left edge and its score ending at the
// right edge.
TEST_F(TextRows, HighScoreTableRows) {
  Interaction_AddDialogRows();
  Highscore_Clear();
  Highscore_Set(1, "Ann", 42);
  Call("draw_set_font", {Num(kFontChars)});
  Call("draw_highscore", {Num(0), Num(0), Num(200), Num(100)});
  const std::vector<Glyph> glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 3u + 2 + 9 * (8 + 1));
  EXPECT_EQ(glyphs[0].character, 'A');
  EXPECT_EQ(glyphs[3].character, '4');
  EXPECT_EQ(glyphs[4].character, '2');
  // Where draw_text puts a score that ends at x 200.
  auto endsAt200 = [this](const char* score) {
    const double width = std::stod(Call("string_width", {Str(score)}).substr(2));
    Call("draw_text", {Num(200 - width), Num(0), Str(score)});
    return Glyphs().back().right;
  };
  const float right42 = endsAt200("42");
  const float right0 = endsAt200("0");
  const float top = glyphs[0].top;
  Call("draw_text", {Num(0), Num(0), Str("A")});
  EXPECT_FLOAT_EQ(glyphs[0].left, Glyphs().back().left) << "names start at x 0";
  EXPECT_FLOAT_EQ(glyphs[4].right, right42);
  for (int row = 1; row < 10; ++row) {
    const Glyph& name = glyphs[5 + (row - 1) * 9];
    const Glyph& score = glyphs[5 + (row - 1) * 9 + 8];
    EXPECT_EQ(name.character, '<');
    EXPECT_EQ(score.character, '0');
    EXPECT_FLOAT_EQ(name.top, top + 10 * row);
    EXPECT_FLOAT_EQ(score.top, top + 10 * row);
    EXPECT_FLOAT_EQ(score.right, right0);
    EXPECT_FLOAT_EQ(name.left, glyphs[0].left);
  }
  Highscore_Clear();
}

}  // namespace
}  // namespace graphic_test
