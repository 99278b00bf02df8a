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
// built-in families. The built-ins are below networking, so they reach these
// through the table, which networking fills when it is installed (the entry
// names are those routines' names, where they are described). A null entry
// means networking is absent: no library is declared or defined, a call
// gives the real 0, no request is made (the last request id is -1), no
// debugger is connected, and the families get no rows from it.
struct SNetBuiltinServices {
  // ---- external calls (net/dll_call.h, net/extension.h)
  bool (*Extension_DeclaresLibrary)(const char* name);
  int32_t (*DLL_Define)(const char* dllName, const char* functionName, int32_t callingConvention,
                        int32_t argumentCount, const int32_t* argumentTypes, int32_t returnType);
  void (*DLL_Call)(int32_t index, int32_t argc, const SValue* args, SValue* result);
  void (*DLL_Free)(const char* dllName);

  // ---- HTTP requests (net/http_client.h) and their result handlers
  // (net/http_results.h)
  bool (*Http_Get)(const char* url, int32_t unused, AsyncResultFunction onResult, AsyncCleanupFunction onCleanup,
                   void* userData);
  bool (*Http_PostString)(const char* url, const char* body, AsyncResultFunction onResult,
                          AsyncCleanupFunction onCleanup, void* userData);
  bool (*Http_Request)(const char* url, const char* method, const char* headers, const void* body,
                       AsyncResultFunction onResult, AsyncCleanupFunction onCleanup, void* userData,
                       int32_t bodyLength);
  int32_t (*Http_LastRequestId)();
  AsyncResultFunction Http_TextResultHandler;
  AsyncResultFunction Http_FileResultHandler;
  AsyncCleanupFunction Http_FileResultCleanup;
  AsyncResultFunction Http_BufferResultHandler;

  // ---- the debugger link (net/debug_link.h) and the script-call queue
  // (net/async_calls.h)
  bool (*Debug_IsConnected)();
  void (*Debug_StartServerThread)();
  void (*Debug_StopServerThread)();
  void (*Async_InitScriptCalls)();

  // ---- rows of the families: the in-app purchase rows ("Tavrin..") and the
  // steam_* rows ("Shaders..")
  void (*IAP_RegisterFunctions)();
  void (*Steam_InitFunctions)();
};
extern SNetBuiltinServices g_NetBuiltinServices;

// Brackets a modal dialog: while a debugger is connected, its server thread
// serves it until the dialog closes (Debug_StartServerThread and
// Debug_StopServerThread). Nothing without networking.
class DebugModalScope {
 public:
  DebugModalScope() {
    const SNetBuiltinServices& net = g_NetBuiltinServices;
    m_on = net.Debug_IsConnected != nullptr && net.Debug_IsConnected() && net.Debug_StartServerThread != nullptr &&
           net.Debug_StopServerThread != nullptr;
    if (m_on) net.Debug_StartServerThread();
  }
  ~DebugModalScope() {
    if (m_on) g_NetBuiltinServices.Debug_StopServerThread();
  }
  DebugModalScope(const DebugModalScope&) = delete;
  DebugModalScope& operator=(const DebugModalScope&) = delete;

 private:
  bool m_on = false;
};
