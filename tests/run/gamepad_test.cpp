// Gamepads on real SDL devices (virtual joysticks): the controller slots'
// values, vibration and connection events, the joystick slots raw and
// mapped with their free objects across rescans, and the gamepad_*
// built-ins through the registry.
#include "run/gamepad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/async_request.h"
#include "core/ds_link.h"
#include "core/value.h"
#include "data/general_info.h"
#include "platform/pad.h"
#include "run/builtin_call.h"
#include "run/command_line.h"
#include "run/gamepad_dinput.h"
#include "run/gamepad_mapping.h"
#include "run/runner_error.h"
#include "storage/ds_tables.h"
#include "support/console_capture.h"
#include "support/virtual_pads.h"

namespace {

// The controller buttons of the virtual controller (SDL's order).
enum { kA = 0, kBack = 4 };
// The axes in SDL's controller order. The two triggers are axes here, but the gamepad functions
// read them as buttons.
enum { kLeftX = 0, kLeftY = 1, kRightX = 2, kRightY = 3, kLeftTrigger = 4, kRightTrigger = 5 };

// Runs the gamepad code against virtual SDL devices. A test adds its pads, starts the slots,
// changes the pads' state and polls with Gamepad_Update, then reads the result through the
// registered built-ins. Connection events are read from the shared async list. Controllers get
// slots from 0 and joysticks from 4, and the tests rely on those numbers.
class Gamepads : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves out the test body, but TearDown still runs, so it has to cope with slots
    // that were never started.
    if (!VirtualPads_OnlyOurs()) GTEST_SKIP() << "a joystick of this machine would take the slots";
    Async_FreeAll();
    g_GeneralInfo.featureMask = ~uint64_t{0};
    g_RunnerOptions.headless = true;  // errors go to error_last
    Function_FreeAll();
    Gamepad_InitBuiltins();
    GamepadMapping_FreeAll();  // the tests add the mappings they need
  }
  void TearDown() override {
    // The gamepad code is shut down first, while the virtual devices it may have open still exist;
    // pads.clear() then destroys them.
    Gamepad_Shutdown();
    pads.clear();
    Function_FreeAll();
    Async_FreeAll();
    DsShutdown();
    g_RunnerOptions = SRunnerOptions{};
    g_GeneralInfo = SGeneralInfo{};
    RunnerError_Reset();
  }
  // The window's part: slot objects, the devices, the slot table.
  static void StartSlots() {
    // Pads added before this call are found by the start itself. One added later needs
    // Gamepad_RescanDevices before it gets a slot.
    DInput_CreatePadObjects();
    DirectInputLoad();
  }
  // The fixture takes ownership. The returned pointer is for driving the pad and stays valid until
  // TearDown clears the vector, even after Detach.
  VirtualPad* Add(VirtualPad* pad) {
    pads.emplace_back(pad);
    return pad;
  }
  VirtualPad* AddJoystick(const char* name, int axes = 2, int buttons = 3, int hats = 1, uint16_t product = 0) {
    return Add(new VirtualPad(0, axes, buttons, hats, name, 0x1234, product));
  }
  static std::string Event(const char* kind, int slot) {
    return std::string("event_type=gamepad ") + kind + " pad_index=" + std::to_string(slot);
  }
  // The last argument is a GP_ constant, a raw button or axis index, or an axis-as-button code,
  // depending on the function called.
  static double Value(const char* name, int pad, int what) {
    return CallBuiltin(name, Args({double(pad), double(what)}));
  }

  test_support::ConsoleCapture log;
  std::vector<std::unique_ptr<VirtualPad>> pads;
  // The connection events posted since the last ClearEvents, in their
  // order: each map's event type and pad index.
  static std::vector<std::string> Events() {
    std::vector<std::string> events;
    for (HTTP_REQ_CONTEXT* record = Async_ListHead(); record != nullptr; record = record->m_next) {
      int32_t index = -1;
      if (record->m_onResult != &Async_DeliverPosted) continue;
      // The record is delivered by hand to get the index of its map. It stays in the list, so a
      // second call of Events reports it again until ClearEvents is called.
      Async_DeliverPosted(record, record->m_userData, &index);
      std::map<std::string, std::string> entries;
      int32_t cursor = 0;
      SValue *key = nullptr, *value = nullptr;
      for (CDS_Map* map = DsMap_Get(index); map != nullptr && CDS_Map_Next(map, &cursor, &key, &value);)
        entries[Value_GetText(key)] = Value_Kind(value) == VALUE_STRING
                                          ? Value_GetText(value)
                                          : std::to_string(static_cast<int>(value->real));
      events.push_back("event_type=" + entries["event_type"] + " pad_index=" + entries["pad_index"]);
    }
    return events;
  }
  // Empties the whole async list, not only the gamepad records.
  static void ClearEvents() { Async_FreeAll(); }
};

