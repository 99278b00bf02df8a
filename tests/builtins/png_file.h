// PNG files the tests' built-ins wrote, read back with libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

// Pixels of a PNG file read with libpng, as bytes red, green, blue, alpha.
struct PngFile {
  bool ok = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};
inline PngFile ReadPng(const std::string& path) {
  PngFile out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
  out.width = image.width;
  out.height = image.height;
  png_image_free(&image);
  return out;
}
