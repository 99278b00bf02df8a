// Gamepad slots, the CGamepad values and the game-controller back-end.
#include "run/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/ds_link.h"
#include "data/general_info.h"
#include "platform/pad.h"
#include "run/command_line.h"
#include "run/event_dispatch.h"
#include "run/gamepad_dinput.h"
#include "run/gamepad_mapping.h"
#include "run/joystick.h"
#include "run/step_events.h"

// Keeps the table of pad slots, polls the game controllers into slots 0-3 and answers questions
// about buttons and axes. XInput_Scan pairs opened controllers with slots; Gamepad_Update then
// reads the connected ones through UpdateController, which hands the values to CGamepad::Update
// and sends the vibration request back to the device. Presses and releases come from comparing the
// current arrays with the previous ones, so polling belongs once in a step. Gamepad_Init has to
// make the table before a scan or a poll can have any effect. Pads from slot 4 up are owned by
// gamepad_dinput.cpp and are merely pointed at from here.
int32_t g_GamepadCount = 0;
CGamepad** g_Gamepads = nullptr;

namespace {

// How long one step's vibration request runs; every step sends it again.
constexpr uint32_t kRumbleMilliseconds = 250;
constexpr int32_t kControllerButtons = 16;
constexpr int32_t kControllerAxes = 4;

bool s_controllersStarted = false;
bool s_warned = false;  // the missing-controllers warning, once per run
// The controller open in each of the four controller slots.
pad::Controller* s_controllers[GAMEPAD_XINPUT_SLOTS] = {};

// The controller-slot button index of each of gp_face1 .. gp_padr.
constexpr int32_t kControllerButtonOf[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};

// The slot is looked up in the table at the moment of posting, so a pad that is not in g_Gamepads
// yet would be announced with pad_index -1. When no map can be made, no event is posted.
void PostConnection(const CGamepad* pad, bool connected) {
  const SDsMapPair pairs[] = {
      {"event_type", 0, connected ? "gamepad discovered" : "gamepad lost"},
      {"pad_index", static_cast<double>(Gamepad_SlotOf(pad)), nullptr},
  };
  const int32_t map = DsMap_CreateFromPairs(2, pairs);
  if (map >= 0) Async_PostEvent(map, EV_OTHER_ASYNC_SYSTEM);
}

// Polling needs both the started back-end and the feature bit of the game data, whereas
// Gamepad_IsSupported looks at the start alone; a game without the bit can report support and
// still have slots 0-3 stay empty.
bool ControllersPolled() { return s_controllersStarted && (g_GeneralInfo.featureMask & kFeatureXInput) != 0; }

// The description a controller slot takes from the kind of device; null
// for the kinds that leave it as it is.
const char* DescriptionOf(pad::DeviceType type) {
  switch (type) {
    case pad::TYPE_GAMECONTROLLER: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
    case pad::TYPE_WHEEL: return "Xbox 360 Controller (XInput WHEEL)";
    case pad::TYPE_ARCADE_STICK: return "Xbox 360 Controller (XInput ARCADE STICK)";
    case pad::TYPE_FLIGHT_STICK: return "Xbox 360 Controller (XInput FLIGHT STICK)";
    case pad::TYPE_DANCE_PAD: return "Xbox 360 Controller (XInput DANCE PAD)";
    case pad::TYPE_GUITAR: return "Xbox 360 Controller (XInput GUITAR)";
    case pad::TYPE_DRUM_KIT: return "Xbox 360 Controller (XInput DRUM KIT)";
    default: return nullptr;
  }
}

// Closes the device and empties both halves of the slot, so that a connected pad in slots 0-3 goes
// with an open controller. The next XInput_Scan can give the slot to another device.
void DropController(int32_t slot) {
  pad::CloseController(s_controllers[slot]);
  s_controllers[slot] = nullptr;
  if (CGamepad* pad = Gamepad_Get(slot)) {
    pad->SetDescription("");
    pad->SetConnected(false);
  }
}

// A stick's y counts upwards; -32768 downwards becomes the largest upward
// value.
float StickY(int16_t y) { return static_cast<float>(y == -32768 ? 32767 : -y) / 32768.0f; }

void UpdateController(int32_t slot, CGamepad* pad) {
  pad::ControllerState state;
  // A failed read counts as a lost controller: the slot is dropped now instead of waiting for a
  // device-change scan, and the pad's values become zero.
  if (!pad::ReadController(s_controllers[slot], &state)) {
    DropController(slot);
    return;
  }
  // Position in this table is the button index of the slot. BUTTON_COUNT at 10 and 11 marks the
  // places of the triggers; it reads as 0 here and is overwritten below.
  constexpr pad::ControllerButton kBits[kControllerButtons] = {
      pad::BUTTON_DPAD_UP,      pad::BUTTON_DPAD_DOWN,     pad::BUTTON_DPAD_LEFT, pad::BUTTON_DPAD_RIGHT,
      pad::BUTTON_START,        pad::BUTTON_BACK,          pad::BUTTON_LEFTSTICK, pad::BUTTON_RIGHTSTICK,
      pad::BUTTON_LEFTSHOULDER, pad::BUTTON_RIGHTSHOULDER, pad::BUTTON_COUNT,     pad::BUTTON_COUNT,
      pad::BUTTON_A,            pad::BUTTON_B,             pad::BUTTON_X,         pad::BUTTON_Y,
  };
  float buttons[kControllerButtons];
  for (int32_t b = 0; b < kControllerButtons; ++b)
    buttons[b] = kBits[b] != pad::BUTTON_COUNT && state.buttons[kBits[b]] ? 1.0f : 0.0f;
  // Triggers as 0..255, read as that / 256.
  auto trigger = [](int16_t value) {
    // Negative readings count as released. 16383 becomes 127, read as about 0.496, and 16384
    // becomes 128, read as exactly 0.5, the default button threshold. Full travel gives 255 / 256,
    // so a trigger never reaches 1.
    const int32_t v = std::clamp<int32_t>(value, 0, 32767);
    return static_cast<float>((v * 255 + 16383) / 32767) / 256.0f;
  };
  buttons[10] = trigger(state.axes[pad::AXIS_TRIGGERLEFT]);
  buttons[11] = trigger(state.axes[pad::AXIS_TRIGGERRIGHT]);
  const float axes[kControllerAxes] = {
      static_cast<float>(state.axes[pad::AXIS_LEFTX]) / 32768.0f,
      StickY(state.axes[pad::AXIS_LEFTY]),
      static_cast<float>(state.axes[pad::AXIS_RIGHTX]) / 32768.0f,
      StickY(state.axes[pad::AXIS_RIGHTY]),
  };
  pad->Update(buttons, axes);
  // SetVibration keeps both requests within 0..1, so the product fits 16 bits: 1 gives 65535 and
  // 0.5 gives 32767.
  const auto speed = [](float v) { return static_cast<uint16_t>(v * 65535.0f); };
  pad::Rumble(s_controllers[slot], speed(pad->VibrationLeft()), speed(pad->VibrationRight()), kRumbleMilliseconds);
}

}  // namespace

