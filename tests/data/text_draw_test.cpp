// Text drawn through the recording renderer: the quads of the default font
// for alignment, wrapping and line breaks, colours and rotation, and the
// glyph cache of a FreeType font made from a Debian font file.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/render_link.h"
#include "data/font.h"
#include "data/texture_pages.h"
#include "support/console_capture.h"
#include "support/fake_renderer.h"

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The top-left corner of each quad (vertices 0, 6, 12, ...).
struct Corner {
  float x, y;
};

class TextDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Font_InitFreeType();
    Text_Reset();
  }
  void TearDown() override {
    Font_Shutdown();
    Font_SetDynamicTextureSize(1024);
    g_LayerFormat = false;
    g_RenderState = SRenderState{};
  }
  std::vector<Corner> Corners() const {
    std::vector<Corner> out;
    const std::vector<SVertexTextured> v = renderer.TexturedVertices();
    for (size_t i = 0; i + 6 <= v.size(); i += 6) out.push_back({v[i].x, v[i].y});
    return out;
  }
  void Reset() {
    renderer.batches.clear();
    renderer.calls.clear();
  }

  FakeRenderer renderer;
  test_support::ConsoleCapture log;
};

// Default font: 'a' and 'b' are 7 pixels wide, 'i' 4, lines 13 high; quads
// reach half a texel beyond each glyph.
TEST_F(TextDrawTest, DefaultFontQuadsFollowTheAlignment) {
  Font_SetCurrent(-1);
  struct Case {
    int32_t halign, valign;
    const char* text;
    std::vector<Corner> corners;  // before the 0.5 margin
  };
  const Case cases[] = {
      {0, 0, "ab", {{100, 50}, {107, 50}}},
      {1, 0, "ab", {{93, 50}, {100, 50}}},
      {1, 0, "ai", {{95, 50}, {102, 50}}},  // odd width 11: x - (11 - 1) / 2
      {2, 0, "ab", {{86, 50}, {93, 50}}},
      {0, 1, "a\rb", {{100, 37}, {100, 50}}},
      {0, 2, "a\rb", {{100, 24}, {100, 37}}},
      {2, 2, "ab\ra", {{86, 24}, {93, 24}, {93, 37}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Reset();
    Text_SetHAlign(c.halign);
    Text_SetVAlign(c.valign);
    Text_Draw(100, 50, c.text, -1, -1);
    const std::vector<Corner> got = Corners();
    ASSERT_EQ(got.size(), c.corners.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x, c.corners[i].x - 0.5f) << i;
      EXPECT_FLOAT_EQ(got[i].y, c.corners[i].y - 0.5f) << i;
    }
  }
  // One quad: the glyph's sheet rectangle widened by the margin, on the
  // registered built-in sheet, in the draw colour.
  Reset();
  Text_SetHAlign(0);
  Text_SetVAlign(0);
  renderer.drawColour = 0x0000FF;  // red
  renderer.drawAlpha = 0.5f;
  Text_Draw(10, 20, "b", -1, -1);
  const FakeTexture* sheet = renderer.Texture(renderer.batches.at(0).texture);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->source, "registered");
  EXPECT_EQ(sheet->width, 256);
  const SGlyph* b = Text_CreateDefaultFont()->FindGlyph('b');
  const std::vector<SVertexTextured> v = renderer.TexturedVertices();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].u, (b->x - 0.5f) / 256);
  EXPECT_FLOAT_EQ(v[0].v, (b->y - 0.5f) / 128);
  EXPECT_FLOAT_EQ(v[2].x, 10 + 7 + 0.5f);
  EXPECT_FLOAT_EQ(v[2].y, 20 + 13 + 0.5f);
  EXPECT_FLOAT_EQ(v[2].u, (b->x + 7 + 0.5f) / 256);
  EXPECT_EQ(v[0].colour, 0x7FFF0000u);
  EXPECT_EQ(renderer.CallsOf("Timing_BeginSample").size(), 1u);
  EXPECT_EQ(renderer.CallsOf("Timing_EndSample").size(), 1u);
}

