// The folder search of file_find_first over one folder of many entries (a
// level folder a level author filled with images), against the floor of
// reading the same folder's names with readdir and one stat each, the
// work the search cannot do without. Each search lists the folder's names
// once, dropping the ones it already holds.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "storage/file_system.h"

namespace {

// A temporary folder of n empty ".png" files.
const std::string& Folder(int64_t n) {
  static std::string folder;
  static int64_t made = -1;
  if (made == n) return folder;
  if (!folder.empty()) std::filesystem::remove_all(folder);
  char pattern[] = "/tmp/file_find_bench_XXXXXX";
  folder = mkdtemp(pattern);
  for (int64_t i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%06lld.png", static_cast<long long>(i));
    std::fclose(std::fopen((folder + name).c_str(), "w"));
  }
  made = n;
  return folder;
}

void BM_FindInFolder(benchmark::State& state) {
  const std::string& folder = Folder(state.range(0));
  const std::string mask = folder + "/*.png";
  RunPaired(
      state,
      [&] {
        return SecondsOf([&] {
          SFileFindList list;
          FileFind_Search(&list, mask.c_str(), mask.c_str(), 0);
          benchmark::DoNotOptimize(list.names.size());
        });
      },
      [&] {
        return SecondsOf([&] {
          std::vector<std::string> names;
          for (int pass = 0; pass < 2; ++pass) {
            DIR* dir = opendir(folder.c_str());
            while (const dirent* entry = readdir(dir)) {
              struct stat info;
              stat((folder + "/" + entry->d_name).c_str(), &info);
              names.emplace_back(entry->d_name);
            }
            closedir(dir);
          }
          benchmark::DoNotOptimize(names.size());
        });
      });
}
BENCHMARK(BM_FindInFolder)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nfile_find_first / readdir and stat of the same folder, twice (the save area and the game's folder)\n");
  for (const char* n : {"1000", "40000"}) {
    std::printf("  %6s entries: %.2f\n", n, reporter.Paired(std::string("BM_FindInFolder/") + n + "/iterations:5"));
  }
  std::filesystem::remove_all(Folder(0));
  benchmark::Shutdown();
  return 0;
}
