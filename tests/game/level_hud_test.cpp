// The heads-up display drawn on the GL device and read back: the score's
// seven digits and the coin count's three, read from the pixels of the
// digits' own looks, and the health icon's frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/level_support.h"
#include "game/screens_support.h"

namespace {

using namespace level_test;
namespace iv = game::iv;
namespace gv = game::gv;
namespace bv = game::bv;

constexpr int32_t kW = 416, kH = 240;

// The 5 by 7 shapes of the digits as the display draws them, from a frame
// drawn alone: a string of '#' and '.' per digit.
std::string Shape(const std::vector<uint32_t>& pixels, int32_t x, int32_t y, uint32_t colour) {
  std::string shape;
  for (int32_t gy = 0; gy < 7; ++gy)
    for (int32_t gx = 0; gx < 5; ++gx) {
      const int32_t px = x + 1 + gx, py = y + 1 + gy;
      shape += px >= 0 && px < kW && py >= 0 && py < kH && pixels[size_t(py) * kW + px] == colour ? '#' : '.';
    }
  return shape;
}

// The digits found in a row of cells 9 pixels apart.
std::string Read(const std::vector<uint32_t>& pixels, const std::map<std::string, char>& shapes, int32_t x, int32_t y,
                 int32_t count, uint32_t colour) {
  std::string digits;
  for (int32_t i = 0; i < count; ++i) {
    const auto found = shapes.find(Shape(pixels, x + i * 9, y, colour));
    digits += found == shapes.end() ? '?' : found->second;
  }
  return digits;
}

TEST(HeadsUpDisplay, ScoreAndCoinDigitsReadBack) {
  constexpr uint32_t kWhite = 0xffffffff, kGold = 0xffffd040;
  GameRun run;
  LevelWriter level(run, "hud");
  level.Room(0, 427, 240, {"fv_solid"});
  bool checked = false;
  RunLevel(run, level, 2, [&](int32_t step) {
    if (step != 2) return;
    checked = true;
    // Each digit alone, drawn at (0, 0), gives the shape to look for.
    std::map<std::string, char> white, gold;
    for (int32_t d = 0; d < 10; ++d) {
      for (auto [sprite, colour, table] : {std::tuple{game::spr::spr_hud_numbers, kWhite, &white},
                                           std::tuple{game::spr::spr_hud_numbers_gold, kGold, &gold}}) {
        const std::vector<uint32_t> alone = screens_test::Capture(kW, kH, [&] {
          screens_test::CallNamed("draw_sprite", {double(sprite), double(d), 0, 0});
        });
        (*table)[Shape(alone, 0, 0, colour)] = static_cast<char>('0' + d);
      }
    }
    ASSERT_EQ(white.size(), 10u);
    ASSERT_EQ(gold.size(), 10u);
    CInstance* m = Manager();
    SetBuiltin(m, bv::view_xview, 0, 0);
    SetBuiltin(m, bv::view_yview, 0, 0);
    SetVar(m, iv::offset, -4);
    SetVar(m, iv::shake, 0);
    SetVar(m, iv::coin_y, 0);
    SetVar(m, iv::coin_yspeed, 0);
    const struct {
      double score, coins;
      const char *digits, *coinDigits;
    } cases[] = {{1234567, 7, "1234567", "007"}, {42, 1000, "0000042", "000"}, {12345678, 42, "2345678", "042"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.digits);
      SetBuiltin(m, bv::score, c.score);
      SetGlobal(gv::coins, c.coins);
      const std::vector<uint32_t> frame =
          screens_test::Capture(kW, kH, [&] { vdl_Object_obj_level_manager_Draw_0(m, m); });
      ASSERT_EQ(frame.size(), size_t(kW) * kH);
      // The left group sits 4 pixels right of its coordinates at rest.
      EXPECT_EQ(Read(frame, white, 16, 12, 7, kWhite), c.digits);
      EXPECT_EQ(Read(frame, gold, 33, 39, 3, kGold), c.coinDigits);
    }
  });
  EXPECT_TRUE(checked);
}

}  // namespace
