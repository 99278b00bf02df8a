// Gesture recognition: trackers, recognisers, the event queue and its
// dispatch.
#include "run/gesture.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/ds_link.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/instance_lists.h"
#include "core/render_link.h"
#include "core/timing.h"
#include "core/console.h"
#include "data/object.h"
#include "run/event_dispatch.h"
#include "run/game_step.h"
#include "run/io_main.h"
#include "run/io_record.h"
#include "run/platform_layer.h"
#include "run/step_events.h"
#include "run/virtual_keys.h"

// Turns the pointer devices' button and position readings into taps, double taps, drags, flicks,
// pinches and rotations, and sends them to instances as gesture events. Gesture_Update drives it
// all: it samples the fingers into trackers, lets the running gestures queue events, dispatches
// the queue, drops finished gestures and only then looks for new ones. One-finger gestures read
// their device directly and hand over to one another as the touch unfolds, while two-finger
// gestures follow two trackers by id. The gestures, trackers, queue and dpi are shared state of
// this file, so the order of those steps matters.
SGestureSettings g_GestureSettings;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kDegreesPerRadian = 57.2957763671875;
constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr float kStill = 0.001f;  // inches: a finger that moved less has not moved

// Window pixels per inch, refreshed at the start of each Gesture_Update. Distances are judged in
// inches so that the thresholds mean the same on displays of different density; 96 serves until
// the first update.
float s_dpiX = 96.0f;
float s_dpiY = 96.0f;
// Each gesture object takes a fresh id, even when it continues the same touch: an undecided touch
// with id 4 that becomes a tap goes on as id 5.
int32_t s_nextGestureId = 0;
int32_t s_nextTrackerId = 0;

// ------------------------------------------------------------- trackers

struct SGestureSample {
  uint64_t time = 0;
  int32_t x = 0, y = 0;              // window
  float inchX = 0, inchY = 0;        // window / dpi
  float velocityX = 0, velocityY = 0;  // inches per second
};

// The recent path of one finger from press to release, kept as a ring of samples. Its id is never
// that of an earlier touch of the same device, which is how a two-finger gesture notices that its
// finger was lifted and put down again.
struct STouchTracker {
  int32_t device = 0;
  int32_t id = 0;
  SGestureSample first;
  SGestureSample samples[GESTURE_TRACKER_SAMPLES];
  int32_t head = 0;  // the oldest sample
  int32_t count = 0;
  bool released = false;
  int64_t releaseTime = 0;

  // Sample `back` steps before the latest (0: the latest).
  const SGestureSample& Back(int32_t back) const {
    // Needs back < count. In a full ring of N samples with head 2, the latest is at (2 + N - 1) %
    // N = 1, the slot just before the oldest.
    return samples[(head + count - 1 - back) % GESTURE_TRACKER_SAMPLES];
  }
  const SGestureSample& Latest() const { return Back(0); }
  bool Moved() const {
    return count >= 2 && (Back(0).x != Back(1).x || Back(0).y != Back(1).y);
  }
  void Add(uint64_t time, int32_t x, int32_t y) {
    SGestureSample s;
    s.time = time;
    s.x = x;
    s.y = y;
    s.inchX = static_cast<float>(x) / s_dpiX;
    s.inchY = static_cast<float>(y) / s_dpiY;
    if (count > 0) {
      const SGestureSample& previous = Latest();
      // Two samples with the same time would divide by zero; the velocity then stays 0, as it does
      // for the first sample.
      if (time > previous.time) {
        const float seconds = static_cast<float>(time - previous.time) / 1000000.0f;
        s.velocityX = (s.inchX - previous.inchX) / seconds;
        s.velocityY = (s.inchY - previous.inchY) / seconds;
      }
    }
    // A full ring gives up its oldest sample: head moves on and count drops by one, so the write
    // below lands in the slot just freed. The sample `first` is kept apart, so the start of the
    // touch outlives the ring.
    if (count == GESTURE_TRACKER_SAMPLES) {
      head = (head + 1) % GESTURE_TRACKER_SAMPLES;
      --count;
    }
    samples[(head + count) % GESTURE_TRACKER_SAMPLES] = s;
    ++count;
  }
};

// Held by pointer, so a tracker keeps its address when the vector grows. A tracker is erased by
// the update after its release, so no pointer to one may be kept from one update to the next.
std::vector<std::unique_ptr<STouchTracker>> s_trackers;

STouchTracker* FindTracker(int32_t id) {
  for (auto& t : s_trackers) {
    if (t->id == id) return t.get();
  }
  return nullptr;
}

bool FingerDown(int32_t device) { return IO_Button_Down(1, device); }

// --------------------------------------------------------- coordinates

// Through the gesture's view when it has one, else the view under the point.
void RoomPoint(int32_t view, int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
  *x = wx;
  *y = wy;
  if (view >= 0) Window_WindowToView(view, wx, wy, x, y);
  else Window_PointToRoom(wx, wy, x, y);
}

int32_t ViewAt(int32_t wx, int32_t wy) {
  return Window_ViewAtPoint(wx, wy);
}

// The angle of a line of (dx, dy) inches, measured from the y axis round
// through x (0 .. 2 pi); false for a line of no length.
bool AngleOf(double dx, double dy, double* angle) {
  // Example: (0, 1) gives 0, (1, 0) gives pi / 2 and (-1, 0) gives 3 pi / 2. acos alone covers
  // just 0 .. pi, so a negative dx is mirrored to the other half.
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return false;
  // The clamp guards against rounding: a quotient slightly beyond 1 would make acos return NaN.
  double a = std::acos(std::clamp(dy / length, -1.0, 1.0));
  if (dx < 0) a = kTwoPi - a;
  *angle = a;
  return true;
}

