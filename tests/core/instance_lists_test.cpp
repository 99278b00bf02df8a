/*
 * Checks the three containers that hold instances: a bucketed hash map from integer keys to
 * pointers, a doubly linked list sorted by depth, and a growing pointer vector. The hash tests
 * reach into the buckets and use destruction logs to tell which values were destroyed and in what
 * order. The list and vector tests compare the complete contents after each group of inserts and
 * removals. Some tests work on the global instance map and the global deferred lists, so they take
 * their entries out again before they end.
 */
#include "core/instance_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/instance.h"
#include "support/fake_game_world.h"

namespace {

// A value that records its destruction in a shared log.
struct Tracked {
  explicit Tracked(int id, std::vector<int>* log) : id(id), log(log) {}
  // The log is written from the destructor, so it must outlive the value. In the tests it is
  // declared before the map and before a Tracked on the stack.
  virtual ~Tracked() { log->push_back(id); }
  int id;
  std::vector<int>* log;
};

TEST(Hash, DuplicateKeysKeepBothAndTheOldestWins) {
  CHash<int> map(8);
  int first = 1, second = 2;
  // Both values sit under key 3. Find and Remove stop at the older one, so the first Remove
  // uncovers &second and the third finds nothing and returns false.
  map.Insert(3, &first);
  map.Insert(3, &second);
  EXPECT_EQ(map.m_count, 2);
  EXPECT_EQ(map.Find(3), &first);
  EXPECT_TRUE(map.Remove(3));
  EXPECT_EQ(map.Find(3), &second) << "Remove takes the first match only";
  EXPECT_TRUE(map.Remove(3));
  EXPECT_FALSE(map.Remove(3));
  EXPECT_EQ(map.m_count, 0);
}

TEST(Hash, KeysAreTheirOwnHash) {
  CHash<int> map(512);
  // With 512 buckets the index is key & 511: 517 & 511 is 5, so a and b form one chain in
  // insertion order. Find must therefore compare the full key and not just the bucket.
  int a = 5, b = 517, c = -1;
  map.Insert(5, &a);
  map.Insert(517, &b);
  map.Insert(-1, &c);  // -1 & 511 is the last bucket
  EXPECT_EQ(map.m_buckets[5].head->value, &a);
  EXPECT_EQ(map.m_buckets[5].tail->value, &b) << "5 and 517 share a bucket";
  EXPECT_EQ(map.Find(517), &b);
  EXPECT_EQ(map.Find(5), &a);
  EXPECT_EQ(map.Find(-1), &c);
  EXPECT_EQ(map.m_buckets[511].head->value, &c);
}

TEST(Hash, InstanceIdMinusOneFindsNothing) {
  int marker = 0;
  // The int only lends a non-null address, and nothing here may read through it as an instance.
  // Both entries are removed below because the map is global.
  CInstance* fake = reinterpret_cast<CInstance*>(&marker);
  g_InstanceHash.Insert(-1, fake);
  g_InstanceHash.Insert(9, fake);
  EXPECT_EQ(Instance_FindById(-1), nullptr) << "even with a key -1 in the map";
  EXPECT_EQ(Instance_FindById(9), fake);
  g_InstanceHash.Remove(-1);
  g_InstanceHash.Remove(9);
  EXPECT_EQ(Object_FindByIndex(0), nullptr) << "no object map before the loader makes one";
}

TEST(Hash, DeleteModes) {
  std::vector<int> log;
  CHash<Tracked> map(4);
  map.Insert(1, new Tracked(1, &log));
  map.Insert(2, nullptr);
  // Mode 2 frees engine memory without a destructor, mode 3 destroys and
  // frees it.
  void* raw2 = VD_MALLOC(sizeof(Tracked));
  // Placement new puts the object in engine memory, because these two modes give the block back to
  // the engine allocator and not to operator delete.
  map.Insert(3, new (raw2) Tracked(3, &log));
  void* raw4 = VD_MALLOC(sizeof(Tracked));
  map.Insert(4, new (raw4) Tracked(4, &log));
  Tracked kept(5, &log);
  // This value lives on the stack, so it may leave the map only through HASH_KEEP. Its destructor
  // logs 5 at the end of the test, after the log has been compared.
  map.Insert(5, &kept);

  EXPECT_TRUE(map.RemoveAndDelete(1, HASH_DELETE));
  EXPECT_TRUE(map.RemoveAndDelete(2, HASH_DELETE)) << "a null value is skipped";
  EXPECT_TRUE(map.RemoveAndDelete(3, HASH_FREE));
  EXPECT_TRUE(map.RemoveAndDelete(4, HASH_DESTRUCT_FREE));
  EXPECT_TRUE(map.RemoveAndDelete(5, HASH_KEEP));
  // Key 1 is logged by delete and key 4 by the explicit destruction. Key 3 is absent because its
  // memory went back without a destructor call, and key 2 held null.
  EXPECT_EQ(log, (std::vector<int>{1, 4}));
  EXPECT_FALSE(map.RemoveAndDelete(5, HASH_DELETE));
  EXPECT_EQ(map.m_count, 0);
}

TEST(Hash, DeleteAllRunsFromTheLastBucketAndIteratesInOrder) {
  std::vector<int> log;
  CHash<Tracked> map(4);
  CHash<Tracked>::Iterator it;
  EXPECT_EQ(map.IterateBegin(&it), nullptr);
  EXPECT_EQ(it.bucket, -1) << "an empty map finishes at once";
  EXPECT_EQ(map.IterateNextValue(&it), nullptr);

  // With 4 buckets, keys 1 and 5 share bucket 1. Iteration goes up from bucket 0, giving 0, 1, 5,
  // 2, 3. DeleteAll goes down from bucket 3 but still takes each chain from its head, giving 3, 2,
  // 1, 5, 0.
  for (int key : {1, 5, 3, 0, 2}) map.Insert(key, new Tracked(key, &log));
  std::vector<int> order;
  for (Tracked* value = map.IterateBegin(&it); value != nullptr; value = map.IterateNextValue(&it))
    order.push_back(value->id);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 5, 2, 3})) << "bucket by bucket, each in insertion order";
  EXPECT_EQ(it.bucket, -1);

  map.DeleteAll(HASH_DELETE);
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1, 5, 0}));
  EXPECT_EQ(map.m_count, 0);
  EXPECT_EQ(map.Find(1), nullptr);
}

