// The live hero object in rooms the tests build, with recorded keys: a new
// hero's state, the blink after a knock-back, the footstep alarm, the
// visual counters of each step, the end of its looping sounds; the shot,
// the landing smoke, the fireballs and the fire flower; and what its
// drawing asks of the palette swap and the drawing built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/memory_manager.h"
#include "core/builtin_registry.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game_constants.h"
#include "player/hero.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "support/code_row.h"
#include "support/surface_picture.h"

namespace hero_test {
namespace live_hero_test {
namespace {

using namespace game;

void SetGlobal(int32_t slot, double value) { AssignReal(GlobalSlot(slot), value); }
double Alarm(CInstance* instance, int32_t n) { return BuiltinReal(instance, bv::alarm, n); }

// A floor across the room with its top row at 160; a small hero at y 144.
Scene OnFloor(int32_t steps) {
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.steps = steps;
  return scene;
}

// Instances of an object by id, gathered over a run.
struct Seen {
  std::map<int32_t, CInstance*> by_id;
  void Add(int32_t object) {
    for (CInstance* i : Instances(object)) by_id.emplace(i->id, i);
  }
};

TEST(LiveHero, ANewHeroIsVisibleFacingRightOnFootWithItsConstants) {
  Scene scene = OnFloor(1);
  scene.prepare = [](CInstance* hero) {
    SetGlobal(gv::powerup, 0);
    EXPECT_EQ(Get(hero, bv::image_alpha), 1);
    EXPECT_EQ(Get(hero, bv::image_xscale), 1);
    const std::pair<int32_t, double> expected[] = {
        {iv::action, 0},       {iv::state, 0},          {iv::hspeedmax, 2},           {iv::spd_run, 3},
        {iv::str_jump, 3.75},  {iv::direct, 1},         {iv::allow_walljump, 1},      {iv::allow_dashgauge, 1},
        {iv::line_no, 3},      {iv::bounce_line_no, 6}, {iv::bounce_line_progress, 1}, {iv::trail_alpha, 0},
        {iv::dismount, 0},     {iv::invulnerable, 0},   {iv::flash, 0},               {iv::squash, 0},
    };
    for (const auto& [slot, value] : expected) EXPECT_EQ(Var(hero, slot), value) << slot;
    EXPECT_EQ(Alarm(hero, 4), 1);
    EXPECT_EQ(Alarm(hero, 5), 1);
  };
  scene.after_step = [](int32_t, CInstance* hero) {
    // Standing still: the footstep check repeats every step; the bubbles
    // come back in 30 to 60 steps.
    EXPECT_EQ(Alarm(hero, 4), 1);
    EXPECT_GE(Alarm(hero, 5), 30);
    EXPECT_LE(Alarm(hero, 5), 60);
  };
  Play(scene);
}

// No blink while knocked back; from the landing 60 steps of blinking, then
// the hero stays fully visible.
TEST(LiveHero, BlinksForSixtyStepsAfterAKnockBackLands) {
  Scene scene = OnFloor(90);
  scene.hero_y = 120;
  scene.prepare = [](CInstance* hero) {
    SetGlobal(gv::powerup, 0);
    SetVar(hero, iv::jump_style, 1);
    SetVar(hero, iv::invulnerable, 1);
    SetVar(hero, iv::disable_controls, 1);
    SetVar(hero, iv::state, 2);
    game::WriteBuiltin(hero, bv::alarm, 0, 120);
    game::WriteBuiltin(hero, bv::alarm, 1, 1);
  };
  struct Frame {
    double alpha, jump_style, invulnerable, alarm0, alarm1, controls;
  };
  std::vector<Frame> frames;
  scene.after_step = [&](int32_t, CInstance* hero) {
    frames.push_back({Get(hero, bv::image_alpha), Var(hero, iv::jump_style), Var(hero, iv::invulnerable),
                      Alarm(hero, 0), Alarm(hero, 1), Var(hero, iv::disable_controls)});
  };
  Play(scene);
  ASSERT_EQ(frames.size(), 90u);
  size_t landed = 0;
  while (landed < frames.size() && frames[landed].jump_style == 1) {
    EXPECT_EQ(frames[landed].alpha, 1) << landed;
    ++landed;
  }
  ASSERT_GT(landed, 0u);
  ASSERT_LT(landed + 61, frames.size());
  EXPECT_EQ(frames[landed].alarm0, 60);
  EXPECT_EQ(frames[landed].controls, 0);
  for (size_t k = landed + 1; k < landed + 60; ++k) {
    EXPECT_EQ(frames[k].invulnerable, 1) << k;
    EXPECT_EQ(frames[k].alpha, (k - landed) % 2 == 1 ? 0 : 1) << k;
  }
  for (size_t k = landed + 60; k < frames.size(); ++k) {
    EXPECT_EQ(frames[k].invulnerable, 0) << k;
    EXPECT_EQ(frames[k].alpha, 1) << k;
    EXPECT_LE(frames[k].alarm1, 0) << k;
  }
}

// The footstep alarm of the first step, run on the state the test gives:
// its next length, the footstep flip and the dust it lays.
TEST(LiveHero, FootstepAlarmLengthsAndDust) {
  struct Case {
    const char* name;
    double state, action, run, duck, hspeed, jump_style;
    double length, step, puffs, puff_vspeed;
  };
  const Case cases[] = {
      {"walk", 1, 0, 0, 0, 2, 0, 12, 1, 1, -0.125},
      {"run", 1, 0, 1, 0, 3, 0, 6, 1, 1, -0.1875},
      {"walk backward", 1, 0, 0, 0, -2, 0, 12, 0, 1, -0.125},
      {"duck", 1, 0, 0, 1, 0.5, 0, 8, 0, 0, 0},
      {"slide", 1, 3, 0, 0, 2, 0, 4, 0, 1, -0.125},
      {"standing", 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
      {"in the air", 2, 0, 0, 0, 2, 0, 1, 0, 0, 0},
      {"wall slide", 2, 0, 0, 0, 0, 2, 4, 0, 1, 0},
      // The formula reaches 0 here; the alarm keeps running every step.
      {"fast run", 1, 0, 1, 0, 5, 0, 1, 1, 1, -0.1875},
      {"fast walk", 1, 0, 0, 0, 4, 0, 1, 1, 1, -0.125},
  };
  for (const Case& c : cases) {
    Scene scene = OnFloor(1);
    scene.hero_y = c.state == 2 ? 100 : 144;
    std::map<int32_t, int32_t> sprites;
    double length = -1, step = -1, puffs = 0, puff_vspeed = 0;
    scene.prepare = [&](CInstance* hero) {
      SetGlobal(gv::powerup, 0);
      SetVar(hero, iv::state, c.state);
      SetVar(hero, iv::action, c.action);
      SetVar(hero, iv::run, c.run);
      SetVar(hero, iv::duck, c.duck);
      SetVar(hero, iv::jump_style, c.jump_style);
      Set(hero, bv::hspeed, c.hspeed);
      SetVar(hero, iv::disable_controls, 1);
    };
    scene.after_step = [&](int32_t, CInstance* hero) {
      length = Alarm(hero, 4);
      step = Var(hero, iv::step);
      for (CInstance* puff : Instances(obj::obj_smoke)) {
        if (Get(puff, bv::sprite_index) != spr::spr_smoke_skid) continue;
        ++puffs;
        puff_vspeed = Get(puff, bv::vspeed);
      }
    };
    Play(scene);
    EXPECT_EQ(length, c.length) << c.name;
    EXPECT_EQ(step, c.step) << c.name;
    EXPECT_EQ(puffs, c.puffs) << c.name;
    EXPECT_EQ(puff_vspeed, c.puff_vspeed) << c.name;
  }
}

// The palette flash, the bounce-line easing and the pound trail's fade each
// step; the red afterimage on frames that are multiples of 6.
TEST(LiveHero, StepCountersAndAfterimages) {
  for (const double frame : {0.0, 1.0}) {
    Scene scene = OnFloor(1);
    scene.hero_y = 100;
    double flash = 0, progress = 0, trail = 0, trails = 0, blend = 0;
    scene.prepare = [&](CInstance* hero) {
      SetGlobal(gv::powerup, 0);
      SetGlobal(gv::frames, frame);
      SetVar(hero, iv::state, 2);
      SetVar(hero, iv::jump_style, 5);  // a charged jump, still rising fast
      Set(hero, bv::vspeed, -3);
      SetVar(hero, iv::flash, 6);
      SetVar(hero, iv::bounce_line_progress, 0);
      SetVar(hero, iv::trail_alpha, 0.5);
    };
    scene.after_step = [&](int32_t, CInstance* hero) {
      flash = Var(hero, iv::flash);
      progress = Var(hero, iv::bounce_line_progress);
      trail = Var(hero, iv::trail_alpha);
      const std::vector<CInstance*> made = Instances(obj::obj_trail);
      trails = double(made.size());
      if (!made.empty()) blend = Get(made.front(), bv::image_blend);
    };
    Play(scene);
    EXPECT_EQ(flash, 5.875);
    EXPECT_DOUBLE_EQ(progress, 0.25 + 1.0 / 512);
    EXPECT_NEAR(trail, 0.5 - 0.166666666666667, 1e-12);
    EXPECT_EQ(trails, frame == 0 ? 1 : 0) << frame;
    if (frame == 0) { EXPECT_EQ(blend, 242 + 33 * 256 + 28 * 65536); }
  }
}

// Destroying the hero stops the wall-slide loop while it slides on a wall
// and the skid loop while it skids.
TEST(LiveHero, DestroyStopsItsLoopingSounds) {
  const std::pair<const char*, int32_t> cases[] = {{"wallslide", iv::jump_style}, {"skid", iv::skidnow}};
  for (const auto& [name, slot] : cases) {
    Scene scene = OnFloor(1);
    bool before = false, after = true;
    scene.after_step = [&, name = name, slot = slot](int32_t, CInstance* hero) {
      CInstance* self = hero;
      game::hero::PlaySound(self, self, name, 1);
      before = SoundSounding(hero, name);
      SetVar(hero, slot, slot == iv::jump_style ? 2 : 1);
      Direct_InstanceDestroy(hero, hero, 0, nullptr);
      after = SoundSounding(hero, name);
    };
    Play(scene);
    EXPECT_TRUE(before) << name;
    EXPECT_FALSE(after) << name;
  }
}

// ------------------------------------------------------------ the shot

struct Shot {
  double balls, hspeed, vspeed, bouncyness, animation;
};

// A fire hero in the air presses run in step 1 with up and down held as
// given (held, not pressed: a press of down would start a pound).
Shot Fire(bool up, bool down, int32_t existing = 0, int32_t run_steps = 1, int32_t steps = 1) {
  Scene scene;
  scene.hero_y = 100;
  scene.steps = steps;
  for (int32_t k = 0; k < existing; ++k) scene.pieces.push_back({obj::obj_fireball, 300.0 + 40 * k, 40});
  HoldKeys(scene.keys, {kRun}, 1, size_t(run_steps));
  for (size_t s = 1; s <= size_t(steps); ++s) {
    if (up) scene.keys.Hold(s, kUp);
    if (down) scene.keys.Hold(s, kDown);
  }
  scene.prepare = [](CInstance* hero) {
    SetGlobal(gv::powerup, 2);
    SetVar(hero, iv::state, 2);
  };
  Shot shot{};
  Seen seen;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    seen.Add(obj::obj_fireball);
    shot.animation = Var(hero, iv::animation);
    for (CInstance* ball : Instances(obj::obj_fireball)) {
      if (Get(ball, bv::x) >= 300) continue;  // one placed by the test
      if (step == 1) {
        shot.hspeed = Get(ball, bv::hspeed);
        shot.vspeed = Get(ball, bv::vspeed);
        shot.bouncyness = Var(ball, iv::bouncyness);
      }
    }
  };
  Play(scene);
  shot.balls = double(seen.by_id.size()) - existing;
  return shot;
}

TEST(LiveHeroShot, AimsByUpAndDown) {
  struct Case {
    bool up, down;
    double vspeed, bouncyness;
  };
  const Case cases[] = {{false, false, 0, 0}, {false, true, 4, -1}, {true, false, -4.25, 1}, {true, true, -0.25, 0}};
  for (const Case& c : cases) {
    const Shot shot = Fire(c.up, c.down);
    const std::string label = std::string(c.up ? "up" : "") + (c.down ? "down" : "");
    EXPECT_EQ(shot.balls, 1) << label;
    EXPECT_EQ(shot.hspeed, 2.75) << label;
    EXPECT_EQ(shot.vspeed, c.vspeed) << label;
    EXPECT_EQ(shot.bouncyness, c.bouncyness) << label;
    EXPECT_EQ(shot.animation, 4) << label;
  }
}

TEST(LiveHeroShot, TwoBallsAtATimeAndAFreshPressForEach) {
  const Shot third = Fire(false, false, 2);
  EXPECT_EQ(third.balls, 0);
  EXPECT_NE(third.animation, 4);
  // Run held for 5 steps: one ball.
  EXPECT_EQ(Fire(false, false, 0, 5, 5).balls, 1);
}

TEST(LiveHeroShot, TheFeatherSpinCutsAFallToOne) {
  for (const double vspeed : {-3.0, 4.0}) {
    Scene scene;
    scene.hero_y = 100;
    HoldKeys(scene.keys, {kRun}, 1, 1);
    double after = 0, gravity_off = 0, spinners = 0;
    scene.prepare = [&](CInstance* hero) {
      SetGlobal(gv::powerup, 3);
      SetVar(hero, iv::state, 2);
      Set(hero, bv::vspeed, vspeed);
    };
    scene.after_step = [&](int32_t, CInstance* hero) {
      after = Get(hero, bv::vspeed);
      gravity_off = Var(hero, iv::disable_gravity);
      spinners = double(Instances(obj::obj_spinner).size());
    };
    Play(scene);
    EXPECT_EQ(spinners, 1) << vspeed;
    EXPECT_EQ(gravity_off, 8) << vspeed;
    // A rise keeps its speed; a fall is cut to 1. Both then take the
    // motion stage's gravity of 0.25.
    if (vspeed > 0) EXPECT_EQ(after, 1.25);
    else EXPECT_LT(after, -2.5);
  }
}

// ------------------------------------------------------------ landing

struct Landing {
  double skid_puffs, big_puffs, stars, sound;
};

Landing Land(bool pound, bool noteblock) {
  Scene scene = OnFloor(3);
  scene.hero_y = 138;
  if (noteblock) scene.pieces.push_back({obj::obj_noteblock, 96, 160});
  scene.prepare = [&](CInstance* hero) {
    SetGlobal(gv::powerup, 0);
    SetVar(hero, iv::state, 2);
    SetVar(hero, iv::disable_controls, 1);
    Set(hero, bv::vspeed, 4);
    if (pound) {
      SetVar(hero, iv::action, 2);
      SetVar(hero, iv::groundpound, 1);
    }
  };
  Seen skid, big, stars;
  Landing landing{};
  // The puffs of the landing step only: the steps after a pound meet the
  // ground again.
  bool landed = false;
  scene.after_step = [&](int32_t, CInstance* hero) {
    if (landed) return;
    for (CInstance* puff : Instances(obj::obj_smoke)) {
      if (Get(puff, bv::sprite_index) == spr::spr_smoke_skid) skid.by_id.emplace(puff->id, puff);
      else big.by_id.emplace(puff->id, puff);
    }
    stars.Add(obj::obj_stars);
    if (hero != nullptr && SoundSounding(hero, "groundpound")) landing.sound = 1;
    landed = !skid.by_id.empty();
  };
  Play(scene);
  landing.skid_puffs = double(skid.by_id.size());
  landing.big_puffs = double(big.by_id.size());
  landing.stars = double(stars.by_id.size());
  return landing;
}

TEST(LiveHeroLanding, PuffsOfAnOrdinaryAndAPoundLanding) {
  const Landing ordinary = Land(false, false);
  EXPECT_EQ(ordinary.skid_puffs, 4);
  EXPECT_EQ(ordinary.big_puffs, 0);
  EXPECT_EQ(ordinary.stars, 0);
  const Landing pound = Land(true, false);
  EXPECT_EQ(pound.skid_puffs, 8);
  EXPECT_EQ(pound.big_puffs, 2);
  EXPECT_EQ(pound.stars, 1);
  EXPECT_EQ(pound.sound, 1);
  const Landing note = Land(false, true);
  EXPECT_EQ(note.skid_puffs, 0);
}

// ------------------------------------------------------------ fireballs

// A fireball placed at (x, y) with the speeds given, traced each step until
// it is gone; the cinders it leaves are counted by the step they appear in.
struct BallRun {
  std::vector<double> hspeed, vspeed;
  std::vector<int32_t> cinder_steps;
  int32_t gone_at = 0;
};

// A floor_y above 0 sets the ball down with its box resting on that floor,
// whatever the shape of its sprite.
BallRun Ball(std::vector<Piece> pieces, double x, double y, double hspeed, double bouncyness, int32_t steps,
             double floor_y = 0) {
  Scene scene;
  scene.pieces = std::move(pieces);
  scene.pieces.push_back({obj::obj_fireball, x, y});
  scene.hero_x = 16;
  scene.hero_y = 40;
  scene.steps = steps;
  scene.prepare = [&](CInstance* hero) {
    SetGlobal(gv::powerup, 0);
    SetVar(hero, iv::disable_controls, 1);
    for (CInstance* ball : Instances(obj::obj_fireball)) {
      Set(ball, bv::hspeed, hspeed);
      SetVar(ball, iv::bouncyness, bouncyness);
      if (floor_y > 0) Set(ball, bv::y, Get(ball, bv::y) + (floor_y - 1 - Get(ball, bv::bbox_bottom)));
    }
  };
  BallRun run;
  Seen cinders;
  scene.after_step = [&](int32_t step, CInstance*) {
    const std::vector<CInstance*> balls = Instances(obj::obj_fireball);
    if (balls.empty()) {
      if (run.gone_at == 0) run.gone_at = step;
      return;
    }
    run.hspeed.push_back(Get(balls.front(), bv::hspeed));
    run.vspeed.push_back(Get(balls.front(), bv::vspeed));
    for (CInstance* puff : Instances(obj::obj_smoke))
      if (Get(puff, bv::sprite_index) == spr::spr_cinder && cinders.by_id.emplace(puff->id, puff).second)
        run.cinder_steps.push_back(step);
  };
  Play(scene);
  return run;
}

TEST(LiveHeroFireball, LivesHundredFiftyStepsLeavingACinderEveryTwo) {
  const BallRun run = Ball(Floor(0, 416, 160), 200, 150, 0, 0, 152);
  EXPECT_EQ(run.gone_at, 150);
  ASSERT_GE(run.cinder_steps.size(), 3u);
  EXPECT_EQ(run.cinder_steps[0], 2);
  EXPECT_EQ(run.cinder_steps[1], 4);
  EXPECT_EQ(run.cinder_steps[2], 6);
}

TEST(LiveHeroFireball, TurnsAtAWallAndVanishesInsideASolid) {
  std::vector<Piece> walls = Floor(0, 416, 160);
  for (double y = 96; y < 160; y += 16) walls.push_back({obj::obj_solid, 240, y});
  const BallRun turn = Ball(walls, 200, 150, 2.75, 0, 30);
  EXPECT_EQ(turn.gone_at, 0);
  ASSERT_FALSE(turn.hspeed.empty());
  EXPECT_EQ(turn.hspeed.front(), 2.75);
  EXPECT_EQ(turn.hspeed.back(), -2.75);

  const BallRun embedded = Ball({{obj::obj_solid, 192, 112}}, 200, 120, 0, 0, 3);
  EXPECT_EQ(embedded.gone_at, 1);
}

// The kick off the floor is bouncyness + 2: the highest rise grows with it.
// The ball starts resting on the floor, so its first hop is the kick alone.
TEST(LiveHeroFireball, BouncesHigherWhenThrownUp) {
  double previous = 0;
  for (const double bouncyness : {-1.0, 0.0, 1.0}) {
    const BallRun run = Ball(Floor(0, 416, 160), 200, 150, 0, bouncyness, 40, 160);
    ASSERT_FALSE(run.vspeed.empty());
    const double fastest_rise = *std::min_element(run.vspeed.begin(), run.vspeed.end());
    EXPECT_EQ(run.vspeed.front(), -(bouncyness + 2)) << bouncyness;
    if (bouncyness > -1) { EXPECT_LT(fastest_rise, previous) << bouncyness; }
    previous = fastest_rise;
  }
}

// The flower gives the fire power and a palette flash, also to a fire hero.
TEST(LiveHeroFireball, TheFlowerGivesFireAndAFlash) {
  for (const double before : {0.0, 2.0, 3.0}) {
    Scene scene = OnFloor(2);
    scene.pieces.push_back({obj::obj_emberbloom, 92, 132});
    double powerup = -1, flash = -1, flowers = -1, scores = 0;
    scene.prepare = [&](CInstance*) { SetGlobal(gv::powerup, before); };
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (step != 1) return;
      powerup = Value_ToReal(GlobalSlot(gv::powerup));
      flash = Var(hero, iv::flash);
      flowers = double(Instances(obj::obj_emberbloom).size());
      scores = double(Instances(obj::obj_score).size());
    };
    Play(scene);
    EXPECT_EQ(powerup, 2) << before;
    EXPECT_EQ(flash, 6) << before;
    EXPECT_EQ(flowers, 0) << before;
    EXPECT_EQ(scores, 1) << before;
  }
}

// ------------------------------------------------------------ drawing

// The palette number handed to the swap, the lines drawn and the copies of
// the hero drawn by one call of the drawing on the hero as the test sets it.
struct Drawn {
  double palette = -99;
  int32_t lines = 0, heroes = 0;
};
Drawn* s_drawn = nullptr;
double s_hero_sprite = -1;

SValue* RecordPalette(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  if (s_drawn != nullptr && argc > 1) s_drawn->palette = Value_ToReal(args[1]);
  SetResultReal(result, 0.0);
  return result;
}
void RecordLine(SValue*, CInstance*, CInstance*, int, SValue*) {
  if (s_drawn != nullptr) ++s_drawn->lines;
}
void RecordSprite(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (s_drawn != nullptr && argc > 0 && Value_ToReal(&args[0]) == s_hero_sprite) ++s_drawn->heroes;
}

// A built-in's implementation replaced for the life of the object.
class BuiltinRow {
 public:
  BuiltinRow(const char* name, BuiltinFunction function) {
    int32_t id = -1;
    if (Function_ResolveName(name, &id)) row_ = Function_Row(id);
    EXPECT_NE(row_, nullptr) << name;
    if (row_ == nullptr) return;
    kept_ = row_->implementation;
    row_->implementation = function;
  }
  ~BuiltinRow() {
    if (row_ != nullptr) row_->implementation = kept_;
  }
  BuiltinRow(const BuiltinRow&) = delete;
  BuiltinRow& operator=(const BuiltinRow&) = delete;

