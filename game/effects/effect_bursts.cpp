// The effect objects of awards and impacts: the score pop-up (whose user
// events award the points), the explosion that knocks resting blocks up,
// the note thrown from a note block, the four-star burst and the one-shot
// puff. Each removes itself; nothing keeps a reference to them.
#include <cmath>

#include "builtins/direct_calls.h"
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kEffectBurstsWhite = 16777215;

double Grow(double v) { return std::fmin(v + 0.0625, 1.0); }

void DrawFrame(CInstance* self, CInstance* other, double frame, double x, double y, double xscale, double yscale,
               double angle, double colour, double alpha) {
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {Num(self->sprite_index), Num(frame), Num(x), Num(y), Num(xscale), Num(yscale), Num(angle), Num(colour),
                Num(alpha)});
}

// User event n of the pop-up: the points into the runner's score, then the
// number shown.
void Award(CInstance* self, double points, int32_t sprite) {
  WriteBuiltin(self, bv::score, ARRAY_INDEX_WHOLE, BuiltinReal(self, bv::score) + points);
  self->SetSpriteIndex(sprite);
}

}  // namespace

// -------------------------------------------------------------- score pop-up

// Rises at one pixel a step, slowing by 1/64 a step, from nothing.
void vdl_Object_obj_score_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_score_Create_0");
  VD_LINE(1);
  self->SetVSpeed(-1);
  VD_LINE(2);
  self->friction = 0.015625f;
  VD_LINE(3);
  self->SetImageXScale(0);
  self->SetImageYScale(0);
}

// Full size in 16 steps; once still, it fades in eight steps and is gone.
void vdl_Object_obj_score_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_score_Step_0");
  VD_LINE(1);
  self->SetImageXScale(static_cast<float>(Grow(self->image_xscale)));
  VD_LINE(2);
  self->SetImageYScale(static_cast<float>(Grow(self->image_yscale)));
  VD_LINE(3);
  if (Eq(self->vspeed, 0)) self->image_alpha = static_cast<float>(self->image_alpha - 0.125);
  VD_LINE(4);
  if (Eq(self->image_alpha, 0)) DestroySelf(self, other);
}

void vdl_Object_obj_score_Other_10(CInstance* self, CInstance*) { Award(self, 10, spr::spr_10pts); }
void vdl_Object_obj_score_Other_11(CInstance* self, CInstance*) { Award(self, 100, spr::spr_100pts); }
void vdl_Object_obj_score_Other_12(CInstance* self, CInstance*) { Award(self, 200, spr::spr_200pts); }
void vdl_Object_obj_score_Other_13(CInstance* self, CInstance*) { Award(self, 400, spr::spr_400pts); }
void vdl_Object_obj_score_Other_14(CInstance* self, CInstance*) { Award(self, 800, spr::spr_800pts); }
void vdl_Object_obj_score_Other_15(CInstance* self, CInstance*) { Award(self, 1000, spr::spr_1000pts); }
void vdl_Object_obj_score_Other_16(CInstance* self, CInstance*) { Award(self, 2000, spr::spr_2000pts); }
void vdl_Object_obj_score_Other_17(CInstance* self, CInstance*) { Award(self, 4000, spr::spr_4000pts); }
void vdl_Object_obj_score_Other_18(CInstance* self, CInstance*) { Award(self, 8000, spr::spr_8000pts); }

// Never drawn closer than 16 pixels to the top of view 0: above that line
// it shows on the line (rounded), while y itself keeps rising.
void vdl_Object_obj_score_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_score_Draw_0");
  VD_LINE(1);
  const double top = BuiltinReal(self, bv::view_yview, 0) + 16;
  VD_LINE(2);
  const double y = Gt(self->y, top) ? self->y : fx::CallReal(self, other, fn::round, {Num(top)});
  DrawFrame(self, other, -1, self->x, y, self->image_xscale, self->image_yscale, 0, kEffectBurstsWhite, self->image_alpha);
}

// ------------------------------------------------------------------ explosion

// Heard only where it can be seen; the blast loops frames 1-4 for a second
// around a core that jumps every second step.
void vdl_Object_obj_explosion_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_explosion_Create_0");
  VD_LINE(1);
  if (!(fx::ScriptReal(code::outside_view, self, other, {}) > 0.5)) {
    Value name("explode"), loop(0.0), played;
    CallScript(code::play_sound, self, other, played.get(), {name.get(), loop.get()});
  }
  VD_LINE(2);
  self->image_speed = 0.25f;
  VD_LINE(3);
  WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, 1);
  VD_LINE(4);
  self->SetAlarm(0, 60);
  VD_LINE(5);
  SetVar(self, iv::ready, 0);
  SetVar(self, iv::scale, 1);
  SetVar(self, iv::bomx, 0);
  SetVar(self, iv::bomy, 0);
  VD_LINE(6);
  self->SetAlarm(1, 2);
}

void vdl_Object_obj_explosion_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_explosion_Alarm_0");
  VD_LINE(1);
  DestroySelf(self, other);
}

