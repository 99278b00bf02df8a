// The step's event stages.
#include "run/step_events.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/ds_link.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/instance_lists.h"
#include "core/value.h"
#include "data/object.h"
#include "data/room.h"
#include "data/timeline.h"
#include "run/camera.h"
#include "run/event_dispatch.h"
#include "run/game_step.h"
#include "run/gesture.h"
#include "run/io_main.h"
#include "core/matrix.h"
#include "run/room_run.h"

// Event_DoMouse moves these into the previous pair and reads the new position once per step, so
// the mouse hit tests of a step all use the same point.
int32_t Run_MouseX = 0;
int32_t Run_MouseY = 0;
int32_t Run_MousePreviousX = 0;
int32_t Run_MousePreviousY = 0;
// Holds -1 unless a result is being delivered. Event_DoAsync passes its address to the record's
// handler, and PerformAndFree destroys the map named here once the event has run.
int32_t g_AsyncLoad = -1;
int32_t g_EventDataMap = -1;

namespace {

// Calls fn(instance) for every instance of the own lists of the objects
// listed for (type, number) that qualifies against `before`.
template <typename Fn>
void ForListed(int32_t type, int32_t number, uint64_t before, Fn fn) {
  EventList_ForEachInstance(type, number, [&](CInstance* instance) {
    if (Run_Qualifies(instance, before)) fn(instance);
  });
}

void PerformListed(int32_t type, int32_t number) { Event_PerformListed(type, number); }

// Accepts 60 to 64, 67 and 69 to 75; the numbers 65, 66 and 68 inside that span are refused.
bool IsAsyncNumber(int32_t number) {
  return (number >= 60 && number <= 64) || number == 67 || (number >= 69 && number <= 75);
}

void StepEventsDestroyMap(int32_t map) {
  // Map 0 is a real index, so only negative values mean that there is no map.
  if (map >= 0) DsMap_Free(map);
}

// Performs the event the handler's number names (60 and above) with the map
// it left in async_load, then destroys that map.
void PerformAndFree(int32_t number) {
  // A handler that returns a smaller number gets no event, but the map it may have made is still
  // destroyed below.
  if (number >= EV_OTHER_ASYNC_FIRST) Event_PerformAsyncOther(number);
  StepEventsDestroyMap(g_AsyncLoad);
  g_AsyncLoad = -1;
}

}  // namespace

// ------------------------------------------------------- list performers

void Event_PerformKeyboard(int32_t number) { PerformListed(EVENT_KEYBOARD, number); }
void Event_PerformKeyPress(int32_t number) { PerformListed(EVENT_KEYPRESS, number); }
void Event_PerformKeyRelease(int32_t number) { PerformListed(EVENT_KEYRELEASE, number); }
void Event_PerformMouseGlobal(int32_t number) { PerformListed(EVENT_MOUSE, number); }
void Event_PerformJoystick(int32_t number) { PerformListed(EVENT_MOUSE, number); }

void Event_PerformMouseLocal(int32_t number) {
  // Keeps the counter's old value for this pass and moves the counter on. The other passes in this
  // file take their number the same way, so each has its own.
  const uint64_t before = Run_InstancePassCounter++;
  ForListed(EVENT_MOUSE, number, before, [&](CInstance* instance) {
    // The hit test comes right before the instance's own event, so an instance moved by an earlier
    // handler is tested where it stands by then.
    if (instance->CollisionPoint(static_cast<float>(Run_MouseX), static_cast<float>(Run_MouseY), true))
      PerformInstanceEvent(instance, instance, EVENT_MOUSE, number);
  });
}

void Event_PerformServiceOther(int32_t number) {
  const uint64_t before = Run_InstancePassCounter++;
  ForListed(EVENT_OTHER, number, before, [&](CInstance* instance) {
    PerformEvent(instance, instance, instance->object_index, EVENT_OTHER, number);
  });
}

void Event_PerformAsyncOther(int32_t number) {
  if (!IsAsyncNumber(number)) {
    // The pass counter moves on by one here too, just as Event_PerformServiceOther would have
    // moved it.
    ++Run_InstancePassCounter;
    return;
  }
  Event_PerformServiceOther(number);
}

