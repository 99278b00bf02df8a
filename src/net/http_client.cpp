#include "net/http_client.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/ds_link.h"
#include "core/memory_manager.h"
#include "core/net_link.h"
#include "core/threads.h"
#include "core/value.h"
#include "platform/net/http.h"
#include "storage/ds_functions.h"

int64_t g_HttpMaxResponseBytes = int64_t{256} << 20;

namespace {

constexpr const char* kAgent = "Vendrik HTTP";

struct SThreadEntry {
  CThread* thread;
  HTTP_REQ_CONTEXT_WIN32* record;
};
SThreadEntry s_threads[kHttpMaxThreads];
int32_t s_threadCount = 0;
int32_t s_lastId = -1;

int32_t Http_GetThread(HTTP_REQ_CONTEXT_WIN32* record);
int32_t Http_PostThread(HTTP_REQ_CONTEXT_WIN32* record);
int32_t Http_RequestThread(HTTP_REQ_CONTEXT_WIN32* record);

// An error of no request, on the runner log.
void Http_LogError(const char* function, const char* message) {
  g_RunnerLog->Output("%s: %s\n", function, message);
}

// The request's error text: the operation and the message, with the URL's
// user name and password never in it.
void Http_SetErrorText(HTTP_REQ_CONTEXT_WIN32* record, const char* function, std::string message,
                       const SHttpUrlParts& parts) {
  for (const std::string* secret : {&parts.password, &parts.user}) {
    if (secret->empty()) continue;
    for (size_t at = message.find(*secret); at != std::string::npos; at = message.find(*secret, at + 3))
      message.replace(at, secret->size(), "***");
  }
  if (record->m_errorText == nullptr) record->m_errorText = static_cast<char*>(VD_MALLOC(kHttpErrorTextSize));
  if (record->m_errorText != nullptr)
    std::snprintf(record->m_errorText, kHttpErrorTextSize, "%s: %s\n", function, message.c_str());
}

// Waits for the record's worker, if it runs, and forgets its thread.
void StopWorker(HTTP_REQ_CONTEXT_WIN32* record) {
  for (int32_t i = 0; i < s_threadCount; ++i) {
    if (s_threads[i].record != record) continue;
    record->m_stop = true;
    CThread_WaitForExit(s_threads[i].thread);
    delete s_threads[i].thread;
    s_threads[i] = s_threads[--s_threadCount];
    return;
  }
}

uint32_t WorkerEntry(CThread* thread) {
  auto* record = static_cast<HTTP_REQ_CONTEXT_WIN32*>(thread->m_pArgument);
  return static_cast<uint32_t>(record->m_worker(record));
}

// Starts the worker; false when every thread is taken. A thread that cannot
// start ends the request at once (done, nothing received).
bool Http_StartThread(HTTP_REQ_CONTEXT_WIN32* record, HttpWorker worker) {
  if (s_threadCount >= kHttpMaxThreads) return false;
  record->m_worker = worker;
  auto* thread = new CThread();
  if (!thread->Start(&WorkerEntry, record)) {
    Http_LogError("Create Http Thread", std::strerror(thread->m_lastError));
    delete thread;
    record->m_httpStatus = 0;
    record->m_dataLength = 0;
    record->m_status = ASYNC_STATUS_FINISHED;
    return true;
  }
  s_threads[s_threadCount++] = SThreadEntry{thread, record};
  return true;
}

// Among the active waiting requests the one last in the list (the oldest:
// requests are added at the head) starts, while threads are free.
void Http_StartWaiting() {
  while (s_threadCount < kHttpMaxThreads) {
    HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
    {
      DsMutexGuard lock;
      for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r != nullptr; r = r->m_next) {
        const int32_t status = r->m_status;
        if (r->m_active && status >= ASYNC_STATUS_WAIT_POST && status <= ASYNC_STATUS_WAIT_REQUEST)
          oldest = static_cast<HTTP_REQ_CONTEXT_WIN32*>(r);  // only this client's records wait
      }
    }
    if (oldest == nullptr) return;
    const int32_t status = oldest->m_status;
    oldest->m_status = ASYNC_STATUS_CREATED;
    Http_StartThread(oldest, status == ASYNC_STATUS_WAIT_POST      ? &Http_PostThread
                             : status == ASYNC_STATUS_WAIT_REQUEST ? &Http_RequestThread
                                                                   : &Http_GetThread);
  }
}

bool OpenSession() {
  std::string error;
  if (net::HttpStartup(&error)) return true;
  Http_LogError("HttpStartup", error.c_str());
  return false;
}

bool Launch(HTTP_REQ_CONTEXT_WIN32* record, HttpWorker worker, int32_t waitStatus) {
  s_lastId = record->m_id;
  if (Http_StartThread(record, worker)) return true;
  record->m_status = waitStatus;
  return false;
}

