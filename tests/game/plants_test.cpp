// The pipe plants, the hammer thrower and its hammer, the winged turtles,
// the ceiling beetle and the stationary biter, with the hero, in rooms the
// tests build on the real image (a floor whose top row is 160; the hero
// stands at y 144). Alarm timings are those the runner gives: a forward
// link set to n fires n - 1 steps later, a link back to a lower alarm n
// steps later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game_constants.h"
#include "game_entries.h"
#include "support/code_row.h"
#include "support/surface_picture.h"

namespace hero_test {
namespace plants_test {
namespace {

using namespace game;
using RowSwap = test_support::CodeRow;

constexpr double kFloor = 160;

CInstance* Make(int32_t object, double x, double y) {
  return Instance_FindById(Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(y), object));
}

bool Alive(int32_t id) {
  CInstance* found = Instance_FindById(id);
  return found != nullptr && found->m_marked == 0;
}

CInstance* Live(int32_t id) { return Alive(id) ? Instance_FindById(id) : nullptr; }

size_t Count(int32_t object) { return Instances(object).size(); }

void SetFrames(double frames) { AssignReal(GlobalSlot(gv::frames), frames); }

void SetBuiltin(CInstance* i, int32_t position, double number, int32_t index = ARRAY_INDEX_WHOLE) {
  WriteBuiltin(i, position, index, number);
}

void RaiseUserEvent(CInstance* target, int32_t n) { Builtin(target, "event_user", {double(n)}); }

void NoHero(CInstance* hero) { Direct_InstanceDestroy(hero, hero, 0, nullptr); }

Scene Room(int32_t steps, double hero_x = 400) {
  Scene scene;
  scene.pieces = Floor(0, 480, kFloor);
  scene.steps = steps;
  scene.hero_x = hero_x;
  return scene;
}

// The calls of one script while it lives, passed on to the script itself.
class ScriptCount {
 public:
  explicit ScriptCount(const char* row) : swap_(row, CodeEntry_FromScript(&Record)), row_{row, swap_.kept()} {
    active_ = this;
  }
  ~ScriptCount() { active_ = nullptr; }
  ScriptCount(const ScriptCount&) = delete;
  ScriptCount& operator=(const ScriptCount&) = delete;
  std::vector<std::string> names;  // the first argument as text, per call
  int calls = 0;

 private:
  static SValue* Record(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
    ++active_->calls;
    if (argc > 0) active_->names.push_back(TextOf(Arg(argc, args, 0)));
    return CodeEntry_AsScript(&active_->row_)(self, other, result, argc, args);
  }
  RowSwap swap_;
  SCodeEntry row_;
  static inline ScriptCount* active_ = nullptr;
};

// The calls of one event row, passed on to the event itself.
class EventCount {
 public:
  explicit EventCount(const char* row) : swap_(row, &Record) { active_ = this; }
  ~EventCount() { active_ = nullptr; }
  EventCount(const EventCount&) = delete;
  EventCount& operator=(const EventCount&) = delete;
  int calls = 0;

