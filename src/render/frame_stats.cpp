// Frame statistics and the debug overlay.
#include "render/frame_stats.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/instance_link.h"
#include "core/matrix.h"
#include "core/render_link.h"
#include "core/sound_link.h"
#include "core/timing.h"
#include "data/debug_font_glyphs.h"
#include "data/general_info.h"
#include "data/options.h"
#include "data/room.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "run/command_line.h"
#include "run/io_main.h"

// Times named spans of a frame, derives the frame rates and draws the debug overlay with an
// embedded bitmap font. Timing_ResetFrame opens sample 0 for the whole frame, and
// Timing_BeginSample and Timing_EndSample nest further samples inside it through a stack of
// indices. DebugOverlay_EndFrame closes the frame, computes the rates, handles the pointer and
// draws between DebugOverlay_BeginState and DebugOverlay_EndState. g_FrameStats holds the samples,
// the figures, the font and the saved device state, while g_RunnerOptions.debugOverlayFlags
// decides what is shown. DebugOverlay_Init has to run first, as it supplies the font and the bar
// scale.
SFrameStats g_FrameStats;

// Entries: column | row << 8 | tolerance << 16. Showing the panel: the four
// corners clockwise from the top left, the top left again, the bottom right
// and the middle. Unlocking its toggles: CLOSE (the top right, so the click
// that hides the panel is the first step), then the corners in a Z twice
// over the top left, top right, bottom left and bottom right, ending in the
// middle.
const uint32_t kGestureShow[kGestureShowLength] = {
    0x10000, 0x10009, 0x10909, 0x10900, 0x10000, 0x10909, 0x20505,
};
// 0x10109 reads as column 9, row 1, tolerance 1. The closing 0x20505 is column 5, row 5, tolerance
// 2, so it accepts columns and rows 3 to 7.
const uint32_t kGestureUnlock[kGestureUnlockLength] = {
    0x10109, 0x10000, 0x10009, 0x10900, 0x10909, 0x10000, 0x10909, 0x20505,
};

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr const char* kRevision = "r1";
constexpr int32_t kFormatBuffer = 2048;
// Render states the overlay sets and puts back: depth test, cull mode,
// lighting, fog.
constexpr int32_t kSavedStates[4] = {GPU_RS_ZTEST, GPU_RS_CULL, GPU_RS_LIGHTING, GPU_RS_FOG};

// Written straight into the batch's vertex memory, so its fields have to match
// VERTEX_LAYOUT_COLOUR in order and size.
struct ColourVertex {
  float x, y, z;
  uint32_t colour;
};

int64_t Now() { return Timing_GetMicroseconds(); }

// The engine-order colour with its top byte as alpha, as a device colour.
uint32_t DeviceColour(uint32_t colour) { return Graphics_SwapRedBlue(colour); }

// The corners go left bottom, left top, right bottom, right top, the zigzag a triangle strip needs
// to fill the rectangle. The colour enters the vertices as given, without the red and blue swap
// that the text and the timing bars apply.
void Strip(float x0, float y0, float x1, float y1, uint32_t colour) {
  auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(gfx::PRIMITIVE_TRIANGLE_STRIP, nullptr, VERTEX_LAYOUT_COLOUR, 4));
  if (v == nullptr) return;
  v[0] = ColourVertex{x0, y1, 0.0f, colour};
  v[1] = ColourVertex{x0, y0, 0.0f, colour};
  v[2] = ColourVertex{x1, y1, 0.0f, colour};
  v[3] = ColourVertex{x1, y0, 0.0f, colour};
}

void Flip(uint32_t bit) { g_RunnerOptions.debugOverlayFlags ^= bit; }
bool FrameStatsHas(uint32_t bit) { return (g_RunnerOptions.debugOverlayFlags & bit) != 0; }

}  // namespace

// Each glyph takes four consecutive table values, which are read in place as an SDebugGlyph, so
// the struct has to stay exactly that size. Codes outside the font give null.
const SDebugGlyph* DebugFont_Glyph(int32_t code) {
  if (code < kDebugFontFirst || code > kDebugFontLast) return nullptr;
  return reinterpret_cast<const SDebugGlyph*>(&kDebugFontGlyphs[4 * (code - kDebugFontFirst)]);
}

// ------------------------------------------------------------ statistics

