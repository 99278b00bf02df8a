// What the resource modules use of networking for asynchronous loads: HTTPS
// requests whose results are handed back on the main thread by the step's
// asynchronous stage, which then delivers the event map the result handler
// made (the request list and Async_PostEvent are core/async_request.h;
// the ds_map made from key/value pairs is core/ds_link.h). The networking
// subsystem is built on top of these libraries, so they reach it through
// the table below, which it fills at start-up (the entry names are those
// routines' names).
#pragma once

#include <cstdint>

#include "core/async_request.h"
#include "core/ds_link.h"  // DsMap_CreateFromPairs for the event maps

struct SValue;

// A finished request as the result handler sees it.
struct SHttpRequest {
  const char* url;
  int32_t httpStatus;    // 0 when no reply was received
  const uint8_t* data;   // the reply's body (null when none)
  uint32_t dataSize;
};

// Called on the main thread when the request has finished; returns the
// asynchronous event number, and through outMap the ds_map to deliver with
// it (an event number of 60 or more is delivered, and the map freed after).
using HttpResultHandler = int32_t (*)(SHttpRequest* request, void* userData, int32_t* outMap);
// Frees the user data of a request; called once: after the result handler,
// when the run ends before the result was delivered, or at once by the
// caller when the request could not be made.
using HttpCleanupHandler = void (*)(void* userData);

struct SNetServices {
  // Queues an asynchronous GET of an "https://" address, with the
  // certificate and host checked, that stops and fails (status 0, no data)
  // once more than maxBytes have arrived. Non-zero when the request was
  // made: it then always ends with the result handler (status 0 and no data
  // when the transfer failed or could not start). Zero when no request
  // could be made; the handlers are not called.
  int32_t (*HTTP_Get)(const char* url, uint32_t maxBytes, HttpResultHandler result, HttpCleanupHandler cleanup,
                      void* userData);
};
extern SNetServices g_NetServices;

// The HTTP-used flag, set by the callers whenever they start a request: a
// request that ends with an error text logs "HttpError:%s\n" with it.
extern bool g_HttpErrorLogging;

// The ds_map index of the in-app purchase event being delivered (iap_data),
// -1 outside one; the purchase service sets it around the event.
extern int32_t g_IapDataMap;

// The image-loaded asynchronous event.
constexpr int32_t ASYNC_EVENT_IMAGE_LOADED = 60;

// ---- what the built-in families use of networking

// The calling conventions of an external definition (accepted, not used: the
// convention follows from the name the export was found under).
constexpr int32_t DLL_CDECL = 0;
constexpr int32_t DLL_STDCALL = 1;
// Argument and result types of an external definition.
constexpr int32_t DLL_TYPE_REAL = 0;
constexpr int32_t DLL_TYPE_STRING = 1;
constexpr int32_t DLL_MAX_ARGUMENTS = 16;

// The user data of a request whose body goes into a buffer: the buffer's
// index, looked up when the result arrives.
inline void* Http_BufferUserData(int32_t buffer) { return reinterpret_cast<void*>(static_cast<intptr_t>(buffer)); }

// The external calls, the HTTP requests with their result handlers, the
// debugger link, the script-call queue and the rows networking adds to the
// built-in families: the built-ins are below networking and call these,
// which networking defines.

// ---- external calls (net/dll_call.cpp, net/extension.cpp)
// Whether a file of the game's packages (the maker's package aside) names
// the same library file as the name: both resolve (DLL_ResolvePath) to one
// path in the game's own folder. Scripts define functions of these
// libraries only.
bool Extension_DeclaresLibrary(const char* name);
// Defines a function of a library: its record index, or -1 after the
// message that says why (too many arguments: "ERROR :: DLL_Define ::
// function %s has too many parameters (limit 16) - has %d\n"; texts among
// more than four: "ERROR :: DLL_Define :: function %s has more than 4
// parameters and they are not all numbers\n", both on the runner log; a
// library that is refused or cannot be loaded: "LoadLibraryA failed with
// error code %d\n" on the debug console, the reason on the runner log; a
// missing export: nothing). argumentTypes holds at least argumentCount
// entries (1 string, anything else real); a result type of 1 is a string.
// A library already loaded from the same path is shared. A function whose
// name contains "RegisterCallbacks" is called once, now, with the four
// callbacks (post an asynchronous event, make a map from pairs, add a real
// to a map, add a string to a map).
int32_t DLL_Define(const char* dllName, const char* functionName, int32_t callingConvention, int32_t argumentCount,
                   const int32_t* argumentTypes, int32_t returnType);
