// Fonts read from writer-built "FONT" chunks, and sprite fonts made from the
// chunk's character table or from a string of characters.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "data/font.h"
#include "data/sprite_fixtures.h"

using gamedata::Font;
using gamedata::FontGlyph;
using gamedata::Label;
using gamedata::Sprite;
using gamedata::TexturePage;
using gamedata::TexturePageEntry;
using gamedata::Writer;

namespace {

class FontChunkTest : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Font_RegisterModule();
  }
  void TearDown() override {
    Font_FreeAll();
    SpriteTest::TearDown();
  }
};

// Font 0 "fnt_main" (face "Sans", 14 pt, bold, charset 2, antialias 1,
// characters 65 to 67 on a 64 x 32 sheet), slot 1 empty; sprite 0: 8 x 6,
// three frames. Position i of the character table holds 'a' + i - 10 for
// positions 10 to 12 and 'p' at 254 and 255, else 0.
void AddFontData(Writer& w) {
  Label sheet = w.NewLabel("sheet");
  std::vector<Label> frames = {w.NewLabel("f0"), w.NewLabel("f1"), w.NewLabel("f2")};
  Font f;
  f.name = "fnt_main";
  f.face = "Sans";
  f.size = 14;
  f.bold = true;
  f.first = 65;
  f.charset = 2;
  f.antialias = 1;
  f.last = 67;
  f.sheet = sheet;
  f.scale_x = 2;
  f.glyphs = {{65, 0, 0, 9, 12, 10, 1}, {66, 9, 0, 8, 15, 9, 0}, {67, 17, 0, 8, 11, 8, -1}};
  std::array<uint16_t, 256> table{};
  table[10] = 'a';
  table[11] = 'b';
  table[12] = 'c';
  table[254] = table[255] = 'p';
  w.AddFont({f, std::nullopt}, table);
  Sprite s;
  s.name = "spr_letters";
  s.width = 8;
  s.height = 6;
  s.frames = frames;
  w.AddSprt({s});
  std::vector<std::optional<TexturePageEntry>> entries = {TexturePageEntry{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0, sheet}};
  for (int i = 0; i < 3; ++i) entries.push_back(TexturePageEntry{int16_t(8 * i), 32, 8, 6, 0, 0, 8, 6, 8, 6, 0, frames[i]});
  w.AddTpag(entries);
  w.AddTxtr({TexturePage{0, 0, {0x89, 'P', 'N', 'G', 1}}});
}

TEST_F(FontChunkTest, FontsFromWriterBuiltData) {
  Writer w;
  AddFontData(w);
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;
  ASSERT_EQ(Font_Count(), 2);
  EXPECT_FALSE(Font_Exists(1));
  EXPECT_STREQ(Font_Name(0), "fnt_main");
  EXPECT_EQ(Font_Find("fnt_main"), 0);
  const CFontVD* f = Font_Data(0);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->GetName(), "Sans");
  EXPECT_EQ(f->GetSize(), 14);
  EXPECT_TRUE(f->GetBold());
  EXPECT_FALSE(f->GetItalic());
  EXPECT_EQ(f->GetFirst(), 65);
  EXPECT_EQ(f->GetLast(), 67);
  EXPECT_EQ(f->GetCharset(), 2);
  EXPECT_EQ(f->GetAntialias(), 1);
  EXPECT_EQ(f->GetSheetWidth(), 64);
  EXPECT_EQ(f->GetSheetHeight(), 32);
  ASSERT_NE(f->GetPageEntry(), nullptr);
  EXPECT_FLOAT_EQ(f->GetScaleX(), 2);
  EXPECT_EQ(f->GetLineHeight(), 15) << "the tallest glyph";
  const SGlyph* b = f->FindGlyph('B');
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->x, 9);
  EXPECT_EQ(b->shift, 9);
  EXPECT_EQ(f->FindGlyph('C')->offset, -1);
  EXPECT_EQ(f->FindGlyph('Z'), nullptr) << "no U+25AF stand-in in this font";
  const uint16_t text[] = {'A', 'B', 'Z', 'C', 0};
  EXPECT_EQ(f->TextWidth(text), 27);
}

