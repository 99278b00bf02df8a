/*
 * Converts script values, maps, lists and arrays into json-c trees, prints such trees as text, and
 * builds maps and lists from parsed JSON. Outward, an Encoder walks a value recursively and
 * JsonText_Append prints the resulting tree. Inward, JsonDecode_NewMap and JsonDecode_NewList
 * reach each other through JsonConvertDecode for nested objects and arrays. A nested table is
 * stored in its parent as a number with VALUE_MARK_MAP or VALUE_MARK_LIST, and the same marks tell
 * the Encoder to descend into it. Table work runs under a DsLock, which nested calls take again,
 * so the lock must allow its holder to re-enter.
 */
#include "storage/json_convert.h"

#include <json-c/json.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/builtin.h"
#include "core/memory_manager.h"
#include "core/object_link.h"
#include "core/value.h"
#include "core/value_text.h"
#include "storage/ds_builtin_args.h"
#include "storage/ds_map.h"
#include "storage/ds_sequence.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"
#include "storage/json_tokener.h"

// Takes over the caller's reference to the value: the object owns it on success, and it is
// released here when adding fails. Deleting an existing member first makes the "key is new"
// promise true, which lets json-c skip its lookup. Of two values with one name the later wins, and
// it moves to the end of the object.
void JsonObject_Put(json_object* object, const char* name, json_object* value) {
  if (json_object_object_get_ex(object, name, nullptr)) json_object_object_del(object, name);
  if (json_object_object_add_ex(object, name, value, JSON_C_OBJECT_ADD_KEY_IS_NEW) != 0) json_object_put(value);
}

// ------------------------------------------------------------- printing

namespace {

// Copies runs of plain bytes in one piece; "start" is the first byte not yet copied. For a/b the
// run "a" is copied at the slash, then \/ is added, and the final append brings the "b".
void AppendQuoted(std::string* out, const char* text, size_t length) {
  out->push_back('"');
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    // As a signed char, the bytes of UTF-8 text from 0x80 up would be negative and fail the test
    // against 0x20. Unsigned, they pass through unchanged.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
    out->append(text + start, i - start);
    start = i + 1;
    switch (c) {
      case '\b': out->append("\\b"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '/': out->append("\\/"); break;
      default: {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        out->append(escape);
      }
    }
  }
  out->append(text + start, length - start);
  out->push_back('"');
}

void AppendDouble(std::string* out, double number) {
  char text[400];  // "%lf" of the largest double takes 317 characters
  // The -1 sends infinities and NaN down the same path as a failed print. Finite numbers get six
  // decimals, so 0.5 prints as 0.500000.
  const int n = std::isfinite(number) ? std::snprintf(text, sizeof text, "%lf", number) : -1;
  // Infinities and NaN have no JSON form.
  if (n < 0 || n >= static_cast<int>(sizeof text)) {
    out->append("null");
    return;
  }
  // A locale with a decimal comma still writes a point.
  if (char* comma = std::strchr(text, ',')) *comma = '.';
  out->append(text, static_cast<size_t>(n));
}

}  // namespace

