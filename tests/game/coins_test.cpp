// Coins, block and loose coins, bricks, flip blocks and the gems in runs of
// the real image: each test builds a small room in the first room (the
// controller and the hero's own events held still, so that only the
// objects under test act), strikes or touches them as the game does and
// reads what they made after each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "objects/objects_script.h"
#include "support/code_row.h"
#include "support/game_run.h"
#include "support/object_scene.h"
#include "support/surface_picture.h"

namespace coins_test {

namespace {

using test_support::Alive;
using test_support::GameRun;
namespace obj = game::obj;
namespace spr = game::spr;
namespace iv = game::iv;
namespace gv = game::gv;
namespace bv = game::bv;

CInstance* Make(double x, double y, int32_t object) { return test_support::Place(x, y, object); }
CInstance* Hero(double x, double y) { return test_support::PlaceHero(x, y); }
double Var(CInstance* i, int32_t slot) { return test_support::VarOf(i, slot); }
void SetVar(CInstance* i, int32_t slot, double v) { test_support::SetVarOf(i, slot, v); }
// The instances of an object that are not being destroyed.
std::vector<CInstance*> All(int32_t object) {
  std::vector<CInstance*> out;
  for (CInstance* i : GameRun::Instances(object))
    if (i->m_marked == 0) out.push_back(i);
  return out;
}
double Global(int32_t slot) { return Value_ToReal(GameRun::Global(slot)); }
void SetGlobal(int32_t slot, double v) { game::AssignReal(GameRun::Global(slot), v); }
CInstance* Live(int32_t id) { return Alive(id) ? Instance_FindById(id) : nullptr; }
double Top(CInstance* i) { return game::ob::Box(i).top; }

// The plays of each game sound by name while it lives (the sounds
// themselves are not played).
class Plays {
 public:
  Plays() : row_("vdl_Script_play_sound", CodeEntry_FromScript(&Counted)) { Counts().clear(); }
  int operator[](const std::string& name) const { return Counts()[name]; }

 private:
  static std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
  }
  static SValue* Counted(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
    if (argc > 0 && Value_Kind(args[0]) == VALUE_STRING) ++Counts()[Value_GetText(args[0])];
    game::SetResultReal(result, 0);
    return result;
  }
  test_support::CodeRow row_;
};

// The first room with the controller, the hero and the spinner held still
// (the controller's start done for it, `frames` 0): setup builds the scene
// at the end of step 1, each is called after every further step with its
// number counted from 1.
void Scene(int32_t steps, const std::function<void()>& setup, const std::function<void(int32_t)>& each) {
  test_support::SceneOptions options;
  options.controller_start = true;
  test_support::PlayScene(steps, setup, each, options);
}

// A floor of solids along the room with its top row at y, and a wall at
// each end.
void FloorWithWalls(double y) {
  for (double x = 0; x < 416; x += 16) Make(x, y, obj::obj_solid);
  Make(0, y - 16, obj::obj_solid);
  Make(400, y - 16, obj::obj_solid);
}

// The bump as a hitter gives it: the head (-1 for 8 steps) or a striker
// (-2 for 4, with the break 4 steps on), then the block's hit reaction.
void Hit(CInstance* block, double speed = -1, int32_t steps = 8, bool striker = false) {
  SetVar(block, iv::ready, 1);
  block->SetVSpeed(static_cast<float>(speed));
  block->SetAlarm(0, steps);
  if (striker) block->SetAlarm(11, 4);
  game::ob::UserEvent(block, block, 0);
}

// ---------------------------------------------------------------- loose coin

// Knockable from step 32, blinking from step 480 (shown every other step),
// gone at step 600; it slides between the walls meanwhile.
TEST(LooseCoin, ReadyBlinkingAndGoneOnTime) {
  int32_t id = -1;
  std::map<int32_t, double> ready, visible;
  std::map<int32_t, bool> alive;
  Scene(601, [&] {
    FloorWithWalls(160);
    id = Make(200, 120, obj::obj_blockcoin_b)->id;
  }, [&](int32_t step) {
    CInstance* c = Live(id);
    alive[step] = c != nullptr;
    if (c == nullptr) return;
    ready[step] = Var(c, iv::ready);
    visible[step] = c->visible;
  });
  EXPECT_EQ(ready[31], 0);
  EXPECT_EQ(ready[32], 1);
  for (int32_t step : {100, 479, 481, 483, 599}) EXPECT_EQ(visible[step], 1) << step;
  for (int32_t step : {480, 482, 598}) EXPECT_EQ(visible[step], 0) << step;
  EXPECT_TRUE(alive[599]);
  EXPECT_FALSE(alive[600]);
}

// A loose coin lying on a block is knocked (turned into a counted block
// coin) by a bump from below only once it is ready, from its step 32.
TEST(LooseCoin, ABumpKnocksItOnlyOnceItIsReady) {
  struct Case {
    std::vector<int32_t> bumps;  // steps after which the block is bumped
    int32_t taken;               // the step it is knocked in, -1 never
  };
  const Case cases[] = {{{10}, -1}, {{40}, 41}, {{10, 40}, 41}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bumps.back());
    int32_t coin = -1, block = -1, taken = -1;
    double coins0 = 0, coins = 0, atX = -1, atY = -1;
    Scene(60, [&] {
      block = Make(160, 96, obj::obj_qblock_empty)->id;
      CInstance* k = Make(160, 80, obj::obj_blockcoin_b);
      k->SetHSpeed(0.001f);  // lies still without the random slide
      coin = k->id;
      coins0 = Global(gv::coins);
    }, [&](int32_t step) {
      if (std::find(c.bumps.begin(), c.bumps.end(), step) != c.bumps.end()) Hit(Instance_FindById(block));
      if (taken < 0 && !Alive(coin)) {
        taken = step;
        if (!All(obj::obj_blockcoin).empty()) {
          atX = All(obj::obj_blockcoin)[0]->xstart;
          atY = All(obj::obj_blockcoin)[0]->ystart;
        }
      }
      coins = Global(gv::coins);
    });
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(coins - coins0, c.taken > 0 ? 1 : 0);
    if (c.taken > 0) {
      EXPECT_NEAR(atX, 160, 0.1);  // it creeps at 0.001 a step
      EXPECT_NEAR(atY, 79, 1.01);
    }
  }
}

