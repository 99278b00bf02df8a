// The table of named inputs (a 4-column grid: name, key, gamepad button,
// icon map; one row per input in creation order) and the checks that answer
// whether an input is held, pressed or released in the current mode.
#include "game_entries.h"
#include "input/ex_input.h"
#include "input/input_table.h"

#include "builtins/direct_calls.h"
#include "core/vm/vm_exec.h"

using namespace ex_input;
namespace fn = game::fn;
namespace iv = game::iv;

namespace ex_input {

// Stores named inputs as rows of a grid whose handle lives in the manager, and answers a check by
// turning the name into a row and the row's key or button into a question for the device in use.
// The manager's mode picks the keyboard, gamepad or touch branch; touch asks the joystick object
// for a direction. Creating an input makes the grid on first use and appends a row, while
// destroying one moves the later rows up, so a row number holds only until the next removal. A
// missing row or input is answered with -1.
Val FindRow(const Ctx& ctx, const SValue* table, const SValue* name) {
  const Val height = Fn(ctx, fn::ds_grid_height, {table});
  const Val zero(0.0), one(1.0);
  Val row = Fn(ctx, fn::ds_grid_value_y, {table, zero, zero, one, height, name});
  // Without a table the grid built-in reports its error and answers
  // nothing: no row, not row 0.
  if (Value_Kind(row) == VALUE_UNDEFINED) return Val(-1);
  return row;
}

}  // namespace ex_input

namespace {

// The object index stands for any joystick instance, so the checks need no instance id.
constexpr int32_t kJoystick = game::obj::obj_ex_input_joystick;

// The three questions share one routine, RunCheck, and differ in the built-in asked and in how
// touch is judged.
enum class Check { Held, Pressed, Released };

// The direction the joystick's key code stands for, in the order the checks
// compare them: left, right, down, up; 0 when the key is none of them.
int32_t JoystickDirectionOf(const SValue* key) {
  static constexpr struct {
    int32_t slot;
    int32_t direction;
  } kOrder[] = {{iv::_keycode_left, 1}, {iv::_keycode_right, 2}, {iv::_keycode_down, 4}, {iv::_keycode_up, 3}};
  // The order decides when two directions share a key: the first match wins, so left comes before
  // right. The numbers have to agree with those the joystick's direction script returns.
  for (const auto& k : kOrder) {
    if (Same(key, OfObject(kJoystick, k.slot))) return k.direction;
  }
  return 0;
}

// Calls the direction script directly with a hand-made argument holding the object index. The
// answer is 1 to 4, or -1 when the stick points nowhere.
double JoystickDirection(const Ctx& ctx) {
  Val result(0.0);
  SValue target{};
  target.kind = VALUE_REAL;
  target.real = kJoystick;
  SValue* args[] = {&target};
  vdl_Script_ex_input_virtual_joystick_get_direction(ctx.self, ctx.other, result.get(), 1, args);
  return Num(result);
}

bool JoystickExists(const Ctx& ctx) { return Direct_InstanceExists(ctx.self, ctx.other, kJoystick); }

// Answers 1 or 0 for the state, and -1 when the input is unknown, its binding is negative or touch
// mode lacks a joystick. In a plain GML condition -1 counts as false, so callers that care have to
// compare.
SValue* RunCheck(Check check, CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  const Ctx ctx{self, other};
  const Val table = Manager(iv::_ex_input_data);
  const Val row = FindRow(ctx, table, Arg(argc, args, 0));
  if (Below(row, 0)) return Return(result, -1);
  const Val key = Cell(table, 1, Num(row));
  const Val button = Cell(table, 2, Num(row));
  // The optional second argument picks the gamepad; without it slot 0 is asked. The other modes
  // ignore it.
  const Val device = argc >= 2 ? Val(Arg(argc, args, 1)) : Val(0.0);
  const Val mode = Manager(iv::_ex_input_mode);

  // A key that IsUnbound accepts skips this branch, matches no later one in mode 0 and ends at the
  // final 0, whereas a negative key answers -1.
  if (EqNum(mode, 0) && !IsUnbound(key)) {
    if (Below(key, 0)) return Return(result, -1);
    if (check == Check::Held) return Return(result, KeyHeld(key) ? 1 : 0);
    const int32_t position = check == Check::Pressed ? fn::keyboard_check_pressed : fn::keyboard_check_released;
    return Return(result, Truthy(Fn(ctx, position, {key})) ? 1 : 0);
  }
  if (EqNum(mode, 1) && !IsUnbound(button)) {
    if (Below(button, 0)) return Return(result, -1);
    const int32_t position = check == Check::Held      ? fn::gamepad_button_check
                             : check == Check::Pressed ? fn::gamepad_button_check_pressed
                                                       : fn::gamepad_button_check_released;
    return Return(result, Truthy(Fn(ctx, position, {device, button})) ? 1 : 0);
  }
  // Both the touch switch and mode 2 are needed; with the switch off, mode 2 answers 0 for an
  // input that is in the table.
  if (EqNum(Manager(iv::_ex_input_touch_enabled), 1) && EqNum(mode, 2)) {
    if (Below(key, 0)) return Return(result, -1);
    // Asked before the joystick test, because virtual buttons press keyboard keys: a press is seen
    // even when no joystick exists.
    if (check == Check::Pressed) return Return(result, Truthy(Fn(ctx, fn::keyboard_check_pressed, {key})) ? 1 : 0);
    if (!JoystickExists(ctx)) return Return(result, -1);
    const int32_t direction = JoystickDirectionOf(key);
    // A key that is none of the joystick's four codes answers 0, not -1: the input exists but the
    // stick cannot produce it.
    if (direction == 0) return Return(result, 0);
    const bool pointing = JoystickDirection(ctx) == direction;
    return Return(result, (check == Check::Held ? pointing : !pointing) ? 1 : 0);
  }
  return Return(result, 0);
}

}  // namespace

