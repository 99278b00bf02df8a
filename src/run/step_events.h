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

// The request list the asynchronous stage walks, its records and the
// posting functions (Async_PostEvent, Async_PostEventWithBuffer).
#include "core/async_request.h"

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
// The other event of any number, for the services that run their own event
// numbers (the in-app purchase event 66).
void Event_PerformServiceOther(int32_t number);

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

// The map of the asynchronous or networking event being run (async_load);
// -1 otherwise.
extern int32_t g_AsyncLoad;
// The ds_map index of the data of the event being run (event_data: gesture
// and skeleton animation events), -1 otherwise; the senders set it around
// the event.
extern int32_t g_EventDataMap;

// What the asynchronous stage runs of networking (net/iap.h,
// net/async_calls.h, net/http_client.h), defined there (a program without
// it links its stand-in); the first three in this order before it walks
// the request list.
// The in-app purchase store empties its queue of events.
void IAP_ServiceEvents();
// The script calls extension libraries queued ("comsvdlcallbacks").
void Async_DrainScriptCalls();
// The HTTP thread upkeep: finished transfers become done (status 7),
// waiting ones start.
void Http_ReapThreads();
// The progress map of a transfer in progress (status 3): the event number,
// the new map's index through outMap.
int32_t Http_BuildProgressEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);
