// The string built-ins. Script strings are UTF-8 with 16-bit code points
// (one to three bytes a character); positions count from 1 in characters,
// except the byte built-ins, which count bytes. Every built-in here that
// returns a string makes a new one; none changes its argument. A null text
// (a string without text) behaves as the empty one.
#include "builtins/string_functions.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>

#include <locale.h>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "core/memory_manager.h"
#include "core/utf8.h"

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The start of character n (from 0), or null when the text has fewer
// characters.
const char* CharAt(const char* text, int n) {
  const char* p = text;
  for (int i = 0; i < n; ++i) {
    if (*p == '\0') return nullptr;
    Utf8_DecodeAdvance(&p);
  }
  return *p != '\0' ? p : nullptr;
}

// Moves past at most n characters, stopping at the terminator.
const char* SkipChars(const char* p, int n) {
  for (int i = 0; i < n && *p != '\0'; ++i) Utf8_DecodeAdvance(&p);
  return p;
}

int CharsBefore(const char* text, const char* position) {
  int n = 0;
  for (const char* p = text; p < position && *p != '\0'; ++n) Utf8_DecodeAdvance(&p);
  return n;
}

void AppendCodePoint(std::string* out, uint16_t c) {
  char bytes[4];
  char* cursor = bytes;
  Utf8_EncodeAdvance(&cursor, c);
  out->append(bytes, static_cast<size_t>(cursor - bytes));
}

// ---- conversion and formatting

void F_String(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!a.Has(0)) {
    Result_SetString(result, "");
    return;
  }
  char* text = Value_ToNewText(a.At(0));
  Result_SetString(result, text);
  VD_FREE(text);
}

// "%{total + decimals}.{decimals}f", printed whole whatever its width.
void F_StringFormat(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (a.Has(0) && Value_Kind(a.At(0)) == VALUE_STRING) {
    Result_Copy(result, a.At(0));
    return;
  }
  const double value = a.Real(0);
  const int64_t total = a.HeldInt32(1), decimals = a.HeldInt32(2);
  const int64_t width = total + decimals;
  std::string text;
  // A negative width aligns left; a negative precision prints the default
  // six decimals. A width or text beyond what one print can make (more than
  // INT32_MAX characters) is reported, and the result is the empty string.
  int length = -1;
  if (width > INT32_MIN && width <= INT32_MAX) {
    length = std::snprintf(nullptr, 0, "%*.*f", static_cast<int>(width), static_cast<int>(decimals), value);
  }
  if (length < 0) {
    char message[128];
    std::snprintf(message, sizeof message, "string_format : width %lld is too large", static_cast<long long>(width));
    Builtin_ReportError(message);
  } else if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::snprintf(text.data(), text.size(), "%*.*f", static_cast<int>(width), static_cast<int>(decimals), value);
    text.resize(static_cast<size_t>(length));
  }
  Result_SetString(result, text.c_str());
}

// Below 128 (and any negative code) one byte of the low 7 bits, up to 2047
// two bytes, otherwise three bytes of the low 16 bits.
void F_Chr(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t code = BuiltinArgs(argc, args).Int32(0);
  unsigned char bytes[4] = {};
  if (code < 128) {
    bytes[0] = static_cast<unsigned char>(code & 0x7F);
  } else if (code <= 2047) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
  } else {
    const uint32_t c = static_cast<uint32_t>(code) & 0xFFFF;
    bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  Result_SetString(result, reinterpret_cast<const char*>(bytes));
}

// One byte, the code's low 8 bits, valid UTF-8 or not.
void F_AnsiChar(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char bytes[2] = {static_cast<char>(BuiltinArgs(argc, args).Int32(0) & 0xFF), '\0'};
  Result_SetString(result, bytes);
}

void F_Ord(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Direct_Ord(BuiltinArgs(argc, args).String(0)));
}

// ---- length and access

void F_StringLength(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Utf8_Length(OrEmpty(BuiltinArgs(argc, args).String(0))));
}

void F_StringByteLength(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, static_cast<double>(std::strlen(OrEmpty(BuiltinArgs(argc, args).String(0)))));
}

// The character at n (from 1; n <= 1 gives the first), or null.
const char* CharArgument(const BuiltinArgs& a) {
  const char* text = OrEmpty(a.String(0));
  const int64_t position = static_cast<int64_t>(a.HeldInt32(1)) - 1;
  return CharAt(text, position < 0 ? 0 : static_cast<int>(position));
}

void F_StringCharAt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* at = CharArgument(BuiltinArgs(argc, args));
  std::string one;
  if (at != nullptr) one.assign(at, static_cast<size_t>(SkipChars(at, 1) - at));
  Result_SetString(result, one.c_str());
}

