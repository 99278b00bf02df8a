// The names of events, key codes and event numbers that the error report
// shows.
#include "builtins/event_names.h"

#include <gtest/gtest.h>

#include <string>

#include "data/object.h"
#include "run/runner_error.h"

namespace {

// Event types with event numbers, key codes and plain event numbers are turned into names and
// compared with exact texts, and a last test follows one such name into a runtime error report.
// The lookups take their input as arguments, whereas the report reads the current event from
// globals, which that test sets beforehand and resets at its end.
TEST(EventNames, EventsByType) {
  // Type 7 is split by its number: 62 and 64 take the async prefix, 10 and 59 the other one. An
  // unknown number keeps its type's prefix, while an unknown type replaces the whole name.
  struct Case {
    int32_t type, number;
    const char* name;
  } cases[] = {
      {0, 0, "Create Event"},
      {1, 0, "Destroy Event"},
      {2, 3, "Alarm Event for alarm 3"},
      {3, 1, " Step Event1"},
      {4, 99, " Step Event<undefined>"},
      {5, 65, "Keyboard Event for A-key Key"},
      {6, 53, "Mouse Event for Glob Left Pressed"},
      {7, 62, "Async Event: HTTP"},
      {7, 10, "Other Event: User Defined 0"},
      {7, 64, "Async Event: <unknown>"},
      {7, 59, "Other Event: <unknown>"},
      {8, 0, "Draw Event"},
      {9, 13, "Key Press Event for <Enter> Key"},
      {10, 112, "Key Release Event for F1 Key"},
      {14, 0, "PreCreate Event"},
      {11, 0, "<Unknown Event>"},
      {12, 0, "<Unknown Event>"},
      {15, 0, "<Unknown Event>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Event_GetName(c.type, c.number), c.name) << c.type << "," << c.number;
}

TEST(EventNames, KeyCodes) {
  // Digits and letters go by character code (48 is 0, 90 is Z) and keypad digits count from 96, so
  // 100 is Keypad-4. 108 is a gap between named keys.
  struct Case {
    int32_t key;
    const char* name;
  } cases[] = {{0, "<no key>"},  {1, "<any key>"}, {8, "<Backspace>"}, {32, "<Space>"},    {46, "<Delete>"},
               {48, "0-key"},    {90, "Z-key"},    {96, "Keypad-0"},   {100, "Keypad-4"},  {106, "Keypad *"},
               {111, "Keypad /"}, {112, "F1"},     {123, "F12"},       {108, "<unknown>"}, {200, "<unknown>"},
               {-1, "<unknown>"}};
  for (const Case& c : cases) EXPECT_STREQ(KeyCode_GetName(c.key), c.name) << c.key;
}

TEST(EventNames, NumberedNames) {
  EXPECT_STREQ(MouseEvent_GetName(0), "Left Button");
  EXPECT_STREQ(MouseEvent_GetName(28), "Joystick 1 Button 8");
  EXPECT_STREQ(MouseEvent_GetName(36), "Joystick 2 Button 1");
  EXPECT_STREQ(MouseEvent_GetName(20), "<unknown>");
  EXPECT_STREQ(MouseEvent_GetName(61), "Mouse Wheel Down");
  EXPECT_STREQ(MouseEvent_GetName(62), "<unknown>");
  // User events count from 10, so 25 is number 15 and 26 is just past the last.
  EXPECT_STREQ(OtherEvent_GetName(25), "User Defined 15");
  EXPECT_STREQ(OtherEvent_GetName(30), "Close Button");
  EXPECT_STREQ(OtherEvent_GetName(47), "Outside View 7");
  EXPECT_STREQ(OtherEvent_GetName(57), "Boundary View 7");
  EXPECT_STREQ(OtherEvent_GetName(58), "Animation Update");
  EXPECT_STREQ(OtherEvent_GetName(26), "<unknown>");
  EXPECT_STREQ(OtherEvent_GetName(-1), "<unknown>");
  EXPECT_STREQ(AsyncEvent_GetName(60), "Image Loaded");
  EXPECT_STREQ(AsyncEvent_GetName(72), "Save-Load");
  EXPECT_STREQ(AsyncEvent_GetName(75), "System Event");
  EXPECT_STREQ(AsyncEvent_GetName(64), "<unknown>");
  EXPECT_STREQ(AsyncEvent_GetName(76), "<unknown>");
}

TEST(EventNames, TheErrorReportUsesThem) {
  g_ErrorReportSources.showDialog = [](const char*, bool) { return false; };
  g_CurrentEventType = 7;
  // 13 - 10 gives the "User Defined 3" expected below.
  g_CurrentEventNumber = 13;
  Error_ReportRuntime("no such thing", false);
  ASSERT_NE(g_RunnerError.errorLast, nullptr);
  const std::string text = g_RunnerError.errorLast;
  EXPECT_NE(text.find("action number 1\nof Other Event: User Defined 3\nfor object"), std::string::npos) << text;
  // These globals outlive the test, so later tests would otherwise report under this event.
  g_CurrentEventType = -1;
  g_CurrentEventNumber = 0;
  g_ErrorReportSources = SErrorReportSources{};
  RunnerError_Reset();
}

}  // namespace
