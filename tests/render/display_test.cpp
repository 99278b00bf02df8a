// The device's start-up on a real GL context (SDL's offscreen driver), its
// fallbacks, the mode choice, and the reset: the frame loop's countdowns,
// pending and saved sizes, multisampling and the retries.
#include <cstdio>
#include <map>
#include <string>

#include "core/ds_link.h"
#include "core/render_link.h"
#include "core/value.h"
#include "render/render_fixtures.h"
#include "render/renderer.h"
#include "render/window_views.h"
#include "run/game_step.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "storage/ds_tables.h"
#include "support/console_capture.h"
#include "support/fake_error_report.h"

namespace {

// Opens only the window. Each test starts the device itself, so it can first choose the size, the
// loader switches or a backend of its own.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenTestWindow(&window); }
  void TearDown() override {
    CloseTestWindow(window);
    // The error sources, the runner state and the frame wait are globals that the frame loop test
    // changes, so they go back to their defaults here for the next test.
    g_ErrorReportSources = SErrorReportSources{};
    g_Runner = SRunnerState{};
    g_FrameWaitEnabled = true;
  }
  // Looked up at each call rather than kept, because a test may shut the device down. The cast
  // needs a device made by the recording backend.
  RecordingDevice* Device() { return static_cast<RecordingDevice*>(Graphics_Device()); }
  // The render states sent after the last reset.
  int StatesSentAfterReset() {
    // Stays -1 while no Reset is in the record, so a missing reset fails the caller's lower bound
    // instead of passing as a count of states. Each further Reset starts the count again.
    int n = -1;
    for (const DeviceCall& c : Device()->calls) {
      if (c.name == "Reset") n = 0;
      if (c.name == "SetRenderState" && n >= 0) ++n;
    }
    return n;
  }

  gui::Window* window = nullptr;
};

TEST_F(DisplayTest, StartUpFitsTheClientAreaAndSendsTheWholeState) {
  // Only the width is too large for the window. The two sides are clamped separately, so 100 x 40
  // becomes 64 x 40 and the smaller height is kept.
  ASSERT_TRUE(GR_D3D_Init(window, 100, 40, 0));
  EXPECT_EQ(g_Display.backBufferWidth, 64) << "the requested size is clamped to the client area";
  EXPECT_EQ(g_Display.backBufferHeight, 40);
  int32_t w = 0, h = 0;
  // The device is asked as well as g_Display, since the recorded size and the real back buffer
  // could differ.
  Graphics_Device()->GetBackBufferSize(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 40);
  EXPECT_GE(Device()->Count("SetRenderState"), 29);
  const auto viewports = Device()->CallsOf("SetViewport");
  ASSERT_FALSE(viewports.empty());
  EXPECT_EQ(viewports.back().args, (std::vector<int64_t>{0, 0, 64, 40}));
  EXPECT_TRUE(g_ViewState.ortho2D);
  EXPECT_EQ(Display_GetColourDepth(), 32) << "a 24-bit desktop counts as 32";
  ASSERT_GE(g_Display.adapterCount, 1);
  EXPECT_GT(g_Display.adapters[0].modeCount, 0u);
  EXPECT_EQ(g_Display.adapters[0].modes[0].bitsPerPixel, 32);
  EXPECT_NE(g_Display.antialiasMask & 4, 0u) << "four samples are available here";
  EXPECT_TRUE(Graphics_SupportsShaderModel2());
  EXPECT_EQ(Graphics_GetFogCaps(), 1);
}

TEST_F(DisplayTest, CreationDropsTheAlternateSyncThenEndsWithExitCodeMinusOne) {
  static int s_attempts = 0;
  // A static is initialised once per process, so it is set again here for a repeated run of the
  // test. Being static, it can be counted up by the lambda without a capture.
  s_attempts = 0;
  g_GraphicsBackend.createDevice = [](gui::Window* w, const gfx::PresentParameters& p,
                                      const char** e) -> gfx::Device* {
    ++s_attempts;
    // Refusing just this swap effect makes the first attempt fail and the second, with SWAP_COPY,
    // succeed: two attempts in all.
    if (p.swapEffect == gfx::SWAP_FLIPEX) return nullptr;
    return RecordedGLDevice(w, p, e);
  };
  g_LoaderSwitches.manualVSync = true;
  ASSERT_TRUE(GR_D3D_Init(window, 64, 48, 0));
  EXPECT_EQ(s_attempts, 2);
  EXPECT_FALSE(g_Display.alternateSync);
  EXPECT_EQ(g_Display.params.swapEffect, gfx::SWAP_COPY);
  EXPECT_TRUE(g_Display.params.immediate) << "no vertical sync asked for";
  Graphics_Present();
  Graphics_Shutdown();
  EXPECT_EQ(Graphics_Device(), nullptr);
  EXPECT_TRUE(g_Display.windowNotShown) << "a later pass shows its window again";

  FakeErrorReport errors;
  test_support::ConsoleCapture log;
  // Now every creation fails, whatever the parameters, so no fallback can help and Init has to
  // report the error and return false.
  g_GraphicsBackend.createDevice = [](gui::Window*, const gfx::PresentParameters&, const char**) -> gfx::Device* {
    return nullptr;
  };
  EXPECT_FALSE(GR_D3D_Init(window, 64, 48, 0));
  EXPECT_EQ(errors.exitCodes, std::vector<int>{-1});
  EXPECT_TRUE(log.Has("Failed to create Direct3D Device.")) << log.text;
}

