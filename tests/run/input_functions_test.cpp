// The keyboard, mouse and joystick built-ins through the registry: the two
// legacy joysticks on real SDL devices (virtual joysticks), the joystick
// stage of the step, synthetic keys, Num Lock and the waits.
#include "run/input_functions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pad.h"
#include "run/builtin_call.h"
#include "run/io_main.h"
#include "run/joystick.h"
#include "run/run_fixtures.h"
#include "run/step_fixture.h"
#include "support/virtual_pads.h"

namespace {

// Calls the input built-ins by name through the function registry and checks the values they
// return and the events they cause. One fixture fills the registry and plugs in virtual joysticks,
// one runs the joystick stage on objects in a room, and one opens the window and starts the input
// state. Keys and buttons travel through the window's message queue into a pending state that
// IO_Update commits, so a test must pump messages and then commit before it reads a key.
class LegacyJoysticks : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip ends only SetUp and leaves out the test body; GoogleTest still runs TearDown, which
    // therefore has to work with an empty pad list.
    if (!VirtualPads_OnlyOurs()) GTEST_SKIP() << "a joystick of this machine would be joystick 1";
    Function_FreeAll();
    Input_InitFunctions();
  }
  void TearDown() override {
    // The joysticks are let go while their virtual devices still exist; clearing the pads first
    // would pull the devices from under them.
    Joystick_Release();
    pads.clear();
    Function_FreeAll();
  }
  VirtualPad* Add(int axes, int buttons, int hats, const char* name = "Legacy Stick") {
    pads.emplace_back(new VirtualPad(0, axes, buttons, hats, name));
    return pads.back().get();
  }
  static double Call(const char* name, double id, double more = -1000) {
    // -1000 means that no second argument was given, so a test cannot pass that value on to a
    // built-in.
    return CallBuiltin(name, more == -1000 ? Args({id}) : Args({id, more}));
  }
  std::vector<std::unique_ptr<VirtualPad>> pads;
};

TEST_F(LegacyJoysticks, PositionsButtonsAndThePointOfView) {
  VirtualPad* stick = Add(6, 34, 1);
  struct Position {
    const char* name;
    int16_t x, y, z;
    uint8_t hat;
    double xpos, ypos, zpos, rpos;
    double pov;
    double direction;
  };
  // A position is a reading of 0..65535 divided by 32767, less 1: SDL 20000 reads 52768 and gives
  // about 0.61, and 32767 reads 65535 and gives 1.00003. The direction starts from 101 in the
  // centre; left takes 1, right adds 1, down takes 3 and up adds 3, so left and down is 97. The
  // last row pairs a hat held down with a stick held right, showing that pov and direction come
  // from different controls.
  const Position positions[] = {
      {"centred", 0, 0, 0, 0, 0, 0, 0, 0, -1, 101},
      {"the full ranges", -32768, 32767, 0, pad::HAT_RIGHT, -1, 65535.0 / 32767 - 1, 0, 0, 90, 97},
      {"up and left", -20000, -20000, 32767, pad::HAT_UP | pad::HAT_LEFT, -20000.0 / 32767, -20000.0 / 32767,
       65535.0 / 32767 - 1, 0, 315, 103},
      {"right", 20000, 0, 0, pad::HAT_DOWN, 52768.0 / 32767 - 1, 0, 0, 0, 180, 102},
  };
  for (const Position& p : positions) {
    SCOPED_TRACE(p.name);
    stick->Axis(0, p.x);
    stick->Axis(1, p.y);
    stick->Axis(2, p.z);
    stick->Hat(0, p.hat);
    EXPECT_NEAR(Call("joystick_xpos", 1), p.xpos, 1e-6);
    EXPECT_NEAR(Call("joystick_ypos", 1), p.ypos, 1e-6);
    EXPECT_NEAR(Call("joystick_zpos", 1), p.zpos, 1e-6);
    EXPECT_NEAR(Call("joystick_rpos", 1), p.rpos, 1e-6);
    EXPECT_EQ(Call("joystick_pov", 1), p.pov);
    EXPECT_EQ(Call("joystick_direction", 1), p.direction);
  }
  // SDL counts buttons from 0 and the built-in from 1: SDL button 31 is number 32, the last one
  // seen, and SDL button 32 would be number 33.
  stick->Button(0, true);
  stick->Button(31, true);
  stick->Button(32, true);
  EXPECT_EQ(Call("joystick_check_button", 1, 1), 1);
  EXPECT_EQ(Call("joystick_check_button", 1, 2), 0);
  EXPECT_EQ(Call("joystick_check_button", 1, 32), 1);
  EXPECT_EQ(Call("joystick_check_button", 1, 0), 0);
  EXPECT_EQ(Call("joystick_check_button", 1, 33), 0) << "only 32 buttons are seen";
  EXPECT_EQ(Call("joystick_exists", 1), 1);
  EXPECT_EQ(Call("joystick_exists", 0), 1) << "every id but 2 is the first joystick";
  EXPECT_EQ(CallBuiltinText("joystick_name", Args({1})), "Legacy Stick");
  EXPECT_EQ(Call("joystick_axes", 1), 6);
  EXPECT_EQ(Call("joystick_buttons", 1), 34);
  EXPECT_EQ(Call("joystick_has_pov", 1), 1);
}

