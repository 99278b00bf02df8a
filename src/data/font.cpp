/*
 * Keeps the table of fonts and measures, wraps and draws text with them. A font is filled from a
 * game-data record, from a font file through FreeType or from the frames of a sprite, and ends up
 * as an array of glyph records that FindGlyph searches by halving, so the array must be in
 * ascending character order. FreeType glyphs get their place in a cache texture on first lookup. A
 * draw call picks the active font, splits the text into lines, shifts them by the alignment and
 * hands each line to the font. The current font, the alignments and the lazily made default font
 * are file-wide state shared by measuring and drawing.
 */
#include "data/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/platform_services.h"
#include "core/utf8.h"
#include "core/memory_manager.h"
#include "data/bitmap32.h"
#include "data/game_data.h"
#include "core/render_link.h"
#include "data/resource_file.h"
#include "data/sprite.h"
#include "data/texture_pages.h"

namespace {

// Made on first need by Font_InitFreeType. Every face belongs to it, so Font_Shutdown closes it
// only after the fonts are deleted.
FT_Library g_FreeType = nullptr;
// Read once, when a font is constructed from a file or from memory; a later change does not reach
// fonts that already exist.
bool g_AddAntialias = true;
// Serves as both dimensions of a glyph cache. A change reaches an existing font only when
// InitGlyphCache runs for it again.
int32_t g_DynamicTextureSize = 1024;

// Fonts and names are parallel arrays under one index. Font_Delete leaves null in both slots
// instead of closing the gap, so the indices of the other fonts stay valid.
CFontVD** g_Fonts = nullptr;
char** g_FontNames = nullptr;
int32_t g_FontCount = 0;
int32_t g_FontCapacity = 0;

// Character codes by position, taken from the end of the font chunk; meaningful only while
// g_HaveCharTable is true.
uint16_t g_CharTable[256];
bool g_HaveCharTable = false;

// -1 selects the default font. The index may outlive its font, which is why ActiveFont checks it
// at each use.
int32_t g_CurrentFont = -1;
// Lives outside the font table, so Font_FreeAll does not touch it; Text_Shutdown deletes it.
CFontVD* g_DefaultFont = nullptr;
int32_t g_DefaultSheetTexture = -1;
// For both alignments 0 leaves the position alone, 1 centres, and 2 ends the text at the given
// position.
int32_t g_HAlign = 0;
int32_t g_VAlign = 0;

// The copy comes from malloc and is the caller's to free; null gives null.
char* CopyText(const char* s) {
  if (s == nullptr) return nullptr;
  size_t n = strlen(s) + 1;
  char* c = static_cast<char*>(malloc(n));
  memcpy(c, s, n);
  return c;
}

// FreeType measures in 64ths of a pixel; this rounds towards the greater whole pixel. 64 gives 1,
// 65 gives 2, and a negative amount such as -65 gives -1.
int32_t RoundUp(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

uint16_t BigU16(const FT_Byte* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// The (left, right) glyph pairs of the font's "kern" table, whose amounts
// FT_Get_Kerning reads: only those pairs can kern. False when the table
// cannot be read that way (another format, or no such table); then every
// pair has to be asked.
bool KernTablePairs(FT_Face face, std::vector<std::pair<FT_UInt, FT_UInt>>* pairs) {
  if (!FT_IS_SFNT(face)) return false;
  FT_ULong length = 0;
  // With a null buffer and length 0, FreeType only reports the table's length. The 4 bytes are the
  // least that hold the version and the subtable count read below.
  if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return false;
  std::vector<FT_Byte> table(length);
  if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0) return false;
  if (BigU16(&table[0]) != 0) return false;  // only the version-0 layout is read
  const uint32_t subtables = BigU16(&table[2]);
  size_t at = 4;
  for (uint32_t t = 0; t < subtables; ++t) {
    // The subtraction cannot wrap: the size check below keeps each step inside the table, so at
    // never exceeds length.
    if (length - at < 6) return false;
    const uint32_t size = BigU16(&table[at + 2]);
    const uint32_t coverage = BigU16(&table[at + 4]);
    if (size < 6 || size > length - at) return false;
    // The high byte of the coverage word is the subtable's format, and 0 is the plain pair list.
    // Other formats are stepped over by their size.
    if ((coverage >> 8) == 0 && size >= 14) {
      const uint32_t count = BigU16(&table[at + 6]);
      // A pair list has 14 bytes of headers and 6 bytes per pair, so a size of 26 allows at most 2
      // pairs. Returning false here can leave pairs of earlier subtables in the list, so a caller
      // may use it only after true.
      if (count > (size - 14) / 6) return false;
      for (uint32_t k = 0; k < count; ++k) {
        // Each entry is left glyph, right glyph, amount. The amount is not read, because
        // FT_Get_Kerning supplies it already scaled to the font's size.
        const FT_Byte* pair = &table[at + 14 + 6 * k];
        pairs->emplace_back(BigU16(pair), BigU16(pair + 2));
      }
    }
    at += size;
  }
  return true;
}

}  // namespace

CFontVD::CFontVD(const char* fileName, int32_t size_, bool bold_, bool italic_, int32_t first_, int32_t last_) {
  // Clear frees whatever the members point to, so they must hold their null defaults before the
  // constructor body runs.
  Clear();
  name = CopyText(fileName != nullptr ? fileName : "");
  size = size_;
  bold = bold_;
  italic = italic_;
  // The range is held to 0..255: a first of -5 becomes 0 and a last of 300 becomes 255. It does
  // not limit which glyphs LoadFreeType makes.
  first = first_ < 0 ? 0 : first_;
  last = last_ < 256 ? last_ : 255;
  antialias = g_AddAntialias ? 3 : 0;
  uint32_t read = 0;
  fileData = ResourceFile_Read(fileName, &read);
  fileSize = static_cast<int32_t>(read);
  // The object stays usable without a face or glyphs: FindGlyph then returns null and every text
  // measures 0.
  if (fileData == nullptr || read > 0x7FFFFFFF) {
    g_RunnerLog->Output("FreeType :: unable to find font file %s\n", name);
    return;
  }
  LoadFreeType();
}

CFontVD::CFontVD(const uint8_t* data, int32_t dataSize, const char* name_, int32_t size_, int32_t first_,
                 int32_t last_) {
  Clear();
  name = CopyText(name_ != nullptr ? name_ : "");
  size = size_;
  first = first_ < 0 ? 0 : first_;
  last = last_ < 256 ? last_ : 255;
  antialias = g_AddAntialias ? 3 : 0;
  if (data == nullptr || dataSize <= 0) return;
  // The font keeps its own copy because FreeType goes on reading the bytes for as long as the face
  // is open; the caller's buffer may go away after this.
  fileData = static_cast<uint8_t*>(VD_MALLOC(dataSize));
  memcpy(fileData, data, dataSize);
  fileSize = dataSize;
  LoadFreeType();
}

CFontVD::CFontVD() { Clear(); }

// Frame i of the sprite shows chars[i]. A missing sprite leaves the font empty, with sprite at -1.
CFontVD::CFontVD(int32_t spriteIndex, const uint16_t* chars, int32_t charCount, bool proportional,
                 int32_t separation) {
  Clear();
  CSprite* spr = Sprite_Data(spriteIndex);
  if (spr == nullptr) return;
  sprite = spriteIndex;
  // The shorter of the two lists decides: 10 characters over a sprite of 4 frames give glyphs for
  // the first 4 only.
  int32_t n = std::min(std::max(charCount, 0), std::max(spr->m_frameCount, 0));
  bool haveSpace = false;
  for (int32_t i = 0; i < n; ++i) haveSpace = haveSpace || chars[i] == 32;
  // A list without a space gets one extra glyph for it, so there is at least one glyph even when n
  // is 0 and glyphs[0] below exists.
  glyphCount = n + (haveSpace ? 0 : 1);
  glyphs = static_cast<SGlyph**>(calloc(glyphCount, sizeof(SGlyph*)));
  int32_t widest = 0;
  for (int32_t i = 0; i < glyphCount; ++i) {
    SGlyph* g = static_cast<SGlyph*>(calloc(1, sizeof(SGlyph)));
    // A fixed-width font takes the whole sprite width. A proportional one takes the frame's box:
    // left 3, right 11 and separation 2 give a shift of 10 and an offset of -3.
    int32_t left = 0, right = spr->m_width;
    if (i < n && proportional && i < spr->m_frameCount) {
      BitmapRect* box = spr->GetFrameBox(i);
      if (box != nullptr) {
        left = box->left;
        right = box->right;
        // GetFrameBox hands over the box, so it is freed here for each frame.
        VD_FREE(box);
      }
    }
    g->character = i < n ? chars[i] : 32;
    // In a sprite font the width field carries the frame number. It has to be stored in the record
    // because the sort below moves glyphs away from their frame's position.
    g->width = static_cast<int16_t>(i);
    g->height = static_cast<int16_t>(spr->m_height);
    g->shift = static_cast<int16_t>(right - left + separation);
    g->offset = static_cast<int16_t>(-left);
    if (i < n) widest = std::max(widest, static_cast<int32_t>(g->shift));
    glyphs[i] = g;
  }
  // The added space becomes as wide as the widest character. This must come before the sort, while
  // the space is still at index n.
  if (!haveSpace) glyphs[n]->shift = static_cast<int16_t>(widest);
  std::sort(glyphs, glyphs + glyphCount,
            [](const SGlyph* a, const SGlyph* b) { return a->character < b->character; });
  first = glyphs[0]->character;
  last = first + glyphCount;
  lineHeight = spr->m_height;
}

CFontVD::~CFontVD() { Clear(); }

// Reads the whole record into locals and sets the members only once every check has passed. On
// false the font is as Clear left it and error holds the reason.
bool CFontVD::LoadFromChunk(uint32_t recordOffset, char* error, size_t errorSize) {
  Clear();
  ChunkData r = GameData_Record(recordOffset);
  const char* tableName = r.String(0, "font name");
  const char* faceName = r.String(4, "face name");
  (void)tableName;
  // The sheet entry is used in place inside the game image, so ownsPageEntry stays false and Clear
  // does not free it.
  auto* entry = reinterpret_cast<STexturePageEntry*>(
      const_cast<uint8_t*>(r.Offset(28, sizeof(STexturePageEntry), "font sheet")));
  const int32_t size_ = r.I32(8);
  const int32_t bold_ = r.I32(12);
  const int32_t italic_ = r.I32(16);
  const uint32_t range = r.U32(20);
  const int32_t last_ = r.I32(24);
  const float sx = r.F32(32), sy = r.F32(36);
  const uint32_t count = r.U32(40);
  // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
  // pass the check.
  r.Need(44, uint64_t{count} * 4, "glyph list");
  if (r.ok() && count > 0xFFFF) r.Fail("%u glyphs", count);
  SGlyph** list = nullptr;
  uint32_t made = 0;
  if (r.ok() && count > 0) {
    list = static_cast<SGlyph**>(calloc(count, sizeof(SGlyph*)));
    // made counts only glyphs already stored in the list, so the cleanup below frees exactly
    // those.
    for (; made < count; ++made) {
      const uint32_t at = r.U32(44 + 4 * uint64_t{made});
      ChunkData gr = GameData_Record(at);
      // The glyph's failure is put on r, since r alone is tested after the loop.
      if (at == 0 || !gr.Need(0, 14, "glyph record")) {
        r.Fail("glyph %u at offset %u does not lie in the image", made, at);
        break;
      }
      const uint8_t* p = gr.body();
      SGlyph* g = static_cast<SGlyph*>(calloc(1, sizeof(SGlyph)));
      // Fields beyond these 14 bytes, kerningCount among them, keep the 0 from calloc.
      memcpy(g, p, 14);  // character, x, y, width, height, shift, offset
      list[made] = g;
    }
  }
  if (!r.ok()) {
    for (uint32_t i = 0; i < made; ++i) free(list[i]);
    free(list);
    snprintf(error, errorSize, "%s", r.error());
    return false;
  }
  pageEntry = entry;
  size = size_;
  bold = bold_ != 0;
  italic = italic_ != 0;
  // One word packs three values: the first character in the low 16 bits, the charset in the next
  // 8, and the antialias level plus one in the top 8. 0x04010020 gives first 32, charset 1 and
  // antialias 3. A zero charset or antialias byte leaves the value set by Clear.
  first = static_cast<int32_t>(range & 0xFFFF);
  if (((range >> 16) & 0xFF) != 0) charset = static_cast<int32_t>((range >> 16) & 0xFF);
  if ((range >> 24) != 0) antialias = static_cast<int32_t>(range >> 24) - 1;
  last = last_;
  if (entry != nullptr) {
    sheetWidth = entry->sourceWidth;
    sheetHeight = entry->sourceHeight;
  }
  scaleX = sx;
  scaleY = sy;
  glyphs = list;
  glyphCount = static_cast<int32_t>(count);
  // The line height is the tallest glyph's height, starting from the 0 that Clear set.
  for (int32_t i = 0; i < glyphCount; ++i) lineHeight = std::max(lineHeight, static_cast<int32_t>(glyphs[i]->height));
  name = CopyText(faceName != nullptr ? faceName : "");
  return true;
}

// Brings the font back to its empty state. Pointers are nulled as they are released, so it can run
// again at any time, as the constructors, the loader and the destructor do.
void CFontVD::Clear() {
  free(name);
  name = nullptr;
  scaleX = scaleY = 1;
  size = 12;
  bold = italic = false;
  first = 32;
  last = 128;
  margin = 0;
  sprite = -1;
  charset = 0;
  antialias = 0;
  // The face goes before fileData further down, because FreeType reads the face from those bytes.
  if (face != nullptr) {
    FT_Done_Face(face);
    face = nullptr;
  }
  // Every kind of font owns its glyph records (game-data records are copied
  // out of the image, which may go away before the font).
  for (int32_t i = 0; i < glyphCount; ++i) free(glyphs[i]);
  if (ownsPageEntry) free(pageEntry);
  ownsPageEntry = false;
  pageEntry = nullptr;
  sheetWidth = sheetHeight = 0;
  VD_FREE(fileData);
  fileData = nullptr;
  fileSize = 0;
  free(glyphs);
  glyphs = nullptr;
  glyphCount = 0;
  cache.Clear();
  free(cacheCells);
  cacheCells = nullptr;
  FreeTexture();
  lineHeight = 0;
}

// A negative id means no texture, so a second call frees nothing. The cache holds the same id in a
// FreeType font and has to forget it too.
void CFontVD::FreeTexture() {
  if (texture >= 0) Texture_Free(texture);
  texture = -1;
  cache.DropTexture();
}

// Starts the cache afresh for the current glyphs. The glyph array must already be sorted, since
// cacheCells runs parallel to it by index.
void CFontVD::InitGlyphCache() {
  cache.Clear();
  free(cacheCells);
  // At least one slot is asked for, as calloc of nothing may return null and FindGlyph takes null
  // to mean that there is no cache.
  cacheCells = static_cast<SGlyphCell**>(calloc(glyphCount > 0 ? glyphCount : 1, sizeof(SGlyphCell*)));
  for (int32_t i = 0; i < glyphCount; ++i)
    if (glyphs[i]->character != 32) glyphs[i]->x = glyphs[i]->y = 0xFFFF;
  cache.Init(g_DynamicTextureSize, g_DynamicTextureSize, face);
  texture = cache.GetTexture();
  margin = 0;
}

// Drops the texture of any font, but rebuilds only for a named font with an open face and glyphs.
// The cache starts empty and fills as characters are looked up.
void CFontVD::RecreateTexture() {
  FreeTexture();
  if (sprite < 0 && name != nullptr && name[0] != '\0' && face != nullptr && glyphCount > 0) InitGlyphCache();
}

void CFontVD::LoadFreeType() {
  // Font_InitFreeType also empties the font table, so it is called only while the library is
  // missing; otherwise adding one font would delete all the others.
  if (g_FreeType == nullptr && !Font_InitFreeType()) return;
  FT_Face f = nullptr;
  FT_Error err = FT_New_Memory_Face(g_FreeType, fileData, fileSize, 0, &f);
  if (err != 0) {
    g_RunnerLog->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", err, err, name);
    return;
  }
  face = f;
  // The size is in points, passed in 64ths, at 96 dots per inch: 12 points become 12 * 96 / 72 =
  // 16 pixels. The width of 0 means the same as the height.
  err = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 96, 96);
  if (err != 0) {
    g_RunnerLog->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", err, err);
    return;
  }
  // The glyph cache cuts its texture into cells of the largest advance by
  // the line height: a font whose sizes round to no pixels has no cells.
  const int32_t advance = RoundUp(face->size->metrics.max_advance);
  const int32_t height = RoundUp(face->size->metrics.height);
  if (advance <= 0 || height <= 0) {
    g_RunnerLog->Output("FreeType :: font %s has no usable size (largest advance %d, line height %d pixels)\n", name,
                        advance, height);
    // With no face, FindGlyph and RecreateTexture leave the glyph cache alone.
    FT_Done_Face(face);
    face = nullptr;
    return;
  }
  err = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // The face stays open here but no glyphs exist, so RecreateTexture makes no cache for it; Clear
  // closes the face later.
  if (err != 0) {
    g_RunnerLog->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", err, err);
    return;
  }
  // Every character of the map, whatever the font's range (which only
  // records what the script asked for); codes above 0xFFFF do not fit a
  // glyph record, and the space is glyph 0.
  auto inMap = [](FT_ULong c) { return c <= 0xFFFF && c != 32; };
  int32_t mapCount = 0;
  FT_UInt gi = 0;
  // FreeType sets gi to 0 when the map is exhausted. This first walk only counts; the second must
  // apply the same filter, or the arrays sized from the count would overflow.
  for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi))
    if (inMap(c)) ++mapCount;
  FT_ULong* chars = static_cast<FT_ULong*>(malloc(sizeof(FT_ULong) * (mapCount + 1)));
  FT_UInt* indices = static_cast<FT_UInt*>(malloc(sizeof(FT_UInt) * (mapCount + 1)));
  int32_t n = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi))
    if (inMap(c)) {
      chars[n] = c;
      indices[n] = gi;
      ++n;
    }
  // One slot more than the map's count, for the space.
  glyphs = static_cast<SGlyph**>(calloc(mapCount + 1, sizeof(SGlyph*)));
  const int32_t ascender = RoundUp(face->size->metrics.ascender);
  // Glyph 0: the space.
  SGlyph* space = static_cast<SGlyph*>(calloc(1, sizeof(SGlyph)));
  space->character = 32;
  // If the font has no space, the character index is 0, FreeType's missing glyph, and its advance
  // is used.
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), 0) == 0)
    space->shift = static_cast<int16_t>(RoundUp(face->glyph->advance.x));
  glyphs[glyphCount++] = space;
  // Each character's kerning with the earlier characters of the map: the
  // earlier ones whose kerning amount with it is not zero, in map order.
  // With a readable "kern" table only its pairs are asked; else every pair.
  const bool kerning = FT_HAS_KERNING(face);
  std::vector<std::vector<SKerningPair>> kerned(kerning ? static_cast<size_t>(n) : 0);
  std::vector<std::pair<FT_UInt, FT_UInt>> tablePairs;
  if (kerning && KernTablePairs(face, &tablePairs)) {
    // Several characters may share one glyph, so a glyph number leads to a range of map positions,
    // not to a single one.
    std::vector<std::pair<FT_UInt, int32_t>> byGlyph;  // (glyph, map position), sorted
    for (int32_t i = 0; i < n; ++i) byGlyph.emplace_back(indices[i], i);
    std::sort(byGlyph.begin(), byGlyph.end());
    auto positions = [&](FT_UInt g) {
      return std::equal_range(byGlyph.begin(), byGlyph.end(), std::make_pair(g, INT32_MIN),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    // A pair may stand in more than one subtable. FT_Get_Kerning answers for the pair as a whole,
    // so a duplicate would only enter the same amount twice.
    std::sort(tablePairs.begin(), tablePairs.end());
    tablePairs.erase(std::unique(tablePairs.begin(), tablePairs.end()), tablePairs.end());
    std::vector<std::pair<int32_t, SKerningPair>> found;  // (right position, pair) with the left's position
    std::vector<int32_t> leftPositions;
    for (const auto& [left, right] : tablePairs) {
      const auto lefts = positions(left);
      const auto rights = positions(right);
      // Pairs naming a glyph that no kept character uses are passed over.
      if (lefts.first == lefts.second || rights.first == rights.second) continue;
      FT_Vector k;
      if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &k) != 0 || k.x == 0) continue;
      // Spreads one amount over every pair of characters that share these glyphs. Only a left
      // character earlier in the map than the right one is kept, the same rule as j < i in the
      // other branch. The positions fit 16 bits because the filter lets at most 65535 characters
      // through.
      for (auto r = rights.first; r != rights.second; ++r)
        for (auto l = lefts.first; l != lefts.second; ++l)
          if (l->second < r->second)
            kerned[static_cast<size_t>(r->second)].push_back(
                {static_cast<uint16_t>(l->second), static_cast<int16_t>(RoundUp(k.x))});
    }
    // In map order of the earlier character, which the field holds until now.
    for (std::vector<SKerningPair>& list : kerned) {
      // The sort must come before the positions are replaced by characters, as it orders by
      // position.
      std::sort(list.begin(), list.end(), [](const SKerningPair& a, const SKerningPair& b) { return a.other < b.other; });
      for (SKerningPair& p : list) p.other = static_cast<uint16_t>(chars[p.other]);
    }
  } else if (kerning) {
    // Asks about n * (n - 1) / 2 pairs: 1000 characters cost 499500 calls, which the table path
    // avoids.
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < i; ++j) {
        FT_Vector k;
        if (FT_Get_Kerning(face, indices[j], indices[i], FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
          kerned[static_cast<size_t>(i)].push_back({static_cast<uint16_t>(chars[j]), static_cast<int16_t>(RoundUp(k.x))});
      }
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const SKerningPair* pairs = kerning ? kerned[static_cast<size_t>(i)].data() : nullptr;
    const int32_t pairCount = kerning ? static_cast<int32_t>(kerned[static_cast<size_t>(i)].size()) : 0;
    // The kerning pairs lie directly behind the record in the same block, so a single free in
    // Clear releases both.
    SGlyph* g = static_cast<SGlyph*>(calloc(1, sizeof(SGlyph) + sizeof(SKerningPair) * pairCount));
    g->character = static_cast<uint16_t>(chars[i]);
    // Both at 0xFFFF mean that the glyph has no cell in the cache texture yet.
    g->x = g->y = 0xFFFF;
    // If loading fails, the character stays in the font with all its measures 0.
    if (FT_Load_Glyph(face, indices[i], 0) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      g->width = static_cast<int16_t>(RoundUp(m.width));
      // The height runs from the top of the line to the bottom of the glyph, blank space above
      // included: ascender 15, bearing 10 and height 13 give 15 - 10 + 13 = 18.
      g->height = static_cast<int16_t>(ascender - RoundUp(m.horiBearingY) + RoundUp(m.height));
      g->shift = static_cast<int16_t>(RoundUp(m.horiAdvance));
      g->offset = static_cast<int16_t>(RoundUp(m.horiBearingX));
    }
    g->kerningCount = static_cast<uint16_t>(pairCount);
    if (pairCount > 0) memcpy(g + 1, pairs, sizeof(SKerningPair) * pairCount);
    glyphs[glyphCount++] = g;
  }
  free(chars);
  free(indices);
  // The space was stored first, but the map may hold codes below 32, so it is sorted in with the
  // rest. This has to precede InitGlyphCache, whose cells follow the array's order.
  std::sort(glyphs, glyphs + glyphCount,
            [](const SGlyph* a, const SGlyph* b) { return a->character < b->character; });
  lineHeight = RoundUp(face->size->metrics.height);
  InitGlyphCache();
}