// The countdown starts at 10: nine frames bring it to 1 with the window already resized but the
// device untouched, and the tenth brings it to 0 and resets once.
TEST_F(DisplayTest, TheFrameLoopResizesForNineFramesThenResetsAndResendsTheState) {
  ASSERT_TRUE(GR_D3D_Init(window, 64, 48, 0));
  Render_Install();
  g_Runner.running = true;
  // Lets the ten frames run without waiting for their time; TearDown turns the wait on again.
  g_FrameWaitEnabled = false;
  g_MainWindow.pendingWidth = 80;
  g_MainWindow.pendingHeight = 60;
  g_DisplayResetCountdown = 10;
  // Drops the calls of the start-up, so the counts below cover these ten frames alone, including
  // the ten presents checked at the end.
  Device()->ClearCalls();
  for (int frame = 1; frame <= 9; ++frame) Run_Frame();
  EXPECT_EQ(g_DisplayResetCountdown, 1);
  EXPECT_EQ(Device()->Count("Reset"), 0);
  int32_t w = 0, h = 0;
  Graphics_GetDisplaySize(&w, &h);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 60);
  gui::GetClientSize(window, &w, &h);
  EXPECT_EQ(w, 80) << "the window took the pending size";

  Run_Frame();
  EXPECT_EQ(g_DisplayResetCountdown, 0);
  ASSERT_EQ(Device()->Count("Reset"), 1);
  EXPECT_EQ(Device()->CallsOf("Reset")[0].args[0], 80);
  EXPECT_EQ(Device()->CallsOf("Reset")[0].args[1], 60);
  EXPECT_EQ(g_MainWindow.pendingWidth, -1) << "the pending size is used up";
  EXPECT_GE(StatesSentAfterReset(), 29);
  uint32_t p = 0;
  // (79, 59) is the last pixel of an 80 x 60 buffer and lies outside the old 64 x 48 one, so
  // reading it shows that the buffer itself grew.
  EXPECT_TRUE(Graphics_Device()->ReadBackBuffer(79, 59, 1, 1, &p));
  EXPECT_EQ(Device()->Count("Present"), 10);
}

// A pending size of -1 means none was asked for, so the first row returns to the saved 50 x 40. In
// the second row the pending 70 x 30 wins.
TEST_F(DisplayTest, LeavingFullScreenRestoresTheSavedSizeUnlessANewOneWasAsked) {
  ASSERT_TRUE(GR_D3D_Init(window, 64, 48, 0));
  struct Case {
    int32_t pendingW, pendingH, wantW, wantH;
  };
  for (const Case& c : {Case{-1, -1, 50, 40}, Case{70, 30, 70, 30}}) {
    // Set again for each row, because a reset uses the saved size up: savedWidth is -1 afterwards
    // even when the pending size won.
    g_Display.savedWidth = 50;
    g_Display.savedHeight = 40;
    g_MainWindow.pendingWidth = c.pendingW;
    g_MainWindow.pendingHeight = c.pendingH;
    ASSERT_TRUE(Graphics_ResetAfterDisplayChange());
    EXPECT_EQ(g_Display.backBufferWidth, c.wantW);
    EXPECT_EQ(g_Display.backBufferHeight, c.wantH);
    EXPECT_EQ(Graphics_GetWindowedWidth(), c.wantW);
    EXPECT_EQ(Graphics_GetWindowedHeight(), c.wantH);
    EXPECT_EQ(g_Display.savedWidth, -1);
    int32_t w = 0, h = 0;
    Graphics_Device()->GetBackBufferSize(&w, &h);
    EXPECT_EQ(w, c.wantW);
  }
}

