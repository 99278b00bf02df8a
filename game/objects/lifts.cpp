// Platforms that give way under the hero. The crumbling lifts (one and
// three tiles wide) shake while the hero stands on them, drop once he has
// stood there for a whole run of their 30-step timer, hold him on the way
// down and, below the room, leave a placeholder that regrows them at their
// start after a pause. The falling platform starts to sink the moment the
// hero lands on it and puts a fresh copy of itself back at its start once it
// is far below the room. Each holds the hero itself (vertically only) in
// place of the platform parent's carry.
#include <cmath>

#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr int32_t liftsHero = obj::obj_player;

constexpr double kLiftGravity = 0.1, kLiftCap = 2;
constexpr double kLiftTimer = 30;
constexpr double kFallingStart = 0.25, kFallingGravity = 0.125, kFallingCap = 2.5;
constexpr double kFallingDelay = 15;
constexpr double kTickerWait = 180, kTickerGrowth = 0.05;

// The hero stands on the band of rows top..bottom over the instance's
// columns: found there, his feet above the platform's y - 11 and on the
// ground; a lift also asks that he is not rising. Each condition is read
// only when the ones before it held.
bool RiderOn(CInstance* self, CInstance* other, double top, double bottom, bool not_rising) {
  const SBoundingBox b = Box(self);
  if (!Hits(self, other, b.left, top, b.right, bottom, liftsHero, Mode::Box)) return false;
  if (not_rising && !Ge(HeroGet(bv::vspeed), 0)) return false;
  if (!Lt(HeroGet(bv::y), self->y - 11)) return false;
  return Lt(HeroVar(iv::state), 2);
}
// The falling platform holds the hero only where no terrain and no other
// platform lies under his feet: it yields to all of them.
bool FallingRiderOn(CInstance* self, CInstance* other, double top, double bottom) {
  const SBoundingBox b = Box(self);
  if (!Hits(self, other, b.left, top, b.right, bottom, liftsHero, Mode::Box)) return false;
  if (Hits(self, other, HeroGet(bv::bbox_left), b.top - 5, HeroGet(bv::bbox_right), b.top + 1, obj::obj_semisolid,
           Mode::Box, true))
    return false;
  if (Hits(self, other, HeroGet(bv::bbox_left), b.top - 5, HeroGet(bv::bbox_right), b.top + 1,
           obj::obj_platformparent, Mode::Box, true))
    return false;
  if (!Lt(HeroGet(bv::y), self->y - 11)) return false;
  return Lt(HeroVar(iv::state), 2);
}

void PutHeroOn(CInstance* self) { SetTargetBuiltin(liftsHero, bv::y, std::ceil(Box(self).top - 15)); }

// ------------------------------------------------------------ the lifts

void LiftCreate(CInstance* self) {
  self->image_speed = 0;
  SetVar(self, iv::offset, 0);
  SetVar(self, iv::shake, 0);
  self->SetAlarm(1, 1);
}

// The shake ticker, every second step for the lift's whole life: the
// picture jumps a pixel left and right while shaking.
void LiftShakeTicker(CInstance* self) {
  self->SetAlarm(1, 2);
  if (Truthy(self, iv::shake))
    SetVar(self, iv::offset, Eq(Var(self, iv::offset), 1) ? -1 : 1);
  else
    SetVar(self, iv::offset, 0);
}

// Whether a dropping lift may hold the hero, given the platform p found
// under his feet: nothing there, or a lift of its own kind at its level or
// lower that came after it. With two lifts side by side exactly one of them
// holds him; any other platform there holds him by itself.
bool LiftTakesPrecedence(CInstance* self, CInstance* other) {
  const SBoundingBox b = Box(self);
  const double found = Probe(self, other, HeroGet(bv::bbox_left), b.top - 5, HeroGet(bv::bbox_right), b.top + 1,
                             obj::obj_platformparent, Mode::Box, true);
  if (!Found(found)) return true;
  CInstance* p = Instance_FindById(static_cast<int32_t>(found));
  if (p == nullptr) return true;
  return p->object_index == self->object_index && Ge(p->y, self->y) && p->id > self->id;
}

void LiftEndStep(CInstance* self, CInstance* other, Frame& vd_frame_) {
  VD_LINE(1);
  const SBoundingBox b = Box(self);
  if (Eq(self->vspeed, 0)) {
    // Resting: the timer runs only while the hero stays on.
    if (RiderOn(self, other, b.top - 1, b.top, true)) {
      SetVar(self, iv::shake, 1);
    } else {
      SetVar(self, iv::shake, 0);
      self->SetAlarm(0, static_cast<int32_t>(kLiftTimer));
    }
  } else {
    VD_LINE(2);
    if (RiderOn(self, other, b.top - 5, b.top + 4, true) && LiftTakesPrecedence(self, other)) {
      VD_LINE(3);
      // A hero who walked off onto terrain stays on it.
      if (!Hits(self, other, HeroGet(bv::bbox_left), b.top - 5, HeroGet(bv::bbox_right), b.top + 1,
                obj::obj_semisolid, Mode::Box, true))
        PutHeroOn(self);
    }
    VD_LINE(4);
    SetVar(self, iv::shake, 0);
    if (Gt(self->vspeed, kLiftCap)) self->SetVSpeed(static_cast<float>(kLiftCap));
  }
  VD_LINE(5);
  if (Gt(Box(self).top, BuiltinReal(self, bv::room_height) + 32)) UserEvent(self, other, 0);
}

