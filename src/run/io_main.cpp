// Pending and committed input state, the per-step commit and the accessors.
#include "run/io_main.h"

#include <cstring>

#include "core/utf8.h"
#include "platform/window.h"
#include "run/gamepad.h"
#include "run/io_record.h"
#include "run/joystick.h"
#include "run/virtual_keys.h"

// Turns window input messages into a state that stays fixed for a whole game step. The IO_Key*,
// IO_Char* and IO_Mouse* handlers write to s_pending; IO_Update clears the one-step flags and has
// IO_UpdateFromWindows fold s_pending into g_IOCommitted, which most accessors read. Gamepads and
// virtual buttons run after that, so they add to the fresh commit, and recording comes last.
// IO_Init has to run before the first message, since it makes the key map the identity.
SIOCommitted g_IOCommitted;
// One length serves both copies of the text, so whatever replaces or clears the text has to set it
// too, or IO_CharInput would append at the wrong place.
int32_t g_IOStringLength = 0;
SPointerDevice g_PointerDevices[IO_POINTER_DEVICES];
SPointerDevice g_PointerDevicesCopy[IO_POINTER_DEVICES];
SInputSystem g_InputSystem{&gui::KeyIsDown, &gui::CursorScreenPosition};

namespace {

// What the message handlers write between two commits. Mouse state is
// device 0's.
struct SIOPending {
  // Survives the commit, unlike the pressed and released bytes: a held key stays 1 here until its
  // release message, a clear or, for the Shift keys, the poll.
  uint8_t keyDown[IO_KEY_COUNT];
  uint8_t keyPressed[IO_KEY_COUNT];
  uint8_t keyReleased[IO_KEY_COUNT];
  // Held when another key went down: the key counts as down at the next
  // commit even if it is let go before it, so a chord played faster than
  // a step (Alt+Enter at a low frame rate) is still seen together.
  uint8_t keyChorded[IO_KEY_COUNT];
  // The release of a chorded key, committed one step late.
  uint8_t keyReleaseOwed[IO_KEY_COUNT];
  // 0 stands for no current key.
  int32_t currentKey;
  int32_t lastKey;
  // The current key when the latest key went down: current again when
  // that key is released while it is still held.
  int32_t previousKey;
  uint16_t lastChar;
  uint16_t string[IO_STRING_UNITS];
  int32_t lastButton;
  // The button held now, 0 for none; the release of one button sets it to 0 even while another is
  // still down.
  int32_t button;
  uint8_t mouseDown[IO_MOUSE_BUTTONS];
  uint8_t mousePressed[IO_MOUSE_BUTTONS];
  uint8_t mouseReleased[IO_MOUSE_BUTTONS];
  uint8_t wheelUp;
  uint8_t wheelDown;
  int32_t mouseX, mouseY;
};

SIOPending s_pending;
// True until the first commit after IO_Init, which takes its starting values from g_IOCommitted.
bool s_firstCommit = true;
uint32_t s_keyMap[IO_KEY_COUNT];
int32_t s_windowX[IO_MOUSE_DEVICES];
int32_t s_windowY[IO_MOUSE_DEVICES];
// The UTF-8 form of the text: at most three bytes per unit.
char s_utf8[IO_STRING_MAX * 3 + 1];

constexpr int32_t kLeftShift = 160;
constexpr int32_t kRightShift = 161;
constexpr uint32_t kMouseLeftFlags = IO_POINTER_DOWN | 3;

bool KeyInRange(int32_t key) { return key >= 0 && key < IO_KEY_COUNT; }
bool DeviceInRange(int32_t device) { return device >= 0 && device < IO_MOUSE_DEVICES; }
bool ButtonInRange(int32_t button, int32_t device) { return button >= 1 && button <= 3 && DeviceInRange(device); }
// Three bytes per device: button 2 of device 1 is at 1 * 3 + 2 - 1 = 4. Callers check the ranges
// first.
int32_t MouseIndex(int32_t button, int32_t device) { return device * IO_MOUSE_BUTTONS + button - 1; }

// The key the map reports for a physical key; -1 when it is ignored.
int32_t MappedKey(int32_t key) {
  // The unsigned compare also rejects negative keys: IO_GetKeyMap hands -1 back as 0xFFFFFFFF,
  // which is not below 256.
  const uint32_t mapped = IO_GetKeyMap(key);
  return mapped < static_cast<uint32_t>(IO_KEY_COUNT) ? static_cast<int32_t>(mapped) : -1;
}

void SetPointer(int32_t x, int32_t y, uint32_t flags) {
  SPointerDevice& mouse = g_PointerDevices[0];
  mouse.x = x;
  mouse.y = y;
  mouse.last = 0;
  mouse.flags = flags;
}

void ClearStrings() {
  std::memset(g_IOCommitted.string, 0, sizeof g_IOCommitted.string);
  std::memset(s_pending.string, 0, sizeof s_pending.string);
  g_IOStringLength = 0;
}

// The left and right Shift keys replace what the messages left for them.
void PollShift() {
  for (int32_t key : {kLeftShift, kRightShift}) {
    // Without a KeyIsDown service both Shift keys count as up.
    const bool held = g_InputSystem.KeyIsDown != nullptr && g_InputSystem.KeyIsDown(static_cast<uint32_t>(key));
    // The committed byte still holds the previous step's value here, so comparing it with the poll
    // yields the press and release edges.
    const bool wasDown = g_IOCommitted.keyDown[key] != 0;
    s_pending.keyDown[key] = held ? 1 : 0;
    s_pending.keyPressed[key] = held && g_IOCommitted.keyDown[key] != 1 ? 1 : 0;
    s_pending.keyReleased[key] = !held && wasDown ? 1 : 0;
  }
}

// Any button (-1), no button (0) or one button (1-3) among the bytes.
bool CheckButtons(const uint8_t* bytes, int32_t button, int32_t device) {
  // Comes before the button cases so that a bad device answers false even for button 0, and so
  // that no pointer is formed outside the array.
  if (!DeviceInRange(device)) return false;
  const uint8_t* own = bytes + device * IO_MOUSE_BUTTONS;
  const bool any = own[0] != 0 || own[1] != 0 || own[2] != 0;
  if (button == -1) return any;
  if (button == 0) return !any;
  return button >= 1 && button <= 3 && own[button - 1] != 0;
}

}  // namespace

