/*
 * Decodes small PNG, JPEG and GIF fixtures and compares the pixels with raw dumps, then feeds the
 * decoders cut, altered and oversized data and expects a null result with a log line. PNG pixels
 * belong to one shared decoder that holds its image until PNG_FreeDecoder, so a test must free it
 * before it decodes something else. JPEG and GIF pixels belong to the caller, who gives them back
 * through MemoryManager::Free. The last part writes PNG files through the save area, whose
 * directory and path mapper are global state that the tests put back.
 */
#include "data/image_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "data/bitmap.h"
#include "data/image_fixtures.h"
#include "data/save_area.h"

namespace {

// The pointer refers to the string's own bytes, so the string must outlive the call and must not
// change during it.
const void* Bytes(const std::string& s) { return s.data(); }
uint32_t Size(const std::string& s) { return static_cast<uint32_t>(s.size()); }

// Overwrites four bytes in place, highest byte first as PNG stores its numbers: 16385 (0x4001)
// becomes 00 00 40 01. The string must already reach past at + 3.
void PutBE32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A copy of a PNG with other IHDR sizes and a correct chunk CRC.
std::string PngWithSize(const std::string& png, uint32_t width, uint32_t height) {
  std::string out = png;
  // After the 8 signature bytes come the IHDR length at 8, its type at 12, the width at 16 and the
  // height at 20. The CRC at 29 covers type and data, 4 + 13 = 17 bytes. Without a new CRC the
  // file would be refused for its checksum and the size check would never be tested.
  PutBE32(out, 16, width);
  PutBE32(out, 20, height);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + 12), 17);
  PutBE32(out, 29, static_cast<uint32_t>(crc));
  return out;
}

// ---- PNG ----

// 16-bit samples become 8 bits by rounding, and the tool rounds a few of them
// the other way: one step of tolerance there.
struct PngCase {
  const char* file;
  int width, height;
  int tolerance;
};

class PngFixture : public testing::TestWithParam<PngCase> {
 protected:
  // Runs even when an ASSERT leaves the test early. An image left in the shared decoder would be
  // handed to the next case in place of its own.
  void TearDown() override { PNG_FreeDecoder(); }
};

TEST_P(PngFixture, DecodesLikeTheToolsDump) {
  const PngCase& c = GetParam();
  const std::string png = FixtureBytes(std::string(c.file) + ".png");
  const std::string expected = FixtureBytes(std::string(c.file) + ".rgba");
  ASSERT_FALSE(png.empty());
  ASSERT_EQ(expected.size(), static_cast<size_t>(c.width * c.height * 4));

  int32_t w = 0, h = 0;
  // Reads the size without decoding, so this also checks that both functions report the same size
  // for the same file.
  ASSERT_TRUE(PNG_GetImageSize(Bytes(png), Size(png), &w, &h, false));
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);

  uint32_t* pixels = PNG_DecodeImage(Bytes(png), Size(png), &w, &h, false);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(w, c.width);
  ASSERT_EQ(h, c.height);
  EXPECT_LE(MaxByteDifference(PixelsAsRgba(pixels, static_cast<size_t>(w) * h), expected), c.tolerance);
}

// The one case with tolerance 1 is the 16-bit file. The interlaced image is 9 x 9 because the
// interlace pattern repeats every 8 pixels, so the passes also have to handle an incomplete second
// block.
INSTANTIATE_TEST_SUITE_P(
    ColourTypesAndDepths, PngFixture,
    testing::Values(PngCase{"png_grey1", 5, 4, 0}, PngCase{"png_grey4", 5, 4, 0}, PngCase{"png_grey8", 5, 4, 0},
                    PngCase{"png_greya8", 5, 4, 0}, PngCase{"png_rgb8", 5, 4, 0}, PngCase{"png_rgba8", 5, 4, 0},
                    PngCase{"png_rgba16", 5, 4, 1}, PngCase{"png_pal4", 5, 4, 0}, PngCase{"png_pal8", 5, 4, 0},
                    PngCase{"png_palt8", 5, 4, 0}, PngCase{"png_interlaced", 9, 9, 0}),
    [](const testing::TestParamInfo<PngCase>& info) { return std::string(info.param.file); });

