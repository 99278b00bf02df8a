/*
 * Checks the microsecond clock and the frame wait, first on the real clock and then on a fake one.
 * The fixture swaps the counter, sleep and message-pump hooks for FakeClock, whose time moves only
 * when a test, a sleep or a pump moves it, so a wait of seconds takes no real time and its length
 * can be predicted exactly. Timing_Init has to follow a change of counter, because the clock
 * counts from the reading taken there.
 */
#include "core/timing.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace {

// In 32 bits a microsecond count would wrap after about 71 minutes, 2^32 / 60000000, so the wide
// type is pinned at compile time.
static_assert(std::is_same_v<decltype(Timing_GetMicroseconds()), int64_t>);

TEST(TimingClock, CountsMicrosecondsFromInitAndNeverGoesBack) {
  Timing_Init();
  int64_t a = Timing_GetMicroseconds();
  EXPECT_GE(a, 0);
  EXPECT_LT(a, 60 * 1000000);
  int64_t previous = a;
  for (int i = 0; i < 1000; ++i) {
    int64_t now = Timing_GetMicroseconds();
    ASSERT_GE(now, previous);
    previous = now;
  }
  g_pfnTimingSleep(2);
  EXPECT_GE(Timing_GetMicroseconds() - a, 2000);
}

// A fake clock: the bulk sleep advances it by the requested time, each message
// pump by a fixed step, so a wait can be observed without waiting.
struct FakeClock {
  // Static, because the hooks are plain function pointers that carry no object; the state
  // therefore outlasts a test and SetUp resets it.
  static inline int64_t now = 0;
  static inline int64_t pumpStep = 100;
  static inline std::vector<int64_t> sleeps;
  static inline int pumps = 0;

  static int64_t Counter() { return now; }
  static void Sleep(int64_t ms) {
    sleeps.push_back(ms);
    now += ms * 1000;
  }
  static void Pump() {
    ++pumps;
    now += pumpStep;
  }
};

class FrameWaitTest : public testing::Test {
 protected:
  void SetUp() override {
    savedCounter_ = g_pfnTimingCounter;
    savedSleep_ = g_pfnTimingSleep;
    savedPump_ = g_pfnProcessMessages;
    savedMargin_ = Timing_GetSleepMargin();
    FakeClock::now = (int64_t{1} << 32) + 12345;  // beyond 32 bits of microseconds
    FakeClock::pumpStep = 100;
    FakeClock::sleeps.clear();
    FakeClock::pumps = 0;
    g_pfnTimingCounter = FakeClock::Counter;
    g_pfnTimingSleep = FakeClock::Sleep;
    g_pfnProcessMessages = FakeClock::Pump;
    Timing_Init();
  }
  void TearDown() override {
    g_pfnTimingCounter = savedCounter_;
    g_pfnTimingSleep = savedSleep_;
    g_pfnProcessMessages = savedPump_;
    Timing_SetSleepMargin(savedMargin_);
    Timing_Init();
  }

  int64_t (*savedCounter_)() = nullptr;
  void (*savedSleep_)(int64_t) = nullptr;
  void (*savedPump_)() = nullptr;
  int32_t savedMargin_ = 10;
};

TEST_F(FrameWaitTest, ClockIsTheDifferenceFromInitWithoutWrapping) {
  EXPECT_EQ(Timing_GetMicroseconds(), 0);
  // The low 32 bits of this step are zero, so a clock cut to 32 bits would read 0.
  FakeClock::now += (int64_t{5} << 32);
  EXPECT_EQ(Timing_GetMicroseconds(), int64_t{5} << 32);
}

