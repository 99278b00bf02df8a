// The two legacy joysticks of the joystick_* built-ins: joystick id 2 is
// the second device SDL lists, any other id the first (game controllers
// included). Positions are read as they are now: axes x, y, z, r, u, v
// (SDL's axes 0-5) as 0..65535 with 32767 centred (an axis the device
// lacks reads centred), 32 buttons as bits, the first hat in hundredths of
// a degree clockwise from up (65535 centred).
//
// The joystick stage of the game step (Joystick_DoEvents) turns the two
// joysticks into mouse events with the joystick numbers while any object
// handles one of them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t JOYSTICK_POV_CENTRED = 65535;

struct SJoystickPosition {
  uint32_t x = 0, y = 0, z = 0, r = 0, u = 0, v = 0;
  uint32_t buttons = 0;
  uint32_t pov = JOYSTICK_POV_CENTRED;
};

struct SJoystickCaps {
  std::string name;
  int32_t axes = 0;
  int32_t buttons = 0;
  bool hasPov = false;
};

// A hat's position (a mask of pad::HAT_ bits) in hundredths of a degree
// clockwise from up; JOYSTICK_POV_CENTRED for centred or impossible masks.
uint32_t Joystick_HatHundredths(uint8_t hat);

// False (out untouched) when the joystick is not there.
bool Joystick_GetPos(int32_t id, SJoystickPosition* out);
bool Joystick_GetCaps(int32_t id, SJoystickCaps* out);
// The numeric-keypad key of the stick's direction (97-105, 101 centred);
// 101 when the joystick is not there.
int32_t Joystick_Direction(int32_t id);

// Which of the two joysticks are there (only while joystick events are
// used).
void Joystick_Enumerate();
// The step's joystick stage.
void Joystick_DoEvents();
// Closes the devices and forgets what the stage decided (end of the run).
void Joystick_Release();

// The mouse event numbers the stage performs: joystick 1 left, right, up,
// down, buttons 1-8; joystick 2 the same.
constexpr int32_t EV_JOYSTICK1_LEFT = 16;
constexpr int32_t EV_JOYSTICK1_BUTTON1 = 21;
constexpr int32_t EV_JOYSTICK2_LEFT = 31;
constexpr int32_t EV_JOYSTICK2_BUTTON1 = 36;