// Going into or out of full screen resizes the window, which would show its
// last frame at the old size in a corner until the next frame: the reset
// presents a cleared frame at once. A reset that keeps the mode presents
// nothing, nor does one before the window was first shown.
TEST_F(DisplayTest, ASwitchIntoOrOutOfFullScreenPresentsAClearedFrameAtOnce) {
  ASSERT_TRUE(GR_D3D_Init(window, 64, 48, 0));
  struct Case {
    const char* name;
    bool shown, fullScreen;
    int presents;
  };
  // The order of the rows matters: each one starts in the mode the row before it left, and a
  // switch is a difference between the two. The first two rows switch as well, but present nothing
  // because the window has not been shown.
  const Case cases[] = {{"into full screen, not shown yet", false, true, 0},
                        {"out of it, not shown yet", false, false, 0},
                        {"into full screen", true, true, 1},
                        {"staying in full screen", true, true, 0},
                        {"out of full screen", true, false, 1},
                        {"staying in a window", true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_Display.windowNotShown = !c.shown;
    Window_SetFullscreen(c.fullScreen);
    // Comes after the mode change, so that the presents counted are those of the reset alone.
    Device()->ClearCalls();
    ASSERT_TRUE(Graphics_ResetAfterDisplayChange());
    EXPECT_EQ(Device()->Count("Present"), c.presents);
  }
  // Both are globals that outlive this test, so the values left by the last row could carry over
  // into a later one.
  g_Display.windowNotShown = true;
  g_DisplayResetCountdown = 0;
}

TEST_F(DisplayTest, MultisamplingTheDisplayCannotDoFallsBackAtTheNextReset) {
  ASSERT_TRUE(GR_D3D_Init(window, 64, 48, 0));
  // The two refusals come at different times. 32 is turned down at once by the setter, while 16 is
  // accepted there and falls back to 0 only when the reset finds that the display lacks it. The
  // second therefore depends on a GL driver without sixteen samples.
  Display_SetMultisample(32);
  EXPECT_EQ(g_Display.multisample, 0) << "not a count the built-in offers";
  Display_SetMultisample(16);
  ASSERT_TRUE(Graphics_ResetDevice());
  EXPECT_EQ(g_Display.multisample, 0);
  EXPECT_EQ(g_Display.swapEffect, gfx::SWAP_COPY);

  Display_SetMultisample(4);
  ASSERT_TRUE(Graphics_ResetDevice());
  EXPECT_EQ(Device()->CallsOf("Reset").back().args[2], 4);
  // A reset leaves the device's transforms at their defaults; the store
  // reaches it again with the next view.
  Graphics_SetViewArea(0, 0, 64, 48, 0);
  ASSERT_TRUE(Graphics_BeginFrame());
  auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 6));
  // The quad covers 0 to 10 on both axes, so the pixel read at (5, 5) is fully covered; one on the
  // edge could be a blend of several samples.
  PutQuad(v, 0, 0, 10, 10, 0xFFFF0000);
  Graphics_Flush();
  uint32_t p = 0;
  ASSERT_TRUE(Graphics_Device()->ReadBackBuffer(5, 5, 1, 1, &p));
  EXPECT_EQ(p, 0xFFFF0000u) << "the multisampled back buffer is resolved for reading";
}

TEST_F(DisplayTest, AFailedResetIsTriedAgainWithoutMultisampling) {
  ASSERT_TRUE(GR_D3D_Init(window, 64, 48, 0));
  test_support::ConsoleCapture log;
  Display_SetMultisample(4);
  // One failure uses up the first attempt; the retry then succeeds with no multisampling and
  // SWAP_DISCARD, so the call as a whole returns true.
  Device()->failResets = 1;
  ASSERT_TRUE(Graphics_ResetDevice());
  EXPECT_TRUE(log.Has("Reset() Failed: 1\n"));
  EXPECT_TRUE(log.Has("Change SWAP+Multisample type effect, try Reset() again\n"));
  EXPECT_EQ(g_Display.multisample, 0);
  EXPECT_EQ(g_Display.swapEffect, gfx::SWAP_DISCARD);
  // Two failures are enough to make the call return false: there is no third attempt, which would
  // have succeeded here.
  Device()->failResets = 2;
  EXPECT_FALSE(Graphics_ResetDevice());
}

