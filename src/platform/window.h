// The window layer: one top-level window over SDL2, its OpenGL context, the
// message queue that the runner's window procedure reads, message boxes and
// the clipboard.
//
// SDL events are translated into the window messages the runner handles
// (key, character, mouse, size, focus, close and device-change messages,
// numbered as below) and appended to one queue, together with the messages
// posted by the runner itself. PeekMessage takes the oldest. Everything here
// runs on the main thread.
#pragma once

#include <cstdint>
#include <string>

namespace gui {

// Message numbers.
enum : uint32_t {
  WM_DESTROY = 0x0002,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ACTIVATEAPP = 0x001C,
  WM_SETCURSOR = 0x0020,
  WM_GETMINMAXINFO = 0x0024,
  WM_NCACTIVATE = 0x0086,
  WM_NCLBUTTONUP = 0x00A2,
  WM_NCRBUTTONUP = 0x00A5,
  WM_NCMBUTTONUP = 0x00A8,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_SIZING = 0x0214,
  WM_DEVICECHANGE = 0x0219,
  WM_EXITSIZEMOVE = 0x0232,
};

// WM_SIZE size types (wParam).
constexpr uint64_t SIZE_RESTORED = 0;
constexpr uint64_t SIZE_MINIMIZED = 1;
constexpr uint64_t SIZE_MAXIMIZED = 2;
// WM_SYSCOMMAND: the key-menu command; lParam 13 is Alt+Enter.
constexpr uint64_t SC_KEYMENU = 0xF100;

// Key messages: lParam bit 24 marks the right-hand Control and Alt keys,
// bit 29 a key pressed with Alt held, bit 30 a key that was already down.
constexpr int64_t KEY_EXTENDED = int64_t{1} << 24;
constexpr int64_t KEY_ALT_HELD = int64_t{1} << 29;
constexpr int64_t KEY_REPEAT = int64_t{1} << 30;

struct Window;

// A queued message. Positions travel in lParam as the signed low and high
// 16-bit words; the wheel's delta in the high word of wParam (120 a notch).
struct Message {
  Window* window = nullptr;
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};
constexpr int64_t PackPoint(int32_t x, int32_t y) {
  return static_cast<int64_t>((static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}
constexpr int32_t PointX(int64_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
constexpr int32_t PointY(int64_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

// Starts the video layer. `driver` names SDL's video driver ("offscreen",
// "dummy", ...) or is null for SDL's choice (the SDL_VIDEODRIVER variable,
// else the display). False with the reason in *error (static text).
bool Init(const char* driver, const char** error);
// Stops it; windows still open are destroyed first. Safe when not started.
void Quit();
bool IsStarted();
// The video driver in use ("" when not started).
const char* VideoDriver();
// Whether the driver in use shows its windows: false when not started and
// for the drivers that draw off screen ("offscreen", "dummy"), whose window
// contents nobody sees.
bool DriverShowsWindows();

// The size of the first display; false when it cannot be read.
bool ScreenSize(int32_t* width, int32_t* height);
// The frame a decorated window adds (caption and borders), as the system
// reports it for an existing window; zeros when it cannot tell.
struct FrameSize {
  int32_t captionHeight = 0;
  int32_t borderHeight = 0;  // each of the top and bottom borders below the caption
  int32_t borderWidth = 0;   // each side
};

constexpr uint32_t WINDOW_BORDERLESS = 1;
constexpr uint32_t WINDOW_RESIZABLE = 2;
constexpr uint32_t WINDOW_FULLSCREEN = 4;
constexpr uint32_t WINDOW_HIDDEN = 8;
constexpr uint32_t WINDOW_OPENGL = 16;

// The name the desktop knows the program's windows by (the class of an X
// window, the application id under Wayland), so that it can match them to
// the program's desktop entry. Called before Init; without it the video
// layer takes the program's file name. A name the user set in
// SDL_VIDEO_X11_WMCLASS or SDL_VIDEO_WAYLAND_WMCLASS is kept.
void SetWindowClass(const char* name);
// A window whose client area is width x height at (x, y). Null when it
// cannot be made (*error says why).
Window* CreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags,
                     const char** error);
// Destroys the window with its GL context and drops its queued messages.
void DestroyWindow(Window* window);
void SetTitle(Window* window, const char* utf8);
// The window's icon, from pixels 0xAARRGGBB, top row first; false when the
// window system refuses it.
bool SetIcon(Window* window, const uint32_t* pixels, int32_t width, int32_t height);
void Show(Window* window);
void Raise(Window* window);
bool IsShown(const Window* window);
void GetClientSize(const Window* window, int32_t* width, int32_t* height);
FrameSize GetFrameSize(const Window* window);
// Shows or hides the cursor; a shown cursor takes the current shape (the
// shape "none" keeps it hidden).
void SetCursorVisible(bool visible);
// The system cursor shapes the window can show; a shape the system lacks
// takes the nearest it has (up arrow and help: the arrow; application
// starting: the wait arrow).
enum CursorShape : int32_t {
  CURSOR_ARROW, CURSOR_NONE, CURSOR_CROSS, CURSOR_BEAM, CURSOR_SIZE_NESW, CURSOR_SIZE_NS, CURSOR_SIZE_NWSE,
  CURSOR_SIZE_WE, CURSOR_UP_ARROW, CURSOR_WAIT, CURSOR_HAND, CURSOR_NO, CURSOR_APP_STARTING, CURSOR_HELP,
  CURSOR_SIZE_ALL, CURSOR_SHAPE_COUNT
};
// Makes the shape current (shown at once when `show`); the cursors are made
// once and freed by Quit.
void SetCursorShape(int32_t shape, bool show);
int32_t GetCursorShape();
// Whether the system cursor is shown now.
bool CursorShown();
// Captures the mouse while buttons are held (presses and releases outside
// the window keep coming).
void SetMouseCapture(bool on);

// The client area's top-left corner on the screen; false when unknown.
bool GetClientPosition(const Window* window, int32_t* x, int32_t* y);
// Moves the client area's top-left corner to (x, y) and sizes it.
void SetClientRect(Window* window, int32_t x, int32_t y, int32_t width, int32_t height);
void SetClientSize(Window* window, int32_t width, int32_t height);
// Full screen on the window's display (at the mode chosen with
// SetFullScreenMode, else at the desktop's mode), or back to a window.
bool SetFullScreen(Window* window, bool on);
// The display mode full screen takes (null: the desktop's mode); false when
// the display refuses it.
struct DisplayMode;
bool SetFullScreenMode(Window* window, const DisplayMode* mode);

// OpenGL 3.3 core context of the window, made current.
bool CreateGLContext(Window* window, const char** error);
// The window's context among every context made in this process (from 1;
// 0 without one): a context made after another was deleted has a serial of
// its own even where it reuses the other's address.
uint64_t GLContextSerial(const Window* window);
// Whether any OpenGL context is current on this thread.
bool HasCurrentGLContext();
void SwapBuffers(Window* window);
// The size in pixels of what the window's context draws into.
void GetDrawableSize(const Window* window, int32_t* width, int32_t* height);
// 0 presents at once, 1 waits for the vertical blank; false when the
// context refuses.
bool SetSwapInterval(int32_t interval);

// Appends a message to the queue.
void PostMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
// Moves the pending SDL events into the queue (translated), then takes the
// oldest message; false when the queue is empty.
bool PeekMessage(Message* out);
// Messages waiting in the queue (after moving the pending events in).
int32_t PendingMessages();

// A modal message box over `owner` (may be null). Buttons are given left to
// right; the result is the index of the one chosen, kMessageBoxClosed when
// the box was closed without one, or -1 when the box could not be shown.
// `returnButton` and `escapeButton` are the indices the Return and Escape
// keys choose (-1: none).
constexpr int32_t kMessageBoxClosed = -2;
int32_t ShowMessageBox(Window* owner, const char* title, const char* text, const char* const* buttons,
                       int32_t buttonCount, int32_t returnButton, int32_t escapeButton, bool error);

// The clipboard's text. Setting empties the clipboard first and leaves it
// empty for an empty text; false when the video layer is not started.
bool SetClipboardText(const char* utf8);
// True when the clipboard holds a non-empty text.
bool ClipboardHasText();
// The clipboard's text as UTF-8; "" when it holds none.
std::string GetClipboardText();

// What stands in for the raw handles that scripts may ask for: the SDL
// window and the window's OpenGL context, as opaque pointers (null for a
// null window or one without a context).
void* NativeWindowHandle(const Window* window);
void* NativeGLContext(const Window* window);

// Whether the window has the keyboard focus.
bool HasKeyboardFocus(const Window* window);

// The keyboard and mouse as they are now, beside the queue. Key codes are
// those of the key messages; 1, 2 and 4 are the left, right and middle mouse
// buttons, 16, 17 and 18 either Shift, Control or Alt key, 160-165 the left
// and right ones by themselves.
bool KeyIsDown(uint32_t code);
// Num Lock is on (and its key not held).
bool NumLockOn();
// Turns the Num Lock state that NumLockOn reads on or off.
void SetNumLock(bool on);
// A synthetic key press or release of the key code: it arrives through the
// queue as the key's own message would, after the events already waiting.
void SendKey(uint32_t code, bool down);
// The mouse cursor in screen coordinates ((0, 0) when it cannot be read).
void CursorScreenPosition(int32_t* x, int32_t* y);

}  // namespace gui
