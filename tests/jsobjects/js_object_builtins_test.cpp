// Object.prototype, the Object constructor and its statics: the case table
// of fixtures/arrays_objects.json (expected values from a JavaScript engine;
// rows with a rule hold the library's own value) and the edge cases.
#include <json-c/json.h>

#include <algorithm>
#include <memory>
#include <string>

#include "js_builtins_support.h"
#include "js_fixture.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "core/variable_map.h"
#include "core/variables.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_primitive.h"

namespace {

// Runs the Object built-ins against a live ScriptLibrary and compares the outcomes mostly as short
// encoded text: "n:1" is a number, "s:x" a string, "b:true" a boolean, "o" a plain object and
// "e:TypeError" a raised error. Define sets up properties with exact attribute flags, Static
// invokes a function found on the constructor, and SortedNames and DescriptorText turn returned
// objects into comparable values. The tests construct the library before they touch the global
// constructor and prototype pointers. Where identity or flags matter, they call through
// JS_CallFunction and inspect the resulting SValue instead of its text.
VXObjectBase* ObjectConstructor() { return g_JSObjectConstructor; }

// Success and failure both come back as text, so a call that raises can be compared like any
// other: create with the number 5 gives "e:TypeError".
std::string Static(ScriptLibrary& library, const char* name, std::vector<SValue> args) {
  return CallStatic(library, ObjectConstructor(), name, std::move(args));
}

// The names of an Array result, sorted.
std::vector<std::string> SortedNames(ScriptLibrary& library, const char* method, VXObjectBase* object) {
  SValue function;
  JS_SetUnset(&function);
  JS_Get(ObjectConstructor(), &function, method);
  SValue result;
  JS_SetUndefined(&result);
  SValue arg = Obj(object);
  JS_CallFunction(nullptr, &result, function.obj, 1, &arg);
  std::vector<std::string> names;
  // A result without an element store skips the loop and yields an empty list, which then fails
  // against a non-empty expectation rather than crashing.
  VXObjectBase* store = JS_ElementStore(JS_ObjectOf(&result));
  for (int32_t i = 0; store != nullptr && i < store->m_slotCount; ++i) {
    // Checked here so that each use of the helper also proves the returned array's elements carry
    // the full attribute set.
    EXPECT_EQ(store->m_slots[i].flags, JS_ATTRS_ALL);
    // Drops the two-character "s:" prefix, so "s:alpha" becomes "alpha".
    names.push_back(Encode(store->m_slots[i]).substr(2));
  }
  // Sorting makes the comparison independent of the map's storage order;
  // KeysFollowTheMapsStorageOrder covers the order itself.
  std::sort(names.begin(), names.end());
  (void)library;
  return names;
}

// The attributes travel in the value's flags field, so whatever flags the caller's value had are
// overwritten. The value is used up here: a string made by Str is released after the definition,
// and callers do not free it.
void Define(VXObjectBase* object, const char* name, SValue value, uint32_t flags) {
  value.flags = flags;
  ASSERT_EQ(JS_DefineOwnProperty(object, name, &value, false), 1) << name;
  Value_Free(&value);
}

// "value writable enumerable configurable" of a descriptor object.
std::string DescriptorText(VXObjectBase* descriptor) {
  SValue value;
  JS_SetUnset(&value);
  JS_Get(descriptor, &value, "value");
  std::string text = Encode(value);
  Value_Free(&value);
  for (const char* name : {"writable", "enumerable", "configurable"}) {
    JS_Get(descriptor, &value, name);
    // Anything but a true boolean prints as "false", including a field the descriptor lacks. A
    // number 3 that is only enumerable gives "n:3 false true false".
    text += std::string(" ") + (Encode(value) == "b:true" ? "true" : "false");
  }
  return text;
}

}  // namespace

