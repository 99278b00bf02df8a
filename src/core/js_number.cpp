// Numbers of the script object library: ToNumber, the numeric-text rule and
// the shortest decimal text of a double.
#include "core/js_number.h"

#include <utf8proc.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#include "core/js_convert.h"
#include "core/utf8.h"
#include "core/value.h"

namespace {

// Turns script values and texts into doubles and doubles back into text. JS_ToNumber picks a rule
// by kind, sends strings to JS_StringToNumber and reduces objects through F_JS_ToPrimitive before
// calling itself on the result. The text parser recognises one literal form from its first
// characters, converts it, and accepts it only when nothing but white space follows. Going the
// other way, Double_ToText takes digits and exponent from std::to_chars and lays them out in fixed
// or exponent notation within the caller's buffer.
const char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// strtod in the "C" locale, whatever the process locale says about the
// decimal point.
double ReadDecimal(const char* text, const char** end) {
  // Created once, on the first call, and kept for later ones. If creation fails, plain strtod is
  // used and the process locale then decides the decimal point.
  static locale_t s_c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  char* stop = nullptr;
  const double x = s_c != static_cast<locale_t>(nullptr) ? strtod_l(text, &stop, s_c) : std::strtod(text, &stop);
  *end = stop;
  return x;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the decimal literal at p: [sign] digits [. digits]
// [(e|E) [sign] digits], at least one digit before the exponent; 0 when
// there is none. The exponent counts only when it has digits (strtod stops
// before it otherwise).
size_t DecimalLiteralLength(const char* p) {
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  int digits = 0;
  while (IsDecimalDigit(*q)) ++q, ++digits;
  if (*q == '.') {
    ++q;
    while (IsDecimalDigit(*q)) ++q, ++digits;
  }
  // Digits on either side of the point are enough: "5." and ".5" both have length 2, while "." and
  // "+" give 0.
  if (digits == 0) return 0;
  if (*q == 'e' || *q == 'E') {
    // A separate pointer looks ahead, so q moves only once an exponent digit is found: "1e+" has
    // length 1 and "12e5x" has length 4.
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsDecimalDigit(*e)) {
      while (IsDecimalDigit(*e)) ++e;
      q = e;
    }
  }
  return static_cast<size_t>(q - p);
}

// Skips white space from p; returns the first other position.
const char* SkipWhitespace(const char* p) {
  for (;;) {
    // Decoding advances a copy, so a character that is not white space stays unread. The
    // terminator is tested before decoding, which keeps the scan from stepping past the end.
    const char* next = p;
    if (*next == '\0') return p;
    const uint16_t c = Utf8_DecodeAdvance(&next);
    if (!JS_IsWhitespace(c)) return p;
    p = next;
  }
}

inline void SetNumber(SValue* out, double x) {
  out->v64 = 0;
  out->real = x;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

}  // namespace

// Built from one fixed bit pattern, so each call returns the same NaN bits.
double JS_NaN() { return std::bit_cast<double>(JS_NAN_BITS); }

bool JS_IsWhitespace(uint32_t c) {
  switch (c) {
    case 0x20: case 0x09: case 0x0A: case 0x0D: case 0x0B: case 0xA0: case 0x0C: case 0x2028:
      return true;
    default:
      break;
  }
  // Everything else below 161 is refused before the category lookup. Otherwise control characters
  // such as 0x85 would count as white space through the CC category.
  if (c < 161) return false;
  if (c > 0x10FFFF) return false;
  // The set is wider than the space separators: format characters such as 0xFEFF (CF), spacing
  // marks and private-use characters count too.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
      return true;
    default:
      return false;
  }
}

int JS_DigitValue(uint32_t character, int radix) {
  if (radix < 1) return -1;
  // The cap of 36 keeps the index inside the digit tables, so a larger radix behaves like 36. In
  // radix 16, 'F' gives 15 and 'g' gives -1.
  for (int i = 0; i < radix && i < 36; ++i) {
    if (static_cast<uint32_t>(static_cast<unsigned char>(kLowerDigits[i])) == character ||
        static_cast<uint32_t>(static_cast<unsigned char>(kUpperDigits[i])) == character)
      return i;
  }
  return -1;
}

bool JS_IsDigitInRadix(uint32_t character, int radix) { return JS_DigitValue(character, radix) >= 0; }

