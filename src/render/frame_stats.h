// Frame statistics and the debug overlay.
//
// Every frame keeps up to 1024 timing samples (start, end, colour, name),
// opened and closed in a stack; "Total" spans the frame. At the frame's end
// the frame rate is taken from "Total" plus the last frame wait, minimum,
// maximum and average are kept from the 101st frame on, and the overlay is
// drawn over the finished picture as the debug-overlay flag word asks
// (g_RunnerOptions.debugOverlayFlags): bit 0 the panel, bit 1 the frame-rate
// line and the timing bars, bit 3 the panel's option toggles unlocked, bit 4
// the audio display, bit 5 the audio sync-group display. Two gestures of
// clicks over a 10 x 10 grid of the window show the panel and unlock its
// toggles.
//
// The overlay's font is the runner's own image 15 (256 x 128) with a glyph
// table for the character codes 32 to 136, each glyph 13 texels high; the
// default font of text drawing uses the same image and table.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/render_link.h"  // the functions the lower layers call

struct SDeviceTexture;

enum : uint32_t {
  DEBUG_OVERLAY_PANEL = 1,
  DEBUG_OVERLAY_FPS = 2,
  DEBUG_OVERLAY_UNLOCKED = 8,
  DEBUG_OVERLAY_AUDIO = 16,
  DEBUG_OVERLAY_AUDIO_SYNC = 32,
};

constexpr int32_t kTimingSampleCount = 1024;

struct STimingSample {
  int64_t start = 0;
  int64_t end = 0;
  uint32_t colour = 0;  // engine colour, its top byte the bar's alpha
  const char* name = nullptr;
};

struct SFrameStats {
  STimingSample samples[kTimingSampleCount];
  int32_t sampleCount = 0;
  int32_t open[kTimingSampleCount] = {};
  int32_t openDepth = 0;
  int64_t frameStart = 0;
  bool started = false;
  // This frame's texture switches (the batch counts its draws itself).
  int32_t textureSwitches = 0;
  int32_t minFps = 2147483647;
  int32_t maxFps = -2147483647 - 1;
  int32_t avgFps = 30;
  int32_t fps = 0;  // the last frame's
  float fpsReal = 0.0f;
  float barScale = 66666.664f;  // microseconds across the window's width
  // The pointer in overlay units and the progress shared by both gestures.
  int32_t pointerX = 0;
  int32_t pointerY = 0;
  int32_t gestureProgress = 0;
  SDeviceTexture* font = nullptr;
  float lineHeight = 0.0f;
  // While the overlay draws: the states and matrices it puts back.
  uint32_t savedStates[4] = {};
  float savedView[16] = {};
  float savedProjection[16] = {};
};
extern SFrameStats g_FrameStats;

// One glyph of the debug font: u, v, width, height in texels.
struct SDebugGlyph {
  uint8_t u, v, width, height;
};
constexpr int32_t kDebugFontFirst = 32;
constexpr int32_t kDebugFontLast = 136;
constexpr int32_t kDebugFontWidth = 256;
constexpr int32_t kDebugFontHeight = 128;
// The glyph of a character code of the font, or null.
const SDebugGlyph* DebugFont_Glyph(int32_t code);

// The two gestures: entries with the column in bits 0-7, the row in bits
// 8-15 and a tolerance in cells in bits 16-23.
constexpr int32_t kGestureShowLength = 7;
constexpr int32_t kGestureUnlockLength = 8;
extern const uint32_t kGestureShow[kGestureShowLength];
extern const uint32_t kGestureUnlock[kGestureUnlockLength];

// Statistics to their start; bar scale, the font texture (made once) and
// the line height.
void DebugOverlay_Init();
void FrameStats_Reset();
void Timing_ResetFrame();
// The frame's statistics, then the overlay.
void DebugOverlay_EndFrame();
// "minFPS, maxFPS, avgFPS" and the three figures between dash lines, on the
// debug console; nothing while no figures were taken.
void FrameStats_Print();
// The font texture released (device shut-down).
void DebugOverlay_ReleaseFont();

void DebugOverlay_HandleInput();
// Feeds the release at the pointer to a gesture; true when it completes.
bool DebugOverlay_MatchGesture(const uint32_t* sequence, int32_t length);
void DebugOverlay_BeginState();
void DebugOverlay_EndState();
void DebugOverlay_DrawPanel();
void DebugOverlay_DrawTimingBars();

// Text of the debug font, colour 0xAARRGGBB with red and blue exchanged
// (engine order, the top byte alpha). Returns the width drawn. Tabs move to
// the next multiple of 64; codes without a glyph draw nothing and do not
// advance.
int32_t DebugFont_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                           int32_t maximum);
void DebugFont_Printf(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void DebugFont_PrintfCentred(float y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The text four times in the outline colour around it, then in the colour.
void DebugOverlay_DrawTextf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int32_t DebugFont_StringWidth(const char* text, int32_t maximum);
// A rectangle of a device colour 0xAARRGGBB.
void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour);
