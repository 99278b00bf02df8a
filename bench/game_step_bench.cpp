// One game step over 1,000 and 10,000 instances of an object whose step
// event reads and writes two of its instance variables, once as a native
// body (as the game's compiled code runs it) and once as bytecode. In the
// same run, a plain walk of the same instance list reads each instance's
// position, and a second walk runs the same body on every instance
// directly. The tables after the runs give the step's time over each: over
// the plain walk, what the step's stages cost per instance all told; over
// the body walk, what they cost beside the body (the bookkeeping of every
// stage, finding the event, the other stages, which find nothing to do).
// Two more tables give the step events and the motion stage by themselves
// over the plain walk, and a step over an empty room (the step's fixed
// cost) over the plain walk of 1,000 instances.
// The memory manager's pools are on, as in the game.
// The first table is paired: the step and the plain walk of the same room
// timed in turn within one benchmark (BM_StepOverWalk), the median of their
// ratios; the other tables divide the times of separate benchmarks.
// per_instance is the time per instance and step (seconds with an SI
// prefix). On a busy machine, run it with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true: the tables then divide
// medians taken over the same stretch of time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/console.h"
#include "core/game_link.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/object.h"
#include "data/prepare_game.h"
#include "data/room.h"
#include "gamedata/writer.h"
#include "ratio_reporter.h"
#include "run/event_dispatch.h"
#include "run/game_step.h"
#include "run/room_run.h"
#include "run/step_events.h"
#include "vmasm/vmasm.h"

namespace {

constexpr const char* kStepEntry = "vdl_Object_obj_bench_Step_0";

void StepBody(CInstance* self, CInstance*) {
  SValue* a = self->GetSlot(0);
  SValue* b = self->GetSlot(1);
  const double sum = a->real + b->real;
  a->real = b->real;
  b->real = sum * 0.5;
}

// The same body in bytecode: a and b are instance slots 0 and 1.
constexpr const char* kStepBytecode =
    "push.v self.a\npush.v self.b\nadd.v.v\n"
    "push.v self.b\npop.v.v self.a\n"
    "push.d 0.5\nmul.d.v\npop.v.v self.b\nexit.i\n";

enum BodyKind { kNative = 0, kBytecode = 1 };

// The loaded game (one object with a step event) and a room of `count`
// instances of it, made current while it lives.
class World {
 public:
  World(int32_t count, BodyKind kind) {
    m_log = g_RunnerLog;
    m_startup = g_StartupConsole;
    g_RunnerLog = &m_quiet;
    g_StartupConsole = &m_quiet;
    GameResources_Init();
    m_link.codeCount = 1;
    m_link.codeEntries = m_rows;
    m_compiled = g_RunnerCompiledCode;
    g_RunnerCompiledCode = kind == kNative;
    g_GameLink = kind == kNative ? &m_link : nullptr;

    gamedata::Writer w;
    w.AddGen8(gamedata::GeneralInfo{});
    gamedata::Object object;
    object.name = "obj_bench";
    object.events.resize(EVENT_TYPE_COUNT);
    object.events[EVENT_STEP].push_back({0, {0}});
    w.AddObjt({object});
    if (kind == kBytecode) {
      vmasm::Assembler assembler(w);
      const vmasm::AssembleResult assembled = assembler.Assemble(kStepBytecode, kStepEntry);
      if (!assembled.ok()) {
        std::fprintf(stderr, "%s", assembled.ErrorText().c_str());
        std::abort();
      }
      assembler.Finish();
    }
    w.AddStrg();
    m_image = w.Build();
    GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
    Code_Load(m_image.data(), static_cast<uint32_t>(m_image.size()));
    LoadGameData();
    Object_PrepareAll();
    ObjectLists_Rebuild();

    Run_CurrentRoom = &m_room;
    for (int32_t i = 0; i < count; ++i) {
      auto* instance = new CInstance(static_cast<float>(i % 640), static_cast<float>(i / 640), 100001 + i, 0, true);
      instance->image_speed = 0.0f;
      for (int32_t slot = 0; slot < 2; ++slot) {
        SValue* value = instance->GetSlot(slot);
        value->real = slot + 1.0;
        value->flags = 0;
        value->kind = VALUE_REAL;
      }
      InstanceList_InsertByDepth(&m_room.m_active, instance);
      g_InstanceHash.Insert(instance->id, instance);
    }
    const CObject* bench = Object_FindByIndex(0);
    const CEvent* step = bench != nullptr ? bench->GetEvent(EVENT_STEP, EV_STEP_NORMAL) : nullptr;
    code = step != nullptr ? step->m_code : nullptr;
    if (code == nullptr || (kind == kBytecode) != (code->m_native == nullptr)) {
      std::fprintf(stderr, "the bench object's step event did not load as asked\n");
      std::abort();
    }
  }

