// Collision masks, the bounding box, and the sprite-level collision tests
// that instance collision asks once the boxes have met.
//
// A mask is a byte per frame pixel, 1 solid and 0 empty. Game-data sprites
// keep their masks packed in the image and unpack them on first use;
// run-time sprites build them from their frame bitmaps. The mask of a frame
// is the frame wrapped by the mask count, so a single mask serves every
// frame. A sprite without masks is solid everywhere inside its box (point,
// rectangle, ellipse and line tests) or inside its frame (sprite against
// sprite).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory_manager.h"
#include "core/value.h"
#include "data/bitmap32.h"
#include "data/sprite.h"
#include "data/sprite_vector.h"
#include "data/texture_pages.h"

namespace {

// Single precision, so angles become radians in the same float arithmetic as the rest of the
// mapping.
constexpr float kPiSingle = 3.1415927f;

// The floor comes before the conversion so that positions left of or above the frame stay outside
// it: -0.25 becomes -1, which the bounds tests reject, where dropping the fraction would give
// column 0.
inline int32_t Floor(float value) { return Real_TruncToInt32(std::floor(static_cast<double>(value))); }

// The pixel of a bitmap, 0 outside it or for an invalid bitmap.
inline uint32_t PixelAt(const CBitmap32* bitmap, int32_t x, int32_t y) {
  // The null and validity tests must come before the size calls. Mask building relies on this
  // result: a frame that has no bitmap reads as 0 everywhere and gets an empty mask.
  if (bitmap == nullptr || !bitmap->IsValid() || x < 0 || y < 0 || x >= bitmap->GetWidth() ||
      y >= bitmap->GetHeight())
    return 0;
  return bitmap->GetPixelsPtr()[static_cast<size_t>(y) * bitmap->GetWidth() + x];
}

// A new cleared mask of size bytes.
SCollisionMask NewMask(uint32_t size) {
  // Size 0 gives null pixels, so code that writes through a mask has to test the pointer or loop
  // over the same zero size.
  return SCollisionMask{size, size != 0 ? static_cast<uint8_t*>(VD_CALLOC(size)) : nullptr};
}

// The box of the bitmap's pixels that pass `keep`; false when none does.
template <typename Keep>
bool PixelBox(const CBitmap32* bitmap, Keep keep, SBoundingBox* out) {
  // On a false return the output box is left unwritten, so callers must test the result before
  // reading it.
  if (bitmap == nullptr || !bitmap->IsValid()) return false;
  bool any = false;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  const uint32_t* pixels = bitmap->GetPixelsPtr();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (!keep(pixels[static_cast<size_t>(y) * w + x])) continue;
      // The first passing pixel seeds all four sides. Starting from a zero box instead would pull
      // left and top to 0 for every bitmap.
      if (!any) {
        *out = SBoundingBox{x, y, x, y};
        any = true;
      } else {
        out->left = std::min(out->left, x);
        out->top = std::min(out->top, y);
        out->right = std::max(out->right, x);
        out->bottom = std::max(out->bottom, y);
      }
    }
  }
  return any;
}

// Room pixel to frame pixel for the point, rectangle, ellipse and line
// tests: the instance at (x, y) with its scales and angle (degrees).
struct ShapeMapping {
  // The position is kept as integers and turned into float only inside Map, while the origin and
  // scales are float from the start.
  ShapeMapping(int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t originX, int32_t originY)
      : px(x), py(y), xs(xscale), ys(yscale), ox(static_cast<float>(originX)), oy(static_cast<float>(originY)) {
    // The angle is negated because the mapping undoes the instance's rotation. At 90 degrees s is
    // -1 and c about 0, so a room point 3 pixels above the instance lands 3 columns right of the
    // origin: the frame's right side points up.
    const float r = -angle * kPiSingle / 180.0f;
    s = std::sin(r);
    c = std::cos(r);
  }
  // The rotated form with floor, from a room position given as floats.
  void Map(float roomX, float roomY, int32_t* ax, int32_t* ay) const {
    // The steps run from room to frame: subtract the position, rotate back, divide by the scale,
    // add the origin. With angle 0, scale 2 and origin 8, a point 5 pixels right of the instance
    // gives 2.5 + 8, floored to column 10.
    const float dx = roomX - static_cast<float>(px), dy = roomY - static_cast<float>(py);
    *ax = Floor((dy * s + dx * c) / xs + ox);
    *ay = Floor((dy * c - dx * s) / ys + oy);
  }
  int32_t px, py;
  float xs, ys, ox, oy, s, c;
};

}  // namespace