const SGlyph* CFontVD::FindGlyph(uint16_t c) const {
  for (int pass = 0; pass < 2; ++pass) {
    int32_t lo = 0, hi = glyphCount - 1;
    while (lo <= hi) {
      int32_t mid = (lo + hi) / 2;
      SGlyph* g = glyphs[mid];
      if (g->character == c) {
        if (face != nullptr && cacheCells != nullptr && g->character != 32) {
          const uint32_t frame = g_RenderState.frameCounter;
          // Places the glyph on its first use, or on its first use since InitGlyphCache last reset
          // it.
          if (g->x == 0xFFFF && g->y == 0xFFFF) cacheCells[mid] = cache.Place(g, frame, antialias != 0);
          // The cell is stamped as used in this frame only while it still belongs to this glyph.
          if (cacheCells[mid] != nullptr && cacheCells[mid]->glyph == g) cacheCells[mid]->lastFrame = frame;
        }
        return g;
      }
      if (g->character < c) lo = mid + 1;
      else hi = mid - 1;
    }
    c = 9647;  // U+25AF stands in for a missing character
  }
  return nullptr;
}

int32_t CFontVD::GetShift(uint16_t c) const {
  const SGlyph* g = FindGlyph(c);
  return g != nullptr ? g->shift : 0;
}

