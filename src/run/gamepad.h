// Gamepads: a fixed table of slots, each a CGamepad with the current and the
// previous step's button and axis values, a button threshold, an axis dead
// zone and a vibration request. Slots 0-3 are the game controllers SDL
// knows (named buttons and axes), in the bit layout of the classic
// four-player controller interface: d-pad up, down, left, right, start,
// back, left and right stick, left and right shoulder, the two triggers at
// 10 and 11, then A, B, X, Y at 12-15; sticks with y counting upwards.
// Slots 4-11 are the other joysticks (run/gamepad_dinput.h). The gamepad_*
// built-ins read every slot through the same rules; the back-ends are
// polled once per game step inside the input commit, and a pad that comes
// or goes posts the asynchronous system event "gamepad discovered" or
// "gamepad lost" with its slot as "pad_index".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// Flags inside a raw button index: read an axis as a button (0x1000), its
// negative half (0x2000 with it); 0x4000 is ignored. Inside a raw axis
// index: read a button as an axis (0x1000), negate (0x8000).
constexpr int32_t GAMEPAD_AXIS_AS_BUTTON = 0x1000;
constexpr int32_t GAMEPAD_NEGATIVE_HALF = 0x2000;
constexpr int32_t GAMEPAD_IGNORED_FLAG = 0x4000;
constexpr int32_t GAMEPAD_BUTTON_AS_AXIS = 0x1000;
constexpr int32_t GAMEPAD_NEGATE = 0x8000;

// The scripts' button and axis constants.
enum : int32_t {
  GP_FACE1 = 32769, GP_FACE2, GP_FACE3, GP_FACE4, GP_SHOULDERL, GP_SHOULDERR, GP_SHOULDERLB, GP_SHOULDERRB,
  GP_SELECT, GP_START, GP_STICKL, GP_STICKR, GP_PADU, GP_PADD, GP_PADL, GP_PADR,
};
static_assert(GP_PADR == 32784);
constexpr int32_t GP_AXISLH = 32785;
constexpr int32_t GP_AXISLV = 32786;
constexpr int32_t GP_AXISRH = 32787;
constexpr int32_t GP_AXISRV = 32788;

constexpr int32_t GAMEPAD_XINPUT_SLOTS = 4;
constexpr int32_t GAMEPAD_DESCRIPTION_SIZE = 512;

class CGamepad {
 public:
  CGamepad(int32_t buttons, int32_t axes);
  CGamepad(const CGamepad&) = delete;
  CGamepad& operator=(const CGamepad&) = delete;

  // Stores the flag; a change posts the asynchronous event; a pad that is
  // (or stays) disconnected holds zero values.
  void SetConnected(bool connected);
  bool IsConnected() const { return m_connected; }
  // At most 511 bytes of the text (null: nothing changes).
  void SetDescription(const char* text);
  const char* GetDescription() const { return m_description; }
  // New zero arrays for the buttons (or the axes) when that count changed.
  void SetSizes(int32_t buttons, int32_t axes);
  // Current values become the previous ones; the arrays (of the current
  // counts) become the current values.
  void Update(const float* buttons, const float* axes);
  int32_t ButtonCount() const { return m_buttonCount; }
  int32_t AxisCount() const { return m_axisCount; }

  bool ButtonDown(int32_t button) const;
  bool ButtonPressed(int32_t button) const;
  bool ButtonReleased(int32_t button) const;
  float ButtonValue(int32_t button) const;
  // The dead zone rescales: 0 at its edge, +-1 at full deflection.
  float AxisValue(int32_t axis) const;
  // Each clamped to 0..1; a value that is not a finite number counts as 0.
  void SetVibration(float left, float right);
  float VibrationLeft() const { return m_vibrationLeft; }
  float VibrationRight() const { return m_vibrationRight; }
  // Pads here have no light: nothing happens.
  void SetColour(int32_t colour);

  float m_buttonThreshold = 0.5f;
  float m_axisDeadzone = 0.0f;

 private:
  // The value of an axis read as a button (flag GAMEPAD_AXIS_AS_BUTTON).
  float AxisAsButton(int32_t button, bool previous) const;
  bool Over(int32_t button, bool previous) const;

  bool m_connected = false;
  int32_t m_buttonCount = 0;
  int32_t m_axisCount = 0;
  std::vector<float> m_previousButtons;
  std::vector<float> m_buttons;
  std::vector<float> m_axes;
  std::vector<float> m_previousAxes;
  float m_vibrationLeft = 0.0f;
  float m_vibrationRight = 0.0f;
  char m_description[GAMEPAD_DESCRIPTION_SIZE] = {};
};

// The slot table.
extern int32_t g_GamepadCount;
extern CGamepad** g_Gamepads;
// Resizes the table (new slots empty).
void Gamepad_SetCount(int32_t count);
// The slot of a pad object; -1 when it is in none.
int32_t Gamepad_SlotOf(const CGamepad* pad);
// The slot's pad, or null (no such slot or none in it).
CGamepad* Gamepad_Get(int32_t slot);

// A script's button or axis argument as the slot's own index: the gp_
// constants by the slot's kind, raw indices unchanged.
int32_t Gamepad_MapButton(int32_t slot, int32_t button);
int32_t Gamepad_MapAxis(int32_t slot, int32_t axis);

// The run of the gamepads:
// - XInputLoad, at built-in registration: starts SDL's game controllers.
//   While the pads' start runs ahead (pad::StartAhead), it leaves the start
//   to XInputLoad_Finish and returns true; XInputLoad_Finish waits for it
//   and takes it (or says why it failed), before the window is made.
// - Gamepad_Init, when the window is made (run/gamepad_dinput.h): 4 + n
//   slots, the four controller slots made and scanned.
// - Gamepad_Update, every step: the joysticks, then the controllers.
// - XInput_Scan, on device changes: controllers that came and went.
// - Gamepad_PostDiscoveredAll, at a game restart: "gamepad discovered" for
//   every connected slot.
// - Gamepad_Shutdown, at the end of the run: every slot freed.
bool XInputLoad();
void XInputLoad_Finish();
void Gamepad_Init(int32_t directInputSlots);
void Gamepad_Update();
void XInput_Scan();
void Gamepad_PostDiscoveredAll();
void Gamepad_Shutdown();
// The controllers were started (what gamepad_is_supported says).
bool Gamepad_IsSupported();
// When they were not: says so on the runner log, once per run.
void Gamepad_WarnIfUnsupported();
// Every device-change message: the joysticks, the controllers and, unless
// "-nodirectinput", the other joysticks scanned again.
void Gamepad_RescanDevices();

// Registers the 21 gamepad_* built-ins, fills the controller-mapping list
// (run/gamepad_mapping.h) and starts the controllers.
void Gamepad_InitBuiltins();