// Into -pi .. pi.
double WrapStep(double step) {
  if (step > kPi) step -= kTwoPi;
  if (step < -kPi) step += kTwoPi;
  return step;
}

// --------------------------------------------------------------- events

struct SGestureEvent {
  int32_t kind;
  int32_t map;
  std::vector<int32_t> instances;
};
// Each queued event owns its map until FreeEvents runs at the next update or at shutdown, so the
// maps outlive the dispatch.
std::vector<SGestureEvent> s_events;

// The pairs of one event's map.
class EventData {
 public:
  void Add(const char* key, double number) { m_pairs.push_back({key, number, nullptr}); }
  int32_t Create() const {
    return DsMap_CreateFromPairs(static_cast<int32_t>(m_pairs.size()), m_pairs.data());
  }

 private:
  std::vector<SDsMapPair> m_pairs;
};

// The instance list is copied into the event, so a gesture may gather again for a later event
// without changing who gets this one.
void Queue(int32_t kind, const EventData& data, const std::vector<int32_t>& instances) {
  s_events.push_back({kind, data.Create(), instances});
}

void DestroyMap(int32_t map) {
  if (map >= 0) DsMap_Free(map);
}

void FreeEvents() {
  for (const SGestureEvent& e : s_events) DestroyMap(e.map);
  s_events.clear();
}

// Whether an instance may receive an event of a dispatch stamped `before`.
bool Receives(const CInstance* instance, uint64_t before) {
  return instance != nullptr && !instance->m_marked && !instance->m_deactivated &&
         instance->m_creationPass <= before;
}

// Needed because a gesture gathers one list for several event numbers: an instance that is in it
// for its drag end handler alone must not be sent the dragging event.
bool Handles(const CInstance* instance, int32_t number) {
  int32_t owner = instance->object_index;
  return PerformEvent_FindHandler(instance->object_index, EVENT_GESTURE, number, &owner) != nullptr;
}

// ----------------------------------------------------------- gestures

enum : int32_t {
  KIND_UNKNOWN = 0,
  KIND_TAP = 1,
  KIND_DOUBLE_TAP = 2,
  KIND_DRAG = 3,
  KIND_PINCH = 4,
  KIND_ROTATE = 5,
};
// From 1 upwards the numbers belong to the gesture's own class: 1 is a started drag or two-finger
// gesture, while a counting tap uses 1 for waiting between taps and 2 for the finger being down
// again.
enum : int32_t {
  STATE_CONSTRUCTED = -2,
  STATE_FINISHED = -1,
  STATE_NEW = 0,
};

// One recognition in progress. Process runs once per update and ends the gesture by setting
// STATE_FINISHED; the object itself stays in s_gestures until Gesture_Update removes it after the
// dispatch. lastUpdateTime is moved on by Gesture_Update after Process returns, so inside Process
// it still holds the previous update's time.
class CGesture {
 public:
  virtual ~CGesture() = default;
  virtual void Process(int64_t now) = 0;
  virtual bool InvolvesTouch(int32_t device) const = 0;
  virtual bool InvolvesTracker(int32_t tracker) const = 0;
  virtual int32_t TouchCount() const = 0;

  int32_t id;
  int32_t kind;
  std::vector<int32_t> instances;
  int32_t state = STATE_CONSTRUCTED;
  int64_t startTime = 0;
  int64_t lastUpdateTime = 0;

 protected:
  explicit CGesture(int32_t k) : id(s_nextGestureId++), kind(k) {}
  // Started now in state 0.
  void Begin(int64_t now) {
    state = STATE_NEW;
    startTime = lastUpdateTime = now;
  }
};

std::vector<std::unique_ptr<CGesture>> s_gestures;

// May be called from inside a Process. Gesture_Update walks the list by index up to its current
// size, so a successor added there gets its first Process in the same update.
void AddGesture(std::unique_ptr<CGesture> gesture) { s_gestures.push_back(std::move(gesture)); }

class CSingleFingerGesture : public CGesture {
 public:
  bool InvolvesTouch(int32_t device) const override { return device == touch; }
  // Lets a drag or tap run beside a pinch of the same finger: PairTaken asks by tracker and
  // therefore never finds a one-finger gesture.
  bool InvolvesTracker(int32_t) const override { return false; }
  int32_t TouchCount() const override { return 1; }

  int32_t touch;
  int32_t view = -1;
  int32_t x = 0, y = 0;    // current point
  int32_t px = 0, py = 0;  // previous point
  int32_t sx = 0, sy = 0;  // start point
  int32_t dx = 0, dy = 0;  // the last step's movement
  float speed = 0;         // inches per second
  int32_t tapCount = 0;

 protected:
  CSingleFingerGesture(int32_t k, int32_t device) : CGesture(k), touch(device) {}

  // Placed: current, previous and start point.
  void Place(int32_t cx, int32_t cy, int32_t startX, int32_t startY) {
    x = px = cx;
    y = py = cy;
    sx = startX;
    sy = startY;
  }

  bool Down() const { return FingerDown(touch); }