// ----------------------------------------------------------------- stages

void Event_DoStep(int32_t kind) { PerformListed(EVENT_STEP, kind); }

// Alarms run in ascending order under one pass number. An alarm event that sets a later alarm to 1
// can therefore see it counted down and performed in the same step, while one that sets its own
// alarm again waits for the next step.
void Event_DoAlarms() {
  const uint64_t before = Run_InstancePassCounter++;
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) {
    ForListed(EVENT_ALARM, a, before, [&](CInstance* instance) {
      if (instance->alarm[a] < 0) return;
      // An alarm set to 3 goes to 2, 1 and 0 and performs its event on the third step. One already
      // at 0 drops to -1 silently and then rests. The value is stored before the event runs, so
      // the handler can set the alarm again.
      if (--instance->alarm[a] == 0) PerformInstanceEvent(instance, instance, EVENT_ALARM, a);
    });
  }
}

void Event_DoTimelines() {
  const uint64_t before = Run_InstancePassCounter++;
  CInstanceList* active = Run_ActiveList();
  if (active == nullptr) return;
  for (CInstance* instance = active->first; instance != nullptr;) {
    // The link is read before any moment runs, because a moment's code may change the list this
    // instance is in.
    CInstance* next = instance->m_next;
    CTimeLine* timeline = Run_Qualifies(instance, before) && instance->timeline_running != 0
                              ? TimeLine_Data(instance->timeline_index)
                              : nullptr;
    if (timeline == nullptr || timeline->GetCount() == 0) {
      instance = next;
      continue;
    }
    // Index, position and speed are copied because a moment may change them; the rest of this turn
    // works from the values at its start.
    const int32_t index = instance->timeline_index;
    const float p = instance->timeline_position;
    const float s = instance->timeline_speed;
    if (s >= 0.0f) {
      // Speed 0 runs the moments a script moved the position past.
      const double from = s == 0.0f ? instance->m_timelineValue : p;
      // The end index is left out of the run. At position 4 with speed 1 the run stops short of
      // FindMoment(5), and the next step, at position 5, starts from that same index, so a moment
      // on the border runs once.
      const int32_t end = timeline->FindMoment(static_cast<double>(p) + s);
      for (int32_t m = timeline->FindMoment(from); m < end; ++m) {
        Timeline_RunMoment(instance, instance, index, m);
        // The moment may have removed the timeline, so it is looked up again by index and a null
        // result ends the run.
        timeline = TimeLine_Data(index);
        if (timeline == nullptr) break;
      }
    } else {
      const int32_t stop = timeline->FindMoment(static_cast<double>(p) + s);
      // The backward run counts down from the moment at or before the position and leaves out the
      // stop index, as the forward run leaves out its end.
      for (int32_t m = timeline->FindMomentAtOrBefore(p); m >= 0 && m > stop; --m) {
        Timeline_RunMoment(instance, instance, index, m);
        timeline = TimeLine_Data(index);
        if (timeline == nullptr) break;
      }
    }
    // The position advances only when no moment changed it, so a jump made by a script stands.
    if (instance->timeline_position == p) instance->timeline_position = p + s;
    // Kept for the speed 0 case above. If the position was 10 and a script moves it to 15, the
    // next step looks up its moments from 10 up to 15 and then stores 15, so they are not run
    // again.
    instance->m_timelineValue = p;
    timeline = TimeLine_Data(index);
    if (instance->timeline_loop != 0 && timeline != nullptr && timeline->GetCount() > 0) {
      const float last = static_cast<float>(timeline->GetTime(timeline->GetCount() - 1));
      if (s >= 0.0f) {
        // The comparison is strict because a moment at the position itself runs one step later.
        // With the last moment at 30 and speed 1, position 30 stays, the next step runs that
        // moment, and 31 then wraps to 0.
        if (instance->timeline_position > last) instance->timeline_position = 0.0f;
      } else if (instance->timeline_position < 0.0f) {
        instance->timeline_position = last;
      }
    }
    instance = next;
  }
}

