/*
 * Hands out fixed-size cells from pages of 256, with a bitmap of free cells at each page's head.
 * Alloc searches the pages by age from m_lowest, adding one when all are full. Free finds a cell's
 * page by address, so a second, address-ordered index is kept beside the age-ordered m_pages.
 */
#include "core/cell_slab.h"

#include <algorithm>
#include <functional>
#include <new>

// Sizes 0 and 1 give 64 bytes, 65 gives 128.
CCellSlab::CCellSlab(std::size_t cellSize) : m_cellSize((std::max<std::size_t>(cellSize, 1) + kLine - 1) / kLine * kLine) {}

CCellSlab::~CCellSlab() {
  for (Page* page : m_pages) ::operator delete(page, std::align_val_t{kLine});
}

void CCellSlab::AddPage() {
  auto* page = static_cast<Page*>(::operator new(kLine + m_cellSize * kCellsPerPage, std::align_val_t{kLine}));
  for (uint64_t& word : page->free) word = ~uint64_t{0};
  page->freeCount = kCellsPerPage;
  const std::pair<const Page*, std::size_t> entry{page, m_pages.size()};
  m_byAddress.insert(std::upper_bound(m_byAddress.begin(), m_byAddress.end(), entry,
                                      [](const auto& a, const auto& b) { return std::less<const Page*>()(a.first, b.first); }),
                     entry);
  m_lowest = m_pages.size();
  m_pages.push_back(page);
}

std::size_t CCellSlab::PageOf(const void* cell) const {
  // The last page that starts below the cell.
  const auto after = std::upper_bound(m_byAddress.begin(), m_byAddress.end(), cell, [](const void* c, const auto& entry) {
    return std::less<const void*>()(c, entry.first);
  });
  return (after - 1)->second;
}

void* CCellSlab::Alloc() {
  while (m_lowest < m_pages.size() && m_pages[m_lowest]->freeCount == 0) ++m_lowest;
  if (m_lowest == m_pages.size()) AddPage();
  Page* page = m_pages[m_lowest];
  int32_t word = 0;
  while (page->free[word] == 0) ++word;
  const int32_t n = word * 64 + __builtin_ctzll(page->free[word]);
  // Clears the lowest set bit, the one just found: 0b1100 gives cell 2 and leaves 0b1000.
  page->free[word] &= page->free[word] - 1;
  --page->freeCount;
  ++m_inUse;
  return Cells(page) + m_cellSize * static_cast<std::size_t>(n);
}

void CCellSlab::Free(void* cell) {
  if (cell == nullptr) return;
  const std::size_t at = PageOf(cell);
  Page* page = m_pages[at];
  const auto n = static_cast<std::size_t>(static_cast<unsigned char*>(cell) - Cells(page)) / m_cellSize;
  page->free[n / 64] |= uint64_t{1} << (n % 64);
  ++page->freeCount;
  // Moves the search start back; otherwise Alloc would pass over the older page's freed cell.
  m_lowest = std::min(m_lowest, at);
  --m_inUse;
}
