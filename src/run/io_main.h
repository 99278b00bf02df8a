// The input state the step reads: keys and mouse buttons held, pressed and
// released, the wheel and the mouse position. The window's message handlers
// write a pending copy; IO_Update commits it once per step, so every script
// of a step sees the same input. Only mouse device 0 is fed; devices 1-9
// keep their zero state.
//
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t IO_KEY_COUNT = 256;
constexpr int32_t IO_MOUSE_DEVICES = 10;

// Message handlers (pending state only). Keys outside 0-255 and buttons
// outside 1-3 are ignored.
void IO_KeyDown(int32_t key, bool repeat);
void IO_KeyUp(int32_t key);
void IO_MouseDown(int32_t button, int32_t x, int32_t y);
void IO_MouseUp(int32_t button, int32_t x, int32_t y);
void IO_MouseMove(int32_t x, int32_t y);
void IO_OnWheelUp(int32_t x, int32_t y, bool* handled);
void IO_OnWheelDown(int32_t x, int32_t y, bool* handled);

// The per-step commit: clears the one-step flags, then takes the pending
// state (the first commit first copies the committed state into it), then
// tests the virtual buttons against the mouse's left button.
void IO_Update();
// Clears every key and device 0's mouse state, committed and pending.
void IO_Clear();
// Zero state and the first-commit flag set; makes the virtual-button table.
void IO_Init();
// Frees the virtual-button table.
void IO_End();
// Sets (never clears) committed flags of a key or of one of device 0's
// mouse buttons: what a virtual button reports. Out-of-range keys and
// buttons are ignored.
void IO_SetCommittedKey(int32_t key, bool pressed, bool down, bool released);
void IO_SetCommittedButton(int32_t button, bool pressed, bool down, bool released);

// Committed state; false outside the ranges.
bool IO_KeyIsDown(int32_t key);
bool IO_KeyWasPressed(int32_t key);
bool IO_KeyWasReleased(int32_t key);
int32_t IO_GetCurrentKey();
int32_t IO_GetLastKey();
bool IO_Button_Down(int32_t button, int32_t device);
bool IO_Button_Pressed(int32_t button, int32_t device);
bool IO_Button_Released(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// The mouse position (window client coordinates) at the last commit.
int32_t IO_MouseX();
int32_t IO_MouseY();
