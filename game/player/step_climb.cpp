// player_step_climb (action 5) and player_step_climb_alt (action 6): the
// hero on climbable areas and on climbable objects. Each way off reports the
// hero airborne (state 2) and hands it back to the normal movement
// (action 0) in the same step, so gravity and the normal speeds resume from
// the next step on instead of the climb keeping the hero afloat.
#include "builtins/direct_calls.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

double Clamp1(double speed) { return Gt(speed, 1) ? 1 : Lt(speed, -1) ? -1 : speed; }

// The way off a climb: airborne and back to the normal movement.
void LetGo(CInstance* self) {
  SetVar(self, iv::state, 2);
  SetVar(self, iv::action, 0);
}

// Letting go of a climbable object: it cannot be grabbed again until
// alarm 2 clears can_hang 12 steps later.
void Release(CInstance* self, double jumping) {
  SetVar(self, iv::state, 2);
  SetAlarm(self, 2, 12);
  SetVar(self, iv::can_hang, 2);
  SetVar(self, iv::jumping, jumping);
}

}  // namespace

// One pixel per step in each axis under the keys, no gravity; a jump, "down"
// onto a floor or the box leaving every climbable area ends the climb.
SValue* vdl_Script_player_step_climb(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_step_climb");
  SetResultReal(result, 0.0);
  bool off = false;
  VD_LINE(1);
  SetVar(self, iv::str_jump, 3.5);
  SetVar(self, iv::jump_style, 0);
  VD_LINE(2);
  Set(self, bv::hspeed, Clamp1(Get(self, bv::hspeed)));
  Set(self, bv::vspeed, Clamp1(Get(self, bv::vspeed)));
  if (!Flag(Var(self, iv::disable_controls))) {
    VD_LINE(4);
    const bool right = Held(self, other, "right"), left = Held(self, other, "left");
    if (right && !left) {
      Set(self, bv::hspeed, 1);
      Set(self, bv::image_xscale, 1);
    } else if (left && !right) {
      Set(self, bv::hspeed, -1);
      Set(self, bv::image_xscale, -1);
    } else {
      Set(self, bv::hspeed, 0);
    }
    VD_LINE(5);
    const bool up = Held(self, other, "up"), down = Held(self, other, "down");
    const Box b = BoxOf(self);
    if (up && !down) {
      const bool more = Found(Rect(self, other, b.left, b.top - 1, b.right, b.top - 1, obj::obj_climb, false));
      Set(self, bv::vspeed, more ? -1 : 0);
    } else if (down && !up) {
      if (Found(Rect(self, other, b.left, b.bottom + 1, b.right, b.bottom + 2, obj::obj_semisolid, false)))
        off = true;
      else
        Set(self, bv::vspeed, 1);
    } else {
      Set(self, bv::vspeed, 0);
    }
    VD_LINE(6);
    if (Pressed(self, other, "jump")) {
      PlaySound(self, other, "jump");
      SetVar(self, iv::jumping, 1);
      off = true;
      Set(self, bv::vspeed, -(Var(self, iv::str_jump) + Direct_Abs(Get(self, bv::hspeed)) / 7.5));
    }
  }
  VD_LINE(7);
  const Box b = BoxOf(self);
  if (!Found(Rect(self, other, b.left, b.top, b.right, b.bottom, obj::obj_climb, false))) off = true;
  if (off) LetGo(self);
  return result;
}

// Held at a fixed x, moving only vertically; the side keys turn the hero
// and, held for 20 steps, let go; a jump or the object's lower end let go
// as well.
SValue* vdl_Script_player_step_climb_alt(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_step_climb_alt");
  SetResultReal(result, 0.0);
  bool off = false;
  VD_LINE(1);
  SetVar(self, iv::jump_style, 0);
  VD_LINE(2);
  const bool right = Held(self, other, "right");
  if (right || Held(self, other, "left")) {
    Set(self, bv::image_xscale, right ? -1 : 1);
    SetVar(self, iv::can_turn, Var(self, iv::can_turn) + 1);
    if (Gt(Var(self, iv::can_turn), 19)) {
      Release(self, 2);
      Set(self, bv::hspeed, Get(self, bv::image_xscale) * -2);
      Set(self, bv::image_xscale, Direct_Sign(Get(self, bv::hspeed)));
      off = true;
    }
  } else {
    SetVar(self, iv::can_turn, 0);
  }
  VD_LINE(3);
  const bool up = Held(self, other, "up"), down = Held(self, other, "down");
  if (up && !down) {
    const Box b = BoxOf(self);
    const double y = Get(self, bv::y);
    Set(self, bv::vspeed, Found(Rect(self, other, b.left, y, b.right, y, obj::obj_climb_alt, false)) ? -1 : 0);
  } else {
    Set(self, bv::vspeed, down && !up ? 1 : 0);
  }
  VD_LINE(4);
  if (Pressed(self, other, "jump")) {
    PlaySound(self, other, "jump");
    Release(self, 1);
    const double facing = Get(self, bv::image_xscale);
    Set(self, bv::vspeed, -Var(self, iv::str_jump));
    Set(self, bv::hspeed, facing * -2);
    Set(self, bv::x, Get(self, bv::x) - Direct_Sign(facing) * 8);
    Set(self, bv::image_xscale, Direct_Sign(Get(self, bv::hspeed)));
    off = true;
  }
  VD_LINE(5);
  const Box b = BoxOf(self);
  const double y = Get(self, bv::y);
  if (!Found(Rect(self, other, b.left, y, b.right, b.bottom, obj::obj_climb_alt, false))) {
    if (Lt(Get(self, bv::vspeed), 0)) {
      Set(self, bv::vspeed, 0);
    } else {
      Release(self, 1);
      Set(self, bv::x, Get(self, bv::x) - Direct_Sign(Get(self, bv::image_xscale)) * 8);
      off = true;
    }
  }
  if (off) SetVar(self, iv::action, 0);
  return result;
}
