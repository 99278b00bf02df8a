// The hero on climbable areas (action 5) and on climbable objects
// (action 6). The hero's box is x - 5 to x + 4 and y - 11 to y + 15. A row is
// the hero after its step; gravity stays 0 while it climbs, so the speeds
// after the step are the ones the climb set.
#include <gtest/gtest.h>

#include "game/hero_water_support.h"

namespace hero_test {
namespace hero_climb_test {
namespace {

using namespace game;

constexpr double kNear = 1e-5;

// A one-piece-wide column of an object from y0 down to y1, at x 96 to 111,
// over a floor whose top row is 160.
Scene Column(int32_t object, double y0, double y1) {
  Scene scene;
  scene.pieces = Area(96, 112, y0, y1, object);
  const std::vector<Piece> floor = Floor(0, 416, 160);
  scene.pieces.insert(scene.pieces.end(), floor.begin(), floor.end());
  scene.hero_x = 104;
  return scene;
}

// The hero as the switch to a climb leaves it: no gravity, no speed.
void Climbing(Scene& scene, double action, double y, std::function<void(CInstance*)> more = nullptr) {
  scene.hero_y = y;
  scene.prepare = [=](CInstance* hero) {
    SetVar(hero, iv::action, action);
    SetVar(hero, iv::state, 2);
    if (action == 6) SetVar(hero, iv::can_hang, 1);
    Set(hero, bv::gravity, 0);
    if (more) more(hero);
  };
}

// ------------------------------------------------------------ climbing

// One pixel per step by the keys; both keys of a pair cancel (the facing is
// kept); speeds over 1 are cut to 1 first, and locked controls keep them.
TEST(HeroClimb, KeysAndTheClamp) {
  struct Case {
    const char* name;
    std::initializer_list<int32_t> keys;
    double hspeed, vspeed;
    bool locked;
    double h, v, xscale;
  };
  for (const Case& c : {Case{"right", {kRight}, 0, 0, false, 1, 0, 1}, Case{"left", {kLeft}, 0, 0, false, -1, 0, -1},
                        Case{"both sides", {kLeft, kRight}, 0, 0, false, 0, 0, -1},
                        Case{"up", {kUp}, 0, 0, false, 0, -1, -1}, Case{"down", {kDown}, 0, 0, false, 0, 1, -1},
                        Case{"up and down", {kUp, kDown}, 0, 0, false, 0, 0, -1},
                        Case{"clamped, locked", {kRight, kJump}, -3, 2.5, true, -1, 1, -1}}) {
    Scene scene = Column(obj::obj_climb, 48, 160);
    Climbing(scene, 5, 100, [&](CInstance* hero) {
      Set(hero, bv::image_xscale, -1);
      Set(hero, bv::hspeed, c.hspeed);
      Set(hero, bv::vspeed, c.vspeed);
      if (c.locked) SetVar(hero, iv::disable_controls, 1);
    });
    HoldKeys(scene.keys, c.keys, 1, 1);
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), 1u) << c.name;
    const Look& l = looks[0];
    EXPECT_EQ(l.action, 5) << c.name;
    EXPECT_EQ(l.row.hspeed, c.h) << c.name;
    EXPECT_EQ(l.row.vspeed, c.v) << c.name;
    EXPECT_EQ(l.xscale, c.xscale) << c.name;
    EXPECT_EQ(l.row.x, 104 + c.h) << c.name;
    EXPECT_EQ(l.row.y, 100 + c.v) << c.name;
  }
}

// "up" stops where the row above the box leaves the area (top row 48), with
// the hero still climbing.
TEST(HeroClimb, StopsAtTheTopEdge) {
  Scene scene = Column(obj::obj_climb, 48, 160);
  Climbing(scene, 5, 70);
  scene.steps = 30;
  HoldKeys(scene.keys, {kUp}, 1, 30);
  const std::vector<Look> looks = Watch(scene);
  ASSERT_EQ(looks.size(), 30u);
  EXPECT_EQ(looks.back().row.y, 59);
  EXPECT_EQ(looks.back().row.vspeed, 0);
  EXPECT_EQ(looks.back().action, 5);
  EXPECT_EQ(looks[10].row.y, 59);  // reached after 11 steps, held there since
}

// The ways off the climb: "down" with floor under the feet, a jump (higher
// when moving sideways), and the box leaving the area. Each reports the hero
// airborne and hands it back to the normal movement in the same step, after
// which gravity brings it down onto the floor.
TEST(HeroClimb, WaysOffEndTheClimb) {
  struct Case {
    const char* name;
    double y;
    std::initializer_list<int32_t> keys;
    size_t held;
    double vspeed;  // after the first step
  };
  for (const Case& c : {Case{"down onto a floor", 143, {kDown}, 1, 0},
                        Case{"jump", 100, {kJump}, 1, -3.5},
                        Case{"jump moving sideways", 100, {kJump, kRight}, 1, -3.5 - 1 / 7.5},
                        Case{"out of the area", 100, {kRight}, 14, 0}}) {
    Scene scene = Column(obj::obj_climb, 48, 160);
    Climbing(scene, 5, c.y);
    scene.steps = 60;
    HoldKeys(scene.keys, c.keys, 1, c.held);
    bool sound = false;
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (step == 1 && hero != nullptr) sound = SoundPlaying(hero, "jump");
    };
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), 60u) << c.name;
    size_t off = 0;
    while (off < looks.size() && looks[off].action == 5) ++off;
    ASSERT_LT(off, looks.size()) << c.name;
    EXPECT_EQ(looks[off].row.state, 2) << c.name;
    if (c.held == 1) {
      EXPECT_EQ(off, 0u) << c.name;
      EXPECT_NEAR(looks[0].row.vspeed, c.vspeed, kNear) << c.name;
    } else {
      EXPECT_EQ(looks[off - 1].row.x - 5, 112) << c.name;  // the box's left edge just past the area
    }
    const bool jump = c.vspeed < 0;
    EXPECT_EQ(sound, jump) << c.name;
    if (jump) {
      EXPECT_EQ(looks[0].jumping, 1) << c.name;
      EXPECT_LT(looks[1].row.vspeed, -2) << c.name;  // the climb's clamp no longer holds it
    }
    EXPECT_EQ(looks.back().action, 0) << c.name;
    EXPECT_EQ(looks.back().row.y, 144) << c.name;
    EXPECT_EQ(looks.back().row.state, 0) << c.name;
  }
}

