// The level gadgets in rooms the tests build on the real image: the switch
// and the trampoline, the shock wave, block bumper and saw blade, the rising
// liquids, the hurt zones, the spinner and wrap. The hero's movement is held
// still (its Create runs), so that only the gadgets move it; the holdable
// parent's User Event 1 is raised by the tests themselves. Rows of the code
// table stand in for the neighbours whose reactions the tests count.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "builtins/direct_calls.h"
#include "core/memory_manager.h"
#include "core/instance_lists.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game/room_frame.h"
#include "game_constants.h"
#include "game_entries.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "support/code_row.h"

namespace hero_test {
namespace switches_test {
namespace {

using namespace game;

using Swaps = test_support::CodeSwaps;
using Rows = test_support::CodeRows;

void Nothing(CInstance*, CInstance*) {}

// Calls of the stand-in rows, by their name.
std::map<std::string, int>& Calls() {
  static std::map<std::string, int> calls;
  return calls;
}
void ManagerSwitch(CInstance*, CInstance*) { ++Calls()["manager UE1"]; }
void BlockHit(CInstance*, CInstance*) { ++Calls()["block UE0"]; }
void HoldDestroy(CInstance*, CInstance*) { ++Calls()["holdable Destroy"]; }
SValue* Damage(CInstance*, CInstance*, SValue* result, int, SValue**) {
  ++Calls()["player_damage"];
  SetResultReal(result, 0);
  return result;
}

// VD_LIQUID_REFERENCE_OUT=DIR writes the liquid frames as PNG files (to
// renew tests/game/data/liquids after a deliberate change).

// The hero's movement and the neighbours the gadgets talk to held still;
// more swaps follow.
Swaps Still(const Swaps& more = {}) {
  Calls().clear();
  Swaps all = {
      {"vdl_Object_obj_player_Step_", &Nothing},
      {"vdl_Object_obj_level_manager_", &Nothing},
      {"vdl_Object_obj_holdparent_", &Nothing},
      {"vdl_Object_obj_physicsparent_", &Nothing},
      {"vdl_Object_obj_smoke_", &Nothing},
      {"vdl_Object_obj_cinder_", &Nothing},
      {"vdl_Object_obj_bubble_v_", &Nothing},
      {"vdl_Object_obj_shard_", &Nothing},
      {"vdl_Object_obj_player_dead_", &Nothing},
      {"vdl_Object_obj_invincibility_", &Nothing},
  };
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

CInstance* Make(double x, double y, int32_t object) {
  CInstance* made = Instance_FindById(Direct_InstanceCreate(float(x), float(y), object));
  EXPECT_NE(made, nullptr) << object;
  return made;
}
bool Alive(int32_t id) {
  CInstance* i = Instance_FindById(id);
  return i != nullptr && i->m_marked == 0;
}
CInstance* Of(int32_t id) { return Alive(id) ? Instance_FindById(id) : nullptr; }
void UserEvent(CInstance* instance, int32_t n) { Builtin(instance, "event_user", {double(n)}); }
SBoundingBox BoxOf(CInstance* i) {
  if (i->m_bboxDirty) i->ComputeBoundingBox(true);
  return i->m_bbox;
}

// ------------------------------------------------------------------ switch

// Pressed once: the sound, the pressed frame, the hero 6 pixels up at rest,
// the manager's state started; a second landing does nothing. A second
// switch sets the manager's timer back to 720 and raises its event again,
// which is what keeps the state from starting twice. The switch goes a
// second after its press, leaving a puff.
TEST(Switch, PressedOnceAndASecondSwitchSetsTheTimerBack) {
  Rows rows(Still({{"vdl_Object_obj_level_manager_Other_11", &ManagerSwitch}}));
  int32_t first = -1, second = -1, manager = -1;
  std::vector<double> heroY;
  bool sounded = false;
  double pressedFrame = -1, alarm7AfterFirst = -1, alarm7BeforeSecond = -1, alarm7AfterSecond = -1;
  int managerCallsAfterRepeat = -1, gone = -1;
  double puffX = -1, puffY = -1;
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.steps = 100;
  scene.prepare = [&](CInstance*) {
    manager = Make(0, 0, obj::obj_level_manager)->id;
    first = Make(96, 144, obj::obj_togglet)->id;
    second = Make(200, 144, obj::obj_togglet)->id;
  };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    heroY.push_back(hero->y);
    if (step == 1) {
      UserEvent(Of(first), 1);
      sounded = SoundPlaying(hero, "_switch");
      pressedFrame = Of(first)->image_index;
      alarm7AfterFirst = Of(manager)->alarm[7];
      EXPECT_FLOAT_EQ(hero->vspeed, 0);
      EXPECT_EQ(Of(first)->alarm[0], 60);
      heroY.back() = hero->y;
    }
    if (step == 2) {
      UserEvent(Of(first), 1);
      managerCallsAfterRepeat = Calls()["manager UE1"];
    }
    if (gone < 0 && !Alive(first)) {
      gone = step;
      const std::vector<CInstance*> puffs = Instances(obj::obj_smoke);
      if (puffs.size() == 1) puffX = puffs[0]->x, puffY = puffs[0]->y;
    }
    if (step == 90) {
      alarm7BeforeSecond = Of(manager)->alarm[7];
      UserEvent(Of(second), 1);
      alarm7AfterSecond = Of(manager)->alarm[7];
    }
  };
  Play(scene);
  ASSERT_EQ(heroY.size(), 100u);
  EXPECT_TRUE(sounded);
  EXPECT_EQ(pressedFrame, 1);
  EXPECT_FLOAT_EQ(heroY[0], 144 - 6);
  EXPECT_FLOAT_EQ(heroY[1], 144 - 6) << "the second landing bounces nobody";
  EXPECT_EQ(alarm7AfterFirst, 720);
  EXPECT_EQ(managerCallsAfterRepeat, 1);
  EXPECT_EQ(gone, 61);
  EXPECT_EQ(puffX, 96);
  EXPECT_EQ(puffY, 144);
  EXPECT_EQ(alarm7BeforeSecond, 720 - 89);
  EXPECT_EQ(alarm7AfterSecond, 720);
  EXPECT_EQ(Calls()["manager UE1"], 2);
}

// -------------------------------------------------------------- trampoline

struct Launch {
  std::vector<double> heldY;  // the hero's y after each step of the hold
  int32_t launchStep = -1;
  double vspeed = 0, lift = 0, jumping = 0;
  bool sounded = false;
};

// A trampoline at (96, 144) on the floor catches the hero standing on it at
// step 1; pound gives the hero a ground pound during the hold, jump holds
// "jump" through it.
Launch Bounce(bool pound, bool jump) {
  Rows rows(Still());
  Launch out;
  int32_t tramp = -1;
  double lastY = 0;
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = 104;
  scene.hero_y = 130;
  scene.steps = 14;
  if (jump) HoldKeys(scene.keys, {kJump}, 1, 14);
  scene.prepare = [&](CInstance*) { tramp = Make(96, 144, obj::obj_trampoline)->id; };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    CInstance* t = Of(tramp);
    if (step == 1) {
      UserEvent(t, 1);
      EXPECT_EQ(Var(t, iv::ready), 1);
      EXPECT_EQ(Var(t, iv::enable_hold), 0);
      lastY = hero->y;
      return;
    }
    if (pound && step == 4) SetVar(hero, iv::action, 2);
    if (out.launchStep < 0 && t->sprite_index == spr::spr_trampoline_end) {
      out.launchStep = step;
      out.vspeed = hero->vspeed;
      out.lift = hero->y - lastY - hero->vspeed;  // the motion stage has moved it by vspeed since
      out.jumping = Var(hero, iv::jumping);
      out.sounded = SoundPlaying(hero, "trampoline");
      EXPECT_EQ(Var(t, iv::ready), 0);
      EXPECT_EQ(t->alarm[0], 7);  // set in the animation stage, counted in this step's alarms
    }
    if (out.launchStep < 0) out.heldY.push_back(hero->y);
    lastY = hero->y;
  };
  Play(scene);
  return out;
}

TEST(Trampoline, TheHeroSinksWithTheSpringAndIsLaunchedByTheTable) {
  struct Case {
    bool pound, jump;
    double vspeed, jumping;
  };
  const Case cases[] = {
      {false, false, -4.375, 2},
      {false, true, -4.375, 1},
      {true, false, -4.75, 1},
      {true, true, -4.75, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pound ? "pound" : "normal") + (c.jump ? ", jump held" : ""));
    const Launch got = Bounce(c.pound, c.jump);
    // One pixel a step from 14 above the trampoline: frames 0.5 .. 4.5.
    EXPECT_EQ(got.heldY, (std::vector<double>{131, 132, 133, 134, 135, 136, 137, 138, 139}));
    EXPECT_EQ(got.launchStep, 11);  // five frames at half speed after the catch
    EXPECT_FLOAT_EQ(got.vspeed, c.vspeed);
    EXPECT_FLOAT_EQ(got.lift, -16);
    EXPECT_EQ(got.jumping, c.jumping);
    EXPECT_TRUE(got.sounded);
  }
}

// With "run" held the hero may pick it up instead: no catch. With the hero
// gone before the compression ends: no launch, yet the spring goes back and
// rests again 3 steps later; 8 steps after the launch it may be held again.
TEST(Trampoline, RunHeldIsNoCatchAndWithoutAHeroItStillSpringsBack) {
  Rows rows(Still());
  int32_t tramp = -1;
  double readyWithRun = -1;
  std::vector<int32_t> sprites;
  std::vector<double> enableHold;
  bool sounded = false;
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = 104;
  scene.hero_y = 130;
  scene.steps = 24;
  HoldKeys(scene.keys, {kRun}, 1, 1);
  scene.prepare = [&](CInstance*) { tramp = Make(96, 144, obj::obj_trampoline)->id; };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    CInstance* t = Of(tramp);
    if (step == 1) {
      UserEvent(t, 1);
      readyWithRun = Var(t, iv::ready);
    }
    if (step == 3) {
      UserEvent(t, 1);  // "run" released: caught
      Builtin(hero, "instance_destroy", {});
    }
    if (step > 3) {
      sprites.push_back(int32_t(t->sprite_index));
      enableHold.push_back(Var(t, iv::enable_hold));
      if (SoundPlaying(t, "trampoline")) sounded = true;
    }
  };
  Play(scene);
  EXPECT_EQ(readyWithRun, 0);
  EXPECT_FALSE(sounded);
  // Caught after step 3, the compression ends in step 13.
  ASSERT_EQ(sprites.size(), 21u);
  const int32_t rest = spr::spr_trampoline, back = spr::spr_trampoline_end;
  EXPECT_EQ(sprites[8], rest);   // step 12
  EXPECT_EQ(sprites[9], back);   // step 13: sprung without a launch
  EXPECT_EQ(sprites[11], back);  // step 15
  EXPECT_EQ(sprites[12], rest);  // step 16: three frames later at rest
  EXPECT_EQ(enableHold[15], 0);  // step 19
  EXPECT_EQ(enableHold[16], 1);  // step 20: alarm 0's 8 steps counted from the launch
}

