// Saved games over writer-built rooms: a save, a change and a load restore
// the rooms byte for byte; a file saved and loaded in one step is applied
// at the start of the next; broken files are refused with the game as it
// was; the collision tree starts again from the loaded room; and the
// queue's warnings.
#include "run/saved_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/ibuffer.h"
#include "data/options.h"
#include "run/collision_queries.h"
#include "run/collision_world.h"
#include "run/commands.h"
#include "run/runner.h"
#include "run/step_fixture.h"
#include "run/virtual_keys.h"
#include "storage/buffer.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

using gamedata::Writer;

namespace {

// The copy ends at the buffer's cursor, not at its capacity. Call it straight after writing: once
// the buffer has been sought back to its start, it gives an empty vector.
std::vector<uint8_t> Bytes(IBuffer* buffer) {
  return std::vector<uint8_t>(buffer->GetData(), buffer->GetData() + buffer->Tell());
}

class SavedGames : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    s_dir = &dir;
    s_save = dir.path() + "/save/";
    s_game = dir.path() + "/game/";
    Runner_SetSavePrePend(s_save.c_str());
    Runner_SetGameDirectory(s_game.c_str());
  }
  // The queue is emptied before the buffers are deleted, because a queued load may name one of
  // them. The base teardown comes last, since it takes down the loop and resources the lines above
  // still work on.
  void TearDown() override {
    Game_ClearQueuedLoad();
    Run_FreeRoomCopies();
    Buffer_DeleteAll();
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
    StepTest::TearDown();
  }

  // Two rooms of placed instances; the first is persistent.
  void LoadTwoRooms() {
    // Set before Load, which copies it into the general info that decides which room
    // Run_StartFirstRoom enters.
    roomOrder = {0, 1};
    ASSERT_TRUE(Load([](Writer& w) {
      w.AddObjt({MakeObject("obj_a", {{EVENT_CREATE, 0, 1}}), MakeObject("obj_b", {{EVENT_CREATE, 0, 2}})});
      gamedata::Room first;
      first.name = "rm_first";
      first.persistent = true;
      first.instances = {{10, 10, 0, 100001}, {20, 20, 1, 100002}, {30, 30, 0, 100003}};
      gamedata::Room second;
      second.name = "rm_second";
      second.instances = {{40, 40, 1, 100004}};
      w.AddRoom({first, second});
    }));
    ASSERT_TRUE(Run_StartFirstRoom());
  }

  // The whole state as a saved game writes it.
  std::vector<uint8_t> State() {
    // A scratch buffer, freed again before returning, so calling this between two checks leaves no
    // buffer behind. The bytes are copied out before the free. Two equal results mean the game
    // agrees in everything Game_Save writes, and in nothing beyond that.
    const int32_t index = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
    Game_Save(Buffer_Get(index));
    std::vector<uint8_t> bytes = Bytes(Buffer_Get(index));
    Buffer_Free(index);
    return bytes;
  }

  // Changes to every section: score, instances, the room.
  void ChangeEverything() {
    // The room switch has to be last, as the lines before it look up and change instances of the
    // first room. Afterwards room 1 is current, which the tests rely on when they expect
    // Run_RoomIndex to be 1.
    g_GameDefaults.score = 77;
    Instance_FindById(100001)->SetPosition(500.0f, 10.0f);
    Command_InstanceDestroy(Instance_FindById(100003));
    Run_RemoveDead();
    Command_InstanceCreate(1, 1.0f, 2.0f);
    IO_VirtualKey_Table()[5].flags = VIRTUAL_KEY_IN_USE;
    SwitchRoom(1);
  }

  TempDir dir;
  test_support::ConsoleCapture log;
  static inline TempDir* s_dir = nullptr;
  static inline std::string s_save, s_game;
};