// ------------------------------------------------------------------- masks

void CSprite::UnpackMasks(int32_t) {
  // Each collision test calls this first, and once the masks are ready it costs only this check. A
  // sprite with no packed masks leaves m_masksReady as it was, which the tests then read as "no
  // masks" unless masks were built another way.
  if (m_masksReady || m_packedMaskCount <= 0 || m_packedMasks == nullptr) return;
  m_oneMaskPerFrame = m_packedMaskCount == m_frameCount;
  m_maskCount = m_packedMaskCount;
  const uint32_t w = static_cast<uint32_t>(m_width), h = static_cast<uint32_t>(m_height);
  // Rows start on whole bytes, so the width is rounded up: 10 pixels take 2 bytes and the last 6
  // bits are padding. Counting packed bits without this padding would shift every row after the
  // first.
  const uint32_t rowBytes = (w + 7) / 8;
  m_masks = static_cast<SCollisionMask*>(VD_CALLOC(uint64_t(m_maskCount) * sizeof(SCollisionMask)));
  for (int32_t m = 0; m < m_maskCount; ++m) {
    SCollisionMask mask = NewMask(w * h);
    // The masks lie one after another without a gap, each h x rowBytes long; the 64-bit product
    // keeps the offset from wrapping.
    const uint8_t* rows = m_packedMasks + uint64_t(m) * h * rowBytes;
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = rows + uint64_t(y) * rowBytes;
      uint8_t* out = mask.pixels + uint64_t(y) * w;
      // The highest bit is the leftmost pixel. For x = 10 this reads byte 1 and shifts by 7 - 2 =
      // 5, which brings the third bit from the top down to bit 0.
      for (uint32_t x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    m_masks[m] = mask;
  }
  // The flag also tells FreeMasks that there is something to free; arrays stored without it would
  // leak.
  m_masksReady = 1;
}

// Frees the unpacked masks only. The packed ones stay in the game data, so a game-data sprite
// unpacks them again at its next collision test.
void CSprite::FreeMasks() {
  if (!m_masksReady) return;
  // The count must still be the one the array was allocated with, so anything that changes
  // m_maskCount has to call this method first.
  for (int32_t m = 0; m < m_maskCount; ++m) {
    if (m_masks[m].pixels != nullptr) VD_FREE(m_masks[m].pixels);
  }
  if (m_masks != nullptr) VD_FREE(m_masks);
  m_masks = nullptr;
  m_maskCount = 0;
  m_masksReady = 0;
}

// Rebuilds one mask per frame from the bitmaps. The old masks go even when nothing is built
// afterwards, so a run-time sprite that stops being precise falls back to being solid all over.
void CSprite::BuildMasks() {
  FreeMasks();
  // A game-data sprite stops here because it has no bitmaps to read; its masks come from
  // UnpackMasks.
  if (!m_precise || !m_transparent || m_frameCount <= 0 || m_type != SPRITE_TYPE_BITMAP || IsGameDataSprite()) return;
  const uint32_t size = static_cast<uint32_t>(m_width) * static_cast<uint32_t>(m_height);
  m_oneMaskPerFrame = 1;
  m_maskCount = m_frameCount;
  m_masks = static_cast<SCollisionMask*>(VD_CALLOC(uint64_t(m_maskCount) * sizeof(SCollisionMask)));
  for (int32_t f = 0; f < m_maskCount; ++f) {
    SCollisionMask mask = NewMask(size);
    const CBitmap32* bitmap = f < m_bitmapCount ? m_bitmaps[f] : nullptr;
    for (int32_t y = 0; y < m_height; ++y) {
      // The top byte of a pixel is its alpha, so the comparison asks for an alpha of at least 1:
      // 0x00FFFFFF is empty and 0x01000000 is solid, whatever the colour.
      for (int32_t x = 0; x < m_width; ++x)
        mask.pixels[static_cast<size_t>(y) * m_width + x] = PixelAt(bitmap, x, y) >= 0x1000000u ? 1 : 0;
    }
    m_masks[f] = mask;
  }
  m_masksReady = 1;
}

const uint8_t* CSprite::MaskOf(int32_t frame) const {
  if (!m_masksReady || m_maskCount <= 0) return nullptr;
  // Wrapping by the mask count rather than the frame count is what lets one mask serve all frames:
  // any frame mod 1 is 0. With 4 masks, frame -1 uses mask 3.
  return m_masks[Sprite_WrapFrame(frame, m_maskCount)].pixels;
}

// --------------------------------------------------------- the bounding box

void CSprite::ComputeBoundingBox() {
  // The radius depends on the size and origin and not on the box, so it is refreshed before the
  // early return for manual boxes.
  ComputeRadius();
  // A manual box is kept as it stands, including when the size or the frames have changed.
  if (m_bboxMode == BBOX_MODE_MANUAL) return;
  if (!m_transparent || m_bboxMode == BBOX_MODE_FULL) {
    m_bbox = SBoundingBox{0, 0, m_width - 1, m_height - 1};
    return;
  }
  if (m_frameCount <= 0) {
    m_bbox = SBoundingBox{0, 0, 0, 0};
    return;
  }
  float bounds[4];
  // When the vector bounds cannot be had, control falls through; without bitmaps the previous box
  // then stays.
  if (m_type == SPRITE_TYPE_VECTOR && VectorSprite_Bounds(this, -1, bounds)) {
    m_bbox = SBoundingBox{Real_TruncToInt32(bounds[0]), Real_TruncToInt32(bounds[1]), Real_TruncToInt32(bounds[2]),
                          Real_TruncToInt32(bounds[3])};
    return;
  }
  // Frames that live on texture pages have no pixels here: their box stays
  // the one the game data gives.
  if (m_bitmapCount <= 0) return;
  // Starts inverted, left and top at their largest and right and bottom at 0, so that the first
  // visible pixel replaces all sides. If no frame has a visible pixel this start value is the
  // result: 31, 31, 0, 0 for a 32 x 32 sprite.
  SBoundingBox box{m_width - 1, m_height - 1, 0, 0};
  // The lower of the two counts keeps the loop inside m_bitmaps.
  const int32_t frames = std::min(m_frameCount, m_bitmapCount);
  for (int32_t f = 0; f < frames; ++f) {
    SBoundingBox frame;
    if (!PixelBox(m_bitmaps[f], [](uint32_t p) { return p >= 0x1000000u; }, &frame)) continue;
    box.left = std::min(box.left, frame.left);
    box.top = std::min(box.top, frame.top);
    box.right = std::max(box.right, frame.right);
    box.bottom = std::max(box.bottom, frame.bottom);
  }
  m_bbox = box;
}

void CSprite::SetBoundingBoxMode(int32_t mode) {
  // An unknown mode is ignored, and setting the current mode again does not recompute the box.
  if (mode < BBOX_MODE_AUTOMATIC || mode > BBOX_MODE_MANUAL || mode == m_bboxMode) return;
  m_bboxMode = mode;
  // Switching to manual leaves the box unchanged, because ComputeBoundingBox returns early, so the
  // last computed box is the starting point for SetBoundingBox.
  ComputeBoundingBox();
}

void CSprite::SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // In the other modes the box is derived from the sprite, so a given one is ignored. The values
  // are stored as passed, neither put in order nor limited to the frame.
  if (m_bboxMode != BBOX_MODE_MANUAL) return;
  m_bbox = SBoundingBox{left, top, right, bottom};
}

