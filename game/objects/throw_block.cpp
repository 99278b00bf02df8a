// The throw block. Placed, it is a wall that waits for the hero; touched on
// a side or stood on by a hero who may carry, it becomes the holdable throw
// block already in the hero's hands. Thrown (released with neither "up" nor
// "down") or kicked by a hero who may not carry, it slides for good at 2.75
// pixels a step, and breaks into shards on the first solid in its way, or
// the step after it was released into a wall; where it breaks a block
// bumper strikes the block it ran into.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr float kSlide = 2.75f;

bool CanHold(CInstance* self, CInstance* other) { return gd::Run(code::can_hold, self, other) > 0.5; }

void ThrowBlockInherited(CInstance* self, CInstance* other) { fx::CallReal(self, other, fn::event_inherited, {}); }

// The hero's kick pose, a flash beside the block.
void KickFlash(CInstance* self, CInstance* other) {
  gd::SetVarOnAll(obj::obj_player, iv::animation, 3);
  const double puff = CreateExt(self, other, self->x + 8, self->y, obj::obj_smoke);
  if (CInstance* smoke = gd::Live(puff)) {
    smoke->SetSpriteIndex(spr::spr_spinthump);
    smoke->image_speed = 0.25f;
  }
}

}  // namespace

// ------------------------------------------------------------------- placed

void vdl_Object_obj_throwblock_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_throwblock_Create_0");
  VD_LINE(1);
  self->image_speed = 0.25f;
}

// The hero beside it (2 pixels out) or on its top, able to carry: the
// holdable form in the hands, this wall gone.
void vdl_Object_obj_throwblock_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_throwblock_Step_0");
  VD_LINE(1);
  if (!Exists(self, other, obj::obj_player)) return;
  const SBoundingBox b = Box(self);
  const bool side = Hits(self, other, b.left - 2, b.top - 1, b.right + 2, b.bottom - 2, obj::obj_player, Mode::Box);
  const bool top = Hits(self, other, b.left, b.top - 5, b.right, b.top + 4, obj::obj_player, Mode::Box);
  if (!(side || top) || !CanHold(self, other)) return;
  VD_LINE(2);
  const double made = CreateExt(self, other, HeroGet(bv::x), HeroGet(bv::y), obj::obj_throwblock_th);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Real_TruncToInt32(made), [&] {
    gd::SetVarOnAll(obj::obj_player, iv::holding, 1);
    SetVar(s, iv::held, 1);
    s->SetSpeed(0);
    s->gravity = 0;
    SetVar(s, iv::ypls, 0);
  });
  VD_LINE(3);
  DestroySelf(self, other);
}

// ----------------------------------------------------------------- holdable

void vdl_Object_obj_throwblock_th_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_throwblock_th_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  VD_LINE(2);
  ThrowBlockInherited(self, other);
}

// Still while carried; free, it breaks when it was left in a wall, and
// animates while it slides.
void vdl_Object_obj_throwblock_th_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_throwblock_th_Step_0");
  VD_LINE(1);
  ThrowBlockInherited(self, other);
  if (Gone(self)) return;
  VD_LINE(2);
  if (Truthy(self, iv::held)) {
    self->image_speed = 0;
    return;
  }
  VD_LINE(3);
  if (Truthy(self, iv::inwall)) UserEvent(self, other, 2);
  self->image_speed = static_cast<float>(Var(self, iv::slide) / 2);
}

// Released: the holdable parent's release; with neither "up" nor "down"
// held it is thrown the way the hero faces, whatever the hero's speed.
void vdl_Object_obj_throwblock_th_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_throwblock_th_Other_10");
  VD_LINE(1);
  ThrowBlockInherited(self, other);
  VD_LINE(2);
  if (gd::Held(self, other, "up") || gd::Held(self, other, "down")) return;
  self->SetHSpeed(static_cast<float>(kSlide * HeroGet(bv::image_xscale)));
  SetVar(self, iv::slide, 1);
}

// The kick: a resting block that was never set sliding, touched by a hero
// who may not carry, slides away from the hero. A hero who may carry picks
// it up instead (the parent's Step).
void vdl_Object_obj_throwblock_th_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_throwblock_th_Collision_25");
  VD_LINE(1);
  if (other == nullptr || Truthy(self, iv::slide) || Truthy(self, iv::held) || CanHold(self, other) ||
      !Eq(self->vspeed, 0))
    return;
  VD_LINE(2);
  gd::PlaySound(self, other, "kick");
  VD_LINE(3);
  self->SetHSpeed(Lt(other->x, self->x + 8) ? kSlide : -kSlide);
  SetVar(self, iv::slide, 1);
  VD_LINE(4);
  KickFlash(self, other);
}

// The break: shards flying up, the brick sound, gone.
void vdl_Object_obj_throwblock_th_Other_12(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_throwblock_th_Other_12");
  VD_LINE(1);
  Value a("brick"), b("brick2"), picked;
  SValue* names[] = {a.get(), b.get()};
  Direct_Choose(picked.get(), 2, names);
  Value result;
  CallScript(code::play_sound, self, other, result.get(), {picked.get()});
  VD_LINE(2);
  fx::ScriptReal(code::shard, self, other, {self->x + 8, self->y + 8, static_cast<double>(spr::spr_shard_th), 0});
  VD_LINE(3);
  DestroySelf(self, other);
}

// A wall met: the physics family's turn while it has never slid; sliding, a
// solid in the strip ahead breaks it (a walking enemy there does nothing).
void vdl_Object_obj_throwblock_th_Other_13(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_throwblock_th_Other_13");
  VD_LINE(1);
  if (!Truthy(self, iv::slide)) {
    ThrowBlockInherited(self, other);
    return;
  }
  VD_LINE(2);
  const SBoundingBox b = Box(self);
  const double h = self->hspeed;
  bool wall = false;
  if (Lt(h, 0))
    wall = Hits(self, other, b.left - h, b.top + 4, b.left, b.bottom - 1, obj::obj_solid, Mode::Precise);
  else if (Gt(h, 0))
    wall = Hits(self, other, b.right, b.top + 4, b.right + h, b.bottom - 1, obj::obj_solid, Mode::Precise);
  VD_LINE(3);
  if (wall) UserEvent(self, other, 2);
}

// A bumper where it went strikes the block beside or under it; the parent
// frees the hero's hands.
void vdl_Object_obj_throwblock_th_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_throwblock_th_Destroy_0");
  VD_LINE(1);
  CreateExt(self, other, self->x + 8, self->y, obj::obj_blockbumper);
  VD_LINE(2);
  ThrowBlockInherited(self, other);
}

// Carried by a hero facing left it is drawn mirrored about its cell.
void vdl_Object_obj_throwblock_th_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_throwblock_th_Draw_0");
  VD_LINE(1);
  const bool mirrored = Truthy(self, iv::held) && Eq(HeroGet(bv::image_xscale), -1);
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {Num(self->sprite_index), Num(self->image_index), Num(self->x + (mirrored ? 16 : 0)), Num(self->y + 1),
                Num(mirrored ? -1 : 1), Num(1), Num(0), Num(16777215), Num(1)});
}