TEST_F(SavedGames, ASaveAChangeAndALoadRestoreTheRoomsByteForByte) {
  LoadTwoRooms();
  g_GameDefaults.score = 12;
  Instance_FindById(100002)->SetPosition(20.0f, 64.5f);
  Run_RoomRequest = 1;  // saved during a room change
  // Taken through Game_Save, then compared with what Game_SaveToBuffer writes for the same
  // unchanged game, so both ways of saving are held to the same bytes.
  const std::vector<uint8_t> saved = State();
  const int32_t index = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
  ASSERT_TRUE(Game_SaveToBuffer(index));
  EXPECT_EQ(Bytes(Buffer_Get(index)), saved);

  ChangeEverything();
  ASSERT_EQ(Run_RoomIndex, 1);
  // Guards the comparison after the load: if the changes did not show in the saved bytes, equal
  // states later would prove nothing.
  ASSERT_NE(State(), saved);

  // Saving leaves the cursor behind the last byte written, and loading reads on from the cursor.
  // The comparison of Bytes above therefore has to come before this seek.
  Buffer_Get(index)->Seek(eSeek_Start, 0);
  ASSERT_TRUE(Game_QueueLoad(index));
  EXPECT_TRUE(Game_ApplyQueuedLoad()) << log.text;
  // Compared while the room request still has its loaded value; clearing the request first would
  // make the game differ from the moment it was saved.
  EXPECT_EQ(State(), saved);
  EXPECT_EQ(Run_RoomIndex, 0);
  EXPECT_EQ(Run_RoomRequest, 1) << "the loaded game changes room again";
  Run_RoomRequest = ROOM_REQUEST_NONE;
  EXPECT_EQ(g_GameDefaults.score, 12);
  EXPECT_EQ(Instance_FindById(100002)->y, 64.5f);
  EXPECT_EQ(Instance_FindById(100003)->x, 30.0f) << "the destroyed instance is back";
  // The first room places 100001 and 100003 of object 0 and 100002 of object 1, hence 2 and 1. The
  // instance ChangeEverything created would make the second count 2 if the load left it in place.
  EXPECT_EQ(Object_FindByIndex(0)->m_instances.count, 2) << "the current room's instances joined their objects";
  EXPECT_EQ(Object_FindByIndex(1)->m_instances.count, 1);
  EXPECT_EQ(Run_RoomCopy(1), nullptr) << "the second room was never entered when the game was saved";
  EXPECT_NE(Buffer_Get(index), nullptr) << "a buffer the game queued stays the game's";
  EXPECT_FALSE(Game_ApplyQueuedLoad()) << "a load is applied once";
}

TEST_F(SavedGames, ADeactivatedInstanceIsFoundByIdAfterALoad) {
  LoadTwoRooms();
  // SetDeactivated on its own does not move the instance to the other list; ApplyActivation does,
  // so both calls are needed before the count is checked.
  Instance_FindById(100003)->SetDeactivated(true);
  Run_CurrentRoom->ApplyActivation();
  ASSERT_EQ(Run_CurrentRoom->m_deactivated.count, 1);
  const int32_t index = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
  ASSERT_TRUE(Game_SaveToBuffer(index));
  Buffer_Get(index)->Seek(eSeek_Start, 0);
  ASSERT_TRUE(Game_QueueLoad(index));
  ASSERT_TRUE(Game_ApplyQueuedLoad()) << log.text;

  ASSERT_EQ(Run_CurrentRoom->m_deactivated.count, 1);
  CInstance* deactivated = Run_CurrentRoom->m_deactivated.first;
  // Compares pointers, not just ids: the lookup by id must lead to the very instance on the loaded
  // room's list, not to one from before the load.
  EXPECT_EQ(Instance_FindById(100003), deactivated);
  EXPECT_NE(deactivated->m_deactivated, 0);
  EXPECT_EQ(Object_FindByIndex(0)->m_instances.count, 1) << "a deactivated instance stays off its object's list";
  deactivated->SetDeactivated(false);
  Run_CurrentRoom->ApplyActivation();
  // The two that stayed active plus the one brought back make 3, and object 0 has 100001 and
  // 100003 on its list again.
  EXPECT_EQ(Run_CurrentRoom->m_active.count, 3);
  EXPECT_EQ(Object_FindByIndex(0)->m_instances.count, 2);
}

TEST_F(SavedGames, ALoadedGameRebuildsTheCollisionTreeFromTheCurrentRoom) {
  g_Options.flags[kOptionCollisionTree] = true;  // kept by the options' reset, as the chunk's flags are
  LoadTwoRooms();
  ASSERT_TRUE(Collision_TreeOn());
  const int32_t index = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
  ASSERT_TRUE(Game_SaveToBuffer(index));
  ChangeEverything();
  Buffer_Get(index)->Seek(eSeek_Start, 0);
  ASSERT_TRUE(Game_QueueLoad(index));
  ASSERT_TRUE(Game_ApplyQueuedLoad()) << log.text;

  // Both sides are sorted by address because the tree's order has nothing to do with the room's
  // list. Equal vectors rule out a missing entry, a doubled one and one left over from before the
  // load.
  std::vector<CInstance*> live, entries = CollisionTreeEntries();
  for (CInstance* at = Run_CurrentRoom->m_active.first; at != nullptr; at = at->m_next) live.push_back(at);
  std::sort(live.begin(), live.end());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, live) << "the loaded instances, and only those of the current room";
  EXPECT_EQ(CollisionRing_Count(CollisionRing::kPending), 3);
  // The rectangle from 15 to 25 on both axes covers 20,20, where 100002 was placed, and neither
  // 10,10 nor 30,30, so just one instance can answer.
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 15, 15, 25, 25, -3, false, false), Instance_FindById(100002));

  Run_FreeRoomCopies();
  CollisionServicesReset();
}

