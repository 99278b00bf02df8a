// The main window, its window procedure and the message pump.
#include "run/main_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/threads.h"
#include "data/general_info.h"
#include "data/image_decode.h"
#include "data/options.h"
#include "run/command_line.h"
#include "run/commands.h"
#include "run/gamepad.h"
#include "run/gamepad_dinput.h"
#include "run/io_main.h"
#include "run/main_loop.h"
#include "run/quit_signal.h"
#include "run/runner.h"
#include "storage/load_save.h"

// Starts the video layer, creates the game's window and turns its messages into input calls and
// window state. Runner_StartVideo has to succeed before Win32_CreateMainWindow can make a window.
// From then on Win32_ProcessMessages drains the queue on the main thread and hands each message to
// Win32_WindowProc, which passes keys and mouse on to the IO functions. Size changes are only
// noted in g_MainWindow, and Run_Frame applies them through the display countdown. Closing is
// indirect too: a quit message goes through the queue, and the pump clears the running flag when
// it reads it.
gui::Window* g_hMainWindow = nullptr;
// Read once, when the window is created; a later change does not affect an existing window.
bool g_MainWindowOpenGL = true;
SMainWindowState g_MainWindow;

namespace {

// Run_Frame counts this down: nine frames apply the pending size and the tenth resets the device.
constexpr int32_t kDisplayResetFrames = 10;

// The window's icon: the game folder's "icon.png", when it has one.
void SetIconFromGameFolder() {
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadBundleFile("icon.png", &size);
  // A game without an icon is normal and leaves no log line; only an icon that can't be decoded or
  // set is reported.
  if (bytes == nullptr) return;
  int32_t width = 0, height = 0;
  const uint32_t* pixels = PNG_DecodeImage(bytes, static_cast<uint32_t>(size), &width, &height, false);
  if (pixels == nullptr || !gui::SetIcon(g_hMainWindow, pixels, width, height))
    g_RunnerLog->Output("The game folder's icon.png is no image the window can take\n");
  // The decoder and the file's bytes are released only after SetIcon has finished with the pixels.
  PNG_FreeDecoder();
  VD_FREE(bytes);
}

}  // namespace

// Fits the width first, then the height, and the second step works on the result of the first. For
// 1920x1080 on a 1366x768 screen with frame 4, caption 30 and the aspect kept, the width step
// gives 1366x768. The usable height is 768 - 8 - 30 = 730, so the height step gives 1298x730.
// Without the aspect the result is 1366x730. A size that already fits is returned unchanged.
void Window_FitSize(int32_t w, int32_t h, int32_t screenW, int32_t screenH, int32_t frameHeight,
                    int32_t captionHeight, bool keepAspect, bool borderless, int32_t* outW, int32_t* outH) {
  if (w > screenW && w > 0) {
    // The height is scaled before w is overwritten, since the ratio needs the old width. The
    // 64-bit product keeps large sizes from overflowing.
    if (keepAspect) h = static_cast<int32_t>(static_cast<int64_t>(h) * screenW / w);
    w = screenW;
  }
  // A borderless window gets no height limit at all, so it may end up taller than the screen.
  if (!borderless) {
    const int32_t usable = screenH - 2 * frameHeight - captionHeight;
    if (h > usable && h > 0) {
      if (keepAspect) w = static_cast<int32_t>(static_cast<int64_t>(w) * usable / h);
      h = usable;
    }
  }
  *outW = w;
  *outH = h;
}

uint32_t Window_StyleForFlags(uint32_t infoFlags) {
  // Tested first, so borderless wins when the sizeable bit is set as well.
  if ((infoFlags & kInfoBorderless) != 0) return WINDOW_STYLE_POPUP;
  if ((infoFlags & 0x40) != 0) return WINDOW_STYLE_SIZEABLE;
  return WINDOW_STYLE_FIXED;
}

