// The engine allocator: seven general cell pools with a cell cache per thread
// in front of each, a sorted page table that maps a pointer to its pool and
// is read without a lock, and header-marked C-heap blocks for every other
// size. Heap blocks, pool lists and pages are kept under one recursive lock;
// a thread's own cell caches are touched by that thread only.
#include "core/memory_manager.h"
#include "core/memory_capacity_note.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <type_traits>

#include "core/console.h"
#include "platform/os.h"

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kMarkA = 0xDEADC0DEu;  // header word 1
constexpr uint32_t kMarkB = 0xBAADB00Bu;  // header word 2

// ---------------------------------------------------------------- the lock

// Created on first use and never destroyed, so that allocations made by
// other objects' constructors and destructors always find it.
alignas(os::RecursiveMutex) unsigned char s_lockStorage[sizeof(os::RecursiveMutex)];

os::RecursiveMutex& TheLock() {
  static os::RecursiveMutex* lock = new (s_lockStorage) os::RecursiveMutex();
  return *lock;
}

class LockGuard {
 public:
  LockGuard() : m_lock(TheLock()) { m_lock.Lock(); }
  ~LockGuard() { m_lock.Unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  os::RecursiveMutex& m_lock;
};

// ------------------------------------------------------------ out of memory

void DefaultOutOfMemory(size_t requested) {
  std::printf("Out of Memory allocating %zu bytes\n", requested);
  std::fflush(stdout);
  std::exit(-1);
}

std::atomic<OutOfMemoryHandler> s_outOfMemory{&DefaultOutOfMemory};

// -------------------------------------------------------------------- pools

constinit CBucket<8, 131072, 1> s_pool8;
constinit CBucket<16, 262144, 1> s_pool16;
constinit CBucket<32, 262144, 1> s_pool32;
constinit CBucket<64, 524288, 1> s_pool64;
constinit CBucket<128, 524288, 1> s_pool128;
constinit CBucket<256, 1048576, 1> s_pool256;
constinit CBucket<16384, 262144, 1> s_pool16384;

static_assert(std::is_trivially_destructible_v<CBucket<8, 131072, 1>>,
              "pools outlive every other static object");

constinit CBucketBase* const s_pools[] = {&s_pool8, &s_pool16, &s_pool32, &s_pool64, &s_pool128, &s_pool256, &s_pool16384};
constexpr int kPoolCount = 7;
constexpr int kPool16384 = 6;
constexpr int kNoPool = -1;

bool s_poolsEnabled = false;  // under the lock
bool s_poolsStarted = false;  // under the lock
uint64_t s_total = 0;         // under the lock

// Pool index for a request of 1..256 bytes: the smallest cell that holds it
// (bit width of size-1, at least 3, minus 3).
inline int SmallPoolIndex(uint32_t size) { return 29 - __builtin_clz((size - 1) | 7); }

// Bytes of a cell of general pool index.
inline uint32_t CellBytes(int index) { return index == kPool16384 ? 16384u : 8u << index; }

// Adds a page to general pool index (under the lock).
void AddPageTo(int index) {
  switch (index) {
    case 0: return s_pool8.AddPage();
    case 1: return s_pool16.AddPage();
    case 2: return s_pool32.AddPage();
    case 3: return s_pool64.AddPage();
    case 4: return s_pool128.AddPage();
    case 5: return s_pool256.AddPage();
    default: return s_pool16384.AddPage();
  }
}

// The first pool request: seven empty pools.
void StartPools() {
  for (CBucketBase* pool : s_pools) {
    pool->Reset();
    pool->m_free = 0;
  }
  s_poolsStarted = true;
}

// --------------------------------------------------------------- page table

// Sorted by first address; read as one rising list first0, last0, first1, ...
struct PageRange {
  uintptr_t first;
  uintptr_t last;
};

// The cell area of a page, so that a pointer can be checked without reading
// the page or its pool: p is a cell when p - first < span and p - first is
// a multiple of the cell size (mask + 1).
struct PageCells {
  uintptr_t first = 0;  // the first cell
  uintptr_t span = 0;   // cells per page * cell size
  uintptr_t mask = 0;   // cell size - 1
  int index = 0;        // general pool index, or kNoPool for another pool
  CBucketBase* pool = nullptr;
};

inline bool IsCell(const PageCells& cells, const void* p) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - cells.first;
  return offset < cells.span && (offset & cells.mask) == 0;
}

