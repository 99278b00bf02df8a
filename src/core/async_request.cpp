// The request list and its records; posted events.
#include "core/async_request.h"

#include <cstring>

#include "core/ds_link.h"
#include "core/memory_manager.h"
#include "core/value.h"

namespace {

HTTP_REQ_CONTEXT* s_head = nullptr;
int32_t s_counter = 0;

// The data of a posted event's record.
struct SPostedEvent {
  int32_t map;
  int32_t eventNumber;
  int32_t buffer;  // -1: none
};

// A negative index means no map was made or given, so there is nothing to free.
void DestroyMap(int32_t map) {
  if (map >= 0) DsMap_Free(map);
}

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* name, int32_t dataSize, AsyncResultFunction onResult,
                                   AsyncCleanupFunction onCleanup, void* userData, bool append) {
  // Held for the whole body because the record becomes reachable from the list before its
  // handlers, id and header map are set; a walker holding the same mutex does not meet it half
  // built.
  DsMutexGuard lock;
  if (dataSize > 0) {
    m_data = static_cast<uint8_t*>(VD_MALLOC(dataSize));
    if (m_data != nullptr) std::memset(m_data, 0xFF, static_cast<size_t>(dataSize));
  }
  m_dataCapacity = m_data != nullptr ? dataSize : 0;
  if (!append || s_head == nullptr) {
    m_next = s_head;
    s_head = this;
  } else {
    HTTP_REQ_CONTEXT* tail = s_head;
    while (tail->m_next != nullptr) tail = tail->m_next;
    tail->m_next = this;
    m_next = nullptr;
  }
  m_onResult = onResult;
  m_cleanup = onCleanup;
  m_userData = userData;
  m_name = name != nullptr ? String_Duplicate(name) : nullptr;
  m_id = s_counter++;
  m_headerMap = DsMap_CreateFromPairs(0, nullptr);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  if (m_data != nullptr) VD_FREE(m_data);
  if (m_name != nullptr) VD_FREE(m_name);
  if (m_headerMap != -1) {
    DsMutexGuard lock;
    DestroyMap(m_headerMap);
  }
}

HTTP_REQ_CONTEXT* Async_ListHead() { return s_head; }

bool Async_Unlink(HTTP_REQ_CONTEXT* record) {
  DsMutexGuard lock;
  // Walks the links instead of the records, so the head needs no separate case. With A, B, C
  // listed and B to be removed, the walk stops at A's m_next, which then takes C.
  for (HTTP_REQ_CONTEXT** at = &s_head; *at != nullptr; at = &(*at)->m_next) {
    if (*at == record) {
      *at = record->m_next;
      record->m_next = nullptr;
      return true;
    }
  }
  return false;
}

HTTP_REQ_CONTEXT* Async_PostEvent(int32_t map, int32_t eventNumber) {
  auto* data = static_cast<SPostedEvent*>(VD_MALLOC(sizeof(SPostedEvent)));
  *data = SPostedEvent{map, eventNumber, -1};
  auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, &Async_DeliverPosted, &Async_ReleasePosted, data, true);
  // The constructor links the record in with status 1, so the stage does not deliver it until this
  // store, when map and event number are already in place.
  record->m_status = ASYNC_STATUS_FINISHED;
  return record;
}

void Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t eventNumber) {
  DsMutexGuard lock;  // the buffer index goes in before the stage can see the record
  // The constructor takes the mutex again on this thread, so this relies on the guard being
  // re-entrant.
  HTTP_REQ_CONTEXT* record = Async_PostEvent(map, eventNumber);
  static_cast<SPostedEvent*>(record->m_userData)->buffer = buffer;
}

int32_t Async_DeliverPosted(HTTP_REQ_CONTEXT*, void* userData, int32_t* outMap) {
  const auto* data = static_cast<const SPostedEvent*>(userData);
  *outMap = data->map;
  return data->eventNumber;
}

void Async_ReleasePosted(HTTP_REQ_CONTEXT* record) {
  auto* data = static_cast<SPostedEvent*>(record->m_userData);
  if (data == nullptr) return;
  DestroyMap(data->map);
  if (data->buffer >= 0) Buffer_Free(data->buffer);
  VD_FREE(data);
  record->m_userData = nullptr;
}

int32_t Async_TakeRequestId() {
  DsMutexGuard lock;
  return s_counter++;
}

// Each record is taken off the list under the mutex, but its cleanup and deletion run after the
// release. The head is read afresh every round, so a record added by a cleanup handler is freed
// too.
void Async_FreeAll() {
  for (;;) {
    HTTP_REQ_CONTEXT* record;
    {
      DsMutexGuard lock;
      record = s_head;
      if (record == nullptr) return;
      s_head = record->m_next;
      record->m_next = nullptr;
    }
    if (record->m_cleanup != nullptr) record->m_cleanup(record);
    delete record;
  }
}
