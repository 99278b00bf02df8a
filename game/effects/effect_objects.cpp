// The small effect objects that other objects create and forget: the
// after-image trail, the rising and the tide-carried bubble, the lava
// cinder, and the three pseudo-3-D particles (shard, leaf, rain drop). None
// of them acts on the game; each moves, draws itself and removes itself.
#include <cmath>

#include "builtins/direct_calls.h"
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kEffectObjectsWhite = 16777215;

double Sign(double x) { return Direct_Sign(x); }

// min(v + 0.0625, 1): the growth of the scales.
double EffectObjectsGrow(double v) { return std::fmin(v + 0.0625, 1.0); }

void SetDepth(CInstance* self, double depth) { WriteBuiltin(self, bv::depth, ARRAY_INDEX_WHOLE, depth); }

double RoomHeight(CInstance* self) { return BuiltinReal(self, bv::room_height); }

// The particles' one drawing call: the frame at the instance's z, with its
// own scale, angle, blend and alpha.
void Draw3d(CInstance* self, CInstance* other) {
  SValue a[10] = {Num(self->sprite_index), Num(self->image_index),  Num(self->x),
                  Num(self->y),            Num(Var(self, iv::z)),   Num(self->image_xscale),
                  Num(self->image_yscale), Num(self->image_angle),  Num(static_cast<double>(self->image_blend)),
                  Num(self->image_alpha)};
  Value result;
  CallScript(code::draw_sprite_3d_ext, self, other, result.get(),
             {&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9]});
}

// path_start(path, speed, end action 2 (continue from the end), not
// absolute): the path's shape from where the instance stands.
void StartPath(CInstance* self, CInstance* other, int32_t path, double speed) {
  fx::CallReal(self, other, fn::path_start, {Num(path), Num(speed), Num(2), Num(0)});
}

bool Meets(CInstance* self, CInstance* other, double x, double y, int32_t object) {
  return fx::CallReal(self, other, fn::place_meeting, {Num(x), Num(y), Num(object)}) > 0.5;
}

}  // namespace

// ------------------------------------------------------------------ trail

// The copied frame stays; twelve steps to live.
void vdl_Object_obj_trail_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_trail_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  VD_LINE(2);
  SetVar(self, iv::fakealpha, 12);
}

// Twelve steps count the life down, the thirteenth removes the trail; the
// alpha fades by 1/32 on every one of them.
void vdl_Object_obj_trail_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_trail_Step_0");
  VD_LINE(1);
  if (!Truthy(self, iv::fakealpha)) {
    DestroySelf(self, other);
  } else {
    SetVar(self, iv::fakealpha, Var(self, iv::fakealpha) - 1);
  }
  VD_LINE(2);
  self->image_alpha = static_cast<float>(self->image_alpha - 0.03125);
}

// A flat glow in the blend colour at a sixth of the alpha, then the same
// shape added on top in that colour a quarter toward white at half the
// alpha. A thunder flash owns the fog while it shows: then nothing.
void vdl_Object_obj_trail_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_trail_Draw_0");
  VD_LINE(1);
  if (Direct_InstanceExists(self, other, obj::obj_rain) && Gt(TargetVar(obj::obj_rain, iv::thunder), 0)) return;
  const double blend = static_cast<double>(self->image_blend);
  VD_LINE(2);
  fx::CallReal(self, other, fn::d3d_set_fog, {Num(1), Num(blend), Num(0), Num(0)});
  auto draw = [&](double alpha) {
    fx::CallReal(self, other, fn::draw_sprite_ext,
                 {Num(self->sprite_index), Num(self->image_index), Num(self->x), Num(self->y), Num(self->image_xscale),
                  Num(self->image_yscale), Num(self->image_angle), Num(blend), Num(alpha)});
  };
  VD_LINE(3);
  draw(self->image_alpha / 6.0);
  VD_LINE(4);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(1)});
  VD_LINE(5);
  const double light = fx::CallReal(self, other, fn::merge_color, {Num(blend), Num(kEffectObjectsWhite), Num(0.25)});
  fx::CallReal(self, other, fn::d3d_set_fog, {Num(1), Num(light), Num(0), Num(0)});
  VD_LINE(6);
  draw(self->image_alpha / 2.0);
  VD_LINE(7);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(0)});
  fx::ScriptReal(code::draw_set_silhouette, self, other, {0});
}

