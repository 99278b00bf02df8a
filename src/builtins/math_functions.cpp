// The maths and random built-ins: random numbers, rounding, powers and
// logarithms, trigonometry, statistics over any number of arguments,
// interpolation, geometry and the comparison tolerance.
//
// Several of them compute in single precision (the trigonometry, the
// distances and directions, angle_difference) and so differ in the last
// digits from double-precision formulas; each is marked.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "core/function_call.h"
#include "core/random.h"
#include "core/timing.h"
#include "core/vm/vm_exec.h"
#include "run/io_record.h"

namespace {

// pi rounded to single precision, as every degree conversion uses it.
constexpr double kPiSingle = 3.1415927410125732;
// The comparisons against this are strict, so a magnitude of exactly 1e-5f is kept. Direct_Cos
// applies the same limit to a double.
constexpr float kClearBelow = 1e-5f;

// NaN fails the comparison and passes through unchanged; a tiny negative value comes back as plain
// 0.
float ClearTiny(float x) { return std::fabs(x) < kClearBelow ? 0.0f : x; }
// A double result rounded to single precision, tiny magnitudes cleared.
float Single(double x) { return ClearTiny(static_cast<float>(x)); }
// Degrees (single precision) to radians, the angle rounded to single
// precision.
float DegreesToRadians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * kPiSingle / 180.0); }
// The product and quotient are taken in double, so rounding to single happens once, at the end.
float RadiansToDegrees(float radians) { return static_cast<float>(static_cast<double>(radians) * 180.0 / kPiSingle); }

// Two generator outputs as a 63-bit value: the second in the high word.
uint64_t Draw63() {
  // The two draws are separate statements because their order is part of the result: inside one
  // expression it would be unspecified, and the same seed could give different numbers.
  const uint64_t low = Random_Next();
  const uint64_t high = Random_Next();
  // Clearing bit 63 keeps the value within the non-negative range of int64_t, which the casts in
  // IRandom rely on.
  return ((high << 32) | low) & 0x7FFFFFFFFFFFFFFFull;
}

// irandom's rule: m = n + 1 for n >= 0, n - 1 below; the 63-bit draw modulo
// |m| with the sign of m (computed without overflow at the 64-bit ends).
int64_t IRandom(int64_t n) {
  // For n = 5 the magnitude is 6 and the result lies in 0..5; for n = -3 it is 4 and the result
  // lies in -3..0.
  const bool negative = n < 0;
  // Negating and adding in unsigned arithmetic avoids signed overflow: the lowest int64_t gives
  // 2^63 + 1 and the highest gives 2^63.
  const uint64_t magnitude = negative ? (0 - static_cast<uint64_t>(n)) + 1 : static_cast<uint64_t>(n) + 1;
  // The magnitude is at least 1, so the modulo never divides by zero. Even n = 0, whose result is
  // always 0, takes both draws and moves the generator on.
  const uint64_t r = Draw63() % magnitude;
  return negative ? static_cast<int64_t>(0 - r) : static_cast<int64_t>(r);
}

void Report(const char* text) { Builtin_ReportError(text); }

// ---- random

void F_Random(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Direct_Random(BuiltinArgs(argc, args).Real(0)));
}

// The bounds may come in either order; Direct_RandomRange sorts them out.
void F_RandomRange(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Direct_RandomRange(a.Real(0), a.Real(1)));
}

// The integer is handed back as a double, so magnitudes above 2^53 are rounded.
void F_IRandom(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, static_cast<double>(IRandom(BuiltinArgs(argc, args).Int64(0))));
}

