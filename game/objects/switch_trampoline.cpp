// The switch and the trampoline, two carryable gadgets under the holdable
// parent, which raises their User Event 1 when the hero falls onto them.
// The switch is pressed once: it bounces the hero a little, starts the
// level-wide switch state through the level manager and vanishes a second
// later. The trampoline holds the hero while its spring compresses, then
// launches it, higher after a ground pound; a destroyed trampoline comes
// back at the place where it was first put.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kSwitchSteps = 720;  // how long the level's switch state lasts after a press

}  // namespace

// ----------------------------------------------------------------- switch

void vdl_Object_obj_togglet_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_togglet_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  VD_LINE(2);
  CallNumbers(self, other, fn::event_inherited, {});
}

// The hero fell onto the switch: pressed once only.
void vdl_Object_obj_togglet_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_togglet_Other_11");
  VD_LINE(1);
  if (!Eq(self->image_index, 0)) return;
  VD_LINE(2);
  gd::PlaySound(self, other, "_switch");
  VD_LINE(3);
  self->image_index = 1;
  VD_LINE(4);
  gd::Run(code::player_bounce, self, other);
  VD_LINE(5);
  self->SetAlarm(0, 60);
  VD_LINE(6);
  // The manager's alarm 7 ends the state; its User Event 1 starts it
  // unless it is already on, so a later press only lengthens it.
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, obj::obj_level_manager, [&] {
    s->SetAlarm(7, static_cast<int32_t>(kSwitchSteps));
    UserEvent(s, o, 1);
  });
  VD_LINE(7);
  // The bounce only lifts the hero; it lands at rest.
  gd::SetOnAll(obj::obj_player, bv::vspeed, 0);
}

void vdl_Object_obj_togglet_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_togglet_Alarm_0");
  VD_LINE(1);
  CreateExt(self, other, self->x, self->y, obj::obj_smoke);
  VD_LINE(2);
  DestroySelf(self, other);
}

// ------------------------------------------------------------- trampoline

void vdl_Object_obj_trampoline_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_trampoline_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  SetVar(self, iv::ready, 0);
  SetVar(self, iv::s_ready, 0);
  VD_LINE(2);
  CallNumbers(self, other, fn::event_inherited, {});
}

// The hero fell onto the trampoline: caught and held, unless it may pick
// the trampoline up now (the holdable parent's pick-up test follows).
void vdl_Object_obj_trampoline_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_trampoline_Other_11");
  VD_LINE(1);
  if (fx::Truth(Num(gd::Run(code::can_hold, self, other)))) return;
  VD_LINE(2);
  self->image_speed = 0.5f;
  VD_LINE(3);
  // The held hero, pulled by its own gravity between the steps of the hold,
  // falls onto the trampoline again and again: a ground pound's mark (2)
  // stays for the whole compression.
  SetVar(self, iv::ready, std::max(Var(self, iv::ready), 1.0));
  SetVar(self, iv::s_ready, 1);
  SetVar(self, iv::enable_hold, 0);
  VD_LINE(4);
  gd::SetOnAll(obj::obj_player, bv::hspeed, 0);
  VD_LINE(5);
  gd::Run(code::player_land, self, other);
}

// While held, the hero sinks with the spring, one pixel a step; a ground
// pound at any step of the hold makes the launch stronger.
void vdl_Object_obj_trampoline_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_trampoline_Step_0");
  VD_LINE(1);
  CallNumbers(self, other, fn::event_inherited, {});
  VD_LINE(2);
  if (Real_TruncToInt32(Var(self, iv::ready)) < 1 || !Direct_InstanceExists(self, other, obj::obj_player)) return;
  gd::SetVarOnAll(obj::obj_player, iv::state, 0);
  gd::SetVarOnAll(obj::obj_player, iv::disable_gravity, 1);
  gd::SetVarOnAll(obj::obj_player, iv::jumping, 2);
  if (Eq(TargetVar(obj::obj_player, iv::action), 2)) SetVar(self, iv::ready, 2);
  gd::SetVarOnAll(obj::obj_player, iv::action, 0);
  gd::SetOnAll(obj::obj_player, bv::y, self->y + self->image_index * 2.0 - 14.0);
}

// The end of the compression launches the held hero; the end of the
// spring-back puts the trampoline at rest.
void vdl_Object_obj_trampoline_Other_7(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_trampoline_Other_7");
  VD_LINE(1);
  if (self->sprite_index == spr::spr_trampoline) {
    const double ready = Var(self, iv::ready);
    if (Eq(Var(self, iv::s_ready), 1) && Direct_InstanceExists(self, other, obj::obj_player)) {
      VD_LINE(2);
      gd::PlaySound(self, other, "trampoline");
      gd::SetOnAll(obj::obj_player, bv::vspeed, Gt(ready, 1) ? -4.75 : -4.375);
      CInstance* s = self;
      CInstance* o = other;
      With(s, o, obj::obj_player, [&] { s->SetPosition(s->x, s->y - 16.0f); });
      const bool high = gd::Held(self, other, "jump") || Gt(ready, 1);
      gd::SetVarOnAll(obj::obj_player, iv::jumping, high ? 1 : 2);
    }
    VD_LINE(3);
    SetVar(self, iv::ready, 0);
    self->SetAlarm(0, 8);
    self->image_speed = 1;
    self->image_index = 0;
    self->SetSpriteIndex(spr::spr_trampoline_end);
    return;
  }
  VD_LINE(4);
  if (self->sprite_index == spr::spr_trampoline_end) {
    self->image_speed = 0;
    self->image_index = 0;
    self->SetSpriteIndex(spr::spr_trampoline);
  }
}

// Eight steps after the launch it may be picked up again.
void vdl_Object_obj_trampoline_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_trampoline_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::s_ready, 0);
  SetVar(self, iv::enable_hold, 1);
}

namespace {

// A new trampoline at the start would be gone at once: wholly below the
// room (the physics parent's fall-out) or sunk into a lava body (its burn),
// each of which destroys it and would make the next one, step after step.
bool StartIsDeadly(CInstance* self, CInstance* other) {
  const SBoundingBox b = Box(self);
  const double dx = self->xstart - self->x, dy = self->ystart - self->y;
  const double left = b.left + dx, top = b.top + dy, right = b.right + dx, bottom = b.bottom + dy;
  if (Gt(top, BuiltinReal(self, bv::room_height))) return true;
  bool burns = false;
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, obj::obj_hurtlava, [&] {
    const SBoundingBox lava = Box(s);
    const bool overlaps = left <= lava.right && right >= lava.left && top <= lava.bottom && bottom >= lava.top;
    if (overlaps && Gt(o->ystart, s->y - 4.0)) burns = true;
  });
  return burns;
}

}  // namespace

// The holdable parent's Destroy lets go of a held trampoline; then a new
// one stands at the place where this one was first put.
void vdl_Object_obj_trampoline_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_trampoline_Destroy_0");
  VD_LINE(1);
  CallNumbers(self, other, fn::event_inherited, {});
  VD_LINE(2);
  if (StartIsDeadly(self, other)) return;
  Direct_InstanceCreate(self->xstart, self->ystart, self->object_index);
}
