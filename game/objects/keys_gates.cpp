// The key and the one-way gates. The key is a carryable object the hero
// can also stand on: it keeps a small platform one pixel below itself. The
// up gate is a one-way floor (a semisolid); the down, left and right gates
// collide only along their blocking edge and push the hero or a physics
// object that moves against them back out of it.
#include <cmath>

#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kGateFrameSpeed = 0.15;  // the gates' five frames loop at this speed

// ------------------------------------------------------------------ gates

enum class Gate { Down, Left, Right };

// Whether the mover moves against the gate while touching its strip. The
// down gate acts only on a mover whose top stood below the strip before
// this step's move.
bool MovesAgainst(Gate gate, const SBoundingBox& strip, CInstance* mover) {
  const SBoundingBox b = Box(mover);
  switch (gate) {
    case Gate::Down:
      return Lt(mover->vspeed, 0) && Gt(b.top, strip.bottom + mover->vspeed);
    case Gate::Left:
      return Gt(mover->hspeed, 0) && Gt(b.right, strip.left - mover->hspeed);
    case Gate::Right:
      return Lt(mover->hspeed, 0) && Lt(b.left, strip.right - mover->hspeed);
  }
  return false;
}

// Moves the mover a pixel at a time out of the gate's blocking line, at
// most its own extent plus one passes.
void PushOut(CInstance* self, CInstance* other, Gate gate, const SBoundingBox& strip) {
  const SBoundingBox b = Box(other);
  double x1 = strip.left, y1 = strip.bottom, x2 = strip.right, y2 = strip.bottom;
  double dx = 0, dy = 1, extent = b.bottom - b.top + 1;
  if (gate == Gate::Left) {
    x1 = x2 = strip.left;
    y1 = strip.top;
    y2 = strip.bottom;
    dx = -1, dy = 0, extent = b.right - b.left + 1;
  } else if (gate == Gate::Right) {
    x1 = x2 = strip.right;
    y1 = strip.top;
    y2 = strip.bottom;
    dx = 1, dy = 0, extent = b.right - b.left + 1;
  }
  const double target = other->id;
  for (double pass = 0; pass <= extent; ++pass) {
    const double met = fx::CallReal(self, other, fn::collision_line,
                                    {Num(x1), Num(y1), Num(x2), Num(y2), Num(target), Num(0), Num(1)});
    if (!Found(met)) break;
    other->SetPosition(other->x + static_cast<float>(dx), other->y + static_cast<float>(dy));
  }
}

void GateMeetsHero(CInstance* self, CInstance* other, Gate gate) {
  if (other == nullptr || Gone(other)) return;
  const SBoundingBox strip = Box(self);
  if (!MovesAgainst(gate, strip, other)) return;
  if (gate == Gate::Down) gd::PlaySound(self, other, "bump");
  PushOut(self, other, gate, strip);
  if (gate == Gate::Down) {
    other->SetVSpeed(0);
  } else {
    other->SetHSpeed(0);
  }
}

// A physics object is turned back by the side gates, a fireball (a direct
// child of the projectile parent) passes them; the down gate stops both.
void GateMeetsObject(CInstance* self, CInstance* other, Gate gate) {
  if (other == nullptr || Gone(other)) return;
  const SBoundingBox strip = Box(self);
  if (!MovesAgainst(gate, strip, other)) return;
  if (gate != Gate::Down) {
    const double parent = fx::CallReal(self, other, fn::object_get_parent, {Num(other->object_index)});
    if (Eq(parent, obj::obj_projectileparent)) return;
  }
  PushOut(self, other, gate, strip);
  if (gate == Gate::Down) {
    other->SetVSpeed(0);
  } else {
    other->SetHSpeed(-other->hspeed);
  }
}

void GateCreate(CInstance* self) { self->image_speed = static_cast<float>(kGateFrameSpeed); }

}  // namespace

// -------------------------------------------------------------------- key

void vdl_Object_obj_key_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_key_Create_0");
  VD_LINE(1);
  SetVar(self, iv::mytop, CreateExt(self, other, self->x, self->y, obj::obj_platformparent));
  VD_LINE(2);
  self->image_speed = 0;
  VD_LINE(3);
  CallNumbers(self, other, fn::event_inherited, {});
}

// The platform follows the key whether it lies, flies or is carried.
void vdl_Object_obj_key_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_key_Step_0");
  VD_LINE(1);
  CallNumbers(self, other, fn::event_inherited, {});
  VD_LINE(2);
  if (CInstance* top = gd::Live(Var(self, iv::mytop))) top->SetPosition(self->x, self->y + 1.0f);
}

void vdl_Object_obj_key_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_key_Step_2");
  VD_LINE(1);
  CallNumbers(self, other, fn::event_inherited, {});
  VD_LINE(2);
  self->image_index = Eq(Var(self, iv::dir), 1) ? 0.0f : 1.0f;
}

void vdl_Object_obj_key_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_key_Destroy_0");
  VD_LINE(1);
  CallNumbers(self, other, fn::event_inherited, {});
  VD_LINE(2);
  if (CInstance* top = gd::Live(Var(self, iv::mytop))) {
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, top->id, [&] { DestroySelf(s, o); });
  }
}

// ------------------------------------------------------------------ gates

void vdl_Object_obj_onewaygate_Create_0(CInstance* self, CInstance*) { GateCreate(self); }
void vdl_Object_obj_onewaygate_down_Create_0(CInstance* self, CInstance*) { GateCreate(self); }
void vdl_Object_obj_onewaygate_left_Create_0(CInstance* self, CInstance*) { GateCreate(self); }
void vdl_Object_obj_onewaygate_right_Create_0(CInstance* self, CInstance*) { GateCreate(self); }

void vdl_Object_obj_onewaygate_down_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_onewaygate_down_Collision_25");
  GateMeetsHero(self, other, Gate::Down);
}
void vdl_Object_obj_onewaygate_down_Collision_265(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_onewaygate_down_Collision_265");
  GateMeetsObject(self, other, Gate::Down);
}
void vdl_Object_obj_onewaygate_left_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_onewaygate_left_Collision_25");
  GateMeetsHero(self, other, Gate::Left);
}
void vdl_Object_obj_onewaygate_left_Collision_265(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_onewaygate_left_Collision_265");
  GateMeetsObject(self, other, Gate::Left);
}
void vdl_Object_obj_onewaygate_right_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_onewaygate_right_Collision_25");
  GateMeetsHero(self, other, Gate::Right);
}
void vdl_Object_obj_onewaygate_right_Collision_265(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_onewaygate_right_Collision_265");
  GateMeetsObject(self, other, Gate::Right);
}
