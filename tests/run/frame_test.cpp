// The frame's wait against a fake clock, the frame counters and the
// request actions.
#include "core/timing.h"
#include "run/game_step.h"
#include "run/run_fixtures.h"
#include "support/fake_renderer.h"
#include "support/room_speed.h"
#include "run/timing_log.h"

namespace {

int64_t s_now = 0;
std::vector<int64_t> s_sleeps;

class Frame : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    s_now = 0;
    s_sleeps.clear();
    m_counter = g_pfnTimingCounter;
    m_sleep = g_pfnTimingSleep;
    g_pfnTimingCounter = [] { return s_now; };
    // Sleeping moves the fake clock; the spin's message pump moves it by a
    // tenth of a millisecond per call.
    g_pfnTimingSleep = [](int64_t ms) {
      s_sleeps.push_back(ms);
      s_now += ms * 1000;
    };
    g_pfnProcessMessages = [] { s_now += 100; };
    Timing_Init();
    g_Runner.running = true;
  }
  void TearDown() override {
    g_pfnTimingCounter = m_counter;
    g_pfnTimingSleep = m_sleep;
    g_pfnProcessMessages = nullptr;
    Timing_SetSleepMargin(TIMING_DEFAULT_SLEEP_MARGIN);
    g_FrameClock = SFrameClock{};
    RunnerTest::TearDown();
  }

 private:
  int64_t (*m_counter)();
  void (*m_sleep)(int64_t);
};

TEST_F(Frame, WaitArithmetic) {
  struct Case {
    int32_t fps;
    int64_t elapsed, wait;
  };
  for (const Case& c : {Case{60, 0, 16666}, Case{60, 6666, 10000}, Case{60, 20000, 0}, Case{0, 0, 1000000},
                        Case{1, -5, 1000000}, Case{30, 33333, 0}}) {
    EXPECT_EQ(Frame_ComputeWait(c.fps, c.elapsed), c.wait) << c.fps << " fps, elapsed " << c.elapsed;
  }
}

TEST_F(Frame, FramesSleepUpToTheMarginAndCountFromTheLastWait) {
  CurrentRoomSpeed room(50);  // 20 ms frames
  static int64_t s_stepCost = 0;
  g_RunStepServices.Run_GameStep = [] { s_now += s_stepCost; };
  Timing_SetSleepMargin(10);
  Run_EnterMainLoop();

  s_stepCost = 5000;
  Run_Frame();
  EXPECT_EQ(g_FrameClock.wait, 20000);
  ASSERT_EQ(s_sleeps.size(), 1u);
  EXPECT_EQ(s_sleeps[0], 10) << "20 ms less the 10 ms margin";
  EXPECT_GE(g_FrameClock.lastFrameTime, 20000);

  // The next frame counts from the end of this wait: the 5 ms step shortens it.
  Run_Frame();
  EXPECT_EQ(g_FrameClock.wait, 15000);
  EXPECT_EQ(s_sleeps.back(), 5);

  // An overrun frame gets no wait at all.
  s_stepCost = 30000;
  Run_Frame();
  s_sleeps.clear();
  Run_Frame();
  EXPECT_EQ(g_FrameClock.wait, 0);
  EXPECT_TRUE(s_sleeps.empty());

  // A speed below 1 runs at one frame a second.
  room.Set(0);
  s_stepCost = 0;
  Run_Frame();
  EXPECT_EQ(g_FrameClock.targetFps, 1);

  // "-manualvsync" never waits.
  room.Set(50);
  g_LoaderSwitches.manualVSync = true;
  s_sleeps.clear();
  Run_Frame();
  EXPECT_TRUE(s_sleeps.empty());
}

