// Motion planning grids, their table and the shared search queue.
#include "run/motion_grid.h"

#include <cstring>
#include <limits>

#include "core/console.h"
#include "core/ds_link.h"
#include "core/error_report.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "core/value.h"
#include "data/path.h"

namespace {

// Keeps the motion planning grids in a table indexed by id and finds cell routes through them. The
// Grid_ functions look an id up with Grid_Get and hand the work to a CGrid, whose cells hold 0 for
// free, -1 for forbidden and, during a search, positive step counts. FindPath spreads those counts
// from the start with the shared ring queue, walks them back from the goal into a CPath, then
// wipes them. Searches share the one queue, so each empties it first and two cannot be
// interleaved. Grid_FreeAll returns the table and queue to their empty state, from which both can
// grow again.
constexpr int32_t kFree = 0;
constexpr int32_t kForbidden = -1;
constexpr float kMotionGridPointSpeed = 100.0f;
constexpr uint32_t kForbiddenColour = 255;  // red
constexpr uint32_t kFreeColour = 32768;     // dark green
// Must be a power of two: the queue wraps its positions with & (capacity - 1), and doubling keeps
// that property.
constexpr int32_t kFirstQueueCapacity = 4096;

// ---- the table

CGrid** s_grids = nullptr;
// Slots in use or emptied by Grid_Destroy; it shrinks only in Grid_FreeAll, so existing ids keep
// their place.
int32_t s_gridCount = 0;
int32_t s_gridCapacity = 0;

// ---- the queue

int32_t* s_queue = nullptr;
int32_t s_queueCapacity = 0;  // a power of two
// Read and write positions are equal both when the queue is empty and when it is full, so
// s_queueCount is what tells the two apart.
int32_t s_queueRead = 0;
int32_t s_queueWrite = 0;
int32_t s_queueCount = 0;

// The hook wins when one is installed and the runner log is the fallback; with neither, the
// message is dropped.
void ReportError(const char* text) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
  else if (g_RunnerLog != nullptr) g_RunnerLog->Output("%s\n", text);
}

// (value - origin) / size, truncated towards zero, without overflow.
int64_t CellOf(int32_t value, int32_t origin, int32_t size) {
  // Widening before the subtraction matters for far apart values: 2000000000 - (-2000000000) does
  // not fit 32 bits.
  return (int64_t{value} - origin) / size;
}

}  // namespace

// ------------------------------------------------------------------ queue

void GridQueue_Grow() {
  const int32_t capacity = s_queueCapacity == 0 ? kFirstQueueCapacity : s_queueCapacity * 2;
  auto* storage = static_cast<int32_t*>(VD_MALLOC(sizeof(int32_t) * static_cast<size_t>(capacity)));
  // Unrolls the ring so the oldest entry lands at 0. With capacity 4, read position 3 and 4
  // entries, slots 3, 0, 1, 2 become 0, 1, 2, 3. On the first growth the count is 0, so the null
  // storage is not read.
  for (int32_t n = 0; n < s_queueCount; ++n) storage[n] = s_queue[(s_queueRead + n) & (s_queueCapacity - 1)];
  VD_FREE(s_queue);
  s_queue = storage;
  s_queueCapacity = capacity;
  s_queueRead = 0;
  // The entries now fill 0 to count - 1, and the larger capacity leaves this slot free for the
  // next push.
  s_queueWrite = s_queueCount;
}

void GridQueue_Push(int32_t value) {
  // Growing must come before the write; it also makes the first allocation, as 0 entries equal a
  // capacity of 0.
  if (s_queueCount == s_queueCapacity) GridQueue_Grow();
  s_queue[s_queueWrite] = value;
  s_queueWrite = (s_queueWrite + 1) & (s_queueCapacity - 1);
  ++s_queueCount;
}

int32_t GridQueue_Pop() {
  // -1 can serve as the empty mark because the search pushes cell indices, which are not negative.
  if (s_queueCount == 0) return -1;
  const int32_t value = s_queue[s_queueRead];
  s_queueRead = (s_queueRead + 1) & (s_queueCapacity - 1);
  --s_queueCount;
  return value;
}

void GridQueue_Clear() { s_queueRead = s_queueWrite = s_queueCount = 0; }
int32_t GridQueue_Capacity() { return s_queueCapacity; }

