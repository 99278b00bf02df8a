// Room-sized frames for the tests that look at what objects draw: Draw
// events run on a 416 x 240 surface cleared to dark grey and read back as
// 0xAARRGGBB words, and kept pictures read and written as PNG files.
// Header only: a test program that includes it links libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_link.h"
#include "game/hero_support.h"
#include "support/surface_picture.h"

namespace hero_test {

constexpr int32_t kFrameW = 416, kFrameH = 240;

// Each instance's Draw event, in turn, on one frame.
inline std::vector<uint32_t> DrawFrame(const std::vector<CInstance*>& instances, CodeEventFunction draw) {
  CInstance* first = instances.at(0);
  return test_support::SurfacePicture(first, kFrameW, kFrameH, [&] {
    Builtin(first, "draw_clear_alpha", {0x202020, 1});
    for (CInstance* i : instances) draw(i, i);
  });
}

// A kept frame; empty when the file is missing or unreadable.
inline std::vector<uint32_t> ReadFrame(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGRA;  // words 0xAARRGGBB on this machine
  std::vector<uint32_t> pixels(PNG_IMAGE_SIZE(image) / 4);
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok ? pixels : std::vector<uint32_t>{};
}
inline void WriteFrame(const std::string& path, const std::vector<uint32_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kFrameW;
  image.height = kFrameH;
  image.format = PNG_FORMAT_BGRA;
  png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
}

}  // namespace hero_test
