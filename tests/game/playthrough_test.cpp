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
#include <initializer_list>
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
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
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

// Each step of a level draws the same random numbers, and the level starts
// at the same frame count, whether the run began in it (a recording) or came
// through the title and the levels before (the chained replay): what the
// hammer thrower throws, or anything else drawn at random or by the frame
// count, then replays as recorded. Called after each of the level's steps,
// with the steps run in it before.
void SameLevelStep(int32_t before) {
  if (before == 0) game::AssignReal(game::GlobalSlot(game::gv::frames), 0);
  Random_SetSeed(static_cast<uint32_t>(1 + before));
}

// ---- the pilot that records routes

constexpr int32_t kRight = 39, kJump = 16, kRun = 17;

// Whether an instance of one of the kinds stands 8 to 64 pixels ahead of
// (x, y), at about the same height: the pilot jumps at it.
bool EnemyAhead(std::initializer_list<int32_t> kinds, double x, double y) {
  for (int32_t kind : kinds)
    for (CInstance* e : GameRun::Instances(kind))
      if (e->x > x + 8 && e->x < x + 64 && std::fabs(e->y - y) < 28) return true;
  return false;
}

// What fv1 and fv2 add to the pilot's choice on the ground: 2 to wait while
// a pipe plant just ahead is out, on its way or soon to rise (a green one
// with the hero beside it stays in), 1 to jump at a turtle, hammer thrower
// or biter ahead and under an egg block just ahead, 0 for neither.
int HazardAheadFv1Fv2(CInstance* hero, bool ground) {
  if ((Run_RoomIndex != game::rm::fv1 && Run_RoomIndex != game::rm::fv2) || !ground) return 0;
  const double x = hero->x, y = hero->y;
  for (int32_t kind : {obj::obj_snapvinplant, obj::obj_snapvinplant_red}) {
    for (CInstance* p : GameRun::Instances(kind)) {
      const double ahead = p->x - x;
      if (ahead < -8 || ahead > 96 || std::fabs(p->ystart - y) > 96) continue;
      const bool green = kind == obj::obj_snapvinplant;
      const int32_t hidden = p->alarm[0];  // the steps it stays in; 0 while out or on its way
      if (!(hidden > 40 || (green && hidden > 0 && std::fabs(ahead) < 32))) return 2;
    }
  }
  if (EnemyAhead({obj::obj_skrell, obj::obj_skrell_jump, obj::obj_malletkin}, x, y)) return 1;
  for (CInstance* b : GameRun::Instances(obj::obj_gnashwort))
    if (b->x + 8 > x + 8 && b->x + 8 < x + 64 && std::fabs(b->y - y) < 20) return 1;
  for (CInstance* q : GameRun::Instances(obj::obj_qblock)) {
    if (GameRun::Real(game::Slot(q, iv::sprout)) > -100) continue;
    if (q->x + 8 > x + 2 && q->x + 8 < x + 18 && q->y < y && q->y > y - 80) return 1;
  }
  return 0;
}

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
      if (EnemyAhead({obj::obj_malletkin, obj::obj_skrell, obj::obj_skrell_jump, obj::obj_skrell_fly}, x, y))
        jump = true;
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
    const int hazard = jumpLeft == 0 ? HazardAheadFv1Fv2(hero, ground) : 0;
    if (hazard == 2) return {};
    jump = hazard == 1;
    if (ground && rest == 0) {
      for (int32_t c = column + 1; c <= column + 2; ++c) {
        const bool dying = dieFrom >= 0 && !died && x > dieFrom;
        if (!dying && cells.count({c, feet}) == 0 && cells.count({c, feet + 1}) == 0) jump = true;  // a pit
        if (cells.count({c, feet - 1}) != 0) jump = true;                                // a wall
      }
      if (EnemyAhead({obj::obj_mubbin, obj::obj_shell, obj::obj_shell_move}, x, y)) jump = true;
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

// The level's scenery plays no part in the play and, on the software
// renderer, costs most of each frame: the runs leave it out, except in the
// frames that are kept as pictures (it keeps no state between frames).
void NoScenery(CInstance*, CInstance*) {}

CodeEventFunction s_sceneryDraw = nullptr;  // the scenery's own Draw, in a picture's frame
void SceneryInPictures(CInstance* self, CInstance* other) {
  if (s_sceneryDraw != nullptr) s_sceneryDraw(self, other);
}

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
  o.after_step = [&](int32_t step) {
    if (Run_RoomIndex == room) SameLevelStep(inRoom);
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
  test_support::CodeRow scenery("vdl_Object_obj_parallax_Draw_0", &SceneryInPictures);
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
  o.after_step = [&](int32_t step) {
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
    if (Run_RoomIndex >= 2 && Run_RoomIndex <= 5) SameLevelStep(step - firstStep[Run_RoomIndex]);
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
