// The string built-ins: positions in characters from 1, UTF-8 with 16-bit
// code points, the text form of values, and the edge cases of each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "builtins/direct_calls.h"
#include "builtins/string_functions.h"
#include "core/memory_manager.h"
#include "support/value_builders.h"

namespace {

using Strings = BuiltinTest;

// e acute (two bytes) and the euro sign (three bytes).
constexpr const char* kTwoAndThree = "\xC3\xA9\xE2\x82\xAC";

// Results come back as text with a kind prefix, "n:" for a number and "s:" for a string, so one
// table covers both. Several rows pin less obvious rules. string_byte_at gives a signed byte (0xC3
// is 195, read as -61) and holds a far index at the last byte, so 99 in "abc" gives 'c', also 99.
// string_count counts overlapping matches: "aa" is in "aaaa" 3 times. string_replace_all does not
// search its own replacements, or "a" to "aa" would never end.
TEST_F(Strings, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<SValue> args;
    std::string expected;
  };
  Case cases[] = {
      {"string_length", {Str(kTwoAndThree)}, "n:2"},
      {"string_byte_length", {Str(kTwoAndThree)}, "n:5"},
      {"string_char_at", {Str("hello"), Num(0)}, "s:h"},
      {"string_char_at", {Str(kTwoAndThree), Num(2)}, "s:\xE2\x82\xAC"},
      {"string_char_at", {Str("hello"), Num(6)}, "s:"},
      {"string_ord_at", {Str("hello"), Num(9)}, "n:-1"},
      {"string_ord_at", {Str(kTwoAndThree), Num(2)}, "n:8364"},
      {"ord", {Str("")}, "n:0"},
      {"ord", {Str(kTwoAndThree)}, "n:233"},
      {"string_byte_at", {Str(kTwoAndThree), Num(1)}, "n:-61"},
      {"string_byte_at", {Str("abc"), Num(99)}, "n:99"},
      {"string_byte_at", {Str(""), Num(1)}, "n:0"},
      {"string_pos", {Str(""), Str("abc")}, "n:0"},
      {"string_pos", {Str("\xE2\x82\xAC"), Str(kTwoAndThree)}, "n:2"},
      {"string_pos", {Str("lo"), Str("hello")}, "n:4"},
      {"string_count", {Str("aa"), Str("aaaa")}, "n:3"},
      {"string_count", {Str("a"), Str("")}, "n:0"},
      {"string_count", {Str(""), Str("abc")}, "n:0"},
      {"string_copy", {Str("hello"), Num(2), Num(3)}, "s:ell"},
      {"string_copy", {Str("hello"), Num(0), Num(2)}, "s:he"},
      {"string_copy", {Str("hello"), Num(10), Num(2)}, "s:"},
      {"string_copy", {Str("hello"), Num(4), Num(-1)}, "s:"},
      {"string_copy", {Str(kTwoAndThree), Num(2), Num(5)}, "s:\xE2\x82\xAC"},
      {"string_delete", {Str("hello"), Num(2), Num(100)}, "s:h"},
      {"string_delete", {Str("hello"), Num(2), Num(0)}, "s:hello"},
      {"string_delete", {Str("hello"), Num(6), Num(1)}, "s:hello"},
      {"string_delete", {Str(kTwoAndThree), Num(1), Num(1)}, "s:\xE2\x82\xAC"},
      {"string_insert", {Str("XY"), Str("hello"), Num(3)}, "s:heXYllo"},
      {"string_insert", {Str("XY"), Str("hello"), Num(-5)}, "s:XYhello"},
      {"string_insert", {Str("XY"), Str("hello"), Num(100)}, "s:helloXY"},
      {"string_replace", {Str("a-b-c"), Str("-"), Str("+")}, "s:a+b-c"},
      {"string_replace_all", {Str("aaa"), Str("a"), Str("aa")}, "s:aaaaaa"},
      {"string_replace_all", {Str("abc"), Str(""), Str("x")}, "s:abc"},
      {"string_repeat", {Str("ab"), Num(3)}, "s:ababab"},
      {"string_repeat", {Str("ab"), Num(0)}, "s:"},
      {"string_letters", {Str("a1\xC3\xA9 b2")}, "s:ab"},
      {"string_digits", {Str("a1\xC3\xA9 b2")}, "s:12"},
      {"string_lettersdigits", {Str("a1\xC3\xA9 b2")}, "s:a1b2"},
      {"string_lower", {Str("AbC-1")}, "s:abc-1"},
      {"string_upper", {Str("AbC-1")}, "s:ABC-1"},
      {"string_hash_to_newline", {Str("a#b")}, "s:a\r\nb"},
      {"string_hash_to_newline", {Str("a\\#b")}, "s:a\\#b"},
      {"string_hash_to_newline", {Num(2.5)}, "s:2.50"},
      {"chr", {Num(65)}, "s:A"},
      {"chr", {Num(233)}, "s:\xC3\xA9"},
      {"chr", {Num(8364)}, "s:\xE2\x82\xAC"},
      {"chr", {Num(-1)}, "s:\x7F"},
      {"ansi_char", {Num(0x1E9)}, "s:\xE9"},
      {"string_format", {Num(3.14159), Num(3), Num(2)}, "s: 3.14"},
      {"string_format", {Str("as is"), Num(3), Num(2)}, "s:as is"},
      // A number argument is read in its text form.
      {"string_length", {Num(12.5)}, "n:5"},
  };
  // The loop variable is a non-const reference so that the arguments are really moved out; a case
  // can therefore be run just once.
  for (Case& c : cases) EXPECT_EQ(Call(c.name, std::move(c.args)), c.expected) << c.name;
  // Out of range positions and empty strings in the table are ordinary input: none of them may
  // raise a report.
  EXPECT_TRUE(reports.empty());
}