// ------------------------------------------------------ message handlers

void IO_KeyDown(int32_t key, bool repeat) {
  const int32_t k = MappedKey(key);
  if (k < 0) return;
  // An auto-repeat runs this too, leaving previousKey and currentKey the same key; IO_KeyUp allows
  // for that.
  s_pending.previousKey = s_pending.currentKey;
  s_pending.lastKey = k;
  s_pending.currentKey = k;
  // A repeat, or a second down message for a held key, makes no new press and marks no chord. With
  // key 18 held, a fresh press of 13 sets keyChorded[18].
  if (s_pending.keyDown[k] != 1 && !repeat) {
    s_pending.keyPressed[k] = 1;
    for (int32_t held = 0; held < IO_KEY_COUNT; ++held) {
      if (held != k && s_pending.keyDown[held] != 0) s_pending.keyChorded[held] = 1;
    }
  }
  // Set for repeats as well, so a key cleared while physically held counts as down again at its
  // next repeat, without a new press.
  s_pending.keyDown[k] = 1;
}

void IO_KeyUp(int32_t key) {
  const int32_t k = MappedKey(key);
  if (k < 0) return;
  if (k == s_pending.currentKey) {
    const int32_t p = s_pending.previousKey;
    // keyDown[k] is not cleared until below, so without p != k a repeated key would pass as its
    // own older key and stay current after its release.
    const bool olderHeld = KeyInRange(p) && s_pending.keyDown[p] == 1 && p != k;
    s_pending.currentKey = olderHeld ? p : 0;
  }
  // keyPressed is left set: a key tapped between two commits is committed as pressed and released
  // in the same step, though not down.
  s_pending.keyDown[k] = 0;
  s_pending.keyReleased[k] = 1;
}

