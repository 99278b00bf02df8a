#include "core/net_link.h"

#include <string>

#include "core/ds_link.h"
#include "core/ibuffer.h"
#include "core/memory_manager.h"
#include "storage/buffer.h"
#include "storage/ds_functions.h"
#include "storage/load_save.h"

namespace {

constexpr int32_t kHttpEvent = 62;

const char* Url(const HTTP_REQ_CONTEXT* record) { return record->m_name != nullptr ? record->m_name : ""; }

// The pairs every completion map begins with, then "result".
struct CompletionPairs {
  SDsMapPair pairs[8];
  int32_t count = 0;
  void Add(const char* key, double number, const char* text = nullptr) { pairs[count++] = {key, number, text}; }
};

}  // namespace

int32_t Http_TextResultHandler(HTTP_REQ_CONTEXT* record, void*, int32_t* outMap) {
  const int32_t length = record->m_dataLength;
  const std::string text = length > 0 ? std::string(reinterpret_cast<const char*>(record->m_data),
                                                    static_cast<size_t>(length))
                                      : std::string();
  CompletionPairs map;
  map.Add("id", record->m_id);
  map.Add("url", 0, Url(record));
  map.Add("result", 0, text.c_str());  // the text ends at its first zero byte
  map.Add("http_status", record->m_httpStatus);
  map.Add("response_headers", record->m_headerMap);
  map.Add("status", length > 0 ? 0 : -1);
  *outMap = DsMap_CreateFromPairs(map.count, map.pairs);
  return kHttpEvent;
}

int32_t Http_FileResultHandler(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap) {
  const char* path = static_cast<const char*>(userData);
  // A transfer that got no response leaves the file alone and fails.
  const bool written = path != nullptr && record->m_httpStatus != 0 &&
                       LoadSave_WriteSaveFile(path, record->m_data, record->m_dataLength);
  CompletionPairs map;
  map.Add("id", record->m_id);
  map.Add("url", 0, Url(record));
  map.Add("result", 0, path != nullptr ? path : "");
  map.Add("http_status", record->m_httpStatus);
  map.Add("response_headers", record->m_headerMap);
  map.Add("status", written ? 0 : -1);
  *outMap = DsMap_CreateFromPairs(map.count, map.pairs);
  return kHttpEvent;
}

void Http_FileResultCleanup(HTTP_REQ_CONTEXT* record) {
  if (record->m_userData != nullptr) VD_FREE(record->m_userData);
  record->m_userData = nullptr;
}

int32_t Http_BufferResultHandler(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap) {
  const auto index = static_cast<int32_t>(reinterpret_cast<intptr_t>(userData));
  const int32_t length = record->m_dataLength;
  IBuffer* buffer = Buffer_Get(index);
  int32_t position = -1;
  bool copied = false;
  if (buffer != nullptr) {
    position = buffer->Tell();
    const int64_t end = static_cast<int64_t>(position) + length;
    if (length > 0 && end <= INT32_MAX && (buffer->GetSize() >= end || buffer->Resize(static_cast<int32_t>(end))) &&
        buffer->GetSize() >= end) {
      std::memcpy(buffer->GetData() + position, record->m_data, static_cast<size_t>(length));
      position = buffer->Seek(eSeek_Start, static_cast<int32_t>(end));
      copied = true;
    }
  }
  CompletionPairs map;
  map.Add("id", record->m_id);
  map.Add("url", 0, Url(record));
  map.Add("result", position);
  map.Add("http_status", record->m_httpStatus);
  map.Add("response_headers", record->m_headerMap);
  map.Add("contentLength", length);
  map.Add("sizeDownloaded", length);
  map.Add("status", copied ? 0 : -1);
  *outMap = DsMap_CreateFromPairs(map.count, map.pairs);
  return kHttpEvent;
}
