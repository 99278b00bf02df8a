// The level camera: after every instance has moved, the level manager keeps
// the hero inside the room's side edges, points view 0 at the hero (a lead
// in the facing direction, a look up or down while standing, a vertical
// reference that follows falls at once and rises smoothly), keeps the view
// in the room, jitters it during a screen shake, and runs only the objects
// near the view.
#include <algorithm>
#include <cmath>

#include "framework/level_manager.h"
#include "game_entries.h"

using namespace game::level;
namespace iv = game::iv;
namespace bv = game::bv;
namespace fn = game::fn;
namespace obj = game::obj;

namespace {

// With shake at 1 each axis is displaced by about 0.667 either way; with shake at 0 both choices
// are zero and the view holds still.
constexpr double kJitter = 0.666666666666667;

// CallScript puts the number 0 in the result before it looks up the script, so a script with no
// function in its row reads as 0 here.
bool Held(CInstance* self, CInstance* other, const char* input) {
  game::Value name(input), result;
  game::CallScript(game::code::ex_input_check, self, other, result.get(), {name.get()});
  return fx::Truth(*result.get());
}

// choose(shake, -shake) × 2/3, drawn anew at each call.
double Jitter(CInstance* self) {
  SValue a = Num(Var(self, iv::shake)), b = Num(-Var(self, iv::shake));
  SValue* args[] = {&a, &b};
  game::Value chosen;
  Direct_Choose(chosen.get(), 2, args);
  return chosen.Real() * kJitter;
}

// The view's corner on one axis: centred on the focus, held in the room,
// then jittered.
double ViewCorner(double focus, double size, double roomSize, double jitter) {
  // With a view of 320 in a room of 1000, a focus of 100 gives corner 0, 500 gives 340 and 900
  // gives 680. Jitter is added after the limits, so the view shakes at a room edge too.
  const double half = size / 2;
  if (Le(focus, half)) return jitter;
  if (Lt(focus, roomSize + half - size)) return focus - half + jitter;
  return roomSize - size + jitter;
}

}  // namespace

