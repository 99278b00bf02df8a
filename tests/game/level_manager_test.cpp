// The level manager's set-up of a level room (walls from the solid layer,
// the hero placed by a checkpoint or an arrival, what the previous room
// handed on), its music and the switch timer, checkpoints, the heads-up
// display's slide and hop, and the creation codes of the built-in levels,
// on the real image in test mode and in the real level rooms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/console.h"
#include "core/instance_lists.h"
#include "data/room.h"
#include "game/input_support.h"
#include "game/level_support.h"
#include "run/room_run.h"
#include "run/runner_error.h"
#include "support/registry_call.h"

namespace level_manager_test {

namespace {

using namespace level_test;
using input_test::DebugLines;
namespace obj = game::obj;
namespace iv = game::iv;
namespace gv = game::gv;
namespace bv = game::bv;

void RoomStart(CInstance* m) { vdl_Object_obj_level_manager_Other_4(m, m); }

bool Logged(const DebugLines& lines, const std::string& text) {
  for (const std::string& line : lines.Text())
    if (line == text) return true;
  return false;
}

// A level of one 427 by 240 room whose layout names the built-in solid
// tileset, with two solid tiles on the ground.
void GroundLevel(LevelWriter& level, std::vector<test_support::LevelObjectRecord> objects = {}) {
  level.Room(0, 427, 240, {"fv_solid"});
  level.Tiles(0, {{"0", 0, 224, 0, 16, 8}, {"0", 16, 224, 0, 16, 8}, {"0", 32, 208, 0, 16, 12}});
  level.Objects(0, 0, objects);
}

// ---- the wall pass

TEST(LevelSetUp, ALoadedLevelIsWalledOnceAndPlaysNoMusic) {
  GameRun run;
  LevelWriter level(run, "ground");
  GroundLevel(level);
  DebugLines lines;
  bool checked = false;
  EXPECT_EQ(RunLevel(run, level, 12,
                     [&](int32_t step) {
                       if (step != 6) return;
                       checked = true;
                       EXPECT_EQ(Run_CurrentRoom->m_width, 427);
                       EXPECT_EQ(GameRun::Instances(obj::obj_solid).size(), 2u);
                       CInstance* m = Manager();
                       ASSERT_NE(m, nullptr);
                       EXPECT_NE(Value_Kind(game::Slot(m, iv::levelmusic)), VALUE_STRING);
                       EXPECT_EQ(MusicPlaying(), "");
                       // The room's own hero and no checkpoint: the opening spotlight.
                       EXPECT_EQ(GameRun::Instances(obj::obj_spotlight).size(), 1u);
                     }),
            0);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(Logged(lines, "ok at least this works"));
}

// The level manager of fv2 in the room's first step, its tiles of depth 8
// taken away and the room 427 pixels wide (27 by 15 cells), for a wall pass
// of the test's own tiles.
void InBare427PixelRoom(const std::function<void(CInstance* manager)>& body) {
  GameRun run;
  bool checked = false;
  RunRoom(run, game::rm::fv2, 1, [&](int32_t) {
    checked = true;
    CInstance* m = Manager();
    ASSERT_NE(m, nullptr);
    CallRegistered("tile_layer_delete", {MakeReal(8)});
    SetBuiltin(m, bv::room_width, 427);
    body(m);
  });
  EXPECT_TRUE(checked);
}

TEST(LevelSetUp, TheWallPassCoversEveryCellOfThe427PixelRoom) {
  InBare427PixelRoom([](CInstance* m) {
    struct Placed {
      double background, left, top, size, x, y, depth;
    };
    const Placed tiles[] = {
        {game::bg::pipes, 0, 0, 16, 416, 96, 8},      // the partial 27th column
        {game::bg::fv_solid, 0, 16, 16, 32, 112, 8},  // a plain full wall
        {game::bg::fv_solid, 0, 16, 32, 64, 128, 8},  // a 32 by 32 tile over four cells
        {game::bg::fv_solid, 0, 16, 16, 160, 128, 12},  // decoration: nothing
    };
    for (const Placed& t : tiles)
      CallRegistered("tile_add", {MakeReal(t.background), MakeReal(t.left), MakeReal(t.top), MakeReal(t.size),
                                  MakeReal(t.size), MakeReal(t.x), MakeReal(t.y), MakeReal(t.depth)});
    const int32_t mark = LastId();
    DebugLines lines;
    RoomStart(m);
    std::set<std::tuple<int32_t, float, float>> made;
    for (int32_t kind : {obj::obj_solid, obj::obj_semisolid, obj::obj_slope_r, obj::obj_slope_l})
      for (CInstance* i : Since(mark, kind)) made.insert({kind, i->x, i->y});
    // The 32 by 32 tile: each cell its own part of the tile set (full wall,
    // platform, full wall, nothing) at its own place.
    const std::set<std::tuple<int32_t, float, float>> expected = {{obj::obj_solid, 416, 96},
                                                                  {obj::obj_solid, 32, 112},
                                                                  {obj::obj_solid, 64, 128},
                                                                  {obj::obj_semisolid, 80, 128},
                                                                  {obj::obj_solid, 64, 144}};
    EXPECT_EQ(made, expected);
    EXPECT_EQ(Var(m, iv::i), 26);  // columns 0 to 26
    EXPECT_EQ(Var(m, iv::j), 14);
    EXPECT_FALSE(Logged(lines, "ok at least this works"));
  });
}

// The wall pass writes a line per cell only while the debug output is asked
// for: a player's room start writes none. The 427 by 240 room has 27 by 15
// cells.
TEST(LevelSetUp, TheWallPassLinesOnlyWithTheDebugOutput) {
  InBare427PixelRoom([](CInstance* m) {
    const bool shown = g_ConsoleSettings.showRunnerLog;
    for (const bool debugOutput : {false, true}) {
      SCOPED_TRACE(debugOutput);
      DebugLines lines;
      g_ConsoleSettings.showRunnerLog = debugOutput;
      RoomStart(m);
      g_ConsoleSettings.showRunnerLog = shown;
      const std::vector<std::string> text = lines.Text();
      EXPECT_EQ(std::count(text.begin(), text.end(), "ok at least this works"), debugOutput ? 27 * 15 : 0);
    }
  });
}

// ---- where the hero starts

struct StartCase {
  const char* name;
  bool checkpoint;    // check_obj names the placed checkpoint
  double missing;     // check_obj names no instance (0: not used)
  double postchange;  // -1: no arrival
  // expected
  std::vector<std::pair<float, float>> heroes, warps;
  bool activated, spotlight, ohNo;
};

TEST(LevelSetUp, CheckpointArrivalAndSpotlight) {
  const StartCase cases[] = {
      {"ordinary start", false, 0, -1, {{96, 96}}, {}, false, true, false},
      {"at the checkpoint", true, 0, -1, {{168, 160}}, {}, true, false, false},
      {"the arrival beats the checkpoint", true, 0, 0, {{300, 100}}, {}, true, false, false},
      {"out of a pipe", false, 0, 1, {}, {{300, 100}}, false, false, false},
      {"another arrival value places nobody", false, 0, 2, {}, {}, false, false, false},
      {"a checkpoint gone", false, 999999, -1, {{96, 96}}, {}, false, false, true},
  };
  GameRun run;
  LevelWriter level(run, "start");
  GroundLevel(level);
  bool checked = false;
  RunLevel(run, level, 2, [&](int32_t step) {
    if (step != 2) return;
    checked = true;
    for (const StartCase& c : cases) {
      SCOPED_TRACE(c.name);
      for (int32_t kind : {obj::obj_player, obj::obj_player_warp, obj::obj_spotlight})
        for (CInstance* i : GameRun::Instances(kind)) Remove(i);
      Make(obj::obj_player, 96, 96);
      CInstance* checkpoint = Make(obj::obj_checkpoint, 200, 176);
      CInstance* m = Manager();
      SetGlobal(gv::check_room, Builtin(m, bv::room));
      SetGlobal(gv::check_obj, c.checkpoint ? checkpoint->id : c.missing);
      SetGlobal(gv::postchange, c.postchange);
      SetGlobal(gv::postx, 300);
      SetGlobal(gv::posty, 100);
      DebugLines lines;
      RoomStart(m);
      auto places = [](int32_t kind) {
        std::vector<std::pair<float, float>> found;
        for (CInstance* i : GameRun::Instances(kind))
          if (i->m_marked == 0) found.emplace_back(i->x, i->y);
        return found;
      };
      EXPECT_EQ(places(obj::obj_player), c.heroes);
      EXPECT_EQ(places(obj::obj_player_warp), c.warps);
      EXPECT_EQ(Var(checkpoint, iv::activated), c.activated ? 1 : 0);
      EXPECT_EQ(!GameRun::Instances(obj::obj_spotlight).empty(), c.spotlight);
      EXPECT_EQ(Logged(lines, "oh no"), c.ohNo);
      EXPECT_EQ(Global(gv::postchange), -1);
      Remove(checkpoint);
    }
  });
  EXPECT_TRUE(checked);
}

// ---- what the previous room handed on

TEST(LevelSetUp, CompanionCarriedItemSwitchTimeAndInvincibility) {
  GameRun run;
  LevelWriter level(run, "handover");
  GroundLevel(level);
  bool checked = false;
  RunLevel(run, level, 2, [&](int32_t step) {
    if (step != 2) return;
    checked = true;
    CInstance* m = Manager();
    SetGlobal(gv::check_obj, 0);
    SetGlobal(gv::postchange, -1);
    const double kNone = -4, sprite = game::spr::spr_shell_green;
    {
      SCOPED_TRACE("the companion and a carried item: only the companion");
      SetGlobal(gv::draxle, 1);
      SetGlobal(gv::carrieditem, obj::obj_shell);
      const int32_t mark = LastId();
      RoomStart(m);
      const std::vector<CInstance*> companions = Since(mark, obj::obj_draxle);
      ASSERT_EQ(companions.size(), 1u);
      EXPECT_EQ(companions[0]->x, m->x);
      EXPECT_EQ(companions[0]->y, m->y);
      EXPECT_TRUE(Since(mark, obj::obj_shell).empty());
      // The companion takes the item into its mouth.
      EXPECT_EQ(Var(companions[0], iv::mouthholder), obj::obj_shell);
      EXPECT_EQ(Global(gv::carrieditem), kNone);
    }
    {
      SCOPED_TRACE("a carried item with its sprite");
      SetGlobal(gv::draxle, 0);
      SetGlobal(gv::carrieditem, obj::obj_shell);
      SetGlobal(gv::carriedsprite, sprite);
      CInstance* hero = GameRun::Instances(obj::obj_player).at(0);
      SetVar(hero, iv::holding, 0);
      const int32_t mark = LastId();
      RoomStart(m);
      const std::vector<CInstance*> items = Since(mark, obj::obj_shell);
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0]->x, m->x);
      EXPECT_EQ(Var(items[0], iv::held), 1);
      EXPECT_EQ(items[0]->sprite_index, sprite);
      EXPECT_EQ(Var(hero, iv::holding), 1);
      EXPECT_EQ(Global(gv::carrieditem), kNone);
      EXPECT_EQ(Global(gv::carriedsprite), kNone);
      EXPECT_EQ(Var(m, iv::inst), items[0]->id);
    }
    // The switch effect and the invincibility run at least 30 more steps.
    const struct {
      double carried, left;
    } times[] = {{12, 30}, {700, 700}, {30, 30}};
    for (const auto& t : times) {
      SCOPED_TRACE("carried time " + std::to_string(t.carried));
      SetVar(m, iv::toggleton, 0);
      SetGlobal(gv::togglet, t.carried);
      SetGlobal(gv::glimmerkin, t.carried);
      const int32_t mark = LastId();
      RoomStart(m);
      EXPECT_EQ(Var(m, iv::toggleton), 1);
      EXPECT_EQ(Builtin(m, bv::alarm, 7), t.left);
      // The invincibility made after the switch effect stops the switch
      // music for its own.
      EXPECT_EQ(MusicPlaying(), "invincibility");
      EXPECT_EQ(Global(gv::togglet), 0);
      const std::vector<CInstance*> stars = Since(mark, obj::obj_invincibility);
      ASSERT_EQ(stars.size(), 1u);
      EXPECT_EQ(Builtin(stars[0], bv::alarm, 0), t.left);
      EXPECT_EQ(Global(gv::glimmerkin), 0);
      for (CInstance* s : stars) Remove(s);
    }
  });
  EXPECT_TRUE(checked);
}

