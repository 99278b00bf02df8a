// The on-screen joystick and buttons, the input icons and the pointer
// scripts, in runs of the real image with the mouse and keys played from
// recordings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "builtins/direct_calls.h"
#include "core/variables.h"
#include "framework/framework.h"
#include "game/input_support.h"
#include "game_entries.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
#include "run/io_main.h"
#include "run/virtual_keys.h"
#include "support/surface_picture.h"

namespace virtual_controls_test {

namespace {

using namespace input_test;
using test_support::GameRun;
namespace code = game::code;
namespace iv = game::iv;

constexpr int32_t kJoystickObject = game::obj::obj_ex_input_joystick;
constexpr int32_t kButtonObject = game::obj::obj_ex_input_button;
// Keys of the four direction inputs and of "jump".
constexpr int32_t kUp = 38, kDown = 40, kLeft = 37, kRight = 39, kJump = 90;

double Var(CInstance* instance, int32_t slot) { return ex_input::Num(instance->GetSlot(slot)); }
void SetVar(CInstance* instance, int32_t slot, double value) {
  ex_input::Assign(instance->GetSlot(slot), Val(value));
}

CInstance* First(int32_t object) {
  const std::vector<CInstance*> all = GameRun::Instances(object);
  return all.empty() ? nullptr : all.front();
}

// A manager in touch mode with the four direction inputs and "jump".
// The inputs in a fixed mode. The persistent controller, which switches
// the mode to the device in use in every step, is taken out of the run, and
// the GUI layer it fixed at 1920 x 1080 is the window's again.
void StartInputs(double mode) {
  ex_input::FnNamed({Self(), Self()}, "instance_deactivate_object", {Val(game::obj::obj_persistent)});
  ex_input::FnNamed({Self(), Self()}, "display_set_gui_size", {Val(-1), Val(-1)});
  FreshManager();
  for (const auto& [name, key] : std::vector<std::pair<const char*, int32_t>>{
           {"up", kUp}, {"down", kDown}, {"left", kLeft}, {"right", kRight}, {"jump", kJump}})
    Script(code::ex_input_create, {S(name), N(key), N(-1)});
  Script(code::ex_input_set_mode, {N(mode)});
}

double SpriteSize(const char* which, int32_t sprite) {
  return ex_input::Num(ex_input::FnNamed({Self(), Self()}, which, {Val(sprite)}));
}

// The left button in the recording: down from `press` to `release`
// (inclusive; 0: never released), the pointer at the given window position
// per step.
struct Pointer {
  Keys keys;
  void At(size_t step, int32_t x, int32_t y) {
    keys.At(step).mouseX = x;
    keys.At(step).mouseY = y;
  }
  void Press(size_t step, int32_t x, int32_t y) {
    At(step, x, y);
    keys.At(step).mousePressed[0] = 1;
    keys.At(step).mouseDown[0] = 1;
  }
  void Hold(size_t step, int32_t x, int32_t y) {
    At(step, x, y);
    keys.At(step).mouseDown[0] = 1;
  }
  void Release(size_t step, int32_t x, int32_t y) {
    At(step, x, y);
    keys.At(step).mouseReleased[0] = 1;
  }
};

// A built-in replaced within a run, put back at the end of the scope (the
// run's end clears the table anyway).
class Replaced {
 public:
  Replaced(const char* name, BuiltinFunction fake) {
    EXPECT_TRUE(Function_ResolveName(name, &id_));
    EXPECT_TRUE(Function_GetImplementation(id_, &original_));
    Function_Row(id_)->implementation = fake;
  }
  ~Replaced() {
    if (SBuiltinFunction* row = Function_Row(id_)) row->implementation = original_;
  }
  Replaced(const Replaced&) = delete;
  Replaced& operator=(const Replaced&) = delete;