// Runs in stages that feed each other: xgo and ygo are the goals of this step, while xpls, ypls,
// ysc and ytarget carry over between steps and are eased towards their goals. The view is placed
// from their sums, and activation then uses the placed view.
void vdl_Object_obj_level_manager_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_manager_Step_2");
  const int32_t hero = obj::obj_player, parent = obj::obj_playerparent;
  VD_LINE(1);
  const double roomWidth = Builtin(self, bv::room_width);
  if (Exists(self, other, hero)) {
    if (Lt(ob::TargetBuiltin(hero, bv::x), 5)) {
      ob::SetTargetBuiltin(hero, bv::x, 5);
      // Only speed towards the edge is cancelled, so the hero can still move back into the room.
      if (Lt(ob::TargetBuiltin(hero, bv::hspeed), 0)) ob::SetTargetBuiltin(hero, bv::hspeed, 0);
    } else if (Gt(ob::TargetBuiltin(hero, bv::x), roomWidth - 5)) {
      ob::SetTargetBuiltin(hero, bv::x, roomWidth - 5);
      if (Gt(ob::TargetBuiltin(hero, bv::hspeed), 0)) ob::SetTargetBuiltin(hero, bv::hspeed, 0);
    }
  }
  VD_LINE(2);
  // Without a player instance the view stays where it was and no object is activated or
  // deactivated.
  if (!Exists(self, other, parent)) return;
  // The player instance may be of another object than obj_player; hero variables are read only
  // when this holds, and action and state otherwise count as 0.
  const bool playing = Eq(ob::TargetBuiltin(parent, bv::object_index), hero);
  const double action = playing ? ob::TargetVar(hero, iv::action) : 0;
  const double state = playing ? ob::TargetVar(hero, iv::state) : 0;
  VD_LINE(3);
  if (playing && !Eq(action, 5) && !Eq(action, 6)) {
    const double facing = ob::TargetBuiltin(hero, bv::image_xscale);
    if (Eq(facing, -1)) SetVar(self, iv::xgo, -20);
    if (Eq(facing, 0)) SetVar(self, iv::xgo, 0);
    if (Eq(facing, 1)) SetVar(self, iv::xgo, 20);
  } else {
    SetVar(self, iv::xgo, 0);
  }
  VD_LINE(4);
  // In state 2 the lead is frozen, unless action is 7.
  if (!(playing && Eq(state, 2) && !Eq(action, 7))) {
    const bool running = playing && Real_TruncToInt32(ob::TargetVar(hero, iv::run)) >= 1;
    SetVar(self, iv::sped, running ? 0.5 : std::fabs(ob::TargetBuiltin(parent, bv::hspeed)) * 0.5);
    const double sped = Var(self, iv::sped), xgo = Var(self, iv::xgo);
    if (Lt(Var(self, iv::xpls), xgo)) SetVar(self, iv::xpls, Var(self, iv::xpls) + sped);
    // This reads xpls again after the addition, so a step past the goal is taken back at once:
    // with sped 0.5 and xgo 20, 19.8 becomes 20.3 and then 19.8.
    if (Gt(Var(self, iv::xpls), xgo)) SetVar(self, iv::xpls, Var(self, iv::xpls) - sped);
  }
  VD_LINE(5);
  if (playing && Eq(state, 0) && Eq(action, 0)) {
    const bool down = Held(self, other, "down"), up = Held(self, other, "up");
    if (down) SetVar(self, iv::ygo, 32);
    // Tested after down, so up wins when both are held. Negative is upwards, as y grows down the
    // room.
    if (up) SetVar(self, iv::ygo, -32);
    if (!down && !up) SetVar(self, iv::ygo, 0);
  } else {
    SetVar(self, iv::ygo, 0);
  }
  VD_LINE(6);
  {
    const double ygo = Var(self, iv::ygo);
    // Moves a sixteenth of the gap, at most 1.5: a gap of 32 gives 1.5, a gap of 16 gives 1. The
    // offset thus slows near its goal and does not pass it.
    if (Lt(Var(self, iv::ypls), ygo))
      SetVar(self, iv::ypls, Var(self, iv::ypls) + std::min((ygo - Var(self, iv::ypls)) / 16, 1.5));
    if (Gt(Var(self, iv::ypls), ygo))
      SetVar(self, iv::ypls, Var(self, iv::ypls) - std::min((Var(self, iv::ypls) - ygo) / 16, 1.5));
  }
  VD_LINE(7);
  const double heroY = ob::TargetBuiltin(parent, bv::y);
  // A larger y is lower, so a hero below the reference pulls it down without easing.
  if (Gt(heroY, Var(self, iv::ysc))) {
    SetVar(self, iv::ysc, heroY);
    SetVar(self, iv::ytarget, heroY);
  }
  // In state 2 with a jump_style other than 2 the target keeps its height, so the view does not
  // follow the hero upwards during that state.
  if (playing && (!Eq(state, 2) || Eq(ob::TargetVar(hero, iv::jump_style), 2))) SetVar(self, iv::ytarget, heroY);
  {
    // The reference closes a twelfth of the gap, capped at 2.5: with ypls 0, ysc 100 and target
    // 40, it goes to 97.5.
    const double target = Var(self, iv::ytarget);
    if (Lt(Var(self, iv::ysc), target))
      SetVar(self, iv::ysc, Var(self, iv::ysc) + std::min((target - Var(self, iv::ysc)) / 12, 2.5));
    if (Gt(Var(self, iv::ysc) + Var(self, iv::ypls), target))
      SetVar(self, iv::ysc, Var(self, iv::ysc) - std::min((Var(self, iv::ysc) - target) / 12, 2.5));
  }
  VD_LINE(8);
  // The manager's own position is the focus; it must be set before ViewCorner reads it back below.
  SetBuiltin(self, bv::x, ob::TargetBuiltin(parent, bv::x) + Var(self, iv::xpls));
  SetBuiltin(self, bv::y, Var(self, iv::ysc) + Var(self, iv::ypls));
  VD_LINE(9);
  const double vw = Builtin(self, bv::view_wview, 0), vh = Builtin(self, bv::view_hview, 0);
  const double jx = Jitter(self);
  SetBuiltin(self, bv::view_xview, ViewCorner(Builtin(self, bv::x), vw, roomWidth, jx), 0);
  const double jy = Jitter(self);
  SetBuiltin(self, bv::view_yview, ViewCorner(Builtin(self, bv::y), vh, Builtin(self, bv::room_height), jy), 0);
  VD_LINE(10);
  // Deactivation comes first, as it would otherwise undo the activation that follows.
  Call(self, other, fn::instance_deactivate_object, {static_cast<double>(obj::obj_deactivateparent)});
  Call(self, other, fn::instance_deactivate_object, {static_cast<double>(obj::obj_drumblybeetle_ceiling)});
  for (int32_t kept : {obj::obj_projectileparent, obj::obj_enemystomped, obj::obj_shell, obj::obj_shell_move})
    Call(self, other, fn::instance_activate_object, {static_cast<double>(kept)});
  // Read back after the view was moved, so the region follows this step's view, jitter included.
  const double vx = Builtin(self, bv::view_xview, 0), vy = Builtin(self, bv::view_yview, 0);
  Call(self, other, fn::instance_activate_region, {vx - 96, vy - 96, vw + 96, vh + 96, 1});
}

// Alarm 1: the screen shake ends.
void vdl_Object_obj_level_manager_Alarm_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_level_manager_Alarm_1");
  SetVar(self, iv::shake, 0);
}
