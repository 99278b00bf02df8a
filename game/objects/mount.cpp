// The ridden companion. The hero keeps its own movement and collision; the
// creature sits on the hero's final position at the end of every step,
// hides the hero, gives it the tall mask and marks it as riding (`holding`
// 3). "run" shoots the tongue with an empty mouth and spits out what the
// mouth holds with a full one; "jump" with "up" held hops off and leaves a
// waiting creature behind. The colour and the mouth's contents go on to
// the next room through the globals the room's end writes. The pose and
// the drawing are in mount_draw.cpp.
#include "objects/gadgets_script.h"
#include "objects/mount.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kDismountRise = -3.4675;
constexpr int kTongueDelay = 5, kLickEnd = 5, kPowerupDelay = 4;

bool True(double v) { return v > 0.5; }

// `instance_create_ext` then a `with` on the new instance.
template <typename Body>
void OnNew(CInstance* self, CInstance* other, double id, Body body) {
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Real_TruncToInt32(id), [&] { body(s); });
}

}  // namespace

namespace game::ob {

bool MouthFull(CInstance* self) { return !Eq(Var(self, iv::mouthholder), kNoone); }

}  // namespace game::ob

// The colour and the mouth handed on from the last room are taken back and
// the globals cleared.
void vdl_Object_obj_draxle_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_draxle_Create_0");
  VD_LINE(1);
  if (Gt(fx::GlobalReal(gv::ycolour), 0)) {
    SetVar(self, iv::colour, fx::GlobalReal(gv::ycolour));
    AssignReal(GlobalSlot(gv::ycolour), 0);
  } else {
    SetVar(self, iv::colour, 0);
  }
  VD_LINE(2);
  AssignReal(GlobalSlot(gv::draxle), 1);
  VD_LINE(3);
  for (int32_t slot : {iv::licking, iv::locked, iv::anim, iv::jumping}) SetVar(self, slot, 0);
  for (int32_t slot : {iv::mouthholder, iv::mouthsprite, iv::powerup}) SetVar(self, slot, kNoone);
  VD_LINE(4);
  const SValue& carried = *GlobalSlot(gv::carrieditem);
  if (fx::IsNumber(carried) && Eq(Value_ToReal(GlobalSlot(gv::carrieditem)), kNoone)) return;
  Assign(Slot(self, iv::mouthholder), GlobalSlot(gv::carrieditem));
  AssignReal(GlobalSlot(gv::carrieditem), kNoone);
  Assign(Slot(self, iv::mouthsprite), GlobalSlot(gv::carriedsprite));
  AssignReal(GlobalSlot(gv::carriedsprite), kNoone);
}

// The ride is over: the hero's hands free, the tongue gone, and what the
// mouth held put out in front of the hero.
void vdl_Object_obj_draxle_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_Destroy_0");
  VD_LINE(1);
  AssignReal(GlobalSlot(gv::draxle), 0);
  VD_LINE(2);
  gd::SetVarOnAll(obj::obj_player, iv::holding, 0);
  VD_LINE(3);
  {
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, obj::obj_tounge, [&] { DestroySelf(s, o); });
  }
  VD_LINE(4);
  if (Exists(self, other, obj::obj_player) && MouthFull(self)) UserEvent(self, other, 0);
}

// The tongue comes out.
void vdl_Object_obj_draxle_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::anim, 1);
  VD_LINE(2);
  CreateExt(self, other, self->x, self->y, obj::obj_tounge);
}

// The tongue is back: the mouth closes.
void vdl_Object_obj_draxle_Alarm_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_draxle_Alarm_1");
  VD_LINE(1);
  SetVar(self, iv::anim, 0);
  self->SetAlarm(2, kLickEnd);
}

// The lick is over; a power-up the tongue brought back follows shortly.
void vdl_Object_obj_draxle_Alarm_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_draxle_Alarm_2");
  VD_LINE(1);
  SetVar(self, iv::licking, 0);
  if (!Eq(Var(self, iv::powerup), kNoone)) self->SetAlarm(3, kPowerupDelay);
}

// The power-up comes out as an ordinary item at the creature.
void vdl_Object_obj_draxle_Alarm_3(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_Alarm_3");
  VD_LINE(1);
  CreateExt(self, other, self->x - 8, self->y, Real_TruncToInt32(Var(self, iv::powerup)));
  VD_LINE(2);
  SetVar(self, iv::powerup, kNoone);
}

// The dismount: "jump" with "up" held hops the hero off (backwards when it
// stands on the ground) and leaves the creature waiting.
void vdl_Object_obj_draxle_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_Step_0");
  VD_LINE(1);
  if (!gd::Held(self, other, "jump") || !gd::Held(self, other, "up")) return;
  VD_LINE(2);
  AssignReal(GlobalSlot(gv::draxle), 0);
  VD_LINE(3);
  {
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, obj::obj_player, [&] {
      WriteBuiltin(s, bv::visible, ARRAY_INDEX_WHOLE, 1);
      SetVar(s, iv::holding, 0);
      gd::PlaySound(s, o, "jump");
      if (Lt(Var(s, iv::state), 2)) s->SetHSpeed(-s->image_xscale);
      SetVar(s, iv::jumping, 1);
      s->SetVSpeed(static_cast<float>(kDismountRise));
      SetVar(s, iv::state, 2);
    });
  }
  VD_LINE(4);
  UserEvent(self, other, 1);
}

