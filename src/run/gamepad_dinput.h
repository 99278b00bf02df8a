// Gamepad slots 4-11: the joysticks that are not game controllers (SDL has
// no mapping for them). Each attached one gets a record with a table of its
// objects (buttons, axes, hats) in the order of the device state record:
// axes x, y, z, rx, ry, rz and two sliders at offsets 0-31, four hats at
// 32-47, 128 buttons from 48. It is polled once per step into its slot's
// CGamepad: raw (buttons, then four buttons up, right, down, left per hat,
// and the axes), or through the controller mapping found for its GUID
// (run/gamepad_mapping.h): buttons "a" .. "dpright" as 0-15, "back" as 16,
// axes "leftx" .. "righty" as 0-3, then the objects the mapping did not
// use. Eight slot objects are made once; a device that arrives takes one
// from a stack of free ones and gives it back when it departs, so the next
// device to arrive takes that slot. With "-nodirectinput" none of this
// runs; the slot count is then 4.
//
// Main thread only.
#pragma once

#include <cstdint>

class CGamepad;
struct SGamepadMapping;
namespace pad {
struct Joystick;
}

constexpr int32_t DINPUT_SLOTS = 8;
constexpr int32_t DINPUT_STATE_SIZE = 272;
constexpr int32_t DINPUT_MAX_OBJECTS = 256;

enum : int32_t {
  DINPUT_OBJECT_BUTTON = 0,
  DINPUT_OBJECT_AXIS = 1,
  DINPUT_OBJECT_POV = 2,
};

struct SDInputObject {
  int32_t offset;  // of the value in the state record
  int32_t kind;
  int32_t index;   // within its kind
};

struct SDInputPad {
  SDInputPad* next = nullptr;
  int32_t instanceId = -1;  // the attached device (SDL's instance id)
  char productGuid[33] = {};
  pad::Joystick* device = nullptr;
  uint8_t state[DINPUT_STATE_SIZE] = {};
  char* instanceName = nullptr;
  char* productName = nullptr;
  CGamepad* gamepad = nullptr;
  const SGamepadMapping* mapping = nullptr;
  int32_t buttons = 0, povs = 0, axes = 0;
  SDInputObject objects[DINPUT_MAX_OBJECTS] = {};
  int32_t objectCount = 0;
  int32_t sliders = 0;
};

// The live records, in list order.
extern SDInputPad* g_DInputPads;

// When the main window is made: the eight slot objects (128 buttons, 40
// axes), object 0 on top of the free stack.
void DInput_CreatePadObjects();
// After the window exists: finds the joysticks, then Gamepad_Init (with no
// slots of its own under "-nodirectinput"). Runs the slot start once, also
// when the joysticks cannot be started.
void DirectInputLoad();
// The first n records take slot objects; slots first .. first + n - 1 are
// filled from the eight objects.
void DInput_AssignPads(int32_t first, int32_t n);
// Every step: polls each record into its slot object.
void DInput_Update();
// On device changes: records for arrived joysticks, departed ones dropped.
void DInput_Rescan();
// Frees every record.
void DInput_Release();
// Frees the eight slot objects (the end of a run).
void DInput_FreePadObjects();

// The hat mask of a hundredths-of-a-degree value: 0 when centred (low 16
// bits 0xFFFF), else the sector's mask (1 up, 2 right, 4 down, 8 left).
int32_t DInput_HatMask(uint32_t value);
// The slot values of a record through its mapping.
void DInput_MapState(SDInputPad* record, const float* buttons, const float* axes, const int32_t* hats);
