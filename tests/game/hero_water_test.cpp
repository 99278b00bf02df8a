// The hero in the water: entering and leaving it through the surface, and
// swimming (strokes, sinking, the horizontal push, friction and the caps).
// The hero's box is x - 5 to x + 4 and y - 11 to y + 15; only its top row
// decides whether it is under water. A row is the hero after its step, the
// speeds after the motion stage has added the step's gravity; speeds are
// kept in single precision.
#include <gtest/gtest.h>

#include "game/hero_water_support.h"

namespace hero_test {
namespace hero_water_test {
namespace {

using namespace game;

constexpr double kGrav = 0.03125, kAcc = 0.03125, kDec = 0.007, kNear = 1e-6;

// Water from the surface down to a floor whose top row is 160.
Scene Pool(double surface = 96, double x1 = 416) {
  Scene scene;
  scene.pieces = Area(0, x1, surface, 160, obj::obj_swim);
  const std::vector<Piece> floor = Floor(0, 416, 160);
  scene.pieces.insert(scene.pieces.end(), floor.begin(), floor.end());
  return scene;
}

// A hero already swimming at (x, y) with these speeds.
void Swimming(Scene& scene, double y, double hspeed, double vspeed, double state = 2) {
  scene.hero_y = y;
  scene.prepare = [=](CInstance* hero) {
    SetVar(hero, iv::action, 7);
    SetVar(hero, iv::state, state);
    Set(hero, bv::hspeed, hspeed);
    Set(hero, bv::vspeed, vspeed);
  };
}

bool HasPuff(const Look& look, double x, double y) {
  for (const auto& [px, py] : look.puffs)
    if (std::abs(px - x) < kNear && std::abs(py - y) < kNear) return true;
  return false;
}

// ------------------------------------------------------------ entry and exit

// The head row under the surface switches to swimming in the same step: a
// falling hero stops, a rising one keeps its speed, the sideways speed goes;
// the splash is at the surface's height, 8 pixels left of x. The feet alone
// in water, or swimming not allowed, leave the hero on foot.
TEST(HeroWaterEntry, HeadRowDecides) {
  struct Case {
    const char* name;
    double surface, y, vspeed;
    bool allow, enters;
    double after;  // vspeed after the step when it enters
  };
  for (const Case& c : {Case{"falling in", 96, 110, 3, true, true, kGrav},
                        Case{"rising in", 96, 110, -1, true, true, -1 + kGrav},
                        Case{"feet only", 144, 144, 0, true, false, 0},
                        Case{"not allowed", 96, 110, 3, false, false, 0}}) {
    Scene scene = Pool(c.surface);
    scene.hero_y = c.y;
    scene.prepare = [&](CInstance* hero) {
      Set(hero, bv::vspeed, c.vspeed);
      Set(hero, bv::hspeed, 1.5);
      if (!c.allow) SetVar(hero, iv::allow_swim, 0);
    };
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), 1u) << c.name;
    const Look& l = looks[0];
    EXPECT_EQ(l.action, c.enters ? 7 : 0) << c.name;
    EXPECT_EQ(!l.puffs.empty(), c.enters) << c.name;
    if (!c.enters) continue;
    EXPECT_TRUE(HasPuff(l, 92, c.surface)) << c.name;
    EXPECT_NEAR(l.row.hspeed, 0, kNear) << c.name;
    EXPECT_NEAR(l.row.vspeed, c.after, kNear) << c.name;
    EXPECT_EQ(l.gravity, kGrav) << c.name;
  }
}

// A hero dropped above a pool falls under normal gravity until its head row
// reaches the surface, then swims from that step on.
TEST(HeroWaterEntry, FallingIntoAPool) {
  Scene scene = Pool(96);
  scene.hero_y = 60;
  scene.steps = 20;
  const std::vector<Look> looks = Watch(scene);
  ASSERT_EQ(looks.size(), 20u);
  size_t in = 0;
  while (in < looks.size() && looks[in].action != 7) ++in;
  ASSERT_LT(in, looks.size());
  ASSERT_GT(in, 0u);
  EXPECT_GT(looks[in - 1].row.vspeed, 1);  // a normal fall before
  EXPECT_TRUE(HasPuff(looks[in], 92, 96));
  EXPECT_NEAR(looks[in].row.vspeed, kGrav, kNear);
  for (size_t k = in; k < looks.size(); ++k) {
    EXPECT_EQ(looks[k].action, 7) << k;
    EXPECT_LT(looks[k].row.vspeed, 1) << k;  // swimming gravity from here
  }
}

// The head just out of the surface (top row 95). Only a rising, swimming
// hero with "jump" held and no solid in the row above its head jumps out;
// without "jump" it is held at the surface. The stroke of the same press
// runs when the hero stays in the water.
TEST(HeroWaterExit, Matrix) {
  struct Case {
    const char* name;
    bool jump, ceiling, allow;
    double vspeed, state;
    double action, after;  // the action and vspeed after the step
  };
  for (const Case& c : {Case{"jump out", true, false, true, -1, 2, 0, 0},
                        Case{"held at the surface", false, false, true, -1, 2, 7, kGrav},
                        Case{"solid above the head", true, true, true, -1, 2, 7, -2.5 + kGrav},
                        Case{"sinking", true, false, true, 1, 2, 7, -0.5 + kGrav},
                        Case{"not allowed", true, false, false, -1, 2, 7, -2.5 + kGrav}}) {
    Scene scene = Pool(96);
    if (c.ceiling) scene.pieces.push_back({obj::obj_solid, 96, 79});  // rows 79 to 94
    Swimming(scene, 106, 0, c.vspeed, c.state);
    auto swim = scene.prepare;
    scene.prepare = [&, swim](CInstance* hero) {
      swim(hero);
      if (!c.allow) SetVar(hero, iv::allow_swim, 0);
    };
    if (c.jump) HoldKeys(scene.keys, {kJump}, 1, 1);
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), 1u) << c.name;
    const Look& l = looks[0];
    EXPECT_EQ(l.action, c.action) << c.name;
    if (c.action == 0) {
      EXPECT_EQ(l.jumping, 1) << c.name;
      EXPECT_NEAR(l.row.vspeed - l.gravity, -3.4675, kNear) << c.name;
      EXPECT_TRUE(HasPuff(l, 92, 105)) << c.name;  // one pixel above the origin
    } else {
      EXPECT_NEAR(l.row.vspeed, c.after, kNear) << c.name;
      EXPECT_TRUE(l.puffs.empty()) << c.name;
    }
  }
}

