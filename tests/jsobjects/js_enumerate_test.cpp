// Property enumeration (filters, internal names, elements, prototypes and
// the shadow test), the core's enumeration entry, pair lists and the json-c
// bridge.
#include "jsobjects/js_enumerate.h"

#include <json-c/json.h>

#include <string>
#include <vector>

#include "js_builtins_support.h"
#include "js_fixture.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_internal.h"
#include "storage/json_convert.h"

namespace {

// Lists properties through the iterator, through the core's cursor entry and through the JSON
// conversion, and checks which names come out and in what order. Names drives the iterator and
// gathers its output, Define sets up properties with chosen attributes, and Contains looks a name
// up where the order is not part of the check. Filter 1 keeps the enumerable properties and filter
// 0 lists hidden ones too. Names and values handed out by the iterating calls belong to the
// caller, who frees them after copying what is needed.
std::vector<std::string> Names(VXObjectBase* object, uint32_t filter, bool prototypes, bool internal = false) {
  JS_PropertyIterator it;
  JS_PropertyIterator_Init(&it, object, filter);
  // Both switches are set after Init and before the first Next, so that the whole walk runs under
  // the same settings.
  it.walkPrototypes = prototypes ? 1 : 0;
  it.includeInternal = internal ? 1 : 0;
  std::vector<std::string> names;
  SValue name;
  while (JS_PropertyIterator_Next(&it, &name)) {
    // The text is copied before the name is freed, so the returned list does not depend on library
    // strings.
    names.push_back(Value_GetText(&name));
    Value_Free(&name);
  }
  return names;
}

// Takes over the value: the attributes are put on the local copy, and its reference is given back
// once the property is defined. Callers pass a fresh value and do not free it.
void Define(VXObjectBase* object, const char* name, SValue value, uint32_t flags) {
  value.flags = flags;
  JS_DefineOwnProperty(object, name, &value, false);
  Value_Free(&value);
}

bool Contains(const std::vector<std::string>& names, const char* name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

}  // namespace

TEST(JSEnumeration, FiltersAndInternalNames) {
  ScriptLibrary library;
  VXObjectBase* object = library.Object();
  Define(object, "shown", Num(1), JS_ATTRS_ALL);
  Define(object, "method", Num(2), JS_ATTRS_HIDDEN);
  Define(object, "[[PrimitiveValue]]", Num(3), JS_ATTRS_ALL);
  Define(object, "[[", Num(4), JS_ATTRS_ALL);
  Define(object, "gone", Num(5), JS_ATTRS_ALL);
  SValue answer;
  // Five properties are defined and one is deleted. Filter 1 then leaves "shown" and "[[", filter
  // 0 adds "method", and "[[PrimitiveValue]]" shows up only when internal names are asked for. The
  // bare "[[" counts as an ordinary name.
  JS_Delete(object, &answer, "gone", false);
  const std::vector<std::string> enumerable = Names(object, 1, false);
  EXPECT_EQ(enumerable.size(), 2u);
  EXPECT_TRUE(Contains(enumerable, "shown"));
  EXPECT_TRUE(Contains(enumerable, "[["));
  const std::vector<std::string> all = Names(object, 0, false);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_TRUE(Contains(all, "method"));
  EXPECT_TRUE(Contains(Names(object, 0, false, true), "[[PrimitiveValue]]"));
  // Nothing of its own without a variable map; the prototype's names with
  // the walk.
  EXPECT_TRUE(Names(library.Object(), 0, false).empty());
  EXPECT_TRUE(Contains(Names(library.Object(), 0, true), "hasOwnProperty"));
  // The prototype's own methods are hidden, so the enumerable walk over an empty object finds
  // nothing even with prototypes included.
  EXPECT_TRUE(Names(library.Object(), 1, true).empty());
}

TEST(JSEnumeration, TheGlobalObjectIsNamedByItsGlobalSlots) {
  ScriptLibrary library;
  // The fixture's global object holds the constructors under global names.
  const std::vector<std::string> names = Names(g_GlobalObject, 0, false);
  EXPECT_TRUE(Contains(names, "Object"));
  EXPECT_TRUE(Contains(names, "Array"));
  EXPECT_TRUE(Contains(names, "TypeError"));
}

TEST(JSEnumeration, ElementsFollowTheNamedProperties) {
  ScriptLibrary library;
  VXObjectBase* array = library.Array({4, 5});
  Define(array, "tag", Num(1), JS_ATTRS_ALL);
  // Elements carry attributes 6: only the unfiltered walk lists them.
  EXPECT_EQ(Names(array, 1, false), (std::vector<std::string>{"tag"}));
  std::vector<std::string> all = Names(array, 0, false);
  // Must stop the test when it fails, since end() - 2 below needs two entries. Other own names may
  // come first, so only the last two are compared.
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()), (std::vector<std::string>{"0", "1"}));
  // An Arguments object's passed arguments, after its own names.
  CScriptRef* function = library.Native([](SValue*, CInstance*, CInstance*, int, SValue*) {});
  SValue args[2] = {Num(7), Num(8)};
  SValue arguments;
  JS_SetUnset(&arguments);
  JS_CreateArgumentsObject(&arguments, function, 2, args, false);
  // Filter 1 finds these elements, unlike those of an Array object, while "length" and "callee"
  // are hidden and stay out.
  const std::vector<std::string> listed = Names(arguments.obj, 1, false);
  EXPECT_EQ(listed, (std::vector<std::string>{"0", "1"}));
}

