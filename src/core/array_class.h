// Growable arrays of the resource tables and the loader: {capacity, count,
// growth step, items}, the items on the engine allocator.
//
// The pointer arrays differ only in what happens to an element when the
// array is cleared (SetLength(0)) or destroyed:
//   cARRAY_CLASS            owns its objects and deletes them;
//   cARRAY_CLASS_NO_DELETE  borrows them and leaves them alone;
//   cARRAY_MEMORY           owns blocks of the memory manager (names, raw
//                           memory) and frees them; every element it holds
//                           must come from MemoryManager.
// cARRAY_STRUCTURE holds plain records by value.
//
// The capacity only grows or is cleared: a smaller non-zero length (or one
// whose items would not fit in 4 GB) is ignored, so the count never exceeds
// the capacity. Main thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/memory_manager.h"

namespace array_policy {
struct Delete {
  template <typename T>
  static void Dispose(T* item) {
    delete item;
  }
};
struct Keep {
  template <typename T>
  static void Dispose(T*) {}
};
struct Free {
  template <typename T>
  static void Dispose(T* item) {
    if (item != nullptr) VD_FREE(const_cast<std::remove_const_t<T>*>(item));
  }
};
}  // namespace array_policy

template <typename T, typename Policy>
class cARRAY_POINTERS {
 public:
  explicit cARRAY_POINTERS(int32_t growthStep = 1) : m_step(growthStep > 0 ? growthStep : 1) {}
  ~cARRAY_POINTERS() { SetLength(0); }
  cARRAY_POINTERS(const cARRAY_POINTERS&) = delete;
  cARRAY_POINTERS& operator=(const cARRAY_POINTERS&) = delete;

  int32_t Count() const { return m_count; }
  int32_t Capacity() const { return m_capacity; }

  // The item, or null for an index outside 0 .. count - 1.
  T* GetAt(int32_t index) const { return index >= 0 && index < m_count ? m_items[index] : nullptr; }

  // Stores the item (the old one is not disposed) and raises the count to
  // index + 1 when it was lower. False, storing nothing, for an index
  // outside 0 .. capacity - 1.
  bool SetAt(int32_t index, T* item) {
    if (index < 0 || index >= m_capacity) return false;
    m_items[index] = item;
    if (m_count < index + 1) m_count = index + 1;
    return true;
  }

  // 0 disposes every element, frees the items and sets count and capacity
  // to 0; a larger capacity reallocates (new slots null) without changing
  // the count; an equal or smaller one does nothing.
  void SetLength(int32_t capacity) {
    if (capacity == m_capacity) return;
    if (capacity <= 0) {
      for (int32_t i = 0; i < m_count; ++i) Policy::Dispose(m_items[i]);
      if (m_items != nullptr) VD_FREE(m_items);
      m_items = nullptr;
      m_count = 0;
      m_capacity = 0;
      return;
    }
    if (capacity < m_capacity || uint64_t{sizeof(T*)} * static_cast<uint64_t>(capacity) > UINT32_MAX) return;
    m_items = static_cast<T**>(VD_REALLOC(m_items, sizeof(T*) * static_cast<uint32_t>(capacity)));
    std::memset(m_items + m_capacity, 0, sizeof(T*) * static_cast<size_t>(capacity - m_capacity));
    m_capacity = capacity;
  }

  // Puts the item into the first empty (null) slot below the count, else
  // appends it, first growing by the growth step when the array is full.
  // Returns the slot's index.
  int32_t AddFirstFree(T* item) {
    for (int32_t i = 0; i < m_count; ++i) {
      if (m_items[i] == nullptr) {
        m_items[i] = item;
        return i;
      }
    }
    return Append(item);
  }

  // Stores the item at the count, growing by the growth step when full;
  // -1 when the array cannot grow.
  int32_t Append(T* item) {
    if (m_count >= m_capacity) SetLength(m_capacity + m_step);
    if (m_count >= m_capacity) return -1;
    m_items[m_count] = item;
    return m_count++;
  }

  // Takes the element out without disposing it; every later element moves
  // down one place and the count falls by one. Nothing for a bad index.
  void RemoveAt(int32_t index) {
    if (index < 0 || index >= m_count) return;
    std::memmove(m_items + index, m_items + index + 1, sizeof(T*) * static_cast<size_t>(m_count - index - 1));
    m_items[--m_count] = nullptr;
  }

  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_step;
  T** m_items = nullptr;
};

template <typename T>
using cARRAY_CLASS = cARRAY_POINTERS<T, array_policy::Delete>;
template <typename T>
using cARRAY_CLASS_NO_DELETE = cARRAY_POINTERS<T, array_policy::Keep>;
template <typename T>
using cARRAY_MEMORY = cARRAY_POINTERS<T, array_policy::Free>;

// Plain records by value (trivially copyable), new slots zeroed.
template <typename T>
class cARRAY_STRUCTURE {
  static_assert(std::is_trivially_copyable_v<T>, "cARRAY_STRUCTURE holds plain records");

 public:
  explicit cARRAY_STRUCTURE(int32_t growthStep = 1) : m_step(growthStep > 0 ? growthStep : 1) {}
  ~cARRAY_STRUCTURE() { SetLength(0); }
  cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
  cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

  int32_t Count() const { return m_count; }
  int32_t Capacity() const { return m_capacity; }

  // A copy of the record, or a zeroed record for an index outside the count.
  T GetAt(int32_t index) const { return index >= 0 && index < m_count ? m_items[index] : T{}; }
  // The record in place, or null.
  T* At(int32_t index) { return index >= 0 && index < m_count ? &m_items[index] : nullptr; }

  bool SetAt(int32_t index, const T& item) {
    if (index < 0 || index >= m_capacity) return false;
    m_items[index] = item;
    if (m_count < index + 1) m_count = index + 1;
    return true;
  }

  void SetLength(int32_t capacity) {
    if (capacity == m_capacity) return;
    if (capacity <= 0) {
      if (m_items != nullptr) VD_FREE(m_items);
      m_items = nullptr;
      m_count = 0;
      m_capacity = 0;
      return;
    }
    if (capacity < m_capacity || uint64_t{sizeof(T)} * static_cast<uint64_t>(capacity) > UINT32_MAX) return;
    m_items = static_cast<T*>(VD_REALLOC(m_items, sizeof(T) * static_cast<uint32_t>(capacity)));
    std::memset(static_cast<void*>(m_items + m_capacity), 0, sizeof(T) * static_cast<size_t>(capacity - m_capacity));
    m_capacity = capacity;
  }

  int32_t Append(const T& item) {
    if (m_count >= m_capacity) SetLength(m_capacity + m_step);
    if (m_count >= m_capacity) return -1;
    m_items[m_count] = item;
    return m_count++;
  }

  void RemoveAt(int32_t index) {
    if (index < 0 || index >= m_count) return;
    std::memmove(static_cast<void*>(m_items + index), m_items + index + 1,
                 sizeof(T) * static_cast<size_t>(m_count - index - 1));
    --m_count;
    std::memset(static_cast<void*>(m_items + m_count), 0, sizeof(T));
  }

  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_step;
  T* m_items = nullptr;
};
