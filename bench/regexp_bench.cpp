// RegExp search over a text without a match: the library's search (what
// String.prototype.search, split and replace run) for a pattern absent from
// 64 KB of text against one pcre2_match of the same compiled pattern over
// the same text. One unanchored search covers every start, so the ratio
// stays near 1 however long the text.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/object_model.h"
#include "core/value.h"
#include "core/variables.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_string.h"
#include "jsobjects/jsobjects.h"
#include "ratio_reporter.h"

namespace {

struct Scene {
  Scene() : text(64 * 1024, 'a') {
    Variable_InitNameTables(64, 16);
    g_GlobalObject = VXObjectBase::Alloc(16, VALUE_UNSET, false);
    JS_Init();
    SValue args[2];
    JS_SetText(&args[0], "a+b");
    JS_SetText(&args[1], "");
    SValue made;
    JS_SetUndefined(&made);
    JS_RegExp_Construct(&made, g_JSRegExpConstructor, nullptr, 2, args);
    Value_Free(&args[0]);
    Value_Free(&args[1]);
    regexp = JS_ObjectOf(&made);
    for (size_t i = 0; i < text.size(); i += 64) text[i] = 'c';
  }
  std::string text;
  VXObjectBase* regexp = nullptr;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void LibrarySearch(benchmark::State& state) {
  Scene& scene = TheScene();
  std::vector<int64_t> offsets;
  for (auto _ : state) {
    const int rc = JS_RegExp_Search(scene.regexp, scene.text.c_str(), static_cast<int32_t>(scene.text.size()), 0,
                                    &offsets, true);
    benchmark::DoNotOptimize(rc);
  }
}

void OnePcre2Match(benchmark::State& state) {
  Scene& scene = TheScene();
  auto* code = static_cast<pcre2_code*>(scene.regexp->m_regex);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  for (auto _ : state) {
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(scene.text.data()), scene.text.size(), 0, 0, data,
                               nullptr);
    benchmark::DoNotOptimize(rc);
  }
  pcre2_match_data_free(data);
}

BENCHMARK(LibrarySearch);
BENCHMARK(OnePcre2Match);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const RatioRow rows[] = {{"absent pattern, 64 KB", "LibrarySearch", "OnePcre2Match"}};
  PrintRatioTable(reporter, 28, "search / one pcre2_match", 28, rows, 2);
  benchmark::Shutdown();
  return 0;
}
