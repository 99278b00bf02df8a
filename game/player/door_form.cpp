// The hero going through a door: no controls and no movement. It shows the
// door pose (frame 0 of the warp picture), facing as the live hero did, and
// the item it carries; 19 steps in it steps behind the door, drawing the
// doorway under itself so that the closing door covers it. The door that
// made it ends it (same room) or the room change does: it is not carried
// into the next room.
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

constexpr double kDoorFormWhite = 16777215;
constexpr double kBehindDoor = 2;  // the depth behind the doors (1)
constexpr double kStepIn = 19;     // steps until it is behind the door

void DoorFormDraw(CInstance* self, CInstance* other, int32_t position, std::initializer_list<double> numbers) {
  CallNumbers(self, other, position, numbers);
}

}  // namespace

void vdl_Object_obj_player_door_Create_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_door_Create_0");
  VD_LINE(1);
  SetVar(self, iv::doorsprite, spr::spr_door);
  Set(self, bv::image_speed, 0);
  Set(self, bv::image_index, 0);
  SetAlarm(self, 0, kStepIn);
  SetVar(self, iv::holding, 0);
  SetVar(self, iv::myitem, -1);
  SetVar(self, iv::myframe, 0);
}

void vdl_Object_obj_player_door_Step_2(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_door_Step_2");
  Set(self, bv::sprite_index, spr::spr_tobbin_warp);
  Set(self, bv::image_speed, 0);
}

void vdl_Object_obj_player_door_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_player_door_Alarm_0");
  Set(self, bv::depth, kBehindDoor);
}

// The doorway, the carried item, then the hero, mirrored as it faces; the
// item and the doorway never are.
void vdl_Object_obj_player_door_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_door_Draw_0");
  const double x = Get(self, bv::x), y = Get(self, bv::y);
  VD_LINE(1);
  if (Eq(Get(self, bv::depth), kBehindDoor)) DoorFormDraw(self, other, fn::draw_sprite, {Var(self, iv::doorsprite), 0, x - 8, y});
  VD_LINE(2);
  if (Gt(Var(self, iv::holding), 0))
    DoorFormDraw(self, other, fn::draw_sprite_ext, {Var(self, iv::myitem), Var(self, iv::myframe), x - 8, y - 6, 1, 1, 0, kDoorFormWhite, 1});
  VD_LINE(3);
  DoorFormDraw(self, other, fn::draw_sprite_ext,
       {Get(self, bv::sprite_index), Get(self, bv::image_index), x, y + 1, Get(self, bv::image_xscale), 1, 0, kDoorFormWhite,
        Get(self, bv::image_alpha)});
}