void JsonText_Append(std::string* out, const json_object* value) {
  // The json-c getters used here take a pointer that is not const. A null pointer is a valid
  // input: json-c reports it as json_type_null, and it prints as null.
  json_object* v = const_cast<json_object*>(value);
  switch (json_object_get_type(v)) {
    case json_type_null: out->append("null"); break;
    case json_type_boolean: out->append(json_object_get_boolean(v) ? "true" : "false"); break;
    case json_type_double: AppendDouble(out, json_object_get_double(v)); break;
    case json_type_int: {
      char text[24];
      const int n = std::snprintf(text, sizeof text, "%" PRId64, json_object_get_int64(v));
      out->append(text, static_cast<size_t>(n));
      break;
    }
    case json_type_string:
      AppendQuoted(out, json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
      break;
    case json_type_object: {
      out->push_back('{');
      bool first = true;
      // Following the entry list from its head prints the members in the order they were added.
      // One member a with the value 1 gives { "a": 1 }, and an empty object gives { }.
      for (lh_entry* entry = json_object_get_object(v)->head; entry != nullptr; entry = entry->next) {
        if (!first) out->push_back(',');
        first = false;
        out->push_back(' ');
        const char* name = static_cast<const char*>(lh_entry_k(entry));
        AppendQuoted(out, name, std::strlen(name));
        out->append(": ");
        JsonText_Append(out, static_cast<const json_object*>(lh_entry_v(entry)));
      }
      out->append(" }");
      break;
    }
    case json_type_array: {
      out->push_back('[');
      const size_t count = json_object_array_length(v);
      for (size_t i = 0; i < count; ++i) {
        out->append(i == 0 ? " " : ", ");
        JsonText_Append(out, json_object_array_get_idx(v, i));
      }
      out->append(" ]");
      break;
    }
  }
}

std::string JsonText_Print(const json_object* value) {
  std::string out;
  JsonText_Append(&out, value);
  return out;
}

// ------------------------------------------------------------- encoding

namespace {

// One conversion: the structures, arrays and objects being converted, so
// that one met again inside itself becomes null instead of recursing
// without end.
class Encoder {
 public:
  // A null result is how json-c represents JSON null, so it serves both for values without a JSON
  // form and for tables that no longer exist.
  json_object* Value(const SValue* value) {
    const uint32_t kind = Value_Kind(value);
    // The marks have to be tested before the switch: Value_Kind hides them, and a marked index
    // would otherwise be printed as an ordinary number.
    if (kind == VALUE_REAL && (value->kind & VALUE_MARK_MAP) != 0) {
      const CDS_Map* map = g_DsMaps.Get(Real_TruncToInt32(value->real));
      return map != nullptr ? Map(map) : nullptr;
    }
    if (kind == VALUE_REAL && (value->kind & VALUE_MARK_LIST) != 0) {
      const CDS_List* list = g_DsLists.Get(Real_TruncToInt32(value->real));
      return list != nullptr ? List(list) : nullptr;
    }
    switch (kind) {
      case VALUE_INT32: return json_object_new_int(value->v32);
      case VALUE_INT64: return json_object_new_int64(value->v64);
      case VALUE_BOOL: return json_object_new_boolean(value->real != 0.0 ? 1 : 0);  // NaN is true
      case VALUE_REAL: return json_object_new_double(value->real);
      case VALUE_PTR: {
        char text[32];
        std::snprintf(text, sizeof text, "%p", value->ptr);
        return json_object_new_string(text);
      }
      case VALUE_STRING: {
        const char* text = Value_GetText(value);
        return json_object_new_string(text != nullptr ? text : "");
      }
      case VALUE_ARRAY: return Array(value);
      case VALUE_OBJECT: return Object(value->obj);
      default: return nullptr;  // undefined and the kinds JSON has no form for
    }
  }

  json_object* Map(const CDS_Map* map) {
    if (!Enter(map)) return nullptr;
    json_object* object = json_object_new_object();
    std::string name;
    map->ForEach([&](const SDsMapEntry* entry) {
      MemberName(&entry->key, &name);
      // Different keys can share a name: the number 1, the number 1.5 (cut to 1) and the string
      // "1" all become "1". JsonObject_Put then keeps the one visited last.
      JsonObject_Put(object, name.c_str(), Value(&entry->value));
    });
    Leave();
    return object;
  }

  json_object* List(const CDS_List* list) {
    if (!Enter(list)) return nullptr;
    json_object* array = json_object_new_array_ext(list->Size());
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, Value(&list->m_elements[i]));
    Leave();
    return array;
  }

  // The rows are joined into one flat JSON array: rows of 1, 2 and of 3 give [ 1, 2, 3 ]. A null
  // array reference gives an empty array, and rows without values are passed over.
  json_object* Array(const SValue* value) {
    const SArrayRef* ref = value->arr;
    if (!Enter(ref)) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t r = 0; ref != nullptr && r < ref->rowCount; ++r) {
      const SArrayRow& row = ref->rows[r];
      for (int32_t i = 0; row.values != nullptr && i < row.length; ++i)
        json_object_array_add(array, Value(&row.values[i]));
    }
    Leave();
    return array;
  }

  json_object* Object(VXObjectBase* instance) {
    if (!Enter(instance)) return nullptr;
    json_object* object = json_object_new_object();
    if (instance != nullptr) {
      int32_t cursor = 0;
      const char* name = nullptr;
      SValue property = g_DsUndefined;
      while (JS_NextOwnProperty(instance, &cursor, &name, &property)) {
        JsonObject_Put(object, name != nullptr ? name : "", Value(&property));
        // Each value is freed and reset to undefined before the next property is fetched, so
        // nothing is released twice and nothing is left to free when the loop ends.
        Value_Free(&property);
        property = g_DsUndefined;
      }
    }
    Leave();
    return object;
  }

 private:
  // A null array has nothing to repeat, so it never matches.
  bool Enter(const void* what) {
    // m_open holds only the path from the root to the current container, not everything seen. A
    // map that holds itself under "me" gives { "me": null }, while a list stored in two separate
    // members is converted in full both times.
    for (const void* open : m_open)
      if (what != nullptr && open == what) return false;
    m_open.push_back(what);
    return true;
  }
  // Must be called once for each Enter that returned true, and not after a false one, which pushed
  // nothing.
  void Leave() { m_open.pop_back(); }

  // A string key's text; a plain number key (kind word 0) cut to a 32-bit
  // integer; any other key by its text form.
  static void MemberName(const SValue* key, std::string* name) {
    if (Value_Kind(key) == VALUE_STRING && Value_GetText(key) != nullptr) {
      name->assign(Value_GetText(key));
    } else if (key->kind == VALUE_REAL) {
      // The longest 32-bit integer, -2147483648, takes 11 characters and the end mark.
      char text[16];
      std::snprintf(text, sizeof text, "%d", Real_TruncToInt32(key->real));
      name->assign(text);
    } else {
      int32_t capacity = 64;
      // Value_AppendText gets the buffer's address and capacity by pointer and may replace the
      // buffer, so "start" is what must be read and freed afterwards. That is also why it comes
      // from the engine's allocator.
      char* start = static_cast<char*>(VD_MALLOC(capacity));
      start[0] = '\0';
      char* cursor = start;
      // A plain copy with the marks taken off, so that a marked key is printed by its basic kind.
      // It shares its contents with the key and must not be freed.
      SValue unmarked = *key;
      unmarked.kind &= VALUE_KIND_MASK;
      Value_AppendText(&cursor, &start, &capacity, &unmarked);
      name->assign(start);
      VD_FREE(start);
    }
  }

  std::vector<const void*> m_open;
};

}  // namespace

