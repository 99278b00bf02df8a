// with-blocks in the interpreter (pushenv / popenv): the targets, the
// visiting order, skipped bodies, break, nesting and the object form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/instance.h"
#include "core/object_model.h"
#include "core/vm/vm_exec.h"
#include "support/value_builders.h"
#include "vm_harness.h"

namespace {

std::vector<std::string> s_visits;

std::string Id(const CInstance* instance) { return instance == nullptr ? "null" : std::to_string(instance->id % 100); }

// record(): notes "self/other" by the instances' ids (less 100000).
void Record(SValue* result, CInstance* self, CInstance* other, int, SValue*) {
  s_visits.push_back(Id(self) + "/" + Id(other));
  result->kind = VALUE_REAL;
  result->real = 0;
}

class VMWith : public ::testing::Test {
 protected:
  VMWith() {
    Function_Add("record", &Record, 0, 0);
    scene.world.AddObject(0, "obj_a");
    scene.world.AddObject(1, "obj_b").parent = 0;
    scene.world.AddObject(2, "obj_c");
    self = scene.Make(2);   // 100000
    other = scene.Make(2);  // 100001
    s_visits.clear();
  }
  ~VMWith() override { Function_FreeAll(); }

  // A block over the target pushed by `target`, then one record after it;
  // self is instance 0, other instance 1.
  std::vector<std::string> Visit(const std::string& target, const std::string& body = "") {
    const std::string text = target + "\npushenv done\nloop:\ncall.i record(argc=0)\npopz.v\n" + body +
                             "done:\npopenv loop\ncall.i record(argc=0)\npopz.v\n";
    CCode* code = vm.Body(text, "vdl_Script_with");
    s_visits.clear();
    TestValue result;
    vm.Run(code, result.get(), self, other);
    return s_visits;
  }

  VMScene scene;
  VMHarness vm;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
};

using Visits = std::vector<std::string>;

TEST_F(VMWith, TargetsAndOrder) {
  EXPECT_EQ(Visit("push.i.e -1"), (Visits{"0/0", "0/1"}));
  EXPECT_EQ(Visit("push.i.e -2"), (Visits{"1/0", "0/1"}));
  EXPECT_EQ(Visit("push.i.e -4"), (Visits{"0/1"})) << "noone: no iteration";
  EXPECT_EQ(Visit("push.i.e 0"), (Visits{"0/1"})) << "an object without instances";
  EXPECT_EQ(Visit("push.i.e 7"), (Visits{"0/1"})) << "no such object";
  EXPECT_EQ(Visit("push.i 100001"), (Visits{"1/0", "0/1"}));
  EXPECT_EQ(Visit("push.i 100050"), (Visits{"0/1"}));
  // All: with the two instances there are, in list order.
  EXPECT_EQ(Visit("push.i.e -3"), (Visits{"0/0", "1/0", "0/1"}));
  scene.Make(0);  // 100002
  scene.Make(1);  // 100003, a child of obj_a
  // Four instances: from the end of the list to its start.
  EXPECT_EQ(Visit("push.i.e -3"), (Visits{"3/0", "2/0", "1/0", "0/0", "0/1"}));
  // An object: its own and its children's instances; two of them in order.
  EXPECT_EQ(Visit("push.i.e 0"), (Visits{"2/0", "3/0", "0/1"}));
  scene.Make(0);  // 100004
  EXPECT_EQ(Visit("push.i.e 0"), (Visits{"4/0", "3/0", "2/0", "0/1"})) << "three or more: newest first";
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

TEST_F(VMWith, BreakNestingAndTheObjectForm) {
  scene.Make(0);  // 100002
  scene.Make(0);  // 100003
  scene.Make(0);  // 100004
  // A break out of the first iteration frees the array and restores.
  s_visits.clear();
  CCode* broken = vm.Body(R"(
    push.i.e 0
    pushenv done
loop:
    call.i record(argc=0)
    popz.v
    popenv break
    b after
done:
    popenv loop
after:
    call.i record(argc=0)
    popz.v
)", "vdl_Script_break");
  TestValue result;
  vm.Run(broken, result.get(), self, other);
  EXPECT_EQ(s_visits, (Visits{"4/0", "0/1"}));

  // Nested: inside with (obj_c) within with (obj_a), other is the current
  // obj_a instance.
  s_visits.clear();
  CCode* nested = vm.Body(R"(
    push.i.e 0
    pushenv outerdone
outer:
    push.i.e 2
    pushenv innerdone
inner:
    call.i record(argc=0)
    popz.v
innerdone:
    popenv inner
outerdone:
    popenv outer
    call.i record(argc=0)
    popz.v
)", "vdl_Script_nested");
  vm.Run(nested, result.get(), self, other);
  EXPECT_EQ(s_visits, (Visits{"0/4", "1/4", "0/3", "1/3", "0/2", "1/2", "0/1"}));

  // The object form: one iteration with the object as self.
  s_visits.clear();
  VXObjectBase* object = scene.Make(2);  // 100005
  SValue value = MakeObject(object);
  Variable_SetGlobal(100000, ARRAY_INDEX_WHOLE, &value);
  CCode* form = vm.Body(".global o=0\npush.g.v global.o\npushenv object done\nloop:\ncall.i record(argc=0)\npopz.v\n"
                        "done:\npopenv loop\ncall.i record(argc=0)\npopz.v\n", "vdl_Script_object");
  vm.Run(form, result.get(), self, other);
  EXPECT_EQ(s_visits, (Visits{"5/0", "0/1"}));
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();

  vm.errors.Clear();
  for (const char* target : {"push.i.e -7", "push.i.e -5"}) {
    CCode* bad = vm.Body(std::string(target) + "\npushenv done\ndone:\n", "vdl_Script_bad");
    vm.Run(bad, result.get(), self, other);
  }
  EXPECT_EQ(vm.errors.messages,
            (std::vector<std::string>{"Cannot use local in with statement", "Cannot use global in with statement"}));
}

}  // namespace
