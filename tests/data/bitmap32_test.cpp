/*
 * Exercises CBitmap32, an image of 32-bit pixels with alpha in the top byte, then red, green and
 * blue. Make and MakeTBitmap build small inputs from literal pixels or bytes, one operation runs,
 * and Pixels reads the whole result back for an exact comparison. Colour arguments to constructors
 * have red in the low byte, the reverse of stored pixels. Failure shows up as a bitmap whose
 * IsValid is false, so the tests check that state alongside the pixels.
 */
#include "data/bitmap32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/memory_manager.h"
#include "data/bitmap.h"
#include "data/image_fixtures.h"

namespace {

// A valid bitmap holding the given pixels (row by row).
std::unique_ptr<CBitmap32> Make(int w, int h, const std::vector<uint32_t>& pixels) {
  // The fill colour does not matter, since the copy below replaces the pixels; the constructor is
  // used to get a valid buffer of w * h words.
  std::unique_ptr<CBitmap32> b(new CBitmap32(w, h, 0u));
  EXPECT_EQ(pixels.size(), static_cast<size_t>(w * h));
  std::memcpy(b->GetPixelsPtr(), pixels.data(), pixels.size() * 4);
  return b;
}

std::vector<uint32_t> Pixels(const CBitmap32& b) {
  // The width is widened before the multiplication, so the pixel count is computed in size_t
  // rather than in int.
  return std::vector<uint32_t>(b.GetPixelsPtr(), b.GetPixelsPtr() + static_cast<size_t>(b.GetWidth()) * b.GetHeight());
}

// A TBitmap of the format with the bytes given.
std::unique_ptr<TBitmap> MakeTBitmap(int format, int w, int h, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<TBitmap> b(TBitmap_Create());
  // Format and size have to be set before Lock, which makes the pixel block from them. An empty
  // byte list leaves the block as Lock made it, cleared to zero.
  b->SetFormat(format);
  b->SetWidth(w);
  b->SetHeight(h);
  void* pixels = b->Lock(0, nullptr, nullptr);
  if (!bytes.empty()) std::memcpy(pixels, bytes.data(), bytes.size());
  return b;
}

// Opaque colours as stored in a pixel. Masking with kRgb clears the alpha and keeps the colour: R
// & kRgb is 0x00FF0000, a transparent pixel that still carries red.
constexpr uint32_t W = 0xFFFFFFFF, R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;
constexpr uint32_t kRgb = 0x00FFFFFF;

TEST(CBitmap32, SolidColourAndMinimumSize) {
  // A side below 1 is raised to 1, so 0 x 0 becomes a single pixel of 4 bytes. The argument
  // 0x0000FF is stored as 0xFFFF0000: red moves to bits 16 to 23 and alpha becomes 255.
  CBitmap32 red(0, 0, 0x0000FFu);  // engine red
  ASSERT_TRUE(red.IsValid());
  EXPECT_EQ(red.GetWidth(), 1);
  EXPECT_EQ(red.GetHeight(), 1);
  EXPECT_EQ(red.m_byteCount, 4u);
  EXPECT_EQ(red.GetPixelsPtr()[0], 0xFFFF0000u);
  CBitmap32 blue(-3, 2, 0xFF0000u);
  EXPECT_EQ(blue.GetWidth(), 1);
  EXPECT_EQ(Pixels(blue), (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF}));
}

TEST(CBitmap32, SizesBeyondTheLimitAreInvalid) {
  CaptureConsole log;
  // One past the limit on a single side is enough to be refused, however small the other side is.
  // The gradient constructor below applies the limit to the height as well.
  CBitmap32 huge(kMaxImageSide + 1, 1, 0u);
  EXPECT_FALSE(huge.IsValid());
  EXPECT_EQ(huge.GetPixelsPtr(), nullptr);
  CBitmap32 gradient(1, 100000, 0u, 0xFFFFFFu, 0);
  EXPECT_FALSE(gradient.IsValid());
  EXPECT_TRUE(log.Has("CBitmap32 :: unsupported image size"));
}

