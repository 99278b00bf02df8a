// The easing curves: where a quantity that changes by c from b over the
// duration d stands at time t. Each curve is a game script taking
// (t, b, c, d); slowmo and step return a fraction of the way (0 to 1).
// Every operation is one double operation in the order the curve is written
// in; comparisons use the script epsilon; sin and arcsin are the runtime's
// single-precision built-ins, sqrt the built-in that reports a negative
// argument and gives 0. Times outside 0 .. d are not clamped.
#include "builtins/direct_calls.h"
#include "effects/effects_script.h"
#include "game_entries.h"

using namespace game;
using namespace game::fx;

namespace {

constexpr double kS = 1.70158;
constexpr double kHalfPi = 1.5707963267949;
constexpr double kPi = 3.14159265358979;
constexpr double kTwoPi = 6.28318530717959;

struct Curve {
  CInstance* self;
  CInstance* other;
  double Sqrt(double x) const { return CallReal(self, other, fn::sqrt, {Num(x)}); }
  double Power(double x, double n) const { return CallReal(self, other, fn::power, {Num(x), Num(n)}); }
  double Sin(double x) const { return CallReal(self, other, fn::sin, {Num(x)}); }
  double Arcsin(double x) const { return CallReal(self, other, fn::arcsin, {Num(x)}); }
  static double Cos(double x) { return Direct_Cos(x); }
};

// The bounce shape: a first arc, then three bounces of falling height.
double Bounce(double u) {
  if (Lt(u, 0.363636363636364)) return 7.5625 * u * u;
  if (Lt(u, 0.727272727272727)) return 7.5625 * (u - 0.545454545454545) * (u - 0.545454545454545) + 0.75;
  if (Lt(u, 0.909090909090909)) return 7.5625 * (u - 0.818181818181818) * (u - 0.818181818181818) + 0.9375;
  return 7.5625 * (u - 0.954545454545455) * (u - 0.954545454545455) + 0.984375;
}

// The phase shift of the elastic curves for period p and change c: the
// amplitude stays c, so the arcsine branch sees c / c (or 0 / 0 for no change).
double ElasticShift(const Curve& m, double p, double c) {
  const double a = c;
  if (Lt(a, std::fabs(c))) return p / 4;
  return p / kTwoPi * m.Arcsin(c / a);
}

// The in and out elastic curves up to their formulas: u = t / d, the ends
// (b at t = 0, b + c at u = 1), the period p = d x 0.3, the amplitude and the
// phase shift.
struct Elastic {
  bool ended;
  double end, u, p, a, s;
};
Elastic ElasticOf(const Curve& m, double t, double b, double c, double d) {
  const double u = t / d;
  if (Eq(t, 0)) return {true, b, u, 0, 0, 0};
  if (Eq(u, 1)) return {true, b + c, u, 0, 0, 0};
  const double p = d * 0.3;
  return {false, 0, u, p, c, ElasticShift(m, p, c)};
}

}  // namespace

#define VD_EASE(name)                                                                                   \
  SValue* vdl_Script_##name(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) { \
    VD_FRAME("vdl_Script_" #name);                                                                      \
    VD_LINE(1);                                                                                         \
    const double t = ArgReal(argc, args, 0), b = ArgReal(argc, args, 1);                                \
    const double c = ArgReal(argc, args, 2), d = ArgReal(argc, args, 3);                                \
    const Curve m{self, other};                                                                         \
    (void)m;                                                                                            \
    (void)b;                                                                                            \
    (void)c;                                                                                            \
    return ReturnReal(result, name##_value(m, self, argc, args, t, b, c, d));                               \
  }

#define VD_EASE_VALUE(name)                                                                                   \
  static double name##_value([[maybe_unused]] const Curve& m, [[maybe_unused]] CInstance* self,                \
                             [[maybe_unused]] int argc, [[maybe_unused]] SValue** args, [[maybe_unused]] double t, \
                             [[maybe_unused]] double b, [[maybe_unused]] double c, [[maybe_unused]] double d)

VD_EASE_VALUE(scr_ease_linear) { return c * (t / d) + b; }
VD_EASE(scr_ease_linear)

VD_EASE_VALUE(scr_ease_in_quad) {
  const double u = t / d;
  return c * u * u + b;
}
VD_EASE(scr_ease_in_quad)

VD_EASE_VALUE(scr_ease_out_quad) {
  const double u = t / d;
  return (-c) * u * (u - 2) + b;
}
VD_EASE(scr_ease_out_quad)

VD_EASE_VALUE(scr_ease_inout_quad) {
  const double v = t / (d / 2);
  if (Lt(v, 1)) return (c / 2) * v * v + b;
  const double w = v - 1;
  return (c * -0.5) * (w * (w - 2) - 1) + b;
}
VD_EASE(scr_ease_inout_quad)