// A destroyed trampoline runs its holdable parent's Destroy (which lets go
// of it when held) and comes back at rest where it was first put, unless a
// new one would be gone at once: wholly below the room, or sunk into lava.
TEST(Trampoline, ADestroyedOneComesBackAtItsStartUnlessThatIsDeadly) {
  struct Case {
    const char* what;
    double startY;
    bool lava;
    bool back;
  };
  const Case cases[] = {
      {"on the floor", 144, false, true},
      {"below the room", 260, false, false},
      {"in lava", 144, true, false},
      {"4 pixels over lava", 136, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows(Still({{"vdl_Object_obj_holdparent_Destroy_0", &HoldDestroy},
                     {"vdl_Object_obj_hurtlava_", &Nothing}}));
    int32_t tramp = -1;
    struct Made {
      int32_t id;
      double x, y, ready;
    };
    std::vector<Made> after;
    Scene scene;
    scene.pieces = Floor(0, 416, 160);
    scene.hero_x = 300;
    scene.steps = 2;
    scene.prepare = [&](CInstance*) {
      if (c.lava) {
        CInstance* lava = Make(0, 140, obj::obj_hurtlava);
        lava->SetImageXScale(26);
        lava->SetImageYScale(15);
      }
      CInstance* t = Make(96, c.startY, obj::obj_trampoline);
      tramp = t->id;
      t->SetPosition(150, 100);
      SetVar(t, iv::ready, 1);
    };
    scene.after_step = [&](int32_t step, CInstance*) {
      if (step != 1) return;
      Builtin(Of(tramp), "instance_destroy", {});
      for (CInstance* t : Instances(obj::obj_trampoline)) after.push_back({t->id, t->x, t->y, Var(t, iv::ready)});
    };
    Play(scene);
    EXPECT_EQ(Calls()["holdable Destroy"], 1);
    ASSERT_EQ(after.size(), c.back ? 1u : 0u);
    if (!c.back) continue;
    EXPECT_NE(after[0].id, tramp);
    EXPECT_EQ(after[0].x, 96);
    EXPECT_EQ(after[0].y, c.startY);
    EXPECT_EQ(after[0].ready, 0);
  }
}

// A held trampoline that is destroyed lets go of the hero through the
// holdable parent's Destroy, and comes back at its start.
TEST(Trampoline, ADestroyedHeldOneFreesTheHerosHands) {
  Rows rows(Still({{"vdl_Object_obj_holdparent_Destroy_0", &vdl_Object_obj_holdparent_Destroy_0}}));
  int32_t tramp = -1;
  double holding = -1;
  struct Made {
    int32_t id;
    double x, y;
  };
  std::vector<Made> after;
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = 300;
  scene.steps = 2;
  scene.prepare = [&](CInstance* hero) {
    CInstance* t = Make(96, 144, obj::obj_trampoline);
    tramp = t->id;
    t->SetPosition(300, 138);
    SetVar(t, iv::held, 1);
    SetVar(hero, iv::holding, 1);
  };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (step != 1) return;
    Builtin(Of(tramp), "instance_destroy", {});
    holding = Var(hero, iv::holding);
    for (CInstance* t : Instances(obj::obj_trampoline)) after.push_back({t->id, t->x, t->y});
  };
  Play(scene);
  EXPECT_EQ(holding, 0);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0].id, tramp);
  EXPECT_EQ(after[0].x, 96);
  EXPECT_EQ(after[0].y, 144);
}