// Whole numbers print without decimals and other numbers with two, so 1/3 becomes 0.33.
TEST_F(Strings, TheTextFormOfValues) {
  EXPECT_EQ(Call("string", {Num(5)}), "s:5");
  EXPECT_EQ(Call("string", {Num(5.5)}), "s:5.50");
  EXPECT_EQ(Call("string", {Num(1.0 / 3)}), "s:0.33");
  EXPECT_EQ(Call("string", {Num(NAN)}), "s:NaN");
  SValue truth = Num(1);
  // Changing the kind of a number value is enough here; the value prints as 1, not as a word.
  truth.kind = VALUE_BOOL;
  EXPECT_EQ(Call("string", {truth}), "s:1");
  SValue undefined = Num(0);
  undefined.kind = VALUE_UNDEFINED;
  EXPECT_EQ(Call("string", {undefined}), "s:undefined");
  const std::string huge = Call("string", {Num(1e300)});
  EXPECT_EQ(huge.substr(0, 3), "s:1");
  // The "s:" prefix, the 301 digits of 1e300 before the point, and ".00". Only the leading digit
  // is compared, since a double does not hold 1e300 exactly.
  EXPECT_EQ(huge.size(), 2 + 301 + 3);
  EXPECT_EQ(huge.substr(huge.size() - 3), ".00");
  // Each row of an array stands in its own braces and is followed by a comma and two spaces, even
  // the last one.
  EXPECT_EQ(Call("string", {NumArray({1, 2})}), "s:{ { 1,2 },  }");
}

// Any width gives the whole text (no fixed buffer).
TEST_F(Strings, FormatPrintsAnyWidth) {
  const std::string wide = Call("string_format", {Num(7), Num(400), Num(1)});
  // The field is the width plus the decimals, 400 + 1 = 401, with the point counted inside it.
  // This is an ASSERT because the substr below would throw on a text shorter than four characters.
  ASSERT_EQ(wide.size(), 2u + 401);
  EXPECT_EQ(wide.substr(wide.size() - 4), " 7.0");
  // A negative width pads on the right: -6 + 1 = -5 gives "-2.5" and one blank.
  EXPECT_EQ(Call("string_format", {Num(-2.5), Num(-6), Num(1)}), "s:-2.5 ");
}

// Positions and counts beyond the 32-bit range are held at its ends: a far
// position is past the end, a huge count takes everything; NaN reads as 0.
TEST_F(Strings, FarPositionsAndCountsAreHeldAtTheRange) {
  struct Case {
    const char* name;
    std::vector<SValue> args;
    std::string expected;
  };
  // The int64 row tells holding from truncation: the low 32 bits of 2^32 + 2 are 2, which would
  // give "b", while the held position is past the end and gives nothing.
  Case cases[] = {
      {"string_char_at", {Str("abc"), Num(3e9)}, "s:"},
      {"string_char_at", {Str("abc"), Num(-3e9)}, "s:a"},
      {"string_char_at", {Str("abc"), Num(NAN)}, "s:a"},
      {"string_char_at", {Str("abc"), MakeInt64((int64_t{1} << 32) + 2)}, "s:"},
      {"string_ord_at", {Str("abc"), Num(3e9)}, "n:-1"},
      {"string_byte_at", {Str("abc"), Num(3e9)}, "n:99"},
      {"string_copy", {Str("hello"), Num(3e9), Num(2)}, "s:"},
      {"string_copy", {Str("hello"), Num(2), Num(3e9)}, "s:ello"},
      {"string_delete", {Str("hello"), Num(2), Num(3e9)}, "s:h"},
      {"string_delete", {Str("hello"), Num(3e9), Num(1)}, "s:hello"},
      {"string_insert", {Str("XY"), Str("hello"), Num(3e9)}, "s:helloXY"},
      {"string_insert", {Str("XY"), Str("hello"), Num(-3e9)}, "s:XYhello"},
  };
  for (Case& c : cases) EXPECT_EQ(Call(c.name, std::move(c.args)), c.expected) << c.name;
  EXPECT_TRUE(reports.empty());
}

