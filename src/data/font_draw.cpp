// The glyph cache of FreeType fonts, the built-in default font, and the
// drawing of one line of text: one textured quad per glyph in the shared
// vertex batch, or one sprite frame per glyph for sprite fonts.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/render_link.h"
#include "data/bitmap32.h"
#include "data/font.h"
#include "data/debug_font_glyphs.h"
#include "data/sprite.h"
#include "data/texture_pages.h"

namespace {

// Place writes glyph pixels as the same white with coverage in alpha, so texels blended across a
// glyph's edge differ in alpha alone and the vertex colour gives the text its colour.
constexpr uint32_t kClearTexel = 0x00FFFFFFu;  // white, alpha 0

// FreeType metrics count 64ths of a pixel, and this rounds them up to whole pixels: 640 gives 10,
// 641 gives 11.
int32_t FontDrawRoundUp(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// Loads and renders the glyph of a character; the bitmap stays the face's
// until its next glyph load. *top: the rows between the line's top and the
// bitmap's first row.
const FT_Bitmap* RenderGlyph(FT_Face face, uint16_t c, bool antialiased, int32_t* top) {
  // FT_Get_Char_Index gives 0 for a character the face lacks, and glyph 0 is the face's
  // missing-glyph shape, so such a character still renders instead of returning null.
  if (face == nullptr || FT_Load_Glyph(face, FT_Get_Char_Index(face, c), 0) != 0) return nullptr;
  if (FT_Render_Glyph(face->glyph, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return nullptr;
  *top = FontDrawRoundUp(face->size->metrics.ascender) - FontDrawRoundUp(face->glyph->metrics.horiBearingY);
  return &face->glyph->bitmap;
}

// Coverage of a rendered pixel: monochrome bits most significant first
// (255 or 0), else the byte.
uint8_t Coverage(const FT_Bitmap& bm, uint32_t x, uint32_t y) {
  // The pitch is signed and may include row padding. The cast keeps the product signed;
  // multiplying the unsigned y by it directly would turn a negative pitch into a huge offset.
  const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
  // For x = 10 this reads byte 1 and tests it with 0x80 >> 2 = 0x20.
  if (bm.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  return row[x];
}

}  // namespace

// ---------------------------------------------------------------------------
// Glyph cache

bool GlyphCache::Init(int32_t textureWidth, int32_t textureHeight, FT_FaceRec_* face) {
  // Clear forgets the former texture id without freeing it and leaves glyph records alone, so the
  // owner has to free the old texture and mark its glyphs as not cached itself.
  Clear();
  m_face = face;
  m_textureWidth = textureWidth;
  m_textureHeight = textureHeight;
  if (face == nullptr || face->size == nullptr) return false;
  m_cellWidth = FontDrawRoundUp(face->size->metrics.max_advance);
  m_cellHeight = FontDrawRoundUp(face->size->metrics.height);
  if (m_cellWidth <= 0 || m_cellHeight <= 0) {
    g_RunnerLog->Output("FreeType :: glyph cell of %dx%d holds no pixels\n", m_cellWidth, m_cellHeight);
    return false;
  }
  // The texture is made before the fit test below, so Init can return false while GetTexture
  // already gives a valid id that the owner still has to free.
  if (textureWidth > 0 && textureHeight > 0) m_texture = Texture_Create(textureWidth, textureHeight, false, false, 4);
  if (m_texture >= 0) m_pixels = Texture_GetPixels(m_texture);
  // Place addresses pixels with m_textureWidth as the row stride, so a pixel block of another size
  // is not used at all.
  if (m_pixels != nullptr && (m_pixels->width != textureWidth || m_pixels->height != textureHeight ||
                              m_pixels->pixels == nullptr))
    m_pixels = nullptr;
  if (m_pixels != nullptr)
    std::fill(m_pixels->pixels, m_pixels->pixels + static_cast<size_t>(textureWidth) * textureHeight, kClearTexel);
  // Cells in rows from (2, 2), each the cell size plus the gap further on;
  // only whole cells that lie inside the texture.
  const int32_t across = textureWidth >= 2 * m_gapX ? (textureWidth - 2 * m_gapX) / (m_cellWidth + m_gapX) : 0;
  // A 1024-pixel side with 30-pixel cells gives (1024 - 4) / 32 = 31 cells; the last starts at 2 +
  // 30 * 32 = 962 and ends before 992.
  const int32_t down = textureHeight >= 2 * m_gapY ? (textureHeight - 2 * m_gapY) / (m_cellHeight + m_gapY) : 0;
  if (across <= 0 || down <= 0) {
    g_RunnerLog->Output("FreeType :: glyph cell of %dx%d does not fit the %dx%d glyph cache texture\n", m_cellWidth,
                        m_cellHeight, textureWidth, textureHeight);
    return false;
  }
  m_cellCount = across * down;
  // All cells share one block, so Clear releases them with a single free. The zero fill makes each
  // glyph pointer start as null, which Place reads as an empty cell.
  m_cells = static_cast<SGlyphCell*>(calloc(static_cast<size_t>(m_cellCount), sizeof(SGlyphCell)));
  for (int32_t i = 0; i < m_cellCount; ++i) {
    SGlyphCell& cell = m_cells[i];
    // With 31 cells across, each 30 by 40, cell 33 is column 2 of row 1: x = 2 + 2 * 32 = 66, y =
    // 2 + 1 * 42 = 44.
    cell.x = m_gapX + (i % across) * (m_cellWidth + m_gapX);
    cell.y = m_gapY + (i / across) * (m_cellHeight + m_gapY);
    cell.prev = i > 0 ? &m_cells[i - 1] : nullptr;
    cell.next = i + 1 < m_cellCount ? &m_cells[i + 1] : nullptr;
  }
  m_first = &m_cells[0];
  // Place takes cells from the back, so the first glyph goes into the bottom-right cell and
  // filling runs backwards from there.
  m_last = &m_cells[m_cellCount - 1];
  return true;
}

SGlyphCell* GlyphCache::Place(SGlyph* glyph, uint32_t frame, bool antialiased) {
  if (m_last == nullptr || glyph == nullptr) return nullptr;
  SGlyphCell* cell = m_last;
  // Moves the last cell to the front: A, B, C becomes C, A, B. A single cell is both first and
  // last, and relinking it would make it point to itself.
  if (cell != m_first) {
    m_last = cell->prev;
    m_last->next = nullptr;
    cell->prev = nullptr;
    cell->next = m_first;
    m_first->prev = cell;
    m_first = cell;
  }
  // The evicted glyph is marked before the new coordinates are stored below, so placing a glyph
  // again into the cell it already holds still leaves it with valid coordinates.
  if (cell->glyph != nullptr) {
    cell->glyph->x = cell->glyph->y = 0xFFFF;
    // Quads already queued this frame read the region about to change.
    if (cell->lastFrame == frame) Graphics_Flush();
  }
  cell->glyph = glyph;
  cell->lastFrame = frame;
  glyph->x = static_cast<uint16_t>(cell->x);
  glyph->y = static_cast<uint16_t>(cell->y);
  // Without pixels the glyph still owns a cell and has coordinates; just the rasterising and
  // upload are skipped.
  if (m_pixels == nullptr) return cell;
  uint32_t* base = m_pixels->pixels;
  const int32_t stride = m_textureWidth;
  // The whole cell is cleared first, because a smaller glyph would otherwise leave parts of the
  // previous one around it.
  for (int32_t y = 0; y < m_cellHeight; ++y)
    std::fill_n(base + static_cast<size_t>(cell->y + y) * stride + cell->x, m_cellWidth, kClearTexel);
  int32_t top = 0;
  // When rendering fails the cell stays transparent but is still returned, so the glyph counts as
  // cached.
  if (const FT_Bitmap* bm = RenderGlyph(m_face, glyph->character, antialiased, &top)) {
    // Pixels that would fall outside the cell are left out.
    for (uint32_t y = 0; y < bm->rows; ++y) {
      const int32_t row = top + static_cast<int32_t>(y);
      // top is negative for a glyph that rises above the face's ascender, so its first rows can
      // land above the cell.
      if (row < 0 || row >= m_cellHeight) continue;
      const uint32_t columns = std::min(bm->width, static_cast<uint32_t>(m_cellWidth));
      uint32_t* out = base + static_cast<size_t>(cell->y + row) * stride + cell->x;
      // A coverage of 128 becomes 0x80FFFFFF.
      for (uint32_t x = 0; x < columns; ++x) out[x] = (uint32_t{Coverage(*bm, x, y)} << 24) | 0xFFFFFFu;
    }
  }
  // The region is the full cell rather than the bitmap's size, since the cleared texels changed
  // too.
  Texture_UpdateRegion(m_texture, cell->x, cell->y, m_cellWidth, m_cellHeight);
  return cell;
}

// Pointers returned by Place lead into the freed block and must not be used afterwards.
void GlyphCache::Clear() {
  free(m_cells);
  m_cells = nullptr;
  m_first = m_last = nullptr;
  m_cellCount = 0;
  m_texture = -1;
  m_pixels = nullptr;
}

// The cells and their order survive, so Place goes on handing them out and returns before it
// touches pixels.
void GlyphCache::DropTexture() {
  m_texture = -1;
  m_pixels = nullptr;
}

// Uses the same rendering as Place, but packs the rows tightly without cell or top offset; the
// caller applies top itself.
bool CFontVD::Rasterise(uint16_t c, bool antialiased, uint8_t* out, int32_t capacity, int32_t* width,
                        int32_t* rows, int32_t* top) const {
  *width = *rows = *top = 0;
  const FT_Bitmap* bm = RenderGlyph(face, c, antialiased, top);
  if (bm == nullptr) return false;
  *width = static_cast<int32_t>(bm->width);
  *rows = static_cast<int32_t>(bm->rows);
  // The sizes are already set here, so a caller can pass capacity 0 to learn them and call again
  // with a large enough buffer. A glyph without pixels, such as a space, passes with nothing
  // written. The product is taken in 64 bits so that it cannot wrap past the check.
  if (static_cast<int64_t>(bm->width) * bm->rows > capacity) return false;
  for (uint32_t y = 0; y < bm->rows; ++y)
    for (uint32_t x = 0; x < bm->width; ++x) out[y * bm->width + x] = Coverage(*bm, x, y);
  return true;
}

// ---------------------------------------------------------------------------
// The default font

bool CFontVD::AttachSheetTexture(int32_t sheetTexture) {
  // Any id of 0 or more counts as a texture, so a sheet takes one only while its id is negative.
  if (!ownsPageEntry || pageEntry == nullptr || pageEntry->texture >= 0) return false;
  pageEntry->texture = static_cast<int16_t>(sheetTexture);
  return true;
}

// Builds the font from a table of four bytes per character, in the order x, y, width, height. The
// character 'A' (65) is entry 33 and reads bytes 132 to 135.
CFontVD* CFontVD::CreateDefault(int32_t sheetTexture) {
  auto* font = new CFontVD();
  const char kName[] = "debug";
  font->name = static_cast<char*>(malloc(sizeof kName));
  memcpy(font->name, kName, sizeof kName);
  font->size = 10;
  // DrawLineWith widens both the quad and its sheet rectangle by this half pixel on each side.
  font->margin = 0.5f;
  auto* entry = static_cast<STexturePageEntry*>(calloc(1, sizeof(STexturePageEntry)));
  entry->sourceWidth = entry->targetWidth = entry->fullWidth = 256;
  entry->sourceHeight = entry->targetHeight = entry->fullHeight = 128;
  entry->texture = static_cast<int16_t>(sheetTexture);
  font->pageEntry = entry;
  // AttachSheetTexture accepts only a font with this flag, so an entry that belongs to the game
  // data is never given another texture there.
  font->ownsPageEntry = true;
  font->sheetWidth = 256;
  font->sheetHeight = 128;
  font->first = 32;
  font->last = 136;
  // Both ends count: 136 - 32 + 1 = 105. The array size and the loop below must match this number.
  font->glyphCount = 105;
  font->glyphs = static_cast<SGlyph**>(calloc(105, sizeof(SGlyph*)));
  for (int32_t i = 0; i < 105; ++i) {
    SGlyph* g = static_cast<SGlyph*>(calloc(1, sizeof(SGlyph)));
    const uint8_t* row = &kDebugFontGlyphs[4 * i];
    g->character = static_cast<uint16_t>(32 + i);
    g->x = row[0];
    g->y = row[1];
    g->width = row[2];
    g->height = row[3];
    // The advance equals the width and the offset stays 0, so neighbouring glyphs touch with no
    // extra spacing.
    g->shift = row[2];
    font->glyphs[i] = g;
    font->lineHeight = std::max(font->lineHeight, static_cast<int32_t>(g->height));
  }
  return font;
}

// ---------------------------------------------------------------------------
// Line drawing

namespace {

// An engine colour 0x00BBGGRR with alpha 0..1 as a device word 0xAARRGGBB;
// with corner ids the corner's number goes into the low bits of blue and
// green.
uint32_t FontDrawDeviceColour(uint32_t colour, float alpha, int corner) {
  // The conversion below truncates: alpha 0.5 gives 127.5 and is stored as 127. The clamp keeps
  // values outside 0..1 from spoiling the cast.
  const float a = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
  // Red and blue swap places: 0x00112233 at alpha 1 becomes 0xFF332211.
  uint32_t out = (static_cast<uint32_t>(a) << 24) | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) |
                 ((colour >> 16) & 0xFFu);
  // The mask clears bits 0 and 8 before the number goes in: corner 1 sets bit 0, corner 2 sets bit
  // 8, corner 3 sets both.
  if (g_RenderState.cornerIds)
    out = (out & 0xFFFFFEFEu) | static_cast<uint32_t>(corner & 1) | (static_cast<uint32_t>((corner >> 1) & 1) << 8);
  return out;
}

}  // namespace

void CFontVD::DrawLine(float x, float y, const uint16_t* text, uint32_t colour, float alpha) const {
  const uint32_t colours[4] = {colour, colour, colour, colour};
  DrawLineWith(x, y, text, scaleX, scaleY, 0.0f, colours, false, alpha);
}

void CFontVD::DrawLineTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                                  uint32_t colour, float alpha) const {
  const uint32_t colours[4] = {colour, colour, colour, colour};
  // The given scales replace the font's own scaleX and scaleY; they are not multiplied with them.
  DrawLineWith(x, y, text, xscale, yscale, angle, colours, false, alpha);
}

void CFontVD::DrawLineColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) const {
  const uint32_t colours[4] = {c1, c2, c3, c4};
  DrawLineWith(x, y, text, scaleX, scaleY, 0.0f, colours, true, alpha);
}

void CFontVD::DrawLineTransformedColour(float x, float y, const uint16_t* text, float xscale, float yscale,
                                        float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                        float alpha) const {
  const uint32_t colours[4] = {c1, c2, c3, c4};
  DrawLineWith(x, y, text, xscale, yscale, angle, colours, true, alpha);
}

// All four public forms end here. The pen moves in screen space, scaled and rotated, while a
// second unscaled offset follows it for the colour blend. Characters without a glyph are skipped
// and do not advance either.
void CFontVD::DrawLineWith(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                           const uint32_t colours[4], bool gradient, float alpha) const {
  if (text == nullptr || glyphCount == 0) return;
  // Rotation only from a thousandth of a degree on; the pen moves along
  // (c, -s) and glyphs extend down along (s, c).
  float c = 1.0f, s = 0.0f;
  // Below the threshold c and s stay exactly 1 and 0, which the sprite branch tests to pass an
  // angle of exactly 0.
  if (std::fabs(angle) >= 0.001f) {
    const float radians = angle * 0.017453292f;
    c = std::cos(radians);
    s = std::sin(radians);
  }
  // Measured unscaled, in the same units as the running offset, and only for gradients, because it
  // walks the whole text once more.
  const float lineWidth = gradient ? static_cast<float>(TextWidth(text)) : 0.0f;
  auto cornerColour = [&](int corner, float at) {
    if (!gradient) return colours[0];
    const float t = lineWidth > 0.0f ? at / lineWidth : 0.0f;
    // Top corners blend top-left to top-right, bottom ones bottom-left to
    // bottom-right.
    return corner < 2 ? Colour_Lerp(colours[0], colours[1], t) : Colour_Lerp(colours[3], colours[2], t);
  };
  float penX = x, penY = y;
  float along = 0.0f;  // unscaled pen offset for the colour blend

  if (sprite >= 0) {
    CSprite* spr = Sprite_Data(sprite);
    if (spr == nullptr) return;
    for (const uint16_t* p = text; *p != 0; ++p) {
      const SGlyph* g = FindGlyph(*p);
      if (g == nullptr) continue;
      // A space draws no frame but still advances the pen below.
      if (g->character != 32) {
        const float ox = static_cast<float>(g->offset) * sx;
        // In a sprite font the glyph's width field holds the frame to draw, not a size. A frame
        // takes one colour, so a gradient shows as the top-left to top-right blend at the glyph's
        // left edge, and the bottom colours have no effect.
        spr->DrawExt(g->width, penX + c * ox, penY - s * ox, sx, sy, c == 1.0f && s == 0.0f ? 0.0f : angle,
                     cornerColour(0, along), alpha);
      }
      // Screen y grows downwards, hence the minus: at 90 degrees the pen moves straight up.
      penX += c * static_cast<float>(g->shift) * sx;
      penY -= s * static_cast<float>(g->shift) * sx;
      along += static_cast<float>(g->shift);
    }
    return;
  }

  const int32_t textureId = pageEntry != nullptr ? pageEntry->texture : texture;
  int32_t textureWidth = 0, textureHeight = 0;
  // The size is needed to turn texel positions into 0..1 coordinates, so without a usable texture
  // nothing is drawn.
  if (textureId < 0 || !Texture_GetSize(textureId, &textureWidth, &textureHeight) || textureWidth <= 0 ||
      textureHeight <= 0)
    return;
  // Glyph positions are relative to the font's sheet, which may sit anywhere on its texture page.
  const float baseX = pageEntry != nullptr ? pageEntry->x : 0.0f;
  const float baseY = pageEntry != nullptr ? pageEntry->y : 0.0f;
  const float m = margin;
  const float tm = pageEntry != nullptr ? margin : 0.0f;
  const float z = g_RenderState.depth;
  for (const uint16_t* p = text; *p != 0; ++p) {
    // This look-up can place a glyph in the cache, which may flush the batch and changes x and y,
    // so it has to come before the vertices are reserved and the coordinates read.
    const SGlyph* g = FindGlyph(*p);
    if (g == nullptr) continue;
    const float shift = static_cast<float>(g->shift);
    // A FreeType glyph the cache refused has no pixels to draw.
    if (!(face != nullptr && g->x == 0xFFFF && g->y == 0xFFFF)) {
      auto* v = static_cast<SVertexTextured*>(Graphics_AllocVertsById(4, textureId, sizeof(SVertexTextured), 6));
      if (v == nullptr) return;
      const float ox = static_cast<float>(g->offset) * sx;
      const float w = static_cast<float>(g->width) * sx, h = static_cast<float>(g->height) * sy;
      const float originX = penX + c * ox, originY = penY - s * ox;
      // Corner = origin + a * (c, -s) + b * (s, c).
      auto corner = [&](float a, float b, float* cx, float* cy) {
        *cx = originX + a * c + b * s;
        *cy = originY - a * s + b * c;
      };
      // Corners run top-left, top-right, bottom-right, bottom-left, matching the texture
      // coordinates and colours below.
      float px[4], py[4];
      corner(-m, -m, &px[0], &py[0]);
      corner(w + m, -m, &px[1], &py[1]);
      corner(w + m, h + m, &px[2], &py[2]);
      corner(-m, h + m, &px[3], &py[3]);
      // A glyph 8 wide at x = 16 on a 256-wide sheet with margin 0.5 spans 15.5 / 256 to 24.5 /
      // 256. Its quad is then 9 pixels wide at scale 1, so texels keep their size.
      const float u0 = (baseX + g->x - tm) / textureWidth, v0 = (baseY + g->y - tm) / textureHeight;
      const float u1 = (baseX + g->x + g->width + tm) / textureWidth;
      const float v1 = (baseY + g->y + g->height + tm) / textureHeight;
      const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
      uint32_t col[4];
      // The right edge uses the offset at which the next glyph starts, so the blend continues
      // without a step between glyphs.
      col[0] = FontDrawDeviceColour(cornerColour(0, along), alpha, 0);
      col[1] = FontDrawDeviceColour(cornerColour(1, along + shift), alpha, 1);
      col[2] = FontDrawDeviceColour(cornerColour(2, along + shift), alpha, 2);
      col[3] = FontDrawDeviceColour(cornerColour(3, along), alpha, 3);
      // Two triangles share the diagonal from corner 0 to corner 2.
      static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
      for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = SVertexTextured{px[k], py[k], z, col[k], us[k], vs[k]};
      }
    }
    // Runs for glyphs the cache refused as well, so the rest of the line keeps its place.
    penX += c * shift * sx;
    penY -= s * shift * sx;
    along += shift;
  }
}
