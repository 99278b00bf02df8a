// Buffer region operations: the general region copy with its grow and wrap
// rules, copies between buffers, extraction, fill placement and gaps, the
// digests and base64 of regions against the published vectors, and the
// pixels of surfaces through the renderer's entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/render_link.h"
#include "storage/buffer.h"
#include "support/fake_renderer.h"
#include "support/value_builders.h"

namespace buffer_region_test {

namespace {

// A buffer holding the bytes of the text (its size the text's length),
// counted as fully used.
std::unique_ptr<Buffer_Standard> Holding(int type, const std::string& bytes, int32_t alignment = 1) {
  auto buffer = std::make_unique<Buffer_Standard>(static_cast<int32_t>(bytes.size()), type, alignment);
  if (!bytes.empty()) std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
  return buffer;
}

std::string Bytes(Buffer_Standard& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), static_cast<size_t>(buffer.GetSize()));
}

std::string Text(const SValue& value) {
  const char* text = Value_Kind(&value) == VALUE_STRING ? Value_GetText(&value) : nullptr;
  return text != nullptr ? text : "<none>";
}

TEST(BufferRegion, CopyRegionGrowsWrapsAndCuts) {
  // The source is "ABCDEFGH"; the destination starts as dots and, where it
  // is used, as fully used. Flags: g grow, d destination wraps, s source
  // wraps.
  const struct {
    const char* what;
    int32_t sourceSize;
    int32_t destinationSize;
    int32_t sourceOffset, count, destinationOffset;
    bool grow, destinationWraps, sourceWraps;
    int32_t result;
    const char* after;  // the destination afterwards
  } cases[] = {
      {"plain", 8, 8, 0, 3, 2, false, false, false, 5, "..ABC..."},
      {"negative count: the whole source", 4, 8, 0, -1, 0, false, false, false, 4, "ABCD...."},
      {"fixed source: cut at its end", 8, 8, 4, 6, 0, false, false, false, 4, "EFGH...."},
      {"wrapping source: on at its start", 8, 8, 4, 6, 0, false, false, true, 6, "EFGHAB.."},
      {"wrapping source repeats itself", 3, 8, 1, 7, 0, false, false, true, 7, "BCABCAB."},
      {"wrapping source offset taken in", 8, 4, -3, 2, 0, false, false, true, 2, "FG.."},
      {"source offset past the end: the last byte", 8, 4, 100, 5, 0, false, false, false, 1, "H..."},
      {"fixed destination: cut at its end", 10, 6, 0, 10, 4, false, false, false, 6, "....AB"},
      {"fixed destination: offset at its end", 8, 6, 0, 2, 6, false, false, false, -1, "......"},
      {"fixed destination: negative offset from 0", 8, 4, 0, 2, -5, false, false, false, 2, "AB.."},
      {"wrapping destination: on at its start", 10, 6, 0, 10, 4, false, true, false, 2, "IJEFGH"},
      {"wrapping destination offset taken in", 8, 6, 0, 2, -1, false, true, false, 1, "B....A"},
      {"growing destination", 10, 6, 0, 10, 4, true, false, false, 14, "....ABCDEFGHIJ"},
      {"growing destination, negative offset", 8, 2, 0, 3, -4, true, false, false, 3, "ABC"},
      {"growing and wrapping source", 2, 2, 1, 5, 0, true, false, true, 5, "BABAB"},
      {"count 0 copies nothing", 8, 4, 0, 0, 1, false, false, false, 1, "...."},
  };
  const std::string alphabet = "ABCDEFGHIJ";
  for (const auto& c : cases) {
    auto destination = Holding(eBuffer_Fixed, std::string(static_cast<size_t>(c.destinationSize), '.'));
    const std::string source = alphabet.substr(0, static_cast<size_t>(c.sourceSize));
    const int32_t result =
        Buffer_CopyRegion(destination.get(), reinterpret_cast<const uint8_t*>(source.data()), c.sourceSize,
                          c.sourceOffset, c.count, c.destinationOffset, c.grow, c.destinationWraps, c.sourceWraps);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(Bytes(*destination), c.after) << c.what;
    EXPECT_LE(destination->GetUsedSize(), destination->GetSize()) << c.what;
  }
  // What cannot be copied at all.
  auto empty = std::make_unique<Buffer_Standard>(0, eBuffer_Fixed, 1);
  const uint8_t byte = 1;
  EXPECT_EQ(Buffer_CopyRegion(empty.get(), &byte, 1, 0, 1, 0, false, true, false), -1);
  EXPECT_EQ(Buffer_CopyRegion(nullptr, &byte, 1, 0, 1, 0, true, false, false), -1);
  EXPECT_EQ(Buffer_CopyRegion(empty.get(), &byte, 0, 0, 1, 0, true, false, false), -1);
  // Growth past what a buffer can hold copies nothing and allocates nothing.
  EXPECT_EQ(Buffer_CopyRegion(empty.get(), &byte, 1, 0, 1, INT32_MAX - 1, true, false, false), -1);
  EXPECT_EQ(empty->GetSize(), 0);
}