 private:
  int32_t id_ = -1;
  BuiltinFunction original_ = nullptr;
};

// The base sprite of the joystick tests and the knob.
constexpr int32_t kBase = game::spr::spr_palette;
constexpr int32_t kKnob = game::spr::spr_palette;

// Steps of one joystick case: press at the centre, then the pointer at the
// centre plus (dx, dy), then a release.
struct Drag {
  int32_t dx, dy;
  double direction, distance, rel;
};

TEST(VirtualJoystick, DragsGiveDirectionDistanceAndStickDirection) {
  const Drag cases[] = {
      {0, -20, -90, 20, 90}, {20, 0, 0, 20, 0},   {0, 20, 90, 20, 270}, {-20, 0, 180, 20, 180},
      {15, 0, 0, 15, -1},    {16, 0, 0, 16, 0},
  };
  constexpr int32_t cx = 100, cy = 100;
  Pointer p;
  // Step 1 makes the joystick; each case then takes three steps.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const size_t s = 2 + 3 * i;
    p.Press(s, cx, cy);
    p.Hold(s + 1, cx + cases[i].dx, cy + cases[i].dy);
    p.Release(s + 2, cx + cases[i].dx, cy + cases[i].dy);
  }
  GameRun run;
  StartWindowed(run);
  GameRun::Options o;
  o.arguments = PlaybackArguments(run, p.keys);
  o.steps = static_cast<int32_t>(2 + 3 * std::size(cases));
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      StartInputs(2);
      const double id = Number(code::ex_input_virtual_joystick_create,
                               {S("up"), S("down"), S("left"), S("right"), N(kKnob), N(kBase)});
      CInstance* j = First(kJoystickObject);
      ASSERT_NE(j, nullptr);
      EXPECT_EQ(id, j->id);
      EXPECT_EQ(Var(j, iv::_width), SpriteSize("sprite_get_width", kBase) / 2);
      EXPECT_EQ(Var(j, iv::_height), SpriteSize("sprite_get_height", kBase) / 2);
      EXPECT_EQ(Var(j, iv::_keycode_up), kUp);
      EXPECT_EQ(Var(j, iv::_keycode_right), kRight);
      SetVar(j, iv::_width, 1000);  // no clamp in this table
      return;
    }
    CInstance* j = First(kJoystickObject);
    ASSERT_NE(j, nullptr);
    const size_t i = (step - 2) / 3;
    const int32_t phase = (step - 2) % 3;
    if (i >= std::size(cases)) return;
    const Drag& c = cases[i];
    const std::string at = "case " + std::to_string(i) + " step " + std::to_string(step);
    if (phase == 0) {
      // The press step: held with a zero drag.
      EXPECT_EQ(Var(j, iv::_is_pressed), 1) << at;
      EXPECT_NEAR(Var(j, iv::_direction), 0, 1e-3) << at;
      EXPECT_EQ(Var(j, iv::_distance), 0) << at;
      EXPECT_EQ(Var(j, iv::_rel_distance), -1) << at;
      EXPECT_EQ(Var(j, iv::_xstart), cx) << at;
    } else if (phase == 1) {
      EXPECT_NEAR(Var(j, iv::_direction), c.direction, 1e-3) << at;
      EXPECT_NEAR(Var(j, iv::_distance), c.distance, 1e-9) << at;
      EXPECT_NEAR(Var(j, iv::_rel_distance), c.rel, 1e-3) << at;
    } else {
      EXPECT_EQ(Var(j, iv::_is_pressed), 0) << at;
      EXPECT_EQ(Var(j, iv::_direction), -1) << at;
      EXPECT_EQ(Var(j, iv::_distance), -1) << at;
      EXPECT_EQ(Var(j, iv::_rel_distance), -1) << at;
    }
  };
  EXPECT_EQ(run.Run(o), 0);
}

// Fakes of the window and display for the full-screen case.
bool s_fullscreen = false;
void FakeFullscreen(SValue* result, CInstance*, CInstance*, int, SValue*) { ex_input::Assign(result, Val(s_fullscreen ? 1 : 0)); }
void FakeDisplayX(SValue* result, CInstance*, CInstance*, int, SValue*) { ex_input::Assign(result, Val(40)); }
void FakeDisplayY(SValue* result, CInstance*, CInstance*, int, SValue*) { ex_input::Assign(result, Val(30)); }

