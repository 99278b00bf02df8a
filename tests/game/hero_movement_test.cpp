// The hero's normal movement in rooms the tests build, with recorded keys:
// per-step traces of position, speeds, state, sprite and mask. A row is the
// hero after its step: the state is the one the ground probe found at the
// start of the step, the position and speeds those after the motion stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "game/hero_support.h"
#include "game_constants.h"

namespace hero_test {
namespace hero_movement_test {
namespace {

using namespace game;

constexpr double kAcc = 0.09375, kAccSkid = 0.125, kDec = 0.171875;

// A floor across the room with its top row at 160; the hero stands at y 144.
Scene OnFloor(int32_t steps, double x = 100) {
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = x;
  scene.steps = steps;
  return scene;
}

TEST(HeroGround, StandsStillOnAFloor) {
  Scene scene = OnFloor(3);
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 3u);
  for (const Row& r : trace) {
    EXPECT_EQ(r.y, 144);
    EXPECT_EQ(r.vspeed, 0);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.sprite, spr::spr_tobbin_stand);
    EXPECT_EQ(r.mask, spr::spr_playermask_big);
  }
}

// A speed within the epsilon of 0 counts as standing still.
TEST(HeroGround, StateByTheSpeedAtTheStartOfTheStep) {
  for (const auto& [hspeed, state] : {std::pair{0.5, 1.0}, {0.000005, 0.0}, {0.0, 0.0}}) {
    Scene scene = OnFloor(1);
    scene.prepare = [h = hspeed](CInstance* hero) { Set(hero, bv::hspeed, h); };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].state, state) << hspeed;
  }
}

// From a standstill: the kick-start of 0.375, then acc per step; the 19th
// step reaches 2.0625, and the speed holds there (the over-speed rule takes
// acc off and the push adds it back).
TEST(HeroWalk, KickStartThenAccelerationToTheWalkingSpeed) {
  Scene scene = OnFloor(24, 40);
  HoldKeys(scene.keys, {kRight}, 1, 24);
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 24u);
  EXPECT_DOUBLE_EQ(trace[0].hspeed, 0.375);
  for (size_t k = 1; k < 19; ++k) EXPECT_DOUBLE_EQ(trace[k].hspeed, 0.375 + kAcc * double(k)) << "step " << k + 1;
  for (size_t k = 18; k < 24; ++k) EXPECT_DOUBLE_EQ(trace[k].hspeed, 2.0625) << "step " << k + 1;
  double x = 40;
  for (const Row& r : trace) {
    x += r.hspeed;
    EXPECT_DOUBLE_EQ(r.x, x);
    EXPECT_EQ(r.y, 144);
  }
  EXPECT_EQ(trace[0].state, 0);
  EXPECT_EQ(trace[1].state, 1);
  EXPECT_EQ(trace[5].sprite, spr::spr_tobbin_walk);
}

// With run held there is no kick-start: acc_skid from the first step.
TEST(HeroWalk, RunHeldFromAStandstill) {
  Scene scene = OnFloor(3, 40);
  HoldKeys(scene.keys, {kRight, kRun}, 1, 3);
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(trace[k].hspeed, kAccSkid * double(k + 1));
}

// Pressing left while moving right at 2: the skid takes acc_skid off per
// step down to exactly 0, then the kick-start turns the hero left.
TEST(HeroWalk, SkidThenKickStartTheOtherWay) {
  Scene scene = OnFloor(18, 60);
  scene.prepare = [](CInstance* hero) { Set(hero, bv::hspeed, 2); };
  HoldKeys(scene.keys, {kLeft}, 1, 18);
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 18u);
  for (size_t k = 0; k < 16; ++k) {
    EXPECT_DOUBLE_EQ(trace[k].hspeed, 2 - kAccSkid * double(k + 1)) << "step " << k + 1;
    // The turn pose for the four steps of alarm 3, then the skid.
    const int32_t pose = k < 4 ? spr::spr_tobbin_turn : spr::spr_tobbin_skid;
    if (k < 15) {
      EXPECT_EQ(trace[k].sprite, pose) << "step " << k + 1;
    }
  }
  EXPECT_DOUBLE_EQ(trace[16].hspeed, -0.375);
  EXPECT_DOUBLE_EQ(trace[17].hspeed, -0.375 - kAcc);
  EXPECT_EQ(trace[17].sprite, spr::spr_tobbin_walk);
}

