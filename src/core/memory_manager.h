// The engine allocator. Every subsystem allocates through MemoryManager with
// its own source path and line. Requests of 1..256 bytes and of exactly 16384
// bytes come from fixed-size cell pools; every other size comes from the C
// heap behind a 16-byte header {size, 0xDEADC0DE, 0xBAADB00B, 0}. Until
// MemoryManager::Init is called every request is a heap block.
//
// Each thread keeps a small stack of cells per pool in front of the shared
// pools, so that most pool requests and releases take no lock: a thread
// fetches cells from a pool's free list in batches and gives half of its
// stack back when it is full; a thread that ends gives all of its cells
// back. A cell freed by a thread is the next one that thread gets. Heap
// blocks, page growth and those batch moves go through the manager's one
// recursive lock.
//
// Free, Realloc and IsAllocated only accept what the manager handed out: a
// cell of one of the seven general pools (found through the page table,
// which is read without the lock) or a live heap block (found in the
// manager's registry of heap blocks, under the lock). Any other pointer is
// refused and never reaches the C heap; debug builds say so on the runner
// log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

class MemoryManager {
 public:
  // A block of at least size bytes (zero-filled over size bytes when clear
  // is set); null for size 0 and for sizes whose header would overflow.
  static void* Alloc(uint32_t size, const char* file, int line, bool clear);
  // The block to use from now on; blocks never shrink.
  static void* Realloc(void* p, uint32_t size, const char* file, int line);
  // Realloc without clearing: the bytes past the block's old capacity are
  // left as they come, for tables that write their room before reading it.
  static void* Grow(void* p, uint32_t size, const char* file, int line);
  static void* ReallocInPlace(void** pp, uint32_t size, const char* file, int line);
  static void Free(void* p);
  // True only for a heap block handed out by the manager.
  static bool IsAllocated(const void* p);
  // The bytes a block of the manager can hold (a pool cell's size, a heap
  // block's requested size; blocks never shrink, so a block reallocated to
  // a smaller size still holds this much); 0 for null and foreign pointers.
  // Growable tables ask it instead of keeping a capacity of their own.
  static uint32_t BlockCapacity(const void* p);

  static void Init();
  static void Shutdown();
  // "Total memory used = %d(0x%08lx) bytes\n" on the runner log.
  static void PrintTotal();
  // Bytes currently requested in heap blocks (pool cells are not counted).
  static uint64_t GetTotal();
  // A back-trace of the calling thread, one line per frame; free it with Free.
  static char* DumpStack();
  static void PushTag(const char* label);
  static void PopTag();
  static void ReportStats(int detail, const char* title);

  // The manager's recursive lock ("MemoryManagerMutex").
  static void Lock();
  static void Unlock();

 private:
  static void* Resize(void* p, uint32_t size, const char* file, int line, bool clear);
};

#define VD_MALLOC(size) MemoryManager::Alloc((uint32_t)(size), __FILE__, __LINE__, false)
#define VD_CALLOC(size) MemoryManager::Alloc((uint32_t)(size), __FILE__, __LINE__, true)
#define VD_REALLOC(p, size) MemoryManager::Realloc((p), (uint32_t)(size), __FILE__, __LINE__)
#define VD_FREE(p) MemoryManager::Free(p)

// Out of memory: called with the byte count of a C-heap request (heap block,
// pool page, manager table) that failed. The handler must not return; if it
// does, the process is aborted. Passing null restores the default handler,
// which prints "Out of Memory allocating %zu bytes\n" to standard output and
// ends the process with exit code -1.
using OutOfMemoryHandler = void (*)(size_t requested);
void MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHandler handler);
// Runs the installed out-of-memory handler; never returns.
[[noreturn]] void MemoryManager_OutOfMemory(size_t requested);

class CBucketBase;
// The general pools, 0..6 = cells of 8, 16, 32, 64, 128, 256 and 16384
// bytes; null for any other index. For inspection only: a pool's counts take
// the manager's lock as they are read; take it too while reading its lists
// from a thread other than the only one allocating.
CBucketBase* MemoryManager_GetPool(int index);
// Enters a general pool's page [first, last] in the page table (called by
// CBucket<..., 1>::AddPage under the manager's lock, once the page's owner
// word is set).
void MemoryManager_AddPageRange(uintptr_t first, uintptr_t last);
// The cells of a general pool that sit in the threads' cell caches (0 for
// any other pool); takes the manager's lock.
int32_t MemoryManager_CachedCells(const CBucketBase* pool);