void F_IRandomRange(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int64_t x = a.Int64(0), y = a.Int64(1);
  // Sorting the bounds makes the order of the arguments irrelevant: (7, 3) gives lo = 3, hi = 7, a
  // span of 5 and offsets 0..4.
  const int64_t lo = std::min(x, y), hi = std::max(x, y);
  // |b - a| + 1 in unsigned arithmetic; 0 means the whole 64-bit range.
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
  // Drawn before the span is tested, so each call uses the same number of generator outputs. The
  // test on the next line keeps a span of 0 out of the modulo.
  const uint64_t draw = Draw63();
  const uint64_t offset = span != 0 ? draw % span : draw;
  // The sum is formed in unsigned arithmetic, where a negative lo wraps correctly: lo = -5 with
  // offset 3 comes back as -2.
  Result_SetReal(result, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + offset)));
}

void F_RandomUseOldVersion(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // Any integer from 1 upwards switches the old version on; 0 and negative numbers switch it off.
  Random_UseOldVersion(BuiltinArgs(argc, args).Int32(0) >= 1);
  Result_SetReal(result, 0);
}

void F_RandomSetSeed(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Random_SetSeed(BuiltinArgs(argc, args).UInt32(0));
  Result_SetReal(result, 0);
}

void F_RandomGetSeed(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, static_cast<double>(Random_GetSeed()));
}

void F_Randomize(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // The clock's raw reading: microseconds since start plus its start.
  const uint64_t t = static_cast<uint64_t>(IO_Reading(EInputReading::kClock, g_pfnTimingCounter()));
  // The 64-bit reading is split into halves so that both take part in the 32-bit seed.
  const uint32_t high = static_cast<uint32_t>(t >> 32), low = static_cast<uint32_t>(t);
  // The sum wraps at 32 bits. Bits 16..31 of the reading are then folded into the low half and
  // bits 0..15 into the high half. For t = 0x0000000100020003 the sum is 0x00020004, and the two
  // folds give 0x00020006 and then 0x00010006.
  const uint32_t seed = (high + low) ^ static_cast<uint32_t>((t >> 16) & 0xFFFF) ^ (low << 16);
  Random_SetSeed(seed);
  // The chosen seed is the result, so a script can note it and later pass it to random_set_seed. A
  // 32-bit value is exact in a double.
  Result_SetReal(result, static_cast<double>(seed));
}

void F_Choose(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // With nothing to choose from, the result is 0 and no random number is drawn.
  if (argc <= 0) {
    Result_SetReal(result, 0);
    return;
  }
  // Narrowing to float can round up to the count itself: with three arguments, 2.99999999 becomes
  // 3.0f. The index limit below is therefore needed to stay inside args.
  const float drawn = static_cast<float>(Random_Real(static_cast<double>(static_cast<uint32_t>(argc))));
  uint32_t i = static_cast<uint32_t>(std::floor(drawn));
  if (i > static_cast<uint32_t>(argc - 1)) i = static_cast<uint32_t>(argc - 1);
  // The chosen argument itself is copied, not its number, so a string argument can be the result.
  Result_Copy(result, &args[i]);
}

// ---- rounding, powers

double Unary(int argc, SValue* args) { return BuiltinArgs(argc, args).Real(0); }

// The built-in and the direct call share one implementation, so both give the same value.
void F_Abs(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Direct_Abs(Unary(argc, args)));
}

// Halves to even, to a signed 32-bit integer; outside that range (or NaN)
// the lowest integer.
void F_Round(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(Unary(argc, args));
  // The range is tested before the cast because converting an out-of-range double or NaN to
  // int32_t is undefined. An argument of 3e9 gives -2147483648.
  const int32_t whole = r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<int32_t>(r) : INT32_MIN;
  Result_SetReal(result, whole);
}

// The result stays a double, so unlike F_Round this is not limited to 32 bits: 3e9 comes back as
// 3e9.
void F_Floor(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, std::floor(Unary(argc, args)));
}

void F_Ceil(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, std::ceil(Unary(argc, args)));
}

void F_Sign(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Direct_Sign(Unary(argc, args)));
}

void F_Frac(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const double x = Unary(argc, args);
  // Truncation goes towards zero, so the fraction keeps the sign of x: -3.25 gives -0.25. An
  // infinite x gives NaN.
  Result_SetReal(result, x - std::trunc(x));
}

