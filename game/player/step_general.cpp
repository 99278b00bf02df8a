// player_step_general: the hero's upkeep of every step, whatever its
// movement mode, run before the movement script. Every probe looks at the
// hero where it stands at the start of the step (the motion stage moves it
// afterwards): the physics constants, floors, ledges and moving platforms,
// slopes, walls, ceilings and the blocks hit from below, the water, the escape from a
// wall, the carrying jump style, and the room's top and bottom limits.
#include "builtins/direct_calls.h"
#include "game_entries.h"
#include "player/hero.h"
#include "player/water.h"

using namespace game;
using namespace game::hero;

namespace {

// A ledge or platform L carries the hero when the hero's bottom is less
// than 5 pixels below where L's origin was at the start of the step.
bool AboveLedge(double bottom, CInstance* ledge) { return Lt(bottom, Get(ledge, bv::yprevious) + 5); }

// Whether a slope of the family is found in the 3 pixels wide column
// centred on the hero's x, over the rows from top to bottom.
bool SlopeAt(CInstance* self, CInstance* other, int32_t family, double top, double bottom) {
  const double x = Get(self, bv::x);
  return Found(Rect(self, other, x - 1, top, x + 1, bottom, family, true));
}

// A slope under the feet: it reaches into the lowest five rows under x, and
// not eight rows up (which would be a wall).
bool OnSlope(CInstance* self, CInstance* other, int32_t family) {
  const double bottom = Get(self, bv::bbox_bottom);
  return SlopeAt(self, other, family, bottom - 4, bottom) && !SlopeAt(self, other, family, bottom - 8, bottom - 8);
}

// Floors and ledges: the strip from the bottom row down to where the bottom
// will be after this step's fall; only the instance the probe gives counts.
// Feet already in a slope are the slopes' to place: a floor under the slope
// (the solid beneath a steep one-cell slope) would put them deeper in it
// than the slope's wall test allows, and the hero would stand in the hill.
void Floors(CInstance* self, CInstance* other) {
  if (OnSlope(self, other, obj::obj_slopeparent) || OnSlope(self, other, obj::obj_platformparent_slope)) return;
  const Box b = BoxOf(self);
  const double vspeed = Get(self, bv::vspeed);
  CInstance* ledge = InstanceOf(Rect(self, other, b.left, b.bottom, b.right, b.bottom + 1 + vspeed,
                                     obj::obj_semisolid, false));
  if (ledge != nullptr && AboveLedge(b.bottom, ledge)) {
    Set(self, bv::y, Get(ledge, bv::y) - 16);
    Run(code::player_land, self, other);
  }
}

// Moving platforms: each platform probes for the hero over its top row and
// the rows the two speeds reach; the last one that passes places the hero.
void Platforms(CInstance*& self, CInstance*& other) {
  With(self, other, obj::obj_platformparent, [&] {
    CInstance* hero = other;
    const Box p = BoxOf(self);
    const double reach = p.top - 1 - Get(self, bv::vspeed) + Get(hero, bv::vspeed);
    if (Found(Rect(self, other, p.left, p.top, p.right, reach, obj::obj_player, false)) &&
        AboveLedge(Get(hero, bv::bbox_bottom), self)) {
      Set(hero, bv::y, Get(self, bv::y) - 16);
      Run(code::player_land, self, other);
    }
  });
}

// Slopes of one family: the snap down onto a slope that falls away under a
// hero on the ground, then the stand on a slope reaching into the lowest
// five rows under x (and not eight rows up, which would be a wall).
void Slopes(CInstance* self, CInstance* other, int32_t family) {
  auto finds = [&](double top, double bottom) { return SlopeAt(self, other, family, top, bottom); };
  double bottom = Get(self, bv::bbox_bottom);
  if (finds(bottom + 1, bottom + 5) && !finds(bottom - 4, bottom - 4) && Le(Var(self, iv::state), 1))
    Set(self, bv::y, Get(self, bv::y) + 4);
  if (OnSlope(self, other, family)) {
    if (Ge(Get(self, bv::vspeed), 0)) Run(code::player_land, self, other);
    if (Gt(Get(self, bv::vspeed), -0.75)) {
      for (;;) {
        bottom = Get(self, bv::bbox_bottom);
        if (!finds(bottom - 4, bottom)) break;
        Set(self, bv::y, Get(self, bv::y) - 1);
      }
    }
  }
}

// One wall family on one side (1 right, -1 left): stopped when the column
// at the edge or beyond it holds a wall; pushed back a pixel at a time while
// the part of the box between x and that edge overlaps it, unless the point
// (x, top + 4) is already inside it.
void Wall(CInstance* self, CInstance* other, int32_t family, double side) {
  Box b = BoxOf(self);
  const double touch = side > 0 ? Rect(self, other, b.right, b.top + 4, b.right + 1, b.bottom - 1, family, true)
                                : Rect(self, other, b.left - 1, b.top + 4, b.left, b.bottom - 1, family, true);
  if (!Found(touch)) return;
  Set(self, bv::hspeed, 0);
  for (;;) {
    b = BoxOf(self);
    const double x = Get(self, bv::x);
    const double overlap = side > 0 ? Rect(self, other, x, b.top + 4, b.right, b.bottom - 1, family, true)
                                    : Rect(self, other, b.left, b.top + 4, x, b.bottom - 1, family, true);
    if (!Found(overlap) || Found(Point(self, other, x, b.top + 4, family))) break;
    Set(self, bv::x, x - side);
  }
}

// Ceilings and blocks, while rising and touching something solid with the
// top row: the block above is bumped when it is ready ("blockhit" either
// way), else "bump"; a hero in the air is pushed down out of the ceiling.
void Ceiling(CInstance*& self, CInstance*& other) {
  const Box b = BoxOf(self);
  if (!Found(Rect(self, other, b.left, b.top, b.right, b.top, obj::obj_solid, true)) &&
      !Found(Rect(self, other, b.left, b.top, b.right, b.top, obj::obj_platformparent_solid, true)))
    return;
  const double block = Rect(self, other, b.left, b.top - 2, b.right, b.top, obj::obj_blockparent, false);
  if (Found(block)) {
    CInstance* hit = InstanceOf(block);
    if (hit != nullptr && !Flag(Var(hit, iv::ready))) {
      With(self, other, Real_TruncToInt32(block), [&] {
        SetVar(self, iv::ready, 1);
        Set(self, bv::vspeed, -1);
        SetAlarm(self, 0, 8);
        Value user(0.0), result;
        Call(self, other, result.get(), fn::event_user, {user.get()});
      });
    }
    PlaySound(self, other, "blockhit");
  } else {
    PlaySound(self, other, "bump");
  }
  const double state = Var(self, iv::state);
  if (Ge(state, 2)) {
    for (;;) {
      const Box now = BoxOf(self);
      if (!Found(Rect(self, other, now.left, now.top - 1, now.right, now.top, obj::obj_solid, true))) break;
      Set(self, bv::y, Get(self, bv::y) + 1);
    }
  }
  Set(self, bv::vspeed, 0);
  if (Eq(state, 2) && !Eq(Var(self, iv::action), 5)) SetVar(self, iv::jumping, 2);
}

// The push direction of a new escape: a marker under the hero decides, else
// against the motion, and when standing still against the facing.
void ChooseDirection(CInstance* self, CInstance* other) {
  const Box b = BoxOf(self);
  if (Found(Rect(self, other, b.left, b.top, b.right, b.bottom, obj::obj_left, false))) {
    SetVar(self, iv::direct, -1);
    return;
  }
  if (Found(Rect(self, other, b.left, b.top, b.right, b.bottom, obj::obj_right, false))) {
    SetVar(self, iv::direct, 1);
    return;
  }
  const double facing = Get(self, bv::image_xscale), hspeed = Get(self, bv::hspeed);
  if (Eq(facing, 1))
    SetVar(self, iv::direct, Ge(hspeed, 0) ? -1 : 1);
  else if (Eq(facing, -1))
    SetVar(self, iv::direct, Le(hspeed, 0) ? 1 : -1);
}

// The escape from a wall the hero stands in, and the carrying jump style.
void Escape(CInstance* self, CInstance* other) {
  const double state = Var(self, iv::state);
  if (Le(state, 1) && !Flag(Var(self, iv::duck)) && !Flag(Var(self, iv::inwall))) {
    const Box b = BoxOf(self);
    if (Found(Rect(self, other, b.left, b.top, b.right, b.top, obj::obj_solid, true, true))) {
      SetVar(self, iv::inwall, 1);
      ChooseDirection(self, other);
    }
  }
  if (PositiveInt(Var(self, iv::holding)) && Eq(state, 2)) {
    SetVar(self, iv::jump_style, 99);
    SetVar(self, iv::animation, 0);
  } else if (Flag(Var(self, iv::inwall))) {
    Set(self, bv::x, Get(self, bv::x) + Direct_Sign(Var(self, iv::direct)));
    const Box b = BoxOf(self);
    if (!Found(Rect(self, other, b.left, b.top, b.right, b.bottom, obj::obj_solid, true)))
      SetVar(self, iv::inwall, 0);
  }
}

// The room limits: at most 32 pixels above the top; more than 16 pixels
// below the bottom, the hero dies.
void Limits(CInstance* self, CInstance* other) {
  if (Lt(Get(self, bv::y), -32)) Set(self, bv::y, -32);
  if (Gt(Get(self, bv::bbox_top), Get(self, bv::room_height) + 16)) {
    Make(self, other, Get(self, bv::x), Get(self, bv::y), obj::obj_player_dead);
    Direct_InstanceDestroy(self, other, 0, nullptr);
  }
}

}  // namespace

SValue* vdl_Script_player_step_general(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_step_general");
  SetResultReal(result, 0.0);
  VD_LINE(1);
  Run(code::physics_tobbin, self, other);
  VD_LINE(2);
  if (Ge(Get(self, bv::vspeed), 0)) {
    Floors(self, other);
    VD_LINE(3);
    Platforms(self, other);
  }
  VD_LINE(4);
  Slopes(self, other, obj::obj_slopeparent);
  Slopes(self, other, obj::obj_platformparent_slope);
  VD_LINE(5);
  const double hspeed = Get(self, bv::hspeed);
  if (Gt(hspeed, 0) || Lt(hspeed, 0)) {
    const double side = Gt(hspeed, 0) ? 1 : -1;
    Wall(self, other, obj::obj_solid, side);
    Wall(self, other, obj::obj_platformparent_solid, side);
  }
  VD_LINE(6);
  if (Lt(Get(self, bv::vspeed), 0)) Ceiling(self, other);
  VD_LINE(7);
  WaterEntryExit(self, other);
  VD_LINE(8);
  Escape(self, other);
  VD_LINE(9);
  Limits(self, other);
  return result;
}
