// The ferris wheels: an invisible hub on one cell of the level, with a
// solid block on that cell, turns one, two or three level platforms
// clockwise round the cell's middle on a circle of radius 48, 1.25 degrees
// a step. The hubs' End Steps run before the platforms' (lower object
// index), so each platform's inherited carry sees this step's move.
#include <cmath>

#include "builtins/direct_calls.h"
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kPi = 3.14159265358979;

CInstance* FerrisPlatform(CInstance* hub, int32_t i) {
  Value held;
  if (!Value_GetIndexed(held.get(), Slot(hub, iv::platform), i)) return nullptr;
  const double id = held.Real();
  if (id < 100000) return nullptr;
  CInstance* p = Instance_FindById(static_cast<int32_t>(id));
  return p == nullptr || p->m_marked != 0 ? nullptr : p;
}

// The hub's platforms, made at its centre.
void MakePlatforms(CInstance* self, CInstance* other, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    SetVar(self, iv::i, i);
    const double made = CreateExt(self, other, self->x, self->y, obj::obj_ferrisplat);
    SValue id = Num(made);
    Value_AssignIndexed(Slot(self, iv::platform), &id, i);
    if (CInstance* p = FerrisPlatform(self, i)) SetVar(p, iv::platform, made);
  }
  SetVar(self, iv::active, 1);
}

// Platform i at angle + i * 360 / N on the rim, its top-middle 8 pixels
// above the rim point; then the wheel turns on.
void Turn(CInstance* self, int32_t count) {
  const double size = Var(self, iv::size);
  double angle = Var(self, iv::angle);
  if (Eq(Var(self, iv::active), 1)) {
    for (int32_t i = 0; i < count; ++i) {
      SetVar(self, iv::i, i);
      const double theta = (angle + i * 360.0 / count) * kPi / 180;
      CInstance* p = FerrisPlatform(self, i);
      if (p == nullptr) continue;
      p->SetPosition(static_cast<float>(self->x + size * Direct_Cos(theta)), p->y);
      p->SetPosition(p->x, static_cast<float>(self->y - 8 - size * std::sin(theta)));
    }
  }
  angle += Var(self, iv::spd) * (Var(self, iv::turn) * -1);
  if (Gt(angle, 360)) angle -= 360;
  SetVar(self, iv::angle, angle);
}

}  // namespace

void vdl_Object_obj_platform_ferris_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_ferris_Create_0");
  VD_LINE(1);
  SetVar(self, iv::turn, 1);
  VD_LINE(2);
  CreateExt(self, other, self->x, self->y, obj::obj_solid);
  VD_LINE(3);
  self->SetPosition(self->x + 8, self->y);
  self->SetPosition(self->x, self->y + 8);
  VD_LINE(4);
  SetVar(self, iv::size, 48);
  SetVar(self, iv::spd, 1.25);
  SetVar(self, iv::angle, 45);
  VD_LINE(5);
  self->SetAlarm(0, 2);
  SetVar(self, iv::active, 0);
}

void vdl_Object_obj_platform_ferris_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_ferris_Alarm_0");
  MakePlatforms(self, other, 1);
}
void vdl_Object_obj_platform_ferris_2x_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_ferris_2x_Alarm_0");
  MakePlatforms(self, other, 2);
}
void vdl_Object_obj_platform_ferris_3x_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_ferris_3x_Alarm_0");
  MakePlatforms(self, other, 3);
}

void vdl_Object_obj_platform_ferris_Step_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_platform_ferris_Step_2");
  Turn(self, 1);
}
void vdl_Object_obj_platform_ferris_2x_Step_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_platform_ferris_2x_Step_2");
  Turn(self, 2);
}
void vdl_Object_obj_platform_ferris_3x_Step_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_platform_ferris_3x_Step_2");
  Turn(self, 3);
}

// The spoke's links at two thirds and one third of the way from the hub's
// centre (where the platform was made) to the rim point, the last link on
// the rim point, and the platform over it.
void vdl_Object_obj_ferrisplat_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ferrisplat_Draw_0");
  // A platform placed on its own, without a hub, holds no platform id.
  const double held = fx::IsNumber(*Slot(self, iv::platform)) ? Var(self, iv::platform) : -1;
  CInstance* p = held >= 100000 ? Instance_FindById(static_cast<int32_t>(held)) : nullptr;
  if (p == nullptr) p = self;
  const double hub_x = fx::CallReal(self, other, fn::round, {Num(self->xstart)});
  const double factors[] = {0.666666666666667, 0.333333333333333};
  VD_LINE(1);
  for (double f : factors) {
    fx::CallReal(self, other, fn::draw_sprite,
                 {Num(spr::spr_platform_ferris_chain), Num(0), Num(hub_x + (p->x - self->xstart) * f),
                  Num(self->ystart + (p->y + 8 - self->ystart) * f)});
  }
  VD_LINE(3);
  fx::CallReal(self, other, fn::draw_sprite,
               {Num(spr::spr_platform_ferris_chain), Num(0), Num(self->x), Num(self->y + 8.0)});
  VD_LINE(4);
  fx::CallReal(self, other, fn::draw_sprite, {Num(self->sprite_index), Num(-1), Num(self->x), Num(self->y)});
}
