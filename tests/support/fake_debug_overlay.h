// A stand-in for the renderer's debug overlay: records what is drawn with
// the debug font and rectangles (each glyph 8 pixels wide, lines 14 high).
// The renderer's stand-in (fake_renderer.cpp) draws the overlay with it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/console_capture.h"

namespace test_support {

struct OverlayCall {
  bool rect;  // a rectangle, else text
  float x, y, width, height;
  uint32_t outline;  // text only
  uint32_t colour;
  std::string text;
};

class FakeDebugOverlay {
 public:
  static std::vector<OverlayCall>& Calls() {
    static std::vector<OverlayCall> calls;
    return calls;
  }
  static float StringWidth(const char* text, int32_t maxChars) {
    const size_t n = std::strlen(text);
    return 8.0f * static_cast<float>(maxChars >= 0 && static_cast<size_t>(maxChars) < n ? maxChars : n);
  }
  static void FillRect(float x, float y, float width, float height, uint32_t colour) {
    Calls().push_back({true, x, y, width, height, 0, colour, ""});
  }
  static float LineHeight() { return 14.0f; }
};

}  // namespace test_support
