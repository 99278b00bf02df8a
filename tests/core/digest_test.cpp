/*
 * Compares digests, checksums, hashes and Base64 text with fixed expected values, or with a second
 * way of computing the same result. MD5 and SHA-1 run as init, update and final on a context, and
 * small helpers turn the finished context into lower-case hex. The CRC-32 and Murmur results are
 * compared directly as 32-bit numbers. Base64 runs in both directions into prefilled buffers, so
 * that a missing terminator or a write past the allowed size shows.
 */
#include "core/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string HexBytes(const uint8_t* p, size_t n) {
  std::string s;
  char buf[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", p[i]);
    s += buf;
  }
  return s;
}

std::string Md5Hex(const std::string& text) {
  Md5Context c;
  Md5Init(&c);
  Md5Update(&c, text.data(), text.size());
  Md5Final(&c);
  return HexBytes(c.digest, 16);
}

// Prints each state word as a number, most significant digit first, so the text does not depend on
// the byte order of the host.
std::string Sha1Words(const Sha1Context& c) {
  std::string s;
  char buf[9];
  for (uint32_t w : c.state) {
    std::snprintf(buf, sizeof buf, "%08x", w);
    s += buf;
  }
  return s;
}

std::string Sha1Hex(const std::string& text) {
  Sha1Context c;
  Sha1Init(&c);
  Sha1Update(&c, text.data(), text.size());
  // EXPECT is needed here: ASSERT leaves by a plain return, which does not compile in a function
  // that returns a string.
  EXPECT_EQ(Sha1Final(&c), 1);
  return Sha1Words(c);
}

// 1000000 bytes are exactly 15625 blocks of 64, so the padding falls in a block of its own.
const std::string kMillionA(1000000, 'a');

}  // namespace

TEST(Md5, StandardVectors) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {kMillionA, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text.substr(0, 20);
}

TEST(Md5, ChunkedUpdatesMatchOneShot) {
  const std::string text = "The quick brown fox jumps over the lazy dog, then again and again and again.";
  // The text has 76 bytes, so it crosses one 64-byte block boundary. Sizes 55 and 56 lie on either
  // side of the padding limit, and 63, 64 and 65 around the block size; 65 fills a block and
  // leaves one byte over within a single update.
  for (size_t chunk : {1u, 3u, 55u, 56u, 63u, 64u, 65u}) {
    Md5Context c;
    Md5Init(&c);
    for (size_t i = 0; i < text.size(); i += chunk) Md5Update(&c, text.data() + i, std::min(chunk, text.size() - i));
    Md5Final(&c);
    EXPECT_EQ(HexBytes(c.digest, 16), Md5Hex(text)) << chunk;
  }
}