// Adds up the shifts until the terminating 0; kerning pairs take no part.
int32_t CFontVD::TextWidth(const uint16_t* text) const {
  if (text == nullptr) return 0;
  int32_t w = 0;
  for (; *text != 0; ++text) w += GetShift(*text);
  return w;
}

// ---------------------------------------------------------------------------
// Font table

bool Font_InitFreeType() {
  // Opens the library if needed and in every case empties the font table, which Font_Shutdown
  // relies on. The result tells whether the library is open.
  if (g_FreeType == nullptr) {
    FT_Error err = FT_Init_FreeType(&g_FreeType);
    if (err != 0) {
      g_RunnerLog->Output("Error while initialising FreeType %d\n", err);
      g_FreeType = nullptr;
    }
  }
  for (int32_t i = 0; i < g_FontCount; ++i) {
    delete g_Fonts[i];
    free(g_FontNames[i]);
  }
  free(g_Fonts);
  free(g_FontNames);
  g_Fonts = nullptr;
  g_FontNames = nullptr;
  g_FontCount = g_FontCapacity = 0;
  return g_FreeType != nullptr;
}

// The order matters: table fonts and then the default font are deleted while the library is open,
// since their faces must be closed before FT_Done_FreeType ends it.
void Font_Shutdown() {
  Font_FreeTextures();
  Font_InitFreeType();
  Text_Shutdown();
  if (g_FreeType != nullptr) FT_Done_FreeType(g_FreeType);
  g_FreeType = nullptr;
}

