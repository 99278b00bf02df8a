// The hero's other phases in test mode on level folders the tests write,
// with recorded keys: hits and bounces, the death and the restart through
// the controller's wipe, the door form, the pipe form on its path of
// markers, and the level's opening spotlight, with two pictures against
// kept references. The level is one room 427 by 240 with a floor whose top
// row is 224; unless a test is about the opening, the spotlight is taken
// away in the first step and the hero put on the floor at (100, 208).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game/input_support.h"
#include "game/level_play.h"
#include "game/level_support.h"
#include "game_constants.h"
#include "game_entries.h"
#include "render/surfaces.h"
#include "run/room_run.h"
#include "support/code_row.h"
#include "support/level_writer.h"
#include "support/registry_call.h"
#include "support/surface_picture.h"

namespace hero_phases_test {

namespace {

using namespace game;
using hero_test::kJump;
using hero_test::kLeft;
using hero_test::kUp;
using test_support::CodeRow;
using test_support::GameRun;
using test_support::LevelObjectRecord;
using test_support::LevelWriter;

constexpr int32_t kW = 416, kH = 240;

struct Level : level_test::PlayedLevel {
  Level() { steps = 10; }
};

CInstance* Only(int32_t object) {
  const std::vector<CInstance*> found = GameRun::Instances(object);
  return found.size() == 1 ? found[0] : nullptr;
}
size_t Count(int32_t object) { return GameRun::Instances(object).size(); }
double Var(CInstance* self, int32_t slot) { return Value_ToReal(Slot(self, slot)); }
void SetVar(CInstance* self, int32_t slot, double number) { AssignReal(Slot(self, slot), number); }
double Global(int32_t slot) { return Value_ToReal(GameRun::Global(slot)); }
void SetGlobal(int32_t slot, double number) { AssignReal(GameRun::Global(slot), number); }
double Get(CInstance* self, int32_t position, int32_t index = ARRAY_INDEX_WHOLE) {
  return BuiltinReal(self, position, index);
}
void Set(CInstance* self, int32_t position, double number, int32_t index = ARRAY_INDEX_WHOLE) {
  WriteBuiltin(self, position, index, number);
}
CInstance* Make(int32_t object, double x, double y) {
  Value px(x), py(y), which(static_cast<double>(object)), made;
  CInstance* caller = GameRun::Instances(obj::obj_persistent).at(0);
  CallScript(code::instance_create_ext, caller, caller, made.get(), {px.get(), py.get(), which.get()});
  return Instance_FindById(Real_TruncToInt32(made.Real()));
}
void Destroy(CInstance* instance) { Direct_InstanceDestroy(instance, instance, 0, nullptr); }
// The alphas player_draw was asked for while a recorder stands in for it.
std::vector<double>& Recorded() {
  static std::vector<double> alphas;
  return alphas;
}
SValue* RecordDraw(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  if (argc > 0) Recorded().push_back(Value_ToReal(args[0]));
  SetResultReal(result, 0);
  return result;
}

void RunLevel(const char* name, const Level& level) { level_test::PlayLevel(name, level); }

// The plays of sounds and music by name while the object lives; each still
// plays.
class Plays {
 public:
  Plays()
      : sound_("vdl_Script_play_sound", CodeEntry_FromScript(&Sound)),
        music_("vdl_Script_play_music", CodeEntry_FromScript(&Music)),
        rumble_("vdl_Script_ex_input_gamepad_vibrate_start", CodeEntry_FromScript(&Rumble)) {
    self() = this;
    counts_.clear();
    rumbles_.clear();
  }
  ~Plays() { self() = nullptr; }
  int operator[](const std::string& name) const {
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
  }
  const std::vector<std::vector<double>>& rumbles() const { return rumbles_; }
  void Clear() {
    counts_.clear();
    rumbles_.clear();
  }

