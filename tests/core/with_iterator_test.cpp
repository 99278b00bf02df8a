/*
 * Drives With_Begin, With_Next and With_End over a small fake world, then the gathering list and
 * the context stack on their own. With_Begin gathers the instances a target names, rewrites self
 * and other through the caller's pointers and returns a count; the body then runs once before each
 * With_Next, and With_End puts both pointers back. The fixture keeps its instances, their labels
 * and the global g_InstanceHash in step, so a whole block can be compared as a list of
 * "self/other" strings.
 */
#include "core/with_iterator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/variables.h"
#include "support/fake_error_report.h"
#include "support/fake_game_world.h"
#include "support/variable_tables.h"

namespace {

// obj_a (1) is the parent of obj_b (2); obj_c (3) stands alone.
class With : public ::testing::Test {
 protected:
  // Both openers are obj_c instances with ids 100000 and 100001, so a block over target 3 or over
  // all visits them too.
  With() {
    world.AddObject(1, "obj_a");
    world.AddObject(2, "obj_b").parent = 1;
    world.AddObject(3, "obj_c");
    opener = Make(3, "opener");
    opener2 = Make(3, "opener2");
  }
  // The hash is global and holds raw pointers, so each id is taken out while its instance can
  // still be read, before the vector frees them.
  ~With() override {
    for (auto& instance : instances) g_InstanceHash.Remove(instance->id);
    instances.clear();
  }
  // Instances and labels grow together, so the index of an instance is also the index of its name.
  // The hash entry and the place in the room list are made whatever join says.
  CInstance* Make(int32_t objectIndex, const std::string& name, bool join = true) {
    instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, nextId++, objectIndex, join));
    CInstance* instance = instances.back().get();
    g_InstanceHash.Insert(instance->id, instance);
    InstanceList_InsertByDepth(&world.activeList, instance);
    labels.push_back(name);
    return instance;
  }
  std::string Label(const CInstance* instance) const {
    for (size_t i = 0; i < instances.size(); ++i)
      if (instances[i].get() == instance) return labels[i];
    return instance == nullptr ? "null" : "?";
  }
  // Runs a compiled-style block over the target from self = opener, other =
  // opener2; each visit records "self/other". `body` runs per visit.
  std::vector<std::string> Visit(int32_t target, int32_t* begin = nullptr,
                                 const std::function<void(CInstance*)>& body = nullptr) {
    // Local copies, because With_Begin and With_Next write the current instances through these
    // pointers.
    CInstance* self = opener;
    CInstance* other = opener2;
    SWithIterator it;
    std::vector<std::string> seen;
    const int32_t count = With_Begin(&it, &self, &other, target);
    if (begin != nullptr) *begin = count;
    // The loop tests at its end, so a count of 0 or -1 has to be kept out here, or the body would
    // run once for a target with no instances.
    if (count > 0) {
      do {
        seen.push_back(Label(self) + "/" + Label(other));
        if (body) body(self);
      } while (With_Next(&it, &self));
    }
    // Runs after an empty block as well: self and other must come back whether or not anything was
    // visited.
    With_End(&it, &self, &other);
    EXPECT_EQ(self, opener) << "self restored";
    EXPECT_EQ(other, opener2) << "other restored";
    return seen;
  }

  FakeErrorReport errors;
  VariableTables names{4};
  FakeGameWorld world;
  int32_t nextId = 100000;
  // Held by unique_ptr so that CInstance pointers stay valid when a body calls Make and the vector
  // grows.
  std::vector<std::unique_ptr<CInstance>> instances;
  std::vector<std::string> labels;
  CInstance* opener = nullptr;
  CInstance* opener2 = nullptr;
};

using Strings = std::vector<std::string>;

