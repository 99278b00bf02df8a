/*
 * Drives SDL through its virtual joystick API, so that input set here arrives the way a device's
 * would. The constructor attaches a device and opens it; the setters write through that opening,
 * and rumble requests come back through a callback into the object's counters. After a failed
 * start the setters do nothing.
 */
#include "support/virtual_pads.h"

#include <SDL2/SDL.h>

namespace {

// SDL hands back the userdata pointer of the description, which is the VirtualPad; 0 reports
// success.
int Rumble(void* user, Uint16 low, Uint16 high) {
  auto* pad = static_cast<VirtualPad*>(user);
  pad->rumbleLow = low;
  pad->rumbleHigh = high;
  ++pad->rumbles;
  return 0;
}

}  // namespace

VirtualPad::VirtualPad(int type, int axes, int buttons, int hats, const char* name, uint16_t vendor,
                       uint16_t product) {
  // Without this hint SDL drops joystick events while no window of the program has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = static_cast<Uint16>(type);
  desc.naxes = static_cast<Uint16>(axes);
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.nhats = static_cast<Uint16>(hats);
  desc.vendor_id = vendor;
  desc.product_id = product;
  desc.name = name;
  desc.userdata = this;
  desc.Rumble = &Rumble;
  index_ = SDL_JoystickAttachVirtualEx(&desc);
  if (index_ < 0) return;
  // Device indexes shift as devices come and go; the instance id stays with this device.
  instance_ = SDL_JoystickGetDeviceInstanceID(index_);
  joystick_ = SDL_JoystickOpen(index_);
}

VirtualPad::~VirtualPad() {
  Detach();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

void VirtualPad::Axis(int axis, int16_t value) {
  if (joystick_ != nullptr) SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(joystick_), axis, value);
}

void VirtualPad::Button(int button, bool down) {
  if (joystick_ != nullptr) SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(joystick_), button, down ? 1 : 0);
}

void VirtualPad::Hat(int hat, uint8_t mask) {
  if (joystick_ != nullptr) SDL_JoystickSetVirtualHat(static_cast<SDL_Joystick*>(joystick_), hat, mask);
}

void VirtualPad::Detach() {
  if (joystick_ != nullptr) SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
  joystick_ = nullptr;
  if (index_ < 0) return;
  // The device index may have moved since: find it by its instance.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == instance_) SDL_JoystickDetachVirtual(i);
  }
  // Makes a second call, such as the destructor's after an explicit Detach, skip the device
  // search.
  index_ = -1;
}

std::string VirtualPad::Guid() const {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) != instance_) continue;
    // 32 hex digits and the terminating NUL.
    char text[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), text, sizeof text);
    return text;
  }
  return "";
}

bool VirtualPads_OnlyOurs() {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  bool ours = true;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickIsVirtual(i) != SDL_TRUE) ours = false;
  }
  // SDL counts subsystem starts, so this undoes the one above and leaves a living pad's start in
  // force.
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  return ours;
}