TEST(GamepadHats, HundredthsOfADegreeFallInEighthSectorsCentredOnTheDirections) {
  const struct {
    uint32_t value;
    int32_t mask;
  } hats[] = {
      {0xFFFFFFFFu, 0}, {65535, 0}, {0, 1}, {2249, 1}, {2250, 3}, {4500, 3}, {9000, 2}, {13500, 6},
      {18000, 4},       {22500, 12}, {27000, 8}, {31500, 9}, {33749, 9}, {35000, 1},
  };
  // Each direction owns 45 degrees, 22.5 to either side, and the bits are 1 up, 2 right, 4 down
  // and 8 left. So 2249 is still up, while 2250 is up and right, 1 + 2 = 3. The last diagonal ends
  // at 33750, so 35000 is up again. Both 65535 and 0xFFFFFFFF mean a centred hat.
  for (const auto& h : hats) EXPECT_EQ(DInput_HatMask(h.value), h.mask) << h.value;
}

// The runner begins the pads' start ahead of the built-ins: their start
// leaves it running, and the finish waits for it and takes it as its own.
TEST(GamepadStart, TheBuiltInsLeaveAStartRunningAheadToTheFinish) {
  Gamepad_Shutdown();  // whatever an earlier test of this program left started
  ASSERT_FALSE(pad::IsStarted());
  pad::StartAhead();
  EXPECT_TRUE(XInputLoad());
  EXPECT_TRUE(pad::StartIsAhead());
  // The load has reported success, but support is not claimed until the finish has taken over the
  // start.
  EXPECT_FALSE(Gamepad_IsSupported());
  XInputLoad_Finish();
  EXPECT_FALSE(pad::StartIsAhead());
  EXPECT_TRUE(Gamepad_IsSupported());
  // Taken: the end of the start ahead leaves the layers running, and the
  // shut-down stops them.
  pad::EndStartAhead();
  EXPECT_TRUE(pad::IsStarted());
  Gamepad_Shutdown();
  EXPECT_FALSE(pad::IsStarted());
  // With nothing left to it, the finish starts nothing.
  XInputLoad_Finish();
  EXPECT_FALSE(pad::IsStarted());
  EXPECT_FALSE(Gamepad_IsSupported());
}

