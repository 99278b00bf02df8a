// The engine allocator. Every subsystem allocates through MemoryManager with
// its own source path and line. Requests of 1..256 bytes and of exactly 16384
// bytes come from fixed-size cell pools; every other size comes from the C
// heap behind a 16-byte header {size, 0xDEADC0DE, 0xBAADB00B, 0}.
#pragma once

#include <cstddef>
#include <cstdint>

class MemoryManager {
 public:
  // A block of at least size bytes (zero-filled over size bytes when clear
  // is set); null for size 0 and for sizes whose header would overflow.
  static void* Alloc(uint32_t size, const char* file, int line, bool clear);
  // The block to use from now on; blocks never shrink.
  static void* Realloc(void* p, uint32_t size, const char* file, int line);
  static void* ReallocInPlace(void** pp, uint32_t size, const char* file, int line);
  static void Free(void* p);
  // True only for a heap block handed out by the manager.
  static bool IsAllocated(const void* p);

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
};

#define VD_MALLOC(size) MemoryManager::Alloc((uint32_t)(size), __FILE__, __LINE__, false)
#define VD_CALLOC(size) MemoryManager::Alloc((uint32_t)(size), __FILE__, __LINE__, true)
#define VD_REALLOC(p, size) MemoryManager::Realloc((p), (uint32_t)(size), __FILE__, __LINE__)
#define VD_FREE(p) MemoryManager::Free(p)
