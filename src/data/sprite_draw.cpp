// Sprite drawing: a frame, a position and the draw options become calls on
// the renderer (core/render_link.h). Frames wrap; Draw, DrawExt and
// DrawGeneral are culled against the visible room rectangle by the sprite's
// radius; sprites with page entries draw through the page-entry forms, the
// others through the texture forms; vector sprites go to the vector module
// and skeleton sprites to the skeleton glue. A draw the renderer refuses is
// logged with the sprite's name and otherwise ignored.
#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "core/value.h"
#include "data/bitmap32.h"
#include "data/sprite.h"
#include "data/sprite_vector.h"
#include "data/texture_pages.h"

namespace {

constexpr float kSpriteDrawPiSingle = 3.1415927f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Converts script-style degrees for the renderer calls: 180 becomes 3.1415927. No range reduction
// is done, so negative angles and angles past a full turn go through as they are. Vector and
// skeleton draws take the unconverted degrees instead.
inline float Radians(float degrees) { return degrees * kSpriteDrawPiSingle / 180.0f; }

// Ties a profiler sample to a scope, so that the early returns for culled, vector and skeleton
// draws end it as surely as the normal path does.
class DrawSample {
 public:
  explicit DrawSample(int32_t index) {
    if (g_ProfilerActive) Profiler_BeginSample(6, index);
  }
  ~DrawSample() { Profiler_EndSample(); }
  // A copy would run the destructor a second time and end a sample it did not begin.
  DrawSample(const DrawSample&) = delete;
  DrawSample& operator=(const DrawSample&) = delete;
};

// Has to run before Visible, which reads the four cull edges as they stand and does not check
// whether they are stale.
void RefreshCullRect() {
  if (g_RenderState.cullRectStale) Graphics_ComputeCullRect();
}

// A draw within r of the cull rectangle is visible; one that is not is still
// made with the layer format while a camera whose view does not come from
// its view rectangle is active.
bool Visible(float x, float y, float r) {
  // Widens the rectangle by the radius on each side and tests the position against it, edges
  // included. With a left edge of 0 and a radius of 16, x = -16 passes and x = -17 does not. Near
  // a corner this is a box test, so it may keep a draw whose circle just misses the rectangle. A
  // NaN position fails the comparisons.
  const SRenderState& s = g_RenderState;
  const double radius = r;
  if (radius >= static_cast<double>(s.cullTop) - y && radius >= y - static_cast<double>(s.cullBottom) &&
      radius >= static_cast<double>(s.cullLeft) - x && radius >= x - static_cast<double>(s.cullRight))
    return true;
  return g_LayerFormat && Camera_ActiveViewNotFromRect();
}

// The frame's image for the drawers: the page-entry form applies when the
// sprite has page entries, else the texture form.
struct FrameImage {
  // Looks the image up in whichever arrays the sprite has. A frame past the end of an array gives
  // a null entry or texture -1, which is handed to the renderer as it is. Only the upper bound is
  // tested here, so the frame must already have gone through Sprite_WrapFrame.
  explicit FrameImage(const CSprite& sprite, int32_t frame)
      : useEntry(sprite.m_pageEntries != nullptr),
        entry(useEntry && frame < sprite.m_pageEntryCount ? sprite.m_pageEntries[frame] : nullptr),
        texture(sprite.m_textures != nullptr && frame < sprite.m_textureCount ? sprite.m_textures[frame] : -1) {}
  // Must stay declared before entry: members are initialised in declaration order, and the
  // initialiser of entry reads useEntry.
  bool useEntry;
  const STexturePageEntry* entry;
  int32_t texture;
};

}  // namespace

// An unnamed sprite is logged with an empty name, because passing null for %s is undefined.
void CSprite::ReportRefused() const {
  g_RunnerLog->Output("Error attempting to draw sprite %s\n", m_name != nullptr ? m_name : "");
}

