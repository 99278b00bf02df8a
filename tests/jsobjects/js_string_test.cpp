// Strings and RegExp: the String methods and the pattern methods against
// the case table of fixtures/strings.json (expected values from a
// JavaScript engine; rows with a rule hold the library's own value), the
// UTF-16 conversions byte for byte, String objects and their index names,
// RegExp construction, exec and test with "lastIndex", and long texts.
#include <json-c/json.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/js_convert.h"
#include "js_builtins_support.h"
#include "js_fixture.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_primitive.h"
#include "jsobjects/js_string.h"

namespace {

json_object* StringsFixture() {
  static json_object* fixture = json_object_from_file(VD_JSOBJECTS_FIXTURES "/strings.json");
  return fixture;
}

// A String object of the text (what a method call on a string value sees).
VXObjectBase* StringObject(const std::string& text) {
  SValue value = Str(text.c_str());
  SValue object;
  JS_SetUnset(&object);
  EXPECT_EQ(F_JS_ToObject(&object, &value), 0);
  Value_Free(&value);
  return JS_ObjectOf(&object);
}

// A new RegExp of pattern and flags; the text of the pending error when the
// construction threw ("" when it did not).
VXObjectBase* NewRegExp(ScriptLibrary& library, const std::string& pattern, const std::string& flags,
                        std::string* error = nullptr) {
  SValue args[2] = {Str(pattern.c_str()), Str(flags.c_str())};
  SValue result;
  JS_SetUndefined(&result);
  const size_t before = library.errors.messages.size();
  JS_RegExp_Construct(&result, g_JSRegExpConstructor, nullptr, 2, args);
  for (SValue& arg : args) Value_Free(&arg);
  if (error != nullptr) *error = library.errors.messages.size() > before ? PendingText() : "";
  return JS_ObjectOf(&result);
}

// "r:/source/flags" is a RegExp, anything else as Decode reads it.
SValue Argument(ScriptLibrary& library, const std::string& text) {
  if (text.rfind("r:/", 0) == 0) {
    const size_t end = text.rfind('/');
    return Obj(NewRegExp(library, text.substr(3, end - 3), text.substr(end + 1)));
  }
  return Decode(library, text);
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char part[4];
  for (unsigned char c : bytes) {
    std::snprintf(part, sizeof part, "%02X", c);
    text += part;
  }
  return text;
}

std::string FromCharCode(ScriptLibrary& library, std::vector<double> codes) {
  std::vector<SValue> args;
  for (double code : codes) args.push_back(Num(code));
  SValue result;
  JS_SetUndefined(&result);
  JS_String_fromCharCode(&result, nullptr, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
  (void)library;
  std::string bytes = Value_GetText(&result) != nullptr ? Value_GetText(&result) : "";
  Value_Free(&result);
  return bytes;
}

// The text a method call gives, "s:" taken off.
std::string Text(ScriptLibrary& library, VXObjectBase* self, const char* method, std::vector<SValue> args) {
  const std::string got = CallMethod(library, self, method, std::move(args));
  return got.rfind("s:", 0) == 0 ? got.substr(2) : got;
}
std::string Text(ScriptLibrary& library, const std::string& self, const char* method, std::vector<SValue> args) {
  return Text(library, StringObject(self), method, std::move(args));
}

std::string Own(VXObjectBase* object, const char* name) {
  SValue cell;
  JS_SetUnset(&cell);
  JS_GetOwnProperty(object, &cell, name);
  return Show(cell) + "/" + std::to_string(cell.flags);
}

}  // namespace

TEST(JSStrings, AgreeWithTheCaseTable) {
  ScriptLibrary library;
  json_object* rows = nullptr;
  ASSERT_NE(StringsFixture(), nullptr) << "fixtures/strings.json could not be read";
  ASSERT_TRUE(json_object_object_get_ex(StringsFixture(), "strings", &rows));
  for (size_t i = 0; i < json_object_array_length(rows); ++i) {
    json_object* row = json_object_array_get_idx(rows, i);
    const std::string method = Field(row, "method");
    std::vector<SValue> args;
    json_object* list = nullptr;
    json_object_object_get_ex(row, "args", &list);
    std::string shown;
    for (size_t a = 0; a < json_object_array_length(list); ++a) {
      const std::string text = json_object_get_string(json_object_array_get_idx(list, a));
      args.push_back(Argument(library, text));
      shown += " " + text;
    }
    const std::string got = CallMethod(library, StringObject(Field(row, "this")), method.c_str(), std::move(args));
    EXPECT_EQ(got, Field(row, "want")) << "'" << Field(row, "this") << "'." << method << shown << " " << Field(row, "rule");
  }
}

TEST(JSStrings, Utf16ConversionsByteForByte) {
  ScriptLibrary library;
  struct Case {
    std::vector<double> codes;
    const char* hex;
  };
  const Case cases[] = {
      {{0x7F}, "7F"},
      {{0x7FF}, "DFBF"},
      {{0xFFFF}, "EFBFBF"},
      {{0xE000}, "EE8080"},
      {{0xD83D, 0xDE00}, "F09F9880"},  // a pair combines into U+1F600
      {{0xD83D}, "EDA0BD"},            // a lone high surrogate at the end: its own value
      {{0xDE00}, "EDB880"},            // a lone low surrogate: its own value
      {{0xD83D, 0x41}, "41"},          // a high surrogate before a non-low unit is dropped
      {{0xD83D, 0xD83D, 0xDE00}, "F09F9880"},
      {{65, 0, 66}, "41"},             // unit 0 ends the text
      {{}, ""},
      {{65536}, ""},
      {{-1}, "EFBFBF"},
      {{65.9}, "41"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(FromCharCode(library, c.codes)), c.hex) << c.hex;

  VXObjectBase* smiley = StringObject("\xF0\x9F\x98\x80");
  EXPECT_EQ(GetText(smiley, "length"), "n:2");
  EXPECT_EQ(CallMethod(library, smiley, "charCodeAt", {Num(0)}), "n:55357");
  EXPECT_EQ(CallMethod(library, smiley, "charCodeAt", {Num(1)}), "n:56832");
  // Half a pair cut out by slice or read as a character is that unit's own
  // three bytes.
  EXPECT_EQ(Hex(Text(library, "\xF0\x9F\x98\x80", "slice", {Num(0), Num(1)})), "EDA0BD");
  EXPECT_EQ(Hex(Text(library, "\xF0\x9F\x98\x80", "charAt", {Num(1)})), "EDB880");
  // Malformed UTF-8 decodes by its lead byte without an error.
  EXPECT_EQ(GetText(StringObject("\xC3"), "length"), "n:1");
  // Pattern methods cut bytes: '' splits a two-byte character in two.
  EXPECT_EQ(CallMethod(library, StringObject("h\xC3\xA9"), "split", {Str("")}), "[s:h,s:\xC3,s:\xA9]");
}

TEST(JSStrings, StringObjectsAndTheirIndexNames) {
  ScriptLibrary library;
  VXObjectBase* abc = StringObject("abc");
  ASSERT_NE(abc, nullptr);
  EXPECT_EQ(GetText(abc, "length"), "n:3");
  // Index cells hold undefined placeholders (enumerable); reading one
  // gives the character, neither writable nor configurable.
  for (const char* name : {"0", "1", "2"}) EXPECT_EQ(Own(abc, name).substr(0, 2), "s:") << name;
  EXPECT_EQ(Own(abc, "1"), "s:b/1");
  SValue* placeholder = abc->FindVariable("1");
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(Value_Kind(placeholder), VALUE_UNDEFINED);
  EXPECT_EQ(placeholder->flags, JS_ATTRS_ALL);
  // Past the end the index check answers undefined; names that are no
  // canonical index fall through to the prototype chain, which lacks them.
  EXPECT_EQ(GetText(abc, "3"), "undefined");
  for (const char* name : {"01", "-1", "1.0", "+1", ""}) EXPECT_EQ(GetText(abc, name), "unset") << name;
  EXPECT_EQ(Own(abc, "3"), "undefined/0");
  EXPECT_EQ(Own(abc, "01"), "unset/0");

  SValue made;
  JS_SetUndefined(&made);
  JS_String_Construct(&made, g_JSStringConstructor, nullptr, 0, nullptr);
  EXPECT_EQ(GetText(made.obj, "length"), "n:0");
  EXPECT_EQ(CallMethod(library, made.obj, "toString", {}), "s:");

  // String() and String(undefined) differ.
  SValue called;
  JS_SetUndefined(&called);
  JS_String_Call(&called, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Show(called), "s:");
  Value_Free(&called);
  SValue undefined = Undefined();
  JS_String_Call(&called, nullptr, nullptr, 1, &undefined);
  EXPECT_EQ(Show(called), "s:undefined");
  Value_Free(&called);

  EXPECT_EQ(CallMethod(library, g_JSStringPrototype, "toString", {}), "e:TypeError");
  EXPECT_EQ(PendingText(), "TypeError: NoMessage");
  EXPECT_EQ(CallMethod(library, g_JSStringPrototype, "valueOf", {}), "e:TypeError");
  EXPECT_EQ(CallMethod(library, abc, "toLocaleUpperCase", {}), "e:ReferenceError");
  EXPECT_EQ(PendingText(), "ReferenceError: unimplemented function");
  EXPECT_EQ(CallMethod(library, abc, "toLocaleLowerCase", {}), "e:ReferenceError");
  SValue* global = g_GlobalObject->FindVariable("String");
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(JS_ObjectOf(global), g_JSStringConstructor);
}

TEST(JSRegExp, ConstructionAndFlags) {
  ScriptLibrary library;
  std::string error;
  VXObjectBase* rx = NewRegExp(library, "a/b", "gi", &error);
  ASSERT_NE(rx, nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(CallMethod(library, rx, "toString", {}), "s:/a/b/gi");
  EXPECT_EQ(GetText(rx, "lastIndex"), "n:0");
  EXPECT_EQ(Own(rx, "lastIndex"), "n:0/4");
  EXPECT_EQ(Own(rx, "global"), "b:1/0");

  // RegExp(rx) without new copies source and flags.
  SValue copy;
  JS_SetUndefined(&copy);
  SValue argument = Obj(rx);
  JS_RegExp_Call(&copy, nullptr, nullptr, 1, &argument);
  ASSERT_NE(JS_ObjectOf(&copy), nullptr);
  EXPECT_NE(copy.obj, rx);
  EXPECT_EQ(CallMethod(library, copy.obj, "toString", {}), "s:/a/b/gi");
  SValue both[2] = {Obj(rx), Str("g")};
  JS_RegExp_Call(&copy, nullptr, nullptr, 2, both);
  Value_Free(&both[1]);
  EXPECT_EQ(PendingText(), "TypeError: flags is not undefined at RegExp construction");

  struct FlagCase {
    const char* flags;
    const char* shown;
  };
  // A malformed flag text throws, and the construction goes on with the
  // flags it recognised.
  for (const FlagCase& c : {FlagCase{"gg", "/a/g"}, FlagCase{"x", "/a/"}, FlagCase{"mgx", "/a/gm"}}) {
    VXObjectBase* bad = NewRegExp(library, "a", c.flags, &error);
    EXPECT_EQ(error, "SyntaxError: malformed flags in RegExp") << c.flags;
    EXPECT_EQ(CallMethod(library, bad, "toString", {}), std::string("s:") + c.shown) << c.flags;
  }
  // A compile error's text is the message; the object keeps no properties.
  VXObjectBase* broken = NewRegExp(library, "(a", "", &error);
  EXPECT_EQ(error.rfind("SyntaxError: ", 0), 0u) << error;
  EXPECT_NE(error.find("missing closing parenthesis"), std::string::npos) << error;
  EXPECT_EQ(GetText(broken, "source"), "unset");
  EXPECT_EQ(broken->m_regex, nullptr);
  SValue result;
  JS_SetUndefined(&result);
  JS_RegExp_exec(&result, reinterpret_cast<CInstance*>(library.Object()), nullptr, 0, nullptr);
  EXPECT_EQ(PendingText(), "TypeError: NoMessage");
}

TEST(JSRegExp, ExecAndTestWithLastIndex) {
  ScriptLibrary library;
  // A global a* over aaa: the whole text, then the empty match at 3.
  VXObjectBase* stars = NewRegExp(library, "a*", "g");
  SValue found;
  JS_SetUndefined(&found);
  SValue subject = Str("aaa");
  JS_RegExp_exec(&found, reinterpret_cast<CInstance*>(stars), nullptr, 1, &subject);
  EXPECT_EQ(Encode(found), "[s:aaa]");
  EXPECT_EQ(GetText(found.obj, "index"), "n:0");
  EXPECT_EQ(GetText(found.obj, "input"), "s:aaa");
  EXPECT_EQ(GetText(stars, "lastIndex"), "n:3");
  JS_RegExp_exec(&found, reinterpret_cast<CInstance*>(stars), nullptr, 1, &subject);
  EXPECT_EQ(Encode(found), "[s:]");
  EXPECT_EQ(GetText(found.obj, "index"), "n:3");
  EXPECT_EQ(GetText(stars, "lastIndex"), "n:3");
  Value_Free(&subject);

  // lastIndex 10 on a 5-byte text: exec answers null and resets it, test
  // answers false and leaves it.
  VXObjectBase* global = NewRegExp(library, "l", "g");
  SValue ten = Num(10);
  JS_Put(global, &ten, "lastIndex", true);
  EXPECT_EQ(CallMethod(library, global, "test", {Str("hello")}), "b:false");
  EXPECT_EQ(GetText(global, "lastIndex"), "n:10");
  EXPECT_EQ(CallMethod(library, global, "exec", {Str("hello")}), "z");
  EXPECT_EQ(GetText(global, "lastIndex"), "n:0");
  // test starts at lastIndex but never writes it.
  EXPECT_EQ(CallMethod(library, global, "test", {Str("hello")}), "b:true");
  EXPECT_EQ(GetText(global, "lastIndex"), "n:0");

  // Byte offsets: "l" of héllo starts at byte 3.
  VXObjectBase* plain = NewRegExp(library, "l+", "");
  SValue text = Str("h\xC3\xA9llo");
  JS_RegExp_exec(&found, reinterpret_cast<CInstance*>(plain), nullptr, 1, &text);
  EXPECT_EQ(GetText(found.obj, "index"), "n:3");
  EXPECT_EQ(GetText(plain, "lastIndex"), "n:5");
  Value_Free(&text);

  // Captures: a group after the last one that took part is undefined; one
  // below it that took no part is the empty text.
  EXPECT_EQ(CallMethod(library, NewRegExp(library, "(a)(x)?", ""), "exec", {Str("ab")}), "[s:a,s:a,u]");
  EXPECT_EQ(CallMethod(library, NewRegExp(library, "(x)?(b)", ""), "exec", {Str("ab")}), "[s:b,s:,s:b]");
  Value_Free(&found);
}

TEST(JSRegExp, ManyGroupsAndManyMatches) {
  ScriptLibrary library;
  // Forty groups: all are reported, the last one included.
  std::string pattern;
  std::string subject;
  for (int i = 0; i < 40; ++i) {
    pattern += "(" + std::string(1, static_cast<char>('A' + i % 26)) + ")";
    subject += static_cast<char>('A' + i % 26);
  }
  VXObjectBase* groups = NewRegExp(library, pattern, "");
  SValue found;
  JS_SetUndefined(&found);
  SValue text = Str(subject.c_str());
  JS_RegExp_exec(&found, reinterpret_cast<CInstance*>(groups), nullptr, 1, &text);
  ASSERT_NE(JS_ObjectOf(&found), nullptr);
  EXPECT_EQ(GetText(found.obj, "length"), "n:41");
  EXPECT_EQ(GetText(found.obj, "40"), "s:N");
  Value_Free(&found);
  Value_Free(&text);
  EXPECT_EQ(Text(library, subject, "replace", {Obj(groups), Str("$40$39")}), "NM");

  // A global replace replaces every match.
  std::string many;
  for (int i = 0; i < 150; ++i) many += "a-";
  std::string want;
  for (int i = 0; i < 150; ++i) want += "b-";
  EXPECT_EQ(Text(library, many, "replace", {Obj(NewRegExp(library, "a", "g")), Str("b")}), want);
}

namespace {

std::vector<std::string> g_calls;

// Records its arguments and answers "<" + the match + ">".
void Recorder(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  std::string call = reinterpret_cast<VXObjectBase*>(self) == g_GlobalObject ? "global" : "other";
  for (int i = 0; i < argc; ++i) call += " " + Encode(args[i]);
  g_calls.push_back(call);
  Value_Free(result);
  JS_SetText(result, "<" + std::string(Value_GetText(&args[0])) + ">");
}

}  // namespace

TEST(JSStrings, ReplacementFunctions) {
  ScriptLibrary library;
  g_calls.clear();
  CScriptRef* recorder = library.Native(&Recorder, 1);
  EXPECT_EQ(Text(library, "a1b2c3", "replace", {Obj(NewRegExp(library, "\\d", "g")), Obj(recorder)}), "a<1>b<2>c<3>");
  const std::vector<std::string> want = {"global s:1 n:1 s:a1b2c3", "global s:2 n:3 s:a1b2c3", "global s:3 n:5 s:a1b2c3"};
  EXPECT_EQ(g_calls, want);
  g_calls.clear();
  EXPECT_EQ(Text(library, "h\xC3\xA9llo", "replace", {Str("l"), Obj(recorder)}), "h\xC3\xA9<l>lo");
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], "global s:l n:3 s:h\xC3\xA9llo");
}

// The methods on one String object of a text past a million units, wrapped
// once: the object holds a cell for each unit's index, which costs far more
// to make than any of the calls.
TEST(JSStrings, LongTexts) {
  ScriptLibrary library;
  const std::string big(1 << 20, 'a');
  VXObjectBase* text = StringObject("  " + big + "b  ");
  EXPECT_EQ(Text(library, text, "toUpperCase", {}), "  " + std::string(1 << 20, 'A') + "B  ");
  EXPECT_EQ(Text(library, text, "trim", {}), big + "b");
  EXPECT_EQ(Text(library, text, "slice", {Num(1)}).size(), big.size() + 4);
  EXPECT_EQ(CallMethod(library, text, "search", {Obj(NewRegExp(library, "b", ""))}),
            "n:" + std::to_string(big.size() + 2));
}
