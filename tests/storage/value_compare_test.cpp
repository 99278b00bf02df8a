// Value comparison with a tolerance, kind pair by kind pair, and the key
// hash with its fixed CRC values.
#include "storage/value_compare.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/fake_error_report.h"
#include "support/value_builders.h"

namespace {

// A string value whose holder has no text (a string made from nothing).
struct TextlessString {
  // value.str points at the holder inside this same object, so a copied or moved object would
  // still refer to the first one's holder. Use it where it was made and keep it alive as long as
  // its value.
  TextlessString() {
    holder.text = nullptr;
    holder.refCount = 1;
    holder.length = 0;
    value = MakeKind(VALUE_STRING);
    value.str = &holder;
  }
  SStringRef holder;
  SValue value;
};

TEST(ValueCompare, PairTable) {
  // The table below holds plain copies of these values, so their owners are declared here, where
  // they outlive it. The bytes of high are above 0x7F: read as signed characters they would sort
  // before "a" (0x61), read as unsigned ones after it.
  TestValue a("a"), b("b"), ab("ab"), empty(""), high("\xC3\xA9");
  TextlessString textless;
  SValue noRecord = MakeKind(VALUE_STRING);  // no holder at all
  TestValue array1, array2;
  SetElementNumber(array1.get(), 0, 1.0);
  SetElementNumber(array2.get(), 0, 1.0);
  SValue nullArray = MakeKind(VALUE_ARRAY);
  // Two neighbours in one array give pointers whose order is certain: &x[0] is below &x[1].
  int x[2];
  const SValue undefined = MakeKind(VALUE_UNDEFINED);

  // Three rules meet in this table. Numbers against an int32 are compared in single precision.
  // Against an int64 they are first cut toward zero, so 2.9 equals 2 and lies below 3. Other pairs
  // follow their kinds: arrays are equal only if they are the same array, and pointers give 1 when
  // the lower one comes first, the reverse of numbers.
  const struct {
    const char* what;
    SValue first, second;
    // The largest difference still taken as equal. 1 and 1 + 5e-9 are equal at 1e-8 but not at
    // 1e-10.
    double tolerance;
    // 0 means equal. The other results do not form an order: a string with an array gives 1
    // whichever comes first, and so does a value without a string record compared with itself.
    int32_t expected;
  } cases[] = {
      {"numbers within the tolerance", MakeReal(1), MakeReal(1 + 5e-9), 1e-8, 0},
      {"numbers beyond the script tolerance", MakeReal(1), MakeReal(1 + 5e-9), 1e-10, -1},
      {"greater number", MakeReal(2), MakeReal(1), 1e-8, 1},
      {"NaN difference", MakeReal(__builtin_nan("")), MakeReal(1), 1e-8, 1},
      {"bool with number", MakeBool(true), MakeReal(1), 1e-8, 0},
      {"number with int32 in single precision", MakeReal(0.1), MakeInt32(0), 0.2, 0},
      {"number below int32", MakeReal(0.1), MakeInt32(1), 0.2, -1},
      {"int32 first", MakeInt32(1), MakeReal(0.1), 0.2, 1},
      // 16777217 has no single-precision form: both sides round to 16777216.
      {"single-precision rounding", MakeReal(16777217.0), MakeInt32(16777216), 0.0, 0},
      {"number truncated against int64", MakeReal(2.9), MakeInt64(2), 1e-8, 0},
      {"negative number truncated toward zero", MakeReal(-2.9), MakeInt64(-2), 1e-8, 0},
      {"int64 against number", MakeInt64(3), MakeReal(2.9), 1e-8, 1},
      {"bool truncated against int64", MakeBool(true), MakeInt64(2), 1e-8, -1},
      {"int32 against bool", MakeInt32(1), MakeBool(true), 1e-8, 0},
      {"bool against int32", MakeBool(false), MakeInt32(1), 1e-8, -1},
      {"int32 with int64", MakeInt32(-1), MakeInt64(int64_t{1} << 40), 1e-8, -1},
      {"int64 with int32", MakeInt64(5), MakeInt32(5), 1e-8, 0},
      {"strings b, a", b.value, a.value, 1e-8, 1},
      {"strings a, ab", a.value, ab.value, 1e-8, -1},
      {"unsigned bytes", high.value, a.value, 1e-8, 1},
      {"empty and textless", empty.value, textless.value, 1e-8, 0},
      {"textless and a", textless.value, a.value, 1e-8, 1},
      {"no string record", noRecord, noRecord, 1e-8, 1},
      {"string with number", a.value, MakeReal(3), 1e-8, 1},
      {"number with string", MakeReal(3), a.value, 1e-8, -1},
      {"string with array", a.value, array1.value, 1e-8, 1},
      {"array with string", array1.value, a.value, 1e-8, 1},
      {"the same array", array1.value, array1.value, 1e-8, 0},
      {"equal contents, other array", array1.value, array2.value, 1e-8, 1},
      {"null arrays", nullArray, nullArray, 1e-8, 1},
      {"the same pointer", MakePtr(&x[0]), MakePtr(&x[0]), 1e-8, 0},
      {"lower pointer first", MakePtr(&x[0]), MakePtr(&x[1]), 1e-8, 1},
      {"higher pointer first", MakePtr(&x[1]), MakePtr(&x[0]), 1e-8, -1},
      {"undefined with undefined", undefined, undefined, 1e-8, 0},
      {"number with undefined", MakeReal(0), undefined, 1e-8, -1},
      {"undefined with number", undefined, MakeReal(0), 1e-8, 1},
      {"bool with string is not a number first", MakeBool(false), a.value, 1e-8, 1},
      {"marks do not count", MakeReal(4, VALUE_REAL | VALUE_MARK_MAP), MakeReal(4), 1e-8, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Value_Compare(&c.first, &c.second, c.tolerance), c.expected) << c.what;
}

TEST(ValueHash, FixedValues) {
  TestValue abc("abc"), empty("");
  TextlessString textless;
  const SValue noRecord = MakeKind(VALUE_STRING);
  // int32, int64 and bool are hashed as the number they convert to, so the four forms of 1 share
  // one hash and find the same key. The zeros differ because their sign bits do, although 0.0
  // equals -0.0 as a number. Strings without any bytes share 0xFFFFFFFF, whether empty, textless
  // or without a record.
  const struct {
    const char* what;
    SValue value;
    uint32_t expected;
  } cases[] = {
      {"abc", abc.value, 0xCADBBE3Du},
      {"1.0", MakeReal(1.0), 0x3807EC16u},
      {"0.0", MakeReal(0.0), 0x9ADD2096u},
      {"-0.0", MakeReal(-0.0), 0x7765A3B6u},
      {"int32 1 as the number 1", MakeInt32(1), 0x3807EC16u},
      {"int64 1 as the number 1", MakeInt64(1), 0x3807EC16u},
      {"true as the number 1", MakeBool(true), 0x3807EC16u},
      {"a marked number", MakeReal(1.0, VALUE_REAL | VALUE_MARK_LIST), 0x3807EC16u},
      {"empty string", empty.value, 0xFFFFFFFFu},
      {"textless string", textless.value, 0xFFFFFFFFu},
      {"string without record", noRecord, 0xFFFFFFFFu},
      {"undefined", MakeKind(VALUE_UNDEFINED), 0u},
      {"unset", MakeKind(VALUE_UNSET), 0u},
  };
  for (const auto& c : cases) EXPECT_EQ(Value_Hash(&c.value), c.expected) << c.what;

  // Payload kinds hash their 8 payload bytes.
  int target = 0;
  const SValue pointer = MakePtr(&target);
  SValue sameBytes = MakeReal(0);
  // Copies the pointer's bits into the number without converting them, so both values carry the
  // same 8 bytes under different kinds.
  std::memcpy(&sameBytes.real, &pointer.ptr, sizeof pointer.ptr);
  EXPECT_EQ(Value_Hash(&pointer), Value_Hash(&sameBytes));
}

TEST(ValueHash, NullValuesRaiseTheConversionError) {
  // Created before the hash is taken, so that it is there to collect the message.
  FakeErrorReport errors;
  const SValue null = MakeKind(VALUE_NULL);
  const uint32_t hash = Value_Hash(&null);
  // The same hash as 0.0 has among the fixed values: the error is reported, but a result still
  // comes back.
  EXPECT_EQ(hash, 0x9ADD2096u) << "hashed as the number 0 the conversion gives";
  // Asserted first, so that Last() is asked only when there is a message.
  ASSERT_FALSE(errors.messages.empty());
  EXPECT_NE(errors.Last().find("REAL argument incorrect type 12"), std::string::npos) << errors.Last();
}

}  // namespace