bool Runner_StartVideo(bool headless, std::string* why) {
  if (why != nullptr) why->clear();
  // A second call succeeds at once, whatever its headless argument says.
  if (gui::IsStarted()) return true;
  auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as not set.
    return value != nullptr && value[0] != '\0' ? value : nullptr;
  };
  const char* x11 = named("DISPLAY");
  const char* wayland = named("WAYLAND_DISPLAY");
  const bool chosen = named("SDL_VIDEODRIVER") != nullptr;
  // A driver named in SDL_VIDEODRIVER wins even over headless. Otherwise headless, or a system
  // with neither display variable, gets the offscreen driver. Null leaves the choice to the video
  // layer, so DISPLAY=":0" without headless ends up there.
  const char* driver = !chosen && (headless || (x11 == nullptr && wayland == nullptr)) ? "offscreen" : nullptr;
  auto fail = [why](const std::string& reason) {
    g_RunnerLog->Output("Unable to start the video layer: %s\n", reason.c_str());
    if (why != nullptr) *why = "Unable to start the video layer: " + reason;
    return false;
  };
  const char* error = nullptr;
  if (!gui::Init(driver, &error)) return fail(error != nullptr ? error : "");
  // With a display named, the video layer's own choice falls back to a
  // driver that shows nothing when no window system answers there; the
  // game would then run with no window to see or close.
  if (!chosen && driver == nullptr && !gui::DriverShowsWindows()) {
    // Shut down before failing; otherwise the IsStarted test at the top would let the next call
    // report success.
    gui::Quit();
    std::string where;
    // At least one of the two names is set here, because with neither the driver would have been
    // offscreen.
    if (x11 != nullptr) where = std::string("DISPLAY \"") + x11 + "\"";
    if (wayland != nullptr) where += (where.empty() ? "" : " or ") + std::string("WAYLAND_DISPLAY \"") + wayland + "\"";
    return fail("no window system answers at " + where + " (-headless runs without a window)");
  }
  // Reached for an offscreen driver chosen above and for one named in SDL_VIDEODRIVER.
  if (std::strcmp(gui::VideoDriver(), "offscreen") == 0) {
    // Said on the error stream too: the consoles are quiet under "-headless".
    std::fprintf(stderr, "No display: running with SDL's offscreen video driver\n");
  }
  return true;
}

void Win32_CreateMainWindow(int32_t width, int32_t height) {
  DInput_CreatePadObjects();
  const uint32_t flags = g_GeneralInfo.infoFlags;
  const bool borderless = (flags & kInfoBorderless) != 0;
  const bool keepAspect = (flags & kInfoKeepAspect) != 0;
  // The requested size stands in for the screen's if ScreenSize leaves these two unset.
  int32_t screenW = width, screenH = height;
  gui::ScreenSize(&screenW, &screenH);

  // The frame of a decorated window: the window system tells it only for a
  // window that exists, so typical values are used for the fitting.
  const int32_t frameHeight = borderless ? 0 : 4;
  const int32_t captionHeight = borderless ? 0 : 30;
  int32_t w = width, h = height;
  Window_FitSize(width, height, screenW, screenH, frameHeight, captionHeight, keepAspect, borderless, &w, &h);

  g_MainWindow.style = Window_StyleForFlags(flags);
  g_MainWindow.fullScreen = (flags & kInfoFullScreen) != 0;
  g_MainWindow.clientWidth = w;
  g_MainWindow.clientHeight = h;
  g_MainWindow.windowWidth = w;
  // Adds back the caption and both frame edges that the fitting took off: 730 + 30 + 8 = 768. The
  // width gets no allowance for side frames.
  g_MainWindow.windowHeight = h + (borderless ? 0 : captionHeight + 2 * frameHeight);
  g_MainWindow.captureCount = 0;
  g_MainWindow.sizing = false;

  g_StartupConsole->Output("AdjustWindowRectEx\n");
  // Centred by the outer size: 1298 wide on a 1366 screen gives x = 34.
  const int32_t x = (screenW - g_MainWindow.windowWidth) / 2;
  const int32_t y = (screenH - g_MainWindow.windowHeight) / 2;
  g_StartupConsole->Output("RegisterClassEx\n");
  g_StartupConsole->Output("CreateWindowEx\n");

  // The window is shown by the first present (or the first message box).
  uint32_t windowFlags = gui::WINDOW_HIDDEN;
  if (g_MainWindowOpenGL) windowFlags |= gui::WINDOW_OPENGL;
  if (g_MainWindow.style == WINDOW_STYLE_POPUP) windowFlags |= gui::WINDOW_BORDERLESS;
  if (g_MainWindow.style == WINDOW_STYLE_SIZEABLE) windowFlags |= gui::WINDOW_RESIZABLE;
  if (g_MainWindow.fullScreen) windowFlags |= gui::WINDOW_FULLSCREEN;
  const char* error = nullptr;
  // Without a started video layer error stays null, and only the general failure line is logged.
  g_hMainWindow = gui::IsStarted() ? gui::CreateWindow("", x, y, w, h, windowFlags, &error) : nullptr;
  if (g_hMainWindow == nullptr) {
    g_RunnerLog->Output("Failed to create mainwindow\n");
    if (error != nullptr) g_RunnerLog->Output("%s\n", error);
    // g_hMainWindow stays null here, which the functions further down test for. The sizes and
    // style in g_MainWindow have been filled in all the same.
    return;
  }
  g_Runner.windowDestroyed = false;
  // The display name comes first, then the game name, then an empty title.
  const char* caption = g_GeneralInfo.displayName != nullptr ? g_GeneralInfo.displayName : g_GeneralInfo.gameName;
  gui::SetTitle(g_hMainWindow, caption != nullptr ? caption : "");
  SetIconFromGameFolder();
  // The cursor shows only if both the game data and the options ask for it. The value is kept
  // because WM_SETCURSOR applies it again.
  g_MainWindow.cursorShown = (flags & kInfoShowCursor) != 0 && g_Options.flags[kOptionShowCursor];
  gui::SetCursorVisible(g_MainWindow.cursorShown);
  DirectInputLoad();
}

