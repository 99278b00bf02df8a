// Variable push and pop in every scope: self, other, object indexes and
// instance ids, all and noone, globals, locals, -6 and -8, properties and
// elements of objects, the global scope chain, enclosing scopes, arguments
// and the unset scope; deletes, the int32 destination, the stack
// rearrangement and the error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_model.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "support/value_builders.h"
#include "vm_harness.h"

namespace {

// Slots fixed for every body: instance x=0 y=1 a=2, globals g=0 o=1 v=2.
constexpr const char* kSlots = ".instance x=0 y=1 a=2\n.global g=0 o=1 v=2\n";

class VMVariables : public ::testing::Test {
 protected:
  VMVariables() {
    scene.world.AddObject(0, "obj_a");
    scene.world.AddObject(1, "obj_b").parent = 0;
    a1 = scene.Make(0);
    a2 = scene.Make(0);
    b1 = scene.Make(1);
    for (auto [instance, x] : {std::pair{a1, 1.0}, std::pair{a2, 2.0}, std::pair{b1, 3.0}})
      scene.SetSlot(instance, 0, MakeReal(x));
    vm.Body(kSlots, "vdl_Script_slots");
    g_VariableScopedNames = true;
    Variable_ResolveName("x", SCOPE_SELF, 0);
    Variable_ResolveName("y", SCOPE_SELF, 1);
    Variable_ResolveName("a", SCOPE_SELF, 2);
    Variable_ResolveName("g", SCOPE_GLOBAL, 0);
  }

  // Runs the body with self a1 and other a2 and gives the result as text.
  std::string Eval(const std::string& text, VXObjectBase* locals = nullptr) {
    CCode* code = vm.Body(std::string(kSlots) + text, "vdl_Script_v");
    TestValue result;
    VM_ExecuteCode(code, a1, a2, result.get(), locals, 0, nullptr, true, nullptr);
    return VMDescribe(result.value);
  }

  VMScene scene;
  VMHarness vm;
  CInstance* a1 = nullptr;
  CInstance* a2 = nullptr;
  CInstance* b1 = nullptr;
};

TEST_F(VMVariables, PushReadsEveryScope) {
  scene.SetSlot(nullptr, 0, MakeReal(50));
  SValue array = MakeReal(0);
  SetElementNumber(&array, 1, 7);
  SetElementNumber(&array, 2, 8);
  scene.SetSlot(b1, 2, array);
  scene.SetSlot(nullptr, 2, array);
  Value_Free(&array);
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"push.v self.x", "n:1"},
      {"push.v other.x", "n:2"},
      {"push.v 0.x", "n:1"},          // the first instance of the object
      {"push.v 1.x", "n:3"},
      {"push.v 100002.x", "n:3"},     // an instance id (scope 2 with the instance bit)
      {"push.v all.x", "n:1"},        // the first active instance
      {"push.v global.g", "n:50"},
      {"push.v globalorself.x", "n:1"},  // slot flag 0: self
      {"push.i.e 5\nconv.i.v\npop.v.v local.l\npush.v local.l", "n:5"},
      {"push.v localorself.x", "n:1"},   // no local x: self's
      {"push.i.e 6\nconv.i.v\npop.v.v local.x\npush.v localorself.x", "n:6"},
      // The index on top, the scope below it.
      {"push.i 100002\npush.i.e 1\npush.v stack.a[]", "n:7"},
      // elem: the container on top, the key below; 2.9 reads element 2.
      {"push.d 2.9\nconv.d.v\npush.g.v global.v\npush.v elem.x", "n:8"},
      {"push.v arg.0", "undefined"},  // no arguments: undefined past the count
  };
  for (const Case& c : cases) {
    vm.errors.Clear();
    EXPECT_EQ(Eval(std::string(c.text) + "\nret.v"), c.expected) << c.text;
  }
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

