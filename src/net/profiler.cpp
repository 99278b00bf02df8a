/*
 * Measures where frame time goes, as a tree of nested blocks: Begin steps from the current node
 * down to the child for a kind and id, making it if new, and End adds the elapsed time and steps
 * back up. A block reached by two paths has two nodes, which the text dump merges by key. Init
 * must have made the root before the first Begin, and FrameStart decides whether a frame is
 * measured at all. The sums leave as a binary report, which then clears them, or as a text file,
 * which does not.
 */
#include "net/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/console.h"
#include "core/instance_link.h"
#include "core/timing.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/save_area.h"
#include "run/command_line.h"
#include "run/main_loop.h"
#include "run/runner.h"

namespace profiler {
namespace {

// Indexed by stage id, so the order must match the stage constants; a name out of place would
// label another stage's times.
const char* const kStageNames[kStageCount] = {"HandleCollision",
                                              "Collision_Instance",
                                              "Compute_BoundingBox",
                                              "PreciseCollision",
                                              "HandleStep",
                                              "HandleInstanceMovement",
                                              "PhysicsWorldUpdate",
                                              "UpdateActiveLists",
                                              "HandleAlarm",
                                              "HandleMouse",
                                              "HandleOther",
                                              "ParticleSystem_UpdateAll",
                                              "DrawRoom",
                                              "DrawTheRoom",
                                              "GraphicsFlush",
                                              "SpriteDraw",
                                              "SpriteDrawSimple",
                                              "SoundTick",
                                              "ProcessMessages",
                                              "Mainloop_Process",
                                              "RoomSpeedSync",
                                              "DoAStep",
                                              "RoundTrip",
                                              "ProfileCode",
                                              "TickDebugger",
                                              "Start_Frame",
                                              "End_Frame"};

// The position is the OS type number, for instance 3 for iOS. OsName answers "?" outside the 19
// names.
const char* const kOsNames[] = {
    "Win32", "MacOSX", "PSP",    "iOS",  "Android", "Symbian", "Linux", "WindowsPhone", "Tizen",      "Windows8Native",
    "WiiU",  "3DS",    "PSVita", "BB10", "PS4",     "XboxOne", "PS3",   "Xbox360",      "Windows UWP"};
constexpr int32_t kOsNameCount = static_cast<int32_t>(sizeof kOsNames / sizeof kOsNames[0]);

// One block begun and not yet ended. The node is kept as an index because the node vector may move
// when it grows; start is clock time with the overhead taken off.
struct OpenBlock {
  uint32_t kind;
  uint32_t id;
  int32_t node;
  uint64_t start;
};

struct State {
  // Clock time spent inside Begin since the frame started. Each reading has it subtracted, so
  // corrected times can be compared only within one frame.
  uint64_t overhead = 0;
  uint64_t previousOverhead = 0;
  std::vector<OpenBlock> stack;
  std::vector<Node> nodes;
  bool valid = false;
  bool enabled = false;
  bool paused = false;
  bool inFrame = false;
  bool sampleStreamOn = false;
  bool dumpToFile = false;
  std::string dumpPath;
  uint64_t lastDumpTime = 0;
  std::vector<std::string> codeNames;
  bool codeNamesBuilt = false;
  int32_t dumpInterval = 0;
  int32_t frameCount = 0;
  int32_t builtinCount = 0;
  int32_t codeCount = 0;
  uint64_t frameStart = 0;
  uint64_t totalFrameTime = 0;
  uint64_t totalWallTime = 0;
  uint64_t stepStart = 0;
  uint64_t totalStepTime = 0;
  uint64_t stepTime = 0;
  // The node under which the next Begin looks for its child; 0 is the root.
  int32_t current = 0;
  std::vector<uint32_t> samples;
};

State s_profile;

uint64_t DefaultClock() { return static_cast<uint64_t>(Timing_GetMicroseconds()); }
Clock s_clock = &DefaultClock;

// The kind takes the top 4 bits and the id the lower 28: kind 2 with id 5 gives 0x20000005.
uint32_t Key(uint32_t kind, uint32_t id) { return kind << 28 | (id & 0x0FFFFFFFu); }
// The decimal form used in reports: the same key gives 200005. Codes of different kinds stay apart
// as long as ids are below 100000.
uint32_t KeyCode(uint32_t key) { return (key >> 28) * 100000u + (key & 0x0FFFFFFFu); }

// Node 0 is the root, which Begin needs as its first parent and which is never timed itself.
// Blocks still open are forgotten, and their End then finds an empty stack.
void ResetTree() {
  s_profile.stack.clear();
  s_profile.nodes.clear();
  s_profile.nodes.push_back(Node{});
  s_profile.current = 0;
}

// Lowest byte first on every machine: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>* out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(out, bits);
}

std::string BlockName(uint32_t key) {
  const uint32_t kind = key >> 28;
  const int32_t id = static_cast<int32_t>(key & 0x0FFFFFFFu);
  if (kind == kKindStage) {
    const char* name = StageName(id);
    if (name == nullptr) return "<?>";
    return "[" + std::string(name).substr(0, 256) + "]";
  }
  if (kind == kKindCode) {
    if (id < static_cast<int32_t>(s_profile.codeNames.size()) && !s_profile.codeNames[static_cast<size_t>(id)].empty())
      return s_profile.codeNames[static_cast<size_t>(id)];
    return "<?>";
  }
  if (kind == kKindBuiltin) {
    // The count was taken at Init, so a function added later shows as unknown.
    const char* name = id < s_profile.builtinCount ? Function_GetName(id) : nullptr;
    return name != nullptr ? name : "<?>";
  }
  return "<?>";
}

void BuildCodeNames() {
  // The names are gathered once after each Init, at the first text dump, and copied. Code whose
  // index lies outside the count taken at Init is left out.
  if (s_profile.codeNamesBuilt) return;
  s_profile.codeNamesBuilt = true;
  s_profile.codeNames.assign(static_cast<size_t>(std::max(s_profile.codeCount, 0)), std::string());
  for (CCode* code = g_CodeList; code != nullptr; code = code->m_next) {
    if (code->m_codeIndex >= 0 && code->m_codeIndex < s_profile.codeCount && code->m_name != nullptr)
      s_profile.codeNames[static_cast<size_t>(code->m_codeIndex)] = code->m_name;
  }
}

// One line of the report: at most 1022 characters, then the newline.
void Line(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string* text, const char* format, ...) {
  char line[1023];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *text += line;
  *text += '\n';
}

}  // namespace

