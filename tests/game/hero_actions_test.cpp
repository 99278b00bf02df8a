// The hero's actions in rooms the tests build, with recorded keys: ducking
// and the slides out of the normal movement, the charge moves, the climbing
// entries, the ground pound, the feather glide, the wall slide and wall
// jump, the dash gauge and the dust. A row is the hero after its step (the
// motion stage has added the gravity to vspeed and moved it).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game_constants.h"
#include "support/code_row.h"

void vdl_Object_obj_blockparent_Create_0(CInstance* self, CInstance* other);

namespace hero_test {
namespace hero_actions_test {
namespace {

using namespace game;

constexpr double kDec = 0.171875, kGravWallslide = 0.046875;
// The motion variables hold single-precision numbers.
constexpr double kNear = 1e-5;

void SetGlobal(int32_t slot, double value) { AssignReal(GlobalSlot(slot), value); }
double Alarm(CInstance* instance, int32_t n) { return BuiltinReal(instance, bv::alarm, n); }

// The calls of the shot, counted by a row that stands in for it.
int s_shots = 0;
SValue* CountShot(CInstance*, CInstance*, SValue* result, int, SValue**) {
  ++s_shots;
  SetResultReal(result, 0.0);
  return result;
}

// A floor across the room with its top row at 160; the hero stands at y 144.
Scene OnFloor(int32_t steps, double x = 100) {
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = x;
  scene.steps = steps;
  // The power-up is a global that outlives a run: every scene starts small.
  scene.prepare = [](CInstance*) { SetGlobal(gv::powerup, 0); };
  return scene;
}

// Adds to the scene's preparation.
void Prepare(Scene& scene, std::function<void(CInstance*)> more) {
  scene.prepare = [first = scene.prepare, more](CInstance* hero) {
    if (first) first(hero);
    more(hero);
  };
}

// The trace of a run and the hero's variables of the slots asked for, as
// they stand after the last step.
struct Played {
  std::vector<Row> trace;
  std::map<int32_t, double> last;
  double operator[](int32_t slot) const { return last.at(slot); }
};

Played PlayKeeping(Scene& scene, std::initializer_list<int32_t> slots) {
  Played out;
  std::vector<int32_t> wanted(slots);
  scene.after_step = [&out, wanted](int32_t, CInstance* hero) {
    if (hero == nullptr) return;
    for (int32_t slot : wanted) out.last[slot] = Var(hero, slot);
  };
  out.trace = Play(scene);
  return out;
}

// ------------------------------------------------------------ ducking

// "down" on the ground: above the running speed a cool slide at 1.25 times
// the speed, at or below it a duck; carrying, neither the slide nor (above
// the running speed) the duck. Run mode and the right key hold the speed at
// 3.5 or 3 when the section is reached (the push adds acc_skid).
TEST(HeroDuck, CoolSlideAboveRunningSpeedElseDuck) {
  struct Case {
    double start, holding;
    double action, duck, hspeed;
  };
  const Case cases[] = {
      {3.375, 0, 4, 0, 4.375},
      {2.875, 0, 0, 1, 3},
      {3.375, 1, 0, 0, 3.5},
      {2.875, 1, 0, 1, 3},
  };
  for (const Case& c : cases) {
    Scene scene = OnFloor(1, 60);
    Prepare(scene, [&](CInstance* hero) {
      Set(hero, bv::hspeed, c.start);
      SetVar(hero, iv::run, 1);
      SetVar(hero, iv::holding, c.holding);
    });
    HoldKeys(scene.keys, {kDown, kRight, kRun}, 1, 1);
    const Played run = PlayKeeping(scene, {iv::action, iv::duck});
    ASSERT_EQ(run.trace.size(), 1u);
    EXPECT_EQ(run[iv::action], c.action) << c.start << " holding " << c.holding;
    EXPECT_EQ(run[iv::duck], c.duck) << c.start << " holding " << c.holding;
    EXPECT_NEAR(run.trace[0].hspeed, c.hspeed, kNear) << c.start << " holding " << c.holding;
  }
}

// "down" on a slope slides down it (action 3), even where a cool slide
// started in the same step; carrying, the hero only ducks.
TEST(HeroDuck, SlopeSlide) {
  struct Case {
    double start, holding, action;
  };
  for (const Case& c : {Case{0, 0, 3}, Case{3.375, 0, 3}, Case{0, 1, 0}}) {
    Scene scene;
    scene.pieces = {{obj::obj_slope_r, 160, 144}};
    scene.hero_x = 176;
    scene.hero_y = 137;
    scene.prepare = [&](CInstance* hero) {
      SetGlobal(gv::powerup, 0);
      Set(hero, bv::hspeed, c.start);
      SetVar(hero, iv::run, c.start > 0 ? 1 : 0);
      SetVar(hero, iv::holding, c.holding);
    };
    if (c.start > 0)
      HoldKeys(scene.keys, {kDown, kRight, kRun}, 1, 1);
    else
      HoldKeys(scene.keys, {kDown}, 1, 1);
    const Played run = PlayKeeping(scene, {iv::action, iv::duck});
    EXPECT_EQ(run[iv::action], c.action) << c.start << " holding " << c.holding;
    if (c.holding > 0) {
      EXPECT_EQ(run[iv::duck], 1);
    }
  }
}

// Standing up with a solid in the row 16 pixels above the ducking box
// wedges a big hero into the wall (inwall); a small one stands up freely.
TEST(HeroDuck, StandingUpUnderACeiling) {
  struct Case {
    bool ceiling;
    double powerup, inwall;
  };
  for (const Case& c : {Case{true, 1, 1}, Case{true, 0, 0}, Case{false, 1, 0}}) {
    Scene scene = OnFloor(3);
    // The ducking box spans rows 150 to 159: the solid holds row 134.
    if (c.ceiling) scene.pieces.push_back({obj::obj_solid, 96, 120});
    Prepare(scene, [&](CInstance* hero) {
      SetGlobal(gv::powerup, c.powerup);
      SetVar(hero, iv::duck, 1);
      Set(hero, bv::mask_index, spr::spr_playermask_small);
    });
    HoldKeys(scene.keys, {kDown}, 1, 2);
    std::vector<double> duck, inwall;
    scene.after_step = [&](int32_t, CInstance* hero) {
      duck.push_back(Var(hero, iv::duck));
      inwall.push_back(Var(hero, iv::inwall));
    };
    Play(scene);
    ASSERT_EQ(duck.size(), 3u);
    EXPECT_EQ(duck[1], 1);
    EXPECT_EQ(inwall[1], 0);
    EXPECT_EQ(duck[2], 0);
    EXPECT_EQ(inwall[2], c.inwall) << "ceiling " << c.ceiling << " powerup " << c.powerup;
  }
}

// ------------------------------------------------------------ charge moves

struct ChargeRun {
  std::vector<Row> trace;
  double action = -1, charge = -1, duck = -1, jump_style = -1, facing = 0;
};

// Ducks in place from step 1 and presses `press` (with the duck still held)
// at step `at`; the hero's variables after that step.
ChargeRun Charged(std::initializer_list<int32_t> press, int32_t at, double facing = 1) {
  Scene scene = OnFloor(at);
  Prepare(scene, [facing](CInstance* hero) { Set(hero, bv::image_xscale, facing); });
  HoldKeys(scene.keys, {kDown}, 1, size_t(at));
  HoldKeys(scene.keys, press, size_t(at), size_t(at));
  ChargeRun out;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (step + 1 == at) out.charge = Var(hero, iv::charge);
    if (step != at) return;
    out.action = Var(hero, iv::action);
    out.duck = Var(hero, iv::duck);
    out.jump_style = Var(hero, iv::jump_style);
    out.facing = Get(hero, bv::image_xscale);
  };
  out.trace = Play(scene);
  return out;
}

// The charge counts the steps ducked in place; in the step it passes 32 a
// direction press slides at spd_run x 1.375 that way.
TEST(HeroCharge, ChargedSlideAfter33Steps) {
  const ChargeRun early = Charged({kRight}, 32, -1);
  EXPECT_EQ(early.charge, 31);
  EXPECT_EQ(early.action, 0);
  EXPECT_EQ(early.facing, -1);

  const ChargeRun slide = Charged({kRight}, 33, -1);
  ASSERT_EQ(slide.trace.size(), 33u);
  EXPECT_EQ(slide.charge, 32);
  EXPECT_EQ(slide.action, 4);
  EXPECT_EQ(slide.facing, 1);
  EXPECT_NEAR(slide.trace.back().hspeed, 4.125, kNear);

  const ChargeRun left = Charged({kLeft}, 34, 1);
  EXPECT_EQ(left.facing, -1);
  EXPECT_NEAR(left.trace.back().hspeed, -4.125, kNear);
}

// Both directions pressed at once keep the facing the hero had, and the
// slide goes that way at full speed.
TEST(HeroCharge, BothDirectionsKeepTheFacing) {
  for (double facing : {1.0, -1.0}) {
    const ChargeRun both = Charged({kRight, kLeft}, 34, facing);
    EXPECT_EQ(both.action, 4);
    EXPECT_EQ(both.facing, facing);
    EXPECT_NEAR(both.trace.back().hspeed, 4.125 * facing, kNear);
  }
}

// A jump press with the charge above 32 before the step is the charge jump
// (style 5, -str_jump - spd_run / 7, the duck left); one step earlier the
// normal jump from a crouch (style 98) fires instead.
TEST(HeroCharge, ChargeJumpInsteadOfTheNormalJump) {
  const ChargeRun normal = Charged({kJump}, 33);
  EXPECT_EQ(normal.jump_style, 98);
  EXPECT_EQ(normal.action, 0);

  const ChargeRun charged = Charged({kJump}, 34);
  EXPECT_EQ(charged.jump_style, 5);
  EXPECT_EQ(charged.duck, 0);
  // The rise starts under the light gravity of a held jump.
  EXPECT_NEAR(charged.trace.back().vspeed, -3.75 - 3.0 / 7 + 0.078125, kNear);
  EXPECT_EQ(charged.trace.back().state, 2);
}

// ------------------------------------------------------------ climbing

// An obj_climb in the head row with "up" held starts the climb; a hanging
// climb (obj_climb_alt) is taken at once, the hero set 8 right of it; with a
// solid in the head row as well the normal movement stops there for that
// step: no gravity, no fall cap, no shot.
TEST(HeroClimb, Entries) {
  struct Case {
    int32_t object;
    bool up, solid;
    double holding;
    double action, can_hang, x, vspeed;
  };
  const Case cases[] = {
      {obj::obj_climb, true, false, 0, 5, 0, 100, 0.25},
      {obj::obj_climb, false, false, 0, 0, 0, 100, 4.5},
      {obj::obj_climb, true, false, 1, 0, 0, 100, 4.5},
      {obj::obj_climb_alt, false, false, 0, 6, 1, 104, 0.25},
      {obj::obj_climb_alt, false, false, 1, 0, 0, 100, 4.5},
      {obj::obj_climb_alt, false, true, 0, 0, 0, 100, 6},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.hero_y = 100;  // head row 89, in the air
    scene.pieces = {{c.object, 96, 80}};
    if (c.solid) scene.pieces.push_back({obj::obj_solid, 96, 80});
    scene.prepare = [&](CInstance* hero) {
      SetGlobal(gv::powerup, 0);
      SetVar(hero, iv::holding, c.holding);
      SetVar(hero, iv::state, 2);
      Set(hero, bv::vspeed, 6);
    };
    if (c.up) HoldKeys(scene.keys, {kUp}, 1, 1);
    test_support::CodeRow shot("vdl_Script_shoot_projectile", CodeEntry_FromScript(&CountShot));
    const int before = s_shots;
    const Played run = PlayKeeping(scene, {iv::action, iv::can_hang});
    const std::vector<Row>& trace = run.trace;
    ASSERT_EQ(trace.size(), 1u);
    const std::string label = std::to_string(c.object) + (c.up ? " up" : "") + (c.solid ? " solid" : "") +
                              (c.holding > 0 ? " holding" : "");
    EXPECT_EQ(run[iv::action], c.action) << label;
    EXPECT_EQ(run[iv::can_hang], c.can_hang) << label;
    EXPECT_EQ(trace[0].x, c.x) << label;
    // The fall cap 4.25 (or the stop of the grab) and the gravity 0.25 of
    // the step, unless the movement ended before them.
    EXPECT_NEAR(trace[0].vspeed, c.vspeed, kNear) << label;
    EXPECT_EQ(s_shots - before, c.solid ? 0 : 1) << label;
  }
}

// ------------------------------------------------------------ ground pound

// The hero in a pound's drop, falling at `vspeed`.
void Dropping(CInstance* hero, double vspeed = 5) {
  SetVar(hero, iv::action, 2);
  SetVar(hero, iv::groundpound, 1);
  Set(hero, bv::vspeed, vspeed);
}

struct PoundStep {
  double action, groundpound, jump_style, duck, facing, hspeed, vspeed, y;
};

std::vector<PoundStep> PoundTrace(Scene& scene) {
  std::vector<PoundStep> out;
  scene.after_step = [&](int32_t, CInstance* hero) {
    if (hero == nullptr) return;
    out.push_back({Var(hero, iv::action), Var(hero, iv::groundpound), Var(hero, iv::jump_style),
                   Var(hero, iv::duck), Get(hero, bv::image_xscale), Get(hero, bv::hspeed), Get(hero, bv::vspeed),
                   Get(hero, bv::y)});
  };
  Play(scene);
  return out;
}

// A press of "down" in the air starts the pound (the hero stopped, action
// 1) in a plain jump and in a charge jump, never in a spin, a wall slide or
// while ducking.
TEST(HeroPound, EntryByJumpStyle) {
  struct Case {
    double style, duck, action;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{0.5, 0, 1}, Case{5, 0, 1}, Case{2, 0, 0}, Case{3, 0, 0}, Case{0, 1, 0}}) {
    Scene scene;
    scene.hero_y = 60;
    scene.steps = 1;
    scene.prepare = [&](CInstance* hero) {
      SetGlobal(gv::powerup, 0);
      SetVar(hero, iv::jump_style, c.style);
      SetVar(hero, iv::duck, c.duck);
      Set(hero, bv::hspeed, 1);
      Set(hero, bv::vspeed, 1);
    };
    HoldKeys(scene.keys, {kDown}, 1, 1);
    const std::vector<PoundStep> trace = PoundTrace(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].action, c.action) << c.style << " duck " << c.duck;
    EXPECT_EQ(trace[0].groundpound, c.action > 0 ? 1 : 0) << c.style;
    if (c.action > 0) {
      // Stopped; only the gravity of the step moves it.
      EXPECT_NEAR(trace[0].hspeed, 0, kNear);
      EXPECT_NEAR(trace[0].vspeed, 0.25, kNear);
    }
  }
}

