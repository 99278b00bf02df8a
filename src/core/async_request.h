// The request list: every piece of work that finishes outside the script
// code (HTTP transfers, buffer group saves and loads, dialogs, audio groups
// and recordings, gamepad arrivals, extension libraries' events) ends as a
// record of this list, which the step's asynchronous stage (run/
// step_events.h) walks once per step: it posts a progress event for a
// transfer in progress (status 3) and delivers and destroys every record
// that is done (status 7).
//
// One record type, HTTP_REQ_CONTEXT, whatever the kind of work; modules
// derive their own records from it. A record links itself into the list
// when it is made (under "DsMutex"), takes the next id of the request
// counter (0 at start, never reused) and an empty ds_map for response
// headers. Records are destroyed on the main thread only, by the stage (or
// when the run ends); a record made on another thread is picked up by the
// next stage.
#pragma once

#include <atomic>
#include <cstdint>

class HTTP_REQ_CONTEXT;

// Builds the result map of a finished record, stores its index through
// outMap and returns the asynchronous event number (below 60: no event).
using AsyncResultFunction = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);
// Releases what the record's user data holds.
using AsyncCleanupFunction = void (*)(HTTP_REQ_CONTEXT* record);
// Called every step while the record is in the list.
using AsyncPollFunction = void (*)(HTTP_REQ_CONTEXT* record);

// Record statuses.
constexpr int32_t ASYNC_STATUS_CREATED = 1;      // also: a waiting HTTP request handed to its thread
constexpr int32_t ASYNC_STATUS_IN_PROGRESS = 3;  // headers arrived, body arriving: progress events
constexpr int32_t ASYNC_STATUS_SENT = 5;         // request sent (GET, simple POST, general "GET")
constexpr int32_t ASYNC_STATUS_SENT_POST = 6;    // general request whose method is "POST", sent
constexpr int32_t ASYNC_STATUS_FINISHED = 7;     // done: delivered, then destroyed
constexpr int32_t ASYNC_STATUS_WAIT_POST = 8;    // simple POST waiting for a request thread
constexpr int32_t ASYNC_STATUS_WAIT_GET = 9;     // GET waiting for a request thread
constexpr int32_t ASYNC_STATUS_WAIT_REQUEST = 10;  // general request waiting for a request thread

class HTTP_REQ_CONTEXT {
 public:
  // Under "DsMutex": a data block of dataSize bytes filled with 0xFF (none
  // for 0 or less), capacity dataSize, length 0, content length -1, status
  // 1, active; linked in as the new head, or after the tail when append is
  // set and the list is not empty; the handlers and user data stored, no
  // poll; a copy of the name (null stays null); the next id; http status
  // 200; a new empty header map (-1 when no map can be made).
  HTTP_REQ_CONTEXT(const char* name, int32_t dataSize, AsyncResultFunction onResult, AsyncCleanupFunction onCleanup,
                   void* userData, bool append);
  // Frees the data and the name and destroys the header map (under
  // "DsMutex"). The record must no longer be in the list.
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* m_next = nullptr;  // the list's link; null at the tail
  bool m_active = true;                // cleared: the stage and the HTTP upkeep pass over it
  // Written by a request's worker thread while the main thread reads it.
  std::atomic<int32_t> m_status{ASYNC_STATUS_CREATED};
  AsyncResultFunction m_onResult = nullptr;
  AsyncCleanupFunction m_cleanup = nullptr;
  AsyncPollFunction m_poll = nullptr;
  void* m_userData = nullptr;
  char* m_name = nullptr;  // engine allocator
  int32_t m_id = -1;
  int32_t m_httpStatus = 200;
  int32_t m_headerMap = -1;
  uint32_t m_flags = 0;
  uint8_t* m_data = nullptr;  // engine allocator
  int32_t m_dataCapacity = 0;
  std::atomic<int32_t> m_dataLength{0};
  int32_t m_contentLength = -1;
};

// The head of the request list (null when empty). Read and changed under
// "DsMutex".
HTTP_REQ_CONTEXT* Async_ListHead();
// The previous record's link (or the head) takes the record's next; false,
// nothing done, when the record is not in the list. Under "DsMutex".
bool Async_Unlink(HTTP_REQ_CONTEXT* record);

// Posted events: a plain record, done at once (status 7), appended after
// the records already listed, whose data is {map, event number, buffer}.
// The next stage performs the event with the map as async_load, then
// destroys the map (and the buffer when one is given). Any thread.
HTTP_REQ_CONTEXT* Async_PostEvent(int32_t map, int32_t eventNumber);
void Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t eventNumber);
// A posted record's handlers: the map index through outMap and the event
// number; the map (a map that no longer exists is passed over) and the
// buffer destroyed and the data freed.
int32_t Async_DeliverPosted(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);
void Async_ReleasePosted(HTTP_REQ_CONTEXT* record);

// Takes the next id of the request counter for a request that makes no
// record of its own (the cloud built-ins: their service answers with a
// record of that id). Under "DsMutex".
int32_t Async_TakeRequestId();

// The end of a run: every record still listed is cleaned up (its cleanup
// handler) and deleted, without an event. The counter goes on: ids are
// never reused within the process.
void Async_FreeAll();
