// The room and game built-ins in a started two-room game: room requests
// with their fatal errors, the room order, the game speed, sleep's cap,
// and saved games through the built-ins with the queue's warnings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/builtin.h"
#include "builtins/direct_calls.h"
#include "core/instance.h"
#include "core/random.h"
#include "core/timing.h"
#include "game_fixture.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "run/saved_game.h"
#include "storage/buffer.h"
#include "storage/load_save.h"
#include "support/temp_dir.h"

namespace {

// Each test runs in a freshly started game whose save and game directories lie in a temporary
// folder, so files and requests stay its own. SetUp points the runner at those directories and
// starts the first room. The tests then call built-ins by name and check what they leave in the
// runner's globals, the error list and the log. Requests and loads are only noted by the call; a
// saved game takes effect at a later step. TearDown drops whatever is still queued and puts back
// the game speed and directories, because these are global and would reach the next test.
class RoomBuiltins : public GameBuiltins {
 protected:
  // The trailing slashes matter: file names are appended directly, as in s_save + "slot.sav". A
  // failed start here is fatal, so the test body is skipped, while TearDown still runs.
  void SetUp() override {
    GameBuiltins::SetUp();
    s_save = dir.path() + "/save/";
    s_game = dir.path() + "/game/";
    Runner_SetSavePrePend(s_save.c_str());
    Runner_SetGameDirectory(s_game.c_str());
    m_speed = g_GameSpeed;
    ASSERT_TRUE(Run_StartFirstRoom());
  }
  void TearDown() override {
    g_GameSpeed = m_speed;
    Game_ClearQueuedLoad();
    Run_FreeRoomCopies();
    Buffer_DeleteAll();
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
    GameBuiltins::TearDown();
  }

  // The instance variable hp of the placed instance.
  SValue* Hp() { return Instance_FindById(100001)->GetOrAddVariable("hp"); }

  TempDir dir;
  // Static, so the characters handed over through c_str() outlive the single fixture object; the
  // next SetUp assigns new paths.
  static inline std::string s_save, s_game;

