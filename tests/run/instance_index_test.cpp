// The spatial index of instances against the lists it stands in for: on
// randomised rooms whose instances move, change shape, sprite, mask, object
// and depth, are made, destroyed and deactivated between and during the
// upkeeps, every query answers as the list walk does, and every walk of the
// index visits the list's candidates in the list's order, leaving out only
// instances whose up-to-date boxes lie outside the area.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/instance_index.h"
#include "core/instance_lists.h"
#include "data/object.h"
#include "run/collision_queries.h"
#include "run/collision_world.h"
#include "run/instance_index.h"

namespace instance_index_test {

class InstanceIndexTest : public CollisionWorld {
 protected:
  void TearDown() override {
    InstanceIndex_SetEnabled(true);
    CollisionWorld::TearDown();
  }

  std::mt19937 rng;

  int32_t Pick(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(rng); }
  float Coord() {
    // Most instances crowd a few points, some spread out, a few lie far.
    const int32_t kind = Pick(0, 9);
    if (kind < 5) return static_cast<float>(Pick(0, 2) * 37 + Pick(-3, 3)) + 0.5f * Pick(0, 1);
    if (kind < 9) return static_cast<float>(Pick(-40, 400)) + 0.25f * Pick(0, 3);
    return static_cast<float>(Pick(0, 1) != 0 ? 5000000 : -3000);
  }
  int32_t AnyObject() {
    static constexpr int32_t kObjects[] = {kObjA, kObjB, kObjWall, kObjChild, kObjMover, kObjAnim};
    return kObjects[Pick(0, 5)];
  }

  // The live and dead instances of the room, both lists.
  std::vector<CInstance*> Everyone(const TestRoom& room) const {
    std::vector<CInstance*> all;
    for (CInstance* at = room.room.m_active.first; at != nullptr; at = at->m_next) all.push_back(at);
    for (CInstance* at = room.room.m_deactivated.first; at != nullptr; at = at->m_next) all.push_back(at);
    return all;
  }

  void SetActive(CInstance* instance, bool active) {
    instance->SetDeactivated(!active);
    InstanceVector_Add(&g_ActivationList, instance);
    Run_QueueActivation();
  }

  // One random change of the room.
  void Change(TestRoom& room) {
    std::vector<CInstance*> all = Everyone(room);
    if (all.empty() || Pick(0, 9) == 0) {
      Make(AnyObject(), Coord(), Coord());
      return;
    }
    CInstance* at = all[static_cast<size_t>(Pick(0, static_cast<int32_t>(all.size()) - 1))];
    switch (Pick(0, 11)) {
      case 0:
      case 1:
        at->SetPosition(Coord(), Coord());
        break;
      case 2:
        at->SetPosition(at->x + 0.5f * Pick(-3, 3), at->y + Pick(-1, 1));
        break;
      case 3:
        at->SetImageXScale(static_cast<float>(Pick(-3, 3)) * (Pick(0, 5) == 0 ? 20.0f : 0.5f));
        break;
      case 4:
        at->SetImageAngle(static_cast<float>(Pick(0, 7) * 45 + Pick(0, 1) * 10));
        break;
      case 5:
        at->SetMaskIndex(Pick(-1, 2));
        break;
      case 6:
        at->SetSpriteIndex(Pick(-1, 2));
        break;
      case 7:
        // (An instance whose object change waits joins its new object's
        // lists at the upkeep even when deactivated meanwhile, which the
        // lists themselves do not survive; scripts cannot do both to one
        // instance in one stage.)
        if (at->m_previousObject == nullptr) SetActive(at, at->m_deactivated != 0);
        break;
      case 8:
        if (at->m_marked == 0 && at->m_deactivated == 0) Command_InstanceDestroy(at);
        break;
      case 9:
        if (at->m_marked == 0 && at->m_deactivated == 0) Command_InstanceChange(at, AnyObject(), false);
        break;
      case 10:
        at->depth = static_cast<float>(Pick(-3, 3));
        InstanceVector_Add(&g_DepthChangedList, at);
        break;
      default:
        // The end of a stage or of the step: deferred changes, then the dead
        // leave.
        Run_ApplyDeferred();
        if (Pick(0, 1) != 0) Run_RemoveDead();
        break;
    }
  }

  // A query's answer with the index and over the lists.
  template <class Query>
  void Compare(const std::string& what, Query query) {
    InstanceIndex_SetEnabled(true);
    const auto indexed = query();
    InstanceIndex_SetEnabled(false);
    const auto listed = query();
    InstanceIndex_SetEnabled(true);
    EXPECT_EQ(indexed, listed) << what;
  }