// ------------------------------------------------------------------ CGrid

CGrid::CGrid(int32_t left, int32_t top, int32_t horizontal, int32_t vertical, int32_t cellWidth, int32_t cellHeight,
             int32_t* cells)
    : m_left(left),
      m_top(top),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight),
      m_horizontal(horizontal),
      m_vertical(vertical),
      m_cells(cells),
      m_cellCount(horizontal * vertical) {
  // Runs in the body because it needs m_cells and m_cellCount already set; the cells arrive
  // uninitialised from Grid_Create.
  ClearAll();
}

// The grid owns the cells it was given, so they must come from VD_MALLOC.
CGrid::~CGrid() { VD_FREE(m_cells); }

void CGrid::ClearAll() { std::memset(m_cells, 0, sizeof(int32_t) * static_cast<size_t>(m_cellCount)); }

void CGrid::ClearCell(int32_t i, int32_t j) {
  if (Inside(i, j)) Cell(i, j) = kFree;
}

void CGrid::AddCell(int32_t i, int32_t j) {
  if (Inside(i, j)) Cell(i, j) = kForbidden;
}

int32_t CGrid::GetCell(int32_t i, int32_t j) const {
  // A cell outside gives the same -1 as a forbidden one, so callers cannot tell them apart by the
  // value.
  return Inside(i, j) ? m_cells[i * m_vertical + j] : kForbidden;
}

bool CGrid::CellRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SCellRange* range) const {
  // Sorting the corners lets callers pass them in any order. Both edges are included: with left 0
  // and cells 32 wide, x from 40 to 96 covers columns 1 to 3, as 96 / 32 is 3.
  range->firstColumn = CellOf(x1 < x2 ? x1 : x2, m_left, m_cellWidth);
  range->lastColumn = CellOf(x1 < x2 ? x2 : x1, m_left, m_cellWidth);
  range->firstRow = CellOf(y1 < y2 ? y1 : y2, m_top, m_cellHeight);
  range->lastRow = CellOf(y1 < y2 ? y2 : y1, m_top, m_cellHeight);
  if (range->firstColumn < 0) range->firstColumn = 0;
  if (range->firstRow < 0) range->firstRow = 0;
  if (range->lastColumn >= m_horizontal) range->lastColumn = m_horizontal - 1;
  if (range->lastRow >= m_vertical) range->lastRow = m_vertical - 1;
  // A rectangle lying wholly past an edge ends with first above last after clipping, for example
  // first column 12 and last column 9 in a grid of 10.
  return range->firstColumn <= range->lastColumn && range->firstRow <= range->lastRow;
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  SCellRange r;
  if (!CellRange(x1, y1, x2, y2, &r)) return;
  for (int64_t i = r.firstColumn; i <= r.lastColumn; ++i) {
    // The casts lose nothing, since CellRange has clipped the indices to the grid.
    for (int64_t j = r.firstRow; j <= r.lastRow; ++j) Cell(static_cast<int32_t>(i), static_cast<int32_t>(j)) = value;
  }
}

void CGrid::ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetRectangle(x1, y1, x2, y2, kFree); }

void CGrid::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  SetRectangle(x1, y1, x2, y2, kForbidden);
}

void CGrid::AddInstance(CInstance* instance, bool precise) {
  if (instance == nullptr) return;
  // The box is computed lazily, so a stale one has to be refreshed before it is read.
  if (instance->m_bboxDirty != 0) instance->ComputeBoundingBox(true);
  const SBoundingBox box = instance->m_bbox;
  if (!precise) {
    SetRectangle(box.left, box.top, box.right, box.bottom, kForbidden);
    return;
  }
  SCellRange r;
  if (!CellRange(box.left, box.top, box.right, box.bottom, &r)) return;
  for (int64_t i = r.firstColumn; i <= r.lastColumn; ++i) {
    for (int64_t j = r.firstRow; j <= r.lastRow; ++j) {
      int32_t& cell = Cell(static_cast<int32_t>(i), static_cast<int32_t>(j));
      // Skips the costly collision test where its outcome could not change the cell.
      if (cell == kForbidden) continue;
      const double left = static_cast<double>(m_left) + static_cast<double>(i) * m_cellWidth;
      const double top = static_cast<double>(m_top) + static_cast<double>(j) * m_cellHeight;
      // The tested area stops one short of the next cell: a 32 wide cell at 64 is tested from 64
      // to 95, so neighbours do not share an edge.
      if (instance->CollisionRectangle(static_cast<float>(left), static_cast<float>(top),
                                       static_cast<float>(left + m_cellWidth - 1),
                                       static_cast<float>(top + m_cellHeight - 1), true))
        cell = kForbidden;
    }
  }
}

