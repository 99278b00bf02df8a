// Reading every cell of a 256 x 256 grid with ds_grid_get, called by id as
// compiled code calls it, bound to its checked form (run-time checks on) and
// to its unchecked one (checks off); and the same with the cell form that
// compiled code calls directly. After the runs a table gives checked time /
// unchecked time (above 1: the unchecked form is faster).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/value.h"
#include "ratio_reporter.h"
#include "storage/ds_functions.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"

namespace {

constexpr int kSide = 256;

struct Grid {
  Grid() {
    DsFunctions_Register();
    Function_ResolveName("ds_grid_get", &get);
    index = DsGrid_Create(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const SValue v = Ds_Number(x * y);
        DsGrid_SetCell(index, x, y, &v);
      }
  }
  int32_t get = -1;
  int32_t index = -1;
};

Grid& TheGrid() {
  static Grid grid;
  return grid;
}

void GetEveryCell(benchmark::State& state, bool checks) {
  Grid& g = TheGrid();
  Ds_SetRuntimeChecks(checks);
  SValue args[3] = {Ds_Number(g.index), Ds_Number(0), Ds_Number(0)};
  SValue* pointers[3] = {&args[0], &args[1], &args[2]};
  SValue result = Ds_Zero();
  double sum = 0;
  for (auto _ : state) {
    for (int y = 0; y < kSide; ++y) {
      args[2].real = y;
      for (int x = 0; x < kSide; ++x) {
        args[1].real = x;
        Function_CallByIndex(nullptr, nullptr, &result, 3, g.get, pointers);
        sum += result.real;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  Ds_SetRuntimeChecks(true);
}

void CellFormEveryCell(benchmark::State& state, bool checks) {
  Grid& g = TheGrid();
  Ds_SetRuntimeChecks(checks);
  double sum = 0;
  for (auto _ : state)
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) sum += DsGrid_GetCellPtr(g.index, x, y)->real;
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  Ds_SetRuntimeChecks(true);
}

void GridGetChecked(benchmark::State& state) { GetEveryCell(state, true); }
void GridGetUnchecked(benchmark::State& state) { GetEveryCell(state, false); }
void CellFormChecked(benchmark::State& state) { CellFormEveryCell(state, true); }
void CellFormUnchecked(benchmark::State& state) { CellFormEveryCell(state, false); }

BENCHMARK(GridGetChecked);
BENCHMARK(GridGetUnchecked);
BENCHMARK(CellFormChecked);
BENCHMARK(CellFormUnchecked);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-40s %20s\n", "256 x 256 cells read", "checked / unchecked");
  const double get = reporter.Ratio("GridGetChecked", "GridGetUnchecked");
  if (get > 0.0) std::printf("%-40s %20.2f\n", "ds_grid_get by id", get);
  const double cell = reporter.Ratio("CellFormChecked", "CellFormUnchecked");
  if (cell > 0.0) std::printf("%-40s %20.2f\n", "cell form of compiled code", cell);
  DsShutdown();
  Function_FreeAll();
  benchmark::Shutdown();
  return 0;
}