TEST_F(SavedGames, AFileSavedAndLoadedInOneStepIsAppliedAtTheStartOfTheNext) {
  LoadTwoRooms();
  // Three positions tell the outcomes apart: 10 is the room's own, 11 is in the file, and 99 is
  // set after the load was queued. Finding 11 after the step shows that the load waited for the
  // step and then replaced the later change.
  Instance_FindById(100001)->SetPosition(11.0f, 10.0f);
  ASSERT_TRUE(Command_SaveGame("slot/one.sav")) << log.text;
  EXPECT_TRUE(FileExists(s_save + "slot/one.sav"));
  ASSERT_TRUE(Command_LoadGame("slot/one.sav")) << log.text;
  EXPECT_FALSE(Command_LoadGame("slot/one.sav")) << "one game_load at a time";
  EXPECT_NE(log.text.find("WARNING: Load game being ignored due to load game already queued\n"), std::string::npos);
  Instance_FindById(100001)->SetPosition(99.0f, 10.0f);
  Run_GameStep();
  EXPECT_EQ(Instance_FindById(100001)->x, 11.0f);
}

TEST_F(SavedGames, BrokenFilesAreRefusedWithTheGameAsItWas) {
  LoadTwoRooms();
  // Saved in the first room, while the broken copies are loaded with the second room current. A
  // load that got partway would thus show in the room index as well as in the bytes.
  const std::vector<uint8_t> good = State();
  ChangeEverything();
  const std::vector<uint8_t> before = State();
  // The first row keeps the full length and changes just the format word; the others shorten the
  // file. The last loses a single byte, so nearly everything reads well before the failure, which
  // catches a loader that changes the game while it is still reading.
  struct Case {
    size_t cut;        // bytes kept of the good file
    int32_t format;    // the first word
    const char* why;
  } cases[] = {{good.size(), 850, "another format"},
               {8, 851, "the header ends early"},
               {good.size() / 2, 851, "the rooms end early"},
               {good.size() - 1, 851, "the virtual buttons end early"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.cut));
    std::memcpy(bytes.data(), &c.format, 4);
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), eBuffer_Grow, 1);
    Buffer_Get(index)->WriteBlock(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
    Buffer_Get(index)->Seek(eSeek_Start, 0);
    // Queueing does not look at the contents, so a broken file is accepted here and refused when
    // applied. That this succeeds on each pass also shows that the refused load before it left the
    // queue empty.
    ASSERT_TRUE(Game_QueueLoad(index));
    log.text.clear();
    EXPECT_FALSE(Game_ApplyQueuedLoad()) << c.why;
    EXPECT_NE(log.text.find("nothing was loaded"), std::string::npos) << c.why << log.text;
    EXPECT_EQ(State(), before) << c.why;
    EXPECT_EQ(Run_RoomIndex, 1) << c.why;
    Buffer_Free(index);
  }
}

TEST_F(SavedGames, LoadWarnings) {
  LoadTwoRooms();
  EXPECT_FALSE(Command_LoadGame(nullptr));
  EXPECT_NE(log.text.find("WARNING: Game load failed, null filename passed\n"), std::string::npos);
  EXPECT_FALSE(Command_LoadGame("missing.sav"));
  EXPECT_NE(log.text.find("WARNING: Game load failed, missing.sav not found\n"), std::string::npos) << log.text;
  EXPECT_FALSE(Game_QueueLoad(42));
  EXPECT_NE(log.text.find("WARNING: No buffer available for 42\n"), std::string::npos);
  // None of the three refused calls above may have left something in the queue.
  EXPECT_FALSE(Game_ApplyQueuedLoad());

  // A queued buffer is not replaced by a second one, nor by a file.
  ASSERT_TRUE(Command_SaveGame("one.sav")) << log.text;
  const int32_t first = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
  // Stays empty on purpose: had it replaced the first buffer in the queue, applying the load at
  // the end would fail.
  const int32_t second = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
  ASSERT_TRUE(Game_SaveToBuffer(first));
  Buffer_Get(first)->Seek(eSeek_Start, 0);
  ASSERT_TRUE(Game_QueueLoad(first));
  // Cleared because the check below compares the whole text, which must be exactly one warning for
  // each refused call.
  log.text.clear();
  EXPECT_FALSE(Game_QueueLoad(second));
  EXPECT_FALSE(Command_LoadGame("one.sav"));
  EXPECT_EQ(log.text,
            "WARNING: Load game being ignored due to load game already queued\n"
            "WARNING: Load game being ignored due to load game already queued\n");
  EXPECT_TRUE(Game_ApplyQueuedLoad()) << log.text;
}

}  // namespace
