// Images that scripts name by address ("http://" or "https://"): the request
// through the HTTP service and the image-loaded event every request ends
// with. Sprites and backgrounds load this way.
//
// Only "https://" is fetched (at most kAddressLoadLimit bytes). An "http://"
// address, or one the service cannot start, is answered at once: the result
// handler runs with no reply (status 0, no data), its event is posted and
// the request data freed.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/net_link.h"

constexpr uint32_t kAddressLoadLimit = 64u << 20;

bool AddressLoad_IsAddress(const char* name);
// Starts the request; `caller` names it in the runner log's refusal lines.
void AddressLoad_Start(const char* caller, const char* url, HttpResultHandler result, HttpCleanupHandler cleanup,
                       void* requestData);
// The map of the image-loaded event (other event 60): "filename" (the
// address), "id" (the resource index), "http_status", and "status" (0 when
// data arrived, else -1); -1 when no map can be made.
int32_t AddressLoad_EventMap(const SHttpRequest* request, int32_t id);
// The reply can be decoded: status 200 with at least one byte.
bool AddressLoad_Arrived(const SHttpRequest* request);
