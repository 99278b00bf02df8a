// The locals objects of script calls into bodies that never touch their
// locals (they read only constants and arguments, compute, branch, call
// scripts and return): whatever looks at the object table, a frame's
// locals or the debugger's view of them finds them as every call had made
// its own at the call, and the table as it was once the calls are over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/debug_data.h"
#include "core/error_report.h"
#include "core/object_link.h"
#include "core/object_model.h"
#include "core/vm/vm_exec.h"
#include "support/fake_buffer.h"
#include "support/fake_jsobjects.h"
#include "support/fake_net.h"
#include "support/value_builders.h"
#include "vm_harness.h"

namespace vm_locals_test {
namespace {

// The lowest `count` positions of the object table free now (those past
// its end included).
std::vector<int32_t> FreePositions(size_t count) {
  std::vector<int32_t> free;
  for (int32_t i = 0; free.size() < count; ++i)
    if (i >= g_ObjectTable.m_capacity || g_ObjectTable.m_entries[i] == nullptr) free.push_back(i);
  return free;
}

// What a look at the running frame found.
struct Seen {
  static inline std::vector<int32_t> free;  // at the start of the run
  bool locals = false;                      // the frame had a locals object
  int32_t position = -1;                    // its table position
  int32_t slots = -1;                       // its slot count
  bool named = false;                       // its class name is "Locals"
  int32_t made = -1;                        // the position of an object made then
};
Seen s_seen;

void Look() {
  const VXObjectBase* locals = g_VMCurrent != nullptr ? g_VMCurrent->locals : nullptr;
  s_seen.locals = locals != nullptr;
  if (locals != nullptr) {
    s_seen.position = locals->m_tableIndex;
    s_seen.slots = locals->m_slotCount;
    s_seen.named = locals->m_className != nullptr && std::string(locals->m_className) == "Locals";
  }
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  s_seen.made = object->m_tableIndex;
  object->Release();
}

// Objects that leave holes in the table (the second and fourth made are
// given back), so that positions are not simply the next ones.
class VMLocals : public ::testing::Test {
 protected:
  VMLocals() {
    for (int i = 0; i < 5; ++i) m_objects.push_back(VXObjectBase::Alloc(0, VALUE_UNSET, false));
    m_objects[1]->Release();
    m_objects[3]->Release();
    m_objects.erase(m_objects.begin() + 3);
    m_objects.erase(m_objects.begin() + 1);
    Function_Add("note_free", [](SValue* result, CInstance*, CInstance*, int, SValue*) {
      Seen::free = FreePositions(12);
      result->kind = VALUE_REAL;
      result->real = 0.0;
    }, 0, 0);
    Function_Add("look", [](SValue* result, CInstance*, CInstance*, int, SValue*) {
      Look();
      result->kind = VALUE_REAL;
      result->real = 0.0;
    }, 0, 0);
    s_seen = Seen{};
  }
  ~VMLocals() override {
    for (VXObjectBase* object : m_objects) object->Release();
    Function_FreeAll();
  }

  // down(n): n == 0 ? last() : down(n - 1), and nothing else; with the
  // given head (declared locals, which it never uses).
  static std::string Down(const std::string& name, const std::string& head, const std::string& last) {
    return head + ".arguments 1\npush.v arg.0\npush.i.e 0\nset.i.v eq\nbf deeper\ncall.i " + last +
           "(argc=0)\nret.v\ndeeper:\npush.v arg.0\npush.i.e 1\nsub.i.v\ncall.i " + name + "(argc=1)\nret.v\n";
  }