TEST_F(Gamepads, AControllerSlotReadsTheControllerLayoutThroughTheRules) {
  VirtualPad* controller = Add(VirtualPad::Controller());
  StartSlots();
  // A controller is connected by the start itself, without a poll; a joystick waits for its first
  // one.
  EXPECT_EQ(Events(), std::vector<std::string>{Event("discovered", 0)});
  EXPECT_EQ(CallBuiltin("gamepad_is_connected", Args({0})), 1);
  EXPECT_EQ(CallBuiltinText("gamepad_get_description", Args({0})), "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
  EXPECT_EQ(CallBuiltin("gamepad_button_count", Args({0})), 16);
  EXPECT_EQ(CallBuiltin("gamepad_axis_count", Args({0})), 4);

  controller->Button(kA, true);
  controller->Button(kBack, true);
  controller->Axis(kLeftTrigger, 128);  // SDL's trigger value 16447: 128 of 255
  controller->Axis(kLeftX, 19661);      // 0.6
  controller->Axis(kLeftY, -16384);     // pushed up half-way
  controller->Axis(kRightX, 3277);      // 0.1
  controller->Axis(kRightY, 32767);     // fully down
  Gamepad_Update();
  // Set after the poll, yet it counts for the reads below, which have no poll in between: the dead
  // zone is applied when an axis is read, not when it is polled.
  CallBuiltin("gamepad_set_axis_deadzone", Args({0, 0.2}));
  struct Read {
    const char* name;
    int what;
    double expected;
  };
  // The left stick's vertical axis shows both rules at once. Half-way is 16384 / 32768 = 0.5, and
  // the dead zone makes that (0.5 - 0.2) / 0.8 = 0.375. The slot keeps up as positive, and reading
  // by the named constant turns the sign. The trigger is divided by 256, not 255, so 128 gives
  // exactly 0.5 and just reaches the threshold.
  const Read reads[] = {
      {"gamepad_button_check", GP_FACE1, 1},
      {"gamepad_button_check_pressed", GP_FACE1, 1},
      {"gamepad_button_check", GP_SELECT, 1},
      {"gamepad_button_check", GP_FACE1 + 1, 0},
      {"gamepad_button_value", GP_SHOULDERLB, 128.0 / 256.0},
      {"gamepad_button_check", GP_SHOULDERLB, 1},  // 0.5 reaches the threshold 0.5
      {"gamepad_button_check", 12, 1},                      // the raw index of A
      {"gamepad_axis_value", GP_AXISLH, 0.5},               // (0.6 - 0.2) / 0.8
      {"gamepad_axis_value", GP_AXISRH, 0},                 // inside the dead zone
      {"gamepad_axis_value", GP_AXISLV, -0.375},            // up is negative for the named vertical axes
      {"gamepad_axis_value", 1, 0.375},                     // and positive by the raw index
      {"gamepad_axis_value", GP_AXISRV, 1},                 // fully down: the edge of the range
      {"gamepad_axis_value", 40000, 0.5},                   // an unknown constant is axis 0
      {"gamepad_axis_value", 9, 0},                         // no such axis
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.what));
    EXPECT_NEAR(Value(r.name, 0, r.what), r.expected, 1e-4);
  }
  // The button is still held at this second poll, so it is down in both the last and the present
  // state and no longer counts as pressed.
  Gamepad_Update();
  EXPECT_EQ(Value("gamepad_button_check_pressed", 0, GP_FACE1), 0) << "pressed only in the first step";
  controller->Button(kA, false);
  Gamepad_Update();
  EXPECT_EQ(Value("gamepad_button_check_released", 0, GP_FACE1), 1);
}

TEST_F(Gamepads, ControllersAreLeftAloneWhenTheGameDataTurnsThemOff) {
  Add(VirtualPad::Controller());
  // Clears only this bit of the mask that SetUp filled, and does so before the slots start.
  g_GeneralInfo.featureMask = ~kFeatureXInput;
  StartSlots();
  Gamepad_Update();
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(CallBuiltin("gamepad_is_connected", Args({0})), 0);
  // 12 is the four controller slots and eight for joysticks.
  EXPECT_EQ(CallBuiltin("gamepad_get_device_count"), 12) << "the slots exist all the same";
}

TEST_F(Gamepads, VibrationIsSentEveryStepAndOnlyFiniteStrengthsCount) {
  VirtualPad* controller = Add(VirtualPad::Controller());
  StartSlots();
  struct Strength {
    double left, right;
    uint16_t low, high;
  };
  // Strengths are held to 0..1 and scaled to 65535 with the fraction dropped: 0.5 gives 32767.5,
  // sent as 32767. NaN and infinity both become 0, so infinity does not turn into full strength.
  const Strength strengths[] = {
      {0.5, 1.0, 32767, 65535},
      {2.0, -1.0, 65535, 0},
      {NAN, INFINITY, 0, 0},
  };
  for (const Strength& s : strengths) {
    SCOPED_TRACE(std::to_string(s.left) + " " + std::to_string(s.right));
    CallBuiltin("gamepad_set_vibration", Args({0, s.left, s.right}));
    // Counted after the built-in has run, so the one extra rumble expected below is the one
    // Gamepad_Update sends.
    const int before = controller->rumbles;
    Gamepad_Update();
    EXPECT_EQ(controller->rumbles, before + 1);
    EXPECT_EQ(controller->rumbleLow, s.low);
    EXPECT_EQ(controller->rumbleHigh, s.high);
  }
}

