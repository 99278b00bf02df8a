// The program's passes in-process on writer-built images (SDL's offscreen
// driver): the start-up labels, the shut-down order, failed start-ups, the
// save prefix and the "@" renames; and the built program on a broken image.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/random.h"
#include "core/stream.h"
#include "data/object.h"
#include "data/room.h"
#include "run/event_dispatch.h"
#include "run/room_run.h"
#include "run/run_fixtures.h"
#include "support/console_capture.h"
#include "support/fake_net.h"
#include "support/runner_process.h"

namespace {

TEST_F(RunnerTest, StartUpLabelsInOrderAndShutDownInItsFixedOrder) {
  const std::string game = dir.File("game.win");
  WriteImage(game, SmallImage());
  std::vector<std::string>& steps = FakeNet_ReleaseSteps();
  steps.clear();
  // The first room's start quits at once (a headless run with no rooms to play).
  g_RunStepServices.Run_StartFirstRoom = [] { Run_SetRoomRequest(ROOM_REQUEST_QUIT); };
  test_support::ConsoleCapture startup(g_StartupConsole);
  RunPass("runner -game " + game);

  EXPECT_EQ(g_Runner.exitCode, 0);
  const char* labels[] = {"Create Error Form\n", "Tavrin Games Runner v1.0(999)", "Get Resolution\n",
                          "InitVDLFunctions\n", "HighScore..", "Fini\n", "Create Window\n", "Init Graphics\n",
                          "IO Init\n", "Process Messages\n", "Splash!\n", "Start Frame\n",
                          "Part Create Textures\n", "Debug Init Remote Interface\n", "VM Init\n",
                          "Create Score Form\n", "Create Load Form\n", "Do The Work\n", "PrepareGame()\n",
                          "Run_Start\n", "Entering main loop.\n"};
  size_t at = 0;
  for (const char* label : labels) {
    const size_t found = startup.text.find(label, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << label;
    at = found;
  }
  const std::vector<std::string> order = {
      "gestures", "data structures", "maker library", "sockets", "steam", "high scores", "named constants",
      "built-in functions", "motion grids", "rooms", "instances", "run-time rooms", "collector objects",
      "collector pools", "event lists", "objects", "particles", "sprites", "vertex buffers", "frame statistics",
      "backgrounds", "embedded images", "scripts", "built-in variable names", "fonts", "files", "timelines",
      "game data", "legacy sounds", "profiler", "(the profiler's release)", "graphics", "window", "buffers"};
  EXPECT_EQ(steps, order);
  EXPECT_EQ(g_pfnProcessMessages, &Win32_ProcessMessages) << "the frame wait pumps the messages";
  EXPECT_EQ(Stream_SetFileReader(nullptr), &LoadSave_ReadGameFile) << "streams read through the save area";
  EXPECT_TRUE(g_Runner.windowDestroyed);
  EXPECT_EQ(g_hMainWindow, nullptr);
  EXPECT_EQ(g_GameDefaults.scoreCaption.text, nullptr) << "captions are freed at the end of the pass";
  EXPECT_FALSE(g_Runner.firstPass);
}

// With the collector on, shut-down releases the objects it keeps once the
// instances that may refer to them are gone (releasing one still in its
// lists first would free it twice).
TEST_F(RunnerTest, ShutDownReleasesTheCollectorsObjectsAfterTheInstances) {
  gamedata::Writer w;
  gamedata::GeneralInfo info;
  info.game_name = "sample";
  info.info_flags = 0x8000;  // the collector
  w.AddGen8(info);
  w.AddStrg();
  const std::string game = dir.File("game.win");
  WriteImage(game, w.Build());
  static VXObjectBase* s_held = nullptr;
  g_RunStepServices.Run_StartFirstRoom = [] {
    ASSERT_NE(g_GlobalObject, nullptr);
    s_held = VXObjectBase::Alloc(0, VALUE_UNSET, false);
    SValue* cell = g_GlobalObject->GetSlot(0);
    cell->kind = VALUE_OBJECT;
    cell->obj = s_held;
    auto* instance = new CInstance(0.0f, 0.0f, 100001, -1, false);
    g_InstanceHash.Insert(instance->id, instance);
    Run_SetRoomRequest(ROOM_REQUEST_QUIT);
  };
  const int32_t before = g_ObjectTable.m_count;
  RunPass("runner -game " + game);
  EXPECT_EQ(g_Runner.exitCode, 0);
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i) EXPECT_NE(g_ObjectTable.m_entries[i], s_held) << "kept";
  EXPECT_EQ(g_GlobalObject, nullptr);
  EXPECT_LE(g_ObjectTable.m_count, before);
  g_GcEnabled = false;
  VXObjectBase::FlushPool();
}

// What a run leaves behind goes at shut-down: the per-event object lists
// and a run-time room copy the game's end did not free (its instance went
// with the instance table before).
TEST_F(RunnerTest, ShutDownReleasesTheEventListsAndTheRoomCopiesLeft) {
  gamedata::Writer w;
  gamedata::GeneralInfo info;
  info.game_name = "lists";
  w.AddGen8(info);
  gamedata::Object object;
  object.name = "obj_stepping";
  object.events.resize(EVENT_TYPE_COUNT);
  object.events[EVENT_STEP].push_back({EV_STEP_NORMAL, {}});
  w.AddObjt({object});
  w.AddStrg();
  const std::string game = dir.File("game.win");
  WriteImage(game, w.Build());
  static int32_t s_listed = 0;
  s_listed = 0;
  // The run's start makes the lists and a copy of the room it starts. The
  // image has no code, so the step event is given its place as a handler
  // by hand.
  g_RunStepServices.Run_StartFirstRoom = [] {
    Object_FindByIndex(0)->m_events[EVENT_STEP].events[EV_STEP_NORMAL]->m_name = "";
    ObjectLists_Rebuild();
    s_listed = EventList_Get(EVENT_STEP, EV_STEP_NORMAL)->count;
    auto* room = new CRoom();
    auto* instance = new CInstance(0.0f, 0.0f, 100001, 0, false);
    g_InstanceHash.Insert(instance->id, instance);
    InstanceList_InsertByDepth(&room->m_active, instance);
    CRoom* copies[] = {room};
    Run_ReplaceRoomCopies(copies, 1, 0);
    Run_SetRoomRequest(ROOM_REQUEST_QUIT);
  };
  g_RunStepServices.Run_EndGame = [] {};
  RunPass("runner -game " + game);
  EXPECT_EQ(g_Runner.exitCode, 0);
  EXPECT_EQ(s_listed, 1) << "the run had a list to release";
  const SEventObjectList* list = EventList_Get(EVENT_STEP, EV_STEP_NORMAL);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->objects, nullptr);
  EXPECT_EQ(Run_RoomCopyCount(), 0);
  EXPECT_EQ(Run_CurrentRoom, nullptr);
}

