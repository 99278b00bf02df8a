// Helpers of the sprite tests: the loader fixture with the sprite and
// texture-page readers registered, the fake renderer, the error report and
// the runner log captured, masks written as rows of text, and run-time
// sprites made from pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/bitmap32.h"
#include "data/game_data_fixtures.h"
#include "data/image_fixtures.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "support/fake_error_report.h"
#include "support/fake_renderer.h"

// One vector shape item (id 7): a red 200 x 200 twip square (10 x 10
// pixels) of two triangles, with fringe edges along two sides.
inline gamedata::VectorItem RedSquareItem() {
  gamedata::VectorItem shape;
  shape.id = 7;
  shape.bounds = {0, 200, 0, 200};
  gamedata::VectorGroup group;
  gamedata::VectorFill red;
  red.colour = 0xFF0000FFu;  // red, opaque
  group.fills.push_back(red);
  gamedata::VectorSubShape sub;
  sub.fill_vertices = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
  sub.fill_triangles = {{0, 1, 2}, {0, 2, 3}};
  sub.fill_aa_edges = {{0, 1}, {1, 2}};
  sub.fill_aa_vectors = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  group.subshapes.push_back(sub);
  shape.groups.push_back(group);
  return shape;
}

// A mask or an alpha picture from rows of '#' (solid) and '.' (empty).
inline std::vector<uint8_t> MaskRows(std::initializer_list<const char*> rows) {
  std::vector<uint8_t> out;
  for (const char* row : rows) {
    for (const char* c = row; *c != '\0'; ++c) out.push_back(*c == '#' ? 1 : 0);
  }
  return out;
}

// 32-bit pixels: opaque white where the mask is solid, else transparent.
inline std::vector<uint32_t> PixelsOf(const std::vector<uint8_t>& mask) {
  std::vector<uint32_t> out;
  for (uint8_t m : mask) out.push_back(m != 0 ? 0xFFFFFFFFu : 0x00000000u);
  return out;
}

// An 8 x 8 ring: a border two pixels wide around a 4 x 4 hole.
inline std::vector<uint8_t> RingMask() {
  return MaskRows({"########", "########", "##....##", "##....##", "##....##", "##....##", "########", "########"});
}
// An 8 x 8 picture with only its 2 x 2 centre solid.
inline std::vector<uint8_t> DotMask() {
  return MaskRows({"........", "........", "........", "...##...", "...##...", "........", "........", "........"});
}

// A run-time sprite of one frame from a mask picture.
inline std::unique_ptr<CSprite> RunTimeSprite(const std::vector<uint8_t>& mask, int32_t width, int32_t height,
                                              int32_t originX = 0, int32_t originY = 0, bool precise = true) {
  auto sprite = std::make_unique<CSprite>();
  const std::vector<uint32_t> pixels = PixelsOf(mask);
  EXPECT_TRUE(sprite->LoadFromPixels(pixels.data(), width, height, 1, precise, true, false, originX, originY, true));
  return sprite;
}

class SpriteTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    TexturePages_Init();
    Sprite_Init();
  }
  // Builds the image, keeps it for the test and walks it.
  bool Load(const gamedata::Writer& w) {
    images.push_back(std::make_unique<ExactBytes>(w.Build()));
    return LoadImage(*images.back());
  }
  const uint8_t* Image() const { return images.back()->data.get(); }

  FakeRenderer renderer;
  FakeErrorReport errors;
  CaptureConsole log;
  std::vector<std::unique_ptr<ExactBytes>> images;
};