  // Does nothing while the finger is up, so the points and the last movement stay as they were at
  // the last touched update. Taps and drag ends report their position from these kept values.
  void Update(int64_t now) {
    if (!Down()) return;
    px = x;
    py = y;
    x = IO_GetRawMouseX(touch);
    y = IO_GetRawMouseY(touch);
    dx = x - px;
    dy = y - py;
    // A gesture that was created in this same update has lastUpdateTime equal to now; the test
    // avoids dividing by zero and leaves its speed at 0.
    if (now > lastUpdateTime)
      speed = Gesture_InchDistance(static_cast<float>(dx), static_cast<float>(dy)) /
              (static_cast<float>(now - lastUpdateTime) / 1000000.0f);
    // The first view found is kept for the rest of the gesture, so its room coordinates don't jump
    // when the finger crosses into another view. While none is found, RoomPoint takes the view
    // under each point.
    if (view == -1) view = ViewAt(x, y);
  }

  // The map of a one-finger event at (ex, ey) coming from (ox, oy).
  EventData BuildEventMap(int32_t ex, int32_t ey, int32_t ox, int32_t oy) const {
    int32_t rx = 0, ry = 0, rox = 0, roy = 0, rsx = 0, rsy = 0;
    RoomPoint(view, ex, ey, &rx, &ry);
    RoomPoint(view, ox, oy, &rox, &roy);
    RoomPoint(view, sx, sy, &rsx, &rsy);
    float gx = 0, gy = 0, gox = 0, goy = 0, gsx = 0, gsy = 0;
    IO_WindowToGUI(static_cast<float>(ex), static_cast<float>(ey), &gx, &gy);
    IO_WindowToGUI(static_cast<float>(ox), static_cast<float>(oy), &gox, &goy);
    IO_WindowToGUI(static_cast<float>(sx), static_cast<float>(sy), &gsx, &gsy);
    EventData d;
    d.Add("gesture", id);
    d.Add("touch", touch);
    d.Add("posX", rx);
    d.Add("posY", ry);
    d.Add("rawposX", ex);
    d.Add("rawposY", ey);
    d.Add("guiposX", gx);
    d.Add("guiposY", gy);
    d.Add("diffX", rx - rox);
    d.Add("diffY", ry - roy);
    d.Add("rawdiffX", ex - ox);
    d.Add("rawdiffY", ey - oy);
    d.Add("guidiffX", gx - gox);
    d.Add("guidiffY", gy - goy);
    d.Add("rawstartposX", sx);
    d.Add("rawstartposY", sy);
    d.Add("guistartposX", gsx);
    d.Add("guistartposY", gsy);
    d.Add("viewstartposX", rsx);
    d.Add("viewstartposY", rsy);
    return d;
  }

  // A tap event with its count, for the instances under (ex, ey).
  void QueueTap(int32_t count, int32_t ex, int32_t ey, int32_t ox, int32_t oy) {
    Gesture_GatherInstances(GESTURE_EVENT_TAP, ex, ey, &instances, false);
    EventData d = BuildEventMap(ex, ey, ox, oy);
    d.Add("tapcount", count);
    Queue(GESTURE_EVENT_TAP, d, instances);
  }

  // Tells a held or moving finger from a tap. The distance is that of the last update's step, not
  // the way from the start; a finger that creeps along is caught by the time limit. Times are in
  // microseconds, as the clock is.
  bool TooLongOrFar(int64_t now) const {
    return now - startTime > g_GestureSettings.dragTime ||
           Gesture_InchDistance(static_cast<float>(dx), static_cast<float>(dy)) > g_GestureSettings.dragDistance;
  }
};

// Follows a finger from the decision that it drags until it lifts. The start event is queued in
// the first Process, then one dragging event for each update in which the position changed, and
// last the end event, with a flick after it when the release was fast.
class CGestureDrag : public CSingleFingerGesture {
 public:
  CGestureDrag(int32_t device, int64_t now, int32_t startX, int32_t startY)
      : CSingleFingerGesture(KIND_DRAG, device) {
    Begin(now);
    Place(startX, startY, startX, startY);
  }

  void Process(int64_t now) override {
    Update(now);
    if (state == STATE_NEW) {
      // The instances are chosen once, at the point where the touch began, for all the drag's
      // events. An object therefore keeps receiving the drag when the finger has left it.
      Gesture_GatherInstances(GESTURE_EVENT_DRAG_START, sx, sy, &instances, false);
      for (int32_t n : {GESTURE_EVENT_DRAGGING, GESTURE_EVENT_DRAG_END, GESTURE_EVENT_FLICK})
        Gesture_GatherInstances(n, sx, sy, &instances, true);
      Queue(GESTURE_EVENT_DRAG_START, BuildEventMap(sx, sy, sx, sy), instances);
      state = 1;
      return;
    }
    if (!Down()) {
      // The release velocity: the last step's movement over the time since
      // the previous update, in whole window pixels per second.
      const int64_t elapsed = now - lastUpdateTime;
      // Example: a last step of dx = 10 with 20000 microseconds since the previous update gives 10
      // / 0.02 = 500 pixels per second, about 5.2 inches per second at 96 dpi. A finger that
      // rested in its last touched update has dx = dy = 0 and cannot flick.
      int32_t vx = 0, vy = 0;
      if (elapsed > 0) {
        const double seconds = static_cast<double>(elapsed) / 1000000.0;
        vx = static_cast<int32_t>(dx / seconds);
        vy = static_cast<int32_t>(dy / seconds);
      }
      const bool flick =
          Gesture_InchDistance(static_cast<float>(vx), static_cast<float>(vy)) > g_GestureSettings.flickSpeed;
      EventData end = BuildEventMap(x, y, px, py);
      end.Add("isflick", flick ? 1 : 0);
      Queue(GESTURE_EVENT_DRAG_END, end, instances);
      if (flick) {
        // Adds the instances under the release point that take flicks to those gathered at the
        // start, so a flick reaches both ends of the drag.
        Gesture_GatherInstances(GESTURE_EVENT_FLICK, x, y, &instances, true);
        Queue(GESTURE_EVENT_FLICK, BuildEventMap(x, y, px, py), instances);
      }
      state = STATE_FINISHED;
      return;
    }
    if (x != px || y != py) Queue(GESTURE_EVENT_DRAGGING, BuildEventMap(x, y, px, py), instances);
  }
};

