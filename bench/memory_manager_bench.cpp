// MemoryManager against the C heap (glibc's malloc and free), each pair
// timed in turn within one benchmark (paired). The work: one block
// allocated and freed at once (Single), and batches of 1,000 blocks
// allocated and then freed in the same order (Batch); the sizes are one of
// the pools' fixed sizes, or mixed: a fixed random sequence of sizes from 8
// to 256 bytes, as a script's strings, nodes and tables ask for them. The
// C heap runs twice beside the manager: as it comes (it gives the top of its
// heap back to the system once that passes its trim threshold, 128 KiB) and
// with the trim threshold raised to 1 GiB, so that returning memory to the
// system is not counted. After the runs a table gives manager time / heap
// time for both (at or under 1: the manager is as fast). LockTwice is what
// one Alloc+Free pair would cost if both took the manager's lock; the pool
// sizes mostly take cells from the calling thread's cache instead.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "ratio_reporter.h"

namespace {

constexpr int kBatch = 1000;
constexpr int kSingles = 4096;
constexpr int kMixed = 0;  // the size argument of the mixed sizes

// glibc's trim threshold as it comes, and raised out of reach.
constexpr int kTrimDefault = 128 * 1024;
constexpr int kTrimOff = 1 << 30;

// The sizes of one run: kSingles of them, all the same or mixed.
std::vector<uint32_t> Sizes(int64_t size) {
  std::vector<uint32_t> sizes(kSingles, static_cast<uint32_t>(size));
  if (size == kMixed) {
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> pick(8, 256);
    for (uint32_t& s : sizes) s = pick(random);
  }
  return sizes;
}

struct Manager {
  static void* Alloc(uint32_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
  static void Free(void* p) { MemoryManager::Free(p); }
};
struct Heap {
  static void* Alloc(uint32_t size) { return std::malloc(size); }
  static void Free(void* p) { std::free(p); }
};

template <class A>
double Singles(const std::vector<uint32_t>& sizes) {
  return SecondsOf([&] {
    for (uint32_t size : sizes) {
      void* p = A::Alloc(size);
      benchmark::DoNotOptimize(p);
      A::Free(p);
    }
  });
}

template <class A>
double Batches(const std::vector<uint32_t>& sizes, std::vector<void*>& blocks) {
  return SecondsOf([&] {
    for (size_t first = 0; first + kBatch <= sizes.size(); first += kBatch) {
      for (int i = 0; i < kBatch; ++i) blocks[static_cast<size_t>(i)] = A::Alloc(sizes[first + static_cast<size_t>(i)]);
      benchmark::DoNotOptimize(blocks.data());
      for (void* p : blocks) A::Free(p);
    }
  });
}

// The places the churn frees and allocates at, in turn.
const std::vector<uint32_t>& ChurnPlaces() {
  static const std::vector<uint32_t> places = [] {
    std::mt19937 random(5);
    std::uniform_int_distribution<uint32_t> pick(0, kSingles - 1);
    std::vector<uint32_t> p(kSingles * 4);
    for (uint32_t& at : p) at = pick(random);
    return p;
  }();
  return places;
}

template <class A>
double Churn(const std::vector<uint32_t>& sizes, std::vector<void*>& live) {
  live.resize(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) live[i] = A::Alloc(sizes[i]);
  const std::vector<uint32_t>& places = ChurnPlaces();
  const double seconds = SecondsOf([&] {
    size_t next = 0;
    for (uint32_t at : places) {
      A::Free(live[at]);
      live[at] = A::Alloc(sizes[next]);
      next = (next + 1) % sizes.size();
    }
    benchmark::DoNotOptimize(live.data());
  });
  for (void* p : live) A::Free(p);
  return seconds;
}

// The heap with a trim threshold, set before its run (outside the timing).
template <class Work>
double HeapWith(int trim, Work&& work) {
  mallopt(M_TRIM_THRESHOLD, trim);
  return work();
}

// Args: pattern (0 single, 1 batch, 2 churn), size (0: mixed).
void Paired(benchmark::State& state) {
  const std::vector<uint32_t> sizes = Sizes(state.range(1));
  std::vector<void*> blocks(kBatch);
  if (state.range(0) == 2) {
    RunPaired(state, [&] { return Churn<Manager>(sizes, blocks); },
              [&] { return HeapWith(kTrimDefault, [&] { return Churn<Heap>(sizes, blocks); }); },
              [&] { return HeapWith(kTrimOff, [&] { return Churn<Heap>(sizes, blocks); }); });
  } else if (state.range(0) == 0) {
    RunPaired(state, [&] { return Singles<Manager>(sizes); },
              [&] { return HeapWith(kTrimDefault, [&] { return Singles<Heap>(sizes); }); },
              [&] { return HeapWith(kTrimOff, [&] { return Singles<Heap>(sizes); }); });
  } else {
    RunPaired(state, [&] { return Batches<Manager>(sizes, blocks); },
              [&] { return HeapWith(kTrimDefault, [&] { return Batches<Heap>(sizes, blocks); }); },
              [&] { return HeapWith(kTrimOff, [&] { return Batches<Heap>(sizes, blocks); }); });
  }
  mallopt(M_TRIM_THRESHOLD, kTrimDefault);
  state.SetItemsProcessed(state.iterations() * kSingles);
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

constexpr int64_t kSizes[] = {kMixed, 8, 16, 32, 64, 128, 256, 16384};

void Args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"pattern", "size"});
  for (int64_t pattern : {0, 1, 2})
    for (int64_t size : kSizes) b->Args({pattern, size});
}
BENCHMARK(Paired)->Apply(Args)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  MemoryManager::Init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-10s %8s %24s %24s\n", "pattern", "size", "manager / heap", "manager / heap, no trim");
  const char* patterns[] = {"Single", "Batch", "Churn"};
  for (int pattern : {0, 1, 2}) {
    for (int64_t size : kSizes) {
      const std::string name = "Paired/pattern:" + std::to_string(pattern) + "/size:" + std::to_string(size);
      const double trimmed = reporter.Paired(name, "ratio");
      const double untrimmed = reporter.Paired(name, "ratio2");
      if (trimmed <= 0.0) continue;
      const std::string label = size == kMixed ? std::string("8-256") : std::to_string(size);
      std::printf("%-10s %8s %24.2f %24.2f\n", patterns[pattern], label.c_str(), trimmed, untrimmed);
    }
  }
  benchmark::Shutdown();
  return 0;
}