  static int32_t Id(const CInstance* instance) { return instance != nullptr ? instance->id : -4; }

  // One random query of each kind, compared.
  void Queries(TestRoom& room) {
    std::vector<CInstance*> all = Everyone(room);
    CInstance* self = all.empty() ? nullptr : all[static_cast<size_t>(Pick(0, static_cast<int32_t>(all.size()) - 1))];
    const int32_t targets[] = {-3, AnyObject(), kObjB, self != nullptr ? self->id : 100000, 77};
    const int32_t target = targets[Pick(0, 4)];
    // Near an instance, so that queries hit as often as they miss.
    const float cx = self != nullptr && Pick(0, 3) != 0 ? self->x + Pick(-20, 20) : Coord();
    const float cy = self != nullptr && Pick(0, 3) != 0 ? self->y + Pick(-20, 20) : Coord();
    const float x2 = cx + Pick(-30, 30) + 0.5f, y2 = cy + Pick(-30, 30);
    const bool precise = Pick(0, 1) != 0, notMe = Pick(0, 1) != 0;
    const std::string where = "target " + std::to_string(target) + " at " + std::to_string(cx) + ", " +
                              std::to_string(cy) + " to " + std::to_string(x2) + ", " + std::to_string(y2);
    Compare("collision_point " + where, [&] { return Id(Command_CollisionPoint(self, cx, cy, target, precise, notMe)); });
    Compare("collision_rectangle " + where,
            [&] { return Id(Command_CollisionRectangle(self, cx, cy, x2, y2, target, precise, notMe)); });
    Compare("collision_ellipse " + where,
            [&] { return Id(Command_CollisionEllipse(self, cx, cy, x2, y2, target, precise, notMe)); });
    Compare("collision_line " + where,
            [&] { return Id(Command_CollisionLine(self, cx, cy, x2, y2, target, precise, notMe)); });
    Compare("instance_position " + where, [&] { return Id(Command_InstancePosition(cx, cy, target)); });
    Compare("position_meeting " + where, [&] { return Command_PositionMeeting(cx, cy, target); });
    if (self == nullptr) return;
    Compare("instance_place " + where, [&] { return Id(Command_InstancePlace(self, cx, cy, target)); });
    Compare("place_free " + where, [&] { return Command_PlaceFree(self, cx, cy); });
    Compare("place_empty " + where, [&] { return Command_PlaceEmpty(self, cx, cy); });
  }

  // What the list walk of the target visits, in its order.
  static std::vector<CInstance*> ListWalk(const TestRoom& room, int32_t target) {
    std::vector<CInstance*> seen;
    if (target == -3) {
      for (CInstance* at = room.room.m_active.first; at != nullptr; at = at->m_next) seen.push_back(at);
    } else if (CObject* object = Object_FindByIndex(target)) {
      for (SLinkedListNode<CInstance>* node = object->m_recursiveInstances.head; node != nullptr; node = node->next)
        seen.push_back(node->value);
    }
    return seen;
  }

  // A walk of the index against the list walk: the same instances in the
  // same order, less only clean plain instances whose boxes miss the area.
  void CheckWalk(const TestRoom& room) {
    const int32_t targets[] = {-3, kObjA, kObjB, kObjChild, kObjWall};
    const int32_t target = targets[Pick(0, 4)];
    const float x = Coord(), y = Coord();
    SIndexArea area;
    if (!InstanceIndex_AreaOfRect(x, y, x + Pick(0, 40), y + Pick(0, 40), &area)) return;
    std::vector<CInstance*> walked;
    {
      CInstanceIndexWalk walk;
      if (!walk.Begin(target, area)) return;
      while (CInstance* at = walk.Next()) walked.push_back(at);
    }
    const std::vector<CInstance*> listed = ListWalk(room, target);
    size_t next = 0;
    for (CInstance* at : listed) {
      const bool inWalk = next < walked.size() && walked[next] == at;
      if (inWalk) {
        ++next;
        continue;
      }
      const SBoundingBox& b = at->m_bbox;
      const bool misses = std::max(b.left, b.right) < area.left || std::min(b.left, b.right) > area.right ||
                          std::max(b.top, b.bottom) < area.top || std::min(b.top, b.bottom) > area.bottom;
      EXPECT_TRUE(at->m_bboxDirty == 0 && misses)
          << "instance " << at->id << " of the list walk of " << target << " left out at " << area.left << ", "
          << area.top << " (box " << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
    }
    EXPECT_EQ(next, walked.size()) << "the walk visits instances out of the list's order, or ones it does not hold";
  }
};

TEST_F(InstanceIndexTest, QueriesAnswerAsTheListsDoInRandomisedRooms) {
  UseTree(false);
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    rng.seed(seed);
    TestRoom room;
    for (int32_t n = 0; n < 40; ++n) Make(AnyObject(), Coord(), Coord());
    for (int32_t round = 0; round < 60; ++round) {
      for (int32_t n = Pick(1, 6); n > 0; --n) Change(room);
      Queries(room);
      CheckWalk(room);
      if (HasFailure()) return;
    }
  }
}