// Calls a defined function with argc script values. The result is always
// set: the real 0 when nothing is called (a bad index, an argument count
// other than the definition's, a freed library, "-ext" given), else the
// returned real, a new string of the returned text, or a string with no
// text for a null text.
void DLL_Call(int32_t index, int32_t argc, const SValue* args, SValue* result);
// Unloads the library once and takes it from every definition made from
// it (later calls give 0). The name is the path a definition stored, or a
// library name that resolves to one. A null name does nothing.
void DLL_Free(const char* dllName);

// ---- HTTP requests (net/http_client.cpp) and their result handlers
// (net/http_results.cpp)
// The starters: false when the request has to wait for a free thread, true
// otherwise; false too, with nothing made and the reason on the runner log,
// when the transfer layer cannot start. Http_LastRequestId gives the new
// record's id.
//   Http_Get: a GET; the integer is not used.
//   Http_PostString: a POST of the text, as a form
//     ("Content-Type: application/x-www-form-urlencoded").
//   Http_Request: the method as given, the header text and the body (a
//     body length below 0 takes the body as text).
bool Http_Get(const char* url, int32_t unused, AsyncResultFunction onResult, AsyncCleanupFunction onCleanup,
              void* userData);
bool Http_PostString(const char* url, const char* body, AsyncResultFunction onResult,
                     AsyncCleanupFunction onCleanup, void* userData);
bool Http_Request(const char* url, const char* method, const char* headers, const void* body,
                  AsyncResultFunction onResult, AsyncCleanupFunction onCleanup, void* userData, int32_t bodyLength);
// The id of the record the last starter made; -1 when it made none.
int32_t Http_LastRequestId();
// The body as text (up to its first zero byte): {"id", "url", "result",
// "http_status", "response_headers", "status"}, status 0 when at least one
// byte arrived, else -1.
int32_t Http_TextResultHandler(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);
// The body written to a file. The user data is the write-mapped path, a
// copy from the engine allocator that Http_FileResultCleanup frees. The map
// is that of text results with the path as "result"; status 0 when the file
// was written. A transfer that got no response writes nothing (status -1).
int32_t Http_FileResultHandler(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);
void Http_FileResultCleanup(HTTP_REQ_CONTEXT* record);
// The body copied into a buffer at its position (the buffer grows to hold
// it), after which the buffer stands at the end of the copied bytes. The
// user data is the buffer's index (Http_BufferUserData, above), looked up when the result
// arrives: a buffer deleted meanwhile gets nothing. The map:
// {"id", "url", "result" (the buffer's new position, -1 without buffer),
// "http_status", "response_headers", "contentLength" and "sizeDownloaded"
// (both the bytes received), "status"} with status 0 when bytes arrived and
// reached the buffer, else -1.
int32_t Http_BufferResultHandler(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);

// ---- the debugger link (net/debug_link.cpp) and the script-call queue
// (net/async_calls.cpp)
bool Debug_IsConnected();
// Around a modal dialog: a thread serves the debugger while the main thread
// waits in the dialog (started only with a server; the profiler is paused
// meanwhile).
void Debug_StartServerThread();
void Debug_StopServerThread();
// Makes the "comsvdlcallbacks" lock (once per process).
void Async_InitScriptCalls();

// ---- rows of the families: the in-app purchase rows ("Tavrin..") and the
// steam_* rows ("Shaders..")
// Registers the 15 iap_* rows (the platform family's registrar calls it).
void IAP_RegisterFunctions();
// The registrar of the steam_* rows (it starts Steam first); the built-in
// start-up adds it under "Shaders.." after the vertex formats and before the
// local notifications.
void Steam_InitFunctions();

// Brackets a modal dialog: while a debugger is connected, its server thread
// serves it until the dialog closes (Debug_StartServerThread and
// Debug_StopServerThread).
class DebugModalScope {
 public:
  DebugModalScope() : m_on(Debug_IsConnected()) {
    if (m_on) Debug_StartServerThread();
  }
  ~DebugModalScope() {
    if (m_on) Debug_StopServerThread();
  }
  DebugModalScope(const DebugModalScope&) = delete;
  DebugModalScope& operator=(const DebugModalScope&) = delete;

 private:
  bool m_on = false;
};