TEST_F(RunnerTest, FailedStartUpsEndWithExitCodeOne) {
  const std::string broken = dir.File("broken.win");
  std::vector<uint8_t> bytes = SmallImage();
  bytes[4] ^= 0x55;  // the FORM size no longer matches
  WriteImage(broken, bytes);
  struct Case {
    std::string commandLine;
    const char* logged;
  };
  for (const Case& c : {Case{"runner -headless -game " + dir.File("missing.win"), "Unable to find game"},
                        Case{"runner -headless -game " + broken, "Failed to load the game"}}) {
    SCOPED_TRACE(c.commandLine);
    test_support::ConsoleCapture log(g_RunnerLog);
    bool started = false;
    static bool* s_started = nullptr;
    s_started = &started;
    g_RunStepServices.Run_StartFirstRoom = [] { *s_started = true; };
    g_Runner.exitCode = 0;
    RunPass(c.commandLine);
    EXPECT_EQ(g_Runner.exitCode, 1);
    EXPECT_FALSE(started);
    EXPECT_FALSE(g_Runner.running);
    RunnerError_Reset();
  }
}

TEST_F(RunnerTest, AGameWithoutRoomsEndsWithExitCodeOne) {
  const std::string game = dir.File("game.win");
  WriteImage(game, SmallImage());  // no room order
  test_support::ConsoleCapture log(g_RunnerLog);
  static int s_frameSteps = 0;
  s_frameSteps = 0;
  g_RunStepServices.Run_GameStep = [] { ++s_frameSteps; };
  RunPass("runner -headless -game " + game);
  EXPECT_EQ(g_Runner.exitCode, 1);
  EXPECT_NE(log.text.find("The game has no rooms to run"), std::string::npos) << log.text;
  EXPECT_EQ(s_frameSteps, 0) << "no frame steps a game that never started";
  RunnerError_Reset();
}

