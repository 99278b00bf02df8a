// Script exceptions run by the interpreter: bytecode bodies that call the
// exception operators (registered here under their names), the handler
// search within a run, across script calls and across nested runs, the
// unhandled report; and the Error kinds with Error.prototype.toString.
#include "jsobjects/js_exception.h"

#include <cstring>
#include <string>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/vm/vm_exec.h"
#include "core/vm_harness.h"
#include "js_fixture.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_sort.h"

namespace {

// The operators as translated code calls them, and a marker that counts
// how often the code after a throw ran.
struct Operators {
  static inline int afterThrow = 0;
  static inline CCode* inner = nullptr;

  Operators() {
    afterThrow = 0;
    Function_Add("@@try_hook@@", &F_JS_TryHook, 2, 0);
    Function_Add("@@try_unhook@@", &F_JS_TryUnhook, 0, 0);
    Function_Add("@@throw@@", &F_JS_Throw, 1, 0);
    Function_Add("@@finish_catch@@", &F_JS_FinishCatch, 0, 0);
    Function_Add("@@finish_finally@@", &F_JS_FinishFinally, 0, 0);
    Function_Add(
        "after_throw", [](SValue*, CInstance*, CInstance*, int, SValue*) { ++afterThrow; }, 0, 0);
    // Runs the inner body in a run of its own (as a built-in calling script
    // code does).
    Function_Add(
        "run_inner",
        [](SValue* result, CInstance* self, CInstance* other, int, SValue*) {
          Code_Execute(self, other, inner, result, false);
        },
        0, 0);
  }
  ~Operators() { Function_FreeAll(); }

  // The text with the operators' names (which the assembler does not take
  // as names) written as their function numbers.
  static std::string Numbered(std::string text) {
    for (const char* name : {"@@try_hook@@", "@@try_unhook@@", "@@throw@@", "@@finish_catch@@", "@@finish_finally@@"}) {
      int32_t id = -1;
      EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
      const std::string number = "#" + std::to_string(id);
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, std::strlen(name), number);
    }
    return text;
  }
};

// The byte offset at which the text's line "label:" stands (the prefix
// before it assembled on its own; immediates do not change sizes).
int32_t OffsetOf(VMHarness& vm, const std::string& text, const std::string& label) {
  const size_t at = text.find(label + ":");
  EXPECT_NE(at, std::string::npos) << label;
  CCode* prefix = vm.Body(Operators::Numbered(text.substr(0, at) + "ret.v"), "vdl_Script_prefix");
  return prefix != nullptr ? prefix->m_buffer->m_size - 4 : -1;
}

// The text with every "{label}" replaced by that label's offset.
std::string WithOffsets(VMHarness& vm, std::string text, std::initializer_list<const char*> labels) {
  std::string sized = text;
  for (const char* label : labels)
    for (size_t at; (at = sized.find(std::string("{") + label + "}")) != std::string::npos;)
      sized.replace(at, std::string(label).size() + 2, "0");
  for (const char* label : labels) {
    const std::string offset = std::to_string(OffsetOf(vm, sized, label));
    for (size_t at; (at = text.find(std::string("{") + label + "}")) != std::string::npos;)
      text.replace(at, std::string(label).size() + 2, offset);
  }
  return text;
}

std::string RunBody(VMHarness& vm, CCode* body) {
  SValue result = Undefined();
  vm.Run(body, &result);
  std::string text = Show(result);
  Value_Free(&result);
  return text;
}

// try { throw 5 } catch (e) { return e }: the thrower is the body itself
// (no call to leave), a script it calls (one call left) or one that script
// calls with an argument (two left).
const char* const kCatchBody =
    "push.i.e -1\nconv.i.v\npush.i.e {catch}\nconv.i.v\ncall.i @@try_hook@@(argc=2)\npopz.v\n"
    "THROW\n"
    "call.i after_throw(argc=0)\npopz.v\npush.i.e 99\nconv.i.v\nret.v\n"
    "catch:\ncall.i @@finish_catch@@(argc=0)\npopz.v\nret.v\n";