void CSprite::Draw(int32_t frame, float x, float y) {
  // Tested before wrapping, since without frames there is no range to wrap into. The other draw
  // methods start with the same pair of steps.
  if (m_frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, m_frameCount);
  DrawSample sample(16);
  RefreshCullRect();
  // Skeleton sprites are exempt from culling by m_radius and go on to the skeleton glue wherever
  // they are placed.
  if (!g_RenderState.cullOff && m_type != SPRITE_TYPE_SKELETON && !Visible(x, y, static_cast<float>(m_radius)))
    return;
  if (m_type == SPRITE_TYPE_VECTOR) {
    DrawVector(frame, static_cast<float>(m_originX), static_cast<float>(m_originY), x, y, 1.0f, 1.0f, 0.0f, kWhite,
               1.0f);
    return;
  }
  if (m_type == SPRITE_TYPE_SKELETON) {
    Skeleton_DrawInstance(m_skeletonData, frame, x, y, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
    return;
  }
  const FrameImage image(*this, frame);
  // The plain renderer forms take the top left corner, so the origin is subtracted here: x = 100
  // with an origin of 16 draws from 84. The Ext forms get origin and position separately, because
  // scale and angle have to be applied about the origin.
  const float left = x - static_cast<float>(m_originX), top = y - static_cast<float>(m_originY);
  const bool drawn =
      image.useEntry ? Graphics_DrawPageEntry(image.entry, left, top) : Graphics_DrawTexture(image.texture, left, top);
  if (!drawn) ReportRefused();
}

void CSprite::DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) {
  if (m_frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, m_frameCount);
  DrawSample sample(15);
  RefreshCullRect();
  // Culling is also skipped in 3D mode, unlike in Draw, which does not look at mode3D.
  if (!g_RenderState.cullOff && m_type != SPRITE_TYPE_SKELETON && !g_RenderState.mode3D) {
    // The larger scale magnitude keeps the radius big enough for both axes, and fabs keeps it
    // positive for mirrored draws: radius 20 with scales -3 and 2 gives 60. The angle can be left
    // out because a circle is unchanged by rotation.
    const float r = static_cast<float>(m_radius) * std::max(std::fabs(xscale), std::fabs(yscale));
    if (!Visible(x, y, r)) return;
  }
  if (m_type == SPRITE_TYPE_VECTOR) {
    DrawVector(frame, static_cast<float>(m_originX), static_cast<float>(m_originY), x, y, xscale, yscale, angle,
               colour, alpha);
    return;
  }
  if (m_type == SPRITE_TYPE_SKELETON) {
    Skeleton_DrawInstance(m_skeletonData, frame, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  const FrameImage image(*this, frame);
  // Only the renderer forms below use radians; the vector and skeleton branches above have already
  // passed the angle on in degrees.
  const float ox = static_cast<float>(m_originX), oy = static_cast<float>(m_originY), a = Radians(angle);
  const bool drawn = image.useEntry
                         ? Graphics_DrawPageEntryExt(image.entry, ox, oy, x, y, xscale, yscale, a, colour, alpha)
                         : Graphics_DrawTextureExt(image.texture, ox, oy, x, y, xscale, yscale, a, colour, alpha);
  if (!drawn) ReportRefused();
}

// Draws a rectangle of the frame without rotation. There is no culling here, and left, top, width
// and height are passed on without being clipped to the frame.
void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha) {
  if (m_frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, m_frameCount);
  // These types have no rectangular image to cut a part from, so they return without drawing and
  // without a log line.
  if (m_type == SPRITE_TYPE_VECTOR || m_type == SPRITE_TYPE_SKELETON) return;
  const FrameImage image(*this, frame);
  const bool drawn = image.useEntry ? Graphics_DrawPageEntryPart(image.entry, left, top, width, height, x, y, xscale,
                                                                 yscale, 0.0f, colour, alpha)
                                    : Graphics_DrawTexturePart(image.texture, left, top, width, height, x, y, xscale,
                                                               yscale, 0.0f, colour, alpha);
  if (!drawn) ReportRefused();
}

// Draws a part of the frame with scale, rotation and four colours. The sprite's origin is not
// used: x and y place the top left corner of the part, and the part turns about that corner.
void CSprite::DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                          uint32_t colour3, uint32_t colour4, float alpha) {
  if (m_frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, m_frameCount);
  if (m_type == SPRITE_TYPE_VECTOR || m_type == SPRITE_TYPE_SKELETON) return;
  const float a = Radians(angle);
  RefreshCullRect();
  if (!g_RenderState.cullOff) {
    const float c = std::cos(a), s = std::sin(a), m = std::max(xscale, yscale);
    // Finds the centre of the rotated part for the cull test. With a 40 by 20 part at scale 2 and
    // angle 0 it is (x + 40, y + 20); at 90 degrees it is (x + 20, y - 40), since y grows
    // downwards and positive angles turn anticlockwise.
    const float cx = x + (c * width * 0.5f + s * height * 0.5f) * m;
    const float cy = y - (s * width * 0.5f - c * height * 0.5f) * m;
    // Half the scaled diagonal, which reaches the corners at any angle. The 40 by 20 part at scale
    // 2 gives about 44.7.
    const float r = std::sqrt(width * width + height * height) * m * 0.5f;
    if (!Visible(cx, cy, r)) return;
  }
  const FrameImage image(*this, frame);
  const bool drawn = image.useEntry
                         ? Graphics_DrawPageEntryGeneral(image.entry, left, top, width, height, x, y, xscale, yscale, a,
                                                         colour1, colour2, colour3, colour4, alpha)
                         : Graphics_DrawTextureGeneral(image.texture, left, top, width, height, x, y, xscale, yscale, a,
                                                       colour1, colour2, colour3, colour4, alpha);
  if (!drawn) ReportRefused();
}