// An extension whose initialisation cannot be found is a fatal error: the
// pass ends without a room or a frame, with exit code 1.
TEST_F(RunnerTest, AFailingExtensionEndsThePassBeforeAnyFrame) {
  gamedata::Writer w;
  gamedata::GeneralInfo info;
  info.game_name = "sample";
  info.room_order = {0};
  w.AddGen8(info);
  gamedata::Room room;
  room.name = "rm_only";
  w.AddRoom({room});
  w.AddStrg();
  const std::string game = dir.File("game.win");
  WriteImage(game, w.Build());
  FakeNet_SetExtensionRuns(
      [] {
        Error_Show("Could not locate initialization function ext_init", true);
        return false;
      },
      nullptr);
  static int s_frameSteps = 0;
  s_frameSteps = 0;
  g_RunStepServices.Run_GameStep = [] { ++s_frameSteps; };
  test_support::ConsoleCapture log(g_RunnerLog);
  RunPass("runner -headless -game " + game);
  EXPECT_EQ(g_Runner.exitCode, 1);
  EXPECT_EQ(s_frameSteps, 0);
  EXPECT_TRUE(log.Has("Could not locate initialization function ext_init")) << log.text;
  EXPECT_FALSE(log.Has("no rooms")) << "the game has a room";
  EXPECT_EQ(Run_CurrentRoom, nullptr);
  FakeNet_SetExtensionRuns(nullptr, nullptr);
}

TEST_F(RunnerTest, RestartRequestReseedsTheCRandomGeneratorAfterTheFirstRoom) {
  CRandom_Seed(kRunnerRandomSeed);
  const int expected = CRandom_Next();
  static int s_roomStarts = 0;
  s_roomStarts = 0;
  g_RunStepServices.Run_StartFirstRoom = [] {
    ++s_roomStarts;
    Run_SetRoomRequest(ROOM_REQUEST_NONE);
    CRandom_Next();  // the room's events use the generator
  };
  g_Runner.running = true;
  Run_SetRoomRequest(ROOM_REQUEST_RESTART);
  g_FrameWaitEnabled = false;
  Run_Frame();
  g_FrameWaitEnabled = true;
  EXPECT_EQ(s_roomStarts, 1);
  EXPECT_EQ(CRandom_Next(), expected) << "seeded again after the room started";
  EXPECT_TRUE(g_Runner.running);
}

TEST_F(RunnerTest, FatalErrorDuringTheRunEndsThroughTheNormalEnd) {
  const std::string game = dir.File("game.win");
  WriteImage(game, SmallImage());
  static int s_frames = 0, s_ended = 0;
  s_frames = s_ended = 0;
  g_RunStepServices.Run_GameStep = [] {
    if (++s_frames == 2) Runtime_Error("boom");
  };
  g_RunStepServices.Run_EndGame = [] { ++s_ended; };
  g_RunStepServices.Run_StartFirstRoom = [] {};  // the image has no rooms
  RunPass("runner -headless -game " + game);
  EXPECT_EQ(s_frames, 2) << "the loop ends after the frame of the error";
  EXPECT_EQ(s_ended, 1) << "the game ends through the normal end";
  EXPECT_EQ(g_Runner.exitCode, 1);
  EXPECT_TRUE(g_Runner.windowDestroyed);
}

