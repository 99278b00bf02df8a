/*
 * Checks the growth, lookup, replacement and iteration of CVariableMap, then the cell pools behind
 * values and stacks. The map tests go through TestMap, which sizes a map and supplies made-up
 * pointers that are compared but not dereferenced. The longest test plays random keys against a
 * std::map and treats that as the truth for lookups, count and both ways of walking the entries.
 * The pool test works on global pools, so it compares counts relative to the start and gives back
 * the cells it takes.
 */
#include "core/variable_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

// A map of the given capacity whose "cells" are fake addresses made from
// the key, so that every stored pointer can be checked.
struct TestMap {
  // The capacity has to be set before Init, which derives m_mask and m_growThreshold from it: 8
  // gives mask 7 and threshold 4.
  explicit TestMap(int32_t capacity = 8) {
    map.m_capacity = capacity;
    map.Init();
  }
  // Keys lie 64 bytes apart and generations 16, so generations 0 to 3 never run into the next key.
  // Key 2, generation 1 gives 0x10000 + 128 + 16 = 0x10090.
  static SValue* CellFor(int32_t key, int32_t generation = 0) {
    return reinterpret_cast<SValue*>(static_cast<uintptr_t>(0x10000 + key * 64 + generation * 16));
  }
  SValue* Lookup(int32_t key) {
    SValue** found = map.FindValue(key);
    return found != nullptr ? *found : nullptr;
  }
  CVariableMap map;
};

TEST(VariableMap, ThresholdIsSixTenthsTruncated) {
  // The fraction is cut off, not rounded: 8 * 0.6 = 4.8 gives 4, and 128 * 0.6 = 76.8 gives 76.
  const std::pair<int32_t, int32_t> rows[] = {{8, 4}, {16, 9}, {32, 19}, {64, 38}, {128, 76}};
  for (const auto& [capacity, threshold] : rows) {
    TestMap t(capacity);
    EXPECT_EQ(t.map.m_growThreshold, threshold) << capacity;
    EXPECT_EQ(t.map.m_mask, capacity - 1);
  }
}

TEST(VariableMap, SixthInsertionDoublesFirst) {
  TestMap t;
  for (int32_t key = 0; key < 5; ++key) t.map.Insert(key, TestMap::CellFor(key));
  EXPECT_EQ(t.map.m_capacity, 8) << "five entries fit: count 4 is not above threshold 4";
  // The count is now 5, above threshold 4, so the table doubles before key 5 is stored.
  t.map.Insert(5, TestMap::CellFor(5));
  EXPECT_EQ(t.map.m_capacity, 16);
  EXPECT_EQ(t.map.m_growThreshold, 9);
  EXPECT_EQ(t.map.m_count, 6);
  for (int32_t key = 0; key < 6; ++key) EXPECT_EQ(t.Lookup(key), TestMap::CellFor(key));
  EXPECT_EQ(t.Lookup(6), nullptr);
}

TEST(VariableMap, ReplacingKeepsTheCount) {
  TestMap t;
  t.map.Insert(7, TestMap::CellFor(7));
  t.map.Insert(15, TestMap::CellFor(15));  // same home position as 7 in 8 entries
  t.map.Insert(7, TestMap::CellFor(7, 1));
  EXPECT_EQ(t.map.m_count, 2);
  EXPECT_EQ(t.Lookup(7), TestMap::CellFor(7, 1));
  EXPECT_EQ(t.Lookup(15), TestMap::CellFor(15));
}

TEST(VariableMap, KeysDifferingInTheTopBitAreOneKeyForLookups) {
  TestMap t;
  t.map.Insert(3, TestMap::CellFor(3));
  // The sum is done unsigned because 3 + 0x80000000 does not fit a signed int32.
  const int32_t twin = static_cast<int32_t>(3u + 0x80000000u);
  EXPECT_EQ(VariableMap_Hash(3), VariableMap_Hash(twin));
  EXPECT_EQ(t.Lookup(twin), TestMap::CellFor(3));
}