// A default font made while no renderer existed (text measured at start-up)
// takes its sheet's texture when the renderer starts, and draws.
TEST(DefaultFontSheet, ComesWithTheRenderer) {
  Font_Shutdown();
  Font_InitFreeType();
  const CFontVD* font = Text_CreateDefaultFont();
  ASSERT_NE(font->GetPageEntry(), nullptr);
  EXPECT_LT(font->GetPageEntry()->texture, 0) << "no renderer yet";
  {
    FakeRenderer renderer;
    Font_InitTextures();
    const FakeTexture* sheet = renderer.Texture(font->GetPageEntry()->texture);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->source, "registered");
    Font_SetCurrent(-1);
    Text_Draw(0, 0, "ab", -1, -1);
    EXPECT_EQ(renderer.TexturedVertices().size(), 12u);
    Font_Shutdown();
  }
}

TEST_F(TextDrawTest, LineBreaksAndWrappingPlaceTheLines) {
  Font_SetCurrent(-1);
  struct Case {
    const char* text;
    int32_t separation, wrap;
    bool layer;
    std::vector<Corner> corners;
  };
  const Case cases[] = {
      {"a#b", -1, -1, false, {{0, 0}, {0, 13}}},
      {"a\\#b", -1, -1, false, {{0, 0}, {7, 0}, {19, 0}}},  // '#' is 12 wide
      {"a#b", -1, -1, true, {{0, 0}, {7, 0}, {19, 0}}},
      {"ab\r\nb", 20, -1, false, {{0, 0}, {7, 0}, {0, 20}}},
      // Wrapped at 20: "aa" and "bb"; with two spaces the second leads the
      // next line (a space of the default font is 7 wide).
      {"aa bb", -1, 20, false, {{0, 0}, {7, 0}, {0, 13}, {7, 13}}},
      {"aa  bb", -1, 20, false, {{0, 0}, {7, 0}, {0, 13}, {7, 13}, {14, 13}}},
      {"ab", -1, 0, false, {}},
      {"a\xe4\xb8\x80" "b", -1, -1, false, {{0, 0}, {7, 0}}},  // no glyph and no U+25AF: skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Reset();
    g_LayerFormat = c.layer;
    Text_Draw(0.5f, 0.5f, c.text, c.separation, c.wrap);
    const std::vector<Corner> got = Corners();
    ASSERT_EQ(got.size(), c.corners.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x, c.corners[i].x) << i;
      EXPECT_FLOAT_EQ(got[i].y, c.corners[i].y) << i;
    }
  }
  g_LayerFormat = false;
  EXPECT_EQ(Text_StringHeight("a#b", -1, -1), 26);
  // The batch gives room for one quad only: drawing stops there.
  Reset();
  renderer.vertexRoom = 6;
  Text_Draw(0, 0, "abc", -1, -1);
  EXPECT_EQ(renderer.batches.size(), 1u);
}

TEST_F(TextDrawTest, CornerColoursRunAcrossTheLine) {
  Font_SetCurrent(-1);
  // "ab" is 14 wide: a's right corners and b's left ones blend half-way.
  Text_DrawColour(0, 0, "ab", -1, -1, 0x000000, 0x0000FE, 0x00FE00, 0x000000, 1.0f);
  const std::vector<SVertexTextured> v = renderer.TexturedVertices();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].colour, 0xFF000000u);   // a top-left: c1
  EXPECT_EQ(v[1].colour, 0xFF7F0000u);   // a top-right: half of c2's red
  EXPECT_EQ(v[2].colour, 0xFF007F00u);   // a bottom-right: half of c3's green
  EXPECT_EQ(v[7].colour, 0xFFFE0000u);   // b top-right: c2
  EXPECT_EQ(v[8].colour, 0xFF00FE00u);   // b bottom-right: c3
  // With corner ids each corner carries its number in blue and green.
  Reset();
  g_RenderState.cornerIds = true;
  Text_DrawColour(0, 0, "a", -1, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
  const std::vector<SVertexTextured> ids = renderer.TexturedVertices();
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids[0].colour, 0xFFFFFEFEu);
  EXPECT_EQ(ids[1].colour, 0xFFFFFEFFu);
  EXPECT_EQ(ids[2].colour, 0xFFFFFFFEu);
  EXPECT_EQ(ids[4].colour, 0xFFFFFFFFu);
}

