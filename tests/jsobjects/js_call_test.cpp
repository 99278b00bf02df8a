// Calls of function objects from native code: script functions with their
// padding and Arguments object, natives, bound this, script constructors,
// getters and setters of every kind, and the profiler.
#include "jsobjects/js_call.h"

#include <string>
#include <utility>
#include <vector>

#include "core/builtin_registry.h"
#include "core/instance_link.h"
#include "core/vm/vm_exec.h"
#include "core/vm_harness.h"
#include "js_fixture.h"
#include "jsobjects/js_internal.h"
#include "support/fake_net.h"

namespace {

// Runs function objects through the library's call, construct and accessor entries and checks what
// the called body saw. The natives Look and NativeSelf write their view of the call into the
// static fields of Seen, and the tests read those fields after the call has returned. Nothing
// resets the fields between tests, so an expectation on them means something only after a call
// that writes them again. Script bodies are short instruction texts assembled by VMHarness; the
// natives they name are registered with Function_Add first, and such tests end with
// Function_FreeAll.
struct Seen {
  static inline int32_t argumentCount = -1;
  static inline VXObjectBase* self = nullptr;
  static inline VXObjectBase* arguments = nullptr;
};

// "look": what the calling body sees of its call.
void Look(SValue* result, CInstance* self, CInstance*, int, SValue*) {
  // The count comes from the VM's global, not from this native's own argc: the bodies call look
  // with argc=0, so argc would say 0 whatever the body had received.
  Seen::argumentCount = g_VMArgumentCount;
  Seen::self = reinterpret_cast<VXObjectBase*>(self);
  // The Arguments object is read from slot 0 of the running body's locals. Without a running
  // context, locals or slots the field becomes null, so no pointer from an earlier call is left in
  // it.
  VXObjectBase* locals = g_VMCurrent != nullptr ? g_VMCurrent->locals : nullptr;
  Seen::arguments = locals != nullptr && locals->m_slots != nullptr ? JS_ObjectOf(&locals->m_slots[0]) : nullptr;
  JS_SetNumber(result, 0);
}

// Unlike Look, this native is the called function itself, so its own argc is the number of
// arguments passed. It returns 1, which the tests see as "n:1".
void NativeSelf(SValue* result, CInstance* self, CInstance*, int argc, SValue*) {
  Seen::self = reinterpret_cast<VXObjectBase*>(self);
  Seen::argumentCount = argc;
  Value_Free(result);
  JS_SetNumber(result, 1);
}

// A script function object over a code body.
CScriptRef* ScriptFunction(CCode* code, int32_t length) {
  // The function is made without a native routine; the code body set afterwards is what there is
  // to run. The construct routine is set as well, since the function is made by the helper for
  // natives.
  CScriptRef* function = JS_NewNativeFunction(nullptr, length, false);
  function->m_code = code;
  function->m_construct = &JS_ConstructScriptFunction;
  return function;
}

// Takes over the arguments: each is freed after the call, so callers pass fresh values and must
// not use them again. The result is turned into text before it is freed, because a string result
// would be gone afterwards.
std::string Call(VXObjectBase* self, VXObjectBase* function, std::vector<SValue> args = {}) {
  SValue out = Undefined();
  EXPECT_EQ(JS_CallFunction(self, &out, function, static_cast<int>(args.size()), args.data()), JS_CALL_DONE);
  std::string text = Show(out);
  Value_Free(&out);
  for (SValue& arg : args) Value_Free(&arg);
  return text;
}

}  // namespace

// Three parameters declared, one passed: the body sees three arguments, its
// Arguments object says one was passed but holds three elements.
TEST(JSCalls, ScriptFunctionsArePaddedToTheirDeclaredLength) {
  ScriptLibrary library;
  Function_Add("look", &Look, 0, 0);
  VMHarness vm;
  // The body reports its call through look, drops that result and returns its third argument. With
  // one argument passed, arg.2 exists only through padding and gives "undefined"; with 1, 2, 3, 4
  // passed it gives "n:3".
  CCode* body = vm.Body(".arguments 3\n.flags 1\ncall.i look(argc=0)\npopz.v\npush.v arg.2\nret.v");
  CScriptRef* function = ScriptFunction(body, 3);
  // The flag is global, so the old value is kept and put back right after the call; otherwise
  // later tests would run with the collector switched on.
  const bool collector = g_GcEnabled;
  g_GcEnabled = true;  // the run hands its Arguments object to the body's locals
  EXPECT_EQ(Call(nullptr, function, {Str("a")}), "undefined");
  g_GcEnabled = collector;
  EXPECT_EQ(Seen::argumentCount, 3);
  ASSERT_NE(Seen::arguments, nullptr);
  EXPECT_STREQ(Seen::arguments->m_className, "Arguments");
  EXPECT_EQ(GetText(Seen::arguments, "length"), "n:1");
  // The two counts differ on purpose: "length" tells the one argument passed, while the element
  // store has the three slots the body may read.
  EXPECT_EQ(JS_ElementStore(Seen::arguments)->m_slotCount, 3);
  EXPECT_EQ(GetText(Seen::arguments, "0"), "s:a");
  EXPECT_EQ(GetText(Seen::arguments, "2"), "undefined");
  SValue callee;
  JS_GetProperty(Seen::arguments, &callee, "callee");
  EXPECT_EQ(callee.obj, function);
  EXPECT_EQ(callee.flags, JS_ATTRS_HIDDEN);
  // More arguments than declared are all passed.
  EXPECT_EQ(Call(nullptr, function, {Num(1), Num(2), Num(3), Num(4)}), "n:3");
  EXPECT_EQ(Seen::argumentCount, 4);
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  Function_FreeAll();
}