static void AttachDefaultSheet();

void Font_InitTextures() {
  for (int32_t i = 0; i < g_FontCount; ++i)
    if (g_Fonts[i] != nullptr) g_Fonts[i]->RecreateTexture();
  AttachDefaultSheet();
}

// Faces and glyph records stay, so Font_InitTextures can rebuild the textures from them.
void Font_FreeTextures() {
  for (int32_t i = 0; i < g_FontCount; ++i)
    if (g_Fonts[i] != nullptr) g_Fonts[i]->FreeTexture();
}

int32_t Font_Count() { return g_FontCount; }
// The slot of a deleted font, or of one the game data leaves out, is null and counts as not
// existing.
bool Font_Exists(int32_t i) { return i >= 0 && i < g_FontCount && g_Fonts[i] != nullptr; }
const char* Font_Name(int32_t i) {
  return (Font_Exists(i) && g_FontNames[i] != nullptr) ? g_FontNames[i] : "<undefined>";
}
// An exact, case-sensitive match; with duplicate names the lowest index wins.
int32_t Font_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_FontCount; ++i)
    if (g_Fonts[i] != nullptr && g_FontNames[i] != nullptr && strcmp(g_FontNames[i], name) == 0) return i;
  return -1;
}
CFontVD* Font_Data(int32_t i) { return (i >= 0 && i < g_FontCount) ? g_Fonts[i] : nullptr; }