// The wind-up hangs still until the 10-frame pound sprite at half speed has
// reached its last frame: the drop starts 18 steps after the press, at 4.
TEST(HeroPound, WindUpOf18Steps) {
  Scene scene;
  scene.hero_y = 40;
  scene.steps = 22;
  scene.prepare = [](CInstance*) { SetGlobal(gv::powerup, 0); };
  HoldKeys(scene.keys, {kDown}, 1, 1);
  const std::vector<PoundStep> trace = PoundTrace(scene);
  ASSERT_EQ(trace.size(), 22u);
  // The step of the press still has the gravity of the normal movement.
  const double hang = trace[0].y;
  EXPECT_EQ(hang, 40.25);
  for (size_t k = 0; k < 18; ++k) {
    EXPECT_EQ(trace[k].action, 1) << "step " << k + 1;
    EXPECT_EQ(trace[k].y, hang) << "step " << k + 1;
  }
  EXPECT_EQ(trace[18].action, 2);
  EXPECT_EQ(trace[18].vspeed, 4);
  EXPECT_EQ(trace[18].y, hang + 4);
  // The drop: capped at spd_pound, under a gravity of 0.5.
  EXPECT_EQ(trace[19].vspeed, 4.5);
  EXPECT_EQ(trace[21].vspeed, 5.5);
}