// A pool of fixed-size cells carved out of large C-heap pages. Pages are
// never released; cells are reused through a LIFO free list whose links sit
// in the cells' first word. The pool itself takes no lock: the general
// pools' lists and pages are used under the manager's lock (their cells also
// wait in the threads' caches, see CellCount), the object model's own pools
// on the main thread only.
class CBucketBase {
 public:
  // Head of every page allocation; the cell area follows it.
  struct Page {
    Page* next;          // the next older page of the same pool
    CBucketBase* owner;  // the owning pool (general pools only)
  };

  // A count of a pool's cells, used like the int32_t it holds. A private
  // pool keeps it exactly in m_value. A general pool changes m_value under
  // the manager's lock only: the in-use value counts the cells off the free
  // list (with callers or in a thread's cache), the free value the cells on
  // the list. Reading a general pool's count moves the cached cells to the
  // free side, so that it reads as the cells handed to callers and the cells
  // free (listed or cached). The reading thread's own requests show at once;
  // other threads' as far as they have got.
  class CellCount {
   public:
    constexpr CellCount() = default;
    // cachedSign: -1 for an in-use count, +1 for a free count.
    constexpr CellCount(const CBucketBase* pool, int32_t cachedSign) : m_pool(pool), m_cachedSign(cachedSign) {}
    CellCount(const CellCount&) = delete;
    CellCount& operator=(const CellCount&) = delete;

    operator int32_t() const {
      return m_pool == nullptr ? m_value : m_value + m_cachedSign * MemoryManager_CachedCells(m_pool);
    }
    CellCount& operator=(int32_t value) {
      m_value = value;
      return *this;
    }
    CellCount& operator+=(int32_t n) {
      m_value += n;
      return *this;
    }
    CellCount& operator-=(int32_t n) {
      m_value -= n;
      return *this;
    }
    CellCount& operator++() { return *this += 1; }
    CellCount& operator--() { return *this -= 1; }
    void operator++(int) { ++m_value; }
    void operator--(int) { --m_value; }

    int32_t m_value = 0;  // the stored count

   private:
    const CBucketBase* m_pool = nullptr;  // set for a general pool
    int32_t m_cachedSign = 0;
  };

  // general: one of the manager's pools, whose cells the thread caches hold.
  constexpr CBucketBase(uint32_t cellSize, uint32_t cellsPerPage, bool general = false)
      : m_inUse(general ? this : nullptr, -1),
        m_free(general ? this : nullptr, 1),
        m_cellSize(cellSize),
        m_cellsPerPage(cellsPerPage) {}

  // Forgets the page list, the free list and the in-use count; the pages
  // themselves are kept (and stay in the page table). A general pool must
  // have no cell out, cached or not.
  virtual void Reset() = 0;
  // Stops the program when a free cell lies outside the pool's cell areas
  // (or the list holds more cells than it should, i.e. it loops).
  virtual void ValidateFreeList() = 0;
  virtual uint32_t GetCellSize() const = 0;
  // Returns a cell to the free list. The general pools take the cell as it
  // is (the manager has already found it in one of their pages); the other
  // pools first check that it is a cell of one of their pages and return
  // false, keeping nothing, when it is not.
  virtual bool FreeCell(void* cell) = 0;

  // Pushes a cell on the front of the free list.
  void PushFree(void* cell) {
    *static_cast<void**>(cell) = m_freeList;
    m_freeList = cell;
    --m_inUse;
    ++m_free;
  }

  // Pops the first free cell; the list must not be empty.
  void* PopFree() {
    void* cell = m_freeList;
    m_freeList = *static_cast<void**>(cell);
    ++m_inUse;
    --m_free;
    return cell;
  }

  Page* m_pages = nullptr;     // newest page first
  void* m_freeList = nullptr;  // first free cell
  CellCount m_inUse;
  CellCount m_free;
  const uint32_t m_cellSize;
  const uint32_t m_cellsPerPage;