// ---------------------------------------------------------------- bubbles

// Rises along its wobble, and keeps rising past the path's end.
void vdl_Object_obj_bubble_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_bubble_Create_0");
  VD_LINE(1);
  self->image_speed = 0.25f;
  VD_LINE(2);
  StartPath(self, other, pth::pth_bubble, 0.5);
}

// Bursts under a solid, and as soon as the water ends above it.
void vdl_Object_obj_bubble_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_bubble_Step_2");
  VD_LINE(1);
  if (Meets(self, other, self->x, self->y - 1, obj::obj_solid)) {
    DestroySelf(self, other);
  } else if (!Meets(self, other, self->x, self->y - 1, obj::obj_swim)) {
    VD_LINE(2);
    DestroySelf(self, other);
  }
}

// Carried left by the tide at a random path speed.
void vdl_Object_obj_bubble_v_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_bubble_v_Create_0");
  VD_LINE(1);
  self->image_speed = 0.25f;
  VD_LINE(2);
  StartPath(self, other, pth::pth_bubble_ver, Direct_RandomRange(3, 12));
}

// Gone once more than 4 pixels past the view's left edge.
void vdl_Object_obj_bubble_v_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_bubble_v_Step_2");
  VD_LINE(1);
  if (Lt(self->x, BuiltinReal(self, bv::view_xview, 0) - 4)) DestroySelf(self, other);
}

// ----------------------------------------------------------------- cinder

void vdl_Object_obj_cinder_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_cinder_Create_0");
  VD_LINE(1);
  self->image_speed = 0.125f;
  VD_LINE(2);
  self->gravity = 0.25f;
}

// Its three frames played once, or out of the view: gone.
void vdl_Object_obj_cinder_Other_7(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_cinder_Other_7");
  VD_LINE(1);
  DestroySelf(self, other);
}
void vdl_Object_obj_cinder_Other_40(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_cinder_Other_40");
  VD_LINE(1);
  DestroySelf(self, other);
}

// ------------------------------------------------------------------ shard

void vdl_Object_obj_shard_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_shard_Create_0");
  VD_LINE(1);
  self->image_speed = 0.5f;
  self->gravity = 0.25f;
  VD_LINE(2);
  SetVar(self, iv::hit, 0);
  SetVar(self, iv::ready, 0);
  VD_LINE(3);
  self->SetAlarm(0, 8);
  VD_LINE(4);
  SetVar(self, iv::z, 0);
}

// Eight steps old: it may bounce now.
void vdl_Object_obj_shard_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_shard_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 1);
}

// At most one pixel a step sideways and four down (before gravity); after
// its bounce it flies toward the viewer; gone below the room.
void vdl_Object_obj_shard_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shard_Step_0");
  VD_LINE(1);
  if (Gt(std::fabs(self->hspeed), 1)) self->SetHSpeed(static_cast<float>(Sign(self->hspeed)));
  VD_LINE(2);
  if (Gt(self->vspeed, 4)) self->SetVSpeed(4);
  VD_LINE(3);
  if (Truthy(self, iv::hit)) SetVar(self, iv::z, Var(self, iv::z) + 1);
  VD_LINE(4);
  if (Gt(self->y, RoomHeight(self) + 16)) DestroySelf(self, other);
}

// One bounce, at the same speed upward, on the first platform it meets
// falling once it is ready.
void vdl_Object_obj_shard_Collision_49(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_shard_Collision_49");
  VD_LINE(1);
  if (Truthy(self, iv::ready) && !Truthy(self, iv::hit) && Gt(self->vspeed, 0)) {
    VD_LINE(2);
    self->SetVSpeed(-self->vspeed);
    SetVar(self, iv::hit, 1);
  }
}

void vdl_Object_obj_shard_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shard_Draw_0");
  VD_LINE(1);
  Draw3d(self, other);
}

// ------------------------------------------------------------------- leaf

