/*
 * Checks which objects the collector keeps and which it frees, on an object table that the fixture
 * swaps in for the previous one. Objects enter the table when made, get wired together by writing
 * cells directly, and are looked for by address after Gc_Collect. With null, Gc_Collect marks from
 * the roots and sweeps; with an object, it just tells whether that object is unreachable. The
 * table, the global object, the enabling flag and the script hooks are shared globals, so tests
 * that set hooks take them off again.
 */
#include "core/collector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/variables.h"
#include "support/fake_data_structures.h"
#include "support/fake_game_world.h"
#include "support/fake_jsobjects.h"
#include "support/value_builders.h"

namespace {

// Each test runs on an object table of its own, so the collector sees only
// the objects the test makes.
class Collector : public ::testing::Test {
 protected:
  // The copy in saved is taken by the initialiser, before the body replaces the table. The new
  // entries are zeroed, and a null entry is a free position.
  Collector() : saved(g_ObjectTable) {
    g_ObjectTable = CObjectTable{};
    g_ObjectTable.m_capacity = 128;
    g_ObjectTable.m_entries = static_cast<VXObjectBase**>(VD_CALLOC(sizeof(VXObjectBase*) * 128));
    world.AddObject(1, "obj_a");
    g_GcEnabled = true;
  }
  ~Collector() override {
    g_GcEnabled = false;
    g_GlobalObject = nullptr;
    // Instances belong to the unique pointers and also sit in the table, so they must go before
    // the loop, which deletes whatever the table still holds. The pool is flushed after that, and
    // the entries array, possibly a larger one by now, is freed last.
    instances.clear();
    for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i) delete g_ObjectTable.m_entries[i];
    VXObjectBase::FlushPool();
    VD_FREE(g_ObjectTable.m_entries);
    g_ObjectTable = saved;
  }

  static VXObjectBase* NewObject() { return VXObjectBase::Alloc(0, VALUE_UNSET, false); }
  static void Refer(VXObjectBase* from, int32_t slot, VXObjectBase* to) {
    SValue* cell = from->GetSlot(slot);
    cell->kind = VALUE_OBJECT;
    cell->obj = to;
  }
  // Compares addresses without following them, so it may be asked about an object that is already
  // freed. It scans the whole capacity because freeing leaves holes, and m_count says nothing
  // about where the live entries are.
  static bool Registered(const VXObjectBase* object) {
    for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i)
      if (g_ObjectTable.m_entries[i] == object) return true;
    return false;
  }
  CInstance* AddInstance(CInstanceList* list) {
    instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, 100000 + static_cast<int32_t>(instances.size()), 1,
                                                    false));
    InstanceList_InsertByDepth(list, instances.back().get());
    return instances.back().get();
  }

  CObjectTable saved;
  FakeGameWorld world;
  FakeDataStructures ds;
  std::vector<std::unique_ptr<CInstance>> instances;
};

TEST_F(Collector, WithTheFlagClearNothingHappens) {
  g_GcEnabled = false;
  VXObjectBase* lost = NewObject();
  const uint32_t number = g_GcCollectionNumber;
  g_ContextPools[2].m_first = 7;

  EXPECT_FALSE(Gc_Collect(nullptr));
  // False otherwise means reachable, but lost hangs from nothing: while the flag is clear the
  // answer carries no information.
  EXPECT_FALSE(Gc_Collect(lost)) << "a probe answers false too";
  Gc_Shutdown();
  Gc_ResetContextPools();

  EXPECT_EQ(g_GcCollectionNumber, number);
  EXPECT_TRUE(Registered(lost));
  EXPECT_EQ(g_ObjectTable.m_count, 1);
  EXPECT_EQ(g_ContextPools[2].m_first, 7) << "the pools are not reset";
  EXPECT_EQ(ds.locks, 0);
  g_ContextPools[2].m_first = -1;
}

