// SDL2 back end of the window layer.
#include "platform/window.h"

#include "platform/display.h"
#include "platform/leak_check.h"

#include <SDL2/SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>


namespace gui {

struct Window {
  SDL_Window* sdl = nullptr;
  SDL_GLContext gl = nullptr;
  uint64_t glSerial = 0;  // GLContextSerial
  uint32_t id = 0;
  bool exclusiveMode = false;  // full screen takes the mode set for it
  // The windowed rectangle and border, kept while the window covers its
  // display, to come back to when full screen is left.
  bool covering = false;
  bool bordered = true;
  int windowedX = 0, windowedY = 0, windowedW = 0, windowedH = 0;
  // The last client size the program gave the window itself (-1: none since
  // the window was last resized from outside). The size messages of such a
  // change arrive only at the next look at the queue, possibly after the
  // program has asked for yet another size: they are the program's own
  // change coming back, not news, and are not passed on.
  int programW = -1, programH = -1;
};

namespace {

bool s_started = false;
std::deque<Message> s_queue;
// The windows made here (the runner has one; tests may make a second).
constexpr int kMaxWindows = 8;
Window* s_windows[kMaxWindows] = {};

// The system's OpenGL driver keeps allocations from its start-up after it
// is unloaded; the leak check is paused around the calls that load it.
using DriverAllocations = platform::LeakCheckPause;

// A window for OpenGL whose framebuffer holds what the graphics device's
// own back buffer holds (8-bit colour and alpha, 24-bit depth, 8-bit
// stencil), so that the device can draw a frame straight into it. The alpha
// channel is asked for only from X, where a window of the screen's usual
// depth shows no alpha; a window the server would make with an alpha
// visual (seen through by a compositor) is made again without it. Where
// nothing of that kind can be had, the window takes the system's defaults.
SDL_Window* CreateGLWindow(const char* title, int x, int y, int w, int h, uint32_t sdlFlags) {
  const bool x11 = std::strcmp(VideoDriver(), "x11") == 0;
  for (int attempt = x11 ? 0 : 1; attempt < 3; ++attempt) {
    SDL_GL_ResetAttributes();
    if (attempt < 2) {
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
      SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, attempt == 0 ? 8 : 0);
    }
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, w, h, sdlFlags);
    if (sdl == nullptr) continue;
    if (attempt == 0 && SDL_ISPIXELFORMAT_ALPHA(SDL_GetWindowPixelFormat(sdl))) {
      SDL_DestroyWindow(sdl);
      continue;
    }
    return sdl;
  }
  return nullptr;
}

Window* FindWindow(uint32_t id) {
  for (Window* w : s_windows) {
    if (w != nullptr && w->id == id) return w;
  }
  return nullptr;
}

Window* FirstWindow() {
  for (Window* w : s_windows) {
    if (w != nullptr) return w;
  }
  return nullptr;
}

