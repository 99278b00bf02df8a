// The keyboard, mouse and joystick built-ins of the input module: Num Lock,
// synthetic keys and the keyboard as it is now through the window layer,
// the mouse-button checks over the committed state, the two legacy
// joysticks, and the two waits.
#include "run/input_functions.h"

#include "core/builtin.h"
#include "core/builtin_registry.h"
#include "core/console.h"
#include "platform/os.h"
#include "platform/window.h"
#include "run/io_main.h"
#include "run/joystick.h"
#include "run/main_window.h"
#include "run/runner.h"


namespace {

constexpr uint8_t kFlag = 0;
constexpr uint32_t kNumLock = 0x90;
// Pause between two looks at the message queue in WaitFor; a key or button can therefore be
// noticed up to about this much late.
constexpr int64_t kWaitMilliseconds = 50;

void GetNumLock(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetTruth(result, gui::NumLockOn()); }

void SetNumLock(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const bool on = BuiltinArgs(argc, args).Bool(0);
  // Asking for the state that already holds sends nothing, so no stray press and release of the
  // key is produced.
  if (gui::NumLockOn() == on) return;
  // The state changes as the key's press and release arrive with it.
  gui::SetNumLock(on);
  gui::SendKey(kNumLock, true);
  gui::SendKey(kNumLock, false);
}

// Sends only the downward half of a keystroke; a full stroke needs KeyRelease with the same code
// afterwards.
void KeyPress(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  gui::SendKey(static_cast<uint32_t>(BuiltinArgs(argc, args).Int32(0)), true);
}

void KeyRelease(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  gui::SendKey(static_cast<uint32_t>(BuiltinArgs(argc, args).Int32(0)), false);
}

// Codes outside 0 to 255 give false without asking the window layer. The range test comes before
// the cast, which would turn a negative code into a huge unsigned one.
void CheckDirect(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t key = BuiltinArgs(argc, args).Int32(0);
  Result_SetTruth(result, key >= 0 && key < 256 && gui::KeyIsDown(static_cast<uint32_t>(key)));
}

// The check is a template argument, so one body serves the three mouse rows and each still has a
// plain function address for the table. The second argument of the check is fixed at 0.
template <bool (*Check)(int32_t, int32_t)>
void MouseCheck(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, Check(BuiltinArgs(argc, args).Int32(0), 0));
}

// A joystick counts as present when its position can be read; the position itself is thrown away.
void Exists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SJoystickPosition p;
  Result_SetTruth(result, Joystick_GetPos(BuiltinArgs(argc, args).Int32(0), &p));
}

void Direction(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Joystick_Direction(BuiltinArgs(argc, args).Int32(0)));
}

void Name(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SJoystickCaps caps;
  // The text pointer belongs to caps, which lives until the function returns, so it stays valid
  // during the call. Capabilities that can't be read give an empty name.
  Result_SetString(result, Joystick_GetCaps(BuiltinArgs(argc, args).Int32(0), &caps) ? caps.name.c_str() : "");
}

// Field picks the count to report, so the axes and buttons rows share this body. A joystick whose
// capabilities can't be read reports 0.
template <int32_t SJoystickCaps::*Field>
void CapsCount(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SJoystickCaps caps;
  Result_SetReal(result, Joystick_GetCaps(BuiltinArgs(argc, args).Int32(0), &caps) ? caps.*Field : 0);
}

void HasPov(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SJoystickCaps caps;
  // hasPov is looked at only after the read succeeded, thanks to the order of the two operands.
  Result_SetTruth(result, Joystick_GetCaps(BuiltinArgs(argc, args).Int32(0), &caps) && caps.hasPov);
}

void CheckButton(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  SJoystickPosition p;
  const bool read = Joystick_GetPos(a.Int32(0), &p);
  const int32_t button = a.Int32(1);
  // Buttons count from 1 and bits from 0: button 3 tests 1 << 2, which is 4. The range test must
  // stay ahead of the shift, because shifting a 32-bit value by a negative amount or by 32 is
  // undefined.
  Result_SetTruth(result, read && button >= 1 && button <= 32 && (p.buttons & (1u << (button - 1))) != 0);
}

template <uint32_t SJoystickPosition::*Axis>
void Position(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SJoystickPosition p;
  // Maps the raw reading to a range around zero: 0 gives -1, 32767 gives 0 and 65534 gives 1. A
  // failed read also gives 0, the same as a centred axis, so a caller that must tell them apart
  // needs joystick_exists.
  Result_SetReal(result, Joystick_GetPos(BuiltinArgs(argc, args).Int32(0), &p) ? p.*Axis / 32767.0 - 1.0 : 0.0);
}