// The landing rests three steps and bounces in the fourth: higher with
// "jump" held then, lower without; the pound's gravity of 0.5 still acts in
// the bounce step.
TEST(HeroPound, BounceWithAndWithoutJump) {
  for (bool jump : {false, true}) {
    Scene scene = OnFloor(8);
    scene.hero_y = 130;
    Prepare(scene, [](CInstance* hero) {
      Dropping(hero);
    });
    if (jump) HoldKeys(scene.keys, {kJump}, 1, 8);
    const std::vector<PoundStep> trace = PoundTrace(scene);
    ASSERT_EQ(trace.size(), 8u);
    size_t landed = 0;
    while (landed < trace.size() && trace[landed].groundpound >= 0) ++landed;
    ASSERT_LT(landed + 3, trace.size());
    EXPECT_EQ(trace[landed].groundpound, -3);
    EXPECT_EQ(trace[landed + 1].groundpound, -2);
    EXPECT_EQ(trace[landed + 2].groundpound, -1);
    EXPECT_EQ(trace[landed + 2].action, 2);
    const PoundStep& bounce = trace[landed + 3];
    EXPECT_EQ(bounce.action, 0);
    EXPECT_EQ(bounce.groundpound, 0);
    EXPECT_NEAR(bounce.vspeed, (jump ? -3.75 - 3 / 3.5 : -0.9375 * 3.75) + 0.5, kNear) << jump;
  }
}

