// SDL2 back end of the gamepad and joystick layer.
#include "platform/pad.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace pad {

// Wraps SDL's pads behind one shared start count: Init raises it, Quit lowers it, and while it is
// zero the device calls answer empty values instead of reaching SDL. A start can also be begun on
// a thread of its own, whose outcome Init or EndStartAhead collects by joining it. Handles are
// SDL's own pointers under opaque types. The asserts here pin the ends of the button and axis
// lists, because ReadController casts its loop counters straight to SDL's enums.
static_assert(int{BUTTON_A} == int{SDL_CONTROLLER_BUTTON_A} &&
              int{BUTTON_DPAD_RIGHT} == int{SDL_CONTROLLER_BUTTON_DPAD_RIGHT});
static_assert(int{AXIS_LEFTX} == int{SDL_CONTROLLER_AXIS_LEFTX} &&
              int{AXIS_TRIGGERRIGHT} == int{SDL_CONTROLLER_AXIS_TRIGGERRIGHT});
// JoystickHat returns SDL's bits untranslated, so the two sets of values have to be equal.
static_assert(HAT_UP == SDL_HAT_UP && HAT_RIGHT == SDL_HAT_RIGHT && HAT_DOWN == SDL_HAT_DOWN &&
              HAT_LEFT == SDL_HAT_LEFT);

namespace {

constexpr uint32_t kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
// Inits not yet undone by Quit. SDL is started only on the step from 0 to 1, so Init, Init, Quit
// leaves 1 and the layers running.
int32_t s_starts = 0;

// The start begun by StartAhead, on an SDL thread (SDL keeps data of its
// own for each thread, which only its threads free as they end), and its
// result once joined.
SDL_Thread* s_ahead = nullptr;
// Written by the thread without a lock; the caller's side reads it only after SDL_WaitThread has
// joined that thread.
bool s_aheadStarted = false;
char s_aheadError[256] = {};

// Runs on the caller's thread or on the one of StartAhead; the error text belongs to whichever
// thread ran it.
bool StartLayers(const char** error) {
  // Pads are read as the game steps, focused or not.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(kSubsystems) != 0) {
    if (error != nullptr) *error = SDL_GetError();
    return false;
  }
  return true;
}

// Joins the start under way, if there is one; true when there was.
bool JoinAhead() {
  if (s_ahead == nullptr) return false;
  // The wait also frees the thread object, so the pointer must be cleared afterwards or a second
  // join would use a dead one.
  SDL_WaitThread(s_ahead, nullptr);
  s_ahead = nullptr;
  return true;
}

SDL_GameController* Sdl(Controller* c) { return reinterpret_cast<SDL_GameController*>(c); }
SDL_Joystick* Sdl(Joystick* j) { return reinterpret_cast<SDL_Joystick*>(j); }

// Relies on DeviceType having SDL's numbers; a value past the last one, such as 10, becomes
// TYPE_UNKNOWN.
DeviceType TypeOf(SDL_JoystickType type) {
  const int32_t t = static_cast<int32_t>(type);
  return t >= TYPE_UNKNOWN && t <= TYPE_THROTTLE ? static_cast<DeviceType>(t) : TYPE_UNKNOWN;
}

}  // namespace

bool Init(const char** error) {
  // Joined before the count is looked at: StartAhead does nothing once the count is above 0, so a
  // start found here is the first one and the count becomes exactly 1.
  if (JoinAhead()) {
    // The start ahead was this one.
    if (!s_aheadStarted) {
      // Points at the static buffer, whose text lasts until the next StartAhead clears it.
      if (error != nullptr) *error = s_aheadError;
      return false;
    }
    s_aheadStarted = false;
    s_starts = 1;
    return true;
  }
  if (s_starts > 0) {
    ++s_starts;
    return true;
  }
  if (!StartLayers(error)) return false;
  s_starts = 1;
  return true;
}

void Quit() {
  // A surplus Quit is ignored, so the count cannot go below zero.
  if (s_starts == 0) return;
  if (--s_starts == 0) SDL_QuitSubSystem(kSubsystems);
}

void StartAhead() {
  if (s_ahead != nullptr || s_starts > 0) return;
  s_aheadStarted = false;
  s_aheadError[0] = '\0';
  // Without a thread, Init starts the layers itself.
  s_ahead = SDL_CreateThread(
      [](void*) {
        const char* error = nullptr;
        s_aheadStarted = StartLayers(&error);
        // SDL keeps its error text for each thread: it is copied for the
        // thread that takes the result.
        if (!s_aheadStarted) std::snprintf(s_aheadError, sizeof s_aheadError, "%s", error != nullptr ? error : "");
        return 0;
      },
      "pads start", nullptr);
}

void EndStartAhead() {
  // The join has to be the first operand: the flag is settled only once the thread has ended.
  if (!JoinAhead() || !s_aheadStarted) return;
  s_aheadStarted = false;
  SDL_QuitSubSystem(kSubsystems);
}

bool StartIsAhead() { return s_ahead != nullptr; }

// Both subsystems must be up in SDL too, not just counted here. While a start is ahead the count
// is still 0, so this is false.
bool IsStarted() { return s_starts > 0 && SDL_WasInit(kSubsystems) == kSubsystems; }

void Update() {
  if (IsStarted()) SDL_JoystickUpdate();
}

