// Maps: iteration order by bucket then insertion, keys by hash and
// comparison, Set replacing the key, the walkers, copies and bucket counts.
#include "storage/ds_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/memory_manager.h"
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

// Equal keys (the older text form keeps them) are found in their chain's
// order while the map grows around them, and an entry stays where it is.
TEST(DsMap, EqualKeysKeepTheirOrderAsTheMapGrows) {
  CDS_Map map;
  TestValue k("k");
  for (double v : {1.0, 2.0}) {
    const SValue value = MakeReal(v);
    map.Append(k.get(), &value);
  }
  SDsMapEntry* first = map.Find(k.get());
  ASSERT_NE(first, nullptr);
  const SValue zero = MakeReal(0);
  for (int i = 0; i < 5000; ++i) {
    const SValue key = MakeReal(i);
    map.Add(&key, &zero);
  }
  EXPECT_EQ(map.Size(), 5002);
  EXPECT_EQ(map.Find(k.get()), first) << "the first of the two, at its old address";
  EXPECT_EQ(first->value.real, 1.0);
  map.Delete(k.get());
  ASSERT_NE(map.Find(k.get()), nullptr);
  EXPECT_EQ(map.Find(k.get())->value.real, 2.0);
  map.Delete(k.get());
  EXPECT_EQ(map.Find(k.get()), nullptr);
  EXPECT_EQ(map.Size(), 5000);
}

// Two texts of one hash, short (8 and 15 bytes) and longer (16): each is
// found through a text of another holder with its own value, by Set too,
// and stays found when the other goes.
TEST(DsMap, TextsOfOneHashAreToldApart) {
  for (const char* suffix : {"", "1234567", "12345678"}) {
    const std::string a = std::string("uejgtcuo") + suffix;
    const std::string b = std::string("iiwucoup") + suffix;
    TestValue storedA(a.c_str()), storedB(b.c_str());
    ASSERT_EQ(Value_Hash(storedA.get()), Value_Hash(storedB.get())) << b;
    const auto valueOf = [](const CDS_Map& map, const std::string& text) {
      TestValue sought(text.c_str());
      const SDsMapEntry* entry = map.Find(sought.get());
      return entry != nullptr ? entry->value.real : -1.0;
    };
    CDS_Map map;
    const SValue one = MakeReal(1), two = MakeReal(2), three = MakeReal(3);
    ASSERT_TRUE(map.Add(storedA.get(), &one));
    ASSERT_TRUE(map.Add(storedB.get(), &two));
    EXPECT_EQ(valueOf(map, a), 1) << a;
    EXPECT_EQ(valueOf(map, b), 2) << b;
    EXPECT_EQ(valueOf(map, a.substr(0, a.size() - 1)), -1) << a;
    TestValue setB(b.c_str());
    map.Set(setB.get(), &three, nullptr);
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(valueOf(map, b), 3) << b;
    TestValue deleteA(a.c_str());
    map.Delete(deleteA.get());
    EXPECT_EQ(valueOf(map, a), -1) << a;
    EXPECT_EQ(valueOf(map, b), 3) << b;
  }
}

TEST(DsMap, BucketCountsRoundUpToAPowerOfTwo) {
  const struct {
    int32_t requested, buckets;
  } cases[] = {{-3, 256}, {0, 256}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {256, 256}, {INT32_MAX, CDS_Map::kMaxBuckets}};
  for (const auto& c : cases) {
    EXPECT_EQ(CDS_Map::BucketCountFor(c.requested), c.buckets) << c.requested;
  }
  CDS_Map three(3);
  EXPECT_EQ(three.BucketCount(), 4);
}

}  // namespace