// With "down" held at the landing: a direction slides at 4.125 that way, no
// direction ducks, both directions keep the facing; none of them bounce.
TEST(HeroPound, LandingIntoSlideOrDuck) {
  struct Case {
    std::initializer_list<int32_t> keys;
    double facing0;
    double action, duck, facing, hspeed;
  };
  const Case cases[] = {
      {{kDown, kRight}, -1, 4, 0, 1, 4.125},
      {{kDown, kLeft}, 1, 4, 0, -1, -4.125},
      {{kDown}, 1, 0, 1, 1, 0},
      {{kDown, kLeft, kRight}, -1, 4, 0, -1, -4.125},
      {{kDown, kLeft, kRight}, 1, 4, 0, 1, 4.125},
  };
  for (const Case& c : cases) {
    Scene scene = OnFloor(1);
    scene.hero_y = 140;
    Prepare(scene, [&](CInstance* hero) {
      Dropping(hero);
      Set(hero, bv::image_xscale, c.facing0);
    });
    HoldKeys(scene.keys, c.keys, 1, 1);
    const std::vector<PoundStep> trace = PoundTrace(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].action, c.action) << c.keys.size() << " " << c.facing0;
    EXPECT_EQ(trace[0].groundpound, 0);
    EXPECT_EQ(trace[0].duck, c.duck);
    EXPECT_EQ(trace[0].facing, c.facing) << c.keys.size() << " " << c.facing0;
    EXPECT_NEAR(trace[0].hspeed, c.hspeed, kNear) << c.keys.size() << " " << c.facing0;
  }
}

// Landing on a slope piece turns the pound into a slope slide.
TEST(HeroPound, LandingOnASlopeSlides) {
  Scene scene;
  scene.pieces = {{obj::obj_slope_r, 160, 144}};
  scene.hero_x = 176;
  scene.hero_y = 132;
  scene.steps = 2;
  scene.prepare = [](CInstance* hero) {
    SetGlobal(gv::powerup, 0);
    Dropping(hero);
  };
  const std::vector<PoundStep> trace = PoundTrace(scene);
  ASSERT_FALSE(trace.empty());
  const auto slid = std::find_if(trace.begin(), trace.end(), [](const PoundStep& s) { return s.action == 3; });
  ASSERT_NE(slid, trace.end());
  EXPECT_EQ(slid->groundpound, 0);
}

