// Three platforms that move by rules of their own:
// - the marker lift, which gains 0.03 pixels a step of speed towards each
//   direction marker it lies over, up to 1 on each axis, and wraps from the
//   top of the room to the bottom and back;
// - the slope platforms, 45-degree slopes that slide 80 pixels down their
//   incline and back on a timetable of four alarms, pushing a standing hero
//   sideways only;
// - the timed platform, which a standing hero sets off towards the marker
//   under its start, counts down once every 60 steps, drops away at 0 and
//   comes back at its start with its last count once that place is out of
//   view.
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

bool Over(CInstance* self, CInstance* other, int32_t marker) {
  return Hits(self, other, self->m_bbox.left, self->y, self->m_bbox.right,
              self->y + BuiltinReal(self, bv::sprite_height), marker, Mode::Box);
}

}  // namespace

// ------------------------------------------------------------- marker lift

void vdl_Object_obj_platform_moving_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_moving_Step_2");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  Box(self);
  double h = self->hspeed, v = self->vspeed;
  if (Over(self, other, obj::obj_up)) v -= 0.03;
  if (Over(self, other, obj::obj_down)) v += 0.03;
  if (Over(self, other, obj::obj_left)) h -= 0.03;
  if (Over(self, other, obj::obj_right)) h += 0.03;
  VD_LINE(6);
  self->SetHSpeed(static_cast<float>(fx::CallReal(self, other, fn::clamp, {Num(h), Num(-1), Num(1)})));
  self->SetVSpeed(static_cast<float>(fx::CallReal(self, other, fn::clamp, {Num(v), Num(-1), Num(1)})));
  VD_LINE(8);
  fx::CallReal(self, other, fn::action_wrap, {Num(1)});
}

// --------------------------------------------------------- slope platforms

namespace {

// The slide down (sign 1 for the left-rising slope, which slides right) and
// back, each ending on its end point exactly.
void SlideDown(CInstance* self, double sign) {
  self->SetHSpeed(static_cast<float>(0.5 * sign));
  self->SetVSpeed(0.5f);
  self->SetAlarm(1, 160);
}
void AtBottom(CInstance* self, double sign) {
  self->SetSpeed(0);
  self->SetPosition(static_cast<float>(self->xstart + 80 * sign), self->y);
  self->SetPosition(self->x, self->ystart + 80);
  self->SetAlarm(2, 120);
}
void SlideUp(CInstance* self, double sign) {
  self->SetHSpeed(static_cast<float>(-0.5 * sign));
  self->SetVSpeed(-0.5f);
  self->SetAlarm(3, 160);
}
void AtTop(CInstance* self) {
  self->SetSpeed(0);
  self->SetPosition(self->xstart, self->ystart);
  self->SetAlarm(0, 120);
}

// A hero standing in the platform's box raised by 5 pixels, not sliding,
// is pushed by the platform's sideways move.
void PushHero(CInstance* self, CInstance* other) {
  const SBoundingBox b = Box(self);
  if (!Hits(self, other, b.left, b.top - 5, b.right, b.bottom - 5, obj::obj_player, Mode::Precise)) return;
  if (!Ge(HeroGet(bv::vspeed), 0) || !Lt(HeroVar(iv::state), 2)) return;
  const double action = HeroVar(iv::action);
  if (Eq(action, 3) || Eq(action, 4)) return;
  CarryHeroSideways(self, other);
}

}  // namespace

void vdl_Object_obj_platform_slope_l_Create_0(CInstance* self, CInstance*) { self->SetAlarm(0, 120); }
void vdl_Object_obj_platform_slope_r_Create_0(CInstance* self, CInstance*) { self->SetAlarm(0, 120); }
void vdl_Object_obj_platform_slope_l_Alarm_0(CInstance* self, CInstance*) { SlideDown(self, 1); }
void vdl_Object_obj_platform_slope_r_Alarm_0(CInstance* self, CInstance*) { SlideDown(self, -1); }
void vdl_Object_obj_platform_slope_l_Alarm_1(CInstance* self, CInstance*) { AtBottom(self, 1); }
void vdl_Object_obj_platform_slope_r_Alarm_1(CInstance* self, CInstance*) { AtBottom(self, -1); }
void vdl_Object_obj_platform_slope_l_Alarm_2(CInstance* self, CInstance*) { SlideUp(self, 1); }
void vdl_Object_obj_platform_slope_r_Alarm_2(CInstance* self, CInstance*) { SlideUp(self, -1); }
void vdl_Object_obj_platform_slope_l_Alarm_3(CInstance* self, CInstance*) { AtTop(self); }
void vdl_Object_obj_platform_slope_r_Alarm_3(CInstance* self, CInstance*) { AtTop(self); }

