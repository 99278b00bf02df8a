// runner-images: draws the runner's own images and writes them as the
// image table the runner embeds.
//
//   runner-images OUT.cpp FONT.ttf [PNG_FOLDER]
//
// Entry 0 is an empty 64 x 64 image; entries 1 to 14 the particle shapes
// (64 x 64, white, the shape in alpha): pixel, disk, square, line, star,
// circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow; entry 15
// the debug font (256 x 128, white, the glyphs in alpha), drawn from the
// TrueType font at the places the shared glyph table gives, one bit a texel
// so the text stays crisp at its own size. Every image is
// an 8-bit grey-and-alpha PNG. The table: u32 count, count pairs {u32 size,
// u32 offset from the table's start}, the files from offset 0x100 on, each
// at a 16-byte boundary. OUT.cpp defines g_RunnerImageTable and its size;
// PNG_FOLDER, when given, receives each image as entryNN.png.
//
// The output depends only on the font file: the same font gives the same
// bytes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/debug_font_glyphs.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kDebugFontFirst = 32;
constexpr int kDebugFontLast = 136;

struct Image {
  int width, height;
  std::vector<uint8_t> alpha;
  Image(int w, int h) : width(w), height(h), alpha(size_t(w) * size_t(h), 0) {}
  void Max(int x, int y, float a) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const int v = static_cast<int>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
    uint8_t& p = alpha[size_t(y) * size_t(width) + size_t(x)];
    p = static_cast<uint8_t>(std::max<int>(p, v));
  }
};

// Alpha over a 64 x 64 image from a function of the pixel centre relative
// to the image centre, averaged over 4 x 4 points per pixel.
template <class F>
Image Shape(F f) {
  Image img(64, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      float sum = 0.0f;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f - 32.0f;
          const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f - 32.0f;
          sum += std::clamp(f(px, py), 0.0f, 1.0f);
        }
      }
      img.Max(x, y, sum / 16.0f);
    }
  }
  return img;
}

