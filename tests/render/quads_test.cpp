// Sprite and background quads: the vertices the emitters write (against the
// recording device alone, which keeps what every draw read), and the pixels
// they light on the real GL device.
#include <cmath>
#include <functional>

#include "data/font.h"
#include "data/texture_pages.h"
#include "render/gpu_state.h"
#include "render/readback.h"
#include "render/render_fixtures.h"

namespace {

// ------------------------------------------------------------ vertices

class QuadVertexTest : public RenderStateTest {
 protected:
  void SetUp() override {
    RenderStateTest::SetUp();
    page.width = page.height = 256;
    pageId = Texture_CreateFromDevice(&page, 256, 256);
  }
  void TearDown() override {
    Texture_FreeAll();
    RenderStateTest::TearDown();
  }
  // Every vertex drawn so far (after a flush).
  std::vector<SVertexTextured> Drawn() {
    Graphics_Flush();
    std::vector<SVertexTextured> out;
    for (const std::vector<uint8_t>& bytes : device->drawnBytes) {
      const size_t n = bytes.size() / sizeof(SVertexTextured);
      const auto* v = reinterpret_cast<const SVertexTextured*>(bytes.data());
      out.insert(out.end(), v, v + n);
    }
    return out;
  }
  STexturePageEntry Entry(int16_t x, int16_t y, int16_t w, int16_t h, int16_t xoff, int16_t yoff, int16_t keptW,
                          int16_t keptH, int16_t fullW, int16_t fullH) const {
    return STexturePageEntry{x, y, w, h, xoff, yoff, keptW, keptH, fullW, fullH, static_cast<int16_t>(pageId)};
  }