TEST(PngDecode, OpaqueTypesGetAlpha255AndPaletteTransparencyIsKept) {
  struct {
    const char* file;
    bool anyTransparent;
  } cases[] = {{"png_grey8.png", false}, {"png_rgb8.png", false}, {"png_pal8.png", false}, {"png_palt8.png", true}};
  for (const auto& c : cases) {
    const std::string png = FixtureBytes(c.file);
    int32_t w = 0, h = 0;
    uint32_t* pixels = PNG_DecodeImage(Bytes(png), Size(png), &w, &h, false);
    ASSERT_NE(pixels, nullptr) << c.file;
    bool transparent = false, allOpaque = true;
    for (int i = 0; i < w * h; ++i) {
      // Alpha is the top byte of a pixel word. One pixel with alpha 0 is enough to set the first
      // flag, while a single alpha other than 255 clears the second.
      transparent |= (pixels[i] >> 24) == 0;
      allOpaque &= (pixels[i] >> 24) == 255;
    }
    EXPECT_EQ(transparent, c.anyTransparent) << c.file;
    EXPECT_EQ(allOpaque, !c.anyTransparent) << c.file;
    PNG_FreeDecoder();
  }
}

TEST(PngDecode, SharedDecoderKeepsItsImageUntilFreed) {
  const std::string a = FixtureBytes("png_rgb8.png");
  const std::string b = FixtureBytes("png_interlaced.png");
  int32_t w = 0, h = 0;
  uint32_t* first = PNG_DecodeImage(Bytes(a), Size(a), &w, &h, false);
  ASSERT_NE(first, nullptr);
  // The decoder still holds the first picture, so the new data is ignored: the same pointer and
  // the old width 5 come back, not 9. Callers that forget to free get the wrong image without an
  // error.
  uint32_t* again = PNG_DecodeImage(Bytes(b), Size(b), &w, &h, false);
  EXPECT_EQ(again, first);
  EXPECT_EQ(w, 5);
  PNG_FreeDecoder();
  uint32_t* other = PNG_DecodeImage(Bytes(b), Size(b), &w, &h, false);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(w, 9);
  PNG_FreeDecoder();
  PNG_FreeDecoder();  // freeing twice is harmless
}

// Decoded images kept across decodes: the same data gives the same pixels
// again (in memory of its own, halved as asked), other data is decoded, and
// data that fails is never kept.
TEST(PngDecode, KeptImagesComeBackForTheSameDataOnly) {
  const std::string a = FixtureBytes("png_interlaced.png");
  std::string b = a;
  b[45] = static_cast<char>(b[45] ^ 0x5A);  // the same size, broken pixel data
  int32_t w = 0, h = 0;
  uint32_t* plain = PNG_DecodeImage(Bytes(a), Size(a), &w, &h, false);
  ASSERT_NE(plain, nullptr);
  // Copied before the free, because the pixels belong to the decoder and are gone afterwards.
  const std::vector<uint32_t> expected(plain, plain + w * h);
  PNG_FreeDecoder();

  PNG_KeepDecodedImages(true);
  // The first pass has to decode, and the later ones may use the kept image. The results must not
  // differ.
  for (int pass = 0; pass < 3; ++pass) {
    uint32_t* pixels = PNG_DecodeImage(Bytes(a), Size(a), &w, &h, false);
    ASSERT_NE(pixels, nullptr) << pass;
    ASSERT_EQ(w, 9);
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + w * h), expected) << pass;
    // If the decoder handed out the kept image itself, this write would show up as a wrong first
    // pixel in the next pass.
    pixels[0] = 0x12345678;  // the caller's copy only
    // Needed before the broken data is tried. With an image still held, the next call would return
    // that image and not null.
    PNG_FreeDecoder();
    CaptureConsole log;
    EXPECT_EQ(PNG_DecodeImage(Bytes(b), Size(b), &w, &h, false), nullptr) << pass;
    EXPECT_TRUE(log.Has("ReadPNG :: a PNG error occured")) << pass;
  }
  const int32_t saved = g_TextureGlobalScale;
  g_TextureGlobalScale = 2;
  uint32_t* halved = PNG_DecodeImage(Bytes(a), Size(a), &w, &h, true);
  // The scale is global, so it is restored before the ASSERT, which could leave the test and let
  // later tests run with scale 2.
  g_TextureGlobalScale = saved;
  ASSERT_NE(halved, nullptr);
  std::vector<uint32_t> small(4 * 4);
  PNG_HalveImage(4, 4, small.data(), 9, 9, expected.data());
  EXPECT_EQ(std::vector<uint32_t>(halved, halved + 16), small);
  PNG_FreeDecoder();
  // Keeping is a global switch as well. It goes off here so that later tests decode afresh, and
  // the decode below shows that plain decoding still gives the same pixels.
  PNG_KeepDecodedImages(false);
  uint32_t* again = PNG_DecodeImage(Bytes(a), Size(a), &w, &h, false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(again, again + w * h), expected);
  PNG_FreeDecoder();
}

