// Gesture recognition: the pointer devices 0-9 (button 1 down counts as a
// finger on the screen) become taps, double taps, drags with their flick,
// two-finger pinches and two-finger rotations, delivered as gesture events
// (event type 13) with a ds_map of positions and measurements in
// event_data.
//
// Every finger that is down has a tracker with its last 64 timed samples.
// Recognisers watch the trackers and turn into one another: an undecided
// touch becomes a tap (the finger lifted in time) or a drag; a tap waits for
// a second touch and may become a double tap or a drag. Each queued event
// goes first to the instances under the gesture's point that handle its
// local form (number k, the instances gathered when the event is queued),
// then to every instance that handles its global form (64 + k).
//
// Event kinds (the local numbers): 0 tap, 1 double tap, 2 drag start,
// 3 dragging, 4 drag end, 5 flick, 6 pinch start, 7 pinch in, 8 pinch out,
// 9 pinch end, 10 rotate start, 11 rotating, 12 rotate end.
//
// Times are microseconds of the runner's clock; distances are in inches,
// pixels divided by the screen's dots per inch (Win32_GetDpiX/Y). Nothing
// here runs for game data older than the layer format.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t GESTURE_DEVICES = 10;
constexpr int32_t GESTURE_TRACKER_SAMPLES = 64;
constexpr int32_t GESTURE_GLOBAL_OFFSET = 64;

enum : int32_t {
  GESTURE_EVENT_TAP = 0,
  GESTURE_EVENT_DOUBLE_TAP = 1,
  GESTURE_EVENT_DRAG_START = 2,
  GESTURE_EVENT_DRAGGING = 3,
  GESTURE_EVENT_DRAG_END = 4,
  GESTURE_EVENT_FLICK = 5,
  GESTURE_EVENT_PINCH_START = 6,
  GESTURE_EVENT_PINCH_IN = 7,
  GESTURE_EVENT_PINCH_OUT = 8,
  GESTURE_EVENT_PINCH_END = 9,
  GESTURE_EVENT_ROTATE_START = 10,
  GESTURE_EVENT_ROTATING = 11,
  GESTURE_EVENT_ROTATE_END = 12,
};

// The recognition thresholds the gesture_* built-ins set.
struct SGestureSettings {
  int64_t dragTime = 160000;
  float dragDistance = 0.1f;
  float flickSpeed = 2.0f;
  int64_t doubleTapTime = 100000;
  float doubleTapDistance = 0.1f;
  float pinchDistance = 0.1f;
  float pinchAngleTowards = 45.0f;
  float pinchAngleAway = 45.0f;
  float oppositeAngle = 45.0f;
  int64_t rotateTime = 160000;
  float rotateAngle = 5.0f;
  bool tapCount = true;
};
extern SGestureSettings g_GestureSettings;

// The recogniser reads the renderer's window view table through
// Window_WindowToView, Window_PointToRoom and Window_ViewAtPoint
// (core/render_link.h).

// The distance in inches of a movement of (dx, dy) pixels.
float Gesture_InchDistance(float dx, float dy);

// The recognition step, run first in the mouse-event stage of every step:
// last step's events are freed (with their maps); the trackers take their
// samples (released ones are dropped, fingers that lifted are marked
// released, fingers newly down get trackers); every active gesture is
// processed in list order (gestures it adds are processed in the same pass);
// the queued events are dispatched; finished gestures are dropped; new
// undecided gestures start for fingers no gesture involves; then pinches and
// rotations are detected over the pairs of trackers.
void Gesture_Update();
// Sends the queued events: for each, event_data is its map while its local
// event runs on the instances gathered for it that still exist, are neither
// deactivated nor marked for destruction and were created before the
// dispatch, and its global event on every such instance whose object
// handles it; event_data is -1 afterwards.
void Gesture_DispatchEvents();
// The ids of the instances under a window point (converted through the view
// under it) that handle local gesture event `number` and were created
// before the call, by a precise collision test; without `append` the list is
// emptied first, with it ids already in the list are not added again.
void Gesture_GatherInstances(int32_t number, int32_t x, int32_t y, std::vector<int32_t>* list, bool append);
// Frees every tracker, gesture and queued event (with its map).
void Gesture_Shutdown();

// The 22 gesture_* built-ins (the setters and getters of the settings);
// registered only for game data of the layer format.
void Gesture_InitFunctions();