// The page table is read without the lock (by Free, which has to tell a
// pool cell from anything else), so a table is never changed once it is
// published: adding a page builds a new table under the lock and publishes
// it with a release store. A reader may still be searching an older table,
// so every table keeps the one it replaced; the chain stays reachable from
// s_pageTable and is never freed (pages are never removed either). A table
// of n pages takes 16 + 56 * n bytes, so after n pages about 28 * n * n
// bytes of older tables are kept: 280 KB at 100 pages.
struct PageTable {
  const PageTable* previous;  // the table this one replaced
  uint32_t count;             // pages, at least 1
  // Followed by PageRange[count], then PageCells[count] in the same order.
  PageRange* Ranges() { return reinterpret_cast<PageRange*>(this + 1); }
  const PageRange* Ranges() const { return reinterpret_cast<const PageRange*>(this + 1); }
  PageCells* Cells() { return reinterpret_cast<PageCells*>(Ranges() + count); }
  const PageCells* Cells() const { return reinterpret_cast<const PageCells*>(Ranges() + count); }
};
static_assert(sizeof(PageTable) % alignof(PageRange) == 0 && sizeof(PageRange) % alignof(PageCells) == 0);

std::atomic<const PageTable*> s_pageTable{nullptr};

// The cell area of the general pool page that p lies in (after the page's
// first byte, at or before its last), or null. Needs no lock.
inline const PageCells* FindPage(const void* p) {
  const PageTable* table = s_pageTable.load(std::memory_order_acquire);
  if (table == nullptr) return nullptr;
  const auto* addresses = reinterpret_cast<const uintptr_t*>(table->Ranges());
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const size_t total = size_t(table->count) * 2;
  // Branch-free lower bound: the first address not below a.
  const uintptr_t* base = addresses;
  size_t n = total;
  while (n > 1) {
    size_t half = n / 2;
    base = base[half - 1] < a ? base + half : base;
    n -= half;
  }
  if (*base < a) ++base;
  size_t index = size_t(base - addresses);
  if (index >= total || (index & 1) == 0) return nullptr;
  return table->Cells() + index / 2;
}

// --------------------------------------------------------- heap block registry

// Open-addressing set (linear probing) of the caller pointers of the live
// heap blocks. Free, Realloc and IsAllocated consult it before they read a
// header, so a foreign pointer is never dereferenced. Its storage comes from
// the C heap. Entries are stored complemented (never 0, and not a pointer to
// a leak checker, so a block that its owner forgets still shows as a leak).
uintptr_t* s_blocks = nullptr;
size_t s_blockMask = 0;  // capacity - 1; capacity is a power of two
size_t s_blockCount = 0;
int s_blockShift = 64;

inline size_t BlockHome(uintptr_t key) {
  return size_t(((key >> 4) * 0x9E3779B97F4A7C15ull) >> s_blockShift);
}

void RegistryGrow() {
  size_t capacity = s_blocks == nullptr ? 1024 : (s_blockMask + 1) * 2;
  auto* table = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
  if (table == nullptr) MemoryManager_OutOfMemory(capacity * sizeof(uintptr_t));
  uintptr_t* old = s_blocks;
  size_t oldCapacity = s_blocks == nullptr ? 0 : s_blockMask + 1;
  s_blocks = table;
  s_blockMask = capacity - 1;
  s_blockShift = 64 - __builtin_ctzll(capacity);
  for (size_t i = 0; i < oldCapacity; ++i) {
    if (old[i] == 0) continue;
    size_t j = BlockHome(old[i]);
    while (table[j] != 0) j = (j + 1) & s_blockMask;
    table[j] = old[i];
  }
  std::free(old);
}

// (The address is passed as a number: the block's bytes are not read.)
void RegistryInsert(uintptr_t address) {
  if (s_blocks == nullptr || (s_blockCount + 1) * 2 > s_blockMask + 1) RegistryGrow();
  const uintptr_t key = ~address;
  size_t i = BlockHome(key);
  while (s_blocks[i] != 0) i = (i + 1) & s_blockMask;
  s_blocks[i] = key;
  ++s_blockCount;
}

// Position of p in the registry, or -1.
inline ptrdiff_t RegistryFind(const void* p) {
  if (s_blocks == nullptr || p == nullptr) return -1;
  const uintptr_t key = ~reinterpret_cast<uintptr_t>(p);
  for (size_t i = BlockHome(key);; i = (i + 1) & s_blockMask) {
    if (s_blocks[i] == key) return ptrdiff_t(i);
    if (s_blocks[i] == 0) return -1;
  }
}

