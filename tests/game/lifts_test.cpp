// The platforms that give way and the balance platform, in rooms the tests
// build on the real image with the hero and recorded keys: the crumbling
// lifts' timer, shaking, drop, hold and regrowth, two lifts side by side,
// the falling platform's start, fall and fresh copy, the balance
// platform's turning, decay, reset and latch, the sub-platform's landings
// and carry, a level folder that places them, and a picture of a tilted
// balance platform against its kept reference.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdlib>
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
#include "support/surface_picture.h"

namespace hero_test {
namespace lifts_test {
namespace {

namespace obj = game::obj;
namespace bv = game::bv;
namespace iv = game::iv;

CInstance* Make(double x, double y, int32_t object) {
  CInstance* made = Instance_FindById(Direct_InstanceCreate(float(x), float(y), object));
  EXPECT_NE(made, nullptr) << object;
  return made;
}
CInstance* First(int32_t object) {
  const std::vector<CInstance*> found = Instances(object);
  return found.empty() ? nullptr : found.front();
}
double RoomHeight(CInstance* any) { return Get(any, bv::room_height); }
// An instance by its id while it lives (not yet destroyed).
CInstance* Live(int32_t id) {
  CInstance* found = Instance_FindById(id);
  return found != nullptr && found->m_marked == 0 ? found : nullptr;
}

// The hero lands on what stands under x from a few pixels above it.
constexpr double kAbove = 140;

// ---------------------------------------------------------------- lifts

struct LiftRow {
  double y, vspeed, gravity, shake;
  int32_t alarm;
  bool exists;
};
LiftRow Read(CInstance* lift) {
  if (lift == nullptr) return {0, 0, 0, 0, 0, false};
  return {lift->y, lift->vspeed, lift->gravity, Var(lift, iv::shake), lift->GetAlarm(0), true};
}

// Whether the hero's box overlaps the lift's columns while he is on the
// ground at its top: the hero stands on it.
bool Standing(CInstance* hero, CInstance* lift) {
  const double left = Get(hero, bv::bbox_left), right = Get(hero, bv::bbox_right);
  const double bottom = Get(hero, bv::bbox_bottom);
  return right >= Get(lift, bv::bbox_left) && left <= Get(lift, bv::bbox_right) && Var(hero, iv::state) < 2 &&
         bottom >= lift->y - 1 && bottom <= lift->y;
}

// A three-wide lift between two ledges: the hero stands on it, walks off
// to the right and back. While he stands on it it shakes and its timer
// runs; every end step he is off it stops shaking and the timer is 30
// again, so it drops only 30 steps after his last return.
TEST(Lifts, TheTimerRestartsWhenTheHeroStepsOff) {
  Scene scene;
  scene.pieces = Floor(16, 96, 161);
  for (const Piece& p : Floor(144, 320, 161)) scene.pieces.push_back(p);
  scene.hero_x = 136;
  scene.hero_y = kAbove;
  HoldKeys(scene.keys, {kRight}, 10, 25);
  HoldKeys(scene.keys, {kLeft}, 36, 50);
  scene.steps = 140;
  int32_t lift_id = 0;
  scene.prepare = [&](CInstance*) { lift_id = Make(96, 160, obj::obj_donut_triple)->id; };
  int32_t on_run = 0, longest_before_drop = 0, drop_step = 0, offs = 0;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    CInstance* lift = Live(lift_id);
    if (drop_step != 0 || hero == nullptr || lift == nullptr) return;
    const LiftRow r = Read(lift);
    if (r.gravity > 0) {
      drop_step = step;
      return;
    }
    if (Standing(hero, lift)) {
      ++on_run;
      longest_before_drop = std::max(longest_before_drop, on_run);
      EXPECT_EQ(r.shake, 1) << "step " << step;
      EXPECT_EQ(r.alarm, 30 - on_run) << "step " << step;
    } else {
      if (on_run > 0) ++offs;
      on_run = 0;
      EXPECT_EQ(r.shake, 0) << "step " << step;
      EXPECT_EQ(r.alarm, 30) << "step " << step;
      EXPECT_EQ(r.vspeed, 0) << "step " << step;
    }
  };
  Play(scene);
  EXPECT_GE(offs, 1) << "the hero stepped off once";
  EXPECT_GT(drop_step, 0) << "the lift dropped";
  EXPECT_EQ(on_run, 29) << "it dropped in the step after 29 end steps with the hero on it";
}

// A hero in the air over a lift or a falling platform, jumping from it or
// rising through it from below, neither shakes the lift nor starts its
// timer, nor starts the falling platform.
TEST(Lifts, AnAirborneHeroStartsNothing) {
  struct Case {
    const char* name;
    int32_t object;
    double platform_y, hero_y;
  };
  const Case cases[] = {
      {"jumping off a lift", obj::obj_donut, 160, 145},
      {"rising through a lift", obj::obj_donut, 112, 144},
      {"jumping off a falling platform", obj::obj_platform_falling, 160, 145},
      {"rising through a falling platform", obj::obj_platform_falling, 112, 144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.pieces = Floor(0, 96, 160);
    for (const Piece& p : Floor(144, 320, 160)) scene.pieces.push_back(p);
    if (c.platform_y < 160)
      for (const Piece& p : Floor(96, 144, 160)) scene.pieces.push_back(p);
    scene.hero_x = 104;
    scene.hero_y = c.hero_y;
    HoldKeys(scene.keys, {kJump}, 1, 12);
    scene.steps = 24;
    int32_t platform_id = 0;
    scene.prepare = [&](CInstance*) { platform_id = Make(96, c.platform_y, c.object)->id; };
    int32_t airborne = 0;
    scene.after_step = [&](int32_t step, CInstance* hero) {
      CInstance* platform = Live(platform_id);
      if (hero == nullptr || platform == nullptr || Var(hero, iv::state) < 2) return;
      ++airborne;
      EXPECT_EQ(platform->vspeed, 0) << "step " << step;
      if (c.object == obj::obj_donut) {
        EXPECT_EQ(Var(platform, iv::shake), 0) << "step " << step;
        EXPECT_EQ(platform->GetAlarm(0), 30) << "step " << step;
      }
    };
    Play(scene);
    EXPECT_GT(airborne, 8);
  }
}

// The hero lands on a lift and stays: 30 steps on, the lift drops with
// gravity 0.1 up to 2.1 pixels a step and keeps him on its top all the way
// down (put at ceil(top - 15) whenever his own fall has him on the ground);
// with a ledge beside it the hero walks off and stays on the ledge.
TEST(Lifts, ADroppingLiftHoldsTheHeroUnlessHeWalksOntoTerrain) {
  for (const bool walk_off : {false, true}) {
    SCOPED_TRACE(walk_off ? "walking off" : "riding down");
    Scene scene;
    scene.pieces = Floor(112, 320, 161);
    scene.hero_x = 104;
    scene.hero_y = kAbove;
    scene.steps = 90;
    if (walk_off) HoldKeys(scene.keys, {kRight}, 40, 60);
    int32_t lift_id = 0;
    scene.prepare = [&](CInstance*) { lift_id = Make(96, 160, obj::obj_donut)->id; };
    std::vector<double> ys;
    int32_t held = 0, drop_step = 0;
    scene.after_step = [&](int32_t step, CInstance* hero) {
      CInstance* lift = Live(lift_id);
      if (lift == nullptr || hero == nullptr) return;
      if (lift->gravity > 0 && drop_step == 0) drop_step = step;
      if (drop_step == 0) return;
      ys.push_back(lift->y);
      if (walk_off) {
        if (Get(hero, bv::bbox_left) > 111) {
          EXPECT_EQ(Get(hero, bv::y), 145) << "step " << step;
        }
      } else {
        // Held at ceil(top - 15), or landed by his own fall a row above.
        const double gap = std::ceil(lift->y - 15) - Get(hero, bv::y);
        EXPECT_TRUE(gap == 0 || gap == 1) << "step " << step << " gap " << gap;
        held += gap == 0;
      }
    };
    Play(scene);
    ASSERT_GT(drop_step, 30);
    ASSERT_GT(ys.size(), 40u);
    // Gravity adds 0.1 a step; from the 20th step the end step's cap of 2
    // leaves 2.1 a step after the motion.
    EXPECT_NEAR(ys[0] - 160, 0.1, 1e-4);
    EXPECT_NEAR(ys[1] - ys[0], 0.2, 1e-4);
    for (size_t k = 21; k < ys.size(); ++k) EXPECT_NEAR(ys[k] - ys[k - 1], 2.1, 1e-4) << k;
    if (!walk_off) {
      EXPECT_GT(held, 10);
    }
  }
}

// A lift leaving the room below room_height + 32 gives way to a
// placeholder at the centre of its start; 180 steps later its picture
// grows by 0.05 a step and after 20 drawn sizes the lift is back at its
// start, 200 steps after it crossed the line. The three-wide lift comes
// back as itself through its own picture; a placeholder put in the room
// brings a one-wide lift at its place less (8, 8).
TEST(Lifts, AFallenLiftRegrowsAtItsStart) {
  struct Case {
    const char* name;
    int32_t object;       // the lift, or the placeholder itself
    double x, y;          // where it is put
    double ticker_x, ticker_y;
    int32_t sprite;       // the placeholder's picture
    int32_t back;         // what comes back
    double back_x, back_y;
  };
  const Case cases[] = {
      {"one-wide", obj::obj_donut, 96, 160, 104, 168, game::spr::spr_donut_appear, obj::obj_donut, 96, 160},
      {"three-wide", obj::obj_donut_triple, 96, 160, 120, 168, game::spr::spr_donut_triple_appear,
       obj::obj_donut_triple, 96, 160},
      {"placed placeholder", obj::obj_donut_ticker, 200, 100, 200, 100, game::spr::spr_donut_appear, obj::obj_donut,
       192, 92},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.pieces = Floor(0, 400, 160 + 64);
    scene.hero_x = 300;
    scene.hero_y = 144 + 64;
    scene.steps = 480;
    int32_t crossed = 0;
    scene.prepare = [&](CInstance*) {
      CInstance* made = Make(c.x, c.y, c.object);
      // Dropping already, with nobody on it.
      if (c.object != obj::obj_donut_ticker) {
        made->gravity = 0.1f;
        made->SetVSpeed(0.1f);
      } else {
        crossed = 0;  // made before step 1
      }
    };
    int32_t back_step = 0;
    std::vector<double> scales;
    scene.after_step = [&](int32_t step, CInstance*) {
      CInstance* ticker = First(obj::obj_donut_ticker);
      if (crossed == 0 && ticker != nullptr && c.object != obj::obj_donut_ticker) {
        crossed = step;
        EXPECT_EQ(First(c.object), nullptr) << "the lift is gone";
      }
      if (ticker != nullptr) {
        EXPECT_EQ(ticker->x, c.ticker_x);
        EXPECT_EQ(ticker->y, c.ticker_y);
        EXPECT_EQ(ticker->sprite_index, c.sprite);
        if (Var(ticker, iv::scale) > 0) scales.push_back(Var(ticker, iv::scale));
      }
      CInstance* back = First(c.back);
      if (back_step == 0 && back != nullptr && back->vspeed == 0) {
        back_step = step;
        EXPECT_EQ(back->x, c.back_x);
        EXPECT_EQ(back->y, c.back_y);
        EXPECT_EQ(ticker, nullptr) << "the placeholder went with it";
      }
    };
    Play(scene);
    if (c.object != obj::obj_donut_ticker) {
      ASSERT_GT(crossed, 0);
    }
    ASSERT_GT(back_step, 0);
    EXPECT_EQ(back_step - crossed, 200);
    ASSERT_EQ(scales.size(), 20u) << "twenty sizes drawn";
    EXPECT_NEAR(scales.front(), 0.05, 1e-9);
    EXPECT_NEAR(scales.back(), 1.0, 1e-9);
  }
}

// Two one-wide lifts dropping side by side under the hero: the one that
// finds the other under his feet holds him only when the other is level
// with it or lower and came later. Level, the earlier one holds him; with
// the earlier one higher it holds him; with the later one higher neither
// does, and he only lands on them by his own fall, a row above where a
// lift would put him.
TEST(Lifts, TwoLiftsSideBySideHoldTheHeroByPrecedence) {
  struct Case {
    const char* name;
    double right_lower;  // pixels the right lift is put below the left once both drop
    bool left_first;
    bool held;
  };
  const Case cases[] = {
      {"level", 0, true, true},
      {"the earlier one higher", 1, true, true},
      {"the later one higher", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.hero_x = 112;
    scene.hero_y = kAbove;
    scene.steps = 80;
    int32_t left_id = 0, right_id = 0;
    scene.prepare = [&](CInstance*) {
      if (c.left_first) {
        left_id = Make(96, 160, obj::obj_donut)->id;
        right_id = Make(112, 160, obj::obj_donut)->id;
      } else {
        right_id = Make(112, 160, obj::obj_donut)->id;
        left_id = Make(96, 160, obj::obj_donut)->id;
      }
    };
    int32_t falling = 0, held = 0;
    bool shifted = false;
    scene.after_step = [&](int32_t, CInstance* hero) {
      CInstance *left = Live(left_id), *right = Live(right_id);
      if (hero == nullptr || left == nullptr || right == nullptr || left->gravity == 0) return;
      EXPECT_GT(right->gravity, 0) << "both dropped together";
      if (!shifted) {
        right->SetPosition(right->x, right->y + float(c.right_lower));
        shifted = true;
        return;
      }
      if (left->vspeed < 1) return;
      ++falling;
      if (Get(hero, bv::y) == std::ceil(left->y - 15)) ++held;
    };
    Play(scene);
    ASSERT_GT(falling, 20);
    if (c.held) {
      EXPECT_GT(held, 0);
    } else {
      EXPECT_EQ(held, 0);
    }
  }
}

// ---------------------------------------------------- falling platform

// The hero lands on a falling platform: it sinks at 0.25 a step through
// 15 end steps, then falls with gravity 0.125 up to 2.625 pixels a step,
// also after the hero has jumped off; far below the room a fresh copy
// rests at its start at once, even with the hero standing there.
TEST(FallingPlatform, SinksThenFallsAndComesBackAtOnce) {
  Scene scene;
  scene.pieces = Floor(0, 96, 161);
  for (const Piece& p : Floor(144, 400, 161)) scene.pieces.push_back(p);
  scene.hero_x = 120;
  scene.hero_y = kAbove;
  // Off to the right onto the ledge, then back over the start.
  HoldKeys(scene.keys, {kJump}, 30, 40);
  HoldKeys(scene.keys, {kRight}, 30, 44);
  scene.steps = 330;
  int32_t platform_id = 0;
  scene.prepare = [&](CInstance*) { platform_id = Make(96, 160, obj::obj_platform_falling)->id; };
  std::vector<double> speeds, ys;
  int32_t copy_step = 0, gone_step = 0;
  double limit = 0;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (limit == 0 && hero != nullptr) limit = RoomHeight(hero) + 512;
    if (gone_step == 0) {
      CInstance* platform = Live(platform_id);
      if (platform == nullptr) {
        gone_step = step;
        for (CInstance* p : Instances(obj::obj_platform_falling))
          if (p->id != platform_id && p->m_marked == 0) {
            copy_step = step;
            EXPECT_EQ(p->x, 96);
            EXPECT_EQ(p->y, 160);
            EXPECT_EQ(p->vspeed, 0);
          }
        return;
      }
      if (platform->vspeed > 0) {
        speeds.push_back(platform->vspeed);
        ys.push_back(platform->y);
      }
    }
  };
  Play(scene);
  ASSERT_GT(speeds.size(), 40u);
  for (size_t k = 0; k < 15; ++k) EXPECT_EQ(speeds[k], 0.25f) << k;
  EXPECT_EQ(speeds[15], 0.375f);
  for (size_t k = 1; k < 14; ++k) EXPECT_NEAR(ys[k] - ys[k - 1], 0.25, 1e-4) << k;
  for (size_t k = 40; k < ys.size(); ++k) EXPECT_NEAR(ys[k] - ys[k - 1], 2.625, 1e-4) << k;
  EXPECT_GT(ys.back(), limit - 3) << "it fell until the line";
  EXPECT_GT(gone_step, 0);
  EXPECT_EQ(copy_step, gone_step);
}

// A fresh copy appears even where the hero stands.
TEST(FallingPlatform, TheCopyAppearsUnderTheHero) {
  Scene scene;
  scene.pieces = Floor(0, 400, 161);
  scene.hero_x = 120;
  scene.hero_y = 145;
  scene.steps = 3;
  scene.prepare = [&](CInstance* hero) {
    CInstance* p = Make(96, 160, obj::obj_platform_falling);
    // Its start where the hero stands, itself just past the line.
    p->SetPosition(96, float(RoomHeight(hero) + 513));
    p->SetVSpeed(2.5f);
  };
  int32_t copies = 0;
  scene.after_step = [&](int32_t step, CInstance*) {
    if (step != 1) return;
    for (CInstance* p : Instances(obj::obj_platform_falling))
      if (p->m_marked == 0) {
        ++copies;
        EXPECT_EQ(p->y, 160);
      }
  };
  Play(scene);
  EXPECT_EQ(copies, 1);
}

// ------------------------------------------------------ balance platform

// The pivot's cell at (192, 176): the pivot at (200, 184), the platform's
// top 98 pixels above it.
constexpr double kCellX = 192, kCellY = 176, kPivotX = 200, kPivotY = 184;
constexpr double kPlatformTop = kPivotY - 80 - 18;

struct Balance {
  CInstance* pivot = nullptr;
  CInstance* platform = nullptr;
};
// The hero on a ledge far from the balance platform.
Scene HeroAway() {
  Scene scene;
  scene.hero_x = 40;
  scene.hero_y = 144;
  scene.pieces = Floor(0, 96, 160);
  return scene;
}

Balance MakeBalance() {
  Balance b;
  b.pivot = Make(kCellX, kCellY, obj::obj_platform_balance);
  b.platform = Instance_FindById(static_cast<int32_t>(Var(b.pivot, iv::platform)));
  EXPECT_NE(b.platform, nullptr);
  return b;
}

// Create: the cell solid, the pivot at its centre, upright and still, the
// platform its own; after a frame the platform sits on the chain's end and
// has no speed, so it carries nothing.
TEST(BalancePlatform, StandsUprightAndStillWithoutTheHero) {
  Scene scene = HeroAway();
  scene.steps = 30;
  Balance b;
  scene.prepare = [&](CInstance*) { b = MakeBalance(); };
  scene.after_step = [&](int32_t step, CInstance*) {
    EXPECT_EQ(b.pivot->x, kPivotX);
    EXPECT_EQ(b.pivot->y, kPivotY);
    EXPECT_EQ(b.pivot->direction, 90);
    EXPECT_EQ(Var(b.pivot, iv::dirspd), 0);
    EXPECT_EQ(Var(b.platform, iv::creator), b.pivot->id);
    EXPECT_EQ(Var(b.platform, iv::passenger), 0);
    EXPECT_NEAR(b.platform->x, kPivotX, 1e-4) << "step " << step;
    EXPECT_NEAR(b.platform->y, kPlatformTop, 1e-4) << "step " << step;
    EXPECT_NEAR(b.platform->hspeed, 0, 1e-4) << "step " << step;
    EXPECT_NEAR(b.platform->vspeed, 0, 1e-4) << "step " << step;
  };
  bool solid = false;
  auto check = scene.after_step;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    check(step, hero);
    for (CInstance* s : Instances(obj::obj_solid)) solid |= s->x == kCellX && s->y == kCellY;
  };
  Play(scene);
  EXPECT_TRUE(solid) << "the pivot's cell is a solid block";
}

// The hero landing left of the middle or on it turns the pivot a degree
// at once, right of it not; the first ridden step pushes it right in
// every case, and the turning grows by 0.03 a step while he stays.
TEST(BalancePlatform, TheFirstPushByTheLandingSide) {
  struct Case {
    const char* name;
    double hero_dx;
    double landing_direction;
  };
  const Case cases[] = {{"left half", -20, 89}, {"middle", 0, 89}, {"right half", 20, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.hero_x = kPivotX + c.hero_dx;
    scene.hero_y = kPlatformTop - 20;
    scene.steps = 40;
    Balance b;
    scene.prepare = [&](CInstance*) { b = MakeBalance(); };
    int32_t landed = 0;
    double before = 0;
    std::vector<double> speeds;
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (landed == 0 && Var(b.platform, iv::passenger) > 0.5) {
        landed = step;
        // On its top, at the whole row its box had at the landing.
        EXPECT_EQ(Get(hero, bv::y), std::floor(Get(hero, bv::y)));
        EXPECT_NEAR(Get(hero, bv::y), b.platform->y - 15, 0.5);
        // The pivot's step of this frame ran before the landing.
        EXPECT_NEAR(b.pivot->direction, c.landing_direction, 1e-4);
        before = Var(b.pivot, iv::dirspd);
        return;
      }
      if (landed != 0 && step <= landed + 5) speeds.push_back(Var(b.pivot, iv::dirspd));
    };
    Play(scene);
    ASSERT_GT(landed, 0);
    EXPECT_EQ(before, 0);
    ASSERT_EQ(speeds.size(), 5u);
    for (size_t k = 0; k < speeds.size(); ++k) EXPECT_NEAR(speeds[k], -0.03 * double(k + 1), 1e-9) << k;
  }
}

// After the hero jumps off, the turning falls by 0.03 a step and stops in
// |dirspd| / 0.03 steps; the chain keeps its angle until the pivot is more
// than 160 pixels outside the view, when it stands upright at once.
TEST(BalancePlatform, DecaysToRestAndIsResetFarOutsideTheView) {
  Scene scene;
  scene.hero_x = kPivotX - 10;
  scene.hero_y = kPlatformTop - 20;
  // Off to the left for good after a ride of about 20 steps, while the
  // platform swings right.
  HoldKeys(scene.keys, {kJump}, 25, 30);
  HoldKeys(scene.keys, {kLeft}, 25, 70);
  scene.steps = 100;
  Balance b;
  scene.prepare = [&](CInstance*) { b = MakeBalance(); };
  int32_t off = 0, still = 0;
  double speed_at_off = 0, angle = 0;
  scene.after_step = [&](int32_t step, CInstance*) {
    const double speed = Var(b.pivot, iv::dirspd);
    const bool ridden = Var(b.platform, iv::passenger) > 0.5;
    if (off == 0 && step > 20 && !ridden) {
      off = step;
      speed_at_off = speed;
    }
    if (off != 0) {
      EXPECT_FALSE(ridden) << "step " << step;
    }
    if (off != 0 && still == 0 && speed == 0) {
      still = step;
      angle = b.pivot->direction;
    }
    if (still != 0 && step < 90) {
      EXPECT_EQ(b.pivot->direction, angle) << "kept at step " << step;
    }
    // Far outside the view from step 90 on.
    if (step == 89) game::WriteBuiltin(b.pivot, bv::view_xview, 0, kPivotX + 200);
    if (step >= 90) {
      EXPECT_EQ(b.pivot->direction, 90) << "step " << step;
      EXPECT_EQ(Var(b.pivot, iv::dirspd), 0);
    }
  };
  Play(scene);
  ASSERT_GT(off, 0);
  ASSERT_LT(speed_at_off, -0.1);
  ASSERT_GT(still, 0);
  EXPECT_NEAR(double(still - off), std::fabs(speed_at_off) / 0.03, 1.0);
  EXPECT_LT(angle, 85);
}

// Pushed past 3 degrees a step by a rider, the turning drops to two thirds
// (3.03 becomes 2.02); the latch set while the platform hung below the
// pivot stays set once it is back above, until the reset.
TEST(BalancePlatform, TheSpeedLimitAndTheLatch) {
  {
    SCOPED_TRACE("3.03 becomes 2.02");
    Scene scene;
    scene.hero_x = kPivotX + 10;
    scene.hero_y = kPlatformTop - 20;
    scene.steps = 30;
    Balance b;
    scene.prepare = [&](CInstance*) { b = MakeBalance(); };
    int32_t set_at = 0;
    double got = 0;
    scene.after_step = [&](int32_t step, CInstance*) {
      if (set_at == 0 && step > 10 && Var(b.platform, iv::passenger) > 0.5) {
        set_at = step;
        // Leaning right of the pivot, turning right fast.
        b.pivot->SetDirection(80);
        SetVar(b.pivot, iv::dirspd, -3.0);
      } else if (set_at != 0 && step == set_at + 1) {
        got = Var(b.pivot, iv::dirspd);
      }
    };
    Play(scene);
    ASSERT_GT(set_at, 0);
    EXPECT_NEAR(got, -2.02, 1e-9);
  }
  {
    SCOPED_TRACE("the latch");
    Scene scene = HeroAway();
    scene.steps = 12;
    Balance b;
    scene.prepare = [&](CInstance*) { b = MakeBalance(); };
    std::vector<double> latch;
    scene.after_step = [&](int32_t step, CInstance*) {
      if (step == 2) b.pivot->SetDirection(270);  // hanging under the pivot
      if (step == 5) b.pivot->SetDirection(90);   // back above it
      if (step == 9) game::WriteBuiltin(b.pivot, bv::view_xview, 0, kPivotX + 200);
      latch.push_back(Var(b.pivot, iv::over_y));
    };
    Play(scene);
    const std::vector<double> want = {0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(latch, want);
  }
}

// The sub-platform: a hero jumping up through it is not caught; a solid
// at the hero's side on the way the platform moves keeps him in place
// (still standing on it); a platform on its own carries him and changes
// nothing else.
TEST(BalancePlatform, TheSubPlatformCatchesAndCarries) {
  {
    SCOPED_TRACE("rising through");
    Scene scene;
    scene.pieces = Floor(0, 400, 160);
    scene.hero_x = 150;
    scene.hero_y = 144;
    HoldKeys(scene.keys, {kJump}, 2, 20);
    scene.steps = 30;
    CInstance* platform = nullptr;
    scene.prepare = [&](CInstance*) { platform = Make(150, 110, obj::obj_balanceplat); };
    int32_t rising = 0;
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (Get(hero, bv::vspeed) >= 0) return;
      ++rising;
      EXPECT_EQ(Var(platform, iv::passenger), 0) << "step " << step;
    };
    Play(scene);
    EXPECT_GT(rising, 5);
  }
  struct Case {
    const char* name;
    double hspeed;
    bool wall;
  };
  const Case cases[] = {
      {"on its own, moving right", 1, false},
      {"on its own, moving left", -1, false},
      {"a solid on the right", 1, true},
      {"a solid on the left", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.hero_x = 150;
    scene.hero_y = 90;
    scene.steps = 40;
    CInstance* platform = nullptr;
    CInstance* other_pivot = nullptr;
    scene.prepare = [&](CInstance*) {
      platform = Make(150, 110, obj::obj_balanceplat);
      // A pivot elsewhere that the lone platform must leave alone.
      other_pivot = Make(320, 176, obj::obj_platform_balance);
      if (c.wall) {
        // A column beside the hero's box, above the platform's top.
        const double wx = c.hspeed > 0 ? 155 : 129;
        for (double y = 62; y < 104; y += 16) Make(wx, y, obj::obj_solid);
      }
    };
    int32_t standing = 0;
    double x_at_stand = 0, platform_x_at_stand = 0, final_x = 0, final_platform_x = 0;
    double creator = 0, pivot_direction = 0;
    scene.after_step = [&](int32_t step, CInstance* hero) {
      creator = Var(platform, iv::creator);
      pivot_direction = other_pivot->direction;
      if (standing == 0 && Var(platform, iv::passenger) > 0.5) {
        platform->SetHSpeed(float(c.hspeed));
        x_at_stand = Get(hero, bv::x);
        platform_x_at_stand = platform->x;
      }
      if (Var(platform, iv::passenger) > 0.5) {
        ++standing;
        EXPECT_EQ(Get(hero, bv::y), platform->y - 15) << "step " << step;
      }
      final_x = Get(hero, bv::x);
      final_platform_x = platform->x;
    };
    Play(scene);
    ASSERT_GT(standing, 20);
    EXPECT_EQ(creator, -1);
    EXPECT_EQ(pivot_direction, 90) << "a lone platform turns no pivot";
    const double moved = final_platform_x - platform_x_at_stand;
    EXPECT_NEAR(std::fabs(moved), standing - 1, 1.0);
    if (c.wall)
      EXPECT_NEAR(final_x, x_at_stand, 1.0) << "held back by the solid";
    else
      EXPECT_NEAR(final_x - x_at_stand, moved, 1e-3) << "carried";
  }
}

// ------------------------------------------------------------ a picture

constexpr int32_t kFrameW = 320, kFrameH = 200;

std::vector<uint32_t> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(PNG_IMAGE_SIZE(image) / 4);
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok ? pixels : std::vector<uint32_t>{};
}
void WritePng(const std::string& path, const std::vector<uint32_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kFrameW;
  image.height = kFrameH;
  image.format = PNG_FORMAT_BGRA;
  png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
}
int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > 2) return false;
  return true;
}

