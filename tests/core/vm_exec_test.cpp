#include <gtest/gtest.h>

#include "core/vm_exec.h"
#include "support/value_builders.h"
#include "vm_harness.h"

namespace {

TEST(VMExec, Smoke) {
  VMHarness vm;
  CCode* code = vm.Body(R"(
    push.i.e 2
    conv.i.v
    push.d 3.5
    add.d.v
    ret.v
  )");
  TestValue result;
  vm.Run(code, result.get());
  EXPECT_EQ(result.value.kind, VALUE_REAL);
  EXPECT_DOUBLE_EQ(result.value.real, 5.5);
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

}  // namespace
