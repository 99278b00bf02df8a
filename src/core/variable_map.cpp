// Robin-hood variable map and the object model's cell pools.
#include "core/variable_map.h"

#include <utility>

// Open-addressing hash table from int32 keys to value pointers, along with the statically
// initialized pools. Insert keeps probe chains even by letting an entry far from its home slot
// displace one that is nearer, and Grow rebuilds the table through Init and Insert. A hash of 0
// marks an empty slot, and a flag bit marks a deleted one. Init must run before any other use.
constinit CValueCellPool g_ValueCellPool;
constinit CStackPool g_StackPool;

namespace {

inline uint32_t VariableMapProbeDistance(uint32_t hash, uint32_t position, uint32_t capacity, uint32_t mask) {
  // Wraps round the table end: capacity 8, home slot 6 and position 1 give (8 - 6 + 1) & 7 = 3.
  return (capacity - (hash & mask) + position) & mask;
}

inline bool IsLive(uint32_t hash) { return hash != 0 && (hash & VARIABLE_MAP_DELETED) == 0; }

}  // namespace

CVariableMap::~CVariableMap() {
  // Frees the table only, not the values its entries point to.
  if (m_entries != m_inline) VD_FREE(m_entries);
}

void CVariableMap::Init() {
  // Works as a mask only if the capacity is a power of two.
  m_mask = m_capacity - 1;
  if (m_capacity == kInlineCapacity) {
    for (SVariableMapEntry& entry : m_inline) entry = SVariableMapEntry{0, 0, nullptr};
    m_entries = m_inline;
  } else {
    m_entries =
        static_cast<SVariableMapEntry*>(VD_CALLOC(sizeof(SVariableMapEntry) * static_cast<uint32_t>(m_capacity)));
  }
  m_count = 0;
  // The product of the single-precision 0.6, truncated: 4 for 8, 9 for 16.
  m_growThreshold = static_cast<int32_t>(static_cast<float>(m_capacity) * 0.6f);
}

void CVariableMap::Insert(int32_t key, SValue* value) {
  // Tested before counting: with capacity 8 the threshold is 4, so the sixth insert grows the
  // table.
  if (m_count > m_growThreshold) Grow();
  ++m_count;
  const uint32_t capacity = static_cast<uint32_t>(m_capacity);
  const uint32_t mask = static_cast<uint32_t>(m_mask);
  SVariableMapEntry carried{key, VariableMap_Hash(key), value};
  uint32_t position = carried.hash & mask;
  uint32_t distance = 0;
  for (;;) {
    SVariableMapEntry& resident = m_entries[position];
    if (resident.hash == 0) {
      resident = carried;
      return;
    }
    const uint32_t residentDistance = VariableMapProbeDistance(resident.hash, position, capacity, mask);
    if (residentDistance < distance) {
      std::swap(carried, resident);
      distance = residentDistance;
    } else if (residentDistance == distance && resident.hash == carried.hash && resident.key == carried.key) {
      // The key was present: its value pointer is replaced and the early count undone.
      resident.key = carried.key;
      resident.value = carried.value;
      --m_count;
      return;
    }
    position = (position + 1) & mask;
    ++distance;
  }
}

void CVariableMap::Grow() {
  SVariableMapEntry* old = m_entries;
  const int32_t oldCapacity = m_capacity;
  m_capacity *= 2;
  // Resets m_count, which the inserts below rebuild; deleted entries are dropped.
  Init();
  for (int32_t i = 0; i < oldCapacity; ++i)
    if (IsLive(old[i].hash)) Insert(old[i].key, old[i].value);
  if (old != m_inline) VD_FREE(old);
}

// Counts live entries in slot order, not insertion order. The returned pointer is valid until the
// next Insert, which may move entries.
SValue** CVariableMap::GetNth(int32_t n, int32_t* key) {
  if (n < 0 || n >= m_count) return nullptr;
  for (int32_t i = 0; i < m_capacity; ++i) {
    if (!IsLive(m_entries[i].hash)) continue;
    if (n-- == 0) {
      *key = m_entries[i].key;
      return &m_entries[i].value;
    }
  }
  return nullptr;
}

// Start with *index at 0; it is left one past the returned slot.
SValue** CVariableMap::IterateNext(CVariableMap* map, int32_t* index, int32_t* key) {
  while (*index < map->m_capacity) {
    SVariableMapEntry& entry = map->m_entries[(*index)++];
    if (IsLive(entry.hash)) {
      *key = entry.key;
      return &entry.value;
    }
  }
  return nullptr;
}