TEST(JSCalls, StrictArgumentsHaveNoCallee) {
  ScriptLibrary library;
  CScriptRef* function = library.Native(nullptr, 0);
  SValue args[] = {Num(1)};
  // The last argument of JS_CreateArgumentsObject selects the strict form, the only difference
  // from an ordinary Arguments object that matters here.
  SValue strict;
  JS_CreateArgumentsObject(&strict, function, 1, args, true);
  SValue callee;
  JS_GetProperty(strict.obj, &callee, "callee");
  // "unset" is not "undefined": the property is absent, not present with an undefined value.
  EXPECT_EQ(Show(callee), "unset");
  EXPECT_EQ(GetText(strict.obj, "length"), "n:1");
  SValue length;
  JS_GetOwnProperty(strict.obj, &length, "length");
  EXPECT_EQ(length.flags, JS_ATTRS_HIDDEN);
}

TEST(JSCalls, BoundThisWinsForNativesAndScripts) {
  ScriptLibrary library;
  Function_Add("look", &Look, 0, 0);
  VMHarness vm;
  VXObjectBase* passed = library.Object();
  VXObjectBase* bound = library.Object();
  CScriptRef* native = library.Native(&NativeSelf);
  EXPECT_EQ(Call(passed, native, {Num(1), Num(2)}), "n:1");
  EXPECT_EQ(Seen::self, passed);
  EXPECT_EQ(Seen::argumentCount, 2);
  // The same function object is called before and after this line, so the bound object alone
  // explains why Seen::self changes from passed to bound.
  native->m_boundSelf = Obj(bound);
  Call(passed, native);
  EXPECT_EQ(Seen::self, bound);
  // A script body hands its own this on to look, so Seen::self shows which object the body ran
  // with.
  CScriptRef* script = ScriptFunction(vm.Body("call.i look(argc=0)\nret.v"), 0);
  script->m_boundSelf = Obj(bound);
  Call(passed, script);
  EXPECT_EQ(Seen::self, bound);
  Function_FreeAll();
}

// `new` on a script function: a new object runs the body as this; its
// prototype is the object at the function's key 0, or none; whatever the
// body returns, the result is the new object.
TEST(JSCalls, ScriptConstructorsMakeTheirOwnObject) {
  ScriptLibrary library;
  Function_Add("look", &Look, 0, 0);
  Function_Add(
      "another",
      [](SValue* result, CInstance*, CInstance*, int, SValue*) {
        Value_Free(result);
        JS_NewStandardObject(result);
      },
      0, 0);
  VMHarness vm;
  // The body returns the new object made by another, not its this. If the constructor used the
  // returned value, made.obj would differ from the object look recorded.
  CScriptRef* function = ScriptFunction(vm.Body("call.i look(argc=0)\npopz.v\ncall.i another(argc=0)\nret.v"), 0);
  // Starting from a number makes the object check below prove that the constructor wrote its
  // result.
  SValue made = Num(0);
  JS_ConstructScriptFunction(&made, function, nullptr, 0, nullptr);
  ASSERT_NE(JS_ObjectOf(&made), nullptr);
  EXPECT_EQ(Seen::self, made.obj) << "the body ran with the new object as this";
  EXPECT_EQ(made.obj->m_prototype, nullptr) << "key 0 holds no object";
  VXObjectBase* prototype = library.Object();
  // Set between two constructions of the same function: the first object has no prototype, the
  // second takes this one, so the key is read at each construction.
  JS_SetObjectAtKey(function, JS_KEY_PROTOTYPE, prototype, JS_ATTRS_HIDDEN);
  JS_ConstructScriptFunction(&made, function, nullptr, 0, nullptr);
  EXPECT_EQ(made.obj->m_prototype, prototype);
  EXPECT_EQ(Seen::self, made.obj);
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  Function_FreeAll();
}

