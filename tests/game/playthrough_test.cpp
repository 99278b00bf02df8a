// The four built-in levels played from their first step to the results
// screen and the switch to the next room, from recorded routes
// (tests/data/levels/<room>.route, readable per-step key lists) replayed on
// the real image: the room reached, the score, coins and health at the end,
// and no run-time error on the way.
//
// With VD_RECORD_ROUTES set, the routes are recorded afresh instead: a
// simple pilot holds right and run and jumps at pits, walls and enemies
// ahead, and its keys are written back as the route files, with the values
// the replay then checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/level_support.h"
#include "game_constants.h"
#include "gamedata/level.h"
#include "run/io_main.h"
#include "run/io_record.h"
#include "run/room_run.h"
#include "run/runner_error.h"
#include "run/step_seam.h"
#include "support/game_run.h"
#include "support/code_row.h"
#include "support/route_playback.h"
#include "support/surface_picture.h"

namespace {

using level_test::CopySounds;
using test_support::GameRun;
namespace obj = game::obj;
namespace iv = game::iv;

const char* const kRoomFiles[] = {"", "", "fv1", "fv2", "fv2_2", "fv3"};

std::string RoutePath(const std::string& room) { return std::string(VD_TEST_DATA_DIR "/levels/") + room + ".route"; }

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

CInstance* Hero() {
  const std::vector<CInstance*> heroes = GameRun::Instances(obj::obj_player);
  return heroes.size() == 1 ? heroes[0] : nullptr;
}

double Score() {
  const std::vector<CInstance*> c = GameRun::Instances(obj::obj_persistent);
  return c.empty() ? -1 : game::BuiltinReal(c[0], game::bv::score);
}
double Health() {
  const std::vector<CInstance*> c = GameRun::Instances(obj::obj_persistent);
  return c.empty() ? -1 : game::BuiltinReal(c[0], game::bv::health);
}
double Coins() { return GameRun::Real(GameRun::Global(game::gv::coins)); }

// ---- the pilot that records routes

constexpr int32_t kRight = 39, kJump = 16, kRun = 17;

struct Pilot {
  std::map<int32_t, std::set<std::pair<int32_t, int32_t>>> solid;  // room: cells that stop the hero
  std::vector<std::set<int32_t>> held;                              // by step
  int32_t jumpLeft = 0, rest = 0, stuckSteps = 0;
  double lastX = -1;
  double dieFrom = -1;  // past this x the pilot walks into the next pit, once
  bool died = false;

  const std::set<std::pair<int32_t, int32_t>>& Cells(int32_t room) {
    auto found = solid.find(room);
    if (found != solid.end()) return found->second;
    std::set<std::pair<int32_t, int32_t>>& cells = solid[room];
    if (room >= 2 && room <= 5) {
      const gamedata::Level level =
          gamedata::Level_Load(std::string(VD_CONTENT_DIR "/rooms/") + kRoomFiles[room] + ".txt");
      for (const gamedata::LevelTile& t : level.tiles) {
        if (t.depth != gamedata::kSolidDepth) continue;
        if (t.background == "fv_solid" && t.top == 80) continue;  // slopes are walked up
        cells.insert({t.x / 16, t.y / 16});
      }
    }
    return cells;
  }

  // The hazards of fv2_2 and fv3: the pilot waits short of a pipe while its
  // plant is out (or a red one is about to rise), and under a ceiling
  // beetle's stretch until the beetle has dropped and its shell has landed;
  // it jumps onto a pipe whose plant is in, over a biter, and at hammer
  // throwers and turtles ahead, but not over the grand gem. True: wait this
  // step (no right key).
  bool HazardAheadFv2_2Fv3(CInstance* hero, std::set<int32_t>& keys, bool& jump) {
    if (Run_RoomIndex != game::rm::fv2_2 && Run_RoomIndex != game::rm::fv3) return false;
    const double x = hero->x, y = hero->y;
    const bool ground = GameRun::Real(game::Slot(hero, iv::state)) < 1.5;
    if (!ground || jumpLeft > 0) return false;
    bool wait = false;
    for (int32_t kind : {obj::obj_snapvinplant, obj::obj_snapvinplant_red}) {
      for (CInstance* p : GameRun::Instances(kind)) {
        if (p->x < x || p->x > x + 96 || y < p->ystart + 24) continue;  // not on the pipe itself
        const bool in = p->y >= p->ystart + 35 - 0.01;
        const bool heroNear = kind == obj::obj_snapvinplant && p->x - x < 32;
        const bool rising = !heroNear && game::BuiltinReal(p, game::bv::alarm, 0) < 60;
        if (!in || rising) wait = true;
        else if (p->x - x < 48 && rest == 0) jump = true;
      }
    }
    for (CInstance* b : GameRun::Instances(obj::obj_drumblybeetle_ceiling))
      if (b->x > x - 8 && b->x < x + 120) wait = true;
    for (CInstance* s : GameRun::Instances(obj::obj_shell_move))
      if (s->x > x && s->x < x + 100 && s->y < y && std::fabs(s->vspeed) > 0.01) wait = true;
    if (rest == 0) {
      for (CInstance* b : GameRun::Instances(obj::obj_gnashwort))
        if (b->x > x && b->x < x + 40 && std::fabs(b->y - y) < 24) jump = true;
      for (int32_t kind : {obj::obj_malletkin, obj::obj_skrell, obj::obj_skrell_jump, obj::obj_skrell_fly})
        for (CInstance* e : GameRun::Instances(kind))
          if (e->x > x + 8 && e->x < x + 64 && std::fabs(e->y - y) < 28) jump = true;
    }
    // The grand gem just ahead: run straight into it rather than over it.
    for (CInstance* g : GameRun::Instances(obj::obj_grandgem))
      if (g->x > x && g->x < x + 160 && std::fabs(g->y - y) < 40) jump = false;
    if (!wait) return false;
    jump = false;
    keys.erase(kRight);
    stuckSteps = 0;
    lastX = x;
    return true;
  }

