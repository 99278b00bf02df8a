// The gamepad and joystick layer over SDL2's game controllers and
// joysticks.
//
// Devices are found by device index (0 .. DeviceCount() - 1, an order that
// changes as devices come and go) and told apart by their instance id,
// which stays the same for as long as one device stays attached. A device
// that SDL recognises as a game controller (a known mapping) is opened as a
// Controller, with named buttons and axes; any device can be opened as a
// plain Joystick, with numbered axes, buttons and hats. Opening one device
// twice is allowed (SDL counts the openings).
//
// States are those of the last Update(). Input is read whether or not the
// program's window has the focus. Main thread only.
#pragma once

#include <cstdint>

namespace pad {

// Starts the joystick and game-controller layers (once; later calls count
// the starts). False with the reason in *error (static text).
bool Init(const char** error);
// Undoes one Init; the last one stops the layers. Safe when not started.
void Quit();
// Begins the layers' start on a thread of its own (when they are not
// started), so that it runs beside work of the caller's: SDL reads the
// system's devices and its table of controller layouts, which takes
// milliseconds. Until EndStartAhead the caller makes no other SDL call, from
// any thread, except Init, which waits for the start and takes it as its
// own (its result and reason are the start's).
void StartAhead();
// Waits for a start begun by StartAhead. One that no Init took is undone,
// so that the layers are as they were before StartAhead. Nothing when no
// start is under way.
void EndStartAhead();
// A start begun by StartAhead has not been waited for yet.
bool StartIsAhead();
bool IsStarted();
// Reads every open device's state.
void Update();

// The kinds of device SDL tells (its joystick types).
enum DeviceType : int32_t {
  TYPE_UNKNOWN = 0,
  TYPE_GAMECONTROLLER = 1,
  TYPE_WHEEL = 2,
  TYPE_ARCADE_STICK = 3,
  TYPE_FLIGHT_STICK = 4,
  TYPE_DANCE_PAD = 5,
  TYPE_GUITAR = 6,
  TYPE_DRUM_KIT = 7,
  TYPE_ARCADE_PAD = 8,
  TYPE_THROTTLE = 9,
};

constexpr int32_t kGuidTextSize = 33;  // 32 lowercase hexadecimal digits and the terminator
constexpr int32_t kNameSize = 128;

struct DeviceInfo {
  int32_t instanceId = -1;
  bool isController = false;
  DeviceType type = TYPE_UNKNOWN;
  char guid[kGuidTextSize] = {};  // the device's GUID as SDL writes it
  char name[kNameSize] = {};
};

// The attached devices.
int32_t DeviceCount();
// False (out untouched) for an index outside 0 .. DeviceCount() - 1.
bool GetDeviceInfo(int32_t deviceIndex, DeviceInfo* out);

// ----------------------------------------------------- game controllers

// Buttons and axes of a game controller, in SDL's order.
enum ControllerButton : int32_t {
  BUTTON_A, BUTTON_B, BUTTON_X, BUTTON_Y, BUTTON_BACK, BUTTON_GUIDE, BUTTON_START,
  BUTTON_LEFTSTICK, BUTTON_RIGHTSTICK, BUTTON_LEFTSHOULDER, BUTTON_RIGHTSHOULDER,
  BUTTON_DPAD_UP, BUTTON_DPAD_DOWN, BUTTON_DPAD_LEFT, BUTTON_DPAD_RIGHT,
  BUTTON_COUNT
};
enum ControllerAxis : int32_t {
  AXIS_LEFTX, AXIS_LEFTY, AXIS_RIGHTX, AXIS_RIGHTY, AXIS_TRIGGERLEFT, AXIS_TRIGGERRIGHT,
  AXIS_COUNT
};

struct ControllerState {
  bool buttons[BUTTON_COUNT] = {};
  // Sticks -32768..32767 with y counting downwards; triggers 0..32767.
  int16_t axes[AXIS_COUNT] = {};
};

struct Controller;  // opaque

// Null when the device is no game controller or cannot be opened.
Controller* OpenController(int32_t deviceIndex);
void CloseController(Controller* controller);
bool ControllerAttached(Controller* controller);
int32_t ControllerInstanceId(Controller* controller);
DeviceType ControllerType(Controller* controller);
// False (state zero) when the controller is gone.
bool ReadController(Controller* controller, ControllerState* out);
// Runs the low- and high-frequency motors at the given speeds for the
// given time (0, 0 stops them). False when the device cannot rumble.
bool Rumble(Controller* controller, uint16_t low, uint16_t high, uint32_t milliseconds);

// ------------------------------------------------------------ joysticks

// Hat positions: a mask of these bits, 0 centred.
constexpr uint8_t HAT_UP = 1;
constexpr uint8_t HAT_RIGHT = 2;
constexpr uint8_t HAT_DOWN = 4;
constexpr uint8_t HAT_LEFT = 8;

struct Joystick;  // opaque

// Null when the device cannot be opened.
Joystick* OpenJoystick(int32_t deviceIndex);
void CloseJoystick(Joystick* joystick);
bool JoystickAttached(Joystick* joystick);
const char* JoystickName(Joystick* joystick);
int32_t JoystickAxes(Joystick* joystick);
int32_t JoystickButtons(Joystick* joystick);
int32_t JoystickHats(Joystick* joystick);
// -32768..32767; 0 for an axis the device does not have.
int16_t JoystickAxis(Joystick* joystick, int32_t axis);
bool JoystickButton(Joystick* joystick, int32_t button);
// A mask of the HAT_ bits; 0 for a hat the device does not have.
uint8_t JoystickHat(Joystick* joystick, int32_t hat);

}  // namespace pad
