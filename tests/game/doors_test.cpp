// Doors, the locked door, the switch door, the key, the one-way gates and
// the warp pipes' mouths in rooms the tests build on the real image, with
// the stand-in hero held still (its own movement does not run) and the
// inputs pressed from recorded keys. A door at (96, 144) stands on a floor
// whose top row is 160; the hero stands in front of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/builtin_registry.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game_constants.h"
#include "game_entries.h"
#include "run/room_run.h"
#include "run/step_seam.h"
#include "support/code_row.h"
#include "support/game_run.h"

namespace hero_test {
namespace doors_test {
namespace {

using namespace game;

using StillRows = test_support::CodeRows;

StillRows HeldStill() {
  return StillRows({"vdl_Object_obj_player_Step_", "vdl_Object_obj_smoke_", "vdl_Object_obj_holdparent_",
                    "vdl_Object_obj_physicsparent_", "vdl_Object_obj_key_"});
}

constexpr double kDoorX = 96, kDoorY = 144;
constexpr int32_t kPress = 2;  // the step in which "up" goes down

CInstance* Make(double x, double y, int32_t object) {
  CInstance* made = Instance_FindById(Direct_InstanceCreate(float(x), float(y), object));
  EXPECT_NE(made, nullptr) << object;
  return made;
}
CInstance* Of(int32_t id) {
  CInstance* i = Instance_FindById(id);
  return i != nullptr && i->m_marked == 0 ? i : nullptr;
}
double GlobalNumber(int32_t slot) { return test_support::GameRun::Real(test_support::GameRun::Global(slot)); }

// What a passage through a door showed.
struct Passage {
  int32_t formStep = -1;     // the first step with a door form
  int32_t arrivalStep = -1;  // the first step after the press with a hero again
  double x = NAN, y = NAN;   // where that hero stood
  double holding = NAN;
  size_t heroes = 0, forms = 0;    // at the end of the run
  double restFrame = NAN, restSpeed = NAN;
  double formFacing = NAN, formSprite = NAN;
  bool sounded = false;
  // The hand-over seen in the step the room change was asked for.
  int32_t roomAsked = ROOM_REQUEST_NONE;
  double postchange = NAN, postx = NAN, posty = NAN;
};

struct DoorSetup {
  int32_t object = obj::obj_door;
  double postchange = -1, postx = 0, posty = 0;
  double myroom = NAN;  // NAN: the Create's
  double draxle = 0;
  double heroState = 0;
  double formHolding = 0;  // set on the door form after the press
  int32_t steps = 45;
  std::function<void(CInstance* door)> prepare;
};

Passage Pass(const DoorSetup& setup) {
  StillRows still = HeldStill();
  Passage out;
  int32_t door = -1;
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = 100;
  scene.hero_y = 144;
  scene.steps = setup.steps;
  HoldKeys(scene.keys, {kUp}, kPress, kPress);
  scene.prepare = [&](CInstance* hero) {
    hero->SetImageXScale(-1);
    SetVar(hero, iv::state, setup.heroState);
    AssignReal(GlobalSlot(gv::draxle), setup.draxle);
    AssignReal(GlobalSlot(gv::postchange), -1);
    CInstance* d = Make(kDoorX, kDoorY, setup.object);
    door = d->id;
    SetVar(d, iv::postchange, setup.postchange);
    SetVar(d, iv::postx, setup.postx);
    SetVar(d, iv::posty, setup.posty);
    if (!std::isnan(setup.myroom)) SetVar(d, iv::myroom, setup.myroom);
    if (setup.prepare) setup.prepare(d);
  };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    const std::vector<CInstance*> forms = Instances(obj::obj_player_door);
    if (!forms.empty() && out.formStep < 0) {
      out.formStep = step;
      out.formFacing = forms[0]->image_xscale;
      out.formSprite = Var(forms[0], iv::doorsprite);
      SetVar(forms[0], iv::holding, setup.formHolding);
    }
    if (step == kPress) out.sounded = SoundPlaying(Of(door), "door");
    const bool moved = hero != nullptr && (std::fabs(hero->x - 100) > 0.5 || std::fabs(hero->y - 144) > 0.5);
    if (step > kPress && hero != nullptr && out.arrivalStep < 0 && (out.formStep > 0 || moved)) {
      out.arrivalStep = step;
      out.x = hero->x;
      out.y = hero->y;
      out.holding = Var(hero, iv::holding);
    }
    if (Run_RoomRequest != ROOM_REQUEST_NONE && out.roomAsked == ROOM_REQUEST_NONE) {
      out.roomAsked = Run_RoomRequest;
      out.postchange = GlobalNumber(gv::postchange);
      out.postx = GlobalNumber(gv::postx);
      out.posty = GlobalNumber(gv::posty);
      Run_SetRoomRequest(ROOM_REQUEST_NONE);  // the test stays in its room
    }
    if (step == setup.steps) {
      out.heroes = Instances(obj::obj_player).size();
      out.forms = Instances(obj::obj_player_door).size();
      if (CInstance* d = Of(door)) out.restFrame = d->image_index, out.restSpeed = d->image_speed;
      if (out.roomAsked == ROOM_REQUEST_NONE) out.postchange = GlobalNumber(gv::postchange);
    }
  };
  Play(scene);
  return out;
}

// ---------------------------------------------------------------- doors

// The destination within the room: the door itself unless a place was set
// that differs from the door's start in at least one coordinate. The hero
// on foot becomes the door form at the press, facing as it faced, and is
// back 32 steps later, once, holding what the form held; the door rests
// on frame 1 again.
TEST(Door, SameRoomDestinations) {
  struct Case {
    const char* name;
    double postx, posty, x, y;
  } cases[] = {
      {"never set", 0, 0, kDoorX + 8, kDoorY},
      {"the door's own place", kDoorX, kDoorY, kDoorX + 8, kDoorY},
      {"same column", kDoorX, 48, kDoorX + 8, 64},
      {"same row", 240, kDoorY, 248, kDoorY + 16},
      {"both differ", 240, 48, 248, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorSetup setup;
    setup.postx = c.postx;
    setup.posty = c.posty;
    setup.formHolding = 1;
    const Passage p = Pass(setup);
    EXPECT_TRUE(p.sounded);
    EXPECT_EQ(p.formStep, kPress);
    EXPECT_EQ(p.formFacing, -1);
    EXPECT_EQ(p.formSprite, spr::spr_door);
    EXPECT_EQ(p.arrivalStep - kPress, 32);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.holding, 1);
    EXPECT_EQ(p.heroes, 1u);
    EXPECT_EQ(p.forms, 0u);
    EXPECT_EQ(p.restFrame, 1);
    EXPECT_EQ(p.restSpeed, 0);
    EXPECT_EQ(p.roomAsked, ROOM_REQUEST_NONE);
  }
}

// A door that leads to another room hands the arrival on (8 and 16 added)
// and asks for its room, for both arrival forms; a door whose room does not
// exist refuses: the globals stay, and the hero comes back out of the door.
TEST(Door, OtherRoomHandOverAndAMissingRoom) {
  for (double change : {0.0, 1.0}) {
    SCOPED_TRACE(change);
    DoorSetup setup;
    setup.postchange = change;
    setup.postx = 300;
    setup.posty = 50;
    setup.myroom = rm::fv2;
    const Passage p = Pass(setup);
    EXPECT_EQ(p.roomAsked, rm::fv2);
    EXPECT_EQ(p.postchange, change);
    EXPECT_EQ(p.postx, 308);
    EXPECT_EQ(p.posty, 66);
    EXPECT_EQ(p.restFrame, 1);
    EXPECT_EQ(p.heroes, 0u) << "the next room's manager makes the hero";
  }
  DoorSetup nowhere;
  nowhere.postchange = 0;
  nowhere.postx = 300;
  nowhere.myroom = -1;
  const Passage p = Pass(nowhere);
  EXPECT_EQ(p.roomAsked, ROOM_REQUEST_NONE);
  EXPECT_EQ(p.postchange, -1);
  EXPECT_EQ(p.x, kDoorX + 8);
  EXPECT_EQ(p.y, kDoorY);
  EXPECT_EQ(p.heroes, 1u);
  EXPECT_EQ(p.forms, 0u);
}

// A hero in the air does not enter; a rider is not replaced and the door
// does not open: two steps after the press the rider is moved (or the room
// is asked for).
TEST(Door, AirborneHeroAndRider) {
  DoorSetup air;
  air.heroState = 2;
  const Passage a = Pass(air);
  EXPECT_EQ(a.formStep, -1);
  EXPECT_FALSE(a.sounded);
  EXPECT_EQ(a.restSpeed, 0);

  DoorSetup rider;
  rider.draxle = 1;
  rider.postx = 240;
  rider.posty = 48;
  const Passage r = Pass(rider);
  EXPECT_TRUE(r.sounded);
  EXPECT_EQ(r.formStep, -1);
  EXPECT_EQ(r.arrivalStep, kPress + 2);
  EXPECT_EQ(r.x, 248);
  EXPECT_EQ(r.y, 64);
  EXPECT_EQ(r.restSpeed, 0);
  EXPECT_EQ(r.heroes, 1u);

  rider.postchange = 0;
  rider.myroom = rm::fv2;
  const Passage away = Pass(rider);
  EXPECT_EQ(away.roomAsked, rm::fv2);
  EXPECT_EQ(away.postx, 248);
  EXPECT_EQ(away.posty, 64);
}

// Holding "up" while walking into the door does not enter; only a press
// made while overlapping counts.
TEST(Door, HeldUpDoesNotEnter) {
  StillRows still = HeldStill();
  int32_t formStep = -1;
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = 40;
  scene.steps = 12;
  HoldKeys(scene.keys, {kUp}, 1, 6);
  HoldKeys(scene.keys, {kUp}, 9, 9);
  scene.prepare = [&](CInstance*) {
    AssignReal(GlobalSlot(gv::draxle), 0);
    Make(kDoorX, kDoorY, obj::obj_door);
  };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (step == 2 && hero != nullptr) hero->SetPosition(100, 144);
    if (formStep < 0 && !Instances(obj::obj_player_door).empty()) formStep = step;
  };
  Play(scene);
  EXPECT_EQ(formStep, 9);
}

// The sprites the doors draw, by the drawing instance.
struct Drawn {
  int32_t by;
  double sprite, frame, x, y;
  bool operator==(const Drawn&) const = default;
};
std::vector<Drawn>& DrawnSprites() {
  static std::vector<Drawn> drawn;
  return drawn;
}
void RecordDrawSprite(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  if (argc >= 4)
    DrawnSprites().push_back({self->id, Value_ToReal(&args[0]), Value_ToReal(&args[1]), Value_ToReal(&args[2]),
                              Value_ToReal(&args[3])});
  result->kind = VALUE_REAL;
  result->real = 0;
}

// The door draws its doorway (frame 0) under frames 1 to 4 and frames 5 to
// 8 alone; the locked door draws its sprite at its current frame.
TEST(Door, DrawsTheDoorwayUnderTheFirstFrames) {
  StillRows still = HeldStill();
  int32_t door = -1, locked = -1;
  BuiltinFunction kept = nullptr;
  std::vector<std::vector<Drawn>> byFrame;
  std::vector<Drawn> lockedDrawn;
  Scene scene;
  scene.hero_x = 300;
  scene.steps = 10;
  scene.prepare = [&](CInstance*) {
    door = Make(kDoorX, kDoorY, obj::obj_door)->id;
    locked = Make(200, kDoorY, obj::obj_door_key)->id;
    int32_t id = -1;
    ASSERT_TRUE(Function_ResolveName("draw_sprite", &id));
    kept = Function_Row(id)->implementation;
    Function_Replace("draw_sprite", &RecordDrawSprite);
  };
  scene.after_step = [&](int32_t step, CInstance*) {
    if (step >= 2) {
      std::vector<Drawn> mine;
      for (const Drawn& d : DrawnSprites())
        if (d.by == door) mine.push_back(d);
        else if (d.by == locked && lockedDrawn.empty()) lockedDrawn.push_back(d);
      byFrame.push_back(mine);
    }
    DrawnSprites().clear();
    if (step <= 9) Of(door)->image_index = float(step - 1);  // drawn in the next step
    if (step == 10) Function_Replace("draw_sprite", kept);
  };
  Play(scene);
  ASSERT_EQ(byFrame.size(), 9u);
  for (int32_t frame = 0; frame <= 8; ++frame) {
    SCOPED_TRACE(frame);
    std::vector<Drawn> expected;
    if (frame < 5) expected.push_back({door, spr::spr_door, 0, kDoorX, kDoorY});
    expected.push_back({door, spr::spr_door, double(frame), kDoorX, kDoorY});
    EXPECT_EQ(byFrame[size_t(frame)], expected);
  }
  ASSERT_EQ(lockedDrawn.size(), 1u);
  EXPECT_EQ(lockedDrawn[0], (Drawn{locked, spr::spr_door_key_locked, -1, 200, kDoorY}));
}

// ------------------------------------------------- locked and switch door

// A key touching the locked door: one door in its place with the key-door
// look and the locked door's destination, a puff above the locked door and
// one where the key was, the key used up. "up" at the locked door does
// nothing.
TEST(KeyDoor, UnlockKeepsTheDestination) {
  StillRows still = HeldStill();
  int32_t locked = -1, key = -1, formStep = -1;
  bool sounded = false;
  std::vector<std::pair<double, double>> puffs;
  std::vector<CInstance*> doors;
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.steps = 6;
  HoldKeys(scene.keys, {kUp}, 1, 1);
  scene.prepare = [&](CInstance*) {
    AssignReal(GlobalSlot(gv::draxle), 0);
    CInstance* d = Make(kDoorX, kDoorY, obj::obj_door_key);
    locked = d->id;
    SetVar(d, iv::postchange, 1);
    SetVar(d, iv::postx, 300);
    SetVar(d, iv::posty, 50);
    SetVar(d, iv::myroom, rm::fv3);
  };
  scene.after_step = [&](int32_t step, CInstance*) {
    if (formStep < 0 && !Instances(obj::obj_player_door).empty()) formStep = step;
    if (step == 2) key = Make(100, 150, obj::obj_key)->id;
    if (step == 3) {
      sounded = SoundPlaying(Of(locked) != nullptr ? Of(locked) : Instances(obj::obj_door).front(), "chest");
      for (CInstance* p : Instances(obj::obj_smoke)) puffs.push_back({p->x, p->y});
      doors = Instances(obj::obj_door);
      ASSERT_EQ(doors.size(), 1u);
      EXPECT_EQ(doors[0]->x, kDoorX);
      EXPECT_EQ(doors[0]->y, kDoorY);
      EXPECT_EQ(doors[0]->sprite_index, spr::spr_door_key);
      EXPECT_EQ(doors[0]->image_index, 1);
      EXPECT_EQ(Var(doors[0], iv::postchange), 1);
      EXPECT_EQ(Var(doors[0], iv::postx), 300);
      EXPECT_EQ(Var(doors[0], iv::posty), 50);
      EXPECT_EQ(Var(doors[0], iv::myroom), rm::fv3);
      EXPECT_EQ(Of(locked), nullptr);
      EXPECT_EQ(Of(key), nullptr);
    }
  };
  Play(scene);
  EXPECT_EQ(formStep, -1);
  EXPECT_TRUE(sounded);
  ASSERT_EQ(puffs.size(), 2u);
  std::sort(puffs.begin(), puffs.end());
  EXPECT_EQ(puffs[0], std::make_pair(kDoorX, kDoorY - 8));
  EXPECT_EQ(puffs[1], std::make_pair(100.0, 150.0));
}

// A hidden switch door ignores the press; shown, the same press enters it
// and the door form takes the switch door's sprite.
TEST(SwitchDoor, EnteredOnlyWhileShown) {
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    DoorSetup setup;
    setup.object = obj::obj_door_p;
    setup.prepare = [&](CInstance* d) { d->visible = shown ? 1 : 0; };
    const Passage p = Pass(setup);
    EXPECT_EQ(p.formStep, shown ? kPress : -1);
    if (shown) {
      EXPECT_EQ(p.formSprite, spr::spr_door_p);
      EXPECT_EQ(p.x, kDoorX + 8);
      EXPECT_EQ(p.heroes, 1u);
    }
    EXPECT_EQ(p.restFrame, 1);
  }
}

