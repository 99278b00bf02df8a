// The scripts' data structures against the standard containers doing the
// same work. ds_map (CDS_Map with its 256 buckets) against
// std::unordered_map, with 10,000 and 100,000 keys, texts ("key_" and a
// number, 5 to 13 bytes) or numbers, each timed in turn with its peers
// within one benchmark (paired): look-ups of every key in shuffled order in
// a map holding them all, each reading the value it finds; inserts of every
// key into an empty map; deletes of every key, in shuffled order, from a
// full map (building and destroying the maps are not timed). Every side is
// handed the same key values, in the same order: a peer reads a text key's
// bytes through the value as the map does, and keeps its own copy
// (std::string, these short ones inside its node) of each key it stores; a
// number key is the value's double. Text keys are looked up and deleted
// through values of other holders than the inserted ones (the same texts),
// so that ds_map compares texts as the peers do. The first peer hashes with
// the map's own hash (the CRC-32 of the text or of the double's bytes,
// which fixes the map's bucket order), so that the two differ only in the
// container; the second with std::hash. ds_list (CDS_List) against
// std::vector<SValue>, paired the same way and handed the same values in the
// same order: appends of the numbers 0 to 9,999 to an empty list (Add
// against push_back of a copy of each value), and 200 finds of numbers
// spread over a list of 0 to 999 (FindIndex, which looks at each element's
// kind before comparing its double within the tolerance, against
// std::find_if comparing the doubles within the same tolerance); filling
// the list for the finds and destroying the lists are not timed. After the
// runs the tables give data-structure time / standard time per workload
// (at or under 1: the data structure is as fast), and the bytes each map
// holds at 100,000 keys (the C heap's count of bytes in use, taken before
// and after building it: ds_map's chunks, index and buckets are all heap
// blocks, too large for the memory manager's pools). The pools are on, as in the runner.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <malloc.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/digest.h"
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

SValue TextValue(const std::string& text) {
  SValue v = Ds_Number(0);
  v.kind = VALUE_UNDEFINED;
  Value_SetString(&v, text.c_str());
  return v;
}

// The keys as values, and the order they are looked up and deleted in.
// The text keys are sought through values of their own (the same texts in
// other holders), as a script seeks with a text it has just made.
struct Keys {
  explicit Keys(int count) {
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
      const std::string text = "key_" + std::to_string(i * 7919);
      strings.push_back(TextValue(text));
      soughtStrings.push_back(TextValue(text));
      numbers.push_back(Ds_Number(i * 1.5));
      order.push_back(i);
    }
    std::shuffle(order.begin(), order.end(), random);
  }
  ~Keys() {
    for (SValue& v : strings) Value_Free(&v);
    for (SValue& v : soughtStrings) Value_Free(&v);
  }
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;
  std::vector<SValue> strings;
  std::vector<SValue> soughtStrings;
  std::vector<SValue> numbers;
  std::vector<int> order;
};

const Keys& TheKeys(int count) {
  static const Keys small(10000);
  static const Keys large(100000);
  return count == 10000 ? small : large;
}

enum Work { kLookUp, kInsert, kDelete };

// One work on a ds_map of the keys, seeking through sought (the same keys):
// its seconds.
double DsMapWork(Work work, const std::vector<SValue>& keys, const std::vector<SValue>& sought,
                 const std::vector<int>& order) {
  const SValue value = Ds_Number(1);
  auto map = std::make_unique<CDS_Map>();
  if (work != kInsert)
    for (const SValue& key : keys) map->Add(&key, &value);
  double seconds = 0.0;
  switch (work) {
    case kLookUp:
      seconds = SecondsOf([&] {
        for (int i : order) benchmark::DoNotOptimize(map->Find(&sought[static_cast<size_t>(i)])->value.real);
      });
      break;
    case kInsert:
      seconds = SecondsOf([&] {
        for (const SValue& key : keys) map->Add(&key, &value);
      });
      break;
    case kDelete:
      seconds = SecondsOf([&] {
        for (int i : order) map->Delete(&sought[static_cast<size_t>(i)]);
      });
      break;
  }
  benchmark::DoNotOptimize(map->Size());
  return seconds;
}

