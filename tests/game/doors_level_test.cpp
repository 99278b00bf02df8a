// Doors, the locked door, the switch door and the pipe's far end in test
// mode on level folders the tests write, with recorded keys: the loader
// builds the room from the level's files, the level manager places the
// hero at the start and again after a passage to another room, and the
// hero walks and jumps by its own movement. The level is one room 427 by
// 240 with a floor whose top row is 224; the door stands at (96, 208). The
// level's opening spotlight is taken away and the loaded-level room's own
// hero put in front of the door (or where the test says) after the first
// step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/screen_compose.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game/input_support.h"
#include "game/level_play.h"
#include "game/level_support.h"
#include "game_constants.h"
#include "game_entries.h"
#include "run/room_run.h"
#include "support/code_row.h"
#include "support/level_writer.h"

namespace doors_level_test {

namespace {

using namespace game;
using hero_test::kJump;
using hero_test::kRight;
using hero_test::kUp;
using input_test::DebugLines;
using test_support::GameRun;
using test_support::LevelObjectRecord;
using test_support::LevelWriter;

constexpr double kDoorX = 96, kDoorY = 208;
constexpr double kHeroX = 100, kHeroY = 208;

struct Level : level_test::PlayedLevel {
  Level() {
    objects = {{"obj_door", kDoorX, kDoorY, {}}};
    heroX = kHeroX;
  }
};

// Holds the keys from level step `from` to `to`, pressed in the first.
void Hold(Level& level, std::initializer_list<int32_t> codes, size_t from, size_t to) {
  hero_test::HoldKeys(level.keys, codes, from, to);
}

CInstance* Only(int32_t object) {
  const std::vector<CInstance*> found = GameRun::Instances(object);
  return found.size() == 1 ? found[0] : nullptr;
}

void RunLevel(const char* name, const Level& level) { level_test::PlayLevel(name, level); }

size_t Count(int32_t object) { return GameRun::Instances(object).size(); }
CInstance* Live(int32_t id) {
  CInstance* i = Instance_FindById(id);
  return i != nullptr && i->m_marked == 0 ? i : nullptr;
}
double Var(CInstance* self, int32_t slot) { return Value_ToReal(Slot(self, slot)); }
void SetVar(CInstance* self, int32_t slot, double number) { AssignReal(Slot(self, slot), number); }
double Global(int32_t slot) { return Value_ToReal(GameRun::Global(slot)); }

// Whether the hero's box meets the door's.
bool Overlaps(CInstance* hero, CInstance* door) {
  const auto edge = [](CInstance* i, int32_t position) { return BuiltinReal(i, position); };
  return edge(hero, bv::bbox_left) <= edge(door, bv::bbox_right) &&
         edge(hero, bv::bbox_right) >= edge(door, bv::bbox_left) &&
         edge(hero, bv::bbox_top) <= edge(door, bv::bbox_bottom) &&
         edge(hero, bv::bbox_bottom) >= edge(door, bv::bbox_top);
}

// Counts the plays of each sound by name while the object lives.
class SoundCount {
 public:
  SoundCount() : row_("vdl_Script_play_sound", CodeEntry_FromScript(&Counted)) { Counts().clear(); }
  int operator[](const std::string& name) const { return Counts()[name]; }

