// The coins that count: the block coin, counted the moment it is made,
// which hops out of its source and bursts into points, sparkles and a ring
// on its way back down; the loose coin, a physical coin that falls, bounces
// and slides, blinks out after ten seconds and becomes a block coin when the
// hero takes it or a block bumped from below knocks it; and the coin
// creator, which gives five block coins sixteen steps apart.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr int32_t kLooseReady = 32;   // a loose coin can be knocked from this step on
constexpr int32_t kLooseBlink = 480;  // it blinks from here
constexpr int32_t kLooseGone = 600;   // and is gone here
constexpr int32_t kCreatorGap = 16;

void BlockCoinsSetY(CInstance* self, double y) { self->SetPosition(self->x, static_cast<float>(y)); }

// A spark puff at a random place over the 16-pixel cell at (x, y).
void Sparkles(CInstance* self, CInstance* other, int count) {
  for (int k = 0; k < count; ++k) {
    const double px = self->x + Direct_RandomRange(-4, 20);
    const double py = self->y + Direct_RandomRange(-4, 20);
    if (CInstance* puff = gd::Live(CreateExt(self, other, px, py, obj::obj_smoke))) {
      puff->SetSpriteIndex(spr::spr_spark_coin);
      puff->image_speed = 0.5f;
    }
  }
}

// The loose coin's way down: onto platforms, along slopes, bouncing at half
// speed until the bounces are slower than half a pixel a step, never lying
// still on the ground, and stopped under ceilings.
void LooseVerticalStep(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockcoin_b_Other_14");
  const bool swimming = Truthy(self, iv::swimming);
  // Onto a platform whose top the bottom edge sweeps this step, unless the
  // coin is already deeper in it than the platform's last move explains.
  VD_LINE(1);
  if (Gt(self->vspeed, 0)) {
    const SBoundingBox b = Box(self);
    const double found =
        Probe(self, other, b.left, b.bottom, b.right, b.bottom + self->vspeed, obj::obj_semisolid, Mode::Box);
    CInstance* platform = Found(found) ? Instance_FindById(static_cast<int32_t>(found)) : nullptr;
    if (platform != nullptr && Lt(b.bottom, platform->yprevious + 5.0)) BlockCoinsSetY(self, Box(platform).top - 16.0);
    VD_LINE(2);
    if (!swimming && Gt(self->vspeed, 4))
      self->SetVSpeed(4);
    else if (swimming && Gt(self->vspeed, 1))
      self->SetVSpeed(1);
  }
  VD_LINE(3);
  {
    const SBoundingBox b = Box(self);
    if (Hits(self, other, b.left, b.bottom, b.right, b.bottom + 4, obj::obj_slopeparent, Mode::Precise) &&
        !Hits(self, other, b.left, b.bottom - 4, b.right, b.bottom - 4, obj::obj_slopeparent, Mode::Precise) &&
        Eq(self->vspeed, 0))
      BlockCoinsSetY(self, self->y + 4.0);
  }
  VD_LINE(4);
  {
    const SBoundingBox b = Box(self);
    if (Hits(self, other, b.left, b.bottom - 4, b.right, b.bottom, obj::obj_slopeparent, Mode::Precise) &&
        !Hits(self, other, b.left, b.bottom - 8, b.right, b.bottom - 8, obj::obj_slopeparent, Mode::Precise)) {
      for (SBoundingBox c = Box(self);
           Hits(self, other, c.left, c.bottom - 4, c.right, c.bottom, obj::obj_slopeparent, Mode::Precise);
           c = Box(self))
        BlockCoinsSetY(self, self->y - 1.0);
    }
  }
  VD_LINE(5);
  {
    const SBoundingBox b = Box(self);
    const bool standing =
        (Hits(self, other, b.left, b.bottom + 1, b.right, b.bottom + 1, obj::obj_semisolid, Mode::Box) &&
         !Hits(self, other, b.left, b.bottom - 4, b.right, b.bottom - 4, obj::obj_semisolid, Mode::Box)) ||
        Hits(self, other, b.left, b.bottom + 1, b.right, b.bottom + 1, obj::obj_slopeparent, Mode::Precise);
    if (standing) {
      if (Gt(self->vspeed, 0)) {
        self->gravity = 0;
        self->SetVSpeed(Gt(self->vspeed, 0.5) ? static_cast<float>(self->vspeed * -0.5) : 0.0f);
      }
      VD_LINE(6);
      if (Eq(self->hspeed, 0)) self->SetHSpeed(static_cast<float>(Direct_RandomRange(-1, 1)));
    } else {
      self->gravity = swimming ? 0.125f : 0.25f;
    }
  }
  VD_LINE(7);
  if (Lt(self->vspeed, 0)) {
    const SBoundingBox b = Box(self);
    if (Hits(self, other, b.left + 1, b.top + self->vspeed - 1, b.right - 1, b.top - 1, obj::obj_solid,
             Mode::Precise)) {
      for (SBoundingBox c = Box(self);
           Hits(self, other, c.left + 1, c.top, c.right - 1, c.top, obj::obj_solid, Mode::Precise); c = Box(self))
        BlockCoinsSetY(self, self->y + 1.0);
      self->SetVSpeed(0);
    }
  }
  VD_LINE(8);
  if (Gt(Box(self).top, BuiltinReal(self, bv::room_height))) DestroySelf(self, other);
}

}  // namespace

