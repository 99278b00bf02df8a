// The conversions, number text and comparisons of primitives against the
// case tables in fixtures/conversions.json (expected values from a
// JavaScript engine; rows marked with a rule hold the library's own value).
#include "core/js_convert.h"

#include <json-c/json.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "js_fixture.h"
#include "jsobjects/js_internal.h"

namespace js_convert_test {

namespace {

// Feeds the rows of the JSON case tables through the library's conversions and comparisons and
// compares the results, with hand-written cases for value kinds and buffer sizes beside them.
// Fixture loads the file on first use and keeps it for the whole run; Table, FieldText and Member
// hand out borrowed pointers into it, which callers must not release. Typed and ParseNumber turn
// table entries into values and doubles, and SameNumber decides equality where == is too weak.
// Strings made for a row are freed at the end of that row.
json_object* Fixture() {
  // The deleter gives the tree back to json-c at program exit. When the file cannot be read the
  // pointer stays null, and every Table call then returns null.
  static std::unique_ptr<json_object, int (*)(json_object*)> s_root(
      json_object_from_file(VD_JSOBJECTS_FIXTURES "/conversions.json"), &json_object_put);
  return s_root.get();
}

// Null stands for an unreadable file as well as a missing table, so callers assert on it before
// they loop.
json_object* Table(const char* name) {
  json_object* table = nullptr;
  if (Fixture() == nullptr || !json_object_object_get_ex(Fixture(), name, &table)) return nullptr;
  return table;
}

// The text belongs to the row and lives only as long as it does. A field that is not a string
// comes back as its JSON text, so a boolean true reads as "true"; a missing field reads as "".
const char* FieldText(json_object* row, const char* name) {
  json_object* field = nullptr;
  return json_object_object_get_ex(row, name, &field) ? json_object_get_string(field) : "";
}

// A missing field and a JSON null both give a null pointer, which json-c uses for null values.
json_object* Member(json_object* row, const char* name) {
  json_object* field = nullptr;
  json_object_object_get_ex(row, name, &field);
  return field;
}

// JSON has no NaN or infinities, so the tables spell them as text. All else goes to strtod, which
// keeps the sign of "-0" and so yields negative zero.
double ParseNumber(const std::string& text) {
  if (text == "NaN") return std::nan("");
  if (text == "Infinity") return INFINITY;
  if (text == "-Infinity") return -INFINITY;
  return std::strtod(text.c_str(), nullptr);
}

// The same number, NaN equal to NaN and -0 apart from +0.
bool SameNumber(double a, double b) {
  // NaN compares unequal to itself, so it is settled first; == then treats both zeros as equal,
  // which is why the sign bit is compared too.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// A typed table value: ["n", "1.5"], ["s", "text"], ["b", true], ["u"], ["z"].
SValue Typed(json_object* typed) {
  const std::string tag = json_object_get_string(json_object_array_get_idx(typed, 0));
  // ["u"] and ["z"] have one entry only, so their payload stays null and must not be read. A value
  // tagged "s" owns a new string that the caller frees.
  json_object* payload = json_object_array_length(typed) > 1 ? json_object_array_get_idx(typed, 1) : nullptr;
  if (tag == "n") return Num(ParseNumber(json_object_get_string(payload)));
  if (tag == "s") return Str(json_object_get_string(payload));
  if (tag == "b") return Bool(json_object_get_boolean(payload));
  if (tag == "z") return Null();
  return Undefined();
}

// Copied into a std::string because json-c keeps the returned buffer inside the row object.
std::string RowText(json_object* row) {
  std::string text = json_object_to_json_string_ext(row, JSON_C_TO_STRING_PLAIN);
  return text;
}

}  // namespace

// An empty table would let the row loops of the other tests pass without checking anything, so
// each table must have at least one row.
TEST(JSConvert, TheCaseTablesAreThere) {
  ASSERT_NE(Fixture(), nullptr) << "fixtures/conversions.json could not be read";
  for (const char* name : {"string_to_number", "to_int32", "to_uint32", "to_boolean", "relational", "equality",
                           "number_to_text", "shortest_digits"})
    EXPECT_GT(Table(name) != nullptr ? json_object_array_length(Table(name)) : 0u, 0u) << name;
}

TEST(JSConvert, TextsConvertToNumbersByTheTable) {
  ScriptLibrary library;
  json_object* table = Table("string_to_number");
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < json_object_array_length(table); ++i) {
    json_object* row = json_object_array_get_idx(table, i);
    const char* text = FieldText(row, "in");
    const double want = ParseNumber(FieldText(row, "want"));
    // Each row is checked twice: by the direct text conversion here, then through JS_ToNumber with
    // a string value.
    EXPECT_TRUE(SameNumber(JS_StringToNumber(text), want)) << RowText(row) << " got " << JS_StringToNumber(text);
    SValue value = Str(text);
    // 123 is a marker: if JS_ToNumber left its output alone, the comparison below would see it.
    SValue out = Num(123.0);
    EXPECT_EQ(JS_ToNumber(&out, &value), 0);
    EXPECT_TRUE(SameNumber(out.real, want)) << RowText(row);
    Value_Free(&value);
  }
}

TEST(JSConvert, NumberConversionsOfOtherKinds) {
  ScriptLibrary library;
  // Undefined and texts that are no number give the library's own NaN.
  SValue out = Num(0.0);
  SValue undefined = Undefined();
  ASSERT_EQ(JS_ToNumber(&out, &undefined), 0);
  // Compared as bits, since NaN never equals NaN and this exact bit pattern is required, not just
  // some NaN.
  EXPECT_EQ(std::bit_cast<uint64_t>(out.real), JS_NAN_BITS);
  EXPECT_EQ(std::bit_cast<uint64_t>(JS_StringToNumber("abc")), JS_NAN_BITS);
  // A hexadecimal prefix without digits is no number; it does not count as 0.
  EXPECT_EQ(std::bit_cast<uint64_t>(JS_StringToNumber("0x")), JS_NAN_BITS);

  SValue int32 = Num(0);
  int32.kind = VALUE_INT32;
  // The 64-bit payload is cleared before the 32-bit one is set, so that the rest of the payload
  // holds no leftover of the double written by Num.
  int32.v64 = 0;
  int32.v32 = -7;
  SValue int64 = Num(0);
  int64.kind = VALUE_INT64;
  // 2^40 does not fit 32 bits, so a conversion that read only the low half would give 0 in place
  // of 1099511627776.
  int64.v64 = int64_t{1} << 40;
  SValue yes = Bool(true);
  const std::pair<SValue*, double> rows[] = {{&int32, -7.0}, {&int64, 1099511627776.0}, {&yes, 1.0}};
  for (const auto& [value, want] : rows) {
    ASSERT_EQ(JS_ToNumber(&out, value), 0);
    EXPECT_EQ(out.real, want);
  }
  EXPECT_EQ(JS_ToInteger(&int32), -7.0);
  SValue text = Str("-2.9");
  // The fraction is cut toward zero: -2.9 becomes -2, where rounding down would give -3.
  EXPECT_EQ(JS_ToInteger(&text), -2.0);
  Value_Free(&text);
  // Undefined converts to NaN, and NaN as an integer is 0.
  EXPECT_EQ(JS_ToInteger(&undefined), 0.0);
  EXPECT_TRUE(std::isinf(JS_IntegerOf(-INFINITY)));
  // Negative zero keeps its sign here, and the line above shows that an infinity stays infinite.
  EXPECT_TRUE(std::signbit(JS_IntegerOf(-0.0)));
}

TEST(JSConvert, IntegerConversionsFollowTheTables) {
  ScriptLibrary library;
  for (const char* name : {"to_int32", "to_uint32"}) {
    json_object* table = Table(name);
    ASSERT_NE(table, nullptr);
    const bool isSigned = std::strcmp(name, "to_int32") == 0;
    for (size_t i = 0; i < json_object_array_length(table); ++i) {
      json_object* row = json_object_array_get_idx(table, i);
      SValue value = Typed(Member(row, "in"));
      SValue out = Num(-99.0);
      ASSERT_EQ(isSigned ? JS_ToInt32(&out, &value) : JS_ToUint32(&out, &value), 0) << RowText(row);
      // Adding 0.0 turns -0 into +0 and changes no other number. SameNumber tells the zeros apart,
      // so without it a row could fail on the sign of a zero alone.
      EXPECT_TRUE(SameNumber(out.real + 0.0, ParseNumber(FieldText(row, "want")) + 0.0))
          << name << " " << RowText(row) << " got " << out.real;
      Value_Free(&value);
    }
  }
}

TEST(JSConvert, BooleansFollowTheTable) {
  ScriptLibrary library;
  json_object* table = Table("to_boolean");
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < json_object_array_length(table); ++i) {
    json_object* row = json_object_array_get_idx(table, i);
    SValue value = Typed(Member(row, "in"));
    EXPECT_EQ(JS_ToBoolean(&value), json_object_get_boolean(Member(row, "want"))) << RowText(row);
    Value_Free(&value);
  }
  SValue int64 = Num(0);
  int64.kind = VALUE_INT64;
  // A negative value is true as well: what counts is being different from zero.
  int64.v64 = -1;
  EXPECT_TRUE(JS_ToBoolean(&int64));
  SValue object = Obj(library.Object());
  EXPECT_TRUE(JS_ToBoolean(&object));
  // Kinds without a truth value are reported.
  SValue pointer = Num(0);
  pointer.kind = VALUE_PTR;
  EXPECT_FALSE(JS_ToBoolean(&pointer));
  // The false result is not silent: the kind's number is reported in the error text.
  EXPECT_EQ(library.errors.Last(), "unhandled type (3) for JS_ToBoolean");
}

