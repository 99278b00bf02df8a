// The parent objects in runs of the real image: each test builds a small
// room of solids, platforms, slopes, water and blocks in the first room,
// places the objects with the variables it needs (the hero included: the
// hero's own events are held still, so it stays where the test puts it),
// runs game steps and reads a trace after each.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "support/code_row.h"
#include "support/console_capture.h"
#include "support/game_run.h"
#include "support/object_scene.h"

namespace parents_test {

namespace {

using test_support::GameRun;
namespace obj = game::obj;
namespace spr = game::spr;
namespace iv = game::iv;

SValue Num(double d) {
  SValue v{};
  v.real = d;
  v.kind = VALUE_REAL;
  return v;
}

// A built-in by name with number arguments, called as self; the result as a
// number (NaN for another kind).
double Builtin(CInstance* self, const char* name, std::vector<double> numbers = {}) {
  int32_t id = -1;
  EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
  std::vector<SValue> args;
  for (double n : numbers) args.push_back(Num(n));
  std::vector<SValue*> pointers;
  for (SValue& a : args) pointers.push_back(&a);
  SValue result = Num(0);
  result.kind = VALUE_UNDEFINED;
  Function_CallByIndex(self, self, &result, static_cast<int32_t>(pointers.size()), id, pointers.data());
  const double out = (result.kind & 0xffffff) == VALUE_REAL ? result.real : std::nan("");
  Value_Free(&result);
  return out;
}

using test_support::Alive;

// A new instance (its Create has run), with a 16 x 16 square as sprite and
// mask unless told otherwise.
CInstance* Make(double x, double y, int32_t object, int32_t sprite = spr::spr_square) {
  return test_support::Place(x, y, object, sprite);
}
// A row of 16 x 16 solids from x1 to x2 (exclusive) at y.
void Floor(double x1, double x2, double y) {
  for (double x = x1; x < x2; x += 16) Make(x, y, obj::obj_solid);
}
CInstance* Hero(double x, double y, double state = 0) { return test_support::PlaceHero(x, y, state); }
double Var(CInstance* i, int32_t slot) { return test_support::VarOf(i, slot); }

using Rows = test_support::SceneRows;

// Runs the first room with the controller, the hero and the spinner held
// still (rows names stand-ins for some of their events) and the sounds the
// parents play loaded: setup builds the scene at the end of step 1, and each
// is called after every further step with its number counted from 1.
void Scene(int32_t steps, const std::function<void()>& setup, const std::function<void(int32_t)>& each,
           const Rows& rows = {}, GameRun* given = nullptr) {
  test_support::SceneOptions o;
  o.rows = rows;
  o.sounds = {"bump"};
  o.controller_start = true;
  o.run = given;
  test_support::PlayScene(steps, setup, each, o);
}

// ------------------------------------------------------------ physics parent

// An object of the physics family without events of its own.
CInstance* Loose(double x, double y, double hspeed = 0, double vspeed = 0) {
  CInstance* i = Make(x, y, obj::obj_custom_physics);
  i->SetHSpeed(static_cast<float>(hspeed));
  i->SetVSpeed(static_cast<float>(vspeed));
  return i;
}

struct After {
  double y, vspeed;
};

TEST(PhysicsParent, LandingBouncesAtHalfSpeedOrStopsOnTheNextWholeRow) {
  struct Case {
    const char* what;
    bool thick;  // a semisolid platform 16 rows deep instead of a solid floor at 160
    double y, vspeed;
    After after;
  };
  const Case cases[] = {
      // Snapped onto the row above the floor (y 144), then bounced: -2.
      {"falling at 4 onto a floor", false, 141, 4, {142, -2}},
      // Below 1: stopped, and y raised to the next whole number.
      {"falling at 0.75 onto a floor", false, 143.6, 0.75, {144, 0}},
      // The bottom edge 164 is above the platform's previous y + 5: landed.
      {"bottom 4 rows into a semisolid", true, 149, 2, {143, -1}},
      // At 165 it is not: it goes on through the platform under gravity.
      {"bottom 5 rows into a semisolid", true, 150, 2, {152.25, 2.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -1;
    After got{0, 0};
    Scene(1, [&] {
      if (c.thick) {
        Make(96, 160, obj::obj_semisolid, spr::spr_square_b);
      } else {
        Floor(64, 160, 160);
      }
      id = Loose(100, c.y, 0, c.vspeed)->id;
    }, [&](int32_t) {
      CInstance* i = Instance_FindById(id);
      got = {i->y, i->vspeed};
    });
    EXPECT_FLOAT_EQ(got.y, c.after.y);
    EXPECT_FLOAT_EQ(got.vspeed, c.after.vspeed);
  }
}

// The fall is capped at 4 before the motion stage adds the gravity: 4.25
// pixels a step in the air, 1.0625 in water, where the top row's entry
// halves hspeed once and stops the fall.
TEST(PhysicsParent, FallSpeedsInAirAndWaterAndTheEntryAndExitOfWater) {
  int32_t id = -1;
  std::vector<double> dy, hspeed, swimming;
  Scene(60, [&] {
    CInstance* water = Make(0, 120, obj::obj_swim, spr::spr_square_d);
    water->SetImageXScale(26);
    water->SetImageYScale(8);
    id = Loose(100, 0, 2, 0)->id;
  }, [&](int32_t) {
    CInstance* i = Instance_FindById(id);
    dy.push_back(i->y - i->yprevious);
    hspeed.push_back(i->hspeed);
    swimming.push_back(Var(i, iv::swimming));
  });
  ASSERT_EQ(dy.size(), 60u);
  // In the air: 0.25 more each step up to 4.25 (step 17), then steady.
  EXPECT_FLOAT_EQ(dy[0], 0.25);
  EXPECT_FLOAT_EQ(dy[15], 4.0);
  EXPECT_FLOAT_EQ(dy[16], 4.25);
  EXPECT_FLOAT_EQ(dy[20], 4.25);
  size_t entry = 0;
  while (entry < swimming.size() && swimming[entry] == 0) ++entry;
  ASSERT_LT(entry, swimming.size());
  // The top row reached the water: hspeed halved once, the fall stopped.
  EXPECT_FLOAT_EQ(hspeed[entry - 1], 2);
  EXPECT_FLOAT_EQ(hspeed[entry], 1);
  EXPECT_FLOAT_EQ(dy[entry], 0);
  EXPECT_FLOAT_EQ(hspeed.back(), 1);
  // Then at most 1 + 0.0625 a step.
  EXPECT_FLOAT_EQ(dy[entry + 1], 0.0625);
  EXPECT_FLOAT_EQ(dy.back(), 1.0625);

  // Leaving: the top row out of the water doubles hspeed once; feet alone
  // in the water are not swimming.
  int32_t out = -1, feet = -1;
  std::vector<double> outH, feetH, feetSwim;
  Scene(2, [&] {
    Floor(0, 416, 160);
    CInstance* water = Make(0, 150, obj::obj_swim, spr::spr_square_d);
    water->SetImageXScale(26);
    CInstance* o = Loose(100, 144, 1, 0);  // top row 144 above the water
    game::AssignReal(game::Slot(o, iv::swimming), 1);
    out = o->id;
    feet = Loose(200, 144, 1, 0)->id;
  }, [&](int32_t) {
    outH.push_back(Instance_FindById(out)->hspeed);
    feetH.push_back(Instance_FindById(feet)->hspeed);
    feetSwim.push_back(Var(Instance_FindById(feet), iv::swimming));
  });
  EXPECT_EQ(outH, (std::vector<double>{2, 2}));
  EXPECT_EQ(feetH, (std::vector<double>{1, 1}));
  EXPECT_EQ(feetSwim, (std::vector<double>{0, 0}));
}

// Right: found before the move into the wall. Left: found the step after the
// object has moved up to |hspeed| pixels into it, then pushed out and turned.
TEST(PhysicsParent, WallsOnTheRightStopAheadAndOnTheLeftAfterAnOverlap) {
  struct Case {
    const char* what;
    double x, hspeed, wall;
    int32_t wallObject;
    std::vector<double> x_trace, h_trace;
  };
  const Case cases[] = {
      {"solid on the right", 100, 2, 118, obj::obj_solid, {102, 100, 98}, {2, -2, -2}},
      {"walking enemy on the right", 100, 2, 118, obj::obj_custom_enemy_physics, {102, 100, 98}, {2, -2, -2}},
      {"solid on the left", 120, -2, 100, obj::obj_solid, {118, 116, 114, 118}, {-2, -2, -2, 2}},
      // No probe at all when still: an overlapping solid is left alone.
      {"standing still in a solid's rows", 110, 0, 120, obj::obj_solid, {110, 110}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -1;
    std::vector<double> xs, hs;
    Scene(static_cast<int32_t>(c.x_trace.size()), [&] {
      Floor(0, 416, 160);
      Make(c.wall, 144, c.wallObject);
      id = Loose(c.x, 144, c.hspeed)->id;
    }, [&](int32_t) {
      xs.push_back(Instance_FindById(id)->x);
      hs.push_back(Instance_FindById(id)->hspeed);
    });
    EXPECT_EQ(xs, c.x_trace);
    ASSERT_EQ(hs.size(), c.h_trace.size());
    // The motion stage recomputes the speeds from direction and speed.
    for (size_t k = 0; k < hs.size(); ++k) EXPECT_NEAR(hs[k], c.h_trace[k], 1e-6) << k;
  }
}

// Walking enemies run the physics Step from their own: of two that meet, the
// one moving right turns in front of the other, the faster one moving left
// once it has run into it; one alone never finds itself in its left strip,
// which lies inside its own box.
TEST(PhysicsParent, WalkingEnemiesTurnEachOtherButNeverThemselves) {
  int32_t a = -1, b = -1, lone = -1;
  std::vector<double> ha, hb, hl;
  Scene(12, [&] {
    Floor(0, 416, 160);
    CInstance* e1 = Make(100, 144, obj::obj_custom_enemy_physics);
    CInstance* e2 = Make(124, 144, obj::obj_custom_enemy_physics);
    CInstance* e3 = Make(300, 144, obj::obj_custom_enemy_physics);
    e1->SetHSpeed(1);
    e2->SetHSpeed(-2);
    e3->SetHSpeed(-1);
    a = e1->id;
    b = e2->id;
    lone = e3->id;
  }, [&](int32_t) {
    // Between steps, as their own Step would run it.
    for (int32_t id : {a, b, lone})
      Builtin(Instance_FindById(id), "event_perform_object", {obj::obj_physicsparent, 3, 0});
    ha.push_back(std::round(Instance_FindById(a)->hspeed));
    hb.push_back(std::round(Instance_FindById(b)->hspeed));
    hl.push_back(std::round(Instance_FindById(lone)->hspeed));
  });
  EXPECT_EQ(ha.back(), -1);
  EXPECT_EQ(hb.back(), 2);
  EXPECT_EQ(hl, std::vector<double>(12, -1));
}

// On each of the four slopes an object put 2 pixels above the surface is
// pushed 4 down and lifted until its bottom row rests on the highest point
// under it; one whose row 8 above the bottom is in the slope is left alone.
TEST(PhysicsParent, SlopesAreFollowedDownUnlessTheyReachEightRowsIntoTheBox) {
  struct Case {
    const char* what;
    int32_t slope;
    double slopeX, x, y, restY;
  };
  // Slopes at y 160: the gentle ones rise 1 row per 2 columns over 32, the
  // steep ones 1 per column over 16.
  const Case cases[] = {
      {"gentle, rising right", obj::obj_slope_r, 160, 168, 146, 148},
      {"gentle, rising left", obj::obj_slope_l, 160, 168, 146, 148},
      {"steep, rising right", obj::obj_slope_sr, 160, 168, 142, 144},
      {"steep, rising left", obj::obj_slope_sl, 160, 152, 142, 144},
      // The bottom row 7 rows below the slope's top (row 160) is lifted out;
      // 8 below, where the row 8 above the bottom is in the slope, is not.
      {"bottom 7 rows below the top", obj::obj_slope_sr, 160, 168, 152, 144},
      {"bottom 8 rows below the top", obj::obj_slope_sr, 160, 168, 153, 153},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -1;
    double y = 0, vspeed = 1, gravity = 1;
    Scene(1, [&] {
      Make(c.slopeX, 160, c.slope, -1);
      id = Loose(c.x, c.y)->id;
    }, [&](int32_t) {
      CInstance* i = Instance_FindById(id);
      y = i->y;
      vspeed = i->vspeed;
      gravity = i->gravity;
    });
    EXPECT_FLOAT_EQ(y, c.restY);
    EXPECT_FLOAT_EQ(vspeed, 0);
    EXPECT_FLOAT_EQ(gravity, 0);  // on the ground
  }

  // Walking down the steep slope: one row lower for every column it leaves.
  int32_t id = -1;
  std::vector<double> ys;
  Scene(5, [&] {
    Make(160, 160, obj::obj_slope_sr, -1);
    id = Loose(160, 144, -1)->id;  // box 160..175: the slope's top row 160 is under it
  }, [&](int32_t) { ys.push_back(Instance_FindById(id)->y); });
  EXPECT_EQ(ys, (std::vector<double>{144, 145, 146, 147, 148}));
}

// A rising object is pushed out below a solid and stops; a direct child of the holdable parent
// leaves one block bumper per hit, at x + 8, with the 10-pixel mask.
TEST(PhysicsParent, CeilingHitsMakeOneBumperForDirectHoldableChildrenOnly) {
  struct Seen {
    double y = 0, vspeed = 1;
    int32_t bumpers = -1, second = -1;
    double bx = 0, by = 0;
    int32_t sprite = -1;
  };
  auto hit = [](int32_t object) {
    Seen seen;
    Scene(1, [&] {
      Make(96, 104, obj::obj_solid);
      CInstance* i = Make(100, 118, object);  // 2 rows into the ceiling's bottom
      i->SetVSpeed(-3);
      // The holdable's own Step belongs to it; its vertical step is the
      // physics parent's.
      Builtin(i, "event_user", {4});
      seen.y = i->y;
      seen.vspeed = i->vspeed;
      std::vector<CInstance*> made = GameRun::Instances(obj::obj_blockbumper);
      seen.bumpers = static_cast<int32_t>(made.size());
      if (!made.empty()) {
        seen.bx = made[0]->x;
        seen.by = made[0]->y;
        seen.sprite = made[0]->sprite_index;
      }
      Builtin(i, "event_user", {4});  // no longer rising: nothing more
      seen.second = static_cast<int32_t>(GameRun::Instances(obj::obj_blockbumper).size());
    }, [](int32_t) {});
    return seen;
  };
  const Seen holdable = hit(obj::obj_custom_holdable);
  EXPECT_FLOAT_EQ(holdable.y, 120);
  EXPECT_FLOAT_EQ(holdable.vspeed, 0);
  EXPECT_EQ(holdable.bumpers, 1);
  EXPECT_EQ(holdable.second, 1);
  EXPECT_FLOAT_EQ(holdable.bx, 108);
  EXPECT_FLOAT_EQ(holdable.by, 120);
  EXPECT_EQ(holdable.sprite, spr::spr_mask_10);

  const Seen plain = hit(obj::obj_custom_physics);
  EXPECT_FLOAT_EQ(plain.vspeed, 0);
  EXPECT_EQ(plain.bumpers, 0);

  // A semisolid never stops a rising object.
  double vspeed = 0;
  Scene(1, [&] {
    Make(96, 104, obj::obj_semisolid, spr::spr_square_b);
    CInstance* i = Loose(100, 120, 0, -3);
    Builtin(i, "event_user", {4});
    vspeed = i->vspeed;
  }, [](int32_t) {});
  EXPECT_FLOAT_EQ(vspeed, -3);
}

TEST(PhysicsParent, DestroyedOnceTheTopIsBelowTheRoom) {
  int32_t at = -1, below = -1;
  bool atAlive = false, belowAlive = true;
  Scene(1, [&] {
    at = Loose(100, 240)->id;     // top exactly at room_height (240)
    below = Loose(200, 241)->id;  // one row lower
  }, [&](int32_t) {
    atAlive = Alive(at);
    belowAlive = Alive(below);
  });
  EXPECT_TRUE(atAlive);
  EXPECT_FALSE(belowAlive);
}

// ------------------------------------------------------------ block parent

struct BlockTrace {
  std::vector<double> offset;  // y - ystart after each step
  double ready = -1, vspeed = -1;
};

// The bump protocol without the hit reaction, which the children own.
void StartBump(CInstance* block, double speed, int32_t steps) {
  game::AssignReal(game::Slot(block, iv::ready), 1);
  block->SetVSpeed(static_cast<float>(speed));
  block->SetAlarm(0, steps);
}

// The bumps that the hero's head (-1 for 8 steps) and its ground pound (2
// for 8) give a block in its Step. The hero's Step row stands in for the
// hero here.
CInstance* g_Bumped = nullptr;
void HeadBump(CInstance*, CInstance*) {
  if (g_Bumped != nullptr) StartBump(g_Bumped, -1, 8);
  g_Bumped = nullptr;
}
void PoundBump(CInstance*, CInstance*) {
  if (g_Bumped != nullptr) StartBump(g_Bumped, 2, 8);
  g_Bumped = nullptr;
}

TEST(BlockParent, BumpsGoOutAndComeBackByThemselves) {
  auto run = [](CodeEventFunction heroStep, bool fromCollision, int32_t steps, double* alarmSpeed) {
    BlockTrace t;
    int32_t id = -1;
    Rows rows;
    if (heroStep != nullptr) rows.push_back({"vdl_Object_obj_player_Step_0", heroStep});
    Scene(steps, [&] {
      CInstance* b = Make(160, 100, obj::obj_blockparent, -1);
      id = b->id;
      if (heroStep != nullptr) {
        Hero(300, 100);
        g_Bumped = b;
      }
      if (fromCollision) {
        // After the collision stage, as a block bumper does it.
        StartBump(b, -2, 4);
        b->SetAlarm(11, 4);
      }
    }, [&](int32_t step) {
      CInstance* b = Instance_FindById(id);
      t.offset.push_back(b->y - b->ystart);
      if (alarmSpeed != nullptr && step == (fromCollision ? 4 : 9)) *alarmSpeed = b->vspeed;
      t.ready = Var(b, iv::ready);
      t.vspeed = b->vspeed;
    }, rows);
    return t;
  };
  // From below in the hero's Step: moved in that step already, 8 pixels up
  // when Alarm 0 fires, back at 1 a step, at rest 16 steps after the hit.
  {
    double back = 0;
    const BlockTrace t = run(&HeadBump, false, 17, &back);
    EXPECT_EQ(t.offset, (std::vector<double>{-1, -2, -3, -4, -5, -6, -7, -8, -7, -6, -5, -4, -3, -2, -1, 0, 0}));
    EXPECT_FLOAT_EQ(back, 1);
    EXPECT_EQ(t.ready, 0);
    EXPECT_EQ(t.vspeed, 0);
  }
  // From a collision event (after the motion stage): moved from the next
  // step only, so 6 pixels up and back at 0.75 a step.
  {
    double back = 0;
    const BlockTrace t = run(nullptr, true, 12, &back);
    EXPECT_EQ(t.offset, (std::vector<double>{-2, -4, -6, -5.25, -4.5, -3.75, -3, -2.25, -1.5, -0.75, 0, 0}));
    EXPECT_FLOAT_EQ(back, 0.75);
    EXPECT_EQ(t.ready, 0);
    EXPECT_EQ(t.vspeed, 0);
  }
  // A ground pound presses it 16 pixels down; Alarm 0 then sets -2.
  {
    double back = 0;
    const BlockTrace t = run(&PoundBump, false, 17, &back);
    ASSERT_EQ(t.offset.size(), 17u);
    EXPECT_EQ(t.offset[7], 16);
    EXPECT_EQ(t.offset[8], 14);
    EXPECT_FLOAT_EQ(back, -2);
    EXPECT_EQ(t.offset.back(), 0);
  }
}

// Its own solid stands where it was made and goes with it; the frame follows
// the global counter; a displaced block is drawn in front; a rising block
// throws the hero touching it upwards, one at rest does not.
TEST(BlockParent, SolidFrameDepthAndTheHeroOnARisingBlock) {
  int32_t block = -1, solid = -1, hero = -1, restHero = -1;
  std::vector<double> depth, frame, heroV, restV;
  bool solidGone = false;
  Scene(3, [&] {
    CInstance* b = Make(160, 100, obj::obj_blockparent, -1);
    block = b->id;
    solid = static_cast<int32_t>(Var(b, iv::mysolid));
    EXPECT_TRUE(Alive(solid));
    CInstance* s = Instance_FindById(solid);
    EXPECT_EQ(s->object_index, obj::obj_solid);
    EXPECT_FLOAT_EQ(s->x, 160);
    EXPECT_FLOAT_EQ(s->y, 100);
    EXPECT_EQ(Value_ToReal(b->GetSlot(iv::bumpsprite)), spr::spr_qblock);
    EXPECT_EQ(Var(b, iv::ready), 0);
    EXPECT_EQ(b->mask_index, spr::spr_square);
    b->image_speed = 0.5f;
    SValue frames = Num(6);
    Value_Copy(game::GlobalSlot(game::gv::frames), &frames);
    StartBump(b, -1, 8);
    hero = Hero(165, 90)->id;  // box 160..169 x 96..105: on the block
    CInstance* rest = Make(260, 100, obj::obj_blockparent, -1);
    (void)rest;
    restHero = Hero(265, 90)->id;
  }, [&](int32_t step) {
    CInstance* b = Instance_FindById(block);
    depth.push_back(b->depth);
    frame.push_back(b->image_index);
    heroV.push_back(Instance_FindById(hero)->vspeed);
    restV.push_back(Instance_FindById(restHero)->vspeed);
    Instance_FindById(hero)->SetVSpeed(0);
    if (step == 3) {
      Direct_InstanceDestroy(b, b, 0, nullptr);
      solidGone = !Alive(solid) && !Alive(block);
    }
  });
  // Begin Step sees y = ystart in the first step (-1), displaced after.
  EXPECT_EQ(depth, (std::vector<double>{-1, -2, -2}));
  EXPECT_EQ(frame, (std::vector<double>{3, 3, 3}));
  EXPECT_EQ(heroV, (std::vector<double>{-2, -2, -2}));
  EXPECT_EQ(restV, (std::vector<double>{0, 0, 0}));
  EXPECT_TRUE(solidGone);
}


// Drawn through the real device into a surface of its own: the block at
// (40, 40) with its start there, displaced to dy from it.
struct Drawn {
  int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Drawn DrawBlock(CInstance* b, double dy, double vspeed) {
  b->SetPosition(40, static_cast<float>(40 + dy));
  b->SetVSpeed(static_cast<float>(vspeed));
  const int32_t surface = static_cast<int32_t>(Builtin(b, "surface_create", {96, 96}));
  Builtin(b, "surface_set_target", {static_cast<double>(surface)});
  Builtin(b, "draw_clear_alpha", {0, 1});
  Builtin(b, "event_perform", {8, 0});
  Builtin(b, "surface_reset_target");
  uint32_t* pixels = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(surface)), 0, 0, 96, 96);
  Drawn d;
  for (int32_t k = 0; k < 96 * 96; ++k) {
    if ((pixels[k] & 0xFFFFFF) == 0) continue;
    d.left = std::min(d.left, k % 96);
    d.right = std::max(d.right, k % 96);
    d.top = std::min(d.top, k / 96);
    d.bottom = std::max(d.bottom, k / 96);
  }
  MemoryManager::Free(pixels);
  Builtin(b, "surface_free", {static_cast<double>(surface)});
  return d;
}

// At rest the 16 x 16 sprite as it is; displaced by 8 it is drawn at 1.25:
// raised it grows up from its bottom edge, pressed down from its start.
TEST(BlockParent, TheBumpIsDrawnSquashedAndStretched) {
  Drawn rest, raised, pressed;
  Scene(1, [&] {
    CInstance* b = Make(40, 40, obj::obj_blockparent, -1);
    rest = DrawBlock(b, 0, 0);
    raised = DrawBlock(b, -8, -1);
    pressed = DrawBlock(b, 8, 1);
    DrawBlock(b, 0, 0);
  }, [](int32_t) {});
  auto box = [](const Drawn& d) { return std::vector<int32_t>{d.left, d.top, d.right, d.bottom}; };
  EXPECT_EQ(box(rest), (std::vector<int32_t>{40, 40, 55, 55}));
  // x - 8 * 8 / 32 = 38, y - 16 * 8 / 32 = 28, 20 pixels each way.
  EXPECT_EQ(box(raised), (std::vector<int32_t>{38, 28, 57, 47}));
  EXPECT_EQ(box(pressed), (std::vector<int32_t>{38, 40, 57, 59}));
}

// ------------------------------------------------------------ platform parent

TEST(PlatformParent, AHeroStandingOnAMovingPlatformIsHeldAndCarried) {
  struct Case {
    const char* what;
    double hspeed, vspeed;      // the platform's, at (100, 160)
    double heroY, heroV, state; // the hero at x 108
    bool wall;                  // a solid beside the hero's right side, from x 116
    std::vector<double> xs, ys;
  };
  const Case cases[] = {
      {"rising", 0, -1, 145, 0, 0, false, {108, 108, 108}, {144, 143, 142}},
      {"sinking", 0, 1, 145, 0, 1, false, {108, 108, 108}, {146, 147, 148}},
      {"moving right", 1, 0, 145, 0, 0, false, {109, 110, 111}, {145, 145, 145}},
      {"moving left", -1, 0, 145, 0, 0, false, {107, 106, 105}, {145, 145, 145}},
      {"a wall stops the carry", 1, 0, 145, 0, 0, true, {109, 110, 111, 111}, {145, 145, 145, 145}},
      // Rising by its own speed: not held down on the platform.
      {"the hero jumping", 0, 0, 145, -1, 0, false, {108, 108, 108}, {144, 143, 142}},
      {"the hero in the air state", 1, -1, 145, 0, 2, false, {108, 108, 108}, {145, 145, 145}},
      // The origin 11 pixels above the top: sunk in, not snapped.
      {"11 pixels above the top", 1, 0, 149, 0, 0, false, {108, 108, 108}, {149, 149, 149}},
      {"12 pixels above the top", 0, 0, 148, 0, 0, false, {108, 108, 108}, {145, 145, 145}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t hero = -1;
    std::vector<double> xs, ys;
    Scene(static_cast<int32_t>(c.xs.size()), [&] {
      CInstance* p = Make(100, 160, obj::obj_platformparent, -1);
      p->SetHSpeed(static_cast<float>(c.hspeed));
      p->SetVSpeed(static_cast<float>(c.vspeed));
      if (c.wall) Make(116, 144, obj::obj_solid);
      CInstance* h = Hero(108, c.heroY, c.state);
      h->SetVSpeed(static_cast<float>(c.heroV));
      hero = h->id;
    }, [&](int32_t) {
      xs.push_back(Instance_FindById(hero)->x);
      ys.push_back(Instance_FindById(hero)->y);
    });
    EXPECT_EQ(xs, c.xs);
    EXPECT_EQ(ys, c.ys);
  }
}

// ------------------------------------------------------------ power-up parent

TEST(PowerupParent, ANewPowerupPopsUp) {
  double vspeed = 0, speed = 0, swimming = 1;
  Scene(1, [&] {
    CInstance* p = Make(100, 100, obj::obj_powerupparent, -1);
    vspeed = p->vspeed;
    speed = p->image_speed;
    swimming = Var(p, iv::swimming);
    EXPECT_EQ(p->sprite_index, spr::spr_emberbloom);
  }, [](int32_t) {});
  EXPECT_FLOAT_EQ(vspeed, -2);
  EXPECT_FLOAT_EQ(speed, 0.25);
  EXPECT_EQ(swimming, 0);
}

// The vertical and horizontal speeds of what place() made, after one step.
std::pair<double, double> SpeedsAfterAStep(const std::function<CInstance*()>& place) {
  int32_t id = -1;
  std::pair<double, double> speeds{99, 99};
  Scene(1, [&] { id = place()->id; }, [&](int32_t) {
    CInstance* p = Instance_FindById(id);
    speeds = {p->vspeed, p->hspeed};
  });
  return speeds;
}

// A power-up standing on a block at (160, 100) that a bumper knocks up
// (-2 for 4 steps): the block rises into it in the next step.
TEST(PowerupParent, ARisingBlockKicksItUpAndAway) {
  struct Case {
    const char* what;
    int32_t sprite;
    double hspeed, offset;  // the power-up's x - the block's x, after its own move
    double facing;          // the hero's image_xscale
    bool water, bump;
    double vspeed_after, hspeed_after;
  };
  const Case cases[] = {
      {"still, the hero facing right", spr::spr_mushroom, 0, 0, 1, false, true, -4, 1},
      {"still, the hero facing left", spr::spr_mushroom, 0, 0, -1, false, true, -4, -1},
      {"moving left, right of the centre", spr::spr_mushroom, -1, 4, 1, false, true, -4, 1},
      {"moving right, left of the centre", spr::spr_mushroom, 1, -4, 1, false, true, -4, -1},
      {"moving, exactly centred", spr::spr_mushroom, 1, 0, -1, false, true, -4, 1},
      {"an emberbloom only hops", spr::spr_emberbloom, -1, 4, 1, false, true, -4, -1},
      {"in water, still", spr::spr_mushroom, 0, 0, 1, true, true, -1.25, 0.5},
      {"in water, right of the centre", spr::spr_mushroom, -0.5, 4, 1, true, true, -1.25, 0.5},
      // Inside the block's solid it only falls on under gravity.
      {"a block at rest", spr::spr_mushroom, 1, 4, 1, false, false, 0.25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [v, h] = SpeedsAfterAStep([&] {
      CInstance* b = Make(160, 100, obj::obj_blockparent, -1);
      if (c.water) {
        CInstance* water = Make(0, 64, obj::obj_swim, spr::spr_square_d);
        water->SetImageXScale(26);
        water->SetImageYScale(2);
      }
      // Placed where its own move of the step brings it to the offset.
      CInstance* p = Make(160 + c.offset - c.hspeed, c.bump ? 84 : 90, obj::obj_powerupparent, c.sprite);
      p->SetVSpeed(0);
      p->SetHSpeed(static_cast<float>(c.hspeed));
      if (c.water) game::AssignReal(game::Slot(p, iv::swimming), 1);
      Hero(300, 40)->SetImageXScale(static_cast<float>(c.facing));
      if (c.bump) StartBump(b, -2, 4);
      return p;
    });
    EXPECT_NEAR(v, c.vspeed_after, 1e-6);
    EXPECT_NEAR(h, c.hspeed_after, 1e-6);
  }
}

TEST(PowerupParent, TheSpinAttackKicksHarderAndTheInvincibilityItemIgnoresIt) {
  struct Case {
    const char* what;
    int32_t sprite;
    double hspeed, vspeed_after, hspeed_after;
  };
  // The spinner's centre is right of the power-up's.
  const Case cases[] = {
      {"a mushroom", spr::spr_mushroom, 1, -5, -1},
      {"an emberbloom", spr::spr_emberbloom, 1, -5, 1},
      {"the invincibility item", spr::spr_glimmerkin, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [v, h] = SpeedsAfterAStep([&] {
      Floor(64, 256, 160);
      CInstance* p = Make(99, 144, obj::obj_powerupparent, c.sprite);
      p->SetVSpeed(0);
      p->SetHSpeed(static_cast<float>(c.hspeed));
      Make(106, 140, obj::obj_spinner);
      return p;
    });
    EXPECT_NEAR(v, c.vspeed_after, 1e-6);
    EXPECT_NEAR(h, c.hspeed_after, 1e-6);
  }
}

// ------------------------------------------------------------ projectile parent

CInstance* Projectile(double x, double y, double hspeed) {
  CInstance* p = Make(x, y, obj::obj_custom_projectile);
  p->SetHSpeed(static_cast<float>(hspeed));
  return p;
}


double GlobalNamed(CInstance* self, const char* name) {
  int32_t id = -1;
  EXPECT_TRUE(Function_ResolveName("variable_global_get", &id));
  SValue text{};
  Value_InitString(&text, name);
  SValue* args[] = {&text};
  SValue result = Num(0);
  Function_CallByIndex(self, self, &result, 1, id, args);
  const double out = (result.kind & 0xffffff) == VALUE_REAL ? result.real : std::nan("");
  Value_Free(&result);
  Value_Free(&text);
  return out;
}

// On flat ground a projectile sets off again at -2 whenever it has come to
// rest, in a regular rhythm, and vanishes 150 steps after its creation with
// the "bump" sound and a puff at (x - 8, y - 8).
TEST(ProjectileParent, HopsAlongTheGroundAndVanishesAfterItsLifetime) {
  GameRun run;
  int32_t id = -1;
  std::vector<int32_t> hops;
  std::vector<double> hopY;
  double lastX = 0, lastY = 0, soundBefore = 0, soundAfter = std::nan("");
  bool aliveAt149 = false, goneAt150 = false;
  std::vector<std::pair<double, double>> puffs;
  Scene(150, [&] {
    Floor(0, 416, 160);
    CInstance* p = Projectile(100, 144, 0);
    id = p->id;
    EXPECT_EQ(p->GetAlarm(1), 150);
    EXPECT_FLOAT_EQ(p->image_speed, 0.25);
    EXPECT_EQ(Var(p, iv::bouncyness), 0);
    soundBefore = GlobalNamed(p, "sound_playing");
  }, [&](int32_t step) {
    CInstance* p = Instance_FindById(id);
    if (step < 150) {
      if (std::fabs(p->vspeed + 2) < 1e-6) {
        hops.push_back(step);
        hopY.push_back(p->y + 2);  // set off from the ground this step
      }
      lastX = p->x;
      lastY = p->y;
      aliveAt149 = Alive(id);
      return;
    }
    goneAt150 = !Alive(id);
    for (CInstance* puff : GameRun::Instances(obj::obj_smoke)) puffs.push_back({puff->x, puff->y});
    soundAfter = GlobalNamed(p != nullptr ? p : GameRun::Instances(obj::obj_solid)[0], "sound_playing");
  }, {}, &run);
  // Every 32 steps: the hop of 2 lands at 2 and bounces at -1, lands at 1
  // and bounces at -0.5, and lands below 1, at rest, setting off again.
  EXPECT_EQ(hops, (std::vector<int32_t>{1, 33, 65, 97, 129}));
  for (double y : hopY) EXPECT_FLOAT_EQ(y, 144);
  EXPECT_TRUE(aliveAt149);
  EXPECT_TRUE(goneAt150);
  EXPECT_EQ(puffs, (std::vector<std::pair<double, double>>{{lastX - 8, lastY - 8}}));
  EXPECT_TRUE(std::isnan(soundBefore));
  EXPECT_GE(soundAfter, 0);
}

TEST(ProjectileParent, WallsAndSolidsInsideMakeItVanish) {
  struct Case {
    const char* what;
    double x, hspeed, wall;
    int32_t stepsAlive;  // steps after which it still exists
    double nearest;      // the box edge closest to the wall while it lived
  };
  const Case cases[] = {
      // Right: gone before its right edge (x + 15) reaches the wall at 118.
      {"moving right", 100, 2, 118, 1, 117},
      // Left: in the wall (up to 115) by 2 columns for a step, then gone.
      {"moving left", 120, -2, 100, 3, 114},
      // Fast enough to be 5 columns in: the inner test would find the wall
      // too, but one vanish makes one puff.
      {"moving left fast", 123, -6, 100, 2, 111},
      // Made inside a solid: gone in its first Step.
      {"made inside a solid", 200, 0, 200, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -1, alive = 0;
    double nearest = c.x;
    size_t puffs = 0;
    Scene(5, [&] {
      Floor(0, 416, 160);
      Make(c.wall, 144, obj::obj_solid);
      id = Projectile(c.x, 144, c.hspeed)->id;
    }, [&](int32_t) {
      if (!Alive(id)) {
        puffs = GameRun::Instances(obj::obj_smoke).size();
        return;
      }
      ++alive;
      CInstance* p = Instance_FindById(id);
      nearest = c.hspeed > 0 ? p->x + 15 : p->x;
    });
    EXPECT_EQ(alive, c.stepsAlive);
    EXPECT_FLOAT_EQ(nearest, c.nearest);
    EXPECT_EQ(puffs, 1u);
  }
}
}  // namespace
}  // namespace parents_test
