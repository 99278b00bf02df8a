// Numeric text of the script object library.
#include "core/js_number.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/object_link.h"
#include "core/value.h"

namespace {

// Decodes one UTF-8 sequence at p (before end); returns its length in bytes
// and the code point, or 0 for a malformed sequence.
int DecodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t* codePoint) {
  unsigned char lead = p[0];
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  int length = 0;
  uint32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (end - p < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  *codePoint = cp;
  return length;
}

// White space and line terminators of the numeric-text rule.
bool IsNumberSpace(uint32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x180E: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks that [p, end) is a decimal literal: [sign] (digits [. [digits]] |
// . digits) [(e|E) [sign] digits].
bool IsDecimalLiteral(const char* p, const char* end) {
  if (p < end && (*p == '+' || *p == '-')) ++p;
  int digits = 0;
  while (p < end && IsDigit(*p)) ++p, ++digits;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && IsDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    int exponentDigits = 0;
    while (p < end && IsDigit(*p)) ++p, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return p == end;
}

}  // namespace

double JS_StringToNumber(const char* text) {
  if (text == nullptr) return 0.0;
  const unsigned char* begin = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = begin + std::strlen(text);
  // Leading white space.
  while (begin < end) {
    uint32_t cp = 0;
    int length = DecodeUtf8(begin, end, &cp);
    if (length == 0 || !IsNumberSpace(cp)) break;
    begin += length;
  }
  // Trailing white space: step back over continuation bytes to each start.
  while (end > begin) {
    const unsigned char* start = end - 1;
    while (start > begin && (*start & 0xC0) == 0x80 && end - start < 4) --start;
    uint32_t cp = 0;
    int length = DecodeUtf8(start, end, &cp);
    if (length == 0 || start + length != end || !IsNumberSpace(cp)) break;
    end = start;
  }
  const char* p = reinterpret_cast<const char*>(begin);
  const char* e = reinterpret_cast<const char*>(end);
  size_t length = static_cast<size_t>(e - p);
  if (length == 0) return 0.0;
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  if (length == 8 && std::memcmp(p, "Infinity", 8) == 0) return kInf;
  if (length == 9 && std::memcmp(p, "+Infinity", 9) == 0) return kInf;
  if (length == 9 && std::memcmp(p, "-Infinity", 9) == 0) return -kInf;
  if (length > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    double number = 0.0;
    for (const char* q = p + 2; q < e; ++q) {
      int digit = HexDigit(*q);
      if (digit < 0) return kNaN;
      number = number * 16.0 + digit;
    }
    return number;
  }
  if (!IsDecimalLiteral(p, e)) return kNaN;
  // The literal is checked, so the C conversion reads all of it.
  std::string literal(p, length);
  return std::strtod(literal.c_str(), nullptr);
}

int JS_ToNumber(SValue* out, const SValue* value) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  double number = kNaN;
  int status = 0;
  switch (Value_Kind(value)) {
    case VALUE_REAL: number = value->real; break;
    case VALUE_BOOL: number = value->real > 0.5 ? 1.0 : 0.0; break;
    case VALUE_INT32: number = static_cast<double>(value->v32); break;
    case VALUE_INT64: number = static_cast<double>(value->v64); break;
    case VALUE_UNDEFINED: number = kNaN; break;
    case VALUE_NULL: number = 0.0; break;
    case VALUE_STRING: number = JS_StringToNumber(Value_GetText(value)); break;
    case VALUE_OBJECT:
      if (g_ScriptObjectServices.ObjectToNumber == nullptr) {
        status = 1;
        break;
      }
      out->v64 = 0;
      out->flags = 0;
      out->kind = VALUE_REAL;
      out->real = kNaN;
      return g_ScriptObjectServices.ObjectToNumber(out, value);
    default:
      status = 1;
      break;
  }
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  out->real = number;
  return status;
}
