// The block parent: every block that can be hit stands on a solid of its
// own, animates with the global step counter and, after a hitter has bumped
// it (ready, vspeed and alarm 0 set, then User Event 0 raised), comes back to
// its start position by itself, drawn squashed and stretched meanwhile.
#include <cmath>

#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

void vdl_Object_obj_blockparent_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockparent_Create_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 0);
  VD_LINE(2);
  SetVar(self, iv::mysolid, CreateExt(self, other, self->x, self->y, obj::obj_solid));
  VD_LINE(3);
  SetVar(self, iv::bumpsprite, self->sprite_index);
  SetVar(self, iv::bumpnumber, 0);
}

// The solid goes with the block.
void vdl_Object_obj_blockparent_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockparent_Destroy_0");
  VD_LINE(1);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Value_ToInt32(Slot(self, iv::mysolid)), [&] { DestroySelf(s, o); });
}

// Every block shows the frame of the global counter; a displaced block is
// drawn in front of those at rest.
void vdl_Object_obj_blockparent_Step_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_blockparent_Step_1");
  VD_LINE(1);
  self->image_index = static_cast<float>(self->image_speed * fx::GlobalReal(gv::frames));
  VD_LINE(2);
  WriteBuiltin(self, bv::depth, ARRAY_INDEX_WHOLE, Eq(self->y, self->ystart) ? -1 : -2);
}

// A block moving up throws the hero touching it upwards.
void vdl_Object_obj_blockparent_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockparent_Collision_25");
  VD_LINE(1);
  if (Lt(self->vspeed, 0) && other != nullptr) other->SetVSpeed(-2);
}

// The way back: the remaining distance in exactly 8 steps.
void vdl_Object_obj_blockparent_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_blockparent_Alarm_0");
  VD_LINE(1);
  self->SetVSpeed(static_cast<float>((self->ystart - self->y) / 8.0));
  VD_LINE(2);
  self->SetAlarm(1, 8);
}

// At rest again, exactly at the start position, and ready to be hit.
void vdl_Object_obj_blockparent_Alarm_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_blockparent_Alarm_1");
  VD_LINE(1);
  self->SetVSpeed(0);
  self->SetPosition(self->x, self->ystart);
  SetVar(self, iv::ready, 0);
}

// At rest the animated sprite; during a bump the bump sprite scaled by
// 1 + d / 32 for a displacement d: while raised it grows upwards from its
// bottom edge, while pressed down downwards from the start position.
void vdl_Object_obj_blockparent_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockparent_Draw_0");
  VD_LINE(1);
  if (Eq(self->vspeed, 0)) {
    fx::CallReal(self, other, fn::draw_sprite,
                 {Num(self->sprite_index), Num(self->image_index), Num(self->x), Num(self->y)});
    return;
  }
  VD_LINE(2);
  const SValue sprite = *Slot(self, iv::bumpsprite);
  const double width = fx::CallReal(self, other, fn::sprite_get_width, {sprite});
  const double height = fx::CallReal(self, other, fn::sprite_get_height, {sprite});
  const double d = std::fabs(self->ystart - self->y);
  const double s = 1 + d * 0.03125;
  const double x = self->x - (width / 2) * d / 32;
  const double y = Le(self->y, self->ystart) ? self->y - height * (self->ystart - self->y) / 32 : self->ystart;
  VD_LINE(3);
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {sprite, *Slot(self, iv::bumpnumber), Num(x), Num(y), Num(s), Num(s), Num(0), Num(16777215), Num(1)});
}
