// The ceiling beetle: walks upside down along a ceiling, turns at walls and
// end markers, hurts on touch through the hurt line it inherits, and drops
// as a kicked shell once the hero in any form comes within 48 pixels from
// the left or is anywhere to its right (at once when there is no hero: an
// unknown position compares as beyond it).
#include <cstdint>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {

void CeilingBeetleSetBuiltin(CInstance* self, int32_t position, double number) {
  WriteBuiltin(self, position, ARRAY_INDEX_WHOLE, number);
}

// Backs off four steps' worth of its walk and turns.
void CeilingBeetleTurn(CInstance* self) {
  self->SetPosition(static_cast<float>(self->x - self->hspeed * 4), self->y);
  self->SetHSpeed(-self->hspeed);
  CeilingBeetleSetBuiltin(self, bv::image_xscale, -self->image_xscale);
}

}  // namespace

void vdl_Object_obj_drumblybeetle_ceiling_Create_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_drumblybeetle_ceiling_Create_0");
  VD_LINE(1);
  CeilingBeetleSetBuiltin(self, bv::image_xscale, -1);
  CeilingBeetleSetBuiltin(self, bv::image_yscale, -1);
  self->SetHSpeed(-0.5f);
  self->image_speed = 0.25f;
}

void vdl_Object_obj_drumblybeetle_ceiling_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_drumblybeetle_ceiling_Step_0");
  VD_LINE(1);
  const bool near = !Exists(self, other, obj::obj_playerparent) ||
                    Ge(TargetBuiltin(obj::obj_playerparent, bv::x), self->x - 48);
  if (!near) return;
  VD_LINE(2);
  const double x = self->x, y = self->y;
  DestroySelf(self, other);
  hero::PlaySound(self, other, "kick");
  VD_LINE(3);
  const double shell = CreateExt(self, other, x, y - 8, obj::obj_shell_move);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Real_TruncToInt32(shell), [&] {
    s->SetSpriteIndex(spr::spr_shell_drumbly_reversed);
    s->SetHSpeed(0);
  });
}

void vdl_Object_obj_drumblybeetle_ceiling_Collision_276(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_drumblybeetle_ceiling_Collision_276");
  VD_LINE(1);
  CeilingBeetleTurn(self);
}

void vdl_Object_obj_drumblybeetle_ceiling_Collision_50(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_drumblybeetle_ceiling_Collision_50");
  VD_LINE(1);
  CeilingBeetleTurn(self);
}