TEST_F(TextDrawTest, TransformedTextTurnsAboutItsStart) {
  Font_SetCurrent(-1);
  // Unrotated, scale 1: centring an odd width moves by w x 0.5.
  Text_SetHAlign(1);
  Text_DrawTransformed(100, 50, "ai", -1, -1, 1, 1, 0);
  ASSERT_EQ(Corners().size(), 2u);
  EXPECT_FLOAT_EQ(Corners()[0].x, 100 - 5.5f - 0.5f);
  // 90 degrees, x scale 2: the pen moves up the screen, lines step to the
  // right.
  Reset();
  Text_SetHAlign(0);
  Text_DrawTransformed(100, 50, "ab#a", -1, -1, 2, 1, 90);
  const std::vector<SVertexTextured> v = renderer.TexturedVertices();
  ASSERT_EQ(v.size(), 18u);
  const float m = 0.5f;
  EXPECT_NEAR(v[0].x, 100 - m, 1e-4);       // top-left: origin - m along both axes
  EXPECT_NEAR(v[0].y, 50 + m, 1e-4);
  EXPECT_NEAR(v[1].y, 50 - 14 - m, 1e-4);   // top-right: 7 x 2 along the pen
  EXPECT_NEAR(v[2].x, 100 + 13 + m, 1e-4);  // bottom-right: 13 down the glyph
  EXPECT_NEAR(v[6].y, 50 - 14 + m, 1e-4);   // 'b' starts one scaled advance on
  EXPECT_NEAR(v[12].x, 113 - m, 1e-4);      // the second line, one line height over
  EXPECT_NEAR(v[12].y, 50 + m, 1e-4);
}

// A FreeType font whose glyph cache texture holds exactly `cells` cells in
// one row.
class GlyphCacheTest : public TextDrawTest {
 protected:
  int32_t AddFont(int32_t side) {
    Font_SetDynamicTextureSize(side);
    const int32_t index = Font_Add(kDejaVu, 12, false, false, 32, 255);
    Font_SetCurrent(index);
    return index;
  }
};

TEST_F(GlyphCacheTest, GlyphsAreRasterisedIntoCellsOfTheCacheTexture) {
  const CFontVD* font = Font_Data(AddFont(1024));
  const GlyphCache& cache = font->GetGlyphCache();
  const FakeTexture* texture = renderer.Texture(cache.GetTexture());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->source, "created");
  EXPECT_EQ(texture->width, 1024);
  EXPECT_EQ(font->GetTexture(), cache.GetTexture());
  const int32_t cw = cache.GetCellWidth(), ch = cache.GetCellHeight();
  EXPECT_EQ(ch, 19);
  EXPECT_EQ(cache.GetCellCount(), (1020 / (cw + 2)) * (1020 / (ch + 2)));
  const STexturePixels* px = renderer.Pixels(cache.GetTexture());
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->pixels[0], 0x00FFFFFFu) << "cleared to white with alpha 0";

  Text_Draw(10, 20, "I", -1, -1);
  // The first glyph takes the last cell of the layout.
  const SGlyph* glyph = font->FindGlyph('I');
  const int32_t across = 1020 / (cw + 2);
  const int32_t last = cache.GetCellCount() - 1;
  EXPECT_EQ(glyph->x, 2 + (last % across) * (cw + 2));
  EXPECT_EQ(glyph->y, 2 + (last / across) * (ch + 2));
  // The stem of 'I', 3 rows below the cell's top, white with coverage alpha.
  const uint32_t* row = px->pixels + static_cast<size_t>(glyph->y + 3) * 1024 + glyph->x;
  EXPECT_EQ(row[0], 0x6CFFFFFFu);
  EXPECT_EQ(row[1], 0xFFFFFFFFu);
  EXPECT_EQ(row[2], 0x28FFFFFFu);
  EXPECT_EQ(row[3], 0x00FFFFFFu);
  const std::vector<FakeDrawCall> uploads = renderer.CallsOf("Texture_UpdateRegion");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].args, (std::vector<double>{double(glyph->x), double(glyph->y), double(cw), double(ch)}));
  // The quad maps the glyph's cell rectangle; no margin for FreeType fonts.
  const std::vector<SVertexTextured> v = renderer.TexturedVertices();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 10 + glyph->offset);
  EXPECT_FLOAT_EQ(v[0].y, 20);
  EXPECT_FLOAT_EQ(v[0].u, glyph->x / 1024.0f);
  EXPECT_FLOAT_EQ(v[2].v, (glyph->y + glyph->height) / 1024.0f);
  EXPECT_EQ(renderer.batches[0].texture, cache.GetTexture());
}