TEST(JSConvert, TextsOfEveryKind) {
  ScriptLibrary library;
  SValue int32 = Num(0);
  int32.kind = VALUE_INT32;
  int32.v64 = 0;
  int32.v32 = -5;
  SValue int64 = Num(0);
  int64.kind = VALUE_INT64;
  // This is -(2^53 + 1), which no double can hold. A conversion by way of double would end in 992,
  // so the expected text proves that the integer is printed directly.
  int64.v64 = -9007199254740993;
  SValue pointer = Num(0);
  pointer.kind = VALUE_PTR;
  SValue yes = Bool(true);
  SValue no = Bool(false);
  SValue null = Null();
  SValue undefined = Undefined();
  const std::pair<SValue*, const char*> rows[] = {
      {&int32, "s:-5"},
      {&int64, "s:-9007199254740993"},
      {&pointer, "s:[[unknown]]"},
      {&yes, "s:true"},
      {&no, "s:false"},
      {&null, "s:null"},
      {&undefined, "s:undefined"},
  };
  for (const auto& [value, want] : rows) {
    SValue out;
    EXPECT_EQ(JS_ToString(&out, value), 0);
    EXPECT_EQ(Show(out), want);
    Value_Free(&out);
  }
  // A string is shared, not copied.
  SValue text = Str("shared");
  SValue out;
  JS_ToString(&out, &text);
  EXPECT_EQ(out.str, text.str);
  // The two references are text and out. Each Value_Free below gives back one of them, so both
  // calls are needed.
  EXPECT_EQ(text.str->refCount, 2);
  Value_Free(&out);
  Value_Free(&text);
}

