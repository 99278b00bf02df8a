// The window workers and the window view table.
#include "render/window_views.h"

#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "data/room.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/display.h"
#include "run/camera.h"
#include "run/io_main.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "run/runner.h"

// The shared state behind the cursor, colour, caption and view functions below.
// Window_SetViewEntry and Window_ClearViewEntry keep activeCount equal to the number of active
// entries, and the point mappings read those entries. The caption is a heap copy owned by this
// struct, so it must be freed before the struct is overwritten.
SWindowViews g_WindowViews;

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

// The cursor table's shape of each value 0, -1, ..., -22.
constexpr int32_t kCursorShapes[23] = {
    CURSOR_SHAPE_ARROW,     CURSOR_SHAPE_NONE,    CURSOR_SHAPE_ARROW,     CURSOR_SHAPE_CROSS,
    CURSOR_SHAPE_BEAM,      CURSOR_SHAPE_NONE,    CURSOR_SHAPE_SIZE_NESW, CURSOR_SHAPE_SIZE_NS,
    CURSOR_SHAPE_SIZE_NWSE, CURSOR_SHAPE_SIZE_WE, CURSOR_SHAPE_UP_ARROW,  CURSOR_SHAPE_WAIT,
    CURSOR_SHAPE_HAND,      CURSOR_SHAPE_NO,      CURSOR_SHAPE_NO,        CURSOR_SHAPE_NO,
    CURSOR_SHAPE_NO,        CURSOR_SHAPE_NO,      CURSOR_SHAPE_NO,        CURSOR_SHAPE_APP_STARTING,
    CURSOR_SHAPE_HELP,      CURSOR_SHAPE_HAND,    CURSOR_SHAPE_SIZE_ALL};

// The display's own window wins and g_hMainWindow is the fallback. The result is null while
// neither is set, so callers test it before use.
gui::Window* MainWindow() { return g_Display.window != nullptr ? g_Display.window : g_hMainWindow; }

// Under the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4. The
// cast alone would truncate toward zero.
int32_t Nearest(float v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The application surface's size; the client size while it has none yet.
void SurfaceSize(float* w, float* h) {
  *w = g_GameDefaults.appSurfaceWidth > 0 ? static_cast<float>(g_GameDefaults.appSurfaceWidth)
                                          : static_cast<float>(g_Display.clientWidth);
  *h = g_GameDefaults.appSurfaceHeight > 0 ? static_cast<float>(g_GameDefaults.appSurfaceHeight)
                                           : static_cast<float>(g_Display.clientHeight);
}

// The window point scaled to the application surface.
void ToSurface(int32_t wx, int32_t wy, bool subtractOrigin, float* px, float* py) {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The top left corner is the width of the bars around the surface. The spans below take it off
  // twice because the bars are equal on both sides. With a 640x360 surface, client and back buffer
  // 1280x800 and port scale 1, the corner is (0, 40) and the spans are 1280 and 720. With the
  // origin subtracted, window point (640, 400) then becomes (320, 180).
  Window_GetApplicationPosition(&x1, &y1, &x2, &y2);
  float aw = 0, ah = 0;
  SurfaceSize(&aw, &ah);
  const float spanX = static_cast<float>(g_Display.clientWidth - 2 * x1);
  const float spanY = static_cast<float>(g_Display.clientHeight - 2 * y1);
  const float dx = static_cast<float>(subtractOrigin ? wx - x1 : wx);
  const float dy = static_cast<float>(subtractOrigin ? wy - y1 : wy);
  *px = std::trunc(aw / spanX / g_WindowViews.portScaleX * dx);
  *py = std::trunc(ah / spanY / g_WindowViews.portScaleY * dy);
}

// Null stands for both an index out of range and an inactive entry, so one test covers both cases
// for the callers.
const SWindowViewEntry* WindowViewsEntry(int32_t view) {
  if (view < 0 || view >= WINDOW_VIEW_ENTRIES) return nullptr;
  const SWindowViewEntry& e = g_WindowViews.entries[view];
  return e.active ? &e : nullptr;
}

// The views that may hold the window point: drawn, below 8, visible in the
// current room and drawing to the screen.
bool Qualifies(int32_t view) {
  const CRoom* room = Run_CurrentRoom;
  // The order of the tests guards the array access below: the upper bound is checked here, and a
  // negative view is caught because WindowViewsEntry returns null for it.
  if (room == nullptr || view >= ROOM_VIEW_COUNT || WindowViewsEntry(view) == nullptr) return false;
  const SRoomView* v = room->m_views[view];
  return v != nullptr && v->visible && v->reserved == -1;
}

// The scan of Window_ViewAtPoint; the mapped point of the last view tried
// in (x, y). The view that holds the point, or -1.
int32_t Scan(int32_t wx, int32_t wy, bool* anyQualified, int32_t* x, int32_t* y) {
  *anyQualified = false;
  // Going from the highest index down lets the higher view win where views overlap. Indices from
  // ROOM_VIEW_COUNT up are passed over by Qualifies.
  for (int32_t view = WINDOW_VIEW_ENTRIES - 1; view >= 0; --view) {
    if (!Qualifies(view)) continue;
    *anyQualified = true;
    const SWindowViewEntry& e = g_WindowViews.entries[view];
    // Starting from the previous result matters because Window_WindowToView can return without
    // writing. The caller's point then survives instead of an undefined one.
    int32_t mx = *x, my = *y;
    Window_WindowToView(view, wx, wy, &mx, &my);
    *x = mx;
    *y = my;
    if (!g_LayerFormat) {
      const float fx = static_cast<float>(mx), fy = static_cast<float>(my);
      // The intervals are half open. Of two views spanning 0 to 100 and 100 to 200, a point at 100
      // belongs to the second only.
      if (e.viewX <= fx && fx < e.viewX + e.viewW && e.viewY <= fy && fy < e.viewY + e.viewH) return view;
    } else {
      float px = 0, py = 0;
      ToSurface(wx, wy, false, &px, &py);
      if (e.portX <= px && px < e.portX + e.portW && e.portY <= py && py < e.portY + e.portH) return view;
    }
  }
  return -1;
}

}  // namespace