// Each key from 8 up gets its held, press and release events in that order. Numbers 0 and 1 are no
// keys here: after the loop they report whether no key or some key was in each state.
void Event_DoKeyboard() {
  bool anyHeld = false, anyPressed = false, anyReleased = false;
  // While every key is idle no key event runs that could change a later key.
  const int32_t from = IO_KeysIdleFrom(8) ? IO_KEY_COUNT : 8;
  for (int32_t k = from; k < IO_KEY_COUNT; ++k) {
    // Keys are read as their turn comes: an event may change later ones.
    if (k % IO_KEY_GROUP == 0 && IO_KeyGroupIdle(k)) {
      // The loop's own increment adds the last one, so the walk continues at the first key of the
      // next group.
      k += IO_KEY_GROUP - 1;
      continue;
    }
    // Read once, before the held event, so that the handler cannot cancel the press event that
    // follows. The release state is read only after both events have run.
    const bool pressed = IO_KeyWasPressed(k);
    if (IO_KeyIsDown(k) || pressed) {
      anyHeld = true;
      // A key counts as held when it was pressed this step even if it is already up again, so a
      // short tap still gets one held event.
      Event_PerformKeyboard(k);
      if (pressed) {
        anyPressed = true;
        Event_PerformKeyPress(k);
      }
    }
    if (IO_KeyWasReleased(k)) {
      anyReleased = true;
      Event_PerformKeyRelease(k);
    }
  }
  Event_PerformKeyboard(anyHeld ? 1 : 0);
  Event_PerformKeyPress(anyPressed ? 1 : 0);
  Event_PerformKeyRelease(anyReleased ? 1 : 0);
}

namespace {

// Buttons 1 to 3 map to consecutive event numbers: button 2 gives local event 1 and the global
// left event plus 1. The no-button event has only a local form and runs when none of the three was
// down or pressed.
void MouseButtonEvents() {
  bool any = false;
  for (int32_t b = 1; b <= 3; ++b) {
    if (IO_Button_Down(b, 0) || IO_Button_Pressed(b, 0)) {
      any = true;
      Event_PerformMouseLocal(b - 1);
      Event_PerformMouseGlobal(EV_MOUSE_GLOBAL_LEFT + b - 1);
    }
  }
  if (!any) Event_PerformMouseLocal(EV_MOUSE_NOBUTTON);
}

}  // namespace

void Event_DoMouse() {
  Gesture_Update();
  // The old position must be saved before the new one is read, or both pairs would be equal.
  Run_MousePreviousX = Run_MouseX;
  Run_MousePreviousY = Run_MouseY;
  Run_MouseX = IO_MouseX();
  Run_MouseY = IO_MouseY();
  // g_LayerFormat decides the order: without it the held events come before the press events, with
  // it they come after. They run once per step either way.
  if (!g_LayerFormat) MouseButtonEvents();
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_Button_Pressed(b, 0)) continue;
    Event_PerformMouseLocal(EV_MOUSE_LEFT_PRESS + b - 1);
    // Sent once for each button pressed, before that button's own global event, so two buttons
    // pressed in one step send it twice.
    Event_PerformMouseGlobal(EV_MOUSE_GLOBAL_PRESS);
    Event_PerformMouseGlobal(EV_MOUSE_GLOBAL_LEFT_PRESS + b - 1);
  }
  if (g_LayerFormat) MouseButtonEvents();
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_Button_Released(b, 0)) continue;
    Event_PerformMouseLocal(EV_MOUSE_LEFT_RELEASE + b - 1);
    Event_PerformMouseGlobal(EV_MOUSE_GLOBAL_RELEASE);
    Event_PerformMouseGlobal(EV_MOUSE_GLOBAL_LEFT_RELEASE + b - 1);
  }
  Event_DoMouseEnterLeave();
  if (IO_WheelUp(0)) Event_PerformMouseGlobal(EV_MOUSE_WHEEL_UP);
  if (IO_WheelDown(0)) Event_PerformMouseGlobal(EV_MOUSE_WHEEL_DOWN);
}

