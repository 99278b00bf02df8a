// The keyboard and mouse state every script of a step reads.
//
// The window procedure's message handlers write a pending copy of the
// state; IO_Update, at the start of every game step, clears the one-step
// flags (pressed, released, wheel), commits the pending copy, polls the
// gamepads and tests the virtual buttons, so every script of a step sees
// the same input. When input is recorded, the committed state is written to
// the record file after the commit; when it is played back, the record
// file's next record replaces the commit (run/io_record.h).
//
// Key codes are the window's key codes 0-255, remapped through the key map
// (identity at start). Mouse buttons are 1 left, 2 right, 3 middle; mouse
// devices 0-9, of which only device 0 is fed (by the window's mouse).
// `keyboard_string` holds at most 1024 UTF-16 units and its terminator.
//
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t IO_KEY_COUNT = 256;
constexpr int32_t IO_MOUSE_DEVICES = 10;
constexpr int32_t IO_MOUSE_BUTTONS = 3;
constexpr int32_t IO_STRING_UNITS = 1025;  // 1024 characters and the terminator
constexpr int32_t IO_STRING_MAX = 1024;
constexpr int32_t IO_POINTER_DEVICES = 128;
// Pointer-device flags: the pointer is down.
constexpr uint32_t IO_POINTER_DOWN = 0x80000000u;

