// Boolean and Number with their wrapper objects, and the Math object.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/js_convert.h"
#include "core/random.h"
#include "core/variables.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"
#include "jsobjects/js_primitive.h"

// Builds the Boolean and Number wrappers with their prototypes and constructors, and the Math
// object. A wrapper is an object that keeps its primitive under an internal name: NewWrapper
// writes it, and OwnPrimitive reads it back for the methods. Each constructor has two bodies, a
// plain call that returns a primitive and a construct hook that returns a wrapper. The natives
// convert arguments through NumberOf or JS_ToInteger, and a failed check throws and returns
// without writing result. The Init functions read g_JSObjectPrototype, so that must be set before
// they run.
VXObjectBase* g_JSBooleanPrototype = nullptr;
VXObjectBase* g_JSNumberPrototype = nullptr;

namespace {

// The name under which a wrapper holds its value. NewWrapper and OwnPrimitive must agree on it.
constexpr const char* kPrimitive = "[[PrimitiveValue]]";

VXObjectBase* JsNumberAsObject(CInstance* self) { return reinterpret_cast<VXObjectBase*>(self); }

void SetNumberResult(SValue* result, double x) {
  Value_Free(result);
  JS_SetNumber(result, x);
}

void SetTextResult(SValue* result, const char* text) {
  Value_Free(result);
  Value_InitString(result, text);
  result->flags = 0;
}

// The own primitive of a wrapper (a view), or null.
const SValue* OwnPrimitive(VXObjectBase* object, SValue* view) {
  if (object == nullptr) return nullptr;
  JS_SetUnset(view);
  // Only the object's own entry is read. The prototypes are wrappers too, holding false and 0, so
  // a lookup along the chain would find a value for an object that has none.
  JS_GetOwnProperty(object, view, kPrimitive);
  // The returned pointer is the caller's own view, so it is valid only as long as that variable.
  return JS_IsUnset(view) ? nullptr : view;
}

// Integer kinds are read from their own members. The rest are read as a real, which also suits
// booleans, since JS_SetBool stores 1.0 or 0.0 there.
double PayloadNumber(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_INT32: return static_cast<double>(value->v32);
    case VALUE_INT64: return static_cast<double>(value->v64);
    default: return value->real;
  }
}

// A new wrapper of the class holding a copy of the primitive in result.
VXObjectBase* NewWrapper(SValue* result, const char* className, VXObjectBase* prototype, const SValue* primitive) {
  // This releases whatever result holds, so the caller must pass an initialised value.
  Value_Free(result);
  VXObjectBase* object = JS_NewStandardObject(result);
  if (object == nullptr) return nullptr;
  object->m_className = className;
  // Replaces the prototype that JS_NewStandardObject gave the object with the one for this class.
  object->m_prototype = prototype;
  object->AddValue(kPrimitive, primitive, 0);
  return object;
}

// ToNumber of a value: false after a failed conversion, which has thrown
// TypeError with the message. An exception raised inside the conversion
// stays pending and the number read so far is used.
bool NumberOf(const SValue* value, double* x, const char* message) {
  SValue number;
  JS_SetNumber(&number, JS_NaN());
  const int status = JS_ToNumber(&number, value);
  // Only status 1 throws, since a throw on any other status could replace an exception already
  // pending.
  if (status == 1) {
    JS_ThrowTypeError(message);
    return false;
  }
  *x = Value_Kind(&number) == VALUE_REAL ? number.real : PayloadNumber(&number);
  return true;
}

// ---------------------------------------------------------------- Boolean

JS_NATIVE(BooleanCall) {
  (void)self, (void)other;
  const bool on = argc > 0 && args != nullptr && JS_ToBoolean(&args[0]);
  Value_Free(result);
  JS_SetBool(result, on);
}

// Runs for new Boolean(x). The wrapper also gets a plain object at JS_KEY_PROTOTYPE whose
// "constructor" points back at the wrapper.
void BooleanConstruct(SValue* result, VXObjectBase*, CInstance*, int argc, SValue* args) {
  SValue primitive;
  JS_SetBool(&primitive, argc > 0 && args != nullptr && JS_ToBoolean(&args[0]));
  VXObjectBase* object = NewWrapper(result, "Boolean", g_JSBooleanPrototype, &primitive);
  if (object == nullptr) return;
  // Keeps the wrapper on the context stack while the second object is allocated.
  JSContextGuard guard(object);
  SValue holder;
  VXObjectBase* slot = JS_NewStandardObject(&holder);
  if (slot == nullptr) return;
  slot->AddObject("constructor", object, JS_ATTRS_HIDDEN);
  JS_SetObjectAtKey(object, JS_KEY_PROTOTYPE, slot, JS_ATTRS_HIDDEN);
}