TEST(PngDecode, TextureScaleHalvesWhenAsked) {
  const std::string png = FixtureBytes("png_interlaced.png");
  int32_t w = 0, h = 0;
  uint32_t* full = PNG_DecodeImage(Bytes(png), Size(png), &w, &h, false);
  ASSERT_NE(full, nullptr);
  std::vector<uint32_t> expected(4 * 4);
  // Has to run before the free, since full points into the decoder. An odd side is cut down: 9 / 2
  // = 4, so the last row and column drop out.
  PNG_HalveImage(4, 4, expected.data(), 9, 9, full);
  PNG_FreeDecoder();

  const int32_t saved = g_TextureGlobalScale;
  g_TextureGlobalScale = 2;
  EXPECT_TRUE(PNG_GetImageSize(Bytes(png), Size(png), &w, &h, true));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  // With the last argument false the scale is ignored even though it is still 2, so the true size
  // 9 comes back.
  EXPECT_TRUE(PNG_GetImageSize(Bytes(png), Size(png), &w, &h, false));
  EXPECT_EQ(w, 9);
  uint32_t* halved = PNG_DecodeImage(Bytes(png), Size(png), &w, &h, true);
  g_TextureGlobalScale = saved;
  ASSERT_NE(halved, nullptr);
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 4);
  EXPECT_EQ(std::vector<uint32_t>(halved, halved + 16), expected);
  PNG_FreeDecoder();
}

TEST(PngDecode, HalvingAveragesFourPixelsPerChannelWithTruncation) {
  // 2 x 2 -> 1 x 1: (1 + 2 + 3 + 5) / 4 = 2 in blue; alpha (255 * 3 + 0) / 4 = 191.
  uint32_t image[4] = {0xFF000001, 0xFF100002, 0xFF200003, 0x00300005};
  // Source and target are the same buffer, so halving has to work in place without reading a pixel
  // it has already overwritten.
  PNG_HalveImage(1, 1, image, 2, 2, image);
  // The shift binds before the or. Red adds up to 0x00 + 0x10 + 0x20 + 0x30 = 0x60, a quarter of
  // it is 0x18, and the whole pixel is 0xBF180002.
  EXPECT_EQ(image[0], 0xBF000002u | (0x60 / 4) << 16);
  // 3 x 1 -> 1 x 1 never reads past the single row.
  uint32_t row[3] = {0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF};
  // Half of height 1 would be 0, yet one row is asked for, so the missing second row has to be
  // made up from the first. The white third pixel must not enter the average either, which stays
  // pure blue.
  PNG_HalveImage(1, 1, row, 3, 1, row);
  EXPECT_EQ(row[0], 0xFF0000FFu);
}

