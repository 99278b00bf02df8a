// The walking enemies, their towers, the shells, the remains of beaten
// enemies and the bird, with the hero and recorded keys, in rooms the tests
// build on the real image (a floor whose top row is 160; the hero stands at
// y 144). The hero's damage and bounce are whatever the image links: the
// tests look only at what both give (the hurt hero is immune and in its
// knock-back jump, the bounced one rises at 4 pixels per step).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game/level_support.h"
#include "game_constants.h"
#include "game_entries.h"
#include "support/code_row.h"
#include "support/level_writer.h"
#include "support/surface_picture.h"

namespace hero_test {
namespace enemies_test {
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

CInstance* First(int32_t object) {
  const std::vector<CInstance*> found = Instances(object);
  return found.empty() ? nullptr : found.front();
}

size_t Count(int32_t object) { return Instances(object).size(); }

void SetFrames(double frames) { AssignReal(GlobalSlot(gv::frames), frames); }

// event_user(n) on the instance, as another instance's with block raises it.
void RaiseUserEvent(CInstance* target, int32_t n) { Builtin(target, "event_user", {double(n)}); }

bool Hurt(CInstance* hero) {
  return hero != nullptr && Var(hero, iv::invulnerable) == 1 && Var(hero, iv::jump_style) == 1;
}

// The sounds that play_sound was asked for, by name, while it lives.
class SoundLog {
 public:
  SoundLog() : swap_("vdl_Script_play_sound", CodeEntry_FromScript(&Record)) { active_ = this; }
  ~SoundLog() { active_ = nullptr; }
  SoundLog(const SoundLog&) = delete;
  SoundLog& operator=(const SoundLog&) = delete;
  int Count(const std::string& name) const {
    int n = 0;
    for (const std::string& s : names) n += s == name ? 1 : 0;
    return n;
  }
  std::vector<std::string> names;