// ------------------------------------------------------------ climbable objects

// The side keys only turn the hero ("right" faces left, and wins over
// "left"); the 20th step in a row with one of them held lets go toward it,
// 19 do not, and a step without either starts the count again.
TEST(HeroClimbAlt, SideKeysAndTheLetGo) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::vector<int32_t>, std::pair<size_t, size_t>>> holds;
    size_t steps;
    double first;  // the facing after the first step
    bool lets_go;
    double hspeed, xscale, count;
  };
  const std::vector<Case> cases = {
      {"right 19 steps", {{{kRight}, {1, 19}}}, 19, -1, false, 0, -1, 19},
      {"right 20 steps", {{{kRight}, {1, 20}}}, 20, -1, true, 2, 1, 20},
      {"left 20 steps", {{{kLeft}, {1, 20}}}, 20, 1, true, -2, -1, 20},
      {"both 20 steps", {{{kLeft, kRight}, {1, 20}}}, 20, -1, true, 2, 1, 20},
      {"a pause between", {{{kRight}, {1, 10}}, {{kRight}, {12, 21}}}, 21, -1, false, 0, -1, 10},
  };
  for (const Case& c : cases) {
    Scene scene = Column(obj::obj_climb_alt, 48, 128);
    Climbing(scene, 6, 90);
    scene.steps = int32_t(c.steps);
    for (const auto& [keys, span] : c.holds)
      for (int32_t key : keys) HoldKeys(scene.keys, {key}, span.first, span.second);
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), c.steps) << c.name;
    EXPECT_EQ(looks[0].xscale, c.first) << c.name;
    const Look& l = looks.back();
    EXPECT_EQ(l.action, c.lets_go ? 0 : 6) << c.name;
    EXPECT_EQ(l.can_turn, c.count) << c.name;
    EXPECT_EQ(l.row.hspeed, c.hspeed) << c.name;
    EXPECT_EQ(l.xscale, c.xscale) << c.name;
    EXPECT_EQ(l.row.x, 104 + c.hspeed) << c.name;  // no shift when letting go
    EXPECT_EQ(l.can_hang, c.lets_go ? 2 : 1) << c.name;
    if (c.lets_go) {
      EXPECT_EQ(l.row.state, 2) << c.name;
      EXPECT_EQ(l.jumping, 2) << c.name;
      EXPECT_EQ(l.alarm2, 12) << c.name;
    }
  }
}

