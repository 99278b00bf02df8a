// Fuzz target: a CSV file loaded into a grid: every cell stays inside the
// grid and the grid is never larger than its file can fill.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/csv.h"
#include "fuzz_support.h"
#include "run/runner.h"
#include "storage/ds_grid.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"

namespace {

// The game's folder and save area of the run: a temporary folder of its own.
std::string s_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  char pattern[] = "/tmp/csv_fuzz_XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  s_folder = std::string(pattern) + "/";
  Runner_SetGameDirectory(s_folder.c_str());
  Runner_SetSavePrePend(s_folder.c_str());
  std::atexit([] {
    std::remove((s_folder + "data.csv").c_str());
    std::remove(s_folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::FILE* file = std::fopen((s_folder + "data.csv").c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  const int32_t grid = Csv_LoadFile("data.csv");
  if (grid >= 0) {
    const CDS_Grid* g = g_DsGrids.Get(grid);
    FUZZ_CHECK(g != nullptr);
    FUZZ_CHECK(g->m_width >= 1 && g->m_height >= 1);
    FUZZ_CHECK(uint64_t(g->m_width) * uint64_t(g->m_height) <= 64 * (uint64_t(size) + 1));
  }
  DsShutdown();
  return 0;
}