// Each row builds one object from its props, applies its ops in order, and then checks the state
// queries, the two name lists and the descriptors against that final state.
TEST(JSObjectStatics, AgreeWithTheCaseTable) {
  ScriptLibrary library;
  json_object* rows = nullptr;
  ASSERT_NE(ArraysObjectsFixture(), nullptr);
  ASSERT_TRUE(json_object_object_get_ex(ArraysObjectsFixture(), "objects", &rows));
  for (size_t i = 0; i < json_object_array_length(rows); ++i) {
    json_object* row = json_object_array_get_idx(rows, i);
    VXObjectBase* object = library.Object();
    json_object* props = nullptr;
    json_object_object_get_ex(row, "props", &props);
    for (size_t p = 0; p < json_object_array_length(props); ++p) {
      json_object* prop = json_object_array_get_idx(props, p);
      auto at = [prop](size_t k) { return json_object_array_get_idx(prop, k); };
      // Elements 2, 3 and 4 of a prop become bits 1, 2 and 4 of the flags, so true, false, true
      // gives 1 | 4 = 5.
      const uint32_t flags = (json_object_get_boolean(at(2)) ? 1u : 0u) | (json_object_get_boolean(at(3)) ? 2u : 0u) |
                             (json_object_get_boolean(at(4)) ? 4u : 0u);
      // JSON strings stay strings and everything else is read as a double, so 1 and 1.0 build the
      // same property value.
      SValue value = json_object_get_type(at(1)) == json_type_string ? Str(json_object_get_string(at(1)))
                                                                       : Num(json_object_get_double(at(1)));
      Define(object, json_object_get_string(at(0)), value, flags);
    }
    json_object* ops = nullptr;
    json_object_object_get_ex(row, "ops", &ops);
    // The ops change the object in place, and each must return an object for the row to pass.
    for (size_t o = 0; o < json_object_array_length(ops); ++o)
      EXPECT_EQ(Static(library, json_object_get_string(json_object_array_get_idx(ops, o)), {Obj(object)}), "o");
    const std::string where = std::string(json_object_to_json_string(row));
    for (const char* query : {"isSealed", "isFrozen", "isExtensible"})
      EXPECT_EQ(Static(library, query, {Obj(object)}), Field(row, query)) << query << " " << where;
    for (const char* list : {"keys", "names"}) {
      json_object* want = nullptr;
      json_object_object_get_ex(row, list, &want);
      // The expected names are not sorted here, so the fixture has to list them in sorted order to
      // match SortedNames.
      std::vector<std::string> expected;
      for (size_t k = 0; k < json_object_array_length(want); ++k)
        expected.push_back(json_object_get_string(json_object_array_get_idx(want, k)));
      EXPECT_EQ(SortedNames(library, std::string(list) == "keys" ? "keys" : "getOwnPropertyNames", object), expected)
          << list << " " << where;
    }
    json_object* descriptors = nullptr;
    json_object_object_get_ex(row, "descriptors", &descriptors);
    json_object_object_foreach(descriptors, name, text) {
      SValue descriptorValue;
      JS_SetUnset(&descriptorValue);
      SValue function;
      JS_SetUnset(&function);
      JS_Get(ObjectConstructor(), &function, "getOwnPropertyDescriptor");
      // Called directly rather than through Static, because the descriptor object itself is needed
      // and Static returns only text.
      SValue args[2] = {Obj(object), Str(name)};
      JS_CallFunction(nullptr, &descriptorValue, function.obj, 2, args);
      Value_Free(&args[1]);
      // Fatal on purpose: the next line dereferences the object.
      ASSERT_NE(JS_ObjectOf(&descriptorValue), nullptr) << name;
      EXPECT_EQ(DescriptorText(descriptorValue.obj), json_object_get_string(text)) << name << " " << where;
    }
  }
  // Checked once after the loop, so an error message reported for any row fails the test.
  EXPECT_TRUE(library.errors.messages.empty()) << library.errors.Last();
}

TEST(JSObjectStatics, KeysFollowTheMapsStorageOrder) {
  ScriptLibrary library;
  VXObjectBase* object = library.Object();
  for (const char* name : {"zeta", "alpha", "mid", "beta"}) Define(object, name, Num(1), JS_ATTRS_ALL);
  std::vector<std::string> stored;
  int32_t position = 0;
  // The map yields variable keys, not names; each key is translated back to its name to build the
  // expected order.
  int32_t key = 0;
  while (CVariableMap::IterateNext(object->m_variables, &position, &key)) stored.push_back(Variable_InstanceNameAt(key));
  SValue keys;
  JS_SetUndefined(&keys);
  SValue arg = Obj(object);
  SValue function;
  JS_GetProperty(ObjectConstructor(), &function, "keys");
  JS_CallFunction(nullptr, &keys, function.obj, 1, &arg);
  std::string listed;
  // The first name opens the bracket and later ones add a comma: zeta then alpha gives
  // "[s:zeta,s:alpha", closed in the comparison below.
  for (const std::string& name : stored) listed += (listed.empty() ? "[s:" : ",s:") + name;
  EXPECT_EQ(Encode(keys), listed + "]");
}