 private:
  static std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
  }
  static SValue* Counted(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
    if (argc > 0 && Value_Kind(args[0]) == VALUE_STRING) ++Counts()[Value_GetText(args[0])];
    SetResultReal(result, 0);
    return result;
  }
  test_support::CodeRow row_;
};

// ---------------------------------------------------------------- doors

constexpr size_t kPress = 4;  // the level step in which "up" goes down

// What a passage through the door showed.
struct Passage {
  int32_t formStep = -1;     // the first step with a door form
  double formFacing = NAN, formSprite = NAN;
  int32_t arrivalStep = -1;  // the first step after the press with a hero (or a pipe form) again
  int32_t arrivalKind = -1;  // obj_player or obj_player_warp
  double x = NAN, y = NAN;   // where it arrived
  size_t heroes = 0;         // obj_player and obj_player_warp, one step after the arrival
  bool newRoom = false;      // the level was built again
  double restFrame = NAN, restSpeed = NAN;  // of the door, one step after the arrival
  double postchange = NAN;                  // one step after the arrival
  bool refusedLine = false;
  int doorSounds = 0;
};

struct DoorCase {
  const char* name;
  double postchange, postx, posty, myroom;  // myroom NAN: the Create's
  double draxle = 0;
};

Passage Pass(const DoorCase& c) {
  Passage out;
  Level level;
  Hold(level, {kUp}, kPress, kPress);
  level.steps = 50;
  int32_t door = -1, heroId = -1;
  DebugLines lines;
  SoundCount sounds;
  level.after = [&](int32_t step) {
    if (step == 1) {
      CInstance* d = Only(obj::obj_door);
      ASSERT_NE(d, nullptr);
      door = d->id;
      heroId = Only(obj::obj_player)->id;
      SetVar(d, iv::postchange, c.postchange);
      SetVar(d, iv::postx, c.postx);
      SetVar(d, iv::posty, c.posty);
      if (!std::isnan(c.myroom)) SetVar(d, iv::myroom, c.myroom);
      AssignReal(GameRun::Global(gv::draxle), c.draxle);
      return;
    }
    if (CInstance* form = Only(obj::obj_player_door); form != nullptr && out.formStep < 0) {
      out.formStep = step;
      out.formFacing = form->image_xscale;
      out.formSprite = Var(form, iv::doorsprite);
    }
    // The loader makes the level's instances anew when the room starts again.
    if (CInstance* d = Only(obj::obj_door); d != nullptr && d->id != door) out.newRoom = true;
    if (size_t(step) <= kPress) return;
    CInstance* hero = Only(obj::obj_player);
    CInstance* warp = Only(obj::obj_player_warp);
    const bool moved = hero != nullptr && (std::fabs(hero->x - kHeroX) > 0.5 || std::fabs(hero->y - kHeroY) > 0.5);
    if (out.arrivalStep < 0 && (warp != nullptr || (hero != nullptr && (out.formStep > 0 || moved || out.newRoom)))) {
      out.arrivalStep = step;
      out.arrivalKind = warp != nullptr ? obj::obj_player_warp : obj::obj_player;
      // Where it was made (it has had this step's movement since), or
      // where the rider was put.
      CInstance* arrived = warp != nullptr ? warp : hero;
      const bool made = arrived->id != heroId;
      out.x = made ? arrived->xstart : arrived->x;
      out.y = made ? arrived->ystart : arrived->y;
      return;
    }
    if (out.arrivalStep > 0 && step == out.arrivalStep + 1) {
      out.heroes = Count(obj::obj_player) + Count(obj::obj_player_warp);
      if (CInstance* door = Only(obj::obj_door)) out.restFrame = door->image_index, out.restSpeed = door->image_speed;
      out.postchange = Global(gv::postchange);
    }
  };
  RunLevel("doors", level);
  for (const std::string& line : lines.Text())
    if (line.find("the passage is refused") != std::string::npos) out.refusedLine = true;
  out.doorSounds = sounds["door"];
  return out;
}

// The destination table on foot: the door itself when no place was set or
// the place is the door's start; a place in this room when at least one
// coordinate differs; another room (the loaded level built again) for
// postchange 0 and 1, where the level manager makes the hero (or its pipe
// form) at the handed-on place; a room that does not exist refuses the
// passage with a log line and the hero comes back out. Every passage plays
// "door" once, shows the door form facing as the hero faced with the door's
// sprite, leaves exactly one hero and the door at rest on frame 1.
TEST(DoorLevel, DestinationTable) {
  struct Expect {
    double x, y;
    bool newRoom;
    int32_t kind;
  };
  const struct {
    DoorCase c;
    Expect e;
  } cases[] = {
      {{"never set", -1, 0, 0, NAN}, {kDoorX + 8, kDoorY, false, obj::obj_player}},
      {{"the door's own start", -1, kDoorX, kDoorY, NAN}, {kDoorX + 8, kDoorY, false, obj::obj_player}},
      {{"same column", -1, kDoorX, 96, NAN}, {kDoorX + 8, 112, false, obj::obj_player}},
      {{"same row", -1, 240, kDoorY, NAN}, {248, kDoorY + 16, false, obj::obj_player}},
      {{"both differ", -1, 240, 96, NAN}, {248, 112, false, obj::obj_player}},
      {{"another room on foot", 0, 240, 96, double(rm::rm_loadedlevel)}, {248, 112, true, obj::obj_player}},
      {{"another room out of a pipe", 1, 240, 96, double(rm::rm_loadedlevel)},
       {248, 112, true, obj::obj_player_warp}},
      {{"a room that does not exist", 0, 240, 96, -1}, {kDoorX + 8, kDoorY, false, obj::obj_player}},
  };
  for (const auto& [c, e] : cases) {
    SCOPED_TRACE(c.name);
    const Passage p = Pass(c);
    EXPECT_EQ(p.formStep, int32_t(kPress));
    EXPECT_EQ(p.formFacing, 1);
    EXPECT_EQ(p.formSprite, spr::spr_door);
    EXPECT_EQ(p.doorSounds, 1);
    EXPECT_EQ(p.newRoom, e.newRoom);
    EXPECT_EQ(p.arrivalKind, e.kind);
    EXPECT_EQ(p.x, e.x);
    EXPECT_EQ(p.y, e.y);
    EXPECT_EQ(p.heroes, 1u);
    EXPECT_EQ(p.restFrame, 1);
    EXPECT_EQ(p.restSpeed, 0);
    EXPECT_EQ(p.postchange, -1) << "the hand-over is used up";
    EXPECT_EQ(p.refusedLine, c.myroom == -1);
    // The opening runs frames 1 to 8 at a quarter frame a step.
    if (!e.newRoom) {
      EXPECT_EQ(p.arrivalStep - int32_t(kPress), 32);
    }
  }
}

// The rider is not replaced and the door does not open: two steps after
// the press the same destination applies, in this room or another.
TEST(DoorLevel, RiderTwoStepPath) {
  DoorCase here{"rider in this room", -1, 240, 96, NAN, 1};
  const Passage p = Pass(here);
  EXPECT_EQ(p.formStep, -1);
  EXPECT_EQ(p.doorSounds, 1);
  EXPECT_EQ(p.arrivalStep, int32_t(kPress) + 2);
  // Put there before its own step, which lets it fall a little.
  EXPECT_EQ(p.x, 248);
  EXPECT_NEAR(p.y, 112, 1);
  EXPECT_EQ(p.heroes, 1u);
  EXPECT_EQ(p.restFrame, 1);
  EXPECT_EQ(p.restSpeed, 0);

  DoorCase away{"rider to another room", 0, 240, 96, double(rm::rm_loadedlevel), 1};
  const Passage a = Pass(away);
  EXPECT_EQ(a.formStep, -1);
  EXPECT_TRUE(a.newRoom);
  EXPECT_EQ(a.x, 248);
  EXPECT_EQ(a.y, 112);
  EXPECT_EQ(a.heroes, 1u);

  // A room that does not exist: the rider stays where it stood.
  DoorCase nowhere{"rider to no room", 0, 240, 96, -1, 1};
  const Passage n = Pass(nowhere);
  EXPECT_TRUE(n.refusedLine);
  EXPECT_FALSE(n.newRoom);
  EXPECT_EQ(n.arrivalStep, -1) << "not moved";
}

// "up" held while the hero walks into the door does not enter; a press
// there does. A hero in the air over the door does not enter either; once
// it has landed the same press does.
TEST(DoorLevel, OnlyAPressOnTheGroundEnters) {
  {
    SCOPED_TRACE("held while walking in");
    Level level;
    level.heroX = 70;
    Hold(level, {kUp}, 1, 40);
    Hold(level, {kRight}, 1, 22);
    Hold(level, {kUp}, 44, 44);
    level.steps = 46;
    int32_t formStep = -1;
    bool overlappedWhileHeld = false, overlapsAtPress = false;
    level.after = [&](int32_t step) {
      if (formStep < 0 && Count(obj::obj_player_door) > 0) formStep = step;
      CInstance* hero = Only(obj::obj_player);
      CInstance* door = Only(obj::obj_door);
      if (hero == nullptr || door == nullptr) return;
      if (step <= 40 && Overlaps(hero, door)) overlappedWhileHeld = true;
      if (step == 43) overlapsAtPress = Overlaps(hero, door) && Var(hero, iv::state) < 2;
    };
    RunLevel("held", level);
    EXPECT_TRUE(overlappedWhileHeld);
    EXPECT_TRUE(overlapsAtPress);
    EXPECT_EQ(formStep, 44);
  }
  {
    SCOPED_TRACE("jumping past");
    Level level;
    Hold(level, {kJump}, 4, 12);
    Hold(level, {kUp}, 10, 10);
    Hold(level, {kUp}, 70, 70);
    level.steps = 72;
    int32_t formStep = -1;
    double stateAtPress = NAN;
    bool overAtPress = false;
    level.after = [&](int32_t step) {
      if (formStep < 0 && Count(obj::obj_player_door) > 0) formStep = step;
      CInstance* hero = Only(obj::obj_player);
      CInstance* door = Only(obj::obj_door);
      if (step == 10 && hero != nullptr && door != nullptr) {
        stateAtPress = Var(hero, iv::state);
        overAtPress = Overlaps(hero, door);
      }
    };
    RunLevel("jump", level);
    EXPECT_EQ(stateAtPress, 2);
    EXPECT_TRUE(overAtPress);
    EXPECT_EQ(formStep, 70) << "entered only after landing";
  }
}

// ------------------------------------------------- locked and switch door

// A key brought to the locked door: "chest" once, a puff above the locked
// door and one where the key was, and in its place a door with the key-door
// look and the locked door's destination, which the hero then goes
// through. "up" at the locked door before did nothing.
TEST(DoorLevel, KeyDoorUnlocksOnceAndLeadsOn) {
  Level level;
  level.objects = {{"obj_door_key", kDoorX, kDoorY, {}}, {"obj_key", 200, 208, {}}};
  Hold(level, {kUp}, 3, 3);
  Hold(level, {kUp}, 10, 10);
  level.steps = 50;
  SoundCount sounds;
  int32_t key = -1, formStep = -1;
  size_t puffs = 0;
  double puffAbove = 0, puffAtKey = 0, formSprite = NAN, arrivedX = NAN, arrivedY = NAN;
  double keyX = NAN, keyY = NAN;
  bool lockedIgnoredUp = false;
  level.after = [&](int32_t step) {
    if (step == 1) {
      CInstance* locked = Only(obj::obj_door_key);
      ASSERT_NE(locked, nullptr);
      SetVar(locked, iv::postx, 240);
      SetVar(locked, iv::posty, 96);
      key = Only(obj::obj_key)->id;
    }
    if (step == 4) lockedIgnoredUp = Count(obj::obj_player_door) == 0 && Count(obj::obj_door_key) == 1;
    if (step == 5) {
      CInstance* k = Live(key);
      ASSERT_NE(k, nullptr);
      k->SetPosition(kDoorX + 2, kDoorY);
      keyX = k->x, keyY = k->y;
    }
    if (step == 6) {
      for (CInstance* p : GameRun::Instances(obj::obj_smoke)) {
        ++puffs;
        if (p->x == kDoorX && p->y == kDoorY - 8) ++puffAbove;
        if (p->x == keyX && p->y == keyY) ++puffAtKey;
      }
      EXPECT_EQ(Live(key), nullptr);
      EXPECT_EQ(Count(obj::obj_door_key), 0u);
      CInstance* door = Only(obj::obj_door);
      ASSERT_NE(door, nullptr);
      EXPECT_EQ(door->sprite_index, spr::spr_door_key);
      EXPECT_EQ(door->image_index, 1);
      EXPECT_EQ(Var(door, iv::postchange), -1);
      EXPECT_EQ(Var(door, iv::postx), 240);
      EXPECT_EQ(Var(door, iv::posty), 96);
    }
    if (CInstance* form = Only(obj::obj_player_door); form != nullptr && formStep < 0) {
      formStep = step;
      formSprite = Var(form, iv::doorsprite);
    }
    if (formStep > 0 && std::isnan(arrivedX))
      if (CInstance* hero = Only(obj::obj_player)) arrivedX = hero->xstart, arrivedY = hero->ystart;
  };
  RunLevel("keydoor", level);
  EXPECT_TRUE(lockedIgnoredUp);
  EXPECT_EQ(sounds["chest"], 1);
  EXPECT_EQ(puffs, 2u);
  EXPECT_EQ(puffAbove, 1);
  EXPECT_EQ(puffAtKey, 1);
  EXPECT_EQ(formStep, 10);
  EXPECT_EQ(formSprite, spr::spr_door_key);
  EXPECT_EQ(arrivedX, 248);
  EXPECT_EQ(arrivedY, 112);
}

// One key opens one locked door: of two locked doors the key touches, one
// gives way and the other stays locked.
TEST(DoorLevel, OneKeyOpensOneDoor) {
  Level level;
  level.heroX = 300;
  level.objects = {{"obj_door_key", kDoorX, kDoorY, {}},
                   {"obj_door_key", kDoorX + 8, kDoorY, {}},
                   {"obj_key", kDoorX + 4, 208, {}}};
  level.steps = 4;
  SoundCount sounds;
  size_t locked = 0, doors = 0;
  level.after = [&](int32_t step) {
    if (step == 4) locked = Count(obj::obj_door_key), doors = Count(obj::obj_door);
  };
  RunLevel("twolocks", level);
  EXPECT_EQ(sounds["chest"], 1);
  EXPECT_EQ(locked, 1u);
  EXPECT_EQ(doors, 1u);
}

// The switch door is hidden from the start and ignores the press; the
// switch state shows it, and the same press then enters it.
TEST(DoorLevel, SwitchDoorOnlyWhileShown) {
  Level level;
  level.objects = {{"obj_door_p", kDoorX, kDoorY, {}}};
  Hold(level, {kUp}, 3, 3);
  Hold(level, {kUp}, 8, 8);
  level.steps = 9;
  int32_t formStep = -1;
  double hiddenAtStart = NAN, formSprite = NAN;
  level.after = [&](int32_t step) {
    CInstance* door = Only(obj::obj_door_p);
    if (step == 1 && door != nullptr) hiddenAtStart = door->visible == 0 ? 1 : 0;
    if (step == 5 && door != nullptr) {
      game::Value result;
      CallScript(code::togglet_activate, door, door, result.get(), {});
    }
    if (CInstance* form = Only(obj::obj_player_door); form != nullptr && formStep < 0) {
      formStep = step;
      formSprite = Var(form, iv::doorsprite);
    }
  };
  RunLevel("switchdoor", level);
  EXPECT_EQ(hiddenAtStart, 1);
  EXPECT_EQ(formStep, 8);
  EXPECT_EQ(formSprite, spr::spr_door_p);
}

}  // namespace

