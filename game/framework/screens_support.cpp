/*
 * Wraps runtime calls for the screens, turning plain numbers into script values and results back
 * into numbers. Drawing and GUI queries run under the caller's Ctx, while the slot and built-in
 * accessors take a target instead. LeaveScreen ends a screen and picks what follows.
 */
#include "framework/screens_support.h"

#include <vector>

#include "builtins/direct_calls.h"

namespace screens {

Val Call(const Ctx& ctx, int32_t position, std::initializer_list<double> numbers) {
  // CallNumbersInto leaves the result untouched when the function sets nothing, so this 0 is then
  // what callers get.
  Val result(0.0);
  game::CallNumbersInto(ctx.self, ctx.other, result.get(), position, numbers);
  return result;
}

void DrawText(const Ctx& ctx, double x, double y, const SValue* text) {
  // Call takes only numbers, so a text value has to go through Fn.
  Fn(ctx, game::fn::draw_text, {Val(x), Val(y), text});
}

void TextState(const Ctx& ctx, double colour, int32_t font, double halign, double valign) {
  // These settings outlive the call and affect later drawing until changed.
  Call(ctx, game::fn::draw_set_colour, {colour});
  Call(ctx, game::fn::draw_set_font, {static_cast<double>(font)});
  Call(ctx, game::fn::draw_set_halign, {halign});
  Call(ctx, game::fn::draw_set_valign, {valign});
}

double GuiWidth(const Ctx& ctx) { return Num(Fn(ctx, game::fn::display_get_gui_width, {})); }
double GuiHeight(const Ctx& ctx) { return Num(Fn(ctx, game::fn::display_get_gui_height, {})); }

Val SlotOf(int32_t target, int32_t slot) {
  Val out(0.0);
  Variable_GetSlotOnTarget(target, slot, ARRAY_INDEX_WHOLE, out.get());
  return out;
}

void SetSlotOn(int32_t target, int32_t slot, double number) {
  Val v(number);
  Variable_SetSlotOnTarget(target, slot, ARRAY_INDEX_WHOLE, v.get());
}

double BuiltinOf(int32_t target, int32_t position) {
  Val out(0.0);
  // Unlike SlotOf, the position must first be mapped to the runtime's id by BuiltinId.
  Variable_GetOnTarget(target, game::BuiltinId(position), ARRAY_INDEX_WHOLE, out.get());
  return Num(out);
}

void LeaveScreen(CInstance* self, CInstance* other) {
  Direct_InstanceDestroy(self, other, 0, nullptr);
  if (!ex_input::ControlsFileUsable({self, other}, game::GlobalSlot(game::gv::controls_file))) {
    Direct_InstanceCreate(0, 0, game::obj::obj_firsttimesetup);
  } else {
    // The room changes only after the current event ends, so code following this call still runs.
    Direct_RoomGotoNext();
  }
}

}  // namespace screens
