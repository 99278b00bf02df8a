// Maps: iteration order by bucket then insertion, keys by hash and
// comparison, Set replacing the key, the walkers, copies and bucket counts.
#include "storage/ds_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "storage/ds_tables.h"
#include "storage/value_compare.h"
#include "support/value_builders.h"

namespace {

std::string Key(const SValue* key) {
  if (key == nullptr) return "(none)";
  switch (Value_Kind(key)) {
    case VALUE_STRING: return Value_GetText(key);
    case VALUE_INT32: return "i" + std::to_string(key->v32);
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "%.10g", key->real);
      return text;
    }
  }
}

// The keys from FindFirst through FindNext.
std::vector<std::string> Walk(const CDS_Map& map) {
  std::vector<std::string> keys;
  for (const SValue* key = map.FindFirst(); key != nullptr; key = map.FindNext(key)) keys.push_back(Key(key));
  return keys;
}

TEST(DsMap, IterationRunsByBucketThenInsertion) {
  CDS_Map map;
  TestValue a("a"), abc("abc");
  const SValue one = MakeReal(1.0);
  const SValue value = MakeReal(0);
  // Buckets 188, 22 and 61 of 256.
  ASSERT_TRUE(map.Add(a.get(), &value));
  ASSERT_TRUE(map.Add(&one, &value));
  ASSERT_TRUE(map.Add(abc.get(), &value));
  EXPECT_EQ(Walk(map), (std::vector<std::string>{"1", "abc", "a"}));
  EXPECT_EQ(Key(map.FindLast()), "a");
  EXPECT_EQ(Key(map.FindPrevious(abc.get())), "1");
  EXPECT_EQ(map.FindPrevious(&one), nullptr) << "before the first";
  EXPECT_EQ(map.FindNext(a.get()), nullptr) << "after the last";
  TestValue missing("zz");
  EXPECT_EQ(map.FindNext(missing.get()), nullptr);

  // One bucket: the order of insertion.
  CDS_Map single(1);
  for (const char* k : {"q", "b", "m"}) {
    TestValue key(k);
    single.Add(key.get(), &value);
  }
  EXPECT_EQ(Walk(single), (std::vector<std::string>{"q", "b", "m"}));
}

TEST(DsMap, KeysMatchByHashAndComparison) {
  CDS_Map map;
  const SValue value = MakeReal(0);
  const SValue nearOne = MakeReal(1.000000001);
  const SValue one = MakeReal(1.0);
  ASSERT_TRUE(map.Add(&nearOne, &value));
  EXPECT_TRUE(map.Add(&one, &value)) << "equal at the tolerance but hashed apart: a second key";
  EXPECT_EQ(map.Size(), 2);
  EXPECT_NE(map.FindNext(&one), nullptr) << "the walkers compare without the hash";

  const SValue five = MakeReal(5);
  const SValue int5 = MakeInt32(5);
  ASSERT_TRUE(map.Add(&five, &value));
  EXPECT_FALSE(map.Add(&int5, &value)) << "the int32 5 hashes and compares as the number 5";
  const SValue zero = MakeReal(0.0);
  const SValue negativeZero = MakeReal(-0.0);
  ASSERT_TRUE(map.Add(&zero, &value));
  EXPECT_TRUE(map.Add(&negativeZero, &value)) << "0.0 and -0.0 are different keys";
  EXPECT_TRUE(map.Exists(&int5));
  map.Delete(&int5);
  EXPECT_FALSE(map.Exists(&five));
  EXPECT_EQ(map.Size(), 4);
}

TEST(DsMap, SetReplacesTheKeyAndReplaceKeepsIt) {
  const SValue five = MakeReal(5);
  const SValue int5 = MakeInt32(5);
  TestValue first("first"), second("second");

  CDS_Map set;
  TestValue previous;
  set.Set(&five, first.get(), previous.get());
  EXPECT_EQ(Key(previous.get()), "first") << "an absent key gives the new value back";
  set.Set(&int5, second.get(), previous.get());
  EXPECT_EQ(Key(previous.get()), "first");
  EXPECT_EQ(Key(set.FindFirst()), "i5");
  EXPECT_EQ(Key(&set.Find(&five)->value), "second");

  CDS_Map replace;
  EXPECT_FALSE(replace.Replace(&five, first.get())) << "absent: added";
  EXPECT_TRUE(replace.Replace(&int5, second.get()));
  EXPECT_EQ(Key(replace.FindFirst()), "5");
  EXPECT_EQ(Key(&replace.Find(&int5)->value), "second");
  EXPECT_EQ(replace.Size(), 1);
}

TEST(DsMap, CopyFollowsTheSourceOrderIntoItsOwnBuckets) {
  CDS_Map source;
  const SValue value = MakeReal(1);
  for (const char* k : {"a", "abc"}) {
    TestValue key(k);
    source.Add(key.get(), &value);
  }
  CDS_Map target(1);
  TestValue old("old");
  target.Add(old.get(), &value);
  target.CopyFrom(&source);
  EXPECT_EQ(Walk(target), (std::vector<std::string>{"abc", "a"})) << "the source's order, into one bucket";
  target.CopyFrom(&target);
  EXPECT_EQ(target.Size(), 2) << "copied onto itself: unchanged";

  EXPECT_TRUE(target.AddCString("k", 3, nullptr));
  EXPECT_TRUE(target.AddCString("t", 0, "text"));
  EXPECT_FALSE(target.AddCString("k", 4, nullptr));
  TestValue k("k"), t("t");
  EXPECT_EQ(target.Find(k.get())->value.real, 3);
  EXPECT_STREQ(Value_GetText(&target.Find(t.get())->value), "text");
}

TEST(DsMap, BucketCountsRoundUpToAPowerOfTwo) {
  const struct {
    int32_t requested, buckets;
  } cases[] = {{-3, 256}, {0, 256}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {256, 256}, {INT32_MAX, CDS_Map::kMaxBuckets}};
  for (const auto& c : cases) {
    EXPECT_EQ(CDS_Map::BucketCountFor(c.requested), c.buckets) << c.requested;
  }
  CDS_Map three(3);
  EXPECT_EQ(three.m_hash->m_mask, 3);
}

}  // namespace
