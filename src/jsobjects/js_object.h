// The script object library's object model: what a property is and the
// property operations every other part of the library and the interpreter
// use.
//
// The library adds no object type of its own. A script object is a
// VXObjectBase (core/object_model.h); a property is a 16-byte SValue cell of
// the object's variable map, keyed by the slot number that the instance-
// variable name map gives the property's name (Variable_FindOrAddSlot /
// Variable_FindSlot; the global object uses the global names instead). A
// property and an instance variable of the same name therefore share a key.
// The cell's flags word holds the attributes (JS_ATTR_*); a missing cell and
// a cell of kind unset both mean "no such property".
//
// Accessor property: the cell holds an object value whose object is an
// accessor record (object kind JS_KIND_ACCESSOR) with a slot array of two
// cells, the getter (cell 0) and the setter (cell 1), each a function object
// stored with value kind VALUE_ACCESSOR, or unset for none. A descriptor
// passed to a define operation has the same form: a data value, an accessor
// record, or unset (the generic descriptor).
//
// Internal values sit at fixed keys of the same storage: a function's
// prototype object at key 0 (JS_KEY_PROTOTYPE), the element store of an
// Array or Arguments object at key 1 (JS_KEY_ELEMENTS). They share the key
// space of named properties: the names the name map gives slots 0 and 1
// address the same cells (the interpreter reads both keys directly). Named
// internal values use names in double brackets ("[[BoundArgs]]"), which
// enumeration skips.
//
// Element store: an object whose cells 0 .. count-1 (count = its slot count)
// are the elements: an Array's store has a slot array with a capacity (its
// slot capacity); an Arguments store keeps its elements in its variable map
// with default kind undefined. A name made only of decimal digits names an
// element of such an object, its index the name read as a decimal integer.
//
// Each object may carry three hooks (get own property, delete, define own
// property). An operation uses the nearest hook: the object's own, else the
// first one found along its prototype chain, always called with the object
// the operation started from.
//
// Values handed out: JS_GetProperty, JS_DefaultGetOwnProperty and the get
// own property hooks write views (plain copies of cells, no reference
// taken; copy before keeping them, do not free them). JS_Get and
// JS_GetElement write counted copies the caller frees.
//
// Main thread only; getters, setters and the conversions they reach may run
// script code. Objects live as the object model keeps them; nothing here
// frees an object.
#pragma once

#include <cstdint>

#include "core/object_model.h"
#include "core/value.h"

// Object kinds (VXObjectBase::m_kind) as the library names them.
constexpr int JS_KIND_PLAIN = OBJECT_KIND_PLAIN;
constexpr int JS_KIND_INSTANCE = OBJECT_KIND_INSTANCE;
constexpr int JS_KIND_ACCESSOR = OBJECT_KIND_LIBRARY;
constexpr int JS_KIND_FUNCTION = OBJECT_KIND_METHOD;

// Attribute bits of a property cell's flags word.
constexpr uint32_t JS_ATTR_ENUMERABLE = VALUE_FLAG_ENUMERABLE;
constexpr uint32_t JS_ATTR_CONFIGURABLE = VALUE_FLAG_CONFIGURABLE;
constexpr uint32_t JS_ATTR_WRITABLE = VALUE_FLAG_WRITABLE;
// Properties made by assignment, argument elements.
constexpr uint32_t JS_ATTRS_ALL = 7;
// Built-in methods, "constructor", "callee", an Arguments object's "length".
constexpr uint32_t JS_ATTRS_HIDDEN = 6;

// Internal keys.
constexpr int32_t JS_KEY_PROTOTYPE = 0;
constexpr int32_t JS_KEY_ELEMENTS = 1;

// Objects whose plain pointers the library owns in ptr values (flags word
// VALUE_FLAG_OWNED): freeing the value deletes them.
using COwnedObject = IOwnedPointer;

// The prototype objects every creator links to: Object.prototype,
// Function.prototype and Array.prototype. The library's start-up builds
// them; until then they are null and new objects have no prototype.
extern VXObjectBase* g_JSObjectPrototype;
extern VXObjectBase* g_JSFunctionPrototype;
extern VXObjectBase* g_JSArrayPrototype;

// ------------------------------------------------------------ properties