const char* StageName(int32_t id) { return id >= 0 && id < kStageCount ? kStageNames[id] : nullptr; }
const char* OsName(int32_t type) { return type >= 0 && type < kOsNameCount ? kOsNames[type] : "?"; }

// Null brings the default clock back. Readings of two clocks cannot be subtracted from each other,
// so change it before measuring starts.
void SetClock(Clock clock) { s_clock = clock != nullptr ? clock : &DefaultClock; }

void Init(const char* dumpPath, int32_t dumpInterval, bool layerFormat) {
  s_profile = State{};
  s_profile.dumpToFile = dumpPath != nullptr;
  s_profile.valid = true;
  // Per-frame samples are kept only when no dump file was given and the game is not in the layer
  // format.
  s_profile.sampleStreamOn = dumpPath == nullptr && !layerFormat;
  s_profile.dumpInterval = dumpInterval;
  s_profile.stack.reserve(10);
  // Both counts are fixed here, so built-ins and code must be registered before this runs.
  s_profile.builtinCount = g_BuiltinFunctionCount;
  s_profile.codeCount = g_CodeListCount;
  s_profile.nodes.reserve(128);
  ResetTree();
  if (s_profile.sampleStreamOn) s_profile.samples.reserve(32768);
  if (dumpPath != nullptr) {
    // A dump file switches measuring on from the start; without one it waits for SetEnabled.
    s_profile.enabled = true;
    // A bare file name is placed in the save area, or used as it stands if the mapping fails. A
    // path with a slash or backslash is taken as given.
    if (std::strchr(dumpPath, '/') == nullptr && std::strchr(dumpPath, '\\') == nullptr) {
      char mapped[1024];
      s_profile.dumpPath = SaveArea_MapWritePath(mapped, sizeof mapped, dumpPath) ? mapped : dumpPath;
    } else {
      s_profile.dumpPath = dumpPath;
    }
  }
}

void Shutdown() {
  // This also clears valid, so SetEnabled cannot switch measuring on again before the next Init.
  // The clock lies outside the state and stays as set.
  s_profile = State{};
  g_ProfilerActive = false;
}