float Smooth(float edge0, float edge1, float v) {
  const float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Inside the polygon (even-odd rule).
bool InPolygon(const std::vector<std::pair<float, float>>& poly, float x, float y) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto [xi, yi] = poly[i];
    const auto [xj, yj] = poly[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// A smooth pseudo-random value of an angle (sums of fixed sines), -1..1.
float Wobble(float angle, float seed) {
  return (std::sin(angle * 3.0f + seed) * 0.5f + std::sin(angle * 7.0f + seed * 2.3f) * 0.3f +
          std::sin(angle * 13.0f + seed * 0.7f) * 0.2f);
}

std::vector<Image> DrawShapes() {
  std::vector<Image> shapes;
  // pixel: the single centre pixel.
  Image pixel(64, 64);
  pixel.Max(32, 32, 1.0f);
  shapes.push_back(pixel);
  // disk
  shapes.push_back(Shape([](float x, float y) { return 30.0f - std::hypot(x, y) + 0.5f; }));
  // square
  shapes.push_back(Shape([](float x, float y) { return std::max(std::fabs(x), std::fabs(y)) < 30.0f ? 1.0f : 0.0f; }));
  // line: thin, horizontal, across the middle
  shapes.push_back(Shape([](float, float y) { return std::fabs(y) < 1.0f ? 1.0f : 0.0f; }));
  // star: five points
  std::vector<std::pair<float, float>> star;
  for (int i = 0; i < 10; ++i) {
    const float a = -kPi / 2.0f + static_cast<float>(i) * kPi / 5.0f;
    const float r = i % 2 == 0 ? 30.0f : 12.0f;
    star.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  shapes.push_back(Shape([&](float x, float y) { return InPolygon(star, x, y) ? 1.0f : 0.0f; }));
  // circle: a thin outline
  shapes.push_back(Shape([](float x, float y) { return 1.5f - std::fabs(std::hypot(x, y) - 29.0f); }));
  // ring: thick, soft-edged
  shapes.push_back(Shape([](float x, float y) {
    const float d = std::fabs(std::hypot(x, y) - 22.0f);
    return 1.0f - Smooth(3.0f, 9.0f, d);
  }));
  // sphere: a radial soft ball
  shapes.push_back(Shape([](float x, float y) {
    const float r = std::hypot(x, y) / 31.0f;
    return r < 1.0f ? std::sqrt(1.0f - r * r) : 0.0f;
  }));
  // flare: a bright point with a faint halo
  shapes.push_back(Shape([](float x, float y) {
    const float r = std::hypot(x, y);
    return std::exp(-r * r / 8.0f) + 0.25f * std::exp(-r / 10.0f) * (1.0f - Smooth(24.0f, 31.0f, r));
  }));
  // spark: a small core with short rays
  shapes.push_back(Shape([](float x, float y) {
    const float r = std::hypot(x, y);
    const float a = std::atan2(y, x);
    const float ray = std::pow(std::fabs(std::cos(a * 2.0f)), 24.0f) * (1.0f - Smooth(6.0f, 20.0f, r));
    return std::exp(-r * r / 6.0f) + ray;
  }));
  // explosion: a ragged blob
  shapes.push_back(Shape([](float x, float y) {
    const float r = std::hypot(x, y), a = std::atan2(y, x);
    const float edge = 22.0f + 6.0f * Wobble(a, 1.0f);
    return 1.0f - Smooth(edge - 4.0f, edge, r);
  }));
  // cloud: faint wisps
  shapes.push_back(Shape([](float x, float y) {
    float v = 0.0f;
    const float blobs[5][3] = {{-10, -4, 11}, {8, -8, 10}, {12, 8, 9}, {-6, 10, 10}, {0, 0, 13}};
    for (const auto& b : blobs) {
      const float d = std::hypot(x - b[0], y - b[1]);
      v += 0.22f * std::exp(-d * d / (b[2] * b[2]));
    }
    return v * (1.0f - Smooth(26.0f, 31.0f, std::hypot(x, y)));
  }));
  // smoke: a soft circular puff
  shapes.push_back(Shape([](float x, float y) {
    const float r = std::hypot(x, y);
    return 0.8f * std::exp(-r * r / 180.0f) * (1.0f - Smooth(26.0f, 31.0f, r));
  }));
  // snow: six arms, each with two short branches
  shapes.push_back(Shape([](float x, float y) {
    float best = 1e9f;
    for (int i = 0; i < 6; ++i) {
      const float a = static_cast<float>(i) * kPi / 3.0f;
      const float cx = std::cos(a), cy = std::sin(a);
      best = std::min(best, SegmentDistance(x, y, 0, 0, 28.0f * cx, 28.0f * cy));
      for (float along : {12.0f, 20.0f}) {
        const float bx = along * cx, by = along * cy;
        for (float side : {-1.0f, 1.0f}) {
          const float ba = a + side * kPi / 4.0f;
          best = std::min(best, SegmentDistance(x, y, bx, by, bx + 7.0f * std::cos(ba), by + 7.0f * std::sin(ba)));
        }
      }
    }
    return 1.6f - best;
  }));
  return shapes;
}

// The character a code of the font stands for: ASCII, then the Windows
// code page's letters for 128-136; 127 and 129 have none.
uint32_t CharacterOf(int code) {
  static const uint32_t kHigh[9] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6};
  if (code < 127) return static_cast<uint32_t>(code);
  if (code >= 128 && code <= 136) return kHigh[code - 128];
  return 0;
}

bool DrawFont(const char* fontPath, Image* out) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  if (FT_New_Face(library, fontPath, 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, 11) != 0) {
    std::fprintf(stderr, "runner-images: cannot read the font %s\n", fontPath);
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return false;
  }
  constexpr int kBaseline = 10;  // of the 13 rows of a glyph cell
  for (int code = kDebugFontFirst + 1; code <= kDebugFontLast; ++code) {
    const uint8_t* g = &kDebugFontGlyphs[4 * (code - 32)];
    const int u = g[0], v = g[1], w = g[2], h = g[3];
    const uint32_t ch = CharacterOf(code);
    if (ch == 0) {
      // An empty box.
      for (int x = 1; x < w - 1; ++x) {
        out->Max(u + x, v + 2, 1.0f);
        out->Max(u + x, v + kBaseline, 1.0f);
      }
      for (int y = 2; y <= kBaseline; ++y) {
        out->Max(u + 1, v + y, 1.0f);
        out->Max(u + w - 2, v + y, 1.0f);
      }
      continue;
    }
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // Centred across the cell, on the baseline, cut to the cell.
    const int left = (w - static_cast<int>(bm.width)) / 2;
    const int top = kBaseline - slot->bitmap_top;
    for (unsigned y = 0; y < bm.rows; ++y) {
      for (unsigned x = 0; x < bm.width; ++x) {
        const int cx = left + static_cast<int>(x), cy = top + static_cast<int>(y);
        if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] & (0x80 >> (x & 7))) != 0 : row[x] >= 128;
        if (on) out->Max(u + cx, v + cy, 1.0f);
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return true;
}

void WriteBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void FlushBytes(png_structp) {}

std::vector<uint8_t> EncodePNG(const Image& img) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &bytes, WriteBytes, FlushBytes);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(img.width) * 2);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      row[2 * size_t(x)] = 255;
      row[2 * size_t(x) + 1] = img.alpha[size_t(y) * size_t(img.width) + size_t(x)];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: runner-images OUT.cpp FONT.ttf [PNG_FOLDER]\n");
    return 2;
  }
  std::vector<Image> images;
  images.emplace_back(64, 64);
  for (Image& shape : DrawShapes()) images.push_back(shape);
  Image font(256, 128);
  if (!DrawFont(argv[2], &font)) return 1;
  images.push_back(font);

  std::vector<std::vector<uint8_t>> files;
  for (const Image& img : images) {
    files.push_back(EncodePNG(img));
    if (files.back().empty()) {
      std::fprintf(stderr, "runner-images: an image cannot be encoded\n");
      return 1;
    }
  }
  std::vector<uint8_t> table(0x100, 0);
  PutU32(&table, 0, static_cast<uint32_t>(files.size()));
  for (size_t i = 0; i < files.size(); ++i) {
    while (table.size() % 16 != 0) table.push_back(0);
    PutU32(&table, 4 + 8 * i, static_cast<uint32_t>(files[i].size()));
    PutU32(&table, 8 + 8 * i, static_cast<uint32_t>(table.size()));
    table.insert(table.end(), files[i].begin(), files[i].end());
  }
  if (argc > 3) {
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string path = std::string(argv[3]) + "/entry" + (i < 10 ? "0" : "") + std::to_string(i) + ".png";
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr || std::fwrite(files[i].data(), 1, files[i].size(), f) != files[i].size()) {
        std::fprintf(stderr, "runner-images: cannot write %s\n", path.c_str());
        if (f != nullptr) std::fclose(f);
        return 1;
      }
      std::fclose(f);
    }
  }

  std::string text =
      "// Written by runner-images at build time: the runner's own image table.\n"
      "#include <cstdint>\n\n"
      "extern const uint8_t g_RunnerImageTable[];\n"
      "extern const uint32_t g_RunnerImageTableSize;\n"
      "alignas(16) const uint8_t g_RunnerImageTable[] = {\n";
  char number[8];
  for (size_t i = 0; i < table.size(); ++i) {
    std::snprintf(number, sizeof number, "%u,", table[i]);
    text += number;
    if (i % 24 == 23) text += '\n';
  }
  text += "\n};\nconst uint32_t g_RunnerImageTableSize = " + std::to_string(table.size()) + ";\n";
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    std::fprintf(stderr, "runner-images: cannot write %s\n", argv[1]);
    if (out != nullptr) std::fclose(out);
    return 1;
  }
  std::fclose(out);
  return 0;
}