TEST_F(Gamepads, ControllersThatComeAndGoPostTheirSlotsEvents) {
  StartSlots();
  EXPECT_TRUE(Events().empty());
  VirtualPad* first = Add(VirtualPad::Controller("First"));
  VirtualPad* second = Add(VirtualPad::Controller("Second"));
  Gamepad_RescanDevices();
  EXPECT_EQ(Events(), (std::vector<std::string>{Event("discovered", 0), Event("discovered", 1)}));
  first->Button(kA, true);
  // Polls the held button into the slot, so that the zero checked after the loss shows a value
  // that was really cleared.
  Gamepad_Update();
  ClearEvents();
  first->Detach();
  // An ordinary poll notices the loss; no rescan is needed.
  Gamepad_Update();
  EXPECT_EQ(Events(), std::vector<std::string>{Event("lost", 0)});
  EXPECT_EQ(CallBuiltin("gamepad_is_connected", Args({0})), 0);
  EXPECT_EQ(CallBuiltinText("gamepad_get_description", Args({0})), "");
  EXPECT_EQ(Gamepad_Get(0)->ButtonValue(12), 0) << "a disconnected pad holds zero values";
  ClearEvents();
  // Second keeps slot 1 when First leaves, so the newcomer fills the gap at 0 rather than moving
  // anyone.
  Add(VirtualPad::Controller("Third"));
  Gamepad_RescanDevices();
  EXPECT_EQ(Events(), std::vector<std::string>{Event("discovered", 0)}) << "the free slot is taken again";
  EXPECT_EQ(CallBuiltin("gamepad_is_connected", Args({1})), 1);
  (void)second;
  ClearEvents();
  // Posts a discovered event again for both connected slots, though nothing has changed since the
  // last rescan.
  Gamepad_PostDiscoveredAll();
  EXPECT_EQ(Events(), (std::vector<std::string>{Event("discovered", 0), Event("discovered", 1)}));
}

TEST_F(Gamepads, APlainJoystickGivesItsButtonsThenFourPerHatAndItsAxes) {
  VirtualPad* stick = AddJoystick("Plain Stick");
  StartSlots();
  EXPECT_TRUE(Events().empty()) << "a joystick connects at its first poll";
  EXPECT_EQ(CallBuiltinText("gamepad_get_description", Args({4})), "Plain Stick");
  stick->Hat(0, pad::HAT_UP | pad::HAT_RIGHT);
  stick->Button(1, true);
  stick->Axis(0, 16384);
  Gamepad_Update();
  EXPECT_EQ(Events(), std::vector<std::string>{Event("discovered", 4)});
  // Three buttons and four for the one hat. The hat's start at index 3, so up is button 3 and
  // right is button 4 in the string below.
  EXPECT_EQ(CallBuiltin("gamepad_button_count", Args({4})), 7);
  EXPECT_EQ(CallBuiltin("gamepad_axis_count", Args({4})), 2);
  std::string down;
  for (int b = 0; b < 7; ++b) down += Value("gamepad_button_check", 4, b) == 1 ? '1' : '0';
  EXPECT_EQ(down, "0101100") << "button 1, then the hat's up and right";
  EXPECT_EQ(Value("gamepad_button_check", 4, GP_FACE1 + 1), 1) << "gp_face2 is button 1 here";
  EXPECT_NEAR(Value("gamepad_axis_value", 4, GP_AXISLH), 0.5, 1e-3);
  EXPECT_NEAR(Value("gamepad_axis_value", 4, GP_AXISLV), 0, 1e-3) << "no negation on joystick slots";
  // An axis read as a button: axis 0 past the dead zone on its positive half.
  EXPECT_EQ(Value("gamepad_button_check", 4, GAMEPAD_AXIS_AS_BUTTON | 0), 1);
  EXPECT_EQ(Value("gamepad_button_check", 4, GAMEPAD_AXIS_AS_BUTTON | GAMEPAD_NEGATIVE_HALF | 0), 0);
  // About -0.61, past the dead zone on the other side. The negative half was up at the last poll,
  // so it reads as pressed at this one.
  stick->Axis(0, -20000);
  Gamepad_Update();
  EXPECT_EQ(Value("gamepad_button_check_pressed", 4, GAMEPAD_AXIS_AS_BUTTON | GAMEPAD_NEGATIVE_HALF | 0), 1);
}