JS_NATIVE(BooleanToString) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* object = JsNumberAsObject(self);
  if (!JS_HasClass(object, "Boolean")) {
    JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
    return;
  }
  SValue view;
  const SValue* primitive = OwnPrimitive(object, &view);
  SetTextResult(result, primitive == nullptr ? "unknown-bool" : (primitive->real == 0.0 ? "false" : "true"));
}

JS_NATIVE(BooleanValueOf) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* object = JsNumberAsObject(self);
  if (!JS_HasClass(object, "Boolean")) {
    JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
    return;
  }
  SValue view;
  const SValue* primitive = OwnPrimitive(object, &view);
  // A Boolean object without a primitive leaves result untouched here, whereas toString answers
  // "unknown-bool".
  if (primitive == nullptr) return;
  Value_Free(result);
  // Testing the whole payload is enough, because JS_SetBool stores false as 0.0, whose bits are
  // all zero.
  JS_SetBool(result, primitive->v64 != 0);
}

// ----------------------------------------------------------------- Number

JS_NATIVE(NumberCall) {
  (void)self, (void)other;
  double x = 0.0;
  // Number() without an argument returns 0, not NaN. After a failed conversion result keeps its
  // old value.
  if (argc > 0 && args != nullptr && !NumberOf(&args[0], &x, "Could not convert to a number")) return;
  SetNumberResult(result, x);
}

void NumberConstruct(SValue* result, VXObjectBase*, CInstance*, int argc, SValue* args) {
  double x = 0.0;
  if (argc > 0 && args != nullptr) {
    SValue number;
    JS_SetNumber(&number, 0.0);
    JS_ToNumber(&number, &args[0]);
    x = PayloadNumber(&number);
  }
  SValue primitive;
  JS_SetNumber(&primitive, x);
  NewWrapper(result, "Number", g_JSNumberPrototype, &primitive);
}

// The number of a Number wrapper for the methods that need one; false (and
// a TypeError with the message) for any other self.
bool ThisNumber(CInstance* self, double* x, const char* message) {
  // The class is tested before the primitive is looked up, so a Boolean wrapper is refused here
  // although it has a primitive. FormatSelf makes no such test.
  VXObjectBase* object = JsNumberAsObject(self);
  SValue view;
  const SValue* primitive = JS_HasClass(object, "Number") ? OwnPrimitive(object, &view) : nullptr;
  if (primitive == nullptr) {
    JS_ThrowTypeError(message);
    return false;
  }
  *x = PayloadNumber(primitive);
  return true;
}

// The formatting methods read the primitive of any self that has one.
bool FormatSelf(CInstance* self, double* x) {
  SValue view;
  // With toFixed called on a Boolean wrapper of true, the primitive reads as 1.0, so two digits
  // give "1.00".
  const SValue* primitive = OwnPrimitive(JsNumberAsObject(self), &view);
  if (primitive == nullptr) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  *x = PayloadNumber(primitive);
  return true;
}

void NumberToTextResult(SValue* result, double x) {
  SValue number;
  JS_SetNumber(&number, x);
  SValue text;
  // The string made here passes to result by the plain assignment below, so text is not freed.
  JS_ToString(&text, &number);
  Value_Free(result);
  *result = text;
}

std::string Format(const char* format, int precision, double x) {
  // The first pass only measures. The format must take exactly one int precision and one double,
  // in that order.
  const int length = std::snprintf(nullptr, 0, format, precision, x);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  // The extra byte is for the terminating zero, which lands on the one std::string already keeps
  // after its characters.
  std::snprintf(text.data(), text.size() + 1, format, precision, x);
  return text;
}

JS_NATIVE(NumberToLocaleString) {
  (void)other, (void)argc, (void)args;
  double x;
  if (!ThisNumber(self, &x, "NoMessage")) return;
  NumberToTextResult(result, x);
}