TEST(JSConvert, NumbersBecomeTextsByTheTable) {
  ScriptLibrary library;
  json_object* table = Table("number_to_text");
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < json_object_array_length(table); ++i) {
    json_object* row = json_object_array_get_idx(table, i);
    // The input is stored as text too, so a row can ask for NaN, an infinity or -0.
    SValue number = Num(ParseNumber(FieldText(row, "in")));
    SValue out;
    ASSERT_EQ(JS_ToString(&out, &number), 0);
    EXPECT_EQ(Show(out), std::string("s:") + FieldText(row, "want")) << RowText(row);
    Value_Free(&out);
  }
}

namespace {

// The significant digits and the point position k (value = 0.d1d2... x
// 10^k) of a number text in either layout; false when it is neither.
bool DigitsOf(const std::string& text, std::string* digits, int* k) {
  // The sign is dropped here, so the caller has to compare it separately.
  std::string t = text[0] == '-' ? text.substr(1) : text;
  const size_t e = t.find('e');
  if (e != std::string::npos) {
    std::string mantissa = t.substr(0, e);
    // An exponent layout has one digit before the point: "1.5e-7" and "1e+21" pass, "12e5" is
    // refused. For "1.5e-7" the digits are "15" and k is -7 + 1 = -6, as 0.15 x 10^-6 is the same
    // number.
    if (mantissa.size() > 1 && mantissa[1] != '.') return false;
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    *digits = mantissa;
    *k = std::stoi(t.substr(e + 1)) + 1;
    return true;
  }
  // Without a point, find gives npos and the whole text is the integer part. "1200" becomes digits
  // "1200" with k = 4, and the trailing zeros are then dropped to "12" without changing k.
  const size_t point = t.find('.');
  std::string whole = t.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : t.substr(point + 1);
  if (whole == "0") {
    // Zeros after the point move k below zero: "0.001" has two before its first digit, so the
    // digits are "1" and k = -2. A plain "0" has no significant digit and gives false.
    const size_t first = fraction.find_first_not_of('0');
    if (first == std::string::npos) return false;
    *digits = fraction.substr(first);
    *k = -static_cast<int>(first);
  } else {
    *digits = whole + fraction;
    *k = static_cast<int>(whole.size());
  }
  while (digits->size() > 1 && digits->back() == '0') digits->pop_back();
  return true;
}

}  // namespace