void IO_CharInput(uint32_t character) {
  const uint16_t c = static_cast<uint16_t>(character);
  uint16_t* text = s_pending.string;
  // Recorded before any test, so backspace and other control units also become the last character.
  s_pending.lastChar = c;
  // The restart keeps room for one more unit and its terminator. IO_SetKeyboardString can leave a
  // length of 1024, hence the test for at least 1023 rather than equality.
  if (g_IOStringLength >= IO_STRING_MAX - 1) {
    const uint16_t last = text[g_IOStringLength - 1];
    std::memset(text, 0, sizeof s_pending.string);
    text[0] = last;
    g_IOStringLength = 1;
  }
  // A backspace on an empty text fails this test and ends in the branch below, which adds nothing.
  if (c == 8 && g_IOStringLength > 0) {
    --g_IOStringLength;
    text[g_IOStringLength] = 0;
    return;
  }
  if (c < 32) {
    text[g_IOStringLength] = 0;
    return;
  }
  text[g_IOStringLength++] = c;
  text[g_IOStringLength] = 0;
}

void IO_MouseDown(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button, 0)) return;
  s_pending.lastButton = button;
  s_pending.button = button;
  // A second down message without a release between them is not a new press.
  if (s_pending.mouseDown[button - 1] == 0) s_pending.mousePressed[button - 1] = 1;
  s_pending.mouseDown[button - 1] = 1;
  // The pointer entry changes at once, without waiting for the commit, and follows the left button
  // alone.
  if (button == 1) SetPointer(x, y, kMouseLeftFlags);
}

void IO_MouseUp(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button, 0)) return;
  s_pending.button = 0;
  s_pending.mouseDown[button - 1] = 0;
  // Unlike a key release, this withdraws a press not yet committed: a click begun and ended
  // between two commits reports its release but no press.
  s_pending.mousePressed[button - 1] = 0;
  s_pending.mouseReleased[button - 1] = 1;
  if (button == 1) SetPointer(x, y, 0);
}

void IO_MouseMove(int32_t x, int32_t y) {
  s_pending.mouseX = x;
  s_pending.mouseY = y;
}

void IO_OnWheelUp(int32_t, int32_t, bool* handled) {
  // A flag, not a count: several notches between two commits read as one.
  s_pending.wheelUp = 1;
  if (handled != nullptr) *handled = true;
}

void IO_OnWheelDown(int32_t, int32_t, bool* handled) {
  s_pending.wheelDown = 1;
  if (handled != nullptr) *handled = true;
}

// --------------------------------------------------------------- the run

void IO_CopyPointerDevices() { std::memcpy(g_PointerDevicesCopy, g_PointerDevices, sizeof g_PointerDevices); }

namespace {

// The eight bytes from first are all 0 in each of the three arrays.
bool GroupsClear(const uint8_t* a, const uint8_t* b, const uint8_t* c, int32_t first) {
  // memcpy reads eight bytes as one word without breaking alignment or aliasing rules; first may
  // be at most 248, or the read leaves the arrays.
  uint64_t wa, wb, wc;
  std::memcpy(&wa, a + first, sizeof wa);
  std::memcpy(&wb, b + first, sizeof wb);
  std::memcpy(&wc, c + first, sizeof wc);
  return (wa | wb | wc) == 0;
}
// The loops advance by IO_KEY_GROUP while GroupsClear reads one 64-bit word; if the sizes
// differed, keys would be missed, or bytes past the end read.
static_assert(IO_KEY_GROUP == sizeof(uint64_t) && IO_KEY_COUNT % IO_KEY_GROUP == 0);

}  // namespace