void CSprite::SetPrecise(bool precise) {
  if ((m_precise != 0) == precise) return;
  m_precise = precise;
  // Only bitmap sprites can be rebuilt from pixels; a vector sprite gets its masks from the
  // run-length data given to BuildVectorMasks.
  if (m_type == SPRITE_TYPE_BITMAP) BuildMasks();
}

void CSprite::MakeFrameMask(const SCollisionMask* combined, SCollisionMask* target, const CBitmap32* bitmap,
                            int32_t, int32_t kind, int32_t tolerance) {
  if (target->pixels == nullptr) return;
  // The threshold is compared with alpha still in the top byte. Values from 0 to 0x00FFFFFF
  // therefore let alpha 1 pass, while 0x10000000 needs alpha 0x11. As unsigned, a threshold with
  // the top bit set is a large value and not a negative one.
  const uint32_t tol = static_cast<uint32_t>(tolerance);
  const int32_t w = m_width, h = m_height;
  if (kind == MASK_KIND_PRECISE) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x)
        target->pixels[static_cast<size_t>(y) * w + x] = (PixelAt(bitmap, x, y) & 0xFF000000u) > tol ? 1 : 0;
    }
  } else {
    // The shapes below write only their solid pixels, so the rest must be cleared first. The
    // precise branch writes every pixel and needs no clearing.
    std::memset(target->pixels, 0, target->size);
    const SBoundingBox& b = m_bbox;
    // The 64-bit sums keep extreme box values from overflowing.
    const int64_t cx = (int64_t{b.left} + b.right) / 2, cy = (int64_t{b.top} + b.bottom) / 2;
    // The extra half pixel keeps the outermost pixels inside the strict "less than 1" tests. A box
    // from 0 to 10 has centre 5 and radius 5.5, so column 0 is at -0.91 and is solid on the middle
    // row. It also keeps the radius of a one-pixel box above zero.
    const float rx = static_cast<float>(cx - b.left) + 0.5f, ry = static_cast<float>(cy - b.top) + 0.5f;
    // The box as given, limited to the mask.
    const int32_t left = std::max(b.left, 0), right = std::min(b.right, w - 1);
    const int32_t top = std::max(b.top, 0), bottom = std::min(b.bottom, h - 1);
    for (int32_t y = top; y <= bottom; ++y) {
      for (int32_t x = left; x <= right; ++x) {
        // An unknown kind leaves this false, which gives an empty mask.
        bool solid = false;
        const float nx = static_cast<float>(x - cx) / rx, ny = static_cast<float>(y - cy) / ry;
        if (kind == MASK_KIND_RECTANGLE) {
          solid = true;
        } else if (kind == MASK_KIND_ELLIPSE) {
          solid = rx > 0.0f && ry > 0.0f && nx * nx + ny * ny < 1.0f;
        } else if (kind == MASK_KIND_DIAMOND) {
          // The diamond adds the two distances where the ellipse adds their squares. In an 11 x 11
          // box, pixel (2, 2) has 0.545 on each axis: 1.09 is outside the diamond, 0.595 inside
          // the ellipse.
          solid = rx > 0.0f && ry > 0.0f && std::fabs(nx) + std::fabs(ny) < 1.0f;
        }
        if (solid) target->pixels[static_cast<size_t>(y) * w + x] = 1;
      }
    }
  }
  // Merging only adds solid pixels to the target and never clears one.
  if (combined != nullptr && combined->pixels != nullptr) {
    const uint32_t n = std::min(combined->size, target->size);
    for (uint32_t i = 0; i < n; ++i) {
      if (combined->pixels[i] != 0) target->pixels[i] = 1;
    }
  }
}

