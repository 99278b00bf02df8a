/*
 * Exercises TBitmap, which keeps a header and its pixels in one memory block, and BitmapLoader,
 * which hands out bitmaps made from a stored image. Setters record format and size, and Lock then
 * creates the block or returns the existing one. Assign, Attach and LoadFromStream are the other
 * ways to fill a bitmap, and the latter two check the sizes they are given against the data
 * present. Pixels start 52 bytes into the block, top row first and without row padding.
 */
#include "data/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/memory_manager.h"
#include "core/stream.h"
#include "data/bitmap32.h"
#include "data/image_fixtures.h"

namespace {

// Copying the bytes allows any offset, aligned or not. The value is read in the byte order of the
// machine.
uint32_t HeaderU32(const uint8_t* block, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, block + offset, 4);
  return v;
}

void PutLE32(std::string& s, size_t at, uint32_t v) {
  // Writes the low byte first, as bitmap files store numbers, over four characters that must
  // already exist in the string.
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A stream that views the bytes (not owning them).
struct ByteStream {
  explicit ByteStream(const std::string& bytes) : copy(bytes) {
    // The bytes belong to the string, so the stream is marked as external before it gets the
    // pointer.
    stream.m_external = true;
    stream.Attach(copy.empty() ? nullptr : copy.data(), copy.size());
  }
  // Detaches first, so the stream holds no pointer into the string when the members are destroyed.
  ~ByteStream() { stream.Attach(nullptr, 0); }
  std::string copy;
  CStream stream;
};

TEST(Bitmap, FormatsAndStrides) {
  // Strides are for a width of 10 and have no padding: 24 bits give 30 bytes, where a Windows
  // bitmap file would pad the row to 32. Bit counts without a format of their own, such as 0 and
  // 12, fall back to format 7.
  const struct {
    int bits, format, stride10;
  } rows[] = {{1, 1, 1}, {4, 2, 5}, {8, 3, 10}, {15, 4, 20}, {16, 5, 20}, {24, 6, 30}, {32, 7, 40}, {0, 7, 40}, {12, 7, 40}};
  for (const auto& r : rows) {
    EXPECT_EQ(Bitmap_FormatFromBitCount(r.bits), r.format) << r.bits;
    EXPECT_EQ(Bitmap_Stride(r.format, 10), r.stride10) << r.bits;
  }
}

TEST(TBitmap, CreationDefaultsAndChangeCounter) {
  std::unique_ptr<TBitmap> b(TBitmap_Create());
  EXPECT_EQ(b->GetFormat(), 7);
  EXPECT_EQ(b->GetWidth(), 0);
  EXPECT_EQ(b->GetHeight(), 0);
  EXPECT_EQ(b->m_block, nullptr);
  EXPECT_EQ(b->m_reserved, -1);
  EXPECT_EQ(b->m_changeCount, -1);
  EXPECT_EQ(b->GetData(), nullptr);
  b->SetFormat(6);
  b->SetWidth(5);
  b->SetHeight(3);
  // The counter starts at -1 and each of the three setters adds 1. The stride follows the setters
  // at once, 5 * 3 = 15, before any block exists.
  EXPECT_EQ(b->m_changeCount, 2);
  EXPECT_EQ(b->m_stride, 15);
}

TEST(TBitmap, LockMakesAClearedBlockWithItsHeader) {
  std::unique_ptr<TBitmap> b(TBitmap_Create());
  b->SetWidth(3);
  b->SetHeight(2);
  void* row = nullptr;
  int32_t stride = 0;
  // The return value is the first pixel whatever row is asked for; the address of row 1 comes back
  // through the second argument, 12 bytes further on.
  uint8_t* pixels = static_cast<uint8_t*>(b->Lock(1, &row, &stride));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(stride, 12);
  EXPECT_EQ(row, pixels + 12);
  EXPECT_EQ(pixels, b->m_block + 52);
  // Header of 52 bytes plus 2 rows of 3 * 4 bytes.
  EXPECT_EQ(b->m_blockSize, 52u + 24u);
  EXPECT_EQ(HeaderU32(b->m_block, kBitmapOffPixelOffset), 52u);
  EXPECT_EQ(HeaderU32(b->m_block, kBitmapOffInfoSize), 40u);
  EXPECT_EQ(HeaderU32(b->m_block, kBitmapOffWidth), 3u);
  EXPECT_EQ(HeaderU32(b->m_block, kBitmapOffHeight), 2u);
  EXPECT_EQ(b->m_block[kBitmapOffBitCount], 32);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(pixels[i], 0);
  // The same block while nothing changes; a row outside gives null.
  EXPECT_EQ(b->Lock(5, &row, &stride), pixels);
  EXPECT_EQ(row, nullptr);
}

TEST(TBitmap, LockAfterAResizeNeverHandsOutTheSmallerBlock) {
  std::unique_ptr<TBitmap> b(TBitmap_Create());
  b->SetWidth(2);
  b->SetHeight(2);
  ASSERT_NE(b->Lock(0, nullptr, nullptr), nullptr);
  // The existing block has room for 16 bytes of pixels and the new size needs 256 * 64 = 16384, so
  // the next Lock has to replace it.
  b->SetWidth(64);
  b->SetHeight(64);
  int32_t stride = 0;
  uint8_t* pixels = static_cast<uint8_t*>(b->Lock(0, nullptr, &stride));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(stride, 256);
  EXPECT_GE(b->m_blockSize, 52u + 256u * 64u);
  std::memset(pixels, 0xAB, 256 * 64);  // the whole image is writable
}

TEST(TBitmap, LockRefusesSizesOutsideTheLimit) {
  CaptureConsole log;
  for (int32_t side : {-1, kMaxImageSide + 1}) {
    std::unique_ptr<TBitmap> b(TBitmap_Create());
    b->SetWidth(side);
    b->SetHeight(1);
    // Starts as a non-null pointer so that the check below proves Lock clears it when it fails.
    void* row = &log;
    EXPECT_EQ(b->Lock(0, &row, nullptr), nullptr);
    EXPECT_EQ(row, nullptr);
  }
  EXPECT_TRUE(log.Has("TBitmap :: cannot make a bitmap"));
}

TEST(TBitmap, AssignCopiesTheBlockAndFreePixelsDropsIt) {
  std::unique_ptr<TBitmap> a(TBitmap_Create());
  a->SetFormat(6);
  a->SetWidth(2);
  a->SetHeight(2);
  uint8_t* pixels = static_cast<uint8_t*>(a->Lock(0, nullptr, nullptr));
  // Values 1 to 12 differ from the zeros of a new block, so a copy that skipped the pixels would
  // be noticed.
  for (int i = 0; i < 12; ++i) pixels[i] = static_cast<uint8_t>(i + 1);

  std::unique_ptr<TBitmap> b(TBitmap_Create());
  const int32_t before = b->m_changeCount;
  b->Assign(a.get());
  // Assign counts as one change, although format, width and height all change with it.
  EXPECT_EQ(b->m_changeCount, before + 1);
  EXPECT_EQ(b->GetFormat(), 6);
  EXPECT_EQ(b->GetWidth(), 2);
  EXPECT_EQ(b->m_stride, 6);
  // The copy needs a block of its own, as both bitmaps go on to use and release theirs separately.
  ASSERT_NE(b->m_block, a->m_block);
  uint8_t* copied = static_cast<uint8_t*>(b->Lock(0, nullptr, nullptr));
  EXPECT_EQ(std::memcmp(copied, pixels, 12), 0);

  b->FreePixels();
  EXPECT_EQ(b->m_block, nullptr);
  EXPECT_EQ(b->m_changeCount, before + 2);

  // Without a block only the size comes across.
  std::unique_ptr<TBitmap> empty(TBitmap_Create());
  empty->SetWidth(4);
  empty->SetHeight(1);
  b->Assign(empty.get());
  EXPECT_EQ(b->m_block, nullptr);
  EXPECT_EQ(b->GetWidth(), 4);
}

TEST(TBitmap, AttachChecksTheBlock) {
  CaptureConsole log;
  std::unique_ptr<TBitmap> b(TBitmap_Create());
  // Header claims 10 x 10 pixels in a block with room for 2 x 2.
  const uint32_t size = 52 + 16;
  uint8_t* block = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
  Bitmap_WriteHeader(block, size, 10, 10, 32, 52);
  b->Attach(block, size);
  EXPECT_EQ(b->m_block, nullptr);
  EXPECT_TRUE(log.Has("TBitmap :: the attached block"));

  // A new block is allocated because the first was handed over to Attach.
  block = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
  Bitmap_WriteHeader(block, size, 2, 2, 32, 52);
  b->Attach(block, size);
  // An accepted block is adopted, not copied, which is why it has to come from MemoryManager.
  // Format and stride are derived from its header: 32 bits give format 7 and 2 * 4 = 8 bytes per
  // row.
  EXPECT_EQ(b->m_block, block);
  EXPECT_EQ(b->GetFormat(), 7);
  EXPECT_EQ(b->m_stride, 8);
  EXPECT_EQ(b->m_pixels, block + 52);
}

// ---- Windows bitmaps ----

struct BmpCase {
  // Name without extension: the .bmp file is the input and the .rgba file holds the expected
  // pixels.
  const char* file;
  int format;  // after loading
};

class BmpFixture : public testing::TestWithParam<BmpCase> {};

TEST_P(BmpFixture, LoadsTopRowFirstLikeTheToolsDump) {
  const std::string bmp = FixtureBytes(std::string(GetParam().file) + ".bmp");
  const std::string expected = FixtureBytes(std::string(GetParam().file) + ".rgba");
  ASSERT_FALSE(bmp.empty());
  ByteStream in(bmp);
  std::unique_ptr<TBitmap> b(TBitmap_Create());
  ASSERT_TRUE(b->LoadFromStream(&in.stream));
  EXPECT_EQ(b->GetFormat(), GetParam().format);
  EXPECT_EQ(b->GetWidth(), 5);
  EXPECT_EQ(b->GetHeight(), 4);
  // The offset in the file differs (54 or 1078 in the two fixtures), but the loaded block uses the
  // layout that Lock makes.
  EXPECT_EQ(HeaderU32(b->m_block, kBitmapOffPixelOffset), 52u);
  std::unique_ptr<CBitmap32> image(CBitmap32::FromBitmap(b.get(), false, false));
  ASSERT_TRUE(image->IsValid());
  EXPECT_EQ(PixelsAsRgba(image->GetPixelsPtr(), 20), expected);
  // A copy of the loaded bitmap reads the same.
  std::unique_ptr<TBitmap> copy(TBitmap_Create());
  // Goes through Assign to show that a loaded block can be copied like one made by Lock.
  copy->Assign(b.get());
  std::unique_ptr<CBitmap32> again(CBitmap32::FromBitmap(copy.get(), false, false));
  EXPECT_EQ(PixelsAsRgba(again->GetPixelsPtr(), 20), expected);
}

// The 24-bit file stays at three bytes per pixel, while palette indices are expanded to 32-bit
// colours, hence format 7. The file name becomes the test name, so it may contain just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(TrueColourAndPalette, BmpFixture,
                         testing::Values(BmpCase{"bmp_rgb24", 6}, BmpCase{"bmp_pal8", 7}),
                         [](const testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.file); });