// The caller owns the returned tree and releases it with json_object_put. Each call starts a new
// Encoder, so the path of open containers begins empty.
json_object* JsonEncode_Value(const SValue* value) {
  DsLock lock;
  return Encoder().Value(value);
}

json_object* JsonEncode_Map(const CDS_Map* map) {
  DsLock lock;
  return Encoder().Map(map);
}

json_object* JsonEncode_List(const CDS_List* list) {
  DsLock lock;
  return Encoder().List(list);
}

json_object* JsonEncode_Array(const SValue* arrayValue) {
  DsLock lock;
  return Encoder().Array(arrayValue);
}

namespace {

// The text of a live map; false for an index that names none.
bool MapText(int32_t index, std::string* text) {
  // Held from the lookup to the end of the conversion, so the map found by the index stays the one
  // being converted.
  DsLock lock;
  const CDS_Map* map = g_DsMaps.Get(index);
  if (map == nullptr) return false;
  json_object* object = JsonEncode_Map(map);
  JsonText_Append(text, object);
  json_object_put(object);
  return true;
}

}  // namespace

// On entry *text must be null or a text from the engine's allocator, as it is freed before being
// replaced. When the index names no map, the old text is neither freed nor changed.
void DsMap_ToJsonText(int32_t index, char** text) {
  std::string printed;
  if (!MapText(index, &printed)) return;
  if (*text != nullptr) VD_FREE(*text);
  *text = String_Duplicate(printed.c_str());
}

// ------------------------------------------------------------- decoding

