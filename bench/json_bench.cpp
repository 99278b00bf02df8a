// JSON against json-c doing the same work: json_encode of a map of 1,000
// members (half numbers, half strings) against building and printing the
// same json-c tree directly, and json_decode of a 100 KB text against
// json-c's own tokener (the bare reader as well as the whole decode into
// new maps and lists). After the runs a table gives json-c time / our time
// per workload (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cstdio>
#include <string>

#include "core/memory_manager.h"
#include "core/value.h"
#include "storage/ds_map.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"
#include "storage/json_convert.h"
#include "storage/json_tokener.h"
#include "ratio_reporter.h"

namespace {

constexpr int kMembers = 1000;

std::string MemberName(int i) { return "member_" + std::to_string(i * 7919); }
std::string MemberText(int i) { return "text of member " + std::to_string(i) + " with a / and a \"quote\""; }

// The map of kMembers entries in the map table, made once.
int32_t TheMap() {
  static const int32_t index = [] {
    auto* map = new CDS_Map;
    for (int i = 0; i < kMembers; ++i) {
      SValue key = Ds_Zero();
      Value_SetString(&key, MemberName(i).c_str());
      SValue value = Ds_Number(i * 0.25);
      if (i % 2 == 1) Value_SetString(&value, MemberText(i).c_str());
      map->Add(&key, &value);
      Value_Free(&key);
      Value_Free(&value);
    }
    return DsMap_Adopt(map);
  }();
  return index;
}

void OursEncode(benchmark::State& state) {
  const int32_t map = TheMap();
  for (auto _ : state) {
    char* text = nullptr;
    DsMap_ToJsonText(map, &text);
    benchmark::DoNotOptimize(text);
    VD_FREE(text);
  }
}

void JsonCEncode(benchmark::State& state) {
  for (auto _ : state) {
    json_object* object = json_object_new_object();
    for (int i = 0; i < kMembers; ++i) {
      json_object* value = i % 2 == 1 ? json_object_new_string(MemberText(i).c_str()) : json_object_new_double(i * 0.25);
      json_object_object_add(object, MemberName(i).c_str(), value);
    }
    benchmark::DoNotOptimize(json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED));
    json_object_put(object);
  }
}

// About 100 KB of objects, arrays, strings with escapes and numbers.
const std::string& TheText() {
  static const std::string text = [] {
    std::string t = "{\"items\": [";
    for (int i = 0; t.size() < 100 * 1024; ++i) {
      if (i > 0) t += ", ";
      t += "{\"id\": " + std::to_string(i) + ", \"name\": \"item \\/ " + std::to_string(i) +
           " \\u00e9\", \"price\": " + std::to_string(i * 1.5) + ", \"tags\": [true, false, null, \"a\", \"b\"]}";
    }
    return t + "]}";
  }();
  return text;
}

void OursRead(benchmark::State& state) {
  const std::string& text = TheText();
  for (auto _ : state) {
    json_object* value = JsonTokener_Parse(text.c_str(), nullptr);
    benchmark::DoNotOptimize(value);
    json_object_put(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void OursDecode(benchmark::State& state) {
  const std::string& text = TheText();
  for (auto _ : state) {
    const int32_t map = JsonDecode_TextToMap(text.c_str(), -1);
    benchmark::DoNotOptimize(map);
    DsMap_DestroyAt(map);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void JsonCRead(benchmark::State& state) {
  const std::string& text = TheText();
  for (auto _ : state) {
    json_object* value = json_tokener_parse(text.c_str());
    benchmark::DoNotOptimize(value);
    json_object_put(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(OursEncode);
BENCHMARK(JsonCEncode);
BENCHMARK(OursRead);
BENCHMARK(OursDecode);
BENCHMARK(JsonCRead);

}  // namespace

int main(int argc, char** argv) {
  MemoryManager::Init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const RatioRow rows[] = {
      {"json_encode, 1,000 members", "JsonCEncode", "OursEncode"},
      {"reading 100 KB to json-c values", "JsonCRead", "OursRead"},
      {"json_decode of 100 KB to maps", "JsonCRead", "OursDecode"},
  };
  PrintRatioTable(reporter, 34, "json-c / ours", 20, rows, 2);
  benchmark::Shutdown();
  return 0;
}
