// The pulley pair: two platforms on one rope over two wheels. A hero
// standing on one sinks it and lifts its partner; past `limit` pixels from
// its start either way the rope gives way and the platform falls, and once
// the left-hand platform is far below the room the pair is built again at
// its start. The blue pulley halts 32 pixels before its lower end instead.
//
// A pair is placed as two pulleys on one row; the left-hand one (the
// primary) pairs at its Alarm 0 and replaces its partner by a secondary of
// its own object. A pulley with no partner to be found stays unpaired, and
// every use of the partner first checks that it still exists.
#include <cmath>

#include "builtins/direct_calls.h"
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kPulleysPush = 0.1875, kPoundPush = 0.75, kCap = 2, kFallCap = 2.5, kFallGravity = 0.125;

// The live instance an id names, or null: ids below 100000 (the 0 of an
// unpaired pulley, noone) are no instance.
CInstance* PulleysLive(double id) {
  if (id < 100000) return nullptr;
  CInstance* found = Instance_FindById(static_cast<int32_t>(id));
  if (found == nullptr || found->m_marked != 0 || found->m_deactivated != 0) return nullptr;
  return found;
}

CInstance* Partner(CInstance* self) { return PulleysLive(Var(self, iv::otherplat)); }

void PulleysSetY(CInstance* instance, double y) { instance->SetPosition(instance->x, static_cast<float>(y)); }

// The instance the ranking of this pulley's object gives at rank n.
CInstance* Ranked(CInstance* self, CInstance* other, int32_t n) {
  return PulleysLive(fx::ScriptReal(code::instance_nth_nearest, self, other,
                             {self->x, self->y, static_cast<double>(self->object_index), static_cast<double>(n)}));
}

// The partner of a primary: the nearest instance of its object (or a child
// object) that is not a same-object pulley to its left on its row. At most
// as many candidates are tried as there are instances; none gives null.
CInstance* FindPartner(CInstance* self, CInstance* other) {
  const int32_t count = Direct_InstanceNumber(self, other, self->object_index);
  for (int32_t rank = 2; rank <= count; ++rank) {
    CInstance* c = Ranked(self, other, rank);
    if (c == nullptr || c == self) continue;
    const bool skipped = Gt(self->x, c->x) && Eq(c->y, self->y) && c->object_index == self->object_index;
    if (!skipped) return c;
  }
  return nullptr;
}

}  // namespace

void vdl_Object_obj_platform_pulley_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_platform_pulley_Create_0");
  VD_LINE(1);
  SetVar(self, iv::otherplat, 0);
  self->SetAlarm(0, 2);
  SetVar(self, iv::limit, 64);
  SetVar(self, iv::distance, 0);
  SetVar(self, iv::secondary, 0);
  SetVar(self, iv::platy, self->y);
  SetVar(self, iv::ready, 0);
  self->friction = 0.03125f;
  self->image_speed = 0;
}

void vdl_Object_obj_platform_pulley_blue_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_pulley_blue_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, 1);
}

void vdl_Object_obj_platform_pulley_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_pulley_Alarm_0");
  VD_LINE(1);
  if (!Eq(Var(self, iv::secondary), 1)) {
    VD_LINE(2);
    const SBoundingBox b = Box(self);
    if (CInstance* marker = PulleysLive(Probe(self, other, b.left, 0, b.right, b.top, obj::obj_endmarker, Mode::Box)))
      SetVar(self, iv::limit, self->y - marker->y);
    VD_LINE(3);
    CInstance* found = FindPartner(self, other);
    if (found == nullptr) {
      SetVar(self, iv::otherplat, kNoone);
    } else {
      VD_LINE(5);
      const double distance = found->x - self->x;
      SetVar(self, iv::distance, distance);
      VD_LINE(6);
      SValue target = Num(found->id);
      SValue* args[] = {&target};
      Direct_InstanceDestroy(self, other, 1, args);
      VD_LINE(7);
      const double made = CreateExt(self, other, self->x + distance, self->y, self->object_index);
      SetVar(self, iv::otherplat, made);
      VD_LINE(8);
      if (CInstance* secondary = PulleysLive(made)) {
        SetVar(secondary, iv::otherplat, self->id);
        SetVar(secondary, iv::limit, Var(self, iv::limit));
        SetVar(secondary, iv::distance, distance);
        SetVar(secondary, iv::secondary, 1);
        secondary->SetSpriteIndex(self->sprite_index);
      }
    }
  }
  VD_LINE(9);
  SetVar(self, iv::ready, 1);
}