// ---- the room list

class RoomList : public ::testing::Test {
 protected:
  // The id is the vector size before the push finishes, so an id is also the index into instances.
  // Depth is set by hand since object 50 does not exist to supply one.
  CInstance* Make(float depth) {
    instances.push_back(std::make_unique<CInstance>(0, 0, static_cast<int32_t>(instances.size()), 50, false));
    instances.back()->depth = depth;
    return instances.back().get();
  }
  // Walks the list by both links and rebuilds the backward walk in forward order, so a link mended
  // on one side only shows up here, as does a wrong count.
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (CInstance* at = list.first; at != nullptr; at = at->m_next) ids.push_back(at->id);
    std::vector<int32_t> backwards;
    for (CInstance* at = list.last; at != nullptr; at = at->m_previous) backwards.insert(backwards.begin(), at->id);
    EXPECT_EQ(ids, backwards) << "both link directions agree";
    EXPECT_EQ(static_cast<int32_t>(ids.size()), list.count);
    return ids;
  }
  FakeGameWorld world;  // no objects: instances stand alone
  CInstanceList list;
  std::vector<std::unique_ptr<CInstance>> instances;
};

TEST_F(RoomList, LowestDepthFirstAndEqualDepthsInInsertionOrder) {
  // Ids 0 to 6 get these depths in turn. Ids 3 and 6 share -5, 0 and 2 share 0, and 1 and 4 share
  // 10, so a tie must go behind its equals.
  for (float depth : {0.0f, 10.0f, 0.0f, -5.0f, 10.0f, 3.0f, -5.0f})
    InstanceList_InsertByDepth(&list, Make(depth));
  EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 6, 0, 2, 5, 1, 4}));
  EXPECT_EQ(instances[5]->m_sortDepth, 3.0f);

  // The sort depth, not the current depth, places later insertions.
  instances[1]->depth = -100;
  // Instance 7 with depth 5 passes instance 5 (3) and stops before instance 1, whose sort depth is
  // still the 10 it was inserted with.
  InstanceList_InsertByDepth(&list, Make(5.0f));
  EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 6, 0, 2, 5, 7, 1, 4}));

  // These three are the head, the tail and a middle node, the cases in which different links and
  // list ends have to change.
  EXPECT_TRUE(InstanceList_Unlink(&list, instances[3].get()));
  EXPECT_TRUE(InstanceList_Unlink(&list, instances[4].get()));
  EXPECT_TRUE(InstanceList_Unlink(&list, instances[2].get()));
  EXPECT_EQ(Ids(), (std::vector<int32_t>{6, 0, 5, 7, 1}));
  EXPECT_EQ(instances[3]->m_next, nullptr);
  EXPECT_EQ(instances[3]->m_previous, nullptr);

  // Mode 1 deletes the instance.
  CInstance* doomed = instances[0].release();
  // Ownership was released first, since the list deletes the instance and the unique_ptr would
  // otherwise delete it a second time.
  EXPECT_TRUE(InstanceList_Remove(&list, doomed, HASH_DELETE));
  EXPECT_EQ(Ids(), (std::vector<int32_t>{6, 5, 7, 1}));
}

