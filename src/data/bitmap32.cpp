// CBitmap32 construction, conversion and image operations.
#include "data/bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/bitmap.h"

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;

// Engine colour 0x00BBGGRR to an opaque pixel 0xFFRRGGBB.
uint32_t PixelFromColour(uint32_t colour) {
  return kAlphaMask | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
}

uint32_t AlphaOf(uint32_t pixel) { return pixel >> 24; }

}  // namespace

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t) {
  uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = static_cast<float>(a >> shift & 0xFFu);
    const float cb = static_cast<float>(b >> shift & 0xFFu);
    float v = std::nearbyint(cb * t + ca * (1.0f - t));
    if (!(v > -1e9f && v < 1e9f)) v = 0;  // t far outside 0..1, or not a number
    result |= (static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFFu) << shift;
  }
  return result;
}

// ---- construction ----

CBitmap32::CBitmap32() : m_valid(0), m_width(0), m_height(0), m_byteCount(0), m_pixels(nullptr) {}

CBitmap32::CBitmap32(const CBitmap32& other) : CBitmap32() { Assign(&other); }

CBitmap32::CBitmap32(const CBitmap32* source, int32_t x, int32_t y, int32_t w, int32_t h) : CBitmap32() {
  if (source == nullptr || !source->m_valid || x < 0 || y < 0 || w < 0 || h < 0) return;
  if (static_cast<int64_t>(x) + w > source->m_width || static_cast<int64_t>(y) + h > source->m_height) return;
  if (!Allocate(w, h)) return;
  for (int32_t row = 0; row < h; ++row) {
    std::memcpy(m_pixels + static_cast<size_t>(row) * w,
                source->m_pixels + static_cast<size_t>(y + row) * source->m_width + x, static_cast<size_t>(w) * 4);
  }
}

CBitmap32::CBitmap32(int32_t w, int32_t h, uint32_t colour) : CBitmap32() {
  if (!Allocate(std::max(w, 1), std::max(h, 1))) return;
  std::fill(m_pixels, m_pixels + static_cast<size_t>(m_width) * m_height, PixelFromColour(colour));
}

CBitmap32::CBitmap32(int32_t w, int32_t h, uint32_t colourA, uint32_t colourB, int32_t kind) : CBitmap32() {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (!Allocate(w, h)) return;
  const float halfMin = static_cast<float>(std::min(w, h)) / 2.0f;
  auto put = [this](int32_t x, int32_t y, uint32_t colour) {
    m_pixels[static_cast<size_t>(y) * m_width + x] = PixelFromColour(colour);
  };
  switch (kind) {
    case kGradientHorizontal:
    case kGradientDoubleHorizontal:
      for (int32_t x = 0; x < w; ++x) {
        const float t = kind == kGradientHorizontal ? static_cast<float>(x) / static_cast<float>(w)
                                                    : static_cast<float>(std::min(x, w - 1 - x)) / (w / 2.0f);
        const uint32_t c = Colour_Lerp(colourA, colourB, t);
        for (int32_t y = 0; y < h; ++y) put(x, y, c);
      }
      break;
    case kGradientVertical:
    case kGradientDoubleVertical:
      for (int32_t y = 0; y < h; ++y) {
        const float t = kind == kGradientVertical ? static_cast<float>(y) / static_cast<float>(h)
                                                  : static_cast<float>(std::min(y, h - 1 - y)) / (h / 2.0f);
        const uint32_t c = Colour_Lerp(colourA, colourB, t);
        for (int32_t x = 0; x < w; ++x) put(x, y, c);
      }
      break;
    case kGradientRectangle:
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const int32_t d = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
          put(x, y, Colour_Lerp(colourA, colourB, static_cast<float>(d) / halfMin));
        }
      }
      break;
    case kGradientEllipse: {
      // Rings i = 0, 1, ... while i < min(w, h) / 2: ring i colours the pixels
      // inside the centred ellipse with half-axes (w - 2i) / 2, (h - 2i) / 2,
      // later rings over earlier ones. A pixel ends with the largest ring that
      // holds it; the rings shrink with i, so that ring is found by bisection.
      const int32_t rings = static_cast<int32_t>(std::ceil(halfMin));
      const float cx = w / 2.0f, cy = h / 2.0f;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const float dx = static_cast<float>(x) + 0.5f - cx;
          const float dy = static_cast<float>(y) + 0.5f - cy;
          auto inside = [&](int32_t i) {
            const float ax = (static_cast<float>(w) - 2.0f * static_cast<float>(i)) / 2.0f;
            const float ay = (static_cast<float>(h) - 2.0f * static_cast<float>(i)) / 2.0f;
            return (dx * dx) / (ax * ax) + (dy * dy) / (ay * ay) <= 1.0f;
          };
          uint32_t c = colourA;
          if (rings > 0 && inside(0)) {
            int32_t low = 0, high = rings - 1;  // inside(low) holds
            while (low < high) {
              const int32_t mid = low + (high - low + 1) / 2;
              if (inside(mid)) low = mid; else high = mid - 1;
            }
            c = Colour_Lerp(colourA, colourB, static_cast<float>(low) / halfMin);
          }
          put(x, y, c);
        }
      }
      break;
    }
    default:
      std::fill(m_pixels, m_pixels + static_cast<size_t>(w) * h, kAlphaMask);
      break;
  }
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool plain) : CBitmap32() {
  ConvertFrom(bitmap, plain, removeBackground, smooth);
}

