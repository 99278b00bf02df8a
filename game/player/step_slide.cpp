// player_step_slide(cool): the hero's slide (actions 3 and 4; the argument
// changes nothing here, only the pose). Nothing steers it: slopes speed it
// up downhill by their steepness, level ground brakes it by a third of
// `dec` a step until it stops and hands back to the normal movement, a
// slippery floor keeps its speed, and a jump leaves it.
#include <algorithm>

#include "builtins/direct_calls.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

// Standing on a floor, a platform or a slope, and not rising.
bool OnGround(CInstance* self, CInstance* other) {
  if (!Ge(Get(self, bv::vspeed), 0)) return false;
  const Box b = BoxOf(self);
  const double x = Get(self, bv::x);
  return Found(Rect(self, other, b.left, b.bottom + 1, b.right, b.bottom + 1, obj::obj_semisolid, false)) ||
         Found(Rect(self, other, b.left, b.bottom + 1, b.right, b.bottom + 1, obj::obj_platformparent, false)) ||
         Found(Rect(self, other, x - 1, b.bottom + 1, x + 1, b.bottom + 1, obj::obj_slopeparent, true)) ||
         Found(Rect(self, other, x - 1, b.bottom + 1, x + 1, b.bottom + 1, obj::obj_platformparent_slope, true));
}

void Jump(CInstance* self, CInstance* other) {
  if (Flag(Var(self, iv::disable_controls)) || !Pressed(self, other, "jump") || !Eq(Var(self, iv::jumping), 0) ||
      !Eq(Get(self, bv::vspeed), 0))
    return;
  PlaySound(self, other, "jump");
  SetVar(self, iv::jumping, 1);
  SetVar(self, iv::action, 0);
  SetVar(self, iv::state, 2);
  Set(self, bv::vspeed, -Var(self, iv::str_jump) - Direct_Abs(Get(self, bv::hspeed)) / 6);
}

// On a slope (under the origin, bottom row and one below): the slide goes
// on as a slope slide, pushed downhill by the first kind found.
bool Slope(CInstance* self, CInstance* other) {
  const double x = Get(self, bv::x), bottom = Get(self, bv::bbox_bottom);
  auto on = [&](int32_t object) { return Found(Rect(self, other, x - 1, bottom, x + 1, bottom + 1, object, true)); };
  if (!on(obj::obj_slopeparent) && !on(obj::obj_platformparent_slope)) return false;
  SetVar(self, iv::action, 3);
  double push = 0;
  if (on(obj::obj_slope_r))
    push = -0.125;
  else if (on(obj::obj_slope_l))
    push = 0.125;
  else if (on(obj::obj_slope_sr) || on(obj::obj_platform_slope_r))
    push = -0.25;
  else if (on(obj::obj_slope_sl) || on(obj::obj_platform_slope_l))
    push = 0.25;
  Set(self, bv::hspeed, Get(self, bv::hspeed) + push);
  return true;
}

// On level ground that is not slippery the slide brakes, and below the
// braking step it ends (in a duck while "down" is held).
void Brake(CInstance* self, CInstance* other) {
  const Box b = BoxOf(self);
  const double x = Get(self, bv::x);
  const bool level =
      Found(Rect(self, other, b.left, b.bottom, b.right, b.bottom + 2, obj::obj_semisolid, false)) ||
      Found(Rect(self, other, x - 1, b.bottom + 1, x + 1, b.bottom + 1, obj::obj_platformparent, true));
  if (!level || Found(Rect(self, other, b.left, b.bottom, b.right, b.bottom, obj::obj_slippery, false))) return;
  const double step = Var(self, iv::dec) / 3;
  const double hspeed = Get(self, bv::hspeed);
  if (Lt(-step, hspeed) && Lt(hspeed, step)) {
    Set(self, bv::hspeed, 0);
    SetVar(self, iv::action, 0);
    if (Held(self, other, "down")) SetVar(self, iv::duck, 1);
  }
  const double now = Get(self, bv::hspeed);
  Set(self, bv::hspeed, std::max(Direct_Abs(now) - step, 0.0) * Direct_Sign(now));
}

}  // namespace

SValue* vdl_Script_player_step_slide(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_step_slide");
  SetResultReal(result, 0.0);
  VD_LINE(1);
  SetVar(self, iv::hspeedmax, Var(self, iv::spd_dashgauge));
  SetVar(self, iv::jump_style, 0);
  SetVar(self, iv::duck, 0);
  VD_LINE(2);
  if (OnGround(self, other)) {
    SetVar(self, iv::state, Eq(Get(self, bv::hspeed), 0) ? 0 : 1);
    Set(self, bv::gravity, 0);
  } else {
    SetVar(self, iv::state, 2);
    Set(self, bv::gravity, Var(self, iv::grav));
  }
  VD_LINE(3);
  if (Gt(Get(self, bv::vspeed), 4)) Set(self, bv::vspeed, 4);
  VD_LINE(4);
  Jump(self, other);
  VD_LINE(5);
  if (!Slope(self, other)) Brake(self, other);
  VD_LINE(7);
  const double hspeed = Get(self, bv::hspeed);
  Set(self, bv::hspeed,
      std::min(Direct_Abs(hspeed), Direct_Abs(Var(self, iv::hspeedmax))) * Direct_Sign(hspeed));
  VD_LINE(8);
  Set(self, bv::vspeed, std::min(Get(self, bv::vspeed), Var(self, iv::spd_fall)));
  return result;
}