  // The keys of the next step, from the state the last one left.
  std::set<int32_t> Decide() {
    std::set<int32_t> keys;
    CInstance* hero = Hero();
    const bool level = Run_RoomIndex >= 2 && Run_RoomIndex <= 5;
    if (!GameRun::Instances(obj::obj_player_dead).empty()) died = true;
    if (!level || hero == nullptr || !GameRun::Instances(obj::obj_results).empty()) {
      jumpLeft = 0;
      return keys;
    }
    if (GameRun::Real(game::Slot(hero, iv::disable_controls)) > 0.5) return keys;
    keys = {kRight, kRun};
    const auto& cells = Cells(Run_RoomIndex);
    const double x = hero->x, y = hero->y;
    const bool ground = GameRun::Real(game::Slot(hero, iv::state)) < 1.5;
    const int32_t feet = static_cast<int32_t>(std::floor((y + 16) / 16));
    const int32_t column = static_cast<int32_t>(std::floor(x / 16));
    bool jump = false;
    if (ground && rest == 0) {
      for (int32_t c = column + 1; c <= column + 2; ++c) {
        const bool dying = dieFrom >= 0 && !died && x > dieFrom;
        if (!dying && cells.count({c, feet}) == 0 && cells.count({c, feet + 1}) == 0) jump = true;  // a pit
        if (cells.count({c, feet - 1}) != 0) jump = true;                                // a wall
      }
      for (int32_t kind : {obj::obj_mubbin, obj::obj_shell, obj::obj_shell_move}) {
        for (CInstance* e : GameRun::Instances(kind)) {
          if (e->x > x + 8 && e->x < x + 64 && std::fabs(e->y - y) < 28) jump = true;
        }
      }
      if (std::fabs(x - lastX) < 0.01) {
        if (++stuckSteps > 6) jump = true;
      } else {
        stuckSteps = 0;
      }
    }
    if (HazardAheadFv2_2Fv3(hero, keys, jump)) return keys;
    lastX = x;
    if (jump && jumpLeft == 0) jumpLeft = 24;
    if (jumpLeft > 0) {
      keys.insert(kJump);
      if (--jumpLeft == 0) rest = 2;
    } else if (rest > 0) {
      --rest;
    }
    return keys;
  }
};

Pilot* s_pilot = nullptr;
std::string s_pending;
std::vector<int32_t> s_readRooms;  // the room at each of the pilot's steps

SIOCommitted StateOf(const std::set<int32_t>& keys, const std::set<int32_t>& before) {
  SIOCommitted state{};
  for (int32_t k : keys) {
    state.keyDown[k] = 1;
    if (before.count(k) == 0) state.keyPressed[k] = 1;
  }
  for (int32_t k : before)
    if (keys.count(k) == 0) state.keyReleased[k] = 1;
  state.currentKey = keys.empty() ? 0 : *keys.rbegin();
  return state;
}

// The pilot's playback stream: each record is decided when the runner asks
// for it, at the start of its step.
ssize_t PilotRead(void*, char* buffer, size_t size) {
  if (s_pending.empty()) {
    const std::set<int32_t> before = s_pilot->held.empty() ? std::set<int32_t>{} : s_pilot->held.back();
    const std::set<int32_t> keys = s_pilot->Decide();
    s_pilot->held.push_back(keys);
    s_readRooms.push_back(Run_RoomIndex);
    std::vector<uint8_t> record(IO_RECORD_SIZE);
    IO_RecordEncode(StateOf(keys, before), record.data());
    s_pending.assign(reinterpret_cast<const char*>(record.data()), record.size());
  }
  const size_t n = std::min(size, s_pending.size());
  std::memcpy(buffer, s_pending.data(), n);
  s_pending.erase(0, n);
  return static_cast<ssize_t>(n);
}

std::string KeyName(int32_t k) {
  return k == kRight ? "right" : k == kJump ? "jump" : k == kRun ? "run" : "k" + std::to_string(k);
}

std::string RouteText(const std::vector<std::set<int32_t>>& held, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to;) {
    size_t j = i;
    while (j < to && held[j] == held[i]) ++j;
    text += std::to_string(j - i);
    if (held[i].empty()) text += " -";
    for (int32_t k : held[i]) text += " " + KeyName(k);
    text += "\n";
    i = j;
  }
  return text;
}