// Covers the time after a first short touch. With tap counting on, each tap is reported at once
// with its number; with it off, the first tap is held back until it is clear that no double tap
// follows.
class CGestureTap : public CSingleFingerGesture {
 public:
  CGestureTap(int32_t device, int64_t now, int32_t cx, int32_t cy, int32_t startX, int32_t startY)
      : CGestureTap(KIND_TAP, device, now, cx, cy, startX, startY) {}

  void Process(int64_t now) override {
    Update(now);
    if (g_GestureSettings.tapCount) {
      ProcessCounting(now);
    } else {
      ProcessSingle(now);
    }
  }

 protected:
  CGestureTap(int32_t k, int32_t device, int64_t now, int32_t cx, int32_t cy, int32_t startX, int32_t startY)
      : CSingleFingerGesture(k, device) {
    Begin(now);
    Place(cx, cy, startX, startY);
  }

  // Measured from the point where the first touch began, so a series of taps cannot wander off in
  // small steps.
  bool NearStart() const {
    return Gesture_InchDistance(static_cast<float>(x - sx), static_cast<float>(y - sy)) <
           g_GestureSettings.doubleTapDistance;
  }

 private:
  void ProcessCounting(int64_t now);
  void ProcessSingle(int64_t now);
};

// Runs while the finger is down for the second time. Lifting it in time queues the double tap;
// holding or moving it means that this touch was no second tap.
class CGestureDoubleTap : public CGestureTap {
 public:
  CGestureDoubleTap(int32_t device, int64_t now, int32_t cx, int32_t cy)
      : CGestureTap(KIND_DOUBLE_TAP, device, now, cx, cy, cx, cy) {}

  void Process(int64_t now) override {
    Update(now);
    if (Down()) {
      if (!TooLongOrFar(now)) return;
      // With counting off nothing has been sent for the first tap yet, so it is reported here, and
      // the second touch goes on as a drag. With counting on, the tap was already sent and the
      // CGestureTap that runs beside this gesture adds the drag; doing it here too would start
      // two.
      if (!g_GestureSettings.tapCount) {
        AddGesture(std::make_unique<CGestureDrag>(touch, now, sx, sy));
        QueueTap(1, sx, sy, px, py);
      }
      state = STATE_FINISHED;
      return;
    }
    Gesture_GatherInstances(GESTURE_EVENT_DOUBLE_TAP, x, y, &instances, false);
    Queue(GESTURE_EVENT_DOUBLE_TAP, BuildEventMap(x, y, px, py), instances);
    state = STATE_FINISHED;
  }
};

void CGestureTap::ProcessCounting(int64_t now) {
  if (state == STATE_NEW) {
    tapCount = 1;
    QueueTap(tapCount, x, y, px, py);
    // The waiting time runs anew from each tap, so a series may last longer than doubleTapTime as
    // a whole.
    startTime = now;
    state = 1;
    return;
  }
  if (state == 1) {
    if (now - startTime > g_GestureSettings.doubleTapTime) {
      state = STATE_FINISHED;
    } else if (Down()) {
      if (NearStart()) {
        // startTime now marks the new press, since TooLongOrFar measures how long the finger has
        // been held from it.
        startTime = now;
        state = 2;
        // Just the second touch of a series can be a double tap. Its gesture runs in parallel: on
        // the lift this tap queues a tap event with tapcount 2 first, and the double tap event
        // follows. A third touch finds tapCount at 2 and adds nothing.
        if (tapCount == 1) AddGesture(std::make_unique<CGestureDoubleTap>(touch, now, x, y));
      } else {
        state = STATE_FINISHED;
      }
    }
    return;
  }
  // State 2: the finger is down again.
  if (Down()) {
    if (TooLongOrFar(now)) {
      AddGesture(std::make_unique<CGestureDrag>(touch, now, sx, sy));
      state = STATE_FINISHED;
    }
    return;
  }
  ++tapCount;
  QueueTap(tapCount, x, y, px, py);
  startTime = now;
  state = 1;
}

void CGestureTap::ProcessSingle(int64_t now) {
  // startTime is the update in which the first touch was seen lifted, so the wait is counted from
  // the lift and not from the press.
  const bool inTime = now - startTime <= g_GestureSettings.doubleTapTime;
  if (inTime && Down() && NearStart()) {
    AddGesture(std::make_unique<CGestureDoubleTap>(touch, now, x, y));
    state = STATE_FINISHED;
  } else if (inTime && !Down()) {
    // Waiting for a second touch.
  } else {
    QueueTap(1, x, y, px, py);
    state = STATE_FINISHED;
  }
}

// The first stage of each new touch, before it is known what it will be. It queues no event
// itself: a finger held too long or moved too far becomes a drag from the start point, and a
// lifted one becomes a tap.
class CGestureUnknown : public CSingleFingerGesture {
 public:
  CGestureUnknown(int32_t device, int64_t now, int32_t cx, int32_t cy) : CSingleFingerGesture(KIND_UNKNOWN, device) {
    Begin(now);
    Place(cx, cy, cx, cy);
  }

