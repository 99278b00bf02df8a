// The clipboard and the raw handles of the window layer (SDL's dummy video
// driver, whose clipboard is SDL's own).
#include "platform/window.h"

#include <gtest/gtest.h>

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

}  // namespace
