/*
 * Turns a rectangle or disk request into a clipped Area and walks it with a small callback that
 * adds up, compares, searches or writes cells. The statistics and search methods near the end only
 * pick the shape and the settings of a shared helper. Writes by mode go through ApplyOp; the
 * grid-to-grid form clips and walks by itself because it follows two grids at once. Cells sit in
 * one block of m_width * m_height slots, so code that replaces the block must release it by the
 * old dimensions.
 */
#include "storage/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "core/value_text.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"
#include "storage/value_compare.h"

namespace {

// The cells a walk visits: the clipped box, and for a disk the circle test.
struct Area {
  int64_t x1 = 0, x2 = -1, y1 = 0, y2 = -1;
  bool disk = false;
  double xm = 0.0, ym = 0.0, r2 = 0.0;
};

// Orders the corners, then clips them. On a grid 10 wide, x1 = 12 and x2 = 3 give columns 3 to 9,
// while 12 and 15 give 12 to 9, an empty range that Walk skips.
Area Region(const CDS_Grid& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Area a;
  a.x1 = std::max<int64_t>(0, std::min(x1, x2));
  a.x2 = std::min<int64_t>(g.m_width - 1, std::max(x1, x2));
  a.y1 = std::max<int64_t>(0, std::min(y1, y2));
  a.y2 = std::min<int64_t>(g.m_height - 1, std::max(y1, y2));
  return a;
}

// [floor(centre - r), ceil(centre + r)] clipped to 0 .. size - 1; empty for
// a NaN.
bool DiskSpan(double centre, double r, int32_t size, int64_t* low, int64_t* high) {
  // Rounding outwards may take in an extra column at either end, which the circle test in Walk
  // drops. Centre 2.5 and radius 1 give 1 to 4, of which only 2 and 3 pass.
  const double lo = std::floor(centre - r);
  const double hi = std::ceil(centre + r);
  // Tested as doubles because converting one outside the int64_t range is undefined in C++. An
  // infinite end can still get past this, and the clipping below replaces it before any cast.
  if (std::isnan(lo) || std::isnan(hi) || lo > hi || hi < 0.0 || lo > size - 1.0) return false;
  *low = lo <= 0.0 ? 0 : static_cast<int64_t>(lo);
  *high = hi >= size - 1.0 ? size - 1 : static_cast<int64_t>(hi);
  return true;
}

Area Disk(const CDS_Grid& g, double xm, double ym, double r) {
  Area a;
  if (!DiskSpan(xm, r, g.m_width, &a.x1, &a.x2) || !DiskSpan(ym, r, g.m_height, &a.y1, &a.y2)) return Area{};
  a.disk = true;
  a.xm = xm;
  a.ym = ym;
  a.r2 = r * r;
  return a;
}

// Calls f(x, y, cell) for every visited cell until it returns true.
template <class F>
void Walk(CDS_Grid& g, const Area& a, F&& f) {
  // A grid wide but without rows (or the reverse) has nothing to visit.
  if (a.y1 > a.y2) return;
  // x has to stay the outer loop although neighbours in memory share a row: Search and Extreme
  // keep the first cell met, so swapping the loops would change which of several equal cells they
  // answer with.
  for (int64_t x = a.x1; x <= a.x2; ++x) {
    for (int64_t y = a.y1; y <= a.y2; ++y) {
      if (a.disk) {
        const double dx = static_cast<double>(x) - a.xm;
        const double dy = static_cast<double>(y) - a.ym;
        // A cell exactly on the circle counts. With centre (2, 2) and radius 1, (3, 2) has a
        // squared distance of 1 and stays, while (3, 3) has 2 and is skipped.
        if (dx * dx + dy * dy > a.r2) continue;
      }
      if (f(x, y, g.Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)))) return;
    }
  }
}

void Sum(CDS_Grid& g, const Area& a, bool numbersOnly, bool mean, SValue* out) {
  double sum = 0.0;
  int64_t counted = 0;
  Walk(g, a, [&](int64_t, int64_t, SValue* cell) {
    // A cell left out here is not counted either, so it does not pull a mean down: 2, a string and
    // 4 give 6 / 2 = 3.
    if (numbersOnly && cell->kind != VALUE_REAL) return false;
    sum += numbersOnly ? cell->real : Arg_GetReal(cell, 0);
    ++counted;
    return false;
  });
  DsOut_SetNumber(out, mean ? (counted > 0 ? sum / static_cast<double>(counted) : 0.0) : sum);
}

