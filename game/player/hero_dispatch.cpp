// The hero's movement constants, the dispatch of its movement routine by
// mode, whether horizontal input counts this step, and the off-screen test
// that moving hazards and effects use before they make a sound.
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

// The movement constants, every one a whole multiple of 1/64 pixel. They
// are written at the start of every step, so a routine that changes one
// (the climb and swim routines do) changes it for that step only.
SValue* vdl_Script_physics_tobbin(CInstance* self, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_physics_tobbin");
  const std::pair<int32_t, double> rows[] = {
      {iv::str_jump, 3.75},      {iv::str_walljump, 5.5},        {iv::str_walljump_hor, 2.25},
      {iv::acc, 0.09375},        {iv::acc_skid, 0.125},          {iv::dec, 0.171875},
      {iv::dec_skid, 0.09375},   {iv::grav, 0.25},               {iv::grav_alt, 0.078125},
      {iv::grav_spin, 0.125},    {iv::grav_wallslide, 0.046875}, {iv::spd_walk, 2},
      {iv::spd_run, 3},          {iv::spd_fall, 4.25},           {iv::spd_pound, 5},
      {iv::spd_wallslide, 1.75}, {iv::spd_dashgauge, 3.75},
  };
  for (const auto& [slot, value] : rows) SetVar(self, slot, value);
  SetResultReal(result, 0.0);
  return result;
}

// Runs the movement routine of the hero's mode (action cut toward zero;
// modes outside 0..7 run none). Every mode but the normal one drains the
// dash gauge, judged on the mode the routine left, so a slide that ends this
// step does not drain it and a switch into another mode does at once.
SValue* vdl_Script_handle_action(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_handle_action");
  switch (Real_TruncToInt32(Var(self, iv::action))) {
    case 0: Run(code::player_step_main, self, other); break;
    case 1: Run(code::player_step_groundpound, self, other, 1); break;
    case 2: Run(code::player_step_groundpound, self, other, 0); break;
    case 3: Run(code::player_step_slide, self, other, 0); break;
    case 4: Run(code::player_step_slide, self, other, 1); break;
    case 5: Run(code::player_step_climb, self, other); break;
    case 6: Run(code::player_step_climb_alt, self, other); break;
    case 7: Run(code::player_step_swim, self, other); break;
    default: break;
  }
  if (Flag(Var(self, iv::action))) Run(code::decrement_dashgauge, self, other);
  SetResultReal(result, 0.0);
  return result;
}

// Horizontal input moves the hero unless it ducks on the ground; ducking in
// the air still steers.
SValue* vdl_Script_toggle_movement(CInstance* self, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_toggle_movement");
  SetVar(self, iv::move, Flag(Var(self, iv::duck)) && !Eq(Var(self, iv::state), 2) ? 0 : 1);
  SetResultReal(result, 0.0);
  return result;
}

// 1 when the caller's box lies wholly outside view 0 widened by 16 pixels on
// every side; a box touching the widened edge counts as inside.
SValue* vdl_Script_outside_view(CInstance* self, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_outside_view");
  const double vx = Get(self, bv::view_xview, 0), vy = Get(self, bv::view_yview, 0);
  const double vw = Get(self, bv::view_wview, 0), vh = Get(self, bv::view_hview, 0);
  const bool outside = Get(self, bv::bbox_right) < vx - 16 || Get(self, bv::bbox_left) > vx + vw + 16 ||
                       Get(self, bv::bbox_bottom) < vy - 16 || Get(self, bv::bbox_top) > vy + vh + 16;
  SetResultReal(result, outside ? 1.0 : 0.0);
  return result;
}
