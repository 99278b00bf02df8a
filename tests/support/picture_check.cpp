/*
 * Unpacks a drawn picture into RGBA bytes and compares them with a PNG that libpng's simplified
 * API decodes to the same layout. A missing, unreadable or wrongly sized reference fails the
 * running test through gtest as well as returning -1.
 */
#include "support/picture_check.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>

namespace test_support {

namespace {

int32_t Channel(uint32_t p, int shift) { return int32_t((p >> shift) & 0xFF); }

}  // namespace

// Rows lie one after another, w pixels each; x and y must lie inside the picture, as nothing
// checks them here.
uint32_t PixelAt(const Pixels& p, int32_t w, int32_t x, int32_t y) {
  return p[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
}

int32_t ColourDifference(uint32_t a, uint32_t b) {
  int32_t d = 0;
  // 0x102030 against 0x132031 differs by 3 and 1, so the answer is 3.
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
  return d;
}

int32_t AgainstReference(const std::string& folder, const std::string& name, const char* renew, const Pixels& pixels,
                         int32_t w, int32_t h) {
  std::vector<uint8_t> rgba;
  for (uint32_t p : pixels) {
    rgba.push_back(uint8_t(Channel(p, 16)));
    rgba.push_back(uint8_t(Channel(p, 8)));
    rgba.push_back(uint8_t(Channel(p, 0)));
    // Alpha is written opaque, and the comparison below skips it.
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
  // Set after the header is read, which fills in the file's own format; PNG_IMAGE_SIZE then counts
  // four bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> kept(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, kept.data(), 0, nullptr) != 0;
  const bool same_size = image.width == uint32_t(w) && image.height == uint32_t(h);
  png_image_free(&image);
  EXPECT_TRUE(read && same_size) << path;
  if (!read || !same_size) return -1;
  int32_t differing = 0;
  for (size_t k = 0; k < rgba.size(); k += 4) {
    int32_t d = 0;
    for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int32_t(rgba[k + c]) - int32_t(kept[k + c])));
    // A pixel counts once however many channels are off: 4 passes, 5 counts.
    differing += d > 4;
  }
  return differing;
}

}  // namespace test_support