void DebugOverlay_Init() {
  SFrameStats& f = g_FrameStats;
  // The microseconds that span the whole window width in the timing bars. A quarter of the width
  // is then about 16,667 microseconds, one frame at 60 per second.
  f.barScale = 66666.664f;
  f.openDepth = 0;
  if (f.font == nullptr) f.font = EmbeddedImage_CreateTexture(15);
  f.started = false;
  // The height of '@' plus two pixels of spacing. The glyph is used without a null check, so the
  // font has to contain code 64.
  f.lineHeight = static_cast<float>(DebugFont_Glyph(64)->height) + 2.0f;
}

void FrameStats_Reset() {
  // The font texture is carried across the wipe. Losing the pointer would leak the texture, and
  // DebugOverlay_Init would create a second one.
  SDeviceTexture* font = g_FrameStats.font;
  g_FrameStats = SFrameStats{};
  g_FrameStats.font = font;
  DebugOverlay_Init();
}

void DebugOverlay_ReleaseFont() {
  if (g_FrameStats.font != nullptr) DeviceTexture_Free(g_FrameStats.font);
  // Null makes the next DebugOverlay_Init create the texture again.
  g_FrameStats.font = nullptr;
}

void Timing_ResetFrame() {
  SFrameStats& f = g_FrameStats;
  f.openDepth = 0;
  // Has to be set before the Timing_BeginSample below, which calls back into this function while
  // no frame is started and would recurse without end.
  f.started = true;
  f.frameStart = Now();
  f.sampleCount = 0;
  f.textureSwitches = 0;
  g_Batch.drawCalls = 0;
  // Becomes sample 0, the one DebugOverlay_EndFrame measures the frame by.
  Timing_BeginSample(0xFF000080u, "Total");
}

void Timing_BeginSample(uint32_t colour, const char* name) {
  SFrameStats& f = g_FrameStats;
  if (!f.started) Timing_ResetFrame();
  if (f.sampleCount >= kTimingSampleCount) return;
  const int32_t index = f.sampleCount++;
  // The stack holds sample indices, innermost last. With "Total" open, beginning A and then B
  // leaves 0, 1, 2, and the next end closes B.
  f.open[f.openDepth++] = index;
  STimingSample& s = f.samples[index];
  s.start = Now();
  s.colour = colour;
  s.name = name;
}

void Timing_EndSample() {
  SFrameStats& f = g_FrameStats;
  // An end without an open sample is ignored.
  if (f.openDepth <= 0) return;
  f.samples[f.open[--f.openDepth]].end = Now();
}

void DebugOverlay_EndFrame() {
  SFrameStats& f = g_FrameStats;
  // With no sample begun since the last frame, one is started now so that samples[0] holds times
  // of this frame.
  if (!f.started) Timing_ResetFrame();
  if (f.openDepth > 0) Timing_EndSample();
  // A frame of no measurable time counts as one microsecond, so the rates
  // stay finite.
  int64_t d = f.samples[0].end - f.samples[0].start;
  if (d < 1) d = 1;
  // The rate in fps includes the time spent waiting, fpsReal only the work. With 4,000
  // microseconds of work and 16,000 of waiting, fps is 50 and fpsReal is 250. The integer rate is
  // truncated.
  int64_t total = d + g_ViewState.frameWaitTime;
  if (total < 1) total = 1;
  f.fps = static_cast<int32_t>(1000000.0f / static_cast<float>(total));
  f.fpsReal = 1000000.0f / static_cast<float>(d);
  f.openDepth = 0;
  // The first frames are left out, since one slow frame at start-up would otherwise fix the
  // minimum for the whole run.
  if (g_RenderState.frameCounter > 100) {
    if (f.fps < f.minFps) f.minFps = f.fps;
    if (f.fps > f.maxFps) f.maxFps = f.fps;
    // Not a mean over the run: the newest frame weighs half. An average of 60 followed by a frame
    // at 30 gives 45, and another at 30 gives 37.
    f.avgFps = static_cast<int32_t>((int64_t{f.avgFps} + f.fps) / 2);
  }
  ++g_RenderState.frameCounter;
  // Runs before the drawing, so a click that toggles a display takes effect in this same frame.
  DebugOverlay_HandleInput();
  DebugOverlay_BeginState();
  if (FrameStatsHas(DEBUG_OVERLAY_FPS)) {
    DebugOverlay_DrawTimingBars();
    DebugOverlay_DrawTextf(0, 0, 0xFF000000u, kWhite, "%dfps\t\t(%d)(%d)", f.fps, f.textureSwitches,
                           g_Batch.drawCalls);
  }
  if (FrameStatsHas(DEBUG_OVERLAY_PANEL)) DebugOverlay_DrawPanel();
  // The audio displays (bits 4 and 5): the playing sources, the sync group.
  if (FrameStatsHas(DEBUG_OVERLAY_AUDIO)) AudioDebugOverlay();
  if (FrameStatsHas(DEBUG_OVERLAY_AUDIO_SYNC)) Audio_DrawSyncDebug();
  DebugOverlay_EndState();
  // The next Timing_BeginSample sees this and starts a new frame by itself.
  f.started = false;
}

