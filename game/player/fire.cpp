// The fire flower and the hero's fireballs. The flower only hops, and gives
// the fire power with a palette flash however often it is taken. A fireball
// leaves a cinder every 2 steps, turns back at walls, bounces along the
// ground (its parent's vertical step) and ends after its life, inside a
// solid or on an enemy.
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

void vdl_Object_obj_emberbloom_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_emberbloom_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  self->image_speed = 0.125f;
}

void vdl_Object_obj_emberbloom_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_emberbloom_Collision_25");
  VD_LINE(1);
  {
    Value name("powerup"), played;
    CallScript(code::play_sound, self, other, played.get(), {name.get()});
  }
  VD_LINE(2);
  const double score = CreateExt(self, other, self->x + 8.0, self->y + 8.0, obj::obj_score);
  if (CInstance* popup = Instance_FindById(Real_TruncToInt32(score))) {
    CInstance* opener = self;
    fx::CallReal(popup, opener, fn::event_user, {Num(5)});
  }
  VD_LINE(3);
  fx::ScriptReal(code::ring_effect, self, other, {self->x, self->y, 2, 0.125});
  VD_LINE(4);
  if (!Eq(Value_ToReal(GlobalSlot(gv::powerup)), 2)) AssignReal(GlobalSlot(gv::powerup), 2);
  VD_LINE(5);
  SetTargetVar(obj::obj_player, iv::flash, 6);
  VD_LINE(6);
  DestroySelf(self, other);
}

void vdl_Object_obj_fireball_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_fireball_Create_0");
  VD_LINE(1);
  self->SetAlarm(0, 2);
  VD_LINE(2);
  fx::CallReal(self, other, fn::event_inherited, {});
}

// A cinder just behind the other smoke, and the next in 2 steps.
void vdl_Object_obj_fireball_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_fireball_Alarm_0");
  VD_LINE(1);
  const double cinder = CreateExt(self, other, self->x, self->y, obj::obj_smoke);
  if (CInstance* puff = Instance_FindById(Real_TruncToInt32(cinder))) {
    puff->SetSpriteIndex(spr::spr_cinder);
    WriteBuiltin(puff, bv::depth, ARRAY_INDEX_WHOLE, puff->depth + 1.0);
  }
  VD_LINE(3);
  self->SetAlarm(0, 2);
}

// The strip ahead on the side it moves to (for a left-moving ball the strip
// lies inside its own box) meets a solid: it turns.
void vdl_Object_obj_fireball_Other_13(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_fireball_Other_13");
  VD_LINE(1);
  const double hs = self->hspeed;
  const SBoundingBox b = Box(self);
  if (Lt(hs, 0)) {
    if (Hits(self, other, b.left - hs, b.top + 4, b.left, b.bottom - 1, obj::obj_solid, Mode::Precise))
      self->SetHSpeed(static_cast<float>(-hs));
  } else if (Gt(hs, 0)) {
    if (Hits(self, other, b.right, b.top + 4, b.right + hs, b.bottom - 1, obj::obj_solid, Mode::Precise))
      self->SetHSpeed(static_cast<float>(-hs));
  }
}
