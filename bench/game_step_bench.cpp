// One game step over 10,000 instances of an object whose step event reads
// and writes two of its instance variables (a native event body, as the
// game's compiled code runs it). Reported as the time per instance and step
// (per_instance, in seconds with an SI prefix); the step also walks the
// other stages, which find nothing to do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/console.h"
#include "core/game_link.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/value.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/object.h"
#include "data/prepare_game.h"
#include "data/room.h"
#include "gamedata/writer.h"
#include "run/event_dispatch.h"
#include "run/game_step.h"
#include "run/room_run.h"

namespace {

constexpr int kInstances = 10000;

void StepBody(CInstance* self, CInstance*) {
  SValue* a = self->GetSlot(0);
  SValue* b = self->GetSlot(1);
  const double sum = a->real + b->real;
  a->real = b->real;
  b->real = sum * 0.5;
}


void BM_GameStep(benchmark::State& state) {
  DummyConsole quiet;
  tagIConsole* log = g_RunnerLog;
  tagIConsole* startup = g_StartupConsole;
  g_RunnerLog = &quiet;
  g_StartupConsole = &quiet;
  GameResources_Init();
  SCodeEntry rows[1] = {{"vdl_Object_obj_bench_Step_0", &StepBody}};
  SGameLink link{};
  link.codeCount = 1;
  link.codeEntries = rows;
  g_GameLink = &link;

  gamedata::Writer w;
  w.AddGen8(gamedata::GeneralInfo{});
  gamedata::Object object;
  object.name = "obj_bench";
  object.events.resize(EVENT_TYPE_COUNT);
  object.events[EVENT_STEP].push_back({0, {0}});
  w.AddObjt({object});
  w.AddStrg();
  std::vector<uint8_t> image = w.Build();
  GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
  Code_Load(image.data(), static_cast<uint32_t>(image.size()));
  LoadGameData();
  Object_PrepareAll();
  ObjectLists_Rebuild();

  auto* room = new CRoom();
  Run_CurrentRoom = room;
  CInstanceList& s_active = room->m_active;
  for (int32_t i = 0; i < kInstances; ++i) {
    auto* instance = new CInstance(static_cast<float>(i % 640), static_cast<float>(i / 640), 100001 + i, 0, true);
    instance->image_speed = 0.0f;
    for (int32_t slot = 0; slot < 2; ++slot) {
      SValue* value = instance->GetSlot(slot);
      value->real = slot + 1.0;
      value->flags = 0;
      value->kind = VALUE_REAL;
    }
    InstanceList_InsertByDepth(&s_active, instance);
    g_InstanceHash.Insert(instance->id, instance);
  }

  for (auto _ : state) Run_GameStep();
  // Seconds per instance and step, shown with its SI prefix ("45n").
  state.counters["per_instance"] =
      benchmark::Counter(kInstances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

  while (s_active.first != nullptr) {
    CInstance* instance = s_active.first;
    g_InstanceHash.Remove(instance->id);
    InstanceList_Remove(&s_active, instance, HASH_DELETE);
  }
  Run_CurrentRoom = nullptr;
  delete room;
  ObjectLists_Free();
  Runner_FreeGameData();
  g_GameLink = nullptr;
  g_RunnerLog = log;
  g_StartupConsole = startup;
}
BENCHMARK(BM_GameStep)->Unit(benchmark::kMicrosecond);

}  // namespace