int32_t DeviceCount() {
  if (!IsStarted()) return 0;
  const int count = SDL_NumJoysticks();
  return count > 0 ? count : 0;
}

bool GetDeviceInfo(int32_t deviceIndex, DeviceInfo* out) {
  // DeviceCount is 0 when the layers are not started, so this check covers that case as well.
  if (deviceIndex < 0 || deviceIndex >= DeviceCount()) return false;
  DeviceInfo info;
  info.instanceId = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  info.isController = SDL_IsGameController(deviceIndex) == SDL_TRUE;
  info.type = TypeOf(SDL_JoystickGetDeviceType(deviceIndex));
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(deviceIndex), info.guid, sizeof info.guid);
  const char* name = SDL_JoystickNameForIndex(deviceIndex);
  std::snprintf(info.name, sizeof info.name, "%s", name != nullptr ? name : "");
  *out = info;
  return true;
}

Controller* OpenController(int32_t deviceIndex) {
  if (deviceIndex < 0 || deviceIndex >= DeviceCount() || SDL_IsGameController(deviceIndex) != SDL_TRUE) return nullptr;
  return reinterpret_cast<Controller*>(SDL_GameControllerOpen(deviceIndex));
}

void CloseController(Controller* controller) {
  // Once the layers are stopped, a handle still held is no longer passed to SDL.
  if (controller != nullptr && IsStarted()) SDL_GameControllerClose(Sdl(controller));
}

bool ControllerAttached(Controller* controller) {
  return controller != nullptr && IsStarted() && SDL_GameControllerGetAttached(Sdl(controller)) == SDL_TRUE;
}

int32_t ControllerInstanceId(Controller* controller) {
  if (controller == nullptr || !IsStarted()) return -1;
  return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(Sdl(controller)));
}

DeviceType ControllerType(Controller* controller) {
  if (controller == nullptr || !IsStarted()) return TYPE_UNKNOWN;
  return TypeOf(SDL_JoystickGetType(SDL_GameControllerGetJoystick(Sdl(controller))));
}

bool ReadController(Controller* controller, ControllerState* out) {
  *out = ControllerState{};
  if (!ControllerAttached(controller)) return false;
  SDL_GameController* c = Sdl(controller);
  for (int32_t b = 0; b < BUTTON_COUNT; ++b)
    out->buttons[b] = SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) != 0;
  for (int32_t a = 0; a < AXIS_COUNT; ++a)
    out->axes[a] = SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(a));
  return true;
}

bool Rumble(Controller* controller, uint16_t low, uint16_t high, uint32_t milliseconds) {
  return ControllerAttached(controller) && SDL_GameControllerRumble(Sdl(controller), low, high, milliseconds) == 0;
}

Joystick* OpenJoystick(int32_t deviceIndex) {
  if (deviceIndex < 0 || deviceIndex >= DeviceCount()) return nullptr;
  return reinterpret_cast<Joystick*>(SDL_JoystickOpen(deviceIndex));
}

void CloseJoystick(Joystick* joystick) {
  if (joystick != nullptr && IsStarted()) SDL_JoystickClose(Sdl(joystick));
}

bool JoystickAttached(Joystick* joystick) {
  return joystick != nullptr && IsStarted() && SDL_JoystickGetAttached(Sdl(joystick)) == SDL_TRUE;
}

const char* JoystickName(Joystick* joystick) {
  const char* name = joystick != nullptr && IsStarted() ? SDL_JoystickName(Sdl(joystick)) : nullptr;
  return name != nullptr ? name : "";
}

// SDL's negative error value becomes 0, which makes the index check in JoystickAxis refuse every
// axis; buttons and hats work the same way.
int32_t JoystickAxes(Joystick* joystick) {
  const int n = joystick != nullptr && IsStarted() ? SDL_JoystickNumAxes(Sdl(joystick)) : 0;
  return n > 0 ? n : 0;
}

int32_t JoystickButtons(Joystick* joystick) {
  const int n = joystick != nullptr && IsStarted() ? SDL_JoystickNumButtons(Sdl(joystick)) : 0;
  return n > 0 ? n : 0;
}

int32_t JoystickHats(Joystick* joystick) {
  const int n = joystick != nullptr && IsStarted() ? SDL_JoystickNumHats(Sdl(joystick)) : 0;
  return n > 0 ? n : 0;
}

int16_t JoystickAxis(Joystick* joystick, int32_t axis) {
  // Also covers a null handle and stopped layers, since the count is 0 for both.
  if (axis < 0 || axis >= JoystickAxes(joystick)) return 0;
  return SDL_JoystickGetAxis(Sdl(joystick), axis);
}

bool JoystickButton(Joystick* joystick, int32_t button) {
  if (button < 0 || button >= JoystickButtons(joystick)) return false;
  return SDL_JoystickGetButton(Sdl(joystick), button) != 0;
}

uint8_t JoystickHat(Joystick* joystick, int32_t hat) {
  if (hat < 0 || hat >= JoystickHats(joystick)) return 0;
  // Diagonals set two bits: up and right give 1 | 2 = 3.
  return SDL_JoystickGetHat(Sdl(joystick), hat) & (HAT_UP | HAT_RIGHT | HAT_DOWN | HAT_LEFT);
}

}  // namespace pad
