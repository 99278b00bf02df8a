// The step's event stages: step events, alarms, timelines, keyboard, mouse
// (with enter and leave), the position events (outside room, boundary,
// views) and the asynchronous events. Each stage walks the per-event object
// lists of the dispatcher, visits the own instances of every listed object
// and dispatches one event per instance that qualifies (not marked, not
// deactivated, not created during the stage).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/net_link.h"

class CInstance;

// The list performers: (number) -> the event on every qualifying instance of
// the objects listed for it, each as its own other. Each raises the stage
// counter first.
void Event_PerformKeyboard(int32_t number);
void Event_PerformKeyPress(int32_t number);
void Event_PerformKeyRelease(int32_t number);
void Event_PerformMouseGlobal(int32_t number);
// Only instances whose shape holds the mouse position.
void Event_PerformMouseLocal(int32_t number);
void Event_PerformJoystick(int32_t number);
// Only the asynchronous numbers 60-64, 67 and 69-75.
void Event_PerformAsyncOther(int32_t number);

// Stage routines of the step.
void Event_DoStep(int32_t kind);
void Event_DoTimelines();
void Event_DoAlarms();
void Event_DoKeyboard();
void Event_DoMouse();
void Event_DoMouseEnterLeave();
void Event_DoOther();
void Event_DoAsync();
// Outside view and view boundary events (part of Event_DoOther).
void Event_DoViewEvents();

// The mouse position in room coordinates, this step and the step before.
extern int32_t Run_MouseX;
extern int32_t Run_MouseY;
extern int32_t Run_MousePreviousX;
extern int32_t Run_MousePreviousY;

// ------------------------------------------------- asynchronous requests

// The map of the asynchronous event being run (async_load); -1 otherwise.
extern int32_t g_AsyncLoad;
// The ds_map index of the data of the event being run (event_data: gesture
// and skeleton animation events), -1 otherwise; the senders set it around
// the event.
extern int32_t g_EventDataMap;

// Appends a request (HTTP_REQ_CONTEXT, core/net_link.h) to the list, which
// owns it from then on, with the next id of the running request counter
// (from 0); the id.
int32_t Async_AddRequest(HTTP_REQ_CONTEXT* request);
// Queues an asynchronous event carrying the map (delivered by the next
// asynchronous stage to the objects' other event of that number).
void Async_PostEvent(int32_t map, int32_t eventNumber);
// Deletes every request.
void Async_FreeAll();

// What the asynchronous stage uses of the data-structure and networking
// subsystems; null entries are absent.
struct SAsyncServices {
  // In-app purchases, HTTP result dispatch and HTTP client work.
  void (*Http_ServicePending)();
  // The progress map of a request in progress: a new ds_map index.
  int32_t (*Http_ProgressReport)(HTTP_REQ_CONTEXT* request);
  void (*DsMutex_Lock)();
  void (*DsMutex_Unlock)();
  // Destroys a ds_map and frees its index.
  void (*DsMap_Destroy)(int32_t map);
};
extern SAsyncServices g_AsyncServices;