  SDeviceTexture page;  // a record of no device texture: only the geometry counts
  int32_t pageId = -1;
};

TEST_F(QuadVertexTest, TheExtendedFormRotatesFromOneThousandthTheGeneralFormFromOneTenThousandth) {
  const STexturePageEntry e = Entry(0, 0, 10, 10, 0, 0, 10, 10, 10, 10);
  ASSERT_TRUE(Graphics_DrawPageEntryExt(&e, 0, 0, 100, 50, 1, 1, 0.0005f, 0xFFFFFF, 1));
  ASSERT_TRUE(Graphics_DrawPageEntryGeneral(&e, 0, 0, 10, 10, 100, 50, 1, 1, 0.0005f, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                            0xFFFFFF, 1));
  ASSERT_TRUE(Graphics_DrawPageEntryExt(&e, 0, 0, 100, 50, 1, 1, 0.002f, 0xFFFFFF, 1));
  const std::vector<SVertexTextured> v = Drawn();
  ASSERT_EQ(v.size(), 18u);
  // The top-right corner (vertex 1 of TL, TR, BR, BR, BL, TL).
  EXPECT_EQ(v[1].x, 110.0f);
  EXPECT_EQ(v[1].y, 50.0f);
  EXPECT_FLOAT_EQ(v[7].y, 50.0f - std::sin(0.0005f) * 10.0f);
  EXPECT_FLOAT_EQ(v[13].y, 50.0f - std::sin(0.002f) * 10.0f);
}

TEST_F(QuadVertexTest, APartInTheTrimmedBorderMovesTheAnchorAndKeepsToTheKeptPixels) {
  g_RenderState.cornerIds = true;
  // Kept 10 x 12 at offset (2, 3) of a 16 x 20 image, stored at (40, 80).
  const STexturePageEntry e = Entry(40, 80, 10, 12, 2, 3, 10, 12, 16, 20);
  ASSERT_TRUE(Graphics_DrawPageEntryPart(&e, 0, 1, 16, 20, 50, 60, 2, 2, 0, 0xFFFFFF, 1));
  // A part wholly right of the kept pixels draws nothing and is still true.
  EXPECT_TRUE(Graphics_DrawPageEntryPart(&e, 12, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  const std::vector<SVertexTextured> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  // Order TL, TR, BL, TR, BR, BL; the anchor moved by (2, 2) x the scale.
  const float want[6][4] = {{54, 64, 40, 80}, {74, 64, 50, 80}, {54, 88, 40, 92},
                            {74, 64, 50, 80}, {74, 88, 50, 92}, {54, 88, 40, 92}};
  const uint32_t marks[6] = {0x00000, 0x00001, 0x10001, 0x00001, 0x10000, 0x10001};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, want[i][0]) << i;
    EXPECT_EQ(v[i].y, want[i][1]) << i;
    EXPECT_FLOAT_EQ(v[i].u * 256, want[i][2]) << i;
    EXPECT_FLOAT_EQ(v[i].v * 256, want[i][3]) << i;
    EXPECT_EQ(v[i].colour & 0x10001u, marks[i]) << i;
  }
}

TEST_F(QuadVertexTest, TextureTilingDrawsAFanPerTileFromTheTileLeftOfTheStart) {
  EXPECT_FALSE(Graphics_DrawTextureTiled(pageId, 0, 0, 0, 0, 0.001f, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1))
      << "a tile less than a pixel wide";
  Texture_GetSlot(pageId)->width = 10;
  Texture_GetSlot(pageId)->height = 10;
  ASSERT_TRUE(Graphics_DrawTextureTiled(pageId, 0, 0, 3, 4, 1, 1, true, false, 0, 0, 35, 100, 0xFFFFFF, 1));
  Graphics_Flush();
  const std::vector<DeviceCall> draws = device->CallsOf("DrawPrimitive");
  ASSERT_EQ(draws.size(), 5u) << "columns -7, 3, 13, 23, 33, each its own fan";
  for (const DeviceCall& d : draws) EXPECT_EQ(d.args[0], 6);
  const std::vector<SVertexTextured> v = Drawn();
  EXPECT_EQ(v[0].x, -7.0f);
  EXPECT_EQ(v[0].y, 4.0f) << "without vertical tiling the row is the start";
  EXPECT_EQ(v[16].x, 33.0f);
}

TEST_F(QuadVertexTest, PageTilingCoversTheVisibleRoomInRowsOfColumns) {
  const STexturePageEntry e = Entry(0, 0, 64, 64, 0, 0, 64, 64, 64, 64);
  g_ViewState.left = 0;
  g_ViewState.right = 640;
  g_ViewState.top = 0;
  g_ViewState.bottom = 480;
  ASSERT_TRUE(Graphics_DrawPageEntryTiled(&e, 0, 0, 10, 20, 1, 1, true, false, 0xFFFFFF, 1));
  const std::vector<SVertexTextured> v = Drawn();
  // ((640 + 63) / 64 + 2) x 64 = 831, and 831 / 64 truncates to 12 columns.
  ASSERT_EQ(v.size(), 12u * 6u);
  EXPECT_EQ(v[1].x, 10.0f - 64.0f) << "the first column is fmod(x - left, 64) + left - 64";
  EXPECT_EQ(v[1].y, 20.0f);
  EXPECT_EQ(v[6 * 11 + 1].x, 10.0f + 10 * 64.0f);
  EXPECT_EQ(device->Count("DrawPrimitive"), 1) << "one page, one draw";
  EXPECT_FALSE(Graphics_DrawPageEntryTiled(&e, 0, 0, 0, 0, 0.00005f, 1, true, true, 0xFFFFFF, 1));
}

TEST_F(QuadVertexTest, LargePageTilingsAreAskedForInPiecesOfWholeQuads) {
  // The pool method gives each request its own buffer, so each piece is its
  // own draw.
  Graphics_SetVertexBufferMethod(1);
  const STexturePageEntry e = Entry(0, 0, 1, 1, 0, 0, 1, 1, 1, 1);
  g_ViewState.left = g_ViewState.top = 0;
  g_ViewState.right = 400;
  g_ViewState.bottom = 100;
  ASSERT_TRUE(Graphics_DrawPageEntryTiled(&e, 0, 0, 0, 0, 1, 1, true, true, 0xFFFFFF, 1));
  Graphics_Flush();
  // 402 columns x 102 rows x 6 = 246,024 vertices.
  std::vector<int64_t> primitives;
  for (const DeviceCall& d : device->CallsOf("DrawPrimitive")) primitives.push_back(d.args[2]);
  EXPECT_EQ(primitives, (std::vector<int64_t>{21844, 21844, 21844, 16476}));
}

TEST_F(QuadVertexTest, EntriesOfOnePageDrawnInARowEndInOneDrawCall) {
  const STexturePageEntry a = Entry(0, 0, 8, 8, 0, 0, 8, 8, 8, 8), b = Entry(8, 0, 8, 8, 0, 0, 8, 8, 8, 8);
  ASSERT_TRUE(Graphics_DrawPageEntry(&a, 0, 0));
  ASSERT_TRUE(Graphics_DrawPageEntryExt(&b, 0, 0, 10, 0, 1, 1, 0, 0xFFFFFF, 1));
  ASSERT_TRUE(Graphics_DrawPageEntryPos(&a, 0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1));
  Graphics_Flush();
  EXPECT_EQ(device->Count("DrawPrimitive"), 1);
  EXPECT_EQ(Drawn().size(), 18u);
  const STexturePageEntry none = Entry(0, 0, 8, 8, 0, 0, 8, 8, 8, 8);
  STexturePageEntry freed = none;
  freed.texture = 999;
  EXPECT_FALSE(Graphics_DrawPageEntry(&freed, 0, 0));
  EXPECT_FALSE(Graphics_DrawPageEntry(nullptr, 0, 0));
  EXPECT_FALSE(Graphics_DrawTexture(-1, 0, 0));
}

TEST_F(QuadVertexTest, ColoursAlphaAndCornerIds) {
  Draw_SetAlpha(0.5f);
  g_RenderState.cornerIds = true;
  ASSERT_TRUE(Graphics_DrawTexture(pageId, 0, 0));
  ASSERT_TRUE(Graphics_DrawTextureExt(pageId, 0, 0, 0, 0, 1, 1, 0, 0x0000FF, 2.0f));
  ASSERT_TRUE(Graphics_DrawTextureGeneral(pageId, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF,
                                          1.0f));
  const std::vector<SVertexTextured> v = Drawn();
  ASSERT_EQ(v.size(), 18u);
  // White with the draw alpha, corners marked (TL, TR, BR, BR, BL, TL).
  const uint32_t white[6] = {0x7FFEFFFE, 0x7FFEFFFF, 0x7FFFFFFE, 0x7FFFFFFE, 0x7FFFFFFF, 0x7FFEFFFE};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, white[i]) << std::hex << v[i].colour;
  EXPECT_EQ(v[6].colour, 0xFFFF0000u) << "engine red; alpha above 1 is 255; no marks";
  EXPECT_EQ(v[7].colour, 0xFFFF0000u);
  const uint32_t general[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[12 + i].colour, general[i]) << i;
}