// The committed state, field by field in the order of the input record
// (run/io_record.h); mouse bytes at device * 3 + (button - 1).
struct SIOCommitted {
  uint16_t lastChar;
  uint16_t string[IO_STRING_UNITS];
  int32_t lastKey;
  int32_t currentKey;
  uint8_t keyDown[IO_KEY_COUNT];
  uint8_t keyReleased[IO_KEY_COUNT];
  uint8_t keyPressed[IO_KEY_COUNT];
  int32_t lastButton[IO_MOUSE_DEVICES];
  int32_t button[IO_MOUSE_DEVICES];
  uint8_t mouseDown[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
  uint8_t mouseReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
  uint8_t mousePressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
  uint8_t wheelUp[IO_MOUSE_DEVICES];
  uint8_t wheelDown[IO_MOUSE_DEVICES];
  int32_t cursorX, cursorY;  // the cursor on the screen
  int32_t mouseX, mouseY;    // window client coordinates
};
extern SIOCommitted g_IOCommitted;
// The characters of the typed text (committed and pending alike).
extern int32_t g_IOStringLength;

// One pointer of the pointer-device block. The window's mouse is entry 0:
// flags IO_POINTER_DOWN | 3 while its left button is held, else 0.
struct SPointerDevice {
  uint32_t flags;
  int32_t x, y;
  int32_t reserved;  // kept as found
  int32_t last;      // set to 0 by every press, release and commit
};
extern SPointerDevice g_PointerDevices[IO_POINTER_DEVICES];
// The copy the main loop makes before every frame; the virtual buttons read
// it (and clear the flags of the entries they have tested).
extern SPointerDevice g_PointerDevicesCopy[IO_POINTER_DEVICES];
void IO_CopyPointerDevices();

// What the commit reads of the system beside the messages: whether a key
// is down now (the left and right Shift keys are polled) and the cursor's
// screen position. The window layer's by default; tests put their own.
struct SInputSystem {
  bool (*KeyIsDown)(uint32_t code);
  void (*CursorScreenPosition)(int32_t* x, int32_t* y);
};
extern SInputSystem g_InputSystem;

// ------------------------------------------------------ message handlers
// (pending state only)

void IO_KeyDown(int32_t key, bool repeat);
void IO_KeyUp(int32_t key);
// A typed UTF-16 unit: 8 deletes the last one, other units below 32 add
// nothing; at 1023 or more the text first restarts from its last unit.
void IO_CharInput(uint32_t character);
void IO_MouseDown(int32_t button, int32_t x, int32_t y);
void IO_MouseUp(int32_t button, int32_t x, int32_t y);
void IO_MouseMove(int32_t x, int32_t y);
void IO_OnWheelUp(int32_t x, int32_t y, bool* handled);
void IO_OnWheelDown(int32_t x, int32_t y, bool* handled);

// --------------------------------------------------------------- the run

// All state zero, the key map the identity, the first-commit flag set; opens
// the record or playback file; makes the virtual-button table.
void IO_Init();
// The per-step commit (see the top of this file).
void IO_Update();
// The window part of the commit: the pending state into the committed one.
void IO_UpdateFromWindows();
// Shuts the gamepads down, closes the record or playback file, frees the
// virtual-button table.
void IO_End();
// Fills the services of the input state: the window's message handlers,
// the start and end of a run, the joystick stage, the frame's entries, the
// built-in families; clears the pointer-device blocks. Runner_Init calls
// it; entries already filled (by tests) are kept.
void IO_RegisterServices();

// -------------------------------------------------------------- clearing

// The typed text, every key and device 0's mouse state, committed and
// pending; devices 1-9 are left alone.
void IO_Clear();
// The last key, current key and last character, and every key's down,
// pressed and released bytes, committed and pending.
void IO_ClearKeyboard();
// One key's three bytes, committed and pending; ignored above 255.
void IO_ClearKey(int32_t key);
// One button's three bytes of a device (device 0: also pending).
void IO_Button_Clear(int32_t button, int32_t device);

// ------------------------------------------------------------- accessors
// Committed state; false or 0 outside the key (0-255), button (1-3) and
// device (0-9) ranges, where writes are ignored.

bool IO_KeyIsDown(int32_t key);
bool IO_KeyWasPressed(int32_t key);
bool IO_KeyWasReleased(int32_t key);
// The keys of a group of IO_KEY_GROUP from first (a multiple of it) are
// none of them down, pressed or released.
constexpr int32_t IO_KEY_GROUP = 8;
bool IO_KeyGroupIdle(int32_t first);
// Every key from first (a multiple of IO_KEY_GROUP) to the last is neither
// down, pressed nor released.
bool IO_KeysIdleFrom(int32_t first);
int32_t IO_GetCurrentKey();
int32_t IO_GetLastKey();
int32_t IO_GetLastChar();
// Committed and pending last key; the pending current key becomes 0.
void IO_SetLastKey(int32_t key);
void IO_SetCurrentKey(int32_t key);
// The character sign-extended to 16 bits, committed and pending.
void IO_SetLastChar(int8_t character);
// A whole 16-bit character, committed and pending.
void IO_SetLastCharCode(uint16_t character);
// The committed text as UTF-8, in a buffer of this module that the next
// call overwrites.
const char* IO_GetKeyboardString();
// At most 1024 characters of the UTF-8 text (null: none) become the
// committed and the pending text.
void IO_SetKeyboardString(const char* text);

int32_t IO_GetLastButton(int32_t device);
int32_t IO_GetButton(int32_t device);
void IO_SetLastButton(int32_t button, int32_t device);
void IO_SetButton(int32_t button, int32_t device);
bool IO_Button_Down(int32_t button, int32_t device);
bool IO_Button_Pressed(int32_t button, int32_t device);
bool IO_Button_Released(int32_t button, int32_t device);
// Button -1: any of 1-3; 0: none of them; 1-3: that one; others false.
bool IO_MouseCheckButton(int32_t button, int32_t device);
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device);
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// The mouse position (window client coordinates) at the last commit.
int32_t IO_MouseX();
int32_t IO_MouseY();
// A device's window position (device 0: the mouse at the last commit);
// 0 outside 0-9.
int32_t IO_GetRawMouseX(int32_t device);
int32_t IO_GetRawMouseY(int32_t device);
// What a source of touch points sets for devices 1-9 (device 0 is set again
// from the window's mouse at every commit); ignored outside 0-9.
void IO_SetDevicePosition(int32_t device, int32_t x, int32_t y);

// What the waits of the built-ins watch: the pending last key and device
// 0's pending last button; and that button cleared, committed and pending.
int32_t IO_PendingLastKey();
int32_t IO_PendingLastButton();
void IO_ResetLastButton();

// The key a physical key is reported as (a key above 255 or below 0 maps to
// itself); a mapped value above 255 makes the key ignored.
uint32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, uint32_t value);
void IO_ResetKeyMap();

// Sets (never clears) committed flags of a key or of one of device 0's
// mouse buttons: what a virtual button reports.
void IO_SetCommittedKey(int32_t key, bool pressed, bool down, bool released);
void IO_SetCommittedButton(int32_t button, bool pressed, bool down, bool released);

// The names the built-ins use for some of the above.
inline void IO_KeyClear(int32_t key) { IO_ClearKey(key); }
inline int32_t IO_Button_Current(int32_t device) { return IO_GetButton(device); }
inline int32_t IO_Button_Last(int32_t device) { return IO_GetLastButton(device); }
inline void IO_Button_SetCurrent(int32_t button, int32_t device) { IO_SetButton(button, device); }
inline void IO_Button_SetLast(int32_t button, int32_t device) { IO_SetLastButton(button, device); }
