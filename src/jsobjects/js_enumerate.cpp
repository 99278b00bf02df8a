// Property iterators, pair lists and the json-c bridge.
#include "jsobjects/js_enumerate.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>

#include "core/variable_map.h"
#include "core/variables.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"
#include "storage/json_convert.h"

namespace {

// Only arrays and argument lists have their elements listed: any other
// object may hold an unrelated object under key 1.
VXObjectBase* ListedStore(VXObjectBase* object) {
  if (object->m_slotCount <= 1) return nullptr;
  if (!JS_HasClass(object, "Array") && !JS_HasClass(object, "Arguments")) return nullptr;
  VXObjectBase* store = JS_ElementStore(object);
  // An empty store is reported as null too, so callers have one test for "no elements to list".
  return store != nullptr && store->m_slotCount > 0 ? store : nullptr;
}

// The name of a property key: a global slot's name for the global object
// while the collector is off (its properties are keyed by global slots
// then), else the instance-variable name of the slot.
const char* NameOfKey(const VXObjectBase* object, int32_t key) {
  const char* name =
      object == g_GlobalObject && !g_GcEnabled ? Variable_GlobalNameAt(key) : Variable_InstanceNameAt(key);
  return name != nullptr ? name : "";
}

bool IsInternalName(const char* text) {
  return std::strlen(text) >= 3 && text[0] == '[' && text[1] == '[';
}

// Compares the kind and the raw 64-bit payload, which is stricter than script equality: the number
// 1 held under two different kinds counts as two cells.
bool SameCell(const SValue* a, const SValue* b) { return a->kind == b->kind && a->v64 == b->v64; }

}  // namespace

// The iterator must already be constructed, since the old child is deleted here. Both option bytes
// are cleared, so a caller that wants prototypes or internal names sets them after this call, as
// JS_PropertyIterator_Next does for a child.
void JS_PropertyIterator_Init(JS_PropertyIterator* it, VXObjectBase* object, uint32_t filter) {
  delete it->child;
  it->child = nullptr;
  it->object = object;
  it->state = 0;
  it->index = 0;
  it->filter = filter;
  it->walkPrototypes = 0;
  it->includeInternal = 0;
  it->origin = nullptr;
  // State 0 is kept only when there is a variable map to walk. Without one the walk starts at the
  // elements, or is over at once when there are none.
  if (object == nullptr || object->m_slotCount == 0) it->state = 2;
  else if (object->m_variables == nullptr) it->state = ListedStore(object) != nullptr ? 1 : 2;
}

void JS_PropertyIterator_InitEnumerable(JS_PropertyIterator* it, VXObjectBase* object) {
  JS_PropertyIterator_Init(it, object, 1);
}

// Must not be called with a null object in state 0 or 1; Init puts a null object in state 2. One
// call can pass from the map to the elements, so the first element is returned by the same call
// that finds the map exhausted.
void JS_PropertyIterator_NextRaw(JS_PropertyIterator* it, SValue* name, SValue* cell) {
  VXObjectBase* object = it->object;
  if (it->state == 0) {
    int32_t key = 0;
    SValue** entry = object->m_variables != nullptr
                         ? CVariableMap::IterateNext(object->m_variables, &it->index, &key)
                         : nullptr;
    if (entry != nullptr) {
      // An entry without a cell leaves the caller's value in place. JS_PropertyIterator_Next
      // presets it to unset and so recognises the gap.
      if (*entry != nullptr) *cell = **entry;
      Value_InitString(name, NameOfKey(object, key));
      name->flags = 0;
      return;
    }
    it->state = object->m_slotCount < 2 ? 2 : 1;
    // The index changes its meaning here from map position to element index. Without the reset, a
    // map that ended at position 3 would make the listing begin at element 3.
    it->index = 0;
  }
  if (it->state == 1) {
    // The store is looked up again on each call instead of being kept, so the bound below is the
    // current slot count if script code changed the array in between.
    VXObjectBase* store = ListedStore(object);
    if (store != nullptr && it->index < store->m_slotCount) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", it->index);
      const SValue* element = JS_FindOwnCell(store, it->index);
      if (element != nullptr) *cell = *element;
      // The end state is set together with the last element: with 3 slots, the call that returns
      // "2" already leaves state 2, so no extra call is needed to find the end.
      if (++it->index >= store->m_slotCount) it->state = 2;
      Value_InitString(name, text);
      name->flags = 0;
      return;
    }
    it->state = 2;
  }
  Value_InitString(name, "");
  name->flags = 0;
}

