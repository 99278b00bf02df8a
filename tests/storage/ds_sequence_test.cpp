// Lists, stacks and queues: positions and their edges, growth, the queue's
// compaction, sorting in both directions, shuffling, copies.
#include "storage/ds_sequence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/random.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"
#include "storage/value_compare.h"
#include "support/value_builders.h"

namespace {

// The elements as short texts: numbers "%g", strings quoted, "u" undefined.
std::string Show(const SValue* values, int32_t from, int32_t to) {
  // Covers the slots from "from" up to but not including "to", without looking at a count, so
  // tests can also show slots past the end of a list or queue.
  std::string text;
  for (int32_t i = from; i < to; ++i) {
    const SValue& v = values[i];
    if (!text.empty()) text += ",";
    switch (Value_Kind(&v)) {
      case VALUE_REAL: {
        char number[32];
        // Ten significant digits are needed to tell 1.000000001 from 1 in the sorting tests; fewer
        // would print both as 1.
        std::snprintf(number, sizeof number, "%.10g", v.real);
        text += number;
        break;
      }
      case VALUE_STRING: text += "'" + std::string(Value_GetText(&v)) + "'"; break;
      case VALUE_UNDEFINED: text += "u"; break;
      default: text += "?"; break;
    }
  }
  return text;
}
// Shows the counted elements only, not the spare slots behind them.
std::string Show(const CDS_List& list) { return Show(list.m_elements, 0, list.m_count); }

// A failed ASSERT_TRUE leaves this helper but not the calling test, which then goes on with a
// shorter list.
void AddNumbers(CDS_List& list, std::initializer_list<double> numbers) {
  for (double n : numbers) {
    const SValue v = MakeReal(n);
    ASSERT_TRUE(list.Add(&v));
  }
}

TEST(DsList, SetBeyondTheEndFillsWithWhatTheStorageHeld) {
  CDS_List fresh;
  TestValue x("x");
  // Position 5 makes the count 6, and 6 + 16 gives the capacity of 22 checked below.
  ASSERT_TRUE(fresh.Set(5, x.get(), nullptr));
  EXPECT_EQ(Show(fresh), "0,0,0,0,0,'x'");
  EXPECT_EQ(fresh.m_capacity, 22) << "the new count + 16";

  CDS_List cleared;
  AddNumbers(cleared, {1, 2, 3});
  cleared.Clear();
  TestValue previous;
  // The clear left undefined in the three slots that were in use, while slots 3 to 5 still hold
  // the number 0 from allocation. The gap shows both, and slot 5's old number goes to "previous".
  ASSERT_TRUE(cleared.Set(5, x.get(), previous.get()));
  EXPECT_EQ(Show(cleared), "u,u,u,0,0,'x'");
  EXPECT_EQ(Value_Kind(previous.get()), VALUE_REAL) << "what slot 5's storage held";

  CDS_List list;
  // A negative position reports success, so the return value does not tell whether anything was
  // stored.
  EXPECT_TRUE(list.Set(-1, x.get(), nullptr));
  EXPECT_EQ(list.Size(), 0) << "a negative position does nothing";
}

TEST(DsList, InsertReplaceAndDeleteAtTheEdges) {
  CDS_List list;
  AddNumbers(list, {1, 2});
  const SValue nine = MakeReal(9);
  // From 1,2 the append gives 1,2,9. Position 4 is then past the count of 3 and is ignored, as is
  // -1, and the insert at 0 gives 9,1,2,9.
  list.Insert(2, &nine);  // at the count: appends
  list.Insert(4, &nine);  // beyond: nothing
  list.Insert(-1, &nine);
  list.Insert(0, &nine);
  EXPECT_EQ(Show(list), "9,1,2,9");
  // With four elements, position 4 is one past the last: an insert would append there, but a
  // replace or a delete does nothing.
  list.Replace(4, &nine);
  list.Delete(4);
  list.Delete(-1);
  EXPECT_EQ(Show(list), "9,1,2,9");
  list.Delete(3);
  list.Delete(0);
  EXPECT_EQ(Show(list), "1,2");
  EXPECT_EQ(Show(list.m_elements, 2, 4), "0,0") << "vacated slots are the number 0";
  EXPECT_EQ(list.GetValue(2), nullptr);
  EXPECT_EQ(list.GetValue(-1), nullptr);
}

TEST(DsList, GrowthFigures) {
  CDS_List list;
  std::vector<int32_t> capacities;
  // 163 adds are just enough to reach the last step. Up to 128 an eighth is at most 16, so the
  // step stays 16; then 144 grows by 18 to 162, and the 163rd add grows that by 20 to 182.
  for (int i = 0; i < 163; ++i) {
    const SValue v = MakeReal(i);
    list.Add(&v);
    if (capacities.empty() || capacities.back() != list.m_capacity) capacities.push_back(list.m_capacity);
  }
  // + max(capacity / 8, 16) on each full add.
  EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182}));

  CDS_Stack stack;
  CDS_Queue queue;
  for (int i = 0; i < 17; ++i) {
    const SValue v = MakeReal(i);
    stack.Push(&v);
    queue.Enqueue(&v);
  }
  EXPECT_EQ(stack.m_capacity, 32);
  EXPECT_EQ(queue.m_capacity, 32);
}

