// The modal message box of the levels: it freezes the level (every other
// instance but the controller and the input manager deactivated, particle
// system 1 stopped), wraps its message to 248 pixels, cuts it into pages of
// at most 54 pixels, reveals a page one character per drawn frame and
// answers Shift or the bound "jump" input: skip the reveal, next page, or
// close and let the level run again.
#include "builtins/direct_calls.h"
#include "framework/screens_support.h"
#include "game_entries.h"

using namespace screens;
namespace iv = game::iv;

namespace {

constexpr double kWhite = 16777215;
constexpr double kShift = 16;
constexpr double kBoxAlpha = 0.9;

double Length(const Ctx& ctx, const SValue* text) { return Num(Fn(ctx, game::fn::string_length, {text})); }

Val Copy(const Ctx& ctx, const SValue* text, double from, double count) {
  return Fn(ctx, game::fn::string_copy, {text, Val(from), Val(count)});
}

bool IsEmpty(const Ctx& ctx, const SValue* text) { return ex_input::Text(ctx, text).empty(); }

// The keyboard key the "jump" input is bound to, -1 when there is none.
double JumpKey(const Ctx& ctx) {
  const Val table = ex_input::Manager(iv::_ex_input_data);
  if (!Truthy(Fn(ctx, game::fn::ds_exists, {table, Val(5.0)}))) return -1;
  const double rows = Num(Fn(ctx, game::fn::ds_grid_height, {table}));
  for (double r = 0; r < rows; r += 1) {
    if (ex_input::IsText(ex_input::Cell(table, 0, r), "jump")) {
      const Val key = ex_input::Cell(table, 1, r);
      return Value_Kind(key) == VALUE_REAL ? Num(key) : -1;
    }
  }
  return -1;
}

// Shift or the bound jump: skip the reveal, turn the page, or close.
void Answer(CInstance* self, CInstance* other) {
  const Ctx ctx{self, other};
  if (!Truthy(Var(self, iv::showing))) return;
  const double length = Length(ctx, Var(self, iv::text));
  if (Less(Real(self, iv::a), length)) {
    Set(self, iv::a, length + 1);
    return;
  }
  if (!IsEmpty(ctx, Var(self, iv::newtext))) {
    SetValue(self, iv::text, Var(self, iv::newtext));
    SetText(self, iv::newtext, "");
    Fn(ctx, game::fn::event_user, {Val(0.0)});
    return;
  }
  Fn(ctx, game::fn::instance_activate_all, {});
  Call(ctx, game::fn::part_system_automatic_update, {1, 1});
  // The press that closes the box must not reach the hero as a jump once
  // the level runs again.
  Call(ctx, game::fn::keyboard_clear, {kShift});
  const double jump = JumpKey(ctx);
  if (jump > 0) Call(ctx, game::fn::keyboard_clear, {jump});
  Direct_InstanceDestroy(self, other, 0, nullptr);
}

}  // namespace

void vdl_Object_obj_dialogue_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_dialogue_Create_0");
  const Ctx ctx{self, other};
  SetText(self, iv::varmsg, "No message set!");
  Set(self, iv::mugshot, -4);
  SetValue(self, iv::font, game::GlobalSlot(game::gv::font));
  Set(self, iv::showing, 0);
  Set(self, iv::anim, 0);
  Set(self, iv::anim2, 0);
  VD_LINE(5);
  Call(ctx, game::fn::part_system_automatic_update, {1, 0});
  VD_LINE(6);
  Call(ctx, game::fn::instance_deactivate_all, {1});
  VD_LINE(7);
  Call(ctx, game::fn::instance_activate_object, {static_cast<double>(game::obj::obj_persistent)});
  // The input manager answers the bound jump while the level stands still.
  Call(ctx, game::fn::instance_activate_object, {static_cast<double>(game::obj::obj_ex_input)});
  VD_LINE(8);
  SetAlarm(self, 0, 1);
}