TEST(VirtualJoystick, RegionEdgesKnobClampModesAndScaling) {
  Pointer p;
  p.Press(2, 200, 150);    // the region's far corner
  p.Hold(3, 300, 150);     // 100 px right: the knob stops at _width
  p.Release(4, 300, 150);
  p.Press(5, 201, 10);     // just outside
  p.Press(6, 50, 50);      // press and release in one step
  p.Release(6, 50, 50);
  p.Press(7, 60, 60);      // keyboard mode
  p.Press(8, 60, 60);      // gamepad mode
  p.Press(9, 60, 60);      // touch mode in full screen
  std::optional<Replaced> fullscreen, dx, dy;
  GameRun run;
  StartWindowed(run);
  GameRun::Options o;
  o.arguments = PlaybackArguments(run, p.keys);
  o.steps = 9;
  o.after_step = [&](int32_t step) {
    CInstance* j = First(kJoystickObject);
    if (step == 1) {
      StartInputs(2);
      Script(code::ex_input_virtual_joystick_create, {S("up"), S("down"), S("left"), S("right"), N(kKnob), N(kBase)});
      j = First(kJoystickObject);
      ASSERT_NE(j, nullptr);
      SetVar(j, iv::_width, 32);
      EXPECT_EQ(Number(code::ex_input_virtual_joystick_set_region, {N(kJoystickObject), N(0), N(0), N(200), N(150)}), 1);
      // The scale applies in full screen only.
      EXPECT_EQ(Number(code::ex_input_virtual_joystick_set_display_scale, {N(j->id), N(2)}), 1);
      return;
    }
    ASSERT_NE(j, nullptr);
    switch (step) {
      case 2:
        EXPECT_EQ(Var(j, iv::_is_pressed), 1);
        EXPECT_EQ(Var(j, iv::_xstart), 200);
        EXPECT_EQ(Var(j, iv::_ystart), 150);
        break;
      case 3:
        EXPECT_EQ(Var(j, iv::_distance), 32) << "lowered by the draw";
        vdl_Object_obj_ex_input_joystick_Step_0(j, j);
        EXPECT_EQ(Var(j, iv::_distance), 100) << "the step measures the drag again";
        EXPECT_NEAR(Var(j, iv::_rel_distance), 0, 1e-3);
        break;
      case 5:
        EXPECT_EQ(Var(j, iv::_is_pressed), 0) << "a press outside the region";
        EXPECT_EQ(Var(j, iv::_xstart), 200);
        break;
      case 6:
        EXPECT_EQ(Var(j, iv::_is_pressed), 0);
        EXPECT_EQ(Var(j, iv::_xstart), 50) << "held for the step";
        for (int32_t slot : {iv::_direction, iv::_distance, iv::_rel_distance}) EXPECT_EQ(Var(j, slot), -1);
        Script(code::ex_input_set_mode, {N(0)});
        break;
      case 7:
      case 8:
        EXPECT_EQ(Var(j, iv::_is_pressed), 0) << "mode " << step - 7;
        EXPECT_EQ(Var(j, iv::_xstart), 50);
        Script(code::ex_input_set_mode, {N(step == 7 ? 1 : 2)});
        if (step == 8) {
          fullscreen.emplace("window_get_fullscreen", &FakeFullscreen);
          dx.emplace("display_mouse_get_x", &FakeDisplayX);
          dy.emplace("display_mouse_get_y", &FakeDisplayY);
          s_fullscreen = true;
        }
        break;
      case 9:
        EXPECT_EQ(Var(j, iv::_is_pressed), 1);
        EXPECT_EQ(Var(j, iv::_xstart), 80) << "the display position, scaled";
        EXPECT_EQ(Var(j, iv::_ystart), 60);
        fullscreen.reset();
        dx.reset();
        dy.reset();
        break;
    }
  };
  EXPECT_EQ(run.Run(o), 0);
  s_fullscreen = false;
}