TEST(PngDecode, NotAPngLogsBothMessages) {
  CaptureConsole log;
  const std::string data = "GIF89a this is no PNG at all";
  int32_t w = 0, h = 0;
  EXPECT_EQ(PNG_DecodeImage(Bytes(data), Size(data), &w, &h, false), nullptr);
  // Failure overwrites both sizes with -1, so a caller who looks only at the size also notices it.
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_TRUE(log.Has("Not a PNG"));
  EXPECT_TRUE(log.Has("ReadPNG :: a PNG error occured"));
  // The cause is logged before the general message.
  EXPECT_LT(log.text.find("Not a PNG"), log.text.find("ReadPNG"));
  EXPECT_FALSE(PNG_GetImageSize(Bytes(data), Size(data), &w, &h, false));
  EXPECT_EQ(PNG_DecodeImage(nullptr, 100, &w, &h, false), nullptr);
}

TEST(PngDecode, TruncatedDataFailsCleanly) {
  const std::string png = FixtureBytes("png_rgba8.png");
  // The cuts fall inside the signature (7), right after it (8), inside IHDR (20), right after IHDR
  // (33) and further in (50). The last two remove the 12-byte IEND chunk or just its final byte,
  // so a file with all its pixel data is still refused when its end is missing.
  for (size_t cut : {size_t{7}, size_t{8}, size_t{20}, size_t{33}, size_t{50}, png.size() - 12, png.size() - 1}) {
    CaptureConsole log;
    // A heap copy of exactly the cut length, so that a read past it is caught.
    std::vector<uint8_t> part(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(cut));
    int32_t w = 0, h = 0;
    // There is no free between the cuts: a failed decode must leave nothing in the shared decoder,
    // or the next call would return it.
    EXPECT_EQ(PNG_DecodeImage(part.data(), static_cast<uint32_t>(part.size()), &w, &h, false), nullptr) << cut;
    EXPECT_EQ(w, -1);
    EXPECT_TRUE(log.Has("ReadPNG :: a PNG error occured")) << cut;
  }
}

TEST(PngDecode, CorruptPixelDataFails) {
  std::string png = FixtureBytes("png_rgba8.png");
  png[45] = static_cast<char>(png[45] ^ 0x5A);  // inside IDAT: its CRC no longer matches
  CaptureConsole log;
  int32_t w = 0, h = 0;
  EXPECT_EQ(PNG_DecodeImage(Bytes(png), Size(png), &w, &h, false), nullptr);
  EXPECT_TRUE(log.Has("ReadPNG :: a PNG error occured"));
}

TEST(PngDecode, SizesBeyondTheTextureLimitAreRefused) {
  const std::string png = FixtureBytes("png_rgb8.png");
  // The first two break the limit on one side only. 65536 x 65536 is 2 to the power 32, which
  // wraps to 0 in 32 bits, so a check on the product alone could let it through.
  const struct {
    uint32_t w, h;
  } sizes[] = {{16385, 1}, {1, 16385}, {20000, 20000}, {65536, 65536}, {0x7FFFFFFF, 2}};
  for (const auto& s : sizes) {
    const std::string huge = PngWithSize(png, s.w, s.h);
    CaptureConsole log;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(PNG_GetImageSize(Bytes(huge), Size(huge), &w, &h, false)) << s.w << "x" << s.h;
    EXPECT_EQ(PNG_DecodeImage(Bytes(huge), Size(huge), &w, &h, false), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_TRUE(log.Has("ReadPNG :: a PNG error occured"));
  }
  // At the limit the header is accepted (the pixel data then does not match).
  const std::string edge = PngWithSize(png, 16384, 1);
  int32_t w = 0, h = 0;
  EXPECT_TRUE(PNG_GetImageSize(Bytes(edge), Size(edge), &w, &h, false));
  EXPECT_EQ(w, 16384);
  CaptureConsole log;
  // The header now promises 16384 x 1 while the data holds 5 x 4 pixels, so the failure comes from
  // the data and not from the size check.
  EXPECT_EQ(PNG_DecodeImage(Bytes(edge), Size(edge), &w, &h, false), nullptr);
}

// ---- JPEG ----

struct JpegCase {
  const char* file;
};

// Needs no TearDown, because JPEG_Decode keeps no shared image. Each test frees its own pixels.
class JpegFixture : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegFixture, DecodesCloseToTheToolsDump) {
  const std::string jpg = FixtureBytes(std::string(GetParam().file) + ".jpg");
  const std::string expected = FixtureBytes(std::string(GetParam().file) + ".rgba");
  ASSERT_FALSE(jpg.empty());
  int32_t w = 0, h = 0;
  uint32_t* pixels = JPEG_Decode(Bytes(jpg), Size(jpg), &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  // Decoders may round the inverse transform differently: allow a little.
  EXPECT_LE(MaxByteDifference(PixelsAsRgba(pixels, static_cast<size_t>(w) * h), expected), 3);
  MemoryManager::Free(pixels);
}

INSTANTIATE_TEST_SUITE_P(BaselineProgressiveGrey, JpegFixture,
                         testing::Values(JpegCase{"jpeg_baseline"}, JpegCase{"jpeg_progressive"},
                                         JpegCase{"jpeg_grey"}),
                         [](const testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.file); });

