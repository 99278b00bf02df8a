// CBitmap32: the 32-bit working image of sprites and backgrounds made at run
// time, with the image operations they need. Pixels are width x height words
// 0xAARRGGBB (bytes blue, green, red, alpha), top row first, allocated from
// MemoryManager. Engine (script) colours are 0x00BBGGRR.
//
// Every operation on an invalid bitmap does nothing. Sizes are bounded by
// kMaxImageSide (data/bitmap.h): a bitmap asked for beyond it is invalid.
#pragma once

#include <cstdint>

class IBitmap;
class TBitmap;

// A rectangle of four integers, made by CBitmap32::GetOpaqueBounds from
// MemoryManager; the caller frees it with MemoryManager::Free.
struct BitmapRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Each of the three low bytes of the engine colours blended as the nearest
// integer (ties to even) of b x t + a x (1 - t), masked to 8 bits; top byte 0.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t);

class CBitmap32 {
 public:
  // Gradient kinds of the gradient constructor.
  enum GradientKind : int32_t {
    kGradientHorizontal = 0,
    kGradientVertical = 1,
    kGradientRectangle = 2,
    kGradientEllipse = 3,
    kGradientDoubleHorizontal = 4,
    kGradientDoubleVertical = 5,
  };

  // Invalid and empty.
  CBitmap32();
  CBitmap32(const CBitmap32& other);
  // The rectangle (x, y, w, h) of the source; valid only when the source is
  // valid and the rectangle lies inside it.
  CBitmap32(const CBitmap32* source, int32_t x, int32_t y, int32_t w, int32_t h);
  // Solid: every pixel the engine colour with alpha 255; sides below 1 become 1.
  CBitmap32(int32_t w, int32_t h, uint32_t colour);
  // Gradient from engine colour a to b of the given kind, opaque; sides below
  // 1 become 1; an unknown kind gives opaque black.
  CBitmap32(int32_t w, int32_t h, uint32_t colourA, uint32_t colourB, int32_t kind);
  // From a bitmap with the plain flag: FromBitmapKeepAlpha's conversion when
  // plain is set, FromBitmap's otherwise.
  CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool plain);
  virtual ~CBitmap32();
  CBitmap32& operator=(const CBitmap32&) = delete;

  // Converting forms (new objects the caller owns; invalid when the bitmap's
  // format is not accepted). FromBitmap takes formats 6 and 7 and drops
  // alpha (255); FromBitmapKeepAlpha takes format 7 and copies the pixels as
  // they are. Then background removal when removeBackground is set, and edge
  // smoothing when smooth is also set.
  static CBitmap32* FromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
  static CBitmap32* FromBitmapKeepAlpha(IBitmap* bitmap, bool removeBackground, bool smooth);

  // This bitmap becomes a copy of the other.
  void Assign(const CBitmap32* other);

  // Colour key from the bottom-left pixel: every pixel of its colour becomes
  // transparent; then FillTransparentColours.
  void RemoveBackground();
  // Fully transparent pixels take the colour of a neighbour that is not
  // (left, right, above, below, in that order), keeping alpha 0.
  void FillTransparentColours();
  // Each transparent pixel takes 32 of alpha from every neighbour that has
  // at least 32.
  void SmoothEdges();
  // Over the overlap: alpha = min(alpha, brightness of the other's pixel).
  void AlphaFromBrightness(const CBitmap32* other);
  // Nearest-neighbour resize; sizes below 1 or beyond the limit are ignored.
  void Resize(int32_t w, int32_t h);
  // {left, top, right, bottom} of the pixels with alpha above 0; see the
  // BitmapRect note on freeing.
  BitmapRect* GetOpaqueBounds() const;
  // A new format-7 TBitmap with the pixel bytes red, green, blue, alpha; null
  // for an invalid bitmap.
  TBitmap* ToBitmap() const;

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  uint32_t* GetPixelsPtr() const { return m_pixels; }
  bool IsValid() const { return m_valid; }

  uint8_t m_valid;
  int32_t m_width;
  int32_t m_height;
  uint32_t m_byteCount;  // width x height x 4
  uint32_t* m_pixels;

 private:
  // Frees the pixels; allocates w x h (cleared) and marks the bitmap valid,
  // or leaves it invalid when the size is out of range.
  bool Allocate(int32_t w, int32_t h);
  void Release();
  void ConvertFrom(IBitmap* bitmap, bool keepAlpha, bool removeBackground, bool smooth);
};