// ------------------------------------------------------- full screen, size

void Window_SetFullscreen(bool on) {
  // Without this exit, a repeated call with true would overwrite the saved size with the current
  // back buffer size and restart the reset countdown.
  if (on == g_MainWindow.fullScreen) return;
  if (on) {
    g_Display.savedWidth = g_Display.backBufferWidth;
    g_Display.savedHeight = g_Display.backBufferHeight;
  }
  g_MainWindow.fullScreen = on;
  g_DisplayResetCountdown = 1;
}

bool Window_GetFullscreen() { return g_MainWindow.fullScreen; }

// The size is only recorded as pending here; the window itself is not resized. It is recorded even
// when the size is unchanged or the window is full screen, but in those cases no reset is
// scheduled. Zero or negative sizes are ignored.
void Window_SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  g_MainWindow.pendingWidth = width;
  g_MainWindow.pendingHeight = height;
  if (width == Window_GetWidth() && height == Window_GetHeight()) return;
  if (g_MainWindow.fullScreen) return;
  // A countdown of 1, as set by Window_SetFullscreen, is kept so that this call does not postpone
  // it, and values above 10 are kept too. Others become 10: 0 and 4 both turn into 10, while 30
  // stays.
  if (g_DisplayResetCountdown != 1 && g_DisplayResetCountdown <= 10) g_DisplayResetCountdown = 10;
}

// Centres the outer frame, not the client area, on the first adapter's mode, or on the screen size
// when no adapter is listed. For a 1920x1080 mode, a 1280x720 client, borders of 8 and a caption
// of 24, the frame is 1296x760 at (312, 160), and the client area goes to (320, 192).
void Window_Center() {
  gui::Window* window = MainWindow();
  if (window == nullptr) return;
  int32_t modeW = 0, modeH = 0;
  if (g_Display.adapterCount > 0) {
    modeW = g_Display.adapters[0].width;
    modeH = g_Display.adapters[0].height;
  } else if (!gui::ScreenSize(&modeW, &modeH)) {
    return;
  }
  int32_t clientW = 0, clientH = 0;
  gui::GetClientSize(window, &clientW, &clientH);
  const gui::FrameSize frame = gui::GetFrameSize(window);
  const int32_t outerW = clientW + 2 * frame.borderWidth;
  const int32_t outerH = clientH + frame.captionHeight + 2 * frame.borderHeight;
  const int32_t x = (modeW - outerW) / 2, y = (modeH - outerH) / 2;
  gui::SetClientRect(window, x + frame.borderWidth, y + frame.captionHeight + frame.borderHeight, clientW, clientH);
}

