// The frame loop's frame and its timing.
#include "run/main_loop.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/console.h"
#include "core/instance_link.h"
#include "core/random.h"
#include "core/render_link.h"
#include "core/timing.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "run/game_step.h"
#include "run/game_change.h"
#include "run/gamepad.h"
#include "run/io_main.h"
#include "run/runner.h"
#include "run/saved_game.h"
#include "run/virtual_keys.h"
#include "run/step_seam.h"

// Runs one pass of the game loop per Run_Frame call: work out the target rate, wait out the rest
// of the period, count the frame, run and present the game step, then act on the room request the
// step left behind. g_FrameClock carries the timing from one frame to the next, so
// Run_EnterMainLoop has to set it before the first frame. The running flag is tested after the
// wait and cleared when a request ends the game. Entries of g_RunStepServices, where set, replace
// the direct calls.
SFrameClock g_FrameClock;
bool g_FrameWaitEnabled = true;
bool g_DebuggerPause = false;
int32_t g_DisplayResetCountdown = 0;
SRunStepServices g_RunStepServices;

// Nothing is formatted unless the tag will be added. Text beyond 511 characters is cut off by the
// buffer.
void Run_AddDebugTag(int32_t kind, const char* format, ...) {
  if (!g_LayerFormat || g_GeneralInfo.debugByte != 0) return;
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  Debug_AddEventTag(kind, text);
}

namespace {

constexpr int32_t kDefaultFps = 60;

// The speed of the current room, or 60 without one.
int32_t RoomSpeedOrDefault() {
  if (Run_RoomIndex < 0) return kDefaultFps;
  const int32_t speed = static_cast<int32_t>(Run_RoomSpeed());
  // A speed of 0 or less becomes 1, so a frame period can be formed from the result.
  return speed < 1 ? 1 : speed;
}

bool GameSpeedSet() { return g_GameSpeed.fps > 0; }

// Asked after the step and any room switch, so the rate returned is the new room's, not the one
// this frame waited for.
int32_t NextFps() {
  if (g_LayerFormat) return static_cast<int32_t>(GameSpeed_GetFPS(&g_GameSpeed));
  return RoomSpeedOrDefault();
}

}  // namespace

int32_t Run_GetRoomRequest() { return Run_RoomRequest; }

void Run_SetRoomRequest(int32_t request) { Run_RoomRequest = request; }

int64_t Frame_ComputeWait(int32_t targetFps, int64_t elapsed) {
  // At 60 frames per second and 4000 microseconds elapsed, 16666.67 - 4000 gives a wait of 12666.
  if (targetFps < 1) targetFps = 1;
  double wait = 1000000.0 / targetFps - static_cast<double>(elapsed);
  if (wait < 0) wait = 0;
  if (wait >= 1000000.0) return 1000000;
  return static_cast<int64_t>(wait);
}

void Run_EnterMainLoop() {
  // One reading serves all three clocks, so the first frame's elapsed time counts from this call.
  const int64_t now = Timing_GetMicroseconds();
  g_FrameClock.lastFrameTime = now;
  g_FrameClock.fpsWindowStart = now;
  g_FrameClock.stepClock = now;
  g_FrameClock.fps = 0;
  g_FrameClock.frameCounter = 0;
}

