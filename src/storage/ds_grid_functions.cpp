// The grid built-ins and the cell forms compiled code calls directly.
//
// Reading and writing one cell is the hot path, so ds_grid_get and
// ds_grid_set exist twice: the checked forms report a missing grid and put a
// bounds line on the debug console; the unchecked ones, bound while the
// run-time checks are off, say nothing and keep one cheap bounds test (a bad
// grid or cell reads undefined and writes nothing), so no script can reach
// memory outside a grid's cells. Main thread only.
#include <cstdint>

#include "core/builtin_registry.h"
#include "core/error_report.h"
#include "core/value.h"
#include "storage/ds_builtin_args.h"
#include "storage/ds_functions.h"
#include "storage/ds_grid.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"

namespace {

// Looks up the grid whose index is the given argument. A null means the missing structure has been
// dealt with there, so callers just return.
CDS_Grid* GridArg(int argc, SValue* args, int index = 0) {
  return Ds_StructureArg(g_DsGrids, BuiltinArgs(argc, args), index);
}

// The cell when the grid exists and holds it; the one bounds test of the
// unchecked forms.
SValue* CellOrNull(CDS_Grid* grid, int32_t x, int32_t y) {
  // As unsigned numbers negative coordinates become huge, so one comparison per axis covers both
  // ends: -1 turns into 4294967295, which is beyond any width. In a grid without cells every
  // coordinate fails.
  if (grid == nullptr || static_cast<uint32_t>(x) >= static_cast<uint32_t>(grid->m_width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(grid->m_height))
    return nullptr;
  return grid->Cell(x, y);
}

// -------------------------------------------------- shape and whole grid

void F_DsGridCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DsOut_SetNumber(result, DsGrid_Create(a.Int32(0), a.Int32(1)));
}

// A slot already free is an error.
void F_DsGridDestroy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Index(0);
  if (g_DsGrids.Get(index) == nullptr) return Ds_ReportMissing();
  DsTable_Destroy(g_DsGrids, index);
}

void F_DsGridCopy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CDS_Grid* grid = g_DsGrids.Get(a.Index(0));
  CDS_Grid* source = g_DsGrids.Get(a.Index(1));
  // CopyFrom runs only when both grids exist, and all the failures share one message. Copying a
  // grid onto itself succeeds and changes nothing.
  if (grid == nullptr || source == nullptr || !grid->CopyFrom(source)) Ds_ReportMissing();
}

void F_DsGridResize(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  CDS_Grid* grid = GridArg(argc, args);
  if (grid == nullptr) return;
  const int32_t width = BuiltinArgs(argc, args).Int32(1);
  const int32_t height = BuiltinArgs(argc, args).Int32(2);
  // Stricter than CDS_Grid::SizeRefused, which lets a dimension of 0 through. The grid keeps its
  // cells.
  if (width < 1 || height < 1) {
    if (g_ErrorReportHooks.reportRuntime != nullptr)
      g_ErrorReportHooks.reportRuntime("Error: Can not resize a grid with a dimension of <=0\n", true);
    return;
  }
  // Sizes below 1 are gone by now, so false means more than DS_MAX_SLOTS cells, and the grid still
  // has its old size and values.
  if (!grid->Resize(width, height)) Ds_ReportMissing();
}

void F_DsGridWidth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // Written before the look-up so that a bad index still answers 0.
  DsOut_SetNumber(result, 0.0);
  if (CDS_Grid* grid = GridArg(argc, args)) DsOut_SetNumber(result, grid->m_width);
}

void F_DsGridHeight(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsOut_SetNumber(result, 0.0);
  if (CDS_Grid* grid = GridArg(argc, args)) DsOut_SetNumber(result, grid->m_height);
}

void F_DsGridClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Grid* grid = GridArg(argc, args)) grid->Clear(BuiltinArgs(argc, args).Value(1));
}

void F_DsGridShuffle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Grid* grid = GridArg(argc, args)) grid->Shuffle();
}

void F_DsGridSort(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The script's flag becomes the factor by which Sort multiplies its comparisons: true gives 1,
  // ascending, and false gives -1, descending.
  if (CDS_Grid* grid = GridArg(argc, args)) grid->Sort(a.Int32(1), a.Bool(2) ? 1 : -1);
}

void F_DsGridWrite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Grid* grid = GridArg(argc, args)) Ds_WriteBuiltin(result, grid, "ds_grid_write");
}

