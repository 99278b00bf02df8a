// player_step_main: the hero's normal movement (action 0). In order: the
// ground probe that sets `state`, the top speed and its slope limits, the
// over-speed reduction on the ground, then the controlled block (jump start
// and release, steering or friction, the start-up smoke) unless the
// controls are locked or the hero is wedged in a wall, in which case only
// friction acts (the block ends with the climbing entries, ducking and
// sliding, the charge moves, the ground-pound start, the glide and the
// wall slide); then the gravity of the jump, the skid dust, the fall-speed
// cap, the dash gauge and the shot.
#include <algorithm>

#include "builtins/direct_calls.h"
#include "game_entries.h"
#include "player/hero.h"
#include "player/step_actions.h"

using namespace game;
using namespace game::hero;

namespace {

// The ground probe: the row below the feet against ledges, the platform
// strip down to where the feet will be, and three pixels under the origin
// against slopes and sloped platforms.
void GroundState(CInstance* self, CInstance* other) {
  const Box b = BoxOf(self);
  const double x = Get(self, bv::x), vspeed = Get(self, bv::vspeed);
  const bool standing =
      Found(Rect(self, other, b.left, b.bottom + 1, b.right, b.bottom + 1, obj::obj_semisolid, false)) ||
      Found(Rect(self, other, b.left, b.bottom + 1, b.right, b.bottom + vspeed + 2, obj::obj_platformparent, false)) ||
      Found(Rect(self, other, x - 1, b.bottom + 1, x + 1, b.bottom + 1, obj::obj_slopeparent, true)) ||
      Found(Rect(self, other, x - 1, b.bottom + 1, x + 1, b.bottom + 1, obj::obj_platformparent_slope, true));
  if (standing && Ge(vspeed, 0)) {
    SetVar(self, iv::state, Eq(Get(self, bv::hspeed), 0) ? 0 : 1);
    StopSound(self, other, "wallslide");
  } else {
    SetVar(self, iv::state, 2);
  }
}

// The top speed of this step, lowered going up a slope out of run mode.
void TopSpeed(CInstance* self, CInstance* other) {
  const double walk = Var(self, iv::spd_walk);
  if (Held(self, other, "run"))
    SetVar(self, iv::hspeedmax, Flag(Var(self, iv::run)) ? Var(self, iv::spd_dashgauge) : Var(self, iv::spd_run));
  else
    SetVar(self, iv::hspeedmax, walk);
  if (Flag(Var(self, iv::run))) return;
  const Box b = BoxOf(self);
  const double hspeed = Get(self, bv::hspeed);
  auto on = [&](int32_t slope) { return Found(Rect(self, other, b.left, b.bottom, b.right, b.bottom + 4, slope, true)); };
  if ((on(obj::obj_slope_sr) && Gt(hspeed, 0)) || (on(obj::obj_slope_sl) && Lt(hspeed, 0)) ||
      (on(obj::obj_platform_slope_r) && Gt(hspeed, 0)) || (on(obj::obj_platform_slope_l) && Lt(hspeed, 0)))
    SetVar(self, iv::hspeedmax, walk - walk / 8);
  else if ((on(obj::obj_slope_r) && Gt(hspeed, 0)) || (on(obj::obj_slope_l) && Lt(hspeed, 0)))
    SetVar(self, iv::hspeedmax, walk - walk / 4);
}

// On the ground a speed above the top speed comes down by acc per step.
void OverSpeed(CInstance* self) {
  if (!Lt(Var(self, iv::state), 2)) return;
  const double hspeed = Get(self, bv::hspeed), top = Var(self, iv::hspeedmax), acc = Var(self, iv::acc);
  if (Gt(hspeed, top))
    Set(self, bv::hspeed, hspeed - acc);
  else if (Lt(hspeed, -top))
    Set(self, bv::hspeed, hspeed + acc);
}

// The jump start; true when the hero took off this step.
bool JumpStart(CInstance*& self, CInstance*& other) {
  const double state = Var(self, iv::state);
  if (!Pressed(self, other, "jump") || !PositiveInt(Var(self, iv::allow_jump)) || Flag(Var(self, iv::jumping)) ||
      !Eq(Get(self, bv::vspeed), 0) || Eq(state, 2) || Flag(Run(code::check_noteblock, self, other)))
    return false;
  if (PositiveInt(Var(self, iv::duck)) && !Flag(Var(self, iv::holding)) && Lt(state, 2) &&
      Gt(Var(self, iv::charge), 32))
    return false;
  PlaySound(self, other, "jump");
  Set(self, bv::vspeed, -Var(self, iv::str_jump) - Direct_Abs(Get(self, bv::hspeed)) / 7);
  const bool ducking = Flag(Var(self, iv::duck));
  if (ducking) SetVar(self, iv::jump_style, 98);
  SetVar(self, iv::jumping, 1);
  SetVar(self, iv::state, 2);
  if (!ducking && !Flag(Var(self, iv::run))) SetVar(self, iv::animation, 1.5);
  TakeoffPuffs(self, other);
  const Box b = BoxOf(self);
  const double under = Rect(self, other, b.left, b.bottom, b.right, b.bottom + 1, obj::obj_semisolid, false);
  CInstance* surface = PositiveInt(under) ? InstanceOf(under) : nullptr;
  if (surface != nullptr && Lt(Get(surface, bv::vspeed), 0)) Set(self, bv::y, Get(self, bv::y) - 4);
  return true;
}

// A release during the boosted rise cuts the upward speed.
void JumpRelease(CInstance* self, CInstance* other) {
  if (Eq(Var(self, iv::jumping), 1) && Released(self, other, "jump")) {
    SetVar(self, iv::jumping, 2);
    Set(self, bv::vspeed, Get(self, bv::vspeed) / 1.5);
  }
}

bool OnSlippery(CInstance* self, CInstance* other) {
  const Box b = BoxOf(self);
  return Found(Rect(self, other, b.left, b.bottom, b.right, b.bottom, obj::obj_slippery, false));
}

// Friction while no direction is steered (or the controls are locked), on
// the ground only.
void Friction(CInstance* self, CInstance* other) {
  if (!Eq(Get(self, bv::vspeed), 0)) return;
  const double hspeed = Get(self, bv::hspeed), dec = Var(self, iv::dec);
  double step = dec, stop = dec;
  if (OnSlippery(self, other)) {
    step = dec / 8;
    stop = dec / 8;
  } else if (Flag(Var(self, iv::duck))) {
    stop = Var(self, iv::dec_skid);
  }
  const double slowed = std::max(0.0, Direct_Abs(hspeed) - step) * Direct_Sign(hspeed);
  Set(self, bv::hspeed, slowed);
  if (slowed + stop > g_MathEpsilon && Lt(slowed, stop)) Set(self, bv::hspeed, 0);
}

// Steering towards side (1 right, -1 left): the turn, the wall in front,
// and the push by the surface under the feet.
void Steer(CInstance* self, CInstance* other, double side) {
  const double state = Var(self, iv::state);
  if (!Eq(Get(self, bv::image_xscale), side)) {
    SetVar(self, iv::animation, 2);
    if (Lt(state, 2)) {
      SetAlarm(self, 3, 4);
    } else {
      SetVar(self, iv::turn, 1);
      SetAlarm(self, 6, 4);
    }
  }
  Set(self, bv::image_xscale, side);
  const Box b = BoxOf(self);
  const bool wall =
      side > 0 ? Found(Rect(self, other, b.right, b.top + 4, b.right + 1, b.bottom - 1, obj::obj_solid, true)) ||
                     Found(Rect(self, other, b.right, b.top + 4, b.right + 2, b.bottom - 1,
                                obj::obj_platformparent_solid, true))
               : Found(Rect(self, other, b.left - 1, b.top + 4, b.left, b.bottom - 1, obj::obj_solid, true)) ||
                     Found(Rect(self, other, b.left - 2, b.top + 4, b.left, b.bottom - 1,
                                obj::obj_platformparent_solid, true));
  if (wall) return;
  // Speeds are taken along the steered side, so one rule serves both.
  const double along = Get(self, bv::hspeed) * side;
  if (!Lt(along, Var(self, iv::hspeedmax))) return;
  const bool plain = Ge(along, 0) && !Held(self, other, "run") && !Eq(state, 2);
  const double acc = Var(self, iv::acc), skid = Var(self, iv::acc_skid);
  double push;
  if (OnSlippery(self, other))
    push = plain ? acc / 4 : skid / 4;
  else if (plain && Eq(along, 0))
    push = acc * 4;
  else if (plain && Gt(along, 0))
    push = acc;
  else
    push = skid;
  Set(self, bv::hspeed, Get(self, bv::hspeed) + push * side);
}

// Right, left, or neither (friction): a wall slide holds the steering away
// from the wall until its timer has run to 12 that way.
void Steering(CInstance* self, CInstance* other) {
  const bool right = Held(self, other, "right"), left = Held(self, other, "left");
  const bool move = PositiveInt(Var(self, iv::move));
  const bool sliding = Eq(Var(self, iv::jump_style), 2);
  const double timer = Var(self, iv::wallslide_timer);
  if (right && !left && move && (!sliding || Ge(timer, 12)))
    Steer(self, other, 1);
  else if (left && !right && move && (!sliding || Le(timer, -12)))
    Steer(self, other, -1);
  else
    Friction(self, other);
}

// A puff behind the feet when a standing hero starts to move on a press.
void StartSmoke(CInstance*& self, CInstance*& other) {
  if (Eq(Get(self, bv::hspeed), 0) || !Eq(Var(self, iv::state), 0)) return;
  if (!Pressed(self, other, "left") && !Pressed(self, other, "right")) return;
  const double facing = Get(self, bv::image_xscale);
  Smoke(self, other, Get(self, bv::x) - 4 * facing, Get(self, bv::bbox_bottom) + 2, spr::spr_smoke_walk, 0.25,
        facing);
}

// Gravity in the air: spin, the light gravity of a held fast rise, else the
// normal one, which also ends the boost; the top of a charge jump.
void Gravity(CInstance* self) {
  if (!Eq(Var(self, iv::state), 2)) return;
  const double style = Var(self, iv::jump_style);
  if (Eq(style, 3)) {
    Set(self, bv::gravity, Var(self, iv::grav_spin));
  } else if (Lt(Get(self, bv::vspeed), -2) && Eq(Var(self, iv::jumping), 1)) {
    Set(self, bv::gravity, Var(self, iv::grav_alt));
  } else {
    Set(self, bv::gravity, Var(self, iv::grav));
    if (Eq(Var(self, iv::jumping), 1)) SetVar(self, iv::jumping, 2);
  }
  if (Eq(style, 5) && Gt(Get(self, bv::vspeed), -0.5)) {
    SetVar(self, iv::jump_style, 0);
    SetVar(self, iv::animation, 5);
    SetAlarm(self, 3, 4);
  }
}

}  // namespace

SValue* vdl_Script_player_step_main(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_step_main");
  SetResultReal(result, 0.0);
  VD_LINE(1);
  GroundState(self, other);
  VD_LINE(2);
  TopSpeed(self, other);
  VD_LINE(4);
  OverSpeed(self);
  VD_LINE(5);
  if (!Flag(Var(self, iv::disable_controls)) && !Flag(Var(self, iv::inwall))) {
    if (!JumpStart(self, other)) JumpRelease(self, other);
    Run(code::toggle_movement, self, other);
    Steering(self, other);
    StartSmoke(self, other);
    if (!ClimbEntry(self, other)) return result;
    DuckAndSlide(self, other);
    Charge(self, other);
    PoundEntry(self, other);
    GlideAndWallSlide(self, other);
  } else {
    VD_LINE(6);
    Friction(self, other);
  }
  VD_LINE(7);
  Gravity(self);
  VD_LINE(8);
  SkidDust(self, other);
  VD_LINE(9);
  Set(self, bv::vspeed, std::min(Get(self, bv::vspeed), Var(self, iv::spd_fall)));
  VD_LINE(10);
  DashGauge(self, other);
  VD_LINE(11);
  Run(code::shoot_projectile, self, other);
  return result;
}