void FrameStart() {
  // Enabling or resuming takes effect here, at the next frame, so a frame is not measured from its
  // middle; switching off or pausing works at once.
  if (s_profile.enabled && !s_profile.paused) {
    g_ProfilerActive = true;
    s_profile.inFrame = true;
    s_profile.previousOverhead = s_profile.overhead;
    s_profile.overhead = 0;
    // Drops blocks left open when measuring stopped in mid-frame, which would otherwise become
    // parents in this frame.
    s_profile.stack.clear();
    s_profile.current = 0;
    const uint64_t now = s_clock();
    // Wall time runs from frame start to frame start: starts at 1000 and 17000 add 16000. The zero
    // set below while measuring is off keeps the pause out of the sum.
    if (s_profile.frameStart != 0) s_profile.totalWallTime += now - s_profile.frameStart;
    s_profile.frameStart = now;
  } else {
    g_ProfilerActive = false;
    s_profile.frameStart = 0;
  }
}

void Begin(uint32_t kind, uint32_t id) {
  const uint64_t t0 = s_clock();
  const uint32_t key = Key(kind, id);
  int32_t node = s_profile.nodes[static_cast<size_t>(s_profile.current)].firstChild;
  int32_t last = -1;
  while (node >= 0 && s_profile.nodes[static_cast<size_t>(node)].key != key) {
    last = node;
    node = s_profile.nodes[static_cast<size_t>(node)].nextSibling;
  }
  if (node < 0) {
    Node added;
    added.key = key;
    node = static_cast<int32_t>(s_profile.nodes.size());
    s_profile.nodes.push_back(added);
    // New children go to the end of the sibling list, so nodes keep the order in which they first
    // ran; last is -1 when the parent had no child yet.
    if (last < 0) {
      s_profile.nodes[static_cast<size_t>(s_profile.current)].firstChild = node;
    } else {
      s_profile.nodes[static_cast<size_t>(last)].nextSibling = node;
    }
  }
  s_profile.stack.push_back(OpenBlock{kind, id, node, 0});
  s_profile.current = node;
  const uint64_t t1 = s_clock();
  // Example: an outer Begin runs from 100 to 104, so overhead is 4 and start 100. An inner Begin
  // from 110 to 113 makes overhead 7. If the outer End reads 130, its corrected time is 123 and
  // elapsed is 23: the 26 since 104 less the 3 of the inner Begin.
  s_profile.overhead += t1 - t0;
  s_profile.stack.back().start = t1 - s_profile.overhead;
}

void End() {
  // An End without its Begin is ignored; that happens when the tree was reset while a block was
  // open.
  if (s_profile.stack.empty()) return;
  const uint64_t t = s_clock() - s_profile.overhead;
  const OpenBlock block = s_profile.stack.back();
  s_profile.stack.pop_back();
  const uint64_t elapsed = t - block.start;
  Node& node = s_profile.nodes[static_cast<size_t>(block.node)];
  node.calls += 1;
  // The time includes that of the blocks nested inside.
  node.totalTime += elapsed;
  node.frameTime += static_cast<uint32_t>(elapsed);
  s_profile.current = s_profile.stack.empty() ? 0 : s_profile.stack.back().node;
}

void BeginStep() {
  // Corrected like a block's start, so that the cost of the Begin calls inside the step drops out
  // in EndStep.
  s_profile.stepStart = s_clock() - s_profile.overhead;
  s_profile.stepTime = 0;
  Begin(kKindStage, kStageDoAStep);
}

void EndStep() {
  End();
  const uint64_t step = s_clock() - s_profile.overhead - s_profile.stepStart;
  s_profile.totalStepTime += step;
  s_profile.stepTime = step;
}