void F_Sqrt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const double x = Unary(argc, args);
  // Written as a negated test so that NaN is reported too, along with negative numbers.
  if (!(x >= 0.0)) {
    Report("Cannot apply sqrt to negative number.");
    Result_SetReal(result, 0);
    return;
  }
  Result_SetReal(result, std::sqrt(x));
}

void F_Sqr(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const double x = Unary(argc, args);
  Result_SetReal(result, x * x);
}

void F_Exp(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, std::exp(Unary(argc, args)));
}

// There is no range check here, unlike in F_Sqrt: 0 gives minus infinity and a negative number
// gives NaN.
void F_Ln(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, std::log(Unary(argc, args)));
}

// A quotient of two logarithms, each already rounded, so the last digit can differ from std::log2.
void F_Log2(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, std::log(Unary(argc, args)) / std::log(2.0));
}

void F_Log10(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, std::log10(Unary(argc, args)));
}

// The base is the first argument: logn(2, 8) is ln 8 / ln 2 = 3. A base of 1 divides by zero and
// gives a non-finite result.
void F_Logn(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, std::log(a.Real(1)) / std::log(a.Real(0)));
}

// A negative base with a fractional exponent gives NaN, without a report.
void F_Power(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, std::pow(a.Real(0), a.Real(1)));
}

// ---- trigonometry: single-precision argument, result rounded to single
// precision with magnitudes below 1e-5 cleared

float FloatArg(int argc, SValue* args, int i = 0) { return BuiltinArgs(argc, args).Float(i); }

// The float argument selects the single-precision overload of std::sin, so Single has only tiny
// values left to clear.
void F_Sin(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Single(std::sin(FloatArg(argc, args))));
}

void F_Cos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Single(std::cos(FloatArg(argc, args))));
}

void F_Tan(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Single(std::tan(FloatArg(argc, args))));
}

// The arc sine or cosine, or the non-fatal report and 0 outside [-1, 1].
bool ArcArgument(float x, const char* message) {
  // NaN fails both comparisons, so it is let through and the arc function returns NaN without a
  // report.
  if (x < -1.0f || x > 1.0f) {
    Report(message);
    return false;
  }
  return true;
}

void F_Arcsin(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const float x = FloatArg(argc, args);
  Result_SetReal(result, ArcArgument(x, "Error in function arcsin().") ? Single(std::asin(x)) : 0.0);
}

void F_Arccos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const float x = FloatArg(argc, args);
  Result_SetReal(result, ArcArgument(x, "Error in function arccos().") ? Single(std::acos(x)) : 0.0);
}

void F_Arctan(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Single(std::atan(FloatArg(argc, args))));
}

// The y component comes first, as in std::atan2: (1, 0) gives about 1.5708.
void F_Arctan2(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Single(std::atan2(FloatArg(argc, args, 0), FloatArg(argc, args, 1))));
}

// For 180 degrees the single-precision sine is about -8.7e-8 rather than 0; the clearing in Single
// turns it into exactly 0.
void F_DSin(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Single(std::sin(DegreesToRadians(FloatArg(argc, args)))));
}

void F_DCos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Single(std::cos(DegreesToRadians(FloatArg(argc, args)))));
}

// At 90 degrees the angle in radians is not exactly half of pi, so the result is a large finite
// number, about -2.29e7.
void F_DTan(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Single(std::tan(DegreesToRadians(FloatArg(argc, args)))));
}

// A single-precision result in radians, given in degrees.
double InDegrees(double radians) { return ClearTiny(RadiansToDegrees(static_cast<float>(radians))); }

// The clearing limit applies after the conversion, so here it is 1e-5 degrees: an argument of 5e-7
// gives about 2.9e-5, while arcsin clears its 5e-7 to 0.
void F_DArcsin(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const float x = FloatArg(argc, args);
  Result_SetReal(result, ArcArgument(x, "Error in function arcsin().") ? InDegrees(std::asin(x)) : 0.0);
}