// Sets the committed one-step flags but never clears them, so IO_Update has to zero them
// beforehand.
void IO_UpdateFromWindows() {
  SIOCommitted& c = g_IOCommitted;
  SIOPending& p = s_pending;
  // The first commit starts from the committed state, so values set there before it survive; key,
  // button, wheel and text messages received earlier are replaced. The pending mouse position is
  // kept.
  if (s_firstCommit) {
    std::memcpy(p.string, c.string, sizeof p.string);
    p.currentKey = c.currentKey;
    p.lastKey = c.lastKey;
    p.lastChar = c.lastChar;
    std::memcpy(p.keyDown, c.keyDown, sizeof p.keyDown);
    std::memcpy(p.keyPressed, c.keyPressed, sizeof p.keyPressed);
    std::memcpy(p.keyReleased, c.keyReleased, sizeof p.keyReleased);
    p.lastButton = c.lastButton[0];
    p.button = c.button[0];
    std::memcpy(p.mouseDown, c.mouseDown, sizeof p.mouseDown);
    std::memcpy(p.mousePressed, c.mousePressed, sizeof p.mousePressed);
    std::memcpy(p.mouseReleased, c.mouseReleased, sizeof p.mouseReleased);
    p.wheelUp = c.wheelUp[0];
    p.wheelDown = c.wheelDown[0];
    s_firstCommit = false;
  }
  c.cursorX = c.cursorY = 0;
  if (g_InputSystem.CursorScreenPosition != nullptr) g_InputSystem.CursorScreenPosition(&c.cursorX, &c.cursorY);
  c.mouseX = s_windowX[0] = g_PointerDevices[0].x = p.mouseX;
  c.mouseY = s_windowY[0] = g_PointerDevices[0].y = p.mouseY;
  g_PointerDevices[0].last = 0;
  // Has to precede the keyDown copy below, because it compares with the previous step's committed
  // bytes.
  PollShift();

  std::memcpy(c.string, p.string, sizeof c.string);
  c.currentKey = p.currentKey;
  c.lastKey = p.lastKey;
  c.lastChar = p.lastChar;
  std::memcpy(c.keyDown, p.keyDown, sizeof c.keyDown);
  for (int32_t first = 0; first < IO_KEY_COUNT; first += IO_KEY_GROUP) {
    // A group of keys neither pressed nor released nor owed a release has
    // nothing to commit beyond the copy above.
    if (GroupsClear(p.keyPressed, p.keyReleased, p.keyReleaseOwed, first)) continue;
    for (int32_t k = first; k < first + IO_KEY_GROUP; ++k) {
      if (p.keyPressed[k] != 0) c.keyPressed[k] = 1;
      // Read before it is cleared, since the branch below may owe a new release for the same key.
      const bool owed = p.keyReleaseOwed[k] != 0;
      p.keyReleaseOwed[k] = 0;
      // With 18 held, 13 pressed and 18 let go before the commit, this step shows 18 still down.
      // The next step's copy makes it up, and the owed flag then reports its release.
      if (p.keyReleased[k] != 0 && p.keyDown[k] == 0 && p.keyChorded[k] != 0) {
        c.keyDown[k] = 1;
        p.keyReleaseOwed[k] = 1;
      } else if (p.keyReleased[k] != 0) {
        c.keyReleased[k] = 1;
      }
      // Paid even if the key has gone down again since, so that step can show it released, pressed
      // and down together.
      if (owed) c.keyReleased[k] = 1;
    }
  }
  // A chord mark lasts for one commit; a key held beyond it is released without delay.
  std::memset(p.keyChorded, 0, sizeof p.keyChorded);
  c.button[0] = p.button;
  c.lastButton[0] = p.lastButton;
  // Sized by the pending array, which has device 0's three bytes; the committed bytes of devices
  // 1-9 stay as they were.
  std::memcpy(c.mouseDown, p.mouseDown, sizeof p.mouseDown);
  c.wheelUp[0] = p.wheelUp;
  c.wheelDown[0] = p.wheelDown;
  for (int32_t b = 0; b < IO_MOUSE_BUTTONS; ++b) {
    if (p.mousePressed[b] != 0) c.mousePressed[b] = 1;
    if (p.mouseReleased[b] != 0) c.mouseReleased[b] = 1;
  }

  // The edges and wheel flags are used up here, whereas down states, last key, last button and
  // text carry over to the next commit.
  std::memset(p.keyPressed, 0, sizeof p.keyPressed);
  std::memset(p.keyReleased, 0, sizeof p.keyReleased);
  std::memset(p.mousePressed, 0, sizeof p.mousePressed);
  std::memset(p.mouseReleased, 0, sizeof p.mouseReleased);
  p.wheelUp = p.wheelDown = 0;
}

