// Networking as the built-ins find it in a program without it: no library
// is declared or defined, a call leaves its result as the caller set it, no
// request is made (the last request id is -1), no debugger is connected,
// the watch packet gets no texts and no surface block from the debugger
// link, the families get no rows from it, there are no extension
// functions unless a test answers their look-up by name itself, and the
// interpreter finds the remote debugger a test sets up, or none.
#include "support/fake_net.h"

#include "core/builtin_registry.h"
#include "core/debug_data.h"
#include "core/instance_link.h"
#include "core/net_link.h"
#include "core/vm/vm_exec.h"
#include "data/script.h"
#include "run/game_step.h"
#include "run/step_events.h"
#include "run/main_loop.h"
#include "run/runner.h"
#include "run/runner_error.h"

namespace {

// These hooks are plain globals that no scope object resets, so one left set by a test still
// answers in the next test of the same program.
int32_t (*s_findExtensionFunction)(const char*) = nullptr;
bool (*s_extensionCall)(int32_t, int32_t, SValue*, SValue*) = nullptr;
bool (*s_extensionPrepare)() = nullptr;
FakeDebugger s_debugger;

}  // namespace

FakeDebugger& FakeNet_Debugger() { return s_debugger; }

// The hook is looked up on each call, so a test can change the debugger's answers between two
// calls.
bool Debug_HasServer() { return s_debugger.hasServer != nullptr && s_debugger.hasServer(); }
void Debug_Tick() {}
void Debug_HoldScriptStart() {}
bool Debug_TakeError(const char*) { return false; }
const char* Debug_EvaluationString(int32_t) { return nullptr; }
bool Debug_SupportsConditions() { return s_debugger.supportsConditions != nullptr && s_debugger.supportsConditions(); }
// Without the hook this is false and *result is not written, so a caller may read the result only
// after true.
bool Debug_EvaluateCondition(const uint8_t* condition, int32_t size, double* result) {
  return s_debugger.evaluate != nullptr && s_debugger.evaluate(condition, size, result);
}
void Debug_Paused() {
  if (s_debugger.paused != nullptr) s_debugger.paused();
}
// The hook returns nothing: it can watch the pause or change state, but the answer stays false
// either way.
bool Debug_PausedLoop() {
  if (s_debugger.pausedLoop != nullptr) s_debugger.pausedLoop();
  return false;
}

void FakeNet_SetExtensionFunctionId(int32_t (*find)(const char* name)) { s_findExtensionFunction = find; }

// -1 stands for a name that is not found; a hook's answer is passed on unchecked.
int32_t Extension_FindFunctionId(const char* name) {
  return s_findExtensionFunction != nullptr ? s_findExtensionFunction(name) : -1;
}

void FakeNet_SetExtensionPrepare(bool (*prepare)()) { s_extensionPrepare = prepare; }
// The null test is joined with "or" here, so no hook means success; in Extension_CallById it is
// joined with "and", so no hook means failure.
bool Extension_Prepare() { return s_extensionPrepare == nullptr || s_extensionPrepare(); }

void FakeNet_SetExtensionCall(bool (*call)(int32_t, int32_t, SValue*, SValue*)) { s_extensionCall = call; }

// With no hook, false comes back before args or result is touched.
bool Extension_CallById(int32_t id, int32_t argc, SValue* args, SValue* result) {
  return s_extensionCall != nullptr && s_extensionCall(id, argc, args, result);
}

bool Extension_DeclaresLibrary(const char*) { return false; }
int32_t DLL_Define(const char*, const char*, int32_t, int32_t, const int32_t*, int32_t) { return -1; }
void DLL_Call(int32_t, int32_t, const SValue*, SValue*) {}
void DLL_Free(const char*) {}

// None of the three request functions calls either callback or touches the user data, so whatever
// the caller attached to a request stays the caller's to release.
bool Http_Get(const char*, int32_t, AsyncResultFunction, AsyncCleanupFunction, void*) { return false; }
bool Http_PostString(const char*, const char*, AsyncResultFunction, AsyncCleanupFunction, void*) { return false; }
bool Http_Request(const char*, const char*, const char*, const void*, AsyncResultFunction, AsyncCleanupFunction, void*,
                  int32_t) {
  return false;
}
int32_t Http_LastRequestId() { return -1; }
// The handlers answer 0 without writing the map number, so the caller's variable keeps its value.
int32_t Http_TextResultHandler(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; }
int32_t Http_FileResultHandler(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; }
void Http_FileResultCleanup(HTTP_REQ_CONTEXT*) {}
int32_t Http_BufferResultHandler(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; }

