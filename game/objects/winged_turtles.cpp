// The winged turtles. The hopper walks like a turtle and takes off again in
// the step it would touch down, under a lighter gravity; the flyer hovers
// facing the hero and drifts only where the up and down markers push it.
// A stomp costs either its wings: a plain turtle walks on in its place and
// eight feathers flutter off; a dive, a knock-out or a shot leaves the
// flying remains, also with the feathers.
#include <cstdint>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kDrift = 0.03125;

void WingedTurtlesSetBuiltin(CInstance* self, int32_t position, double number) {
  WriteBuiltin(self, position, ARRAY_INDEX_WHOLE, number);
}

// Eight feathers about the (possibly just destroyed) turtle's position.
void Feathers(CInstance* self, CInstance* other) {
  for (int32_t k = 0; k < 8; ++k) {
    const double fx_ = self->x + Direct_RandomRange(-8, 8);
    const double fy = self->y + Direct_RandomRange(-8, 8);
    const double id = CreateExt(self, other, fx_, fy, obj::obj_leaf);
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, Real_TruncToInt32(id), [&] {
      s->SetVSpeed(static_cast<float>(Direct_RandomRange(-1, -2)));
      s->SetSpriteIndex(spr::spr_wingfeather);
    });
  }
}

void WingedCreate(CInstance* self, CInstance* other) {
  fx::CallReal(self, other, fn::event_inherited, {});
  SetVar(self, iv::stomp_object, obj::obj_skrell);
  SetVar(self, iv::death_sprite, spr::spr_skrell_dead);
  SetVar(self, iv::stomped_sprite, spr::spr_skrell);
}

// The flyer walks (in the handlers' eyes) half a pixel toward its facing.
void FlyerPace(CInstance* self) { self->SetHSpeed(static_cast<float>(self->image_xscale / 2.0)); }

// ue_stomped: a dive knocks it out with its wings; any other stomp leaves a
// plain turtle and feathers.
void WingedStomp(CInstance* self, CInstance* other) {
  if (Eq(HeroVar(iv::action), 2)) {
    UserEvent(self, other, 1);
    return;
  }
  fx::CallReal(self, other, fn::event_inherited, {});
  Feathers(self, other);
}

void WingedBeaten(CInstance* self, CInstance* other) {
  fx::CallReal(self, other, fn::event_inherited, {});
  Feathers(self, other);
}

}  // namespace

// ---- obj_skrell_jump

void vdl_Object_obj_skrell_jump_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_jump_Create_0");
  VD_LINE(1);
  WingedCreate(self, other);
}

// ue_vertical_step: off again as soon as the feet come within this step's
// fall and a pixel of a floor or slope, then the walker's vertical step,
// then its own lighter gravity.
void vdl_Object_obj_skrell_jump_Other_14(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_jump_Other_14");
  VD_LINE(1);
  if (Ge(self->vspeed, 0)) {
    const SBoundingBox b = Box(self);
    const double bottom = b.bottom + self->vspeed + 1;
    if (Hits(self, other, b.left, b.bottom, b.right, bottom, obj::obj_semisolid, Mode::Box) ||
        Hits(self, other, b.left, b.bottom, b.right, bottom, obj::obj_slopeparent, Mode::Box)) {
      self->SetVSpeed(-4);
      self->SetPosition(self->x, self->yprevious);
      WingedTurtlesSetBuiltin(self, bv::image_index, 0);
    }
  }
  VD_LINE(2);
  fx::CallReal(self, other, fn::event_inherited, {});
  if (Gone(self)) return;
  VD_LINE(3);
  self->gravity = 0.125f;
}

// Frames 0-5 on the way up, up to the last on the way down.
void vdl_Object_obj_skrell_jump_Step_2(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_skrell_jump_Step_2");
  VD_LINE(1);
  const double last = Lt(self->vspeed, 1) ? 5 : BuiltinReal(self, bv::image_number) - 1;
  if (Ge(self->image_index, last)) WingedTurtlesSetBuiltin(self, bv::image_index, last);
}

void vdl_Object_obj_skrell_jump_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_jump_Other_10");
  VD_LINE(1);
  WingedStomp(self, other);
}

void vdl_Object_obj_skrell_jump_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_jump_Other_11");
  VD_LINE(1);
  WingedBeaten(self, other);
}

void vdl_Object_obj_skrell_jump_Other_12(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_jump_Other_12");
  VD_LINE(1);
  WingedBeaten(self, other);
}

// ---- obj_skrell_fly

void vdl_Object_obj_skrell_fly_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_fly_Create_0");
  VD_LINE(1);
  WingedCreate(self, other);
}

// Faces the hero (left with none), drifts by the markers it overlaps (both
// at once cancel) and never moves sideways.
void vdl_Object_obj_skrell_fly_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_fly_Step_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  if (Gone(self)) return;
  VD_LINE(2);
  const bool right =
      Exists(self, other, obj::obj_playerparent) && Ge(TargetBuiltin(obj::obj_playerparent, bv::x), self->x);
  WingedTurtlesSetBuiltin(self, bv::image_xscale, right ? 1 : -1);
  VD_LINE(3);
  const SBoundingBox b = Box(self);
  const double bottom = self->y + BuiltinReal(self, bv::sprite_height);
  if (Hits(self, other, b.left, self->y, b.right, bottom, obj::obj_up, Mode::Box))
    self->SetVSpeed(static_cast<float>(self->vspeed - kDrift));
  if (Hits(self, other, b.left, self->y, b.right, bottom, obj::obj_down, Mode::Box))
    self->SetVSpeed(static_cast<float>(self->vspeed + kDrift));
  VD_LINE(4);
  self->SetHSpeed(0);
}

// ue_vertical_step: the walker's, at the pace its handlers see, without
// gravity.
void vdl_Object_obj_skrell_fly_Other_14(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_fly_Other_14");
  VD_LINE(1);
  FlyerPace(self);
  VD_LINE(2);
  fx::CallReal(self, other, fn::event_inherited, {});
  if (Gone(self)) return;
  VD_LINE(3);
  self->gravity = 0;
}

void vdl_Object_obj_skrell_fly_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_fly_Other_10");
  VD_LINE(1);
  FlyerPace(self);
  VD_LINE(2);
  WingedStomp(self, other);
}

void vdl_Object_obj_skrell_fly_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_fly_Other_11");
  VD_LINE(1);
  FlyerPace(self);
  VD_LINE(2);
  WingedBeaten(self, other);
}

void vdl_Object_obj_skrell_fly_Other_12(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_fly_Other_12");
  VD_LINE(1);
  FlyerPace(self);
  VD_LINE(2);
  WingedBeaten(self, other);
}
