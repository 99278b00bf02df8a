// Objects as primitives: the order of valueOf and toString by preference
// (Date prefers text), objects in comparisons, and the failures: no
// primitive (TypeError with the side's message) and an exception on its way.
#include "jsobjects/js_primitive.h"

#include <string>

#include "core/js_convert.h"
#include "core/vm/vm_exec.h"
#include "js_fixture.h"
#include "jsobjects/js_internal.h"

namespace {

// Shared call log. The natives below each append one letter, so the string shows which methods ran
// and in what order: "os" is valueOf answering an object, then toString answering the text.
struct Methods {
  static inline std::string calls;
};

void ValueOfFive(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Methods::calls += "v";
  JS_SetNumber(result, 5);
}

void ToStringText(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Methods::calls += "s";
  // Release whatever the result cell held before the new text replaces it; the text then belongs
  // to the cell's holder, which is why Primitive frees its out.
  Value_Free(result);
  *result = Str("text");
}

// Answers the receiver itself, which is no primitive, so a conversion has to go on to the other
// method.
void ReturnsAnObject(SValue* result, CInstance* self, CInstance*, int, SValue*) {
  Methods::calls += "o";
  JS_SetObject(result, reinterpret_cast<VXObjectBase*>(self));
}

// What a throw does when a handler waits in an interpreter run.
void Unwinds(SValue*, CInstance*, CInstance*, int, SValue*) {
  Methods::calls += "t";
  // The flag is global and nothing here clears it, so a test using this native must reset it
  // before its next conversion. The result cell is left untouched.
  g_VMException.unwinding = true;
}

// An object whose valueOf and toString are the natives given (null: none).
VXObjectBase* WithMethods(ScriptLibrary& library, BuiltinFunction valueOf, BuiltinFunction toString,
                          const char* className = "Object") {
  VXObjectBase* object = library.Object();
  // The class name alone turns the object into a Date for these tests; its methods are the same as
  // a plain object's.
  object->m_className = className;
  // A null native only leaves the name off the object itself; a lookup can still find one on the
  // prototype.
  if (valueOf != nullptr) object->AddObject("valueOf", library.Native(valueOf), JS_ATTRS_HIDDEN);
  if (toString != nullptr) object->AddObject("toString", library.Native(toString), JS_ATTRS_HIDDEN);
  return object;
}

std::string Primitive(VXObjectBase* object, uint32_t preferred, int* status) {
  // Start an empty log, so that the text returned holds this conversion's calls alone.
  Methods::calls.clear();
  SValue value = Obj(object);
  SValue out = Undefined();
  *status = F_JS_ToPrimitive(&out, &value, preferred);
  // Joins value and log, as in "n:5 via v". The value must be read before out is freed.
  std::string text = Show(out) + " via " + Methods::calls;
  Value_Free(&out);
  return text;
}

}  // namespace

TEST(JSPrimitive, ThePreferenceChoosesTheFirstMethod) {
  ScriptLibrary library;
  VXObjectBase* plain = WithMethods(library, &ValueOfFive, &ToStringText);
  VXObjectBase* date = WithMethods(library, &ValueOfFive, &ToStringText, "Date");
  VXObjectBase* objectFirst = WithMethods(library, &ReturnsAnObject, &ToStringText);
  VXObjectBase* neither = WithMethods(library, &ReturnsAnObject, &ReturnsAnObject);
  VXObjectBase* none = WithMethods(library, nullptr, nullptr);
  // Without a prototype no inherited method can answer, so the conversion fails with an empty log.
  none->m_prototype = nullptr;
  const struct {
    VXObjectBase* object;
    uint32_t preferred;
    // 0 is a primitive found, 1 none found, 2 an exception on its way.
    int status;
    const char* want;
  } rows[] = {
      {plain, JS_HINT_NUMBER, 0, "n:5 via v"},
      {plain, JS_HINT_STRING, 0, "s:text via s"},
      {plain, JS_HINT_NONE, 0, "n:5 via v"},
      {plain, VALUE_INT32, 0, "n:5 via v"},
      {date, JS_HINT_NONE, 0, "s:text via s"},
      {date, JS_HINT_NUMBER, 0, "n:5 via v"},
      {objectFirst, JS_HINT_NUMBER, 0, "s:text via os"},
      {neither, JS_HINT_NUMBER, 1, "undefined via oo"},
      {none, JS_HINT_STRING, 1, "undefined via "},
  };
  for (const auto& row : rows) {
    int status = -1;
    EXPECT_EQ(Primitive(row.object, row.preferred, &status), row.want) << row.object->m_className << row.preferred;
    EXPECT_EQ(status, row.status) << row.want;
  }
  // An exception on its way stops at the first method.
  VXObjectBase* throwing = WithMethods(library, &Unwinds, &ToStringText);
  int status = -1;
  // The log has no "s", so toString was not tried although it would have given a text.
  EXPECT_EQ(Primitive(throwing, JS_HINT_NUMBER, &status), "undefined via t");
  EXPECT_EQ(status, 2);
  g_VMException.unwinding = false;
}

