// MemoryManager against the C heap for the pooled sizes: one block allocated
// and freed at a time, and batches of blocks allocated and then freed in
// turn. After the runs a table gives malloc time / manager time per case
// (above 1: the manager is faster). LockTwice is what one Alloc+Free pair
// would cost if both took the manager's lock; the pool sizes mostly take
// cells from the calling thread's cache instead.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "ratio_reporter.h"

namespace {

constexpr int kBatch = 1000;

void ManagerSingle(benchmark::State& state) {
  const auto size = uint32_t(state.range(0));
  for (auto _ : state) {
    void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(p);
    MemoryManager::Free(p);
  }
}

void MallocSingle(benchmark::State& state) {
  const auto size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

void ManagerBatch(benchmark::State& state) {
  const auto size = uint32_t(state.range(0));
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (void*& p : blocks) p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(blocks.data());
    for (void* p : blocks) MemoryManager::Free(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void MallocBatch(benchmark::State& state) {
  const auto size = size_t(state.range(0));
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (void*& p : blocks) p = std::malloc(size);
    benchmark::DoNotOptimize(blocks.data());
    for (void* p : blocks) std::free(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// The manager's lock taken and released twice: what one Alloc+Free pair
// would pay for serialising through it.
void LockTwice(benchmark::State& state) {
  for (auto _ : state) {
    MemoryManager::Lock();
    MemoryManager::Unlock();
    MemoryManager::Lock();
    MemoryManager::Unlock();
  }
}
BENCHMARK(LockTwice);

#define SIZES Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(16384)
BENCHMARK(ManagerSingle)->SIZES;
BENCHMARK(MallocSingle)->SIZES;
BENCHMARK(ManagerBatch)->SIZES;
BENCHMARK(MallocBatch)->SIZES;

}  // namespace

int main(int argc, char** argv) {
  MemoryManager::Init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-10s %8s %26s\n", "pattern", "size", "malloc time / manager time");
  for (const char* pattern : {"Single", "Batch"}) {
    for (int size : {8, 16, 32, 64, 128, 256, 16384}) {
      auto manager = reporter.times.find(std::string("Manager") + pattern + "/" + std::to_string(size));
      auto heap = reporter.times.find(std::string("Malloc") + pattern + "/" + std::to_string(size));
      if (manager == reporter.times.end() || heap == reporter.times.end() || manager->second <= 0) continue;
      std::printf("%-10s %8d %26.2f\n", pattern, size, heap->second / manager->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