void Event_DoMouseEnterLeave() {
  // The mouse-over state (m_word2): bits 0-1 the state now (1 inside,
  // 2 outside), bits 2-3 what changed since the last step.
  const uint64_t s = Run_InstancePassCounter++;
  // This first pass only updates states and runs no events, so every change is known before an
  // enter handler can move anything.
  auto visit = [&](int32_t number) {
    const SEventObjectList* list = EventList_Get(EVENT_MOUSE, number);
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->count; ++i) {
      CObject* object = Object_FindByIndex(list->objects[i]);
      if (object == nullptr) continue;
      for (SLinkedListNode<CInstance>* node = object->m_instances.head; node != nullptr; node = node->next) {
        CInstance* instance = node->value;
        if (instance == nullptr || instance->m_marked || instance->m_deactivated || instance->m_creationPass >= s)
          continue;
        // The stamp keeps an object listed for both enter and leave from being visited twice; a
        // second visit would compare the new state with itself and erase the change.
        instance->m_creationPass = s;
        const bool inside =
            instance->CollisionPoint(static_cast<float>(Run_MouseX), static_cast<float>(Run_MouseY), true);
        const int32_t now = inside ? 1 : 2;
        // Going from outside (2) to inside (1) gives 3 in the upper bits and 13 in all, which
        // contains 5 and means enter. The way back gives 14, which contains 10 and means leave.
        // Staying inside gives 1, which matches neither.
        instance->m_word2 = ((now ^ (instance->m_word2 & 3)) << 2) | now;
      }
    }
  };
  visit(EV_MOUSE_ENTER);
  visit(EV_MOUSE_LEAVE);
  auto perform = [&](int32_t number, int32_t bits) {
    const uint64_t before = Run_InstancePassCounter++;
    ForListed(EVENT_MOUSE, number, before, [&](CInstance* instance) {
      if ((instance->m_word2 & bits) == bits) PerformInstanceEvent(instance, instance, EVENT_MOUSE, number);
    });
  };
  perform(EV_MOUSE_ENTER, 5);
  perform(EV_MOUSE_LEAVE, 10);
}

void Event_DoOther() {
  const int32_t width = Run_RoomWidth();
  const int32_t height = Run_RoomHeight();
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // The outside-room state (m_timelineFlag) is set while the instance is
  // outside, so the event fires once on leaving.
  uint64_t before = Run_InstancePassCounter++;
  ForListed(EVENT_OTHER, EV_OTHER_OUTSIDE, before, [&](CInstance* instance) {
    bool inside;
    if (instance->sprite_index < 0 && instance->mask_index < 0) {
      // With neither sprite nor mask there is no box to test, so the position alone decides.
      inside = instance->x >= 0.0f && instance->x <= w && instance->y >= 0.0f && instance->y <= h;
    } else {
      if (instance->m_bboxDirty) instance->ComputeBoundingBox(true);
      const SBoundingBox& box = instance->m_bbox;
      // Touching the edge still counts as inside: in a room 640 wide, a box whose left side is 640
      // is inside and one at 641 is outside.
      inside = box.right >= 0 && box.left <= width && box.bottom >= 0 && box.top <= height;
    }
    if (inside) {
      instance->m_timelineFlag = 0;
    } else {
      if (instance->m_timelineFlag == 0) PerformInstanceEvent(instance, instance, EVENT_OTHER, EV_OTHER_OUTSIDE);
      // Set even when the handler has moved the instance back in; the event can fire again only
      // after a later step has found it inside and cleared the flag.
      instance->m_timelineFlag = 1;
    }
  });
  before = Run_InstancePassCounter++;
  ForListed(EVENT_OTHER, EV_OTHER_BOUNDARY, before, [&](CInstance* instance) {
    bool crosses;
    if (instance->sprite_index < 0 && instance->mask_index < 0) {
      crosses = instance->x < 0.0f || instance->x > w || instance->y < 0.0f || instance->y > h;
    } else {
      if (instance->m_bboxDirty) instance->ComputeBoundingBox(true);
      const SBoundingBox& box = instance->m_bbox;
      // No flag is kept here, so the event repeats every step while the test holds. A box wholly
      // outside, such as -20 to -10, passes it too, while a right side equal to the width does
      // not.
      crosses = box.left < 0 || box.right > width || box.top < 0 || box.bottom > height;
    }
    if (crosses) PerformInstanceEvent(instance, instance, EVENT_OTHER, EV_OTHER_BOUNDARY);
  });
  Event_DoViewEvents();
}

