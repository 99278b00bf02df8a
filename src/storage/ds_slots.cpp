/*
 * Grows, releases, copies and marks arrays of values in which a slot owns what it holds. The
 * capacity is also the record of which slots may need releasing, so slots must be released before
 * it is lowered.
 */
#include "storage/ds_slots.h"

#include <cstring>

#include "core/collector.h"
#include "core/memory_manager.h"

bool DsSlots_SetCapacity(SValue** slots, int32_t* capacity, int64_t wanted) {
  if (wanted > DS_MAX_SLOTS || wanted < 0) return false;
  if (wanted <= *capacity) {
    *capacity = static_cast<int32_t>(wanted);
    return true;
  }
  // At the limit of 134217727 slots this is 2147483632 bytes, so the cast loses nothing.
  const auto bytes = static_cast<uint32_t>(wanted * static_cast<int64_t>(sizeof(SValue)));
  auto* grown = static_cast<SValue*>(VD_REALLOC(*slots, bytes));
  if (grown == nullptr) return false;
  // A new block comes zero-filled; a kept one (it was large enough) is not
  // cleared again by the allocator, so its slots beyond the old capacity are
  // zeroed here.
  if (grown == *slots)
    std::memset(static_cast<void*>(grown + *capacity), 0, static_cast<size_t>(wanted - *capacity) * sizeof(SValue));
  *slots = grown;
  *capacity = static_cast<int32_t>(wanted);
  return true;
}

void DsSlots_Release(SValue* slots, int64_t count) {
  for (int64_t i = 0; i < count; ++i) DsSlot_Release(&slots[i]);
}

void DsSlots_Free(SValue** slots, int64_t count) {
  if (*slots == nullptr) return;
  DsSlots_Release(*slots, count);
  VD_FREE(*slots);
  *slots = nullptr;
}

void DsSlots_Mark(const SValue* slots, int64_t count, uint32_t* bits, int32_t capacity) {
  for (int64_t i = 0; i < count; ++i) Gc_MarkValue(&slots[i], bits, capacity);
}

void DsSlots_CopyFrom(SValue* destination, const SValue* source, int64_t count) {
  for (int64_t i = 0; i < count; ++i) DsSlot_Set(&destination[i], &source[i]);
}

bool DsSlots_Assign(SValue** slots, int32_t* capacity, const SValue* source, int32_t sourceCapacity) {
  // Refused before the release below, so the target keeps its values.
  if (sourceCapacity > DS_MAX_SLOTS) return false;
  // Released under the old capacity: going from 32 slots to 16, the values in slots 16 to 31 would
  // otherwise be forgotten while still held.
  DsSlots_Release(*slots, *capacity);
  DsSlots_SetCapacity(slots, capacity, sourceCapacity);
  DsSlots_CopyFrom(*slots, source, sourceCapacity);
  return true;
}
