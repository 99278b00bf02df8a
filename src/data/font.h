// Fonts (CFontVD): game-data fonts on a texture-page sheet, the built-in
// default font, sprite fonts, and fonts rasterised at run time from font
// files through FreeType into a glyph cache texture; the font table, glyph
// look-up, line drawing into the shared vertex batch, and text layout and
// drawing (line splitting, widths, heights, alignment) with the current font.
#pragma once

#include <cstddef>
#include <cstdint>

struct FT_FaceRec_;
struct STexturePageEntry;
struct STexturePixels;

// One glyph: 16 bytes, then kerningCount pairs {other character, amount}.
struct SGlyph {
  uint16_t character;
  uint16_t x, y;  // 0xFFFF, 0xFFFF while a FreeType glyph is not cached
  int16_t width, height;
  int16_t shift;   // the advance
  int16_t offset;  // horizontal offset of the quad from the pen
  uint16_t kerningCount;
};
static_assert(sizeof(SGlyph) == 16);

struct SKerningPair {
  uint16_t other;
  int16_t amount;
};

// The kerning pairs that follow a glyph record.
inline const SKerningPair* Glyph_KerningPairs(const SGlyph* g) {
  return reinterpret_cast<const SKerningPair*>(g + 1);
}

// One cell of a glyph cache: a rectangle of the cache texture holding one
// glyph's pixels, in a list whose front is the cell filled last.
struct SGlyphCell {
  SGlyphCell* next;
  SGlyphCell* prev;
  SGlyph* glyph;  // null while empty
  int32_t x, y;   // top-left pixel in the texture
  uint32_t lastFrame;
};

// The glyph cache of a FreeType font: one texture cut into cells of the
// face's largest advance by its line height, 2 pixels apart, laid out in rows
// from (2, 2). A glyph is rasterised into a cell when first needed; when all
// cells are in use the cell filled longest ago is reused.
class GlyphCache {
 public:
  GlyphCache() = default;
  ~GlyphCache() { Clear(); }
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // Creates the texture (every pixel white with alpha 0, when the renderer
  // gives one) and the cells. A cell of no pixels, or one that does not fit
  // the texture, leaves the cache without cells (reported on the runner
  // log): Place then refuses every glyph. False in that case.
  bool Init(int32_t textureWidth, int32_t textureHeight, FT_FaceRec_* face);
  // Puts the glyph into the cell filled longest ago (moved to the front),
  // marking the glyph that held it as not cached, after flushing the batch
  // when that glyph was used in this frame; rasterises the glyph into the
  // cell and marks the region for upload. Null when the cache has no cells.
  SGlyphCell* Place(SGlyph* glyph, uint32_t frame, bool antialiased);
  // Frees every cell; the texture id becomes -1 (the font frees the texture).
  void Clear();
  // Forgets the texture (freed by its owner); glyphs are still placed, but
  // no pixels are written until Init runs again.
  void DropTexture();

  int32_t GetTexture() const { return m_texture; }
  int32_t GetCellCount() const { return m_cellCount; }
  int32_t GetCellWidth() const { return m_cellWidth; }
  int32_t GetCellHeight() const { return m_cellHeight; }
  const SGlyphCell* GetFirst() const { return m_first; }

 private:
  SGlyphCell* m_first = nullptr;
  SGlyphCell* m_last = nullptr;
  STexturePixels* m_pixels = nullptr;
  int32_t m_texture = -1;
  int32_t m_cellCount = 0;
  FT_FaceRec_* m_face = nullptr;
  int32_t m_cellWidth = 0, m_cellHeight = 0;
  int32_t m_textureWidth = 0, m_textureHeight = 0;
  int32_t m_gapX = 2, m_gapY = 2;
  SGlyphCell* m_cells = nullptr;  // the block of all cells
};