// ---------------------------------------------------------------- strikers

// Shock blocks whose hit reaction the test counts, resting on their solids.
CInstance* Block(double x, double y, int32_t sprite = -1) {
  CInstance* b = Make(x, y, obj::obj_thumpablock);
  if (sprite >= 0) b->SetSpriteIndex(sprite);
  return b;
}

// The steps in which a block was bumped: its alarm 0 freshly set to 4 (a
// block that settles in the alarm stage can be bumped again in the same
// step's collisions).
using Bumps = std::map<int32_t, std::vector<int32_t>>;
void Record(Bumps& bumps, int32_t step, const std::vector<int32_t>& ids) {
  for (int32_t id : ids) {
    CInstance* b = Of(id);
    if (b != nullptr && Var(b, iv::ready) == 1 && b->alarm[0] == 4 && b->vspeed == -2) bumps[id].push_back(step);
  }
}

// The wave grows 3.75 pixels a side per step from nothing: near blocks
// first, one 100 pixels away in step 27; message and on/off blocks never;
// a covered block again each time it has settled, which the block parent's
// alarms make 11 steps after a bump (alarm 1, set by alarm 0, counts in the
// same alarm stage);
// the wave is gone after 36 steps.
TEST(ShockWave, ReachBySkippedSpritesAndTheRebump) {
  Rows rows(Still({{"vdl_Object_obj_thumpablock_Other_10", &BlockHit}}));
  std::vector<int32_t> ids;
  int32_t wave = -1, goneAt = -1;
  Bumps bumps;
  Scene scene;
  scene.hero_x = 400;
  scene.hero_y = 20;
  scene.steps = 40;
  scene.prepare = [&](CInstance*) {
    ids = {Block(213, 120)->id, Block(297, 120)->id, Block(160, 120, spr::spr_msgblock)->id,
           Block(216, 80, spr::spr_onoffblock_r)->id};
    wave = Make(200, 128, obj::obj_thumpakiller)->id;
  };
  scene.after_step = [&](int32_t step, CInstance*) {
    Record(bumps, step, ids);
    if (goneAt < 0 && !Alive(wave)) goneAt = step;
  };
  Play(scene);
  const std::vector<int32_t> near = bumps[ids[0]];
  EXPECT_EQ(near, (std::vector<int32_t>{5, 16, 27}));  // its left edge 16 pixels from the centre
  EXPECT_EQ(bumps[ids[1]], (std::vector<int32_t>{27}));  // 100 pixels
  EXPECT_TRUE(bumps[ids[2]].empty());
  EXPECT_TRUE(bumps[ids[3]].empty());
  EXPECT_EQ(Calls()["block UE0"], 4);
  EXPECT_EQ(goneAt, 36);
}