JS_NATIVE(NumberValueOf) {
  (void)other, (void)argc, (void)args;
  double x;
  if (!ThisNumber(self, &x, "NoMessage")) return;
  SetNumberResult(result, x);
}

}  // namespace

// Writes the number in positional form, without an exponent. -10.5 in radix 2 gives "-1010.1", and
// 255 in radix 16 gives "ff". The value must be finite and the radix between 2 and 36;
// NumberToString checks both before calling.
std::string JS_NumberToRadixText(double v, int radix) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Bounds the length, since a fraction may need very many digits in some radixes. The largest
  // double takes 1024 binary digits, so its integer part still fits.
  constexpr size_t kLimit = 1280;
  std::string text;
  if (v < 0) text += '-';
  double integer = 0.0;
  double fraction = std::modf(std::fabs(v), &integer);
  if (integer == 0.0) {
    text += '0';
  } else {
    std::string digits;
    // The digits come out lowest first and are appended in reverse: 10 in radix 2 yields 0, 1, 0,
    // 1 and is written "1010".
    while (integer > 0.0 && digits.size() < kLimit) {
      digits += kDigits[static_cast<int>(std::fmod(integer, radix))];
      integer = std::floor(integer / radix);
    }
    text.append(digits.rbegin(), digits.rend());
  }
  if (fraction != 0.0) {
    text += '.';
    while (fraction != 0.0 && text.size() < kLimit - 1) {
      // Each multiplication moves the next digit in front of the point, and modf splits it off:
      // 0.75 in radix 2 gives 1.5, so digit 1 with 0.5 left, then 1.0, so digit 1 with nothing
      // left.
      fraction *= radix;
      double digit = 0.0;
      fraction = std::modf(fraction, &digit);
      text += kDigits[static_cast<int>(digit)];
    }
  }
  return text;
}