// On obj_slippery ground every push is a quarter and there is no kick-start.
TEST(HeroWalk, SlipperyGroundPushesByQuarters) {
  struct Case {
    std::initializer_list<int32_t> keys;
    double start, step;
  };
  for (const Case& c : {Case{{kRight}, 0, kAcc / 4}, Case{{kRight, kRun}, 0, kAccSkid / 4},
                        Case{{kLeft}, 1, -kAccSkid / 4}}) {
    Scene scene = OnFloor(3, 100);
    for (double x = 0; x < 416; x += 16) scene.pieces.push_back({obj::obj_slippery, x, 144});
    scene.prepare = [&](CInstance* hero) { Set(hero, bv::hspeed, c.start); };
    HoldKeys(scene.keys, c.keys, 1, 3);
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(trace[k].hspeed, c.start + c.step * double(k + 1)) << k;
  }
}

// Friction with no direction held: normal ground stops 0.3 at once (0.128125
// is below dec); a ducking hero keeps 0.128125 (not below dec_skid) and
// stops one step later; slippery ground takes dec / 8.
TEST(HeroFriction, StopFromPointThreeAndTheDuckingThreshold) {
  struct Case {
    bool duck, slippery;
    double first, second;
  };
  for (const Case& c : {Case{false, false, 0, 0}, Case{true, false, 0.3 - kDec, 0},
                        Case{false, true, 0.3 - kDec / 8, 0.3 - kDec / 4}}) {
    Scene scene = OnFloor(2);
    if (c.slippery)
      for (double x = 0; x < 416; x += 16) scene.pieces.push_back({obj::obj_slippery, x, 144});
    scene.prepare = [&](CInstance* hero) {
      Set(hero, bv::hspeed, 0.3);
      SetVar(hero, iv::duck, c.duck ? 1 : 0);
    };
    // A ducking hero holds "down"; let go, it would stand up.
    if (c.duck) HoldKeys(scene.keys, {kDown}, 1, 2);
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 2u);
    // Speeds are kept in single precision.
    EXPECT_NEAR(trace[0].hspeed, c.first, 1e-6) << c.duck << c.slippery;
    EXPECT_NEAR(trace[1].hspeed, c.second, 1e-6) << c.duck << c.slippery;
    if (c.duck) {
      EXPECT_EQ(trace[0].sprite, spr::spr_tobbin_duck);
      EXPECT_EQ(trace[0].mask, spr::spr_playermask_small);
    }
  }
}

// Locked controls: the keys do nothing, friction still acts on the ground.
TEST(HeroFriction, LockedControlsOnlyBrake) {
  Scene scene = OnFloor(1);
  scene.prepare = [](CInstance* hero) {
    Set(hero, bv::hspeed, 1);
    SetVar(hero, iv::disable_controls, 1);
  };
  HoldKeys(scene.keys, {kRight, kJump}, 1, 1);
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_DOUBLE_EQ(trace[0].hspeed, 1 - kDec);
  EXPECT_EQ(trace[0].vspeed, 0);
}

// Over the top speed on the ground the speed comes down by acc per step;
// in the air it is kept.
TEST(HeroWalk, OverSpeedOnTheGroundOnly) {
  Scene ground = OnFloor(2);
  ground.prepare = [](CInstance* hero) { Set(hero, bv::hspeed, 3); };
  HoldKeys(ground.keys, {kRight}, 1, 2);
  std::vector<Row> trace = Play(ground);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_DOUBLE_EQ(trace[0].hspeed, 3 - kAcc);
  EXPECT_DOUBLE_EQ(trace[1].hspeed, 3 - 2 * kAcc);

  Scene air;
  air.hero_y = 60;
  air.steps = 2;
  air.prepare = [](CInstance* hero) {
    Set(hero, bv::hspeed, 3.75);
    Set(hero, bv::vspeed, 1);  // falling: friction needs vspeed 0
  };
  trace = Play(air);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_DOUBLE_EQ(trace[1].hspeed, 3.75);
  EXPECT_EQ(trace[1].state, 2);
}

// ------------------------------------------------------------ jumps

// The first steps of a jump: standing, at the dash speed (run held and run
// set), and with the key released on the step after the takeoff.
TEST(HeroJump, TakeoffSpeedsAndTheEarlyRelease) {
  constexpr double kAlt = 0.078125, kGrav = 0.25;
  {
    Scene scene = OnFloor(3);
    HoldKeys(scene.keys, {kJump}, 1, 3);
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_DOUBLE_EQ(trace[0].vspeed, -3.75 + kAlt);
    EXPECT_DOUBLE_EQ(trace[0].y, 144 - 3.75 + kAlt);
    EXPECT_DOUBLE_EQ(trace[1].vspeed, -3.75 + 2 * kAlt);
    EXPECT_EQ(trace[1].state, 2);
    EXPECT_EQ(trace[0].sprite, spr::spr_tobbin_jump_start);
  }
  {
    Scene scene = OnFloor(1);
    scene.prepare = [](CInstance* hero) {
      Set(hero, bv::hspeed, 3.75);
      SetVar(hero, iv::run, 1);
    };
    HoldKeys(scene.keys, {kJump, kRun}, 1, 1);
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_NEAR(trace[0].vspeed, -3.75 - 3.75 / 7 + kAlt, 1e-6);
    EXPECT_DOUBLE_EQ(trace[0].hspeed, 3.75);
    EXPECT_EQ(trace[0].sprite, spr::spr_tobbin_run);  // no takeoff pose in run mode
  }
  {
    Scene scene = OnFloor(3);
    HoldKeys(scene.keys, {kJump}, 1, 1);
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 3u);
    const double released = (-3.75 + kAlt) / 1.5;  // about -2.448
    EXPECT_NEAR(released, -2.448, 0.001);
    EXPECT_NEAR(trace[1].vspeed, released + kGrav, 1e-6);
    EXPECT_NEAR(trace[2].vspeed, released + 2 * kGrav, 1e-6);
  }
}

