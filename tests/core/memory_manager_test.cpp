/*
 * Checks which requests are served from fixed-size pool cells and which from heap blocks with a
 * header, then how blocks grow, are refused, counted and passed between threads. The seven pools
 * and the heap total are shared by the whole process, so tests read the counters first and compare
 * differences instead of absolute values. Cells also travel through per-thread caches, which go
 * back to the pools when a thread ends; checks of a pool's free list therefore come after the join
 * and hold the manager's lock. Private pools are driven directly, and checks that end the process
 * run in a child.
 */
#include "core/memory_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_capacity_note.h"
#include "platform/os.h"
#include "support/console_capture.h"

namespace {

using RunnerLogCapture = test_support::ConsoleCapture;

// The position in this table is the pool index. The step from 256 to 16384 leaves a gap whose
// sizes go to the heap.
constexpr uint32_t kCellSizes[7] = {8, 16, 32, 64, 128, 256, 16384};

// Calls Init before each test, so it runs repeatedly when several tests share a process. A test
// that needs the state before Init must not use this fixture.
class MemoryManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { MemoryManager::Init(); }
};

// ----------------------------------------------------------------- pool choice

TEST_F(MemoryManagerTest, ServesSizesFromTheMatchingPoolOrTheHeap) {
  struct Case {
    uint32_t size;
    int pool;  // -1: heap block
  };
  // The sizes sit on both sides of each cell limit. The last pool takes exactly 16384 bytes: 16383
  // would fit in its cell but still goes to the heap.
  const Case cases[] = {{1, 0},   {5, 0},   {8, 0},    {9, 1},     {16, 1},    {17, 2},   {32, 2},
                        {33, 3},  {64, 3},  {65, 4},   {128, 4},   {129, 5},   {256, 5},  {257, -1},
                        {4096, -1}, {16383, -1}, {16384, 6}, {16385, -1}, {100000, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    int32_t inUse[7];
    for (int i = 0; i < 7; ++i) inUse[i] = MemoryManager_GetPool(i)->m_inUse;
    uint64_t total = MemoryManager::GetTotal();

    void* p = MemoryManager::Alloc(c.size, __FILE__, __LINE__, false);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(MemoryManager_GetPool(i)->m_inUse, inUse[i] + (i == c.pool ? 1 : 0));
    if (c.pool >= 0) {
      // IsAllocated answers for heap blocks only, so a live pool cell gives false. The tests use
      // this to tell the two kinds apart.
      EXPECT_FALSE(MemoryManager::IsAllocated(p));
      // A cell is aligned to its own size, for example a 256-byte cell to 256 bytes.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kCellSizes[c.pool], 0u);
      EXPECT_EQ(MemoryManager::GetTotal(), total);
    } else {
      EXPECT_TRUE(MemoryManager::IsAllocated(p));
      // Four 32-bit words, 16 bytes, lie directly before the pointer handed out: the requested
      // size, two fixed marks and a zero.
      const auto* header = static_cast<const uint32_t*>(p) - 4;
      EXPECT_EQ(header[0], c.size);
      EXPECT_EQ(header[1], 0xDEADC0DEu);
      EXPECT_EQ(header[2], 0xBAADB00Bu);
      EXPECT_EQ(header[3], 0u);
      // The total grows by the requested size, without the 16 header bytes, and pool cells do not
      // enter it.
      EXPECT_EQ(MemoryManager::GetTotal(), total + c.size);
    }
    std::memset(p, 0x5A, c.size);  // the whole request is usable
    MemoryManager::Free(p);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(MemoryManager_GetPool(i)->m_inUse, inUse[i]);
    EXPECT_EQ(MemoryManager::GetTotal(), total);
  }
}

TEST_F(MemoryManagerTest, ZeroAndOverflowingSizesGiveNull) {
  uint64_t total = MemoryManager::GetTotal();
  // With the 16 header bytes, 0xFFFFFFF0 wraps to 0 in 32 bits. 0xFFFFFFEF gives 0xFFFFFFFF, which
  // still fits, but is refused as well.
  for (uint32_t size : {0u, 0xFFFFFFEFu, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(MemoryManager::Alloc(size, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::Alloc(size, __FILE__, __LINE__, true), nullptr);
  }
  EXPECT_EQ(MemoryManager::GetTotal(), total);

  // Growing a block to an overflowing size fails and keeps the block.
  auto* p = static_cast<char*>(VD_MALLOC(1000));
  std::memset(p, 7, 1000);
  EXPECT_EQ(MemoryManager::Realloc(p, 0xFFFFFFF0u, __FILE__, __LINE__), nullptr);
  EXPECT_TRUE(MemoryManager::IsAllocated(p));
  EXPECT_EQ(p[999], 7);
  MemoryManager::Free(p);
}

// ------------------------------------------------------------------- pool pages

// Takes every free cell of a pool, so that the next request adds a page.
std::vector<void*> DrainPool(int index) {
  // The cells stay in use and belong to the caller, who has to free them for the pool's counts to
  // return to their old values.
  std::vector<void*> taken;
  while (MemoryManager_GetPool(index)->m_free > 0) taken.push_back(VD_MALLOC(kCellSizes[index]));
  return taken;
}

TEST_F(MemoryManagerTest, NewPageHandsOutHighestCellFirstAndIsFilled) {
  // The smallest and the largest cell cover both page sizes, and both extremes of the gap before
  // the first cell.
  for (int index : {0, 6}) {
    const uint32_t cellSize = kCellSizes[index];
    SCOPED_TRACE(cellSize);
    CBucketBase* pool = MemoryManager_GetPool(index);
    std::vector<void*> taken = DrainPool(index);

    auto* a = static_cast<unsigned char*>(VD_MALLOC(cellSize));
    auto* b = static_cast<unsigned char*>(VD_MALLOC(cellSize));
    CBucketBase::Page* page = pool->m_pages;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->owner, pool);
    const auto base = reinterpret_cast<uintptr_t>(page);
    // The first cell is the last multiple of the cell size not above base + 8 + cellSize. With
    // base 65536, cells of 8 start at 65552, right after the two header words, and cells of 16384
    // start at 81920.
    const uintptr_t first = (base + 8 + cellSize) / cellSize * cellSize;
    const uint32_t cells = pool->m_cellsPerPage;
    // 131072 / 8 - 1 = 16383 cells for the smallest pool and 262144 / 16384 - 1 = 15 for the
    // largest.
    EXPECT_EQ(cells, (cellSize == 8 ? 131072u : 262144u) / cellSize - 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a), first + (cells - 1) * cellSize);
    EXPECT_EQ(b, a - cellSize);
    EXPECT_EQ(pool->m_free, int32_t(cells) - 2);

    // Untouched bytes: between the header words and the first cell, after a
    // free cell's link word, and after the last cell.
    const size_t allocation = size_t(cells + 1) * cellSize + cellSize + 8;
    // For 8-byte cells this range is empty, because the first cell follows the header at once; the
    // 16384 pool is the one that tests it.
    for (uintptr_t q = base + 16; q < first; ++q) ASSERT_EQ(*reinterpret_cast<unsigned char*>(q), 0x78);
    // The cell below b is the next free one. Its first 8 bytes hold the link to the following free
    // cell, so the filler is checked from byte 8 on.
    for (uint32_t i = 8; i < cellSize; ++i) ASSERT_EQ(b[-int(cellSize) + int(i)], 0x78);
    for (uintptr_t q = first + cells * cellSize; q < base + allocation; ++q) {
      ASSERT_EQ(*reinterpret_cast<unsigned char*>(q), 0x78);
    }

    MemoryManager::Free(a);
    MemoryManager::Free(b);
    for (void* p : taken) MemoryManager::Free(p);
  }
}

TEST_F(MemoryManagerTest, FreedCellIsReusedFirstAndClearZeroesTheWholeCell) {
  CBucketBase* pool = MemoryManager_GetPool(4);
  auto* p = static_cast<unsigned char*>(VD_MALLOC(128));
  // A non-zero pattern over the whole cell, so that bytes left uncleared later would show.
  std::memset(p, 0xAB, 128);
  int32_t inUse = pool->m_inUse;
  int32_t freeCells = pool->m_free;
  MemoryManager::Free(p);
  EXPECT_EQ(pool->m_inUse, inUse - 1);
  EXPECT_EQ(pool->m_free, freeCells + 1);

  auto* q = static_cast<unsigned char*>(VD_CALLOC(70));
  // 70 bytes fall in the same pool as 128 (65 to 128), and the cell freed last is handed out
  // first, so the address must repeat.
  ASSERT_EQ(q, p);
  // The loop runs past the 70 requested bytes: clearing covers all 128 of the cell.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(q[i], 0) << i;
  MemoryManager::Free(q);

  auto* h = static_cast<unsigned char*>(VD_CALLOC(3000));
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(h[i], 0) << i;
  MemoryManager::Free(h);
}

// -------------------------------------------------------------------- realloc

TEST_F(MemoryManagerTest, ReallocNeverShrinks) {
  struct Case {
    uint32_t size, newSize;
  };
  // Growth within a cell also keeps the block: 5 bytes occupy a cell of 8, so 5 to 8 needs no
  // move. A new size of 0 keeps the block as well and does not free it.
  const Case cases[] = {{5, 8}, {5, 1}, {5, 0}, {100, 128}, {16384, 300}, {1000, 1000}, {1000, 10}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " -> " << c.newSize);
    void* p = VD_MALLOC(c.size);
    EXPECT_EQ(MemoryManager::Realloc(p, c.newSize, __FILE__, __LINE__), p);
    void* alias = p;
    // This form takes the address of the caller's pointer, so both the result and the stored
    // pointer are checked.
    EXPECT_EQ(MemoryManager::ReallocInPlace(&alias, c.newSize, __FILE__, __LINE__), p);
    EXPECT_EQ(alias, p);
    MemoryManager::Free(p);
  }
}