// Ten thousand doubles drawn once with a fixed seed: the shortest digits
// that read back as the same double, against the engine's.
TEST(JSConvert, ShortestDigitsOfTenThousandDoubles) {
  json_object* table = Table("shortest_digits");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(json_object_array_length(table), 10000u);
  int failures = 0;
  // Stops after ten mismatches, so a broken conversion does not flood the output with thousands of
  // lines.
  for (size_t i = 0; i < json_object_array_length(table) && failures < 10; ++i) {
    json_object* row = json_object_array_get_idx(table, i);
    // A row holds the double's bits in hexadecimal, its digits and its k. Passing bits keeps
    // decimal parsing out of the input, so a failure points at the number-to-text side.
    const uint64_t bits = std::stoull(json_object_get_string(json_object_array_get_idx(row, 0)), nullptr, 16);
    const std::string want = json_object_get_string(json_object_array_get_idx(row, 1));
    const int wantK = json_object_get_int(json_object_array_get_idx(row, 2));
    const double x = std::bit_cast<double>(bits);
    char buffer[256];
    // Precision 0 asks for the shortest digits that read back as the same number.
    ASSERT_NE(Double_ToText(buffer, x, 0, sizeof buffer), nullptr);
    std::string digits;
    int k = 0;
    const bool parsed = DigitsOf(buffer, &digits, &k);
    // Four things must match: the layout, the digits, the point position and the sign, which
    // DigitsOf has removed.
    if (!parsed || digits != want || k != wantK || (buffer[0] == '-') != std::signbit(x)) {
      ++failures;
      ADD_FAILURE() << "bits " << std::hex << bits << ": " << buffer << " but the digits are " << want << " at "
                    << std::dec << wantK;
    }
    // Reading the text back is a second check that does not depend on the table or on DigitsOf.
    EXPECT_EQ(std::strtod(buffer, nullptr), x) << buffer;
  }
}

