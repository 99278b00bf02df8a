// The pads' start begun ahead on a thread of its own: the first Init takes
// it as its own start, and one that no Init took is undone at its end.
#include "platform/pad.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t kPadLayers = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

TEST(PadStartAhead, InitTakesTheStartAsItsOwn) {
  pad::StartAhead();
  const char* error = nullptr;
  ASSERT_TRUE(pad::Init(&error)) << error;
  EXPECT_TRUE(pad::IsStarted());
  // Taken: the end of the start ahead leaves the layers running.
  pad::EndStartAhead();
  EXPECT_TRUE(pad::IsStarted());
  // The start ahead and the Init that took it count once.
  pad::Quit();
  EXPECT_FALSE(pad::IsStarted());
  EXPECT_EQ(SDL_WasInit(kPadLayers), 0u);
}

TEST(PadStartAhead, AStartNoInitTookIsUndone) {
  pad::StartAhead();
  pad::EndStartAhead();
  EXPECT_FALSE(pad::IsStarted());
  EXPECT_EQ(SDL_WasInit(kPadLayers), 0u);
  // A later Init starts the layers itself.
  const char* error = nullptr;
  ASSERT_TRUE(pad::Init(&error)) << error;
  EXPECT_TRUE(pad::IsStarted());
  pad::Quit();
  EXPECT_EQ(SDL_WasInit(kPadLayers), 0u);
}

TEST(PadStartAhead, NothingStartsAheadOfLayersAlreadyRunning) {
  const char* error = nullptr;
  ASSERT_TRUE(pad::Init(&error)) << error;
  pad::StartAhead();
  // Counted as a second start, which needs a second Quit.
  ASSERT_TRUE(pad::Init(&error)) << error;
  pad::EndStartAhead();
  pad::Quit();
  EXPECT_TRUE(pad::IsStarted());
  pad::Quit();
  EXPECT_FALSE(pad::IsStarted());
}

}  // namespace
