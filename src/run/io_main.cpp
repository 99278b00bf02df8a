// Pending and committed input state and the per-step commit.
#include "run/io_main.h"

#include <cstring>
#include <initializer_list>

#include "run/virtual_keys.h"

namespace {

struct SKeyState {
  uint8_t down[IO_KEY_COUNT];
  uint8_t pressed[IO_KEY_COUNT];
  uint8_t released[IO_KEY_COUNT];
  int32_t currentKey;
  int32_t lastKey;
};

struct SMouseState {
  int32_t button;
  int32_t lastButton;
  uint8_t down[3];
  uint8_t pressed[3];
  uint8_t released[3];
  uint8_t wheelUp;
  uint8_t wheelDown;
  int32_t x;
  int32_t y;
};

SKeyState s_keys;
SKeyState s_pendingKeys;
int32_t s_pendingPreviousKey = 0;
SMouseState s_mouse[IO_MOUSE_DEVICES];
SMouseState s_pendingMouse;
bool s_firstCommit = true;

bool KeyInRange(int32_t key) { return key >= 0 && key < IO_KEY_COUNT; }
bool ButtonInRange(int32_t button, int32_t device) {
  return button >= 1 && button <= 3 && device >= 0 && device < IO_MOUSE_DEVICES;
}

}  // namespace

void IO_KeyDown(int32_t key, bool repeat) {
  if (!KeyInRange(key)) return;
  s_pendingPreviousKey = s_pendingKeys.currentKey;
  s_pendingKeys.lastKey = key;
  s_pendingKeys.currentKey = key;
  if (s_pendingKeys.down[key] != 1 && !repeat) s_pendingKeys.pressed[key] = 1;
  s_pendingKeys.down[key] = 1;
}

void IO_KeyUp(int32_t key) {
  if (!KeyInRange(key)) return;
  if (key == s_pendingKeys.currentKey) {
    const int32_t previous = s_pendingPreviousKey;
    const bool olderHeld = KeyInRange(previous) && s_pendingKeys.down[previous] == 1 && previous != key;
    s_pendingKeys.currentKey = olderHeld ? previous : 0;
  }
  s_pendingKeys.down[key] = 0;
  s_pendingKeys.released[key] = 1;
}

void IO_MouseDown(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button, 0)) return;
  s_pendingMouse.lastButton = button;
  s_pendingMouse.button = button;
  if (s_pendingMouse.down[button - 1] == 0) s_pendingMouse.pressed[button - 1] = 1;
  s_pendingMouse.down[button - 1] = 1;
  s_pendingMouse.x = x;
  s_pendingMouse.y = y;
}

void IO_MouseUp(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button, 0)) return;
  s_pendingMouse.button = 0;
  s_pendingMouse.down[button - 1] = 0;
  s_pendingMouse.pressed[button - 1] = 0;
  s_pendingMouse.released[button - 1] = 1;
  s_pendingMouse.x = x;
  s_pendingMouse.y = y;
}

void IO_MouseMove(int32_t x, int32_t y) {
  s_pendingMouse.x = x;
  s_pendingMouse.y = y;
}

void IO_OnWheelUp(int32_t, int32_t, bool* handled) {
  s_pendingMouse.wheelUp = 1;
  if (handled != nullptr) *handled = true;
}

void IO_OnWheelDown(int32_t, int32_t, bool* handled) {
  s_pendingMouse.wheelDown = 1;
  if (handled != nullptr) *handled = true;
}