namespace {

// The caller owns the value and must free it or pass it on to something that does, such as
// DefaultMap.
SValue StringValue(const char* text) {
  SValue value = g_DsUndefined;
  Value_SetString(&value, text);
  return value;
}

SValue MarkedIndex(int32_t index, uint32_t mark) {
  SValue value = Ds_Number(index);
  // The mark alone replaces the kind word. This still reads as a number because the kind word of a
  // plain real is 0.
  value.kind = mark;
  return value;
}

// What a JSON value becomes as a map member (false: the member is left out)
// or as a list element.
bool JsonConvertDecode(json_object* json, bool member, SValue* out) {
  // A null is left out of a map but becomes 0 in a list, so that later elements keep their
  // positions: [1, null, 3] gives 1, 0, 3, while {"a": null} gives an empty map.
  if (json == nullptr) {
    if (member) return false;
    *out = Ds_Zero();
    return true;
  }
  switch (json_object_get_type(json)) {
    case json_type_boolean: *out = Ds_Number(json_object_get_boolean(json) ? 1.0 : 0.0); return true;
    case json_type_double: *out = Ds_Number(json_object_get_double(json)); return true;
    // A double holds whole numbers exactly only up to 2^53, so larger ones may be rounded:
    // 9007199254740993 becomes 9007199254740992.
    case json_type_int: *out = Ds_Number(static_cast<double>(json_object_get_int64(json))); return true;
    case json_type_string: *out = StringValue(json_object_get_string(json)); return true;
    // The nested table is built and given its own index first; the parent stores only that marked
    // index.
    case json_type_object: *out = MarkedIndex(JsonDecode_NewMap(json), VALUE_MARK_MAP); return true;
    case json_type_array: *out = MarkedIndex(JsonDecode_NewList(json, nullptr), VALUE_MARK_LIST); return true;
    case json_type_null: break;
  }
  if (member) return false;
  *out = Ds_Zero();
  return true;
}

}  // namespace

void JsonDecode_FillMap(CDS_Map* map, json_object* object) {
  if (map == nullptr || !json_object_is_type(object, json_type_object)) return;
  DsLock lock;
  for (lh_entry* entry = json_object_get_object(object)->head; entry != nullptr; entry = entry->next) {
    SValue value;
    // When a member is left out, "value" was never set, so the loop must move on without freeing
    // it.
    if (!JsonConvertDecode(static_cast<json_object*>(lh_entry_v(entry)), true, &value)) continue;
    SValue key = StringValue(static_cast<const char*>(lh_entry_k(entry)));
    map->Add(&key, &value);
    Value_Free(&key);
    Value_Free(&value);
  }
}

void JsonDecode_ArrayIntoList(CDS_List* list, json_object* array) {
  if (list == nullptr || !json_object_is_type(array, json_type_array)) return;
  DsLock lock;
  const size_t count = json_object_array_length(array);
  for (size_t i = 0; i < count; ++i) {
    SValue value;
    // The result can be ignored: with "member" false the call always succeeds and sets the value.
    JsonConvertDecode(json_object_array_get_idx(array, i), false, &value);
    list->Add(&value);
    Value_Free(&value);
  }
}

// Anything other than an object gives a new empty map, not a failure, so callers that must tell
// the two apart check the type first.
int32_t JsonDecode_NewMap(json_object* object) {
  DsLock lock;
  auto* map = new CDS_Map;
  JsonDecode_FillMap(map, object);
  return DsMap_Adopt(map);
}

int32_t JsonDecode_NewList(json_object* value, const char* member) {
  DsLock lock;
  auto* list = new CDS_List;
  json_object* array = value;
  // With a null "member" the value itself is the array. With a name, the array is taken from that
  // member, and a missing one leads to an empty list.
  if (member != nullptr && !json_object_object_get_ex(value, member, &array)) array = nullptr;
  JsonDecode_ArrayIntoList(list, array);
  return DsTable_Adopt(g_DsLists, list);
}

void JsonDecode_Scalar(json_object* value, SValue* out) {
  // Objects and arrays leave *out untouched, so the caller has to set it beforehand. Null becomes
  // undefined here, unlike the 0 it becomes inside a list.
  switch (json_object_get_type(value)) {
    case json_type_null: *out = g_DsUndefined; break;
    case json_type_boolean:
    case json_type_double:
    case json_type_int:
    case json_type_string: JsonConvertDecode(value, false, out); break;
    case json_type_object:
    case json_type_array: break;
  }
}

int32_t JsonDecode_TextToMap(const char* text, int32_t mapIndex) {
  int32_t error = 0;
  json_object* parsed = JsonTokener_Parse(text, &error);
  if (error != JSON_TOKENER_SUCCESS) return -1;
  int32_t result = -1;
  // A top level that is not an object makes no map.
  if (json_object_is_type(parsed, json_type_object)) {
    DsLock lock;
    // Only a newly made map has its index returned. Filling an existing map returns -1, the same
    // as a text that failed to parse.
    if (mapIndex < 0) result = JsonDecode_NewMap(parsed);
    else JsonDecode_FillMap(g_DsMaps.Get(mapIndex), parsed);
  }
  json_object_put(parsed);
  return result;
}