// ---------------------------------------------------------------- CGamepad

CGamepad::CGamepad(int32_t buttons, int32_t axes) {
  SetSizes(buttons, axes);
  g_RunnerLog->Output("GAMEPAD: %d axis values (last) at 0x%x\n", axes,
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_previousAxes.data())));
}

// The flag is stored before the event is posted, and an unchanged flag posts nothing, so callers
// may repeat the call every step. Clearing the previous arrays along with the current ones means
// that a button held while the pad is lost does not show up as released.
void CGamepad::SetConnected(bool connected) {
  const bool changed = connected != m_connected;
  m_connected = connected;
  if (changed) PostConnection(this, connected);
  if (!connected) {
    for (std::vector<float>* values : {&m_previousButtons, &m_buttons, &m_axes, &m_previousAxes})
      std::fill(values->begin(), values->end(), 0.0f);
  }
}

void CGamepad::SetDescription(const char* text) {
  // Comparing 511 bytes matches what the buffer can hold, so a longer text with the same beginning
  // counts as unchanged. The early return also covers a pad's own description being passed in,
  // which snprintf must not copy onto itself.
  if (text == nullptr || std::strncmp(text, m_description, sizeof m_description - 1) == 0) return;
  std::snprintf(m_description, sizeof m_description, "%s", text);
}

// Unchanged counts leave the values alone, which lets a back-end call this before every Update
// without losing the previous step. Current and previous arrays are resized together, as the
// queries check an index against one count for both. Negative counts become 0.
void CGamepad::SetSizes(int32_t buttons, int32_t axes) {
  buttons = std::max(buttons, 0);
  axes = std::max(axes, 0);
  if (buttons != m_buttonCount) {
    m_buttons.assign(static_cast<size_t>(buttons), 0.0f);
    m_previousButtons.assign(static_cast<size_t>(buttons), 0.0f);
    m_buttonCount = buttons;
  }
  if (axes != m_axisCount) {
    m_axes.assign(static_cast<size_t>(axes), 0.0f);
    m_previousAxes.assign(static_cast<size_t>(axes), 0.0f);
    m_axisCount = axes;
  }
}

