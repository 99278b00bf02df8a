// The persistent controller's Draw GUI event: it puts every frame on screen.
// The room was rendered into application_surface; this event stretches that
// surface over the whole GUI layer (through the glitch or the colour-fringe
// shader when they are on), lays the black fade over it, writes the status
// message or the frame-rate counter in the top-left corner, and draws the
// band wipe that covers the screen before a room change, asks for the room
// change when the cover is complete and uncovers the next room.
//
// Every coordinate is a GUI pixel; the GUI size is read afresh at each use.
// A variable no code has given a value yet reads as 0 (the controller's
// Create gives them all their first values).
#include "framework/screen_compose.h"

#include <cmath>
#include <string>

#include "builtins/direct_calls.h"
#include "builtins/resource_functions.h"
#include "core/vm/vm_exec.h"
#include "data/room.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "storage/value_compare.h"

namespace {

using game::Value;

int32_t g_GotoTarget = -1;

// A variable's number; a never-written one reads as 0.
double ScreenComposeNum(const SValue* v) {
  if (Value_Kind(v) == VALUE_UNSET) return 0.0;
  return Value_ToReal(const_cast<SValue*>(v));
}
bool ScreenComposeTruthy(const SValue* v) { return ScreenComposeNum(v) > 0.5; }
bool ScreenComposeAbove(double a, double b) { return a - b > g_MathEpsilon; }
bool Below(double a, double b) { return b - a > g_MathEpsilon; }
bool EqNum(const SValue* v, double number) {
  if (!Resource_IsNumber(v)) return false;
  const Value n(number);
  return Value_Compare(v, n.get(), g_MathEpsilon) == 0;
}
// The integer part is 1 or more.
bool WholePartPositive(const SValue* v) { return std::trunc(ScreenComposeNum(v)) >= 1.0; }

// Calls a built-in by reference position with numbers for arguments.
class Drawer {
 public:
  Drawer(CInstance* self, CInstance* other) : self_(self), other_(other) {}

  void Call(int32_t position, std::initializer_list<double> numbers) {
    game::CallNumbers(self_, other_, position, numbers);
  }
  void CallValues(int32_t position, SValue** args, size_t count) {
    Value result;
    Function_CallByIndex(self_, other_, result.get(), static_cast<int32_t>(count), game::FunctionId(position), args);
  }
  double Real(int32_t position) {
    Value result;
    Function_CallByIndex(self_, other_, result.get(), 0, game::FunctionId(position), nullptr);
    return result.Real();
  }
  double GuiW() { return Real(game::fn::display_get_gui_width); }
  double GuiH() { return Real(game::fn::display_get_gui_height); }
  // string(value).
  void Text(const SValue* value, Value* out) {
    SValue* args[] = {const_cast<SValue*>(value)};
    Function_CallByIndex(self_, other_, out->get(), 1, game::FunctionId(game::fn::string), args);
  }
  void Rectangle(double x1, double y1, double x2, double y2) { Call(game::fn::draw_rectangle, {x1, y1, x2, y2, 0}); }