// ------------------------------------------------------------ the key

// The key's platform stays one pixel below the key, also when the key is
// moved, and goes with it; the key shows frame 0 facing right, 1 otherwise.
TEST(Key, PlatformFollowsAndVanishes) {
  StillRows still({"vdl_Object_obj_player_Step_"});
  int32_t key = -1, top = -1;
  bool followed = true, framed = true, vanished = false;
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = 300;
  scene.steps = 12;
  scene.prepare = [&](CInstance*) {
    CInstance* k = Make(100, 144, obj::obj_key);
    key = k->id;
    top = static_cast<int32_t>(Var(k, iv::mytop));
  };
  scene.after_step = [&](int32_t step, CInstance*) {
    CInstance* k = Of(key);
    if (k == nullptr) {
      vanished = Of(top) == nullptr;
      return;
    }
    CInstance* t = Of(top);
    if (t == nullptr || t->object_index != obj::obj_platformparent || t->x != k->x || t->y != k->y + 1)
      followed = false;
    if (k->image_index != (Var(k, iv::dir) == 1 ? 0 : 1)) framed = false;
    if (step == 3) k->SetPosition(200, 144);
    if (step == 5) SetVar(k, iv::dir, Var(k, iv::dir) == 1 ? -1 : 1);
    if (step == 8) Builtin(k, "instance_destroy", {});
  };
  Play(scene);
  EXPECT_TRUE(followed);
  EXPECT_TRUE(framed);
  EXPECT_TRUE(vanished);
}

