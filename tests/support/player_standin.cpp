// A stand-in of the hero object and the small scripts its movement calls,
// for the tests of the movement scripts until the hero object itself
// exists: the Create event's variable set, the Step event (the upkeep of
// every step, then the movement script of the action), the End Step (the
// sprite choice and the squash), the alarms the movement relies on, and
// player_land. The effects the real hero adds (the landing smoke, the trail
// and lines, the pound landing's shake, smoke and stars) are left out: the
// movement scripts neither read nor need them.
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

void vdl_Object_obj_player_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_Create_0");
  const std::pair<int32_t, double> rows[] = {
      {iv::allow_jump, 1}, {iv::allow_climb, 1}, {iv::allow_hold, 1}, {iv::allow_swim, 1},
      {iv::allow_duck, 1}, {iv::allow_slide, 1}, {iv::state, 0}, {iv::direct, 1},
      {iv::jumping, 0}, {iv::holding, 0}, {iv::action, 0}, {iv::animation, 0},
      {iv::jump_style, 0}, {iv::can_hang, 0}, {iv::can_turn, 0}, {iv::step, 0},
      {iv::run, 0}, {iv::skidnow, 0}, {iv::duck, 0}, {iv::move, 0},
      {iv::dashgauge, 0}, {iv::invulnerable, 0}, {iv::groundpound, 0}, {iv::disable_gravity, 0},
      {iv::disable_controls, 0}, {iv::inwall, 0}, {iv::combo, 0}, {iv::trail_alpha, 0},
      {iv::line_no, 3}, {iv::squash, 0}, {iv::turn, 0}, {iv::flash, 0},
      {iv::wallslide_timer, 0}, {iv::charge, 0}, {iv::bounce_line_no, 6}, {iv::bounce_line_progress, 1},
  };
  for (const auto& [slot, value] : rows) SetVar(self, slot, value);
  Set(self, bv::image_xscale, 1);
  SetAlarm(self, 4, 1);
  SetAlarm(self, 5, 1);
  Run(code::physics_tobbin, self, other);
  SetVar(self, iv::hspeedmax, Var(self, iv::spd_walk));
}

void vdl_Object_obj_player_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_Step_0");
  Run(code::player_step_general, self, other);
  Run(code::handle_action, self, other);
  Run(code::handle_jump_style, self, other);
}

void vdl_Object_obj_player_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_Step_2");
  Run(code::tobbin_animations, self, other);
  const double vspeed = Get(self, bv::vspeed), fall = Var(self, iv::spd_fall);
  SetVar(self, iv::squash, Lt(vspeed, -fall) ? ((vspeed + fall) / fall) / 16 : 0);
}

void vdl_Object_obj_player_Alarm_0(CInstance* self, CInstance*) { SetVar(self, iv::invulnerable, 0); }
void vdl_Object_obj_player_Alarm_2(CInstance* self, CInstance*) {
  SetVar(self, iv::can_hang, 0);
  SetVar(self, iv::can_turn, 0);
}
void vdl_Object_obj_player_Alarm_3(CInstance* self, CInstance*) { SetVar(self, iv::animation, 0); }
void vdl_Object_obj_player_Alarm_6(CInstance* self, CInstance*) {
  SetVar(self, iv::turn, 0);
  SetAlarm(self, 3, 4);
}
void vdl_Object_obj_player_Alarm_8(CInstance* self, CInstance*) { SetVar(self, iv::disable_controls, 0); }

SValue* vdl_Script_player_land(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_land");
  With(self, other, obj::obj_player, [&] {
    Set(self, bv::vspeed, 0);
    Set(self, bv::gravity, 0);
    SetVar(self, iv::jumping, 0);
    if (Eq(Var(self, iv::jump_style), 1)) {
      SetAlarm(self, 0, 60);
      SetVar(self, iv::disable_controls, 0);
    }
    SetVar(self, iv::jump_style, 0);
    // A pound's drop ends here: the landing phase its script counts up.
    if (Eq(Var(self, iv::action), 2) && Ge(Var(self, iv::groundpound), 1)) {
      PlaySound(self, other, "groundpound");
      SetVar(self, iv::groundpound, -4);
    }
  });
  SetResultReal(result, 0.0);
  return result;
}