// Appends an input and returns its row number, or -1 when the name is refused. Key and button are
// stored as given; negative ones are turned away later by the checks.
SValue* vdl_Script_ex_input_create(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_create");
  const Ctx ctx{self, other};
  const SValue* name = Arg(argc, args, 0);
  const SValue* key = Arg(argc, args, 1);
  const SValue* button = Arg(argc, args, 2);
  Val table = Manager(iv::_ex_input_data);
  if (IsText(name, "")) {
    Say("exInput: Error, input name cannot be empty");
    return Return(result, -1);
  }
  const Val gridKind(5), mapKind(1), zero(0.0);
  // Covers the first call too, when the handle is still the -1 set by the manager's create event.
  const bool exists = Truthy(Fn(ctx, fn::ds_exists, {table, gridKind}));
  if (exists) {
    const Val width = Fn(ctx, fn::ds_grid_width, {table});
    const Val height = Fn(ctx, fn::ds_grid_height, {table});
    // Looks through the full width of the grid, unlike FindRow's two columns, so a name equal to
    // any stored cell is refused.
    if (!Below(Fn(ctx, fn::ds_grid_value_y, {table, zero, zero, width, height, name}), 0)) {
      Say("exInput: Error, input name \"" + Text(ctx, name) + "\" already exists");
      return Return(result, -1);
    }
  } else {
    const Val four(4), none(0.0);
    // Starts with no rows, so the shared growth step below gives the first input row 0.
    table = NewGrid(four, none);
    SetManager(iv::_ex_input_data, table);
  }
  // The new row is the old height: a table of 2 rows grows to 3 and the input goes into row 2.
  const Val grown(Num(Fn(ctx, fn::ds_grid_height, {table})) + 1);
  Fn(ctx, fn::ds_grid_resize, {table, Val(4), grown});
  const double row = Num(grown) - 1;
  SetCell(table, 0, row, name);
  SetCell(table, 1, row, key);
  SetCell(table, 2, row, button);
  // -1 means no icon map yet; the destroy script and the icon scripts test this cell before they
  // use it.
  SetCell(table, 3, row, Val(-1));
  Say("exInput: Created input \"" + Text(ctx, name) + "\" (" + Text(ctx, key) + "," + Text(ctx, button) + ")");
  return Return(result, row);
}

// Removes the input and returns 1, or -1 for an unknown name. Rows below the removed one move up,
// so row numbers returned by earlier creations may no longer fit.
SValue* vdl_Script_ex_input_destroy(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_destroy");
  const Ctx ctx{self, other};
  const SValue* name = Arg(argc, args, 0);
  const Val table = Manager(iv::_ex_input_data);
  const Val row = FindRow(ctx, table, name);
  if (Below(row, 0)) return Return(result, -1);
  const Val icons = Cell(table, 3, Num(row));
  // The map has to go before the row does, since its handle is kept in that row.
  if (Truthy(Fn(ctx, fn::ds_exists, {icons, Val(1)}))) Fn(ctx, fn::ds_map_destroy, {icons});
  Val done(0.0);
  // Method 1 selects the copy that goes row by row.
  const Val method(1);
  SValue* deleteArgs[] = {const_cast<SValue*>(table.get()), const_cast<SValue*>(row.get()),
                          const_cast<SValue*>(method.get())};
  vdl_Script_ex_input_ds_grid_delete_y(self, other, done.get(), 3, deleteArgs);
  Say("exInput: Destroyed input \"" + Text(ctx, name) + "\"");
  return Return(result, 1);
}