void F_DArccos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const float x = FloatArg(argc, args);
  Result_SetReal(result, ArcArgument(x, "Error in function arccos().") ? InDegrees(std::acos(x)) : 0.0);
}

void F_DArctan(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, InDegrees(std::atan(FloatArg(argc, args))));
}

void F_DArctan2(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, InDegrees(std::atan2(FloatArg(argc, args, 0), FloatArg(argc, args, 1))));
}

// Computed in double but with the single-precision pi, so 180 gives about 3.14159274 instead of
// 3.14159265.
void F_DegToRad(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Direct_DegToRad(Unary(argc, args)));
}

// Uses the same constant as Direct_DegToRad, so converting there and back returns the angle apart
// from rounding.
void F_RadToDeg(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Unary(argc, args) * 180.0 / kPiSingle);
}

// ---- statistics

// The first argument, replaced by each later one whose number is strictly
// smaller (or larger); ties keep the earlier one.
void Extreme(SValue* result, int argc, SValue* args, bool smallest) {
  if (argc <= 0) {
    Result_SetReal(result, 0);
    return;
  }
  // The index is remembered beside the number because the result is a copy of the original
  // argument, not of its numeric reading.
  int chosen = 0;
  double best = Arg_GetReal(args, 0);
  for (int i = 1; i < argc; ++i) {
    const double x = Arg_GetReal(args, i);
    // NaN never wins a comparison: a later NaN is skipped, while a NaN in first place stays
    // chosen. For min(3, 1, 1) the argument at index 1 is kept.
    if (smallest ? x < best : x > best) {
      best = x;
      chosen = i;
    }
  }
  Result_Copy(result, &args[chosen]);
}

void F_Min(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { Extreme(result, argc, args, true); }
void F_Max(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { Extreme(result, argc, args, false); }

void F_Mean(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (argc <= 0) {
    Result_SetReal(result, 0);
    return;
  }
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
  Result_SetReal(result, sum / argc);
}

// The value at position count / 2 of the sorted numbers: the upper middle
// for an even count.
void F_Median(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (argc <= 0) {
    Result_SetReal(result, 0);
    return;
  }
  // The numbers are sorted in a copy, so the caller's arguments keep their order.
  std::vector<double> values(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Arg_GetReal(args, i);
  std::sort(values.begin(), values.end());
  // For 4, 1, 3, 2 the sorted list is 1, 2, 3, 4 and position 2 holds 3; the two middle values are
  // not averaged.
  Result_SetReal(result, values[static_cast<size_t>(argc / 2)]);
}

// max(x, lo), then hi when that exceeds hi (so lo > hi gives hi).
void F_Clamp(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const double x = a.Real(0), lo = a.Real(1), hi = a.Real(2);
  // A NaN x fails this comparison and becomes lo. For (5, 10, 3) this step gives 10 and the next
  // one lowers it to 3.
  double r = x > lo ? x : lo;
  if (r > hi) r = hi;
  Result_SetReal(result, r);
}

void F_Lerp(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const double from = a.Real(0), to = a.Real(1), t = a.Real(2);
  // t is not limited to 0..1, so values outside it extrapolate: (10, 20, 1.5) gives 25.
  Result_SetReal(result, from + (to - from) * t);
}

// In single precision: d = a - b; d = fmod(d, 360); fmod(d + 540, 360) - 180.
void F_AngleDifference(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  float d = a.Float(0) - a.Float(1);
  // This leaves d strictly between -360 and 360, so that adding 540 makes it positive and the
  // second fmod cannot return a negative remainder.
  d = std::fmod(d, 360.0f);
  // For 350 and 10, d is 340, 880 leaves 160 and the result is -20. For 10 and 350, d is -340, 200
  // stays 200 and the result is 20. A difference of exactly 180 gives -180.
  d = std::fmod(d + 540.0f, 360.0f) - 180.0f;
  Result_SetReal(result, d);
}

// ---- geometry (single precision)

void F_PointDistance(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float dx = a.Float(2) - a.Float(0), dy = a.Float(3) - a.Float(1);
  // The squares are single precision as well, so differences beyond roughly 1.8e19 overflow and
  // the distance becomes infinite.
  const float sum = dx * dx + dy * dy;
  Result_SetReal(result, std::sqrt(sum));
}

void F_PointDistance3D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The first point is arguments 0..2 and the second 3..5: (1, 2, 3) to (3, 5, 9) has differences
  // 2, 3, 6 and distance 7.
  const float dx = a.Float(3) - a.Float(0), dy = a.Float(4) - a.Float(1), dz = a.Float(5) - a.Float(2);
  const float sum = dx * dx + dy * dy + dz * dz;
  Result_SetReal(result, std::sqrt(sum));
}

void F_PointDirection(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Direct_PointDirection(a.Float(0), a.Float(1), a.Float(2), a.Float(3)));
}

void F_LengthdirX(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Direct_LengthdirX(a.Float(0), a.Float(1)));
}