TEST_F(VMVariables, PushErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"push.v self.y", "Variable obj_a.y(100001, -2147483648) not set before reading it."},
      {"push.v noone.x", "Unable to find any instance for object index '-4' name '<unknown_object>'"},
      {"push.v 5.x", "Unable to find any instance for object index '5' name '<undefined>'"},
      {"push.v unset.#0", "Variable <unknown_object>.<unknown built-in variable>(0, -2147483648) not set before reading it."},
      {"push.i.e 2\npush.v self.a[]", "Variable obj_a.a(100002, 2) not set before reading it."},
  };
  for (const Case& c : cases) {
    vm.errors.Clear();
    Eval(std::string(c.text) + "\nret.v");
    EXPECT_EQ(vm.errors.Last(), c.message) << c.text;
  }
  SValue array = MakeReal(0);
  SetElementNumber(&array, 1, 7);
  scene.SetSlot(a1, 2, array);
  Value_Free(&array);
  vm.errors.Clear();
  Eval("push.i.e 5\npush.v self.a[]\nret.v");
  EXPECT_EQ(vm.errors.Last(), "Push :: Execution Error - Variable Index [0,5] out of range [1,2] - -1.a(100002,5)");
}

TEST_F(VMVariables, PopWritesEveryScope) {
  Eval("push.i.e 11\nconv.i.v\npop.v.v self.y\npush.i.e 12\nconv.i.v\npop.v.v other.y");
  EXPECT_EQ(scene.Slot(a1, 1), "n:11");
  EXPECT_EQ(scene.Slot(a2, 1), "n:12");
  // An object index writes every instance of it and of its children.
  Eval("push.i.e 13\nconv.i.v\npop.v.v 0.y");
  for (CInstance* instance : {a1, a2, b1}) EXPECT_EQ(scene.Slot(instance, 1), "n:13");
  Eval("push.i.e 14\nconv.i.v\npop.v.v 100001.y");
  EXPECT_EQ(scene.Slot(a2, 1), "n:14");
  EXPECT_EQ(scene.Slot(a1, 1), "n:13");
  Eval("push.i.e 15\nconv.i.v\npop.v.v global.g");
  EXPECT_EQ(scene.Slot(nullptr, 0), "n:15");
  // The index on top of the value: element 3 of self's a.
  Eval("push.i.e 16\nconv.i.v\npush.i.e 3\npop.v.v self.a[]");
  EXPECT_EQ(ElementNumber(a1->GetSlot(2), 3), 16);
  // The int32 destination takes the value from the top, above the index.
  Eval("push.i.e 1\npush.d 2.5\npop.i.d self.a[]");
  EXPECT_EQ(ElementNumber(a1->GetSlot(2), 1), 2.5);
  // int64 keeps its kind into a variable, becomes a number for int32.
  Eval("push.l 5\npop.v.l self.x\npush.l 6\npop.i.l self.y");
  EXPECT_EQ(scene.Slot(a1, 0), "l:5");
  EXPECT_EQ(scene.Slot(a1, 1), "n:6");
  Eval("push.i.e 1\nconv.i.v\npop.v.v self.x nodelete");
  EXPECT_EQ(a1->GetSlot(0)->flags & VALUE_FLAG_CONFIGURABLE, 0u) << "not deletable";
  EXPECT_EQ(Eval("push.b true\npop.v.b local.t\npush.v local.t\nret.v"), "b:1");
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();

  vm.errors.Clear();
  Eval("push.i.e 1\nconv.i.v\npop.v.v all.x");
  EXPECT_EQ(vm.errors.Last(), "Pop :: Execution Error - Variable references invalid object (-3).x");
  vm.errors.Clear();
  Eval("push.i.e 1\npush.i.e -1\npush.d 1.5\npop.i.d self.a[]");
  EXPECT_EQ(vm.errors.Last(),
            "Pop :: Execution Error - Variable Index [0,-1] out of range [1,4] - -1.a(100002,-1)");
}

