/*
 * Pins how UTF-8 text is encoded, decoded, measured, compared and searched. Characters are 16-bit
 * values, so an encoded sequence has at most three bytes. Lengths and limits count characters,
 * while the search results are pointers into the bytes. The tests share no state; each calls the
 * functions on literals.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Utf8, EncodeAndDecodeRoundTrip) {
  // The values sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800. 0x20AC
  // splits into 2, 0x02 and 0x2C, giving E2 82 AC.
  const struct {
    uint16_t c;
    const char* bytes;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
  };
  for (const auto& c : cases) {
    const int length = static_cast<int>(std::strlen(c.bytes));
    EXPECT_EQ(Utf8_EncodedLength(c.c), length) << c.c;
    char out[4] = {};
    char* cursor = out;
    Utf8_EncodeAdvance(&cursor, c.c);
    EXPECT_EQ(cursor - out, length);
    EXPECT_EQ(std::memcmp(out, c.bytes, static_cast<size_t>(length)), 0) << c.c;

    EXPECT_EQ(Utf8_Decode(c.bytes), c.c);
    const char* read = c.bytes;
    EXPECT_EQ(Utf8_DecodeAdvance(&read), c.c);
    EXPECT_EQ(read, c.bytes + length);
  }
  char out[2] = {'x', 'x'};
  char* cursor = out;
  Utf8_EncodeAdvance(&cursor, 0);  // the terminator
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(cursor, out + 1);
}

TEST(Utf8, FourByteLeadReadsAsThreeBytes) {
  const char* text = "\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8_Decode(text), 0x07D8);  // (0xF0 & 0x0F) << 12 | 0x1F << 6 | 0x18
  const char* cursor = text;
  Utf8_DecodeAdvance(&cursor);
  EXPECT_EQ(cursor, text + 3);
}

TEST(Utf8, SequenceCutShortStopsAtTheTerminator) {
  const char text[] = "\xE2\x82\0\x41";
  const char* cursor = text;
  // The missing third byte adds nothing: 2 << 12 | 2 << 6 is 0x2080. The cursor stays on the
  // terminator, so a caller's loop ends there and does not reach the 0x41 behind it.
  EXPECT_EQ(Utf8_DecodeAdvance(&cursor), 0x2080);
  EXPECT_EQ(cursor, text + 2);
  EXPECT_EQ(Utf8_Length(text), 1);
  EXPECT_EQ(Utf8_Length("\xC3"), 1);
}

TEST(Utf8, LengthCountsCharacters) {
  EXPECT_EQ(Utf8_Length(""), 0);
  EXPECT_EQ(Utf8_Length("abc"), 3);
  EXPECT_EQ(Utf8_Length("\xC3\xA9\xE2\x82\xAC"), 2);  // a two-byte and a three-byte character
}

// Case is ignored only when deciding equality. The sign comes from the raw characters: a against B
// gives 97 - 66 = 31, where a folded comparison would give -1.
TEST(Utf8, CompareIgnoresAsciiCase) {
  EXPECT_EQ(Utf8_Compare("Options.INI", "options.ini"), 0);
  EXPECT_EQ(Utf8_Compare("", ""), 0);
  EXPECT_LT(Utf8_Compare("abc", "abcd"), 0);
  EXPECT_GT(Utf8_Compare("abcd", "ABC"), 0);
  EXPECT_LT(Utf8_Compare("abc", "abd"), 0);
  // The difference is taken without case mapping.
  EXPECT_EQ(Utf8_Compare("a", "B"), 'a' - 'B');
  // Only ASCII letters fold.
  EXPECT_EQ(Utf8_Compare("\xC3\xA9", "\xC3\x89"), 0xE9 - 0xC9);
}

TEST(Utf8, CompareNIsExactForAtMostNCharacters) {
  EXPECT_EQ(Utf8_CompareN("abcdef", "abcxyz", 3), 0);
  EXPECT_EQ(Utf8_CompareN("abcdef", "abcxyz", 4), 'd' - 'x');
  // The shorter text counts as 0 at its end, so the difference is 0 - 'c'.
  EXPECT_EQ(Utf8_CompareN("ab", "abc", 5), -'c');
  EXPECT_EQ(Utf8_CompareN("ab", "ab", 5), 0);
  EXPECT_NE(Utf8_CompareN("A", "a", 1), 0);
  // One character is three bytes here, so x and y are not reached.
  EXPECT_EQ(Utf8_CompareN("\xE2\x82\xACx", "\xE2\x82\xACy", 1), 0);
  EXPECT_EQ(Utf8_CompareN("x", "y", 0), 0);
}

TEST(Utf8, FindSubstring) {
  const char* text = "hello world";
  EXPECT_EQ(Utf8_FindSubstring(text, "world"), text + 6);
  EXPECT_EQ(Utf8_FindSubstring(text, "o"), text + 4);
  EXPECT_EQ(Utf8_FindSubstring(text, "worlds"), nullptr);
  EXPECT_EQ(Utf8_FindSubstring(text, ""), text);
  // An empty text has no match even for an empty pattern, though a text with characters matches it
  // at its start.
  EXPECT_EQ(Utf8_FindSubstring("", ""), nullptr);
  EXPECT_EQ(Utf8_FindSubstring("", "a"), nullptr);
  const char* multi = "\xC3\xA9\xE2\x82\xACx\xE2\x82\xAC";
  EXPECT_EQ(Utf8_FindSubstring(multi, "\xE2\x82\xAC"), multi + 2);
  EXPECT_EQ(Utf8_FindSubstring(multi, "x\xE2\x82\xAC"), multi + 5);
}

TEST(Utf8, FindLastOfEitherFindsTheLastMatchOrTheTerminator) {
  const char* path = "dir\\sub/f\xC3\xA9.tar.gz";
  EXPECT_EQ(Utf8_FindLastOfEither(path, '/', '\\'), path + 7);
  EXPECT_EQ(Utf8_FindLastOfEither(path, '.', '.'), path + 15);
  EXPECT_EQ(Utf8_FindLastOfEither(path, 0xE9, 'x'), path + 9);  // the two-byte character itself
  EXPECT_EQ(Utf8_FindLastOfEither(path, '#', '#'), nullptr);
  // Searching for 0 finds the terminator, which gives the end of the text instead of null.
  EXPECT_EQ(Utf8_FindLastOfEither(path, 0, '#'), path + std::strlen(path));
  EXPECT_EQ(Utf8_FindLastOfEither(nullptr, '/', '/'), nullptr);
}