// Four instances join the two openers, but sleeping and doomed are left out of every kind of
// target: all gives 4 of 6, and object 1 gives 2 of its 4. A count of -1 marks noone, global and
// local, while 0 marks a target that matched nothing; neither visits anything.
TEST_F(With, TargetKinds) {
  CInstance* a1 = Make(1, "a1");
  Make(2, "b1");
  CInstance* sleeping = Make(2, "sleeping");
  sleeping->m_deactivated = 1;
  CInstance* doomed = Make(1, "doomed");
  doomed->m_marked = 1;
  const struct {
    const char* what;
    int32_t target;
    int32_t count;
    Strings visits;
  } cases[] = {
      {"self", SCOPE_SELF, 1, {"opener/opener"}},
      {"global or self", SCOPE_GLOBAL_OR_SELF, 1, {"opener/opener"}},
      {"other: self and other exchanged", SCOPE_OTHER, 1, {"opener2/opener"}},
      {"all, from the end of the room list", SCOPE_ALL, 4, {"b1/opener", "a1/opener", "opener2/opener", "opener/opener"}},
      {"object with descendants, newest first", 1, 2, {"b1/opener", "a1/opener"}},
      {"child object", 2, 1, {"b1/opener"}},
      {"no such object", 13, 0, {}},
      {"instance id", a1->id, 1, {"a1/opener"}},
      {"deactivated instance id", sleeping->id, 0, {}},
      {"marked instance id", doomed->id, 0, {}},
      {"unknown instance id", 199999, 0, {}},
      {"noone", SCOPE_NOONE, -1, {}},
      {"global", SCOPE_GLOBAL, -1, {}},
      {"local", SCOPE_LOCAL, -1, {}},
      {"other negative target", -8, 0, {}},
  };
  for (const auto& c : cases) {
    // Starts at a value no case expects, so a count that was not written would show.
    int32_t count = 99;
    EXPECT_EQ(Visit(c.target, &count), c.visits) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
  }
  EXPECT_TRUE(errors.messages.empty()) << "compiled code gets -1 for local and global, no message";
}

// Gathering runs a1, again from the object's list, then changed and again from the changed list,
// which moves again behind changed, then activating. The visits walk that backwards. childChanged
// became obj_b, a child of the target, and is not picked up.
TEST_F(With, ChangedAndActivatedInstancesAreVisitedOnceAndFirst) {
  Make(1, "a1");
  CInstance* changed = Make(3, "changed");  // obj_c turned into obj_a during the stage
  changed->SetObjectIndex(1);
  CInstance* again = Make(1, "again");  // in obj_a's list and also listed as changed
  InstanceVector_Add(&g_ChangedObjectList, again);
  CInstance* activating = Make(1, "activating", false);
  g_ActivationList.items[g_ActivationList.count++] = activating;
  CInstance* childChanged = Make(3, "childChanged");
  childChanged->SetObjectIndex(2);
  EXPECT_EQ(Visit(1), (Strings{"activating/opener", "again/opener", "changed/opener", "a1/opener"}))
      << "deferred lists match the own object only; an instance already gathered moves to the end";
}

TEST_F(With, BodyChangesDoNotAlterTheSnapshot) {
  Make(1, "a1");
  Make(1, "a2");
  Make(1, "a3");
  // The openers hold indexes 0 and 1, so 2 is a1 and 3 is a2. The two flags keep an instance out
  // when With_Begin gathers, but are not looked at again between iterations, so both are still
  // visited.
  const Strings visits = Visit(1, nullptr, [&](CInstance* self) {
    if (Label(self) == "a3") {
      Make(1, "new");                        // not visited
      instances[3]->m_marked = 1;            // a2 destroyed by an earlier iteration
      instances[2]->m_deactivated = 1;       // a1 deactivated
    }
  });
  EXPECT_EQ(visits, (Strings{"a3/opener", "a2/opener", "a1/opener"}));
}

TEST_F(With, NestedBlocksSeeTheOuterInstanceAsOther) {
  Make(1, "a1");
  Make(3, "c1");
  std::vector<std::string> inner;
  // The inner block has its own iterator and starts from the outer self. With_Begin turns that
  // self, a1, into the inner other, replacing the opener passed in.
  Visit(1, nullptr, [&](CInstance* self) {
    CInstance* innerSelf = self;
    CInstance* innerOther = opener;
    SWithIterator it;
    if (With_Begin(&it, &innerSelf, &innerOther, 3) > 0) {
      do {
        inner.push_back(Label(innerSelf) + "/" + Label(innerOther));
      } while (With_Next(&it, &innerSelf));
    }
    With_End(&it, &innerSelf, &innerOther);
    EXPECT_EQ(innerSelf, self);
  });
  EXPECT_EQ(inner, (Strings{"c1/a1", "opener2/a1", "opener/a1"}));
}