void FrameStats_Print() {
  static const char kDashes[] = "---------------------------------------------------------------";
  const SFrameStats& f = g_FrameStats;
  // The figures are taken from the 101st frame on; a run that never got
  // there (a start that failed, a run cut short) has none to give.
  if (f.minFps > f.maxFps) return;
  g_DebugConsole->Output("%s\n", kDashes);
  g_DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
  g_DebugConsole->Output("%d, %d, %d\n", f.minFps, f.maxFps, f.avgFps);
  g_DebugConsole->Output("%s\n", kDashes);
}

// ---------------------------------------------------------------- input

void DebugOverlay_HandleInput() {
  SFrameStats& f = g_FrameStats;
  const int32_t bw = g_Display.backBufferWidth, bh = g_Display.backBufferHeight;
  int32_t rw = bw, rh = bh;
  if (const CRoom* room = Run_CurrentRoom) {
    rw = room->m_width;
    rh = room->m_height;
    // Pointer positions are scaled to the port size of view 0 when views are on and it is visible,
    // otherwise to the room size, or to the back buffer without a room.
    const SRoomView* view0 = room->m_views[0];
    if (room->m_enableViews && view0 != nullptr && view0->visible) {
      rw = view0->portW;
      rh = view0->portH;
    }
  }
  if (bw > 0 && bh > 0) {
    // Mouse x 960 in a 1920 wide back buffer with a 640 wide port gives 320. The product is formed
    // in 64 bits so that it cannot overflow. Without a back buffer size the last position stays.
    f.pointerX = static_cast<int32_t>(int64_t{IO_MouseX()} * rw / bw);
    f.pointerY = static_cast<int32_t>(int64_t{IO_MouseY()} * rh / bh);
  }
  // Gestures and buttons react to the release only, so one click counts as one step however long
  // it is held.
  if (!IO_Button_Released(1, 0)) return;
  const int32_t w = g_Display.windowedWidth;
  if (!FrameStatsHas(DEBUG_OVERLAY_PANEL)) {
    if (DebugOverlay_MatchGesture(kGestureShow, kGestureShowLength)) g_RunnerOptions.debugOverlayFlags |= DEBUG_OVERLAY_PANEL;
    return;
  }
  // The box around the CLOSE label that DebugOverlay_DrawPanel puts at (w - 80, 80); the two have
  // to move together. Hiding the panel also locks its toggles. There is no return, so the same
  // click goes on to the unlock gesture below.
  if (f.pointerX > w - 80 && f.pointerX < w - 16 && f.pointerY >= 81 && f.pointerY <= 95) {
    g_RunnerOptions.debugOverlayFlags &= ~(DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED);
  }
  if (!FrameStatsHas(DEBUG_OVERLAY_UNLOCKED)) {
    if (DebugOverlay_MatchGesture(kGestureUnlock, kGestureUnlockLength)) {
      g_RunnerOptions.debugOverlayFlags |= DEBUG_OVERLAY_UNLOCKED;
    }
    return;
  }
  // These two boxes lie over the FPS and AUDIO labels drawn at (10, 10) and (10, 30), and are
  // reached only once the toggles are unlocked.
  if (f.pointerX >= 11 && f.pointerX <= 73 && f.pointerY >= 11 && f.pointerY <= 25) {
    Flip(DEBUG_OVERLAY_FPS);
  } else if (f.pointerX > 10 && f.pointerX < 74 && f.pointerY > 30 && f.pointerY < 46) {
    Flip(DEBUG_OVERLAY_AUDIO);
  }
}

