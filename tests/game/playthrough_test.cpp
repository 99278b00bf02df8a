// The four built-in levels played from their first step to the results
// screen and the switch to the next room, from recorded routes
// (tests/game/data/levels/<room>.route, readable per-step key lists) replayed on
// the real image: the room reached, the score, coins and health at the end,
// and no run-time error on the way, and each of the objects the levels
// place for the routes to meet seen doing what it does (Meetings). The run
// is seeded once, at its start, and draws its random numbers as the game
// does; the routes are recorded in one run through the same chain, seeded
// the same way, with the record_route tool beside this program
// (record_route.cpp: record_route chain).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/instance_index.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/level_routes.h"
#include "game_constants.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
#include "run/io_main.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/step_seam.h"
#include "support/game_run.h"
#include "support/code_row.h"
#include "support/route_playback.h"
#include "support/surface_picture.h"

namespace playthrough_test {

namespace {

using namespace level_routes;
namespace obj = game::obj;
namespace iv = game::iv;

// What a route's header promises about its level: the score and coins
// gained from the level's first step to the next room's, and the health
// there.
struct Expected {
  double score = -1, coins = -1, health = -1;
};

Expected ReadExpected(const std::string& text) {
  Expected e;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string hash, word;
    words >> hash >> word;
    if (hash != "#" || word != "gains:") continue;
    std::string name;
    double value = 0;
    while (words >> name >> value) {
      if (name == "score") e.score = value;
      if (name == "coins") e.coins = value;
      if (name == "health") e.health = value;
    }
  }
  return e;
}

CodeEventFunction s_sceneryDraw = nullptr;  // the scenery's own Draw, in a picture's frame
void SceneryInPictures(CInstance* self, CInstance* other) {
  if (s_sceneryDraw != nullptr) s_sceneryDraw(self, other);
}

// The depth sprites (specks, butterflies, leaves, shards, rain drops) are
// drawn only where the drawing is kept: the script's work feeds the one
// draw and writes nothing but its own scratch variable.
CodeScriptFunction s_depthSprite = nullptr;
SValue* DepthSpriteWhereDrawn(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  if (!GameRun::DrawingLeftOut()) return s_depthSprite(self, other, result, argc, args);
  game::SetResultReal(result, 0);
  return result;
}

// The run draws its frames in full (GameRun::Options::drawn) only in the
// frames before each picture and while the level's grand gem and results
// screen are there (the results screen copies the application surface
// every step); the others are left out, and a test that used one fails.
constexpr int32_t kOpenBeforePicture = 4;  // frames drawn in full up to a picture's

// The last frame as shown: the back buffer (the screen's size), with the
// application surface stretched over it and the GUI pass (the heads-up
// display) drawn on top, top row first.
test_support::Pixels Frame(int32_t* w, int32_t* h) {
  *w = *h = 0;
  gfx::Device* device = Graphics_Device();
  if (device == nullptr) {
    ADD_FAILURE() << "no graphics device";
    return {};
  }
  Graphics_Flush();
  device->GetBackBufferSize(w, h);
  test_support::Pixels out(size_t(*w) * size_t(*h));
  EXPECT_TRUE(device->ReadBackBuffer(0, 0, *w, *h, out.data())) << "the back buffer could not be read";
  return out;
}

// ---- what the routes meet on the way

// Whether an instance of the kind has the variable at the value.
bool AnyAt(int32_t kind, int32_t slot, double value) {
  for (CInstance* i : GameRun::Instances(kind))
    if (GameRun::Real(game::Slot(i, slot)) == value) return true;
  return false;
}

// The solid blocks whose top-left corner lies in columns c0 to c1 of row r.
int32_t SolidsAt(int32_t r, int32_t c0, int32_t c1) {
  int32_t n = 0;
  for (CInstance* i : GameRun::Instances(obj::obj_solid))
    if (i->y == r * 16 && i->x >= c0 * 16 && i->x <= c1 * 16) ++n;
  return n;
}

// The hero stands on the platform whose top-left corner (or, for a ferris
// platform, top middle) is at p's place; `reach` is how far right (and for
// the ferris platform, also left) of it his x may lie.
bool HeroOn(CInstance* p, double reach) {
  CInstance* h = Hero();
  const double left = p->object_index == obj::obj_ferrisplat ? -reach : 0;
  return h != nullptr && h->x > p->x + left - 4 && h->x < p->x + reach + 4 && std::fabs(p->y - (h->y + 16)) < 4;
}

// The objects each level's route must meet, and what each must be seen
// doing in some step of the replay.
struct Meeting {
  int32_t room;
  const char* what;
  std::function<bool()> seen;
};

std::vector<Meeting> Meetings() {
  return {
      {game::rm::fv1, "a note block bounces the hero and throws him up",
       [since = -1]() mutable {  // steps since a bounce was under way, -1: none yet
         for (CInstance* n : GameRun::Instances(obj::obj_noteblock))
           if (GameRun::Real(game::Slot(n, iv::ready)) != 0) since = 0;
         if (since < 0 || ++since > 30) return false;
         return Hero() != nullptr && Hero()->vspeed < -3.5;
       }},
      {game::rm::fv1, "the bird flies off", [] { return AnyAt(obj::obj_birb, iv::fly, 1); }},
      {game::rm::fv1, "the message block opens its box", [] { return !GameRun::Instances(obj::obj_dialogue).empty(); }},
      // Before the switch the wall (column 334, rows 3 to 12) is solid and
      // the bridge over the pit (row 13, columns 335 to 342) open; after it
      // the other way round.
      {game::rm::fv1, "the blue switch block is hit and its blocks swap",
       [] {
         return GameRun::Real(GameRun::Global(game::gv::on_off_block_b)) == 1 && SolidsAt(13, 335, 342) == 8 &&
                SolidsAt(9, 334, 334) == 0;
       }},
      {game::rm::fv1, "a donut shakes under the hero", [] { return AnyAt(obj::obj_donut, iv::shake, 1); }},
      {game::rm::fv2, "it rains", [] { return !GameRun::Instances(obj::obj_rain_particle).empty(); }},
      {game::rm::fv2, "a thrown throw block slides",
       [] {
         for (CInstance* b : GameRun::Instances(obj::obj_throwblock_th))
           if (std::fabs(b->hspeed) > 2.7) return true;
         return false;
       }},
      // The track runs from column 300 to 324 (x 4800 to 5199).
      {game::rm::fv2_2, "the hero climbs the rope and its rider takes him to the track's end",
       [] {
         for (CInstance* r : GameRun::Instances(obj::obj_movingrope))
           if (r->x > 5180 && Hero() != nullptr && std::fabs(Hero()->x - r->x) < 8 &&
               GameRun::Real(game::Slot(Hero(), iv::action)) == 5)
             return true;
         return false;
       }},
      {game::rm::fv3, "the strong fog lies over the level", [] { return !GameRun::Instances(obj::obj_fog_strong).empty(); }},
      {game::rm::fv3, "the hero stands on a ferris wheel's platform over the pit",
       [] {
         for (CInstance* p : GameRun::Instances(obj::obj_ferrisplat))
           if (HeroOn(p, 24) && GameRun::Real(game::Slot(Hero(), iv::state)) < 1.5) return true;
         return false;
       }},
      {game::rm::fv3, "the hero crosses the pit on the expanding platforms' blocks",
       [] {
         for (CInstance* b : GameRun::Instances(obj::obj_expandplatblock))
           if (std::fabs(b->x - b->xstart) == 32 && HeroOn(b, 16)) return true;
         return false;
       }},
      {game::rm::fv3, "the shock-wave block is hit and sends its wave out",
       [] { return !GameRun::Instances(obj::obj_thumpablock_active).empty(); }},
      {game::rm::fv3, "the hero carries the key", [] { return AnyAt(obj::obj_key, iv::held, 1); }},
      // The locked door stands before the wall at columns 135 and 136 (x
      // 2160 to 2191), which is too high to jump; the door leads behind it.
      {game::rm::fv3, "the key opens the locked door and the hero goes through it past the wall",
       [entered = false]() mutable {
         bool open = false;
         for (CInstance* d : GameRun::Instances(obj::obj_door))
           open = open || d->sprite_index == game::spr::spr_door_key;
         if (open && GameRun::Instances(obj::obj_door_key).empty() && !GameRun::Instances(obj::obj_player_door).empty())
           entered = true;
         return entered && Hero() != nullptr && Hero()->x > 2192 && Hero()->x < 2300;
       }},
      // The saw's track runs along the ground from column 162 to 173 (x 2592
      // to 2783).
      {game::rm::fv3, "the saw runs along its track and the hero gets past its blade unhurt",
       [before = -1.0]() mutable {  // the health with the hero short of the moving saw, -1: not yet
         for (CInstance* m : GameRun::Instances(obj::obj_movingsaw)) {
           const bool running = std::fabs(m->x - m->xstart) > 16 && m->y == m->ystart;
           if (Hero() == nullptr || !running) continue;
           const double ahead = m->x - Hero()->x;
           if (ahead > 16 && ahead < 96) before = Health();
           if (before >= 0 && ahead < -16 && ahead > -96 && Health() == before) return true;
         }
         return false;
       }},
      // Before the switch the wall (column 326, rows 3 to 12) is solid and
      // the bridge over the pit (row 13, columns 330 to 333) open; after it
      // the other way round.
      {game::rm::fv3, "the green switch block is hit and its blocks swap",
       [] {
         return GameRun::Real(GameRun::Global(game::gv::on_off_block_g)) == 1 && SolidsAt(13, 330, 333) == 4 &&
                SolidsAt(9, 326, 326) == 0;
       }},
      {game::rm::fv2_2, "the timed platform carries the hero",
       [] {
         for (CInstance* p : GameRun::Instances(obj::obj_platform_timed))
           if (GameRun::Real(game::Slot(p, iv::ready)) == 1 && p->x > p->xstart + 100 && HeroOn(p, 32)) return true;
         return false;
       }},
      // The pool fills columns 88 to 97 (x 1408 to 1567) from row 11 down.
      {game::rm::fv2_2, "the hero swims across the pool",
       [] {
         return Hero() != nullptr && GameRun::Real(game::Slot(Hero(), iv::action)) == 7 && Hero()->x > 1500 &&
                Hero()->x < 1568;
       }},
      // At rest the platform's top lies at y 134; tipped to the right it
      // comes down towards the far bank (y 208).
      {game::rm::fv2_2, "the balance platform tips under the hero and lowers him",
       [] {
         for (CInstance* b : GameRun::Instances(obj::obj_balanceplat))
           if (GameRun::Real(game::Slot(b, iv::passenger)) == 1 && b->y > 174 && b->x > b->xstart + 40 &&
               Hero() != nullptr && std::fabs(Hero()->y + 16 - b->y) < 4)
             return true;
         return false;
       }},
      {game::rm::fv2_2, "the hero rides the slope platform up to the ledge",
       [] {
         for (CInstance* p : GameRun::Instances(obj::obj_platform_slope_r))
           if (p->vspeed < 0 && p->y < p->ystart + 40 && Hero() != nullptr && Hero()->x > p->x &&
               Hero()->x < p->x + 32 && Hero()->y + 16 > p->y && Hero()->y + 16 < p->y + 32 &&
               GameRun::Real(game::Slot(Hero(), iv::state)) < 1.5)
             return true;
         return false;
       }},
  };
}

// Steps of the run from rm_init through the intro and the title (the
// controls file is there, so no set-up) before fv1's first step.
constexpr int32_t kTitleSteps = 986;

// From rm_init through the title, the four levels from their routes, each
// to its results screen and the next room, to rm_ending. After each switch
// the score, coins and health are those the level's route holds; on fv2's
// way the hero dies after the checkpoint and starts again there.
TEST(Playthrough, FromTheTitleThroughTheFourLevelsToTheEnding) {
  test_support::CodeRow scenery(kSceneryDraw, &SceneryInPictures);
  test_support::CodeRow depthSprite("vdl_Script_draw_sprite_3d_ext", CodeEntry_FromScript(&DepthSpriteWhereDrawn));
  s_depthSprite = reinterpret_cast<CodeScriptFunction>(reinterpret_cast<void (*)()>(depthSprite.kept()));
  GameRun run;
  WriteControls(run);
  std::string playback = test_support::Route_PlaybackBytes(std::vector<SIOCommitted>(kTitleSteps, SIOCommitted{}));
  int32_t steps = kTitleSteps;
  std::map<int32_t, Expected> expected;
  std::map<int32_t, int32_t> lengths;
  for (const Level& l : kLevels) {
    const std::string name = kRoomFiles[l.room];
    const std::string text = test_support::Route_Read(RoutePath(name));
    const std::vector<SIOCommitted> route = test_support::Route_Steps(text, name);
    lengths[l.room] = static_cast<int32_t>(route.size());
    steps += lengths[l.room];
    playback += test_support::Route_PlaybackBytes(route);
    expected[l.next] = ReadExpected(text);
  }
  run.WriteGameFile("route.rec", playback);
  playback = std::string();
  GameRun::Options o;
  o.from_file = true;
  o.arguments = {"-playback", run.GameFolder() + "/route.rec"};
  o.steps = steps + 200;
  o.room_started = &SeedRun;  // as the routes were recorded (record_route chain)
  std::string error;
  std::map<int32_t, int32_t> firstStep;  // room: the run's first step in it
  std::map<int32_t, std::array<double, 3>> seen;  // room: score, coins, health in its second step
  bool died = false, wasDead = false, resultsInFv3 = false, listsIrregular = false;
  double restartX = -1, checkpointX = -1;
  int32_t endingSteps = 0;
  // Pictures of each level as shown, with its scenery and heads-up
  // display: the start once the opening spotlight has gone, the middle of
  // the route, and the hero's star pose at the results. The depth particles
  // may move a few pixels; the rest must match within the tolerance.
  std::map<std::string, int32_t> pictureSteps;
  {
    int32_t from = kTitleSteps + 1;
    for (const Level& l : kLevels) {
      const std::string name = kRoomFiles[l.room];
      pictureSteps[name + "_start.png"] = from + 200;
      pictureSteps[name + "_middle.png"] = from + lengths[l.room] / 2;
      pictureSteps[name + "_results.png"] = from + lengths[l.room] - 150;
      from += lengths[l.room];
    }
  }
  std::map<std::string, int32_t> differing, sizes;
  const std::vector<Meeting> meetings = Meetings();
  std::vector<bool> met(meetings.size(), false);
  o.drawn = [&](int32_t step) {
    if (!GameRun::Instances(obj::obj_blockgrandgem).empty() || !GameRun::Instances(obj::obj_results).empty())
      return true;
    for (const auto& [picture, at] : pictureSteps)
      if (at >= step && at < step + kOpenBeforePicture) return true;
    return false;
  };
  o.after_step = [&](int32_t step) {
    for (size_t k = 0; k < meetings.size(); ++k)
      if (!met[k] && Run_RoomIndex == meetings[k].room) met[k] = meetings[k].seen();
    s_sceneryDraw = nullptr;
    for (const auto& [picture, at] : pictureSteps)
      if (at == step + 1) s_sceneryDraw = scenery.kept();
    for (const auto& [picture, at] : pictureSteps) {
      if (at != step) continue;
      int32_t w = 0, h = 0;
      const test_support::Pixels frame = Frame(&w, &h);
      sizes[picture] = w * h;
      differing[picture] = test_support::AgainstReference(VD_TEST_DATA_DIR "/levels", "VD_RENEW_LEVEL_PICTURES",
                                                          picture, frame, w, h);
    }
    if (error.empty() && g_RunnerError.errorLast != nullptr) error = g_RunnerError.errorLast;
    if (firstStep.count(Run_RoomIndex) == 0) firstStep[Run_RoomIndex] = step;
    if (step == firstStep[Run_RoomIndex] + 1) seen[Run_RoomIndex] = {Score(), Coins(), Health()};
    if (Run_RoomIndex == game::rm::fv2) {
      const bool dead = !GameRun::Instances(obj::obj_player_dead).empty();
      if (dead) died = wasDead = true;
      if (!dead && wasDead && restartX < 0 && Hero() != nullptr) restartX = Hero()->x;
      for (CInstance* c : GameRun::Instances(obj::obj_checkpoint)) checkpointX = c->x;
    }
    if (Run_RoomIndex == game::rm::fv3 && !GameRun::Instances(obj::obj_results).empty()) resultsInFv3 = true;
    listsIrregular = listsIrregular || InstanceIndex_ListsIrregular();
    if (Run_RoomIndex == game::rm::rm_ending && ++endingSteps == 60) Run_SetRoomRequest(ROOM_REQUEST_QUIT);
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_EQ(error, "") << "no run-time error on the way";
  EXPECT_FALSE(listsIrregular) << "an instance joined object lists twice: the collision queries walked the lists";
  EXPECT_EQ(firstStep[game::rm::fv1], kTitleSteps + 1) << "the title's length";
  int32_t at = kTitleSteps + 1;
  for (const Level& l : kLevels) {
    SCOPED_TRACE(kRoomFiles[l.room]);
    EXPECT_EQ(firstStep[l.room], at) << "the level starts where its route does";
    at += lengths[l.room];
    ASSERT_EQ(firstStep.count(l.next), 1u) << "the next room is reached";
    EXPECT_EQ(firstStep[l.next], at) << "the level ends where its route does";
    const Expected& e = expected[l.next];
    EXPECT_EQ(seen[l.next][0] - seen[l.room][0], e.score);
    EXPECT_EQ(seen[l.next][1] - seen[l.room][1], e.coins);
    EXPECT_EQ(seen[l.next][2], e.health);
  }
  for (size_t k = 0; k < meetings.size(); ++k)
    EXPECT_TRUE(met[k]) << kRoomFiles[meetings[k].room] << ": " << meetings[k].what;
  EXPECT_TRUE(resultsInFv3);
  EXPECT_EQ(endingSteps, 60);
  EXPECT_TRUE(died) << "the hero loses a life in fv2";
  EXPECT_NEAR(restartX, checkpointX, 40) << "and starts again at the checkpoint";
  EXPECT_GT(checkpointX, 0);
  for (const auto& [picture, at] : pictureSteps) {
    ASSERT_EQ(differing.count(picture), 1u) << picture;
    EXPECT_GE(differing[picture], 0) << picture;
    EXPECT_LT(differing[picture], sizes[picture] / 100) << picture << " at step " << at;
  }
}

}  // namespace
}  // namespace playthrough_test
