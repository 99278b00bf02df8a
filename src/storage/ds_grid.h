// CDS_Grid: a width x height table of values, row-major (cell (x, y) is
// element width * y + x), with arithmetic, searches and statistics over
// rectangles and disks, region copies between grids, sorting by a column and
// shuffling. New cells are the number 0.
//
// Regions take two corners in any order and are clipped to the grid; disks
// take a centre and a radius (doubles) and keep the cells of the clipped
// bounding box within the radius. Both walk columns in increasing x and,
// within a column, rows in increasing y; "the first cell" means the first in
// that order. Comparisons use Value_Compare at the data-structure tolerance.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/value.h"

enum : int32_t {
  DS_GRID_SET = 1,
  DS_GRID_ADD = 2,
  DS_GRID_MULTIPLY = 3,
};

// The longest text an addition of two string cells makes.
constexpr int32_t DS_GRID_TEXT_MAX = 1023;

class CDS_Grid {
 public:
  // A size that is negative or has more than DS_MAX_SLOTS cells.
  static bool SizeRefused(int32_t width, int32_t height);
  // A new grid of zeros, or null for a refused size.
  static CDS_Grid* Create(int32_t width, int32_t height);

  CDS_Grid() = default;
  ~CDS_Grid() { Destroy(); }
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // Releases every cell; a size with 0 cells has no storage, any other
  // width x height zeros. False, the grid unchanged, for a refused size.
  bool SetSize(int32_t width, int32_t height);
  void Destroy() { SetSize(0, 0); }
  // Keeps the cells inside both sizes; new cells are 0. False, unchanged,
  // for a refused size.
  bool Resize(int32_t width, int32_t height);
  // Every cell becomes a copy of the value.
  void Clear(const SValue* value);
  bool CopyFrom(const CDS_Grid* source);
  // No bounds test.
  void SetCell(int32_t x, int32_t y, const SValue* value);
  SValue* Cell(int32_t x, int32_t y) { return &m_cells[static_cast<int64_t>(m_width) * y + x]; }
  bool Contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
  // width x height x 8 exchanges of two cells drawn from the runtime's
  // generator (x1, x2, y1, y2 in that order).
  void Shuffle();
  // Reorders whole rows by the cells of one column, ascending for direction
  // 1 and descending for -1; a column outside the grid changes nothing.
  void Sort(int32_t column, int32_t direction);
  void MarkValues(uint32_t* bits, int32_t capacity) const;
  // The text form (storage/ds_text.h): a new MemoryManager text the caller
  // frees, or null when the structure is too large for a text.
  char* Write() const;
  // Replaces the contents with the text's, read under the legacy rules when
  // asked; false, nothing changed, for a text that is not of this kind or is
  // damaged.
  bool Read(const char* text, bool legacy);

  // One mode on one cell: set copies the value; add joins two strings (cut
  // at DS_GRID_TEXT_MAX bytes), takes the value when exactly one side is a
  // string, else adds the numbers; multiply does nothing with a string, else
  // multiplies. Numbers are read as argument readers read them.
  static void ApplyOp(int32_t mode, SValue* cell, const SValue* value);
  // Inside the grid: the mode on cell (x, y); outside: the bounds line on the
  // debug console ("Grid <index>, index out of bounds writing ...").
  void CellOp(int32_t gridIndex, int32_t mode, int32_t x, int32_t y, const SValue* value);
  // The bounds line for a cell outside the grid: "Grid <index>, index out of
  // bounds <reading|writing> [x,y] - size is [width,height]".
  void ReportOutOfBounds(const char* access, int32_t gridIndex, int32_t x, int32_t y) const;
  void RegionOp(int32_t mode, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value);
  void DiskOp(int32_t mode, double xm, double ym, double r, const SValue* value);
  // The mode on this grid's cells with the source's region as values, its
  // first corner placed at (x, y); only pairs inside both grids. Safe when
  // the source is this grid and the regions overlap.
  void GridRegionOp(int32_t mode, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x,
                    int32_t y);

  // Statistics and searches; each writes its result into out. Sum reads
  // every cell as a number; the means and the disk sum count only cells
  // whose kind word is exactly 0. Max and min copy the first greatest /
  // least cell and leave out alone when no cell is visited.
  void GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SValue* out);
  void GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SValue* out);
  void GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SValue* out);
  void GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SValue* out);
  void GetDiskSum(double xm, double ym, double r, SValue* out);
  void GetDiskMean(double xm, double ym, double r, SValue* out);
  void GetDiskMax(double xm, double ym, double r, SValue* out);
  void GetDiskMin(double xm, double ym, double r, SValue* out);
  // 1 / 0, and the x or y of the first cell that compares equal, or -1.
  void ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value, SValue* out);
  void ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value, SValue* out);
  void ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value, SValue* out);
  void ValueDiskExists(double xm, double ym, double r, const SValue* value, SValue* out);
  void ValueDiskX(double xm, double ym, double r, const SValue* value, SValue* out);
  void ValueDiskY(double xm, double ym, double r, const SValue* value, SValue* out);

  SValue* m_cells = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
};
