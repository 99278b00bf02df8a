// The random shapes of the hero's speed and ground-pound lines, and of the
// burst of bounce lines at its feet after a stomp; the drawing only reads
// what these store. Both count with the instance's own `i`, as the game's
// loops do, so it holds the line count afterwards.
#include "builtins/direct_calls.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

void SetEntry(CInstance* self, int32_t slot, double index, double number) {
  Value cell(number);
  Value_AssignIndexed(Slot(self, slot), cell.get(), Real_TruncToInt32(index));
}

}  // namespace

// Fresh offsets and lengths for each speed line; a slide (mode 4) keeps the
// lines lower, no more than 8 pixels above the origin.
SValue* vdl_Script_randomize_lines(CInstance* self, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_randomize_lines");
  for (SetVar(self, iv::i, 0); Lt(Var(self, iv::i), Var(self, iv::line_no)); SetVar(self, iv::i, Var(self, iv::i) + 1)) {
    const double i = Var(self, iv::i);
    SetEntry(self, iv::line_y, i, Eq(Var(self, iv::action), 4) ? Direct_RandomRange(-8, 12) : Direct_RandomRange(-12, 12));
    SetEntry(self, iv::line_width, i, Direct_RandomRange(4, 8));
    SetEntry(self, iv::line_x, i, Direct_RandomRange(-6, 6));
    SetEntry(self, iv::line_width2, i, Direct_RandomRange(3, 6));
  }
  SetResultReal(result, 0.0);
  return result;
}

// Starts a burst of bounce lines at the feet of every hero: the first half
// of the lines to one side, the rest mirrored, progress back to 0.
SValue* vdl_Script_randomize_bounce_lines(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_randomize_bounce_lines");
  With(self, other, obj::obj_player, [&] {
    for (SetVar(self, iv::i, 0); Lt(Var(self, iv::i), Var(self, iv::bounce_line_no));
         SetVar(self, iv::i, Var(self, iv::i) + 1)) {
      const double i = Var(self, iv::i);
      double offset = Direct_RandomRange(-2, 10);
      if (Gt(i + 1, Var(self, iv::bounce_line_no) / 2)) offset = -offset;
      SetEntry(self, iv::bounce_line_x, i, offset);
    }
    SetVar(self, iv::bounce_line_progress, 0);
    SetVar(self, iv::temp_x, Get(self, bv::x));
    SetVar(self, iv::temp_y, Get(self, bv::bbox_bottom));
  });
  SetResultReal(result, 0.0);
  return result;
}