// Dropped with no speed onto the floor: every landing faster than half a
// pixel a step rebounds at half the (capped) speed, the first landing gives
// it a random sideways speed, and it comes to rest on the floor.
TEST(LooseCoin, ReboundsHalveAndDieOutAndAStillLandingSlides) {
  int32_t id = -1;
  std::vector<double> vs, hs, bottoms;
  Scene(150, [&] {
    FloorWithWalls(160);
    id = Make(200, 20, obj::obj_blockcoin_b)->id;
  }, [&](int32_t) {
    CInstance* c = Live(id);
    ASSERT_NE(c, nullptr);
    vs.push_back(c->vspeed);
    hs.push_back(c->hspeed);
    bottoms.push_back(game::ob::Box(c).bottom);
  });
  int rebounds = 0;
  size_t first = 0, rest = 0;
  for (size_t k = 1; k < vs.size(); ++k) {
    if (vs[k - 1] > 0 && vs[k] < 0) {
      ++rebounds;
      if (first == 0) first = k;
      EXPECT_GT(vs[k - 1], 0.5);
      EXPECT_FLOAT_EQ(vs[k], -0.5f * std::min(vs[k - 1], 4.0)) << k;
    }
    if (rest == 0 && vs[k - 1] > 0 && vs[k] == 0) rest = k;
  }
  EXPECT_GE(rebounds, 3);
  ASSERT_GT(rest, first);
  EXPECT_LE(vs[rest - 1], 0.5);
  for (size_t k = rest; k < vs.size(); ++k) EXPECT_EQ(vs[k], 0) << k;
  EXPECT_EQ(bottoms.back(), 159);
  // The motion stage's gravity leaves a trace of sideways speed; the game
  // compares it with its epsilon.
  for (size_t k = 0; k + 1 < first; ++k) EXPECT_NEAR(hs[k], 0, 1e-5);
  EXPECT_GT(std::fabs(hs[first]), 1e-5);
  EXPECT_LE(std::fabs(hs[first]), 1);
}