 private:
  static SValue* Record(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
    if (active_ != nullptr) active_->names.push_back(TextOf(Arg(argc, args, 0)));
    return CodeEntry_AsScript(&active_->row_)(self, other, result, argc, args);
  }
  RowSwap swap_;
  SCodeEntry row_{"play_sound", swap_.kept()};
  static inline SoundLog* active_ = nullptr;
};

Scene Room(int32_t steps, double hero_x = 400) {
  Scene scene;
  scene.pieces = Floor(0, 480, kFloor);
  scene.steps = steps;
  scene.hero_x = hero_x;
  return scene;
}

// The instances of the objects that appeared in a run, each as first seen.
struct Seen {
  struct Thing {
    int32_t step;
    double x, y, hspeed, sprite, burn;
  };
  std::map<int32_t, std::vector<Thing>> made;
  std::set<int32_t> ids;
  void Look(int32_t step, std::initializer_list<int32_t> objects) {
    for (int32_t object : objects)
      for (CInstance* i : Instances(object))
        if (ids.insert(i->id).second)
          made[object].push_back({step, i->x, i->y, i->hspeed, Get(i, bv::sprite_index),
                                  object == obj::obj_enemyfly ? Var(i, iv::burn) : 0});
  }
  size_t Of(int32_t object) const { return made.count(object) ? made.at(object).size() : 0; }
  const Thing& One(int32_t object) const { return made.at(object).front(); }
};

// ------------------------------------------------------------------ walkers

// A walker walks at half a pixel per step towards where the hero was when
// it was made (right with no hero yet), facing its way.
TEST(Walker, WalksThirtyPixelsInSixtyStepsFacingItsWay) {
  Scene scene = Room(60, 300);
  scene.pieces.push_back({obj::obj_mubbin, 100, 144});  // made before the hero
  CInstance *right = nullptr, *left = nullptr;
  scene.prepare = [&](CInstance*) {
    right = First(obj::obj_mubbin);
    left = Make(obj::obj_mubbin, 360, 144);
  };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    EXPECT_FALSE(Hurt(hero));
    if (step != 60) return;
    EXPECT_EQ(Get(right, bv::x), 130);
    EXPECT_EQ(Get(right, bv::image_xscale), 1);
    EXPECT_EQ(Get(left, bv::x), 330);
    EXPECT_EQ(Get(left, bv::image_xscale), -1);
    EXPECT_EQ(Get(left, bv::y), 144);
    EXPECT_EQ(Get(left, bv::depth), -2);
  };
  Play(scene);
}

struct Column {
  int32_t low = -1, mid = -1, top = -1;
};

// Three walkers placed 16 pixels apart, lowest first, at x 100.
Scene ColumnRoom(int32_t steps, Column& c) {
  Scene scene = Room(steps);
  scene.pieces.push_back({obj::obj_mubbin, 100, 144});
  scene.pieces.push_back({obj::obj_mubbin, 100, 128});
  scene.pieces.push_back({obj::obj_mubbin, 100, 112});
  scene.prepare = [&c](CInstance*) {
    const std::vector<CInstance*> w = Instances(obj::obj_mubbin);
    ASSERT_EQ(w.size(), 3u);
    c = {w[0]->id, w[1]->id, w[2]->id};
    SetFrames(0);
  };
  return scene;
}

// The upper two ride from the first step with their speeds stopped, then
// sit on the box below, sway by up to 1.5 and 3 pixels each a level later,
// draw in front by level and show the tower pose; the lowest walks on.
TEST(WalkerTower, AColumnOfThreeRidesAndSways) {
  Column c;
  Scene scene = ColumnRoom(120, c);
  double swayMid = 0, swayTop = 0, swayLow = 0;
  scene.after_step = [&](int32_t step, CInstance*) {
    CInstance *low = Live(c.low), *mid = Live(c.mid), *top = Live(c.top);
    ASSERT_TRUE(low && mid && top);
    if (step == 1) {
      EXPECT_EQ(Var(mid, iv::mymubb), c.low);
      EXPECT_EQ(Var(top, iv::mymubb), c.mid);
      for (CInstance* r : {mid, top}) {
        EXPECT_EQ(Get(r, bv::hspeed), 0);
        EXPECT_EQ(Get(r, bv::vspeed), 0);
        EXPECT_EQ(Get(r, bv::gravity), 0);
      }
      EXPECT_EQ(Get(low, bv::hspeed), 0.5);
    } else {
      // Frames was step - 1 while this step ran.
      const double f = step - 1;
      EXPECT_NEAR(Var(mid, iv::offset), std::sin((f - 12) / 8) * 1.5, 1e-9);
      EXPECT_NEAR(Var(top, iv::offset), std::sin((f - 18) / 8) * 3, 1e-9);
      EXPECT_EQ(Get(mid, bv::y), 128);
      EXPECT_EQ(Get(top, bv::y), 112);
      // A step behind the lowest, which moves after the riders took its x.
      EXPECT_EQ(Get(mid, bv::x), Get(low, bv::x) - 0.5);
      EXPECT_EQ(Get(top, bv::x), Get(mid, bv::x));
      EXPECT_EQ(Get(mid, bv::depth), -4);
      EXPECT_EQ(Get(top, bv::depth), -5);
      EXPECT_EQ(Get(mid, bv::sprite_index), spr::spr_mubbin_tower);
      EXPECT_EQ(Get(top, bv::sprite_index), spr::spr_mubbin_tower);
    }
    swayMid = std::max(swayMid, std::fabs(Var(mid, iv::offset)));
    swayTop = std::max(swayTop, std::fabs(Var(top, iv::offset)));
    swayLow = std::max(swayLow, std::fabs(Var(low, iv::offset)));
    EXPECT_EQ(Get(low, bv::sprite_index), spr::spr_mubbin);
    EXPECT_EQ(Get(low, bv::depth), -2);
    SetFrames(step);
  };
  Play(scene);
  EXPECT_GT(swayMid, 1.45);
  EXPECT_LE(swayMid, 1.5);
  EXPECT_GT(swayTop, 2.9);
  EXPECT_LE(swayTop, 3);
  EXPECT_EQ(swayLow, 0);
}

// Stomping the middle walker drops the top one, turned towards the hero,
// onto the lowest, which it rides at level 2; stomping the lowest drops the
// middle one to the floor, still carrying the top.
TEST(WalkerTower, StompingTheMiddleAndTheLowest) {
  for (const bool middle : {true, false}) {
    SCOPED_TRACE(middle ? "middle" : "lowest");
    Column c;
    Scene scene = ColumnRoom(50, c);
    int32_t freed = -1, landed = -1;
    scene.after_step = [&](int32_t step, CInstance*) {
      SetFrames(step);
      if (step == 10) {
        RaiseUserEvent(Live(middle ? c.mid : c.low), 0);
        EXPECT_EQ(Count(obj::obj_enemystomped), 1u);
        return;
      }
      if (step < 11) return;
      CInstance* falling = Live(middle ? c.top : c.mid);
      ASSERT_NE(falling, nullptr);
      if (step == 11) {
        EXPECT_EQ(Var(falling, iv::mymubb), 0);
        EXPECT_EQ(Get(falling, bv::hspeed), 0.5);  // the hero is to the right
        EXPECT_EQ(Get(falling, bv::sprite_index), spr::spr_mubbin);
        freed = step;
      }
      if (landed < 0 && middle && Var(falling, iv::mymubb) == c.low) landed = step;
      if (step != 50) return;
      if (middle) {
        CInstance* low = Live(c.low);
        EXPECT_EQ(Get(falling, bv::y), Get(low, bv::y) - 16);
        EXPECT_EQ(Get(falling, bv::depth), -4);
        EXPECT_EQ(Get(falling, bv::sprite_index), spr::spr_mubbin_tower);
      } else {
        CInstance* top = Live(c.top);
        EXPECT_EQ(Get(falling, bv::y), 144);
        EXPECT_EQ(Var(falling, iv::mymubb), 0);
        EXPECT_EQ(Var(falling, iv::offset), 0);
        EXPECT_EQ(Get(falling, bv::depth), -4);  // kept from its ride
        EXPECT_EQ(Var(top, iv::mymubb), c.mid);
        EXPECT_EQ(Get(top, bv::y), 128);
        EXPECT_EQ(Get(top, bv::depth), -4);
      }
    };
    Play(scene);
    EXPECT_EQ(freed, 11);
    if (middle) {
      EXPECT_GT(landed, 12);
      EXPECT_LT(landed, 30);
    }
  }
}

TEST(WalkerTower, SideBySideNeverRide) {
  Scene scene = Room(20);
  scene.pieces.push_back({obj::obj_mubbin, 100, 144});
  scene.pieces.push_back({obj::obj_mubbin, 110, 144});
  scene.after_step = [&](int32_t, CInstance*) {
    for (CInstance* w : Instances(obj::obj_mubbin)) {
      EXPECT_EQ(Var(w, iv::mymubb), 0);
      EXPECT_EQ(Get(w, bv::sprite_index), spr::spr_mubbin);
    }
  };
  Play(scene);
}

// Falling through a pit, a walker is gone in the step after its top has
// passed the room's bottom; its rider drops at once.
TEST(WalkerTower, GoneBelowTheRoomAndTheRiderDrops) {
  Scene scene = Room(40);
  scene.pieces.clear();
  for (const Piece& p : Floor(0, 480, kFloor))
    if (p.x < 176 || p.x >= 224) scene.pieces.push_back(p);
  scene.pieces.push_back({obj::obj_mubbin, 200, 200});
  scene.pieces.push_back({obj::obj_mubbin, 200, 184});
  int32_t base = -1, rider = -1, seenBelow = 0, gone = -1, dropped = -1;
  scene.prepare = [&](CInstance*) {
    base = Instances(obj::obj_mubbin)[0]->id;
    rider = Instances(obj::obj_mubbin)[1]->id;
  };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    const double room = Get(hero, bv::room_height);
    if (CInstance* b = Live(base)) {
      if (Get(b, bv::bbox_top) > room) ++seenBelow;
    } else if (gone < 0) {
      gone = step;
    }
    CInstance* r = Instance_FindById(rider);
    if (r != nullptr && dropped < 0 && Var(r, iv::mymubb) == 0) dropped = step;
  };
  Play(scene);
  EXPECT_EQ(seenBelow, 1);
  EXPECT_GT(gone, 0);
  // The base steps first and goes in its own step; the rider finds it gone
  // in the same step.
  EXPECT_EQ(dropped, gone);
}

