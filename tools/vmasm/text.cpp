/*
 * Reads and writes the numbers, names and string literals of the source form. The integer parsers
 * share one routine that splits a text into sign and 64-bit magnitude, and each then applies its
 * own range. Parsers return nullopt for text they cannot take whole, and the formatters write text
 * that the matching parser reads back.
 */
#include "vmasm/text.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vmasm::text {

// Accepts ASCII letters, digits and underscores, with no digit in first place; empty text is
// refused.
bool IsIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

bool IsOperatorName(std::string_view s) {
  // The length test comes first so that "@@@@", whose two pairs enclose nothing, is refused.
  return s.size() > 4 && s.substr(0, 2) == "@@" && s.substr(s.size() - 2) == "@@" &&
         IsIdentifier(s.substr(2, s.size() - 4));
}

namespace {

// Sign and magnitude of an integer text; nullopt when it is not one or the
// magnitude needs more than 64 bits.
std::optional<std::pair<bool, uint64_t>> ParseMagnitude(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  // Needs a character after the prefix; a bare "0x" is read as decimal and fails at the "x". The
  // sign is already gone, so "-0x10" is a negative 16.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    // Tests before multiplying, as the product could wrap. In base 10 with 1844674407370955161 so
    // far, a 5 still fits and gives UINT64_MAX, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return std::make_pair(negative, value);
}

}  // namespace

std::optional<int64_t> ParseInt(std::string_view s, int64_t min, int64_t max) {
  auto m = ParseMagnitude(s);
  if (!m) return std::nullopt;
  const auto [negative, magnitude] = *m;
  int64_t value;
  if (negative) {
    if (magnitude > uint64_t{1} << 63) return std::nullopt;
    // The magnitude 2^63 does not fit in an int64_t, so INT64_MIN cannot be reached by negating
    // and is given directly.
    value = magnitude == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    value = static_cast<int64_t>(magnitude);
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<uint64_t> ParseU64Bits(std::string_view s) {
  auto m = ParseMagnitude(s);
  if (!m) return std::nullopt;
  const auto [negative, magnitude] = *m;
  if (negative) {
    if (magnitude > uint64_t{1} << 63) return std::nullopt;
    // Two's complement negation in unsigned arithmetic: "-1" gives 64 one bits and "-0" gives 0.
    return ~magnitude + 1;
  }
  return magnitude;
}

namespace {
bool StartsWithBits(std::string_view s) { return s.substr(0, 5) == "bits="; }
}  // namespace

std::optional<double> ParseDouble(std::string_view s) {
  if (StartsWithBits(s)) {
    auto bits = ParseU64Bits(s.substr(5));
    // ParseU64Bits would take "-1" as a pattern of all ones, so a minus sign is refused here.
    if (!bits || s.substr(5, 1) == "-") return std::nullopt;
    return std::bit_cast<double>(*bits);
  }
  if (s.empty()) return std::nullopt;
  // strtod needs a terminating NUL, which a string_view does not promise.
  const std::string copy(s);
  char* end = nullptr;
  const double d = std::strtod(copy.c_str(), &end);
  // Stopping before the end means trailing text such as "1.5x", which is refused.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return d;
}

std::optional<float> ParseFloat(std::string_view s) {
  if (StartsWithBits(s)) {
    // The range turns away negative numbers and patterns wider than 32 bits.
    auto bits = ParseInt(s.substr(5), 0, UINT32_MAX);
    if (!bits) return std::nullopt;
    return std::bit_cast<float>(static_cast<uint32_t>(*bits));
  }
  if (s.empty()) return std::nullopt;
  const std::string copy(s);
  char* end = nullptr;
  const float f = std::strtof(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return f;
}

std::string FormatDouble(double d) {
  char buffer[64];
  // A NaN compares unequal even to itself, so the loop below could never confirm it; its bits are
  // written out instead.
  if (std::isnan(d)) {
    std::snprintf(buffer, sizeof(buffer), "bits=0x%016llx",
                  static_cast<unsigned long long>(std::bit_cast<uint64_t>(d)));
    return buffer;
  }
  // The shortest of %.15g .. %.17g that reads back exactly.
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof(buffer), "%.*g", precision, d);
    if (std::strtod(buffer, nullptr) == d) break;
  }
  return buffer;
}

std::string FormatFloat(float f) {
  char buffer[64];
  if (std::isnan(f)) {
    std::snprintf(buffer, sizeof(buffer), "bits=0x%08x", std::bit_cast<uint32_t>(f));
    return buffer;
  }
  for (int precision = 6; precision <= 9; ++precision) {
    std::snprintf(buffer, sizeof(buffer), "%.*g", precision, static_cast<double>(f));
    // Reads back with strtof so that the rounding matches ParseFloat; nine digits are enough for
    // any finite float.
    if (std::strtof(buffer, nullptr) == f) break;
  }
  return buffer;
}

std::optional<std::string> ParseString(std::string_view s, std::string* error) {
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') {
    *error = "a string must stand between double quotes";
    return std::nullopt;
  }
  std::string out;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      *error = "a quote inside a string must be written \\\"";
      return std::nullopt;
    }
    if (c == '\\') {
      // The character after the backslash would be the closing quote, so there is nothing left to
      // escape.
      if (i + 2 >= s.size()) {
        *error = "the string ends in the middle of an escape";
        return std::nullopt;
      }
      const char e = s[++i];
      switch (e) {
        case '"': c = '"'; break;
        case '\\': c = '\\'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'x': {
          // Both digits must lie before the closing quote. Putting "0x" in front makes ParseInt
          // read them as hex and refuse a sign, so \x41 gives "A" and \x+1 fails.
          auto hex = i + 3 < s.size() ? ParseInt(std::string("0x") + std::string(s.substr(i + 1, 2)), 0, 255)
                                      : std::nullopt;
          if (!hex) {
            *error = "\\x needs two hex digits";
            return std::nullopt;
          }
          c = static_cast<char>(*hex);
          i += 2;
          break;
        }
        default:
          *error = std::string("unknown escape \\") + e;
          return std::nullopt;
      }
    }
    // Checked after decoding, so it catches a raw NUL byte and \x00 alike.
    if (c == '\0') {
      *error = "a string cannot hold a NUL byte";
      return std::nullopt;
    }
    out.push_back(c);
  }
  return out;
}

std::string QuoteString(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
        // control characters. With it they pass through unchanged, which keeps UTF-8 text
        // readable.
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
          char buffer[8];
          // Exactly two digits are written, as ParseString takes two, so a digit that follows in
          // the text is not drawn into the escape.
          std::snprintf(buffer, sizeof(buffer), "\\x%02x", static_cast<uint8_t>(c));
          out += buffer;
        } else {
          out.push_back(c);
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace vmasm::text
