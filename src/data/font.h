// Fonts (CFontVD) rasterised at run time from font files through FreeType,
// the font table, glyph look-up, and text layout (line splitting, widths
// and heights) with the current font.
#pragma once

#include <cstdint>

struct FT_FaceRec_;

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
  virtual ~CFontVD();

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
