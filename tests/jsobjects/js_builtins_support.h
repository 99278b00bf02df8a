// Helpers of the built-in object tests: values written as short texts and
// read back the same way, calls of methods by name.
//
// Texts: "n:<number>" (its script text), "s:<text>", "b:true"/"b:false",
// "u" undefined, "z" null, "h" a hole (or unset), "[a,b,...]" an Array
// object, "f" a function, "o" any other object, "c:<name>" (input only) one
// of the native callbacks isEven, isPositive, double, add, descending and
// index.
#pragma once

#include <string>
#include <vector>

struct json_object;

#include "core/value.h"
#include "js_fixture.h"

std::string Encode(const SValue& value);
// The value of a text (strings are new; Array objects and callbacks are
// made in the library).
SValue Decode(ScriptLibrary& library, const std::string& text);

// Calls the method of the object's prototype chain with this = the object:
// the result as text, or "e:<ErrorName>" when the call threw.
std::string CallMethod(ScriptLibrary& library, VXObjectBase* self, const char* method, std::vector<SValue> args);
// Calls a native function value with this = null.
std::string CallStatic(ScriptLibrary& library, VXObjectBase* holder, const char* name, std::vector<SValue> args);

// The case tables of fixtures/arrays_objects.json (read once), and a text
// field of one of their rows ("" when it has none).
json_object* ArraysObjectsFixture();
std::string Field(json_object* row, const char* name);