// ------------------------------------------------------------ outcome table

enum class Cause { Stomp, Dive, Slide, Block, Fireball };

struct Outcome {
  int32_t left;          // the object left in the enemy's place, -1 none
  double left_sprite;    // its sprite
  int32_t body;          // obj_enemyfly remains, 0 or 1
  double body_sprite;
  size_t scores;
  bool shell_flies;
  bool coin;
  const char* sound;
  bool survives;
};

struct OutcomeCase {
  int32_t enemy;
  Cause cause;
  Outcome out;
};
constexpr double none = -1;
const OutcomeCase kOutcomes[] = {
      {obj::obj_mubbin, Cause::Stomp, {obj::obj_enemystomped, spr::spr_mubbin_stomped, 0, none, 1, false, false, "stomp", false}},
      {obj::obj_mubbin, Cause::Dive, {obj::obj_enemystomped, spr::spr_mubbin_stomped, 0, none, 1, false, false, "stomp", false}},
      {obj::obj_mubbin, Cause::Slide, {-1, none, 1, spr::spr_mubbin_dead, 1, false, false, "stomp", false}},
      {obj::obj_mubbin, Cause::Block, {-1, none, 1, spr::spr_mubbin_dead, 1, false, false, "kick", false}},
      {obj::obj_mubbin, Cause::Fireball, {-1, none, 1, spr::spr_mubbin_dead, 1, false, true, "kick", false}},
      {obj::obj_mubbin_shell, Cause::Stomp, {obj::obj_mubbin, spr::spr_mubbin, 0, none, 1, true, false, "stomp", false}},
      {obj::obj_mubbin_shell, Cause::Dive, {obj::obj_enemystomped, spr::spr_mubbin_stomped, 0, none, 1, true, false, "stomp", false}},
      {obj::obj_mubbin_shell, Cause::Slide, {-1, none, 1, spr::spr_mubbin_dead, 1, true, false, "stomp", false}},
      {obj::obj_mubbin_shell, Cause::Block, {-1, none, 1, spr::spr_mubbin_dead, 1, true, false, "kick", false}},
      {obj::obj_mubbin_shell, Cause::Fireball, {-1, none, 1, spr::spr_mubbin_dead, 1, true, true, "kick", false}},
      {obj::obj_skrell, Cause::Stomp, {obj::obj_shell, spr::spr_shell_green, 0, none, 1, false, false, "stomp", false}},
      {obj::obj_skrell, Cause::Dive, {-1, none, 1, spr::spr_skrell_dead, 2, false, false, "stomp", false}},
      {obj::obj_skrell, Cause::Slide, {-1, none, 1, spr::spr_skrell_dead, 1, false, false, "stomp", false}},
      {obj::obj_skrell, Cause::Block, {-1, none, 1, spr::spr_skrell_dead, 1, false, false, "kick", false}},
      {obj::obj_skrell, Cause::Fireball, {-1, none, 1, spr::spr_skrell_dead, 1, false, true, "kick", false}},
      {obj::obj_drumblybeetle, Cause::Stomp, {obj::obj_shell, spr::spr_shell_drumbly, 0, none, 1, false, false, "stomp", false}},
      {obj::obj_drumblybeetle, Cause::Dive, {-1, none, 1, spr::spr_drumblybeetle, 2, false, false, "stomp", false}},
      {obj::obj_drumblybeetle, Cause::Slide, {-1, none, 1, spr::spr_drumblybeetle, 1, false, false, "stomp", false}},
      {obj::obj_drumblybeetle, Cause::Block, {-1, none, 1, spr::spr_drumblybeetle, 1, false, false, "kick", false}},
      {obj::obj_drumblybeetle, Cause::Fireball, {-1, none, 0, none, 0, false, false, "kick", true}},
};

