// Frames of the hero drawn on the offscreen GL device and read back: the
// sprite and frame its sprite choice gives while running and in the middle
// of a jump, drawn as the hero shows them, against the frame's pixels on the
// game's rendered texture pages.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/png_file.h"
#include "core/memory_manager.h"
#include "game/hero_support.h"
#include "game_constants.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"

namespace hero_test {
namespace hero_frame_test {
namespace {

using namespace game;

// Where a sprite's frame lies on the rendered pages: page, x, y, w, h.
std::vector<int> AtlasFrame(const std::string& sprite, int frame) {
  std::ifstream in(VD_GAME_BUILD_DIR "/art/atlas.json");
  std::stringstream text;
  text << in.rdbuf();
  const std::string atlas = text.str();
  size_t at = atlas.find("\"" + sprite + "\"");
  if (at == std::string::npos) return {};
  at = atlas.find("\"frames\"", at);
  if (at == std::string::npos) return {};
  at = atlas.find('[', at);  // the list of frames
  for (int k = 0; k <= frame && at != std::string::npos; ++k) at = atlas.find('[', at + 1);
  if (at == std::string::npos) return {};
  std::string row = atlas.substr(at + 1, atlas.find(']', at) - at - 1);
  for (char& c : row)
    if (c == ',') c = ' ';
  std::istringstream numbers(row);
  std::vector<int> place;
  for (int n = 0; numbers >> n;) place.push_back(n);
  return place;
}

// The hero's sprite and frame drawn at (16, 16) on a cleared 32 x 32
// surface, read back as 0xAARRGGBB.
std::vector<uint32_t> DrawHero(CInstance* hero) {
  const double surface = Builtin(hero, "surface_create", {32, 32});
  Builtin(hero, "surface_set_target", {surface});
  Builtin(hero, "draw_clear_alpha", {0, 0});
  Builtin(hero, "draw_sprite_ext",
          {Get(hero, bv::sprite_index), std::floor(Get(hero, bv::image_index)), 16, 16,
           Get(hero, bv::image_xscale), 1, 0, 16777215, 1});
  Builtin(hero, "surface_reset_target", {});
  const int32_t id = static_cast<int32_t>(surface);
  uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(id)), 0, 0, 32, 32);
  std::vector<uint32_t> out(block, block + 32 * 32);
  MemoryManager::Free(block);
  Builtin(hero, "surface_free", {surface});
  return out;
}

// Compares the drawn frame with the page's pixels: the opaque ones equal,
// the clear ones left as cleared. Gives the number of differing pixels.
int Differences(const std::vector<uint32_t>& drawn, const std::string& sprite, int frame, int* opaque) {
  const std::vector<int> place = AtlasFrame(sprite, frame);
  EXPECT_EQ(place.size(), 5u) << sprite;
  if (place.size() != 5) return -1;
  const PngFile page = ReadPng(std::string(VD_GAME_BUILD_DIR "/art/page") + std::to_string(place[0]) + ".png");
  EXPECT_TRUE(page.ok);
  if (!page.ok) return -1;
  int differ = 0;
  *opaque = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t* p = &page.rgba[(size_t(place[2] + y) * page.width + size_t(place[1] + x)) * 4];
      const uint32_t got = drawn[size_t(y) * 32 + size_t(x)];
      if (p[3] == 255) {
        ++*opaque;
        const uint32_t want = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        if (got != want) ++differ;
      } else if (p[3] == 0 && (got >> 24) != 0) {
        ++differ;
      }
    }
  }
  return differ;
}

struct Shot {
  int32_t sprite = -1;
  int frame = -1;
  std::vector<uint32_t> pixels;
};

TEST(HeroFrames, RunningAndMidJump) {
  Shot running, jumping;
  {
    Scene scene;
    scene.pieces = Floor(0, 416, 160);
    scene.hero_x = 40;
    scene.steps = 10;
    scene.prepare = [](CInstance* hero) {
      Set(hero, bv::hspeed, 3.75);
      SetVar(hero, iv::run, 1);
    };
    HoldKeys(scene.keys, {kRight, kRun}, 1, 10);
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (step != 10) return;
      running.sprite = static_cast<int32_t>(Get(hero, bv::sprite_index));
      running.frame = static_cast<int>(std::floor(Get(hero, bv::image_index)));
      running.pixels = DrawHero(hero);
    };
    Play(scene);
  }
  {
    Scene scene;
    scene.pieces = Floor(0, 416, 160);
    scene.steps = 16;
    HoldKeys(scene.keys, {kJump}, 1, 16);
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (step != 16) return;  // past the takeoff pose, still rising
      jumping.sprite = static_cast<int32_t>(Get(hero, bv::sprite_index));
      jumping.frame = static_cast<int>(std::floor(Get(hero, bv::image_index)));
      jumping.pixels = DrawHero(hero);
    };
    Play(scene);
  }
  ASSERT_EQ(running.sprite, spr::spr_tobbin_run);
  ASSERT_EQ(jumping.sprite, spr::spr_tobbin_jump);
  EXPECT_EQ(jumping.frame, 0);  // still rising
  for (const auto& [shot, name] : {std::pair{&running, "spr_tobbin_run"}, {&jumping, "spr_tobbin_jump"}}) {
    ASSERT_EQ(shot->pixels.size(), 32u * 32u) << name;
    int opaque = 0;
    EXPECT_EQ(Differences(shot->pixels, name, shot->frame, &opaque), 0) << name << " frame " << shot->frame;
    EXPECT_GT(opaque, 0) << name;
  }
  // The comparison tells the two poses apart.
  int opaque = 0;
  EXPECT_GT(Differences(jumping.pixels, "spr_tobbin_run", running.frame, &opaque), 0);
}

}  // namespace
}  // namespace hero_frame_test
}  // namespace hero_test
