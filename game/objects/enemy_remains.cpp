// What is left of a beaten enemy; none of it takes part in play. The
// squashed body plays its squash once, lies on its last frame for 90 steps
// and goes in a puff; it slides to a halt on the ground. The knocked-out
// body hops up and falls through the ground for 8 steps, then vanishes in
// smoke where it lands, or below the room; a burnt one is grey and smokes.
// The shell knocked off a shelled walker hops, bounces once, then falls
// through everything towards the viewer.
#include <cmath>
#include <cstdint>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kGrey = 8421504;  // red, green and blue 128

// A puff of the default smoke at (x, y), made by instance_create or
// instance_create_ext, with its image speed.
void EnemyRemainsPuff(CInstance* self, CInstance* other, double x, double y, bool ext) {
  CInstance* puff = nullptr;
  if (ext) {
    puff = Instance_FindById(Real_TruncToInt32(CreateExt(self, other, x, y, obj::obj_smoke)));
  } else {
    puff = Instance_FindById(Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(y), obj::obj_smoke));
  }
  if (puff != nullptr) puff->image_speed = 0.5f;
}

bool BelowRoom(CInstance* self) { return Gt(self->y, BuiltinReal(self, bv::room_height) + 16); }

void CapFall(CInstance* self) {
  if (Gt(self->vspeed, 4)) self->SetVSpeed(4);
}

}  // namespace

// ---- obj_enemystomped

void vdl_Object_obj_enemystomped_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemystomped_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  self->image_speed = 0.25f;
}

// It slides on the ground (where the physics leaves no gravity) to a halt;
// in the air it keeps its speed.
void vdl_Object_obj_enemystomped_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemystomped_Step_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  if (Gone(self)) return;
  VD_LINE(2);
  self->friction = Eq(self->gravity, 0) ? 0.03125f : 0.0f;
}

// Animation End: the last frame stays for 90 steps.
void vdl_Object_obj_enemystomped_Other_7(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemystomped_Other_7");
  VD_LINE(1);
  self->image_speed = 0;
  VD_LINE(2);
  WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, hero::FrameCount(self, other, self->sprite_index) - 0.1);
  VD_LINE(3);
  hero::SetAlarm(self, 0, 90);
}

void vdl_Object_obj_enemystomped_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemystomped_Alarm_0");
  VD_LINE(1);
  EnemyRemainsPuff(self, other, self->x, self->y + 8, true);
  VD_LINE(2);
  DestroySelf(self, other);
}

// ---- obj_enemyfly

void vdl_Object_obj_enemyfly_Create_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_enemyfly_Create_0");
  VD_LINE(1);
  self->SetVSpeed(-3.5f);
  self->gravity = 0.25f;
  self->image_speed = 0;
  SetVar(self, iv::burn, 0);
  SetVar(self, iv::ready, 0);
  hero::SetAlarm(self, 0, 8);
}

void vdl_Object_obj_enemyfly_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_enemyfly_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 1);
}

// Facing against its travel (kept while it travels straight up).
void vdl_Object_obj_enemyfly_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyfly_Step_0");
  VD_LINE(1);
  if (!Eq(self->hspeed, 0)) WriteBuiltin(self, bv::image_xscale, ARRAY_INDEX_WHOLE, -Direct_Sign(self->hspeed));
  VD_LINE(2);
  CapFall(self);
  VD_LINE(3);
  if (Truthy(self, iv::burn)) {
    WriteBuiltin(self, bv::image_blend, ARRAY_INDEX_WHOLE, kGrey);
    if (Eq(std::fmod(fx::GlobalReal(gv::frames), 4.0), 0)) EnemyRemainsPuff(self, other, self->x, self->y, false);
  }
  VD_LINE(4);
  if (BelowRoom(self)) DestroySelf(self, other);
}

// Ground ends it only once it is ready and falling.
void vdl_Object_obj_enemyfly_Collision_49(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyfly_Collision_49");
  VD_LINE(1);
  if (!Truthy(self, iv::ready) || !Gt(self->vspeed, 0) || Gone(self)) return;
  DestroySelf(self, other);
  VD_LINE(2);
  EnemyRemainsPuff(self, other, self->x, self->y, false);
}

// ---- obj_shell_fly

void vdl_Object_obj_shell_fly_Create_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_shell_fly_Create_0");
  VD_LINE(1);
  self->SetVSpeed(-4);
  self->gravity = 0.25f;
  self->image_speed = 0.25f;
  SetVar(self, iv::hit, 0);
  SetVar(self, iv::ready, 0);
  hero::SetAlarm(self, 0, 8);
  SetVar(self, iv::z, 0);
}

void vdl_Object_obj_shell_fly_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_shell_fly_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 1);
}

// At most a pixel per step sideways; after its bounce it comes towards the
// viewer.
void vdl_Object_obj_shell_fly_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_fly_Step_0");
  VD_LINE(1);
  if (Gt(std::fabs(self->hspeed), 1)) self->SetHSpeed(static_cast<float>(Direct_Sign(self->hspeed)));
  VD_LINE(2);
  CapFall(self);
  VD_LINE(3);
  if (Truthy(self, iv::hit)) SetVar(self, iv::z, Var(self, iv::z) + 1);
  VD_LINE(4);
  if (BelowRoom(self)) DestroySelf(self, other);
}

// One bounce, as fast up as it fell, once ready; the ground never stops it
// again.
void vdl_Object_obj_shell_fly_Collision_49(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_shell_fly_Collision_49");
  VD_LINE(1);
  if (!Truthy(self, iv::ready) || Truthy(self, iv::hit) || !Gt(self->vspeed, 0)) return;
  self->SetVSpeed(-self->vspeed);
  SetVar(self, iv::hit, 1);
}

void vdl_Object_obj_shell_fly_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_fly_Draw_0");
  VD_LINE(1);
  SValue a[10] = {Num(self->sprite_index),  Num(self->image_index), Num(self->x),           Num(self->y),
                  Num(Var(self, iv::z)),    Num(self->image_xscale), Num(self->image_yscale), Num(self->image_angle),
                  Num(self->image_blend),   Num(self->image_alpha)};
  Value result;
  CallScript(code::draw_sprite_3d_ext, self, other, result.get(),
             {&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9]});
}