// What each cause leaves of each enemy of the list.
void Outcomes(bool shelled) {
  const char* causes[] = {"stomp", "dive", "slide", "block", "fireball"};
  // The block stays where it is put, rising.
  RowSwap blockStill("vdl_Object_obj_blockparent_Step_1", [](CInstance*, CInstance*) {});
  for (const OutcomeCase& c : kOutcomes) {
    if ((c.enemy == obj::obj_skrell || c.enemy == obj::obj_drumblybeetle) != shelled) continue;
    const std::string name = std::to_string(c.enemy) + " " + causes[static_cast<int>(c.cause)];
    SCOPED_TRACE(name);
    const bool heroNear = c.cause == Cause::Stomp || c.cause == Cause::Dive || c.cause == Cause::Slide;
    Scene scene = Room(c.cause == Cause::Stomp ? 30 : 3, heroNear ? 150 : 400);
    if (c.cause == Cause::Stomp) scene.hero_y = 110;
    if (c.cause == Cause::Dive) scene.hero_y = 134;
    // Made before the hero, so it steps first (and walks right).
    scene.pieces.push_back({c.enemy, 150, 144});
    SoundLog sounds;
    int32_t enemy = -1, shot = -1, outcomeStep = -1;
    double enemyX = 150, enemyH = 0.5;
    Seen seen;
    scene.prepare = [&](CInstance* hero) {
      CInstance* e = First(c.enemy);
      enemy = e->id;
      if (c.cause == Cause::Block) {
        // Its own solid lies under the enemy's wall probe.
        CInstance* block = Make(obj::obj_blockparent, 142, 159);
        Set(block, bv::vspeed, -2);
      }
      if (c.cause == Cause::Fireball) shot = Make(obj::obj_fireball, 150, 148)->id;
      if (c.cause == Cause::Dive) {
        SetVar(hero, iv::action, 2);
        SetVar(hero, iv::groundpound, 1);
      }
      if (c.cause == Cause::Slide) SetVar(hero, iv::action, 3);
    };
    size_t kicksAtOutcome = 0, stompsAtOutcome = 0;
    bool bounced = false, enemyAlive = false, shotAlive = false;
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (outcomeStep > 0) return;
      // The hero's own step ends a slide or a dive it is not really in.
      if (c.cause == Cause::Slide) SetVar(hero, iv::action, 3);
      if (c.cause == Cause::Dive) {
        SetVar(hero, iv::action, 2);
        SetVar(hero, iv::groundpound, 1);
      }
      const bool done = c.out.survives ? !Alive(shot) : !Alive(enemy);
      if (CInstance* e = Live(enemy)) {
        enemyX = e->x;
        enemyH = e->hspeed;
      }
      if (!done) return;
      outcomeStep = step;
      enemyAlive = Alive(enemy);
      shotAlive = Alive(shot);
      seen.Look(step, {obj::obj_enemystomped, obj::obj_enemyfly, obj::obj_shell, obj::obj_mubbin, obj::obj_score,
                       obj::obj_shell_fly, obj::obj_blockcoin_b});
      kicksAtOutcome = sounds.Count("kick");
      stompsAtOutcome = sounds.Count("stomp");
      bounced = Get(hero, bv::vspeed) < -3;
      EXPECT_FALSE(Hurt(hero));
    };
    {
      // A sliding hero is held still: its own step would end a slide it is
      // not really in before the enemy looks at it.
      std::unique_ptr<RowSwap> still;
      if (c.cause == Cause::Slide) still = std::make_unique<RowSwap>("vdl_Object_obj_player_Step_0", [](CInstance*, CInstance*) {});
      Play(scene);
    }
    if (outcomeStep < 0) {
      ADD_FAILURE() << "no outcome";
      continue;
    }
    EXPECT_EQ(enemyAlive, c.out.survives);
    for (const int32_t object : {obj::obj_enemystomped, obj::obj_shell, obj::obj_mubbin}) {
      const size_t expected = c.out.left == object ? 1 : 0;
      EXPECT_EQ(seen.Of(object), expected) << object;
      if (expected == 1) {
        EXPECT_EQ(seen.One(object).sprite, c.out.left_sprite);
        EXPECT_NEAR(seen.One(object).x, enemyX, 1.0);
      }
    }
    if (c.out.left == obj::obj_mubbin) { EXPECT_EQ(seen.One(obj::obj_mubbin).hspeed, enemyH); }
    ASSERT_EQ(seen.Of(obj::obj_enemyfly), size_t(c.out.body));
    if (c.out.body == 1) {
      EXPECT_EQ(seen.One(obj::obj_enemyfly).sprite, c.out.body_sprite);
      EXPECT_EQ(seen.One(obj::obj_enemyfly).burn, c.cause == Cause::Fireball ? 1 : 0);
    }
    EXPECT_EQ(seen.Of(obj::obj_score), c.out.scores);
    ASSERT_EQ(seen.Of(obj::obj_shell_fly), c.out.shell_flies ? 1u : 0u);
    if (c.out.shell_flies) {
      // Against the walker's motion, at most a pixel per step.
      EXPECT_EQ(seen.One(obj::obj_shell_fly).hspeed, -enemyH);
    }
    EXPECT_EQ(seen.Of(obj::obj_blockcoin_b), c.out.coin ? 1u : 0u);
    if (c.cause == Cause::Fireball) { EXPECT_FALSE(shotAlive); }
    EXPECT_GE(std::string(c.out.sound) == "kick" ? kicksAtOutcome : stompsAtOutcome, 1u);
    EXPECT_EQ(bounced, c.cause == Cause::Stomp);
  }
}

// The walker and the shelled walker; the turtle and the beetle.
TEST(EnemyOutcomes, WalkerAndShelledWalker) { Outcomes(false); }
TEST(EnemyOutcomes, TurtleAndBeetle) { Outcomes(true); }

// ------------------------------------------------------------------ shells

// An idle shell in the hero's hands, as a room start leaves it.
CInstance* HeldShell(CInstance* hero, int32_t sprite = spr::spr_shell_green) {
  CInstance* shell = Make(obj::obj_shell, Get(hero, bv::x), Get(hero, bv::y));
  shell->SetSpriteIndex(sprite);
  SetVar(shell, iv::held, 1);
  SetVar(shell, iv::delay, 0);
  SetVar(hero, iv::holding, 1);
  return shell;
}