TEST_F(Gamepads, AMappedJoystickReadsItsMappingAndKeepsWhatItDidNotUse) {
  VirtualPad* stick = AddJoystick("Raw Name", 3, 4, 1);
  // The guid is taken from the device, so the mapping matches whatever SDL makes of it. It is
  // added before the slots start, and the description shows the mapped name at once.
  ASSERT_TRUE(GamepadMapping_Parse((stick->Guid() + ",Mapped Stick,a:b2,b:b0,back:b1,lefttrigger:a1,dpup:h0.1,"
                                                    "leftx:a0,platform:Linux,")
                                       .c_str()));
  StartSlots();
  EXPECT_EQ(CallBuiltinText("gamepad_get_description", Args({4})), "Mapped Stick");
  stick->Button(2, true);
  stick->Button(3, true);
  stick->Axis(0, -32768);
  stick->Axis(1, 0);
  stick->Axis(2, 16384);
  stick->Hat(0, pad::HAT_UP);
  Gamepad_Update();
  // 17 mapped buttons and raw button 3, which the mapping leaves; 4 mapped
  // axes, raw axis 1 (only read as a trigger) and raw axis 2.
  EXPECT_EQ(CallBuiltin("gamepad_button_count", Args({4})), 18);
  EXPECT_EQ(CallBuiltin("gamepad_axis_count", Args({4})), 6);
  EXPECT_EQ(Value("gamepad_button_check", 4, GP_FACE1), 1) << "a is raw button 2";
  EXPECT_EQ(Value("gamepad_button_check", 4, GP_FACE1 + 1), 0);
  EXPECT_EQ(Value("gamepad_button_check", 4, GP_PADU), 1) << "the hat's up";
  // Raw axis 1 rests at 0, the middle of its -1..1 range, and the middle of 0..1 is 0.5.
  EXPECT_EQ(Value("gamepad_button_value", 4, 6), 0.5) << "a trigger from an axis runs 0..1";
  // The mapped buttons take 0 to 16 even where the mapping has no entry for them, so the first raw
  // button left over is 17.
  EXPECT_EQ(Value("gamepad_button_check", 4, 17), 1) << "raw button 3 after back";
  EXPECT_EQ(Value("gamepad_button_check", 4, GP_SELECT), 0) << "select reads the guide entry";
  EXPECT_EQ(Value("gamepad_button_check", 4, 16), 0) << "back is button 16";
  EXPECT_NEAR(Value("gamepad_axis_value", 4, GP_AXISLH), -1, 1e-3);
  // The leftover raw axes follow the four mapped ones in their raw order: index 4 is raw axis 1,
  // at rest, and index 5 is raw axis 2, at 16384 / 32768 = 0.5.
  EXPECT_NEAR(Value("gamepad_axis_value", 4, 4), 0, 1e-3);
  EXPECT_NEAR(Value("gamepad_axis_value", 4, 5), 0.5, 1e-3);
}

TEST_F(Gamepads, ADepartedJoysticksSlotGoesToTheNextOneToArrive) {
  AddJoystick("One", 2, 3, 1, 1);
  VirtualPad* two = AddJoystick("Two", 2, 3, 1, 2);
  StartSlots();
  // This first poll connects both joysticks. Their events are cleared below, so that only the loss
  // is left to check.
  Gamepad_Update();
  // The devices found first are listed last: the last one found has slot 4.
  EXPECT_EQ(CallBuiltinText("gamepad_get_description", Args({4})), "Two");
  EXPECT_EQ(CallBuiltinText("gamepad_get_description", Args({5})), "One");
  ClearEvents();
  two->Detach();
  // The rescan posts the loss itself, with no poll after it. One keeps slot 5, which leaves 4 as
  // the free slot.
  Gamepad_RescanDevices();
  EXPECT_EQ(Events(), std::vector<std::string>{Event("lost", 4)});
  EXPECT_EQ(CallBuiltinText("gamepad_get_description", Args({4})), "");
  ClearEvents();
  AddJoystick("Three", 2, 3, 1, 3);
  Gamepad_RescanDevices();
  EXPECT_EQ(Events(), std::vector<std::string>{Event("discovered", 4)});
  EXPECT_EQ(CallBuiltinText("gamepad_get_description", Args({4})), "Three");
  Gamepad_Update();
  // The one event is the arrival already seen above, still in the list; the poll must not add
  // another.
  EXPECT_EQ(Events().size(), 1u) << "a rescan's arrival is connected already";
}

