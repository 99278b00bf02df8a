// FreeType fonts from a Debian font file, glyph look-up and text layout.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/platform_services.h"
#include "data/font.h"
#include "support/console_capture.h"

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string Narrow(const uint16_t* s) {
  std::string out;
  for (; *s != 0; ++s) out += *s < 128 ? static_cast<char>(*s) : '?';
  return out;
}

std::vector<std::string> Split(const char* text, int32_t wrap) {
  TStringList list;
  Text_SplitLines(text, wrap, &list);
  std::vector<std::string> lines;
  for (int32_t i = 0; i < list.count; ++i) lines.push_back(Narrow(list.lines[i]));
  TStringList_Clear(&list);
  return lines;
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Font_InitFreeType();
    font = Font_Add(kDejaVu, 12, false, false, 32, 300);
    Font_SetCurrent(font);
  }
  void TearDown() override { Font_Shutdown(); }
  int32_t font = -1;
};

TEST_F(FontTest, FreeTypeGlyphMetricsAreStable) {
  CFontVD* f = Font_Data(font);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(Font_Name(font), "__newfont0");
  EXPECT_EQ(f->GetFirst(), 32);
  EXPECT_EQ(f->GetLast(), 255);
  EXPECT_EQ(f->GetLineHeight(), 19);
  const SGlyph* a = f->FindGlyph('A');
  ASSERT_NE(a, nullptr);
  // 12 pt at 96 dpi is 16 px to the em: 'A' advances 1401/2048 em (11 px),
  // its cap height reaches the 15 px ascender line from the line's top.
  EXPECT_EQ(a->width, 11);
  EXPECT_EQ(a->height, 15);
  EXPECT_EQ(a->shift, 11);
  EXPECT_EQ(a->offset, 0);
  EXPECT_EQ(f->FindGlyph(' ')->shift, 5);
  EXPECT_EQ(f->GetShift('a'), 10);
  EXPECT_NE(a->x, 0xFFFF) << "looked up, so placed in the glyph cache";
  // Every character of the font's map has a glyph, inside the range asked
  // for (32..300) or not: U+0400, and U+25AF, the stand-in for a character
  // the font lacks.
  ASSERT_NE(f->FindGlyph(0x0400), nullptr);
  EXPECT_EQ(f->FindGlyph(0x0400)->character, 0x0400);
  ASSERT_NE(f->FindGlyph(0x4E00), nullptr);
  EXPECT_EQ(f->FindGlyph(0x4E00)->character, 9647) << "no CJK glyph: the stand-in";
  // Kerning: 'V' has a pair with the earlier 'A'.
  const SGlyph* v = f->FindGlyph('V');
  bool found = false;
  for (int i = 0; i < v->kerningCount; ++i)
    if (Glyph_KerningPairs(v)[i].other == 'A') {
      found = true;
      EXPECT_EQ(Glyph_KerningPairs(v)[i].amount, -1);
    }
  EXPECT_TRUE(found);
}

// The kerning pairs read through the font's kerning table are those that
// asking FreeType about every earlier character gives, in the same order.
TEST_F(FontTest, KerningPairsAreThoseOfEveryEarlierCharacter) {
  const CFontVD* f = Font_Data(font);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, kDejaVu, 0, &face), 0);
  FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  std::vector<FT_ULong> map;  // the map's characters up to U+017F, in map order
  FT_UInt gi = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0 && c <= 0x17F; c = FT_Get_Next_Char(face, c, &gi))
    if (c != 32) map.push_back(c);
  int checked = 0;
  for (size_t i = 0; i < map.size(); ++i) {
    std::vector<std::pair<int, int>> expected, got;
    for (size_t j = 0; j < i; ++j) {
      FT_Vector k;
      FT_Get_Kerning(face, FT_Get_Char_Index(face, map[j]), FT_Get_Char_Index(face, map[i]), FT_KERNING_DEFAULT, &k);
      if (k.x != 0) expected.emplace_back(static_cast<int>(map[j]), static_cast<int>((k.x + 63) >> 6));
    }
    const SGlyph* g = f->FindGlyph(static_cast<uint16_t>(map[i]));
    ASSERT_NE(g, nullptr);
    for (int p = 0; p < g->kerningCount; ++p)
      if (Glyph_KerningPairs(g)[p].other <= 0x17F)
        got.emplace_back(Glyph_KerningPairs(g)[p].other, Glyph_KerningPairs(g)[p].amount);
    EXPECT_EQ(got, expected) << "U+" << std::hex << map[i];
    checked += static_cast<int>(expected.size());
  }
  EXPECT_GT(checked, 100) << "the font kerns";
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST_F(FontTest, RasterisedPixelsAreStable) {
  CFontVD* f = Font_Data(font);
  uint8_t px[64 * 64];
  int32_t w, h, top;
  ASSERT_TRUE(f->Rasterise('I', true, px, sizeof px, &w, &h, &top));
  // The stem of 'I': 3 columns with antialiased edges, cap height 12 rows
  // starting 3 rows below the line's top.
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(top, 3);
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(px[y * 3 + 0], 0x6c);
    EXPECT_EQ(px[y * 3 + 1], 0xff);
    EXPECT_EQ(px[y * 3 + 2], 0x28);
  }
  uint8_t small[4];
  EXPECT_FALSE(f->Rasterise('I', true, small, sizeof small, &w, &h, &top));  // refused, not overrun
  ASSERT_TRUE(f->Rasterise('I', false, px, sizeof px, &w, &h, &top));
  EXPECT_EQ(px[1], 255);}