TEST(BufferRegion, CopyRegionRaisesTheUsedSizeOverWhatItCopied) {
  Buffer_Standard grow;  // empty: size 0, nothing used
  const std::string bytes = "0123456789";
  const auto* source = reinterpret_cast<const uint8_t*>(bytes.data());
  Buffer_CopyRegion(&grow, source, 10, 0, 4, 2, true, false, false);
  EXPECT_EQ(grow.GetSize(), 6);
  EXPECT_EQ(grow.GetUsedSize(), 6);
  Buffer_Standard wrap(6, eBuffer_Wrap, 1);
  wrap.m_usedSize = 0;
  Buffer_CopyRegion(&wrap, source, 10, 0, 3, 4, false, true, false);
  EXPECT_EQ(wrap.GetUsedSize(), 6);  // the chunk up to the end, then one byte at the start
}

TEST(BufferRegion, CopyMemoryRegionHasNoGrowth) {
  char destination[5] = "....";
  const std::string source = "ABCDEFGH";
  auto copy = [&](int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool destinationWraps,
                  bool sourceWraps) {
    std::memcpy(destination, "....", 4);
    return Buffer_CopyMemoryRegion(reinterpret_cast<uint8_t*>(destination), 4,
                                   reinterpret_cast<const uint8_t*>(source.data()), 8, sourceOffset, count,
                                   destinationOffset, destinationWraps, sourceWraps);
  };
  EXPECT_EQ(copy(0, -1, -2, false, false), 4);
  EXPECT_STREQ(destination, "ABCD");
  EXPECT_EQ(copy(6, 4, 1, true, true), 1);
  EXPECT_STREQ(destination, "BGHA");
  EXPECT_EQ(Buffer_CopyMemoryRegion(reinterpret_cast<uint8_t*>(destination), 0,
                                    reinterpret_cast<const uint8_t*>(source.data()), 8, 0, 1, 0, false, false),
            -1);
}

TEST(BufferRegion, CopyBetweenBuffersFollowsTheirTypes) {
  const struct {
    int sourceType, destinationType;
    int32_t destinationSize;
    const char* after;
  } cases[] = {
      // 6 bytes from offset 4 of an 8-byte source, into offset 0.
      {eBuffer_Wrap, eBuffer_Fixed, 8, "EFGHAB.."},
      {eBuffer_Fixed, eBuffer_Fixed, 8, "EFGH...."},
      {eBuffer_Fixed, eBuffer_Grow, 2, "EFGH"},
      {eBuffer_Wrap, eBuffer_Wrap, 4, "ABGH"},
  };
  for (const auto& c : cases) {
    auto source = Holding(c.sourceType, "ABCDEFGH");
    auto destination = Holding(c.destinationType, std::string(static_cast<size_t>(c.destinationSize), '.'));
    source->Copy(4, 6, destination.get(), 0);
    EXPECT_EQ(Bytes(*destination), c.after) << c.sourceType << " -> " << c.destinationType;
    EXPECT_EQ(source->Tell(), 0);
  }
  // A fixed destination of size 0 grows as well.
  auto source = Holding(eBuffer_Fixed, "ABC");
  Buffer_Standard empty(0, eBuffer_Fixed, 1);
  source->Copy(0, -1, &empty, 1);
  EXPECT_EQ(Bytes(empty), std::string("\0ABC", 4));
}