 private:
  GameSpeed m_speed{};
};

TEST_F(RoomBuiltins, RequestsAndTheirFatalErrors) {
  struct Case {
    const char* name;
    std::vector<double> args;
    int32_t room;  // the current room
    int32_t request;
    const char* error;
  } cases[] = {
      {"room_goto", {1}, 0, 1, nullptr},
      {"room_goto", {5}, 0, ROOM_REQUEST_QUIT, "fatal: Unexisting room number: 5"},
      {"room_goto_next", {}, 0, 1, nullptr},
      {"room_goto_next", {}, 1, ROOM_REQUEST_QUIT, "fatal: Moving to next room after the last room."},
      {"room_goto_previous", {}, 1, 0, nullptr},
      {"room_goto_previous", {}, 0, ROOM_REQUEST_QUIT, "fatal: Moving to previous room before the first room."},
      {"room_restart", {}, 1, 1, nullptr},
      {"game_end", {}, 0, ROOM_REQUEST_END_GAME, nullptr},
      {"game_restart", {}, 0, ROOM_REQUEST_RESTART, nullptr},
  };
  for (const Case& c : cases) {
    Run_RoomIndex = c.room;
    Run_RoomRequest = ROOM_REQUEST_NONE;
    // A non-zero kind is planted first, so the check for 0 below proves that the call reset it, in
    // the refused cases too.
    Run_TransitionKind = 3;
    errors.clear();
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(V(a));
    EXPECT_EQ(Call(nullptr, c.name, std::move(args)), "undefined");
    EXPECT_EQ(Run_RoomRequest, c.request) << c.name << " in room " << c.room;
    EXPECT_EQ(Run_TransitionKind, 0) << c.name;
    EXPECT_EQ(errors, c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.name;
  }
  Run_RoomIndex = 1;
  // The direct call must refuse the last room just as the call by name does.
  Direct_RoomGotoNext();
  EXPECT_EQ(Run_RoomRequest, ROOM_REQUEST_QUIT);
  Run_RoomRequest = ROOM_REQUEST_NONE;
  Run_RoomIndex = 0;
}

TEST_F(RoomBuiltins, TheRoomOrderAndTheTransitionStubs) {
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* expected;
  } cases[] = {
      {"room_next", {0}, "1"},           {"room_next", {1}, "-1"},         {"room_next", {7}, "-1"},
      {"room_previous", {1}, "0"},       {"room_previous", {0}, "-1"},     {"room_previous", {-3}, "-1"},
      {"transition_define", {1, 2}, "-1"}, {"transition_exists", {1}, "-1"},
  };
  for (const Case& c : cases) {
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(V(a));
    EXPECT_EQ(Call(nullptr, c.name, std::move(args)), c.expected) << c.name << " " << c.args[0];
  }
  // Asking for the order, even with a room that does not exist such as 7 or -3, must not request a
  // room change.
  EXPECT_EQ(Run_RoomRequest, ROOM_REQUEST_NONE);
}

TEST_F(RoomBuiltins, GameSpeedInFramesOrMicroseconds) {
  // Type 0 counts frames per second and type 1 microseconds per frame, so 30 frames read back as
  // 1000000 / 30, about 33333.3.
  Call(nullptr, "game_set_speed", Args(30, 0));
  EXPECT_EQ(Number(nullptr, "game_get_speed", Args(1)), 1000000.0 / 30);
  EXPECT_EQ(Number(nullptr, "game_get_speed", Args(0)), 30);
  Call(nullptr, "game_set_speed", Args(-1, 0));
  EXPECT_EQ(errors, (std::vector<std::string>{"game_set_speed() - game time can't run backwards"}));
  EXPECT_EQ(Number(nullptr, "game_get_speed", Args(0)), 30) << "the old speed stays";
  // 20000 microseconds a frame gives 1000000 / 20000 = 50 frames per second.
  Call(nullptr, "game_set_speed", Args(20000, 1));
  EXPECT_EQ(Number(nullptr, "game_get_speed", Args(0)), 50);
  Call(nullptr, "game_set_speed", Args(70, 2));
  EXPECT_EQ(Number(nullptr, "game_get_speed", Args(0)), 50) << "an unknown type changes nothing";
  // Zero has no reciprocal; it reads back as 0 in both units.
  Call(nullptr, "game_set_speed", Args(0, 1));
  EXPECT_EQ(Number(nullptr, "game_get_speed", Args(0)), 0);
  EXPECT_EQ(Number(nullptr, "game_get_speed", Args(1)), 0);
}

TEST_F(RoomBuiltins, SleepWaitsMillisecondsUpToThreeSecondsPumping) {
  // Static, so the lambdas below can use them without a capture and still convert to plain
  // function pointers.
  static int64_t now = 0;
  static int pumps = 0;
  const auto counter = g_pfnTimingCounter;
  const auto sleep = g_pfnTimingSleep;
  const auto pump = g_pfnProcessMessages;
  g_pfnTimingCounter = [] { return now; };
  g_pfnTimingSleep = [](int64_t milliseconds) { now += milliseconds * 1000; };
  g_pfnProcessMessages = [] {
    // Each pump costs one millisecond of the fake clock, so time moves on even while the wait only
    // pumps messages.
    now += 1000;
    ++pumps;
  };
  struct Case {
    double milliseconds;
    // In microseconds: 20 ms waits 20000, and 5000 ms is cut to 3000 ms, which is 3000000.
    int64_t waited;
  } cases[] = {{20, 20000}, {5000, 3000000}, {-5, 0}, {0, 0}};
  for (const Case& c : cases) {
    const int64_t before = now;
    pumps = 0;
    Call(nullptr, "sleep", Args(c.milliseconds));
    EXPECT_EQ(now - before, c.waited) << c.milliseconds;
    EXPECT_EQ(pumps > 0, c.waited > 0) << c.milliseconds;
  }
  // The hooks are global and TearDown does not restore them; the checks above are all EXPECT, so a
  // failure still reaches these lines.
  g_pfnTimingCounter = counter;
  g_pfnTimingSleep = sleep;
  g_pfnProcessMessages = pump;
}

TEST_F(RoomBuiltins, ASavedGameComesBackThroughTheBuiltins) {
  Result_SetReal(Hp(), 7);
  EXPECT_EQ(Call(nullptr, "game_save", Args("slot.sav")), "undefined");
  FILE* saved = std::fopen((s_save + "slot.sav").c_str(), "rb");
  ASSERT_NE(saved, nullptr) << log.text;
  std::fclose(saved);
  // A value other than the saved 7, so that a 7 read later can only come from the load.
  Result_SetReal(Hp(), 99);
  Call(nullptr, "game_load", Args("slot.sav"));
  const int32_t buffer = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
  Call(nullptr, "game_load_buffer", Args(buffer));
  EXPECT_TRUE(log.Has("WARNING: Load game being ignored due to load game already queued\n")) << log.text;
  EXPECT_EQ(Describe(Hp()), "99") << "nothing before the next step";
  // The step applies the queued file, and with that the queue is free for the buffer load below.
  Run_GameStep();
  EXPECT_EQ(Describe(Hp()), "7") << log.text;

  // The buffer forms: a second queued load in the same step is refused.
  EXPECT_EQ(Call(nullptr, "game_save_buffer", Args(buffer)), "undefined");
  Result_SetReal(Hp(), 12);
  Buffer_Get(buffer)->Seek(eSeek_Start, 0);
  Call(nullptr, "game_load_buffer", Args(buffer));
  // Cleared between the two loads, so the exact comparison sees the second call's warning alone.
  log.text.clear();
  Call(nullptr, "game_load_buffer", Args(buffer));
  EXPECT_EQ(log.text, "WARNING: Load game being ignored due to load game already queued\n");
  // Applies the queued load directly, without running a whole step; hp goes from 12 back to the
  // saved 7.
  EXPECT_TRUE(Game_ApplyQueuedLoad()) << log.text;
  EXPECT_EQ(Describe(Hp()), "7");
}

TEST_F(RoomBuiltins, LoadsThatCannotBeQueuedSaySo) {
  struct Case {
    std::vector<SValue> args;
    const char* name;
    std::string line;
  };
  Case cases[] = {
      {Args("missing.sav"), "game_load", "WARNING: Game load failed, "},
      {{}, "game_load", "WARNING: Game load failed, null filename passed\n"},
      {Args(99), "game_load_buffer", "WARNING: No buffer available for 99\n"},
      {Args(99), "game_save_buffer", ""},
  };
  // Not const, because the arguments are moved out of each case.
  for (Case& c : cases) {
    log.text.clear();
    EXPECT_EQ(Call(nullptr, c.name, std::move(c.args)), "undefined");
    // Compares only as many characters as the expected line has, so the missing file's warning may
    // end in any reason.
    EXPECT_EQ(log.text.substr(0, c.line.size()), c.line) << c.name;
  }
  EXPECT_FALSE(Game_ApplyQueuedLoad()) << "nothing was queued";
}

}  // namespace