 private:
  static void Record(CInstance* self, CInstance* other) {
    ++active_->calls;
    active_->swap_.kept()(self, other);
  }
  RowSwap swap_;
  static inline EventCount* active_ = nullptr;
};

// ------------------------------------------------------------------ plants

// The steps at which a plant's vertical speed took each new value, with the
// plant's y then.
struct Phases {
  struct Change {
    int32_t step;
    double vspeed, y;
  };
  std::vector<Change> changes;
  double last = 0;
  void Look(int32_t step, CInstance* plant) {
    if (plant == nullptr || plant->vspeed == last) return;
    last = plant->vspeed;
    changes.push_back({step, plant->vspeed, plant->y});
  }
};

// Every plant runs hidden, rising, out and sinking with the runner's alarm
// timings: the green one 46 steps up, the red one 69 (with the hero right on
// its pipe), 89 out, 44 down and 90 hidden; each phase ends snapped to its
// spot. The hanging forms do the same downwards from above the spot.
TEST(Plants, CyclesByTheAlarmRule) {
  struct Case {
    int32_t object;
    double x, y;
    double rise, direct;
    int32_t up;
  };
  const Case cases[] = {
      {obj::obj_snapvinplant, 60, 200, 0.75, 1, 46},
      {obj::obj_snapvinplant_red, 300, 200, 0.5, 1, 69},
      {obj::obj_snapvinplant_down, 120, 40, 0.75, -1, 46},
      {obj::obj_snapvinplant_red_down, 180, 40, 0.5, -1, 69},
  };
  Scene scene = Room(400, 300);
  std::vector<int32_t> ids;
  scene.prepare = [&](CInstance*) {
    for (const Case& c : cases) {
      CInstance* p = Make(c.object, c.x, c.y);
      ids.push_back(p->id);
      EXPECT_EQ(p->y, c.y + 35 * c.direct);
      EXPECT_EQ(p->ystart, c.y);
      EXPECT_EQ(Get(p, bv::image_yscale), c.direct);
      EXPECT_EQ(Get(p, bv::depth), 10);
    }
  };
  std::vector<Phases> phases(std::size(cases));
  scene.after_step = [&](int32_t step, CInstance*) {
    for (size_t k = 0; k < ids.size(); ++k) phases[k].Look(step, Live(ids[k]));
  };
  Play(scene);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(k);
    const std::vector<Phases::Change>& ch = phases[k].changes;
    ASSERT_GE(ch.size(), 5u);
    EXPECT_EQ(ch[0].vspeed, -c.rise * c.direct);
    EXPECT_EQ(ch[1].vspeed, 0);
    EXPECT_EQ(ch[1].y, c.y);
    EXPECT_EQ(ch[2].vspeed, 0.75 * c.direct);
    EXPECT_EQ(ch[3].vspeed, 0);
    EXPECT_EQ(ch[3].y, c.y + 35 * c.direct);
    EXPECT_EQ(ch[4].vspeed, -c.rise * c.direct);
    EXPECT_EQ(ch[1].step - ch[0].step, c.up);
    EXPECT_EQ(ch[2].step - ch[1].step, 89);
    EXPECT_EQ(ch[3].step - ch[2].step, 44);
    EXPECT_EQ(ch[4].step - ch[3].step, 90);
    EXPECT_EQ(ch[4].step - ch[0].step, c.up == 46 ? 269 : 292);
    EXPECT_NEAR(ch[0].step, 90, 1);
  }
}

// A green plant stays in while the hero is strictly within 32 pixels to
// either side, testing every step, and rises in the step after he is 32
// away; with no hero it rises at its time.
TEST(Plants, GreenWaitsForTheHeroWithin32) {
  Scene scene = Room(260, 131);
  int32_t left = -1, right = -1;
  scene.prepare = [&](CInstance*) {
    left = Make(obj::obj_snapvinplant, 100, 200)->id;   // the hero 31 to its right
    right = Make(obj::obj_snapvinplant, 162, 200)->id;  // the hero 31 to its left
  };
  int32_t leftRose = -1, rightRose = -1;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    ASSERT_NE(hero, nullptr);
    if (leftRose < 0 && Live(left)->vspeed < 0) leftRose = step;
    if (rightRose < 0 && Live(right)->vspeed < 0) rightRose = step;
    if (step == 150) Set(hero, bv::x, 132);
    if (step == 200) Set(hero, bv::x, 130);
  };
  Play(scene);
  EXPECT_EQ(leftRose, 151);
  EXPECT_EQ(rightRose, 201);

  Scene alone = Room(100);
  int32_t plant = -1, rose = -1;
  alone.prepare = [&](CInstance* hero) {
    NoHero(hero);
    plant = Make(obj::obj_snapvinplant, 400, 200)->id;
  };
  alone.after_step = [&](int32_t step, CInstance*) {
    if (rose < 0 && Live(plant)->vspeed < 0) rose = step;
  };
  Play(alone);
  EXPECT_NEAR(rose, 90, 1);
}

