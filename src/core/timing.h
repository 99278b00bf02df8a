// The microsecond clock every timing of the runner reads, and the frame wait.
#pragma once

#include <cstdint>

// Starts the clock; called once at start-up.
void Timing_Init();
// Microseconds since Timing_Init, from the monotonic clock (64-bit, never wraps).
int64_t Timing_GetMicroseconds();

// The frame wait: sleeps the bulk of the time and spins, pumping the window
// messages, for the last sleep-margin milliseconds. Waits of 0 or less return
// at once; waits are cut to 3 seconds. The sleep never outlasts the wait: a
// margin below 0 counts as 0.
constexpr int32_t kTimingMaxWaitMilliseconds = 3000;
void Timing_WaitMicroseconds(int64_t microseconds);
void Timing_Wait(int64_t microseconds);

// Sleep margin in milliseconds: the part of each wait spent spinning. Set by
// "-sleepmargin", "SleepMargin" in options.ini and the
// display_set_sleep_margin built-in. The default is 1 ms: a sleep of this
// system wakes within a fraction of a millisecond of its time, so a longer
// spin would only burn a processor core (10 ms spun 62% of a core at 60
// frames per second).
constexpr int32_t TIMING_DEFAULT_SLEEP_MARGIN = 1;
extern int32_t g_SleepMargin;
int32_t Timing_GetSleepMargin();
void Timing_SetSleepMargin(int32_t milliseconds);

// The window-message pump the frame wait calls while it spins; set by the game
// loop. Null: there is nothing to pump.
extern void (*g_pfnProcessMessages)();

// The clock source (microseconds from a fixed point) and the bulk sleep of the
// frame wait (whole milliseconds). Defaults: the monotonic clock and a
// high-resolution sleep. Tests replace them to observe a wait without waiting.
extern int64_t (*g_pfnTimingCounter)();
extern void (*g_pfnTimingSleep)(int64_t milliseconds);
