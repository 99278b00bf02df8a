/*
 * Turns held and pressed keys, speed and contact with the level into the hero's next posture or
 * attack. The functions share no data of their own: they pass everything through instance
 * variables such as action, state, duck, charge and jump_style, so a value written by one decides
 * what another may do. Starting a climb, for instance, only stores action 5 or 6 and stops the
 * hero; the climbing scripts do the rest. Ducking feeds the charge, and the charge jump leaves the
 * state and jump style from which a ground pound may start.
 */
#include "player/step_actions.h"

#include <cmath>

#include "builtins/direct_calls.h"
#include "game_entries.h"
#include "player/hero.h"

namespace game::hero {

namespace {

// The top row of the box against an object.
double HeadRow(CInstance* self, CInstance* other, int32_t object, bool precise) {
  // Top is passed twice, so the test covers a single row. The raw result is returned because
  // ClimbEntry needs the instance it hit, not just a yes or no.
  const Box b = BoxOf(self);
  return Rect(self, other, b.left, b.top, b.right, b.top, object, precise);
}

// A slope under the origin, from the bottom row one pixel down.
bool SlopeUnderfoot(CInstance* self, CInstance* other) {
  const double x = Get(self, bv::x), bottom = Get(self, bv::bbox_bottom);
  return Found(Rect(self, other, x - 1, bottom, x + 1, bottom + 1, obj::obj_slopeparent, true));
}

// The facing a press of both directions would make 0: the hero keeps the
// one it had, so it never turns invisible or slides at no speed.
double FacingOf(CInstance* self, bool right, bool left) {
  const double facing = (right ? 1 : 0) - (left ? 1 : 0);
  return facing != 0 ? facing : Get(self, bv::image_xscale);
}

}  // namespace

void Spark(CInstance*& self, CInstance*& other, double x, double y, int32_t sprite) {
  const double id = Smoke(self, other, x, y, sprite, 0.25, Get(self, bv::image_xscale));
  // Inside With, self is the new smoke, so the hero's facing had to be read in the call above. A
  // lower depth is drawn nearer the viewer.
  With(self, other, Real_TruncToInt32(id), [&] { Set(self, bv::depth, Get(self, bv::depth) - 1); });
}

bool WallOnFacingSide(CInstance* self, CInstance* other) {
  const Box b = BoxOf(self);
  const double facing = Get(self, bv::image_xscale);
  auto line = [&](double x1, double y1, double x2, double y2) {
    return Found(Line(self, other, x1, y1, x2, y2, obj::obj_solid, true));
  };
  if (Eq(facing, -1))
    return line(b.left - 2, b.top + 2, b.left - 1, b.top + 2) &&
           line(b.left - 2, b.bottom - 2, b.left - 2, b.bottom - 2);
  if (Eq(facing, 1))
    return line(b.right, b.top + 2, b.right + 1, b.top + 2) && line(b.right, b.bottom - 2, b.right + 1, b.bottom - 2);
  // A facing that is neither 1 nor -1 never counts as touching a wall.
  return false;
}

void StartCoolSlide(CInstance* self, CInstance* other, double facing) {
  PlaySound(self, other, "slide");
  SetVar(self, iv::action, 4);
  Set(self, bv::image_index, 0);
  // The facing must be stored before the speed, which takes its direction from image_xscale.
  if (facing != 0) Set(self, bv::image_xscale, facing);
  Set(self, bv::hspeed, Var(self, iv::spd_run) * Get(self, bv::image_xscale) * 1.375);
}

bool ClimbEntry(CInstance* self, CInstance* other) {
  if (!Flag(Var(self, iv::allow_climb))) return true;
  const bool holding = Flag(Var(self, iv::holding));
  if (Found(HeadRow(self, other, obj::obj_climb, false)) && !holding && Held(self, other, "up")) {
    SetVar(self, iv::action, 5);
    Set(self, bv::gravity, 0);
    Set(self, bv::speed, 0);
  }
  // This keeps the instance found, whose x the hero is aligned to below. A climb just started
  // above has set action 5, so the next test stops it from also becoming a hang.
  const double hang = HeadRow(self, other, obj::obj_climb_alt, false);
  if (!PositiveInt(hang) || holding || Flag(Var(self, iv::can_hang)) || Eq(Var(self, iv::action), 5)) return true;
  // Tested before anything is changed, so a false return leaves the hero's action as it was.
  if (Found(HeadRow(self, other, obj::obj_solid, true))) return false;
  CInstance* climb = InstanceOf(hang);
  SetVar(self, iv::action, 6);
  if (climb != nullptr) Set(self, bv::x, Get(climb, bv::x) + 8);
  // Any nonzero can_hang blocks a new grab: 1 from here on, then 2 after letting go until the
  // alarm clears it.
  SetVar(self, iv::can_hang, 1);
  Set(self, bv::gravity, 0);
  Set(self, bv::speed, 0);
  return true;
}

void DuckAndSlide(CInstance* self, CInstance* other) {
  if (Eq(Var(self, iv::state), 2)) return;
  const bool down = Held(self, other, "down");
  if (down && !Flag(Var(self, iv::duck)) && !Direct_InstanceExists(self, other, obj::obj_tounge)) {
    const bool holding = Flag(Var(self, iv::holding));
    const double run = Var(self, iv::spd_run);
    if (Gt(Direct_Abs(Get(self, bv::hspeed)), run) && !holding) {
      SetVar(self, iv::action, 4);
      Set(self, bv::hspeed, Get(self, bv::hspeed) * 1.25);
      Set(self, bv::image_index, 0);
      PlaySound(self, other, "slide");
    }
    // The speed is read again after the boost above, so a hero that has just begun the fast slide
    // does not duck as well. One carrying something above running speed does neither.
    if (PositiveInt(Var(self, iv::allow_duck)) && Le(Direct_Abs(Get(self, bv::hspeed)), run))
      SetVar(self, iv::duck, 1);
    // Runs last, so on a slope action 3 replaces the action 4 that may have been set above.
    if (Flag(Var(self, iv::allow_slide)) && !holding && SlopeUnderfoot(self, other)) {
      SetVar(self, iv::action, 3);
      PlaySound(self, other, "slide");
    }
  } else if (!down && PositiveInt(Var(self, iv::duck))) {
    SetVar(self, iv::duck, 0);
    const Box b = BoxOf(self);
    // Standing up under a low ceiling wedges a big hero into it.
    if (Found(Rect(self, other, b.left, b.top - 16, b.right, b.top - 16, obj::obj_solid, true)) &&
        !Eq(Value_ToReal(GlobalSlot(gv::powerup)), 0))
      SetVar(self, iv::inwall, 1);
  }
}

void Charge(CInstance*& self, CInstance*& other) {
  if (!Flag(Var(self, iv::duck))) {
    SetVar(self, iv::charge, 0);
    return;
  }
  // Counts calls spent ducking in state 0; any other state starts the count over.
  SetVar(self, iv::charge, Eq(Var(self, iv::state), 0) ? Var(self, iv::charge) + 1 : 0);
  // Evaluated afresh at each use: the slide zeroes the charge, so a direction and "jump" pressed
  // in the same step give only the slide. The 33rd counted step is the first to pass, the same
  // limit at which the drawing starts its glow.
  auto charged = [&] {
    return !Flag(Var(self, iv::holding)) && Lt(Var(self, iv::state), 2) && Gt(Var(self, iv::charge), 32);
  };
  if ((Pressed(self, other, "right") || Pressed(self, other, "left")) && charged()) {
    StartCoolSlide(self, other, FacingOf(self, Pressed(self, other, "right"), Pressed(self, other, "left")));
    SetVar(self, iv::charge, 0);
  }
  if (Pressed(self, other, "jump") && charged()) {
    PlaySound(self, other, "chargejump");
    // Negative is upwards. With str_jump 3.5 and spd_run 2.1, the takeoff speed is -3.5 - 0.3 =
    // -3.8.
    Set(self, bv::vspeed, -Var(self, iv::str_jump) - Var(self, iv::spd_run) / 7);
    SetVar(self, iv::jump_style, 5);
    SetVar(self, iv::jumping, 1);
    SetVar(self, iv::state, 2);
    SetVar(self, iv::duck, 0);
    TakeoffPuffs(self, other);
  }
}

void PoundEntry(CInstance* self, CInstance* other) {
  const double style = Var(self, iv::jump_style);
  // Only an airborne hero with jump style 0 or the charge jump's 5 may pound.
  if (!Eq(Var(self, iv::state), 2) || (Flag(style) && !Eq(style, 5)) || Flag(Var(self, iv::duck))) return;
  if (!Pressed(self, other, "down") && !Pressed(self, other, "gp1") && !Pressed(self, other, "gp2")) return;
  PlaySound(self, other, "roll");
  SetVar(self, iv::groundpound, 1);
  Set(self, bv::image_index, 0);
  SetVar(self, iv::action, 1);
  SetVar(self, iv::animation, 0);
  Set(self, bv::hspeed, 0);
  Set(self, bv::vspeed, 0);
  Value x(Get(self, bv::x)), y(Get(self, bv::y)), size(1.5), rate(0.0625), result;
  CallScript(code::ring_effect, self, other, result.get(), {x.get(), y.get(), size.get(), rate.get()});
}

void GlideAndWallSlide(CInstance* self, CInstance* other) {
  // Falling speed is capped at 1, still above 0, so a gliding hero can also enter the wall slide
  // below.
  if (Eq(Value_ToReal(GlobalSlot(gv::powerup)), 3) && !Eq(Var(self, iv::jumping), 1) &&
      Gt(Get(self, bv::vspeed), 1) && Held(self, other, "jump"))
    Set(self, bv::vspeed, 1);
  const double style = Var(self, iv::jump_style);
  if (WallOnFacingSide(self, other) && Gt(Get(self, bv::vspeed), 0) && Eq(style, 0)) {
    const double facing = Get(self, bv::image_xscale);
    if ((Eq(facing, 1) && Held(self, other, "right")) || (Eq(facing, -1) && Held(self, other, "left"))) {
      PlaySound(self, other, "wallslide", 1);
      SetVar(self, iv::jump_style, 2);
    }
  } else if (Real_TruncToInt32(style) != 2) {
    // The looping sound lasts as long as the slide: the slide's upkeep
    // stops it when the slide ends.
    StopSound(self, other, "wallslide");
  }
}

void SkidDust(CInstance*& self, CInstance*& other) {
  if (Flag(Var(self, iv::skidnow))) {
    const double facing = Get(self, bv::image_xscale), run = Var(self, iv::run);
    const double id = Smoke(self, other, Get(self, bv::x) - 4 * facing, Get(self, bv::bbox_bottom),
                            spr::spr_smoke_skid, 0.25, facing);
    // Facing and run were copied beforehand because self is the puff in here.
    With(self, other, Real_TruncToInt32(id), [&] {
      // The puff rises faster in run mode: between 0.25 and 1 with run at 0, between 0.375 and
      // 1.125 with run at 1.
      Set(self, bv::vspeed, -0.25 * (run / 2 + 1) - Direct_Random(0.75));
      Set(self, bv::hspeed, Direct_Random(facing) * 1.25);
    });
  }
  // The kind is checked first, so an animation that is not a real number is never compared with
  // 1.5. Whole frame counts give a puff on odd frames only.
  const SValue* animation = Slot(self, iv::animation);
  if (Value_Kind(animation) == VALUE_REAL && Eq(Var(self, iv::animation), 1.5) &&
      !Eq(std::fmod(Value_ToReal(GlobalSlot(gv::frames)), 2), 0)) {
    const double facing = Get(self, bv::image_xscale);
    const int32_t id = Direct_InstanceCreate(float(Get(self, bv::x) + Direct_RandomRange(-1, 1)),
                                             float(Get(self, bv::bbox_bottom)), obj::obj_smoke);
    With(self, other, id, [&] {
      Set(self, bv::sprite_index, spr::spr_smoke_skid);
      Set(self, bv::image_xscale, facing);
    });
  }
}

void DashGauge(CInstance*& self, CInstance*& other) {
  if (!Ge(Direct_Abs(Get(self, bv::hspeed)), Var(self, iv::spd_run))) {
    Run(code::decrement_dashgauge, self, other);
    return;
  }
  // In the air at running speed the gauge neither fills nor drains.
  if (!Lt(Var(self, iv::state), 2)) return;
  // The test lets 96 through, so from 0 the gauge reaches 98 after 49 calls, and the 50th sets it
  // back to 96 and may start the run. At speed it then alternates between 98 and 96.
  if (!Gt(Var(self, iv::dashgauge), 96)) {
    SetVar(self, iv::dashgauge, Var(self, iv::dashgauge) + 2);
    return;
  }
  SetVar(self, iv::dashgauge, 96);
  // The sound and spark mark only the change into run mode; a carrying hero fills the gauge but
  // does not enter it.
  if (Flag(Var(self, iv::run)) || Flag(Var(self, iv::holding))) return;
  PlaySound(self, other, "run");
  Spark(self, other, Get(self, bv::x) - 4 * Get(self, bv::image_xscale), Get(self, bv::bbox_bottom) + 2,
        spr::spr_spark_run);
  SetVar(self, iv::run, 1);
}

}  // namespace game::hero