TEST(DsList, GrowthBeyondTheSlotLimitIsRefused) {
  CDS_List list;
  AddNumbers(list, {7});
  TestValue x("x");
  // The count would be INT32_MAX, and adding 16 spare slots to it does not fit in 32 bits, so the
  // limit must be tested without wrapping.
  EXPECT_FALSE(list.Set(INT32_MAX - 1, x.get(), nullptr));
  // Here the count, 7 below the limit, would still fit; with 16 spare slots the capacity would be
  // 9 above it.
  EXPECT_FALSE(list.Set(static_cast<int32_t>(DS_MAX_SLOTS) - 8, x.get(), nullptr)) << "its capacity would pass it";
  EXPECT_EQ(Show(list), "7");
  EXPECT_EQ(list.m_capacity, 16) << "nothing was allocated";
}

TEST(DsList, FindIndexUsesTheDataStructureTolerance) {
  CDS_List list;
  AddNumbers(list, {0.3, 0.5});
  // In doubles 0.1 + 0.2 is not exactly 0.3 but differs by far less than 1e-8, so it is found by
  // tolerance and missed once the tolerance is 0.
  const SValue sum = MakeReal(0.1 + 0.2);
  EXPECT_EQ(list.FindIndex(&sum), 0);
  g_DsTolerance = 0.0;
  EXPECT_EQ(list.FindIndex(&sum), -1);
  // There is no fixture here to restore the global, so the test must do it for the ones that run
  // after it.
  g_DsTolerance = DS_DEFAULT_TOLERANCE;
}

// A number sought passes other kinds by (a text, undefined) and matches an
// integer or a bool of the same value as Value_Compare orders them; a text
// sought matches only a text.
TEST(DsList, FindIndexComparesAcrossKinds) {
  // The slots end up as 'a', undefined, int32 3, true, 3 and 2, and the expected indexes below
  // refer to that order.
  CDS_List list;
  TestValue a("a");
  const SValue undefined = MakeKind(VALUE_UNDEFINED);
  const SValue three = MakeInt32(3);
  const SValue on = MakeBool(true);
  list.Add(a.get());
  list.Add(&undefined);
  list.Add(&three);
  list.Add(&on);
  AddNumbers(list, {3, 2});
  const SValue number3 = MakeReal(3);
  const SValue number1 = MakeReal(1);
  const SValue number2 = MakeReal(2);
  const SValue number4 = MakeReal(4);
  TestValue sought("a");
  EXPECT_EQ(list.FindIndex(&number3), 2) << "the int32 3 comes before the number";
  EXPECT_EQ(list.FindIndex(&number1), 3) << "true is the number 1";
  EXPECT_EQ(list.FindIndex(&number2), 5);
  EXPECT_EQ(list.FindIndex(&number4), -1);
  EXPECT_EQ(list.FindIndex(sought.get()), 0) << "a text of another holder";
  EXPECT_EQ(list.FindIndex(&undefined), 1);
}

