// The scripts' data structures against the standard containers doing the
// same work. ds_map (CDS_Map with its 256 buckets) against
// std::unordered_map keyed by the same texts (std::string) or numbers
// (double), with 10,000 and 100,000 keys, each pair timed in turn within
// one benchmark (paired): look-ups of every key in shuffled order in a map
// holding them all; inserts of every key into an empty map; deletes of every
// key, in shuffled order, from a full map (building and destroying the maps
// are not timed). ds_list appends of 10,000 numbers and finds by value in a
// list of 1,000 (CDS_List against std::vector). After the runs the tables
// give data-structure time / standard time per workload (at or under 1: the
// data structure is as fast). The memory manager's pools are on, as in the
// runner.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memory_manager.h"
#include "core/value.h"
#include "storage/ds_map.h"
#include "storage/ds_sequence.h"
#include "storage/ds_slots.h"
#include "storage/value_compare.h"
#include "ratio_reporter.h"

namespace {

constexpr int kKeys = 10000;
constexpr int kListLength = 1000;
constexpr int kFinds = 200;

// The keys as texts and as values, and the order they are looked up and
// deleted in.
struct Keys {
  explicit Keys(int count) {
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
      texts.push_back("key_" + std::to_string(i * 7919));
      SValue v = Ds_Number(0);
      v.kind = VALUE_UNDEFINED;
      Value_SetString(&v, texts.back().c_str());
      strings.push_back(v);
      numbers.push_back(Ds_Number(i * 1.5));
      reals.push_back(i * 1.5);
      order.push_back(i);
    }
    std::shuffle(order.begin(), order.end(), random);
  }
  ~Keys() {
    for (SValue& v : strings) Value_Free(&v);
  }
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;
  std::vector<std::string> texts;
  std::vector<SValue> strings;
  std::vector<SValue> numbers;
  std::vector<double> reals;
  std::vector<int> order;
};

const Keys& TheKeys(int count) {
  static const Keys small(10000);
  static const Keys large(100000);
  return count == 10000 ? small : large;
}

enum Work { kLookUp, kInsert, kDelete };

// One work on a ds_map of the keys: its seconds.
double DsMapWork(Work work, const std::vector<SValue>& keys, const std::vector<int>& order) {
  const SValue value = Ds_Number(1);
  auto map = std::make_unique<CDS_Map>();
  if (work != kInsert)
    for (const SValue& key : keys) map->Add(&key, &value);
  double seconds = 0.0;
  switch (work) {
    case kLookUp:
      seconds = SecondsOf([&] {
        for (int i : order) benchmark::DoNotOptimize(map->Find(&keys[static_cast<size_t>(i)]));
      });
      break;
    case kInsert:
      seconds = SecondsOf([&] {
        for (const SValue& key : keys) map->Add(&key, &value);
      });
      break;
    case kDelete:
      seconds = SecondsOf([&] {
        for (int i : order) map->Delete(&keys[static_cast<size_t>(i)]);
      });
      break;
  }
  benchmark::DoNotOptimize(map->Size());
  return seconds;
}

// The same work on a std::unordered_map.
template <class Key>
double StdMapWork(Work work, const std::vector<Key>& keys, const std::vector<int>& order) {
  auto map = std::make_unique<std::unordered_map<Key, SValue>>();
  if (work != kInsert)
    for (const Key& key : keys) map->emplace(key, Ds_Number(1));
  double seconds = 0.0;
  switch (work) {
    case kLookUp:
      seconds = SecondsOf([&] {
        for (int i : order) benchmark::DoNotOptimize(map->find(keys[static_cast<size_t>(i)]));
      });
      break;
    case kInsert:
      seconds = SecondsOf([&] {
        for (const Key& key : keys) map->emplace(key, Ds_Number(1));
      });
      break;
    case kDelete:
      seconds = SecondsOf([&] {
        for (int i : order) map->erase(keys[static_cast<size_t>(i)]);
      });
      break;
  }
  benchmark::DoNotOptimize(map->size());
  return seconds;
}

