// The operators translated code calls and the function objects: typeof,
// new, instanceof, delete, the literal makers, the for-in trio's misuse,
// the test hooks, Function.prototype's methods, bound functions and the
// accessors of built-in variables.
#include <string>

#include "core/builtin_registry.h"
#include "js_builtins_support.h"
#include "js_fixture.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_primitive.h"
#include "support/console_capture.h"

namespace {

// Writes the kind and payload directly, so a test can make values the other helpers have no
// function for, such as bare pointers and accessors. With the default payload a pointer kind holds
// null.
SValue Kind(uint32_t kind, int64_t payload = 0) {
  SValue value;
  value.v64 = payload;
  value.flags = 0;
  value.kind = kind;
  return value;
}

// Runs an operator: its result as text, or the pending error's text when it
// threw, or "runtime: <message>" for a reported misuse. The arguments are
// freed afterwards.
std::string RunOperator(ScriptLibrary& library, BuiltinFunction op, std::vector<SValue> args, SValue* result = nullptr) {
  // The default target starts as undefined, so an operator that writes nothing shows as "u". A
  // caller that passes its own result keeps the value and can look inside it after the call.
  SValue local = Kind(VALUE_UNDEFINED);
  SValue* out = result != nullptr ? result : &local;
  // A thrown error without a handler is reported through the same list as a misuse, so a longer
  // list reveals both. The prefix of the last message then tells which of the two it was.
  const size_t before = library.errors.messages.size();
  op(out, nullptr, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
  std::string text;
  if (library.errors.messages.size() > before) {
    const std::string& message = library.errors.messages.back();
    text = message.rfind("Unable to find a handler", 0) == 0 ? PendingText() : "runtime: " + message;
  } else {
    text = Encode(*out);
  }
  if (out == &local) Value_Free(&local);
  // Strings passed in are gone after this loop, so callers build them in the call itself and do
  // not reuse them.
  for (SValue& arg : args) Value_Free(&arg);
  return text;
}

// A native that records its this and arguments.
struct Recorder {
  // Static, so these hold the most recent call of whichever native used this function. A test has
  // to check them before it makes another call.
  static inline VXObjectBase* self = nullptr;
  static inline std::string args;
  static void Call(SValue* result, CInstance* s, CInstance*, int argc, SValue* a) {
    self = reinterpret_cast<VXObjectBase*>(s);
    // Cleared on each call, so the text lists the arguments of the last call alone, joined by
    // commas, for example "n:1,s:a".
    args.clear();
    for (int i = 0; i < argc; ++i) args += (i > 0 ? "," : "") + Encode(a[i]);
    Value_Free(result);
    // Returning the argument count lets a test see from the result alone how many arguments
    // arrived, such as "n:2" after a call with two.
    JS_SetNumber(result, argc);
  }
};

std::string Method(ScriptLibrary& library, VXObjectBase* function, const char* name, std::vector<SValue> args) {
  return CallMethod(library, function, name, std::move(args));
}

}  // namespace

TEST(JSOperators, RegistrationRows) {
  ScriptLibrary library;
  // Other rows may be registered already, so the test measures the growth and not the total.
  const int32_t before = g_BuiltinFunctionCount;
  JS_RegisterOperators();
  EXPECT_EQ(g_BuiltinFunctionCount, before + JS_OPERATOR_ROWS);
  const std::pair<const char*, int32_t> rows[] = {{"$PRINT", 1},          {"testFailed", 1},     {"@@typeof@@", 1},
                                                  {"@@try_hook@@", 2},    {"@@try_unhook@@", 0}, {"@@instanceof@@", 2},
                                                  {"@@script_ref@@", 0},  {"@@NewObject@@", 0},
                                                  {"@@ForInIteratorDelete@@", 0}};
  for (const auto& [name, count] : rows) {
    int32_t id = -1;
    ASSERT_TRUE(Function_ResolveName(name, &id)) << name;
    EXPECT_EQ(Function_Row(id)->argumentCount, count) << name;
    EXPECT_EQ(Function_Row(id)->flag, 1) << name;
  }
  int32_t fail = -1;
  int32_t error = -1;
  ASSERT_TRUE(Function_ResolveName("$FAIL", &fail));
  ASSERT_TRUE(Function_ResolveName("ERROR", &error));
  // Two names share one implementation, so a change to what one of them does also changes the
  // other.
  EXPECT_EQ(Function_Row(fail)->implementation, Function_Row(error)->implementation);
  // Empties the function table after the last row pointer has been used.
  Function_FreeAll();
}

TEST(JSOperators, Typeof) {
  ScriptLibrary library;
  // This is the runtime's own array kind, not the script array object. Typeof has no name for it,
  // nor for bare pointers and accessors.
  SValue array = Kind(VALUE_ARRAY);
  const std::pair<SValue, const char*> cases[] = {
      {Num(1), "s:number"},         {Kind(VALUE_INT32, 3), "s:number"},     {Kind(VALUE_INT64, 3), "s:number"},
      {Bool(true), "s:boolean"},    {Undefined(), "s:undefined"},           {Kind(VALUE_UNSET), "s:undefined"},
      {Null(), "s:object"},         {Obj(nullptr), "s:object"},             {Obj(library.Object()), "s:object"},
      {Obj(library.Native(&Recorder::Call)), "s:function"}, {array, "s:[[unknown]]"},
      {Kind(VALUE_PTR), "s:[[unknown]]"},  {Kind(VALUE_ACCESSOR), "s:[[unknown]]"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(RunOperator(library, &F_JS_Typeof, {value}), want) << Encode(value);
  // Kept out of the table because the argument is freed by the run, and the table's failure text
  // encodes the value after that.
  EXPECT_EQ(RunOperator(library, &F_JS_Typeof, {Str("x")}), "s:string");
}

TEST(JSOperators, NewAndItsErrors) {
  ScriptLibrary library;
  // A native made by this helper has no construct hook. It passes as an object and as a function
  // and fails at the last check.
  CScriptRef* plainFunction = library.Native(&Recorder::Call);
  const std::pair<std::vector<SValue>, const char*> cases[] = {
      {{Kind(VALUE_UNSET)}, "ReferenceError: Trying to find a constructor which does not exist"},
      {{Num(1)}, "TypeError: Trying to construct something which isn't an object"},
      {{}, "TypeError: Trying to construct something which isn't an object"},
      {{Obj(library.Object())}, "TypeError: Trying to construct something that isn't a function"},
      {{Obj(nullptr)}, "TypeError: Trying to construct something that isn't a function"},
      {{Obj(plainFunction)}, "TypeError: Trying to construct something that does not have a constructor"},
  };
  // The rows follow the order of the checks: does the value exist, is it an object, is it a
  // function, can it construct. A null object passes the second check and is stopped by the third.
  for (const auto& [args, want] : cases) EXPECT_EQ(RunOperator(library, &F_JS_New, args), want);
  // A native constructor makes a plain object; the arguments after the
  // constructor reach its hook.
  SValue made = Kind(VALUE_UNDEFINED);
  // The first argument is the constructor and is not handed on, so the array is built from 1 and
  // 2.
  EXPECT_EQ(RunOperator(library, &F_JS_New, {Obj(g_JSArrayConstructor), Num(1), Num(2)}, &made), "[n:1,n:2]");
  EXPECT_EQ(RunOperator(library, &F_JS_New, {Obj(g_JSObjectConstructor)}, &made), "o");
  EXPECT_EQ(made.obj->m_prototype, g_JSObjectPrototype);
}

TEST(JSOperators, InstanceofChecksInOrder) {
  ScriptLibrary library;
  CScriptRef* noHook = library.Native(&Recorder::Call);
  // Removing the hook from a real function leads to message (1), while an object that is no
  // function at all gives message (2).
  noHook->m_hasInstance = nullptr;
  // Has the hook but no prototype object, so the search has nothing to compare the chain with and
  // ends in a TypeError.
  CScriptRef* noPrototype = library.Native(&Recorder::Call);
  VXObjectBase* array = library.Array({1});
  const std::pair<std::vector<SValue>, const char*> cases[] = {
      {{Kind(VALUE_UNSET), Kind(VALUE_UNSET)}, "ReferenceError: lhs of instanceof does not exist"},
      {{Kind(VALUE_UNSET), Num(1)}, "ReferenceError: rhs of instanceof does not exist"},
      {{Num(1), Obj(array)}, "TypeError: Trying to look for instances of something which isn't an object"},
      {{Obj(nullptr), Obj(array)}, "b:false"},
      {{Obj(library.Object()), Obj(array)}, "TypeError: Trying to find instances of something which isn't a function (2)"},
      {{Obj(noHook), Obj(array)}, "TypeError: Trying to find instances of something which isn't a function (1)"},
      {{Obj(noPrototype), Obj(array)}, "TypeError: Left-hand side of instanceof is not an object"},
      {{Obj(g_JSArrayConstructor), Obj(array)}, "b:true"},
      {{Obj(g_JSObjectConstructor), Obj(array)}, "b:true"},
      {{Obj(g_JSArrayConstructor), Obj(library.Object())}, "b:false"},
      {{Obj(g_JSArrayConstructor), Num(3)}, "b:false"},
  };
  // The right-hand side is passed first and the value to test second. With both unset the error
  // names the left-hand side, so that one is checked first although it comes last in the
  // arguments.
  for (const auto& [args, want] : cases) EXPECT_EQ(RunOperator(library, &F_JS_InstanceOf, args), want);
}

TEST(JSOperators, LiteralsAndDelete) {
  ScriptLibrary library;
  SValue object = Kind(VALUE_UNDEFINED);
  // Arguments are taken in pairs of name and value. "k" occurs twice, and the second pair
  // overwrites the first, leaving 2.
  RunOperator(library, &F_JS_NewObject, {Str("k"), Num(1), Str("k"), Num(2)}, &object);
  ASSERT_NE(JS_ObjectOf(&object), nullptr);
  SValue cell;
  JS_GetOwnProperty(object.obj, &cell, "k");
  EXPECT_EQ(Encode(cell), "n:2");
  EXPECT_EQ(cell.flags, JS_ATTRS_ALL);
  EXPECT_EQ(object.obj->m_prototype, g_JSObjectPrototype);

  SValue array = Kind(VALUE_UNDEFINED);
  EXPECT_EQ(RunOperator(library, &F_JS_NewArray, {Num(1), Str("b"), Num(3)}, &array), "[n:1,s:b,n:3]");
  VXObjectBase* store = JS_ElementStore(array.obj);
  // Three elements are stored in a slot array with room for eight, so count and capacity differ
  // for a literal.
  EXPECT_EQ(store->m_slotCapacity, 8);
  EXPECT_EQ(store->m_slots[1].flags, JS_ATTRS_ALL);
  // The string element is released by hand. The slot must then be set to undefined, or the store
  // would go on holding a released string.
  Value_Free(&store->m_slots[1]);
  JS_SetUndefined(&store->m_slots[1]);

  SValue plain = Kind(VALUE_UNDEFINED);
  // This literal gives the runtime's own array, not a script object, so its elements are read with
  // Value_GetIndexed and not through the element store.
  EXPECT_EQ(RunOperator(library, &F_JS_NewVDLArray, {Num(4), Num(5)}, &plain), "kind:2");
  SValue element;
  ASSERT_TRUE(Value_GetIndexed(&element, &plain, 1));
  EXPECT_EQ(Encode(element), "n:5");
  Value_Free(&element);

  CScriptRef* setter = library.Native(&Recorder::Call);
  SValue record = Kind(VALUE_UNDEFINED);
  // The setter comes first and the getter second, the reverse of the slots in the record: slot 1
  // receives the setter, and the undefined getter leaves slot 0 unset.
  RunOperator(library, &F_JS_NewProperty, {Obj(setter), Undefined()}, &record);
  ASSERT_TRUE(JS_IsAccessorDescriptor(&record));
  EXPECT_TRUE(JS_IsUnset(&record.obj->m_slots[0]));
  EXPECT_EQ(record.obj->m_slots[1].kind, VALUE_ACCESSOR);
  EXPECT_EQ(record.obj->m_slots[1].obj, setter);

  // delete releases its argument in place.
  std::vector<SValue> args = {Str("gone")};
  F_JS_Delete(&element, nullptr, nullptr, 1, args.data());
  EXPECT_EQ(Encode(args[0]), "u");
  EXPECT_EQ(Encode(element), "u");
  F_JS_Delete(&element, nullptr, nullptr, 1, &plain);
  EXPECT_EQ(Encode(plain), "u");
}

TEST(JSOperators, ForInMisuseAndNothingToIterate) {
  ScriptLibrary library;
  const std::string misuse =
      "runtime: For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";
  // Starts as null so that the undefined written by the operator is visible as a change.
  SValue iterator = Kind(VALUE_NULL);
  EXPECT_EQ(RunOperator(library, &F_JS_ForInIterator, {Null()}, &iterator), "u");
  // Iterating null gives undefined in place of an iterator. The closing delete accepts that, but
  // asking for the next name is a misuse, so a loop has to test the iterator before its first
  // step.
  EXPECT_EQ(RunOperator(library, &F_JS_ForInIteratorDelete, {iterator}), "u");
  EXPECT_EQ(RunOperator(library, &F_JS_ForInIteratorGetNext, {iterator}), misuse);
  EXPECT_EQ(RunOperator(library, &F_JS_ForInIteratorDelete, {Num(1)}), misuse);
  // A primitive with no wrapper object cannot be iterated.
  CScriptRef* numberConstructor = g_JSNumberConstructor;
  // Without this constructor a number cannot be wrapped in an object, which brings out the
  // TypeError. The pointer is global, so it is saved first and put back straight after the check.
  g_JSNumberConstructor = nullptr;
  EXPECT_EQ(RunOperator(library, &F_JS_ForInIterator, {Num(1)}), "TypeError: Cannot convert argument of for-in loop to an object");
  g_JSNumberConstructor = numberConstructor;
}

TEST(JSOperators, TestHooks) {
  ScriptLibrary library;
  {
    test_support::ConsoleCapture log;
    SValue text = Str("100% done");
    // Print gets no result slot, and the percent sign comes through as it is, so the text is not
    // taken as a format string. The failure hook is held to the same rule below.
    F_JS_Print(nullptr, nullptr, nullptr, 1, &text);
    Value_Free(&text);
    EXPECT_EQ(log.text, "100% done");
  }
  EXPECT_EQ(RunOperator(library, &F_JS_Fail, {Str("50% broken")}), "runtime: 50% broken");
}

TEST(JSFunctions, PrototypeAndConstructor) {
  ScriptLibrary library;
  EXPECT_STREQ(g_JSFunctionPrototype->m_className, "[[Function]]");
  // The prototype object has toString but cannot itself be the target of it.
  EXPECT_EQ(Method(library, g_JSFunctionPrototype, "toString", {}), "e:TypeError");
  EXPECT_EQ(PendingText(), "TypeError: NoMessage");
  const std::string text = Method(library, library.Native(&Recorder::Call), "toString", {});
  // The hexadecimal part differs from run to run, so just the start and the end of the text are
  // compared.
  EXPECT_EQ(text.rfind("s:function 0x", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 5), "() {}");
  // Function, called or constructed, writes nothing.
  SValue result = Num(7);
  JS_CallFunction(nullptr, &result, g_JSFunctionConstructor, 0, nullptr);
  EXPECT_EQ(Encode(result), "n:7");
  EXPECT_EQ(RunOperator(library, &F_JS_New, {Obj(g_JSFunctionConstructor)}, &result), "n:7");
  EXPECT_EQ(JS_ObjectAtKey(g_JSFunctionConstructor, JS_KEY_PROTOTYPE), g_JSFunctionPrototype);
  EXPECT_EQ(g_GlobalObject->FindVariable("Function")->obj, g_JSFunctionConstructor);
}

TEST(JSFunctions, CallAndApplyAndTheThisRule) {
  ScriptLibrary library;
  CScriptRef* target = library.Native(&Recorder::Call);
  VXObjectBase* self = library.Object();
  // The first argument becomes this and is taken off the list, so the native sees two arguments
  // and returns 2.
  EXPECT_EQ(Method(library, target, "call", {Obj(self), Num(1), Str("a")}), "n:2");
  EXPECT_EQ(Recorder::self, self);
  EXPECT_EQ(Recorder::args, "n:1,s:a");
  for (SValue thisArg : {Undefined(), Null()}) {
    Method(library, target, "call", {thisArg});
    EXPECT_EQ(Recorder::self, g_GlobalObject);
  }
  // A number becomes its wrapper object (here a stand-in Number).
  CScriptRef* number = library.Native(&Recorder::Call);
  // The helper's natives have no construct hook, and wrapping the number needs one, so the hook is
  // set by hand.
  number->m_construct = &JS_NewStandardObject;
  g_JSNumberConstructor = number;
  Method(library, target, "call", {Num(5)});
  ASSERT_NE(Recorder::self, nullptr);
  EXPECT_NE(Recorder::self, g_GlobalObject);
  // The global must not go on pointing at this test's function.
  g_JSNumberConstructor = nullptr;

  // A null or absent argument list means no arguments. Another primitive, such as 5 below, is a
  // TypeError.
  EXPECT_EQ(Method(library, target, "apply", {Obj(self), Null()}), "n:0");
  EXPECT_EQ(Method(library, target, "apply", {Obj(self)}), "n:0");
  EXPECT_EQ(Method(library, target, "apply", {Obj(self), Num(5)}), "e:TypeError");
  EXPECT_EQ(PendingText(), "TypeError: Second argument to Function.prototype.apply is not an object");
  EXPECT_EQ(Method(library, target, "apply", {Obj(self), Obj(library.Array({4, 5, 6}))}), "n:3");
  EXPECT_EQ(Recorder::args, "n:4,n:5,n:6");
  VXObjectBase* likeArray = library.Object();
  // A length of 2.7 is cut to 2, so elements "0" and "1" are read. "1" does not exist and arrives
  // as undefined, which gives "s:x,u".
  SValue two = Num(2.7);
  JS_Put(likeArray, &two, "length", false);
  SValue first = Str("x");
  JS_Put(likeArray, &first, "0", false);
  // The object keeps its own hold on the string: it still reads as "x" in the apply below.
  Value_Free(&first);
  EXPECT_EQ(Method(library, target, "apply", {Obj(self), Obj(likeArray)}), "n:2");
  EXPECT_EQ(Recorder::args, "s:x,u");

  for (const char* name : {"call", "apply", "bind"}) {
    SValue function;
    JS_GetProperty(g_JSFunctionPrototype, &function, name);
    SValue result = Kind(VALUE_UNDEFINED);
    // The method is fetched from the prototype and run on a plain object, since a plain object
    // would not find it by name. The error text has to carry the name of the method used.
    JS_CallFunction(library.Object(), &result, function.obj, 0, nullptr);
    EXPECT_EQ(PendingText(), std::string("TypeError: Using Function.prototype.") + name + " on a non-callable object");
  }
}

TEST(JSFunctions, BoundFunctions) {
  ScriptLibrary library;
  CScriptRef* target = library.Native(&Recorder::Call, 3);
  VXObjectBase* self = library.Object();
  struct Case {
    int bound;
    const char* length;
  };
  // The length is what remains of the target's three parameters, not less than zero: 3 - 2 = 1, 3
  // - 5 gives 0, 3 - 0 = 3.
  for (const Case& c : {Case{2, "n:1"}, Case{5, "n:0"}, Case{0, "n:3"}}) {
    std::vector<SValue> args = {Obj(self)};
    for (int i = 0; i < c.bound; ++i) args.push_back(Num(i));
    SValue bound = Kind(VALUE_UNDEFINED);
    JS_Get(target, &bound, "bind");
    SValue result = Kind(VALUE_UNDEFINED);
    JS_CallFunction(target, &result, bound.obj, static_cast<int>(args.size()), args.data());
    ASSERT_EQ(Encode(result), "f");
    EXPECT_EQ(GetText(result.obj, "length"), c.length) << c.bound;
  }
  SValue bind = Kind(VALUE_UNDEFINED);
  JS_Get(target, &bind, "bind");
  SValue bound = Kind(VALUE_UNDEFINED);
  SValue args[2] = {Obj(self), Num(9)};
  JS_CallFunction(target, &bound, bind.obj, 2, args);
  SValue boundArgs;
  JS_GetProperty(bound.obj, &boundArgs, "[[BoundArgs]]");
  // The list holds the arguments after the bound this, so the 9 is in it and self is not. The
  // property has no attributes, which keeps it out of enumeration and closed to writes.
  EXPECT_EQ(Encode(boundArgs), "[n:9]");
  EXPECT_EQ(boundArgs.flags, 0u);
  // The bound this replaces the caller's.
  SValue result = Kind(VALUE_UNDEFINED);
  // Called on a different object on purpose: the recorded this must still be the one given to
  // bind.
  JS_CallFunction(library.Object(), &result, bound.obj, 0, nullptr);
  EXPECT_EQ(Recorder::self, self);
  for (const char* name : {"caller", "arguments"}) {
    EXPECT_EQ(GetText(bound.obj, name), "undefined");
    EXPECT_EQ(PendingText(), "TypeError: NoMessage") << name;
    // Cleared so that the second name cannot pass on the error the first one left pending.
    g_JSException.pending = Undefined();
  }
}

TEST(JSFunctions, BuiltinVariableAccessors) {
  ScriptLibrary library;
  // Static, so the two lambdas can use it without a capture. A lambda that captures would not
  // convert to a plain function pointer.
  static double s_value = 0.0;
  BuiltinVariableGetter get = [](CInstance*, int32_t, SValue* out) {
    JS_SetNumber(out, s_value);
    return true;
  };
  BuiltinVariableSetter set = [](CInstance*, int32_t, SValue* value) {
    s_value = Value_ToReal(value);
    return true;
  };
  VXObjectBase* object = library.Object();
  object->AddObject("score", JS_NewBuiltinAccessor(get, set), JS_ATTR_ENUMERABLE);
  // A null setter makes the variable read-only, which is why JS_CanPut refuses it below. Both
  // names share one getter, so "fps" also reads 12 after the put to "score".
  object->AddObject("fps", JS_NewBuiltinAccessor(get, nullptr), JS_ATTR_ENUMERABLE);
  SValue twelve = Num(12);
  JS_Put(object, &twelve, "score", false);
  // The put went through the setter into the variable, and the read that follows comes back
  // through the getter.
  EXPECT_EQ(s_value, 12.0);
  EXPECT_EQ(GetText(object, "score"), "n:12");
  EXPECT_EQ(GetText(object, "fps"), "n:12");
  EXPECT_FALSE(JS_CanPut(object, "fps"));
  SValue cell;
  JS_GetOwnProperty(object, &cell, "score");
  // Slot 0 holds the getter and slot 1 the setter. Each is a function object with its own length:
  // 0 for the getter, which takes nothing, and 1 for the setter, which takes the new value.
  VXObjectBase* getter = cell.obj->m_slots[0].obj;
  EXPECT_EQ(GetText(getter, "length"), "n:0");
  EXPECT_EQ(GetText(cell.obj->m_slots[1].obj, "length"), "n:1");
  EXPECT_EQ(cell.obj->m_slots[0].kind, VALUE_ACCESSOR);
}