TEST(JpegDecode, GreyGivesOpaqueGreyPixels) {
  const std::string jpg = FixtureBytes("jpeg_grey.jpg");
  int32_t w = 0, h = 0;
  uint32_t* pixels = JPEG_Decode(Bytes(jpg), Size(jpg), &w, &h);
  ASSERT_NE(pixels, nullptr);
  for (int i = 0; i < w * h; ++i) {
    const uint32_t p = pixels[i];
    EXPECT_EQ(p >> 24, 255u);
    // The shift binds before the mask, so this compares red with blue, and the next line compares
    // green with blue.
    EXPECT_EQ(p >> 16 & 0xFF, p & 0xFF);
    EXPECT_EQ(p >> 8 & 0xFF, p & 0xFF);
  }
  MemoryManager::Free(pixels);
}

TEST(JpegDecode, BrokenDataFailsWithoutEndingTheProcess) {
  const std::string jpg = FixtureBytes("jpeg_progressive.jpg");
  const std::string base = FixtureBytes("jpeg_baseline.jpg");
  std::vector<std::vector<uint8_t>> inputs;
  // One byte is half of the start marker, two are the marker alone, and the last cut removes the
  // two-byte end marker. Even that nearly whole file must give no image, not one with guessed
  // rows.
  for (size_t cut : {size_t{1}, size_t{2}, size_t{40}, size_t{200}, jpg.size() / 2, jpg.size() - 2})
    inputs.emplace_back(jpg.begin(), jpg.begin() + static_cast<std::ptrdiff_t>(cut));
  inputs.emplace_back(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(base.size() - 30));
  // Begins with a valid start marker, so it gets past a check of the first two bytes and fails
  // later, at the first segment.
  const std::string text = "\xFF\xD8 not really a JPEG";
  inputs.emplace_back(text.begin(), text.end());
  const std::string png = FixtureBytes("png_rgb8.png");
  inputs.emplace_back(png.begin(), png.end());
  for (const auto& input : inputs) {
    CaptureConsole log;
    int32_t w = 7, h = 7;
    EXPECT_EQ(JPEG_Decode(input.data(), static_cast<uint32_t>(input.size()), &w, &h), nullptr) << input.size();
    // Only the prefix is compared, since the inputs fail for different reasons.
    EXPECT_TRUE(log.Has("JPEG_Decode :: ")) << input.size();
  }
  CaptureConsole log;
  int32_t w = 0, h = 0;
  EXPECT_EQ(JPEG_Decode(nullptr, 10, &w, &h), nullptr);
}