TEST(TBitmapLoad, BrokenBitmapsAreRefusedAndChangeNothing) {
  const std::string good = FixtureBytes("bmp_rgb24.bmp");
  // The patches below rely on this layout: 14 + 40 bytes of headers and 4 rows of 15 bytes padded
  // to 16.
  ASSERT_EQ(good.size(), 118u);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // Returns a changed copy, so each case differs from the good file in a single header field.
  auto patched = [&](size_t at, uint32_t v) {
    std::string s = good;
    PutLE32(s, at, v);
    return s;
  };
  // The expected message shows which check stopped the file. A height of 16000 passes the size
  // limit but needs 256000 bytes where 64 are present, so it counts as truncated; a width of
  // 100000 fails on the limit itself.
  const Case cases[] = {
      {"header cut", good.substr(0, 40), "header is truncated"},
      {"pixels cut", good.substr(0, good.size() - 1), "pixels are truncated"},
      {"info size 12", patched(14, 12), "header is broken"},
      {"info size huge", patched(14, 0xFFFFFFF0u), "header is broken"},
      {"pixels inside header", patched(10, 20), "header is broken"},
      {"pixel offset 0", patched(10, 0), "header is broken"},
      {"pixel offset past end", patched(10, 0x7FFFFFFF), "pixels are truncated"},
      {"width 0", patched(18, 0), "unsupported bitmap size"},
      {"height negative", patched(22, static_cast<uint32_t>(-4)), "unsupported bitmap size"},
      {"huge", patched(18, 100000), "unsupported bitmap size"},
      {"rows beyond data", patched(22, 16000), "pixels are truncated"},
      {"run-length", patched(30, 1), "compressed bitmaps"},
  };
  for (const Case& c : cases) {
    CaptureConsole log;
    ByteStream in(c.bytes);
    std::unique_ptr<TBitmap> b(TBitmap_Create());
    // Gives the bitmap a 1 x 1 image beforehand, so that a failed load can be seen to leave both
    // the pixels and the size alone.
    b->SetWidth(1);
    b->SetHeight(1);
    uint8_t* before = static_cast<uint8_t*>(b->Lock(0, nullptr, nullptr));
    EXPECT_FALSE(b->LoadFromStream(&in.stream)) << c.what;
    EXPECT_TRUE(log.Has(c.message)) << c.what << ": " << log.text;
    EXPECT_EQ(b->m_pixels, before) << c.what;
    EXPECT_EQ(b->GetWidth(), 1) << c.what;
  }
  // Not a bitmap at all, an empty stream and a stream at its end.
  ByteStream other(FixtureBytes("png_rgb8.png"));
  std::unique_ptr<TBitmap> b(TBitmap_Create());
  EXPECT_FALSE(b->LoadFromStream(&other.stream));
  ByteStream empty("");
  EXPECT_FALSE(b->LoadFromStream(&empty.stream));
  ByteStream atEnd(good);
  // Loading starts at the current position of the stream, so a good file that has been read to its
  // end offers nothing.
  atEnd.stream.SetPosition(static_cast<uint32_t>(good.size()));
  EXPECT_FALSE(b->LoadFromStream(&atEnd.stream));
  EXPECT_FALSE(b->LoadFromStream(nullptr));
}