// Removes row y by moving the rows after it up by one and cutting off the last. Returns 1, or 0
// when the grid had fewer than two rows and was blanked instead.
SValue* vdl_Script_ex_input_ds_grid_delete_y(CInstance* self, CInstance* other, SValue* result, int argc,
                                             SValue** args) {
  VD_FRAME("vdl_Script_ex_input_ds_grid_delete_y");
  const Ctx ctx{self, other};
  const SValue* grid = Arg(argc, args, 0);
  const double y = Num(Arg(argc, args, 1));
  const Val method = argc >= 3 ? Val(Arg(argc, args, 2)) : Val(0.0);
  const Val width = Fn(ctx, fn::ds_grid_width, {grid});
  const double h = Num(Fn(ctx, fn::ds_grid_height, {grid}));
  // The grid keeps one blanked row here, so its handle stays usable. An input created next is
  // appended after it, at row 1.
  if (h < 2) {
    Fn(ctx, fn::ds_grid_clear, {grid, Val("")});
    Fn(ctx, fn::ds_grid_resize, {grid, width, Val(1)});
    return Return(result, 0);
  }
  const Val lastColumn(Num(width) - 1), zero(0.0);
  if (Value_Kind(method) == VALUE_REAL && EqNum(method, 1)) {
    // Goes upward so that each row is read before it is overwritten: with y 1 and 4 rows, row 2
    // goes to 1, then row 3 to 2.
    for (double i = y; i < h; i += 1) {
      const Val from(i + 1), to(i);
      Fn(ctx, fn::ds_grid_set_grid_region, {grid, grid, zero, from, lastColumn, from, zero, to});
    }
  } else {
    // Moves the whole block in one call: with y 1 and 4 rows, rows 2 to 3 land on rows 1 to 2.
    Fn(ctx, fn::ds_grid_set_grid_region, {grid, grid, zero, Val(y + 1), lastColumn, Val(h - 1), zero, Val(y)});
  }
  // After the move the last row is a leftover, so the height drops by one.
  Fn(ctx, fn::ds_grid_resize, {grid, width, Val(h - 1)});
  return Return(result, 1);
}

SValue* vdl_Script_ex_input_check(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_check");
  return RunCheck(Check::Held, self, other, result, argc, args);
}

SValue* vdl_Script_ex_input_check_pressed(CInstance* self, CInstance* other, SValue* result, int argc,
                                          SValue** args) {
  VD_FRAME("vdl_Script_ex_input_check_pressed");
  return RunCheck(Check::Pressed, self, other, result, argc, args);
}

SValue* vdl_Script_ex_input_check_released(CInstance* self, CInstance* other, SValue* result, int argc,
                                           SValue** args) {
  VD_FRAME("vdl_Script_ex_input_check_released");
  return RunCheck(Check::Released, self, other, result, argc, args);
}

// Needs no table. The argument is the gamepad slot, default 0, and matters in mode 1 alone.
SValue* vdl_Script_ex_input_check_any(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_check_any");
  const Ctx ctx{self, other};
  const Val mode = Manager(iv::_ex_input_mode);
  if (EqNum(mode, 0)) return Return(result, KeyHeld(Val(1)) ? 1 : 0);
  if (EqNum(mode, 1)) {
    const Val device = argc >= 1 ? Val(Arg(argc, args, 0)) : Val(0.0);
    // A pad that is not connected answers 0, so its button count is never asked for.
    if (!Truthy(Fn(ctx, fn::gamepad_is_connected, {device}))) return Return(result, 0);
    const double count = Num(Fn(ctx, fn::gamepad_button_count, {device}));
    int32_t held = 0;
    for (double i = 0; i < count; i += 1) {
      if (Truthy(Fn(ctx, fn::gamepad_button_check, {device, Val(i)}))) ++held;
    }
    return Return(result, held > 0 ? 1 : 0);
  }
  if (EqNum(Manager(iv::_ex_input_touch_enabled), 1) && EqNum(mode, 2)) {
    // As in the named checks, -1 separates a missing joystick from one at rest, which gives 0.
    if (!JoystickExists(ctx)) return Return(result, -1);
    const double direction = JoystickDirection(ctx);
    return Return(result, direction >= 1 && direction <= 4 ? 1 : 0);
  }
  return Return(result, 0);
}

SValue* vdl_Script_ex_input_clear(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_clear");
  Fn(Ctx{self, other}, game::fn::io_clear, {});
  return Return(result, 1);
}

// Turns the stick's angle into 1 left, 2 right, 3 up or 4 down: 180 gives 1, 0 gives 2, 90 gives 3
// and 270 gives 4. With several joysticks addressed, the last one that points somewhere decides.
SValue* vdl_Script_ex_input_virtual_joystick_get_direction(CInstance* self, CInstance* other, SValue* result,
                                                           int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_joystick_get_direction");
  const double e = g_MathEpsilon;
  double direction = -1;
  CInstance* s = self;
  CInstance* o = other;
  game::With(s, o, Value_ToInt32(const_cast<SValue*>(Arg(argc, args, 0))), [&] {
    // Despite its name the slot holds an angle in degrees, written by the joystick's step. At rest
    // it is -1, which fits no range below and leaves the answer at -1.
    const double a = Num(Val(s->GetSlot(iv::_rel_distance)));
    // Right wraps around 0 and so needs two ranges; 45 and 135 themselves count as up.
    if ((a >= -e && a < 45 - e) || a > 315 + e) direction = 2;
    if (a > 135 + e && a < 215 - e) direction = 1;
    if (a >= 45 - e && a <= 135 + e) direction = 3;
    if (a >= 215 - e && a < 315 - e) direction = 4;
  });
  return Return(result, direction);
}
