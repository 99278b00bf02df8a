// The route recorder: plays the built-in levels with a simple pilot and
// writes its keys as the levels' routes (tests/game/data/levels/<room>.route),
// with the score, coins and health the replay then checks (see
// playthrough_test.cpp). The pilot holds right and run and jumps at pits,
// walls and enemies ahead; what it does at each kind of object is below.
//
//   record_route chain         record the routes of fv1, fv2, fv2_2 and fv3 in
//                              one run from rm_init through the title and the
//                              four levels, as the playthrough replays them
//   record_route <room>...     try the pilot on fv1, fv2, fv2_2 or fv3 started
//                              directly; writes nothing
//   record_route title         print the step on which fv1 starts after the title
//
// Every run is seeded once, when its first room has started (SeedRun), so
// the chain draws its random numbers as the playthrough does; --seed N
// seeds a try of one level with another number, to meet other random
// situations. With --trace, the hero's place is printed every 20 steps. Run
// it from build/<preset>/tests/game, as the tests are.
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
#include <string>
#include <vector>

#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/level_routes.h"
#include "game_constants.h"
#include "gamedata/level.h"
#include "run/io_main.h"
#include "run/io_record.h"
#include "run/room_run.h"
#include "run/step_seam.h"
#include "support/code_row.h"
#include "support/game_run.h"