TEST(JSEnumeration, PrototypesAndTheShadowTest) {
  ScriptLibrary library;
  VXObjectBase* top = library.Object();
  VXObjectBase* object = library.Object();
  object->m_prototype = top;
  Define(top, "inherited", Num(1), JS_ATTRS_ALL);
  Define(top, "hidden", Num(2), JS_ATTRS_ALL);
  Define(top, "same", Num(3), JS_ATTRS_ALL);
  Define(object, "hidden", Num(9), JS_ATTRS_ALL);
  Define(object, "same", Num(3), JS_ATTRS_ALL);
  const std::vector<std::string> names = Names(object, 1, true);
  // Two own names come first, then two from the prototype. The own "hidden" holds 9 against 2 and
  // suppresses the inherited one; "same" holds 3 in both objects and is listed twice. The size
  // must be right before the ranges below are formed.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_TRUE(Contains({names.begin(), names.begin() + 2}, "hidden"));
  EXPECT_TRUE(Contains({names.begin(), names.begin() + 2}, "same"));
  EXPECT_TRUE(Contains({names.begin() + 2, names.end()}, "inherited"));
  EXPECT_TRUE(Contains({names.begin() + 2, names.end()}, "same"));
  // Without the prototype walk only the own names.
  EXPECT_EQ(Names(object, 1, false).size(), 2u);
}

TEST(JSEnumeration, TheCoresEntryAndPairLists) {
  ScriptLibrary library;
  VXObjectBase* object = library.Object();
  Define(object, "a", Num(1), JS_ATTRS_ALL);
  Define(object, "b", Str("two"), JS_ATTRS_ALL);
  Define(object, "c", Num(3), JS_ATTRS_HIDDEN);
  // The cursor starts at 0 and carries the position from call to call, so it must not be changed
  // during the walk. After the end, a further call still returns false.
  int32_t cursor = 0;
  const char* name = nullptr;
  SValue value;
  std::vector<std::string> seen;
  while (JS_NextOwnProperty(object, &cursor, &name, &value)) {
    seen.push_back(std::string(name) + "=" + Encode(value));
    Value_Free(&value);
  }
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(Contains(seen, "a=n:1"));
  EXPECT_TRUE(Contains(seen, "b=s:two"));
  EXPECT_FALSE(JS_NextOwnProperty(object, &cursor, &name, &value));

  // Modes 1 and 3 free what the nodes hold; 0 and 2 leave it to the caller.
  for (int32_t mode : {0, 1, 2, 3}) {
    JS_PropertyPairList list;
    SValue names[2] = {Str("a"), Str("b")};
    SValue values[2] = {Str("x"), Num(1)};
    for (int i = 0; i < 2; ++i) JS_PropertyPairList_Append(&list, &names[i], &values[i]);
    EXPECT_EQ(list.count, 2);
    // The nodes are remembered before Clear, which empties the list's own pointers; mode 0 needs
    // them afterwards.
    JS_PropertyPair* first = list.first;
    JS_PropertyPair* second = first->next;
    EXPECT_EQ(Encode(second->name), "s:b");
    JS_PropertyPairList_Clear(&list, mode);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.count, 0);
    if (mode == 0) {
      // After mode 0 the nodes still exist with their contents: those are freed first, which
      // leaves the name undefined, and then the nodes are deleted.
      JS_PropertyPair_Free(first);
      JS_PropertyPair_Free(second);
      EXPECT_EQ(Encode(first->name), "u");
      delete first;
      delete second;
    } else if (mode == 2) {
      // After mode 2 the strings are released through the local cells that were appended, and the
      // node pointers are not used again.
      for (SValue& v : names) Value_Free(&v);
      for (SValue& v : values) Value_Free(&v);
    }
  }
}

