// The scripts' data structures against the standard containers doing the
// same work: ds_map look-ups of 10,000 string keys and of 10,000 number keys
// (CDS_Map with its fixed 256 buckets against std::unordered_map), and
// ds_list appends of 10,000 numbers and finds by value in a list of 1,000
// (CDS_List against std::vector). After the runs a table gives standard
// time / data-structure time per workload (above 1: the data structure is
// faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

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

// The keys as texts and as values, and the order they are looked up in.
struct Keys {
  Keys() {
    std::mt19937 random(7);
    for (int i = 0; i < kKeys; ++i) {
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
  std::vector<std::string> texts;
  std::vector<SValue> strings;
  std::vector<SValue> numbers;
  std::vector<double> reals;
  std::vector<int> order;
};

const Keys& TheKeys() {
  static const Keys keys;
  return keys;
}

// Look-ups of every key, in shuffled order, in a map holding them all.
void DsMapLookups(benchmark::State& state, const std::vector<SValue>& keys) {
  const std::vector<int>& order = TheKeys().order;
  CDS_Map map;
  const SValue value = Ds_Number(1);
  for (const SValue& key : keys) map.Add(&key, &value);
  for (auto _ : state)
    for (int i : order) benchmark::DoNotOptimize(map.Find(&keys[static_cast<size_t>(i)]));
  state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class Key>
void StdMapLookups(benchmark::State& state, const std::vector<Key>& keys) {
  const std::vector<int>& order = TheKeys().order;
  std::unordered_map<Key, SValue> map;
  for (const Key& key : keys) map.emplace(key, Ds_Number(1));
  for (auto _ : state)
    for (int i : order) benchmark::DoNotOptimize(map.find(keys[static_cast<size_t>(i)]));
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void DsMapStringKeys(benchmark::State& state) { DsMapLookups(state, TheKeys().strings); }
void StdMapStringKeys(benchmark::State& state) { StdMapLookups(state, TheKeys().texts); }
void DsMapNumberKeys(benchmark::State& state) { DsMapLookups(state, TheKeys().numbers); }
void StdMapNumberKeys(benchmark::State& state) { StdMapLookups(state, TheKeys().reals); }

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

BENCHMARK(DsMapStringKeys);
BENCHMARK(StdMapStringKeys);
BENCHMARK(DsMapNumberKeys);
BENCHMARK(StdMapNumberKeys);
BENCHMARK(DsListAdd);
BENCHMARK(StdVectorAdd);
BENCHMARK(DsListFind);
BENCHMARK(StdVectorFind);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const RatioRow rows[] = {
      {"map look-up, 10,000 string keys", "StdMapStringKeys", "DsMapStringKeys"},
      {"map look-up, 10,000 number keys", "StdMapNumberKeys", "DsMapNumberKeys"},
      {"list add, 10,000 numbers", "StdVectorAdd", "DsListAdd"},
      {"list find in 1,000 numbers", "StdVectorFind", "DsListFind"},
  };
  PrintRatioTable(reporter, 34, "standard / data structure", 28, rows, 2);
  benchmark::Shutdown();
  return 0;
}
