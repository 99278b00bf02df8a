// Three small level objects that strike other things: the shock wave, a
// growing invisible square that bumps every resting block it reaches; the
// block bumper, an invisible box that bumps one block and lives two steps;
// and the saw blade, which a rider or a hero in jump style 3 can stomp on.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

// Message blocks and the four on/off blocks are never bumped by the wave.
bool Unbumpable(int32_t sprite) {
  return sprite == spr::spr_msgblock || sprite == spr::spr_onoffblock_r || sprite == spr::spr_onoffblock_g ||
         sprite == spr::spr_onoffblock_y || sprite == spr::spr_onoffblock_b;
}

bool Resting(CInstance* block) { return Eq(Var(block, iv::ready), 0); }

}  // namespace

// --------------------------------------------------------------- shock wave

void vdl_Object_obj_thumpakiller_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_thumpakiller_Create_0");
  VD_LINE(1);
  gd::PlaySound(self, other, "thumpa", 0);
  VD_LINE(2);
  self->SetImageXScale(0);
  self->SetImageYScale(0);
  VD_LINE(3);
  self->SetAlarm(0, 36);
}

// 1/32 of the 240-pixel square a step: 3.75 pixels more on each side.
void vdl_Object_obj_thumpakiller_Step_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_thumpakiller_Step_0");
  VD_LINE(1);
  self->SetImageXScale(self->image_xscale + 0.03125f);
  self->SetImageYScale(self->image_yscale + 0.03125f);
}

void vdl_Object_obj_thumpakiller_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_thumpakiller_Alarm_0");
  VD_LINE(1);
  DestroySelf(self, other);
}

// A block still settling from a bump is struck again once it rests, while
// the wave covers it.
void vdl_Object_obj_thumpakiller_Collision_261(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_thumpakiller_Collision_261");
  VD_LINE(1);
  if (other == nullptr || Unbumpable(other->sprite_index)) return;
  VD_LINE(2);
  if (Resting(other)) gd::Bump(self, other);
}

// ------------------------------------------------------------- block bumper

void vdl_Object_obj_blockbumper_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_blockbumper_Create_0");
  VD_LINE(1);
  self->SetAlarm(0, 2);
  SetVar(self, iv::ready, 0);
}

void vdl_Object_obj_blockbumper_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockbumper_Alarm_0");
  VD_LINE(1);
  DestroySelf(self, other);
}

// The first resting block met is struck; the bumper is used up by it.
void vdl_Object_obj_blockbumper_Collision_261(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockbumper_Collision_261");
  VD_LINE(1);
  if (other == nullptr || Truthy(self, iv::ready) || !Resting(other)) return;
  VD_LINE(2);
  SetVar(self, iv::ready, 1);
  VD_LINE(3);
  gd::Bump(self, other);
}

// --------------------------------------------------------------- saw blade

void vdl_Object_obj_sawblade_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_sawblade_Create_0");
  VD_LINE(1);
  self->image_speed = 0.5f;
}

// A hero falling onto the blade's top bounces off it when it rides the
// companion or stomps in jump style 3; any other touch raises the hero's
// User Event 0.
void vdl_Object_obj_sawblade_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_sawblade_Collision_25");
  if (other == nullptr) return;
  VD_LINE(1);
  const bool above = Lt(Box(other).bottom, Box(self).top - self->vspeed + 5.0) && Gt(other->vspeed, 0);
  const bool safe = Eq(fx::GlobalReal(gv::draxle), 1) || Eq(Var(other, iv::jump_style), 3);
  if (above && safe) {
    VD_LINE(2);
    gd::PlaySound(self, other, "stomp", 0);
    gd::Run(code::player_bounce, self, other);
    VD_LINE(3);
    CInstance* s = self;
    CInstance* o = other;
    const double puff = CreateExt(s, o, other->x, Box(other).bottom - 8.0, obj::obj_smoke);
    With(s, o, static_cast<int32_t>(puff), [&] {
      s->SetSpriteIndex(spr::spr_spinthump);
      s->image_speed = 0.25f;
    });
    return;
  }
  VD_LINE(4);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, other->id, [&] { UserEvent(s, o, 0); });
}
