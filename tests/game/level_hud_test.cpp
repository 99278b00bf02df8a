// The heads-up display drawn on the GL device and read back: the score's
// seven digits and the coin count's three, read from the pixels of the
// digits' own looks, and two whole frames (at rest, and the death screen
// with its sign at rest) against reference pictures.
//
// VD_HUD_REFERENCE_OUT=FOLDER writes the frames drawn as rest.png and
// death.png into that folder, for renewing the references.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "data/image_decode.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "support/registry_call.h"

#include "game/level_support.h"
#include "game/screens_support.h"

namespace level_hud_test {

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
        const std::vector<uint32_t> alone = screens_test::Capture(kW, kH, [&, sprite = sprite] {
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

// The display drawn into a view-sized surface cleared to opaque black; its
// pixels, and the picture saved as `name` when references are renewed.
std::vector<uint32_t> Frame(GameRun& run, CInstance* m, const char* name) {
  const int32_t surface = static_cast<int32_t>(screens_test::CallNamed("surface_create", {kW, kH}));
  screens_test::Fill(surface, 0);
  screens_test::CallNamed("surface_set_target", {double(surface)});
  vdl_Object_obj_level_manager_Draw_0(m, m);
  screens_test::CallNamed("surface_reset_target", {});
  std::vector<uint32_t> out;
  if (uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(surface)), 0, 0, kW, kH)) {
    out.assign(block, block + size_t(kW) * kH);
    MemoryManager::Free(block);
  }
  if (const char* folder = std::getenv("VD_HUD_REFERENCE_OUT")) {
    // Saved pictures land in the save area.
    TestValue file(name);
    CallRegistered("surface_save", {MakeReal(surface), file.value});
    std::filesystem::copy_file(run.SaveArea() + "/VozurTobbin/" + name, std::string(folder) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  screens_test::CallNamed("surface_free", {double(surface)});
  return out;
}

int32_t Channel(uint32_t p, int shift) { return static_cast<int32_t>((p >> shift) & 0xFF); }
int32_t Difference(uint32_t a, uint32_t b) {
  int32_t most = 0;
  for (int shift : {0, 8, 16}) most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
  return most;
}

// The share of pixels that differ from the reference picture by more than
// a small tolerance per channel.
void MatchesReference(const std::vector<uint32_t>& frame, const char* name) {
  std::ifstream file(std::string(VD_HUD_REFERENCE) + "/" + name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty()) << name;
  int32_t rw = 0, rh = 0;
  const uint32_t* reference = PNG_DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size()), &rw, &rh, false);
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(rw, kW);
  ASSERT_EQ(rh, kH);
  ASSERT_EQ(frame.size(), size_t(kW) * kH);
  int32_t differing = 0;
  for (size_t k = 0; k < frame.size(); ++k) differing += Difference(reference[k], frame[k]) > 4;
  PNG_FreeDecoder();
  EXPECT_LE(differing, kW * kH / 1000) << name;
}

TEST(HeadsUpDisplay, TwoFramesMatchTheirReferences) {
  GameRun run;
  LevelWriter level(run, "frames");
  level.Room(0, 427, 240, {"fv_solid"});
  bool checked = false;
  RunLevel(run, level, 2, [&](int32_t step) {
    if (step != 2) return;
    checked = true;
    CInstance* m = Manager();
    SetBuiltin(m, bv::view_xview, 0, 0);
    SetBuiltin(m, bv::view_yview, 0, 0);
    for (const auto& [slot, value] : std::initializer_list<std::pair<int32_t, double>>{
             {iv::offset, -4}, {iv::shake, 0}, {iv::coin_y, 0}, {iv::coin_yspeed, 0}})
      SetVar(m, slot, value);
    SetBuiltin(m, bv::score, 1234567);
    SetBuiltin(m, bv::health, 3);
    SetGlobal(gv::coins, 42);
    MatchesReference(Frame(run, m, "rest.png"), "rest.png");
    // The dying hero's sign at rest, tilted, over the darkened pattern.
    CInstance* dead = Make(game::obj::obj_player_dead, 200, 100);
    SetBuiltin(dead, bv::image_speed, 1);
    SetVar(m, iv::bounce, 160);
    SetVar(m, iv::bounce_sp, 0);
    SetVar(m, iv::tilt, 8);
    MatchesReference(Frame(run, m, "death.png"), "death.png");
    EXPECT_EQ(Var(m, iv::bounce), 160);
  });
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace level_hud_test