// Raised whenever a heap block leaves the registry (declared with the
// capacity note). Pool cells keep the size of their page for good.
using memory_note::s_heapBlockChanges;

// Removes the entry at position i, shifting later members of its probe run
// back so that no search is cut short.
void RegistryErase(size_t i) {
  s_heapBlockChanges.store(s_heapBlockChanges.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  size_t hole = i;
  for (size_t j = (i + 1) & s_blockMask; s_blocks[j] != 0; j = (j + 1) & s_blockMask) {
    size_t home = BlockHome(s_blocks[j]);
    // The entry at j may fill the hole when its home is not in (hole, j].
    bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!homeBetween) {
      s_blocks[hole] = s_blocks[j];
      hole = j;
    }
  }
  s_blocks[hole] = 0;
  --s_blockCount;
}

// -------------------------------------------------------------- heap blocks

void* HeapAlloc(uint32_t size) {
  // The header must fit with the size in 32 bits (and not make 0xFFFFFFFF).
  if (size >= 0xFFFFFFFFu - kHeaderSize) return nullptr;
  size_t bytes = size_t(size) + kHeaderSize;
  auto* header = static_cast<uint32_t*>(std::malloc(bytes));
  if (header == nullptr) MemoryManager_OutOfMemory(bytes);
  header[0] = size;
  header[1] = kMarkA;
  header[2] = kMarkB;
  header[3] = 0;
  void* p = header + 4;
  RegistryInsert(reinterpret_cast<uintptr_t>(p));
  s_total += size;
  return p;
}

inline uint32_t* HeaderOf(void* p) { return static_cast<uint32_t*>(p) - 4; }

// The current size of a block the manager handed out (cell size of a pool
// cell, requested size of a heap block), or 0 for any other pointer. Called
// under the lock.
uint32_t BlockSize(void* p) {
  if (const PageCells* cells = FindPage(p)) return IsCell(*cells, p) ? uint32_t(cells->mask + 1) : 0;
  return RegistryFind(p) >= 0 ? HeaderOf(p)[0] : 0;
}

void ReportRefusedFree([[maybe_unused]] const void* p) {
#ifndef NDEBUG
  if (g_RunnerLog != nullptr) {
    g_RunnerLog->Output("MemoryManager::Free: refused %p, a pointer the memory manager did not hand out\n", p);
  }
#endif
}

// Releases a heap block, or refuses a pointer that is neither a heap block
// nor in a pool page.
void FreeHeapBlock(void* p) {
  {
    LockGuard guard;
    if (ptrdiff_t slot = RegistryFind(p); slot >= 0) {
      RegistryErase(size_t(slot));
      uint32_t* header = HeaderOf(p);
      s_total -= header[0];
      std::free(header);
      return;
    }
  }
  ReportRefusedFree(p);
}

// -------------------------------------------------------------- cell caches

// Each thread keeps, per general pool, a LIFO stack of cells that only it
// touches, so that most Alloc and Free calls for pool sizes take no lock. An
// empty stack is refilled under the lock with a batch from the pool's free
// list, in list order (a fresh page still hands out its highest cell first);
// a full stack gives its older half back to the list. A cell freed by a
// thread is the next one that thread gets. The pools' stored counts treat
// cached cells as off the list; the counts read from outside subtract what
// the caches of the attached threads hold (see CBucketBase::CellCount).
//
// The caches are plain thread-local data, ready before any constructor runs.
// A thread attaches them on its first locked pool request: from then on
// they take cells, and a thread-local CacheOwner gives every cached cell
// back when the thread ends. After that the thread's pool requests go to the
// pools under the lock (for destructors that run later, and after main).
constexpr uint32_t kCacheCells = 64;      // stack size for 8..256-byte cells
constexpr uint32_t kLargeCacheCells = 8;  // for 16384-byte cells

struct CellCache {
  // Written by the owning thread only; read by others only to sum up counts.
  std::atomic<uint32_t> count{0};
  // 0 while the thread is not attached, or gone: every push takes the lock.
  uint32_t capacity = 0;
  void* cells[kCacheCells] = {};  // [count - 1] is handed out next
};

enum class CacheState : uint8_t { kDetached, kAttached, kGone };

