// The frame: its wait, the frame counters, the game step, the present and
// the room request it acts on.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SFrameClock {
  int64_t frameStart = 0;
  int64_t lastFrameTime = 0;  // when the previous frame's wait ended
  int64_t elapsed = 0;
  int64_t wait = 0;
  int64_t fpsWindowStart = 0;
  int32_t frameCounter = 0;   // frames of the current one-second window
  int32_t fps = 0;            // frames of the last complete window (the built-in fps)
  int32_t targetFps = 60;
  int64_t wallClockSeconds = 0;
  int64_t stepClock = 0;
};
extern SFrameClock g_FrameClock;

// True by default; the debugger link may switch the wait off.
extern bool g_FrameWaitEnabled;
// While set the frame skips the game step and the room request.
extern bool g_DebuggerPause;
// Frames until the display is reset after a display change; 0 none pending.
extern int32_t g_DisplayResetCountdown;

// The wait of a frame, in microseconds: period - elapsed, never below 0 and
// never above one second; the fraction is dropped.
int64_t Frame_ComputeWait(int32_t targetFps, int64_t elapsed);

// What the frame asks of the layers above the game loop, each defined by
// its own (a program without it links its stand-in).
// The renderer (render/transforms.h, render/display.h): the frame begun
// and ended (presented when asked), the pending window size applied, the
// device reset after a display change.
bool Graphics_BeginFrame();
bool Graphics_EndFrame(bool present);
void Window_ApplyPendingSize();
bool Graphics_ResetAfterDisplayChange();
// The sound layer (audio/sound_layer.h): the legacy sounds' frame.
void Sound_LayerTick();
// The debugger link (net/debug_link.h): its frame, and a debug tag of the
// kind for this frame ("Room switch from a to b") while a debugger is
// connected.
void Debug_Tick();
void Debug_AddEventTag(int32_t kind, const char* text);
// The profiler (net/profiler.h): the frame's begin and end, the game step's
// block, and the time the profiler spent on itself in the previous frame
// (taken off the frame's elapsed time).
void Profiler_FrameBegin();
void Profiler_FrameEnd();
void Profiler_BeginStep();
void Profiler_EndStep();
int64_t Profiler_PreviousOverhead();

// The debug tag kinds: script and dialog events (debug_event, the modal
// boxes, show_error), the game's flow (room switches, restarts, saves and
// loads), and graphics (surfaces made, resized and freed, textures flushed).
constexpr int32_t DEBUG_TAG_SCRIPT = 1;
constexpr int32_t DEBUG_TAG_FLOW = 2;
constexpr int32_t DEBUG_TAG_GRAPHICS = 4;
// Adds a debug tag of the kind through Debug_AddEventTag when the layer
// format is on and the game data allows debugging (its debug byte is 0).
void Run_AddDebugTag(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Resets the frame clock at run start.
void Run_EnterMainLoop();
// One frame; returns the frames per second of the next one.
int32_t Run_Frame();
