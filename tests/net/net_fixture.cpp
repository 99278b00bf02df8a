/*
 * Runs asynchronous stages on demand and snapshots what they deliver. Step first records a
 * progress event for each active record in progress that has a result handler, then calls
 * Event_DoAsync. Handlers wrapped in Keep find the current test through s_test. WaitUntil polls a
 * condition for up to 20 seconds, and StepUntil adds a stage before each check.
 */
#include "net/net_fixture.h"

#include <chrono>
#include <thread>

#include "core/net_link.h"
#include "net/http_client.h"
#include "core/net_link.h"
#include "run/step_events.h"

namespace {

NetTest* s_test = nullptr;

}  // namespace

NetTest::NetTest() {
  g_HttpErrorLogging = false;
  s_test = this;
}

NetTest::~NetTest() {
  Async_FreeAll();
  g_HttpErrorLogging = false;
  g_HttpMaxResponseBytes = int64_t{256} << 20;
  s_test = nullptr;
}

void NetTest::Step() {
  DsMutexGuard lock;
  for (HTTP_REQ_CONTEXT* record = Async_ListHead(); record != nullptr; record = record->m_next) {
    if (!record->m_active || record->m_status != ASYNC_STATUS_IN_PROGRESS || record->m_onResult == nullptr) continue;
    int32_t map = -1;
    const int32_t number = Http_BuildProgressEvent(record, record->m_userData, &map);
    progress.push_back(DeliveredEvent{number, SnapshotMap(map), {}});
    // Freed only after SnapshotMap has read it; a negative index means there is no map to free.
    if (map >= 0) DsMap_Free(map);
  }
  Event_DoAsync();
}

bool NetTest::WaitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool NetTest::StepUntil(const std::function<bool()>& done) {
  return WaitUntil([&] {
    Step();
    return done();
  });
}

bool NetTest::Listed(int32_t id) {
  for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r != nullptr; r = r->m_next) {
    if (r->m_id == id) return true;
  }
  return false;
}

// Static, as result handlers are plain functions; without a live fixture the completion is
// dropped.
void NetTest::KeepCompletion(int32_t number, int32_t map, int32_t headers) {
  if (s_test != nullptr) s_test->completions.push_back(DeliveredEvent{number, SnapshotMap(map), SnapshotMap(headers)});
}

int32_t NetTest::TextResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap) {
  return Keep<&Http_TextResultHandler>(record, userData, outMap);
}