TEST(JSConvert, NumberTextLayoutBuffersAndPrecision) {
  char buffer[256];
  // The layout's thresholds: plain up to 20 places past the last digit.
  const std::pair<double, const char*> layout[] = {
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1.23e22, "12300000000000000000000"},
      {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"},
      {-0.0, "-0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-INFINITY, "-Infinity"},
      {NAN, "NaN"},
  };
  for (const auto& [x, want] : layout) {
    ASSERT_NE(Double_ToText(buffer, x, 0, sizeof buffer), nullptr) << want;
    EXPECT_STREQ(buffer, want);
  }
  // Too small a buffer gives null: under 10 bytes always, else when the
  // laid-out digits do not fit.
  for (double x : {0.0, 1.5, double(NAN), double(INFINITY)}) EXPECT_EQ(Double_ToText(buffer, x, 0, 9), nullptr) << x;
  // Ten bytes is the smallest size accepted; nine fails in the loop above even for 0.0, whose text
  // is far shorter.
  EXPECT_NE(Double_ToText(buffer, INFINITY, 0, 10), nullptr);
  // The text 0.30000000000000004 takes 20 bytes with its terminator, yet 22 are refused and 23
  // accepted. The check asks for more room than the finished text uses, so callers cannot size a
  // buffer by the text alone.
  EXPECT_EQ(Double_ToText(buffer, 0.1 + 0.2, 0, 22), nullptr) << "17 digits need 23 bytes";
  EXPECT_NE(Double_ToText(buffer, 0.1 + 0.2, 0, 23), nullptr);
  // The number has a single significant digit, but its plain layout is 21 characters long, so the
  // zeros count against the size as well.
  EXPECT_EQ(Double_ToText(buffer, 1e20, 0, 20), nullptr) << "the trailing zeros do not fit";
  // 30 + 10 = 40 bytes are needed, so 39 is one short although "1.5" would fit easily.
  EXPECT_EQ(Double_ToText(buffer, 1.5, 30, 39), nullptr) << "precision + 10 bytes at least";
  // With a precision: that many significant digits, correctly rounded
  // (ties of the exact value to even), trailing zeros dropped.
  const struct {
    double x;
    // Counts significant digits, not places after the point: 123456 with 2 gives "120000", the
    // dropped places filled with zeros.
    int precision;
    const char* want;
  } rounded[] = {
      {1.0 / 3, 3, "0.333"},
      {123456, 2, "120000"},
      {2.5, 1, "2"},
      {3.5, 1, "4"},
      {1.25, 2, "1.2"},
      {1.5, 5, "1.5"},
      {0.1, 20, "0.10000000000000000555"},
      {-1234.5, 3, "-1230"},
      {9.99, 2, "10"},
  };
  // In the last row the rounding carries through every digit: 9.99 to two digits is 10. The row
  // for 0.1 with 20 digits shows that rounding starts from the exact binary value, not from the
  // short text.
  for (const auto& row : rounded) {
    ASSERT_NE(Double_ToText(buffer, row.x, row.precision, sizeof buffer), nullptr) << row.want;
    EXPECT_STREQ(buffer, row.want);
  }
}

TEST(JSConvert, WhitespaceDigitsAndExponentBits) {
  // The accepted set is the library's own: 0xAD, 0xFEFF and 0xE000 are not white space by
  // Unicode's property, while 0x85 below is and yet is refused. A standard library test for spaces
  // could not replace it.
  for (uint32_t c : {0x20u, 0x09u, 0x0Bu, 0xA0u, 0x2028u, 0x2029u, 0xADu, 0xFEFFu, 0x3000u, 0xE000u})
    EXPECT_TRUE(JS_IsWhitespace(c)) << std::hex << c;
  for (uint32_t c : {0x85u, 0x1Cu, 0x7Fu, 0x61u, 0x30u, 0x4E00u, 0x00E9u})
    EXPECT_FALSE(JS_IsWhitespace(c)) << std::hex << c;
  EXPECT_EQ(JS_DigitValue('z', 36), 35);
  EXPECT_EQ(JS_DigitValue('Z', 36), 35);
  EXPECT_EQ(JS_DigitValue('f', 16), 15);
  // A digit must be smaller than the radix, so '9' is refused in radix 9 and even '0' in radix 0,
  // while '0' in radix 1 is valid. Letters count from 10 in either case.
  EXPECT_EQ(JS_DigitValue('9', 9), -1);
  EXPECT_EQ(JS_DigitValue('0', 1), 0);
  EXPECT_EQ(JS_DigitValue('0', 0), -1);
  EXPECT_FALSE(JS_IsDigitInRadix('g', 16));
  // The low byte is a flag for infinity and NaN. For finite numbers it is 0 and the exponent stays
  // in place: 1.0 has the upper word 0x3FF00000.
  EXPECT_EQ(Double_ExponentBits(INFINITY) & 0xFF, 1u);
  EXPECT_EQ(Double_ExponentBits(NAN) & 0xFF, 1u);
  EXPECT_EQ(Double_ExponentBits(1.0), 0x3FF00000u);
  EXPECT_EQ(Double_ExponentBits(-1e308) & 0xFF, 0u);
}

TEST(JSConvert, RelationalComparisonsFollowTheTable) {
  ScriptLibrary library;
  json_object* table = Table("relational");
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < json_object_array_length(table); ++i) {
    json_object* row = json_object_array_get_idx(table, i);
    json_object* pair = Member(row, "in");
    SValue x = Typed(json_object_array_get_idx(pair, 0));
    SValue y = Typed(json_object_array_get_idx(pair, 1));
    // -1 is none of the possible results, so a comparison that wrote nothing would fail the row.
    SValue out = Num(-1);
    ASSERT_EQ(JS_RelationalCompare(&out, &x, &y, true), 0) << RowText(row);
    const std::string want = FieldText(row, "want");
    // There are three outcomes, not two: besides 1 and 0 the comparison can give undefined, when
    // the operands have no order, as with NaN.
    EXPECT_EQ(Show(out), want == "true" ? "n:1" : (want == "false" ? "n:0" : "undefined")) << RowText(row);
    Value_Free(&x);
    Value_Free(&y);
  }
  EXPECT_TRUE(library.errors.messages.empty()) << library.errors.Last();
}