 private:
  CInstance* self_;
  CInstance* other_;
};

constexpr double kBlack = 0;
constexpr double kScreenComposeWhite = 16777215;

// Steps 1-4: the room's picture over the whole GUI, through a shader when
// one is on; the colour fringe replaces the glitch when both are.
void DrawFrame(CInstance* self, Drawer& d) {
  SValue* glitch = game::GlobalSlot(game::gv::glitch);
  const double zoom = ScreenComposeNum(game::Slot(self, game::iv::zoom));
  if (ScreenComposeTruthy(glitch)) {
    d.Call(game::fn::shader_set, {static_cast<double>(game::shd::shd_glitch)});
    SValue* stage[] = {game::Slot(self, game::iv::uni_iNoise), game::Slot(self, game::iv::tex_iNoise)};
    d.CallValues(game::fn::texture_set_stage, stage, 2);
    const double time = std::round(ScreenComposeNum(game::GlobalSlot(game::gv::frames)) / 4) / 32;
    Value t(time);
    SValue* timeArgs[] = {game::Slot(self, game::iv::uni_iGlobalTime), t.get()};
    d.CallValues(game::fn::shader_set_uniform_f, timeArgs, 2);
    Value w(d.GuiW()), h(d.GuiH());
    SValue* resolution[] = {game::Slot(self, game::iv::uni_iResolution), w.get(), h.get()};
    d.CallValues(game::fn::shader_set_uniform_f, resolution, 3);
  }
  if (ScreenComposeAbove(zoom, 0)) {
    d.Call(game::fn::shader_set, {static_cast<double>(game::shd::shd_aberration)});
    Value z(zoom);
    SValue* distance[] = {game::Slot(self, game::iv::zoom_distance), z.get()};
    d.CallValues(game::fn::shader_set_uniform_f, distance, 2);
  }
  // The surface is copied opaque, whatever its alpha.
  d.Call(game::fn::draw_enable_alphablend, {0});
  Value surface;
  game::ReadBuiltin(self, game::bv::application_surface, ARRAY_INDEX_WHOLE, &surface);
  Value x(0.0), y(0.0), w(d.GuiW()), h(d.GuiH());
  SValue* stretched[] = {surface.get(), x.get(), y.get(), w.get(), h.get()};
  d.CallValues(game::fn::draw_surface_stretched, stretched, 5);
  d.Call(game::fn::draw_enable_alphablend, {1});
  if (WholePartPositive(glitch) || ScreenComposeAbove(zoom, 0)) d.Call(game::fn::shader_reset, {});
}

// Step 5: the black fade over the whole screen.
void DrawFade(CInstance* self, Drawer& d) {
  const double fade = ScreenComposeNum(game::Slot(self, game::iv::fade));
  if (!ScreenComposeAbove(fade, 0)) return;
  d.Call(game::fn::draw_set_colour, {kBlack});
  d.Call(game::fn::draw_set_alpha, {fade});
  d.Rectangle(0, 0, d.GuiW(), d.GuiH());
  d.Call(game::fn::draw_set_alpha, {1});
  d.Call(game::fn::draw_set_colour, {kScreenComposeWhite});
}

// Steps 6-7: the status message, else the frame-rate counter, at the size
// they would have in the game's own picture.
void DrawStatus(CInstance* self, Drawer& d) {
  SValue* font = game::GlobalSlot(game::gv::font);
  if (Value_Kind(font) != VALUE_UNSET) d.CallValues(game::fn::draw_set_font, &font, 1);
  d.Call(game::fn::draw_set_colour, {kScreenComposeWhite});
  const double gw = ScreenComposeNum(game::GlobalSlot(game::gv::gw)), gh = ScreenComposeNum(game::GlobalSlot(game::gv::gh));
  if (gw == 0 || gh == 0) return;  // no game size yet: nothing to scale by
  SValue* message = game::Slot(self, game::iv::message);
  const bool hasMessage = Value_Kind(message) == VALUE_STRING ? game::TextOf(message) != ""
                                                              : Value_Kind(message) != VALUE_UNSET;
  const double x = d.GuiW() / 60, y = d.GuiH() / 60, xs = d.GuiW() / gw, ys = d.GuiH() / gh;
  if (hasMessage) {
    const double life = game::BuiltinReal(self, game::bv::alarm, 1);
    d.Call(game::fn::draw_set_alpha, {(life + 60) / 120});
    Value text;
    d.Text(message, &text);
    Value vx(x), vy(y), sep(12.0), width(gw), vxs(xs), vys(ys), angle(0.0);
    SValue* args[] = {vx.get(), vy.get(), text.get(), sep.get(), width.get(), vxs.get(), vys.get(), angle.get()};
    d.CallValues(game::fn::draw_text_ext_transformed, args, 8);
    d.Call(game::fn::draw_set_alpha, {1});
  } else if (ScreenComposeTruthy(game::Slot(self, game::iv::showfps))) {
    Value fps, fpsReal, shown, rounded, line;
    game::ReadBuiltin(self, game::bv::fps, ARRAY_INDEX_WHOLE, &fps);
    game::ReadBuiltin(self, game::bv::fps_real, ARRAY_INDEX_WHOLE, &fpsReal);
    d.Text(fps.get(), &shown);
    rounded.SetReal(std::floor(fpsReal.Real() / 100) * 100);
    d.Text(rounded.get(), &line);
    Value text(shown.Text() + "/60 " + line.Text());
    Value vx(x), vy(y), vxs(xs), vys(ys), angle(0.0);
    SValue* args[] = {vx.get(), vy.get(), text.get(), vxs.get(), vys.get(), angle.get()};
    d.CallValues(game::fn::draw_text_transformed, args, 6);
  }
}

// The room change at the end of a cover; a target that is no room is
// refused and the screen uncovered again from full cover.
void ChangeRoom(CInstance* self, Drawer& d, SValue* transition) {
  if (EqNum(transition, 1)) {
    Direct_RoomGotoNext();
  } else if (EqNum(transition, 2)) {
    d.Call(game::fn::room_restart, {});
  } else {
    const int32_t target = game::Wipe_GotoTarget();
    game::Wipe_SetGotoTarget(-1);
    if (target < 0 || !Room_Exists(target)) {
      Value line("goto: no room to go to; the screen is uncovered again");
      SValue* args[] = {line.get()};
      d.CallValues(game::fn::show_debug_message, args, 1);
      game::AssignReal(transition, -1);
      return;
    }
    d.Call(game::fn::room_goto, {static_cast<double>(target)});
  }
  game::AssignReal(game::Slot(self, game::iv::progress), 0);
  game::AssignReal(transition, 0);
}

// Step 8: the band wipe. Its edge is a staircase of bands box_size high,
// each one band height behind the one above.
void DrawWipe(CInstance* self, Drawer& d) {
  SValue* transition = game::Slot(self, game::iv::transition);
  if (!WholePartPositive(transition) && !EqNum(transition, -1)) return;
  SValue* progress = game::Slot(self, game::iv::progress);
  const bool covering = ScreenComposeTruthy(transition);
  const double step = d.GuiW() / 40;
  game::AssignReal(progress, ScreenComposeNum(progress) + (covering ? step : -step));

  d.Call(game::fn::draw_set_colour, {kBlack});
  const double box = ScreenComposeNum(game::Slot(self, game::iv::box_size));
  SValue* counter = game::Slot(self, game::iv::i);
  game::AssignReal(counter, 0);
  const double bands = box > 0 ? std::ceil(d.GuiH() / box) : 0;
  while (Below(ScreenComposeNum(counter), bands)) {
    const double i = ScreenComposeNum(counter), top = box * i, bottom = box * i + box - 1;
    if (covering) {
      d.Rectangle(d.GuiW() - ScreenComposeNum(progress) + box * i, top, d.GuiW(), bottom);
    } else {
      d.Rectangle(0, top, ScreenComposeNum(progress) + box * i, bottom);
    }
    game::AssignReal(counter, i + 1);
  }
  d.Call(game::fn::draw_set_colour, {kScreenComposeWhite});

  if (ScreenComposeAbove(ScreenComposeNum(progress), d.GuiW() + d.GuiH())) ChangeRoom(self, d, transition);
  if (Below(ScreenComposeNum(progress), -d.GuiH())) {
    game::AssignReal(progress, 0);
    game::AssignReal(transition, 0);
  }
}

}  // namespace

namespace game {

bool Wipe_RoomOf(const SValue* value, int32_t* room) {
  if (!Resource_IsNumber(value)) return false;
  const double number = Value_ToReal(const_cast<SValue*>(value));
  if (!std::isfinite(number) || number != std::floor(number) || number < 0 || number > 2147483647.0) return false;
  const int32_t index = static_cast<int32_t>(number);
  if (!Room_Exists(index)) return false;
  *room = index;
  return true;
}

void Wipe_SetGotoTarget(int32_t room) { g_GotoTarget = room; }
int32_t Wipe_GotoTarget() { return g_GotoTarget; }

}  // namespace game

void vdl_Object_obj_persistent_Draw_64(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Draw_64");
  Drawer d(self, other);
  VD_LINE(1);
  DrawFrame(self, d);
  VD_LINE(5);
  DrawFade(self, d);
  VD_LINE(6);
  DrawStatus(self, d);
  VD_LINE(8);
  DrawWipe(self, d);
}
