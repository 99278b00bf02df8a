// The level's opening: the picture dark but for the hero, who jumps in from
// the room's left edge (pushed right while in the air, stopped where it
// lands) with its controls off. 48 steps in an iris opens around it to 48
// pixels, holds while it grows by 1/64 a step, and past 49 widens by 8 a
// step, giving the controls back; once wider than the view it is gone. The
// darkness is a view-sized mask, white with the hero's disc subtracted,
// laid over the view with subtractive blending; the hero is drawn again on
// top, fading out as the iris widens. Without a live hero the timeline runs
// on and the view stays dark, no hero being read, moved or drawn.
#include <algorithm>

#include "builtins/direct_calls.h"
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kSpotlightWhite = 16777215;
constexpr double kSpotlightBlendNormal = 0, kSpotlightBlendSubtract = 3;
constexpr double kOpenTo = 48, kHoldTo = 49;             // iris radii ending the opening and the hold
constexpr double kOpen = 2, kHold = 0.015625, kWiden = 8;  // growth a step in each phase
constexpr double kDrift = 1.75;                             // the hero's push while in the air

double SpotlightView(CInstance* self, int32_t position) { return BuiltinReal(self, position, 0); }

bool HeroExists(CInstance* self, CInstance* other) { return Direct_InstanceExists(self, other, obj::obj_player); }

bool MaskExists(CInstance* self, CInstance* other) {
  return fx::CallReal(self, other, fn::surface_exists, {*Slot(self, iv::surf)}) > 0.5;
}

void MakeMask(CInstance* self, CInstance* other) {
  SetVar(self, iv::surf,
         fx::CallReal(self, other, fn::surface_create, {Num(SpotlightView(self, bv::view_wview)), Num(SpotlightView(self, bv::view_hview))}));
}

void FreeMask(CInstance* self, CInstance* other) {
  if (MaskExists(self, other)) fx::CallReal(self, other, fn::surface_free, {*Slot(self, iv::surf)});
}

void Blend(CInstance* self, CInstance* other, double mode) {
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(mode)});
}

// The mask: white (the complement of the darkness colour) with the hero's
// disc, relative to the view, subtracted.
void DrawMask(CInstance* self, CInstance* other) {
  fx::CallReal(self, other, fn::surface_set_target, {*Slot(self, iv::surf)});
  fx::CallReal(self, other, fn::draw_clear, {Num(kSpotlightWhite - Var(self, iv::surf_colour))});
  if (HeroExists(self, other)) {
    Blend(self, other, kSpotlightBlendSubtract);
    const double cx = HeroGet(bv::x) - SpotlightView(self, bv::view_xview), cy = HeroGet(bv::y) - SpotlightView(self, bv::view_yview);
    fx::CallReal(self, other, fn::draw_circle_colour,
                 {Num(cx), Num(cy), Num(Var(self, iv::scale)), Num(kSpotlightWhite), Num(kSpotlightWhite), Num(0)});
    Blend(self, other, kSpotlightBlendNormal);
  }
  fx::CallReal(self, other, fn::surface_reset_target, {});
}

}  // namespace

void vdl_Object_obj_spotlight_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spotlight_Create_0");
  VD_LINE(1);
  SetVar(self, iv::scale, 0);
  SetVar(self, iv::state, -1);
  VD_LINE(2);
  MakeMask(self, other);
  VD_LINE(3);
  SetVar(self, iv::surf_colour, 0);
  SetVar(self, iv::ready, 0);
  VD_LINE(4);
  AssignReal(GlobalSlot(gv::powerup), 1);
  VD_LINE(5);
  self->SetAlarm(0, 48);
  self->SetAlarm(1, 1);
}

// The hero's entrance: at the room's left edge, rising, in the air and deaf
// to the controls.
void vdl_Object_obj_spotlight_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spotlight_Alarm_1");
  VD_LINE(1);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, obj::obj_player, [&] {
    SetVar(s, iv::disable_controls, 1);
    WriteBuiltin(s, bv::visible, ARRAY_INDEX_WHOLE, 1);
    WriteBuiltin(s, bv::x, ARRAY_INDEX_WHOLE, 0);
    WriteBuiltin(s, bv::y, ARRAY_INDEX_WHOLE, 128);
    WriteBuiltin(s, bv::vspeed, ARRAY_INDEX_WHOLE, -3);
    SetVar(s, iv::jumping, 1);
    SetVar(s, iv::state, 2);
  });
  VD_LINE(2);
  SetVar(self, iv::ready, 1);
}

void vdl_Object_obj_spotlight_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_spotlight_Alarm_0");
  SetVar(self, iv::state, 0);
}

void vdl_Object_obj_spotlight_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spotlight_Step_0");
  VD_LINE(1);
  const double scale = Var(self, iv::scale);
  switch (Real_TruncToInt32(Var(self, iv::state))) {
    case 0:
      SetVar(self, iv::scale, scale + kOpen);
      if (Ge(scale + kOpen, kOpenTo)) SetVar(self, iv::state, 1);
      break;
    case 1:
      SetVar(self, iv::scale, scale + kHold);
      if (Gt(scale + kHold, kHoldTo)) {
        SetVar(self, iv::state, 2);
        SetTargetVar(obj::obj_player, iv::disable_controls, 0);
      }
      break;
    case 2:
      SetVar(self, iv::scale, scale + kWiden);
      // The rest of the step still runs on the ended spotlight.
      if (Gt(scale + kWiden, SpotlightView(self, bv::view_wview))) DestroySelf(self, other);
      break;
    default:
      break;
  }
  // An ended spotlight draws no more: its Destroy event has freed the mask,
  // and a mask made again here would never be freed.
  if (!Gone(self)) {
    VD_LINE(2);
    if (!MaskExists(self, other)) MakeMask(self, other);
    VD_LINE(3);
    DrawMask(self, other);
  }
  VD_LINE(4);
  if (!Truthy(self, iv::ready)) return;
  CInstance* spotlight = self;
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, obj::obj_player, [&] {
    if (Eq(Var(s, iv::state), 2)) {
      SetVar(s, iv::jump_style, 4);
      WriteBuiltin(s, bv::hspeed, ARRAY_INDEX_WHOLE, kDrift);
    } else {
      WriteBuiltin(s, bv::hspeed, ARRAY_INDEX_WHOLE, 0);
      SetVar(s, iv::animation, 6);
      SetVar(spotlight, iv::ready, 0);
    }
  });
}

// The darkness over the view, then the hero over it, fading out from 49
// pixels on until the iris is as wide as the view.
void vdl_Object_obj_spotlight_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spotlight_Draw_0");
  VD_LINE(1);
  Blend(self, other, kSpotlightBlendSubtract);
  fx::CallReal(self, other, fn::draw_surface,
               {*Slot(self, iv::surf), Num(SpotlightView(self, bv::view_xview)), Num(SpotlightView(self, bv::view_yview))});
  Blend(self, other, kSpotlightBlendNormal);
  VD_LINE(2);
  if (!HeroExists(self, other)) return;
  const double width = SpotlightView(self, bv::view_wview);
  const double alpha = 1 - std::clamp((Var(self, iv::scale) - kHoldTo) / (width - kHoldTo), 0.0, 1.0);
  fx::ScriptReal(code::player_draw, self, other, {alpha});
}

void vdl_Object_obj_spotlight_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spotlight_Destroy_0");
  FreeMask(self, other);
}

void vdl_Object_obj_spotlight_Other_5(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spotlight_Other_5");
  FreeMask(self, other);
}