void Window_SetPosition(int32_t x, int32_t y) {
  gui::Window* window = MainWindow();
  if (window == nullptr) return;
  int32_t clientW = 0, clientH = 0;
  // The current client size is read back and passed on unchanged, so that the move does not resize
  // the window.
  gui::GetClientSize(window, &clientW, &clientH);
  gui::SetClientRect(window, x, y, clientW, clientH);
}

// The move is applied at once, while the size goes through the pending values of Window_SetSize.
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  Window_SetPosition(x, y);
  Window_SetSize(width, height);
  g_Display.keepWindowPosition = true;
}

// A result of 0 can mean a missing window or a failed query as well as a real position of 0. The
// same holds for Window_GetY.
int32_t Window_GetX() {
  int32_t x = 0, y = 0;
  gui::Window* window = MainWindow();
  return window != nullptr && gui::GetClientPosition(window, &x, &y) ? x : 0;
}

int32_t Window_GetY() {
  int32_t x = 0, y = 0;
  gui::Window* window = MainWindow();
  return window != nullptr && gui::GetClientPosition(window, &x, &y) ? y : 0;
}

// A missing window gives 0, as in Window_GetHeight, but only this function logs it.
int32_t Window_GetWidth() {
  gui::Window* window = MainWindow();
  if (window == nullptr) {
    g_RunnerLog->Output("GetClientRect failed (%d)\n", 0);
    return 0;
  }
  int32_t w = 0, h = 0;
  gui::GetClientSize(window, &w, &h);
  return w;
}

int32_t Window_GetHeight() {
  gui::Window* window = MainWindow();
  if (window == nullptr) return 0;
  int32_t w = 0, h = 0;
  gui::GetClientSize(window, &w, &h);
  return h;
}

int32_t Graphics_GetWindowedWidth() { return g_Display.windowedWidth; }
int32_t Graphics_GetWindowedHeight() { return g_Display.windowedHeight; }

// These four setters only store the limits. Window_SetSize does not read them, so a pending size
// is not clamped there.
void Window_SetMinWidth(int32_t value) { g_MainWindow.minWidth = value; }
void Window_SetMaxWidth(int32_t value) { g_MainWindow.maxWidth = value; }
void Window_SetMinHeight(int32_t value) { g_MainWindow.minHeight = value; }
void Window_SetMaxHeight(int32_t value) { g_MainWindow.maxHeight = value; }

// Returns one record of eight doubles per adapter: the overlap with the given rectangle, then the
// usable bounds of the monitor. With monitors spanning 0 to 1920 and 1920 to 3840, a rectangle
// from 1800 to 2000 overlaps them from 1800 to 1920 and from 1920 to 2000. The array passes to the
// caller; with no adapters the result is 0 and the pointer null.
int32_t Window_GetVisibleRects(double x1, double y1, double x2, double y2, double** out) {
  *out = nullptr;
  const int32_t count = g_Display.adapterCount;
  if (count <= 0) return 0;
  double* records = static_cast<double*>(VD_CALLOC(sizeof(double) * 8 * static_cast<size_t>(count)));
  for (int32_t i = 0; i < count; ++i) {
    double* r = records + 8 * i;
    int32_t x = 0, y = 0, w = 0, h = 0;
    // A failed query leaves its record all zero but still counted, so record i keeps matching
    // adapter i.
    if (!gui::GetDisplayUsableBounds(g_Display.adapters[i].monitor, &x, &y, &w, &h)) continue;
    const double left = x, top = y, right = static_cast<double>(x) + w, bottom = static_cast<double>(y) + h;
    // The comparisons are strict, so rectangles that merely share an edge do not overlap and the
    // first four values stay zero.
    if (x2 > left && right > x1 && y2 > top && bottom > y1) {
      r[0] = x1 > left ? x1 : left;
      r[1] = y1 > top ? y1 : top;
      r[2] = x2 < right ? x2 : right;
      r[3] = y2 < bottom ? y2 : bottom;
    }
    r[4] = left;
    r[5] = top;
    r[6] = right;
    r[7] = bottom;
  }
  *out = records;
  return count;
}

