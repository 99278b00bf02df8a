#include "core/cell_slab.h"

#include <algorithm>
#include <functional>
#include <new>

CCellSlab::CCellSlab(std::size_t cellSize) : m_cellSize((std::max<std::size_t>(cellSize, 1) + kLine - 1) / kLine * kLine) {}

CCellSlab::~CCellSlab() {
  for (Page* page : m_pages) ::operator delete(page, std::align_val_t{kLine});
}

void CCellSlab::AddPage() {
  auto* page = static_cast<Page*>(::operator new(kLine + m_cellSize * kCellsPerPage, std::align_val_t{kLine}));
  for (uint64_t& word : page->free) word = ~uint64_t{0};
  page->freeCount = kCellsPerPage;
  const auto at = std::upper_bound(m_pages.begin(), m_pages.end(), page, std::less<Page*>());
  m_lowest = static_cast<std::size_t>(at - m_pages.begin());
  m_pages.insert(at, page);
}

std::size_t CCellSlab::PageOf(const void* cell) const {
  // The last page that starts below the cell.
  const auto after = std::upper_bound(m_pages.begin(), m_pages.end(), cell, [](const void* c, const Page* page) {
    return std::less<const void*>()(c, page);
  });
  return static_cast<std::size_t>(after - m_pages.begin()) - 1;
}

void* CCellSlab::Alloc() {
  while (m_lowest < m_pages.size() && m_pages[m_lowest]->freeCount == 0) ++m_lowest;
  if (m_lowest == m_pages.size()) AddPage();
  Page* page = m_pages[m_lowest];
  int32_t word = 0;
  while (page->free[word] == 0) ++word;
  const int32_t n = word * 64 + __builtin_ctzll(page->free[word]);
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
  m_lowest = std::min(m_lowest, at);
  --m_inUse;
}