TEST_F(FontChunkTest, SpriteFontsThroughTheCharacterTable) {
  Writer w;
  AddFontData(w);
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;
  struct Case {
    int32_t first;
    std::string chars;  // the glyphs' characters, ascending; "" when refused
  };
  // Positions past the table's last entry are not read: from 254 only two
  // frames get characters.
  const Case cases[] = {{10, " abc"}, {254, " pp"}, {255, " p"}, {256, ""}, {-1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    int32_t index = Font_AddSprite(0, c.first, false, 1);
    if (c.chars.empty()) {
      EXPECT_EQ(index, -1);
      continue;
    }
    ASSERT_GE(index, 2);
    EXPECT_EQ(Font_Name(index), "__newfont" + std::to_string(index));
    const CFontVD* f = Font_Data(index);
    ASSERT_EQ(f->GetGlyphCount(), static_cast<int32_t>(c.chars.size()));
    for (int32_t i = 0; i < f->GetGlyphCount(); ++i) {
      EXPECT_EQ(f->GetGlyph(i)->character, static_cast<uint8_t>(c.chars[i]));
      EXPECT_EQ(f->GetGlyph(i)->shift, 9) << "sprite width + separation; the space takes the widest";
    }
    EXPECT_EQ(f->GetLineHeight(), 6);
    EXPECT_EQ(f->GetFirst(), 32);
  }
  // A string longer than the frames: A, B, C and an appended space; the
  // width field holds each glyph's frame.
  int32_t ext = Font_AddSpriteExt(0, "CBAD", false, 0);
  const CFontVD* e = Font_Data(ext);
  ASSERT_EQ(e->GetGlyphCount(), 4);
  EXPECT_EQ(e->FindGlyph('C')->width, 0);
  EXPECT_EQ(e->FindGlyph('A')->width, 2);
  EXPECT_EQ(e->FindGlyph('D'), nullptr);
  EXPECT_EQ(e->GetSprite(), 0);
  EXPECT_TRUE(Font_ReplaceSprite(ext, 0, 'x', false, 2));
  EXPECT_EQ(Font_Data(ext)->FindGlyph('z')->shift, 10);
  EXPECT_FALSE(Font_ReplaceSpriteExt(99, 0, "a", false, 0));
  EXPECT_EQ(Font_Data(Font_AddSpriteExt(7, "a", false, 0))->GetGlyphCount(), 0) << "no sprite 7";
}

TEST_F(FontChunkTest, GameDataAndSpriteFontsDrawTheirLines) {
  Writer w;
  AddFontData(w);
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;
  // Font 0: glyphs on its sheet entry (page position 0, 0) of a 64 x 32
  // texture, x scale 2; 'A' has offset 1, width 9, shift 10.
  const CFontVD* f = Font_Data(0);
  FakeTexture* page = renderer.Texture(f->GetPageEntry()->texture);
  ASSERT_NE(page, nullptr);
  page->width = 64;
  page->height = 32;
  const uint16_t ab[] = {'A', 'B', 0};
  f->DrawLine(100, 10, ab, 0xFFFFFF, 1.0f);
  std::vector<SVertexTextured> v = renderer.TexturedVertices();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[0].x, 102);
  EXPECT_FLOAT_EQ(v[1].x, 120);
  EXPECT_FLOAT_EQ(v[2].y, 22);  // height 12, y scale 1
  EXPECT_FLOAT_EQ(v[1].u, 9.0f / 64);
  EXPECT_FLOAT_EQ(v[6].x, 120) << "B after A's scaled advance, offset 0";
  EXPECT_FLOAT_EQ(v[6].u, 9.0f / 64);
  EXPECT_FLOAT_EQ(v[8].v, 15.0f / 32);
  EXPECT_EQ(renderer.batches[0].texture, f->GetPageEntry()->texture);

  // A sprite font: each glyph is its frame of the sprite, the space only
  // advances.
  const int32_t index = Font_AddSpriteExt(0, "ab", false, 1);
  renderer.calls.clear();
  const uint16_t text[] = {'b', ' ', 'a', 0};
  Font_Data(index)->DrawLine(10, 20, text, 0x00FF00, 0.5f);
  const std::vector<FakeDrawCall> frames = renderer.CallsOf("Graphics_DrawPageEntryExt");
  ASSERT_EQ(frames.size(), 2u);
  const CSprite* sprite = Sprite_Data(0);
  EXPECT_EQ(frames[0].entry, sprite->m_pageEntries[1]);
  EXPECT_EQ(frames[1].entry, sprite->m_pageEntries[0]);
  // ox, oy, x, y, xscale, yscale, angle, colour, alpha; each glyph 8 + 1.
  EXPECT_EQ(frames[0].args, (std::vector<double>{0, 0, 10, 20, 1, 1, 0, 0x00FF00, 0.5}));
  EXPECT_EQ(frames[1].args[2], 28);
}

TEST_F(FontChunkTest, BrokenChunksFailTheLoad) {
  Writer w;
  gamedata::ChunkBuilder& c = w.BeginChunk("FONT");
  c.U32(1);
  c.U32(0);  // no room left for the character table
  w.AddStrg();
  EXPECT_FALSE(Load(w));
  EXPECT_NE(log.text.find("font list and character table"), std::string::npos) << log.text;
  EXPECT_EQ(Font_Count(), 0);

  Writer w2;
  gamedata::ChunkBuilder& d = w2.BeginChunk("FONT");
  d.U32(1);
  d.U32(0xFFFFF0);  // a record outside the image
  d.Zeros(512);
  w2.AddStrg();
  EXPECT_FALSE(Load(w2));
  EXPECT_NE(log.text.find("font 0 at offset"), std::string::npos) << log.text;
  EXPECT_EQ(Font_Count(), 0);
}

}  // namespace
