// The floor of the start-up bench's whole-process figures: a program that
// does what every start of a game must before it can draw, and nothing
// else, in the runner's order: SDL's video layer (the offscreen driver
// unless SDL_VIDEODRIVER names another), the pads' layers started on a
// thread of their own and taken, a hidden window and its GL 3.3 context.
// Then it quits. Exit code 0 when all of it was made.
#include <cstdio>
#include <cstdlib>

#include "platform/pad.h"
#include "platform/window.h"

int main() {
  const char* error = nullptr;
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (!gui::Init(wanted != nullptr && wanted[0] != '\0' ? nullptr : "offscreen", &error)) {
    std::fprintf(stderr, "startup floor: %s\n", error != nullptr ? error : "no video");
    return 1;
  }
  pad::StartAhead();
  const bool pads = pad::Init(&error);
  pad::EndStartAhead();
  gui::Window* window =
      pads ? gui::CreateWindow("floor", 0, 0, 640, 360, gui::WINDOW_OPENGL | gui::WINDOW_HIDDEN, &error) : nullptr;
  const bool context = window != nullptr && gui::CreateGLContext(window, &error);
  if (!context) std::fprintf(stderr, "startup floor: %s\n", error != nullptr ? error : "no GL context");
  if (window != nullptr) gui::DestroyWindow(window);
  if (pads) pad::Quit();
  gui::Quit();
  return context ? 0 : 1;
}
