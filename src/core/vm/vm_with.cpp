// The interpreter's with-blocks: pushenv gathers the instances of the
// target and keeps the iteration on the operand stack, popenv moves to the
// next instance or leaves the block.
//
// The record on the stack, in 8-byte words from the top, above the saved
// other and the saved self:
//   inline form: the instances still to visit, the next one on top, ended
//                by a 0 word;
//   array form:  -1, the cursor, the heap array {null, t1, ..., t(n-1)}.
// Zero, one or two instances need no heap array.
#include "core/error_report.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/variables.h"
#include "core/vm/vm_internal.h"
#include "core/with_iterator.h"

namespace {

constexpr int32_t kWord = 8;
constexpr uint64_t kArrayMark = ~uint64_t{0};

inline void PushWord(uint8_t*& stack, uint64_t word) {
  stack -= kWord;
  VM_Store<uint64_t>(stack, word);
}
inline uint64_t Word(const uint8_t* at) { return VM_Load<uint64_t>(at); }
inline uint64_t AsWord(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }
template <typename T>
inline T* AsPointer(uint64_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

inline bool IsEligible(const CInstance* instance) { return instance->m_deactivated == 0 && instance->m_marked == 0; }

CInstanceList* RoomActiveList() {
  if (Run_CurrentRoom == nullptr) return nullptr;
  return CRoom_GetActiveList(Run_CurrentRoom);
}

inline int32_t Offset(uint32_t word) { return static_cast<int32_t>(word << 9) >> 9; }

inline void JumpRelative(VMExec* frame, uint32_t word) {
  VM_Jump(frame, int64_t{frame->currentPC} + int64_t{4} * Offset(word));
}

// Pushes the visiting state of a gathered set {t1, ..., tn} held in order:
// one instance is self with nothing more to visit; two visit t1, then t2;
// three or more go into a heap array visited from tn down to t1.
uint8_t* PushGathered(uint8_t* stack, VMExec* frame, CInstance* const* items, int32_t count, CInstance** array) {
  if (count >= 3) {
    PushWord(stack, AsWord(array));
    PushWord(stack, AsWord(array + count));
    PushWord(stack, kArrayMark);
    return stack;
  }
  PushWord(stack, 0);
  if (count == 2) PushWord(stack, AsWord(items[1]));
  frame->self = items[0];
  return stack;
}

// An empty record (nothing to visit) and a jump to the block's popenv.
uint8_t* SkipBody(uint8_t* stack, VMExec* frame, uint32_t word, CInstance* self, CInstance* other) {
  PushWord(stack, AsWord(self));
  PushWord(stack, AsWord(other));
  PushWord(stack, 0);
  JumpRelative(frame, word);
  return stack;
}

// Restores other and self from the two words at `at` and pops them.
uint8_t* RestoreSaved(uint8_t* at, VMExec* frame) {
  frame->other = AsPointer<CInstance>(Word(at));
  frame->self = AsPointer<CInstance>(Word(at + kWord));
  return at + 2 * kWord;
}

}  // namespace

VM_HANDLER(DoPushEnv) {
  (void)operand;
  CInstance* const oldSelf = frame->self;
  CInstance* const oldOther = frame->other;
  if ((word & 0x00800000u) != 0) {
    // Object form: the object on top is the one instance.
    SValue value;
    VM_TakeValue(&value, stack);
    stack += 16;
    stack = VM_Reserve(stack, frame, 3 * kWord);
    if (Value_Kind(&value) != VALUE_OBJECT) {
      Value_Free(&value);
      VM_Error(frame, "FOo");
      return SkipBody(stack, frame, word, oldSelf, oldOther);
    }
    PushWord(stack, AsWord(oldSelf));
    PushWord(stack, AsWord(oldOther));
    PushWord(stack, 0);
    frame->other = oldSelf;
    frame->self = reinterpret_cast<CInstance*>(value.obj);
    return stack;
  }

  const int32_t target = VM_Load<int32_t>(stack);
  stack += 4;
  stack = VM_Reserve(stack, frame, 6 * kWord);
  // After these errors the body is skipped over an empty record, so that
  // the block still ends cleanly when the error returns.
  if (target == SCOPE_LOCAL) {
    VM_Error(frame, "Cannot use local in with statement");
    return SkipBody(stack, frame, word, oldSelf, oldOther);
  }
  if (target == SCOPE_GLOBAL) {
    VM_Error(frame, "Cannot use global in with statement");
    return SkipBody(stack, frame, word, oldSelf, oldOther);
  }
  PushWord(stack, AsWord(oldSelf));
  PushWord(stack, AsWord(oldOther));

  switch (target) {
    case SCOPE_SELF:
    case SCOPE_GLOBAL_OR_SELF:
      PushWord(stack, 0);
      frame->other = oldSelf;
      return stack;
    case SCOPE_OTHER:
      PushWord(stack, 0);
      frame->self = oldOther;
      frame->other = oldSelf;
      return stack;
    case SCOPE_ALL: {
      CInstanceList* room = RoomActiveList();
      int32_t count = 0;
      if (room != nullptr)
        for (CInstance* instance = room->first; instance != nullptr; instance = instance->m_next)
          if (IsEligible(instance)) ++count;
      if (count == 0) break;
      frame->other = oldSelf;
      CInstance* firstTwo[2] = {nullptr, nullptr};
      CInstance** array = nullptr;
      if (count >= 3) array = static_cast<CInstance**>(VD_CALLOC(sizeof(CInstance*) * static_cast<uint32_t>(count)));
      int32_t n = 0;
      CInstance* last = nullptr;
      for (CInstance* instance = room->first; instance != nullptr; instance = instance->m_next) {
        if (!IsEligible(instance)) continue;
        if (n < 2) firstTwo[n] = instance;
        if (array != nullptr && last != nullptr) array[n] = last;
        last = instance;
        ++n;
      }
      if (array != nullptr) frame->self = last;
      return PushGathered(stack, frame, firstTwo, count, array);
    }
    default:
      if (target >= 0 && target < SCOPE_INSTANCE_ID_BASE) {
        CObject* object = Object_FindByIndex(target);
        if (object == nullptr) break;
        With_ResetTempList();
        With_CollectChildInstances(object);
        With_AddChangedInstances(target);
        With_AddActivatedInstances(target);
        const int32_t count = With_TempListCount();
        if (count == 0) {
          With_ResetTempList();
          break;
        }
        frame->other = oldSelf;
        if (count >= 3) {
          auto* array = static_cast<CInstance**>(VD_CALLOC(sizeof(CInstance*) * static_cast<uint32_t>(count)));
          CInstance* self = oldSelf;
          With_FillFromTempList(array, &self);
          frame->self = self;
          With_ResetTempList();
          return PushGathered(stack, frame, nullptr, count, array);
        }
        // {null, t1} and self = tn: put them back in gathering order.
        CInstance* small[2] = {nullptr, nullptr};
        CInstance* lastOne = nullptr;
        With_FillFromTempList(small, &lastOne);
        With_ResetTempList();
        CInstance* items[2] = {count == 1 ? lastOne : small[1], lastOne};
        return PushGathered(stack, frame, items, count, nullptr);
      }
      if (target >= SCOPE_INSTANCE_ID_BASE) {
        CInstance* instance = Instance_FindById(target);
        if (instance == nullptr || !IsEligible(instance)) break;
        PushWord(stack, 0);
        frame->self = instance;
        frame->other = oldSelf;
        return stack;
      }
      break;
  }
  // Nothing to visit: the body is skipped; the popenv ends the block.
  PushWord(stack, 0);
  JumpRelative(frame, word);
  return stack;
}

VM_HANDLER(DoPopEnv) {
  (void)operand;
  const bool breakOut = ((word >> 16) & 0xFF) == 0xF0;
  if (Word(stack) == kArrayMark) {
    auto** cursor = AsPointer<CInstance*>(Word(stack + kWord));
    auto** array = AsPointer<CInstance*>(Word(stack + 2 * kWord));
    if (!breakOut && cursor > array) {
      --cursor;
      if (*cursor != nullptr) {
        frame->self = *cursor;
        VM_Store<uint64_t>(stack + kWord, AsWord(cursor));
        JumpRelative(frame, word);
        return stack;
      }
    }
    VD_FREE(array);
    return RestoreSaved(stack + 3 * kWord, frame);
  }
  if (breakOut) {
    while (Word(stack) != 0) stack += kWord;
    return RestoreSaved(stack + kWord, frame);
  }
  const uint64_t next = Word(stack);
  stack += kWord;
  if (next != 0) {
    frame->self = AsPointer<CInstance>(next);
    JumpRelative(frame, word);
    return stack;
  }
  return RestoreSaved(stack, frame);
}
