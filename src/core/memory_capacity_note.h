// The capacity the memory manager noted last on this thread, read inline.
// MemoryManager::BlockCapacity answers a block asked again from its note
// without looking the block up; a loop that grows a table one item at a
// time asks for the same block at every step, and reads the note here for
// the cost of a few loads instead of a call.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/memory_manager.h"

namespace memory_note {

// The last block whose capacity this thread asked, with the answer and the
// registry changes at the time. A pool cell's answer holds for good (pool
// pages are never given back, so the address stays a cell of the same
// size); a heap block's until a heap block goes anywhere (the caller holds
// the block, so it is not freed under it by another thread).
struct CapacityNote {
  const void* block = nullptr;
  uint32_t capacity = 0;
  uint64_t changes = 0;
};
extern constinit thread_local CapacityNote t_capacityNote;

// Raised whenever a heap block leaves the registry (freed, or moved and
// resized by a realloc): a capacity noted before then may be stale.
extern std::atomic<uint64_t> s_heapBlockChanges;

}  // namespace memory_note

// MemoryManager::BlockCapacity(p), from the note when it answers for p.
inline uint32_t MemoryManager_BlockCapacityNoted(const void* p) {
  const memory_note::CapacityNote& note = memory_note::t_capacityNote;
  if (note.block == p && p != nullptr &&
      note.changes == memory_note::s_heapBlockChanges.load(std::memory_order_acquire))
    return note.capacity;
  return MemoryManager::BlockCapacity(p);
}
