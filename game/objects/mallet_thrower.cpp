// The hammer thrower and its hammer. The thrower stands where it is put,
// faces the hero in any form, throws a hammer every one to one and a half
// seconds and jumps every four: up through the block tier 40 pixels above
// it, down through the block under its feet, or a hop in place. It falls
// and lands as a walker (without the ceiling test) and comes down softly.
// The hammer flies a gravity arc toward the hero, spins, leaves a green
// after-image every sixth step and is gone once off the view to a side or
// below; it hurts the hero through the hurt line it inherits.
#include <cmath>
#include <cstdint>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kTrailBlend = 116 + 177 * 256 + 32 * 65536;  // make_colour_rgb(116, 177, 32)

void SetBuiltin(CInstance* self, int32_t position, double number) {
  WriteBuiltin(self, position, ARRAY_INDEX_WHOLE, number);
}

double Frames(CInstance* self) { return BuiltinReal(self, bv::image_number); }

// The line across the box at a height meets an object.
bool LineMeets(CInstance* self, CInstance* other, double y, int32_t object) {
  const SBoundingBox b = Box(self);
  return Hits(self, other, b.left, y, b.right, y, object, Mode::Box);
}

// Floor or slope under the feet within the fall of this step and one pixel.
bool Underfoot(CInstance* self, CInstance* other, double reach) {
  const SBoundingBox b = Box(self);
  const double bottom = b.bottom + reach;
  return Hits(self, other, b.left, b.bottom, b.right, bottom, obj::obj_semisolid, Mode::Box) ||
         Hits(self, other, b.left, b.bottom, b.right, bottom, obj::obj_slopeparent, Mode::Box);
}

double Choose2(double a, double b) {
  SValue v[2] = {Num(a), Num(b)};
  SValue* pointers[2] = {&v[0], &v[1]};
  Value picked;
  Direct_Choose(picked.get(), 2, pointers);
  return picked.Real();
}

// Stands on a slow landing, bounces back at half speed on a fast one.
void Land(CInstance* self, CInstance*) {
  if (!Gt(self->vspeed, 0)) return;
  if (Ge(self->vspeed, 1)) {
    self->SetVSpeed(static_cast<float>(self->vspeed * -0.5));
  } else {
    self->SetVSpeed(0);
    self->SetPosition(self->x, std::ceil(self->y));
  }
}

void Hammer(double x, double y, double hspeed) {
  CInstance* hammer = Instance_FindById(
      Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(y), obj::obj_hammer));
  if (hammer != nullptr) hammer->SetHSpeed(static_cast<float>(hspeed));
}

}  // namespace

// ---- obj_malletkin

void vdl_Object_obj_malletkin_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_malletkin_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  self->image_speed = 0.25f;
  SetVar(self, iv::stomp_object, obj::obj_enemyfly);
  SetVar(self, iv::death_sprite, spr::spr_malletkin_dead);
  SetVar(self, iv::stomped_sprite, self->sprite_index);
  VD_LINE(3);
  self->SetHSpeed(0);
  SetBuiltin(self, bv::image_xscale, -1);
  SetVar(self, iv::through_solid, 0);
  SetVar(self, iv::throw_, 0);
  SetBuiltin(self, bv::image_index, Frames(self) - 1);
  hero::SetAlarm(self, 0, 30);
  hero::SetAlarm(self, 1, 150);
}

void vdl_Object_obj_malletkin_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_malletkin_Step_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  if (Gone(self)) return;
  VD_LINE(2);
  const bool right =
      Exists(self, other, obj::obj_playerparent) && Ge(TargetBuiltin(obj::obj_playerparent, bv::x), self->x);
  SetBuiltin(self, bv::image_xscale, right ? 1 : -1);
  VD_LINE(3);
  if (Gt(self->vspeed, 0.5) && !Truthy(self, iv::through_solid) && Underfoot(self, other, self->vspeed + 4))
    self->SetVSpeed(0.5f);
}

// The walker's vertical step without the ceiling test; nothing at all while
// a jump passes through blocks.
void vdl_Object_obj_malletkin_Other_14(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_malletkin_Other_14");
  VD_LINE(1);
  if (Truthy(self, iv::through_solid)) return;
  VD_LINE(2);
  VerticalStep(self, other, &Land, false);
}

// A throw starts.
void vdl_Object_obj_malletkin_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_malletkin_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::throw_, 1);
  SetBuiltin(self, bv::image_index, 0);
  hero::SetAlarm(self, 0, 60 + Direct_Random(30));
}