// ---------------------------------------------------------------- block coin

void vdl_Object_obj_blockcoin_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockcoin_Create_0");
  VD_LINE(1);
  gd::PlaySound(self, other, "coin");
  AssignReal(GlobalSlot(gv::coins), fx::GlobalReal(gv::coins) + 1);
  VD_LINE(2);
  self->SetVSpeed(-4);
  self->gravity = 0.1875f;
  self->image_speed = 1;
  VD_LINE(3);
  // The HUD's coin counter jumps; a level manager not yet made (a user
  // level's coins come before it) has no counter to jump yet.
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, obj::obj_level_manager, [&] {
    if (!fx::IsNumber(*Slot(s, iv::coin_y))) return;
    SetVar(s, iv::coin_yspeed, 2.5);
    SetVar(s, iv::coin_y, Var(s, iv::coin_y) / 4);
  });
}

// On the way down, less than 16 pixels above where it started: the points,
// the sparkles and the ring.
void vdl_Object_obj_blockcoin_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockcoin_Step_0");
  VD_LINE(1);
  if (!(Gt(self->y, self->ystart - 16.0) && Gt(self->vspeed, 0))) return;
  VD_LINE(2);
  if (CInstance* pop = gd::Live(CreateExt(self, other, self->x + 8.0, self->y + 8.0, obj::obj_score)))
    UserEvent(pop, self, 0);
  VD_LINE(3);
  Sparkles(self, other, 8);
  VD_LINE(4);
  fx::ScriptReal(code::ring_effect, self, other, {self->x + 8.0, self->y + 8.0, 1, 0.0625});
  VD_LINE(5);
  DestroySelf(self, other);
}

// ---------------------------------------------------------------- loose coin

void vdl_Object_obj_blockcoin_b_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockcoin_b_Create_0");
  VD_LINE(1);
  self->image_speed = 0.5f;
  self->SetAlarm(0, kLooseBlink);
  self->SetAlarm(1, kLooseGone);
  SetVar(self, iv::ready, 0);
  self->SetAlarm(2, kLooseReady);
  VD_LINE(2);
  fx::CallReal(self, other, fn::event_inherited, {});
}

// Blinking: shown every other step.
void vdl_Object_obj_blockcoin_b_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_blockcoin_b_Alarm_0");
  VD_LINE(1);
  WriteBuiltin(self, bv::visible, ARRAY_INDEX_WHOLE, self->visible != 0 ? 0 : 1);
  self->SetAlarm(0, 1);
}

void vdl_Object_obj_blockcoin_b_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockcoin_b_Alarm_1");
  VD_LINE(1);
  DestroySelf(self, other);
}

void vdl_Object_obj_blockcoin_b_Alarm_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_blockcoin_b_Alarm_2");
  VD_LINE(1);
  SetVar(self, iv::ready, 1);
}

// Taken by the hero at any time; a coin taken once in a step is not taken
// again by a second contact of the same step.
void vdl_Object_obj_blockcoin_b_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockcoin_b_Collision_25");
  VD_LINE(1);
  if (Gone(self)) return;
  CreateExt(self, other, self->x, self->y, obj::obj_blockcoin);
  DestroySelf(self, other);
}

// Knocked by a block rising in a bump, once it is ready.
void vdl_Object_obj_blockcoin_b_Collision_261(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockcoin_b_Collision_261");
  VD_LINE(1);
  if (Gone(self) || other == nullptr) return;
  if (!Eq(Var(self, iv::ready), 1) || !Lt(other->vspeed, 0)) return;
  VD_LINE(2);
  CreateExt(self, other, self->x, self->y, obj::obj_blockcoin);
  DestroySelf(self, other);
}

void vdl_Object_obj_blockcoin_b_Other_14(CInstance* self, CInstance* other) {
  LooseVerticalStep(self, other);
}

// One pixel low, so that it sits on the ground it stands on.
void vdl_Object_obj_blockcoin_b_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockcoin_b_Draw_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::draw_sprite,
               {Num(self->sprite_index), Num(self->image_index), Num(self->x), Num(self->y + 1)});
}

// -------------------------------------------------------------- coin creator

void vdl_Object_obj_coincreator_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coincreator_Create_0");
  VD_LINE(1);
  self->SetAlarm(0, kCreatorGap);
  CreateExt(self, other, self->x, self->y, obj::obj_blockcoin);
  SetVar(self, iv::count, 0);
}

// Four more, sixteen steps apart.
void vdl_Object_obj_coincreator_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coincreator_Alarm_0");
  VD_LINE(1);
  self->SetAlarm(0, kCreatorGap);
  CreateExt(self, other, self->x, self->y, obj::obj_blockcoin);
  SetVar(self, iv::count, Var(self, iv::count) + 1);
  VD_LINE(2);
  if (Eq(Var(self, iv::count), 4)) DestroySelf(self, other);
}