bool DebugOverlay_MatchGesture(const uint32_t* sequence, int32_t length) {
  SFrameStats& f = g_FrameStats;
  const int32_t w = g_Display.windowedWidth, h = g_Display.windowedHeight;
  if (w <= 0 || h <= 0) return false;
  // Divides the window into a 10 by 10 grid: x 1000 of 1280 is column 7. A pointer exactly on the
  // right edge gives 10 and is rejected below.
  const int32_t column = static_cast<int32_t>(static_cast<float>(f.pointerX) / static_cast<float>(w) * 10.0f);
  const int32_t row = static_cast<int32_t>(static_cast<float>(f.pointerY) / static_cast<float>(h) * 10.0f);
  if (column < 0 || column > 9 || row < 0 || row > 9) return false;
  // Both gestures share one progress counter. A count of 7 reached in the eight-step unlock
  // sequence lies past the end of the seven-step one, so it starts over.
  if (f.gestureProgress < 0 || f.gestureProgress >= length) f.gestureProgress = 0;
  const uint32_t entry = sequence[f.gestureProgress];
  const int32_t wantColumn = static_cast<int32_t>(entry & 0xFF), wantRow = static_cast<int32_t>((entry >> 8) & 0xFF);
  const int32_t tolerance = static_cast<int32_t>((entry >> 16) & 0xFF);
  if (column - wantColumn > tolerance || wantColumn - column > tolerance || row - wantRow > tolerance ||
      wantRow - row > tolerance) {
    // A wrong click drops all progress and is not itself tried as a first step.
    f.gestureProgress = 0;
    return false;
  }
  if (++f.gestureProgress < length) return false;
  f.gestureProgress = 0;
  return true;
}

// ---------------------------------------------------------------- state

