// The displays the video layer sees: their place on the desktop, their
// current mode and the modes they offer, and the pointer in desktop
// coordinates. Main thread only; everything answers false or 0 while the
// video layer is not started.
#pragma once

#include <cstdint>

namespace gui {

struct DisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;  // as the display reports it (24 for 8-bit RGB)
  int32_t refreshRate = 0;   // hertz; 0 when the display does not say
};

struct DisplayInfo {
  char name[128] = {};
  int32_t x = 0, y = 0;  // the display's top-left corner on the desktop
  DisplayMode current;
};

int32_t DisplayCount();
// Display `index`; false when it cannot be read.
bool GetDisplay(int32_t index, DisplayInfo* out);
int32_t DisplayModeCount(int32_t index);
bool GetDisplayMode(int32_t index, int32_t mode, DisplayMode* out);

// The part of display `index` that windows may use (without task bars),
// in desktop coordinates; false when it cannot be read.
bool GetDisplayUsableBounds(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// The first display's dots per inch, horizontally and vertically; false
// when the video layer cannot tell (no display, or a driver without it).
bool ScreenDpi(float* x, float* y);

// The pointer on the desktop; false when unknown.
bool GetGlobalMouse(int32_t* x, int32_t* y);
void WarpGlobalMouse(int32_t x, int32_t y);

}  // namespace gui