// What becomes of an idle shell: lying, carried, thrown up, set down, let
// go (kicked), touched, landed on, and let go into a wall (only knocked
// away: remains and 100 points, no kicked shell).
TEST(Shell, StateTable) {
  enum class Start { Lying, Held, Above };
  struct Case {
    const char* name;
    Start start;
    std::vector<int32_t> keys;  // held in step 1 (and on, for "run")
    bool wall;
    bool idle;      // still an obj_shell after step 2
    bool kicked;    // an obj_shell_move
    bool knocked;   // remains and points
    double vspeed;  // of the idle shell after the release step; NaN: not looked at
    int32_t steps;  // looked at after this step
  };
  const double any = std::nan("");
  const Case cases[] = {
      {"lying", Start::Lying, {}, false, true, false, false, 0, 2},
      {"carried", Start::Held, {kRun}, false, true, false, false, any, 2},
      {"thrown up", Start::Held, {kUp}, false, true, false, false, -7, 2},
      {"set down", Start::Held, {kDown}, false, true, false, false, 0, 2},
      {"let go", Start::Held, {}, false, false, true, false, any, 2},
      {"touched", Start::Lying, {}, false, false, true, false, any, 2},
      {"landed on", Start::Above, {}, false, false, true, false, any, 20},
      {"let go into a wall", Start::Held, {}, true, false, false, true, any, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool touched = std::string(c.name) == "touched";
    Scene scene = Room(c.steps, 100);
    if (c.start == Start::Above) scene.hero_y = 118;
    for (int32_t key : c.keys) HoldKeys(scene.keys, {key}, 1, key == kRun ? c.steps : 1);
    SoundLog sounds;
    int32_t shell = -1;
    scene.prepare = [&](CInstance* hero) {
      CInstance* s = nullptr;
      if (c.start == Start::Held) {
        s = HeldShell(hero);
        if (c.wall) Make(obj::obj_solid, 106, 132);
      } else {
        // Beside the hero when touched; else far off, or right under the
        // falling hero.
        s = Make(obj::obj_shell, touched ? 108 : (c.start == Start::Above ? 100 : 300), 144);
      }
      shell = s->id;
    };
    double vspeed = any, hspeed = any;
    bool heroBounced = false;
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (step == 1 && Alive(shell)) {
        vspeed = Get(Instance_FindById(shell), bv::vspeed);
        hspeed = Get(Instance_FindById(shell), bv::hspeed);
      }
      heroBounced |= Get(hero, bv::vspeed) < -3;
      if (step != c.steps) return;
      EXPECT_EQ(Alive(shell), c.idle);
      EXPECT_EQ(Count(obj::obj_shell_move), c.kicked ? 1u : 0u);
      EXPECT_EQ(Count(obj::obj_enemyfly), c.knocked ? 1u : 0u);
      EXPECT_EQ(Count(obj::obj_score), c.knocked ? 1u : 0u);
      if (c.start == Start::Held && c.keys.size() == 1 && c.keys[0] == kRun) {
        CInstance* s = Instance_FindById(shell);
        EXPECT_EQ(Var(s, iv::held), 1);
        EXPECT_EQ(Get(s, bv::x), Get(hero, bv::x) + 10);
      }
      if (CInstance* kicked = First(obj::obj_shell_move)) {
        // Away from the hero, with its sprite.
        EXPECT_EQ(std::fabs(Get(kicked, bv::hspeed)), 2.75);
        EXPECT_EQ(Get(kicked, bv::hspeed) > 0, Get(kicked, bv::x) >= Get(hero, bv::x));
        EXPECT_EQ(Get(kicked, bv::sprite_index), spr::spr_shell_green);
        EXPECT_GE(sounds.Count("kick"), 1);
      }
      if (c.knocked) { EXPECT_EQ(Var(hero, iv::holding), 0); }
    };
    Play(scene);
    if (!std::isnan(c.vspeed)) { EXPECT_EQ(vspeed, c.vspeed); }
    if (std::string(c.name) == "set down") { EXPECT_EQ(hspeed, 0.5); }
    EXPECT_EQ(heroBounced, c.start == Start::Above);
  }
}

// A kicked shell made exactly at the hero's x goes right; one to the left
// of the hero goes left.
TEST(ShellMove, StartsAwayFromTheHero) {
  Scene scene = Room(1, 200);
  std::vector<double> speeds;
  scene.prepare = [&](CInstance*) {
    for (double x : {200.0, 150.0, 260.0}) speeds.push_back(Make(obj::obj_shell_move, x, 100)->hspeed);
  };
  Play(scene);
  EXPECT_EQ(speeds, (std::vector<double>{2.75, -2.75, 2.75}));
}

// Two moving shells knock each other out; a moving shell knocks out a
// stopped one and goes on.
TEST(ShellMove, MovingShellsMeet) {
  for (const bool bothMoving : {true, false}) {
    SCOPED_TRACE(bothMoving ? "both moving" : "one stopped");
    Scene scene = Room(30);
    if (!bothMoving) {
      // A gap in the floor, so the stopped shell does not set off.
      scene.pieces.clear();
      for (const Piece& p : Floor(0, 480, kFloor))
        if (p.x != 192) scene.pieces.push_back(p);
    }
    SoundLog sounds;
    int32_t a = -1, b = -1;
    scene.prepare = [&](CInstance*) {
      CInstance* left = Make(obj::obj_shell_move, bothMoving ? 100 : 180, 144);
      CInstance* right = Make(obj::obj_shell_move, 200, 144);
      left->SetHSpeed(2.75f);
      right->SetHSpeed(bothMoving ? -2.75f : 0.0f);
      a = left->id;
      b = right->id;
    };
    int32_t bGone = -1;
    bool aThen = false;
    scene.after_step = [&](int32_t step, CInstance*) {
      if (bGone > 0 || Alive(b)) return;
      bGone = step;
      aThen = Alive(a);
    };
    Play(scene);
    EXPECT_GT(bGone, 0);
    EXPECT_EQ(aThen, !bothMoving);
    EXPECT_GE(sounds.Count("kick"), 1);
  }
}

// For its first 30 steps a kicked shell passes through the hero; then it
// hurts.
TEST(ShellMove, ThirtyHarmlessSteps) {
  Scene scene = Room(40, 200);
  int32_t shell = -1, hurt = -1;
  scene.prepare = [&](CInstance*) { shell = Make(obj::obj_shell_move, 200, 144)->id; };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (hurt < 0 && Hurt(hero)) hurt = step;
    CInstance* s = Live(shell);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Var(s, iv::ready), step >= 30 ? 1 : 0);
    // Kept on the hero.
    s->SetPosition(static_cast<float>(Get(hero, bv::x)), 144);
  };
  Play(scene);
  EXPECT_EQ(hurt, 30);
}

