/*
 * Checks an allocator that hands out cells of one size from pages, each cell starting on a cache
 * line. Freed cells are taken again lowest first, whatever order they were freed in, so a block
 * given back and taken again has the same layout. Take collects cells in the order they are handed
 * out, and Address turns pointers into integers for remainders and distances.
 */
#include "core/cell_slab.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace cell_slab_test {

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

std::vector<void*> Take(CCellSlab* slab, int count) {
  std::vector<void*> cells;
  for (int i = 0; i < count; ++i) cells.push_back(slab->Alloc());
  return cells;
}

TEST(CellSlab, CellsTakenInTurnLieOneCellApartOnCacheLines) {
  CCellSlab slab(608);
  // 608 bytes are nine and a half lines of 64, so the cell takes ten.
  EXPECT_EQ(slab.CellSize(), 640u) << "rounded up to whole lines";
  EXPECT_EQ(CCellSlab(64).CellSize(), 64u);
  EXPECT_EQ(CCellSlab(1).CellSize(), 64u);
  const std::vector<void*> cells = Take(&slab, 5);
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(Address(cells[i]) % CCellSlab::kLine, 0u) << i;
    if (i > 0) EXPECT_EQ(Address(cells[i]) - Address(cells[i - 1]), 640u) << i;
  }
  EXPECT_EQ(slab.CellsInUse(), 5);
  for (void* cell : cells) slab.Free(cell);
  EXPECT_EQ(slab.CellsInUse(), 0);
}

TEST(CellSlab, TheLowestFreeCellIsTakenFirst) {
  CCellSlab slab(100);
  const std::vector<void*> cells = Take(&slab, 6);
  slab.Free(cells[4]);
  slab.Free(cells[1]);
  slab.Free(nullptr);  // ignored
  EXPECT_EQ(slab.CellsInUse(), 4);
  EXPECT_EQ(slab.Alloc(), cells[1]) << "freed last, but lower";
  EXPECT_EQ(slab.Alloc(), cells[4]);
  EXPECT_EQ(Address(slab.Alloc()), Address(cells[5]) + slab.CellSize()) << "then the unused cells";
  // Four cells were left after the two frees, and three have been taken since.
  EXPECT_EQ(slab.CellsInUse(), 7);
  for (void* cell : cells) slab.Free(cell);
}

// A room's worth of cells over several pages (which the C heap may give at
// falling addresses), freed as a block in any order, comes back in the
// order first taken; every cell holds its full size without reaching a
// neighbour.
TEST(CellSlab, CellsFreedAsABlockComeBackInTheSameOrder) {
  CCellSlab slab(200);
  // Two full pages and three cells more, so a third page is needed.
  const int count = 2 * CCellSlab::kCellsPerPage + 3;
  const std::vector<void*> first = Take(&slab, count);
  EXPECT_EQ(slab.PageCount(), 3);
  // All cells are filled before the first is checked, so a write reaching into a neighbour shows.
  // Adjacent cells get different bytes, as the pattern repeats only after 256.
  for (int i = 0; i < count; ++i) std::memset(first[i], i & 0xff, slab.CellSize());
  for (int i = 0; i < count; ++i) {
    const auto* bytes = static_cast<const unsigned char*>(first[i]);
    for (size_t b = 0; b < slab.CellSize(); ++b) ASSERT_EQ(bytes[b], i & 0xff) << "cell " << i << " byte " << b;
  }
  // Every second cell from the end, then the ones between, so that the order of freeing is neither
  // the order of taking nor its plain reverse.
  for (int i = count - 1; i >= 0; i -= 2) slab.Free(first[i]);
  for (int i = count - 2; i >= 0; i -= 2) slab.Free(first[i]);
  EXPECT_EQ(slab.CellsInUse(), 0);
  EXPECT_EQ(Take(&slab, count), first);
  EXPECT_EQ(slab.PageCount(), 3) << "the pages are kept and reused";
  for (void* cell : first) slab.Free(cell);
}

}  // namespace cell_slab_test
