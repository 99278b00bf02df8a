// The interpreter loop and its entry: results, the short pushes, the break
// instruction's index check, bodies that end early, the debugging loop and
// the hand-over of a script exception.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/error_report.h"
#include "core/object_model.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "core/vm/vm_listing.h"
#include "support/console_capture.h"
#include "support/fake_net.h"
#include "support/value_builders.h"
#include "vm_harness.h"

namespace {

std::string Result(VMHarness& vm, const char* text, const char* name = "vdl_Script_body") {
  CCode* code = vm.Body(text, name);
  TestValue result;
  vm.Run(code, result.get());
  return VMDescribe(result.value);
}

TEST(VMLoop, ResultIsTheLastValueLeftOnTheStack) {
  VMHarness vm;
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "undefined"},                                      // an empty body ends at once
      {"push.i.e 2\nconv.i.v\npush.d 3.5\nadd.d.v\nret.v", "n:5.5"},
      {"push.i.e -1\nconv.i.v\nret.v", "n:-1"},               // 0xFFFF is -1
      {"push.i.e 32767\nconv.i.v\nret.v", "n:32767"},
      {"push.e -5\nconv.i.v", "n:-5"},                        // running off the end at depth 0
      {"push.i 7\nconv.i.v\nexit.i\npush.i.e 9\nconv.i.v", "n:7"},  // exit leaves the stack alone
      {"push.i.e 5", "undefined"},                            // 4 bytes are no value to hand over
      {"push.s \"text\"\nconv.s.v\nret.v", "s:text"},
      {"push.l 1099511627776\nconv.l.v\nret.v", "l:1099511627776"},
  };
  for (const Case& c : cases) EXPECT_EQ(Result(vm, c.text), c.expected) << c.text;
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

// The script trace names each run's body; the listing switch lists the body
// on the runner log before it runs.
TEST(VMLoop, TraceAndListingSwitchesWriteTheRunnerLog) {
  VMHarness vm;
  for (const bool list : {false, true}) {
    test_support::ConsoleCapture log;
    g_VMScriptTrace = true;
    g_VMListBodies = list;
    EXPECT_EQ(Result(vm, "push.i.e 2\nconv.i.v\nret.v", "vdl_Script_listed"), "n:2");
    g_VMScriptTrace = false;
    g_VMListBodies = false;
    EXPECT_NE(log.text.find("script = vdl_Script_listed"), std::string::npos) << log.text;
    EXPECT_EQ(log.text.find("conv") != std::string::npos, list) << log.text;
    EXPECT_EQ(log.text.find("ret") != std::string::npos, list) << log.text;
  }
}

TEST(VMLoop, TheResultsOldContentsAreReleased) {
  VMHarness vm;
  CCode* code = vm.Body("push.s \"new\"\nconv.s.v\nret.v");
  TestValue result("old");
  SStringRef* old = result.value.str;
  ++old->refCount;  // kept alive to look at
  vm.Run(code, result.get());
  EXPECT_EQ(VMDescribe(result.value), "s:new");
  EXPECT_EQ(old->refCount, 1) << "the run released the result's old string";
  StringRef_Release(old);
}

TEST(VMLoop, BuiltinVariablePushReadsTheGetterAndChecksTheIndex) {
  VariableTables names;
  const int32_t id = names.AddBuiltIn("room_speed", [](CInstance* self, int32_t index, SValue* out) {
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(index, ARRAY_INDEX_WHOLE);
    out->kind = VALUE_REAL;
    out->real = 60;
    return true;
  });
  VMHarness vm;
  EXPECT_EQ(Result(vm, ".builtin room_speed\npush.b.v self.room_speed\nret.v"), "n:60");
  EXPECT_EQ(id, 0);
  // One past the table: the message, and the number 0 on the stack.
  EXPECT_EQ(Result(vm, "push.b.v self.#1\nret.v"), "n:0");
  EXPECT_EQ(vm.errors.Last(), "DoPushBuiltin :: variable index is out of range 1 max is 1");
}

