// The warp pipes' mouths: invisible markers that, every step, look for the
// hero at the mouth asking to enter. On entry the pipe sound plays, the
// hero's pipe-travel form is made just inside the mouth and told how long
// it stays in the pipe at least, which way it travels and faces, and every
// hero is removed; the travel form does the rest. The glinting top mouth
// also gives off a sparkle every other step.
#include <cmath>

#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr int32_t kLeastSteps = 64;  // the travel form's least time in the pipe

// collision_rectangle against the hero: the instance found, or noone.
double HeroAt(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, bool precise,
              bool notme) {
  return Probe(self, other, x1, y1, x2, y2, obj::obj_player, precise ? Mode::Precise : Mode::Box, notme);
}
bool FoundHero(double id) { return Real_TruncToInt32(id) > 0; }

// Makes the travel form at (x, y) heading `direction`, then removes every
// hero; `dress` sets the rest on the new form.
template <typename Dress>
double Enter(CInstance* self, CInstance* other, double x, double y, double direction, Dress dress) {
  gd::PlaySound(self, other, "powerdown");
  const double made = CreateExt(self, other, x, y, obj::obj_player_warp);
  if (CInstance* form = gd::Live(made)) {
    form->SetAlarm(0, kLeastSteps);
    form->SetDirection(static_cast<float>(direction));
    dress(form);
  }
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, obj::obj_player, [&] { DestroySelf(s, o); });
  return made;
}

// A side mouth: "left" or "right" pressed while the hero stands or walks
// (no vertical speed) against the strip beside the marker.
void SideMouth(CInstance* self, CInstance* other, const char* action, double strip_x, double form_x,
               double direction) {
  if (!gd::Pressed(self, other, action)) return;
  const double found = HeroAt(self, other, strip_x, self->y, strip_x + 4, self->y + 31, true, true);
  SetVar(self, iv::myplayer, found);
  CInstance* hero = FoundHero(found) ? gd::Live(found) : nullptr;
  if (hero == nullptr || !Eq(hero->vspeed, 0)) return;
  SetVar(self, iv::player, Enter(self, other, form_x, self->y + 16, direction, [](CInstance*) {}));
}

}  // namespace

// The bottom mouth: "up" held while the hero rises into the line just
// under the mouth.
void vdl_Object_obj_warpbottom_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_warpbottom_Step_0");
  VD_LINE(1);
  if (!gd::Held(self, other, "up")) return;
  VD_LINE(2);
  const double found = HeroAt(self, other, self->x + 16, self->y + 18, self->x + 16, self->y + 24, false, false);
  SetVar(self, iv::myplayer, found);
  VD_LINE(3);
  CInstance* hero = FoundHero(found) ? gd::Live(found) : nullptr;
  if (hero == nullptr || !Lt(hero->vspeed, 0)) return;
  VD_LINE(4);
  const float facing = hero->image_xscale;
  const bool lower = !Eq(fx::GlobalReal(gv::powerup), 0) || Eq(fx::GlobalReal(gv::draxle), 1);
  SetVar(self, iv::player, Enter(self, other, self->x + 16, self->y + 16, 90, [&](CInstance* form) {
           form->SetImageXScale(facing);
           if (lower) form->SetPosition(form->x, form->y + 16);
         }));
}

void vdl_Object_obj_warpright_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_warpright_Step_0");
  VD_LINE(1);
  SideMouth(self, other, "left", self->x + 16, self->x + 24, 180);
}

void vdl_Object_obj_warpleft_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_warpleft_Step_0");
  VD_LINE(1);
  SideMouth(self, other, "right", self->x - 4, self->x - 8, 0);
}

// The top mouth: "down" pressed with the feet on the mouth, or a ground
// pound anywhere on the line from 16 pixels above it, which also makes the
// trip down faster.
void vdl_Object_obj_warptop_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_warptop_Step_0");
  VD_LINE(1);
  const double along = HeroAt(self, other, self->x + 16, self->y - 16, self->x + 16, self->y + 2, false, false);
  SetVar(self, iv::player, along);
  VD_LINE(2);
  const double feet = HeroAt(self, other, self->x + 16, self->y - 2, self->x + 16, self->y + 2, false, false);
  SetVar(self, iv::player2, feet);
  VD_LINE(3);
  CInstance* long_hero = FoundHero(along) ? gd::Live(along) : nullptr;
  const bool asked = FoundHero(feet) && gd::Pressed(self, other, "down");
  const bool pounding = !asked && long_hero != nullptr && Truthy(long_hero, iv::groundpound);
  if (!asked && !pounding) return;
  VD_LINE(4);
  const float facing = long_hero != nullptr ? long_hero->image_xscale : 1.0f;
  const bool fast = fx::Truth(Num(HeroVar(iv::groundpound)));
  SetVar(self, iv::myplayer, Enter(self, other, self->x + 16, self->y - 16, 270, [&](CInstance* form) {
           form->SetImageXScale(facing);
           if (fast) SetVar(form, iv::fast_enter, 1);
         }));
}

void vdl_Object_obj_glintpipe_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_glintpipe_Step_0");
  VD_LINE(1);
  CallNumbers(self, other, fn::event_inherited, {});
  VD_LINE(2);
  if (!fx::Truth(Num(std::fmod(fx::GlobalReal(gv::frames), 2.0)))) return;
  const double dy = Direct_RandomRange(8, 16);
  const double dx = Direct_RandomRange(4, 28);
  CInstance* spark = Instance_FindById(Direct_InstanceCreate(static_cast<float>(self->x + dx),
                                                             static_cast<float>(self->y + dy), obj::obj_smoke));
  if (spark == nullptr) return;
  spark->SetSpriteIndex(spr::spr_spark_coin);
  spark->image_speed = 0.25f;
  WriteBuiltin(spark, bv::depth, ARRAY_INDEX_WHOLE, 12);
  spark->SetVSpeed(static_cast<float>(Direct_RandomRange(-2, -3)));
  spark->gravity = 0.0625f;
}