void DebugOverlay_BeginState() {
  SFrameStats& f = g_FrameStats;
  GPUState_Push();
  for (int32_t i = 0; i < 4; ++i) {
    const uint32_t v = GPUState_GetRenderState(kSavedStates[i]);
    // The cull mode is saved as its value; the other three are plain switches and are reduced to 0
    // or 1.
    f.savedStates[i] = kSavedStates[i] == GPU_RS_CULL ? v : (v != 0 ? 1u : 0u);
  }
  Graphics_GetMatrix(MATRIX_VIEW, f.savedView);
  Graphics_GetMatrix(MATRIX_PROJECTION, f.savedProjection);
  // At least 1, since both sizes are divisors below.
  const int32_t w = g_Display.backBufferWidth > 0 ? g_Display.backBufferWidth : 1;
  const int32_t h = g_Display.backBufferHeight > 0 ? g_Display.backBufferHeight : 1;
  float view[16], projection[16], identity[16];
  Matrix_Identity(view);
  // Moves the origin from the centre of the projection to the top left corner: half of 1280 is
  // 640, plus a tiny fraction of a pixel. The negative height passed to the projection makes y
  // grow downwards.
  view[12] = -static_cast<float>(w / 2) - 1.0f / static_cast<float>(w);
  view[13] = -static_cast<float>(h / 2) + 1.0f / static_cast<float>(h);
  // Puts the overlay's small z values near the middle of the depth range from 1 to 32000, well
  // away from both clipping planes.
  view[14] = 16000.0f;
  g_GPUCompanion.nearPlane = 1.0f;
  g_GPUCompanion.farPlane = 32000.0f;
  g_ViewState.ortho2D = true;
  Matrix_BuildOrtho(projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
  Graphics_SetMatrix(MATRIX_VIEW, view);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  for (int32_t state : kSavedStates) GPUState_SetRenderState(state, 0);
  GPUState_SetRenderState(GPU_RS_BLEND, 1);
  Matrix_Identity(identity);
  Graphics_SetMatrix(MATRIX_WORLD, identity);
  DeviceTexture_Bind(Graphics_BaseTextureStage(), f.font);
}

void DebugOverlay_EndState() {
  SFrameStats& f = g_FrameStats;
  // Has to come first: vertices still in the batch would otherwise be drawn with the restored
  // matrices and states.
  Graphics_Flush();
  DeviceTexture_Bind(Graphics_BaseTextureStage(), nullptr);
  for (int32_t i = 0; i < 4; ++i) GPUState_SetRenderState(kSavedStates[i], f.savedStates[i]);
  GPUState_SetRenderState(GPU_RS_BLEND, 1);
  Graphics_SetMatrix(MATRIX_PROJECTION, f.savedProjection);
  Graphics_SetMatrix(MATRIX_VIEW, f.savedView);
  GPUState_Pop();
}

// --------------------------------------------------------------- drawing

void DebugOverlay_DrawPanel() {
  const int32_t w = g_Display.windowedWidth;
  // The depth test is off during the overlay, so the order of the calls decides what is on top,
  // and the translucent backdrop has to precede the text.
  Strip(0.0f, 0.0f, static_cast<float>(w), 100.0f, 0xC0000000u);
  DebugFont_PrintfCentred(40.0f, w, kWhite, "Tavrin Games Runner v%d.%d(%d)[%s] ", 1, 0, 999, kRevision);
  if (g_GeneralInfo.gameName != nullptr) {
    DebugFont_PrintfCentred(54.0f, w, kWhite, "Game : %s v%d.%d", g_GeneralInfo.gameName, g_Options.versionMajor,
                            g_Options.versionMinor);
  }
  DebugFont_Printf(static_cast<float>(w - 80), 80.0f, kWhite, "CLOSE");
  if (FrameStatsHas(DEBUG_OVERLAY_UNLOCKED)) {
    DebugFont_Printf(10.0f, 10.0f, kWhite, FrameStatsHas(DEBUG_OVERLAY_FPS) ? "FPS : ON" : "FPS : OFF");
    DebugFont_Printf(10.0f, 30.0f, kWhite, FrameStatsHas(DEBUG_OVERLAY_AUDIO) ? "AUDIO : ON" : "AUDIO : OFF");
  }
}

void DebugOverlay_DrawTimingBars() {
  const SFrameStats& f = g_FrameStats;
  const float w = static_cast<float>(g_Display.windowedWidth);
  for (int32_t i = 0; i < f.sampleCount; ++i) {
    const STimingSample& s = f.samples[i];
    // Time since the frame start as a share of barScale: a sample starting 16,667 microseconds in
    // begins at about x 320 of 1280. Samples are drawn in the order they began, so nested ones
    // cover the bar of "Total".
    const float x0 = static_cast<float>(s.start - f.frameStart) / f.barScale * w;
    const float x1 = static_cast<float>(s.end - f.frameStart) / f.barScale * w;
    const uint32_t c = DeviceColour(s.colour);
    auto* v = static_cast<SVertexTextured*>(
        Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, nullptr, VERTEX_LAYOUT_TEXTURED, 6));
    if (v == nullptr) return;
    const float y0 = 10.0f, y1 = 20.0f, z = 0.5f;
    v[0] = SVertexTextured{x0, y0, z, c, 0, 0};
    v[1] = SVertexTextured{x1, y0, z, c, 0, 0};
    v[2] = SVertexTextured{x1, y1, z, c, 0, 0};
    v[3] = SVertexTextured{x1, y1, z, c, 0, 0};
    v[4] = SVertexTextured{x0, y1, z, c, 0, 0};
    v[5] = SVertexTextured{x0, y0, z, c, 0, 0};
  }
  // Five tick marks at the quarters of the width, both ends included.
  const int32_t q = g_Display.windowedWidth / 4;
  auto* lines =
      static_cast<ColourVertex*>(Graphics_AllocVerts(gfx::PRIMITIVE_LINE_LIST, nullptr, VERTEX_LAYOUT_COLOUR, 10));
  if (lines == nullptr) return;
  for (int32_t i = 0; i < 5; ++i) {
    const float x = static_cast<float>(q * i);
    lines[2 * i] = ColourVertex{x, 8.0f, 0.4f, kWhite};
    lines[2 * i + 1] = ColourVertex{x, 20.0f, 0.4f, kWhite};
  }
}