// The key codes the window procedure expects for the SDL keys that are not
// letters, digits, function keys or keypad digits. Where two SDL keys share
// a code, the first is the one a synthetic key event uses.
struct KeyCode {
  SDL_Keycode sdl;
  uint32_t code;
};
constexpr KeyCode kKeyCodes[] = {
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09}, {SDLK_CLEAR, 0x0C}, {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D},
    {SDLK_LSHIFT, 0x10}, {SDLK_RSHIFT, 0x10}, {SDLK_LCTRL, 0x11}, {SDLK_RCTRL, 0x11}, {SDLK_LALT, 0x12},
    {SDLK_RALT, 0x12}, {SDLK_PAUSE, 0x13}, {SDLK_CAPSLOCK, 0x14}, {SDLK_ESCAPE, 0x1B}, {SDLK_SPACE, 0x20},
    {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22}, {SDLK_END, 0x23}, {SDLK_HOME, 0x24}, {SDLK_LEFT, 0x25},
    {SDLK_UP, 0x26}, {SDLK_RIGHT, 0x27}, {SDLK_DOWN, 0x28}, {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E}, {SDLK_LGUI, 0x5B}, {SDLK_RGUI, 0x5C}, {SDLK_APPLICATION, 0x5D}, {SDLK_KP_0, 0x60},
    {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B}, {SDLK_KP_MINUS, 0x6D}, {SDLK_KP_PERIOD, 0x6E},
    {SDLK_KP_DIVIDE, 0x6F}, {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91}, {SDLK_SEMICOLON, 0xBA},
    {SDLK_EQUALS, 0xBB}, {SDLK_COMMA, 0xBC}, {SDLK_MINUS, 0xBD}, {SDLK_PERIOD, 0xBE}, {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0}, {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC}, {SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, 0xDE},
    // The left and right Shift, Control and Alt keys by their own codes
    // (the window procedure only ever gets the shared ones above).
    {SDLK_LSHIFT, 0xA0}, {SDLK_RSHIFT, 0xA1}, {SDLK_LCTRL, 0xA2}, {SDLK_RCTRL, 0xA3}, {SDLK_LALT, 0xA4},
    {SDLK_RALT, 0xA5},
};

// The code ranges of letters, digits, function keys and keypad digits.
struct KeyRange {
  SDL_Keycode first, last;
  uint32_t code;
};
constexpr KeyRange kKeyRanges[] = {
    {SDLK_a, SDLK_z, 'A'}, {SDLK_0, SDLK_9, '0'}, {SDLK_F1, SDLK_F12, 0x70},
    {SDLK_F13, SDLK_F24, 0x7C}, {SDLK_KP_1, SDLK_KP_9, 0x61},
};

// The key code the window procedure expects for an SDL key; 0 for keys it
// has no code for.
uint32_t VirtualKey(SDL_Keycode key) {
  for (const KeyRange& r : kKeyRanges) {
    if (key >= r.first && key <= r.last) return r.code + static_cast<uint32_t>(key - r.first);
  }
  for (const KeyCode& k : kKeyCodes) {
    if (k.sdl == key && k.code < 0xA0) return k.code;
  }
  return 0;
}

// The SDL key of a key code, searched for; SDLK_UNKNOWN when there is none.
constexpr SDL_Keycode FindSdlKey(uint32_t code) {
  for (const KeyRange& r : kKeyRanges) {
    const uint32_t count = static_cast<uint32_t>(r.last - r.first) + 1;
    if (code >= r.code && code < r.code + count) return r.first + static_cast<SDL_Keycode>(code - r.code);
  }
  for (const KeyCode& k : kKeyCodes) {
    if (k.code == code) return k.sdl;
  }
  return SDLK_UNKNOWN;
}

// FindSdlKey of every code a key message can carry.
constexpr auto kSdlKeys = [] {
  std::array<SDL_Keycode, 256> keys{};
  for (uint32_t code = 0; code < keys.size(); ++code) keys[code] = FindSdlKey(code);
  return keys;
}();

// The SDL key of a key code; SDLK_UNKNOWN when there is none.
SDL_Keycode SdlKey(uint32_t code) { return code < kSdlKeys.size() ? kSdlKeys[code] : FindSdlKey(code); }

void Append(Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  s_queue.push_back(Message{window, message, wParam, lParam});
}

void TranslateKey(const SDL_KeyboardEvent& e, bool down) {
  Window* w = FindWindow(e.windowID);
  if (w == nullptr) w = FirstWindow();
  const uint32_t key = VirtualKey(e.keysym.sym);
  if (key == 0) return;
  const bool alt = (e.keysym.mod & KMOD_ALT) != 0;
  int64_t lParam = (e.keysym.scancode & 0xFF) << 16;
  if (e.keysym.sym == SDLK_RCTRL || e.keysym.sym == SDLK_RALT || e.keysym.sym == SDLK_KP_ENTER) lParam |= KEY_EXTENDED;
  if (alt) lParam |= KEY_ALT_HELD;
  if (down && e.repeat != 0) lParam |= KEY_REPEAT;
  // Keys held with Alt, Alt itself and F10 arrive as the system-key messages.
  const bool system = alt || key == 0x12 || key == 0x79;
  uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  Append(w, message, key, lParam);
  if (down && alt && key == 0x0D) Append(w, WM_SYSCOMMAND, SC_KEYMENU, 13);
}

