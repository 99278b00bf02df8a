// The completion events of HTTP requests (event 62): the result handlers
// the HTTP built-ins give their requests. Each makes the event's map and
// returns 62; the map's "response_headers" names the request's header map,
// which lives until the record is destroyed right after the event.
//
// Main thread (the asynchronous stage).
#pragma once

#include <cstdint>

#include "core/async_request.h"
#include "core/net_link.h"  // Http_BufferUserData

// The body as text (up to its first zero byte): {"id", "url", "result",
// "http_status", "response_headers", "status"}, status 0 when at least one
// byte arrived, else -1.
int32_t Http_TextResultHandler(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);

// The body written to a file. The user data is the write-mapped path, a
// copy from the engine allocator that Http_FileResultCleanup frees. The map
// is that of text results with the path as "result"; status 0 when the file
// was written. A transfer that got no response writes nothing (status -1).
int32_t Http_FileResultHandler(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);
void Http_FileResultCleanup(HTTP_REQ_CONTEXT* record);

// The body copied into a buffer at its position (the buffer grows to hold
// it), after which the buffer stands at the end of the copied bytes. The
// user data is the buffer's index (Http_BufferUserData, core/net_link.h), looked up when the
// result arrives: a buffer deleted meanwhile gets nothing. The map:
// {"id", "url", "result" (the buffer's new position, -1 without buffer),
// "http_status", "response_headers", "contentLength" and "sizeDownloaded"
// (both the bytes received), "status"} with status 0 when bytes arrived and
// reached the buffer, else -1.
int32_t Http_BufferResultHandler(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);