// sign 1: the greatest cell, -1: the least.
void Extreme(CDS_Grid& g, const Area& a, int32_t sign, const char* name, SValue* out) {
  const SValue* best = nullptr;
  bool mixed = false;
  const bool checks = Ds_RuntimeChecks();
  Walk(g, a, [&](int64_t, int64_t, SValue* cell) {
    if (best == nullptr) {
      best = cell;
      return false;
    }
    if (checks && ((best->kind == VALUE_STRING) != (cell->kind == VALUE_STRING))) mixed = true;
    // One comparison serves both directions: for the maximum best gives way when it compares as
    // -1, for the minimum when it compares as 1. An equal cell does not replace it.
    if (Value_Compare(best, cell, g_DsTolerance) == -sign) best = cell;
    return false;
  });
  if (mixed)
    g_DebugConsole->Output("Warning:: %s called on grid with mix of strings and numerical values\n", name);
  if (best != nullptr) DsOut_SetCopy(out, best);
}

// what 0: exists (1 / 0); 1: the x; 2: the y (-1 when none).
void Search(CDS_Grid& g, const Area& a, const SValue* value, int what, SValue* out) {
  int64_t x = -1;
  int64_t y = -1;
  Walk(g, a, [&](int64_t cx, int64_t cy, SValue* cell) {
    if (!Value_Equal(cell, value, g_DsTolerance)) return false;
    x = cx;
    y = cy;
    return true;
  });
  const double result = what == 0 ? (x >= 0 ? 1.0 : 0.0) : static_cast<double>(what == 1 ? x : y);
  DsOut_SetNumber(out, result);
}

// Visits i from `from` to `to` inclusive, downward when asked.
template <class F>
void Span(int64_t from, int64_t to, bool downward, F&& f) {
  if (downward) {
    for (int64_t i = to; i >= from; --i) f(i);
  } else {
    for (int64_t i = from; i <= to; ++i) f(i);
  }
}

}  // namespace

bool CDS_Grid::SizeRefused(int32_t width, int32_t height) {
  // Multiplied in 64 bits, since 65536 x 65536 does not fit in int32_t. A dimension of 0 is
  // accepted.
  return width < 0 || height < 0 || static_cast<int64_t>(width) * height > DS_MAX_SLOTS;
}

CDS_Grid* CDS_Grid::Create(int32_t width, int32_t height) {
  if (SizeRefused(width, height)) return nullptr;
  auto* grid = new CDS_Grid;
  grid->SetSize(width, height);
  return grid;
}

bool CDS_Grid::SetSize(int32_t width, int32_t height) {
  if (SizeRefused(width, height)) return false;
  // The old dimensions say how many cells to release, so m_width and m_height change only further
  // down. The contents go even when the size stays the same.
  DsSlots_Free(&m_cells, static_cast<int64_t>(m_width) * m_height);
  const int64_t cells = static_cast<int64_t>(width) * height;
  int32_t capacity = 0;
  if (cells > 0) DsSlots_SetCapacity(&m_cells, &capacity, cells);
  m_width = width;
  m_height = height;
  return true;
}

bool CDS_Grid::Resize(int32_t width, int32_t height) {
  if (SizeRefused(width, height)) return false;
  SValue* oldCells = m_cells;
  const int32_t oldWidth = m_width;
  const int32_t oldHeight = m_height;
  // With the block detached and the size zeroed, the release in SetSize covers no cells; otherwise
  // it would free the values still to be copied from oldCells.
  m_cells = nullptr;
  m_width = m_height = 0;
  SetSize(width, height);
  // The two blocks differ in row length. Going from 3 to 5 columns, cell (1, 2) is read at element
  // 3 * 2 + 1 = 7 and written at 5 * 2 + 1 = 11.
  for (int32_t y = 0; y < std::min(height, oldHeight); ++y)
    for (int32_t x = 0; x < std::min(width, oldWidth); ++x)
      DsSlot_Set(Cell(x, y), &oldCells[static_cast<int64_t>(oldWidth) * y + x]);
  DsSlots_Free(&oldCells, static_cast<int64_t>(oldWidth) * oldHeight);
  return true;
}

void CDS_Grid::Clear(const SValue* value) {
  const int64_t cells = static_cast<int64_t>(m_width) * m_height;
  for (int64_t i = 0; i < cells; ++i) DsSlot_Set(&m_cells[i], value);
}

bool CDS_Grid::CopyFrom(const CDS_Grid* source) {
  // Without this, SetSize would release the very cells about to be copied.
  if (source == this) return true;
  if (source == nullptr || !SetSize(source->m_width, source->m_height)) return false;
  DsSlots_CopyFrom(m_cells, source->m_cells, static_cast<int64_t>(m_width) * m_height);
  return true;
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const SValue* value) { DsSlot_Set(Cell(x, y), value); }

