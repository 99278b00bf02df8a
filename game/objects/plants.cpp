// The biting plants that live in pipes: hidden, rising, out and sinking on
// fixed alarm timings, each phase ending snapped to its spot. The green
// plant stays in its pipe while the hero stands within 32 pixels of it
// sideways; the red one comes out regardless and rises more slowly. The
// hanging forms come out of a ceiling pipe downwards, drawn upside down.
// They hurt on any touch (the plain enemy parent's contact test) and burst
// into smoke and leaves, without points, when knocked out or shot.
#include <cstdint>
#include <initializer_list>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kDepthInPipe = 35;

void PlantsSetY(CInstance* self, double y) { self->SetPosition(self->x, static_cast<float>(y)); }

double Direct(CInstance* self) { return Var(self, iv::direct); }

// Two puffs above and below the origin and twelve leaves thrown upwards;
// then the plant is gone.
void Burst(CInstance* self, CInstance* other) {
  for (const double dy : {-8.0, 8.0}) {
    CInstance* puff =
        Instance_FindById(Direct_InstanceCreate(static_cast<float>(self->x), static_cast<float>(self->y + dy),
                                                obj::obj_smoke));
    if (puff != nullptr) puff->image_speed = 0.5f;
  }
  for (int32_t k = 0; k < 12; ++k) {
    const double lx = self->x + Direct_RandomRange(-8, 8);
    const double ly = self->y + Direct_RandomRange(-16, 16);
    const double id = CreateExt(self, other, lx, ly, obj::obj_leaf);
    if (CInstance* leaf = Instance_FindById(Real_TruncToInt32(id)))
      leaf->SetVSpeed(static_cast<float>(Direct_RandomRange(-1, -2)));
  }
  DestroySelf(self, other);
}

// The projectile that hit the plant is spent (its User Event 0). Only a
// projectile is: a block or a shell that knocked the plant out from its own
// code would otherwise be hit again by its own event.
void SpendProjectile(CInstance* self, CInstance* other) {
  if (other == nullptr || other == self || other->m_marked != 0) return;
  const bool projectile =
      other->object_index == obj::obj_projectileparent ||
      fx::CallReal(self, other, fn::object_is_ancestor, {Num(other->object_index), Num(obj::obj_projectileparent)}) >
          0.5;
  if (projectile) UserEvent(other, self, 0);
}

}  // namespace

// ---- obj_snapvinplant (and the red one, which has no Create of its own)

void vdl_Object_obj_snapvinplant_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_snapvinplant_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  SetVar(self, iv::direct, 1);
  PlantsSetY(self, self->y + kDepthInPipe);
  hero::SetAlarm(self, 0, 90);
}

// Hidden: waits a step at a time while the hero is strictly within 32
// pixels sideways, else rises.
void vdl_Object_obj_snapvinplant_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_snapvinplant_Alarm_0");
  VD_LINE(1);
  if (Exists(self, other, obj::obj_player)) {
    const double hx = HeroGet(bv::x);
    if (Gt(hx, self->x - 32) && Lt(hx, self->x + 32)) {
      hero::SetAlarm(self, 0, 1);
      return;
    }
  }
  VD_LINE(2);
  self->SetVSpeed(static_cast<float>(-0.75 * Direct(self)));
  hero::SetAlarm(self, 1, 47);
}

// Fully out.
void vdl_Object_obj_snapvinplant_Alarm_1(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_snapvinplant_Alarm_1");
  VD_LINE(1);
  self->SetVSpeed(0);
  PlantsSetY(self, self->ystart);
  hero::SetAlarm(self, 2, 90);
}

// Sinking back.
void vdl_Object_obj_snapvinplant_Alarm_2(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_snapvinplant_Alarm_2");
  VD_LINE(1);
  self->SetVSpeed(static_cast<float>(0.75 * Direct(self)));
  hero::SetAlarm(self, 3, 45);
}

// Hidden again.
void vdl_Object_obj_snapvinplant_Alarm_3(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_snapvinplant_Alarm_3");
  VD_LINE(1);
  self->SetVSpeed(0);
  PlantsSetY(self, self->ystart + kDepthInPipe * Direct(self));
  hero::SetAlarm(self, 0, 90);
}

// ue_defeated: the burst, no points.
void vdl_Object_obj_snapvinplant_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_snapvinplant_Other_11");
  VD_LINE(1);
  Burst(self, other);
}

// ue_projectile_hit by `type`: burst and spend the projectile, only spend
// it, or let it fly on.
void vdl_Object_obj_snapvinplant_Other_12(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_snapvinplant_Other_12");
  VD_LINE(1);
  const double type = Var(self, iv::type);
  if (!hero::Flag(type)) {
    Burst(self, other);
    SpendProjectile(self, other);
  } else if (Eq(type, 1)) {
    SpendProjectile(self, other);
  }
}

// ---- the hanging forms: hidden above the spot, upside down.

namespace {

void Hang(CInstance* self, CInstance* other) {
  fx::CallReal(self, other, fn::event_inherited, {});
  PlantsSetY(self, self->y - 2 * kDepthInPipe);
  SetVar(self, iv::direct, -1);
  WriteBuiltin(self, bv::image_yscale, ARRAY_INDEX_WHOLE, -1);
}

}  // namespace

void vdl_Object_obj_snapvinplant_down_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_snapvinplant_down_Create_0");
  VD_LINE(1);
  Hang(self, other);
}

void vdl_Object_obj_snapvinplant_red_down_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_snapvinplant_red_down_Create_0");
  VD_LINE(1);
  Hang(self, other);
}

// ---- obj_snapvinplant_red: rises regardless of the hero, more slowly.

void vdl_Object_obj_snapvinplant_red_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_snapvinplant_red_Alarm_0");
  VD_LINE(1);
  self->SetVSpeed(static_cast<float>(-0.5 * Direct(self)));
  hero::SetAlarm(self, 1, 70);
}
