// The runner's profiler: a call tree of timed blocks per (kind, id) that
// measures where each frame goes. Kinds: 0 a built-in function (id: its
// registry index), 1 a script or code object (id: code index), 6 a runner
// stage (the ids below). A block key holds the kind in its top 4 bits and
// the id in the low 28; reports write it as kind * 100000 + id.
//
// Time is microseconds of the runner clock (replaceable for tests). The time
// spent inside Begin is counted as overhead and taken off every later
// reading of the frame, and the previous frame's overhead off the loop's
// frame wait.
//
// Set up at run start when the game data allows debugging; switched on by
// the debugger's status request or by "-profiledump" FILE N, which writes a
// text report every N seconds (0: only at the end of the run). The totals
// go to the debugger with each status reply (which starts a new period),
// to a per-frame sample stream, or to the dump file. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace profiler {

constexpr uint32_t kKindBuiltin = 0;
constexpr uint32_t kKindCode = 1;
constexpr uint32_t kKindStage = 6;
constexpr int32_t kStageCount = 27;
constexpr int32_t kStageDoAStep = 21;

// The name of runner stage `id`, or null outside 0..26.
const char* StageName(int32_t id);
// The operating-system name of type `type` ("?" from 19 on or below 0).
const char* OsName(int32_t type);
// This platform's type in the report header (Linux).
constexpr int32_t kThisOsType = 6;

struct Node {
  uint32_t key = 0;
  uint64_t calls = 0;
  uint64_t totalTime = 0;
  int32_t firstChild = -1;
  int32_t nextSibling = -1;
  uint32_t frameTime = 0;
};

// Set-up at run start: a dump path (null: none; a bare name lands in the
// save area) and the dump interval in seconds. `layerFormat`: the game data
// is major version 2 or later (no sample stream then).
void Init(const char* dumpPath, int32_t dumpInterval, bool layerFormat);
void Shutdown();
void FrameStart();
void FrameEnd();
void Begin(uint32_t kind, uint32_t id);
void End();
void BeginStep();
void EndStep();
void SetEnabled(bool on);
void SetPaused(bool on);
// Appends the report to a little-endian byte stream and starts a new
// measurement period.
void SendReport(std::vector<uint8_t>* out);
// Writes the text report to the dump file; the totals stay.
void Dump();
// The end of a run: a last dump when one was asked for.
void EndRun();

// The report's text as Dump writes it.
std::string DumpText();

// Profiling is active this frame: callers test it before Begin and End.
bool Active();
// The overhead of the previous frame (the loop takes it off its wait).
uint64_t PreviousOverhead();
const std::vector<Node>& Nodes();
int32_t FrameCount();
const std::string& DumpPath();

// The clock (null: the runner's microsecond clock).
using Clock = uint64_t (*)();
void SetClock(Clock clock);

}  // namespace profiler