TEST(VMLoop, LocalAndGlobalPushes) {
  VMScene scene;
  VMHarness vm;
  CCode* unset = vm.Body(".local never=0\npush.l.v local.never\nret.v");
  TestValue result;
  vm.Run(unset, result.get());
  EXPECT_EQ(vm.errors.Last(), "local variable <unknown variable>(100000, -2147483648) not set before reading it.");
  vm.errors.Clear();

  // An array read from a local: one more reference; the entry owns it only
  // when the array had no owner.
  CCode* array = vm.Body(R"(
    push.i.e 1
    conv.i.v
    push.i.e 0
    pop.v.v local.a[]
    push.l.v local.a
    ret.v
  )");
  TestValue got;
  vm.Run(array, got.get());
  ASSERT_EQ(VMDescribe(got.value), "array");
  EXPECT_EQ(got.value.arr->refCount, 1) << "the locals were released with the run";

  scene.SetSlot(nullptr, 3, MakeReal(12));
  EXPECT_EQ(Result(vm, ".global g=3\npush.g.v global.g\nret.v"), "n:12");
  EXPECT_EQ(Result(vm, ".global h=4\npush.g.v global.h\nret.v"), "unset");
  EXPECT_EQ(vm.errors.Last(), "global variable name '<unknown variable>' index (100004) not set before reading it.");
}

TEST(VMLoop, BreakChecksTheArrayIndexOnTop) {
  VMHarness vm;
  struct Case {
    int32_t index;
    const char* message;
  } cases[] = {{31999, ""}, {0, ""}, {32000, "Array index must be < 32000"}, {-1, "Array index must be positive"}};
  for (const Case& c : cases) {
    vm.errors.Clear();
    const std::string text = "push.i " + std::to_string(c.index) + "\nbreak -1\nconv.i.v\nret.v";
    EXPECT_EQ(Result(vm, text.c_str()), "n:" + std::to_string(c.index)) << "the entry stays";
    EXPECT_EQ(vm.errors.Last(), c.message);
  }
  vm.errors.Clear();
  EXPECT_EQ(Result(vm, "push.i.e 3\nbreak 7\nconv.i.v\nret.v"), "n:3") << "other sub-operations do nothing";
  EXPECT_TRUE(vm.errors.messages.empty());
}

TEST(VMLoop, BrokenBodiesEndCleanly) {
  VMHarness vm;
  // A trailing word whose operand is cut off: the body ends before it.
  EXPECT_EQ(Result(vm, "push.i.e 4\nconv.i.v\nret.v\n.word 0xc0000000\n.byte 1, 2"), "n:4");
  CCode* code = vm.Body("push.i.e 4\nconv.i.v\n.word 0xc0000000\n.byte 1, 2");
  TestValue result;
  vm.Run(code, result.get());
  EXPECT_EQ(VMDescribe(result.value), "n:4");
  // A branch out of the body stops it with a message.
  EXPECT_EQ(Result(vm, "push.i.e 1\nconv.i.v\nb 1000\npush.i.e 2\nconv.i.v", "vdl_Script_jump"), "n:1");
  EXPECT_EQ(vm.errors.Last(), "Branch target 4008 outside the code of vdl_Script_jump");
}

TEST(VMLoop, ErrorsUnderCaptureStopTheRun) {
  VMHarness vm;
  vm.Script("inner", "push.i.e 1\nconv.i.v\npush.i.e 0\nrem.i.v\nret.v");
  CCode* code = vm.Body(".local t=0\ncall.i inner(argc=0)\npop.v.v local.t\npush.i.e 5\nconv.i.v\nret.v");
  g_ErrorCapture = true;
  TestValue result;
  vm.Run(code, result.get());
  g_ErrorCapture = false;
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_TRUE(vm.errors.messages.empty()) << "nothing is reported while errors are captured";
  EXPECT_NE(VMDescribe(result.value), "n:5") << "the caller did not go on";
  EXPECT_EQ(g_VMCurrent, nullptr);
}


