// Numbers of the script object library: the conversion of a value to a
// number (with the numeric-text rule for strings), the shortest decimal
// text of a double, and the character tests both use. These are the one
// implementation the interpreter, the argument getters and the library
// share; objects reach the library through F_JS_ToPrimitive
// (JS_ObjectToPrimitive, core/object_link.h).
//
// Main thread only (conversions of objects may run script code).
#pragma once

#include <cstdint>

struct SValue;

// The NaN every number conversion produces: the bit pattern
// 0x7FFFFFFFFFFFFFFF (the value the global "NaN" holds).
constexpr uint64_t JS_NAN_BITS = 0x7FFFFFFFFFFFFFFFull;
double JS_NaN();

// ToNumber. out becomes a number value; its old contents are not released
// (pass a value that holds nothing to free). Statuses: 0 done, 1 the value
// has no primitive (the caller throws its own TypeError), 2 a script
// exception raised by "valueOf"/"toString" is being unwound (out is then
// left as it was).
//   number, bool: the payload; int32, int64: the integer; null: 0;
//   undefined: NaN; string: JS_StringToNumber; object: its primitive
//   (number preference), converted again.
// Arrays, pointers, vectors, accessors, iterators and unset values have no
// number: out is not written and the status is 0.
int JS_ToNumber(SValue* out, const SValue* value);

// The numeric-text rule (a null or empty text, or white space only, gives
// 0): white space around the number is skipped (JS_IsWhitespace); then
// "0x"/"0X" and hexadecimal digits accumulated into a wrapping 32-bit signed
// integer (no digit after the prefix: NaN), "Infinity", "+Infinity" or
// "-Infinity", or a decimal number read by strtod (optional sign, digits,
// fraction, exponent; no hexadecimal, infinity or NaN words). Anything else
// before the end of the text gives NaN.
double JS_StringToNumber(const char* text);

// White space of the numeric-text rule: U+0009-000D, U+0020, U+00A0 and
// U+2028; from U+00A1 on, the Unicode categories Mc, Zs, Zl, Zp, Cc, Cf, Cs
// and Co (so U+00AD, a format character, counts too).
bool JS_IsWhitespace(uint32_t codePoint);
// The value of a digit character in the radix (0-9, then a-z or A-Z), or
// -1 when it is no digit of the radix (or the radix is below 1).
int JS_DigitValue(uint32_t character, int radix);
bool JS_IsDigitInRadix(uint32_t character, int radix);

// The exponent field of the double (its high word AND 0x7FF00000), with
// bit 0 set when all exponent bits are set: its low byte is 1 exactly for
// the infinities and NaN.
uint32_t Double_ExponentBits(double x);

// Writes the decimal text of v into buffer (size bytes) and returns the
// position of its terminating zero, or null when the buffer is too small
// (fewer than max(precision, 0) + 10 bytes, or too few for the digits laid
// out). Precision 0: the shortest digits that read back as v; precision p >
// 0: p significant digits, correctly rounded, trailing zeros dropped. Layout
// for n digits with the decimal point k places after the first (the value
// is 0.d1d2... x 10^k): exponential ("1.5e-7", "1e+21") when k < -5 or
// k > n + 20, else plain ("0.000001", "123.456", and 1.23e22 as
// "12300000000000000000000"). Infinities and NaN give "Infinity",
// "-Infinity" and "NaN"; zero gives "0" or "-0".
char* Double_ToText(char* buffer, double v, int precision, int size);