TEST(TBitmapLoad, PaletteIndexPastThePaletteGivesBlack) {
  // Shrink the palette to 2 entries by moving the pixel data offset: every
  // index from 2 up lies past it.
  std::string bmp = FixtureBytes("bmp_pal8.bmp");
  const uint32_t pixelOffset = 1078;
  // Keeps the two headers and 8 bytes, which is two palette entries of 4 bytes, then appends the
  // pixel data. The full palette takes 256 * 4 bytes, hence the original offset of 14 + 40 + 1024
  // = 1078.
  std::string shrunk = bmp.substr(0, 14 + 40 + 8) + bmp.substr(pixelOffset);
  PutLE32(shrunk, 10, 14 + 40 + 8);
  ByteStream in(shrunk);
  std::unique_ptr<TBitmap> b(TBitmap_Create());
  ASSERT_TRUE(b->LoadFromStream(&in.stream));
  const uint8_t* indices = reinterpret_cast<const uint8_t*>(bmp.data()) + pixelOffset;
  const uint32_t* pixels = reinterpret_cast<const uint32_t*>(b->m_pixels);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      // File rows run from bottom to top and are padded from 5 to 8 bytes, so image row 0 is at 3
      // * 8 = 24. The loaded pixels are top row first with 5 to a row.
      const uint8_t index = indices[(3 - y) * 8 + x];
      if (index >= 2) {
        // The missing entry gives black with full alpha, not a transparent pixel and not whatever
        // bytes follow the palette.
        EXPECT_EQ(pixels[y * 5 + x], 0xFF000000u) << x << "," << y;
      }
    }
  }
}