 private:
  SBuiltinFunction* row_ = nullptr;
  BuiltinFunction kept_ = nullptr;
};

Drawn DrawWith(double powerup, double flash, double hspeed, double charge) {
  Scene scene = OnFloor(1);
  Drawn drawn;
  scene.prepare = [&](CInstance*) { SetGlobal(gv::powerup, 0); };
  scene.after_step = [&](int32_t, CInstance* hero) {
    SetGlobal(gv::powerup, powerup);
    SetGlobal(gv::effects, 0);
    SetVar(hero, iv::flash, flash);
    SetVar(hero, iv::charge, charge);
    Set(hero, bv::hspeed, hspeed);
    Set(hero, bv::vspeed, 0);
    s_hero_sprite = Get(hero, bv::sprite_index);
    test_support::CodeRow palette("vdl_Script_pal_swap_set", CodeEntry_FromScript(&RecordPalette));
    BuiltinRow lines("draw_line_width_colour", &RecordLine);
    BuiltinRow sprites("draw_sprite_ext", &RecordSprite);
    s_drawn = &drawn;
    RunScript(code::player_draw, hero);
    s_drawn = nullptr;
  };
  Play(scene);
  return drawn;
}

TEST(LiveHeroDraw, PaletteSpeedLinesAndChargeGlow) {
  struct Case {
    double powerup, flash, hspeed, charge;
    double palette;
    int32_t lines, heroes;
  };
  const Case cases[] = {
      {2, 0.75, 0, 0, 1, 0, 1},  {2, 0.5, 0, 0, 2, 0, 1},  {1, 0.5, 0, 0, 0, 0, 1},
      {0, 0, 2.5, 0, 0, 0, 1},   {0, 0, -2.5, 0, 0, 0, 1}, {0, 0, 3, 0, 0, 3, 1},
      {0, 0, 0, 40, 0, 0, 1},    {0, 0, 0, 44, 0, 0, 2},   {0, 0, 0, 28, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const Drawn drawn = DrawWith(c.powerup, c.flash, c.hspeed, c.charge);
    const std::string label = std::to_string(c.powerup) + "/" + std::to_string(c.flash) + " h " +
                              std::to_string(c.hspeed) + " charge " + std::to_string(c.charge);
    EXPECT_EQ(drawn.palette, c.palette) << label;
    EXPECT_EQ(drawn.lines, c.lines) << label;
    EXPECT_EQ(drawn.heroes, c.heroes) << label;
  }
}

// The hero drawn through the GL device onto a dark frame. The palette
// number picks the column of spr_palette: 0 the hero's own purple shirt and
// pale trousers (small, and the feather, which has no column of its own),
// 1 the big hero's red and blue, 2 the fire hero's yellow and red; one
// lower while a flash is at an odd half. In a pound's drop the red trail
// stands above the hero.
constexpr int32_t kDrawW = 64, kDrawH = 96;

std::vector<uint32_t> Frame(CInstance* hero) {
  const double surface = Builtin(hero, "surface_create", {kDrawW, kDrawH});
  Builtin(hero, "surface_set_target", {surface});
  Builtin(hero, "draw_clear_alpha", {0x202020, 1});
  RunScript(code::player_draw, hero);
  Builtin(hero, "surface_reset_target", {});
  const int32_t id = static_cast<int32_t>(surface);
  uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(id)), 0, 0, kDrawW, kDrawH);
  std::vector<uint32_t> out(block, block + size_t(kDrawW) * kDrawH);
  MemoryManager::Free(block);
  Builtin(hero, "surface_free", {surface});
  return out;
}

bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 2) return false;
  return true;
}

