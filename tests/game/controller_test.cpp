// The persistent controller in runs of the real image: its start-up with
// and without the options and controls files, test mode, the per-step
// upkeep, the window and port rules, the options file written at the end,
// and the system keys played back from recorded input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/vm/vm_exec.h"
#include "game/input_support.h"
#include "game_entries.h"
#include "render/display.h"
#include "run/main_window.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "support/console_capture.h"
#include "support/fake_error_report.h"
#include "support/fifo_peer.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace controller_test {

namespace {

using namespace input_test;
using test_support::GameRun;
namespace iv = game::iv;
namespace gv = game::gv;
namespace bv = game::bv;

constexpr int32_t kAlt = 18, kF11 = 122, kEnter = 13, kKeyF4 = 115, kKeyR = 82, kKeyC = 67, kKeyE = 69, kKeyF = 70, kKeyV = 86;

CInstance* Controller() {
  const std::vector<CInstance*> found = GameRun::Instances(game::obj::obj_persistent);
  return found.empty() ? nullptr : found.front();
}
double Var(int32_t slot) { return GameRun::Real(game::Slot(Controller(), slot)); }
void SetVar(int32_t slot, double value) { game::AssignReal(game::Slot(Controller(), slot), value); }
double Global(int32_t slot) { return GameRun::Real(GameRun::Global(slot)); }
std::string Text(const SValue* value) { return Value_Kind(value) == VALUE_STRING ? Value_GetText(value) : "<no text>"; }
std::string Message() { return Text(game::Slot(Controller(), iv::message)); }
double Builtin(int32_t position, int32_t index = ARRAY_INDEX_WHOLE) {
  return game::BuiltinReal(Controller(), position, index);
}
void SetBuiltin(int32_t position, int32_t index, double value) {
  game::WriteBuiltin(Controller(), position, index, value);
}
std::string SavedPath(GameRun& run, const std::string& name) { return run.SaveArea() + "/VozurTobbin/" + name; }
void WriteSaved(GameRun& run, const std::string& name, const std::string& bytes) {
  mkdir((run.SaveArea() + "/VozurTobbin").c_str(), 0755);
  std::ofstream(SavedPath(run, name), std::ios::binary) << bytes;
}

int RunGame(GameRun& run, int32_t steps, const std::function<void(int32_t)>& after, std::vector<std::string> words = {},
            int32_t room = -1, const std::string& display = "") {
  GameRun::Options o;
  o.steps = steps;
  o.room = room;
  o.display = display;
  o.arguments = std::move(words);
  o.after_step = after;
  return run.Run(o);
}

// ------------------------------------------------------------ start-up

struct StartCase {
  const char* name;
  const char* options;  // the options file, or none
  double screensize, vsync, resolution;
  bool fullScreen;
  int32_t windowWidth, windowHeight;
};

TEST(ControllerStartUp, DisplayOptionsFromTheOptionsFile) {
  const StartCase cases[] = {
      {"no file", nullptr, 4, 0, -1, true, 1664, 960},
      {"empty section", "[Display]\n", 3, 1, -1, false, 1248, 720},
      {"every key", "[Display]\nScreenSize=\"2\"\nVSync=\"0\"\nResolution=\"480\"\n", 2, 0, 480, false, 832, 480},
      {"just below four", "[Display]\nScreenSize=3.9999999\n", 3.9999999, 1, -1, true, 1663, 959},
      {"not full screen", "[Display]\nScreenSize=3.9\n", 3.9, 1, -1, false, 1622, 936},
      // Out of bounds: a window of 1 to 4 times, a port of 240 lines up to
      // the display's height, at least 1080 (the display here is lower).
      {"size zero", "[Display]\nScreenSize=0\nResolution=100\n", 1, 1, 240, false, 416, 240},
      {"size nine", "[Display]\nScreenSize=9\nResolution=100000\n", 4, 1, 1080, true, 1664, 960},
      {"a port of millions of lines", "[Display]\nResolution=99999999\n", 3, 1, 1080, false, 1248, 720},
      {"no number", "[Display]\nScreenSize=big\nResolution=-7\n", 1, 1, -7, false, 416, 240},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRun run;
    if (c.options != nullptr) run.WriteGameFile("options.ini", c.options);
    else run.RemoveGameFile("options.ini");
    double vsyncShown = -1;
    test_support::ConsoleCapture output(g_DebugConsole);
    EXPECT_EQ(RunGame(run, 1, [&](int32_t) {
                ASSERT_NE(Controller(), nullptr);
                EXPECT_EQ(Run_RoomIndex, game::rm::rm_menu);
                EXPECT_DOUBLE_EQ(Var(iv::screensize), c.screensize);
                EXPECT_EQ(Var(iv::vsync), c.vsync);
                EXPECT_EQ(Var(iv::resolution), c.resolution);
                EXPECT_EQ(g_MainWindow.fullScreen, c.fullScreen);
                // The window size the controller asks for in every room.
                vdl_Object_obj_persistent_Other_11(Controller(), Controller());
                EXPECT_EQ(g_MainWindow.pendingWidth, c.windowWidth);
                EXPECT_EQ(g_MainWindow.pendingHeight, c.windowHeight);
                vsyncShown = g_Display.vsync ? 1 : 0;
              }),
              0);
    EXPECT_EQ(vsyncShown, c.vsync);
    if (c.resolution == 1080) EXPECT_NE(output.text.find("is held at 1080 lines"), std::string::npos) << output.text;
  }
}

TEST(ControllerStartUp, GlobalsTheControllerAndTheDisplay) {
  GameRun run;
  EXPECT_EQ(RunGame(run, 1, [&](int32_t) {
              static constexpr struct {
                int32_t slot;
                double value;
              } kGlobals[] = {{gv::strength, 256},  {gv::gw, 416},         {gv::gh, 240},          {gv::deco_layer, 12},
                              {gv::pipe_layer, 10}, {gv::solid_layer, 8},  {gv::semi_layer, 15},   {gv::powerup, 1},
                              {gv::effects, 2},     {gv::postchange, -1},  {gv::carrieditem, -4},  {gv::carriedsprite, -4},
                              {gv::coins, 0},       {gv::glitch, 0},       {gv::roomnumber, 0},    {gv::surfoffset, 1},
                              {gv::frames, 1}};
              for (const auto& g : kGlobals) EXPECT_EQ(Global(g.slot), g.value) << g.slot;
              EXPECT_EQ(Text(GameRun::Global(gv::level)), "");
              EXPECT_GE(Global(gv::font), 0);
              EXPECT_GE(Global(gv::tileset_dict), 0);
              const std::string folder = Text(ex_input::BuiltinVariable(Controller(), bv::working_directory).get());
              EXPECT_EQ(Text(GameRun::Global(gv::options_file)), folder + "\\options.ini");
              EXPECT_EQ(Text(GameRun::Global(gv::controls_file)), folder + "\\controls.dat");
              EXPECT_EQ(Builtin(bv::health), 3);
              EXPECT_EQ(Builtin(bv::score), 0);
              EXPECT_DOUBLE_EQ(g_MathEpsilon, 0.00001);
              // The controller's own first values.
              static constexpr struct {
                int32_t slot;
                double value;
              } kOwn[] = {{iv::pixelsize, 1}, {iv::addcoins, 0},   {iv::showfps, 0}, {iv::transition, 0},
                          {iv::progress, 0},  {iv::box_size, 144}, {iv::fade, 0}};
              for (const auto& v : kOwn) EXPECT_EQ(Var(v.slot), v.value) << v.slot;
              EXPECT_EQ(Message(), "");
              // The view of the first real room, and the GUI layer.
              EXPECT_EQ(Builtin(bv::view_wview, 0), 416);
              EXPECT_EQ(Builtin(bv::view_hview, 0), 240);
              EXPECT_EQ(Builtin(bv::view_enabled), 1);
              EXPECT_EQ(Builtin(bv::view_visible, 0), 1);
              ex_input::Ctx ctx{Controller(), Controller()};
              EXPECT_EQ(ex_input::Num(ex_input::Fn(ctx, game::fn::display_get_gui_width, {})), 1920);
              EXPECT_EQ(ex_input::Num(ex_input::Fn(ctx, game::fn::display_get_gui_height, {})), 1080);
            }),
            0);
}

// Without a controls file only the two trigger inputs exist, the set-up
// making the others; a test-mode start, which never shows the set-up, makes
// them with their default keys and writes no file. With a file they are
// rebound from it one step after the start.
TEST(ControllerStartUp, TwoInputsWithoutTheControlsFileTenWithItOrInTestMode) {
  const std::vector<std::string> kAll = {"up", "down", "left", "right", "jump", "run", "start", "select", "gp1", "gp2"};
  const struct {
    const char* name;
    bool file, test;
    std::vector<std::string> names;
    double jumpKey;
  } kCases[] = {
      {"no controls file", false, false, {"gp1", "gp2"}, -1},
      {"controls file", true, false, kAll, 90},
      {"test mode, no controls file", false, true, kAll, 16},
      {"test mode, controls file", true, true, kAll, 90},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    GameRun run;
    if (c.file) run.WriteGameFile("controls.dat", R"({"input": { "keyboard": {"jump":90},"gamepad": {"jump":32770}}})");
    if (c.test) run.WriteGameFile("levels/meadow/info.ztnfo", "[info]\nrooms=1\n");
    std::vector<std::string> words;
    if (c.test) words = {"test", "meadow", "0", "0"};
    std::vector<std::string> names;
    double jumpKey = -1;
    EXPECT_EQ(RunGame(
                  run, 1,
                  [&](int32_t) {
                    for (int32_t y = 0; y < TableHeight(); ++y) {
                      names.push_back(Text(TableCell(0, y)));
                      if (names.back() == "jump") jumpKey = ex_input::Num(TableCell(1, y));
                    }
                  },
                  words),
              0);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(jumpKey, c.jumpKey);
    EXPECT_FALSE(FileExists(SavedPath(run, "controls.dat"))) << "no start writes the file";
  }
}

// A controls file the game cannot have written (empty, far too large, an
// endless device, one naming more inputs than the game has) is a damaged
// one: the start goes on as without a file, with the two trigger inputs,
// no run-time error and the file left as it was for the set-up to replace.
TEST(ControllerStartUp, ADamagedControlsFileCountsAsNone) {
  // A file in the game's format naming that many inputs.
  auto naming = [](int count) {
    std::string text = R"({"input": { "keyboard": {)";
    for (int i = 0; i < count; ++i) text += "\"i" + std::to_string(i) + "\":1,";
    text.back() = '}';
    return text + R"(,"gamepad": {}}})";
  };
  const std::string many = naming(200000), overCount = naming(300);
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::vector<std::string> inputs;
    bool damaged = true;  // said to be damaged at the start
  } cases[] = {
      {"empty", [](const std::string& path) { std::ofstream(path).close(); }, {"gp1", "gp2"}},
      {"3 GB of nothing",
       [](const std::string& path) {
         std::ofstream(path).close();
         ASSERT_EQ(truncate(path.c_str(), 3LL << 30), 0);
       },
       {"gp1", "gp2"}},
      {"200,000 inputs", [&](const std::string& path) { std::ofstream(path) << many; }, {"gp1", "gp2"}},
      {"/dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }, {"gp1", "gp2"}},
      // Of a size the game could write, but naming more inputs than it has:
      // read as a file of the wrong format, the defaults kept.
      {"300 inputs", [&](const std::string& path) { std::ofstream(path) << overCount; },
       {"up", "down", "left", "right", "jump", "run", "start", "select", "gp1", "gp2"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameRun run;
    WriteSaved(run, "controls.dat", "");
    std::filesystem::remove(SavedPath(run, "controls.dat"));
    c.make(SavedPath(run, "controls.dat"));
    struct stat before {};
    ASSERT_EQ(lstat(SavedPath(run, "controls.dat").c_str(), &before), 0);
    FakeErrorReport errors;
    test_support::ConsoleCapture output(g_DebugConsole);
    std::vector<std::string> names;
    EXPECT_EQ(RunGame(run, 2,
                      [&](int32_t step) {
                        if (step != 2) return;
                        for (int32_t y = 0; y < TableHeight(); ++y) names.push_back(Text(TableCell(0, y)));
                      }),
              0);
    EXPECT_EQ(names, c.inputs);
    EXPECT_EQ(errors.messages, std::vector<std::string>{});
    EXPECT_EQ(output.text.find("The controls file \"" + SavedPath(run, "controls.dat") + "\" is damaged") !=
                  std::string::npos,
              c.damaged)
        << output.text;
    struct stat after {};
    ASSERT_EQ(lstat(SavedPath(run, "controls.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
  }
}

// An options file that is there but cannot be read gives the start without
// a file, and the end leaves it as it was, the player's settings in it.
void ExpectOptionsLeftAlone(GameRun& run) {
  const std::string path = SavedPath(run, "options.ini");
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  test_support::ConsoleCapture log;
  EXPECT_EQ(RunGame(run, 1, [&](int32_t) {
              EXPECT_EQ(Var(iv::screensize), 4);
              EXPECT_EQ(Var(iv::vsync), 0);
              EXPECT_EQ(Var(iv::resolution), -1);
            }),
            0);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_NE(log.text.find("INI file \"" + path + "\" could not be read: it will not be written"), std::string::npos)
      << log.text;
}

TEST(ControllerStartUp, AnOptionsFileThatCannotBeReadIsLeftAsItWas) {
  {
    SCOPED_TRACE("a folder");
    GameRun run;
    run.RemoveGameFile("options.ini");
    WriteSaved(run, "keep", "");
    std::filesystem::create_directory(SavedPath(run, "options.ini"));
    ExpectOptionsLeftAlone(run);
  }
  {
    SCOPED_TRACE("a FIFO");
    GameRun run;
    run.RemoveGameFile("options.ini");
    WriteSaved(run, "keep", "");
    FifoPeer fifo(SavedPath(run, "options.ini"));
    ASSERT_TRUE(fifo.made());
    ExpectOptionsLeftAlone(run);
    EXPECT_EQ(fifo.opened(), 0) << "the start never waited on the FIFO";
  }
}

TEST(ControllerStartUp, AnOptionsFileWithoutReadPermissionIsLeftAsItWas) {
  if (geteuid() == 0) GTEST_SKIP() << "mode 000 is readable as root; a folder and a FIFO stand for it";
  GameRun run;
  run.RemoveGameFile("options.ini");
  WriteSaved(run, "options.ini", "[Display]\nScreenSize=2\n");
  ASSERT_EQ(chmod(SavedPath(run, "options.ini").c_str(), 0), 0);
  ExpectOptionsLeftAlone(run);
  chmod(SavedPath(run, "options.ini").c_str(), 0600);
  EXPECT_EQ(ReadFileBytes(SavedPath(run, "options.ini")), "[Display]\nScreenSize=2\n");
}

// The game's files lie in its one save area whatever folder it is started
// from: a start from the program's folder finds the controls file that a
// start from the folder above wrote, and the other way round.
TEST(ControllerStartUp, AStartFromAnotherFolderFindsTheControlsFileTheFirstStartWrote) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  ASSERT_FALSE(error) << error.message();
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path orders[][2] = {{program.parent_path(), program}, {program, program.parent_path()}};
  for (const auto& [first, second] : orders) {
    SCOPED_TRACE(first.string() + " then " + second.string());
    GameRun run;
    std::filesystem::current_path(first);
    EXPECT_EQ(RunGame(run, 1,
                      [&](int32_t) {
                        EXPECT_EQ(TableHeight(), 2) << "no controls file yet";
                        Script(game::code::ex_input_config_save, {Val(GameRun::Global(gv::controls_file))});
                      }),
              0);
    std::filesystem::current_path(second);
    int32_t inputs = 0;
    EXPECT_EQ(RunGame(run, 1, [&](int32_t) { inputs = TableHeight(); }), 0);
    std::filesystem::current_path(before);
    EXPECT_EQ(inputs, 10) << "the second start found the controls file";
  }
}

TEST(ControllerStartUp, TestModeKeepsTheWordsAsTextAndOpensTheLoadedLevel) {
  GameRun run;
  run.WriteGameFile("levels/meadow/info.ztnfo", "[info]\nrooms=2\n[room2]\nobjlayouts=1\n");
  int32_t room = -1;
  std::string level, number, layout;
  EXPECT_EQ(RunGame(
                run, 1,
                [&](int32_t) {
                  room = Run_RoomIndex;
                  level = Text(GameRun::Global(gv::level));
                  number = Text(GameRun::Global(gv::roomnumber));
                  layout = Text(GameRun::Global(gv::objlayout));
                },
                {"test", "meadow", "2", "1"}),
            0);
  EXPECT_EQ(room, game::rm::rm_loadedlevel);
  EXPECT_EQ(level, "meadow");
  EXPECT_EQ(number, "2");
  EXPECT_EQ(layout, "1");

  // Another first word is no test mode.
  GameRun plain;
  EXPECT_EQ(RunGame(plain, 1, [&](int32_t) { room = Run_RoomIndex; }, {"meadow", "test"}), 0);
  EXPECT_EQ(room, game::rm::rm_menu);
}

// A test start whose level, room or layout is not there is refused at Game
// Start: the runner's log (and the error stream) says which, and what the
// level offers or where its info file was looked for; the loaded level is
// never entered and the game ends with code 1. The rooms and layouts a
// level offers are those of its info file, as on the level-select screen.
TEST(ControllerStartUp, TestModeRefusesALevelRoomOrLayoutThatIsNotThere) {
  const struct {
    std::vector<std::string> words;
    std::string said;
  } cases[] = {
      {{"test", "nosuch", "0", "0"}, "No user level \"nosuch\": its info file is not found as \"SAVE/levels/nosuch/info.ztnfo\" nor as \"GAME/levels/nosuch/info.ztnfo\""},
      {{"test", "meadow", "2", "0"}, "The user level \"meadow\" has no room 2: its info file \"GAME/levels/meadow/info.ztnfo\" offers rooms 0 to 1"},
      {{"test", "meadow", "1", "3"}, "The user level \"meadow\" has no layout 3 in room 1: its info file \"GAME/levels/meadow/info.ztnfo\" offers layouts 0 to 2 there"},
      {{"test", "../meadow", "0", "0"}, "The user level \"../meadow\", room \"0\", layout \"0\" is refused"},
      {{"test", "linked", "0", "0"}, "The user level \"linked\" is refused: its folder or its info file leads out of the levels folder through a link"},
      // Digits with leading zeros are the number they spell.
      {{"test", "meadow", "01", "003"}, "The user level \"meadow\" has no layout 3 in room 1: its info file \"GAME/levels/meadow/info.ztnfo\" offers layouts 0 to 2 there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[1] + " " + c.words[2] + " " + c.words[3]);
    GameRun run;
    run.WriteGameFile("levels/meadow/info.ztnfo", "[info]\nrooms=1\n[room1]\nobjlayouts=2\n");
    // A level folder linked from outside the levels folder.
    run.WriteGameFile("outside/linked/info.ztnfo", "[info]\nrooms=1\n");
    std::filesystem::create_symlink(run.GameFolder() + "/outside/linked", run.GameFolder() + "/levels/linked");
    test_support::ConsoleCapture log(g_RunnerLog);
    bool entered = false;
    EXPECT_EQ(RunGame(run, 3, [&](int32_t) { entered = entered || Run_RoomIndex == game::rm::rm_loadedlevel; }, c.words),
              1);
    EXPECT_FALSE(entered);
    EXPECT_LT(run.StepsRun(), 3);
    std::string said = c.said;
    for (const auto& [word, folder] : {std::pair<std::string, std::string>{"SAVE", run.SaveArea() + "/VozurTobbin"},
                                       {"GAME", run.GameFolder()}})
      for (size_t at; (at = said.find(word)) != std::string::npos;) said.replace(at, word.size(), folder);
    EXPECT_NE(log.text.find(said), std::string::npos) << said << "\nin\n" << log.text;
  }
  // What the info file offers is played.
  GameRun run;
  run.WriteGameFile("levels/meadow/info.ztnfo", "[info]\nrooms=1\n[room1]\nobjlayouts=2\n");
  int32_t room = -1;
  for (const std::vector<std::string>& words : {std::vector<std::string>{"test", "meadow", "1", "2"}, {"test", "meadow", "01", "02"}}) {
    SCOPED_TRACE(words[2] + " " + words[3]);
    room = -1;
    EXPECT_EQ(RunGame(run, 1, [&](int32_t) { room = Run_RoomIndex; }, words), 0);
    EXPECT_EQ(room, game::rm::rm_loadedlevel);
  }
}

// ------------------------------------------------------------ step and window

// A built-in of the run replaced while the holder lives.
class ReplacedBuiltin {
 public:
  ReplacedBuiltin(const char* name, BuiltinFunction implementation) {
    int32_t id = -1;
    if (Function_ResolveName(name, &id)) row_ = Function_Row(id);
    if (row_ != nullptr) {
      original_ = row_->implementation;
      row_->implementation = implementation;
    }
  }
  ~ReplacedBuiltin() {
    if (row_ != nullptr) row_->implementation = original_;
  }
  ReplacedBuiltin(const ReplacedBuiltin&) = delete;
  ReplacedBuiltin& operator=(const ReplacedBuiltin&) = delete;
  bool replaced() const { return row_ != nullptr; }

 private:
  SBuiltinFunction* row_ = nullptr;
  BuiltinFunction original_ = nullptr;
};

int32_t s_windowHeight = 0;
void FakeWindowHeight(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Value_Free(result);
  result->kind = VALUE_REAL;
  result->real = s_windowHeight;
}

struct PortCase {
  const char* name;
  double effects, resolution;
  int32_t windowHeight;
  double portWidth, portHeight;
};

TEST(ControllerWindow, ThePortFollowsTheGraphicsLevelTheResolutionAndTheWindow) {
  const PortCase cases[] = {
      {"full screen of 1080 lines", 2, -1, 1080, 1872, 1080},
      {"window of 720 lines", 2, -1, 720, 1248, 720},
      {"window under 240 lines", 2, -1, 200, 416, 240},
      {"automatic at 0.5", 1, 0.5, 720, 1248, 720},
      {"resolution 480", 2, 480, 720, 832, 480},
      {"very low graphics", -1, 480, 1080, 416, 240},
  };
  GameRun run;
  EXPECT_EQ(RunGame(run, 1, [&](int32_t) {
              // The window's height as a display of any size would give it.
              ReplacedBuiltin height("window_get_height", &FakeWindowHeight);
              ASSERT_TRUE(height.replaced());
              for (const PortCase& c : cases) {
                SCOPED_TRACE(c.name);
                s_windowHeight = c.windowHeight;
                game::AssignReal(GameRun::Global(gv::effects), c.effects);
                SetVar(iv::resolution, c.resolution);
                SetVar(iv::screensize, 2);
                vdl_Object_obj_persistent_Other_11(Controller(), Controller());
                EXPECT_EQ(Builtin(bv::view_wport, 0), c.portWidth);
                EXPECT_EQ(Builtin(bv::view_hport, 0), c.portHeight);
                EXPECT_EQ(g_GameDefaults.pendingWidth, static_cast<int32_t>(c.portWidth)) << "application surface";
                EXPECT_EQ(g_GameDefaults.pendingHeight, static_cast<int32_t>(c.portHeight));
                EXPECT_EQ(g_MainWindow.pendingWidth, 832);
                EXPECT_EQ(g_MainWindow.pendingHeight, 480);
                EXPECT_EQ(Global(gv::surfw), 417);
                EXPECT_EQ(Global(gv::surfh), 241);
              }
              // In rm_init neither the view nor the window is set up.
              SetBuiltin(bv::view_wview, 0, 100);
              SetBuiltin(bv::view_hport, 0, 100);
              g_MainWindow.pendingWidth = -1;
              const int32_t room = Run_RoomIndex;
              Run_RoomIndex = game::rm::rm_init;
              vdl_Object_obj_persistent_Other_12(Controller(), Controller());
              vdl_Object_obj_persistent_Other_11(Controller(), Controller());
              Run_RoomIndex = room;
              EXPECT_EQ(Builtin(bv::view_wview, 0), 100);
              EXPECT_EQ(Builtin(bv::view_hport, 0), 100);
              EXPECT_EQ(g_MainWindow.pendingWidth, -1);
            }),
            0);
}

bool s_focus = true;
void FakeFocus(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Value_Free(result);
  result->kind = VALUE_REAL;
  result->real = s_focus ? 1 : 0;
}

TEST(ControllerWindow, RegainingTheFocusSetsTheWindowUpOnce) {
  // The focus after each step (read by the next step), and whether that
  // step set the window up again.
  const struct {
    bool focus;
    bool setUp;
  } steps[] = {{true, false}, {false, false}, {true, true}, {true, false}, {false, false}, {false, false}, {true, true}};
  GameRun run;
  std::optional<ReplacedBuiltin> focus;
  std::vector<bool> setUp;
  std::vector<double> focused;
  EXPECT_EQ(RunGame(run, static_cast<int32_t>(std::size(steps)) + 1, [&](int32_t step) {
              if (step == 1) {
                focus.emplace("window_has_focus", &FakeFocus);
                SetVar(iv::focused, 1);  // as with the focus in step 1
              }
              if (step > 1) {
                setUp.push_back(g_MainWindow.pendingWidth != -1);
                focused.push_back(Var(iv::focused));
              }
              // A window size no set-up leaves: the sign of the next one.
              g_MainWindow.pendingWidth = -1;
              if (step <= static_cast<int32_t>(std::size(steps))) s_focus = steps[step - 1].focus;
              if (step == static_cast<int32_t>(std::size(steps)) + 1) focus.reset();
            }),
            0);
  ASSERT_EQ(setUp.size(), std::size(steps));
  for (size_t k = 0; k < std::size(steps); ++k) {
    EXPECT_EQ(setUp[k], steps[k].setUp) << k;
    EXPECT_EQ(focused[k], steps[k].focus ? 1 : 0) << k;
  }
}

TEST(ControllerStep, ZoomFadeAndFramesDieAwayStepByStep) {
  GameRun run;
  std::vector<double> zooms, fades, frames;
  EXPECT_EQ(RunGame(
                run, 140,
                [&](int32_t step) {
                  zooms.push_back(Var(iv::zoom));
                  fades.push_back(Var(iv::fade));
                  frames.push_back(Global(gv::frames));
                  if (step == 1) SetVar(iv::fade, 1);
                },
                {}, game::rm::rm_levelselect),
            0);
  ASSERT_EQ(zooms.size(), 140u);
  // From 4 at Room Start the pulse falls below 0 on step 132 and stays.
  EXPECT_GT(zooms[130], 0);
  EXPECT_LT(zooms[131], 0);
  EXPECT_NEAR(zooms[131], -0.001, 0.0005);
  EXPECT_EQ(zooms[139], zooms[131]);
  double zoom = 4;
  for (int k = 0; k < 5; ++k) zoom -= zoom / 32 + 0.001953125;
  EXPECT_DOUBLE_EQ(zooms[4], zoom);
  // The fade set to 1 after step 1 is exactly 0 after 32 more steps.
  EXPECT_EQ(fades[1], 0.96875);
  EXPECT_EQ(fades[32], 0);
  EXPECT_EQ(fades[139], 0);
  for (size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k], static_cast<double>(k + 1));
}

TEST(ControllerStep, PendingCoinsOnePerStepAndTheScoreCap) {
  GameRun run;
  {
    std::ifstream in(std::string(VD_GAME_BUILD_DIR) + "/sounds/coin.ogg", std::ios::binary);
    ASSERT_TRUE(in.good());
    run.WriteGameFile("sounds/coin.ogg", std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::vector<double> coins, pending, handles, scores;
  ex_input::Val playingName("sound_playing");
  EXPECT_EQ(RunGame(run, 9, [&](int32_t step) {
              coins.push_back(Global(gv::coins));
              pending.push_back(Var(iv::addcoins));
              const ex_input::Ctx ctx{Controller(), Controller()};
              handles.push_back(ex_input::Num(ex_input::Fn(ctx, game::fn::variable_global_get, {playingName})));
              scores.push_back(Builtin(bv::score));
              static constexpr double kScores[] = {0, 10000000, 9999999, 9999998, 12345678.5};
              if (step == 1) SetVar(iv::addcoins, 5);
              if (step < 5) SetBuiltin(bv::score, ARRAY_INDEX_WHOLE, kScores[step]);
            }),
            0);
  EXPECT_EQ(coins, (std::vector<double>{0, 1, 2, 3, 4, 5, 5, 5, 5}));
  EXPECT_EQ(pending, (std::vector<double>{0, 4, 3, 2, 1, 0, 0, 0, 0}));
  // Each coin played the sound anew: a new playing sound in each step.
  for (size_t k = 1; k <= 5; ++k) EXPECT_NE(handles[k], handles[k - 1]) << k;
  EXPECT_EQ(handles[6], handles[5]);
  EXPECT_EQ(scores[1], 9999999);
  EXPECT_EQ(scores[2], 9999999);
  EXPECT_EQ(scores[3], 9999998);
  EXPECT_EQ(scores[4], 9999999);
}

TEST(ControllerStep, GameEndWritesTheThreeOptions) {
  GameRun run;
  run.WriteGameFile("options.ini", "[Display]\nScreenSize=2\nResolution=480\n");
  EXPECT_EQ(RunGame(run, 1, [](int32_t) {}), 0);
  // The INI keeps its keys newest first: a key read from the file moves
  // behind the keys added after it.
  EXPECT_EQ(ReadFileBytes(SavedPath(run, "options.ini")),
            "[Display]\r\nVSync=\"1.000000\"\r\nResolution=\"480.000000\"\r\nScreenSize=\"2.000000\"\r\n");

  GameRun first;
  first.RemoveGameFile("options.ini");
  EXPECT_EQ(RunGame(first, 1, [](int32_t) {}), 0);
  EXPECT_EQ(ReadFileBytes(SavedPath(first, "options.ini")),
            "[Display]\r\nResolution=\"-1.000000\"\r\nVSync=\"0.000000\"\r\nScreenSize=\"4.000000\"\r\n");
}

// A save that fails is told once on the status line; the log names the
// file's full path. The save area here is a file where the game's folder
// should be, which no user, root included, can write into; a folder
// without write permission stands for it where the tests do not run as
// root.
TEST(ControllerStep, AFailedSaveIsToldOnceOnTheStatusLine) {
  const struct {
    const char* name;
    bool rootWrites;
  } cases[] = {{"a file in the folder's place", false}, {"a read-only folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rootWrites && geteuid() == 0) continue;
    GameRun run;
    const std::string folder = run.SaveArea() + "/VozurTobbin";
    if (c.rootWrites) {
      WriteSaved(run, "options.ini", "[Display]\nScreenSize=2\n");
      ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    } else {
      std::ofstream(folder) << "in the way";
    }
    test_support::ConsoleCapture log;
    std::vector<std::string> messages;
    EXPECT_EQ(RunGame(run, 4,
                      [&](int32_t step) {
                        // The options written as at the game's end, twice.
                        if (step <= 2) vdl_Object_obj_persistent_Other_3(Controller(), Controller());
                        messages.push_back(Message());
                      }),
              0);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(messages, (std::vector<std::string>{"", "COULD NOT SAVE OPTIONS.INI", "COULD NOT SAVE OPTIONS.INI",
                                                  "COULD NOT SAVE OPTIONS.INI"}));
    EXPECT_NE(log.text.find("INI file \"" + folder + "/options.ini\" could not be written: "), std::string::npos)
        << log.text;
  }
}

// ------------------------------------------------------------ hotkeys

// One recorded run: keys held (and pressed) per step; the callback after
// each step.
int RunKeys(GameRun& run, const Keys& keys, int32_t steps, const std::function<void(int32_t)>& after,
            const std::string& display = "") {
  return RunGame(run, steps, after, PlaybackArguments(run, keys), -1, display);
}

struct Seen {
  double screensize;
  std::string message;
  bool fullScreen;
};

TEST(ControllerHotkeys, F11StepsThroughTheWindowSizes) {
  const struct {
    const char* name;
    const char* options;
    std::vector<Seen> seen;  // after each press
  } cases[] = {
      {"from 3",
       "[Display]\n",
       {{4, "FULLSCREEN ON", true}, {2, "2X WINDOW", false}, {3, "3X WINDOW", false}, {4, "FULLSCREEN ON", true}}},
      {"from 1", "[Display]\nScreenSize=1\n", {{2, "2X WINDOW", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameRun run;
    run.WriteGameFile("options.ini", c.options);
    Keys keys;
    for (size_t k = 0; k < c.seen.size(); ++k) keys.Hold(2 + 2 * k, kF11, true);
    std::vector<Seen> seen;
    double alarm1 = 0, alarm2 = 0;
    EXPECT_EQ(RunKeys(run, keys, static_cast<int32_t>(2 + 2 * c.seen.size()),
                      [&](int32_t step) {
                        if (step % 2 != 0 || step > static_cast<int32_t>(2 * c.seen.size())) return;
                        seen.push_back({Var(iv::screensize), Message(), g_MainWindow.fullScreen});
                        alarm1 = Builtin(bv::alarm, 1);
                        if (!g_MainWindow.fullScreen) alarm2 = Builtin(bv::alarm, 2);
                      }),
              0);
    ASSERT_EQ(seen.size(), c.seen.size());
    for (size_t k = 0; k < seen.size(); ++k) {
      EXPECT_EQ(seen[k].screensize, c.seen[k].screensize) << k;
      EXPECT_EQ(seen[k].message, c.seen[k].message) << k;
      EXPECT_EQ(seen[k].fullScreen, c.seen[k].fullScreen) << k;
    }
    EXPECT_EQ(alarm1, 60);
    EXPECT_EQ(alarm2, 1) << "the window is sized one step after leaving full screen";
  }
}

TEST(ControllerHotkeys, AltEnterTwiceFromThreeEndsInTheDoubleWindow) {
  GameRun run;
  run.WriteGameFile("options.ini", "[Display]\n");
  Keys keys;
  for (size_t step : {2, 4}) {
    keys.Hold(step, kAlt, true);
    keys.Hold(step, kEnter, true);
  }
  std::vector<Seen> seen;
  EXPECT_EQ(RunKeys(run, keys, 5,
                    [&](int32_t step) {
                      if (step == 2 || step == 4) seen.push_back({Var(iv::screensize), Message(), g_MainWindow.fullScreen});
                      if (step == 5) {
                        // Alarm 2 has set the window to the double size.
                        EXPECT_EQ(g_MainWindow.pendingWidth, 832);
                        EXPECT_EQ(g_MainWindow.pendingHeight, 480);
                      }
                    }),
            0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].screensize, 4);
  EXPECT_EQ(seen[0].message, "FULLSCREEN ON");
  EXPECT_TRUE(seen[0].fullScreen);
  EXPECT_EQ(seen[1].screensize, 2);
  EXPECT_EQ(seen[1].message, "FULLSCREEN OFF");
  EXPECT_FALSE(seen[1].fullScreen);
}

TEST(ControllerHotkeys, AltEFourTimesGoesRoundTheGraphicsLevels) {
  GameRun run;
  StartWindowed(run);
  Keys keys;
  for (size_t step : {2, 4, 6, 8}) {
    keys.Hold(step, kAlt, true);
    keys.Hold(step, kKeyE, true);
  }
  std::vector<double> levels, ports;
  std::vector<std::string> messages;
  EXPECT_EQ(RunKeys(run, keys, 8,
                    [&](int32_t step) {
                      if (step % 2 != 0) return;
                      levels.push_back(Global(gv::effects));
                      messages.push_back(Message());
                      ports.push_back(Builtin(bv::view_hport, 0));
                    }),
            0);
  EXPECT_EQ(levels, (std::vector<double>{-1, 0, 1, 2}));
  EXPECT_EQ(messages, (std::vector<std::string>{"VERY LOW GRAPHICS", "LOW GRAPHICS", "MEDIUM GRAPHICS", "HIGH GRAPHICS"}));
  EXPECT_EQ(ports[0], 240) << "the very low level renders the game picture's size";
}

TEST(ControllerHotkeys, AltFWithAltVInOneStepTogglesOnlyTheSync) {
  GameRun run;
  run.WriteGameFile("options.ini", "[Display]\n");
  Keys keys;
  keys.Hold(2, kAlt, true);
  keys.Hold(2, kKeyF, true);
  keys.Hold(2, kKeyV, true);
  keys.Hold(4, kAlt, true);
  keys.Hold(4, kKeyF, true);
  double vsync = -1, showfps = -1, vsyncShown = -1;
  std::string message;
  double showfpsLater = -1;
  EXPECT_EQ(RunKeys(run, keys, 4,
                    [&](int32_t step) {
                      if (step == 2) {
                        vsync = Var(iv::vsync);
                        showfps = Var(iv::showfps);
                        message = Message();
                        vsyncShown = g_Display.vsync ? 1 : 0;
                      }
                      if (step == 4) showfpsLater = Var(iv::showfps);
                    }),
            0);
  EXPECT_EQ(vsync, 0);
  EXPECT_EQ(vsyncShown, 0);
  EXPECT_EQ(message, "VSYNC OFF");
  EXPECT_EQ(showfps, 0);
  EXPECT_EQ(showfpsLater, 1) << "Alt + F alone shows the counter";
}

TEST(ControllerHotkeys, AltHeldAloneKeepsTheMessageUntilReleased) {
  GameRun run;
  StartWindowed(run);
  Keys keys;
  keys.Hold(2, kAlt, true);
  keys.Hold(2, kKeyV, true);
  for (size_t step = 3; step <= 90; ++step) keys.Hold(step, kAlt);
  keys.Release(91, kAlt);
  keys.At(160);
  std::vector<std::string> messages;
  std::vector<double> alarms;
  EXPECT_EQ(RunKeys(run, keys, 160,
                    [&](int32_t) {
                      messages.push_back(Message());
                      alarms.push_back(Builtin(bv::alarm, 1));
                    }),
            0);
  for (size_t step = 2; step <= 90; ++step) {
    EXPECT_EQ(messages[step - 1], "VSYNC OFF") << step;
    EXPECT_EQ(alarms[step - 1], 60) << step;
  }
  // Held last in step 90: the message goes 60 steps later.
  EXPECT_EQ(messages[148], "VSYNC OFF");
  EXPECT_EQ(messages[149], "");
}

TEST(ControllerHotkeys, AltRStartsAgainWithTheWrittenOptionsAndAltF4Ends) {
  GameRun run;
  run.WriteGameFile("options.ini", "[Display]\nScreenSize=1\n");
  Keys keys;
  keys.Hold(2, kAlt, true);
  keys.Hold(2, kEnter, true);  // full screen
  keys.Hold(3, kAlt, true);
  keys.Hold(3, kKeyE, true);  // very low graphics
  keys.Hold(4, kAlt, true);
  keys.Hold(4, kKeyR, true);
  keys.At(6);
  keys.Hold(7, kAlt, true);
  keys.Hold(7, kKeyF4, true);
  keys.At(9);
  std::vector<double> sizes, levels, inputs;
  GameRun::Options o;
  o.steps = 9;
  o.arguments = PlaybackArguments(run, keys);
  o.after_step = [&](int32_t) {
    sizes.push_back(Var(iv::screensize));
    levels.push_back(Global(gv::effects));
    inputs.push_back(TableHeight());
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_EQ(run.StepsRun(), 7) << "the game ends after the step of Alt + F4";
  EXPECT_EQ(sizes, (std::vector<double>{1, 4, 4, 4, 4, 4, 4}));
  EXPECT_EQ(levels, (std::vector<double>{2, 2, -1, -1, 2, 2, 2})) << "the graphics level is not kept";
  EXPECT_EQ(inputs, (std::vector<double>{2, 2, 2, 2, 2, 2, 2}));
  EXPECT_NE(ReadFileBytes(SavedPath(run, "options.ini")).find("ScreenSize=\"4.000000\""), std::string::npos);
}

TEST(ControllerHotkeys, AltCSaysTheControlsWereResetOnlyWhenTheFileIsGone) {
  const char* const kControls = R"({"input": { "keyboard": {"jump":90},"gamepad": {"jump":32770}}})";
  const struct {
    const char* name;
    bool saved, beside;  // the file in the save area, beside the game
    const char* message;
  } cases[] = {
      {"saved file", true, false, "RESET THE CONTROLS, PLEASE RESTART THE GAME"},
      {"no file", false, false, "RESET THE CONTROLS, PLEASE RESTART THE GAME"},
      {"file beside the game", false, true, "COULD NOT RESET THE CONTROLS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameRun run;
    StartWindowed(run);
    if (c.beside) run.WriteGameFile("controls.dat", kControls);
    Keys keys;
    keys.Hold(3, kAlt, true);
    keys.Hold(3, kKeyC, true);
    std::string message;
    EXPECT_EQ(RunKeys(run, keys, 3,
                      [&](int32_t step) {
                        if (step == 1 && c.saved) WriteSaved(run, "controls.dat", kControls);
                        if (step == 3) message = Message();
                      }),
              0);
    EXPECT_EQ(message, c.message);
    EXPECT_FALSE(FileExists(SavedPath(run, "controls.dat")));
    EXPECT_EQ(FileExists(run.GameFolder() + "/controls.dat"), c.beside);
  }
}

// What the hotkeys say, as the screen shows it: the game in a window of
// the game picture's size on a virtual X display, read back after the
// keys. Each run starts in the menu, whose picture is black but for the
// intro's caption in the middle: the status line is what is lit in the
// window's top part. The frame-rate line stays; a message stays 60 steps.
struct LitBox {
  int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};
LitBox LitInTopPart(const std::vector<uint32_t>& screen, int32_t w, int32_t h) {
  LitBox b;
  for (int32_t y = 0; y < h / 3; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if ((screen[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == 0) continue;
      ++b.count;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  return b;
}

TEST(ControllerHotkeys, TheStatusLineShowsOnTheScreen) {
  test_support::XDisplay x(832, 480);
  ASSERT_FALSE(x.Name().empty()) << x.Error();
  const struct {
    const char* name;
    std::vector<int32_t> keys;  // held in step 2
    int32_t seenAt;             // the step after which the screen is read
    const char* message;
  } cases[] = {
      {"the frame-rate line", {kAlt, kKeyF}, 4, ""},
      {"vertical sync", {kAlt, kKeyV}, 4, "VSYNC OFF"},
      {"the graphics level", {kAlt, kKeyE}, 4, "VERY LOW GRAPHICS"},
      // The window is sized one step after the key, and the display reset
      // ten frames after that.
      {"the window size", {kF11}, 16, "2X WINDOW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameRun run;
    StartWindowed(run);
    Keys keys;
    for (int32_t key : c.keys) keys.Hold(2, key, true);
    keys.At(size_t(c.seenAt));
    std::vector<uint32_t> before, after;
    std::string message;
    EXPECT_EQ(RunKeys(run, keys, c.seenAt,
                      [&](int32_t step) {
                        if (step == 1) before = x.Screen();
                        if (step == c.seenAt) {
                          after = x.Screen();
                          message = Message();
                        }
                      },
                      x.Name()),
              0);
    EXPECT_EQ(message, c.message);
    ASSERT_EQ(after.size(), size_t(832 * 480));
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(LitInTopPart(before, 832, 480).count, 0) << "nothing in the window's top part before the key";
    const LitBox line = LitInTopPart(after, 832, 480);
    EXPECT_GT(line.count, 40);
    // One line of the game's font (8 pixels high at 1x in the 416 x 240
    // window, 16 at 2x), left-aligned at 1/60 of the window's width.
    EXPECT_LE(line.bottom - line.top, 20);
    EXPECT_LT(line.left, 832 / 2);
  }
}

// Alt + F4 right after Alt + E (the very low and the low level set the
// window and port up again) still ends the game after its step, with the
// options file written.
TEST(ControllerHotkeys, AltF4EndsTheGameAfterAltE) {
  for (int32_t presses : {1, 2}) {
    SCOPED_TRACE(presses);
    GameRun run;
    StartWindowed(run);
    Keys keys;
    for (int32_t k = 0; k < presses; ++k) {
      keys.Hold(size_t(2 + 2 * k), kAlt, true);
      keys.Hold(size_t(2 + 2 * k), kKeyE, true);
    }
    const size_t quitAt = size_t(2 + 2 * presses);
    keys.Hold(quitAt, kAlt, true);
    keys.Hold(quitAt, kKeyF4, true);
    keys.At(quitAt + 3);
    double level = 0;
    EXPECT_EQ(RunKeys(run, keys, int32_t(quitAt + 3), [&](int32_t) { level = Global(gv::effects); }), 0);
    EXPECT_EQ(run.StepsRun(), int32_t(quitAt));
    EXPECT_EQ(level, presses == 1 ? -1 : 0);
    EXPECT_NE(ReadFileBytes(SavedPath(run, "options.ini")).find("ScreenSize=\"1.000000\""), std::string::npos);
  }
}

}  // namespace
}  // namespace controller_test
