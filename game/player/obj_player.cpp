// The live hero's events. They hold no movement of their own: each step runs
// the upkeep, the routine of the current mode and the wall-slide handling,
// then keeps the visual counters (the pound trail's opacity, the red
// afterimages, the speed and bounce lines, the palette flash). The alarms
// end the immunity, blink the hero, end the climb hold and the turn, lay
// footstep dust and swimming bubbles, and give the controls back.
#include <algorithm>
#include <cmath>

#include "builtins/direct_calls.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

double Frames() { return Value_ToReal(GlobalSlot(gv::frames)); }

// The red-tinted copy of the hero's current frame.
void Afterimage(CInstance*& self, CInstance*& other) {
  CInstance* hero = self;
  With(self, other, Real_TruncToInt32(Make(self, other, Get(self, bv::x), Get(self, bv::y), obj::obj_trail)), [&] {
    for (int32_t position : {bv::sprite_index, bv::image_index, bv::image_xscale, bv::image_yscale, bv::image_alpha})
      Set(self, position, Get(hero, position));
    Set(self, bv::image_blend, 242 + 33 * 256 + 28 * 65536);
  });
}

// A skid puff for the footsteps and the wall slide.
double SkidPuff(CInstance*& self, CInstance*& other, double x, double y) {
  CInstance* hero = self;
  const double id = Make(self, other, x, y, obj::obj_smoke);
  With(self, other, Real_TruncToInt32(id), [&] {
    Set(self, bv::sprite_index, spr::spr_smoke_skid);
    Set(self, bv::image_xscale, Get(hero, bv::image_xscale));
  });
  return id;
}

}  // namespace

void vdl_Object_obj_player_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_Create_0");
  VD_LINE(1);
  const std::pair<int32_t, double> abilities[] = {
      {iv::allow_jump, 1}, {iv::allow_walljump, 1}, {iv::allow_climb, 1}, {iv::allow_hold, 1},
      {iv::allow_swim, 1}, {iv::allow_duck, 1},     {iv::allow_slide, 1}, {iv::allow_dashgauge, 1},
      {iv::state, 0},
  };
  for (const auto& [slot, value] : abilities) SetVar(self, slot, value);
  Set(self, bv::image_xscale, 1);
  const std::pair<int32_t, double> rows[] = {
      {iv::direct, 1},          {iv::jumping, 0},          {iv::holding, 0},        {iv::action, 0},
      {iv::animation, 0},       {iv::jump_style, 0},       {iv::ground_pound, 0},   {iv::can_hang, 0},
      {iv::can_turn, 0},        {iv::noise, 0},            {iv::step, 0},           {iv::run, 0},
      {iv::skidnow, 0},         {iv::duck, 0},             {iv::net_punch, 0},      {iv::move, 0},
      {iv::dashgauge, 0},       {iv::dashgauge_ready, 0},  {iv::invulnerable, 0},   {iv::groundpound, 0},
      {iv::disable_gravity, 0}, {iv::disable_controls, 0}, {iv::bumped, 0},         {iv::inwall, 0},
      {iv::combo, 0},           {iv::dismount, 0},         {iv::trail_alpha, 0},
  };
  for (const auto& [slot, value] : rows) SetVar(self, slot, value);
  VD_LINE(2);
  SetVar(self, iv::line_no, 3);
  Run(code::randomize_lines, self, other);
  VD_LINE(3);
  for (int32_t slot : {iv::squash, iv::turn, iv::flash, iv::wallslide_timer, iv::charge}) SetVar(self, slot, 0);
  VD_LINE(4);
  SetVar(self, iv::bounce_line_no, 6);
  Run(code::randomize_bounce_lines, self, other);
  SetVar(self, iv::bounce_line_progress, 1);
  VD_LINE(5);
  SetAlarm(self, 4, 1);
  SetAlarm(self, 5, 1);
  VD_LINE(6);
  Run(code::physics_tobbin, self, other);
  VD_LINE(7);
  SetVar(self, iv::hspeedmax, Var(self, iv::spd_walk));
}

void vdl_Object_obj_player_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_Step_0");
  VD_LINE(1);
  Run(code::player_step_general, self, other);
  VD_LINE(2);
  Run(code::handle_action, self, other);
  VD_LINE(3);
  Run(code::handle_jump_style, self, other);
  // The pound trail fades in over 12 steps and out over 6, unclamped.
  VD_LINE(4);
  const bool pounding = Eq(Var(self, iv::action), 2);
  if (pounding && Lt(Var(self, iv::trail_alpha), 1))
    SetVar(self, iv::trail_alpha, Var(self, iv::trail_alpha) + 0.0833333333333333);
  if (!pounding && Gt(Var(self, iv::trail_alpha), 0))
    SetVar(self, iv::trail_alpha, Var(self, iv::trail_alpha) - 0.166666666666667);
  VD_LINE(5);
  const double frames = Frames();
  if (Eq(std::floor(frames / 6), frames / 6) && Flag(Run(code::can_trail, self, other))) Afterimage(self, other);
  VD_LINE(6);
  if (Eq(std::fmod(frames, 3), 1)) Run(code::randomize_lines, self, other);
  VD_LINE(7);
  const double progress = Var(self, iv::bounce_line_progress);
  if (Lt(progress, 1)) SetVar(self, iv::bounce_line_progress, progress + (1 - progress) / 4 + 0.001953125);
  VD_LINE(8);
  if (Gt(Var(self, iv::flash), 0)) SetVar(self, iv::flash, Var(self, iv::flash) - 0.125);
}

