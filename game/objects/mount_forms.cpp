// The companion's unridden forms. The runaway bolts the way the hurt hero
// faced, with the hero hopped up and shown again, and cannot be caught for
// 80 steps. The waiting creature, left by a dismount or a hatch, hops on
// the spot and blinks. A hero coming down on either with empty hands sits
// on it again: a new mount in the colour of the creature touched.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kMountFormsWhite = 16777215;
constexpr int kGrace = 80, kBlinkOn = 60, kBlinkOff = 76;

void MountFormsInherited(CInstance* self, CInstance* other) { fx::CallReal(self, other, fn::event_inherited, {}); }

void DrawForm(CInstance* self, CInstance* other) {
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {Num(self->sprite_index), Num(self->image_index), Num(self->x), Num(self->y + 1),
                Num(self->image_xscale), Num(1), Num(0), Num(kMountFormsWhite), Num(self->image_alpha)});
}

// The hero (other) comes down on the creature with empty hands and shown:
// it sits on it, and a mount in this creature's colour replaces it.
void Remount(CInstance* self, CInstance* other) {
  if (other == nullptr || !Gt(other->vspeed, 0) || Var(other, iv::holding) > 0.5 ||
      !Eq(BuiltinReal(other, bv::visible), 1))
    return;
  other->SetPosition(self->x, self->y);
  SetVar(other, iv::holding, 3);
  const double made = CreateExt(self, other, self->x, self->y, obj::obj_draxle);
  SetVar(self, iv::draxle, made);
  if (CInstance* mount = gd::Live(made)) Assign(Slot(mount, iv::colour), Slot(self, iv::colour));
  gd::PlaySound(self, other, "draxle", 0);
  DestroySelf(self, other);
}

// The waiting creature stands: it hops again unless it is rising.
void MountFormsHop(CInstance* self, CInstance*) {
  if (!Lt(self->vspeed, 0)) self->SetVSpeed(Truthy(self, iv::swimming) ? -0.5f : -1.5f);
}

}  // namespace

// ---------------------------------------------------------------- runaway

void vdl_Object_obj_draxle_runaway_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_runaway_Create_0");
  VD_LINE(1);
  SetVar(self, iv::colour, 0);
  self->image_speed = 0.25f;
  VD_LINE(2);
  if (Exists(self, other, obj::obj_player)) {
    self->SetImageXScale(static_cast<float>(HeroGet(bv::image_xscale)));
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, obj::obj_player, [&] {
      s->SetVSpeed(-4);
      WriteBuiltin(s, bv::visible, ARRAY_INDEX_WHOLE, 1);
    });
  } else {
    self->SetImageXScale(1);
  }
  VD_LINE(3);
  self->SetHSpeed(self->image_xscale * 2);
  AssignReal(GlobalSlot(gv::draxle), 0);
  gd::PlaySound(self, other, "hurt");
  VD_LINE(4);
  SetVar(self, iv::ready, 0);
  self->SetAlarm(0, kGrace);
  VD_LINE(5);
  MountFormsInherited(self, other);
}

// The grace is over: it may be caught.
void vdl_Object_obj_draxle_runaway_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_draxle_runaway_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 1);
}

// It runs as the physics family moves it, facing its way.
void vdl_Object_obj_draxle_runaway_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_runaway_Step_0");
  VD_LINE(1);
  MountFormsInherited(self, other);
  if (Gone(self)) return;
  VD_LINE(2);
  self->SetImageXScale(Gt(self->hspeed, 0) ? 1.0f : -1.0f);
}

void vdl_Object_obj_draxle_runaway_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_runaway_Collision_25");
  VD_LINE(1);
  if (!Eq(Var(self, iv::ready), 1)) return;
  VD_LINE(2);
  Remount(self, other);
}

void vdl_Object_obj_draxle_runaway_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_runaway_Draw_0");
  VD_LINE(1);
  DrawForm(self, other);
}

// ---------------------------------------------------------------- waiting

void vdl_Object_obj_draxle_abandon_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_abandon_Create_0");
  VD_LINE(1);
  SetVar(self, iv::colour, 0);
  self->image_speed = 0;
  self->SetImageXScale(1);
  VD_LINE(2);
  self->SetAlarm(0, kBlinkOn);
  self->SetAlarm(1, kBlinkOff);
  VD_LINE(3);
  MountFormsInherited(self, other);
}

// The blink: frame 1 for 16 steps after 60 of frame 0, over and over.
void vdl_Object_obj_draxle_abandon_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_draxle_abandon_Alarm_0");
  VD_LINE(1);
  self->image_index = 1;
}

void vdl_Object_obj_draxle_abandon_Alarm_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_draxle_abandon_Alarm_1");
  VD_LINE(1);
  self->image_index = 0;
  self->SetAlarm(0, kBlinkOn);
  self->SetAlarm(1, kBlinkOff);
}

void vdl_Object_obj_draxle_abandon_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_abandon_Collision_25");
  VD_LINE(1);
  Remount(self, other);
}

// The physics family's vertical step, but standing starts a new hop.
void vdl_Object_obj_draxle_abandon_Other_14(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_abandon_Other_14");
  VD_LINE(1);
  VerticalStep(self, other, MountFormsHop);
}

void vdl_Object_obj_draxle_abandon_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_abandon_Draw_0");
  VD_LINE(1);
  DrawForm(self, other);
}