CBitmap32::~CBitmap32() { Release(); }

CBitmap32* CBitmap32::FromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
  CBitmap32* result = new CBitmap32();
  result->ConvertFrom(bitmap, false, removeBackground, smooth);
  return result;
}

CBitmap32* CBitmap32::FromBitmapKeepAlpha(IBitmap* bitmap, bool removeBackground, bool smooth) {
  CBitmap32* result = new CBitmap32();
  result->ConvertFrom(bitmap, true, removeBackground, smooth);
  return result;
}

void CBitmap32::Release() {
  if (m_pixels != nullptr) MemoryManager::Free(m_pixels);
  m_pixels = nullptr;
  m_valid = 0;
  m_width = 0;
  m_height = 0;
  m_byteCount = 0;
}

bool CBitmap32::Allocate(int32_t w, int32_t h) {
  Release();
  if (!Bitmap_SizeIsValid(w, h)) {
    g_RunnerLog->Output("CBitmap32 :: unsupported image size %d x %d\n", w, h);
    return false;
  }
  const uint32_t bytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4u;
  if (bytes > 0) {
    m_pixels = static_cast<uint32_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
    if (m_pixels == nullptr) return false;
  }
  m_width = w;
  m_height = h;
  m_byteCount = bytes;
  m_valid = 1;
  return true;
}

void CBitmap32::Assign(const CBitmap32* other) {
  if (other == nullptr || other == this) return;
  Release();
  if (!other->m_valid || !Allocate(other->m_width, other->m_height)) return;
  if (m_byteCount > 0) std::memcpy(m_pixels, other->m_pixels, m_byteCount);
}

void CBitmap32::ConvertFrom(IBitmap* bitmap, bool keepAlpha, bool removeBackground, bool smooth) {
  Release();
  if (bitmap == nullptr) return;
  // Other formats would first be copied into a TBitmap of the same format,
  // which is refused again: they give an invalid bitmap.
  const int32_t format = bitmap->GetFormat();
  if (keepAlpha ? format != 7 : (format != 6 && format != 7)) return;
  const int32_t w = bitmap->GetWidth();
  const int32_t h = bitmap->GetHeight();
  if (!Bitmap_SizeIsValid(w, h)) return;
  int32_t stride = 0;
  void* row = nullptr;
  uint8_t* source = static_cast<uint8_t*>(bitmap->Lock(0, &row, &stride));
  const int32_t bytesPerPixel = format == 6 ? 3 : 4;
  if (source == nullptr || stride < w * bytesPerPixel || !Allocate(w, h)) {
    bitmap->Unlock(source);
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = source + static_cast<size_t>(y) * static_cast<size_t>(stride);
    uint32_t* out = m_pixels + static_cast<size_t>(y) * w;
    if (keepAlpha) {
      std::memcpy(out, in, static_cast<size_t>(w) * 4);
      continue;
    }
    for (int32_t x = 0; x < w; ++x, in += bytesPerPixel) {
      out[x] = kAlphaMask | static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[0];
    }
  }
  bitmap->Unlock(source);
  if (removeBackground) {
    RemoveBackground();
    if (smooth) SmoothEdges();
  }
}

// ---- operations ----

void CBitmap32::RemoveBackground() {
  if (!m_valid || m_byteCount == 0) return;
  const uint32_t key = m_pixels[static_cast<size_t>(m_height - 1) * m_width] & kColourMask;
  const size_t count = static_cast<size_t>(m_width) * m_height;
  for (size_t i = 0; i < count; ++i) {
    if ((m_pixels[i] & kColourMask) == key) m_pixels[i] &= kColourMask;
  }
  FillTransparentColours();
}