void F_StringOrdAt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* at = CharArgument(BuiltinArgs(argc, args));
  Result_SetReal(result, at != nullptr ? Utf8_Decode(at) : -1.0);
}

// The byte at n - 1, the index held within the text; a signed byte.
void F_StringByteAt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* text = OrEmpty(a.String(0));
  const int64_t length = static_cast<int64_t>(std::strlen(text));
  if (length == 0) {
    Result_SetReal(result, 0);
    return;
  }
  int64_t index = static_cast<int64_t>(a.HeldInt32(1)) - 1;
  if (index < 0) index = 0;
  if (index > length - 1) index = length - 1;
  Result_SetReal(result, static_cast<int8_t>(text[index]));
}

void F_StringSetByteAt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  std::string text = OrEmpty(a.String(0));
  const int32_t n = a.HeldInt32(1);
  const int32_t byte = a.Int32(2);
  if (n >= 1 && static_cast<size_t>(n) <= text.size()) {
    text[static_cast<size_t>(n) - 1] = static_cast<char>(byte & 0xFF);
  } else {
    Builtin_ReportError("string_set_byte_at : index beyond end of string");
  }
  Result_SetString(result, text.c_str());
}

// ---- search and count

void F_StringPos(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* part = OrEmpty(a.String(0));
  const char* text = OrEmpty(a.String(1));
  const char* found = part[0] != '\0' && text[0] != '\0' ? std::strstr(text, part) : nullptr;
  Result_SetReal(result, found != nullptr ? CharsBefore(text, found) + 1 : 0);
}

// Overlapping occurrences count: each search resumes one byte after the
// last match's start. An empty substring occurs nowhere.
void F_StringCount(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* part = OrEmpty(a.String(0));
  const char* text = OrEmpty(a.String(1));
  int32_t count = 0;
  if (part[0] != '\0') {
    for (const char* p = std::strstr(text, part); p != nullptr; p = std::strstr(p + 1, part)) ++count;
  }
  Result_SetReal(result, count);
}

// ---- editing

void F_StringCopy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* text = OrEmpty(a.String(0));
  const int32_t position = std::max(a.HeldInt32(1), 1);
  const int32_t count = std::max(a.HeldInt32(2), 0);
  const char* start = CharAt(text, position - 1);
  std::string part;
  if (start != nullptr) part.assign(start, static_cast<size_t>(SkipChars(start, count) - start));
  Result_SetString(result, part.c_str());
}

void F_StringDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* text = OrEmpty(a.String(0));
  const int32_t position = a.HeldInt32(1), count = a.HeldInt32(2);
  const char* start = count >= 1 && position >= 1 ? CharAt(text, position - 1) : nullptr;
  if (start == nullptr) {
    Result_SetString(result, text);
    return;
  }
  std::string kept(text, static_cast<size_t>(start - text));
  kept += SkipChars(start, count);
  Result_SetString(result, kept.c_str());
}

void F_StringInsert(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const std::string part = OrEmpty(a.String(0));
  const char* text = OrEmpty(a.String(1));
  const int32_t length = Utf8_Length(text);
  int64_t before = static_cast<int64_t>(a.HeldInt32(2)) - 1;
  if (before < 0) before = 0;
  if (before > length) before = length;
  const char* cut = SkipChars(text, static_cast<int>(before));
  std::string joined(text, static_cast<size_t>(cut - text));
  joined += part;
  joined += cut;
  Result_SetString(result, joined.c_str());
}

// Replaces the first occurrence, or every one from left to right without
// searching the replacements again.
void Replace(SValue* result, int argc, SValue* args, bool all) {
  const BuiltinArgs a(argc, args);
  const char* text = OrEmpty(a.String(0));
  const char* part = OrEmpty(a.String(1));
  const std::string replacement = OrEmpty(a.String(2));
  if (part[0] == '\0') {
    Result_SetString(result, text);
    return;
  }
  const size_t partLength = std::strlen(part);
  std::string out;
  const char* p = text;
  for (const char* found = std::strstr(p, part); found != nullptr; found = all ? std::strstr(p, part) : nullptr) {
    out.append(p, static_cast<size_t>(found - p));
    out += replacement;
    p = found + partLength;
  }
  out += p;
  Result_SetString(result, out.c_str());
}

void F_StringReplace(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Replace(result, argc, args, false);
}

void F_StringReplaceAll(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Replace(result, argc, args, true);
}

void F_StringRepeat(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const std::string text = OrEmpty(a.String(0));
  const int32_t count = a.Int32(1);
  std::string out;
  if (count > 0 && !text.empty()) {
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) out += text;
  }
  Result_SetString(result, out.c_str());
}

