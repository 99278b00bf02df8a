// The manager's vibration fades at a virtual gamepad's motors, the device
// scripts and the curve and trim scripts, in runs of the real image.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/timing.h"
#include "core/vm/vm_exec.h"
#include "game/input_support.h"
#include "run/game_step.h"
#include "run/main_loop.h"
#include "support/virtual_pads.h"

namespace input_manager_test {

namespace {

using namespace input_test;
using test_support::GameRun;
namespace code = game::code;

// The calls of a few built-ins, recorded by the step in which they were
// made (0 after the last step: the game's end), each then passed on.
struct Call {
  std::string name;
  int32_t step;
  std::vector<double> args;
};
// The recorders append here and the checks read it. SetUp empties it before a test's run, so the
// calls of an earlier test are not counted again.
std::vector<Call> s_calls;
// Run moves this on after each step's body, so it names the step about to run. During step 1 it is
// still 0, the same label as the game's end: a call made by step 1's body is listed with the end's
// calls.
int32_t s_step = 0;

// A built-in is a plain function pointer and carries no state of its own, so each K has its own
// pair of statics. Two built-ins recorded under one K would overwrite each other's name and
// original.
template <int K>
struct Recorded {
  static inline BuiltinFunction original = nullptr;
  static inline const char* name = nullptr;
  static void Run(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
    Call c{name, s_step, {}};
    for (int i = 0; i < argc; ++i) c.args.push_back(ex_input::Num(&args[i]));
    s_calls.push_back(c);
    original(result, self, other, argc, args);
  }
};

// A failed assertion leaves only this function: the test goes on and the built-in stays
// unrecorded.
template <int K>
void Record(const char* name) {
  int32_t id = -1;
  ASSERT_TRUE(Function_ResolveName(name, &id));
  Recorded<K>::name = name;
  // Read before the row is overwritten; the other way round the recorder would become its own
  // original and call itself without end.
  ASSERT_TRUE(Function_GetImplementation(id, &Recorded<K>::original));
  Function_Row(id)->implementation = &Recorded<K>::Run;
}

std::vector<Call> CallsOf(const std::string& name, int32_t step) {
  std::vector<Call> out;
  for (const Call& c : s_calls)
    if (c.name == name && c.step == step) out.push_back(c);
  return out;
}

class Vibration : public ::testing::Test {
 protected:
  // A skip returns before the pad exists; TearDown then resets a null pointer, which does nothing.
  // Otherwise the pad is attached before the run starts.
  void SetUp() override {
    if (!VirtualPads_OnlyOurs()) GTEST_SKIP() << "a joystick of this machine would take gamepad slot 0";
    pad.reset(VirtualPad::Controller());
    ASSERT_TRUE(pad->attached());
    s_calls.clear();
  }
  void TearDown() override { pad.reset(); }

  // Runs the steps; step 1 starts a manager in gamepad mode with the
  // vibration calls recorded, then the body.
  void Run(int32_t steps, const std::function<void(int32_t)>& body) {
    GameRun run;
    GameRun::Options o;
    o.steps = steps;
    o.after_step = [&](int32_t step) {
      if (step == 1) {
        FreshManager();
        Script(code::ex_input_set_mode, {N(1)});
        // Installed after the mode is set, so calls made during that set-up are not in the list.
        Record<0>("gamepad_set_vibration");
        Record<1>("gamepad_set_color");
      }
      // The body runs while the pad is still attached and the label still names this step. Only
      // then does the label move on, to step + 1 or, after the last step, to 0.
      body(step);
      s_step = step + 1;
      if (step == steps) {
        s_step = 0;
        pad->Detach();
      }
    };
    s_step = 0;
    EXPECT_EQ(run.Run(o), 0);
  }