  void Process(int64_t now) override {
    Update(now);
    const bool down = Down();
    if (down && !TooLongOrFar(now)) return;
    if (down) {
      AddGesture(std::make_unique<CGestureDrag>(touch, now, sx, sy));
    } else {
      AddGesture(std::make_unique<CGestureTap>(touch, now, x, y, sx, sy));
    }
    state = STATE_FINISHED;
  }
};

// A gesture of two fingers, each followed through its tracker.
class CTwoFingerGesture : public CGesture {
 public:
  bool InvolvesTouch(int32_t device) const override { return device == m_device1 || device == m_device2; }
  bool InvolvesTracker(int32_t tracker) const override { return tracker == tracker1 || tracker == tracker2; }
  int32_t TouchCount() const override { return 2; }

  // A tracker gone or released ends the gesture with its end event.
  void Process(int64_t) final {
    const bool ended = Read();
    if (state == STATE_NEW) {
      if (m_t1 == nullptr || m_t2 == nullptr) {
        state = STATE_FINISHED;
        return;
      }
      OnStart();
      state = 1;
    } else if (ended) {
      OnEnd();
      state = STATE_FINISHED;
    } else {
      OnMove();
    }
  }

  int32_t tracker1, tracker2;

 protected:
  CTwoFingerGesture(int32_t k, const STouchTracker& t1, const STouchTracker& t2, int64_t now)
      : CGesture(k), tracker1(t1.id), tracker2(t2.id), m_device1(t1.device), m_device2(t2.device) {
    Begin(now);
  }

  // The fingers' latest window positions into m_p1, m_p2 (the last known
  // ones when a tracker is gone); true when the gesture has ended (a
  // tracker gone or released).
  bool Read() {
    m_t1 = FindTracker(tracker1);
    m_t2 = FindTracker(tracker2);
    if (m_t1 != nullptr) {
      m_p1x = m_t1->Latest().x;
      m_p1y = m_t1->Latest().y;
    }
    if (m_t2 != nullptr) {
      m_p2x = m_t2->Latest().x;
      m_p2y = m_t2->Latest().y;
    }
    return m_t1 == nullptr || m_t2 == nullptr || m_t1->released || m_t2->released;
  }
  bool Moved() const { return (m_t1 != nullptr && m_t1->Moved()) || (m_t2 != nullptr && m_t2->Moved()); }

  // The centre stored at the start: the gathering, the view under it.
  void Start(const int32_t (&numbers)[4], int32_t count) {
    m_cx = (static_cast<float>(m_p1x) + static_cast<float>(m_p2x)) / 2.0f;
    m_cy = (static_cast<float>(m_p1y) + static_cast<float>(m_p2y)) / 2.0f;
    const int32_t ix = static_cast<int32_t>(m_cx), iy = static_cast<int32_t>(m_cy);
    // The first number clears the list and the later ones append, which gives one list of
    // instances that take any of the events. It isn't gathered again, so the gesture stays with
    // what lay under its centre at the start.
    for (int32_t i = 0; i < count; ++i) Gesture_GatherInstances(numbers[i], ix, iy, &instances, i > 0);
    m_view = ViewAt(ix, iy);
  }

  // The map: both fingers now, the start centre under `centre` ("midpoint"
  // or "pivot"), then the two measurements.
  EventData BuildEventMap(const char* const (&centre)[6], const char* measureA, double a, const char* measureB,
                          double b) const {
    EventData d;
    d.Add("gesture", id);
    d.Add("touch1", m_device1);
    d.Add("touch2", m_device2);
    AddFinger(&d, m_p1x, m_p1y, kFinger1);
    AddFinger(&d, m_p2x, m_p2y, kFinger2);
    int32_t rx = 0, ry = 0;
    RoomPoint(m_view, static_cast<int32_t>(m_cx), static_cast<int32_t>(m_cy), &rx, &ry);
    float gx = 0, gy = 0;
    IO_WindowToGUI(m_cx, m_cy, &gx, &gy);
    d.Add(centre[0], rx);
    d.Add(centre[1], ry);
    d.Add(centre[2], m_cx);
    d.Add(centre[3], m_cy);
    d.Add(centre[4], gx);
    d.Add(centre[5], gy);
    d.Add(measureA, a);
    d.Add(measureB, b);
    return d;
  }

  // The start (the centre stored, the instances gathered, the start event
  // queued), the end event, and a step of the running gesture.
  virtual void OnStart() = 0;
  virtual void OnEnd() = 0;
  virtual void OnMove() = 0;

  STouchTracker* m_t1 = nullptr;
  STouchTracker* m_t2 = nullptr;
  int32_t m_p1x = 0, m_p1y = 0, m_p2x = 0, m_p2y = 0;
  float m_cx = 0, m_cy = 0;
  int32_t m_view = -1;

 private:
  static constexpr const char* kFinger1[6] = {"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"};
  static constexpr const char* kFinger2[6] = {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"};

  void AddFinger(EventData* d, int32_t wx, int32_t wy, const char* const (&keys)[6]) const {
    int32_t rx = 0, ry = 0;
    RoomPoint(m_view, wx, wy, &rx, &ry);
    float gx = 0, gy = 0;
    IO_WindowToGUI(static_cast<float>(wx), static_cast<float>(wy), &gx, &gy);
    d->Add(keys[0], rx);
    d->Add(keys[1], ry);
    d->Add(keys[2], wx);
    d->Add(keys[3], wy);
    d->Add(keys[4], gx);
    d->Add(keys[5], gy);
  }

  int32_t m_device1, m_device2;
};

constexpr const char* kMidpoint[6] = {"midpointX", "midpointY", "rawmidpointX", "rawmidpointY", "guimidpointX",
                                      "guimidpointY"};
constexpr const char* kPivot[6] = {"pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY"};

class CGesturePinch : public CTwoFingerGesture {
 public:
  CGesturePinch(const STouchTracker& t1, const STouchTracker& t2, int64_t now)
      : CTwoFingerGesture(KIND_PINCH, t1, t2, now) {}