TEST(DsList, SortIsStableAscendingAndReversesEqualsDescending) {
  CDS_List plain;
  AddNumbers(plain, {3, 1, 2});
  plain.Sort(true);
  EXPECT_EQ(Show(plain), "1,2,3");

  // 1 and 1.000000001 compare equal at 1e-8, so their order shows the rule.
  CDS_List up;
  AddNumbers(up, {1.000000001, 0, 1});
  up.Sort(true);
  EXPECT_EQ(Show(up), "0,1.000000001,1") << "equal elements keep their order";

  CDS_List down;
  // An ascending stable order would be 0, 1, 1.000000001; the descending result is that sequence
  // read backwards, which is why the two equal elements swap.
  AddNumbers(down, {1, 1.000000001, 0});
  down.Sort(false);
  EXPECT_EQ(Show(down), "1.000000001,1,0") << "equal elements come out reversed";

  CDS_List mixed;
  TestValue a("a");
  AddNumbers(mixed, {2});
  mixed.Add(a.get());
  AddNumbers(mixed, {1});
  mixed.Sort(true);
  EXPECT_EQ(Show(mixed), "1,2,'a'") << "numbers sort before strings";
}

TEST(DsList, ShuffleDrawsEightPairsPerElement) {
  Random_SetSeed(5);
  // Sixteen draws are the eight pairs for one element, so the next number must match the one that
  // follows a shuffle of a one-element list. That shuffle changes nothing visible but still
  // advances the random sequence.
  for (int i = 0; i < 16; ++i) Random_Next();
  const uint32_t afterSixteen = Random_Next();

  CDS_List one;
  AddNumbers(one, {4});
  Random_SetSeed(5);
  one.Shuffle();
  EXPECT_EQ(Random_Next(), afterSixteen);
  EXPECT_EQ(Show(one), "4");

  CDS_List empty;
  Random_SetSeed(5);
  empty.Shuffle();
  Random_SetSeed(5);
  const uint32_t first = Random_Next();
  Random_SetSeed(5);
  empty.Shuffle();
  EXPECT_EQ(Random_Next(), first) << "an empty list draws nothing";

  CDS_List many;
  AddNumbers(many, {1, 2, 3, 4, 5, 6});
  many.Shuffle();
  // Sorting removes the drawn order, leaving a check that no element was lost or doubled.
  many.Sort(true);
  EXPECT_EQ(Show(many), "1,2,3,4,5,6") << "a permutation";
}

TEST(DsList, CopyTakesEverySlotAndACopyOntoItselfKeepsTheList) {
  CDS_List source;
  TestValue text("shared");
  source.Add(text.get());
  AddNumbers(source, {2});
  CDS_List copy;
  AddNumbers(copy, {9, 9, 9});
  ASSERT_TRUE(copy.CopyFrom(&source));
  EXPECT_EQ(Show(copy), "'shared',2");
  EXPECT_EQ(copy.m_capacity, source.m_capacity);
  EXPECT_EQ(text.value.str->refCount, 3) << "the test, the source and the copy";

  // Copying a list onto itself must not release the elements before they are read; the unchanged
  // reference count shows that none was dropped or taken twice.
  ASSERT_TRUE(copy.CopyFrom(&copy));
  EXPECT_EQ(Show(copy), "'shared',2");
  EXPECT_EQ(text.value.str->refCount, 3);

  // Copying from null empties the list and gives up its reference to the text.
  copy.CopyFrom(nullptr);
  EXPECT_EQ(copy.Size(), 0);
  EXPECT_EQ(text.value.str->refCount, 2);
}

TEST(DsStack, PopKeepsTheValueInItsSlotUntilReused) {
  CDS_Stack stack;
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_EQ(stack.Top(), nullptr);
  TestValue a("a"), b("b");
  stack.Push(a.get());
  stack.Push(b.get());
  EXPECT_STREQ(Value_GetText(stack.Top()), "b");
  // The result points into the stack's own storage, so it must be used before a push takes the
  // slot again.
  const SValue* popped = stack.Pop();
  EXPECT_STREQ(Value_GetText(popped), "b");
  EXPECT_EQ(stack.Size(), 1);
  EXPECT_EQ(b.value.str->refCount, 2) << "still held above the top";
  stack.Push(a.get());
  EXPECT_EQ(b.value.str->refCount, 1) << "released when the slot is reused";

  CDS_Stack copy;
  // Slots 0 and 1 both hold "a" here. Popping keeps both, so with the test's own reference and two
  // more in the copy the count reaches 5.
  stack.Pop();
  copy.CopyFrom(&stack);
  EXPECT_EQ(copy.Size(), 1);
  EXPECT_EQ(a.value.str->refCount, 5) << "every slot copied, the popped one too";
  stack.Clear();
  copy.Clear();
  EXPECT_EQ(a.value.str->refCount, 1);
  EXPECT_EQ(stack.m_capacity, 0);
}