// Afterimages every sixth frame: blue for the beetle's shells (which also
// shrug off projectiles), green for any other.
TEST(ShellMove, TrailColoursByShell) {
  const std::pair<int32_t, double> cases[] = {
      {spr::spr_shell_green, 116 + 177 * 256 + 32 * 65536},
      {spr::spr_shell_drumbly, 41 + 84 * 256 + 221 * 65536},
      {spr::spr_shell_drumbly_reversed, 41 + 84 * 256 + 221 * 65536},
  };
  for (const auto& [sprite, colour] : cases) {
    SCOPED_TRACE(sprite);
    Scene scene = Room(13);
    int32_t shell = -1;
    std::vector<int32_t> trailSteps;
    std::set<int32_t> ids;
    scene.prepare = [&, sprite = sprite](CInstance*) {
      CInstance* s = Make(obj::obj_shell_move, 100, 144);
      s->SetSpriteIndex(sprite);
      shell = s->id;
      SetFrames(1);
    };
    scene.after_step = [&, sprite = sprite, colour = colour](int32_t step, CInstance*) {
      for (CInstance* t : Instances(obj::obj_trail)) {
        if (!ids.insert(t->id).second) continue;
        trailSteps.push_back(step);
        EXPECT_EQ(Get(t, bv::image_blend), colour);
        EXPECT_EQ(Get(t, bv::sprite_index), sprite);
      }
      EXPECT_EQ(Var(Live(shell), iv::type), sprite == spr::spr_shell_green ? 0 : 1);
      SetFrames(step + 1);
    };
    Play(scene);
    // Frames 6 and 12 ran in steps 6 and 12.
    EXPECT_EQ(trailSteps, (std::vector<int32_t>{6, 12}));
  }
}

// A kicked shell that reaches a wall bumps, sparkles, puffs and turns.
TEST(ShellMove, TurnsAtAWallWithStarsAndABump) {
  Scene scene = Room(12);
  scene.pieces.push_back({obj::obj_solid, 128, 144});
  int32_t shell = -1;
  size_t bumpers = 0, stars = 0;
  double h = 0, x = 0;
  scene.prepare = [&](CInstance*) {
    CInstance* s = Make(obj::obj_shell_move, 100, 144);
    s->SetHSpeed(2.75f);
    shell = s->id;
  };
  scene.after_step = [&](int32_t, CInstance*) {
    bumpers = std::max(bumpers, Count(obj::obj_blockbumper));
    stars = std::max(stars, Count(obj::obj_stars));
    CInstance* s = Live(shell);
    ASSERT_NE(s, nullptr);
    h = s->hspeed;
    x = s->x;
  };
  Play(scene);
  EXPECT_EQ(h, -2.75);
  EXPECT_LT(x, 120);
  EXPECT_EQ(bumpers, 1u);
  EXPECT_EQ(stars, 1u);
}

// A carried shell that meets a walker goes with it and leaves the hero's
// hands empty.
TEST(Shell, CarriedIntoAnEnemy) {
  Scene scene = Room(2, 100);
  HoldKeys(scene.keys, {kRun}, 1, 2);
  int32_t shell = -1, enemy = -1;
  scene.prepare = [&](CInstance* hero) {
    shell = HeldShell(hero)->id;
    CInstance* e = Make(obj::obj_mubbin, 112, 144);
    e->SetHSpeed(0);
    enemy = e->id;
    SetVar(hero, iv::jump_style, 2);
  };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (step != 2) return;
    EXPECT_FALSE(Alive(shell));
    EXPECT_FALSE(Alive(enemy));
    EXPECT_EQ(Count(obj::obj_enemyfly), 2u);
    EXPECT_EQ(Count(obj::obj_score), 2u);
    EXPECT_EQ(Var(hero, iv::holding), 0);
    EXPECT_EQ(Var(hero, iv::jump_style), 0);
  };
  Play(scene);
}

// ------------------------------------------------------------------ remains

// The squashed body plays its squash once, lies on its last frame for 90
// steps, and goes in a puff; on the ground it slows by 1/32 per step.
TEST(Remains, SquashedBodyLifetimeAndFriction) {
  Scene scene = Room(130);
  int32_t body = -1, ended = -1, gone = -1;
  scene.prepare = [&](CInstance*) {
    CInstance* b = Make(obj::obj_enemystomped, 100, 144);
    b->SetSpriteIndex(spr::spr_mubbin_stomped);
    b->SetHSpeed(1);
    body = b->id;
  };
  std::vector<double> speeds;
  scene.after_step = [&](int32_t step, CInstance*) {
    CInstance* b = Live(body);
    if (b == nullptr) {
      if (gone < 0) {
        gone = step;
        EXPECT_EQ(Count(obj::obj_smoke), 1u);
      }
      return;
    }
    if (step <= 3) speeds.push_back(b->hspeed);
    if (ended < 0 && b->image_speed == 0) {
      ended = step;
      EXPECT_NEAR(Get(b, bv::image_index), 5.9, 1e-6);
    }
  };
  Play(scene);
  EXPECT_EQ(ended, 24);  // six frames at a quarter frame per step
  // The animation ends as the step begins, before the alarms: the step
  // that sets the 90 counts as the first of them.
  EXPECT_EQ(gone, ended + 89);
  ASSERT_EQ(speeds.size(), 3u);
  EXPECT_FLOAT_EQ(speeds[1] - speeds[2], 0.03125);
}

// The knocked-out body hops and falls through the ground for 8 steps,
// then ends in smoke on touching it while falling; a burnt one is grey from
// its first step and smokes on every fourth frame; a still one keeps the
// facing it was given.
TEST(Remains, FlyingBodyLandsOrBurns) {
  for (const bool burnt : {false, true}) {
    SCOPED_TRACE(burnt ? "burnt" : "plain");
    Scene scene = Room(40);
    int32_t body = -1, gone = -1;
    std::vector<int32_t> puffSteps;
    std::set<int32_t> puffs;
    double lowest = 0;
    scene.prepare = [&](CInstance*) {
      CInstance* b = Make(obj::obj_enemyfly, 100, 150);  // in the floor
      b->SetSpriteIndex(spr::spr_mubbin_dead);
      b->SetImageXScale(-1);
      if (burnt) SetVar(b, iv::burn, 1);
      body = b->id;
      SetFrames(1);
    };
    scene.after_step = [&](int32_t step, CInstance*) {
      for (CInstance* p : Instances(obj::obj_smoke))
        if (puffs.insert(p->id).second) puffSteps.push_back(step);
      SetFrames(step + 1);
      CInstance* b = Live(body);
      if (b == nullptr) {
        if (gone < 0) gone = step;
        return;
      }
      lowest = std::max(lowest, double(b->y));
      EXPECT_EQ(Get(b, bv::image_xscale), -1);
      EXPECT_EQ(Get(b, bv::image_blend), burnt ? 8421504 : 16777215);
    };
    Play(scene);
    // Up at 3.5 and back under gravity 0.25: at 150 again after 27 steps,
    // in the floor from a little before.
    EXPECT_GE(gone, 24);
    EXPECT_LE(gone, 28);
    if (burnt) {
      std::vector<int32_t> fourths, expected;
      for (int32_t s : puffSteps)
        if (s < gone) fourths.push_back(s);
      for (int32_t s = 4; s < gone; s += 4) expected.push_back(s);
      EXPECT_EQ(fourths, expected);
    }
    EXPECT_EQ(puffSteps.empty() ? -1 : puffSteps.back(), gone);
  }
}