TEST_F(With, NextAfterTheEndStaysDone) {
  Make(1, "a1");
  CInstance* self = opener;
  CInstance* other = opener2;
  SWithIterator it;
  ASSERT_EQ(With_Begin(&it, &self, &other, 1), 1);
  // With a count of 1 the single instance is already in self after With_Begin, so the first
  // With_Next has nothing left.
  EXPECT_FALSE(With_Next(&it, &self));
  EXPECT_FALSE(With_Next(&it, &self)) << "the cursor does not walk before the list";
  With_End(&it, &self, &other);
  SWithIterator empty;
  EXPECT_EQ(With_Begin(&empty, &self, &other, SCOPE_NOONE), -1);
  EXPECT_FALSE(With_Next(&empty, &self));
  With_End(&empty, &self, &other);
}

TEST_F(With, GatheringListMovesDuplicatesToTheEnd) {
  CInstance* a = Make(1, "a");
  CInstance* b = Make(1, "b");
  EXPECT_FALSE(With_AppendToTempListChecked(a));
  EXPECT_FALSE(With_AppendToTempListChecked(b));
  // True reports that a was already listed. It is moved, not added twice: the order becomes b, a
  // and the count stays 2.
  EXPECT_TRUE(With_AppendToTempListChecked(a));
  EXPECT_EQ(With_TempListCount(), 2);
  CInstance* array[2] = {};
  CInstance* self = nullptr;
  // The last gathered instance goes straight to self and the others into the array behind a null
  // in slot 0, so two instances need two slots. Filling also empties the list.
  CInstance** end = With_FillFromTempList(array, &self);
  EXPECT_EQ(end, array + 2);
  EXPECT_EQ(array[0], nullptr);
  EXPECT_EQ(array[1], b);
  EXPECT_EQ(self, a);
  EXPECT_EQ(With_TempListCount(), 0);
  for (CInstance* instance : {a, b}) {
    const SInstanceLink& link = instance->m_links[2];
    EXPECT_EQ(link.next, &link) << "unlinked instances are self-linked again";
    EXPECT_EQ(link.owner, nullptr);
  }
}

// The pointers are made-up numbers that are compared and not followed. Popping the empty stack
// leaves the count at 0.
TEST(ContextStack, PushesOnlyWhileTheCollectorIsOn) {
  EXPECT_EQ(ContextStack_Top(), nullptr);
  ContextStack_Pop();
  EXPECT_EQ(ContextStack_Count(), 0);
  VXObjectBase* objects[3] = {reinterpret_cast<VXObjectBase*>(0x10), reinterpret_cast<VXObjectBase*>(0x20),
                              reinterpret_cast<VXObjectBase*>(0x30)};
  ContextStack_Push(objects[0]);
  EXPECT_EQ(ContextStack_Count(), 0) << "ignored with the collector off";
  g_GcEnabled = true;
  for (VXObjectBase* object : objects) ContextStack_Push(object);
  EXPECT_EQ(ContextStack_Top(), objects[2]);
  {
    // A null context is pushed like any other: the count goes from 3 to 4 although the top reads
    // null, as it does for an empty stack. Leaving the scope pops it.
    ContextStackGuard guard(nullptr);
    EXPECT_EQ(ContextStack_Top(), nullptr);
    EXPECT_EQ(ContextStack_Count(), 4);
  }
  EXPECT_EQ(ContextStack_Top(), objects[2]);
  for (int i = 0; i < 3; ++i) ContextStack_Pop();
  // The flag is global, so it is put back for the tests that follow, once the three pushes have
  // been popped.
  g_GcEnabled = false;
  EXPECT_EQ(ContextStack_Count(), 0);
}

}  // namespace