void IO_Update() {
  SIOCommitted& c = g_IOCommitted;
  // These clears cover all ten devices and also precede playback, so no one-step flag outlives its
  // step.
  std::memset(c.keyPressed, 0, sizeof c.keyPressed);
  std::memset(c.keyReleased, 0, sizeof c.keyReleased);
  std::memset(c.wheelUp, 0, sizeof c.wheelUp);
  std::memset(c.wheelDown, 0, sizeof c.wheelDown);
  std::memset(c.mousePressed, 0, sizeof c.mousePressed);
  std::memset(c.mouseReleased, 0, sizeof c.mouseReleased);
  if (IO_PlayingBack()) {
    if (IO_PlaybackRead()) {
      // Raw positions are kept outside the committed state, so a played-back mouse position has to
      // be copied to them.
      s_windowX[0] = c.mouseX;
      s_windowY[0] = c.mouseY;
    }
  } else {
    // This goes first because it overwrites committed down bytes; what IO_SetCommittedKey had set
    // before it would be lost.
    IO_UpdateFromWindows();
    Gamepad_Update();
    IO_VirtualKey_Update();
  }
  if (IO_Recording()) IO_RecordWrite();
}

void IO_Init() {
  std::memset(g_PointerDevicesCopy, 0, sizeof g_PointerDevicesCopy);
  std::memset(&g_IOCommitted, 0, sizeof g_IOCommitted);
  std::memset(&s_pending, 0, sizeof s_pending);
  std::memset(s_windowX, 0, sizeof s_windowX);
  std::memset(s_windowY, 0, sizeof s_windowY);
  // Also resets g_IOStringLength, which the memsets above do not reach.
  IO_Clear();
  // A zeroed map would report each key as key 0.
  IO_ResetKeyMap();
  s_firstCommit = true;
  IO_RecordOpen();
  IO_VirtualKey_Init();
}

void IO_End() {
  Gamepad_Shutdown();
  Joystick_Release();
  IO_RecordClose();
  IO_VirtualKey_End();
}

// -------------------------------------------------------------- clearing

void IO_Clear() {
  // The mouse position and the pointer entries are not touched by any of this.
  ClearStrings();
  IO_ClearKeyboard();
  SIOCommitted& c = g_IOCommitted;
  c.lastButton[0] = c.button[0] = 0;
  s_pending.lastButton = s_pending.button = 0;
  c.wheelUp[0] = c.wheelDown[0] = 0;
  s_pending.wheelUp = s_pending.wheelDown = 0;
  for (int32_t b = 0; b < IO_MOUSE_BUTTONS; ++b) {
    c.mouseDown[b] = c.mousePressed[b] = c.mouseReleased[b] = 0;
    s_pending.mouseDown[b] = s_pending.mousePressed[b] = s_pending.mouseReleased[b] = 0;
  }
}

// A Shift key still held reads as newly pressed at the next commit, as PollShift then finds its
// committed byte 0.
void IO_ClearKeyboard() {
  SIOCommitted& c = g_IOCommitted;
  c.lastKey = c.currentKey = 0;
  c.lastChar = 0;
  s_pending.lastKey = s_pending.currentKey = s_pending.previousKey = 0;
  s_pending.lastChar = 0;
  // The elements are plain pointers, so the length is given by IO_KEY_COUNT; sizeof would give a
  // pointer's size.
  for (uint8_t* bytes : {c.keyDown, c.keyPressed, c.keyReleased, s_pending.keyDown, s_pending.keyPressed,
                         s_pending.keyReleased, s_pending.keyChorded, s_pending.keyReleaseOwed})
    std::memset(bytes, 0, IO_KEY_COUNT);
}

void IO_ClearKey(int32_t key) {
  if (!KeyInRange(key)) return;
  SIOCommitted& c = g_IOCommitted;
  c.keyDown[key] = c.keyPressed[key] = c.keyReleased[key] = 0;
  s_pending.keyDown[key] = s_pending.keyPressed[key] = s_pending.keyReleased[key] = 0;
  // Without this an owed release would still be reported one step after the clear.
  s_pending.keyChorded[key] = s_pending.keyReleaseOwed[key] = 0;
}

