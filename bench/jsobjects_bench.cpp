// Script object property access against instance-variable access: JS_Get
// and JS_Put by name on a plain object of 16 properties (the name turned
// into its slot through the name map, the nearest hook, the cell) against
// reading and writing the same object's variables by slot, as compiled code
// reaches instance variables. Each iteration touches a batch of the 16
// properties in shuffled order. After the runs a table gives the property
// operation's time / the slot access's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/object_model.h"
#include "core/value.h"
#include "core/variables.h"
#include "jsobjects/js_object.h"
#include "ratio_reporter.h"

namespace {

constexpr int kProperties = 16;
constexpr int kBatch = 1024;

// The name tables, Object.prototype and an object of 16 number properties.
struct Scene {
  Scene() {
    Variable_InitNameTables(8, 64);
    SValue holder;
    g_JSObjectPrototype = JS_NewStandardObject(&holder);
    g_JSObjectPrototype->m_prototype = nullptr;
    object = JS_NewStandardObject(&holder);
    for (int i = 0; i < kProperties; ++i) {
      names.push_back("property" + std::to_string(i));
      SValue value;
      value.v64 = 0;
      value.real = i;
      value.kind = VALUE_REAL;
      value.flags = JS_ATTRS_ALL;
      JS_DefineOwnProperty(object, names.back().c_str(), &value, false);
      slots.push_back(Variable_FindSlot(object, names.back().c_str()));
    }
    std::mt19937 random(16);
    for (int i = 0; i < kBatch; ++i) order.push_back(static_cast<int>(random() % kProperties));
  }
  ~Scene() {
    g_JSObjectPrototype = nullptr;
    Variable_FreeNameTables();
  }
  VXObjectBase* object = nullptr;
  std::vector<std::string> names;
  std::vector<int32_t> slots;
  std::vector<int> order;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void JSGet(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    for (int i : scene.order) {
      SValue out;
      JS_Get(scene.object, &out, scene.names[i].c_str());
      benchmark::DoNotOptimize(out.real);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void JSPut(benchmark::State& state) {
  Scene& scene = TheScene();
  SValue value;
  value.v64 = 0;
  value.kind = VALUE_REAL;
  value.flags = 0;
  for (auto _ : state) {
    for (int i : scene.order) {
      value.real = i;
      JS_Put(scene.object, &value, scene.names[i].c_str(), false);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void SlotRead(benchmark::State& state) {
  Scene& scene = TheScene();
  VXObjectBase* const object = scene.object;
  for (auto _ : state) {
    for (int i : scene.order) benchmark::DoNotOptimize(object->GetSlot(scene.slots[i])->real);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void SlotWrite(benchmark::State& state) {
  Scene& scene = TheScene();
  VXObjectBase* const object = scene.object;
  for (auto _ : state) {
    for (int i : scene.order) {
      SValue* cell = object->GetSlot(scene.slots[i]);
      cell->real = i;
      benchmark::DoNotOptimize(cell);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(JSGet);
BENCHMARK(JSPut);
BENCHMARK(SlotRead);
BENCHMARK(SlotWrite);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-28s %10s\n", "16 properties", "ratio");
  std::printf("%-28s %10.2f\n", "JS_Get / slot read", reporter.Ratio("JSGet", "SlotRead"));
  std::printf("%-28s %10.2f\n", "JS_Put / slot write", reporter.Ratio("JSPut", "SlotWrite"));
  benchmark::Shutdown();
  return 0;
}