TEST(BufferRegion, ExtractRegionClampsOrWraps) {
  auto buffer = Holding(eBuffer_Wrap, "ABCDEF");
  const struct {
    int32_t offset, size;
    bool wraps;
    const char* region;
  } cases[] = {
      {2, 3, false, "CDE"},   {-4, 2, false, "AB"},  {6, 3, false, "F"},     {40, -1, false, "F"},
      {3, -1, false, "DEF"},  {4, 5, true, "EFABC"}, {-1, 8, true, "FABCDEFA"}, {1, -1, true, "BCDEFA"},
  };
  for (const auto& c : cases) {
    uint8_t* bytes = nullptr;
    int32_t length = -1;
    ASSERT_TRUE(buffer->ExtractRegion(&bytes, &length, c.offset, c.size, c.wraps));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length)), c.region)
        << c.offset << "," << c.size << "," << c.wraps;
    MemoryManager::Free(bytes);
  }
  EXPECT_FALSE(buffer->ExtractRegion(nullptr, nullptr, 0, 1, false));
}

// The buffer's bytes as hexadecimal pairs.
std::string Hex(Buffer_Standard& buffer) {
  std::string out;
  char pair[3];
  for (int32_t i = 0; i < buffer.GetSize(); ++i) {
    std::snprintf(pair, sizeof pair, "%02x", buffer.GetData()[i]);
    out += pair;
  }
  return out;
}

TEST(BufferRegion, FillPlacesElementsByAlignmentOrStrideAndZeroesGaps) {
  const struct {
    const char* what;
    int type;
    int32_t alignment, size;
    double value;
    int32_t offset, length, stride;
    bool zeroGaps;
    const char* after;
  } cases[] = {
      {"u32, alignment 1: the rest too short", eBuffer_U32, 1, 12, 0x04030201, 0, 10, -1, true,
       "0102030401020304ffffffff"},
      {"u8, alignment 4: gaps zeroed", eBuffer_U8, 4, 12, 7, 0, 10, -1, true, "070000000700000007 00ffff"},
      {"u8, alignment 8", eBuffer_U8, 8, 20, 7, 0, 20, -1, true, "0700000000000000070000000000000007000000"},
      {"u16, alignment 8, gaps kept", eBuffer_U16, 8, 12, 0x0201, 0, -1, -1, false, "0102ffffffffffff0102ffff"},
      {"from offset 1, alignment 4", eBuffer_U8, 4, 8, 9, 1, -1, -1, true, "ff00000009000000"},
      {"offset outside: nothing", eBuffer_U8, 1, 4, 9, 4, 2, -1, true, "ffffffff"},
      {"stride 3", eBuffer_U8, 4, 8, 5, 0, 8, 3, true, "050000050000 05 00"},
      {"an element longer than the stride is cut", eBuffer_U32, 1, 6, 0x04030201, 0, 6, 2, true, "010201020102"},
      {"u32 beyond the signed range", eBuffer_U32, 4, 4, 4294967294.0, 0, 4, -1, true, "feffffff"},
      {"f16 is refused", eBuffer_F16, 1, 4, 1, 0, 4, -1, true, "ffffffff"},
  };
  for (const auto& c : cases) {
    auto buffer = Holding(eBuffer_Fixed, std::string(static_cast<size_t>(c.size), '\xff'), c.alignment);
    SValue value = MakeReal(c.value);
    buffer->Fill(c.offset, c.length, c.type, &value, c.stride, c.zeroGaps);
    std::string expected = c.after;
    expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
    EXPECT_EQ(Hex(*buffer), expected) << c.what;
    EXPECT_EQ(buffer->Tell(), 0) << c.what;
  }
}