// Rising into a solid it stops under it, and falls again; without the
// solid it rises on.
TEST(LooseCoin, ACeilingStopsItsRise) {
  for (bool ceiling : {true, false}) {
    SCOPED_TRACE(ceiling);
    int32_t id = -1;
    double highest = 1e9;
    int32_t stopped = -1;
    Scene(12, [&] {
      if (ceiling) Make(200, 96, obj::obj_solid);
      CInstance* c = Make(200, 124, obj::obj_blockcoin_b);
      c->SetVSpeed(-3);
      id = c->id;
    }, [&](int32_t step) {
      CInstance* c = Live(id);
      ASSERT_NE(c, nullptr);
      highest = std::min(highest, Top(c));
      if (stopped < 0 && c->vspeed >= 0) stopped = step;
    });
    if (ceiling) {
      EXPECT_GE(highest, 112);
      EXPECT_GT(stopped, 0);
      EXPECT_LE(stopped, 6);
    } else {
      EXPECT_LT(highest, 110);
    }
  }
}

// ----------------------------------------------------------------- block coin

// Counted at once with its sound and the HUD's bounce; it hops and bursts
// on the way down, less than 16 pixels above its start, into a 10-point
// pop-up, eight sparkles and a ring.
TEST(BlockCoin, CountedAtOnceAndBurstsOnItsWayDown) {
  Plays plays;
  int32_t id = -1, burst = -1;
  double coins0 = 0, coins = 0, score0 = 0, score = 0, ys = 0;
  int32_t ripe = 0;  // steps that end with it falling within 16 pixels of its start
  size_t sparks = 0, pops = 0;
  Scene(60, [&] {
    coins0 = Global(gv::coins);
    score0 = game::BuiltinReal(All(obj::obj_persistent).at(0), bv::score);
    CInstance* c = Make(160, 96, obj::obj_blockcoin);
    id = c->id;
    ys = c->ystart;
    coins = Global(gv::coins);
    EXPECT_EQ(plays["coin"], 1);
  }, [&](int32_t step) {
    CInstance* c = Live(id);
    if (c != nullptr && c->y > ys - 16 && c->vspeed > 0) ++ripe;
    if (burst < 0 && c == nullptr) {
      burst = step;
      for (CInstance* s : All(obj::obj_smoke)) sparks += s->sprite_index == spr::spr_spark_coin;
      pops = All(obj::obj_score).size();
    }
    score = game::BuiltinReal(All(obj::obj_persistent).at(0), bv::score);
  });
  EXPECT_EQ(coins - coins0, 1);
  EXPECT_EQ(ripe, 1) << "it bursts in the step after the first such one";
  EXPECT_GT(burst, 20);
  EXPECT_EQ(sparks, 8u);
  EXPECT_EQ(pops, 1u);
  EXPECT_EQ(score - score0, 10);
  EXPECT_EQ(plays["coin"], 1);
}

// --------------------------------------------------------------------- coins

// Touched by a hero that would also pull it, the coin is taken in that
// step where it lies.
TEST(Coin, TheTouchBeatsThePull) {
  int32_t id = -1;
  bool taken = false;
  double x = -1, y = -1;
  Scene(2, [&] {
    CInstance* h = Hero(100, 144);
    SetVar(h, iv::run, 1);
    SetVar(h, iv::action, 0);
    SetVar(h, iv::jump_style, 0);
    id = Make(96, 144, obj::obj_coin)->id;
  }, [&](int32_t step) {
    if (step != 1) return;
    taken = !Alive(id);
    ASSERT_EQ(All(obj::obj_blockcoin).size(), 1u);
    x = All(obj::obj_blockcoin)[0]->xstart;
    y = All(obj::obj_blockcoin)[0]->ystart;
  });
  EXPECT_TRUE(taken);
  EXPECT_EQ(x, 96);
  EXPECT_EQ(y, 144);
}