// A checkpoint in another room: the room is left at once, and the carried
// item and the switch time reach the checkpoint's room.
TEST(LevelSetUp, ACheckpointInAnotherRoomKeepsTheCarriedItem) {
  GameRun run;
  LevelWriter level(run, "away");
  GroundLevel(level);
  CopySounds(run);
  GameRun::Options o;
  o.from_file = true;
  o.arguments = level.TestMode(0, 0);
  o.steps = 12;
  bool asked = false, arrived = false;
  // The hand-over does not depend on the item's kind: an object without
  // events of its own, which the room does not hold, stands in for a
  // holdable.
  const int32_t item = obj::obj_endmarker;
  o.after_step = [&](int32_t) {
    if (!asked && Run_RoomIndex == game::rm::rm_loadedlevel) {
      asked = true;
      SetGlobal(gv::check_room, game::rm::fv2);
      SetGlobal(gv::check_obj, 999999);
      SetGlobal(gv::carrieditem, item);
      SetGlobal(gv::togglet, 100);
      SetGlobal(gv::postchange, 0);
      CallRegistered("room_goto", {MakeReal(game::rm::rm_loadedlevel)});
      return;
    }
    if (!asked || arrived || Run_RoomIndex != game::rm::fv2) return;
    arrived = true;
    const std::vector<CInstance*> items = All(item);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Var(items[0], iv::held), 1);
    CInstance* m = Manager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Var(m, iv::toggleton), 1);
    EXPECT_EQ(Global(gv::carrieditem), -4);
    EXPECT_EQ(Global(gv::togglet), 0);
    // The arrival place belonged to the room that was left.
    EXPECT_EQ(Global(gv::postchange), -1);
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_TRUE(arrived);
}