void FrameEnd() {
  // Cleared even when measuring has stopped, because SendReport gives only an empty report while a
  // frame is open.
  s_profile.inFrame = false;
  if (!g_ProfilerActive) return;
  s_profile.frameCount += 1;
  const uint64_t now = s_clock();
  // Overhead was zero at the frame's start, so taking it off once is enough.
  const uint64_t frame = now - s_profile.overhead - s_profile.frameStart;
  s_profile.totalFrameTime += frame;
  if (s_profile.sampleStreamOn) {
    const size_t n = s_profile.nodes.size();
    // One record per frame: frame time, step time and node count, then three words for each node,
    // unless the root is the only one.
    s_profile.samples.push_back(static_cast<uint32_t>(frame));
    s_profile.samples.push_back(static_cast<uint32_t>(s_profile.stepTime));
    s_profile.samples.push_back(static_cast<uint32_t>(n));
    if (n > 1) {
      for (Node& node : s_profile.nodes) {
        s_profile.samples.push_back(KeyCode(node.key));
        s_profile.samples.push_back(node.frameTime);
        node.frameTime = 0;
        // The next sibling goes in the upper 16 bits and the first child in the lower; -1 becomes
        // 0xFFFF, so sibling 5 without a child gives 0x0005FFFF.
        s_profile.samples.push_back((static_cast<uint32_t>(node.nextSibling) & 0xFFFFu) << 16 |
                            (static_cast<uint32_t>(node.firstChild) & 0xFFFFu));
      }
    }
  }
  if (s_profile.dumpToFile && s_profile.dumpInterval > 0) {
    // The first measured frame only starts the timer. The interval is in seconds: with 10, a dump
    // follows once more than 10,000,000 microseconds have passed. An interval of 0 leaves just the
    // dump at the end of the run.
    if (s_profile.lastDumpTime == 0) s_profile.lastDumpTime = now;
    if (now - s_profile.lastDumpTime > static_cast<uint64_t>(s_profile.dumpInterval) * 1000000u) {
      Dump();
      s_profile.lastDumpTime = now;
    }
  }
}

void SetEnabled(bool on) {
  s_profile.enabled = on && s_profile.valid;  // nothing to measure into before set-up
  if (!on) g_ProfilerActive = false;
}

void SetPaused(bool on) {
  s_profile.paused = on;
  if (on) g_ProfilerActive = false;
}

void SendReport(std::vector<uint8_t>* out) {
  // A single zero is the whole report while a frame is open or when no frame was counted.
  if (s_profile.inFrame || s_profile.frameCount == 0) {
    PutU32(out, 0);
    return;
  }
  PutU32(out, static_cast<uint32_t>(s_profile.frameCount));
  // The totals go out in milliseconds; the times of the nodes below stay in microseconds.
  PutF32(out, static_cast<float>(static_cast<double>(s_profile.totalFrameTime) / 1000.0));
  PutF32(out, static_cast<float>(static_cast<double>(s_profile.totalStepTime) / 1000.0));
  PutF32(out, static_cast<float>(static_cast<double>(s_profile.totalWallTime) / 1000.0));
  PutU32(out, static_cast<uint32_t>(s_profile.nodes.size()));
  if (s_profile.nodes.size() > 1) {
    for (const Node& node : s_profile.nodes) {
      PutU32(out, KeyCode(node.key));
      PutU32(out, static_cast<uint32_t>(node.calls));
      PutU32(out, static_cast<uint32_t>(node.totalTime));
      PutU32(out, static_cast<uint32_t>(node.firstChild));
      PutU32(out, static_cast<uint32_t>(node.nextSibling));
    }
  }
  if (s_profile.sampleStreamOn) {
    PutU32(out, 1);
    // No length is written: samples holds one record for each frame counted, so the frame count at
    // the head of the report says how many follow.
    for (uint32_t v : s_profile.samples) PutU32(out, v);
    s_profile.samples.clear();
  } else {
    PutU32(out, 0);
  }
  // Each report covers only the frames since the one before. The tree goes too, so node indexes
  // start afresh.
  s_profile.frameCount = 0;
  s_profile.totalFrameTime = 0;
  s_profile.totalWallTime = 0;
  s_profile.totalStepTime = 0;
  ResetTree();
}