// Loops until an entry passes the filters or the own level is done, then hands over to the child,
// which does the same for its prototype. The first false ends the enumeration; the child is gone
// by then, and another call would build a new one.
bool JS_PropertyIterator_Next(JS_PropertyIterator* it, SValue* name) {
  JS_SetUndefined(name);
  for (;;) {
    if (it->state == 2) {
      if (it->walkPrototypes == 0) return false;
      if (it->child == nullptr) {
        VXObjectBase* prototype = it->object != nullptr ? it->object->m_prototype : nullptr;
        if (prototype == nullptr) return false;
        it->child = new JS_PropertyIterator();
        JS_PropertyIterator_Init(it->child, prototype, it->filter);
        it->child->walkPrototypes = 1;
        it->child->includeInternal = it->includeInternal;
        // The starting object is passed down unchanged: for a chain A, B, C the iterators of B and
        // C both have A as origin, so shadowing is judged from A at each depth.
        it->child->origin = it->origin != nullptr ? it->origin : it->object;
      }
      if (JS_PropertyIterator_Next(it->child, name)) return true;
      delete it->child;
      it->child = nullptr;
      return false;
    }
    SValue cell;
    JS_SetUnset(&cell);
    JS_PropertyIterator_NextRaw(it, name, &cell);
    bool skip = Value_Kind(name) != VALUE_STRING;
    if (!skip) {
      const char* text = Value_GetText(name);
      if (text == nullptr) text = "";
      // With filter 1, a cell with flags 7 passes (1 & 7 is 1) and one with flags 6 is dropped (1
      // & 6 is 0). An unset cell is dropped whatever the filter.
      skip = (it->includeInternal == 0 && IsInternalName(text)) ||
             ((it->filter & 1) != 0 && (it->filter & cell.flags) == 0) || JS_IsUnset(&cell);
      if (!skip && it->origin != nullptr) {
        SValue seen;
        SValue here;
        // If A has x = 2 over a prototype's x = 1, the origin yields 2 and this level 1, so the
        // prototype's x is skipped.
        JS_GetProperty(it->origin, &seen, text);
        JS_GetProperty(it->object, &here, text);
        skip = !SameCell(&seen, &here);
      }
    }
    if (!skip) return true;
    // The rejected name is a string of its own and has to be released before the next turn
    // overwrites it.
    Value_Free(name);
    JS_SetUndefined(name);
  }
}

// ------------------------------------------------------------ pair lists

JS_PropertyPair* JS_PropertyPairList_Append(JS_PropertyPairList* list, const SValue* name, const SValue* value) {
  auto* pair = new JS_PropertyPair();
  pair->name = *name;
  pair->value = *value;
  // Walks the links rather than the nodes, so an empty list and a tail are the same case. Order of
  // insertion is kept; each append costs a walk over the whole list.
  JS_PropertyPair** at = &list->first;
  while (*at != nullptr) at = &(*at)->next;
  *at = pair;
  ++list->count;
  return pair;
}

void JS_PropertyPair_Free(JS_PropertyPair* pair) {
  Value_Free(&pair->name);
  Value_Free(&pair->value);
  JS_SetUndefined(&pair->name);
  JS_SetUndefined(&pair->value);
}

void JS_PropertyPairList_Clear(JS_PropertyPairList* list, int32_t ownership) {
  JS_PropertyPair* pair = list->first;
  while (pair != nullptr) {
    // Read before the node may be deleted. With ownership 0 the nodes survive, still linked to
    // each other, and only the list forgets them.
    JS_PropertyPair* next = pair->next;
    if (ownership == 1 || ownership == 3) JS_PropertyPair_Free(pair);
    if (ownership != 0) delete pair;
    pair = next;
  }
  list->first = nullptr;
  list->count = 0;
}

