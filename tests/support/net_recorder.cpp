/*
 * Lets a test watch the program's HTTP requests and the async events that follow. The constructor
 * starts a local TLS server and puts RecordingGet in the network service table; it logs each
 * request and passes it on with wrapped handlers, so that WrappedResult can copy the result map.
 * Events posted without HTTP are picked up from the async list by DeliverAll, which also runs the
 * async stage. The hooks are plain functions that share file-level state, so only one recorder may
 * exist at a time.
 */
#include "support/net_recorder.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "core/async_request.h"
#include "core/net_link.h"
#include "core/value.h"
#include "net/net.h"
#include "platform/net/http.h"
#include "run/game_step.h"
#include "run/step_events.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"

namespace {

NetRecorder* s_recorder = nullptr;
decltype(SNetServices::HTTP_Get) s_realGet = nullptr;
// Ids of posted requests already recorded, since DeliverAll may walk past the same entry more than
// once.
std::set<int32_t> s_seenPosted;

struct Wrapped {
  HttpResultHandler result;
  HttpCleanupHandler cleanup;
  void* userData;
};

int32_t WrappedResult(SHttpRequest* request, void* userData, int32_t* outMap) {
  auto* wrapped = static_cast<Wrapped*>(userData);
  // The program's own handler fills the map, so the copy can only be taken after it.
  const int32_t number = wrapped->result(request, wrapped->userData, outMap);
  if (s_recorder != nullptr) s_recorder->events.push_back({number, SnapshotMap(*outMap)});
  return number;
}

void WrappedCleanup(void* userData) {
  auto* wrapped = static_cast<Wrapped*>(userData);
  if (wrapped->cleanup != nullptr) wrapped->cleanup(wrapped->userData);
  delete wrapped;
}

int32_t RecordingGet(const char* url, uint32_t maxBytes, HttpResultHandler result, HttpCleanupHandler cleanup,
                     void* userData) {
  // Logs the limit the caller asked for, even when the recorder's own limit replaces it below or
  // the request is refused.
  s_recorder->requests.push_back({url, maxBytes});
  if (s_recorder->refuse) return 0;
  auto* wrapped = new Wrapped{result, cleanup, userData};
  const uint32_t limit = s_recorder->limit >= 0 ? static_cast<uint32_t>(s_recorder->limit) : maxBytes;
  if (s_realGet(url, limit, &WrappedResult, &WrappedCleanup, wrapped) != 0) return 1;
  // A request that did not start is freed here, which relies on WrappedCleanup running only for
  // requests that did.
  delete wrapped;
  return 0;
}

// The events posted straight to the list, before the stage frees their maps.
void KeepPosted(NetRecorder* recorder) {
  for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r != nullptr; r = r->m_next) {
    if (r->m_onResult != &Async_DeliverPosted || r->m_status != ASYNC_STATUS_FINISHED) continue;
    // Ids are added only for finished entries, so a pending one is looked at again in the next
    // round.
    if (!s_seenPosted.insert(r->m_id).second) continue;
    int32_t map = -1;
    const int32_t number = Async_DeliverPosted(r, r->m_userData, &map);
    recorder->events.push_back({number, SnapshotMap(map)});
  }
}

}  // namespace

// Copies a map to plain text, so that it outlives the original; an unknown index gives an empty
// snapshot. Values that are neither numbers nor text are kept as "".
MapSnapshot SnapshotMap(int32_t index) {
  MapSnapshot snapshot;
  CDS_Map* map = DsMap_Get(index);
  if (map == nullptr) return snapshot;
  for (int32_t i = 0;; ++i) {
    SDsMapEntry* entry = map->EntryAt(i);
    if (entry == nullptr) break;
    const char* name = Value_GetText(&entry->key);
    std::string text;
    if (Value_Kind(&entry->value) == VALUE_REAL) {
      char number[32];
      // 17 significant digits bring back the exact double: 200 gives "200", 0.1 gives
      // "0.10000000000000001".
      std::snprintf(number, sizeof number, "%.17g", entry->value.real);
      text = number;
    } else if (const char* string = Value_GetText(&entry->value)) {
      text = string;
    }
    snapshot[name != nullptr ? name : ""] = text;
  }
  return snapshot;
}

NetRecorder::NetRecorder() {
  // A proxy from the environment could otherwise take the requests meant for the local server.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    unsetenv(name);
  m_server = std::make_unique<TestHttpServer>(
      [this](const TestHttpRequest& request, TestHttpConnection& connection) {
        std::pair<int, std::string> answer{404, ""};
        {
          // Handlers run on connection threads while the test may call Serve; the answer is copied
          // so that the lock is not held while sending. Unknown targets get an empty 404.
          std::lock_guard<std::mutex> lock(m_routesMutex);
          const auto it = m_routes.find(request.target);
          if (it != m_routes.end()) answer = it->second;
        }
        connection.Send(TestHttpReply(answer.first, answer.second));
      },
      &m_identity);
  net::SetTrustedCertificates(m_identity.CertificateFile().c_str());
  DataStructures_Init();
  Net_Install();
  // Read after Net_Install and before the next line, or RecordingGet would not have the real
  // function to call.
  s_realGet = g_NetServices.HTTP_Get;
  g_NetServices.HTTP_Get = &RecordingGet;
  s_seenPosted.clear();
  s_recorder = this;
}

NetRecorder::~NetRecorder() {
  // Requests still in the list go first, while the recorder, the server and the maps still exist.
  Async_FreeAll();
  s_recorder = nullptr;
  m_server.reset();
  DsShutdown();
  // Removes RecordingGet from the table, as it uses s_recorder without a null check.
  g_NetServices = SNetServices{};
  net::SetTrustedCertificates(nullptr);
}

void NetRecorder::Serve(const std::string& path, int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(m_routesMutex);
  m_routes[path] = {status, body};
}

// Returns true once the list is empty, or false if requests remain after about 20 seconds.
bool NetRecorder::DeliverAll() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    KeepPosted(this);
    Event_DoAsync();
    if (Async_ListHead() == nullptr) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string NetRecorder::Text(size_t event, const std::string& key) const {
  if (event >= events.size()) return "";
  const auto it = events[event].map.find(key);
  return it != events[event].map.end() ? it->second : "";
}

double NetRecorder::Number(size_t event, const std::string& key) const {
  const std::string text = Text(event, key);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be a number: "200" gives 200, while "12px", a missing key or an event out
  // of range gives NaN.
  return text.empty() || *end != '\0' ? NAN : value;
}
