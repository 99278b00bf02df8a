// UTF-16 strings, String objects, the String constructor and
// String.prototype.
#include "jsobjects/js_string.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/js_convert.h"
#include "core/memory_manager.h"
#include "core/object_link.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_primitive.h"

// Converts between the runtime's UTF-8 texts and UTF-16 units, and builds String objects and their
// prototype on top of that. A constructed String object carries its content twice: as text, which
// toString reads, and as a C_UTF16String, which indexed reads use. Both are written once in
// JS_String_Construct and must keep describing the same string. JS_InitString has to run before
// objects are constructed, because the constructor reads g_JSStringPrototype at call time.
// JS_ResetStrings clears that pointer and the character cache that indexed reads share.
VXObjectBase* g_JSStringPrototype = nullptr;

namespace {

// The one-character strings index reads hand out as views: the cache keeps
// their reference, so a view never needs freeing.
std::unordered_map<uint32_t, SValue>& CharacterCache() {
  static std::unordered_map<uint32_t, SValue> cache;
  return cache;
}

// Builds the string for a unit on first use and returns a pointer into the cache afterwards. The
// pointer stays good while other units are added, because unordered_map does not move its elements
// when it rehashes; a container that moves them would break the views already handed out.
const SValue* CharacterOf(uint32_t unit) {
  auto& cache = CharacterCache();
  auto found = cache.find(unit);
  if (found != cache.end()) return &found->second;
  std::string text;
  const uint16_t u = static_cast<uint16_t>(unit);
  JS_Utf16Append(text, &u, 1);
  SValue value;
  JS_SetText(&value, text);
  value.flags = JS_ATTR_ENUMERABLE;
  return &cache.emplace(unit, value).first->second;
}

// Counts the units of a text, stopping at code point 0.
int32_t CountUnits(const char* text) {
  Utf8Cursor cursor;
  Utf8Cursor_Init(&cursor, text);
  // Counted in 64 bits and clamped on return, so a huge text cannot wrap the count negative. "a"
  // followed by U+1F600 counts 1 + 2 = 3.
  int64_t count = 0;
  while (uint32_t c = Utf8Cursor_Next(&cursor)) count += c < 0x10000 ? 1 : 2;
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

void Unimplemented(SValue*, CInstance*, CInstance*, int, SValue*) { JS_ThrowReferenceError("unimplemented function"); }

VXObjectBase* JsStringAsObject(CInstance* instance) { return reinterpret_cast<VXObjectBase*>(instance); }

}  // namespace

// ------------------------------------------------------------ UTF-16

C_UTF16String::C_UTF16String(const char* text) {
  if (text == nullptr) text = "";
  m_length = CountUnits(text);
  if (m_length == 0) return;
  // The buffer holds m_length units with no terminator, so every reader must go by m_length. An
  // empty text, or a failed allocation, leaves m_units null and m_length 0.
  m_units = static_cast<uint16_t*>(VD_CALLOC(static_cast<size_t>(m_length) * 2));
  if (m_units == nullptr) {
    m_length = 0;
    return;
  }
  Utf8Cursor cursor;
  Utf8Cursor_Init(&cursor, text);
  int32_t i = 0;
  while (i < m_length) {
    const uint32_t c = Utf8Cursor_Next(&cursor);
    if (c == 0) break;
    if (c < 0x10000) {
      m_units[i++] = static_cast<uint16_t>(c);
      continue;
    }
    // Splits a code point above 0xFFFF into a surrogate pair. For U+1F600, v is 0xF600: the upper
    // ten bits 0x3D give 0xD83D and the lower ten bits 0x200 give 0xDE00.
    const uint32_t v = c - 0x10000;
    m_units[i++] = static_cast<uint16_t>(0xD800 + ((v >> 10) & 0x3FF));
    // The bound is tested again because a length clamped by CountUnits can end between the two
    // halves of a pair.
    if (i < m_length) m_units[i++] = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
  }
}

C_UTF16String::~C_UTF16String() {
  if (m_units != nullptr) VD_FREE(m_units);
}

void C_UTF16String::SubstringToValue(SValue* result, int32_t start, int32_t count) const {
  if (start < 0) start = 0;
  if (start > m_length) start = m_length;
  if (count < 0) count = 0;
  // start is clamped first, so m_length - start cannot be negative, and comparing count with the
  // difference avoids the overflow that start + count could cause.
  if (count > m_length - start) count = m_length - start;
  std::string text;
  if (count > 0) JS_Utf16Append(text, m_units + start, count);
  JS_SetText(result, text);
}

int32_t C_UTF16String::IndexOf(const C_UTF16String& needle, int32_t from) const {
  if (needle.m_length == 0) return from < m_length ? from : m_length;
  if (from >= m_length) return -1;
  if (from < 0) from = 0;
  // p is 64 bits wide so that adding the needle length cannot overflow. A needle longer than the
  // rest of the text fails the loop condition at once and gives -1.
  for (int64_t p = from; p + needle.m_length <= m_length; ++p)
    if (std::memcmp(m_units + p, needle.m_units, static_cast<size_t>(needle.m_length) * 2) == 0)
      return static_cast<int32_t>(p);
  return -1;
}

void JS_Utf8Append(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x1FFFFF) {
    out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool JS_Utf16Append(std::string& out, const uint16_t* units, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
      const uint32_t next = units[i + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // Reverses the split made in the C_UTF16String constructor: 0xD83D and 0xDE00 give 0xF400
        // + 0x200 + 0x10000 = 0x1F600. The extra ++i consumes the low half.
        c = ((c - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
        ++i;
      } else {
        // Another high surrogate takes this one's place; any other unit is
        // written on its own next round.
        continue;
      }
    }
    // Text already appended to out stays there when a zero unit stops the run; only the return
    // value tells the caller that the rest is missing.
    if (c == 0) return false;
    JS_Utf8Append(out, c);
  }
  return true;
}

// Decodes from the start of the text on each call, so the cost grows with the index and a loop
// over all indexes is quadratic. For repeated access a C_UTF16String is the better fit.
uint32_t JS_StringCodeUnitAt(const char* text, int32_t index) {
  if (text == nullptr || index < 0) return 0;
  Utf8Cursor cursor;
  Utf8Cursor_Init(&cursor, text);
  int64_t at = 0;
  while (uint32_t c = Utf8Cursor_Next(&cursor)) {
    if (c < 0x10000) {
      if (at == index) return c;
      ++at;
      continue;
    }
    const uint32_t v = c - 0x10000;
    if (at == index) return (0xD800 + ((v >> 10) & 0x3FF)) & 0xFFFF;
    // The index falls on the second half of a pair. In "a" followed by U+1F600, index 2 arrives
    // here with at = 1 and yields 0xDE00.
    if (at + 1 == index) return (0xDC00 + (v & 0x3FF)) & 0xFFFF;
    at += 2;
  }
  return 0;
}

void JS_ToUint16(SValue* result, const SValue* value) {
  SValue number;
  JS_SetNumber(&number, std::nan(""));
  // A failed conversion is treated as NaN and therefore ends as 0. A caller that cares whether a
  // script threw must look at g_VMException.unwinding, as JS_String_fromCharCode does.
  if (JS_ToNumber(&number, value) != 0) JS_SetNumber(&number, std::nan(""));
  const double n = Value_Kind(&number) == VALUE_REAL ? number.real : Value_ToReal(&number);
  double unit = 0.0;
  // The magnitude limit keeps the cast to int64_t within range, where it is defined. Within it, -1
  // becomes 65535 and 65537.9 becomes 1.
  if (std::isfinite(n) && n != 0.0 && std::fabs(n) < 9.2e18) {
    const int64_t whole = static_cast<int64_t>(std::trunc(n));
    unit = static_cast<double>(static_cast<uint16_t>(static_cast<uint64_t>(whole) & 0xFFFF));
  }
  JS_SetNumber(result, unit);
}

void JS_SetText(SValue* result, const std::string& text) {
  Value_InitString(result, text.c_str());
  result->flags = 0;
}

// ------------------------------------------------------------ String

JS_NATIVE(JS_String_Call) {
  (void)self, (void)other;
  SValue text;
  if (argc > 0 && args != nullptr && !JS_IsUnset(&args[0])) {
    const int status = JS_ToString(&text, &args[0]);
    // Status 1 is a plain conversion failure and needs a TypeError raised here. Status 2 means an
    // exception is already unwinding, so nothing more is raised. Either way result keeps its
    // former value.
    if (status != 0) {
      Value_Free(&text);
      if (status == 1) JS_ThrowTypeError("NoMessage");
      return;
    }
  } else {
    JS_SetText(&text, "");
  }
  Value_Free(result);
  *result = text;
  result->flags = 0;
}

void JS_String_Construct(SValue* result, VXObjectBase*, CInstance*, int argc, SValue* args) {
  SValue text;
  if (argc > 0 && args != nullptr) {
    const int status = JS_ToString(&text, &args[0]);
    if (status != 0) {
      Value_Free(&text);
      if (status == 1) JS_ThrowTypeError("Could not convert argument to a string in new String");
      return;
    }
  } else {
    JS_SetText(&text, "");
  }
  SValue made;
  Value_InitNewObject(&made);
  VXObjectBase* object = made.obj;
  if (object == nullptr) {
    Value_Free(&text);
    return;
  }
  JSContextGuard guard(object);
  JS_InitStandardObject(object, "String", g_JSStringPrototype);
  // Replaces the lookup hook so that reading an index can produce a character; the index cells
  // added below hold no characters themselves.
  object->m_getOwnProperty = &JS_String_GetOwnProperty;
  const char* chars = Value_GetText(&text);
  auto* units = new C_UTF16String(chars != nullptr ? chars : "");
  object->AddString("[[PrimitiveValue]]", chars != nullptr ? chars : "", 0);
  // The owned flag passes units to the object, so it must not be deleted here. The local pointer
  // is used further down only while the object holds it.
  object->AddPtr("[[PrimitiveValue_UTF16]]", units, VALUE_FLAG_OWNED);
  SValue placeholder;
  JS_SetUndefined(&placeholder);
  // One undefined placeholder is added per UTF-16 unit, so the indexes exist as cells of the
  // object. new String("ab") gets cells "0" and "1" and a length of 2; a character above U+FFFF
  // takes two cells.
  for (int32_t i = 0; i < units->m_length; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", i);
    object->AddValue(name, &placeholder, JS_ATTRS_ALL);
  }
  object->AddInt("length", units->m_length, 0);
  Value_Free(&text);
  Value_Free(result);
  *result = made;
}

void JS_String_GetOwnProperty(VXObjectBase* object, SValue* out, const char* name) {
  JS_DefaultGetOwnProperty(object, out, name);
  if (!JS_IsAbsent(out)) return;
  // Unset is the answer for a name that turns out to be no index, so it has to be in place before
  // the early return after the comparison.
  JS_SetUnset(out);
  SValue key;
  Value_InitString(&key, name);
  const double integer = JS_ToInteger(&key);
  Value_Free(&key);
  int64_t n = 0;
  if (std::isfinite(integer) && std::fabs(integer) < 9.2e18)
    n = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(integer))));
  // n is 64 bits wide, so negating the smallest 32-bit value is safe. The sign is lost here, but
  // "-1" still fails the comparison below because its canonical form becomes "1".
  if (n < 0) n = -n;
  char canonical[24];
  std::snprintf(canonical, sizeof canonical, "%lld", static_cast<long long>(n));
  // Writing the number back and comparing it with the name rejects whatever is not a canonical
  // index: "01" gives "1", "abc" gives "0", and "4294967296" wraps to "0", so none of them is
  // taken for an index.
  if (std::strcmp(canonical, name) != 0) return;
  SValue* cell = object->FindVariable("[[PrimitiveValue_UTF16]]");
  const auto* units = cell != nullptr && Value_Kind(cell) == VALUE_PTR ? static_cast<const C_UTF16String*>(cell->ptr) : nullptr;
  if (units == nullptr || n >= units->m_length) {
    JS_SetUndefined(out);
    return;
  }
  *out = *CharacterOf(units->m_units[n]);
}

