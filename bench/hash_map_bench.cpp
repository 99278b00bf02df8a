// The layer system's id map (CHashMap, Robin Hood) against
// std::unordered_map<int32_t, void*> at 1,000 and 100,000 keys: finding a
// shuffled batch of keys the map holds, and filling a map from empty (the
// id map from its 128 slots, growing as it goes). Keys are the ids of a
// run, counted from 100000 and inserted in shuffled order. After the runs a
// table gives unordered_map time / CHashMap time (above 1: CHashMap is
// faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "ratio_reporter.h"

namespace {

constexpr int kBatch = 4096;

struct Workload {
  explicit Workload(int count) {
    std::mt19937 random(static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) keys.push_back(100000 + i);
    std::shuffle(keys.begin(), keys.end(), random);
    for (int i = 0; i < kBatch; ++i) lookups.push_back(keys[random() % keys.size()]);
  }
  std::vector<int32_t> keys;
  std::vector<int32_t> lookups;
};

int g_target;

void IdMapFind(benchmark::State& state) {
  Workload work(static_cast<int>(state.range(0)));
  CHashMap<int> map;
  map.Init(128);
  for (int32_t key : work.keys) map.Insert(key, &g_target);
  for (auto _ : state) {
    for (int32_t key : work.lookups) benchmark::DoNotOptimize(map.Get(key));
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void UnorderedFind(benchmark::State& state) {
  Workload work(static_cast<int>(state.range(0)));
  std::unordered_map<int32_t, int*> map;
  for (int32_t key : work.keys) map.emplace(key, &g_target);
  for (auto _ : state) {
    for (int32_t key : work.lookups) benchmark::DoNotOptimize(map.find(key)->second);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void IdMapInsert(benchmark::State& state) {
  Workload work(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CHashMap<int> map;
    map.Init(128);
    for (int32_t key : work.keys) map.Insert(key, &g_target);
    benchmark::DoNotOptimize(map.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void UnorderedInsert(benchmark::State& state) {
  Workload work(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<int32_t, int*> map;
    for (int32_t key : work.keys) map.emplace(key, &g_target);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define SIZES Arg(1000)->Arg(100000)
BENCHMARK(IdMapFind)->SIZES;
BENCHMARK(UnorderedFind)->SIZES;
BENCHMARK(IdMapInsert)->SIZES;
BENCHMARK(UnorderedInsert)->SIZES;

}  // namespace

int main(int argc, char** argv) {
  MemoryManager::Init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-8s %30s %30s\n", "keys", "find: unordered / CHashMap", "insert: unordered / CHashMap");
  for (int size : {1000, 100000}) {
    const std::string suffix = "/" + std::to_string(size);
    std::printf("%-8d %30.2f %30.2f\n", size, reporter.Ratio("UnorderedFind" + suffix, "IdMapFind" + suffix),
                reporter.Ratio("UnorderedInsert" + suffix, "IdMapInsert" + suffix));
  }
  benchmark::Shutdown();
  return 0;
}
