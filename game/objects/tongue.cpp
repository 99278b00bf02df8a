// The companion's tongue. It follows the mount's mouth every step and
// telescopes out 4 pixels a step to 32 (its segments stop 8 pixels apart),
// holds for 8 steps and pulls back. Only the tip catches, and only once: a
// power-up or feather rides back on the tip and is handed to the mount
// when the tongue is home; a holdable or throw block goes into the mouth at
// once. A catch stops the tongue where it is and starts a new hold.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kTongueWhite = 16777215;
constexpr int kHold = 8;
constexpr double kStep = 4;

bool TongueTrue(double v) { return v > 0.5; }

double Mount(int32_t position) { return TargetBuiltin(obj::obj_draxle, position); }
double MountVar(int32_t slot) { return TargetVar(obj::obj_draxle, slot); }

// A catch: the tongue stops and holds, the caught thing drawn on its tip
// and gone from the room.
void Catch(CInstance* self, double sprite) {
  SetVar(self, iv::hunger, 1);
  SetVar(self, iv::ready, 1);
  self->SetAlarm(0, kHold);
  SetVar(self, iv::foodsprite, sprite);
  SetVar(self, iv::foodoffset, 8);
}

void CatchPowerup(CInstance* self, CInstance* other) {
  if (other == nullptr || TongueTrue(Var(self, iv::hunger))) return;
  Catch(self, other->sprite_index);
  SetVar(self, iv::powerup, other->object_index);
  DestroySelf(other, self);
}

// Into the mouth at once as the object and sprite given.
void CatchIntoMouth(CInstance* self, CInstance* other, double object, double sprite) {
  if (other == nullptr || TongueTrue(Var(self, iv::hunger))) return;
  Catch(self, sprite);
  SetTargetVar(obj::obj_draxle, iv::mouthholder, object);
  SetTargetVar(obj::obj_draxle, iv::mouthsprite, sprite);
  DestroySelf(other, self);
}

// Distance d grows (or shrinks) by 4 unless it is at its limit.
void Move(CInstance* self, int32_t slot, double limit, double by) {
  if (!Eq(Var(self, slot), limit)) SetVar(self, slot, Var(self, slot) + by);
}

}  // namespace

void vdl_Object_obj_tounge_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_tounge_Create_0");
  VD_LINE(1);
  for (int32_t slot : {iv::hunger, iv::foodindex, iv::foodoffset, iv::ready, iv::t2, iv::t3, iv::t4, iv::t5})
    SetVar(self, slot, 0);
  SetVar(self, iv::foodsprite, kNoone);
  SetVar(self, iv::powerup, kNoone);
}

// The hold is over.
void vdl_Object_obj_tounge_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_tounge_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 2);
}

