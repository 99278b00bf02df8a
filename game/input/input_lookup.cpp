// Whether an input exists, its rebinding, and the choice of the input mode
// from the device the player used last.
#include "game_entries.h"
#include "input/ex_input.h"
#include "input/input_table.h"

using namespace ex_input;
namespace fn = game::fn;
namespace iv = game::iv;

// FindRow's answer is a row number, and one below 0 is taken as not found.
SValue* vdl_Script_ex_input_exists(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_exists");
  const Val row = FindRow(Ctx{self, other}, Manager(iv::_ex_input_data), Arg(argc, args, 0));
  return Return(result, Below(row, 0) ? 0 : 1);
}

// Overwrites both bindings of an existing input and returns 1, or -1 for an unknown name. A
// binding left out becomes the marker rather than keeping its old value: passing a name and key 38
// alone writes 38 to column 1 and clears the gamepad button in column 2.
SValue* vdl_Script_ex_input_reassign(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_reassign");
  const Ctx ctx{self, other};
  const Val key = argc >= 2 ? Val(Arg(argc, args, 1)) : Val(kUnbound);
  const Val button = argc >= 3 ? Val(Arg(argc, args, 2)) : Val(kUnbound);
  const SValue* name = Arg(argc, args, 0);
  const Val table = Manager(iv::_ex_input_data);
  const Val row = FindRow(ctx, table, name);
  // This must come before the writes, since a negative row names no row of the table.
  if (Below(row, 0)) return Return(result, -1);
  SetCell(table, 1, Num(row), key);
  SetCell(table, 2, Num(row), button);
  Say("exInput: Reassigned input " + Text(ctx, name) + " to keyboard key: " + Text(ctx, key) +
      ", gamepad button: " + Text(ctx, button));
  return Return(result, 1);
}

// Tests keyboard, gamepad and touch in that order. Several may match in one call, and the last
// match decides the mode. The result is 0 whether or not the mode changed.
SValue* vdl_Script_ex_input_set_mode_autodetect(CInstance* self, CInstance* other, SValue* result, int,
                                                SValue**) {
  VD_FRAME("vdl_Script_ex_input_set_mode_autodetect");
  const Ctx ctx{self, other};
  // Read afresh at each test, because an earlier step of the same call may have just changed the
  // mode.
  auto mode = [] { return Manager(iv::_ex_input_mode); };
  if (KeyHeld(Val(1)) && !EqNum(mode(), 0)) {
    SetManager(iv::_ex_input_mode, Val(0));
    Say("exInput: Input mode changed to keyboard");
  }
  const Val pad(0.0);
  if (Truthy(Fn(ctx, fn::gamepad_is_connected, {pad})) && !EqNum(mode(), 1)) {
    const double count = Num(Fn(ctx, fn::gamepad_button_count, {pad}));
    // One pressed button is enough, so the loop stops at the first; a count of 0 skips it and
    // leaves the mode alone.
    for (double i = 0; i < count; i += 1) {
      if (Truthy(Fn(ctx, fn::gamepad_button_check, {pad, Val(i)}))) {
        SetManager(iv::_ex_input_mode, Val(1));
        Say("exInput: Input mode changed to gamepad");
        break;
      }
    }
  }
  // The mouse is asked only when touch is switched on and the mode is not already 2.
  if (EqNum(Manager(iv::_ex_input_touch_enabled), 1) && !EqNum(mode(), 2) &&
      Truthy(Fn(ctx, fn::mouse_check_button, {Val(-1)}))) {
    SetManager(iv::_ex_input_mode, Val(2));
    Say("exInput: Input mode changed to touch");
  }
  return Return(result, 0);
}