// The default get own property hook: out = the own cell of the name, or
// unset. Looking the name up enters it in the name map.
void JS_DefaultGetOwnProperty(VXObjectBase* object, SValue* out, const char* name);
// The own cell through the nearest get own property hook (unset when no
// object of the chain has one).
void JS_GetOwnProperty(VXObjectBase* object, SValue* out, const char* name);
// The first cell found along the prototype chain (each object asked through
// its nearest hook), or unset. Getters are not called.
void JS_GetProperty(VXObjectBase* object, SValue* out, const char* name);
// Like JS_GetProperty, but an accessor property gives its getter's result
// (run with the object as this; undefined without a getter). Out is a
// counted copy, or unset when nothing has the name.
void JS_Get(VXObjectBase* object, SValue* out, const char* name);
// May an assignment to the name succeed: an own accessor answers whether it
// has a setter, an own data property its writable bit (an own undefined
// counts as absent); else an inherited accessor whether it has a setter,
// an inherited data property its writable bit; else (nothing inherited)
// the extensible bit.
bool JS_CanPut(VXObjectBase* object, const char* name);
// Assignment: a refused one throws TypeError "NoMessage" when throwFlag is
// set and is dropped silently otherwise; an accessor (own or inherited)
// gets its setter called; an own data property is updated through the
// Array element write, the Arguments element write or the define; a new
// name is defined with attributes 7.
void JS_Put(VXObjectBase* object, SValue* value, const char* name, bool throwFlag);
// Defines a property from a descriptor through the nearest define hook, or
// JS_DefaultDefineOwnProperty: 1 done, 0 rejected, 2 rejected and the
// caller must throw a TypeError (only with throwFlag).
int JS_DefineOwnProperty(VXObjectBase* object, const char* name, SValue* descriptor, bool throwFlag);
// The default define hook. A new property (the current one absent, or
// undefined) needs an extensible object. A non-configurable property
// accepts no configurable or newly enumerable descriptor; changing between
// data and accessor needs a configurable one (the new cell keeps the
// descriptor's writable bit and ANDs enumerable and configurable with the
// old); a non-configurable, non-writable data property accepts only the
// same value (SameValue: a bool is never the same) without writable. An
// accessor may be replaced by another accessor. Nothing changes on a
// rejection.
int JS_DefaultDefineOwnProperty(VXObjectBase* object, const char* name, SValue* descriptor, bool throwFlag);
// The default delete hook; out becomes a bool. Elements of Array and
// Arguments objects (a non-empty digit name) become undefined; a missing or
// unset property answers true; a configurable one is set unset (true); any
// other answers false, and in strict mode first throws TypeError "Trying to
// delete a non-configurable variable in a strict mode script.".
void JS_DefaultDelete(VXObjectBase* object, SValue* out, const char* name, bool strict);
// Delete through the nearest delete hook (out stays as given when no
// object of the chain has one).
void JS_Delete(VXObjectBase* object, SValue* out, const char* name, bool strict);

// SameValue: the same kind, and by kind: numbers equal as doubles (NaN
// never, +0 and -0 are), int32/int64 integers equal, texts byte for byte,
// undefined and null always, objects the same object; every other kind
// (bools included) never.
bool JS_SameValue(const SValue* a, const SValue* b);
// An object value holding an accessor record.
bool JS_IsAccessorDescriptor(const SValue* value);
// False for unset and for an accessor record.
bool JS_IsDataDescriptor(const SValue* value);
// True only for unset.
bool JS_IsGenericDescriptor(const SValue* value);
// JS_IsPrimitive (number, string, undefined, int32, int64, null, bool) is
// core/js_convert.h's.
bool JS_IsFunctionObject(const VXObjectBase* object);
// Whether the object's class name is exactly the text.
bool JS_HasClass(const VXObjectBase* object, const char* className);

// The has-instance hook of functions: 0 when the value is no object or its
// prototype chain (the value itself not included) lacks the function's
// prototype object (key 0), 1 when it has it, 2 when key 0 holds no object.
int JS_HasInstance(VXObjectBase* function, SValue* value);

// ------------------------------------------------------------ creators

// Makes out a new plain object (class "Object", prototype Object.prototype,
// the default hooks, extensible) and returns it.
VXObjectBase* JS_NewStandardObject(SValue* out);
// The same as a construct hook (the default of native constructors): the
// result becomes a new plain object and nothing else happens.
void JS_NewStandardObject(SValue* result, VXObjectBase* function, CInstance* other, int argc, SValue* args);
// Dresses an object made elsewhere as a plain object of the class (the
// prototype, hooks and extensible bit of JS_NewStandardObject).
void JS_InitStandardObject(VXObjectBase* object, const char* className, VXObjectBase* prototype);
// A new native function object (class "Function", prototype
// Function.prototype, the default hooks, has-instance JS_HasInstance,
// construct hook JS_NewStandardObject when asked for) whose "length" is the
// number with attributes 0.
CScriptRef* JS_NewNativeFunction(BuiltinFunction function, int32_t length, bool constructor);
// A new accessor record whose getter and setter are native functions of
// length 0 (a null routine leaves its side unset).
VXObjectBase* JS_NewNativeAccessor(BuiltinFunction getter, BuiltinFunction setter);
// An empty accessor record (both cells unset).
VXObjectBase* JS_NewAccessorRecord();
// Stores a function object as the getter (index 0) or setter (1) of an
// accessor record.
void JS_SetAccessorFunction(VXObjectBase* record, int index, VXObjectBase* function);