void CSprite::SetCollisionMask(bool separate, int32_t bboxMode, const int32_t box[4], int32_t kind,
                               int32_t tolerance) {
  // Both the masks and the automatic box are measured from the sprite's own bitmaps, which vector
  // and game-data sprites do not offer here.
  if (m_type != SPRITE_TYPE_BITMAP || IsGameDataSprite()) return;
  // This has to happen before m_maskCount is overwritten below, since the old count says how many
  // masks to free.
  FreeMasks();
  const uint32_t size = static_cast<uint32_t>(m_width) * static_cast<uint32_t>(m_height);
  const uint32_t tol = static_cast<uint32_t>(tolerance);
  const int32_t frames = std::max(m_frameCount, 0);

  if (bboxMode == BBOX_MODE_AUTOMATIC) {
    SBoundingBox all{0, 0, 0, 0};
    bool any = false;
    for (int32_t f = 0; f < frames && f < m_bitmapCount; ++f) {
      SBoundingBox frame;
      // The box uses the same threshold as a precise mask, so it encloses exactly the pixels such
      // masks mark solid. Without a passing pixel in any frame the box becomes 0, 0, 0, 0.
      if (!PixelBox(m_bitmaps[f], [tol](uint32_t p) { return (p & 0xFF000000u) > tol; }, &frame)) continue;
      if (!any) {
        all = frame;
        any = true;
      } else {
        all.left = std::min(all.left, frame.left);
        all.top = std::min(all.top, frame.top);
        all.right = std::max(all.right, frame.right);
        all.bottom = std::max(all.bottom, frame.bottom);
      }
    }
    m_bbox = all;
    // Owned entries are trimmed to each frame's visible pixels, measured
    // from the untrimmed frame so that a repeated call trims the same way.
    if (m_ownsPageEntries && m_pageEntries != nullptr) {
      for (int32_t f = 0; f < m_pageEntryCount && f < m_bitmapCount; ++f) {
        STexturePageEntry* entry = m_pageEntries[f];
        if (entry == nullptr) continue;
        // The position moves together with the target offset, so their difference is the untrimmed
        // corner. An entry at x 105 with targetX 5 has base 100; trimmed to left 8 it becomes x
        // 108 with targetX 8, and the next call finds 100 again.
        const int32_t baseX = entry->x - entry->targetX, baseY = entry->y - entry->targetY;
        SBoundingBox frame;
        // Trimming ignores the tolerance: faint pixels that do not collide must still be drawn.
        if (PixelBox(m_bitmaps[f], [](uint32_t p) { return p >= 0x1000000u; }, &frame)) {
          entry->x = static_cast<int16_t>(baseX + frame.left);
          entry->y = static_cast<int16_t>(baseY + frame.top);
          entry->targetX = static_cast<int16_t>(frame.left);
          entry->targetY = static_cast<int16_t>(frame.top);
          // Both box sides are inclusive, hence the + 1: columns 8 to 20 are 13 wide.
          entry->targetWidth = entry->sourceWidth = static_cast<int16_t>(frame.right - frame.left + 1);
          entry->targetHeight = entry->sourceHeight = static_cast<int16_t>(frame.bottom - frame.top + 1);
        } else {
          entry->x = static_cast<int16_t>(baseX);
          entry->y = static_cast<int16_t>(baseY);
          entry->targetX = entry->targetY = 0;
          entry->targetWidth = entry->targetHeight = 1;
        }
      }
    }
  } else if (bboxMode == BBOX_MODE_FULL) {
    m_bbox = SBoundingBox{0, 0, m_width - 1, m_height - 1};
  } else if (bboxMode == BBOX_MODE_MANUAL) {
    // std::clamp needs its lower limit to be no greater than its upper one, so a sprite of width 0
    // must not produce the limit -1.
    const int32_t maxX = std::max(m_width - 1, 0), maxY = std::max(m_height - 1, 0);
    // Each side is limited on its own: for a width of 32, left -5 becomes 0 and right 40 becomes
    // 31.
    m_bbox = SBoundingBox{std::clamp(box[0], 0, maxX), std::clamp(box[1], 0, maxY), std::clamp(box[2], 0, maxX),
                          std::clamp(box[3], 0, maxY)};
  }

  m_maskCount = frames;
  m_oneMaskPerFrame = 1;
  m_masks = frames > 0 ? static_cast<SCollisionMask*>(VD_CALLOC(uint64_t(frames) * sizeof(SCollisionMask))) : nullptr;
  for (int32_t f = 0; f < frames; ++f) {
    m_masks[f] = NewMask(size);
    const CBitmap32* bitmap = f < m_bitmapCount ? m_bitmaps[f] : nullptr;
    // Frame 0 has to be built first, because with separate false the later frames read its
    // finished mask.
    MakeFrameMask(separate || f == 0 ? nullptr : &m_masks[0], &m_masks[f], bitmap, bboxMode, kind, tolerance);
  }
  m_masksReady = 1;
}

