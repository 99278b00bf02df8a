// The persistent controller's per-step and window events: the input device
// followed, pending coins credited, the score capped, the window focus
// watched, the frame counter, the opening colour pulse and the black fade
// dying away, the view and the room's render surface sized from the
// display options, a failed save told on the status line, and the options
// file written when the game ends.
#include <algorithm>
#include <string>

#include "framework/controller.h"
#include "game_entries.h"
#include "storage/load_save.h"

using controller::GlobalReal;
using controller::Real;
using controller::SetReal;
using game::Value;
namespace bv = game::bv;
namespace fn = game::fn;
namespace gv = game::gv;
namespace iv = game::iv;

namespace {

constexpr double kScoreCap = 9999999;

double CallForNumber(CInstance* self, CInstance* other, int32_t position) {
  Value result;
  game::Call(self, other, result.get(), position, {});
  return result.Real();
}

// How long the status line tells of a failed save: three seconds.
constexpr double kFailedSaveSteps = 180;

// A save into the save area that failed (a full disk, a read-only folder)
// is told once on the status line by the file's name; the runner log has
// its full path and the reason.
void TellFailedSave(CInstance* self) {
  std::string path;
  if (!LoadSave_TakeWriteFailure(&path)) return;
  std::string name = path.substr(path.rfind('/') + 1);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  controller::SetText(self, iv::message, ("COULD NOT SAVE " + name).c_str());
  controller::SetAlarm(self, 1, kFailedSaveSteps);
}

bool InFirstRoom(CInstance* self) { return controller::Equal(game::BuiltinReal(self, bv::room), 0); }

// The port's height by the rule of User Event 1 for the window as it is
// now: the view itself at the lowest graphics level, else the window's
// height (at least the view's) or the fixed resolution.
double PortHeight(CInstance* self, CInstance* other) {
  const double hview = game::BuiltinReal(self, bv::view_hview, 0);
  const double resolution = Real(self, iv::resolution);
  if (controller::Above(0, GlobalReal(gv::effects))) return hview;
  if (controller::Above(resolution, 0.5)) return resolution;
  return std::max(hview, CallForNumber(self, other, fn::window_get_height) / Real(self, iv::pixelsize));
}

// The port at the view's shape, the room's render surface resized to it,
// and the level surfaces after it.
void SetPort(CInstance* self, CInstance* other) {
  const double wview = game::BuiltinReal(self, bv::view_wview, 0);
  const double hview = game::BuiltinReal(self, bv::view_hview, 0);
  const double height = PortHeight(self, other);
  game::WriteBuiltin(self, bv::view_hport, 0, height);
  game::WriteBuiltin(self, bv::view_wport, 0, controller::Above(0, GlobalReal(gv::effects)) ? wview : height / hview * wview);
  Value surface, width, high, resized;
  game::ReadBuiltin(self, bv::application_surface, ARRAY_INDEX_WHOLE, &surface);
  game::ReadBuiltin(self, bv::view_wport, 0, &width);
  game::ReadBuiltin(self, bv::view_hport, 0, &high);
  game::Call(self, other, resized.get(), fn::surface_resize, {surface.get(), width.get(), high.get()});
  controller::RunScript(game::code::update_surf_dimensions, self, other, {});
}

}  // namespace

void vdl_Object_obj_persistent_Step_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Step_1");
  VD_LINE(1);
  controller::RunScript(game::code::ex_input_set_mode_autodetect, self, other, {});
}

