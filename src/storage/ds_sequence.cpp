/*
 * Keeps script values in order in growable slot arrays, addressed by position, from the top, or
 * between a head and a tail index. Adding checks the capacity first, grows through
 * DsSlots_SetCapacity and then writes the slot. Vacated slots of a stack or queue go on owning old
 * values, so copying covers the whole capacity, not just the live entries. Pointers handed out
 * lead into the array, so growth can leave them dangling.
 */
#include "storage/ds_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/random.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"
#include "storage/value_compare.h"

// ------------------------------------------------------------------ list

CDS_List::~CDS_List() {
  // Clear comes first because it destroys the structures that marked elements name; DsSlots_Free
  // only releases values.
  Clear();
  DsSlots_Free(&m_elements, m_capacity);
}

bool CDS_List::Add(const SValue* value) {
  // The step is an eighth of the capacity once that exceeds 16: an empty list gets 16 slots, a
  // full one of 160 gets 160 + 20 = 180.
  if (m_count >= m_capacity &&
      !DsSlots_SetCapacity(&m_elements, &m_capacity, int64_t{m_count} + std::max(m_capacity / 8, 16)))
    return false;
  DsSlot_Set(&m_elements[m_count++], value);
  return true;
}

bool CDS_List::Insert(int32_t position, const SValue* value) {
  if (position < 0 || position > m_count) return true;
  if (m_count >= m_capacity && !DsSlots_SetCapacity(&m_elements, &m_capacity, int64_t{m_count} + 16)) return false;
  // The move carries ownership up with the bits, so the opened slot must not be released before it
  // is written; that would free a value now owned by position + 1.
  std::memmove(static_cast<void*>(&m_elements[position + 1]), &m_elements[position],
               static_cast<size_t>(m_count - position) * sizeof(SValue));
  Value_Copy(&m_elements[position], value);  // the slot's bits moved up one
  ++m_count;
  return true;
}

bool CDS_List::Set(int32_t position, const SValue* value, SValue* previous) {
  if (position < 0) return true;
  // On a new list, position 5 needs 6 slots: the capacity becomes 6 + 16 = 22, the count 6, and
  // slots 0 to 4 read as 0. Slots reused after a Clear read as undefined instead.
  if (position >= m_count) {
    const int64_t count = int64_t{position} + 1;
    if (count >= m_capacity && !DsSlots_SetCapacity(&m_elements, &m_capacity, count + 16)) return false;
    m_count = static_cast<int32_t>(count);
  }
  SValue* slot = &m_elements[position];
  if (previous != nullptr) DsOut_SetCopy(previous, slot);
  DsSlot_Set(slot, value);
  return true;
}

void CDS_List::Replace(int32_t position, const SValue* value) {
  if (position >= 0 && position < m_count) DsSlot_Set(&m_elements[position], value);
}

void CDS_List::Delete(int32_t position) {
  if (position < 0 || position >= m_count) return;
  Value_Free(&m_elements[position]);
  std::memmove(static_cast<void*>(&m_elements[position]), &m_elements[position + 1],
               static_cast<size_t>(m_count - position - 1) * sizeof(SValue));
  // The last slot's bits are either freed already or owned by the slot below, so they are
  // overwritten without a second release.
  m_elements[--m_count] = Ds_Zero();
}

SValue* CDS_List::GetValue(int32_t position) {
  return position >= 0 && position < m_count ? &m_elements[position] : nullptr;
}

// The first match wins, not the nearest: with a tolerance of 0.01, seeking 1.0 in the list 1.005,
// 1.0 gives position 0.
int32_t CDS_List::FindIndex(const SValue* value) const {
  // Nothing below changes the list, the value or the tolerance: they are
  // read once rather than again after each out-of-line comparison.
  const SValue* elements = m_elements;
  const int32_t count = m_count;
  const double tolerance = g_DsTolerance;
  if (Value_Kind(value) == VALUE_REAL) {
    // A number sought: a number element is compared in place (as
    // Value_Equal does), any other through Value_Compare.
    const double wanted = value->real;
    for (int32_t i = 0; i < count; ++i) {
      const SValue* element = &elements[i];
      if (Value_Kind(element) != VALUE_REAL) {
        if (Value_Compare(element, value, tolerance) == 0) return i;
      } else if (std::fabs(element->real - wanted) <= tolerance) {
        return i;
      }
    }
    return -1;
  }
  for (int32_t i = 0; i < count; ++i)
    if (Value_Equal(&elements[i], value, tolerance)) return i;
  return -1;
}

void CDS_List::Clear() {
  DsLock lock;
  DsClearScope clearing(this);
  for (int32_t i = 0; i < m_count; ++i) {
    SValue* element = &m_elements[i];
    // The marks must be read before the mask below strips them; afterwards the nested structure
    // could no longer be found.
    if ((element->kind & (VALUE_MARK_MAP | VALUE_MARK_LIST)) != 0) Ds_DestroyMarked(element);
    element->kind &= 0x0000FFFFu;
    if (element->kind != VALUE_REAL) Value_Free(element);
    *element = Ds_Zero();
    element->kind = VALUE_UNDEFINED;
  }
  m_count = 0;
}