// The debugging loop runs the same code; a step break stops at a new line,
// tells the debugger link, and the instruction that was there runs.
TEST(VMLoop, DebuggingLoopAndStepping) {
  static std::vector<std::pair<std::string, int32_t>> s_breaks;
  s_breaks.clear();
  VMHarness vm;
  FakeDebuggerScope debugger;
  FakeNet_Debugger().hasServer = [] { return true; };
  FakeNet_Debugger().paused = [] { s_breaks.emplace_back(g_VMCurrent->name, g_VMCurrent->currentPC); };
  vm.withDebug = true;
  vm.Script("callee", "push.i.e 1\nconv.i.v\nret.v\n");
  const char* text = ".local a=0\ncall.i callee(argc=0)\npop.v.v local.a\npush.i.e 2\nconv.i.v\nret.v\n";
  CCode* body = vm.Body(text);
  // Step over from the call's line (line 2) at depth 1: the callee at depth
  // 2 is passed over; the caller's next line stops.
  g_VMStep.mode = 1;
  g_VMStep.source = body->m_source;
  g_VMStep.line = 2;
  g_VMStep.depth = 1;
  TestValue result;
  vm.Run(body, result.get());
  EXPECT_EQ(VMDescribe(result.value), "n:2");
  ASSERT_EQ(s_breaks.size(), 1u);
  EXPECT_EQ(s_breaks[0].first, "vdl_Script_body");
  EXPECT_EQ(s_breaks[0].second, 8) << "at the pop after the call";
  EXPECT_EQ(g_VMStep.mode, -1);
  g_VMStep = SVMStepState{};
}

// A script exception for this run resumes at the handler with the thrown
// value on the stack; one for an outer run ends the inner run and its calls
// and reaches the outer run through the built-in that started it.
struct Thrower {
  static inline CCode* inner = nullptr;
  static inline VMExec* outerRun = nullptr;
  static inline int32_t handler = 0;
};

TEST(VMLoop, ScriptExceptionsAreDeliveredOrEndTheRun) {
  VariableTables names;
  Function_Add("throw_it", [](SValue*, CInstance*, CInstance*, int, SValue*) {
    // What the library's unwinder does for a handler in the outer run.
    VMExec* run = Thrower::outerRun;
    g_VMException.unwinding = true;
    g_VMException.handlerRun = run;
    g_VMException.leaveCalls = 0;
    g_VMException.handlerPC = Thrower::handler;
    Value_InitString(&g_VMException.thrown, "boom");
  }, 0, 0);
  Function_Add("run_inner", [](SValue* result, CInstance* self, CInstance* other, int, SValue*) {
    Thrower::outerRun = g_VMCurrent;
    Code_Execute(self, other, Thrower::inner, result, false);
  }, 0, 0);
  VMHarness vm;
  vm.Script("thrower", ".local t=0\npush.i.e 3\nconv.i.v\npop.v.v local.t\ncall.i throw_it(argc=0)\npopz.v\n"
                       "push.i.e 1\nconv.i.v\nret.v");
  Thrower::inner = vm.Body("call.i thrower(argc=0)\nret.v", "vdl_Script_inner");
  CCode* outer = vm.Body("call.i run_inner(argc=0)\npush.i.e 7\nconv.i.v\nret.v\n; the handler\nret.v");
  Thrower::handler = 20;  // the second ret.v
  const int32_t objects = g_ObjectTable.m_count;
  TestValue result;
  vm.Run(outer, result.get());
  EXPECT_EQ(VMDescribe(result.value), "s:boom");
  EXPECT_FALSE(g_VMException.unwinding);
  EXPECT_EQ(g_ObjectTable.m_count, objects) << "the inner run's locals were released with its call";
  g_VMException = SVMException{};
  Function_FreeAll();
}