void CGrid::ResetDistances() {
  for (int32_t n = 0; n < m_cellCount; ++n) {
    // Only step counts are positive, so forbidden cells survive the wipe.
    if (m_cells[n] > 0) m_cells[n] = kFree;
  }
}

bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal) {
  if (path == nullptr) return false;
  GridQueue_Clear();
  // The right and bottom edges are exclusive and computed in 64 bits, since origin plus total size
  // may pass the 32-bit range.
  const int64_t right = int64_t{m_left} + int64_t{m_horizontal} * m_cellWidth;
  const int64_t bottom = int64_t{m_top} + int64_t{m_vertical} * m_cellHeight;
  auto inArea = [&](int32_t x, int32_t y) { return x >= m_left && x < right && y >= m_top && y < bottom; };
  // Has to precede CellOf, whose truncation towards zero would put a point slightly left of the
  // grid into column 0. The failures up to here and just below happen before any distance is
  // written, so they need no reset.
  if (!inArea(xs, ys) || !inArea(xg, yg)) return false;
  const auto si = static_cast<int32_t>(CellOf(xs, m_left, m_cellWidth));
  const auto sj = static_cast<int32_t>(CellOf(ys, m_top, m_cellHeight));
  const auto gi = static_cast<int32_t>(CellOf(xg, m_left, m_cellWidth));
  const auto gj = static_cast<int32_t>(CellOf(yg, m_top, m_cellHeight));
  if (Cell(si, sj) == kForbidden || Cell(gi, gj) == kForbidden) return false;

  const int32_t start = si * m_vertical + sj;
  const int32_t goal = gi * m_vertical + gj;
  // Counting starts at 1 because 0 means free and unreached; a start left at 0 would be entered
  // again by its neighbours.
  Cell(si, sj) = 1;
  GridQueue_Push(start);
  bool found = false;
  // 0 when the cell is inside and still unreached.
  auto open = [&](int32_t i, int32_t j) { return Inside(i, j) && Cell(i, j) == kFree; };
  // The queue yields cells in order of distance, so the goal is reached in the fewest steps, a
  // diagonal counting as one step like a straight one. Running dry (-1) means there is no route.
  for (int32_t at = GridQueue_Pop(); at >= 0; at = GridQueue_Pop()) {
    if (at == goal) {
      found = true;
      break;
    }
    // Undoes i * m_vertical + j: with 10 rows, index 37 is column 3, row 7.
    const int32_t i = at / m_vertical, j = at % m_vertical;
    const int32_t next = m_cells[at] + 1;
    // Every test reads the cells as they were before this cell wrote any.
    const bool left = open(i - 1, j), right = open(i + 1, j), up = open(i, j - 1), down = open(i, j + 1);
    bool downLeft = false, upLeft = false, downRight = false, upRight = false;
    if (allowDiagonal) {
      // A diagonal needs both straight neighbours beside it open, which keeps it from cutting a
      // corner. Had the left cell already been numbered by this step, it would no longer read as
      // open and would block its diagonals.
      downLeft = left && down && open(i - 1, j + 1);
      upLeft = left && up && open(i - 1, j - 1);
      downRight = right && down && open(i + 1, j + 1);
      upRight = right && up && open(i + 1, j - 1);
    }
    const struct {
      bool take;
      int32_t i, j;
    } steps[] = {{left, i - 1, j},          {right, i + 1, j},         {up, i, j - 1},
                 {down, i, j + 1},          {downLeft, i - 1, j + 1},  {upLeft, i - 1, j - 1},
                 {downRight, i + 1, j + 1}, {upRight, i + 1, j - 1}};
    for (const auto& step : steps) {
      if (!step.take) continue;
      // Numbering a cell when it is pushed, not when it is popped, keeps it from entering the
      // queue twice.
      Cell(step.i, step.j) = next;
      GridQueue_Push(step.i * m_vertical + step.j);
    }
  }

  if (found) {
    // The path is first touched here, after success, so a failed search leaves the caller's old
    // route intact.
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    // The route is collected from goal to start and reversed at the end. The exact goal and start
    // points replace the centres of their cells.
    path->AddPoint(static_cast<float>(xg), static_cast<float>(yg), kMotionGridPointSpeed);
    // A step back along the distances: the straight neighbours first, then
    // the diagonal ones whose shared corner cells are not forbidden, so the
    // route never cuts a forbidden corner.
    auto back = [&](int32_t i, int32_t j, int32_t value) {
      return Inside(i, j) && Cell(i, j) == value;
    };
    auto cornerOpen = [&](int32_t i, int32_t j, int32_t ni, int32_t nj) {
      return Cell(ni, j) != kForbidden && Cell(i, nj) != kForbidden;
    };
    int32_t i = gi, j = gj;
    // When start and goal share a cell the loop does not run and the path is just the two points.
    while (i * m_vertical + j != start) {
      // Each step moves to a count one lower, so a goal numbered 5 passes 4, 3 and 2 and arrives
      // at the start's 1.
      const int32_t want = Cell(i, j) - 1;
      const int32_t straight[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
      const int32_t diagonal[4][2] = {{i - 1, j + 1}, {i + 1, j + 1}, {i - 1, j - 1}, {i + 1, j - 1}};
      bool stepped = false;
      for (const auto& n : straight) {
        if (back(n[0], n[1], want)) {
          i = n[0];
          j = n[1];
          stepped = true;
          break;
        }
      }
      for (int32_t d = 0; !stepped && allowDiagonal && d < 4; ++d) {
        const int32_t ni = diagonal[d][0], nj = diagonal[d][1];
        if (back(ni, nj, want) && cornerOpen(i, j, ni, nj)) {
          i = ni;
          j = nj;
          stepped = true;
        }
      }
      if (!stepped) break;  // cannot happen: the cell's own predecessor qualifies
      if (i * m_vertical + j != start) {
        // The centre of the cell: with left 0 and cells 32 wide, column 2 gives 64 + 16 = 80. Half
        // of an odd size is rounded down.
        path->AddPoint(static_cast<float>(int64_t{m_left} + int64_t{i} * m_cellWidth + m_cellWidth / 2),
                       static_cast<float>(int64_t{m_top} + int64_t{j} * m_cellHeight + m_cellHeight / 2), kMotionGridPointSpeed);
      }
    }
    path->AddPoint(static_cast<float>(xs), static_cast<float>(ys), kMotionGridPointSpeed);
    path->Reverse();
  }
  // Needed whether or not a route was found: leftover counts would look like reached cells to the
  // next search and show up in Grid_GetCell.
  ResetDistances();
  return found;
}

void CGrid::Draw() const {
  for (int32_t i = 0; i < m_horizontal; ++i) {
    for (int32_t j = 0; j < m_vertical; ++j) {
      const uint32_t colour = m_cells[i * m_vertical + j] == kForbidden ? kForbiddenColour : kFreeColour;
      const double x = static_cast<double>(m_left) + static_cast<double>(i) * m_cellWidth;
      const double y = static_cast<double>(m_top) + static_cast<double>(j) * m_cellHeight;
      Draw_RectangleColour(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + m_cellWidth),
                           static_cast<float>(y + m_cellHeight), colour, colour, colour, colour, false);
    }
  }
}

