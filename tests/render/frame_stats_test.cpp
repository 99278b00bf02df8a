// Frame statistics and the debug overlay: rates from a fake clock, the
// sample limit, the gestures and toggles by synthetic clicks, the debug
// font's tab stops, and the frame-rate line read back as pixels.
#include <string>

#include "core/timing.h"
#include "render/render_fixtures.h"
#include "run/io_main.h"
#include "support/console_capture.h"

namespace {

int64_t s_clock = 0;
int64_t FakeClock() { return s_clock; }

class FrameStatsTest : public RenderStateTest {
 protected:
  void SetUp() override {
    RenderStateTest::SetUp();
    previousClock = g_pfnTimingCounter;
    g_pfnTimingCounter = &FakeClock;
    s_clock = 1000;
    g_Display.windowedWidth = g_Display.backBufferWidth = 640;
    g_Display.windowedHeight = g_Display.backBufferHeight = 480;
    g_RunnerOptions.debugOverlayFlags = 0;
    IO_Clear();
    IO_UpdateFromWindows();  // the first commit takes the committed state as pending
  }
  void TearDown() override {
    g_pfnTimingCounter = previousClock;
    g_RunnerOptions.debugOverlayFlags = 0;
    g_RenderState.frameCounter = 0;
    IO_Clear();
    RenderStateTest::TearDown();
  }
  // One frame of `micros` microseconds after a wait of `wait`.
  void Frame(int64_t micros, int64_t wait) {
    g_ViewState.frameWaitTime = wait;
    Timing_ResetFrame();
    s_clock += micros;
    DebugOverlay_EndFrame();
  }
  // A release of the left button at the window position.
  void Click(int32_t x, int32_t y) {
    IO_Clear();
    IO_MouseMove(x, y);
    IO_MouseUp(1, x, y);
    IO_UpdateFromWindows();
    DebugOverlay_HandleInput();
  }
  // A click in the middle of a cell of the 10 x 10 grid of the window.
  void ClickCell(uint32_t entry) { Click(static_cast<int32_t>(entry & 0xFF) * 64 + 32, ((entry >> 8) & 0xFF) * 48 + 24); }
  uint32_t Flags() const { return g_RunnerOptions.debugOverlayFlags; }

