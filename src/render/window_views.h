// The main window as the game sees it: caption, position and size, size
// limits, cursor, colour, full screen; and the window view table, which
// records how each view of the last drawn frame lies in the window, so
// that window points (the mouse) map to room points and back.
//
// Size and full-screen changes do not touch the device: they record a
// request that the frame loop carries out later through the reset
// countdown (g_DisplayResetCountdown: 1 a reset, 10 a resize).
//
// The mappings use the client size and the back-buffer size the display
// keeps (g_Display), the application surface's size (g_GameDefaults) and
// the port scale of the last draw pass. Main thread only.
#pragma once

#include <cstdint>

#include "core/render_link.h"

constexpr int32_t WINDOW_VIEW_ENTRIES = 32;

// The cursor shapes of the window's cursor table.
enum : int32_t {
  CURSOR_SHAPE_ARROW = 0,
  CURSOR_SHAPE_NONE = 1,
  CURSOR_SHAPE_CROSS = 2,
  CURSOR_SHAPE_BEAM = 3,
  CURSOR_SHAPE_SIZE_NESW = 4,
  CURSOR_SHAPE_SIZE_NS = 5,
  CURSOR_SHAPE_SIZE_NWSE = 6,
  CURSOR_SHAPE_SIZE_WE = 7,
  CURSOR_SHAPE_UP_ARROW = 8,
  CURSOR_SHAPE_WAIT = 9,
  CURSOR_SHAPE_HAND = 10,
  CURSOR_SHAPE_NO = 11,
  CURSOR_SHAPE_APP_STARTING = 12,
  CURSOR_SHAPE_HELP = 13,
  CURSOR_SHAPE_SIZE_ALL = 14,
};

struct SWindowViewEntry {
  bool active = false;
  float viewX = 0, viewY = 0, viewW = 0, viewH = 0;
  float portX = 0, portY = 0, portW = 0, portH = 0;
  float angle = 0;
  int32_t surface = -1;
  int32_t camera = -1;
};

struct SWindowViews {
  SWindowViewEntry entries[WINDOW_VIEW_ENTRIES];
  int32_t activeCount = 0;
  // application_surface_enable, and whether the draw pass uses it.
  bool appSurfaceEnabled = true;
  bool appSurfaceInUse = true;
  // The application surface width (height) over the width (height) of the
  // union of the visible ports; 1 without views.
  float portScaleX = 1.0f, portScaleY = 1.0f;
  uint32_t colour = 0xFF000000;  // engine colour with 0xFF on top
  int32_t cursor = -1;
  char* caption = nullptr;  // MemoryManager string; null means ""
};
extern SWindowViews g_WindowViews;

// ---- full screen and size
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
// Ignored unless both are above 0; the pending size is stored, and a
// resize requested unless it equals the client size (or full screen, or a
// reset or a larger countdown is pending).
void Window_SetSize(int32_t width, int32_t height);
void Window_Center();
// The client area's top-left goes to (x, y).
void Window_SetPosition(int32_t x, int32_t y);
// Position, size, and the next reset keeps the position.
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
int32_t Window_GetX();
int32_t Window_GetY();
// The client size; 0 (logged) when there is no window.
int32_t Window_GetWidth();
int32_t Window_GetHeight();
int32_t Graphics_GetWindowedWidth();
int32_t Graphics_GetWindowedHeight();
void Window_SetMinWidth(int32_t value);
void Window_SetMaxWidth(int32_t value);
void Window_SetMinHeight(int32_t value);
void Window_SetMaxHeight(int32_t value);
// One record of eight doubles per display (the visible part of the
// rectangle within the display's usable area, then the area itself); the
// count, with a new MemoryManager block in *out (null when 0).
int32_t Window_GetVisibleRects(double x1, double y1, double x2, double y2, double** out);
// Only while the window has the focus; (x, y) in client coordinates.
void Window_MouseSet(int32_t x, int32_t y);

// ---- cursor, colour, caption
// Values -22..0 pick a shape of the cursor table (shown while the game
// shows the cursor); others are only stored.
void Window_SetCursor(int32_t cursor);
int32_t Window_GetCursor();
// The cursor table's shape of a value, or -1 outside -22..0.
int32_t Window_CursorShape(int32_t cursor);
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
// Null or "" is the empty caption; the window's title follows.
void Window_SetCaption(const char* text);
const char* Window_GetCaption();

// ---- the application surface inside the window
// The rectangle it covers in the back buffer: letterboxed or pillarboxed
// with keep aspect while it is in use, else the whole back buffer.
void Window_GetApplicationPosition(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);

// ---- the window view table
// Both application-surface flags on, every entry inactive.
void Window_InitViews();
void Window_SetViewEntry(int32_t index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                         float viewW, float viewH, float angle, int32_t surface, int32_t camera);
void Window_ClearViewEntry(int32_t index);
// Window_WindowToView, Window_ViewAtPoint and Window_PointToRoom are
// declared in core/render_link.h.
// Room point to window point through one view (the point rounded when the
// view does not qualify).
void Window_ViewToWindow(int32_t view, float x, float y, int32_t* wx, int32_t* wy);
// A device's (0-9) window mouse in room coordinates; (0, 0) above 9.
void Window_ViewsMouseGet(int32_t* x, int32_t* y, int32_t device);
int32_t Window_ViewsMouseGetX(int32_t device);
int32_t Window_ViewsMouseGetY(int32_t device);
int32_t Window_ViewMouseGetX(int32_t view);
int32_t Window_ViewMouseGetY(int32_t view);
int32_t Window_MouseGetX();
int32_t Window_MouseGetY();

// Everything back to the start of a run (caption freed).
void Window_ResetState();