// The frame's wait is timed for the debug bars, before the step; also a
// wait of nothing ("-manualvsync"), but not when waiting is off.
TEST_F(Frame, TheWaitIsTimedBeforeTheStep) {
  const CurrentRoomSpeed room(50);
  g_RunStepServices.Run_GameStep = [] { TimingLog::Note("step"); };
  Run_EnterMainLoop();
  const std::vector<std::string> timed = {"+TimingWait FF804040", "-", "step"};
  {
    TimingLog timing;
    Run_Frame();
    EXPECT_EQ(timing.lines, timed);
  }
  g_LoaderSwitches.manualVSync = true;
  {
    TimingLog timing;
    Run_Frame();
    EXPECT_EQ(timing.lines, timed);
  }
  g_LoaderSwitches.manualVSync = false;
  g_FrameWaitEnabled = false;
  {
    TimingLog timing;
    Run_Frame();
    EXPECT_EQ(timing.lines, std::vector<std::string>{"step"});
  }
  g_FrameWaitEnabled = true;
}

TEST_F(Frame, FpsChangesAtWholeSecondsAndQuitDuringTheWaitSkipsTheStep) {
  const CurrentRoomSpeed room(100);
  Run_EnterMainLoop();
  for (int i = 0; i < 150; ++i) Run_Frame();
  EXPECT_GT(g_FrameClock.fps, 90);
  EXPECT_LE(g_FrameClock.fps, 100);

  static int s_steps = 0;
  s_steps = 0;
  g_RunStepServices.Run_GameStep = [] { ++s_steps; };
  g_pfnProcessMessages = [] {
    s_now += 100;
    g_Runner.running = false;  // the quit message arrives during the wait
  };
  EXPECT_EQ(Run_Frame(), 60);
  EXPECT_EQ(s_steps, 0);
}

TEST_F(Frame, RequestsEndQuitAndSwitchRooms) {
  static std::vector<int32_t> s_switches;
  s_switches.clear();
  g_RunStepServices.SwitchRoom = [](int32_t room) {
    s_switches.push_back(room);
    Run_SetRoomRequest(ROOM_REQUEST_NONE);
  };
  g_FrameWaitEnabled = false;
  Run_SetRoomRequest(3);
  Run_Frame();
  EXPECT_EQ(s_switches, std::vector<int32_t>{3});
  EXPECT_TRUE(g_Runner.running);
  for (int32_t request : {ROOM_REQUEST_END_GAME, ROOM_REQUEST_QUIT}) {
    g_Runner.running = true;
    Run_SetRoomRequest(request);
    Run_Frame();
    EXPECT_FALSE(g_Runner.running) << request;
  }
  // While the debugger holds the game nothing of the step happens.
  g_Runner.running = true;
  g_DebuggerPause = true;
  Run_SetRoomRequest(5);
  Run_Frame();
  EXPECT_EQ(s_switches.size(), 1u);
  g_DebuggerPause = false;
  g_FrameWaitEnabled = true;
}

// The frame presents what it drew unless a room switch is pending or
// draw_enable_drawevent turned the drawing off.
TEST_F(Frame, TheFramePresentsOnlyWithoutASwitchAndWithDrawingOn) {
  g_FrameWaitEnabled = false;
  g_RunStepServices.SwitchRoom = [](int32_t) { Run_SetRoomRequest(ROOM_REQUEST_NONE); };
  FakeRenderer renderer;
  struct Case {
    int32_t request;
    bool drawing, presents;
  };
  for (const Case& c : {Case{ROOM_REQUEST_NONE, true, true}, Case{ROOM_REQUEST_NONE, false, false},
                        Case{2, true, false}}) {
    renderer.calls.clear();
    Run_DrawEnabled = c.drawing;
    Run_SetRoomRequest(c.request);
    Run_Frame();
    const std::vector<FakeDrawCall> ends = renderer.CallsOf("Graphics_EndFrame");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].args, std::vector<double>{c.presents ? 1.0 : 0.0})
        << "request " << c.request << ", drawing " << c.drawing;
  }
  Run_DrawEnabled = true;
  g_FrameWaitEnabled = true;
}

}  // namespace