// A bumper over two resting blocks bumps one; over a block still settling
// it bumps nothing; it lives 2 steps.
TEST(BlockBumper, OneBlockOfTwoNoneWhileSettlingAndGoneAfterTwoSteps) {
  Rows rows(Still({{"vdl_Object_obj_thumpablock_Other_10", &BlockHit}}));
  std::vector<int32_t> pair, settling;
  int32_t bumper = -1, lone = -1, goneAt = -1;
  Bumps bumps;
  Scene scene;
  scene.hero_x = 400;
  scene.hero_y = 20;
  scene.steps = 4;
  scene.prepare = [&](CInstance*) {
    pair = {Block(96, 120)->id, Block(112, 120)->id};
    bumper = Make(112, 130, obj::obj_blockbumper)->id;  // 98 .. 125 wide, over both
    CInstance* busy = Block(200, 120);
    SetVar(busy, iv::ready, 2);
    settling = {busy->id};
    Make(208, 130, obj::obj_blockbumper);
    lone = Make(300, 40, obj::obj_blockbumper)->id;
  };
  double settled = -1;
  scene.after_step = [&](int32_t step, CInstance*) {
    Record(bumps, step, pair);
    if (goneAt < 0 && !Alive(lone)) goneAt = step;
    settled = Var(Of(settling[0]), iv::ready);
  };
  Play(scene);
  EXPECT_EQ(bumps[pair[0]].size() + bumps[pair[1]].size(), 1u);
  EXPECT_EQ(Calls()["block UE0"], 1);
  EXPECT_FALSE(Alive(bumper));
  EXPECT_EQ(goneAt, 2);
  EXPECT_EQ(settled, 2) << "the settling block was left alone";
}

