// Fonts (CFontVD) rasterised at run time from font files through FreeType,
// the font table, glyph look-up, and text layout (line splitting, widths
// and heights) with the current font.
#pragma once

#include <cstddef>
#include <cstdint>

struct FT_FaceRec_;
struct STexturePageEntry;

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

  // Fills the font from the "FONT" record at an image offset of the image
  // being read; false (the font cleared, the fault in error) for a record
  // that does not lie inside the image.
  bool LoadFromChunk(uint32_t recordOffset, char* error, size_t errorSize);

  void Clear();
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
  // The font's own texture id (-1 none).
  int32_t GetTexture() const { return texture; }
  // Rasterises the glyph of a character at the font's size into an 8-bit
  // coverage bitmap; returns false when the font has no face or glyph.
  // out must hold width*rows bytes; width and rows are set either way.
  bool Rasterise(uint16_t c, bool antialiased, uint8_t* out, int32_t capacity, int32_t* width,
                 int32_t* rows, int32_t* top) const;

 private:
  void LoadFreeType();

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
  int32_t texture = -1;
  int32_t glyphCount = 0;
  SGlyph** glyphs = nullptr;
  float scaleX = 1, scaleY = 1;
  float margin = 0;
  uint8_t* fileData = nullptr;
  int32_t fileSize = 0;
  FT_FaceRec_* face = nullptr;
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
// Side of the glyph cache texture of fonts added at run time (default 1024).
void Font_SetDynamicTextureSize(int32_t size);

// Text state and layout.
void Font_SetCurrent(int32_t index);
int32_t Font_GetCurrent();
void Text_SetHAlign(int32_t a);
void Text_SetVAlign(int32_t a);
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();
void Text_Reset();


struct TStringList {
  uint16_t* buffer = nullptr;   // the whole text, 0-terminated
  uint16_t** lines = nullptr;   // each line's first unit inside the buffer
  int32_t count = 0;
  int32_t capacity = 0;
};
void TStringList_Clear(TStringList* list);

// Splits a UTF-8 text into lines at CR, LF, CR LF and LF CR, and, with a
// wrap width of 0 or more, at that width measured with the active font.
void Text_SplitLines(const char* text, int32_t wrapWidth, TStringList* list);
int32_t Text_StringWidth(const char* text, int32_t separation, int32_t wrapWidth);
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth);