TEST_F(FontTest, MissingFontFileLeavesAnEmptyFont) {
  int32_t i = Font_Add("/nonexistent/font.ttf", 12, false, false, 32, 128);
  ASSERT_TRUE(Font_Exists(i));
  EXPECT_EQ(Font_Data(i)->GetGlyphCount(), 0);
  EXPECT_EQ(Font_Data(i)->FindGlyph('A'), nullptr);
  EXPECT_EQ(Font_Add(kDejaVu, 12, false, false, -5, 100), 2);
  EXPECT_EQ(Font_Data(2)->GetFirst(), 0);
  EXPECT_TRUE(Font_Delete(i));
  EXPECT_FALSE(Font_Exists(i));
  EXPECT_EQ(Font_Count(), 3);
  EXPECT_STREQ(Font_Name(i), "<undefined>");
}

// The bytes of the font file with big-endian 16-bit words of its "hhea"
// table replaced.
std::vector<uint8_t> PatchedHhea(std::initializer_list<std::pair<uint32_t, int16_t>> words) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(kDejaVu, "rb");
  if (f == nullptr) return bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  const auto be16 = [&](size_t at) { return uint32_t(bytes[at]) << 8 | bytes[at + 1]; };
  const auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
  for (uint32_t t = 0; t < be16(4); ++t) {
    const size_t record = 12 + 16 * size_t{t};
    if (std::memcmp(&bytes[record], "hhea", 4) != 0) continue;
    for (const auto& [at, value] : words) {
      bytes[be32(record + 8) + at] = static_cast<uint8_t>(uint16_t(value) >> 8);
      bytes[be32(record + 8) + at + 1] = static_cast<uint8_t>(value);
    }
  }
  return bytes;
}

TEST(FontFiles, ALineHeightOrAdvanceOfNoPixelsLeavesAnEmptyFont) {
  Font_InitFreeType();
  // At 16 px to the em, a line of 1 unit rounds to 0 pixels and an advance
  // of -200 units to -2 pixels.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"line height of no pixels", PatchedHhea({{4, 1}, {6, 0}, {8, 0}})},
               {"largest advance negative", PatchedHhea({{10, -200}})}};
  for (const auto& c : cases) {
    ASSERT_GT(c.bytes.size(), 1000u) << kDejaVu;
    test_support::ConsoleCapture log;
    CFontVD font(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), "patched", 12, 32, 128);
    EXPECT_EQ(font.GetGlyphCount(), 0) << c.what;
    EXPECT_EQ(font.FindGlyph('A'), nullptr) << c.what;
    EXPECT_NE(log.text.find("FreeType :: font patched has no usable size"), std::string::npos) << c.what << log.text;
  }
  Font_Shutdown();
}

TEST(TextLength, HashIsALineBreakAndBackslashHashTheCharacter) {
  struct Case { const char* in; bool layer; const char* out; int32_t len; };
  const Case cases[] = {
      {"a#b", false, "a\rb", 3}, {"a\\#b", false, "a#b", 3}, {"a#b", true, "a#b", 3}, {"\xc3\xa9#", false, "\xc3\xa9\r", 2}};
  for (const Case& c : cases) {
    std::string s = c.in;
    const bool saved = g_LayerFormat;
    g_LayerFormat = c.layer;
    EXPECT_EQ(Text_Length(s.data()), c.len) << c.in;
    g_LayerFormat = saved;
    EXPECT_STREQ(s.c_str(), c.out) << c.in;
  }
}

TEST_F(FontTest, SplitsAtBreaksAndWraps) {
  int32_t sp = Font_Data(font)->GetShift(' ');
  int32_t aw = Font_Data(font)->GetShift('a');
  struct Case { const char* text; int32_t wrap; std::vector<std::string> lines; };
  const Case cases[] = {
      {"ab\r\ncd", -1, {"ab", "cd"}},
      {"ab\n\rcd", -1, {"ab", "cd"}},
      {"ab\ncd\n", -1, {"ab", "cd"}},
      {"ab\r\rcd", -1, {"ab", "", "cd"}},
      {"ab\r\ncd", 1000, {"ab", "\ncd"}},
      {"abc", 0, {}},
      {"aa bb", 2 * aw + sp, {"aa", "bb"}},
      {"aa  bb", 2 * aw + sp, {"aa", " bb"}},
      {"aaaaaa b", 2 * aw, {"aaaaaa", "b"}},
      // The forward step over an over-wide word stops at a line break too.
      {"aaaaaa\raa", 2 * aw, {"aaaaaa", "aa"}},
      {"ab\rba", 10, {"ab", "ba"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.wrap), c.lines) << c.text << " at " << c.wrap;
}

TEST_F(FontTest, WidthsAndHeights) {
  CFontVD* f = Font_Data(font);
  const int32_t lh = f->GetLineHeight();
  EXPECT_EQ(Text_StringWidth("ab\rabc", -1, -1), f->GetShift('a') + f->GetShift('b') + f->GetShift('c'));
  EXPECT_EQ(Text_StringHeight("ab\n", -1, -1), lh);
  EXPECT_EQ(Text_StringHeight("a\rb\rc", 5, -1), lh + 10);
  EXPECT_EQ(Text_StringHeight("abc", -1, 0), 0);
  EXPECT_EQ(Text_StringHeight(nullptr, -1, -1), 0);
}

TEST(TextState, AlignmentOutsideTheRangeIsLeft) {
  Text_SetHAlign(2);
  EXPECT_EQ(Text_GetHAlign(), 2);
  Text_SetHAlign(7);
  EXPECT_EQ(Text_GetHAlign(), 0);
  Text_SetVAlign(-1);
  EXPECT_EQ(Text_GetVAlign(), 0);
  Font_SetCurrent(99);
  EXPECT_EQ(Font_GetCurrent(), -1);
  // That made the default font without a renderer; later tests make their own.
  Text_Shutdown();
}

}  // namespace