// Takes ownership of the font and appends it. Slots emptied by Font_Delete are not reused. The
// name comes from the index, such as __newfont12 for index 12.
static int32_t Font_Store(CFontVD* font) {
  if (g_FontCount == g_FontCapacity) {
    g_FontCapacity += 5;
    g_Fonts = static_cast<CFontVD**>(realloc(g_Fonts, sizeof(CFontVD*) * g_FontCapacity));
    g_FontNames = static_cast<char**>(realloc(g_FontNames, sizeof(char*) * g_FontCapacity));
  }
  int32_t index = g_FontCount++;
  g_Fonts[index] = font;
  char buf[32];
  snprintf(buf, sizeof buf, "__newfont%d", index);
  g_FontNames[index] = CopyText(buf);
  return index;
}

// Returns a new index even when the file could not be loaded; that slot then holds a font without
// glyphs.
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  return Font_Store(new CFontVD(fileName, size, bold, italic, first, last));
}

// If this font is the current one, g_CurrentFont keeps the index and ActiveFont falls back to the
// default font.
bool Font_Delete(int32_t i) {
  if (!Font_Exists(i)) return false;
  delete g_Fonts[i];
  g_Fonts[i] = nullptr;
  free(g_FontNames[i]);
  g_FontNames[i] = nullptr;
  return true;
}

void Font_FreeAll() {
  for (int32_t i = 0; i < g_FontCount; ++i) {
    delete g_Fonts[i];
    free(g_FontNames[i]);
  }
  free(g_Fonts);
  free(g_FontNames);
  g_Fonts = nullptr;
  g_FontNames = nullptr;
  g_FontCount = g_FontCapacity = 0;
  // Without the character table Font_AddSprite returns -1 until a font chunk is loaded again.
  g_HaveCharTable = false;
}

