// The holdable parent: everything the hero can pick up, carry and release.
// A free item brakes on the ground, runs the physics family's wall and
// vertical rules, frees itself from walls it was released into, tells the
// hero's landing on it, and is picked up when the hero grabs it with "run".
// A held item places itself at the hero's hands in every End Step (or
// follows the hero's pipe and door forms, hidden) and releases itself when
// "run" is let up: thrown up, set down or kicked.
#include <algorithm>
#include <cmath>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {

void HoldableSetBuiltin(CInstance* self, int32_t position, double number) {
  WriteBuiltin(self, position, ARRAY_INDEX_WHOLE, number);
}

// The horizontal carrying offset that centres the item's sprite on a point
// `ahead` pixels in front of the hero's x.
double CarryX(CInstance* self, double ahead) {
  return BuiltinReal(self, bv::sprite_xoffset) - BuiltinReal(self, bv::sprite_width) * 0.5 + ahead;
}

// One move of a carrying offset towards its target: two tests one after the
// other, so an offset off the target's grid stays below it by less than a
// step, adding and taking the step back every time.
double Towards(double value, double target, double step) {
  if (Lt(value, target)) value += step;
  if (Gt(value, target)) value -= step;
  return value;
}

// round(): halves go to the even neighbour.
double Round(CInstance* self, CInstance* other, double value) {
  return fx::CallReal(self, other, fn::round, {Num(value)});
}

// The hero's pipe or door form carries the item: it follows, hidden, and the
// form draws it.
void FollowForm(CInstance* self, int32_t form) {
  self->SetPosition(static_cast<float>(TargetBuiltin(form, bv::x)), static_cast<float>(TargetBuiltin(form, bv::y)));
  HoldableSetBuiltin(self, bv::visible, 0);
  SetTargetVar(form, iv::holding, 1);
  SetTargetVar(form, iv::myitem, self->sprite_index);
  SetTargetVar(form, iv::myframe, BuiltinReal(self, bv::image_index));
}

// The brake of an item lying on a platform or a slope and not rising.
void GroundFriction(CInstance* self, CInstance* other) {
  if (Truthy(self, iv::slide)) return;
  const SBoundingBox b = Box(self);
  const bool ground =
      Hits(self, other, b.left, b.bottom, b.right, b.bottom + 4, obj::obj_semisolid, Mode::Box) ||
      Hits(self, other, b.left, b.bottom + 1, b.right, b.bottom + 4, obj::obj_slopeparent, Mode::Precise);
  if (!ground || !Ge(self->vspeed, 0)) return;
  const double brake = Truthy(self, iv::swimming) ? 0.0625 : 0.125;
  double h = std::max(0.0, std::fabs(self->hspeed) - brake) * Direct_Sign(self->hspeed);
  if (Gt(h, -brake) && Lt(h, brake)) h = 0;
  self->SetHSpeed(static_cast<float>(h));
}

// An item stuck in a solid (its rows below the top 4, without the bottom
// row) stops there when it was moving vertically; from then on it is pushed
// 2.5 pixels per step away from the side its last holder faced, until clear.
void StuckInWall(CInstance* self, CInstance* other) {
  const SBoundingBox b = Box(self);
  if (!Hits(self, other, b.left, b.top + 4, b.right, b.bottom - 1, obj::obj_solid, Mode::Precise, true)) {
    SetVar(self, iv::inwall, 0);
    return;
  }
  if (!Truthy(self, iv::inwall) && !Eq(self->vspeed, 0)) {
    HoldableSetBuiltin(self, bv::speed, 0);
    self->gravity = 0;
    SetVar(self, iv::inwall, 1);
  } else if (Truthy(self, iv::inwall)) {
    self->SetPosition(static_cast<float>(self->x - Direct_Sign(Var(self, iv::dir)) * 2.5), self->y);
  }
}

// The hero grabs the item: either probe finds it, it may carry now, and the
// item is neither stuck nor barred from being held.
void PickUp(CInstance* self, CInstance* other) {
  const SBoundingBox b = Box(self);
  const bool touches =
      Hits(self, other, b.left - 2, b.top - 1, b.right + 2, b.bottom - 2, obj::obj_player, Mode::Box) ||
      Hits(self, other, b.left, b.top - 5, b.right, b.top + 4, obj::obj_player, Mode::Box);
  if (!touches || !hero::Flag(hero::Run(code::can_hold, self, other)) || Truthy(self, iv::inwall) ||
      Real_TruncToInt32(Var(self, iv::enable_hold)) <= 0)
    return;
  SetTargetVar(obj::obj_player, iv::holding, 1);
  SetVar(self, iv::held, 1);
  HoldableSetBuiltin(self, bv::speed, 0);
  self->gravity = 0;
}

