// Screen and surface read-back on the real GL device: the screen origin
// clamp, reads past a surface's edge, writes, and the copy's clipping.
#include "core/memory_manager.h"
#include "render/readback.h"
#include "render/render_fixtures.h"

namespace readback_test {

namespace {

using ReadBackTest = TextureGLTest;

// A pixel naming its own position.
uint32_t At(int32_t x, int32_t y) { return 0xFF000000u | (uint32_t(y) << 8) | uint32_t(x); }

// A w x h render target whose pixels name their positions.
SDeviceTexture* PatternTarget(int32_t w, int32_t h) {
  // Sizes must stay within 256 a side: At keeps x in the low byte and y in the next, so (95, 99)
  // reads 0xFF00635F and a larger x would run into y.
  SDeviceTexture* r = Texture_GetDeviceTexture(Texture_Create(w, h, true, false, 0));
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = At(x, y);
  }
  Graphics_WriteSurfacePixels(pixels.data(), r, 0, 0, w, h);
  return r;
}

TEST_F(ReadBackTest, AScreenOriginBelowZeroMovesWithoutShrinkingTheSize) {
  DrawQuad(0, 0, 1, 1, 0xFFFF0000u);
  DrawQuad(4, 4, 5, 5, 0xFF00FF00u);
  int32_t w = 5, h = 5;
  // The origin moves to (0, 0) and the size stays, so the last entry of the block is screen pixel
  // (4, 4). Cutting off the overhang instead would leave 3 x 3.
  uint32_t* block = Graphics_ReadScreenPixels(kWidth, kHeight, -2, -2, &w, &h);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(block[0], 0xFFFF0000u);
  EXPECT_EQ(block[4 * 5 + 4], 0xFF00FF00u);
  MemoryManager::Free(block);

  w = h = 10;
  // At the far edges the size is cut: 64 - 61 leaves 3 columns and 48 - 40 leaves 8 rows. w and h
  // carry the request in and the real size out.
  block = Graphics_ReadScreenPixels(kWidth, kHeight, kWidth - 3, 40, &w, &h);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(w, 3) << "cut to the screen";
  EXPECT_EQ(h, 8);
  MemoryManager::Free(block);
  w = 0;
  h = 4;
  EXPECT_EQ(Graphics_ReadScreenPixels(kWidth, kHeight, 0, 0, &w, &h), nullptr);
}

TEST_F(ReadBackTest, ASurfaceReadPastItsEdgeKeepsItsSizeWithZerosOutside) {
  SDeviceTexture* surface = PatternTarget(100, 100);
  // Columns and rows 95 to 104 are asked for and 95 to 99 exist, so the top-left 5 x 5 holds
  // pixels. The rest must be 0, which the pattern cannot produce because its alpha is 0xFF.
  uint32_t* block = Graphics_ReadSurfacePixels(surface, 95, 95, 10, 10);
  ASSERT_NE(block, nullptr);
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      const uint32_t want = x < 5 && y < 5 ? At(95 + x, 95 + y) : 0u;
      EXPECT_EQ(block[y * 10 + x], want) << x << ", " << y;
    }
  }
  MemoryManager::Free(block);
  EXPECT_EQ(Graphics_ReadSurfacePixels(surface, 100, 0, 4, 4), nullptr) << "nothing of it is inside";
  EXPECT_EQ(Graphics_ReadSurfacePixels(surface, 0, 0, 0, 4), nullptr);

  // A plain texture reads the same way.
  const int32_t plain = MakeTexture(4, 4, [](int32_t x, int32_t y) { return At(x, y); });
  block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(plain), -3, 2, 2, 2);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], At(0, 2)) << "the origin moves to 0";
  EXPECT_EQ(block[3], At(1, 3));
  MemoryManager::Free(block);
}

