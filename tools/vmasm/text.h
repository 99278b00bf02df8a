// Lexical helpers shared by the assembler and the lister: numbers, names and
// string literals of the source form. Internal to the vmasm library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vmasm::text {

bool IsIdentifier(std::string_view s);
// An operator name of translated code: an identifier between "@@" pairs
// ("@@typeof@@").
bool IsOperatorName(std::string_view s);

// A decimal or 0x-hex integer with an optional sign, within [min, max].
// Bit patterns above INT64_MAX are read through ParseU64Bits.
std::optional<int64_t> ParseInt(std::string_view s, int64_t min, int64_t max);
// Any integer from INT64_MIN to UINT64_MAX, as its 64-bit pattern.
std::optional<uint64_t> ParseU64Bits(std::string_view s);

// A double as strtod reads it (the whole text), or "bits=0x..." for a pattern.
std::optional<double> ParseDouble(std::string_view s);
std::optional<float> ParseFloat(std::string_view s);
// Shortest text that ParseDouble / ParseFloat read back to the same bits.
std::string FormatDouble(double d);
std::string FormatFloat(float f);

// A string literal "..." with the escapes \" \\ \n \r \t \xHH. Fails (with a
// reason in *error) for a missing quote, a bad escape or a NUL byte.
std::optional<std::string> ParseString(std::string_view s, std::string* error);
std::string QuoteString(std::string_view s);

}  // namespace vmasm::text