uint32_t Double_ExponentBits(double x) {
  const auto high = static_cast<uint32_t>(std::bit_cast<uint64_t>(x) >> 32);
  const uint32_t exponent = high & 0x7FF00000u;
  // The low bit marks infinities and NaN, which no finite value can have set: 1.0 gives
  // 0x3FF00000, infinity gives 0x7FF00001, and zeros and subnormals give 0. The sign is dropped.
  return exponent == 0x7FF00000u ? exponent | 1u : exponent;
}

double JS_StringToNumber(const char* text) {
  if (text == nullptr || *text == '\0') return 0.0;
  const char* p = SkipWhitespace(text);
  // Text made only of white space counts as 0, just like the empty text, and not as NaN.
  if (*p == '\0') return 0.0;
  double number = JS_NaN();
  const char* after = p;
  const char c = *p;
  // The prefix is recognised only without a sign. "-0x10" takes the decimal branch, which reads
  // "-0" and then fails on the "x".
  if (c == '0' && (p[1] == 'x' || p[1] == 'X')) {
    // Hexadecimal digits into a wrapping 32-bit signed accumulator.
    const char* q = p + 2;
    // At least one digit must follow the prefix, so "0x" alone is NaN.
    if (JS_DigitValue(static_cast<unsigned char>(*q), 16) < 0) return JS_NaN();
    uint32_t accumulated = 0;
    for (int digit; (digit = JS_DigitValue(static_cast<unsigned char>(*q), 16)) >= 0; ++q)
      accumulated = accumulated * 16u + static_cast<uint32_t>(digit);
    // The wrap and the signed reading show in the result: "0xFFFFFFFF" gives -1 and "0x100000001"
    // gives 1.
    number = static_cast<double>(static_cast<int32_t>(accumulated));
    after = q;
  } else if (c == 'I') {
    if (std::strncmp(p, "Infinity", 8) != 0) return JS_NaN();
    number = std::numeric_limits<double>::infinity();
    after = p + 8;
  } else if (c == '-' && std::strncmp(p, "-Infinity", 9) == 0) {
    number = -std::numeric_limits<double>::infinity();
    after = p + 9;
  } else if (c == '+' && std::strncmp(p, "+Infinity", 9) == 0) {
    number = std::numeric_limits<double>::infinity();
    after = p + 9;
  } else if (IsDecimalDigit(c) || c == '.' || c == '+' || c == '-') {
    // Decimal forms only: the literal's extent is found first, so strtod
    // never sees a hexadecimal prefix or an infinity or NaN word.
    const size_t length = DecimalLiteralLength(p);
    if (length == 0) return JS_NaN();
    char local[128];
    // The literal is copied so it can be terminated where it ends. Up to 127 characters fit the
    // local buffer with their terminator; longer ones use the heap and are freed below.
    char* copy = length < sizeof local ? local : static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return JS_NaN();
    std::memcpy(copy, p, length);
    copy[length] = '\0';
    const char* stop = copy;
    number = ReadDecimal(copy, &stop);
    // Maps the stop position in the copy back into the original text, which must happen before the
    // copy is freed. For "12px" this points at "p", so the final check gives NaN.
    after = p + (stop - copy);
    if (copy != local) std::free(copy);
    if (after == p) return JS_NaN();
  } else {
    return JS_NaN();
  }
  // Only white space may follow.
  return *SkipWhitespace(after) == '\0' ? number : JS_NaN();
}

int JS_ToNumber(SValue* out, const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      SetNumber(out, value->real);
      return 0;
    case VALUE_INT32:
      SetNumber(out, static_cast<double>(value->v32));
      return 0;
    case VALUE_INT64:
      SetNumber(out, static_cast<double>(value->v64));
      return 0;
    case VALUE_NULL:
      SetNumber(out, 0.0);
      return 0;
    case VALUE_UNDEFINED:
      SetNumber(out, JS_NaN());
      return 0;
    case VALUE_STRING:
      SetNumber(out, JS_StringToNumber(Value_GetText(value)));
      return 0;
    case VALUE_OBJECT: {
      SValue primitive;
      // A defined value lets Value_Free run on the failure path as well.
      SetNumber(&primitive, 0.0);
      const int status = F_JS_ToPrimitive(&primitive, value, JS_HINT_NUMBER);
      if (status != 0) {
        Value_Free(&primitive);
        return status;
      }
      const int inner = JS_ToNumber(out, &primitive);
      Value_Free(&primitive);
      return inner == 1 ? 1 : 0;
    }
    default:
      // Succeeds without writing out, so a caller that may pass such kinds has to preset the
      // result it wants for them.
      return 0;
  }
}

// ------------------------------------------------------------ number text