struct ThreadCaches {
  CellCache caches[kPoolCount];
  // The cell areas of the two general pool pages this thread last freed
  // into, the latest first, so that a run of frees into one page, or into
  // two pages in turn (a text that moves to a larger cell frees the old one
  // beside cells of the new size), skips the page table.
  PageCells lastPage;
  PageCells previousPage;
  ThreadCaches* next = nullptr;  // attached threads, under the lock
  ThreadCaches* prev = nullptr;
  CacheState state = CacheState::kDetached;
};

constinit thread_local ThreadCaches t_caches;
ThreadCaches* s_attached = nullptr;  // under the lock

void ReleaseThreadCaches();

struct CacheOwner {
  constexpr CacheOwner() = default;
  ~CacheOwner() { ReleaseThreadCaches(); }
  CacheOwner(const CacheOwner&) = delete;
  CacheOwner& operator=(const CacheOwner&) = delete;
  bool armed = false;
};

thread_local CacheOwner t_cacheOwner;

// Makes sure that the calling thread's CacheOwner exists before its caches
// are attached. Called before the lock is taken where possible: the first
// use of the thread-local registers its destructor with the C library, which
// takes a lock of its own that the manager's lock must not be held across.
inline void ArmCacheOwner() {
  if (t_caches.state == CacheState::kDetached) t_cacheOwner.armed = true;
}

// Under the lock: the calling thread's caches start taking cells.
void AttachThreadCaches(ThreadCaches& t) {
  t_cacheOwner.armed = true;  // normally done already by ArmCacheOwner
  for (int i = 0; i < kPoolCount; ++i) t.caches[i].capacity = i == kPool16384 ? kLargeCacheCells : kCacheCells;
  t.next = s_attached;
  t.prev = nullptr;
  if (s_attached != nullptr) s_attached->prev = &t;
  s_attached = &t;
  t.state = CacheState::kAttached;
}

// Under the lock: the oldest n cells of a cache go back to the pool's free
// list, the newest of them ending at the front.
void ReturnCells(int index, CellCache& cache, uint32_t n) {
  CBucketBase* pool = s_pools[index];
  const uint32_t count = cache.count.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < n; ++i) pool->PushFree(cache.cells[i]);
  std::memmove(cache.cells, cache.cells + n, (count - n) * sizeof(void*));
  cache.count.store(count - n, std::memory_order_relaxed);
}

// The thread ends: every cached cell goes back to its pool, and the caches
// are never attached again (also when they never were).
void ReleaseThreadCaches() {
  LockGuard guard;
  ThreadCaches& t = t_caches;
  if (t.state == CacheState::kAttached) {
    for (int i = 0; i < kPoolCount; ++i) {
      CellCache& cache = t.caches[i];
      ReturnCells(i, cache, cache.count.load(std::memory_order_relaxed));
      cache.capacity = 0;
    }
    if (t.prev != nullptr) {
      t.prev->next = t.next;
    } else {
      s_attached = t.next;
    }
    if (t.next != nullptr) t.next->prev = t.prev;
    t.next = t.prev = nullptr;
  }
  t.state = CacheState::kGone;
}

// A pool request that the cache cannot serve: under the lock, refills the
// cache (or, with the caches gone, takes one cell), or makes a heap block
// while the pools are not enabled yet.
__attribute__((noinline)) void* AllocSlow(int index, uint32_t size, bool clear) {
  void* p;
  uint32_t clearBytes = CellBytes(index);
  ArmCacheOwner();
  {
    LockGuard guard;
    if (!s_poolsEnabled) {
      p = HeapAlloc(size);
      clearBytes = size;
    } else {
      if (!s_poolsStarted) StartPools();
      CBucketBase* pool = s_pools[index];
      if (pool->m_freeList == nullptr) AddPageTo(index);
      ThreadCaches& t = t_caches;
      if (t.state == CacheState::kDetached) AttachThreadCaches(t);
      if (t.state == CacheState::kGone) {
        p = pool->PopFree();
      } else {
        // Up to half a cache from the list: the first cell is handed out at
        // once, the others stacked so that they come out in list order.
        CellCache& cache = t.caches[index];
        const uint32_t batch = cache.capacity / 2;
        void* taken[kCacheCells / 2];
        uint32_t n = 0;
        while (n < batch && pool->m_freeList != nullptr) taken[n++] = pool->PopFree();
        for (uint32_t i = 1; i < n; ++i) cache.cells[n - 1 - i] = taken[i];
        cache.count.store(n - 1, std::memory_order_relaxed);
        p = taken[0];
      }
    }
  }
  // Only the caller knows the block yet: clear it outside the lock.
  if (clear && p != nullptr) std::memset(p, 0, clearBytes);
  return p;
}