// The caller's arrays must hold at least m_buttonCount and m_axisCount values, so SetSizes goes
// first when the counts may differ. With a null array the current values stay and equal the
// previous ones, which yields neither a press nor a release.
void CGamepad::Update(const float* buttons, const float* axes) {
  m_previousButtons = m_buttons;
  m_previousAxes = m_axes;
  if (buttons != nullptr) std::copy(buttons, buttons + m_buttonCount, m_buttons.begin());
  if (axes != nullptr) std::copy(axes, axes + m_axisCount, m_axes.begin());
}

// Strips the flags to find the axis, so 0x3001 reads the negative half of axis 1: with a dead zone
// of 0.1, -0.8 gives 0.8 and +0.8 gives 0. Unlike AxisValue it does not rescale what lies beyond
// the dead zone. An axis that does not exist gives 0.
float CGamepad::AxisAsButton(int32_t button, bool previous) const {
  const int32_t axis = button & ~(GAMEPAD_AXIS_AS_BUTTON | GAMEPAD_NEGATIVE_HALF | GAMEPAD_IGNORED_FLAG);
  if (axis < 0 || axis >= m_axisCount) return 0.0f;
  const float v = (previous ? m_previousAxes : m_axes)[static_cast<size_t>(axis)];
  const float dz = m_axisDeadzone;
  if ((button & GAMEPAD_NEGATIVE_HALF) != 0) return v < -dz ? std::fabs(v) : 0.0f;
  return v > dz ? v : 0.0f;
}

// The button's (or axis-as-button's) value in this or the previous step
// reaches the threshold; false for a button that does not exist.
bool CGamepad::Over(int32_t button, bool previous) const {
  if (button < 0) return false;
  if ((button & GAMEPAD_AXIS_AS_BUTTON) != 0) return AxisAsButton(button, previous) >= m_buttonThreshold;
  if (button >= m_buttonCount) return false;
  return (previous ? m_previousButtons : m_buttons)[static_cast<size_t>(button)] >= m_buttonThreshold;
}

bool CGamepad::ButtonDown(int32_t button) const { return Over(button, false); }

// True for the one step in which the value crosses the threshold: at 0.5, a previous 0.3 and a
// current 0.7 count as pressed, and a further 0.7 in the next step does not.
bool CGamepad::ButtonPressed(int32_t button) const {
  if (button < 0 || ((button & GAMEPAD_AXIS_AS_BUTTON) == 0 && button >= m_buttonCount)) return false;
  return Over(button, false) && !Over(button, true);
}

bool CGamepad::ButtonReleased(int32_t button) const {
  if (button < 0 || ((button & GAMEPAD_AXIS_AS_BUTTON) == 0 && button >= m_buttonCount)) return false;
  return !Over(button, false) && Over(button, true);
}

float CGamepad::ButtonValue(int32_t button) const {
  if (button < 0) return 0.0f;
  if ((button & GAMEPAD_AXIS_AS_BUTTON) != 0) return AxisAsButton(button, false);
  return button < m_buttonCount ? m_buttons[static_cast<size_t>(button)] : 0.0f;
}

float CGamepad::AxisValue(int32_t axis) const {
  if (axis < 0) return 0.0f;
  // A button read as an axis skips the dead zone and the sign, and its index is checked against
  // the button count, not the axis count.
  if ((axis & GAMEPAD_BUTTON_AS_AXIS) != 0) {
    const int32_t button = axis & ~GAMEPAD_BUTTON_AS_AXIS;
    return button < m_buttonCount ? m_buttons[static_cast<size_t>(button)] : 0.0f;
  }
  float sign = 1.0f;
  if ((axis & GAMEPAD_NEGATE) != 0) {
    sign = -1.0f;
    axis &= ~GAMEPAD_NEGATE;
  }
  if (axis >= m_axisCount) return 0.0f;
  const float v = m_axes[static_cast<size_t>(axis)];
  const float dz = m_axisDeadzone;
  const float direction = v < 0.0f ? -1.0f : 1.0f;
  // Without a dead zone the value passes unscaled. Otherwise a zone of 0.2 turns -0.6 into -(0.6 -
  // 0.2) / 0.8 = -0.5. A zone of 1 or more is answered before the division, whose divisor would be
  // zero or negative; what reaches that line is at full deflection.
  if (dz <= 0.0f) return v * sign;
  if (std::fabs(v) < dz) return 0.0f;
  if (dz >= 1.0f) return direction * sign;
  return (std::fabs(v) - dz) / (1.0f - dz) * direction * sign;
}