TEST(DsQueue, ThreeInThreeOutLeavesTheSlotsInPlace) {
  CDS_Queue queue;
  for (int i = 0; i < 3; ++i) {
    const SValue v = MakeReal(i);
    queue.Enqueue(&v);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(queue.Dequeue()->real, i);
  EXPECT_EQ(queue.Size(), 0);
  EXPECT_EQ(queue.Head(), nullptr);
  EXPECT_EQ(queue.Dequeue(), nullptr);
  const SValue seven = MakeReal(7);
  queue.Enqueue(&seven);
  // Emptying the queue does not move head and tail back to 0; the next entry goes into slot 3.
  EXPECT_EQ(queue.m_head, 3);
  EXPECT_EQ(queue.m_tail, 4);
  EXPECT_EQ(queue.Head()->real, 7);
  EXPECT_EQ(queue.Tail()->real, 7);
}

TEST(DsQueue, CompactionFigures) {
  CDS_Queue queue;
  for (int i = 0; i < 40; ++i) {
    const SValue v = MakeReal(i);
    queue.Enqueue(&v);
  }
  // Compaction needs a head above 16 and also above half the tail. With a tail of 40 that means
  // above 20, so the heads 17 and 20 leave the slots alone.
  for (int i = 0; i < 17; ++i) queue.Dequeue();
  EXPECT_EQ(queue.m_head, 17) << "17 > 16 but not > 40 / 2";
  EXPECT_EQ(queue.m_tail, 40);
  for (int i = 17; i < 20; ++i) queue.Dequeue();
  EXPECT_EQ(queue.m_head, 20);
  // The 19 entries left, 21 to 39, move to slots 0 to 18. Slot 20, whose address was just
  // returned, lies above them and still reads 20.
  const SValue* twenty = queue.Dequeue();  // head 21 > 20: compacts
  EXPECT_EQ(twenty->real, 20) << "the handed-back slot is not overwritten";
  EXPECT_EQ(queue.m_head, 0);
  EXPECT_EQ(queue.m_tail, 19);
  EXPECT_EQ(queue.Head()->real, 21);
  EXPECT_EQ(queue.Tail()->real, 39);
  EXPECT_EQ(queue.m_elements[19].real, 19) << "slots above the new tail keep what they held";
}

TEST(DsQueue, ClearReleasesEverySlotAndKeepsTheBlock) {
  CDS_Queue queue;
  TestValue text("t");
  queue.Enqueue(text.get());
  queue.Enqueue(text.get());
  queue.Dequeue();
  EXPECT_EQ(text.value.str->refCount, 3) << "a dequeued entry stays in its slot";
  const SValue* block = queue.m_elements;
  queue.Clear();
  EXPECT_EQ(text.value.str->refCount, 1);
  // A capacity of 0 does not mean that there is no block: the clear drops the elements and keeps
  // the memory for the next enqueue.
  EXPECT_EQ(queue.m_capacity, 0);
  EXPECT_EQ(queue.m_elements, block);
  queue.Enqueue(text.get());
  EXPECT_EQ(queue.m_elements, block) << "reused";
  // The second "t" once sat in slot 1, so this also shows that reuse resets the old slots to the
  // number 0.
  EXPECT_EQ(Show(queue.m_elements, 1, 16), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");

  CDS_Queue copy;
  copy.CopyFrom(&queue);
  EXPECT_EQ(copy.m_tail, 1);
  EXPECT_EQ(copy.m_capacity, 16);
  EXPECT_STREQ(Value_GetText(copy.Head()), "t");
}

}  // namespace
