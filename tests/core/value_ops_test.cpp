/*
 * Drives the arithmetic operators of SValue through one table and a few direct tests. A Maker
 * fills an operand and a Member wraps an operator in one common signature, so one loop can run
 * operators on two values and operators with a plain number alike. Each row is built, run into a
 * fresh result and compared by kind, payload and reported message; the result is then freed to see
 * that the operands' holder counts are as before.
 */
#include "core/value_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/value.h"
#include "support/fake_error_report.h"
#include "support/value_builders.h"

namespace value_ops_test {

namespace {

using Member = std::function<SValue*(SValue* result, const SValue* left, const SValue* right)>;
using Maker = std::function<void(TestValue&)>;

Maker Real(double d, uint32_t kind = VALUE_REAL) {
  return [=](TestValue& v) { v.value = MakeReal(d, kind); };
}
Maker I32(int32_t n, uint32_t marks = 0) {
  return [=](TestValue& v) {
    v.value = MakeInt32(n);
    v.value.kind |= marks;
  };
}
Maker I64(int64_t n) {
  return [=](TestValue& v) { v.value = MakeInt64(n); };
}
// A null t still makes a string, one whose holder has no text; that is not the same as an empty
// text.
Maker Text(const char* t) {
  return [=](TestValue& v) { Value_SetString(v.get(), t); };
}
Maker Kind(uint32_t kind) {
  return [=](TestValue& v) { v.value = MakeKind(kind); };
}
Maker OneElementArray(double d) {
  return [=](TestValue& v) { SetElementNumber(v.get(), 0, d); };
}

// Members with a value on both sides.
Member Add = [](SValue* r, const SValue* a, const SValue* b) { return Value_Add(r, a, b); };
Member Sub = [](SValue* r, const SValue* a, const SValue* b) { return Value_Sub(r, a, b); };
Member Mul = [](SValue* r, const SValue* a, const SValue* b) { return Value_Mul(r, a, b); };
Member Div = [](SValue* r, const SValue* a, const SValue* b) { return Value_Div(r, a, b); };

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The count of a string or array operand's holder, 0 for other kinds.
int32_t HolderCount(const SValue* v) {
  if (Value_Kind(v) == VALUE_STRING && v->str != nullptr) return v->str->refCount;
  if (Value_Kind(v) == VALUE_ARRAY && v->arr != nullptr) return v->arr->refCount;
  return 0;
}

// The kind of the result picks the one payload field that is compared, so the others in a row are
// filler: for int32 + 2.5 the 9 in integer counts and the 0 in number does not. An undefined or
// array result is checked by kind alone.
struct OpCase {
  const char* name;
  Member op;
  Maker left;
  Maker right;
  uint32_t kind;        // the whole kind word of the result
  double number;        // number and bool results
  int64_t integer;      // int32 and int64 results
  const char* text;     // string results (null: a string with no text)
  const char* message;  // the error raised, "" for none
};

// Rows with a plain operand leave the other maker at undefined, since the wrapper ignores that
// side. SubReal cuts its constant before subtracting: 10 - 2.5 gives 10 - 2 = 8, whereas cutting
// the result 7.5 would give 7. MulInt and DivReal turn an int32 into a double, so 7 / 2.0 is 3.5.
TEST(ValueOperators, ResultKindsValuesAndErrors) {
  FakeErrorReport errors;
  // Sums of two values here keep the kind of the left operand: int32 + 2.5 gives 9, but int32 *
  // 2.5 turns into the number 17.5. In products and quotients with an int64, an int32 widens to
  // int64. Integer overflow wraps: INT64_MAX * 2 is -2. An integer divided by zero reports and
  // gives back the left operand, while doubles give infinity or NaN. After a type error the result
  // is the left operand too. The vec3 row reports from the conversion and goes on with 0, so 1 - 0
  // = 1.
  const OpCase cases[] = {
      {"int32 + 2.5 stays int32", Add, I32(7), Real(2.5), VALUE_INT32, 0, 9, nullptr, ""},
      {"int32 * 2.5 becomes a number", Mul, I32(7), Real(2.5), VALUE_REAL, 17.5, 0, nullptr, ""},
      {"int32 / int32 truncates", Div, I32(7), I32(2), VALUE_INT32, 0, 3, nullptr, ""},
      {"-7 / 2 truncates toward zero", Div, I32(-7), I32(2), VALUE_INT32, 0, -3, nullptr, ""},
      {"number / int32", Div, Real(7), I32(2), VALUE_REAL, 3.5, 0, nullptr, ""},
      {"int32 max + 1 wraps", Add, I32(INT32_MAX), Real(1), VALUE_INT32, 0, INT32_MIN, nullptr, ""},
      {"int32 * int64 is int64", Mul, I32(3), I64(5), VALUE_INT64, 0, 15, nullptr, ""},
      {"negative int32 * int64 keeps its sign", Mul, I32(-3), I64(5), VALUE_INT64, 0, -15, nullptr, ""},
      {"int64 * int64 wraps", Mul, I64(INT64_MAX), I64(2), VALUE_INT64, 0, -2, nullptr, ""},
      {"int64 + 2.5 stays int64", Add, I64(10), Real(2.5), VALUE_INT64, 0, 12, nullptr, ""},
      {"int64 * 0.5 becomes a number", Mul, I64(4), Real(0.5), VALUE_REAL, 2, 0, nullptr, ""},
      {"int32 / int64 is int64", Div, I32(7), I64(2), VALUE_INT64, 0, 3, nullptr, ""},
      {"int64 / int32", Div, I64(7), I32(-2), VALUE_INT64, 0, -3, nullptr, ""},
      {"int32 min / -1 wraps", Div, I32(INT32_MIN), I32(-1), VALUE_INT32, 0, INT32_MIN, nullptr, ""},
      {"int32 - string converts the text", Sub, I32(10), Text("3"), VALUE_INT32, 0, 7, nullptr, ""},
      {"number + int64", Add, Real(1.5), I64(2), VALUE_REAL, 3.5, 0, nullptr, ""},
      {"1 / 0 is infinity", Div, Real(1), Real(0), VALUE_REAL, kInf, 0, nullptr, ""},
      {"0 / 0 is NaN", Div, Real(0), Real(0), VALUE_REAL, kNaN, 0, nullptr, ""},
      {"bool + 1 stays bool", Add, Real(1, VALUE_BOOL), Real(1), VALUE_BOOL, 2, 0, nullptr, ""},
      {"number keeps its marks", Add, Real(1, VALUE_REAL | VALUE_MARK_MAP), Real(1), VALUE_REAL | VALUE_MARK_MAP, 2, 0,
       nullptr, ""},
      {"strings join", Add, Text("ab"), Text("cd"), VALUE_STRING, 0, 0, "abcd", ""},
      {"no text + cd", Add, Text(nullptr), Text("cd"), VALUE_STRING, 0, 0, "cd", ""},
      {"no text + no text", Add, Text(nullptr), Text(nullptr), VALUE_STRING, 0, 0, nullptr, ""},
      {"string + number", Add, Text("ab"), Real(1), VALUE_STRING, 0, 0, "ab", "unable to add a number to string"},
      {"undefined + 1", Add, Kind(VALUE_UNDEFINED), Real(1), VALUE_UNDEFINED, 0, 0, nullptr,
       "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
      {"string - 1", Sub, Text("ab"), Real(1), VALUE_STRING, 0, 0, "ab",
       "invalid type for -= lhs=ab (type=1), rhs=1 (type=0)"},
      {"array * 2", Mul, OneElementArray(1), Real(2), VALUE_ARRAY, 0, 0, nullptr,
       "invalid type for *= lhs={ { 1 },  } (type=2), rhs=2 (type=0)"},
      {"undefined / 2.5", Div, Kind(VALUE_UNDEFINED), Real(2.5), VALUE_UNDEFINED, 0, 0, nullptr,
       "invalid type for /= lhs=undefined (type=5), rhs=2.50 (type=0)"},
      {"int32 / int32 0", Div, I32(7), I32(0), VALUE_INT32, 0, 7, nullptr, "DoDiv :: Divide by zero"},
      {"int64 / int32 0", Div, I64(7), I32(0), VALUE_INT64, 0, 7, nullptr, "DoDiv :: Divide by zero"},
      {"int32 / int64 0", Div, I32(7), I64(0), VALUE_INT32, 0, 7, nullptr, "DoDiv :: Divide by zero"},
      {"number - vec3 converts with an error", Sub, Real(1), Kind(VALUE_VEC3), VALUE_REAL, 1, 0, nullptr,
       "REAL argument incorrect type 4"},
      // Members with a plain operand.
      {"IntSub gives a number", [](SValue* r, const SValue*, const SValue* b) { return Value_IntSub(r, 10, b); },
       Kind(VALUE_UNDEFINED), I32(3), VALUE_REAL, 7, 0, nullptr, ""},
      {"RealSub", [](SValue* r, const SValue*, const SValue* b) { return Value_RealSub(r, 10.5, b); },
       Kind(VALUE_UNDEFINED), I32(3), VALUE_REAL, 7.5, 0, nullptr, ""},
      {"IntAdd gives a number", [](SValue* r, const SValue*, const SValue* b) { return Value_IntAdd(r, 5, b); },
       Kind(VALUE_UNDEFINED), I32(2), VALUE_REAL, 7, 0, nullptr, ""},
      {"RealAdd", [](SValue* r, const SValue*, const SValue* b) { return Value_RealAdd(r, 1.5, b); },
       Kind(VALUE_UNDEFINED), I32(1), VALUE_REAL, 2.5, 0, nullptr, ""},
      {"IntMul", [](SValue* r, const SValue*, const SValue* b) { return Value_IntMul(r, 3, b); },
       Kind(VALUE_UNDEFINED), I32(2), VALUE_REAL, 6, 0, nullptr, ""},
      {"RealMul", [](SValue* r, const SValue*, const SValue* b) { return Value_RealMul(r, 2.5, b); },
       Kind(VALUE_UNDEFINED), I32(2), VALUE_REAL, 5, 0, nullptr, ""},
      {"Int64Mul makes the int64 a number", [](SValue* r, const SValue*, const SValue* b) {
         // An int32 times a plain int64 gives a number here, 6.0, although the same two kinds stay
         // int64 when both are values.
         return Value_Int64Mul(r, 2, b);
       }, Kind(VALUE_UNDEFINED), I32(3), VALUE_REAL, 6, 0, nullptr, ""},
      {"RealDiv", [](SValue* r, const SValue*, const SValue* b) { return Value_RealDiv(r, 7, b); },
       Kind(VALUE_UNDEFINED), I32(2), VALUE_REAL, 3.5, 0, nullptr, ""},
      {"MulInt makes int32 a number", [](SValue* r, const SValue* a, const SValue*) { return Value_MulInt(r, a, 3); },
       I32(7), Kind(VALUE_UNDEFINED), VALUE_REAL, 21, 0, nullptr, ""},
      {"MulReal", [](SValue* r, const SValue* a, const SValue*) { return Value_MulReal(r, a, 0.5); }, I64(4),
       Kind(VALUE_UNDEFINED), VALUE_REAL, 2, 0, nullptr, ""},
      {"DivReal", [](SValue* r, const SValue* a, const SValue*) { return Value_DivReal(r, a, 2.0); }, I32(7),
       Kind(VALUE_UNDEFINED), VALUE_REAL, 3.5, 0, nullptr, ""},
      {"SubInt keeps int64", [](SValue* r, const SValue* a, const SValue*) { return Value_SubInt(r, a, 3); }, I64(10),
       Kind(VALUE_UNDEFINED), VALUE_INT64, 0, 7, nullptr, ""},
      {"SubReal truncates for int32", [](SValue* r, const SValue* a, const SValue*) { return Value_SubReal(r, a, 2.5); },
       I32(10), Kind(VALUE_UNDEFINED), VALUE_INT32, 0, 8, nullptr, ""},
      {"undefined - 1", [](SValue* r, const SValue* a, const SValue*) { return Value_SubInt(r, a, 1); },
       Kind(VALUE_UNDEFINED), Kind(VALUE_UNDEFINED), VALUE_UNDEFINED, 0, 0, nullptr,
       "invalid type for -= lhs=undefined (type=5), rhs=1 (type=0)"},
      // Constant adds.
      {"AddInt wraps int32", [](SValue* r, const SValue* a, const SValue*) { return Value_AddInt(r, a, 1); },
       I32(INT32_MAX), Kind(VALUE_UNDEFINED), VALUE_INT32, 0, INT32_MIN, nullptr, ""},
      {"AddReal truncates and drops marks", [](SValue* r, const SValue* a, const SValue*) {
         // 5 + 2.9 is cut to 7 and the mark is gone from the kind word, so the row expects plain
         // VALUE_INT32.
         return Value_AddReal(r, a, 2.9);
       }, I32(5, VALUE_MARK_MAP), Kind(VALUE_UNDEFINED), VALUE_INT32, 0, 7, nullptr, ""},
      {"AddInt sign-extends for int64", [](SValue* r, const SValue* a, const SValue*) { return Value_AddInt(r, a, -3); },
       I64(10), Kind(VALUE_UNDEFINED), VALUE_INT64, 0, 7, nullptr, ""},
      {"AddFloat on a number keeps its kind word", [](SValue* r, const SValue* a, const SValue*) {
         // A number is treated differently from an int32: its whole kind word stays,
         // VALUE_MARK_LIST included. 0.5f is exact in binary, so the sum can be compared for
         // equality.
         return Value_AddFloat(r, a, 0.5f);
       }, Real(1, VALUE_REAL | VALUE_MARK_LIST), Kind(VALUE_UNDEFINED), VALUE_REAL | VALUE_MARK_LIST, 1.5, 0, nullptr,
       ""},
      {"AddInt on undefined is quiet", [](SValue* r, const SValue* a, const SValue*) { return Value_AddInt(r, a, 1); },
       Kind(VALUE_UNDEFINED), Kind(VALUE_UNDEFINED), VALUE_UNDEFINED, 0, 0, nullptr, ""},
      {"AddReal on a string", [](SValue* r, const SValue* a, const SValue*) { return Value_AddReal(r, a, 1); },
       Text("ab"), Kind(VALUE_UNDEFINED), VALUE_STRING, 0, 0, "ab", "unable to add a number to string"},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestValue left;
    TestValue right;
    c.left(left);
    c.right(right);
    // Read once both operands exist, as the number each holder must return to after the result is
    // freed.
    int32_t leftCount = HolderCount(left.get());
    int32_t rightCount = HolderCount(right.get());
    errors.Clear();
    TestValue result;
    EXPECT_EQ(c.op(result.get(), left.get(), right.get()), result.get());
    EXPECT_EQ(errors.Last(), c.message);
    // Last alone would miss an extra report in front of the expected one, so the number is checked
    // too.
    EXPECT_EQ(errors.messages.size(), *c.message ? 1u : 0u);
    // Stops the test on a wrong kind, because the switch below would then read the payload through
    // the wrong field. The whole word is compared here, while Value_Kind leaves out the marks.
    ASSERT_EQ(result.value.kind, c.kind);
    switch (Value_Kind(result.get())) {
      case VALUE_REAL:
      case VALUE_BOOL:
        // NaN is unequal to itself, so EXPECT_EQ would fail on 0 / 0 even when the result is
        // right.
        if (std::isnan(c.number))
          EXPECT_TRUE(std::isnan(result.value.real));
        else
          EXPECT_EQ(result.value.real, c.number);
        break;
      case VALUE_INT32: EXPECT_EQ(result.value.v32, c.integer); break;
      case VALUE_INT64: EXPECT_EQ(result.value.v64, c.integer); break;
      case VALUE_STRING:
        if (c.text == nullptr)
          EXPECT_EQ(Value_GetText(result.get()), nullptr);
        else
          EXPECT_STREQ(Value_GetText(result.get()), c.text);
        break;
      default: break;
    }
    // A result that is a copy of the left operand can share its holder and raise the count from 1
    // to 2. It is freed first, so that a count still too high afterwards shows a reference that
    // was not given back.
    Value_Free(result.get());
    result.value = MakeKind(VALUE_UNDEFINED);
    EXPECT_EQ(HolderCount(left.get()), leftCount) << "the operands keep their counts";
    EXPECT_EQ(HolderCount(right.get()), rightCount);
  }
}

// The left is operand and result at once, so its old value has to be read before it is
// overwritten: 6 + 4 = 10, 10 * 4 = 40, 40 / 4 = 10, int32 throughout.
TEST(ValueOperators, AssigningMembersChangeTheLeftInPlace) {
  FakeErrorReport errors;
  TestValue left(MakeInt32(6));
  TestValue right(MakeInt32(4));
  EXPECT_EQ(Value_AddAssign(left.get(), right.get()), left.get());
  EXPECT_EQ(left.value.v32, 10);
  Value_MulAssign(left.get(), right.get());
  EXPECT_EQ(left.value.v32, 40);
  Value_DivAssign(left.get(), right.get());
  EXPECT_EQ(left.value.v32, 10);
  EXPECT_EQ(Value_Kind(left.get()), VALUE_INT32);

  TestValue text("a");
  TestValue more("b");
  Value_AddAssign(text.get(), more.get());
  EXPECT_STREQ(Value_GetText(text.get()), "ab");
  // Joining copies the text of the right operand; its holder gains no reference.
  EXPECT_EQ(more.value.str->refCount, 1);
}

// The operator's message quotes its operands as text, and turning an unset value into text reports
// on its own. That report comes first, and the quoted left side is then empty.
TEST(ValueOperators, UnsetOperandReportsItsTextFirst) {
  FakeErrorReport errors;
  TestValue left(MakeKind(VALUE_UNSET));
  TestValue right(MakeReal(1));
  TestValue result;
  Value_Add(result.get(), left.get(), right.get());
  ASSERT_EQ(errors.messages.size(), 2u);
  EXPECT_EQ(errors.messages[0], "STRING argument is unset");
  EXPECT_EQ(errors.messages[1], "invalid type for += lhs= (type=16777215), rhs=1 (type=0)");
}

}  // namespace
}  // namespace value_ops_test
