// Array objects and Array.prototype: the methods against the case tables of
// fixtures/arrays_objects.json (expected values from a JavaScript engine;
// rows with a rule hold the library's own value), the constructor, the
// element names, delete, strict equality and the methods' own errors.
#include <json-c/json.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/js_convert.h"
#include "js_builtins_support.h"
#include "js_fixture.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"

namespace {

// The global object's own variable (it has no property hooks here).
SValue Global(const char* name) {
  // The cell is copied as it stands and stays owned by the global object, so callers don't free
  // what they get. A name that isn't found comes back unset, which Encode prints as "h".
  SValue* cell = g_GlobalObject->FindVariable(name);
  if (cell != nullptr) return *cell;
  SValue unset;
  JS_SetUnset(&unset);
  return unset;
}

// new Array(args...) (or Array(args...)), as text.
std::string Construct(ScriptLibrary& library, std::vector<SValue> args) {
  SValue result;
  JS_SetUndefined(&result);
  // The count taken before the call separates an error raised by this constructor from errors the
  // same library recorded earlier. Unlike CallMethod, which cuts an error down to its class, this
  // returns the whole message, so the tests below can compare the wording.
  const size_t before = library.errors.messages.size();
  JS_ArrayConstructor(&result, nullptr, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
  for (SValue& arg : args) Value_Free(&arg);
  if (library.errors.messages.size() > before) return PendingText();
  std::string text = Encode(result);
  Value_Free(&result);
  return text;
}

}  // namespace

// Each row is checked twice: the encoded return value against "want", then the receiver, encoded
// again after the call, against "after". The second check catches a method that returns the right
// answer but changes its array wrongly, or changes one it should leave alone.
TEST(JSArrayMethods, AgreeWithTheCaseTable) {
  ScriptLibrary library;
  json_object* rows = nullptr;
  ASSERT_NE(ArraysObjectsFixture(), nullptr) << "fixtures/arrays_objects.json could not be read";
  ASSERT_TRUE(json_object_object_get_ex(ArraysObjectsFixture(), "arrays", &rows));
  for (size_t i = 0; i < json_object_array_length(rows); ++i) {
    json_object* row = json_object_array_get_idx(rows, i);
    const std::string method = Field(row, "method");
    SValue self = Decode(library, Field(row, "this"));
    std::vector<SValue> args;
    json_object* list = nullptr;
    json_object_object_get_ex(row, "args", &list);
    for (size_t a = 0; a < json_object_array_length(list); ++a)
      args.push_back(Decode(library, json_object_get_string(json_object_array_get_idx(list, a))));
    // CallMethod takes the arguments over and frees them, so args must not be used after this
    // line.
    const std::string got = CallMethod(library, self.obj, method.c_str(), std::move(args));
    const std::string where = method + " on " + Field(row, "this") + " " + Field(row, "rule");
    EXPECT_EQ(got, Field(row, "want")) << where;
    EXPECT_EQ(Encode(self), Field(row, "after")) << where;
  }
}

TEST(JSArrayMethods, ErrorTextsAndTheMendedCases) {
  ScriptLibrary library;
  struct Case {
    const char* self;
    const char* method;
    std::vector<const char*> args;
    const char* message;
  };
  // The callback is missing, undefined, a number or a string, and each must raise the same
  // sentence with the method's own name at its end. An explicit undefined given to sort counts as
  // a bad comparator, although the next test calls sort with no argument and expects no error.
  const Case cases[] = {
      {"[n:1]", "sort", {"u"}, "TypeError: Could not call comparison function from Array.prototype.sort"},
      {"[n:1]", "every", {}, "TypeError: Could not call comparison function from Array.prototype.every"},
      {"[n:1]", "some", {"n:1"}, "TypeError: Could not call comparison function from Array.prototype.some"},
      {"[n:1]", "forEach", {}, "TypeError: Could not call comparison function from Array.prototype.forEach"},
      {"[n:1]", "map", {"s:f"}, "TypeError: Could not call comparison function from Array.prototype.map"},
      {"[n:1]", "filter", {}, "TypeError: Could not call comparison function from Array.prototype.filter"},
      {"[n:1]", "reduce", {}, "TypeError: Could not call comparison function from Array.prototype.reduce"},
      {"[n:1]", "reduceRight", {}, "TypeError: Could not call comparison function from Array.prototype.reduceRight"},
      // reduce without an initial value on an empty array: nothing to start from.
      {"[]", "reduce", {"c:add"}, "TypeError: NoMessage"},
      {"[]", "reduceRight", {"c:add"}, "TypeError: NoMessage"},
  };
  for (const Case& c : cases) {
    SValue self = Decode(library, c.self);
    std::vector<SValue> args;
    for (const char* arg : c.args) args.push_back(Decode(library, arg));
    // CallMethod answers with the error class only, so the next line compares the full text
    // separately.
    EXPECT_EQ(CallMethod(library, self.obj, c.method, std::move(args)), "e:TypeError") << c.method;
    EXPECT_EQ(PendingText(), c.message) << c.method;
  }
}

TEST(JSArrayMethods, StoreMethodsOnAnObjectThatIsNoArrayAnswerAsForAnEmptyArray) {
  ScriptLibrary library;
  // A plain object holding an object under the element store's key.
  VXObjectBase* object = library.Object();
  // The key that normally leads to an array's element store here holds an ordinary array. A method
  // that followed the key without checking its receiver would treat that array as a store.
  JS_SetObjectAtKey(object, JS_KEY_ELEMENTS, library.Array({1, 2, 3}), JS_ATTRS_ALL);
  SValue array = Global("Array");
  SValue prototype;
  JS_GetProperty(array.obj, &prototype, "prototype");
  VXObjectBase* methods = g_JSArrayPrototype;
  // The functions are read from the array prototype and called with the plain object as receiver,
  // because CallMethod would look the name up on the receiver itself.
  auto call = [&](const char* name, std::vector<SValue> args) {
    SValue function;
    JS_SetUnset(&function);
    JS_Get(methods, &function, name);
    SValue result;
    JS_SetUndefined(&result);
    JS_CallFunction(object, &result, function.obj, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
    for (SValue& arg : args) Value_Free(&arg);
    std::string text = Encode(result);
    Value_Free(&result);
    return text;
  };
  // The planted array does contain 2, at index 1, so -1 shows that it was not searched.
  EXPECT_EQ(call("indexOf", {Num(2)}), "n:-1");
  EXPECT_EQ(call("lastIndexOf", {Num(2)}), "n:-1");
  EXPECT_EQ(call("unshift", {Num(9)}), "n:1");
  // The answer for no elements is true. Had 1, 2 and 3 been visited, isEven would have failed on
  // the 1.
  EXPECT_EQ(call("every", {Decode(library, "c:isEven")}), "b:true");
  EXPECT_EQ(call("map", {Decode(library, "c:double")}), "[]");
  // With nothing to visit, the initial value comes back unchanged. Adding the planted elements
  // would have given 4 + 1 + 2 + 3 = 10.
  EXPECT_EQ(call("reduce", {Decode(library, "c:add"), Num(4)}), "n:4");
  EXPECT_EQ(call("sort", {}), "o");
  // The unshift and sort above must leave the planted array exactly as it was built.
  EXPECT_EQ(Encode(*JS_FindOwnCell(object, JS_KEY_ELEMENTS)), "[n:1,n:2,n:3]");
  EXPECT_TRUE(library.errors.messages.empty()) << library.errors.Last();
}

TEST(JSArrayMethods, AComparatorThatChangesTheArrayCannotMoveTheSlotsBeingSorted) {
  ScriptLibrary library;
  // The comparator has to convert to a plain function pointer, so its lambda can't capture
  // anything. A static local can be used without a capture.
  static VXObjectBase* s_array = nullptr;
  s_array = library.Array({5, 1, 4, 2, 3});
  CScriptRef* comparator = library.Native([](SValue* result, CInstance*, CInstance*, int, SValue* args) {
    SValue extra = Num(0);
    // Every comparison overwrites the five elements with zeros and writes on to index 63, far
    // beyond the original length. The sort must therefore work on values it took out beforehand,
    // and the expected result has five elements again, with none of the zeros.
    for (int i = 0; i < 64; ++i) JS_ArrayStore_Set(JS_ElementStore(s_array), i, &extra);
    Value_Free(result);
    // The difference is negative when the first argument is smaller, which gives ascending order:
    // 1 against 5 yields -4.
    JS_SetNumber(result, Value_ToReal(&args[0]) - Value_ToReal(&args[1]));
  });
  EXPECT_EQ(CallMethod(library, s_array, "sort", {Obj(comparator)}), "[n:1,n:2,n:3,n:4,n:5]");
}

TEST(JSArrayConstructor, LengthsAndElements) {
  ScriptLibrary library;
  json_object* rows = nullptr;
  ASSERT_TRUE(json_object_object_get_ex(ArraysObjectsFixture(), "constructors", &rows));
  for (size_t i = 0; i < json_object_array_length(rows); ++i) {
    json_object* row = json_object_array_get_idx(rows, i);
    json_object* list = nullptr;
    json_object_object_get_ex(row, "args", &list);
    std::vector<SValue> args;
    std::string where;
    for (size_t a = 0; a < json_object_array_length(list); ++a) {
      where += std::string(json_object_get_string(json_object_array_get_idx(list, a))) + " ";
      args.push_back(Decode(library, json_object_get_string(json_object_array_get_idx(list, a))));
    }
    std::string got = Construct(library, std::move(args));
    // Construct returns the full message while the table holds only the class, so a RangeError is
    // shortened here. Any other error keeps its full text and fails the comparison.
    if (got.rfind("RangeError: ", 0) == 0) got = "e:RangeError";
    EXPECT_EQ(got, Field(row, "want")) << where << Field(row, "rule");
  }
  // The messages: an invalid length, and a valid one whose slots cannot be
  // had.
  EXPECT_EQ(Construct(library, {Num(-1)}), "RangeError: NoMessage");
  // 4294967295 is 2^32 - 1, the largest length an array may have. It passes the length check and
  // fails only when the slots are requested, hence a different message from the one for -1.
  EXPECT_EQ(Construct(library, {Num(4294967295.0)}), "RangeError: Unable to resize array");
  SValue int32;
  // All eight bytes are cleared before the 32-bit half is written, so the upper half holds no
  // leftover data.
  int32.v64 = 0;
  int32.v32 = 2;
  int32.flags = 0;
  int32.kind = VALUE_INT32;
  // A single number is a length even when it is stored as an int32: 2 gives two holes, not an
  // array holding a 2.
  EXPECT_EQ(Construct(library, {int32}), "[h,h]");
  // Construct worked on a copy, so only the number needs changing; kind and flags are still set
  // from above.
  int32.v32 = -2;
  EXPECT_EQ(Construct(library, {int32}), "RangeError: NoMessage");
}

TEST(JSArrayConstructor, TheGlobalsAndPrototype) {
  ScriptLibrary library;
  SValue array = Global("Array");
  // This must be an ASSERT, since the next line reads through array.obj.
  ASSERT_EQ(Encode(array), "f");
  VXObjectBase* prototype = JS_ObjectAtKey(array.obj, JS_KEY_PROTOTYPE);
  ASSERT_EQ(prototype, g_JSArrayPrototype);
  EXPECT_STREQ(prototype->m_className, "[[Array]]");
  EXPECT_EQ(CallMethod(library, prototype, "toString", {}), "s:");
  EXPECT_EQ(CallMethod(library, library.Object(), "toString", {}), "s:[object Object]");
  SValue isArray;
  JS_SetUnset(&isArray);
  JS_Get(array.obj, &isArray, "isArray");
  auto test = [&](std::vector<SValue> args) {
    SValue result;
    JS_SetUndefined(&result);
    JS_CallFunction(nullptr, &result, isArray.obj, static_cast<int>(args.size()), args.data());
    return Encode(result);
  };
  EXPECT_EQ(test({}), "b:false");
  // The array prototype answers join-like methods but does not itself count as an array; only the
  // object made by library.Array does.
  EXPECT_EQ(test({Obj(prototype)}), "b:false");
  EXPECT_EQ(test({Obj(library.Array({1}))}), "b:true");
  EXPECT_EQ(test({Num(1)}), "b:false");
  // Every method with its length.
  const std::pair<const char*, int> lengths[] = {{"join", 0}, {"push", 1}, {"slice", 2}, {"splice", 2},
                                                 {"concat", 1}, {"reduceRight", 1}, {"toLocaleString", 0}};
  for (const auto& [name, length] : lengths) {
    SValue method;
    JS_GetProperty(prototype, &method, name);
    ASSERT_EQ(Encode(method), "f") << name;
    // The attributes come back in the flags of the value read, so this checks that the methods are
    // stored as hidden properties.
    EXPECT_EQ(method.flags, JS_ATTRS_HIDDEN) << name;
    EXPECT_EQ(GetText(method.obj, "length"), "n:" + std::to_string(length)) << name;
  }
}

TEST(JSArrayElements, NamesAndDelete) {
  ScriptLibrary library;
  VXObjectBase* array = library.Array({1, 2, 3});
  SValue seven = Num(7);
  // Leading zeros are accepted, so "007" reaches slot 7 and the length grows from 3 to 8. Standard
  // JavaScript would make it an ordinary property.
  JS_Put(array, &seven, "007", false);
  EXPECT_EQ(GetText(array, "7"), "n:7");
  EXPECT_EQ(GetText(array, "length"), "n:8");
  SValue zero = Num(0);
  JS_Put(array, &zero, "", false);
  EXPECT_EQ(GetText(array, "0"), "n:0");
  // A negative number, a fraction and a word are no element names. They become ordinary
  // properties, readable under the same name, and the length stays 8.
  for (const char* name : {"-1", "1.5", "x"}) {
    JS_Put(array, &seven, name, false);
    EXPECT_EQ(GetText(array, name), "n:7") << name;
  }
  EXPECT_EQ(GetText(array, "length"), "n:8");
  struct Delete {
    const char* name;
    bool answer;
  };
  // Deleting answers true for element 1 and for the ordinary property "x", and false for "10",
  // which lies past the length of 8. Deleting an element empties its slot without moving the
  // others or shortening the array.
  for (const Delete& d : {Delete{"1", true}, Delete{"10", false}, Delete{"x", true}}) {
    SValue answer;
    JS_Delete(array, &answer, d.name, false);
    EXPECT_EQ(Encode(answer), d.answer ? "b:true" : "b:false") << d.name;
  }
  EXPECT_EQ(GetText(array, "1"), "undefined");
  EXPECT_EQ(GetText(array, "length"), "n:8");
  EXPECT_TRUE(library.errors.messages.empty()) << library.errors.Last();
}

TEST(JSStrictEquals, TheLibrarysRules) {
  ScriptLibrary library;
  VXObjectBase* a = library.Object();
  VXObjectBase* b = library.Object();
  SValue one = Str("1");
  SValue int32;
  int32.v64 = 0;
  int32.v32 = 1;
  int32.flags = 0;
  int32.kind = VALUE_INT32;
  SValue unset;
  JS_SetUnset(&unset);
  struct Case {
    SValue x, y;
    bool equal;
  };
  // Several rows depart from JavaScript or are easy to break: a boolean equals the number it
  // stands for, an int32 equals the same real, and an unset value does not equal even itself.
  // Objects compare by identity, so two empty ones differ.
  const Case cases[] = {
      {Bool(true), Num(1), true},      {Bool(false), Num(0), true},  {one, Num(1), false},
      {Num(NAN), Num(NAN), false},     {Num(0.0), Num(-0.0), true},  {Obj(a), Obj(b), false},
      {Obj(a), Obj(a), true},          {int32, Num(1), true},        {Undefined(), Undefined(), true},
      {Null(), Null(), true},          {Undefined(), Null(), false}, {unset, unset, false},
      {one, one, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JS_StrictEquals(&c.x, &c.y), c.equal) << Encode(c.x) << " === " << Encode(c.y);
  // The rows hold plain copies that share this one string, so it is freed once, after the last
  // comparison.
  Value_Free(&one);
}
