// Note blocks: a hero standing on one sets off a bounce (down at 3 pixels a
// step, slowed by 0.5 a step, the block's wall dragged one step behind and
// the hero held on its top), and as the block rises back past its rest
// height it pops two notes and throws the hero up with "trampoline". Hit
// from below or pounded from above it bumps like any block. The hidden note
// block is an invisible marker that a hero jumping into it from below turns
// into a note block, already bumped.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr float kSetOff = 3.0f;      // the bounce's first speed, downwards
constexpr float kSlowing = 0.5f;     // taken off the speed every step
constexpr float kLaunch = -4.125f;   // the hero's speed when thrown
constexpr double kBand = 11;         // a hero counts as above the block while y < block y - 11
constexpr double kOnTop = 16;        // the hero's y when it stands on the block

bool HeroAbove(CInstance* self, CInstance* other) {
  return Exists(self, other, obj::obj_player) && Lt(HeroGet(bv::y), self->y - kBand);
}

// The band over the block's top where the hero is held and thrown.
bool HeroInBand(CInstance* self, CInstance* other) {
  const SBoundingBox b = Box(self);
  return Hits(self, other, b.left, b.top - 5, b.right, b.top + 4, obj::obj_player, Mode::Box);
}

// A note flying off a top corner: motion_set(direction, 1).
void Note(CInstance* self, CInstance* other, double x, double y, float direction) {
  if (CInstance* note = gd::Live(CreateExt(self, other, x, y, obj::obj_note))) {
    note->SetDirection(direction);
    note->SetSpeed(1);
  }
}

}  // namespace

void vdl_Object_obj_noteblock_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_noteblock_Create_0");
  VD_LINE(1);
  self->image_speed = 0.15f;
  SetVar(self, iv::top, 0);
  VD_LINE(2);
  fx::CallReal(self, other, fn::event_inherited, {});
}

// In place of the parent's (the note block keeps its depth): a grounded hero
// standing on the top sets the bounce off; a bounce under way slows and
// brings the wall along.
void vdl_Object_obj_noteblock_Step_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_noteblock_Step_1");
  VD_LINE(1);
  if (Eq(Var(self, iv::ready), 0)) {
    if (!HeroAbove(self, other) || !Lt(HeroVar(iv::state), 2)) return;
    const SBoundingBox b = Box(self);
    if (!Hits(self, other, b.left, b.top - 1, b.right, b.top - 1, obj::obj_player, Mode::Box)) return;
    VD_LINE(2);
    self->SetVSpeed(kSetOff);
    SetVar(self, iv::ready, 1);
    SetVar(self, iv::top, 1);
    return;
  }
  VD_LINE(3);
  if (!Eq(Var(self, iv::ready), 1) || !Eq(Var(self, iv::top), 1)) return;
  SetTargetVar(obj::obj_player, iv::jumping, 2);
  self->SetVSpeed(self->vspeed - kSlowing);
  // The block moves after this, so its wall stays one step behind.
  if (CInstance* wall = gd::Live(Var(self, iv::mysolid))) wall->SetPosition(wall->x, self->y);
}

// The hero in the band above is held still (and on the top while the block
// moves); then the launch test, every step.
void vdl_Object_obj_noteblock_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_noteblock_Step_2");
  VD_LINE(1);
  if (HeroAbove(self, other) && HeroInBand(self, other)) {
    SetTargetVar(obj::obj_player, iv::jumping, 2);
    SetTargetBuiltin(obj::obj_player, bv::hspeed, 0);
    if (!Eq(self->vspeed, 0)) SetTargetBuiltin(obj::obj_player, bv::y, self->y - kOnTop);
  }
  VD_LINE(2);
  UserEvent(self, other, 1);
}

// The launch, once the bouncing block has risen back past its rest height:
// the notes, the block at rest, and a hero still on top thrown up, higher
// for as long as "jump" is held.
void vdl_Object_obj_noteblock_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_noteblock_Other_11");
  VD_LINE(1);
  if (!Eq(Var(self, iv::ready), 1) || !Eq(Var(self, iv::top), 1) || !Lt(self->vspeed, 0) ||
      !Lt(self->y, self->ystart))
    return;
  const SBoundingBox risen = Box(self);
  Note(self, other, risen.left, risen.top, 135);
  Note(self, other, risen.right, risen.top, 45);
  VD_LINE(2);
  self->SetVSpeed(0);
  self->SetPosition(self->x, self->ystart);
  SetVar(self, iv::ready, 0);
  SetVar(self, iv::top, 0);
  VD_LINE(3);
  if (!HeroInBand(self, other)) return;
  gd::PlaySound(self, other, "trampoline");
  SetTargetBuiltin(obj::obj_player, bv::vspeed, kLaunch);
  SetTargetVar(obj::obj_player, iv::jumping, gd::Held(self, other, "jump") ? 1 : 2);
}

// Only a hero rising into it from below (its top edge under the marker's
// bottom edge one step of motion ago) reveals it: a note block in its place,
// bumped up as a striker bumps, with no hit reaction.
void vdl_Object_obj_noteblock_hidden_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_noteblock_hidden_Collision_25");
  VD_LINE(1);
  if (other == nullptr || !Lt(other->vspeed, 0)) return;
  if (!Gt(Box(other).top, Box(self).bottom + other->vspeed)) return;
  VD_LINE(2);
  const double block = CreateExt(self, other, self->x, self->y, obj::obj_noteblock);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Real_TruncToInt32(block), [&] {
    if (!Eq(Var(s, iv::ready), 0)) return;
    SetVar(s, iv::ready, 1);
    s->SetVSpeed(-2);
    s->SetAlarm(0, 4);
  });
  VD_LINE(3);
  DestroySelf(self, other);
}
