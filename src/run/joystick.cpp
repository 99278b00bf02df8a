// The two legacy joysticks and the joystick stage of the step.
#include "run/joystick.h"

#include <algorithm>

#include "platform/pad.h"
#include "run/command_line.h"
#include "run/event_dispatch.h"
#include "run/step_events.h"

namespace {

// Polls up to two joysticks and turns held stick directions and buttons into mouse events, and
// also answers direct queries for position, capabilities and direction. Those queries go through
// Device, which starts the pad layer on first use and keeps the handles in s_joysticks current.
// Joystick_DoEvents decides once whether the joystick events are handled at all, enumerates when
// the request bit is set, then polls the joysticks that answered. Joystick_Release puts all of
// this back to its starting state.
struct SLegacyJoystick {
  pad::Joystick* device = nullptr;
  int32_t instanceId = -1;
};

SLegacyJoystick s_joysticks[2];
bool s_started = false;  // the joystick layer, started at the first use
bool s_startFailed = false;

// Bit 0: the first joystick answered the last enumeration; bit 1 the
// second; bit 16: enumerate before the next poll.
constexpr uint32_t kEnumerateRequest = 0x10000;
uint32_t s_flags = kEnumerateRequest;
bool s_eventsUsed = false;
bool s_decided = false;

constexpr int32_t kLow = 20000;
constexpr int32_t kHigh = 44000;
constexpr uint32_t kCentre = 32767;

// The open device of joystick id (2: the second device, else the first);
// null when there is none.
pad::Joystick* Device(int32_t id) {
  if (!s_started && !s_startFailed) {
    s_started = pad::Init(nullptr);
    // A failed start is remembered, so later calls return null at once instead of retrying, until
    // Joystick_Release clears the flag.
    s_startFailed = !s_started;
  }
  if (!s_started) return nullptr;
  SLegacyJoystick& j = s_joysticks[id == 2 ? 1 : 0];
  pad::DeviceInfo info;
  const bool present = pad::GetDeviceInfo(id == 2 ? 1 : 0, &info);
  // Another device may now sit at this index, so the instance id decides whether the open handle
  // still fits. A stale one is closed here and its successor opened below in the same call.
  if (j.device != nullptr && (!present || info.instanceId != j.instanceId || !pad::JoystickAttached(j.device))) {
    pad::CloseJoystick(j.device);
    j = SLegacyJoystick{};
  }
  if (j.device == nullptr && present) {
    j.device = pad::OpenJoystick(id == 2 ? 1 : 0);
    j.instanceId = j.device != nullptr ? info.instanceId : -1;
  }
  return j.device;
}

// SDL's -32768..32767 as 0..65535 with SDL's centre 0 at the centre 32767.
uint32_t AxisPosition(pad::Joystick* device, int32_t axis) {
  if (axis >= pad::JoystickAxes(device)) return kCentre;
  const int32_t v = pad::JoystickAxis(device, axis);
  // The two halves meet around the centre: -32767 gives 0, 0 gives 32767, 1 gives 32769 and 32767
  // gives 65535. -32768 would give -1, hence the clamp.
  return static_cast<uint32_t>(v <= 0 ? std::max(v + 32767, 0) : v + 32768);
}

int32_t Listed(int32_t number) {
  const SEventObjectList* list = EventList_Get(EVENT_MOUSE, number);
  return list != nullptr ? list->count : 0;
}

bool AnyJoystickEventHandled() {
  int64_t total = 0;
  for (int32_t first : {EV_JOYSTICK1_LEFT, EV_JOYSTICK2_LEFT}) {
    // Four directions, then eight buttons, with the number between them left out: 16-19 and 21-28
    // for the first joystick.
    for (int32_t n = first; n < first + 4; ++n) total += Listed(n);
    for (int32_t n = first + 5; n < first + 13; ++n) total += Listed(n);
  }
  return total > 0;
}

void PerformFor(int32_t id, int32_t left, int32_t firstButton) {
  SJoystickPosition p;
  if (!Joystick_GetPos(id, &p)) return;
  // Events follow the held state, not changes, so a stick kept left performs its event at every
  // poll. Positions 20000 to 44000 perform nothing; a diagonal performs two events.
  if (p.x < kLow) Event_PerformJoystick(left);
  if (p.x > kHigh) Event_PerformJoystick(left + 1);
  if (p.y < kLow) Event_PerformJoystick(left + 2);
  if (p.y > kHigh) Event_PerformJoystick(left + 3);
  for (int32_t k = 0; k < 8; ++k) {
    if ((p.buttons & (1u << k)) != 0) Event_PerformJoystick(firstButton + k);
  }
}

}  // namespace