TEST(DisplayModes, TheModeChoiceTakesTheSmallestFitElseTheNearestArea) {
  DisplayModeEntry modes[] = {
      {640, 480, 32, 60, 0, 0}, {800, 600, 16, 60, 1, 0}, {800, 600, 32, 75, 2, 0}, {800, 600, 32, 60, 3, 0}};
  AdapterInfo adapter;
  adapter.modes = modes;
  adapter.modeCount = 4;
  g_Display.adapters = &adapter;
  g_Display.adapterCount = 1;
  // The three 800 x 600 modes fit equally well, and the first one wins even though it has 16 bits:
  // depth and refresh rate do not count while something fits.
  EXPECT_EQ(Display_FindMode(700, 500), &modes[1]) << "the first of the smallest fits";
  EXPECT_EQ(Display_FindMode(640, 480), &modes[0]);
  // Nothing fits: the nearest area, 32 bits before 16, then nearest 60 Hz.
  EXPECT_EQ(Display_FindMode(900, 700), &modes[3]);
  // The adapter and its modes are locals of this test and no fixture cleans up after it, so the
  // global must let go of them before they end. Without adapters the search returns null.
  g_Display.adapters = nullptr;
  g_Display.adapterCount = 0;
  EXPECT_EQ(Display_FindMode(640, 480), nullptr);
}

// The dotted parts fill four 16-bit halves in order, high word first, and missing parts are 0:
// 22.3.6 gives 22 and 3 in the high word, 6 and 0 in the low one. A part too large for its half is
// capped, so 99999 becomes 0xFFFF.
TEST(DisplayAdapters, DriverVersionsComeFromTheLastDottedNumberOfTheVersionText) {
  struct Case {
    const char* text;
    bool found;
    uint32_t high, low;
  } cases[] = {
      {"4.5 (Core Profile) Mesa 22.3.6", true, 22u << 16 | 3, 6u << 16},
      {"4.6.0 NVIDIA 535.54.03", true, 535u << 16 | 54, 3u << 16},
      {"3.3.0 Build 31.0.101.2111", true, 31u << 16, 101u << 16 | 2111},
      {"4.6 (Core Profile) Mesa 99999.1", true, 0xFFFFu << 16 | 1, 0},
      {"no numbers here", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Start at 7 so that the rows without a version show that both words are set to 0 on failure
    // too, not left as they were.
    uint32_t high = 7, low = 7;
    EXPECT_EQ(Display_DriverVersion(c.text, &high, &low), c.found) << c.text;
    EXPECT_EQ(high, c.high) << c.text;
    EXPECT_EQ(low, c.low) << c.text;
  }
}

TEST(DisplayAdapters, TheMapHasFiveEntriesForEachAdapter) {
  DataStructures_Init();
  AdapterInfo adapters[2];
  std::snprintf(adapters[0].description, sizeof adapters[0].description, "first gpu");
  std::snprintf(adapters[0].deviceName, sizeof adapters[0].deviceName, "screen 0");
  std::snprintf(adapters[1].deviceName, sizeof adapters[1].deviceName, "screen 1");
  g_Display.adapters = adapters;
  g_Display.adapterCount = 2;
  const int32_t index = Display_BuildAdapterMap();
  // The adapters are locals, so the global drops them as soon as the map is built; the entries are
  // read from the map alone.
  g_Display.adapters = nullptr;
  g_Display.adapterCount = 0;
  CDS_Map* map = DsMap_Get(index);
  ASSERT_NE(map, nullptr);
  std::map<std::string, std::string> entries;
  int32_t cursor = 0;
  SValue *key = nullptr, *value = nullptr;
  while (CDS_Map_Next(map, &cursor, &key, &value)) {
    // Numbers are turned into text so that one table can hold both kinds of value. Keys met twice
    // would fall together here, so the size of 10 also shows that the two adapters' keys differ.
    entries[Value_GetText(key)] = Value_Kind(value) == VALUE_STRING ? Value_GetText(value) : std::to_string(value->real);
  }
  EXPECT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries["video_adapter_0_name"], "first gpu");
  EXPECT_EQ(entries["video_adapter_1_device_name"], "screen 1");
  EXPECT_EQ(entries.count("video_adapter_1_driver_version_low"), 1u);
  const std::string& id = entries["video_adapter_1_device_identifier"];
  EXPECT_EQ(id.size(), 38u) << id;
  // The identifier is the same for both adapters although their device names differ, so it cannot
  // be used to tell them apart.
  EXPECT_EQ(id, entries["video_adapter_0_device_identifier"]);
  DsShutdown();
}

}  // namespace