  void OnStart() override {
    // One gathering serves the whole pinch; the dispatch later leaves out instances without a
    // handler for the event at hand.
    Start({GESTURE_EVENT_PINCH_IN, GESTURE_EVENT_PINCH_OUT, GESTURE_EVENT_PINCH_START, GESTURE_EVENT_PINCH_END}, 4);
    m_startDistance = m_lastDistance = Distance();
    Queue(GESTURE_EVENT_PINCH_START, Map(1, 1), instances);
  }
  void OnEnd() override { Queue(GESTURE_EVENT_PINCH_END, Map(1, 1), instances); }
  void OnMove() override {
    if (!Moved()) return;
    const float d = Distance();
    const float absolute = m_startDistance != 0 ? d / m_startDistance : 1.0f;
    if (!(m_lastDistance > 0)) return;
    // Example: fingers that began 2 inches apart, were 2.5 apart at the last change and are now 3
    // apart give a relative scale of 1.2 and an absolute one of 1.5, sent as a pinch out. Moving
    // both fingers alike leaves the relative scale at 1 and sends nothing.
    const float relative = d / m_lastDistance;
    m_lastDistance = d;
    if (relative > 1) {
      Queue(GESTURE_EVENT_PINCH_OUT, Map(relative, absolute), instances);
    } else if (relative < 1) {
      Queue(GESTURE_EVENT_PINCH_IN, Map(relative, absolute), instances);
    }
  }

 private:
  float Distance() const {
    return Gesture_InchDistance(static_cast<float>(m_p2x - m_p1x), static_cast<float>(m_p2y - m_p1y));
  }
  EventData Map(double relative, double absolute) const {
    return BuildEventMap(kMidpoint, "relativescale", relative, "absolutescale", absolute);
  }

  float m_startDistance = 0;
  float m_lastDistance = 0;
};

class CGestureRotate : public CTwoFingerGesture {
 public:
  CGestureRotate(const STouchTracker& t1, const STouchTracker& t2, int64_t now)
      : CTwoFingerGesture(KIND_ROTATE, t1, t2, now) {}

  void OnStart() override {
    // The trailing 0 just fills the array of four; the count of 3 keeps it from being gathered.
    Start({GESTURE_EVENT_ROTATING, GESTURE_EVENT_ROTATE_START, GESTURE_EVENT_ROTATE_END, 0}, 3);
    double angle = 0;
    if (Angle(&angle)) m_startAngle = m_lastAngle = angle;
    Queue(GESTURE_EVENT_ROTATE_START, Map(0, 0), instances);
  }
  void OnEnd() override {
    Queue(GESTURE_EVENT_ROTATE_END, Map(0, m_accumulated * kDegreesPerRadian), instances);
  }
  void OnMove() override {
    double angle = 0;
    if (!Angle(&angle) || angle == m_lastAngle) return;
    const double step = WrapStep(angle - m_lastAngle);
    // Adds up the short steps instead of comparing with the start angle, so turning on past a full
    // circle goes on to 370 degrees and does not fall back to 10.
    m_accumulated += step;
    Queue(GESTURE_EVENT_ROTATING, Map(step * kDegreesPerRadian, m_accumulated * kDegreesPerRadian), instances);
    m_lastAngle = angle;
  }

 private:
  EventData Map(double relative, double absolute) const {
    return BuildEventMap(kPivot, "relativeangle", relative, "absoluteangle", absolute);
  }
  // The line between the fingers now; false while they coincide.
  bool Angle(double* angle) const {
    return AngleOf((m_p2x - m_p1x) / static_cast<double>(s_dpiX), (m_p2y - m_p1y) / static_cast<double>(s_dpiY),
                   angle);
  }