TEST(VariableMap, RandomInsertsAgreeWithAReference) {
  // Keys from a small range collide often, so long runs form and keys are
  // set again; every key stays findable with its latest cell.
  std::mt19937 random(1234);
  TestMap t;
  std::map<int32_t, SValue*> reference;
  for (int step = 0; step < 20000; ++step) {
    const int32_t key = static_cast<int32_t>(random() % 300);
    SValue* cell = TestMap::CellFor(key, step % 4);
    // A known key is overwritten through the pointer FindValue returns, so Insert gets only new
    // keys here and the count must stay put.
    if (reference.count(key) != 0) {
      *t.map.FindValue(key) = cell;
    } else {
      t.map.Insert(key, cell);
    }
    reference[key] = cell;
    ASSERT_EQ(t.map.m_count, static_cast<int32_t>(reference.size())) << step;
    if (step % 500 == 0) {
      for (int32_t k = 0; k < 300; ++k) {
        auto found = reference.find(k);
        ASSERT_EQ(t.Lookup(k), found != reference.end() ? found->second : nullptr) << "key " << k;
      }
    }
  }
  // The threshold is compared before an entry is added, so the count may end one above it, as with
  // five entries at threshold 4.
  EXPECT_LE(t.map.m_count, t.map.m_growThreshold + 1);
  // GetNth and IterateNext walk exactly the live entries, in the same order.
  std::map<int32_t, SValue*> byNth, byIteration;
  std::vector<int32_t> nthOrder, iterationOrder;
  for (int32_t n = 0; n < t.map.m_count; ++n) {
    int32_t key = -1;
    SValue** value = t.map.GetNth(n, &key);
    ASSERT_NE(value, nullptr);
    byNth[key] = *value;
    nthOrder.push_back(key);
  }
  int32_t index = 0, key = 0;
  // The index is the cursor carried between calls. It starts at 0, and a null return ends the
  // walk.
  while (SValue** value = CVariableMap::IterateNext(&t.map, &index, &key)) {
    byIteration[key] = *value;
    iterationOrder.push_back(key);
  }
  EXPECT_EQ(byNth, reference);
  EXPECT_EQ(byIteration, reference);
  EXPECT_EQ(nthOrder, iterationOrder);
  int32_t unused = 0;
  EXPECT_EQ(t.map.GetNth(t.map.m_count, &unused), nullptr);
  EXPECT_EQ(t.map.GetNth(-1, &unused), nullptr);
}

TEST(VariableMap, GrowDropsEntriesMarkedDeleted) {
  TestMap t;
  for (int32_t key = 0; key < 4; ++key) t.map.Insert(key, TestMap::CellFor(key));
  const int32_t at = t.map.FindSlot(2);
  ASSERT_GE(at, 0);
  // Setting the mark by hand leaves m_count at 4; the 3 expected below comes from Grow, which
  // carries over only unmarked entries.
  t.map.m_entries[at].hash |= VARIABLE_MAP_DELETED;
  EXPECT_EQ(t.Lookup(2), nullptr) << "a marked entry is no hit";
  int32_t index = 0, key = 0;
  std::set<int32_t> seen;
  while (CVariableMap::IterateNext(&t.map, &index, &key)) seen.insert(key);
  EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 3}));
  t.map.Grow();
  EXPECT_EQ(t.map.m_capacity, 16);
  EXPECT_EQ(t.map.m_count, 3);
  EXPECT_EQ(t.Lookup(3), TestMap::CellFor(3));
}

TEST(CellPools, CellsComeFromPagesAndStrayPointersAreRefused) {
  const int32_t inUse = g_ValueCellPool.m_inUse;
  SValue* cell = ValueCell_Alloc(VALUE_UNSET);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(cell) % 16, 0u);
  EXPECT_EQ(cell->kind, VALUE_UNSET);
  EXPECT_EQ(cell->v64, 0);
  EXPECT_EQ(g_ValueCellPool.m_inUse, inUse + 1);
  // A value on the stack lies in no pool page, so freeing it must return false and leave the pool
  // as it was.
  SValue outside;
  EXPECT_FALSE(ValueCell_Free(&outside));
  EXPECT_TRUE(ValueCell_Free(cell));
  EXPECT_EQ(g_ValueCellPool.m_inUse, inUse);
  EXPECT_EQ(ValueCell_Alloc(VALUE_REAL), cell) << "the free list hands the last cell back first";
  ValueCell_Free(cell);
  g_ValueCellPool.ValidateFreeList();

  EXPECT_EQ(CStackPool::kCellsPerPage, 31u);
  EXPECT_EQ(CValueCellPool::kCellsPerPage, 65535u);
  void* stack = g_StackPool.AllocCell();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 32768, 0u);
  EXPECT_EQ(g_StackPool.GetCellSize(), 32768u);
  EXPECT_TRUE(g_StackPool.FreeCell(stack));
}

}  // namespace