namespace {

JS_NATIVE(NumberToString) {
  (void)other;
  double x;
  if (!ThisNumber(self, &x, "Cannot use Number.prototype.toString on an object which is not of type Number.")) return;
  int radix = 10;
  // The radix is read only when there is exactly one argument; an unset or undefined one means 10.
  if (argc == 1 && !JS_IsAbsent(&args[0])) {
    const double r = JS_ToInteger(&args[0]);
    // The range is checked before the cast, which would be undefined for a double outside int. NaN
    // and values out of range become 0, which the next test rejects.
    radix = r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<int>(r) : 0;
    if (radix != 10 && (radix < 2 || radix > 36)) {
      JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
      return;
    }
  }
  // Infinities and NaN take the ordinary text for every radix, because the digit loops need a
  // finite number.
  if (radix == 10 || !std::isfinite(x)) {
    NumberToTextResult(result, x);
    return;
  }
  SetTextResult(result, JS_NumberToRadixText(x, radix).c_str());
}

// ToInteger of the argument, or the fallback when it is missing (or, with
// undefinedCounts, undefined).
double DigitsArgument(int argc, SValue* args, double fallback, bool undefinedCounts) {
  if (argc < 1 || args == nullptr) return fallback;
  // toExponential asks for this, so an undefined argument gives its fallback of 5 digits. toFixed
  // does not, so there undefined goes through JS_ToInteger.
  if (undefinedCounts && Value_Kind(&args[0]) == VALUE_UNDEFINED) return fallback;
  return JS_ToInteger(&args[0]);
}

JS_NATIVE(NumberToFixed) {
  (void)other;
  const double f = DigitsArgument(argc, args, 0.0, false);
  // The digits are checked before self, so a bad count raises RangeError even for an object
  // without a primitive. The negated form rejects NaN as well.
  if (!(f >= 0.0 && f <= 20.0)) {
    JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
    return;
  }
  double x;
  if (!FormatSelf(self, &x)) return;
  if (std::isnan(x)) return SetTextResult(result, "NaN");
  // From 1e21 upwards, infinities included, the digit count is ignored and the ordinary number
  // text is used.
  if (std::fabs(x) >= 1e21) return NumberToTextResult(result, x);
  SetTextResult(result, Format("%.*f", static_cast<int>(f), x).c_str());
}

JS_NATIVE(NumberToExponential) {
  (void)other;
  const double f = DigitsArgument(argc, args, 5.0, true);
  if (!(f >= 0.0 && f <= 20.0)) {
    JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
    return;
  }
  double x;
  if (!FormatSelf(self, &x)) return;
  if (std::isnan(x)) return SetTextResult(result, "NaN");
  SetTextResult(result, Format("%.*e", static_cast<int>(f), x).c_str());
}

JS_NATIVE(NumberToPrecision) {
  (void)other;
  double x;
  // Without a precision the method works like a plain conversion to text, but still accepts any
  // self that has a primitive.
  if (argc < 1 || args == nullptr || Value_Kind(&args[0]) == VALUE_UNDEFINED) {
    if (!FormatSelf(self, &x)) return;
    return NumberToTextResult(result, x);
  }
  const double p = JS_ToInteger(&args[0]);
  if (!(p >= 1.0 && p <= 20.0)) {
    JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
    return;
  }
  if (!FormatSelf(self, &x)) return;
  if (std::isnan(x)) return SetTextResult(result, "NaN");
  const int precision = static_cast<int>(p);
  std::string text = Format("%.*g", precision, x);
  // The g format drops trailing zeros, so a short whole number is printed again with decimals: 5
  // at precision 3 first gives "5", one character, and then two decimals make it "5.00".
  if (static_cast<int>(text.size()) < precision && text.find('.') == std::string::npos)
    text = Format("%.*f", precision - static_cast<int>(text.size()), x);
  SetTextResult(result, text.c_str());
}

// ------------------------------------------------------------------- Math

// The number of argument i for a Math function; false after a failed
// conversion (TypeError "NoMessage" thrown).
bool MathArgument(SValue* args, int i, double* x) { return NumberOf(&args[i], x, "NoMessage"); }

void MathUnary(SValue* result, int argc, SValue* args, double (*function)(double)) {
  // Without an argument the answer is NaN and the function is not called.
  double x = JS_NaN();
  if (argc >= 1 && args != nullptr) {
    if (!MathArgument(args, 0, &x)) return;
    x = function(x);
  }
  SetNumberResult(result, x);
}

// The lambda captures nothing, which lets it convert to the plain function pointer MathUnary
// takes. The expression must call its operand x.
#define JS_MATH_UNARY(name, expression)                                                        \
  JS_NATIVE(Math_##name) {                                                                     \
    (void)self, (void)other;                                                                   \
    MathUnary(result, argc, args, [](double x) -> double { return expression; });              \
  }
JS_MATH_UNARY(abs, std::fabs(x))
JS_MATH_UNARY(acos, std::acos(x))
JS_MATH_UNARY(asin, std::asin(x))
JS_MATH_UNARY(atan, std::atan(x))
JS_MATH_UNARY(ceil, std::ceil(x))
JS_MATH_UNARY(cos, std::cos(x))
JS_MATH_UNARY(exp, std::exp(x))
JS_MATH_UNARY(floor, std::floor(x))
JS_MATH_UNARY(log, std::log(x))
JS_MATH_UNARY(sin, std::sin(x))
JS_MATH_UNARY(sqrt, std::sqrt(x))
JS_MATH_UNARY(tan, std::tan(x))
// Nearest integer, ties to even, as a signed 32-bit integer: anything that
// does not fit (NaN and the infinities too) is -2147483648.
JS_MATH_UNARY(round, JS_MathRound(x))
#undef JS_MATH_UNARY

JS_NATIVE(Math_atan2) {
  (void)self, (void)other;
  double y = JS_NaN();
  if (argc >= 2 && args != nullptr) {
    double x;
    // The short circuit matters: once the first conversion has thrown, the second must not run and
    // throw over it.
    if (!MathArgument(args, 0, &y) || !MathArgument(args, 1, &x)) return;
    y = std::atan2(y, x);
  }
  SetNumberResult(result, y);
}

void MathExtreme(SValue* result, int argc, SValue* args, bool larger) {
  // The start value loses to any number and is the answer for no arguments: Math.max() is
  // -Infinity and Math.min() is Infinity.
  double best = larger ? -INFINITY : INFINITY;
  for (int i = 0; i < argc && args != nullptr; ++i) {
    double x;
    if (!MathArgument(args, i, &x)) return;
    // Once NaN is found it stays: max(3, NaN, 5) goes 3, NaN, NaN. The loop still converts the
    // remaining arguments, so one that cannot be converted throws even then.
    if (std::isnan(best)) continue;
    if (std::isnan(x) || (larger ? x > best : x < best)) best = x;
  }
  SetNumberResult(result, best);
}

JS_NATIVE(Math_max) {
  (void)self, (void)other;
  MathExtreme(result, argc, args, true);
}

JS_NATIVE(Math_min) {
  (void)self, (void)other;
  MathExtreme(result, argc, args, false);
}

JS_NATIVE(Math_pow) {
  (void)self, (void)other;
  double answer = JS_NaN();
  if (argc >= 2 && args != nullptr) {
    double x;
    double y;
    // The exponent is converted before the base, so side effects of the two conversions happen in
    // that order.
    if (!MathArgument(args, 1, &y) || !MathArgument(args, 0, &x)) return;
    answer = JS_MathPow(x, y);
  }
  SetNumberResult(result, answer);
}

JS_NATIVE(Math_random) {
  (void)self, (void)other, (void)argc, (void)args;
  SetNumberResult(result, CRandom_Next() / 32767.0);
}

}  // namespace