TEST(PointerVectors, AddOnceAppendAlwaysDoubleWhenFull) {
  CInstanceVector vector(2);
  int a = 0, b = 0, c = 0;
  auto* ia = reinterpret_cast<CInstance*>(&a);
  auto* ib = reinterpret_cast<CInstance*>(&b);
  auto* ic = reinterpret_cast<CInstance*>(&c);
  InstanceVector_Add(&vector, ia);
  InstanceVector_Add(&vector, ib);
  // Room is made before the search for a duplicate, so this refused add still grows the capacity
  // from 2 to 4.
  InstanceVector_Add(&vector, ia);
  EXPECT_EQ(vector.count, 2) << "already held: nothing added";
  EXPECT_EQ(vector.capacity, 4) << "the full vector doubled first";
  PointerVector_Append(&vector, ia);
  PointerVector_Append(&vector, ic);
  EXPECT_EQ(vector.count, 4);
  EXPECT_EQ(vector.items[2], ia);
  EXPECT_EQ(vector.items[3], ic);
  PointerVector_Append(&vector, ib);
  EXPECT_EQ(vector.capacity, 8);
  EXPECT_EQ(vector.items[4], ib);
  EXPECT_EQ(g_DepthChangedList.capacity, 32) << "the deferred lists start with room for 32";
  EXPECT_EQ(g_ChangedObjectList.capacity, 32);
  EXPECT_EQ(g_ActivationList.capacity, 32);
}

TEST_F(RoomList, ADeferredListHoldsAnInstanceOnceThroughRemovalsAndEmptying) {
  CInstance* a = Make(0);
  CInstance* b = Make(0);
  CInstance* c = Make(0);
  // This reference hides the fixture's linked list of the same name. It is the global vector, so
  // its count is reset here and again at the end, before the instances are deleted.
  CInstanceVector& list = g_DepthChangedList;
  list.count = 0;
  for (CInstance* at : {a, b, c, b, a, c}) InstanceVector_Add(&list, at);
  ASSERT_EQ(list.count, 3);
  // Removing the first moves the others down: they are still known held.
  InstanceVector_Remove(&list, a);
  InstanceVector_Add(&list, c);
  InstanceVector_Add(&list, b);
  EXPECT_EQ(std::vector<CInstance*>(list.items, list.items + list.count), (std::vector<CInstance*>{b, c}));
  InstanceVector_Add(&list, a);
  EXPECT_EQ(std::vector<CInstance*>(list.items, list.items + list.count), (std::vector<CInstance*>{b, c, a}));
  // Emptied at the end of a stage, the list takes them again.
  list.count = 0;
  InstanceVector_Add(&list, c);
  InstanceVector_Add(&list, c);
  InstanceVector_Add(&list, a);
  EXPECT_EQ(std::vector<CInstance*>(list.items, list.items + list.count), (std::vector<CInstance*>{c, a}));
  // An instance is in each deferred list on its own account.
  g_ActivationList.count = 0;
  InstanceVector_Add(&g_ActivationList, a);
  InstanceVector_Add(&list, a);
  EXPECT_EQ(g_ActivationList.count, 1);
  EXPECT_EQ(list.count, 2);
  list.count = 0;
  g_ActivationList.count = 0;
}

}  // namespace
