// SDL2 back end of the gamepad and joystick layer.
#include "platform/pad.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace pad {

static_assert(int{BUTTON_A} == int{SDL_CONTROLLER_BUTTON_A} &&
              int{BUTTON_DPAD_RIGHT} == int{SDL_CONTROLLER_BUTTON_DPAD_RIGHT});
static_assert(int{AXIS_LEFTX} == int{SDL_CONTROLLER_AXIS_LEFTX} &&
              int{AXIS_TRIGGERRIGHT} == int{SDL_CONTROLLER_AXIS_TRIGGERRIGHT});
static_assert(HAT_UP == SDL_HAT_UP && HAT_RIGHT == SDL_HAT_RIGHT && HAT_DOWN == SDL_HAT_DOWN &&
              HAT_LEFT == SDL_HAT_LEFT);

namespace {

constexpr uint32_t kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
int32_t s_starts = 0;

SDL_GameController* Sdl(Controller* c) { return reinterpret_cast<SDL_GameController*>(c); }
SDL_Joystick* Sdl(Joystick* j) { return reinterpret_cast<SDL_Joystick*>(j); }

DeviceType TypeOf(SDL_JoystickType type) {
  const int32_t t = static_cast<int32_t>(type);
  return t >= TYPE_UNKNOWN && t <= TYPE_THROTTLE ? static_cast<DeviceType>(t) : TYPE_UNKNOWN;
}

}  // namespace

bool Init(const char** error) {
  if (s_starts > 0) {
    ++s_starts;
    return true;
  }
  // Pads are read as the game steps, focused or not.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(kSubsystems) != 0) {
    if (error != nullptr) *error = SDL_GetError();
    return false;
  }
  s_starts = 1;
  return true;
}

void Quit() {
  if (s_starts == 0) return;
  if (--s_starts == 0) SDL_QuitSubSystem(kSubsystems);
}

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

int32_t JoystickInstanceId(Joystick* joystick) {
  return joystick != nullptr && IsStarted() ? SDL_JoystickInstanceID(Sdl(joystick)) : -1;
}

const char* JoystickName(Joystick* joystick) {
  const char* name = joystick != nullptr && IsStarted() ? SDL_JoystickName(Sdl(joystick)) : nullptr;
  return name != nullptr ? name : "";
}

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
  if (axis < 0 || axis >= JoystickAxes(joystick)) return 0;
  return SDL_JoystickGetAxis(Sdl(joystick), axis);
}

bool JoystickButton(Joystick* joystick, int32_t button) {
  if (button < 0 || button >= JoystickButtons(joystick)) return false;
  return SDL_JoystickGetButton(Sdl(joystick), button) != 0;
}

uint8_t JoystickHat(Joystick* joystick, int32_t hat) {
  if (hat < 0 || hat >= JoystickHats(joystick)) return 0;
  return SDL_JoystickGetHat(Sdl(joystick), hat) & (HAT_UP | HAT_RIGHT | HAT_DOWN | HAT_LEFT);
}

}  // namespace pad