TEST_F(GlyphCacheTest, FullCacheReusesCellsInFillOrderAndFlushesWithinAFrame) {
  // Probe the cell size, then make a texture of three cells in one row.
  const int32_t probe = AddFont(1024);
  const int32_t cw = Font_Data(probe)->GetGlyphCache().GetCellWidth();
  const int32_t ch = Font_Data(probe)->GetGlyphCache().GetCellHeight();
  const int32_t side = std::max(4 + 3 * (cw + 2), 4 + ch + 2);
  const CFontVD* font = Font_Data(AddFont(side));
  const int32_t cells = font->GetGlyphCache().GetCellCount();
  ASSERT_GE(cells, 3);
  std::string distinct;
  for (int32_t i = 0; i <= cells; ++i) distinct += static_cast<char>('A' + i);
  const std::string firstCells = distinct.substr(0, cells);

  // Frame 1: the cells are filled; the next glyph reuses A's cell after a
  // flush, since A's quad is already queued.
  g_RenderState.frameCounter = 1;
  Text_Draw(0, 0, firstCells.c_str(), -1, -1);
  const uint16_t aX = font->FindGlyph('A')->x, aY = font->FindGlyph('A')->y;
  EXPECT_TRUE(renderer.CallsOf("Graphics_Flush").empty());
  Text_Draw(0, 0, distinct.substr(cells).c_str(), -1, -1);
  const std::vector<FakeDrawCall> flushes = renderer.CallsOf("Graphics_Flush");
  ASSERT_EQ(flushes.size(), 1u);
  EXPECT_EQ(flushes[0].args[0], double(cells)) << "after A..'s quads, before the new glyph's";
  const SGlyph* a = font->GetGlyph(0);
  for (int32_t i = 0; i < font->GetGlyphCount(); ++i)
    if (font->GetGlyph(i)->character == 'A') a = font->GetGlyph(i);
  EXPECT_EQ(a->x, 0xFFFF) << "A lost its cell";
  const SGlyph* last = nullptr;
  for (int32_t i = 0; i < font->GetGlyphCount(); ++i)
    if (font->GetGlyph(i)->character == static_cast<uint16_t>(distinct.back())) last = font->GetGlyph(i);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->x, aX);
  EXPECT_EQ(last->y, aY);

  // A later frame: B is used again and keeps its cell with the new frame.
  Reset();
  g_RenderState.frameCounter = 2;
  const SGlyph* b = font->FindGlyph('B');
  const uint16_t bX = b->x;
  EXPECT_EQ(font->GetGlyphCache().GetFirst()->lastFrame, 1u);
  const SGlyphCell* bCell = nullptr;
  for (const SGlyphCell* cell = font->GetGlyphCache().GetFirst(); cell != nullptr; cell = cell->next)
    if (cell->glyph == b) bCell = cell;
  ASSERT_NE(bCell, nullptr);
  EXPECT_EQ(bCell->lastFrame, 2u);
  EXPECT_EQ(b->x, bX);
  // Reusing cells used only in earlier frames needs no flush.
  g_RenderState.frameCounter = 3;
  Text_Draw(0, 0, "xyz", -1, -1);
  EXPECT_TRUE(renderer.CallsOf("Graphics_Flush").empty());
}

TEST_F(GlyphCacheTest, ACellLargerThanTheTextureIsRefused) {
  const CFontVD* font = Font_Data(AddFont(16));
  EXPECT_EQ(font->GetGlyphCache().GetCellCount(), 0);
  EXPECT_TRUE(log.Has("does not fit the 16x16 glyph cache texture")) << log.text;
  const SGlyph* a = font->FindGlyph('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->x, 0xFFFF) << "not cached";
  const uint16_t twoA[] = {'A', 'A', 0};
  EXPECT_EQ(font->TextWidth(twoA), 2 * a->shift) << "still measured";
  Text_Draw(0, 0, "AA", -1, -1);
  EXPECT_TRUE(renderer.batches.empty()) << "nothing to draw from";
  // Recreating the texture at a workable size brings the cache back.
  Font_SetDynamicTextureSize(256);
  Font_InitTextures();
  EXPECT_GT(font->GetGlyphCache().GetCellCount(), 0);
  Text_Draw(0, 0, "AA", -1, -1);
  EXPECT_EQ(renderer.batches.size(), 2u);
}

}  // namespace