void vdl_Object_obj_explosion_Alarm_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_explosion_Alarm_1");
  VD_LINE(1);
  SetVar(self, iv::bomx, Direct_RandomRange(4, -4));
  VD_LINE(2);
  SetVar(self, iv::bomy, Direct_RandomRange(4, -4));
  VD_LINE(3);
  self->SetAlarm(1, 2);
}

// Throbs between 0.5 and 2 by a quarter a step; a turning value is held for
// the step that reaches it.
void vdl_Object_obj_explosion_Step_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_explosion_Step_0");
  VD_LINE(1);
  if (!Truthy(self, iv::ready)) {
    SetVar(self, iv::scale, Var(self, iv::scale) + 0.25);
    if (Ge(Var(self, iv::scale), 2)) SetVar(self, iv::ready, 1);
  } else {
    VD_LINE(2);
    SetVar(self, iv::scale, Var(self, iv::scale) - 0.25);
    if (Le(Var(self, iv::scale), 0.5)) SetVar(self, iv::ready, 0);
  }
}

void vdl_Object_obj_explosion_Other_7(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_explosion_Other_7");
  VD_LINE(1);
  WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, 1);
}

// A resting block is knocked up as by a hit from below, and busy until it
// has settled again; a bouncing one (or one whose ready is no number) is
// left alone.
void vdl_Object_obj_explosion_Collision_261(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_explosion_Collision_261");
  if (other == nullptr) return;
  VD_LINE(1);
  const SValue* ready = Slot(other, iv::ready);
  if (!fx::IsNumber(*ready) || !Eq(Value_ToReal(const_cast<SValue*>(ready)), 0)) return;
  CInstance* block = other;
  CInstance* blast = self;
  VD_LINE(2);
  SetVar(block, iv::ready, 1);
  VD_LINE(3);
  block->SetVSpeed(-2);
  VD_LINE(4);
  block->SetAlarm(0, 4);
  VD_LINE(5);
  block->SetAlarm(11, 4);
  VD_LINE(6);
  UserEvent(block, blast, 0);
}

// The hero's user event 0, which the hero does not define.
void vdl_Object_obj_explosion_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_explosion_Collision_25");
  VD_LINE(1);
  if (other != nullptr) UserEvent(other, self, 0);
}

// The blast at its throb, then the core over it, unscaled at its offset.
void vdl_Object_obj_explosion_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_explosion_Draw_0");
  VD_LINE(1);
  const double scale = Var(self, iv::scale);
  DrawFrame(self, other, -1, self->x, self->y, scale, scale, 0, kEffectBurstsWhite, 1);
  VD_LINE(2);
  DrawFrame(self, other, 0, self->x + Var(self, iv::bomx), self->y + Var(self, iv::bomy), 1, 1, 0, kEffectBurstsWhite, 1);
}

// ----------------------------------------------------------------------- note

void vdl_Object_obj_note_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_note_Create_0");
  VD_LINE(1);
  self->gravity = 0.125f;
}

void vdl_Object_obj_note_Other_40(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_note_Other_40");
  VD_LINE(1);
  DestroySelf(self, other);
}

// ---------------------------------------------------------------- star burst

void vdl_Object_obj_stars_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_stars_Create_0");
  VD_LINE(1);
  SetVar(self, iv::pos, 0);
  VD_LINE(2);
  self->SetImageXScale(0);
  self->SetImageYScale(0);
  VD_LINE(3);
  SetVar(self, iv::width, 1);
  SetVar(self, iv::height, 1);
  VD_LINE(4);
  SetVar(self, iv::divider, 16);
}

// Each step closes 1/divider of the way to 36; gone on reaching 32.
void vdl_Object_obj_stars_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_stars_Step_0");
  VD_LINE(1);
  const double pos = Var(self, iv::pos);
  SetVar(self, iv::pos, pos + (36 - pos) / Var(self, iv::divider));
  VD_LINE(2);
  if (Ge(Var(self, iv::pos), 32)) DestroySelf(self, other);
  VD_LINE(3);
  self->SetImageXScale(static_cast<float>(Grow(self->image_xscale)));
  self->SetImageYScale(static_cast<float>(Grow(self->image_yscale)));
}

// Four stars on the diagonals, always frame 0.
void vdl_Object_obj_stars_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_stars_Draw_0");
  VD_LINE(1);
  const double dx = Var(self, iv::pos) * Var(self, iv::width);
  const double dy = Var(self, iv::pos) * Var(self, iv::height);
  const double corners[4][2] = {{dx, dy}, {-dx, dy}, {dx, -dy}, {-dx, -dy}};
  for (const auto& c : corners)
    DrawFrame(self, other, 0, self->x + c[0], self->y + c[1], self->image_xscale, self->image_yscale,
              self->image_angle, static_cast<double>(self->image_blend), self->image_alpha);
}

// ---------------------------------------------------------------------- puff

void vdl_Object_obj_smoke_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_smoke_Create_0");
  VD_LINE(1);
  self->image_speed = 0.5f;
}

void vdl_Object_obj_smoke_Other_7(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_smoke_Other_7");
  VD_LINE(1);
  DestroySelf(self, other);
}