void vdl_Object_obj_dialogue_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_dialogue_Alarm_0");
  const Ctx ctx{self, other};
  Fn(ctx, game::fn::draw_set_font, {Var(self, iv::font)});
  VD_LINE(2);
  Val width(248.0), wrapped;
  game::CallScript(game::code::string_make_width, self, other, wrapped.get(), {Var(self, iv::varmsg), width.get()});
  SetValue(self, iv::text, Fn(ctx, game::fn::string, {wrapped}));
  VD_LINE(3);
  SetText(self, iv::newtext, "");
  VD_LINE(4);
  Fn(ctx, game::fn::event_user, {Val(0.0)});
  VD_LINE(5);
  Set(self, iv::showing, 1);
}

// The page cut: the first prefix that grows higher than 54 pixels starts
// the rest of the message.
void vdl_Object_obj_dialogue_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_dialogue_Other_10");
  const Ctx ctx{self, other};
  Set(self, iv::i, 1);
  while (Less(Real(self, iv::i), Length(ctx, Var(self, iv::text)))) {
    const Val text(Var(self, iv::text));
    const double i = Real(self, iv::i), length = Length(ctx, text);
    const Val prefix = Copy(ctx, text, 1, i + 1 < length ? i + 1 : length);
    if (Above(Num(Fn(ctx, game::fn::string_height, {prefix})), 54)) {
      SetValue(self, iv::newtext, Copy(ctx, text, i + 1, length - i));
      SetValue(self, iv::text, Copy(ctx, text, 1, i));
      break;
    }
    Add(self, iv::i, 1);
  }
  VD_LINE(2);
  Set(self, iv::a, 0);
}

void vdl_Object_obj_dialogue_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_dialogue_Draw_0");
  const Ctx ctx{self, other};
  Add(self, iv::anim2, 0.05);
  const double vx = Builtin(self, game::bv::view_xview), vy = Builtin(self, game::bv::view_yview);
  auto sprite = [&](double index, double frame, double x, double y) {
    Call(ctx, game::fn::draw_sprite_ext, {index, frame, vx + x, vy + y, 1, 1, 0, kWhite, kBoxAlpha});
  };
  VD_LINE(2);
  sprite(game::spr::spr_dialog, 0, 37, 140);
  if (!Truthy(Var(self, iv::showing))) return;
  VD_LINE(3);
  double length = Length(ctx, Var(self, iv::text));
  if (Less(Real(self, iv::a), length)) Add(self, iv::a, 1);
  Fn(ctx, game::fn::draw_set_font, {Var(self, iv::font)});
  const Val shown = Copy(ctx, Var(self, iv::text), 1, Real(self, iv::a));
  Fn(ctx, game::fn::draw_text_colour, {Val(vx + 89), Val(vy + 149), shown, Val(0.0), Val(0.0), Val(0.0), Val(0.0),
                                       Val(kBoxAlpha)});
  Fn(ctx, game::fn::draw_text_colour, {Val(vx + 88), Val(vy + 148), shown, Val(kWhite), Val(kWhite), Val(kWhite),
                                       Val(kWhite), Val(kBoxAlpha)});
  VD_LINE(4);
  if (!Equal(Real(self, iv::mugshot), -4)) {
    sprite(Real(self, iv::mugshot), Real(self, iv::anim), 41, 149);
    if (Less(Real(self, iv::a), length)) {
      Add(self, iv::anim, 0.125);
    } else {
      Set(self, iv::anim, 0);
    }
  }
  VD_LINE(5);
  if (Equal(Real(self, iv::a), length)) {
    if (IsEmpty(ctx, Var(self, iv::newtext))) {
      sprite(game::spr::spr_dialog_end, Real(self, iv::anim2), 330, 185);
    } else {
      sprite(game::spr::spr_dialog_continue, Real(self, iv::anim2), 330, 196);
    }
  }
}

void vdl_Object_obj_dialogue_KeyPress_16(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_dialogue_KeyPress_16");
  Answer(self, other);
}

// The bound "jump" answers as Shift does. It is read at the end of the step,
// after the Step events, so the hero re-activated by a closing press first
// runs in the next step, where the press is over; a press of Shift itself
// was answered by the Key Press event already.
void vdl_Object_obj_dialogue_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_dialogue_Step_2");
  const Ctx ctx{self, other};
  if (Truthy(Call(ctx, game::fn::keyboard_check_pressed, {kShift}))) return;
  Val jump("jump"), pressed;
  game::CallScript(game::code::ex_input_check_pressed, self, other, pressed.get(), {jump.get()});
  if (Truthy(pressed)) Answer(self, other);
}