void vdl_Object_obj_persistent_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Step_0");
  VD_LINE(1);
  if (controller::Above(Real(self, iv::addcoins), 0)) {
    SetReal(self, iv::addcoins, Real(self, iv::addcoins) - 1);
    controller::SetGlobalReal(gv::coins, GlobalReal(gv::coins) + 1);
    Value coin("coin");
    controller::RunScript(game::code::play_sound, self, other, {coin.get()});
  }
  VD_LINE(2);
  if (controller::Above(game::BuiltinReal(self, bv::score), kScoreCap))
    game::WriteBuiltin(self, bv::score, ARRAY_INDEX_WHOLE, kScoreCap);
  VD_LINE(3);
  const bool focus = controller::Truth(CallForNumber(self, other, fn::window_has_focus));
  if (focus && !controller::Truth(Real(self, iv::focused))) {
    SetReal(self, iv::focused, 1);
    controller::CallNumbers(self, other, fn::event_user, {1});
  }
  VD_LINE(4);
  // The flag's integer part, as a bare operand of `||` counts it.
  if (!focus && static_cast<int64_t>(Real(self, iv::focused)) > 0) SetReal(self, iv::focused, 0);
  VD_LINE(5);
  TellFailedSave(self);
  VD_LINE(6);
  // The port follows the window. The window can reach its size steps after
  // the port was made for it: a resize the frame loop applies later (on
  // leaving full screen the window first returns at the size asked for
  // while in full screen), or the size a window manager gives it.
  if (!InFirstRoom(self) && !controller::Equal(PortHeight(self, other), game::BuiltinReal(self, bv::view_hport, 0)))
    SetPort(self, other);
}

void vdl_Object_obj_persistent_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Step_2");
  VD_LINE(1);
  controller::SetGlobalReal(gv::frames, GlobalReal(gv::frames) + 1);
  VD_LINE(2);
  const double zoom = Real(self, iv::zoom);
  if (controller::Above(zoom, 0)) SetReal(self, iv::zoom, zoom - (zoom / 32 + 0.001953125));
  VD_LINE(3);
  const double fade = Real(self, iv::fade);
  if (controller::Above(fade, 0)) SetReal(self, iv::fade, fade - 0.03125);
  VD_LINE(4);
  controller::RunScript(game::code::update_surf_positions, self, other, {});
}

void vdl_Object_obj_persistent_Alarm_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_persistent_Alarm_1");
  VD_LINE(1);
  controller::SetText(self, iv::message, "");
}

void vdl_Object_obj_persistent_Alarm_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Alarm_2");
  VD_LINE(1);
  controller::CallNumbers(self, other, fn::event_user, {1});
}

// The view of every room but rm_init: the game picture, then the window.
void vdl_Object_obj_persistent_Other_12(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Other_12");
  VD_LINE(1);
  if (InFirstRoom(self)) return;
  VD_LINE(2);
  game::WriteBuiltin(self, bv::view_wview, 0, GlobalReal(gv::gw));
  game::WriteBuiltin(self, bv::view_hview, 0, GlobalReal(gv::gh));
  VD_LINE(3);
  game::WriteBuiltin(self, bv::view_enabled, ARRAY_INDEX_WHOLE, 1);
  if (controller::Equal(game::BuiltinReal(self, bv::view_visible, 0), 0))
    game::WriteBuiltin(self, bv::view_visible, 0, 1);
  VD_LINE(4);
  controller::CallNumbers(self, other, fn::event_user, {1});
}

// The window from the window size, and the port the room renders into: the
// view itself at the lowest graphics level, else the window's height (at
// least the view's) or the fixed resolution, at the view's shape.
void vdl_Object_obj_persistent_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Other_11");
  VD_LINE(1);
  if (InFirstRoom(self)) return;
  VD_LINE(2);
  const double size = Real(self, iv::screensize);
  controller::CallNumbers(self, other, fn::window_set_size, {GlobalReal(gv::gw) * size, GlobalReal(gv::gh) * size});
  VD_LINE(3);
  SetPort(self, other);
}

// The three display options back into the options file.
void vdl_Object_obj_persistent_Other_3(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Other_3");
  VD_LINE(1);
  Value opened, section("Display");
  game::Call(self, other, opened.get(), fn::ini_open, {game::GlobalSlot(gv::options_file)});
  VD_LINE(2);
  static constexpr struct {
    const char* key;
    int32_t slot;
  } kKeys[] = {{"ScreenSize", iv::screensize}, {"VSync", iv::vsync}, {"Resolution", iv::resolution}};
  for (const auto& k : kKeys) {
    Value key(k.key), written;
    game::Call(self, other, written.get(), fn::ini_write_real, {section.get(), key.get(), game::Slot(self, k.slot)});
  }
  VD_LINE(3);
  Value closed;
  game::Call(self, other, closed.get(), fn::ini_close, {});
}
