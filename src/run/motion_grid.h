// Motion planning grids: a rectangle of the room cut into equal cells, each
// free (0) or forbidden (-1), with a breadth-first path search between two
// points through free cells. Grids live in a table indexed by id (a new
// grid takes the first empty slot); rooms and restarts do not free them.
//
// One queue of cell indices serves every search and keeps its storage
// between searches; the search writes its distances into the grid's own
// cells and sets them back to 0 before it returns.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

class CGrid {
 public:
  // All cells free; the caller has checked the sizes and made the cells.
  CGrid(int32_t left, int32_t top, int32_t horizontal, int32_t vertical, int32_t cellWidth, int32_t cellHeight,
        int32_t* cells);
  virtual ~CGrid();
  CGrid(const CGrid&) = delete;
  CGrid& operator=(const CGrid&) = delete;

  void ClearAll();
  // Cell (i, j) free / forbidden; nothing outside the grid.
  void ClearCell(int32_t i, int32_t j);
  void AddCell(int32_t i, int32_t j);
  // The cell's value; -1 outside the grid.
  int32_t GetCell(int32_t i, int32_t j) const;
  // The cells a room rectangle (corners in any order) covers.
  void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Forbids the cells the instance's box covers; with precise only those
  // its mask meets.
  void AddInstance(CInstance* instance, bool precise);
  // A route from (xs, ys) to (xg, yg) written into the path (straight,
  // open, speed 100); false, the path untouched, when the start or goal is
  // outside the grid or forbidden, or no route exists.
  bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
  // Every cell as a filled rectangle: red when forbidden, dark green when
  // free.
  void Draw() const;

  int32_t m_left;
  int32_t m_top;
  int32_t m_cellWidth;
  int32_t m_cellHeight;
  int32_t m_horizontal;
  int32_t m_vertical;
  int32_t* m_cells;  // cell (i, j) at i * m_vertical + j
  int32_t m_cellCount;

 private:
  // The columns and rows a room rectangle covers, clipped to the grid;
  // false when none.
  struct SCellRange {
    int64_t firstColumn, lastColumn, firstRow, lastRow;
  };
  bool CellRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SCellRange* range) const;
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  bool Inside(int32_t i, int32_t j) const { return i >= 0 && i < m_horizontal && j >= 0 && j < m_vertical; }
  int32_t& Cell(int32_t i, int32_t j) { return m_cells[i * m_vertical + j]; }
  void ResetDistances();
};

// A new grid with every cell free; its id, or -1 for cell sizes below 1,
// cell counts that are not positive or whose cells cannot be held, or cells
// that cannot be allocated (no slot is taken then).
int32_t Grid_Create(int32_t left, int32_t top, int32_t horizontal, int32_t vertical, int32_t cellWidth,
                    int32_t cellHeight);
// The grid of an id, or null.
CGrid* Grid_Get(int32_t id);
// The table's length (empty slots included).
int32_t Grid_Count();

// An id that names no grid makes each of these do nothing (Grid_GetCell
// gives -1, Grid_Path false).
void Grid_Destroy(int32_t id);
void Grid_ClearAll(int32_t id);
void Grid_ClearCell(int32_t id, int32_t i, int32_t j);
void Grid_AddCell(int32_t id, int32_t i, int32_t j);
int32_t Grid_GetCell(int32_t id, int32_t i, int32_t j);
void Grid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Grid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Forbids the cells of one instance (mp_grid_add_instances calls it for
// each live instance of its target).
void Grid_AddInstance(int32_t id, CInstance* instance, bool precise);
bool Grid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
void Grid_Draw(int32_t id);
// Copies the cells (as numbers 0 or -1) into the ds_grid; a non-fatal
// error and nothing copied for an invalid id or a ds_grid of another size.
void Grid_ToDsGrid(int32_t gridId, int32_t dsGridId);
// Destroys every grid and frees the table and the search queue.
void Grid_FreeAll();

// The shared search queue (exposed for its tests): push grows it first when
// full (4096, then doubling, entries kept in order); pop gives -1 when empty.
void GridQueue_Push(int32_t value);
int32_t GridQueue_Pop();
void GridQueue_Grow();
void GridQueue_Clear();
int32_t GridQueue_Capacity();