// A jump pushes away from the side faced, 8 pixels and 2 per step, and
// turns the hero; a jump in the step of a let-go starts from the facing the
// let-go has just set.
TEST(HeroClimbAlt, JumpOff) {
  struct Case {
    const char* name;
    double facing;
    size_t steps;
    double x, hspeed, xscale;
  };
  for (const Case& c : {Case{"facing right", 1, 1, 104 - 8 - 2, -2, -1}, Case{"facing left", -1, 1, 104 + 8 + 2, 2, 1},
                        Case{"with a let-go", -1, 20, 104 - 8 - 2, -2, -1}}) {
    Scene scene = Column(obj::obj_climb_alt, 48, 128);
    Climbing(scene, 6, 90, [&](CInstance* hero) { Set(hero, bv::image_xscale, c.facing); });
    scene.steps = int32_t(c.steps);
    if (c.steps > 1) HoldKeys(scene.keys, {kRight}, 1, c.steps);
    HoldKeys(scene.keys, {kJump}, c.steps, c.steps);
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), c.steps) << c.name;
    const Look& l = looks.back();
    EXPECT_EQ(l.action, 0) << c.name;
    EXPECT_EQ(l.row.x, c.x) << c.name;
    EXPECT_EQ(l.row.hspeed, c.hspeed) << c.name;
    EXPECT_EQ(l.row.vspeed, -3.75) << c.name;
    EXPECT_EQ(l.xscale, c.xscale) << c.name;
    EXPECT_EQ(l.jumping, 1) << c.name;
    EXPECT_EQ(l.can_hang, 2) << c.name;
    EXPECT_EQ(l.alarm2, 12) << c.name;
  }
}

// The ends of the object (rows 48 to 127): "up" stops with the origin row
// just above the top; "down" goes on until the origin row passes the lower
// end, then drops off with one 8-pixel shift and falls to the floor.
TEST(HeroClimbAlt, EndsOfTheObject) {
  {
    Scene scene = Column(obj::obj_climb_alt, 48, 128);
    Climbing(scene, 6, 60);
    scene.steps = 20;
    HoldKeys(scene.keys, {kUp}, 1, 20);
    const std::vector<Look> looks = Watch(scene);
    ASSERT_EQ(looks.size(), 20u);
    EXPECT_EQ(looks.back().row.y, 47);
    EXPECT_EQ(looks.back().action, 6);
  }
  Scene scene = Column(obj::obj_climb_alt, 48, 128);
  Climbing(scene, 6, 110);
  scene.steps = 60;
  HoldKeys(scene.keys, {kDown}, 1, 18);
  const std::vector<Look> looks = Watch(scene);
  ASSERT_EQ(looks.size(), 60u);
  size_t off = 0;
  while (off < looks.size() && looks[off].action == 6) ++off;
  ASSERT_LT(off, looks.size());
  EXPECT_EQ(off, 18u);  // the 19th step starts with the origin row at 128
  EXPECT_EQ(looks[off].row.state, 2);
  EXPECT_EQ(looks[off].jumping, 1);
  EXPECT_EQ(looks[off].can_hang, 2);
  for (size_t k = off; k < looks.size(); ++k) EXPECT_EQ(looks[k].row.x, 96) << k;
  EXPECT_EQ(looks.back().row.y, 144);
  EXPECT_EQ(looks.back().action, 0);
}

}  // namespace
}  // namespace hero_climb_test
}  // namespace hero_test