TEST_F(RunnerTest, SavePrefixIsOneComponentUnderTheDataFolder) {
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  struct Case {
    const char* name;
    std::string prefix;
  };
  for (const Case& c : {Case{"", ""}, Case{"plain", dir.path() + "/plain/"}, Case{"../up", dir.path() + "/.._up/"},
                        Case{"a/b\\c", dir.path() + "/a_b_c/"}, Case{"..", dir.path() + "/_/"}}) {
    SCOPED_TRACE(c.name);
    Runner_ResetSavePrePend();
    g_GeneralInfo.gameName = c.name[0] != '\0' ? const_cast<char*>(c.name) : nullptr;
    EXPECT_EQ(std::string(Win32_GetSavePrePend()), c.prefix);
  }
  g_GeneralInfo.gameName = nullptr;
  Runner_ResetSavePrePend();
  unsetenv("XDG_DATA_HOME");
}

TEST(RunnerUserData, TheDataFolderComesFromTheEnvironmentElseTheUserDatabaseNeverTheCurrentFolder) {
  struct Case {
    const char* dataHome;
    const char* home;
    const char* userHome;
    const char* folder;
  };
  const Case cases[] = {
      {"/data/", "/home/p", "/home/db", "/data"},
      {"relative", "/home/p/", "/home/db", "/home/p/.local/share"},
      {nullptr, "/home/p", "/home/db", "/home/p/.local/share"},
      {nullptr, nullptr, "/home/db", "/home/db/.local/share"},
      {"", "", "/home/db", "/home/db/.local/share"},
      {nullptr, "relative", "/", "/.local/share"},
      {nullptr, nullptr, "", ""},
      {nullptr, nullptr, nullptr, ""},
      {"data", "home", "db", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dataHome ? c.dataHome : "(unset)") + " " + (c.home ? c.home : "(unset)") + " " +
                 (c.userHome ? c.userHome : "(none)"));
    EXPECT_EQ(Runner_UserDataFolder(c.dataHome, c.home, c.userHome), c.folder);
  }
}

TEST_F(RunnerTest, AtRenamesStayInsideTheFolder) {
  auto touch = [&](const std::string& name) { WriteImage(dir.File(name), {1, 2, 3}); };
  touch("music@level1@song.ogg");
  touch("..@escape.txt");
  touch("a@@b.txt");
  touch(".hidden@x");
  touch("locked@file");
  chmod(dir.File("locked@file").c_str(), 0444);
  EXPECT_EQ(Win32_RenameAtFiles(dir.path().c_str()), 1);
  EXPECT_TRUE(FileExists(dir.File("music/level1/song.ogg")));
  for (const char* kept : {"..@escape.txt", "a@@b.txt", ".hidden@x", "locked@file"}) {
    EXPECT_TRUE(FileExists(dir.File(kept))) << kept;
  }
  chmod(dir.File("locked@file").c_str(), 0644);
}

// Runs the built program headless with the arguments; its exit status and
// everything it wrote.
struct ProcessResult {
  int status = -1;
  std::string output;
};
// The shell command's exit status and everything it wrote on standard output.
ProcessResult RunCommand(const std::string& command) {
  ProcessResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}
ProcessResult RunRunner(const std::string& arguments, const std::string& driver = "offscreen") {
  return RunCommand("SDL_VIDEODRIVER=" + driver + " " + VD_RUNNER_PATH + " -headless " + arguments + " 2>&1");
}