std::string CatchBody(const char* thrower) {
  std::string text = kCatchBody;
  text.replace(text.find("THROW"), 5, thrower);
  return text;
}

}  // namespace

TEST(JSExceptions, ACatchReceivesTheThrownValue) {
  ScriptLibrary library;
  Operators operators;
  VMHarness vm;
  vm.Script("thrower", Operators::Numbered("push.i.e 5\nconv.i.v\ncall.i @@throw@@(argc=1)\npopz.v\n"
                                           "call.i after_throw(argc=0)\npopz.v\npush.i.e 1\nconv.i.v\nret.v"));
  vm.Script("middle", ".arguments 1\ncall.i thrower(argc=0)\npopz.v\ncall.i after_throw(argc=0)\npopz.v\n"
                      "push.v arg.0\nret.v");
  const char* const throwers[] = {
      "push.i.e 5\nconv.i.v\ncall.i @@throw@@(argc=1)\npopz.v",
      "call.i thrower(argc=0)\npopz.v",
      "push.i.e 7\nconv.i.v\ncall.i middle(argc=1)\npopz.v",
  };
  for (const char* thrower : throwers) {
    CCode* body = vm.Body(Operators::Numbered(WithOffsets(vm, CatchBody(thrower), {"catch"})));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(RunBody(vm, body), "n:5") << thrower;
    EXPECT_EQ(Operators::afterThrow, 0) << thrower;
    EXPECT_FALSE(g_VMException.unwinding);
    EXPECT_FALSE(g_JSException.pendingFlag) << "the catch consumed it";
    EXPECT_EQ(g_VMException.handlerRun, nullptr);
  }
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

// try { throw 3 } finally { ... }: the hook (catch -1, finally 12) resumes
// the body at byte 12 with the number on the stack; the end of the finally
// block passes the exception on, and with no hook left anywhere it is
// reported unhandled.
TEST(JSExceptions, AFinallyOnlyBlockRunsAndPassesTheExceptionOn) {
  ScriptLibrary library;
  Operators operators;
  VMHarness vm;
  // b (4 bytes), push.i.e (4), conv.i.v (4): the finally block at byte 12.
  const std::string text =
      "b start\npush.i.e 0\nconv.i.v\n"
      "call.i @@try_unhook@@(argc=0)\npopz.v\ncall.i @@finish_finally@@(argc=0)\npopz.v\n"
      "push.i.e 10\nconv.i.v\nadd.v.v\nret.v\n"
      "start:\npush.i.e 12\nconv.i.v\npush.i.e -1\nconv.i.v\ncall.i @@try_hook@@(argc=2)\npopz.v\n"
      "push.i.e 3\nconv.i.v\ncall.i @@throw@@(argc=1)\npopz.v\ncall.i after_throw(argc=0)\npopz.v\n"
      "push.i.e 99\nconv.i.v\nret.v\n";
  CCode* body = vm.Body(Operators::Numbered(text));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(RunBody(vm, body), "n:13") << "the finally block ran with the thrown 3";
  EXPECT_EQ(Operators::afterThrow, 0);
  EXPECT_FALSE(g_VMException.unwinding);
  ASSERT_EQ(vm.errors.messages.size(), 1u);
  EXPECT_EQ(vm.errors.Last(), "Unable to find a handler for exception 3\nNO CALLSTACK\n");
}

// The handler is in the outer run; the throw happens in a script called by
// a body that runs in a run of its own, started by a built-in: the inner run
// ends completely and the outer one resumes at its catch. A hook with
// neither a catch nor a finally sends the search on outwards.
TEST(JSExceptions, AHandlerInAnOuterRunEndsTheInnerRun) {
  ScriptLibrary library;
  Operators operators;
  VMHarness vm;
  vm.Script("thrower", Operators::Numbered("push.s \"deep\"\nconv.s.v\ncall.i @@throw@@(argc=1)\npopz.v\n"
                                           "call.i after_throw(argc=0)\npopz.v\npush.i.e 1\nconv.i.v\nret.v"));
  Operators::inner =
      vm.Body(Operators::Numbered(
                  "push.i.e -1\nconv.i.v\npush.i.e -1\nconv.i.v\ncall.i @@try_hook@@(argc=2)\npopz.v\n"
                  "call.i thrower(argc=0)\npopz.v\ncall.i after_throw(argc=0)\npopz.v\npush.i.e 2\nconv.i.v\nret.v"),
              "vdl_Script_inner");
  CCode* outer =
      vm.Body(Operators::Numbered(WithOffsets(vm, CatchBody("call.i run_inner(argc=0)\npopz.v"), {"catch"})));
  ASSERT_NE(outer, nullptr);
  const int32_t objects = g_ObjectTable.m_count;
  EXPECT_EQ(RunBody(vm, outer), "s:deep");
  EXPECT_EQ(Operators::afterThrow, 0) << "nothing after the throw ran, in either run";
  EXPECT_FALSE(g_VMException.unwinding);
  EXPECT_EQ(g_ObjectTable.m_count, objects) << "the inner run's locals went with it";
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

// A sort whose script comparator throws on its Nth call, early or deep in
// the sort, stops there with -4 (the comparator runs in a run of its own;
// the handler is in the body that started the sort), and the exception
// reaches the body's catch.
struct SortRun {
  static inline int throwAt = 0;
  static inline int calls = 0;
  static inline int code = 1;
  static inline CScriptRef* comparator = nullptr;
};

TEST(JSExceptions, AThrowingComparatorEndsTheSortAtItsCatch) {
  ScriptLibrary library;
  Operators operators;
  Function_Add(
      "compare_step",
      [](SValue* result, CInstance*, CInstance*, int, SValue*) {
        if (++SortRun::calls == SortRun::throwAt) {
          JS_ThrowTypeError("stop");
          return;
        }
        JS_SetNumber(result, SortRun::calls % 3 - 1.0);
      },
      0, 0);
  Function_Add(
      "sort_it",
      [](SValue*, CInstance*, CInstance*, int, SValue*) {
        SValue values[64];
        for (int i = 0; i < 64; ++i) JS_SetNumber(&values[i], (i * 37) % 64);
        SValue function;
        JS_SetObject(&function, SortRun::comparator);
        SortRun::code = JS_QuickSort(values, 0, 63, &function, &JS_SortCompareUser);
      },
      0, 0);
  VMHarness vm;
  SortRun::comparator = library.Native(nullptr, 2);
  SortRun::comparator->m_code = vm.Body("call.i compare_step(argc=0)\nret.v", "vdl_Script_comparator");
  CCode* body = vm.Body(Operators::Numbered(WithOffsets(vm, CatchBody("call.i sort_it(argc=0)\npopz.v"), {"catch"})));
  ASSERT_NE(body, nullptr);
  for (int throwAt : {1, 40, 200}) {
    SortRun::throwAt = throwAt;
    SortRun::calls = 0;
    SortRun::code = 1;
    SValue result = Undefined();
    vm.Run(body, &result);
    ASSERT_NE(JS_ObjectOf(&result), nullptr) << throwAt;
    EXPECT_EQ(GetText(result.obj, "message"), "s:stop");
    EXPECT_EQ(SortRun::code, JS_SORT_UNWINDING) << throwAt;
    EXPECT_EQ(SortRun::calls, throwAt) << "no comparison after the throw";
    EXPECT_EQ(Operators::afterThrow, 0);
  }
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

// Outside every interpreter run (compiled code) nothing can catch: the
// operators that need a run do nothing and a throw is reported at once,
// with the error's own (empty) call-stack text.
TEST(JSExceptions, WithoutARunEveryThrowIsUnhandled) {
  ScriptLibrary library;
  SValue args[] = {Num(0), Num(-1)};
  F_JS_TryHook(nullptr, nullptr, nullptr, 2, args);
  F_JS_TryUnhook(nullptr, nullptr, nullptr, 0, nullptr);
  JS_ThrowRangeError("too far");
  EXPECT_FALSE(g_VMException.unwinding);
  EXPECT_TRUE(g_JSException.pendingFlag);
  EXPECT_EQ(library.errors.Last(), "Unable to find a handler for exception RangeError: too far\n\n");
  // A consumed exception is not passed on by a later finally.
  F_JS_FinishCatch(nullptr, nullptr, nullptr, 0, nullptr);
  SValue result = Num(1);
  F_JS_FinishFinally(&result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Show(result), "n:1");
  EXPECT_EQ(library.errors.messages.size(), 1u);
}

// ---- Error kinds

namespace {

std::string ToStringOf(VXObjectBase* self) {
  SValue result = Undefined();
  F_JS_Error_ToString(&result, reinterpret_cast<CInstance*>(self), nullptr, 0, nullptr);
  std::string text = Show(result);
  Value_Free(&result);
  return text;
}

VXObjectBase* MakeError(int kind, const char* message) {
  SValue result = Undefined();
  SValue text = Str(message);
  VXObjectBase* constructor = g_JSErrorConstructors[kind];
  static_cast<CScriptRef*>(constructor)->m_construct(&result, constructor, nullptr, 1, &text);
  Value_Free(&text);
  return JS_ObjectOf(&result);
}

}  // namespace

TEST(JSErrors, SevenKindsLinkedToErrorPrototype) {
  ScriptLibrary library;
  const char* const names[] = {"Error",       "EvalError", "RangeError", "ReferenceError",
                               "SyntaxError", "TypeError", "URIError"};
  for (int kind = 0; kind < JS_ERROR_KIND_COUNT; ++kind) {
    VXObjectBase* prototype = g_JSErrorPrototypes[kind];
    ASSERT_NE(prototype, nullptr) << names[kind];
    EXPECT_STREQ(prototype->m_className, "[[Error]]");
    EXPECT_EQ(prototype->m_prototype, kind == 0 ? g_JSObjectPrototype : g_JSErrorPrototypes[0]) << names[kind];
    EXPECT_EQ(GetText(prototype, "name"), std::string("s:") + names[kind]);
    EXPECT_EQ(JS_ObjectAtKey(g_JSErrorConstructors[kind], JS_KEY_PROTOTYPE), prototype);
    SValue global;
    JS_DefaultGetOwnProperty(g_GlobalObject, &global, names[kind]);
    EXPECT_EQ(JS_ObjectOf(&global), g_JSErrorConstructors[kind]) << names[kind];
    EXPECT_EQ(global.flags, 0u);
  }
}

TEST(JSErrors, InstancesAndTheirText) {
  ScriptLibrary library;
  VXObjectBase* typeError = MakeError(JS_TYPE_ERROR, "x");
  ASSERT_NE(typeError, nullptr);
  EXPECT_STREQ(typeError->m_className, "Error");
  EXPECT_EQ(typeError->m_prototype, g_JSErrorPrototypes[JS_TYPE_ERROR]);
  EXPECT_EQ(ToStringOf(typeError), "s:TypeError: x");
  // Made without arguments, called without new: still an error object.
  SValue plain = Undefined();
  F_JS_Error(&plain, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(JS_ObjectOf(&plain), nullptr);
  EXPECT_EQ(GetText(plain.obj, "message"), "s:");
  EXPECT_EQ(GetText(plain.obj, "callstack"), "s:");
  EXPECT_EQ(ToStringOf(plain.obj), "s:Error");
  VXObjectBase* holder = JS_ObjectAtKey(plain.obj, JS_KEY_PROTOTYPE);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(GetText(holder, "constructor"), "o");
  // An empty name leaves the message alone.
  VXObjectBase* unnamed = library.Object();
  unnamed->m_className = "Error";
  unnamed->AddString("name", "", 0);
  unnamed->AddString("message", "only this", 0);
  EXPECT_EQ(ToStringOf(unnamed), "s:only this");
  // On a kind's prototype: TypeError "NoMessage".
  EXPECT_EQ(ToStringOf(g_JSErrorPrototypes[JS_TYPE_ERROR]), "undefined");
  EXPECT_EQ(PendingText(), "TypeError: NoMessage");
}