// ---- checkpoints

TEST(Checkpoint, HealsOnceRemembersTheLastAndARestoredOneGivesNothing) {
  GameRun run;
  LevelWriter level(run, "checkpoints");
  GroundLevel(level, {{"obj_checkpoint", 160, 208, {}}, {"obj_checkpoint", 320, 208, {}}});
  std::vector<CInstance*> posts;
  CInstance* hero = nullptr;
  size_t leaves = 0;
  // Each row: where the hero stands before the step, the health it has.
  struct Row {
    int32_t post;  // -1: away from both
    double healthBefore, healthAfter;
    int32_t remembered;  // the post check_obj names afterwards, -1 none
    size_t newLeaves;
  };
  const Row rows[] = {
      {0, 1, 2, 0, 16},   // the first touch heals one point
      {0, 2, 2, 0, 0},    // touching it again gives nothing
      {-1, 2, 2, 0, 0},
      {1, 3, 3, 1, 16},   // never above 3; the second replaces the first
  };
  int32_t row = -1;
  bool done = false;
  RunLevel(run, level, 12, [&](int32_t step) {
    if (done) return;
    if (step == 1) {
      posts = GameRun::Instances(obj::obj_checkpoint);
      ASSERT_EQ(posts.size(), 2u);
      std::sort(posts.begin(), posts.end(), [](CInstance* a, CInstance* b) { return a->x < b->x; });
      EXPECT_EQ(GameRun::Instances(obj::obj_checkpoint_front).size(), 2u);
      for (CInstance* front : GameRun::Instances(obj::obj_checkpoint_front)) EXPECT_EQ(front->image_speed, 0);
      for (CInstance* p : posts) {
        EXPECT_EQ(Var(p, iv::activated), 0);
        EXPECT_EQ(p->image_index, 1);
        EXPECT_EQ(Var(p, iv::z), -12);
      }
      hero = GameRun::Instances(obj::obj_player).at(0);
      SetGlobal(gv::check_obj, 0);
    } else if (row >= 0) {
      const Row& r = rows[row];
      SCOPED_TRACE("row " + std::to_string(row));
      EXPECT_EQ(Builtin(hero, bv::health), r.healthAfter);
      if (r.remembered >= 0) {
        EXPECT_EQ(Global(gv::check_obj), posts[r.remembered]->id);
        EXPECT_EQ(Global(gv::check_room), game::rm::rm_loadedlevel);
      }
      const size_t now = GameRun::Instances(obj::obj_leaf).size();
      EXPECT_EQ(now - leaves, r.newLeaves);
      leaves = now;
    }
    if (++row == static_cast<int32_t>(std::size(rows))) {
      done = true;
      return;
    }
    const Row& r = rows[row];
    const double x = r.post >= 0 ? posts[r.post]->x : 240;
    SetBuiltin(hero, bv::x, x);
    SetBuiltin(hero, bv::y, 200);
    SetBuiltin(hero, bv::health, r.healthBefore);
  });
  EXPECT_TRUE(done);
}

