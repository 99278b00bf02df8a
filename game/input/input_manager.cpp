// The manager object obj_ex_input (its variables, the vibration table and
// the fades its step runs), the extension's start and its four switches.
//
// Vibration table: 11 columns, one row per gamepad slot: 0 the slot, 1 and
// 2 the left and right strengths last sent, 3 and 4 the left start and end,
// 5 and 6 the right start and end, 7 the fade's duration in steps (-1 idle),
// 8 the elapsed time, 9 the curve script (-1 smoothstep), 10 1 when time
// follows the frames' real length.
#include <algorithm>
#include <cmath>

#include "builtins/direct_calls.h"
#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "game_entries.h"
#include "input/ex_input.h"

using namespace ex_input;
namespace fn = game::fn;
namespace iv = game::iv;

namespace {

// Keeps the extension's state in one instance of the manager object and plays out gamepad
// vibration from it. The create event fills the variables and the vibration table; from then on
// each step in mode 1 advances the fades whose duration column is set, sends the strengths to the
// device and writes the progress back into the row. The start script has to run first, because the
// getters and setters address that instance by its object index. Rows are read anew each step, so
// a fade is started or changed by writing cells. The game-end event sets the motors to zero.
constexpr int32_t kManager = game::obj::obj_ex_input;

// The fade's progress at the time: the smoothstep curve, or the curve script
// called with (time, 0, clamp(time * duration, 0, 1), duration). A fade of
// no length is at its end.
double Progress(const Ctx& ctx, double time, double duration, double curve) {
  // Has to come before the smoothstep branch, which divides time by duration.
  if (std::fabs(duration) <= g_MathEpsilon) return 1;
  if (EqNum(Val(curve), -1)) {
    // The script gets the edges 0 and 1 and the elapsed share: time 15 of duration 60 passes 0.25.
    Val result(0.0), a(0.0), b(1.0), x(time / duration);
    SValue* args[] = {a.get(), b.get(), x.get()};
    vdl_Script_ex_input_math_smoothstep(ctx.self, ctx.other, result.get(), 3, args);
    return Num(result);
  }
  // The script runs through the call by function number (scripts from
  // 100000), which reaches compiled scripts and bytecode alike; a number
  // that names no script gives 0.
  const int32_t script = Real_TruncToInt32(curve);
  // The bounds are tested before the base is added: with a base of 100000, curves 0 to 300000
  // become function numbers 100000 to 400000, and a negative curve is never called.
  if (script < 0 || script > FUNCTION_SCRIPT_BASE * 3) return 0;
  Val t(time), begin(0.0), change(std::clamp(time * duration, 0.0, 1.0)), d(duration), result(0.0);
  SValue* args[] = {t.get(), begin.get(), change.get(), d.get()};
  Function_CallByIndex(ctx.self, ctx.other, result.get(), 4, FUNCTION_SCRIPT_BASE + script, args);
  // A curve script that returns nothing counts as progress 0, which leaves the strength at the
  // fade's start value.
  return Value_Kind(result) == VALUE_UNDEFINED ? 0 : Num(result);
}

void Vibrate(const Ctx& ctx, const SValue* device, double left, double right) {
  Fn(ctx, fn::gamepad_set_vibration, {device, Val(left), Val(right)});
}

SValue* Switch(int32_t slot, SValue* result) {
  // Frees what the caller's result still holds before its fields are overwritten; the read then
  // starts from undefined.
  Value_Free(result);
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNDEFINED;
  Variable_GetSlotOnTarget(kManager, slot, ARRAY_INDEX_WHOLE, result);
  return result;
}

// Answers 0 whatever was written; no range check is made here.
SValue* SetSwitch(int32_t slot, SValue* result, int argc, SValue** args) {
  SetManager(slot, Arg(argc, args, 0));
  return Return(result, 0);
}

}  // namespace

void vdl_Object_obj_ex_input_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ex_input_Create_0");
  const Ctx ctx{self, other};
  // Writes straight into this instance's slots. The gamepad count has to be set before the grid is
  // made, because the grid's height is read back from that slot: a count of 4 gives 11 columns by
  // 4 rows.
  auto set = [&](int32_t slot, const SValue* value) { Assign(game::Slot(self, slot), value); };
  set(iv::_ex_input_data, Val(-1));
  set(iv::_ex_input_debug_mode, Val(0));
  set(iv::_ex_input_mode, Val(0));
  set(iv::_ex_input_vibration, Val(1));
  set(iv::_ex_input_touch_enabled, Val(1));
  set(iv::_ex_gamepad_count, Val(4));
  set(iv::_ex_input_gamepad_data, NewGrid(Val(11), game::Slot(self, iv::_ex_gamepad_count)));
  const SValue* grid = game::Slot(self, iv::_ex_input_gamepad_data);
  const double rows = Num(Fn(ctx, fn::ds_grid_height, {grid}));
  for (double i = 0; i < rows; i += 1) {
    // Starting values by column: no fade running, both sides set to go from 1 to 0, the smoothstep
    // curve, and time counted in steps.
    static constexpr struct {
      int32_t column;
      double value;
    } kCells[] = {{7, -1}, {1, 0}, {2, 0}, {3, 1}, {5, 1}, {4, 0}, {6, 0}, {8, 0}, {9, -1}, {10, 0}};
    SetCell(grid, 0, i, Val(i));
    for (const auto& c : kCells) SetCell(grid, c.column, i, Val(c.value));
  }
}

