// json_encode and json_decode through the registry: the printed text of
// every kind of value, member names and order, nesting, cycles; the maps
// and lists decoding makes, their slots, and the "default" wrapping of text
// that is no object.
#include "storage/json_convert.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/object_link.h"
#include "json_fixture.h"
#include "support/fake_jsobjects.h"

namespace {

// Each value is stored under "k" in a map of its own, so it goes through json_encode as a member;
// the loop adds the braces and the name around the row's text.
TEST_F(Json, EncodesEveryKindOfValue) {
  const int32_t list = NewList();
  const int32_t inner = NewMap();
  Put(inner, Str("x"), MakeReal(0.5));
  // The undefined value becomes an array with its first element. Rows are printed one after the
  // other into one flat JSON array, so 1 and 2 of row 0 and 3 of row 1 give "[ 1, 2, 3 ]", with
  // six decimals each.
  SValue array = MakeKind(VALUE_UNDEFINED);
  SetElementNumber(&array, 0, 1);
  SetElementNumber(&array, 1, 2);
  SetElementNumber(&array, ARRAY_ROW_STRIDE, 3);  // row 1
  struct Row {
    SValue value;
    std::string printed;
  };
  Row rows[] = {
      {MakeReal(1), "1.000000"},
      {MakeReal(0.1), "0.100000"},
      {MakeReal(-0.0000004), "-0.000000"},
      {MakeReal(1e20), "100000000000000000000.000000"},
      {MakeReal(std::numeric_limits<double>::infinity()), "null"},
      {MakeReal(std::nan("")), "null"},
      {MakeInt32(7), "7"},
      {MakeInt64(4294967296), "4294967296"},
      {MakeInt64(-1), "-1"},
      {MakeBool(false), "false"},
      {MakeReal(std::nan(""), VALUE_BOOL), "true"},
      {MakeKind(VALUE_UNDEFINED), "null"},
      {MakeKind(VALUE_VEC3), "null"},
      {Str("a/b\t\x01\x0c\"\\\r\n\b\xC3\xA9"), "\"a\\/b\\t\\u0001\\u000c\\\"\\\\\\r\\n\\b\xC3\xA9\""},
      {MakeKind(VALUE_STRING), "\"\""},
      {MakeReal(list, VALUE_REAL | VALUE_MARK_LIST), "[ ]"},
      {MakeReal(inner, VALUE_REAL | VALUE_MARK_MAP), "{ \"x\": 0.500000 }"},
      {MakeReal(99, VALUE_REAL | VALUE_MARK_MAP), "null"},
      {MakeReal(99, VALUE_REAL | VALUE_MARK_LIST), "null"},
      {MakeInt32(5), "5"},
      {array, "[ 1.000000, 2.000000, 3.000000 ]"},
  };
  // Index 19, counted from zero, is the MakeInt32(5) row. A row added above it moves the mark to
  // another value, so this index must change with the table.
  rows[19].value.kind |= VALUE_MARK_MAP;  // a mark on another kind is ignored
  for (Row& row : rows) {
    const int32_t map = NewMap();
    // Put frees the key and value it was given once the map has them, so a row's string or array
    // is not to be used after this call.
    Put(map, Str("k"), row.value);
    EXPECT_EQ(Encode(map), "{ \"k\": " + row.printed + " }") << row.printed;
  }
  const int32_t empty = NewMap();
  EXPECT_EQ(Encode(empty), "{ }");
  // An address differs from run to run, so this case stands outside the table and builds its
  // expected text with the same "%p" format.
  int target = 0;
  const SValue pointer = MakePtr(&target);
  json_object* printed = JsonEncode_Value(&pointer);
  char expected[32];
  std::snprintf(expected, sizeof expected, "\"%p\"", static_cast<void*>(&target));
  EXPECT_EQ(JsonText_Print(printed), expected);
  json_object_put(printed);
}

// The order of members is the map's own, so the expected text is built by walking the same map
// with ForEach instead of being written out.
TEST_F(Json, MembersFollowTheMapsOrderWithNumberAndOtherKeysNamed) {
  const int32_t map = NewMap();
  Put(map, MakeReal(3.9), MakeReal(1));
  Put(map, Str("name"), MakeReal(2));
  Put(map, MakeReal(-2.5), MakeReal(3));
  Put(map, MakeInt64(12), MakeReal(4));
  Put(map, Str("zeta"), MakeReal(6));
  std::string expected = "{";
  const char* separator = " ";
  g_DsMaps.Get(map)->ForEach([&](const SDsMapEntry* e) {
    std::string name;
    // A real key is named by its whole part, cut toward zero: 3.9 gives "3" and -2.5 gives "-2".
    // The one key that is neither string nor real is the int64 12.
    if (Value_Kind(&e->key) == VALUE_STRING) name = Value_GetText(&e->key) ? Value_GetText(&e->key) : "";
    else if (e->key.kind == VALUE_REAL) name = std::to_string(static_cast<int32_t>(e->key.real));
    else name = "12";
    char value[32];
    std::snprintf(value, sizeof value, "%.6f", e->value.real);
    expected += std::string(separator) + "\"" + name + "\": " + value;
    separator = ", ";
  });
  expected += " }";
  EXPECT_EQ(Encode(map), expected);
  // These two names are written out by hand, so they check the cut toward zero apart from the cast
  // that built the expected text.
  EXPECT_NE(expected.find("\"3\": 1.000000"), std::string::npos);
  EXPECT_NE(expected.find("\"-2\": 3.000000"), std::string::npos);
}

TEST_F(Json, AStructureInsideItselfPrintsNull) {
  const int32_t outer = NewMap();
  const int32_t list = NewList();
  Put(outer, Str("self"), MakeReal(outer, VALUE_REAL | VALUE_MARK_MAP));
  Put(outer, Str("list"), MakeReal(list, VALUE_REAL | VALUE_MARK_LIST));
  // The list points back to the map that holds it, so the cycle closes one level further down than
  // "self" does: outer, list, outer.
  SValue back = MakeReal(outer, VALUE_REAL | VALUE_MARK_MAP);
  g_DsLists.Get(list)->Add(&back);
  // The same map twice side by side is no cycle.
  const int32_t shared = NewMap();
  // Only a structure that is still being printed may give null. If every map printed before
  // counted as a cycle, "b" would come out as null here instead of "{ }".
  const int32_t pair = NewMap();
  Put(pair, Str("a"), MakeReal(shared, VALUE_REAL | VALUE_MARK_MAP));
  Put(pair, Str("b"), MakeReal(shared, VALUE_REAL | VALUE_MARK_MAP));

  const std::string text = Encode(outer);
  EXPECT_NE(text.find("\"self\": null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"list\": [ null ]"), std::string::npos) << text;
  const std::string twice = Encode(pair);
  EXPECT_NE(twice.find("\"a\": { }"), std::string::npos) << twice;
  EXPECT_NE(twice.find("\"b\": { }"), std::string::npos) << twice;
}

TEST_F(Json, ScriptObjectsGiveOneMemberPerProperty) {
  static int object;
  // The cursor is the state of the walk: at 0 the call gives "b" and 1, at 1 it gives "a" and 2,
  // and at 2 it returns false, which ends the walk. "b" before "a" shows that the members are not
  // sorted.
  FakeJSObjects_Answers().NextProperty = [](VXObjectBase*, int32_t* cursor, const char** name, SValue* value) {
    static const char* names[] = {"b", "a"};
    if (*cursor >= 2) return false;
    *name = names[*cursor];
    *value = MakeReal(*cursor + 1);
    ++*cursor;
    return true;
  };
  SValue value = MakeObject(reinterpret_cast<VXObjectBase*>(&object));
  json_object* json = JsonEncode_Value(&value);
  EXPECT_EQ(JsonText_Print(json), "{ \"b\": 1.000000, \"a\": 2.000000 }");
  json_object_put(json);
  // The answers are shared beyond this test, so the hook is taken out again before the next one
  // runs.
  FakeJSObjects_Answers().NextProperty = nullptr;
}

TEST_F(Json, DecodesIntoMapsAndListsWithTheDefaultWrapping) {
  struct Row {
    std::string text;
    std::string decoded;  // "-1" when refused
  };
  // A null member is dropped, but a null in an array keeps its place as 0, so later elements do
  // not move up. Booleans become the numbers 1 and 0.
  const Row rows[] = {
      {"{\"a\": 1, \"b\": \"x\", \"c\": 1.5e1}", "{'a'=1,'b'='x','c'=15}"},
      {"[1, 2]", "{'default'=[1,2]}"},
      {"  [1, [true, 'two'] /* c */ ]  ", "{'default'=[1,[1,'two']]}"},
      {"hello", "{'default'='hello'}"},
      {"", "{'default'=''}"},
      {"1E5", "{'default'='1E5'}"},
      {"{\"a\": null, \"b\": [null]}", "{'b'=[0]}"},
      {"{\"a\": true, \"b\": false}", "{'a'=1,'b'=0}"},
      {"{\"a\": 1, \"a\": 2}", "{'a'=2}"},
      {"{\"a\": {\"b\": {}}}", "{'a'={'b'={}}}"},
      {"{\"a\": 1} trailing }", "{'a'=1}"},
      {"{\"a\": }", "-1"},
      {"[1, \"x\" 2]", "-1"},
      // no JSON: kept as it stands, never read as JSON
      {"{a}", "{'default'='{a}'}"},
      {"x\", \"evil\": \"y", "{'default'='x\", \"evil\": \"y'}"},
      {"a\\nb", "{'default'='a\\nb'}"},
      {"[1], \"evil\": [2]", "-1"},
  };
  for (const Row& row : rows) {
    const int32_t map = Decode(row.text);
    // A refused text gives no map to describe, so the negative result itself is compared as text
    // with "-1".
    EXPECT_EQ(map < 0 ? std::to_string(map) : DescribeMap(map), row.decoded) << row.text;
  }
  // A value that is no string: its number with two decimals.
  const int32_t number = static_cast<int32_t>(Number("json_decode", {MakeReal(3.14159)}));
  EXPECT_EQ(DescribeMap(number), "{'default'='3.14'}");
  EXPECT_TRUE(Reported().empty());
}

TEST_F(Json, InnerStructuresTakeTheirSlotsFirst) {
  // The numbers here count from empty tables, so this decode must come first: the inner map takes
  // slot 0 and the outer one slot 1.
  EXPECT_EQ(Decode("{\"in\": {\"x\": 1}}"), 1);
  const SDsMapEntry* entry = g_DsMaps.Get(1)->EntryAt(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->value.kind, VALUE_REAL | VALUE_MARK_MAP);
  EXPECT_EQ(entry->value.real, 0);
  // A top-level array: its list before the wrapping map.
  EXPECT_EQ(Decode("[[1], [2]]"), 2);
  // Maps and lists are numbered apart. [1] and [2] take list slots 0 and 1 and the outer list slot
  // 2, while the wrapping map is map 2 because the first decode took maps 0 and 1.
  EXPECT_EQ(g_DsLists.count, 3);
  EXPECT_EQ(DescribeMap(2), "{'default'=[[1],[2]]}");
  EXPECT_EQ(g_DsMaps.Get(2)->EntryAt(0)->value.real, 2);
}

TEST_F(Json, TextRoundTripsThroughEncodeAndDecode) {
  const int32_t map = Decode("{\"name\": \"p\\/1\", \"keys\": [1, {\"jump\": 32}], \"on\": true}");
  const std::string text = Encode(map);
  const int32_t again = Decode(text);
  // The two maps are compared in described form, which sorts members by key, so a different order
  // in the second map does not matter.
  EXPECT_EQ(DescribeMap(again), DescribeMap(map)) << text;
  EXPECT_EQ(DescribeMap(map), "{'keys'=[1,{'jump'=32}],'name'='p/1','on'=1}");
  // json-c's own parser reads the printed text as well.
  json_object* theirs = json_tokener_parse(text.c_str());
  ASSERT_NE(theirs, nullptr) << text;
  EXPECT_STREQ(json_object_get_string(json_object_object_get(theirs, "name")), "p/1");
  // The "name" member is borrowed from its parent, so releasing the root is enough, and it must
  // come after the last use of that text.
  json_object_put(theirs);
  // Missing maps: a string with no text, and no message.
  std::unique_ptr<TestValue> missing = Call("json_encode", {MakeReal(99)});
  EXPECT_EQ(Value_Kind(missing->get()), VALUE_STRING);
  EXPECT_EQ(missing->value.str, nullptr);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(Json, ServicesForOtherCallers) {
  // The text has to be a heap copy, since the call takes the pointer's address and may put a new
  // text there; whatever it holds at the end is freed with VD_FREE.
  char* text = String_Duplicate("old");
  DsMap_ToJsonText(42, &text);
  EXPECT_STREQ(text, "old") << "no map: left as it was";
  const int32_t map = NewMap();
  Put(map, Str("a"), MakeInt32(1));
  DsMap_ToJsonText(map, &text);
  EXPECT_STREQ(text, "{ \"a\": 1 }");
  VD_FREE(text);

  EXPECT_EQ(JsonDecode_TextToMap("[1]", -1), -1) << "a top level that is no object";
  EXPECT_EQ(JsonDecode_TextToMap("{", -1), -1);
  // Filling an existing map returns -1 even when it works, so the result does not tell success
  // from failure; the map's members do. "a" stays beside the new "b".
  const int32_t filled = JsonDecode_TextToMap("{\"b\": 2}", map);
  EXPECT_EQ(filled, -1);
  EXPECT_EQ(DescribeMap(map), "{'a'=int32,'b'=2}");

  // A list and an array value each become a JSON array of their elements.
  const int32_t list = NewList();
  for (double n : {1.0, 2.0}) {
    const SValue element = MakeReal(n);
    g_DsLists.Get(list)->Add(&element);
  }
  json_object* listArray = JsonEncode_List(g_DsLists.Get(list));
  EXPECT_EQ(JsonText_Print(listArray), "[ 1.000000, 2.000000 ]");
  json_object_put(listArray);
  SValue values = MakeKind(VALUE_UNDEFINED);
  SetElementNumber(&values, 0, 3);
  SetElementNumber(&values, ARRAY_ROW_STRIDE, 4);  // row 1
  json_object* valueArray = JsonEncode_Array(&values);
  EXPECT_EQ(JsonText_Print(valueArray), "[ 3.000000, 4.000000 ]");
  json_object_put(valueArray);
  // This array was never handed to Put, so the test frees it itself.
  Value_Free(&values);

  SValue out = MakeKind(VALUE_REAL);
  json_object* string = json_object_new_string("s");
  JsonDecode_Scalar(string, &out);
  EXPECT_EQ(Describe(&out), "'s'");
  // The decoded string is freed before the value is used again, while the json object stays the
  // test's own and is released at the end.
  Value_Free(&out);
  // json-c represents a JSON null as a null pointer. Decoded alone it gives undefined, unlike a
  // null inside a decoded array, which reads as 0.
  JsonDecode_Scalar(nullptr, &out);
  EXPECT_EQ(Value_Kind(&out), VALUE_UNDEFINED);
  json_object_put(string);
}

}  // namespace