TEST_F(Collector, UnreachableObjectsAndCyclesAreFreedReachableOnesKept) {
  g_GlobalObject = NewObject();
  VXObjectBase* global = g_GlobalObject;
  // Reachable: through the globals, a prototype, a method's bound self and
  // kept value, a slot array, a room instance (active and deactivated) and
  // every kind of data structure.
  VXObjectBase* viaGlobal = NewObject();
  VXObjectBase* viaPrototype = NewObject();
  Refer(global, 0, viaGlobal);
  viaGlobal->m_prototype = viaPrototype;
  auto* method = new CScriptRef(0, VALUE_UNSET);
  Refer(global, 1, method);
  VXObjectBase* boundSelf = NewObject();
  VXObjectBase* kept = NewObject();
  method->m_boundSelf = MakeObject(boundSelf);
  method->m_value = MakeObject(kept);
  VXObjectBase* withSlots = VXObjectBase::Alloc(2, VALUE_UNSET, true);
  VXObjectBase* inSlot = NewObject();
  Refer(global, 2, withSlots);
  withSlots->m_slots[1] = MakeObject(inSlot);

  CInstance* active = AddInstance(&world.activeList);
  CInstance* inactive = AddInstance(&world.deactivatedList);
  VXObjectBase* viaActive = NewObject();
  VXObjectBase* viaInactive = NewObject();
  Refer(active, 5, viaActive);
  Refer(inactive, 5, viaInactive);

  std::vector<VXObjectBase*> held;
  // One object for each holding place: a map key, a map value, a list, a stack, a queue, a grid
  // cell and a priority queue.
  for (int i = 0; i < 7; ++i) held.push_back(NewObject());
  ds.AddMap({{MakeObject(held[0]), MakeReal(1)}, {MakeReal(2), MakeObject(held[1])}});
  ds.AddList({MakeObject(held[2])});
  ds.AddStack({MakeObject(held[3])});
  ds.AddQueue({MakeObject(held[4])}, 0);
  const int32_t grid = ds.AddGrid(1, 1);
  ds.grids[static_cast<size_t>(grid)]->cells[0] = MakeObject(held[5]);
  ds.AddPriority({MakeObject(held[6])}, {1.0});

  // Garbage: a pair that refers only to each other, a self-loop and a lone
  // object.
  VXObjectBase* a = NewObject();
  VXObjectBase* b = NewObject();
  Refer(a, 0, b);
  Refer(b, 0, a);
  VXObjectBase* loop = NewObject();
  Refer(loop, 0, loop);
  VXObjectBase* lone = NewObject();
  // A reference from garbage does not keep its target: lone goes along with the method bound to
  // it. That makes five to free, a, b, loop, lone and the method, hence before - 5.
  auto* garbageMethod = new CScriptRef(0, VALUE_UNSET);
  garbageMethod->m_boundSelf = MakeObject(lone);
  const int32_t before = g_ObjectTable.m_count;

  EXPECT_FALSE(Gc_Collect(nullptr));

  for (VXObjectBase* object : {a, b, loop, lone}) EXPECT_FALSE(Registered(object));
  EXPECT_EQ(a->m_tableIndex, -1) << "released into the free pool";
  for (VXObjectBase* object : {global, viaGlobal, viaPrototype, static_cast<VXObjectBase*>(method), boundSelf, kept,
                               withSlots, inSlot, static_cast<VXObjectBase*>(active),
                               static_cast<VXObjectBase*>(inactive), viaActive, viaInactive})
    EXPECT_TRUE(Registered(object));
  for (VXObjectBase* object : held) EXPECT_TRUE(Registered(object)) << "held by a data structure";
  EXPECT_EQ(g_ObjectTable.m_count, before - 5);
  EXPECT_EQ(ds.locks, 1);
  EXPECT_EQ(ds.heldLocks, 0) << "the lock is given back";
  EXPECT_EQ(global->m_flags & OBJECT_FLAG_GC, 0u);

  // Once the list goes, its object goes at the next collection.
  ds.DestroyList(0);
  Gc_Collect(nullptr);
  EXPECT_FALSE(Registered(held[2]));
  EXPECT_TRUE(Registered(held[3]));
}

