// The chunk walk over writer-built images of about 5, 20 and 40 MB with
// thousands of records: general information, options with constants, four
// languages of texts, a global-code list, texture-page entries and the
// strings of all of them (the counts grow with the image). Reported as
// megabytes of image per second; each walk also checks the structure and
// indexes the strings. The image is walked again and again, as a game that
// is started over walks it.
//
// The peer: one plain read of every word of the same image (a sum of its
// 32-bit words), the floor the walk is printed against. BM_WalkOverRead
// times the walk and the read in turn (paired) and gives the median of
// their ratios; the table prints it.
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

// An image of about 2.5 MB times `scale`.
std::vector<uint8_t> BigImage(int scale) {
  gamedata::Writer w;
  gamedata::GeneralInfo info;
  info.game_name = "Bench";
  for (int32_t room = 0; room < 1000; ++room) info.room_order.push_back(room);
  w.AddGen8(info);
  gamedata::Options options;
  for (int i = 0; i < 20000 * scale; ++i) {
    options.constants.push_back({"constant_" + std::to_string(i), std::to_string(i * 7)});
  }
  w.AddOptn(options);
  gamedata::Languages languages;
  const int texts = 6000 * scale;
  for (int e = 0; e < texts; ++e) languages.entries.push_back("entry_" + std::to_string(e));
  for (const char* name : {"English", "Deutsch", "Francais", "Espanol"}) {
    gamedata::Language language{name, name, {}};
    for (int e = 0; e < texts; ++e) language.texts.push_back(std::string(name) + " text " + std::to_string(e));
    languages.languages.push_back(language);
  }
  w.AddLang(languages);
  std::vector<int32_t> codes;
  for (int32_t i = 0; i < 5000 * scale; ++i) codes.push_back(i);
  w.AddGlob(codes);
  std::vector<std::optional<gamedata::TexturePageEntry>> pages(static_cast<size_t>(20000 * scale),
                                                               gamedata::TexturePageEntry{});
  w.AddTpag(pages);
  w.AddStrg();
  return w.Build();
}

// The sum of every 32-bit word of the image.
uint64_t ReadWords(const std::vector<uint8_t>& image) {
  uint64_t sum = 0;
  for (size_t at = 0; at + 4 <= image.size(); at += 4) {
    uint32_t word;
    std::memcpy(&word, image.data() + at, 4);
    sum += word;
  }
  return sum;
}

// The image in use, its start-up header read, while it lives.
class Loaded {
 public:
  explicit Loaded(int scale) : image(BigImage(scale)) {
    m_log = g_RunnerLog;
    g_RunnerLog = &m_quiet;
    TexturePages_Init();
    const uint32_t size = static_cast<uint32_t>(image.size());
    GameData_SetImage(image.data(), size);
    ChunkWalker walker(image.data(), size);
    SChunkRef chunk;
    while (walker.Next(&chunk)) {
      if (chunk.tag == ChunkTag("GEN8")) GameData_LoadStartupHeader(chunk.tag, chunk.body, chunk.size, image.data());
    }
  }
  ~Loaded() {
    Runner_FreeGameData();
    g_RunnerLog = m_log;
  }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;

  std::vector<uint8_t> image;

 private:
  DummyConsole m_quiet;
  tagIConsole* m_log = nullptr;
};

void MegabytesPerSecond(benchmark::State& state, size_t size) {
  state.counters["image_MB"] = static_cast<double>(size) / 1e6;
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(size) / 1e6 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
}

void BM_ChunkWalk(benchmark::State& state) {
  Loaded loaded(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const bool ok = LoadGameData();
    if (!ok) state.SkipWithError("the walk failed");
    benchmark::DoNotOptimize(ok);
  }
  MegabytesPerSecond(state, loaded.image.size());
}

void BM_ReadImage(benchmark::State& state) {
  const std::vector<uint8_t> image = BigImage(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ReadWords(image));
  MegabytesPerSecond(state, image.size());
}

void BM_WalkOverRead(benchmark::State& state) {
  Loaded loaded(static_cast<int>(state.range(0)));
  bool ok = true;
  RunPaired(state, [&] { return SecondsOf([&] { ok = LoadGameData() && ok; }); },
            [&] { return SecondsOf([&] { benchmark::DoNotOptimize(ReadWords(loaded.image)); }); });
  if (!ok) state.SkipWithError("the walk failed");
  MegabytesPerSecond(state, loaded.image.size());
}

// Scales 2, 8 and 16: about 5, 20 and 40 MB.
void Scales(benchmark::internal::Benchmark* b) {
  b->ArgName("scale");
  for (int64_t scale : {2, 8, 16}) b->Arg(scale);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_WalkOverRead)->Apply(Scales);
BENCHMARK(BM_ChunkWalk)->Apply(Scales);
BENCHMARK(BM_ReadImage)->Apply(Scales);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const PairedRow rows[] = {
      {"chunk walk, scale 2 (about 5 MB)", "BM_WalkOverRead/scale:2"},
      {"chunk walk, scale 8 (about 20 MB)", "BM_WalkOverRead/scale:8"},
      {"chunk walk, scale 16 (about 40 MB)", "BM_WalkOverRead/scale:16"},
  };
  PrintPairedTable(reporter, 36, "walk / read, paired", 20, rows, 2);
  benchmark::Shutdown();
  return 0;
}