void JS_PropertyPairList_Destroy(JS_PropertyPairList* list) { JS_PropertyPairList_Clear(list, list->ownership); }

// ------------------------------------------------------------ json-c

json_object* JS_ObjectToJson(const SValue* value) {
  json_object* json = json_object_new_object();
  VXObjectBase* object = JS_ObjectOf(value);
  if (object == nullptr) return json;
  JS_PropertyIterator it;
  JS_PropertyIterator_InitEnumerable(&it, object);
  SValue name;
  while (JS_PropertyIterator_Next(&it, &name)) {
    const char* text = Value_GetText(&name);
    SValue property;
    // The iterator yields names only, so the value is read again by name.
    JS_GetProperty(object, &property, text != nullptr ? text : "");
    JsonObject_Put(json, text != nullptr ? text : "", JsonEncode_Value(&property));
    Value_Free(&name);
  }
  return json;
}

void JS_JsonToValue(json_object* json, SValue* out) {
  JS_SetUndefined(out);
  // json-c represents JSON null as a null pointer, whose type is json_type_null, so it takes the
  // default branch. Nested containers recurse, one level of calls per level of nesting.
  switch (json_object_get_type(json)) {
    case json_type_object:
      JS_ObjectFromJson(json, out);
      return;
    case json_type_array: {
      const int32_t count = static_cast<int32_t>(json_object_array_length(json));
      JS_CreateArray(out, nullptr, nullptr, count, nullptr);
      VXObjectBase* store = JS_ElementStore(JS_ObjectOf(out));
      for (int32_t i = 0; i < count; ++i) {
        SValue element;
        JS_JsonToValue(json_object_array_get_idx(json, i), &element);
        JS_ArrayStore_Set(store, i, &element);
        Value_Free(&element);
      }
      return;
    }
    default:
      JsonDecode_Scalar(json, out);
      return;
  }
}

void JS_ObjectFromJson(json_object* json, SValue* out) {
  VXObjectBase* object = JS_NewStandardObject(out);
  // The object is made before this test, so input of another type leaves an empty plain object in
  // out, not undefined.
  if (object == nullptr || json_object_get_type(json) != json_type_object) return;
  JSContextGuard guard(object);
  json_object_object_foreach(json, key, member) {
    SValue value;
    JS_JsonToValue(member, &value);
    object->AddValue(key, &value, JS_ATTRS_ALL);
    Value_Free(&value);
  }
}

// ------------------------------------------------------------ the core's entry

namespace {

// Cursor positions: map positions below kElementCursor, element i at
// kElementCursor + i, kDoneCursor after the last.
constexpr int32_t kElementCursor = 0x40000000;
// Also lies above kElementCursor, so it has to be tested before a cursor is taken for an element
// position.
constexpr int32_t kDoneCursor = 0x7FFFFFFF;

}  // namespace

// Builds a new iterator on each call and restores its place from the cursor. For an array with two
// listed elements and no map entries, the cursor goes 0, 0x40000001, kDoneCursor, and the third
// call returns false.
bool JS_NextOwnProperty(VXObjectBase* object, int32_t* cursor, const char** name, SValue* value) {
  static char s_name[1024];
  if (object == nullptr || *cursor == kDoneCursor) return false;
  JS_PropertyIterator it;
  JS_PropertyIterator_InitEnumerable(&it, object);
  if (it.state != 2) {
    if (*cursor >= kElementCursor) {
      it.state = 1;
      it.index = *cursor - kElementCursor;
    } else {
      it.index = *cursor;
    }
  }
  SValue text;
  // May step over several unlisted entries. The cursor is stored even when nothing is found, so
  // the end is remembered.
  const bool found = JS_PropertyIterator_Next(&it, &text);
  *cursor = it.state == 2 ? kDoneCursor : it.state == 1 ? kElementCursor + it.index : it.index;
  if (!found) return false;
  std::snprintf(s_name, sizeof s_name, "%s", Value_GetText(&text) != nullptr ? Value_GetText(&text) : "");
  Value_Free(&text);
  *name = s_name;
  SValue cell;
  JS_GetOwnProperty(object, &cell, s_name);
  Value_Copy(value, &cell);
  return true;
}