// A width no print can make is reported instead of silently giving "".
TEST_F(Strings, FormatReportsAWidthItCannotPrint) {
  EXPECT_EQ(Call("string_format", {Num(1), Num(2147483647), Num(1)}), "s:");
  EXPECT_EQ(Call("string_format", {Num(1), Num(-3e9), Num(0)}), "s:");
  // The reported width includes the decimals: 2147483647 + 1 = 2147483648, which no longer fits 32
  // bits, so the sum must be made in a wider type. In the second call -3e9 is first held at
  // -2147483648 and 0 is added.
  EXPECT_EQ(reports, (std::vector<std::string>{"string_format : width 2147483648 is too large",
                                               "string_format : width -2147483648 is too large"}));
}

TEST_F(Strings, SetByteAtReportsAnIndexBeyondTheEnd) {
  // Only the low byte of the value is stored: 0x158 becomes 0x58, 'X'. Positions count from 1, so
  // 2 is the 'b'.
  EXPECT_EQ(Call("string_set_byte_at", {Str("abc"), Num(2), Num(0x158)}), "s:aXc");
  EXPECT_TRUE(reports.empty());
  const std::vector<std::string> beyond{"string_set_byte_at : index beyond end of string"};
  // Position 4 is one past the last byte of "abc"; the string comes back unchanged.
  EXPECT_EQ(Call("string_set_byte_at", {Str("abc"), Num(4), Num(65)}), "s:abc");
  EXPECT_EQ(reports, beyond);
  runner.Clear();  // shown again, not counted as a repeat
  // Position 0, before the first byte, is refused with the same message, although string_char_at
  // takes 0 as the first character.
  EXPECT_EQ(Call("string_set_byte_at", {Str("abc"), Num(0), Num(65)}), "s:abc");
  EXPECT_EQ(reports, beyond);
}

// Case mapping follows the user's locale, taken while the call runs.
TEST_F(Strings, CaseMappingUsesTheUsersLocale) {
  const char* saved = std::getenv("LC_ALL");
  // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
  // After that, saved serves only to tell a set variable from an unset one.
  const std::string restore = saved != nullptr ? saved : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(Call("string_upper", {Str("\xC3\xA9t\xC3\xA9")}), "s:\xC3\x89T\xC3\x89");
  EXPECT_EQ(Call("string_lower", {Str("\xC3\x89T\xC3\x89")}), "s:\xC3\xA9t\xC3\xA9");
  // Changing the variable between two calls must take effect on the next one. In the "C" locale
  // only ASCII letters are mapped, so the accented letter stays as it is while 't' becomes 'T'.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Call("string_upper", {Str("\xC3\xA9t")}), "s:\xC3\xA9T");
  // The environment belongs to the whole process, so later tests would inherit the change. The
  // checks above are EXPECTs, which do not leave the test on failure, so this restore is still
  // reached.
  if (saved != nullptr) {
    setenv("LC_ALL", restore.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

TEST_F(Strings, OrdAndTheNewTextHelper) {
  // Null is accepted and gives 0, like the empty string in the table above.
  EXPECT_EQ(Direct_Ord(nullptr), 0);
  // Only the first character counts: E2 82 AC decodes to 0x20AC, 8364, and the "!" is ignored.
  EXPECT_EQ(Direct_Ord("\xE2\x82\xAC!"), 8364);
  SValue array = NumArray({1.5});
  // The text is a new allocation owned by the caller and released with VD_FREE; the array stays
  // the caller's too and is freed separately.
  char* text = Value_ToNewText(&array);
  EXPECT_STREQ(text, "{ { 1.50 },  }");
  VD_FREE(text);
  Value_Free(&array);
}

}  // namespace