namespace {

// The left or right code of Control (17) and Alt (18) after the generic one.
int32_t SideKey(int32_t key, int64_t lParam) {
  const bool right = (lParam & gui::KEY_EXTENDED) != 0;
  if (key == 17) return right ? 163 : 162;
  if (key == 18) return right ? 165 : 164;
  return 0;
}

// Control and Alt are reported twice, first by the generic code and then by the side's: the right
// Alt key gives 18 and then 165. Both go up again on release, so neither code stays held.
void KeyMessage(bool down, int32_t key, int64_t lParam) {
  const bool repeat = (lParam & gui::KEY_REPEAT) != 0;
  const int32_t side = SideKey(key, lParam);
  if (down) {
    Win32_OnKeyDown(key, repeat);
    if (side != 0) Win32_OnKeyDown(side, repeat);
  } else {
    Win32_OnKeyUp(key);
    if (side != 0) Win32_OnKeyUp(side);
  }
}

int32_t ButtonOf(uint32_t message) {
  switch (message) {
    case gui::WM_LBUTTONDOWN: case gui::WM_LBUTTONUP: case gui::WM_NCLBUTTONUP: return 1;
    case gui::WM_RBUTTONDOWN: case gui::WM_RBUTTONUP: case gui::WM_NCRBUTTONUP: return 2;
    // The middle button's messages have no case of their own and end up here.
    default: return 3;
  }
}

// Only records the size; Run_Frame does the resizing. Each call restarts the countdown, so the
// device reset waits until the size has stopped changing for the whole count.
void SetPendingSize(int32_t w, int32_t h) {
  g_MainWindow.pendingWidth = w;
  g_MainWindow.pendingHeight = h;
  g_MainWindow.sizeChanged = true;
  g_DisplayResetCountdown = kDisplayResetFrames;
}

}  // namespace

int64_t Win32_OnKeyDown(int32_t key, bool repeat) {
  IO_KeyDown(key, repeat);
  return 0;
}

int64_t Win32_OnKeyUp(int32_t key) {
  IO_KeyUp(key);
  return 0;
}

