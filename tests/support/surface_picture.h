// The pixels a drawing leaves on a fresh surface, for tests of the game's
// drawing in runs of the real image (inside a GameRun step callback, where
// the GL device is up).
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"

namespace test_support {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, row by row

// What draw() puts on a w x h surface cleared to opaque black; the surface
// is freed again.
inline Pixels SurfacePicture(CInstance* self, int32_t w, int32_t h, const std::function<void()>& draw) {
  namespace fn = game::fn;
  const double surface = game::CallNumbers(self, self, fn::surface_create, {double(w), double(h)});
  game::CallNumbers(self, self, fn::surface_set_target, {surface});
  game::CallNumbers(self, self, fn::draw_clear_alpha, {0, 1});
  draw();
  game::CallNumbers(self, self, fn::surface_reset_target, {});
  const int32_t id = static_cast<int32_t>(surface);
  uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(id)), 0, 0, w, h);
  Pixels out(block, block + size_t(w) * size_t(h));
  MemoryManager::Free(block);
  game::CallNumbers(self, self, fn::surface_free, {surface});
  return out;
}

// The pixel at (x, y) without its alpha.
inline uint32_t PixelAt(const Pixels& p, int32_t w, int32_t x, int32_t y) {
  return p[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
}

// The largest difference of the two colours in one channel.
inline int32_t ColourDifference(uint32_t a, uint32_t b) {
  int32_t d = 0;
  for (int shift : {0, 8, 16}) {
    d = std::max(d, std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF)));
  }
  return d;
}

// Says where a picture differs from its kept copy, so that a failure seen
// only on another machine can be read from the log: the box of the
// differing pixels, a map of it in 8 x 8 cells ('#' where a cell has a
// differing pixel) and the first differing pixels, drawn against kept.
inline void ReportDifference(const std::vector<uint8_t>& drawn, const std::vector<uint8_t>& kept, int32_t w,
                             const std::string& path, int32_t differing, int32_t left, int32_t top, int32_t right,
                             int32_t bottom) {
  std::string report = std::to_string(differing) + " pixels differ from " + path + " within x " +
                       std::to_string(left) + ".." + std::to_string(right) + ", y " + std::to_string(top) + ".." +
                       std::to_string(bottom) + "\n";
  const auto off = [&](int32_t x, int32_t y) {
    const size_t k = (size_t(y) * size_t(w) + size_t(x)) * 4;
    int32_t d = 0;
    for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int32_t(drawn[k + c]) - int32_t(kept[k + c])));
    return d > 4;
  };
  for (int32_t cy = top / 8; cy <= bottom / 8 && cy - top / 8 < 40; ++cy) {
    for (int32_t cx = left / 8; cx <= right / 8 && cx - left / 8 < 80; ++cx) {
      bool any = false;
      for (int32_t y = cy * 8; y < cy * 8 + 8 && y <= bottom && !any; ++y)
        for (int32_t x = cx * 8; x < cx * 8 + 8 && x <= right && !any; ++x) any = off(x, y);
      report += any ? '#' : '.';
    }
    report += '\n';
  }
  int32_t listed = 0;
  char line[96];
  for (int32_t y = top; y <= bottom && listed < 8; ++y) {
    for (int32_t x = left; x <= right && listed < 8; ++x) {
      if (!off(x, y)) continue;
      const size_t k = (size_t(y) * size_t(w) + size_t(x)) * 4;
      std::snprintf(line, sizeof line, "  (%d, %d) drawn %02x%02x%02x kept %02x%02x%02x\n", x, y, drawn[k],
                    drawn[k + 1], drawn[k + 2], kept[k], kept[k + 1], kept[k + 2]);
      report += line;
      ++listed;
    }
  }
  ADD_FAILURE() << report;
}

// The picture against the PNG file `name` in `folder`: the number of pixels
// off by more than 4 in a channel (-1, with a failure, when the file is
// missing or of another size). With the environment variable `renew` set to
// a folder, the picture is first written there under the same name, for
// renewing the kept pictures.
inline int32_t AgainstReference(const std::string& folder, const char* renew, const std::string& name,
                                const Pixels& pixels, int32_t w, int32_t h) {
  const auto channel = [](uint32_t p, int shift) { return static_cast<int32_t>((p >> shift) & 0xFF); };
  std::vector<uint8_t> rgba;
  for (uint32_t p : pixels) {
    rgba.push_back(uint8_t(channel(p, 16)));
    rgba.push_back(uint8_t(channel(p, 8)));
    rgba.push_back(uint8_t(channel(p, 0)));
    rgba.push_back(0xFF);
  }
  if (const char* out = std::getenv(renew)) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_RGBA;
    EXPECT_TRUE(png_image_write_to_file(&image, (std::string(out) + "/" + name).c_str(), 0, rgba.data(), 0, nullptr));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string path = folder + "/" + name;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << "no reference " << path;
    return -1;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> kept(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, kept.data(), 0, nullptr) != 0;
  const bool same_size = image.width == uint32_t(w) && image.height == uint32_t(h);
  png_image_free(&image);
  EXPECT_TRUE(read && same_size) << path;
  if (!read || !same_size) return -1;
  int32_t differing = 0;
  int32_t left = w, top = h, right = -1, bottom = -1;
  for (size_t k = 0; k < rgba.size(); k += 4) {
    int32_t d = 0;
    for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int32_t(rgba[k + c]) - int32_t(kept[k + c])));
    if (d <= 4) continue;
    ++differing;
    const int32_t x = int32_t(k / 4 % size_t(w)), y = int32_t(k / 4 / size_t(w));
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  if (differing > 0) ReportDifference(rgba, kept, w, path, differing, left, top, right, bottom);
  return differing;
}

}  // namespace test_support