// A hero falling onto the blade bounces with "stomp" and a puff when it
// rides or stomps in jump style 3; every other touch leaves it as it was.
TEST(SawBlade, OnlyTheSafeStompBouncesTheHero) {
  struct Case {
    const char* what;
    double draxle, style, vspeed;
    bool bounce;
  };
  const Case cases[] = {
      {"riding, falling", 1, 0, 2, true},
      {"jump style 3, falling", 0, 3, 2, true},
      {"on foot, falling", 0, 0, 2, false},
      {"jump style 3, rising", 0, 3, -2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows(Still());
    double vspeed = 0, dy = 0;
    bool stomp = false;
    int32_t puffs = -1, puffSprite = -1;
    double puffY = 0, bottom = 0;
    Scene scene;
    scene.hero_x = 200;
    scene.steps = 1;
    scene.prepare = [&](CInstance* hero) {
      Make(200, 120, obj::obj_sawblade);  // 192 .. 207 by 120 .. 151
      AssignReal(GlobalSlot(gv::draxle), c.draxle);
      SetVar(hero, iv::jump_style, c.style);
      // After this step's move the feet are at row 122.
      const double feet = BoxOf(hero).bottom;
      hero->SetPosition(200, float(hero->y + 122 - feet - c.vspeed));
      hero->SetVSpeed(float(c.vspeed));
    };
    scene.after_step = [&](int32_t, CInstance* hero) {
      vspeed = hero->vspeed;
      dy = hero->y - hero->yprevious;
      stomp = SoundPlaying(hero, "stomp");
      const std::vector<CInstance*> found = Instances(obj::obj_smoke);
      puffs = int32_t(found.size());
      if (!found.empty()) puffSprite = found[0]->sprite_index, puffY = found[0]->y;
      bottom = BoxOf(hero).bottom;
    };
    Play(scene);
    EXPECT_EQ(stomp, c.bounce);
    EXPECT_EQ(puffs, c.bounce ? 1 : 0);
    if (c.bounce) {
      EXPECT_FLOAT_EQ(vspeed, -4);
      EXPECT_FLOAT_EQ(dy, c.vspeed - 6);
      EXPECT_EQ(puffSprite, spr::spr_spinthump);
      EXPECT_FLOAT_EQ(puffY, bottom - 8);
    } else {
      EXPECT_FLOAT_EQ(vspeed, c.vspeed);
      EXPECT_FLOAT_EQ(dy, c.vspeed);
    }
  }
}

// ----------------------------------------------------------------- liquids

// The lava's speed integrates 0.0075 a step while an up or down marker is
// under its surface row and keeps it elsewhere; the burning body, as large
// as the room, follows it.
TEST(Lava, SpeedByMarkersAndTheBodyFollows) {
  struct Case {
    const char* what;
    std::vector<int32_t> markers;
    double at10;
  };
  const Case cases[] = {
      {"no marker", {}, 0},
      {"up", {obj::obj_up}, -0.075},
      {"down", {obj::obj_down}, 0.075},
      {"both", {obj::obj_up, obj::obj_down}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows(Still({{"vdl_Object_obj_hurtlava_", &Nothing}}));
    int32_t lava = -1;
    std::vector<double> speeds;
    bool follows = true;
    double xscale = 0, yscale = 0;
    Scene scene;
    scene.hero_x = 400;
    scene.hero_y = 20;
    scene.steps = 90;
    scene.prepare = [&](CInstance*) {
      for (int32_t m : c.markers) Make(32, 200, m);
      lava = Make(32, 200, obj::obj_lava)->id;
    };
    scene.after_step = [&](int32_t, CInstance*) {
      CInstance* l = Of(lava);
      speeds.push_back(l->vspeed);
      CInstance* body = Of(static_cast<int32_t>(Var(l, iv::lava)));
      follows = follows && body != nullptr && body->x == l->x && body->y == l->y;
      if (body != nullptr) xscale = body->image_xscale, yscale = body->image_yscale;
    };
    Play(scene);
    ASSERT_EQ(speeds.size(), 90u);
    EXPECT_NEAR(speeds[9], c.at10, 1e-6);
    EXPECT_TRUE(follows);
    EXPECT_EQ(xscale, 416 / 16.0);
    EXPECT_EQ(yscale, 240 / 16.0);
    if (c.markers.size() == 1 && c.markers[0] == obj::obj_up) {
      // Off the marker (its surface row above 184) it keeps the speed it had.
      size_t off = 0;
      while (off + 1 < speeds.size() && speeds[off + 1] != speeds[off]) ++off;
      ASSERT_LT(off + 1, speeds.size());
      EXPECT_GT(off, 60u);
      EXPECT_EQ(speeds.back(), speeds[off]);
    }
  }
}

// The tide waits 360 steps, rises at 0.25 over its up marker, stops on the
// 16-pixel grid at a stop marker in its top 16 rows, and waits again; its
// swimming area follows it. A tide over no marker stays for good, and one
// standing still over a stop marker is not snapped.
TEST(Tide, WaitMoveAndSnapAtTheStopMarker) {
  Rows rows(Still());
  int32_t tide = -1, bare = -1, still = -1;
  std::vector<double> ys, vs;
  std::vector<int32_t> waits;
  bool follows = true, othersStay = true;
  Scene scene;
  scene.hero_x = 400;
  scene.hero_y = 20;
  scene.steps = 560;
  scene.prepare = [&](CInstance*) {
    Make(32, 200, obj::obj_up);
    Make(32, 150, obj::obj_endmarker);
    tide = Make(32, 200, obj::obj_tides)->id;
    bare = Make(160, 200, obj::obj_tides)->id;
    Make(280, 200, obj::obj_endmarker);
    still = Make(283, 203, obj::obj_tides)->id;
  };
  scene.after_step = [&](int32_t step, CInstance*) {
    othersStay = othersStay && Of(bare)->y == 200 && Of(bare)->vspeed == 0 && Of(still)->y == 203 &&
                 Of(still)->x == 283 && Of(still)->vspeed == 0 && (step <= 360 || Of(bare)->alarm[0] < 0);
    CInstance* t = Of(tide);
    ys.push_back(t->y);
    vs.push_back(t->vspeed);
    waits.push_back(t->alarm[0]);
    CInstance* water = Of(static_cast<int32_t>(Var(t, iv::water)));
    follows = follows && water != nullptr && water->x == t->x && water->y == t->y;
  };
  Play(scene);
  ASSERT_EQ(ys.size(), 560u);
  EXPECT_EQ(vs[358], 0);
  EXPECT_EQ(ys[358], 200);
  EXPECT_FLOAT_EQ(vs[359], -0.25);  // the wait ends in step 360
  EXPECT_FLOAT_EQ(ys[359], 199.75);
  size_t stop = 360;
  while (stop < vs.size() && vs[stop] != 0) ++stop;
  ASSERT_LT(stop, vs.size());
  // The top rows reach the marker's bottom row (165, to 166) at 165.75,
  // which is snapped to 160.
  EXPECT_EQ(ys[stop], 160);
  EXPECT_FLOAT_EQ(ys[stop - 1], 166);
  EXPECT_EQ(waits[stop], 360);
  EXPECT_EQ(ys.back(), 160);
  EXPECT_TRUE(follows);
  EXPECT_TRUE(othersStay);
}

// With the current on, a swimming hero in the water drifts 0.3 a step to
// the left unless a solid is beside it; a hero not swimming stays, and one
// above the water is not found. Bubbles come every 7 steps, and only with
// the current.
TEST(Tide, TheCurrentPushesASwimmingHeroNotIntoAWallAndSendsBubbles) {
  struct Case {
    const char* what;
    bool push, swimming, wall;
    double drift;
    double surface = 100;
  };
  const Case cases[] = {
      {"current, swimming", true, true, false, -3},
      {"current, swimming by a wall", true, true, true, 0},
      {"current, not swimming", true, false, false, 0},
      {"no current", false, true, false, 0},
      {"current, swimming above the water", true, true, false, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows(Still());
    int32_t tide = -1;
    double startX = 0, endX = 0, found = 0;
    size_t bubbles = 0;
    Scene scene;
    scene.hero_x = 200;
    scene.hero_y = 150;
    scene.steps = 10;
    scene.prepare = [&](CInstance* hero) {
      CInstance* t = Make(0, c.surface, obj::obj_tides);
      tide = t->id;
      SetVar(t, iv::push, c.push ? 1 : 0);
      SetVar(hero, iv::action, c.swimming ? 7 : 0);
      if (c.wall) Make(BoxOf(hero).left - 16, 144, obj::obj_solid);
      startX = hero->x;
    };
    scene.after_step = [&](int32_t, CInstance* hero) {
      endX = hero->x;
      found = Var(Of(tide), iv::player);
      bubbles = Instances(obj::obj_bubble_v).size();
    };
    Play(scene);
    EXPECT_NEAR(endX - startX, c.drift, 1e-4);
    if (c.surface > 180) {
      EXPECT_EQ(found, -4);
    } else {
      EXPECT_GE(found, 0) << "the hero in the water is found";
    }
    EXPECT_EQ(bubbles, c.push ? 1u : 0u);
  }
}

// -------------------------------------------------------------- hurt zones

// The hurt line (and what inherits it) hurts through player_damage unless
// the hero rides, has the star, is immune or slides; only its bottom row
// touches. Lava kills whatever protects the hero.
TEST(HurtZones, ProtectionOfTheHurtLineAndNoneInLava) {
  struct Case {
    const char* what;
    double draxle, invulnerable, action;
    bool star;
    double lineBelow;  // the zone's bottom row below the hero's feet
    bool hurt;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, false, 0, true},
      {"riding", 1, 0, 0, false, 0, false},
      {"star", 0, 0, 0, true, 0, false},
      {"invulnerable", 0, 1, 0, false, 0, false},
      {"sliding", 0, 0, 3, false, 0, false},
      {"sliding downhill", 0, 0, 4, false, 0, false},
      {"only the upper part of the cell", 0, 0, 0, false, 2, false},  // the hero's box ends 2 rows above
  };
  for (int32_t zone : {obj::obj_hurtline, obj::obj_hurtsquare, obj::obj_hurtlava}) {
    for (const Case& c : cases) {
      if (zone != obj::obj_hurtline && c.lineBelow > 0) continue;
      SCOPED_TRACE(std::string(c.what) + " at object " + std::to_string(zone));
      Rows rows(Still({{"vdl_Script_player_damage", CodeEntry_FromScript(&Damage)}}));
      bool heroLeft = true;
      size_t dead = 0;
      Scene scene;
      scene.hero_x = 200;
      scene.steps = 1;
      scene.prepare = [&](CInstance* hero) {
        AssignReal(GlobalSlot(gv::draxle), c.draxle);
        SetVar(hero, iv::invulnerable, c.invulnerable);
        SetVar(hero, iv::action, c.action);
        if (c.star) Make(0, 0, obj::obj_invincibility);
        // The zone's cell with its bottom row at the hero's feet (or below).
        CInstance* z = Make(192, BoxOf(hero).bottom - 15 + c.lineBelow, zone);
        if (zone == obj::obj_hurtlava) z->SetPosition(192, BoxOf(hero).bottom - 4);
      };
      scene.after_step = [&](int32_t, CInstance*) {
        heroLeft = !Instances(obj::obj_player).empty();
        dead = Instances(obj::obj_player_dead).size();
      };
      Play(scene);
        if (zone == obj::obj_hurtlava) {
        EXPECT_FALSE(heroLeft);
        EXPECT_EQ(dead, 1u);
        EXPECT_EQ(Calls()["player_damage"], 0);
      } else {
        EXPECT_TRUE(heroLeft);
        EXPECT_EQ(Calls()["player_damage"], c.hurt ? 1 : 0);
      }
    }
  }
}

// A physics object or a shard whose origin has come within 4 pixels of the
// lava's top burns: the sound, one puff at its centre, eight cinders from
// the surface, and it is gone; 4 pixels above, it is spared.
TEST(HurtZones, TheLavaBurnsWhatSinksWithinFourPixels) {
  struct Case {
    int32_t object;
    double above;
    bool burns;
  };
  const Case cases[] = {
      {obj::obj_custom_physics, 4, false},
      {obj::obj_custom_physics, 3, true},
      {obj::obj_shard, 4, false},
      {obj::obj_shard, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.object) + (c.burns ? " burns" : " spared"));
    Rows rows(Still());
    int32_t thing = -1;
    bool alive = true, sounded = false;
    std::vector<CInstance*> none;
    size_t puffs = 0;
    std::vector<std::vector<double>> cinders;
    double puffX = 0, puffY = 0, centreX = 0, centreY = 0;
    Scene scene;
    scene.hero_x = 400;
    scene.hero_y = 20;
    scene.steps = 1;
    scene.prepare = [&](CInstance*) {
      CInstance* lava = Make(0, 200, obj::obj_hurtlava);
      lava->SetImageXScale(26);
      lava->SetImageYScale(3);
      CInstance* t = Make(101, 200 - c.above, c.object);
      t->SetSpriteIndex(spr::spr_square);
      thing = t->id;
      const SBoundingBox b = BoxOf(t);
      centreX = std::round(b.left + b.right) / 2.0;
      centreY = std::round(b.top + b.bottom) / 2.0;
    };
    scene.after_step = [&](int32_t, CInstance* hero) {
      alive = Alive(thing);
      sounded = SoundPlaying(hero, "burn");
      const std::vector<CInstance*> p = Instances(obj::obj_smoke);
      puffs = p.size();
      if (!p.empty()) puffX = p[0]->x, puffY = p[0]->y;
      for (CInstance* k : Instances(obj::obj_cinder)) cinders.push_back({k->x, k->y, k->hspeed, k->vspeed});
    };
    Play(scene);
    EXPECT_EQ(alive, !c.burns);
    EXPECT_EQ(sounded, c.burns);
    EXPECT_EQ(puffs, c.burns ? 1u : 0u);
    ASSERT_EQ(cinders.size(), c.burns ? 8u : 0u);
    if (!c.burns) continue;
    EXPECT_EQ(puffX, centreX - 8);
    EXPECT_EQ(puffY, centreY - 8);
    for (const std::vector<double>& k : cinders) {
      EXPECT_EQ(k[0], centreX);
      EXPECT_EQ(k[1], 200);
      EXPECT_TRUE(k[2] >= -1 && k[2] <= 1) << k[2];
      EXPECT_TRUE(k[3] >= -4 && k[3] <= 0) << k[3];
    }
  }
}

// ------------------------------------------------------- spinner and wrap

// A spinner made by the test: with the feather it hides the hero and
// follows it with its bumper, whose own end is cancelled, for one run of
// its animation (16 steps); without it, it ends in its first step. Either
// way the hero shows again and the bumper goes.
TEST(Spinner, HidesTheHeroForOneSpinAndEndsWithoutTheFeather) {
  for (double powerup : {3.0, 1.0}) {
    SCOPED_TRACE(powerup);
    Rows rows(Still());
    int32_t spinner = -1, bumper = -1, endStep = -1;
    bool hidden = true, follows = true, bumperGone = false, shown = false;
    Scene scene;
    scene.steps = 20;
    scene.prepare = [&](CInstance* hero) {
      AssignReal(GlobalSlot(gv::powerup), powerup);
      CInstance* s = Make(hero->x, hero->y, obj::obj_spinner);
      spinner = s->id;
      bumper = static_cast<int32_t>(Var(s, iv::mybumper));
      EXPECT_EQ(hero->visible, 0);
      EXPECT_EQ(Of(bumper)->alarm[0], -1);
    };
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (step < 10) hero->SetPosition(float(hero->x + 1), hero->y);
      if (Alive(spinner)) {
        CInstance* s = Of(spinner);
        CInstance* b = Of(bumper);
        hidden = hidden && hero->visible == 0;
        follows = follows && b != nullptr && b->x == s->x && b->y == s->y && s->x == hero->x - (step < 10 ? 1 : 0);
        return;
      }
      if (endStep < 0) {
        endStep = step;
        shown = hero->visible != 0;
        bumperGone = !Alive(bumper);
      }
    };
    Play(scene);
    EXPECT_EQ(endStep, powerup == 3 ? 16 : 1);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(bumperGone);
    if (powerup == 3) {
      EXPECT_TRUE(hidden);
      EXPECT_TRUE(follows);
    }
  }
}