// ------------------------------------------------------------------ table

int32_t Grid_Create(int32_t left, int32_t top, int32_t horizontal, int32_t vertical, int32_t cellWidth,
                    int32_t cellHeight) {
  if (cellWidth < 1 || cellHeight < 1 || horizontal < 1 || vertical < 1) return -1;
  // Multiplied in 64 bits so the limits below see the true count; 65536 by 65536 would wrap to 0
  // in 32 bits.
  const int64_t count = int64_t{horizontal} * vertical;
  // The cells' bytes must fit one allocation request.
  if (count > std::numeric_limits<int32_t>::max() ||
      count * static_cast<int64_t>(sizeof(int32_t)) > int64_t{std::numeric_limits<uint32_t>::max()} - 64)
    return -1;
  auto* cells = static_cast<int32_t*>(VD_MALLOC(static_cast<size_t>(count) * sizeof(int32_t)));
  // Checked before a slot is looked for, so a failed allocation leaves the table as it was.
  if (cells == nullptr) return -1;
  int32_t slot = 0;
  while (slot < s_gridCount && s_grids[slot] != nullptr) ++slot;
  // No empty slot was found, so the table gets one more at its end. Otherwise an id is reused:
  // with 0, 1 and 2 made and 1 destroyed, the next grid is 1 again.
  if (slot == s_gridCount) {
    if (s_gridCount == s_gridCapacity) {
      s_gridCapacity += 1;
      s_grids = static_cast<CGrid**>(VD_REALLOC(s_grids, sizeof(CGrid*) * static_cast<size_t>(s_gridCapacity)));
    }
    s_grids[s_gridCount++] = nullptr;
  }
  s_grids[slot] = new CGrid(left, top, horizontal, vertical, cellWidth, cellHeight, cells);
  return slot;
}