void F_DsGridRead(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Grid* grid = GridArg(argc, args))
    Ds_ReadBuiltin(grid, BuiltinArgs(argc, args).String(1), Ds_LegacyIntFlag(argc, args), "ds_grid_read", "grid");
}

// ------------------------------------------------------------ one cell

void F_DsGridSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The index is read apart from the grid because the bounds line prints it.
  const int32_t index = a.Index(0);
  if (CDS_Grid* grid = GridArg(argc, args))
    grid->CellOp(index, DS_GRID_SET, a.Int32(1), a.Int32(2), a.Value(3));
}

void F_DsGridSetUnchecked(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The look-up goes straight into CellOrNull, which accepts a null grid, so a bad index and a bad
  // cell end in the same silent way.
  SValue* cell =
      CellOrNull(g_DsGrids.Get(a.Index(0)), a.Int32(1), a.Int32(2));
  if (cell != nullptr) DsSlot_Set(cell, a.Value(3));
}

void F_DsGridGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Index(0);
  CDS_Grid* grid = GridArg(argc, args);
  // Here result stays as it came in, while a bad cell in an existing grid sets it to undefined.
  if (grid == nullptr) return;
  const int32_t x = a.Int32(1);
  const int32_t y = a.Int32(2);
  if (const SValue* cell = CellOrNull(grid, x, y)) return DsOut_SetCopy(result, cell);
  grid->ReportOutOfBounds("reading", index, x, y);
  DsOut_SetUndefined(result);
}

void F_DsGridGetUnchecked(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const SValue* cell =
      CellOrNull(g_DsGrids.Get(a.Index(0)), a.Int32(1), a.Int32(2));
  DsOut_SetCopy(result, cell != nullptr ? cell : &g_DsUndefined);
}

// set_pre and set_post always check.
void F_DsGridSetPre(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Index(0);
  CDS_Grid* grid = GridArg(argc, args);
  if (grid == nullptr) return;
  const SValue* value = a.Value(3);
  grid->CellOp(index, DS_GRID_SET, a.Int32(1), a.Int32(2), value);
  // The answer is the value passed in, not the cell read back, so it is the same when the cell
  // lies outside the grid.
  DsOut_SetCopy(result, value);
}

void F_DsGridSetPost(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Index(0);
  CDS_Grid* grid = GridArg(argc, args);
  if (grid == nullptr) return;
  const int32_t x = a.Int32(1);
  const int32_t y = a.Int32(2);
  SValue* cell = CellOrNull(grid, x, y);
  if (cell == nullptr) return grid->ReportOutOfBounds("writing", index, x, y);
  // The old value has to be copied out before the slot is overwritten. With 5 in the cell and 9
  // passed in, this answers 5 and leaves 9, where ds_grid_set_pre answers 9.
  DsOut_SetCopy(result, cell);
  DsSlot_Set(cell, a.Value(3));
}

// One body for ds_grid_add and ds_grid_multiply, with the mode fixed at compile time by the row in
// kGridRows. DsGrid_SelectAccessors leaves these names alone, so they report a cell outside the
// grid whatever the run-time checks say.
template <int32_t kMode>
void F_CellOp(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Index(0);
  if (CDS_Grid* grid = GridArg(argc, args))
    grid->CellOp(index, kMode, a.Int32(1), a.Int32(2), a.Value(3));
}

// ------------------------------------------------- regions, disks, grids

template <int32_t kMode>
void F_RegionOp(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // Arguments 1 to 4 are two corners and 5 is the value. Corners may lie outside the grid:
  // RegionOp clips them and writes no bounds line, unlike the checked one-cell forms.
  const BuiltinArgs a(argc, args);
  if (CDS_Grid* grid = GridArg(argc, args))
    grid->RegionOp(kMode, a.Int32(1), a.Int32(2), a.Int32(3),
                   a.Int32(4), a.Value(5));
}

template <int32_t kMode>
void F_DiskOp(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // The centre and radius are read as doubles, so a disk may be centred between cells: (1.5, 1.5)
  // with radius 1 covers the four cells from (1, 1) to (2, 2).
  const BuiltinArgs a(argc, args);
  if (CDS_Grid* grid = GridArg(argc, args))
    grid->DiskOp(kMode, a.Real(1), a.Real(2), a.Real(3),
                 a.Value(4));
}

