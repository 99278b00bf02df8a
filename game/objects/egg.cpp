// The companion's egg and its hatching. An item block's egg code throws the
// egg up; from the top of its rise (the first step its vertical speed is 0)
// it cracks, bursts into four shards with a puff, and then hatches, or pays
// out an extra life while a creature of any form lives in the room. The
// hatch plays its animation once and leaves a waiting creature in the
// egg's colour.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kEggWhite = 16777215;
constexpr int kStage = 16;

void EggInherited(CInstance* self, CInstance* other) { fx::CallReal(self, other, fn::event_inherited, {}); }

void DrawBelow(CInstance* self, CInstance* other) {
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {Num(self->sprite_index), Num(self->image_index), Num(self->x), Num(self->y + 1), Num(1), Num(1),
                Num(0), Num(kEggWhite), Num(1)});
}

// The shards of the burst: frame and direction, all at 6 pixels a step.
struct Shard {
  double frame, direction;
};
constexpr Shard kShards[] = {{3, 45}, {1, 60}, {0, 120}, {2, 135}};

}  // namespace

void vdl_Object_obj_egg_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_egg_Create_0");
  VD_LINE(1);
  SetVar(self, iv::colour, 0);
  self->image_speed = 0;
  self->image_index = 0;
  VD_LINE(2);
  self->SetVSpeed(-3);
  self->gravity = 0.25f;
  SetVar(self, iv::ready, 0);
  VD_LINE(3);
  EggInherited(self, other);
}

// The countdown starts at the top of the rise, or at a ceiling.
void vdl_Object_obj_egg_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_egg_Step_0");
  VD_LINE(1);
  EggInherited(self, other);
  if (Gone(self)) return;
  VD_LINE(2);
  if (!Truthy(self, iv::ready) && Eq(self->vspeed, 0)) {
    SetVar(self, iv::ready, 1);
    self->SetAlarm(0, kStage);
  }
}

// The crack.
void vdl_Object_obj_egg_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_egg_Alarm_0");
  VD_LINE(1);
  gd::PlaySound(self, other, "hatch");
  self->image_index = 1;
  WriteBuiltin(self, bv::depth, ARRAY_INDEX_WHOLE, -2);
  self->SetAlarm(1, kStage);
}

// The burst: four shards flying up from the egg's centre and a puff; the
// egg itself no longer shows.
void vdl_Object_obj_egg_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_egg_Alarm_1");
  VD_LINE(1);
  for (const Shard& shard : kShards) {
    const double id = CreateExt(self, other, self->x + 8, self->y + 8, obj::obj_shard);
    SetVar(self, iv::ID, id);
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, Real_TruncToInt32(id), [&] {
      s->image_speed = 0;
      s->image_index = static_cast<float>(shard.frame);
      s->SetDirection(static_cast<float>(shard.direction));  // motion_set(direction, 6)
      s->SetSpeed(6);
      s->SetSpriteIndex(spr::spr_draxle_egg_shard);
    });
  }
  VD_LINE(2);
  WriteBuiltin(self, bv::visible, ARRAY_INDEX_WHOLE, 0);
  self->SetAlarm(2, kStage);
  CreateExt(self, other, self->x, self->y, obj::obj_smoke);
}

// A creature of any form alive in the room: an extra life; none: the hatch
// at the egg's centre in its colour.
void vdl_Object_obj_egg_Alarm_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_egg_Alarm_2");
  VD_LINE(1);
  bool creature = false;
  for (int32_t form : {obj::obj_draxle, obj::obj_draxle_abandon, obj::obj_draxle_runaway})
    if (!creature) creature = Direct_InstanceNumber(self, other, form) > 0;
  VD_LINE(2);
  if (!creature) {
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, Real_TruncToInt32(CreateExt(self, other, self->x + 8, self->y, obj::obj_hatch)),
         [&] { Assign(Slot(s, iv::colour), Slot(self, iv::colour)); });
  } else {
    VD_LINE(3);
    CreateExt(self, other, self->x, self->y, obj::obj_1up);
  }
  VD_LINE(4);
  DestroySelf(self, other);
}

void vdl_Object_obj_egg_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_egg_Draw_0");
  VD_LINE(1);
  DrawBelow(self, other);
}

// ----------------------------------------------------------------- hatch

void vdl_Object_obj_hatch_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_hatch_Create_0");
  VD_LINE(1);
  SetVar(self, iv::colour, 0);
  gd::PlaySound(self, other, "draxle", 0);
  self->image_speed = 0.15f;
  WriteBuiltin(self, bv::visible, ARRAY_INDEX_WHOLE, 1);
}

// Out of the shell: a waiting creature in the egg's colour.
void vdl_Object_obj_hatch_Other_7(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_hatch_Other_7");
  VD_LINE(1);
  {
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, Real_TruncToInt32(CreateExt(self, other, self->x, self->y, obj::obj_draxle_abandon)),
         [&] { Assign(Slot(s, iv::colour), Slot(self, iv::colour)); });
  }
  VD_LINE(2);
  DestroySelf(self, other);
}

void vdl_Object_obj_hatch_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_hatch_Destroy_0");
  CInstance* s = self;
  CInstance* o = other;
  VD_LINE(1);
  With(s, o, obj::obj_player, [&] { WriteBuiltin(s, bv::visible, ARRAY_INDEX_WHOLE, 1); });
  VD_LINE(2);
  if (Eq(fx::GlobalReal(gv::draxle), 1))
    With(s, o, obj::obj_draxle, [&] { WriteBuiltin(s, bv::visible, ARRAY_INDEX_WHOLE, 1); });
}

void vdl_Object_obj_hatch_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_hatch_Draw_0");
  VD_LINE(1);
  DrawBelow(self, other);
}
