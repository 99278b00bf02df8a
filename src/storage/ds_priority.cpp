/*
 * Keeps each entry as a value and a priority at the same slot index, so whatever adds, moves or
 * removes an entry must treat both arrays alike. Searches by value go through FindValue and
 * searches by priority through Best; both give a slot or -1, which the callers test before they
 * index. Slots from m_count up to the capacity are not entries, yet may still hold values.
 */
#include "storage/ds_priority.h"

#include "storage/ds_slots.h"
#include "storage/value_compare.h"

bool CDS_Priority::Add(const SValue* value, const SValue* priority) {
  if (m_count >= m_valueCapacity) {
    // The two arrays always grow together, so their capacities stay equal.
    const int64_t wanted = int64_t{m_count} + 16;
    if (!DsSlots_SetCapacity(&m_values, &m_valueCapacity, wanted)) return false;
    DsSlots_SetCapacity(&m_priorities, &m_priorityCapacity, wanted);
  }
  DsSlot_Set(&m_values[m_count], value);
  DsSlot_Set(&m_priorities[m_count], priority);
  ++m_count;
  return true;
}

int32_t CDS_Priority::FindValue(const SValue* value) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (Value_Equal(&m_values[i], value, g_DsTolerance)) return i;
  return -1;
}

void CDS_Priority::ChangePriority(const SValue* value, const SValue* priority) {
  const int32_t i = FindValue(value);
  if (i >= 0) DsSlot_Set(&m_priorities[i], priority);
}

SValue* CDS_Priority::FindPriority(const SValue* value) {
  const int32_t i = FindValue(value);
  return i >= 0 ? &m_priorities[i] : nullptr;
}

void CDS_Priority::DeleteValue(const SValue* value) {
  const int32_t k = FindValue(value);
  if (k < 0) return;
  const int32_t last = m_count - 1;
  DsSlot_Release(&m_values[k]);
  DsSlot_Release(&m_priorities[k]);
  // Skipped when the entry was itself the last one, because its slots have just been released and
  // hold nothing to copy.
  if (k != last) {
    Value_Copy(&m_values[k], &m_values[last]);
    Value_Copy(&m_priorities[k], &m_priorities[last]);
  }
  --m_count;
}

// The test is for exactly sign, so an equal priority never displaces an earlier slot. With
// priorities 5, 2, 2 and sign -1, best goes from slot 0 to slot 1 and stays there.
int32_t CDS_Priority::Best(int32_t sign) const {
  if (m_count == 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < m_count; ++i)
    if (Value_Compare(&m_priorities[i], &m_priorities[best], g_DsTolerance) == sign) best = i;
  return best;
}

SValue* CDS_Priority::FindMin() {
  const int32_t best = Best(-1);
  return best >= 0 ? &m_values[best] : nullptr;
}

SValue* CDS_Priority::FindMax() {
  const int32_t best = Best(1);
  return best >= 0 ? &m_values[best] : nullptr;
}

void CDS_Priority::Remove(int32_t k, SValue* out) {
  DsOut_SetNumber(out, 0.0);
  if (k < 0) return;
  Value_Copy(out, &m_values[k]);
  Value_Free(&m_values[k]);
  Value_Free(&m_priorities[k]);
  // When k is the last slot, the moves below assign it to itself and the zeroing then empties it,
  // so that case needs no branch.
  const int32_t last = m_count - 1;
  // The last entry's bits move into the hole; its old slots keep nothing.
  m_values[k] = m_values[last];
  m_priorities[k] = m_priorities[last];
  m_values[last] = Ds_Zero();
  m_priorities[last] = Ds_Zero();
  --m_count;
}

void CDS_Priority::DeleteMin(SValue* out) { Remove(Best(-1), out); }

void CDS_Priority::DeleteMax(SValue* out) { Remove(Best(1), out); }

void CDS_Priority::Clear() {
  DsSlots_Free(&m_values, m_valueCapacity);
  DsSlots_Free(&m_priorities, m_priorityCapacity);
  m_count = 0;
  m_valueCapacity = 0;
  m_priorityCapacity = 0;
}

bool CDS_Priority::CopyFrom(const CDS_Priority* source) {
  return Ds_CopyContainer(*this, source, [this](const CDS_Priority& from) {
    if (!DsSlots_Assign(&m_values, &m_valueCapacity, from.m_values, from.m_valueCapacity) ||
        !DsSlots_Assign(&m_priorities, &m_priorityCapacity, from.m_priorities, from.m_priorityCapacity))
      return false;
    m_count = from.m_count;
    return true;
  });
}

void CDS_Priority::MarkValues(uint32_t* bits, int32_t capacity) const {
  // Covers the whole capacity, not just m_count, since DeleteValue leaves values in the slots past
  // the end.
  DsSlots_Mark(m_values, m_valueCapacity, bits, capacity);
  DsSlots_Mark(m_priorities, m_priorityCapacity, bits, capacity);
}