// Replaces the whole table. If any record is bad, everything loaded so far is freed and the result
// is false, so no partly filled table remains.
bool Font_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t*) {
  Font_FreeAll();
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4 + 512, "font list and character table");
  if (!d.Report()) return false;
  // The table is found from the end of the body, so extra bytes may lie before it: 3 fonts need 4
  // + 12 + 512 = 528 bytes, and in a body of 540 the table starts at 28.
  const uint8_t* table = body + size - 512;
  for (int i = 0; i < 256; ++i) g_CharTable[i] = static_cast<uint16_t>(table[2 * i] | (table[2 * i + 1] << 8));
  g_HaveCharTable = true;
  if (count == 0) return true;
  g_Fonts = static_cast<CFontVD**>(calloc(count, sizeof(CFontVD*)));
  g_FontNames = static_cast<char**>(calloc(count, sizeof(char*)));
  // The count is set while all slots are still null, so that Font_FreeAll can clean up correctly
  // if a later record fails.
  g_FontCount = g_FontCapacity = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = d.U32(4 + 4 * uint64_t{i});
    // A zero offset leaves the slot empty but still uses up its index.
    if (entry == 0) continue;
    char error[200];
    auto* font = new CFontVD();
    if (!font->LoadFromChunk(entry, error, sizeof error)) {
      // This font is not in the table yet, so Font_FreeAll would miss it.
      delete font;
      GameData_ChunkError("font %u at offset %u: %s", i, entry, error);
      Font_FreeAll();
      return false;
    }
    // The table keeps the font's own name from the record, while the font object took the face
    // name.
    ChunkData r = GameData_Record(entry);
    const char* tableName = r.String(0, "font name");
    g_Fonts[i] = font;
    g_FontNames[i] = CopyText(tableName != nullptr ? tableName : "");
  }
  return true;
}

void Font_RegisterModule() {
  GameData_RegisterChunk(ChunkTag("FONT"), {&Font_LoadChunk, &Font_FreeAll, &Font_FreeAll});
}

namespace {

// The characters of a UTF-8 text (owned, count in *n).
uint16_t* DecodeChars(const char* text, int32_t* n) {
  *n = 0;
  if (text == nullptr) return nullptr;
  int32_t len = Utf8_Length(text);
  // The array is the caller's to free. Null text gives a null pointer and a count of 0, which the
  // sprite constructor accepts because it then reads no characters.
  uint16_t* chars = static_cast<uint16_t*>(malloc(sizeof(uint16_t) * (len > 0 ? len : 1)));
  const char* p = text;
  while (*n < len && *p != '\0') chars[(*n)++] = Utf8_DecodeAdvance(&p);
  return chars;
}

int32_t AddSpriteFont(int32_t sprite, const uint16_t* chars, int32_t n, bool proportional, int32_t separation) {
  return Font_Store(new CFontVD(sprite, chars, n, proportional, separation));
}

// Takes ownership in either case: a replacement that finds no slot is deleted. The slot keeps its
// index and name.
bool ReplaceFont(int32_t font, CFontVD* replacement) {
  if (font < 0 || font >= g_FontCount) {
    delete replacement;
    return false;
  }
  delete g_Fonts[font];
  g_Fonts[font] = replacement;
  return true;
}

}  // namespace

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  // first is a position in the character table: 32 gives the 224 entries from there on, with frame
  // 0 showing g_CharTable[32]. The constructor drops those beyond the sprite's frames.
  if (!g_HaveCharTable || first < 0 || first > 255) return -1;
  uint16_t chars[256];
  int32_t n = 0;
  for (int32_t pos = first; pos < 256; ++pos) chars[n++] = g_CharTable[pos];
  return AddSpriteFont(sprite, chars, n, proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* text, bool proportional, int32_t separation) {
  int32_t n = 0;
  uint16_t* chars = DecodeChars(text, &n);
  int32_t index = AddSpriteFont(sprite, chars, n, proportional, separation);
  // The constructor has copied the codes into its glyph records, so the array is no longer needed.
  free(chars);
  return index;
}

bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  if (font < 0 || font >= g_FontCount) return false;
  CSprite* spr = Sprite_Data(sprite);
  int32_t frames = spr != nullptr ? std::max(spr->m_frameCount, 0) : 0;
  int32_t start = std::max(first, 0);
  // Characters are consecutive codes from start, not taken from the character table. The bound
  // keeps them within 16 bits: from 65530 at most 6 frames are used.
  int32_t n = std::max(0, std::min(frames, 0x10000 - start));
  uint16_t* chars = static_cast<uint16_t*>(malloc(sizeof(uint16_t) * (n > 0 ? n : 1)));
  for (int32_t i = 0; i < n; ++i) chars[i] = static_cast<uint16_t>(start + i);
  bool ok = ReplaceFont(font, new CFontVD(sprite, chars, n, proportional, separation));
  free(chars);
  return ok;
}

bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* text, bool proportional, int32_t separation) {
  if (font < 0 || font >= g_FontCount) return false;
  int32_t n = 0;
  uint16_t* chars = DecodeChars(text, &n);
  bool ok = ReplaceFont(font, new CFontVD(sprite, chars, n, proportional, separation));
  free(chars);
  return ok;
}

void Font_SetAddAntialias(bool on) { g_AddAntialias = on; }
bool Font_GetAddAntialias() { return g_AddAntialias; }
void Font_SetDynamicTextureSize(int32_t size) { g_DynamicTextureSize = size; }
int32_t Font_GetDynamicTextureSize() { return g_DynamicTextureSize; }

// ---------------------------------------------------------------------------
// Text state and layout

// The built-in sheet's texture, asked of the renderer while there is none;
// -1 while the renderer cannot make it.
static int32_t DefaultSheetTexture() {
  if (g_DefaultSheetTexture < 0) {
    // While no texture can be made the id stays -1, so the next call asks again.
    if (SDeviceTexture* record = EmbeddedImage_CreateTexture(15))
      g_DefaultSheetTexture = Texture_CreateFromDevice(record, 256, 128);
  }
  return g_DefaultSheetTexture;
}

// A default font made before the renderer existed has no sheet texture: it
// takes it as soon as the renderer can make one.
static void AttachDefaultSheet() {
  const STexturePageEntry* entry = g_DefaultFont != nullptr ? g_DefaultFont->GetPageEntry() : nullptr;
  // An entry that already has a texture is left alone, which makes repeated calls harmless.
  if (entry == nullptr || entry->texture >= 0) return;
  g_DefaultFont->AttachSheetTexture(DefaultSheetTexture());
}