JS_NATIVE(JS_String_fromCharCode) {
  (void)self, (void)other;
  std::vector<uint16_t> units;
  for (int i = 0; i < argc && args != nullptr; ++i) {
    SValue unit;
    JS_ToUint16(&unit, &args[i]);
    // The check follows each conversion, so no further argument runs script code once one has
    // thrown.
    if (g_VMException.unwinding) return;
    units.push_back(static_cast<uint16_t>(unit.real));
  }
  std::string text;
  // The units are gathered first and encoded as one run because a pair may be spread over two
  // arguments: fromCharCode(0xD83D, 0xDE00) must give the single code point U+1F600.
  JS_Utf16Append(text, units.data(), static_cast<int32_t>(units.size()));
  Value_Free(result);
  JS_SetText(result, text);
}

JS_NATIVE(JS_String_toString) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* object = JsStringAsObject(self);
  if (!JS_HasClass(object, "String")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  SValue* primitive = object->FindVariable("[[PrimitiveValue]]");
  ArgTextScope texts;
  const char* text = primitive != nullptr ? Arg_GetString(primitive, 0) : nullptr;
  Value_Free(result);
  JS_SetText(result, text != nullptr ? text : "");
}

void JS_ResetStrings() {
  // The cached values are freed here and the map is cleared after it, so views handed out by
  // JS_String_GetOwnProperty must not be used past this point.
  for (auto& entry : CharacterCache()) Value_Free(&entry.second);
  CharacterCache().clear();
  g_JSStringPrototype = nullptr;
  g_JSRegExpPrototype = nullptr;
  g_JSRegExpConstructor = nullptr;
}