namespace {

using namespace level_routes;
namespace obj = game::obj;
namespace iv = game::iv;

bool s_trace = false;

constexpr int32_t kRight = 39, kLeft = 37, kUp = 38, kJump = 16, kRun = 17;

// Whether an instance of one of the kinds stands `from` to `to` pixels ahead
// of (x, y), at about the same height.
bool KindWithin(std::initializer_list<int32_t> kinds, double x, double y, double from, double to) {
  for (int32_t kind : kinds)
    for (CInstance* e : GameRun::Instances(kind))
      if (e->x > x + from && e->x < x + to && std::fabs(e->y - y) < 28) return true;
  return false;
}

// 8 to 64 pixels ahead: the pilot jumps at it.
bool EnemyAhead(std::initializer_list<int32_t> kinds, double x, double y) { return KindWithin(kinds, x, y, 8, 64); }

// A timed platform at the hero's feet, 48 pixels ahead at most: the pilot
// walks onto it rather than jumping the pit.
bool TimedPlatformAhead(double x, double y) {
  for (CInstance* p : GameRun::Instances(obj::obj_platform_timed))
    if (p->x > x - 8 && p->x < x + 48 && std::fabs(p->y - (y + 16)) < 4) return true;
  return false;
}

// The timed platform the hero stands on, or none.
CInstance* RiddenPlatform(double x, double y) {
  for (CInstance* p : GameRun::Instances(obj::obj_platform_timed))
    if (x > p->x - 4 && x < p->x + 36 && std::fabs(p->y - (y + 16)) < 4) return p;
  return nullptr;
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

// Where a hammer in the air would meet the hero over the next 40 steps (it
// falls with its gravity, 5 pixels a step at most): 0 if he runs on (3
// pixels a step, his box stretched up by a jump's height) and meets none, 1
// if he would meet one running on but not standing, 2 if he would meet one
// standing too.
int HammerWay(CInstance* hero) {
  const SBoundingBox& h = hero->m_bbox;
  bool meetsRun = false, meetsStand = false;
  for (CInstance* m : GameRun::Instances(obj::obj_hammer)) {
    const SBoundingBox& b = m->m_bbox;
    double dx = 0, dy = 0, vy = m->vspeed, g = m->gravity;
    for (int t = 1; t <= 40; ++t) {
      vy += g;
      if (vy > 5) vy = 5, g = 0;
      dx += m->hspeed;
      dy += vy;
      auto meets = [&](double shift, double rise) {
        return b.right + dx > h.left + shift - 4 && b.left + dx < h.right + shift + 4 &&
               b.bottom + dy > h.top - rise - 4 && b.top + dy < h.bottom + 4;
      };
      meetsRun = meetsRun || meets(3.0 * t, 64);
      meetsStand = meetsStand || meets(0, 0);
    }
  }
  return !meetsRun ? 0 : !meetsStand ? 1 : 2;
}

struct Pilot {
  std::map<int32_t, std::set<std::pair<int32_t, int32_t>>> solid;  // room: cells that stop the hero
  std::vector<std::set<int32_t>> held;                              // by step
  int32_t jumpLeft = 0, rest = 0, stuckSteps = 0, throwRest = 0, hammerWait = 0;
  std::set<int32_t> hit;  // the blocks jumped at
  double riderX = -1;     // the rope rider's x in the step before
  bool bridge = false;    // expanding platforms ahead are out: no jump at their pit
  double lastX = -1;
  double dieFrom = -1;  // past this x the pilot walks into the next pit, once
  bool died = false;
  int32_t room = -1;  // the room of the last decision

  // A new room: what the pilot knew of the last one goes (the cells and
  // the keys held stay), and the level's own dieFrom applies.
  void EnterRoom(int32_t now) {
    room = now;
    jumpLeft = rest = stuckSteps = throwRest = hammerWait = 0;
    hit.clear();
    riderX = lastX = dieFrom = -1;
    bridge = died = false;
    for (const Level& l : kLevels)
      if (l.room == now) dieFrom = l.dieFrom;
  }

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

  // A message or shock-wave block just ahead and above that the pilot has
  // not jumped at before: it jumps to hit it from below, once.
  bool BlockToHitAhead(double x, double y) {
    for (int32_t kind : {obj::obj_msgblock, obj::obj_thumpablock}) {
      for (CInstance* b : GameRun::Instances(kind)) {
        if (hit.count(b->id) != 0) continue;
        if (b->x + 8 > x + 2 && b->x + 8 < x + 18 && b->y < y && b->y > y - 80) {
          hit.insert(b->id);
          return true;
        }
      }
    }
    return false;
  }

  // A rope hanging from a rider on a track: the pilot walks up to it, stands
  // in it and climbs ("up"), which sets the rider off; it hangs on while the
  // rider takes it along, and jumps off to the right once the rider has come
  // to the track's end (it moves right no more) with ground under the next
  // two cells. True: these are the step's keys.
  bool Rope(CInstance* hero, std::set<int32_t>& keys) {
    const double x = hero->x, y = hero->y;
    const bool climbing = GameRun::Real(game::Slot(hero, iv::action)) == 5;
    const bool ground = GameRun::Real(game::Slot(hero, iv::state)) < 1.5;
    const auto& cells = Cells(Run_RoomIndex);
    const int32_t column = static_cast<int32_t>(std::floor(x / 16));
    const int32_t feet = static_cast<int32_t>(std::floor((y + 16) / 16));
    for (CInstance* r : GameRun::Instances(obj::obj_movingrope)) {
      const double ahead = r->x - x;
      if (climbing && std::fabs(ahead) < 8) {
        bool under = false;
        for (int32_t row = feet; row <= feet + 6; ++row)
          under = under || (cells.count({column + 1, row}) != 0 && cells.count({column + 2, row}) != 0);
        const bool stopped = r->x <= riderX;  // at the track's end
        riderX = r->x;
        if (stopped && r->x > r->xstart + 64 && under) {
          keys = {kRight, kJump};
          jumpLeft = 16;
          return false;
        }
        keys = {kUp};
        return true;
      }
      if (!ground || GameRun::Real(game::Slot(r, iv::ready)) != 0) continue;
      if (std::fabs(ahead) < 3) {
        keys = {kUp};
        return true;
      }
      if (ahead > 0 && ahead < 64) {
        keys = {kRight};
        stuckSteps = 0;
        lastX = x;
        return true;
      }
    }
    return false;
  }

  // Expanding platforms bridging a pit just ahead: the pilot waits at the
  // edge until their blocks have slid out and have a hold of more than 60
  // steps left, then runs over them without jumping (`bridge`). True: these
  // are the step's keys.
  bool ExpandingBridge(double x, double y, std::set<int32_t>& keys) {
    const auto& cells = Cells(Run_RoomIndex);
    const int32_t column = static_cast<int32_t>(std::floor(x / 16));
    const int32_t feet = static_cast<int32_t>(std::floor((y + 16) / 16));
    bool near = false, out = true;
    for (CInstance* e : GameRun::Instances(obj::obj_platform_expand_h)) {
      if (e->x < x - 96 || e->x > x + 112 || std::fabs(e->y - (y + 16)) > 4) continue;
      near = true;
      double widest = 0;
      for (CInstance* b : GameRun::Instances(obj::obj_expandplatblock)) {
        if (std::fabs(b->x - e->x) > 40 || b->y != e->y) continue;
        if (b->hspeed != 0) out = false;
        widest = std::max<double>(widest, std::fabs(b->x - e->x));
      }
      int32_t hold = 0;
      for (int32_t a = 0; a < 4; ++a) hold = std::max<int32_t>(hold, e->alarm[a]);
      if (widest < 32 || hold <= 60) out = false;
    }
    if (!near) return false;
    if (out || cells.count({column, feet}) == 0) {  // out, or already on them: go on
      bridge = true;
      return false;
    }
    const bool edge = cells.count({column + 1, feet}) == 0 || cells.count({column + 2, feet}) == 0;
    if (!edge) return false;
    keys.clear();
    stuckSteps = 0;
    lastX = x;
    return true;
  }

  // A ferris wheel over a pit: on the bank, the pilot waits until a
  // platform rising on the wheel's left comes 20 to 48 pixels over its feet
  // with its left end at most 40 pixels ahead, and jumps onto it; riding, it stands still until the
  // platform has brought it over the far bank, and runs off. True: these
  // are the step's keys.
  bool Ferris(double x, double y, std::set<int32_t>& keys) {
    const double feet = y + 16;
    const auto& cells = Cells(Run_RoomIndex);
    const int32_t column = static_cast<int32_t>(std::floor(x / 16));
    const int32_t row = static_cast<int32_t>(std::floor(feet / 16));
    for (CInstance* p : GameRun::Instances(obj::obj_ferrisplat)) {
      if (x < p->x - 26 || x > p->x + 26 || std::fabs(p->y - feet) > 4) continue;
      for (int32_t r = row; r <= row + 4; ++r)
        if (cells.count({column + 1, r}) != 0 || cells.count({column + 2, r}) != 0) return false;
      keys.clear();
      stuckSteps = 0;
      lastX = x;
      return true;
    }
    for (CInstance* hub : GameRun::Instances(obj::obj_platform_ferris_3x)) {
      if (hub->x < x || hub->x > x + 112) continue;
      const bool bank = cells.count({column + 1, row}) != 0 && cells.count({column + 2, row}) != 0;
      if (bank) return false;  // not yet at the bank's edge
      for (CInstance* p : GameRun::Instances(obj::obj_ferrisplat)) {
        const double lead = p->x - 24 - x;
        if (p->x < hub->x && lead > -8 && lead < 40 && p->y < feet - 20 && p->y > feet - 48) {
          keys = {kRight, kJump};
          jumpLeft = 16;
          return false;
        }
      }
      keys.clear();
      stuckSteps = 0;
      lastX = x;
      return true;
    }
    return false;
  }

  // A locked door in a wall ahead, its key lying on the way: the pilot runs
  // on without jumping at the wall (holding "run", it picks the key up, and
  // the key it carries opens the door), and in the open door, on the
  // ground, it presses "up" to go through. True: these are the step's keys.
  bool KeyDoor(CInstance* hero, std::set<int32_t>& keys) {
    const double x = hero->x, y = hero->y;
    const bool ground = GameRun::Real(game::Slot(hero, iv::state)) < 1.5;
    if (!ground || jumpLeft > 0) return false;
    for (int32_t kind : {obj::obj_door_key, obj::obj_door}) {
      for (CInstance* d : GameRun::Instances(kind)) {
        const double ahead = d->x + 8 - x;
        if (ahead < -8 || ahead > 96 || std::fabs(d->y - y) > 24) continue;
        stuckSteps = 0;
        lastX = x;
        if (kind == obj::obj_door && std::fabs(ahead) < 8) {
          const bool up = !held.empty() && held.back().count(kUp) != 0;
          keys = up ? std::set<int32_t>{} : std::set<int32_t>{kUp};  // a fresh press each time
          return true;
        }
        keys = {kRight, kRun};
        return true;
      }
    }
    return false;
  }

  // Water: swimming, the pilot holds right and strokes (a press of
  // "jump", let go at once, so that the head stops at the surface) whenever
  // its head sinks more than 12 pixels under the surface, until the bottom
  // ahead lies at most two cells under the surface: there it sinks onto
  // the bottom and walks out up the beach. True: these are the step's keys.
  bool Swim(CInstance* hero, std::set<int32_t>& keys) {
    if (GameRun::Real(game::Slot(hero, iv::action)) != 7) return false;
    const double x = hero->x, head = game::BuiltinReal(hero, game::bv::bbox_top);
    double surface = head;
    for (CInstance* w : GameRun::Instances(obj::obj_swim))
      if (x > w->x - 8 && x < w->x + 24 && w->y < surface) surface = w->y;
    const auto& cells = Cells(Run_RoomIndex);
    const int32_t column = static_cast<int32_t>(std::floor(x / 16));
    int32_t bottom = static_cast<int32_t>(std::floor(surface / 16));
    while (bottom < 15 && cells.count({column + 1, bottom}) == 0) ++bottom;
    const bool shallow = bottom * 16 - surface <= 32;
    keys = {kRight};
    if (!shallow && head > surface + 12 && held.back().count(kJump) == 0) keys.insert(kJump);
    stuckSteps = 0;
    lastX = x;
    return true;
  }

  // A slope platform rising to the right that slides between the bank of a
  // pit and a high ledge: on the way it walks rather than runs; at the bank
  // it waits until the platform rests at its low end with more than 50
  // steps of its wait left, walks up it to 10 pixels short of its top corner
  // and stands there while it slides up, and jumps onto the ledge once it
  // rests at its high end. True: these are the step's keys.
  bool SlopeRide(CInstance* hero, std::set<int32_t>& keys) {
    const double x = hero->x, feet = hero->y + 16;
    const bool ground = GameRun::Real(game::Slot(hero, iv::state)) < 1.5;
    for (CInstance* p : GameRun::Instances(obj::obj_platform_slope_r)) {
      const double lowX = p->xstart - 80, lowY = p->ystart + 80;
      const bool resting = p->hspeed == 0 && p->vspeed == 0;
      if (x > p->x - 2 && x < p->x + 34 && feet > p->y - 4 && feet < p->y + 36) {
        const bool high = resting && p->x == p->xstart;
        keys.clear();
        if (high)
          keys = {kRight, kJump};  // up the last pixels from its corner to the ledge
        else if (x < p->x + 22 && resting)
          keys = {kRight};
        stuckSteps = 0;
        lastX = x;
        return true;
      }
      const double ahead = lowX - x;
      if (ahead > 64 && ahead < 240 && feet <= lowY + 36) {
        keys.erase(kRun);  // short jumps over the pits on the way
        return false;
      }
      if (!ground || ahead < -2 || ahead > 64 || std::fabs(feet - (lowY + 32)) > 6) continue;
      const bool low = resting && p->x == lowX && p->alarm[2] > 50;
      keys = {kRight};
      if (!low && ahead < 10) keys.clear();
      stuckSteps = 0;
      lastX = x;
      return true;
    }
    return false;
  }

  // A balance platform over a pit below a ledge: the pilot walks off the
  // ledge onto it while it stands upright (no run, no jump), stands on it
  // while it tips to the right and lowers him, and jumps off to the right
  // once he is a cell and a half over the far bank, the platform still
  // above it. True: these are the step's keys.
  bool BalanceRide(CInstance* hero, std::set<int32_t>& keys) {
    const double x = hero->x, feet = hero->y + 16;
    const auto& cells = Cells(Run_RoomIndex);
    for (CInstance* b : GameRun::Instances(obj::obj_balanceplat)) {
      if (x > b->x - 44 && x < b->x + 44 && std::fabs(feet - b->y) < 4) {
        keys.clear();
        for (int32_t row = static_cast<int32_t>(std::floor(b->y / 16)); row < 15; ++row) {
          if (cells.count({static_cast<int32_t>(std::floor((x - 24) / 16)), row}) == 0) continue;
          keys = {kRight, kJump};
          break;
        }
        stuckSteps = 0;
        lastX = x;
        return true;
      }
      const double ahead = b->x - x;
      if (ahead < 0 || ahead > 160 || feet > b->y || b->y > 140) continue;
      keys = {kRight};
      stuckSteps = 0;
      lastX = x;
      return true;
    }
    return false;
  }

  // What the pilot does with the gadgets in its way. Carrying a throw block,
  // it lets go of "run" (a throw) with a walker 64 to 160 pixels ahead, and
  // keeps "run" up for a while after so as not to pick it up again. On a
  // timed platform it stands still until ground lies two cells ahead, then
  // runs and jumps off. True: these are the step's keys.
  bool Gadgets(CInstance* hero, std::set<int32_t>& keys) {
    const double x = hero->x, y = hero->y;
    if (Rope(hero, keys)) return true;
    if (KeyDoor(hero, keys)) return true;
    if (Swim(hero, keys) || SlopeRide(hero, keys) || BalanceRide(hero, keys)) return true;
    if (throwRest > 0) {
      --throwRest;
      keys.erase(kRun);
    } else if (GameRun::Real(game::Slot(hero, iv::holding)) > 0.5 &&
               KindWithin({obj::obj_mubbin, obj::obj_skrell}, x, y, 64, 160)) {
      keys.erase(kRun);
      throwRest = 40;
    }
    const bool ground = GameRun::Real(game::Slot(hero, iv::state)) < 1.5;
    if (ground && jumpLeft == 0 && Ferris(x, y, keys)) return true;
    bridge = false;
    if (ground && jumpLeft == 0 && ExpandingBridge(x, y, keys)) return true;
    if (ground && jumpLeft == 0 && RiddenPlatform(x, y) != nullptr) {
      const auto& cells = Cells(Run_RoomIndex);
      const int32_t feet = static_cast<int32_t>(std::floor((y + 16) / 16));
      const int32_t column = static_cast<int32_t>(std::floor(x / 16));
      if (cells.count({column + 2, feet}) == 0 && cells.count({column + 3, feet}) == 0) {
        keys.clear();
        stuckSteps = 0;
        lastX = x;
        return true;
      }
      jumpLeft = 24;
    }
    return false;
  }

  // The keys of the next step, from the state the last one left.
  std::set<int32_t> Decide() {
    std::set<int32_t> keys;
    if (Run_RoomIndex != room) EnterRoom(Run_RoomIndex);
    CInstance* hero = Hero();
    const bool level = Run_RoomIndex >= 2 && Run_RoomIndex <= 5;
    if (!GameRun::Instances(obj::obj_player_dead).empty()) died = true;
    // A message box holds the level (the hero with it): jump, let go, jump
    // again pages through it and closes it.
    if (!GameRun::Instances(obj::obj_dialogue).empty()) {
      jumpLeft = 0;
      if (!held.empty() && held.back().count(kJump) != 0) return keys;
      return {kJump};
    }
    if (!level || hero == nullptr || !GameRun::Instances(obj::obj_results).empty()) {
      jumpLeft = 0;
      return keys;
    }
    if (GameRun::Real(game::Slot(hero, iv::disable_controls)) > 0.5) return keys;
    keys = {kRight, kRun};
    if (Gadgets(hero, keys)) return keys;
    const auto& cells = Cells(Run_RoomIndex);
    const double x = hero->x, y = hero->y;
    const bool ground = GameRun::Real(game::Slot(hero, iv::state)) < 1.5;
    const int32_t feet = static_cast<int32_t>(std::floor((y + 16) / 16));
    const int32_t column = static_cast<int32_t>(std::floor(x / 16));
    // A hammer on its way: on the ground, the pilot stands (or backs off,
    // with ground behind) until running on meets none, for 150 steps at most.
    if (ground && jumpLeft == 0) {
      const int way = HammerWay(hero);
      if (way == 0) hammerWait = 0;
      if (way > 0 && hammerWait < 150) {
        ++hammerWait;
        stuckSteps = 0;
        lastX = x;
        if (way == 2 && cells.count({column - 1, feet}) != 0) return {kLeft};
        return {};
      }
    }
    bool jump = false;
    const int hazard = jumpLeft == 0 ? HazardAheadFv1Fv2(hero, ground) : 0;
    if (hazard == 2) return {};
    jump = hazard == 1;
    if (ground && rest == 0 && BlockToHitAhead(x, y)) jump = true;
    if (ground && rest == 0) {
      for (int32_t c = column + 1; c <= column + 2; ++c) {
        const bool dying = dieFrom >= 0 && !died && x > dieFrom;
        const bool pit = cells.count({c, feet}) == 0 && cells.count({c, feet + 1}) == 0;
        if (!dying && pit && !bridge && !TimedPlatformAhead(x, y)) jump = true;
        if (cells.count({c, feet - 1}) != 0) jump = true;                                // a wall
      }
      if (EnemyAhead({obj::obj_mubbin, obj::obj_shell, obj::obj_shell_move, obj::obj_sawblade}, x, y)) jump = true;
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
  return k == kRight ? "right"
         : k == kLeft ? "left"
         : k == kUp   ? "up"
         : k == kJump ? "jump"
         : k == kRun  ? "run"
                      : "k" + std::to_string(k);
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


constexpr int32_t kLevelLimit = 12000;  // steps in one level before the pilot gives up

// One run of the pilot, which decides every step's keys from the first.
// Through the chain (`only` null): from rm_init through the intro and the
// title, each level to its results and into the next, to the second step
// of rm_ending; it writes the route of each level it finished, the steps
// run in it, and the gains from its second step to the next room's. Else
// the run starts in the level `only` and ends in the next room's second
// step, and writes nothing: a try of the pilot, seeded with `seed` (after
// the level's start).
bool PilotRun(const Level* only, uint32_t seed) {
  test_support::CodeRow scenery(kSceneryDraw, &NoScenery);
  GameRun run;
  WriteControls(run);
  Pilot pilot;
  s_pilot = &pilot;
  s_pending.clear();
  s_readRooms.clear();
  const int32_t end = only == nullptr ? game::rm::rm_ending : only->next;
  GameRun::Options o;
  o.from_file = true;
  o.room = only == nullptr ? -1 : only->room;
  o.steps = only == nullptr ? 3000 + 4 * kLevelLimit : kLevelLimit;
  o.room_started = [&] {
    if (only == nullptr) SeedRun();
    else Random_SetSeed(seed);
    static cookie_io_functions_t functions{PilotRead, nullptr, nullptr, nullptr};
    FILE* stream = fopencookie(nullptr, "r", functions);
    setvbuf(stream, nullptr, _IONBF, 0);
    IO_PlaybackFrom(stream, "pilot");
  };
  std::map<int32_t, int32_t> inRoom;                   // room: the steps run in it
  std::map<int32_t, std::array<double, 3>> second;     // room: score, coins, health in its second step
  bool reached = false;
  int32_t lastRoom = -1;  // where the pilot was in the last step (the run's rooms are gone after it)
  double lastX = -1;
  o.after_step = [&](int32_t step) {
    lastRoom = Run_RoomIndex;
    lastX = Hero() != nullptr ? Hero()->x : -1;
    if (s_trace && step % 20 == 0) {
      std::fprintf(stderr, "step %d room %d heroes %zu dead %zu", step, Run_RoomIndex,
                   GameRun::Instances(obj::obj_player).size(), GameRun::Instances(obj::obj_player_dead).size());
      if (Hero() != nullptr)
        std::fprintf(stderr, " x %g y %g state %g", Hero()->x, Hero()->y, GameRun::Real(game::Slot(Hero(), iv::state)));
      std::fprintf(stderr, "\n");
    }
    const int32_t n = ++inRoom[Run_RoomIndex];
    if (n == 2) second[Run_RoomIndex] = {Score(), Coins(), Health()};
    if (Run_RoomIndex == end && n == 2) {
      reached = true;
      Run_SetRoomRequest(ROOM_REQUEST_QUIT);
    }
    if (Run_RoomIndex >= 2 && Run_RoomIndex <= 5 && n > kLevelLimit) Run_SetRoomRequest(ROOM_REQUEST_QUIT);
  };
  run.Run(o);
  s_pilot = nullptr;
  if (!reached) {
    std::fprintf(stderr, "%s: the pilot got to x %g and no further\n",
                 lastRoom >= 0 && lastRoom <= 5 ? kRoomFiles[lastRoom] : "?", lastX);
  }
  // The steps run in a room: from its first read on, while it lasts.
  auto span = [&](int32_t room) {
    size_t from = 0;
    while (from < s_readRooms.size() && s_readRooms[from] != room) ++from;
    size_t to = from;
    while (to < s_readRooms.size() && s_readRooms[to] == room) ++to;
    return std::make_pair(from, to);
  };
  if (only != nullptr) {
    const auto [from, to] = span(only->room);
    std::printf("%s alone (seed %u): %s, %zu steps\n", kRoomFiles[only->room], seed,
                reached ? "the next room reached" : "not finished", to - from);
    return reached;
  }
  std::printf("the title: %zu steps (the playthrough's kTitleSteps)\n", span(game::rm::fv1).first);
  for (const Level& l : kLevels) {
    if (second.count(l.next) == 0) break;
    const std::string name = kRoomFiles[l.room];
    const auto [from, to] = span(l.room);
    if (!pilot.held[to - 1].empty())
      std::fprintf(stderr, "%s: the route ends with keys held, which its replay lets go of a step late\n", name.c_str());
    const double score = second[l.next][0] - second[l.room][0], coins = second[l.next][1] - second[l.room][1];
    const double health = second[l.next][2];
    std::ofstream out(RoutePath(name));
    out << "# " << name << ": recorded by the route pilot in one run from the title through the levels before "
        << "(record_route chain); per line a step count, then the keys held\n";
    out << "# gains: score " << score << " coins " << coins << " health " << health << "\n";
    out << RouteText(pilot.held, from, to);
    std::printf("%s: %zu steps, score %g coins %g health %g\n", name.c_str(), to - from, score, coins, health);
  }
  return reached;
}

// The step of fv1's start in a run from rm_init, through the intro and the
// title with the controls file there (the playthrough's kTitleSteps).
void PrintTitleSteps() {
  test_support::CodeRow scenery(kSceneryDraw, &NoScenery);
  GameRun run;
  WriteControls(run);
  GameRun::Options o;
  o.from_file = true;
  o.steps = 3000;
  o.room_started = &SeedRun;
  o.after_step = [&](int32_t step) {
    if (Run_RoomIndex == game::rm::fv1) {
      std::printf("fv1's first step: %d\n", step);
      Run_SetRoomRequest(ROOM_REQUEST_QUIT);
    }
  };
  run.Run(o);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words;
  uint32_t seed = kRunSeed;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--trace") s_trace = true;
    else if (word == "--seed" && i + 1 < argc) seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else words.push_back(word);
  }
  if (words.empty()) {
    std::fprintf(stderr, "usage: record_route [--trace] [--seed N] <chain|title|fv1|fv2|fv2_2|fv3>...\n");
    return 2;
  }
  int failed = 0;
  for (const std::string& which : words) {
    if (which == "title") {
      PrintTitleSteps();
      continue;
    }
    if (which == "chain") {
      if (!PilotRun(nullptr, kRunSeed)) ++failed;
      continue;
    }
    bool known = false;
    for (const Level& l : kLevels) {
      if (which != kRoomFiles[l.room]) continue;
      known = true;
      if (!PilotRun(&l, seed)) ++failed;
    }
    if (!known) {
      std::fprintf(stderr, "record_route: no level \"%s\"\n", which.c_str());
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
