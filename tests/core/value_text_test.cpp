/*
 * Checks how script values turn into C numbers, booleans, pointers and text, and how the growable
 * buffers that hold such text enlarge themselves. The argument getters run in a fixture that
 * supplies the builtin name for error messages and drops converted texts afterwards, while the
 * other tests stand alone and create fakes where they need them. Most conversions are driven by
 * tables that pair an input with its expected text or number. Error checks read what
 * FakeErrorReport has collected, so a check for silence has to come before the call that is meant
 * to report.
 */
#include "core/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "core/js_number.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "support/fake_error_report.h"
#include "support/fake_objects.h"
#include "support/value_builders.h"

namespace value_text_test {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The buffer is still null when the value appended nothing, and a std::string must not be built
// from null, so that case becomes "". The text is copied out before the builder is freed.
std::string TextOf(const SValue* value) {
  TextBuilder builder;
  TextBuilder_AppendValue(&builder, value);
  std::string text = builder.buffer != nullptr ? builder.buffer : "";
  TextBuilder_Free(&builder);
  return text;
}

// The builtin name is a global that the getters put at the front of their messages, so it has to
// be set before a test body runs and is cleared again afterwards. Releasing down to 0 drops the
// texts that Arg_GetString converted outside any ArgTextScope, as the table test below does.
class ArgumentGetters : public ::testing::Test {
 protected:
  void SetUp() override { g_CurrentBuiltinName = "test_builtin"; }
  void TearDown() override {
    g_CurrentBuiltinName = nullptr;
    ArgText_Release(0);
  }
  FakeErrorReport errors;
  FakeObjectWorld world;
};

// One table row: make fills the argument, get runs one getter on it, and both the result and the
// last reported message are compared. Turning results into text lets getters with different return
// types share one table.
struct GetterCase {
  const char* name;
  std::function<void(TestValue&, FakeObjectWorld&)> make;
  std::function<std::string(const SValue*)> get;  // the result as text
  std::string expected;
  std::string message;  // "" for none
};

// NaN is handled apart because printf may spell it differently between platforms, for example with
// a sign. Seventeen significant digits are enough to tell any two doubles apart, and %g still
// prints 3.5 as "3.5".
std::string Str(double d) {
  if (std::isnan(d)) return "NaN";
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", d);
  return text;
}

// These wrappers all read index 0, which is why the expected messages speak of argument 1.
auto Real = [](const SValue* a) { return Str(Arg_GetReal(a, 0)); };
auto Float = [](const SValue* a) { return Str(Arg_GetFloat(a, 0)); };
auto Int32 = [](const SValue* a) { return std::to_string(Arg_GetInt32(a, 0)); };
auto UInt32 = [](const SValue* a) { return std::to_string(Arg_GetUInt32(a, 0)); };
auto Int64 = [](const SValue* a) { return std::to_string(Arg_GetInt64(a, 0)); };
auto Bool = [](const SValue* a) { return std::string(Arg_GetBool(a, 0) ? "true" : "false"); };
auto PtrOrReal = [](const SValue* a) { return std::to_string(Arg_GetPtrOrReal(a, 0)); };
// A null result gets its own spelling, so a getter that returns no text can be told from one that
// returns an empty text.
auto String = [](const SValue* a) {
  const char* text = Arg_GetString(a, 0);
  return text != nullptr ? std::string(text) : std::string("(null)");
};

// The value is captured by copy, so the row stays usable after the temporary that was passed in is
// gone.
std::function<void(TestValue&, FakeObjectWorld&)> Plain(SValue v) {
  return [=](TestValue& t, FakeObjectWorld&) { t.value = v; };
}
// Only the pointer is captured, so s must outlive the table; string literals do. A null s makes a
// string value without text.
std::function<void(TestValue&, FakeObjectWorld&)> Text(const char* s) {
  return [=](TestValue& t, FakeObjectWorld&) { Value_SetString(t.get(), s); };
}

// The number 1 is fixed here, so this helper fits only calls that read index 0. Expecting("array",
// "a Number (VXGU32)") gives "test_builtin argument 1 incorrect type (array) expecting a Number
// (VXGU32)".
std::string Expecting(const char* kind, const char* suffix) {
  return std::string("test_builtin argument 1 incorrect type (") + kind + ") expecting " + suffix;
}

TEST_F(ArgumentGetters, ConvertOrReportByKind) {
  // The getters differ on purpose in these rows. Arg_GetReal turns a NaN or infinite real into 0
  // but passes on NaN or infinity parsed from a string, and Arg_GetFloat refuses strings
  // altogether. Integers truncate toward zero (-2.7 gives -2), and an int64 read as int32 keeps
  // its low 32 bits, so 0x100000005 gives 5. A bool is true only above 0.5, except that NaN in a
  // bool value counts as true. After a type error the result is 0, false, -1 or null, depending on
  // the getter.
  const GetterCase cases[] = {
      {"real NaN", Plain(MakeReal(kNaN)), Real, "0", ""},
      {"real infinity", Plain(MakeReal(-kInf)), Real, "0", ""},
      {"real string 3.5", Text("3.5"), Real, "3.5", ""},
      {"real string hex", Text(" 0x1F\n"), Real, "31", ""},
      {"real string Infinity", Text("-Infinity"), Real, "-inf", ""},
      {"real string not a number", Text("3.5x"), Real, "NaN", ""},
      {"real empty string", Text(""), Real, "0", ""},
      {"real object", [](TestValue& t, FakeObjectWorld& w) {
         FakeObject* o = w.Make();
         o->number = 4.25;
         t.value = MakeObject(FakeObjectWorld::AsObject(o));
       }, Real, "4.25", ""},
      {"real int64", Plain(MakeInt64(1LL << 40)), Real, "1099511627776", ""},
      {"real undefined", Plain(MakeKind(VALUE_UNDEFINED)), Real, "0", Expecting("undefined", "a Number (VXGR)")},
      {"real unset", Plain(MakeKind(VALUE_UNSET)), Real, "0", Expecting("unknown", "a Number (VXGR)")},
      {"float number", Plain(MakeReal(0.5)), Float, "0.5", ""},
      {"float infinity", Plain(MakeReal(kInf)), Float, "0", ""},
      {"float string", Text("1"), Float, "0", Expecting("string", "a Number (VXGF)")},
      {"int32 -2.7", Plain(MakeReal(-2.7)), Int32, "-2", ""},
      {"int32 bool", Plain(MakeBool(true)), Int32, "1", ""},
      {"int32 NaN", Plain(MakeReal(kNaN)), Int32, "0", ""},
      {"int32 string", Text(" 12 "), Int32, "12", ""},
      {"int32 int64 low bits", Plain(MakeInt64(0x100000005LL)), Int32, "5", ""},
      {"int32 undefined", Plain(MakeKind(VALUE_UNDEFINED)), Int32, "0", Expecting("undefined", "a Number (VXGI32)")},
      {"uint32 -1.0", Plain(MakeReal(-1)), UInt32, "4294967295", ""},
      {"uint32 int32 -1", Plain(MakeInt32(-1)), UInt32, "4294967295", ""},
      {"uint32 array", Plain(MakeKind(VALUE_ARRAY)), UInt32, "0", Expecting("array", "a Number (VXGU32)")},
      {"int64 1e15", Plain(MakeReal(1e15)), Int64, "1000000000000000", ""},
      {"int64 int32 -1", Plain(MakeInt32(-1)), Int64, "-1", ""},
      {"int64 ptr", Plain(MakePtr(nullptr)), Int64, "0", Expecting("ptr", "a Number")},
      {"bool 0.5", Plain(MakeReal(0.5)), Bool, "false", ""},
      {"bool 0.51", Plain(MakeReal(0.51)), Bool, "true", ""},
      {"bool int32 -1", Plain(MakeInt32(-1)), Bool, "false", ""},
      {"bool NaN bool", Plain(MakeReal(kNaN, VALUE_BOOL)), Bool, "true", ""},
      {"bool string", Text("1"), Bool, "false", Expecting("string", "a Number (VXGB)")},
      {"ptr number", Plain(MakeReal(12.9)), PtrOrReal, "12", ""},
      {"ptr pointer", Plain(MakePtr(reinterpret_cast<void*>(0x40))), PtrOrReal, "64", ""},
      {"ptr string", Text("1"), PtrOrReal, "-1", Expecting("string", "a Number or Pointer")},
      {"string int32 42", Plain(MakeInt32(42)), String, "42", ""},
      {"string 0.1", Plain(MakeReal(0.1)), String, "0.10", ""},
      {"string bool", Plain(MakeBool(true)), String, "1", ""},
      {"string own text", Text("abc"), String, "abc", ""},
      {"string without text", Text(nullptr), String, "(null)", ""},
      {"string object", [](TestValue& t, FakeObjectWorld& w) {
         t.value = MakeObject(FakeObjectWorld::AsObject(w.MakeWithToString("I am")));
       }, String, "I am", ""},
      {"string undefined", Plain(MakeKind(VALUE_UNDEFINED)), String, "(null)",
       Expecting("undefined", "a String (VXGS)")},
  };
  for (const GetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestValue arg;
    c.make(arg, world);
    // Cleared after make and right before the getter, so that a message can only come from the
    // conversion under test. Rows without a message rely on Last() being "" after a clear.
    errors.Clear();
    EXPECT_EQ(c.get(arg.get()), c.expected);
    EXPECT_EQ(errors.Last(), c.message);
  }
}

TEST_F(ArgumentGetters, MessageNamesTheArgumentNumber) {
  // The first two values are valid numbers, so the message can only concern index 2, which is
  // reported counting from one as argument 3.
  SValue args[3] = {MakeReal(1), MakeReal(2), MakeKind(VALUE_VEC3)};
  EXPECT_EQ(Arg_GetInt32(args, 2), 0);
  EXPECT_EQ(errors.Last(), "test_builtin argument 3 incorrect type (vec3) expecting a Number (VXGI32)");
}

TEST_F(ArgumentGetters, ConvertedTextsLiveUntilTheirScopeEnds) {
  // Counts are compared with this starting value, so the test doesn't depend on texts that already
  // exist.
  int before = ArgText_Count();
  SValue args[2] = {MakeInt32(7), MakeReal(2.5)};
  {
    ArgTextScope call;
    const char* first = Arg_GetString(args, 0);
    // A thousand further conversions would expose storage that is reused or moved while first
    // still points into it.
    for (int i = 0; i < 1000; ++i) Arg_GetString(args, 1);
    EXPECT_STREQ(first, "7") << "earlier texts of the call stay valid";
    {
      ArgTextScope nested;
      Arg_GetString(args, 0);
      // One text for first, 1000 from the loop and one from the nested scope make 1002; leaving
      // the nested scope takes it back to 1001.
      EXPECT_EQ(ArgText_Count(), before + 1002);
    }
    EXPECT_EQ(ArgText_Count(), before + 1001) << "a nested call frees only its own texts";
    EXPECT_STREQ(first, "7");
  }
  EXPECT_EQ(ArgText_Count(), before) << "nothing is left behind per call";
  TestValue text("own");
  {
    ArgTextScope call;
    // A string value hands out its own text pointer. Nothing is added to the converted texts, and
    // the pointer depends on the value rather than on the scope.
    EXPECT_EQ(Arg_GetString(text.get(), 0), text.value.str->text) << "strings are not copied";
    EXPECT_EQ(ArgText_Count(), before);
  }
}

TEST_F(ArgumentGetters, ArrayElementNeverGrows) {
  TestValue array;
  // An index combines row and column as row * 32000 + column, so 32001 is row 1, column 1. Storing
  // there makes row 1 two elements long.
  SetElementNumber(array.get(), 32000 + 1, 5);
  // ASSERT rather than EXPECT, because the next line dereferences the result.
  ASSERT_NE(Arg_GetArrayElement(array.get(), 32001), nullptr);
  EXPECT_EQ(Arg_GetArrayElement(array.get(), 32001)->real, 5.0);
  // 32002 is one column past the end of row 1, and 64000 would be the first column of a row 2 that
  // doesn't exist. Both give null, and the row length checked below shows that reading did not
  // extend the row.
  EXPECT_EQ(Arg_GetArrayElement(array.get(), 32002), nullptr);
  EXPECT_EQ(Arg_GetArrayElement(array.get(), 64000), nullptr);
  EXPECT_EQ(Arg_GetArrayElement(array.get(), -1), nullptr);
  EXPECT_EQ(array.value.arr->rows[1].length, 2);
  TestValue number(MakeReal(1));
  EXPECT_EQ(Arg_GetArrayElement(number.get(), 0), nullptr);
  // A value that is not an array gives null silently, whereas an unset one also reports. The check
  // for silence therefore has to come before the unset read.
  EXPECT_TRUE(errors.messages.empty());
  TestValue unset(MakeKind(VALUE_UNSET));
  EXPECT_EQ(Arg_GetArrayElement(unset.get(), 0), nullptr);
  EXPECT_EQ(errors.Last(), "ARRAY argument is unset");
}

// ---- value text ----

TEST(ValueText, NumbersAndScalars) {
  FakeErrorReport errors;
  FakeObjectWorld world;
  static int anchor;
  char pointerText[64];
  // The expected pointer text is made with %p at run time, since both the address and its spelling
  // vary by platform.
  std::snprintf(pointerText, sizeof pointerText, "%p", static_cast<void*>(&anchor));
  // Whole reals that fit in an int64 print without decimals, and other finite reals print with
  // two. So 1e20 gets ".00" because it is too large, while -2^63 just fits. -1.005 gives "-1.00"
  // because the nearest double lies slightly closer to zero than -1.005. A bool prints as 1 or 0
  // whatever number it holds, and the kinds with "" append nothing and report nothing.
  const std::pair<SValue, std::string> cases[] = {
      {MakeReal(3.0), "3"},
      {MakeReal(-0.0), "0"},
      {MakeReal(2.5), "2.50"},
      {MakeReal(-1.005), "-1.00"},
      {MakeReal(1e20), "100000000000000000000.00"},
      {MakeReal(-9223372036854775808.0), "-9223372036854775808"},
      {MakeReal(kNaN), "NaN"},
      {MakeReal(kInf), "inf"},
      {MakeInt32(-5), "-5"},
      {MakeInt64(INT64_MAX), "9223372036854775807"},
      {MakeReal(2, VALUE_BOOL), "1"},
      {MakeReal(0, VALUE_BOOL), "0"},
      {MakeKind(VALUE_UNDEFINED), "undefined"},
      {MakeObject(nullptr), "null"},
      {MakePtr(&anchor), pointerText},
      {MakeKind(VALUE_VEC3), ""},
      {MakeKind(VALUE_NULL), ""},
      {MakeKind(VALUE_ITERATOR), ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(TextOf(&value), text);
  EXPECT_TRUE(errors.messages.empty());

  SValue unset = MakeKind(VALUE_UNSET);
  EXPECT_EQ(TextOf(&unset), "");
  EXPECT_EQ(errors.Last(), "STRING argument is unset");
}

TEST(ValueText, ObjectsPrintTheirToString) {
  FakeErrorReport errors;
  FakeObjectWorld world;
  FakeObject* object = world.MakeWithToString("obj");
  SValue value = MakeObject(FakeObjectWorld::AsObject(object));
  EXPECT_EQ(TextOf(&value), "obj");
  // One text must call toString exactly once, since script code behind it could have side effects.
  EXPECT_EQ(object->toString->calls, 1);
  SValue bare = MakeObject(FakeObjectWorld::AsObject(world.Make()));
  EXPECT_EQ(TextOf(&bare), "") << "no callable toString appends nothing";
  object->toString->methodResult = "second";
  EXPECT_EQ(TextOf(&value), "second") << "a new text visits the object again";
}

TEST(ValueText, ArraysNestedAndSelfContaining) {
  FakeErrorReport errors;
  TestValue flat;
  for (int i = 0; i < 3; ++i) SetElementNumber(flat.get(), i, i + 1);
  // Each row prints as "{ ", its elements joined by a bare comma, then " }", and is followed by ",
  // ". The closing " }" of the array adds the second blank seen before the last brace.
  EXPECT_EQ(TextOf(flat.get()), "{ { 1,2,3 },  }");

  TestValue rows;
  SetElementNumber(rows.get(), 0, 1);
  // 32000 is the first column of row 1, so this array has two rows of one element each.
  SetElementNumber(rows.get(), 32000, 2);
  EXPECT_EQ(TextOf(rows.get()), "{ { 1 }, { 2 },  }");

  TestValue empty(MakeKind(VALUE_ARRAY));
  EXPECT_EQ(TextOf(empty.get()), "{  }");

  // The same array in two sibling elements prints in full both times.
  TestValue twice;
  // Only an array that is still being printed may be cut short. If the mark for it outlived its
  // own printing, the second element here would come out empty.
  Value_AssignIndexed(twice.get(), flat.get(), 0);
  Value_AssignIndexed(twice.get(), flat.get(), 1);
  EXPECT_EQ(TextOf(twice.get()), "{ { { { 1,2,3 },  },{ { 1,2,3 },  } },  }");

  // An array holding itself as its second element.
  TestValue self;
  SetElementNumber(self.get(), 0, 1);
  Value_AssignIndexed(self.get(), self.get(), 1);
  // Confirms that the assignment shared the array instead of copying it; with a copy there would
  // be no cycle to test.
  ASSERT_EQ(self.value.arr->rows[0].values[1].arr, self.value.arr);
  // The inner visit meets an array that is already open and prints "{  }", the same text as for an
  // empty array.
  EXPECT_EQ(TextOf(self.get()), "{ { 1,{  } },  }");
  // Through another array as well.
  TestValue other;
  Value_AssignIndexed(other.get(), self.get(), 0);
  EXPECT_EQ(TextOf(other.get()), "{ { { { 1,{  } },  } },  }");
  Value_Free(other.get());
  // The kind is reset after the free so that other no longer refers to an array it has given up.
  other.value = MakeKind(VALUE_UNDEFINED);
  // Break the cycle so the array can be freed.
  SValue zero = MakeReal(0);
  Value_AssignIndexed(self.get(), &zero, 1);
  EXPECT_TRUE(errors.messages.empty());
}

// ---- text builders ----

TEST(TextBuilders, GrowByHalfAgain) {
  TextBuilder builder;
  // Ten characters and the terminator need 11 bytes, and 11 * 3 / 2 in integer arithmetic is 16.
  TextBuilder_AppendString(&builder, "0123456789");
  EXPECT_EQ(builder.capacity, 16) << "11 * 3 / 2";
  EXPECT_EQ(builder.length, 10);
  TextBuilder_AppendString(&builder, "abcde");  // 6 bytes do not fit in 16 - 10 - 1
  EXPECT_EQ(builder.capacity, 24);
  EXPECT_EQ(builder.length, 15);
  TextBuilder_Free(&builder);

  // Capacity 16, length 15: 24 is below 15 + 11, so (15 + 11) * 3 / 2.
  builder.buffer = static_cast<char*>(MemoryManager::Alloc(16, __FILE__, __LINE__, true));
  std::memset(builder.buffer, 'x', 15);
  builder.capacity = 16;
  builder.length = 15;
  TextBuilder_AppendString(&builder, "0123456789");
  EXPECT_EQ(builder.capacity, 39);
  EXPECT_EQ(std::string(builder.buffer), std::string(15, 'x') + "0123456789");
  TextBuilder_AppendInt(&builder, -42);
  // Appending null must leave the text unchanged, as the next check shows.
  TextBuilder_AppendString(&builder, nullptr);
  // Offset 25 skips the 15 x's and the ten digits before it.
  EXPECT_EQ(std::string(builder.buffer + 25), "-42");
  SValue half = MakeReal(0.5);
  TextBuilder_AppendValue(&builder, &half);
  EXPECT_EQ(std::string(builder.buffer + 25), "-420.50");
  // Reserve returns the write position at the end of the text without advancing length. It may
  // move the buffer, so builder.buffer is read again after the call.
  char* at = TextBuilder_Reserve(&builder, 100);
  EXPECT_EQ(at, builder.buffer + builder.length);
  EXPECT_GE(builder.capacity - builder.length - 1, 100);
  TextBuilder_Free(&builder);
  EXPECT_EQ(builder.buffer, nullptr);
  EXPECT_EQ(builder.capacity, 0);
  // Freeing a builder that is already empty must be accepted.
  TextBuilder_Free(&builder);
}

TEST(TextBuilders, HeapBuilderFormats) {
  HeapTextBuilder builder;
  std::string hundred(100, 'h');
  EXPECT_EQ(TextBuilder_Printf(&builder, "%s", hundred.c_str()), 100);
  // First growth for max(2, 16): 24; the text needs more, so with
  // extra = 32 * 3 / 2 + 24 = 72 the capacity becomes (0 + 72) * 3 / 2.
  EXPECT_EQ(builder.capacity, 108);
  // The result is the total length of the text, not the number of characters just added: 100 + 4 =
  // 104.
  EXPECT_EQ(TextBuilder_Printf(&builder, "-%d-%s", 7, "x"), 104);
  EXPECT_EQ(std::string(builder.buffer), hundred + "-7-x");
  TextBuilder_AppendText(&builder, "!");
  EXPECT_EQ(builder.length, 105);
  TextBuilder_FreeHeap(&builder);
  EXPECT_EQ(builder.buffer, nullptr);

  // A freed builder can be used again, and its growth starts over from nothing: 11 * 3 / 2 = 16.
  TextBuilder_Grow(&builder, 11);
  EXPECT_EQ(builder.capacity, 16);
  TextBuilder_FreeHeap(&builder);
}

TEST(TextBuilders, CharBufferDoublesOrTakesTheNeed) {
  int32_t capacity = 16;
  char* start = static_cast<char*>(MemoryManager::Alloc(16, __FILE__, __LINE__, true));
  char* cursor = start;
  // Cursor, start and capacity are passed by address because growth may move the buffer, and all
  // three must then be updated together.
  CharBuffer_Append(&cursor, &start, &capacity, "0123456789");
  EXPECT_EQ(capacity, 16);
  CharBuffer_Append(&cursor, &start, &capacity, "abcdef");  // needs 17
  EXPECT_EQ(capacity, 32);
  std::string forty(40, 'z');
  // The 16 characters present, 40 new ones and the terminator make 57, which a single doubling
  // from 32 to 64 covers.
  CharBuffer_Append(&cursor, &start, &capacity, forty.c_str());  // needs 57
  EXPECT_EQ(capacity, 64);
  EXPECT_EQ(std::string(start), "0123456789abcdef" + forty);
  // The cursor rests on the terminator, after 16 + 40 characters, ready for the next append.
  EXPECT_EQ(cursor, start + 56);
  // The caller owns the buffer and must free it through start, which may differ from the pointer
  // first allocated.
  MemoryManager::Free(start);
}

// ---- numeric text of the script object library ----

TEST(JsNumber, StringRule) {
  // Blank text counts as 0, but leftover characters make the whole text NaN, and so does a sign
  // before hex digits. Numbers too large for a double become infinity, while the short form "inf"
  // is refused. The row with escaped bytes shows that trimming goes beyond ASCII blanks; its
  // literal is split because a hex escape would otherwise swallow the digit 3.
  const std::pair<const char*, double> cases[] = {
      {"", 0},          {"   ", 0},         {"42", 42},        {"  -1.5e3 ", -1500}, {".5", 0.5},
      {"5.", 5},        {"+7", 7},          {"0x10", 16},      {"0XfF", 255},        {"Infinity", kInf},
      {"+Infinity", kInf}, {"\xC2\xA0" "3\xE2\x80\xA8", 3}, {"1e400", kInf},
      {"1e", kNaN},     {"0x", kNaN},       {"-0x10", kNaN},   {"12abc", kNaN},      {"inf", kNaN},
      {"1 2", kNaN},    {"e5", kNaN},
  };
  for (const auto& [text, number] : cases) {
    double got = JS_StringToNumber(text);
    // NaN compares unequal even to itself, so it needs a check of its own.
    if (std::isnan(number))
      EXPECT_TRUE(std::isnan(got)) << text;
    else
      EXPECT_EQ(got, number) << text;
  }
  EXPECT_EQ(JS_StringToNumber(nullptr), 0.0);
  // A kind without a number leaves out as it was.
  SValue out = MakeReal(7.0);
  SValue ptr = MakePtr(nullptr);
  EXPECT_EQ(JS_ToNumber(&out, &ptr), 0);
  EXPECT_EQ(out.real, 7.0);
  SValue null = MakeKind(VALUE_NULL);
  // The return value is 0 here as well as for the pointer, so it doesn't tell the two cases apart.
  // Starting out at 7.0 makes the difference visible: the pointer leaves it alone, and the null
  // kind stores 0.
  EXPECT_EQ(JS_ToNumber(&out, &null), 0);
  EXPECT_EQ(out.real, 0.0);
}

}  // namespace
}  // namespace value_text_test