CGrid* Grid_Get(int32_t id) { return id >= 0 && id < s_gridCount ? s_grids[id] : nullptr; }

int32_t Grid_Count() { return s_gridCount; }

void Grid_Destroy(int32_t id) {
  CGrid* grid = Grid_Get(id);
  if (grid == nullptr) return;
  delete grid;
  // The null marks the slot as free for Grid_Create, makes Grid_Get report the id as gone and
  // keeps Grid_FreeAll from deleting the grid twice.
  s_grids[id] = nullptr;
}

void Grid_ClearAll(int32_t id) {
  if (CGrid* grid = Grid_Get(id)) grid->ClearAll();
}

void Grid_ClearCell(int32_t id, int32_t i, int32_t j) {
  if (CGrid* grid = Grid_Get(id)) grid->ClearCell(i, j);
}

void Grid_AddCell(int32_t id, int32_t i, int32_t j) {
  if (CGrid* grid = Grid_Get(id)) grid->AddCell(i, j);
}

int32_t Grid_GetCell(int32_t id, int32_t i, int32_t j) {
  const CGrid* grid = Grid_Get(id);
  return grid != nullptr ? grid->GetCell(i, j) : -1;
}

void Grid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* grid = Grid_Get(id)) grid->ClearRectangle(x1, y1, x2, y2);
}

void Grid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* grid = Grid_Get(id)) grid->AddRectangle(x1, y1, x2, y2);
}

void Grid_AddInstance(int32_t id, CInstance* instance, bool precise) {
  if (CGrid* grid = Grid_Get(id)) grid->AddInstance(instance, precise);
}

bool Grid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal) {
  CGrid* grid = Grid_Get(id);
  return grid != nullptr && grid->FindPath(path, xs, ys, xg, yg, allowDiagonal);
}

void Grid_Draw(int32_t id) {
  if (const CGrid* grid = Grid_Get(id)) grid->Draw();
}

void Grid_ToDsGrid(int32_t gridId, int32_t dsGridId) {
  const CGrid* grid = Grid_Get(gridId);
  CDS_Grid* target = DsGrid_Get(dsGridId);
  if (grid == nullptr || target == nullptr) {
    ReportError("Invalid source or destination grid");
    return;
  }
  // Equal sizes are required because the loops below take their bounds from the motion grid and
  // use them as indices into the ds_grid.
  if (CDS_Grid_Width(target) != grid->m_horizontal || CDS_Grid_Height(target) != grid->m_vertical) {
    ReportError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    return;
  }
  for (int32_t j = 0; j < grid->m_vertical; ++j) {
    for (int32_t i = 0; i < grid->m_horizontal; ++i) {
      SValue value{};
      value.real = static_cast<double>(grid->m_cells[i * grid->m_vertical + j]);
      value.kind = VALUE_REAL;
      CDS_Grid_SetCell(target, i, j, &value);
    }
  }
}

void Grid_FreeAll() {
  // Emptied slots hold null, which delete accepts.
  for (int32_t n = 0; n < s_gridCount; ++n) delete s_grids[n];
  VD_FREE(s_grids);
  s_grids = nullptr;
  s_gridCount = s_gridCapacity = 0;
  VD_FREE(s_queue);
  s_queue = nullptr;
  // The capacity must drop to 0 together with the storage, so that the next push sees a full queue
  // and allocates again.
  s_queueCapacity = 0;
  GridQueue_Clear();
}