void IO_Update() {
  std::memset(s_keys.pressed, 0, sizeof s_keys.pressed);
  std::memset(s_keys.released, 0, sizeof s_keys.released);
  for (SMouseState& device : s_mouse) {
    std::memset(device.pressed, 0, sizeof device.pressed);
    std::memset(device.released, 0, sizeof device.released);
    device.wheelUp = device.wheelDown = 0;
  }
  if (s_firstCommit) {
    s_pendingKeys = s_keys;
    s_pendingMouse = s_mouse[0];
    s_firstCommit = false;
  }
  std::memcpy(s_keys.down, s_pendingKeys.down, sizeof s_keys.down);
  for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
    if (s_pendingKeys.pressed[k] != 0) s_keys.pressed[k] = 1;
    if (s_pendingKeys.released[k] != 0) s_keys.released[k] = 1;
  }
  s_keys.currentKey = s_pendingKeys.currentKey;
  s_keys.lastKey = s_pendingKeys.lastKey;
  SMouseState& mouse = s_mouse[0];
  mouse.button = s_pendingMouse.button;
  mouse.lastButton = s_pendingMouse.lastButton;
  std::memcpy(mouse.down, s_pendingMouse.down, sizeof mouse.down);
  for (int32_t b = 0; b < 3; ++b) {
    if (s_pendingMouse.pressed[b] != 0) mouse.pressed[b] = 1;
    if (s_pendingMouse.released[b] != 0) mouse.released[b] = 1;
  }
  mouse.wheelUp = s_pendingMouse.wheelUp;
  mouse.wheelDown = s_pendingMouse.wheelDown;
  mouse.x = s_pendingMouse.x;
  mouse.y = s_pendingMouse.y;
  std::memset(s_pendingKeys.pressed, 0, sizeof s_pendingKeys.pressed);
  std::memset(s_pendingKeys.released, 0, sizeof s_pendingKeys.released);
  std::memset(s_pendingMouse.pressed, 0, sizeof s_pendingMouse.pressed);
  std::memset(s_pendingMouse.released, 0, sizeof s_pendingMouse.released);
  s_pendingMouse.wheelUp = s_pendingMouse.wheelDown = 0;
  IO_VirtualKey_Update(mouse.down[0] != 0, mouse.x, mouse.y);
}

void IO_Clear() {
  for (SKeyState* state : {&s_keys, &s_pendingKeys}) {
    std::memset(state, 0, sizeof *state);
  }
  s_pendingPreviousKey = 0;
  for (SMouseState* state : {&s_mouse[0], &s_pendingMouse}) {
    const int32_t x = state->x;
    const int32_t y = state->y;
    std::memset(state, 0, sizeof *state);
    state->x = x;
    state->y = y;
  }
}

void IO_Init() {
  std::memset(&s_keys, 0, sizeof s_keys);
  std::memset(&s_pendingKeys, 0, sizeof s_pendingKeys);
  std::memset(s_mouse, 0, sizeof s_mouse);
  std::memset(&s_pendingMouse, 0, sizeof s_pendingMouse);
  s_pendingPreviousKey = 0;
  s_firstCommit = true;
  IO_VirtualKey_Init();
}

void IO_End() { IO_VirtualKey_End(); }

void IO_SetCommittedKey(int32_t key, bool pressed, bool down, bool released) {
  if (!KeyInRange(key)) return;
  if (pressed) s_keys.pressed[key] = 1;
  if (down) s_keys.down[key] = 1;
  if (released) s_keys.released[key] = 1;
}

void IO_SetCommittedButton(int32_t button, bool pressed, bool down, bool released) {
  if (!ButtonInRange(button, 0)) return;
  if (pressed) s_mouse[0].pressed[button - 1] = 1;
  if (down) s_mouse[0].down[button - 1] = 1;
  if (released) s_mouse[0].released[button - 1] = 1;
}

bool IO_KeyIsDown(int32_t key) { return KeyInRange(key) && s_keys.down[key] != 0; }
bool IO_KeyWasPressed(int32_t key) { return KeyInRange(key) && s_keys.pressed[key] != 0; }
bool IO_KeyWasReleased(int32_t key) { return KeyInRange(key) && s_keys.released[key] != 0; }
int32_t IO_GetCurrentKey() { return s_keys.currentKey; }
int32_t IO_GetLastKey() { return s_keys.lastKey; }

bool IO_Button_Down(int32_t button, int32_t device) {
  return ButtonInRange(button, device) && s_mouse[device].down[button - 1] != 0;
}
bool IO_Button_Pressed(int32_t button, int32_t device) {
  return ButtonInRange(button, device) && s_mouse[device].pressed[button - 1] != 0;
}
bool IO_Button_Released(int32_t button, int32_t device) {
  return ButtonInRange(button, device) && s_mouse[device].released[button - 1] != 0;
}
bool IO_WheelUp(int32_t device) { return device >= 0 && device < IO_MOUSE_DEVICES && s_mouse[device].wheelUp != 0; }
bool IO_WheelDown(int32_t device) {
  return device >= 0 && device < IO_MOUSE_DEVICES && s_mouse[device].wheelDown != 0;
}
int32_t IO_MouseX() { return s_mouse[0].x; }
int32_t IO_MouseY() { return s_mouse[0].y; }
