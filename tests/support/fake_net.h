// Networking's stand-in (fake_net.cpp): what the lower layers of a program
// without networking find of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class HTTP_REQ_CONTEXT;
struct SValue;

// The extension function look-up by name: none, or what `find` answers
// while set (null again: none).
void FakeNet_SetExtensionFunctionId(int32_t (*find)(const char* name));

// The extension packages' preparation: true, or what `prepare` answers
// while set (null again: true).
void FakeNet_SetExtensionPrepare(bool (*prepare)());

// The extension calls by function id: none (false, the result left as it
// was), or what `call` answers while set (null again: none).
void FakeNet_SetExtensionCall(bool (*call)(int32_t id, int32_t argc, SValue* args, SValue* result));

// The remote debugger link the interpreter asks: none (no server, no
// condition support, no evaluation strings, a break does nothing), or what
// a test sets in these fields until it clears them (FakeNet_Debugger() =
// {}). A null field gives the answer of no debugger; a condition without
// `evaluate` fails to evaluate.
struct FakeDebugger {
  bool (*hasServer)() = nullptr;
  bool (*supportsConditions)() = nullptr;
  bool (*evaluate)(const uint8_t* condition, int32_t size, double* result) = nullptr;
  void (*paused)() = nullptr;
  void (*pausedLoop)() = nullptr;
};
FakeDebugger& FakeNet_Debugger();
// Clears the fake debugger when it goes out of scope.
struct FakeDebuggerScope {
  FakeDebuggerScope() = default;
  FakeDebuggerScope(const FakeDebuggerScope&) = delete;
  FakeDebuggerScope& operator=(const FakeDebuggerScope&) = delete;
  ~FakeDebuggerScope() { FakeNet_Debugger() = {}; }
};
// The debug tags the game loop gave the debugger link, as "kind:text" (a
// test clears them); the link's frame and the profiler do nothing.
std::vector<std::string>& FakeNet_Tags();

// The profiler's samples the lower layers open and close: they open them
// only while g_ProfilerActive is set, which a test sets for as long as it
// wants them (FakeProfilerScope). Each is counted, and handed to `begin` or
// `end` while set.
struct FakeProfiler {
  int begins = 0;
  int ends = 0;
  void (*begin)(int32_t category, int32_t index) = nullptr;
  void (*end)() = nullptr;
};
FakeProfiler& FakeNet_Profiler();
// Profiling on while it lives, the counts from 0 and no hooks; profiling
// off and the stand-in cleared afterwards.
struct FakeProfilerScope {
  FakeProfilerScope();
  FakeProfilerScope(const FakeProfilerScope&) = delete;
  FakeProfilerScope& operator=(const FakeProfilerScope&) = delete;
  ~FakeProfilerScope();
};

// The release steps of the shut-down the game loop told networking, with
// "(the profiler's release)" where the profiler's step releases it (a test
// clears them).
std::vector<std::string>& FakeNet_ReleaseSteps();
// The extensions' initialisation and finalisation at the start and end of
// a run: what `init` and `final` answer while set, else success.
void FakeNet_SetExtensionRuns(bool (*init)(), bool (*final)());
// What the game step calls of networking (the sockets' service, the Steam
// callbacks, the usage report): nothing, or what a test sets in these
// fields until it clears them (FakeNet_Step() = {}).
struct FakeNetStep {
  void (*networkUpdate)() = nullptr;
  void (*steamTick)() = nullptr;
  void (*usageReport)() = nullptr;
};
FakeNetStep& FakeNet_Step();
// What the asynchronous stage calls of networking: no store events, no
// queued script calls, no HTTP threads, and a transfer in progress reports
// no progress event (number 0, no map), or what `build` answers while set
// (null again: none).
void FakeNet_SetProgressEvent(int32_t (*build)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap));
