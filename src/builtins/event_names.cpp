#include "builtins/event_names.h"

#include <cstdio>

#include "data/object.h"

namespace {

constexpr const char* kUnknown = "<unknown>";

// Names by number from `first`; null entries are unknown numbers.
const char* FromTable(const char* const* table, int32_t count, int32_t first, int32_t number) {
  const int32_t at = number - first;
  if (at < 0 || at >= count || table[at] == nullptr) return kUnknown;
  return table[at];
}

constexpr const char* kMouseNames[] = {
    "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",
    "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
    nullptr, nullptr, nullptr, nullptr,
    "Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down", nullptr,
    "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
    "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8",
    nullptr, nullptr,
    "Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down", nullptr,
    "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
    "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Glob Left Button", "Glob Right Button", "Glob Middle Button", "Glob Left Pressed", "Glob Right Pressed",
    "Glob Middle Pressed", "Glob Left Released", "Glob Right Released", "Glob Middle Released", nullptr,
    "Mouse Wheel Up", "Mouse Wheel Down"};
static_assert(sizeof kMouseNames / sizeof kMouseNames[0] == 62);

constexpr const char* kOtherNames[] = {
    "Outside Room", "Intersect Boundary", "Game Start", "Game End", "Room Start", "Room End", "No More Lives",
    "Animation End", "End Of Path", "No More Health",
    "User Defined 0", "User Defined 1", "User Defined 2", "User Defined 3", "User Defined 4", "User Defined 5",
    "User Defined 6", "User Defined 7", "User Defined 8", "User Defined 9", "User Defined 10", "User Defined 11",
    "User Defined 12", "User Defined 13", "User Defined 14", "User Defined 15",
    nullptr, nullptr, nullptr, nullptr, "Close Button",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3", "Outside View 4", "Outside View 5",
    "Outside View 6", "Outside View 7", nullptr, nullptr,
    "Boundary View 0", "Boundary View 1", "Boundary View 2", "Boundary View 3", "Boundary View 4",
    "Boundary View 5", "Boundary View 6", "Boundary View 7", "Animation Update"};
static_assert(sizeof kOtherNames / sizeof kOtherNames[0] == 59);

constexpr const char* kAsyncNames[] = {
    "Image Loaded", "Sound Loaded", "HTTP", "Dialog", nullptr, nullptr, "IAP", "Cloud", "Networking", "Steam",
    "Social", "Push", "Save-Load", "Audio Recording", "Audio Playback", "System Event"};
static_assert(sizeof kAsyncNames / sizeof kAsyncNames[0] == 16);

}  // namespace

const char* MouseEvent_GetName(int32_t number) {
  return FromTable(kMouseNames, static_cast<int32_t>(sizeof kMouseNames / sizeof kMouseNames[0]), 0, number);
}

const char* OtherEvent_GetName(int32_t number) {
  return FromTable(kOtherNames, static_cast<int32_t>(sizeof kOtherNames / sizeof kOtherNames[0]), 0, number);
}

const char* AsyncEvent_GetName(int32_t number) {
  return FromTable(kAsyncNames, static_cast<int32_t>(sizeof kAsyncNames / sizeof kAsyncNames[0]), 60, number);
}

const char* KeyCode_GetName(int32_t key) {
  static char name[64];
  switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
  }
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    std::snprintf(name, sizeof name, "%c-key", static_cast<char>(key));
  } else if (key >= 96 && key <= 105) {
    std::snprintf(name, sizeof name, "Keypad-%d", key - 96);
  } else if (key >= 112 && key <= 123) {
    std::snprintf(name, sizeof name, "F%d", key - 111);
  } else {
    return kUnknown;
  }
  return name;
}

const char* Event_GetName(int32_t type, int32_t number) {
  static char name[512];
  switch (type) {
    case EVENT_CREATE: return "Create Event";
    case EVENT_DESTROY: return "Destroy Event";
    case EVENT_ALARM: std::snprintf(name, sizeof name, "Alarm Event for alarm %d", number); break;
    case EVENT_STEP: std::snprintf(name, sizeof name, " Step Event%d", number); break;
    case EVENT_COLLISION: std::snprintf(name, sizeof name, " Step Event%s", Object_GetName(number)); break;
    case EVENT_KEYBOARD:
      std::snprintf(name, sizeof name, "%s%s%s", "Keyboard Event for ", KeyCode_GetName(number), " Key");
      break;
    case EVENT_MOUSE: std::snprintf(name, sizeof name, "%s%s", "Mouse Event for ", MouseEvent_GetName(number)); break;
    case EVENT_OTHER:
      if (number >= 60) {
        std::snprintf(name, sizeof name, "Async Event: %s", AsyncEvent_GetName(number));
      } else {
        std::snprintf(name, sizeof name, "%s%s", "Other Event: ", OtherEvent_GetName(number));
      }
      break;
    case EVENT_DRAW: return "Draw Event";
    case EVENT_KEYPRESS:
      std::snprintf(name, sizeof name, "%s%s%s", "Key Press Event for ", KeyCode_GetName(number), " Key");
      break;
    case EVENT_KEYRELEASE:
      std::snprintf(name, sizeof name, "%s%s%s", "Key Release Event for ", KeyCode_GetName(number), " Key");
      break;
    case EVENT_PRECREATE: return "PreCreate Event";
    default: return "<Unknown Event>";
  }
  return name;
}