// ------------------------------------------------------------ pipe's end

// The pipe form meets the far end of a pipe leaving the room: the room is
// left through the controller's wipe; a marker left at postchange -1 keeps
// the hand-over globals as they were, one with postchange 0 or 1 hands its
// place on (16 added) and the level manager of the next room makes the hero
// or its pipe form there, once.
TEST(WarpRoomLevel, HandOverOrKeepTheGlobals) {
  for (double change : {-1.0, 0.0, 1.0}) {
    SCOPED_TRACE(change);
    Level level;
    level.heroX = 300;
    level.objects = {{"obj_warproom", 192, 192, {}}};
    level.steps = 200;
    int32_t marker = -1;
    double asked = NAN, postchange = NAN, postx = NAN, posty = NAN;
    size_t heroes = 0, warps = 0;
    double arrivedX = NAN, arrivedY = NAN;
    bool newRoom = false;
    level.after = [&](int32_t step) {
      if (step == 1) {
        CInstance* m = Only(obj::obj_warproom);
        ASSERT_NE(m, nullptr);
        marker = m->id;
        SetVar(m, iv::postchange, change);
        SetVar(m, iv::postx, 240);
        SetVar(m, iv::posty, 96);
        SetVar(m, iv::myroom, rm::rm_loadedlevel);
        AssignReal(GameRun::Global(gv::postx), 7);
        AssignReal(GameRun::Global(gv::posty), 9);
        level_test::Make(obj::obj_player_warp, 200, 200);
        return;
      }
      if (step == 2) {
        asked = Var(GameRun::Instances(obj::obj_persistent).at(0), iv::transition);
        postchange = Global(gv::postchange), postx = Global(gv::postx), posty = Global(gv::posty);
      }
      CInstance* m = Only(obj::obj_warproom);
      if (newRoom || m == nullptr || m->id == marker) return;
      newRoom = true;
      heroes = Count(obj::obj_player), warps = Count(obj::obj_player_warp);
      CInstance* arrived = warps == 1 ? Only(obj::obj_player_warp) : Only(obj::obj_player);
      if (arrived != nullptr) arrivedX = arrived->xstart, arrivedY = arrived->ystart;
    };
    RunLevel("warproom", level);
    EXPECT_EQ(asked, kWipeGoto) << "the room is left through the wipe";
    EXPECT_TRUE(newRoom) << "the loaded level, which the marker names, started again";
    if (change == -1) {
      EXPECT_EQ(postchange, -1);
      EXPECT_EQ(postx, 7);
      EXPECT_EQ(posty, 9);
      EXPECT_EQ(heroes, 1u) << "the room's own hero";
      EXPECT_EQ(warps, 0u);
      continue;
    }
    EXPECT_EQ(postchange, change);
    EXPECT_EQ(postx, 256);
    EXPECT_EQ(posty, 112);
    EXPECT_EQ(heroes + warps, 1u);
    EXPECT_EQ(warps, change == 1 ? 1u : 0u);
    EXPECT_EQ(arrivedX, 256);
    EXPECT_EQ(arrivedY, 112);
  }
}
}  // namespace doors_level_test
