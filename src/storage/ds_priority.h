// CDS_Priority: values with priorities in two parallel unsorted arrays.
// The minimum and maximum are linear scans in which the lowest slot wins
// among equal priorities (Value_Compare at the data-structure tolerance);
// removing an entry moves the last one into its slot, so equal priorities
// do not come out first-in-first-out. Main thread only.
#pragma once

#include <cstdint>

#include "core/value.h"

class CDS_Priority {
 public:
  CDS_Priority() = default;
  ~CDS_Priority() { Clear(); }
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  // Appends copies as entry count; false when the storage cannot grow.
  bool Add(const SValue* value, const SValue* priority);
  // The first entry whose value compares equal takes a copy of the priority.
  void ChangePriority(const SValue* value, const SValue* priority);
  // The priority of the first entry whose value compares equal, or null.
  SValue* FindPriority(const SValue* value);
  // Removes the first entry whose value compares equal: copies of the last
  // entry take its slot, the last slots keep theirs until reused.
  void DeleteValue(const SValue* value);
  // The value of the entry of least / greatest priority, or null.
  SValue* FindMin();
  SValue* FindMax();
  // out becomes the number 0, then (when not empty) a copy of the value of
  // the least / greatest entry, which is removed: the last entry's bits move
  // into its slot.
  void DeleteMin(SValue* out);
  void DeleteMax(SValue* out);
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  // Releases every slot of both arrays and frees them; count and capacities 0.
  void Clear();
  bool CopyFrom(const CDS_Priority* source);
  // Every slot of both arrays.
  void MarkValues(uint32_t* bits, int32_t capacity) const;
  // The text form (storage/ds_text.h): a new MemoryManager text the caller
  // frees, or null when the structure is too large for a text.
  char* Write() const;
  // Replaces the contents with the text's, read under the legacy rules when
  // asked; false, nothing changed, for a text that is not of this kind or is
  // damaged.
  bool Read(const char* text, bool legacy);

  int32_t m_count = 0;
  int32_t m_valueCapacity = 0;
  SValue* m_values = nullptr;
  int32_t m_priorityCapacity = 0;
  SValue* m_priorities = nullptr;

 private:
  // The entry of least (sign -1) or greatest (sign 1) priority; -1 when empty.
  int32_t Best(int32_t sign) const;
  int32_t FindValue(const SValue* value) const;
  void Remove(int32_t best, SValue* out);
};