  ~World() {
    CInstanceList& active = m_room.m_active;
    while (active.first != nullptr) {
      CInstance* instance = active.first;
      g_InstanceHash.Remove(instance->id);
      InstanceList_Remove(&active, instance, HASH_DELETE);
    }
    Run_CurrentRoom = nullptr;
    ObjectLists_Free();
    Runner_FreeGameData();
    g_GameLink = nullptr;
    g_RunnerCompiledCode = m_compiled;
    g_RunnerLog = m_log;
    g_StartupConsole = m_startup;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  CInstanceList& active() { return m_room.m_active; }
  CCode* code = nullptr;  // the step event's body

 private:
  DummyConsole m_quiet;
  tagIConsole* m_log = nullptr;
  tagIConsole* m_startup = nullptr;
  bool m_compiled = true;
  SCodeEntry m_rows[1] = {{kStepEntry, &StepBody}};
  SGameLink m_link{};
  std::vector<uint8_t> m_image;
  CRoom m_room;
};

// The plain walk of the instance list: the sum of the positions.
float WalkPositions(const CInstanceList& list) {
  float sum = 0.0f;
  for (CInstance* instance = list.first; instance != nullptr; instance = instance->m_next) sum += instance->x;
  return sum;
}

void PerInstance(benchmark::State& state) {
  // Seconds per instance and step, shown with its SI prefix ("45n").
  state.counters["per_instance"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_GameStep(benchmark::State& state) {
  World world(static_cast<int32_t>(state.range(0)), static_cast<BodyKind>(state.range(1)));
  for (auto _ : state) Run_GameStep();
  PerInstance(state);
}

// Two of the step's stages by themselves over the same room: the step
// events (the walk of the object's instance list, each running the body)
// and the motion stage (a walk of the room's list, where nothing moves).
// What the step costs beyond them and the empty room's step is mostly the
// animation walk.
void BM_StepEvents(benchmark::State& state) {
  World world(static_cast<int32_t>(state.range(0)), static_cast<BodyKind>(state.range(1)));
  for (auto _ : state) Event_DoStep(EV_STEP_NORMAL);
  PerInstance(state);
}

void BM_Motion(benchmark::State& state) {
  World world(static_cast<int32_t>(state.range(0)), static_cast<BodyKind>(state.range(1)));
  for (auto _ : state) Run_DoMotion(false);
  PerInstance(state);
}

// The step over an empty room: what every step costs whatever the room
// holds (the collector, input, the keyboard scan, the stages that find no
// handler, timing).
void BM_GameStepEmpty(benchmark::State& state) {
  World world(0, kNative);
  for (auto _ : state) Run_GameStep();
}

// The instance list walked once, the body run on each instance: the native
// function itself, or the interpreter on the bytecode.
void BM_BodyWalk(benchmark::State& state) {
  World world(static_cast<int32_t>(state.range(0)), static_cast<BodyKind>(state.range(1)));
  CCode* code = world.code;
  const bool native = code->m_native != nullptr;
  for (auto _ : state) {
    for (CInstance* instance = world.active().first; instance != nullptr; instance = instance->m_next) {
      if (native) {
        StepBody(instance, instance);
      } else {
        SValue result;
        result.v64 = 0;
        result.flags = 0;
        result.kind = VALUE_UNDEFINED;
        Code_Execute(instance, instance, code, &result, true);
        Value_Free(&result);
      }
    }
  }
  PerInstance(state);
}

// The instance list walked once, each instance's position read: the floor
// of any walk over the instances.
void BM_PlainWalk(benchmark::State& state) {
  World world(static_cast<int32_t>(state.range(0)), static_cast<BodyKind>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(WalkPositions(world.active()));
  PerInstance(state);
}

// The step and the plain walk in turn over one room (the ratio counter).
void BM_StepOverWalk(benchmark::State& state) {
  World world(static_cast<int32_t>(state.range(0)), static_cast<BodyKind>(state.range(1)));
  RunPaired(state, [] { return SecondsOf([] { Run_GameStep(); }); },
            [&] { return SecondsOf([&] { benchmark::DoNotOptimize(WalkPositions(world.active())); }); });
  PerInstance(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"instances", "bytecode"});
  for (int64_t kind : {kNative, kBytecode}) {
    for (int64_t count : {1000, 10000}) b->Args({count, kind});
  }
}

void NativeSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"instances", "bytecode"});
  for (int64_t count : {1000, 10000}) b->Args({count, kNative});
}

BENCHMARK(BM_StepOverWalk)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameStep)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepEvents)->Apply(NativeSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Motion)->Apply(NativeSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameStepEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BodyWalk)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWalk)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The runner turns the memory manager's pools on before anything else:
  // variables, list nodes and tables then come from its cells, and the
  // instances lie in the C heap without them between, as in the game.
  MemoryManager::Init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The step over the plain walk, and over the walk that runs the same body.
  constexpr RatioRow kBody[] = {
      {"native body, 1,000 instances", "BM_GameStep/instances:1000/bytecode:0", "BM_BodyWalk/instances:1000/bytecode:0"},
      {"native body, 10,000 instances", "BM_GameStep/instances:10000/bytecode:0",
       "BM_BodyWalk/instances:10000/bytecode:0"},
      {"bytecode body, 1,000 instances", "BM_GameStep/instances:1000/bytecode:1",
       "BM_BodyWalk/instances:1000/bytecode:1"},
      {"bytecode body, 10,000 instances", "BM_GameStep/instances:10000/bytecode:1",
       "BM_BodyWalk/instances:10000/bytecode:1"},
  };
  constexpr RatioRow kBare[] = {
      {"native body, 1,000 instances", "BM_GameStep/instances:1000/bytecode:0", "BM_PlainWalk/instances:1000/bytecode:0"},
      {"native body, 10,000 instances", "BM_GameStep/instances:10000/bytecode:0",
       "BM_PlainWalk/instances:10000/bytecode:0"},
      {"bytecode body, 1,000 instances", "BM_GameStep/instances:1000/bytecode:1",
       "BM_PlainWalk/instances:1000/bytecode:1"},
      {"bytecode body, 10,000 instances", "BM_GameStep/instances:10000/bytecode:1",
       "BM_PlainWalk/instances:10000/bytecode:1"},
  };
  // What a step costs over an empty room, against the plain walk of 1,000
  // instances: the part of the first table's ratio at 1,000 that does not
  // grow with the room.
  constexpr RatioRow kFixed[] = {
      {"empty room", "BM_GameStepEmpty", "BM_PlainWalk/instances:1000/bytecode:0"},
  };
  // Stages by themselves over the plain walk.
  constexpr RatioRow kStages[] = {
      {"step events, native, 1,000", "BM_StepEvents/instances:1000/bytecode:0", "BM_PlainWalk/instances:1000/bytecode:0"},
      {"step events, native, 10,000", "BM_StepEvents/instances:10000/bytecode:0",
       "BM_PlainWalk/instances:10000/bytecode:0"},
      {"motion, 1,000", "BM_Motion/instances:1000/bytecode:0", "BM_PlainWalk/instances:1000/bytecode:0"},
      {"motion, 10,000", "BM_Motion/instances:10000/bytecode:0", "BM_PlainWalk/instances:10000/bytecode:0"},
  };
  constexpr PairedRow kPaired[] = {
      {"native body, 1,000 instances", "BM_StepOverWalk/instances:1000/bytecode:0"},
      {"native body, 10,000 instances", "BM_StepOverWalk/instances:10000/bytecode:0"},
      {"bytecode body, 1,000 instances", "BM_StepOverWalk/instances:1000/bytecode:1"},
      {"bytecode body, 10,000 instances", "BM_StepOverWalk/instances:10000/bytecode:1"},
  };
  PrintPairedTable(reporter, 32, "step / plain walk, paired", 30, kPaired, 1);
  PrintRatioTable(reporter, 32, "step / plain walk", 30, kBare, 1);
  PrintRatioTable(reporter, 32, "step / walk running the body", 30, kBody, 1);
  PrintRatioTable(reporter, 32, "stage / plain walk", 30, kStages, 1);
  PrintRatioTable(reporter, 32, "step / plain walk of 1,000", 30, kFixed, 2);
  return 0;
}
