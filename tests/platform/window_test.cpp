// The clipboard, the raw handles and the size messages of the window layer
// (SDL's dummy and offscreen video drivers; the clipboard is SDL's own).
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(WindowClipboard, TextRoundTripsAndEmptyLeavesNone) {
  EXPECT_FALSE(gui::SetClipboardText("before start"));
  EXPECT_EQ(gui::GetClipboardText(), "");
  const char* error = nullptr;
  ASSERT_TRUE(gui::Init("dummy", &error)) << error;
  EXPECT_TRUE(gui::SetClipboardText("h\xC3\xA9llo \xE2\x82\xAC"));
  EXPECT_TRUE(gui::ClipboardHasText());
  EXPECT_EQ(gui::GetClipboardText(), "h\xC3\xA9llo \xE2\x82\xAC");
  EXPECT_TRUE(gui::SetClipboardText(""));
  EXPECT_FALSE(gui::ClipboardHasText());
  EXPECT_EQ(gui::GetClipboardText(), "");
  gui::Quit();
}

TEST(WindowDriver, TheOffScreenDriversShowNoWindow) {
  EXPECT_FALSE(gui::DriverShowsWindows());
  for (const char* driver : {"dummy", "offscreen"}) {
    const char* error = nullptr;
    ASSERT_TRUE(gui::Init(driver, &error)) << error;
    EXPECT_STREQ(gui::VideoDriver(), driver);
    EXPECT_FALSE(gui::DriverShowsWindows()) << driver;
    gui::Quit();
  }
}

TEST(WindowHandles, AWindowWithoutAContextHasOnlyItsHandle) {
  EXPECT_EQ(gui::NativeWindowHandle(nullptr), nullptr);
  EXPECT_EQ(gui::NativeGLContext(nullptr), nullptr);
  const char* error = nullptr;
  ASSERT_TRUE(gui::Init("dummy", &error)) << error;
  gui::Window* window = gui::CreateWindow("t", 0, 0, 32, 32, gui::WINDOW_HIDDEN, &error);
  ASSERT_NE(window, nullptr) << error;
  EXPECT_NE(gui::NativeWindowHandle(window), nullptr);
  EXPECT_EQ(gui::NativeGLContext(window), nullptr);
  gui::DestroyWindow(window);
  gui::Quit();
}

// The graphics layer looks the GL entry points up again only for a context
// with a new serial: every context made has one of its own, also after the
// video layer started again.
TEST(WindowContexts, EachContextMadeHasASerialOfItsOwn) {
  EXPECT_EQ(gui::GLContextSerial(nullptr), 0u);
  std::vector<uint64_t> serials;
  for (int start = 0; start < 2; ++start) {
    const char* error = nullptr;
    ASSERT_TRUE(gui::Init("offscreen", &error)) << error;
    gui::Window* window = gui::CreateWindow("t", 0, 0, 32, 32, gui::WINDOW_OPENGL | gui::WINDOW_HIDDEN, &error);
    ASSERT_NE(window, nullptr) << error;
    EXPECT_EQ(gui::GLContextSerial(window), 0u) << "no context yet";
    ASSERT_TRUE(gui::CreateGLContext(window, &error)) << error;
    const uint64_t serial = gui::GLContextSerial(window);
    ASSERT_TRUE(gui::CreateGLContext(window, &error));
    EXPECT_EQ(gui::GLContextSerial(window), serial) << "the window keeps its context";
    serials.push_back(serial);
    gui::DestroyWindow(window);
    gui::Quit();
  }
  EXPECT_NE(serials[0], 0u);
  EXPECT_NE(serials[1], serials[0]);
}

// The size messages waiting, as "WxH" each.
std::string SizeMessages() {
  std::string sizes;
  gui::Message m;
  while (gui::PeekMessage(&m)) {
    if (m.message == gui::WM_SIZE)
      sizes += std::to_string(gui::PointX(m.lParam)) + "x" + std::to_string(gui::PointY(m.lParam)) + " ";
  }
  return sizes;
}

// A size the program gives the window comes back from the video layer only
// at the next look at the queue; it is not reported as a new size. A change
// made from outside is, even to a size the program set before.
TEST(WindowSize, OnlyChangesFromOutsideTheProgramAreReported) {
  const char* error = nullptr;
  ASSERT_TRUE(gui::Init("offscreen", &error)) << error;
  gui::Window* window = gui::CreateWindow("t", 0, 0, 64, 48, 0, &error);
  ASSERT_NE(window, nullptr) << error;
  auto* sdl = static_cast<SDL_Window*>(gui::NativeWindowHandle(window));
  SizeMessages();
  gui::SetClientSize(window, 100, 80);
  gui::SetClientRect(window, 5, 5, 120, 90);
  EXPECT_EQ(SizeMessages(), "");
  SDL_SetWindowSize(sdl, 200, 150);
  EXPECT_EQ(SizeMessages(), "200x150 ");
  SDL_SetWindowSize(sdl, 120, 90);
  EXPECT_EQ(SizeMessages(), "120x90 ");
  gui::SetClientSize(window, 64, 48);
  SDL_SetWindowSize(sdl, 70, 50);
  EXPECT_EQ(SizeMessages(), "70x50 ") << "a change from outside before the queue is read wins";
  gui::DestroyWindow(window);
  gui::Quit();
}

// A key is down by the state of its scancode: Shift, Control and Alt (16,
// 17, 18) by either of theirs, the left and right ones by their own, other
// keys by their own; a key stays up while only other keys are down. The
// scancodes sit at every place of the eight-byte words the state is read
// in. (The state is SDL's own array, written here as key events would.)
TEST(WindowKeys, AKeyIsDownByTheStateOfItsOwnScancode) {
  const char* error = nullptr;
  ASSERT_TRUE(gui::Init("dummy", &error)) << error;
  int count = 0;
  auto* state = const_cast<Uint8*>(SDL_GetKeyboardState(&count));
  ASSERT_NE(state, nullptr);
  ASSERT_GT(count, SDL_SCANCODE_RGUI);
  struct Case {
    std::vector<SDL_Scancode> held;
    std::set<uint32_t> down;
  };
  const Case cases[] = {
      {{}, {}},
      {{SDL_SCANCODE_LSHIFT}, {16, 0xA0}},
      {{SDL_SCANCODE_RSHIFT}, {16, 0xA1}},
      {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_RALT}, {17, 18, 0xA2, 0xA5}},
      {{SDL_SCANCODE_A, SDL_SCANCODE_RCTRL, SDL_SCANCODE_RGUI}, {'A', 17, 0xA3, 0x5C}},
      {{SDL_SCANCODE_B, SDL_SCANCODE_F1, SDL_SCANCODE_LEFT, SDL_SCANCODE_SPACE}, {'B', 0x70, 0x25, 0x20}},
      {{SDL_SCANCODE_LALT, SDL_SCANCODE_Z, SDL_SCANCODE_KP_9}, {18, 0xA4, 'Z', 0x69}},
  };
  const uint32_t asked[] = {16, 17, 18, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 'A', 'B', 'Z', 0x20, 0x25, 0x5C, 0x69, 0x70};
  for (const Case& c : cases) {
    std::memset(state, 0, static_cast<size_t>(count));
    for (SDL_Scancode code : c.held) state[code] = 1;
    for (uint32_t code : asked) EXPECT_EQ(gui::KeyIsDown(code), c.down.count(code) == 1) << code << " of case " << &c - cases;
  }
  std::memset(state, 0, static_cast<size_t>(count));
  gui::Quit();
}

}  // namespace
