// Slot storage shared by the data-structure containers: growable arrays of
// 16-byte values from the engine allocator, where a slot that never held a
// value reads as the number 0. Every slot a container has written owns its
// value until the slot is written again or released.
#pragma once

#include <cstdint>

#include "core/value.h"

// The most slots one array may have: its byte count stays below 2 GB, so it
// fits the allocator's 32-bit sizes. Growth beyond it is refused.
constexpr int64_t DS_MAX_SLOTS = INT32_MAX / static_cast<int64_t>(sizeof(SValue));

// The number 0 (kind 0, payload 0).
inline SValue Ds_Zero() {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_REAL;
  return value;
}
inline SValue Ds_Number(double number) {
  SValue value = Ds_Zero();
  value.real = number;
  return value;
}

// Sets the capacity to `wanted` slots, growing the array when it has fewer
// (slots beyond the old capacity become the number 0; the block is never
// shrunk, so a caller lowering the capacity releases those slots first).
// False, nothing changed, when wanted is negative or beyond DS_MAX_SLOTS.
bool DsSlots_SetCapacity(SValue** slots, int32_t* capacity, int64_t wanted);
// Releases `count` slots, each left as the number 0.
void DsSlots_Release(SValue* slots, int64_t count);
// Releases every slot and frees the array (null afterwards).
void DsSlots_Free(SValue** slots, int64_t count);
// Gc_MarkValue on `count` slots.
void DsSlots_Mark(const SValue* slots, int64_t count, uint32_t* bits, int32_t capacity);
// Copies `count` slots of source into destination, each destination slot
// released first.
void DsSlots_CopyFrom(SValue* destination, const SValue* source, int64_t count);

// The array becomes copies of every one of the source's capacity slots,
// with its capacity; the slots held before are released first. False,
// nothing changed, when the capacity cannot be had.
bool DsSlots_Assign(SValue** slots, int32_t* capacity, const SValue* source, int32_t sourceCapacity);

// The copy rule every container's CopyFrom follows: from null it clears,
// onto itself it changes nothing, otherwise copy(source) does the work.
template <class C, class F>
bool Ds_CopyContainer(C& self, const C* source, F&& copy) {
  if (source == &self) return true;
  if (source == nullptr) {
    self.Clear();
    return true;
  }
  return copy(*source);
}

// The slot becomes a copy of the value, its old value released first.
inline void DsSlot_Set(SValue* slot, const SValue* value) {
  if (slot == value) return;
  // A number over a number is a plain copy of the 16 bytes.
  if (((slot->kind | value->kind) & VALUE_KIND_MASK) == VALUE_REAL) {
    *slot = *value;
    return;
  }
  Value_Free(slot);
  Value_Copy(slot, value);
}
// Releases the slot, leaving the number 0.
inline void DsSlot_Release(SValue* slot) {
  Value_Free(slot);
  *slot = Ds_Zero();
}
// The result of a built-in or an out value: released, then set.
inline void DsOut_SetNumber(SValue* out, double number) {
  Value_Free(out);
  *out = Ds_Number(number);
}
inline void DsOut_SetCopy(SValue* out, const SValue* value) { DsSlot_Set(out, value); }
inline void DsOut_SetUndefined(SValue* out) {
  Value_Free(out);
  *out = Ds_Zero();
  out->kind = VALUE_UNDEFINED;
}