// VD_LIFTS_REFERENCE_OUT=DIR writes the picture (to renew the reference
// after a deliberate change).
TEST(BalancePlatform, ATiltedPlatformWithItsChainAgainstItsReference) {
  Scene scene = HeroAway();
  scene.steps = 3;
  Balance b;
  scene.prepare = [&](CInstance*) { b = MakeBalance(); };
  std::vector<uint32_t> frame;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (step == 1) b.pivot->SetDirection(60);
    if (step != 3) return;
    // The room's top-left corner: the chain and the platform at its end,
    // drawn as the draw pass does.
    frame = test_support::SurfacePicture(hero, kFrameW, kFrameH, [&] {
      vdl_Object_obj_platform_balance_Draw_0(b.pivot, b.pivot);
      Builtin(b.platform, "draw_self", {});
    });
  };
  Play(scene);
  ASSERT_EQ(frame.size(), size_t(kFrameW) * kFrameH);
  // The platform's middle at the chain's end (80 pixels out at 60 degrees)
  // less 18, the link nearest the pivot 16 pixels out.
  const double px = kPivotX + 40, py = kPivotY - 80 * std::sin(M_PI / 3) - 18;
  auto at = [&](double x, double y) { return frame[size_t(std::lround(y)) * kFrameW + size_t(std::lround(x))]; };
  EXPECT_FALSE(Near(at(px, py + 3), 0xFF000000)) << "the platform";
  EXPECT_FALSE(Near(at(kPivotX + 8 - 3, kPivotY - 13.86), 0xFF000000)) << "the first link";
  EXPECT_TRUE(Near(at(5, 150), 0xFF000000)) << "nothing else";
  if (const char* out = std::getenv("VD_LIFTS_REFERENCE_OUT")) WritePng(std::string(out) + "/balance.png", frame);
  const std::vector<uint32_t> reference = ReadPng(std::string(VD_LIFTS_REFERENCES) + "/balance.png");
  ASSERT_EQ(reference.size(), frame.size());
  int differing = 0;
  for (size_t k = 0; k < frame.size(); ++k) differing += !Near(frame[k], reference[k]);
  EXPECT_EQ(differing, 0);
}