CFontVD* Text_CreateDefaultFont() {
  if (g_DefaultFont == nullptr) g_DefaultFont = CFontVD::CreateDefault(DefaultSheetTexture());
  else AttachDefaultSheet();
  return g_DefaultFont;
}

// An index without a font selects the default font, which is created here if it does not exist
// yet.
void Font_SetCurrent(int32_t i) {
  if (Font_Exists(i)) {
    g_CurrentFont = i;
    return;
  }
  Text_CreateDefaultFont();
  g_CurrentFont = -1;
}
int32_t Font_GetCurrent() { return g_CurrentFont; }
// Values outside 0..2 fall back to 0.
void Text_SetHAlign(int32_t a) { g_HAlign = (a >= 0 && a <= 2) ? a : 0; }
void Text_SetVAlign(int32_t a) { g_VAlign = (a >= 0 && a <= 2) ? a : 0; }
int32_t Text_GetHAlign() { return g_HAlign; }
int32_t Text_GetVAlign() { return g_VAlign; }
void Text_Reset() {
  g_CurrentFont = -1;
  g_HAlign = g_VAlign = 0;
  Draw_SetColour(0);
  Draw_SetAlpha(1.0f);
}

void Text_Shutdown() {
  delete g_DefaultFont;
  g_DefaultFont = nullptr;
  // Forgetting the id makes the next default font ask the renderer for the sheet again.
  g_DefaultSheetTexture = -1;
  Text_Reset();
}

// The font of a measuring or drawing operation: the current font when it
// exists, else the default font.
static CFontVD* ActiveFont() {
  return Font_Exists(g_CurrentFont) ? g_Fonts[g_CurrentFont] : Text_CreateDefaultFont();
}

// The lines point into the one buffer, so they are not freed one by one and must not be used after
// this.
void TStringList_Clear(TStringList* list) {
  free(list->buffer);
  free(list->lines);
  *list = TStringList{};
}

static void AppendLine(TStringList* list, uint16_t* line) {
  if (list->count == list->capacity) {
    // Room doubles from 8 to 16, 32 and so on; the line itself is stored as a pointer, not copied.
    list->capacity = list->capacity == 0 ? 8 : list->capacity * 2;
    list->lines = static_cast<uint16_t**>(realloc(list->lines, sizeof(uint16_t*) * list->capacity));
  }
  list->lines[list->count++] = line;
}

// Cuts the text in place, writing a 0 at each line end of one decoded buffer. A negative wrapWidth
// breaks only at line breaks; otherwise lines are also fitted to that width with the active font.
// The list must be initialised, because its old contents are freed first. Null text leaves it
// unchanged.
void Text_SplitLines(const char* text, int32_t wrapWidth, TStringList* list) {
  if (text == nullptr) return;
  TStringList_Clear(list);
  // The '#' rewrite works on a copy: the caller's text stays as it is.
  char* prepared = CopyText(text);
  const int32_t len = Text_Length(prepared);
  uint16_t* buf = static_cast<uint16_t*>(malloc(sizeof(uint16_t) * (len + 1)));
  const char* cursor = prepared;
  for (int32_t i = 0; i < len; ++i) buf[i] = Utf8_DecodeAdvance(&cursor);
  buf[len] = 0;
  free(prepared);
  list->buffer = buf;
  if (wrapWidth < 0) {
    int32_t start = 0;
    while (start < len) {
      int32_t p = start;
      while (p < len && buf[p] != 13 && buf[p] != 10) ++p;
      int32_t next = p + 1;
      // A return and a line feed next to each other, in either order, are one break, while two
      // equal codes are two breaks with an empty line between. A break at the very end adds no
      // further line.
      if (p + 1 < len && ((buf[p] == 13 && buf[p + 1] == 10) || (buf[p] == 10 && buf[p + 1] == 13))) next = p + 2;
      buf[p] = 0;
      AppendLine(list, buf + start);
      start = next;
    }
    return;
  }
  CFontVD* font = ActiveFont();
  int32_t start = 0;
  while (start < len) {
    int32_t p = start;
    while (p < len && buf[p] == ' ') ++p;
    // Leading spaces have been passed without being measured. They remain in the line, because
    // start has not moved.
    int32_t width = 0;
    while (p < len && width < wrapWidth && buf[p] != 13) {
      width += font != nullptr ? font->GetShift(buf[p]) : 0;
      ++p;
    }
    // Exactly wrapWidth still fits; beyond it the last character is given back. With shifts of 10,
    // a width of 25 stops at 30 after three characters and keeps two.
    if (width > wrapWidth) --p;
    // Tested before p == start, so that a break right at the start gives an empty line instead of
    // ending the loop.
    if (p < len && buf[p] == 13) {
      buf[p] = 0;
      AppendLine(list, buf + start);
      start = p + 1;
      continue;
    }
    if (p == start) break;  // not even one character fits: the rest is dropped
    // The cut fell inside a word, so it moves back to the last space. For "hello world" with
    // shifts of 10 and a width of 80, p stops at 8, goes back to 5 and leaves "hello"; the next
    // line starts at 6.
    if (p < len && buf[p] != ' ') {
      int32_t q = p;
      while (q > start && buf[q] != ' ') --q;
      if (q > start) {
        p = q;
      } else {
        // A word wider than the line stands alone, up to the next space or
        // line break (the break is kept).
        while (p < len && buf[p] != ' ' && buf[p] != 13) ++p;
      }
    }
    // In a run of spaces the cut moves to the first one, so the line has no trailing spaces. Only
    // that one is consumed: "ab  cd" cut there continues with " cd".
    if (p < len && buf[p] == ' ') {
      while (p > start && buf[p - 1] == ' ') --p;
    }
    // Only spaces lay before the cut: skip one and try again, which also guarantees that the loop
    // advances.
    if (p == start) {
      start = start + 1;
      continue;
    }
    if (p < len) buf[p] = 0;
    AppendLine(list, buf + start);
    start = p + 1;
  }
}