// ------------------------------------------------------------ the workers

// Fills the record as the response arrives.
class RecordSink : public net::HttpSink {
 public:
  explicit RecordSink(HTTP_REQ_CONTEXT_WIN32* record) : m_record(record) {}

  void OnResponseBegin() override { m_block.clear(); }
  bool OnHeaderLine(const char* line, size_t length) override {
    m_block.append(line, length);
    m_block += "\r\n";
    return true;
  }
  bool OnHeadersDone(int32_t status, int64_t contentLength) override {
    HTTP_REQ_CONTEXT_WIN32* r = m_record;
    headersDone = true;
    r->m_httpStatus = status;
    Http_ParseResponseHeaders(r, m_block.c_str());
    if (contentLength >= 0) {
      if (!Fits(contentLength, false)) return false;
      r->m_contentLength = static_cast<int32_t>(contentLength);
      // Room for the declared body, but only so much before the bytes are
      // there: a peer's large number alone takes no memory.
      const int64_t room = std::min<int64_t>(contentLength + 1, kHttpReserveLimit);
      if (r->m_dataCapacity < room && !Grow(room)) return false;
    }
    r->m_status = ASYNC_STATUS_IN_PROGRESS;
    return true;
  }
  bool OnBody(const uint8_t* bytes, size_t length) override {
    HTTP_REQ_CONTEXT_WIN32* r = m_record;
    const int64_t used = r->m_dataLength;
    const int64_t needed = used + static_cast<int64_t>(length);
    if (!Fits(needed, true)) return false;
    if (r->m_dataCapacity - used < static_cast<int64_t>(length)) {
      int64_t capacity = static_cast<int64_t>(r->m_dataCapacity) * 3 / 2;
      if (capacity < needed) capacity = needed;
      if (capacity > INT32_MAX - 1) capacity = INT32_MAX - 1;
      if (!Grow(capacity)) return false;
    }
    std::memcpy(r->m_data + used, bytes, length);
    r->m_dataLength = static_cast<int32_t>(needed);
    return true;
  }
  bool ShouldStop() override { return m_record->m_stop; }

  bool headersDone = false;
  bool tooLarge = false;          // the body passed the request's limit
  const char* refusal = nullptr;  // why the sink stopped the transfer

 private:
  // A body of this many bytes is accepted. The most any reply may bring is
  // held against the bytes that arrive, not against a declared length:
  // what comes before the peer stops is still delivered.
  bool Fits(int64_t bytes, bool arrived) {
    const int64_t limit = m_record->m_byteLimit;
    if (limit >= 0 && bytes > limit) {
      refusal = "the reply is larger than the request accepts";
      tooLarge = true;
    } else if (arrived && bytes > g_HttpMaxResponseBytes) {
      refusal = "the reply is larger than any reply may be";
      tooLarge = true;
      m_record->m_overMaximum = true;
    } else if (bytes > INT32_MAX - 1) {
      refusal = "the reply is too large";
      tooLarge = true;
    }
    return !tooLarge;
  }
  bool Grow(int64_t capacity) {
    HTTP_REQ_CONTEXT_WIN32* r = m_record;
    void* grown = VD_REALLOC(r->m_data, capacity);
    if (grown == nullptr) {
      refusal = "out of memory";
      return false;
    }
    r->m_data = static_cast<uint8_t*>(grown);
    r->m_dataCapacity = static_cast<int32_t>(capacity);
    return true;
  }

  HTTP_REQ_CONTEXT_WIN32* m_record;
  std::string m_block;
};

// The request header text split into its lines.
std::vector<std::string> HeaderLines(const char* text) {
  std::vector<std::string> lines;
  if (text == nullptr) return lines;
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == '\r' || *p == '\n' || *p == '\0') {
      if (p > start) lines.emplace_back(start, static_cast<size_t>(p - start));
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return lines;
}

enum class HttpClientKind { kGet, kPost, kRequest };