void vdl_Object_obj_ex_input_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ex_input_Step_0");
  const Ctx ctx{self, other};
  // Leaving here freezes the fades instead of ending them: the elapsed times stay in the table and
  // go on once mode 1 and vibration are both back.
  if (!EqNum(game::Slot(self, iv::_ex_input_mode), 1) || EqNum(game::Slot(self, iv::_ex_input_vibration), 0)) return;
  const double count = Num(game::Slot(self, iv::_ex_gamepad_count));
  if (count < 1 - g_MathEpsilon) return;
  const Val grid(game::Slot(self, iv::_ex_input_gamepad_data));
  for (double i = 0; i < count - g_MathEpsilon; i += 1) {
    const Val device = Cell(grid, 0, i);
    const double duration = Num(Cell(grid, 7, i));
    // Duration 0 is not idle: it passes this test and the fade ends within the same step.
    if (!(duration > -1 + g_MathEpsilon)) continue;
    const double leftStart = Num(Cell(grid, 3, i)), rightStart = Num(Cell(grid, 5, i));
    const double leftEnd = Num(Cell(grid, 4, i)), rightEnd = Num(Cell(grid, 6, i));
    double time = Num(Cell(grid, 8, i));
    const double curve = Num(Cell(grid, 9, i));
    const Val flag = Cell(grid, 10, i);
    double step = 1;
    if (EqNum(flag, 1)) {
      // delta_time is in microseconds, so this is the frame's length in nominal steps: at
      // room_speed 60 one step is 16666.7, and a frame of 33333 advances the fade by 2.
      const double delta = Num(BuiltinVariable(self, game::bv::delta_time)) /
                           (1000000.0 / Num(BuiltinVariable(self, game::bv::room_speed)));
      Assign(game::Slot(self, iv::_delta), Val(delta));
      step *= delta;
    }
    if (time < duration - g_MathEpsilon) {
      time += step;
    } else {
      time = duration;
    }
    // A curve script runs twice per step for each fading pad, once for each side, with the same
    // arguments both times.
    const double left = leftStart + (leftEnd - leftStart) * Progress(ctx, time, duration, curve);
    const double right = rightStart + (rightEnd - rightStart) * Progress(ctx, time, duration, curve);
    Vibrate(ctx, device, left, right);
    SetCell(grid, 8, i, Val(time));
    SetCell(grid, 1, i, Val(left));
    SetCell(grid, 2, i, Val(right));
    // Tested after the advance, so a fade of duration 2 with step 1 sends the strengths for time
    // 1, then for time 2, and turns idle in that second step. The zero strengths follow the final
    // ones at once.
    if (!(time < duration - g_MathEpsilon)) {
      SetCell(grid, 1, i, Val(0.0));
      SetCell(grid, 2, i, Val(0.0));
      SetCell(grid, 8, i, Val(-1));
      SetCell(grid, 7, i, Val(-1));
      Vibrate(ctx, device, 0, 0);
    }
  }
}

// Runs at the end of the game. It sends zeros to device numbers from 0 up to the count without
// looking at the mode, the switch or the table, so a fade cut short does not leave its last
// strength set.
void vdl_Object_obj_ex_input_Other_3(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ex_input_Other_3");
  const Ctx ctx{self, other};
  const double count = Num(game::Slot(self, iv::_ex_gamepad_count));
  for (double i = 0; i < count - g_MathEpsilon; i += 1) Vibrate(ctx, Val(i), 0, 0);
}

SValue* vdl_Script_ex_input_initialize(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_initialize");
  // Keeps the manager single: a second call creates nothing, leaves the current settings alone and
  // answers 0 instead of 1.
  if (Direct_InstanceExists(self, other, kManager)) {
    Say("exInput: Warning, Input system is already initialized");
    return Return(result, 0);
  }
  Direct_InstanceCreate(0, 0, kManager);
  return Return(result, 1);
}

// The named checks branch on this value: 0 reads the keyboard, 1 the gamepad, 2 touch.
SValue* vdl_Script_ex_input_get_mode(CInstance*, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_get_mode");
  return Switch(iv::_ex_input_mode, result);
}
SValue* vdl_Script_ex_input_get_debug_mode(CInstance*, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_get_debug_mode");
  return Switch(iv::_ex_input_debug_mode, result);
}
SValue* vdl_Script_ex_input_get_touch_enabled(CInstance*, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_get_touch_enabled");
  return Switch(iv::_ex_input_touch_enabled, result);
}
SValue* vdl_Script_ex_input_get_vibration_enabled(CInstance*, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_get_vibration_enabled");
  return Switch(iv::_ex_input_vibration, result);
}
SValue* vdl_Script_ex_input_set_mode(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_set_mode");
  return SetSwitch(iv::_ex_input_mode, result, argc, args);
}
SValue* vdl_Script_ex_input_set_debug_mode(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_set_debug_mode");
  return SetSwitch(iv::_ex_input_debug_mode, result, argc, args);
}
SValue* vdl_Script_ex_input_set_touch_enabled(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_set_touch_enabled");
  return SetSwitch(iv::_ex_input_touch_enabled, result, argc, args);
}
// Writing 0 makes the manager's step return early, so a running fade keeps its elapsed time until
// vibration is switched on again.
SValue* vdl_Script_ex_input_set_vibration_enabled(CInstance*, CInstance*, SValue* result, int argc,
                                                  SValue** args) {
  VD_FRAME("vdl_Script_ex_input_set_vibration_enabled");
  return SetSwitch(iv::_ex_input_vibration, result, argc, args);
}
