// The main window's fitting and style, the window procedure's translation
// of SDL events, and the pump's rules (SDL's dummy video driver).
#include <SDL2/SDL.h>

#include <thread>

#include "core/threads.h"
#include "run/run_fixtures.h"

namespace {

class Pump : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    s_keys.clear();
    g_WindowInputHooks.IO_KeyDown = [](int32_t key, bool repeat) { s_keys.push_back(repeat ? -key : key); };
    g_WindowInputHooks.IO_KeyUp = [](int32_t key) { s_keys.push_back(1000 + key); };
  }
  static void PushKey(SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
  }
  static inline std::vector<int32_t> s_keys;
};

TEST_F(Pump, KeysArriveWithTheirSideCodes) {
  PushKey(SDLK_RCTRL, true);
  PushKey(SDLK_LALT, true);
  PushKey(SDLK_a, true, true);
  PushKey(SDLK_RCTRL, false);
  Win32_ProcessMessages();
  EXPECT_EQ(s_keys, (std::vector<int32_t>{17, 163, 18, 164, -'A', 1017, 1163}));
}

TEST_F(Pump, QuitStopsThePumpAndLeavesLaterMessagesQueued) {
  gui::PostMessage(g_hMainWindow, gui::WM_CLOSE, 0, 0);
  Win32_ProcessMessages();
  EXPECT_FALSE(g_Runner.running) << "closing the window quits";
  g_Runner.running = true;
  Win32_PostQuit();
  PushKey(SDLK_b, true);
  Win32_ProcessMessages();
  EXPECT_FALSE(g_Runner.running);
  EXPECT_TRUE(g_Runner.quitMessage);
  EXPECT_TRUE(s_keys.empty()) << "messages after the quit wait";
  Win32_ProcessMessages();
  EXPECT_EQ(s_keys, std::vector<int32_t>{'B'});
}

TEST_F(Pump, OnlyTheMainThreadPumps) {
  PushKey(SDLK_c, true);
  std::thread other([] { Win32_ProcessMessages(); });
  other.join();
  EXPECT_TRUE(s_keys.empty());
  EXPECT_EQ(gui::PendingMessages(), 1);
  Win32_ProcessMessages();
  EXPECT_EQ(s_keys, std::vector<int32_t>{'C'});
}

TEST_F(Pump, SizeMessagesAndMouseCapture) {
  g_MainWindow.skipNextSize = true;
  g_DisplayResetCountdown = 0;
  Win32_WindowProc(g_hMainWindow, gui::WM_SIZE, gui::SIZE_MAXIMIZED, gui::PackPoint(800, 600));
  EXPECT_EQ(g_DisplayResetCountdown, 0) << "the first size message is ignored";
  Win32_WindowProc(g_hMainWindow, gui::WM_SIZE, gui::SIZE_RESTORED, gui::PackPoint(800, 600));
  EXPECT_EQ(g_DisplayResetCountdown, 10);
  EXPECT_EQ(g_MainWindow.pendingWidth, 800);
  Win32_WindowProc(g_hMainWindow, gui::WM_SIZE, gui::SIZE_RESTORED, gui::PackPoint(0, 600));
  EXPECT_EQ(g_MainWindow.pendingWidth, -1);

  Win32_WindowProc(g_hMainWindow, gui::WM_LBUTTONDOWN, 0, gui::PackPoint(-3, 4));
  Win32_WindowProc(g_hMainWindow, gui::WM_RBUTTONDOWN, 0, 0);
  Win32_WindowProc(g_hMainWindow, gui::WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(g_MainWindow.captureCount, 1) << "one button still held keeps the capture";
  Win32_WindowProc(g_hMainWindow, gui::WM_RBUTTONUP, 0, 0);
  Win32_WindowProc(g_hMainWindow, gui::WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(g_MainWindow.captureCount, 0);
  EXPECT_EQ(Win32_OnMouseWheel(0, 0), 1) << "a zero delta is not handled";
}

TEST(MainWindow, FittingAndStyles) {
  struct Case {
    int32_t w, h;
    bool aspect, borderless;
    int32_t outW, outH;
  };
  // Screen 1000 x 800, frame 4, caption 30: usable height 762.
  for (const Case& c : {Case{640, 480, false, false, 640, 480}, Case{2000, 500, true, false, 1000, 250},
                        Case{2000, 500, false, false, 1000, 500}, Case{800, 1524, true, false, 400, 762},
                        Case{800, 1524, false, true, 800, 1524}}) {
    int32_t w = 0, h = 0;
    Window_FitSize(c.w, c.h, 1000, 800, 4, 30, c.aspect, c.borderless, &w, &h);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
  }
  EXPECT_EQ(Window_StyleForFlags(0x4000 | 0x40), WINDOW_STYLE_POPUP);
  EXPECT_EQ(Window_StyleForFlags(0x40), WINDOW_STYLE_SIZEABLE);
  EXPECT_EQ(Window_StyleForFlags(0), WINDOW_STYLE_FIXED);
}

}  // namespace