// Every ready block in the strip below the feet is bumped down in the same
// step (ready, vspeed 2, alarm 0 at 8) and the hero's fall stops for that
// step; a block still moving from a hit is passed over.
TEST(HeroPound, BlocksBelowTheDrop) {
  for (bool second_moving : {false, true}) {
    Scene scene;
    scene.pieces = {{obj::obj_qblock_empty, 96, 160}, {obj::obj_qblock_empty, 112, 160}};
    scene.hero_x = 112;  // the box spans columns 107 to 116, over both
    scene.hero_y = 135;  // the strip reaches row 150 + 5 + 8
    scene.steps = 1;
    std::vector<CInstance*> blocks;
    scene.prepare = [&](CInstance* hero) {
      SetGlobal(gv::powerup, 0);
      Dropping(hero);
      blocks = Instances(obj::obj_qblock_empty);
      std::sort(blocks.begin(), blocks.end(),
                [](CInstance* a, CInstance* b) { return Get(a, bv::x) < Get(b, bv::x); });
      ASSERT_EQ(blocks.size(), 2u);
      // The blocks' own Create is not built yet: their parent's gives them
      // their solid and puts them at rest.
      for (CInstance* b : blocks) vdl_Object_obj_blockparent_Create_0(b, b);
      if (second_moving) {
        SetVar(blocks[1], iv::ready, 1);
        WriteBuiltin(blocks[1], bv::alarm, 0, 3.0);
      }
    };
    std::vector<double> ready, alarm;
    scene.after_step = [&](int32_t, CInstance*) {
      for (CInstance* b : blocks) {
        ready.push_back(Var(b, iv::ready));
        alarm.push_back(Alarm(b, 0));
      }
    };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    ASSERT_EQ(ready.size(), 2u);
    EXPECT_EQ(ready[0], 1);
    EXPECT_EQ(alarm[0], 8);
    EXPECT_EQ(ready[1], 1);
    EXPECT_EQ(alarm[1], second_moving ? 2 : 8) << second_moving;
    // The hit held the fall: only the pound's gravity moved the hero.
    EXPECT_EQ(trace[0].vspeed, 0.5);
    EXPECT_EQ(trace[0].y, 135.5);
  }
}

// Without a block below the drop goes on at spd_pound plus the gravity.
TEST(HeroPound, NoBlockBelow) {
  Scene scene;
  scene.hero_y = 60;
  scene.steps = 1;
  scene.prepare = [](CInstance* hero) {
    SetGlobal(gv::powerup, 0);
    Dropping(hero, 7);
  };
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NEAR(trace[0].vspeed, 5.5, kNear);
  EXPECT_NEAR(trace[0].hspeed, 0, kNear);
}

// ------------------------------------------------------------ slide

// On open level ground a slide at 3.75 brakes by dec / 3 a step and ends in
// its 66th step; a slide at 4.125 is cut to the cap of 3.75 at once; on a
// slippery floor the speed holds.
TEST(HeroSlide, BrakesToAStopOnLevelGround) {
  Scene scene = OnFloor(67, 20);
  Prepare(scene, [](CInstance* hero) {
    SetVar(hero, iv::action, 4);
    Set(hero, bv::hspeed, 3.75);
  });
  std::vector<double> action;
  scene.after_step = [&](int32_t, CInstance* hero) { action.push_back(Var(hero, iv::action)); };
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 67u);
  for (size_t k = 0; k < 65; ++k) {
    EXPECT_NEAR(trace[k].hspeed, 3.75 - kDec / 3 * double(k + 1), 1e-4) << "step " << k + 1;
    EXPECT_EQ(action[k], 4) << "step " << k + 1;
  }
  EXPECT_EQ(trace[65].hspeed, 0);
  EXPECT_EQ(action[65], 0);
  EXPECT_EQ(trace[66].hspeed, 0);
}

TEST(HeroSlide, CapAndSlipperyFloor) {
  for (bool slippery : {false, true}) {
    Scene scene = OnFloor(5, 20);
    if (slippery)
      for (double x = 0; x < 416; x += 16) scene.pieces.push_back({obj::obj_slippery, x, 144});
    Prepare(scene, [](CInstance* hero) {
      SetVar(hero, iv::action, 4);
      Set(hero, bv::hspeed, 4.125);
    });
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_NEAR(trace[0].hspeed, 3.75, kNear) << slippery;
    EXPECT_NEAR(trace[4].hspeed, slippery ? 3.75 : 3.75 - 4 * kDec / 3, kNear) << slippery;
  }
}

// Ending with "down" held, the hero ducks.
TEST(HeroSlide, EndsInADuckWithDown) {
  Scene scene = OnFloor(1);
  Prepare(scene, [](CInstance* hero) {
    SetVar(hero, iv::action, 4);
    Set(hero, bv::hspeed, 0.02);
  });
  HoldKeys(scene.keys, {kDown}, 1, 1);
  const Played run = PlayKeeping(scene, {iv::action, iv::duck});
  EXPECT_EQ(run[iv::action], 0);
  EXPECT_EQ(run[iv::duck], 1);
}

// On each slope kind the slide gains its push downhill in a step.
TEST(HeroSlide, SlopeAccelerationByKind) {
  struct Case {
    int32_t slope;
    double width, height, push;
  };
  const Case cases[] = {
      {obj::obj_slope_r, 32, 16, -0.125},
      {obj::obj_slope_l, 32, 16, 0.125},
      {obj::obj_slope_sr, 16, 16, -0.25},
      {obj::obj_slope_sl, 16, 16, 0.25},
      {obj::obj_platform_slope_r, 32, 32, -0.25},
      {obj::obj_platform_slope_l, 32, 32, 0.25},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.pieces = {{c.slope, 160, 144}};
    scene.hero_x = 160 + c.width / 2;
    scene.hero_y = 144 + c.height / 2 - 15;
    scene.steps = 1;
    scene.prepare = [](CInstance* hero) {
      SetGlobal(gv::powerup, 0);
      SetVar(hero, iv::action, 3);
    };
    const Played run = PlayKeeping(scene, {iv::action});
    ASSERT_EQ(run.trace.size(), 1u);
    EXPECT_NEAR(run.trace[0].hspeed, c.push, kNear) << c.slope;
    EXPECT_EQ(run[iv::action], 3) << c.slope;
  }
}