class CFontVD {
 public:
  // A FreeType font from a file in the save area (or the given path).
  CFontVD(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
  // A FreeType font from font file data held in memory (copied).
  CFontVD(const uint8_t* data, int32_t dataSize, const char* name, int32_t size, int32_t first, int32_t last);
  // An empty font, filled by LoadFromChunk.
  CFontVD();
  // A sprite font: glyph i is frame i of the sprite, for character i of the
  // list (at most the sprite's frame count are used; a space is appended
  // when the list has none). Without the sprite the font has no glyphs.
  CFontVD(int32_t spriteIndex, const uint16_t* chars, int32_t charCount, bool proportional, int32_t separation);
  virtual ~CFontVD();
  // The built-in default font ("debug", characters 32 to 136) on the
  // registered sheet texture (-1 without one).
  static CFontVD* CreateDefault(int32_t sheetTexture);
  // A sheet of its own that has no texture yet (the default font made before
  // the renderer) takes this one; false when it has one or none of its own.
  bool AttachSheetTexture(int32_t sheetTexture);

  // Fills the font from the "FONT" record at an image offset of the image
  // being read; false (the font cleared, the fault in error) for a record
  // that does not lie inside the image.
  bool LoadFromChunk(uint32_t recordOffset, char* error, size_t errorSize);

  void Clear();
  // The glyph of a character, else of U+25AF, else null. A FreeType glyph
  // that is not cached is placed in the glyph cache (when the cache refuses
  // it, its x and y stay 0xFFFF and it is not drawn).
  const SGlyph* FindGlyph(uint16_t c) const;
  int32_t GetShift(uint16_t c) const;
  int32_t TextWidth(const uint16_t* text) const;
  int32_t GetLineHeight() const { return lineHeight; }
  bool GetBold() const { return bold; }
  bool GetItalic() const { return italic; }
  int32_t GetFirst() const { return first; }
  int32_t GetLast() const { return last; }
  int32_t GetSize() const { return size; }
  int32_t GetGlyphCount() const { return glyphCount; }
  const SGlyph* GetGlyph(int32_t i) const { return (i >= 0 && i < glyphCount) ? glyphs[i] : nullptr; }
  const char* GetName() const { return name; }
  int32_t GetSprite() const { return sprite; }
  int32_t GetCharset() const { return charset; }
  int32_t GetAntialias() const { return antialias; }
  int32_t GetSheetWidth() const { return sheetWidth; }
  int32_t GetSheetHeight() const { return sheetHeight; }
  float GetScaleX() const { return scaleX; }
  float GetScaleY() const { return scaleY; }
  // The sheet of a game-data font (null for other fonts).
  const STexturePageEntry* GetPageEntry() const { return pageEntry; }
  // The font's own texture id (-1 none): the glyph cache texture of a
  // FreeType font.
  int32_t GetTexture() const { return texture; }
  float GetMargin() const { return margin; }
  const GlyphCache& GetGlyphCache() const { return cache; }
  // Frees the own texture; a FreeType font then gets a new glyph cache (and
  // texture), its glyphs rasterised again when next needed.
  void RecreateTexture();
  // Frees the own texture (-1).
  void FreeTexture();

  // One line of UTF-16 text with its left end at (x, y): one quad per glyph
  // in the shared batch (a sprite frame per glyph for sprite fonts).
  // Colours are engine colours, alpha 0..1, angles in degrees; corner
  // colours run top-left, top-right, bottom-right, bottom-left across the
  // whole line.
  void DrawLine(float x, float y, const uint16_t* text, uint32_t colour, float alpha) const;
  void DrawLineTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha) const;
  void DrawLineColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                      float alpha) const;
  void DrawLineTransformedColour(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                                 uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;
  // Rasterises the glyph of a character at the font's size into an 8-bit
  // coverage bitmap; returns false when the font has no face or glyph.
  // out must hold width*rows bytes; width and rows are set either way.
  bool Rasterise(uint16_t c, bool antialiased, uint8_t* out, int32_t capacity, int32_t* width,
                 int32_t* rows, int32_t* top) const;

 private:
  void LoadFreeType();
  void InitGlyphCache();
  void DrawLineWith(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                    const uint32_t colours[4], bool gradient, float alpha) const;

  char* name = nullptr;
  int32_t size = 12;
  bool bold = false, italic = false;
  int32_t charset = 0;
  int32_t antialias = 0;
  int32_t first = 32, last = 128;
  int32_t sprite = -1;
  int32_t lineHeight = 0;
  int32_t sheetWidth = 0, sheetHeight = 0;
  STexturePageEntry* pageEntry = nullptr;
  bool ownsPageEntry = false;  // the default font's own sheet entry
  int32_t texture = -1;
  int32_t glyphCount = 0;
  SGlyph** glyphs = nullptr;
  float scaleX = 1, scaleY = 1;
  float margin = 0;
  uint8_t* fileData = nullptr;
  int32_t fileSize = 0;
  FT_FaceRec_* face = nullptr;
  mutable GlyphCache cache;
  mutable SGlyphCell** cacheCells = nullptr;  // one per glyph
};