TEST(JSConvert, EqualityFollowsTheTable) {
  ScriptLibrary library;
  json_object* table = Table("equality");
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < json_object_array_length(table); ++i) {
    json_object* row = json_object_array_get_idx(table, i);
    json_object* pair = Member(row, "in");
    SValue x = Typed(json_object_array_get_idx(pair, 0));
    SValue y = Typed(json_object_array_get_idx(pair, 1));
    SValue out = Num(-1);
    // The kind is set beforehand because JS_AbstractEquals fills in only the number; a caller that
    // wants a boolean value has to provide the kind itself.
    out.kind = VALUE_BOOL;
    ASSERT_EQ(JS_AbstractEquals(&out, &x, &y), 0) << RowText(row);
    EXPECT_EQ(out.real, json_object_get_boolean(Member(row, "want")) ? 1.0 : 0.0) << RowText(row);
    EXPECT_EQ(out.kind, VALUE_BOOL) << "only the payload is written";
    Value_Free(&x);
    Value_Free(&y);
  }
  // int32 and int64 take part as numbers.
  SValue five = Num(5);
  SValue int32 = Num(0);
  int32.kind = VALUE_INT32;
  int32.v64 = 0;
  int32.v32 = 5;
  SValue int64 = Num(0);
  int64.kind = VALUE_INT64;
  int64.v64 = 5;
  SValue text = Str("5");
  SValue out = Num(0);
  // The int32 5 is compared with a double, with itself, with an int64 and with the text "5", which
  // is converted to a number first.
  for (SValue* other : {&five, &int32, &int64, &text}) {
    ASSERT_EQ(JS_AbstractEquals(&out, &int32, other), 0);
    EXPECT_EQ(out.real, 1.0) << Show(*other);
  }
  Value_Free(&text);
}
}  // namespace js_convert_test