  double m_startAngle = 0;
  double m_lastAngle = 0;
  double m_accumulated = 0;
};

// ------------------------------------------------ two-finger detection

// Whether a pair is already taken: by a gesture of `kind` over both
// trackers, or by any two-finger gesture over just one of them.
bool PairTaken(int32_t kind, int32_t a, int32_t b) {
  for (const auto& g : s_gestures) {
    const bool ia = g->InvolvesTracker(a), ib = g->InvolvesTracker(b);
    if (g->kind == kind && ia && ib) return true;
    if (g->TouchCount() == 2 && ia != ib) return true;
  }
  return false;
}

// The value is the cosine between a finger's movement and the line to the other finger: 1 is
// straight towards it, -1 straight away. With both limits at 45 degrees it must be above 0.707 or
// below -0.707; movement across the line gives 0 and does not count.
bool Qualifies(double value) {
  return value > std::cos(g_GestureSettings.pinchAngleTowards * kRadiansPerDegree) ||
         value < -std::cos(g_GestureSettings.pinchAngleAway * kRadiansPerDegree);
}

bool PinchStarts(const STouchTracker& t1, const STouchTracker& t2) {
  const SGestureSample& l1 = t1.Latest();
  const SGestureSample& l2 = t2.Latest();
  const double m1x = l1.inchX - t1.first.inchX, m1y = l1.inchY - t1.first.inchY;
  const double m2x = l2.inchX - t2.first.inchX, m2y = l2.inchY - t2.first.inchY;
  const double pd = g_GestureSettings.pinchDistance;
  const double s1 = m1x * m1x + m1y * m1y, s2 = m2x * m2x + m2y * m2y;
  // One finger beyond the pinch distance is enough, so a pinch with a resting thumb is recognised.
  // Squares are compared to spare the roots.
  if (!(s1 > pd * pd) && !(s2 > pd * pd)) return false;
  double dirX = l2.inchX - l1.inchX, dirY = l2.inchY - l1.inchY;
  const double dirLength = std::sqrt(dirX * dirX + dirY * dirY);
  if (dirLength > 0) {
    dirX /= dirLength;
    dirY /= dirLength;
  } else {
    dirX = dirY = 0;
  }
  const double len1 = std::sqrt(s1), len2 = std::sqrt(s2);
  const double u1x = len1 > 0 ? m1x / len1 : 0, u1y = len1 > 0 ? m1y / len1 : 0;
  const double u2x = len2 > 0 ? m2x / len2 : 0, u2y = len2 > 0 ? m2y / len2 : 0;
  // The direction runs from finger 1 to finger 2, hence the minus sign for finger 2: both values
  // are positive for fingers that approach. With finger 1 at the left moving right, a1 is 1;
  // moving left, it is -1.
  const double a1 = u1x * dirX + u1y * dirY;
  const double a2 = -(u2x * dirX + u2y * dirY);
  const bool still1 = len1 < kStill, still2 = len2 < kStill;
  // A resting finger has no usable direction, so the moving one decides alone.
  if (still1) return still2 ? Qualifies(a1) : Qualifies(a2);
  if (still2) return Qualifies(a1);
  // The cosine between the two movements: -1 for fingers moving in opposite directions, 1 for two
  // that slide side by side. The latter fails the test below, which keeps a two-finger swipe from
  // being taken for a pinch.
  const double opposite = u1x * u2x + u1y * u2y;
  return opposite < -std::cos(g_GestureSettings.oppositeAngle * kRadiansPerDegree) && (Qualifies(a1) || Qualifies(a2));
}

void DetectPinches(int64_t now) {
  for (size_t i = 0; i < s_trackers.size(); ++i) {
    for (size_t j = i + 1; j < s_trackers.size(); ++j) {
      const STouchTracker& t1 = *s_trackers[i];
      const STouchTracker& t2 = *s_trackers[j];
      if (t1.released || t2.released || PairTaken(KIND_PINCH, t1.id, t2.id)) continue;
      if (PinchStarts(t1, t2)) AddGesture(std::make_unique<CGesturePinch>(t1, t2, now));
    }
  }
}

// Walks both histories back from their latest samples together, adding up
// the turns of the line between the fingers while they keep one direction;
// true when the walk covered the whole rotate time and turned further than
// the rotate angle.
bool RotationStarts(const STouchTracker& t1, const STouchTracker& t2, int64_t now) {
  const int64_t horizon = now - g_GestureSettings.rotateTime;
  int32_t b1 = 0, b2 = 0;
  double total = 0, previousAngle = 0;
  bool havePrevious = false;
  int64_t reached = 0;
  for (;;) {
    const SGestureSample& s1 = t1.Back(b1);
    const SGestureSample& s2 = t2.Back(b2);
    reached = static_cast<int64_t>(std::min(s1.time, s2.time));
    double angle = 0;
    if (AngleOf(s2.inchX - s1.inchX, s2.inchY - s1.inchY, &angle)) {
      if (havePrevious) {
        const double next = total + WrapStep(angle - previousAngle);
        // A small turn back merely lowers the total; the walk stops where the sum would change
        // sign. From 0.05, a step of -0.02 leaves 0.03 and goes on, while -0.08 would give -0.03
        // and ends the walk with 0.05.
        if ((total > 0 && next < 0) || (total < 0 && next > 0)) break;
        total = next;
      }
      previousAngle = angle;
      havePrevious = true;
    }
    if (static_cast<int64_t>(s1.time) < horizon && static_cast<int64_t>(s2.time) < horizon) break;
    // Steps back in whichever history is newer, or in both when the times are equal, so that the
    // compared samples stay close in time even if one finger came down later.
    if (s1.time >= s2.time) ++b1;
    if (s2.time >= s1.time) ++b2;
    if (b1 >= t1.count || b2 >= t2.count) break;
  }
  // Histories that end after the horizon fail here: two fingers that have not been down together
  // for the whole rotate time start no rotation, however far they turned.
  return reached <= horizon && std::fabs(total) > g_GestureSettings.rotateAngle * kRadiansPerDegree;
}

void DetectRotations(int64_t now) {
  for (size_t i = 0; i < s_trackers.size(); ++i) {
    for (size_t j = i + 1; j < s_trackers.size(); ++j) {
      const STouchTracker& t1 = *s_trackers[i];
      const STouchTracker& t2 = *s_trackers[j];
      if (t1.released || t2.released || PairTaken(KIND_ROTATE, t1.id, t2.id)) continue;
      if (RotationStarts(t1, t2, now)) AddGesture(std::make_unique<CGestureRotate>(t1, t2, now));
    }
  }
}

// --------------------------------------------------------------- steps

void UpdateTrackers(int64_t now) {
  // Erases the trackers released in the previous update before marking new releases. Each released
  // tracker is thus seen by one round of Process calls, where a two-finger gesture reads its last
  // position.
  s_trackers.erase(std::remove_if(s_trackers.begin(), s_trackers.end(), [](const auto& t) { return t->released; }),
                   s_trackers.end());
  const uint64_t time = static_cast<uint64_t>(now);
  for (auto& t : s_trackers) {
    if (!FingerDown(t->device)) {
      t->released = true;
      t->releaseTime = now;
    } else {
      t->Add(time, IO_GetRawMouseX(t->device), IO_GetRawMouseY(t->device));
    }
  }
  for (int32_t device = 0; device < GESTURE_DEVICES; ++device) {
    if (!FingerDown(device)) continue;
    const bool tracked = std::any_of(s_trackers.begin(), s_trackers.end(),
                                     [&](const auto& t) { return t->device == device && !t->released; });
    if (tracked) continue;
    auto t = std::make_unique<STouchTracker>();
    t->device = device;
    t->id = s_nextTrackerId++;
    t->Add(time, IO_GetRawMouseX(device), IO_GetRawMouseY(device));
    // Set after Add so that it carries the inch position worked out there; PinchStarts measures
    // the finger's whole movement from it.
    t->first = t->Latest();
    s_trackers.push_back(std::move(t));
  }
}

void StartGestures(int64_t now) {
  for (int32_t device = 0; device < GESTURE_DEVICES; ++device) {
    if (!FingerDown(device)) continue;
    // A waiting tap counts as involved although its finger is up, so a second touch is left to it
    // and does not begin as a new undecided gesture. The fingers of a pinch or rotation are
    // covered in the same way.
    const bool involved =
        std::any_of(s_gestures.begin(), s_gestures.end(), [&](const auto& g) { return g->InvolvesTouch(device); });
    if (!involved)
      AddGesture(std::make_unique<CGestureUnknown>(device, now, IO_GetRawMouseX(device), IO_GetRawMouseY(device)));
  }
  // Runs after the finger gestures and does not stop them: a finger that drags can also become
  // part of a pinch or rotation.
  DetectPinches(now);
  DetectRotations(now);
}

}  // namespace