TEST(RunnerProcess, BrokenImageExitsNonZeroWithTheMessage) {
  TempDir dir;
  std::vector<uint8_t> bytes = SmallImage();
  bytes[4] ^= 0x55;
  WriteImage(dir.File("broken.win"), bytes);
  const ProcessResult run = RunRunner("-game " + dir.File("broken.win"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Failed to load the game: the game data in \"" + dir.File("broken.win") + "\" is damaged"),
            std::string::npos)
      << run.output;
}

// The folder the program is started from holds the player's own files: a
// name with "@" in it stays as it is (the renames are those of the
// program's own folder).
TEST(RunnerProcess, TheFolderItIsStartedFromKeepsItsFilesNames) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("here").c_str(), 0700), 0);
  WriteImage(dir.File("here/me@example.org.txt"), {'x'});
  const std::string command = "cd '" + dir.File("here") + "' && SDL_VIDEODRIVER=offscreen XDG_DATA_HOME='" +
                              dir.File("save") + "' " + VD_RUNNER_PATH + " -headless -game " VD_SAMPLE_IMAGE
                              " >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  EXPECT_TRUE(FileExists(dir.File("here/me@example.org.txt")));
  EXPECT_FALSE(FileExists(dir.File("here/me/example.org.txt")));
}

// A video driver that does not start ends the start with its reason on the
// error stream (a run under "-headless" says nothing elsewhere), and no
// frame-rate block follows a start that ran no frame.
TEST(RunnerProcess, AVideoDriverThatDoesNotStartIsNamedWithItsReason) {
  TempDir dir;
  WriteImage(dir.File("game.win"), SmallImage());
  const ProcessResult run = RunRunner("-game " + dir.File("game.win"), "nosuchdriver");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Unable to start the video layer: nosuchdriver not available\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Failed to start the game"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("minFPS"), std::string::npos) << run.output;
}

// A display that is named but answers nothing (no server there, a dead
// session) is a failed start that says so. Before, the video layer fell
// back to its off-screen driver, and a game meant for a window ran on with
// no window to see or close. An empty DISPLAY counts as none: that run is
// off-screen, as without one.
TEST(RunnerProcess, ADisplayThatDoesNotAnswerIsAFailedStart) {
  TempDir dir;
  TestGame game;
  const std::string image = game.WriteTo(dir.path());
  auto run = [&](const std::string& display, const std::string& arguments) {
    return RunCommand("cd '" + dir.path() + "' && env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY='" + display +
                      "' XDG_DATA_HOME='" + dir.File("save") + "' timeout -s KILL 30 " + VD_RUNNER_PATH + " -game '" +
                      image + "' " + arguments + " 2>&1");
  };
  const ProcessResult dead = run(":65001", "");
  EXPECT_EQ(dead.status, 1) << dead.output;
  EXPECT_NE(dead.output.find("Unable to start the video layer: no window system answers at DISPLAY \":65001\""),
            std::string::npos)
      << dead.output;
  EXPECT_EQ(dead.output.find("No display"), std::string::npos) << dead.output;

  // "-headless" asks for the off-screen driver whatever is named, and an
  // empty name is no display.
  for (const auto& [display, arguments] : {std::pair{":65001", "-headless"}, std::pair{"", "-headless"}}) {
    const ProcessResult headless = run(display, arguments);
    EXPECT_EQ(headless.status, 0) << display << " " << arguments << ": " << headless.output;
    EXPECT_NE(headless.output.find("No display: running with SDL's offscreen video driver"), std::string::npos)
        << headless.output;
  }
}