// ------------------------------------------------------ sprite against sprite

bool CSprite::PreciseCollision(int32_t frameA, const SBoundingBox* boxA, int32_t xA, int32_t yA, float xscaleA,
                               float yscaleA, float angleA, CSprite* b, int32_t frameB, const SBoundingBox* boxB,
                               int32_t xB, int32_t yB, float xscaleB, float yscaleB, float angleB) {
  // A local guard object, so that the profiler sample ends on every return path below.
  struct Sample {
    Sample() {
      if (g_ProfilerActive) Profiler_BeginSample(6, 3);
    }
    ~Sample() { Profiler_EndSample(); }
  } sample;
  if (b == nullptr || m_frameCount <= 0 || b->m_frameCount <= 0) return false;
  // Both sprites are unpacked before MaskOf is asked, because it returns null until the masks are
  // ready.
  UnpackMasks(frameA);
  b->UnpackMasks(frameB);
  const uint8_t* maskA = MaskOf(frameA);
  const uint8_t* maskB = b->MaskOf(frameB);
  // Keeps two cases apart that both have a null mask pointer: a sprite without masks, solid over
  // its whole frame, and one whose mask has no pixels, solid nowhere.
  const bool readyA = m_masksReady && m_maskCount > 0, readyB = b->m_masksReady && b->m_maskCount > 0;

  // The sides are inclusive room pixels, so boxes 0..9 and 9..20 share column 9 and are still
  // scanned. The 64-bit type keeps the later differences from overflowing.
  const int64_t left = std::max(boxA->left, boxB->left), right = std::min(boxA->right, boxB->right);
  const int64_t top = std::max(boxA->top, boxB->top), bottom = std::min(boxA->bottom, boxB->bottom);
  if (left > right || top > bottom) return false;

  const int64_t wA = m_width, hA = m_height, wB = b->m_width, hB = b->m_height;
  // A frame pixel counts when it lies in the frame and, with masks, is solid.
  auto solidA = [&](int64_t ax, int64_t ay) {
    return ax >= 0 && ay >= 0 && ax < wA && ay < hA && (!readyA || (maskA != nullptr && maskA[ay * wA + ax] != 0));
  };
  auto solidB = [&](int64_t bx, int64_t by) {
    return bx >= 0 && by >= 0 && bx < wB && by < hB && (!readyB || (maskB != nullptr && maskB[by * wB + bx] != 0));
  };

  // The answer does not depend on the scan order; rows keep the masks'
  // memory order.
  if (xscaleA == 1.0f && yscaleA == 1.0f && xscaleB == 1.0f && yscaleB == 1.0f && angleA == 0.0f && angleB == 0.0f) {
    // Unscaled and unrotated, mapping is one addition per axis: with the instance at 100 and
    // origin 16, the offset is -84 and room column 90 is frame column 6.
    const int64_t dxA = int64_t{m_originX} - xA, dyA = int64_t{m_originY} - yA;
    const int64_t dxB = int64_t{b->m_originX} - xB, dyB = int64_t{b->m_originY} - yB;
    // Only the room pixels inside both frames can count.
    const int64_t x0 = std::max({left, -dxA, -dxB}), x1 = std::min({right, wA - 1 - dxA, wB - 1 - dxB});
    const int64_t y0 = std::max({top, -dyA, -dyB}), y1 = std::min({bottom, hA - 1 - dyA, hB - 1 - dyB});
    if (readyA && maskA == nullptr) return false;
    if (readyB && maskB == nullptr) return false;
    for (int64_t y = y0; y <= y1; ++y) {
      // The row start already includes the column offset, so the index is just the room column
      // added. The loop needs no bounds checks, because the scan range was cut to both frames.
      const int64_t rowA = (y + dyA) * wA + dxA, rowB = (y + dyB) * wB + dxB;
      for (int64_t x = x0; x <= x1; ++x) {
        if ((!readyA || maskA[rowA + x] != 0) && (!readyB || maskB[rowB + x] != 0)) return true;
      }
    }
    return false;
  }
  if (angleA == 0.0f && angleB == 0.0f) {
    // A frame column depends on the room column only: map the columns once
    // per block, then every row of the block.
    const double rxA = 1.0f / xscaleA, ryA = 1.0f / yscaleA, rxB = 1.0f / xscaleB, ryB = 1.0f / yscaleB;
    // Fixes the size of the column tables on the stack. An overlap 600 pixels wide is scanned in
    // blocks of 256, 256 and 88 columns.
    constexpr int64_t kBlock = 256;
    int32_t columnsA[kBlock], columnsB[kBlock];
    for (int64_t x0 = left; x0 <= right; x0 += kBlock) {
      const int64_t n = std::min(kBlock, right - x0 + 1);
      for (int64_t i = 0; i < n; ++i) {
        // With the instance at 100, scale 2 and origin 8, room column 105 gives 2.5 + 8, and
        // dropping the fraction leaves frame column 10. Columns outside the frame are stored too;
        // solidA and solidB reject them.
        columnsA[i] = Real_TruncToInt32(static_cast<double>(x0 + i - xA) * rxA + m_originX);
        columnsB[i] = Real_TruncToInt32(static_cast<double>(x0 + i - xB) * rxB + b->m_originX);
      }
      for (int64_t y = top; y <= bottom; ++y) {
        const int32_t ayA = Real_TruncToInt32(static_cast<double>(y - yA) * ryA + m_originY);
        const int32_t ayB = Real_TruncToInt32(static_cast<double>(y - yB) * ryB + b->m_originY);
        if (ayA < 0 || ayA >= hA || ayB < 0 || ayB >= hB) continue;
        for (int64_t i = 0; i < n; ++i) {
          if (solidA(columnsA[i], ayA) && solidB(columnsB[i], ayB)) return true;
        }
      }
    }
    return false;
  }
  // The general case uses the formula of ShapeMapping::Map, but multiplies by the reciprocal scale
  // and tests the range before converting to integers.
  const float rA = -angleA * kPiSingle / 180.0f, rB = -angleB * kPiSingle / 180.0f;
  const float sA = std::sin(rA), cA = std::cos(rA), sB = std::sin(rB), cB = std::cos(rB);
  const float ixA = 1.0f / xscaleA, iyA = 1.0f / yscaleA, ixB = 1.0f / xscaleB, iyB = 1.0f / yscaleB;
  const float fwA = static_cast<float>(wA), fhA = static_cast<float>(hA);
  const float fwB = static_cast<float>(wB), fhB = static_cast<float>(hB);
  const float oxA = static_cast<float>(m_originX), oyA = static_cast<float>(m_originY);
  const float oxB = static_cast<float>(b->m_originX), oyB = static_cast<float>(b->m_originY);
  // The column products are the same on every row: made once per block of
  // columns (the same float operations, so the same results).
  constexpr int64_t kBlock = 256;
  float cxA[kBlock], sxA[kBlock], cxB[kBlock], sxB[kBlock];
  for (int64_t x0 = left; x0 <= right; x0 += kBlock) {
    const int64_t n = std::min(kBlock, right - x0 + 1);
    for (int64_t i = 0; i < n; ++i) {
      const float dxA = static_cast<float>(x0 + i - xA), dxB = static_cast<float>(x0 + i - xB);
      cxA[i] = dxA * cA;
      sxA[i] = dxA * sA;
      cxB[i] = dxB * cB;
      sxB[i] = dxB * sB;
    }
    for (int64_t y = top; y <= bottom; ++y) {
      const float dyA = static_cast<float>(y - yA), dyB = static_cast<float>(y - yB);
      const float syA = dyA * sA, cyA = dyA * cA, syB = dyB * sB, cyB = dyB * cB;
      for (int64_t i = 0; i < n; ++i) {
        const float axA = (syA + cxA[i]) * ixA + oxA;
        const float ayA = (cyA - sxA[i]) * iyA + oyA;
        // Written as a negated "inside" test so that a NaN, which a zero scale can produce, fails
        // the comparisons and is skipped. Only values from 0 up to the frame size reach the
        // integer casts, where dropping the fraction equals a floor.
        if (!(axA >= 0.0f && axA < fwA && ayA >= 0.0f && ayA < fhA)) continue;
        if (readyA && (maskA == nullptr || maskA[int64_t(ayA) * wA + int64_t(axA)] == 0)) continue;
        const float axB = (syB + cxB[i]) * ixB + oxB;
        const float ayB = (cyB - sxB[i]) * iyB + oyB;
        if (!(axB >= 0.0f && axB < fwB && ayB >= 0.0f && ayB < fhB)) continue;
        if (!readyB || (maskB != nullptr && maskB[int64_t(ayB) * wB + int64_t(axB)] != 0)) return true;
      }
    }
  }
  return false;
}