 private:
  static Plays*& self() {
    static Plays* current = nullptr;
    return current;
  }
  static SValue* Count(const CodeRow& row, const char* prefix, CInstance* s, CInstance* o, SValue* result, int argc,
                       SValue** args) {
    if (argc > 0 && Value_Kind(args[0]) == VALUE_STRING) ++self()->counts_[std::string(prefix) + Value_GetText(args[0])];
    const CodeScriptFunction kept = reinterpret_cast<CodeScriptFunction>(reinterpret_cast<void (*)()>(row.kept()));
    return kept(s, o, result, argc, args);
  }
  static SValue* Sound(CInstance* s, CInstance* o, SValue* result, int argc, SValue** args) {
    return Count(self()->sound_, "", s, o, result, argc, args);
  }
  static SValue* Music(CInstance* s, CInstance* o, SValue* result, int argc, SValue** args) {
    return Count(self()->music_, "music ", s, o, result, argc, args);
  }
  static SValue* Rumble(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
    std::vector<double> numbers;
    for (int k = 0; k < argc; ++k) numbers.push_back(Value_ToReal(args[k]));
    self()->rumbles_.push_back(numbers);
    SetResultReal(result, 0);
    return result;
  }
  CodeRow sound_, music_, rumble_;
  std::map<std::string, int> counts_;
  std::vector<std::vector<double>> rumbles_;
};

// ------------------------------------------------------------- damage

// What one hit left on the hero and around it, read right after the call.
struct Hit {
  double health = NAN, powerup = NAN, hspeed = NAN, vspeed = NAN, invulnerable = NAN, jump_style = NAN;
  double disable_controls = NAN, holding = NAN, alarm0 = NAN, alarm1 = NAN, shake = NAN;
  bool alive = false, dead = false;
  int ouch = 0, powerdown = 0;
  std::vector<std::vector<double>> rumbles;
};

struct HitCase {
  const char* name;
  double health, powerup;
  double facing = 1;
  bool runLeft = false;  // run left with the recorded keys first, facing right at the hit
  bool holding = false;
};

constexpr size_t kHitStep = 12;

Hit HitOnce(const HitCase& c) {
  Hit out;
  Level level;
  level.steps = int32_t(kHitStep) + 1;
  if (c.runLeft) hero_test::HoldKeys(level.keys, {kLeft, hero_test::kRun}, 2, kHitStep);
  Plays plays;
  level.after = [&](int32_t step) {
    CInstance* hero = Only(obj::obj_player);
    if (size_t(step) != kHitStep || hero == nullptr) return;
    Set(hero, bv::health, c.health);
    SetGlobal(gv::powerup, c.powerup);
    Set(hero, bv::image_xscale, c.runLeft ? 1 : c.facing);
    if (c.holding) SetVar(hero, iv::holding, 1);
    plays.Clear();
    SetVar(level_test::Manager(), iv::shake, 0);
    hero_test::RunScript(code::player_damage, hero);
    out.health = Get(hero, bv::health);
    out.powerup = Global(gv::powerup);
    out.alive = Count(obj::obj_player) == 1;
    out.dead = Count(obj::obj_player_dead) == 1;
    out.ouch = plays["ouch"];
    out.powerdown = plays["powerdown"];
    out.rumbles = plays.rumbles();
    out.shake = Var(level_test::Manager(), iv::shake);
    if (!out.alive) return;
    out.hspeed = hero->hspeed;
    out.vspeed = hero->vspeed;
    out.invulnerable = Var(hero, iv::invulnerable);
    out.jump_style = Var(hero, iv::jump_style);
    out.disable_controls = Var(hero, iv::disable_controls);
    out.holding = Var(hero, iv::holding);
    out.alarm0 = Get(hero, bv::alarm, 0);
    out.alarm1 = Get(hero, bv::alarm, 1);
  };
  RunLevel("hit", level);
  return out;
}

// A hit on foot: one hit point less, the carried item dropped, knocked back
// with the controls off and immune, the screen shaken; then either the
// rumble with "powerdown" (fire or feather fall back to big) or "ouch", or
// with the last hit point the death alone.
TEST(HeroDamage, HitTable) {
  const double ease = scr::scr_ease_out_sine;
  const struct {
    HitCase c;
    double health, powerup, hspeed;
    int ouch, powerdown;
  } cases[] = {
      {{"2 hit points, feather", 2, 3}, 1, 1, -1.5, 0, 1},
      {{"3 hit points, fire", 3, 2}, 2, 1, -1.5, 0, 1},
      {{"2 hit points, small", 2, 0}, 1, 0, -1.5, 1, 0},
      {{"2 hit points, big, facing left", 2, 1, -1}, 1, 1, 1.5, 1, 0},
      {{"running left while facing right", 3, 1, 1, true}, 2, 1, 1.5, 1, 0},
      {{"carrying an item", 3, 1, 1, false, true}, 2, 1, -1.5, 1, 0},
  };
  for (const auto& [c, health, powerup, hspeed, ouch, powerdown] : cases) {
    SCOPED_TRACE(c.name);
    const Hit h = HitOnce(c);
    ASSERT_TRUE(h.alive);
    EXPECT_EQ(h.health, health);
    EXPECT_EQ(h.powerup, powerup);
    EXPECT_EQ(h.hspeed, hspeed);
    EXPECT_EQ(h.vspeed, -2.5);
    EXPECT_EQ(h.invulnerable, 1);
    EXPECT_EQ(h.jump_style, 1);
    EXPECT_EQ(h.disable_controls, 1);
    EXPECT_EQ(h.holding, 0);
    EXPECT_EQ(h.alarm1, 1);
    EXPECT_EQ(h.shake, 1);
    EXPECT_EQ(h.ouch, ouch);
    EXPECT_EQ(h.powerdown, powerdown);
    ASSERT_EQ(h.rumbles.size(), 1u);
    EXPECT_EQ(h.rumbles[0], (std::vector<double>{0.75, 0.75, 90, ease}));
  }
  // The last hit point: the dying hero in the live one's place, without
  // the hit's sound or rumble; the power-up is left to the room's end.
  for (double powerup : {0.0, 3.0}) {
    SCOPED_TRACE(powerup);
    const Hit h = HitOnce({"the last hit point", 1, powerup});
    EXPECT_FALSE(h.alive);
    EXPECT_TRUE(h.dead);
    EXPECT_EQ(h.powerup, powerup);
    EXPECT_EQ(h.ouch + h.powerdown, 0);
    ASSERT_EQ(h.rumbles.size(), 1u) << "the dying hero's own";
    EXPECT_EQ(h.rumbles[0], (std::vector<double>{1, 1, 90, double(scr::scr_ease_inout_expo)}));
  }
}

// An immune hero, or one in any action but the normal one, is not touched;
// a bounce lifts the hero 6 pixels at 4 a step up, its rise cuttable only
// while "jump" is held.
TEST(HeroDamage, UntouchedAndBounces) {
  Level level;
  level.steps = 16;
  hero_test::HoldKeys(level.keys, {kJump}, 14, 14);
  Plays plays;
  std::vector<std::string> touched;
  double jumpingHeld = NAN, jumpingFree = NAN, liftHeld = NAN, liftFree = NAN, upHeld = NAN, upFree = NAN;
  level.after = [&](int32_t step) {
    CInstance* hero = Only(obj::obj_player);
    ASSERT_NE(hero, nullptr);
    if (step == 10) {
      Set(hero, bv::health, 2);
      SetGlobal(gv::powerup, 2);
      const auto snapshot = [&] {
        return std::vector<double>{Get(hero, bv::health), Global(gv::powerup), hero->hspeed, hero->vspeed,
                                   Get(hero, bv::alarm, 0), Get(hero, bv::alarm, 1), Var(hero, iv::disable_controls)};
      };
      const auto hit = [&](const std::string& what) {
        const std::vector<double> before = snapshot();
        plays.Clear();
        hero_test::RunScript(code::player_damage, hero);
        if (snapshot() != before || plays["ouch"] + plays["powerdown"] != 0 || !plays.rumbles().empty())
          touched.push_back(what);
      };
      SetVar(hero, iv::invulnerable, 1);
      hit("immune");
      SetVar(hero, iv::invulnerable, 1.75);
      hit("immune, not whole");
      SetVar(hero, iv::invulnerable, 0);
      for (double action = 1; action <= 7; ++action) {
        SetVar(hero, iv::action, action);
        hit("action " + std::to_string(int(action)));
      }
      SetVar(hero, iv::action, 0);
    }
    if (step == 12 || step == 14) {
      const double y = hero->y;
      hero_test::RunScript(code::player_bounce, hero);
      (step == 14 ? jumpingHeld : jumpingFree) = Var(hero, iv::jumping);
      (step == 14 ? liftHeld : liftFree) = y - hero->y;
      (step == 14 ? upHeld : upFree) = hero->vspeed;
    }
  };
  RunLevel("untouched", level);
  EXPECT_TRUE(touched.empty()) << touched.front();
  EXPECT_EQ(jumpingHeld, 1);
  EXPECT_EQ(jumpingFree, 2);
  EXPECT_EQ(liftHeld, 6);
  EXPECT_EQ(liftFree, 6);
  EXPECT_EQ(upHeld, -4);
  EXPECT_EQ(upFree, -4);
}

// A rider loses the companion, not a hit point: the runaway takes its
// place in its colour and the hero blinks for two seconds.
TEST(HeroDamage, RiderLosesTheCompanion) {
  Level level;
  level.steps = 4;
  double health = NAN, colour = NAN, alarm0 = NAN, hspeed = NAN;
  size_t mounts = 9, runaways = 0;
  level.after = [&](int32_t step) {
    CInstance* hero = Only(obj::obj_player);
    if (step != 3 || hero == nullptr) return;
    Set(hero, bv::health, 1);
    CInstance* mount = Make(obj::obj_draxle, hero->x, hero->y);
    ASSERT_NE(mount, nullptr);
    SetVar(mount, iv::colour, 2);
    SetGlobal(gv::draxle, 1);
    hero_test::RunScript(code::player_damage, hero);
    health = Get(hero, bv::health);
    alarm0 = Get(hero, bv::alarm, 0);
    hspeed = hero->hspeed;
    mounts = Count(obj::obj_draxle);
    runaways = Count(obj::obj_draxle_runaway);
    if (CInstance* runaway = Only(obj::obj_draxle_runaway)) colour = Var(runaway, iv::colour);
  };
  RunLevel("rider", level);
  EXPECT_EQ(health, 1);
  EXPECT_EQ(alarm0, 120);
  EXPECT_EQ(hspeed, 0);
  EXPECT_EQ(mounts, 0u);
  EXPECT_EQ(runaways, 1u);
  EXPECT_EQ(colour, 2);
}

// -------------------------------------------------------------- death

constexpr int32_t kDeathStep = 5;  // the level step after which the hero dies

int32_t Reference(const std::string& name, const test_support::Pixels& pixels) {
  return test_support::AgainstReference(VD_PHASES_REFERENCES, "VD_PHASES_REFERENCE_OUT", name, pixels, kW, kH);
}

// The death, counted in steps from the step that killed the hero: the last
// knock-back frame held still to step 39, the jump in step 40, its top
// 86.90625 pixels up in step 66, the fall held at 5 (5.234375 a step with
// the gravity the motion adds), the music stopped and the death music once,
// the restart asked in step 300 and made through the wipe, and the room's
// end giving the next life its start.
TEST(HeroDeath, SceneRestartAndReset) {
  Level level;
  level.steps = kDeathStep + 460;
  Plays plays;
  struct Row {
    double y, frame, sprite, angle, z;
  };
  std::map<int32_t, Row> rows;
  double y0 = NAN, transition299 = NAN, transition300 = NAN, facing = NAN;
  std::string musicAfter;
  int32_t restartStep = -1;
  double powerup = NAN, draxle = NAN, health = NAN, switches = NAN;
  test_support::Pixels tumble;
  level.after = [&](int32_t step) {
    CInstance* persistent = GameRun::Instances(obj::obj_persistent).at(0);
    if (step == kDeathStep) {
      CInstance* hero = Only(obj::obj_player);
      ASSERT_NE(hero, nullptr);
      Value name("fernvale"), loop(1.0), result;
      CallScript(code::play_music, hero, hero, result.get(), {name.get(), loop.get()});
      Set(hero, bv::image_xscale, -1);
      Set(hero, bv::health, 1);
      SetGlobal(gv::powerup, 0);
      y0 = hero->y;
      plays.Clear();
      hero_test::RunScript(code::player_damage, hero);
      musicAfter = level_test::MusicPlaying();
      for (int32_t slot : {gv::on_off_block_r, gv::on_off_block_g, gv::on_off_block_y, gv::on_off_block_b})
        SetGlobal(slot, 1);
      return;
    }
    const int32_t t = step - kDeathStep;
    if (t <= 0) return;
    if (t == 299) transition299 = Var(persistent, iv::transition);
    if (t == 300) transition300 = Var(persistent, iv::transition);
    if (CInstance* dead = Only(obj::obj_player_dead)) {
      rows[t] = {dead->y, dead->image_index, double(dead->sprite_index), dead->image_angle, Var(dead, iv::z)};
      if (t == 1) facing = dead->image_xscale;
      // The room's end, whenever it comes, gives the next life its start.
      if (t == 50) {
        SetGlobal(gv::powerup, 3);
        SetGlobal(gv::draxle, 1);
        hero_test::Builtin(dead, "event_perform", {7, 5});
        powerup = Global(gv::powerup);
        draxle = Global(gv::draxle);
        health = Get(persistent, bv::health);
        switches = Global(gv::on_off_block_r) + Global(gv::on_off_block_g) + Global(gv::on_off_block_y) +
                   Global(gv::on_off_block_b);
        Set(persistent, bv::health, 0);
      }
      if (t == 60) {
        tumble = test_support::SurfacePicture(dead, kW, kH, [&] {
          hero_test::Builtin(dead, "draw_clear_alpha", {0x806040, 1});
          vdl_Object_obj_player_dead_Draw_0(dead, dead);
        });
      }
    }
    if (restartStep < 0 && t > 300 && Count(obj::obj_player_dead) == 0) restartStep = t;
  };
  RunLevel("death", level);
  EXPECT_EQ(musicAfter, "dead");
  EXPECT_EQ(plays["music dead"], 1);
  EXPECT_EQ(facing, -1);
  for (int32_t t = 1; t <= 39; ++t) {
    ASSERT_TRUE(rows.count(t)) << t;
    EXPECT_EQ(rows[t].sprite, spr::spr_tobbin_knockback) << t;
    EXPECT_EQ(rows[t].frame, 2) << t;
    EXPECT_EQ(rows[t].y, y0) << t;
    EXPECT_EQ(rows[t].angle, 0) << t;
    EXPECT_EQ(rows[t].z, 0) << t;
  }
  ASSERT_TRUE(rows.count(120));
  EXPECT_EQ(rows[40].sprite, spr::spr_tobbin_dead);
  EXPECT_EQ(rows[40].y, y0 - 6.265625);
  EXPECT_EQ(rows[40].angle, 15);
  EXPECT_EQ(rows[40].z, 4);
  EXPECT_EQ(rows[66].y, y0 - 86.90625) << "the top of the jump";
  EXPECT_LT(rows[66].y, rows[65].y);
  EXPECT_LT(rows[66].y, rows[67].y);
  EXPECT_EQ(rows[120].y - rows[119].y, 5.234375) << "the capped fall";
  EXPECT_EQ(rows[120].z, 4 * 81);
  EXPECT_NE(transition299, 2);
  EXPECT_EQ(transition300, 2);
  EXPECT_GT(restartStep, 300) << "the room started again through the wipe";
  EXPECT_EQ(powerup, 1);
  EXPECT_EQ(draxle, 0);
  EXPECT_EQ(health, 3);
  EXPECT_EQ(switches, 0);
  ASSERT_FALSE(tumble.empty());
  EXPECT_EQ(Reference("death_tumble.png", tumble), 0);
}

// --------------------------------------------------------------- door

// Through a door to the same room: the door form shows the door pose,
// facing left as the hero did, and only itself until step 19, when it
// steps behind the door and draws the doorway under itself. Through a door
// to another room it does not come along.
TEST(HeroDoor, PictureBeforeAndAfterStep19) {
  constexpr size_t kPress = 4;
  Level level;
  level.objects = {{"obj_door", 96, 208, {}}};
  hero_test::HoldKeys(level.keys, {kUp}, kPress, kPress);
  level.steps = int32_t(kPress) + 21;
  std::map<int32_t, double> depth, facing, sprite;
  uint32_t doorwayBefore = 0, doorwayAfter = 0, background = 0;
  level.after = [&](int32_t step) {
    if (step == 2) Set(Only(obj::obj_player), bv::image_xscale, -1);
    CInstance* form = Only(obj::obj_player_door);
    if (form == nullptr) return;
    const int32_t t = step - int32_t(kPress);
    depth[t] = Get(form, bv::depth);
    facing[t] = form->image_xscale;
    sprite[t] = form->sprite_index;
    if (t == 18 || t == 19) {
      const test_support::Pixels p = test_support::SurfacePicture(form, kW, kH, [&] {
        hero_test::Builtin(form, "draw_clear_alpha", {0x202020, 1});
        vdl_Object_obj_player_door_Draw_0(form, form);
      });
      background = test_support::PixelAt(p, kW, 2, 2);
      // Above the hero's head, inside the doorway's frame.
      (t == 18 ? doorwayBefore : doorwayAfter) = test_support::PixelAt(p, kW, 100, 192);
    }
  };
  RunLevel("door", level);
  ASSERT_TRUE(depth.count(0)) << "the form is made in the press's step";
  EXPECT_EQ(sprite[0], spr::spr_tobbin_warp) << "before its first drawing";
  EXPECT_EQ(depth[18], -5);
  EXPECT_EQ(depth[19], 2);
  for (const auto& [t, f] : facing) EXPECT_EQ(f, -1) << t;
  EXPECT_EQ(doorwayBefore, background);
  EXPECT_NE(doorwayAfter, background);
  EXPECT_EQ(doorwayAfter, 0x9090a0u) << "the doorway's frame";
}

TEST(HeroDoor, NotCarriedIntoTheNextRoom) {
  Level level;
  level.objects = {{"obj_door", 96, 208, {}}};
  hero_test::HoldKeys(level.keys, {kUp}, 4, 4);
  level.steps = 60;
  int32_t door = -1;
  bool newRoom = false;
  size_t forms = 9, heroes = 0;
  level.after = [&](int32_t step) {
    CInstance* d = Only(obj::obj_door);
    if (step == 1) {
      door = d->id;
      SetVar(d, iv::postchange, 0);
      SetVar(d, iv::postx, 240);
      SetVar(d, iv::posty, 96);
      SetVar(d, iv::myroom, rm::rm_loadedlevel);
      return;
    }
    if (!newRoom && d != nullptr && d->id != door) {
      newRoom = true;
      forms = Count(obj::obj_player_door);
      heroes = Count(obj::obj_player);
    }
  };
  RunLevel("doorroom", level);
  EXPECT_TRUE(newRoom);
  EXPECT_EQ(forms, 0u);
  EXPECT_EQ(heroes, 1u);
}

// --------------------------------------------------------------- pipe

// A pipe form in the hero's place, made between two steps with the alarm
// and direction a mouth gives.
CInstance* PipeForm(double x, double y, double direction, double alarm0 = 64) {
  for (CInstance* hero : GameRun::Instances(obj::obj_player)) Destroy(hero);
  CInstance* form = Make(obj::obj_player_warp, x, y);
  form->SetAlarm(0, int32_t(alarm0));
  form->SetDirection(float(direction));
  return form;
}

// A trip from a left-hand mouth that never enters the ground: shown
// throughout, 0.5 pixels a step from the first step, out in step 64 at
// x0 + 31.5 with the exit sound once, facing as it travelled.
TEST(HeroPipe, SidewaysTripInTheOpen) {
  Level level;
  level.steps = 70;
  Plays plays;
  int32_t made = -1, outStep = -1;
  double outX = NAN, outY = NAN, outFacing = NAN, sprite = NAN;
  bool hidden = false;
  level.after = [&](int32_t step) {
    if (step == 3) {
      PipeForm(200, 160, 0);
      made = step;
      plays.Clear();
      return;
    }
    if (made < 0) return;
    if (CInstance* form = Only(obj::obj_player_warp)) {
      hidden = hidden || form->visible == 0;
      sprite = form->sprite_index;
    }
    if (CInstance* hero = Only(obj::obj_player); hero != nullptr && outStep < 0) {
      outStep = step - made;
      outX = hero->xstart, outY = hero->ystart, outFacing = hero->image_xscale;
    }
  };
  RunLevel("sideways", level);
  EXPECT_FALSE(hidden);
  EXPECT_EQ(sprite, spr::spr_tobbin_walk);
  EXPECT_EQ(outStep, 64);
  EXPECT_EQ(outX, 200 + 31.5);
  EXPECT_EQ(outY, 160);
  EXPECT_EQ(outFacing, 1);
  EXPECT_EQ(plays["powerdown"], 1);
}

// The exit needs a clear box from y (the small hero on foot) or y - 11
// (anyone else) down to y + 15, 16 pixels wide: a solid whose bottom row is
// just above the box lets the hero out in the first ready step (the box is
// set from the power-up by the first step), one
// reaching the box's top row keeps the form in the pipe.
TEST(HeroPipe, ExitBoxes) {
  const struct {
    const char* name;
    double powerup, solidTop;
    bool out;
  } cases[] = {
      {"small, clear 16 x 16", 0, 144, true},
      {"small, top row taken", 0, 145, false},
      {"big, clear 16 x 27", 1, 133, true},
      {"big, top row taken", 1, 134, false},
      {"fire, top row taken", 2, 134, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Level level;
    level.steps = 8;
    bool out = false;
    level.after = [&](int32_t step) {
      if (step == 3) {
        SetGlobal(gv::powerup, c.powerup);
        Make(obj::obj_solid, 192, c.solidTop);
        PipeForm(200, 160, 0, 2);
        return;
      }
      if (step == 5) out = Count(obj::obj_player) == 1;
    };
    RunLevel("exitbox", level);
    EXPECT_EQ(out, c.out);
  }
}

// Markers turn the form on the grid: a form travelling right onto a down
// marker is snapped to the grid point nearest to where it touched, shows
// the standing picture in that step (still at the sideways speed), then
// sinks at 1 a step ducking. A downward trip starts moving in step 8 (its
// Alarm 2, set in step 1's alarm stage, is counted down in that same
// stage). A place marker moves it to its place + 16.
TEST(HeroPipe, MarkersAndTheDownwardWait) {
  {
    SCOPED_TRACE("turn at a down marker");
    Level level;
    level.steps = 40;
    std::vector<double> xs, ys, sprites, directions;
    level.after = [&](int32_t step) {
      if (step == 3) {
        Make(obj::obj_down, 224, 144);
        PipeForm(200, 160, 0);
        return;
      }
      if (CInstance* form = Only(obj::obj_player_warp); form != nullptr && step > 3) {
        xs.push_back(form->x);
        ys.push_back(form->y);
        sprites.push_back(form->sprite_index);
        directions.push_back(form->direction);
      }
    };
    RunLevel("turn", level);
    size_t turn = 0;
    while (turn < directions.size() && directions[turn] == 0) ++turn;
    ASSERT_LT(turn + 2, ys.size());
    EXPECT_EQ(xs[turn], 208) << "209 snapped";
    EXPECT_EQ(ys[turn], 160);
    EXPECT_EQ(turn, 17u) << "x 209 in the 18th step";
    EXPECT_EQ(sprites[turn], spr::spr_tobbin_stand);
    EXPECT_EQ(xs[turn + 1], 208);
    EXPECT_EQ(ys[turn + 1], 161);
    EXPECT_EQ(sprites[turn + 1], spr::spr_tobbin_duck);
  }
  {
    SCOPED_TRACE("down from a top mouth, and a place marker");
    Level level;
    level.steps = 14;
    std::map<int32_t, double> ys;
    double placedX = NAN, placedY = NAN;
    level.after = [&](int32_t step) {
      if (step == 2) {
        CInstance* marker = Make(obj::obj_postchange, 300, 40);
        SetVar(marker, iv::postx, 96);
        SetVar(marker, iv::posty, 48);
        PipeForm(200, 100, 270);
        Make(obj::obj_player_warp, 308, 48);
        return;
      }
      if (step < 3) return;
      for (CInstance* form : GameRun::Instances(obj::obj_player_warp)) {
        if (form->xstart == 200) ys[step - 2] = form->y;
        if (form->xstart == 308 && step == 3) placedX = form->x, placedY = form->y;
      }
    };
    RunLevel("down", level);
    for (int32_t t = 1; t <= 7; ++t) EXPECT_EQ(ys[t], 100) << t;
    EXPECT_EQ(ys[8], 101);
    EXPECT_EQ(placedX, 112);
    EXPECT_EQ(placedY, 64);
  }
}

// ------------------------------------------------------------ spotlight

double Scale(CInstance* s) { return Var(s, iv::scale); }

// The opening by its timeline in a view 416 wide: the hero placed at the
// left edge in step 1 and pushed right until it lands, the iris from step
// 48 to 48 pixels in step 71, held to 49.015625 in step 136 (the controls
// back), gone in step 182; the hero drawn over it at 1 - (scale - 49) /
// (416 - 49).
TEST(Spotlight, Timeline) {
  Level level;
  level.opening = true;
  level.steps = 184;
  std::map<int32_t, double> scale, state, controls;
  std::map<int32_t, bool> exists;
  double firstX = NAN, firstHspeed = NAN, firstStyle = NAN, width = NAN, landed = -1, powerup = NAN;
  std::vector<double> alphas;
  test_support::Pixels iris;
  level.after = [&](int32_t step) {
    CInstance* s = Only(obj::obj_spotlight);
    CInstance* hero = Only(obj::obj_player);
    ASSERT_NE(hero, nullptr);
    exists[step] = s != nullptr;
    controls[step] = Var(hero, iv::disable_controls);
    if (step == 1) {
      firstX = hero->x, firstHspeed = hero->hspeed, firstStyle = Var(hero, iv::jump_style);
      width = Get(hero, bv::view_wview, 0);
      powerup = Global(gv::powerup);
    }
    if (landed < 0 && s != nullptr && Var(s, iv::ready) == 0 && step > 1) landed = step;
    if (s == nullptr) return;
    scale[step] = Scale(s);
    state[step] = Var(s, iv::state);
    if (step == 59) {
      iris = test_support::SurfacePicture(s, kW, kH, [&] {
        hero_test::Builtin(s, "draw_clear_alpha", {0x4080c0, 1});
        vdl_Object_obj_spotlight_Draw_0(s, s);
      });
    }
    if (step == 100) {
      CodeRow draw("vdl_Script_player_draw", CodeEntry_FromScript(&RecordDraw));
      Recorded().clear();
      const double kept = Scale(s);
      for (double sc : {40.0, 49.0, 232.5, 416.0, 500.0}) {
        SetVar(s, iv::scale, sc);
        test_support::SurfacePicture(s, 8, 8, [&] { vdl_Object_obj_spotlight_Draw_0(s, s); });
      }
      SetVar(s, iv::scale, kept);
      alphas = Recorded();
    }
  };
  RunLevel("opening", level);
  EXPECT_EQ(width, 416);
  EXPECT_EQ(powerup, 1);
  EXPECT_GT(firstX, 0) << "placed at 0, then pushed";
  EXPECT_EQ(firstHspeed, 1.75);
  EXPECT_EQ(firstStyle, 4);
  EXPECT_GT(landed, 1);
  EXPECT_EQ(scale[47], 0);
  EXPECT_EQ(state[47], -1);
  EXPECT_EQ(scale[48], 2);
  EXPECT_EQ(state[48], 0);
  EXPECT_EQ(scale[70], 46);
  EXPECT_EQ(state[70], 0);
  EXPECT_EQ(scale[71], 48);
  EXPECT_EQ(state[71], 1) << "48 holds";
  EXPECT_EQ(scale[135], 49);
  EXPECT_EQ(state[135], 1) << "49 still holds";
  EXPECT_EQ(controls[135], 1);
  EXPECT_EQ(scale[136], 49.015625);
  EXPECT_EQ(state[136], 2);
  EXPECT_EQ(controls[136], 0);
  EXPECT_EQ(scale[181], 409.015625);
  EXPECT_TRUE(exists[181]);
  EXPECT_FALSE(exists[182]);
  ASSERT_EQ(alphas.size(), 5u);
  EXPECT_EQ(alphas[0], 1);
  EXPECT_EQ(alphas[1], 1);
  EXPECT_EQ(alphas[2], 0.5);
  EXPECT_EQ(alphas[3], 0);
  EXPECT_EQ(alphas[4], 0);
  ASSERT_FALSE(iris.empty());
  EXPECT_EQ(test_support::PixelAt(iris, kW, 410, 5), 0u) << "dark outside the iris";
  EXPECT_EQ(Reference("iris_half_open.png", iris), 0);
}

}  // namespace

namespace {

// Each start of the level (and each restart after a death) makes an
// opening with its view-sized mask; the opening that ends itself in its
// widening leaves no surface behind, so the count of surfaces is the same
// after every one.
TEST(Spotlight, EndingLeavesNoSurfaceAcrossRestarts) {
  Level level;
  level.opening = true;
  level.steps = 12;
  std::vector<int32_t> after;
  std::vector<double> masks;
  level.after = [&](int32_t) {
    CInstance* s = Only(obj::obj_spotlight);
    if (s != nullptr) {
      if (Var(s, iv::state) != 2) {
        // Near its end: the next widening takes it past the view.
        SetVar(s, iv::state, 2);
        SetVar(s, iv::scale, 412);
        masks.push_back(Var(s, iv::surf));
      }
      return;
    }
    after.push_back(Surface_Count());
    if (after.size() % 2 == 0 && after.size() < 6) CallRegistered("room_restart", {});
  };
  RunLevel("masks", level);
  ASSERT_EQ(masks.size(), 3u) << "one opening per start";
  for (double mask : masks) EXPECT_FALSE(Surface_Exists(static_cast<int32_t>(mask)));
  ASSERT_GE(after.size(), 6u);
  EXPECT_EQ(after[1], after[3]);
  EXPECT_EQ(after[3], after[5]);
}

// Without a live hero the opening keeps its timeline and only darkens the
// view: nothing of a hero is read, moved or drawn.
TEST(Spotlight, WithoutAHero) {
  Level level;
  level.opening = true;
  level.steps = 52;
  double scale = NAN;
  uint32_t centre = 1;
  level.after = [&](int32_t step) {
    if (step == 2) {
      for (CInstance* hero : GameRun::Instances(obj::obj_player)) Destroy(hero);
      return;
    }
    CInstance* s = Only(obj::obj_spotlight);
    if (step != 50 || s == nullptr) return;
    scale = Scale(s);
    const test_support::Pixels p = test_support::SurfacePicture(s, kW, kH, [&] {
      hero_test::Builtin(s, "draw_clear_alpha", {0x4080c0, 1});
      vdl_Object_obj_spotlight_Draw_0(s, s);
    });
    centre = test_support::PixelAt(p, kW, kW / 2, kH / 2);
  };
  RunLevel("nohero", level);
  EXPECT_EQ(scale, 6);
  EXPECT_EQ(centre, 0u) << "the whole view dark";
}

}  // namespace
}  // namespace hero_phases_test