// The riding link and the lick control, then the pose.
void vdl_Object_obj_draxle_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_Step_2");
  VD_LINE(1);
  if (Exists(self, other, obj::obj_player)) {
    self->SetPosition(static_cast<float>(HeroGet(bv::x)), static_cast<float>(HeroGet(bv::y)));
    VD_LINE(2);
    gd::SetOnAll(obj::obj_player, bv::visible, 0);
    gd::SetVarOnAll(obj::obj_player, iv::holding, 3);
    VD_LINE(3);
    if (gd::Pressed(self, other, "run") && !Truthy(self, iv::licking) && !True(HeroVar(iv::disable_controls))) {
      if (!MouthFull(self)) {
        VD_LINE(4);
        gd::PlaySound(self, other, "lick");
        SetVar(self, iv::licking, 1);
        self->SetAlarm(0, kTongueDelay);
        SetVar(self, iv::anim, 0);
        const bool high = gd::Held(self, other, "up") || Gt(Var(self, iv::jumping), 0);
        SetVar(self, iv::locked, high && !True(HeroVar(iv::duck)) ? 1 : 2);
      } else {
        VD_LINE(5);
        UserEvent(self, other, 0);
      }
    }
    VD_LINE(6);
    WriteBuiltin(self, bv::depth, ARRAY_INDEX_WHOLE, -4);
    gd::SetOnAll(obj::obj_player, bv::mask_index, spr::spr_playermask_big);
    VD_LINE(7);
    SetVar(self, iv::jumping, Eq(HeroVar(iv::state), 2) ? 1 : 0);
  } else if (Exists(self, other, obj::obj_player_warp)) {
    VD_LINE(8);
    self->SetPosition(static_cast<float>(TargetBuiltin(obj::obj_player_warp, bv::x)),
                      static_cast<float>(TargetBuiltin(obj::obj_player_warp, bv::y)));
    gd::SetOnAll(obj::obj_player_warp, bv::visible, 0);
    WriteBuiltin(self, bv::depth, ARRAY_INDEX_WHOLE, 10);
  }
  VD_LINE(9);
  MountPose(self, other);
}

// The room's end hands the colour and the mouth to the next room's mount.
void vdl_Object_obj_draxle_Other_5(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_draxle_Other_5");
  VD_LINE(1);
  Assign(GlobalSlot(gv::ycolour), Slot(self, iv::colour));
  Assign(GlobalSlot(gv::carrieditem), Slot(self, iv::mouthholder));
  Assign(GlobalSlot(gv::carriedsprite), Slot(self, iv::mouthsprite));
}

// The spit: what the mouth holds comes out in front of the mouth, dropped
// gently while the hero ducks or slides, else thrown: a throw block goes
// live at 3 pixels a step, anything else with the hero's speed added (less
// in water, a fixed speed on a slope) unless it came out inside a wall.
void vdl_Object_obj_draxle_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_Other_10");
  const double d = HeroGet(bv::image_xscale);
  VD_LINE(1);
  gd::PlaySound(self, other, "spit");
  const int32_t held = Real_TruncToInt32(Var(self, iv::mouthholder));
  const double sprite = Var(self, iv::mouthsprite);
  VD_LINE(2);
  if (True(HeroVar(iv::duck)) || Eq(HeroVar(iv::action), 3)) {
    OnNew(self, other, CreateExt(self, other, self->x - 8 + 10 * d, self->y - 12, held), [&](CInstance* s) {
      s->SetSpriteIndex(Real_TruncToInt32(sprite));
      s->SetHSpeed(static_cast<float>(0.5 * d));
    });
  } else {
    VD_LINE(3);
    OnNew(self, other, CreateExt(self, other, self->x - 8 + 10 * d, self->y - 16, held), [&](CInstance* s) {
      CInstance* o = self;
      s->SetSpriteIndex(Real_TruncToInt32(sprite));
      if (s->sprite_index == spr::spr_throwblock_th) {
        s->SetHSpeed(static_cast<float>(3 * d));
        s->image_speed = 1;
        SetVar(s, iv::ready, 1);
        if (fx::CallReal(s, o, fn::place_meeting, {Num(s->x), Num(s->y), Num(obj::obj_solid)}) > 0.5)
          UserEvent(s, o, 0);
        return;
      }
      const SBoundingBox b = Box(s);
      if (Hits(s, o, b.left, b.top, b.right, b.bottom, obj::obj_solid, Mode::Box)) {
        SetVar(s, iv::inwall, 1);
        return;
      }
      const bool slope = Hits(s, o, b.left, b.top, b.right, b.bottom, obj::obj_slopeparent, Mode::Precise);
      const double hero = HeroGet(bv::hspeed);
      if (Hits(s, o, b.left, b.top, b.right, b.bottom, obj::obj_swim, Mode::Box))
        s->SetHSpeed(static_cast<float>(slope ? d : hero + 0.75 * d));
      else
        s->SetHSpeed(static_cast<float>(slope ? 2 * d : hero + 1.5 * d));
    });
  }
  VD_LINE(4);
  SetVar(self, iv::mouthholder, kNoone);
  SetVar(self, iv::mouthsprite, kNoone);
  VD_LINE(5);
  SetVar(self, iv::licking, 1);
  self->SetAlarm(2, kLickEnd);
  SetVar(self, iv::anim, 0);
}

// Left behind: a waiting creature in this one's colour and facing (on its
// full-mouth frame for a while when something is spat out), this one gone.
void vdl_Object_obj_draxle_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_Other_11");
  VD_LINE(1);
  const bool full = MouthFull(self);
  const bool hero = Exists(self, other, obj::obj_player);
  const double facing = HeroGet(bv::image_xscale);
  OnNew(self, other, CreateExt(self, other, self->x, self->y, obj::obj_draxle_abandon), [&](CInstance* s) {
    Assign(Slot(s, iv::colour), Slot(self, iv::colour));
    if (full) {
      s->image_index = 1;
      s->SetAlarm(1, 16);
    }
    if (hero) s->SetImageXScale(static_cast<float>(facing));
  });
  VD_LINE(2);
  DestroySelf(self, other);
}