void IO_Button_Clear(int32_t button, int32_t device) {
  if (!ButtonInRange(button, device)) return;
  const int32_t i = MouseIndex(button, device);
  SIOCommitted& c = g_IOCommitted;
  c.mouseDown[i] = c.mousePressed[i] = c.mouseReleased[i] = 0;
  // The pending arrays hold device 0 alone; for device 9, i reaches 29, far beyond their three
  // bytes.
  if (device == 0) s_pending.mouseDown[i] = s_pending.mousePressed[i] = s_pending.mouseReleased[i] = 0;
}

// ------------------------------------------------------------- accessors

bool IO_KeyIsDown(int32_t key) { return KeyInRange(key) && g_IOCommitted.keyDown[key] != 0; }
bool IO_KeyWasPressed(int32_t key) { return KeyInRange(key) && g_IOCommitted.keyPressed[key] != 0; }
bool IO_KeyWasReleased(int32_t key) { return KeyInRange(key) && g_IOCommitted.keyReleased[key] != 0; }
bool IO_KeyGroupIdle(int32_t first) {
  const SIOCommitted& c = g_IOCommitted;
  // The upper bound is 248, the last full group. A bad first answers false, meaning not idle.
  return first >= 0 && first <= IO_KEY_COUNT - IO_KEY_GROUP && first % IO_KEY_GROUP == 0 &&
         GroupsClear(c.keyDown, c.keyPressed, c.keyReleased, first);
}
bool IO_KeysIdleFrom(int32_t first) {
  if (first < 0 || first % IO_KEY_GROUP != 0) return false;
  const SIOCommitted& c = g_IOCommitted;
  // With first at 256 or above no key is left to test, and the answer is true.
  for (int32_t k = first; k < IO_KEY_COUNT; k += IO_KEY_GROUP) {
    if (!GroupsClear(c.keyDown, c.keyPressed, c.keyReleased, k)) return false;
  }
  return true;
}
int32_t IO_GetCurrentKey() { return g_IOCommitted.currentKey; }
int32_t IO_GetLastKey() { return g_IOCommitted.lastKey; }
int32_t IO_GetLastChar() { return g_IOCommitted.lastChar; }

void IO_SetLastKey(int32_t key) {
  g_IOCommitted.lastKey = key;
  s_pending.lastKey = key;
  s_pending.currentKey = 0;
}

void IO_SetCurrentKey(int32_t key) {
  // Sets the committed value alone, so the next commit replaces it with the pending current key.
  if (KeyInRange(key)) g_IOCommitted.currentKey = key;
}

// For example -1 becomes 0xFFFF, which IO_GetLastChar returns as 65535.
void IO_SetLastChar(int8_t character) { IO_SetLastCharCode(static_cast<uint16_t>(static_cast<int16_t>(character))); }

void IO_SetLastCharCode(uint16_t character) {
  g_IOCommitted.lastChar = character;
  s_pending.lastChar = character;
}

const char* IO_GetKeyboardString() {
  char* out = s_utf8;
  // The bound of 1024 units matches s_utf8, which has 1024 * 3 + 1 = 3073 bytes.
  for (int32_t i = 0; i < IO_STRING_MAX && g_IOCommitted.string[i] != 0; ++i)
    Utf8_EncodeAdvance(&out, g_IOCommitted.string[i]);
  *out = '\0';
  return s_utf8;
}

void IO_SetKeyboardString(const char* text) {
  uint16_t* units = g_IOCommitted.string;
  // Zeroing all 1025 units leaves a terminator even after a text of the full 1024.
  std::memset(units, 0, sizeof g_IOCommitted.string);
  int32_t length = 0;
  for (const char* p = text; p != nullptr && *p != '\0' && length < IO_STRING_MAX;)
    units[length++] = Utf8_DecodeAdvance(&p);
  // Typing continues after the new text; at length 1024 the next typed character first restarts it
  // from its last unit.
  g_IOStringLength = length;
  std::memcpy(s_pending.string, units, sizeof s_pending.string);
}

