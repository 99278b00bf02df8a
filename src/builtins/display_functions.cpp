// The display and window rows of the "Graphic.." family: the display mode,
// the game window (size, place, caption, cursor, colour, full screen), the
// mouse in display, window and room terms, a few renderer switches, and the
// screen saved as a PNG file.
//
// They are thin fronts over the renderer's display and window workers
// (render/display.h, render/window_views.h). Size and full-screen changes
// are requests the frame loop carries out before the next frame, through
// its reset countdown (1 a device reset, 10 a window resize). Sizes,
// positions, codes, depths and frequencies are read as 32-bit integers,
// switches as booleans, texts as text.
#include "core/builtin.h"
#include "builtins/graphic_functions.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "data/sprite_vector.h"
#include "platform/window.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/readback.h"
#include "render/window_views.h"
#include "run/game_step.h"
#include "run/main_loop.h"
#include "run/main_window.h"

namespace {

// The countdown codes of the frame loop.
constexpr int32_t kRequestReset = 1;

// The timing method last set (0 or 1); nothing else reads it.
int32_t s_timingMethod = 0;

void RequestReset() { g_DisplayResetCountdown = kRequestReset; }

// ---- the display

// The getters without arguments that answer a 32-bit number.
template <int32_t (*kGetter)()>
void F_Get(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, kGetter());
}

// Fixed answers: a landscape display, nothing done for the interface flags.
void F_Zero(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, 0); }

// The rows that take arguments they never read and do nothing.
void F_Nothing(SValue*, CInstance*, CInstance*, int, SValue*) {}

// A mode change sets only the fields above 0; whatever its result, the
// renderer starts again for the mode (surfaces released, device reset).
void ChangedMode(SValue* result, bool changed) {
  Graphics_ResetAfterDisplayChange();
  Result_SetTruth(result, changed);
}

void F_DisplaySetSize(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  ChangedMode(result, Display_SetSize(a.Int32(0), a.Int32(1)));
}

void F_DisplaySetColourDepth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ChangedMode(result, Display_SetColourDepth(BuiltinArgs(argc, args).Int32(0)));
}

void F_DisplaySetFrequency(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ChangedMode(result, Display_SetFrequency(BuiltinArgs(argc, args).Int32(0)));
}

// (width, height, frequency, depth).
void F_DisplaySetAll(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  ChangedMode(result, Display_ChangeSettings(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3)));
}

void F_DisplayTestAll(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, Display_TestSettings(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3)));
}

// (anti-aliasing, vsync) for the next device reset, which is asked for.
void F_DisplayReset(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Display_SetMultisample(a.Int32(0));
  Display_SetVsync(a.Bool(1));
  RequestReset();
}

void F_DisplayMouseSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Display_MouseSet(a.Int32(0), a.Int32(1));
}

// ---- renderer switches

void F_DrawEnableDrawevent(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Run_DrawEnabled = BuiltinArgs(argc, args).Bool(0);
}

void F_DisplayGetVertexBufferMethod(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, Graphics_GetVertexBufferMethod());
}

// 0, 1 or 2 (after the batch is drawn); other values change nothing.
void F_DisplaySetVertexBufferMethod(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Graphics_SetVertexBufferMethod(BuiltinArgs(argc, args).Int32(0));
  Result_SetReal(result, 0);
}

void F_DisplayGetAlternateSync(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, g_Display.alternateSync);
}

void F_DisplaySetAlternateSync(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const bool on = BuiltinArgs(argc, args).Bool(0);
  Result_SetReal(result, 0);
  if (on && g_Display.noDesktopWindowManager) {
    g_RunnerLog->Output("Alternate Vsync not supported on Windows XP\n");
    return;
  }
  g_Display.alternateSync = on;
  RequestReset();
}

// Method 0 or 1 is kept and answered by the getter; other values change
// nothing.
void F_DisplaySetTimingMethod(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t method = BuiltinArgs(argc, args).Int32(0);
  if (method == 0 || method == 1) s_timingMethod = method;
}

void F_DisplayGetTimingMethod(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, s_timingMethod);
}

// Milliseconds of each frame wait spent spinning; the getter reads them
// unsigned.
void F_DisplaySetSleepMargin(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Timing_SetSleepMargin(BuiltinArgs(argc, args).Int32(0));
}

void F_DisplayGetSleepMargin(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, static_cast<uint32_t>(Timing_GetSleepMargin()));
}

void F_DrawEnableSwfAA(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  g_SwfAAEnabled = BuiltinArgs(argc, args).Bool(0);
}

// Clamped to 0..1 (a NaN as 0).
void F_DrawSetSwfAALevel(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const float level = BuiltinArgs(argc, args).Float(0);
  g_SwfAALevel = level > 1.0f ? 1.0f : level >= 0.0f ? level : 0.0f;
}

void F_DrawGetSwfAALevel(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, g_SwfAALevel);
}

// ---- the window

gui::Window* MainWindow() { return g_Display.window != nullptr ? g_Display.window : g_hMainWindow; }

