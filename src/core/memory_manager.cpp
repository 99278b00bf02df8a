// The engine allocator: seven general cell pools, a sorted page table that
// maps a pointer to its pool, and header-marked C-heap blocks for every other
// size, all under one recursive lock.
#include "core/memory_manager.h"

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

constexpr int kPool16384 = 6;
constexpr int kNoPool = -1;

bool s_poolsEnabled = false;
uint64_t s_total = 0;

// Pool index for a request: 0..5 for 1..256 bytes (smallest cell that
// holds it), 6 for exactly 16384 bytes, kNoPool otherwise.
inline int PoolIndex(uint32_t size) {
  if (size <= 8) return 0;
  if (size <= 256) return 29 - __builtin_clz(size - 1);  // bit width of size-1, minus 3
  return size == 16384 ? kPool16384 : kNoPool;
}

void* AllocFromPool(int index) {
  switch (index) {
    case 0: return s_pool8.AllocCell();
    case 1: return s_pool16.AllocCell();
    case 2: return s_pool32.AllocCell();
    case 3: return s_pool64.AllocCell();
    case 4: return s_pool128.AllocCell();
    case 5: return s_pool256.AllocCell();
    default: return s_pool16384.AllocCell();
  }
}

// --------------------------------------------------------------- page table

// Sorted by first address; read as one rising list first0, last0, first1, ...
struct PageRange {
  uintptr_t first;
  uintptr_t last;
};

PageRange* s_pageTable = nullptr;
uint32_t s_pageCount = 0;
uint32_t s_pageCapacity = 0;

void CreatePageTable() {
  s_pageTable = static_cast<PageRange*>(std::malloc(16 * sizeof(PageRange)));
  if (s_pageTable == nullptr) MemoryManager_OutOfMemory(16 * sizeof(PageRange));
  s_pageCapacity = 16;
  s_pageCount = 0;
}

// The first pool request: the page table and seven empty pools.
void StartPools() {
  CreatePageTable();
  CBucketBase* pools[] = {&s_pool8, &s_pool16, &s_pool32, &s_pool64, &s_pool128, &s_pool256, &s_pool16384};
  for (CBucketBase* pool : pools) {
    pool->Reset();
    pool->m_free = 0;
  }
}

// The page of a general pool that p lies in (after the page's first byte, at
// or before its last), or null.
inline CBucketBase::Page* FindPage(const void* p) {
  const auto* addresses = reinterpret_cast<const uintptr_t*>(s_pageTable);
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  // Branch-free lower bound: the first address not below a.
  const uintptr_t* base = addresses;
  size_t n = size_t(s_pageCount) * 2;
  if (n == 0) return nullptr;
  while (n > 1) {
    size_t half = n / 2;
    base = base[half - 1] < a ? base + half : base;
    n -= half;
  }
  if (*base < a) ++base;
  size_t index = size_t(base - addresses);
  if (index >= size_t(s_pageCount) * 2 || (index & 1) == 0) return nullptr;
  return reinterpret_cast<CBucketBase::Page*>(addresses[index - 1]);
}

// True when p is the start of one of the page's cells (general pool layout).
inline bool IsCellOfPage(const CBucketBase::Page* page, const void* p) {
  const uint32_t cellSize = page->owner->m_cellSize;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const uintptr_t first = (reinterpret_cast<uintptr_t>(page) + 8 + cellSize) & ~uintptr_t(cellSize - 1);
  return (a & (cellSize - 1)) == 0 && a >= first && a < first + size_t(page->owner->m_cellsPerPage) * cellSize;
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

void RegistryInsert(const void* p) {
  if (s_blocks == nullptr || (s_blockCount + 1) * 2 > s_blockMask + 1) RegistryGrow();
  const uintptr_t key = ~reinterpret_cast<uintptr_t>(p);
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

// Removes the entry at position i, shifting later members of its probe run
// back so that no search is cut short.
void RegistryErase(size_t i) {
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
  RegistryInsert(p);
  s_total += size;
  return p;
}

inline uint32_t* HeaderOf(void* p) { return static_cast<uint32_t*>(p) - 4; }

// The current size of a block the manager handed out (cell size of a pool
// cell, requested size of a heap block), or 0 for any other pointer. Called
// under the lock.
uint32_t BlockSize(void* p) {
  if (CBucketBase::Page* page = FindPage(p)) return IsCellOfPage(page, p) ? page->owner->m_cellSize : 0;
  return RegistryFind(p) >= 0 ? HeaderOf(p)[0] : 0;
}

void ReportRefusedFree([[maybe_unused]] const void* p) {
#ifndef NDEBUG
  if (g_RunnerLog != nullptr) {
    g_RunnerLog->Output("MemoryManager::Free: refused %p, a pointer the memory manager did not hand out\n", p);
  }
#endif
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
  CBucketBase* pools[] = {&s_pool8, &s_pool16, &s_pool32, &s_pool64, &s_pool128, &s_pool256, &s_pool16384};
  return index >= 0 && index < 7 ? pools[index] : nullptr;
}

void MemoryManager_AddPageRange(uintptr_t first, uintptr_t last) {
  LockGuard guard;
  if (s_pageTable == nullptr) CreatePageTable();
  if (s_pageCount + 1 >= s_pageCapacity) {
    uint32_t capacity = s_pageCapacity * 3 / 2;
    auto* table = static_cast<PageRange*>(std::realloc(s_pageTable, capacity * sizeof(PageRange)));
    if (table == nullptr) MemoryManager_OutOfMemory(capacity * sizeof(PageRange));
    s_pageTable = table;
    s_pageCapacity = capacity;
  }
  uint32_t at = 0;
  while (at < s_pageCount && s_pageTable[at].first <= first) ++at;
  std::memmove(s_pageTable + at + 1, s_pageTable + at, (s_pageCount - at) * sizeof(PageRange));
  s_pageTable[at] = PageRange{first, last};
  ++s_pageCount;
}

void* MemoryManager::Alloc(uint32_t size, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  void* p;
  uint32_t clearBytes = size;
  {
    LockGuard guard;
    int index = s_poolsEnabled ? PoolIndex(size) : kNoPool;
    if (index != kNoPool) {
      if (s_pageTable == nullptr) StartPools();
      p = AllocFromPool(index);
      clearBytes = index == kPool16384 ? 16384u : 8u << index;
    } else {
      p = HeapAlloc(size);
    }
  }
  // Only the caller knows the block yet: clear it outside the lock.
  if (clear && p != nullptr) std::memset(p, 0, clearBytes);
  return p;
}

void MemoryManager::Free(void* p) {
  if (p == nullptr) return;
  {
    LockGuard guard;
    if (CBucketBase::Page* page = FindPage(p)) {
      if (IsCellOfPage(page, p)) {
        page->owner->PushFree(p);
        return;
      }
    } else if (ptrdiff_t slot = RegistryFind(p); slot >= 0) {
      RegistryErase(size_t(slot));
      uint32_t* header = HeaderOf(p);
      s_total -= header[0];
      std::free(header);
      return;
    }
  }
  ReportRefusedFree(p);
}

void* MemoryManager::Realloc(void* p, uint32_t size, const char* file, int line) {
  if (p == nullptr) return size == 0 ? nullptr : Alloc(size, file, line, true);
  {
    LockGuard guard;
    uint32_t current = BlockSize(p);
    if (current != 0) {
      if (size <= current) return p;  // blocks never shrink
      void* q = Alloc(size, file, line, true);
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