void CGamepad::SetVibration(float left, float right) {
  // The finite check comes first because std::clamp passes a NaN through, and UpdateController
  // later converts the result to an integer. Infinity becomes 0 as well, not 1.
  const auto clamp = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  m_vibrationLeft = clamp(left);
  m_vibrationRight = clamp(right);
}

void CGamepad::SetColour(int32_t) {}

// ------------------------------------------------------------- the slots

void Gamepad_SetCount(int32_t count) {
  g_RunnerLog->Output("Attempting to set gamepadcount to %d\n", count);
  count = std::max(count, 0);
  // At least one entry is allocated, so the table is non-null even for a count of 0. The trailing
  // parentheses set the entries to null, which Gamepad_Get reports as an empty slot. Pads are
  // carried over by pointer and keep their state.
  auto** slots = new CGamepad*[static_cast<size_t>(count > 0 ? count : 1)]();
  for (int32_t i = 0; i < std::min(count, g_GamepadCount); ++i) slots[i] = g_Gamepads[i];
  delete[] g_Gamepads;
  g_Gamepads = slots;
  g_GamepadCount = count;
}

int32_t Gamepad_SlotOf(const CGamepad* pad) {
  for (int32_t i = 0; pad != nullptr && i < g_GamepadCount; ++i) {
    if (g_Gamepads[i] == pad) return i;
  }
  return -1;
}

CGamepad* Gamepad_Get(int32_t slot) { return slot >= 0 && slot < g_GamepadCount ? g_Gamepads[slot] : nullptr; }

// gp_start is 9 places after GP_FACE1: in slots 0-3 the table turns it into 4, in the later slots
// it stays 9, which fits the order in which DInput_MapState puts out its first sixteen buttons. An
// unnamed value from 32768 up becomes button 0 in slots 0-3.
int32_t Gamepad_MapButton(int32_t slot, int32_t button) {
  if (button < 32768) return button;
  const bool named = button >= GP_FACE1 && button <= GP_PADR;
  if (slot < GAMEPAD_XINPUT_SLOTS) return named ? kControllerButtonOf[button - GP_FACE1] : 0;
  return named ? button - GP_FACE1 : button;
}

// The vertical sticks of slots 0-3 are stored upwards, so their constants carry the negate flag
// and scripts read downwards as positive: gp_axislv gives 1 | 0x8000 = 32769. Map an argument once
// only, since that result is itself above 32767 and a second pass would turn it into 0.
int32_t Gamepad_MapAxis(int32_t slot, int32_t axis) {
  if (axis < 32768) return axis;
  const bool named = axis >= GP_AXISLH && axis <= GP_AXISRV;
  if (!named) return slot < GAMEPAD_XINPUT_SLOTS ? 0 : axis;
  const int32_t index = axis - GP_AXISLH;
  if (slot < GAMEPAD_XINPUT_SLOTS && (axis == GP_AXISLV || axis == GP_AXISRV)) return index | GAMEPAD_NEGATE;
  return index;
}

// ------------------------------------------------------------ the run

namespace {

// XInputLoad found the pads' start running ahead and left it to
// XInputLoad_Finish.
bool s_loadLeftAhead = false;

// A successful pad::Init is paired with the pad::Quit in Gamepad_Shutdown; XInputLoad returns
// early when already started, which keeps that pairing one to one.
bool StartControllers() {
  const char* error = nullptr;
  s_controllersStarted = pad::Init(&error);
  if (!s_controllersStarted)
    g_RunnerLog->Output("Unable to start the game controllers: %s\n", error != nullptr ? error : "");
  return s_controllersStarted;
}

}  // namespace

bool XInputLoad() {
  if (s_controllersStarted) return true;
  // True here means that the start is still pending, not that it worked; s_controllersStarted
  // stays false until XInputLoad_Finish has run.
  if (pad::StartIsAhead()) {
    s_loadLeftAhead = true;
    return true;
  }
  return StartControllers();
}

void XInputLoad_Finish() {
  if (!s_loadLeftAhead) return;
  s_loadLeftAhead = false;
  StartControllers();
}

bool Gamepad_IsSupported() { return s_controllersStarted; }

void Gamepad_WarnIfUnsupported() {
  if (s_controllersStarted || s_warned) return;
  s_warned = true;
  g_RunnerLog->Output("!!!!! %s not found. Gamepad support disabled\n", "SDL game controller support");
}