TEST(JSJsonBridge, AccessorsGiveEmptyObjectsAndRoundTrips) {
  ScriptLibrary library;
  VXObjectBase* object = library.Object();
  Define(object, "n", Num(1.5), JS_ATTRS_ALL);
  Define(object, "s", Str("text"), JS_ATTRS_ALL);
  Define(object, "hidden", Num(2), JS_ATTRS_HIDDEN);
  VXObjectBase* inner = library.Object();
  Define(inner, "k", Num(4), JS_ATTRS_ALL);
  Define(object, "inner", Obj(inner), JS_ATTRS_ALL);
  // Static so that the lambda, which captures nothing, can count its calls.
  static int s_calls = 0;
  object->AddObject("getter",
                    JS_NewNativeAccessor([](SValue* r, CInstance*, CInstance*, int, SValue*) { ++s_calls, JS_SetNumber(r, 9); },
                                         nullptr),
                    JS_ATTRS_ALL);
  SValue value = Obj(object);
  json_object* json = JS_ObjectToJson(&value);
  // The conversion must not run script code: the getter is not called, and its property becomes an
  // empty object in the JSON text.
  EXPECT_EQ(s_calls, 0);
  json_object* member = nullptr;
  ASSERT_TRUE(json_object_object_get_ex(json, "getter", &member));
  EXPECT_EQ(JsonText_Print(member), "{ }");
  EXPECT_FALSE(json_object_object_get_ex(json, "hidden", nullptr));
  // The four members are "n", "s", "inner" and "getter"; the hidden property is left out.
  EXPECT_EQ(json_object_object_length(json), 4);

  SValue back;
  JS_ObjectFromJson(json, &back);
  // Released before the values are read, so the checks below also show that the converted object
  // does not depend on the JSON tree.
  json_object_put(json);
  ASSERT_NE(JS_ObjectOf(&back), nullptr);
  EXPECT_EQ(GetText(back.obj, "n"), "n:1.5");
  EXPECT_EQ(GetText(back.obj, "s"), "s:text");
  EXPECT_EQ(GetText(back.obj, "hidden"), "unset");
  SValue copy;
  JS_GetProperty(back.obj, &copy, "inner");
  ASSERT_NE(JS_ObjectOf(&copy), nullptr);
  EXPECT_EQ(GetText(copy.obj, "k"), "n:4");
  SValue cell;
  JS_GetOwnProperty(back.obj, &cell, "s");
  EXPECT_EQ(cell.flags, JS_ATTRS_ALL);
  EXPECT_EQ(back.obj->m_prototype, g_JSObjectPrototype);

  // Arrays, null and booleans as the JSON value conversion gives them.
  json_object* parsed = json_tokener_parse("{\"list\": [1, \"a\", null, true, {\"x\": 2}]}");
  SValue made;
  JS_JsonToValue(parsed, &made);
  json_object_put(parsed);
  SValue list;
  JS_GetProperty(made.obj, &list, "list");
  // The conversion does not keep every type: null comes back as undefined and true as the number
  // 1.
  EXPECT_EQ(Encode(list), "[n:1,s:a,u,n:1,o]");
  // Anything that is no object gives an empty JSON object.
  SValue number = Num(1);
  json_object* empty = JS_ObjectToJson(&number);
  EXPECT_EQ(json_object_object_length(empty), 0);
  // Even the empty result is a new JSON object that the caller has to release.
  json_object_put(empty);
}
