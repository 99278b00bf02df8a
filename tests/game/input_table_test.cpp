// The named inputs in runs of the real image: creating, destroying and
// looking up rows, the checks of every mode over recorded keys and a virtual
// gamepad, the virtual joystick's directions, rebinding and the mode
// detection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/input_support.h"
#include "run/gamepad.h"
#include "support/virtual_pads.h"

namespace input_table_test {

namespace {

using namespace input_test;
using test_support::GameRun;
namespace code = game::code;

constexpr int32_t kKeyA = 65;
constexpr double kFace1 = 32769;  // the first face button (SDL's A)
constexpr int kPadA = 0;

// Runs the image for the steps, calling the body after each.
void RunSteps(int32_t steps, const std::function<void(int32_t)>& body, std::vector<std::string> arguments = {},
              GameRun* given = nullptr) {
  GameRun own;
  GameRun& run = given != nullptr ? *given : own;
  GameRun::Options o;
  o.steps = steps;
  o.arguments = std::move(arguments);
  o.after_step = body;
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_EQ(run.StepsRun(), steps);
}

TEST(InputTable, RowsAreCreatedInOrderAndRefusedForEmptyOrTakenNames) {
  RunSteps(1, [](int32_t) {
    FreshManager();
    Script(code::ex_input_set_debug_mode, {N(1)});
    DebugLines debug;
    EXPECT_EQ(Number(code::ex_input_create, {S("jump"), N(16), N(32769)}), 0);
    EXPECT_EQ(TableHeight(), 1);
    EXPECT_EQ(Number(code::ex_input_create, {S("up"), N(38), Unbound()}), 1);
    EXPECT_EQ(Number(code::ex_input_create, {S(""), N(1), N(2)}), -1);
    EXPECT_EQ(Number(code::ex_input_create, {S("jump"), N(1), N(2)}), -1);
    // The duplicate test searches every column: a name equal to a key.
    EXPECT_EQ(Number(code::ex_input_create, {N(38), N(1), N(2)}), -1);
    EXPECT_EQ(TableHeight(), 2);
    EXPECT_EQ(debug.Text(), (std::vector<std::string>{
                                "exInput: Created input \"jump\" (16,32769)",
                                "exInput: Created input \"up\" (38,__ex_INPUT_UNDEFINED__)",
                                "exInput: Error, input name cannot be empty",
                                "exInput: Error, input name \"jump\" already exists",
                                "exInput: Error, input name \"38\" already exists",
                            }));
    EXPECT_TRUE(ex_input::IsText(TableCell(0, 1), "up"));
    EXPECT_EQ(ex_input::Num(TableCell(3, 1)), -1);
    EXPECT_TRUE(ex_input::IsUnbound(TableCell(2, 1)));

    // Look-up: by name, and a key code finds its input's row.
    EXPECT_EQ(Number(code::ex_input_exists, {S("jump")}), 1);
    EXPECT_EQ(Number(code::ex_input_exists, {S("run")}), 0);
    EXPECT_EQ(Number(code::ex_input_exists, {N(38)}), 1);
    for (int32_t c : {code::ex_input_check, code::ex_input_check_pressed, code::ex_input_check_released})
      EXPECT_EQ(Number(c, {S("run")}), -1) << c;

    // Messages only while the debug switch is on.
    Script(code::ex_input_set_debug_mode, {N(0)});
    debug.Clear();
    EXPECT_EQ(Number(code::ex_input_create, {S(""), N(1), N(2)}), -1);
    EXPECT_TRUE(debug.lines().empty());
  });
}

TEST(InputTable, DestroyingMovesTheLaterRowsUpAndNeverLeavesNoRow) {
  RunSteps(1, [](int32_t) {
    FreshManager();
    for (const char* name : {"a", "b", "c"}) Script(code::ex_input_create, {S(name), N(1), N(2)});
    EXPECT_EQ(Number(code::ex_input_destroy, {S("a")}), 1);
    EXPECT_EQ(TableHeight(), 2);
    EXPECT_TRUE(ex_input::IsText(TableCell(0, 0), "b"));
    EXPECT_TRUE(ex_input::IsText(TableCell(0, 1), "c"));
    EXPECT_EQ(Number(code::ex_input_destroy, {S("a")}), -1);
    EXPECT_EQ(Number(code::ex_input_destroy, {S("c")}), 1);
    EXPECT_EQ(Number(code::ex_input_destroy, {S("b")}), 1);
    // The only row: one row of empty strings stays.
    EXPECT_EQ(TableHeight(), 1);
    for (int32_t x = 0; x < 4; ++x) EXPECT_TRUE(ex_input::IsText(TableCell(x, 0), "")) << x;
    EXPECT_EQ(Number(code::ex_input_create, {S("d"), N(1), N(2)}), 1);

    // Both copy methods of the row delete give the same grid.
    for (double method : {0.0, 1.0}) {
      FreshManager();
      for (const char* name : {"a", "b", "c", "e"}) Script(code::ex_input_create, {S(name), N(1), N(2)});
      const Val table = ex_input::Manager(game::iv::_ex_input_data);
      EXPECT_EQ(Number(code::ex_input_ds_grid_delete_y, {table, N(1), N(method)}), 1);
      std::string names;
      for (int32_t y = 0; y < TableHeight(); ++y) names += ex_input::Text({Self(), Self()}, TableCell(0, y));
      EXPECT_EQ(names, "ace") << method;
    }
  });
}

TEST(InputTable, ReassigningRewritesTheBindingsAndUnbindsWhatIsNotPassed) {
  RunSteps(1, [](int32_t) {
    FreshManager();
    Script(code::ex_input_create, {S("jump"), N(16), N(32769)});
    Script(code::ex_input_set_debug_mode, {N(1)});
    DebugLines debug;
    EXPECT_EQ(Number(code::ex_input_reassign, {S("jump"), N(90), N(32770)}), 1);
    EXPECT_EQ(debug.Text(), std::vector<std::string>{
                                "exInput: Reassigned input jump to keyboard key: 90, gamepad button: 32770"});
    EXPECT_EQ(Number(code::ex_input_reassign, {S("jump"), N(90)}), 1);
    EXPECT_EQ(ex_input::Num(TableCell(1, 0)), 90);
    EXPECT_TRUE(ex_input::IsUnbound(TableCell(2, 0)));
    EXPECT_EQ(Number(code::ex_input_reassign, {S("jump")}), 1);
    EXPECT_TRUE(ex_input::IsUnbound(TableCell(1, 0)));
    EXPECT_TRUE(ex_input::IsText(TableCell(0, 0), "jump"));
    EXPECT_EQ(Number(code::ex_input_reassign, {S("walk"), N(1), N(2)}), -1);
    EXPECT_EQ(TableHeight(), 1);
  });
}

// The checks of one step: (step, mode, input, device or -1 for none) ->
// held, pressed, released.
struct Expect {
  int32_t step;
  double mode;
  const char* input;
  double device;
  double held, pressed, released;
};

TEST(InputChecks, EachModeAnswersFromItsDeviceAndItsBinding) {
  if (!VirtualPads_OnlyOurs()) GTEST_SKIP() << "a joystick of this machine would take gamepad slot 0";
  std::unique_ptr<VirtualPad> pad(VirtualPad::Controller());
  ASSERT_TRUE(pad->attached());
  // Key A and the pad's A go down in step 2, stay in step 3 and come up in
  // step 4. A playback leaves the gamepads alone: each step polls the pad
  // here, before the checks, as the input stage does in a live run.
  Keys keys;
  keys.At(1);
  keys.Hold(2, kKeyA, true);
  keys.Hold(3, kKeyA);
  keys.Release(4, kKeyA);
  keys.At(6);
  const Expect table[] = {
      // keyboard: the key; the device does not matter
      {2, 0, "k", -1, 1, 1, 0}, {3, 0, "k", 1, 1, 0, 0}, {4, 0, "k", -1, 0, 0, 1},
      {2, 0, "none", -1, -1, -1, -1}, {2, 0, "mark", -1, 0, 0, 0},
      // gamepad: the button of device 0 unless another is named
      {2, 1, "k", -1, 1, 1, 0}, {3, 1, "k", 0, 1, 0, 0}, {4, 1, "k", -1, 0, 0, 1},
      {2, 1, "k", 1, 0, 0, 0}, {4, 1, "k", 1, 0, 0, 0},
      {2, 1, "none", -1, -1, -1, -1}, {2, 1, "mark", -1, 0, 0, 0},
      // touch without a joystick: pressed still answers from the key
      {2, 2, "k", -1, -1, 1, -1}, {3, 2, "k", -1, -1, 0, -1}, {2, 2, "none", -1, -1, -1, -1},
      // a mode that is none of the three
      {2, 5, "k", -1, 0, 0, 0},
  };
  GameRun run;
  RunSteps(
      6,
      [&](int32_t step) {
        if (step == 1) {
          FreshManager();
          Script(code::ex_input_create, {S("k"), N(kKeyA), N(kFace1)});
          Script(code::ex_input_create, {S("none"), N(-1), N(-1)});
          Script(code::ex_input_create, {S("mark"), Unbound(), Unbound()});
        }
        if (step == 2 || step == 4) pad->Button(kPadA, step == 2);
        Gamepad_Update();
        for (const Expect& e : table) {
          if (e.step != step) continue;
          SCOPED_TRACE("step " + std::to_string(step) + " mode " + std::to_string(e.mode) + " " + e.input +
                       " device " + std::to_string(e.device));
          Script(code::ex_input_set_mode, {N(e.mode)});
          auto ask = [&](int32_t c) {
            return e.device < 0 ? Number(c, {S(e.input)}) : Number(c, {S(e.input), N(e.device)});
          };
          EXPECT_EQ(ask(code::ex_input_check), e.held);
          EXPECT_EQ(ask(code::ex_input_check_pressed), e.pressed);
          EXPECT_EQ(ask(code::ex_input_check_released), e.released);
        }
        // Any input of the mode.
        const struct {
          int32_t step;
          double mode, device, any;
        } anyTable[] = {{2, 0, -1, 1}, {4, 0, -1, 0}, {2, 1, -1, 1}, {2, 1, 1, 0}, {4, 1, 0, 0}, {2, 2, -1, -1}};
        for (const auto& a : anyTable) {
          if (a.step != step) continue;
          Script(code::ex_input_set_mode, {N(a.mode)});
          const double any = a.device < 0 ? Number(code::ex_input_check_any, {})
                                          : Number(code::ex_input_check_any, {N(a.device)});
          EXPECT_EQ(any, a.any) << "step " << step << " mode " << a.mode << " device " << a.device;
        }
        if (step == 6) pad->Detach();
      },
      PlaybackArguments(run, keys), &run);
}

CInstance* MakeJoystick() {
  Script(code::ex_input_set_mode, {N(2)});
  ex_input::FnNamed({Self(), Self()}, "instance_create",
                    {N(0), N(0), N(game::obj::obj_ex_input_joystick)});
  const std::vector<CInstance*> found = GameRun::Instances(game::obj::obj_ex_input_joystick);
  if (found.empty()) return nullptr;
  CInstance* stick = found.back();
  const struct {
    int32_t slot;
    double key;
  } codes[] = {{game::iv::_keycode_left, 37}, {game::iv::_keycode_right, 39},
               {game::iv::_keycode_up, 38}, {game::iv::_keycode_down, 40}};
  for (const auto& c : codes) ex_input::Assign(stick->GetSlot(c.slot), N(c.key));
  return stick;
}

TEST(InputChecks, TheJoystickDirectionsHaveUnequalRangesAndDriveTheTouchChecks) {
  RunSteps(1, [](int32_t) {
    FreshManager();
    CInstance* stick = MakeJoystick();
    ASSERT_NE(stick, nullptr);
    const struct {
      double angle, direction;
    } directions[] = {{0, 2},   {30, 2},  {330, 2}, {45, 3},  {90, 3},   {135, 3}, {180, 1},
                      {215, 4}, {270, 4}, {300, 4}, {315, -1}, {-1, -1}, {214, 1}, {136, 1}};
    const Val target(game::obj::obj_ex_input_joystick);
    for (const auto& d : directions) {
      ex_input::Assign(stick->GetSlot(game::iv::_rel_distance), N(d.angle));
      EXPECT_EQ(Number(code::ex_input_virtual_joystick_get_direction, {target}), d.direction) << d.angle;
    }

    // Touch: the input bound to the left key is held while the stick points
    // left, and "released" while it points anywhere else or nowhere.
    Script(code::ex_input_create, {S("left"), N(37), N(32783)});
    Script(code::ex_input_create, {S("up"), N(38), N(32781)});
    Script(code::ex_input_create, {S("other"), N(65), N(32769)});
    const struct {
      double angle;
      const char* input;
      double held, released, any;
    } touch[] = {{180, "left", 1, 0, 1}, {0, "left", 0, 1, 1},  {-1, "left", 0, 1, 0},
                 {90, "up", 1, 0, 1},    {90, "other", 0, 0, 1}, {-1, "other", 0, 0, 0}};
    for (const auto& t : touch) {
      ex_input::Assign(stick->GetSlot(game::iv::_rel_distance), N(t.angle));
      EXPECT_EQ(Number(code::ex_input_check, {S(t.input)}), t.held) << t.input << " " << t.angle;
      EXPECT_EQ(Number(code::ex_input_check_released, {S(t.input)}), t.released) << t.input << " " << t.angle;
      EXPECT_EQ(Number(code::ex_input_check_any, {}), t.any) << t.angle;
    }
    // With touch switched off the touch mode answers nothing.
    Script(code::ex_input_set_touch_enabled, {N(0)});
    ex_input::Assign(stick->GetSlot(game::iv::_rel_distance), N(180));
    EXPECT_EQ(Number(code::ex_input_check, {S("left")}), 0);
    EXPECT_EQ(Number(code::ex_input_clear, {}), 1);
  });
}

TEST(InputModes, AutodetectTestsKeyboardGamepadThenTouchAndTheLastWins) {
  if (!VirtualPads_OnlyOurs()) GTEST_SKIP() << "a joystick of this machine would take gamepad slot 0";
  std::unique_ptr<VirtualPad> pad(VirtualPad::Controller());
  ASSERT_TRUE(pad->attached());
  Keys keys;
  keys.At(1);
  // Step 2: a key, the pad's button and the mouse at once. Step 3: the key
  // alone. Step 4: the mouse alone, with touch switched off.
  keys.Hold(2, kKeyA, true);
  keys.HoldMouse(2);
  keys.Hold(3, kKeyA);
  keys.HoldMouse(4);
  keys.At(5);
  GameRun run;
  RunSteps(
      5,
      [&](int32_t step) {
        if (step == 1) FreshManager();
        pad->Button(kPadA, step == 2);
        Gamepad_Update();
        if (step == 2) {
          // The controller's Begin Step followed the pad already.
          Script(code::ex_input_set_mode, {N(0)});
          Script(code::ex_input_set_debug_mode, {N(1)});
          DebugLines debug;
          EXPECT_EQ(Number(code::ex_input_set_mode_autodetect, {}), 0);
          EXPECT_EQ(Number(code::ex_input_get_mode, {}), 2);
          EXPECT_EQ(debug.Text(), (std::vector<std::string>{"exInput: Input mode changed to gamepad",
                                                            "exInput: Input mode changed to touch"}));
        }
        if (step == 3) {
          Script(code::ex_input_set_mode_autodetect, {});
          EXPECT_EQ(Number(code::ex_input_get_mode, {}), 0);
          Script(code::ex_input_set_touch_enabled, {N(0)});
        }
        if (step == 4) {
          Script(code::ex_input_set_mode, {N(5)});
          Script(code::ex_input_set_mode_autodetect, {});
          EXPECT_EQ(Number(code::ex_input_get_mode, {}), 5) << "no key, no button, touch off";
        }
        if (step == 5) pad->Detach();
      },
      PlaybackArguments(run, keys), &run);
}

TEST(InputManager, StartsOnceAndItsSwitchesHoldAnyValue) {
  RunSteps(1, [](int32_t) {
    if (Manager() == nullptr) {
      EXPECT_EQ(Script(code::ex_input_get_mode, {}).get()->kind, VALUE_UNDEFINED);
      EXPECT_EQ(Number(code::ex_input_set_mode, {N(1)}), 0);
      EXPECT_EQ(Number(code::ex_input_initialize, {}), 1);
    }
    ASSERT_EQ(GameRun::Instances(game::obj::obj_ex_input).size(), 1u);
    FreshManager();
    DebugLines debug;
    EXPECT_EQ(Number(code::ex_input_initialize, {}), 0);
    EXPECT_TRUE(debug.lines().empty());
    Script(code::ex_input_set_debug_mode, {N(1)});
    EXPECT_EQ(Number(code::ex_input_initialize, {}), 0);
    EXPECT_EQ(debug.Text(), std::vector<std::string>{"exInput: Warning, Input system is already initialized"});
    EXPECT_EQ(GameRun::Instances(game::obj::obj_ex_input).size(), 1u);

    const struct {
      int32_t get, set;
      double first;
    } switches[] = {{code::ex_input_get_mode, code::ex_input_set_mode, 0},
                    {code::ex_input_get_debug_mode, code::ex_input_set_debug_mode, 1},
                    {code::ex_input_get_touch_enabled, code::ex_input_set_touch_enabled, 1},
                    {code::ex_input_get_vibration_enabled, code::ex_input_set_vibration_enabled, 1}};
    for (const auto& s : switches) {
      EXPECT_EQ(Number(s.get, {}), s.first);
      EXPECT_EQ(Number(s.set, {N(5)}), 0);
      EXPECT_EQ(Number(s.get, {}), 5);
      Script(s.set, {S("on")});
      EXPECT_TRUE(ex_input::IsText(Script(s.get, {}), "on"));
    }
  });
}

}  // namespace
}  // namespace input_table_test
