// Pointer questions for menus and touch screens (clicks, releases, hover
// and the wheel, optionally narrowed to an instance's bounding box; the
// pointer position; the cursor's visibility), and the icons an input can
// carry, one per kind of device, chosen by the platform and the input mode.
#include "builtins/direct_calls.h"
#include "core/vm/vm_exec.h"
#include "game_entries.h"
#include "input/ex_input.h"
#include "input/input_table.h"

using namespace ex_input;
namespace fn = game::fn;
namespace iv = game::iv;
namespace bv = game::bv;

namespace {

constexpr double kNoone = -4;
constexpr double kDsTypeMap = 1;

// The click and wheel scripts answer nothing while touch input is switched
// off; without a manager the switch counts as on.
bool TouchOff() { return EqNum(Manager(iv::_ex_input_touch_enabled), 0); }

// Whether the pointer (mouse_x, mouse_y of the caller) lies in the box of the
// target's first instance, all four edges included.
bool PointerInBox(const Ctx& ctx, const SValue* target) {
  const double mx = Num(BuiltinVariable(ctx.self, bv::mouse_x));
  const double my = Num(BuiltinVariable(ctx.self, bv::mouse_y));
  bool inside = false, first = true;
  CInstance* s = ctx.self;
  CInstance* o = ctx.other;
  game::With(s, o, Value_ToInt32(const_cast<SValue*>(target)), [&] {
    if (!first) return;
    first = false;
    const double e = g_MathEpsilon;
    inside = mx >= Num(BuiltinVariable(s, bv::bbox_left)) - e && mx <= Num(BuiltinVariable(s, bv::bbox_right)) + e &&
             my >= Num(BuiltinVariable(s, bv::bbox_top)) - e && my <= Num(BuiltinVariable(s, bv::bbox_bottom)) + e;
  });
  return inside;
}

bool Exists(const Ctx& ctx, const SValue* target) {
  return Direct_InstanceExists(ctx.self, ctx.other, Value_ToInt32(const_cast<SValue*>(target)));
}

// The answer of a pointer built-in for the whole screen (passed on
// unchanged) or narrowed to the instance's box.
SValue* Narrowed(const Ctx& ctx, const Val& answer, const SValue* instance, SValue* result) {
  if (EqNum(instance, kNoone)) return Return(result, answer);
  return Return(result, Truthy(answer) && PointerInBox(ctx, instance) ? 1 : 0);
}

// Click and release: argument0 the button (default mb_left), argument1 the
// instance (default noone, the whole screen).
SValue* ButtonScript(const Ctx& ctx, int32_t builtin, int argc, SValue** args, SValue* result) {
  const Val button = argc >= 1 ? Val(Arg(argc, args, 0)) : Val(1.0);
  const Val instance = argc >= 2 ? Val(Arg(argc, args, 1)) : Val(kNoone);
  if (argc >= 2 && !Exists(ctx, instance)) return Return(result, 0);
  if (EqNum(instance, kNoone)) return Return(result, Fn(ctx, builtin, {button}));
  if (!Truthy(Fn(ctx, builtin, {button}))) return Return(result, 0);
  return Return(result, PointerInBox(ctx, instance) ? 1 : 0);
}

// The input's row and the table, or false when either is missing.
bool InputRow(const Ctx& ctx, const SValue* name, Val* table, double* row) {
  *table = Manager(iv::_ex_input_data);
  if (Value_Kind(*table) == VALUE_UNDEFINED || Below(*table, 0)) return false;
  const Val found = FindRow(ctx, *table, name);
  if (Below(found, 0)) return false;
  *row = Num(found);
  return true;
}

}  // namespace

SValue* vdl_Script_ex_input_mouse_click(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_mouse_click");
  if (TouchOff()) return Return(result, 0);
  return ButtonScript(Ctx{self, other}, fn::mouse_check_button_pressed, argc, args, result);
}

SValue* vdl_Script_ex_input_mouse_release(CInstance* self, CInstance* other, SValue* result, int argc,
                                          SValue** args) {
  VD_FRAME("vdl_Script_ex_input_mouse_release");
  return ButtonScript(Ctx{self, other}, fn::mouse_check_button_released, argc, args, result);
}