// The start of a throw or a kick: the sound, the hero's kick pose, the item
// 8 pixels up and a flash beside it.
void Lift(CInstance* self, CInstance* other) {
  hero::PlaySound(self, other, "kick");
  SetTargetVar(obj::obj_player, iv::animation, 3);
  self->SetPosition(self->x, self->y - 8.0f);
  CInstance* s = self;
  CInstance* o = other;
  hero::Smoke(s, o, self->x + 8.0, self->y, spr::spr_spinthump, 0.25, 1);
}

bool BoxHits(CInstance* self, CInstance* other, int32_t object, Mode mode) {
  const SBoundingBox b = Box(self);
  return Hits(self, other, b.left, b.top, b.right, b.bottom, object, mode);
}

}  // namespace

void vdl_Object_obj_holdparent_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_holdparent_Create_0");
  VD_LINE(1);
  SetVar(self, iv::dir, 1);
  SetVar(self, iv::held, 0);
  SetVar(self, iv::slide, 0);
  SetVar(self, iv::delay, 8);
  SetVar(self, iv::inwall, 0);
  SetVar(self, iv::enable_hold, 1);
  VD_LINE(2);
  // Without a hero its facing counts as 0.
  const double xgo = CarryX(self, 10 * HeroGet(bv::image_xscale));
  SetVar(self, iv::xgo, xgo);
  SetVar(self, iv::xpls, xgo);
  SetVar(self, iv::ygo, -6);
  SetVar(self, iv::ypls, -6);
  VD_LINE(3);
  fx::CallReal(self, other, fn::event_inherited, {});
}

// The free item's step; a held one does nothing here.
void vdl_Object_obj_holdparent_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_holdparent_Step_0");
  VD_LINE(1);
  if (Truthy(self, iv::held)) return;
  GroundFriction(self, other);
  VD_LINE(2);
  if (!Truthy(self, iv::inwall)) {
    if (MeetsWall(self, other)) UserEvent(self, other, 3);
    UserEvent(self, other, 4);
    if (Gone(self)) return;
    // Leaving the water keeps the halved speed.
    KeepWaterState(self, other, false);
  }
  VD_LINE(3);
  // Not rising: never left inside a slope.
  if (Ge(self->vspeed, 0)) {
    for (SBoundingBox b = Box(self);
         Hits(self, other, b.left, b.top, b.right, b.bottom, obj::obj_slopeparent, Mode::Precise); b = Box(self))
      self->SetPosition(self->x, self->y - 1.0f);
  }
  VD_LINE(4);
  StuckInWall(self, other);
  VD_LINE(5);
  if (Exists(self, other, obj::obj_player)) {
    // The falling hero reaches the top row, or the rows above it it covers
    // in this step.
    const double fall = HeroGet(bv::vspeed);
    const SBoundingBox b = Box(self);
    if (Hits(self, other, b.left, b.top, b.right, b.top - fall, obj::obj_player, Mode::Box) && Gt(fall, 0)) {
      UserEvent(self, other, 1);
      if (Gone(self)) return;
    }
    VD_LINE(6);
    PickUp(self, other);
  }
  VD_LINE(7);
  HoldableSetBuiltin(self, bv::depth, -2);
  // Where the vertical carrying offset starts at the next pick-up.
  VD_LINE(8);
  const double v = self->vspeed;
  SetVar(self, iv::ypls, Lt(v, 0) ? -6 : (Gt(v, 0) ? 6 : 0));
}

// Carrying: at the hero's hands, the release when "run" is let up, or the
// end of the hold.
void vdl_Object_obj_holdparent_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_holdparent_Step_2");
  VD_LINE(1);
  if (!Truthy(self, iv::held)) return;
  if (Exists(self, other, obj::obj_player)) {
    VD_LINE(2);
    if (hero::Flag(HeroVar(iv::disable_controls))) {
      // Dropped where it is, as after a hit; the hero may pick things up
      // again.
      SetVar(self, iv::held, 0);
      SetVar(self, iv::delay, 8);
      SetTargetVar(obj::obj_player, iv::holding, 0);
    } else {
      VD_LINE(3);
      // Centred while the hero shows its turning pose.
      const double xgo = Eq(HeroVar(iv::animation), 2) ? CarryX(self, 0) : CarryX(self, 10 * HeroGet(bv::image_xscale));
      SetVar(self, iv::xgo, xgo);
      const double xpls = Towards(Var(self, iv::xpls), xgo, 2);
      SetVar(self, iv::xpls, xpls);
      const double ygo = hero::Flag(HeroVar(iv::duck)) ? 0 : -6;
      SetVar(self, iv::ygo, ygo);
      const double ypls = Towards(Var(self, iv::ypls), ygo, 0.75);
      SetVar(self, iv::ypls, ypls);
      self->SetPosition(static_cast<float>(HeroGet(bv::x) + Round(self, other, xpls)),
                        static_cast<float>(HeroGet(bv::y) + Round(self, other, ypls)));
      VD_LINE(4);
      if (hero::Held(self, other, "run")) {
        SetTargetVar(obj::obj_player, iv::holding, 1);
      } else if (Eq(Var(self, iv::delay), 0)) {
        VD_LINE(5);
        CInstance* s = self;
        CInstance* o = other;
        With(s, o, obj::obj_player, [&] {
          UserEvent(s, o, 0);
          SetVar(s, iv::holding, 0);
        });
        SetVar(self, iv::held, 0);
        UserEvent(self, other, 0);
      }
      VD_LINE(6);
      if (Gt(Var(self, iv::delay), 0)) SetVar(self, iv::delay, Var(self, iv::delay) - 1);
      SetVar(self, iv::swimming, 0);
      SetVar(self, iv::dir, HeroGet(bv::image_xscale));
    }
    HoldableSetBuiltin(self, bv::visible, 1);
  } else if (Exists(self, other, obj::obj_player_warp)) {
    VD_LINE(7);
    FollowForm(self, obj::obj_player_warp);
  } else if (Exists(self, other, obj::obj_player_door)) {
    VD_LINE(8);
    FollowForm(self, obj::obj_player_door);
  } else {
    // No holder left: dropped where it is, and seen again if a pipe or door
    // form was hiding it.
    VD_LINE(9);
    SetVar(self, iv::held, 0);
    SetVar(self, iv::delay, 8);
    HoldableSetBuiltin(self, bv::visible, 1);
  }
  VD_LINE(10);
  HoldableSetBuiltin(self, bv::depth, -6);
}

