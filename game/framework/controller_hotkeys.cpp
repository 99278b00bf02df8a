// The persistent controller's system keys, in every room: with Alt held,
// quit, restart, full screen, vertical sync, the frame-rate counter, the
// graphics level and resetting the controls; F11 alone steps through the
// window sizes. Each change is told in the status line.
#include <cmath>
#include <string>

#include "builtins/direct_calls.h"
#include "framework/controller.h"
#include "game_entries.h"

using controller::GlobalReal;
using controller::Real;
using controller::SetReal;
using game::Value;
namespace fn = game::fn;
namespace gv = game::gv;
namespace iv = game::iv;

namespace {

constexpr double kKeyF4 = 115, kKeyR = 82, kKeyEnter = 13, kKeyV = 86, kKeyF = 70, kKeyE = 69, kKeyG = 71, kKeyC = 67;

bool Pressed(CInstance* self, CInstance* other, double key) {
  Value code(key), pressed;
  game::Call(self, other, pressed.get(), fn::keyboard_check_pressed, {code.get()});
  return controller::Truth(pressed.Real());
}

void FullScreen(CInstance* self, CInstance* other, bool on) {
  controller::CallNumbers(self, other, fn::window_set_fullscreen, {on ? 1.0 : 0.0});
}

void WindowAndPort(CInstance* self, CInstance* other) { controller::CallNumbers(self, other, fn::event_user, {1}); }

// Full screen, or back to the double-size window, which is sized one step
// later, once full screen has been left.
void ToggleFullScreen(CInstance* self, CInstance* other) {
  if (controller::AtLeast(Real(self, iv::screensize), 4)) {
    SetReal(self, iv::screensize, 2);
    controller::SetText(self, iv::message, "FULLSCREEN OFF");
    FullScreen(self, other, false);
    controller::SetAlarm(self, 2, 1);
  } else {
    SetReal(self, iv::screensize, 4);
    controller::SetText(self, iv::message, "FULLSCREEN ON");
    FullScreen(self, other, true);
    WindowAndPort(self, other);
  }
}

void ToggleVsync(CInstance* self, CInstance* other) {
  const double vsync = controller::Truth(Real(self, iv::vsync)) ? 0 : 1;
  SetReal(self, iv::vsync, vsync);
  controller::SetText(self, iv::message, vsync > 0.5 ? "VSYNC ON" : "VSYNC OFF");
  controller::CallNumbers(self, other, fn::display_reset, {0, vsync});
}

// The graphics levels in turn: 2 (high), -1 (very low), 0 (low), 1 (medium).
void NextGraphicsLevel(CInstance* self, CInstance* other) {
  const double level = std::fmod(GlobalReal(gv::effects) + 2, 4) - 1;
  controller::SetGlobalReal(gv::effects, level);
  if (Direct_InstanceExists(self, other, game::obj::obj_underground))
    game::With(self, other, game::obj::obj_underground, [&] { controller::SetAlarm(self, 0, 1); });
  if (controller::Equal(level, 2)) {
    controller::SetText(self, iv::message, "HIGH GRAPHICS");
  } else if (controller::Equal(level, 1)) {
    controller::SetText(self, iv::message, "MEDIUM GRAPHICS");
  } else if (controller::Equal(level, 0)) {
    WindowAndPort(self, other);
    controller::SetText(self, iv::message, "LOW GRAPHICS");
  } else {
    WindowAndPort(self, other);
    game::With(self, other, game::obj::obj_rain_particle, [&] { Direct_InstanceDestroy(self, other, 0, nullptr); });
    controller::SetText(self, iv::message, "VERY LOW GRAPHICS");
  }
}

// The controls file is deleted where the game reads it from (the save
// area); the message says the controls were reset only when no controls
// file is found afterwards. A copy beside the game, which the game may not
// delete, keeps the controls in force.
void ResetControls(CInstance* self, CInstance* other) {
  Value deleted, exists;
  game::Call(self, other, deleted.get(), fn::file_delete, {game::GlobalSlot(gv::controls_file)});
  game::Call(self, other, exists.get(), fn::file_exists, {game::GlobalSlot(gv::controls_file)});
  controller::SetText(self, iv::message, controller::Truth(exists.Real()) ? "COULD NOT RESET THE CONTROLS"
                                                                           : "RESET THE CONTROLS, PLEASE RESTART THE GAME");
}

}  // namespace

void vdl_Object_obj_persistent_Keyboard_18(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Keyboard_18");
  VD_LINE(1);
  if (Pressed(self, other, kKeyF4)) {
    Direct_GameEnd();
  } else if (Pressed(self, other, kKeyR)) {
    VD_LINE(2);
    Direct_GameRestart();
  } else if (Pressed(self, other, kKeyEnter)) {
    VD_LINE(3);
    ToggleFullScreen(self, other);
  } else if (Pressed(self, other, kKeyV)) {
    VD_LINE(4);
    ToggleVsync(self, other);
  } else if (Pressed(self, other, kKeyF)) {
    VD_LINE(5);
    SetReal(self, iv::showfps, controller::Truth(Real(self, iv::showfps)) ? 0 : 1);
  } else if (Pressed(self, other, kKeyE) || Pressed(self, other, kKeyG)) {
    VD_LINE(6);
    NextGraphicsLevel(self, other);
  } else if (Pressed(self, other, kKeyC)) {
    VD_LINE(7);
    ResetControls(self, other);
  }
  VD_LINE(8);
  controller::SetAlarm(self, 1, 60);
}

void vdl_Object_obj_persistent_KeyPress_122(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_KeyPress_122");
  VD_LINE(1);
  if (controller::AtLeast(Real(self, iv::screensize), 4)) {
    SetReal(self, iv::screensize, 2);
  } else {
    SetReal(self, iv::screensize, Real(self, iv::screensize) + 1);
  }
  VD_LINE(2);
  if (controller::AtLeast(Real(self, iv::screensize), 4)) {
    FullScreen(self, other, true);
    WindowAndPort(self, other);
    controller::SetText(self, iv::message, "FULLSCREEN ON");
  } else {
    FullScreen(self, other, false);
    controller::SetAlarm(self, 2, 1);
    Value text;
    game::Call(self, other, text.get(), fn::string, {game::Slot(self, iv::screensize)});
    Value line(text.Text() + "X WINDOW");
    game::Assign(game::Slot(self, iv::message), line.get());
  }
  VD_LINE(3);
  controller::SetAlarm(self, 1, 60);
}
