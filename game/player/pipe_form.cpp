// The hero travelling through a warp pipe: no controls, moved by its
// direction and speed along the path the room lays out with direction
// markers (each turns it on the 16-pixel grid). Wholly inside solid ground
// it is hidden and fast; partly outside it is shown at the travelling speed
// of its direction, slower sideways. Once its least time in the pipe is up
// (64 steps from a pipe, 16 at a room start), the first step outside plays
// the exit sound and the first step with room above its feet (a 16-pixel
// box for the small hero on foot, 27 for any other) brings the live hero
// back there, facing as the travel form faced. The far end of a pipe that
// leaves the room stores the arrival for the next room and goes there; a
// place marker moves the form elsewhere in the room.
#include <cmath>

#include "builtins/direct_calls.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

constexpr double kWhite = 16777215;
constexpr double kDown = 270, kUp = 90, kLeft = 180, kRight = 0;
constexpr double kHidden = 2, kVertical = 1, kSideways = 0.5;  // pixels a step
constexpr double kDownWait = 8;  // steps a downward trip waits after its first

void PipeFormDraw(CInstance* self, CInstance* other, int32_t position, std::initializer_list<double> numbers) {
  CallNumbers(self, other, position, numbers);
}

bool Solid(CInstance* self, CInstance* other, double x, double y) {
  return Found(Point(self, other, x, y, obj::obj_solid, false, false));
}

// A turn at a marker: the new direction, then onto the grid.
void Turn(CInstance* self, double direction) {
  Set(self, bv::direction, direction);
  Direct_MoveSnap(self, 16, 16);
}

void DrawItem(CInstance* self, CInstance* other, double x, double y) {
  PipeFormDraw(self, other, fn::draw_sprite_ext, {Var(self, iv::myitem), Var(self, iv::myframe), x, y, 1, 1, 0, kWhite, 1});
}

}  // namespace

void vdl_Object_obj_player_warp_Create_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_warp_Create_0");
  VD_LINE(1);
  Set(self, bv::image_speed, 0.25);
  SetVar(self, iv::ready, 0);
  SetAlarm(self, 0, 16);
  Set(self, bv::depth, 10);
  SetVar(self, iv::ready2, 0);
  SetAlarm(self, 1, 1);
  SetVar(self, iv::boundary, 16);
  SetVar(self, iv::holding, 0);
  SetVar(self, iv::myitem, -1);
  SetVar(self, iv::myframe, 0);
  SetVar(self, iv::fast_enter, 0);
}

void vdl_Object_obj_player_warp_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_warp_Alarm_0");
  SetVar(self, iv::ready, 1);
}

// A downward trip waits for the ducking before it moves.
void vdl_Object_obj_player_warp_Alarm_1(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_warp_Alarm_1");
  if (Eq(Get(self, bv::direction), kDown)) {
    SetVar(self, iv::ready3, 0);
    SetAlarm(self, 2, kDownWait);
  } else {
    SetVar(self, iv::ready3, 1);
  }
}

void vdl_Object_obj_player_warp_Alarm_2(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_warp_Alarm_2");
  SetVar(self, iv::ready3, 1);
}

void vdl_Object_obj_player_warp_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_warp_Step_0");
  const double x = Get(self, bv::x), y = Get(self, bv::y);
  const bool ready = Eq(Var(self, iv::ready), 1);
  VD_LINE(1);
  // Out of the pipe once there is room above the feet. The rest of the step
  // still runs on the ended form.
  if (ready &&
      !Found(Rect(self, other, x - 8, y + Var(self, iv::boundary), x + 7, Get(self, bv::bbox_bottom), obj::obj_solid,
                  false, false))) {
    const double made = Make(self, other, x, y, obj::obj_player);
    SetVar(self, iv::player, made);
    if (CInstance* hero = InstanceOf(made)) Set(hero, bv::image_xscale, Get(self, bv::image_xscale));
    Direct_InstanceDestroy(self, other, 0, nullptr);
  }
  VD_LINE(2);
  const double top = Get(self, bv::bbox_top), bottom = Get(self, bv::bbox_bottom);
  const bool inside = Solid(self, other, x - 8, top) && Solid(self, other, x + 7, top) &&
                      Solid(self, other, x - 8, bottom) && Solid(self, other, x + 7, bottom);
  if (inside) {
    Set(self, bv::speed, kHidden + Var(self, iv::fast_enter));
    Set(self, bv::visible, 0);
  } else {
    VD_LINE(3);
    if (ready && Eq(Var(self, iv::ready2), 0)) {
      SetVar(self, iv::ready2, 1);
      PlaySound(self, other, "powerdown");
      SetVar(self, iv::fast_enter, 0);
    }
    Set(self, bv::visible, 1);
    if (Flag(Var(self, iv::ready3))) {
      const double direction = Get(self, bv::direction);
      if (Eq(direction, kUp) || Eq(direction, kDown)) {
        Set(self, bv::speed, kVertical + Var(self, iv::fast_enter));
      } else {
        SetVar(self, iv::fast_enter, 0);
        Set(self, bv::speed, kSideways);
      }
    }
  }
  VD_LINE(4);
  const bool small = Eq(Value_ToReal(GlobalSlot(gv::powerup)), 0) && Eq(Value_ToReal(GlobalSlot(gv::draxle)), 0);
  SetVar(self, iv::boundary, small ? 0 : -11);
  VD_LINE(5);
  const double hspeed = Get(self, bv::hspeed);
  if (Gt(hspeed, 0)) Set(self, bv::image_xscale, 1);
  else if (Lt(hspeed, 0)) Set(self, bv::image_xscale, -1);
}