// A map of 10,000 keys, strings and numbers, large enough for its look-up
// index, through adds, deletes, adds again, Set (which replaces a key) and
// Replace: its order is that of its 256 buckets and within each bucket that
// of insertion, as a model of the buckets says; every live key is found with
// its value, no deleted one is; find-first / find-next walk that order; and
// the text form is the one the map wrote before it kept an index (its MD5).
TEST(DsMap, ALargeMapKeepsTheBucketOrderAndItsText) {
  constexpr int kKeys = 10000;
  struct Held {
    std::string name;  // as Key() prints it
    double value;
  };
  std::vector<std::vector<Held>> buckets(256);
  const auto keyOf = [](int i, TestValue* text) -> SValue {
    if (i % 2 == 0) return MakeReal(i * 0.5);
    Value_SetString(&text->value, ("k" + std::to_string(i * 7919)).c_str());
    return text->value;
  };
  const auto add = [&](CDS_Map& map, int i, double value) {
    TestValue text;
    const SValue key = keyOf(i, &text);
    const SValue v = MakeReal(value);
    if (map.Add(&key, &v)) buckets[Value_Hash(&key) & 255].push_back({Key(&key), value});
  };
  const auto remove = [&](CDS_Map& map, int i) {
    TestValue text;
    const SValue key = keyOf(i, &text);
    map.Delete(&key);
    std::vector<Held>& chain = buckets[Value_Hash(&key) & 255];
    for (size_t at = 0; at < chain.size(); ++at) {
      if (chain[at].name == Key(&key)) {
        chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      }
    }
  };

  CDS_Map map;
  for (int i = 0; i < kKeys; ++i) add(map, i, i);
  for (int i = 0; i < kKeys; i += 7) remove(map, i);
  for (int i = 0; i < kKeys; i += 21) add(map, i, -i);  // back, at the ends of their chains
  const auto live = [](int i) { return i % 7 != 0 || i % 21 == 0; };
  // Set with an int32 key in place of the number 2k (the same hash): the
  // stored key becomes the int32; Replace keeps the key.
  for (int i = 2; i < kKeys; i += 40) {
    if (!live(i)) continue;
    const SValue whole = MakeInt32(i / 2);
    const SValue v = MakeReal(1e6 + i);
    map.Set(&whole, &v, nullptr);
    for (Held& held : buckets[Value_Hash(&whole) & 255]) {
      if (held.name == Key(&whole) || held.name == std::to_string(i / 2)) held = {Key(&whole), 1e6 + i};
    }
  }
  for (int i = 1; i < kKeys; i += 40) {
    if (!live(i)) continue;
    TestValue text;
    const SValue key = keyOf(i, &text);
    const SValue v = MakeReal(2e6 + i);
    if (map.Replace(&key, &v)) {
      for (Held& held : buckets[Value_Hash(&key) & 255])
        if (held.name == Key(&key)) held.value = 2e6 + i;
    }
  }

  std::vector<std::string> expected;
  std::vector<double> values;
  for (const std::vector<Held>& chain : buckets) {
    for (const Held& held : chain) {
      expected.push_back(held.name);
      values.push_back(held.value);
    }
  }
  std::vector<std::string> order;
  std::vector<double> stored;
  map.ForEach([&](const SDsMapEntry* entry) {
    order.push_back(Key(&entry->key));
    stored.push_back(entry->value.real);
  });
  ASSERT_EQ(order, expected);
  EXPECT_EQ(stored, values);
  EXPECT_EQ(map.Size(), static_cast<int32_t>(expected.size()));

  // Every key found with its value, or not at all once deleted.
  for (int i = 0; i < kKeys; ++i) {
    TestValue text;
    const SValue key = keyOf(i, &text);
    ASSERT_EQ(map.Find(&key) != nullptr, live(i)) << Key(&key);
  }

  // The walkers over the first and last keys of the order.
  const SValue* key = map.FindFirst();
  for (size_t at = 0; at < 100; ++at, key = map.FindNext(key)) ASSERT_EQ(Key(key), expected[at]);
  EXPECT_EQ(Key(map.FindLast()), expected.back());
  EXPECT_EQ(Key(map.FindPrevious(map.FindLast())), expected[expected.size() - 2]);

  // The text, as the map wrote it before it kept an index.
  char* text = map.Write();
  ASSERT_NE(text, nullptr);
  Md5Context md5;
  Md5Init(&md5);
  Md5Update(&md5, text, std::strlen(text));
  Md5Final(&md5);
  VD_FREE(text);
  std::string digest;
  for (uint8_t byte : md5.digest) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    digest += hex;
  }
  EXPECT_EQ(digest, "3cc5c43029cab38459bb3ee189a7db2f");

  // Read back: the same order and text.
  char* again = map.Write();
  CDS_Map read;
  ASSERT_TRUE(read.Read(again));
  std::vector<std::string> readOrder;
  read.ForEach([&](const SDsMapEntry* entry) { readOrder.push_back(Key(&entry->key)); });
  EXPECT_EQ(readOrder, expected);
  TestValue probe("k7919");
  EXPECT_NE(read.Find(probe.get()), nullptr);
  VD_FREE(again);
  // Emptied and filled again.
  map.Clear();
  EXPECT_EQ(map.FindFirst(), nullptr);
  add(map, 1, 1);
  EXPECT_NE(map.Find(probe.get()), nullptr);
}