TEST(Checkpoint, ARestartPutsTheHeroThereWithTheTapeGone) {
  GameRun run;
  LevelWriter level(run, "restart");
  GroundLevel(level);
  bool checked = false;
  RunLevel(run, level, 3, [&](int32_t step) {
    if (step != 2) return;
    checked = true;
    CInstance* post = Make(obj::obj_checkpoint, 200, 208);
    CInstance* m = Manager();
    SetGlobal(gv::check_room, game::rm::rm_loadedlevel);
    SetGlobal(gv::check_obj, post->id);
    SetGlobal(gv::postchange, -1);
    RoomStart(m);
    EXPECT_EQ(Var(post, iv::activated), 1);
    CInstance* hero = GameRun::Instances(obj::obj_player).at(0);
    EXPECT_EQ(hero->x, 168);
    EXPECT_EQ(hero->y, 192);
    // Touching it: no heal, no sparkles.
    SetBuiltin(hero, bv::health, 1);
    SetBuiltin(hero, bv::x, 200);
    const size_t leaves = GameRun::Instances(obj::obj_leaf).size();
    vdl_Object_obj_checkpoint_Collision_25(post, hero);
    EXPECT_EQ(Builtin(hero, bv::health), 1);
    EXPECT_EQ(GameRun::Instances(obj::obj_leaf).size(), leaves);
  });
  EXPECT_TRUE(checked);
}