  std::unique_ptr<VirtualPad> pad;
};

// The expected curve: 0 at t = 0, 1 at t = 1, flat at both ends. Smooth(0.25) = 0.0625 x 2.5 =
// 0.15625.
double Smooth(double t) { return t * t * (3 - 2 * t); }

// The start is made after step 1, so the fade's time is 0 in step 2 and reaches its length of 90
// in step 92. The run takes one step more because the motors get a step's values at the next
// step's poll.
TEST_F(Vibration, ASmoothstepFadeSendsItsStartThenFallsAndEndsWithTwoStops) {
  Run(93, [&](int32_t step) {
    if (step == 1) {
      EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_start, {N(1), N(1), N(90)}), 1);
    }
    if (step == 3) {
      // Step 2 sent 1 and 1; the pad's motors got them at this step's poll.
      EXPECT_EQ(pad->rumbleLow, 65535);
      EXPECT_EQ(pad->rumbleHigh, 65535);
    }
    if (step == 93) {
      EXPECT_EQ(pad->rumbleLow, 0);
      EXPECT_EQ(pad->rumbleHigh, 0);
      EXPECT_EQ(PadCell(7, 0), -1) << "idle again";
      EXPECT_EQ(PadCell(8, 0), -1);
    }
  });
  ASSERT_EQ(CallsOf("gamepad_set_vibration", 2).size(), 1u);
  // Time in step n is n - 2. Step 47 is halfway: 45 / 90 = 0.5, Smooth gives 0.5, and both motors
  // are sent 1 - 0.5 = 0.5.
  for (int32_t step = 2; step <= 91; ++step) {
    const std::vector<Call> calls = CallsOf("gamepad_set_vibration", step);
    ASSERT_EQ(calls.size(), 1u) << step;
    const double expected = 1 - Smooth((step - 2) / 90.0);
    EXPECT_EQ(calls[0].args[0], 0);
    EXPECT_NEAR(calls[0].args[1], expected, 1e-9) << step;
    EXPECT_NEAR(calls[0].args[2], expected, 1e-9) << step;
  }
  // At time 90 the faded strength is itself 0, and the stop that follows sends 0 again, hence two
  // equal calls.
  const std::vector<Call> last = CallsOf("gamepad_set_vibration", 92);
  ASSERT_EQ(last.size(), 2u);
  for (const Call& c : last) EXPECT_EQ(c.args, (std::vector<double>{0, 0, 0}));
  EXPECT_TRUE(CallsOf("gamepad_set_vibration", 93).empty());
  // The game's end stops every slot's motors.
  const std::vector<Call> end = CallsOf("gamepad_set_vibration", 0);
  // Label 0 also covers step 1's body, so exactly four calls show as well that the start sent
  // nothing by itself.
  ASSERT_EQ(end.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(end[i].args, (std::vector<double>{double(i), 0, 0}));
}

// Time 0 already equals the length 0, so the step sends the end strength 0 and then the stop; the
// full strength of 1 is never sent. The last argument puts the fade in row 1, for gamepad 1.
TEST_F(Vibration, AFadeOfNoLengthEndsInItsFirstStep) {
  Run(3, [&](int32_t step) {
    if (step == 1) Script(code::ex_input_gamepad_vibrate_start, {N(1), N(1), N(0), N(-1), N(0), N(1)});
    if (step == 2) {
      EXPECT_EQ(PadCell(7, 1), -1);
    }
  });
  const std::vector<Call> calls = CallsOf("gamepad_set_vibration", 2);
  ASSERT_EQ(calls.size(), 2u);
  for (const Call& c : calls) EXPECT_EQ(c.args, (std::vector<double>{1, 0, 0}));
}

// A curve script standing in the row of one of the game's easing scripts:
// it records its arguments and answers half the change.
std::vector<std::vector<double>> s_curveCalls;
// The third argument is the change. At a change of 1 the answer is 0.5, at 0 it is 0; a call with
// fewer than three arguments answers -1, which would show up in the strengths sent.
SValue* HalfCurve(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  std::vector<double> call;
  for (int i = 0; i < argc; ++i) call.push_back(ex_input::Num(args[i]));
  s_curveCalls.push_back(call);
  return ex_input::Return(result, call.size() > 2 ? call[2] / 2 : -1);
}

TEST_F(Vibration, ACurveScriptShapesBothMotorsAndAMissingOneHoldsTheStart) {
  // The table is global and outlives the run, so the row is copied first and put back right after
  // the run, before an assertion can leave the test.
  SCodeEntry& row = g_GameCodeEntries[code::scr_ease_in_quad];
  const SCodeEntry saved = row;
  row.function = CodeEntry_FromScript(&HalfCurve);
  s_curveCalls.clear();
  Run(7, [&](int32_t step) {
    if (step != 1) return;
    // The start takes the script's number from game::scr, while the row replaced above is found by
    // its number from game::code.
    Script(code::ex_input_gamepad_vibrate_start, {N(1), N(0.5), N(4), N(game::scr::scr_ease_in_quad)});
    Script(code::ex_input_gamepad_vibrate_start, {N(1), N(0.5), N(4), N(99999), N(0), N(1)});
  });
  row = saved;
  // Per step and slot the curve runs twice with (time, 0, clamp(time x
  // duration, 0, 1), duration).
  ASSERT_EQ(s_curveCalls.size(), 10u);
  // Times 0 to 4 are five steps, with one curve call per motor: ten calls, so k / 2 is the time.
  // The missing script adds none. At time 1 the third argument is 1 x 4 clamped to 1.
  for (size_t k = 0; k < s_curveCalls.size(); ++k) {
    const double time = static_cast<double>(k / 2);
    EXPECT_EQ(s_curveCalls[k], (std::vector<double>{time, 0, time > 0 ? 1.0 : 0.0, 4})) << k;
  }
  // In step 3 the curve answers 0.5, so device 0 gets 1 x (1 - 0.5) = 0.5 and 0.5 x (1 - 0.5) =
  // 0.25. In step 6 each device gets its last strength and then the stop.
  const struct {
    int32_t step;
    double device, left, right;
  } sends[] = {{2, 0, 1, 0.5},   {2, 1, 1, 0.5}, {3, 0, 0.5, 0.25}, {3, 1, 1, 0.5},
               {6, 0, 0.5, 0.25}, {6, 0, 0, 0},   {6, 1, 1, 0.5},    {6, 1, 0, 0}};
  for (const auto& e : sends) {
    bool found = false;
    for (const Call& c : CallsOf("gamepad_set_vibration", e.step))
      found = found || c.args == std::vector<double>{e.device, e.left, e.right};
    EXPECT_TRUE(found) << "step " << e.step << " device " << e.device << ": " << e.left << ", " << e.right;
  }
  EXPECT_EQ(CallsOf("gamepad_set_vibration", 6).size(), 4u);
  EXPECT_TRUE(CallsOf("gamepad_set_vibration", 7).empty());
}

TEST_F(Vibration, WithTheDeltaFlagTimeFollowsTheFramesLength) {
  double before = 0;
  Run(3, [&](int32_t step) {
    if (step == 1) Script(code::ex_input_gamepad_vibrate_start, {N(1), N(1), N(90), N(-1), N(1), N(2)});
    if (step == 3) {
      const double delta = ex_input::Num(ex_input::Val(Manager()->GetSlot(game::iv::_delta)));
      // The frame lasted at least two nominal steps (60 per second); the
      // step's own time under load comes on top.
      EXPECT_DOUBLE_EQ(delta, static_cast<double>(Run_DeltaTime) / (1000000.0 / 60));
      EXPECT_GE(delta, 2.0);
      EXPECT_DOUBLE_EQ(PadCell(8, 2) - before, delta);
    }
    // Taken after the check, so step 3 compares its time with the one step 2 left.
    before = PadCell(8, 2);
    // The next frame lasts two nominal steps (60 steps per second).
    g_FrameClock.stepClock = Timing_GetMicroseconds() - 33333;
  });
}

// A mode set in a body governs the next step: step 2 runs in mode 0, step 3 in mode 2 and step 4
// with the text "1".
TEST_F(Vibration, OutsideGamepadModeNothingReachesThePads) {
  Run(4, [&](int32_t step) {
    if (step == 1) {
      Script(code::ex_input_gamepad_vibrate_start, {N(1), N(1), N(90)});
      Script(code::ex_input_set_mode, {N(0)});
    }
    if (step == 2) Script(code::ex_input_set_mode, {N(2)});
    if (step == 3) {
      // A start writes -1 as the time and the first step in gamepad mode would raise it to 0, so
      // -1 means that the fade has not advanced.
      EXPECT_EQ(PadCell(8, 0), -1) << "the fade kept its time";
      Script(code::ex_input_set_mode, {S("1")});
    }
  });
  EXPECT_TRUE(CallsOf("gamepad_set_vibration", 2).empty());
  EXPECT_TRUE(CallsOf("gamepad_set_vibration", 3).empty());
  EXPECT_TRUE(CallsOf("gamepad_set_vibration", 4).empty()) << "a text mode is no number";
}

TEST_F(Vibration, TheDeviceScriptsActOnlyWithinTheirSwitches) {
  Run(1, [&](int32_t) {
    // A start writes its row and nothing else.
    EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_start, {N(0.5), N(1), N(30), N(-1), N(0), N(2)}), 1);
    // Column 7 holds the length of 30 and column 8 the time, which waits at -1. The strengths 0.5
    // and 1 appear twice, in columns 1 and 2 and again in 3 and 5.
    const double row[] = {2, 0.5, 1, 0.5, 0, 1, 0, 30, -1, -1, 0};
    for (int32_t c = 0; c < 11; ++c) EXPECT_EQ(PadCell(c, 2), row[c]) << c;
    EXPECT_TRUE(s_calls.empty());
    // A device without a row starts nothing.
    EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_start, {N(1), N(1), N(30), N(-1), N(0), N(4)}), 0);
    EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_start, {N(1), N(1), N(30), N(-1), N(0), N(-1)}), 0);

    EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_stop, {}), 1);
    EXPECT_EQ(Number(code::ex_input_gamepad_set_color, {N(255)}), 1);
    EXPECT_EQ(Number(code::ex_input_gamepad_set_color, {N(255), N(3)}), 1);
    // The list is read by position here: the stop, the colour without a device, then the colour
    // for device 3.
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].args, (std::vector<double>{0, 0, 0})) << "gamepad 0 only";
    EXPECT_EQ(s_calls[1].args, (std::vector<double>{0, 255}));
    EXPECT_EQ(s_calls[2].args, (std::vector<double>{3, 255}));
    EXPECT_EQ(PadCell(7, 2), 30) << "a stop leaves the fade's row";

    s_calls.clear();
    // The scripts test the switch differently: a value of 2 lets a start through but not a stop,
    // while 0 refuses both.
    Script(code::ex_input_set_vibration_enabled, {N(2)});
    EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_start, {N(1), N(1), N(30)}), 1);
    EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_stop, {}), 0);
    Script(code::ex_input_set_vibration_enabled, {N(0)});
    EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_start, {N(1), N(1), N(30)}), 0);
    EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_stop, {}), 0);
    // Vibration is switched on again first, so that the refusals below come from mode 0 alone.
    Script(code::ex_input_set_vibration_enabled, {N(1)});
    Script(code::ex_input_set_mode, {N(0)});
    EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_start, {N(1), N(1), N(30)}), 0);
    EXPECT_EQ(Number(code::ex_input_gamepad_vibrate_stop, {}), 0);
    EXPECT_EQ(Number(code::ex_input_gamepad_set_color, {N(255)}), 0);
    EXPECT_TRUE(s_calls.empty());
  });
}

