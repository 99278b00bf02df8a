// The "File.." family's HTTP request built-ins: http_get, http_post_string,
// http_get_file and http_request start a request of the HTTP client
// (reached through core/net_link.h) and return its id at once; the request's
// completion reaches the scripts as asynchronous event 62 through the result
// handlers of networking.
//
// A URL must begin with "http://" or "https://" (letter case counts). The
// request text is built from the script's values, so it is checked first:
// a method that is not an HTTP token, a header name that is not one, or a
// header value holding CR or LF is refused (the built-in gives -1 and the
// runner log says why), so that no value can add a header of its own or
// split the request.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "builtins/string_functions.h"
#include "core/console.h"
#include "core/ds_link.h"
#include "core/ibuffer.h"
#include "core/memory_manager.h"
#include "core/net_link.h"
#include "storage/buffer.h"
#include "storage/ds_map.h"
#include "storage/file_functions.h"
#include "storage/load_save.h"

namespace {

constexpr size_t kPathCapacity = 4096;

bool IsRequestUrl(const char* url) {
  return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// The common start of every request built-in: the result -1 and the HTTP
// errors logged from now on; true when the URL may be requested.
bool BeginRequest(SValue* result, const char* url) {
  Result_SetReal(result, -1);
  g_HttpErrorLogging = true;
  return IsRequestUrl(url);
}

void SetRequestId(SValue* result) { Result_SetReal(result, Http_LastRequestId()); }

// A token character of HTTP (method and header names).
bool IsTokenCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsTokenCharacter(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A key's or value's text: a string's own text, any other kind its text
// form.
std::string TextOf(const SValue* value) {
  if (Value_Kind(value) == VALUE_STRING) {
    const char* text = Value_GetText(value);
    return text != nullptr ? text : "";
  }
  char* converted = Value_ToNewText(value);
  std::string text = converted != nullptr ? converted : "";
  if (converted != nullptr) VD_FREE(converted);
  return text;
}

// The request headers a map gives, in the map's order.
struct SHeaderBlock {
  std::vector<std::pair<std::string, std::string>> lines;
  int32_t contentLength = -1;  // the "Content-Length" entry read with atoi, -1 without one
  int32_t contentLengthLine = -1;

  // The lines "name: value" + CR LF; a Content-Length line says `sentLength`
  // instead when that is 0 or more.
  std::string Text(int32_t sentLength = -1) const {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      const bool replaced = sentLength >= 0 && static_cast<int32_t>(i) == contentLengthLine;
      text += lines[i].first + ": " + (replaced ? std::to_string(sentLength) : lines[i].second) + "\r\n";
    }
    return text;
  }
};

// Reads the header map under "DsMutex" (no map: no headers). False, with
// the reason, for a name that is not a token or a value holding CR or LF.
bool Http_BuildHeaderBlock(int32_t mapIndex, SHeaderBlock* block, std::string* refusal) {
  DsMutexGuard lock;
  const CDS_Map* map = DsMap_Get(mapIndex);
  if (map == nullptr) return true;
  bool good = true;
  map->ForEach([&](const SDsMapEntry* entry) {
    if (!good) return;
    std::string name = TextOf(&entry->key);
    std::string value = TextOf(&entry->value);
    if (!IsToken(name)) {
      *refusal = "the header name \"" + name + "\" is not an HTTP token";
      good = false;
    } else if (value.find_first_of("\r\n") != std::string::npos) {
      *refusal = "the value of header \"" + name + "\" holds a line break";
      good = false;
    } else {
      if (name == "Content-Length") {
        block->contentLength = std::atoi(value.c_str());
        block->contentLengthLine = static_cast<int32_t>(block->lines.size());
      }
      block->lines.emplace_back(std::move(name), std::move(value));
    }
  });
  return good;
}

// http_get(url)
void F_HttpGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* url = BuiltinArgs(argc, args).String(0);
  if (!BeginRequest(result, url)) return;
  Http_Get(url, -1, Http_TextResultHandler, nullptr, nullptr);
  SetRequestId(result);
}

// http_post_string(url, text)
void F_HttpPostString(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* url = a.String(0);
  if (!BeginRequest(result, url)) return;
  const char* body = a.String(1);
  Http_PostString(url, body != nullptr ? body : "", Http_TextResultHandler, nullptr, nullptr);
  SetRequestId(result);
}

// http_get_file(url, file name): the body is written to the write-mapped
// name, whose folders are made now.
void F_HttpGetFile(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* url = a.String(0);
  if (!BeginRequest(result, url)) return;
  char path[kPathCapacity];
  // A refused name is on the runner log already.
  if (!LoadSave_MapWritePath(path, sizeof path, a.String(1))) return;
  File_CreateDirectoriesFor(path);
  char* userData = String_Duplicate(path);
  Http_Get(url, -1, Http_FileResultHandler, Http_FileResultCleanup, userData);
  if (Http_LastRequestId() < 0) VD_FREE(userData);  // no request holds it
  SetRequestId(result);
}

// http_request(url, method, header map, body): the body is a text, or a
// buffer index. A buffer whose position is above 0 is sent, as many bytes
// as the "Content-Length" header says (none without one) but never more
// than the buffer holds, and the reply comes as text; a buffer at position
// 0 sends nothing and receives the reply. An index that names no buffer,
// or no body argument, sends nothing.
void F_HttpRequest(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* url = a.String(0);
  if (!BeginRequest(result, url)) return;
  const char* givenMethod = a.String(1);
  const std::string method = givenMethod != nullptr ? givenMethod : "";
  SHeaderBlock headers;
  std::string refusal;
  if (!IsToken(method)) {
    refusal = "the method \"" + method + "\" is not an HTTP token";
  } else {
    Http_BuildHeaderBlock(a.Int32(2), &headers, &refusal);
  }
  if (!refusal.empty()) {
    g_RunnerLog->Output("http_request: %s; nothing is sent\n", refusal.c_str());
    return;
  }

  if (a.Has(3) && Value_Kind(a.At(3)) == VALUE_STRING) {
    const char* text = a.String(3);
    Http_Request(url, method.c_str(), headers.Text().c_str(), text != nullptr ? text : "", Http_TextResultHandler,
                 nullptr, nullptr, -1);
    SetRequestId(result);
    return;
  }
  const int32_t bufferIndex = a.Has(3) ? a.Int32(3) : -1;
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (buffer != nullptr && buffer->Tell() == 0) {
    Http_Request(url, method.c_str(), headers.Text().c_str(), nullptr, Http_BufferResultHandler, nullptr,
                 Http_BufferUserData(bufferIndex), -1);
  } else if (buffer != nullptr && headers.contentLength >= 0) {
    int32_t length = headers.contentLength;
    int32_t sentLength = -1;
    if (length > buffer->GetSize()) {
      length = buffer->GetSize();
      sentLength = length;  // the header says what is really sent
    }
    Http_Request(url, method.c_str(), headers.Text(sentLength).c_str(), buffer->GetData(), Http_TextResultHandler,
                 nullptr, nullptr, length);
  } else {
    Http_Request(url, method.c_str(), headers.Text().c_str(), nullptr, Http_TextResultHandler, nullptr, nullptr,
                 -1);
  }
  SetRequestId(result);
}

constexpr SBuiltinRow kHttpRows[] = {
    {"http_post_string", &F_HttpPostString, 2, 0},
    {"http_get", &F_HttpGet, 1, 0},
    {"http_get_file", &F_HttpGetFile, 2, 0},
    {"http_request", &F_HttpRequest, 4, 0},
};

}  // namespace

void Http_InitFunctions() { Function_AddRows(kHttpRows); }