void CDS_Grid::Shuffle() {
  // A grid without cells gives 0 rounds, so Random_IntBelow is not called with 0. A 3 x 2 grid
  // makes 48 rounds of four draws each, even where a round exchanges nothing.
  const int64_t swaps = static_cast<int64_t>(m_width) * m_height * 8;
  for (int64_t n = 0; n < swaps; ++n) {
    const auto x1 = static_cast<int32_t>(Random_IntBelow(m_width));
    const auto x2 = static_cast<int32_t>(Random_IntBelow(m_width));
    const auto y1 = static_cast<int32_t>(Random_IntBelow(m_height));
    const auto y2 = static_cast<int32_t>(Random_IntBelow(m_height));
    if (x1 != x2 || y1 != y2) std::swap(*Cell(x1, y1), *Cell(x2, y2));
  }
}

void CDS_Grid::Sort(int32_t column, int32_t direction) {
  if (column < 0 || column >= m_width || m_height < 2) return;
  std::vector<int32_t> order(static_cast<size_t>(m_height));
  // After the sort, order[r] names the old row that ends up at row r. A column of 10, 30, 20
  // sorted ascending gives {0, 2, 1}.
  for (int32_t r = 0; r < m_height; ++r) order[static_cast<size_t>(r)] = r;
  // A merge sort: safe with comparisons that are not a strict order (mixed
  // kinds of values compare as greater both ways).
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    // A direction of -1 reverses the order but not ties: equal cells give false both ways, so
    // their rows keep their relative order.
    return Value_Compare(Cell(column, a), Cell(column, b), g_DsTolerance) * direction < 0;
  });
  const size_t rowBytes = static_cast<size_t>(m_width) * sizeof(SValue);
  // Rows are overwritten in place, so the reads need an untouched copy. Slots move as raw bytes
  // and order names each row once, so a value ends up in exactly one row.
  std::vector<SValue> old(m_cells, m_cells + static_cast<int64_t>(m_width) * m_height);
  for (int32_t r = 0; r < m_height; ++r)
    std::memcpy(static_cast<void*>(Cell(0, r)), &old[static_cast<size_t>(m_width) * order[static_cast<size_t>(r)]],
                rowBytes);
}

void CDS_Grid::MarkValues(uint32_t* bits, int32_t capacity) const {
  DsSlots_Mark(m_cells, static_cast<int64_t>(m_width) * m_height, bits, capacity);
}

void CDS_Grid::ApplyOp(int32_t mode, SValue* cell, const SValue* value) {
  switch (mode) {
    case DS_GRID_SET:
      DsSlot_Set(cell, value);
      break;
    case DS_GRID_ADD: {
      const bool cellText = cell->kind == VALUE_STRING;
      const bool valueText = value->kind == VALUE_STRING;
      if (cellText && valueText) {
        const char* a = Value_GetText(cell);
        const char* b = Value_GetText(value);
        // Built in a buffer of its own because Value_SetString replaces the cell's text while a
        // and b may still point to it; both are the same cell when a grid is added onto itself in
        // place.
        std::string joined = std::string(a != nullptr ? a : "") + (b != nullptr ? b : "");
        if (joined.size() > static_cast<size_t>(DS_GRID_TEXT_MAX)) joined.resize(DS_GRID_TEXT_MAX);
        Value_SetString(cell, joined.c_str());
      } else if (cellText != valueText) {
        // The incoming value wins whichever side is the string: 5 plus "a" gives "a", and "a" plus
        // 5 gives 5.
        DsSlot_Set(cell, value);
      } else {
        DsOut_SetNumber(cell, Arg_GetReal(cell, 0) + Arg_GetReal(value, 0));
      }
      break;
    }
    case DS_GRID_MULTIPLY:
      if (Value_Kind(cell) == VALUE_STRING || Value_Kind(value) == VALUE_STRING) break;
      DsOut_SetNumber(cell, Arg_GetReal(cell, 0) * Arg_GetReal(value, 0));
      break;
    default:
      break;
  }
}

void CDS_Grid::CellOp(int32_t gridIndex, int32_t mode, int32_t x, int32_t y, const SValue* value) {
  if (!Contains(x, y)) return ReportOutOfBounds("writing", gridIndex, x, y);
  ApplyOp(mode, Cell(x, y), value);
}

void CDS_Grid::ReportOutOfBounds(const char* access, int32_t gridIndex, int32_t x, int32_t y) const {
  g_DebugConsole->Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", gridIndex, access, x, y,
                         m_width, m_height);
}

void CDS_Grid::RegionOp(int32_t mode, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value) {
  Walk(*this, Region(*this, x1, y1, x2, y2), [&](int64_t, int64_t, SValue* cell) {
    ApplyOp(mode, cell, value);
    return false;
  });
}