// Looks both grids up directly, so two bad indexes give one report. The same index may be given
// twice: in set mode, source corners (0, 0) and (3, 0) with target (1, 0) shift four cells one
// column to the right.
template <int32_t kMode>
void F_GridRegionOp(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CDS_Grid* grid = g_DsGrids.Get(a.Index(0));
  CDS_Grid* source = g_DsGrids.Get(a.Index(1));
  if (grid == nullptr || source == nullptr) return Ds_ReportMissing();
  grid->GridRegionOp(kMode, source, a.Int32(2), a.Int32(3), a.Int32(4),
                     a.Int32(5), a.Int32(6), a.Int32(7));
}

// ---------------------------------------------- statistics and searches

using RegionQuery = void (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t, SValue*);
using DiskQuery = void (CDS_Grid::*)(double, double, double, SValue*);
using RegionSearch = void (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t, const SValue*, SValue*);
using DiskSearch = void (CDS_Grid::*)(double, double, double, const SValue*, SValue*);

// The method is a template argument, so each table row gets a plain function with the built-in
// signature. GetMax and GetMin leave result alone when the clipped region holds no cell, whereas
// GetSum and GetMean write 0.
template <RegionQuery kQuery>
void F_Region(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CDS_Grid* grid = GridArg(argc, args))
    (grid->*kQuery)(a.Int32(1), a.Int32(2), a.Int32(3),
                    a.Int32(4), result);
}

template <DiskQuery kQuery>
void F_Disk(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CDS_Grid* grid = GridArg(argc, args))
    (grid->*kQuery)(a.Real(1), a.Real(2), a.Real(3), result);
}

// The value to look for is argument 5, after the corners. A region wholly outside the grid is no
// error; the search answers 0 or -1, as when nothing matches.
template <RegionSearch kSearch>
void F_RegionSearch(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CDS_Grid* grid = GridArg(argc, args))
    (grid->*kSearch)(a.Int32(1), a.Int32(2), a.Int32(3),
                     a.Int32(4), a.Value(5), result);
}

// The value is argument 4 here, one place earlier than in a region search, because a disk takes
// three numbers and not four.
template <DiskSearch kSearch>
void F_DiskSearch(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CDS_Grid* grid = GridArg(argc, args))
    (grid->*kSearch)(a.Real(1), a.Real(2), a.Real(3),
                     a.Value(4), result);
}