// A trailing hero close by starts the pull at 2 pixels a step (again each
// step it stays that close); once started the pull goes on, faster by 1/8
// a step, wherever the live hero is. A hero that does not trail leaves the
// coin. Once the hero is in its door phase the coin flies on in a straight
// line at its last speed, through the door form, which never takes it.
TEST(Coin, ThePullAndItsStraightFlightOnceTheHeroIsGone) {
  for (bool trailing : {true, false}) {
    SCOPED_TRACE(trailing);
    int32_t id = -1, hero = -1;
    std::vector<double> speeds, xs, dirs;
    Scene(50, [&] {
      CInstance* h = Hero(100, 144);
      SetVar(h, iv::run, trailing ? 1 : 0);
      SetVar(h, iv::action, 0);
      SetVar(h, iv::jump_style, 0);
      hero = h->id;
      id = Make(118, 144, obj::obj_coin)->id;
    }, [&](int32_t step) {
      CInstance* h = Live(hero);
      if (step == 1) h->SetPosition(40, 144);  // out of reach, still the live hero
      if (step == 3) {
        Make(h->x, h->y, obj::obj_player_door);
        game::ob::DestroySelf(h, h);
      }
      CInstance* c = Live(id);
      ASSERT_NE(c, nullptr) << step;
      speeds.push_back(c->speed);
      xs.push_back(c->x);
      dirs.push_back(c->direction);
    });
    ASSERT_EQ(xs.size(), 50u);
    if (!trailing) {
      for (double x : xs) EXPECT_EQ(x, 118);
      continue;
    }
    EXPECT_FLOAT_EQ(speeds[0], 2);
    EXPECT_FLOAT_EQ(speeds[1], 2.125);
    EXPECT_FLOAT_EQ(speeds[2], 2.25);
    for (size_t k = 3; k < speeds.size(); ++k) {
      EXPECT_FLOAT_EQ(speeds[k], 2.25) << k;
      EXPECT_FLOAT_EQ(dirs[k], 180) << k;
      EXPECT_NEAR(xs[k - 1] - xs[k], 2.25, 1e-3) << k;
    }
    EXPECT_LT(xs.back(), 30) << "past the door form";
  }
}