// Comparisons convert objects with the number preference, a Date too.
TEST(JSPrimitive, ObjectsInComparisons) {
  ScriptLibrary library;
  SValue five = Num(5);
  SValue six = Num(6);
  SValue fiveText = Str("5");
  SValue text = Str("text");
  for (const char* className : {"Object", "Date"}) {
    // valueOf gives 5 and toString "text", so each result tells which method was used.
    SValue object = Obj(WithMethods(library, &ValueOfFive, &ToStringText, className));
    SValue out = Bool(false);
    // Both the number 5 and the text "5" must equal the object, from either side.
    for (SValue* other : {&five, &fiveText}) {
      ASSERT_EQ(JS_AbstractEquals(&out, &object, other), 0);
      EXPECT_EQ(out.real, 1.0) << className << " == " << Show(*other);
      ASSERT_EQ(JS_AbstractEquals(&out, other, &object), 0);
      EXPECT_EQ(out.real, 1.0) << Show(*other) << " == " << className;
    }
    // This would be equal if the conversion had taken toString, as a Date does with no hint.
    ASSERT_EQ(JS_AbstractEquals(&out, &object, &text), 0);
    EXPECT_EQ(out.real, 0.0) << className << " is 5, not its text";
    ASSERT_EQ(JS_RelationalCompare(&out, &object, &six, true), 0);
    // Show includes the kind: the answer is the number 1, where a boolean would read "b:1".
    EXPECT_EQ(Show(out), "n:1") << className << " < 6";
  }
  Value_Free(&fiveText);
  Value_Free(&text);
}

TEST(JSPrimitive, AnObjectWithoutAPrimitiveThrowsTheSidesTypeError) {
  ScriptLibrary library;
  SValue object = Obj(WithMethods(library, &ReturnsAnObject, &ReturnsAnObject));
  SValue five = Num(5);
  SValue out = Num(0);
  EXPECT_EQ(JS_RelationalCompare(&out, &object, &five, true), 1);
  // Read the pending text straight after each failing call, before the next one raises its own
  // error.
  EXPECT_EQ(PendingText(), "TypeError: Comparison failed to convert left argument to primitive value.");
  EXPECT_EQ(JS_RelationalCompare(&out, &five, &object, true), 1);
  EXPECT_EQ(PendingText(), "TypeError: Comparison failed to convert left argument to primitive value.")
      << "one message for either side";
  EXPECT_EQ(JS_AbstractEquals(&out, &object, &five), 1);
  EXPECT_EQ(PendingText(), "TypeError: Failed to convert left-hand-side of == to a primitive.");
  EXPECT_EQ(JS_AbstractEquals(&out, &five, &object), 1);
  EXPECT_EQ(PendingText(), "TypeError: Failed to convert right-hand-side of == to a primitive.");
  // An exception during the conversion is passed on as it is.
  SValue throwing = Obj(WithMethods(library, &Unwinds, &ToStringText));
  EXPECT_EQ(JS_AbstractEquals(&out, &throwing, &five), 2);
  // Clear the flag here so that the next status of 2 comes from its own conversion.
  g_VMException.unwinding = false;
  EXPECT_EQ(JS_RelationalCompare(&out, &five, &throwing, false), 2);
  g_VMException.unwinding = false;
}

TEST(JSPrimitive, ToObjectWrapsOrRefuses) {
  ScriptLibrary library;
  VXObjectBase* object = library.Object();
  SValue value = Obj(object);
  SValue out = Undefined();
  ASSERT_EQ(F_JS_ToObject(&out, &value), 0);
  // An object comes back as the same pointer, without a wrapper.
  EXPECT_EQ(out.obj, object);
  SValue undefined = Undefined();
  SValue null = Null();
  EXPECT_EQ(F_JS_ToObject(&out, &undefined), 1);
  EXPECT_EQ(F_JS_ToObject(&out, &null), 1);
  // The wrappers' constructors make the object.
  g_JSNumberConstructor = JS_NewNativeFunction(nullptr, 1, true);
  SValue five = Num(5);
  ASSERT_EQ(F_JS_ToObject(&out, &five), 0);
  ASSERT_NE(JS_ObjectOf(&out), nullptr);
  // out was given the plain object earlier, so being non-null would not prove that a new wrapper
  // was made.
  EXPECT_NE(out.obj, object);
}