void F_WindowGetVisible(SValue* result, CInstance*, CInstance*, int, SValue*) {
  const gui::Window* window = MainWindow();
  Result_SetTruth(result, window != nullptr && gui::IsShown(window));
}

void F_WindowSetFullscreen(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Window_SetFullscreen(BuiltinArgs(argc, args).Bool(0));
}

void F_WindowGetFullscreen(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Window_GetFullscreen());
}

// The caption is set in the run modes 2 and 3 only; the general header of
// this runner's game data sets no run mode, which counts as 3.
void F_WindowSetCaption(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Window_SetCaption(BuiltinArgs(argc, args).String(0));
}

void F_WindowGetCaption(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetString(result, Window_GetCaption());
}

template <void (*kSetter)(int32_t)>
void F_WindowSetLimit(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  kSetter(BuiltinArgs(argc, args).Int32(0));
}

void F_WindowSetCursor(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Window_SetCursor(BuiltinArgs(argc, args).Int32(0));
}

void F_WindowGetCursor(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, Window_GetCursor());
}

void F_WindowSetColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Window_SetColour(BuiltinArgs(argc, args).Bits32(0));
}

void F_WindowGetColour(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, Window_GetColour());
}

void F_WindowSetPosition(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Window_SetPosition(a.Int32(0), a.Int32(1));
}

void F_WindowSetSize(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Window_SetSize(a.Int32(0), a.Int32(1));
}

void F_WindowSetRectangle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Window_SetRectangle(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3));
}

void F_WindowCenter(SValue*, CInstance*, CInstance*, int, SValue*) { Window_Center(); }

// Eight reals per display, in display order: the part of the rectangle
// (x1, y1, x2, y2) within the display's usable area (zeros when they do not
// meet), then that area; an empty array without displays.
void F_WindowGetVisibleRects(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  double* records = nullptr;
  const int32_t count = Window_GetVisibleRects(a.Real(0), a.Real(1), a.Real(2), a.Real(3), &records);
  Array_FromReals(result, count * 8, records);
  if (records != nullptr) VD_FREE(records);
}

void F_WindowMouseSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Window_MouseSet(a.Int32(0), a.Int32(1));
}

template <int32_t (*kThroughView)(int32_t)>
void F_WindowViewMouseGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, kThroughView(BuiltinArgs(argc, args).Int32(0)));
}

// Through the view under the mouse of device 0.
void F_WindowViewsMouseGetX(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, Window_ViewsMouseGetX(0));
}

void F_WindowViewsMouseGetY(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, Window_ViewsMouseGetY(0));
}

// ---- saving the screen

// The rectangle of the screen, cut to the back buffer first (a negative x
// shrinks w by as much, likewise y and h), as an opaque PNG file; nothing is
// written for an empty rectangle or a failed read.
// The cut is worked in 64 bits, so that no script's numbers overflow it.
void SaveScreenRect(const char* name, int64_t x, int64_t y, int64_t w, int64_t h) {
  const int32_t screenW = g_Display.backBufferWidth, screenH = g_Display.backBufferHeight;
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (w > screenW - x) w = screenW - x;
  if (h > screenH - y) h = screenH - y;
  if (w < 1 || h < 1) return;
  int32_t width = static_cast<int32_t>(w), height = static_cast<int32_t>(h);
  uint32_t* pixels =
      Graphics_ReadScreenPixels(screenW, screenH, static_cast<int32_t>(x), static_cast<int32_t>(y), &width, &height);
  if (pixels != nullptr) Graphic_SavePixels(name, pixels, width, height, true);
}

void F_ScreenSave(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  SaveScreenRect(BuiltinArgs(argc, args).String(0), 0, 0, g_Display.backBufferWidth, g_Display.backBufferHeight);
}

void F_ScreenSavePart(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  SaveScreenRect(a.String(0), a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4));
}

