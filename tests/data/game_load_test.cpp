// RunnerLoadGame: the image the program carries, else the start-up game
// file (from the program's files or the save area), else the user's pick;
// "options.ini" and the debug information beside it; the failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/game_link.h"
#include "data/game_data_fixtures.h"
#include "data/save_area.h"
#include "gamedata/debug_info.h"
#include "run/runner.h"
#include "support/fake_error_report.h"
#include "support/runner_reports.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

using gamedata::Writer;

namespace {

std::vector<uint8_t> SmallImage(const char* name) {
  Writer w;
  gamedata::GeneralInfo info;
  info.game_name = name;
  info.room_order = {0};
  w.AddGen8(info);
  w.AddStrg();
  return w.Build();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Each test runs in a folder of its own, the current folder (relative game
// names are found there), with the save area beside it.
class GameLoad : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    m_previous = std::filesystem::current_path();
    EnterNewFolder();
    std::filesystem::create_directories(m_root.File("save"));
    SaveArea_SetDirectory(m_root.File("save").c_str());
  }
  void TearDown() override {
    std::filesystem::current_path(m_previous);
    SaveArea_SetDirectory(nullptr);
    LoaderTest::TearDown();
  }
  // A new empty current folder.
  void EnterNewFolder() {
    const std::string folder = m_root.File("work" + std::to_string(++m_folders));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  // A file below the current folder (or the save area), its folders made.
  static void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path(name);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    WriteFile(name, bytes);
  }
  static void Put(const std::string& name, const std::string& text) {
    Put(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string SaveFile(const std::string& name) const { return m_root.File("save/" + name); }
  std::string RootFile(const std::string& name) const { return m_root.File(name); }

 private:
  TempDir m_root;
  std::filesystem::path m_previous;
  int m_folders = 0;
};

TEST_F(GameLoad, TheStartUpFileIsReadWithItsOptionsAndDebugInformation) {
  TempDir dir;
  const std::string game = dir.File("data.win");
  const std::vector<uint8_t> bytes = SmallImage("Walker");
  WriteFile(game, bytes);
  WriteFile(dir.File("options.ini"), std::string("[Windows]\nSleepMargin=7\n[DEFAULT]\nTrace=1\n"));
  gamedata::DebugInfo debug;
  debug.sources = {"x = 1;"};
  const std::vector<uint8_t> debugBytes = gamedata::BuildDebugInfo(debug);
  WriteFile(dir.File("data.vxdebug"), debugBytes);

  // working_directory read before this game's name is known.
  const std::string before = Runner_GetWorkingDirectory();
  GameData_SetStartupFileName(game.c_str());
  StartupCapture startup;
  EXPECT_FALSE(RunnerLoadGame());  // the result is not used
  ASSERT_NE(g_GameData.imageStart, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(g_GameData.imageStart, g_GameData.imageEnd), bytes);
  EXPECT_STREQ(g_GameData.fileName, game.c_str());
  EXPECT_STREQ(g_GameData.firstFileName, game.c_str());
  EXPECT_STREQ(GameData_GetStartupFileName(), game.c_str());
  EXPECT_EQ(Runner_GetWorkingDirectory(), game.substr(0, game.rfind('/') + 1)) << "the game's folder, not " << before;
  EXPECT_EQ(Timing_GetSleepMargin(), 7);
  EXPECT_TRUE(g_LoaderSwitches.trace);
  EXPECT_EQ(g_GameData.debugSize, debugBytes.size());
  EXPECT_STREQ(DebugInfo_ForCode(0).source, "x = 1;");
  const std::string want = "RunnerLoadGame: " + game + "\nRunnerLoadGame() - " + game +
                           "\nVXG Game launching. Game file: " + game + "\nChecking if INIFile exists at " +
                           dir.File("options.ini") + "\nINIFile " + dir.File("options.ini") +
                           " Exists, loading....\n";
  EXPECT_EQ(startup.text.substr(0, want.size()), want);
  EXPECT_TRUE(startup.Has("Reading File " + game + "\nLoaded File " + game + "(" + std::to_string(bytes.size()) +
                          ")\nIFF wad found\n"));

  StartupPass(g_GameData.imageStart, g_GameData.imageSize);
  EXPECT_TRUE(LoadGameData());
  EXPECT_STREQ(g_GeneralInfo.gameName, "Walker");
  // The image in memory is the program's own: what is written into it
  // (the loader patches it) never reaches the file.
  g_GameData.imageStart[g_GameData.imageSize - 1] ^= 0xFF;
  std::ifstream in(game, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
}

// A game file is mapped with its bytecode and texture-page entries read
// into memory of its own (large pages where they take one) and the other
// chunks as file pages: whatever the layout, the image holds the file's
// bytes, what is written into it stays in memory, and the next game's load
// unmaps all of it.
TEST_F(GameLoad, TheMappedImageHoldsTheFileWhateverItsChunkLayout) {
  struct Chunk {
    const char* tag;
    size_t bytes;
  };
  struct Layout {
    const char* what;
    std::vector<Chunk> chunks;
    bool breakLast;  // the last chunk's size word runs past the end
  };
  const size_t mb = size_t{1} << 20;
  const Layout layouts[] = {
      {"read chunks, then pictures and sounds", {{"GEN8", 100}, {"CODE", 2 * mb + 5}, {"TXTR", 3 * mb}, {"AUDO", 4097}}, false},
      {"pictures first, sounds between", {{"TXTR", mb + 777}, {"CODE", mb}, {"AUDO", mb}, {"STRG", 4097}}, false},
      {"read chunks only, an odd length", {{"GEN8", 100}, {"CODE", mb + 13}}, false},
      {"bytecode between read chunks", {{"GEN8", 100}, {"SPRT", 3 * mb + 3}, {"CODE", mb + 5}, {"STRG", 4097}, {"TXTR", mb}}, false},
      {"two bytecode chunks apart", {{"CODE", 4097}, {"GEN8", 100}, {"CODE", 2 * mb + 1}, {"AUDO", 5000}}, false},
      {"texture-page entries before the bytecode", {{"TPAG", 4099}, {"SPRT", mb}, {"CODE", 9000}, {"TXTR", 4096}}, false},
      {"neither bytecode nor page entries", {{"GEN8", 100}, {"STRG", mb + 1}, {"TXTR", 4096}}, false},
      {"pictures and sounds only", {{"TXTR", 65536}, {"AUDO", 65539}}, false},
      {"a broken chunk list", {{"GEN8", 100}, {"CODE", mb}}, true},
  };
  TempDir dir;
  uint32_t seed = 12345;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    Writer w;
    for (const Chunk& chunk : layout.chunks) {
      std::vector<uint8_t> body(chunk.bytes);
      for (size_t at = 0; at < body.size(); at += 4) {
        seed = seed * 1664525u + 1013904223u;
        std::memcpy(body.data() + at, &seed, std::min<size_t>(4, body.size() - at));
      }
      w.AddRawChunk(chunk.tag, body);
    }
    std::vector<uint8_t> bytes = w.Build();
    if (layout.breakLast) PutWord(bytes, bytes.size() - layout.chunks.back().bytes - 4, 0x7FFFFFFF);
    const std::string game = dir.File(std::string("game_") + std::to_string(&layout - layouts) + ".win");
    WriteFile(game, bytes);
    GameData_SetStartupFileName(game.c_str());
    RunnerLoadGame();
    ASSERT_NE(g_GameData.imageStart, nullptr);
    ASSERT_EQ(g_GameData.imageSize, bytes.size());
    EXPECT_EQ(std::memcmp(bytes.data(), g_GameData.imageStart, bytes.size()), 0);
    // Written at both ends and at every megabyte, across where the large
    // pages end.
    for (size_t at = 0; at < bytes.size(); at += mb) g_GameData.imageStart[at] ^= 0xFF;
    g_GameData.imageStart[bytes.size() - 1] ^= 0xFF;
    std::vector<uint8_t> onDisk(bytes.size() + 1);
    std::ifstream in(game, std::ios::binary);
    in.read(reinterpret_cast<char*>(onDisk.data()), static_cast<std::streamsize>(onDisk.size()));
    EXPECT_EQ(static_cast<size_t>(in.gcount()), bytes.size());
    EXPECT_EQ(std::memcmp(onDisk.data(), bytes.data(), bytes.size()), 0);
    Runner_FreeGameData();
    // The next load releases this mapping whole.
    GameData_SetStartupFileName(dir.File("next.win").c_str());
    WriteFile(dir.File("next.win"), SmallImage("Next"));
    RunnerLoadGame();
    EXPECT_EQ(ReadFileBytes("/proc/self/maps").find(game), std::string::npos);
    Runner_FreeGameData();
  }
}

TEST_F(GameLoad, ANameMissingFromTheProgramsFilesIsReadFromTheSaveArea) {
  Put(SaveFile("levels/game.win"), SmallImage("Saved"));
  GameData_SetStartupFileName("levels/game.win");
  RunnerLoadGame();
  ASSERT_NE(g_GameData.imageStart, nullptr);
  EXPECT_STREQ(g_GameData.fileName, SaveFile("levels/game.win").c_str());
  StartupPass(g_GameData.imageStart, g_GameData.imageSize);
  EXPECT_TRUE(LoadGameData());
  EXPECT_STREQ(g_GeneralInfo.gameName, "Saved");
}

TEST_F(GameLoad, TheCarriedImageIsUsedFromAPristineCopyAndNoFileIsOpened) {
  static std::vector<uint8_t> carried;
  carried = SmallImage("Carried");
  {
    Writer w;  // a chunk whose reader patches the image, as the code binding does
    w.AddRawChunk("PTCH", std::vector<uint8_t>{1});
    std::vector<uint8_t> patch = w.Build();
    carried.insert(carried.end(), patch.begin() + 8, patch.end());
    PutWord(carried, 4, static_cast<uint32_t>(carried.size() - 8));
  }
  static SScriptFrame* head = nullptr;
  g_GameDataHooks.fillLink = [](SGameLink* link) {
    link->image = carried.data();
    link->imageSize = static_cast<uint32_t>(carried.size());
    link->codeCount = 966;
    link->frameHead = &head;
  };
  static std::vector<int> seen;
  seen.clear();
  GameData_RegisterChunk(ChunkTag("PTCH"), {[](const uint8_t* body, uint32_t, const uint8_t*) {
                           seen.push_back(body[0]);
                           const_cast<uint8_t*>(body)[0] = 99;
                           return true;
                         }});
  Put("data.win", SmallImage("File"));  // not the game: the program carries one
  GameData_SetStartupFileName("data.win");

  StartupCapture startup;
  for (int start = 0; start < 2; ++start) {
    RunnerLoadGame();
    ASSERT_NE(g_GameData.imageStart, nullptr);
    EXPECT_NE(g_GameData.imageStart, carried.data());
    StartupPass(g_GameData.imageStart, g_GameData.imageSize);
    EXPECT_TRUE(LoadGameData());
    EXPECT_STREQ(g_GeneralInfo.gameName, "Carried");
    Runner_FreeGameData();
  }
  GameData_UnregisterChunk(ChunkTag("PTCH"));
  EXPECT_EQ(seen, (std::vector<int>{1, 1}));
  EXPECT_EQ(carried.back(), 1);
  EXPECT_EQ(g_GameData.codeCount, 966);
  EXPECT_EQ(g_GameData.frameChainHead, &head);
  EXPECT_FALSE(startup.Has("RunnerLoadGame() - "));  // data.win is not looked up
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_TRUE(startup.Has("RunnerLoadGame: data.win\n"));
  EXPECT_TRUE(startup.Has("VXG Game launching. Game file: " + program + "\n"));
  EXPECT_STREQ(g_GameData.fileName, program.c_str());
}

// Without a code-entry table in the game link the code objects run the
// image's bytecode.
TEST_F(GameLoad, TheCodeEntryTableDecidesBetweenCompiledCodeAndBytecode) {
  static SCodeEntry entries[1] = {{"vdl_Script_a", nullptr}};
  Put("data.win", SmallImage("Either"));
  GameData_SetStartupFileName("data.win");
  g_GameDataHooks.fillLink = [](SGameLink* link) {
    link->codeEntries = entries;
    link->codeCount = 1;
  };
  RunnerLoadGame();
  EXPECT_TRUE(g_RunnerCompiledCode);
  g_GameDataHooks.fillLink = nullptr;
  RunnerLoadGame();
  EXPECT_FALSE(g_RunnerCompiledCode);
}

TEST_F(GameLoad, OptionsIniAndDebugInformationNames) {
  struct Case {
    const char* game;
    const char* ini;    // looked up, or null
    const char* debug;  // read, or null
  };
  const Case cases[] = {
      {"data.win", nullptr, "data.vxdebug"},  // no folder: no options.ini
      {"games/data", "games/options.ini", nullptr},
      {"games\\data.win", "games/options.ini", "games\\data.vxdebug"},
      {"dir.v1/data", "dir.v1/options.ini", "dir.vxdebug"},  // the last "." may be a folder's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    ResetLoaderState();
    EnterNewFolder();
    Put(c.game, SmallImage("Named"));
    if (c.ini != nullptr) Put(c.ini, std::string("[A]\n"));
    if (c.debug != nullptr) Put(c.debug, gamedata::BuildDebugInfo({}));
    GameData_SetStartupFileName(c.game);
    StartupCapture startup;
    RunnerLoadGame();
    EXPECT_EQ(startup.Has("Checking if INIFile exists at "), c.ini != nullptr);
    EXPECT_EQ(g_GameData.optionsIni != nullptr, c.ini != nullptr);
    EXPECT_EQ(g_GameData.debugBytes != nullptr, c.debug != nullptr);
  }
}

TEST_F(GameLoad, AGameStartedToReturnToKeepsTheFirstOptionsAndFileName) {
  Put("a/first.win", SmallImage("First"));
  Put("a/options.ini", std::string("[Windows]\nSleepMargin=4\n"));
  Put("b/second.win", SmallImage("Second"));
  Put("b/options.ini", std::string("[Windows]\nSleepMargin=8\n"));
  GameData_SetStartupFileName("a/first.win");
  RunnerLoadGame();
  ASSERT_NE(g_GameData.optionsIni, nullptr);
  EXPECT_EQ(Timing_GetSleepMargin(), 4);

  g_ReturnToGame = true;
  GameData_SetStartupFileName("b/second.win");
  RunnerLoadGame();
  EXPECT_STREQ(g_GameData.optionsIni->FindKey("Windows", "SleepMargin"), "4");
  EXPECT_EQ(Timing_GetSleepMargin(), 4);
  EXPECT_STREQ(g_GameData.firstFileName, "a/first.win");
  EXPECT_STREQ(g_GameData.fileName, "b/second.win");

  g_ReturnToGame = false;
  RunnerLoadGame();
  EXPECT_STREQ(g_GameData.optionsIni->FindKey("Windows", "SleepMargin"), "8");
  EXPECT_EQ(Timing_GetSleepMargin(), 8);
  EXPECT_STREQ(g_GameData.firstFileName, "a/first.win");
}

TEST_F(GameLoad, AMissingGameIsShownAndEndsTheProgramOrTheGame) {
  for (const bool returnTo : {false, true}) {
    SCOPED_TRACE(returnTo);
    FakeErrorReport report;
    g_ReturnToGame = returnTo;
    GameData_SetStartupFileName("data/none.win");
    test_support::RunnerReports shown;
    RunnerLoadGame();
    EXPECT_EQ(g_GameData.imageStart, nullptr);
    EXPECT_EQ(shown.messages, std::vector<std::string>{"Unable to find game!!: " + SaveFile("data/none.win")});
    EXPECT_EQ(report.exitCodes, returnTo ? std::vector<int>{} : std::vector<int>{1});
    EXPECT_EQ(report.gameEnds, returnTo ? 1 : 0);
  }
  // A name the save area refuses is named, not read: not the file that the
  // name would reach from the save area's folder either.
  g_ReturnToGame = false;
  Put(SaveFile("../outside.win"), SmallImage("Outside"));
  std::filesystem::create_directories("inner");
  std::filesystem::current_path("inner");  // no "../outside.win" from here
  FakeErrorReport report;
  GameData_SetStartupFileName("../outside.win");
  test_support::RunnerReports shown;
  RunnerLoadGame();
  EXPECT_EQ(g_GameData.imageStart, nullptr);
  EXPECT_EQ(shown.messages, std::vector<std::string>{"Unable to find game!!: ../outside.win"});
  EXPECT_EQ(report.exitCodes, std::vector<int>{1});
}

// The desktop's dialog program in a folder that is all of PATH: each run is
// noted in "zenity.runs"; it prints the path in "zenity.pick" when there is
// one, else it is cancelled.
class StubPicker {
 public:
  StubPicker() : m_path("PATH", m_dir.path().c_str()), m_display("DISPLAY", ":99"), m_wayland("WAYLAND_DISPLAY", "") {
    const std::string script = m_dir.File("zenity");
    std::ofstream(script) << "#!/bin/sh\necho run >> \"$0.runs\"\n"
                             "if [ -f \"$0.pick\" ]; then read -r p < \"$0.pick\"; printf '%s\\n' \"$p\"; exit 0; fi\n"
                             "exit 1\n";
    chmod(script.c_str(), 0755);
  }
  void Pick(const std::string& path) const { std::ofstream(m_dir.File("zenity.pick")) << path << "\n"; }
  size_t Runs() const {
    const std::string runs = ReadFileBytes(m_dir.File("zenity.runs"));
    return static_cast<size_t>(std::count(runs.begin(), runs.end(), '\n'));
  }

 private:
  TempDir m_dir;
  ScopedEnvironment m_path;
  ScopedEnvironment m_display;
  ScopedEnvironment m_wayland;
};

TEST_F(GameLoad, WithoutANameTheUserPicksTheFileUnlessHeadless) {
  StubPicker picker;
  FakeErrorReport report;
  g_ConsoleSettings.headless = true;
  RunnerLoadGame();
  EXPECT_EQ(picker.Runs(), 0u);
  EXPECT_EQ(report.exitCodes, std::vector<int>{1});

  g_ConsoleSettings.headless = false;
  RunnerLoadGame();  // cancelled
  EXPECT_EQ(picker.Runs(), 1u);
  EXPECT_EQ(report.exitCodes, (std::vector<int>{1, 1}));

  const std::string picked = RootFile("picked/game.win");
  Put(picked, SmallImage("Picked"));
  picker.Pick(picked);
  RunnerLoadGame();
  EXPECT_EQ(picker.Runs(), 2u);
  EXPECT_EQ(report.exitCodes.size(), 2u);
  ASSERT_NE(g_GameData.imageStart, nullptr);
  EXPECT_STREQ(GameData_GetStartupFileName(), picked.c_str());
}

}  // namespace