// Starts invisible on a random frame, with a random sway phase and a random
// depth to grow into.
void vdl_Object_obj_leaf_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_leaf_Create_0");
  VD_LINE(1);
  self->image_speed = 0.25f;
  self->gravity = 0.0625f;
  VD_LINE(2);
  self->SetImageXScale(0);
  self->SetImageYScale(0);
  VD_LINE(3);
  SetVar(self, iv::original_x, self->x);
  VD_LINE(4);
  SetVar(self, iv::offset, Direct_Random(1));
  VD_LINE(5);
  SetVar(self, iv::z, 0);
  VD_LINE(6);
  SetVar(self, iv::max_z, Direct_RandomRange(0, 64));
  VD_LINE(7);
  const double frames = fx::CallReal(self, other, fn::sprite_get_number, {Num(self->sprite_index)});
  WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, Direct_Random(frames - 1));
}

// Falls slowly in a sideways sway around a drifting centre, growing to full
// size in 16 steps, its z one step behind its scale.
void vdl_Object_obj_leaf_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_leaf_Step_0");
  VD_LINE(1);
  if (Gt(self->vspeed, 0.375)) self->SetVSpeed(0.375f);
  VD_LINE(2);
  const double h = self->hspeed;
  if (Gt(std::fabs(h), 0)) self->SetHSpeed(static_cast<float>(Sign(h) * (std::fabs(h) - 0.0625)));
  VD_LINE(3);
  SetVar(self, iv::original_x, Var(self, iv::original_x) + Direct_RandomRange(-1, 1));
  VD_LINE(4);
  const double sway = std::sin(fx::GlobalReal(gv::frames) / 16.0 + Var(self, iv::offset)) * 8.0;
  self->SetPosition(static_cast<float>(Var(self, iv::original_x) + sway), self->y);
  VD_LINE(5);
  const double z = Var(self, iv::z);
  SetDepth(self, Lt(z, 0) ? 8 - z / 64 : -32 - z / 64);
  VD_LINE(6);
  SetVar(self, iv::z, self->image_xscale * Var(self, iv::max_z));
  VD_LINE(7);
  self->SetImageXScale(static_cast<float>(EffectObjectsGrow(self->image_xscale)));
  self->SetImageYScale(static_cast<float>(EffectObjectsGrow(self->image_yscale)));
  VD_LINE(8);
  if (Gt(self->y, RoomHeight(self) + 16)) DestroySelf(self, other);
}

void vdl_Object_obj_leaf_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_leaf_Draw_0");
  VD_LINE(1);
  Draw3d(self, other);
}

// -------------------------------------------------------------- rain drop

// Slants down-left; two drops in three in front of the play field, at half
// alpha, the rest behind it, fainter the further back.
void vdl_Object_obj_rain_particle_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_rain_particle_Create_0");
  VD_LINE(1);
  self->SetHSpeed(-1);
  self->SetVSpeed(3);
  VD_LINE(2);
  self->SetImageXScale(0.75f);
  self->SetImageYScale(0.75f);
  VD_LINE(3);
  // Every candidate is drawn before one is picked.
  SValue candidates[3];
  candidates[0] = Num(Direct_RandomRange(32, 128));
  candidates[1] = Num(Direct_RandomRange(32, 128));
  candidates[2] = Num(Direct_RandomRange(-32, -64));
  SValue* pointers[3] = {&candidates[0], &candidates[1], &candidates[2]};
  Value picked;
  Direct_Choose(picked.get(), 3, pointers);
  SetVar(self, iv::z, picked.Real());
  VD_LINE(4);
  const double z = Var(self, iv::z);
  self->image_alpha = static_cast<float>(Ge(z, 0) ? 0.5 : 1 + z / 96);
}

void vdl_Object_obj_rain_particle_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_rain_particle_Step_0");
  VD_LINE(1);
  const double z = Var(self, iv::z);
  SetDepth(self, Gt(z, 0) ? -48 - z / 128 : 48 - z / 128);
  VD_LINE(2);
  if (Gt(self->y, RoomHeight(self) * 1.25)) DestroySelf(self, other);
}

void vdl_Object_obj_rain_particle_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_rain_particle_Draw_0");
  VD_LINE(1);
  Draw3d(self, other);
}
