// What the audio debug display (AudioDebugOverlay, al.h) draws with: the
// debug overlay's font and rectangles. The renderer's debug overlay fills
// the table when it starts and calls AudioDebugOverlay while its audio flag
// is set; until it is filled the display draws nothing.
#pragma once

#include <cstdint>

struct SAudioDebugDraw {
  // The width of the text (at most maxChars characters) in the debug font.
  float (*DebugFont_StringWidth)(const char* text, int32_t maxChars);
  // Formatted debug-font text with a one-pixel outline.
  void (*DebugOverlay_DrawTextf)(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...);
  // A filled rectangle in a device colour (0xAARRGGBB).
  void (*DebugOverlay_FillRect)(float x, float y, float width, float height, uint32_t colour);
  // The debug font's line height (14 at start).
  float (*DebugFont_GetLineHeight)();
};

extern SAudioDebugDraw g_AudioDebugDraw;