void vdl_Object_obj_platform_pulley_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_pulley_Step_2");
  VD_LINE(1);
  if (Eq(Var(self, iv::ready), 0)) return;
  constexpr int32_t hero = obj::obj_player;
  const double limit = Var(self, iv::limit);
  VD_LINE(2);
  if (Eq(self->gravity, 0)) {
    SetVar(self, iv::platy, self->y);
    const SBoundingBox b = Box(self);
    if (Hits(self, other, b.left, b.top - 1, b.right, b.top, hero, Mode::Box) && Lt(HeroGet(bv::y), self->y - 11)) {
      CInstance* partner = Partner(self);
      if (Lt(HeroVar(iv::state), 2) || Eq(HeroVar(iv::jumping), 0)) {
        self->SetVSpeed(static_cast<float>(self->vspeed + kPulleysPush));
        if (partner != nullptr) partner->SetVSpeed(static_cast<float>(partner->vspeed - kPulleysPush));
      }
      if (Eq(HeroVar(iv::action), 2)) {
        self->SetVSpeed(static_cast<float>(self->vspeed + kPoundPush));
        if (partner != nullptr) partner->SetVSpeed(static_cast<float>(partner->vspeed - kPoundPush));
      }
    }
    if (Gt(self->vspeed, kCap)) self->SetVSpeed(kCap);
  }
  VD_LINE(3);
  if (Gt(self->y, self->ystart + limit) || Lt(self->y, self->ystart - limit)) {
    self->friction = 0;
    self->gravity = static_cast<float>(kFallGravity);
    if (Gt(self->vspeed, kFallCap)) self->SetVSpeed(kFallCap);
  }
  VD_LINE(4);
  if (Eq(Var(self, iv::secondary), 0) && Gt(Box(self).top, BuiltinReal(self, bv::room_height) + 512)) {
    CInstance* partner = Partner(self);
    if (CInstance* first = PulleysLive(CreateExt(self, other, self->xstart, self->ystart, self->object_index))) {
      SetVar(first, iv::limit, limit);
      SetVar(first, iv::distance, Var(self, iv::distance));
    }
    if (partner != nullptr) {
      CreateExt(self, other, partner->xstart, partner->ystart, self->object_index);
      SValue target = Num(partner->id);
      SValue* args[] = {&target};
      Direct_InstanceDestroy(self, other, 1, args);
    }
    DestroySelf(self, other);
    return;
  }
  VD_LINE(5);
  const SBoundingBox b = Box(self);
  if (!Hits(self, other, b.left, b.top - 5, b.right, b.top + 4, hero, Mode::Box)) return;
  const double left = HeroGet(bv::bbox_left), right = HeroGet(bv::bbox_right);
  if (Hits(self, other, left, b.top - 5, right, b.top + 1, obj::obj_semisolid, Mode::Box)) return;
  if (Hits(self, other, left, b.top - 5, right, b.top + 1, obj::obj_platformparent, Mode::Box, true)) return;
  if (!Lt(HeroGet(bv::y), self->y - 11)) return;
  if (!Lt(HeroVar(iv::state), 2)) return;
  SetTargetBuiltin(hero, bv::y, std::floor(b.top - 15));
}

void vdl_Object_obj_platform_pulley_blue_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_pulley_blue_Step_2");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  if (Gone(self)) return;
  VD_LINE(2);
  if (Gt(self->y, self->ystart + Var(self, iv::limit) - 32)) {
    CInstance* partner = Partner(self);
    self->SetVSpeed(0);
    if (partner != nullptr) partner->SetVSpeed(0);
    PulleysSetY(self, self->yprevious);
    if (partner != nullptr) PulleysSetY(partner, partner->yprevious);
  }
}

// The vertical rope from the wheel down to where the platform hung while
// the rope held, this platform's half of the cross rope, its wheel, and
// the platform over them.
void vdl_Object_obj_platform_pulley_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_pulley_Draw_0");
  const double limit = Var(self, iv::limit), platy = Var(self, iv::platy), distance = Var(self, iv::distance);
  const double secondary = Var(self, iv::secondary);
  const bool is_secondary = Eq(secondary, 1);
  const double wheel_y = self->ystart - limit;
  const int32_t frame = Real_TruncToInt32(self->image_index * 2.0);
  VD_LINE(1);
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {Num(spr::spr_pulleyrope), Num(frame), Num(self->x + 24.0), Num(platy), Num(is_secondary ? -1 : 1),
                Num(((platy - self->ystart) + limit) / 2), Num(0), Num(16777215), Num(1)});
  VD_LINE(2);
  const double cross_x = is_secondary ? self->x - distance / 4 + 24 : self->x + distance / 4 + 24;
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {Num(spr::spr_pulleyrope), Num(frame + 1), Num(cross_x), Num(wheel_y), Num(distance / 4), Num(1),
                Num(0), Num(16777215), Num(1)});
  VD_LINE(3);
  fx::CallReal(self, other, fn::draw_sprite,
               {Num(spr::spr_pulleyball), Num(Real_TruncToInt32(self->image_index)), Num(self->x + 25 - 9 * secondary),
                Num(wheel_y)});
  VD_LINE(4);
  fx::CallReal(self, other, fn::draw_self, {});
}