// ------------------------------------------------------- sprite against shapes

bool CSprite::CollisionPoint(int32_t frame, const SBoundingBox*, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, int32_t px, int32_t py) {
  UnpackMasks(frame);
  // The box is not tested in this method, so without masks the answer rests on the caller having
  // found the point inside it.
  if (!m_masksReady) return true;
  if (m_frameCount <= 0) return false;
  const uint8_t* mask = MaskOf(frame);
  const float dx = static_cast<float>(px) - static_cast<float>(x), dy = static_cast<float>(py) - static_cast<float>(y);
  int32_t ax, ay;
  // An almost zero angle skips the sine and cosine, whose rounding could push a point on a pixel
  // edge into the neighbouring pixel.
  if (std::fabs(angle) < 0.0001f) {
    ax = Floor(dx / xscale + static_cast<float>(m_originX));
    ay = Floor(dy / yscale + static_cast<float>(m_originY));
  } else {
    ShapeMapping(x, y, xscale, yscale, angle, m_originX, m_originY).Map(static_cast<float>(px), static_cast<float>(py), &ax, &ay);
  }
  if (ax < 0 || ay < 0 || ax >= m_width || ay >= m_height || mask == nullptr) return false;
  return mask[static_cast<size_t>(ay) * m_width + ax] != 0;
}