namespace level_run {

using level_test::GameRun;
using level_test::LevelWriter;

// A user level's object list places the lifts, the falling platform and
// the balance platform by their names; the hero, who starts at (96, 96) in
// test mode (the level's opening spotlight taken away), drops onto a lift,
// which shakes and, 30 steps later, drops.
TEST(LevelFolder, PlacesThePlatformsAndTheHeroDropsALift) {
  GameRun run;
  LevelWriter level(run, "lifts");
  level.Room(0, 427, 240, {"fv_solid"});
  std::vector<test_support::LevelTileRecord> ground;
  for (double x = 0; x < 427; x += 16) ground.push_back({"0", x, 224, 0, 16, 8});
  level.Tiles(0, ground);
  level.Objects(0, 0,
                {{"obj_donut", 88, 160, {}},
                 {"obj_donut_triple", 240, 160, {}},
                 {"obj_platform_falling", 300, 176, {}},
                 {"obj_platform_balance", 368, 192, {}}});
  int32_t shook = 0, dropped = 0;
  bool placed = false;
  EXPECT_EQ(level_test::RunLevel(run, level, 90,
                                 [&](int32_t step) {
                                   CInstance* lift = First(obj::obj_donut);
                                   if (step == 1) {
                                     // The level's opening has taken the hero to the room's
                                     // left edge; it goes, and the hero starts where it stood.
                                     for (CInstance* s : GameRun::Instances(obj::obj_spotlight))
                                       Direct_InstanceDestroy(s, s, 0, nullptr);
                                     if (CInstance* hero = First(obj::obj_player)) {
                                       hero->SetPosition(96, 96);
                                       hero->SetHSpeed(0);
                                       hero->SetVSpeed(0);
                                       for (int32_t slot : {iv::disable_controls, iv::jumping, iv::jump_style})
                                         game::AssignReal(game::Slot(hero, slot), 0);
                                     }
                                     placed = lift != nullptr && lift->x == 88 && lift->y == 160 &&
                                              First(obj::obj_donut_triple) != nullptr &&
                                              First(obj::obj_platform_falling) != nullptr &&
                                              First(obj::obj_platform_balance) != nullptr &&
                                              First(obj::obj_balanceplat) != nullptr;
                                   }
                                   if (lift == nullptr) return;
                                   if (shook == 0 && Var(lift, iv::shake) > 0.5) shook = step;
                                   if (dropped == 0 && lift->gravity > 0) dropped = step;
                                 }),
            0);
  EXPECT_TRUE(placed);
  ASSERT_GT(shook, 0);
  // The first end step with him on it is the first of the 29 that run the
  // timer out.
  EXPECT_EQ(dropped, shook + 29);
}

}  // namespace level_run

}  // namespace
}  // namespace lifts_test
}  // namespace hero_test
