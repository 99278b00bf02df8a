// The robin-hood name map.
#include "core/name_map.h"

#include <cstring>
#include <utility>

#include "core/digest.h"
#include "core/memory_manager.h"

namespace {

// Steps from an entry's home slot (hash & mask) to position, wrapping at the table's end: with
// capacity 8, home 6 and position 1 give (8 - 6 + 1) & 7 = 3.
inline uint32_t ProbeDistance(uint32_t hash, uint32_t position, uint32_t capacity, uint32_t mask) {
  return (capacity - (hash & mask) + position) & mask;
}

inline bool SameText(const char* a, const char* b) { return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0); }

}  // namespace

uint32_t NameMap_Hash(const char* name) {
  // Hash 0 marks an empty slot, so a name that hashes to 0 is stored under 1.
  const uint32_t hash = String_Hash(name) & 0x7fffffffu;
  return hash != 0 ? hash : 1u;
}

CNameMap::~CNameMap() { VD_FREE(m_entries); }

void CNameMap::Init(int32_t capacity) {
  VD_FREE(m_entries);
  m_capacity = capacity;
  // Works as a wrap-around mask only when capacity is a power of two; Grow keeps that by doubling.
  m_mask = capacity - 1;
  m_count = 0;
  // The zero fill is what makes every slot start out empty.
  m_entries = static_cast<SNameMapEntry*>(VD_CALLOC(sizeof(SNameMapEntry) * static_cast<uint32_t>(capacity)));
  // Capacity 8 gives 4, so the sixth insert, finding 5 entries, doubles the table first. The slots
  // left empty end the probe loops.
  m_growThreshold = static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
}

void CNameMap::Free() {
  VD_FREE(m_entries);
  m_entries = nullptr;
  m_capacity = m_count = m_mask = m_growThreshold = 0;
}

// Stores the key pointer, not a copy, so the text must outlive its entry. Does nothing before Init
// or after Free.
void CNameMap::Insert(const char* key, int32_t value) {
  if (m_entries == nullptr) return;
  if (m_count > m_growThreshold) Grow();
  InsertHashed({key, value, NameMap_Hash(key)});
}

void CNameMap::InsertHashed(SNameMapEntry carried) {
  const uint32_t capacity = static_cast<uint32_t>(m_capacity);
  const uint32_t mask = static_cast<uint32_t>(m_mask);
  uint32_t position = carried.hash & mask;
  uint32_t distance = 0;
  for (;;) {
    SNameMapEntry& resident = m_entries[position];
    if (resident.hash == 0) {
      resident = carried;
      ++m_count;
      return;
    }
    const uint32_t residentDistance = ProbeDistance(resident.hash, position, capacity, mask);
    if (residentDistance < distance) {
      // The entry nearer its home gives up the slot, and the walk goes on to place the displaced
      // one from its own distance.
      std::swap(carried, resident);
      distance = residentDistance;
    } else if (residentDistance == distance && resident.hash == carried.hash && resident.key == carried.key) {
      resident.value = carried.value;
      return;
    }
    position = (position + 1) & mask;
    ++distance;
  }
}

void CNameMap::Grow() {
  SNameMapEntry* old = m_entries;
  const int32_t oldCapacity = m_capacity;
  // Init frees m_entries, so it must not see the old table, which is still to be read.
  m_entries = nullptr;
  Init(oldCapacity * 2);
  // The stored hashes serve again: the names are not hashed anew.
  for (int32_t i = 0; i < oldCapacity; ++i)
    if (old[i].hash != 0) InsertHashed(old[i]);
  VD_FREE(old);
}

int32_t CNameMap::FindSlot(const char* name) const {
  if (m_entries == nullptr) return -1;
  const uint32_t hash = NameMap_Hash(name);
  const uint32_t capacity = static_cast<uint32_t>(m_capacity);
  const uint32_t mask = static_cast<uint32_t>(m_mask);
  uint32_t position = hash & mask;
  for (uint32_t distance = 0;; ++distance) {
    const SNameMapEntry& resident = m_entries[position];
    if (resident.hash == 0) return -1;
    // Insertion would have put the name here ahead of a resident closer to home, so it cannot lie
    // further on.
    if (distance > ProbeDistance(resident.hash, position, capacity, mask)) return -1;
    if (resident.hash == hash && SameText(resident.key, name)) return static_cast<int32_t>(position);
    position = (position + 1) & mask;
  }
}

int32_t CNameMap::FindValue(const char* name, int32_t missing) const {
  const int32_t position = FindSlot(name);
  return position < 0 ? missing : m_entries[position].value;
}

// Shifts later entries back instead of leaving a marker, so slot numbers from earlier FindSlot
// calls may no longer hold.
void CNameMap::Remove(int32_t found) {
  if (m_entries == nullptr || found < 0 || found >= m_capacity || m_entries[found].hash == 0) return;
  const uint32_t capacity = static_cast<uint32_t>(m_capacity);
  const uint32_t mask = static_cast<uint32_t>(m_mask);
  uint32_t position = static_cast<uint32_t>(found);
  for (;;) {
    const uint32_t next = (position + 1) & mask;
    const uint32_t hash = m_entries[next].hash;
    // An entry already at home must not move back, since lookups start at its home slot.
    if (hash == 0 || ProbeDistance(hash, next, capacity, mask) == 0) break;
    m_entries[position] = m_entries[next];
    position = next;
  }
  m_entries[position] = SNameMapEntry{nullptr, 0, 0};
  --m_count;
}