// Fits the whole frame into a width by height box whose top left corner is x, y. The origin is
// passed as zero for that reason, so the sprite's own origin does not shift the box.
void CSprite::DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour,
                            float alpha) {
  if (m_frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, m_frameCount);
  // The negated comparisons reject NaN along with zero and negative sizes. The checks on m_width
  // and m_height protect the divisions that follow: a width of 128 on a 32 wide sprite gives a
  // scale of 4.
  if (!(width > 0.0f) || !(height > 0.0f) || m_width <= 0 || m_height <= 0) return;
  const float xscale = width / static_cast<float>(m_width), yscale = height / static_cast<float>(m_height);
  if (m_type == SPRITE_TYPE_VECTOR) {
    DrawVector(frame, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
    return;
  }
  // A skeleton sprite has neither page entries nor textures to stretch.
  if (m_type == SPRITE_TYPE_SKELETON) return;
  const FrameImage image(*this, frame);
  const bool drawn =
      image.useEntry ? Graphics_DrawPageEntryExt(image.entry, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha)
                     : Graphics_DrawTextureExt(image.texture, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
  if (!drawn) ReportRefused();
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) {
  if (m_frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, m_frameCount);
  if (m_type == SPRITE_TYPE_VECTOR) {
    DrawVectorTiled(frame, x, y, xscale, yscale, tileAcross, tileDown, areaLeft, areaTop, areaWidth, areaHeight,
                    colour, alpha);
    return;
  }
  // A skeleton sprite has neither page entries nor textures to tile.
  if (m_type == SPRITE_TYPE_SKELETON) return;
  const FrameImage image(*this, frame);
  const float ox = static_cast<float>(m_originX), oy = static_cast<float>(m_originY);
  // The area reaches the texture and vector forms; the page-entry form takes no area arguments.
  const bool drawn =
      image.useEntry
          ? Graphics_DrawPageEntryTiled(image.entry, ox, oy, x, y, xscale, yscale, tileAcross, tileDown, colour, alpha)
          : Graphics_DrawTextureTiled(image.texture, ox, oy, x, y, xscale, yscale, tileAcross, tileDown, areaLeft,
                                      areaTop, areaWidth, areaHeight, colour, alpha);
  if (!drawn) ReportRefused();
}

// Places the frame on four given corners, with no origin, scale or culling involved.
void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  if (m_frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, m_frameCount);
  // There is no texture form of this draw, so a sprite without page entries returns here without a
  // log line.
  if (m_pageEntries == nullptr) return;
  const STexturePageEntry* entry = frame < m_pageEntryCount ? m_pageEntries[frame] : nullptr;
  const bool drawn = Graphics_DrawPageEntryPos(entry, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha);
  if (!drawn) ReportRefused();
}

void CSprite::DrawVector(int32_t frame, float originX, float originY, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) {
  VectorSprite_DrawFrame(this, frame, originX, originY, x, y, xscale, yscale, angle, colour, alpha);
}

// Lays tiles one by one through DrawVector. For each tiled axis it finds a first position whose
// tile begins at or before the area, then steps by the tile size until the area is covered.
void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross,
                              bool tileDown, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                              uint32_t colour, float alpha) {
  if (m_frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, m_frameCount);
  if (xscale == 0.0f || yscale == 0.0f) return;
  // The magnitude of the scale keeps the step between tiles positive when they are mirrored; the
  // signed scale is still what each tile is drawn with.
  const float tw = std::fabs(xscale) * static_cast<float>(m_width);
  const float th = std::fabs(yscale) * static_cast<float>(m_height);
  // A frame without extent has no tiles to lay.
  if (!(tw > 0.0f) || !(th > 0.0f)) return;
  // This is the distance from a tile's left or top edge to its draw position. For width 32, origin
  // 8 and scale -2 the tile is 64 wide and the product is -16, corrected to 48: the mirrored tile
  // reaches from 48 left of x to 16 right of it.
  float sox = static_cast<float>(m_originX) * xscale, soy = static_cast<float>(m_originY) * yscale;
  if (sox < 0.0f) sox += tw;
  if (soy < 0.0f) soy += th;
  // A tiled axis starts at the last tile edge at or before the area's start;
  // an axis that is not tiled keeps the position.
  float firstX = x, firstY = y;
  if (tileAcross) {
    // With x = 100, area start 0, no origin offset and 32 wide tiles, the remainder is 4. Being
    // positive it moves back one tile to -28, so the first tile covers -28 to 4 and no gap is left
    // at the area's start.
    float startX = WrapFloat(x - areaLeft - sox, tw);
    if (startX > 0.0f) startX -= tw;
    firstX = sox + areaLeft + startX;
  }
  if (tileDown) {
    float startY = WrapFloat(y - areaTop - soy, th);
    if (startY > 0.0f) startY -= th;
    firstY = soy + areaTop + startY;
  }
  // The extra tile makes up for the start lying up to one tile before the area. An area of 100
  // with 32 wide tiles needs 4 tiles when aligned, but 4 tiles starting at -31 would end at 97;
  // the fifth closes the gap. An axis that is not tiled gets one tile.
  const int64_t columns = tileAcross ? Real_TruncToInt64(std::ceil(static_cast<double>(areaWidth) / tw)) + 1 : 1;
  const int64_t rows = tileDown ? Real_TruncToInt64(std::ceil(static_cast<double>(areaHeight) / th)) + 1 : 1;
  const float ox = static_cast<float>(m_originX), oy = static_cast<float>(m_originY);
  for (int64_t j = 0; j < rows; ++j) {
    for (int64_t i = 0; i < columns; ++i) {
      // Each position is computed from its index rather than by repeated addition, so rounding
      // errors do not build up along a row.
      DrawVector(frame, ox, oy, firstX + static_cast<float>(i) * tw, firstY + static_cast<float>(j) * th, xscale,
                 yscale, 0.0f, colour, alpha);
    }
  }
}