TEST(VirtualJoystick, ScriptsCreateConfigureAndEnd) {
  GameRun run;
  GameRun::Options o;
  o.after_step = [&](int32_t) {
    StartInputs(2);
    Script(code::ex_input_set_debug_mode, {N(1)});
    DebugLines debug;
    // A missing third name: -1 and no joystick left behind.
    EXPECT_EQ(Number(code::ex_input_virtual_joystick_create,
                     {S("up"), S("down"), S("nowhere"), S("right"), N(kKnob), N(kBase)}), -1);
    EXPECT_TRUE(GameRun::Instances(kJoystickObject).empty());
    EXPECT_TRUE(debug.lines().empty());
    const double a = Number(code::ex_input_virtual_joystick_create,
                            {S("up"), S("down"), S("left"), S("right"), N(kKnob), N(kBase)});
    const double b = Number(code::ex_input_virtual_joystick_create,
                            {S("left"), S("right"), S("up"), S("down"), N(kKnob), N(kBase)});
    EXPECT_EQ(debug.Text(), (std::vector<std::string>{"exInput: Created virtual joystick",
                                                      "exInput: Created virtual joystick"}));
    std::vector<CInstance*> both = GameRun::Instances(kJoystickObject);
    ASSERT_EQ(both.size(), 2u);
    CInstance* first = both[0]->id == a ? both[0] : both[1];
    CInstance* second = both[0]->id == b ? both[0] : both[1];
    EXPECT_EQ(Var(second, iv::_keycode_up), kLeft);
    // Region and scale write the first joystick of the object only.
    EXPECT_EQ(Number(code::ex_input_virtual_joystick_set_region, {N(kJoystickObject), N(1), N(2), N(3), N(4)}), 1);
    EXPECT_EQ(Number(code::ex_input_virtual_joystick_set_display_scale, {N(kJoystickObject), N(5)}), 1);
    const int changed = Var(first, iv::_region_x) == 1 ? 1 : (Var(second, iv::_region_x) == 1 ? 2 : 0);
    ASSERT_NE(changed, 0);
    CInstance* other = changed == 1 ? second : first;
    EXPECT_EQ(Var(other, iv::_region_x), 0);
    EXPECT_EQ(Var(other, iv::_display_scale), 1);
    EXPECT_EQ(Number(code::ex_input_virtual_joystick_set_region, {N(-4), N(1), N(2), N(3), N(4)}), 0);
    // Alpha and visibility write every one.
    Script(code::ex_input_virtual_joystick_set_alpha, {N(kJoystickObject), N(0.25)});
    Script(code::ex_input_virtual_joystick_set_visibility, {N(kJoystickObject), N(0)});
    for (CInstance* j : both) {
      EXPECT_EQ(Var(j, iv::_alpha), 0.25);
      EXPECT_EQ(Var(j, iv::_visible), 0);
    }
    // set_keycodes stops at the first missing name, the earlier ones written.
    EXPECT_EQ(Number(code::ex_input_virtual_joystick_set_keycodes,
                     {N(second->id), S("right"), S("left"), S("nowhere"), S("up")}), -1);
    EXPECT_EQ(Var(second, iv::_keycode_up), kRight);
    EXPECT_EQ(Var(second, iv::_keycode_down), kLeft);
    EXPECT_EQ(Var(second, iv::_keycode_left), kUp);
    EXPECT_EQ(Number(code::ex_input_virtual_joystick_set_keycodes,
                     {N(second->id), S("down"), S("up"), S("right"), S("left")}), 0);
    EXPECT_EQ(Var(second, iv::_keycode_right), kLeft);
    debug.Clear();
    EXPECT_EQ(Number(code::ex_input_virtual_joystick_destroy, {N(kJoystickObject)}), 0);
    EXPECT_EQ(debug.Text(), (std::vector<std::string>{"exInput: Destroyed virtual joystick",
                                                      "exInput: Destroyed virtual joystick"}));
    EXPECT_TRUE(GameRun::Instances(kJoystickObject).empty());
  };
  EXPECT_EQ(run.Run(o), 0);
}

// draw_set_alpha recorded, then passed on.
std::vector<double> s_alphas;
BuiltinFunction s_alphaOriginal = nullptr;
void RecordAlpha(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  s_alphas.push_back(ex_input::Num(&args[0]));
  s_alphaOriginal(result, self, other, argc, args);
}

// Handles count from 1.
const SVirtualKey& KeySlot(double handle) { return IO_VirtualKey_Table()[static_cast<int32_t>(handle) - 1]; }
int32_t KeysInUse() {
  int32_t n = 0;
  for (int32_t i = 0; i < IO_VirtualKey_Count(); ++i) n += IO_VirtualKey_Table()[i].flags != 0 ? 1 : 0;
  return n;
}
CInstance* ById(int32_t object, double id) {
  for (CInstance* i : GameRun::Instances(object))
    if (i->id == id) return i;
  return nullptr;
}