void CBitmap32::FillTransparentColours() {
  if (!m_valid) return;
  const int32_t w = m_width, h = m_height;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = m_pixels + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      if (AlphaOf(row[x]) != 0) continue;
      const uint32_t* from = nullptr;
      if (x > 0 && AlphaOf(row[x - 1]) != 0) from = &row[x - 1];
      else if (x + 1 < w && AlphaOf(row[x + 1]) != 0) from = &row[x + 1];
      else if (y > 0 && AlphaOf(row[x - w]) != 0) from = &row[x - w];
      else if (y + 1 < h && AlphaOf(row[x + w]) != 0) from = &row[x + w];
      if (from != nullptr) row[x] = *from & kColourMask;
    }
  }
}

void CBitmap32::SmoothEdges() {
  if (!m_valid) return;
  const int32_t w = m_width, h = m_height;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (AlphaOf(m_pixels[static_cast<size_t>(y) * w + x]) != 0) continue;
      for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
        for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
          uint32_t& p = m_pixels[static_cast<size_t>(ny) * w + nx];
          if (AlphaOf(p) >= 32) p -= 32u << 24;
        }
      }
    }
  }
}

void CBitmap32::AlphaFromBrightness(const CBitmap32* other) {
  if (!m_valid || other == nullptr || !other->m_valid) return;
  const int32_t w = std::min(m_width, other->m_width);
  const int32_t h = std::min(m_height, other->m_height);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t q = other->m_pixels[static_cast<size_t>(y) * other->m_width + x];
      const uint32_t brightness = ((q >> 16 & 0xFFu) + (q >> 8 & 0xFFu) + (q & 0xFFu)) / 3;
      uint32_t& p = m_pixels[static_cast<size_t>(y) * m_width + x];
      p = (p & kColourMask) | std::min(AlphaOf(p), brightness) << 24;
    }
  }
}

void CBitmap32::Resize(int32_t w, int32_t h) {
  if (!m_valid || (w == m_width && h == m_height)) return;
  if (w < 1 || h < 1 || !Bitmap_SizeIsValid(w, h)) return;
  const uint32_t bytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4u;
  uint32_t* pixels = static_cast<uint32_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
  if (pixels == nullptr) return;
  if (m_byteCount > 0) {
    for (int32_t y = 0; y < h; ++y) {
      const int64_t sy = static_cast<int64_t>(m_height) * y / h;
      for (int32_t x = 0; x < w; ++x) {
        const int64_t sx = static_cast<int64_t>(m_width) * x / w;
        pixels[static_cast<size_t>(y) * w + x] = m_pixels[static_cast<size_t>(sy) * m_width + sx];
      }
    }
  }
  if (m_pixels != nullptr) MemoryManager::Free(m_pixels);
  m_pixels = pixels;
  m_width = w;
  m_height = h;
  m_byteCount = bytes;
}

BitmapRect* CBitmap32::GetOpaqueBounds() const {
  BitmapRect* rect = static_cast<BitmapRect*>(MemoryManager::Alloc(sizeof(BitmapRect), __FILE__, __LINE__, true));
  if (rect == nullptr || !m_valid || m_byteCount == 0) return rect;
  rect->left = m_width - 1;
  rect->top = m_height - 1;
  rect->right = 0;
  rect->bottom = 0;
  for (int32_t y = 0; y < m_height; ++y) {
    const uint32_t* row = m_pixels + static_cast<size_t>(y) * m_width;
    for (int32_t x = 0; x < m_width; ++x) {
      if (AlphaOf(row[x]) == 0) continue;
      rect->left = std::min(rect->left, x);
      rect->top = std::min(rect->top, y);
      rect->right = std::max(rect->right, x);
      rect->bottom = std::max(rect->bottom, y);
    }
  }
  return rect;
}

TBitmap* CBitmap32::ToBitmap() const {
  if (!m_valid) return nullptr;
  TBitmap* bitmap = TBitmap_Create();
  bitmap->SetFormat(7);
  bitmap->SetWidth(m_width);
  bitmap->SetHeight(m_height);
  int32_t stride = 0;
  void* row = nullptr;
  uint8_t* out = static_cast<uint8_t*>(bitmap->Lock(0, &row, &stride));
  if (out == nullptr) {
    delete bitmap;
    return nullptr;
  }
  for (int32_t y = 0; y < m_height; ++y) {
    uint8_t* line = out + static_cast<size_t>(y) * static_cast<size_t>(stride);
    const uint32_t* in = m_pixels + static_cast<size_t>(y) * m_width;
    for (int32_t x = 0; x < m_width; ++x) {
      const uint32_t p = in[x];
      line[x * 4 + 0] = static_cast<uint8_t>(p >> 16);
      line[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
      line[x * 4 + 2] = static_cast<uint8_t>(p);
      line[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
    }
  }
  bitmap->Unlock(out);
  return bitmap;
}