TEST(InputDevice, TheDesktopIsNoMobileNoBrowserAndHasNoTilt) {
  GameRun run;
  GameRun::Options o;
  o.after_step = [](int32_t) {
    for (int32_t c : {code::ex_input_os_is_mobile, code::ex_input_os_is_ouya, code::ex_input_os_is_browser,
                      code::ex_input_device_get_tilt_x, code::ex_input_device_get_tilt_y,
                      code::ex_input_device_get_tilt_z})
      EXPECT_EQ(Number(c, {}), 0) << c;
    // The console test reads the device information's "DEVICE" entry, case
    // and all, and frees the map it was given.
    const double maps = ex_input::Num(ex_input::FnNamed({Self(), Self()}, "ds_map_create", {}));
    int32_t id = -1;
    ASSERT_TRUE(Function_ResolveName("os_get_info", &id));
    Function_Row(id)->implementation = &FakeDeviceInfo;
    for (const auto& [device, ouya] : std::vector<std::pair<const char*, double>>{
             {"ouya", 1}, {"cardhu", 1}, {"ouya_1_1", 1}, {"OUYA", 0}, {"pixel", 0}}) {
      FakeDevice = device;
      EXPECT_EQ(Number(code::ex_input_os_is_ouya, {}), ouya) << device;
      EXPECT_EQ(Number(code::ex_input_os_is_mobile, {}), 0) << "the desktop is never mobile";
    }
    // Map numbers are reused once freed: each information map took maps + 1 and gave it back, so
    // the next new map gets that number too. A map left behind would push it higher.
    const Val next = ex_input::FnNamed({Self(), Self()}, "ds_map_create", {});
    EXPECT_EQ(ex_input::Num(next), maps + 1) << "every information map was destroyed";
  };
  EXPECT_EQ(run.Run(o), 0);
}