TEST_F(LegacyJoysticks, TheDirectionTable) {
  VirtualPad* stick = Add(2, 1, 0);
  struct Direction {
    int16_t x, y;  // SDL values; -12767 is 20000 of 0..65535, 11232 is 44000
    double key;
  };
  // The last two rows test the edges of the centre zone: readings of 20000 and 44000 still count
  // as centred, and one unit further out on both axes gives left and down, 97.
  const Direction directions[] = {
      {-32768, -32768, 103}, {0, -32768, 104}, {32767, -32768, 105}, {-32768, 0, 100}, {0, 0, 101},
      {32767, 0, 102},       {-32768, 32767, 97}, {0, 32767, 98},    {32767, 32767, 99},
      {-12767, 11232, 101},  {-12768, 11233, 97},
  };
  for (const Direction& d : directions) {
    SCOPED_TRACE(std::to_string(d.x) + "," + std::to_string(d.y));
    stick->Axis(0, d.x);
    stick->Axis(1, d.y);
    EXPECT_EQ(Call("joystick_direction", 1), d.key);
  }
}

TEST_F(LegacyJoysticks, AMissingJoystickGivesTheDefaultsAndAStickWithoutAHatHasNoPov) {
  Add(3, 2, 0, "No Hat");
  EXPECT_EQ(Call("joystick_has_pov", 1), 0) << "three axes are not a point of view";
  EXPECT_EQ(Call("joystick_pov", 1), -1);
  EXPECT_EQ(Call("joystick_exists", 2), 0);
  EXPECT_EQ(Call("joystick_direction", 2), 101);
  EXPECT_EQ(CallBuiltinText("joystick_name", Args({2})), "");
  EXPECT_EQ(Call("joystick_axes", 2), 0);
  EXPECT_EQ(Call("joystick_buttons", 2), 0);
  EXPECT_EQ(Call("joystick_has_pov", 2), 0);
  EXPECT_EQ(Call("joystick_check_button", 2, 1), 0);
  EXPECT_EQ(Call("joystick_xpos", 2), 0);
  EXPECT_EQ(Call("joystick_pov", 2), -1);
  // Destroying the pad unplugs it. The test runs no step in between, so the next built-in call has
  // to notice the loss.
  pads.clear();
  EXPECT_EQ(Call("joystick_exists", 1), 0) << "unplugged";
}

TEST_F(LegacyJoysticks, TheRowsAreLeftOutForLayerFormatData) {
  Function_FreeAll();
  g_LayerFormat = true;
  Input_InitFunctions();
  // The flag matters only while the rows are being registered, so it goes back at once and cannot
  // leak into later tests.
  g_LayerFormat = false;
  int32_t id = -1;
  EXPECT_FALSE(Function_ResolveName("joystick_exists", &id));
  EXPECT_TRUE(Function_ResolveName("keyboard_check_direct", &id));
  EXPECT_TRUE(Function_ResolveName("mouse_wait", &id));
}

class JoystickStage : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    if (!VirtualPads_OnlyOurs()) GTEST_SKIP() << "a joystick of this machine would be joystick 1";
  }
  void TearDown() override {
    pads.clear();
    g_RunnerOptions = SRunnerOptions{};
    StepTest::TearDown();
  }
  std::vector<std::unique_ptr<VirtualPad>> pads;
};

TEST_F(JoystickStage, HeldDirectionsAndButtonsRunTheirEventsEveryStep) {
  ASSERT_TRUE(Load([](gamedata::Writer& w) {
    w.AddObjt({MakeObject("obj_joy", {{EVENT_MOUSE, EV_JOYSTICK1_LEFT, 1},
                                      {EVENT_MOUSE, EV_JOYSTICK1_LEFT + 3, 2},
                                      {EVENT_MOUSE, EV_JOYSTICK1_BUTTON1 + 1, 3},
                                      {EVENT_MOUSE, EV_JOYSTICK2_LEFT + 1, 4}})});
  }));
  TestRoom room;
  room.Create(0);
  pads.emplace_back(new VirtualPad(0, 2, 8, 0, "First"));
  pads.emplace_back(new VirtualPad(0, 2, 8, 0, "Second"));
  pads[0]->Axis(0, -32768);  // left
  pads[0]->Axis(1, 32767);   // and down
  pads[0]->Button(1, true);
  pads[1]->Axis(0, 32767);   // right
  ClearLog();
  // Nothing changes between the two passes, so the second shows that a held control runs its event
  // again, not only when it first moves.
  for (int step = 0; step < 2; ++step) {
    Joystick_DoEvents();
    EXPECT_EQ(Rows(), (std::vector<int>{1, 2, 3, 4})) << "step " << step;
    ClearLog();
  }
  pads[0]->Axis(0, 0);
  pads[0]->Axis(1, 0);
  pads[0]->Button(1, false);
  Joystick_DoEvents();
  EXPECT_EQ(Rows(), std::vector<int>{4});
  ClearLog();
  // The second pad is still held right, so without the option event 4 would run here.
  g_RunnerOptions.noDirectInput = true;
  Joystick_DoEvents();
  EXPECT_TRUE(Rows().empty()) << "the stage does nothing with -nodirectinput";
}

