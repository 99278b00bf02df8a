// The link record, its binding by the loader, the frame discipline of the
// compiled code's helpers and the game-run fixture on the real image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "core/builtin_registry.h"
#include "core/error_report.h"
#include "core/variables.h"
#include "data/game_data.h"
#include "data/room.h"
#include "framework/framework.h"
#include "framework/game_link.h"
#include "game_constants.h"
#include "run/room_run.h"
#include "run/runner_error.h"
#include "support/console_capture.h"
#include "support/game_run.h"

namespace game_link_test {

namespace {

using test_support::GameRun;

// Pairs of positions in the link record's variable table, an instance name's first and the
// global's it shares second. In {262, 31} entries 262 and 31 are one and the same record, which
// carries the global's position, 31, as its id.
constexpr int32_t kShared[][2] = {{262, 31}, {263, 32}, {264, 33}, {284, 10}, {290, 12}, {306, 36}, {372, 41}};

// Looks at the record as GameLink_Fill gives it, without a run: ids are still table positions or
// placeholders here, while the next test expects the ids a load binds.
TEST(GameLink, TheRecordHoldsTheImageTheCountsAndTheTables) {
  SGameLink link{};
  GameLink_Fill(&link);
  std::ifstream in(VD_GAME_BUILD_DIR "/image/data.win", std::ios::binary | std::ios::ate);
  ASSERT_TRUE(in);
  // The stream was opened at its end, so the read position is the file's size.
  EXPECT_EQ(link.imageSize, static_cast<uint32_t>(in.tellg()));
  ASSERT_NE(link.image, nullptr);
  EXPECT_EQ(std::memcmp(link.image, "FORM", 4), 0);
  uint32_t rest = 0;
  std::memcpy(&rest, link.image + 4, 4);
  // The number after the "FORM" tag counts what follows the 8-byte header, hence the whole size
  // less 8.
  EXPECT_EQ(rest, link.imageSize - 8);
  EXPECT_EQ(link.globalNameCount, 451);
  EXPECT_EQ(link.instanceNameCount, 451);
  EXPECT_EQ(link.codeCount, 980);
  // The record holds the address of the list head, not its present value, so frames pushed later
  // are seen through it too.
  EXPECT_EQ(link.frameHead, &g_ScriptFrameHead);

  int32_t count = 0;
  // A set of pointers, so entries that share a record fall together: 518 entries less the 7 pairs
  // of kShared leave 511. The table ends at a null pointer, which is not counted.
  std::set<const SVariableRef*> records;
  while (link.variableRefs[count] != nullptr) records.insert(link.variableRefs[count++]);
  EXPECT_EQ(count, 518);
  EXPECT_EQ(records.size(), 511u);
  for (const auto& [instance, global] : kShared) {
    EXPECT_EQ(link.variableRefs[instance], link.variableRefs[global]) << instance;
    EXPECT_EQ(link.variableRefs[instance]->id, global);
  }
  EXPECT_STREQ(link.variableRefs[0]->name, "strength");
  EXPECT_EQ(link.variableRefs[63]->id, 63);
  EXPECT_STREQ(link.variableRefs[66]->name, "wall_surf");
  EXPECT_EQ(link.variableRefs[450]->id, 450);
  // The 67 entries past the instance names (451 to 517) have no position of their own to carry and
  // start at -1.
  for (int32_t k = 451; k < 518; ++k) EXPECT_EQ(link.variableRefs[k]->id, -1) << link.variableRefs[k]->name;
  EXPECT_STREQ(link.variableRefs[450]->name, "kick_heard");
  EXPECT_STREQ(link.variableRefs[451]->name, "view_wview");
  EXPECT_STREQ(link.variableRefs[517]->name, "_gpcodes_array");

  count = 0;
  while (link.functionRefs[count] != nullptr) EXPECT_EQ(link.functionRefs[count++]->id, 0);
  EXPECT_EQ(count, 277);
  EXPECT_STREQ(link.functionRefs[0]->name, "surface_exists");
  EXPECT_STREQ(link.functionRefs[256]->name, "string_insert");
  EXPECT_EQ(link.codeEntries[0].name, std::string("vdl_Script_") + "scr_z_fix");
}

TEST(GameLink, TheLoaderBindsTheReferencesByName) {
  GameRun run;
  GameRun::Options o;
  // The checks sit in the step callback; without this flag a run that never reached a step would
  // pass with nothing checked.
  bool checked = false;
  o.after_step = [&](int32_t) {
    checked = true;
    // A built-in's name must be bound to the built-in's index, wherever it stands in the table.
    // Other names are checked only below kInstanceNameCount, where the id must be the one
    // registered for the name, from 100000 up.
    for (int32_t k = 0; k < game::kVariableRefCount; ++k) {
      const SVariableRef* ref = g_GameVariableRefs[k];
      const int32_t builtin = Variable_BuiltIn_Find(ref->name);
      if (builtin >= 0) {
        EXPECT_EQ(ref->id, builtin) << ref->name;
      } else if (k < game::kInstanceNameCount) {
        EXPECT_EQ(ref->id, Variable_FindIdByName(ref->name)) << ref->name;
        EXPECT_GE(ref->id, 100000) << ref->name;
      }
    }
    // An instance variable named as a global is bound with the global.
    for (const auto& [instance, global] : kShared) EXPECT_EQ(g_GameVariableRefs[instance]->id, g_GameVariableRefs[global]->id);
    // Its own instance slot is still its position.
    EXPECT_EQ(game::iv::postchange, 262);
    EXPECT_EQ(game::gv::postchange, 31);
    for (int32_t k = 0; k < game::kFunctionRefCount; ++k) {
      const SFunctionRef* ref = g_GameFunctionRefs[k];
      int32_t id = -1;
      // Whatever a failed lookup leaves in id, a name that does not resolve is expected to be
      // bound as -1.
      if (!Function_ResolveName(ref->name, &id)) id = -1;
      EXPECT_EQ(ref->id, id) << ref->name;
    }
    // The Lua extension's functions bind to their extension call ids (no
    // built-in has these names).
    EXPECT_GE(g_GameFunctionRefs[game::fn::lua_state_create]->id, 500000);
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_TRUE(checked);
}

// ---------------------------------------------------------------------------
// Frames

int32_t s_depth = 0;

// Counts the frames by walking from the head through `previous`, its own included, and then leaves
// by one of two returns, so that the caller can check the pop on both ways out.
int32_t Inner(bool leave_early) {
  VD_FRAME("inner");
  VD_LINE(1);
  s_depth = 0;
  for (SScriptFrame* f = g_ScriptFrameHead; f != nullptr; f = f->previous) ++s_depth;
  if (leave_early) return 1;
  VD_LINE(2);
  return 2;
}

TEST(GameLink, AFrameIsPushedAndPoppedOnEveryWayOut) {
  // A frame left over from elsewhere would spoil the count below: the depth would be 3 instead of
  // 2.
  ASSERT_EQ(g_ScriptFrameHead, nullptr);
  {
    // The braces bound this frame's life, so its pop can be checked right after them.
    VD_FRAME("outer");
    EXPECT_STREQ(g_ScriptFrameHead->name, "outer");
    EXPECT_EQ(Inner(true), 1);
    EXPECT_EQ(s_depth, 2);
    EXPECT_STREQ(g_ScriptFrameHead->name, "outer");
    EXPECT_EQ(Inner(false), 2);
    EXPECT_STREQ(g_ScriptFrameHead->name, "outer");
  }
  EXPECT_EQ(g_ScriptFrameHead, nullptr);
}

// Three rows of the code table, given bodies for the length of one run: each
// calls the next through the table, the last raises a run-time error.
SValue* Body(int32_t row, int32_t line, CInstance* self, CInstance* other, SValue* result) {
  // The frame takes the row's name from the table, the same name the test later looks for in the
  // error report.
  VD_FRAME(g_GameCodeEntries[row].name);
  VD_LINE(line);
  // The last row must not call on: row 3 keeps the game's own script.
  if (row == 2) {
    Runtime_Error("three deep");
    return result;
  }
  return game::CallScript(row + 1, self, other, result, {});
}
// A script's signature has no room for a row number, so each wrapper fixes its row and a line of
// its own (4, 5, 6) by which the report can tell the frames apart.
SValue* Row0(CInstance* s, CInstance* o, SValue* r, int, SValue**) { return Body(0, 4, s, o, r); }
SValue* Row1(CInstance* s, CInstance* o, SValue* r, int, SValue**) { return Body(1, 5, s, o, r); }
SValue* Row2(CInstance* s, CInstance* o, SValue* r, int, SValue**) { return Body(2, 6, s, o, r); }

TEST(GameLink, ARunTimeErrorThreeScriptsDeepNamesTheFramesInOrder) {
  GameRun run;
  GameRun::Options o;
  std::string report;
  o.after_step = [&](int32_t) {
    // The table is global and outlives the run, so the three rows are kept here and put back
    // before the callback returns.
    SCodeEntry saved[3];
    std::memcpy(saved, g_GameCodeEntries, sizeof saved);
    g_GameCodeEntries[0].function = CodeEntry_FromScript(&Row0);
    g_GameCodeEntries[1].function = CodeEntry_FromScript(&Row1);
    g_GameCodeEntries[2].function = CodeEntry_FromScript(&Row2);
    SValue result{};
    result.kind = VALUE_UNDEFINED;
    CInstance* self = GameRun::Instances(game::obj::obj_persistent).at(0);
    game::CallScript(0, self, self, &result, {});
    std::memcpy(g_GameCodeEntries, saved, sizeof saved);
    // The error must leave no frame behind, although it was raised three frames down.
    EXPECT_EQ(g_ScriptFrameHead, nullptr);
    if (g_RunnerError.errorLast != nullptr) report = g_RunnerError.errorLast;
  };
  run.Run(o);
  // Only the function fields were replaced, so these are the names the frames were pushed with.
  const std::string row0 = g_GameCodeEntries[0].name, row1 = g_GameCodeEntries[1].name,
                    row2 = g_GameCodeEntries[2].name;
  const size_t c = report.find("called from - " + row2 + " (line 6)\n");
  const size_t b = report.find("called from - " + row1 + " (line 5)\n");
  const size_t a = report.find("called from - " + row0 + " (line 4)\n");
  // These must stop the test: npos is the largest size_t, so a missing outer frame would still
  // pass as coming last.
  ASSERT_NE(c, std::string::npos) << report;
  ASSERT_NE(b, std::string::npos) << report;
  ASSERT_NE(a, std::string::npos) << report;
  // The report goes from the frame that raised the error outwards: row 2, row 1, row 0.
  EXPECT_LT(c, b);
  EXPECT_LT(b, a);
  EXPECT_NE(report.find("three deep"), std::string::npos);
}

TEST(GameLink, UnlinkedRowsRunNothingReportOnceAndADirectCallGivesZero) {
  // wrap's row, unlinked for the test.
  SCodeEntry& wrap = g_GameCodeEntries[game::code::wrap];
  // Kept to be put back after the run, since later tests use the same table.
  const CodeEventFunction linked = wrap.function;
  wrap.function = nullptr;
  GameRun run;
  GameRun::Options o;
  o.steps = 3;
  // Set up before the run, so that lines logged while the image loads are caught too.
  test_support::ConsoleCapture log(g_RunnerLog);
  std::vector<double> called;
  o.after_step = [&](int32_t step) {
    // Of the three steps only the second and third call the row, which gives the two zeros
    // expected below.
    if (step < 2) return;
    SValue result{};
    result.kind = VALUE_UNDEFINED;
    CInstance* self = GameRun::Instances(game::obj::obj_persistent).at(0);
    game::CallScript(game::code::wrap, self, self, &result, {});
    called.push_back(GameRun::Real(&result));
  };
  EXPECT_EQ(run.Run(o), 0);
  wrap.function = linked;
  EXPECT_EQ(run.StepsRun(), 3);
  EXPECT_EQ(called, (std::vector<double>{0.0, 0.0}));
  const std::string row = "code entry vdl_Script_wrap is not linked\n";
  const size_t first = log.text.find(row);
  ASSERT_NE(first, std::string::npos) << log.text;
  // Searching on from one past the first find shows any second report, though the row was called
  // at least twice.
  EXPECT_EQ(log.text.find(row, first + 1), std::string::npos) << "reported once";
}

// ---------------------------------------------------------------------------
// The fixture

TEST(GameRunFixture, TheImageLoadsEmbeddedAndFromAFileNamedWithGame) {
  for (bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "-game" : "embedded");
    GameRun run;
    GameRun::Options o;
    o.from_file = from_file;
    std::string file;
    int32_t room = -1, rooms = 0;
    uint32_t size = 0;
    o.after_step = [&](int32_t) {
      // A std::string must not be made from a null pointer, so a missing name becomes an empty
      // text.
      file = g_GameData.fileName != nullptr ? g_GameData.fileName : "";
      room = Run_RoomIndex;
      rooms = Room_Count();
      size = g_GameData.imageSize;
    };
    EXPECT_EQ(run.Run(o), 0);
    // The controller's Game Start leaves rm_init for the next room.
    EXPECT_EQ(room, game::rm::rm_menu);
    EXPECT_EQ(rooms, 9);
    EXPECT_EQ(size, GameLink_ImageSize());
    if (from_file) {
      EXPECT_EQ(file, run.GameFolder() + "/data.win");
    } else {
      EXPECT_EQ(file.find(run.GameFolder()), std::string::npos) << "the program's own path";
    }
  }
}

TEST(GameRunFixture, StartsInAChosenRoomAndPassesTestModeWords) {
  GameRun run;
  // The test start names this level, and one whose info file is missing is refused, so the file
  // has to be there before the run.
  run.WriteGameFile("levels/meadow/info.ztnfo", "[info]\nrooms=1\n");
  GameRun::Options o;
  o.room = game::rm::fv2;
  o.steps = 2;
  o.arguments = {"test", "meadow", "0", "0"};
  std::vector<int32_t> rooms;
  size_t managers = 0;
  o.after_step = [&](int32_t) {
    rooms.push_back(Run_RoomIndex);
    managers = GameRun::Instances(game::obj::obj_level_manager).size();
  };
  EXPECT_EQ(run.Run(o), 0);
  // One entry a step: the game stays in the chosen room, where a plain start would have gone on to
  // rm_menu.
  EXPECT_EQ(rooms, (std::vector<int32_t>{game::rm::fv2, game::rm::fv2}));
  EXPECT_EQ(managers, 1u);
  EXPECT_NE(run.CommandLine().find(" test meadow 0 0"), std::string::npos);
  std::ifstream info(run.GameFolder() + "/levels/meadow/info.ztnfo");
  EXPECT_TRUE(info.good());
}

TEST(GameRunFixture, GamedataDumpListsTheImage) {
  const std::string command = std::string(VD_GAMEDATA_DUMP) + " " VD_GAME_BUILD_DIR "/image/data.win";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buffer[4096];
  // Reads until the pipe ends, before anything is searched: a line may be split between two reads,
  // and a dump cut off early could not finish its writing.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(p), 0);
  for (const char* line : {"chunk GEN8", "game name \"VozurTobbin\"", "chunk EXTN", "chunk SHDR", "chunk ROOM",
                           "\"fv2_2\"", "script 149 @", "\"wrap\" code 149", "chunk TXTR"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace game_link_test