TEST_F(VMVariables, DeletesAndTheStackRearrangement) {
  // Deleting a local answers whether it held undefined.
  EXPECT_EQ(Eval("push.i.e 1\nconv.i.v\npop.v.v local.n\npop.v.~ local.n\nret.v"), "b:0");
  vm.errors.Clear();
  CCode* code = vm.Body(std::string(kSlots) + "pop.v.~ local.n\nret.v", "vdl_Script_del");
  VXObjectBase* locals = VM_CreateLocals(4);
  *locals->GetSlot(0) = MakeKind(VALUE_UNDEFINED);
  TestValue result;
  VM_ExecuteCode(code, a1, a2, result.get(), locals, 0, nullptr, true, nullptr);
  EXPECT_EQ(VMDescribe(result.value), "b:1");
  // pop.v.u clears a local of an enclosing-scope body.
  locals->GetSlot(1)->kind = VALUE_REAL;
  EXPECT_EQ(Eval(".local n=0 m=1\npop.v.u closure.m\npush.v local.m\nret.v", locals), "undefined");
  locals->Release();
  // pop.e.v 4, 0 exchanges the two top values.
  EXPECT_EQ(Eval("push.i.e 1\nconv.i.v\npush.i.e 2\nconv.i.v\npop.e.v 4, 0\nsub.v.v\nret.v"), "n:1");
}

// Locals, enclosing scopes and arguments of enclosing functions through
// the scope links.
TEST_F(VMVariables, LocalScopesAndArguments) {
  VXObjectBase* outer = VM_CreateLocals(4);
  VXObjectBase* inner = VM_CreateLocals(4);
  inner->m_scope = outer;
  *outer->GetSlot(2) = MakeReal(21);
  // The outer function's arguments: an object in slot 0 whose slot 1 holds
  // the arguments array.
  VXObjectBase* arguments = VXObjectBase::Alloc(2, VALUE_UNSET, false);
  SValue list = MakeReal(0);
  SetElementNumber(&list, 0, 31);
  SetElementNumber(&list, 1, 32);
  Value_AssignIndexed(arguments->GetSlot(1), &list, ARRAY_INDEX_WHOLE);
  Value_Free(&list);
  *outer->GetSlot(0) = MakeObject(arguments);
  EXPECT_EQ(Eval(".local n=0 m=1 k=2\npush.v closure.k\nret.v", inner), "n:21");
  EXPECT_EQ(Eval("push.v arg.1@1\nret.v", inner), "n:32");
  // A store goes to the first scope holding the variable.
  Eval(".local n=0 m=1 k=2\npush.i.e 9\nconv.i.v\npop.v.v closure.k", inner);
  EXPECT_EQ(VMDescribe(*outer->GetSlot(2)), "n:9");
  EXPECT_EQ(VMDescribe(*inner->GetSlot(2)), "unset");
  Eval("push.i.e 33\nconv.i.v\npop.v.v arg.0@1", inner);
  EXPECT_EQ(ElementNumber(arguments->GetSlot(1), 0), 33);
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  Eval("push.i.e 1\nconv.i.v\npop.v.v arg.0@3", inner);
  EXPECT_EQ(vm.errors.Last(), "Unable to find any instance for argument scope '0 / 3'");
  inner->Release();
  outer->Release();
  arguments->Release();
}

// The current arguments at depth 0: reads past the count give undefined,
// writes past it store nothing.
TEST_F(VMVariables, ArgumentScopeChecksTheCount) {
  vm.Script("args", ".arguments 2\npush.v arg.1\npush.v arg.2\npop.v.v global.g\npush.i.e 8\nconv.i.v\n"
                    "pop.v.v arg.0\npush.v arg.0\nadd.v.v\nret.v");
  EXPECT_EQ(Eval("push.i.e 2\nconv.i.v\npush.i.e 1\nconv.i.v\ncall.i args(argc=2)\nret.v"), "n:10");
  EXPECT_EQ(scene.Slot(nullptr, 0), "undefined");
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  Eval("push.i.e 1\nconv.i.v\npop.v.v arg.5");
  EXPECT_EQ(vm.errors.Last(), "Pop :: Execution Error - Variable set failed <unknown built-in variable> - read only variable?");
}