TEST(BufferRegion, FillWrapsTextsAndRaisesTheUsedSize) {
  // A wrap buffer continues at its start.
  auto wrap = Holding(eBuffer_Wrap, "......");
  TestValue text("ab");
  wrap->Fill(4, 5, eBuffer_Text, text.get(), -1, true);
  EXPECT_EQ(Bytes(*wrap), "ab..ab");
  // A string element keeps its terminator.
  auto fixed = Holding(eBuffer_Fixed, "........");
  fixed->Fill(0, -1, eBuffer_String, text.get(), -1, true);
  EXPECT_EQ(Bytes(*fixed), std::string("ab\0ab\0..", 8));
  // Every byte passed counts as used, written or not.
  Buffer_Standard grow(16, eBuffer_Grow, 4);
  grow.m_usedSize = 0;
  SValue one = MakeReal(1);
  grow.Fill(2, 7, eBuffer_U8, &one, -1, false);
  EXPECT_EQ(grow.GetUsedSize(), 9);
  // A buffer of size 0 is left alone.
  Buffer_Standard empty;
  empty.Fill(0, -1, eBuffer_U8, &one, -1, true);
  EXPECT_EQ(empty.GetSize(), 0);
}

// Digests over a buffer holding the text in the middle of other bytes, so
// that the region (not the whole buffer) is what is hashed.
std::string Digest(bool sha1, const std::string& text) {
  auto buffer = Holding(eBuffer_Fixed, "xx" + text + "yy");
  TestValue out;
  if (sha1) {
    buffer->SHA1(out.get(), 2, static_cast<int32_t>(text.size()));
  } else {
    buffer->MD5(out.get(), 2, static_cast<int32_t>(text.size()));
  }
  return Text(out.value);
}