// A cell of general pool index that the cache cannot take as it is: under
// the lock, attaches the caches, makes room in a full one, or with the
// caches gone puts the cell on the pool's list.
void FreeCellLocked(int index, void* p) {
  ArmCacheOwner();
  LockGuard guard;
  ThreadCaches& t = t_caches;
  if (t.state == CacheState::kDetached) AttachThreadCaches(t);
  if (t.state == CacheState::kGone) {
    s_pools[index]->PushFree(p);
    return;
  }
  CellCache& cache = t.caches[index];
  uint32_t count = cache.count.load(std::memory_order_relaxed);
  if (count == cache.capacity) {
    ReturnCells(index, cache, cache.capacity / 2);
    count -= cache.capacity / 2;
  }
  cache.cells[count] = p;
  cache.count.store(count + 1, std::memory_order_relaxed);
}

// Free beyond the quick case: null, a cell of another page than the last
// one, a full cache, a heap block or a foreign pointer.
__attribute__((noinline)) void FreeSlow(void* p) {
  if (p == nullptr) return;
  const PageCells* cells = FindPage(p);
  if (cells == nullptr) return FreeHeapBlock(p);
  if (!IsCell(*cells, p)) return ReportRefusedFree(p);
  if (cells->index == kNoPool) {
    LockGuard guard;
    cells->pool->PushFree(p);
    return;
  }
  ThreadCaches& t = t_caches;
  if (t.lastPage.first != cells->first) {
    t.previousPage = t.lastPage;
    t.lastPage = *cells;
  }
  CellCache& cache = t.caches[cells->index];
  const uint32_t count = cache.count.load(std::memory_order_relaxed);
  if (count < cache.capacity) {
    cache.cells[count] = p;
    cache.count.store(count + 1, std::memory_order_relaxed);
    return;
  }
  FreeCellLocked(cells->index, p);
}

// A pool cell from the calling thread's cache, or null when it is empty.
inline void* PopCached(int index) {
  CellCache& cache = t_caches.caches[index];
  const uint32_t count = cache.count.load(std::memory_order_relaxed);
  if (count == 0) return nullptr;
  cache.count.store(count - 1, std::memory_order_relaxed);
  return cache.cells[count - 1];
}

// Alloc beyond 1..256 bytes: size 0, the 16384 pool and heap blocks.
__attribute__((noinline)) void* AllocOther(uint32_t size, bool clear) {
  if (size == 0) return nullptr;
  if (size == 16384) {
    void* p = PopCached(kPool16384);
    if (p == nullptr) return AllocSlow(kPool16384, size, clear);
    return clear ? std::memset(p, 0, 16384) : p;
  }
  void* p;
  {
    LockGuard guard;
    p = HeapAlloc(size);
  }
  // Only the caller knows the block yet: clear it outside the lock.
  if (clear && p != nullptr) std::memset(p, 0, size);
  return p;
}

}  // namespace

// ---------------------------------------------------------- public interface

void MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHandler handler) {
  s_outOfMemory.store(handler != nullptr ? handler : &DefaultOutOfMemory);
}

void MemoryManager_OutOfMemory(size_t requested) {
  s_outOfMemory.load()(requested);
  std::abort();  // a handler that returns leaves nothing sound to go on with
}

CBucketBase* MemoryManager_GetPool(int index) {
  return index >= 0 && index < kPoolCount ? s_pools[index] : nullptr;
}

int32_t MemoryManager_CachedCells(const CBucketBase* pool) {
  LockGuard guard;
  int index = kNoPool;
  for (int i = 0; i < kPoolCount; ++i) {
    if (s_pools[i] == pool) index = i;
  }
  if (index == kNoPool) return 0;
  uint32_t cached = 0;
  for (const ThreadCaches* t = s_attached; t != nullptr; t = t->next) {
    cached += t->caches[index].count.load(std::memory_order_relaxed);
  }
  return int32_t(cached);
}