void LiftDraw(CInstance* self, CInstance* other) {
  fx::CallReal(self, other, fn::draw_sprite,
               {Num(self->sprite_index), Num(Var(self, iv::shake)), Num(self->x + Var(self, iv::offset)),
                Num(self->y)});
}

}  // namespace

void vdl_Object_obj_donut_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_donut_Create_0");
  VD_LINE(1);
  LiftCreate(self);
}
void vdl_Object_obj_donut_triple_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_donut_triple_Create_0");
  VD_LINE(1);
  LiftCreate(self);
}

// The drop: gravity pulls the lift down from this step on.
void vdl_Object_obj_donut_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_donut_Alarm_0");
  VD_LINE(1);
  self->gravity = static_cast<float>(kLiftGravity);
}
void vdl_Object_obj_donut_triple_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_donut_triple_Alarm_0");
  VD_LINE(1);
  self->gravity = static_cast<float>(kLiftGravity);
}

void vdl_Object_obj_donut_Alarm_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_donut_Alarm_1");
  VD_LINE(1);
  LiftShakeTicker(self);
}
void vdl_Object_obj_donut_triple_Alarm_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_donut_triple_Alarm_1");
  VD_LINE(1);
  LiftShakeTicker(self);
}

void vdl_Object_obj_donut_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_donut_Step_2");
  LiftEndStep(self, other, vd_frame_);
}
void vdl_Object_obj_donut_triple_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_donut_triple_Step_2");
  LiftEndStep(self, other, vd_frame_);
}

// Out of the room: a placeholder at the centre of the start regrows the
// lift.
void vdl_Object_obj_donut_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_donut_Other_10");
  VD_LINE(1);
  CreateExt(self, other, self->xstart + 8.0, self->ystart + 8.0, obj::obj_donut_ticker);
  VD_LINE(2);
  DestroySelf(self, other);
}
void vdl_Object_obj_donut_triple_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_donut_triple_Other_10");
  VD_LINE(1);
  const double made = CreateExt(self, other, self->xstart + 24.0, self->ystart + 8.0, obj::obj_donut_ticker);
  VD_LINE(2);
  if (CInstance* ticker = Instance_FindById(static_cast<int32_t>(made)))
    ticker->SetSpriteIndex(spr::spr_donut_triple_appear);
  VD_LINE(3);
  DestroySelf(self, other);
}

void vdl_Object_obj_donut_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_donut_Draw_0");
  VD_LINE(1);
  LiftDraw(self, other);
}
void vdl_Object_obj_donut_triple_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_donut_triple_Draw_0");
  VD_LINE(1);
  LiftDraw(self, other);
}

// ------------------------------------------------------ the placeholder

void vdl_Object_obj_donut_ticker_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_donut_ticker_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  self->SetAlarm(0, static_cast<int32_t>(kTickerWait));
  SetVar(self, iv::scale, 0);
  SetVar(self, iv::ready, 0);
}

void vdl_Object_obj_donut_ticker_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_donut_ticker_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 1);
}

// The picture grows from its centre; once past full size the lift is back
// where it first stood, whatever stands there now.
void vdl_Object_obj_donut_ticker_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_donut_ticker_Step_2");
  VD_LINE(1);
  if (!Eq(Var(self, iv::ready), 1)) return;
  VD_LINE(2);
  SetVar(self, iv::scale, Var(self, iv::scale) + kTickerGrowth);
  if (!Gt(Var(self, iv::scale), 1)) return;
  VD_LINE(3);
  if (self->sprite_index == spr::spr_donut_triple_appear)
    CreateExt(self, other, self->xstart - 24.0, self->ystart - 8.0, obj::obj_donut_triple);
  else
    CreateExt(self, other, self->xstart - 8.0, self->ystart - 8.0, obj::obj_donut);
  VD_LINE(4);
  DestroySelf(self, other);
}

void vdl_Object_obj_donut_ticker_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_donut_ticker_Draw_0");
  VD_LINE(1);
  const double scale = Var(self, iv::scale);
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {Num(self->sprite_index), Num(-1), Num(self->x), Num(self->y), Num(scale), Num(scale), Num(0),
                Num(0xFFFFFF), Num(1)});
}

// ------------------------------------------------- the falling platform

void vdl_Object_obj_platform_falling_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_platform_falling_Alarm_0");
  VD_LINE(1);
  self->gravity = static_cast<float>(kFallingGravity);
}

void vdl_Object_obj_platform_falling_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_falling_Step_2");
  VD_LINE(1);
  SBoundingBox b = Box(self);
  // The first landing starts it, once and for good.
  if (Eq(self->vspeed, 0) && RiderOn(self, other, b.top - 1, b.top, false)) {
    self->SetVSpeed(static_cast<float>(kFallingStart));
    self->SetAlarm(0, static_cast<int32_t>(kFallingDelay));
  }
  VD_LINE(2);
  if (Gt(b.top, BuiltinReal(self, bv::room_height) + 512)) {
    CreateExt(self, other, self->xstart, self->ystart, obj::obj_platform_falling);
    DestroySelf(self, other);
  }
  VD_LINE(3);
  if (Gt(self->vspeed, kFallingCap)) self->SetVSpeed(static_cast<float>(kFallingCap));
  VD_LINE(4);
  // The band reaches up by the fall of the step, so that a hero whose own
  // landing left him above the platform is still caught.
  b = Box(self);
  const double v = self->vspeed;
  if (FallingRiderOn(self, other, b.top - 5 - 4 * v, b.top + 4 - v)) PutHeroOn(self);
}