// A jump out of the slide: on level ground it ends the slide, on a slope
// the slope section sets the slide again at once.
TEST(HeroSlide, JumpEndsTheSlideExceptOnASlope) {
  for (bool slope : {false, true}) {
    Scene scene;
    if (slope) {
      scene.pieces = {{obj::obj_slope_r, 160, 144}};
      scene.hero_x = 176;
      scene.hero_y = 137;
    } else {
      scene.pieces = Floor(0, 416, 160);
    }
    scene.steps = 1;
    scene.prepare = [slope](CInstance* hero) {
      SetGlobal(gv::powerup, 0);
      SetVar(hero, iv::action, 3);
      Set(hero, bv::hspeed, slope ? 0 : 3);
    };
    HoldKeys(scene.keys, {kJump}, 1, 1);
    const Played run = PlayKeeping(scene, {iv::action, iv::jumping});
    ASSERT_EQ(run.trace.size(), 1u);
    EXPECT_EQ(run[iv::action], slope ? 3 : 0) << slope;
    EXPECT_EQ(run[iv::jumping], 1);
    EXPECT_LT(run.trace[0].vspeed, -3.5) << slope;
  }
}

// The jump is refused while controls are off, and in the air (rising: no
// landing has reset `jumping`, and `vspeed` is not 0).
TEST(HeroSlide, JumpRefused) {
  for (bool air : {false, true}) {
    Scene scene = OnFloor(1);
    if (air) scene.hero_y = 60;
    Prepare(scene, [air](CInstance* hero) {
      SetVar(hero, iv::action, 4);
      Set(hero, bv::hspeed, 3);
      if (air) {
        SetVar(hero, iv::jumping, 1);
        Set(hero, bv::vspeed, -1);
      } else {
        SetVar(hero, iv::disable_controls, 1);
      }
    });
    HoldKeys(scene.keys, {kJump}, 1, 1);
    const Played run = PlayKeeping(scene, {iv::action});
    ASSERT_EQ(run.trace.size(), 1u);
    EXPECT_EQ(run[iv::action], 4) << air;
    EXPECT_NEAR(run.trace[0].vspeed, air ? -0.75 : 0, kNear) << air;
  }
}

// ------------------------------------------------------------ glide and wall slide

// With the feather, holding jump while falling faster than 1 sets the fall
// to 1 (then the gravity of the step); not during the held rise, not
// without the key or the feather.
TEST(HeroFeather, Glide) {
  struct Case {
    double powerup;
    bool jump;
    double jumping, vspeed;
  };
  for (const Case& c : {Case{3, true, 0, 1.25}, Case{0, true, 0, 3.25}, Case{3, false, 0, 3.25},
                        Case{3, true, 1, 3.25}}) {
    Scene scene;
    scene.hero_y = 60;
    scene.steps = 1;
    scene.prepare = [&](CInstance* hero) {
      SetGlobal(gv::powerup, c.powerup);
      SetVar(hero, iv::jumping, c.jumping);
      Set(hero, bv::vspeed, 3);
    };
    if (c.jump) HoldKeys(scene.keys, {kJump}, 1, 1);
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_NEAR(trace[0].vspeed, c.vspeed, kNear) << c.powerup << " " << c.jump << " " << c.jumping;
  }
}

// A wall of solids whose left column is 112, from row `top` down to row
// `bottom` (exclusive).
std::vector<Piece> Wall(double top, double bottom) {
  std::vector<Piece> out;
  for (double y = top; y < bottom; y += 16) out.push_back({obj::obj_solid, 112, y});
  return out;
}

// The hero in the air beside that wall: its box spans columns 102 to 111
// and rows 89 to 115.
Scene BesideTheWall(int32_t steps, double top = 48, double bottom = 208) {
  Scene scene;
  scene.pieces = Wall(top, bottom);
  scene.hero_x = 107;
  scene.hero_y = 100;
  scene.steps = steps;
  scene.prepare = [](CInstance* hero) {
    SetGlobal(gv::powerup, 0);
    Set(hero, bv::vspeed, 1);
  };
  return scene;
}

// The wall slide starts falling beside a wall the hero faces while pushing
// towards it, with both probes on the wall; else nothing changes.
TEST(HeroWallSlide, EntryMatrix) {
  struct Case {
    const char* name;
    std::initializer_list<int32_t> keys;
    double vspeed, style, wall_bottom;
    double after;
  };
  const Case cases[] = {
      {"pushing towards it", {kRight}, 1, 0, 208, 2},
      {"pushing nothing", {}, 1, 0, 208, 0},
      {"pushing away", {kLeft}, 1, 0, 208, 0},
      {"rising", {kRight}, -1, 0, 208, 0},
      {"spinning", {kRight}, 1, 3, 208, 3},
      {"wall ending above the feet", {kRight}, 1, 0, 112, 0},
  };
  for (const Case& c : cases) {
    Scene scene = BesideTheWall(1, 48, c.wall_bottom);
    Prepare(scene, [&](CInstance* hero) {
      Set(hero, bv::vspeed, c.vspeed);
      SetVar(hero, iv::jump_style, c.style);
    });
    HoldKeys(scene.keys, c.keys, 1, 1);
    double style = -1;
    bool sound = false;
    scene.after_step = [&](int32_t, CInstance* hero) {
      style = Var(hero, iv::jump_style);
      sound = SoundSounding(hero, "wallslide");
    };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(style, c.after) << c.name;
    EXPECT_EQ(sound, c.after == 2) << c.name;
    if (c.after == 2) {
      EXPECT_NEAR(trace[0].vspeed, 1 + kGravWallslide, kNear);
    }
  }
}