TEST(VirtualButton, TouchHoldsTheInputAndTheKeyEndsWithTheButton) {
  GameRun run;
  StartWindowed(run);
  GameRun::Options o;
  o.steps = 5;
  double button = -1;
  std::optional<Replaced> alpha;
  o.after_step = [&](int32_t step) {
    CInstance* b = ById(kButtonObject, button);
    switch (step) {
      case 1: {
        StartInputs(0);
        button = Number(code::ex_input_virtual_button_create, {S("jump"), N(kBase), N(10), N(20)});
        b = ById(kButtonObject, button);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Var(b, iv::_keycode), kJump);
        EXPECT_EQ(b->image_speed, 0);
        const SVirtualKey& key = KeySlot(Var(b, iv::_vkey));
        EXPECT_NE(key.flags, 0);
        EXPECT_EQ(key.left, 10);
        EXPECT_EQ(key.top, 20);
        EXPECT_EQ(key.right, 10 + SpriteSize("sprite_get_width", kBase));
        EXPECT_EQ(key.bottom, 20 + SpriteSize("sprite_get_height", kBase));
        EXPECT_EQ(key.key, kJump);
        // A name never created: -1 and no second button.
        EXPECT_EQ(Number(code::ex_input_virtual_button_create, {S("nowhere"), N(kBase), N(0), N(0)}), -1);
        EXPECT_EQ(GameRun::Instances(kButtonObject).size(), 1u);
        EXPECT_EQ(KeysInUse(), 1);
        Script(code::ex_input_virtual_button_set_alpha, {N(button), N(0.5)});
        // The window's left button goes down inside the rectangle.
        IO_MouseMove(12, 22);
        IO_MouseDown(1, 12, 22);
        int32_t id = -1;
        ASSERT_TRUE(Function_ResolveName("draw_set_alpha", &id));
        ASSERT_TRUE(Function_GetImplementation(id, &s_alphaOriginal));
        break;
      }
      case 2:
        // The runner's virtual key reports a press in the touch's first
        // step and holds the key from the second.
        EXPECT_EQ(Number(code::ex_input_check_pressed, {S("jump")}), 1);
        alpha.emplace("draw_set_alpha", &RecordAlpha);
        s_alphas.clear();
        break;
      case 3:
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Number(code::ex_input_check, {S("jump")}), 1) << "the touch holds the bound input";
        EXPECT_EQ(b->image_index, 1);
        // The controller's own GUI drawing comes first; the button's two
        // calls are the last.
        ASSERT_GE(s_alphas.size(), 2u);
        EXPECT_EQ(std::vector<double>(s_alphas.end() - 2, s_alphas.end()), (std::vector<double>{0.5, 1}))
            << "drawn at its alpha, then the alpha put back";
        alpha.reset();
        IO_MouseUp(1, 12, 22);
        break;
      case 4: {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Number(code::ex_input_check, {S("jump")}), 0);
        EXPECT_EQ(b->image_index, 0);
        // Ended by the script, by instance_destroy and by the room: each
        // key is deleted, the others' stay.
        const double second = Number(code::ex_input_virtual_button_create, {S("jump"), N(kBase), N(100), N(20)});
        const double third = Number(code::ex_input_virtual_button_create, {S("jump"), N(kBase), N(200), N(20)});
        const double firstKey = Var(b, iv::_vkey);
        CInstance* c = ById(kButtonObject, second);
        ASSERT_NE(c, nullptr);
        const double secondKey = Var(c, iv::_vkey);
        EXPECT_EQ(KeysInUse(), 3);
        EXPECT_EQ(Number(code::ex_input_virtual_button_destroy, {N(button)}), 0);
        EXPECT_EQ(KeySlot(firstKey).flags, 0);
        EXPECT_NE(KeySlot(secondKey).flags, 0);
        EXPECT_EQ(KeysInUse(), 2);
        Direct_InstanceDestroy(c, c, 0, nullptr);
        EXPECT_EQ(KeySlot(secondKey).flags, 0) << "instance_destroy deletes the key";
        EXPECT_EQ(KeysInUse(), 1);
        EXPECT_NE(ById(kButtonObject, third), nullptr);
        ex_input::FnNamed({Self(), Self()}, "room_restart", {});
        break;
      }
      case 5:
        EXPECT_TRUE(GameRun::Instances(kButtonObject).empty());
        EXPECT_EQ(KeysInUse(), 0) << "no key outlives its room";
        break;
    }
  };
  EXPECT_EQ(run.Run(o), 0);
}

TEST(VirtualButton, TheRealKeyShowsTheButtonDown) {
  Keys keys;
  keys.Hold(2, kJump, true);
  keys.At(3);
  GameRun run;
  GameRun::Options o;
  o.arguments = PlaybackArguments(run, keys);
  o.steps = 3;
  double button = -1;
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      StartInputs(2);
      button = Number(code::ex_input_virtual_button_create, {S("jump"), N(kBase), N(10), N(20)});
      return;
    }
    CInstance* b = ById(kButtonObject, button);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->image_index, step == 2 ? 1 : 0) << step;
  };
  EXPECT_EQ(run.Run(o), 0);
}

// os_type and the device information as a console or phone would answer.
double s_osType = 0;
bool FakeOsType(CInstance*, int32_t, SValue* out) {
  ex_input::Assign(out, Val(s_osType));
  return true;
}