// A block takes a coin touching it only while it rises.
TEST(Coin, OnlyARisingBlockTakesIt) {
  struct Case {
    const char* what;
    double speed;  // 0: at rest
    bool taken;
  };
  const Case cases[] = {{"rising", -1, true}, {"moving down", 2, false}, {"at rest", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -1;
    double coins0 = 0, coins = 0;
    bool taken = false;
    Scene(4, [&] {
      CInstance* b = Make(160, 96, obj::obj_qblock_empty);
      if (c.speed != 0) Hit(b, c.speed);
      id = Make(160, 88, obj::obj_coin)->id;
      coins0 = Global(gv::coins);
    }, [&](int32_t) {
      taken = !Alive(id);
      coins = Global(gv::coins);
    });
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(coins - coins0, c.taken ? 1 : 0);
  }
}

// The shock wave knocks a coin loose: one loose coin with the coin's sprite,
// no coin counted.
TEST(Coin, TheShockWaveLeavesOneUncountedLooseCoin) {
  int32_t id = -1;
  double coins0 = 0, coins = -1;
  bool gone = false;
  std::vector<int32_t> sprites;
  Scene(6, [&] {
    CInstance* c = Make(160, 96, obj::obj_coin);
    c->SetSpriteIndex(spr::spr_coinstack);
    id = c->id;
    Make(168, 104, obj::obj_thumpakiller);
    coins0 = Global(gv::coins);
  }, [&](int32_t step) {
    if (step != 6) return;
    for (CInstance* k : All(obj::obj_blockcoin_b)) sprites.push_back(k->sprite_index);
    gone = !Alive(id);
    coins = Global(gv::coins);
  });
  EXPECT_TRUE(gone);
  EXPECT_EQ(sprites, (std::vector<int32_t>{spr::spr_coinstack}));
  EXPECT_EQ(coins, coins0);
}

// A hidden coin overlapping the hero, a rising block or a shock wave stays
// where it is, unanimated, until user event 0 shows it; then it reacts as a
// plain coin.
TEST(Coin, AHiddenCoinStaysUntilShown) {
  enum Contact { kHero, kBlock, kWave };
  struct Case {
    const char* what;
    Contact contact;
    int32_t made;  // what it becomes once shown
  };
  const Case cases[] = {{"hero", kHero, obj::obj_blockcoin},
                        {"rising block", kBlock, obj::obj_blockcoin},
                        {"shock wave", kWave, obj::obj_blockcoin_b}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -1, block = -1, goneAt = -1;
    bool stayed = true;
    size_t made = 0, others = 0;
    Scene(8, [&] {
      CInstance* k = Make(160, 88, obj::obj_coin_hidden);
      id = k->id;
      EXPECT_EQ(k->sprite_index, spr::spr_coin);
      EXPECT_EQ(k->visible, 0);
      if (c.contact == kHero) Hero(168, 88);
      if (c.contact == kBlock) block = Make(160, 96, obj::obj_qblock_empty)->id;
      if (c.contact == kWave) Make(168, 96, obj::obj_thumpakiller);
    }, [&](int32_t step) {
      if (c.contact == kBlock && step == 1) Hit(Instance_FindById(block));
      if (step <= 4) {
        CInstance* k = Live(id);
        stayed = stayed && k != nullptr && k->x == 160 && k->y == 88 && k->image_index == 0;
      }
      if (step == 4) {
        CInstance* k = Instance_FindById(id);
        game::ob::UserEvent(k, k, 0);
      }
      if (goneAt < 0 && !Alive(id)) {
        goneAt = step;
        made = All(c.made).size();
        others = All(obj::obj_blockcoin).size() + All(obj::obj_blockcoin_b).size() - made;
      }
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(goneAt, 5);
    EXPECT_EQ(made, 1u);
    EXPECT_EQ(others, 0u);
  }
}

// -------------------------------------------------------------------- bricks

// A hero's head hit breaks a brick only for a powered-up hero, one step
// later with the shards thrown up; a striker breaks it whatever the
// power-up, one step later (shards up) for a powered-up hero, else four
// steps later, when the brick is already on its way back (shards down).
// Underground the shards are blue. A brick that is not broken is bumped and
// stays.
TEST(Brick, WhoBreaksItWhenAndWhichWayTheShardsFly) {
  struct Case {
    const char* what;
    double powerup;
    bool bumper, underground;
    int32_t broken;  // steps after the bump, -1 never
    bool up;
  };
  const Case cases[] = {
      {"small head", 0, false, false, -1, false}, {"big head", 1, false, false, 1, true},
      {"fire head", 2, false, false, 1, true},    {"feather head", 3, false, false, 1, true},
      {"small bumper", 0, true, false, 4, false}, {"big bumper", 1, true, false, 1, true},
      {"underground", 1, false, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plays plays;
    int32_t id = -1, bumped = -1, broken = -1;
    double score0 = 0, score = 0;
    size_t shards = 0, up = 0, blue = 0, puffs = 0, solids = 0;
    Scene(20, [&] {
      if (c.underground) Make(0, 0, obj::obj_underground);
      SetGlobal(gv::powerup, c.powerup);
      SetGlobal(gv::camz, 0);  // the shards' depth drawing
      SetGlobal(gv::strength, 256);
      CInstance* b = Make(160, 96, obj::obj_brick);
      id = b->id;
      score0 = game::BuiltinReal(b, bv::score);
      if (c.bumper)
        Make(168, 100, obj::obj_blockbumper);
      else
        Hit(b);
    }, [&](int32_t step) {
      CInstance* b = Live(id);
      if (bumped < 0 && (b == nullptr || Var(b, iv::ready) == 1)) bumped = c.bumper ? step : 0;
      if (broken < 0 && b == nullptr) {
        broken = step;
        for (CInstance* s : All(obj::obj_shard)) {
          ++shards;
          up += s->vspeed < 0;
          blue += s->sprite_index == spr::spr_shard_blue;
        }
        for (CInstance* s : All(obj::obj_smoke)) puffs += s->sprite_index == spr::spr_spinthump;
        solids = All(obj::obj_solid).size();
      }
      score = game::BuiltinReal(All(obj::obj_persistent).at(0), bv::score);
      if (step == 20 && b != nullptr) {
        EXPECT_EQ(b->y, 96);
        EXPECT_EQ(b->image_index, 0);
      }
    });
    if (c.broken < 0) {
      EXPECT_EQ(broken, -1);
      EXPECT_EQ(score, score0);
      EXPECT_EQ(plays["brick"] + plays["brick2"], 0);
      continue;
    }
    EXPECT_EQ(broken - bumped, c.broken);
    EXPECT_EQ(shards, 8u);
    EXPECT_EQ(up, c.up ? 8u : 0u);
    EXPECT_EQ(blue, c.underground ? 8u : 0u);
    EXPECT_EQ(puffs, 1u);
    EXPECT_EQ(solids, 0u) << "the wall goes with the brick";
    EXPECT_EQ(score - score0, 50);
    EXPECT_EQ(plays["brick"] + plays["brick2"], 1);
  }
}

// ---------------------------------------------------------------- flip block

// The spin starts when the bump ends (the parent's alarms count down within
// the step they are set in: 15 steps after a head hit, 11 after a
// striker's), lasts nine 40-step turns, never with a wall, and ends at the
// first turn's end at which the hero is clear of it.
TEST(FlipBlock, SpinsNineTurnsAndSettlesOnlyWithTheHeroClear) {
  struct Case {
    const char* what;
    bool striker;
    int32_t heroLeaves;  // step, -1 no hero at all
    int32_t flip;        // step the spin starts
    int32_t back;        // step it is a block again
  };
  const Case cases[] = {
      {"head", false, -1, 15, 15 + 360},
      {"striker", true, -1, 11, 11 + 360},
      {"hero inside", false, 420, 15, 15 + 440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t flip = -1, back = -1, hero = -1;
    bool wallWhileSpinning = false, blockUnderHero = false;
    Scene(c.back + 5, [&] {
      CInstance* b = Make(160, 96, obj::obj_flipblock);
      EXPECT_EQ(Var(b, iv::bumpsprite), spr::spr_flipblock_flip);
      if (c.striker)
        Hit(b, -2, 4);
      else
        Hit(b);
    }, [&](int32_t step) {
      // In the way from the start of the spin (a rising block would throw it).
      if (step == c.flip && c.heroLeaves > 0) hero = Hero(168, 90)->id;
      if (step == c.heroLeaves) Instance_FindById(hero)->SetPosition(300, 90);
      const bool spinning = !All(obj::obj_flipblock_flip).empty();
      if (flip < 0 && spinning) flip = step;
      if (flip > 0 && back < 0 && !All(obj::obj_flipblock).empty()) back = step;
      if (spinning && !All(obj::obj_solid).empty()) wallWhileSpinning = true;
      if (c.heroLeaves > 0 && step < c.heroLeaves && flip > 0 && !All(obj::obj_flipblock).empty())
        blockUnderHero = true;
    });
    EXPECT_EQ(flip, c.flip);
    EXPECT_EQ(back, c.back);
    EXPECT_FALSE(wallWhileSpinning);
    EXPECT_FALSE(blockUnderHero);
  }
}

// ---------------------------------------------------------------------- gems

// A jade gem is gone at its creation once this level's has been taken. The
// touch makes the collected gem: "jadegem", the flag set; it bursts into
// twelve green sparks only on its way back down.
TEST(JadeGem, TakenOnceAndBurstingOnItsWayDown) {
  Plays plays;
  int32_t kept = -1, gem = -1, burst = -1;
  int32_t ripe = 0;
  double flag = -1, ys = 0;
  size_t sparks = 0;
  Scene(60, [&] {
    SetGlobal(gv::jadegem, 1);
    kept = Make(40, 40, obj::obj_jadegem)->id;
    EXPECT_FALSE(Alive(kept));
    SetGlobal(gv::jadegem, 0);
    Make(160, 96, obj::obj_jadegem);
    Hero(168, 96);
  }, [&](int32_t step) {
    if (step == 1) {
      ASSERT_EQ(All(obj::obj_blockjadegem).size(), 1u);
      EXPECT_TRUE(All(obj::obj_jadegem).empty());
      CInstance* g = All(obj::obj_blockjadegem)[0];
      gem = g->id;
      ys = g->ystart;
      flag = Global(gv::jadegem);
      return;
    }
    CInstance* g = Live(gem);
    if (g != nullptr && g->y > ys - 16 && g->vspeed > 0) ++ripe;
    if (burst < 0 && g == nullptr) {
      burst = step;
      for (CInstance* s : All(obj::obj_smoke)) sparks += s->sprite_index == spr::spr_spark_green;
    }
  });
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(plays["jadegem"], 1);
  EXPECT_EQ(ripe, 1);
  EXPECT_GT(burst, 20);
  EXPECT_EQ(sparks, 12u);
}

// The touch halves the hero's horizontal speed and keeps 7/8 of its
// vertical one, once; the collected gem takes the controls, plays
// "starget", keeps the placed gem's surface (no second one is made) and
// opens the results only at its burst, freeing the surface as it goes.
TEST(GrandGem, SlowsTheHeroOnceAndOpensTheResultsAfterItsBurst) {
  Plays plays;
  test_support::StillObjects held({"obj_results"});  // made, not run
  int32_t hero = -1, gem = -1, burst = -1, results = -1;
  double surface = -1, handed = -2, hs = 0, vs = 0, hsLater = 0, controls = 0;
  bool surfaceAfter = true;
  Scene(80, [&] {
    CInstance* controller = All(obj::obj_persistent).at(0);
    game::WriteBuiltin(controller, bv::view_wview, 0, 416);
    game::WriteBuiltin(controller, bv::view_hview, 0, 240);
    CInstance* g = Make(160, 96, obj::obj_grandgem);
    surface = Var(g, iv::starburst_surf);
    CInstance* h = Hero(168, 90);
    h->SetHSpeed(4);
    h->SetVSpeed(-2);
    hero = h->id;
  }, [&](int32_t step) {
    CInstance* h = Instance_FindById(hero);
    if (step == 1) {
      // The hero's own events are held: its speeds are the gem's doing.
      hs = h->hspeed;
      vs = h->vspeed;
      controls = Var(h, iv::disable_controls);
      ASSERT_EQ(All(obj::obj_blockgrandgem).size(), 1u);
      gem = All(obj::obj_blockgrandgem)[0]->id;
      handed = Var(All(obj::obj_blockgrandgem)[0], iv::starburst_surf);
      h->SetPosition(168, 90);  // back over the gem's place
    }
    if (step == 5) hsLater = h->hspeed;
    if (results < 0 && !All(obj::obj_results).empty()) results = step;
    if (burst < 0 && step > 1 && !Alive(gem)) {
      burst = step;
      surfaceAfter = game::CallNumbers(h, h, game::fn::surface_exists, {surface}) > 0.5;
    }
  });
  EXPECT_FLOAT_EQ(hs, 2);
  EXPECT_FLOAT_EQ(vs, -1.75);
  EXPECT_FLOAT_EQ(hsLater, 2) << "halved once";
  EXPECT_EQ(controls, 1);
  EXPECT_EQ(plays["starget"], 1);
  EXPECT_GE(surface, 0);
  EXPECT_EQ(handed, surface);
  EXPECT_GT(burst, 20);
  EXPECT_EQ(results, burst);
  EXPECT_FALSE(surfaceAfter);
}

// A placed grand gem frees its surface when its room ends; drawing again
// after the surface was lost makes one anew.
TEST(GrandGem, ItsSurfaceGoesWithTheRoom) {
  double surface = -1;
  bool before = false, after = true;
  Scene(3, [&] {
    CInstance* controller = All(obj::obj_persistent).at(0);
    game::WriteBuiltin(controller, bv::view_wview, 0, 416);
    game::WriteBuiltin(controller, bv::view_hview, 0, 240);
    CInstance* g = Make(160, 96, obj::obj_grandgem);
    surface = Var(g, iv::starburst_surf);
    before = game::CallNumbers(g, g, game::fn::surface_exists, {surface}) > 0.5;
    game::CallNumbers(g, g, game::fn::room_restart, {});
  }, [&](int32_t step) {
    if (step != 3) return;
    CInstance* controller = All(obj::obj_persistent).at(0);
    after = game::CallNumbers(controller, controller, game::fn::surface_exists, {surface}) > 0.5;
  });
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
}

// The placed grand gem's rays in glow mode behind the gem, through its
// view-sized surface, against the kept reference (renewed with
// VD_COINS_REFERENCE_OUT=FOLDER).
TEST(GrandGemPicture, StarBurstInGlowMode) {
  constexpr int32_t w = 96, h = 64;
  test_support::Pixels picture;
  int32_t gem = -1;
  Scene(2, [&] {
    CInstance* controller = All(obj::obj_persistent).at(0);
    game::WriteBuiltin(controller, bv::view_xview, 0, 0);
    game::WriteBuiltin(controller, bv::view_yview, 0, 0);
    game::WriteBuiltin(controller, bv::view_wview, 0, w);
    game::WriteBuiltin(controller, bv::view_hview, 0, h);
    gem = Make(40, 24, obj::obj_grandgem)->id;
  }, [&](int32_t step) {
    if (step != 2) return;
    CInstance* g = Instance_FindById(gem);
    SetGlobal(gv::frames, 16);
    picture = test_support::SurfacePicture(g, w, h, [&] { vdl_Object_obj_grandgem_Draw_0(g, g); });
  });
  ASSERT_EQ(picture.size(), size_t(w * h));
  EXPECT_NE(test_support::PixelAt(picture, w, 48, 32), 0u) << "the gem at the middle";
  EXPECT_EQ(test_support::AgainstReference(VD_COINS_REFERENCES, "VD_COINS_REFERENCE_OUT", "grandgem_burst.png",
                                           picture, w, h),
            0);
}

}  // namespace
}  // namespace coins_test
