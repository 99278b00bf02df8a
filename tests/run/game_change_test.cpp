// Handing over to another game and coming back: the command lines of the
// passes that follow, over real passes of the program.
#include "run/game_change.h"

#include <string>

#include "run/run_fixtures.h"
#include "run/runner.h"
#include "storage/load_save.h"

namespace {

class GameChange : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    s_save = dir.path() + "/save/";
    Runner_SetSavePrePend(s_save.c_str());
  }
  void TearDown() override {
    Game_ResetChange();
    Runner_ResetSavePrePend();
    RunnerTest::TearDown();
  }
  std::string CommandLine() const { return g_Runner.commandLine != nullptr ? g_Runner.commandLine : ""; }
  static inline std::string s_save;
};

TEST_F(GameChange, AChangedGameRunsWithThisGameAsItsExitGameAndComesBack) {
  const std::string first = dir.File("first.win"), second = dir.File("second.win");
  WriteImage(first, SmallImage());
  WriteImage(second, SmallImage());
  // The first game's first room asks for the second game, which lies in
  // the game's folder; the frame quits.
  g_RunStepServices.Run_StartFirstRoom = [] {
    if (!Game_RequestChange("second.win", "levels")) Run_SetRoomRequest(ROOM_REQUEST_QUIT);
  };
  RunPass("runner -game " + first);
  EXPECT_TRUE(g_Runner.restart);
  EXPECT_EQ(CommandLine(), "-game \"" + second + "\" -exit \"" + first + "\"");
  EXPECT_TRUE(Game_RunWithReturn());
  EXPECT_STREQ(Win32_GetSavePrePend(), (s_save + "levels/").c_str()) << "the next game saves in the folder given";

  // The second game ends by itself: the first game runs again.
  g_RunStepServices.Run_StartFirstRoom = [] { Run_SetRoomRequest(ROOM_REQUEST_END_GAME); };
  Runner_RunPass();
  EXPECT_TRUE(g_Runner.restart);
  EXPECT_EQ(CommandLine(), "-game \"" + first + "\"");
  EXPECT_FALSE(Game_RunWithReturn());
  EXPECT_EQ(g_RunnerOptions.exitGame, nullptr);

  // And that pass, without an "-exit" game, ends the program.
  Runner_RunPass();
  EXPECT_FALSE(g_Runner.restart);
}

TEST_F(GameChange, PathsTheCommandLineCannotCarryAreRefused) {
  struct Case {
    const char* game;
    const char* folder;
  } cases[] = {{"with\"quote.win", "levels"}, {"ok.win", "../outside"}, {nullptr, "levels"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(Game_RequestChange(c.game, c.folder)) << (c.game ? c.game : "null") << " " << c.folder;
    EXPECT_FALSE(Game_ChangeRequested());
  }
  Runner_CheckGameChange();
  EXPECT_FALSE(g_Runner.restart);
}

}  // namespace
