// handle_jump_style: what the hero's jump style does every step, whatever
// the action. Only the wall slide (style 2) has behaviour: the braked fall,
// the jump off the wall, the counter of the steps pushed one way (which
// frees the steering away from the wall at 12), and the end of the slide
// where the wall no longer reaches both probes of the facing side.
#include <algorithm>

#include "game_entries.h"
#include "player/hero.h"
#include "player/step_actions.h"

using namespace game;
using namespace game::hero;

namespace {

void WallJump(CInstance*& self, CInstance*& other) {
  PlaySound(self, other, "walljump");
  const double facing = Get(self, bv::image_xscale);
  Spark(self, other, Get(self, bv::x) + facing * 5, Get(self, bv::y) + 4, spr::spr_spark_wall);
  Set(self, bv::vspeed, -Var(self, iv::str_walljump));
  Set(self, bv::hspeed, -facing * Var(self, iv::str_walljump_hor));
  Set(self, bv::image_xscale, -facing);
  SetVar(self, iv::jumping, 2);
  SetVar(self, iv::state, 2);
  SetVar(self, iv::jump_style, 0);
  SetVar(self, iv::animation, 1);
  SetVar(self, iv::disable_controls, 1);
  SetAlarm(self, 8, 16);
  StopSound(self, other, "wallslide");
}

void PushCounter(CInstance* self, CInstance* other) {
  const bool right = Held(self, other, "right"), left = Held(self, other, "left");
  const bool move = PositiveInt(Var(self, iv::move));
  const double timer = Var(self, iv::wallslide_timer);
  if (right && !left && move)
    SetVar(self, iv::wallslide_timer, timer + 1);
  else if (left && !right && move)
    SetVar(self, iv::wallslide_timer, timer - 1);
  else
    SetVar(self, iv::wallslide_timer, 0);
}

}  // namespace

SValue* vdl_Script_handle_jump_style(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_handle_jump_style");
  SetResultReal(result, 0.0);
  VD_LINE(1);
  if (Real_TruncToInt32(Var(self, iv::jump_style)) != 2) return result;
  VD_LINE(2);
  Set(self, bv::gravity, Var(self, iv::grav_wallslide));
  Set(self, bv::vspeed, std::min(Get(self, bv::vspeed), Var(self, iv::spd_wallslide)));
  VD_LINE(3);
  if (Pressed(self, other, "jump")) WallJump(self, other);
  VD_LINE(4);
  PushCounter(self, other);
  VD_LINE(5);
  if (!WallOnFacingSide(self, other)) {
    // The end of the slide ends its looping sound too.
    if (Real_TruncToInt32(Var(self, iv::jump_style)) == 2) StopSound(self, other, "wallslide");
    SetVar(self, iv::jump_style, 0);
  }
  return result;
}