std::string DumpText() {
  BuildCodeNames();
  struct Merged {
    uint32_t key;
    uint64_t calls;
    uint64_t time;
  };
  std::vector<Merged> merged;
  // Starts at 1 to leave out the root, which has no time of its own.
  for (size_t i = 1; i < s_profile.nodes.size(); ++i) {
    const Node& node = s_profile.nodes[i];
    auto it = std::find_if(merged.begin(), merged.end(), [&](const Merged& m) { return m.key == node.key; });
    if (it != merged.end()) {
      it->calls += node.calls;
      it->time += node.totalTime;
    } else {
      merged.push_back(Merged{node.key, node.calls, node.totalTime});
    }
  }
  // Longest first; blocks with equal times keep the order in which they first ran.
  std::stable_sort(merged.begin(), merged.end(), [](const Merged& a, const Merged& b) { return a.time > b.time; });

  const double frames = static_cast<double>(s_profile.frameCount);
  const double frameMs = static_cast<double>(s_profile.totalFrameTime) / 1000.0;
  const double stepMs = static_cast<double>(s_profile.totalStepTime) / 1000.0;
  const float milli = 0.001f;
  std::string text;
  Line(&text, "%s (%s)\n", g_GameData.fileName != nullptr ? g_GameData.fileName : "", OsName(kThisOsType));
  Line(&text, "%-30s %d", "Frame Count:", s_profile.frameCount);
  Line(&text, "%-30s %d", "Frame total ms:", static_cast<int32_t>(frameMs));
  Line(&text, "%-30s %.2f", "Average frame time(ms):", frameMs / frames);
  Line(&text, "%-30s %.2f", "Average step time(ms):", stepMs / frames);
  Line(&text, "%s", "");
  Line(&text, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const Merged& m : merged) {
    const double time = static_cast<double>(m.time);
    const double calls = static_cast<double>(m.calls);
    // Example: 30000 microseconds in 120 calls over 60 frames gives 0.5 ms per frame, 0.25 ms per
    // call and 2 calls per frame.
    const float perFrame = static_cast<float>(time * milli / frames);
    const float perCall = static_cast<float>(time / calls * milli);
    const float callsPerFrame = static_cast<float>(calls / frames);
    Line(&text, "%-50s %-12.3f %-12.3f %.3f", BlockName(m.key).c_str(), static_cast<double>(perFrame),
         static_cast<double>(perCall), static_cast<double>(callsPerFrame));
  }
  return text;
}

void Dump() {
  g_RunnerLog->Output("Dumping profile data to %s\n", s_profile.dumpPath.c_str());
  // Each dump replaces the file's contents. As the sums are not cleared here, a later dump again
  // covers everything an earlier one did.
  std::FILE* file = std::fopen(s_profile.dumpPath.c_str(), "w");
  if (file == nullptr) {
    g_RunnerLog->Output("...FAILED to open file\n");
    return;
  }
  const std::string text = DumpText();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

void EndRun() {
  if (s_profile.valid && s_profile.dumpToFile && !s_profile.dumpPath.empty()) Dump();
}

bool Active() { return g_ProfilerActive; }
uint64_t PreviousOverhead() { return s_profile.previousOverhead; }
// Refers to the live tree: a Begin can move the nodes, so take no pointer to one across it.
const std::vector<Node>& Nodes() { return s_profile.nodes; }
int32_t FrameCount() { return s_profile.frameCount; }
const std::string& DumpPath() { return s_profile.dumpPath; }

}  // namespace profiler

void Profiler_BeginSample(int32_t category, int32_t index) {
  if (g_ProfilerActive) profiler::Begin(static_cast<uint32_t>(category), static_cast<uint32_t>(index));
}
void Profiler_EndSample() {
  // If measuring stopped after the matching begin, the block stays open until FrameStart clears
  // the stack.
  if (g_ProfilerActive) profiler::End();
}

// Run start: only a game whose data allows debugging is profiled.
void Profiler_Init() {
  // Without Init, valid stays false and SetEnabled has no effect, so Begin does not run on a tree
  // without a root.
  if (g_GeneralInfo.debugByte != 0) return;
  const SRunnerOptions& o = g_RunnerOptions;
  profiler::Init(o.profileDumpGiven ? o.profileDumpFile : nullptr, o.profileDumpCount, g_LayerFormat);
}
void Profiler_Dump() { profiler::EndRun(); }
void Profiler_Shutdown() { profiler::Shutdown(); }

void Profiler_FrameBegin() { profiler::FrameStart(); }
void Profiler_FrameEnd() { profiler::FrameEnd(); }
void Profiler_BeginStep() {
  if (profiler::Active()) profiler::BeginStep();
}
void Profiler_EndStep() {
  if (profiler::Active()) profiler::EndStep();
}
int64_t Profiler_PreviousOverhead() { return static_cast<int64_t>(profiler::PreviousOverhead()); }
