// player_step_swim: the hero's movement in the water (action 7). Weak
// gravity, a stroke upward on every press of "jump", slow horizontal
// acceleration (doubled when turning against the motion), a speed cap of 2
// while swimming and 0.5 walking on the bottom, and friction only while the
// hero does not move vertically. The upkeep's water section switches the
// hero in and out; this routine never changes the action.
#include <algorithm>
#include <cmath>

#include "builtins/direct_calls.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

constexpr double kAcc = 0.03125, kDec = 0.007, kGrav = 0.03125;

// Friction that ends in an exact 0 once less than one step of it is left.
void StepSwimFriction(CInstance* self) {
  const double dec = Var(self, iv::dec);
  double hspeed = Get(self, bv::hspeed);
  hspeed = Direct_Sign(hspeed) * std::max(0.0, std::abs(hspeed) - dec);
  if (Lt(-dec, hspeed) && Lt(hspeed, dec)) hspeed = 0;
  Set(self, bv::hspeed, hspeed);
}

// The bottom: floors and platforms in the row under the feet, slopes and
// sloped platforms under the origin; only while not rising.
bool OnBottom(CInstance* self, CInstance* other) {
  if (!Ge(Get(self, bv::vspeed), 0)) return false;
  const Box b = BoxOf(self);
  const double x = Get(self, bv::x);
  return Found(Rect(self, other, b.left, b.bottom + 1, b.right, b.bottom + 1, obj::obj_semisolid, false)) ||
         Found(Rect(self, other, b.left, b.bottom + 1, b.right, b.bottom + 1, obj::obj_platformparent, false)) ||
         Found(Rect(self, other, x - 1, b.bottom, x + 1, b.bottom + 1, obj::obj_slopeparent, true)) ||
         Found(Rect(self, other, x - 1, b.bottom + 1, x + 1, b.bottom + 1, obj::obj_platformparent_slope, true));
}

// A stroke on a press of "jump", except on a note block: its strength by
// the vertical key, and a lift out of a floor that rises under the feet.
void Stroke(CInstance*& self, CInstance*& other) {
  const Box b = BoxOf(self);
  if (!Pressed(self, other, "jump") ||
      Found(Rect(self, other, b.left, b.bottom, b.right, b.bottom + 2, obj::obj_noteblock, false)))
    return;
  PlaySound(self, other, "swim");
  const double push = Held(self, other, "up") ? 2 : Held(self, other, "down") ? 0.5 : 1.5;
  Set(self, bv::vspeed, Get(self, bv::vspeed) - push);
  SetVar(self, iv::state, 2);
  CInstance* floor = InstanceOf(Rect(self, other, b.left, b.bottom, b.right, b.bottom + 1, obj::obj_semisolid, false));
  if (floor != nullptr && Lt(Get(floor, bv::vspeed), 0)) Set(self, bv::y, Get(self, bv::y) - 4);
}

// A wall touching the side the hero swims toward (1 right, -1 left).
bool WallAhead(CInstance* self, CInstance* other, double side) {
  const Box b = BoxOf(self);
  if (side > 0)
    return Found(Rect(self, other, b.right, b.top + 4, b.right + 1, b.bottom - 1, obj::obj_solid, true)) ||
           Found(Rect(self, other, b.right, b.top + 4, b.right + 2, b.bottom - 1, obj::obj_platformparent_solid, true));
  return Found(Rect(self, other, b.left - 1, b.top + 4, b.left, b.bottom - 1, obj::obj_solid, true)) ||
         Found(Rect(self, other, b.left - 2, b.top + 4, b.left, b.bottom - 1, obj::obj_platformparent_solid, true));
}

// One side's key: the turn (with its one-shot animation), the facing, then
// the push, twice as strong against the current motion.
void Push(CInstance* self, CInstance* other, double side) {
  if (!Eq(Get(self, bv::image_xscale), side)) {
    SetVar(self, iv::animation, 2);
    if (Lt(Var(self, iv::state), 2)) {
      SetAlarm(self, 3, 4);
    } else {
      SetVar(self, iv::turn, 1);
      SetAlarm(self, 6, 4);
    }
  }
  Set(self, bv::image_xscale, side);
  if (WallAhead(self, other, side)) return;
  const double hspeed = Get(self, bv::hspeed), acc = Var(self, iv::acc);
  const bool along = side > 0 ? Ge(hspeed, 0) : Le(hspeed, 0);
  Set(self, bv::hspeed, hspeed + side * (along ? acc : 2 * acc));
}

}  // namespace

SValue* vdl_Script_player_step_swim(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_step_swim");
  SetResultReal(result, 0.0);
  VD_LINE(1);
  SetVar(self, iv::acc, kAcc);
  SetVar(self, iv::dec, kDec);
  SetVar(self, iv::grav, kGrav);
  if (Eq(Var(self, iv::jump_style), 2)) SetVar(self, iv::jump_style, 0);
  SetVar(self, iv::duck, 0);
  SetVar(self, iv::groundpound, 0);
  VD_LINE(2);
  if (OnBottom(self, other))
    SetVar(self, iv::state, Eq(Get(self, bv::hspeed), 0) ? 0 : 1);
  else
    SetVar(self, iv::state, 2);
  VD_LINE(3);
  if (Lt(Get(self, bv::vspeed), -2)) Set(self, bv::vspeed, -2);
  if (Gt(Get(self, bv::vspeed), 4)) Set(self, bv::vspeed, 2);
  VD_LINE(4);
  SetVar(self, iv::hspeedmax, Eq(Var(self, iv::state), 2) ? 2 : 0.5);
  VD_LINE(5);
  const bool locked = Flag(Var(self, iv::disable_controls));
  if (locked || Flag(Var(self, iv::inwall))) {
    if (locked) StepSwimFriction(self);
  } else {
    VD_LINE(6);
    Stroke(self, other);
    VD_LINE(7);
    const bool right = Held(self, other, "right"), left = Held(self, other, "left");
    if (right && !left)
      Push(self, other, 1);
    else if (left && !right)
      Push(self, other, -1);
    else if (Eq(Get(self, bv::vspeed), 0))
      StepSwimFriction(self);
  }
  VD_LINE(8);
  const double hspeed = Get(self, bv::hspeed), top = Var(self, iv::hspeedmax);
  if (std::abs(hspeed) - top > 2 * g_MathEpsilon)
    Set(self, bv::hspeed, Direct_Sign(hspeed) * std::max(0.0, std::abs(top) - 0.1));
  VD_LINE(9);
  if (Eq(Var(self, iv::state), 2)) Set(self, bv::gravity, Var(self, iv::grav));
  VD_LINE(10);
  Run(code::shoot_projectile, self, other);
  return result;
}
