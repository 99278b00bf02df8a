// The hero's death: player_die turns every live hero into the dying hero,
// facing as the live one did. The dying hero stops the level music, plays
// the death music once and rumbles the pad; it holds the last frame of the
// knock-back picture for 40 steps, then jumps (higher when it died below
// the room) and falls, tumbling and growing towards the viewer, its fall
// held at 5 pixels a step. 300 steps after the death the room restarts
// through the controller's transition; the room's end gives the next life
// its start: big, on foot, full health and every switch colour off.
#include "builtins/direct_calls.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

constexpr double kHold = 40, kRestart = 300;     // steps after the death
constexpr double kJump = -6.5, kPitJump = -9;    // the jump's speed, from the room or below it
constexpr double kGravity = 0.234375, kFall = 5;  // its gravity and greatest fall speed
constexpr double kGrow = 4, kTurn = 15;           // depth and degrees added a step in the jump

// Stops the music now playing; with none started there is nothing to stop.
void StopMusic(CInstance* self, CInstance* other) {
  Value which("playing"), playing, result;
  CallScript(code::music, self, other, playing.get(), {which.get()});
  if (Value_Kind(playing.get()) != VALUE_REAL) return;
  Call(self, other, result.get(), fn::audio_stop_sound, {playing.get()});
}

}  // namespace

SValue* vdl_Script_player_die(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_die");
  VD_LINE(1);
  Set(self, bv::health, 0);
  VD_LINE(2);
  // Every dying hero faces as the first live hero does.
  double facing = 1;
  bool first = true;
  With(self, other, obj::obj_player, [&] {
    if (first) facing = Get(self, bv::image_xscale);
    first = false;
    const double made = Make(self, other, Get(self, bv::x), Get(self, bv::y), obj::obj_player_dead);
    if (CInstance* dead = InstanceOf(made)) Set(dead, bv::image_xscale, facing);
    Direct_InstanceDestroy(self, other, 0, nullptr);
  });
  SetResultReal(result, 0.0);
  return result;
}

void vdl_Object_obj_player_dead_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_dead_Create_0");
  VD_LINE(1);
  StopMusic(self, other);
  VD_LINE(2);
  {
    Value name("dead"), loop(0.0), result;
    CallScript(code::play_music, self, other, result.get(), {name.get(), loop.get()});
  }
  VD_LINE(3);
  {
    Value left(1.0), right(1.0), steps(90.0), ease(static_cast<double>(scr::scr_ease_inout_expo)), result;
    CallScript(code::ex_input_gamepad_vibrate_start, self, other, result.get(),
               {left.get(), right.get(), steps.get(), ease.get()});
  }
  VD_LINE(4);
  Set(self, bv::image_speed, 0);
  Set(self, bv::image_index, FrameCount(self, other, Get(self, bv::sprite_index)) - 1);
  VD_LINE(5);
  SetVar(self, iv::z, 0);
  VD_LINE(6);
  SetAlarm(self, 0, kHold);
  SetAlarm(self, 1, kRestart);
  VD_LINE(7);
  AssignReal(GlobalSlot(gv::died), 1);
}

void vdl_Object_obj_player_dead_Step_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_dead_Step_0");
  VD_LINE(1);
  if (Ge(Get(self, bv::vspeed), kFall)) Set(self, bv::vspeed, kFall);
  VD_LINE(2);
  if (Gt(Get(self, bv::gravity), 0)) {
    SetVar(self, iv::z, Var(self, iv::z) + kGrow);
    Set(self, bv::image_angle, Get(self, bv::image_angle) + kTurn);
  }
}

// The jump.
void vdl_Object_obj_player_dead_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_dead_Alarm_0");
  VD_LINE(1);
  Set(self, bv::vspeed, Gt(Get(self, bv::y), Get(self, bv::room_height)) ? kPitJump : kJump);
  VD_LINE(2);
  Set(self, bv::gravity, kGravity);
  VD_LINE(3);
  Set(self, bv::sprite_index, spr::spr_tobbin_dead);
  Set(self, bv::image_speed, 0.25);
}

void vdl_Object_obj_player_dead_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_dead_Alarm_1");
  Run(code::restart, self, other);
}

void vdl_Object_obj_player_dead_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_dead_Draw_0");
  Value sprite(Get(self, bv::sprite_index)), frame(Get(self, bv::image_index)), x(Get(self, bv::x)),
      y(Get(self, bv::y)), z(Var(self, iv::z)), result;
  CallScript(code::draw_sprite_3d, self, other, result.get(), {sprite.get(), frame.get(), x.get(), y.get(), z.get()});
}

// The next life starts big, on foot, with full health and the switches off.
void vdl_Object_obj_player_dead_Other_5(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_dead_Other_5");
  AssignReal(GlobalSlot(gv::powerup), 1);
  AssignReal(GlobalSlot(gv::draxle), 0);
  Set(self, bv::health, 3);
  for (int32_t slot : {gv::on_off_block_r, gv::on_off_block_g, gv::on_off_block_y, gv::on_off_block_b})
    AssignReal(GlobalSlot(slot), 0);
}