// The order matters: the table must have its size before DInput_AssignPads writes slots from 4 up,
// and slots 0-3 need their pads before XInput_Scan can connect controllers to them.
void Gamepad_Init(int32_t directInputSlots) {
  Gamepad_SetCount(GAMEPAD_XINPUT_SLOTS + directInputSlots);
  for (int32_t i = 0; i < GAMEPAD_XINPUT_SLOTS; ++i) {
    delete g_Gamepads[i];
    g_Gamepads[i] = new CGamepad(kControllerButtons, kControllerAxes);
  }
  if (!g_RunnerOptions.noDirectInput) DInput_AssignPads(GAMEPAD_XINPUT_SLOTS, directInputSlots);
  XInput_Scan();
}

void XInput_Scan() {
  if (!ControllersPolled() || g_Gamepads == nullptr) return;
  // Departed controllers go first, so that their slots are free for the devices found below.
  for (int32_t slot = 0; slot < GAMEPAD_XINPUT_SLOTS; ++slot) {
    if (s_controllers[slot] != nullptr && !pad::ControllerAttached(s_controllers[slot])) DropController(slot);
  }
  const int32_t devices = pad::DeviceCount();
  for (int32_t d = 0; d < devices; ++d) {
    pad::DeviceInfo info;
    if (!pad::GetDeviceInfo(d, &info) || !info.isController) continue;
    int32_t free = -1;
    bool held = false;
    // Walking downwards leaves the lowest free slot in `free`: with controllers in 0 and 2 it
    // becomes 3, then 1. The walk does not stop at a free slot, because the device may already be
    // held by a lower one.
    for (int32_t slot = GAMEPAD_XINPUT_SLOTS - 1; slot >= 0; --slot) {
      if (s_controllers[slot] == nullptr) {
        free = slot;
      } else if (pad::ControllerInstanceId(s_controllers[slot]) == info.instanceId) {
        held = true;
      }
    }
    if (held || free < 0) continue;
    s_controllers[free] = pad::OpenController(d);
    // The local `pad` hides the namespace for plain use only; in pad::ControllerType the name
    // before the colons still finds the namespace.
    CGamepad* pad = Gamepad_Get(free);
    if (s_controllers[free] == nullptr || pad == nullptr) continue;
    if (!pad->IsConnected()) {
      pad->SetConnected(true);
      if (const char* description = DescriptionOf(pad::ControllerType(s_controllers[free])))
        pad->SetDescription(description);
    }
  }
}

// The platform layer is refreshed before either back-end reads from it. Slots without a connected
// pad are skipped and keep their zero values.
void Gamepad_Update() {
  pad::Update();
  if (!g_RunnerOptions.noDirectInput) DInput_Update();
  if (!ControllersPolled()) return;
  for (int32_t slot = 0; slot < GAMEPAD_XINPUT_SLOTS; ++slot) {
    CGamepad* pad = Gamepad_Get(slot);
    if (pad != nullptr && pad->IsConnected()) UpdateController(slot, pad);
  }
}

void Gamepad_RescanDevices() {
  Joystick_Enumerate();
  XInput_Scan();
  if (!g_RunnerOptions.noDirectInput) DInput_Rescan();
}

void Gamepad_PostDiscoveredAll() {
  for (int32_t i = 0; i < g_GamepadCount; ++i) {
    // Posted directly, because SetConnected stays silent when the flag does not change.
    if (g_Gamepads[i] != nullptr && g_Gamepads[i]->IsConnected()) PostConnection(g_Gamepads[i], true);
  }
}

void Gamepad_Shutdown() {
  for (int32_t slot = 0; slot < GAMEPAD_XINPUT_SLOTS; ++slot) {
    pad::CloseController(s_controllers[slot]);
    s_controllers[slot] = nullptr;
    // Only slots 0-3 are deleted here. The later ones point at objects that DInput_FreePadObjects
    // deletes below, and deleting them here too would free them twice.
    if (slot < g_GamepadCount) delete g_Gamepads[slot];
  }
  delete[] g_Gamepads;
  g_Gamepads = nullptr;
  g_GamepadCount = 0;
  if (!g_RunnerOptions.noDirectInput) DInput_Release();
  DInput_FreePadObjects();
  GamepadMapping_FreeAll();
  // Comes after the controllers and joysticks have been closed, since they belong to the layer
  // being shut down.
  if (s_controllersStarted) pad::Quit();
  s_controllersStarted = false;
  s_warned = false;
}