// A user level's objects are made anew by its loader at every start of the
// room, under new instance ids: the checkpoint touched before a death is
// still the one the hero comes back to.
TEST(Checkpoint, AUserLevelsCheckpointBringsTheHeroBackAfterARestart) {
  GameRun run;
  LevelWriter level(run, "comeback");
  GroundLevel(level, {{"obj_checkpoint", 120, 224, {}}, {"obj_checkpoint", 200, 224, {}}});
  DebugLines lines;
  int32_t restarted = -1;
  std::vector<std::pair<float, float>> heroes;
  double activated[2] = {-1, -1};
  RunLevel(run, level, 8, [&](int32_t step) {
    const std::vector<CInstance*> posts = GameRun::Instances(obj::obj_checkpoint);
    if (step == 2) {
      ASSERT_EQ(posts.size(), 2u);
      CInstance* hero = GameRun::Instances(obj::obj_player).at(0);
      CInstance* second = posts[0]->x == 200 ? posts[0] : posts[1];
      vdl_Object_obj_checkpoint_Collision_25(second, hero);
      CallRegistered("room_restart", {});
      restarted = step;
    }
    if (restarted > 0 && step == restarted + 1) {
      for (CInstance* hero : GameRun::Instances(obj::obj_player)) heroes.emplace_back(hero->x, hero->y);
      ASSERT_EQ(posts.size(), 2u);
      for (CInstance* post : posts) activated[post->x == 200 ? 1 : 0] = Var(post, iv::activated);
    }
  });
  EXPECT_FALSE(Logged(lines, "oh no"));
  ASSERT_EQ(heroes.size(), 1u);
  // The hero stands where it was placed at the checkpoint: 32 to the left,
  // 16 up, and is still there after the step's own motion.
  EXPECT_EQ(heroes[0].first, 168);
  EXPECT_EQ(activated[1], 1) << "the touched checkpoint shows no tape";
  EXPECT_EQ(activated[0], 0);
}

// The end of a user level: its room is the last of the room order, and the
// results screen's wipe leaves it for the level select when the level was
// chosen there; a game started on the level ends with it (code 0), without
// going on to the intro, the title or the set-up.
TEST(LevelSetUp, AFinishedUserLevelGoesBackToTheLevelSelectOrEndsAGameStartedOnIt) {
  for (const bool testMode : {false, true}) {
    SCOPED_TRACE(testMode ? "started on the level" : "chosen in the level select");
    GameRun run;
    LevelWriter level(run, "finish");
    GroundLevel(level);
    CopySounds(run);
    GameRun::Options o;
    o.from_file = true;
    if (testMode) o.arguments = level.TestMode(0, 0);
    o.steps = 90;
    int32_t entered = -1;
    int32_t last = -1;
    std::string error;
    o.after_step = [&](int32_t step) {
      last = Run_RoomIndex;
      if (error.empty() && g_RunnerError.errorLast != nullptr) error = g_RunnerError.errorLast;
      if (!testMode && step == 1) {
        for (const auto& [slot, text] : {std::pair{gv::level, "finish"}, {gv::roomnumber, "0"}, {gv::objlayout, "0"}}) {
          game::Value word(text);
          game::Assign(GameRun::Global(slot), word.get());
        }
        CallRegistered("room_goto", {MakeReal(game::rm::rm_loadedlevel)});
        return;
      }
      if (Run_RoomIndex != game::rm::rm_loadedlevel || entered >= 0) return;
      entered = step;
      // The results screen at its last alarm: the wipe starts next step.
      CInstance* results = Make(obj::obj_results, 0, 0);
      results->SetAlarm(1, 1);
    };
    EXPECT_EQ(run.Run(o), 0);
    EXPECT_EQ(error, "");
    EXPECT_GE(entered, 0);
    if (testMode) {
      EXPECT_EQ(run.StepsRun(), entered + 1) << "the game ends in the step of the last alarm";
      EXPECT_EQ(last, game::rm::rm_loadedlevel);
    } else {
      EXPECT_EQ(run.StepsRun(), 90);
      EXPECT_EQ(last, game::rm::rm_levelselect);
    }
  }
}

