// CHashMap: random operations against std::map, the growth points, overwrite,
// removal inside a probe run, and keys whose plain hashes would collide or
// mark a slot empty.
#include "core/hash_map.h"
#include "core/variable_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

// Values are addresses inside one array, so that a wrong value shows.
int g_values[64];
int* Value(int64_t key) { return &g_values[static_cast<uint64_t>(key) % 64]; }

TEST(HashMap, RandomOperationsAgreeWithAStdMap) {
  CHashMap<int> map;
  map.Init(128);
  std::map<int32_t, int*> model;
  std::mt19937 random(22);
  // Keys from a small range collide often; a few extreme keys join in.
  const int32_t extremes[] = {-1, 0, INT32_MAX, INT32_MIN, INT32_MIN + 5, 5};
  for (int step = 0; step < 20000; ++step) {
    const int32_t key = random() % 8 == 0 ? extremes[random() % 6] : static_cast<int32_t>(random() % 600) - 100;
    switch (random() % 3) {
      case 0:
        map.Insert(key, Value(int64_t{key} + step));
        model[key] = Value(int64_t{key} + step);
        break;
      case 1:
        EXPECT_EQ(map.Remove(key), model.erase(key) == 1) << "key " << key;
        break;
      default:
        EXPECT_EQ(map.Get(key), model.count(key) != 0 ? model[key] : nullptr) << "key " << key;
        break;
    }
    ASSERT_EQ(map.Count(), static_cast<int32_t>(model.size()));
  }
  for (const auto& [key, value] : model) EXPECT_EQ(map.Get(key), value) << "key " << key;
  int32_t seen = 0;
  map.ForEach([&](int32_t key, int* value) {
    ++seen;
    EXPECT_EQ(model.at(key), value);
  });
  EXPECT_EQ(seen, map.Count());
}

TEST(HashMap, GrowsAtTheInsertThatFindsMoreThanTheThreshold) {
  EXPECT_EQ(CHashMap<int>::ThresholdFor(128), 76);
  EXPECT_EQ(CHashMap<int>::ThresholdFor(256), 153);
  EXPECT_EQ(CHashMap<int>::ThresholdFor(512), 307);
  CHashMap<int> map;
  map.Init(128);
  for (int32_t key = 0; key < 77; ++key) map.Insert(key * 128, Value(key));  // one home slot for all
  EXPECT_EQ(map.Capacity(), 128) << "77 entries fit in 128 slots";
  EXPECT_EQ(map.Count(), 77);
  map.Insert(77 * 128, Value(77));
  EXPECT_EQ(map.Capacity(), 256);
  EXPECT_EQ(map.GrowThreshold(), 153);
  EXPECT_EQ(map.Count(), 78);
  for (int32_t key = 0; key < 78; ++key) EXPECT_EQ(map.Get(key * 128), Value(key)) << key;
}

TEST(HashMap, OverwriteKeepsTheCountAndAMapWithoutSlotsTakes128) {
  CHashMap<int> map;
  EXPECT_EQ(map.Get(3), nullptr);
  EXPECT_FALSE(map.Remove(3));
  map.Insert(3, Value(1));
  EXPECT_EQ(map.Capacity(), 128);
  map.Insert(3, Value(2));
  EXPECT_EQ(map.Count(), 1);
  EXPECT_EQ(map.Get(3), Value(2));
  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.Capacity(), 128) << "cleared maps keep their slots";
  EXPECT_EQ(map.Get(3), nullptr);
}

TEST(HashMap, RemovingFromARunOfProbesKeepsTheRestFindable) {
  CHashMap<int> map;
  map.Init(128);
  // Keys 9, 137, 265 share home slot 10; key 10 (home 11) is pushed behind
  // them; removing the first of the run shifts all of them back.
  for (int32_t key : {9, 137, 265, 10}) map.Insert(key, Value(key));
  const auto* slots = map.Slots();
  EXPECT_EQ(slots[10].key, 9);
  EXPECT_EQ(slots[13].key, 10);
  EXPECT_TRUE(map.Remove(9));
  EXPECT_EQ(slots[10].key, 137);
  EXPECT_EQ(slots[12].key, 10) << "shifted back towards its home";
  EXPECT_EQ(slots[13].hash, 0u);
  for (int32_t key : {137, 265, 10}) EXPECT_EQ(map.Get(key), Value(key)) << key;
  EXPECT_EQ(map.Get(9), nullptr);
}

TEST(HashMap, KeysWithTheSameHashAndTheEmptyMarkStayApart) {
  CHashMap<int> map;
  map.Init(128);
  // Plain hashes: -1 and INT32_MAX give 0 (the empty mark); 5 and
  // 5 + 2^31 give the same hash.
  const std::vector<int32_t> keys = {-1, INT32_MAX, 5, static_cast<int32_t>(5u + 0x80000000u)};
  for (size_t i = 0; i < keys.size(); ++i) map.Insert(keys[i], Value(static_cast<int32_t>(i)));
  EXPECT_EQ(map.Count(), 4);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(map.Get(keys[i]), Value(static_cast<int32_t>(i))) << keys[i];
  EXPECT_TRUE(map.Remove(5));
  EXPECT_EQ(map.Get(5), nullptr);
  EXPECT_EQ(map.Get(keys[3]), Value(3));
  EXPECT_TRUE(map.Remove(-1));
  EXPECT_EQ(map.Get(INT32_MAX), Value(1));
}

}  // namespace

namespace {

TEST(HashMap, TheIntegerKeyHashIsKeyPlusOneWrapping) {
  const struct {
    int32_t key, hash;
  } cases[] = {{0, 1}, {41, 42}, {-1, 0}, {-2, -1}, {INT32_MAX, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(CHash_HashInt(c.key), c.hash) << c.key;
  // The maps' slots derive from it: the top bit masked off (the variable
  // maps mark deleted entries with it; the id maps set it on every slot).
  EXPECT_EQ(CHashMap<int>::Hash(INT32_MAX), 0x80000000u);
  EXPECT_EQ(VariableMap_Hash(INT32_MAX), 0u);
  EXPECT_EQ(VariableMap_Hash(41), 42u);
}

}  // namespace