// --------------------------------------------------- asynchronous events

void Event_DoAsync() {
  IAP_ServiceEvents();
  Async_DrainScriptCalls();
  Http_ReapThreads();
  // Held until the function returns, so the handlers and the events they cause run under the lock.
  // The three calls above are made before it is taken.
  DsMutexGuard lock;
  for (HTTP_REQ_CONTEXT* record = Async_ListHead(); record != nullptr;) {
    HTTP_REQ_CONTEXT* next = record->m_next;
    if (!record->m_active) {
      record = next;
      continue;
    }
    if (record->m_poll != nullptr) record->m_poll(record);
    // Read after the poll, so a record that its poll finishes is delivered in this same step.
    const int32_t status = record->m_status;
    if (status == ASYNC_STATUS_IN_PROGRESS) {
      // The record stays; its progress is reported every step.
      g_AsyncLoad = -1;
      if (record->m_onResult != nullptr)
        PerformAndFree(Http_BuildProgressEvent(record, record->m_userData, &g_AsyncLoad));
      g_AsyncLoad = -1;
    } else if (status == ASYNC_STATUS_FINISHED) {
      // Unlinked before its handler runs; then the walk starts again at the
      // head, so every record that is done is delivered this step.
      Async_Unlink(record);
      g_AsyncLoad = -1;
      // The handler runs first, as the argument, and fills g_AsyncLoad; only then does
      // PerformAndFree perform the event and destroy the map.
      if (record->m_onResult != nullptr) PerformAndFree(record->m_onResult(record, record->m_userData, &g_AsyncLoad));
      g_AsyncLoad = -1;
      // Cleanup and deletion come after the event, so the record and its data last for the whole
      // delivery.
      if (record->m_cleanup != nullptr) record->m_cleanup(record);
      delete record;
      record = Async_ListHead();
      continue;
    }
    record = next;
  }
}

// ------------------------------------------------------------ view events