void CDS_List::Sort(bool ascending) {
  for (int32_t i = 1; i < m_count; ++i) {
    for (int32_t j = i; j > 0; --j) {
      const int32_t c = Value_Compare(&m_elements[j - 1], &m_elements[j], g_DsTolerance);
      // Ascending, 3 1 2 becomes 1 3 2, then 1 2 3. Descending stops only at a greater neighbour
      // and so swaps past equal ones too.
      if (ascending ? c <= 0 : c > 0) break;
      std::swap(m_elements[j - 1], m_elements[j]);
    }
  }
}

void CDS_List::Shuffle() {
  // An empty list makes no exchange, so Random_IntBelow is not called with 0. Three elements take
  // 24 exchanges and 48 draws, which advance the generator for its later users.
  const int64_t swaps = int64_t{m_count} * 8;
  for (int64_t n = 0; n < swaps; ++n) {
    const uint32_t a = Random_IntBelow(m_count);
    const uint32_t b = Random_IntBelow(m_count);
    std::swap(m_elements[a], m_elements[b]);
  }
}

bool CDS_List::CopyFrom(const CDS_List* source) {
  return Ds_CopyContainer(*this, source, [this](const CDS_List& from) {
    if (!DsSlots_Assign(&m_elements, &m_capacity, from.m_elements, from.m_capacity)) return false;
    m_count = from.m_count;
    return true;
  });
}

void CDS_List::MarkValues(uint32_t* bits, int32_t capacity) const {
  DsSlots_Mark(m_elements, m_count, bits, capacity);
}

// ----------------------------------------------------------------- stack

bool CDS_Stack::Push(const SValue* value) {
  if (m_count >= m_capacity && !DsSlots_SetCapacity(&m_elements, &m_capacity, int64_t{m_count} + 16)) return false;
  DsSlot_Set(&m_elements[m_count++], value);  // a popped value may still sit there
  return true;
}

SValue* CDS_Stack::Pop() { return m_count == 0 ? nullptr : &m_elements[--m_count]; }

SValue* CDS_Stack::Top() { return m_count == 0 ? nullptr : &m_elements[m_count - 1]; }

void CDS_Stack::Clear() {
  // Popped values above the top are still held: every slot is released.
  DsSlots_Free(&m_elements, m_capacity);
  m_count = 0;
  m_capacity = 0;
}

bool CDS_Stack::CopyFrom(const CDS_Stack* source) {
  return Ds_CopyContainer(*this, source, [this](const CDS_Stack& from) {
    if (!DsSlots_Assign(&m_elements, &m_capacity, from.m_elements, from.m_capacity)) return false;
    m_count = from.m_count;
    return true;
  });
}

void CDS_Stack::MarkValues(uint32_t* bits, int32_t capacity) const {
  DsSlots_Mark(m_elements, m_count, bits, capacity);
}

// ----------------------------------------------------------------- queue

CDS_Queue::~CDS_Queue() { DsSlots_Free(&m_elements, m_capacity); }

bool CDS_Queue::Enqueue(const SValue* value) {
  // Only the tail is tested: with tail and capacity 16 and head 10 the array grows to 32, although
  // ten front slots are spent. Dequeue reclaims those.
  if (m_tail >= m_capacity && !DsSlots_SetCapacity(&m_elements, &m_capacity, int64_t{m_tail} + 16)) return false;
  DsSlot_Set(&m_elements[m_tail++], value);  // a dequeued value may still sit there
  return true;
}

SValue* CDS_Queue::Dequeue() {
  if (m_tail == m_head) return nullptr;
  SValue* oldest = &m_elements[m_head++];
  // With tail 33, the call that raises head to 17 passes both tests (33 / 2 is 16): 16 live
  // entries go to slots 0 to 15, and the result stays in slot 16.
  if (m_head > 16 && m_head > m_tail / 2) {
    // The live entries lie above the old head slot, so the copies below
    // never reach the slot handed back.
    const int32_t live = m_tail - m_head;
    for (int32_t i = 0; i < live; ++i) DsSlot_Set(&m_elements[i], &m_elements[m_head + i]);
    m_tail = live;
    m_head = 0;
  }
  return oldest;
}

SValue* CDS_Queue::Head() { return m_tail == m_head ? nullptr : &m_elements[m_head]; }

SValue* CDS_Queue::Tail() { return m_tail == m_head ? nullptr : &m_elements[m_tail - 1]; }

void CDS_Queue::Clear() {
  // The slots are released while the capacity is still known. With capacity 0, the next Enqueue
  // passes the kept block through DsSlots_SetCapacity again.
  DsSlots_Release(m_elements, m_capacity);
  m_tail = 0;
  m_head = 0;
  m_capacity = 0;
}

bool CDS_Queue::CopyFrom(const CDS_Queue* source) {
  return Ds_CopyContainer(*this, source, [this](const CDS_Queue& from) {
    if (!DsSlots_Assign(&m_elements, &m_capacity, from.m_elements, from.m_capacity)) return false;
    m_tail = from.m_tail;
    m_head = from.m_head;
    return true;
  });
}

// Runs to the capacity because dequeued values and the leftovers of a compaction are still owned
// by their slots.
void CDS_Queue::MarkValues(uint32_t* bits, int32_t capacity) const {
  DsSlots_Mark(m_elements, m_capacity, bits, capacity);
}