// -------------------------------------------------------------- pixels

class QuadPixelTest : public TextureGLTest {
 protected:
  int32_t Width() const override { return 320; }
  int32_t Height() const override { return 240; }
  // Whether the back buffer's pixel is lit (not the black it was cleared to).
  bool Lit(int32_t x, int32_t y) { return Pixel(x, y) != 0xFF000000u; }
};

TEST_F(QuadPixelTest, ATrimmedEntryLightsExactlyItsKeptPixels) {
  const int32_t page = MakeTexture(32, 32, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  const STexturePageEntry e{4, 4, 10, 12, 2, 3, 10, 12, 16, 20, static_cast<int16_t>(page)};
  ASSERT_TRUE(Graphics_DrawPageEntry(&e, 100, 50));
  Graphics_Flush();
  for (int32_t x = 100; x <= 113; ++x) {
    EXPECT_EQ(Lit(x, 58), x >= 102 && x <= 111) << "column " << x;
  }
  for (int32_t y = 51; y <= 66; ++y) {
    EXPECT_EQ(Lit(105, y), y >= 53 && y <= 64) << "row " << y;
  }
}

TEST_F(QuadPixelTest, APartStartingInTheTrimmedBorderDrawsOnlyKeptPixels) {
  // The page holds the kept part in red, with blue around it.
  const int32_t page = MakeTexture(32, 32, [](int32_t x, int32_t y) {
    return x >= 4 && x < 14 && y >= 4 && y < 16 ? 0xFFFF0000u : 0xFF0000FFu;
  });
  const STexturePageEntry e{4, 4, 10, 12, 2, 3, 10, 12, 16, 20, static_cast<int16_t>(page)};
  // The part (0, 0)-(6, 6) of the full image: its kept pixels are (2, 3)-(6, 6).
  ASSERT_TRUE(Graphics_DrawPageEntryPart(&e, 0, 0, 6, 6, 50, 50, 1, 1, 0, 0xFFFFFF, 1));
  Graphics_Flush();
  for (int32_t x = 50; x <= 57; ++x) {
    EXPECT_EQ(Pixel(x, 54), x >= 52 && x <= 55 ? 0xFFFF0000u : 0xFF000000u) << "column " << x;
  }
  for (int32_t y = 51; y <= 57; ++y) {
    EXPECT_EQ(Pixel(53, y), y >= 53 && y <= 55 ? 0xFFFF0000u : 0xFF000000u) << "row " << y;
  }
}

TEST_F(QuadPixelTest, APixelTextureDrawsWholeFromItsLargerDeviceTexture) {
  const int32_t id = MakeTexture(300, 200, [](int32_t x, int32_t y) {
    return x == 299 || y == 199 ? 0xFF00FF00u : 0xFFFF0000u;
  });
  ASSERT_EQ(Texture_GetDeviceTexture(id)->width, 512);
  ASSERT_TRUE(Graphics_DrawTexture(id, 0, 0));
  Graphics_Flush();
  EXPECT_EQ(Pixel(298, 100), 0xFFFF0000u);
  EXPECT_EQ(Pixel(299, 100), 0xFF00FF00u);
  EXPECT_EQ(Pixel(300, 100), 0xFF000000u);
  EXPECT_EQ(Pixel(10, 199), 0xFF00FF00u);
  EXPECT_EQ(Pixel(10, 200), 0xFF000000u);
}

TEST_F(QuadPixelTest, AnEngineRedTintReadsRed) {
  const int32_t white = MakeTexture(4, 4, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  ASSERT_TRUE(Graphics_DrawTextureExt(white, 0, 0, 20, 20, 2, 2, 0, 0x0000FF, 1));
  ASSERT_TRUE(Graphics_DrawTextureExt(white, 0, 0, 40, 20, 2, 2, 0, 0xFF0000, 1));
  Graphics_Flush();
  EXPECT_EQ(Pixel(23, 23), 0xFFFF0000u);
  EXPECT_EQ(Pixel(43, 23), 0xFF0000FFu) << "engine blue";
}

// A strip a few texels wide tiled over the view: where tile and texel
// edges fall on pixel edges and texels are taken as they are, each row is
// one quad over a copy of the strip, with the pixels of the tiles drawn one
// by one; anywhere else the tiles are drawn one by one. Within a row, or a
// tile drawn alone, the band of opaque texel rows is drawn without blending
// where blending would leave them as they are, and the band of clear ones
// is left out where it changes nothing.
TEST_F(QuadPixelTest, AStripTiledAcrossTheViewLightsThePixelsOfItsTilesOneByOne) {
  // The strip is (5, 3)-(8, 11) of the page: columns and rows of their own,
  // two rows opaque, two clear, the lower half half transparent.
  const int32_t page = MakeTexture(16, 16, [](int32_t x, int32_t y) {
    const uint32_t alpha = y >= 7 ? 0x80000000u : y >= 5 ? 0u : 0xFF000000u;
    return alpha | uint32_t(x * 0x300000 + y * 0x1700 + 0x11);
  });
  const STexturePageEntry strip{5, 3, 3, 8, 0, 0, 3, 8, 3, 8, static_cast<int16_t>(page)};
  // The same stored part one texel in from the left of an image 4 wide:
  // drawn tile by tile.
  const STexturePageEntry trimmed{5, 3, 3, 8, 1, 0, 3, 8, 4, 8, static_cast<int16_t>(page)};
  const STexturePageEntry* e = &strip;
  const auto blendOff = [&] {
    int32_t n = 0;
    for (const DeviceCall& d : device->CallsOf("SetRenderState")) {
      n += d.args[0] == static_cast<int64_t>(gfx::RenderState::AlphaBlendEnable) && d.args[1] == 0;
    }
    return n;
  };
  // The primitives the tiled draw makes, and its pixels; the view of 160 x
  // 120 over the window of 320 x 240 makes two pixels of a texel.
  auto tiled = [&](float viewX, float tileX, bool interpolated, float alpha, std::vector<uint32_t>* pixels,
                   int32_t* unblended = nullptr) {
    Graphics_Clear(0xFF000000, 1.0f, 0, 7);
    Graphics_SetViewArea(viewX, 0, 160, 120, 0);
    GPU_SetTextureInterpolation(interpolated);
    DrawQuad(0, 0, 80, 120, 0xFF2060A0);
    device->ClearCalls();
    EXPECT_TRUE(Graphics_DrawPageEntryTiled(e, 0, 0, tileX, 2, 1, 1, true, true, 0xFFFFFF, alpha));
    Graphics_Flush();
    int64_t primitives = 0;
    for (const DeviceCall& d : device->CallsOf("DrawPrimitive")) primitives += d.args[2];
    if (pixels != nullptr) *pixels = Pixels(0, 0, 320, 240);
    if (unblended != nullptr) *unblended = blendOff();
    return primitives;
  };
  struct Case {
    const STexturePageEntry* entry;
    float tileX;
    int32_t blendMode;
    float alpha;
    bool unblended;  // the opaque band drawn without blending
  };
  const Case cases[] = {{&strip, 1.0f, BM_NORMAL, 1, true},     {&strip, 1.5f, BM_NORMAL, 1, true},
                        {&strip, 1.0f, BM_NORMAL, 0.5f, false}, {&strip, 1.0f, BM_ADD, 1, false},
                        {&trimmed, 1.0f, BM_NORMAL, 1, true},   {&trimmed, 1.0f, BM_NORMAL, 0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.entry == &strip ? "strip " : "trimmed ") << c.tileX << " mode "
                                    << c.blendMode << " alpha " << c.alpha);
    e = c.entry;
    GPU_SetBlendMode(c.blendMode);
    std::vector<uint32_t> rows, tiles;
    int32_t unblended = 0;
    const int64_t primitives = tiled(0, c.tileX, false, c.alpha, &rows, &unblended);
    if (e == &strip) EXPECT_LE(primitives, 4 * 17) << "two bands for each row in sight";
    EXPECT_EQ(unblended > 0, c.unblended);
    Graphics_Clear(0xFF000000, 1.0f, 0, 7);
    DrawQuad(0, 0, 80, 120, 0xFF2060A0);
    for (int32_t row = -2; row < 20; ++row) {
      for (int32_t column = -2; column < 60; ++column) {
        ASSERT_TRUE(Graphics_DrawPageEntryExt(e, 0, 0, c.tileX + float(e->fullWidth * column), 2.0f + 8.0f * float(row),
                                              1, 1, 0, 0xFFFFFF, c.alpha));
      }
    }
    Graphics_Flush();
    tiles = Pixels(0, 0, 320, 240);
    EXPECT_EQ(rows, tiles);
  }
  GPU_SetBlendMode(BM_NORMAL);
  e = &strip;
  // Off the pixel grid, or interpolated: tile by tile.
  EXPECT_GT(tiled(0.25f, 1, false, 1, nullptr), 1000);
  EXPECT_GT(tiled(0, 1.25f, false, 1, nullptr), 1000);
  EXPECT_GT(tiled(0, 1, true, 1, nullptr), 1000);
  GPU_SetTextureInterpolation(true);
}

// At a scale where texel edges fall on pixel centres (a view of 256 x 192
// over 320 x 240: 1.25 pixels a texel), a pixel on the edge of an entry
// takes a texel of the entry, never one of its neighbours on the page: the
// interpolated texture coordinate at a pixel centre on the edge may fall a
// rounding error outside the entry. Drawn alone at offsets in sixteenths
// of a texel, and tiled across the view.
TEST_F(QuadPixelTest, AtAScaleWithTexelEdgesOnPixelCentresNoPixelTakesATexelBesideTheEntry) {
  // The entry (4, 4)-(8, 8) is green; the rest of the page red.
  const int32_t page = MakeTexture(16, 16, [](int32_t x, int32_t y) {
    return x >= 4 && x < 8 && y >= 4 && y < 8 ? 0xFF00FF00u : 0xFFFF0000u;
  });
  const STexturePageEntry e{4, 4, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
  GPU_SetTextureInterpolation(false);
  Graphics_SetViewArea(0, 0, 256, 192, 0);
  auto reds = [&] {
    int32_t n = 0;
    for (uint32_t p : Pixels(0, 0, 320, 240)) n += Channel(p, 2) > 0;
    return n;
  };
  Graphics_Clear(0xFF000000, 1.0f, 0, 7);
  for (int32_t i = 0; i < 16; ++i) {
    for (int32_t j = 0; j < 16; ++j) {
      ASSERT_TRUE(Graphics_DrawPageEntryExt(&e, 0, 0, 2.0f + 12.0f * float(i) + float(j) / 16.0f,
                                            2.0f + 12.0f * float(j) + float(i) / 16.0f, 1, 1, 0, 0xFFFFFF, 1));
    }
  }
  Graphics_Flush();
  EXPECT_EQ(reds(), 0) << "sprites";
  Graphics_Clear(0xFF000000, 1.0f, 0, 7);
  ASSERT_TRUE(Graphics_DrawPageEntryTiled(&e, 0, 0, 2, 2, 1, 1, true, true, 0xFFFFFF, 1));
  Graphics_Flush();
  EXPECT_EQ(reds(), 0) << "tiles";
  GPU_SetTextureInterpolation(true);
}

// A sprite with a clear margin is drawn as a quad cut to the box of its
// texels that are not clear, wherever the cut quad gives the pixels of the
// whole one: its clear texels change nothing, it is upright, and its texel
// edges lie clear of the pixel centres.
TEST_F(QuadPixelTest, AnEntryWithAClearMarginIsCutToItsOpaqueBoxWithTheSamePixels) {
  // The entry (4, 4)-(28, 24) of the page: its texels that are not clear
  // are (6, 5)-(18, 16), one of them half clear, with a gradient of colour.
  const int32_t page = MakeTexture(32, 32, [](int32_t x, int32_t y) {
    const int32_t ex = x - 4, ey = y - 4;
    if (ex < 6 || ex >= 18 || ey < 5 || ey >= 16) return 0x00FFFFFFu;
    if ((ex + ey) % 5 == 0 && !(ex == 6 || ey == 5 || ex == 17 || ey == 15)) return 0x00000000u;
    return (ex == 9 && ey == 9 ? 0x80000000u : 0xFF000000u) | uint32_t(ex * 0x0B0000 + ey * 0x0D00 + 0x40);
  });
  const STexturePageEntry e{4, 4, 24, 20, 0, 0, 24, 20, 24, 20, static_cast<int16_t>(page)};
  GPU_SetTextureInterpolation(false);
  // The pixels of the entry drawn, whole or cut, over a background of two
  // colours, and the width and height of the quad drawn.
  auto draw = [&](bool cut, float x, float y, float xscale, float yscale, float* width, float* height) {
    Graphics_SetQuadTrimming(cut);
    Graphics_Clear(0xFF000000, 1.0f, 0, 7);
    DrawQuad(0, 0, 160, 240, 0xFF2060A0);
    Graphics_Flush();
    EXPECT_TRUE(Graphics_DrawPageEntryExt(&e, 12, 10, x, y, xscale, yscale, 0, 0xFFFFFF, 1));
    // A batch of one quad is held until it is drawn.
    *width = *height = 0;
    if (g_Batch.heldCount == 6) {
      const auto* v = reinterpret_cast<const SVertexTextured*>(g_Batch.held);
      *width = std::fabs(v[1].x - v[0].x), *height = std::fabs(v[2].y - v[1].y);
    }
    Graphics_Flush();
    Graphics_SetQuadTrimming(true);
    return Pixels(100, 60, 120, 120);
  };
  auto compare = [&](float x, float y, float xscale, float yscale, bool cut) {
    float w = 0, h = 0, wholeW = 0, wholeH = 0;
    const std::vector<uint32_t> pixels = draw(true, x, y, xscale, yscale, &w, &h);
    EXPECT_EQ(pixels, draw(false, x, y, xscale, yscale, &wholeW, &wholeH));
    EXPECT_EQ(wholeW, 24 * std::fabs(xscale));
    EXPECT_EQ(w, (cut ? 12 : 24) * std::fabs(xscale));
    EXPECT_EQ(h, (cut ? 11 : 20) * std::fabs(yscale));
  };
  struct Placing {
    float x, y, xscale, yscale;
    bool cut;
  };
  // The background's edge at x 160 runs through the sprite.
  const Placing placings[] = {
      {160, 120, 1, 1, true},       {160.25f, 120.75f, 1, 1, true}, {160.3f, 120.6f, -1, -1, true},
      {160.5f, 120, 1, 1, false},   {160, 120.5f, -1, 1, false},    {160, 120, 2, 3, true},
      {160.1f, 120, 1.5f, 1, true}, {160, 120, 0.5f, 1, false},     {160.25f, 120, 2, 1, true},
  };
  for (const Placing& p : placings) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << " at " << p.xscale << " x " << p.yscale);
    compare(p.x, p.y, p.xscale, p.yscale, p.cut);
  }
  // States in which a clear texel changes pixels, depth or stencil, or
  // may not be clear, draw the whole quad.
  struct State {
    const char* what;
    std::function<void()> set;
    bool cut;
  };
  const State states[] = {
      {"additive", [] { GPU_SetBlendMode(BM_ADD); }, true},
      {"brightest", [] { GPU_SetBlendMode(BM_MAX); }, false},
      {"no blending", [] { GPUState_SetRenderState(GPU_RS_BLEND, 0); }, false},
      {"no blending, alpha test", [] {
         GPUState_SetRenderState(GPU_RS_BLEND, 0);
         GPU_SetAlphaTest(true);
       }, true},
      {"depth written", [] {
         GPUState_SetRenderState(GPU_RS_ZTEST, 1);
         GPU_SetZWriteEnable(true);
       }, false},
      {"interpolated", [] { GPU_SetTextureInterpolation(true); }, false},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.what);
    GPUState_Push();
    state.set();
    compare(160, 120, 1, 1, state.cut);
    GPUState_Pop();
    GPU_SetTextureInterpolation(false);
  }
  // A view of half the window's size makes two pixels of a room unit.
  Graphics_SetViewArea(0, 0, 160, 120, 0);
  compare(80.3f, 60, 1, 1, true);
  compare(80.25f, 60, 1, 1, false);
  Graphics_SetViewArea(0, 0, 320, 240, 0);
  // Texels written to the page later count: the box grows to take in a
  // texel at the entry's corner, and an entry of clear texels only draws
  // nothing.
  const uint32_t opaque = 0xFF00FF00u;
  Graphics_WriteSurfacePixels(&opaque, Texture_GetDeviceTexture(page), 4, 4, 1, 1);
  float w = 0, h = 0;
  draw(true, 160, 120, 1, 1, &w, &h);
  EXPECT_EQ(w, 18);
  EXPECT_EQ(h, 16);
  const STexturePageEntry clear{20, 25, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
  EXPECT_TRUE(Graphics_DrawPageEntry(&clear, 10, 10));
  EXPECT_EQ(g_Batch.type, -1);
  GPU_SetTextureInterpolation(true);
}