void MemoryManager_AddPageRange(uintptr_t first, uintptr_t last) {
  LockGuard guard;
  // The page's header already names its pool.
  CBucketBase* pool = reinterpret_cast<const CBucketBase::Page*>(first)->owner;
  const uint32_t cellSize = pool->m_cellSize;
  PageCells cells;
  cells.first = (first + 8 + cellSize) & ~uintptr_t(cellSize - 1);
  cells.span = uintptr_t(pool->m_cellsPerPage) * cellSize;
  cells.mask = cellSize - 1;
  cells.pool = pool;
  cells.index = kNoPool;
  for (int i = 0; i < kPoolCount; ++i) {
    if (s_pools[i] == pool) cells.index = i;
  }

  const PageTable* old = s_pageTable.load(std::memory_order_relaxed);
  const uint32_t count = old != nullptr ? old->count : 0;
  const size_t bytes = sizeof(PageTable) + (size_t(count) + 1) * (sizeof(PageRange) + sizeof(PageCells));
  auto* table = static_cast<PageTable*>(std::malloc(bytes));
  if (table == nullptr) MemoryManager_OutOfMemory(bytes);
  table->previous = old;
  table->count = count + 1;
  // The new page goes before the first page whose first address is above it.
  uint32_t at = 0;
  while (at < count && old->Ranges()[at].first <= first) ++at;
  for (uint32_t i = 0, from = 0; i <= count; ++i) {
    if (i == at) {
      table->Ranges()[i] = PageRange{first, last};
      new (&table->Cells()[i]) PageCells(cells);
    } else {
      table->Ranges()[i] = old->Ranges()[from];
      new (&table->Cells()[i]) PageCells(old->Cells()[from]);
      ++from;
    }
  }
  s_pageTable.store(table, std::memory_order_release);
}

void* MemoryManager::Alloc(uint32_t size, const char*, int, bool clear) {
  if (size - 1 >= 256) return AllocOther(size, clear);  // also size 0
  // A cache only holds cells once the pools are enabled; before that the
  // slow path makes a heap block.
  const int index = SmallPoolIndex(size);
  void* p = PopCached(index);
  if (p == nullptr) return AllocSlow(index, size, clear);
  // A pool cell is cleared whole.
  return clear ? std::memset(p, 0, 8u << index) : p;
}

namespace {
// Puts a cell of the page into the thread's cache when that has room.
inline bool CacheFreedCell(ThreadCaches& t, const PageCells& page, void* p) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - page.first;
  if (offset >= page.span || (offset & page.mask) != 0) return false;
  CellCache& cache = t.caches[page.index];
  const uint32_t count = cache.count.load(std::memory_order_relaxed);
  if (count >= cache.capacity) return false;
  cache.cells[count] = p;
  cache.count.store(count + 1, std::memory_order_relaxed);
  return true;
}
}  // namespace

void MemoryManager::Free(void* p) {
  // Quick case: a cell of one of the two pages this thread last freed into,
  // with room in the cache. Every pointer on a cell boundary of a page's
  // cell area is a cell; null never matches (nor anything while a span is
  // still 0).
  ThreadCaches& t = t_caches;
  if (CacheFreedCell(t, t.lastPage, p) || CacheFreedCell(t, t.previousPage, p)) return;
  FreeSlow(p);
}

void* MemoryManager::Realloc(void* p, uint32_t size, const char* file, int line) {
  return Resize(p, size, file, line, true);
}

void* MemoryManager::Grow(void* p, uint32_t size, const char* file, int line) {
  return Resize(p, size, file, line, false);
}

void* MemoryManager::Resize(void* p, uint32_t size, const char* file, int line, bool clear) {
  if (p == nullptr) return size == 0 ? nullptr : Alloc(size, file, line, clear);
  ArmCacheOwner();  // Alloc and Free below may attach the caches
  {
    LockGuard guard;
    uint32_t current = BlockSize(p);
    if (current != 0) {
      if (size <= current) return p;  // blocks never shrink
      // A heap block that stays a heap block grows in place through the C
      // heap (no copy when the heap can extend it), the new bytes cleared
      // when asked.
      const bool heapToHeap = size - 1 >= 256 && size != CellBytes(kPool16384);
      if (ptrdiff_t slot = heapToHeap ? RegistryFind(p) : -1; slot >= 0 && size < 0xFFFFFFFFu - kHeaderSize) {
        RegistryErase(size_t(slot));
        const size_t bytes = size_t(size) + kHeaderSize;
        auto* header = static_cast<uint32_t*>(std::realloc(HeaderOf(p), bytes));
        if (header == nullptr) MemoryManager_OutOfMemory(bytes);
        if (clear) std::memset(reinterpret_cast<uint8_t*>(header + 4) + current, 0, size - current);
        header[0] = size;
        s_total += size - current;
        void* grown = header + 4;
        RegistryInsert(reinterpret_cast<uintptr_t>(grown));
        return grown;
      }
      void* q = Alloc(size, file, line, clear);
      if (q == nullptr) return nullptr;  // size overflows; the old block stays
      std::memcpy(q, p, current);
      Free(p);
      return q;
    }
  }
  if (g_RunnerLog != nullptr) g_RunnerLog->Output("Why are we reallocing a block that we didn't alloc?!\n");
  return nullptr;
}

