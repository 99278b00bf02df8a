// What the resource modules use of networking for asynchronous loads: HTTPS
// requests whose results are handed back on the main thread by the step's
// asynchronous stage, which then delivers the event map the result handler
// made (the request list and Async_PostEvent are core/async_request.h;
// the ds_map made from key/value pairs is core/ds_link.h). The networking
// subsystem is built on top of these libraries, so they reach it through
// the table below, which it fills at start-up (the entry names are those
// routines' names).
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
// Frees the user data of a request; called once: after the result handler,
// when the run ends before the result was delivered, or at once by the
// caller when the request could not be made.
using HttpCleanupHandler = void (*)(void* userData);

struct SNetServices {
  // Queues an asynchronous GET of an "https://" address, with the
  // certificate and host checked, that stops and fails (status 0, no data)
  // once more than maxBytes have arrived. Non-zero when the request was
  // made: it then always ends with the result handler (status 0 and no data
  // when the transfer failed or could not start). Zero when no request
  // could be made; the handlers are not called.
  int32_t (*HTTP_Get)(const char* url, uint32_t maxBytes, HttpResultHandler result, HttpCleanupHandler cleanup,
                      void* userData);
};
extern SNetServices g_NetServices;

// The HTTP-used flag, set by the callers whenever they start a request: a
// request that ends with an error text logs "HttpError:%s\n" with it.
extern bool g_HttpErrorLogging;

// The ds_map index of the in-app purchase event being delivered (iap_data),
// -1 outside one; the purchase service sets it around the event.
extern int32_t g_IapDataMap;

// The image-loaded asynchronous event.
constexpr int32_t ASYNC_EVENT_IMAGE_LOADED = 60;