int32_t DebugFont_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                           int32_t maximum) {
  if (text == nullptr || maximum <= 0) return 0;
  int32_t n = static_cast<int32_t>(std::strlen(text));
  if (n > maximum) n = maximum;
  if (n == 0) return 0;
  const uint32_t c = DeviceColour(colour);
  // Reserves six vertices for every character before it is known which ones draw anything; the
  // surplus goes back at the end.
  auto* v = static_cast<SVertexTextured*>(
      Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, g_FrameStats.font, VERTEX_LAYOUT_TEXTURED, 6 * n));
  if (v == nullptr) return 0;
  // Whole pixels only, which keeps the bitmap glyphs sharp.
  const float startX = static_cast<float>(static_cast<int32_t>(x));
  const float top = static_cast<float>(static_cast<int32_t>(y));
  float pen = startX;
  int32_t used = 0;
  constexpr float kU = 1.0f / kDebugFontWidth, kV = 1.0f / kDebugFontHeight;
  for (int32_t i = 0; i < n; ++i) {
    // Through uint8_t, as a plain char above 127 could be negative. Each byte is one character;
    // UTF-8 sequences are not decoded.
    const int32_t code = static_cast<uint8_t>(text[i]);
    if (code == '\t') {
      // Advances to the next multiple of 64 pixels, counted from x = 0 and not from the start of
      // the text. A pen at 10 moves to 64, one at 65 to 128, and one already at 64 stays.
      pen = static_cast<float>(static_cast<int32_t>((pen + 63.0f) / 64.0f) * 64);
      continue;
    }
    const SDebugGlyph* g = DebugFont_Glyph(code);
    if (g == nullptr) continue;
    const float right = pen + static_cast<float>(g->width) * xscale;
    if (code != ' ') {
      const float bottom = top + static_cast<float>(g->height) * yscale;
      const float u0 = g->u * kU, u1 = (g->u + g->width) * kU;
      const float v0 = g->v * kV, v1 = (g->v + g->height) * kV;
      SVertexTextured* q = v + 6 * used++;
      constexpr float z = 0.7f;
      q[0] = SVertexTextured{pen, top, z, c, u0, v0};
      q[1] = SVertexTextured{right, top, z, c, u1, v0};
      q[2] = SVertexTextured{right, bottom, z, c, u1, v1};
      q[3] = SVertexTextured{right, bottom, z, c, u1, v1};
      q[4] = SVertexTextured{pen, bottom, z, c, u0, v1};
      q[5] = SVertexTextured{pen, top, z, c, u0, v0};
    }
    pen = right;
  }
  // Spaces, tabs and codes without a glyph used no vertices. "a b" reserves 18 and returns 6. No
  // other allocation may come between the reservation and this call.
  Graphics_ReleaseVerts(6 * (n - used));
  return static_cast<int32_t>(pen - x);
}

namespace {

// Takes the buffer as an array reference so that sizeof gives its full size and not that of a
// pointer. Longer text is cut to 2047 characters and a terminator.
void FormatInto(char (&buffer)[kFormatBuffer], const char* format, va_list args) {
  std::vsnprintf(buffer, sizeof buffer, format, args);
}

}  // namespace

void DebugFont_Printf(float x, float y, uint32_t colour, const char* format, ...) {
  if (format == nullptr) return;
  char text[kFormatBuffer];
  va_list args;
  va_start(args, format);
  FormatInto(text, format, args);
  va_end(args);
  DebugFont_DrawText(x, y, 1.0f, 1.0f, colour, text, kFormatBuffer);
}

void DebugFont_PrintfCentred(float y, int32_t width, uint32_t colour, const char* format, ...) {
  if (format == nullptr) return;
  char text[kFormatBuffer];
  va_list args;
  va_start(args, format);
  FormatInto(text, format, args);
  va_end(args);
  // For a width of 1280 and a text 100 pixels wide this is (1281 - 100) / 2 = 590.5, which
  // DebugFont_DrawText cuts to 590.
  const float x = (static_cast<float>(width + 1) - static_cast<float>(DebugFont_StringWidth(text, kFormatBuffer))) * 0.5f;
  DebugFont_DrawText(x, y, 1.0f, 1.0f, colour, text, kFormatBuffer);
}

void DebugOverlay_DrawTextf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  if (format == nullptr) return;
  char text[kFormatBuffer];
  va_list args;
  va_start(args, format);
  FormatInto(text, format, args);
  va_end(args);
  const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  // Four copies shifted by one pixel diagonally form the outline. They have to precede the text
  // itself, which would otherwise be covered.
  for (const auto& o : offsets) DebugFont_DrawText(x + o[0], y + o[1], 1.0f, 1.0f, outline, text, kFormatBuffer);
  DebugFont_DrawText(x, y, 1.0f, 1.0f, colour, text, kFormatBuffer);
}

// Adds unscaled glyph widths and does not expand tabs, so it agrees with what DebugFont_DrawText
// covers only at scale 1 and for text without tabs.
int32_t DebugFont_StringWidth(const char* text, int32_t maximum) {
  if (text == nullptr) return 0;
  int32_t width = 0;
  for (int32_t i = 0; i < maximum && text[i] != '\0'; ++i) {
    if (const SDebugGlyph* g = DebugFont_Glyph(static_cast<uint8_t>(text[i]))) width += g->width;
  }
  return width;
}

float DebugFont_GetLineHeight() { return g_FrameStats.lineHeight; }

// Takes a width and a height, where Strip wants the opposite corner.
void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour) { Strip(x, y, x + w, y + h, colour); }
