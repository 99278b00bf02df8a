// What the resource modules use of networking and of the data structures
// for asynchronous loads: HTTPS requests whose results are handed back on the
// main thread, the asynchronous events that deliver a ds_map to the objects,
// and the ds_map made from key/value pairs. Those subsystems are built on top
// of these libraries, so they reach them through the tables below, which
// each fills at start-up (the entry names are those routines' names). A null
// entry means the service is absent.
#pragma once

#include <cstdint>

#include "core/ds_link.h"  // DsMap_CreateFromPairs for the event maps

// A finished request as the result handler sees it.
struct SHttpRequest {
  const char* url;
  int32_t httpStatus;    // 0 when no reply was received
  const uint8_t* data;   // the reply's body (null when none)
  uint32_t dataSize;
};

// Called on the main thread when the request has finished; returns the
// asynchronous event number, and through outMap the ds_map to deliver with
// it (an event number of 60 or more is delivered, and the map freed after).
using HttpResultHandler = int32_t (*)(SHttpRequest* request, void* userData, int32_t* outMap);
// Frees the user data of a request; called once after the result handler,
// or at once when the request could not be started.
using HttpCleanupHandler = void (*)(void* userData);

// One record of the asynchronous request list that the step's asynchronous
// stage walks; the subsystems that start asynchronous work derive their
// records from it. The stage polls every active record (m_poll); one in
// progress (status 3) with a process operation reports its progress; a
// finished one (status 7) is unlinked, processed (m_process gives the event
// number and may set *map to the ds_map index for async_load), cleaned up,
// deleted through its virtual destructor, and its event performed.
struct HTTP_REQ_CONTEXT {
  virtual ~HTTP_REQ_CONTEXT() = default;
  HTTP_REQ_CONTEXT* m_next = nullptr;
  bool m_active = true;
  int32_t m_status = 0;
  int32_t m_id = -1;  // from the running request counter when listed
  void (*m_poll)(HTTP_REQ_CONTEXT* request) = nullptr;
  int32_t (*m_process)(HTTP_REQ_CONTEXT* request, int32_t* map) = nullptr;
  void (*m_cleanup)(HTTP_REQ_CONTEXT* request) = nullptr;
};
constexpr int32_t ASYNC_STATUS_IN_PROGRESS = 3;
constexpr int32_t ASYNC_STATUS_FINISHED = 7;

struct SNetServices {
  // Queues an asynchronous GET of an "https://" address, with the
  // certificate and host checked, that stops and fails (status 0, no data)
  // once more than maxBytes have arrived. Non-zero when the request was
  // started; else the handlers are not called.
  int32_t (*HTTP_Get)(const char* url, uint32_t maxBytes, HttpResultHandler result, HttpCleanupHandler cleanup,
                      void* userData);
  // Queues an asynchronous event with a ds_map for the next asynchronous
  // stage, which delivers it to the objects and frees the map.
  void (*Async_PostEvent)(int32_t event, int32_t map);
  // Lists the request record, giving it the next id of the running request
  // counter; the list owns it from then on. The id.
  int32_t (*Async_AddRequest)(HTTP_REQ_CONTEXT* request);
};
extern SNetServices g_NetServices;

// Set by the callers before each request: a request that ends with an error
// text logs "HttpError:%s\n" with it.
extern bool g_HttpErrorLogging;

// The ds_map index of the in-app purchase event being delivered (iap_data),
// -1 outside one; the purchase service sets it around the event.
extern int32_t g_IapDataMap;


// The image-loaded asynchronous event.
constexpr int32_t ASYNC_EVENT_IMAGE_LOADED = 60;