// The looping sound plays for as long as the slide lasts and stops when it
// ends: at the landing, and where the wall ends before the feet.
TEST(HeroWallSlide, SoundLastsAsLongAsTheSlide) {
  for (bool floor : {true, false}) {
    Scene scene = floor ? BesideTheWall(24) : BesideTheWall(24, 48, 128);
    if (floor)
      for (const Piece& p : Floor(0, 112, 128)) scene.pieces.push_back(p);
    HoldKeys(scene.keys, {kRight}, 1, 24);
    std::vector<double> style;
    std::vector<bool> sound;
    scene.after_step = [&](int32_t, CInstance* hero) {
      if (hero == nullptr) return;
      style.push_back(Var(hero, iv::jump_style));
      sound.push_back(SoundSounding(hero, "wallslide"));
    };
    Play(scene);
    ASSERT_EQ(style.size(), 24u);
    size_t sliding = 0;
    for (size_t k = 0; k < style.size(); ++k) {
      EXPECT_EQ(sound[k], style[k] == 2) << (floor ? "floor" : "wall end") << " step " << k + 1;
      if (style[k] == 2) ++sliding;
    }
    EXPECT_GT(sliding, 5u);
    EXPECT_EQ(style.back(), 0);
    EXPECT_FALSE(sound.back());
  }
}

// The wall jump: away from the wall at 2.25, up at 5.5 (the slide's light
// gravity still acting in that step), turned away, controls off for 16
// steps, a spark 5 pixels towards the wall and 4 below the origin.
TEST(HeroWallSlide, WallJump) {
  Scene scene = BesideTheWall(1);
  Prepare(scene, [](CInstance* hero) { SetVar(hero, iv::jump_style, 2); });
  HoldKeys(scene.keys, {kJump}, 1, 1);
  double style = -1, jumping = -1, controls = -1, alarm = -1, facing = 0;
  bool sound = true;
  std::vector<std::pair<double, double>> sparks;
  scene.after_step = [&](int32_t, CInstance* hero) {
    style = Var(hero, iv::jump_style);
    jumping = Var(hero, iv::jumping);
    controls = Var(hero, iv::disable_controls);
    alarm = Alarm(hero, 8);
    facing = Get(hero, bv::image_xscale);
    sound = SoundSounding(hero, "wallslide");
    for (CInstance* s : Instances(obj::obj_smoke))
      if (Get(s, bv::sprite_index) == spr::spr_spark_wall) sparks.push_back({Get(s, bv::x), Get(s, bv::y)});
  };
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NEAR(trace[0].hspeed, -2.25, kNear);
  EXPECT_NEAR(trace[0].vspeed, -5.5 + kGravWallslide, kNear);
  EXPECT_NEAR(trace[0].x, 107 - 2.25, kNear);
  EXPECT_EQ(facing, -1);
  EXPECT_EQ(style, 0);
  EXPECT_EQ(jumping, 2);
  EXPECT_EQ(controls, 1);
  EXPECT_EQ(alarm, 16);
  EXPECT_FALSE(sound);
  ASSERT_EQ(sparks.size(), 1u);
  EXPECT_EQ(sparks[0], std::make_pair(112.0, 104.0));
}

// The push counter: +1 a step for right alone, -1 for left alone, 0 for
// both, for neither, and while the hero may not move.
TEST(HeroWallSlide, PushCounter) {
  Scene scene = BesideTheWall(8);
  Prepare(scene, [](CInstance* hero) { SetVar(hero, iv::jump_style, 2); });
  HoldKeys(scene.keys, {kRight}, 1, 3);
  HoldKeys(scene.keys, {kRight, kLeft}, 4, 4);
  HoldKeys(scene.keys, {kLeft}, 5, 6);
  HoldKeys(scene.keys, {kRight}, 8, 8);
  std::vector<double> timer;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    timer.push_back(Var(hero, iv::wallslide_timer));
    // Controls off keep `move` as it is: 0 before the last step.
    if (step == 7) {
      SetVar(hero, iv::disable_controls, 1);
      SetVar(hero, iv::move, 0);
    }
  };
  Play(scene);
  const std::vector<double> expected = {1, 2, 3, 0, -1, -2, 0, 0};
  EXPECT_EQ(timer, expected);
}

// A style of 2.7 is a wall slide too: braked to spd_wallslide.
TEST(HeroWallSlide, StyleTruncatedAndFallBraked) {
  Scene scene = BesideTheWall(1);
  Prepare(scene, [](CInstance* hero) {
    SetVar(hero, iv::jump_style, 2.7);
    Set(hero, bv::vspeed, 3);
  });
  HoldKeys(scene.keys, {kRight}, 1, 1);
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NEAR(trace[0].vspeed, 1.75 + kGravWallslide, kNear);
}

// ------------------------------------------------------------ dash gauge and dust