TEST(JpegDecode, SizesBeyondTheTextureLimitAreRefused) {
  const std::string jpg = FixtureBytes("jpeg_baseline.jpg");
  // Finds the baseline frame header. After the 2 marker bytes come 2 of length and 1 of precision,
  // which puts the height at +5 and the width at +7, high byte first: 16385 is written as 40 01.
  // There is no checksum to repair, unlike in a PNG.
  const size_t sof = jpg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (uint16_t side : {uint16_t{16385}, uint16_t{65500}}) {
    std::string huge = jpg;
    huge[sof + 5] = static_cast<char>(side >> 8);  // height
    huge[sof + 6] = static_cast<char>(side);
    huge[sof + 7] = static_cast<char>(side >> 8);  // width
    huge[sof + 8] = static_cast<char>(side);
    CaptureConsole log;
    int32_t w = 0, h = 0;
    EXPECT_EQ(JPEG_Decode(Bytes(huge), Size(huge), &w, &h), nullptr);
    // The text matters as much as the null result: it shows that the size was refused and not the
    // pixel data, which no longer fits the header either.
    EXPECT_TRUE(log.Has("JPEG_Decode :: image size")) << log.text;
  }
}

// ---- GIF ----

TEST(GifDecode, FirstFrameWithTransparentIndex) {
  const std::string gif = FixtureBytes("gif_transparent.gif");
  const std::string expected = FixtureBytes("gif_transparent.rgba");
  // The tool chose index 5 as the transparent colour.
  ASSERT_NE(gif.find(std::string("\x21\xF9\x04\x01\x00\x00\x05\x00", 8)), std::string::npos);
  int32_t w = 0, h = 0;
  uint32_t* pixels = GIF_Decode(Bytes(gif), Size(gif), &w, &h);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(w, 5);
  ASSERT_EQ(h, 4);
  const std::string got = PixelsAsRgba(pixels, 20);
  int transparent = 0;
  for (size_t i = 0; i < 20; ++i) {
    const int alpha = static_cast<uint8_t>(expected[i * 4 + 3]);
    // Alpha is compared for every pixel, colour only for the visible ones.
    EXPECT_EQ(static_cast<uint8_t>(got[i * 4 + 3]), alpha) << i;
    if (alpha == 0) {
      ++transparent;
      continue;  // the colour under alpha 0 is the table's entry 5, whatever the dump shows
    }
    EXPECT_EQ(got.substr(i * 4, 3), expected.substr(i * 4, 3)) << i;
  }
  // Guards the test itself: without a transparent pixel the loop would have proved nothing about
  // the transparent index.
  EXPECT_GT(transparent, 0);
  MemoryManager::Free(pixels);
}

TEST(GifDecode, PartialFirstFrameGivesNoImage) {
  const std::string gif = FixtureBytes("gif_partial.gif");
  ASSERT_FALSE(gif.empty());
  CaptureConsole log;
  int32_t w = 0, h = 0;
  EXPECT_EQ(GIF_Decode(Bytes(gif), Size(gif), &w, &h), nullptr);
  // The message is checked so that a failure for some other reason, such as damaged data, does not
  // pass as this refusal.
  EXPECT_TRUE(log.Has("does not cover the screen"));
}

TEST(GifDecode, BrokenDataFailsCleanly) {
  const std::string gif = FixtureBytes("gif_transparent.gif");
  std::vector<std::vector<uint8_t>> inputs;
  // Cut 0 gives an empty input, whose data pointer may be null. The last cut removes just the
  // trailer byte, so a complete frame is not enough without it.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{12}, size_t{30}, size_t{50}, gif.size() - 4, gif.size() - 1})
    inputs.emplace_back(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(cut));
  const std::string png = FixtureBytes("png_rgb8.png");
  inputs.emplace_back(png.begin(), png.end());
  for (const auto& input : inputs) {
    CaptureConsole log;
    int32_t w = 0, h = 0;
    EXPECT_EQ(GIF_Decode(input.data(), static_cast<uint32_t>(input.size()), &w, &h), nullptr) << input.size();
    EXPECT_TRUE(log.Has("GIF_Decode :: ")) << input.size();
  }
}

