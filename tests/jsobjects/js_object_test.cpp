// Properties of script objects: define, put, can-put, get with accessors,
// delete, elements, has-instance and the "resource" object.
#include <cmath>
#include <cstring>
#include <string>

#include "core/js_convert.h"
#include "core/variables.h"
#include "data/object.h"
#include "js_fixture.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "support/fake_audio.h"

namespace js_object_test {

namespace {

// A property cell read directly: kind text and flags.
std::string Cell(VXObjectBase* object, const char* name) {
  // A fresh value receives the object's own property, so an inherited one shows as "unset/0". The
  // number after the slash is the sum of the attribute bits: enumerable 1, configurable 2,
  // writable 4. "n:2/4" is therefore the number 2, writable and nothing else.
  SValue own;
  JS_GetOwnProperty(object, &own, name);
  return Show(own) + "/" + std::to_string(own.flags);
}

// The attributes travel in the flags field of the value itself, which then serves as the
// descriptor. The answer is 1 when the property is stored, 0 when it is refused and 2 when it is
// refused with the throw flag on. The value is released here whatever the answer, so a caller
// passes a fresh one and does not use it again.
int Define(VXObjectBase* object, const char* name, SValue value, uint32_t flags, bool throwFlag = false) {
  value.flags = flags;
  const int result = JS_DefineOwnProperty(object, name, &value, throwFlag);
  Value_Free(&value);
  return result;
}

// What the two natives below saw last. The fields are static, so they carry over from one test to
// the next: a test that counts calls has to reset the counter first, and the other checks must
// follow their own call directly.
struct Recorded {
  static inline double lastSet = 0;
  static inline int getterCalls = 0;
  static inline VXObjectBase* self = nullptr;
};

// The result slot may already hold a value, so it is released before the number is written over
// it. The self pointer is recorded to show which object an inherited getter runs on.
void CountingGetter(SValue* result, CInstance* self, CInstance*, int, SValue*) {
  ++Recorded::getterCalls;
  Recorded::self = reinterpret_cast<VXObjectBase*>(self);
  Value_Free(result);
  JS_SetNumber(result, 42);
}

// A call without arguments leaves -1, which tells it apart from a put of 0. The real field is read
// without conversion, so the tests have to put a plain number.
void RecordingSetter(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  Recorded::self = reinterpret_cast<VXObjectBase*>(self);
  Recorded::lastSet = argc > 0 ? args[0].real : -1;
}

// Either half may be null, which gives a property that can only be read or only be written. The
// record is wrapped as an object value, and that is the form in which Define and the row table
// take an accessor.
SValue Accessor(BuiltinFunction getter, BuiltinFunction setter) { return Obj(JS_NewNativeAccessor(getter, setter)); }

}  // namespace

// Redefinition of an existing property, row by row: the current property
// (value, attributes), the new descriptor, and what the define answers.
TEST(JSProperties, RedefinitionFollowsTheAttributes) {
  ScriptLibrary library;
  const struct {
    const char* what;
    SValue current;
    uint32_t currentFlags;
    SValue next;
    uint32_t nextFlags;
    // 1 means the new descriptor was taken and 0 that it was refused. A refused row must show the
    // current value and flags unchanged in its cell.
    int answer;        // with the throw flag off
    // In the form Cell writes. In the last row the new descriptor carries 7 and the current
    // property has just configurable, 2: the AND drops enumerable and keeps 2, writable adds 4,
    // and the cell ends as "o/6".
    const char* cell;  // afterwards
  } rows[] = {
      {"same value and attributes, nothing configurable", Num(1), 0, Num(1), 0, 1, "n:1/0"},
      {"another value, not writable", Num(1), 0, Num(2), 0, 0, "n:1/0"},
      {"another value, writable", Num(1), JS_ATTR_WRITABLE, Num(2), JS_ATTR_WRITABLE, 1, "n:2/4"},
      {"made writable while not configurable", Num(1), 0, Num(1), JS_ATTR_WRITABLE, 0, "n:1/0"},
      {"made configurable", Num(1), 0, Num(1), JS_ATTR_CONFIGURABLE, 0, "n:1/0"},
      {"made enumerable", Num(1), 0, Num(1), JS_ATTR_ENUMERABLE, 0, "n:1/0"},
      {"a bool is never the same value", Bool(true), 0, Bool(true), 0, 0, "b:1/0"},
      {"configurable: anything goes", Num(1), JS_ATTR_CONFIGURABLE, Num(3), JS_ATTRS_ALL, 1, "n:3/7"},
      {"data to accessor needs configurable", Num(1), JS_ATTR_WRITABLE, Accessor(&CountingGetter, nullptr), 0, 0,
       "n:1/4"},
      {"data to accessor keeps writable, ANDs the rest", Num(1), JS_ATTR_CONFIGURABLE,
       Accessor(&CountingGetter, nullptr), JS_ATTRS_ALL, 1, "o/6"},
  };
  for (const auto& row : rows) {
    // Each row gets an object of its own, so what one row leaves behind cannot decide the answer
    // of the next.
    VXObjectBase* object = library.Object();
    SValue current = row.current;
    current.flags = row.currentFlags;
    // The property does not exist yet and the object is extensible, so this first define is
    // accepted with any attributes, even none. The row's real question is the second define.
    ASSERT_EQ(JS_DefineOwnProperty(object, "p", &current, false), 1) << row.what;
    EXPECT_EQ(Define(object, "p", row.next, row.nextFlags), row.answer) << row.what;
    EXPECT_EQ(Cell(object, "p"), row.cell) << row.what;
    Value_Free(&current);
  }
  // A rejection asked to throw answers 2 and changes nothing.
  VXObjectBase* object = library.Object();
  ASSERT_EQ(Define(object, "fixed", Num(1), 0), 1);
  // The same refusal as the row "another value, not writable", this time with the throw flag on: 2
  // takes the place of 0.
  EXPECT_EQ(Define(object, "fixed", Num(2), 0, true), 2);
  EXPECT_EQ(Cell(object, "fixed"), "n:1/0");
}

// An accessor replaced by another accessor is stored without a report.
TEST(JSProperties, AnAccessorMayReplaceAnAccessor) {
  ScriptLibrary library;
  VXObjectBase* object = library.Object();
  ASSERT_EQ(Define(object, "a", Accessor(nullptr, &RecordingSetter), JS_ATTRS_HIDDEN), 1);
  ASSERT_EQ(Define(object, "a", Accessor(&CountingGetter, nullptr), JS_ATTRS_HIDDEN), 1);
  EXPECT_TRUE(library.errors.messages.empty()) << library.errors.Last();
  // The counter is shared with the other tests, so the count of 1 below means something only after
  // this reset.
  Recorded::getterCalls = 0;
  // The first accessor had no getter, so a 42 can come just from the second one. This shows that
  // the record was really replaced and not merely accepted.
  EXPECT_EQ(GetText(object, "a"), "n:42");
  EXPECT_EQ(Recorded::getterCalls, 1);
}

// A non-extensible object takes no new property, and an own undefined
// counts as absent, so it is defined anew (and refused) too.
TEST(JSProperties, NewPropertiesNeedAnExtensibleObject) {
  ScriptLibrary library;
  VXObjectBase* object = library.Object();
  ASSERT_EQ(Define(object, "u", Undefined(), JS_ATTRS_ALL), 1);
  ASSERT_EQ(Define(object, "kept", Num(1), JS_ATTRS_ALL), 1);
  // The bit is cleared after "u" and "kept" are in place, because an object without it would
  // refuse them as new properties.
  object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  EXPECT_EQ(Define(object, "new", Num(1), JS_ATTRS_ALL, true), 2);
  // "u" was defined with all attributes, so an ordinary redefinition would pass, as it does for
  // "kept" on the next line. The 0 comes from treating the undefined value as no property at all.
  EXPECT_EQ(Define(object, "u", Num(1), JS_ATTRS_ALL), 0);
  EXPECT_EQ(Define(object, "kept", Num(2), JS_ATTRS_ALL), 1) << "existing properties stay changeable";
  EXPECT_EQ(Cell(object, "new"), "unset/0");
  EXPECT_EQ(Cell(object, "kept"), "n:2/7");
  // A get finds the undefined property (it is not unset).
  SValue found;
  JS_GetProperty(object, &found, "u");
  EXPECT_EQ(Show(found), "undefined");
}

// The parent carries one property for each outcome and the child reaches them through its
// prototype link. For accessors the presence of a setter decides, for data properties the writable
// bit, and the extensible bit counts when no property was found.
TEST(JSProperties, CanPutLooksAtOwnThenInheritedThenExtensible) {
  ScriptLibrary library;
  VXObjectBase* parent = library.Object();
  ASSERT_EQ(Define(parent, "getterOnly", Accessor(&CountingGetter, nullptr), JS_ATTRS_HIDDEN), 1);
  ASSERT_EQ(Define(parent, "withSetter", Accessor(nullptr, &RecordingSetter), JS_ATTRS_HIDDEN), 1);
  ASSERT_EQ(Define(parent, "readOnly", Num(1), 0), 1);
  ASSERT_EQ(Define(parent, "writable", Num(1), JS_ATTR_WRITABLE), 1);
  VXObjectBase* child = library.Object();
  child->m_prototype = parent;
  // Defined with no attributes on purpose. If it counted as a real property it would be read-only
  // and the answer would be false; as an absent one it falls through to the extensible bit and
  // gives true.
  ASSERT_EQ(Define(child, "ownUndefined", Undefined(), 0), 1);
  EXPECT_FALSE(JS_CanPut(child, "getterOnly"));
  EXPECT_TRUE(JS_CanPut(child, "withSetter"));
  EXPECT_FALSE(JS_CanPut(child, "readOnly"));
  EXPECT_TRUE(JS_CanPut(child, "writable"));
  EXPECT_TRUE(JS_CanPut(child, "ownUndefined")) << "an own undefined counts as absent";
  EXPECT_TRUE(JS_CanPut(child, "nothing"));
  child->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  EXPECT_TRUE(JS_CanPut(child, "writable")) << "an inherited writable property wins over the extensible bit";
  // No object on the chain has this name, so the extensible bit alone decides: the same question
  // gave true before the bit was cleared.
  EXPECT_FALSE(JS_CanPut(child, "nothing"));
}

TEST(JSProperties, PutCallsSettersUpdatesOrDefines) {
  ScriptLibrary library;
  VXObjectBase* parent = library.Object();
  ASSERT_EQ(Define(parent, "speed", Accessor(nullptr, &RecordingSetter), JS_ATTRS_HIDDEN), 1);
  ASSERT_EQ(Define(parent, "fixed", Num(1), 0), 1);
  VXObjectBase* child = library.Object();
  child->m_prototype = parent;
  SValue five = Num(5);
  JS_Put(child, &five, "speed", true);
  EXPECT_EQ(Recorded::lastSet, 5.0);
  EXPECT_EQ(Recorded::self, child) << "the setter runs with the object the put started from";
  // The setter consumed the value. A put that ends in an inherited setter must not also leave a
  // property on the child that would hide the accessor.
  EXPECT_EQ(Cell(child, "speed"), "unset/0");
  JS_Put(child, &five, "fresh", true);
  // A property created by a put gets all three attributes, 1 + 2 + 4 = 7.
  EXPECT_EQ(Cell(child, "fresh"), "n:5/7");
  ASSERT_EQ(Define(child, "hidden", Num(1), JS_ATTR_WRITABLE), 1);
  JS_Put(child, &five, "hidden", true);
  EXPECT_EQ(Cell(child, "hidden"), "n:5/4") << "an update keeps the attributes";
  // Refused: silently, or with a TypeError "NoMessage" (here unhandled).
  JS_Put(child, &five, "fixed", false);
  EXPECT_TRUE(library.errors.messages.empty());
  JS_Put(child, &five, "fixed", true);
  EXPECT_EQ(PendingText(), "TypeError: NoMessage");
  // With no handler active the thrown error is both kept as pending and reported as a runtime
  // error, so it can be checked in two places.
  EXPECT_EQ(library.errors.Last(), "Unable to find a handler for exception TypeError: NoMessage\n\n");
  EXPECT_EQ(Cell(child, "fixed"), "unset/0");
}

TEST(JSProperties, GetRunsGettersWithTheObject) {
  ScriptLibrary library;
  VXObjectBase* parent = library.Object();
  ASSERT_EQ(Define(parent, "answer", Accessor(&CountingGetter, nullptr), JS_ATTRS_HIDDEN), 1);
  ASSERT_EQ(Define(parent, "setterOnly", Accessor(nullptr, &RecordingSetter), JS_ATTRS_HIDDEN), 1);
  VXObjectBase* child = library.Object();
  child->m_prototype = parent;
  EXPECT_EQ(GetText(child, "answer"), "n:42");
  EXPECT_EQ(Recorded::self, child);
  // Two different kinds of nothing: an accessor without a getter exists and reads as undefined,
  // while a name found nowhere on the chain reads as unset.
  EXPECT_EQ(GetText(child, "setterOnly"), "undefined");
  EXPECT_EQ(GetText(child, "missing"), "unset");
  SValue raw;
  JS_GetProperty(child, &raw, "answer");
  EXPECT_TRUE(JS_IsAccessorDescriptor(&raw)) << "JS_GetProperty calls no getter";
}

// Looking a name up enters it in the name map but defines nothing.
TEST(JSProperties, LookupsAddNamesButNoProperties) {
  ScriptLibrary library;
  VXObjectBase* object = library.Object();
  ASSERT_EQ(Define(object, "x", Num(1), JS_ATTRS_ALL), 1);
  // The precondition of the test: a negative slot means the name is not in the map yet. If other
  // code had already entered it, the check after the lookup would prove nothing.
  ASSERT_LT(Variable_FindSlot(object, "neverUsedBefore"), 0);
  SValue out;
  JS_GetProperty(object, &out, "neverUsedBefore");
  EXPECT_EQ(Show(out), "unset");
  EXPECT_GE(Variable_FindSlot(object, "neverUsedBefore"), 0);
  // A slot for the name and a property under it are separate things. Code that wants to know
  // whether a property exists has to ask HasVariable, not the slot lookup.
  EXPECT_FALSE(object->HasVariable("neverUsedBefore"));
}

TEST(JSProperties, DeleteRespectsConfigurable) {
  ScriptLibrary library;
  VXObjectBase* object = library.Object();
  ASSERT_EQ(Define(object, "loose", Num(1), JS_ATTRS_ALL), 1);
  ASSERT_EQ(Define(object, "fixed", Num(1), JS_ATTR_WRITABLE), 1);
  SValue out;
  JS_Delete(object, &out, "loose", false);
  EXPECT_EQ(Show(out), "b:1");
  EXPECT_EQ(Cell(object, "loose"), "unset/0");
  // Deleting a name that was not there answers true, as a successful delete does. False is kept
  // for a property that exists and is not configurable; being writable, as "fixed" is, does not
  // help.
  JS_Delete(object, &out, "never", false);
  EXPECT_EQ(Show(out), "b:1");
  JS_Delete(object, &out, "fixed", false);
  EXPECT_EQ(Show(out), "b:0");
  EXPECT_TRUE(library.errors.messages.empty());
  // The throw flag adds the TypeError, but the result is still written as false, so the caller
  // finds a valid value in either case.
  JS_Delete(object, &out, "fixed", true);
  EXPECT_EQ(Show(out), "b:0");
  EXPECT_EQ(PendingText(), "TypeError: Trying to delete a non-configurable variable in a strict mode script.");
  // A deleted property is defined again in the same cell.
  ASSERT_EQ(Define(object, "loose", Num(2), JS_ATTRS_ALL), 1);
  EXPECT_EQ(Cell(object, "loose"), "n:2/7");
}

TEST(JSProperties, SameValueAndDescriptorKinds) {
  SValue nan = Num(NAN);
  SValue zero = Num(0.0);
  SValue minusZero = Num(-0.0);
  SValue yes = Bool(true);
  SValue undefined = Undefined();
  SValue unset;
  JS_SetUnset(&unset);
  // This comparison is the numeric one: NaN differs from itself and 0 equals -0. Bools do not
  // match even themselves, which is why the redefinition table refuses an identical bool on a
  // property without attributes.
  EXPECT_FALSE(JS_SameValue(&nan, &nan));
  EXPECT_TRUE(JS_SameValue(&zero, &minusZero));
  EXPECT_FALSE(JS_SameValue(&yes, &yes));
  EXPECT_TRUE(JS_SameValue(&undefined, &undefined));
  EXPECT_FALSE(JS_SameValue(&unset, &unset));
  EXPECT_FALSE(JS_SameValue(&zero, &undefined));
  // An unset value describes nothing and is a generic descriptor, whereas undefined is a value
  // like others and makes a data descriptor. The two must not be swapped when a descriptor is
  // built.
  EXPECT_TRUE(JS_IsGenericDescriptor(&unset));
  EXPECT_FALSE(JS_IsDataDescriptor(&unset));
  EXPECT_TRUE(JS_IsDataDescriptor(&undefined));
  EXPECT_FALSE(JS_IsPrimitive(&unset));
  EXPECT_TRUE(JS_IsPrimitive(&yes));
}

// The answer has three states: 0 for no, 1 for yes and 2 when the function has no prototype object
// to look for. Callers cannot treat it as a plain bool, since 2 would pass as true.
TEST(JSProperties, HasInstanceWalksThePrototypeChain) {
  ScriptLibrary library;
  CScriptRef* function = library.Native(nullptr);
  SValue number = Num(1);
  // The function has no prototype object at this point either, and still the answer is 0 and not
  // 2: the primitive check comes first.
  EXPECT_EQ(JS_HasInstance(function, &number), 0) << "a primitive is no instance";
  VXObjectBase* object = library.Object();
  SValue value = Obj(object);
  EXPECT_EQ(JS_HasInstance(function, &value), 2) << "key 0 holds no object";
  VXObjectBase* prototype = library.Object();
  JS_SetObjectAtKey(function, JS_KEY_PROTOTYPE, prototype, JS_ATTRS_HIDDEN);
  EXPECT_EQ(JS_HasInstance(function, &value), 0);
  VXObjectBase* middle = library.Object();
  // The chain is now object, middle, prototype. The match lies two links up, so a check of the
  // direct prototype alone would fail here.
  middle->m_prototype = prototype;
  object->m_prototype = middle;
  EXPECT_EQ(JS_HasInstance(function, &value), 1);
  SValue itself = Obj(prototype);
  // The walk starts at the value's own prototype link, so a prototype object is not an instance of
  // the function it belongs to.
  EXPECT_EQ(JS_HasInstance(function, &itself), 0) << "the value itself does not count";
}

TEST(JSProperties, NativeFunctionsAndAccessors) {
  ScriptLibrary library;
  CScriptRef* function = JS_NewNativeFunction(&CountingGetter, 3, true);
  EXPECT_EQ(function->m_prototype, g_JSFunctionPrototype);
  EXPECT_STREQ(function->m_className, "Function");
  // The declared argument count becomes the length property, with no attribute set, so scripts can
  // neither write, delete nor enumerate it.
  EXPECT_EQ(Cell(function, "length"), "n:3/0");
  EXPECT_NE(function->m_construct, nullptr);
  EXPECT_EQ(JS_NewNativeFunction(&CountingGetter, 0, false)->m_construct, nullptr);
  SValue made = Num(0);
  // The hook is called directly. The new object gets the standard object prototype, not one taken
  // from the function.
  function->m_construct(&made, function, nullptr, 0, nullptr);
  ASSERT_NE(JS_ObjectOf(&made), nullptr);
  EXPECT_STREQ(made.obj->m_className, "Object");
  EXPECT_EQ(made.obj->m_prototype, g_JSObjectPrototype);
  // Slot 0 of the record holds the getter and slot 1 the setter, both stored with the accessor
  // kind and not as ordinary objects.
  VXObjectBase* record = JS_NewNativeAccessor(&CountingGetter, &RecordingSetter);
  EXPECT_EQ(record->m_kind, JS_KIND_ACCESSOR);
  EXPECT_EQ(Value_Kind(&record->m_slots[0]), VALUE_ACCESSOR);
  EXPECT_EQ(Value_Kind(&record->m_slots[1]), VALUE_ACCESSOR);
}

// ---- elements

TEST(JSElements, ArrayReadsAndTheEmptyName) {
  ScriptLibrary library;
  VXObjectBase* array = library.Array({10, 20, 30});
  EXPECT_EQ(GetText(array, "0"), "n:10");
  EXPECT_EQ(GetText(array, "002"), "n:30") << "leading zeros do not matter";
  EXPECT_EQ(GetText(array, ""), "n:10") << "the empty name reads element 0";
  EXPECT_EQ(GetText(array, "3"), "undefined");
  EXPECT_EQ(GetText(array, "length"), "n:3");
  SValue base = Obj(array);
  SValue key = Num(-1);
  // The 7 is there to be overwritten: a call that returned true without writing the result would
  // show up in the next check.
  SValue out = Num(7);
  ASSERT_TRUE(JS_GetElement(&base, &key, &out));
  EXPECT_EQ(Show(out), "undefined") << "a negative index misses";
  // A fractional key is cut toward zero, so 1.9 reads element 1, which holds 20.
  key = Num(1.9);
  ASSERT_TRUE(JS_GetElement(&base, &key, &out));
  EXPECT_EQ(Show(out), "n:20");
  // Other objects: an own property by name, which must exist.
  VXObjectBase* object = library.Object();
  ASSERT_EQ(Define(object, "k", Num(5), JS_ATTRS_ALL), 1);
  SValue plain = Obj(object);
  SValue name = Str("k");
  ASSERT_TRUE(JS_GetElement(&plain, &name, &out));
  EXPECT_EQ(Show(out), "n:5");
  SValue missing = Str("nope");
  // On a plain object a missing name makes the call return false, while an array returns true and
  // writes undefined for a miss.
  EXPECT_FALSE(JS_GetElement(&plain, &missing, &out));
  SValue notObject = Num(1);
  EXPECT_FALSE(JS_GetElement(&notObject, &name, &out));
  Value_Free(&name);
  Value_Free(&missing);
}

TEST(JSElements, DeleteOfElementsAndOfTheEmptyName) {
  ScriptLibrary library;
  VXObjectBase* array = library.Array({1, 2, 3});
  ASSERT_EQ(Define(array, "", Num(99), JS_ATTRS_ALL), 1) << "defines element 0";
  EXPECT_EQ(GetText(array, "0"), "n:99");
  SValue out;
  JS_Delete(array, &out, "1", false);
  EXPECT_EQ(Show(out), "b:1");
  // The element is emptied but the elements after it do not move and the length stays 3.
  EXPECT_EQ(GetText(array, "1"), "undefined");
  EXPECT_EQ(GetText(array, "length"), "n:3");
  // An index past the end answers false, unlike a missing named property, for which a delete
  // answers true.
  JS_Delete(array, &out, "10", false);
  EXPECT_EQ(Show(out), "b:0");
  // Deleting the empty name deletes a named property, not element 0.
  JS_Delete(array, &out, "", false);
  EXPECT_EQ(Show(out), "b:1");
  EXPECT_EQ(GetText(array, "0"), "n:99");
}

TEST(JSElements, PutWritesElementsAndGrowsTheStore) {
  ScriptLibrary library;
  VXObjectBase* array = library.Array({});
  SValue value = Num(7);
  JS_Put(array, &value, "5", true);
  // The length is the highest written index plus one: 5 + 1 = 6.
  EXPECT_EQ(GetText(array, "length"), "n:6");
  EXPECT_EQ(GetText(array, "5"), "n:7");
  VXObjectBase* store = JS_ElementStore(array);
  // Elements written by a put get these attributes, while a named property made by a put gets all
  // of them, as "-1" shows below.
  EXPECT_EQ(store->m_slots[5].flags, JS_ATTRS_HIDDEN);
  EXPECT_EQ(Value_Kind(&store->m_slots[4]), VALUE_UNSET) << "slots below the index stay holes";
  JS_Put(array, &value, "-1", true);
  EXPECT_EQ(Cell(array, "-1"), "n:7/7") << "not an index name: a named property";
  EXPECT_EQ(GetText(array, "length"), "n:6");
}

TEST(JSElements, SettingTheLengthShrinksOrGrowsTheStore) {
  ScriptLibrary library;
  VXObjectBase* array = library.Array({1, 2, 3, 4});
  SValue zero = Num(0);
  JS_Put(array, &zero, "length", true);
  VXObjectBase* store = JS_ElementStore(array);
  // Setting the length to 0 gives up the slot array too: the capacity drops to 0 along with the
  // count.
  EXPECT_EQ(store->m_slotCount, 0);
  EXPECT_EQ(store->m_slotCapacity, 0);
  EXPECT_EQ(GetText(array, "0"), "undefined");

  VXObjectBase* empty = library.Array({});
  SValue five = Num(5);
  JS_Put(empty, &five, "length", true);
  store = JS_ElementStore(empty);
  EXPECT_EQ(GetText(empty, "length"), "n:5");
  ASSERT_EQ(store->m_slotCapacity, 5);
  // Growing through the length fills the new slots with undefined. Growing through an indexed put
  // leaves unset holes instead, so the two ways give different stores for the same length.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Value_Kind(&store->m_slots[i]), VALUE_UNDEFINED) << i;

  // A length the slot array cannot hold changes nothing.
  SValue huge = Num(4294967295.0);
  // The throw flag is off and the RangeError comes all the same: the flag governs refused puts,
  // not a size that cannot be allocated.
  JS_Put(empty, &huge, "length", false);
  EXPECT_EQ(GetText(empty, "length"), "n:5");
  EXPECT_EQ(PendingText(), "RangeError: Unable to resize array");
}

TEST(JSElements, ArgumentsElementsAndNames) {
  ScriptLibrary library;
  CScriptRef* function = library.Native(nullptr, 3);
  SValue args[] = {Num(1), Str("two")};
  SValue arguments;
  // Three parameters are declared and two arguments passed. The store has three slots, and the
  // third reads as undefined.
  JS_CreateArgumentsObject(&arguments, function, 2, args, false);
  VXObjectBase* object = arguments.obj;
  EXPECT_STREQ(object->m_className, "Arguments");
  EXPECT_EQ(GetText(object, ""), "n:1") << "the empty name reads element 0";
  EXPECT_EQ(GetText(object, "1"), "s:two");
  EXPECT_EQ(GetText(object, "2"), "undefined");
  SValue replaced = Num(9);
  replaced.flags = JS_ATTRS_ALL;
  JS_Put(object, &replaced, "1", true);
  EXPECT_EQ(GetText(object, "1"), "n:9");
  EXPECT_EQ(JS_ElementStore(object)->m_slotCount, 3) << "the count does not change";
  Value_Free(&args[1]);
}

// ---- the "resource" object

TEST(JSResources, EveryAssetByNameAndTheLaterKindWins) {
  ScriptLibrary library;
  FakeSounds sounds;
  sounds.legacy = {{0, "snd_jump"}, {1, "snd_shared"}};
  sounds.legacySlots = 2;
  sounds.audio = {{0, "snd_music"}, {2, "snd_shared"}};  // no asset 1
  sounds.audioSlots = 3;
  // Gives the resource object one entry of the object kind. Its index and name are taken from the
  // runtime, so the check does not depend on what was created before.
  const int32_t objectIndex = Object_CreateRuntime();

  // The sounds and the object must exist by now, because the entries are made from the assets
  // present during this call.
  JS_BuildResourceObject();
  SValue resource;
  JS_DefaultGetOwnProperty(g_GlobalObject, &resource, "resource");
  ASSERT_NE(JS_ObjectOf(&resource), nullptr);
  EXPECT_EQ(resource.flags, JS_ATTR_ENUMERABLE);
  VXObjectBase* resources = resource.obj;
  EXPECT_EQ(GetText(resources, "snd_jump"), "n:0");
  // "snd_shared" is number 1 among the legacy sounds and number 2 in the audio system. Both write
  // the same property, and the later write stays.
  EXPECT_EQ(GetText(resources, "snd_shared"), "n:2") << "the audio system's index wins";
  EXPECT_EQ(GetText(resources, "snd_music"), "n:0");
  EXPECT_EQ(GetText(resources, Object_GetName(objectIndex)), "n:" + std::to_string(objectIndex));
  EXPECT_EQ(Cell(resources, "snd_jump"), "n:0/1");

  // Undoes the object created above, so that it does not stay behind for other tests.
  Object_Shutdown();
}
}  // namespace js_object_test
