// Calls inside a run: scripts with 0..n arguments, recursion that grows the
// stack block, built-ins and extension functions, the indirect script call,
// method values, returns and exits, and dup / swap.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/debug_data.h"
#include "core/error_report.h"
#include "core/function_call.h"
#include "core/instance_link.h"
#include "core/object_model.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "support/console_capture.h"
#include "support/fake_buffer.h"
#include "support/fake_data.h"
#include "support/fake_net.h"
#include "support/fake_run.h"
#include "support/value_builders.h"
#include "vm_harness.h"

namespace {

std::string Exec(VMHarness& vm, CCode* code, CInstance* self = nullptr) {
  TestValue result;
  vm.Run(code, result.get(), self);
  return VMDescribe(result.value);
}

// sum(args...): the sum of its arguments, read through the built-in
// variables "argument" and "argument_count" (stand-ins over the current
// arguments), plus 1000 times the count.
TEST(VMCall, ScriptsWithZeroToManyArguments) {
  VariableTables names;
  names.AddBuiltIn("argument_count", [](CInstance*, int32_t, SValue* out) {
    out->kind = VALUE_REAL;
    out->real = g_VMArgumentCount;
    return true;
  });
  names.AddBuiltIn("argument", [](CInstance*, int32_t index, SValue* out) { return VM_GetArgument(index, out); });
  VMHarness vm;
  vm.Script("sum", R"(
.local total=0 i=1
    push.i.e 0
    conv.i.v
    pop.v.v local.total
    push.i.e 0
    conv.i.v
    pop.v.v local.i
loop:
    push.l.v local.i
    push.b.v self.argument_count
    set.v.v lt
    bf done
    push.l.v local.total
    push.l.v local.i
    conv.v.i
    push.v self.argument[]
    add.v.v
    pop.v.v local.total
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b loop
done:
    push.l.v local.total
    push.b.v self.argument_count
    push.i 1000
    mul.i.v
    add.v.v
    ret.v
)");
  struct Case {
    int argc;
    const char* expected;
  } cases[] = {{0, "n:0"}, {1, "n:1001"}, {2, "n:2003"}, {5, "n:5015"}};
  for (const Case& c : cases) {
    // The caller pushes the arguments last-first and keeps a value below
    // them that the call must not touch.
    std::string text = "push.i.e 77\nconv.i.v\n";
    for (int k = c.argc; k >= 1; --k) text += "push.i.e " + std::to_string(k) + "\nconv.i.v\n";
    text += "call.i sum(argc=" + std::to_string(c.argc) + ")\nsub.v.v\nret.v\n";
    CCode* code = vm.Body(text, "vdl_Script_caller");
    // 77 - result: the result took the deepest argument's slot.
    const double result = std::stod(Exec(vm, code).substr(2));
    EXPECT_DOUBLE_EQ(77 - result, std::stod(std::string(c.expected).substr(2))) << c.argc;
  }
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

// The debugger's call stack, taken at the bottom of a recursion deep enough
// to grow the block: each script call's record names the caller's body and
// its position after the call, and holds the caller's arguments, the
// innermost first, up to 100 of them.
struct CallStackSnap {
  static inline FakeBuffer* buffer = nullptr;
};

TEST(VMCall, TheDebuggerReadsEveryCallRecordAfterTheBlockGrew) {
  VariableTables names;
  FakeBuffer snap;
  CallStackSnap::buffer = &snap;
  Function_Add("snap_call_stack", [](SValue*, CInstance*, CInstance*, int, SValue*) {
    Debug_SendCallStack(CallStackSnap::buffer, g_VMCurrent, true);
  }, 0, 0);
  VMHarness vm;
  CCode* down = vm.Script("down", R"(
.arguments 1
    push.v arg.0
    push.i.e 0
    set.i.v eq
    bf deeper
    call.i snap_call_stack(argc=0)
    ret.v
deeper:
    push.v arg.0
    push.i.e 1
    sub.i.v
    call.i down(argc=1)
    ret.v
)");
  CCode* start = vm.Body("push.i 600\nconv.i.v\ncall.i down(argc=1)\nret.v");
  ASSERT_NE(down, nullptr);
  ASSERT_NE(start, nullptr);
  TestValue result;
  vm.Run(start, result.get());
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();

  snap.position = 0;  // read back from the start
  auto take = [&](size_t size) { return snap.TakeBits(size); };
  // A number value: its kind word and its bits.
  auto number = [&]() {
    const auto kind = static_cast<uint32_t>(take(4));
    const uint64_t bits = take(8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return kind == VALUE_REAL ? value : -1.0;
  };
  // The innermost body's own arguments: down(0).
  ASSERT_EQ(take(4), 1u);
  EXPECT_EQ(number(), 0.0);
  ASSERT_EQ(take(4), 100u) << "the records written";
  const uint64_t downCode = reinterpret_cast<uintptr_t>(down->m_buffer->m_code);
  uint64_t returnPC = 0;
  for (int i = 1; i <= 100; ++i) {
    EXPECT_EQ(take(8), downCode) << "record " << i;
    const uint64_t pc = take(4);
    if (i == 1) returnPC = pc;
    EXPECT_EQ(pc, returnPC) << "every call returns past the same call";
    take(8);  // self and other
    ASSERT_EQ(take(4), 1u) << "the caller's one argument, record " << i;
    EXPECT_EQ(number(), static_cast<double>(i)) << "record " << i;
    EXPECT_EQ(take(4), 0u) << "no named locals";
  }
  EXPECT_GT(returnPC, 0u);
  EXPECT_EQ(snap.position, snap.bytes.size());
  Function_FreeAll();
}

// depth(n) = n == 0 ? 0 : argument0 + depth(argument0 - 1), reading its own
// argument again after the call returns: 3000 levels grow the block many
// times over. At the bottom a built-in runs another body, which takes the
// pool's block the first growth gave back: the outer run must not look at
// that block for its own arguments any more.
struct Nested {
  static inline CCode* body = nullptr;
};

TEST(VMCall, RecursionGrowsTheStackAndKeepsEveryFrame) {
  VariableTables names;
  Function_Add("nested_run", [](SValue* result, CInstance* self, CInstance* other, int, SValue*) {
    TestValue argument("inner");
    VM_ExecuteCode(Nested::body, self, other, result, nullptr, 1, argument.get(), false, nullptr);
  }, 0, 0);
  VMHarness vm;
  Nested::body = vm.Body("push.i.e 0\nconv.i.v\nret.v", "vdl_Script_nested");
  vm.Script("depth", R"(
.arguments 1
    push.v arg.0
    push.i.e 0
    set.i.v eq
    bf deeper
    call.i nested_run(argc=0)
    ret.v
deeper:
    push.v arg.0
    push.i.e 1
    sub.i.v
    call.i depth(argc=1)
    push.v arg.0
    add.v.v
    ret.v
)");
  // The outermost run's own argument, a string, is read after the deepest
  // return: the block it lives in has been replaced many times.
  CCode* code = vm.Body(R"(
    push.i 3000
    conv.i.v
    call.i depth(argc=1)
    push.v arg.0
    popz.v
    ret.v
)");
  TestValue argument("outer");
  TestValue result;
  VM_ExecuteCode(code, nullptr, nullptr, result.get(), nullptr, 1, argument.get(), false, nullptr);
  EXPECT_EQ(VMDescribe(result.value), "n:4501500");
  EXPECT_EQ(argument.value.str->refCount, 1) << "the run released its own copy of the argument";
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  Function_FreeAll();
}

// A call's locals object comes back for a later call: that call finds
// every local unset, and a locals object the body handed out (as a function
// closing over it does) is not reused while it is held.
TEST(VMCall, LaterCallsGetFreshLocalsAndHeldOnesKeepTheirValues) {
  static VXObjectBase* held = nullptr;
  held = nullptr;
  Function_Add("hold_locals", [](SValue* result, CInstance*, CInstance*, int, SValue*) {
    g_VMCurrent->localsSupplied += 1;
    held = g_VMCurrent->locals;
    result->kind = VALUE_REAL;
    result->real = 0.0;
  }, 0, 0);
  // A string the test holds, handed to the setter's local.
  static TestValue* text = nullptr;
  TestValue shared("text");
  text = &shared;
  Function_Add("shared_text", [](SValue* result, CInstance*, CInstance*, int, SValue*) {
    Value_Copy(result, text->get());
  }, 0, 0);
  VMHarness vm;
  vm.Script("setter", R"(
.local x=0 s=1
    push.i.e 5
    conv.i.v
    pop.v.v local.x
    call.i shared_text(argc=0)
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    ret.v
)");
  vm.Script("reader", ".local x=0\npush.l.v local.x\nret.v");
  vm.Script("keeper", R"(
.local x=0
    push.i.e 7
    conv.i.v
    pop.v.v local.x
    call.i hold_locals(argc=0)
    ret.v
)");
  CCode* code = vm.Body(R"(
    call.i setter(argc=0)
    popz.v
    call.i reader(argc=0)
    popz.v
    call.i keeper(argc=0)
    popz.v
    call.i setter(argc=0)
    popz.v
    call.i setter(argc=0)
    ret.v
)");
  EXPECT_EQ(Exec(vm, code), "n:0");
  // The reader's read is the one that fails (the pop of what it gives, an
  // unset value, reports too).
  int unsetReads = 0;
  for (const std::string& message : vm.errors.messages)
    unsetReads += message.find("not set before reading it") != std::string::npos ? 1 : 0;
  EXPECT_EQ(unsetReads, 1) << vm.errors.Last();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(VMDescribe(held->m_slots[0]), "n:7");
  EXPECT_EQ(shared.value.str->refCount, 1) << "the setter's locals let go of the string";
  held->Release();
  Function_FreeAll();
}

TEST(VMCall, ReturnsAndExits) {
  VMHarness vm;
  vm.Script("offend", "push.i.e 5\nconv.i.v\npopz.v");  // runs off its end
  vm.Script("quits", "push.i.e 5\nconv.i.v\nexit.i\npush.i.e 6");
  vm.Script("nothing", "");
  vm.Script("typed", "push.i.e 9\nret.i");
  vm.Script("gives", "push.i.e 9\nconv.i.v\nret.v");
  struct Case {
    const char* call;
    const char* expected;
  } cases[] = {
      {"call.i offend(argc=0)", "n:0"}, {"call.i quits(argc=0)", "n:0"},  {"call.i nothing(argc=0)", "n:0"},
      {"call.i gives(argc=0)", "n:9"},  {"push.i.e 1\nconv.i.v\ncall.i gives(argc=1)", "n:9"},
  };
  for (const Case& c : cases) {
    CCode* code = vm.Body(std::string(c.call) + "\nret.v", "vdl_Script_caller");
    EXPECT_EQ(Exec(vm, code), c.expected) << c.call;
  }
  CCode* typed = vm.Body("call.i typed(argc=0)\nconv.i.v\nret.v", "vdl_Script_caller");
  EXPECT_EQ(Exec(vm, typed), "n:9") << "a typed return leaves its entry";
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

// A return straight after the push of an argument or after a sum hands the
// value back at once, numbers and strings alike; a call site keeps the
// script its first call found.
TEST(VMCall, ReturnsRightAfterAnArgumentOrASum) {
  VMHarness vm;
  const char* echo = "push.v arg.0\nret.v";
  const char* plus = "push.v arg.0\npush.v arg.1\nadd.v.v\nret.v";
  vm.Script("echo", echo);
  vm.Script("plus", plus);
  // sumTo(n): n + sumTo(n - 1), 0 below 1; its argument is computed and
  // passed straight into the call.
  vm.Script("sumTo", "push.v arg.0\npush.i.e 1\nset.i.v lt\nbf more\npush.i.e 0\nconv.i.v\nret.v\n"
                     "more: push.v arg.0\npush.i.e 1\nsub.i.v\ncall.i sumTo(argc=1)\npush.v arg.0\nadd.v.v\nret.v");
  // Computed arguments passed straight into a call of another script, and
  // returns straight after an argument or a sum into it: every such call
  // and return changes the running body. plusSum(n) = n + sumTo(n - 1),
  // below(n) = plusSum(n - 1), echoLess(n) = echo(n - 1).
  const auto calling = [](const char* callee, const char* after) {
    return std::string("push.v arg.0\npush.i.e 1\nset.i.v lt\nbf more\npush.i.e 0\nconv.i.v\nret.v\n"
                       "more: push.v arg.0\npush.i.e 1\nsub.i.v\ncall.i ") +
           callee + "(argc=1)\n" + after;
  };
  vm.Script("plusSum", calling("sumTo", "push.v arg.0\nadd.v.v\nret.v"));
  vm.Script("below", calling("plusSum", "ret.v"));
  vm.Script("echoLess", calling("echo", "ret.v"));
  struct Case {
    const char* body;
    const char* expected;
  } cases[] = {
      {"push.i.e 4\nconv.i.v\ncall.i echo(argc=1)\nret.v", "n:4"},
      {"push.s \"abc\"\nconv.s.v\ncall.i echo(argc=1)\nret.v", "s:abc"},
      {"push.i.e 2\nconv.i.v\npush.i.e 3\nconv.i.v\ncall.i plus(argc=2)\nret.v", "n:5"},
      {"push.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\ncall.i plus(argc=2)\nret.v", "s:ab"},
      {"push.i.e 100\nconv.i.v\ncall.i sumTo(argc=1)\nret.v", "n:5050"},
      {"push.i.e 100\nconv.i.v\ncall.i plusSum(argc=1)\nret.v", "n:5050"},
      {"push.i.e 101\nconv.i.v\ncall.i below(argc=1)\nret.v", "n:5050"},
      {"push.i.e 5\nconv.i.v\ncall.i echoLess(argc=1)\nret.v", "n:4"},
      // The same call site three times: 1 + 2 + 3.
      {"push.i.e 0\nconv.i.v\npop.v.v local.n\npush.i.e 0\nconv.i.v\npop.v.v local.s\n"
       "loop: push.l.v local.n\npush.i.e 3\nset.i.v lt\nbf done\n"
       "push.l.v local.n\npush.i.e 1\nadd.i.v\npop.v.v local.n\n"
       "push.l.v local.n\ncall.i echo(argc=1)\npush.l.v local.s\nadd.v.v\npop.v.v local.s\nb loop\n"
       "done: push.l.v local.s\nret.v",
       "n:6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exec(vm, vm.Body(c.body, "vdl_Script_caller")), c.expected) << c.body;
  }
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

// Values a body leaves on the stack when it ends, or when a call is left by
// "exit", "ret" or its end, are released: the string a global holds keeps
// its reference count whatever path the body takes.
TEST(VMCall, ValuesLeftOnTheStackAreReleased) {
  VMScene scene;
  VMHarness vm;
  TestValue text("kept");
  scene.SetSlot(nullptr, 3, text.value);
  const int32_t held = text.value.str->refCount;
  const char* pushG = ".global g=3\npush.g.v global.g\n";
  vm.Script("exits", std::string(pushG) + "push.i.e 1\nexit.i");
  vm.Script("endsWithIt", std::string(pushG) + "push.s \"left\"");
  vm.Script("returnsOne", std::string(pushG) + pushG + "ret.v");
  vm.Script("inSwitch", std::string(pushG) + "dup.v 0\nconv.v.i\npopz.i\nexit.i");
  vm.Script("inWith", ".global g=3\npush.i.e -1\npushenv done\nbody: push.g.v global.g\nexit.i\n"
                     "done: popenv body\nexit.i");
  // Returns straight after an argument's push or a sum, with an entry left
  // below, and a plain first argument returned past a held second one.
  vm.Script("leavesThenEchoes", std::string(pushG) + "push.v arg.0\nret.v");
  vm.Script("leavesThenSums", std::string(pushG) + "push.v arg.0\npush.v arg.0\nadd.v.v\nret.v");
  vm.Script("first", "push.v arg.0\nret.v");
  struct Case {
    const char* body;
    const char* expected;
  } cases[] = {
      {"call.i exits(argc=0)\nret.v", "n:0"},
      {"call.i endsWithIt(argc=0)\nret.v", "n:0"},
      {"call.i returnsOne(argc=0)\nret.v", "s:kept"},
      {"call.i inSwitch(argc=0)\nret.v", "n:0"},
      {"call.i inWith(argc=0)\nret.v", "n:0"},
      {"push.i.e 4\nconv.i.v\ncall.i leavesThenEchoes(argc=1)\nret.v", "n:4"},
      {"push.i.e 4\nconv.i.v\ncall.i leavesThenSums(argc=1)\nret.v", "n:8"},
      {".global g=3\npush.g.v global.g\npush.i.e 4\nconv.i.v\ncall.i first(argc=2)\nret.v", "n:4"},
      {".global g=3\npush.g.v global.g\npush.i.e 4\nconv.i.v\ncall.i first(argc=2)\npopz.v\n"
       "push.g.v global.g\npush.i.e 5\nconv.i.v\ncall.i leavesThenSums(argc=2)\nret.v",
       "n:10"},
      // At depth 0 the top value is the result and the rest goes.
      {".global g=3\npush.g.v global.g\npush.s \"x\"\npush.g.v global.g\nexit.i", "s:kept"},
      {".global g=3\npush.g.v global.g\npush.g.v global.g\nret.v", "s:kept"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exec(vm, vm.Body(c.body, "vdl_Script_caller")), c.expected) << c.body;
    EXPECT_EQ(text.value.str->refCount, held) << c.body;
  }
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

TEST(VMCall, ScriptsThatCannotBeEntered) {
  VMHarness vm;
  vm.Script("empty", "");
  // A script without bytecode gives 0 in place of its arguments, which it
  // releases.
  CCode* compiled = vm.Script("compiled", "");
  delete compiled->m_buffer;
  compiled->m_buffer = nullptr;
  CCode* code = vm.Body("push.s \"kept\"\nconv.s.v\npush.s \"arg\"\nconv.s.v\ncall.i compiled(argc=1)\n"
                        "conv.v.i\npopz.i\ncall.i empty(argc=0)\npopz.v\nret.v");
  EXPECT_EQ(Exec(vm, code), "s:kept");
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  CCode* missing = vm.Body("call.i #100099(argc=0)\nret.v", "vdl_Script_missing");
  Exec(vm, missing);
  EXPECT_EQ(vm.errors.Last(), "call to non-existent script\n");
}

// A built-in sees self, other, its arguments (argument 0 on top), its own
// name for the argument getters and a script frame naming it.
struct Seen {
  static inline std::vector<std::string> args;
  static inline std::string name;
  static inline std::string frame;
  static inline int32_t line = 0;
  static inline CInstance* self = nullptr;
};

TEST(VMCall, ScriptsCallBuiltins) {
  VMScene scene;
  Function_Add("string_join", [](SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
    Seen::args.clear();
    std::string joined;
    for (int i = 0; i < argc; ++i) {
      Seen::args.push_back(VMDescribe(args[i]));
      joined += Arg_GetString(args, i);
    }
    Seen::name = g_CurrentBuiltinName;
    Seen::frame = g_ScriptFrameHead != nullptr ? g_ScriptFrameHead->name : "";
    Seen::line = g_ScriptFrameHead != nullptr ? g_ScriptFrameHead->line : 0;
    Seen::self = self;
    Value_SetString(result, joined.c_str());
  }, -1, 0);
  VMHarness vm;
  vm.Script("greet", ".arguments 1\npush.v arg.0\npush.s \"hello \"\nconv.s.v\ncall.i string_join(argc=2)\nret.v");
  CCode* code = vm.Body("push.s \"you\"\nconv.s.v\ncall.i greet(argc=1)\nret.v");
  CInstance* self = scene.Make(0);
  EXPECT_EQ(Exec(vm, code, self), "s:hello you");
  EXPECT_EQ(Seen::args, (std::vector<std::string>{"s:hello ", "s:you"}));
  EXPECT_EQ(Seen::name, "string_join");
  EXPECT_EQ(Seen::frame, "string_join");
  EXPECT_EQ(Seen::line, -1);
  EXPECT_EQ(Seen::self, self);
  EXPECT_EQ(g_ScriptFrameHead, nullptr) << "the built-in's frame is gone afterwards";
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  Function_FreeAll();
}

TEST(VMCall, IndirectScriptCallsAndExtensions) {
  VMHarness vm;
  vm.Script("zero", "push.i.e 0\nconv.i.v\nret.v");
  vm.Script("one", "push.i.e 1\nconv.i.v\nret.v");
  vm.Script("echo", ".arguments 1\npush.v arg.0\nret.v");
  // 499999 with (2, "a") calls script 2 with the single argument "a".
  CCode* code = vm.Body("push.s \"a\"\nconv.s.v\npush.i.e 2\nconv.i.v\ncall.i #499999(argc=2)\nret.v");
  EXPECT_EQ(Exec(vm, code), "s:a");

  static std::vector<std::string> s_extension;
  FakeNet_SetExtensionCall([](int32_t number, int32_t argc, SValue* args, SValue* result) {
    s_extension = {std::to_string(number), std::to_string(argc), VMDescribe(args[0])};
    EXPECT_EQ(VMDescribe(*result), "n:0");
    Value_SetString(result, "ext");
    return true;
  });
  CCode* extension = vm.Body("push.i.e 4\nconv.i.v\ncall.i #500003(argc=1)\nret.v");
  EXPECT_EQ(Exec(vm, extension), "s:ext");
  EXPECT_EQ(s_extension, (std::vector<std::string>{"3", "1", "n:4"}));
  FakeNet_SetExtensionCall(nullptr);
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();

  CCode* wrongType = vm.Body(".word 0xd9000000, 5\nret.v");
  Exec(vm, wrongType);
  EXPECT_EQ(vm.errors.Last(), "DoCall :: Execution Engine type error");
}

// "callv": a method value with a bytecode body, with a built-in, and an
// unset target.
TEST(VMCall, MethodCalls) {
  VMScene scene;
  VMHarness vm;
  CCode* body = vm.Body(".arguments 1\npush.v arg.0\npush.v self.x\nadd.v.v\nret.v", "vdl_Script_method");
  CInstance* target = scene.Make(0);
  scene.SetSlot(target, vm.InstanceSlot("x"), MakeReal(40));

  SValue method;
  Value_InitScriptRef(&method);
  static_cast<CScriptRef*>(method.obj)->m_code = body;
  SValue native;
  Value_InitScriptRef(&native);
  static_cast<CScriptRef*>(native.obj)->m_builtin = [](SValue* result, CInstance* self, CInstance*, int argc,
                                                       SValue* args) {
    result->kind = VALUE_REAL;
    result->real = argc * 100 + args[0].real + (self != nullptr ? 0.5 : 0);
  };
  Variable_SetGlobal(100000, ARRAY_INDEX_WHOLE, &method);
  Variable_SetGlobal(100001, ARRAY_INDEX_WHOLE, &native);
  // this = the target instance (an object value in global 2).
  SValue self = MakeObject(target);
  Variable_SetGlobal(100002, ARRAY_INDEX_WHOLE, &self);
  CCode* code = vm.Body(R"(
.global m=0 n=1 t=2
    push.i.e 2
    conv.i.v
    push.g.v global.t
    push.g.v global.m
    call.v argc=1
    push.i.e 3
    conv.i.v
    push.g.v global.t
    push.g.v global.n
    call.v argc=1
    add.v.v
    ret.v
)");
  EXPECT_EQ(Exec(vm, code), "n:145.5") << "42 from the body with self = this, 103.5 from the built-in";
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();

  CCode* bad = vm.Body(".local none=0\npush.i.e 0\nconv.i.v\npush.g.v global.t\npushv.v -14\ncall.v argc=0\nret.v",
                       "vdl_Script_bad");
  Exec(vm, bad);
  EXPECT_EQ(vm.errors.Last(), "Invalid callv target") << "an unset target (no script library: reported)";
  delete static_cast<CScriptRef*>(method.obj);
  delete static_cast<CScriptRef*>(native.obj);
}

TEST(VMCall, DupAndSwap) {
  VMHarness vm;
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      // pick 2: a copy of the third value from the top.
      {"push.i.e 1\nconv.i.v\npush.i.e 2\nconv.i.v\npush.i.e 3\nconv.i.v\ndup.v pick 2\nret.v", "n:1"},
      // dup 1: the top two again, in the same order: 1 2 1 2 -> 1 - 2.
      {"push.i.e 1\nconv.i.v\npush.i.e 2\nconv.i.v\ndup.v 1\nsub.v.v\nret.v", "n:-1"},
      // two strings: both texts duplicated.
      {"push.s \"a\"\npush.s \"b\"\ndup.s 1\nadd.s.s\nconv.s.v\npopz.v\nadd.s.s\nconv.s.v\nret.v", "s:ab"},
      // swap the top one with the one below it: 1 2 -> 2 1, then 1 - 2.
      {"push.i.e 1\nconv.i.v\npush.i.e 2\nconv.i.v\ndup.v swap 1, 1\nsub.v.v\nret.v", "n:1"},
      {"push.d 1.5\ndup.d 0\nadd.d.d\nconv.d.v\nret.v", "n:3"},
  };
  for (const Case& c : cases) {
    CCode* code = vm.Body(c.text);
    EXPECT_EQ(Exec(vm, code), c.expected) << c.text;
  }
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  CCode* bad = vm.Body("push.i.e 1\npush.i.e 2\ndup.i swap 1, 1\npopz.i\npopz.i");
  Exec(vm, bad);
  EXPECT_EQ(vm.errors.Last(), "Argument type 2 currently unhandled by DoDup swap mode");
}

// The prepared handlers keep the running body's position in registers
// across their calls and returns, in the caller's buffer and into others,
// and give it to the frame only where other code reads it there. Each
// program runs with the prepared handlers, with the general ones alone in
// the fast loop, and with the handler table in the debugging loop, for
// arguments of every kind (a string, for one, takes the fused call's
// hand-over to the general push): the results, the messages, the call
// depths the message pump sees and what a built-in finds in the frame (the
// instruction, the next one, its index, the call depth, the running body's
// name, source and debug words) must all agree; so must the script trace and what the profiler is
// told, when they watch the calls. The pump comes inside a fused handler,
// which starts at another instruction than the general one that branches,
// so it is checked on its own: the frame names the fused handler's first
// instruction and the one after it.
struct Where {
  static inline std::vector<std::string> trace;
  static inline std::vector<std::string> pumps;
  static std::string Frame() {
    const VMExec* run = g_VMCurrent;
    return std::to_string(run->currentPC) + " " + std::to_string(run->pc) + " " + std::to_string(run->index) + " " +
           std::to_string(run->callDepth) + " " + (run->name != nullptr ? run->name : "-") + " " +
           std::to_string(run->source != nullptr ? std::strlen(run->source) : 0) + " " +
           std::to_string(run->debug != nullptr ? run->debug->m_size : -1);
  }
  static void Note(const char* what) { trace.push_back(std::string(what) + " " + Frame()); }
};

enum class Handlers { kPrepared, kGeneral, kTable };

std::vector<std::string> RunTraced(Handlers handlers, const char* body, const SValue& argument,
                                   bool watched = false) {
  if (handlers != Handlers::kPrepared) g_VMSpecialiseHandlers = false;
  Where::trace.clear();
  Where::pumps.clear();
  std::vector<std::string> outcome;
  {
    VMHarness vm;
    vm.withDebug = true;
    FakeRun_SetMessagePump([] {
      Where::trace.push_back("pump at depth " + std::to_string(g_VMCurrent->callDepth));
      Where::pumps.push_back(Where::Frame());
    });
    FakeDebuggerScope debugger;
    // The debugging loop runs each instruction by the handler table.
    if (handlers == Handlers::kTable) FakeNet_Debugger().hasServer = [] { return true; };
    test_support::ConsoleCapture log;
    std::optional<FakeProfilerScope> profiler;
    if (watched) {
      g_VMScriptTrace = true;
      profiler.emplace();
      FakeNet_Profiler().begin = [](int32_t kind, int32_t index) {
        Where::trace.push_back("begin " + std::to_string(kind) + " " + std::to_string(index) + " at depth " +
                               std::to_string(g_VMCurrent->callDepth));
      };
      FakeNet_Profiler().end = [] {
        Where::trace.push_back("end at depth " + std::to_string(g_VMCurrent->callDepth));
      };
    }
    // fib(n), the built-in called in each leaf; in another buffer, a loop
    // over a local that counts to 5000 (the pump comes every 4096
    // branches) and calls fib.
    vm.Script("fib", R"(
.arguments 1
    push.v arg.0
    push.i.e 2
    set.i.v lt
    bf recurse
    call.i where(argc=0)
    popz.v
    push.v arg.0
    ret.v
recurse:
    push.v arg.0
    push.i.e 1
    sub.i.v
    call.i fib(argc=1)
    push.v arg.0
    push.i.e 2
    sub.i.v
    call.i fib(argc=1)
    add.v.v
    ret.v
)");
    vm.Script("count", R"(
.arguments 1
.local i=0
    push.i.e 0
    conv.i.v
    pop.v.v local.i
loop:
    push.l.v local.i
    push.i 5000
    set.i.v lt
    bf done
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b loop
done:
    push.v arg.0
    push.i.e 1
    add.i.v
    call.i fib(argc=1)
    ret.v
)");
    // pair(a, b): a plain call of two arguments into a body that makes
    // its locals, and a plain return; echo(a): a plain return of its
    // argument after a built-in; list(a): an array made and returned.
    vm.Script("pair", R"(
.arguments 2
.local t=0
    push.v arg.0
    push.v arg.1
    add.v.v
    pop.v.v local.t
    call.i where(argc=0)
    popz.v
    push.l.v local.t
    ret.v
)");
    vm.Script("echo", R"(
.arguments 1
.flags 4
    push.v arg.0
    call.i where(argc=0)
    popz.v
    ret.v
)");
    vm.Script("list", R"(
.arguments 1
.local a=0
    push.v arg.0
    push.i.e 2
    pop.v.v local.a[]
    call.i where(argc=0)
    popz.v
    push.l.v local.a
    ret.v
)");
    g_VMBranchCount = 0;
    TestValue result;
    TestValue arg;
    Value_Copy(&arg.value, &argument);
    VM_ExecuteCode(vm.Body(body, "vdl_Script_caller"), nullptr, nullptr, result.get(), nullptr, 1, arg.get(), false,
                   nullptr);
    g_VMScriptTrace = false;
    profiler.reset();
    FakeRun_SetMessagePump(nullptr);
    outcome.push_back(VMDescribe(result.value));
    outcome.insert(outcome.end(), vm.errors.messages.begin(), vm.errors.messages.end());
    outcome.push_back(log.text);
  }
  outcome.insert(outcome.end(), Where::trace.begin(), Where::trace.end());
  g_VMSpecialiseHandlers = true;
  return outcome;
}

TEST(VMCall, PreparedCallsAndReturnsBehaveAsTheGeneralHandlers) {
  Function_Add("where", [](SValue* result, CInstance*, CInstance*, int, SValue*) {
    Where::Note("where");
    *result = MakeReal(0);
  }, 0, 0);
  const char* bodies[] = {
      "push.v arg.0\ncall.i fib(argc=1)\nret.v",
      "push.v arg.0\ncall.i count(argc=1)\ncall.i where(argc=0)\nadd.v.v\nret.v",
      // The body runs off its end with a value left below the result.
      "push.i.e 1\nconv.i.v\npush.v arg.0\npush.i.e 1\nsub.i.v\ncall.i fib(argc=1)",
      // Three rounds of plain calls into other buffers (the later ones go
      // to the targets the first kept), then an array made and returned.
      (".local i=0 s=1\npush.i.e 0\nconv.i.v\npop.v.v local.i\npush.v arg.0\npop.v.v local.s\n"
       "loop:\npush.l.v local.i\npush.i.e 3\nset.i.v lt\nbf done\npush.l.v local.s\npush.i.e 3\nconv.i.v\n"
       "call.i pair(argc=2)\ncall.i echo(argc=1)\npop.v.v local.s\npush.l.v local.i\npush.i.e 1\nadd.i.v\n"
       "pop.v.v local.i\nb loop\ndone:\npush.l.v local.s\ncall.i list(argc=1)\npop.v.v local.s\npush.l.v local.s\n"
       "ret.v"),
      // Three rounds of a fused call into another buffer.
      (".local i=0 s=1\npush.i.e 0\nconv.i.v\npop.v.v local.i\npush.i.e 0\nconv.i.v\npop.v.v local.s\n"
       "loop:\npush.l.v local.i\npush.i.e 3\nset.i.v lt\nbf done\npush.v arg.0\npush.i.e 1\nsub.i.v\n"
       "call.i fib(argc=1)\npush.l.v local.s\nadd.v.v\npop.v.v local.s\npush.l.v local.i\npush.i.e 1\nadd.i.v\n"
       "pop.v.v local.i\nb loop\ndone:\npush.l.v local.s\nret.v"),
  };
  TestValue text("7");
  const SValue arguments[] = {MakeReal(9), MakeReal(1), text.value, MakeKind(VALUE_UNDEFINED), MakeInt64(5),
                              MakeBool(true)};
  for (const char* body : bodies) {
    for (const SValue& argument : arguments) {
      const std::vector<std::string> fast = RunTraced(Handlers::kPrepared, body, argument);
      EXPECT_EQ(fast, RunTraced(Handlers::kGeneral, body, argument)) << body << "\nargument " << VMDescribe(argument);
      EXPECT_EQ(fast, RunTraced(Handlers::kTable, body, argument)) << body << "\nargument " << VMDescribe(argument);
      EXPECT_GT(fast.size(), 2u) << "the built-in ran";
    }
    EXPECT_EQ(RunTraced(Handlers::kPrepared, body, MakeReal(2), true),
              RunTraced(Handlers::kTable, body, MakeReal(2), true))
        << body << "\nwith the trace and the profiler";
  }
  EXPECT_EQ(RunTraced(Handlers::kPrepared, bodies[0], MakeReal(9))[0], "n:34");
  EXPECT_EQ(RunTraced(Handlers::kPrepared, bodies[3], MakeReal(4))[0], "array");
  EXPECT_EQ(RunTraced(Handlers::kPrepared, bodies[4], MakeReal(5))[0], "n:9");
  const std::vector<std::string> watched = RunTraced(Handlers::kPrepared, bodies[3], MakeReal(4), true);
  EXPECT_NE(watched[1].find("script call = pair\nscript call = echo\nscript call = pair\nscript call = echo\n"
                            "script call = pair\nscript call = echo\nscript call = list\n"),
            std::string::npos)
      << watched[1];
  // count's 4096th and 8192nd branches (each round has two) are the
  // "b loop" at 64 that ends the fused "push.l.v local.i" at 40 (push.i.e
  // 1, add, the pop into i).
  RunTraced(Handlers::kPrepared, bodies[1], MakeReal(1));
  ASSERT_EQ(Where::pumps.size(), 2u);
  for (const std::string& pump : Where::pumps) EXPECT_EQ(pump.rfind("40 48 8 1 vdl_Script_count ", 0), 0u) << pump;
  Function_FreeAll();
}

TEST(VMCall, CompiledCodeCallsScriptsByIndex) {
  static CCode s_code(-1, 0);
  static SCodeEntry s_row{"vdl_Script_twice",
                          CodeEntry_FromScript(+[](CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
                            result->real = argc > 0 ? args[0]->real * 2 : -1;
                            return result;
                          })};
  s_code.m_native = &s_row;
  // Script 4 is the compiled one (0 to 3 have no code); there is no 5.
  const std::vector<std::pair<std::string, CCode*>> scripts{
      {"none", nullptr}, {"none", nullptr}, {"none", nullptr}, {"none", nullptr}, {"twice", &s_code}};
  FakeData_SetScripts(&scripts);
  SValue argument = MakeReal(21);
  SValue* args[1] = {&argument};
  SValue result = MakeReal(5);
  result.flags = 7;
  Script_CallByIndex(nullptr, nullptr, &result, 1, 4, args);
  EXPECT_EQ(VMDescribe(result), "n:42");
  EXPECT_EQ(result.flags, 7u) << "the flags word is left alone";
  result = MakeReal(5);
  Script_CallByIndex(nullptr, nullptr, &result, 1, 5, args);
  EXPECT_EQ(VMDescribe(result), "n:0") << "no script: the number 0";
  FakeData_SetScripts(nullptr);
}

}  // namespace
