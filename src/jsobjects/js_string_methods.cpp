// The String.prototype methods that need no regular expression. Positions
// count UTF-16 units; results are built on the heap, so texts of any length
// are safe.
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/js_convert.h"
#include "core/vm/vm_exec.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_string.h"
#include "jsobjects/js_string_internal.h"

// Implements the String.prototype methods that work on plain text, each turning this and its
// arguments into private copies before computing. charAt and charCodeAt go through UnitAt, which
// raises an error when this cannot be converted; the others use ThisString and carry on with "".
// Index-based methods expand the text into a C_UTF16String, while case mapping and trim walk code
// points. Conversions may run script code, so the methods that convert arguments to text or
// compute a range check g_VMException.unwinding and return with result untouched when it is set.
int JS_ThisText(CInstance* self, SValue* out) {
  SValue subject;
  VXObjectBase* object = reinterpret_cast<VXObjectBase*>(self);
  if (object != nullptr)
    JS_SetObject(&subject, object);
  else
    JS_SetUndefined(&subject);
  return JS_ToString(out, &subject);
}

int32_t JS_IntegerArg(int argc, SValue* args, int index) {
  if (index >= argc || args == nullptr) return 0;
  const double n = JS_ToInteger(&args[index]);
  // NaN must be caught first, since it fails both range comparisons and would reach the cast. The
  // comparisons are made on the double because casting an out-of-range value is undefined: 3e9
  // gives INT32_MAX and minus infinity gives INT32_MIN.
  if (std::isnan(n)) return 0;
  if (n >= 2147483647.0) return INT32_MAX;
  if (n <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(n);
}

namespace {

// Lets slice and substring tell an omitted end from an end of 0. JS_IntegerArg gives 0 for a
// missing argument, which would make slice(1) return "" instead of the rest of the text.
bool IsUndefinedArg(int argc, SValue* args, int index) {
  return index >= argc || args == nullptr || Value_Kind(&args[index]) == VALUE_UNDEFINED;
}

// The text of this, or "" when its conversion failed (the methods that do
// not look at the status).
std::string ThisString(CInstance* self) {
  SValue text;
  // Set beforehand so that the kind test and Value_Free below read a defined value even if the
  // conversion wrote nothing.
  JS_SetUnset(&text);
  JS_ThisText(self, &text);
  const char* chars = Value_Kind(&text) == VALUE_STRING ? Value_GetText(&text) : nullptr;
  std::string answer = chars != nullptr ? chars : "";
  Value_Free(&text);
  return answer;
}

// A missing argument is converted as undefined, not as "". A failed conversion also yields "", so
// callers cannot detect it from the answer and have to check g_VMException.unwinding.
std::string ArgString(int argc, SValue* args, int index) {
  SValue undefined;
  JS_SetUndefined(&undefined);
  SValue text;
  JS_SetUnset(&text);
  JS_ToString(&text, index < argc && args != nullptr ? &args[index] : &undefined);
  const char* chars = Value_Kind(&text) == VALUE_STRING ? Value_GetText(&text) : nullptr;
  std::string answer = chars != nullptr ? chars : "";
  Value_Free(&text);
  return answer;
}

void SetResultText(SValue* result, const std::string& text) {
  Value_Free(result);
  JS_SetText(result, text);
}

void SetResultNumber(SValue* result, double number) {
  Value_Free(result);
  JS_SetNumber(result, number);
}

// The new string is made before the old result is released, and the plain copy hands its reference
// over, so made must not be freed here.
void SetResultSubstring(SValue* result, const C_UTF16String& text, int32_t from, int32_t count) {
  SValue made;
  text.SubstringToValue(&made, from, count);
  Value_Free(result);
  *result = made;
}

// The unit of charAt / charCodeAt, or false after a failed conversion.
bool UnitAt(CInstance* self, int argc, SValue* args, uint32_t* unit) {
  SValue text;
  JS_SetUnset(&text);
  const int status = JS_ThisText(self, &text);
  if (status != 0) {
    Value_Free(&text);
    if (status == 1) JS_ThrowTypeError("NoMessage");
    return false;
  }
  *unit = JS_StringCodeUnitAt(Value_GetText(&text), JS_IntegerArg(argc, args, 0)) & 0xFFFF;
  Value_Free(&text);
  return true;
}

enum class Case { Lower, Upper };

std::string MapCase(const std::string& text, Case which) {
  std::string out;
  out.reserve(text.size());
  Utf8Cursor cursor;
  Utf8Cursor_Init(&cursor, text.c_str());
  // Maps one code point to one code point, so a character never grows into several. Values of
  // 0x110000 or more, which malformed input can decode to, bypass utf8proc and go straight to
  // JS_Utf8Append.
  while (uint32_t c = Utf8Cursor_Next(&cursor)) {
    // The Unicode data gives the sharp s no simple upper-case mapping;
    // utf8proc answers the capital sharp s, which would change the text.
    if (c < 0x110000 && !(which == Case::Upper && c == 0xDF)) {
      const utf8proc_int32_t mapped = which == Case::Lower ? utf8proc_tolower(static_cast<utf8proc_int32_t>(c))
                                                           : utf8proc_toupper(static_cast<utf8proc_int32_t>(c));
      c = static_cast<uint32_t>(mapped);
    }
    JS_Utf8Append(out, c);
  }
  return out;
}

bool IsTrimmed(uint32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

}  // namespace

JS_NATIVE(JS_String_charAt) {
  (void)other;
  uint32_t unit = 0;
  if (!UnitAt(self, argc, args, &unit)) return;
  std::string text;
  const uint16_t u = static_cast<uint16_t>(unit);
  // An index outside the text arrives as unit 0, which JS_Utf16Append does not write, so the
  // result is "". One half of a surrogate pair is written as its own three-byte value.
  JS_Utf16Append(text, &u, 1);
  SetResultText(result, text);
}

JS_NATIVE(JS_String_charCodeAt) {
  (void)other;
  uint32_t unit = 0;
  if (!UnitAt(self, argc, args, &unit)) return;
  SetResultNumber(result, unit);
}

JS_NATIVE(JS_String_concat) {
  (void)other;
  std::string text = ThisString(self);
  for (int i = 0; i < argc && args != nullptr; ++i) {
    text += ArgString(argc, args, i);
    // Checked after each argument, so a conversion that throws keeps the later arguments from
    // running their own script code.
    if (g_VMException.unwinding) return;
  }
  SetResultText(result, text);
}

JS_NATIVE(JS_String_indexOf) {
  (void)other;
  const C_UTF16String text(ThisString(self).c_str());
  const C_UTF16String needle(ArgString(argc, args, 0).c_str());
  if (g_VMException.unwinding) return;
  int32_t pos = argc >= 2 ? JS_IntegerArg(argc, args, 1) : 0;
  // The start is brought into 0 .. length before the search, so a negative start searches from the
  // beginning and an empty needle gives at most the length.
  pos = std::min(std::max(pos, 0), text.m_length);
  SetResultNumber(result, text.IndexOf(needle, pos));
}

JS_NATIVE(JS_String_lastIndexOf) {
  (void)other;
  const C_UTF16String text(ThisString(self).c_str());
  const C_UTF16String needle(ArgString(argc, args, 0).c_str());
  if (g_VMException.unwinding) return;
  int64_t pos = argc >= 2 ? JS_IntegerArg(argc, args, 1) : text.m_length;
  pos = std::max<int64_t>(pos, 0);
  // The last possible start is the text length minus the needle length. For "abcabc" and "bc" that
  // is 6 - 2 = 4, where the match is found. A needle longer than the text makes pos negative, the
  // loop does not run and the answer stays -1.
  pos = std::min<int64_t>(pos, static_cast<int64_t>(text.m_length) - needle.m_length);
  int64_t found = -1;
  for (int64_t p = pos; p >= 0; --p) {
    // The empty needle is settled before memcmp because its m_units is null; it matches at pos
    // itself.
    if (needle.m_length == 0 ||
        std::memcmp(text.m_units + p, needle.m_units, static_cast<size_t>(needle.m_length) * 2) == 0) {
      found = p;
      break;
    }
  }
  SetResultNumber(result, static_cast<double>(found));
}

JS_NATIVE(JS_String_localeCompare) {
  (void)other;
  const std::string text = ThisString(self);
  const std::string that = ArgString(argc, args, 0);
  if (g_VMException.unwinding) return;
  // strcmp compares bytes as unsigned values, so the order is that of code points and follows no
  // locale: "Z" sorts before "a". Only the sign of its result is defined, hence the mapping to -1,
  // 0 or 1.
  const int order = std::strcmp(text.c_str(), that.c_str());
  SetResultNumber(result, order == 0 ? 0 : order < 0 ? -1 : 1);
}

JS_NATIVE(JS_String_slice) {
  (void)other;
  const C_UTF16String text(ThisString(self).c_str());
  const int32_t len = text.m_length;
  // A negative position counts from the end. With length 5, -2 gives 3, -9 gives 0 and 9 gives 5,
  // so "hello".slice(-3, -1) takes units 2 and 3, "ll". The sum cannot overflow because len is
  // never negative.
  auto place = [len](int32_t v) {
    if (v < 0) return std::max(len + v, 0);
    return std::min(v, len);
  };
  const int32_t from = place(JS_IntegerArg(argc, args, 0));
  const int32_t to = IsUndefinedArg(argc, args, 1) ? len : place(JS_IntegerArg(argc, args, 1));
  if (g_VMException.unwinding) return;
  SetResultSubstring(result, text, from, std::max(to - from, 0));
}

JS_NATIVE(JS_String_substring) {
  (void)other;
  const C_UTF16String text(ThisString(self).c_str());
  const int32_t len = text.m_length;
  // Unlike slice, a negative position becomes 0, and the two ends are swapped when out of order:
  // "hello".substring(4, 1) starts at 1, takes 3 units and gives "ell".
  const int32_t a = std::min(std::max(JS_IntegerArg(argc, args, 0), 0), len);
  const int32_t b = IsUndefinedArg(argc, args, 1) ? len : std::min(std::max(JS_IntegerArg(argc, args, 1), 0), len);
  if (g_VMException.unwinding) return;
  SetResultSubstring(result, text, std::min(a, b), std::max(a, b) - std::min(a, b));
}

JS_NATIVE(JS_String_toLowerCase) {
  (void)other, (void)argc, (void)args;
  SetResultText(result, MapCase(ThisString(self), Case::Lower));
}

JS_NATIVE(JS_String_toUpperCase) {
  (void)other, (void)argc, (void)args;
  SetResultText(result, MapCase(ThisString(self), Case::Upper));
}

JS_NATIVE(JS_String_trim) {
  (void)other, (void)argc, (void)args;
  const std::string text = ThisString(self);
  Utf8Cursor cursor;
  Utf8Cursor_Init(&cursor, text.c_str());
  std::string out;
  size_t kept = 0;
  bool leading = true;
  while (uint32_t c = Utf8Cursor_Next(&cursor)) {
    const bool space = IsTrimmed(c);
    if (leading && space) continue;
    leading = false;
    JS_Utf8Append(out, c);
    // kept marks the end of the last character that is not space. For "  a b  " out grows to "a b
    // " while kept stays 3, and the resize leaves "a b". A text of spaces alone keeps 0 bytes.
    if (!space) kept = out.size();
  }
  out.resize(kept);
  SetResultText(result, out);
}
