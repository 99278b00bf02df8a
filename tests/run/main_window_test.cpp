// The main window's fitting and style, the window procedure's translation
// of SDL events, and the pump's rules (SDL's dummy video driver).
#include <SDL2/SDL.h>

#include <algorithm>
#include <thread>

#include "core/threads.h"
#include "core/value.h"
#include "run/command_line.h"
#include "run/io_main.h"
#include "run/room_run.h"
#include "run/run_fixtures.h"
#include "support/fake_renderer.h"

namespace {

class Pump : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    IO_Init();
    IO_UpdateFromWindows();  // the first commit starts from the committed state
  }
  void TearDown() override {
    IO_End();
    WindowTest::TearDown();
  }
  // The keys the pumped messages left in the input state, committed: "p65"
  // pressed, "d65" down, "r65" released.
  static std::vector<std::string> Keys() {
    IO_UpdateFromWindows();
    std::vector<std::string> keys;
    for (int32_t k = 1; k < 256; ++k) {
      if (IO_KeyWasPressed(k)) keys.push_back("p" + std::to_string(k));
      if (IO_KeyIsDown(k)) keys.push_back("d" + std::to_string(k));
      if (IO_KeyWasReleased(k)) keys.push_back("r" + std::to_string(k));
    }
    return keys;
  }
  static void PushKey(SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
  }
};

TEST_F(Pump, KeysArriveWithTheirSideCodes) {
  PushKey(SDLK_RCTRL, true);
  PushKey(SDLK_LALT, true);
  PushKey(SDLK_a, true, true);
  PushKey(SDLK_RCTRL, false);
  Win32_ProcessMessages();
  // The right Control goes down and up as 17 and 163, the left Alt as 18
  // and 164; a repeated key is down without a press. Control, held while
  // the others went down, keeps its release for the next commit.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"p17", "d17", "p18", "d18", "d65", "p163", "d163", "p164", "d164"}));
  const std::vector<std::string> next = Keys();
  for (const char* key : {"r17", "r163", "d18", "d164"})
    EXPECT_NE(std::find(next.begin(), next.end(), key), next.end()) << key;
  EXPECT_EQ(std::find(next.begin(), next.end(), "d17"), next.end());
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
  EXPECT_TRUE(Keys().empty()) << "messages after the quit wait";
  Win32_ProcessMessages();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"p66", "d66"}));
}

TEST_F(Pump, OnlyTheMainThreadPumps) {
  PushKey(SDLK_c, true);
  std::thread other([] { Win32_ProcessMessages(); });
  other.join();
  EXPECT_TRUE(Keys().empty());
  EXPECT_EQ(gui::PendingMessages(), 1);
  Win32_ProcessMessages();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"p67", "d67"}));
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

// Alt+F4 closes the window, unless this game was started by another one
// with a game to return to: then it ends the game, so that the other runs
// next, and F4 goes down. Alt+Enter switches full screen when the options
// allow it.
TEST_F(Pump, AltF4AndAltEnter) {
  Win32_WindowProc(g_hMainWindow, gui::WM_SYSKEYDOWN, 115, 0);
  EXPECT_EQ(gui::PendingMessages(), 1) << "the close message";
  EXPECT_EQ(Run_RoomRequest, ROOM_REQUEST_NONE);
  Win32_ProcessMessages();
  EXPECT_FALSE(g_Runner.running) << "the window closed";
  g_Runner.running = true;

  g_RunnerOptions.exitGame = String_Duplicate("first.win");
  Win32_WindowProc(g_hMainWindow, gui::WM_SYSKEYDOWN, 115, 0);
  EXPECT_EQ(gui::PendingMessages(), 0);
  EXPECT_EQ(Run_RoomRequest, ROOM_REQUEST_END_GAME);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"p115", "d115"}));
  VD_FREE(g_RunnerOptions.exitGame);
  g_RunnerOptions.exitGame = nullptr;

  FakeRenderer renderer;
  const bool allowed = g_Options.flags[kOptionAltEnterFullScreen];
  for (const bool allow : {false, true}) {
    g_Options.flags[kOptionAltEnterFullScreen] = allow;
    Win32_WindowProc(g_hMainWindow, gui::WM_SYSCOMMAND, gui::SC_KEYMENU, 13);
  }
  g_Options.flags[kOptionAltEnterFullScreen] = allowed;
  ASSERT_EQ(renderer.calls.size(), 1u) << "only when allowed";
  EXPECT_EQ(renderer.calls[0].name, "Window_SetFullscreen");
  EXPECT_EQ(renderer.calls[0].args, std::vector<double>{1.0}) << "the window goes full screen";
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