// One stack entry of each type as a value, and the room each type takes.
TEST(VMLoop, StackEntriesAsValues) {
  uint8_t stack[32] = {};
  auto entry = [&](auto value) {
    std::memset(stack, 0, sizeof stack);
    std::memcpy(stack, &value, sizeof value);
  };
  SValue result = MakeKind(VALUE_UNSET);
  entry(2.5);
  EXPECT_EQ(VM_StackToValue(&result, 0, stack) - stack, 8);
  EXPECT_EQ(VMDescribe(result), "n:2.5");
  entry(1.5f);
  EXPECT_EQ(VM_StackToValue(&result, 1, stack) - stack, 4);
  EXPECT_EQ(VMDescribe(result), "n:1.5");
  entry(int32_t{-3});
  EXPECT_EQ(VM_StackToValue(&result, 2, stack) - stack, 4);
  EXPECT_EQ(VMDescribe(result), "n:-3");
  entry(int64_t{1} << 40);
  EXPECT_EQ(VM_StackToValue(&result, 3, stack) - stack, 8);
  EXPECT_EQ(VMDescribe(result), "n:1099511627776");
  entry(int32_t{7});
  EXPECT_EQ(VM_StackToValue(&result, 4, stack) - stack, 4);
  EXPECT_EQ(VMDescribe(result), "b:1");
  EXPECT_EQ(VM_StackToValue(&result, 9, stack) - stack, 0);
  EXPECT_EQ(VMDescribe(result), "undefined");
  result = MakeReal(4);
  EXPECT_EQ(VM_StackToValue(&result, 8, stack) - stack, 0);
  EXPECT_EQ(VMDescribe(result), "n:4") << "types without an entry leave the value alone";
  const int32_t sizes[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t type = 0; type < 16; ++type) EXPECT_EQ(VM_StackSlotSize(type), sizes[type]) << type;
}