// The scratch surface goes with the checkpoint and with the room's end.
TEST(Checkpoint, ItsSurfaceIsFreed) {
  GameRun run;
  LevelWriter level(run, "surface");
  GroundLevel(level);
  bool checked = false;
  RunLevel(run, level, 3, [&](int32_t step) {
    if (step != 2) return;
    checked = true;
    auto exists = [](CInstance* post) {
      return Value_ToReal(CallRegistered("surface_exists", {*game::Slot(post, iv::wall_surf)})->get()) > 0.5;
    };
    CInstance* destroyed = Make(obj::obj_checkpoint, 200, 208);
    CInstance* ended = Make(obj::obj_checkpoint, 260, 208);
    ASSERT_TRUE(exists(destroyed));
    const SValue kept = *game::Slot(destroyed, iv::wall_surf);
    CallRegistered("instance_destroy", {MakeReal(destroyed->id)}, destroyed);
    EXPECT_EQ(Value_ToReal(CallRegistered("surface_exists", {kept})->get()), 0);
    ASSERT_TRUE(exists(ended));
    vdl_Object_obj_checkpoint_Other_5(ended, ended);
    EXPECT_FALSE(exists(ended));
  });
  EXPECT_TRUE(checked);
}

// ---- music and the switch timer

TEST(LevelMusic, TheLevelsMusicStartsThreeStepsIn) {
  GameRun run;
  std::vector<std::string> playing;
  test_support::ConsoleCapture log;
  EXPECT_EQ(RunRoom(run, game::rm::fv2, 4, [&](int32_t) { playing.push_back(MusicPlaying()); }), 0);
  ASSERT_EQ(playing.size(), 4u);
  EXPECT_FALSE(log.Has("ERROR"));
  EXPECT_NE(playing[0], "fernvale");
  EXPECT_NE(playing[1], "fernvale");
  EXPECT_EQ(playing[2], "fernvale");
  EXPECT_EQ(playing[3], "fernvale");
}

// Without the game's music beside it, a level room goes on in silence.
TEST(LevelMusic, AMissingMusicFilePlaysNothingAndTheGameGoesOn) {
  GameRun run;
  DebugLines lines;
  GameRun::Options o;
  o.room = game::rm::fv2;
  o.from_file = true;  // the game folder, without music, is the working directory
  o.steps = 5;
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_EQ(run.StepsRun(), 5);
  EXPECT_TRUE(Logged(lines, "no stream is loaded for \"fernvale\": nothing is played"));
}

TEST(LevelMusic, SwitchEffectOnAgainOffAndCarried) {
  GameRun run;
  bool checked = false;
  RunRoom(run, game::rm::fv2, 4, [&](int32_t step) {
    if (step != 4) return;
    checked = true;
    CInstance* m = Manager();
    ASSERT_NE(m, nullptr);
    // The room's own bricks and coins go first, so that the swap counts
    // only the coin made here.
    for (int32_t kind : {obj::obj_brick, obj::obj_coin})
      for (CInstance* i : GameRun::Instances(kind)) Remove(i);
    CInstance* coin = Make(obj::obj_coin, 64, 64);
    const size_t bricks = GameRun::Instances(obj::obj_brick).size();
    auto press = [&] {  // what the switch item does to the manager
      SetBuiltin(m, bv::alarm, 720, 7);
      vdl_Object_obj_level_manager_Other_11(m, m);
    };
    SetVar(m, iv::shake, 1);
    SetBuiltin(m, bv::alarm, 20, 1);
    press();
    EXPECT_EQ(Var(m, iv::toggleton), 1);
    EXPECT_EQ(Builtin(m, bv::alarm, 1), 1);  // the shake ends next step
    EXPECT_EQ(MusicPlaying(), "togglet");
    EXPECT_EQ(coin->m_marked, 1);
    EXPECT_EQ(GameRun::Instances(obj::obj_brick).size(), bricks + 1);
    const double first = MusicHandle();
    {
      SCOPED_TRACE("a second switch");
      SetBuiltin(m, bv::alarm, 100, 7);
      press();
      EXPECT_EQ(Builtin(m, bv::alarm, 7), 720);
      EXPECT_EQ(GameRun::Instances(obj::obj_brick).size(), bricks + 1);  // not switched back
      EXPECT_NE(MusicHandle(), first);
      EXPECT_EQ(MusicPlaying(), "togglet");
    }
    for (CInstance* b : GameRun::Instances(obj::obj_brick)) Remove(b);
    CInstance* star = Make(obj::obj_invincibility, 0, 0);
    {
      SCOPED_TRACE("ending while the invincibility runs");
      SetBuiltin(star, bv::alarm, 100, 0);
      SetBuiltin(star, bv::alarm, -1, 2);
      SetBuiltin(m, bv::alarm, -1, 0);
      vdl_Object_obj_level_manager_Alarm_7(m, m);
      EXPECT_EQ(Var(m, iv::toggleton), 0);
      EXPECT_EQ(MusicPlaying(), "");
      EXPECT_EQ(Builtin(star, bv::alarm, 2), 2);
      EXPECT_EQ(Builtin(m, bv::alarm, 0), -1);
    }
    {
      SCOPED_TRACE("ending after the invincibility's time ran out");
      press();
      SetBuiltin(star, bv::alarm, -1, 0);
      SetBuiltin(star, bv::alarm, -1, 2);
      vdl_Object_obj_level_manager_Alarm_7(m, m);
      EXPECT_EQ(Builtin(star, bv::alarm, 2), -1);
      EXPECT_EQ(Builtin(m, bv::alarm, 0), 2);
    }
    {
      SCOPED_TRACE("an Alarm 7 with the effect off does nothing");
      SetBuiltin(m, bv::alarm, -1, 0);
      vdl_Object_obj_level_manager_Alarm_7(m, m);
      EXPECT_EQ(Builtin(m, bv::alarm, 0), -1);
    }
    Remove(star);
    {
      SCOPED_TRACE("room end");
      SetGlobal(gv::togglet, 5);
      vdl_Object_obj_level_manager_Other_5(m, m);
      EXPECT_EQ(Global(gv::togglet), 5);  // the effect is off: kept
      EXPECT_STREQ(Value_GetText(GameRun::Global(gv::lvlmusic)), "fernvale");
      press();
      SetBuiltin(m, bv::alarm, 700, 7);
      vdl_Object_obj_level_manager_Other_5(m, m);
      EXPECT_EQ(Global(gv::togglet), 700);
      EXPECT_EQ(Builtin(m, bv::alarm, 7), -1);
    }
  });
  EXPECT_TRUE(checked);
}