TEST(Wrap, WholeAndFractionalFolds) {
  Rows rows(Still());
  std::vector<double> got;
  const std::vector<std::vector<double>> calls = {
      {5, 1, 4}, {0, 1, 4}, {9, 1, 4}, {2, 1, 4}, {4.5, 1, 4}, {0.5, 1, 4}, {2.5, 1, 4},
      // Far outside: folded at once, to where the passes would lead.
      {1e15, 1, 4}, {-1e15 + 0.5, 1, 4},
      // No fold: the value comes back as it is.
      {5, 4, 1}, {5.5, 4, 1}, {INFINITY, 1, 4},
  };
  Scene scene;
  scene.steps = 1;
  scene.after_step = [&](int32_t, CInstance* hero) {
    for (const std::vector<double>& a : calls) {
      Value v(a[0]), lo(a[1]), hi(a[2]), result;
      CallScript(code::wrap, hero, hero, result.get(), {v.get(), lo.get(), hi.get()});
      got.push_back(result.Real());
    }
  };
  Play(scene);
  const std::vector<double> want = {1, 4, 1, 2, 1.5, 3.5, 2.5, 4, 2.5, 5, 5.5, INFINITY};
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_DOUBLE_EQ(got[k], want[k]) << "wrap row " << k;
}

// ---------------------------------------------------------- liquid frames