TEST(InputCurves, SmoothstepAndTheRightTrimFollowTheirTables) {
  GameRun run;
  GameRun::Options o;
  // The tolerance is a global that the run changes, so it is saved here and put back after the run
  // for later tests.
  const double epsilon = g_MathEpsilon;
  o.after_step = [](int32_t) {
    // The game's tolerance: edges within it are equal, and a value just
    // below both of them (by less than it) meets neither edge test.
    ex_input::FnNamed({Self(), Self()}, "math_set_epsilon", {N(0.00001)});
    // In the last row the edges differ by 0.000009 and count as equal. The value 0.999995 is
    // 0.000005 under the first edge, so not below it, yet 0.000014 under the second, so not at or
    // above it; the answer is -1.
    const struct {
      double a, b, x, y;
    } smooth[] = {{0, 1, 0.5, 0.5}, {0, 1, 0.25, 0.15625}, {0, 1, -1, 0},        {0, 1, 1, 1},
                  {0, 1, 2, 1},     {2, 4, 3, 0.5},         {1, 1, 1, 1},         {1, 1, 0.5, 0},
                  {1, 1.000009, 0.999995, -1}};
    for (const auto& s : smooth)
      EXPECT_DOUBLE_EQ(Number(code::ex_input_math_smoothstep, {N(s.a), N(s.b), N(s.x)}), s.y)
          << s.a << " " << s.b << " " << s.x;

    // Two dots between characters make a range, so "0..9" takes every digit, and a reversed range
    // such as "c..a" takes nothing. Leading dots stand for themselves: "..b" removes dots and b,
    // turning "xy.b." into "xy".
    const struct {
      const char* text;
      const char* set;  // null: not passed
      const char* trimmed;
    } trims[] = {
        {"abc   ", nullptr, "abc"}, {"a,b,,", ",", "a,b"},  {"abc123", "0..9", "abc"},
        {",,,", ",", ""},           {"abcba", "a..c", ""},  {"abc", "c..a", "abc"},
        {"xy.b.", "..b", "xy"},    {"az09,", "a..z0..9,", ""}, {"k..z", "..z", "k"},
        {"é ", nullptr, "é"},        {"", ",", ""},
    };
    for (const auto& t : trims) {
      const Val out = t.set == nullptr ? Script(code::ex_input_string_trim_right, {S(t.text)})
                                       : Script(code::ex_input_string_trim_right, {S(t.text), S(t.set)});
      EXPECT_TRUE(ex_input::IsText(out, t.trimmed)) << t.text << " / " << (t.set ? t.set : "(none)");
    }
  };
  EXPECT_EQ(run.Run(o), 0);
  g_MathEpsilon = epsilon;
}

}  // namespace
}  // namespace input_manager_test