// Instances of rooms that are not current (kept persistent, placed in a
// room's record) are in no list the collector looks at: they stay, and so
// does what they refer to. Releasing an instance deletes it, never pools it.
TEST_F(Collector, InstancesOutsideTheCurrentRoomAreNeverReleased) {
  g_GlobalObject = NewObject();
  instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, 100100, 1, false));
  CInstance* kept = instances.back().get();
  VXObjectBase* viaKept = NewObject();
  Refer(kept, 3, viaKept);

  Gc_Collect(nullptr);
  EXPECT_TRUE(Registered(kept));
  EXPECT_TRUE(Registered(viaKept)) << "referred to by a kept instance";

  // The last argument, true, puts the instance in its object's list, which kept, made with false,
  // is not in; hence the size of 1. Release deletes it, so no unique pointer may own it.
  auto* loose = new CInstance(0.0f, 0.0f, 100101, 1, true);
  ASSERT_EQ(world.objects[1]->instances.size(), 1u);
  loose->Release();
  EXPECT_TRUE(world.objects[1]->instances.empty()) << "deleted: it left its object's lists";
  VXObjectBase* next = NewObject();
  // Had the storage gone to the pool, the next allocation could have come back at the same
  // address. Only addresses are compared, since loose is gone.
  EXPECT_NE(static_cast<void*>(next), static_cast<void*>(loose)) << "an instance is not pooled";
}

TEST_F(Collector, AProbeTellsReachabilityAndFreesNothing) {
  g_GlobalObject = NewObject();
  VXObjectBase* reachable = NewObject();
  Refer(g_GlobalObject, 0, reachable);
  VXObjectBase* unreachable = NewObject();
  VXObjectBase outside(0, VALUE_UNSET);  // never registered
  const int32_t count = g_ObjectTable.m_count;

  EXPECT_FALSE(Gc_Collect(reachable));
  EXPECT_TRUE(Gc_Collect(unreachable));
  // True means no mark reached the object, and one that was never in the table gets the same
  // answer.
  EXPECT_TRUE(Gc_Collect(&outside)) << "not in the table";
  EXPECT_EQ(g_ObjectTable.m_count, count);
  EXPECT_TRUE(Registered(unreachable));
}

TEST_F(Collector, ALongChainIsMarkedWithoutDeepRecursion) {
  g_GlobalObject = NewObject();
  VXObjectBase* previous = g_GlobalObject;
  // Each object is reachable only through the one before it, so marking by one nested call per
  // reference would go 100000 calls deep. With the global object that makes 100001 entries,
  // against a first capacity of 128.
  for (int i = 0; i < 100000; ++i) {
    VXObjectBase* next = NewObject();
    Refer(previous, 0, next);
    previous = next;
  }
  VXObjectBase* last = previous;
  const int32_t count = g_ObjectTable.m_count;
  Gc_Collect(nullptr);
  EXPECT_EQ(g_ObjectTable.m_count, count);
  EXPECT_TRUE(Registered(last));
  EXPECT_GE(g_ObjectTable.m_capacity, 100001) << "the table grew past its first size";
}