void JS_InitString() {
  SValue holder;
  VXObjectBase* prototype = JS_NewStandardObject(&holder);
  if (prototype == nullptr) return;
  prototype->m_className = "[[String]]";
  prototype->AddInt("length", 0, 0);
  prototype->AddString("[[PrimitiveValue]]", "", 0);
  struct Method {
    const char* name;
    BuiltinFunction function;
    int32_t length;
  };
  // The number in each row becomes the method's script-visible length. valueOf shares the function
  // of toString because both return the primitive text.
  static constexpr Method kMethods[] = {
      {"toString", &JS_String_toString, 0},       {"valueOf", &JS_String_toString, 0},
      {"charAt", &JS_String_charAt, 1},           {"charCodeAt", &JS_String_charCodeAt, 1},
      {"concat", &JS_String_concat, 1},           {"indexOf", &JS_String_indexOf, 1},
      {"lastIndexOf", &JS_String_lastIndexOf, 1}, {"localeCompare", &JS_String_localeCompare, 1},
      {"match", &JS_String_match, 1},             {"replace", &JS_String_replace, 2},
      {"search", &JS_String_search, 1},           {"slice", &JS_String_slice, 2},
      {"split", &JS_String_split, 2},             {"substring", &JS_String_substring, 2},
      {"toLowerCase", &JS_String_toLowerCase, 0}, {"toLocaleLowerCase", &Unimplemented, 0},
      {"toUpperCase", &JS_String_toUpperCase, 0}, {"toLocaleUpperCase", &Unimplemented, 0},
      {"trim", &JS_String_trim, 0},
  };
  for (const Method& method : kMethods) JS_AddMethod(prototype, method.name, method.function, method.length, JS_ATTRS_HIDDEN);
  // Published before the constructor is made, so String.prototype remains available even if
  // creating the constructor fails below.
  g_JSStringPrototype = prototype;

  CScriptRef* constructor = JS_NewNativeFunction(&JS_String_Call, 1, false);
  if (constructor == nullptr) return;
  constructor->m_construct = &JS_String_Construct;
  JS_SetObjectAtKey(constructor, JS_KEY_PROTOTYPE, prototype, 0);
  JS_AddMethod(constructor, "fromCharCode", &JS_String_fromCharCode, 1, 0);
  prototype->AddObject("constructor", constructor, 0);
  g_JSStringConstructor = constructor;
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("String", constructor, 0);
}
