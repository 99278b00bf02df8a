// The fixture of the JSON and secure map tests: the data-structure and JSON
// built-ins registered, maps filled directly, and decoded structures written
// out in a fixed form to compare with.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "storage/ds_sequence.h"
#include "storage/json_convert.h"
#include "support/ds_builtins_fixture.h"

class Json : public DsBuiltins {
 protected:
  Json() { Json_InitFunctions(); }

  int32_t NewMap() { return static_cast<int32_t>(Number("ds_map_create")); }
  static void Put(int32_t map, SValue key, SValue value) {
    g_DsMaps.Get(map)->Add(&key, &value);
    Value_Free(&key);
    Value_Free(&value);
  }
  static SValue Str(const char* text) {
    SValue value = MakeKind(VALUE_UNDEFINED);
    Value_SetString(&value, text);
    return value;
  }
  // A string argument for a call, freed with the fixture (calls only read
  // their arguments).
  SValue Arg(const char* text) { return m_args.emplace_back(std::make_unique<TestValue>(text))->value; }
  std::string Encode(int32_t map) { return DsBuiltins::Text("json_encode", {MakeReal(map)}); }
  int32_t Decode(const std::string& text) { return static_cast<int32_t>(Number("json_decode", {Arg(text.c_str())})); }

  // A decoded structure in a fixed form: map members sorted by key, numbers
  // with %g, strings quoted, nested maps in braces and lists in brackets.
  static std::string Describe(const SValue* value) {
    const int32_t index = static_cast<int32_t>(value->real);
    if (Value_Kind(value) == VALUE_REAL && (value->kind & VALUE_MARK_MAP) != 0) return DescribeMap(index);
    if (Value_Kind(value) == VALUE_REAL && (value->kind & VALUE_MARK_LIST) != 0) {
      const CDS_List* list = g_DsLists.Get(index);
      if (list == nullptr) return "no list";
      std::string out = "[";
      for (int32_t i = 0; i < list->Size(); ++i) out += (i > 0 ? "," : "") + Describe(&list->m_elements[i]);
      return out + "]";
    }
    switch (Value_Kind(value)) {
      case VALUE_REAL: {
        char text[64];
        std::snprintf(text, sizeof text, "%g", value->real);
        return text;
      }
      case VALUE_STRING: return "'" + std::string(Value_GetText(value) ? Value_GetText(value) : "") + "'";
      default: return Value_KindName(value);
    }
  }
  static std::string DescribeMap(int32_t index) {
    const CDS_Map* map = g_DsMaps.Get(index);
    if (map == nullptr) return "no map";
    std::vector<std::string> members;
    map->ForEach([&](const SDsMapEntry* e) { members.push_back(Describe(&e->key) + "=" + Describe(&e->value)); });
    std::sort(members.begin(), members.end());
    std::string out = "{";
    for (size_t i = 0; i < members.size(); ++i) out += (i > 0 ? "," : "") + members[i];
    return out + "}";
  }
 private:
  std::vector<std::unique_ptr<TestValue>> m_args;
};
