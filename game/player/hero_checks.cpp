// Questions other code asks about the hero: a bouncy object right under its
// feet, carriable items beside it, whether it may pick one up or should
// leave afterimages, and the looping skid sound kept in step with the skid
// sprite.
#include "builtins/direct_calls.h"
#include "core/variables.h"
#include "game_constants.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

// A variable of the first hero, read through its object as items and coins
// do; 0 when there is no hero.
double HeroVar(int32_t slot) {
  Value v;
  if (!Variable_GetSlotOnTarget(obj::obj_player, slot, ARRAY_INDEX_WHOLE, v.get())) return 0.0;
  return v.Real();
}

}  // namespace

// The strip under the feet as deep as this step's fall (reaching up into
// the box while rising): the sum of the note block and trampoline probes,
// so -8 (two noones) when neither is there.
SValue* vdl_Script_check_noteblock(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_check_noteblock");
  const Box b = BoxOf(self);
  const double reach = b.bottom + 1 + Get(self, bv::vspeed);
  const double a = Rect(self, other, b.left, b.bottom + 1, b.right, reach, obj::obj_noteblock, false);
  const double c = Rect(self, other, b.left, b.bottom + 1, b.right, reach, obj::obj_trampoline, false);
  SetResultReal(result, a + c);
  return result;
}

// 1 when no carriable item lies within 3 pixels to either side, nor a throw
// block within 3 to the sides and 2 above or below.
SValue* vdl_Script_check_items(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_check_items");
  const Box b = BoxOf(self);
  const bool blocked =
      Found(Rect(self, other, b.left - 3, b.top, b.right + 3, b.bottom, obj::obj_holdparent, false)) ||
      Found(Rect(self, other, b.left - 3, b.top - 2, b.right + 3, b.bottom + 2, obj::obj_throwblock, false));
  SetResultReal(result, blocked ? 0 : 1);
  return result;
}

// The hero may pick something up: run held, not riding, hands free, allowed,
// in control, and on foot or swimming.
SValue* vdl_Script_can_hold(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_can_hold");
  const double action = HeroVar(iv::action);
  const bool can = Held(self, other, "run") && Eq(Value_ToReal(GlobalSlot(gv::draxle)), 0) &&
                   !Flag(HeroVar(iv::holding)) && Flag(HeroVar(iv::allow_hold)) &&
                   !Flag(HeroVar(iv::disable_controls)) && (Eq(action, 0) || Eq(action, 7));
  SetResultReal(result, can ? 1 : 0);
  return result;
}

// Afterimages while the hero runs, pounds down, flies from a charged jump,
// or (the caller's own speed above 1) slides in mode 4; none without a hero.
SValue* vdl_Script_can_trail(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_can_trail");
  bool trail = false;
  if (Direct_InstanceExists(self, other, obj::obj_player)) {
    const double action = HeroVar(iv::action);
    trail = Flag(HeroVar(iv::run)) || (Eq(action, 4) && Gt(std::abs(Get(self, bv::hspeed)), 1)) ||
            Eq(action, 2) || Eq(HeroVar(iv::jump_style), 5);
  }
  SetResultReal(result, trail ? 1 : 0);
  return result;
}

// The skid sound starts once, looping, when the skid sprite first shows and
// stops in every step it does not.
SValue* vdl_Script_player_skid(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_player_skid");
  if (Eq(Get(self, bv::sprite_index), Value_ToReal(Arg(argc, args, 0)))) {
    if (!Flag(Var(self, iv::skidnow))) {
      SetVar(self, iv::skidnow, 1);
      StopSound(self, other, "skid");
      PlaySound(self, other, "skid", 1);
    }
  } else {
    SetVar(self, iv::skidnow, 0);
    StopSound(self, other, "skid");
  }
  SetResultReal(result, 0.0);
  return result;
}
