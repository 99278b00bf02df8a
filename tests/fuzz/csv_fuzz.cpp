// Fuzz target: a CSV file loaded into a grid (the grid of the test
// stand-in): every cell stays inside the grid and the grid is never larger
// than its file can fill.
#include <cstdint>
#include <string>

#include "core/csv.h"
#include "fuzz_support.h"
#include "support/fake_data_structures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  FakeDataStructures ds;
  ds.bundleFiles["data.csv"] = std::string(reinterpret_cast<const char*>(data), size);
  const int32_t grid = Csv_LoadFile("data.csv");
  if (grid >= 0) {
    const FakeDsGrid& g = *ds.grids[static_cast<size_t>(grid)];
    FUZZ_CHECK(g.width >= 1 && g.height >= 1);
    FUZZ_CHECK(uint64_t(g.width) * uint64_t(g.height) <= 64 * (uint64_t(size) + 1));
  }
  return 0;
}
