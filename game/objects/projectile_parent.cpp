// The projectile parent: the hero's projectiles fall under the physics
// parent's rules without its water handling, hop along the ground, and
// vanish in a puff of smoke at a wall, inside a solid or after 150 steps.
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr int32_t kLifetime = 150;

}  // namespace

void vdl_Object_obj_projectileparent_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_projectileparent_Create_0");
  VD_LINE(1);
  self->image_speed = 0.25f;
  SetVar(self, iv::bouncyness, 0);
  self->SetAlarm(1, kLifetime);
  VD_LINE(2);
  fx::CallReal(self, other, fn::event_inherited, {});
}

// The lifetime is over.
void vdl_Object_obj_projectileparent_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_projectileparent_Alarm_1");
  VD_LINE(1);
  UserEvent(self, other, 0);
}

void vdl_Object_obj_projectileparent_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_projectileparent_Step_0");
  VD_LINE(1);
  UserEvent(self, other, 3);
  if (Gone(self)) return;
  VD_LINE(2);
  UserEvent(self, other, 4);
  if (Gone(self)) return;
  // A solid inside the box, shrunk by 4 at the sides and the top and by 1
  // at the bottom.
  VD_LINE(3);
  const SBoundingBox b = Box(self);
  if (Hits(self, other, b.left + 4, b.top + 4, b.right - 4, b.bottom - 1, obj::obj_solid, Mode::Precise, true))
    UserEvent(self, other, 0);
}

// ue_vanish: the sound, a puff of smoke, gone.
void vdl_Object_obj_projectileparent_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_projectileparent_Other_10");
  VD_LINE(1);
  Value name("bump");
  Value played;
  CallScript(code::play_sound, self, other, played.get(), {name.get()});
  VD_LINE(2);
  CreateExt(self, other, self->x - 8.0, self->y - 8.0, obj::obj_smoke);
  VD_LINE(3);
  DestroySelf(self, other);
}

// ue_wall_hit: the physics parent's wall strips against solids only; a hit
// makes the projectile vanish.
void vdl_Object_obj_projectileparent_Other_13(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_projectileparent_Other_13");
  VD_LINE(1);
  const double hs = self->hspeed;
  const SBoundingBox b = Box(self);
  if (Lt(hs, 0) && Hits(self, other, b.left - hs, b.top + 4, b.left, b.bottom - 1, obj::obj_solid, Mode::Precise)) {
    UserEvent(self, other, 0);
  } else if (Gt(hs, 0) &&
             Hits(self, other, b.right, b.top + 4, b.right + hs, b.bottom - 1, obj::obj_solid, Mode::Precise)) {
    UserEvent(self, other, 0);
  }
}

// ue_vertical_step: the physics parent's, then a hop off ground within
// 1 + vspeed below the feet.
void vdl_Object_obj_projectileparent_Other_14(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_projectileparent_Other_14");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  const SBoundingBox b = Box(self);
  const double reach = b.bottom + 1 + self->vspeed;
  if (Hits(self, other, b.left, b.bottom, b.right, reach, obj::obj_semisolid, Mode::Box) ||
      Hits(self, other, b.left, b.bottom, b.right, reach, obj::obj_slopeparent, Mode::Precise))
    self->SetVSpeed(static_cast<float>(self->vspeed - (Var(self, iv::bouncyness) + 2)));
}