TEST_F(JoystickStage, AGameWithoutJoystickEventsRunsNone) {
  ASSERT_TRUE(Load([](gamedata::Writer& w) {
    w.AddObjt({MakeObject("obj_joy", {{EVENT_MOUSE, EV_JOYSTICK1_BUTTON1 - 1, 1}})});  // 20: not a joystick event
  }));
  TestRoom room;
  room.Create(0);
  pads.emplace_back(new VirtualPad(0, 2, 8, 0, "Stick"));
  // This button belongs to the event number just above the one the object has, so a stage that is
  // off by one would be caught.
  pads[0]->Button(0, true);
  Joystick_DoEvents();
  EXPECT_TRUE(Rows().empty());
}

class InputBuiltins : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    IO_RegisterServices();
    IO_Init();
    IO_Update();
    Function_FreeAll();
    Input_InitFunctions();
  }
  void TearDown() override {
    Function_FreeAll();
    IO_End();
    WindowTest::TearDown();
  }
};

TEST_F(InputBuiltins, SyntheticKeysArriveAsTheKeysOwnMessages) {
  CallBuiltin("keyboard_key_press", Args({65}));
  CallBuiltin("keyboard_key_press", Args({0xE5}));  // a code without an SDL key
  // The call only queues a message: the pump hands it to the pending state, and the commit makes
  // it readable.
  Win32_ProcessMessages();
  IO_Update();
  EXPECT_TRUE(IO_KeyWasPressed(65));
  EXPECT_TRUE(IO_KeyWasPressed(0xE5));
  CallBuiltin("keyboard_key_release", Args({65}));
  Win32_ProcessMessages();
  IO_Update();
  EXPECT_TRUE(IO_KeyWasReleased(65));
  EXPECT_FALSE(IO_KeyIsDown(65));
  EXPECT_EQ(CallBuiltin("keyboard_check_direct", Args({65})), 0) << "a synthetic key is not the keyboard";
  EXPECT_EQ(CallBuiltin("keyboard_check_direct", Args({300})), 0);
}

TEST_F(InputBuiltins, NumLockIsToggledOnlyWhenItDiffers) {
  gui::SetNumLock(false);
  EXPECT_EQ(CallBuiltin("keyboard_get_numlock"), 0);
  CallBuiltin("keyboard_set_numlock", {MakeBool(true)});
  EXPECT_EQ(CallBuiltin("keyboard_get_numlock"), 1) << "the runner reads the new state";
  EXPECT_EQ(gui::PendingMessages(), 2) << "a press and a release of Num Lock";
  Win32_ProcessMessages();
  IO_Update();
  EXPECT_TRUE(IO_KeyWasPressed(0x90));
  CallBuiltin("keyboard_set_numlock", {MakeBool(true)});
  EXPECT_EQ(gui::PendingMessages(), 0) << "already on: nothing is sent";
  gui::SetNumLock(false);
}

TEST_F(InputBuiltins, TheWaitsEndAtAKeyOrButtonOrWhenTheGameStops) {
  IO_KeyDown(70, false);
  IO_Update();
  // Posted before the call because the wait itself pumps the queue and needs a message to return.
  // Key 70, committed earlier, must not end the wait.
  gui::PostMessage(g_hMainWindow, gui::WM_KEYDOWN, 66, 0);
  CallBuiltin("keyboard_wait");
  EXPECT_EQ(IO_PendingLastKey(), 66);
  IO_Update();
  EXPECT_EQ(IO_GetLastKey(), 66);

  gui::PostMessage(g_hMainWindow, gui::WM_RBUTTONDOWN, 0, 0);
  CallBuiltin("mouse_wait");
  IO_Update();
  EXPECT_EQ(IO_GetLastButton(0), 2);

  // The window closed while waiting: the pump clears the running flag.
  gui::PostMessage(g_hMainWindow, gui::WM_CLOSE, 0, 0);
  CallBuiltin("keyboard_wait");
  EXPECT_FALSE(g_Runner.running);
  // With the game already stopped this returns though no button comes, and the pending last button
  // is 0, not the 2 of the earlier click.
  CallBuiltin("mouse_wait");
  EXPECT_EQ(IO_PendingLastButton(), 0);
}

TEST_F(InputBuiltins, MouseChecksReadDeviceZero) {
  IO_MouseDown(2, 0, 0);
  IO_Update();
  // -1 asks for any button and 0 for none, so with the right button held they give 1 and 0.
  EXPECT_EQ(CallBuiltin("mouse_check_button", Args({-1})), 1);
  EXPECT_EQ(CallBuiltin("mouse_check_button", Args({0})), 0);
  EXPECT_EQ(CallBuiltin("mouse_check_button_pressed", Args({2})), 1);
  EXPECT_EQ(CallBuiltin("mouse_check_button_released", Args({2})), 0);
  EXPECT_EQ(CallBuiltin("mouse_check_button", Args({4})), 0);
}

}  // namespace