double JS_MathRound(double x) {
  const double rounded = std::nearbyint(x);
  // Written as a negated range test so that NaN, which fails both comparisons, also gets the fixed
  // value. 3e9 gives -2147483648 too.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return -2147483648.0;
  return rounded;
}

// Settles the special cases itself before calling std::pow, because C and script rules differ:
// std::pow(1, NaN) and std::pow(1, INFINITY) are 1 in C, but NaN here. The order of the tests is
// part of the result.
double JS_MathPow(double x, double y) {
  if (std::isnan(y)) return JS_NaN();
  // Stands after the test of y and before that of x: a zero exponent gives 1 even for a NaN base.
  if (y == 0.0) return 1.0;
  if (std::isnan(x)) return JS_NaN();
  const double ax = std::fabs(x);
  if (std::isinf(y)) {
    if (ax == 1.0) return JS_NaN();
    // The result is infinite when the size of the base and the sign of the exponent agree: 2 to
    // +Infinity and 0.5 to -Infinity both grow, while 2 to -Infinity goes to 0.
    return (ax > 1.0) == (y > 0.0) ? INFINITY : 0.0;
  }
  // Only an odd whole exponent keeps the sign of a negative base. 3 and -3 leave remainder 1 and
  // count as odd; 2.5 leaves 0.5 and does not.
  const bool oddInteger = std::fmod(std::fabs(y), 2.0) == 1.0;
  if (std::isinf(x)) {
    if (x > 0.0) return y > 0.0 ? INFINITY : 0.0;
    // For example, -Infinity to the power 3 is -Infinity and to the power 2 is Infinity; to the
    // power -3 it is negative zero.
    if (y > 0.0) return oddInteger ? -INFINITY : INFINITY;
    return oddInteger ? -0.0 : 0.0;
  }
  if (x == 0.0) {
    // Comparing with 0.0 cannot tell the two zeros apart, so the sign bit decides: 0 to the power
    // -3 is Infinity, and -0 to the power -3 is -Infinity.
    if (!std::signbit(x)) return y > 0.0 ? 0.0 : INFINITY;
    if (y > 0.0) return oddInteger ? -0.0 : 0.0;
    return oddInteger ? -INFINITY : INFINITY;
  }
  // A negative base has no real result for a fractional exponent. Whole exponents go on to
  // std::pow, which handles the sign.
  if (x < 0.0 && std::floor(y) != y) return JS_NaN();
  return std::pow(x, y);
}

void JS_InitBoolean() {
  SValue primitive;
  JS_SetBool(&primitive, false);
  SValue holder;
  // Needed because NewWrapper frees the value it is given before filling it.
  JS_SetUnset(&holder);
  VXObjectBase* prototype = NewWrapper(&holder, "Boolean", g_JSObjectPrototype, &primitive);
  if (prototype == nullptr) return;
  // Construction reads this global at each call, so new Boolean objects link to the prototype set
  // here.
  g_JSBooleanPrototype = prototype;
  JS_AddMethod(prototype, "toString", &BooleanToString, 0, 0);
  JS_AddMethod(prototype, "valueOf", &BooleanValueOf, 0, 0);

  CScriptRef* constructor = JS_NewNativeFunction(&BooleanCall, 0, false);
  if (constructor == nullptr) return;
  constructor->m_construct = &BooleanConstruct;
  prototype->AddObject("constructor", constructor, 0);
  JS_SetObjectAtKey(constructor, JS_KEY_PROTOTYPE, prototype, JS_ATTRS_HIDDEN);
  g_JSBooleanConstructor = constructor;
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("Boolean", constructor, 0);
}

