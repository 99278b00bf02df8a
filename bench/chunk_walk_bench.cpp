// The chunk walk over a writer-built image of about 2.5 MB with thousands of
// records: general information, options with 20,000 constants, four
// languages of 6,000 texts, a global-code list, 20,000 texture-page entries
// and the strings of all of them. Reported as megabytes of image per second;
// each walk also checks the structure and indexes the strings.
//
// ReadImage: one plain read of every word of the same image, the floor the
// walk is printed against.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/texture_pages.h"
#include "gamedata/writer.h"
#include "ratio_reporter.h"

namespace {

std::vector<uint8_t> BigImage() {
  gamedata::Writer w;
  gamedata::GeneralInfo info;
  info.game_name = "Bench";
  for (int32_t room = 0; room < 1000; ++room) info.room_order.push_back(room);
  w.AddGen8(info);
  gamedata::Options options;
  for (int i = 0; i < 20000; ++i) {
    options.constants.push_back({"constant_" + std::to_string(i), std::to_string(i * 7)});
  }
  w.AddOptn(options);
  gamedata::Languages languages;
  for (int e = 0; e < 6000; ++e) languages.entries.push_back("entry_" + std::to_string(e));
  for (const char* name : {"English", "Deutsch", "Francais", "Espanol"}) {
    gamedata::Language language{name, name, {}};
    for (int e = 0; e < 6000; ++e) language.texts.push_back(std::string(name) + " text " + std::to_string(e));
    languages.languages.push_back(language);
  }
  w.AddLang(languages);
  std::vector<int32_t> codes;
  for (int32_t i = 0; i < 5000; ++i) codes.push_back(i);
  w.AddGlob(codes);
  std::vector<std::optional<gamedata::TexturePageEntry>> pages(20000, gamedata::TexturePageEntry{});
  w.AddTpag(pages);
  w.AddStrg();
  return w.Build();
}

void BM_ChunkWalk(benchmark::State& state) {
  DummyConsole quiet;
  tagIConsole* log = g_RunnerLog;
  g_RunnerLog = &quiet;
  TexturePages_Init();
  std::vector<uint8_t> image = BigImage();
  const uint32_t size = static_cast<uint32_t>(image.size());
  GameData_SetImage(image.data(), size);
  ChunkWalker walker(image.data(), size);
  SChunkRef chunk;
  while (walker.Next(&chunk)) {
    if (chunk.tag == ChunkTag("GEN8")) GameData_LoadStartupHeader(chunk.tag, chunk.body, chunk.size, image.data());
  }
  for (auto _ : state) {
    const bool ok = LoadGameData();
    if (!ok) state.SkipWithError("the walk failed");
    benchmark::DoNotOptimize(ok);
  }
  state.counters["image_MB"] = size / 1e6;
  state.counters["MB/s"] = benchmark::Counter(size / 1e6 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
  Runner_FreeGameData();
  g_RunnerLog = log;
}
BENCHMARK(BM_ChunkWalk)->Unit(benchmark::kMillisecond);

void BM_ReadImage(benchmark::State& state) {
  const std::vector<uint8_t> image = BigImage();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t at = 0; at + 4 <= image.size(); at += 4) {
      uint32_t word;
      std::memcpy(&word, image.data() + at, 4);
      sum += word;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const RatioRow rows[] = {{"chunk walk", "BM_ChunkWalk", "BM_ReadImage"}};
  PrintRatioTable(reporter, 12, "over read", 10, rows, 2);
  benchmark::Shutdown();
  return 0;
}
