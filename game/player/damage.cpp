// The hero's hits and bounces. A hit on an immune hero, or on one busy with
// a ground pound, slide, climb or swim, does nothing. A rider loses the
// companion instead (it runs off in its own colour) and blinks for two
// seconds. Otherwise the hero loses a hit point and any carried item, is
// knocked back against its motion (or away from where it faces) with its
// controls off, and the screen shakes; with no hit points left it dies
// there, else the pad rumbles and a powered-up hero falls back to big
// ("powerdown") while a small or big one only says "ouch". A bounce throws
// the hero up; holding "jump" keeps the rise cuttable.
#include "builtins/direct_calls.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

constexpr double kKnockUp = -2.5, kKnockBack = 1.5;
constexpr double kMountImmunity = 120;  // steps

double Health(CInstance* self) { return Get(self, bv::health); }

// The companion runs away: a runaway in its colour takes its place.
void LoseMount(CInstance*& self, CInstance*& other) {
  With(self, other, obj::obj_draxle, [&] {
    CInstance* mount = self;
    const double made = Make(self, other, Get(mount, bv::x), Get(mount, bv::y), obj::obj_draxle_runaway);
    if (CInstance* runaway = InstanceOf(made)) Assign(Slot(runaway, iv::colour), Slot(mount, iv::colour));
    Direct_InstanceDestroy(self, other, 0, nullptr);
  });
}

void Rumble(CInstance* self, CInstance* other, double strength, double steps, int32_t ease) {
  Value left(strength), right(strength), length(steps), curve(static_cast<double>(ease)), result;
  CallScript(code::ex_input_gamepad_vibrate_start, self, other, result.get(),
             {left.get(), right.get(), length.get(), curve.get()});
}

}  // namespace

SValue* vdl_Script_player_damage(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_damage");
  bool ended = false;
  With(self, other, obj::obj_player, [&] {
    if (ended) return;
    VD_LINE(1);
    if (PositiveInt(Var(self, iv::invulnerable)) || !Eq(Var(self, iv::action), 0)) {
      ended = true;
      return;
    }
    VD_LINE(2);
    if (Flag(Value_ToReal(GlobalSlot(gv::draxle)))) {
      LoseMount(self, other);
      SetVar(self, iv::invulnerable, 1);
      SetAlarm(self, 0, kMountImmunity);
      SetAlarm(self, 1, 1);
      return;
    }
    VD_LINE(3);
    Set(self, bv::health, Health(self) - 1);
    if (Flag(Var(self, iv::holding))) SetVar(self, iv::holding, 0);
    for (int32_t slot : {iv::groundpound, iv::duck}) SetVar(self, slot, 0);
    SetVar(self, iv::disable_controls, 1);
    SetVar(self, iv::invulnerable, 1);
    SetVar(self, iv::jump_style, 1);
    SetAlarm(self, 1, 1);
    VD_LINE(4);
    Run(code::shake_screen, self, other);
    VD_LINE(5);
    Set(self, bv::vspeed, kKnockUp);
    const double hspeed = Get(self, bv::hspeed);
    Set(self, bv::hspeed, Eq(hspeed, 0) ? Get(self, bv::image_xscale) * -kKnockBack : Direct_Sign(hspeed) * -kKnockBack);
    VD_LINE(6);
    if (!Flag(Health(self))) {
      Run(code::player_die, self, other);
      ended = true;
      return;
    }
    VD_LINE(7);
    Rumble(self, other, 0.75, 90, scr::scr_ease_out_sine);
    VD_LINE(8);
    if (Ge(Value_ToReal(GlobalSlot(gv::powerup)), 2)) {
      PlaySound(self, other, "powerdown");
      AssignReal(GlobalSlot(gv::powerup), 1);
    } else {
      PlaySound(self, other, "ouch");
    }
  });
  SetResultReal(result, 0.0);
  return result;
}

SValue* vdl_Script_player_bounce(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_bounce");
  With(self, other, obj::obj_player, [&] {
    Set(self, bv::vspeed, -4);
    Set(self, bv::y, Get(self, bv::y) - 6);
    SetVar(self, iv::jumping, Held(self, other, "jump") ? 1 : 2);
  });
  SetResultReal(result, 0.0);
  return result;
}