SValue* vdl_Script_ex_input_mouse_over(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_mouse_over");
  const Ctx ctx{self, other};
  const SValue* instance = Arg(argc, args, 0);
  if (!Exists(ctx, instance)) return Return(result, 0);
  return Return(result, PointerInBox(ctx, instance) ? 1 : 0);
}

SValue* vdl_Script_ex_input_mouse_wheel(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_mouse_wheel");
  const Ctx ctx{self, other};
  if (TouchOff()) return Return(result, 0);
  const SValue* direction = Arg(argc, args, 0);
  const Val instance = argc >= 2 ? Val(Arg(argc, args, 1)) : Val(kNoone);
  if (argc >= 2 && !Exists(ctx, instance)) return Return(result, 0);
  int32_t builtin = -1;
  if (EqNum(direction, 0)) builtin = fn::mouse_wheel_down;
  else if (EqNum(direction, 1)) builtin = fn::mouse_wheel_up;
  else return Return(result, 0);
  return Narrowed(ctx, Fn(ctx, builtin, {}), instance, result);
}

SValue* vdl_Script_ex_input_mouse_get_x(CInstance* self, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_mouse_get_x");
  return Return(result, BuiltinVariable(self, bv::mouse_x));
}

SValue* vdl_Script_ex_input_mouse_get_y(CInstance* self, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_mouse_get_y");
  return Return(result, BuiltinVariable(self, bv::mouse_y));
}

SValue* vdl_Script_ex_input_mouse_hide(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_mouse_hide");
  return Return(result, Fn(Ctx{self, other}, fn::window_set_cursor, {Val(-1)}));
}

SValue* vdl_Script_ex_input_mouse_show(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_ex_input_mouse_show");
  return Return(result, Fn(Ctx{self, other}, fn::window_set_cursor, {Val(0.0)}));
}

SValue* vdl_Script_ex_input_set_icons(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_set_icons");
  const Ctx ctx{self, other};
  Val table;
  double row = 0;
  if (!InputRow(ctx, Arg(argc, args, 0), &table, &row)) return Return(result, -1);
  // A row that already holds icons gives its old map back first: nothing
  // reads a replaced map, so it would only be lost.
  const Val old = Cell(table, 3, row);
  if (!Below(old, 0) && Truthy(Fn(ctx, fn::ds_exists, {old, Val(kDsTypeMap)}))) Fn(ctx, fn::ds_map_destroy, {old});
  const Val map = Fn(ctx, fn::ds_map_create, {});
  for (int key = 0; key < 6; ++key) {
    const int from = key <= 1 ? key + 1 : (argc >= key + 2 ? key + 1 : 2);
    FnNamed(ctx, "ds_map_add", {map, Val(key), Arg(argc, args, from)});
  }
  SetCell(table, 3, row, map);
  return Return(result, 1);
}

SValue* vdl_Script_ex_input_get_icon(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_get_icon");
  const Ctx ctx{self, other};
  Val table;
  double row = 0;
  if (!InputRow(ctx, Arg(argc, args, 0), &table, &row)) return Return(result, -1);
  const Val map = Cell(table, 3, row);
  const Val os = BuiltinVariable(self, bv::os_type);
  double key = -1;
  auto any = [&](std::initializer_list<double> family) {
    for (double platform : family)
      if (EqNum(os, platform)) return true;
    return false;
  };
  if (any({2, 12, 14, 16})) {
    key = 2;
  } else if (any({15, 17})) {
    key = 3;
  } else if (EqNum(os, 4)) {
    Val ouya(0.0);
    vdl_Script_ex_input_os_is_ouya(self, other, ouya.get(), 0, nullptr);
    key = Truthy(ouya) ? 4 : 5;
  } else {
    const Val mode = Manager(iv::_ex_input_mode);
    if (EqNum(mode, 0) || EqNum(mode, 2)) key = 0;
    else if (EqNum(mode, 1)) key = 1;
    else return Return(result, -1);
  }
  return Return(result, Fn(ctx, fn::ds_map_find_value, {map, Val(key)}));
}