// The boost ends once the rise is 2 or slower; the fall never passes 4.25;
// the hero lands back at y 144.
TEST(HeroJump, HeldJumpArcAndLanding) {
  Scene scene = OnFloor(80);
  HoldKeys(scene.keys, {kJump}, 1, 80);
  std::vector<double> jumping;
  scene.after_step = [&](int32_t, CInstance* hero) { jumping.push_back(Var(hero, iv::jumping)); };
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 80u);
  double v = -3.75;
  size_t k = 0;
  for (; v < -2; ++k) {
    v += 0.078125;
    EXPECT_DOUBLE_EQ(trace[k].vspeed, v) << "step " << k + 1;
    EXPECT_EQ(jumping[k], 1);
  }
  EXPECT_EQ(jumping[k], 2);
  double lowest = 0;
  for (const Row& r : trace) {
    EXPECT_LE(r.vspeed, 4.25 + 0.25);
    lowest = std::min(lowest, r.y);
  }
  EXPECT_LT(lowest, 100);
  EXPECT_EQ(trace.back().y, 144);
  EXPECT_EQ(trace.back().state, 0);
  EXPECT_EQ(jumping.back(), 0);
}

// Refusals: no jump while vspeed is not 0, with allow_jump 0, or while
// ducking with a full charge.
TEST(HeroJump, Refusals) {
  struct Case {
    const char* what;
    std::function<void(CInstance*)> prepare;
    bool jumps;
  };
  const Case cases[] = {
      {"allowed", [](CInstance*) {}, true},
      {"allow_jump 0.9", [](CInstance* h) { SetVar(h, iv::allow_jump, 0.9); }, false},
      {"charged duck", [](CInstance* h) {
         SetVar(h, iv::duck, 1);
         SetVar(h, iv::charge, 33);
       }, false},
      {"duck charge 32", [](CInstance* h) {
         SetVar(h, iv::duck, 1);
         SetVar(h, iv::charge, 32);
       }, true},
  };
  for (const Case& c : cases) {
    Scene scene = OnFloor(1);
    scene.prepare = c.prepare;
    HoldKeys(scene.keys, {kJump}, 1, 1);
    std::vector<Row> trace;
    double style = -1;
    scene.after_step = [&](int32_t, CInstance* hero) { style = Var(hero, iv::jump_style); };
    trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].vspeed < 0, c.jumps) << c.what;
    if (std::string(c.what) == "duck charge 32") {
      EXPECT_EQ(style, 98);
    }
  }
}

// A hero rising through a ledge from below is in the air while it overlaps
// the ledge, and lands on top of it.
TEST(HeroJump, RisesThroughALedge) {
  Scene scene = OnFloor(60);
  for (double x = 64; x < 144; x += 16) scene.pieces.push_back({obj::obj_semisolid, x, 112});
  HoldKeys(scene.keys, {kJump}, 1, 60);
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 60u);
  bool overlapped = false;
  for (size_t k = 1; k < trace.size(); ++k) {
    const double bottom = trace[k - 1].y + 15;
    if (bottom >= 112 && bottom <= 127 && trace[k - 1].vspeed < 0) {
      overlapped = true;
      EXPECT_EQ(trace[k].state, 2) << "step " << k + 1;
    }
  }
  EXPECT_TRUE(overlapped);
  EXPECT_EQ(trace.back().y, 112 - 16);
  EXPECT_EQ(trace.back().state, 0);
}