void CDS_Grid::DiskOp(int32_t mode, double xm, double ym, double r, const SValue* value) {
  Walk(*this, Disk(*this, xm, ym, r), [&](int64_t, int64_t, SValue* cell) {
    ApplyOp(mode, cell, value);
    return false;
  });
}

void CDS_Grid::GridRegionOp(int32_t mode, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t x, int32_t y) {
  int64_t sx1 = std::max<int64_t>(0, std::min(x1, x2));
  int64_t sx2 = std::min<int64_t>(source->m_width - 1, std::max(x1, x2));
  int64_t sy1 = std::max<int64_t>(0, std::min(y1, y2));
  int64_t sy2 = std::min<int64_t>(source->m_height - 1, std::max(y1, y2));
  int64_t tx = x;
  int64_t ty = y;
  if (tx < 0) {
    // tx is negative, so this raises sx1 by the columns that fall off the left. With x = -2 and
    // source columns 0 to 4, columns 2 to 4 land on 0 to 2.
    sx1 -= tx;
    tx = 0;
  }
  if (ty < 0) {
    sy1 -= ty;
    ty = 0;
  }
  // Trims the end to what fits. With 10 columns, tx = 8 and source columns 0 to 4, sx2 becomes 10
  // - 8 - 1 + 0 = 1, so two columns land on 8 and 9.
  if ((sx2 - sx1) + tx > m_width - 1) sx2 = m_width - tx - 1 + sx1;
  if ((sy2 - sy1) + ty > m_height - 1) sy2 = m_height - ty - 1 + sy1;
  if (sx1 > sx2 || sy1 > sy2) return;
  // Copying within one grid: walk away from the side being written.
  Span(sx1, sx2, sx1 < tx, [&](int64_t i) {
    // Decisive when the column stays the same: moving rows 0 to 3 onto 1 to 4 has to fill row 4
    // from row 3 first, or row 0 would spread into all of them.
    Span(sy1, sy2, sy1 < ty, [&](int64_t j) {
      const int64_t targetX = tx + i - sx1;
      const int64_t targetY = ty + j - sy1;
      if (!Contains(targetX, targetY) || !source->Contains(i, j)) return;
      ApplyOp(mode, Cell(static_cast<int32_t>(targetX), static_cast<int32_t>(targetY)),
              source->Cell(static_cast<int32_t>(i), static_cast<int32_t>(j)));
    });
  });
}

void CDS_Grid::GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SValue* out) {
  Sum(*this, Region(*this, x1, y1, x2, y2), false, false, out);
}
void CDS_Grid::GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SValue* out) {
  Sum(*this, Region(*this, x1, y1, x2, y2), true, true, out);
}
void CDS_Grid::GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SValue* out) {
  Extreme(*this, Region(*this, x1, y1, x2, y2), 1, "ds_grid_get_max", out);
}
void CDS_Grid::GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SValue* out) {
  Extreme(*this, Region(*this, x1, y1, x2, y2), -1, "ds_grid_get_min", out);
}
void CDS_Grid::GetDiskSum(double xm, double ym, double r, SValue* out) {
  Sum(*this, Disk(*this, xm, ym, r), true, false, out);
}
void CDS_Grid::GetDiskMean(double xm, double ym, double r, SValue* out) {
  Sum(*this, Disk(*this, xm, ym, r), true, true, out);
}
void CDS_Grid::GetDiskMax(double xm, double ym, double r, SValue* out) {
  Extreme(*this, Disk(*this, xm, ym, r), 1, "ds_grid_get_max", out);
}
void CDS_Grid::GetDiskMin(double xm, double ym, double r, SValue* out) {
  Extreme(*this, Disk(*this, xm, ym, r), -1, "ds_grid_get_disk_min", out);
}
void CDS_Grid::ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value, SValue* out) {
  Search(*this, Region(*this, x1, y1, x2, y2), value, 0, out);
}
void CDS_Grid::ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value, SValue* out) {
  Search(*this, Region(*this, x1, y1, x2, y2), value, 1, out);
}
// ValueX and ValueY walk separately but in the same order, so with equal arguments and an
// unchanged grid they describe the same cell.
void CDS_Grid::ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value, SValue* out) {
  Search(*this, Region(*this, x1, y1, x2, y2), value, 2, out);
}
void CDS_Grid::ValueDiskExists(double xm, double ym, double r, const SValue* value, SValue* out) {
  Search(*this, Disk(*this, xm, ym, r), value, 0, out);
}
void CDS_Grid::ValueDiskX(double xm, double ym, double r, const SValue* value, SValue* out) {
  Search(*this, Disk(*this, xm, ym, r), value, 1, out);
}
void CDS_Grid::ValueDiskY(double xm, double ym, double r, const SValue* value, SValue* out) {
  Search(*this, Disk(*this, xm, ym, r), value, 2, out);
}