// ------------------------------------------------------------ built-ins

namespace {

// A new map whose key "default" holds the value.
int32_t DefaultMap(SValue value) {
  DsLock lock;
  auto* map = new CDS_Map;
  SValue key = StringValue("default");
  map->Add(&key, &value);
  Value_Free(&key);
  Value_Free(&value);
  return DsMap_Adopt(map);
}

// Text that is no JSON is kept as it stands under "default". Text shaped
// like an object or an array that does not parse is refused when it holds a
// quote or a backslash: it is broken JSON rather than plain text.
int32_t NotJson(const char* text, bool shaped) {
  // Of the texts that did not parse, {hello} would be kept as plain text, while {"a" b} is refused
  // with -1 because of its quotes.
  if (shaped && std::strpbrk(text, "\"\\") != nullptr) return -1;
  return DefaultMap(StringValue(text));
}

int32_t DecodeText(const char* text) {
  // The trimmed bounds serve only to find the first and last visible characters. The whole text
  // goes to the parser or under "default", with its outer white space.
  const size_t length = std::strlen(text);
  size_t first = 0;
  while (first < length && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  size_t last = length;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  const char head = first < length ? text[first] : '\0';
  // A lone "{" is both head and tail, so it matches neither shape and is kept as plain text. An
  // empty text leaves both at the zero character and is kept in the same way.
  const char tail = last > first ? text[last - 1] : '\0';
  if (head == '{' && tail == '}') {
    // Text after the object's closing brace is not read.
    json_object* parsed = JsonTokener_Parse(text, nullptr);
    if (!json_object_is_type(parsed, json_type_object)) return NotJson(text, true);
    const int32_t map = JsonDecode_NewMap(parsed);
    json_object_put(parsed);
    return map;
  }
  if (head == '[' && tail == ']') {
    // The array stands alone: only white space and comments may follow it.
    JsonTokener tokener;
    json_object* parsed = JsonTokenerUtf8(&tokener, text, -1);
    // Parsing must have stopped at the end mark of the text. In "[1] [2]" the outer characters
    // fit, but the parser stops after the first array, so the whole is kept as text.
    const bool whole = tokener.error == JSON_TOKENER_SUCCESS && text[tokener.position] == '\0';
    if (!whole || !json_object_is_type(parsed, json_type_array)) {
      // The first array may have been parsed even though the text is rejected, so it is released
      // here; json_object_put accepts null.
      json_object_put(parsed);
      return NotJson(text, true);
    }
    // The list and the map around it are made under one lock. The wrapping lets json_decode return
    // a map index for arrays as well.
    DsLock lock;
    const int32_t list = JsonDecode_NewList(parsed, nullptr);
    json_object_put(parsed);
    return DefaultMap(MarkedIndex(list, VALUE_MARK_LIST));
  }
  return NotJson(text, false);
}

void F_JsonEncode(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // A string with no text unless the map exists.
  Value_Free(result);
  *result = g_DsUndefined;
  result->kind = VALUE_STRING;
  result->str = nullptr;
  std::string text;
  if (MapText(BuiltinArgs(argc, args).Index(0), &text)) Value_SetString(result, text.c_str());
}

void F_JsonDecode(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const SValue* given = a.Value(0);
  const char* text = Value_Kind(given) == VALUE_STRING ? Value_GetText(given) : nullptr;
  int32_t map;
  if (text != nullptr) {
    map = DecodeText(text);
  } else {
    // A number is kept as its text with two decimals.
    char number[400];
    // The number 3 is kept as the text "3.00". Even the largest double, with 309 digits before the
    // point, fits the buffer.
    std::snprintf(number, sizeof number, "%.2f", a.Real(0));
    map = DefaultMap(StringValue(number));
  }
  DsOut_SetNumber(result, map);
}

constexpr SBuiltinRow kJsonRows[] = {
    {"json_encode", &F_JsonEncode, 1, 0},
    {"json_decode", &F_JsonDecode, 1, 0},
};

}  // namespace

void Json_InitFunctions() { Function_AddRows(kJsonRows); }
