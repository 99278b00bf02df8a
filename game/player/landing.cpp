// The hero touching the ground: the fall and the jump end, a knock-back
// gives the controls back with a second of immunity left, a ground pound
// ends with its sound, a rumble, smoke and flattened stars, and an ordinary
// landing puffs a little dust at the feet.
#include "builtins/direct_calls.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

// A new instance of the object at (x, y), dressed in a with block on it
// (the hero being other there).
template <typename Dress>
void MakeDressed(CInstance*& self, CInstance*& other, double x, double y, int32_t object, Dress dress) {
  With(self, other, Real_TruncToInt32(Make(self, other, x, y, object)), dress);
}

// One pair of skid puffs beside the feet; the right one rises and spreads
// more than the left.
void SmokePair(CInstance*& self, CInstance*& other, double strength) {
  CInstance* hero = self;
  const double x = Get(hero, bv::x), y = Get(hero, bv::bbox_bottom) - 2, depth = Get(hero, bv::depth) + 1;
  MakeDressed(self, other, x - 8, y, obj::obj_smoke, [&] {
    Set(self, bv::sprite_index, spr::spr_smoke_skid);
    Set(self, bv::vspeed, -Direct_Random(0.0625) * strength);
    Set(self, bv::hspeed, -Direct_RandomRange(0.125, 0.5) * strength);
    Set(self, bv::image_xscale, 1);
    Set(self, bv::depth, depth);
  });
  MakeDressed(self, other, x + 8, y, obj::obj_smoke, [&] {
    Set(self, bv::sprite_index, spr::spr_smoke_skid);
    Set(self, bv::vspeed, -Direct_Random(0.1875) * strength);
    Set(self, bv::hspeed, Direct_RandomRange(0.25, 0.75) * strength);
    Set(self, bv::image_xscale, -1);
    Set(self, bv::depth, depth);
  });
}

// The pound's end: the sound, the rumble, the strong dust, two big puffs
// drifting apart and a flat star burst.
void PoundLanding(CInstance*& self, CInstance*& other) {
  PlaySound(self, other, "groundpound");
  SetVar(self, iv::groundpound, -4);
  {
    Value left(0.5), right(0.5), steps(45), ease(static_cast<double>(scr::scr_ease_out_sine)), result;
    CallScript(code::ex_input_gamepad_vibrate_start, self, other, result.get(),
               {left.get(), right.get(), steps.get(), ease.get()});
  }
  Run(code::land_smoke, self, other, 3);
  CInstance* hero = self;
  const double x = Get(hero, bv::x), y = Get(hero, bv::bbox_bottom), depth = Get(hero, bv::depth) + 1;
  for (double drift : {-1.5, 1.5}) {
    MakeDressed(self, other, x, y - 8, obj::obj_smoke, [&] {
      Set(self, bv::hspeed, drift);
      Set(self, bv::depth, depth);
      Set(self, bv::image_speed, 0.5);
    });
  }
  MakeDressed(self, other, x, y, obj::obj_stars, [&] { SetVar(self, iv::height, 0.333333333333333); });
}

}  // namespace

SValue* vdl_Script_player_land(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_land");
  With(self, other, obj::obj_player, [&] {
    VD_LINE(1);
    if (Gt(Get(self, bv::vspeed), 0) && !Flag(Var(self, iv::groundpound)) &&
        !Flag(Run(code::check_noteblock, self, other)))
      Run(code::land_smoke, self, other, 1);
    VD_LINE(2);
    Set(self, bv::vspeed, 0);
    Set(self, bv::gravity, 0);
    SetVar(self, iv::jumping, 0);
    VD_LINE(4);
    if (Eq(Var(self, iv::jump_style), 1)) {
      SetAlarm(self, 0, 60);
      SetVar(self, iv::disable_controls, 0);
    }
    SetVar(self, iv::jump_style, 0);
    VD_LINE(6);
    if (Eq(Var(self, iv::action), 2) && PositiveInt(Var(self, iv::groundpound))) PoundLanding(self, other);
    VD_LINE(7);
    const double action = Var(self, iv::action);
    if (!Eq(action, 3) && !Eq(action, 4)) SetVar(self, iv::combo, 0);
  });
  SetResultReal(result, 0.0);
  return result;
}

SValue* vdl_Script_land_smoke(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_land_smoke");
  const double strength = argc > 0 ? Value_ToReal(args[0]) : 0;
  With(self, other, obj::obj_player, [&] {
    const int32_t pairs = Real_TruncToInt32(strength + 1);
    for (int32_t n = 0; n < pairs; ++n) SmokePair(self, other, strength);
  });
  SetResultReal(result, 0.0);
  return result;
}