void F_LengthdirY(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Direct_LengthdirY(a.Float(0), a.Float(1)));
}

void F_DotProduct(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Computed in double, unlike the distances above: (1, 2) and (3, 4) give 1 * 3 + 2 * 4 = 11.
  Result_SetReal(result, a.Real(0) * a.Real(2) + a.Real(1) * a.Real(3));
}

void F_DotProduct3D(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, a.Real(0) * a.Real(3) + a.Real(1) * a.Real(4) + a.Real(2) * a.Real(5));
}

// A vector's length: the single-precision root of the single-precision sum.
float SingleLength(double x, double y, double z = 0.0) {
  // The sum is formed in double and rounded once before the root, whereas F_PointDistance works in
  // single precision from the differences on.
  return std::sqrt(static_cast<float>(x * x + y * y + z * z));
}

// Zero-length vectors give the non-finite quotient.
void F_DotProductNormalised(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const double x1 = a.Real(0), y1 = a.Real(1), x2 = a.Real(2), y2 = a.Real(3);
  // One length is widened first so that the product is taken in double. For (3, 4) and (4, 3) it
  // is 25, and the result is 24 / 25 = 0.96.
  const double lengths = static_cast<double>(SingleLength(x1, y1)) * SingleLength(x2, y2);
  Result_SetReal(result, (x1 * x2 + y1 * y2) / lengths);
}

void F_DotProduct3DNormalised(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const double x1 = a.Real(0), y1 = a.Real(1), z1 = a.Real(2), x2 = a.Real(3), y2 = a.Real(4), z2 = a.Real(5);
  const double lengths = static_cast<double>(SingleLength(x1, y1, z1)) * SingleLength(x2, y2, z2);
  Result_SetReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / lengths);
}

// ---- tolerance

// Only 0 <= e < 1 is taken; exactly 0 is stored as 1e-11.
void F_MathSetEpsilon(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const double e = Unary(argc, args);
  // Values outside the range, and NaN, leave the current tolerance as it was. After setting 0,
  // math_get_epsilon returns 1e-11.
  if (e >= 0.0 && e < 1.0) g_MathEpsilon = e == 0.0 ? 1e-11 : e;
}

void F_MathGetEpsilon(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, g_MathEpsilon); }

// The direct forms over an array of pointers: the values side by side, as
// Function_CallByIndex gives them (plain copies, the caller keeps them).
void CallOverPointers(BuiltinFunction function, const char* name, SValue* result, int32_t argc, SValue** args) {
  std::vector<SValue> values;
  if (argc > 0) values.reserve(static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i) values.push_back(*args[i]);
  // An empty list passes a null pointer, which is fine for min, max and choose because each tests
  // argc before touching args. They also ignore both instances, given as null here.
  Function_CallDirect(name, function, nullptr, nullptr, result, argc, values.empty() ? nullptr : values.data());
}

}  // namespace

