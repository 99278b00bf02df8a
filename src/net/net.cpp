/*
 * Installs the networking services and adapts size-limited HTTP gets, wrapping a caller's handlers
 * and data in a small record that travels with the request and is freed at its cleanup.
 */
#include "net/net.h"

#include "core/memory_manager.h"
#include "core/net_link.h"
#include "net/async_calls.h"
#include "net/debug_link.h"
#include "net/dll_call.h"
#include "net/extension.h"
#include "net/http_client.h"
#include "core/net_link.h"
#include "net/iap.h"
#include "net/network.h"
#include "net/profiler.h"
#include "net/steam.h"
#include "net/usage_report.h"
#include "run/game_step.h"
#include "run/step_events.h"

namespace {

// A resource module's request: its handlers and data.
struct SLimitedGet {
  HttpResultHandler result;
  HttpCleanupHandler cleanup;
  void* userData;
};

int32_t LimitedResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap) {
  const auto* get = static_cast<const SLimitedGet*>(userData);
  // A length of zero or less is passed on as a null body of size 0. The request built here lives
  // on the stack, so the handler must not keep its address.
  const int32_t length = record->m_dataLength;
  SHttpRequest request{record->m_name, record->m_httpStatus, length > 0 ? record->m_data : nullptr,
                       static_cast<uint32_t>(length > 0 ? length : 0)};
  return get->result(&request, get->userData, outMap);
}

void LimitedCleanup(HTTP_REQ_CONTEXT* record) {
  auto* get = static_cast<SLimitedGet*>(record->m_userData);
  if (get == nullptr) return;
  // Runs before the wrapper is freed, since both pointers are read from it. Clearing m_userData
  // afterwards makes a second call return early.
  if (get->cleanup != nullptr) get->cleanup(get->userData);
  VD_FREE(get);
  record->m_userData = nullptr;
}

int32_t LimitedGet(const char* url, uint32_t maxBytes, HttpResultHandler result, HttpCleanupHandler cleanup,
                   void* userData) {
  auto* get = static_cast<SLimitedGet*>(VD_MALLOC(sizeof(SLimitedGet)));
  *get = SLimitedGet{result, cleanup, userData};
  if (Http_GetLimited(url, maxBytes, &LimitedResult, &LimitedCleanup, get) != nullptr) return 1;
  // Just the wrapper is freed; cleanup is not called here, so userData stays with the caller.
  VD_FREE(get);
  return 0;
}

}  // namespace


void Net_Install() {
  g_NetServices.HTTP_Get = &LimitedGet;

  Async_InitScriptCalls();
  IAP_Install();

  Network_Install();
}