void vdl_Object_obj_platform_slope_l_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_slope_l_Step_2");
  PushHero(self, other);
}
void vdl_Object_obj_platform_slope_r_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_slope_r_Step_2");
  PushHero(self, other);
}

// ---------------------------------------------------------- timed platform

namespace {

enum MovingPlatformsPhase { kWaiting = 0, kRiding = 1, kFalling = 2, kBelow = 3 };

bool MovingPlatformsMeets(CInstance* self, CInstance* other, int32_t marker) {
  return fx::CallReal(self, other, fn::place_meeting, {Num(self->x), Num(self->y), Num(marker)}) > 0.5;
}

// The start place within view 0, its left and top margins widened by 64
// and 16 pixels, edges included.
bool StartInView(CInstance* self) {
  const double vx = BuiltinReal(self, bv::view_xview, 0), vy = BuiltinReal(self, bv::view_yview, 0);
  const double vw = BuiltinReal(self, bv::view_wview, 0), vh = BuiltinReal(self, bv::view_hview, 0);
  return Ge(self->xstart, vx - 64) && Le(self->xstart, vx + vw) && Ge(self->ystart, vy - 16) &&
         Le(self->ystart, vy + vh);
}

}  // namespace

void vdl_Object_obj_platform_timed_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_timed_Create_0");
  VD_LINE(1);
  SetVar(self, iv::time, 1);
  VD_LINE(2);
  self->image_speed = 0;
  WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, 0);
  VD_LINE(3);
  SetVar(self, iv::ready, kWaiting);
  SetVar(self, iv::prevtime, 0);
  VD_LINE(4);
  float direction = 0;
  if (MovingPlatformsMeets(self, other, obj::obj_up)) {
    direction = 90;
  } else if (MovingPlatformsMeets(self, other, obj::obj_down)) {
    direction = 270;
  } else if (MovingPlatformsMeets(self, other, obj::obj_left)) {
    direction = 180;
  }
  self->SetDirection(direction);
}

void vdl_Object_obj_platform_timed_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_timed_Step_2");
  VD_LINE(1);
  const SBoundingBox b = Box(self);
  if (Eq(Var(self, iv::ready), kWaiting) &&
      Hits(self, other, b.left, b.top - 1, b.right, b.top, obj::obj_player, Mode::Box) &&
      Lt(HeroGet(bv::y), self->y - 11) && Lt(HeroVar(iv::state), 2)) {
    SetVar(self, iv::prevtime, Var(self, iv::time));
    SetVar(self, iv::ready, kRiding);
    self->SetSpeed(1);
    self->SetAlarm(0, 60);
  }
  VD_LINE(2);
  if (Eq(Var(self, iv::ready), kFalling) && Gt(b.top, BuiltinReal(self, bv::room_height))) {
    SetVar(self, iv::ready, kBelow);
  } else if (Eq(Var(self, iv::ready), kBelow) && !StartInView(self)) {
    VD_LINE(3);
    const double made = CreateExt(self, other, self->xstart, self->ystart, obj::obj_platform_timed);
    if (made >= 100000) {
      if (CInstance* fresh = Instance_FindById(static_cast<int32_t>(made))) SetVar(fresh, iv::time, Var(self, iv::prevtime));
    }
    DestroySelf(self, other);
  }
  VD_LINE(4);
  if (Gt(self->vspeed, 2.5)) self->SetVSpeed(2.5f);
  VD_LINE(5);
  fx::CallReal(self, other, fn::event_inherited, {});
}

void vdl_Object_obj_platform_timed_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_platform_timed_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::time, Var(self, iv::time) - 1);
  VD_LINE(2);
  if (Eq(Var(self, iv::time), 0)) {
    self->gravity = 0.15f;
    SetVar(self, iv::ready, kFalling);
  } else {
    self->SetAlarm(0, 60);
  }
}

// The body in its window, then the count's digit over it; a count of 0
// leaves the window empty.
void vdl_Object_obj_platform_timed_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_timed_Draw_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::draw_sprite, {Num(self->sprite_index), Num(-1), Num(self->x), Num(self->y)});
  VD_LINE(2);
  const double time = Var(self, iv::time);
  if (Gt(time, 0.5))
    fx::CallReal(self, other, fn::draw_sprite,
                 {Num(self->sprite_index), Num(Real_TruncToInt32(time)), Num(self->x), Num(self->y)});
}