// A peer's key as it reads it from a key value: the text's bytes or the
// double.
std::string_view PeerKey(const SValue& key, std::string_view*) {
  return key.str != nullptr ? std::string_view(key.str->text, static_cast<size_t>(key.str->length))
                            : std::string_view();
}
double PeerKey(const SValue& key, double*) { return key.real; }

// The map's own hash of a text or a number.
struct SameHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const {
    return text.empty() ? 0xFFFFFFFFu : Crc32_Text(text.data(), text.size());
  }
  size_t operator()(double number) const noexcept { return Crc32_Buffer(&number, sizeof number); }
};
// (As std::hash does, a peer keeps each text key's hash in its node and
// not a number key's: the text hashes may throw, the number ones may not.)
// std::hash, through a text's bytes where no std::string is at hand.
struct StdHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  size_t operator()(double number) const noexcept { return std::hash<double>()(number); }
};

// The same work on a std::unordered_map of Key (std::string or double)
// hashed by Hash.
template <class Key, class Hash>
double StdMapWork(Work work, const std::vector<SValue>& keys, const std::vector<SValue>& sought,
                  const std::vector<int>& order) {
  using Looked = std::conditional_t<std::is_same_v<Key, double>, double, std::string_view>;
  using Map = std::unordered_map<Key, SValue, Hash, std::equal_to<>>;
  const auto keyAt = [&keys](size_t i) { return PeerKey(keys[i], static_cast<Looked*>(nullptr)); };
  const auto soughtAt = [&sought](size_t i) { return PeerKey(sought[i], static_cast<Looked*>(nullptr)); };
  auto map = std::make_unique<Map>();
  if (work != kInsert)
    for (size_t i = 0; i < keys.size(); ++i) map->emplace(Key(keyAt(i)), Ds_Number(1));
  double seconds = 0.0;
  switch (work) {
    case kLookUp:
      seconds = SecondsOf([&] {
        for (int i : order) benchmark::DoNotOptimize(map->find(soughtAt(static_cast<size_t>(i)))->second.real);
      });
      break;
    case kInsert:
      seconds = SecondsOf([&] {
        for (size_t i = 0; i < keys.size(); ++i) map->emplace(Key(keyAt(i)), Ds_Number(1));
      });
      break;
    case kDelete:
      seconds = SecondsOf([&] {
        for (int i : order) {
          auto found = map->find(soughtAt(static_cast<size_t>(i)));
          if (found != map->end()) map->erase(found);
        }
      });
      break;
  }
  benchmark::DoNotOptimize(map->size());
  return seconds;
}

// The C heap's bytes in use.
size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The bytes a map of every key holds, as the C heap counts them: ds_map
// (0) or the first peer (1).
size_t MapBytes(int side, const std::vector<SValue>& keys, bool strings) {
  const SValue value = Ds_Number(1);
  const size_t before = HeapBytes();
  size_t bytes = 0;
  if (side == 0) {
    CDS_Map map;
    for (const SValue& key : keys) map.Add(&key, &value);
    bytes = HeapBytes() - before;
  } else if (strings) {
    std::unordered_map<std::string, SValue, SameHash, std::equal_to<>> map;
    for (const SValue& key : keys) map.emplace(std::string(PeerKey(key, static_cast<std::string_view*>(nullptr))), value);
    bytes = HeapBytes() - before;
  } else {
    std::unordered_map<double, SValue, SameHash, std::equal_to<>> map;
    for (const SValue& key : keys) map.emplace(key.real, value);
    bytes = HeapBytes() - before;
  }
  return bytes;
}