TEST(LiveHeroDraw, EachPowerUpsOutfitAndThePoundsTrail) {
  struct Case {
    const char* name;
    double powerup, flash, action;
    uint32_t shirt, trousers;  // 0xRRGGBB
    bool trail;                // red 24 pixels above the hero
  };
  const Case cases[] = {
      {"small", 0, 0, 0, 0x7030c0, 0xb0a080, false},          {"big", 1, 0, 0, 0xa82020, 0x3060d0, false},
      {"fire", 2, 0, 0, 0xd0a020, 0xd02020, false},           {"feather", 3, 0, 0, 0x7030c0, 0xb0a080, false},
      {"fire flashing", 2, 0.75, 0, 0xa82020, 0x3060d0, false}, {"pound", 1, 0, 2, 0xa82020, 0x3060d0, true},
  };
  // The standing hero at (32, 64): its frame's top-left corner is at
  // (16, 48); the shirt's middle and the near leg's are these pixels.
  constexpr int32_t kShirtX = 16 + 13, kShirtY = 48 + 19, kTrousersX = 16 + 16, kTrousersY = 48 + 24;
  std::vector<uint32_t> outfits(size_t(32) * 4 * 32, 0);
  int32_t column = 0;
  for (const Case& c : cases) {
    Scene scene = OnFloor(2);
    std::vector<uint32_t> frame;
    scene.prepare = [&](CInstance*) { SetGlobal(gv::powerup, c.powerup); };
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (step != 2) return;
      SetGlobal(gv::effects, 0);
      Set(hero, bv::x, 32);
      Set(hero, bv::y, 64);
      Set(hero, bv::hspeed, 0);
      Set(hero, bv::vspeed, 0);
      Set(hero, bv::image_xscale, 1);
      Set(hero, bv::sprite_index, spr::spr_tobbin_stand);
      Set(hero, bv::image_index, 0);
      SetVar(hero, iv::squash, 0);
      SetVar(hero, iv::flash, c.flash);
      SetVar(hero, iv::action, c.action);
      SetVar(hero, iv::trail_alpha, c.trail ? 1 : 0);
      frame = Frame(hero);
    };
    Play(scene);
    ASSERT_EQ(frame.size(), size_t(kDrawW) * kDrawH) << c.name;
    const uint32_t shirt = frame[size_t(kShirtY) * kDrawW + kShirtX];
    const uint32_t trousers = frame[size_t(kTrousersY) * kDrawW + kTrousersX];
    const uint32_t above = frame[size_t(40) * kDrawW + 32];
    EXPECT_TRUE(Near(shirt, c.shirt)) << c.name << " " << std::hex << shirt;
    EXPECT_TRUE(Near(trousers, c.trousers)) << c.name << " " << std::hex << trousers;
    const int red = int((above >> 16) & 0xFF), green = int((above >> 8) & 0xFF);
    EXPECT_EQ(red > green + 20, c.trail) << c.name << " " << std::hex << above;
    EXPECT_NEAR(green, 0x20, 3) << c.name;
    // The four power-ups side by side, 32 x 32 each, for the kept picture.
    if (c.flash == 0 && c.action == 0 && column < 4) {
      for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
          outfits[size_t(y) * 128 + size_t(column) * 32 + x] = frame[size_t(48 + y) * kDrawW + 16 + x];
      ++column;
    }
  }
  ASSERT_EQ(column, 4);
  EXPECT_EQ(test_support::AgainstReference(VD_TEST_DATA_DIR "/hero", "VD_RENEW_HERO_PICTURES", "outfits.png", outfits,
                                           128, 32),
            0);
}

}  // namespace
}  // namespace live_hero_test
}  // namespace hero_test
