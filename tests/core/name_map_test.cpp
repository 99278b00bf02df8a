/*
 * Checks how CNameMap hashes, finds, grows and removes entries keyed by C strings. Each test
 * starts with a map of 128 positions. Names built at run time go through Keep before Insert,
 * because the map refers to the caller's text, while a look-up may pass a temporary string. Remove
 * takes a position, so the tests feed it the result of FindSlot.
 */
#include "core/name_map.h"

#include <gtest/gtest.h>

#include <string>
#include <deque>

#include "core/digest.h"

namespace {

// Two names whose hashes agree once the top bit is cleared.
constexpr const char* kCollideA = "v26295";
constexpr const char* kCollideB = "v101645";

class NameMap : public ::testing::Test {
 protected:
  void SetUp() override { map.Init(128); }
  // Names live as long as the map refers to them.
  const char* Keep(const std::string& name) { return names.emplace_back(name).c_str(); }

  CNameMap map;
  // Appending to a deque does not move the strings already in it, so pointers from Keep stay
  // valid; a growing vector could move short strings and their text.
  std::deque<std::string> names;
};

TEST_F(NameMap, InitSetsMaskAndThreshold) {
  EXPECT_EQ(map.m_capacity, 128);
  // Capacity minus one works as a bit mask only while the capacity is a power of two, which
  // doubling preserves.
  EXPECT_EQ(map.m_mask, 127);
  EXPECT_EQ(map.m_growThreshold, 76);
  EXPECT_EQ(map.m_count, 0);
  EXPECT_EQ(map.FindSlot("x"), -1);
}

TEST_F(NameMap, StoredHashHasTheTopBitClearedAndIsNeverZero) {
  EXPECT_EQ(NameMap_Hash("x"), String_Hash("x") & 0x7fffffffu);
  ASSERT_EQ(String_Hash(""), 0u);
  EXPECT_EQ(NameMap_Hash(""), 1u) << "the empty name must not look like an empty entry";
}

TEST_F(NameMap, ManyNamesGrowAtThresholdAndStayFindable) {
  for (int i = 0; i < 77; ++i) map.Insert(Keep("name" + std::to_string(i)), i);
  EXPECT_EQ(map.m_capacity, 128) << "77 entries: the count reached 77 only after the last insert";
  map.Insert(Keep("name77"), 77);
  EXPECT_EQ(map.m_capacity, 256) << "a count above 76 doubles the map before the next insert";
  EXPECT_EQ(map.m_growThreshold, 153);
  // With thresholds at three fifths of the capacity, rounded down (76, 153, 307, 614, 1228), the
  // map doubles to 512, 1024 and then 2048, where 1000 entries fit.
  for (int i = 78; i < 1000; ++i) map.Insert(Keep("name" + std::to_string(i)), i);
  EXPECT_EQ(map.m_count, 1000);
  EXPECT_EQ(map.m_capacity, 2048);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(map.FindValue(("name" + std::to_string(i)).c_str(), -1), i) << i;
  EXPECT_EQ(map.FindValue("name1000", -1), -1);
}

TEST_F(NameMap, EqualHashesAreToldApartByTheText) {
  ASSERT_EQ(NameMap_Hash(kCollideA), NameMap_Hash(kCollideB));
  map.Insert(kCollideA, 1);
  EXPECT_EQ(map.FindSlot(kCollideB), -1) << "a hash match alone is no match";
  map.Insert(kCollideB, 2);
  EXPECT_EQ(map.m_count, 2);
  EXPECT_EQ(map.FindValue(kCollideA, -1), 1);
  EXPECT_EQ(map.FindValue(kCollideB, -1), 2);
  // A copy of the text is found too: look-ups compare texts, not pointers.
  const std::string copy = kCollideB;
  EXPECT_EQ(map.FindValue(copy.c_str(), -1), 2);
}

TEST_F(NameMap, EmptyNameIsStoredAndFound) {
  map.Insert("", 7);
  EXPECT_EQ(map.m_count, 1);
  EXPECT_EQ(map.FindValue("", -1), 7);
  map.Remove(map.FindSlot(""));
  EXPECT_EQ(map.FindValue("", -1), -1);
  EXPECT_EQ(map.m_count, 0);
}

TEST_F(NameMap, SameKeyPointerReplacesTheValue) {
  const char* key = Keep("speed");
  map.Insert(key, 1);
  map.Insert(key, 2);
  EXPECT_EQ(map.m_count, 1);
  EXPECT_EQ(map.FindValue("speed", -1), 2);
}

TEST_F(NameMap, RemoveShiftsTheRunBackAndLeavesNoMark) {
  // A small map where many names share a run.
  map.Init(16);
  for (int i = 0; i < 9; ++i) map.Insert(Keep("k" + std::to_string(i)), i);
  for (int removed = 0; removed < 9; removed += 2) {
    const int32_t position = map.FindSlot(("k" + std::to_string(removed)).c_str());
    ASSERT_GE(position, 0);
    map.Remove(position);
    EXPECT_EQ(map.FindSlot(("k" + std::to_string(removed)).c_str()), -1);
  }
  EXPECT_EQ(map.m_count, 4);
  for (int i = 1; i < 9; i += 2) EXPECT_EQ(map.FindValue(("k" + std::to_string(i)).c_str(), -1), i);
  int live = 0;
  for (int i = 0; i < map.m_capacity; ++i) {
    // A hash of 0 marks an empty entry, so counting the nonzero ones must agree with m_count.
    EXPECT_EQ(map.m_entries[i].hash & 0x80000000u, 0u);
    if (map.m_entries[i].hash != 0) ++live;
  }
  EXPECT_EQ(live, 4);
  // FindSlot returns -1 for a missing name, so its result can go to Remove unchecked.
  map.Remove(-1);
  map.Remove(map.m_capacity);
  EXPECT_EQ(map.m_count, 4) << "positions that hold nothing are ignored";
}

}  // namespace