// The knocked-off shell moves at most a pixel a step, bounces once on the
// ground after 8 steps, then falls through it growing towards the viewer.
TEST(Remains, FlyingShellOneBounceThenThrough) {
  Scene scene = Room(130);
  int32_t shell = -1;
  std::vector<double> xs;
  int32_t bounces = 0, gone = -1;
  double lastV = 0, z = 0;
  scene.prepare = [&](CInstance*) {
    CInstance* s = Make(obj::obj_shell_fly, 100, 140);
    s->SetHSpeed(3);
    shell = s->id;
  };
  scene.after_step = [&](int32_t step, CInstance*) {
    CInstance* s = Live(shell);
    if (s == nullptr) {
      if (gone < 0) gone = step;
      return;
    }
    xs.push_back(s->x);
    if (lastV > 0 && s->vspeed < 0) ++bounces;
    lastV = s->vspeed;
    z = Var(s, iv::z);
    EXPECT_LE(s->vspeed, 4 + 0.25);
  };
  Play(scene);
  ASSERT_GE(xs.size(), 20u);
  for (size_t k = 0; k < 20; ++k) EXPECT_FLOAT_EQ(xs[k], 101 + double(k));
  EXPECT_EQ(bounces, 1);
  EXPECT_GT(z, 10);
  EXPECT_GT(gone, 0);
}

// ------------------------------------------------------------------ bird

