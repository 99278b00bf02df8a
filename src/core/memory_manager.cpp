// Temporary allocator over the C heap; replaced by the pooled manager.
#include "core/memory_manager.h"

#include <cstdlib>
#include <cstring>

void* MemoryManager::Alloc(uint32_t size, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  return clear ? std::calloc(1, size) : std::malloc(size);
}
void* MemoryManager::Realloc(void* p, uint32_t size, const char*, int) { return std::realloc(p, size); }
void* MemoryManager::ReallocInPlace(void** pp, uint32_t size, const char* file, int line) {
  *pp = Realloc(*pp, size, file, line);
  return *pp;
}
void MemoryManager::Free(void* p) { std::free(p); }
bool MemoryManager::IsAllocated(const void*) { return false; }
void MemoryManager::Init() {}
void MemoryManager::Shutdown() {}
void MemoryManager::PrintTotal() {}
uint64_t MemoryManager::GetTotal() { return 0; }
char* MemoryManager::DumpStack() { return nullptr; }
void MemoryManager::PushTag(const char*) {}
void MemoryManager::PopTag() {}
void MemoryManager::ReportStats(int, const char*) {}
void MemoryManager::Lock() {}
void MemoryManager::Unlock() {}
