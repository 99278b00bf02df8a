// The writer-built resources of the "Graphic.." family's tests: a 256 x 256
// RAW page with
//   (0, 0) four 8 x 8 frames of spr_four (sprite 0): red, green, blue, white;
//   (32, 0) the 16 x 16 frame of spr_tile (sprite 1): its left half cyan,
//           its right half yellow;
//   (64, 32) the 32 x 16 frame of spr_uv (sprite 2), orange;
//   (0, 64) the 8 x 16 white block of fnt_block (font 0): A, B, M and X;
//   (0, 128) the sheet of fnt_chars (font 1): every character from 32 to
//           126 one white column wide at x = character - 32, 16 high, with
//           an advance of 8;
// and bg_green (background 0) on spr_four's green frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace graphic_test {

constexpr int32_t kPageSide = 256;
enum : int32_t { kSpriteFour = 0, kSpriteTile = 1, kSpriteUV = 2 };
enum : int32_t { kFontBlock = 0, kFontChars = 1 };
constexpr int32_t kBackgroundGreen = 0;
// Device colours (0xAARRGGBB) of the page's pictures.
constexpr uint32_t kFrameColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
constexpr uint32_t kCyan = 0xFF00FFFF, kYellow = 0xFFFFFF00, kOrange = 0xFFFF8000;

inline void Fill(std::vector<uint8_t>& page, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t argb) {
  for (int32_t y = y0; y < y0 + h; ++y) {
    for (int32_t x = x0; x < x0 + w; ++x) {
      uint8_t* p = &page[(size_t(y) * kPageSide + size_t(x)) * 4];
      p[0] = static_cast<uint8_t>(argb >> 16);
      p[1] = static_cast<uint8_t>(argb >> 8);
      p[2] = static_cast<uint8_t>(argb);
      p[3] = static_cast<uint8_t>(argb >> 24);
    }
  }
}

// Adds the image's resources to a writer (format as the writer has it).
inline void AddResources(gamedata::Writer& w) {
  std::vector<gamedata::Label> frames;
  for (int i = 0; i < 4; ++i) frames.push_back(w.NewLabel("four" + std::to_string(i)));
  const gamedata::Label tile = w.NewLabel("tile"), uv = w.NewLabel("uv"), block = w.NewLabel("block"),
                        chars = w.NewLabel("chars");
  auto sprite = [](const char* name, int32_t width, int32_t height, std::vector<gamedata::Label> labels) {
    gamedata::Sprite s;
    s.name = name;
    s.width = width;
    s.height = height;
    s.bbox_right = width - 1;
    s.bbox_bottom = height - 1;
    s.frames = std::move(labels);
    return s;
  };
  w.AddSprt({sprite("spr_four", 8, 8, frames), sprite("spr_tile", 16, 16, {tile}), sprite("spr_uv", 32, 16, {uv})});
  gamedata::Background green;
  green.name = "bg_green";
  green.sheet = frames[1];
  w.AddBgnd({green});
  gamedata::Font blockFont;
  blockFont.name = "fnt_block";
  blockFont.sheet = block;
  for (uint16_t c : {'A', 'B', 'M', 'X'}) blockFont.glyphs.push_back({c, 0, 0, 8, 16, 8, 0});
  gamedata::Font charFont;
  charFont.name = "fnt_chars";
  charFont.sheet = chars;
  for (uint16_t c = 32; c < 127; ++c) charFont.glyphs.push_back({c, static_cast<int16_t>(c - 32), 0, 1, 16, 8, 0});
  w.AddFont({blockFont, charFont});
  auto entry = [](int16_t x, int16_t y, int16_t width, int16_t height, gamedata::Label label) {
    return gamedata::TexturePageEntry{x, y, width, height, 0, 0, width, height, width, height, 0, label};
  };
  std::vector<std::optional<gamedata::TexturePageEntry>> entries;
  for (int16_t i = 0; i < 4; ++i) entries.push_back(entry(static_cast<int16_t>(8 * i), 0, 8, 8, frames[size_t(i)]));
  entries.push_back(entry(32, 0, 16, 16, tile));
  entries.push_back(entry(64, 32, 32, 16, uv));
  entries.push_back(entry(0, 64, 8, 16, block));
  entries.push_back(entry(0, 128, 95, 16, chars));
  w.AddTpag(entries);
  std::vector<uint8_t> page(size_t(kPageSide) * kPageSide * 4, 0);
  for (int i = 0; i < 4; ++i) Fill(page, 8 * i, 0, 8, 8, kFrameColours[i]);
  Fill(page, 32, 0, 8, 16, kCyan);
  Fill(page, 40, 0, 8, 16, kYellow);
  Fill(page, 64, 32, 32, 16, kOrange);
  Fill(page, 0, 64, 8, 16, 0xFFFFFFFF);
  Fill(page, 0, 128, 95, 16, 0xFFFFFFFF);
  w.AddTxtr({gamedata::TexturePage{0, 0, gamedata::RawImage(kPageSide, kPageSide, 0, page)}});
}

}  // namespace graphic_test