TEST(InputIcons, StoredPerDeviceAndChosenByPlatformAndMode) {
  GameRun run;
  GameRun::Options o;
  o.after_step = [&](int32_t) {
    FreshManager();
    EXPECT_EQ(Number(code::ex_input_get_icon, {S("jump")}), -1) << "no table yet";
    EXPECT_EQ(Number(code::ex_input_set_icons, {S("jump"), N(10), N(11)}), -1);
    StartInputs(0);
    EXPECT_EQ(Number(code::ex_input_set_icons, {S("nowhere"), N(10), N(11)}), -1);
    // Keyboard and gamepad icons only: the gamepad's fills keys 1 to 5.
    EXPECT_EQ(Number(code::ex_input_set_icons, {S("jump"), N(10), N(11)}), 1);
    constexpr int32_t kJumpRow = 4;  // the fifth input made
    const Val first = TableCell(3, kJumpRow);
    for (int key = 0; key < 6; ++key)
      EXPECT_EQ(ex_input::Num(ex_input::Fn({Self(), Self()}, game::fn::ds_map_find_value, {first, Val(key)})),
                key == 0 ? 10 : 11)
          << key;
    // All seven: keys 2 to 5 from argument3 to argument6. The old map was
    // given back first, so the new one takes its freed index.
    EXPECT_EQ(Number(code::ex_input_set_icons, {S("jump"), N(10), N(11), N(12), N(13), N(14), N(15)}), 1);
    EXPECT_EQ(ex_input::Num(TableCell(3, kJumpRow)), ex_input::Num(first));
    const Val probe = ex_input::FnNamed({Self(), Self()}, "ds_map_create", {});
    EXPECT_EQ(ex_input::Num(probe), ex_input::Num(first) + 1) << "no map left behind";
    ex_input::Fn({Self(), Self()}, game::fn::ds_map_destroy, {probe});

    const int32_t osType = Variable_BuiltIn_Find("os_type");
    ASSERT_GE(osType, 0);
    const BuiltinVariableGetter original = g_BuiltinVariables[osType].getter;
    g_BuiltinVariables[osType].getter = &FakeOsType;
    std::optional<Replaced> info;
    info.emplace("os_get_info", &FakeDeviceInfo);
    struct Case {
      double os;
      const char* device;
      double mode, icon;
    } cases[] = {
        {0, "pixel", 0, 10},  {0, "pixel", 2, 10},  {0, "pixel", 1, 11}, {0, "pixel", 3, -1},
        {14, "pixel", 3, 12}, {2, "pixel", 0, 12},  {16, "pixel", 1, 12}, {12, "pixel", 0, 12},
        {17, "pixel", 0, 13}, {15, "pixel", 3, 13}, {4, "ouya", 0, 14},  {4, "pixel", 1, 15},
    };
    for (const Case& c : cases) {
      s_osType = c.os;
      FakeDevice = c.device;
      Script(code::ex_input_set_mode, {N(c.mode)});
      EXPECT_EQ(Number(code::ex_input_get_icon, {S("jump")}), c.icon) << "os " << c.os << " mode " << c.mode;
    }
    info.reset();
    g_BuiltinVariables[osType].getter = original;
  };
  EXPECT_EQ(run.Run(o), 0);
}

