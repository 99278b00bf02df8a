// Enumeration of a script object's properties, the small name/value pair
// list the Object built-ins collect into, and the bridge between script
// objects and json-c objects.
//
// A property iterator walks its object's variable map in the map's storage
// order, then the elements of an Array's or Arguments object's element
// store ("0", "1", ...), then, when its walk-prototypes byte is set, the
// prototype chain (each level through a child iterator of its own). Names
// in double brackets ("[[BoundArgs]]") are skipped unless asked for; with
// filter 1 only enumerable properties are listed; deleted properties and
// holes never are. A name met again on a prototype is listed only when the
// object the enumeration began on sees that very cell (same kind and
// payload): so a prototype's property shadowed by an own one is hidden,
// while an equal value on two levels is listed twice.
//
// An iterator holds no references: its object must stay alive while it is
// used. Main thread only.
#pragma once

#include <cstdint>

#include "core/object_model.h"
#include "core/value.h"

struct json_object;

struct JS_PropertyIterator {
  VXObjectBase* object = nullptr;  // whose own properties are walked
  int32_t state = 2;               // 0 map entries, 1 elements, 2 own properties done
  int32_t index = 0;               // map position or element index
  uint32_t filter = 0;             // 1: enumerable only
  uint8_t walkPrototypes = 0;
  uint8_t includeInternal = 0;
  VXObjectBase* origin = nullptr;  // a prototype level: where the enumeration began
  JS_PropertyIterator* child = nullptr;

  JS_PropertyIterator() = default;
  ~JS_PropertyIterator() { delete child; }
  JS_PropertyIterator(const JS_PropertyIterator&) = delete;
  JS_PropertyIterator& operator=(const JS_PropertyIterator&) = delete;
};

// Starts over on the object (bytes cleared, no origin, no child); an object
// without a variable map or without slots has no own properties.
void JS_PropertyIterator_Init(JS_PropertyIterator* it, VXObjectBase* object, uint32_t filter);
void JS_PropertyIterator_InitEnumerable(JS_PropertyIterator* it, VXObjectBase* object);
// The next own entry, unfiltered: name becomes a new string value (the
// empty text when the elements are exhausted at once), cell a plain copy
// of the property's cell (left as given when there is none).
void JS_PropertyIterator_NextRaw(JS_PropertyIterator* it, SValue* name, SValue* cell);
// True with the next listed name in name (a new string value the caller
// frees); false at the end (name undefined).
bool JS_PropertyIterator_Next(JS_PropertyIterator* it, SValue* name);

// Name/value pairs: nodes of a singly linked list. Ownership modes: 0 the
// list frees nothing, 1 values freed and nodes deleted, 2 nodes deleted
// without touching the values, 3 values and nodes freed.
struct JS_PropertyPair {
  SValue name;
  SValue value;
  JS_PropertyPair* next = nullptr;
};
struct JS_PropertyPairList {
  JS_PropertyPair* first = nullptr;
  int32_t count = 0;
  int32_t ownership = 1;
};
// Appends a node holding the two values as they are (the list takes them
// over); the node.
JS_PropertyPair* JS_PropertyPairList_Append(JS_PropertyPairList* list, const SValue* name, const SValue* value);
// Releases both values of the node; they become undefined.
void JS_PropertyPair_Free(JS_PropertyPair* pair);
void JS_PropertyPairList_Clear(JS_PropertyPairList* list, int32_t ownership);
void JS_PropertyPairList_Destroy(JS_PropertyPairList* list);

// A new json-c object of the object's enumerable own properties (getters are
// not called: an accessor gives the encoding of its accessor record, an
// empty object); an empty one for anything that is no object.
json_object* JS_ObjectToJson(const SValue* value);
// out (holding nothing to free) becomes a new plain object with a property
// (attributes 7) per member of the json-c object, in member order.
void JS_ObjectFromJson(json_object* object, SValue* out);
// A json-c value as a script value: null undefined, booleans 1 and 0,
// numbers, strings, objects through JS_ObjectFromJson, arrays as Array
// objects (elements attributes 6).
void JS_JsonToValue(json_object* json, SValue* out);

// The core's enumeration entry (core/object_link.h): the
// enumerable own properties, the cursor a position (0 at the start); name
// is the library's text (valid until the next call), value a counted copy
// of the cell.
bool JS_NextOwnProperty(VXObjectBase* object, int32_t* cursor, const char** name, SValue* value);