// ---- the heads-up display

TEST(HeadsUpDisplay, SlidesInOnceTheSpotlightHasGrown) {
  GameRun run;
  LevelWriter level(run, "slide");
  GroundLevel(level);
  bool checked = false;
  RunLevel(run, level, 2, [&](int32_t step) {
    if (step != 2) return;
    checked = true;
    CInstance* m = Manager();
    auto trace = [&](int32_t n) {
      std::vector<double> offsets;
      for (int32_t k = 0; k < n; ++k) {
        vdl_Object_obj_level_manager_Step_0(m, m);
        offsets.push_back(Var(m, iv::offset));
      }
      return offsets;
    };
    for (CInstance* s : GameRun::Instances(obj::obj_spotlight)) Remove(s);
    CInstance* spotlight = Make(obj::obj_spotlight, 0, 0);
    SetVar(spotlight, iv::scale, 49);
    SetVar(m, iv::offset, 96);
    EXPECT_EQ(trace(2), (std::vector<double>{96, 96}));
    SetVar(spotlight, iv::scale, 50);
    EXPECT_EQ(trace(2), (std::vector<double>{94, 92}));
    SetVar(m, iv::offset, 12);
    EXPECT_EQ(trace(3), (std::vector<double>{10, 8.25, 6.71875}));
    Remove(spotlight);
    SetVar(m, iv::offset, 96);
    EXPECT_EQ(trace(2), (std::vector<double>{-4, -4}));
  });
  EXPECT_TRUE(checked);
}

TEST(HeadsUpDisplay, TheCoinHopsAndTheSignFallsBouncesAndTilts) {
  GameRun run;
  LevelWriter level(run, "hop");
  GroundLevel(level);
  std::vector<double> hop;
  std::vector<std::pair<double, double>> sign;  // bounce, tilt per drawn frame
  RunLevel(run, level, 212, [&](int32_t step) {
    CInstance* m = Manager();
    if (step == 2) {
      SetVar(m, iv::coin_yspeed, 2.5);
      SetVar(m, iv::coin_y, 0);
      return;
    }
    if (step >= 3 && step <= 11) hop.push_back(Var(m, iv::coin_y));
    if (step == 11) {
      CInstance* dead = Make(obj::obj_player_dead, 200, 100);
      SetBuiltin(dead, bv::image_speed, 1);
      return;
    }
    if (step > 11) sign.emplace_back(Var(m, iv::bounce), Var(m, iv::tilt));
  });
  EXPECT_EQ(hop, (std::vector<double>{2, 3.5, 4.5, 5, 5, 4.5, 3.5, 2, 0}));
  ASSERT_EQ(sign.size(), 201u);
  std::vector<int32_t> floor;
  for (size_t f = 0; f < sign.size() && floor.size() < 7; ++f)
    if (sign[f].first == 160) floor.push_back(static_cast<int32_t>(f + 1));
  EXPECT_EQ(floor, (std::vector<int32_t>{55, 109, 135, 147, 152, 154, 155}));
  EXPECT_EQ(sign[0].first, -32 + 0.125);
  // At rest from frame 154; 32 steps later the tilt grows by 2 a step to 8.
  std::vector<double> tilts;
  for (size_t f = 184; f < 191; ++f) tilts.push_back(sign[f].second);
  EXPECT_EQ(tilts, (std::vector<double>{0, 2, 4, 6, 8, 8, 8}));
  EXPECT_EQ(sign.back().first, 160);
}