// A falling hero is caught by a ledge while its bottom is less than 5 pixels
// below the ledge's top; at 5 it falls through.
TEST(HeroFloor, LedgeCatchesUpToFourPixelsDeep) {
  for (const auto& [depth, caught] : {std::pair{4, true}, {5, false}, {0, true}}) {
    Scene scene;
    scene.pieces = {{obj::obj_semisolid, 96, 128}};
    scene.hero_y = 128 + depth - 15;
    scene.steps = 1;
    scene.prepare = [](CInstance* hero) { Set(hero, bv::vspeed, 1); };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    if (caught) {
      EXPECT_EQ(trace[0].y, 112) << depth;
      EXPECT_EQ(trace[0].vspeed, 0) << depth;
    } else {
      EXPECT_GT(trace[0].y, 128 + depth - 15) << depth;
    }
  }
}

// The gravity of the jump: spin, the light gravity of a held fast rise
// (which ends for good once the rise is 2 or slower), else the normal one;
// the top of a charge jump; the fall-speed cap before this step's gravity.
TEST(HeroJump, GravityChoice) {
  struct Case {
    double style, vspeed, jumping;
    double gravity, jumping_after, style_after, animation;
  };
  const Case cases[] = {
      {3, -3, 1, 0.125, 1, 3, 0},      {0, -3, 1, 0.078125, 1, 0, 0}, {0, -2, 1, 0.25, 2, 0, 0},
      {0, 1, 0, 0.25, 0, 0, 0},        {5, -0.4, 2, 0.25, 2, 0, 5},   {5, -0.6, 2, 0.25, 2, 5, 0},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.hero_y = 60;
    scene.steps = 1;
    scene.prepare = [&](CInstance* hero) {
      SetVar(hero, iv::jump_style, c.style);
      SetVar(hero, iv::jumping, c.jumping);
      Set(hero, bv::vspeed, c.vspeed);
    };
    double gravity = -1, jumping = -1, style = -1, animation = -1;
    scene.after_step = [&](int32_t, CInstance* hero) {
      gravity = Get(hero, bv::gravity);
      jumping = Var(hero, iv::jumping);
      style = Var(hero, iv::jump_style);
      animation = Var(hero, iv::animation);
    };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_NEAR(gravity, c.gravity, 1e-6) << c.style << " " << c.vspeed;
    EXPECT_NEAR(trace[0].vspeed, c.vspeed + c.gravity, 1e-6) << c.style << " " << c.vspeed;
    EXPECT_EQ(jumping, c.jumping_after) << c.style << " " << c.vspeed;
    EXPECT_EQ(style, c.style_after) << c.style << " " << c.vspeed;
    EXPECT_EQ(animation, c.animation) << c.style << " " << c.vspeed;
  }
  Scene falling;
  falling.hero_y = 60;
  falling.steps = 1;
  falling.prepare = [](CInstance* hero) { Set(hero, bv::vspeed, 6); };
  const std::vector<Row> trace = Play(falling);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].vspeed, 4.25 + 0.25);
}

// The takeoff puffs beside the feet, the right one mirrored; the lift off a
// ledge that is rising.
TEST(HeroJump, PuffsAndTheLiftOffARisingLedge) {
  Scene scene = OnFloor(1);
  HoldKeys(scene.keys, {kJump}, 1, 1);
  std::vector<std::array<double, 5>> puffs;
  scene.after_step = [&](int32_t, CInstance*) {
    for (CInstance* p : Instances(obj::obj_smoke))
      puffs.push_back({Get(p, bv::x), Get(p, bv::y), Get(p, bv::sprite_index), Get(p, bv::image_speed),
                       Get(p, bv::image_xscale)});
  };
  Play(scene);
  ASSERT_EQ(puffs.size(), 2u);
  std::sort(puffs.begin(), puffs.end());
  EXPECT_EQ(puffs[0], (std::array<double, 5>{94, 161, double(spr::spr_smoke_jump), 0.25, 1}));
  EXPECT_EQ(puffs[1], (std::array<double, 5>{106, 161, double(spr::spr_smoke_jump), 0.25, -1}));

  for (const auto& [rising, lift] : {std::pair{false, 0.0}, {true, 4.0}}) {
    Scene ledge;
    ledge.pieces = Floor(64, 144, 160, obj::obj_semisolid);
    ledge.steps = 1;
    ledge.prepare = [r = rising](CInstance*) {
      if (r)
        for (CInstance* piece : Instances(obj::obj_semisolid)) Set(piece, bv::vspeed, -1);
    };
    HoldKeys(ledge.keys, {kJump}, 1, 1);
    const std::vector<Row> trace = Play(ledge);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_DOUBLE_EQ(trace[0].y, 144 - lift - 3.75 + 0.078125) << rising;
  }
}