TEST_F(Collector, ShutdownReleasesEveryObjectWithoutDisposeCalls) {
  // Static because the hooks are lambdas without captures. Statics outlive a run of the test,
  // hence the resets before use.
  static bool disposeWasOn = true;
  static int rootsCleared = 0;
  FakeJSObjects_Answers().GetProperty = [](VXObjectBase*, SValue*, const char*) { disposeWasOn = true; };
  FakeJSObjects_Answers().ClearGlobalRoots = [] { ++rootsCleared; };
  disposeWasOn = false;
  rootsCleared = 0;
  g_GlobalObject = NewObject();
  // These 300 objects, the global and one script reference that nothing refers to, 302 in all,
  // take the table past 128 entries, and the shutdown has to release them all.
  for (int i = 0; i < 300; ++i) Refer(g_GlobalObject, i, NewObject());
  new CScriptRef(0, VALUE_UNSET);

  Gc_Shutdown();

  EXPECT_EQ(g_ObjectTable.m_count, 0);
  EXPECT_EQ(g_GlobalObject, nullptr);
  EXPECT_EQ(rootsCleared, 1);
  EXPECT_FALSE(disposeWasOn) << "no dispose lookups while the table empties";
  EXPECT_TRUE(g_GcDisposeCalls) << "switched back on afterwards";
  FakeJSObjects_Answers() = FakeScriptObjects{};
}

TEST_F(Collector, ObjectsMadeByADisposeCallDuringTheSweepAreKept) {
  // The garbage object's "dispose" method makes two objects: the first
  // takes the position just freed, the second a free position further on
  // that the sweep has not reached yet.
  static CScriptRef* dispose = nullptr;
  static std::vector<VXObjectBase*> made;
  made.clear();
  g_GlobalObject = NewObject();
  dispose = new CScriptRef(0, VALUE_UNSET);
  Refer(g_GlobalObject, 0, dispose);
  VXObjectBase* garbage = NewObject();
  const int32_t garbageAt = garbage->m_tableIndex;
  // Every object asked about answers with the same method, and that method is held by the global
  // object so that it outlives the sweep.
  FakeJSObjects_Answers().GetProperty = [](VXObjectBase*, SValue* out, const char*) { *out = MakeObject(dispose); };
  FakeJSObjects_Answers().CallIfFunction = [](VXObjectBase*, SValue*, SValue*, int, SValue*) {
    made.push_back(NewObject());
    made.push_back(NewObject());
    return 0;
  };

  Gc_Collect(nullptr);
  // Taken off before the second collection, where freeing the two new objects would otherwise call
  // the method again and make more.
  FakeJSObjects_Answers() = FakeScriptObjects{};

  EXPECT_FALSE(Registered(garbage));
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->m_tableIndex, garbageAt);
  EXPECT_GT(made[1]->m_tableIndex, garbageAt);
  EXPECT_TRUE(Registered(made[0]));
  EXPECT_TRUE(Registered(made[1])) << "not swept in the collection that made it";
  Gc_Collect(nullptr);
  EXPECT_FALSE(Registered(made[1])) << "unreachable, so freed by the next one";
}

TEST_F(Collector, ContextPoolsAreNumberedAndReset) {
  Gc_NumberContextPools();
  for (int32_t i = 0; i < GC_CONTEXT_POOL_COUNT; ++i) EXPECT_EQ(g_ContextPools[i].m_number, i);
  ContextPool& pool = g_ContextPools[1];
  EXPECT_EQ(pool.m_capacity, 16);
  EXPECT_EQ(pool.m_threshold, 9);
  // Gives these fields values other than the reset ones, so that the checks below can see the
  // reset work.
  pool.m_entries[3] = SContextPoolEntry{1, 2, 3};
  pool.m_count = 1;
  pool.m_first = 4;
  pool.m_limit = 0;
  pool.m_floats[1] = 2.0f;
  pool.m_size = 1.0;

  Gc_ResetContextPools();

  EXPECT_EQ(pool.m_count, 0);
  EXPECT_EQ(pool.m_entries[3].hash, 0u);
  EXPECT_EQ(pool.m_first, -1);
  EXPECT_EQ(pool.m_second, -1);
  EXPECT_EQ(pool.m_limit, 2147483647);
  EXPECT_EQ(pool.m_floats[1], 0.0f);
  EXPECT_EQ(pool.m_size, 4096.0);
  EXPECT_EQ(pool.m_number, 1) << "the number stays";
  EXPECT_EQ(Gc_MarkedCount(), 0u);
}

}  // namespace
