// Boolean, Number, Math, Date, JSON and the global functions: the call
// tables of fixtures/globals.json (expected answers from a reference
// engine, the library's own rules where they differ), then the start-up's
// global object, the "vd" object and the shared generator.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/digest.h"
#include "core/js_convert.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "core/variables.h"
#include "data/code_constant.h"
#include "js_fixture.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_enumerate.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_primitive.h"
#include "jsobjects/jsobjects.h"
#include "storage/buffer.h"
#include "storage/ds_map.h"
#include "storage/ds_secure.h"
#include "storage/ds_sequence.h"
#include "storage/ds_tables.h"
#include "storage/json_convert.h"
#include "support/registry_call.h"

namespace js_globals_test {

namespace {

json_object* Fixture() {
  static std::unique_ptr<json_object, int (*)(json_object*)> fixture(
      json_object_from_file(VD_JSOBJECTS_FIXTURES "/globals.json"), &json_object_put);
  return fixture.get();
}

json_object* Member(json_object* object, const char* name) {
  json_object* member = nullptr;
  json_object_object_get_ex(object, name, &member);
  return member;
}

double ParseNumber(const char* text) { return std::strtod(text, nullptr); }

// A typed value of the table: ["n", text], ["s", text], ["b", bool], ["u"], ["z"].
SValue Typed(json_object* typed) {
  const char* tag = json_object_get_string(json_object_array_get_idx(typed, 0));
  json_object* payload = json_object_array_get_idx(typed, 1);
  switch (tag[0]) {
    case 'n': return Num(ParseNumber(json_object_get_string(payload)));
    case 's': return Str(json_object_get_string(payload));
    case 'b': return Bool(json_object_get_boolean(payload));
    case 'z': return Null();
    default: return Undefined();
  }
}

// A this of the table: a wrapper made as `new` makes it, or a Date object.
VXObjectBase* MakeThis(json_object* typed) {
  if (typed == nullptr) return nullptr;
  const char* tag = json_object_get_string(json_object_array_get_idx(typed, 0));
  json_object* payload = json_object_array_get_idx(typed, 1);
  SValue made;
  JS_SetUnset(&made);
  if (tag[0] == 'D') {
    JS_MakeDateObject(&made, ParseNumber(json_object_get_string(payload)));
  } else {
    SValue primitive = tag[0] == 'N' ? Num(ParseNumber(json_object_get_string(payload)))
                                     : Bool(json_object_get_boolean(payload));
    CScriptRef* constructor = tag[0] == 'N' ? g_JSNumberConstructor : g_JSBooleanConstructor;
    constructor->m_construct(&made, constructor, nullptr, 1, &primitive);
  }
  return JS_ObjectOf(&made);
}

// A function by its path from the global object ("Math.round").
VXObjectBase* Resolve(const char* path) {
  VXObjectBase* object = g_GlobalObject;
  std::string rest = path;
  while (object != nullptr && !rest.empty()) {
    const size_t dot = rest.find('.');
    const std::string name = rest.substr(0, dot);
    rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
    if (name == "prototype") {
      object = JS_ObjectAtKey(object, JS_KEY_PROTOTYPE);
      continue;
    }
    SValue value;
    JS_SetUnset(&value);
    JS_Get(object, &value, name.c_str());
    object = JS_ObjectOf(&value);
    Value_Free(&value);
  }
  return object;
}

std::string NumberText(double x) {
  if (x == 0.0) return std::signbit(x) ? "-0" : "0";
  SValue number = Num(x);
  SValue text;
  JS_ToString(&text, &number);
  std::string answer = Value_GetText(&text);
  Value_Free(&text);
  return answer;
}

// The answer as the table writes it.
std::string Answer(const SValue& value) {
  switch (Value_Kind(&value)) {
    case VALUE_REAL: return "n:" + NumberText(value.real);
    case VALUE_INT32: return "n:" + NumberText(value.v32);
    case VALUE_STRING: return std::string("s:") + Value_GetText(&value);
    case VALUE_BOOL: return value.real != 0.0 ? "b:true" : "b:false";
    case VALUE_UNDEFINED: return "u";
    case VALUE_NULL: return "z";
    case VALUE_OBJECT: {
      const char* className = value.obj->m_className;
      return std::string("o:") + (className != nullptr ? className : "?");
    }
    default: return "kind:" + std::to_string(Value_Kind(&value));
  }
}

// Calls the function with this and the arguments: the answer, or
// "throw:<Kind>" with the message in *message.
std::string Call(ScriptLibrary& library, VXObjectBase* function, VXObjectBase* self, std::vector<SValue> args,
                 std::string* message) {
  const size_t before = library.errors.messages.size();
  SValue out;
  JS_SetUndefined(&out);
  JS_CallFunction(self, &out, function, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
  std::string answer;
  if (library.errors.messages.size() > before) {
    const std::string pending = PendingText();
    const size_t colon = pending.find(": ");
    answer = "throw:" + pending.substr(0, colon);
    if (message != nullptr) *message = colon == std::string::npos ? "" : pending.substr(colon + 2);
  } else {
    answer = Answer(out);
  }
  Value_Free(&out);
  for (SValue& arg : args) Value_Free(&arg);
  return answer;
}

// The value of an expression-like path call for the tests below.
std::string CallPath(ScriptLibrary& library, const char* path, std::vector<SValue> args, std::string* message = nullptr) {
  return Call(library, Resolve(path), nullptr, std::move(args), message);
}

TEST(JSGlobals, CallTablesAgreeWithTheReference) {
  ScriptLibrary library;
  ASSERT_NE(Fixture(), nullptr) << "fixtures/globals.json could not be read";
  json_object* calls = Member(Fixture(), "calls");
  for (size_t i = 0; i < json_object_array_length(calls); ++i) {
    json_object* row = json_object_array_get_idx(calls, i);
    const std::string label = json_object_to_json_string(row);
    VXObjectBase* function = Resolve(json_object_get_string(Member(row, "fn")));
    ASSERT_NE(function, nullptr) << label;
    VXObjectBase* self = MakeThis(Member(row, "self"));
    std::vector<SValue> args;
    json_object* list = Member(row, "args");
    for (size_t a = 0; a < json_object_array_length(list); ++a) args.push_back(Typed(json_object_array_get_idx(list, a)));
    std::string message;
    const std::string got = Call(library, function, self, std::move(args), &message);
    const std::string want = json_object_get_string(Member(row, "want"));
    if (want == "o:Array") {
      EXPECT_EQ(got, "o:Array") << label;
      continue;
    }
    EXPECT_EQ(got, want) << label;
    if (json_object* text = Member(row, "message")) {
      EXPECT_EQ(message, json_object_get_string(text)) << label;
    }
  }
}

TEST(JSGlobals, WrappersAndTheirPrototypes) {
  ScriptLibrary library;
  // new Boolean(false) is an object, truthy, printing "false"; its
  // prototype slot holds an object pointing back at it.
  SValue no = Bool(false);
  SValue made;
  JS_SetUnset(&made);
  g_JSBooleanConstructor->m_construct(&made, g_JSBooleanConstructor, nullptr, 1, &no);
  ASSERT_NE(JS_ObjectOf(&made), nullptr);
  EXPECT_TRUE(JS_ToBoolean(&made));
  EXPECT_EQ(made.obj->m_className, std::string("Boolean"));
  EXPECT_EQ(made.obj->m_prototype, g_JSBooleanPrototype);
  VXObjectBase* slot = JS_ObjectAtKey(made.obj, JS_KEY_PROTOTYPE);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(GetText(slot, "constructor"), "o");
  EXPECT_EQ(Call(library, Resolve("Boolean.prototype.toString"), made.obj, {}, nullptr), "s:false");

  // ToObject of a number makes a Number wrapper whose methods answer.
  SValue wrapped;
  JS_SetUnset(&wrapped);
  SValue twelve = Num(12);
  ASSERT_EQ(F_JS_ToObject(&wrapped, &twelve), 0);
  EXPECT_EQ(wrapped.obj->m_className, std::string("Number"));
  EXPECT_EQ(Call(library, Resolve("Number.prototype.toPrecision"), wrapped.obj, {Num(5)}, nullptr), "s:12.000");

  // Number links straight to Object.prototype: no call, apply or bind.
  VXObjectBase* number = Resolve("Number");
  EXPECT_EQ(number->m_prototype, g_JSObjectPrototype);
  EXPECT_EQ(GetText(number, "call"), "unset");
  EXPECT_EQ(GetText(Resolve("Boolean"), "call"), "o");
  // The constants by bit pattern.
  const std::pair<const char*, uint64_t> constants[] = {
      {"MAX_VALUE", 0x7FEFFFFFFFFFFFFFull}, {"MIN_VALUE", 1}, {"NaN", 0x7FFFFFFFFFFFFFFFull},
      {"NEGATIVE_INFINITY", 0xFFF0000000000000ull}, {"POSITIVE_INFINITY", 0x7FF0000000000000ull}};
  for (const auto& [name, bits] : constants) {
    SValue value;
    JS_SetUnset(&value);
    JS_Get(number, &value, name);
    uint64_t got;
    std::memcpy(&got, &value.real, sizeof got);
    EXPECT_EQ(got, bits) << name;
  }
  EXPECT_EQ(GetText(Resolve("Math"), "PI"), "n:3.1415926535897931");
}

TEST(JSGlobals, PrecisionOfHugeNumbersStaysBounded) {
  ScriptLibrary library;
  SValue wrapped;
  JS_SetUnset(&wrapped);
  SValue huge = Num(1e300);
  ASSERT_EQ(F_JS_ToObject(&wrapped, &huge), 0);
  // "%.*g" gives 1e+300 (no point, shorter than 10): the fixed form of the
  // whole number follows, longer than any fixed buffer would hold.
  const std::string got = Call(library, Resolve("Number.prototype.toPrecision"), wrapped.obj, {Num(10)}, nullptr);
  ASSERT_EQ(got.size(), 2u + 301u + 5u);
  EXPECT_EQ(got.substr(0, 4), "s:10");
  EXPECT_EQ(got.substr(got.size() - 5), ".0000");
  EXPECT_EQ(JS_NumberToRadixText(1.0 / 3.0, 3), "0.1");
  EXPECT_LE(JS_NumberToRadixText(0.1, 3).size(), 1280u);
}

TEST(JSGlobals, DatesFromTheClockAndComponents) {
  ScriptLibrary library;
  // Date.now counts whole seconds.
  SValue out;
  JS_SetUndefined(&out);
  JS_CallFunction(nullptr, &out, Resolve("Date.now"), 0, nullptr);
  EXPECT_EQ(std::fmod(out.real, 1000.0), 0.0);
  EXPECT_GT(out.real, 1.6e12);

  CScriptRef* date = g_JSDateConstructor;
  auto construct = [&](std::vector<SValue> args) {
    SValue made;
    JS_SetUnset(&made);
    date->m_construct(&made, date, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
    SValue time;
    JS_SetUnset(&time);
    JS_Get(made.obj, &time, "[[PrimitiveValue]]");
    for (SValue& arg : args) Value_Free(&arg);
    return NumberText(time.real);
  };
  EXPECT_EQ(construct({Num(2020), Num(1), Num(29)}), "1582934400000");
  EXPECT_EQ(construct({Num(99), Num(0)}), "915148800000");
  EXPECT_EQ(construct({Num(100), Num(0)}), "-59011459200000");
  // One number is stored as it is (not clipped), one text is parsed.
  EXPECT_EQ(construct({Num(1e20)}), "100000000000000000000");
  EXPECT_EQ(construct({Str("2020")}), "1577836800000");
  // Without arguments: the clock's whole seconds.
  EXPECT_EQ(std::fmod(ParseNumber(construct({}).c_str()), 1000.0), 0.0);

  // The call form converts the new Date to text, which is unimplemented.
  std::string message;
  EXPECT_EQ(Call(library, date, nullptr, {}, &message), "throw:ReferenceError");
  EXPECT_EQ(message, "unimplemented function");
  // toISOString on an object without a time value.
  EXPECT_EQ(Call(library, Resolve("Date.prototype.toISOString"), library.Object(), {}, &message), "throw:RangeError");
  EXPECT_EQ(message, "NoMessage");
}

// A component that is NaN or infinite makes the time value NaN, in the
// constructor and in Date.UTC alike; finite components still give dates.
TEST(JSGlobals, DatesFromInvalidComponentsAreNaN) {
  ScriptLibrary library;
  CScriptRef* date = g_JSDateConstructor;
  auto construct = [&](std::vector<SValue> args) {
    SValue made;
    JS_SetUnset(&made);
    date->m_construct(&made, date, nullptr, static_cast<int>(args.size()), args.data());
    SValue time;
    JS_SetUnset(&time);
    JS_Get(made.obj, &time, "[[PrimitiveValue]]");
    for (SValue& arg : args) Value_Free(&arg);
    return NumberText(time.real);
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> invalid = {
      {2020, NAN}, {NAN, 0}, {2020, 0, inf}, {2020, 0, 1, -inf}, {2020, 0, 1, 0, NAN}, {2020, 0, 1, 0, 0, 0, inf},
  };
  for (const std::vector<double>& components : invalid) {
    std::vector<SValue> args;
    for (double c : components) args.push_back(Num(c));
    std::vector<SValue> copies = args;
    EXPECT_EQ(construct(std::move(args)), "NaN") << components.size() << " components";
    EXPECT_EQ(CallPath(library, "Date.UTC", std::move(copies)), "n:NaN") << components.size() << " components";
  }
  EXPECT_EQ(CallPath(library, "Date.UTC", {Num(2020), Num(0)}), "n:1577836800000");
  EXPECT_EQ(construct({Num(2020), Num(0), Num(1), Num(0), Num(0), Num(0), Num(1)}), "1577836800001");
}

TEST(JSGlobals, JsonObjectsArraysAndIntegers) {
  ScriptLibrary library;
  SValue out;
  JS_SetUnset(&out);
  ASSERT_EQ(JS_JsonParseText("[1, \"two\", {\"a\": true}]", &out), -1);
  EXPECT_EQ(GetText(out.obj, "length"), "n:3");
  EXPECT_EQ(GetText(out.obj, "1"), "s:two");
  SValue member;
  JS_SetUnset(&member);
  JS_Get(out.obj, &member, "2");
  ASSERT_NE(JS_ObjectOf(&member), nullptr);
  EXPECT_EQ(GetText(member.obj, "a"), "n:1");
  Value_Free(&member);
  Value_Free(&out);
  // 2^40 and 2^53 keep their value (not their low 32 bits).
  JS_SetUnset(&out);
  ASSERT_EQ(JS_JsonParseText("{\"big\": 1099511627776, \"top\": 9007199254740992}", &out), -1);
  EXPECT_EQ(GetText(out.obj, "big"), "n:1099511627776");
  EXPECT_EQ(GetText(out.obj, "top"), "n:9007199254740992");
  Value_Free(&out);

  // stringify of a one-member object.
  VXObjectBase* object = library.Object();
  object->AddReal("a", 1.5, JS_ATTRS_ALL);
  EXPECT_EQ(CallPath(library, "JSON.stringify", {Obj(object)}), "s:{ \"a\": 1.500000 }");
  // A conversion that fails to give text.
  std::string message;
  VXObjectBase* opaque = library.Object();
  opaque->m_prototype = nullptr;
  EXPECT_EQ(CallPath(library, "JSON.parse", {Obj(opaque)}, &message), "throw:TypeError");
  EXPECT_EQ(message, "Could not convert JSON.parse argument to string before parsing");
}

// What one of the JSON readers made, in one form for all of them: numbers
// with 17 digits (the sign of zero kept), strings quoted with the bytes
// outside printable ASCII in hex, members sorted by name.
std::string ReaderNumber(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}
std::string ReaderString(const char* text) {
  std::string out = "'";
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%02X>", byte);
    out += byte >= 0x20 && byte < 0x7F ? std::string(1, *p) : std::string(hex);
  }
  return out + "'";
}
std::string ReaderSorted(std::vector<std::string> members, const char* open, const char* close) {
  std::sort(members.begin(), members.end());
  std::string out = open;
  for (size_t i = 0; i < members.size(); ++i) out += (i > 0 ? "," : "") + members[i];
  return out + close;
}
// A script value that JSON.parse made.
std::string ReaderScriptValue(const SValue& value) {
  switch (Value_Kind(&value)) {
    case VALUE_REAL: return ReaderNumber(value.real);
    case VALUE_STRING: return ReaderString(Value_GetText(&value));
    case VALUE_OBJECT: break;
    default: return Show(value);
  }
  VXObjectBase* object = value.obj;
  std::vector<std::string> parts;
  if (object->m_className != nullptr && std::strcmp(object->m_className, "Array") == 0) {
    SValue length;
    JS_SetUnset(&length);
    JS_Get(object, &length, "length");
    std::string out = "[";
    for (int32_t i = 0; i < static_cast<int32_t>(length.real); ++i) {
      SValue element;
      JS_SetUnset(&element);
      JS_Get(object, &element, std::to_string(i).c_str());
      out += (i > 0 ? "," : "") + ReaderScriptValue(element);
      Value_Free(&element);
    }
    return out + "]";
  }
  JS_PropertyIterator it;
  JS_PropertyIterator_InitEnumerable(&it, object);
  SValue name;
  while (JS_PropertyIterator_Next(&it, &name)) {
    SValue member;
    JS_SetUnset(&member);
    JS_Get(object, &member, Value_GetText(&name));
    parts.push_back(ReaderString(Value_GetText(&name)) + ":" + ReaderScriptValue(member));
    Value_Free(&member);
    Value_Free(&name);
  }
  return ReaderSorted(parts, "{", "}");
}
// A value that json_decode or the secure load stored in a map or a list.
std::string ReaderStoredValue(const SValue& value) {
  const bool marked = Value_Kind(&value) == VALUE_REAL && (value.kind & (VALUE_MARK_MAP | VALUE_MARK_LIST)) != 0;
  const int32_t index = marked ? static_cast<int32_t>(value.real) : -1;
  if (marked && (value.kind & VALUE_MARK_MAP) != 0) {
    std::vector<std::string> parts;
    g_DsMaps.Get(index)->ForEach([&](const SDsMapEntry* e) {
      parts.push_back(ReaderString(Value_GetText(&e->key)) + ":" + ReaderStoredValue(e->value));
    });
    return ReaderSorted(parts, "{", "}");
  }
  if (marked) {
    const CDS_List* list = g_DsLists.Get(index);
    std::string out = "[";
    for (int32_t i = 0; i < list->Size(); ++i) out += (i > 0 ? "," : "") + ReaderStoredValue(list->m_elements[i]);
    return out + "]";
  }
  if (Value_Kind(&value) == VALUE_REAL) return ReaderNumber(value.real);
  if (Value_Kind(&value) == VALUE_STRING) return ReaderString(Value_GetText(&value));
  return Value_KindName(&value);
}
std::string ReaderStoredMap(double index) {
  if (index < 0) return "refused";
  SValue marked = MakeReal(index, VALUE_REAL | VALUE_MARK_MAP);
  return ReaderStoredValue(marked);
}

// The texts that any JSON writer produces read alike by JSON.parse,
// json_decode and the secure map load (from a buffer), each as the member
// "v" of an object.
TEST(JSGlobals, JsonReadersGiveTheSameValues) {
  ScriptLibrary library;
  Json_InitFunctions();
  const struct {
    std::string text;
    std::string want;
  } rows[] = {
      {"[[1, [2, [true, false]]], {\"a\": {\"b\": [{}]}}, [], {}]",
       "[[1,[2,[1,0]]],{'a':{'b':[{}]}},[],{}]"},
      {" \t\n\r[ \t\n\r1 \t\n\r, \t\n\r{ \t\n\r\"k\" \t\n\r: \t\n\r2 \t\n\r} \t\n\r] \t\n\r", "[1,{'k':2}]"},
      {"\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"", "'\" \\ / <08> <0C> <0A> <0D> <09>'"},
      {"\"\\u0041\\u00e9\\u00E9\\uabcd\\uABCD\\u20Ac\"", "'A<C3><A9><C3><A9><EA><AF><8D><EA><AF><8D><E2><82><AC>'"},
      // a pair of halves: each half in its own three-byte form
      {"[\"\\ud83d\\ude00\", \"\\uD83D\\uDE00\"]", "['<ED><A0><BD><ED><B8><80>','<ED><A0><BD><ED><B8><80>']"},
      {"[\"a/b\", \"http:\\/\\/host\\/path\", \"\\\\\\\\share\\\\dir\", \"\xE6\x97\xA5\"]",
       "['a/b','http://host/path','\\\\share\\dir','<E6><97><A5>']"},
      {"[0, -0, 1E5, 1e+5, 1E-5, -0.5E-3, 123.456e78, 1.5, -12, 9007199254740993, 12345678901234567890, "
       "-99999999999999999999]",
       "[" + ReaderNumber(0.0) + "," + ReaderNumber(-0.0) + "," + ReaderNumber(1E5) + "," + ReaderNumber(1e+5) + "," +
           ReaderNumber(1E-5) + "," + ReaderNumber(-0.5E-3) + "," + ReaderNumber(123.456e78) + "," +
           ReaderNumber(1.5) + "," + ReaderNumber(-12) + "," + ReaderNumber(9007199254740993.0) + "," +
           ReaderNumber(12345678901234567890.0) + "," + ReaderNumber(-99999999999999999999.0) + "]"},
      // the lenient dialect, and what none of them takes
      {"{'a': [1, TRUE,], /* c */ 'b': 1E5, // d\n 'c': 'say \"hi\"'}",
       "{'a':[1,1],'b':100000,'c':'say \"hi\"'}"},
      {"[1 2]", "refused"},
      {"\"\\q\"", "refused"},
      {"\"open", "refused"},
  };
  for (const auto& row : rows) {
    const std::string text = "{\"v\": " + row.text + "}";
    const std::string want = row.want == "refused" ? row.want : "{'v':" + row.want + "}";

    SValue parsed;
    JS_SetUnset(&parsed);
    const int outcome = JS_JsonParseText(text.c_str(), &parsed);
    EXPECT_EQ(outcome == -1 ? ReaderScriptValue(parsed) : "refused", want) << "JSON.parse of " << text;
    Value_Free(&parsed);

    TestValue argument(text.c_str());
    EXPECT_EQ(ReaderStoredMap(CallRegistered("json_decode", {argument.value})->value.real), want)
        << "json_decode of " << text;

    char* header = SecureSave_MakeHeader();
    std::string content(header);
    VD_FREE(header);
    std::string base64(4 * ((text.size() + 1 + 2) / 3) + 1, '\0');
    Base64_Encode(text.c_str(), static_cast<int64_t>(text.size()) + 1, base64.data());
    content += base64.c_str();
    const int32_t buffer = Buffer_CreateOverMemory(content.data(), static_cast<int32_t>(content.size()), false);
    SValue index = MakeReal(buffer);
    TestValue loaded;
    F_DsMapSecureLoadBuffer(loaded.get(), nullptr, nullptr, 1, &index);
    EXPECT_EQ(ReaderStoredMap(loaded.value.real), want) << "secure load of " << text;
    Buffer_Free(buffer);
  }
  DsShutdown();
  Function_FreeAll();
}

TEST(JSGlobals, ParseIntRadixRules) {
  ScriptLibrary library;
  const struct {
    const char* text;
    int32_t radix;
    double want;
  } rows[] = {
      {"0x10", 0, 16}, {"0x10", 16, 16}, {"0x10", 8, 0}, {"-ff", 16, -255}, {"4294967295", 10, -1},
      {"  \t\n\f\r7", 10, 7}, {"-", 10, NAN}, {"9", 8, NAN}, {"1", 37, NAN},
  };
  for (const auto& row : rows) {
    const double got = JS_ParseInt(row.text, row.radix);
    if (std::isnan(row.want)) EXPECT_TRUE(std::isnan(got)) << row.text;
    else EXPECT_EQ(got, row.want) << row.text << " radix " << row.radix;
  }
}

void FakeFunction(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  Value_Free(result);
  JS_SetNumber(result, 100 + argc);
}
bool FakeGetter(CInstance*, int32_t, SValue* out) {
  JS_SetNumber(out, 42);
  return true;
}

TEST(JSGlobals, TheStartUpFillsTheGlobalAndVdObjects) {
  // A table of two built-in functions, a constant, a constant named
  // "global" (left out) and three built-in variables of which two are
  // global ones.
  Function_Add("fake_function", &FakeFunction, 2, 1);
  Function_Add("other_function", &FakeFunction, -1, 1);
  Code_Constant_AddReal("c_answer", 7);
  Code_Constant_AddReal("global", 1);
  {
    ScriptLibrary library;
    library.names.AddBuiltIn("score", &FakeGetter, nullptr);
    library.names.AddBuiltIn("room_speed", &FakeGetter, nullptr);
    library.names.AddBuiltIn("x", &FakeGetter, nullptr);
    JS_Init();
    VXObjectBase* global = g_GlobalObject;
    VXObjectBase* vd = g_JSVdObject;
    ASSERT_NE(vd, nullptr);
    EXPECT_EQ(global->m_scope, vd);
    EXPECT_EQ(vd->m_scope, nullptr);
    EXPECT_EQ(Resolve("vd"), vd);
    EXPECT_EQ(Resolve("global"), global);
    EXPECT_EQ(GetText(global, "NaN"), "n:nan");
    EXPECT_EQ(GetText(global, "Infinity"), "n:inf");
    EXPECT_EQ(GetText(global, "undefined"), "undefined");
    std::string message;
    EXPECT_EQ(CallPath(library, "encodeURIComponent", {Str("a b")}, &message), "throw:ReferenceError");
    EXPECT_EQ(message, "unimplemented function");

    // A callable function object for each row, with the row's length.
    for (int32_t row = 0; row < g_BuiltinFunctionCount; ++row) {
      const SBuiltinFunction& function = g_BuiltinFunctions[row];
      VXObjectBase* object = Resolve((std::string("vd.") + function.name).c_str());
      ASSERT_NE(object, nullptr) << function.name;
      EXPECT_TRUE(JS_IsFunctionObject(object)) << function.name;
      EXPECT_EQ(GetText(object, "length"), "n:" + std::to_string(function.argumentCount)) << function.name;
    }
    EXPECT_EQ(CallPath(library, "vd.fake_function", {Num(1), Num(2), Num(3)}), "n:103");
    EXPECT_EQ(GetText(vd, "c_answer"), "n:7");
    EXPECT_EQ(GetText(vd, "global"), "unset");
    // Global built-in variables are accessors of "vd"; the rest are not.
    EXPECT_EQ(GetText(vd, "score"), "n:42");
    EXPECT_EQ(GetText(vd, "room_speed"), "n:42");
    EXPECT_EQ(GetText(vd, "x"), "unset");
    EXPECT_TRUE(JS_IsGlobalBuiltinVariable("view_yview"));
    EXPECT_FALSE(JS_IsGlobalBuiltinVariable("x"));
    EXPECT_TRUE(JS_IsGlobalBuiltinVariable("score"));
  }
  Code_Constant_FreeAll();
  Function_FreeAll();
}

// Ten values after seeding with 1 and with the runner's seed, as
// fixtures/crandom.py computes them.
TEST(JSGlobals, TheSharedGeneratorFollowsItsRecurrence) {
  std::unique_ptr<json_object, int (*)(json_object*)> fixture(
      json_object_from_file(VD_JSOBJECTS_FIXTURES "/crandom.json"), &json_object_put);
  ASSERT_NE(fixture, nullptr);
  json_object* table = Member(fixture.get(), "crandom");
  for (uint32_t seed : {1u, 2101988u}) {
    json_object* values = Member(table, std::to_string(seed).c_str());
    ASSERT_EQ(json_object_array_length(values), 10u) << seed;
    CRandom_Seed(seed);
    for (size_t i = 0; i < 10; ++i)
      EXPECT_EQ(CRandom_Next(), json_object_get_int(json_object_array_get_idx(values, i))) << seed << " #" << i;
  }
  // Math.random lies in 0..1 and reaches 1 once the generator gives 32767.
  ScriptLibrary library;
  CRandom_Seed(1);
  bool reachedOne = false;
  for (int i = 0; i < 200000 && !reachedOne; ++i) {
    SValue out;
    JS_SetUndefined(&out);
    JS_CallFunction(nullptr, &out, Resolve("Math.random"), 0, nullptr);
    ASSERT_GE(out.real, 0.0);
    ASSERT_LE(out.real, 1.0);
    reachedOne = out.real == 1.0;
  }
  EXPECT_TRUE(reachedOne);
}

}  // namespace
}  // namespace js_globals_test