// A standing hero that starts to move on a press throws a puff behind it.
TEST(HeroWalk, StartUpSmoke) {
  Scene scene = OnFloor(2);
  HoldKeys(scene.keys, {kLeft}, 1, 2);
  std::vector<std::array<double, 4>> puffs;
  scene.after_step = [&](int32_t step, CInstance*) {
    if (step == 1)
      for (CInstance* p : Instances(obj::obj_smoke))
        puffs.push_back({Get(p, bv::x), Get(p, bv::y), Get(p, bv::sprite_index), Get(p, bv::image_xscale)});
  };
  Play(scene);
  ASSERT_EQ(puffs.size(), 1u);
  EXPECT_EQ(puffs[0], (std::array<double, 4>{104, 161, double(spr::spr_smoke_walk), -1}));
}

// Moving platforms: a hero falling onto a platform is put on top of it; one
// rising through it is not.
TEST(HeroFloor, MovingPlatformCatchesAFallingHero) {
  for (const auto& [vspeed, caught] : {std::pair{2.0, true}, {-2.0, false}}) {
    Scene scene;
    scene.pieces = {{obj::obj_platformparent, 96, 128}};
    scene.hero_y = 128 + 2 - 15;
    scene.steps = 1;
    scene.prepare = [v = vspeed](CInstance* hero) { Set(hero, bv::vspeed, v); };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    if (caught) {
      // The hero's step lands it on the platform; the platform's End Step
      // carry then holds it at the platform's top - 15.
      EXPECT_EQ(trace[0].y, 113);
      EXPECT_EQ(trace[0].vspeed, 0);
    } else {
      EXPECT_LT(trace[0].y, 128 + 2 - 15);
      EXPECT_EQ(trace[0].state, 2);
    }
  }
}

// ------------------------------------------------------------ slopes

// The top speed while moving over a slope with run held: uphill on the
// steep pieces 1.75, on the gentle ones 1.5, downhill and in run mode not
// limited.
TEST(HeroSlope, UphillLimits) {
  struct Case {
    int32_t slope;
    double hspeed, run, top;
  };
  const Case cases[] = {
      {obj::obj_slope_r, 1, 0, 1.5},   {obj::obj_slope_r, -1, 0, 3},   {obj::obj_slope_l, -1, 0, 1.5},
      {obj::obj_slope_l, 1, 0, 3},     {obj::obj_slope_sr, 1, 0, 1.75}, {obj::obj_slope_sl, -1, 0, 1.75},
      {obj::obj_slope_sr, -1, 0, 3},   {obj::obj_slope_r, 1, 1, 3.75},
  };
  for (const Case& c : cases) {
    Scene scene;
    const bool narrow = c.slope == obj::obj_slope_sr || c.slope == obj::obj_slope_sl;
    scene.pieces = {{c.slope, 160, 144}};
    scene.hero_x = narrow ? 168 : 176;
    scene.hero_y = 137;
    scene.steps = 1;
    scene.prepare = [&](CInstance* hero) {
      Set(hero, bv::hspeed, c.hspeed);
      SetVar(hero, iv::run, c.run);
    };
    HoldKeys(scene.keys, {kRun}, 1, 1);
    double top = -1;
    scene.after_step = [&](int32_t, CInstance* hero) { top = Var(hero, iv::hspeedmax); };
    Play(scene);
    EXPECT_EQ(top, c.top) << c.slope << " " << c.hspeed << " " << c.run;
  }
}

// Walking up a gentle slope and down the other side: the hero stays on the
// ground all the way, its feet on the surface, climbing at most 1.5 + acc.
TEST(HeroSlope, WalksUpAndDownASlope) {
  Scene scene;
  scene.pieces = Floor(0, 160, 160);
  scene.pieces.push_back({obj::obj_slope_r, 160, 144});
  for (const Piece& p : Floor(192, 224, 144)) scene.pieces.push_back(p);
  scene.pieces.push_back({obj::obj_slope_l, 224, 144});
  for (const Piece& p : Floor(256, 416, 160)) scene.pieces.push_back(p);
  scene.hero_x = 140;
  scene.steps = 90;
  HoldKeys(scene.keys, {kRight}, 1, 90);
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 90u);
  double highest = 144;
  for (size_t k = 1; k < trace.size(); ++k) {
    // Past the slope the low floor lies a pixel below the slope's last row.
    if (trace[k].x < 256) {
      EXPECT_NE(trace[k].state, 2) << "step " << k + 1 << " " << trace[k];
    }
    if (trace[k].x > 165 && trace[k].x < 190) {
      EXPECT_LE(trace[k].hspeed, 1.5 + kAcc + 1e-9) << trace[k];
    }
    highest = std::min(highest, trace[k].y);
  }
  EXPECT_LE(highest, 144 - 14);
  EXPECT_GT(trace.back().x, 270);
  EXPECT_EQ(trace.back().y, 144);
}

