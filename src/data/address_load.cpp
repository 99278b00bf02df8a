/*
 * Starts the image downloads that scripts ask for and gives a request that cannot be sent the same
 * kind of ending as one that was. AddressLoad_Start either hands the two handlers to the HTTP
 * service or runs them itself. Result handlers use AddressLoad_EventMap to build the event and
 * AddressLoad_Arrived to judge the reply.
 */
#include "data/address_load.h"

#include <cstring>

#include "core/async_request.h"
#include "core/console.h"

namespace {

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

bool AddressLoad_IsAddress(const char* name) {
  return name != nullptr && (StartsWith(name, "http://") || StartsWith(name, "https://"));
}

void AddressLoad_Start(const char* caller, const char* url, HttpResultHandler result, HttpCleanupHandler cleanup,
                       void* requestData) {
  g_HttpErrorLogging = true;
  const bool secure = StartsWith(url, "https://");
  // A nonzero result means the service has taken the request and its data, so leaving here keeps
  // cleanup from running twice.
  if (secure && g_NetServices.HTTP_Get != nullptr &&
      g_NetServices.HTTP_Get(url, kAddressLoadLimit, result, cleanup, requestData) != 0)
    return;
  if (!secure) {
    g_RunnerLog->Output("%s :: refusing %s: only https:// addresses are fetched\n", caller, url);
  } else {
    g_RunnerLog->Output("%s :: %s could not be requested\n", caller, url);
  }
  SHttpRequest refused{url, 0, nullptr, 0};
  int32_t map = -1;
  const int32_t event = result(&refused, requestData, &map);
  if (map >= 0) Async_PostEvent(map, event);
  // Comes last, because result still reads requestData.
  cleanup(requestData);
}

int32_t AddressLoad_EventMap(const SHttpRequest* request, int32_t id) {
  // A 404 page with a body gives status 0 here, yet AddressLoad_Arrived rejects it.
  const bool arrived = request->data != nullptr && request->dataSize > 0;
  const SDsMapPair pairs[4] = {{"filename", 0, request->url != nullptr ? request->url : ""},
                               {"id", double(id), nullptr},
                               {"http_status", double(request->httpStatus), nullptr},
                               {"status", arrived ? 0.0 : -1.0, nullptr}};
  return DsMap_CreateFromPairs(4, pairs);
}

bool AddressLoad_Arrived(const SHttpRequest* request) {
  return request->httpStatus == 200 && request->data != nullptr && request->dataSize > 0;
}