// A sprite drawn again straight over itself in the same draw call is left
// out where the repeat changes no pixel: every texel it may take is clear
// or opaque, a clear texel changes nothing and an opaque one replaces the
// pixel whatever it held.
TEST_F(QuadPixelTest, ASpriteRepeatedOverItselfIsDrawnOnceWhereTheRepeatChangesNothing) {
  // Three entries of 12 x 10 with clear holes in a gradient of opaque
  // colour, a row apart on the page: the second has one half clear texel,
  // the third one just outside its bottom-right corner.
  const int32_t page = MakeTexture(32, 64, [](int32_t x, int32_t y) {
    const int32_t ex = x - 4, ey = y % 16 - 4, which = y / 16;
    if (which == 2 && ex == 12 && ey == 10) return 0x80FFFFFFu;
    if (ex < 0 || ex >= 12 || ey < 0 || ey >= 10 || (ex + ey) % 4 == 0) return 0x00FFFFFFu;
    return (which == 1 && ex == 5 && ey == 5 ? 0x80000000u : 0xFF000000u) | uint32_t(ex * 0x130000 + ey * 0x1700 + 0x40);
  });
  auto entry = [&](int16_t which) {
    return STexturePageEntry{4, static_cast<int16_t>(4 + 16 * which), 12, 10, 0, 0, 12, 10, 12, 10,
                             static_cast<int16_t>(page)};
  };
  const STexturePageEntry sprite = entry(0), halfClear = entry(1), halfClearBeside = entry(2);
  GPU_SetTextureInterpolation(false);
  struct Case {
    const char* what;
    const STexturePageEntry* entry;
    float x, y, scale, angle, alpha;
    std::function<void()> set;
    bool between;  // another draw of the sprite elsewhere after each
    int64_t primitives;
  };
  const auto none = [] {};
  const Case cases[] = {
      {"clear and opaque texels", &sprite, 100, 50, 1, 0, 1, none, false, 2},
      {"at half pixels", &sprite, 100.5f, 50.5f, 1, 0, 1, none, false, 2},
      {"scaled and turned", &sprite, 100.3f, 50, 2, 0.5f, 1, none, false, 2},
      {"the plain form", &sprite, 100, 50, 0, 0, 1, none, false, 2},
      {"a half clear texel", &halfClear, 100, 50, 1, 0, 1, none, false, 8},
      {"a half clear texel beside it", &halfClearBeside, 100, 50, 1, 0, 1, none, false, 8},
      {"at half alpha", &sprite, 100, 50, 1, 0, 0.5f, none, false, 8},
      {"another draw between", &sprite, 100, 50, 1, 0, 1, none, true, 16},
      {"additive", &sprite, 100, 50, 1, 0, 1, [] { GPU_SetBlendMode(BM_ADD); }, false, 8},
      {"depth tested", &sprite, 100, 50, 1, 0, 1, [] { GPUState_SetRenderState(GPU_RS_ZTEST, 1); }, false, 8},
      {"interpolated", &sprite, 100, 50, 1, 0, 1, [] { GPU_SetTextureInterpolation(true); }, false, 8},
  };
  // The primitives of four draws of the case, and their pixels over a
  // background of two colours.
  auto draw = [&](const Case& c, bool skipping, std::vector<uint32_t>* pixels) {
    Graphics_SetRepeatSkipping(skipping);
    Graphics_Clear(0xFF000000, 1.0f, 0, 7);
    DrawQuad(0, 0, 104, 240, 0xFF2060A0);
    Graphics_Flush();
    device->ClearCalls();
    GPUState_Push();
    c.set();
    for (int i = 0; i < 4; ++i) {
      if (c.scale == 0) {
        EXPECT_TRUE(Graphics_DrawPageEntry(c.entry, c.x, c.y));
      } else {
        EXPECT_TRUE(Graphics_DrawPageEntryExt(c.entry, 6, 5, c.x, c.y, c.scale, c.scale, c.angle, 0xFFFFFF, c.alpha));
      }
      if (c.between) EXPECT_TRUE(Graphics_DrawPageEntryExt(c.entry, 6, 5, c.x + 7, c.y + 3, 1, 1, 0, 0xFFFFFF, 1));
    }
    Graphics_Flush();
    GPUState_Pop();
    GPU_SetTextureInterpolation(false);
    Graphics_SetRepeatSkipping(true);
    int64_t primitives = 0;
    for (const DeviceCall& d : device->CallsOf("DrawPrimitive")) primitives += d.args[2];
    *pixels = Pixels(60, 20, 80, 60);
    return primitives;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> skipped, every;
    EXPECT_EQ(draw(c, true, &skipped), c.primitives);
    EXPECT_EQ(draw(c, false, &every), c.between ? 16 : 8);
    EXPECT_EQ(skipped, every);
  }
  GPU_SetTextureInterpolation(true);
}

}  // namespace

// ----------------------------------------------- the game data's drawing

// Text of the default font goes through the renderer to the device:
// the font's texture is the runner's own image 15.
TEST_F(QuadPixelTest, TheDefaultFontDrawsWithTheRunnersDebugFontImage) {
  Draw_SetColour(0xFFFFFF);
  Text_Reset();
  Draw_SetColour(0x00FF00);  // engine green
  Text_Draw(10, 20, "HI", -1, -1);
  Graphics_Flush();
  int32_t green = 0;
  for (uint32_t p : Pixels(10, 20, 30, 15)) green += p == 0xFF00FF00u ? 1 : 0;
  EXPECT_GT(green, 10);
  EXPECT_EQ(Pixels(60, 20, 20, 15), std::vector<uint32_t>(20 * 15, 0xFF000000u));
  Text_Shutdown();
}