// ---- the direct-call forms

double Direct_Random(double n) { return Random_Real(n); }

// Taking the smaller bound and the absolute width allows either order: (10, 4) gives 4 plus a
// random share of 6.
double Direct_RandomRange(double a, double b) { return std::min(a, b) + Random_Real(1.0) * std::fabs(b - a); }

// The result is never larger in magnitude than n, so narrowing it back to 32 bits loses nothing.
int32_t Direct_IRandom(int32_t n) { return static_cast<int32_t>(IRandom(n)); }

double Direct_Abs(double x) { return std::fabs(x); }

// NaN counts as negative and gives -1; both zeros give 0.
double Direct_Sign(double x) {
  if (x < 0.0 || std::isnan(x)) return -1.0;
  return x > 0.0 ? 1.0 : 0.0;
}

// The cosine is computed and returned in double, so it can differ in the last digits from F_Cos,
// which rounds to single precision.
double Direct_Cos(double radians) {
  const double c = std::cos(radians);
  return std::fabs(c) < kClearBelow ? 0.0 : c;
}

double Direct_DegToRad(double degrees) { return degrees * kPiSingle / 180.0; }

// Degrees with y pointing down: right 0, up 90, left 180, down 270.
float Direct_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  // Vertical directions are answered exactly, without going through atan2 and the conversion; two
  // identical points give 0.
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    return dy < 0.0f ? 90.0f : 0.0f;
  }
  const float a = RadiansToDegrees(static_cast<float>(std::atan2(dy, dx)));
  // atan2 sees y pointing down, so the angle is mirrored: an offset of (1, 1) gives 45 and becomes
  // 315, while (1, -1) gives -45 and becomes 45. Subtracting from 0.0f instead of negating keeps a
  // zero angle from turning into negative zero.
  return a <= 0.0f ? 0.0f - a : 360.0f - a;
}

namespace {

// A result whose fraction (towards zero) is below 1e-4 in magnitude snaps
// to its integer part.
float Snap(float x) {
  // Truncation makes the snapping one-sided: 3.00005 becomes 3, but 2.99995 has a fraction of
  // 0.99995 and stays.
  const float whole = std::trunc(x);
  // Adding 0.0f turns a negative zero, as truncating a tiny negative value gives, into plain 0.
  return std::fabs(x - whole) < 1e-4f ? whole + 0.0f : x;
}

// Keeps the angle in double, unlike DegreesToRadians, which rounds it to single precision.
double Radians(float degrees) { return static_cast<double>(degrees) * kPiSingle / 180.0; }

}  // namespace

float Direct_LengthdirX(float length, float direction) {
  // The product is rounded to single before snapping. Length 10 at 90 degrees gives about -4.4e-7,
  // which Snap turns into 0.
  return Snap(static_cast<float>(std::cos(Radians(direction)) * length));
}

float Direct_LengthdirY(float length, float direction) {
  // The sign is flipped because y points down: length 10 at 90 degrees gives -10.
  return Snap(-static_cast<float>(std::sin(Radians(direction)) * length));
}

// These forms run the built-ins themselves, so ties, NaN and an empty list behave as in a script
// call.
void Direct_Min(SValue* result, int32_t argc, SValue** args) { CallOverPointers(&F_Min, "min", result, argc, args); }
void Direct_Max(SValue* result, int32_t argc, SValue** args) { CallOverPointers(&F_Max, "max", result, argc, args); }
void Direct_Choose(SValue* result, int32_t argc, SValue** args) {
  CallOverPointers(&F_Choose, "choose", result, argc, args);
}