// A held item that goes away clears its carrier's hold.
void vdl_Object_obj_holdparent_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_holdparent_Destroy_0");
  VD_LINE(1);
  if (!Truthy(self, iv::held)) return;
  for (const int32_t form : {obj::obj_player_warp, obj::obj_player_door}) {
    if (!Exists(self, other, form)) continue;
    SetTargetVar(form, iv::holding, 0);
    SetTargetVar(form, iv::myitem, -1);
    SetTargetVar(form, iv::myframe, 1);
    return;
  }
  VD_LINE(2);
  SetTargetVar(obj::obj_player, iv::holding, 0);
}

// A bumped block knocks a free item up.
void vdl_Object_obj_holdparent_Collision_261(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_holdparent_Collision_261");
  VD_LINE(1);
  if (Truthy(self, iv::held) || other == nullptr || !Lt(other->vspeed, 0)) return;
  self->SetVSpeed(Truthy(self, iv::swimming) ? -1.25f : -4.0f);
}

// Room End: an item carried out of the room, for the next room's start.
void vdl_Object_obj_holdparent_Other_5(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_holdparent_Other_5");
  VD_LINE(1);
  if (!Truthy(self, iv::held)) return;
  AssignReal(GlobalSlot(gv::carrieditem), self->object_index);
  AssignReal(GlobalSlot(gv::carriedsprite), self->sprite_index);
}

// ue_released: thrown up with "up", set down with "down", kicked otherwise.
void vdl_Object_obj_holdparent_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_holdparent_Other_10");
  const double facing = HeroGet(bv::image_xscale);
  VD_LINE(1);
  if (hero::Held(self, other, "up")) {
    Lift(self, other);
    VD_LINE(2);
    if (BoxHits(self, other, obj::obj_solid, Mode::Box)) {
      SetVar(self, iv::inwall, 1);
      return;
    }
    // The water test of the throw looks at one row, where y was before the
    // lift.
    const SBoundingBox b = Box(self);
    const bool water = Hits(self, other, b.left, self->y + 8, b.right, self->y + 8, obj::obj_swim, Mode::Box);
    const double h = HeroGet(bv::hspeed);
    self->SetHSpeed(static_cast<float>(water ? h : h / 2));
    self->SetVSpeed(water ? -1.75f : -7.0f);
    return;
  }
  VD_LINE(3);
  if (hero::Held(self, other, "down")) {
    self->SetHSpeed(static_cast<float>(0.5 * facing));
    return;
  }
  VD_LINE(4);
  Lift(self, other);
  if (BoxHits(self, other, obj::obj_solid, Mode::Box)) {
    SetVar(self, iv::inwall, 1);
    return;
  }
  VD_LINE(5);
  // On a slope the facing alone; halved, and less of a lift, in water.
  const bool water = BoxHits(self, other, obj::obj_swim, Mode::Box);
  const bool slope = BoxHits(self, other, obj::obj_slopeparent, Mode::Precise);
  const double push = slope ? (water ? 0.5 : 1.0) * facing : HeroGet(bv::hspeed) + (water ? 0.325 : 0.75) * facing;
  self->SetVSpeed(water ? -1.0f : -2.0f);
  self->SetHSpeed(static_cast<float>(push));
}

// ue_landed_on: the children that react to the hero landing on them define
// their own.
void vdl_Object_obj_holdparent_Other_11(CInstance*, CInstance*) {
  VD_FRAME("vdl_Object_obj_holdparent_Other_11");
}
