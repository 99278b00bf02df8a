// The on-screen joystick and buttons, the input icons and the pointer
// scripts, in runs of the real image with the mouse and keys played from
// recordings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/variables.h"
#include "game/input_support.h"
#include "run/io_main.h"
#include "run/virtual_keys.h"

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
void StartInputs(double mode) {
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

// A built-in replaced for one run, put back at the end of the scope.
class Replaced {
 public:
  Replaced(const char* name, BuiltinFunction fake) {
    EXPECT_TRUE(Function_ResolveName(name, &id_));
    EXPECT_TRUE(Function_GetImplementation(id_, &original_));
    Function_Row(id_)->implementation = fake;
  }
  ~Replaced() { Function_Row(id_)->implementation = original_; }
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

}  // namespace