constexpr SBuiltinRow kDisplayRows[] = {
    {"display_get_width", &F_Get<&Display_GetWidth>, 0, 0},
    {"display_get_height", &F_Get<&Display_GetHeight>, 0, 0},
    {"display_get_colordepth", &F_Get<&Display_GetColourDepth>, 0, 0},
    {"display_get_frequency", &F_Get<&Display_GetFrequency>, 0, 0},
    {"display_get_orientation", &F_Zero, 0, 0},
    {"display_set_size", &F_DisplaySetSize, 2, 0},
    {"display_set_colordepth", &F_DisplaySetColourDepth, 1, 0},
    {"display_set_frequency", &F_DisplaySetFrequency, 1, 0},
    {"display_set_all", &F_DisplaySetAll, 4, 0},
    {"display_test_all", &F_DisplayTestAll, 4, 0},
    {"display_reset", &F_DisplayReset, 2, 0},
    {"display_mouse_get_x", &F_Get<&Display_MouseGetX>, 0, 0},
    {"display_mouse_get_y", &F_Get<&Display_MouseGetY>, 0, 0},
    {"display_mouse_set", &F_DisplayMouseSet, 2, 0},
    {"draw_enable_drawevent", &F_DrawEnableDrawevent, 1, 0},
    {"display_get_windows_vertex_buffer_method", &F_DisplayGetVertexBufferMethod, 0, 0},
    {"display_set_windows_vertex_buffer_method", &F_DisplaySetVertexBufferMethod, 1, 0},
    {"display_get_windows_alternate_sync", &F_DisplayGetAlternateSync, 0, 0},
    {"display_set_windows_alternate_sync", &F_DisplaySetAlternateSync, 1, 0},
    {"display_set_ui_visibility", &F_Zero, 1, 0},
    {"display_set_timing_method", &F_DisplaySetTimingMethod, 1, 0},
    {"display_get_timing_method", &F_DisplayGetTimingMethod, 0, 0},
    {"display_set_sleep_margin", &F_DisplaySetSleepMargin, 1, 0},
    {"display_get_sleep_margin", &F_DisplayGetSleepMargin, 0, 0},
    {"draw_enable_swf_aa", &F_DrawEnableSwfAA, 1, 0},
    {"draw_set_swf_aa_level", &F_DrawSetSwfAALevel, 1, 0},
    {"draw_get_swf_aa_level", &F_DrawGetSwfAALevel, 0, 0},
    {"window_set_visible", &F_Nothing, 1, 0},
    {"window_set_showborder", &F_Nothing, 1, 0},
    {"window_set_showicons", &F_Nothing, 1, 0},
    {"window_set_stayontop", &F_Nothing, 1, 0},
    {"window_set_sizeable", &F_Nothing, 1, 0},
    {"window_default", &F_Nothing, 0, 0},
    {"window_view_mouse_set", &F_Nothing, 3, 0},
    {"window_views_mouse_set", &F_Nothing, 2, 0},
    {"window_get_visible", &F_WindowGetVisible, 0, 0},
    {"window_get_showborder", &F_Zero, 0, 0},
    {"window_get_showicons", &F_Zero, 0, 0},
    {"window_get_stayontop", &F_Zero, 0, 0},
    {"window_get_sizeable", &F_Zero, 0, 0},
    {"window_set_fullscreen", &F_WindowSetFullscreen, 1, 0},
    {"window_get_fullscreen", &F_WindowGetFullscreen, 0, 0},
    {"window_set_caption", &F_WindowSetCaption, 1, 0},
    {"window_get_caption", &F_WindowGetCaption, 0, 0},
    {"window_set_min_width", &F_WindowSetLimit<&Window_SetMinWidth>, 1, 0},
    {"window_set_max_width", &F_WindowSetLimit<&Window_SetMaxWidth>, 1, 0},
    {"window_set_min_height", &F_WindowSetLimit<&Window_SetMinHeight>, 1, 0},
    {"window_set_max_height", &F_WindowSetLimit<&Window_SetMaxHeight>, 1, 0},
    {"window_set_cursor", &F_WindowSetCursor, 1, 0},
    {"window_get_cursor", &F_WindowGetCursor, 0, 0},
    {"window_set_colour", &F_WindowSetColour, 1, 0},
    {"window_set_color", &F_WindowSetColour, 1, 0},
    {"window_get_colour", &F_WindowGetColour, 0, 0},
    {"window_get_color", &F_WindowGetColour, 0, 0},
    {"window_set_position", &F_WindowSetPosition, 2, 0},
    {"window_set_size", &F_WindowSetSize, 2, 0},
    {"window_set_rectangle", &F_WindowSetRectangle, 4, 0},
    {"window_center", &F_WindowCenter, 0, 0},
    {"window_get_x", &F_Get<&Window_GetX>, 0, 0},
    {"window_get_y", &F_Get<&Window_GetY>, 0, 0},
    {"window_get_width", &F_Get<&Window_GetWidth>, 0, 0},
    {"window_get_height", &F_Get<&Window_GetHeight>, 0, 0},
    {"window_get_visible_rects", &F_WindowGetVisibleRects, 4, 0},
    {"window_mouse_get_x", &F_Get<&Window_MouseGetX>, 0, 0},
    {"window_mouse_get_y", &F_Get<&Window_MouseGetY>, 0, 0},
    {"window_mouse_set", &F_WindowMouseSet, 2, 0},
    {"window_view_mouse_get_x", &F_WindowViewMouseGet<&Window_ViewMouseGetX>, 1, 0},
    {"window_view_mouse_get_y", &F_WindowViewMouseGet<&Window_ViewMouseGetY>, 1, 0},
    {"window_views_mouse_get_x", &F_WindowViewsMouseGetX, 0, 0},
    {"window_views_mouse_get_y", &F_WindowViewsMouseGetY, 0, 0},
    {"screen_save", &F_ScreenSave, 1, 0},
    {"screen_save_part", &F_ScreenSavePart, 5, 0},
};

}  // namespace

void Graphic_AddDisplayFunctions() { Function_AddRows(kDisplayRows); }
