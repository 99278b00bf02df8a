// tobbin_animations: what the hero looks like this step (sprite, mask,
// image speed and for some poses the frame), chosen in the End Step after
// the movement scripts: the crouch, the crouch played back, or by the
// `animation` request: the regular choice by action, state and jump style
// (with the skid sound kept in step), or a one-shot pose.
//
// decrement_dashgauge: one step of the dash gauge's decay.
#include "builtins/direct_calls.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

// The setters here write the built-in on every call, changed or not, and none touches the others:
// a new sprite keeps the old frame and speed unless the caller sets those too.
void Sprite(CInstance* self, int32_t sprite) { Set(self, bv::sprite_index, sprite); }
void Speed(CInstance* self, double speed) { Set(self, bv::image_speed, speed); }
void Frame(CInstance* self, double frame) { Set(self, bv::image_index, frame); }

// The current sprite shows its last frame.
bool LastFrame(CInstance* self, CInstance* other) {
  // The count is taken from the sprite set at this moment, so callers assign the new sprite first.
  // With 4 frames this turns true once image_index reaches 3.
  return Ge(Get(self, bv::image_index), FrameCount(self, other, Get(self, bv::sprite_index)) - 1);
}

// Rising, level or falling: 0, 1 or 2.
double AirFrame(double vspeed) {
  // Up is negative. The level band runs from just above -0.5 to just below 1, so -0.5 gives 0, 0.9
  // gives 1 and 1 gives 2.
  if (Le(vspeed, -0.5)) return 0;
  if (Lt(vspeed, 1)) return 1;
  return 2;
}

void Ducking(CInstance* self, CInstance* other) {
  Set(self, bv::mask_index, spr::spr_playermask_small);
  Sprite(self, Flag(Var(self, iv::holding)) ? spr::spr_tobbin_duck_hold : spr::spr_tobbin_duck);
  // The sprite has to be set before this test. Speed 0 on the last frame holds the crouch there
  // instead of looping it.
  Speed(self, LastFrame(self, other) ? 0 : 0.25);
  // A crouch returns before Regular and its player_skid call, so the skid flag and sound must be
  // ended here or a skid cut short by crouching would carry on.
  SetVar(self, iv::skidnow, 0);
  StopSound(self, other, "skid");
}

// The crouch runs backwards to its first frame, then the hero stands.
void Unducking(CInstance* self) {
  // The small mask stays until the crouch has played back; Regular gives the big one from the next
  // step, when StillDucked no longer holds.
  Set(self, bv::mask_index, spr::spr_playermask_small);
  Speed(self, -0.25);
  // Testing for 0.5 rather than exactly 0 ends the backward run before it can slip past frame 0
  // and wrap to the far end of the strip.
  if (Le(Get(self, bv::image_index), 0.5)) {
    Sprite(self, spr::spr_tobbin_stand);
    Frame(self, 0);
  }
}

// The sprite left over from the last step is the only record of a crouch. Action 4 and jump styles
// 1 and 5 have pictures of their own that must show at once, so they skip the playback.
bool StillDucked(CInstance* self) {
  const double sprite = Get(self, bv::sprite_index), style = Var(self, iv::jump_style);
  return (Eq(sprite, spr::spr_tobbin_duck) || Eq(sprite, spr::spr_tobbin_duck_hold)) &&
         !Eq(Var(self, iv::action), 4) && !Eq(style, 1) && !Eq(style, 5);
}

void Standing(CInstance* self, CInstance* other) {
  if (Flag(Var(self, iv::holding))) {
    Sprite(self, spr::spr_tobbin_stand_hold);
  } else if (Held(self, other, "up")) {
    Sprite(self, spr::spr_tobbin_lookup);
    Speed(self, LastFrame(self, other) ? 0 : 0.25);
  } else if (Eq(Get(self, bv::sprite_index), spr::spr_tobbin_lookup)) {
    // Letting go of "up" plays the look back to its start, and only then does the standing sprite
    // return.
    Speed(self, -0.25);
    if (Le(Get(self, bv::image_index), 0.5)) Sprite(self, spr::spr_tobbin_stand);
  } else {
    Sprite(self, spr::spr_tobbin_stand);
  }
}