TEST(GifDecode, ScreenBeyondTheTextureLimitIsRefused) {
  std::string gif = FixtureBytes("gif_transparent.gif");
  // GIF stores the low byte first, so 20 4E reads as 0x4E20. The height is untouched, hence the
  // 20000 x 4 in the log.
  gif[6] = static_cast<char>(0x20);  // logical screen width 20000 (0x4E20)
  gif[7] = static_cast<char>(0x4E);
  CaptureConsole log;
  int32_t w = 0, h = 0;
  EXPECT_EQ(GIF_Decode(Bytes(gif), Size(gif), &w, &h), nullptr);
  EXPECT_TRUE(log.Has("GIF_Decode :: image size 20000 x 4"));
}

TEST(GifDecode, LaterFramesBeyondTheLimitAreRefusedBeforeTheyAreRead) {
  const std::string gif = FixtureBytes("gif_transparent.gif");
  // The fixture again with a second frame of 65535 x 32767 (and no data)
  // in place of its trailer.
  const std::string second("\x2C\x00\x00\x00\x00\xFF\xFF\xFF\x7F\x00\x02\x00;", 13);
  // The new frame starts with 2C, then left and top 0, width FF FF (65535) and height FF 7F
  // (32767), and ends with its own trailer. That is more than two thousand million pixels, so the
  // size has to be refused before memory is taken for it.
  const std::string huge = gif.substr(0, gif.size() - 1) + second;
  CaptureConsole log;
  int32_t w = 0, h = 0;
  EXPECT_EQ(GIF_Decode(Bytes(huge), Size(huge), &w, &h), nullptr);
  EXPECT_TRUE(log.Has("GIF_Decode :: a frame of 65535 x 32767 is beyond the image limit")) << log.text;
}

// ---- PNG writing ----

class PngWrite : public testing::Test {
 protected:
  // Names the folder but does not create it. One test relies on this when it checks that refused
  // names leave no save folder behind.
  void SetUp() override { SaveArea_SetDirectory((m_dir.path() + "/save").c_str()); }
  void TearDown() override {
    SaveArea_SetDirectory(nullptr);
    PNG_FreeDecoder();
  }
  std::string SavePath(const std::string& name) const { return m_dir.path() + "/save/" + name; }
  TempDir m_dir;
};

TEST_F(PngWrite, RoundTripThroughTheSaveArea) {
  // 3 x 2 pixels as red, green, blue, alpha bytes.
  const uint8_t rgba[] = {255, 0,  0,  255, 0,  255, 0,   128, 0,   0,  255, 0,
                          10,  20, 30, 40,  50, 60,  70,  80,  200, 100, 50, 255};
  write_png_file("shots/frame.png", rgba, 3, 2);
  const std::string file = ReadFileBytes(SavePath("shots/frame.png"));
  ASSERT_FALSE(file.empty());
  // Bytes 24 and 25 follow the width at 16 and the height at 20 in IHDR.
  EXPECT_EQ(static_cast<uint8_t>(file[25]), 6);  // colour type RGBA
  EXPECT_EQ(static_cast<uint8_t>(file[24]), 8);  // 8 bits per channel
  int32_t w = 0, h = 0;
  uint32_t* pixels = PNG_DecodeImage(file.data(), static_cast<uint32_t>(file.size()), &w, &h, false);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  // The third pixel is blue with alpha 0. Its colour has to survive too, so neither writing nor
  // reading may multiply colour by alpha or clear hidden pixels.
  EXPECT_EQ(PixelsAsRgba(pixels, 6), std::string(reinterpret_cast<const char*>(rgba), sizeof rgba));
}

TEST_F(PngWrite, NamesThatLeaveTheSaveAreaAreRefused) {
  const uint8_t rgba[4] = {1, 2, 3, 4};
  // Covers climbing out directly, climbing out after entering a folder, absolute paths, a drive
  // letter and the empty name. The backslash forms must be refused on every platform, since the
  // mapper treats them as separators.
  for (const char* name : {"../escape.png", "a/../../escape.png", "..", "/tmp/escape.png", "\\escape.png",
                           "C:\\escape.png", "sub\\..\\..\\escape.png", ""}) {
    CaptureConsole log;
    write_png_file(name, rgba, 1, 1);
    EXPECT_TRUE(log.Has("Save area :: refusing")) << name;
  }
  EXPECT_FALSE(FileExists(m_dir.path() + "/escape.png"));
  // A refusal comes before the disk is touched, so not even the save folder exists yet.
  EXPECT_FALSE(FileExists(m_dir.path() + "/save"));
  // Dots inside a name are fine, and "\" separates folders.
  write_png_file("a..b\\c.png", rgba, 1, 1);
  EXPECT_TRUE(FileExists(SavePath("a..b/c.png")));
}