// At the mouth, as far out as the last step left it; then out, hold or
// back. Home again it tells the mount, hands over a caught power-up or, for
// anything else no longer in the mouth, swallows with "eat".
void vdl_Object_obj_tounge_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tounge_Step_2");
  VD_LINE(1);
  if (!Exists(self, other, obj::obj_player) || !Exists(self, other, obj::obj_draxle)) {
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, obj::obj_draxle, [&] {
      SetVar(s, iv::licking, 0);
      SetVar(s, iv::locked, 0);
    });
    DestroySelf(self, other);
    return;
  }
  VD_LINE(2);
  const double d = HeroGet(bv::image_xscale);
  const double mx = Mount(bv::x), my = Mount(bv::y);
  const double mouth = mx - 3 + (Eq(Mount(bv::sprite_index), spr::spr_draxle_lick_alt) ? 19 : 13) * d;
  SetVar(self, iv::tongue1x, mouth);
  VD_LINE(3);
  SetVar(self, iv::tongue2x, mouth + Var(self, iv::t2) * d);
  SetVar(self, iv::tongue3x, mouth + Var(self, iv::t3) * d);
  SetVar(self, iv::tongue4x, mouth + Var(self, iv::t4) * d);
  VD_LINE(4);
  const double tip = fx::CallReal(self, other, fn::round, {Num(mouth + Var(self, iv::t5) * d)});
  VD_LINE(5);
  self->SetPosition(static_cast<float>(tip), static_cast<float>(Eq(MountVar(iv::locked), 2) ? my + 4 : my - 7));
  const double ready = Var(self, iv::ready);
  if (Eq(ready, 0)) {
    VD_LINE(6);
    Move(self, iv::t2, 8, kStep);
    Move(self, iv::t3, 16, kStep);
    Move(self, iv::t4, 24, kStep);
    if (Eq(Var(self, iv::t5), 32)) {
      SetVar(self, iv::ready, 1);
      self->SetAlarm(0, kHold);
    } else {
      SetVar(self, iv::t5, Var(self, iv::t5) + kStep);
    }
  } else if (Eq(ready, 2)) {
    VD_LINE(7);
    Move(self, iv::t2, 0, -kStep);
    Move(self, iv::t3, 0, -kStep);
    Move(self, iv::t4, 0, -kStep);
    if (!Eq(Var(self, iv::t5), 0)) {
      SetVar(self, iv::t5, Var(self, iv::t5) - kStep);
      return;
    }
    VD_LINE(8);
    {
      CInstance* s = self;
      CInstance* o = other;
      With(s, o, obj::obj_draxle, [&] { s->SetAlarm(1, 5); });
    }
    VD_LINE(9);
    if (Truthy(self, iv::hunger)) {
      if (!Eq(Var(self, iv::powerup), kNoone)) {
        SetTargetVar(obj::obj_draxle, iv::powerup, Var(self, iv::powerup));
        SetVar(self, iv::powerup, kNoone);
      } else if (Eq(MountVar(iv::mouthholder), kNoone)) {
        gd::PlaySound(self, other, "eat", 0);
      }
    }
    VD_LINE(10);
    DestroySelf(self, other);
  }
}

void vdl_Object_obj_tounge_Collision_269(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tounge_Collision_269");
  VD_LINE(1);
  CatchPowerup(self, other);
}

void vdl_Object_obj_tounge_Collision_90(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tounge_Collision_90");
  VD_LINE(1);
  CatchPowerup(self, other);
}

void vdl_Object_obj_tounge_Collision_263(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tounge_Collision_263");
  VD_LINE(1);
  if (other != nullptr) CatchIntoMouth(self, other, other->object_index, other->sprite_index);
}

// A placed throw block goes into the mouth as the one the hero carries.
void vdl_Object_obj_tounge_Collision_123(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tounge_Collision_123");
  VD_LINE(1);
  CatchIntoMouth(self, other, obj::obj_throwblock_th, spr::spr_throwblock_th);
}

// The caught thing, the four segments from the mouth out, the tip on top.
// The tongue turns with the hero.
void vdl_Object_obj_tounge_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tounge_Draw_0");
  const double d = HeroGet(bv::image_xscale);
  VD_LINE(1);
  if (Truthy(self, iv::hunger))
    fx::CallReal(self, other, fn::draw_sprite,
                 {Num(Var(self, iv::foodsprite)), Num(Var(self, iv::foodindex)),
                  Num(self->x + 3 + 3 * d - Var(self, iv::foodoffset)), Num(self->y - 4)});
  VD_LINE(2);
  // Placed only by the End Step; a tongue not yet placed shows nothing.
  if (!fx::IsNumber(*Slot(self, iv::tongue1x))) return;
  auto piece = [&](double x, double frame) {
    fx::CallReal(self, other, fn::draw_sprite_ext,
                 {Num(spr::spr_draxle_tounge), Num(frame), Num(x + 3 - 3 * d), Num(self->y), Num(d), Num(1), Num(0),
                  Num(kTongueWhite), Num(1)});
  };
  for (int32_t slot : {iv::tongue1x, iv::tongue2x, iv::tongue3x, iv::tongue4x}) piece(Var(self, slot), 1);
  VD_LINE(3);
  piece(self->x, 0);
}