// Walking on the bottom out of a pool: once the head row leaves the water
// on the ground, the normal movement takes over (its walking speed, not the
// cap of 0.5 on the bottom), with no splash.
TEST(HeroWaterExit, WalkingOutOfAPool) {
  Scene scene = Pool(96, 192);
  Swimming(scene, 144, 0, 0, 0);
  scene.hero_x = 170;
  scene.steps = 90;
  HoldKeys(scene.keys, {kRight}, 1, 90);
  const std::vector<Look> looks = Watch(scene);
  ASSERT_EQ(looks.size(), 90u);
  size_t out = 0;
  while (out < looks.size() && looks[out].action == 7) {
    EXPECT_LE(looks[out].row.hspeed, 0.5) << out;
    ++out;
  }
  ASSERT_LT(out, looks.size());
  ASSERT_GT(out, 0u);
  EXPECT_NEAR(looks[out - 1].row.x - 5, 192, 1);  // the box's left edge at the start of that step
  for (size_t k = out; k < looks.size(); ++k) {
    EXPECT_EQ(looks[k].action, 0) << k;
    EXPECT_EQ(looks[k].row.y, 144) << k;
  }
  EXPECT_GT(looks.back().row.hspeed, 1);
}

// ------------------------------------------------------------ swimming

// Strokes from rest in open water: the strength by the vertical key, the
// "swim" sound; a note block under the feet refuses the stroke.
TEST(HeroSwim, StrokesFromRest) {
  struct Case {
    const char* name;
    std::initializer_list<int32_t> keys;
    bool noteblock;
    double after;
  };
  for (const Case& c : {Case{"jump", {kJump}, false, -1.5 + kGrav}, Case{"with up", {kJump, kUp}, false, -2 + kGrav},
                        Case{"with down", {kJump, kDown}, false, -0.5 + kGrav},
                        Case{"on a note block", {kJump}, true, 0}}) {
    Scene scene = Pool(32);
    bool sound = false;
    if (c.noteblock) {
      scene.pieces.push_back({obj::obj_noteblock, 96, 144});  // rows 144 to 159, under the feet
      Swimming(scene, 128, 0, 0, 0);
    } else {
      Swimming(scene, 100, 0, 0);
    }
    HoldKeys(scene.keys, c.keys, 1, 1);
    scene.after_step = [&](int32_t, CInstance* hero) { sound = SoundPlaying(hero, "swim"); };
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), 1u) << c.name;
    if (c.noteblock) {
      EXPECT_GE(looks[0].row.vspeed, 0) << c.name;
    } else {
      EXPECT_NEAR(looks[0].row.vspeed, c.after, kNear) << c.name;
    }
    EXPECT_EQ(sound, !c.noteblock) << c.name;
  }
}

// A stroke adds to the speed the last one left (the rise limit of -2 comes
// before it in the step); the limit then applies at the start of the next.
TEST(HeroSwim, StrokesAddUpAndTheRiseLimit) {
  Scene scene = Pool(32);
  Swimming(scene, 140, 0, 0);
  scene.steps = 4;
  HoldKeys(scene.keys, {kJump, kUp}, 1, 1);
  HoldKeys(scene.keys, {kJump}, 3, 3);
  const std::vector<Look> looks = Watch(scene);
  ASSERT_EQ(looks.size(), 4u);
  EXPECT_NEAR(looks[0].row.vspeed, -2 + kGrav, kNear);
  EXPECT_NEAR(looks[1].row.vspeed, -2 + 2 * kGrav, kNear);
  EXPECT_NEAR(looks[2].row.vspeed, -2 + 3 * kGrav - 1.5, kNear);
  EXPECT_NEAR(looks[3].row.vspeed, -2 + kGrav, kNear);
}