// Properties of objects (-9) along the prototype chain, and the global
// scope chain (-11).
TEST_F(VMVariables, ObjectPropertiesAndTheScopeChain) {
  VXObjectBase* base = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  object->m_prototype = base;
  *base->GetSlot(1) = MakeReal(4);
  base->GetSlot(1)->flags = VALUE_FLAG_WRITABLE;
  SValue value = MakeObject(object);
  Variable_SetGlobal(100001, ARRAY_INDEX_WHOLE, &value);
  EXPECT_EQ(Eval("push.g.v global.o\npush.v prop.y\nret.v"), "n:4") << "found on the prototype";
  EXPECT_EQ(Eval("push.g.v global.o\npush.v prop.x\nret.v"), "undefined");
  Eval("push.i.e 6\nconv.i.v\npush.g.v global.o\npop.v.v prop.x");
  EXPECT_EQ(VMDescribe(*object->GetSlot(0)), "n:6");
  EXPECT_EQ(object->GetSlot(0)->flags, 7u);
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  Eval("push.i.e 0\nconv.i.v\npop.v.v local.u\npush.v local.u\npush.v prop.x\npopz.v");
  EXPECT_EQ(vm.errors.Last(), "unable to convert to object") << "a number has no properties without the library";

  VXObjectBase* scope = VXObjectBase::Alloc(4, VALUE_UNSET, true);
  VXObjectBase* savedScope = g_GlobalScope;
  g_GlobalScope = scope;
  vm.errors.Clear();
  Eval("push.i.e 3\nconv.i.v\npop.v.v scopechain.y");
  EXPECT_EQ(VMDescribe(scope->m_slots[1]), "n:3");
  EXPECT_EQ(Eval("push.v scopechain.y\nret.v"), "n:3");
  EXPECT_EQ(Eval("pop.v.~ scopechain.y\nret.v"), "b:1");
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  g_GlobalScope = savedScope;
  scope->Release();
  object->Release();
  base->Release();
}


// With the collector on, an unset value is pushed without a message, a
// store of one is refused, and slot 0 of a run's locals holds its arguments
// object.
TEST_F(VMVariables, CollectorRules) {
  g_GcEnabled = true;
  EXPECT_EQ(Eval(".local a=0 n=1\npush.v local.n\nret.v"), "unset");
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
  EXPECT_EQ(Eval(".local a=0 n=1\npush.v local.a\nret.v"), "object") << "the arguments object (none here)";
  Eval(".local a=0 n=1\npush.v local.n\npop.v.v self.y");
  EXPECT_EQ(vm.errors.Last(), "Attempting to set variable y to an invalid value");
  EXPECT_EQ(scene.Slot(a1, 1), "unset") << "nothing was stored";
  g_GcEnabled = false;
}

}  // namespace