// Takes off only for a hero within 48 pixels to either side at or above
// its row, and with none at all; by its dir it goes in front (depth -29) or
// keeps depth 8.
TEST(Bird, TakeOffTable) {
  struct Case {
    const char* name;
    double hero_x, hero_y;  // the hero's place; hero_x < 0: no hero
    double dir;
    bool flies;
    double depth;
  };
  const Case cases[] = {
      {"no hero", -1, 0, 2, false, 8},
      {"high above within 48", 140, 20, 2, true, -29},
      {"high above within 48, away from the viewer", 140, 20, -0.5, true, 8},
      {"beside, more than 48 off", 200, 144, 2, false, 8},
      {"entirely below its row", 100, 144, 2, false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene = Room(30, c.hero_x < 0 ? 300 : c.hero_x);
    scene.hero_y = c.hero_y;
    int32_t bird = -1;
    scene.prepare = [&](CInstance* hero) {
      if (c.hero_x < 0) Direct_InstanceDestroy(hero, hero, 0, nullptr);
      CInstance* b = Make(obj::obj_birb, 100, c.hero_x == 100 ? 80 : 144);
      SetVar(b, iv::dir, c.dir);
      bird = b->id;
    };
    bool flew = false;
    double depth = 0;
    scene.after_step = [&](int32_t, CInstance*) {
      CInstance* b = Live(bird);
      if (b == nullptr) return;
      flew = Var(b, iv::fly) == 1;
      depth = Get(b, bv::depth);
      if (flew) { EXPECT_LE(b->vspeed, 0); }
    };
    Play(scene);
    EXPECT_EQ(flew, c.flies);
    EXPECT_EQ(depth, c.depth);
  }
}

// A flying bird climbs right and up to 1.5 and -2 and passes through
// solids; its z changes by dir. It is gone above y -32.
TEST(Bird, FliesRightAndUpThroughSolidsAndIsGoneAboveTheRoom) {
  Scene scene = Room(200, 120);
  scene.hero_y = 20;
  scene.pieces.push_back({obj::obj_solid, 112, 96});
  int32_t bird = -1, gone = -1;
  double lastY = 0, h = 0, v = 0, z = 0;
  scene.prepare = [&](CInstance*) {
    CInstance* b = Make(obj::obj_birb, 100, 144);
    SetVar(b, iv::dir, -0.5);
    bird = b->id;
  };
  scene.after_step = [&](int32_t step, CInstance*) {
    CInstance* b = Live(bird);
    if (b == nullptr) {
      if (gone < 0) gone = step;
      return;
    }
    lastY = b->y;
    h = b->hspeed;
    v = b->vspeed;
    z = Var(b, iv::z);
  };
  Play(scene);
  EXPECT_GT(gone, 0);
  EXPECT_LT(lastY, -30);
  EXPECT_NEAR(h, 1.5, 0.1);
  EXPECT_NEAR(v, -2, 0.13);
  EXPECT_LT(z, -10);
}

// The pause after a hop lasts one step less than the number alarm 0 gives
// alarm 1: that alarm is counted down in the same pass of the alarms.
RowSwap* g_birdAlarm0 = nullptr;
std::vector<int32_t>* g_pauseGiven = nullptr;
void BirdAlarm0(CInstance* self, CInstance* other) {
  g_birdAlarm0->kept()(self, other);
  if (self->hspeed == 0) g_pauseGiven->push_back(self->GetAlarm(1));
}

TEST(Bird, HopsPauseOneStepShortOfTheirCount) {
  Scene scene = Room(400, 400);
  std::vector<int32_t> given;
  RowSwap alarm0("vdl_Object_obj_birb_Alarm_0", &BirdAlarm0);
  g_birdAlarm0 = &alarm0;
  g_pauseGiven = &given;
  int32_t bird = -1;
  std::vector<int32_t> starts, ends;
  double lastH = 1;
  scene.prepare = [&](CInstance*) { bird = Make(obj::obj_birb, 200, 144)->id; };
  scene.after_step = [&](int32_t step, CInstance*) {
    CInstance* b = Live(bird);
    ASSERT_NE(b, nullptr);
    if (lastH != 0 && b->hspeed == 0) starts.push_back(step);
    if (lastH == 0 && b->hspeed != 0) ends.push_back(step);
    lastH = b->hspeed;
    EXPECT_EQ(Var(b, iv::fly), 0);
    // Hops of at most 32 steps at most 32 pixels from home.
    EXPECT_LE(std::fabs(b->x - 200), 32 + 0.75 * 32);
  };
  Play(scene);
  g_birdAlarm0 = nullptr;
  ASSERT_GE(ends.size(), 2u);
  ASSERT_GE(given.size(), ends.size());
  // random_range(64, 128) is below 128, and the alarm takes it rounded:
  // 64 to 128 steps.
  for (size_t k = 0; k < ends.size(); ++k) {
    EXPECT_GE(given[k], 64);
    EXPECT_LE(given[k], 128);
    EXPECT_EQ(ends[k] - starts[k], given[k] - 1) << k;
  }
}

// ------------------------------------------------------------------ level

// A user level's object list places the walkers and the bird by name: in
// the running level (its manager, camera and frame counter live) the lone
// walker walks 30 pixels in 60 steps facing its way, the column of three
// stands as a swaying tower, and the bird far from the hero stays.
TEST(LevelFolder, WalkersTowerAndBirdInALevel) {
  level_test::GameRun run;
  level_test::LevelWriter level(run, "walkers");
  level.Room(0, 427, 240, {"fv_solid"});
  std::vector<test_support::LevelTileRecord> ground;
  for (double x = 0; x < 427; x += 16) ground.push_back({"0", x, 224, 0, 16, 8});
  level.Tiles(0, ground);
  level.Objects(0, 0,
                {{"obj_mubbin", 200, 208, {}},
                 {"obj_mubbin", 300, 208, {}},
                 {"obj_mubbin", 300, 192, {}},
                 {"obj_mubbin", 300, 176, {}},
                 {"obj_birb", 400, 208, {}}});
  int32_t lone = -1, base = -1, top = -1;
  double topSway = 0, baseSway = 0, birdFlew = 0;
  EXPECT_EQ(level_test::RunLevel(run, level, 60,
                                 [&](int32_t step) {
                                   const std::vector<CInstance*> w = Instances(obj::obj_mubbin);
                                   if (step == 1) {
                                     ASSERT_EQ(w.size(), 4u);
                                     for (CInstance* m : w) {
                                       if (m->ystart == 208) (m->xstart == 200 ? lone : base) = m->id;
                                       if (m->ystart == 176) top = m->id;
                                     }
                                     return;
                                   }
                                   CInstance *b = Live(base), *t = Live(top);
                                   ASSERT_TRUE(b && t);
                                   EXPECT_EQ(Get(t, bv::y), Get(b, bv::y) - 32);
                                   topSway = std::max(topSway, std::fabs(Var(t, iv::offset)));
                                   baseSway = std::max(baseSway, std::fabs(Var(b, iv::offset)));
                                   if (CInstance* bird = First(obj::obj_birb)) birdFlew += Var(bird, iv::fly);
                                   if (step != 60) return;
                                   CInstance* m = Live(lone);
                                   ASSERT_NE(m, nullptr);
                                   const double moved = Get(m, bv::x) - 200;
                                   EXPECT_EQ(std::fabs(moved), 30);
                                   EXPECT_EQ(Get(m, bv::image_xscale), moved > 0 ? 1 : -1);
                                 }),
            0);
  EXPECT_GT(topSway, 1);
  EXPECT_EQ(baseSway, 0);
  EXPECT_EQ(birdFlew, 0);
}

// ------------------------------------------------------------------ picture

// A tower of three swaying at frame 28, drawn on a 64 x 64 surface against
// the kept reference (renewed with VD_ENEMY_REFERENCE_OUT=FOLDER).
TEST(WalkerTowerPicture, SwayingTowerOfThree) {
  constexpr int32_t w = 64, h = 64;
  Scene scene = Room(3);
  scene.pieces = Floor(0, 480, 56);
  scene.pieces.push_back({obj::obj_mubbin, 32, 40});
  scene.pieces.push_back({obj::obj_mubbin, 32, 24});
  scene.pieces.push_back({obj::obj_mubbin, 32, 8});
  scene.hero_y = 40;
  test_support::Pixels picture;
  scene.prepare = [&](CInstance*) { SetFrames(28); };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    SetFrames(28);
    if (step != 3) return;
    std::vector<CInstance*> walkers = Instances(obj::obj_mubbin);
    ASSERT_EQ(walkers.size(), 3u);
    std::sort(walkers.begin(), walkers.end(), [](CInstance* a, CInstance* b) { return a->y > b->y; });
    EXPECT_NEAR(Var(walkers[1], iv::offset), std::sin(2.0) * 1.5, 1e-9);
    EXPECT_NEAR(Var(walkers[2], iv::offset), std::sin(1.25) * 3, 1e-9);
    picture = test_support::SurfacePicture(hero, w, h, [&] {
      for (CInstance* m : walkers) vdl_Object_obj_mubbin_Draw_0(m, m);
    });
  };
  Play(scene);
  ASSERT_EQ(picture.size(), size_t(w * h));
  EXPECT_EQ(test_support::AgainstReference(VD_ENEMY_REFERENCES, "VD_ENEMY_REFERENCE_OUT", "tower.png", picture, w, h),
            0);
}

}  // namespace
}  // namespace enemies_test
}  // namespace hero_test
