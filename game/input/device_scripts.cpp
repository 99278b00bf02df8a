// What kind of device the game runs on, the device's tilt, and the gamepad's
// light colour and vibration within the extension's switches. A vibration
// started here only writes the device's row of the vibration table; the
// manager's step runs the fade.
#include "game_entries.h"
#include "input/ex_input.h"

using namespace ex_input;
namespace fn = game::fn;
namespace iv = game::iv;

namespace {

// The script constants of the platforms the mobile test names.
constexpr double kOsIos = 3, kOsAndroid = 4, kOsWinPhone = 7, kOsTizen = 8;

// The Val that Fn returns lives until the end of this full expression, so Return has copied it
// into the script's result before it is freed.
SValue* Passed(const Ctx& ctx, int32_t position, SValue* result) { return Return(result, Fn(ctx, position, {})); }

}  // namespace

// Asks the system's info map for its DEVICE entry and compares that with three exact,
// case-sensitive names. An info value of -1 means there is no map to search or destroy, so the
// answer is 0. An entry that is not a string matches none of the names and also gives 0.
SValue* vdl_Script_ex_input_os_is_ouya(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_os_is_ouya");
  const Ctx ctx{self, other};
  const Val info = Fn(ctx, fn::os_get_info, {});
  if (EqNum(info, -1)) return Return(result, 0);
  const Val device = Fn(ctx, fn::ds_map_find_value, {info, Val("DEVICE")});
  // The map is destroyed on the one path that received it. The entry found is held in its own Val,
  // so the comparisons below no longer need the map.
  Fn(ctx, fn::ds_map_destroy, {info});
  const bool ouya = IsText(device, "cardhu") || IsText(device, "ouya_1_1") || IsText(device, "ouya");
  return Return(result, ouya ? 1 : 0);
}

// Answers 1 for the four listed platforms, except that a device the ouya test recognises counts as
// not mobile. On an unlisted platform that test is never run and the answer is 0.
SValue* vdl_Script_ex_input_os_is_mobile(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_os_is_mobile");
  const Val os = BuiltinVariable(self, game::bv::os_type);
  for (double platform : {kOsAndroid, kOsIos, kOsTizen, kOsWinPhone}) {
    if (!EqNum(os, platform)) continue;
    Val ouya(0.0);
    // The called script reads no arguments, which is why a count of 0 with a null list is enough.
    vdl_Script_ex_input_os_is_ouya(self, other, ouya.get(), 0, nullptr);
    return Return(result, Truthy(ouya) ? 0 : 1);
  }
  return Return(result, 0);
}

SValue* vdl_Script_ex_input_os_is_browser(CInstance*, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_os_is_browser");
  return Return(result, 0);
}

SValue* vdl_Script_ex_input_device_get_tilt_x(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_device_get_tilt_x");
  return Passed(Ctx{self, other}, fn::device_get_tilt_x, result);
}
SValue* vdl_Script_ex_input_device_get_tilt_y(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_device_get_tilt_y");
  return Passed(Ctx{self, other}, fn::device_get_tilt_y, result);
}
SValue* vdl_Script_ex_input_device_get_tilt_z(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_device_get_tilt_z");
  return Passed(Ctx{self, other}, fn::device_get_tilt_z, result);
}

// Argument 0 is the colour and argument 1 the device, which defaults to 0. The built-in's own
// result is dropped: 1 means that the call was made in gamepad mode, 0 that the mode was another.
SValue* vdl_Script_ex_input_gamepad_set_color(CInstance* self, CInstance* other, SValue* result, int argc,
                                              SValue** args) {
  VD_FRAME("vdl_Script_ex_input_gamepad_set_color");
  if (!EqNum(Manager(iv::_ex_input_mode), 1)) return Return(result, 0);
  const Val device = argc >= 2 ? Val(Arg(argc, args, 1)) : Val(0.0);
  Fn(Ctx{self, other}, fn::gamepad_set_color, {device, Arg(argc, args, 0)});
  return Return(result, 1);
}

// Arguments are the left and right strengths, the value for column 7, then optionally the curve
// (-1), the flag (0) and the device (0). The result is 1 once the row is written; each refusal
// returns 0 before any cell is touched.
SValue* vdl_Script_ex_input_gamepad_vibrate_start(CInstance* self, CInstance* other, SValue* result, int argc,
                                                  SValue** args) {
  VD_FRAME("vdl_Script_ex_input_gamepad_vibrate_start");
  const Ctx ctx{self, other};
  if (EqNum(Manager(iv::_ex_input_vibration), 0)) return Return(result, 0);
  // Without a manager both variables read undefined. Undefined does not equal 0, so the vibration
  // test above lets it through, and this test is what ends the call before the table is used.
  if (!EqNum(Manager(iv::_ex_input_mode), 1)) return Return(result, 0);
  const Val grid = Manager(iv::_ex_input_gamepad_data);
  const Val curve = argc >= 4 ? Val(Arg(argc, args, 3)) : Val(-1);
  const Val flag = argc >= 5 ? Val(Arg(argc, args, 4)) : Val(0.0);
  const Val device = argc >= 6 ? Val(Arg(argc, args, 5)) : Val(0.0);
  // Only the table's rows (the gamepad slots) can vibrate: another device
  // starts nothing and says so.
  const double row = Num(device);
  // The negated form also refuses a NaN, for which both comparisons are false. With a height of 4,
  // devices 0 to 3 pass while -1 and 4 return 0; the row must be valid before the SetCell calls
  // below.
  if (!(row >= 0 && row < Num(Fn(ctx, fn::ds_grid_height, {grid})))) return Return(result, 0);
  const SValue* left = Arg(argc, args, 0);
  const SValue* right = Arg(argc, args, 1);
  // Columns 1 to 10 are all rewritten, so no value of an earlier vibration survives in the row;
  // column 0 is left alone. Strengths are stored twice: 0.8 and 0.4 put 0.8 in columns 1 and 3,
  // and 0.4 in columns 2 and 5.
  SetCell(grid, 1, row, left);
  SetCell(grid, 2, row, right);
  SetCell(grid, 8, row, Val(-1));
  SetCell(grid, 7, row, Arg(argc, args, 2));
  SetCell(grid, 9, row, curve);
  SetCell(grid, 10, row, flag);
  SetCell(grid, 3, row, left);
  SetCell(grid, 5, row, right);
  SetCell(grid, 4, row, Val(0.0));
  SetCell(grid, 6, row, Val(0.0));
  return Return(result, 1);
}

SValue* vdl_Script_ex_input_gamepad_vibrate_stop(CInstance* self, CInstance* other, SValue* result, int argc,
                                                 SValue** args) {
  VD_FRAME("vdl_Script_ex_input_gamepad_vibrate_stop");
  // An undefined switch does not equal 1, so a call without a manager ends here with 0.
  if (!EqNum(Manager(iv::_ex_input_vibration), 1)) return Return(result, 0);
  if (!EqNum(Manager(iv::_ex_input_mode), 1)) return Return(result, 0);
  const Val device = argc >= 1 ? Val(Arg(argc, args, 0)) : Val(0.0);
  Fn(Ctx{self, other}, fn::gamepad_set_vibration, {device, Val(0.0), Val(0.0)});
  return Return(result, 1);
}