// ---- the levels' creation codes

TEST(RoomCreationCodes, EachUnitSetsItsInstanceBeforeTheFirstStep) {
  struct Unit {
    int32_t room, id;
    int32_t part;  // the element of a triple block's sprout, -1 a plain value
    double number;
    const char* text;
  };
  const Unit units[] = {
      {game::rm::fv1, 100048, -1, 2, nullptr},    {game::rm::fv1, 100051, -1, 1, nullptr},
      {game::rm::fv1, 100078, 1, -2, nullptr},    {game::rm::fv1, 100120, -1, 0, "fernvale"},
      {game::rm::fv1, 100137, -1, 1, nullptr},    {game::rm::fv1, 100169, -1, 1, nullptr},
      {game::rm::fv1, 100170, -1, 2, nullptr},    {game::rm::fv1, 100234, -1, -13, nullptr},
      {game::rm::fv2, 100275, -1, 0, "fernvale"}, {game::rm::fv2, 100293, -1, 2, nullptr},
      {game::rm::fv2_2, 100551, -1, 2, nullptr},  {game::rm::fv2_2, 100554, -1, 1, nullptr},
      {game::rm::fv2_2, 100566, -1, 2, nullptr},  {game::rm::fv2_2, 100573, -1, 2, nullptr},
      {game::rm::fv2_2, 100579, -1, 0, "fernvale2"}, {game::rm::fv2_2, 100652, 1, 1, nullptr},
      {game::rm::fv3, 100731, -1, 0, "fernvale"}, {game::rm::fv3, 100748, -1, 2, nullptr},
      {game::rm::fv3, 100757, -1, -2, nullptr},   {game::rm::fv3, 100768, 0, 1, nullptr},
      {game::rm::fv3, 100789, -1, -2, nullptr},   {game::rm::fv3, 100832, -1, 2, nullptr},
      {game::rm::fv3, 100882, -1, 2, nullptr},    {game::rm::fv3, 100892, 2, 1, nullptr},
      {game::rm::fv1, 100900, -1, -100, nullptr},  // our own layout's egg block, beside the 24
  };
  for (int32_t room : {game::rm::fv1, game::rm::fv2, game::rm::fv2_2, game::rm::fv3}) {
    SCOPED_TRACE("room " + std::to_string(room));
    GameRun run;
    int32_t seen = 0;
    RunRoom(run, room, 1, [](int32_t) {}, [&] {
      for (const Unit& u : units) {
        if (u.room != room) continue;
        SCOPED_TRACE("instance " + std::to_string(u.id));
        ++seen;
        CInstance* i = Find(u.id);
        ASSERT_NE(i, nullptr);
        const int32_t slot = u.text != nullptr ? iv::levelmusic : iv::sprout;
        SValue* cell = game::Slot(i, slot);
        if (u.text != nullptr) {
          ASSERT_EQ(Value_Kind(cell), VALUE_STRING);
          EXPECT_STREQ(Value_GetText(cell), u.text);
        } else if (u.part < 0) {
          EXPECT_EQ(Value_ToReal(cell), u.number);
        } else {
          ASSERT_EQ(Value_Kind(cell), VALUE_ARRAY);
          for (int32_t k = 0; k < 3; ++k) {
            SValue part{{0.0}, 0, VALUE_REAL};
            const bool present = Value_GetIndexed(&part, cell, k);
            // The parts no code names keep what the triple block's Create
            // gave them: no content.
            EXPECT_TRUE(present) << "part " << k;
            EXPECT_EQ(Value_ToReal(&part), k == u.part ? u.number : -1) << "part " << k;
            Value_Free(&part);
          }
        }
      }
    });
    EXPECT_GT(seen, 0);
  }
}

}  // namespace
}  // namespace level_manager_test