VD_EASE_VALUE(scr_ease_in_cubic) {
  const double u = t / d;
  return c * u * u * u + b;
}
VD_EASE(scr_ease_in_cubic)

VD_EASE_VALUE(scr_ease_out_cubic) {
  const double u = t / d - 1;
  return c * (u * u * u + 1) + b;
}
VD_EASE(scr_ease_out_cubic)

VD_EASE_VALUE(scr_ease_inout_cubic) {
  const double v = t / (d / 2);
  if (Lt(v, 1)) return (c / 2) * v * v * v + b;
  const double w = v - 2;
  return (c / 2) * (w * w * w + 2) + b;
}
VD_EASE(scr_ease_inout_cubic)

VD_EASE_VALUE(scr_ease_in_quart) {
  const double u = t / d;
  return c * u * u * u * u + b;
}
VD_EASE(scr_ease_in_quart)

VD_EASE_VALUE(scr_ease_out_quart) {
  const double u = t / d - 1;
  return (-c) * (u * u * u * u - 1) + b;
}
VD_EASE(scr_ease_out_quart)

VD_EASE_VALUE(scr_ease_inout_quart) {
  const double v = t / (d / 2);
  if (Lt(v, 1)) return (c / 2) * v * v * v * v + b;
  const double w = v - 2;
  return (c * -0.5) * (w * w * w * w - 2) + b;
}
VD_EASE(scr_ease_inout_quart)

VD_EASE_VALUE(scr_ease_in_quint) {
  const double u = t / d;
  return c * u * u * u * u * u + b;
}
VD_EASE(scr_ease_in_quint)

VD_EASE_VALUE(scr_ease_out_quint) {
  const double u = t / d - 1;
  return c * (u * u * u * u * u + 1) + b;
}
VD_EASE(scr_ease_out_quint)

VD_EASE_VALUE(scr_ease_inout_quint) {
  const double v = t / (d / 2);
  if (Lt(v, 1)) return (c / 2) * v * v * v * v * v + b;
  const double w = v - 2;
  return (c / 2) * (w * w * w * w * w + 2) + b;
}
VD_EASE(scr_ease_inout_quint)

VD_EASE_VALUE(scr_ease_in_sine) { return -(c * Curve::Cos(t / d * kHalfPi)) + c + b; }
VD_EASE(scr_ease_in_sine)

VD_EASE_VALUE(scr_ease_out_sine) { return c * m.Sin(t / d * kHalfPi) + b; }
VD_EASE(scr_ease_out_sine)

VD_EASE_VALUE(scr_ease_inout_sine) { return (c * -0.5) * (Curve::Cos(kPi * t / d) - 1) + b; }
VD_EASE(scr_ease_inout_sine)

VD_EASE_VALUE(scr_ease_in_expo) {
  if (Eq(t, 0)) return b;
  return c * m.Power(2, 10 * (t / d - 1)) + b;
}
VD_EASE(scr_ease_in_expo)

VD_EASE_VALUE(scr_ease_out_expo) {
  if (Eq(t, d)) return b + c;
  return c * (1 - m.Power(2, -10 * (t / d))) + b;
}
VD_EASE(scr_ease_out_expo)

VD_EASE_VALUE(scr_ease_inout_expo) {
  if (Eq(t, 0)) return b;
  if (Eq(t, d)) return b + c;
  const double v = t / (d / 2);
  if (Lt(v, 1)) return (c / 2) * m.Power(2, 10 * (v - 1)) + b;
  return (c / 2) * (2 - m.Power(2, -10 * (v - 1))) + b;
}
VD_EASE(scr_ease_inout_expo)

VD_EASE_VALUE(scr_ease_in_circ) {
  const double u = t / d;
  return (-c) * (m.Sqrt(1 - u * u) - 1) + b;
}
VD_EASE(scr_ease_in_circ)

VD_EASE_VALUE(scr_ease_out_circ) {
  const double u = t / d - 1;
  return c * m.Sqrt(1 - u * u) + b;
}
VD_EASE(scr_ease_out_circ)

VD_EASE_VALUE(scr_ease_inout_circ) {
  const double v = t / (d / 2);
  if (Lt(v, 1)) return (c * -0.5) * (m.Sqrt(1 - v * v) - 1) + b;
  const double w = v - 2;
  return (c / 2) * (m.Sqrt(1 - w * w) + 1) + b;
}
VD_EASE(scr_ease_inout_circ)

VD_EASE_VALUE(scr_ease_in_back) {
  const double u = t / d;
  return c * u * u * ((kS + 1) * u - kS) + b;
}
VD_EASE(scr_ease_in_back)