  int64_t (*previousClock)() = nullptr;
};

TEST_F(FrameStatsTest, RatesCountTheFrameWaitAndTheFiguresStartAfterFrameOneHundred) {
  // The lines the statistics print on the debug console.
  auto printed = [] {
    test_support::LineConsole console;
    tagIConsole* previous = g_DebugConsole;
    g_DebugConsole = &console;
    FrameStats_Print();
    g_DebugConsole = previous;
    return console.lines;
  };
  g_RenderState.frameCounter = 100;
  Frame(10000, 6667);  // the 101st frame: rates, but no figures yet
  EXPECT_TRUE(printed().empty()) << "no figures: no block of the first values";
  EXPECT_EQ(g_FrameStats.fps, 59);
  EXPECT_FLOAT_EQ(g_FrameStats.fpsReal, 100.0f);
  EXPECT_EQ(g_FrameStats.minFps, 2147483647);
  EXPECT_EQ(g_FrameStats.maxFps, -2147483647 - 1);
  EXPECT_EQ(g_FrameStats.avgFps, 30);
  Frame(10000, 6667);  // 59
  Frame(25000, 0);     // 40
  EXPECT_EQ(g_FrameStats.minFps, 40);
  EXPECT_EQ(g_FrameStats.maxFps, 59);
  EXPECT_EQ(g_FrameStats.avgFps, 42) << "(30 + 59) / 2 = 44, then (44 + 40) / 2";
  EXPECT_EQ(g_RenderState.frameCounter, 103u);
  Frame(0, 0);  // no time at all still gives finite rates
  EXPECT_EQ(g_FrameStats.fps, 1000000);

  const std::string dashes(63, '-');
  EXPECT_EQ(printed(), (std::vector<std::string>{dashes + "\n", "minFPS, maxFPS, avgFPS\n", "40, 1000000, 500021\n",
                                                     dashes + "\n"}));
}

TEST_F(FrameStatsTest, SamplesBeyondTheLimitAreDropped) {
  Timing_ResetFrame();
  for (int32_t i = 0; i < 1100; ++i) Timing_BeginSample(0xFF00FF00u, "Step");
  EXPECT_EQ(g_FrameStats.sampleCount, kTimingSampleCount);
  EXPECT_EQ(g_FrameStats.openDepth, kTimingSampleCount);
  s_clock += 50;
  Timing_EndSample();
  EXPECT_EQ(g_FrameStats.samples[kTimingSampleCount - 1].end, s_clock) << "an end closes the last kept sample";
  while (g_FrameStats.openDepth > 0) Timing_EndSample();
  Timing_EndSample();  // nothing open: nothing happens
  EXPECT_STREQ(g_FrameStats.samples[0].name, "Total");
  EXPECT_EQ(g_FrameStats.samples[0].colour, 0xFF000080u);
}

TEST_F(FrameStatsTest, GesturesShowThePanelAndUnlockItsToggles) {
  for (int32_t i = 0; i < kGestureShowLength - 1; ++i) ClickCell(kGestureShow[i]);
  EXPECT_EQ(Flags() & DEBUG_OVERLAY_PANEL, 0u);
  ClickCell(kGestureShow[kGestureShowLength - 1]);
  EXPECT_EQ(Flags(), uint32_t{DEBUG_OVERLAY_PANEL});

  // Toggles are locked: a click on the FPS line does nothing.
  Click(40, 18);
  EXPECT_EQ(Flags() & DEBUG_OVERLAY_FPS, 0u);
  g_FrameStats.gestureProgress = 0;
  for (int32_t i = 0; i < kGestureUnlockLength; ++i) ClickCell(kGestureUnlock[i]);
  EXPECT_EQ(Flags(), uint32_t{DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED});
  Click(40, 18);
  EXPECT_EQ(Flags() & DEBUG_OVERLAY_FPS, uint32_t{DEBUG_OVERLAY_FPS});
  Click(40, 38);
  EXPECT_EQ(Flags() & DEBUG_OVERLAY_AUDIO, uint32_t{DEBUG_OVERLAY_AUDIO});
  Click(40, 18);
  EXPECT_EQ(Flags() & DEBUG_OVERLAY_FPS, 0u);

  // CLOSE hides the panel, locks the toggles again, and is the unlock
  // gesture's first step.
  g_FrameStats.gestureProgress = 0;
  Click(600, 88);
  EXPECT_EQ(Flags() & (DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_UNLOCKED), 0u);
  EXPECT_EQ(g_FrameStats.gestureProgress, 1);
  // A click outside the grid leaves the progress alone; a wrong cell resets it.
  Click(700, 10);
  EXPECT_EQ(g_FrameStats.gestureProgress, 1);
  Click(320, 470);
  EXPECT_EQ(g_FrameStats.gestureProgress, 0);
}

TEST_F(FrameStatsTest, TheDebugFontMovesTabsToTheNextMultipleOf64) {
  ASSERT_EQ(DebugFont_Glyph('a')->width, 7);
  EXPECT_EQ(DebugFont_DrawText(0, 0, 1, 1, 0xFFFFFFFF, "a\tb", 100), 71);
  EXPECT_EQ(DebugFont_DrawText(0, 0, 1, 1, 0xFFFFFFFF, "\tb", 100), 7) << "at a multiple a tab stays";
  EXPECT_EQ(DebugFont_DrawText(0, 0, 2, 1, 0xFFFFFFFF, "ab", 1), 14) << "the maximum and the scale";
  EXPECT_EQ(DebugFont_DrawText(3.7f, 0, 1, 1, 0xFFFFFFFF, "a\x01\xC8 ", 100), 13)
      << "codes without a glyph neither draw nor advance; the pen starts at 3 (17 - 3.7)";
  EXPECT_EQ(DebugFont_StringWidth("a\tb", 100), 14);
  Graphics_Flush();
  // 'a', 'b'; 'b'; 'a'; 'a' (the space advances but draws nothing).
  size_t vertices = 0;
  for (const auto& bytes : device->drawnBytes) vertices += bytes.size() / sizeof(SVertexTextured);
  EXPECT_EQ(vertices, 5u * 6u);
  const auto* v = reinterpret_cast<const SVertexTextured*>(device->drawnBytes[0].data());
  EXPECT_EQ(v[6].x, 64.0f) << "'b' after the tab";
  EXPECT_FLOAT_EQ(v[0].u * 256.0f, DebugFont_Glyph('a')->u);
  EXPECT_EQ(v[0].z, 0.7f);
}

class FpsLineTest : public TextureGLTest {
 protected:
  int32_t Width() const override { return 160; }
  int32_t Height() const override { return 120; }
};

TEST_F(FpsLineTest, TheFrameRateLineIsDrawnOverThePicture) {
  int64_t (*previous)() = g_pfnTimingCounter;
  g_pfnTimingCounter = &FakeClock;
  s_clock = 5000;
  g_RunnerOptions.debugOverlayFlags = DEBUG_OVERLAY_FPS;
  Timing_ResetFrame();
  s_clock += 20000;
  g_ViewState.frameWaitTime = 0;
  DebugOverlay_EndFrame();  // "50fps\t\t(..)(..)"
  g_pfnTimingCounter = previous;
  g_RunnerOptions.debugOverlayFlags = 0;

  // Bright pixels (the overlay's view is a hair off the pixel grid, so a
  // filtered glyph comes out at 253 of 255).
  auto whiteIn = [this](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    int32_t n = 0;
    for (uint32_t p : Pixels(x0, y0, x1 - x0, y1 - y0)) {
      n += Channel(p, 0) > 0xF0 && Channel(p, 1) > 0xF0 && Channel(p, 2) > 0xF0 ? 1 : 0;
    }
    return n;
  };
  const int32_t five = DebugFont_Glyph('5')->width;
  EXPECT_GT(whiteIn(0, five, 0, 13), 5) << "the '5'";
  EXPECT_GT(whiteIn(64, 90, 0, 13), 5) << "the numbers after the tabs";
  const int32_t text = DebugFont_StringWidth("50fps", 10);
  EXPECT_EQ(whiteIn(text + 2, 63, 0, 8), 0) << "nothing between the rate and the tab stop (above the bar marks)";
  // The "Total" bar (dark red) under the text, 20 ms of the 66.7 ms scale.
  EXPECT_EQ(Pixel(30, 18), 0xFF800000u);
  EXPECT_EQ(Pixel(50, 18), 0xFF000000u);
}

}  // namespace
