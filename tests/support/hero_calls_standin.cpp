// Stand-ins of the hero's scripts that objects around the hero call, for the
// tests of those objects until the hero's own scripts exist: the damage
// (the immunity, the knock-back and the input lock, nothing else) and the
// bounce off a stomped thing; and of the hero's pipe and door forms the Create
// events (their carrying variables) and the pipe form's meeting with the
// pipe's far end (the hand-over to the next room) and with a place marker in
// the room.
#include "core/variables.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

// Every hero that is neither immune nor in a special action is hurt: it
// becomes immune (Alarm 0 ends that), is knocked back and loses its input.
SValue* vdl_Script_player_damage(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_damage");
  With(self, other, obj::obj_player, [&] {
    if (PositiveInt(Var(self, iv::invulnerable)) || !Eq(Var(self, iv::action), 0)) return;
    SetVar(self, iv::jump_style, 1);
    SetVar(self, iv::disable_controls, 1);
    SetVar(self, iv::invulnerable, 1);
    SetAlarm(self, 0, 120);
  });
  SetResultReal(result, 0.0);
  return result;
}

SValue* vdl_Script_player_bounce(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_bounce");
  With(self, other, obj::obj_player, [&] {
    Set(self, bv::vspeed, -4);
    Set(self, bv::y, Get(self, bv::y) - 6);
    SetVar(self, iv::jumping, Held(self, other, "jump") ? 1 : 2);
  });
  SetResultReal(result, 0.0);
  return result;
}

// The pipe and door forms carry nothing yet.
static void FormCreate(CInstance* self) {
  SetVar(self, iv::holding, 0);
  SetVar(self, iv::myitem, -1);
  SetVar(self, iv::myframe, 0);
}
void vdl_Object_obj_player_warp_Create_0(CInstance* self, CInstance*) {
  FormCreate(self);
  SetVar(self, iv::fast_enter, 0);  // a top mouth sets it for a ground pound
}
void vdl_Object_obj_player_door_Create_0(CInstance* self, CInstance*) { FormCreate(self); }

// The pipe form stops at the far end of a pipe that leaves the room; a
// marker with a destination hands it on; the room is left either way.
void vdl_Object_obj_player_warp_Collision_93(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_warp_Collision_93");
  self->SetSpeed(0);
  CInstance* marker = other;
  if (!Eq(Var(marker, iv::postchange), -1)) {
    AssignReal(GlobalSlot(gv::postchange), Var(marker, iv::postchange));
    AssignReal(GlobalSlot(gv::postx), Var(marker, iv::postx) + 16);
    AssignReal(GlobalSlot(gv::posty), Var(marker, iv::posty) + 16);
  }
  Value room(Var(marker, iv::myroom)), result;
  CallScript(code::goto_, marker, self, result.get(), {room.get()});
}

// A place marker in the room moves the pipe form to its destination.
void vdl_Object_obj_player_warp_Collision_60(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_warp_Collision_60");
  self->SetSpeed(0);
  self->SetPosition(static_cast<float>(Var(other, iv::postx) + 16), static_cast<float>(Var(other, iv::posty) + 16));
}