// The sprite for the state, then a slight stretch while rising faster than
// the fall limit.
void vdl_Object_obj_player_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_Step_2");
  VD_LINE(1);
  Run(code::tobbin_animations, self, other);
  VD_LINE(2);
  const double vspeed = Get(self, bv::vspeed), fall = Var(self, iv::spd_fall);
  SetVar(self, iv::squash, Lt(vspeed, -fall) ? ((vspeed + fall) / fall) / 16 : 0);
}

// The looping sounds end with the hero.
void vdl_Object_obj_player_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_Destroy_0");
  VD_LINE(1);
  if (Flag(Var(self, iv::skidnow))) StopSound(self, other, "skid");
  VD_LINE(2);
  if (Eq(Var(self, iv::jump_style), 2)) StopSound(self, other, "wallslide");
}

void vdl_Object_obj_player_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_Alarm_0");
  SetVar(self, iv::invulnerable, 0);
}

// Blinks every step while immune, except during the knock-back itself; runs
// again while either lasts, and leaves the hero fully visible when both end.
void vdl_Object_obj_player_Alarm_1(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_Alarm_1");
  const bool immune = Flag(Var(self, iv::invulnerable));
  const bool knocked = Eq(Var(self, iv::jump_style), 1);
  VD_LINE(1);
  Set(self, bv::image_alpha, immune && !knocked ? (Flag(Get(self, bv::image_alpha)) ? 0 : 1) : 1);
  VD_LINE(2);
  if (immune || knocked) SetAlarm(self, 1, 1);
}

void vdl_Object_obj_player_Alarm_2(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_Alarm_2");
  SetVar(self, iv::can_hang, 0);
  SetVar(self, iv::can_turn, 0);
}

void vdl_Object_obj_player_Alarm_3(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_Alarm_3");
  SetVar(self, iv::animation, 0);
}

// Footsteps and their dust on the ground and in a slide, wall dust in a wall
// slide; elsewhere the check repeats every step. The footstep length shrinks
// with speed and is held at one step at least, so that a very fast hero
// keeps its footsteps (a length of 0 would stop this alarm for good).
void vdl_Object_obj_player_Alarm_4(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_Alarm_4");
  VD_LINE(1);
  const double facing = Get(self, bv::image_xscale);
  if (Eq(Var(self, iv::jump_style), 2)) {
    SetAlarm(self, 4, 4);
    const double depth = Get(self, bv::depth);
    CInstance* hero = self;
    With(self, other, Real_TruncToInt32(SkidPuff(self, other, Get(hero, bv::x) + 2 * facing, Get(hero, bv::bbox_top) + 6)),
         [&] { Set(self, bv::depth, depth + 1); });
    return;
  }
  VD_LINE(2);
  const double action = Var(self, iv::action);
  const bool sliding = Eq(action, 3) || Eq(action, 4);
  if (!((Eq(Var(self, iv::state), 1) && Eq(action, 0)) || sliding)) {
    SetAlarm(self, 4, 1);
    return;
  }
  const bool duck = Flag(Var(self, iv::duck));
  const double hspeed = Get(self, bv::hspeed), spd_run = Var(self, iv::spd_run);
  const double run = Var(self, iv::run);
  double length;
  if (duck) length = 8;
  else if (!Eq(action, 0)) length = 4;
  else if (Flag(run)) length = (2 + spd_run - std::abs(hspeed)) * 3;
  else length = (1 + spd_run - std::abs(hspeed)) * 6;
  SetAlarm(self, 4, std::max(1.0, length));
  VD_LINE(3);
  if (Eq(Direct_Sign(hspeed), facing) && Eq(action, 0) && !duck)
    SetVar(self, iv::step, Flag(Var(self, iv::step)) ? 0 : 1);
  VD_LINE(4);
  if (Gt(std::abs(hspeed), 0.75)) {
    CInstance* hero = self;
    With(self, other, Real_TruncToInt32(SkidPuff(self, other, Get(hero, bv::x) - 4 * facing, Get(hero, bv::bbox_bottom) - 2)),
         [&] { Set(self, bv::vspeed, -0.125 * (run / 2 + 1)); });
  }
}

// Bubbles every 30 to 60 steps while swimming.
void vdl_Object_obj_player_Alarm_5(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_Alarm_5");
  VD_LINE(1);
  SetAlarm(self, 5, 45 + Direct_RandomRange(15, -15));
  VD_LINE(2);
  if (Eq(Var(self, iv::action), 7)) Make(self, other, Get(self, bv::x), Get(self, bv::bbox_top), obj::obj_bubble);
}

void vdl_Object_obj_player_Alarm_6(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_Alarm_6");
  SetVar(self, iv::turn, 0);
  SetAlarm(self, 3, 4);
}

void vdl_Object_obj_player_Alarm_8(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_Alarm_8");
  SetVar(self, iv::disable_controls, 0);
}

// The room's end leaves the hero as it is.
void vdl_Object_obj_player_Other_5(CInstance*, CInstance*) {}