TEST_F(MemoryManagerTest, ReallocGrowsKeepingContentsAndZeroingTheRest) {
  struct Case {
    uint32_t size, newSize, kept;  // kept: bytes copied (cell or block size)
    bool onHeap;                   // the new block is a heap block
  };
  // The rows cover pool to heap, pool to pool, heap to heap and heap to pool. From a pool the
  // whole cell is copied, so growing from 100 keeps 128 bytes.
  const Case cases[] = {{100, 300, 128, true}, {5, 200, 8, false}, {1000, 5000, 1000, true}, {300, 16384, 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " -> " << c.newSize);
    auto* p = static_cast<unsigned char*>(VD_MALLOC(c.size));
    // Fills up to kept, which for a pool cell reaches beyond the requested size. The values repeat
    // only after 256 bytes, so content shifted by a few bytes would be noticed.
    for (uint32_t i = 0; i < c.kept; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
    uint64_t total = MemoryManager::GetTotal();
    bool wasHeap = MemoryManager::IsAllocated(p);

    auto* q = static_cast<unsigned char*>(MemoryManager::Realloc(p, c.newSize, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(MemoryManager::IsAllocated(q), c.onHeap);
    // A heap block's capacity is exactly the size asked for, a pool cell's is the cell size: 200
    // bytes report 256.
    EXPECT_EQ(MemoryManager::BlockCapacity(q), c.onHeap ? c.newSize : (c.newSize == 16384 ? 16384u : 256u));
    // A heap block growing into a heap block may stay where it is.
    if (q != p) EXPECT_FALSE(MemoryManager::IsAllocated(p));
    else EXPECT_TRUE(wasHeap && c.onHeap);
    for (uint32_t i = 0; i < c.kept; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << i;
    for (uint32_t i = c.kept; i < c.newSize; ++i) ASSERT_EQ(q[i], 0) << i;
    // Only heap blocks move the total: 1000 to 5000 adds 4000, 100 to 300 adds 300 because the old
    // cell never counted, and 300 to 16384 takes 300 away.
    EXPECT_EQ(MemoryManager::GetTotal(), total - (wasHeap ? c.size : 0) + (c.onHeap ? c.newSize : 0));
    MemoryManager::Free(q);
  }
}

// Grow moves and sizes blocks as Realloc does, without the clearing.
TEST_F(MemoryManagerTest, GrowKeepsContentsAndCountsAsRealloc) {
  struct Case {
    uint32_t size, newSize, kept;
    bool onHeap;
  };
  // The last row asks for less than the block has. It must stay at 1000 bytes, just as with
  // Realloc.
  const Case cases[] = {{100, 300, 128, true}, {5, 200, 8, false}, {1000, 5000, 1000, true}, {1000, 10, 1000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " -> " << c.newSize);
    auto* p = static_cast<unsigned char*>(VD_MALLOC(c.size));
    for (uint32_t i = 0; i < c.kept; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
    const uint64_t total = MemoryManager::GetTotal();
    const bool wasHeap = MemoryManager::IsAllocated(p);
    auto* q = static_cast<unsigned char*>(MemoryManager::Grow(p, c.newSize, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    // For 1000 to 10 this is max(10, 1000) = 1000, so the expected growth of the total is 0.
    const uint32_t capacity = std::max(c.newSize, c.kept);
    EXPECT_EQ(MemoryManager::IsAllocated(q), c.onHeap);
    EXPECT_EQ(MemoryManager::BlockCapacity(q), c.onHeap ? capacity : 256u);
    for (uint32_t i = 0; i < c.kept; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << i;
    const uint32_t grownBy = c.onHeap && wasHeap ? capacity - c.size : 0;
    EXPECT_EQ(MemoryManager::GetTotal(), total + grownBy + (c.onHeap && !wasHeap ? capacity : 0) -
                                             (wasHeap && !c.onHeap ? c.size : 0));
    MemoryManager::Free(q);
  }
  EXPECT_EQ(MemoryManager::Grow(nullptr, 0, __FILE__, __LINE__), nullptr);
}

// A capacity asked again is answered from the last answer while it holds:
// it follows a heap block through growth, and a block freed and made again
// (perhaps at the same address, with another size) has its own. The note
// read inline gives the same answers.
TEST_F(MemoryManagerTest, CapacityAskedAgainFollowsTheBlock) {
  const auto capacity = [](const void* p) {
    // The note is read before BlockCapacity is called. The other way round, that call could
    // refresh the note and hide a stale answer.
    const uint32_t noted = MemoryManager_BlockCapacityNoted(p);
    EXPECT_EQ(noted, MemoryManager::BlockCapacity(p));
    return noted;
  };
  void* p = VD_MALLOC(20000);
  EXPECT_EQ(capacity(p), 20000u);
  EXPECT_EQ(capacity(p), 20000u);
  p = MemoryManager::Grow(p, 30000, __FILE__, __LINE__);
  EXPECT_EQ(capacity(p), 30000u);
  p = MemoryManager::Realloc(p, 40000, __FILE__, __LINE__);
  EXPECT_EQ(capacity(p), 40000u);
  MemoryManager::Free(p);
  // 40000 repeats the size just freed, 17000 and 50000 differ from it in both directions, and 100
  // moves to a pool cell of 128. A note kept for a freed block would show up as a wrong size if
  // its address came back.
  for (uint32_t size : {40000u, 17000u, 50000u, 100u}) {
    SCOPED_TRACE(size);
    void* q = VD_MALLOC(size);
    EXPECT_EQ(capacity(q), size == 100u ? 128u : size);
    MemoryManager::Free(q);
  }
  EXPECT_EQ(capacity(nullptr), 0u);
}

TEST_F(MemoryManagerTest, ReallocOfNullAllocatesZeroFilled) {
  EXPECT_EQ(MemoryManager::Realloc(nullptr, 0, __FILE__, __LINE__), nullptr);
  // One size from a pool and one from the heap, since both paths have to clear.
  for (uint32_t size : {40u, 2000u}) {
    auto* p = static_cast<unsigned char*>(MemoryManager::Realloc(nullptr, size, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0);
    MemoryManager::Free(p);
  }
}

// ------------------------------------------------------------ foreign pointers

TEST_F(MemoryManagerTest, ForeignPointersAreRefusedAndLeftAlone) {
  auto* fromC = static_cast<char*>(std::malloc(64));
  std::strcpy(fromC, "still here");
  int onStack = 42;
  auto* cell = static_cast<char*>(VD_MALLOC(64));
  auto* block = static_cast<char*>(VD_MALLOC(4000));
  void* freed = VD_MALLOC(2000);
  MemoryManager::Free(freed);
  alignas(64) static unsigned char s_otherMemory[256];

  // In order: memory of the C library, the stack, two addresses inside a live cell, one inside a
  // live heap block, a heap block already freed, and static memory. The addresses inside live
  // blocks matter most, as freeing by them would damage memory still in use.
  void* const foreign[] = {fromC, &onStack, cell + 8, cell + 1, block + 16, freed, s_otherMemory + 64};
  CBucketBase* pool = MemoryManager_GetPool(3);
  const int32_t inUse = pool->m_inUse;
  const uint64_t total = MemoryManager::GetTotal();
  for (void* p : foreign) {
    SCOPED_TRACE(p);
    // Created anew for each pointer, so that every round starts with empty text.
    RunnerLogCapture log;
    EXPECT_FALSE(MemoryManager::IsAllocated(p));
    EXPECT_EQ(MemoryManager::Realloc(p, 100000, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(log.text, "Why are we reallocing a block that we didn't alloc?!\n");
    // Drops the message of Realloc, leaving only what Free writes for the check below.
    log.text.clear();
    MemoryManager::Free(p);
#ifndef NDEBUG
    // Only builds with assertions report a refused Free; with NDEBUG the refusal is silent, though
    // the block is left alone in both.
    EXPECT_NE(log.text.find("MemoryManager::Free: refused"), std::string::npos) << log.text;
#else
    EXPECT_EQ(log.text, "");
#endif
  }
  // Pool 3 holds the 64-byte cell whose inner addresses were passed to Free, so a wrong release
  // would lower this count.
  EXPECT_EQ(pool->m_inUse, inUse);
  EXPECT_EQ(MemoryManager::GetTotal(), total);
  EXPECT_STREQ(fromC, "still here");
  EXPECT_TRUE(MemoryManager::IsAllocated(block));

  MemoryManager::Free(nullptr);  // nothing, and nothing logged
  std::free(fromC);
  MemoryManager::Free(cell);
  MemoryManager::Free(block);
}

// ------------------------------------------------------------- totals and text

TEST_F(MemoryManagerTest, PrintTotalCountsHeapBytesOnly) {
  RunnerLogCapture log;
  MemoryManager::PrintTotal();
  const std::string before = log.text;
  void* heap = VD_MALLOC(1000);
  void* cells[] = {VD_MALLOC(8), VD_MALLOC(200), VD_MALLOC(16384)};
  // The captured text accumulates, so it is cleared to keep the second report apart from the
  // first.
  log.text.clear();
  MemoryManager::PrintTotal();
  const std::string after = log.text;

  const uint64_t total = MemoryManager::GetTotal();
  char expected[128];
  // The number appears in decimal and as at least eight hex digits: 1000 prints as
  // 1000(0x000003e8).
  std::snprintf(expected, sizeof expected, "Total memory used = %d(0x%08lx) bytes\n", int(total),
                static_cast<unsigned long>(total));
  EXPECT_EQ(after, expected);
  // The first report was made before the 1000-byte block existed. The three pool cells allocated
  // along with it must leave no trace in the difference.
  std::snprintf(expected, sizeof expected, "Total memory used = %d(0x%08lx) bytes\n", int(total - 1000),
                static_cast<unsigned long>(total - 1000));
  EXPECT_EQ(before, expected);

  MemoryManager::Free(heap);
  for (void* p : cells) MemoryManager::Free(p);
  EXPECT_EQ(MemoryManager::GetTotal(), total - 1000);
}

TEST_F(MemoryManagerTest, DumpStackListsFramesCountingDownToZero) {
  char* text = MemoryManager::DumpStack();
  ASSERT_NE(text, nullptr);
  const std::string dump = text;
  // A line is a frame number, some text and an address in upper-case hex. It ends in a carriage
  // return and a newline; the newline is cut off before matching, the carriage return is not.
  const std::regex line(R"((\d+): .+ - 0x[0-9A-F]+\r)");
  std::vector<int> numbers;
  size_t at = 0;
  while (at < dump.size()) {
    size_t end = dump.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "last line not ended";
    std::smatch m;
    const std::string one = dump.substr(at, end - at);
    ASSERT_TRUE(std::regex_match(one, m, line)) << one;
    numbers.push_back(std::stoi(m[1]));
    at = end + 1;
  }
  ASSERT_GE(numbers.size(), 2u);
  // A dump of five frames is numbered 4, 3, 2, 1, 0.
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], int(numbers.size() - 1 - i));
  MemoryManager::Free(text);  // a block of the manager: released, not refused
}

// ------------------------------------------------------------------ threading

struct ThreadWork {
  uint32_t id;
  // Written only by the thread that owns the record and read by the test after the join, so it
  // needs no lock.
  bool ok = true;
};

// Each step picks one of 32 slots. An empty slot is filled, an occupied one is checked and then
// either grown or freed. The marks in a block reveal bytes that someone else has overwritten.
uint32_t AllocFreeLoop(void* argument) {
  auto* work = static_cast<ThreadWork*>(argument);
  static const uint32_t kSizes[] = {1, 8, 24, 100, 256, 300, 16384, 5000};
  constexpr int kLive = 32;
  unsigned char* live[kLive] = {};
  uint32_t sizes[kLive] = {};
  // The seed depends on the thread's id, so threads follow different sequences that are the same
  // in every run. Overflow simply wraps, as the type is unsigned.
  uint32_t state = work->id * 2654435761u + 1;
  for (int step = 0; step < 20000; ++step) {
    state = state * 1664525u + 1013904223u;
    // The top five bits give 0 to 31, exactly the range of live.
    int slot = int(state >> 27);
    if (live[slot] != nullptr) {
      const auto mark = static_cast<unsigned char>(work->id * 31 + slot);
      if (live[slot][0] != mark || live[slot][sizes[slot] - 1] != mark) work->ok = false;
      if ((state & 0x100) != 0) {
        // Adding 50 often changes the kind of block: 8 becomes 58 and moves to the 64-byte pool,
        // 300 becomes 350 and stays on the heap, 16384 becomes 16434 and leaves its pool for the
        // heap.
        uint32_t grown = sizes[slot] + 50;
        live[slot] = static_cast<unsigned char*>(MemoryManager::Realloc(live[slot], grown, __FILE__, __LINE__));
        if (live[slot] == nullptr) {
          work->ok = false;
          break;
        }
        if (live[slot][0] != mark) work->ok = false;
        // The last byte has moved with the new size, so it is marked again for the next check at
        // this slot.
        live[slot][grown - 1] = mark;
        sizes[slot] = grown;
        continue;
      }
      MemoryManager::Free(live[slot]);
      live[slot] = nullptr;
    } else {
      sizes[slot] = kSizes[(state >> 8) % 8];
      live[slot] = static_cast<unsigned char*>(VD_MALLOC(sizes[slot]));
      std::memset(live[slot], work->id * 31 + slot, sizes[slot]);
    }
  }
  // Slots that are empty at the end hold null, which Free ignores.
  for (unsigned char* p : live) MemoryManager::Free(p);
  return 0;
}

TEST_F(MemoryManagerTest, ThreadsAllocateAndFreeConcurrently) {
  int32_t inUse[7];
  for (int i = 0; i < 7; ++i) inUse[i] = MemoryManager_GetPool(i)->m_inUse;
  const uint64_t total = MemoryManager::GetTotal();

  constexpr int kThreads = 4;
  ThreadWork work[kThreads];
  os::ThreadHandle* threads[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    work[t].id = uint32_t(t + 1);
    threads[t] = os::ThreadStart(AllocFreeLoop, &work[t], nullptr);
    ASSERT_NE(threads[t], nullptr);
  }
  for (int t = 0; t < kThreads; ++t) {
    os::ThreadJoin(threads[t], nullptr);
    EXPECT_TRUE(work[t].ok) << "thread " << t + 1 << " saw another thread's bytes";
  }
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(MemoryManager_GetPool(i)->m_inUse, inUse[i]);
    MemoryManager_GetPool(i)->ValidateFreeList();
  }
  EXPECT_EQ(MemoryManager::GetTotal(), total);
}

// Runs f on a thread of its own and waits until that thread has ended (and
// so has given its cached cells back).
template <typename F>
void RunOnThread(F& f) {
  // The thread receives the address of f, not a copy. It stays valid because this function does
  // not return before the join.
  os::ThreadHandle* thread = os::ThreadStart(
      [](void* argument) -> uint32_t {
        (*static_cast<F*>(argument))();
        return 0;
      },
      &f, nullptr);
  ASSERT_NE(thread, nullptr);
  os::ThreadJoin(thread, nullptr);
}

// The general pool that serves a request of size bytes (1..256 or 16384).
int PoolOf(uint32_t size) {
  // For 24 the loop passes 8 and 16 and stops at 32, so the result is 2. A size above 16384 would
  // run off the table.
  int pool = 0;
  while (kCellSizes[pool] < size) ++pool;
  return pool;
}

// True when cell is on the pool's free list (the caller holds the lock).
bool OnFreeList(const CBucketBase* pool, const void* cell) {
  // The first word of a free cell holds the address of the next free one, and null ends the list.
  for (void* p = pool->m_freeList; p != nullptr; p = *static_cast<void**>(p)) {
    if (p == cell) return true;
  }
  return false;
}

TEST_F(MemoryManagerTest, CellsFreedByAnotherThreadAreCountedAndReturned) {
  static const uint32_t kSizes[] = {8, 24, 100, 256, 16384};
  constexpr int kPerSize = 100;  // more than a cache holds
  int32_t inUse[7];
  for (int i = 0; i < 7; ++i) inUse[i] = MemoryManager_GetPool(i)->m_inUse;
  struct Block {
    unsigned char* p;
    uint32_t size;
  };
  std::vector<Block> blocks;
  // Appends to blocks without a lock, which works because the test waits for this thread before it
  // touches the vector or starts the next thread.
  auto produce = [&] {
    for (int i = 0; i < kPerSize * 5; ++i) {
      const uint32_t size = kSizes[i % 5];
      auto* p = static_cast<unsigned char*>(VD_MALLOC(size));
      std::memset(p, i & 0xFF, size);
      blocks.push_back({p, size});
    }
  };
  RunOnThread(produce);
  // The producer has ended; its blocks count as in use, its spare cells not.
  for (uint32_t size : kSizes) {
    // The five sizes belong to five different pools (0, 2, 4, 5 and 6), so each of these pools
    // gains exactly 100 cells.
    EXPECT_EQ(MemoryManager_GetPool(PoolOf(size))->m_inUse, inUse[PoolOf(size)] + kPerSize) << size;
  }

  bool intact = true;
  // This thread frees cells it never allocated. They must be counted off and returned to their
  // pools although another thread took them.
  auto consume = [&] {
    for (size_t i = 0; i < blocks.size(); ++i) {
      const Block& b = blocks[i];
      if (b.p[0] != (i & 0xFF) || b.p[b.size - 1] != (i & 0xFF)) intact = false;
      MemoryManager::Free(b.p);
    }
  };
  RunOnThread(consume);
  EXPECT_TRUE(intact);
  // Held across the counts, the validation and the walks along the free lists, so that no list can
  // change under them.
  MemoryManager::Lock();
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(MemoryManager_GetPool(i)->m_inUse, inUse[i]) << "pool " << i;
    MemoryManager_GetPool(i)->ValidateFreeList();
  }
  // Every cell is back on its pool's list, none lost with a thread's cache.
  for (const Block& b : blocks) ASSERT_TRUE(OnFreeList(MemoryManager_GetPool(PoolOf(b.size)), b.p)) << b.size;
  MemoryManager::Unlock();
}

TEST_F(MemoryManagerTest, EndingThreadGivesItsCachedCellsToTheNextThread) {
  CBucketBase* pool = MemoryManager_GetPool(2);
  const int32_t inUse = pool->m_inUse;
  // A baseline: once the thread has ended, the number of cached cells must be back at this value.
  const int32_t cachedBefore = MemoryManager_CachedCells(pool);
  std::vector<void*> freed;
  auto first = [&] {
    for (int i = 0; i < 100; ++i) freed.push_back(VD_MALLOC(32));
    // More than a cache holds: it fills up, gives cells back on the way and
    // still holds many when the thread ends.
    for (void* p : freed) MemoryManager::Free(p);
  };
  RunOnThread(first);
  EXPECT_EQ(MemoryManager_CachedCells(pool), cachedBefore);
  EXPECT_EQ(pool->m_inUse, inUse);
  MemoryManager::Lock();
  for (void* p : freed) ASSERT_TRUE(OnFreeList(pool, p));
  MemoryManager::Unlock();

  // A new thread starts with the cell the ended one freed last.
  void* reused = nullptr;
  auto second = [&] {
    // 20 bytes fall in the same pool as 32 (17 to 32), so the request can get the cell freed last.
    reused = VD_MALLOC(20);
    MemoryManager::Free(reused);
  };
  RunOnThread(second);
  EXPECT_EQ(reused, freed.back());
  EXPECT_EQ(pool->m_inUse, inUse);
}

// Frees and allocates in a thread-local destructor that runs after the
// manager has taken the thread's caches back.
struct LateReleaser {
  LateReleaser() = default;
  ~LateReleaser() {
    CBucketBase* pool = MemoryManager_GetPool(3);
    // Read before the release: if the number is unchanged after it, the cell went to the pool's
    // list and not into a cache.
    const int32_t cached = MemoryManager_CachedCells(pool);
    MemoryManager::Free(held);
    wentToList = MemoryManager_CachedCells(pool) == cached;
    // 64 bytes come from the same pool as the 50-byte block in held, so the cell just released
    // should come back.
    again = VD_MALLOC(64);
    MemoryManager::Free(again);
  }
  void* held = nullptr;
  // Static because the object is destroyed together with its thread, while the test reads the
  // results after the join.
  static inline bool wentToList = false;
  static inline void* again = nullptr;
};
// Thread-local objects are destroyed in the reverse order of their construction, which is what
// puts this destructor after the manager's own cleanup.
thread_local LateReleaser t_lateReleaser;

TEST_F(MemoryManagerTest, RequestsAfterTheThreadsCachesAreGoneUseThePools) {
  CBucketBase* pool = MemoryManager_GetPool(3);
  const int32_t inUse = pool->m_inUse;
  void* held = nullptr;
  auto work = [&] {
    // This access must stay ahead of the first allocation: it forces the construction of the
    // object before the manager sets up anything for this thread.
    t_lateReleaser.held = nullptr;  // constructed first, so destroyed last
    held = VD_MALLOC(50);
    t_lateReleaser.held = held;
    // Frees a cell of the same pool, so this thread has used its cache before it ends.
    MemoryManager::Free(VD_MALLOC(60));
  };
  RunOnThread(work);
  EXPECT_TRUE(LateReleaser::wentToList);
  EXPECT_EQ(LateReleaser::again, held);  // taken back from the list's front
  EXPECT_EQ(pool->m_inUse, inUse);
  MemoryManager::Lock();
  EXPECT_TRUE(OnFreeList(pool, held));
  pool->ValidateFreeList();
  MemoryManager::Unlock();
}

// A block filled with one byte value.
struct MarkedBlock {
  unsigned char* p;
  uint32_t size;
  unsigned char mark;
};

bool Intact(const MarkedBlock& b) {
  // Samples every 61st byte to keep large blocks cheap, about 269 reads for 16384 bytes. The last
  // byte is checked separately because the steps can miss it: for 200 they end at 183.
  for (uint32_t i = 0; i < b.size; i += 61) {
    if (b.p[i] != b.mark) return false;
  }
  return b.p[b.size - 1] == b.mark;
}

// Threads pass blocks of every kind to each other through a shared list;
// the receiver checks the contents and frees them.
TEST_F(MemoryManagerTest, ManyThreadsExchangeMixedBlocks) {
  int32_t inUse[7];
  for (int i = 0; i < 7; ++i) inUse[i] = MemoryManager_GetPool(i)->m_inUse;
  const uint64_t total = MemoryManager::GetTotal();

  struct Exchange {
    std::mutex lock;
    std::vector<MarkedBlock> blocks;
    // Atomic because threads set it outside the lock, which guards only the list.
    std::atomic<bool> damaged{false};
  } exchange;
  struct Worker {
    Exchange* exchange;
    uint32_t id;
  };
  auto run = [](void* argument) -> uint32_t {
    static const uint32_t kSizes[] = {3, 8, 16, 40, 64, 128, 200, 256, 16384, 700};
    auto* w = static_cast<Worker*>(argument);
    uint32_t state = w->id * 2654435761u + 7;
    std::vector<MarkedBlock> mine;
    for (int step = 0; step < 6000; ++step) {
      state = state * 1664525u + 1013904223u;
      // The top three bits give 0 to 7: 0 to 3 allocate, 4 and 5 hand a block over, 6 and 7 take
      // one and free it.
      const uint32_t choice = state >> 29;
      // An empty list always leads to an allocation, so the other two branches can rely on
      // mine.back() being there.
      if (choice < 4 || mine.empty()) {
        MarkedBlock b{nullptr, kSizes[(state >> 8) % 10], static_cast<unsigned char>(state >> 16)};
        b.p = static_cast<unsigned char*>(VD_MALLOC(b.size));
        std::memset(b.p, b.mark, b.size);
        mine.push_back(b);
      } else if (choice < 6) {
        std::lock_guard<std::mutex> guard(w->exchange->lock);
        // Ownership passes with the list entry: once the block is dropped from mine, this thread
        // no longer touches it.
        w->exchange->blocks.push_back(mine.back());
        mine.pop_back();
      } else {
        // A block from another thread, or else one of its own.
        MarkedBlock b{};
        {
          std::lock_guard<std::mutex> guard(w->exchange->lock);
          if (!w->exchange->blocks.empty()) {
            b = w->exchange->blocks.back();
            w->exchange->blocks.pop_back();
          }
        }
        // A null pointer means the shared list was empty, so one of the thread's own blocks is
        // taken instead.
        if (b.p == nullptr) {
          b = mine.back();
          mine.pop_back();
        }
        // Runs after the lock is released. Removing the entry made this thread the only owner, so
        // nobody else may write to the block now.
        if (!Intact(b)) w->exchange->damaged = true;
        MemoryManager::Free(b.p);
      }
    }
    for (const MarkedBlock& b : mine) MemoryManager::Free(b.p);
    return 0;
  };

  constexpr int kThreads = 8;
  Worker workers[kThreads];
  os::ThreadHandle* threads[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    workers[t] = {&exchange, uint32_t(t + 1)};
    threads[t] = os::ThreadStart(run, &workers[t], nullptr);
    ASSERT_NE(threads[t], nullptr);
  }
  for (os::ThreadHandle* thread : threads) os::ThreadJoin(thread, nullptr);
  EXPECT_FALSE(exchange.damaged) << "a block was changed while another thread owned it";
  // All threads have been joined, so the list is read without its lock. These leftovers must be
  // freed before the counts below can match.
  for (const MarkedBlock& b : exchange.blocks) {
    EXPECT_TRUE(Intact(b));
    MemoryManager::Free(b.p);
  }
  MemoryManager::Lock();
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(MemoryManager_GetPool(i)->m_inUse, inUse[i]) << "pool " << i;
    MemoryManager_GetPool(i)->ValidateFreeList();
  }
  MemoryManager::Unlock();
  EXPECT_EQ(MemoryManager::GetTotal(), total);
}

// ---------------------------------------------------------- private pools

// A pool of the object model's kind: not in the page table.
constinit CBucket<64, 4096, 0> s_privatePool;

// Works on the pool object directly, without the manager. Cells must go back through FreeCell of
// the same pool.
TEST_F(MemoryManagerTest, PrivatePoolKeepsItsOwnCells) {
  void* a = s_privatePool.AllocCell();
  void* b = s_privatePool.AllocCell();
  const auto* page = s_privatePool.m_pages;
  const auto base = reinterpret_cast<uintptr_t>(page);
  // With base 4096 this is 4231 / 64 * 64 = 4224, that is base + 128. The pools of the manager
  // round down instead and would start at base + 64.
  const uintptr_t first = (base + 8 + 64 + 63) / 64 * 64;  // rounded up
  EXPECT_EQ(s_privatePool.m_cellsPerPage, 63u);
  // 4096 / 64 - 1 = 63 cells, so the highest one, handed out first, has index 62.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a), first + 62 * 64);
  EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) - 64);
  // The second word, which holds the owner in a page of the manager's pools, is plain filler here.
  EXPECT_EQ(*reinterpret_cast<const unsigned char*>(base + 8), 0x78);  // one header word

  // The manager does not know these cells.
  RunnerLogCapture log;
  EXPECT_FALSE(MemoryManager::IsAllocated(a));
  MemoryManager::Free(a);
  // The manager's Free had no effect on the cell, so both are still in use.
  EXPECT_EQ(s_privatePool.m_inUse, 2);

  int notACell = 0;
  // FreeCell reports failure for an address outside its pages, and also for one inside a cell.
  EXPECT_FALSE(s_privatePool.FreeCell(&notACell));
  EXPECT_FALSE(s_privatePool.FreeCell(static_cast<char*>(a) + 8));
  EXPECT_TRUE(s_privatePool.FreeCell(a));
  EXPECT_TRUE(s_privatePool.FreeCell(b));
  EXPECT_EQ(s_privatePool.m_inUse, 0);
  EXPECT_EQ(s_privatePool.GetCellSize(), 64u);
  s_privatePool.ValidateFreeList();
  EXPECT_EQ(s_privatePool.AllocCell(), b);  // last freed, first reused
  EXPECT_TRUE(s_privatePool.FreeCell(b));
}

// ---------------------------------------------------------- death tests

class MemoryManagerDeathTest : public MemoryManagerTest {
 protected:
  void SetUp() override {
    // In this style the child runs the test binary anew instead of continuing from a fork, which
    // matters in a process where threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MemoryManagerTest::SetUp();
  }
};

TEST_F(MemoryManagerDeathTest, CorruptFreeListStopsTheProgram) {
  static constinit CBucket<32, 1024, 0> s_pool;
  // The stray cell links to the old head and m_free is raised by one, so length and count still
  // agree. What is wrong is that the cell lies in no page of the pool. The statement runs in the
  // child, leaving the parent's pool unchanged.
  EXPECT_DEATH(
      {
        s_pool.FreeCell(s_pool.AllocCell());  // one page, list sound so far
        s_pool.ValidateFreeList();
        alignas(32) void* stray[4] = {s_pool.m_freeList};
        s_pool.m_freeList = stray;
        ++s_pool.m_free;
        s_pool.ValidateFreeList();
      },
      "free list corrupt");
}

// Death tests match against standard error, so the child first redirects standard output there
// with dup2. An exit code of -1 is seen as 255, since only its low eight bits are kept.
TEST_F(MemoryManagerDeathTest, OutOfMemoryNeverReturns) {
  // The default handler reports on standard output and exits with -1.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        MemoryManager_OutOfMemory(12345);
      },
      testing::ExitedWithCode(255), "Out of Memory allocating 12345 bytes");
  // An installed handler gets the size; one that returns is not trusted.
  EXPECT_DEATH(
      {
        MemoryManager_SetOutOfMemoryHandler([](size_t size) { std::fprintf(stderr, "handler saw %zu\n", size); });
        MemoryManager_OutOfMemory(77);
      },
      "handler saw 77");
}

// A plain TEST, because the fixture would already have called Init. The heap block made before
// Init must still be recognised and freed after it, although the same size then comes from a pool.
TEST(MemoryManagerStartup, BeforeInitEveryRequestIsAHeapBlock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The re-run child starts with a fresh manager.
  EXPECT_EXIT(
      {
        void* early = VD_MALLOC(8);
        bool heap = MemoryManager::IsAllocated(early);
        MemoryManager::Init();
        void* later = VD_MALLOC(8);
        bool pooled = !MemoryManager::IsAllocated(later);
        MemoryManager::Free(early);
        MemoryManager::Free(later);
        std::fprintf(stderr, "%s\n", heap && pooled ? "as expected" : "wrong");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "as expected");
}

}  // namespace