char* Double_ToText(char* buffer, double v, int precision, int size) {
  // The minimum of 10 bytes is exactly "-Infinity" with its terminator, so the strcpy calls below
  // cannot overrun. On success the return value points at the terminator, not at the start of the
  // buffer.
  if (buffer == nullptr || size < (precision > 0 ? precision : 0) + 10) return nullptr;
  char* const end = buffer + size - 1;  // the last byte, kept for the terminator
  char* out = buffer;
  const bool negative = std::signbit(v);
  if (std::isinf(v) || std::isnan(v)) {
    std::strcpy(buffer, std::isnan(v) ? "NaN" : (negative ? "-Infinity" : "Infinity"));
    return buffer + std::strlen(buffer);
  }
  if (v == 0.0) {
    std::strcpy(buffer, negative ? "-0" : "0");
    return buffer + std::strlen(buffer);
  }

  // The digits in scientific form "d.ddde±x": shortest, or `precision`
  // significant digits correctly rounded (half to even on the exact value).
  if (precision > 700) return nullptr;
  // With precision capped at 700, the digits, point and exponent fit. One byte is held back from
  // std::to_chars because it writes no terminator.
  char scientific[768];
  const double magnitude = std::fabs(v);
  // std::to_chars counts the digits after the point, hence precision - 1: precision 3 turns 1234.5
  // into "1.23e+03".
  const std::to_chars_result written =
      precision > 0 ? std::to_chars(scientific, scientific + sizeof scientific - 1, magnitude,
                                    std::chars_format::scientific, precision - 1)
                    : std::to_chars(scientific, scientific + sizeof scientific - 1, magnitude,
                                    std::chars_format::scientific);
  if (written.ec != std::errc()) return nullptr;
  *written.ptr = '\0';
  char digits[768];
  int n = 0;
  const char* s = scientific;
  for (; *s != '\0' && *s != 'e'; ++s)
    if (*s != '.') digits[n++] = *s;
  while (n > 1 && digits[n - 1] == '0') --n;  // mode 2 drops trailing zeros
  digits[n] = '\0';
  // k is the position of the decimal point relative to the first digit. 1234.5 yields digits
  // "12345" and k = 4; 0.001 yields "1" and k = -2.
  const int k = (*s == 'e' ? std::atoi(s + 1) : 0) + 1;  // decpt

  if (size < n + 6) return nullptr;
  auto put = [&](char c) {
    // Refusing the last byte here guarantees room for the final terminator.
    if (out >= end) return false;
    *out++ = c;
    return true;
  };
  if (negative && !put('-')) return nullptr;
  // The upper limit grows with the digit count. 1e20 (n = 1, k = 21) is written out in full, while
  // 1e21 becomes "1e+21"; 0.000001 (k = -5) stays fixed and 1e-7 becomes "1e-7".
  if (k < -5 || k > n + 20) {
    if (!put(digits[0])) return nullptr;
    if (n > 1) {
      if (!put('.')) return nullptr;
      for (int i = 1; i < n; ++i)
        if (!put(digits[i])) return nullptr;
    }
    if (!put('e')) return nullptr;
    int exponent = k - 1;
    if (exponent < 0) {
      if (!put('-')) return nullptr;
      exponent = -exponent;
    } else if (!put('+')) {
      return nullptr;
    }
    char number[16];
    // Formatted afresh because the scientific text pads its exponent to two digits, as in "1e-07".
    const std::to_chars_result e = std::to_chars(number, number + sizeof number, exponent);
    for (const char* q = number; q < e.ptr; ++q)
      if (!put(*q)) return nullptr;
  } else if (k < 1) {
    // -k zeros stand between the point and the digits: 0.001 has k = -2 and becomes "0." + "00" +
    // "1".
    if (!put('0') || !put('.')) return nullptr;
    for (int i = 0; i < -k; ++i)
      if (!put('0')) return nullptr;
    for (int i = 0; i < n; ++i)
      if (!put(digits[i])) return nullptr;
  } else {
    for (int i = 0; i < n; ++i) {
      if (!put(digits[i])) return nullptr;
      // The point is written only when digits remain after it, so whole numbers get none.
      if (i + 1 == k && i + 1 < n && !put('.')) return nullptr;
    }
    // Pads whole numbers whose trailing zeros were not kept as digits: 1200 has digits "12" and k
    // = 4, so two zeros are added.
    for (int i = n; i < k; ++i)
      if (!put('0')) return nullptr;
  }
  *out = '\0';
  return out;
}
