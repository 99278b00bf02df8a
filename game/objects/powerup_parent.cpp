// The power-up parent: power-ups pop out of their block with a hop, move as
// physics objects, and are knocked about by a block rising under them and by
// the hero's spin attack.
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

double CentreX(CInstance* instance) {
  const SBoundingBox b = Box(instance);
  return (b.left + b.right) / 2.0;
}

// Off the striker sideways: the way the hero faces when the power-up stands
// still, else away from the striker's centre; exactly centred keeps hspeed.
void KnockSideways(CInstance* self, CInstance* striker, bool swimming) {
  const double factor = swimming ? 0.5 : 1.0;
  if (Eq(self->hspeed, 0)) {
    self->SetHSpeed(static_cast<float>(Direct_Sign(TargetBuiltin(obj::obj_player, bv::image_xscale)) * factor));
    return;
  }
  const double mine = CentreX(self), theirs = CentreX(striker);
  if (Gt(mine, theirs)) {
    self->SetHSpeed(static_cast<float>(factor));
  } else if (Lt(mine, theirs)) {
    self->SetHSpeed(static_cast<float>(-factor));
  }
}

void Knock(CInstance* self, CInstance* striker, double up) {
  const bool swimming = Truthy(self, iv::swimming);
  self->SetVSpeed(static_cast<float>(swimming ? -1.25 : up));
  // The emberbloom only hops.
  if (self->sprite_index == spr::spr_emberbloom) return;
  KnockSideways(self, striker, swimming);
}

}  // namespace

void vdl_Object_obj_powerupparent_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_powerupparent_Create_0");
  VD_LINE(1);
  self->image_speed = 0.25f;
  VD_LINE(2);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(3);
  self->SetVSpeed(-2);
}

// A block rising in a bump kicks the power-up up and away.
void vdl_Object_obj_powerupparent_Collision_261(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_powerupparent_Collision_261");
  VD_LINE(1);
  if (other == nullptr || !Lt(other->vspeed, 0)) return;
  VD_LINE(2);
  Knock(self, other, -4);
}

// The spin attack does the same, harder; the invincibility item ignores it.
void vdl_Object_obj_powerupparent_Collision_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_powerupparent_Collision_1");
  VD_LINE(1);
  if (other == nullptr || self->sprite_index == spr::spr_glimmerkin) return;
  VD_LINE(2);
  Knock(self, other, -5);
}