TEST_F(FrameWaitTest, SleepsAllButTheMarginThenSpinsUntilTheEnd) {
  EXPECT_EQ(Timing_GetSleepMargin(), TIMING_DEFAULT_SLEEP_MARGIN);
  // The wait is cut to 3 s, turned into whole milliseconds and reduced by the margin: 16666 us is
  // 16 ms, less 10 sleeps 6, while 10999 us is 10 ms, less 10 leaves no sleep. A negative margin
  // does not lengthen the sleep past the wait, so -1 gives 16 and not 17.
  struct Case {
    int32_t margin;
    int64_t wait;          // asked
    int64_t waited;        // after the cut
    int64_t sleptMs;       // -1: no sleep
  };
  const std::vector<Case> cases = {
      {10, 16666, 16666, 6},
      {10, 9000, 9000, -1},
      {10, 10999, 10999, -1},
      {10, 11000, 11000, 1},
      {0, 999, 999, -1},
      {0, 1000, 1000, 1},
      {10, 5000000, 3000000, 2990},
      {10, 3000000, 3000000, 2990},
      {2, 2999999, 2999999, 2997},
      // A margin below 0 sleeps no longer than the wait itself.
      {-1, 16666, 16666, 16},
      {-99999999, 16666, 16666, 16},
      {INT32_MIN, 5000000, 3000000, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "margin " << c.margin << " wait " << c.wait);
    Timing_SetSleepMargin(c.margin);
    FakeClock::sleeps.clear();
    FakeClock::pumps = 0;
    const int64_t start = Timing_GetMicroseconds();
    Timing_Wait(c.wait);
    const int64_t waited = Timing_GetMicroseconds() - start;

    if (c.sleptMs < 0) {
      EXPECT_TRUE(FakeClock::sleeps.empty());
    } else {
      ASSERT_EQ(FakeClock::sleeps.size(), 1u);
      EXPECT_EQ(FakeClock::sleeps[0], c.sleptMs);
    }
    // The spin pumps at least once and stops on the first reading at or past
    // the end.
    const int64_t slept = c.sleptMs > 0 ? c.sleptMs * 1000 : 0;
    const int64_t spun = c.waited - slept;
    // Rounds up to whole pumps: after 6 ms of 16666 us, 10666 us remain, which takes 107 pumps of
    // 100 us and ends at 16700.
    const int64_t pumps = spun > 0 ? (spun + FakeClock::pumpStep - 1) / FakeClock::pumpStep : 1;
    EXPECT_EQ(FakeClock::pumps, pumps);
    EXPECT_EQ(waited, slept + pumps * FakeClock::pumpStep);
    EXPECT_GE(waited, c.waited);
  }
}

TEST_F(FrameWaitTest, NothingOrNegativeReturnsAtOnce) {
  for (int64_t d : {int64_t{0}, int64_t{-1}, int64_t{-5000000}}) {
    Timing_WaitMicroseconds(d);
  }
  EXPECT_TRUE(FakeClock::sleeps.empty());
  EXPECT_EQ(FakeClock::pumps, 0);
  EXPECT_EQ(Timing_GetMicroseconds(), 0);
}

TEST_F(FrameWaitTest, ClockGoingBackEndsTheSpin) {
  Timing_SetSleepMargin(10);
  g_pfnProcessMessages = [] {
    ++FakeClock::pumps;
    FakeClock::now -= 1;
  };
  // 5 ms is under the margin, so nothing sleeps. The pump sets the clock back by 1, and a spin
  // that waited for it to catch up would not end.
  Timing_Wait(5000);
  EXPECT_EQ(FakeClock::pumps, 1);
}

TEST_F(FrameWaitTest, SpinsWithoutAPump) {
  g_pfnProcessMessages = nullptr;
  // With no pump to move the fake time, each reading moves it by 250 us; otherwise the spin could
  // not end.
  g_pfnTimingCounter = [] { return FakeClock::now += 250; };
  Timing_Init();
  Timing_Wait(1000);
  EXPECT_GE(Timing_GetMicroseconds(), 1000);
}

TEST(FrameWait, RealWaitLastsAtLeastItsTime) {
  Timing_Init();
  const int64_t start = Timing_GetMicroseconds();
  Timing_Wait(12000);  // 11 ms sleep and 1 ms spin with the default margin
  EXPECT_GE(Timing_GetMicroseconds() - start, 12000);
}

}  // namespace