int64_t Win32_OnMouseDown(gui::Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  (void)window;
  (void)wParam;
  // The capture starts with the first button held and lasts until the last is released. Left down,
  // right down, left up, right up counts 1, 2, 1, 0, so a drag with two buttons keeps the mouse
  // throughout.
  if (++g_MainWindow.captureCount == 1) gui::SetMouseCapture(true);
  IO_MouseDown(ButtonOf(message), gui::PointX(lParam), gui::PointY(lParam));
  return 0;
}

int64_t Win32_OnMouseUp(uint32_t message, uint64_t wParam, int64_t lParam) {
  (void)wParam;
  if (--g_MainWindow.captureCount < 1) {
    // A release with no matching press would leave the count at -1, and the next press would then
    // reach 0 instead of 1 and miss the capture.
    g_MainWindow.captureCount = 0;
    gui::SetMouseCapture(false);
  }
  IO_MouseUp(ButtonOf(message), gui::PointX(lParam), gui::PointY(lParam));
  return 0;
}

int64_t Win32_OnMouseWheel(int32_t delta, int64_t lParam) {
  bool handled = false;
  const int32_t x = gui::PointX(lParam), y = gui::PointY(lParam);
  if (delta > 0) IO_OnWheelUp(x, y, &handled);
  if (delta < 0) IO_OnWheelDown(x, y, &handled);
  // 0 means the input layer took the wheel step; a delta of 0 calls neither handler and returns 1.
  return handled ? 0 : 1;
}

int64_t Win32_WindowProc(gui::Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case gui::WM_DESTROY:
      gui::PostMessage(window, gui::WM_QUIT, 0, 0);
      return 0;
    case gui::WM_SIZE:
      // Sizes that arrive during a drag are passed over, since WM_EXITSIZEMOVE records the final
      // one. Full-screen windows and other size kinds, such as minimising, are ignored as well.
      if (!g_MainWindow.sizing && !g_MainWindow.fullScreen &&
          (wParam == gui::SIZE_MAXIMIZED || wParam == gui::SIZE_RESTORED)) {
        // Swallows a single size message and clears itself, so the one after it counts again.
        if (g_MainWindow.skipNextSize) {
          g_MainWindow.skipNextSize = false;
        } else {
          int32_t w = gui::PointX(lParam) & 0xFFFF, h = gui::PointY(lParam) & 0xFFFF;
          // If either side is 0 both become -1, so a size of 800x0 is stored as -1, -1.
          if (w == 0 || h == 0) w = h = -1;
          SetPendingSize(w, h);
        }
      }
      return 0;
    case gui::WM_ACTIVATE:
      // A low word of 0 means the window is being deactivated; the pause is requested only when
      // lParam names no other window.
      if ((wParam & 0xFFFF) == 0 && lParam == 0) Tavrin_RequestPauseEvent();
      return 0;
    case gui::WM_SETFOCUS:
      g_MainWindow.focus = true;
      return 0;
    case gui::WM_KILLFOCUS:
      g_MainWindow.focus = false;
      return 0;
    case gui::WM_CLOSE:
      gui::PostMessage(window, gui::WM_QUIT, 0, 0);
      return 0;
    case gui::WM_ACTIVATEAPP:
      // Input is cleared on gaining and on losing activation, as a key released while another
      // program is active sends no key-up here.
      IO_Clear();
      g_MainWindow.focus = wParam != 0;
      return 0;
    case gui::WM_SETCURSOR:
      gui::SetCursorVisible(g_MainWindow.cursorShown);
      return 1;
    case gui::WM_NCACTIVATE:
      // Can only set the focus flag; clearing it is left to WM_KILLFOCUS and WM_ACTIVATEAPP.
      if (wParam != 0 && !g_MainWindow.focus) g_MainWindow.focus = true;
      return 0;
    case gui::WM_KEYDOWN:
    case gui::WM_SYSKEYDOWN: {
      const int32_t key = static_cast<int32_t>(wParam);
      // 115 is F4, which arrives as a system key while Alt is held. F4 alone goes on to KeyMessage
      // like other keys.
      if (key == 115 && message == gui::WM_SYSKEYDOWN) {
        // A game started by another one with a game to return to ends, so
        // that the returning game runs next.
        if (g_RunnerOptions.exitGame != nullptr) {
          Command_GameEnd();
          Win32_OnKeyDown(115, (lParam & gui::KEY_REPEAT) != 0);
        } else {
          // Alt+F4 closes the window.
          gui::PostMessage(window, gui::WM_CLOSE, 0, 0);
        }
        return 0;
      }
      KeyMessage(true, key, lParam);
      return 0;
    }
    case gui::WM_KEYUP:
    case gui::WM_SYSKEYUP:
      KeyMessage(false, static_cast<int32_t>(wParam), lParam);
      return 0;
    case gui::WM_CHAR:
      IO_CharInput(static_cast<uint32_t>(wParam));
      return 0;
    case gui::WM_SYSCOMMAND:
      // 13 is the Enter key, so this is Alt+Enter, and it switches full screen only when the
      // option allows it.
      if (wParam == gui::SC_KEYMENU && lParam == 13 && g_Options.flags[kOptionAltEnterFullScreen]) {
        Window_SetFullscreen(!Window_GetFullscreen());
      }
      return 0;
    case gui::WM_MOUSEMOVE:
      IO_MouseMove(gui::PointX(lParam), gui::PointY(lParam));
      return 0;
    case gui::WM_LBUTTONDOWN:
    case gui::WM_RBUTTONDOWN:
    case gui::WM_MBUTTONDOWN:
      return Win32_OnMouseDown(window, message, wParam, lParam);
    case gui::WM_LBUTTONUP:
    case gui::WM_RBUTTONUP:
    case gui::WM_MBUTTONUP:
    case gui::WM_NCLBUTTONUP:
    case gui::WM_NCRBUTTONUP:
    case gui::WM_NCMBUTTONUP:
      return Win32_OnMouseUp(message, wParam, lParam);
    case gui::WM_MOUSEWHEEL:
      // The wheel delta is the signed high word: 0xFF88 becomes -120, a step down. Without the
      // 16-bit cast it would read as a large step up.
      return Win32_OnMouseWheel(static_cast<int16_t>((wParam >> 16) & 0xFFFF), lParam);
    case gui::WM_SIZING:
      g_MainWindow.sizing = true;
      return 0;
    case gui::WM_DEVICECHANGE:
      Gamepad_RescanDevices();
      return 0;
    case gui::WM_EXITSIZEMOVE:
      // A plain move of the window sends no WM_SIZING, so it leaves the flag unset and causes no
      // resize or device reset.
      if (g_MainWindow.sizing) {
        g_MainWindow.sizing = false;
        int32_t w = 0, h = 0;
        gui::GetClientSize(window, &w, &h);
        // Raised to at least 1, unlike the WM_SIZE path, which marks an empty size with -1.
        SetPendingSize(w < 1 ? 1 : w, h < 1 ? 1 : h);
      }
      return 0;
    default:
      return 0;
  }
}

