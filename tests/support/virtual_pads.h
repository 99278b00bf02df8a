// Real SDL devices for the input tests: virtual joysticks attached to SDL's
// joystick layer (started and stopped with the helper), as a game
// controller or as a plain joystick. A helper detaches its device when it
// goes.
#pragma once

#include <cstdint>
#include <string>

class VirtualPad {
 public:
  // A game controller: buttons in SDL's controller order (a, b, x, y, back,
  // guide, start, left and right stick, left and right shoulder, d-pad up,
  // down, left, right), axes left x and y, right x and y, left and right
  // trigger.
  static constexpr int kControllerButtons = 15;
  static constexpr int kControllerAxes = 6;
  // type: an SDL joystick type (1 a game controller, 0 unknown, 4 flight
  // stick, ...).
  VirtualPad(int type, int axes, int buttons, int hats, const char* name, uint16_t vendor = 0,
             uint16_t product = 0);
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  static VirtualPad* Controller(const char* name = "Test Controller") {
    return new VirtualPad(1, kControllerAxes, kControllerButtons, 0, name);
  }

  bool attached() const { return index_ >= 0; }
  // The values take effect at SDL's next joystick update.
  void Axis(int axis, int16_t value);
  void Button(int button, bool down);
  // A mask of 1 up, 2 right, 4 down, 8 left.
  void Hat(int hat, uint8_t mask);
  // The device goes away (as if unplugged).
  void Detach();
  // SDL's GUID text of the device.
  std::string Guid() const;

  // The last motor speeds the device was asked for.
  uint16_t rumbleLow = 0, rumbleHigh = 0;
  int rumbles = 0;

 private:
  int index_ = -1;        // SDL's device index at attachment
  int32_t instance_ = -1;
  void* joystick_ = nullptr;  // our own opening, for setting values
};

// Whether SDL lists no device but the virtual ones of the test (a real
// joystick on the machine would shift the device order the tests rely on).
bool VirtualPads_OnlyOurs();
