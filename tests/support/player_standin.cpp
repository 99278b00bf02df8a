// A stand-in of the hero's landing for the tests of the movement scripts
// until the landing itself exists: the speeds and the jump phase reset, the
// knock-back's end and the pound's landing phase. The landing smoke and the
// pound landing's shake, smoke and stars are left out: the movement scripts
// neither read nor need them.
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

SValue* vdl_Script_player_land(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_player_land");
  With(self, other, obj::obj_player, [&] {
    Set(self, bv::vspeed, 0);
    Set(self, bv::gravity, 0);
    SetVar(self, iv::jumping, 0);
    if (Eq(Var(self, iv::jump_style), 1)) {
      SetAlarm(self, 0, 60);
      SetVar(self, iv::disable_controls, 0);
    }
    SetVar(self, iv::jump_style, 0);
    // A pound's drop ends here: the landing phase its script counts up.
    if (Eq(Var(self, iv::action), 2) && Ge(Var(self, iv::groundpound), 1)) {
      PlaySound(self, other, "groundpound");
      SetVar(self, iv::groundpound, -4);
    }
  });
  SetResultReal(result, 0.0);
  return result;
}
