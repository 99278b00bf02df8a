// The platform parent: after the motion stage, a hero standing on a moving
// platform is put on its top and carried by its horizontal move, unless a
// solid touches the hero's side in the direction of the move.
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

void vdl_Object_obj_platformparent_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platformparent_Step_2");
  VD_LINE(1);
  const SBoundingBox b = Box(self);
  constexpr int32_t hero = obj::obj_player;
  // The hero's fields are read from the first hero and written to every one.
  if (!Hits(self, other, b.left, b.top - 5, b.right, b.top + 4, hero, Mode::Box)) return;
  if (!Ge(TargetBuiltin(hero, bv::vspeed), 0)) return;
  if (!Lt(TargetBuiltin(hero, bv::y), b.top - 11)) return;
  if (!Lt(TargetVar(hero, iv::state), 2)) return;
  VD_LINE(2);
  SetTargetBuiltin(hero, bv::y, b.top - 15);
  VD_LINE(3);
  CarryHeroSideways(self, other);
}

void game::ob::CarryHeroSideways(CInstance* self, CInstance* other) {
  constexpr int32_t hero = obj::obj_player;
  const double dx = self->x - self->xprevious;
  const double left = TargetBuiltin(hero, bv::bbox_left), right = TargetBuiltin(hero, bv::bbox_right);
  const double top = TargetBuiltin(hero, bv::bbox_top), bottom = TargetBuiltin(hero, bv::bbox_bottom);
  if (Gt(dx, 0) && !Hits(self, other, right, top + 4, right + 1, bottom - 1, obj::obj_solid, Mode::Box, true)) {
    SetTargetBuiltin(hero, bv::x, TargetBuiltin(hero, bv::x) + dx);
  } else if (Lt(dx, 0) && !Hits(self, other, left - 1, top + 4, left, bottom - 1, obj::obj_solid, Mode::Box, true)) {
    SetTargetBuiltin(hero, bv::x, TargetBuiltin(hero, bv::x) + dx);
  }
}