  std::vector<VXObjectBase*> m_objects;
};

// At the bottom of calls that never touch their locals, a body that does
// (it calls a built-in) finds its own locals object, and an object it
// makes, at the positions after those the calls above it took; once the
// run is over, the table holds what it held before.
TEST_F(VMLocals, ObjectsMadeBelowSuchCallsTakeThePositionsTheCallsLeave) {
  VMHarness vm;
  vm.Script("bottom", "call.i look(argc=0)\nret.v");
  vm.Script("down", Down("down", "", "bottom"));
  vm.Script("downSlots", Down("downSlots", ".local a=0 b=1 c=2\n", "bottom"));
  struct Case {
    const char* script;
    int depth;
  } cases[] = {{"down", 0}, {"down", 1}, {"down", 4}, {"downSlots", 3}, {"downSlots", 0}};
  for (const Case& c : cases) {
    const int32_t count = g_ObjectTable.m_count;
    const std::vector<int32_t> before = FreePositions(12);
    CCode* code = vm.Body("call.i note_free(argc=0)\npopz.v\npush.i.e " + std::to_string(c.depth) +
                          "\nconv.i.v\ncall.i " + c.script + "(argc=1)\nret.v");
    TestValue result;
    vm.Run(code, result.get());
    EXPECT_EQ(VMDescribe(result.value), "n:0") << c.script << c.depth;
    ASSERT_EQ(Seen::free.size(), 12u);
    // down(depth) .. down(0) take one position each, then bottom's.
    const auto calls = static_cast<size_t>(c.depth + 1);
    EXPECT_TRUE(s_seen.locals) << c.script << c.depth;
    EXPECT_EQ(s_seen.position, Seen::free[calls]) << c.script << c.depth;
    EXPECT_EQ(s_seen.made, Seen::free[calls + 1]) << c.script << c.depth;
    EXPECT_EQ(g_ObjectTable.m_count, count) << c.script << c.depth;
    EXPECT_EQ(FreePositions(12), before) << c.script << c.depth;
  }
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

// An error inside such calls, reported or (under capture) stopping the
// run: every call it leaves gives its locals back, so that the table is as
// it was before the run.
TEST_F(VMLocals, AnErrorInsideSuchCallsLeavesTheTableAsItWas) {
  VMHarness vm;
  vm.Script("divide", ".local a=0\npush.i.e 1\npush.i.e 0\ndiv.i.i\nconv.i.v\nret.v");
  vm.Script("down", Down("down", "", "divide"));
  CCode* code = vm.Body("push.i.e 3\nconv.i.v\ncall.i down(argc=1)\nret.v");
  for (const bool capture : {false, true}) {
    const int32_t count = g_ObjectTable.m_count;
    const std::vector<int32_t> before = FreePositions(12);
    g_ErrorCapture = capture;
    g_ErrorRaised = false;
    TestValue result;
    vm.Run(code, result.get());
    g_ErrorCapture = false;
    EXPECT_TRUE(g_ErrorRaised) << capture;
    g_ErrorRaised = false;
    EXPECT_EQ(g_ObjectTable.m_count, count) << capture;
    EXPECT_EQ(FreePositions(12), before) << capture;
    // An object made afterwards takes the first free position.
    VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
    EXPECT_EQ(object->m_tableIndex, before[0]) << capture;
    object->Release();
  }
  ASSERT_EQ(vm.errors.messages.size(), 1u) << "reported once, when not captured";
  EXPECT_NE(vm.errors.messages[0].find("Divide by zero"), std::string::npos) << vm.errors.messages[0];
}

// A conversion of an object argument runs the object's own code in the
// middle of such a body: what runs then finds the body's locals object,
// with the body's slot count, at the position its call gave it.
TEST_F(VMLocals, ACallThatConvertsAnObjectSeesItsLocals) {
  VMHarness vm;
  const FakeScriptObjects saved = FakeJSObjects_Answers();
  FakeJSObjects_Answers().ObjectToPrimitive = [](SValue* out, const SValue*, uint32_t) {
    Look();
    out->kind = VALUE_REAL;
    out->real = 1.0;
    out->flags = 0;
    return 0;
  };
  vm.Script("plusOne", ".local a=0 b=1\n.arguments 1\npush.v arg.0\npush.i.e 1\nconv.i.v\nadd.v.v mode=1\nret.v");
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  TestValue argument;
  argument.value.kind = VALUE_OBJECT;
  argument.value.obj = object;
  CCode* code = vm.Body("call.i note_free(argc=0)\npopz.v\npush.v arg.0\ncall.i plusOne(argc=1)\nret.v");
  TestValue result;
  VM_ExecuteCode(code, nullptr, nullptr, result.get(), nullptr, 1, argument.get(), false, nullptr);
  argument.value.kind = VALUE_UNDEFINED;
  object->Release();
  FakeJSObjects_Answers() = saved;
  EXPECT_EQ(VMDescribe(result.value), "n:2");
  EXPECT_TRUE(s_seen.locals);
  EXPECT_TRUE(s_seen.named);
  EXPECT_EQ(s_seen.slots, 2);
  ASSERT_EQ(Seen::free.size(), 12u);
  EXPECT_EQ(s_seen.position, Seen::free[0]);
  EXPECT_EQ(s_seen.made, Seen::free[1]);
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

// A breakpoint in such a body: the debugger finds the frame's locals object
// at the position its call gave it, and the call stack lists no named
// locals for any of the calls.
TEST_F(VMLocals, TheDebuggerStoppedInsideSuchCallsSeesTheirLocals) {
  VMHarness vm;
  VM_ResetBreakpoints();
  static FakeBuffer* s_stack = nullptr;
  FakeBuffer stack;
  s_stack = &stack;
  FakeDebuggerScope debugger;
  FakeNet_Debugger().hasServer = [] { return true; };
  FakeNet_Debugger().paused = [] {
    Look();
    Debug_SendCallStack(s_stack, g_VMCurrent, true);
  };
  CCode* leaf = vm.Script("leaf", ".local a=0\npush.i.e 7\nconv.i.v\nret.v");
  vm.Script("down", Down("down", "", "leaf"));
  ASSERT_NE(leaf, nullptr);
  CCode* code = vm.Body("call.i note_free(argc=0)\npopz.v\npush.i.e 2\nconv.i.v\ncall.i down(argc=1)\nret.v");
  VM_AddBreakpoint(leaf->m_buffer->m_code, 0, nullptr);
  VM_InstallBreakpoints();
  TestValue result;
  vm.Run(code, result.get());
  VM_RestoreBreakpoints();
  VM_ResetBreakpoints();
  EXPECT_EQ(VMDescribe(result.value), "n:7");
  ASSERT_EQ(Seen::free.size(), 12u);
  // down(2), down(1), down(0), then leaf.
  EXPECT_TRUE(s_seen.locals);
  EXPECT_EQ(s_seen.slots, 1);
  EXPECT_EQ(s_seen.position, Seen::free[3]);
  EXPECT_EQ(s_seen.made, Seen::free[4]);
  // The stack: the current arguments (none), then four call records, each
  // with its caller's arguments and an empty map of named locals.
  stack.position = 0;  // read back from the start
  auto take = [&](size_t size) { return stack.TakeBits(size); };
  EXPECT_EQ(take(4), 0u);
  ASSERT_EQ(take(4), 4u) << "the records";
  for (int record = 0; record < 4; ++record) {
    stack.position += 8 + 4 + 8;  // code, pc, self and other
    const uint64_t arguments = take(4);
    stack.position += static_cast<size_t>(arguments) * 12;  // each a kind word and 8 bytes
    EXPECT_EQ(take(4), 0u) << "no named locals, record " << record;
  }
  EXPECT_EQ(stack.position, stack.bytes.size());
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

}  // namespace
}  // namespace vm_locals_test