int32_t Run_Frame() {
  SFrameClock& c = g_FrameClock;
  Profiler_FrameBegin();

  c.frameStart = Timing_GetMicroseconds();
  // If the clock has stepped back, elapsed becomes 0 here instead of a negative number that would
  // lengthen the wait.
  if (c.frameStart < c.lastFrameTime) c.lastFrameTime = c.frameStart;

  // The target rate: the room's speed, or the game's speed with the layer
  // format.
  int32_t target = kDefaultFps;
  if (!g_LayerFormat) {
    target = RoomSpeedOrDefault();
  } else {
    GameSpeed_FrameUpdate(&g_GameSpeed);
    if (GameSpeedSet()) target = static_cast<int32_t>(GameSpeed_GetFPS(&g_GameSpeed));
  }
  if (target < 1) target = 1;
  c.targetFps = target;
  c.wallClockSeconds = static_cast<int64_t>(std::time(nullptr));
  c.elapsed = c.frameStart - c.lastFrameTime;
  // The profiler's own time must not shorten the wait: 5000 microseconds elapsed with 1000 of
  // overhead count as 4000.
  c.elapsed -= Profiler_PreviousOverhead();

  // With the layer format and no game speed set there is no wait, although targetFps still reads
  // 60.
  c.wait = (!g_LayerFormat || GameSpeedSet()) ? Frame_ComputeWait(target, c.elapsed) : 0;
  if (g_FrameWaitEnabled) {
    if (g_LoaderSwitches.manualVSync) c.wait = 0;
    if (g_ProfilerActive) Profiler_BeginSample(6, 20);
    {
      const TimingSampleScope sample(0xFF804040u, "TimingWait");
      Timing_Wait(c.wait);
    }
    Profiler_EndSample();
  }

  // A quit message during the wait ends the loop before the step.
  if (!g_Runner.running) {
    Profiler_FrameEnd();
    return kDefaultFps;
  }

  const int64_t now = Timing_GetMicroseconds();
  // Taken after the wait, so the next frame's elapsed time covers this frame's work but not its
  // wait.
  c.lastFrameTime = now;
  if (now < c.fpsWindowStart) c.fpsWindowStart = now;
  // The window closes when the clock enters another whole second, not one second after it opened:
  // a start at 5900000 ends with the first frame at or after 6000000. That frame is counted in the
  // new window.
  if (now / 1000000 != c.fpsWindowStart / 1000000) {
    c.fps = c.frameCounter;
    c.frameCounter = 0;
    c.fpsWindowStart = now;
  }
  ++c.frameCounter;

  Sound_LayerTick();

  // A pause also holds the display countdown, while the wait, the frame count, the sound tick and
  // Debug_Tick go on.
  if (!g_DebuggerPause) {
    // A countdown of 10 applies the pending size on nine frames and resets the device on the
    // tenth.
    if (g_DisplayResetCountdown > 1) {
      Window_ApplyPendingSize();
      --g_DisplayResetCountdown;
    } else if (g_DisplayResetCountdown == 1) {
      Graphics_ResetAfterDisplayChange();
      g_DisplayResetCountdown = 0;
    }

    Graphics_BeginFrame();
    Profiler_BeginStep();
    if (g_RunStepServices.Run_GameStep != nullptr) g_RunStepServices.Run_GameStep();
    else Run_GameStep();
    Profiler_EndStep();
    IO_VirtualKey_Draw();
    // Presented unless a room switch is pending or draw_enable_drawevent
    // turned the drawing off.
    Graphics_EndFrame(Run_GetRoomRequest() < 0 && Run_DrawEnabled);

    if (g_RunStepServices.GameChangeRequested != nullptr ? g_RunStepServices.GameChangeRequested()
                                                         : Game_ChangeRequested()) {
      // Replaces whatever request the step made, so a game change wins over a room switch and ends
      // the loop just below.
      Run_SetRoomRequest(ROOM_REQUEST_QUIT);
    }

    const int32_t request = Run_GetRoomRequest();
    if (request == ROOM_REQUEST_END_GAME || request == ROOM_REQUEST_QUIT) {
      g_Runner.running = false;
      return kDefaultFps;
    }
    if (request == ROOM_REQUEST_RESTART) {
      if (g_RunStepServices.Run_EndGame != nullptr) g_RunStepServices.Run_EndGame();
      else Run_EndGame();
      Gamepad_PostDiscoveredAll();
      if (g_RunStepServices.Run_StartFirstRoom != nullptr) g_RunStepServices.Run_StartFirstRoom();
      else Runner_StartFirstRoom();
      // Seeded after the first room has started, so random numbers drawn while it starts do not
      // shift the sequence that follows.
      CRandom_Seed(kRunnerRandomSeed);
    } else if (request == ROOM_REQUEST_LOAD) {
      // Cleared before the load, so that a request made during the load is not wiped out.
      Run_SetRoomRequest(ROOM_REQUEST_NONE);
      IO_Clear();
      // The load request that only a saved game's header brings back names
      // no file, so it ends in the load's null-name warning.
      if (g_RunStepServices.Run_LoadRequest != nullptr) g_RunStepServices.Run_LoadRequest();
      else Command_LoadGame(nullptr);
    } else if (request >= 0) {
      if (g_RunStepServices.SwitchRoom != nullptr) g_RunStepServices.SwitchRoom(request);
      else SwitchRoom(request);
    }
  }

  Profiler_FrameEnd();
  Debug_Tick();
  return NextFps();
}