// A jump: up through the tier above, down through the block below (either
// at random when both are there), or a hop.
void vdl_Object_obj_malletkin_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_malletkin_Alarm_1");
  VD_LINE(1);
  const SBoundingBox b = Box(self);
  const bool above = LineMeets(self, other, b.top - 40, obj::obj_blockparent);
  const bool below = LineMeets(self, other, b.bottom + 8, obj::obj_blockparent);
  VD_LINE(2);
  bool high = above && !below;
  if (above && below) high = Eq(Choose2(0, 1), 1);
  if (above || below) {
    self->SetVSpeed(high ? -6.0f : -2.5f);
    SetVar(self, iv::through_solid, 1);
    hero::SetAlarm(self, 2, 32);
  } else {
    self->SetVSpeed(-2.5f);
  }
  VD_LINE(3);
  self->SetPosition(self->x, self->y - 1);
  self->gravity = 0.25f;
  SetBuiltin(self, bv::image_index, 0);
  hero::SetAlarm(self, 1, 240);
}

// The pass-through is over.
void vdl_Object_obj_malletkin_Alarm_2(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_malletkin_Alarm_2");
  VD_LINE(1);
  SetVar(self, iv::through_solid, 0);
}

// The pose by ground and throw; a hammer leaves at the throw's middle
// frame (5 on the ground, 1 in the air).
void vdl_Object_obj_malletkin_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_malletkin_Step_2");
  VD_LINE(1);
  const bool ground = Underfoot(self, other, self->vspeed + 1);
  const bool throwing = Truthy(self, iv::throw_);
  VD_LINE(2);
  if (throwing) {
    self->SetSpriteIndex(ground ? spr::spr_malletkin_throw : spr::spr_malletkin_throw_air);
    const double n = Frames(self);
    if (Eq(self->image_index, n / 2 - 1)) UserEvent(self, other, 15);
    if (Gone(self)) return;
    if (Ge(self->image_index, n - 1)) {
      SetVar(self, iv::throw_, 0);
      self->SetSpriteIndex(spr::spr_malletkin);
      SetBuiltin(self, bv::image_index, ground ? Frames(self) - 1 : 2);
    }
  } else {
    VD_LINE(3);
    self->SetSpriteIndex(spr::spr_malletkin);
    const double hold = ground ? Frames(self) - 1 : 2;
    if (Ge(self->image_index, hold)) SetBuiltin(self, bv::image_index, hold);
  }
}

// One hammer toward the hero in any form (none when level with it); left
// when there is no hero.
void vdl_Object_obj_malletkin_Other_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_malletkin_Other_25");
  VD_LINE(1);
  if (Exists(self, other, obj::obj_playerparent)) {
    const double r = Direct_Random(1);
    const double hx = TargetBuiltin(obj::obj_playerparent, bv::x);
    if (Gt(hx, self->x)) {
      Hammer(self->x - 5, self->y - 8, 0.5 + r);
    } else if (Lt(hx, self->x)) {
      Hammer(self->x + 5, self->y - 8, -0.5 - r);
    }
    return;
  }
  VD_LINE(2);
  Hammer(self->x + 5, self->y - 8, -1);
}

// ---- obj_hammer

void vdl_Object_obj_hammer_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_hammer_Create_0");
  VD_LINE(1);
  self->SetVSpeed(-4);
  self->gravity = 0.125f;
  hero::PlaySound(self, other, "hammer");
}

void vdl_Object_obj_hammer_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_hammer_Step_0");
  VD_LINE(1);
  const double facing = Direct_Sign(self->hspeed);
  SetBuiltin(self, bv::image_xscale, facing);
  VD_LINE(2);
  const double frames = fx::GlobalReal(gv::frames);
  if (Eq(std::floor(frames / 6), frames / 6)) {
    const double trail = CreateExt(self, other, self->x, self->y, obj::obj_trail);
    const double sprite = self->sprite_index, frame = self->image_index, xs = self->image_xscale,
                 ys = self->image_yscale, alpha = self->image_alpha, angle = self->image_angle;
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, Real_TruncToInt32(trail), [&] {
      s->SetSpriteIndex(Real_TruncToInt32(sprite));
      SetBuiltin(s, bv::image_index, frame);
      SetBuiltin(s, bv::image_xscale, xs);
      SetBuiltin(s, bv::image_yscale, ys);
      SetBuiltin(s, bv::image_alpha, alpha);
      SetBuiltin(s, bv::image_angle, angle);
      SetBuiltin(s, bv::image_blend, kTrailBlend);
    });
  }
  VD_LINE(3);
  SetBuiltin(self, bv::image_angle, self->image_angle - facing * 10);
  VD_LINE(4);
  if (Gt(self->vspeed, 5)) {
    self->SetVSpeed(5);
    self->gravity = 0;
  }
  VD_LINE(5);
  const double vx = BuiltinReal(self, bv::view_xview, 0), vy = BuiltinReal(self, bv::view_yview, 0);
  const double vw = BuiltinReal(self, bv::view_wview, 0), vh = BuiltinReal(self, bv::view_hview, 0);
  if (Lt(self->x, vx - 32) || Gt(self->x, vx + vw + 32) || Gt(self->y, vy + vh + 32)) DestroySelf(self, other);
}
