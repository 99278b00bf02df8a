// The JSON text reader's dialect, error codes, nesting limit and the
// difference between reading to the zero and reading a given length. Each
// parsed value is checked through its printed form.
#include "storage/json_tokener.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

#include "storage/json_convert.h"

namespace {

struct Case {
  std::string text;
  int32_t length;     // -1: to the zero
  int32_t error;
  std::string value;  // printed; "" when the parse fails
};

std::string Nested(int arrays) { return std::string(arrays, '[') + std::string(arrays, ']'); }
std::string NestedPrinted(int arrays) {
  std::string text = "[ ]";
  for (int i = 1; i < arrays; ++i) text = "[ " + text + " ]";
  return text;
}

TEST(JsonTokener, DialectAndErrors) {
  const Case cases[] = {
      // literals in any case; a member name in single quotes; comments
      {"{\"a\": TRUE, 'b': False, \"c\": NULL}", -1, 0, "{ \"a\": true, \"b\": false, \"c\": null }"},
      {"{\"a\":1 /* one */, // two\n \"b\":2}", -1, 0, "{ \"a\": 1.000000, \"b\": 2.000000 }"},
      {"'say \"hi\"'", -1, 0, "\"say \\\"hi\\\"\""},
      // trailing commas
      {"[1, 2,]", -1, 0, "[ 1.000000, 2.000000 ]"},
      {"{\"a\": [],}", -1, 0, "{ \"a\": [ ] }"},
      // numbers: every form read whole, the exponent in either case
      {"12345678901", -1, 0, "12345678901.000000"},
      {"1E5", -1, 0, "100000.000000"},
      {"1e5", -1, 0, "100000.000000"},
      {"1e+5", -1, 0, "100000.000000"},
      {"1E+5", -1, 0, "100000.000000"},
      {"-0.5E-3", -1, 0, "-0.000500"},
      {"-2.5e-1", -1, 0, "-0.250000"},
      {"[2E1, 1E-1]", -1, 0, "[ 20.000000, 0.100000 ]"},
      {"-0", -1, 0, "-0.000000"},
      {"99999999999999999999", -1, 0, "100000000000000000000.000000"},
      {"12-3", -1, 0, "12.000000"},
      // escapes: hex digits in either case, no pairing, \u0000 ends the text
      {"\"\\u00e9\"", -1, 0, "\"\xC3\xA9\""},
      {"\"\\u00E9\\uABCD\\uabcd\"", -1, 0, "\"\xC3\xA9\xEA\xAF\x8D\xEA\xAF\x8D\""},
      {"\"\\f\\\"\\\\\\r\\n\"", -1, 0, "\"\\u000c\\\"\\\\\\r\\n\""},
      {"\"\\ud83d\\ude00\"", -1, 0, "\"\xED\xA0\xBD\xED\xB8\x80\""},
      {"\"ab\\u0000cd\"", -1, 0, "\"ab\""},
      {"\"\\/\\b\\t\"", -1, 0, "\"\\/\\b\\t\""},
      {"\"\xE6\x97\xA5\xE6\x9C\xAC\"", -1, 0, "\"\xE6\x97\xA5\xE6\x9C\xAC\""},
      // bytes of no well-formed sequence stand alone: no quote is hidden
      {"[\"\xF0\x9F\x98\x80\", \"\xC0\xA2\", \"\xE0\"]", -1, 0, "[ \"\xF0\x9F\x98\x80\", \"\xC0\xA2\", \"\xE0\" ]"},
      // a member named twice: the last value, last in order
      {"{\"a\":1, \"b\":2, \"a\":3}", -1, 0, "{ \"b\": 2.000000, \"a\": 3.000000 }"},
      // the parse stops after the top-level value
      {"{} trailing", -1, 0, "{ }"},
      {"null", -1, 0, "null"},
      // every error code
      {"123", 3, JSON_TOKENER_LENGTH, ""},
      {"true", 4, JSON_TOKENER_LENGTH, ""},
      {"[1, 2", 5, JSON_TOKENER_LENGTH, ""},
      {Nested(33), -1, JSON_TOKENER_DEPTH, ""},
      {"{\"a\": " + Nested(32) + "}", -1, JSON_TOKENER_DEPTH, ""},
      {"\"abc", -1, JSON_TOKENER_EOF, ""},
      {"{\"ab", -1, JSON_TOKENER_EOF, ""},
      {"[1 /* open", -1, JSON_TOKENER_EOF, ""},  // not the inner 1
      {"+1", -1, JSON_TOKENER_UNEXPECTED, ""},
      {".5", -1, JSON_TOKENER_UNEXPECTED, ""},
      {"", -1, JSON_TOKENER_UNEXPECTED, ""},
      {"[,]", -1, JSON_TOKENER_UNEXPECTED, ""},
      {"nul", -1, JSON_TOKENER_NULL, ""},
      {"nil", -1, JSON_TOKENER_NULL, ""},
      {"tru", -1, JSON_TOKENER_BOOLEAN, ""},
      {"fals", -1, JSON_TOKENER_BOOLEAN, ""},
      {"-", -1, JSON_TOKENER_NUMBER, ""},
      {"[1 2]", -1, JSON_TOKENER_ARRAY, ""},
      {"{1: 2}", -1, JSON_TOKENER_OBJECT_NAME, ""},
      {"{\"a\" 1}", -1, JSON_TOKENER_OBJECT_COLON, ""},
      {"{\"a\": 1 \"b\": 2}", -1, JSON_TOKENER_OBJECT_VALUE, ""},
      {"\"\\u00G9\"", -1, JSON_TOKENER_ESCAPE, ""},
      {"\"\\x\"", -1, JSON_TOKENER_ESCAPE, ""},
      {"/x 1", -1, JSON_TOKENER_COMMENT, ""},
      // depths: 31 and 32 levels parse
      {Nested(31), -1, 0, NestedPrinted(31)},
      {Nested(32), -1, 0, NestedPrinted(32)},
      // to the zero, a literal or number at the end is complete; with a
      // length only what a closing bracket ends is
      {"123", -1, 0, "123.000000"},
      {"123 ", 4, 0, "123.000000"},
      {"[1]", 3, 0, "[ 1.000000 ]"},
      {"[1] and more", 3, 0, "[ 1.000000 ]"},
      {"{\"a\":1,}", 8, 0, "{ \"a\": 1.000000 }"},
  };
  for (const Case& c : cases) {
    JsonTokener tokener;
    json_object* value = JsonTokenerUtf8(&tokener, c.text.c_str(), c.length);
    EXPECT_EQ(tokener.error, c.error) << c.text << " (length " << c.length << ")";
    if (c.error == 0) EXPECT_EQ(JsonText_Print(value), c.value) << c.text;
    else EXPECT_EQ(value, nullptr) << c.text;
    json_object_put(value);
  }
}

// A given length is a hard end: nothing at or after it is read, even where
// the text goes on or a character would run across it.
TEST(JsonTokener, NeverReadsPastTheLength) {
  const std::string text = "\"ab\xE6\x97\xA5\"";
  JsonTokener cut;
  EXPECT_EQ(JsonTokenerUtf8(&cut, text.c_str(), 4), nullptr);
  EXPECT_EQ(cut.error, JSON_TOKENER_LENGTH);
  EXPECT_EQ(cut.position, 4);
  // A lead byte whose sequence would pass the terminating zero.
  JsonTokener lead;
  EXPECT_EQ(JsonTokenerUtf8(&lead, "\"a\xE6", -1), nullptr);
  EXPECT_EQ(lead.error, JSON_TOKENER_EOF);
  EXPECT_EQ(lead.position, 3);
}

// The position tells where a complete value ended, so a caller can find
// trailing characters.
TEST(JsonTokener, PositionStopsAtTheFirstCharacterAfterTheValue) {
  const std::string text = "[1] x";
  JsonTokener tokener;
  json_object* value = JsonTokenerUtf8(&tokener, text.c_str(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(tokener.error, 0);
  EXPECT_EQ(tokener.position, 4);
  json_object_put(value);

  int32_t error = -1;
  json_object* parsed = JsonTokener_Parse("{\"k\": [true, 'v']}", &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(JsonText_Print(parsed), "{ \"k\": [ true, \"v\" ] }");
  json_object_put(parsed);
}

}  // namespace
