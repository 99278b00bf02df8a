// The data-structure built-ins through the registry, the index tables and
// their reuse of slots, the marks that make clearing destroy nested
// structures (cycles included), "DsMutex" across two threads, the services
// the runtime core reads, and the shut-down clean-up.
#include "storage/ds_functions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/builtin_registry.h"
#include "core/collector.h"
#include "core/ds_link.h"
#include "core/function_call.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "storage/ds_grid.h"
#include "storage/ds_map.h"
#include "storage/ds_priority.h"
#include "storage/ds_sequence.h"
#include "storage/ds_tables.h"
#include "storage/value_compare.h"
#include "support/ds_builtins_fixture.h"
#include "support/fake_error_report.h"
#include "support/value_builders.h"

namespace {

// Covers how the index table hands out slots: the lowest free one first, a new one at the end when
// none is free.
TEST_F(DsBuiltins, FreedSlotsAreReusedLowestFirst) {
  EXPECT_EQ(NewList(), 0);
  EXPECT_EQ(NewList(), 1);
  EXPECT_EQ(NewList(), 2);
  Call("ds_list_destroy", {MakeReal(1)});
  EXPECT_EQ(NewList(), 1);
  EXPECT_EQ(NewList(), 3);
  // Reusing slot 1 does not raise the count, so four slots are in use out of the first 16.
  EXPECT_EQ(g_DsLists.count, 4);
  EXPECT_EQ(g_DsLists.capacity, 16);
  // Four lists plus 13 make 17, one more than the table holds, which forces the second block of
  // 16.
  for (int i = 0; i < 13; ++i) NewList();
  EXPECT_EQ(g_DsLists.capacity, 32) << "the table grows by 16";
  EXPECT_TRUE(Reported().empty());
}

// Separates a free slot within the table from an index outside it: destroy passes over the first,
// while the other list built-ins report both.
TEST_F(DsBuiltins, BadIndicesReportAndChangeNothing) {
  const int32_t list = NewList();
  Call("ds_list_destroy", {MakeReal(list)});
  Call("ds_list_destroy", {MakeReal(list)});
  EXPECT_TRUE(Reported().empty()) << "a free slot in range is passed over";
  Call("ds_list_destroy", {MakeReal(5)});
  EXPECT_EQ(Reported(), (std::vector<std::string>{kMissing}));

  // The slot exists but is free. Unlike destroy, size reports it, and this is the first of the
  // eight messages counted below.
  std::unique_ptr<TestValue> size = Call("ds_list_size", {MakeReal(list)});
  EXPECT_EQ(Value_Kind(size->get()), VALUE_UNDEFINED) << "the result stays as the call left it";
  for (const char* name : {"ds_list_clear", "ds_list_empty", "ds_list_shuffle", "ds_list_size"})
    Call(name, {MakeReal(-1)});
  // 2.7 is cut to index 2, which is past the single slot in use.
  Call("ds_list_find_value", {MakeReal(2.7), MakeReal(0)});
  // The target is a new list and the source, 9, is missing, so one bad index out of two is enough
  // for a report.
  Call("ds_list_copy", {MakeReal(NewList()), MakeReal(9)});
  Call("ds_list_size");
  // The eight are the size of the freed list, four calls with -1, the look-up, the copy and the
  // call without arguments. The fatal flags are read first because Reported() clears them along
  // with the messages.
  EXPECT_EQ(errors.fatal, std::vector<bool>(8, false)) << "non-fatal, one each";
  EXPECT_EQ(Reported(), std::vector<std::string>(8, kMissing));
}

TEST_F(DsBuiltins, AddNeedsAValueEvenForALiveList) {
  const int32_t list = NewList();
  // The list is live, but with no value after the index the call is reported just like a missing
  // list.
  Call("ds_list_add", {MakeReal(list)});
  EXPECT_EQ(Reported(), (std::vector<std::string>{kMissing}));
  TestValue text("t");
  // One call appends three values of different kinds in argument order, so the string sits at
  // position 1.
  Call("ds_list_add", {MakeReal(list), MakeReal(1), text.value, MakeInt32(3)});
  EXPECT_EQ(Number("ds_list_size", {MakeReal(list)}), 3);
  EXPECT_STREQ(Value_GetText(Call("ds_list_find_value", {MakeReal(list), MakeReal(1)})->get()), "t");
  // Position 3 is one past the end: undefined, without a report.
  EXPECT_EQ(Value_Kind(Call("ds_list_find_value", {MakeReal(list), MakeReal(3)})->get()), VALUE_UNDEFINED);
  EXPECT_EQ(Number("ds_list_empty", {MakeReal(list)}), 0);
  EXPECT_TRUE(Reported().empty());
}

// Follows writes inside, past and before the end of a list, with the values that set_post and
// set_pre return.
TEST_F(DsBuiltins, SetAndItsResults) {
  const int32_t fresh = NewList();
  // Writing position 5 of an empty list grows it to six elements, and the five skipped ones read
  // as 0.
  Call("ds_list_set", {MakeReal(fresh), MakeReal(5), MakeReal(9)});
  EXPECT_EQ(Number("ds_list_size", {MakeReal(fresh)}), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Number("ds_list_find_value", {MakeReal(fresh), MakeReal(i)}), 0);

  const int32_t list = NewList();
  TestValue a("a"), b("b"), c("c"), d("d");
  Call("ds_list_add", {MakeReal(list), a.value, b.value, c.value});
  // Position 2 held c, which set_post returns while storing d; set_pre returns the d it has just
  // stored.
  EXPECT_STREQ(Value_GetText(Call("ds_list_set_post", {MakeReal(list), MakeReal(2), d.value})->get()), "c");
  EXPECT_STREQ(Value_GetText(Call("ds_list_set_pre", {MakeReal(list), MakeReal(1), d.value})->get()), "d");
  EXPECT_STREQ(Value_GetText(Call("ds_list_find_value", {MakeReal(list), MakeReal(1)})->get()), "d");
  // The list had three elements, so position 7 has no old value. The call returns 0 and still
  // grows the list to eight.
  EXPECT_EQ(Number("ds_list_set_post", {MakeReal(list), MakeReal(7), d.value}), 0) << "past the end: the storage";
  // A negative position is ignored without a report and leaves the size at eight.
  Call("ds_list_set", {MakeReal(list), MakeReal(-1), a.value});
  EXPECT_EQ(Number("ds_list_size", {MakeReal(list)}), 8);

  // Inserting at the front makes nine elements, b then overwrites position 1, and deleting
  // position 8, the last one, brings the size back to eight.
  Call("ds_list_insert", {MakeReal(list), MakeReal(0), a.value});
  Call("ds_list_replace", {MakeReal(list), MakeReal(1), b.value});
  Call("ds_list_delete", {MakeReal(list), MakeReal(8)});
  EXPECT_EQ(Number("ds_list_size", {MakeReal(list)}), 8);
  EXPECT_EQ(Number("ds_list_find_index", {MakeReal(list), b.value}), 1);
  EXPECT_EQ(Number("ds_list_find_index", {MakeReal(list), MakeReal(42)}), -1);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(DsBuiltins, GrowthBeyondTheLimitIsReported) {
  const int32_t list = NewList();
  // A position this large is refused before anything is stored: the list stays empty and the
  // script gets one non-fatal report.
  Call("ds_list_set", {MakeReal(list), MakeReal(2000000000), MakeReal(1)});
  EXPECT_EQ(Reported(), (std::vector<std::string>{kMissing}));
  EXPECT_EQ(Number("ds_list_size", {MakeReal(list)}), 0);
}

TEST_F(DsBuiltins, PrecisionAndFindIndex) {
  const int32_t list = NewList();
  Call("ds_list_add", {MakeReal(list), MakeReal(0.3)});
  // In doubles 0.1 + 0.2 comes out slightly above 0.3, so this match depends on the default
  // tolerance. With the tolerance set to 0 below, the same search fails.
  EXPECT_EQ(Number("ds_list_find_index", {MakeReal(list), MakeReal(0.1 + 0.2)}), 0);
  Call("ds_set_precision", {MakeReal(0)});
  EXPECT_EQ(Number("ds_list_find_index", {MakeReal(list), MakeReal(0.1 + 0.2)}), -1);
  Call("ds_set_precision", {MakeReal(-0.5)});
  EXPECT_EQ(g_DsTolerance, 0.5) << "the sign is dropped";
}

// Sorts both ways, then uses a copy to show that shuffling keeps the elements and that clearing
// the source leaves the copy alone.
TEST_F(DsBuiltins, SortShuffleAndCopy) {
  const int32_t list = NewList();
  Call("ds_list_add", {MakeReal(list), MakeReal(3), MakeReal(1), MakeReal(2)});
  // A false second argument sorts downwards and a true one upwards; a bool and a real are both
  // accepted.
  Call("ds_list_sort", {MakeReal(list), MakeBool(false)});
  EXPECT_EQ(Number("ds_list_find_value", {MakeReal(list), MakeReal(0)}), 3);
  Call("ds_list_sort", {MakeReal(list), MakeReal(1)});
  EXPECT_EQ(Number("ds_list_find_value", {MakeReal(list), MakeReal(0)}), 1);
  const int32_t copy = NewList();
  Call("ds_list_copy", {MakeReal(copy), MakeReal(list)});
  Call("ds_list_shuffle", {MakeReal(copy)});
  // The order after a shuffle is random, so the copy is sorted again before its elements are
  // compared with 1, 2 and 3.
  Call("ds_list_sort", {MakeReal(copy), MakeReal(1)});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Number("ds_list_find_value", {MakeReal(copy), MakeReal(i)}), i + 1);
  Call("ds_list_clear", {MakeReal(list)});
  EXPECT_EQ(Number("ds_list_empty", {MakeReal(list)}), 1);
  EXPECT_EQ(Number("ds_list_size", {MakeReal(copy)}), 3);
}

// Each kind has its own table, so index 0 can be live in one and missing in another; the type code
// picks the table.
TEST_F(DsBuiltins, ExistsByTypeCode) {
  EXPECT_EQ(Number("ds_exists", {MakeReal(0), MakeReal(DS_TYPE_GRID)}), 0);
  EXPECT_EQ(DsGrid_Create(2, 2), 0);
  EXPECT_EQ(Number("ds_exists", {MakeReal(0), MakeReal(DS_TYPE_GRID)}), 1);
  NewList();
  DsMap_Create();
  // These three go straight into their tables, without the create built-ins. Allocate takes the
  // lowest free slot, 0, which the loop below asks for.
  g_DsStacks.Allocate(new CDS_Stack);
  g_DsQueues.Allocate(new CDS_Queue);
  g_DsPriorities.Allocate(new CDS_Priority);
  for (int32_t type = DS_TYPE_MAP; type <= DS_TYPE_PRIORITY; ++type)
    EXPECT_EQ(Number("ds_exists", {MakeReal(0), MakeReal(type)}), 1) << type;
  // An unknown type code, a negative index and an index past the table all answer 0 without a
  // report, so scripts can probe freely.
  EXPECT_EQ(Number("ds_exists", {MakeReal(0), MakeReal(7)}), 0);
  EXPECT_EQ(Number("ds_exists", {MakeReal(-1), MakeReal(DS_TYPE_LIST)}), 0);
  EXPECT_EQ(Number("ds_exists", {MakeReal(1), MakeReal(DS_TYPE_LIST)}), 0);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(DsBuiltins, ARefusedGridLeavesAFreeSlotThatReports) {
  // The refused size still returns index 0, though the slot behind it is empty. A caller cannot
  // tell failure from the index alone.
  EXPECT_EQ(DsGrid_Create(-2, 3), 0);
  EXPECT_EQ(Reported(), (std::vector<std::string>{kMissing}));
  EXPECT_EQ(g_DsGrids.Get(0), nullptr);
  EXPECT_EQ(DsGrid_Create(1, 1), 0) << "the free slot is taken again";
}

// The mark sits in the stored element while the caller gets the plain 7, so handing the result on
// does not create a second owner by accident.
TEST_F(DsBuiltins, MarkingHandsBackAnUnmarkedCopy) {
  const int32_t list = NewList();
  Call("ds_list_add", {MakeReal(list), MakeReal(7)});
  std::unique_ptr<TestValue> marked = Call("ds_list_mark_as_map", {MakeReal(list), MakeReal(0)});
  EXPECT_EQ(marked->value.kind, VALUE_REAL);
  EXPECT_EQ(marked->value.real, 7);
  EXPECT_EQ(Call("ds_list_find_value", {MakeReal(list), MakeReal(0)})->value.kind, VALUE_REAL | VALUE_MARK_MAP)
      << "find_value keeps the mark";
  // Position 1 is past the end: the result is undefined and the list does not grow to hold a mark.
  EXPECT_EQ(Value_Kind(Call("ds_list_mark_as_list", {MakeReal(list), MakeReal(1)})->get()), VALUE_UNDEFINED);
  EXPECT_EQ(g_DsLists.Get(list)->Size(), 1) << "nothing marked beyond the end";

  // Map 7 did not exist when the element was marked. The number is looked up when the list is
  // destroyed, so whatever map has index 7 by then goes with it.
  for (int i = 0; i < 8; ++i) DsMap_Create();
  Call("ds_list_destroy", {MakeReal(list)});
  EXPECT_EQ(g_DsMaps.Get(7), nullptr) << "destroying the list destroyed map 7";
  EXPECT_NE(g_DsMaps.Get(6), nullptr);
}

// Builds a list that owns a map and a list, where the map owns another list, and compares deleting
// one element with clearing the whole list.
TEST_F(DsBuiltins, ClearingDestroysMarkedChildrenDeletingDoesNot) {
  const int32_t outer = NewList();
  const int32_t inner = NewList();
  const int32_t map = DsMap_Create();
  const int32_t nestedList = NewList();
  // Puts the nested list one level further down, so that it goes only if the clean-up follows
  // marks through the map.
  MapHolds(map, 0, Marked(nestedList, VALUE_MARK_LIST));
  Call("ds_list_add", {MakeReal(outer), Marked(map, VALUE_MARK_MAP), Marked(inner, VALUE_MARK_LIST),
                       Marked(99, VALUE_MARK_MAP)});
  const int32_t kept = DsMap_Create();
  Call("ds_list_add", {MakeReal(outer), Marked(kept, VALUE_MARK_MAP)});
  // Position 3 holds the mark for kept. Once it is deleted, the clear below no longer finds that
  // mark, and kept survives.
  Call("ds_list_delete", {MakeReal(outer), MakeReal(3)});
  EXPECT_NE(g_DsMaps.Get(kept), nullptr) << "a deleted element destroys nothing";

  Call("ds_list_clear", {MakeReal(outer)});
  EXPECT_EQ(g_DsMaps.Get(map), nullptr);
  EXPECT_EQ(g_DsLists.Get(inner), nullptr);
  EXPECT_EQ(g_DsLists.Get(nestedList), nullptr) << "recursively, through the map";
  EXPECT_NE(g_DsLists.Get(outer), nullptr);
  EXPECT_NE(g_DsMaps.Get(kept), nullptr);
  EXPECT_TRUE(Reported().empty()) << "a marked index naming nothing is skipped";
  // The storage is still there after the clear. Its first element must be undefined, so that the
  // old mark is not left behind for a later clean-up.
  EXPECT_EQ(Value_Kind(&g_DsLists.Get(outer)->m_elements[0]), VALUE_UNDEFINED);
}

// A mark stores an index and nothing about which structure it meant, so two copies of it can
// destroy two different maps.
TEST_F(DsBuiltins, AStaleMarkDestroysWhateverReusedTheSlot) {
  // Maps 0 to 3 stay alive, which makes 4 the lowest free slot once it is freed and so the one
  // handed out next.
  for (int i = 0; i < 4; ++i) DsMap_Create();
  const int32_t first = DsMap_Create();
  ASSERT_EQ(first, 4);
  const int32_t a = NewList();
  const int32_t b = NewList();
  Call("ds_list_add", {MakeReal(a), Marked(4, VALUE_MARK_MAP)});
  // Copying a list copies the mark too; both lists now claim map 4.
  Call("ds_list_copy", {MakeReal(b), MakeReal(a)});
  Call("ds_list_clear", {MakeReal(a)});
  EXPECT_EQ(g_DsMaps.Get(4), nullptr);
  ASSERT_EQ(DsMap_Create(), 4) << "the freed index is handed out again";
  // Kept just for the failure message: the pointer is printed and not followed, since the map is
  // gone by then.
  CDS_Map* reused = g_DsMaps.Get(4);
  Call("ds_list_clear", {MakeReal(b)});
  EXPECT_EQ(g_DsMaps.Get(4), nullptr) << "the copied mark destroys the new map " << reused;
}

// Marks may lead back to where the clean-up began. It has to end, and free each structure once,
// for a self-reference, a pair of maps, and a list with a map.
TEST_F(DsBuiltins, CyclesAreDestroyedOnce) {
  // A map holding itself.
  const int32_t self = DsMap_Create();
  MapHolds(self, 0, Marked(self, VALUE_MARK_MAP));
  DsMap_DestroyAt(self);
  EXPECT_EQ(g_DsMaps.Get(self), nullptr);

  // Two maps holding each other, and a list and a map holding each other.
  const int32_t m1 = DsMap_Create();
  const int32_t m2 = DsMap_Create();
  MapHolds(m1, 0, Marked(m2, VALUE_MARK_MAP));
  MapHolds(m2, 0, Marked(m1, VALUE_MARK_MAP));
  // The path runs from m1 to m2 and back to m1, which is already being destroyed and must not be
  // entered again.
  DsMap_DestroyAt(m1);
  EXPECT_EQ(g_DsMaps.Get(m1), nullptr);
  EXPECT_EQ(g_DsMaps.Get(m2), nullptr);

  const int32_t list = NewList();
  const int32_t map = DsMap_Create();
  MapHolds(map, 0, Marked(list, VALUE_MARK_LIST));
  Call("ds_list_add", {MakeReal(list), Marked(map, VALUE_MARK_MAP)});
  Call("ds_list_destroy", {MakeReal(list)});
  EXPECT_EQ(g_DsLists.Get(list), nullptr);
  EXPECT_EQ(g_DsMaps.Get(map), nullptr);

  // Clearing a structure that leads back to itself empties it and keeps it.
  const int32_t loop = NewList();
  const int32_t back = DsMap_Create();
  MapHolds(back, 0, Marked(loop, VALUE_MARK_LIST));
  // The list is reachable from itself directly and also through the map, so clearing meets its own
  // index twice.
  Call("ds_list_add", {MakeReal(loop), Marked(loop, VALUE_MARK_LIST), Marked(back, VALUE_MARK_MAP)});
  Call("ds_list_clear", {MakeReal(loop)});
  // Clear was asked for, not destroy: the list must outlive the marks that name it, while the map
  // it owned goes.
  ASSERT_NE(g_DsLists.Get(loop), nullptr);
  EXPECT_EQ(g_DsLists.Get(loop)->Size(), 0);
  EXPECT_EQ(g_DsMaps.Get(back), nullptr);

  const int32_t ring = DsMap_Create();
  MapHolds(ring, 0, Marked(ring, VALUE_MARK_MAP));
  // Calls the method directly, so the protection against the self-reference must hold without a
  // built-in around it.
  g_DsMaps.Get(ring)->Clear();
  ASSERT_NE(g_DsMaps.Get(ring), nullptr);
  EXPECT_EQ(g_DsMaps.Get(ring)->Size(), 0);
  EXPECT_TRUE(Reported().empty());
}

// Covers the list functions other C++ code calls, including what they do with an index that names
// no list.
TEST_F(DsBuiltins, ListServices) {
  const int32_t list = static_cast<int32_t>(DsList_Create());
  // The value does not fit in 32 bits, and it must keep its 64-bit kind and not turn into a real.
  DsList_AddInt64(list, int64_t{1} << 40);
  const int32_t map = DsMap_Create();
  DsList_AddMap(list, map);
  CDS_List* l = g_DsLists.Get(list);
  EXPECT_EQ(l->GetValue(0)->kind, VALUE_INT64);
  EXPECT_EQ(l->GetValue(0)->v64, int64_t{1} << 40);
  // AddMap stores the index as a marked real, which is why the clear below destroys the map.
  EXPECT_EQ(l->GetValue(1)->kind, VALUE_REAL | VALUE_MARK_MAP);
  DsList_ClearByIndex(list);
  EXPECT_EQ(g_DsMaps.Get(map), nullptr);
  // Indices 40 and -1 are both outside the table. Each of the three calls reports once and does
  // nothing else.
  DsList_ClearByIndex(40);
  DsList_AddInt64(-1, 1);
  DsList_AddMap(40, map);
  EXPECT_EQ(Reported().size(), 3u);
}

// Sets adds to one map against the creation and destruction of other structures on a second
// thread.
TEST_F(DsBuiltins, AThreadFillsAMapWhileListsAreClearedUnderTheLock) {
  const int32_t shared = DsMap_Create();
  constexpr int kEntries = 2000;
  std::atomic<bool> go{false};
  std::thread filler([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kEntries; ++i) {
      // The lock is taken anew in each pass, which lets the other thread in between. It must cover
      // the table look-up as well as the add, because the main thread changes the same table.
      DsLock lock;
      const SValue key = MakeReal(i);
      const SValue value = MakeReal(i * 2);
      g_DsMaps.Get(shared)->Add(&key, &value);
    }
  });
  // Released just before the main loop, so that the two threads overlap.
  go = true;
  for (int round = 0; round < 300; ++round) {
    const int32_t list = NewList();
    // The shared map holds slot 0 and the child is destroyed at the end of each round, so slot 1
    // is taken again and again.
    const int32_t child = DsMap_Create();
    MapHolds(child, 0, MakeReal(round));
    Call("ds_list_add", {MakeReal(list), Marked(child, VALUE_MARK_MAP)});
    Call("ds_list_destroy", {MakeReal(list)});
  }
  filler.join();
  DsLock lock;
  // The keys 0 to 1999 are distinct, so a smaller size would mean that an add was lost.
  EXPECT_EQ(g_DsMaps.Get(shared)->Size(), kEntries);
  EXPECT_EQ(g_DsMaps.Get(1), nullptr) << "every child map went with its list";
}

TEST_F(DsBuiltins, TheCoreSeesTheTablesThroughItsFunctions) {
  const int32_t list = NewList();
  Call("ds_list_add", {MakeReal(list), MakeReal(5)});
  ASSERT_EQ(DsList_Get(list), g_DsLists.Get(list));
  EXPECT_EQ(CDS_List_Size(DsList_Get(list)), 1);
  const int32_t map = DsMap_Create();
  MapHolds(map, 1, MakeReal(10));
  MapHolds(map, 2, MakeReal(20));
  // The walk starts with a cursor of 0, and CDS_Map_Next moves it on until it returns false.
  int32_t cursor = 0;
  SValue* key = nullptr;
  SValue* value = nullptr;
  std::vector<double> values;
  while (CDS_Map_Next(DsMap_Get(map), &cursor, &key, &value)) values.push_back(value->real);
  EXPECT_EQ(values.size(), 2u);
  EXPECT_EQ(DsGrid_Create(2, 1), 0);
  // value still points at the last entry visited, and the comparison with values.back() works
  // whichever of the two keys came last.
  CDS_Grid_SetCell(DsGrid_Get(0), 1, 0, value);
  EXPECT_EQ(g_DsGrids.Get(0)->Cell(1, 0)->real, values.back());
}

// The collector's walk through the tables reaches what each structure holds:
// a list up to its count, every queue slot, both priority arrays.
TEST_F(DsBuiltins, TheCollectorMarksWhatTheStructuresHold) {
  // The test swaps in an object table of its own, so collecting here cannot touch objects created
  // elsewhere. The old table is put back at the end.
  const CObjectTable saved = g_ObjectTable;
  g_ObjectTable = CObjectTable{};
  g_ObjectTable.m_capacity = 64;
  g_ObjectTable.m_entries = static_cast<VXObjectBase**>(VD_CALLOC(sizeof(VXObjectBase*) * 64));
  g_GcEnabled = true;
  auto object = [] { return VXObjectBase::Alloc(0, VALUE_UNSET, false); };
  VXObjectBase* inList = object();
  VXObjectBase* dequeued = object();
  VXObjectBase* priority = object();
  VXObjectBase* deleted = object();
  VXObjectBase* lone = object();

  const int32_t list = NewList();
  Call("ds_list_add", {MakeReal(list), MakeObject(inList), MakeObject(deleted)});
  // Deleting lowers the count to 1. The walk stops at the count, so the second object no longer
  // has a holder.
  Call("ds_list_delete", {MakeReal(list), MakeReal(1)});
  auto* queue = new CDS_Queue;
  const SValue held = MakeObject(dequeued);
  queue->Enqueue(&held);
  // The object has left the queue, but its slot still holds the value and the walk covers all
  // slots, so it counts as held.
  queue->Dequeue();
  g_DsQueues.Allocate(queue);
  auto* priorities = new CDS_Priority;
  const SValue weight = MakeObject(priority);
  const SValue zero = MakeReal(0);
  // The object goes in as the second argument beside a plain number, so it is found only if the
  // walk covers both arrays.
  priorities->Add(&zero, &weight);
  g_DsPriorities.Allocate(priorities);

  // Gc_Collect answers false for an object some structure still leads to and true for one that
  // nothing holds.
  EXPECT_FALSE(Gc_Collect(inList));
  EXPECT_FALSE(Gc_Collect(dequeued)) << "a stale queue slot still counts";
  EXPECT_FALSE(Gc_Collect(priority));
  EXPECT_TRUE(Gc_Collect(deleted));
  EXPECT_TRUE(Gc_Collect(lone));

  g_GcEnabled = false;
  // Entries that were not used are null from the zeroed allocation, and delete does nothing on
  // those. The loop and the free below need the temporary table, so the saved one comes back last.
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i) delete g_ObjectTable.m_entries[i];
  VXObjectBase::FlushPool();
  VD_FREE(g_ObjectTable.m_entries);
  g_ObjectTable = saved;
}

// Shares one string between several structures, so that its reference count shows whether the
// shutdown released each hold exactly once.
TEST_F(DsBuiltins, ShutdownDestroysEverythingAndFreesTheTables) {
  const int32_t list = NewList();
  const int32_t map = DsMap_Create();
  TestValue text("kept");
  MapHolds(map, 0, text.value);
  Call("ds_list_add", {MakeReal(list), Marked(map, VALUE_MARK_MAP), text.value});
  auto* stack = new CDS_Stack;
  stack->Push(text.get());
  g_DsStacks.Allocate(stack);
  DsGrid_Create(3, 3);
  // The four holders are the test's own value, the map, the list and the stack.
  EXPECT_EQ(text.value.str->refCount, 4);
  // The map is reachable through its table and through the mark in the list. Releasing it twice
  // would push the count below the 1 expected next.
  DsShutdown();
  EXPECT_EQ(text.value.str->refCount, 1);
  EXPECT_EQ(g_DsLists.count, 0);
  EXPECT_EQ(g_DsMaps.entries, nullptr);
  // The freed tables can be used again right away, and numbering restarts at 0.
  EXPECT_EQ(NewList(), 0);
}

}  // namespace
