// Room start, end and switch over writer-built rooms: a persistent room
// visited again runs room start but no create events, and a persistent
// instance placed in the room it is carried into is not duplicated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/commands.h"
#include "run/step_fixture.h"

using gamedata::Writer;

namespace {

class Rooms : public StepTest {
 protected:
  void TearDown() override {
    Run_FreeRoomCopies();
    StepTest::TearDown();
  }
};

TEST_F(Rooms, PersistentRoomsAndInstancesSurviveARoomChange) {
  roomOrder = {0, 1};
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_plain", {{EVENT_CREATE, 0, 1}, {EVENT_OTHER, EV_OTHER_ROOM_START, 2},
                                        {EVENT_OTHER, EV_OTHER_GAME_START, 3}}),
               MakeObject("obj_keeper", {{EVENT_CREATE, 0, 4}, {EVENT_OTHER, EV_OTHER_ROOM_END, 5}}, -100, true)});
    gamedata::Room kept;
    kept.name = "rm_kept";
    kept.persistent = true;
    kept.instances = {{10, 10, 0, 100001}, {20, 20, 1, 100002}};
    gamedata::Room other;
    other.name = "rm_other";
    other.instances = {{30, 30, 1, 100002}, {40, 40, 0, 100003}};
    w.AddRoom({kept, other});
  }));
  Room_Start(0, true);
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@100001", "4@100002", "3@100001", "2@100001"}))
      << "creates, then game start, then room start";
  ClearLog();
  Instance_FindById(100002)->x = 99.0f;
  SwitchRoom(1);
  // The keeper's room end runs in the old room; carried into the new one it
  // merges into the placed instance of the same id and gets no create.
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"5@100002", "1@100003", "2@100003"}));
  EXPECT_EQ(Object_FindByIndex(1)->m_instances.count, 1) << "not duplicated";
  EXPECT_EQ(Instance_FindById(100002)->x, 99.0f) << "the carried state wins";
  EXPECT_EQ(Run_CurrentRoom->m_active.count, 2);
  ClearLog();
  SwitchRoom(0);
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"5@100002", "2@100001"}))
      << "the kept room runs room start again but no create events";
  EXPECT_EQ(Run_CurrentRoom->m_active.count, 2);
  EXPECT_EQ(Object_FindByIndex(0)->m_instances.count, 1);
  EXPECT_EQ(Object_FindByIndex(1)->m_instances.count, 1);
  EXPECT_EQ(Run_RoomCopy(1), nullptr) << "the plain room's copy was freed";
}

TEST_F(Rooms, ARoomGotoDuringTheFirstRoomsStartIsActedOnAtOnce) {
  roomOrder = {1, 0};
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_CREATE, 0, 1}, {EVENT_OTHER, EV_OTHER_ROOM_START, 2}})});
    gamedata::Room a;
    a.name = "rm_a";
    a.instances = {{0, 0, 0, 100001}};
    gamedata::Room b;
    b.name = "rm_b";
    b.instances = {{0, 0, 0, 100002}, {0, 0, 0, 100003}};
    w.AddRoom({a, b});
  }));
  On(1, [](CInstance* self, CInstance*) {
    if (self->id == 100002) Command_RoomGoto(0);
  });
  ASSERT_TRUE(Run_StartFirstRoom());
  // The request filters the rest of the first room's events out.
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@100002", "1@100001", "2@100001"}));
  EXPECT_EQ(Run_RoomIndex, 0);
  EXPECT_EQ(Run_RoomRequest, ROOM_REQUEST_NONE);
  Run_EndGame();
  EXPECT_EQ(Run_CurrentRoom, nullptr);
  EXPECT_EQ(Instance_FindById(100001), nullptr);
}

}  // namespace
