// The main window: its creation (fitted to the screen and centred, style
// from the general information's flags), its window procedure and the
// message pump.
//
// The window procedure does no game work: input goes to the pending input
// state (run/io_main.h), size changes become a pending resize
// and a display reset ten frames later, closing becomes a quit message.
// Main thread only; the pump returns at once on any other thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/platform_services.h"
#include "platform/window.h"

extern gui::Window* g_hMainWindow;
// Whether the main window is made for an OpenGL context, as the GL device
// needs (true). Tests whose device draws nothing make it without one, so
// that no GL library is loaded for their runs.
extern bool g_MainWindowOpenGL;

struct SMainWindowState {
  uint32_t style = 0;           // 0x80000000 pop-up, 0xCF0000 sizeable, 0xCA0000 fixed
  int32_t captureCount = 0;     // buttons held
  bool focus = false;
  bool sizing = false;
  bool skipNextSize = true;     // the first size message of the process is ignored
  bool fullScreen = false;
  bool cursorShown = true;
  int32_t windowWidth = 0, windowHeight = 0;  // with the frame
  int32_t clientWidth = 0, clientHeight = 0;
  // The pending window size for the display code and its flag.
  int32_t pendingWidth = -1, pendingHeight = -1;
  bool sizeChanged = false;
  // The limits of window_set_min_width and its kin (0: none).
  int32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
};
extern SMainWindowState g_MainWindow;

constexpr uint32_t WINDOW_STYLE_POPUP = 0x80000000u;
constexpr uint32_t WINDOW_STYLE_SIZEABLE = 0xCF0000u;
constexpr uint32_t WINDOW_STYLE_FIXED = 0xCA0000u;

// What the window procedure asks of the layers above the game loop: a pause
// event for the next step when the window lost the focus to another program
// (the built-ins' platform library), and the renderer's full-screen switch
// for Alt+Enter (render/window_views.h).
void Tavrin_RequestPauseEvent();
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();

// The fitted client size of a w x h window on a screen of W x H: wider than
// the screen, the width becomes W (the height scaled with the aspect flag);
// unless borderless, taller than the usable height (H minus the two frame
// heights and the caption), the height becomes it (the width scaled with
// the aspect flag).
void Window_FitSize(int32_t w, int32_t h, int32_t screenW, int32_t screenH, int32_t frameHeight,
                    int32_t captionHeight, bool keepAspect, bool borderless, int32_t* outW, int32_t* outH);
// The style of the general information's flags.
uint32_t Window_StyleForFlags(uint32_t infoFlags);

// Creates the main window with the client size w x h, hidden until the
// first present or message box shows it. Logs its failures and leaves
// g_hMainWindow null.
void Win32_CreateMainWindow(int32_t width, int32_t height);
int64_t Win32_WindowProc(gui::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
// Win32_ProcessMessages is declared in core/platform_services.h.
void Win32_BringWindowToFront();
void Win32_DestroyWindow(gui::Window* window);
// Posts the quit message to the main window.
void Win32_PostQuit();

int64_t Win32_OnKeyDown(int32_t key, bool repeat);
int64_t Win32_OnKeyUp(int32_t key);
int64_t Win32_OnMouseDown(gui::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
int64_t Win32_OnMouseUp(uint32_t message, uint64_t wParam, int64_t lParam);
int64_t Win32_OnMouseWheel(int32_t delta, int64_t lParam);

// Starts the video layer: "-headless" (or no display) takes SDL's offscreen
// driver; says so on the runner log. False when no driver starts, with the
// reason (the video driver's own) in *why.
bool Runner_StartVideo(bool headless, std::string* why);
