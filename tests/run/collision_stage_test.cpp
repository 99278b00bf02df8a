// The collision event stage on both of its paths (the object pair table and
// the collision tree), and the tree's upkeep hooks: entries follow the
// instances, the rebuild above 250 deaths, the collisions switch of an
// object, stale boxes, saved games and persistent rooms.
#include <algorithm>
#include <string>
#include <vector>

#include "core/instance_lists.h"
#include "run/collision_queries.h"
#include "run/room_run.h"
#include "run/collision_world.h"

namespace {

using Strings = std::vector<std::string>;

class CollisionStage : public CollisionWorld {};

TEST_F(CollisionStage, TwoOverlappingInstancesMakeOnePairEveryStep) {
  ForBothPaths([&](bool tree) {
    CInstance* a = Make(kObjA, 0, 0);
    CInstance* b = Make(kObjB, 8, 0);
    ClearLog();
    for (int stage = 0; stage < 3; ++stage) Collision_DoEvents();
    if (tree) {
      // The newest pending instance searches first; the partner of each
      // handled pair stays pending, so the still overlapping pair is found
      // again from the other side, once per stage.
      EXPECT_EQ(Ran(), (Strings{At(kRowBWithA, b), At(kRowAWithB, a), At(kRowAWithB, a), At(kRowBWithA, b),
                                At(kRowBWithA, b), At(kRowAWithB, a)}));
    } else {
      EXPECT_EQ(Ran(), (Strings{At(kRowAWithB, a), At(kRowBWithA, b), At(kRowAWithB, a), At(kRowBWithA, b),
                                At(kRowAWithB, a), At(kRowBWithA, b)}));
    }
    EXPECT_EQ(s_log[0].type, EVENT_COLLISION);
  });
}

TEST_F(CollisionStage, TheGameStepRunsTheStageThroughItsService) {
  ForBothPaths([&](bool) {
    CInstance* a = Make(kObjA, 0, 0);
    CInstance* b = Make(kObjB, 8, 0);
    ClearLog();
    Run_GameStep();
    EXPECT_EQ(Times(kRowAWithB, a), 1);
    EXPECT_EQ(Times(kRowBWithA, b), 1);
  });
}

TEST_F(CollisionStage, SolidInstancesGoBackBeforeTheEventsAndStepAgainAfter) {
  for (bool tree : {false, true}) {
    for (bool turnsAway : {false, true}) {
      SCOPED_TRACE(std::string(tree ? "tree" : "pair table") + (turnsAway ? ", turns away" : ""));
      UseTree(tree);
      TestRoom room;
      CInstance* wall = Make(kObjWall, 20, 0);
      CInstance* mover = Make(kObjMover, 0, 0);
      // The motion stage moved it into the wall.
      mover->SetHSpeed(8);
      mover->xprevious = 0;
      mover->SetPosition(8, 0);
      float seen = -1;
      On(kRowMoverWithWall, [&](CInstance* self, CInstance* other) {
        EXPECT_EQ(other, wall);
        seen = self->x;
        if (turnsAway) self->SetHSpeed(-4);
      });
      Collision_DoEvents();
      EXPECT_EQ(seen, 0.0f) << "back at its previous place when its event ran";
      EXPECT_EQ(mover->x, turnsAway ? -4.0f : 0.0f) << "its step taken again, and undone when it still meets";
      EXPECT_EQ(wall->x, 20.0f);
    }
  }
}

TEST_F(CollisionStage, AnInstanceDestroyedByAnEarlierPairIsNotHandled) {
  ForBothPaths([&](bool) {
    CInstance* b1 = Make(kObjB, 4, 0);
    CInstance* b2 = Make(kObjB, 8, 0);
    CInstance* a = Make(kObjA, 0, 0);
    On(kRowAWithB, [&](CInstance*, CInstance* other) { Command_InstanceDestroy(other == b1 ? b2 : b1); });
    ClearLog();
    Collision_DoEvents();
    EXPECT_EQ(Times(kRowAWithB, a), 1);
    EXPECT_EQ(Times(kRowBDestroyed, b1) + Times(kRowBDestroyed, b2), 1);
  });
}

TEST_F(CollisionStage, AnInstanceDeactivatedByAnEarlierPairIsSkippedOnlyOnTheTreePath) {
  ForBothPaths([&](bool tree) {
    Make(kObjB, 4, 0);
    Make(kObjB, 8, 0);
    CInstance* a = Make(kObjA, 0, 0);
    On(kRowAWithB, [&](CInstance* self, CInstance*) { self->SetDeactivated(true); });
    ClearLog();
    Collision_DoEvents();
    // The pair table tests the outer instance once, before its inner loop.
    EXPECT_EQ(Times(kRowAWithB, a), tree ? 1 : 2);
  });
}

TEST_F(CollisionStage, AnInstanceCreatedByACollisionEventWaitsForTheNextStage) {
  ForBothPaths([&](bool) {
    CInstance* a = Make(kObjA, 0, 0);
    Make(kObjB, 8, 0);
    CInstance* created = nullptr;
    On(kRowAWithB, [&](CInstance*, CInstance*) {
      if (created == nullptr) created = Make(kObjB, 2, 0);
    });
    ClearLog();
    Run_InstancePassCounter++;  // the stages before this one
    Collision_DoEvents();
    EXPECT_EQ(Times(kRowAWithB, a), 1);
    ASSERT_NE(created, nullptr);
    ClearLog();
    Collision_DoEvents();
    EXPECT_EQ(Times(kRowAWithB, a), 2) << "now with both";
    EXPECT_EQ(Times(kRowBWithA, created), 1);
  });
}

TEST_F(CollisionStage, TreePathBookkeeping) {
  UseTree(true);
  TestRoom room;
  // No instance was created in the room, so there is no tree: the stage
  // only counts and empties the pending ring.
  CInstance* loose = room.Create(kObjA, 0, 0);
  ASSERT_TRUE(CollisionRing_Contains(CollisionRing::kPending, loose));
  ASSERT_EQ(g_CollisionTree, nullptr);
  const int32_t pass = g_CollisionPass;
  Collision_DoEvents();
  EXPECT_EQ(g_CollisionPass, pass + 1);
  EXPECT_EQ(CollisionRing_Count(CollisionRing::kPending), 0);

  // An animated precise mask stays pending without moving; a still box
  // does not. Deactivated instances only leave the ring.
  CInstance* animated = Make(kObjAnim, 100, 100);
  CInstance* still = Make(kObjA, 200, 200);
  CInstance* asleep = Make(kObjA, 300, 300);
  asleep->SetDeactivated(true);
  Collision_DoEvents();
  EXPECT_TRUE(CollisionRing_Contains(CollisionRing::kPending, animated));
  EXPECT_FALSE(CollisionRing_Contains(CollisionRing::kPending, still));
  EXPECT_FALSE(CollisionRing_Contains(CollisionRing::kPending, asleep));
  EXPECT_EQ(animated->m_lastCollisionPass, pass + 1);
  EXPECT_EQ(asleep->m_lastCollisionPass, -1);
  Collision_DoEvents();
  EXPECT_TRUE(CollisionRing_Contains(CollisionRing::kPending, animated));
}

// ------------------------------------------------------------------ hooks

class CollisionHooks : public CollisionWorld {};

TEST_F(CollisionHooks, EntriesFollowTheirInstances) {
  UseTree(true);
  TestRoom room;
  CInstance* a = Make(kObjA, 0, 0);
  CInstance* b = Make(kObjB, 100, 0);
  EXPECT_EQ(TreeEntries(), (std::vector<CInstance*>{a, b}));
  EXPECT_EQ(CollisionRing_First(CollisionRing::kPending), b) << "new instances are pending, newest first";
  a->SetPosition(500, 500);
  EXPECT_TRUE(CollisionRing_Contains(CollisionRing::kBBoxDirty, a));
  Collision_UpdateDirtyInstances();
  EXPECT_EQ(CollisionRing_Count(CollisionRing::kBBoxDirty), 0);
  const int32_t min[2] = {500, 500}, max[2] = {500, 500};
  EXPECT_EQ(g_CollisionTree->Search(min, max, nullptr, nullptr), 1) << "the entry moved with the box";

  // A box that changes without its entry being told is still removed.
  b->m_bbox = SBoundingBox{-900, -900, -890, -890};
  Command_InstanceDestroy(b);
  Run_RemoveDead();
  EXPECT_EQ(TreeEntries(), (std::vector<CInstance*>{a}));
}

TEST_F(CollisionHooks, AnObjectWithoutCollisionsKeepsItsEntryUntilARebuild) {
  UseTree(true);
  TestRoom room;
  CInstance* a = Make(kObjA, 0, 0);
  Make(kObjB, 100, 0);
  Object_FindByIndex(kObjA)->m_flags &= ~OBJECT_FLAG_COLLISIONS;
  a->SetPosition(40, 40);
  Collision_UpdateDirtyInstances();
  const int32_t old[2] = {0, 0}, moved[2] = {40, 40};
  EXPECT_EQ(g_CollisionTree->Search(old, old, nullptr, nullptr), 1) << "kept at its last box";
  EXPECT_EQ(g_CollisionTree->Search(moved, moved, nullptr, nullptr), 0) << "no longer updated";
  Collision_RebuildTree();
  EXPECT_EQ(TreeEntries().size(), 1u) << "the rebuild leaves it out";
  Object_FindByIndex(kObjA)->m_flags |= OBJECT_FLAG_COLLISIONS;
}

TEST_F(CollisionHooks, MoreThan250DeathsRebuildTheTree) {
  UseTree(true);
  TestRoom room;
  std::vector<CInstance*> made;
  for (int32_t n = 0; n < 600; ++n) made.push_back(Make(kObjA, static_cast<float>(n % 40 * 20), static_cast<float>(n / 40 * 20)));
  // An entry of no instance of the room, which only a tree built again from
  // the room's instances loses.
  int marker = 0;
  CInstance* const markerEntry = reinterpret_cast<CInstance*>(&marker);
  const int32_t far[2] = {-5000, -5000};
  g_CollisionTree->Insert(far, far, markerEntry);
  auto hasMarker = [&] {
    const std::vector<CInstance*> entries = TreeEntries();
    return std::find(entries.begin(), entries.end(), markerEntry) != entries.end();
  };
  for (int32_t n = 0; n < 250; ++n) Command_InstanceDestroy(made[static_cast<size_t>(n)]);
  Run_RemoveDead();
  EXPECT_TRUE(hasMarker()) << "250 deaths leave the tree in place";
  EXPECT_EQ(TreeEntries().size(), 351u);
  for (int32_t n = 250; n < 501; ++n) Command_InstanceDestroy(made[static_cast<size_t>(n)]);
  Run_RemoveDead();
  EXPECT_FALSE(hasMarker()) << "the tree is built again";
  std::vector<CInstance*> entries = TreeEntries();
  std::vector<CInstance*> live(made.begin() + 501, made.end());
  std::sort(entries.begin(), entries.end());
  std::sort(live.begin(), live.end());
  EXPECT_EQ(entries, live);
}

TEST_F(CollisionHooks, ALoadedGameStartsTheTreeAgainFromTheCurrentRoom) {
  UseTree(true);
  TestRoom room;
  CInstance* kept = Make(kObjA, 0, 0);
  // Instances of another room that a load made: pending, but not here.
  CInstance stray(50, 50, 999999, kObjB, false);
  ASSERT_TRUE(CollisionRing_Contains(CollisionRing::kPending, &stray));
  kept->SetPosition(10, 10);
  Collision_ResetToCurrentRoom();
  EXPECT_EQ(TreeEntries(), (std::vector<CInstance*>{kept}));
  EXPECT_EQ(CollisionRing_Count(CollisionRing::kBBoxDirty), 0);
  EXPECT_EQ(CollisionRing_Count(CollisionRing::kPending), 1);
  EXPECT_TRUE(CollisionRing_Contains(CollisionRing::kPending, kept));
  const int32_t at[2] = {10, 10};
  EXPECT_EQ(g_CollisionTree->Search(at, at, nullptr, nullptr), 1);
}

class CollisionRooms : public CollisionWorld {
 protected:
  void SetUp() override {
    roomOrder = {0, 1};
    CollisionWorld::SetUp();
  }
  void TearDown() override {
    Run_FreeRoomCopies();
    CollisionWorld::TearDown();
  }
  void AddRooms(gamedata::Writer& w) override {
    gamedata::Room first;
    first.name = "rm_first";
    first.persistent = firstPersistent;
    first.instances = firstInstances;
    gamedata::Room second;
    second.name = "rm_second";
    second.instances = secondInstances;
    w.AddRoom({first, second});
  }
  bool firstPersistent = true;
  std::vector<gamedata::RoomInstance> firstInstances = {{10, 10, kObjA, 100001}};
  std::vector<gamedata::RoomInstance> secondInstances = {{10, 10, kObjB, 100002}};
};

// The instances of a persistent room that waits to be visited again are
// nowhere in the current room: they leave the tree with the room and come
// back with it.
TEST_F(CollisionRooms, AWaitingPersistentRoomLeavesTheTree) {
  UseTree(true);
  Room_Start(0, true);
  CInstance* kept = Instance_FindById(100001);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(TreeEntries(), (std::vector<CInstance*>{kept}));
  SwitchRoom(1);
  CInstance* other = Instance_FindById(100002);
  EXPECT_EQ(TreeEntries(), (std::vector<CInstance*>{other}));
  EXPECT_FALSE(CollisionRing_Contains(CollisionRing::kPending, kept));
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 20, 20, -3, false, false), other);
  SwitchRoom(0);
  EXPECT_EQ(TreeEntries(), (std::vector<CInstance*>{kept}));
  EXPECT_TRUE(CollisionRing_Contains(CollisionRing::kPending, kept)) << "its overlaps are looked at again";
}

// A persistent instance carried into a room that places an instance of the
// same id: the placed one takes the carried state, box and all, and the
// tree files it under that box.
class CollisionCarried : public CollisionRooms {
 protected:
  CollisionCarried() {
    firstPersistent = false;
    secondInstances = {{100, 100, kObjA, 100001}};
  }
};

TEST_F(CollisionCarried, ACarriedInstanceIsFoundWhereItStands) {
  UseTree(true);
  Room_Start(0, true);
  Instance_FindById(100001)->persistent = 1;
  Collision_UpdateDirtyInstances();  // its box is up to date when it leaves
  SwitchRoom(1);
  CInstance* carried = Instance_FindById(100001);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->x, 10.0f);
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 12, 12, 13, 13, kObjA, false, false), carried);
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 102, 102, 103, 103, kObjA, false, false), nullptr);
}

}  // namespace