void Pov(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SJoystickPosition p;
  const bool read = Joystick_GetPos(BuiltinArgs(argc, args).Int32(0), &p);
  // The raw value is in hundredths, so 9000 becomes 90. Anything above 36000, like a failed read,
  // becomes -1, which no valid direction can produce.
  Result_SetReal(result, read && p.pov <= 36000 ? p.pov / 100.0 : -1.0);
}

// The waits pump the window's messages until a key (a button) went down,
// or the game stops running (its window closed).
template <int32_t (*Pending)()>
void WaitFor() {
  // Messages already queued are handled before the first test, so input waiting there ends the
  // wait without a sleep.
  Win32_ProcessMessages();
  // Pending returns 0 while nothing has gone down. Without the test of running, closing the game
  // during a wait would leave this loop turning for ever.
  while (Pending() == 0 && g_Runner.running) {
    // Gives up the processor between looks; without it the loop would spin at full speed.
    os::SleepMilliseconds(kWaitMilliseconds);
    Win32_ProcessMessages();
  }
}

void KeyboardWait(SValue*, CInstance*, CInstance*, int, SValue*) {
  // Forgets the key noted earlier; otherwise a key from before the call would end the wait at
  // once.
  IO_SetLastKey(0);
  WaitFor<&IO_PendingLastKey>();
}

void MouseWait(SValue*, CInstance*, CInstance*, int, SValue*) {
  // Clears the button noted earlier, for the same reason as in KeyboardWait.
  IO_ResetLastButton();
  WaitFor<&IO_PendingLastButton>();
}

}  // namespace

// The rows are split into several tables because the library's own rows go between them;
// Input_InitFunctions puts the pieces in sequence. The number in each row is the argument count.
constexpr SBuiltinRow kKeyRows[] = {
    {"keyboard_get_numlock", &GetNumLock, 0, kFlag},
    {"keyboard_set_numlock", &SetNumLock, 1, kFlag},
    {"keyboard_key_press", &KeyPress, 1, kFlag},
    {"keyboard_key_release", &KeyRelease, 1, kFlag},
};

constexpr SBuiltinRow kDirectRows[] = {
    {"keyboard_check_direct", &CheckDirect, 1, kFlag},
    {"mouse_check_button", &MouseCheck<&IO_MouseCheckButton>, 1, kFlag},
    {"mouse_check_button_pressed", &MouseCheck<&IO_MouseCheckButtonPressed>, 1, kFlag},
    {"mouse_check_button_released", &MouseCheck<&IO_MouseCheckButtonReleased>, 1, kFlag},
};

// Kept apart from the other tables because it is added only under a condition.
constexpr SBuiltinRow kJoystickRows[] = {
    {"joystick_exists", &Exists, 1, kFlag},
    {"joystick_direction", &Direction, 1, kFlag},
    {"joystick_name", &Name, 1, kFlag},
    {"joystick_axes", &CapsCount<&SJoystickCaps::axes>, 1, kFlag},
    {"joystick_buttons", &CapsCount<&SJoystickCaps::buttons>, 1, kFlag},
    {"joystick_has_pov", &HasPov, 1, kFlag},
    {"joystick_check_button", &CheckButton, 2, kFlag},
    {"joystick_xpos", &Position<&SJoystickPosition::x>, 1, kFlag},
    {"joystick_ypos", &Position<&SJoystickPosition::y>, 1, kFlag},
    {"joystick_zpos", &Position<&SJoystickPosition::z>, 1, kFlag},
    {"joystick_rpos", &Position<&SJoystickPosition::r>, 1, kFlag},
    {"joystick_upos", &Position<&SJoystickPosition::u>, 1, kFlag},
    {"joystick_vpos", &Position<&SJoystickPosition::v>, 1, kFlag},
    {"joystick_pov", &Pov, 1, kFlag},
};

constexpr SBuiltinRow kWaitRows[] = {
    {"keyboard_wait", &KeyboardWait, 0, kFlag},
    {"mouse_wait", &MouseWait, 0, kFlag},
};

// The calls follow the order of the family, so a new table belongs at its place in the sequence
// and not simply at the end. g_LayerFormat must already be set, as it is tested here once.
void Input_InitFunctions() {
  Interaction_AddDialogRows();
  Function_AddRows(kKeyRows);
  Interaction_AddKeyMapRows();
  Function_AddRows(kDirectRows);
  Interaction_AddWheelRows();
  if (!g_LayerFormat) Function_AddRows(kJoystickRows);
  Interaction_AddClearRows();
  Function_AddRows(kWaitRows);
  Interaction_AddPlatformRows();
}