TEST(PointerScripts, ClicksReleasesHoverAndWheelWithAnInstanceBox) {
  Pointer p;
  p.Press(2, 50, 40);
  p.Release(3, 50, 40);
  p.At(4, 50, 40);
  p.keys.At(4).wheelUp[0] = 1;
  GameRun run;
  StartWindowed(run);
  GameRun::Options o;
  o.arguments = PlaybackArguments(run, p.keys);
  o.steps = 4;
  CInstance* box = nullptr;
  double id = -1;
  auto n = [](int32_t c, std::initializer_list<Val> args) { return Number(c, args); };
  o.after_step = [&](int32_t step) {
    CInstance* self = Self();
    const double mx = game::BuiltinReal(self, game::bv::mouse_x);
    const double my = game::BuiltinReal(self, game::bv::mouse_y);
    if (step == 1) {
      StartInputs(0);
      id = Direct_InstanceCreate(0, 0, kJoystickObject);
      return;
    }
    box = ById(kJoystickObject, id);
    ASSERT_NE(box, nullptr);
    // The box's right and bottom edges on the pointer.
    game::WriteBuiltin(box, game::bv::sprite_index, ARRAY_INDEX_WHOLE, kBase);
    const double right = game::BuiltinReal(box, game::bv::bbox_right);
    const double bottom = game::BuiltinReal(box, game::bv::bbox_bottom);
    game::WriteBuiltin(box, game::bv::x, ARRAY_INDEX_WHOLE, game::BuiltinReal(box, game::bv::x) + mx - right);
    game::WriteBuiltin(box, game::bv::y, ARRAY_INDEX_WHOLE, game::BuiltinReal(box, game::bv::y) + my - bottom);
    ASSERT_EQ(game::BuiltinReal(box, game::bv::bbox_right), mx);
    ASSERT_EQ(game::BuiltinReal(box, game::bv::bbox_bottom), my);
    EXPECT_EQ(n(code::ex_input_mouse_get_x, {}), mx);
    EXPECT_EQ(n(code::ex_input_mouse_get_y, {}), my);
    const Val noone(-4.0);
    if (step == 2) {
      EXPECT_EQ(n(code::ex_input_mouse_click, {}), 1);
      EXPECT_EQ(n(code::ex_input_mouse_click, {N(1), N(id)}), 1) << "the right and bottom edges are inside";
      EXPECT_EQ(n(code::ex_input_mouse_click, {N(1), N(kJoystickObject)}), 1) << "by object";
      EXPECT_EQ(n(code::ex_input_mouse_click, {N(1), noone}), 0) << "an explicit noone is no instance";
      EXPECT_EQ(n(code::ex_input_mouse_click, {N(2)}), 0) << "another button";
      EXPECT_EQ(n(code::ex_input_mouse_release, {}), 0);
      EXPECT_EQ(n(code::ex_input_mouse_over, {N(id)}), 1);
      EXPECT_EQ(n(code::ex_input_mouse_over, {noone}), 0);
      // One pixel off to the left and up: outside.
      for (int32_t position : {game::bv::x, game::bv::y}) {
        const double was = game::BuiltinReal(box, position);
        game::WriteBuiltin(box, position, ARRAY_INDEX_WHOLE, was - 1);
        EXPECT_EQ(n(code::ex_input_mouse_click, {N(1), N(id)}), 0);
        EXPECT_EQ(n(code::ex_input_mouse_over, {N(id)}), 0);
        game::WriteBuiltin(box, position, ARRAY_INDEX_WHOLE, was);
      }
      // Touch switched off: no clicks and no wheel; hover still answers.
      Script(code::ex_input_set_touch_enabled, {N(0)});
      EXPECT_EQ(n(code::ex_input_mouse_click, {}), 0);
      EXPECT_EQ(n(code::ex_input_mouse_click, {N(1), N(id)}), 0);
      EXPECT_EQ(n(code::ex_input_mouse_over, {N(id)}), 1);
      Script(code::ex_input_set_touch_enabled, {N(1)});
    } else if (step == 3) {
      EXPECT_EQ(n(code::ex_input_mouse_click, {}), 0);
      EXPECT_EQ(n(code::ex_input_mouse_release, {}), 1);
      EXPECT_EQ(n(code::ex_input_mouse_release, {N(1), N(id)}), 1);
      EXPECT_EQ(n(code::ex_input_mouse_release, {N(1), noone}), 0);
    } else if (step == 4) {
      EXPECT_EQ(n(code::ex_input_mouse_wheel, {N(1)}), 1);
      EXPECT_EQ(n(code::ex_input_mouse_wheel, {N(1), N(id)}), 1);
      EXPECT_EQ(n(code::ex_input_mouse_wheel, {N(0)}), 0);
      EXPECT_EQ(n(code::ex_input_mouse_wheel, {N(2)}), 0);
      EXPECT_EQ(n(code::ex_input_mouse_wheel, {N(1), noone}), 0);
      Script(code::ex_input_set_touch_enabled, {N(0)});
      EXPECT_EQ(n(code::ex_input_mouse_wheel, {N(1)}), 0);
      // Hide and show set the window's cursor to none and to the default.
      Script(code::ex_input_mouse_hide, {});
      EXPECT_EQ(ex_input::Num(ex_input::FnNamed({self, self}, "window_get_cursor", {})), -1);
      Script(code::ex_input_mouse_show, {});
      EXPECT_EQ(ex_input::Num(ex_input::FnNamed({self, self}, "window_get_cursor", {})), 0);
    }
  };
  EXPECT_EQ(run.Run(o), 0);
}

// The window as the player sees it after a step: the back buffer holding
// the step's frame with the GUI pass on top, as words 0xAARRGGBB, top row
// first.
test_support::Pixels Screen(int32_t* w, int32_t* h) {
  *w = *h = 0;
  gfx::Device* device = Graphics_Device();
  if (device == nullptr) return {};
  Graphics_Flush();
  device->GetBackBufferSize(w, h);
  test_support::Pixels out(size_t(*w) * size_t(*h));
  if (!device->ReadBackBuffer(0, 0, *w, *h, out.data())) out.clear();
  return out;
}

