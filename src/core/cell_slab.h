// Cells of one size for objects that are walked often, laid out densely in
// the order they are made. A new cell is always the lowest free cell of the
// oldest page that has one: cells taken one after another with no frees
// between them follow one another in rising address order within a page
// (one cell apart where nothing was freed before), so that a walk over the
// objects in the order they were made reads memory at a rising, mostly
// constant stride; and cells freed as a block (every instance of a room)
// are taken again in the order they were first taken. Every cell starts on
// a cache line. Pages of 256 cells come from the C heap and are kept for
// reuse until the slab itself is destroyed.
//
// Main thread only; nothing here takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CCellSlab {
 public:
  static constexpr std::size_t kLine = 64;
  static constexpr int32_t kCellsPerPage = 256;

  // cellSize is rounded up to a whole number of cache lines.
  explicit CCellSlab(std::size_t cellSize);
  // Gives the pages back; every cell must have been freed (or be dead).
  ~CCellSlab();
  CCellSlab(const CCellSlab&) = delete;
  CCellSlab& operator=(const CCellSlab&) = delete;

  // A cell of CellSize() bytes, uninitialised; a new page when every cell
  // is in use (std::bad_alloc when the C heap has none).
  void* Alloc();
  // Gives a cell of this slab back; null is ignored.
  void Free(void* cell);

  std::size_t CellSize() const { return m_cellSize; }
  int32_t CellsInUse() const { return m_inUse; }
  int32_t PageCount() const { return static_cast<int32_t>(m_pages.size()); }

 private:
  // The head of a page, on the page's first line; the cells follow.
  static constexpr int32_t kWords = kCellsPerPage / 64;
  struct Page {
    uint64_t free[kWords];  // bit n % 64 of word n / 64: cell n is free
    int32_t freeCount;
  };
  unsigned char* Cells(Page* page) const { return reinterpret_cast<unsigned char*>(page) + kLine; }
  // The position in m_pages of the page holding the cell.
  std::size_t PageOf(const void* cell) const;
  void AddPage();

  const std::size_t m_cellSize;
  std::vector<Page*> m_pages;  // oldest first
  // Every page with its position in m_pages, in rising address order.
  std::vector<std::pair<const Page*, std::size_t>> m_byAddress;
  std::size_t m_lowest = 0;  // no page before this position has a free cell
  int32_t m_inUse = 0;
};