// A hill side of two steep one-cell slopes, one on the other's corner,
// with solid under the upper one, landed on falling fast while moving
// uphill: the hero ends on the slope's surface, never in the hill on the
// solid under it. The hill rises to the right (slope_sr) or to the left.
TEST(HeroSlope, FastDiagonalLandingsOnSteepSlopesStayOnTheSurface) {
  struct Case {
    bool rising_right;
    double x, vspeed;
  };
  std::vector<Case> cases;
  for (double vspeed : {3.0, 4.25}) {
    for (double x : {172, 175, 178, 181}) cases.push_back({true, x, vspeed});
    for (double x : {179, 176, 173, 170}) cases.push_back({false, x, vspeed});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rising_right ? "rising right" : "rising left") + " x " + std::to_string(c.x) +
                 " vspeed " + std::to_string(c.vspeed));
    // The top row of the hill at x.
    auto surface = [&](double x) {
      x = std::floor(x);
      if (c.rising_right) return x < 160 ? 160.0 : x < 192 ? 319.0 - x : 128.0;
      return x < 160 ? 128.0 : x < 192 ? x - 32 : 160.0;
    };
    Scene scene;
    const double low = c.rising_right ? 160 : 176, high = c.rising_right ? 176 : 160;
    scene.pieces = {{c.rising_right ? obj::obj_slope_sr : obj::obj_slope_sl, low, 144},
                    {c.rising_right ? obj::obj_slope_sr : obj::obj_slope_sl, high, 128},
                    {obj::obj_solid, high, 144}};
    for (const Piece& p : Floor(c.rising_right ? 0 : 192, c.rising_right ? 160 : 352, 160)) scene.pieces.push_back(p);
    for (double y : {128, 144})
      for (const Piece& p : Floor(c.rising_right ? 192 : 0, c.rising_right ? 352 : 160, y)) scene.pieces.push_back(p);
    scene.hero_x = c.x;
    scene.hero_y = surface(c.x) - 16 - 3 * c.vspeed;
    scene.steps = 8;
    const double hspeed = c.rising_right ? 3.75 : -3.75;
    scene.prepare = [&](CInstance* hero) {
      Set(hero, bv::hspeed, hspeed);
      Set(hero, bv::vspeed, c.vspeed);
      SetVar(hero, iv::state, 2);
      SetVar(hero, iv::run, 1);
    };
    HoldKeys(scene.keys, {c.rising_right ? kRight : kLeft, kRun}, 1, 8);
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 8u);
    bool landed = false;
    for (const Row& r : trace) {
      if (r.state == 2) continue;
      // On the ground: the feet on the hill's surface, not in the hill
      // (walking up, they reach at most into the lowest five rows the
      // slope's stand probe covers before they are lifted out).
      landed = true;
      EXPECT_LE(r.y + 15 - surface(r.x), 4) << r;
    }
    EXPECT_TRUE(landed);
  }
}

// ------------------------------------------------------------ walls

// Moving right into a wall: touching it stops the hero where it is; having
// entered it, the hero is pushed back until the part of its box right of x
// is clear; with (x, top + 4) inside the wall it is not moved.
TEST(HeroWall, StopAndPushBack) {
  struct Case {
    double hspeed, wall_x, hero_x, hero_after;
  };
  // The hero's box runs from x - 5 to x + 4; the wall covers wall_x to
  // wall_x + 15.
  for (const Case& c : {Case{2, 110, 105, 105}, Case{2, 110, 108, 105}, Case{2, 110, 111, 111},
                        Case{-2, 80, 101, 101}, Case{-2, 80, 98, 101}, Case{-2, 80, 95, 95}}) {
    Scene scene = OnFloor(1, c.hero_x);
    // Rows 137-152: from the box's top + 4 down, clear of its top row.
    scene.pieces.push_back({obj::obj_solid, c.wall_x, 137});
    scene.prepare = [&](CInstance* hero) { Set(hero, bv::hspeed, c.hspeed); };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].hspeed, 0) << c.hero_x;
    EXPECT_EQ(trace[0].x, c.hero_after) << c.hero_x;
  }
}

// A solid moving platform stops the hero from the side as a wall does.
TEST(HeroWall, SolidPlatformAsAWall) {
  Scene scene = OnFloor(1, 108);
  scene.pieces.push_back({obj::obj_platformparent_solid, 110, 137});
  scene.prepare = [](CInstance* hero) { Set(hero, bv::hspeed, 2); };
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].hspeed, 0);
  EXPECT_EQ(trace[0].x, 105);
}