// Args: work, key count, string keys (1) or number keys (0).
void MapPaired(benchmark::State& state) {
  const auto work = static_cast<Work>(state.range(0));
  const Keys& keys = TheKeys(static_cast<int>(state.range(1)));
  if (state.range(2) != 0) {
    RunPaired(state, [&] { return DsMapWork(work, keys.strings, keys.order); },
              [&] { return StdMapWork(work, keys.texts, keys.order); });
  } else {
    RunPaired(state, [&] { return DsMapWork(work, keys.numbers, keys.order); },
              [&] { return StdMapWork(work, keys.reals, keys.order); });
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

void DsListAdd(benchmark::State& state) {
  for (auto _ : state) {
    CDS_List list;
    for (int i = 0; i < kKeys; ++i) {
      const SValue v = Ds_Number(i);
      list.Add(&v);
    }
    benchmark::DoNotOptimize(list.m_elements);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void StdVectorAdd(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<SValue> list;
    for (int i = 0; i < kKeys; ++i) list.push_back(Ds_Number(i));
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// Finds of values spread over the list, each compared within the tolerance.
std::vector<SValue> Wanted() {
  std::vector<SValue> wanted;
  for (int i = 0; i < kFinds; ++i) wanted.push_back(Ds_Number((i * 389) % kListLength));
  return wanted;
}

void DsListFind(benchmark::State& state) {
  CDS_List list;
  for (int i = 0; i < kListLength; ++i) {
    const SValue v = Ds_Number(i);
    list.Add(&v);
  }
  const std::vector<SValue> wanted = Wanted();
  for (auto _ : state)
    for (const SValue& w : wanted) benchmark::DoNotOptimize(list.FindIndex(&w));
  state.SetItemsProcessed(state.iterations() * kFinds);
}

void StdVectorFind(benchmark::State& state) {
  std::vector<SValue> list;
  for (int i = 0; i < kListLength; ++i) list.push_back(Ds_Number(i));
  const std::vector<SValue> wanted = Wanted();
  for (auto _ : state) {
    for (const SValue& w : wanted) {
      auto found = std::find_if(list.begin(), list.end(),
                                [&](const SValue& v) { return std::fabs(v.real - w.real) <= g_DsTolerance; });
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(state.iterations() * kFinds);
}

BENCHMARK(MapPaired)
    ->ArgNames({"work", "keys", "strings"})
    ->ArgsProduct({{kLookUp, kInsert, kDelete}, {10000, 100000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DsListAdd);
BENCHMARK(StdVectorAdd);
BENCHMARK(DsListFind);
BENCHMARK(StdVectorFind);

}  // namespace

int main(int argc, char** argv) {
  // The allocator's cell pools, which the runner turns on as it starts.
  MemoryManager::Init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const PairedRow maps[] = {
      {"map look-up, 10,000 string keys", "MapPaired/work:0/keys:10000/strings:1"},
      {"map look-up, 10,000 number keys", "MapPaired/work:0/keys:10000/strings:0"},
      {"map look-up, 100,000 string keys", "MapPaired/work:0/keys:100000/strings:1"},
      {"map look-up, 100,000 number keys", "MapPaired/work:0/keys:100000/strings:0"},
      {"map insert, 10,000 string keys", "MapPaired/work:1/keys:10000/strings:1"},
      {"map insert, 10,000 number keys", "MapPaired/work:1/keys:10000/strings:0"},
      {"map insert, 100,000 string keys", "MapPaired/work:1/keys:100000/strings:1"},
      {"map insert, 100,000 number keys", "MapPaired/work:1/keys:100000/strings:0"},
      {"map delete, 10,000 string keys", "MapPaired/work:2/keys:10000/strings:1"},
      {"map delete, 10,000 number keys", "MapPaired/work:2/keys:10000/strings:0"},
      {"map delete, 100,000 string keys", "MapPaired/work:2/keys:100000/strings:1"},
      {"map delete, 100,000 number keys", "MapPaired/work:2/keys:100000/strings:0"},
  };
  PrintPairedTable(reporter, 34, "ds_map / std::unordered_map", 28, maps, 2);
  // The lists' runs are timed apart (not paired).
  const RatioRow rows[] = {
      {"list add, 10,000 numbers", "DsListAdd", "StdVectorAdd"},
      {"list find in 1,000 numbers", "DsListFind", "StdVectorFind"},
  };
  PrintRatioTable(reporter, 34, "ds_list / std::vector", 28, rows, 2);
  benchmark::Shutdown();
  return 0;
}