TEST(JSObjectStatics, EdgeCases) {
  ScriptLibrary library;
  // keys against getOwnPropertyNames.
  VXObjectBase* object = library.Object();
  Define(object, "a", Num(1), JS_ATTRS_ALL);
  // A hidden property is what separates the two functions: keys leaves it out, getOwnPropertyNames
  // lists it.
  Define(object, "b", Num(2), JS_ATTRS_HIDDEN);
  EXPECT_EQ(SortedNames(library, "keys", object), (std::vector<std::string>{"a"}));
  EXPECT_EQ(SortedNames(library, "getOwnPropertyNames", object), (std::vector<std::string>{"a", "b"}));

  // create(null) and create(p, Properties).
  SValue made;
  JS_SetUndefined(&made);
  SValue function;
  JS_GetProperty(ObjectConstructor(), &function, "create");
  SValue nullArg = Null();
  JS_CallFunction(nullptr, &made, function.obj, 1, &nullArg);
  ASSERT_NE(JS_ObjectOf(&made), nullptr);
  // A null argument means no prototype at all, not a fallback to Object.prototype.
  EXPECT_EQ(made.obj->m_prototype, nullptr);
  VXObjectBase* p = library.Object();
  VXObjectBase* properties = library.Object();
  VXObjectBase* x = library.Object();
  // The descriptor for x holds only a value, so the attributes it omits must come out as false,
  // which the flags check of 0 confirms.
  Define(x, "value", Num(1), JS_ATTRS_ALL);
  Define(properties, "x", Obj(x), JS_ATTRS_ALL);
  SValue createArgs[2] = {Obj(p), Obj(properties)};
  JS_CallFunction(nullptr, &made, function.obj, 2, createArgs);
  ASSERT_NE(JS_ObjectOf(&made), nullptr);
  EXPECT_EQ(made.obj->m_prototype, p);
  SValue cell;
  JS_GetOwnProperty(made.obj, &cell, "x");
  EXPECT_EQ(Encode(cell), "n:1");
  EXPECT_EQ(cell.flags, 0u);
  // The property must land on the new object and leave the prototype passed in untouched.
  JS_GetOwnProperty(p, &cell, "x");
  EXPECT_TRUE(JS_IsUnset(&cell));
  EXPECT_EQ(Static(library, "create", {Num(5)}), "e:TypeError");

  // value together with get.
  VXObjectBase* both = library.Object();
  Define(both, "value", Num(1), JS_ATTRS_ALL);
  Define(both, "get", Obj(library.Native([](SValue*, CInstance*, CInstance*, int, SValue*) {})), JS_ATTRS_ALL);
  // A descriptor is either data or accessor, so one that holds both value and get is rejected.
  EXPECT_EQ(Static(library, "defineProperty", {Obj(library.Object()), Str("v"), Obj(both)}), "e:TypeError");
  EXPECT_EQ(PendingText(), "TypeError: NoMessage");

  // A descriptor of attributes 1 and its own attributes.
  VXObjectBase* holder = library.Object();
  Define(holder, "e", Num(3), JS_ATTR_ENUMERABLE);
  SValue descriptor;
  SValue view;
  JS_GetOwnProperty(holder, &view, "e");
  JS_FromPropertyDescriptor(&descriptor, &view);
  EXPECT_EQ(DescriptorText(descriptor.obj), "n:3 false true false");
  for (const char* name : {"value", "writable", "enumerable", "configurable"}) {
    // The descriptor's own fields carry full attributes even though the property they describe is
    // only enumerable.
    JS_GetOwnProperty(descriptor.obj, &view, name);
    EXPECT_EQ(view.flags, JS_ATTRS_ALL) << name;
  }

  // An accessor property's descriptor and back.
  VXObjectBase* accessor = library.Object();
  CScriptRef* getter = library.Native([](SValue* r, CInstance*, CInstance*, int, SValue*) { JS_SetNumber(r, 42); });
  Define(accessor, "get", Obj(getter), JS_ATTRS_ALL);
  Define(accessor, "enumerable", Bool(true), JS_ATTRS_ALL);
  VXObjectBase* target = library.Object();
  EXPECT_EQ(Static(library, "defineProperty", {Obj(target), Str("g"), Obj(accessor)}), "o");
  // Reading g runs the getter and gives its 42, while JS_GetOwnProperty below returns the accessor
  // itself.
  EXPECT_EQ(GetText(target, "g"), "n:42");
  JS_GetOwnProperty(target, &view, "g");
  EXPECT_TRUE(JS_IsAccessorDescriptor(&view));
  EXPECT_EQ(view.flags, JS_ATTR_ENUMERABLE);
  JS_FromPropertyDescriptor(&descriptor, &view);
  EXPECT_EQ(GetText(descriptor.obj, "get"), "o");
  EXPECT_EQ(GetText(descriptor.obj, "set"), "o");

  // freeze then isFrozen; preventExtensions; getPrototypeOf.
  VXObjectBase* frozen = library.Object();
  Define(frozen, "f", Num(1), JS_ATTRS_ALL);
  EXPECT_EQ(Static(library, "freeze", {Obj(frozen)}), "o");
  EXPECT_EQ(Static(library, "isFrozen", {Obj(frozen)}), "b:true");
  EXPECT_EQ(Static(library, "isSealed", {Obj(frozen)}), "b:true");
  SValue two = Num(2);
  // The write to a frozen property must leave the old value 1 in place.
  JS_Put(frozen, &two, "f", false);
  EXPECT_EQ(GetText(frozen, "f"), "n:1");
  EXPECT_EQ(Static(library, "getPrototypeOf", {Obj(frozen)}), "o");
  // A number and a missing argument are both refused; none of these functions converts a primitive
  // to an object first.
  for (const char* name : {"getPrototypeOf", "keys", "seal", "freeze", "isFrozen", "isExtensible", "preventExtensions"}) {
    EXPECT_EQ(Static(library, name, {Num(1)}), "e:TypeError") << name;
    EXPECT_EQ(Static(library, name, {}), "e:TypeError") << name;
  }
  EXPECT_EQ(Static(library, "defineProperties", {Obj(library.Object()), Num(1)}), "e:TypeError");

  // defineProperties converts every descriptor before it defines any.
  VXObjectBase* good = library.Object();
  Define(good, "value", Num(1), JS_ATTRS_ALL);
  VXObjectBase* list = library.Object();
  Define(list, "a", Obj(good), JS_ATTRS_ALL);
  // The invalid descriptor has valid neighbours, so defining while converting would leave a or c
  // on the target if either were visited before b.
  Define(list, "b", Num(5), JS_ATTRS_ALL);
  Define(list, "c", Obj(good), JS_ATTRS_ALL);
  VXObjectBase* untouched = library.Object();
  EXPECT_EQ(Static(library, "defineProperties", {Obj(untouched), Obj(list)}), "e:TypeError");
  EXPECT_EQ(PendingText(), "TypeError: NoMessage");
  EXPECT_EQ(GetText(untouched, "a"), "unset");
  EXPECT_EQ(GetText(untouched, "c"), "unset");
  // With b replaced by a valid descriptor, the same list succeeds on the same target.
  Define(list, "b", Obj(good), JS_ATTRS_ALL);
  EXPECT_EQ(Static(library, "defineProperties", {Obj(untouched), Obj(list)}), "o");
  EXPECT_EQ(GetText(untouched, "b"), "n:1");
}

