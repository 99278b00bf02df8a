// The variable map of script-visible objects: an open-addressing robin-hood
// map from a variable slot number to a 16-byte value cell, and the two cell
// pools of the object model (value cells, interpreter stacks).
//
// A key's hash is (key + 1) with the top bit cleared; 0 marks an empty entry
// and a set top bit a deleted one. Look-ups compare hashes only, so keys k
// and k + 2^31 are one key. The map grows (doubling) once its count exceeds
// 0.6 of the capacity. While the capacity is the first one (8), the entries
// live in the map itself, beside its header, so that a look-up reads one
// block; a larger map's entries are a block of their own.
#pragma once

#include <cstdint>

#include "core/hash.h"
#include "core/memory_manager.h"
#include "core/value.h"

// The key and the hash side by side: an entry is 16 bytes.
struct SVariableMapEntry {
  int32_t key;    // variable slot number
  uint32_t hash;  // 0 empty; top bit set: deleted
  SValue* value;  // the value cell
};

constexpr uint32_t VARIABLE_MAP_DELETED = 0x80000000u;

inline uint32_t VariableMap_Hash(int32_t key) { return static_cast<uint32_t>(CHash_HashInt(key)) & 0x7fffffffu; }

class CVariableMap {
 public:
  CVariableMap() = default;
  ~CVariableMap();
  CVariableMap(const CVariableMap&) = delete;
  CVariableMap& operator=(const CVariableMap&) = delete;

  // The capacity whose entries live in the map.
  static constexpr int32_t kInlineCapacity = 8;

  // Sets up an empty entry array for m_capacity (a power of two, set
  // beforehand): the map's own entries for kInlineCapacity, else a new
  // block. The old array, if any, is the caller's, unless it is the map's
  // own (which is then emptied).
  void Init();
  // Stores (key, value); an entry with the same hash and key gets the new
  // value pointer (the old cell is the caller's). Grows first when the
  // count already exceeds the threshold.
  void Insert(int32_t key, SValue* value);
  // Doubles the capacity and re-inserts every live entry.
  void Grow();

  // The position of the key's entry, or -1.
  int32_t FindSlot(int32_t key) const {
    const uint32_t hash = VariableMap_Hash(key);
    const uint32_t mask = static_cast<uint32_t>(m_mask);
    uint32_t position = hash & mask;
    for (uint32_t distance = 0;; ++distance) {
      const uint32_t resident = m_entries[position].hash;
      if (resident == 0) return -1;
      if (resident == hash) return static_cast<int32_t>(position);
      if (distance > ((static_cast<uint32_t>(m_capacity) - (resident & mask) + position) & mask)) return -1;
      position = (position + 1) & mask;
    }
  }
  // The address of the key's value pointer, or null.
  SValue** FindValue(int32_t key) {
    const int32_t position = FindSlot(key);
    return position < 0 ? nullptr : &m_entries[position].value;
  }
  // The n-th live entry in position order (n in 0..count-1): its value
  // pointer's address and key; null for any other n.
  SValue** GetNth(int32_t n, int32_t* key);
  // From position *index on, the next live entry: its value pointer's
  // address and key, *index moved past it; null once the entries end.
  static SValue** IterateNext(CVariableMap* map, int32_t* index, int32_t* key);

  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_mask = 0;
  int32_t m_growThreshold = 0;
  SVariableMapEntry* m_entries = nullptr;  // m_inline or a block of its own
  SVariableMapEntry m_inline[kInlineCapacity] = {};
};

// The object model's private pools: the 16-byte value cells of variable
// maps, and the 32 KB stack blocks of interpreter runs. Main thread only.
using CValueCellPool = CBucket<16, 1048576, 0>;
using CStackPool = CBucket<32768, 1048576, 0>;
extern CValueCellPool g_ValueCellPool;
extern CStackPool g_StackPool;

// A fresh value cell: kind word = kind, flags and payload zero.
inline SValue* ValueCell_Alloc(uint32_t kind) {
  SValue* cell = static_cast<SValue*>(g_ValueCellPool.AllocCell());
  cell->v64 = 0;
  cell->flags = 0;
  cell->kind = kind;
  return cell;
}
// Gives a cell back; false (nothing kept) when it is not a cell of the pool.
inline bool ValueCell_Free(SValue* cell) { return g_ValueCellPool.FreeCell(cell); }
