// Bricks and flip blocks. A brick breaks into shards for 50 points when a
// powered-up hero hits it or a striker (shock wave, block bumper,
// explosion) reaches it; a small hero only bumps it. A flip block turns, at
// the end of its bump, into a spinning block that anything passes through,
// and becomes a wall again after nine turns, once the hero is clear of it.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kBrickPoints = 50;
constexpr double kFlipTurns = 8;  // turns after the first before it may settle

void BricksInherited(CInstance* self, CInstance* other) { fx::CallReal(self, other, fn::event_inherited, {}); }

// "brick" or "brick2", one at random.
void BreakSound(CInstance* self, CInstance* other) {
  Value a("brick"), b("brick2"), drawn, result;
  SValue* names[] = {a.get(), b.get()};
  Direct_Choose(drawn.get(), 2, names);
  CallScript(code::play_sound, self, other, result.get(), {drawn.get()});
}

}  // namespace

// -------------------------------------------------------------------- brick

// Always frame 0: the parent's Begin Step shows image_speed x frames.
void vdl_Object_obj_brick_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_brick_Create_0");
  VD_LINE(1);
  BricksInherited(self, other);
  self->image_speed = 0;
}

// A powered-up hero breaks it in the next step; strikers have set the break
// for four steps on, which this brings forward the same way.
void vdl_Object_obj_brick_Other_10(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_brick_Other_10");
  VD_LINE(1);
  if (Ge(fx::GlobalReal(gv::powerup), 1)) self->SetAlarm(11, 1);
}

// The break: a sound, the points, a puff over the brick and eight shards,
// thrown up while the brick still rises, else dropped.
void vdl_Object_obj_brick_Alarm_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_brick_Alarm_11");
  VD_LINE(1);
  BreakSound(self, other);
  VD_LINE(2);
  WriteBuiltin(self, bv::score, ARRAY_INDEX_WHOLE, BuiltinReal(self, bv::score) + kBrickPoints);
  VD_LINE(3);
  if (CInstance* puff = gd::Live(CreateExt(self, other, self->x + 8.0, self->y, obj::obj_smoke))) {
    puff->SetSpriteIndex(spr::spr_spinthump);
    puff->image_speed = 0.25f;
  }
  VD_LINE(4);
  const double sprite = Exists(self, other, obj::obj_underground) ? spr::spr_shard_blue : spr::spr_shard;
  VD_LINE(5);
  const double direction = Lt(self->vspeed, 0) ? 0 : 180;
  fx::ScriptReal(code::shard, self, other, {self->x + 8.0, self->y + 8.0, sprite, direction});
  VD_LINE(6);
  DestroySelf(self, other);
}

// --------------------------------------------------------------- flip block

void vdl_Object_obj_flipblock_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_flipblock_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  self->image_index = 0;
  VD_LINE(2);
  BricksInherited(self, other);
  VD_LINE(3);
  SetVar(self, iv::bumpsprite, spr::spr_flipblock_flip);
}

// The end of the bump starts the spin in its place; the wall goes with the
// block.
void vdl_Object_obj_flipblock_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_flipblock_Alarm_1");
  VD_LINE(1);
  self->SetVSpeed(0);
  self->SetPosition(self->x, self->ystart);
  VD_LINE(2);
  CreateExt(self, other, self->x, self->y, obj::obj_flipblock_flip);
  DestroySelf(self, other);
}

// ------------------------------------------------------------ spinning flip

void vdl_Object_obj_flipblock_flip_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_flipblock_flip_Create_0");
  VD_LINE(1);
  self->image_speed = 0.3f;
  SetVar(self, iv::flips, kFlipTurns);
}

// A turn ends: count it, and after the last one become a block again unless
// the hero stands in the way, in which case the next turn tries again.
void vdl_Object_obj_flipblock_flip_Other_7(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_flipblock_flip_Other_7");
  VD_LINE(1);
  const double flips = Var(self, iv::flips);
  if (Gt(flips, 0)) {
    SetVar(self, iv::flips, flips - 1);
    return;
  }
  VD_LINE(2);
  const SBoundingBox b = Box(self);
  if (Hits(self, other, b.left, b.top, b.right, b.bottom, obj::obj_player, Mode::Box)) return;
  VD_LINE(3);
  CreateExt(self, other, self->x, self->y, obj::obj_flipblock);
  DestroySelf(self, other);
}