// ---- the runs

// The game seeds its random numbers from the clock. Each level starts again
// from a seed of its own, in the recording and in the replay alike, so that
// what its objects draw at random (a hammer thrower's throws) repeats.
void SeedLevelOnEntry(int32_t* lastRoom) {
  if (Run_RoomIndex != *lastRoom && Run_RoomIndex >= 2 && Run_RoomIndex <= 5) Random_SetSeed(1000 + Run_RoomIndex);
  *lastRoom = Run_RoomIndex;
}

// The level's scenery plays no part in the play and, on the software
// renderer, costs most of each frame: the runs leave it out.
void NoScenery(CInstance*, CInstance*) {}

void WriteControls(GameRun& run) {
  CopySounds(run);
  run.WriteGameFile("controls.dat", R"({"input": {"keyboard": {"jump": 16}, "gamepad": {"jump": 32769}}})");
}

// Records the route of one level with the pilot: the run starts in the
// level (after the game's start in rm_init) and ends two steps into the next
// room; the route holds the steps run in the level.
void RecordRoute(int32_t room, int32_t next, int32_t limit, double dieFrom) {
  test_support::CodeRow scenery("vdl_Object_obj_parallax_Draw_0", &NoScenery);
  GameRun run;
  WriteControls(run);
  const std::string name = kRoomFiles[room];
  Pilot pilot;
  pilot.dieFrom = dieFrom;
  GameRun::Options o;
  o.from_file = true;
  o.room = room;
  o.steps = limit;
  int32_t after = 0, inRoom = 0;
  double score = -1, coins = -1, health = -1, score0 = 0, coins0 = 0;
  bool reached = false;
  int32_t lastRoom = -1;
  o.after_step = [&](int32_t step) {
    SeedLevelOnEntry(&lastRoom);
    if (Run_RoomIndex == room && ++inRoom == 2) {
      score0 = Score();
      coins0 = Coins();
    }
    if (std::getenv("VD_ROUTE_TRACE") != nullptr && step % 20 == 0) {
      std::fprintf(stderr, "step %d room %d heroes %zu dead %zu", step, Run_RoomIndex,
                   GameRun::Instances(obj::obj_player).size(), GameRun::Instances(obj::obj_player_dead).size());
      if (Hero() != nullptr)
        std::fprintf(stderr, " x %g y %g state %g", Hero()->x, Hero()->y, GameRun::Real(game::Slot(Hero(), iv::state)));
      std::fprintf(stderr, "\n");
    }
    if (step == 1) {
      // Step 1 ran without keys; the pilot decides from step 2 on.
      s_pilot = &pilot;
      s_pending.clear();
      pilot.held = {{}};
      s_readRooms = {Run_RoomIndex};
      static cookie_io_functions_t functions{PilotRead, nullptr, nullptr, nullptr};
      FILE* stream = fopencookie(nullptr, "r", functions);
      setvbuf(stream, nullptr, _IONBF, 0);
      IO_PlaybackFrom(stream, "pilot");
    }
    if (Run_RoomIndex == next) reached = true;
    if (reached && ++after == 2) {
      score = Score() - score0;
      coins = Coins() - coins0;
      health = Health();
      Run_SetRoomRequest(ROOM_REQUEST_QUIT);
    }
  };
  run.Run(o);
  s_pilot = nullptr;
  ASSERT_TRUE(reached) << name << ": the pilot got to x " << (Hero() != nullptr ? Hero()->x : -1);
  size_t from = 0;
  while (from < s_readRooms.size() && s_readRooms[from] != room) ++from;
  size_t to = from;
  while (to < s_readRooms.size() && s_readRooms[to] == room) ++to;
  std::ofstream out(RoutePath(name));
  out << "# " << name << ": recorded by the route pilot (VD_RECORD_ROUTES=" << name
      << "); per line a step count, then the keys held\n";
  out << "# gains: score " << score << " coins " << coins << " health " << health << "\n";
  out << RouteText(pilot.held, from, to);
}

