// Event dispatch over writer-built objects with native event bodies: the
// parent chain and the event object, the collision fallback through the
// other object's parents, the nesting limit, the room-change filter, the
// per-event object lists and the collision pair table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/step_fixture.h"

namespace event_dispatch_test {

using gamedata::Writer;

namespace {

class Dispatch : public StepTest {};

TEST_F(Dispatch, AChildRunsItsParentsHandlerWithTheParentAsEventObject) {
  ASSERT_TRUE(Load([](Writer& w) {
    // Objects are numbered by position, from 0 for obj_parent to 5 for obj_hits_parent. The last
    // argument is the parent's index, and a collision event's number is the index of the other
    // object.
    w.AddObjt({MakeObject("obj_parent", {{EVENT_STEP, EV_STEP_NORMAL, 1}, {EVENT_COLLISION, 3, 2}}),
               MakeObject("obj_child", {}, 0),
               MakeObject("obj_target_parent", {}),
               MakeObject("obj_target", {}, 2),
               MakeObject("obj_target_child", {}, 3),
               MakeObject("obj_hits_parent", {{EVENT_COLLISION, 2, 3}})});
  }));
  TestRoom room;
  CInstance* child = room.Create(1);
  PerformInstanceEvent(child, child, EVENT_STEP, EV_STEP_NORMAL);
  ASSERT_EQ(s_log.size(), 1u);
  EXPECT_EQ(s_log[0].row, 1);
  EXPECT_EQ(s_log[0].object, 0) << "event_object names the object the handler was found on";
  EXPECT_EQ(s_log[0].type, EVENT_STEP);
  EXPECT_EQ(g_CurrentEventObject, -1) << "restored afterwards";

  int32_t owner = -1;
  // A handler for the other object itself, and for a parent of the other.
  EXPECT_NE(PerformEvent_FindHandler(1, EVENT_COLLISION, 3, &owner), nullptr);
  // The search starts at object 1 but reports 0, because the handler belongs to the parent.
  EXPECT_EQ(owner, 0);
  // Both chains are climbed: object 1 has to go up to 0 for the handler, and the other object 4 up
  // to 3 for the number it is listed under.
  EXPECT_NE(PerformEvent_FindHandler(1, EVENT_COLLISION, 4, &owner), nullptr) << "through the other's parent";
  // Object 5 handles only 2, which is reached from 4 by way of 3.
  EXPECT_NE(PerformEvent_FindHandler(5, EVENT_COLLISION, 4, &owner), nullptr) << "through the other's grandparent";
  EXPECT_EQ(owner, 5);
  EXPECT_EQ(PerformEvent_FindHandler(5, EVENT_COLLISION, 0, &owner), nullptr);
  EXPECT_EQ(PerformEvent_FindHandler(1, EVENT_DRAW, 0, &owner), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST_F(Dispatch, AnInstanceOfNoObjectRunsNoEventOfObjectZero) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj_zero", {{EVENT_STEP, EV_STEP_NORMAL, 1}})}); }));
  CInstance none(0.0f, 0.0f, 100500, -1, true);
  // The instance was made with object -1, yet its index reads 0, the same as a real instance of
  // obj_zero. Dispatch therefore cannot go by this index alone, or it would run the step handler
  // of object 0.
  ASSERT_EQ(none.object_index, 0);
  PerformInstanceEvent(&none, &none, EVENT_STEP, EV_STEP_NORMAL);
  EXPECT_TRUE(Rows().empty());
}

// An event that performs itself again until it has run `limit` times.
TEST_F(Dispatch, ThirtyTwoNestedDispatchesRunAndTheThirtyThirdIsRefused) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj", {{EVENT_OTHER, EV_OTHER_USER0, 1}})}); }));
  TestRoom room;
  CInstance* self = room.Create(0);
  // With 32 the body stops by itself at the last permitted level. With 33 the 32nd run asks for
  // one more dispatch, which is refused with the error, so the body runs 32 times in both passes.
  for (const int limit : {32, 33}) {
    SCOPED_TRACE(limit);
    ClearLog();
    errors.clear();
    int runs = 0;
    On(1, [&](CInstance* s, CInstance*) {
      if (++runs < limit) PerformEvent(s, s, 0, EVENT_OTHER, EV_OTHER_USER0);
    });
    PerformEvent(self, self, 0, EVENT_OTHER, EV_OTHER_USER0);
    EXPECT_EQ(runs, 32);
    // The depth must return to 0 after the refusal too, or later events would reach the limit too
    // early.
    EXPECT_EQ(g_EventDepth, 0);
    if (limit == 32) {
      EXPECT_TRUE(errors.empty());
    } else {
      EXPECT_EQ(errors, (std::vector<std::string>{"fatal: PerformEvent recursion depth failure - check for infinite "
                                                  "loops, check objects for parenting"}));
    }
  }
}

TEST_F(Dispatch, APendingRoomChangeHoldsBackMostEvents) {
  ASSERT_TRUE(Load([](Writer& w) {
    // The rows 0 to 7 follow the order of this list, so a logged row tells which event ran. Both
    // objects share the list and differ in persistence.
    const std::vector<EventSpec> events = {{EVENT_CREATE, 0, 0}, {EVENT_DESTROY, 0, 1}, {EVENT_ALARM, 0, 2},
                                           {EVENT_STEP, 0, 3},   {EVENT_OTHER, 10, 4},  {EVENT_DRAW, 0, 5},
                                           {EVENT_CLEANUP, 0, 6}, {EVENT_PRECREATE, 0, 7}};
    w.AddObjt({MakeObject("obj_persistent", events, -100, true), MakeObject("obj_plain", events)});
  }));
  TestRoom room;
  CInstance* kept = room.Create(0);
  CInstance* plain = room.Create(1);
  ClearLog();
  // Set directly, with no game step run afterwards, so the room never really changes and only the
  // filter in the dispatch reacts to the request.
  Run_RoomRequest = 2;
  struct Case {
    int type, number;
    bool persistentRuns, plainRuns;
  };
  // While a change is pending, the persistent instance gets everything here except step and draw,
  // and the plain one gets only its cleanup.
  const Case cases[] = {{EVENT_CREATE, 0, true, false}, {EVENT_PRECREATE, 0, true, false},
                        {EVENT_DESTROY, 0, true, false}, {EVENT_ALARM, 0, true, false},
                        {EVENT_OTHER, 10, true, false},  {EVENT_STEP, 0, false, false},
                        {EVENT_DRAW, 0, false, false},   {EVENT_CLEANUP, 0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ClearLog();
    PerformInstanceEvent(kept, kept, c.type, c.number);
    PerformInstanceEvent(plain, plain, c.type, c.number);
    std::vector<int32_t> ran;
    // Comparing instance ids in order shows who ran, not just how many: `kept` is dispatched first
    // and must come first when both run.
    for (const LoggedEvent& e : s_log) ran.push_back(e.self);
    std::vector<int32_t> expected;
    if (c.persistentRuns) expected.push_back(kept->id);
    if (c.plainRuns) expected.push_back(plain->id);
    EXPECT_EQ(ran, expected);
  }
  // In a persistent room the plain instance's create runs too.
  room.room.m_persistent = true;
  ClearLog();
  PerformInstanceEvent(plain, plain, EVENT_CREATE, 0);
  PerformInstanceEvent(plain, plain, EVENT_STEP, 0);
  // Only row 0, the create event, is logged. The step stays blocked even in a persistent room.
  EXPECT_EQ(Rows(), (std::vector<int>{0}));
  room.room.m_persistent = false;
  ClearLog();
  // Stricter than the dispatch to a single instance: the same event ran for the persistent
  // instance in the table above, but here not even that one receives it.
  PerformEventAll(EVENT_OTHER, 10);
  EXPECT_TRUE(s_log.empty()) << "PerformEventAll does nothing while a change is pending";
  Run_RoomRequest = ROOM_REQUEST_NONE;
  PerformEventAll(EVENT_STEP, 0);
  EXPECT_EQ(s_log.size(), 2u);
}

TEST_F(Dispatch, ObjectListsAndCollisionPairs) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_self", {{EVENT_COLLISION, 0, 1}}),
               MakeObject("obj_a", {{EVENT_COLLISION, 2, 1}, {EVENT_STEP, 0, 2}}),
               MakeObject("obj_b", {{EVENT_COLLISION, 1, 1}}),
               MakeObject("obj_child_of_a", {}, 1),
               MakeObject("obj_keys", {{EVENT_KEYBOARD, 200, 1}, {EVENT_ALARM, 12, 2}})});
  }));
  // Object 3 has no step handler of its own and is listed because it inherits the one of object 1.
  const SEventObjectList* step = EventList_Get(EVENT_STEP, 0);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(std::vector<int32_t>(step->objects, step->objects + step->count), (std::vector<int32_t>{1, 3}))
      << "listed through the parent, ascending";
  // Object 4 does have a handler for key 200, so the null result comes from the event number and
  // not from a missing handler.
  EXPECT_EQ(EventList_Get(EVENT_KEYBOARD, 200), nullptr) << "no lists above 128";
  ASSERT_NE(EventList_Get(EVENT_ALARM, 12), nullptr);
  EXPECT_EQ(EventList_Get(EVENT_ALARM, 12)->count, 1);
  // Collision events have no object list although several handlers exist. They are kept in the
  // pair table checked next.
  EXPECT_EQ(EventList_Get(EVENT_COLLISION, 0), nullptr);

  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t i = 0; i < g_CollisionPairCount; ++i) pairs.emplace_back(g_CollisionPairs[i].a, g_CollisionPairs[i].b);
  // (0, 0) once; (1, 2) once although both have handlers; 2's handler for 1
  // covers 1's child 3, met first as (2, 3), and 3 inherits 1's handler for
  // 2, which then finds the pair listed.
  EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 2}, {2, 3}}));
  // Object 3 declares no collision event, but the pair (2, 3) is enough to set its flag. Object 4
  // appears in no pair and stays without it.
  EXPECT_NE(Object_FindByIndex(3)->m_flags & OBJECT_FLAG_IN_COLLISION_PAIR, 0u);
  EXPECT_EQ(Object_FindByIndex(4)->m_flags & OBJECT_FLAG_IN_COLLISION_PAIR, 0u);

  // The release frees every list and the pair table, and may run again.
  for (int pass = 0; pass < 2; ++pass) {
    // The second pass calls the release on tables that are already empty, which works only if the
    // first left null pointers and zero counts behind.
    ObjectLists_Free();
    for (const SEventObjectList* list : {EventList_Get(EVENT_STEP, 0), EventList_Get(EVENT_ALARM, 12)}) {
      // After the release a lookup may give either no list or an emptied one, and both are
      // accepted.
      if (list == nullptr) continue;
      EXPECT_EQ(list->count, 0);
      EXPECT_EQ(list->objects, nullptr);
    }
    EXPECT_EQ(g_CollisionPairs, nullptr);
    EXPECT_EQ(g_CollisionPairCount, 0);
  }
}

}  // namespace
}  // namespace event_dispatch_test