void* MemoryManager::ReallocInPlace(void** pp, uint32_t size, const char* file, int line) {
  *pp = Realloc(*pp, size, file, line);
  return *pp;
}

// The capacity note (core/memory_capacity_note.h) and the change count
// that dates it.
namespace memory_note {
constinit thread_local CapacityNote t_capacityNote;
std::atomic<uint64_t> s_heapBlockChanges{0};
}  // namespace memory_note
using memory_note::CapacityNote;
using memory_note::t_capacityNote;

uint32_t MemoryManager::BlockCapacity(const void* p) {
  if (p == nullptr) return 0;
  CapacityNote& note = t_capacityNote;
  if (note.block == p && note.changes == s_heapBlockChanges.load(std::memory_order_acquire)) return note.capacity;
  // A pool cell's size needs no lock (pages stay as they are once made).
  if (const PageCells* cells = FindPage(p)) {
    if (!IsCell(*cells, p)) return 0;
    const uint32_t capacity = uint32_t(cells->mask + 1);
    note = {p, capacity, s_heapBlockChanges.load(std::memory_order_relaxed)};
    return capacity;
  }
  LockGuard guard;
  const uint32_t capacity = BlockSize(const_cast<void*>(p));
  note = {p, capacity, s_heapBlockChanges.load(std::memory_order_relaxed)};
  return capacity;
}

bool MemoryManager::IsAllocated(const void* p) {
  if (p == nullptr) return false;
  LockGuard guard;
  return RegistryFind(p) >= 0;
}

void MemoryManager::Init() {
  LockGuard guard;
  s_poolsEnabled = true;
}

void MemoryManager::Shutdown() {}

void MemoryManager::PrintTotal() {
  uint64_t total = GetTotal();
  if (g_RunnerLog != nullptr) {
    g_RunnerLog->Output("Total memory used = %d(0x%08lx) bytes\n", int(total), static_cast<unsigned long>(total));
  }
}

uint64_t MemoryManager::GetTotal() {
  LockGuard guard;
  return s_total;
}

__attribute__((noinline)) char* MemoryManager::DumpStack() {
  void* frames[100];
  int count = backtrace(frames, 100);
  // The frame after this function's own is the one holding our return
  // address (a wrapper of backtrace may add frames in front of ours).
  int callerFrame = 1;
  for (int i = 0; i < count; ++i) {
    if (frames[i] == __builtin_return_address(0)) {
      callerFrame = i;
      break;
    }
  }
  std::string text;
  // The callers are numbered from the outermost frame's 0 upwards.
  for (int i = callerFrame; i < count; ++i) {
    std::string name = "<unknown>";
    uintptr_t start = reinterpret_cast<uintptr_t>(frames[i]);
    Dl_info info;
    if (dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) {
      int status = -1;
      char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      name = status == 0 && plain != nullptr ? plain : info.dli_sname;
      std::free(plain);
      start = reinterpret_cast<uintptr_t>(info.dli_saddr);
    }
    if (name.size() > 255) name.resize(255);
    char line[320];
    std::snprintf(line, sizeof line, "%i: %s - 0x%0X\r\n", count - 1 - i, name.c_str(),
                  static_cast<unsigned>(start & 0xFFFFFFFFu));
    text += line;
  }
  auto* result = static_cast<char*>(Alloc(uint32_t(text.size() + 1), __FILE__, __LINE__, false));
  std::memcpy(result, text.c_str(), text.size() + 1);
  return result;
}

void MemoryManager::PushTag(const char*) {}
void MemoryManager::PopTag() {}
void MemoryManager::ReportStats(int, const char*) {}

void MemoryManager::Lock() { TheLock().Lock(); }
void MemoryManager::Unlock() { TheLock().Unlock(); }