void Moving(CInstance* self, CInstance* other) {
  const double hspeed = Get(self, bv::hspeed), sign = Direct_Sign(hspeed);
  const Box b = BoxOf(self);
  // Skidding means moving against the facing: hspeed 2 with image_xscale -1 compares 1 to -1. Sign
  // 0 is ruled out because it would differ from either facing. The probe is a flat line along the
  // feet, and slippery ground or a held item keeps the walking picture.
  const bool skid = !Eq(sign, Get(self, bv::image_xscale)) && !Eq(sign, 0) &&
                    !Found(Rect(self, other, b.left, b.bottom, b.right, b.bottom, obj::obj_slippery, false)) &&
                    !Flag(Var(self, iv::holding));
  if (skid) {
    Speed(self, 0.25);
    Sprite(self, spr::spr_tobbin_skid);
    return;
  }
  Sprite(self, Flag(Var(self, iv::holding)) ? spr::spr_tobbin_walk_hold
               : Flag(Var(self, iv::run))   ? spr::spr_tobbin_run
                                            : spr::spr_tobbin_walk);
  // The steps quicken with the speed: hspeed 2 gives 2 * 0.0625 + 0.125 = 0.25. The 0.125 keeps
  // the legs moving near standstill, and the absolute value keeps a leftward walk from playing
  // backwards.
  Speed(self, Direct_Abs(hspeed) * 0.0625 + 0.125);
}

// The styles exclude one another, and one not tested here, such as 3, leaves sprite, speed and
// frame as they were.
void Airborne(CInstance* self) {
  const double style = Var(self, iv::jump_style);
  const bool run = Flag(Var(self, iv::run));
  // A running jump stays on frame 2 whatever the vertical speed; only styles 0, 6 and 99 use this
  // value.
  const double frame = run ? 2 : AirFrame(Get(self, bv::vspeed));
  if (Eq(style, 0) || Eq(style, 6)) {
    Sprite(self, run ? spr::spr_tobbin_run : spr::spr_tobbin_jump);
    Frame(self, frame);
  }
  if (Eq(style, 99)) {
    Sprite(self, spr::spr_tobbin_jump_hold);
    Frame(self, frame);
  }
  if (Eq(style, 1)) {
    Sprite(self, spr::spr_tobbin_knockback);
    Speed(self, 0.5);
  }
  if (Eq(style, 2)) {
    Sprite(self, spr::spr_tobbin_wallslide);
    Speed(self, 0);
  }
  if (Eq(style, 4)) {
    Sprite(self, spr::spr_tobbin_roll);
    Speed(self, 0.25);
  }
  if (Eq(style, 5)) {
    Sprite(self, spr::spr_tobbin_roll);
    Speed(self, -0.25);
  }
}

void Regular(CInstance* self, CInstance* other) {
  // The big mask is the default for all actions; case 4 below replaces it, so this has to come
  // first.
  Set(self, bv::mask_index, spr::spr_playermask_big);
  switch (Real_TruncToInt32(Var(self, iv::action))) {
    case 0: {
      const double state = Var(self, iv::state);
      if (Eq(state, 0)) Standing(self, other);
      if (Eq(state, 1)) Moving(self, other);
      if (Eq(state, 2)) Airborne(self);
      break;
    }
    case 3:
      Sprite(self, spr::spr_tobbin_slide);
      Speed(self, 0.25);
      break;
    case 4:
      Set(self, bv::mask_index, spr::spr_playermask_small);
      Sprite(self, spr::spr_tobbin_coolslide);
      // The loop goes back to frame 1, so frame 0 serves only as a lead-in. With 4 frames, an
      // index of 3.25 returns to 1.
      if (Gt(Get(self, bv::image_index), FrameCount(self, other, spr::spr_tobbin_coolslide) - 1)) Frame(self, 1);
      Speed(self, 0.25);
      break;
    case 1:
      Sprite(self, spr::spr_tobbin_groundpound);
      Speed(self, LastFrame(self, other) ? 0 : 0.5);
      break;
    case 2:
      Sprite(self, spr::spr_tobbin_groundpound);
      // Pins the frame on which action 1 came to rest, so passing from 1 to 2 shows no jump in the
      // picture.
      Frame(self, FrameCount(self, other, spr::spr_tobbin_groundpound) - 1);
      Speed(self, 0);
      break;
    default:
      break;
  }
  // Runs for every action, after the sprite is settled, so a skid that has just ended is seen as
  // well.
  Run(code::player_skid, self, other, spr::spr_tobbin_skid);
}