// ---- BitmapLoader ----

TEST(BitmapLoader, HandsOutCopiesOfItsImage) {
  const uint32_t pixels[6] = {1, 2, 3, 4, 5, 0xFF0000FF};
  std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(pixels, 3, 2));
  EXPECT_FALSE(loader->Query());
  EXPECT_EQ(loader->GetImageCount(), 1);
  EXPECT_EQ(loader->m_word0, 0);
  EXPECT_EQ(loader->m_word1, 1);
  EXPECT_EQ(loader->m_blockSize, 52u + 24u);
  // Each call makes a new bitmap that the caller owns; the loader keeps its own block.
  std::unique_ptr<IBitmap> a(loader->LoadImage(0));
  std::unique_ptr<IBitmap> b(loader->LoadImage(0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetFormat(), 7);
  EXPECT_EQ(a->GetWidth(), 3);
  EXPECT_EQ(a->GetHeight(), 2);
  int32_t stride = 0;
  void* pa = a->Lock(0, nullptr, &stride);
  EXPECT_EQ(stride, 12);
  // One comparison covers both rows because the stride of 12 leaves no gap between them.
  EXPECT_EQ(std::memcmp(pa, pixels, sizeof pixels), 0);
  // Separate buffers, so writing to one bitmap does not show in the other.
  EXPECT_NE(pa, b->Lock(0, nullptr, nullptr));
  // The loader holds one image, so 0 is the one valid index.
  EXPECT_EQ(loader->LoadImage(1), nullptr);
  EXPECT_EQ(loader->LoadImage(-1), nullptr);
}

TEST(BitmapLoader, SizesOutsideTheLimitGiveNoImage) {
  CaptureConsole log;
  const uint32_t pixel = 0;
  // 70000 * 70000 is about 4.9 billion, more than 32 bits can hold, and a single source pixel is
  // supplied. The size has to be refused before anything is copied. The loader itself is still
  // created and returns null for its image.
  std::unique_ptr<BitmapLoader> huge(BitmapLoader_Create(&pixel, 70000, 70000));
  EXPECT_EQ(huge->LoadImage(0), nullptr);
  // Missing source pixels are handled the same way, even with a size that is within the limit.
  std::unique_ptr<BitmapLoader> none(BitmapLoader_Create(nullptr, 1, 1));
  EXPECT_EQ(none->LoadImage(0), nullptr);
  EXPECT_TRUE(log.Has("BitmapLoader :: cannot hold an image of 70000 x 70000"));
}

}  // namespace
