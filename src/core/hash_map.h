// CHashMap: an open-addressing map from a 32-bit key to a pointer, with
// Robin Hood insertion and backward-shift deletion; the id maps of a room's
// layers, elements and instance elements.
//
// A slot holds {key, value, hash}; hash 0 marks an empty slot. The hash of
// a key is (key + 1) AND 0x7fffffff with bit 31 set, so no key hashes to
// the empty mark (key -1 and key 0x7fffffff included) while the home slot,
// hash AND mask, is that of the plain (key + 1) AND 0x7fffffff. Keys that
// share a hash (keys 2^31 apart) are told apart by the key itself.
//
// Capacity is a power of two. An insert that finds more entries than the
// grow threshold, trunc(capacity x 0.6f) with the capacity as a float and
// the product in double precision (76 for 128 slots, 153 for 256, 307 for
// 512), doubles the capacity first. A map without slots takes 128 on its
// first insert.
//
// Slots come from the engine allocator. Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/hash.h"
#include "core/memory_manager.h"

template <class T>
class CHashMap {
 public:
  struct Slot {
    int32_t key;
    T* value;
    uint32_t hash;  // 0: empty
  };

  static constexpr int32_t kDefaultCapacity = 128;

  CHashMap() = default;
  ~CHashMap() { Free(); }
  CHashMap(const CHashMap&) = delete;
  CHashMap& operator=(const CHashMap&) = delete;

  static uint32_t Hash(int32_t key) { return (static_cast<uint32_t>(CHash_HashInt(key)) & 0x7fffffffu) | 0x80000000u; }
  static int32_t ThresholdFor(int32_t capacity) {
    return static_cast<int32_t>(static_cast<double>(static_cast<float>(capacity)) * static_cast<double>(0.6f));
  }

  // Empty slots of that capacity (a power of two), replacing any held.
  void Init(int32_t capacity) {
    Free();
    m_slots = static_cast<Slot*>(VD_CALLOC(sizeof(Slot) * static_cast<uint32_t>(capacity)));
    m_capacity = capacity;
    m_mask = capacity - 1;
    m_growThreshold = ThresholdFor(capacity);
    m_count = 0;
  }
  // Releases the slots; the map is empty without capacity.
  void Free() {
    if (m_slots != nullptr) VD_FREE(m_slots);
    m_slots = nullptr;
    m_capacity = m_count = m_mask = m_growThreshold = 0;
  }
  // Empties the map, keeping its capacity.
  void Clear() {
    if (m_slots != nullptr) std::memset(static_cast<void*>(m_slots), 0, sizeof(Slot) * static_cast<size_t>(m_capacity));
    m_count = 0;
  }

  // The value slot of the key, or null.
  T** Find(int32_t key) {
    const int32_t i = SlotOf(key);
    return i >= 0 ? &m_slots[i].value : nullptr;
  }
  T* Get(int32_t key) {
    T** at = Find(key);
    return at != nullptr ? *at : nullptr;
  }

  void Insert(int32_t key, T* value) {
    if (m_slots == nullptr) Init(kDefaultCapacity);
    if (m_count > m_growThreshold) Grow();
    ++m_count;
    Slot carried{key, value, Hash(key)};
    int32_t i = static_cast<int32_t>(carried.hash & static_cast<uint32_t>(m_mask));
    int32_t d = 0;
    while (m_slots[i].hash != 0) {
      Slot& slot = m_slots[i];
      const int32_t e = ProbeDistance(slot.hash, i);
      if (e < d) {
        const Slot held = slot;
        slot = carried;
        carried = held;
        d = e;
      } else if (e == d && slot.hash == carried.hash && slot.key == carried.key) {
        slot.value = carried.value;
        --m_count;
        return;
      }
      i = (i + 1) & m_mask;
      ++d;
    }
    m_slots[i] = carried;
  }

  // False when the key is absent.
  bool Remove(int32_t key) {
    int32_t i = SlotOf(key);
    if (i < 0) return false;
    for (;;) {
      const int32_t j = (i + 1) & m_mask;
      if (m_slots[j].hash == 0 || ProbeDistance(m_slots[j].hash, j) == 0) break;
      m_slots[i] = m_slots[j];
      i = j;
    }
    m_slots[i] = Slot{0, nullptr, 0};
    --m_count;
    return true;
  }

  // Calls f(key, value) for every entry in slot order; f must not change
  // the map.
  template <class F>
  void ForEach(F f) const {
    for (int32_t i = 0; i < m_capacity; ++i)
      if (m_slots[i].hash != 0) f(m_slots[i].key, m_slots[i].value);
  }

  int32_t Capacity() const { return m_capacity; }
  int32_t Count() const { return m_count; }
  int32_t GrowThreshold() const { return m_growThreshold; }
  const Slot* Slots() const { return m_slots; }

 private:
  int32_t ProbeDistance(uint32_t hash, int32_t i) const {
    return (m_capacity - static_cast<int32_t>(hash & static_cast<uint32_t>(m_mask)) + i) & m_mask;
  }
  int32_t SlotOf(int32_t key) const {
    if (m_slots == nullptr) return -1;
    const uint32_t h = Hash(key);
    int32_t i = static_cast<int32_t>(h & static_cast<uint32_t>(m_mask));
    for (int32_t d = 0; m_slots[i].hash != 0; ++d) {
      if (m_slots[i].hash == h && m_slots[i].key == key) return i;
      if (d > ProbeDistance(m_slots[i].hash, i)) return -1;
      i = (i + 1) & m_mask;
    }
    return -1;
  }
  void Grow() {
    Slot* old = m_slots;
    const int32_t oldCapacity = m_capacity;
    m_slots = nullptr;
    Init(oldCapacity * 2);
    for (int32_t i = 0; i < oldCapacity; ++i)
      if (old[i].hash != 0) Insert(old[i].key, old[i].value);
    VD_FREE(old);
  }

  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_mask = 0;
  int32_t m_growThreshold = 0;
  Slot* m_slots = nullptr;
};