// ---- case and classes

// Maps every character that the wide-character library classes as upper
// (lower) case under the user's locale; the locale is the calling thread's
// only while the text is mapped.
void MapCase(SValue* result, int argc, SValue* args, bool toLower) {
  const char* text = OrEmpty(BuiltinArgs(argc, args).String(0));
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) user = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t previous = user != static_cast<locale_t>(nullptr) ? uselocale(user) : static_cast<locale_t>(nullptr);
  std::string out;
  for (const char* p = text; *p != '\0';) {
    const wint_t c = Utf8_DecodeAdvance(&p);
    wint_t mapped = c;
    if (toLower && std::iswupper(c)) mapped = std::towlower(c);
    if (!toLower && std::iswlower(c)) mapped = std::towupper(c);
    AppendCodePoint(&out, static_cast<uint16_t>(mapped));
  }
  if (user != static_cast<locale_t>(nullptr)) {
    uselocale(previous);
    freelocale(user);
  }
  Result_SetString(result, out.c_str());
}

void F_StringLower(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { MapCase(result, argc, args, true); }
void F_StringUpper(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  MapCase(result, argc, args, false);
}

// Keeps only the ASCII letters and/or digits.
void Filter(SValue* result, int argc, SValue* args, bool letters, bool digits) {
  std::string out;
  for (const char* p = OrEmpty(BuiltinArgs(argc, args).String(0)); *p != '\0'; ++p) {
    const char c = *p;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if ((letters && letter) || (digits && digit)) out += c;
  }
  Result_SetString(result, out.c_str());
}

void F_StringLetters(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Filter(result, argc, args, true, false);
}
void F_StringDigits(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Filter(result, argc, args, false, true);
}
void F_StringLettersDigits(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Filter(result, argc, args, true, true);
}

// Each "#" not directly after a backslash becomes CR LF; "\#" stays as it is.
void F_StringHashToNewline(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  char* converted = nullptr;
  const char* text = "";
  if (a.Has(0)) {
    if (a.KindWord(0) == VALUE_STRING) {
      text = OrEmpty(Value_GetText(a.At(0)));
    } else {
      converted = Value_ToNewText(a.At(0));
      text = converted;
    }
  }
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '#' && (p == text || p[-1] != '\\')) {
      out += "\r\n";
    } else {
      out += *p;
    }
  }
  if (converted != nullptr) VD_FREE(converted);
  Result_SetString(result, out.c_str());
}

}  // namespace

char* Value_ToNewText(const SValue* value) {
  int32_t capacity = 1024;
  char* start = static_cast<char*>(VD_MALLOC(static_cast<uint32_t>(capacity)));
  start[0] = '\0';
  char* cursor = start;
  Value_AppendText(&cursor, &start, &capacity, value);
  return start;
}

int32_t Direct_Ord(const char* text) { return text != nullptr && text[0] != '\0' ? Utf8_Decode(text) : 0; }

void String_AddFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"string", &F_String, 1, 0},
      {"string_format", &F_StringFormat, 3, 0},
      {"chr", &F_Chr, 1, 0},
      {"ansi_char", &F_AnsiChar, 1, 0},
      {"ord", &F_Ord, 1, 0},
      {"string_length", &F_StringLength, 1, 0},
      {"string_pos", &F_StringPos, 2, 0},
      {"string_copy", &F_StringCopy, 3, 0},
      {"string_char_at", &F_StringCharAt, 2, 0},
      {"string_ord_at", &F_StringOrdAt, 2, 0},
      {"string_byte_length", &F_StringByteLength, 1, 0},
      {"string_byte_at", &F_StringByteAt, 2, 0},
      {"string_set_byte_at", &F_StringSetByteAt, 3, 0},
      {"string_delete", &F_StringDelete, 3, 0},
      {"string_insert", &F_StringInsert, 3, 0},
      {"string_lower", &F_StringLower, 1, 0},
      {"string_upper", &F_StringUpper, 1, 0},
      {"string_repeat", &F_StringRepeat, 2, 0},
      {"string_letters", &F_StringLetters, 1, 0},
      {"string_digits", &F_StringDigits, 1, 0},
      {"string_lettersdigits", &F_StringLettersDigits, 1, 0},
      {"string_replace", &F_StringReplace, 3, 0},
      {"string_replace_all", &F_StringReplaceAll, 3, 0},
      {"string_count", &F_StringCount, 2, 0},
      {"string_hash_to_newline", &F_StringHashToNewline, 1, 0},
  };
  Function_AddRows(kRows);
}