TEST_F(Gamepads, NoDirectInputLeavesFourControllerSlots) {
  // Set before the slots start, since the start decides how many there are. TearDown puts the
  // options back.
  g_RunnerOptions.noDirectInput = true;
  AddJoystick("Ignored");
  StartSlots();
  Gamepad_Update();
  EXPECT_EQ(CallBuiltin("gamepad_get_device_count"), 4);
  EXPECT_EQ(CallBuiltin("gamepad_is_connected", Args({4})), 0);
  EXPECT_TRUE(Events().empty());
}

TEST_F(Gamepads, TheBuiltInsCheckSlotsAndRangesAndSayWhatTheyDo) {
  StartSlots();
  EXPECT_EQ(CallBuiltin("gamepad_is_supported"), 1);
  EXPECT_EQ(CallBuiltin("gamepad_get_device_count"), 12);
  // The nearest numbers on either side of the valid slots 0 to 11. Each call gives 0 or an empty
  // text instead of touching a slot.
  for (int pad : {-1, 12}) {
    SCOPED_TRACE(pad);
    EXPECT_EQ(CallBuiltin("gamepad_is_connected", Args({double(pad)})), 0);
    EXPECT_EQ(CallBuiltin("gamepad_get_button_threshold", Args({double(pad)})), 0);
    EXPECT_EQ(CallBuiltin("gamepad_set_vibration", Args({double(pad), 1, 1})), 0);
    EXPECT_EQ(CallBuiltinText("gamepad_get_description", Args({double(pad)})), "");
  }
  EXPECT_EQ(CallBuiltin("gamepad_get_button_threshold", Args({0})), 0.5);
  CallBuiltin("gamepad_set_button_threshold", Args({0, 1.5}));
  EXPECT_STREQ(g_RunnerError.errorLast, "Button threshold is outside the accepted range");
  // A refused value leaves the old one in place.
  EXPECT_EQ(CallBuiltin("gamepad_get_button_threshold", Args({0})), 0.5);
  CallBuiltin("gamepad_set_axis_deadzone", Args({0, -0.1}));
  EXPECT_STREQ(g_RunnerError.errorLast, "Axis dead zone is outside the accepted range");
  // The end of the range is accepted: 1 is stored, while -0.1 above was an error.
  CallBuiltin("gamepad_set_axis_deadzone", Args({0, 1}));
  EXPECT_EQ(CallBuiltin("gamepad_get_axis_deadzone", Args({0})), 1);
  CallBuiltin("gamepad_set_colour", Args({0, double(0x112233)}));
  // The three colour bytes come out in reverse order, 0x112233 as 0x332211, with bit 24 set above
  // them.
  EXPECT_TRUE(log.Has("setting pad color to 0x1332211\n")) << log.text;
  std::vector<SValue> line(1);
  Value_InitString(&line[0], "no commas");
  CallBuiltinValue("gamepad_add_hardware_mapping_from_string", std::move(line));
  EXPECT_TRUE(log.Has("Unable to parse mapping string - no commas\n")) << log.text;
  std::vector<SValue> good(1);
  Value_InitString(&good[0], "00ff,Pad,a:b1,platform:Linux,");
  CallBuiltinValue("gamepad_add_hardware_mapping_from_string", std::move(good));
  // The list was emptied in SetUp and the refused line added nothing, so the listing is exactly
  // this one mapping, with its platform moved ahead of the entry.
  EXPECT_EQ(CallBuiltinText("gamepad_get_hardware_mappings"), "00ff,Pad,platform:linux,a:b1,\n");
  std::vector<SValue> missing(1);
  Value_InitString(&missing[0], "no_such_mappings.txt");
  // A file that cannot be found counts as no mappings added, not as an error.
  EXPECT_EQ(CallBuiltin("gamepad_add_hardware_mapping_from_file", std::move(missing)), 0);
}

}  // namespace
