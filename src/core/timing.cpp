#include "core/timing.h"

#include "platform/os.h"

namespace {

constexpr int64_t kMaxWaitMicroseconds = int64_t{kTimingMaxWaitMilliseconds} * 1000;

// Counter value at Timing_Init. Written once at start-up, read from any thread.
int64_t s_startCount = 0;

void SleepWholeMilliseconds(int64_t milliseconds) { os::SleepMicroseconds(milliseconds * 1000); }

}  // namespace

int64_t (*g_pfnTimingCounter)() = os::MonotonicMicroseconds;
void (*g_pfnTimingSleep)(int64_t) = SleepWholeMilliseconds;
void (*g_pfnProcessMessages)() = nullptr;
int32_t g_SleepMargin = TIMING_DEFAULT_SLEEP_MARGIN;

void Timing_Init() { s_startCount = g_pfnTimingCounter(); }

int64_t Timing_GetMicroseconds() { return g_pfnTimingCounter() - s_startCount; }

void Timing_WaitMicroseconds(int64_t d) {
  if (d <= 0) return;
  if (d >= kMaxWaitMicroseconds) d = kMaxWaitMicroseconds;

  const int64_t start = Timing_GetMicroseconds();
  const int64_t end = start + d;

  // A negative margin (from a game's data or a script) would sleep past
  // the end of the wait.
  const int64_t margin = g_SleepMargin > 0 ? g_SleepMargin : 0;
  const int64_t bulk = (d - margin * 1000) / 1000;
  if (bulk >= 1) g_pfnTimingSleep(bulk);

  // Spin for the rest while the window stays responsive; a clock reading
  // before the start ends the wait as well.
  int64_t now;
  do {
    if (g_pfnProcessMessages != nullptr) g_pfnProcessMessages();
    now = Timing_GetMicroseconds();
  } while (now < end && now >= start);
}

void Timing_Wait(int64_t microseconds) { Timing_WaitMicroseconds(microseconds); }

int32_t Timing_GetSleepMargin() { return g_SleepMargin; }

void Timing_SetSleepMargin(int32_t milliseconds) { g_SleepMargin = milliseconds; }