// ---------------------------------------------------------------- public

float Gesture_InchDistance(float dx, float dy) {
  const float x = dx / s_dpiX, y = dy / s_dpiY;
  return std::sqrt(x * x + y * y);
}

// Finds the instances under a window point that are listed for this gesture event and adds their
// ids. The point is converted through the view under it. With append, ids already present are
// skipped, so an instance listed for several events still gets each of them once.
void Gesture_GatherInstances(int32_t number, int32_t x, int32_t y, std::vector<int32_t>* list, bool append) {
  if (!append) list->clear();
  int32_t rx = x, ry = y;
  Window_PointToRoom(x, y, &rx, &ry);
  // The counter gives this walk its own stamp; Receives leaves out an instance whose
  // m_creationPass is above it.
  const uint64_t before = Run_InstancePassCounter++;
  EventList_ForEachInstance(EVENT_GESTURE, number, [&](CInstance* instance) {
    if (!Receives(instance, before)) return;
    if (append && std::find(list->begin(), list->end(), instance->id) != list->end()) return;
    if (instance->CollisionPoint(static_cast<float>(rx), static_cast<float>(ry), true)) list->push_back(instance->id);
  });
}

// Sends each event first to its gathered instances and then, under the number raised by
// GESTURE_GLOBAL_OFFSET, to the instances listed for that global event, wherever the finger is.
// The map is readable through g_EventDataMap during its event alone.
void Gesture_DispatchEvents() {
  for (size_t e = 0; e < s_events.size(); ++e) {
    // The event is copied: an event handler may not add events, but its
    // list must not move under the walk either way.
    const SGestureEvent event = s_events[e];
    g_EventDataMap = event.map;
    const uint64_t before = Run_InstancePassCounter++;
    for (const int32_t id : event.instances) {
      // The list holds ids and not pointers because an earlier handler may have removed an
      // instance; the id is looked up again and the result tested just before the call.
      CInstance* instance = Instance_FindById(id);
      if (Receives(instance, before) && Handles(instance, event.kind))
        PerformInstanceEvent(instance, instance, EVENT_GESTURE, event.kind);
    }
    const int32_t global = GESTURE_GLOBAL_OFFSET + event.kind;
    EventList_ForEachInstance(EVENT_GESTURE, global, [&](CInstance* instance) {
      if (Receives(instance, before)) PerformInstanceEvent(instance, instance, EVENT_GESTURE, global);
    });
    g_EventDataMap = -1;
  }
}

void Gesture_Update() {
  if (!g_LayerFormat) return;
  // Releases the maps of the previous update. Queue only appends, so without this the old events
  // would be dispatched again.
  FreeEvents();
  // Must come before UpdateTrackers, which stores inches worked out from these values.
  s_dpiX = static_cast<float>(Win32_GetDpiX());
  s_dpiY = static_cast<float>(Win32_GetDpiY());
  const int64_t now = IO_Reading(EInputReading::kClock, Timing_GetMicroseconds());
  UpdateTrackers(now);
  // The size is read again in each round because Process may add gestures. The objects are held by
  // pointer, so g stays valid when the vector grows. A short touch thus passes from undecided to
  // its first tap within one update.
  for (size_t i = 0; i < s_gestures.size(); ++i) {
    CGesture* g = s_gestures[i].get();
    g->Process(now);
    g->lastUpdateTime = now;
  }
  Gesture_DispatchEvents();
  // Comes before StartGestures so that a finger whose gesture has just ended counts as free and,
  // if still down, begins a new one in this same update.
  s_gestures.erase(std::remove_if(s_gestures.begin(), s_gestures.end(),
                                  [](const auto& g) { return g->state == STATE_FINISHED; }),
                   s_gestures.end());
  StartGestures(now);
}

// Frees the queued maps as well as the gestures and trackers; no end events are sent for gestures
// still running.
void Gesture_Shutdown() {
  FreeEvents();
  s_gestures.clear();
  s_trackers.clear();
}
