// Entering and leaving the water. Only the top row of the hero's box counts:
// a hero whose head is under a surface swims, one whose head is out does not.
// The switch happens in the upkeep, so the movement script of the new mode
// runs in the same step.
#include "game_entries.h"
#include "player/hero.h"
#include "player/water.h"

namespace game::hero {

namespace {

// The splash: a smoke puff that jumps up and falls back.
void Splash(CInstance*& self, CInstance*& other, double x, double y) {
  With(self, other, Real_TruncToInt32(Make(self, other, x, y, obj::obj_smoke)), [&] {
    Set(self, bv::vspeed, -2);
    Set(self, bv::gravity, 0.125);
  });
}

}  // namespace

void WaterEntryExit(CInstance*& self, CInstance*& other) {
  const Box b = BoxOf(self);
  const double water = Rect(self, other, b.left, b.top, b.right, b.top, obj::obj_swim, false);
  if (!PositiveInt(Var(self, iv::allow_swim))) return;
  const bool swimming = Eq(Var(self, iv::action), 7);
  if (!swimming && Found(water)) {
    CInstance* surface = InstanceOf(water);
    Splash(self, other, Get(self, bv::x) - 8, surface != nullptr ? Get(surface, bv::y) : b.top);
    SetVar(self, iv::action, 7);
    Set(self, bv::hspeed, 0);
    Set(self, bv::gravity, 0);
    if (Gt(Get(self, bv::vspeed), 0)) Set(self, bv::vspeed, 0);
    return;
  }
  if (!swimming || Found(water)) return;
  const double state = Var(self, iv::state);
  // Walked out of the water: the head is out and the last swimming step
  // found the bottom under the feet, so the normal movement takes over
  // rather than swim physics on land.
  if (Lt(state, 2)) {
    SetVar(self, iv::action, 0);
    return;
  }
  if (Found(Rect(self, other, b.left, b.top - 1, b.right, b.top - 1, obj::obj_solid, false))) return;
  if (!Eq(state, 2) || !Lt(Get(self, bv::vspeed), 0)) return;
  if (Held(self, other, "jump")) {
    Splash(self, other, Get(self, bv::x) - 8, Get(self, bv::y) - 1);
    SetVar(self, iv::action, 0);
    SetVar(self, iv::jumping, 1);
    Set(self, bv::vspeed, -3.4675);
  } else {
    Set(self, bv::vspeed, 0);
  }
}

}  // namespace game::hero