// Jumping onto an out plant hurts; a slide bursts it with "stomp", a
// fireball with "kick" and the fireball is spent: two puffs 8 above and
// below at image speed 0.5, twelve leaves thrown up at 1 to 2, no points
// and no remains.
TEST(Plants, StompHurtsSlideAndFireballBurst) {
  enum Cause { Jump, Slide, Fireball };
  for (const Cause cause : {Jump, Slide, Fireball}) {
    SCOPED_TRACE(cause);
    Scene scene = Room(cause == Jump ? 40 : 3, cause == Fireball ? 400 : 150);
    if (cause == Jump) scene.hero_y = 90;
    int32_t plant = -1, shot = -1;
    double px = 0, py = 0;
    scene.prepare = [&](CInstance* hero) {
      CInstance* p = Make(obj::obj_snapvinplant, 150, 144);
      p->SetPosition(p->x, p->ystart);  // out of its pipe
      plant = p->id;
      px = p->x;
      py = p->y;
      if (cause == Slide) SetVar(hero, iv::action, 3);
      if (cause == Fireball) shot = Make(obj::obj_fireball, 150, 148)->id;
    };
    ScriptCount sounds("vdl_Script_play_sound");
    int32_t hurtAt = -1, goneAt = -1;
    size_t smoke = 0, leaves = 0;
    std::vector<double> puffY, leafV;
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (cause == Slide && hero != nullptr) SetVar(hero, iv::action, 3);
      if (hurtAt < 0 && hero != nullptr && Var(hero, iv::invulnerable) == 1) hurtAt = step;
      if (goneAt >= 0 || Alive(plant)) return;
      goneAt = step;
      // The plant's puffs; a spent fireball leaves one of its own.
      for (CInstance* s : Instances(obj::obj_smoke)) {
        if (s->x != px || std::fabs(std::fabs(s->y - py) - 8) > 1e-9) continue;
        puffY.push_back(s->y - py);
        EXPECT_EQ(s->image_speed, 0.5f);
        ++smoke;
      }
      leaves = Count(obj::obj_leaf);
      for (CInstance* l : Instances(obj::obj_leaf)) {
        leafV.push_back(l->vspeed);
        EXPECT_LE(std::fabs(l->x - px), 8.5);
      }
      EXPECT_EQ(Count(obj::obj_score), 0u);
      EXPECT_EQ(Count(obj::obj_enemyfly), 0u);
    };
    {
      std::unique_ptr<RowSwap> still;
      if (cause == Slide) still = std::make_unique<RowSwap>("vdl_Object_obj_player_Step_0", [](CInstance*, CInstance*) {});
      Play(scene);
    }
    if (cause == Jump) {
      EXPECT_GT(hurtAt, 0);
      EXPECT_LT(goneAt, 0);
      continue;
    }
    EXPECT_GT(goneAt, 0);
    EXPECT_LT(hurtAt, 0);
    EXPECT_EQ(smoke, 2u);
    std::sort(puffY.begin(), puffY.end());
    if (puffY.size() == 2) {
      EXPECT_EQ(puffY[0], -8);
      EXPECT_EQ(puffY[1], 8);
    }
    EXPECT_EQ(leaves, 12u);
    for (double v : leafV) {
      EXPECT_LE(v, -0.75);
      EXPECT_GE(v, -2.25);
    }
    const std::string sound = cause == Slide ? "stomp" : "kick";
    EXPECT_EQ(std::count(sounds.names.begin(), sounds.names.end(), sound), 1) << sound;
    if (cause == Fireball) {
      EXPECT_FALSE(Alive(shot));
    }
  }
}

// A bumped item block rising into a plant bursts it and gives its contents
// once: the plant hands nothing back to the block that knocked it out.
TEST(Plants, ABlockThatBurstsAPlantReleasesOnce) {
  Scene scene = Room(12);
  int32_t plant = -1, block = -1;
  scene.prepare = [&](CInstance*) {
    CInstance* b = Make(obj::obj_qblock, 144, 128);
    block = b->id;
    CInstance* p = Make(obj::obj_snapvinplant, 152, 144);
    p->SetPosition(p->x, 114);  // its box's bottom row on the block's top row
    plant = p->id;
    Make(obj::obj_blockbumper, 152, 136);
  };
  EventCount hits("vdl_Object_obj_qblock_Other_10");
  int32_t goneAt = -1;
  size_t leaves = 0;
  scene.after_step = [&](int32_t step, CInstance*) {
    if (goneAt >= 0 || Alive(plant)) return;
    goneAt = step;
    leaves = Count(obj::obj_leaf);
  };
  Play(scene);
  EXPECT_GT(goneAt, 0);
  EXPECT_EQ(hits.calls, 1);
  EXPECT_EQ(leaves, 12u);
  (void)block;
}

// ----------------------------------------------------------- hammer thrower

struct Throw {
  int32_t started = -1, released = -1, ended = -1;
  double hx = 0, hy = 0, hspeed = 0, ex = 0, ey = 0;
  int32_t hammers = 0;
};

// Watches the first throw of a thrower and the hammers it leaves.
void WatchThrow(Throw& t, int32_t step, CInstance* m, std::vector<int32_t>& seen) {
  if (m == nullptr) return;
  const bool throwing = Var(m, iv::throw_) == 1;
  if (t.started < 0 && throwing) t.started = step;
  if (t.started > 0 && t.ended < 0 && !throwing) t.ended = step;
  for (CInstance* h : Instances(obj::obj_hammer)) {
    if (std::find(seen.begin(), seen.end(), h->id) != seen.end()) continue;
    seen.push_back(h->id);
    ++t.hammers;
    if (t.released < 0) {
      t.released = step;
      t.hx = h->x;  // made in the end step, after the motion stage
      t.hy = h->y;
      t.hspeed = h->hspeed;
      t.ex = m->x;
      t.ey = m->y;
    }
  }
}