TEST(CBitmap32, CopyAssignAndSubRectangle) {
  auto src = Make(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  CBitmap32 copy(*src);
  EXPECT_EQ(Pixels(copy), Pixels(*src));
  EXPECT_NE(copy.GetPixelsPtr(), src->GetPixelsPtr());

  // Row 1 of the source is 5 to 8 and row 2 is 9 to 12, so two columns starting at x 1 give 6, 7
  // and 10, 11.
  CBitmap32 part(src.get(), 1, 1, 2, 2);
  ASSERT_TRUE(part.IsValid());
  EXPECT_EQ(Pixels(part), (std::vector<uint32_t>{6, 7, 10, 11}));
  // Touches the right and bottom edges exactly (2 + 2 = 4, 0 + 3 = 3), which is still inside.
  CBitmap32 edge(src.get(), 2, 0, 2, 3);
  EXPECT_TRUE(edge.IsValid());

  // A rectangle that leaves the source is refused, not clipped. In the last entry x + w exceeds
  // the int range, so a bounds check that added them as int could not be relied on to catch it.
  const struct {
    int x, y, w, h;
  } bad[] = {{3, 0, 2, 1}, {0, 2, 1, 2}, {-1, 0, 2, 2}, {0, -1, 1, 1}, {0, 0, -1, 1}, {1, 0, 0x7FFFFFFF, 1}};
  for (const auto& r : bad) EXPECT_FALSE(CBitmap32(src.get(), r.x, r.y, r.w, r.h).IsValid()) << r.x << "," << r.y;
  CBitmap32 invalid;
  EXPECT_FALSE(CBitmap32(&invalid, 0, 0, 0, 0).IsValid());
  EXPECT_FALSE(CBitmap32(nullptr, 0, 0, 1, 1).IsValid());

  copy.Assign(&part);
  EXPECT_EQ(copy.GetWidth(), 2);
  EXPECT_EQ(Pixels(copy), Pixels(part));
  // Assigning a bitmap to itself must keep its pixels; releasing the old buffer before copying
  // would lose them.
  copy.Assign(&copy);
  EXPECT_EQ(Pixels(copy), Pixels(part));
  // An invalid source makes the target invalid too, instead of leaving the earlier pixels in
  // place.
  copy.Assign(&invalid);
  EXPECT_FALSE(copy.IsValid());
}

TEST(CBitmap32, RemoveBackgroundKeysOnTheBottomLeftColour) {
  // The key is the first pixel of the last row, white here. The comparison ignores alpha, so
  // 0x80FFFFFF matches as well. Removed pixels then take the colour of a visible neighbour under
  // alpha 0.
  auto b = Make(3, 2, {W, R, W,
                       W, G, 0x80FFFFFF});
  b->RemoveBackground();
  // Every white pixel (whatever its alpha) is transparent, coloured from a neighbour.
  EXPECT_EQ(Pixels(*b), (std::vector<uint32_t>{R & kRgb, R, R & kRgb,
                                               G & kRgb, G, G & kRgb}));
}

TEST(CBitmap32, FillTransparentColoursPrefersLeftRightAboveBelow) {
  auto b = Make(3, 3, {R, G, B,
                       0, 0, 0,
                       W, W, W});
  b->FillTransparentColours();
  // Left and right are transparent themselves, so each takes the pixel above.
  EXPECT_EQ(Pixels(*b), (std::vector<uint32_t>{R, G, B, R & kRgb, G & kRgb, B & kRgb, W, W, W}));

  // A filled pixel keeps alpha 0 and so does not serve as a source for the next one: the third
  // pixel skips its left neighbour, though that now holds red, and takes blue from the right.
  auto row = Make(4, 1, {R, 0, 0, B});
  row->FillTransparentColours();
  EXPECT_EQ(Pixels(*row), (std::vector<uint32_t>{R, R & kRgb, B & kRgb, B}));

  // Alpha 1 already counts as visible. The top pixel has nothing above or beside it and takes the
  // colour below; the bottom one takes the colour above.
  auto column = Make(1, 3, {0, 0x01000000 | 0x123456, 0});
  column->FillTransparentColours();
  EXPECT_EQ(Pixels(*column), (std::vector<uint32_t>{0x123456, 0x01123456, 0x123456}));

  // Without a visible neighbour the pixel keeps the colour it had.
  auto alone = Make(1, 1, {0x00ABCDEF});
  alone->FillTransparentColours();
  EXPECT_EQ(Pixels(*alone), (std::vector<uint32_t>{0x00ABCDEF}));
}

TEST(CBitmap32, SmoothEdgesTakesAlphaAroundTransparentPixels) {
  // Each transparent pixel takes 32 from the alpha of its eight neighbours, as long as they have
  // at least 32. Pixel 1 touches one and goes from 0xFF to 0xDF; pixel 3 touches two and ends at
  // 0xBF. The scan changes the image in place, so its order affects the result.
  auto b = Make(4, 3, {0xFF000001, 0xFF000002, 0xFF000003, 0x1F000004,
                       0xFF000005, 0x00000006, 0xFF000007, 0x00000008,
                       0x20000009, 0xFF00000A, 0xFF00000B, 0xFF00000C});
  b->SmoothEdges();
  // Pixels numbered by their low byte: 3, 7 and 11 neighbour both transparent
  // pixels (6 and 8); pixel 4 (alpha 0x1F) keeps its alpha. Pixel 9 drops to
  // 0 on the way and, reached later in the scan, takes 32 more from pixels 5
  // and 10.
  EXPECT_EQ(Pixels(*b), (std::vector<uint32_t>{0xDF000001, 0xDF000002, 0xBF000003, 0x1F000004,
                                               0xBF000005, 0x00000006, 0xBF000007, 0x00000008,
                                               0x00000009, 0xBF00000A, 0xBF00000B, 0xDF00000C}));
}

TEST(CBitmap32, AlphaFromBrightnessOverTheOverlap) {
  // The mask is one column wide, so the right column lies outside the overlap and keeps 0x64 and
  // 0xFF. On the left, brightness 60 replaces alpha 255 with 0x3C, while brightness 255 does not
  // raise 0x10.
  auto b = Make(2, 2, {0xFF112233, 0x64112233, 0x10112233, 0xFF112233});
  auto mask = Make(1, 2, {0xFF1E3C5A,    // (30 + 60 + 90) / 3 = 60
                          0x00FFFFFF});  // 255: own alpha 0x10 stays
  b->AlphaFromBrightness(mask.get());
  EXPECT_EQ(Pixels(*b), (std::vector<uint32_t>{0x3C112233, 0x64112233, 0x10112233, 0xFF112233}));
  CBitmap32 invalid;
  b->AlphaFromBrightness(&invalid);
  b->AlphaFromBrightness(nullptr);
  EXPECT_EQ(b->GetPixelsPtr()[0], 0x3C112233u);
}

TEST(CBitmap32, ResizeIsNearestNeighbourRoundingDown) {
  auto row = Make(3, 1, {1, 2, 3});
  // Target column x reads source column x * 3 / 2 rounded down: 0 gives 0 and 1 gives 1, so the
  // value 3 is dropped.
  row->Resize(2, 1);
  EXPECT_EQ(Pixels(*row), (std::vector<uint32_t>{1, 2}));

  auto square = Make(2, 2, {1, 2, 3, 4});
  // Rows map by y * 2 / 3: rows 0 and 1 read source row 0, and row 2 reads row 1. The new buffer
  // holds 4 * 3 * 4 = 48 bytes.
  square->Resize(4, 3);
  EXPECT_EQ(square->m_byteCount, 48u);
  EXPECT_EQ(Pixels(*square), (std::vector<uint32_t>{1, 1, 2, 2,
                                                    1, 1, 2, 2,
                                                    3, 3, 4, 4}));
  uint32_t* same = square->GetPixelsPtr();
  // Resizing to the current size keeps the same buffer, so pointers taken earlier stay usable.
  square->Resize(4, 3);
  EXPECT_EQ(square->GetPixelsPtr(), same);
  // Sizes of zero, below zero or past the limit are ignored and the image stays as it was, unlike
  // in the constructor, which raises small sides to 1.
  for (auto size : {std::pair{0, 3}, std::pair{4, -1}, std::pair{kMaxImageSide + 1, 1}}) {
    square->Resize(size.first, size.second);
    EXPECT_EQ(square->GetWidth(), 4);
  }
}

TEST(CBitmap32, OpaqueBounds) {
  CBitmap32 clear(4, 4, 0u);
  // The constructor gives opaque pixels, so the alpha has to be cleared by hand to get an image
  // with nothing visible.
  std::memset(clear.GetPixelsPtr(), 0, clear.m_byteCount);
  BitmapRect* r = clear.GetOpaqueBounds();
  // With no visible pixel the rectangle comes back inverted, left 3 past right 0, which tells it
  // apart from real bounds in an image this size.
  EXPECT_EQ((std::vector<int>{r->left, r->top, r->right, r->bottom}), (std::vector<int>{3, 3, 0, 0}));
  // The caller owns the returned rectangle and releases it through MemoryManager, also when the
  // bitmap is invalid.
  MemoryManager::Free(r);

  // Any alpha above 0 counts as visible. Pixels (1, 2) and (3, 0) give left 1, top 0, right 3,
  // bottom 2, so right and bottom are inclusive.
  clear.GetPixelsPtr()[2 * 4 + 1] = 0x01000000;  // (1, 2)
  clear.GetPixelsPtr()[0 * 4 + 3] = 0xFF000000;  // (3, 0)
  r = clear.GetOpaqueBounds();
  EXPECT_EQ((std::vector<int>{r->left, r->top, r->right, r->bottom}), (std::vector<int>{1, 0, 3, 2}));
  MemoryManager::Free(r);

  CBitmap32 invalid;
  r = invalid.GetOpaqueBounds();
  EXPECT_EQ((std::vector<int>{r->left, r->top, r->right, r->bottom}), (std::vector<int>{0, 0, 0, 0}));
  MemoryManager::Free(r);
}

TEST(CBitmap32, ToBitmapSwapsRedAndBlue) {
  // On a little-endian machine 0x80112233 lies in memory as 33 22 11 80; the output has 11 first.
  // FromBitmap reads format 7 with blue first, so a round trip exchanges red and blue.
  auto b = Make(2, 1, {0x80112233, 0xFFAABBCC});
  std::unique_ptr<TBitmap> out(b->ToBitmap());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetFormat(), 7);
  EXPECT_EQ(out->GetWidth(), 2);
  const uint8_t* bytes = static_cast<const uint8_t*>(out->Lock(0, nullptr, nullptr));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x80, 0xAA, 0xBB, 0xCC, 0xFF}));
  CBitmap32 invalid;
  EXPECT_EQ(invalid.ToBitmap(), nullptr);
}

