// The HTTP client: requests as records of the request list (core/
// async_request.h), each run by a worker thread of its own over the
// platform's transfer layer (platform/net/http.h), at most 8 at a time.
//
// A request goes through the statuses 1 (created), 5 or 6 (sent), 3 (the
// response's headers have arrived and its body is arriving: the stage posts
// a progress event each step) and 7 (its worker has ended: the stage
// delivers it and destroys it). One that has to wait for a free thread
// waits with status 9 (GET), 8 (simple POST) or 10 (general request) and
// gets status 1 when its thread starts; the oldest waiting request starts
// first. The worker alone writes the record's data block, lengths, http
// status, status and error text while it runs; the header map is filled
// under "DsMutex". A request that fails ends like any other, with http
// status 0 when no response arrived; one whose worker cannot start ends
// at once with http status 0 and no data.
//
// Starters, upkeep and destruction run on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/async_request.h"
#include "core/net_link.h"

class HTTP_REQ_CONTEXT_WIN32;
// A worker: runs the request on its thread; 0, or -1 when it failed.
using HttpWorker = int32_t (*)(HTTP_REQ_CONTEXT_WIN32* record);

// Every request's first data capacity.
constexpr int32_t kHttpDataSize = 131072;
// The most a declared body length reserves before its bytes arrive; a
// longer body grows the block as it comes.
constexpr int64_t kHttpReserveLimit = 16 << 20;
// The most body bytes any reply may bring (256 MiB): a longer reply stops
// its transfer, the request fails (status -1, nothing received) and the
// runner log says so.
extern int64_t g_HttpMaxResponseBytes;
// The most worker threads that run at once.
constexpr int32_t kHttpMaxThreads = 8;
// The largest error text a request keeps, with its zero.
constexpr int32_t kHttpErrorTextSize = 512;

// A request. The body to send, when there is one, is copied to the start of
// the data block (a larger body replaces the block by one of its size); a
// body length below 0 takes the body as a zero-terminated text. The record
// becomes the head of the request list.
class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT {
 public:
  HTTP_REQ_CONTEXT_WIN32(const char* url, int32_t dataSize, AsyncResultFunction onResult,
                         AsyncCleanupFunction onCleanup, void* userData, const void* body, int32_t bodyLength);
  // A worker still running is stopped and waited for first.
  ~HTTP_REQ_CONTEXT_WIN32() override;

  int32_t m_bodyLength = 0;
  char* m_errorText = nullptr;  // kHttpErrorTextSize bytes once the first error is kept
  // The most body bytes the request accepts (-1: no limit): a larger body
  // stops the transfer, which then ends with http status 0 and no data.
  int64_t m_byteLimit = -1;
  // The reply passed g_HttpMaxResponseBytes (logged when the worker ends).
  bool m_overMaximum = false;
  HttpWorker m_worker = nullptr;
  std::atomic<bool> m_stop{false};  // asks the worker to stop
};

// A general request: its method and request header text ("Name: value"
// lines separated by CR LF) besides.
class HTTP_REQ_CONTEXT_FULL : public HTTP_REQ_CONTEXT_WIN32 {
 public:
  HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers, int32_t dataSize,
                        AsyncResultFunction onResult, AsyncCleanupFunction onCleanup, void* userData,
                        const void* body, int32_t bodyLength);
  ~HTTP_REQ_CONTEXT_FULL() override;

  char* m_method = nullptr;
  char* m_headers = nullptr;
};

// A GET that accepts at most maxBytes of body (-1: no limit). The record, or
// null when nothing was made.
HTTP_REQ_CONTEXT_WIN32* Http_GetLimited(const char* url, int64_t maxBytes, AsyncResultFunction onResult,
                                        AsyncCleanupFunction onCleanup, void* userData);

// The upkeep, once per step before the stage walks the list: every active
// request whose worker has ended becomes done (status 7), its error text
// logged as "HttpError:%s\n" when the HTTP-used flag is set; then waiting
// requests start, the oldest first, while threads are free.
void Http_ReapThreads();
// The number of workers running (0 to 8).
int32_t Http_ThreadCount();

// The progress event of a request in progress: a new map {"id", "status" 1,
// "url", "contentLength", "sizeDownloaded"} through outMap; 62.
int32_t Http_BuildProgressEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);

// The parts of a request's URL. The path is the URL's path followed by its
// query ("?..."); the scheme number is 3 for HTTP, 4 for HTTPS; the port is
// the given one or the scheme's default (0 when unknown). Secure: the
// request goes over TLS (HTTPS, or port 443 whatever the scheme).
struct SHttpUrlParts {
  std::string host;
  std::string path;
  std::string user;
  std::string password;
  bool hasUser = false;
  bool hasPassword = false;
  uint16_t port = 0;
  int32_t scheme = 3;
  bool secure = false;
};
// False, the parts empty and the reason on the runner log, when the URL
// cannot be read.
bool Http_ParseUrl(const char* url, SHttpUrlParts* parts);

// The response's header block (lines separated by CR, LF or both) into the
// record's header map under "DsMutex": each line holding ": " adds the text
// before the first ": " as key and the rest as a string value, the first
// value of a name kept; other lines (the status line) are skipped.
void Http_ParseResponseHeaders(HTTP_REQ_CONTEXT* record, const char* block);