void Window_MouseSet(int32_t x, int32_t y) {
  gui::Window* window = MainWindow();
  // The pointer is global to the desktop, so it is moved only while the window has the focus.
  if (!g_MainWindow.focus || window == nullptr) return;
  int32_t cx = 0, cy = 0;
  gui::GetClientPosition(window, &cx, &cy);
  gui::WarpGlobalMouse(cx + x, cy + y);
}

// --------------------------------------------------- cursor, colour, caption

int32_t Window_CursorShape(int32_t cursor) { return cursor >= -22 && cursor <= 0 ? kCursorShapes[-cursor] : -1; }

// The value is stored even when it has no shape in the table, so Window_GetCursor returns it while
// the displayed shape stays as it was. For example, -4 selects the beam, and 5 is only stored.
void Window_SetCursor(int32_t cursor) {
  g_WindowViews.cursor = cursor;
  const int32_t shape = Window_CursorShape(cursor);
  if (shape < 0) return;
  gui::SetCursorShape(shape, g_MainWindow.cursorShown);
  if (g_MainWindow.cursorShown) gui::SetCursorVisible(true);
}

int32_t Window_GetCursor() { return g_WindowViews.cursor; }

// The alpha byte is forced to opaque here and masked off again in Window_GetColour: 0x123456 is
// stored as 0xFF123456 and read back as 0x123456.
void Window_SetColour(uint32_t colour) { g_WindowViews.colour = colour | 0xFF000000u; }

uint32_t Window_GetColour() { return g_WindowViews.colour & 0xFFFFFF; }

void Window_SetCaption(const char* text) {
  if (g_WindowViews.caption != nullptr) VD_FREE(g_WindowViews.caption);
  g_WindowViews.caption = nullptr;
  // A null text is treated as an empty caption. The copy is kept even when there is no window to
  // title.
  const char* t = text != nullptr ? text : "";
  const size_t n = std::strlen(t);
  g_WindowViews.caption = static_cast<char*>(VD_MALLOC(n + 1));
  std::memcpy(g_WindowViews.caption, t, n + 1);
  if (gui::Window* window = MainWindow()) gui::SetTitle(window, g_WindowViews.caption);
}

// The pointer belongs to g_WindowViews and is valid only until the next Window_SetCaption or
// Window_ResetState.
const char* Window_GetCaption() { return g_WindowViews.caption != nullptr ? g_WindowViews.caption : ""; }

// ----------------------------------------------------- application surface

void Window_GetApplicationPosition(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  const float W = static_cast<float>(g_Display.backBufferWidth), H = static_cast<float>(g_Display.backBufferHeight);
  const float aw = static_cast<float>(g_GameDefaults.appSurfaceWidth);
  const float ah = static_cast<float>(g_GameDefaults.appSurfaceHeight);
  // Without aspect keeping, or without a surface in use that has a size, the area is the whole
  // back buffer. This also keeps zero sizes out of the divisions below.
  if (!g_Display.keepAspect || !g_WindowViews.appSurfaceInUse || aw <= 0.0f || ah <= 0.0f) {
    *x1 = *y1 = 0;
    *x2 = static_cast<int32_t>(W);
    *y2 = static_cast<int32_t>(H);
    return;
  }
  const float r = aw / ah;
  // The back buffer is taller than the surface's shape, so the bars go above and below. A 640x360
  // surface in 1280x800 gets height 720, from y 40 to 760.
  if (H > W / r) {
    const float h = ah / aw * W;
    *x1 = 0;
    *y1 = static_cast<int32_t>((H - h) * 0.5f);
    *x2 = static_cast<int32_t>(W);
    *y2 = static_cast<int32_t>(static_cast<float>(*y1) + h);
  } else {
    // Here the bars go left and right, or vanish when the shapes match. A 400x400 surface in
    // 1000x500 gets width 500, from x 250 to 750.
    const float w = H * r;
    *x1 = static_cast<int32_t>((W - w) * 0.5f);
    *y1 = 0;
    *x2 = static_cast<int32_t>(static_cast<float>(*x1) + w);
    *y2 = static_cast<int32_t>(H);
  }
}

// ---------------------------------------------------------- view table

void Window_InitViews() {
  g_WindowViews.appSurfaceEnabled = true;
  g_WindowViews.appSurfaceInUse = true;
  for (SWindowViewEntry& e : g_WindowViews.entries) e = SWindowViewEntry{};
  g_WindowViews.activeCount = 0;
}