TEST(JSObjectConstructor, CallAndNewForms) {
  ScriptLibrary library;
  // Reduces a call to one string: the newest error message if the call added one, "plain" for a
  // fresh ordinary object, otherwise the encoded result.
  auto call = [&](bool construct, std::vector<SValue> args) {
    SValue result;
    JS_SetUndefined(&result);
    // Messages accumulate across calls, so only growth past this count belongs to the current one.
    const size_t before = library.errors.messages.size();
    if (construct)
      F_JS_Object_construct(&result, g_JSObjectConstructor, nullptr, static_cast<int>(args.size()), args.data());
    else
      F_JS_Object_call(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    if (library.errors.messages.size() > before) return library.errors.Last();
    const bool plain = JS_ObjectOf(&result) != nullptr && result.obj->m_prototype == g_JSObjectPrototype &&
                       JS_HasClass(result.obj, "Object");
    return plain ? std::string("plain") : Encode(result);
  };
  for (bool construct : {false, true}) {
    EXPECT_EQ(call(construct, {}), "plain");
    EXPECT_EQ(call(construct, {Undefined()}), "plain");
    EXPECT_EQ(call(construct, {Null()}), "plain");
  }
  VXObjectBase* object = library.Object();
  SValue same;
  JS_SetUndefined(&same);
  SValue arg = Obj(object);
  F_JS_Object_call(&same, nullptr, nullptr, 1, &arg);
  // Identity is compared, since an object argument must be returned as it is and not copied or
  // wrapped.
  EXPECT_EQ(same.obj, object);
  SValue int64;
  int64.v64 = 5;
  int64.flags = 0;
  int64.kind = VALUE_INT64;
  EXPECT_EQ(call(false, {int64}), "Calling ToObject on an unhandled type 10");
  // Without the Number wrapper the conversion fails.
  CScriptRef* numberConstructor = g_JSNumberConstructor;
  g_JSNumberConstructor = nullptr;
  // A find result of 0 means the message starts with this text; whatever follows is left open.
  EXPECT_EQ(call(true, {Num(1)}).find("Unable to find a handler for exception TypeError: Could not convert argument"),
            0u);
  // The pointer is global, so it has to be put back before other code needs the Number wrapper.
  // The expectation above is non-fatal, so a mismatch still reaches this line.
  g_JSNumberConstructor = numberConstructor;
}

TEST(JSObjectPrototype, Methods) {
  ScriptLibrary library;
  VXObjectBase* prototype = g_JSObjectPrototype;
  EXPECT_STREQ(prototype->m_className, "[[Object]]");
  // This object ends the prototype chain.
  EXPECT_EQ(prototype->m_prototype, nullptr);
  EXPECT_EQ(g_JSFunctionPrototype->m_prototype, prototype);
  EXPECT_EQ(CallMethod(library, prototype, "toString", {}), "s:[object [[Object]]]");
  EXPECT_EQ(CallMethod(library, library.Array({1}), "valueOf", {}), "[n:1]");
  SValue objectToString;
  JS_GetProperty(prototype, &objectToString, "toString");
  SValue result;
  JS_SetUndefined(&result);
  // An array is passed as the receiver of the function taken from Object.prototype, so the text
  // depends on the receiver's class and not on any toString that arrays have themselves.
  JS_CallFunction(library.Array({}), &result, objectToString.obj, 0, nullptr);
  EXPECT_EQ(Encode(result), "s:[object Array]");
  Value_Free(&result);

  VXObjectBase* object = library.Object();
  // A property that exists but holds undefined: hasOwnProperty still reports it, while
  // propertyIsEnumerable below gives 0 despite its full attributes.
  Define(object, "u", Undefined(), JS_ATTRS_ALL);
  Define(object, "hidden", Num(1), JS_ATTRS_HIDDEN);
  EXPECT_EQ(CallMethod(library, object, "hasOwnProperty", {Str("u")}), "b:true");
  // toString is reachable only through the prototype, so it does not count as an own property.
  EXPECT_EQ(CallMethod(library, object, "hasOwnProperty", {Str("toString")}), "b:false");
  EXPECT_EQ(CallMethod(library, object, "propertyIsEnumerable", {Str("missing")}), "n:0");
  EXPECT_EQ(CallMethod(library, object, "propertyIsEnumerable", {Str("u")}), "n:0");
  EXPECT_EQ(CallMethod(library, object, "propertyIsEnumerable", {Str("hidden")}), "n:0");
  Define(object, "e", Num(1), JS_ATTRS_ALL);
  EXPECT_EQ(CallMethod(library, object, "propertyIsEnumerable", {Str("e")}), "n:1");
  EXPECT_EQ(CallMethod(library, prototype, "isPrototypeOf", {Num(5)}), "b:false");
  EXPECT_EQ(CallMethod(library, prototype, "isPrototypeOf", {Obj(object)}), "b:true");
  // An object is not on its own prototype chain.
  EXPECT_EQ(CallMethod(library, object, "isPrototypeOf", {Obj(object)}), "b:false");
  EXPECT_EQ(CallMethod(library, object, "toLocaleString", {}), "s:[object Object]");
  // Constructor, statics and lengths.
  EXPECT_EQ(GetText(g_JSObjectConstructor, "length"), "n:1");
  EXPECT_EQ(GetText(prototype, "constructor"), "o");
  SValue create;
  JS_GetProperty(g_JSObjectConstructor, &create, "create");
  EXPECT_EQ(GetText(create.obj, "length"), "n:2");
  EXPECT_EQ(create.flags, JS_ATTRS_HIDDEN);
  EXPECT_EQ(JS_ObjectAtKey(g_JSObjectConstructor, JS_KEY_PROTOTYPE), prototype);
  // The script-visible global name must lead to the very same constructor object that native code
  // holds.
  EXPECT_EQ(g_GlobalObject->FindVariable("Object")->obj, g_JSObjectConstructor);
}