// ------------------------------------------------------------------ gates

// Each gate lets a mover through one way and stops it the other: the hero
// is stopped, a physics object turned back, a fireball passes the side
// gates. The gates stand at (160, 96); their strips are x 160-161 (left),
// x 190-191 (right) and y 126-127 (down).
TEST(OneWayGate, PassAndBlock) {
  enum Mover { Hero, Item, Fireball };
  struct Case {
    const char* name;
    int32_t gate;
    Mover mover;
    double x, y, hspeed, vspeed;
    bool blocked;
  } cases[] = {
      {"left gate, hero walking right", obj::obj_onewaygate_left, Hero, 140, 112, 2, 0, true},
      {"left gate, hero walking left", obj::obj_onewaygate_left, Hero, 190, 112, -2, 0, false},
      {"left gate, hero in the strip turning right", obj::obj_onewaygate_left, Hero, 160, 112, 2, 0, true},
      {"left gate, item moving right", obj::obj_onewaygate_left, Item, 130, 104, 2, 0, true},
      {"left gate, item moving left", obj::obj_onewaygate_left, Item, 190, 104, -2, 0, false},
      {"left gate, fireball", obj::obj_onewaygate_left, Fireball, 140, 112, 2, 0, false},
      {"right gate, hero walking left", obj::obj_onewaygate_right, Hero, 210, 112, -2, 0, true},
      {"right gate, hero walking right", obj::obj_onewaygate_right, Hero, 150, 112, 2, 0, false},
      {"right gate, hero in the strip turning left", obj::obj_onewaygate_right, Hero, 191, 112, -2, 0, true},
      {"right gate, item moving left", obj::obj_onewaygate_right, Item, 200, 104, -2, 0, true},
      {"right gate, fireball", obj::obj_onewaygate_right, Fireball, 210, 112, -2, 0, false},
      {"down gate, hero rising", obj::obj_onewaygate_down, Hero, 176, 150, 0, -2, true},
      {"down gate, hero falling", obj::obj_onewaygate_down, Hero, 176, 70, 0, 2, false},
      {"down gate, item rising", obj::obj_onewaygate_down, Item, 170, 140, 0, -2, true},
      {"down gate, fireball rising", obj::obj_onewaygate_down, Fireball, 176, 150, 0, -2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StillRows still({"vdl_Object_obj_player_Step_", "vdl_Object_obj_key_", "vdl_Object_obj_holdparent_",
                     "vdl_Object_obj_physicsparent_", "vdl_Object_obj_fireball_", "vdl_Object_obj_projectileparent_"});
    int32_t mover = -1;
    bool bumped = false;
    double hs = NAN, vs = NAN, x = NAN, y = NAN, left = NAN, right = NAN;
    Scene scene;
    scene.hero_x = c.mover == Hero ? c.x : 400;
    scene.hero_y = c.mover == Hero ? c.y : 20;
    scene.steps = 30;
    scene.prepare = [&](CInstance* hero) {
      Make(160, 96, c.gate);
      CInstance* m = c.mover == Hero ? hero : Make(c.x, c.y, c.mover == Item ? obj::obj_key : obj::obj_fireball);
      mover = m->id;
      if (c.mover == Hero) Set(hero, bv::gravity, 0);
      m->SetHSpeed(float(c.hspeed));
      m->SetVSpeed(float(c.vspeed));
    };
    scene.after_step = [&](int32_t, CInstance* hero) {
      CInstance* m = Of(mover);
      if (m == nullptr) return;
      if (hero != nullptr && SoundPlaying(hero, "bump")) bumped = true;
      hs = m->hspeed, vs = m->vspeed, x = m->x, y = m->y;
      left = Get(m, bv::bbox_left), right = Get(m, bv::bbox_right);
    };
    Play(scene);
    const double travel = 30 * 2;
    if (!c.blocked) {
      EXPECT_EQ(hs, c.hspeed);
      EXPECT_EQ(vs, c.vspeed);
      EXPECT_EQ(x, c.x + travel * (c.hspeed > 0 ? 1 : c.hspeed < 0 ? -1 : 0));
      EXPECT_EQ(y, c.y + travel * (c.vspeed > 0 ? 1 : c.vspeed < 0 ? -1 : 0));
      EXPECT_FALSE(bumped);
      continue;
    }
    if (c.gate == obj::obj_onewaygate_down) {
      EXPECT_EQ(vs, 0);
      EXPECT_GT(y, c.y - travel);
      EXPECT_EQ(bumped, c.mover == Hero);
    } else if (c.mover == Hero) {
      EXPECT_EQ(hs, 0);
      EXPECT_LT(std::fabs(x - c.x), 40);
      // Pushed out of the strip to the gate's blocking side.
      if (c.gate == obj::obj_onewaygate_left) {
        EXPECT_LT(right, 160);
      } else {
        EXPECT_GT(left, 191);
      }
    } else {
      EXPECT_EQ(hs, -c.hspeed) << "turned back";
      EXPECT_LT(std::fabs(x - c.x), travel) << "never passed";
    }
  }
}

// The up gate is a one-way floor for the hero's own movement: a hero rising
// inside it goes on up through it, falls back and lands on its top.
TEST(OneWayGate, UpGateIsAFloorFromAbove) {
  double highest = 1e9, finalY = NAN, finalState = NAN;
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = 176;
  scene.hero_y = 112;  // the gate's rows are 96 to 125
  scene.steps = 90;
  scene.prepare = [&](CInstance* hero) {
    Make(160, 96, obj::obj_onewaygate);
    SetVar(hero, iv::state, 2);
    hero->SetVSpeed(-5);
  };
  scene.after_step = [&](int32_t, CInstance* hero) {
    if (hero == nullptr) return;
    highest = std::min(highest, Get(hero, bv::bbox_bottom));
    finalY = hero->y, finalState = Var(hero, iv::state);
  };
  Play(scene);
  EXPECT_LT(highest, 96) << "it rose clear of the gate";
  EXPECT_EQ(finalY + 16, 96) << "standing on the gate's top";
  EXPECT_LT(finalState, 2);
}

// So it is for a physics object (a key) by its own physics: thrown up from
// inside the gate it rises through, and it comes to rest on the top.
TEST(OneWayGate, UpGateHoldsAPhysicsObjectFromAbove) {
  StillRows still({"vdl_Object_obj_player_Step_"});
  int32_t key = -1;
  double highest = 1e9, finalY = NAN, finalV = NAN;
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = 380;
  scene.steps = 90;
  scene.prepare = [&](CInstance*) {
    Make(160, 96, obj::obj_onewaygate);
    CInstance* k = Make(170, 108, obj::obj_key);
    key = k->id;
    k->SetVSpeed(-5);
  };
  scene.after_step = [&](int32_t, CInstance*) {
    CInstance* k = Of(key);
    if (k == nullptr) return;
    highest = std::min(highest, Get(k, bv::bbox_bottom));
    finalY = k->y, finalV = k->vspeed;
  };
  Play(scene);
  EXPECT_LT(highest, 96) << "it rose clear of the gate";
  EXPECT_EQ(finalY + 16, 96) << "resting on the gate's top";
  EXPECT_EQ(finalV, 0);
}

// ------------------------------------------------------------ warp pipes

// Each mouth at (160, 96): whether the hero enters with that input and
// motion, and where the travel form starts, which way it goes and faces,
// and whether it goes fast. Every hero (two here) is removed on entry.
TEST(WarpPipe, MouthTable) {
  struct Case {
    const char* name;
    int32_t mouth;
    double x, y, vspeed;
    int32_t key;  // pressed in step 2; 0 none
    double powerup, draxle, groundpound;
    bool enters;
    double formX, formY, direction, facing, fast;
  } cases[] = {
      {"bottom, rising with up", obj::obj_warpbottom, 176, 128, -1, kUp, 0, 0, 0, true, 176, 112, 90, -1, 0},
      {"bottom, big hero", obj::obj_warpbottom, 176, 128, -1, kUp, 1, 0, 0, true, 176, 128, 90, -1, 0},
      {"bottom, rider", obj::obj_warpbottom, 176, 128, -1, kUp, 0, 1, 0, true, 176, 128, 90, -1, 0},
      {"bottom, standing with up", obj::obj_warpbottom, 176, 128, 0, kUp, 0, 0, 0, false, 0, 0, 0, 0, 0},
      {"bottom, rising without up", obj::obj_warpbottom, 176, 128, -1, 0, 0, 0, 0, false, 0, 0, 0, 0, 0},
      {"right-facing, walking in", obj::obj_warpright, 182, 112, 0, kLeft, 0, 0, 0, true, 184, 112, 180, 1, 0},
      {"right-facing, jumping", obj::obj_warpright, 182, 112, -1, kLeft, 0, 0, 0, false, 0, 0, 0, 0, 0},
      {"left-facing, walking in", obj::obj_warpleft, 154, 112, 0, kRight, 0, 0, 0, true, 152, 112, 0, 1, 0},
      {"left-facing, other key", obj::obj_warpleft, 154, 112, 0, kLeft, 0, 0, 0, false, 0, 0, 0, 0, 0},
      {"top, feet on it with down", obj::obj_warptop, 176, 81, 0, kDown, 0, 0, 0, true, 176, 80, 270, -1, 0},
      {"top, above it with down", obj::obj_warptop, 176, 70, 0, kDown, 0, 0, 0, false, 0, 0, 0, 0, 0},
      {"top, ground pound above it", obj::obj_warptop, 176, 70, 0, 0, 0, 0, 1, true, 176, 80, 270, -1, 1},
      {"glinting top, down", obj::obj_glintpipe, 176, 81, 0, kDown, 0, 0, 0, true, 176, 80, 270, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StillRows still = HeldStill();
    int32_t second = -1;
    size_t forms = 0, heroes = 99;
    double fx = NAN, fy = NAN, dir = NAN, facing = NAN, fast = NAN, alarm = NAN;
    bool sounded = false, secondGone = false;
    Scene scene;
    scene.hero_x = c.x;
    scene.hero_y = c.y;
    scene.steps = 3;
    if (c.key != 0) HoldKeys(scene.keys, {c.key}, 2, 2);
    scene.prepare = [&](CInstance* hero) {
      AssignReal(GlobalSlot(gv::powerup), c.powerup);
      AssignReal(GlobalSlot(gv::draxle), c.draxle);
      Set(hero, bv::gravity, 0);
      hero->SetImageXScale(-1);
      SetVar(hero, iv::groundpound, c.groundpound);
      second = Make(40, 40, obj::obj_player)->id;
      Make(160, 96, c.mouth);
      // The rise is the hero's own; the still movement keeps its speed.
      hero->SetVSpeed(float(c.vspeed));
    };
    scene.after_step = [&](int32_t step, CInstance*) {
      const std::vector<CInstance*> made = Instances(obj::obj_player_warp);
      if (made.size() == 1 && std::isnan(fx)) {  // the step of the entry
        CInstance* f = made[0];
        fx = f->x, fy = f->y, dir = f->direction, facing = f->image_xscale, alarm = f->alarm[0];
        fast = Var(f, iv::fast_enter);
        sounded = SoundPlaying(f, "powerdown");
        secondGone = Of(second) == nullptr;
      }
      if (step == 3) forms = made.size(), heroes = Instances(obj::obj_player).size();
    };
    Play(scene);
    EXPECT_EQ(forms, c.enters ? 1u : 0u);
    EXPECT_EQ(heroes, c.enters ? 0u : 2u);
    if (!c.enters) continue;
    EXPECT_TRUE(sounded);
    EXPECT_TRUE(secondGone);
    EXPECT_EQ(fx, c.formX);
    EXPECT_EQ(fy, c.formY);
    EXPECT_EQ(dir, c.direction);
    EXPECT_EQ(facing, c.facing);
    EXPECT_EQ(fast, c.fast);
    EXPECT_EQ(alarm, 64);
  }
}

// The glinting mouth gives off a rising sparkle in every step that follows
// an odd count of the game's steps, within its mouth, and none otherwise.
TEST(WarpPipe, GlintSparklesOnOddSteps) {
  StillRows still = HeldStill();
  std::vector<int32_t> sparkled;
  bool shaped = true, placed = true;
  Scene scene;
  scene.hero_x = 400;
  scene.hero_y = 20;
  scene.steps = 8;
  int32_t last = 0;
  scene.prepare = [&](CInstance* hero) {
    Set(hero, bv::gravity, 0);
    Make(160, 96, obj::obj_glintpipe);
    AssignReal(GlobalSlot(gv::frames), 0);
  };
  scene.after_step = [&](int32_t step, CInstance*) {
    for (CInstance* s : Instances(obj::obj_smoke)) {
      if (s->id <= last) continue;
      last = s->id;
      sparkled.push_back(step);
      const double vspeed = s->vspeed - s->gravity;  // as made, before this step's pull
      if (s->sprite_index != spr::spr_spark_coin || s->image_speed != 0.25f || Get(s, bv::depth) != 12 ||
          s->gravity != 0.0625f || vspeed < -3 || vspeed > -2)
        shaped = false;
      if (s->xstart < 164 || s->xstart > 188 || s->ystart < 104 || s->ystart > 112) placed = false;
    }
    AssignReal(GlobalSlot(gv::frames), step);  // the controller's count, held still here
  };
  Play(scene);
  EXPECT_EQ(sparkled, (std::vector<int32_t>{2, 4, 6, 8}));
  EXPECT_TRUE(shaped);
  EXPECT_TRUE(placed);
}

// The far end of a pipe starts with the destination defaults of a door.
TEST(WarpPipe, WarpRoomDefaults) {
  StillRows still = HeldStill();
  double change = NAN, px = NAN, py = NAN, room = NAN, next = NAN;
  Scene scene;
  scene.prepare = [&](CInstance* hero) {
    CInstance* w = Make(200, 100, obj::obj_warproom);
    change = Var(w, iv::postchange), px = Var(w, iv::postx), py = Var(w, iv::posty), room = Var(w, iv::myroom);
    next = Builtin(hero, "room_next", {Get(hero, bv::room)});
  };
  Play(scene);
  EXPECT_EQ(change, -1);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 0);
  EXPECT_EQ(room, next);
}

}  // namespace
}  // namespace doors_test
}  // namespace hero_test