// The own cell of a key, without creating it (null when none).
SValue* JS_FindOwnCell(VXObjectBase* object, int32_t key);
// The object held at a key, or null.
VXObjectBase* JS_ObjectAtKey(VXObjectBase* object, int32_t key);
// Stores an object value with the attributes at a key (the old value
// released).
void JS_SetObjectAtKey(VXObjectBase* object, int32_t key, VXObjectBase* value, uint32_t flags);
// Replaces a cell's value by a copy of the source (references taken before
// the old payload is released) with the flags word given.
void JS_StoreCell(SValue* cell, const SValue* source, uint32_t flags);

// ------------------------------------------------------------ elements

// A name made only of decimal digits (the empty name included when
// emptyCounts), and its index (signed 32-bit; larger values give -1).
bool JS_IsIndexName(const char* name, bool emptyCounts, int32_t* index);
// The element store of an Array or Arguments object (key 1), or null.
VXObjectBase* JS_ElementStore(VXObjectBase* object);

// The interpreter's read of an indexed property. The base must be an object
// value (no data-structure marks). Arrays: the key (a number truncated, else
// its int32 conversion) indexes the store, an index outside 0 .. count-1
// (or an undefined key) gives undefined. Other objects: the key's text names
// an own property, which must exist. Out is a counted copy; false (nothing
// written) when the base is no object or the named property is missing.
bool JS_GetElement(SValue* base, SValue* key, SValue* out);
// Get own property hooks of Array objects (index names and the empty name
// read the element through JS_GetElement) and of Arguments objects (an
// index below the store's count reads that element).
void JS_ArrayGetOwnProperty(VXObjectBase* object, SValue* out, const char* name);
void JS_ArgumentsGetOwnProperty(VXObjectBase* object, SValue* out, const char* name);
// The Arguments element write: an index name (or the empty name) replaces
// the store's cell of that index by a copy of the value (its flags word
// included); the count does not change. Other names go to the nearest
// define hook without throwing.
void JS_PutElement(VXObjectBase* object, SValue* value, const char* name);

// A new Array object in result (class "Array", prototype Array.prototype,
// hooks JS_ArrayGetOwnProperty, JS_DefaultDelete and
// JS_Array_DefineOwnProperty, a "length" accessor, key 0 a plain object
// whose "constructor" is the array, key 1 an element store of the capacity
// with length 0); self, other and args are not used.
void JS_CreateArray(SValue* result, CInstance* self, CInstance* other, int capacity, SValue* args);
// The element write: grows the store (capacity x 3 / 2, at least index + 1;
// RangeError "Unable to resize array" and false when it cannot), raises the
// length to index + 1 when needed and stores a copy with attributes 6.
bool JS_ArrayStore_Set(VXObjectBase* store, int32_t index, const SValue* value);
// Resizes a store's slot array to exactly the capacity (new slots hold
// garbage until the caller marks them; the count is the caller's); false
// when the size does not fit 32 bits or cannot be had (nothing changed).
bool JS_ArrayStore_Resize(VXObjectBase* store, uint32_t capacity);
// The element write on an Array value for a non-negative whole number key.
bool JS_Array_PutIndex(SValue* target, SValue* key, const SValue* value);
// Define hook of Array objects: index names (and the empty name) are
// element writes (1); other names the default define.
int JS_Array_DefineOwnProperty(VXObjectBase* array, const char* name, SValue* descriptor, bool throwFlag);
// The path JS_Put takes for an own data property of an array: an element
// write for index names (and the empty name), else the nearest define
// hook without throwing.
int JS_Array_Put(VXObjectBase* array, SValue* value, const char* name);
// The "length" getter and setter of Array objects (built-in signature,
// self the array). The setter takes argument 0 as an unsigned 32-bit
// length: cells from it up to the capacity are released and set unset, the
// slot array is resized to exactly that length (new cells undefined), and
// the length becomes it.
void JS_Array_GetLength(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void JS_Array_SetLength(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// ------------------------------------------------------------ resources

// The global "resource" object: a plain object mapping the name of every
// existing object, sprite, legacy sound, sound, background, path, font,
// timeline, script, room and shader (in that order: a later kind wins a
// shared name) to its index, attributes 1; the global object gets it as
// "resource" (attributes 1). Called once by the game-data loader after the
// last chunk.
void JS_BuildResourceObject();
