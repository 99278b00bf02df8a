// JSON and the scripts' values: ds_maps and ds_lists (with their marked
// nested structures), arrays, script objects and scalars become json-c
// values and JSON text, and JSON text becomes new ds_maps and ds_lists; the
// built-ins json_encode and json_decode.
//
// Text. The printed form is fixed character for character, since scripts
// store it: objects as "{ \"a\": 1.000000, \"b\": \"x\" }" ("{ }" when
// empty), arrays as "[ 1, 2 ]" ("[ ]"), doubles with "%lf" (non-finite ones
// as null), integers in full, strings with \b \n \r \t \" \\ \/ and \u00xx
// (lower case) for the other bytes below 0x20; other bytes, UTF-8 included,
// as they are.
//
// Encoding. A number marked as a map or a list nests that structure (null
// when it names none), int32 and int64 print as integers, bools as true or
// false, other numbers as doubles, pointers as "%p" strings, arrays
// flattened row after row, undefined and other kinds as null, script
// objects member by member in the object library's order. Map members are
// named by string keys' texts, number keys cut to a 32-bit integer, and any
// other key's text form; a structure met again while it is being encoded
// prints null. json-c has no null object: "null" values are null pointers.
//
// Decoding. Objects become new maps and arrays new lists, stored as
// marked values; inner structures take their slots before the structure
// that holds them. A null member is left out, a null element is the number
// 0, booleans are 1 or 0, every number is a double.
//
// Everything that touches maps or lists holds "DsMutex".
#pragma once

#include <cstdint>
#include <string>

struct json_object;
struct SValue;
class CDS_Map;
class CDS_List;

// Adds the member with the value (its reference passes to the object); a
// member of that name is replaced and the new one stands last.
void JsonObject_Put(json_object* object, const char* name, json_object* value);

// The printed text of a value (null prints as null), appended or as a new
// string.
void JsonText_Append(std::string* out, const json_object* value);
std::string JsonText_Print(const json_object* value);

// A new json-c value (the caller releases it) or null.
json_object* JsonEncode_Value(const SValue* value);
json_object* JsonEncode_Map(const CDS_Map* map);
json_object* JsonEncode_List(const CDS_List* list);
json_object* JsonEncode_Array(const SValue* arrayValue);
// When the index names a live map: its text in a new engine-allocator copy
// at *text (the caller frees it), any text held there freed first.
// Otherwise *text is left as it is.
void DsMap_ToJsonText(int32_t index, char** text);

// A new map filled from the object's members; its index.
int32_t JsonDecode_NewMap(json_object* object);
// A new list of the array's elements (with a member name: of that member of
// the object); its index.
int32_t JsonDecode_NewList(json_object* value, const char* member);
void JsonDecode_FillMap(CDS_Map* map, json_object* object);
void JsonDecode_ArrayIntoList(CDS_List* list, json_object* array);
// out (holding nothing to free) becomes undefined for null, 1 or 0 for a
// boolean, the number of a double or an integer, a string; objects and
// arrays leave it as it is.
void JsonDecode_Scalar(json_object* value, SValue* out);
// Parses the text; -1 when it does not parse or is not an object. With a
// negative index a new map is made from it and its index returned; with
// another index that map (when it exists) is filled and the result is -1.
int32_t JsonDecode_TextToMap(const char* text, int32_t mapIndex);

// The registrar of the two rows json_encode (1) and json_decode (1), flag
// 0, of the "File.." family.
void Json_InitFunctions();