// The small helpers: a pointer array's item inside its count, a bounded
// text length, the empty allocation-site name.
TEST(VMHelpers, PointerArrayBoundedLengthAndSiteName) {
  int a = 1, b = 2;
  void* items[4] = {&a, &b, nullptr, &a};
  const SPointerArray array{items, 4, 2};
  EXPECT_EQ(PointerArray_Get(&array, 0), &a);
  EXPECT_EQ(PointerArray_Get(&array, 1), &b);
  for (int32_t index : {-1, 2, 3}) EXPECT_EQ(PointerArray_Get(&array, index), nullptr) << index;
  EXPECT_EQ(PointerArray_Get(nullptr, 0), nullptr);
  const char bytes[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(String_BoundedLength(bytes, 4), 2);
  EXPECT_EQ(String_BoundedLength(bytes, 2), 2);
  EXPECT_EQ(String_BoundedLength(bytes, 0), 0);
  EXPECT_EQ(String_BoundedLength(nullptr, 4), 0);
  EXPECT_STREQ(ObjectTracking_GetSiteName(), "");
}


// A run has locals of its own from its first instruction to its end,
// whatever instructions come first: a built-in called after instance
// variables and numbers finds them (every slot of the game's count), a run
// started from inside keeps its own, the caller's local survives it, every
// run starts with its locals unset, and each gives its locals back.
struct LocalsSeen {
  static inline VXObjectBase* locals = nullptr;
  static inline int32_t slots = -1;
  static inline CCode* inner = nullptr;
};

TEST(VMLoop, EachRunHasItsOwnLocalsWhateverItRunsFirst) {
  LocalsSeen::locals = nullptr;
  LocalsSeen::slots = -1;
  VMScene scene;
  scene.world.AddObject(0, "obj_a");
  CInstance* self = scene.Make(0);
  scene.SetSlot(self, 0, MakeReal(3));
  scene.SetSlot(self, 1, MakeReal(4));
  VMHarness vm;
  vm.RegisterNames();
  Function_Add("see_locals", [](SValue* result, CInstance*, CInstance*, int, SValue*) {
    LocalsSeen::locals = g_VMCurrent != nullptr ? g_VMCurrent->locals : nullptr;
    LocalsSeen::slots = LocalsSeen::locals != nullptr ? LocalsSeen::locals->m_slotCount : -1;
    result->kind = VALUE_REAL;
    result->real = 0.0;
  }, 0, 0);
  Function_Add("run_inner", [](SValue* result, CInstance* self, CInstance* other, int, SValue*) {
    VM_ExecuteCode(LocalsSeen::inner, self, other, result, nullptr, 0, nullptr, true, nullptr);
  }, 0, 0);
  constexpr const char* kSlots = ".instance a=0 b=1 c=2\n.local t=0\n";
  LocalsSeen::inner = vm.Body(std::string(kSlots) + R"(
    push.v self.b
    pop.v.v self.c
    push.d 9
    pop.v.d local.t
    push.v local.t
    ret.v
)", "vdl_Script_inner");
  CCode* outer = vm.Body(std::string(kSlots) + R"(
    push.v self.a
    push.d 2
    mul.d.v
    pop.v.v self.a
    call.i see_locals(argc=0)
    popz.v
    push.d 5
    pop.v.d local.t
    call.i run_inner(argc=0)
    popz.v
    push.v local.t
    push.v self.c
    add.v.v
    ret.v
)");
  const int32_t objects = g_ObjectTable.m_count;
  TestValue result;
  vm.Run(outer, result.get(), self);
  EXPECT_EQ(VMDescribe(result.value), "n:9") << "the caller's local 5 and b as the inner run stored it";
  EXPECT_EQ(scene.Slot(self, 0), "n:6");
  EXPECT_NE(LocalsSeen::locals, nullptr);
  EXPECT_EQ(LocalsSeen::slots, 8) << "the harness's local count";
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  EXPECT_EQ(g_ObjectTable.m_count, objects) << "both runs gave their locals back";

  // Locals start unset in every run, after a run that set them too.
  CCode* reader = vm.Body(std::string(kSlots) + "push.v self.a\npop.v.v self.b\npush.l.v local.t\nret.v");
  TestValue unset;
  vm.Run(reader, unset.get(), self);
  EXPECT_EQ(vm.errors.Last(), "local variable <unknown variable>(100000, -2147483648) not set before reading it.");
  EXPECT_EQ(scene.Slot(self, 1), "n:6");
  EXPECT_EQ(g_ObjectTable.m_count, objects);
  Function_FreeAll();
}


// A run whose first code beyond the fast loop is a script call, the call
// fused with the sum that makes its argument: once the site keeps its target,
// a later run enters the callee from there at once. The run's locals are
// still made before the callee's, and the callee's own are its own.
TEST(VMLoop, ARunThatFirstCallsAScriptStillHasItsLocalsAfterTheCall) {
  VMScene scene;
  scene.world.AddObject(0, "obj_a");
  CInstance* self = scene.Make(0);
  scene.SetSlot(self, 0, MakeReal(7));
  VMHarness vm;
  vm.Script("keepsOwn", ".local k=0\npush.v arg.0\npop.v.v local.k\npush.v local.k\npush.v local.k\nadd.v.v\nret.v");
  CCode* body = vm.Body(R"(
.instance a=0
.local t=0
    push.v self.a
    push.i.e 1
    sub.i.v
    call.i keepsOwn(argc=1)
    pop.v.v local.t
    push.v local.t
    push.i.e 1
    add.i.v
    ret.v
)");
  const int32_t objects = g_ObjectTable.m_count;
  for (int32_t run = 0; run < 3; ++run) {
    TestValue result;
    vm.Run(body, result.get(), self);
    EXPECT_EQ(VMDescribe(result.value), "n:13") << "run " << run;
    EXPECT_TRUE(vm.errors.messages.empty()) << "run " << run << ": " << vm.errors.Last();
    EXPECT_EQ(g_ObjectTable.m_count, objects) << "run " << run << " gave every locals object back";
  }
}

// Every game variable of an instance is found, wherever its map keeps it:
// slots 1, 9, 17 and 25 all have the map's second position as their own
// while it has 8 positions, so three of them sit further on.
TEST(VMLoop, InstanceVariablesAreFoundWhereverTheMapKeepsThem) {
  VMScene scene;
  scene.world.AddObject(0, "obj_a");
  CInstance* self = scene.Make(0);
  for (int32_t slot : {25, 17, 9, 1}) scene.SetSlot(self, slot, MakeReal(slot));
  VMHarness vm;
  CCode* code = vm.Body(R"(
.instance a=1 b=9 c=17 d=25
    push.v self.b
    push.v self.c
    add.v.v
    pop.v.v self.a
    push.v self.a
    push.v self.d
    sub.v.v
    pop.v.v self.d
    push.v self.a
    push.v self.b
    add.v.v
    push.v self.c
    add.v.v
    push.v self.d
    add.v.v
    ret.v
)");
  TestValue result;
  vm.Run(code, result.get(), self);
  EXPECT_EQ(VMDescribe(result.value), "n:53") << "26 + 9 + 17 + (26 - 25)";
  EXPECT_EQ(scene.Slot(self, 1), "n:26");
  EXPECT_EQ(scene.Slot(self, 25), "n:1");
  EXPECT_EQ(scene.Slot(self, 9), "n:9");
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

}  // namespace
