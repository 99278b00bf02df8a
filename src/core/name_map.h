// CNameMap: an open-addressing robin-hood map from a name to a 32-bit
// number. Used for the built-in variable names, the instance-variable names
// and the sprite names.
//
// An entry keeps the key pointer (the map does not own the text), the value
// and the name's hash: MurmurHash3 (seed 0) with the top bit cleared. A
// stored hash of 0 marks an empty entry, so a name whose hash comes out as 0
// (the empty name among them) is stored under 1 instead. Look-ups compare
// the texts once the hashes agree, so two names with one hash stay apart.
// The map doubles once its count exceeds 0.6 of its capacity. Main thread
// only.
#pragma once

#include <cstdint>

struct SNameMapEntry {
  const char* key;  // the name, owned by whoever inserted it
  int32_t value;
  uint32_t hash;    // 0 empty; a live entry never has the top bit set
};

// The hash a name is stored under: never 0 and never with the top bit set.
uint32_t NameMap_Hash(const char* name);

class CNameMap {
 public:
  CNameMap() = default;
  ~CNameMap();
  CNameMap(const CNameMap&) = delete;
  CNameMap& operator=(const CNameMap&) = delete;

  // A new empty entry array for the capacity (a power of two); the old
  // array is freed, the keys it named are the caller's.
  void Init(int32_t capacity);
  // Stores (key, value). An entry met on the way with the same hash and the
  // same key pointer gets the new value instead. Grows first when the count
  // already exceeds the threshold. Does nothing before Init.
  void Insert(const char* key, int32_t value);
  // Doubles the capacity and re-inserts every live entry.
  void Grow();
  // The position of the entry holding the name, or -1.
  int32_t FindSlot(const char* name) const;
  // The value stored for the name, or `missing`.
  int32_t FindValue(const char* name, int32_t missing) const;
  // Takes the entry at that position (as FindSlot gave it) out by shifting
  // the entries after it back; nothing for a position that holds none.
  void Remove(int32_t position);
  // Frees the entry array; the map is empty with capacity 0.
  void Free();

  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_mask = 0;
  int32_t m_growThreshold = 0;
  SNameMapEntry* m_entries = nullptr;

 private:
  // Insert of an entry whose hash is known (a re-insert by Grow).
  void InsertHashed(SNameMapEntry carried);
};