TEST_F(ReadBackTest, TheCopyClipsSourceFirstThenDestinationThenBothSizes) {
  SDeviceTexture* source = PatternTarget(20, 10);
  struct Case {
    const char* what;
    int32_t dx, dy, sx, sy, w, h;
    // What lands: the destination rectangle and the source point at its
    // top-left (w 0: nothing).
    int32_t toX, toY, toW, toH, fromX, fromY;
  };
  // In "both negative" the source start (-3, -4) moves to (0, 0), which pushes the destination
  // from (-2, -1) to (1, 3) and cuts 8 x 8 to 5 x 4. In "source then destination" dx goes from -2
  // to -1 to 0, w from 8 to 7 to 6, and the source column ends at 1.
  const Case cases[] = {
      {"inside", 2, 3, 4, 5, 3, 2, 2, 3, 3, 2, 4, 5},
      {"source left of 0", 2, 0, -3, 0, 5, 2, 5, 0, 2, 2, 0, 0},
      {"destination above 0", 0, -2, 1, 1, 2, 4, 0, 0, 2, 2, 1, 3},
      {"past the destination", 14, 0, 0, 0, 10, 1, 14, 0, 2, 1, 0, 0},
      {"past the source", 0, 0, 17, 8, 10, 10, 0, 0, 3, 2, 17, 8},
      {"both negative", -2, -1, -3, -4, 8, 8, 1, 3, 5, 4, 0, 0},
      {"source then destination", -2, 0, -1, 0, 8, 3, 0, 0, 6, 3, 1, 0},
      {"nothing left", 0, 0, -8, 0, 8, 8, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A new target for each case, since pixels outside the copied rectangle are expected to read
    // 0.
    SDeviceTexture* dst = Texture_GetDeviceTexture(Texture_Create(16, 12, true, false, 0));
    Graphics_CopySurfaceRect(dst, c.dx, c.dy, source, c.sx, c.sy, c.w, c.h);
    uint32_t* got = Graphics_ReadSurfacePixels(dst, 0, 0, 16, 12);
    ASSERT_NE(got, nullptr) << c.what;
    int32_t wrong = 0;
    for (int32_t y = 0; y < 12; ++y) {
      for (int32_t x = 0; x < 16; ++x) {
        const bool inside = x >= c.toX && x < c.toX + c.toW && y >= c.toY && y < c.toY + c.toH;
        const uint32_t want = inside ? At(c.fromX + x - c.toX, c.fromY + y - c.toY) : 0u;
        // Mismatches are all counted but two per case are reported, so a shifted copy does not
        // print up to 192 failures.
        if (got[y * 16 + x] != want && ++wrong <= 2) {
          ADD_FAILURE() << c.what << " at " << x << ", " << y << ": " << std::hex << got[y * 16 + x] << " against "
                        << want;
        }
      }
    }
    MemoryManager::Free(got);
    DeviceTexture_Free(dst);
  }
}

TEST_F(ReadBackTest, WritesLandOnTheirPartOfTheTexture) {
  SDeviceTexture* r = Texture_GetDeviceTexture(Texture_Create(8, 8, false, false, 0));
  const uint32_t block[3 * 2] = {1, 2, 3, 4, 5, 6};
  Graphics_WriteSurfacePixels(block, r, 6, 6, 3, 2);  // one column hangs over
  // The source rows stay 3 values long although the last column falls outside, so the second row
  // starts with 4. Starting at column 5 shows that the column left of the write is still 0.
  uint32_t* got = Graphics_ReadSurfacePixels(r, 5, 6, 3, 2);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(got, got + 6), (std::vector<uint32_t>{0, 1, 2, 0, 4, 5}));
  MemoryManager::Free(got);
  const uint32_t* copy = reinterpret_cast<const uint32_t*>(r->systemCopy);
  EXPECT_EQ(copy[6 * 8 + 7], 2u) << "the system copy follows";
}

}  // namespace
TEST_F(ReadBackTest, TheDeviceViewportIsSetAsGiven) {
  Graphics_SetDeviceViewport(3, 4, 20, 10);
  const gfx::Viewport v = Graphics_Device()->GetViewport();
  EXPECT_EQ(v.x, 3);
  EXPECT_EQ(v.y, 4);
  EXPECT_EQ(v.width, 20);
  EXPECT_EQ(v.height, 10);
  // The call takes a rectangle alone; the depth range comes out as 0 to 1.
  EXPECT_EQ(v.minZ, 0.0f);
  EXPECT_EQ(v.maxZ, 1.0f);
}

}  // namespace readback_test
