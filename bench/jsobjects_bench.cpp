// Script object property access against instance-variable access: JS_Get
// and JS_Put by name on a plain object of 16 properties (the name turned
// into its slot through the name map, the nearest hook, the cell) against
// reading and writing the same object's variables by slot, as compiled code
// reaches instance variables. Each iteration touches a batch of the 16
// properties in shuffled order. Array.prototype.push of 100,000 numbers
// (the store's growth by half included) and indexOf of a number that is
// not there over those 100,000 against the same work on a
// std::vector<SValue> (push_back; a scan with the same strict equality).
// After the runs a table gives the library's time / the plain one's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/object_model.h"
#include "core/value.h"
#include "core/variables.h"
#include "core/js_convert.h"
#include "jsobjects/js_builtins.h"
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

constexpr int kElements = 100000;

SValue Number(double x) {
  SValue value;
  value.v64 = 0;
  value.real = x;
  value.flags = 0;
  value.kind = VALUE_REAL;
  return value;
}

// An Array object emptied before each use.
VXObjectBase* EmptyArray() {
  static VXObjectBase* s_array = [] {
    TheScene();
    SValue array;
    JS_CreateArray(&array, nullptr, nullptr, 0, nullptr);
    return array.obj;
  }();
  SValue zero = Number(0);
  SValue ignored = Number(0);
  JS_Array_SetLength(&ignored, reinterpret_cast<CInstance*>(s_array), nullptr, 1, &zero);
  return s_array;
}

void ArrayPush(benchmark::State& state) {
  for (auto _ : state) {
    VXObjectBase* array = EmptyArray();
    SValue result = Number(0);
    for (int i = 0; i < kElements; ++i) {
      SValue value = Number(i);
      JS_Array_push(&result, reinterpret_cast<CInstance*>(array), nullptr, 1, &value);
    }
    benchmark::DoNotOptimize(result.real);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}

void VectorPush(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<SValue> values;
    for (int i = 0; i < kElements; ++i) values.push_back(Number(i));
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}

void ArrayIndexOf(benchmark::State& state) {
  VXObjectBase* array = EmptyArray();
  SValue result = Number(0);
  for (int i = 0; i < kElements; ++i) {
    SValue value = Number(i);
    JS_Array_push(&result, reinterpret_cast<CInstance*>(array), nullptr, 1, &value);
  }
  SValue missing = Number(-1);
  for (auto _ : state) {
    JS_Array_indexOf(&result, reinterpret_cast<CInstance*>(array), nullptr, 1, &missing);
    benchmark::DoNotOptimize(result.real);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}

void VectorIndexOf(benchmark::State& state) {
  std::vector<SValue> values;
  for (int i = 0; i < kElements; ++i) values.push_back(Number(i));
  const SValue missing = Number(-1);
  for (auto _ : state) {
    double found = -1;
    for (size_t i = 0; i < values.size(); ++i)
      if (JS_StrictEquals(&missing, &values[i])) {
        found = static_cast<double>(i);
        break;
      }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}

BENCHMARK(ArrayPush);
BENCHMARK(VectorPush);
BENCHMARK(ArrayIndexOf);
BENCHMARK(VectorIndexOf);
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
  const RatioRow rows[] = {
      {"push of 100,000", "ArrayPush", "VectorPush"},
      {"indexOf over 100,000", "ArrayIndexOf", "VectorIndexOf"},
  };
  PrintRatioTable(reporter, 28, "Array / std::vector<SValue>", 28, rows, 2);
  benchmark::Shutdown();
  return 0;
}