// The last frame the game drew (its application surface), top row first.
test_support::Pixels Frame(int32_t* w, int32_t* h) {
  const std::vector<CInstance*> c = GameRun::Instances(obj::obj_persistent);
  const int32_t app = static_cast<int32_t>(game::BuiltinReal(c.at(0), game::bv::application_surface));
  *w = Surface_GetWidth(app);
  *h = Surface_GetHeight(app);
  uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(app)), 0, 0, *w, *h);
  test_support::Pixels out(block, block + size_t(*w) * size_t(*h));
  MemoryManager::Free(block);
  return out;
}

struct Level {
  int32_t room, next;
  double dieFrom;  // where the pilot loses a life on purpose, -1: nowhere
};
const Level kLevels[] = {{game::rm::fv1, game::rm::fv2, -1},
                         {game::rm::fv2, game::rm::fv2_2, 1000},
                         {game::rm::fv2_2, game::rm::fv3, -1},
                         {game::rm::fv3, game::rm::rm_ending, -1}};

TEST(Playthrough, RecordRoutes) {
  const char* which = std::getenv("VD_RECORD_ROUTES");
  if (which == nullptr) GTEST_SKIP() << "VD_RECORD_ROUTES=<room> records that room's route";
  if (std::string(which) == "title") {
    test_support::CodeRow scenery("vdl_Object_obj_parallax_Draw_0", &NoScenery);
    GameRun run;
    WriteControls(run);
    GameRun::Options o;
    o.from_file = true;
    o.steps = 3000;
    o.after_step = [&](int32_t step) {
      if (Run_RoomIndex == game::rm::fv1) {
        std::printf("fv1's first step: %d\n", step);
        Run_SetRoomRequest(ROOM_REQUEST_QUIT);
      }
    };
    run.Run(o);
  }
  for (const Level& l : kLevels)
    if (std::string(which) == kRoomFiles[l.room]) RecordRoute(l.room, l.next, 12000, l.dieFrom);
}

// Steps of the run from rm_init through the intro and the title (the
// controls file is there, so no set-up) before fv1's first step.
constexpr int32_t kTitleSteps = 986;

// From rm_init through the title, the four levels from their routes, each
// to its results screen and the next room, to rm_ending. After each switch
// the score, coins and health are those the level's route holds; on fv2's
// way the hero dies after the checkpoint and starts again there.
TEST(Playthrough, FromTheTitleThroughTheFourLevelsToTheEnding) {
  test_support::CodeRow scenery("vdl_Object_obj_parallax_Draw_0", &NoScenery);
  GameRun run;
  WriteControls(run);
  std::vector<SIOCommitted> steps(kTitleSteps, SIOCommitted{});
  std::map<int32_t, Expected> expected;
  std::map<int32_t, int32_t> lengths;
  for (const Level& l : kLevels) {
    const std::string name = kRoomFiles[l.room];
    const std::string text = test_support::Route_Read(RoutePath(name));
    const std::vector<SIOCommitted> route = test_support::Route_Steps(text, name);
    lengths[l.room] = static_cast<int32_t>(route.size());
    steps.insert(steps.end(), route.begin(), route.end());
    expected[l.next] = ReadExpected(text);
  }
  run.WriteGameFile("route.rec", test_support::Route_PlaybackBytes(steps));
  GameRun::Options o;
  o.from_file = true;
  o.arguments = {"-playback", run.GameFolder() + "/route.rec"};
  o.steps = static_cast<int32_t>(steps.size()) + 200;
  std::string error;
  std::map<int32_t, int32_t> firstStep;  // room: the run's first step in it
  std::map<int32_t, std::array<double, 3>> seen;  // room: score, coins, health in its second step
  bool died = false, wasDead = false, resultsInFv3 = false;
  double restartX = -1, checkpointX = -1;
  int32_t endingSteps = 0;
  // Pictures of each level: the start once the spotlight has gone, the
  // middle of the route, and the results panel in place. The depth
  // particles and the results' snapshot may move a few pixels; the rest
  // must match within the tolerance.
  std::map<std::string, int32_t> pictureSteps;
  {
    int32_t from = kTitleSteps + 1;
    for (const Level& l : kLevels) {
      const std::string name = kRoomFiles[l.room];
      pictureSteps[name + "_start.png"] = from + 150;
      pictureSteps[name + "_middle.png"] = from + lengths[l.room] / 2;
      pictureSteps[name + "_results.png"] = from + lengths[l.room] - 150;
      from += lengths[l.room];
    }
  }
  std::map<std::string, int32_t> differing, sizes;
  int32_t lastRoom = -1;
  o.after_step = [&](int32_t step) {
    SeedLevelOnEntry(&lastRoom);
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
    if (Run_RoomIndex == game::rm::rm_ending && ++endingSteps == 60) Run_SetRoomRequest(ROOM_REQUEST_QUIT);
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_EQ(error, "") << "no run-time error on the way";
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
