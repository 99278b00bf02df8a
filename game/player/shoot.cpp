// The hero's attack on a fresh press of "run": a fireball with the fire
// power (two at most at a time), a spin with the feather (one at a time).
#include "builtins/direct_calls.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

// The press counts only for a hero that is free to attack: empty hands, no
// special jump, not ducking, in control, and no item or throw block beside.
bool MayAttack(CInstance* self, CInstance* other) {
  return Pressed(self, other, "run") && !Flag(Var(self, iv::holding)) && Eq(Var(self, iv::jump_style), 0) &&
         !Flag(Var(self, iv::duck)) && !Flag(Var(self, iv::disable_controls)) &&
         Flag(Run(code::check_items, self, other));
}

// Thrown the way the hero faces; "up" lifts it, "down" drops it, both
// together send it ahead rising slowly. The aim also sets how high it
// bounces.
void Throw(CInstance*& self, CInstance*& other) {
  SetVar(self, iv::animation, 4);
  const double up = Held(self, other, "up") ? 1 : 0, down = Held(self, other, "down") ? 1 : 0;
  const double facing = Get(self, bv::image_xscale);
  const double ball = Make(self, other, Get(self, bv::x), Get(self, bv::y), obj::obj_fireball);
  With(self, other, Real_TruncToInt32(ball), [&] {
    Set(self, bv::vspeed, (down - 1.0625 * up) * 4);
    Set(self, bv::hspeed, 2.75 * facing);
    SetVar(self, iv::bouncyness, up - down);
  });
  PlaySound(self, other, "fireball");
}

}  // namespace

SValue* vdl_Script_shoot_projectile(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_shoot_projectile");
  SetResultReal(result, 0.0);
  VD_LINE(1);
  if (!MayAttack(self, other)) return result;
  const double powerup = Value_ToReal(GlobalSlot(gv::powerup));
  VD_LINE(2);
  if (Eq(powerup, 2) && Direct_InstanceNumber(self, other, obj::obj_fireball) < 2) Throw(self, other);
  VD_LINE(3);
  if (Eq(powerup, 3) && Eq(Var(self, iv::jump_style), 0) && !Direct_InstanceExists(self, other, obj::obj_spinner)) {
    Make(self, other, 0, 0, obj::obj_spinner);
    SetVar(self, iv::disable_gravity, 8);
    if (Gt(Get(self, bv::vspeed), 1)) Set(self, bv::vspeed, 1);
  }
  return result;
}
