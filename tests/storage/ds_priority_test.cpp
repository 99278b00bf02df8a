// Priority queues: the lowest slot wins ties, removal moves the last entry
// into the hole, and searches by value.
#include "storage/ds_priority.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/value_compare.h"
#include "support/value_builders.h"

namespace {

// Gives each test a fresh queue and puts the global tie tolerance back in the destructor, since
// one test narrows it and the value would otherwise carry over to later tests.
class DsPriority : public ::testing::Test {
 protected:
  ~DsPriority() override { g_DsTolerance = DS_DEFAULT_TOLERANCE; }

  // The local string holder dies on return, so the entry lives on through the queue's own
  // reference. A failed ASSERT_TRUE here ends only this helper, not the calling test.
  void Add(const char* name, double priority) {
    TestValue value(name);
    const SValue weight = MakeReal(priority);
    ASSERT_TRUE(queue.Add(value.get(), &weight));
  }
  static std::string Name(const SValue* value) {
    return value != nullptr && Value_GetText(value) != nullptr ? Value_GetText(value) : "(none)";
  }
  // Any result that is not a string comes back as "0", which is how the tests see the number an
  // empty queue hands out.
  std::string DeleteMin() {
    TestValue out;
    queue.DeleteMin(out.get());
    return Value_Kind(out.get()) == VALUE_STRING ? Name(out.get()) : "0";
  }

  CDS_Priority queue;
};

TEST_F(DsPriority, TheLowestSlotWinsTies) {
  Add("x", 3);
  Add("y", 1);
  Add("z", 1);
  EXPECT_EQ(Name(queue.FindMin()), "y");
  EXPECT_EQ(Name(queue.FindMax()), "x");
}

TEST_F(DsPriority, TiesFollowTheTolerance) {
  // The gap is 5e-9, inside the default 1e-8 but outside the 1e-10 set below, so the same two
  // entries tie first and then differ.
  Add("first", 1 + 5e-9);
  Add("second", 1);
  EXPECT_EQ(Name(queue.FindMin()), "first") << "equal at 1e-8: the lower slot";
  g_DsTolerance = 1e-10;
  EXPECT_EQ(Name(queue.FindMin()), "second");
}

TEST_F(DsPriority, EqualPrioritiesLeaveAsADCB) {
  for (const char* name : {"A", "B", "C", "D"}) Add(name, 1);
  std::string order;
  // The order comes from the hole being filled: taking A from slots A B C D puts D in slot 0,
  // taking D puts C there, and B is left for last.
  for (int i = 0; i < 4; ++i) order += DeleteMin();
  EXPECT_EQ(order, "ADCB");
  EXPECT_EQ(queue.Size(), 0);
  EXPECT_EQ(DeleteMin(), "0") << "an empty queue gives the number 0";
  EXPECT_EQ(queue.FindMin(), nullptr);
  EXPECT_EQ(queue.FindMax(), nullptr);
}

TEST_F(DsPriority, DeleteMaxRemovesTheGreatest) {
  Add("a", 2);
  Add("b", 5);
  Add("c", 3);
  TestValue out;
  queue.DeleteMax(out.get());
  EXPECT_EQ(Name(out.get()), "b");
  EXPECT_EQ(Name(&queue.m_values[1]), "c") << "the last entry moved into the hole";
  EXPECT_EQ(Value_Kind(&queue.m_values[2]), VALUE_REAL) << "its old slot holds nothing";
}

TEST_F(DsPriority, SearchesByValueTakeTheFirstMatch) {
  Add("v", 4);
  Add("w", 6);
  Add("v", 8);
  TestValue v("v"), missing("m");
  const SValue two = MakeReal(2);
  queue.ChangePriority(v.get(), &two);
  EXPECT_EQ(queue.m_priorities[0].real, 2);
  EXPECT_EQ(queue.m_priorities[2].real, 8) << "only the first entry changes";
  EXPECT_EQ(queue.FindPriority(missing.get()), nullptr);
  queue.ChangePriority(missing.get(), &two);
  queue.DeleteValue(missing.get());
  EXPECT_EQ(queue.Size(), 3);

  // Slot 0 goes and the entry from slot 2 moves into it; its value and its priority 8 must travel
  // together.
  queue.DeleteValue(v.get());
  EXPECT_EQ(queue.Size(), 2);
  EXPECT_EQ(Name(&queue.m_values[0]), "v") << "a copy of the last entry";
  EXPECT_EQ(queue.m_priorities[0].real, 8);
  EXPECT_EQ(queue.FindPriority(v.get())->real, 8);
}

TEST_F(DsPriority, AStringPriorityIsGreaterThanEveryNumber) {
  Add("low", 1);
  TestValue value("text"), priority("a");
  queue.Add(value.get(), priority.get());
  Add("high", 9);
  EXPECT_EQ(Name(queue.FindMin()), "low");
  EXPECT_EQ(Name(queue.FindMax()), "text");
}

TEST_F(DsPriority, CopyAndClearKeepTheCountsRight) {
  TestValue shared("s");
  const SValue one = MakeReal(1);
  queue.Add(shared.get(), &one);
  queue.Add(shared.get(), &one);
  queue.DeleteValue(shared.get());  // the old last slot keeps its copy
  // One reference is the test's, one sits in slot 0 and one is left in slot 1, now past the count.
  EXPECT_EQ(shared.value.str->refCount, 3);
  CDS_Priority copy;
  ASSERT_TRUE(copy.CopyFrom(&queue));
  EXPECT_EQ(copy.Size(), 1);
  EXPECT_EQ(copy.m_valueCapacity, 16);
  EXPECT_EQ(shared.value.str->refCount, 5) << "every slot of both arrays";
  queue.Add(shared.get(), &one);  // reuses slot 1: its old copy is released
  EXPECT_EQ(shared.value.str->refCount, 5);
  queue.Clear();
  copy.Clear();
  EXPECT_EQ(shared.value.str->refCount, 1);
}

}  // namespace
