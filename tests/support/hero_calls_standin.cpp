// Stand-ins of the hero's scripts that objects around the hero call, for the
// tests of those objects until the hero's own scripts exist: the damage
// (the immunity, the knock-back and the input lock, nothing else), the
// bounce off a stomped thing and the shot (which counts its calls and fires
// nothing); and the Create events of the hero's pipe and door forms (their
// carrying variables). Link it beside player_standin.cpp.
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

// The calls of the shot, which the normal movement makes last in each step.
int g_ShootProjectileCalls = 0;

SValue* vdl_Script_shoot_projectile(CInstance*, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_shoot_projectile");
  ++g_ShootProjectileCalls;
  SetResultReal(result, 0.0);
  return result;
}
