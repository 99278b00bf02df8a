// The hero's sprite choice (tobbin_animations) and the dash gauge's decay,
// called on the hero inside a run of the real image: each case sets the
// hero's variables, runs the script once and reads sprite, speed, frame and
// mask.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "game/hero_support.h"
#include "game_constants.h"

namespace hero_test {
namespace hero_animation_test {
namespace {

using namespace game;

// Pose writes it before each run, so reading it back means the script assigned no speed. 0.77 has
// no exact binary form and speeds are kept in single precision, so it is compared with a
// tolerance.
constexpr double kKept = 0.77;  // an image speed no rule gives: "unchanged"

// The defaults describe a hero standing still, facing right, with no animation request, so a case
// names only the values it changes.
struct Hero {
  double state = 0, action = 0, style = 0, holding = 0, duck = 0, run = 0;
  double hspeed = 0, vspeed = 0, facing = 1, animation = 0, turn = 0;
  int32_t sprite = spr::spr_tobbin_stand;
  double frame = 0;
};

// The case tables fill this by position: sprite, mask, speed, then optionally frame. Leaving the
// frame out keeps -1, which Check skips.
struct Look {
  int32_t sprite, mask;
  double speed;
  double frame = -1;  // -1: not checked
};

// Writes each input again, even those at their defaults, because many cases run on the same hero
// and would otherwise inherit the previous case's results.
void Pose(CInstance* hero, const Hero& h) {
  const std::pair<int32_t, double> vars[] = {
      {iv::state, h.state}, {iv::action, h.action},   {iv::jump_style, h.style}, {iv::holding, h.holding},
      {iv::duck, h.duck},   {iv::run, h.run},         {iv::animation, h.animation}, {iv::turn, h.turn},
      {iv::skidnow, 0},
  };
  for (const auto& [slot, value] : vars) SetVar(hero, slot, value);
  Set(hero, bv::hspeed, h.hspeed);
  Set(hero, bv::vspeed, h.vspeed);
  Set(hero, bv::image_xscale, h.facing);
  Set(hero, bv::sprite_index, h.sprite);
  Set(hero, bv::image_index, h.frame);
  Set(hero, bv::image_speed, kKept);
  // With the mask cleared, a -1 read back shows that the script chose no mask.
  Set(hero, bv::mask_index, -1);
}

// Returns only the built-in drawing values. Script variables such as animation or skidnow must be
// read with Var before the next call, since Pose overwrites them.
Look Choose(CInstance* hero, const Hero& h) {
  Pose(hero, h);
  RunScript(code::tobbin_animations, hero);
  return {static_cast<int32_t>(Get(hero, bv::sprite_index)), static_cast<int32_t>(Get(hero, bv::mask_index)),
          Get(hero, bv::image_speed), Get(hero, bv::image_index)};
}

// Runs the body on the hero, high in an empty room, after the first step.
void OnHero(const std::function<void(CInstance* hero)>& body) {
  Scene scene;
  scene.hero_y = 60;
  scene.steps = 1;
  // A failed ASSERT inside the callback leaves only the callback, so this flag is what tells
  // OnHero that the body was reached and returned.
  bool ran = false;
  scene.after_step = [&](int32_t, CInstance* hero) {
    ASSERT_NE(hero, nullptr);
    body(hero);
    ran = true;
  };
  Play(scene);
  EXPECT_TRUE(ran);
}

struct Case {
  const char* what;
  Hero hero;
  Look look;
};

// Uses EXPECT throughout, so one failing case does not stop the rest of the table; c.what names
// the case in the message.
void Check(CInstance* hero, const Case& c) {
  const Look got = Choose(hero, c.hero);
  EXPECT_EQ(got.sprite, c.look.sprite) << c.what;
  EXPECT_EQ(got.mask, c.look.mask) << c.what;
  EXPECT_NEAR(got.speed, c.look.speed, 1e-6) << c.what;
  if (c.look.frame >= 0) {
    EXPECT_NEAR(got.frame, c.look.frame, 1e-6) << c.what;
  }
}

// Starts from the default Hero and returns the edited copy, which lets a table row set several
// fields inline.
Hero With(std::function<void(Hero&)> edit) {
  Hero h;
  edit(h);
  return h;
}

TEST(HeroAnimation, SelectionTable) {
  // kNone is the value Pose left in place, so rows using it expect a run that sets no mask at all.
  constexpr int32_t kBig = spr::spr_playermask_big, kSmall = spr::spr_playermask_small, kNone = -1;
  // In the air the jump frame follows vspeed: -0.5 gives 0, 0.5 gives 1 and 1 gives 2. Several
  // rows set competing inputs to fix the precedence: ducking wins over a request, a knock-back
  // style and the air state together, while a knock-back or cool slide cuts the un-ducking short.
  // Un-ducking runs the duck sprite backwards at -0.25; from frame 0.5 it has already reached the
  // standing sprite, still with the small mask.
  const Case cases[] = {
      {"standing", Hero{}, {spr::spr_tobbin_stand, kBig, kKept}},
      {"standing, carrying", With([](Hero& h) { h.holding = 1; }), {spr::spr_tobbin_stand_hold, kBig, kKept}},
      {"walking at 2", With([](Hero& h) { h.state = 1, h.hspeed = 2; }), {spr::spr_tobbin_walk, kBig, 0.25}},
      {"running at 3.75", With([](Hero& h) { h.state = 1, h.hspeed = 3.75, h.run = 1; }),
       {spr::spr_tobbin_run, kBig, 0.359375}},
      {"walking, carrying", With([](Hero& h) { h.state = 1, h.hspeed = 3, h.holding = 1; }),
       {spr::spr_tobbin_walk_hold, kBig, 0.3125}},
      {"moving against the facing", With([](Hero& h) { h.state = 1, h.hspeed = -1; }),
       {spr::spr_tobbin_skid, kBig, 0.25}},
      {"moving left facing left", With([](Hero& h) { h.state = 1, h.hspeed = -1, h.facing = -1; }),
       {spr::spr_tobbin_walk, kBig, 0.1875}},
      {"against the facing, carrying", With([](Hero& h) { h.state = 1, h.hspeed = -1, h.holding = 1; }),
       {spr::spr_tobbin_walk_hold, kBig, 0.1875}},
      {"state 1 with no speed", With([](Hero& h) { h.state = 1; }), {spr::spr_tobbin_walk, kBig, 0.125}},
      {"rising", With([](Hero& h) { h.state = 2, h.vspeed = -0.5; }), {spr::spr_tobbin_jump, kBig, kKept, 0}},
      {"level", With([](Hero& h) { h.state = 2, h.vspeed = 0.5; }), {spr::spr_tobbin_jump, kBig, kKept, 1}},
      {"falling", With([](Hero& h) { h.state = 2, h.vspeed = 1; }), {spr::spr_tobbin_jump, kBig, kKept, 2}},
      {"jumping at full run", With([](Hero& h) { h.state = 2, h.vspeed = -3, h.run = 1; }),
       {spr::spr_tobbin_run, kBig, kKept, 2}},
      {"style 6", With([](Hero& h) { h.state = 2, h.style = 6, h.vspeed = -1; }),
       {spr::spr_tobbin_jump, kBig, kKept, 0}},
      {"carrying in the air", With([](Hero& h) { h.state = 2, h.style = 99, h.vspeed = 2; }),
       {spr::spr_tobbin_jump_hold, kBig, kKept, 2}},
      {"knocked back", With([](Hero& h) { h.state = 2, h.style = 1; }), {spr::spr_tobbin_knockback, kBig, 0.5}},
      {"wall slide", With([](Hero& h) { h.state = 2, h.style = 2; }), {spr::spr_tobbin_wallslide, kBig, 0}},
      {"spin keeps the pose", With([](Hero& h) { h.state = 2, h.style = 3; }), {spr::spr_tobbin_stand, kBig, kKept}},
      {"roll forwards", With([](Hero& h) { h.state = 2, h.style = 4; }), {spr::spr_tobbin_roll, kBig, 0.25}},
      {"roll backwards", With([](Hero& h) { h.state = 2, h.style = 5; }), {spr::spr_tobbin_roll, kBig, -0.25}},
      {"style 98 keeps the pose", With([](Hero& h) { h.state = 2, h.style = 98; }),
       {spr::spr_tobbin_stand, kBig, kKept}},
      {"slide", With([](Hero& h) { h.action = 3; }), {spr::spr_tobbin_slide, kBig, 0.25}},
      {"cool slide", With([](Hero& h) { h.action = 4; }), {spr::spr_tobbin_coolslide, kSmall, 0.25}},
      {"ground pound wind-up", With([](Hero& h) { h.action = 1; }), {spr::spr_tobbin_groundpound, kBig, 0.5}},
      {"ground pound drop", With([](Hero& h) { h.action = 2; }), {spr::spr_tobbin_groundpound, kBig, 0, 9}},
      {"climbing keeps the pose", With([](Hero& h) { h.action = 5, h.sprite = spr::spr_tobbin_walk, h.frame = 3; }),
       {spr::spr_tobbin_walk, kBig, kKept, 3}},
      {"ducking", With([](Hero& h) { h.duck = 1, h.animation = 4, h.state = 2, h.style = 1; }),
       {spr::spr_tobbin_duck, kSmall, 0.25}},
      {"ducking, carrying", With([](Hero& h) { h.duck = 1, h.holding = 1; }), {spr::spr_tobbin_duck_hold, kSmall, 0.25}},
      {"ducked to the last frame", With([](Hero& h) { h.duck = 1, h.sprite = spr::spr_tobbin_duck, h.frame = 2; }),
       {spr::spr_tobbin_duck, kSmall, 0}},
      {"un-ducking", With([](Hero& h) { h.sprite = spr::spr_tobbin_duck, h.frame = 2; }),
       {spr::spr_tobbin_duck, kSmall, -0.25}},
      {"un-ducked", With([](Hero& h) { h.sprite = spr::spr_tobbin_duck_hold, h.frame = 0.5; }),
       {spr::spr_tobbin_stand, kSmall, -0.25, 0}},
      {"un-ducking into a knock-back",
       With([](Hero& h) { h.sprite = spr::spr_tobbin_duck, h.frame = 2, h.state = 2, h.style = 1; }),
       {spr::spr_tobbin_knockback, kBig, 0.5}},
      {"un-ducking into a cool slide", With([](Hero& h) { h.sprite = spr::spr_tobbin_duck, h.frame = 1, h.action = 4; }),
       {spr::spr_tobbin_coolslide, kSmall, 0.25}},
      {"request 1.25 is ignored", With([](Hero& h) { h.animation = 1.25, h.state = 1, h.hspeed = 2; }),
       {spr::spr_tobbin_stand, kNone, kKept}},
      {"request 11 is ignored", With([](Hero& h) { h.animation = 11; }), {spr::spr_tobbin_stand, kNone, kKept}},
  };
  OnHero([&](CInstance* hero) {
    for (const Case& c : cases) Check(hero, c);
  });
}

// The look-up plays once and stays on its last frame, then runs back.
TEST(HeroAnimation, LookUpAndBack) {
  // This needs real steps rather than single script calls, because the frame has to advance
  // between them.
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.steps = 20;
  // The key is held through step 10, and trace[k] is step k + 1. So trace[9] is the last held
  // step, trace[12] the third after release and trace[19] the tenth.
  HoldKeys(scene.keys, {kUp}, 1, 10);
  const std::vector<Row> trace = Play(scene);
  ASSERT_EQ(trace.size(), 20u);
  EXPECT_EQ(trace[0].sprite, spr::spr_tobbin_lookup);
  EXPECT_EQ(trace[9].sprite, spr::spr_tobbin_lookup);
  EXPECT_EQ(trace[12].sprite, spr::spr_tobbin_lookup);  // played back from its last frame
  EXPECT_EQ(trace[19].sprite, spr::spr_tobbin_stand);
}

// One-shot requests: the frame is kept across the change of sprite, so a
// kick asked for on a late walking frame ends at once; the turn frames by
// vertical speed; the level-clear pose ends on one of three held frames.
TEST(HeroAnimation, OneShotRequests) {
  OnHero([](CInstance* hero) {
    Hero takeoff;
    takeoff.animation = 1.5;
    Look got = Choose(hero, takeoff);
    EXPECT_EQ(got.sprite, spr::spr_tobbin_jump_start);
    EXPECT_EQ(got.speed, 0.25);
    // The request stays set after the run, so the pose is still being asked for on the next one.
    EXPECT_EQ(Var(hero, iv::animation), 1.5);

    // Frame 2.5 carries over from the walk and already counts as the end of the kick: the request
    // is cleared and no speed is assigned.
    Hero kick;
    kick.animation = 3;
    kick.sprite = spr::spr_tobbin_walk;
    kick.frame = 2.5;
    got = Choose(hero, kick);
    EXPECT_EQ(got.sprite, spr::spr_tobbin_kick);
    EXPECT_EQ(got.frame, 2.5);
    EXPECT_NEAR(got.speed, kKept, 1e-6);
    EXPECT_EQ(Var(hero, iv::animation), 0);
    EXPECT_EQ(got.mask, -1);  // one-shot poses leave the mask alone

    // The same kick from frame 1 is still under way, so it gets its speed and the request stays at
    // 3.
    kick.frame = 1;
    got = Choose(hero, kick);
    EXPECT_EQ(got.speed, 0.25);
    EXPECT_EQ(Var(hero, iv::animation), 3);

    struct Turn {
      double state, turn, vspeed;
      int32_t sprite;
      double frame;
    };
    // In the air, turn 1 adds 3 to the frame plain jumping would show: -0.5 gives 3, 0.99 gives 4
    // and 1 gives 5. With turn 0 a rise gives frame 0. On the ground the sprite is the other turn
    // pose.
    for (const Turn& t : {Turn{2, 1, -0.5, spr::spr_tobbin_jump_turn, 3}, Turn{2, 1, 1, spr::spr_tobbin_jump_turn, 5},
                          Turn{2, 1, 0.99, spr::spr_tobbin_jump_turn, 4}, Turn{2, 0, -3, spr::spr_tobbin_jump_turn, 0},
                          Turn{0, 1, 0, spr::spr_tobbin_turn, 0}}) {
      Hero h;
      h.animation = 2;
      h.state = t.state;
      h.turn = t.turn;
      h.vspeed = t.vspeed;
      got = Choose(hero, h);
      EXPECT_EQ(got.sprite, t.sprite) << t.vspeed;
      EXPECT_EQ(got.frame, t.frame) << t.vspeed;
      EXPECT_EQ(got.speed, 0) << t.vspeed;
      EXPECT_EQ(Var(hero, iv::animation), 2);
    }

    // The jump movement raises this request near the top of a style 5 jump: at a vspeed of -0.4,
    // but not yet at -0.6.
    Hero top;
    top.animation = 5;
    got = Choose(hero, top);
    EXPECT_EQ(got.sprite, spr::spr_tobbin_groundpound);
    EXPECT_EQ(got.frame, 0);

    // Request 7, late in the star sprite, replaces itself with 8, 9 or 10. Any of them is accepted
    // here.
    Hero clear;
    clear.animation = 7;
    clear.sprite = spr::spr_tobbin_star;
    clear.frame = 7;
    got = Choose(hero, clear);
    const double picked = Var(hero, iv::animation);
    EXPECT_TRUE(picked == 8 || picked == 9 || picked == 10) << picked;
    // Each follow-up request is set directly, so the checks do not depend on which one was picked.
    // The frame is the request minus 8, and the request stays set.
    for (const auto& [request, frame] : {std::pair{8.0, 0.0}, {9.0, 1.0}, {10.0, 2.0}}) {
      Hero h;
      h.animation = request;
      got = Choose(hero, h);
      EXPECT_EQ(got.sprite, spr::spr_tobbin_roshambo);
      EXPECT_EQ(got.frame, frame);
      EXPECT_EQ(Var(hero, iv::animation), request);
    }
  });
}

// The skid flag and sound follow the skid sprite through player_skid, and a
// request that selects nothing leaves the flag as it was.
TEST(HeroAnimation, SkidFlag) {
  OnHero([](CInstance* hero) {
    // Speed -1 against the default facing of 1 is what selects the skid sprite.
    Hero skid;
    skid.state = 1;
    skid.hspeed = -1;
    Choose(hero, skid);
    EXPECT_EQ(Var(hero, iv::skidnow), 1);
    EXPECT_TRUE(SoundPlaying(hero, "skid"));
    Hero ignored = skid;
    ignored.animation = 1.25;
    // Pose and RunScript are called separately because Pose sets skidnow to 0; the flag has to be
    // raised after it and before the script, which Choose leaves no room for.
    Pose(hero, ignored);
    SetVar(hero, iv::skidnow, 1);
    RunScript(code::tobbin_animations, hero);
    EXPECT_EQ(Var(hero, iv::skidnow), 1);
    // Moving along the facing selects the walk, which lowers the raised flag.
    Hero walk;
    walk.state = 1;
    walk.hspeed = 1;
    Pose(hero, walk);
    SetVar(hero, iv::skidnow, 1);
    RunScript(code::tobbin_animations, hero);
    EXPECT_EQ(Var(hero, iv::skidnow), 0);
  });
}

TEST(HeroDashGauge, Decay) {
  OnHero([](CInstance* hero) {
    // The script takes off a whole 1 with no stop at 0, so 0.5 becomes -0.5. A gauge of 0 or
    // 0.000001 counts as empty and is left as it is.
    for (const auto& [gauge, after] : {std::pair{0.0, 0.0}, {0.5, -0.5}, {96.0, 95.0}, {0.000001, 0.000001}}) {
      SetVar(hero, iv::dashgauge, gauge);
      // Raised again for each gauge value, since the script clears it even when the gauge is
      // empty.
      SetVar(hero, iv::run, 1);
      RunScript(code::decrement_dashgauge, hero);
      EXPECT_EQ(Var(hero, iv::run), 0) << gauge;
      EXPECT_DOUBLE_EQ(Var(hero, iv::dashgauge), after) << gauge;
    }
  });
}

}  // namespace
}  // namespace hero_animation_test
}  // namespace hero_test