// One WM_CHAR per UTF-16 unit of the text.
void TranslateText(const SDL_TextInputEvent& e) {
  Window* w = FindWindow(e.windowID);
  if (w == nullptr) w = FirstWindow();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text);
  const unsigned char* end = p + strnlen(e.text, sizeof e.text);
  while (p < end) {
    uint32_t c = *p;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && c < 0xC0) {  // a stray continuation byte
      ++p;
      continue;
    }
    if (end - p <= extra) break;
    c &= extra == 0 ? 0x7F : (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) c = (c << 6) | (p[i] & 0x3F);
    p += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      Append(w, WM_CHAR, 0xD800 + (c >> 10), 1);
      Append(w, WM_CHAR, 0xDC00 + (c & 0x3FF), 1);
    } else {
      Append(w, WM_CHAR, c, 1);
    }
  }
}

// SDL_SetWindowSize, remembered as the program's own size.
void SetProgramSize(Window* w, int width, int height) {
  w->programW = width > 0 ? width : 1;
  w->programH = height > 0 ? height : 1;
  SDL_SetWindowSize(w->sdl, w->programW, w->programH);
}

// A size message for the window's current size, unless the program set
// that size itself.
void ReportSize(Window* w, uint64_t type) {
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w->sdl, &cw, &ch);
  if (type == SIZE_RESTORED && cw == w->programW && ch == w->programH) return;
  w->programW = w->programH = -1;
  Append(w, WM_SIZE, type, PackPoint(cw, ch));
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  Window* w = FindWindow(e.windowID);
  if (w == nullptr) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      ReportSize(w, (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED) != 0 ? SIZE_MAXIMIZED : SIZE_RESTORED);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      Append(w, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      ReportSize(w, e.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Append(w, WM_NCACTIVATE, 1, 0);
      Append(w, WM_ACTIVATEAPP, 1, 0);
      Append(w, WM_ACTIVATE, 1, 0);
      Append(w, WM_SETFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Losing the focus to another program: WM_ACTIVATE with no window of
      // this program taking over (lParam 0).
      Append(w, WM_ACTIVATE, 0, 0);
      Append(w, WM_ACTIVATEAPP, 0, 0);
      Append(w, WM_KILLFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Append(w, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // A request from outside (a signal): treated as closing the window.
      Append(FirstWindow(), WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(e.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(e.key, e.type == SDL_KEYDOWN);
      break;
    case SDL_TEXTINPUT:
      TranslateText(e.text);
      break;
    case SDL_MOUSEMOTION: {
      Window* w = FindWindow(e.motion.windowID);
      Append(w != nullptr ? w : FirstWindow(), WM_MOUSEMOVE, 0, PackPoint(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t message = 0;
      if (e.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      if (e.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      if (e.button.button == SDL_BUTTON_MIDDLE) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      if (message == 0) break;
      Window* w = FindWindow(e.button.windowID);
      Append(w != nullptr ? w : FirstWindow(), message, 0, PackPoint(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      int32_t delta = e.wheel.y * 120;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
      Window* w = FindWindow(e.wheel.windowID);
      Append(w != nullptr ? w : FirstWindow(), WM_MOUSEWHEEL,
             static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16, PackPoint(x, y));
      break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      Append(FirstWindow(), WM_DEVICECHANGE, 7, 0);
      break;
    default:
      break;
  }
}

void MoveEventsIn() {
  if (!s_started) return;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) Translate(e);
}

}  // namespace

bool Init(const char* driver, const char** error) {
  if (s_started) return true;
  // Closing the last window is a close message, not an end of the program.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (driver != nullptr && driver[0] != '\0') SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  int result;
  {
    DriverAllocations paused;
    result = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  if (result != 0) {
    if (error != nullptr) *error = SDL_GetError();
    return false;
  }
  s_started = true;
  return true;
}

namespace {
void FreeCursors();
}  // namespace

void Quit() {
  if (!s_started) return;
  for (Window*& w : s_windows) {
    if (w != nullptr) DestroyWindow(w);
  }
  s_queue.clear();
  FreeCursors();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  SDL_Quit();
  s_started = false;
}

bool IsStarted() { return s_started; }

const char* VideoDriver() {
  if (!s_started) return "";
  const char* name = SDL_GetCurrentVideoDriver();
  return name != nullptr ? name : "";
}

bool DriverShowsWindows() {
  const char* name = VideoDriver();
  return s_started && std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0;
}

bool ScreenSize(int32_t* width, int32_t* height) {
  SDL_DisplayMode mode;
  if (!s_started || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

void SetWindowClass(const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  // The video drivers read these from the environment as they start.
  setenv("SDL_VIDEO_X11_WMCLASS", name, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", name, 0);
}

Window* CreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags,
                     const char** error) {
  if (!s_started) {
    if (error != nullptr) *error = "the video layer is not started";
    return nullptr;
  }
  int slot = -1;
  for (int i = 0; i < kMaxWindows && slot < 0; ++i) {
    if (s_windows[i] == nullptr) slot = i;
  }
  if (slot < 0) {
    if (error != nullptr) *error = "too many windows";
    return nullptr;
  }
  uint32_t sdlFlags = SDL_WINDOW_HIDDEN;
  if ((flags & WINDOW_BORDERLESS) != 0) sdlFlags |= SDL_WINDOW_BORDERLESS;
  if ((flags & WINDOW_RESIZABLE) != 0) sdlFlags |= SDL_WINDOW_RESIZABLE;
  if ((flags & WINDOW_FULLSCREEN) != 0) sdlFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if ((flags & WINDOW_OPENGL) != 0) sdlFlags |= SDL_WINDOW_OPENGL;
  SDL_Window* sdl;
  {
    DriverAllocations paused;
    const char* text = title != nullptr ? title : "";
    const int w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    if ((flags & WINDOW_OPENGL) != 0) {
      sdl = CreateGLWindow(text, x, y, w, h, sdlFlags);
    } else {
      sdl = SDL_CreateWindow(text, x, y, w, h, sdlFlags);
    }
  }
  if (sdl == nullptr) {
    if (error != nullptr) *error = SDL_GetError();
    return nullptr;
  }
  Window* w = new Window;
  w->sdl = sdl;
  w->id = SDL_GetWindowID(sdl);
  s_windows[slot] = w;
  if ((flags & WINDOW_HIDDEN) == 0) SDL_ShowWindow(sdl);
  return w;
}

void DestroyWindow(Window* window) {
  if (window == nullptr) return;
  for (Window*& w : s_windows) {
    if (w == window) w = nullptr;
  }
  for (auto it = s_queue.begin(); it != s_queue.end();) {
    it = it->window == window ? s_queue.erase(it) : it + 1;
  }
  if (window->gl != nullptr) {
    DriverAllocations paused;
    SDL_GL_MakeCurrent(window->sdl, nullptr);
    SDL_GL_DeleteContext(window->gl);
  }
  SDL_DestroyWindow(window->sdl);
  delete window;
}

void SetTitle(Window* window, const char* utf8) {
  if (window != nullptr) SDL_SetWindowTitle(window->sdl, utf8 != nullptr ? utf8 : "");
}

bool SetIcon(Window* window, const uint32_t* pixels, int32_t width, int32_t height) {
  if (window == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32, width * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return false;
  SDL_SetWindowIcon(window->sdl, icon);
  SDL_FreeSurface(icon);
  return true;
}

void Show(Window* window) {
  if (window != nullptr) SDL_ShowWindow(window->sdl);
}

void Raise(Window* window) {
  if (window != nullptr) SDL_RaiseWindow(window->sdl);
}

bool IsShown(const Window* window) {
  return window != nullptr && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
}

void GetClientSize(const Window* window, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (window != nullptr) SDL_GetWindowSize(window->sdl, &w, &h);
  *width = w;
  *height = h;
}

FrameSize GetFrameSize(const Window* window) {
  FrameSize frame;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (window != nullptr && SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0) {
    frame.borderHeight = bottom;
    frame.borderWidth = left;
    frame.captionHeight = top > bottom ? top - bottom : 0;
  }
  return frame;
}

namespace {

int32_t s_cursorShape = CURSOR_ARROW;
SDL_Cursor* s_cursors[CURSOR_SHAPE_COUNT] = {};
bool s_cursorsMade = false;

void MakeCursors() {
  if (s_cursorsMade || !s_started) return;
  s_cursorsMade = true;
  const SDL_SystemCursor system[CURSOR_SHAPE_COUNT] = {
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
      SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,   SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
      SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEALL};
  for (int32_t i = 0; i < CURSOR_SHAPE_COUNT; ++i) {
    if (i != CURSOR_NONE) s_cursors[i] = SDL_CreateSystemCursor(system[i]);
  }
}

void FreeCursors() {
  for (SDL_Cursor*& cursor : s_cursors) {
    if (cursor != nullptr) SDL_FreeCursor(cursor);
    cursor = nullptr;
  }
  s_cursorsMade = false;
  s_cursorShape = CURSOR_ARROW;
}

}  // namespace

void SetCursorVisible(bool visible) {
  if (s_started) SDL_ShowCursor(visible && s_cursorShape != CURSOR_NONE ? SDL_ENABLE : SDL_DISABLE);
}

void SetCursorShape(int32_t shape, bool show) {
  if (shape < 0 || shape >= CURSOR_SHAPE_COUNT) return;
  s_cursorShape = shape;
  if (!s_started) return;
  MakeCursors();
  // Drivers without cursors (the offscreen one) make none: the shape is
  // only recorded there.
  if (s_cursors[shape] != nullptr) SDL_SetCursor(s_cursors[shape]);
  if (show) SetCursorVisible(true);
}

int32_t GetCursorShape() { return s_cursorShape; }

bool CursorShown() { return s_started && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

void SetMouseCapture(bool on) {
  if (s_started) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

bool GetClientPosition(const Window* window, int32_t* x, int32_t* y) {
  if (window == nullptr) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window->sdl, &wx, &wy);
  *x = wx;
  *y = wy;
  return true;
}

void SetClientRect(Window* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (window == nullptr) return;
  SetProgramSize(window, width, height);
  SDL_SetWindowPosition(window->sdl, x, y);
}

void SetClientSize(Window* window, int32_t width, int32_t height) {
  if (window != nullptr) SetProgramSize(window, width, height);
}

// Full screen is asked of the window manager; where none acts on the ask (an
// X server without one), the window would stay where and as large as it
// was while the video layer reports the display's size. So the window is
// first made borderless and laid over its whole display itself, and then
// asked into full screen; leaving it gives back the border and the
// windowed rectangle.
bool SetFullScreen(Window* window, bool on) {
  if (window == nullptr) return false;
  SDL_Window* sdl = window->sdl;
  if (on) {
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(sdl);
    if (!window->covering && display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
      if ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_GetWindowPosition(sdl, &window->windowedX, &window->windowedY);
        SDL_GetWindowSize(sdl, &window->windowedW, &window->windowedH);
        window->bordered = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS) == 0;
        window->covering = true;
        SDL_SetWindowBordered(sdl, SDL_FALSE);
        SDL_SetWindowPosition(sdl, bounds.x, bounds.y);
        SetProgramSize(window, bounds.w, bounds.h);
      }
    }
    const uint32_t mode = window->exclusiveMode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    return SDL_SetWindowFullscreen(sdl, mode) == 0;
  }
  const bool left = SDL_SetWindowFullscreen(sdl, 0) == 0;
  if (window->covering) {
    window->covering = false;
    if (window->bordered) SDL_SetWindowBordered(sdl, SDL_TRUE);
    SetProgramSize(window, window->windowedW, window->windowedH);
    SDL_SetWindowPosition(sdl, window->windowedX, window->windowedY);
  }
  return left;
}

bool SetFullScreenMode(Window* window, const DisplayMode* mode) {
  if (window == nullptr) return false;
  if (mode == nullptr) {
    window->exclusiveMode = false;
    return SDL_SetWindowDisplayMode(window->sdl, nullptr) == 0;
  }
  SDL_DisplayMode wanted{};
  wanted.w = mode->width;
  wanted.h = mode->height;
  wanted.refresh_rate = mode->refreshRate;
  SDL_DisplayMode closest;
  if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(window->sdl), &wanted, &closest) == nullptr) return false;
  if (SDL_SetWindowDisplayMode(window->sdl, &closest) != 0) return false;
  window->exclusiveMode = true;
  return true;
}

void GetDrawableSize(const Window* window, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (window != nullptr) SDL_GL_GetDrawableSize(window->sdl, &w, &h);
  *width = w;
  *height = h;
}

bool SetSwapInterval(int32_t interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

bool CreateGLContext(Window* window, const char** error) {
  if (window == nullptr) {
    if (error != nullptr) *error = "no window";
    return false;
  }
  if (window->gl != nullptr) return true;
  DriverAllocations paused;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  window->gl = SDL_GL_CreateContext(window->sdl);
  if (window->gl == nullptr) {
    if (error != nullptr) *error = SDL_GetError();
    return false;
  }
  static uint64_t s_contextsMade = 0;
  window->glSerial = ++s_contextsMade;
  return true;
}

uint64_t GLContextSerial(const Window* window) { return window != nullptr && window->gl != nullptr ? window->glSerial : 0; }

bool HasCurrentGLContext() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_GetCurrentContext() != nullptr; }

void SwapBuffers(Window* window) {
  if (window == nullptr || window->gl == nullptr) return;
  DriverAllocations paused;
  SDL_GL_SwapWindow(window->sdl);
}

void PostMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  Append(window, message, wParam, lParam);
}

bool PeekMessage(Message* out) {
  MoveEventsIn();
  if (s_queue.empty()) return false;
  *out = s_queue.front();
  s_queue.pop_front();
  return true;
}

int32_t PendingMessages() {
  MoveEventsIn();
  return static_cast<int32_t>(s_queue.size());
}

int32_t ShowMessageBox(Window* owner, const char* title, const char* text, const char* const* buttons,
                       int32_t buttonCount, int32_t returnButton, int32_t escapeButton, bool error) {
  if (buttonCount <= 0 || buttonCount > 8) return -1;
  SDL_MessageBoxButtonData data[8];
  for (int32_t i = 0; i < buttonCount; ++i) {
    uint32_t flags = 0;
    if (i == returnButton) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i == escapeButton) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data[i] = SDL_MessageBoxButtonData{flags, i, buttons[i]};
  }
  SDL_MessageBoxData box{};
  box.flags = (error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = owner != nullptr ? owner->sdl : nullptr;
  box.title = title != nullptr ? title : "";
  box.message = text != nullptr ? text : "";
  box.numbuttons = buttonCount;
  box.buttons = data;
  int chosen = -1;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) return -1;
  return chosen >= 0 && chosen < buttonCount ? chosen : kMessageBoxClosed;
}

bool SetClipboardText(const char* utf8) { return s_started && SDL_SetClipboardText(utf8 != nullptr ? utf8 : "") == 0; }

namespace {

// Whether one of the scancodes from first to end - 1 is down and has the key.
bool AnyDownHasKey(const Uint8* state, int first, int end, SDL_Keycode key) {
  for (int code = first; code < end; ++code) {
    if (state[code] != 0 && code > SDL_SCANCODE_UNKNOWN &&
        SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(code)) == key)
      return true;
  }
  return false;
}

// Whether the key is down: the state of the first scancode that SDL's key
// map gives the key (SDL_GetScancodeFromKey). That search walks the whole
// map, and only a scancode that is down can answer yes, so the search is
// made only when one of the scancodes down has the key; the state is read
// 64 scancodes at a time, most of them up.
bool ScancodeDown(const Uint8* state, int count, SDL_Keycode key) {
  if (count > SDL_NUM_SCANCODES) count = SDL_NUM_SCANCODES;
  bool candidate = false;
  int first = 0;
  for (; first + 64 <= count && !candidate; first += 64) {
    uint64_t words[8];
    std::memcpy(words, state + first, sizeof words);
    const uint64_t any = (words[0] | words[1]) | (words[2] | words[3]) | (words[4] | words[5]) | (words[6] | words[7]);
    candidate = any != 0 && AnyDownHasKey(state, first, first + 64, key);
  }
  if (!candidate && !AnyDownHasKey(state, first, count, key)) return false;
  const SDL_Scancode code = SDL_GetScancodeFromKey(key);
  return code > SDL_SCANCODE_UNKNOWN && code < count && state[code] != 0;
}

}  // namespace

bool KeyIsDown(uint32_t code) {
  if (code == 1 || code == 2 || code == 4) {
    if (!s_started) return false;
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    const int button = code == 1 ? SDL_BUTTON_LEFT : code == 2 ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE;
    return (buttons & SDL_BUTTON(button)) != 0;
  }
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  if (state == nullptr) return false;
  if (code >= 16 && code <= 18) {
    const uint32_t left = 0xA0 + 2 * (code - 16);
    return ScancodeDown(state, count, SdlKey(left)) || ScancodeDown(state, count, SdlKey(left + 1));
  }
  const SDL_Keycode key = SdlKey(code);
  return key != SDLK_UNKNOWN && ScancodeDown(state, count, key);
}

bool NumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0 && !KeyIsDown(0x90); }

void SetNumLock(bool on) {
  const SDL_Keymod mod = SDL_GetModState();
  SDL_SetModState(static_cast<SDL_Keymod>(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
}

void SendKey(uint32_t code, bool down) {
  const SDL_Keycode key = SdlKey(code);
  Window* w = FirstWindow();
  if (s_started && key != SDLK_UNKNOWN) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.windowID = w != nullptr ? w->id : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
    if (SDL_PushEvent(&e) == 1) return;
  }
  // A code SDL has no key for (or no event queue): the message itself,
  // behind the events already moved into the queue.
  MoveEventsIn();
  Append(w, down ? WM_KEYDOWN : WM_KEYUP, code & 0xFF, 0);
}

void CursorScreenPosition(int32_t* x, int32_t* y) {
  int gx = 0, gy = 0;
  if (s_started) SDL_GetGlobalMouseState(&gx, &gy);
  *x = gx;
  *y = gy;
}
bool ClipboardHasText() { return s_started && SDL_HasClipboardText() == SDL_TRUE; }

std::string GetClipboardText() {
  if (!s_started) return std::string();
  char* text = SDL_GetClipboardText();
  std::string copy = text != nullptr ? text : "";
  SDL_free(text);
  return copy;
}

void* NativeWindowHandle(const Window* window) { return window != nullptr ? window->sdl : nullptr; }

void* NativeGLContext(const Window* window) { return window != nullptr ? window->gl : nullptr; }

bool HasKeyboardFocus(const Window* window) {
  return s_started && window != nullptr && window->sdl != nullptr && SDL_GetKeyboardFocus() == window->sdl;
}

}  // namespace gui