int32_t RunRequest(HTTP_REQ_CONTEXT_WIN32* record, HttpClientKind kind) {
  SHttpUrlParts parts;
  if (!Http_ParseUrl(record->m_name, &parts)) {
    Http_SetErrorText(record, "HttpConnect", "the URL cannot be read", parts);
    record->m_httpStatus = 0;
    return -1;
  }
  net::HttpRequestOptions options;
  options.url = std::string(parts.secure ? "https://" : "http://") + parts.host;
  if (parts.port != 0) options.url += ":" + std::to_string(parts.port);
  options.url += parts.path;
  options.agent = kAgent;
  if (parts.hasUser) {
    options.user = parts.user.c_str();
    options.password = parts.password.c_str();
  }
  int32_t status = ASYNC_STATUS_SENT;
  switch (kind) {
    case HttpClientKind::kGet:
      options.method = "GET";
      break;
    case HttpClientKind::kPost:
      options.method = "POST";
      options.headers.push_back("Content-Type: application/x-www-form-urlencoded");
      break;
    case HttpClientKind::kRequest: {
      const auto* full = static_cast<const HTTP_REQ_CONTEXT_FULL*>(record);
      options.method = full->m_method != nullptr ? full->m_method : "";
      options.headers = HeaderLines(full->m_headers);
      status = options.method == "POST" ? ASYNC_STATUS_SENT_POST
               : options.method == "GET" ? ASYNC_STATUS_SENT
                                      : static_cast<int32_t>(record->m_status);
      break;
    }
  }
  // A plain GET offers no accept types; everything else offers "*/*".
  if (!net::HasHeader(options.headers, "Accept"))
    options.headers.push_back(status == ASYNC_STATUS_SENT && kind != HttpClientKind::kPost ? "Accept:" : "Accept: */*");
  options.hasBody = kind == HttpClientKind::kPost || record->m_bodyLength > 0 || status == ASYNC_STATUS_SENT_POST;
  options.body = record->m_data;
  options.bodyLength = static_cast<size_t>(record->m_bodyLength);
  record->m_status = status;

  RecordSink sink(record);
  std::string error;
  if (net::HttpPerform(options, &sink, &error)) return 0;
  if (sink.refusal != nullptr) error = sink.refusal;
  Http_SetErrorText(record, sink.headersDone ? "HttpReadResponse" : "HttpSendRequest", error, parts);
  if (!sink.headersDone || sink.tooLarge) record->m_httpStatus = 0;
  if (sink.tooLarge) record->m_dataLength = 0;
  return -1;
}

int32_t Http_GetThread(HTTP_REQ_CONTEXT_WIN32* record) { return RunRequest(record, HttpClientKind::kGet); }
int32_t Http_PostThread(HTTP_REQ_CONTEXT_WIN32* record) { return RunRequest(record, HttpClientKind::kPost); }
int32_t Http_RequestThread(HTTP_REQ_CONTEXT_WIN32* record) { return RunRequest(record, HttpClientKind::kRequest); }

}  // namespace

// ------------------------------------------------------------ the records

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* url, int32_t dataSize, AsyncResultFunction onResult,
                                               AsyncCleanupFunction onCleanup, void* userData, const void* body,
                                               int32_t bodyLength)
    : HTTP_REQ_CONTEXT(url, dataSize, onResult, onCleanup, userData, false) {
  if (body == nullptr) return;
  const size_t length = bodyLength >= 0 ? static_cast<size_t>(bodyLength) : std::strlen(static_cast<const char*>(body));
  if (length > static_cast<size_t>(INT32_MAX - 1)) return;
  m_bodyLength = static_cast<int32_t>(length);
  if (m_bodyLength > m_dataCapacity) {
    if (m_data != nullptr) VD_FREE(m_data);
    m_data = static_cast<uint8_t*>(VD_MALLOC(m_bodyLength));
    m_dataCapacity = m_data != nullptr ? m_bodyLength : 0;
    if (m_data == nullptr) m_bodyLength = 0;
  }
  if (m_bodyLength > 0) std::memcpy(m_data, body, static_cast<size_t>(m_bodyLength));
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
  StopWorker(this);
  if (m_errorText != nullptr) VD_FREE(m_errorText);
}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers,
                                             int32_t dataSize, AsyncResultFunction onResult,
                                             AsyncCleanupFunction onCleanup, void* userData, const void* body,
                                             int32_t bodyLength)
    : HTTP_REQ_CONTEXT_WIN32(url, dataSize, onResult, onCleanup, userData, body, bodyLength),
      m_method(method != nullptr ? String_Duplicate(method) : nullptr),
      m_headers(headers != nullptr ? String_Duplicate(headers) : nullptr) {}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL() {
  StopWorker(this);  // before the worker's texts go
  if (m_method != nullptr) VD_FREE(m_method);
  if (m_headers != nullptr) VD_FREE(m_headers);
}

// ------------------------------------------------------------ the starters

HTTP_REQ_CONTEXT_WIN32* Http_GetLimited(const char* url, int64_t maxBytes, AsyncResultFunction onResult,
                                        AsyncCleanupFunction onCleanup, void* userData) {
  s_lastId = -1;
  if (!OpenSession()) return nullptr;
  auto* record = new HTTP_REQ_CONTEXT_WIN32(url, kHttpDataSize, onResult, onCleanup, userData, nullptr, 0);
  record->m_byteLimit = maxBytes;
  Launch(record, &Http_GetThread, ASYNC_STATUS_WAIT_GET);
  return record;
}