namespace {

// Scans the overlap of two boxes for a solid frame pixel; skip(x, y) leaves
// pixels out.
template <typename Skip>
bool ScanOverlap(const CSprite& sprite, const uint8_t* mask, const SBoundingBox& box, const SBoundingBox& shape,
                 int32_t x, int32_t y, float xscale, float yscale, float angle, Skip skip) {
  // An empty overlap needs no test of its own: left > right or top > bottom simply keeps the loops
  // from running.
  const int64_t left = std::max(box.left, shape.left), right = std::min(box.right, shape.right);
  const int64_t top = std::max(box.top, shape.top), bottom = std::min(box.bottom, shape.bottom);
  if (mask == nullptr) return false;
  const int64_t w = sprite.m_width, h = sprite.m_height;
  // The plain path stays in whole numbers, so it is exact even beyond 16777216, where a float can
  // no longer hold every integer.
  const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
  const ShapeMapping mapping(x, y, xscale, yscale, angle, sprite.m_originX, sprite.m_originY);
  for (int64_t py = top; py <= bottom; ++py) {
    for (int64_t px = left; px <= right; ++px) {
      // Skipped pixels are sorted out before the costlier mapping to the frame.
      if (skip(px, py)) continue;
      int64_t ax, ay;
      if (plain) {
        ax = px - x + sprite.m_originX;
        ay = py - y + sprite.m_originY;
      } else {
        int32_t mx, my;
        mapping.Map(static_cast<float>(px), static_cast<float>(py), &mx, &my);
        ax = mx;
        ay = my;
      }
      if (ax >= 0 && ay >= 0 && ax < w && ay < h && mask[ay * w + ax] == 1) return true;
    }
  }
  return false;
}

}  // namespace