namespace {

// The part of the room a view shows: four corners in order around it, their
// bounds and whether the corners (rather than the bounds) describe it.
struct SViewRegion {
  int32_t x[4], y[4];
  int32_t left, top, right, bottom;
  bool rotated;
  int32_t interior;  // side of every edge the region lies on: 1, -1, 0 flat
};

// In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4. Turned and
// camera corners are truncated instead.
int32_t RoundToNearest(double value) { return Real_TruncToInt32(std::nearbyint(value)); }

// Which side of the line through edge e the point lies on.
double Side(const SViewRegion& r, int e, double px, double py) {
  // The mask joins the last corner back to the first. For an edge from (0,0) to (10,0), the point
  // (5,3) gives 30 and (5,-3) gives -30; 0 means on the line. The products are doubles, so large
  // coordinates do not overflow an integer.
  const int n = (e + 1) & 3;
  return (static_cast<double>(r.x[n]) - r.x[e]) * (py - r.y[e]) -
         (static_cast<double>(r.y[n]) - r.y[e]) * (px - r.x[e]);
}

bool Beyond(const SViewRegion& r, int e, double px, double py) {
  const double side = Side(r, e, px, py);
  // A region without area has no inner side, so every point off the line is beyond it.
  if (r.interior == 0) return side != 0.0;
  return r.interior > 0 ? side < 0.0 : side > 0.0;
}

// The corners in their order give the bounds and the region's side.
void FinishRegion(SViewRegion* r) {
  r->left = r->right = r->x[0];
  r->top = r->bottom = r->y[0];
  double area = 0.0;
  for (int i = 0; i < 4; ++i) {
    r->left = std::min(r->left, r->x[i]);
    r->right = std::max(r->right, r->x[i]);
    r->top = std::min(r->top, r->y[i]);
    r->bottom = std::max(r->bottom, r->y[i]);
    const int n = (i + 1) & 3;
    // Sums twice the signed area, whose sign tells which way the corners run. For (0,0), (10,0),
    // (10,5), (0,5) it is 100, so interior is 1, matching the positive result Side gives for
    // points within.
    area += static_cast<double>(r->x[i]) * r->y[n] - static_cast<double>(r->x[n]) * r->y[i];
  }
  r->interior = area > 0.0 ? 1 : area < 0.0 ? -1 : 0;
}

SViewRegion RegionOfView(const SRoomView& view) {
  SViewRegion r{};
  if (g_LayerFormat) {
    CCamera* camera = g_CameraManager.GetCamera(view.cameraId);
    // Without a camera the region stays all zero and unrotated: the single point (0,0).
    if (camera == nullptr) return r;
    if (camera->IsViewDirty()) camera->Update();
    float m[16];
    camera->GetInvViewProjMat(m);
    const float px[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    const float py[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    for (int i = 0; i < 4; ++i) {
      // Takes the corners of the -1 to 1 view square back into the room through the inverse
      // matrix, using only the x, y and translation terms.
      r.x[i] = Real_TruncToInt32(px[i] * m[0] + py[i] * m[4] + m[12]);
      r.y[i] = Real_TruncToInt32(px[i] * m[1] + py[i] * m[5] + m[13]);
    }
    // Set even for a camera that is not turned, so the edge tests are always used along with the
    // bounds.
    r.rotated = true;
    FinishRegion(&r);
    return r;
  }
  const float w = view.viewW, h = view.viewH;
  if (view.angle > 0.0001f) {
    const double a = static_cast<double>(view.angle) * MATRIX_DEGREES_TO_RADIANS;
    const double c = std::cos(a), s = std::sin(a);
    const double cx = view.viewX + w * 0.5, cy = view.viewY + h * 0.5;
    const double dx[4] = {-w * 0.5, w * 0.5, w * 0.5, -w * 0.5};
    const double dy[4] = {h * 0.5, h * 0.5, -h * 0.5, -h * 0.5};
    for (int i = 0; i < 4; ++i) {
      // Turns each corner about the view's centre. A 200 by 100 view at (0,0) turned by 90 degrees
      // takes its first corner, offset (-100,50) from (100,50), to about (50,-50).
      r.x[i] = Real_TruncToInt32(cx + dx[i] * c - dy[i] * s);
      r.y[i] = Real_TruncToInt32(cy + dx[i] * s + dy[i] * c);
    }
    r.rotated = true;
    FinishRegion(&r);
    return r;
  }
  r.left = RoundToNearest(view.viewX);
  r.top = RoundToNearest(view.viewY);
  // The sum is rounded, not the width: a view at 10.4 that is 100.2 wide runs from 10 to 111. This
  // branch leaves rotated false, so the bounds alone decide and interior is not used.
  r.right = RoundToNearest(static_cast<double>(view.viewX) + w);
  r.bottom = RoundToNearest(static_cast<double>(view.viewY) + h);
  const int32_t xs[4] = {r.left, r.right, r.right, r.left};
  const int32_t ys[4] = {r.top, r.top, r.bottom, r.bottom};
  for (int i = 0; i < 4; ++i) {
    r.x[i] = xs[i];
    r.y[i] = ys[i];
  }
  return r;
}

bool HasShape(const CInstance* instance) { return instance->sprite_index >= 0 || instance->mask_index >= 0; }

const SBoundingBox& BoxOf(CInstance* instance) {
  if (instance->m_bboxDirty) instance->ComputeBoundingBox(true);
  return instance->m_bbox;
}

bool Overlaps(const SViewRegion& r, const SBoundingBox& b) {
  // Touching counts as overlapping: with a region ending at 100, a box starting at 100 overlaps
  // and one starting at 101 does not.
  return b.left <= r.right && b.right >= r.left && b.top <= r.bottom && b.bottom >= r.top;
}

// Some edge has all four corners of the box beyond it or on its line.
bool BoxOutsideAnEdge(const SViewRegion& r, const SBoundingBox& b) {
  const double xs[4] = {static_cast<double>(b.left), static_cast<double>(b.right), static_cast<double>(b.right),
                        static_cast<double>(b.left)};
  const double ys[4] = {static_cast<double>(b.top), static_cast<double>(b.top), static_cast<double>(b.bottom),
                        static_cast<double>(b.bottom)};
  for (int e = 0; e < 4; ++e) {
    bool all = true;
    // Corners on the line count as outside, so a box that only touches a turned edge from without
    // is outside, unlike in Overlaps. With a region of no area, every box passes this test at the
    // first edge.
    for (int i = 0; i < 4 && all; ++i) all = Beyond(r, e, xs[i], ys[i]) || Side(r, e, xs[i], ys[i]) == 0.0;
    if (all) return true;
  }
  return false;
}

bool BoxCornerBeyond(const SViewRegion& r, const SBoundingBox& b) {
  const double xs[4] = {static_cast<double>(b.left), static_cast<double>(b.right), static_cast<double>(b.right),
                        static_cast<double>(b.left)};
  const double ys[4] = {static_cast<double>(b.top), static_cast<double>(b.top), static_cast<double>(b.bottom),
                        static_cast<double>(b.bottom)};
  for (int e = 0; e < 4; ++e) {
    for (int i = 0; i < 4; ++i) {
      if (Beyond(r, e, xs[i], ys[i])) return true;
    }
  }
  return false;
}

bool OutsideView(const SViewRegion& r, CInstance* instance) {
  if (!HasShape(instance)) {
    const float x = instance->x, y = instance->y;
    // Written as a negated inside test, so a position that is not a number counts as outside.
    if (!(x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)) return true;
    if (!r.rotated) return false;
    for (int e = 0; e < 4; ++e) {
      if (Beyond(r, e, x, y)) return true;
    }
    return false;
  }
  const SBoundingBox& box = BoxOf(instance);
  if (!Overlaps(r, box)) return true;
  // The bounds of a turned view include empty corner areas. Overlaps tests the box's axes and this
  // tests the region's edges; together they separate the two shapes whenever they are apart.
  return r.rotated && BoxOutsideAnEdge(r, box);
}

bool CrossesViewBoundary(const SViewRegion& r, CInstance* instance) {
  if (!HasShape(instance)) return false;
  const SBoundingBox& box = BoxOf(instance);
  if (!Overlaps(r, box)) return false;
  // An unturned view needs the box strictly within it, so a box from 0 to 20 in a view from 0 to
  // 100 already crosses.
  if (!r.rotated) return !(box.left > r.left && box.right < r.right && box.top > r.top && box.bottom < r.bottom);
  // Here a corner must lie strictly past an edge, so touching a turned edge from within is not a
  // crossing.
  return !BoxOutsideAnEdge(r, box) && BoxCornerBeyond(r, box);
}

}  // namespace

void Event_DoViewEvents() {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr || !room->m_enableViews) return;
  SViewRegion regions[ROOM_VIEW_COUNT];
  bool visible[ROOM_VIEW_COUNT];
  for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
    const SRoomView* view = room->m_views[v];
    visible[v] = view != nullptr && view->visible;
    // All regions are taken before the first event runs, so a handler that moves or hides a view
    // does not affect the tests of this step.
    if (visible[v]) regions[v] = RegionOfView(*view);
  }
  for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
    if (!visible[v]) continue;
    const SViewRegion& region = regions[v];
    const int32_t outside = EV_OTHER_OUTSIDE_VIEW0 + v;
    uint64_t before = Run_InstancePassCounter++;
    ForListed(EVENT_OTHER, outside, before, [&](CInstance* instance) {
      // Nothing is remembered between steps, so this repeats every step while the instance is
      // outside the view, unlike the outside-room event.
      if (OutsideView(region, instance)) PerformInstanceEvent(instance, instance, EVENT_OTHER, outside);
    });
    const int32_t boundary = EV_OTHER_BOUNDARY_VIEW0 + v;
    before = Run_InstancePassCounter++;
    ForListed(EVENT_OTHER, boundary, before, [&](CInstance* instance) {
      if (CrossesViewBoundary(region, instance)) PerformInstanceEvent(instance, instance, EVENT_OTHER, boundary);
    });
  }
}