void Window_SetViewEntry(int32_t index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                         float viewW, float viewH, float angle, int32_t surface, int32_t camera) {
  if (index < 0 || index >= WINDOW_VIEW_ENTRIES) return;
  SWindowViewEntry& e = g_WindowViews.entries[index];
  // Rewriting an entry that is already active must not count it twice.
  if (!e.active) ++g_WindowViews.activeCount;
  // The view rectangle comes before the port rectangle here, the reverse of the parameter order.
  e = SWindowViewEntry{true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surface, camera};
}

// Only the active flag is cleared and the other values stay in place, so readers must go through
// WindowViewsEntry. Clearing twice lowers the count once.
void Window_ClearViewEntry(int32_t index) {
  if (index < 0 || index >= WINDOW_VIEW_ENTRIES) return;
  SWindowViewEntry& e = g_WindowViews.entries[index];
  if (e.active) --g_WindowViews.activeCount;
  e.active = false;
}

// Writes nothing when the entry is inactive, its port has no size or its camera is missing, so
// callers must set *x and *y beforehand.
void Window_WindowToView(int32_t view, int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
  const SWindowViewEntry* e = WindowViewsEntry(view);
  if (e == nullptr || e->portW == 0.0f || e->portH == 0.0f) return;
  float px = 0, py = 0;
  ToSurface(wx, wy, true, &px, &py);
  px -= std::trunc(e->portX);
  py -= std::trunc(e->portY);
  if (!g_LayerFormat) {
    // The offset within the port is scaled to the view. With a 320 wide port at 0 and a 640 wide
    // view at 100, a surface x of 160 gives 320 and so a room x of 420.
    const float lx = px * e->viewW / e->portW, ly = py * e->viewH / e->portH;
    if (std::fabs(e->angle) < 0.0001f) {
      *x = Nearest(e->viewX + lx);
      *y = Nearest(e->viewY + ly);
      return;
    }
    const float rx = lx - e->viewW / 2.0f, ry = ly - e->viewH / 2.0f;
    // The angle is negated to undo the rotation that Window_ViewToWindow applies about the centre.
    // At 90 degrees, a point 10 right of the view's centre maps to 10 below it.
    const float a = -e->angle * kDegreesToRadians;
    *x = Nearest(e->viewX + e->viewW / 2.0f + std::cos(a) * rx + std::sin(a) * ry);
    *y = Nearest(e->viewY + e->viewH / 2.0f - std::sin(a) * rx + std::cos(a) * ry);
    return;
  }
  const CCamera* camera = g_CameraManager.GetCamera(e->camera);
  if (camera == nullptr) return;
  float m[16];
  camera->GetInvViewProjMat(m);
  // The port is normalized to -1 to 1, with 0 at its centre, before the inverse matrix takes it to
  // the room. The results are truncated, unlike the rounding in the other branch.
  const float nx = px / e->portW * 2.0f - 1.0f, ny = py / e->portH * 2.0f - 1.0f;
  *x = static_cast<int32_t>(nx * m[0] + ny * m[4] + m[12]);
  *y = static_cast<int32_t>(nx * m[1] + ny * m[5] + m[13]);
}

void Window_ViewToWindow(int32_t view, float x, float y, int32_t* wx, int32_t* wy) {
  *wx = Nearest(x);
  *wy = Nearest(y);
  // The rounded input stored above remains the result when the entry is inactive, the view has no
  // size or the camera is missing.
  const SWindowViewEntry* e = WindowViewsEntry(view);
  if (e == nullptr || e->viewW == 0.0f || e->viewH == 0.0f) return;
  if (!g_LayerFormat) {
    if (std::fabs(e->angle) < 0.01f) {
      *wx = Nearest(e->portX + (x - e->viewX) * e->portW / e->viewW);
      *wy = Nearest(e->portY + (y - e->viewY) * e->portH / e->viewH);
      return;
    }
    const float dx = (x - e->viewX) * e->portW / e->viewW - e->portW / 2.0f;
    const float dy = (y - e->viewY) * e->portH / e->viewH - e->portH / 2.0f;
    const float a = e->angle * kDegreesToRadians;
    *wx = Nearest(e->portX + e->portW / 2.0f + std::cos(a) * dx + std::sin(a) * dy);
    *wy = Nearest(e->portY + e->portH / 2.0f - std::sin(a) * dx + std::cos(a) * dy);
    return;
  }
  const CCamera* camera = g_CameraManager.GetCamera(e->camera);
  if (camera == nullptr) return;
  float m[16];
  camera->GetViewProjMat(m);
  const float cx = x * m[0] + y * m[4] + m[12];
  const float cy = x * m[1] + y * m[5] + m[13];
  float w = x * m[3] + y * m[7] + m[15];
  // A zero w would make the divisions below fail, so it is replaced by 1.
  if (w == 0.0f) w = 1.0f;
  *wx = static_cast<int32_t>((cx / w * 0.5f + 0.5f) * e->portW + e->portX);
  *wy = static_cast<int32_t>((cy / w * 0.5f + 0.5f) * e->portH + e->portY);
}