TEST(BufferRegion, DigestsOfRegionsGiveThePublishedVectors) {
  // RFC 1321's test suite.
  EXPECT_EQ(Digest(false, ""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Digest(false, "a"), "0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(Digest(false, "abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Digest(false, "message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(Digest(false, "abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
  EXPECT_EQ(Digest(false, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            "d174ab98d277d9f5a5611c2c9f419d9f");
  std::string digits;
  for (int i = 0; i < 8; ++i) digits += "1234567890";
  EXPECT_EQ(Digest(false, digits), "57edf4a22be3c955ac49da2e2107b67a");
  // RFC 3174's tests 1, 2 and 4, and test 3 (a million "a") by fill.
  EXPECT_EQ(Digest(true, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Digest(true, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  std::string test4;
  for (int i = 0; i < 10; ++i) test4 += "0123456701234567012345670123456701234567012345670123456701234567";
  EXPECT_EQ(Digest(true, test4), "dea356a2cddd90c7a7ecedc5ebb563934f460452");
  Buffer_Standard million(1000000, eBuffer_Fixed, 1);
  SValue a = MakeReal('a');
  million.Fill(0, -1, eBuffer_U8, &a, -1, true);
  TestValue out;
  million.SHA1(out.get(), 0, -1);
  EXPECT_EQ(Text(out.value), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(BufferRegion, DigestRegionsCoverTheWholeBufferOrWrap) {
  // Size -1 covers every byte, not only the used part.
  Buffer_Standard grow(3, eBuffer_Grow, 1);
  std::memcpy(grow.GetData(), "abc", 3);
  grow.m_usedSize = 1;
  TestValue md5;
  grow.MD5(md5.get(), 0, -1);
  EXPECT_EQ(Text(md5.value), "900150983cd24fb0d6963f7d28e17f72");
  // A wrap buffer takes "bc" then "a" again: the digest of "bca".
  auto wrap = Holding(eBuffer_Wrap, "abc");
  TestValue wrapped, expected;
  wrap->MD5(wrapped.get(), 4, 3);
  auto plain = Holding(eBuffer_Fixed, "bca");
  plain->MD5(expected.get(), 0, -1);
  EXPECT_EQ(Text(wrapped.value), Text(expected.value));
  // A fixed buffer clamps the offset: from the last byte.
  TestValue last;
  plain->SHA1(last.get(), 10, 5);
  EXPECT_EQ(Text(last.value), Digest(true, "a"));
  // Nothing for a buffer of size 0.
  Buffer_Standard empty;
  TestValue untouched;
  empty.MD5(untouched.get(), 0, -1);
  EXPECT_EQ(Value_Kind(untouched.get()), VALUE_UNDEFINED);
}

TEST(BufferRegion, Base64OfRegionsAndTheDecodeSize) {
  // RFC 4648's vectors, each a region of one buffer.
  auto buffer = Holding(eBuffer_Fixed, "foobar");
  const char* encoded[] = {"Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
  for (int32_t n = 1; n <= 6; ++n) {
    TestValue out;
    buffer->Base64Encode(out.get(), 0, n);
    EXPECT_EQ(Text(out.value), encoded[n - 1]) << n;
  }
  TestValue empty;
  buffer->Base64Encode(empty.get(), 3, 0);
  EXPECT_EQ(Text(empty.value), "");
  // Decoding gives 3L/4 + 4 bytes, the zero tail included, and stops at '='.
  const struct {
    const char* text;
    const char* bytes;
    size_t size;
  } decodes[] = {
      {"Zm9v", "foo\0\0\0\0", 7},
      {"Zg==", "f\0\0\0\0\0\0", 7},
      {"Zm9vYmFy", "foobar\0\0\0\0", 10},
      {"", "\0\0\0\0", 4},
      {"Zm!9v", "f\0\0\0\0\0\0", 7},
  };
  for (const auto& d : decodes) {
    Buffer_Standard decoded;
    ASSERT_TRUE(decoded.Base64Decode(d.text, 0, -1)) << d.text;
    EXPECT_EQ(Bytes(decoded), std::string(d.bytes, d.size)) << d.text;
  }
  // The decoded bytes re-encoded are longer than the text.
  Buffer_Standard foo;
  foo.Base64Decode("Zm9v", 0, -1);
  TestValue again;
  foo.Base64Encode(again.get(), 0, -1);
  EXPECT_EQ(Text(again.value), "Zm9vAAAAAA==");
  // Into an existing buffer at an offset, by its own rules; no text: false.
  auto fixed = Holding(eBuffer_Fixed, "......");
  EXPECT_TRUE(fixed->Base64Decode("Zm9v", 4, 3));
  EXPECT_EQ(Bytes(*fixed), "....fo");
  EXPECT_FALSE(fixed->Base64Decode(nullptr, 0, -1));
}

// A surface of the stand-in renderer: 2 x 2 pixels (id 0 only) with pixels
// 1..16 as bytes.
struct FakeSurfaces {
  FakeSurfaces() {
    FakeRenderer::Surface& s = renderer.surfaces[0];
    s.width = s.height = 2;
    for (int i = 0; i < 16; ++i) s.pixels.push_back(static_cast<uint8_t>(i + 1));
  }
  const std::vector<uint8_t>& Pixels() { return renderer.surfaces[0].pixels; }
  FakeRenderer renderer;
};

TEST(BufferRegion, SurfacePixelsGoByRowsWithTheModulo) {
  FakeSurfaces surfaces;
  Buffer_Standard twenty(20, eBuffer_Fixed, 1);
  twenty.GetSurface(0, 0, 0, 4);
  const std::vector<uint8_t> rows(twenty.GetData(), twenty.GetData() + 20);
  EXPECT_EQ(rows, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16}));
  // One byte short, a negative offset, a surface that does not exist: left alone.
  Buffer_Standard nineteen(19, eBuffer_Fixed, 1);
  nineteen.GetSurface(0, 0, 0, 4);
  nineteen.GetSurface(0, 0, -1, 0);
  nineteen.GetSurface(5, 0, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(nineteen.GetData(), nineteen.GetData() + 19), std::vector<uint8_t>(19, 0));
  // Setting takes 16 bytes from the offset, rows without gaps.
  twenty.SetSurface(0, 4, 99);
  const std::vector<uint8_t> written(rows.begin() + 4, rows.end());
  EXPECT_EQ(surfaces.Pixels(), written);
  twenty.SetSurface(0, 5, 0);
  twenty.SetSurface(0, -4, 0);
  EXPECT_EQ(surfaces.Pixels(), written) << "nothing written";
}

}  // namespace
}  // namespace buffer_region_test