bool Debug_IsConnected() { return false; }
void Debug_StartServerThread() {}
void Debug_StopServerThread() {}
void Debug_SendConsoleText(IBuffer* buffer) { Debug_WriteString(buffer, ""); }
void Debug_SendPendingMessage(IBuffer* buffer) { Debug_WriteString(buffer, ""); }
void Debug_SendSurfaceIds(IBuffer*, bool) {}
void Async_InitScriptCalls() {}

void IAP_RegisterFunctions() {}
void Steam_InitFunctions() {}

// The list is a local static, built at the first call, and it grows until a test clears it.
std::vector<std::string>& FakeNet_Tags() {
  static std::vector<std::string> tags;
  return tags;
}
// Kind 3 with the text "Step" is stored as "3:Step". The text must not be null, as it is appended
// to a std::string.
void Debug_AddEventTag(int32_t kind, const char* text) { FakeNet_Tags().push_back(std::to_string(kind) + ":" + text); }
void Profiler_FrameBegin() {}
void Profiler_FrameEnd() {}
void Profiler_BeginStep() {}
void Profiler_EndStep() {}
int64_t Profiler_PreviousOverhead() { return 0; }

FakeProfiler& FakeNet_Profiler() {
  static FakeProfiler profiler;
  return profiler;
}
// The assignment drops counts and hooks left from before, so a test installs its hooks after
// making the scope.
FakeProfilerScope::FakeProfilerScope() {
  FakeNet_Profiler() = {};
  g_ProfilerActive = true;
}
// Profiling is switched off, not put back to its earlier state, so scopes do not nest: the end of
// an inner one stops the outer one's profiling and clears its counts.
FakeProfilerScope::~FakeProfilerScope() {
  g_ProfilerActive = false;
  FakeNet_Profiler() = {};
}
// The count rises before the hook runs, so the hook of the first sample already sees begins at 1.
void Profiler_BeginSample(int32_t category, int32_t index) {
  if (!g_ProfilerActive) return;
  FakeProfiler& profiler = FakeNet_Profiler();
  ++profiler.begins;
  if (profiler.begin != nullptr) profiler.begin(category, index);
}
// Begins and ends are counted apart and never matched here; a test compares the two numbers to
// find a sample left open. A flag switched off between the two calls also leaves them unequal.
void Profiler_EndSample() {
  if (!g_ProfilerActive) return;
  FakeProfiler& profiler = FakeNet_Profiler();
  ++profiler.ends;
  if (profiler.end != nullptr) profiler.end();
}

void Debug_InitRemote() {}
void Debug_StartupWait() {}
void Profiler_Init() {}
void Profiler_Dump() {}
// Net_ReleaseStep and Profiler_Shutdown append to this same list, so it shows their order relative
// to each other.
std::vector<std::string>& FakeNet_ReleaseSteps() {
  static std::vector<std::string> steps;
  return steps;
}
void Net_ReleaseStep(const char* step) { FakeNet_ReleaseSteps().push_back(step); }
void Profiler_Shutdown() { FakeNet_ReleaseSteps().push_back("(the profiler's release)"); }

namespace {
bool (*s_extensionInit)() = nullptr;
bool (*s_extensionFinal)() = nullptr;
}  // namespace

// Both hooks are replaced on each call, so passing null for one puts that one back to success.
void FakeNet_SetExtensionRuns(bool (*init)(), bool (*final)()) {
  s_extensionInit = init;
  s_extensionFinal = final;
}
bool Extension_RunInitFunctions() { return s_extensionInit == nullptr || s_extensionInit(); }
bool Extension_RunFinalFunctions() { return s_extensionFinal == nullptr || s_extensionFinal(); }

FakeNetStep& FakeNet_Step() {
  static FakeNetStep step;
  return step;
}
// The hook is read anew on each call, so a step already under way sees a change to the fields.
void Network_Update() {
  if (FakeNet_Step().networkUpdate != nullptr) FakeNet_Step().networkUpdate();
}
void Steam_Tick() {
  if (FakeNet_Step().steamTick != nullptr) FakeNet_Step().steamTick();
}
void UsageReport_Send() {
  if (FakeNet_Step().usageReport != nullptr) FakeNet_Step().usageReport();
}

namespace {
int32_t (*s_progressEvent)(HTTP_REQ_CONTEXT*, void*, int32_t*) = nullptr;
}  // namespace

void FakeNet_SetProgressEvent(int32_t (*build)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap)) {
  s_progressEvent = build;
}
void IAP_ServiceEvents() {}
void Async_DrainScriptCalls() {}
void Http_ReapThreads() {}
// Without a hook outMap is left unwritten, and 0 tells the caller there is no event.
int32_t Http_BuildProgressEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap) {
  return s_progressEvent != nullptr ? s_progressEvent(record, userData, outMap) : 0;
}