 protected:
  // Pools are static objects that live for the whole process; the trivial
  // destructor keeps them usable by other objects' destructors at exit.
  ~CBucketBase() = default;
};

// flag 1: a general pool of the manager. Its pages hold {next, owner} and are
// entered in the page table; the first cell is at (page + 8 + cellSize)
// rounded down to a multiple of cellSize.
// flag 0: a private pool (the object model's value cells and interpreter
// stacks). Its pages hold only the next link, are not in the page table, and
// the first cell is at (page + 8 + cellSize) rounded up to a multiple of
// cellSize.
// Either way a page is one C-heap allocation of pageBytes + cellSize + 8
// bytes holding pageBytes / cellSize - 1 cells; every byte after the header
// words starts as 0x78.
template <uint32_t cellSize, uint32_t pageBytes, int flag>
class CBucket final : public CBucketBase {
  static_assert(cellSize >= sizeof(void*) && (cellSize & (cellSize - 1)) == 0,
                "cells hold a link word and are aligned to their size");
  static_assert(pageBytes / cellSize >= 2, "a page holds at least one cell");

 public:
  static constexpr uint32_t kCellsPerPage = pageBytes / cellSize - 1;
  static constexpr size_t kPageAllocation = size_t(pageBytes) + cellSize + 8;

  constexpr CBucket() : CBucketBase(cellSize, kCellsPerPage, flag != 0) {}

  void Reset() override {
    m_pages = nullptr;
    m_freeList = nullptr;
    m_inUse = 0;
  }

  void ValidateFreeList() override {
    int64_t visited = 0;
    for (void* cell = m_freeList; cell != nullptr; cell = *static_cast<void**>(cell)) {
      if (!IsCell(cell) || ++visited > m_free.m_value) {
        std::fprintf(stderr, "CBucket<%u>: free list corrupt at %p\n", cellSize, cell);
        std::abort();
      }
    }
  }

  uint32_t GetCellSize() const override { return cellSize; }

  bool FreeCell(void* cell) override {
    if constexpr (flag == 0) {
      if (!IsCell(cell)) return false;
    }
    PushFree(cell);
    return true;
  }

  // Pops the first free cell, adding a page when there is none.
  void* AllocCell() {
    if (m_freeList == nullptr) AddPage();
    return PopFree();
  }

  // Allocates and fills a page, links it at the front of the page list and
  // threads its cells onto the free list in rising address order, so that
  // the highest cell is handed out first.
  void AddPage() {
    auto* page = static_cast<Page*>(std::malloc(kPageAllocation));
    if (page == nullptr) MemoryManager_OutOfMemory(kPageAllocation);
    constexpr size_t kHead = flag == 0 ? sizeof(Page*) : sizeof(Page);
    std::memset(reinterpret_cast<unsigned char*>(page) + kHead, 0x78, kPageAllocation - kHead);
    page->next = m_pages;
    if constexpr (flag != 0) page->owner = this;
    m_pages = page;
    if constexpr (flag != 0) {
      uintptr_t first = reinterpret_cast<uintptr_t>(page);
      MemoryManager_AddPageRange(first, first + kPageAllocation - 1);
    }
    uintptr_t cell = FirstCell(page);
    for (uint32_t i = 0; i < kCellsPerPage; ++i, cell += cellSize) {
      *reinterpret_cast<void**>(cell) = m_freeList;
      m_freeList = reinterpret_cast<void*>(cell);
      ++m_free;
    }
  }

  // Address of a page's first cell. Pages come 16-byte aligned from the C
  // heap, so the cell area never overlaps the header words.
  static uintptr_t FirstCell(const Page* page) {
    uintptr_t base = reinterpret_cast<uintptr_t>(page) + 8 + cellSize;
    if constexpr (flag == 0) base += cellSize - 1;
    return base & ~uintptr_t(cellSize - 1);
  }

  // True when p is the start of a cell of one of this pool's pages.
  bool IsCell(const void* p) const {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if ((a & (cellSize - 1)) != 0) return false;
    for (const Page* page = m_pages; page != nullptr; page = page->next) {
      uintptr_t first = FirstCell(page);
      if (a >= first && a < first + size_t(kCellsPerPage) * cellSize) return true;
    }
    return false;
  }
};