// The vertical limits: faster than 4 down is set to 2, between 2 and 4 it
// stays, faster than 2 up is set to -2.
TEST(HeroSwim, VerticalLimits) {
  for (const auto& [start, after] : {std::pair{5.0, 2 + kGrav}, {3.0, 3 + kGrav}, {-3.0, -2 + kGrav}}) {
    Scene scene = Pool(32);
    Swimming(scene, 80, 0, start);
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_NEAR(looks[0].row.vspeed, after, kNear) << start;
  }
}

// With no side key: friction only while the vertical speed is 0, ending in
// an exact 0; over the cap the speed drops to 0.1 below it (2 swimming, 0.5
// on the bottom).
TEST(HeroSwim, FrictionAndTheCaps) {
  struct Case {
    const char* name;
    double y, hspeed, vspeed, state, after;
  };
  for (const Case& c : {Case{"friction at rest", 100, 1, 0, 2, 1 - kDec},
                        Case{"no friction while moving", 100, 1, 0.5, 2, 1},
                        Case{"residue stops", 100, 0.01, 0, 2, 0},
                        Case{"residue stops leftward", 100, -0.005, 0, 2, 0},
                        Case{"over the swimming cap", 100, 2.5, 0.5, 2, 1.9},
                        Case{"over the cap, leftward", 100, -2.5, 0.5, 2, -1.9},
                        Case{"over the bottom cap", 144, 1.5, 0, 1, 0.4}}) {
    Scene scene = Pool(32);
    Swimming(scene, c.y, c.hspeed, c.vspeed, c.state);
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), 1u) << c.name;
    EXPECT_NEAR(looks[0].row.hspeed, c.after, kNear) << c.name;
    EXPECT_EQ(looks[0].row.state, c.y == 144 ? 1 : 2) << c.name;
  }
}

// The side keys: acc with the motion, twice acc against it; a turn sets the
// turn animation (with the turn chain while swimming, alarm 3 alone on the
// bottom); a wall at the side turns the hero but gives no push (the upkeep
// has already stopped it there); both keys together are no key.
TEST(HeroSwim, HorizontalPush) {
  struct Case {
    const char* name;
    std::initializer_list<int32_t> keys;
    double y, facing, hspeed;
    bool wall;
    double after, xscale;
    bool turned;
  };
  for (const Case& c : {Case{"along", {kRight}, 100, 1, 0.5, false, 0.5 + kAcc, 1, false},
                        Case{"turning", {kRight}, 100, -1, -1, false, -1 + 2 * kAcc, 1, true},
                        Case{"turning left", {kLeft}, 100, 1, 1, false, 1 - 2 * kAcc, -1, true},
                        Case{"turning on the bottom", {kLeft}, 144, 1, 0, false, -kAcc, -1, true},
                        Case{"wall ahead", {kRight}, 100, -1, 0.5, true, 0, 1, true},
                        Case{"both keys", {kRight, kLeft}, 100, -1, 0.5, false, 0.5, -1, false}}) {
    Scene scene = Pool(32);
    if (c.wall) {
      scene.pieces.push_back({obj::obj_solid, 105, 80});
      scene.pieces.push_back({obj::obj_solid, 105, 96});
    }
    Swimming(scene, c.y, c.hspeed, c.y == 144 ? 0 : 0.5, c.y == 144 ? 0 : 2);
    auto swim = scene.prepare;
    scene.prepare = [&, swim](CInstance* hero) {
      swim(hero);
      Set(hero, bv::image_xscale, c.facing);
    };
    HoldKeys(scene.keys, c.keys, 1, 1);
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), 1u) << c.name;
    const Look& l = looks[0];
    EXPECT_NEAR(l.row.hspeed, c.after, kNear) << c.name;
    EXPECT_EQ(l.xscale, c.xscale) << c.name;
    EXPECT_EQ(l.animation, c.turned ? 2 : 0) << c.name;
    const bool bottom = c.y == 144;
    EXPECT_EQ(l.turn, c.turned && !bottom ? 1 : 0) << c.name;
    EXPECT_EQ(l.alarm6, c.turned && !bottom ? 4 : -1) << c.name;
    if (bottom) {
      EXPECT_EQ(l.alarm3, 4) << c.name;
    }
  }
}

// Locked controls: no stroke and no push, and friction acts even while the
// hero moves vertically.
TEST(HeroSwim, LockedControlsOnlyBrake) {
  Scene scene = Pool(32);
  Swimming(scene, 100, 1, 0.5);
  auto swim = scene.prepare;
  scene.prepare = [swim](CInstance* hero) {
    swim(hero);
    SetVar(hero, iv::disable_controls, 1);
  };
  HoldKeys(scene.keys, {kJump, kRight}, 1, 1);
  const std::vector<Look> looks = Watch(scene);
  ASSERT_EQ(looks.size(), 1u);
  EXPECT_NEAR(looks[0].row.hspeed, 1 - kDec, kNear);
  EXPECT_NEAR(looks[0].row.vspeed, 0.5 + kGrav, kNear);
}

}  // namespace
}  // namespace hero_water_test
}  // namespace hero_test