TEST(CBitmap32, FromBitmapFormatsAndOptions) {
  // Format 7: bytes blue, green, red, alpha.
  auto t7 = MakeTBitmap(7, 2, 1, {0x33, 0x22, 0x11, 0x10, 0x66, 0x55, 0x44, 0x00});
  std::unique_ptr<CBitmap32> dropped(CBitmap32::FromBitmap(t7.get(), false, false));
  EXPECT_EQ(Pixels(*dropped), (std::vector<uint32_t>{0xFF112233, 0xFF445566}));
  std::unique_ptr<CBitmap32> kept(CBitmap32::FromBitmapKeepAlpha(t7.get(), false, false));
  EXPECT_EQ(Pixels(*kept), (std::vector<uint32_t>{0x10112233, 0x00445566}));
  // The last constructor argument picks between the two factory behaviours: true keeps the source
  // alpha, false sets it to 255.
  CBitmap32 plain(t7.get(), false, false, true);
  EXPECT_EQ(Pixels(plain), Pixels(*kept));
  CBitmap32 notPlain(t7.get(), false, false, false);
  EXPECT_EQ(Pixels(notPlain), Pixels(*dropped));

  // Format 6: three bytes per pixel.
  auto t6 = MakeTBitmap(6, 2, 1, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44});
  std::unique_ptr<CBitmap32> rgb(CBitmap32::FromBitmap(t6.get(), false, false));
  EXPECT_EQ(Pixels(*rgb), (std::vector<uint32_t>{0xFF112233, 0xFF445566}));
  // Format 6 has no alpha to keep, so this is refused. The factories report failure with an
  // invalid object, not with null, and the caller still owns it.
  std::unique_ptr<CBitmap32> refused(CBitmap32::FromBitmapKeepAlpha(t6.get(), false, false));
  EXPECT_FALSE(refused->IsValid());
  for (int format : {1, 2, 3, 4, 5}) {
    auto other = MakeTBitmap(format, 8, 1, {});
    std::unique_ptr<CBitmap32> c(CBitmap32::FromBitmap(other.get(), false, false));
    EXPECT_FALSE(c->IsValid()) << format;
  }
  std::unique_ptr<CBitmap32> none(CBitmap32::FromBitmap(nullptr, false, false));
  EXPECT_FALSE(none->IsValid());

  // Background removal, and smoothing only together with it.
  auto t = MakeTBitmap(6, 3, 1, {0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  // Smoothing without background removal leaves the image as it is.
  std::unique_ptr<CBitmap32> smoothOnly(CBitmap32::FromBitmap(t.get(), false, true));
  EXPECT_EQ(Pixels(*smoothOnly), (std::vector<uint32_t>{W, R, W}));
  std::unique_ptr<CBitmap32> removed(CBitmap32::FromBitmap(t.get(), true, false));
  EXPECT_EQ(Pixels(*removed), (std::vector<uint32_t>{R & kRgb, R, R & kRgb}));
  // The red pixel touches two removed pixels, so its alpha is 255 - 2 * 32 = 191, or 0xBF.
  std::unique_ptr<CBitmap32> smoothed(CBitmap32::FromBitmap(t.get(), true, true));
  EXPECT_EQ(Pixels(*smoothed), (std::vector<uint32_t>{R & kRgb, 0xBFFF0000, R & kRgb}));
}

TEST(ColourLerp, ChannelsRoundToEven) {
  // Halfway between 0 and 255 is 127.5, which rounds to the even 128, or 0x80. A quarter is 63.75
  // and rounds to 64, or 0x40.
  EXPECT_EQ(Colour_Lerp(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
  EXPECT_EQ(Colour_Lerp(0x102030, 0x302010, 0.0f), 0x102030u);
  EXPECT_EQ(Colour_Lerp(0x102030, 0x302010, 1.0f), 0x302010u);
  // The top byte takes no part and comes out as 0.
  EXPECT_EQ(Colour_Lerp(0xFF000000, 0xFF000000, 0.5f), 0u);
  EXPECT_EQ(Colour_Lerp(0x000000, 0x0000FF, 0.25f), 0x000040u);
}

TEST(CBitmap32, GradientKinds) {
  const uint32_t black = 0x000000, white = 0xFFFFFF;
  auto grey = [](uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; };
  {
    // The fraction is x / width, so the end colour is not reached: 3 / 4 of 255 is 191.25, stored
    // as 191.
    CBitmap32 g(4, 1, black, white, CBitmap32::kGradientHorizontal);
    EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{grey(0), grey(64), grey(128), grey(191)}));
    CBitmap32 redToGreen(2, 1, 0x0000FF, 0x00FF00, CBitmap32::kGradientHorizontal);
    EXPECT_EQ(Pixels(redToGreen), (std::vector<uint32_t>{0xFFFF0000, 0xFF808000}));
  }
  {
    CBitmap32 g(1, 2, black, white, CBitmap32::kGradientVertical);
    EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{grey(0), grey(128)}));
  }
  {
    // The fraction is the distance to the nearer end over half the length, 2.5 here: 1 / 2.5 gives
    // 102 and 2 / 2.5 gives 204.
    CBitmap32 g(5, 1, black, white, CBitmap32::kGradientDoubleHorizontal);
    EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{grey(0), grey(102), grey(204), grey(102), grey(0)}));
    CBitmap32 v(1, 5, black, white, CBitmap32::kGradientDoubleVertical);
    EXPECT_EQ(Pixels(v), Pixels(g));
  }
  {
    // The same fraction, taken from the nearest of the four sides, gives concentric squares.
    CBitmap32 g(5, 5, black, white, CBitmap32::kGradientRectangle);
    const uint32_t e = grey(0), m = grey(102), c = grey(204);
    EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{e, e, e, e, e,
                                               e, m, m, m, e,
                                               e, m, c, m, e,
                                               e, m, m, m, e,
                                               e, e, e, e, e}));
  }
  {
    CBitmap32 g(4, 4, black, white, CBitmap32::kGradientEllipse);
    const uint32_t a = grey(0), c = grey(128);
    EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{a, a, a, a,
                                               a, c, c, a,
                                               a, c, c, a,
                                               a, a, a, a}));
    // Larger ellipse: rings grow towards the centre.
    CBitmap32 big(9, 5, black, white, CBitmap32::kGradientEllipse);
    const uint32_t* p = big.GetPixelsPtr();
    EXPECT_EQ(p[0], grey(0));
    EXPECT_EQ(p[2 * 9 + 4], grey(204));  // centre: ring 2 of 2.5
    // This checks the order, not exact values. One byte is enough, as the three colour channels of
    // a grey are equal.
    EXPECT_LT(p[2 * 9 + 1] & 0xFF, p[2 * 9 + 4] & 0xFF);
  }
  {
    // A kind outside the named ones still gives a valid image, filled with opaque black here.
    CBitmap32 g(2, 2, black, white, 9);
    EXPECT_EQ(Pixels(g), (std::vector<uint32_t>(4, 0xFF000000)));
    CBitmap32 tiny(0, 0, black, white, CBitmap32::kGradientRectangle);
    EXPECT_EQ(Pixels(tiny), (std::vector<uint32_t>{grey(0)}));
  }
}

TEST(CBitmap32, OperationsOnAnInvalidBitmapDoNothing) {
  CBitmap32 b;
  b.RemoveBackground();
  b.FillTransparentColours();
  b.SmoothEdges();
  // Resize must not allocate here, or an invalid bitmap would turn into a valid one with undefined
  // contents.
  b.Resize(3, 3);
  auto other = Make(1, 1, {W});
  b.AlphaFromBrightness(other.get());
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(b.GetPixelsPtr(), nullptr);
  EXPECT_EQ(b.GetWidth(), 0);
}

}  // namespace