int32_t IO_GetLastButton(int32_t device) { return DeviceInRange(device) ? g_IOCommitted.lastButton[device] : 0; }
int32_t IO_GetButton(int32_t device) { return DeviceInRange(device) ? g_IOCommitted.button[device] : 0; }

void IO_SetLastButton(int32_t button, int32_t device) {
  // For device 0 this lasts until the next commit, which copies the pending button over it; other
  // devices keep it.
  if (ButtonInRange(button, device)) g_IOCommitted.lastButton[device] = button;
}

void IO_SetButton(int32_t button, int32_t device) {
  if (ButtonInRange(button, device)) g_IOCommitted.button[device] = button;
}

bool IO_Button_Down(int32_t button, int32_t device) {
  return ButtonInRange(button, device) && g_IOCommitted.mouseDown[MouseIndex(button, device)] != 0;
}
bool IO_Button_Pressed(int32_t button, int32_t device) {
  return ButtonInRange(button, device) && g_IOCommitted.mousePressed[MouseIndex(button, device)] != 0;
}
bool IO_Button_Released(int32_t button, int32_t device) {
  return ButtonInRange(button, device) && g_IOCommitted.mouseReleased[MouseIndex(button, device)] != 0;
}

bool IO_MouseCheckButton(int32_t button, int32_t device) {
  return CheckButtons(g_IOCommitted.mouseDown, button, device);
}
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device) {
  return CheckButtons(g_IOCommitted.mousePressed, button, device);
}
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device) {
  return CheckButtons(g_IOCommitted.mouseReleased, button, device);
}

bool IO_WheelUp(int32_t device) { return DeviceInRange(device) && g_IOCommitted.wheelUp[device] != 0; }
bool IO_WheelDown(int32_t device) { return DeviceInRange(device) && g_IOCommitted.wheelDown[device] != 0; }
int32_t IO_MouseX() { return g_IOCommitted.mouseX; }
int32_t IO_MouseY() { return g_IOCommitted.mouseY; }
int32_t IO_GetRawMouseX(int32_t device) { return DeviceInRange(device) ? s_windowX[device] : 0; }
int32_t IO_GetRawMouseY(int32_t device) { return DeviceInRange(device) ? s_windowY[device] : 0; }

void IO_SetDevicePosition(int32_t device, int32_t x, int32_t y) {
  if (!DeviceInRange(device)) return;
  s_windowX[device] = x;
  s_windowY[device] = y;
}

int32_t IO_PendingLastKey() { return s_pending.lastKey; }
int32_t IO_PendingLastButton() { return s_pending.lastButton; }
void IO_ResetLastButton() { g_IOCommitted.lastButton[0] = s_pending.lastButton = 0; }

uint32_t IO_GetKeyMap(int32_t key) {
  return KeyInRange(key) ? s_keyMap[key] : static_cast<uint32_t>(key);
}

void IO_SetKeyMap(int32_t key, uint32_t value) {
  if (KeyInRange(key)) s_keyMap[key] = value;
}

void IO_ResetKeyMap() {
  for (int32_t k = 0; k < IO_KEY_COUNT; ++k) s_keyMap[k] = static_cast<uint32_t>(k);
}

void IO_SetCommittedKey(int32_t key, bool pressed, bool down, bool released) {
  if (!KeyInRange(key)) return;
  if (pressed) g_IOCommitted.keyPressed[key] = 1;
  // The next commit copies the pending down bytes over this one, so a source that holds a key has
  // to set it again each step.
  if (down) g_IOCommitted.keyDown[key] = 1;
  if (released) g_IOCommitted.keyReleased[key] = 1;
}

void IO_SetCommittedButton(int32_t button, bool pressed, bool down, bool released) {
  if (!ButtonInRange(button, 0)) return;
  if (pressed) g_IOCommitted.mousePressed[button - 1] = 1;
  if (down) g_IOCommitted.mouseDown[button - 1] = 1;
  if (released) g_IOCommitted.mouseReleased[button - 1] = 1;
}
