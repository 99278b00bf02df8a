// The drawing actions of the action library on the offscreen GL device:
// the health bar's colour numbers at 0, 50 and 100 health, a rectangle at a
// relative position and a drawn number.
#include <gtest/gtest.h>

#include "builtins/builtins.h"
#include "data/object.h"
#include "graphic_gl_fixture.h"
#include "run/runner.h"

namespace graphic_test {
namespace {

class ActionDrawGL : public GraphicGL {
 protected:
  void SetUp() override {
    GraphicGL::SetUp();
    Action_InitFunctions();
  }
  void TearDown() override {
    g_ActionRelative = false;
    g_GameDefaults.health = SGameDefaults{}.health;
    GraphicGL::TearDown();
  }
};

// The bar over (0, 0)-(39, 9), read at x 5 and 35: colour number 0 runs
// red, yellow, green without a back; 5 is white over a dark red back; 17
// is cyan over a black back.
TEST_F(ActionDrawGL, HealthBarColourNumbers) {
  constexpr uint32_t kYellow = 0xFFFFFF00, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF, kDarkRed = 0xFF800000,
                     kCyan = 0xFF00FFFF;
  struct Case {
    double number, health;
    uint32_t left, right;
  } cases[] = {{0, 0, kBlack, kBlack},     {0, 50, kYellow, kBlack},   {0, 100, kGreen, kGreen},
               {5, 0, kDarkRed, kDarkRed}, {5, 50, kWhite, kDarkRed},  {5, 100, kWhite, kWhite},
               {17, 0, kBlack, kBlack},    {17, 50, kCyan, kBlack},    {17, 100, kCyan, kCyan}};
  for (const Case& c : cases) {
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    g_GameDefaults.health = c.health;
    Call("action_draw_health", {Num(0), Num(0), Num(39), Num(9), Num(c.number), Num(c.number)});
    EXPECT_EQ(Pixel(5, 5), c.left) << c.number << " at " << c.health << std::hex << " " << Pixel(5, 5);
    EXPECT_EQ(Pixel(35, 5), c.right) << c.number << " at " << c.health << std::hex << " " << Pixel(35, 5);
  }
}

TEST_F(ActionDrawGL, RelativeRectangleAndText) {
  self->SetPosition(20, 10);
  Call("draw_set_colour", {Num(0xFFFFFF)});
  g_ActionRelative = true;
  Call("action_draw_rectangle", {Num(0), Num(0), Num(9), Num(9), Num(0)});
  EXPECT_EQ(Pixel(25, 15), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(5, 5), kBlack);
  // fnt_block has no digits: "1.50" in fnt_chars draws one white column per
  // character, at x + character - 32 of each 8-pixel cell.
  Graphics_Clear(kBlack, 1.0f, 0, 7);
  g_ActionRelative = false;
  Call("draw_set_font", {Num(kFontChars)});
  Call("action_draw_text", {Num(1.5), Num(0), Num(0)});
  int lit = 0;
  for (uint32_t p : Pixels(0, 0, 32, 16)) lit += p != kBlack;
  EXPECT_GT(lit, 0) << "the text was drawn";
  for (uint32_t p : Pixels(32, 0, 16, 16)) EXPECT_EQ(p, kBlack) << "four characters only";
}

}  // namespace
}  // namespace graphic_test