// The third field matches the arguments a built-in takes: ds_grid_set_region has 6, for arguments
// 0 to 5. ds_grid_set and ds_grid_get are listed in their checked forms, which
// DsGrid_SelectAccessors can replace under the same names.
constexpr SBuiltinRow kGridRows[] = {
    {"ds_grid_create", &F_DsGridCreate, 2, 1},
    {"ds_grid_destroy", &F_DsGridDestroy, 1, 1},
    {"ds_grid_copy", &F_DsGridCopy, 2, 1},
    {"ds_grid_resize", &F_DsGridResize, 3, 1},
    {"ds_grid_width", &F_DsGridWidth, 1, 1},
    {"ds_grid_height", &F_DsGridHeight, 1, 1},
    {"ds_grid_clear", &F_DsGridClear, 2, 1},
    {"ds_grid_set", &F_DsGridSet, 4, 1},
    {"ds_grid_set_pre", &F_DsGridSetPre, 4, 1},
    {"ds_grid_set_post", &F_DsGridSetPost, 4, 1},
    {"ds_grid_add", &F_CellOp<DS_GRID_ADD>, 4, 1},
    {"ds_grid_multiply", &F_CellOp<DS_GRID_MULTIPLY>, 4, 1},
    {"ds_grid_set_region", &F_RegionOp<DS_GRID_SET>, 6, 1},
    {"ds_grid_add_region", &F_RegionOp<DS_GRID_ADD>, 6, 1},
    {"ds_grid_multiply_region", &F_RegionOp<DS_GRID_MULTIPLY>, 6, 1},
    {"ds_grid_set_disk", &F_DiskOp<DS_GRID_SET>, 5, 1},
    {"ds_grid_add_disk", &F_DiskOp<DS_GRID_ADD>, 5, 1},
    {"ds_grid_multiply_disk", &F_DiskOp<DS_GRID_MULTIPLY>, 5, 1},
    {"ds_grid_set_grid_region", &F_GridRegionOp<DS_GRID_SET>, 8, 1},
    {"ds_grid_add_grid_region", &F_GridRegionOp<DS_GRID_ADD>, 8, 1},
    {"ds_grid_multiply_grid_region", &F_GridRegionOp<DS_GRID_MULTIPLY>, 8, 1},
    {"ds_grid_get", &F_DsGridGet, 3, 1},
    {"ds_grid_get_sum", &F_Region<&CDS_Grid::GetSum>, 5, 1},
    {"ds_grid_get_max", &F_Region<&CDS_Grid::GetMax>, 5, 1},
    {"ds_grid_get_min", &F_Region<&CDS_Grid::GetMin>, 5, 1},
    {"ds_grid_get_mean", &F_Region<&CDS_Grid::GetMean>, 5, 1},
    {"ds_grid_get_disk_sum", &F_Disk<&CDS_Grid::GetDiskSum>, 4, 1},
    {"ds_grid_get_disk_max", &F_Disk<&CDS_Grid::GetDiskMax>, 4, 1},
    {"ds_grid_get_disk_min", &F_Disk<&CDS_Grid::GetDiskMin>, 4, 1},
    {"ds_grid_get_disk_mean", &F_Disk<&CDS_Grid::GetDiskMean>, 4, 1},
    {"ds_grid_value_exists", &F_RegionSearch<&CDS_Grid::ValueExists>, 6, 1},
    {"ds_grid_value_x", &F_RegionSearch<&CDS_Grid::ValueX>, 6, 1},
    {"ds_grid_value_y", &F_RegionSearch<&CDS_Grid::ValueY>, 6, 1},
    {"ds_grid_value_disk_exists", &F_DiskSearch<&CDS_Grid::ValueDiskExists>, 5, 1},
    {"ds_grid_value_disk_x", &F_DiskSearch<&CDS_Grid::ValueDiskX>, 5, 1},
    {"ds_grid_value_disk_y", &F_DiskSearch<&CDS_Grid::ValueDiskY>, 5, 1},
    {"ds_grid_shuffle", &F_DsGridShuffle, 1, 1},
    {"ds_grid_write", &F_DsGridWrite, 1, 1},
    {"ds_grid_read", &F_DsGridRead, 2, 1},
    {"ds_grid_sort", &F_DsGridSort, 3, 1},
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid after the call.
std::span<const SBuiltinRow> DsGrid_Rows() { return kGridRows; }

// Switches both names together so that reading and writing follow the same setting. Either value
// of checks binds both, so a later call can switch back.
void DsGrid_SelectAccessors(bool checks) {
  Function_FindByName("ds_grid_set", checks ? &F_DsGridSet : &F_DsGridSetUnchecked);
  Function_FindByName("ds_grid_get", checks ? &F_DsGridGet : &F_DsGridGetUnchecked);
}

const SValue* DsGrid_GetCellPtr(int32_t index, int32_t x, int32_t y) {
  CDS_Grid* grid = g_DsGrids.Get(index);
  // Tried before the run-time checks are looked at, so a valid cell takes the short way. The
  // pointer leads into the grid's own block and must not be kept across a resize or destroy.
  if (const SValue* cell = CellOrNull(grid, x, y)) return cell;
  if (!Ds_RuntimeChecks()) return &g_DsUndefined;
  if (grid == nullptr) {
    // The error is non-fatal, so execution goes on and the caller still needs a value to read;
    // null is not returned on any path.
    Ds_ReportMissing();
    return &g_DsUndefined;
  }
  grid->ReportOutOfBounds("reading", index, x, y);
  // Cell (0, 0) stands in, when the grid has one.
  const SValue* first = CellOrNull(grid, 0, 0);
  return first != nullptr ? first : &g_DsUndefined;
}

void DsGrid_SetCell(int32_t index, int32_t x, int32_t y, const SValue* value) {
  CDS_Grid* grid = g_DsGrids.Get(index);
  // CellOrNull accepts a null grid, so this one test settles the normal case. On failure the value
  // is dropped; unlike a read, a write does not fall back to cell (0, 0), which would overwrite
  // good data.
  if (SValue* cell = CellOrNull(grid, x, y)) return DsSlot_Set(cell, value);
  if (!Ds_RuntimeChecks()) return;
  // Has to come before the bounds line, which reads the size through grid.
  if (grid == nullptr) return Ds_ReportMissing();
  grid->ReportOutOfBounds("writing", index, x, y);
}