// A wall that only reaches into the top four rows of the box does not stop
// the hero; steering into a wall turns it but keeps its speed.
TEST(HeroWall, LowWallsAndSteeringIntoAWall) {
  {
    Scene scene = OnFloor(1, 105);
    scene.pieces.push_back({obj::obj_solid, 110, 133 - 15 + 3});  // rows to 136: the box's top is 133
    scene.prepare = [](CInstance* hero) { Set(hero, bv::hspeed, 1); };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_DOUBLE_EQ(trace[0].hspeed, 1 - kDec);  // friction, no wall stop
  }
  {
    Scene scene = OnFloor(1, 105);
    scene.pieces.push_back({obj::obj_solid, 110, 144});
    scene.prepare = [](CInstance* hero) { Set(hero, bv::image_xscale, -1); };
    HoldKeys(scene.keys, {kRight}, 1, 1);
    double facing = 0;
    scene.after_step = [&](int32_t, CInstance* hero) { facing = Get(hero, bv::image_xscale); };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].hspeed, 0);
    EXPECT_EQ(facing, 1);
  }
}

// ------------------------------------------------------------ ceilings

// Rising into a ceiling: a ready block is bumped ("blockhit"), a block
// already bumping only sounds "blockhit", a plain ceiling sounds "bump";
// the hero stops rising and its boost ends.
TEST(HeroCeiling, BlockHitAlreadyBumpingAndPlainCeiling) {
  struct Case {
    bool block;
    double ready;
  };
  for (const Case& c : {Case{true, 0}, Case{true, 1}, Case{false, 0}}) {
    Scene scene;
    scene.pieces = {{obj::obj_solid, 96, 100}};
    if (c.block) scene.pieces.push_back({obj::obj_qblock_empty, 96, 100});
    scene.hero_y = 126;  // the box's top row 115 is the ceiling's bottom row
    scene.steps = 1;
    scene.prepare = [&](CInstance* hero) {
      Set(hero, bv::vspeed, -2);
      SetVar(hero, iv::state, 2);
      SetVar(hero, iv::jumping, 1);
      for (CInstance* block : Instances(obj::obj_qblock_empty)) {
        SetVar(block, iv::ready, c.ready);
        Set(block, bv::vspeed, 0);
        // What the block parent's Create gives, which this block's own
        // Create (not written yet) inherits.
        SetVar(block, iv::bumpsprite, block->sprite_index);
        SetVar(block, iv::bumpnumber, 0);
      }
    };
    double jumping = -1, blockSpeed = 99, ready = -1;
    bool blockhit = false, bump = false;
    scene.after_step = [&](int32_t, CInstance* hero) {
      jumping = Var(hero, iv::jumping);
      blockhit = SoundPlaying(hero, "blockhit");
      bump = SoundPlaying(hero, "bump");
      for (CInstance* block : Instances(obj::obj_qblock_empty)) {
        blockSpeed = Get(block, bv::vspeed);
        ready = Var(block, iv::ready);
      }
    };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(jumping, 2);
    // Pushed down two pixels out of the ceiling, then this step's gravity.
    EXPECT_EQ(trace[0].y, 128.25);
    EXPECT_EQ(blockhit, c.block) << c.block << c.ready;
    EXPECT_EQ(bump, !c.block) << c.block << c.ready;
    if (c.block) {
      EXPECT_EQ(ready, 1);
      EXPECT_EQ(blockSpeed, c.ready > 0.5 ? 0 : -1);
    }
  }
}

// A ceiling hit after a step on the ground only stops the rise (no push out
// of the ceiling); a climbing hero keeps its jump phase.
TEST(HeroCeiling, FromTheGroundAndWhileClimbing) {
  struct Case {
    double state, action, y, jumping;
  };
  // Climbing (action 5) runs no movement script of its own yet, so nothing
  // after the upkeep changes the jump phase or applies gravity.
  for (const Case& c : {Case{0, 0, 126.25, 2}, Case{2, 5, 128, 1}}) {
    Scene scene;
    scene.pieces = {{obj::obj_solid, 96, 100}};
    scene.hero_y = 126;
    scene.steps = 1;
    scene.prepare = [&](CInstance* hero) {
      Set(hero, bv::vspeed, -2);
      SetVar(hero, iv::state, c.state);
      SetVar(hero, iv::action, c.action);
      SetVar(hero, iv::jumping, 1);
    };
    double jumping = -1;
    scene.after_step = [&](int32_t, CInstance* hero) { jumping = Var(hero, iv::jumping); };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].y, c.y) << c.state << " " << c.action;
    EXPECT_EQ(jumping, c.jumping) << c.state << " " << c.action;
  }
}

// ------------------------------------------------------------ escape and limits