uint32_t Joystick_HatHundredths(uint8_t hat) {
  switch (hat) {
    case pad::HAT_UP: return 0;
    case pad::HAT_UP | pad::HAT_RIGHT: return 4500;
    case pad::HAT_RIGHT: return 9000;
    case pad::HAT_DOWN | pad::HAT_RIGHT: return 13500;
    case pad::HAT_DOWN: return 18000;
    case pad::HAT_DOWN | pad::HAT_LEFT: return 22500;
    case pad::HAT_LEFT: return 27000;
    case pad::HAT_UP | pad::HAT_LEFT: return 31500;
    default: return JOYSTICK_POV_CENTRED;
  }
}

bool Joystick_GetPos(int32_t id, SJoystickPosition* out) {
  pad::Joystick* device = Device(id);
  if (device == nullptr) return false;
  pad::Update();
  if (!pad::JoystickAttached(device)) return false;
  SJoystickPosition p;
  uint32_t* axes[] = {&p.x, &p.y, &p.z, &p.r, &p.u, &p.v};
  for (int32_t a = 0; a < 6; ++a) *axes[a] = AxisPosition(device, a);
  for (int32_t b = 0; b < 32; ++b) {
    if (pad::JoystickButton(device, b)) p.buttons |= 1u << b;
  }
  p.pov = pad::JoystickHats(device) > 0 ? Joystick_HatHundredths(pad::JoystickHat(device, 0)) : JOYSTICK_POV_CENTRED;
  *out = p;
  return true;
}

bool Joystick_GetCaps(int32_t id, SJoystickCaps* out) {
  pad::Joystick* device = Device(id);
  if (device == nullptr) return false;
  out->name = pad::JoystickName(device);
  out->axes = pad::JoystickAxes(device);
  out->buttons = pad::JoystickButtons(device);
  out->hasPov = pad::JoystickHats(device) > 0;
  return true;
}

int32_t Joystick_Direction(int32_t id) {
  SJoystickPosition p;
  if (!Joystick_GetPos(id, &p)) return 101;
  // Up-left is 97 + 6 = 103, centred 98 + 3 = 101, down-right 99 + 0 = 99.
  const int32_t row = p.y < kLow ? 6 : p.y > kHigh ? 0 : 3;
  const int32_t column = p.x < kLow ? 97 : p.x > kHigh ? 99 : 98;
  return column + row;
}

void Joystick_Enumerate() {
  if (!s_eventsUsed) return;
  SJoystickPosition p;
  s_flags = (s_flags & ~3u) | (Joystick_GetPos(1, &p) ? 1u : 0u) | (Joystick_GetPos(2, &p) ? 2u : 0u);
}

void Joystick_DoEvents() {
  if (g_RunnerOptions.noDirectInput) return;
  if (!s_decided) {
    s_decided = true;
    // Decided on the first call and kept until Joystick_Release; handlers that appear later do not
    // change it.
    s_eventsUsed = AnyJoystickEventHandled();
  }
  if (!s_eventsUsed) return;
  if ((s_flags & kEnumerateRequest) != 0) {
    s_flags &= ~kEnumerateRequest;
    Joystick_Enumerate();
    // The request bit is already cleared, so zero means neither joystick answered.
    if (s_flags == 0) return;
  }
  if ((s_flags & 1u) != 0) PerformFor(1, EV_JOYSTICK1_LEFT, EV_JOYSTICK1_BUTTON1);
  if ((s_flags & 2u) != 0) PerformFor(2, EV_JOYSTICK2_LEFT, EV_JOYSTICK2_BUTTON1);
}

void Joystick_Release() {
  for (SLegacyJoystick& j : s_joysticks) {
    pad::CloseJoystick(j.device);
    j = SLegacyJoystick{};
  }
  if (s_started) pad::Quit();
  s_started = s_startFailed = false;
  s_flags = kEnumerateRequest;
  s_eventsUsed = s_decided = false;
}