// At exactly the running speed on the ground the gauge climbs by 2: 98 after
// 49 steps, and in the 50th it is set back to 96 and the run mode starts
// with its sound and spark; carrying fills the gauge but starts no run.
TEST(HeroDash, RunModeOnset) {
  for (double holding : {0.0, 1.0}) {
    Scene scene = OnFloor(51, 20);
    Prepare(scene, [holding](CInstance* hero) {
      Set(hero, bv::hspeed, 3);
      SetVar(hero, iv::holding, holding);
    });
    HoldKeys(scene.keys, {kRight, kRun}, 1, 51);
    std::vector<double> gauge, run;
    bool sound = false;
    size_t sparks = 0;
    scene.after_step = [&](int32_t step, CInstance* hero) {
      gauge.push_back(Var(hero, iv::dashgauge));
      run.push_back(Var(hero, iv::run));
      if (step == 50) {
        sound = SoundSounding(hero, "run");
        for (CInstance* s : Instances(obj::obj_smoke))
          if (Get(s, bv::sprite_index) == spr::spr_spark_run) ++sparks;
      }
    };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(gauge.size(), 51u);
    for (size_t k = 0; k < 49; ++k) {
      EXPECT_EQ(gauge[k], 2.0 * double(k + 1)) << "step " << k + 1;
      EXPECT_EQ(run[k], 0) << "step " << k + 1;
      EXPECT_EQ(trace[k].hspeed, 3) << "step " << k + 1;
    }
    EXPECT_EQ(gauge[49], 96);
    EXPECT_EQ(run[49], holding > 0 ? 0 : 1);
    EXPECT_EQ(sound, holding == 0);
    EXPECT_EQ(sparks, holding > 0 ? 0u : 1u);
    EXPECT_EQ(gauge[50], 98);
  }
}

// Below the running speed the gauge drains by 1 a step and the run ends at
// once, in the air too; a jump at full run keeps both.
TEST(HeroDash, DrainsBelowRunningSpeed) {
  struct Case {
    double hspeed;
    bool air;
    double gauge, run;
  };
  for (const Case& c : {Case{2, false, 49, 0}, Case{2, true, 49, 0}, Case{3.75, true, 50, 1}}) {
    Scene scene = OnFloor(1);
    if (c.air) scene.hero_y = 60;
    Prepare(scene, [&](CInstance* hero) {
      Set(hero, bv::hspeed, c.hspeed);
      SetVar(hero, iv::dashgauge, 50);
      SetVar(hero, iv::run, 1);
    });
    HoldKeys(scene.keys, {kRun}, 1, 1);
    const Played played = PlayKeeping(scene, {iv::dashgauge, iv::run});
    EXPECT_EQ(played[iv::dashgauge], c.gauge) << c.hspeed << " " << c.air;
    EXPECT_EQ(played[iv::run], c.run) << c.hspeed << " " << c.air;
  }
}

// Skid dust before the feet, rising at 0.25 to 1 a step, 0.375 to 1.125 in
// run mode, drifting up to 1.25 the way the hero faces.
TEST(HeroDust, SkidDustRisesFasterInRunMode) {
  for (double run : {0.0, 1.0}) {
    Scene scene = OnFloor(20);
    Prepare(scene, [run](CInstance* hero) {
      SetVar(hero, iv::skidnow, 1);
      SetVar(hero, iv::run, run);
      Set(hero, bv::image_xscale, -1);
    });
    std::map<int32_t, std::pair<double, double>> dust;
    scene.after_step = [&](int32_t, CInstance* hero) {
      SetVar(hero, iv::skidnow, 1);
      SetVar(hero, iv::run, run);
      for (CInstance* s : Instances(obj::obj_smoke))
        if (Get(s, bv::sprite_index) == spr::spr_smoke_skid && !dust.count(s->id))
          dust[s->id] = {Get(s, bv::vspeed), Get(s, bv::hspeed)};
    };
    Play(scene);
    ASSERT_EQ(dust.size(), 20u);
    const double slow = run > 0 ? -0.375 : -0.25, fast = run > 0 ? -1.125 : -1;
    for (const auto& [id, speeds] : dust) {
      EXPECT_LE(speeds.first, slow + 1e-9) << run;
      EXPECT_GE(speeds.first, fast - 1e-9) << run;
      EXPECT_LE(speeds.second, 0) << run;
      EXPECT_GE(speeds.second, -1.25) << run;
    }
  }
}

// The takeoff trail: one puff on each odd value of the step counter while
// the takeoff animation (1.5) runs.
TEST(HeroDust, TakeoffTrailOnOddFrames) {
  Scene scene = OnFloor(6);
  Prepare(scene, [](CInstance* hero) {
    SetVar(hero, iv::animation, 1.5);
    SetGlobal(gv::frames, 1);
  });
  std::set<int32_t> seen;
  std::vector<size_t> made;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    size_t fresh = 0;
    for (CInstance* s : Instances(obj::obj_smoke))
      if (Get(s, bv::sprite_index) == spr::spr_smoke_skid && seen.insert(s->id).second) ++fresh;
    made.push_back(fresh);
    SetVar(hero, iv::animation, 1.5);
    SetGlobal(gv::frames, step + 1);
  };
  Play(scene);
  const std::vector<size_t> expected = {1, 0, 1, 0, 1, 0};
  EXPECT_EQ(made, expected);
}

}  // namespace
}  // namespace hero_actions_test
}  // namespace hero_test