bool CSprite::CollisionRectangle(int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, const SBoundingBox* rectangle) {
  UnpackMasks(frame);
  if (!m_masksReady) return true;
  if (m_frameCount <= 0) return false;
  return ScanOverlap(*this, MaskOf(frame), *box, *rectangle, x, y, xscale, yscale, angle,
                     [](int64_t, int64_t) { return false; });
}

bool CSprite::CollisionEllipse(int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const SBoundingBox* ellipse) {
  UnpackMasks(frame);
  if (!m_masksReady) return true;
  if (m_frameCount <= 0) return false;
  // An ellipse from 10 to 20 has centre 15 and radius 5; column 20 gives exactly 1 on the middle
  // row and is kept, because only values above 1 are left out.
  const int64_t cx = (int64_t{ellipse->left} + ellipse->right) / 2, cy = (int64_t{ellipse->top} + ellipse->bottom) / 2;
  const float rx = static_cast<float>((int64_t{ellipse->right} - ellipse->left) / 2);
  const float ry = static_cast<float>((int64_t{ellipse->bottom} - ellipse->top) / 2);
  // IEEE arithmetic throughout: a zero radius keeps only the centre line.
  return ScanOverlap(*this, MaskOf(frame), *box, *ellipse, x, y, xscale, yscale, angle, [&](int64_t px, int64_t py) {
    // With a zero radius, a pixel on the centre line computes 0 / 0, a NaN that is not greater
    // than 1, so it is kept; one beside it gives infinity and is skipped.
    const float nx = static_cast<float>(px - cx) / rx, ny = static_cast<float>(py - cy) / ry;
    return nx * nx + ny * ny > 1.0f;
  });
}

bool CSprite::CollisionLine(int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  UnpackMasks(frame);
  if (!m_masksReady) return true;
  if (m_frameCount <= 0) return false;
  if (x1 == x2 || y1 == y2) {
    const SBoundingBox rectangle{x1, std::min(y1, y2), x2, std::max(y1, y2)};
    return CollisionRectangle(frame, box, x, y, xscale, yscale, angle, &rectangle);
  }
  const uint8_t* mask = MaskOf(frame);
  if (mask == nullptr) return false;
  const ShapeMapping mapping(x, y, xscale, yscale, angle, m_originX, m_originY);
  auto solid = [&](float px, float py) {
    int32_t ax, ay;
    mapping.Map(px, py, &ax, &ay);
    return ax >= 0 && ay >= 0 && ax < m_width && ay < m_height && mask[static_cast<size_t>(ay) * m_width + ax] == 1;
  };
  // The line is walked along its longer axis, so the other coordinate moves by at most one pixel
  // per step and no gap opens. From (0, 0) to (3, 9) the slope is 1/3, and row 6 tests column 2.
  if (std::abs(int64_t{x2} - x1) < std::abs(int64_t{y2} - y1)) {
    // The loop counts upwards, so the ends are swapped as pairs; otherwise a line given bottom to
    // top would test nothing.
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    // The divisor cannot be 0 here, since the vertical distance is strictly the larger one.
    const float slope = static_cast<float>(int64_t{x2} - x1) / static_cast<float>(int64_t{y2} - y1);
    for (int64_t py = std::max(box->top, y1); py <= std::min(box->bottom, y2); ++py) {
      if (solid(static_cast<float>(py - y1) * slope + static_cast<float>(x1), static_cast<float>(py))) return true;
    }
  } else {
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    // Lines with x1 equal to x2 were handled above, so this divisor is not 0 either.
    const float slope = static_cast<float>(int64_t{y2} - y1) / static_cast<float>(int64_t{x2} - x1);
    // Only the walked axis is limited to the box; the other coordinate is checked against the
    // frame in solid.
    for (int64_t px = std::max(box->left, x1); px <= std::min(box->right, x2); ++px) {
      if (solid(static_cast<float>(px), static_cast<float>(px - x1) * slope + static_cast<float>(y1))) return true;
    }
  }
  return false;
}