// Font table.
bool Font_InitFreeType();
void Font_Shutdown();
int32_t Font_Count();
bool Font_Exists(int32_t index);
const char* Font_Name(int32_t index);
int32_t Font_Find(const char* name);
CFontVD* Font_Data(int32_t index);
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
bool Font_Delete(int32_t index);
// Graphics start-up: RecreateTexture for every font; a default font made
// before the renderer existed takes its sheet's texture now.
void Font_InitTextures();
// Frees every font's own texture.
void Font_FreeTextures();
// The "FONT" chunk reader: {u32 count, count u32 record offsets (0 empty)},
// the records, and at the end of the body the 256-entry u16 character table
// that Font_AddSprite maps frames through.
bool Font_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);
// Deletes every font and name and forgets the character table (before a
// walk and at shut-down); FreeType stays initialised.
void Font_FreeAll();
// Start-up initialisation: registers the "FONT" reader with the chunk walk.
void Font_RegisterModule();
// Sprite fonts ("__newfont%d"). Font_AddSprite maps frame i to the code at
// position first + i of the chunk's character table; positions past the
// table's 256 entries are not used (their frames get no glyph), and a first
// position outside the table, or no table, gives -1.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* chars, bool proportional, int32_t separation);
// Replacing uses the characters first + i themselves (up to 0xFFFF).
bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* chars, bool proportional, int32_t separation);
// Whether fonts added at run time are antialiased (on by default).
void Font_SetAddAntialias(bool on);
bool Font_GetAddAntialias();
// Side of the glyph cache texture of fonts added at run time (default 1024).
void Font_SetDynamicTextureSize(int32_t size);
int32_t Font_GetDynamicTextureSize();

// Text state and layout.
void Font_SetCurrent(int32_t index);
int32_t Font_GetCurrent();
void Text_SetHAlign(int32_t a);
void Text_SetVAlign(int32_t a);
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();
// Current font -1, both alignments 0, draw colour black and alpha 1.
void Text_Reset();
// Deletes the default font, forgets its sheet texture, then Text_Reset.
void Text_Shutdown();
// The default font, made on first need.
CFontVD* Text_CreateDefaultFont();


struct TStringList {
  uint16_t* buffer = nullptr;   // the whole text, 0-terminated
  uint16_t** lines = nullptr;   // each line's first unit inside the buffer
  int32_t count = 0;
  int32_t capacity = 0;
};
void TStringList_Clear(TStringList* list);

// Splits a UTF-8 text into lines at CR, LF, CR LF and LF CR, and, with a
// wrap width of 0 or more, at that width measured with the active font.
// Without the layer format '#' is a line break and "\#" the character '#'
// (the text itself is not changed).
void Text_SplitLines(const char* text, int32_t wrapWidth, TStringList* list);
int32_t Text_StringWidth(const char* text, int32_t separation, int32_t wrapWidth);
// Separation below 0: the font's line height.
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth);

// Drawing with the active font and the alignments, one line at a time
// (separation below 0: the line height; wrap width below 0: none). The plain
// forms use the draw colour and alpha; angles in degrees.
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                          float yscale, float angle);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);