namespace {

// The rows of an array value as text ("row: e e e | row: ..."), or the
// value's description when it is not one.
std::string StoredArrayText(const SValue& value) {
  if (Value_Kind(&value) != VALUE_ARRAY || value.arr == nullptr) return VMDescribe(value);
  std::string text;
  for (int32_t r = 0; r < value.arr->rowCount; ++r) {
    text += r == 0 ? "" : " | ";
    for (int32_t c = 0; c < value.arr->rows[r].length; ++c) text += (c == 0 ? "" : " ") + VMDescribe(value.arr->rows[r].values[c]);
  }
  return text;
}

// a[i] = v over three locals (push.l.v v, push.l.v i, conv.v.i, pop.v.v
// local.a[]) takes a prepared path that writes the number in place or into
// the row's spare room; every other store goes the general way. The
// stores give the same array, the same copy and the same messages either
// way, and appending one at a time keeps every value in its place.
TEST_F(VMVariables, StoresIntoLocalArrayElements) {
  auto value = [](const std::string& v) {
    return (v[0] == '"' ? "push.s " + v + "\nconv.s.v\n" : "push.d " + v + "\nconv.d.v\n") + "pop.v.v local.v\n";
  };
  auto store = [&](const std::string& v, const std::string& i, const char* array = "a") {
    return value(v) + "push.d " + i + "\nconv.d.v\npop.v.v local.i\n" +
           "push.l.v local.v\npush.l.v local.i\nconv.v.i\npop.v.v local." + array + "[]\n";
  };
  const std::string loop =
      ".local a=0 v=1 i=2 b=3\npush.i.e 0\nconv.i.v\npop.v.v local.i\nloop:\npush.l.v local.i\npush.i 40\n"
      "set.i.v lt\nbf done\npush.l.v local.i\npush.i.e 3\nmul.i.v\npop.v.v local.v\n"
      "push.l.v local.v\npush.l.v local.i\nconv.v.i\npop.v.v local.a[]\n"
      "push.l.v local.i\npush.i.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n";
  const std::string stores = ".local a=0 v=1 i=2 b=3\n" + store("7", "0") + store("8", "1") +
                             "push.l.v local.a\npop.v.v local.b\n" + store("9", "2") + store("\"t\"", "1") +
                             store("5", "1") + store("6", "2.7") + store("4", "6") + store("3", "-1") +
                             store("1", "32000") + store("2", "7");
  // Indices the conversion truncates toward zero (into column 0 from
  // above -1), past the integer range, and at the end of the first row
  // and just past it (the second row) while the first row has room.
  const std::string indices = ".local a=0 v=1 i=2 b=3\n" + store("7", "0") + store("8", "-0.5") + store("9", "-0.99") +
                              store("4", "1.5") + store("5", "1e10") + store("6", "-1e10") + store("2", "2147483648") +
                              store("0", "31000") + store("3", "31999.5") + store("1", "32000.5");
  // A store through the holder that does not own the shared array copies it
  // first; later stores through either holder change only its own array.
  const std::string shared = ".local a=0 v=1 i=2 b=3\n" + store("7", "0") + store("8", "1") +
                             "push.l.v local.a\npop.v.v local.b\n" + store("9", "1", "b") + store("5", "2", "b") +
                             store("6", "0") + store("4", "3") + store("3", "0", "b");
  std::string expected_loop;
  for (int k = 0; k < 40; ++k) expected_loop += (k == 0 ? "n:" : " n:") + std::to_string(3 * k);
  struct Case {
    std::string text;
    const char* expected;  // null: as the general handlers give it
  } cases[] = {
      {loop + "push.l.v local.a\nret.v", expected_loop.c_str()},
      {stores + "push.l.v local.a\nret.v", nullptr},
      {stores + "push.l.v local.b\nret.v", nullptr},
      {indices + "push.l.v local.a\nret.v", nullptr},
      {shared + "push.l.v local.a\nret.v", "n:6 n:8 n:0 n:4"},
      {shared + "push.l.v local.b\nret.v", "n:3 n:9 n:5"},
  };
  for (const Case& c : cases) {
    std::string outcome[2];
    std::vector<std::string> messages[2];
    for (int general = 0; general < 2; ++general) {
      g_VMSpecialiseHandlers = general == 0;
      CCode* code = vm.Body(std::string(kSlots) + c.text, "vdl_Script_store");
      vm.errors.Clear();
      TestValue result;
      VM_ExecuteCode(code, a1, a2, result.get(), nullptr, 0, nullptr, true, nullptr);
      outcome[general] = StoredArrayText(result.value);
      messages[general] = vm.errors.messages;
    }
    EXPECT_EQ(outcome[0], outcome[1]) << c.text;
    EXPECT_EQ(messages[0], messages[1]) << c.text;
    if (c.expected != nullptr) EXPECT_EQ(outcome[0], c.expected);
  }
  g_VMSpecialiseHandlers = true;
}

}  // namespace