// The first throw starts 30 steps in; the hammer leaves 20 steps later (frame
// 5 at a quarter frame a step) and the throw ends at frame 11, 44 steps after
// it started. With no hero the hammer goes left at -1 from (x + 5, y - 8);
// with the hero level no hammer leaves; to the right 0.5 to 1.5 from x - 5.
TEST(HammerThrower, ThrowsTowardTheHero) {
  struct Case {
    const char* name;
    double hero_x, hero_y;  // hero_x < 0: no hero
    int32_t hammers;
    double from_dx, speed_min, speed_max;
  };
  const Case cases[] = {
      {"no hero", -1, 144, 1, 5, -1, -1},
      {"level with it", 200, 40, 0, 0, 0, 0},
      {"to its right", 300, 144, 1, -5, 0.5, 1.5},
      {"to its left", 100, 144, 1, 5, -1.5, -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene = Room(80, c.hero_x < 0 ? 400 : c.hero_x);
    scene.hero_y = c.hero_y;
    if (c.hero_y < 100) {
      for (const Piece& p : Floor(176, 240, 56)) scene.pieces.push_back(p);
    }
    int32_t thrower = -1;
    scene.prepare = [&](CInstance* hero) {
      if (c.hero_x < 0) NoHero(hero);
      CInstance* m = Make(obj::obj_malletkin, 200, 144);
      thrower = m->id;
      EXPECT_EQ(m->hspeed, 0);
      EXPECT_EQ(m->image_index, 4);
    };
    Throw t;
    std::vector<int32_t> seen;
    double facing = 0;
    scene.after_step = [&](int32_t step, CInstance*) {
      CInstance* m = Live(thrower);
      WatchThrow(t, step, m, seen);
      if (m != nullptr) facing = m->image_xscale;
    };
    Play(scene);
    EXPECT_EQ(facing, c.hero_x < 0 || c.hero_x < 200 ? -1 : 1);
    EXPECT_NEAR(t.started, 30, 1);
    EXPECT_EQ(t.ended - t.started, 44);
    EXPECT_EQ(t.hammers, c.hammers);
    if (c.hammers == 0) continue;
    EXPECT_EQ(t.released - t.started, 20);
    EXPECT_EQ(t.hx, t.ex + c.from_dx);
    EXPECT_EQ(t.hy, t.ey - 8);
    EXPECT_GE(t.hspeed, c.speed_min);
    EXPECT_LE(t.hspeed, c.speed_max);
  }
}

// A thrown hammer rises from -4 under gravity 0.125 and turns over 62
// pixels up, after 31 moves (the 32nd is none); it spins 10 degrees a step
// against its way, leaves a green after-image every sixth step of the
// counter, falls at most 5 a step and is gone 32 pixels below the view.
TEST(HammerThrower, TheHammersArc) {
  Scene scene = Room(150);
  int32_t hammer = -1;
  double y0 = 0, top = 1e9, lastAngle = 0, lastV = 0, lastG = 1, lastY = 0, prevY = 0;
  int32_t goneAt = -1;
  int32_t made = -1, apexAt = -1;
  scene.prepare = [&](CInstance* hero) {
    NoHero(hero);
    SetFrames(1);
    CInstance* h = Make(obj::obj_hammer, 200, 100);
    h->SetHSpeed(-1);
    // View 0 over the room's 416 x 240 at its corner.
    SetBuiltin(h, bv::view_xview, 0, 0);
    SetBuiltin(h, bv::view_yview, 0, 0);
    SetBuiltin(h, bv::view_wview, 416, 0);
    SetBuiltin(h, bv::view_hview, 240, 0);
    hammer = h->id;
    y0 = h->y;
    made = 0;
    EXPECT_EQ(h->vspeed, -4);
    EXPECT_EQ(h->gravity, 0.125f);
  };
  int32_t trails = 0;
  scene.after_step = [&](int32_t step, CInstance*) {
    SetFrames(step + 1);
    CInstance* h = Live(hammer);
    trails = static_cast<int32_t>(Count(obj::obj_trail));
    if (h == nullptr) {
      if (goneAt < 0) goneAt = step;
      return;
    }
    prevY = lastY;
    lastY = h->y;
    if (h->y < top - 1e-9) {
      top = h->y;
      apexAt = step - made;
    }
    lastV = h->vspeed;
    lastG = h->gravity;
    EXPECT_EQ(h->image_xscale, -1);
    if (step > 1) {
      EXPECT_NEAR(std::fmod(h->image_angle - lastAngle + 720, 360), 10, 1e-3);
    }
    lastAngle = h->image_angle;
    if (step == 12) {
      EXPECT_GE(trails, 1);
      for (CInstance* t : Instances(obj::obj_trail)) EXPECT_EQ(Get(t, bv::image_blend), 116 + 177 * 256 + 32 * 65536);
    }
  };
  Play(scene);
  EXPECT_EQ(y0 - top, 62);
  EXPECT_EQ(apexAt, 31);
  EXPECT_EQ(lastV, 5);
  EXPECT_EQ(lastG, 0);
  // Gone in the first step that finds it more than 32 below the view (272).
  EXPECT_GT(goneAt, 0);
  EXPECT_LE(prevY, 272);
  EXPECT_GT(lastY, 272);
}

// Alarm 1 picks the jump by the blocks 40 above the top and 8 below the
// feet: high (-6) through a tier above, drop (-2.5) through the block below,
// either when both, else a hop; a pass-through ends 31 steps later.
TEST(HammerThrower, JumpChoices) {
  struct Case {
    const char* name;
    bool above, below;
  };
  const Case cases[] = {{"tier above", true, false}, {"block below", false, true}, {"both", true, true},
                        {"neither", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene = Room(40);
    if (c.above) scene.pieces.push_back({obj::obj_blockparent, 192, 96});
    if (c.below) scene.pieces.push_back({obj::obj_blockparent, 192, 160});
    int32_t thrower = -1, jumped = -1, cleared = -1;
    double v = 0, through = 0;
    scene.prepare = [&](CInstance*) {
      CInstance* m = Make(obj::obj_malletkin, 200, 144);
      thrower = m->id;
      SetBuiltin(m, bv::alarm, -1, 0);  // no throw
      SetBuiltin(m, bv::alarm, 2, 1);
    };
    scene.after_step = [&](int32_t step, CInstance*) {
      CInstance* m = Live(thrower);
      if (m == nullptr) return;
      if (jumped < 0 && m->vspeed < 0) {
        jumped = step;
        v = m->vspeed - m->gravity;  // before the motion stage's gravity
        through = Var(m, iv::through_solid);
      }
      if (jumped > 0 && cleared < 0 && through == 1 && Var(m, iv::through_solid) == 0) cleared = step;
    };
    Play(scene);
    ASSERT_GT(jumped, 0);
    if (c.above && c.below) {
      EXPECT_TRUE(v == -6 || v == -2.5) << v;
      EXPECT_EQ(through, 1);
    } else {
      EXPECT_EQ(v, c.above ? -6 : -2.5);
      EXPECT_EQ(through, c.above || c.below ? 1 : 0);
    }
    if (through == 1) {
      EXPECT_EQ(cleared - jumped, 31);
    }
  }
}

// ----------------------------------------------------------- winged turtles

// The hopper never rests: it takes off at -4 in the step it would touch
// down and rises under gravity 0.125, walking on at 0.5 (right, with the
// hero to its right).
// Measured in this run: a hop of 31 moves up to 62 pixels and back down.
constexpr int32_t kHopPeriod = 63;
constexpr double kHopApex = 62;

TEST(WingedTurtles, TheHopperHopsWithoutPause) {
  Scene scene = Room(300);
  int32_t hopper = -1;
  scene.prepare = [&](CInstance*) { hopper = Make(obj::obj_skrell_jump, 100, 144)->id; };
  std::vector<int32_t> takeoffs;
  double top = 1e9, prevV = 0;
  scene.after_step = [&](int32_t step, CInstance*) {
    CInstance* j = Live(hopper);
    ASSERT_NE(j, nullptr);
    if (j->vspeed < -3 && prevV >= 0) takeoffs.push_back(step);
    prevV = j->vspeed;
    if (step > 20) top = std::min(top, static_cast<double>(j->y));
    EXPECT_EQ(j->hspeed, 0.5);
    EXPECT_LE(j->y, 144);
  };
  Play(scene);
  ASSERT_GE(takeoffs.size(), 3u);
  for (size_t k = 1; k < takeoffs.size(); ++k) EXPECT_EQ(takeoffs[k] - takeoffs[k - 1], kHopPeriod);
  EXPECT_EQ(144 - top, kHopApex);
}

// The flyer keeps its place sideways and drifts by 1/32 a step up inside
// an up marker and down inside a down marker; inside both, or neither, its
// speed stays as it was. It faces the hero.
TEST(WingedTurtles, TheFlyerDriftsByItsMarkers) {
  struct Case {
    double x;
    bool up, down;
    double v;  // after 10 steps
  };
  const Case cases[] = {{60, true, false, -0.3125}, {140, false, true, 0.3125}, {220, true, true, 0},
                        {300, false, false, 0}};
  Scene scene = Room(10, 450);
  std::vector<int32_t> flyers;
  for (const Case& c : cases) {
    if (c.up) scene.pieces.push_back({obj::obj_up, c.x - 8, 70});
    if (c.down) scene.pieces.push_back({obj::obj_down, c.x - 8, 70});
  }
  scene.prepare = [&](CInstance*) {
    for (const Case& c : cases) flyers.push_back(Make(obj::obj_skrell_fly, c.x, 60)->id);
  };
  scene.after_step = [&](int32_t step, CInstance*) {
    for (size_t k = 0; k < flyers.size(); ++k) {
      CInstance* f = Live(flyers[k]);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->x, cases[k].x);
      EXPECT_EQ(f->hspeed, 0);
      EXPECT_EQ(f->image_xscale, 1);
      if (step == 10) {
        EXPECT_EQ(f->vspeed, cases[k].v) << k;
      }
    }
  };
  Play(scene);
}

// With no hero the flyer faces left and the hopper walks right.
TEST(WingedTurtles, FacingWithNoHero) {
  Scene scene = Room(5);
  int32_t flyer = -1, hopper = -1;
  scene.prepare = [&](CInstance* hero) {
    NoHero(hero);
    flyer = Make(obj::obj_skrell_fly, 100, 60)->id;
    hopper = Make(obj::obj_skrell_jump, 200, 144)->id;
  };
  double facing = 0, walk = 0;
  scene.after_step = [&](int32_t, CInstance*) {
    facing = Live(flyer)->image_xscale;
    walk = Live(hopper)->hspeed;
  };
  Play(scene);
  EXPECT_EQ(facing, -1);
  EXPECT_EQ(walk, 0.5);
}

// A stomp leaves a plain turtle walking at the hopper's speed or half the
// flyer's facing, with eight feathers; a dive, a knock-out or a shot leaves
// the knocked-out body and eight feathers, no turtle.
TEST(WingedTurtles, StompAndKnockOutOutcomes) {
  enum Cause { Stomp, Dive, Defeat, Shot };
  const char* names[] = {"stomp", "dive", "knock-out", "shot"};
  for (const int32_t object : {obj::obj_skrell_jump, obj::obj_skrell_fly}) {
    for (const Cause cause : {Stomp, Dive, Defeat, Shot}) {
      SCOPED_TRACE(std::string(object == obj::obj_skrell_jump ? "hopper " : "flyer ") + names[cause]);
      Scene scene = Room(3, 50);
      int32_t enemy = -1;
      const double ey0 = object == obj::obj_skrell_fly ? 60 : 144;
      double ex = 200, ey = ey0, eh = 0, facing = 0;
      scene.prepare = [&](CInstance* hero) {
        enemy = Make(object, 200, ey0)->id;
        if (cause == Dive) SetVar(hero, iv::action, 2);
        if (cause == Shot) Make(obj::obj_fireball, 200, ey0 + 4);
      };
      std::map<int32_t, size_t> left;
      std::vector<double> featherSprites;
      double walkerH = 0, walkerSprite = 0, bodySprite = 0;
      scene.after_step = [&](int32_t step, CInstance* hero) {
        if (cause == Dive) SetVar(hero, iv::action, 2);
        CInstance* e = Live(enemy);
        if (e != nullptr) {
          ex = e->x;
          ey = e->y;
          eh = e->hspeed;
          facing = e->image_xscale;
        }
        if (e != nullptr && step == 2 && cause != Shot) RaiseUserEvent(e, cause == Defeat ? 1 : 0);
        if (!left.empty() || Alive(enemy)) return;
        {
          for (int32_t o : {obj::obj_skrell, obj::obj_enemyfly, obj::obj_leaf, obj::obj_shell})
            left[o] = Count(o);
          for (CInstance* l : Instances(obj::obj_leaf)) {
            featherSprites.push_back(Get(l, bv::sprite_index));
            EXPECT_LE(std::fabs(l->x - ex), 12);
            EXPECT_LE(std::fabs(l->y - ey), 12);
          }
          if (CInstance* w = Instances(obj::obj_skrell).empty() ? nullptr : Instances(obj::obj_skrell).front()) {
            walkerH = w->hspeed;
            walkerSprite = Get(w, bv::sprite_index);
          }
          if (!Instances(obj::obj_enemyfly).empty())
            bodySprite = Get(Instances(obj::obj_enemyfly).front(), bv::sprite_index);
        }
      };
      Play(scene);
      EXPECT_EQ(left[obj::obj_leaf], 8u);
      for (double s : featherSprites) EXPECT_EQ(s, spr::spr_wingfeather);
      EXPECT_EQ(left[obj::obj_shell], 0u);
      if (cause == Stomp) {
        EXPECT_EQ(left[obj::obj_skrell], 1u);
        EXPECT_EQ(left[obj::obj_enemyfly], 0u);
        EXPECT_EQ(walkerSprite, spr::spr_skrell);
        EXPECT_EQ(walkerH, object == obj::obj_skrell_fly ? facing / 2 : eh);
      } else {
        EXPECT_EQ(left[obj::obj_skrell], 0u);
        EXPECT_EQ(left[obj::obj_enemyfly], 1u);
        EXPECT_EQ(bodySprite, spr::spr_skrell_dead);
      }
    }
  }
}

// ----------------------------------------------------------- ceiling beetle

// The beetle drops as a resting kicked shell of the reversed beetle sprite,
// 8 above it, with "kick", once the hero's x is at least its own less 48:
// at once for a hero to its right, at exactly 48 to its left and with no
// hero; a hero 49 to its left is reached after two steps of its walk.
TEST(CeilingBeetle, DropTable) {
  struct Case {
    const char* name;
    double dx;  // the hero's x less the beetle's; NaN: no hero
    int32_t step;
  };
  const Case cases[] = {{"to its right", 100, 1},  {"48 to its left", -48, 1}, {"49 to its left", -49, 3},
                        {"60 to its left", -60, 25}, {"no hero", NAN, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double bx = 240;
    Scene scene = Room(30, std::isnan(c.dx) ? 400 : bx + c.dx);
    int32_t beetle = -1, dropped = -1;
    double lastX = 0, lastY = 0;
    scene.prepare = [&](CInstance* hero) {
      if (std::isnan(c.dx)) NoHero(hero);
      CInstance* b = Make(obj::obj_drumblybeetle_ceiling, bx, 80);
      beetle = b->id;
      EXPECT_EQ(b->hspeed, -0.5);
      EXPECT_EQ(b->image_xscale, -1);
      EXPECT_EQ(b->image_yscale, -1);
    };
    ScriptCount sounds("vdl_Script_play_sound");
    double shellSprite = 0, shellH = 1, shellX = 0, shellY = 0;
    scene.after_step = [&](int32_t step, CInstance*) {
      if (CInstance* b = Live(beetle)) {
        lastX = b->x;
        lastY = b->y;
        return;
      }
      if (dropped >= 0) return;
      dropped = step;
      const std::vector<CInstance*> shells = Instances(obj::obj_shell_move);
      ASSERT_EQ(shells.size(), 1u);
      shellSprite = Get(shells[0], bv::sprite_index);
      shellH = shells[0]->hspeed;
      shellX = shells[0]->xstart;
      shellY = shells[0]->ystart;
    };
    Play(scene);
    EXPECT_EQ(dropped, c.step);
    EXPECT_EQ(shellSprite, spr::spr_shell_drumbly_reversed);
    EXPECT_EQ(shellH, 0);
    if (dropped == 1) {
      EXPECT_EQ(shellX, bx);
      EXPECT_EQ(shellY, 72);
    } else {
      EXPECT_EQ(shellX, lastX);
      EXPECT_EQ(shellY, lastY - 8);
    }
    EXPECT_EQ(std::count(sounds.names.begin(), sounds.names.end(), "kick"), 1);
  }
}

// It walks upside down between an end marker and a solid, backing off 4
// steps' worth and turning at each; its facing follows its way.
TEST(CeilingBeetle, TurnsAtMarkersAndSolids) {
  Scene scene = Room(260, 20);
  scene.pieces.push_back({obj::obj_endmarker, 176, 64});
  scene.pieces.push_back({obj::obj_solid, 240, 64});
  int32_t beetle = -1;
  scene.prepare = [&](CInstance*) { beetle = Make(obj::obj_drumblybeetle_ceiling, 210, 80)->id; };
  int32_t turns = 0;
  double lastH = -0.5, minX = 1e9, maxX = -1e9;
  scene.after_step = [&](int32_t, CInstance*) {
    CInstance* b = Live(beetle);
    ASSERT_NE(b, nullptr);
    if (b->hspeed != lastH) ++turns;
    lastH = b->hspeed;
    EXPECT_EQ(b->image_xscale, b->hspeed > 0 ? 1 : -1);
    minX = std::min(minX, static_cast<double>(b->x));
    maxX = std::max(maxX, static_cast<double>(b->x));
  };
  Play(scene);
  EXPECT_GE(turns, 3);
  EXPECT_GT(minX, 180);
  EXPECT_LT(maxX, 240);
}

// ------------------------------------------------------------------ biter

// The look by what the biter is fixed to, floor first, then ceiling, right
// wall, left wall; prevsprite only when fixed to something; its own solid
// in its square, made after the tests, so a biter made above another sees
// that one's block as floor.
TEST(Biter, SupportTable) {
  struct Case {
    const char* name;
    double x, y;
    std::vector<std::pair<double, double>> solids;
    int32_t sprite;
    bool prev;
  };
  const std::vector<Case> cases = {
      {"floor and a wall beside", 16, 144, {{32, 144}}, spr::spr_gnashwort_top, true},
      {"ceiling and a wall on its right", 64, 96, {{64, 80}, {80, 96}}, spr::spr_gnashwort_bottom, true},
      {"wall on its right", 112, 96, {{128, 96}}, spr::spr_gnashwort_left, true},
      {"wall on its left", 176, 96, {{160, 96}}, spr::spr_gnashwort_right, true},
      {"free", 224, 64, {}, spr::spr_gnashwort_top, false},
      {"above another biter", 272, 128, {}, spr::spr_gnashwort_top, true},
  };
  Scene scene = Room(2, 450);
  for (const Case& c : cases)
    for (const auto& [sx, sy] : c.solids) scene.pieces.push_back({obj::obj_solid, sx, sy});
  std::vector<int32_t> biters;
  int32_t lower = -1;
  scene.prepare = [&](CInstance*) {
    lower = Make(obj::obj_gnashwort, 272, 144)->id;
    for (const Case& c : cases) biters.push_back(Make(obj::obj_gnashwort, c.x, c.y)->id);
  };
  bool looked = false;
  scene.after_step = [&](int32_t, CInstance*) {
    if (looked) return;
    looked = true;
    for (size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(cases[k].name);
      CInstance* b = Live(biters[k]);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(Get(b, bv::sprite_index), cases[k].sprite);
      const SValue* prev = Slot(b, iv::prevsprite);
      EXPECT_EQ(Value_Kind(prev) != VALUE_UNSET && Value_Kind(prev) != VALUE_UNDEFINED, cases[k].prev);
      CInstance* block = Live(static_cast<int32_t>(Var(b, iv::mysolid)));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->object_index, obj::obj_solid);
      EXPECT_EQ(block->x, b->x);
      EXPECT_EQ(block->y, b->y);
      EXPECT_EQ(b->image_speed, 0.125f);
    }
    EXPECT_EQ(Get(Live(lower), bv::sprite_index), spr::spr_gnashwort_top);
  };
  Play(scene);
}

// The biter hurts a hero standing on its block, riding or not, and while
// the star is out; the hurt line of the ceiling beetle spares the rider.
TEST(Biter, HurtsARidingHeroWhomTheBeetleSpares) {
  for (const bool biter : {true, false}) {
    SCOPED_TRACE(biter ? "biter" : "beetle");
    Scene scene = Room(4, 200);
    if (biter) {
      scene.pieces.push_back({obj::obj_gnashwort, 192, 144});
      scene.hero_y = 128;  // on the biter's block
    }
    scene.prepare = [&](CInstance* hero) {
      AssignReal(GlobalSlot(gv::draxle), 1);
      if (!biter) {
        // Beside the hero's body, to its right, so it does not drop.
        CInstance* b = Make(obj::obj_drumblybeetle_ceiling, 196, 150);
        (void)b;
      }
      (void)hero;
    };
    ScriptCount damage("vdl_Script_player_damage");
    // The beetle held on the ceiling: the hero beside it would drop it.
    RowSwap held("vdl_Object_obj_drumblybeetle_ceiling_Step_0", [](CInstance*, CInstance*) {});
    scene.after_step = [&](int32_t, CInstance*) { AssignReal(GlobalSlot(gv::draxle), 1); };
    Play(scene);
    if (biter) {
      EXPECT_GE(damage.calls, 1);
    } else {
      EXPECT_EQ(damage.calls, 0);
    }
  }
}

// ---------------------------------------------------------------- picture

// A green plant half out of its pipe and a hammer in flight, drawn on a
// 64 x 64 surface against the kept reference (renewed with
// VD_PLANTS_REFERENCE_OUT=FOLDER).
TEST(PlantsPicture, PlantHalfOutAndAHammer) {
  constexpr int32_t w = 64, h = 64;
  Scene scene = Room(2);
  test_support::Pixels picture;
  int32_t plant = -1, hammer = -1;
  scene.prepare = [&](CInstance*) {
    plant = Make(obj::obj_snapvinplant, 20, 30)->id;
    CInstance* m = Make(obj::obj_hammer, 46, 20);
    m->SetHSpeed(1);
    hammer = m->id;
  };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (step != 2) return;
    CInstance* p = Live(plant);
    CInstance* m = Live(hammer);
    ASSERT_TRUE(p && m);
    p->SetPosition(20, 30 + 17);
    SetBuiltin(p, bv::image_index, 2);
    m->SetPosition(46, 20);
    SetBuiltin(m, bv::image_angle, -40);
    picture = test_support::SurfacePicture(hero, w, h, [&] {
      for (CInstance* i : {p, m})
        CallNumbers(i, i, fn::draw_sprite_ext,
                    {double(i->sprite_index), i->image_index, i->x, i->y, i->image_xscale, i->image_yscale,
                     i->image_angle, Get(i, bv::image_blend), i->image_alpha});
      // The pipe's mouth in front of the plant.
      const double green = 0x30a030;
      CallNumbers(p, p, fn::draw_rectangle_colour, {6, 46, 34, 63, green, green, green, green, 0});
    });
  };
  Play(scene);
  ASSERT_EQ(picture.size(), size_t(w * h));
  EXPECT_EQ(
      test_support::AgainstReference(VD_PLANTS_REFERENCES, "VD_PLANTS_REFERENCE_OUT", "plant_hammer.png", picture, w, h),
      0);
}

}  // namespace
}  // namespace plants_test
}  // namespace hero_test