// Registration order of the maths rows ("Math..", first of the family).
void Math_AddFunctions() {
  // Each row holds the name, the function, the argument count and a flag. A count of -1 marks the
  // functions that loop over or pick from argc arguments; min3 and max3 reuse the same code with a
  // fixed 3. Alternative spellings share one function.
  static constexpr SBuiltinRow kRows[] = {
      {"random", &F_Random, 1, 0},
      {"random_range", &F_RandomRange, 2, 0},
      {"irandom", &F_IRandom, 1, 0},
      {"irandom_range", &F_IRandomRange, 2, 0},
      {"random_use_old_version", &F_RandomUseOldVersion, 1, 0},
      {"random_set_seed", &F_RandomSetSeed, 1, 0},
      {"random_get_seed", &F_RandomGetSeed, 0, 0},
      {"randomize", &F_Randomize, 0, 0},
      {"randomise", &F_Randomize, 0, 0},
      {"abs", &F_Abs, 1, 0},
      {"round", &F_Round, 1, 0},
      {"floor", &F_Floor, 1, 0},
      {"ceil", &F_Ceil, 1, 0},
      {"sign", &F_Sign, 1, 0},
      {"frac", &F_Frac, 1, 0},
      {"sqrt", &F_Sqrt, 1, 0},
      {"sqr", &F_Sqr, 1, 0},
      {"exp", &F_Exp, 1, 0},
      {"ln", &F_Ln, 1, 0},
      {"log2", &F_Log2, 1, 0},
      {"log10", &F_Log10, 1, 0},
      {"sin", &F_Sin, 1, 0},
      {"cos", &F_Cos, 1, 0},
      {"tan", &F_Tan, 1, 0},
      {"arcsin", &F_Arcsin, 1, 0},
      {"arccos", &F_Arccos, 1, 0},
      {"arctan", &F_Arctan, 1, 0},
      {"arctan2", &F_Arctan2, 2, 0},
      {"dsin", &F_DSin, 1, 0},
      {"dcos", &F_DCos, 1, 0},
      {"dtan", &F_DTan, 1, 0},
      {"darcsin", &F_DArcsin, 1, 0},
      {"darccos", &F_DArccos, 1, 0},
      {"darctan", &F_DArctan, 1, 0},
      {"darctan2", &F_DArctan2, 2, 0},
      {"degtorad", &F_DegToRad, 1, 0},
      {"radtodeg", &F_RadToDeg, 1, 0},
      {"power", &F_Power, 2, 0},
      {"logn", &F_Logn, 2, 0},
      {"min", &F_Min, -1, 0},
      {"max", &F_Max, -1, 0},
      {"min3", &F_Min, 3, 0},
      {"max3", &F_Max, 3, 0},
      {"mean", &F_Mean, -1, 0},
      {"median", &F_Median, -1, 0},
      {"choose", &F_Choose, -1, 0},
      {"clamp", &F_Clamp, 3, 1},
      {"lerp", &F_Lerp, 3, 1},
      {"point_distance", &F_PointDistance, 4, 0},
      {"point_direction", &F_PointDirection, 4, 0},
      {"lengthdir_x", &F_LengthdirX, 2, 0},
      {"lengthdir_y", &F_LengthdirY, 2, 0},
      {"point_distance_3d", &F_PointDistance3D, 6, 0},
      {"dot_product", &F_DotProduct, 4, 0},
      {"dot_product_normalised", &F_DotProductNormalised, 4, 0},
      {"dot_product_normalized", &F_DotProductNormalised, 4, 0},
      {"dot_product_3d", &F_DotProduct3D, 6, 0},
      {"dot_product_3d_normalised", &F_DotProduct3DNormalised, 6, 0},
      {"dot_product_3d_normalized", &F_DotProduct3DNormalised, 6, 0},
      {"math_set_epsilon", &F_MathSetEpsilon, 1, 0},
      {"math_get_epsilon", &F_MathGetEpsilon, 0, 0},
      // Registered with one argument; two are read (when passed).
      {"angle_difference", &F_AngleDifference, 1, 0},
  };
  Function_AddRows(kRows);
}