// A sprite frame drawn at a place with a draw alpha.
struct SpriteAt {
  int32_t sprite, frame;
  double x, y, alpha;
};

// What the sprites, drawn in turn at their alphas, leave on a w x h
// picture of one colour (0xRRGGBB): the screen the controls should give.
test_support::Pixels Expected(int32_t w, int32_t h, uint32_t background, const std::vector<SpriteAt>& sprites) {
  CInstance* self = Self();
  const double engine = double(((background >> 16) & 0xFF) | (background & 0xFF00) | ((background & 0xFF) << 16));
  return test_support::SurfacePicture(self, w, h, [&] {
    ex_input::FnNamed({self, self}, "draw_clear_alpha", {Val(engine), Val(1.0)});
    for (const SpriteAt& s : sprites) {
      ex_input::FnNamed({self, self}, "draw_set_alpha", {Val(s.alpha)});
      ex_input::FnNamed({self, self}, "draw_sprite", {Val(double(s.sprite)), Val(double(s.frame)), Val(s.x), Val(s.y)});
    }
    ex_input::FnNamed({self, self}, "draw_set_alpha", {Val(1.0)});
  });
}

// The pixels of the two pictures that differ by more than a rounding step.
int32_t Differing(const test_support::Pixels& a, const test_support::Pixels& b) {
  int32_t n = 0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) n += test_support::ColourDifference(a[k], b[k]) > 2;
  return n;
}

TEST(VirtualControlsDrawing, TheWindowShowsBaseKnobAndButtonAtTheirAlphas) {
  // The joystick's base, its knob and the button, each a sprite of its own
  // look (the star's frame 0 dark, frame 1 lit), their origins at the
  // top-left corner.
  constexpr int32_t kPad = game::spr::spr_hud_coin, kStick = game::spr::spr_hud_numbers;
  constexpr int32_t kButtonSprite = game::spr::spr_hud_star;
  Pointer p;
  p.Press(2, 40, 40);
  p.Hold(3, 70, 40);   // 30 px right; the knob stops 8 px out
  p.Release(4, 70, 40);
  p.keys.Hold(3, kJump, true);  // the real key: the button shows its frame 1
  GameRun run;
  StartWindowed(run);
  GameRun::Options o;
  o.arguments = PlaybackArguments(run, p.keys);
  o.steps = 4;
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      StartInputs(2);
      Script(code::ex_input_virtual_joystick_create,
             {S("up"), S("down"), S("left"), S("right"), N(kStick), N(kPad)});
      SetVar(First(kJoystickObject), iv::_width, 8);
      Script(code::ex_input_virtual_joystick_set_alpha, {N(kJoystickObject), N(0.75)});
      Script(code::ex_input_virtual_button_create, {S("jump"), N(kButtonSprite), N(80), N(10)});
      Script(code::ex_input_virtual_button_set_alpha, {N(kButtonObject), N(0.5)});
      return;
    }
    SCOPED_TRACE("step " + std::to_string(step));
    int32_t w = 0, h = 0;
    const test_support::Pixels screen = Screen(&w, &h);
    ASSERT_EQ(w, 416);
    ASSERT_EQ(h, 240);
    ASSERT_EQ(screen.size(), size_t(w) * size_t(h));
    // Nothing draws the room's surface with the controller taken out: the
    // window keeps one colour under the controls.
    const uint32_t background = test_support::PixelAt(screen, w, w - 1, h - 1);
    std::vector<SpriteAt> want;
    if (step == 2) want = {{kPad, 0, 40, 40, 0.75}, {kStick, 0, 40, 40, 0.75}};
    if (step == 3) want = {{kPad, 0, 40, 40, 0.75}, {kStick, 0, 48, 40, 0.75}};
    want.push_back({kButtonSprite, step == 3 ? 1 : 0, 80, 10, 0.5});  // the button, in every step
    const test_support::Pixels expected = Expected(w, h, background, want);
    EXPECT_EQ(Differing(screen, expected), 0);
    // The button is there to be seen: most of the star's pixels differ from
    // the colour under it.
    int32_t lit = 0;
    for (int32_t y = 10; y < 24; ++y)
      for (int32_t x = 80; x < 94; ++x) lit += test_support::PixelAt(screen, w, x, y) != background;
    EXPECT_GT(lit, 50);
    EXPECT_EQ(ex_input::Num(ex_input::FnNamed({Self(), Self()}, "draw_get_alpha", {})), 1);
  };
  EXPECT_EQ(run.Run(o), 0);
}

}  // namespace
}  // namespace virtual_controls_test