void JS_InitNumber() {
  SValue primitive;
  JS_SetNumber(&primitive, 0.0);
  SValue holder;
  JS_SetUnset(&holder);
  VXObjectBase* prototype = NewWrapper(&holder, "Number", g_JSObjectPrototype, &primitive);
  if (prototype == nullptr) return;
  // The prototype is itself a Number wrapper holding 0, so it passes the class check of its own
  // methods.
  g_JSNumberPrototype = prototype;
  JS_AddMethod(prototype, "toString", &NumberToString, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "toLocaleString", &NumberToLocaleString, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "valueOf", &NumberValueOf, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "toFixed", &NumberToFixed, 1, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "toExponential", &NumberToExponential, 1, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "toPrecision", &NumberToPrecision, 1, JS_ATTRS_HIDDEN);

  CScriptRef* constructor = JS_NewNativeFunction(&NumberCall, 0, false);
  if (constructor == nullptr) return;
  constructor->m_construct = &NumberConstruct;
  prototype->AddObject("constructor", constructor, 0);
  struct Constant {
    const char* name;
    uint64_t bits;
  };
  static constexpr Constant kConstants[] = {
      {"MAX_VALUE", 0x7FEFFFFFFFFFFFFFull},        {"MIN_VALUE", 0x0000000000000001ull},
      {"NaN", 0x7FFFFFFFFFFFFFFFull},              {"NEGATIVE_INFINITY", 0xFFF0000000000000ull},
      {"POSITIVE_INFINITY", 0x7FF0000000000000ull},
  };
  for (const Constant& constant : kConstants) {
    double x;
    // Copying the bits gives each constant exactly, including the smallest positive double, with
    // no decimal rounding in between.
    std::memcpy(&x, &constant.bits, sizeof x);
    constructor->AddReal(constant.name, x, 0);
  }
  // Number links to Object.prototype directly: it has no call, apply or bind.
  constructor->m_prototype = g_JSObjectPrototype;
  JS_SetObjectAtKey(constructor, JS_KEY_PROTOTYPE, prototype, JS_ATTRS_HIDDEN);
  g_JSNumberConstructor = constructor;
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("Number", constructor, 0);
}

// Math is a single plain object with neither constructor nor prototype global of its own; its
// functions ignore self.
void JS_InitMath() {
  SValue holder;
  VXObjectBase* math = JS_NewStandardObject(&holder);
  if (math == nullptr) return;
  math->m_className = "Math";
  struct Constant {
    const char* name;
    double value;
  };
  static constexpr Constant kConstants[] = {
      {"E", 2.718281828459045},        {"LN10", 2.302585092994046},     {"LN2", 0.6931471805599453},
      {"LOG2E", 1.4426950408889634},   {"LOG10E", 0.4342944819032518},  {"PI", 3.141592653589793},
      {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
  };
  for (const Constant& constant : kConstants) math->AddReal(constant.name, constant.value, 0);
  struct Function {
    const char* name;
    BuiltinFunction function;
  };
  static constexpr Function kFunctions[] = {
      {"abs", &Math_abs},     {"acos", &Math_acos},     {"asin", &Math_asin},   {"atan", &Math_atan},
      {"atan2", &Math_atan2}, {"ceil", &Math_ceil},     {"cos", &Math_cos},     {"exp", &Math_exp},
      {"floor", &Math_floor}, {"log", &Math_log},       {"max", &Math_max},     {"min", &Math_min},
      {"pow", &Math_pow},     {"random", &Math_random}, {"round", &Math_round}, {"sin", &Math_sin},
      {"sqrt", &Math_sqrt},   {"tan", &Math_tan},
  };
  for (const Function& function : kFunctions) JS_AddMethod(math, function.name, function.function, 0, 0);
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("Math", math, 0);
}