// Returns the frame's box in sprite coordinates, in a block the caller has to release. The sources
// are tried in order: vector bounds, page entry, then the bitmap's opaque pixels. With none
// available, the result is a zeroed box, not null.
BitmapRect* CSprite::GetFrameBox(int32_t frame) const {
  // The frame is not wrapped here as it is in the draw methods; an index out of range gets the
  // zeroed box.
  if (frame < 0 || frame >= m_frameCount) return static_cast<BitmapRect*>(VD_CALLOC(sizeof(BitmapRect)));
  if (m_type == SPRITE_TYPE_VECTOR) {
    auto* box = static_cast<BitmapRect*>(VD_CALLOC(sizeof(BitmapRect)));
    float bounds[4];
    // When no bounds are available the box keeps the zeros from VD_CALLOC.
    if (VectorSprite_Bounds(this, frame, bounds)) {
      *box = BitmapRect{Real_TruncToInt32(bounds[0]), Real_TruncToInt32(bounds[1]), Real_TruncToInt32(bounds[2]),
                        Real_TruncToInt32(bounds[3])};
    }
    return box;
  }
  if (m_pageEntries != nullptr) {
    auto* box = static_cast<BitmapRect*>(VD_CALLOC(sizeof(BitmapRect)));
    const STexturePageEntry* entry = frame < m_pageEntryCount ? m_pageEntries[frame] : nullptr;
    // The box starts at the entry's offset within the frame and has its source size: targetX 4
    // with sourceWidth 20 gives a right edge of 24.
    if (entry != nullptr) {
      *box = BitmapRect{entry->targetX, entry->targetY, entry->targetX + entry->sourceWidth,
                        entry->targetY + entry->sourceHeight};
    }
    return box;
  }
  if (frame < m_bitmapCount && m_bitmaps[frame] != nullptr) return m_bitmaps[frame]->GetOpaqueBounds();
  return static_cast<BitmapRect*>(VD_CALLOC(sizeof(BitmapRect)));
}