bool Http_Get(const char* url, int32_t, AsyncResultFunction onResult, AsyncCleanupFunction onCleanup,
              void* userData) {
  HTTP_REQ_CONTEXT_WIN32* record = Http_GetLimited(url, -1, onResult, onCleanup, userData);
  return record != nullptr && record->m_status != ASYNC_STATUS_WAIT_GET;
}

bool Http_PostString(const char* url, const char* body, AsyncResultFunction onResult,
                     AsyncCleanupFunction onCleanup, void* userData) {
  s_lastId = -1;
  if (!OpenSession()) return false;
  auto* record = new HTTP_REQ_CONTEXT_WIN32(url, kHttpDataSize, onResult, onCleanup, userData,
                                            body != nullptr ? body : "", -1);
  return Launch(record, &Http_PostThread, ASYNC_STATUS_WAIT_POST);
}

bool Http_Request(const char* url, const char* method, const char* headers, const void* body,
                  AsyncResultFunction onResult, AsyncCleanupFunction onCleanup, void* userData, int32_t bodyLength) {
  s_lastId = -1;
  if (!OpenSession()) return false;
  auto* record = new HTTP_REQ_CONTEXT_FULL(url, method, headers, kHttpDataSize, onResult, onCleanup, userData, body,
                                           bodyLength);
  return Launch(record, &Http_RequestThread, ASYNC_STATUS_WAIT_REQUEST);
}

int32_t Http_LastRequestId() { return s_lastId; }

// ------------------------------------------------------------ the upkeep

void Http_ReapThreads() {
  for (int32_t i = 0; i < s_threadCount; ++i) {
    SThreadEntry& entry = s_threads[i];
    HTTP_REQ_CONTEXT_WIN32* record = entry.record;
    if (!record->m_active || entry.thread->m_running) continue;
    CThread_WaitForExit(entry.thread);
    delete entry.thread;
    if (record->m_errorText != nullptr && g_HttpErrorLogging)
      g_RunnerLog->Output("HttpError:%s\n", record->m_errorText);
    if (record->m_overMaximum)
      g_RunnerLog->Output("HTTP: request %d failed: the reply is larger than the %lld bytes allowed\n", record->m_id,
                          static_cast<long long>(g_HttpMaxResponseBytes));
    record->m_status = ASYNC_STATUS_FINISHED;
    // The last entry takes this place; it is looked at in the next step.
    entry = s_threads[--s_threadCount];
  }
  Http_StartWaiting();
}

int32_t Http_ThreadCount() { return s_threadCount; }

int32_t Http_BuildProgressEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* outMap) {
  const SDsMapPair pairs[] = {
      {"id", static_cast<double>(record->m_id), nullptr},
      {"status", 1.0, nullptr},
      {"url", 0.0, record->m_name != nullptr ? record->m_name : ""},
      {"contentLength", static_cast<double>(record->m_contentLength), nullptr},
      {"sizeDownloaded", static_cast<double>(record->m_dataLength), nullptr},
  };
  *outMap = DsMap_CreateFromPairs(5, pairs);
  return 62;
}

// ------------------------------------------------------------ URLs and headers

bool Http_ParseUrl(const char* url, SHttpUrlParts* parts) {
  *parts = SHttpUrlParts{};
  net::UrlParts cracked;
  std::string error;
  if (!net::CrackUrl(url, &cracked, &error)) {
    Http_LogError("HttpParseUrl", error.c_str());
    return false;
  }
  parts->host = cracked.host;
  parts->path = cracked.path;
  if (cracked.hasQuery) parts->path += "?" + cracked.query;
  parts->user = cracked.user;
  parts->password = cracked.password;
  parts->hasUser = cracked.hasUser;
  parts->hasPassword = cracked.hasPassword;
  parts->port = cracked.port > 0 && cracked.port <= 65535 ? static_cast<uint16_t>(cracked.port) : 0;
  parts->scheme = cracked.scheme == "https" ? 4 : 3;
  parts->secure = parts->scheme == 4 || parts->port == 443;
  return true;
}

void Http_ParseResponseHeaders(HTTP_REQ_CONTEXT* record, const char* block) {
  DsMutexGuard lock;
  const char* start = block;
  for (const char* p = block;; ++p) {
    if (*p != '\r' && *p != '\n' && *p != '\0') continue;
    const std::string line(start, static_cast<size_t>(p - start));
    const size_t colon = line.find(": ");
    if (colon != std::string::npos)
      DsMap_AddStringLocked(record->m_headerMap, line.substr(0, colon).c_str(), line.c_str() + colon + 2);
    if (*p == '\0') break;
    start = p + 1;
  }
}
