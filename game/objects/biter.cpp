// The stationary biter: shows the look of what it is fixed to (a floor, a
// ceiling, a wall on its right or on its left, in that order; the upright
// look when free), puts a solid block in its own square so that it blocks
// like terrain, and hurts the hero who touches it or stands on it, every
// step, with none of the hurt line's exceptions.
#include <cstdint>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {

bool Meets(CInstance* self, CInstance* other, double x, double y, int32_t object) {
  return fx::CallReal(self, other, fn::place_meeting, {Num(x), Num(y), Num(object)}) > 0.5;
}

}  // namespace

void vdl_Object_obj_gnashwort_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_gnashwort_Create_0");
  VD_LINE(1);
  self->image_speed = 0.125f;
  VD_LINE(2);
  const double x = self->x, y = self->y;
  if (!Meets(self, other, x, y + 1, obj::obj_semisolid)) {
    int32_t look = -1;
    if (Meets(self, other, x, y - 1, obj::obj_solid)) {
      look = spr::spr_gnashwort_bottom;
    } else if (Meets(self, other, x + 1, y, obj::obj_solid)) {
      look = spr::spr_gnashwort_left;
    } else if (Meets(self, other, x - 1, y, obj::obj_solid)) {
      look = spr::spr_gnashwort_right;
    }
    if (look >= 0) {
      self->SetSpriteIndex(look);
      SetVar(self, iv::prevsprite, self->sprite_index);
    }
  } else {
    VD_LINE(3);
    SetVar(self, iv::prevsprite, self->sprite_index);
  }
  // Made after the tests, so the biter does not see its own block.
  VD_LINE(4);
  SetVar(self, iv::mysolid, CreateExt(self, other, x, y, obj::obj_solid));
}

// A box grown by a pixel on every side finds a hero standing on the block
// or pressing against it.
void vdl_Object_obj_gnashwort_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_gnashwort_Step_0");
  VD_LINE(1);
  if (!Exists(self, other, obj::obj_player)) return;
  const SBoundingBox b = Box(self);
  if (Hits(self, other, b.left - 1, b.top - 1, b.right + 1, b.bottom + 1, obj::obj_player, Mode::Box))
    hero::Run(code::player_damage, self, other);
}