// Files that cannot be game data are refused by their head, before any of
// them is read: a size word that does not match the file (also for a file
// of 3 GB, given sparse), a file too short for the head. A pipe named as the
// game file is not opened to wait for a writer, and is no game.
TEST(RunnerProcess, AGameFileIsJudgedByItsHeadBeforeItIsRead) {
  TempDir dir;
  std::vector<uint8_t> broken = SmallImage();
  broken[4] ^= 0x55;
  WriteImage(dir.File("broken.win"), broken);
  uint32_t brokenWord = 0;
  std::memcpy(&brokenWord, broken.data() + 4, 4);
  WriteImage(dir.File("short.win"), {'F', 'O', 'R', 'M', 0});
  {
    // "FORM" and a size word of 16, then 3 GB of nothing on disk.
    WriteImage(dir.File("huge.win"), {'F', 'O', 'R', 'M', 16, 0, 0, 0});
    ASSERT_EQ(truncate(dir.File("huge.win").c_str(), off_t{3} << 30), 0);
  }
  ASSERT_EQ(mkfifo(dir.File("pipe.win").c_str(), 0600), 0);
  struct Case {
    const char* file;
    std::string said;    // on the error stream
    std::string logged;  // in the runner's log
  };
  const Case cases[] = {
      {"broken.win", "is damaged",
       "its size word " + std::to_string(brokenWord) + " does not match the " + std::to_string(broken.size() - 8) +
           " bytes after it"},
      {"short.win", "is damaged", "5 bytes cannot hold its head"},
      {"huge.win", "is damaged", "its size word 16 does not match the 3221225464 bytes after it"},
      {"pipe.win", "Unable to find game!!: " + dir.File("pipe.win"), "Unable to find game!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.File(c.file);
    const std::string folder = path + ".run";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const RunnerRun run = RunRunnerOnImage(path, folder);
    EXPECT_EQ(run.status, 1);
    if (c.said == "is damaged") {
      EXPECT_NE(run.err.find("Failed to load the game: the game data in \"" + path + "\" is damaged"),
                std::string::npos)
          << run.err;
    } else {
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_NE(run.log.find(c.logged), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Loaded File"), std::string::npos) << "nothing is read";
    EXPECT_EQ(run.frameStatistics, "") << "a start that ran no frame has no frame rates";
  }
}

// A game file named by its full path is looked for there (and, when it is
// missing, in the save area once a game's is known), never in the current
// folder: the run ends naming the full path, although the current folder
// holds a game of that name.
TEST(RunnerProcess, AMissingGameFileIsNotTakenFromTheCurrentFolder) {
  TempDir dir;
  WriteImage(dir.File("data.win"), SmallImage());
  const std::string named = dir.File("elsewhere/data.win");
  const RunnerRun run = RunRunnerOnImage(named, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Unable to find game!!: " + named), std::string::npos) << run.err;
  EXPECT_NE(run.log.find("RunnerLoadGame() - " + named + "\n"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("Loaded File"), std::string::npos) << run.log;
}

// Started without "-headless", a run whose game file is missing names it in
// a message box before it ends with code 1: the desktop's dialog program
// that shows the box (a stand-in first on PATH that notes its arguments) is
// given the text.
TEST(RunnerProcess, AMissingGameFileIsNamedInAMessageBox) {
  TempDir dir;
  const std::string named = dir.File("gone/data.win");
  const std::string dialog = dir.File("zenity");
  std::ofstream(dialog) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n";
  ASSERT_EQ(chmod(dialog.c_str(), 0755), 0);
  const std::string command = "cd '" + dir.path() + "' && PATH='" + dir.path() + "':\"$PATH\" DISPLAY= WAYLAND_DISPLAY= " +
                              "SDL_VIDEODRIVER=offscreen XDG_DATA_HOME='" + dir.File("save") + "' timeout 60 " +
                              VD_RUNNER_PATH + " -game '" + named + "' >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  const std::string shown = ReadFileBytes(dialog + ".args");
  EXPECT_NE(shown.find("--text\nUnable to find game!!: " + named + "\n"), std::string::npos) << shown;
}

// The sample image the build writes beside the program: a headless run
// enters its room, runs the room's creation code and leaves with code 0.
TEST(RunnerProcess, TheSampleImageRunsHeadlessAndEndsWithCodeZero) {
  const ProcessResult run = RunRunner(std::string("-game ") + VD_SAMPLE_IMAGE);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("offscreen"), std::string::npos) << run.output;
}

}  // namespace