void vdl_Object_obj_player_warp_Collision_279(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_warp_Collision_279");
  Turn(self, kUp);
}
void vdl_Object_obj_player_warp_Collision_278(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_warp_Collision_278");
  Turn(self, kRight);
}
void vdl_Object_obj_player_warp_Collision_277(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_warp_Collision_277");
  Turn(self, kLeft);
}
void vdl_Object_obj_player_warp_Collision_275(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_warp_Collision_275");
  Turn(self, kDown);
}

// The far end of a pipe that leaves the room: the arrival it names for the
// next room (when it names one), the music off, then its room.
void vdl_Object_obj_player_warp_Collision_93(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_warp_Collision_93");
  VD_LINE(1);
  Set(self, bv::speed, 0);
  VD_LINE(2);
  With(self, other, other->id, [&] {
    CInstance* marker = self;
    if (!Eq(Var(marker, iv::postchange), -1)) {
      Assign(GlobalSlot(gv::postchange), Slot(marker, iv::postchange));
      AssignReal(GlobalSlot(gv::postx), Var(marker, iv::postx) + 16);
      AssignReal(GlobalSlot(gv::posty), Var(marker, iv::posty) + 16);
    }
    {
      Value which("playing"), playing, result;
      CallScript(code::music, self, other, playing.get(), {which.get()});
      if (Value_Kind(playing.get()) == VALUE_REAL) Call(self, other, result.get(), fn::audio_stop_sound, {playing.get()});
    }
    Value room(Var(marker, iv::myroom)), result;
    CallScript(code::goto_, self, other, result.get(), {room.get()});
  });
}

// A place marker in the room moves the form to the place it names.
void vdl_Object_obj_player_warp_Collision_60(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_warp_Collision_60");
  Set(self, bv::speed, 0);
  Set(self, bv::x, Var(other, iv::postx) + 16);
  Set(self, bv::y, Var(other, iv::posty) + 16);
}

// The picture by direction: rising stands, sinking ducks once and holds
// (or stands in the step a sideways trip has just been turned down),
// sideways walks.
void vdl_Object_obj_player_warp_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_warp_Step_2");
  const double direction = Get(self, bv::direction);
  if (Eq(direction, kDown)) {
    if (Eq(Get(self, bv::speed), kSideways)) {
      Set(self, bv::sprite_index, spr::spr_tobbin_stand);
    } else {
      Set(self, bv::sprite_index, spr::spr_tobbin_duck);
      const double last = FrameCount(self, other, spr::spr_tobbin_duck) - 1;
      Set(self, bv::image_speed, Lt(Get(self, bv::image_index), last) ? 0.25 : 0);
    }
  } else if (Eq(direction, kUp)) {
    Set(self, bv::sprite_index, spr::spr_tobbin_stand);
  } else if (Eq(direction, kLeft) || Eq(direction, kRight)) {
    Set(self, bv::sprite_index, spr::spr_tobbin_walk);
    Set(self, bv::image_speed, 0.25);
  }
}

// The carried item behind the hero while it moves sideways or stands, in
// front of it while it moves up or down.
void vdl_Object_obj_player_warp_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_warp_Draw_0");
  const double x = Get(self, bv::x), y = Get(self, bv::y);
  const bool carries = Ge(Var(self, iv::holding), 1);
  const bool level = Eq(Get(self, bv::vspeed), 0);
  VD_LINE(1);
  if (carries && level) DrawItem(self, other, x, y - 6);
  VD_LINE(2);
  if (Recolours(self, other)) {
    Value palette(static_cast<double>(spr::spr_palette)), number(std::floor(Value_ToReal(GlobalSlot(gv::powerup)))),
        surface(0.0), result;
    CallScript(code::pal_swap_set, self, other, result.get(), {palette.get(), number.get(), surface.get()});
  }
  VD_LINE(3);
  PipeFormDraw(self, other, fn::draw_sprite_ext,
       {Get(self, bv::sprite_index), Get(self, bv::image_index), x, y + 1, Get(self, bv::image_xscale), 1, 0, kWhite,
        Get(self, bv::image_alpha)});
  VD_LINE(4);
  if (Recolours(self, other)) {
    Value result;
    CallScript(code::pal_swap_reset, self, other, result.get(), {});
  }
  VD_LINE(5);
  if (carries && !level) DrawItem(self, other, x - 8, y - 6);
}