VD_EASE_VALUE(scr_ease_out_back) {
  const double u = t / d - 1;
  return c * (u * u * ((kS + 1) * u + kS) + 1) + b;
}
VD_EASE(scr_ease_out_back)

VD_EASE_VALUE(scr_ease_inout_back) {
  const double k = kS * 1.525;
  const double v = t / (d / 2);
  if (Lt(v, 1)) return (c / 2) * (v * v * ((k + 1) * v - k)) + b;
  const double w = v - 2;
  return (c / 2) * (w * w * ((k + 1) * w + k) + 2) + b;
}
VD_EASE(scr_ease_inout_back)

VD_EASE_VALUE(scr_ease_out_bounce) { return c * Bounce(t / d) + b; }
VD_EASE(scr_ease_out_bounce)

VD_EASE_VALUE(scr_ease_in_bounce) { return (c - c * Bounce((d - t) / d)) + b; }
VD_EASE(scr_ease_in_bounce)

VD_EASE_VALUE(scr_ease_inout_bounce) {
  if (Lt(t, d / 2)) return (c - c * Bounce((d - t * 2) / d)) * 0.5 + b;
  return c * Bounce((t * 2 - d) / d) * 0.5 + c * 0.5 + b;
}
VD_EASE(scr_ease_inout_bounce)

VD_EASE_VALUE(scr_ease_in_elastic) {
  const Elastic e = ElasticOf(m, t, b, c, d);
  if (e.ended) return e.end;
  const double u = e.u, p = e.p, a = e.a, s = e.s;
  return -(a * m.Power(2, 10 * (u - 1)) * m.Sin(((u - 1) * d - s) * kTwoPi / p)) + b;
}
VD_EASE(scr_ease_in_elastic)

VD_EASE_VALUE(scr_ease_out_elastic) {
  const Elastic e = ElasticOf(m, t, b, c, d);
  if (e.ended) return e.end;
  const double u = e.u, p = e.p, a = e.a, s = e.s;
  return a * m.Power(2, -10 * u) * m.Sin((u * d - s) * kTwoPi / p) + c + b;
}
VD_EASE(scr_ease_out_elastic)

VD_EASE_VALUE(scr_ease_inout_elastic) {
  const double v = t / (d / 2);
  if (Eq(t, 0)) return b;
  if (Eq(v, 2)) return b + c;
  const double p = d * 0.45;
  const double a = c;
  const double s = ElasticShift(m, p, c);
  if (Lt(v, 1)) return -0.5 * (a * m.Power(2, 10 * (v - 1)) * m.Sin(((v - 1) * d - s) * kTwoPi / p)) + b;
  return a * m.Power(2, -10 * (v - 1)) * m.Sin(((v - 1) * d - s) * kTwoPi / p) * 0.5 + c + b;
}
VD_EASE(scr_ease_inout_elastic)

// Slow in the middle: a straight run of slope 0.6 from 0.35 to 0.65 between
// a quartic start and end; the working values are kept on the caller.
VD_EASE_VALUE(scr_ease_slowmo) {
  const double p = 1 - (d - t) / d;
  double linear = 0.5;
  double flattening = 0.4;
  if (Gt(linear, 1)) linear = 1;
  if (Eq(linear, 1)) flattening = 0;
  AssignReal(Slot(self, iv::_p1), (1 - linear) / 2);
  AssignReal(Slot(self, iv::_p2), linear);
  AssignReal(Slot(self, iv::_p3), SlotReal(self, iv::_p1) + SlotReal(self, iv::_p2));
  AssignReal(Slot(self, iv::_r), p + (0.5 - p) * flattening);
  const double p1 = SlotReal(self, iv::_p1), p3 = SlotReal(self, iv::_p3), r = SlotReal(self, iv::_r);
  if (Lt(p, p1)) {
    const double q = 1 - p / p1;
    return r - q * q * q * q * r;
  }
  if (Gt(p, p3)) {
    const double q = (p - p3) / p1;
    return r + (q - r) * q * q * q * q;
  }
  return r;
}
VD_EASE(scr_ease_slowmo)

// A staircase of n + 1 levels (n = d / 8, or argument 4 when given).
VD_EASE_VALUE(scr_ease_step) {
  double p = 1 - (d - t) / d;
  double n = d / 8;
  if (argc >= 5) n = ArgReal(argc, args, 4);
  const double k = 1 / n;
  const double levels = n + 1;
  if (Lt(p, 0)) {
    p = 0;
  } else if (Ge(p, 1)) {
    p = 0.999999999;
  }
  return static_cast<double>(Real_TruncToInt64(levels * p)) * k;
}
VD_EASE(scr_ease_step)

// Its macros end with the file, which shares a translation unit with others.
#undef VD_EASE
#undef VD_EASE_VALUE