// A hero on the ground with its top row inside a solid walks out a pixel per
// step: towards a marker, else against its motion, else against its facing.
TEST(HeroEscape, PushDirection) {
  struct Case {
    const char* what;
    std::vector<int32_t> markers;
    double facing, hspeed, direct;
  };
  const Case cases[] = {
      {"left marker", {obj::obj_left}, 1, 0, -1},
      {"right marker", {obj::obj_right}, -1, 0, 1},
      {"both markers", {obj::obj_left, obj::obj_right}, 1, 0, -1},
      {"facing right, still", {}, 1, 0, -1},
      {"facing left, still", {}, -1, 0, 1},
      {"facing right, moving left", {}, 1, -1, 1},
  };
  for (const Case& c : cases) {
    Scene scene = OnFloor(2);
    scene.pieces.push_back({obj::obj_solid, 96, 118});  // rows 118-133: the box's top row 133
    for (int32_t marker : c.markers) scene.pieces.push_back({marker, 96, 144});
    scene.prepare = [&](CInstance* hero) {
      Set(hero, bv::image_xscale, c.facing);
      Set(hero, bv::hspeed, c.hspeed);
    };
    std::vector<double> direct, inwall;
    scene.after_step = [&](int32_t, CInstance* hero) {
      direct.push_back(Var(hero, iv::direct));
      inwall.push_back(Var(hero, iv::inwall));
    };
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(direct[0], c.direct) << c.what;
    EXPECT_EQ(inwall[0], 1) << c.what;
    if (c.hspeed == 0) {
      EXPECT_EQ(trace[0].x, 100 + c.direct) << c.what;
      EXPECT_EQ(trace[1].x, 100 + 2 * c.direct) << c.what;
    }
  }
}

// The escape ends in the first step that leaves the whole box clear; a
// ducking hero does not start one.
TEST(HeroEscape, EndsWhenClearAndNotWhileDucking) {
  Scene scene = OnFloor(12);
  scene.pieces.push_back({obj::obj_solid, 96, 118});
  std::vector<double> inwall;
  scene.after_step = [&](int32_t, CInstance* hero) { inwall.push_back(Var(hero, iv::inwall)); };
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 12u);
  // Facing right and still: pushed left; x 91 puts the box's right edge at 95.
  EXPECT_EQ(inwall[7], 1);
  EXPECT_EQ(trace[8].x, 91);
  EXPECT_EQ(inwall[8], 0);
  EXPECT_EQ(trace[11].x, 91);

  Scene ducking = OnFloor(2);
  ducking.pieces.push_back({obj::obj_solid, 96, 118});
  ducking.prepare = [](CInstance* hero) { SetVar(hero, iv::duck, 1); };
  HoldKeys(ducking.keys, {kDown}, 1, 2);
  double wedged = -1;
  ducking.after_step = [&](int32_t, CInstance* hero) { wedged = Var(hero, iv::inwall); };
  const std::vector<Row> still = Play(ducking);
  ASSERT_EQ(still.size(), 2u);
  EXPECT_EQ(wedged, 0);
  EXPECT_EQ(still[1].x, 100);
}

// Carrying in the air: jump style 99 and no animation request, every step.
TEST(HeroEscape, CarryingInTheAir) {
  Scene scene;
  scene.hero_y = 60;
  scene.steps = 2;
  scene.prepare = [](CInstance* hero) {
    SetVar(hero, iv::holding, 1);
    SetVar(hero, iv::state, 2);
    SetVar(hero, iv::animation, 3);
  };
  double style = -1, animation = -1;
  scene.after_step = [&](int32_t, CInstance* hero) {
    style = Var(hero, iv::jump_style);
    animation = Var(hero, iv::animation);
  };
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(style, 99);
  EXPECT_EQ(animation, 0);
  EXPECT_EQ(trace[1].sprite, spr::spr_tobbin_jump_hold);
}

// The top clamp: y -40 becomes -32 before this step's fall of 0.25.
TEST(HeroLimits, TopClamp) {
  for (const auto& [y, after] : {std::pair{-40.0, -31.75}, {-32.0, -31.75}, {-20.0, -19.75}}) {
    Scene scene;
    scene.hero_y = y;
    scene.steps = 1;
    const std::vector<Row> trace = Play(scene);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_DOUBLE_EQ(trace[0].y, after) << y;
  }
}

// In a room 240 high, a hero whose box's top is at 256 lives on; at 257 it
// is replaced by obj_player_dead.
TEST(HeroLimits, FallingOutOfTheRoom) {
  for (const auto& [top, dies] : {std::pair{256.0, false}, {257.0, true}}) {
    Scene scene;
    scene.hero_y = top + 11;
    scene.steps = 1;
    size_t heroes = 99, dead = 99;
    scene.after_step = [&](int32_t, CInstance*) {
      heroes = Instances(obj::obj_player).size();
      dead = Instances(obj::obj_player_dead).size();
    };
    Play(scene);
    EXPECT_EQ(heroes, dies ? 0u : 1u) << top;
    EXPECT_EQ(dead, dies ? 1u : 0u) << top;
  }
}

}  // namespace
}  // namespace hero_movement_test
}  // namespace hero_test