// Args: work, key count, string keys (1) or number keys (0).
void MapPaired(benchmark::State& state) {
  const auto work = static_cast<Work>(state.range(0));
  const Keys& keys = TheKeys(static_cast<int>(state.range(1)));
  if (state.range(2) != 0) {
    const std::vector<SValue>& sought = keys.soughtStrings;
    RunPaired(state, [&] { return DsMapWork(work, keys.strings, sought, keys.order); },
              [&] { return StdMapWork<std::string, SameHash>(work, keys.strings, sought, keys.order); },
              [&] { return StdMapWork<std::string, StdHash>(work, keys.strings, sought, keys.order); });
  } else {
    RunPaired(state, [&] { return DsMapWork(work, keys.numbers, keys.numbers, keys.order); },
              [&] { return StdMapWork<double, SameHash>(work, keys.numbers, keys.numbers, keys.order); },
              [&] { return StdMapWork<double, StdHash>(work, keys.numbers, keys.numbers, keys.order); });
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

// The numbers 0 to count - 1 as values, which both sides of a list run
// append or seek in this order.
std::vector<SValue> Numbers(int count) {
  std::vector<SValue> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(Ds_Number(i));
  return numbers;
}

// Finds of values spread over the list, each compared within the tolerance.
std::vector<SValue> Wanted() {
  std::vector<SValue> wanted;
  for (int i = 0; i < kFinds; ++i) wanted.push_back(Ds_Number((i * 389) % kListLength));
  return wanted;
}

// Appends of the numbers to an empty ds_list, or finds of the wanted values
// in a list of the numbers: the seconds of that work (filling the list for
// the finds and destroying it are not timed).
double DsListWork(bool find, const std::vector<SValue>& numbers, const std::vector<SValue>& wanted) {
  auto list = std::make_unique<CDS_List>();
  if (find)
    for (const SValue& v : numbers) list->Add(&v);
  const double seconds = find ? SecondsOf([&] {
    for (const SValue& w : wanted) benchmark::DoNotOptimize(list->FindIndex(&w));
  })
                              : SecondsOf([&] {
                                  for (const SValue& v : numbers) list->Add(&v);
                                  benchmark::DoNotOptimize(list->m_elements);
                                });
  benchmark::DoNotOptimize(list->Size());
  return seconds;
}

// The same work on a std::vector of the values: push_back, and std::find_if
// with the same tolerance on the doubles (it knows every element is a number
// and looks at no kind).
double StdVectorWork(bool find, const std::vector<SValue>& numbers, const std::vector<SValue>& wanted) {
  auto list = std::make_unique<std::vector<SValue>>();
  if (find) list->assign(numbers.begin(), numbers.end());
  const double tolerance = g_DsTolerance;
  const double seconds = find ? SecondsOf([&] {
    for (const SValue& w : wanted)
      benchmark::DoNotOptimize(std::find_if(list->begin(), list->end(), [&](const SValue& v) {
        return std::fabs(v.real - w.real) <= tolerance;
      }));
  })
                              : SecondsOf([&] {
                                  for (const SValue& v : numbers) list->push_back(v);
                                  benchmark::DoNotOptimize(list->data());
                                });
  benchmark::DoNotOptimize(list->size());
  return seconds;
}

// Args: appends (0) or finds (1).
void ListPaired(benchmark::State& state) {
  const bool find = state.range(0) != 0;
  const std::vector<SValue> numbers = Numbers(find ? kListLength : kKeys);
  const std::vector<SValue> wanted = Wanted();
  RunPaired(state, [&] { return DsListWork(find, numbers, wanted); },
            [&] { return StdVectorWork(find, numbers, wanted); });
  state.SetItemsProcessed(state.iterations() * (find ? kFinds : kKeys));
}

BENCHMARK(MapPaired)
    ->ArgNames({"work", "keys", "strings"})
    ->ArgsProduct({{kLookUp, kInsert, kDelete}, {10000, 100000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ListPaired)->ArgName("find")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
  PairedRow standardHash[std::size(maps)];
  for (size_t i = 0; i < std::size(maps); ++i) standardHash[i] = {maps[i].what, maps[i].name, "ratio2"};
  PrintPairedTable(reporter, 34, "the same, the peer with std::hash", 34, standardHash, 2);
  const Keys& large = TheKeys(100000);
  std::printf("\n%-34s %12s %20s\n", "MB held at 100,000 keys", "ds_map", "std::unordered_map");
  for (const bool strings : {true, false}) {
    const std::vector<SValue>& keys = strings ? large.strings : large.numbers;
    std::printf("%-34s %12.2f %20.2f\n", strings ? "string keys" : "number keys", MapBytes(0, keys, strings) / 1e6,
                MapBytes(1, keys, strings) / 1e6);
  }
  const PairedRow lists[] = {
      {"list add, 10,000 numbers", "ListPaired/find:0"},
      {"list find in 1,000 numbers", "ListPaired/find:1"},
  };
  PrintPairedTable(reporter, 34, "ds_list / std::vector", 28, lists, 2);
  benchmark::Shutdown();
  return 0;
}