// The width of the widest line. The separation has no influence on it.
int32_t Text_StringWidth(const char* text, int32_t /*separation*/, int32_t wrapWidth) {
  CFontVD* font = ActiveFont();
  if (text == nullptr || font == nullptr) return 0;
  TStringList list;
  Text_SplitLines(text, wrapWidth, &list);
  int32_t w = 0;
  for (int32_t i = 0; i < list.count; ++i) w = std::max(w, font->TextWidth(list.lines[i]));
  TStringList_Clear(&list);
  return w;
}

int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth) {
  CFontVD* font = ActiveFont();
  if (text == nullptr || font == nullptr) return 0;
  TStringList list;
  Text_SplitLines(text, wrapWidth, &list);
  const int32_t sep = separation < 0 ? font->GetLineHeight() : separation;
  // The last line counts with its full height, the others with the separation: 3 lines of height
  // 20 at separation 24 give 20 + 2 * 24 = 68.
  const int32_t h = list.count == 0 ? 0 : font->GetLineHeight() + (list.count - 1) * sep;
  TStringList_Clear(&list);
  return h;
}

namespace {

// Splits the text for drawing; the separation in use (the line height when
// below 0) comes back in *sep.
CFontVD* PrepareDraw(const char* text, int32_t separation, int32_t wrapWidth, TStringList* list, int32_t* sep) {
  CFontVD* font = ActiveFont();
  // On null the list has not been filled, so the callers may return without clearing it.
  if (text == nullptr || font == nullptr) return nullptr;
  Text_SplitLines(text, wrapWidth, list);
  *sep = separation < 0 ? font->GetLineHeight() : separation;
  return font;
}

uint32_t DrawColour() { return Draw_GetColour() & 0xFFFFFF; }
float DrawAlpha() { return Draw_GetAlpha(); }

// Lines at whole-pixel steps; gradient selects the corner colours.
void DrawPlain(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, bool gradient,
               const uint32_t colours[4], float alpha) {
  const TimingSampleScope sample(0xFFFF00, "Text");
  TStringList list;
  int32_t sep = 0;
  CFontVD* font = PrepareDraw(text, separation, wrapWidth, &list, &sep);
  if (font == nullptr) return;
  // The block counts as the number of lines times the separation, unlike in Text_StringHeight: 3
  // lines at 24 are 72, so centring moves up by 36.
  if (g_VAlign == 1) y -= static_cast<float>((list.count * sep) / 2);
  else if (g_VAlign == 2) y -= static_cast<float>(list.count * sep);
  for (int32_t i = 0; i < list.count; ++i) {
    const uint16_t* line = list.lines[i];
    // An empty line draws nothing but still moves y on.
    if (line[0] != 0) {
      const int32_t width = font->TextWidth(line);
      // Integer halves keep the shift on whole pixels: a width of 15 is centred by -7.
      const int32_t offset = g_HAlign == 1 ? -(width / 2) : g_HAlign == 2 ? -width : 0;
      if (gradient)
        font->DrawLineColour(x + static_cast<float>(offset), y, line, colours[0], colours[1], colours[2], colours[3],
                             alpha);
      else
        font->DrawLine(x + static_cast<float>(offset), y, line, colours[0], alpha);
    }
    y += static_cast<float>(sep);
  }
  TStringList_Clear(&list);
}

// Lines along the rotated axis.
void DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                     float yscale, float angle, bool gradient, const uint32_t colours[4], float alpha) {
  const TimingSampleScope sample(0xFFFF00, "Text");
  TStringList list;
  int32_t sep = 0;
  CFontVD* font = PrepareDraw(text, separation, wrapWidth, &list, &sep);
  if (font == nullptr) return;
  const float radians = angle * 3.1415927f / 180.0f;
  const float s = std::sin(radians), c = std::cos(radians);
  // The step from one line to the next, at right angles to the text. At 90 degrees it is sep *
  // yscale to the right and nearly nothing down.
  const float stepX = s * yscale * static_cast<float>(sep), stepY = c * yscale * static_cast<float>(sep);
  const float lines = static_cast<float>(list.count);
  if (g_VAlign == 1) {
    // The vertical alignment moves back along the step, so the block stays aligned in its own
    // rotated frame.
    x -= lines * stepX / 2.0f;
    y -= lines * stepY / 2.0f;
  } else if (g_VAlign == 2) {
    x -= lines * stepX;
    y -= lines * stepY;
  }
  for (int32_t i = 0; i < list.count; ++i) {
    const uint16_t* line = list.lines[i];
    if (line[0] != 0) {
      const float width = static_cast<float>(font->TextWidth(line));
      const float h = g_HAlign == 1 ? -(width * xscale * 0.5f) : g_HAlign == 2 ? -(width * xscale) : 0.0f;
      // The horizontal shift follows the text's direction, and y grows downwards, hence the minus.
      // A width of 40 centred at 90 degrees and scale 1 has h = -20, which puts the start 20 below
      // y.
      const float lx = x + h * c, ly = y - h * s;
      if (gradient)
        font->DrawLineTransformedColour(lx, ly, line, xscale, yscale, angle, colours[0], colours[1], colours[2],
                                        colours[3], alpha);
      else
        font->DrawLineTransformed(lx, ly, line, xscale, yscale, angle, colours[0], alpha);
    }
    x += stepX;
    y += stepY;
  }
  TStringList_Clear(&list);
}

}  // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
  // Without a gradient only the first colour is read; the zeros just fill the array.
  const uint32_t colours[4] = {DrawColour(), 0, 0, 0};
  DrawPlain(x, y, text, separation, wrapWidth, false, colours, DrawAlpha());
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  // Corner colours and alpha come from the caller; the current draw colour and alpha are not
  // consulted.
  const uint32_t colours[4] = {c1, c2, c3, c4};
  DrawPlain(x, y, text, separation, wrapWidth, true, colours, alpha);
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                          float yscale, float angle) {
  const uint32_t colours[4] = {DrawColour(), 0, 0, 0};
  DrawTransformed(x, y, text, separation, wrapWidth, xscale, yscale, angle, false, colours, DrawAlpha());
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
  const uint32_t colours[4] = {c1, c2, c3, c4};
  DrawTransformed(x, y, text, separation, wrapWidth, xscale, yscale, angle, true, colours, alpha);
}
