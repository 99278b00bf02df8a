// Strings as scripts see them: sequences of UTF-16 code units over the
// runtime's zero-terminated UTF-8 texts, String objects, String.prototype
// and RegExp objects over PCRE2.
//
// Positions: String objects, "length" and the index-based methods count
// UTF-16 units; everything matched by a regular expression (search, match,
// replace, split, exec and "lastIndex") counts bytes of the UTF-8 text.
// A text cannot hold U+0000: a zero unit ends the text it would go into.
//
// UTF-8 writing rule shared by every routine that builds text from code
// points: 1 to 4 bytes by size; a code point of 0x1FFFFF or more is skipped.
// Malformed UTF-8 is decoded by its lead byte and never raises an error.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/object_model.h"
#include "core/value.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_object.h"

// The UTF-16 units of a text, owned (engine allocator, exactly length
// units). Made on a method's stack or owned by a String object through a
// ptr value with the owned flag.
class C_UTF16String : public COwnedObject {
 public:
  explicit C_UTF16String(const char* text);
  ~C_UTF16String() override;
  C_UTF16String(const C_UTF16String&) = delete;
  C_UTF16String& operator=(const C_UTF16String&) = delete;

  // result (holding nothing to free) becomes the string of units start ..
  // start + count - 1, clamped to the string; count 0 gives "".
  void SubstringToValue(SValue* result, int32_t start, int32_t count) const;
  // The first position at or after from where the needle's units match, or
  // -1; an empty needle gives from when below the length, else the length.
  int32_t IndexOf(const C_UTF16String& needle, int32_t from) const;

  uint16_t* m_units = nullptr;
  int32_t m_length = 0;
};

// Appends a code point by the writing rule.
void JS_Utf8Append(std::string& out, uint32_t codePoint);
// Appends a run of UTF-16 units: pairs combine, a lone low surrogate and a
// high surrogate at the end of the run are written as their own values, a
// high surrogate followed by a non-low unit is dropped; a zero unit ends the
// text (false then, true when the whole run was written).
bool JS_Utf16Append(std::string& out, const uint16_t* units, int32_t count);

// The unit at index of a UTF-8 text (low 16 bits), walking the text; 0 past
// the end or for a negative index.
uint32_t JS_StringCodeUnitAt(const char* text, int32_t index);
// ToUint16 as a number: NaN, infinities and zeros 0, else the low 16 bits
// of the truncation.
void JS_ToUint16(SValue* result, const SValue* value);

// A string value (result holds nothing to free) of the text.
void JS_SetText(SValue* result, const std::string& text);

// ------------------------------------------------------------ String

extern VXObjectBase* g_JSStringPrototype;

JS_NATIVE(JS_String_Call);
void JS_String_Construct(SValue* result, VXObjectBase* function, CInstance* other, int argc, SValue* args);
JS_NATIVE(JS_String_fromCharCode);
JS_NATIVE(JS_String_toString);
// Own cells first ("length", "[[PrimitiveValue]]", what scripts added);
// then a canonical decimal index below the length reads the character
// (flags 1), one at or above it undefined, any other name unset.
void JS_String_GetOwnProperty(VXObjectBase* object, SValue* out, const char* name);

JS_NATIVE(JS_String_charAt);
JS_NATIVE(JS_String_charCodeAt);
JS_NATIVE(JS_String_concat);
JS_NATIVE(JS_String_indexOf);
JS_NATIVE(JS_String_lastIndexOf);
JS_NATIVE(JS_String_localeCompare);
JS_NATIVE(JS_String_slice);
JS_NATIVE(JS_String_substring);
JS_NATIVE(JS_String_toLowerCase);
JS_NATIVE(JS_String_toUpperCase);
JS_NATIVE(JS_String_trim);

JS_NATIVE(JS_String_match);
JS_NATIVE(JS_String_replace);
JS_NATIVE(JS_String_search);
JS_NATIVE(JS_String_split);

// The String constructor, String.prototype and its methods; the global
// object gets "String".
void JS_InitString();
// Forgets String.prototype and the RegExp objects of the start-up and
// releases the one-character strings index reads hand out.
void JS_ResetStrings();

// ------------------------------------------------------------ RegExp

extern VXObjectBase* g_JSRegExpPrototype;
extern CScriptRef* g_JSRegExpConstructor;

// Construction, call and construct alike (pattern, flags).
JS_NATIVE(JS_RegExp_Call);
void JS_RegExp_Construct(SValue* result, VXObjectBase* function, CInstance* other, int argc, SValue* args);
JS_NATIVE(JS_RegExp_exec);
JS_NATIVE(JS_RegExp_test);
JS_NATIVE(JS_RegExp_toString);
void JS_InitRegExp();
// Frees a compiled pattern (the core calls it, core/object_link.h).
void JS_FreeRegex(void* data);

// One unanchored search of a RegExp object's compiled pattern over the
// subject from byte start. Returns the number of pairs the match reports
// (>= 1: the whole match and the groups up to the last one that took
// part), 0 for none, -1 after a matching error (logged on the runner's
// log, "unknown error\n" or, with searchText false, "unkown error\n" for a
// code without a text of its own; the search ends). offsets gets 2 x
// (capture count + 1) byte offsets, -1 for a group that took no part. A
// pattern anchored at its start offset is retried at each following byte,
// so it finds what a search byte by byte finds.
int JS_RegExp_Search(VXObjectBase* regexp, const char* subject, int32_t length, int32_t start,
                     std::vector<int64_t>* offsets, bool searchText);
// The capture count of the compiled pattern (0 without one).
int32_t JS_RegExp_CaptureCount(VXObjectBase* regexp);
