// Variable look-up by slot: the object model's robin-hood CVariableMap
// (the map alone, and through VXObjectBase::GetSlot as compiled code calls
// it) against std::unordered_map<int, SValue>, for objects of 8, 64 and 512
// variables. Each iteration looks up a batch of slots that the object holds,
// in shuffled order; each look-up yields the address of the variable's value
// (no arithmetic on the values, so no chain of additions limits the rate). After the runs a table gives unordered_map time /
// variable-map time per size (above 1: the variable map is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/object_model.h"
#include "ratio_reporter.h"

namespace {

constexpr int kBatch = 4096;

// Distinct slot numbers spread over four times the count, as a game's
// objects use a scattered subset of its variable slots, and a shuffled
// batch of look-ups among them.
struct Workload {
  explicit Workload(int count) {
    std::mt19937 random(static_cast<unsigned>(count));
    std::vector<int32_t> all(static_cast<size_t>(count) * 4);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
    std::shuffle(all.begin(), all.end(), random);
    slots.assign(all.begin(), all.begin() + count);
    for (int i = 0; i < kBatch; ++i) lookups.push_back(slots[random() % slots.size()]);
  }
  std::vector<int32_t> slots;
  std::vector<int32_t> lookups;
};

void VariableMap(benchmark::State& state) {
  Workload work(static_cast<int>(state.range(0)));
  CVariableMap map;
  map.m_capacity = 8;
  map.Init();
  std::vector<SValue> cells(work.slots.size());
  for (size_t i = 0; i < work.slots.size(); ++i) {
    cells[i].kind = VALUE_REAL;
    cells[i].flags = 0;
    cells[i].real = static_cast<double>(i);
    map.Insert(work.slots[i], &cells[i]);
  }
  for (auto _ : state) {
    for (int32_t slot : work.lookups) benchmark::DoNotOptimize(*map.FindValue(slot));
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void ObjectGetSlot(benchmark::State& state) {
  Workload work(static_cast<int>(state.range(0)));
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  for (size_t i = 0; i < work.slots.size(); ++i) {
    SValue* cell = object->GetSlot(work.slots[i]);
    cell->kind = VALUE_REAL;
    cell->real = static_cast<double>(i);
  }
  VXObjectBase* const target = object;
  for (auto _ : state) {
    for (int32_t slot : work.lookups) benchmark::DoNotOptimize(target->GetSlot(slot));
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  object->Release();
  VXObjectBase::FlushPool();
}

void UnorderedMap(benchmark::State& state) {
  Workload work(static_cast<int>(state.range(0)));
  std::unordered_map<int, SValue> map;
  for (size_t i = 0; i < work.slots.size(); ++i) {
    SValue value;
    value.kind = VALUE_REAL;
    value.flags = 0;
    value.real = static_cast<double>(i);
    map.emplace(work.slots[i], value);
  }
  for (auto _ : state) {
    for (int32_t slot : work.lookups) benchmark::DoNotOptimize(&map.find(slot)->second);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

#define SIZES Arg(8)->Arg(64)->Arg(512)
BENCHMARK(VariableMap)->SIZES;
BENCHMARK(ObjectGetSlot)->SIZES;
BENCHMARK(UnorderedMap)->SIZES;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-10s %34s %34s\n", "variables", "unordered_map / CVariableMap", "unordered_map / GetSlot");
  for (int size : {8, 64, 512}) {
    const std::string suffix = "/" + std::to_string(size);
    auto ours = reporter.times.find("VariableMap" + suffix);
    auto slot = reporter.times.find("ObjectGetSlot" + suffix);
    auto theirs = reporter.times.find("UnorderedMap" + suffix);
    if (ours == reporter.times.end() || slot == reporter.times.end() || theirs == reporter.times.end()) continue;
    std::printf("%-10d %34.2f %34.2f\n", size, theirs->second / ours->second, theirs->second / slot->second);
  }
  benchmark::Shutdown();
  return 0;
}
