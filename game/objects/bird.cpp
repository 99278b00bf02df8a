// The bird: scenery that hops about the spot it was placed on, pecks while
// it pauses, turns at walls, and flies off up and to the right when the
// hero comes within 48 pixels to either side at or above its row, either
// towards the viewer (drawn in front of everything) or into the
// background, as chosen when it was made.
#include <cstdint>
#include <initializer_list>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {

double Choose(std::initializer_list<double> values) {
  SValue v[4];
  SValue* pointers[4];
  int32_t n = 0;
  for (const double d : values) {
    v[n] = Num(d);
    pointers[n] = &v[n];
    ++n;
  }
  Value picked;
  Direct_Choose(picked.get(), n, pointers);
  return picked.Real();
}

bool Flying(CInstance* self) { return Truthy(self, iv::fly); }

void SetFrame(CInstance* self, double frame) { WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, frame); }

}  // namespace

void vdl_Object_obj_birb_Create_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_birb_Create_0");
  VD_LINE(1);
  self->SetHSpeed(static_cast<float>(Choose({-0.75, 0.75})));
  self->image_speed = 0;
  VD_LINE(2);
  SetVar(self, iv::dir, Choose({2, -0.5}));
  hero::SetAlarm(self, 0, Direct_RandomRange(16, 32));
  hero::SetAlarm(self, 2, 6);
  SetVar(self, iv::fly, 0);
  SetVar(self, iv::z, 0);
}

// The end of a hop: a pause.
void vdl_Object_obj_birb_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_birb_Alarm_0");
  VD_LINE(1);
  if (Flying(self)) return;
  self->SetHSpeed(0);
  hero::SetAlarm(self, 1, Direct_RandomRange(64, 128));
}

// A new hop, back towards the spot once it is more than 32 pixels away.
void vdl_Object_obj_birb_Alarm_1(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_birb_Alarm_1");
  VD_LINE(1);
  if (Flying(self)) return;
  double h = 0;
  if (Lt(self->x, self->xstart - 32)) {
    h = 0.5;
  } else if (Gt(self->x, self->xstart + 32)) {
    h = -0.5;
  } else {
    h = Choose({-0.5, 0.5});
  }
  self->SetHSpeed(static_cast<float>(h));
  VD_LINE(2);
  SetFrame(self, 0);
  hero::SetAlarm(self, 0, Direct_RandomRange(16, 32));
}

// Every 6 steps: pecking while it pauses, standing while it hops, the wings
// while it flies.
void vdl_Object_obj_birb_Alarm_2(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_birb_Alarm_2");
  VD_LINE(1);
  const double frame = BuiltinReal(self, bv::image_index);
  if (!Flying(self)) {
    SetFrame(self, Eq(self->hspeed, 0) ? (frame > 0.5 ? 0 : 1) : 0);
  } else {
    SetFrame(self, Eq(frame, 3) ? 2 : 3);
  }
  VD_LINE(2);
  hero::SetAlarm(self, 2, 6);
}

void vdl_Object_obj_birb_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_birb_Step_0");
  VD_LINE(1);
  if (Gt(self->hspeed, 0)) {
    self->SetImageXScale(1);
  } else if (Lt(self->hspeed, 0)) {
    self->SetImageXScale(-1);
  }
  VD_LINE(2);
  if (Flying(self)) {
    if (Lt(self->hspeed, 1.5)) self->SetHSpeed(static_cast<float>(self->hspeed + 0.09375));
    if (Gt(self->vspeed, -2)) self->SetVSpeed(static_cast<float>(self->vspeed - 0.125));
    SetVar(self, iv::z, Var(self, iv::z) + Var(self, iv::dir));
  } else if (Exists(self, other, obj::obj_player) &&
             Hits(self, other, self->x - 48, 0, self->x + 48, self->y, obj::obj_player, Mode::Box, true)) {
    VD_LINE(3);
    SetVar(self, iv::fly, 1);
    if (Truthy(self, iv::dir)) WriteBuiltin(self, bv::depth, ARRAY_INDEX_WHOLE, -29);
    self->SetHSpeed(0);
  }
  VD_LINE(4);
  if (Lt(self->y, -32)) DestroySelf(self, other);
}

// A hopping bird steps back out of a wall and turns; a flying one passes.
void vdl_Object_obj_birb_Collision_50(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_birb_Collision_50");
  VD_LINE(1);
  if (Flying(self)) return;
  self->SetPosition(static_cast<float>(self->x - 2 * (self->x - self->xprevious)), self->y);
  self->SetHSpeed(-self->hspeed);
}

void vdl_Object_obj_birb_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_birb_Draw_0");
  VD_LINE(1);
  SValue a[5] = {Num(self->sprite_index), Num(self->image_index), Num(self->x), Num(self->y), Num(Var(self, iv::z))};
  Value result;
  CallScript(code::draw_sprite_3d, self, other, result.get(), {&a[0], &a[1], &a[2], &a[3], &a[4]});
}