int32_t Window_ViewAtPoint(int32_t wx, int32_t wy) {
  if (Run_CurrentRoom == nullptr) return -1;
  bool any = false;
  // Scan reads these as its starting point, so they need values even though the mapped point is
  // dropped here.
  int32_t x = 0, y = 0;
  return Scan(wx, wy, &any, &x, &y);
}

void Window_PointToRoom(int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
  const CRoom* room = Run_CurrentRoom;
  if (room != nullptr) {
    bool any = false;
    int32_t mx = *x, my = *y;
    Scan(wx, wy, &any, &mx, &my);
    // One drawn view is enough, even if none holds the point. The result then comes from the last
    // view tried, the lowest index: with views 0 and 1 drawn and the point outside both, view 0
    // maps it.
    if (any) {
      *x = mx;
      *y = my;
      return;
    }
  }
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Window_GetApplicationPosition(&x1, &y1, &x2, &y2);
  const float roomW = room != nullptr ? static_cast<float>(room->m_width) : 1.0f;
  const float roomH = room != nullptr ? static_cast<float>(room->m_height) : 1.0f;
  // With no view to map through, the area between the bars is stretched over the room. For a 640
  // wide room over a span of 1280 without bars, window x 320 gives 160.
  const float spanX = static_cast<float>(g_Display.clientWidth - 2 * x1);
  const float spanY = static_cast<float>(g_Display.clientHeight - 2 * y1);
  *x = static_cast<int32_t>(static_cast<float>(wx - x1) * roomW / spanX);
  *y = static_cast<int32_t>(static_cast<float>(wy - y1) * roomH / spanY);
}

// Devices outside 0 to 9 give (0, 0). Without a current room, the raw window position is returned
// unmapped.
void Window_ViewsMouseGet(int32_t* x, int32_t* y, int32_t device) {
  if (device < 0 || device > 9) {
    *x = *y = 0;
    return;
  }
  const int32_t wx = IO_GetRawMouseX(device), wy = IO_GetRawMouseY(device);
  if (Run_CurrentRoom == nullptr) {
    *x = wx;
    *y = wy;
    return;
  }
  *x = *y = 0;
  // Window_PointToRoom reads *x and *y as starting values, so the zeroing above must come first.
  Window_PointToRoom(wx, wy, x, y);
}

int32_t Window_ViewsMouseGetX(int32_t device) {
  int32_t x = 0, y = 0;
  Window_ViewsMouseGet(&x, &y, device);
  return x;
}

int32_t Window_ViewsMouseGetY(int32_t device) {
  int32_t x = 0, y = 0;
  Window_ViewsMouseGet(&x, &y, device);
  return y;
}

// The result is 0 when Window_WindowToView cannot map through the view, because it then leaves the
// initial value alone.
int32_t Window_ViewMouseGetX(int32_t view) {
  int32_t x = 0, y = 0;
  Window_WindowToView(view, IO_GetRawMouseX(0), IO_GetRawMouseY(0), &x, &y);
  return x;
}

int32_t Window_ViewMouseGetY(int32_t view) {
  int32_t x = 0, y = 0;
  Window_WindowToView(view, IO_GetRawMouseX(0), IO_GetRawMouseY(0), &x, &y);
  return y;
}

int32_t Window_MouseGetX() { return IO_GetRawMouseX(0); }
int32_t Window_MouseGetY() { return IO_GetRawMouseY(0); }

void Window_ResetState() {
  // This has to precede the assignment below, which drops the only pointer to the caption.
  // Window_InitViews runs last because it turns on the two surface flags that the assignment
  // resets.
  if (g_WindowViews.caption != nullptr) VD_FREE(g_WindowViews.caption);
  g_WindowViews = SWindowViews{};
  Window_InitViews();
}