void Win32_ProcessMessages() {
  // Calls from other threads return at once and leave the queue untouched.
  if (!Thread_IsMainThread()) return;
  // A quit signal ends the loop as the quit message does, at every pump
  // until the pass is over (start-up may set the running flag again).
  if (QuitSignal_Requested()) {
    g_Runner.running = false;
    g_Runner.quitMessage = true;
    return;
  }
  gui::Message m;
  while (gui::PeekMessage(&m)) {
    if (m.message == gui::WM_QUIT) {
      g_Runner.running = false;
      g_Runner.quitMessage = true;
      // Messages behind the quit stay in the queue undelivered.
      return;
    }
    Win32_WindowProc(m.window, m.message, m.wParam, m.lParam);
  }
}

void Win32_BringWindowToFront() {
  if (g_hMainWindow == nullptr) return;
  gui::Show(g_hMainWindow);
  gui::Raise(g_hMainWindow);
}

void Win32_DestroyWindow(gui::Window* window) { gui::DestroyWindow(window); }

// Does not stop the loop itself; the running flag falls when Win32_ProcessMessages reads the
// message.
void Win32_PostQuit() {
  // Without a window there is no queue of this pass to end.
  if (g_hMainWindow != nullptr) gui::PostMessage(g_hMainWindow, gui::WM_QUIT, 0, 0);
}