namespace {

struct Variable {
  static inline double stored = 0;
};

// Adding the index to 100 makes it visible in the result: index 0 reads as 100, and any other
// index would give another number.
bool ReadVariable(CInstance*, int32_t index, SValue* out) {
  JS_SetNumber(out, 100 + index);
  return true;
}

bool WriteVariable(CInstance*, int32_t, SValue* value) {
  Variable::stored = value->real;
  return true;
}

// A function object for a built-in variable's routine.
CScriptRef* VariableFunction(void* routine) {
  CScriptRef* function = JS_NewNativeFunction(nullptr, 0, false);
  // The routine is stored as a pointer property and the function has no native routine of its own,
  // so an accessor call has to find it under this name.
  function->AddPtr("[[Call_Cpp_Builtin]]", routine, 0);
  return function;
}

}  // namespace

TEST(JSCalls, GettersAndSettersOfEveryKind) {
  ScriptLibrary library;
  Function_Add("look", &Look, 0, 0);
  VMHarness vm;
  VXObjectBase* object = library.Object();
  // A script getter runs with the object as this.
  VXObjectBase* scripted = JS_NewAccessorRecord();
  // Index 0 of an accessor record is the getter and index 1 the setter. This body drops look's
  // result and returns 7 converted to a value.
  JS_SetAccessorFunction(scripted, 0,
                         ScriptFunction(vm.Body("call.i look(argc=0)\npopz.v\npush.i 7\nconv.i.v\nret.v"), 0));
  SValue accessor = Obj(scripted);
  SValue out = Undefined();
  JS_CallGetter(object, &out, &accessor);
  EXPECT_EQ(Show(out), "n:7");
  EXPECT_EQ(Seen::self, object);
  // Built-in variable routines get index 0.
  VXObjectBase* variable = JS_NewAccessorRecord();
  JS_SetAccessorFunction(variable, 0, VariableFunction(reinterpret_cast<void*>(&ReadVariable)));
  JS_SetAccessorFunction(variable, 1, VariableFunction(reinterpret_cast<void*>(&WriteVariable)));
  accessor = Obj(variable);
  JS_CallGetter(object, &out, &accessor);
  EXPECT_EQ(Show(out), "n:100");
  SValue nine = Num(9);
  JS_CallSetter(object, &nine, &accessor);
  EXPECT_EQ(Variable::stored, 9.0);
  // No getter gives undefined, no setter is ignored, no accessor does nothing.
  accessor = Obj(JS_NewAccessorRecord());
  // A 5 beforehand tells the two cases apart: a record without a getter overwrites it with
  // undefined, while an object that is no accessor record leaves it as it was.
  out = Num(5);
  JS_CallGetter(object, &out, &accessor);
  EXPECT_EQ(Show(out), "undefined");
  JS_CallSetter(object, &nine, &accessor);
  SValue notAccessor = Obj(library.Object());
  out = Num(5);
  JS_CallGetter(object, &out, &notAccessor);
  EXPECT_EQ(Show(out), "n:5");
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  Function_FreeAll();
}

TEST(JSCalls, OnlyFunctionsAreCalled) {
  ScriptLibrary library;
  SValue number = Num(1);
  SValue text = Str("f");
  SValue object = Obj(library.Object());
  SValue out = Undefined();
  // A number, a string and a plain object are all refused by return code; being an object is not
  // enough to be called.
  for (SValue* value : {&number, &text, &object})
    EXPECT_EQ(JS_CallIfFunction(nullptr, &out, value, 0, nullptr), JS_CALL_NOT_A_FUNCTION) << Show(*value);
  SValue function = Obj(library.Native(&NativeSelf));
  EXPECT_EQ(JS_CallIfFunction(nullptr, &out, &function, 0, nullptr), JS_CALL_DONE);
  EXPECT_EQ(Show(out), "n:1");
  Value_Free(&text);
}

TEST(JSCalls, ScriptCallsAreProfiledAsKindOne) {
  ScriptLibrary library;
  VMHarness vm;
  // Static, because the lambda below has no captures and can reach only variables of static
  // storage. It is cleared so that a repeated run in one process starts empty.
  static std::vector<std::pair<int32_t, int32_t>> samples;
  samples.clear();
  FakeProfilerScope profiler;
  FakeNet_Profiler().begin = [](int32_t kind, int32_t index) { samples.emplace_back(kind, index); };
  CCode* body = vm.Body("push.i 1\nconv.i.v\nret.v");
  EXPECT_EQ(Call(nullptr, ScriptFunction(body, 0)), "n:1");
  ASSERT_EQ(samples.size(), 1u);
  // The profiler gets kind 1 and the body's code index, and one end for the one begin.
  EXPECT_EQ(samples[0], std::make_pair(1, body->m_codeIndex));
  EXPECT_EQ(FakeNet_Profiler().ends, 1);
}