TEST_F(InstanceIndexTest, ACrowdAtOnePointIsWalkedInListOrderAndOnlyWhereItIs) {
  UseTree(false);
  TestRoom room;
  std::vector<CInstance*> crowd;
  for (int32_t n = 0; n < 100; ++n) crowd.push_back(Make(n % 3 == 0 ? kObjChild : kObjB, 200, 200));
  CInstance* wall = Make(kObjWall, 200, 216);
  // Boxes computed, as a step's queries leave them.
  for (CInstance* at : crowd) EXPECT_EQ(Command_CollisionPoint(nullptr, 300, 300, at->id, false, false), nullptr);
  EXPECT_EQ(Command_CollisionPoint(nullptr, 205, 205, kObjB, false, false), crowd[0]);
  EXPECT_EQ(Command_CollisionPoint(nullptr, 205, 205, kObjChild, false, false), crowd[0]);
  EXPECT_EQ(Command_CollisionPoint(crowd[0], 205, 205, kObjB, false, true), crowd[1]);
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 190, 215, 230, 220, kObjWall, false, false), wall);
  EXPECT_EQ(Command_CollisionPoint(nullptr, 205, 240, kObjB, false, false), nullptr) << "under the crowd";
  // The crowd is filed where it stands, the wall below it.
  const std::vector<CInstance*> there = InstanceIndex_CellAt(200, 200);
  EXPECT_EQ(std::count_if(crowd.begin(), crowd.end(),
                          [&](CInstance* at) { return std::find(there.begin(), there.end(), at) != there.end(); }),
            100);
  EXPECT_TRUE(InstanceIndex_Everywhere().empty());
  // Moved, an instance is everywhere until a query computes its box.
  crowd[5]->SetPosition(1000, 1000);
  EXPECT_EQ(Command_CollisionPoint(nullptr, 1005, 1005, kObjB, false, false), crowd[5]);
  crowd[6]->SetPosition(1000, 1000);
  EXPECT_EQ(Command_CollisionPoint(nullptr, 1005, 1005, kObjWall, false, false), nullptr);
  const std::vector<CInstance*> everywhere = InstanceIndex_Everywhere();
  EXPECT_EQ(everywhere, std::vector<CInstance*>{crowd[6]});
  const std::vector<CInstance*> far = InstanceIndex_CellAt(1000, 1000);
  EXPECT_EQ(far, std::vector<CInstance*>{crowd[5]});
}

TEST_F(InstanceIndexTest, IrregularObjectListsAndTheTreeLeaveTheWalksToTheLists) {
  UseTree(false);
  TestRoom room;
  CInstance* a = Make(kObjA, 0, 0);
  SIndexArea area{0, 0, 10, 10};
  {
    CInstanceIndexWalk walk;
    ASSERT_TRUE(walk.Begin(kObjA, area));
    EXPECT_EQ(walk.Next(), a);
    EXPECT_EQ(walk.Next(), nullptr);
    CInstanceIndexWalk inner;
    EXPECT_FALSE(inner.Begin(kObjA, area)) << "one walk at a time";
  }
  {
    CInstanceIndexWalk wide;
    EXPECT_FALSE(wide.Begin(kObjA, SIndexArea{0, 0, 32 * 9, 32 * 9})) << "more than 64 cells";
  }
  // Joined again without leaving: the lists hold it twice.
  a->m_object->AddInstance(a);
  EXPECT_TRUE(InstanceIndex_ListsIrregular());
  {
    CInstanceIndexWalk walk;
    EXPECT_FALSE(walk.Begin(kObjA, area));
    CInstanceIndexWalk all;
    EXPECT_TRUE(all.Begin(-3, area)) << "the active list is not an object list";
  }
  EXPECT_EQ(Command_CollisionPoint(nullptr, 5, 5, kObjA, false, false), a);
  a->m_object->RemoveInstance(a);
  Object_ResetInstanceLists();
  EXPECT_FALSE(InstanceIndex_ListsIrregular());
  UseTree(true);
  CInstanceIndexWalk walk;
  EXPECT_FALSE(walk.Begin(-3, area));
}

}  // namespace instance_index_test