TEST_F(PngWrite, FailuresAreLoggedAndLeaveTheOldFile) {
  const uint8_t rgba[4] = {1, 2, 3, 4};
  write_png_file("keep.png", rgba, 1, 1);
  const std::string before = ReadFileBytes(SavePath("keep.png"));
  ASSERT_FALSE(before.empty());
  {
    CaptureConsole log;
    // Each failing call has its own block and its own capture, so a message from an earlier call
    // cannot satisfy a later check.
    write_png_file("keep.png", rgba, 0, 1);
    EXPECT_TRUE(log.Has("[write_png_file] Error during writing header"));
  }
  {
    CaptureConsole log;
    // One pixel over the 16384 that the decoder accepts, so the writer refuses what could not be
    // read back.
    write_png_file("keep.png", rgba, 16385, 1);
    EXPECT_TRUE(log.Has("[write_png_file] Error during writing header"));
  }
  {
    CaptureConsole log;
    write_png_file("keep.png", nullptr, 1, 1);
    EXPECT_TRUE(log.Has("[write_png_file] Error during writing bytes"));
  }
  // The old bytes are still there, so the writer must find these errors before it replaces the
  // existing file.
  EXPECT_EQ(ReadFileBytes(SavePath("keep.png")), before);
}

TEST(SaveArea, WithoutADirectoryNothingIsWritten) {
  SaveArea_SetDirectory(nullptr);
  char path[64];
  CaptureConsole log;
  EXPECT_FALSE(SaveArea_MapWritePath(path, sizeof path, "x.png"));
  // The buffer was never initialised, so the mapper must have written the empty string itself. A
  // caller who ignores the result then gets an empty path and not garbage.
  EXPECT_STREQ(path, "");
  EXPECT_TRUE(log.Has("no save area is set"));
}

TEST(SaveArea, MapperHookIsReplaceableAndTooLongPathsAreRefused) {
  SaveArea_SetDirectory("/save/dir");
  char small[12];
  CaptureConsole log;
  // The full path needs 9 + 1 + 15 characters and a terminator, 26 bytes, and the buffer has 12.
  // It is refused, not cut short, since a shortened path would name another file.
  EXPECT_FALSE(SaveArea_MapWritePath(small, sizeof small, "a-long-name.png"));
  char path[64];
  EXPECT_TRUE(SaveArea_MapWritePath(path, sizeof path, "sub/x.png"));
  EXPECT_STREQ(path, "/save/dir/sub/x.png");

  auto custom = [](char* out, size_t capacity, const char*) {
    std::snprintf(out, capacity, "%s", "/custom/place.png");
    return true;
  };
  // A lambda without captures converts to the plain function pointer that the hook takes. The old
  // mapper comes back, so a caller can restore it.
  SaveAreaPathMapper previous = SaveArea_SetWritePathMapper(custom);
  EXPECT_EQ(previous, &SaveArea_DefaultMapWritePath);
  // The custom mapper replaces the name check along with the mapping, so a name the default
  // refuses is accepted here.
  EXPECT_TRUE(SaveArea_MapWritePath(path, sizeof path, "../anything"));
  EXPECT_STREQ(path, "/custom/place.png");
  // Null brings back the default mapper, as the refusal on the next line shows.
  SaveArea_SetWritePathMapper(nullptr);
  EXPECT_FALSE(SaveArea_MapWritePath(path, sizeof path, "../anything"));
  SaveArea_SetDirectory(nullptr);
}

}  // namespace
