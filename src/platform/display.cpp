// SDL2 back end of the display queries.
#include "platform/display.h"

#include <SDL2/SDL.h>

#include <cstdio>

#include "platform/window.h"

namespace gui {

namespace {

void ModeOf(const SDL_DisplayMode& m, DisplayMode* out) {
  out->width = m.w;
  out->height = m.h;
  out->bitsPerPixel = static_cast<int32_t>(SDL_BITSPERPIXEL(m.format));
  out->refreshRate = m.refresh_rate;
}

}  // namespace

// An SDL error, which is negative, becomes 0, so the index tests in the functions below then
// refuse every display.
int32_t DisplayCount() {
  if (!IsStarted()) return 0;
  const int n = SDL_GetNumVideoDisplays();
  return n > 0 ? n : 0;
}

// The four results are written only on success.
bool GetDisplayUsableBounds(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if (!IsStarted() || index < 0 || index >= DisplayCount()) return false;
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(index, &bounds) != 0) return false;
  *x = bounds.x;
  *y = bounds.y;
  *width = bounds.w;
  *height = bounds.h;
  return true;
}

// Resets the result first. If the mode query at the end fails, the name and position may already
// be filled in although the answer is false.
bool GetDisplay(int32_t index, DisplayInfo* out) {
  if (!IsStarted() || index < 0 || index >= DisplayCount()) return false;
  *out = DisplayInfo{};
  const char* name = SDL_GetDisplayName(index);
  // Cuts a long name to fit the array and still ends it with a zero.
  std::snprintf(out->name, sizeof out->name, "%s", name != nullptr ? name : "");
  SDL_Rect bounds;
  // A failure here is tolerated: the position stays at 0, 0.
  if (SDL_GetDisplayBounds(index, &bounds) == 0) {
    out->x = bounds.x;
    out->y = bounds.y;
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(index, &mode) != 0) return false;
  ModeOf(mode, &out->current);
  return true;
}

bool ScreenDpi(float* x, float* y) {
  if (!IsStarted() || DisplayCount() == 0) return false;
  float horizontal = 0, vertical = 0;
  if (SDL_GetDisplayDPI(0, nullptr, &horizontal, &vertical) != 0) return false;
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(horizontal > 0) || !(vertical > 0)) return false;
  *x = horizontal;
  *y = vertical;
  return true;
}

int32_t DisplayModeCount(int32_t index) {
  if (!IsStarted() || index < 0 || index >= DisplayCount()) return 0;
  const int n = SDL_GetNumDisplayModes(index);
  return n > 0 ? n : 0;
}

// Leaves the range checks to SDL, which reports an error for a bad display or mode index; out is
// then untouched.
bool GetDisplayMode(int32_t index, int32_t mode, DisplayMode* out) {
  if (!IsStarted()) return false;
  SDL_DisplayMode m;
  if (SDL_GetDisplayMode(index, mode, &m) != 0) return false;
  ModeOf(m, out);
  return true;
}

bool GetGlobalMouse(int32_t* x, int32_t* y) {
  if (!IsStarted()) return false;
  int mx = 0, my = 0;
  SDL_GetGlobalMouseState(&mx, &my);
  *x = mx;
  *y = my;
  return true;
}

void WarpGlobalMouse(int32_t x, int32_t y) {
  if (IsStarted()) SDL_WarpMouseGlobal(x, y);
}

}  // namespace gui
