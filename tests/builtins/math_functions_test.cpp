// The maths and random built-ins: the generator against reference draws,
// the edge cases of rounding, trigonometry, statistics and geometry, and
// the direct-call forms against their built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "builtin_fixture.h"
#include "builtins/direct_calls.h"
#include "core/random.h"
#include "core/vm/vm_exec.h"

namespace math_functions_test {

namespace {

using Maths = BuiltinTest;

// well512a_reference.py beside this file computed these (seed 5). The two
// masks differ only in bit 2, which (a << 5) never holds, so both give the
// same draws.
constexpr double kRandomSeed5[] = {0.09902679291553795, 0.49665232887491584, 0.3909986549988389};
// These are held as doubles so the direct form can be compared without a cast; the text comparison
// casts to int so that 15 becomes "15" and not "15.000000".
constexpr double kIRandom100Seed5[] = {15, 16, 72};

// Drops the two-character kind prefix and parses the rest, so "n:-0.25" gives -0.25. The exact
// comparisons below rely on the described number carrying enough digits to read back as the same
// double.
double Number(const std::string& described) { return std::stod(described.substr(2)); }

TEST_F(Maths, SeededDrawsMatchTheReferenceUnderBothMasks) {
  for (bool old : {false, true}) {
    Call("random_use_old_version", {Num(old ? 1 : 0)});
    Call("random_set_seed", {Num(5)});
    for (double expected : kRandomSeed5) EXPECT_EQ(Number(Call("random", {Num(1)})), expected) << old;
    // Each draw advances the generator, so the seed is set again to make irandom start from the
    // beginning of the same stream.
    Call("random_set_seed", {Num(5)});
    for (double expected : kIRandom100Seed5) EXPECT_EQ(Call("irandom", {Num(100)}), "n:" + std::to_string(int(expected)));
    // The seed reads back as the value that was set, although three draws have been taken since.
    EXPECT_EQ(Call("random_get_seed"), "n:5");
  }
  Call("random_use_old_version", {Num(0)});
  // The direct form of irandom draws the same way.
  Random_SetSeed(5);
  EXPECT_EQ(Direct_IRandom(100), kIRandom100Seed5[0]);
}

// The fixed seed makes the 400 rounds repeatable. A negative limit and reversed bounds are both
// accepted: irandom(-3) gives whole numbers from -3 to 0, and irandom_range(5, 1) covers 1 to 5.
TEST_F(Maths, RandomRangesHoldTheirBounds) {
  Call("random_set_seed", {Num(77)});
  bool seenLow = false, seenHigh = false;
  for (int i = 0; i < 400; ++i) {
    const double n = Number(Call("irandom", {Num(-3)}));
    EXPECT_TRUE(n >= -3 && n <= 0 && n == std::floor(n)) << n;
    const double r = Number(Call("irandom_range", {Num(5), Num(1)}));
    EXPECT_TRUE(r >= 1 && r <= 5) << r;
    seenLow = seenLow || r == 1;
    seenHigh = seenHigh || r == 5;
    // Unlike the integer ranges, whose two ends are both reachable, the larger bound is excluded
    // here: -2 may come out, 3 may not.
    const double x = Number(Call("random_range", {Num(3), Num(-2)}));
    EXPECT_TRUE(x >= -2 && x < 3) << x;
  }
  EXPECT_TRUE(seenLow && seenHigh);
  EXPECT_EQ(Call("irandom", {Num(0)}), "n:0");
  // randomize seeds from the clock and gives the seed it used.
  const std::string seed = Call("randomize");
  EXPECT_EQ(Call("random_get_seed"), seed);
  // choose gives one of its arguments, whatever its kind; nothing gives 0.
  for (int i = 0; i < 20; ++i) {
    const std::string chosen = Call("choose", {Str("a"), Num(2)});
    EXPECT_TRUE(chosen == "s:a" || chosen == "n:2") << chosen;
  }
  EXPECT_EQ(Call("choose"), "n:0");
}

// Round takes halves to the even neighbour, and 3e9, beyond 32 bits, gives the lowest int32.
// Directions turn with y pointing down, so a target at y -10 lies at 90 degrees. A median of four
// values takes the upper middle one. With reversed clamp limits the upper limit wins: 5 is raised
// to 10, then cut to 0. Angle differences take the short way round: 10 - 350 = -340 becomes 20.
TEST_F(Maths, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* expected;
  } cases[] = {
      {"round", {2.5}, "n:2"},
      {"round", {3.5}, "n:4"},
      {"round", {-0.5}, "n:0"},
      {"round", {3e9}, "n:-2147483648"},
      // The reader gives 0 for NaN.
      {"round", {NAN}, "n:0"},
      {"sign", {-0.0}, "n:0"},
      {"sign", {-3}, "n:-1"},
      {"sign", {NAN}, "n:0"},
      {"frac", {-2.25}, "n:-0.25"},
      {"sin", {M_PI}, "n:0"},
      {"dcos", {90}, "n:0"},
      {"dsin", {90}, "n:1"},
      {"darctan2", {1, 1}, "n:45"},
      {"point_direction", {0, 0, 10, 0}, "n:0"},
      {"point_direction", {0, 0, 0, -10}, "n:90"},
      {"point_direction", {0, 0, -10, 0}, "n:180"},
      {"point_direction", {0, 0, 0, 10}, "n:270"},
      {"point_direction", {0, 0, 0, 0}, "n:0"},
      {"point_distance", {0, 0, 3, 4}, "n:5"},
      {"lengthdir_x", {10, 90}, "n:0"},
      {"lengthdir_y", {10, 90}, "n:-10"},
      {"lengthdir_x", {10, 180}, "n:-10"},
      {"median", {1, 2, 3, 4}, "n:3"},
      {"median", {5, 1, 3}, "n:3"},
      {"mean", {}, "n:0"},
      {"mean", {1, 2, 6}, "n:3"},
      {"min", {}, "n:0"},
      {"clamp", {5, 10, 0}, "n:0"},
      {"clamp", {5, 0, 10}, "n:5"},
      {"lerp", {0, 10, 1.5}, "n:15"},
      {"angle_difference", {10, 350}, "n:20"},
      {"angle_difference", {350, 10}, "n:-20"},
      {"degtorad", {180}, "n:3.1415927410125732"},
      {"log2", {8}, "n:3"},
      {"logn", {10, 1000}, "n:2.9999999999999996"},
      {"dot_product", {1, 2, 3, 4}, "n:11"},
      {"dot_product_normalised", {2, 0, 0, 3}, "n:0"},
      {"dot_product_3d_normalized", {0, 0, 2, 0, 0, 5}, "n:1"},
  };
  for (const Case& c : cases) {
    std::vector<SValue> args;
    for (double x : c.args) args.push_back(Num(x));
    // Results are compared as text, so a wrong kind fails as well as a wrong digit: degtorad shows
    // pi at single precision, and logn(10, 1000) falls just short of 3.
    EXPECT_EQ(Call(c.name, args), c.expected) << c.name;
  }
  // Empty argument lists, NaN and zero-length directions are ordinary input here, so none of the
  // cases may leave a report.
  EXPECT_TRUE(reports.empty());
}

// The string "5" is compared as the number 5, but the winner is handed back as it was passed, so
// max gives a string and min a number.
TEST_F(Maths, MinAndMaxReturnAnArgumentWithItsKind) {
  EXPECT_EQ(Call("min", {Str("5"), Num(3)}), "n:3");
  EXPECT_EQ(Call("max", {Str("5"), Num(3)}), "s:5");
  EXPECT_EQ(Call("min3", {Num(2), Num(1), Num(1)}), "n:1");
  // Ties keep the earlier argument.
  EXPECT_EQ(Call("max", {Str("2"), Num(2)}), "s:2");
}

TEST_F(Maths, InvalidArgumentsAreReportedAndGiveZero) {
  EXPECT_EQ(Call("arcsin", {Num(2)}), "n:0");
  EXPECT_EQ(Call("darccos", {Num(-1.5)}), "n:0");
  EXPECT_EQ(Call("sqrt", {Num(-1)}), "n:0");
  // The list is compared as a whole, so the order and number of reports matter too. The degree
  // form darccos reports under the name arccos.
  EXPECT_EQ(reports, (std::vector<std::string>{"Error in function arcsin().", "Error in function arccos().",
                                               "Cannot apply sqrt to negative number."}));
  // Zero is not treated as invalid for ln: the result is minus infinity, not the 0 of the calls
  // above.
  EXPECT_EQ(Call("ln", {Num(0)}), "n:-inf");
}

TEST_F(Maths, TheToleranceTakesOnlyValuesFromZeroBelowOne) {
  const double saved = g_MathEpsilon;
  // Setting 0 does not leave a zero tolerance: it reads back as 1e-11, which prints as
  // 9.9999999999999994e-12. The out-of-range 2 and -0.1 then leave that value in place.
  Call("math_set_epsilon", {Num(0)});
  EXPECT_EQ(Call("math_get_epsilon"), "n:9.9999999999999994e-12");
  Call("math_set_epsilon", {Num(2)});
  Call("math_set_epsilon", {Num(-0.1)});
  EXPECT_EQ(g_MathEpsilon, 1e-11);
  Call("math_set_epsilon", {Num(0.001)});
  EXPECT_EQ(g_MathEpsilon, 0.001);
  // The tolerance is a global shared with other tests, so the value found at the start is put
  // back.
  g_MathEpsilon = saved;
}

TEST_F(Maths, DirectFormsGiveWhatTheirBuiltinsGive) {
  for (double x : {-2.5, 0.0, 7.25}) {
    EXPECT_EQ(Direct_Abs(x), Number(Call("abs", {Num(x)})));
    EXPECT_EQ(Direct_Sign(x), Number(Call("sign", {Num(x)})));
    EXPECT_EQ(Direct_DegToRad(x), Number(Call("degtorad", {Num(x)})));
  }
  EXPECT_EQ(Direct_PointDirection(1, 2, 4, -2), Number(Call("point_direction", {Num(1), Num(2), Num(4), Num(-2)})));
  EXPECT_EQ(Direct_LengthdirX(7, 33), Number(Call("lengthdir_x", {Num(7), Num(33)})));
  EXPECT_EQ(Direct_LengthdirY(7, 33), Number(Call("lengthdir_y", {Num(7), Num(33)})));
  // cos in double precision: the built-in rounds to single precision.
  EXPECT_EQ(Direct_Cos(1.0), std::cos(1.0));
  EXPECT_EQ(Number(Call("cos", {Num(1.0)})), static_cast<double>(static_cast<float>(std::cos(1.0f))));
  // In double precision the cosine of M_PI / 2 is about 6e-17, so an exact 0 means that tiny
  // results are snapped to zero.
  EXPECT_EQ(Direct_Cos(M_PI / 2), 0.0);
  // NaN is kept out of the loop above because the two forms differ on it: the direct form gives
  // -1, the built-in 0.
  EXPECT_EQ(Direct_Sign(NAN), -1.0);
  Random_SetSeed(9);
  const double drawn = Direct_Random(10);
  Random_SetSeed(9);
  EXPECT_EQ(drawn, Number(Call("random", {Num(10)})));

  SValue a = Str("5"), b = Num(3);
  // The direct forms take a count and an array of pointers to values, and write their answer
  // through the first parameter.
  SValue* args[] = {&a, &b};
  SValue result = Num(0);
  Direct_Min(&result, 2, args);
  EXPECT_EQ(result.real, 3);
  Direct_Max(&result, 2, args);
  // A wrong kind ends the test here, before the next line reads the value as text.
  ASSERT_EQ(Value_Kind(&result), VALUE_STRING);
  EXPECT_STREQ(Value_GetText(&result), "5");
  // With a count of 0 the argument array may be null, and the string left in result by the call
  // before is replaced by a real.
  Direct_Choose(&result, 0, nullptr);
  EXPECT_EQ(Value_Kind(&result), VALUE_REAL);
  Value_Free(&result);
  Value_Free(&a);
}

}  // namespace
}  // namespace math_functions_test