TEST(Sha1, StandardVectors) {
  EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Sha1Hex(kMillionA), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // 55, 56 and 64 bytes: the padding fits, just misses, and needs a block of its own.
  EXPECT_EQ(Sha1Hex(std::string(55, 'a')), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
  EXPECT_EQ(Sha1Hex(std::string(56, 'a')), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
  EXPECT_EQ(Sha1Hex(std::string(64, 'a')), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(Sha1, FinalTwiceAndUpdateAfterFinal) {
  Sha1Context c;
  Sha1Init(&c);
  Sha1Update(&c, "abc", 3);
  ASSERT_EQ(Sha1Final(&c), 1);
  EXPECT_EQ(Sha1Final(&c), 1);  // not padded again
  EXPECT_EQ(Sha1Words(c), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Data after the final call cannot join a finished digest; it marks the context as corrupted,
  // and the next final reports 0.
  Sha1Update(&c, "d", 1);
  EXPECT_EQ(c.corrupted, 1);
  EXPECT_EQ(Sha1Final(&c), 0);
}

TEST(Sha1, BitCountOverflowCorrupts) {
  Sha1Context c;
  Sha1Init(&c);
  // The bit count is set 8 below 2^64. One more byte adds 8 bits, the low word wraps to 0 and its
  // carry wraps the high word too.
  c.lengthLow = 0xFFFFFFF8u;
  c.lengthHigh = 0xFFFFFFFFu;
  Sha1Update(&c, "a", 1);
  EXPECT_EQ(c.corrupted, 1);
  EXPECT_EQ(Sha1Final(&c), 0);
}

TEST(Crc32, WithoutFinalInversion) {
  // The register is returned as it stands; inverting it gives the usual CRC-32, so 0xCADBBE3D here
  // is 0x352441C2 there.
  EXPECT_EQ(Crc32_Buffer("abc", 3), 0xCADBBE3Du);
  EXPECT_EQ(~Crc32_Buffer("abc", 3), 0x352441C2u);
  EXPECT_EQ(Crc32_Buffer("123456789", 9), ~0xCBF43926u);
  EXPECT_EQ(Crc32_String("abc"), 0xCADBBE3Du);
  EXPECT_EQ(Crc32_String(""), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
  // The bytes of doubles, as the map key hash takes them.
  const double numbers[] = {1.0, 0.0, -0.0};
  // 0.0 and -0.0 compare equal but differ in the sign bit, so hashing their bytes gives two
  // values.
  const uint32_t expected[] = {0x3807EC16u, 0x9ADD2096u, 0x7765A3B6u};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Crc32_Buffer(&numbers[i], 8), expected[i]) << numbers[i];
}

TEST(Crc32, UpdateChainsAndIgnoresEmptyInput) {
  Crc32_InitTable();
  EXPECT_EQ(Crc32_Update("abc", 0, 0x12345678u), 0x12345678u);
  EXPECT_EQ(Crc32_Update("abc", -1, 0x12345678u), 0x12345678u);
  // No inversion happens between pieces, so the result for "ab" can be passed straight in as the
  // start for "c".
  EXPECT_EQ(Crc32_Update("c", 1, Crc32_Update("ab", 2, 0xFFFFFFFFu)), Crc32_Buffer("abc", 3));
}

// Eight bytes at a time against the bit-by-bit definition, over every
// length and start up to a few words; and the text form that reads a text
// by its length, which stops at a zero byte as the measured form does.
TEST(Crc32, WordsAtATimeMatchTheBitwiseDefinition) {
  const auto bitwise = [](const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      crc ^= p[i];
      // The polynomial is in its reflected form, so bits leave at the low end and the polynomial
      // is mixed in when the bit shifted out was 1.
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc;
  };
  char text[64];
  // Values run from 33 to 122 and are never zero, so a piece ends only at its own terminator. For
  // i = 3, 111 % 90 = 21 gives '6'.
  for (size_t i = 0; i < sizeof text; ++i) text[i] = static_cast<char>('!' + (i * 37) % 90);
  for (size_t start = 0; start < 8; ++start) {
    for (size_t n = 0; start + n < 40; ++n) {
      const auto* p = reinterpret_cast<const uint8_t*>(text + start);
      ASSERT_EQ(Crc32_Buffer(p, static_cast<int64_t>(n)), bitwise(p, n)) << start << " " << n;
      std::string piece(text + start, n);
      ASSERT_EQ(Crc32_Text(piece.c_str(), n), Crc32_String(piece.c_str())) << start << " " << n;
    }
  }
  const char zero[] = "abcdefg\0hijklmnopq";
  // The zero is the eighth of 18 bytes, so it sits at the very end of the first eight-byte word.
  EXPECT_EQ(Crc32_Text(zero, sizeof zero - 1), Crc32_String("abcdefg"));
  // The length does not cap the reading: with 3 given, all eleven characters still count.
  EXPECT_EQ(Crc32_Text("abcdefghijk", 3), Crc32_String("abcdefghijk")) << "read on to the terminator";
}

TEST(Murmur3, PublishedVectors) {
  const struct {
    const char* text;
    int length;
    uint32_t seed;
    uint32_t hash;
  } cases[] = {
      {"", 0, 0, 0},
      {"", 0, 1, 0x514E28B7u},
      {"", 0, 0xFFFFFFFFu, 0x81F16F39u},
      {"\0\0\0\0", 4, 0, 0x2362F9DEu},
      {"a", 1, 0x9747B28Cu, 0x7FA09EA6u},
      {"aa", 2, 0x9747B28Cu, 0x5D211726u},
      {"aaa", 3, 0x9747B28Cu, 0x283E0130u},
      {"aaaa", 4, 0x9747B28Cu, 0x5A97808Au},
      {"abc", 3, 0x9747B28Cu, 0xC84A62DDu},
      {"abcd", 4, 0x9747B28Cu, 0xF0478627u},
      {"Hello, world!", 13, 0x9747B28Cu, 0x24884CBAu},
      {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28Cu, 0x2FA826CDu},
  };
  for (const auto& c : cases) EXPECT_EQ(MurmurHash3_32(c.text, c.length, c.seed), c.hash) << c.text;
}

TEST(StringHash, SeedZeroOverTheBytes) {
  EXPECT_EQ(String_Hash(""), 0u);
  EXPECT_EQ(String_Hash("image_index"), MurmurHash3_32("image_index", 11, 0));
  EXPECT_NE(String_Hash("x"), String_Hash("y"));
  EXPECT_TRUE(String_Equal("abc", "abc"));
  EXPECT_FALSE(String_Equal("abc", "abd"));
  EXPECT_FALSE(String_Equal("abc", "ab"));
}

TEST(Base64, EncodesRfcVectors) {
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    char out[16];
    // Prefilled with a non-zero letter, so the string comparison fails unless the encoder writes
    // the terminator, even for the empty text.
    std::memset(out, 'x', sizeof out);
    Base64_Encode(c.plain, static_cast<int64_t>(std::strlen(c.plain)), out);
    EXPECT_STREQ(out, c.encoded);

    uint8_t back[16];
    std::memset(back, 0xEE, sizeof back);
    const int64_t n = Base64_Decode(c.encoded, back, sizeof back, true);
    EXPECT_EQ(n, static_cast<int64_t>(std::strlen(c.plain)));
    EXPECT_EQ(std::memcmp(back, c.plain, static_cast<size_t>(n) + 1), 0) << c.encoded;  // terminator too
  }
  const uint8_t ff = 0xFF;
  char out[5];
  Base64_Encode(&ff, 1, out);
  // The eight bits split into 111111 and 110000, that is 63 and 48, or '/' and 'w'; two padding
  // signs fill the group.
  EXPECT_STREQ(out, "/w==");
}

TEST(Base64, DecodingStopsAtPaddingOrAForeignCharacter) {
  const struct {
    const char* text;
    const char* plain;
  } cases[] = {
      {"Zm9v*YmFy", "foo"},  // stops at '*', keeps what came before
      {"Zm8=Zm9v", "fo"},    // stops at '='
      {"Zm9vY", "foo"},      // a lone last character gives nothing
      {"Zm9v\nYmFy", "foo"},
      {"Zm9v\xC3\xA9", "foo"},
  };
  for (const auto& c : cases) {
    char out[16];
    const int64_t n = Base64_Decode(c.text, out, sizeof out, true);
    EXPECT_EQ(n, static_cast<int64_t>(std::strlen(c.plain))) << c.text;
    EXPECT_STREQ(out, c.plain);
  }
}

TEST(Base64, OutputSizeCapAndTerminator) {
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(Base64_Decode("Zm9vYmFy", out, 3, true), 2);  // at most size - 1 bytes
  EXPECT_EQ(std::memcmp(out, "fo", 2), 0);
  EXPECT_EQ(out[2], 0xEE);  // no room before the last byte: no terminator

  std::memset(out, 0xEE, sizeof out);
  // Of the 4 bytes, 3 may hold data; only 2 are decoded, so the terminator still fits at index 2.
  EXPECT_EQ(Base64_Decode("Zm8=", out, 4, true), 2);
  EXPECT_EQ(out[2], 0);

  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(Base64_Decode("Zm8=", out, 4, false), 2);
  EXPECT_EQ(out[2], 0xEE);

  EXPECT_EQ(Base64_Decode("Zm9v", out, 0, true), 0);
}