// The liquid's Draw event on a room-sized frame.
std::vector<uint32_t> DrawLiquid(CInstance* liquid, CodeEventFunction draw) { return DrawFrame({liquid}, draw); }

int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }
bool Near(uint32_t pixel, int r, int g, int b) {
  return std::abs(Channel(pixel, 16) - r) <= 2 && std::abs(Channel(pixel, 8) - g) <= 2 &&
         std::abs(Channel(pixel, 0) - b) <= 2;
}

// A lava and a tide room drawn through the GL device: the strip of surface
// tiles at half alpha, the body from 16 rows below the surface to the
// room's bottom-right corner in the liquid's colour (the lava twice
// normally and once additively over dark grey: 255, 8, 8; the tide once
// each way: 23, 64, 138), nothing above, and the whole frame as kept.
TEST(LiquidFrames, LavaAndTideRoomsAgainstTheirReferences) {
  struct Case {
    const char* name;
    int32_t object;
    CodeEventFunction draw;
    int r, g, b;
  };
  const Case cases[] = {
      {"lava", obj::obj_lava, &vdl_Object_obj_lava_Draw_0, 255, 8, 8},
      {"tide", obj::obj_tides, &vdl_Object_obj_tides_Draw_0, 23, 64, 138},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows(Still({{"vdl_Object_obj_hurtlava_", &Nothing}}));
    std::vector<uint32_t> frame;
    Scene scene;
    scene.hero_x = 400;
    scene.hero_y = 20;
    scene.steps = 8;  // the surface on its second frame
    scene.prepare = [&](CInstance*) { Make(48, 120, c.object); };
    scene.after_step = [&](int32_t step, CInstance*) {
      if (step == 8) frame = DrawLiquid(Instances(c.object).at(0), c.draw);
    };
    Play(scene);
    ASSERT_EQ(frame.size(), size_t(kFrameW) * kFrameH);
    auto at = [&](int x, int y) { return frame[size_t(y) * kFrameW + size_t(x)]; };
    EXPECT_TRUE(Near(at(100, 100), 32, 32, 32)) << std::hex << at(100, 100);  // above the surface
    EXPECT_TRUE(Near(at(100, 180), c.r, c.g, c.b)) << std::hex << at(100, 180);
    EXPECT_TRUE(Near(at(415, 239), c.r, c.g, c.b)) << std::hex << at(415, 239);
    EXPECT_TRUE(Near(at(47, 180), 32, 32, 32)) << "the body starts at the liquid's x";
    // The tiles reach both edges of the room.
    EXPECT_FALSE(Near(at(0, 133), 32, 32, 32));
    EXPECT_FALSE(Near(at(415, 133), 32, 32, 32));
    const std::string file = std::string(c.name) + ".png";
    if (const char* out = std::getenv("VD_LIQUID_REFERENCE_OUT")) WriteFrame(std::string(out) + "/" + file, frame);
    const std::vector<uint32_t> reference = ReadFrame(std::string(VD_LIQUID_REFERENCES) + "/" + file);
    ASSERT_EQ(reference.size(), frame.size()) << file;
    int differing = 0;
    for (size_t k = 0; k < frame.size(); ++k)
      differing += !Near(frame[k], Channel(reference[k], 16), Channel(reference[k], 8), Channel(reference[k], 0));
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace switches_test
}  // namespace hero_test