// A pose played once: its sprite runs at 0.25 until the last frame, then
// the request becomes `then`.
void PlayOnce(CInstance* self, CInstance* other, int32_t sprite, double then) {
  Sprite(self, sprite);
  // The follow-up request is only stored here; it takes effect the next time the script runs, so
  // the last frame still shows for this step.
  if (LastFrame(self, other))
    SetVar(self, iv::animation, then);
  else
    Speed(self, 0.25);
}

// A pose held on one frame.
void Hold(CInstance* self, int32_t sprite, double frame) {
  // Unlike PlayOnce this leaves the request standing, so the pose lasts until other code changes
  // `animation`.
  Sprite(self, sprite);
  Speed(self, 0);
  Frame(self, frame);
}

// The one-shot poses; false when the request names none.
bool OneShot(CInstance* self, CInstance* other, double request) {
  // No pose sets the mask; the one from the last regular or crouching step stays in force.
  if (Eq(request, 1) || Eq(request, 1.5)) {
    PlayOnce(self, other, spr::spr_tobbin_jump_start, 0);
  } else if (Eq(request, 2)) {
    // In the air the turn pictures lie in groups of three, one group per `turn` value: turn 1
    // while falling gives 1 * 3 + 2 = frame 5.
    if (Lt(Var(self, iv::state), 2))
      Hold(self, spr::spr_tobbin_turn, 0);
    else
      Hold(self, spr::spr_tobbin_jump_turn, Var(self, iv::turn) * 3 + AirFrame(Get(self, bv::vspeed)));
  } else if (Eq(request, 3)) {
    PlayOnce(self, other, spr::spr_tobbin_kick, 0);
  } else if (Eq(request, 4)) {
    PlayOnce(self, other, spr::spr_tobbin_shoot, 0);
  } else if (Eq(request, 5)) {
    Hold(self, spr::spr_tobbin_groundpound, 0);
  } else if (Eq(request, 6)) {
    PlayOnce(self, other, spr::spr_tobbin_levelstart, 0);
  } else if (Eq(request, 7)) {
    Sprite(self, spr::spr_tobbin_star);
    if (LastFrame(self, other)) {
      Value eight(8.0), nine(9.0), ten(10.0), picked;
      // The array holds bare pointers, so the three values must stay in scope until the pick is
      // written. The pick becomes the next request, and 8, 9 and 10 hold frames 0, 1 and 2.
      SValue* choices[] = {eight.get(), nine.get(), ten.get()};
      Direct_Choose(picked.get(), 3, choices);
      SetVar(self, iv::animation, picked.Real());
    } else {
      Speed(self, 0.25);
    }
  } else if (Eq(request, 8) || Eq(request, 9) || Eq(request, 10)) {
    Hold(self, spr::spr_tobbin_roshambo, Eq(request, 8) ? 0 : Eq(request, 9) ? 1 : 2);
  } else {
    return false;
  }
  return true;
}

}  // namespace

SValue* vdl_Script_tobbin_animations(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_tobbin_animations");
  SetResultReal(result, 0.0);
  VD_LINE(1);
  // Crouching and its playback come before any request. They leave `animation` untouched, so a
  // pose asked for meanwhile starts once the hero is up.
  if (Flag(Var(self, iv::duck))) {
    Ducking(self, other);
    return result;
  }
  VD_LINE(2);
  if (StillDucked(self)) {
    Unducking(self);
    return result;
  }
  VD_LINE(3);
  // The kind is checked before the slot is read as a number; a request that is not a real leaves
  // the look unchanged.
  if (Value_Kind(Slot(self, iv::animation)) != VALUE_REAL) return result;
  const double request = Var(self, iv::animation);
  if (Eq(request, 0))
    Regular(self, other);
  else
    OneShot(self, other, request);
  return result;
}

SValue* vdl_Script_decrement_dashgauge(CInstance* self, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_decrement_dashgauge");
  SetResultReal(result, 0.0);
  VD_LINE(1);
  // Cleared on every call, even with the gauge already empty.
  SetVar(self, iv::run, 0);
  VD_LINE(2);
  const double gauge = Var(self, iv::dashgauge);
  // A whole-number gauge stops at 0; a gauge of 0.5 would end at -0.5 and stay there.
  if (Gt(gauge, 0)) SetVar(self, iv::dashgauge, gauge - 1);
  return result;
}
