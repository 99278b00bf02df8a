// Prepared variants of the commonest instructions. When a body is prepared,
// VM_Specialise gives some instructions a handler made for their exact form
// (written types, scope, operand flags): it does the instruction's work for
// plain numbers directly and hands every other case to the general handler,
// so each variant behaves exactly as the instruction it replaces.
#include <cmath>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/builtin_registry.h"
#include "core/instance.h"
#include "core/memory_capacity_note.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/variables.h"
#include "core/vm/vm_call_inline.h"
#include "core/vm/vm_internal.h"

namespace {

enum class Op { Add, Sub, Mul, Div, Mod };

// Where the running body is: the instruction being executed, the next one
// and its handler index. Inside the fast loop the prepared handlers of this
// file take it in registers (the loop's own variables) and the frame's
// fields are written only for code that reads them there: a general
// handler, a call or return, an error, the end of the body.
// With it, the slot array of the frame's locals and its length (null and 0
// for locals without one, or none): the prepared handlers do not change
// which locals the frame has nor their array, so it is taken again only
// where other code has run (a general handler, a call or a return).
// The branch count goes with them: a register copy of g_VMBranchCount,
// written back wherever the frame is given the position (and by the
// handler of the array), taken again with it.
// The index is a full register's width: the loop indexes its cases by it.
struct Position {
  int32_t current;
  int32_t pc;
  intptr_t index;
  int32_t slotCount = 0;
  SValue* slots = nullptr;
  uint32_t branches = g_VMBranchCount;
  const uint8_t* code = nullptr;  // the running body's
  // And its cases (in the loop only: they go with the code), so that each
  // dispatch reads them from a register.
  const uint64_t* cases = nullptr;
  // In the loop: a prepared handler that enters or leaves a call may go on
  // in another buffer itself (the loop takes everything else of a buffer
  // from the frame).
  bool mayMove = false;
};
inline void TakeLocals(const VMExec* frame, Position& pos) {
  const VXObjectBase* locals = frame->locals;
  pos.slots = locals != nullptr ? locals->m_slots : nullptr;
  pos.slotCount = pos.slots != nullptr ? locals->m_slotCount : 0;
}
// The cell of the local a push or pop operand names, in the slot array of
// the locals (no cell is made).
inline SValue* LocalCellOf(const Position& pos, uint32_t ref) {
  const int32_t slot = static_cast<int32_t>(ref & 0x0FFFFFFFu) - VARIABLE_ID_BASE;
  if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(pos.slotCount)) return nullptr;
  return &pos.slots[slot];
}
inline void Place(VMExec* frame, const Position& pos) {
  frame->currentPC = pos.current;
  frame->pc = pos.pc;
  frame->index = pos.index;
  g_VMBranchCount = pos.branches;
}
// The frame given the position for other code that runs next, which finds
// the run's locals made.
inline void Sync(VMExec* frame, const Position& pos) {
  Place(frame, pos);
  VM_TakeDeferredLocals(frame);
}

// The code is as it was when the handlers were made: no break word stands
// in it. A fused handler then knows the words after its own are the ones it
// was made for, and reads of them only what it takes from them (operands,
// constants, branch offsets); while break words are out it checks them all
// again before it does their work.
__attribute__((always_inline)) inline bool CodeAsMade() { return VM_LIKELY(g_VMBreakWordsOut == 0); }

// A prepared handler over the position: true when it is done and the
// position says where to go on; false when the frame's fields say it (a
// general handler ran, a call or a return was made, a branch went wrong,
// the window messages were pumped), for the loop to take up as after any
// general handler.
using Prepared = bool (*)(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos);

// The handler of the array for a prepared one: the position from the frame
// and back.
template <Prepared run>
uint8_t* Framed(uint32_t word, uint8_t* stack, uint8_t* operand, VMExec* frame) {
  Position pos{frame->currentPC, frame->pc, frame->index};
  pos.code = frame->code;
  TakeLocals(frame, pos);
  if (run(word, stack, operand, frame, pos)) {
    frame->pc = pos.pc;
    frame->index = pos.index;
    g_VMBranchCount = pos.branches;
  }
  return stack;
}

// The general handler in place of a prepared one, the frame given the
// position first.
__attribute__((always_inline)) inline bool Fallback(VMHandler general, uint32_t word, uint8_t*& stack,
                                                    uint8_t* operand, VMExec* frame, const Position& pos) {
  Sync(frame, pos);
  stack = general(word, stack, operand, frame);
  return false;
}

template <int T>
constexpr int32_t kSize = kVMSlotSize[T];

// A numeric operand of the written type at `at`; false when it needs the
// general rules (a value entry that is not a plain number).
template <int T>
inline bool NumberAt(const uint8_t* at, double* out) {
  if constexpr (T == VM_TYPE_DOUBLE) {
    *out = VM_Load<double>(at);
    return true;
  } else if constexpr (T == VM_TYPE_INT32) {
    *out = VM_Load<int32_t>(at);
    return true;
  } else {
    if (VM_Load<uint32_t>(at + 12) != VALUE_REAL) return false;
    *out = VM_Load<double>(at);
    return true;
  }
}

// fmod(a, b) for b not 0. Whole numbers of the 32-bit range take the
// integer remainder, which is the same value (a zero result keeps the sign
// of a), at a fraction of the cost.
inline double Remainder(double a, double b) {
  if (a >= -2147483647.0 && a <= 2147483647.0 && b >= -2147483647.0 && b <= 2147483647.0) {
    const auto whole = static_cast<int32_t>(a);
    const auto divisor = static_cast<int32_t>(b);
    if (whole == a && divisor == b && divisor != 0) {
      const int32_t r = whole % divisor;
      return r != 0 ? static_cast<double>(r) : std::copysign(0.0, a);
    }
  }
  return std::fmod(a, b);
}

// a op b into *x. A remainder is not made (false) when the caller found its
// divisor to be none (zero is only read for the remainder).
template <Op op>
__attribute__((always_inline)) inline bool Combine(double a, double b, bool zero, double* x) {
  if constexpr (op == Op::Add) {
    *x = a + b;
  } else if constexpr (op == Op::Sub) {
    *x = a - b;
  } else if constexpr (op == Op::Mul) {
    *x = a * b;
  } else if constexpr (op == Op::Div) {
    *x = a / b;
  } else {
    if (VM_UNLIKELY(zero)) return false;
    *x = Remainder(a, b);
  }
  return true;
}

template <Op op>
constexpr VMHandler GeneralOf() {
  switch (op) {
    case Op::Add:
      return &DoAdd;
    case Op::Sub:
      return &DoSub;
    case Op::Mul:
      return &DoMul;
    case Op::Div:
      return &DoDiv;
    case Op::Mod:
      return &DoMod;
  }
  return nullptr;
}

// Two numbers with a double result: a whole number value when either
// written operand is a variable (a left-hand value keeps its flags), else a
// double entry.
// The prepared pop of a whole value into a local at byte `at` (pop.v.v
// local, no index), when the local's cell takes a plain copy: that cell,
// else null.
constexpr uint32_t kPopLocalWord = 0x4555FFF9u;
inline bool IsPopLocal(uint32_t word, uint32_t ref) { return word == kPopLocalWord && (ref & 0xE0000000u) == 0xA0000000u; }
__attribute__((always_inline)) inline SValue* LocalStoreAt(const Position& pos, int32_t at) {
  const uint32_t ref = VM_Load<uint32_t>(pos.code + at + 4);
  if (VM_UNLIKELY(!CodeAsMade() && !IsPopLocal(VM_Load<uint32_t>(pos.code + at), ref)) || g_GcEnabled) return nullptr;
  SValue* slot = LocalCellOf(pos, ref);
  return slot != nullptr && !VM_NeedsRelease(slot) ? slot : nullptr;
}
inline void StoreNumber(SValue* slot, double x, uint32_t flags) {
  slot->v64 = 0;
  slot->real = x;
  slot->flags = flags;
  slot->kind = VALUE_REAL;
}

// "ret.v" (a return of a value entry).
constexpr uint32_t kReturnValueWord = 0x9C050000u;
inline bool ReturnsNext(const VMExec* frame, const Position& pos) {
  return frame->callDepth > 0 && (CodeAsMade() || VM_Load<uint32_t>(pos.code + pos.pc) == kReturnValueWord);
}
// After a call or a return: a body of the running buffer goes on from the
// position in registers (the loop's code stays, and the body-switch count
// was left as it was), and so does one of another buffer whose cases are
// made, when the handler runs in the loop (the code is then the frame's,
// and the loop reads the rest of a buffer from the frame); any other is
// taken up from the frame, as is a return that let go of the callee's
// locals, try blocks or arguments (what that runs might raise an
// exception). Neither runs code that branches otherwise, so the branch
// count in the registers holds.
template <bool kReturn>
__attribute__((always_inline)) inline bool Resumed(const VMExec* frame, const vmcall::Resume& resume, Position& pos) {
  if (!resume.sameBuffer) {
    if (VM_UNLIKELY(!resume.moved)) return false;
    pos.code = frame->code;
    pos.cases = frame->cases;
  }
  pos.pc = resume.pc;
  pos.index = resume.index;
  if constexpr (kReturn) {
    TakeLocals(frame, pos);
  } else {
    // The callee's locals, as the call gave them to the frame.
    const VXObjectBase* locals = resume.locals;
    pos.slots = locals != nullptr ? locals->m_slots : nullptr;
    pos.slotCount = pos.slots != nullptr ? locals->m_slotCount : 0;
  }
  return true;
}
// A value that is not an array goes back to the caller, as the "ret.v" at
// `returnAt` would take it from the top of the stack (inside a call:
// ReturnsNext said so); `stack` is the callee's stack without it, `from`
// where its 16 bytes are.
__attribute__((always_inline)) inline bool ReturnNow(uint8_t*& stack, const uint8_t* from, VMExec* frame,
                                                     Position& pos, int32_t returnAt) {
  const auto sync = [frame, &pos] {
    frame->currentPC = pos.current;
    g_VMBranchCount = pos.branches;
  };
  vmcall::Resume resume;
  stack = vmcall::ReturnKept(stack, from, frame, returnAt, &resume, sync, pos.mayMove);
  return Resumed<true>(frame, resume, pos);
}

// The cell of an instance's game variable, as GetSlot gives it: an
// instance keeps its variables in its map, where a variable mostly sits at
// its key's own position, which is looked at first.
// Out of line, so that the loop's case keeps nothing for it.
__attribute__((noinline)) SValue* InstanceCellElsewhere(CInstance* instance, int32_t slot) {
  return instance->GetSlot(slot);
}
__attribute__((always_inline)) inline SValue* InstanceCell(CInstance* instance, int32_t slot) {
  const CVariableMap* map = instance->m_variables;
  if (VM_LIKELY(map != nullptr && instance->m_slots == nullptr)) {
    const uint32_t hash = VariableMap_Hash(slot);
    const SVariableMapEntry& entry = map->m_entries[hash & static_cast<uint32_t>(map->m_mask)];
    if (VM_LIKELY(entry.hash == hash && hash != 0)) return entry.value;
  }
  return InstanceCellElsewhere(instance, slot);
}

// pop.v.v self.x / other.x of a game variable without an index: the
// words the prepared pop of such a variable is made for.
constexpr uint32_t kPopSelfWord = 0x4555FFFFu;
constexpr uint32_t kPopOtherWord = 0x4555FFFEu;
inline bool IsPopInstance(uint32_t word, uint32_t ref, bool other) {
  return word == (other ? kPopOtherWord : kPopSelfWord) && (ref & 0xF0000000u) == 0xA0000000u &&
         static_cast<int32_t>(ref & 0x0FFFFFFFu) >= VARIABLE_ID_BASE;
}
// The cell the pop of a number at byte `at` stores into, under the
// prepared pop's conditions (kOther: the pop of other's variable), or null.
template <bool kOther>
__attribute__((always_inline)) inline SValue* InstanceStoreAt(const VMExec* frame, const Position& pos, int32_t at) {
  const uint32_t ref = VM_Load<uint32_t>(pos.code + at + 4);
  if (VM_UNLIKELY(!CodeAsMade() && !IsPopInstance(VM_Load<uint32_t>(pos.code + at), ref, kOther)) || g_GcEnabled)
    return nullptr;
  CInstance* instance = kOther ? frame->other : frame->self;
  if (VM_UNLIKELY(instance == nullptr || instance->m_slotCount <= 0)) return nullptr;
  SValue* cell = InstanceCell(instance, static_cast<int32_t>(ref & 0x0FFFFFFFu) - VARIABLE_ID_BASE);
  return VM_LIKELY(!VM_NeedsRelease(cell)) ? cell : nullptr;
}

// kStore: followed by the prepared pop into a local; kReturn: followed by
// "ret.v"; kInstance: followed by the prepared pop into a variable of self
// (1) or of other (2) (all only with a value result).
template <Op op, int L, int R, bool kStore = false, bool kReturn = false, int kInstance = 0>
bool FastArithAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  double b;
  double a;
  if (VM_UNLIKELY(!NumberAt<R>(stack, &b) || !NumberAt<L>(stack + kSize<R>, &a)))
    return Fallback(GeneralOf<op>(), word, stack, operand, frame, pos);
  double x;
  if (VM_UNLIKELY(!Combine<op>(a, b, R == VM_TYPE_INT32 ? b == 0.0 : std::fabs(b) < 1e-10, &x)))
    return Fallback(GeneralOf<op>(), word, stack, operand, frame, pos);
  uint8_t* end = stack + kSize<R> + kSize<L>;
  if constexpr (L == VM_TYPE_VARIABLE || R == VM_TYPE_VARIABLE) {
    uint8_t* at = end - 16;
    const uint32_t flags = L == VM_TYPE_VARIABLE ? VM_Load<uint32_t>(at + 8) : 0;
    if constexpr (kStore) {
      // Followed by the pop into a local: stored there at once.
      const int32_t popAt = pos.pc;
      if (SValue* slot = LocalStoreAt(pos, popAt)) {
        StoreNumber(slot, x, flags);
        pos.pc = popAt + 8;
        pos.index += 1;
        stack = end;
        return true;
      }
    }
    if constexpr (kInstance != 0) {
      // Followed by the pop into a variable of self or other: the same.
      const int32_t popAt = pos.pc;
      if (SValue* cell = InstanceStoreAt<kInstance == 2>(frame, pos, popAt)) {
        StoreNumber(cell, x, flags);
        pos.pc = popAt + 8;
        pos.index += 1;
        stack = end;
        return true;
      }
    }
    VM_Store<double>(at, x);
    VM_Store<uint32_t>(at + 8, flags);
    VM_Store<uint32_t>(at + 12, VALUE_REAL);
    stack = at;
    // Followed by the return inside a call: the caller comes back at once.
    if constexpr (kReturn) {
      if (ReturnsNext(frame, pos)) {
        stack = end;
        return ReturnNow(stack, at, frame, pos, pos.pc);
      }
    }
    return true;
  } else {
    VM_Store<double>(end - 8, x);
    stack = end - 8;
    return true;
  }
}
template <Op op, int L, int R, bool kStore = false, bool kReturn = false, int kInstance = 0>
constexpr VMHandler FastArith = &Framed<&FastArithAt<op, L, R, kStore, kReturn, kInstance>>;

// A typed comparison of two numbers.
template <int32_t kind, int L, int R>
bool FastSetAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  double b;
  double a;
  if (VM_UNLIKELY(!NumberAt<R>(stack, &b) || !NumberAt<L>(stack + kSize<R>, &a)))
    return Fallback(&DoSet, word, stack, operand, frame, pos);
  uint8_t* end = stack + kSize<R> + kSize<L> - 4;
  VM_Store<int32_t>(end, VM_Decide(kind, a - b, g_MathEpsilon) ? 1 : 0);
  stack = end;
  return true;
}
template <int32_t kind, int L, int R>
constexpr VMHandler FastSet = &Framed<&FastSetAt<kind, L, R>>;

// push.l.v local.x of a plain number; anything else (a local not there
// yet, another kind, the stack to grow) is the general push's.
bool FastPushLocalAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  if (VM_LIKELY(stack - frame->stack >= 16 + 64)) {
    const SValue* cell = LocalCellOf(pos, VM_OperandWord(operand));
    if (VM_LIKELY(cell != nullptr && cell->kind == VALUE_REAL)) {
      stack -= 16;
      std::memcpy(stack, cell, 16);
      return true;
    }
  }
  return Fallback(&DoPushLocal, word, stack, operand, frame, pos);
}
constexpr VMHandler FastPushLocal = &Framed<&FastPushLocalAt>;

// push.v arg.N at depth 0 without an index.
bool FastPushArgumentAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const int32_t index = static_cast<int32_t>(VM_OperandWord(operand) & 0xFF);
  if (VM_LIKELY(index < g_VMArgumentCount)) {
    const uint8_t* at = g_VMArguments + 16 * static_cast<size_t>(index);
    if (VM_LIKELY(VM_Load<uint32_t>(at + 12) == VALUE_REAL) && stack - frame->stack >= 16 + 64) {
      stack -= 16;
      std::memcpy(stack, at, 16);
      return true;
    }
  }
  return Fallback(&DoPush, word, stack, operand, frame, pos);
}
constexpr VMHandler FastPushArgument = &Framed<&FastPushArgumentAt>;

// push.v arg.N then "ret.v" inside a call: the argument goes back to the
// caller at once.
bool FusedReturnArgumentAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const int32_t index = static_cast<int32_t>(VM_OperandWord(operand) & 0xFF);
  if (VM_LIKELY(index < g_VMArgumentCount && ReturnsNext(frame, pos))) {
    const uint8_t* at = g_VMArguments + 16 * static_cast<size_t>(index);
    if (VM_LIKELY(VM_Load<uint32_t>(at + 12) == VALUE_REAL)) return ReturnNow(stack, at, frame, pos, pos.pc);
  }
  return FastPushArgumentAt(word, stack, operand, frame, pos);
}
constexpr VMHandler FusedReturnArgument = &Framed<&FusedReturnArgumentAt>;

// push.v self.x / other.x of a game variable without an index.
template <bool kOther>
bool FastPushInstanceAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  CInstance* instance = kOther ? frame->other : frame->self;
  if (VM_LIKELY(instance != nullptr && instance->m_slotCount > 0 && stack - frame->stack >= 16 + 64)) {
    const int32_t id = static_cast<int32_t>(VM_OperandWord(operand) & 0x0FFFFFFFu);
    const SValue* cell = InstanceCell(instance, id - VARIABLE_ID_BASE);
    if (VM_LIKELY(cell->kind == VALUE_REAL)) {
      stack -= 16;
      std::memcpy(stack, cell, 16);
      return true;
    }
  }
  return Fallback(&DoPush, word, stack, operand, frame, pos);
}
template <bool kOther>
constexpr VMHandler FastPushInstance = &Framed<&FastPushInstanceAt<kOther>>;

// pop.v.v self.x / other.x of a game variable without an index.
template <bool kOther>
bool FastPopInstanceAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  CInstance* instance = kOther ? frame->other : frame->self;
  if (VM_LIKELY(instance != nullptr && instance->m_slotCount > 0 && !g_GcEnabled &&
                VM_Load<uint32_t>(stack + 12) == VALUE_REAL)) {
    const int32_t id = static_cast<int32_t>(VM_OperandWord(operand) & 0x0FFFFFFFu);
    SValue* cell = InstanceCell(instance, id - VARIABLE_ID_BASE);
    if (VM_LIKELY(!VM_NeedsRelease(cell))) {
      std::memcpy(cell, stack, 16);
      stack += 16;
      return true;
    }
  }
  return Fallback(&DoPop, word, stack, operand, frame, pos);
}
template <bool kOther>
constexpr VMHandler FastPopInstance = &Framed<&FastPopInstanceAt<kOther>>;

// A push of a constant of the instruction itself (a number, a boolean);
// the others are the general push's.
bool FastPushConstantAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  if (VM_LIKELY(stack - frame->stack >= 8 + 64)) {
    switch (VM_Type1(word)) {
      case VM_TYPE_DOUBLE:
      case VM_TYPE_INT64:
        stack -= 8;
        std::memcpy(stack, operand, 8);
        return true;
      case VM_TYPE_FLOAT:
      case VM_TYPE_INT32:
      case VM_TYPE_BOOL:
        stack -= 4;
        std::memcpy(stack, operand, 4);
        return true;
      case VM_TYPE_SHORT:
        stack -= 4;
        VM_Store<int32_t>(stack, VM_Short(word));
        return true;
      default:
        break;
    }
  }
  return Fallback(&DoPush, word, stack, operand, frame, pos);
}

// "exit" and "ret" of the run's own body end it; inside a call, "ret.v"
// of a value that is not an array goes back to the caller at once (the
// others are the general handlers', which go back to the caller).
// kReturn tells "ret" from "exit": an address compared in a constant
// expression is not one to every compiler.
template <VMHandler general, bool kReturn>
bool FastEndAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  if (VM_LIKELY(frame->callDepth <= 0)) {
    pos.pc = frame->codeSize;
    pos.index = frame->buffer->m_instructionCount;
    return true;
  }
  if constexpr (kReturn) {
    if (VM_LIKELY(VM_Type1(word) == VM_TYPE_VARIABLE &&
                  (VM_Load<uint32_t>(stack + 12) & VALUE_KIND_MASK) != VALUE_ARRAY)) {
      const uint8_t* value = stack;
      stack += 16;
      return ReturnNow(stack, value, frame, pos, pos.current);
    }
  }
  return Fallback(general, word, stack, operand, frame, pos);
}

// A call of a script by number whose target its first call kept: entered
// at once, the position staying in the registers, when the growth margin
// is left below the stack; anything else is the handler's.
bool FastCallScriptAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const VMBuffer::SCallTarget* const targets = frame->buffer->m_callTargets;
  const intptr_t at = pos.index - 1;
  if (VM_LIKELY(targets != nullptr && targets[at].code != nullptr && stack - frame->stack >= VM_STACK_MARGIN)) {
    const auto sync = [frame, &pos] {
      frame->currentPC = pos.current;
      g_VMBranchCount = pos.branches;
    };
    vmcall::Resume resume;
    stack = vmcall::EnterKept(&targets[at], static_cast<int32_t>(word & 0xFFFF), stack, frame, &resume, pos.pc,
                              static_cast<int32_t>(pos.index), sync, pos.mayMove);
    return Resumed<false>(frame, resume, pos);
  }
  return Fallback(&DoCallScript, word, stack, operand, frame, pos);
}

// ------------------------------------------------------------ fused pairs
//
// A constant operand and a comparison followed by its branch are so common
// that the instruction before gets a handler doing both (or all three): it
// checks at run time that the following words are still the ones it was
// made for (a break word put over one of them, for instance, is not), does
// the plain-number case and moves past them; anything else is left to the
// general handler of the first instruction alone, after which the loop goes
// on with the following ones as usual. A branch into the middle still finds
// those instructions' own handlers.

inline uint32_t WordAt(const Position& pos, int32_t pc) { return VM_Load<uint32_t>(pos.code + pc); }

// The 32-bit immediate of a push: the word's low 16 bits, or the operand.
template <bool kOperand>
inline int32_t Immediate(uint32_t word, const uint8_t* operand) {
  if constexpr (kOperand) return VM_Load<int32_t>(operand);
  else return VM_Short(word);
}

template <bool kOperand>
inline bool GeneralPush(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, const Position& pos) {
  if constexpr (kOperand) return Fallback(&DoPush, word, stack, operand, frame, pos);
  else return Fallback(((word >> 24) & 31) == 4 ? &DoPushI : &DoPush, word, stack, operand, frame, pos);
}

// The word an arithmetic instruction of this form has, mode 0, no operand.
constexpr uint32_t kOpcode[5] = {0x0C, 0x0D, 0x08, 0x09, 0x0B};
template <Op op, int L>
constexpr uint32_t kArithWord = kOpcode[static_cast<int>(op)] << 24 | uint32_t{L} << 20 | uint32_t{VM_TYPE_INT32} << 16;

// push <int> then <op>.i.L: the left operand on the stack combined with
// the constant.
template <Op op, int L, bool kOperand>
bool FusedImmediateArithAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const int32_t next = pos.pc;
  double a;
  if (VM_UNLIKELY((!CodeAsMade() && (WordAt(pos, next) & 0xFFFF0F00u) != (kArithWord<op, L>)) || !NumberAt<L>(stack, &a)))
    return GeneralPush<kOperand>(word, stack, operand, frame, pos);
  const double b = Immediate<kOperand>(word, operand);
  double x;
  if (VM_UNLIKELY(!Combine<op>(a, b, b == 0.0, &x))) return GeneralPush<kOperand>(word, stack, operand, frame, pos);
  VM_Store<double>(stack, x);
  if constexpr (L == VM_TYPE_VARIABLE) VM_Store<uint32_t>(stack + 12, VALUE_REAL);
  pos.pc = next + 4;
  pos.index += 1;
  return true;
}
template <Op op, int L, bool kOperand>
constexpr VMHandler FusedImmediateArith = &Framed<&FusedImmediateArithAt<op, L, kOperand>>;

// push.d C then add / sub / mul / div .d.v: the value on the stack combined
// with the constant where it lies, and with kStore the prepared pop into a
// variable of self after them done at once. The result keeps the value's
// flags, as the general handlers give it. Anything else is the push's.
template <Op op>
constexpr uint32_t kDoubleArithWord = kOpcode[static_cast<int>(op)] << 24 | uint32_t{VM_TYPE_VARIABLE} << 20 |
                                      uint32_t{VM_TYPE_DOUBLE} << 16;

template <Op op, bool kStore>
bool FusedDoubleArithAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  static_assert(op != Op::Mod, "a number constant is combined by the four operators only");
  const int32_t at = pos.pc;  // the operation
  double a;
  if (VM_LIKELY((CodeAsMade() || (WordAt(pos, at) & 0xFFFF0F00u) == kDoubleArithWord<op>) &&
                NumberAt<VM_TYPE_VARIABLE>(stack, &a))) {
    double x;
    Combine<op>(a, VM_Load<double>(operand), false, &x);
    const uint32_t flags = VM_Load<uint32_t>(stack + 8);
    if constexpr (kStore) {
      if (SValue* cell = InstanceStoreAt<false>(frame, pos, at + 4)) {
        StoreNumber(cell, x, flags);
        stack += 16;
        pos.pc = at + 12;
        pos.index += 2;
        return true;
      }
    }
    StoreNumber(reinterpret_cast<SValue*>(stack), x, flags);
    pos.pc = at + 4;
    pos.index += 1;
    return true;
  }
  return FastPushConstantAt(word, stack, operand, frame, pos);
}
template <Op op, bool kStore>
constexpr VMHandler FusedDoubleArith = &Framed<&FusedDoubleArithAt<op, kStore>>;

inline bool IsConditionalBranch(uint32_t word) {
  const uint32_t opcode = word >> 24;
  return opcode == 0xB7 || opcode == 0xB8;
}

// VM_CountBranch over the position: true when the window messages were
// pumped (the frame was given the position first, and is given the
// handler's next one after it).
__attribute__((always_inline)) inline bool CountBranch(VMExec* frame, Position& pos) {
  if (VM_LIKELY(!VM_BranchPumpDue(++pos.branches))) return false;
  Sync(frame, pos);
  Win32_ProcessMessages();
  return true;
}
// VM_JumpTo over the position; a target outside the body is left to the
// frame's jump (its error).
__attribute__((always_inline)) inline bool JumpTo(VMExec* frame, Position& pos, int64_t target) {
  if (VM_LIKELY(target >= 0 && target < frame->codeSize)) {
    pos.pc = static_cast<int32_t>(target);
    pos.index = frame->wordMap[target >> 2];
    return true;
  }
  Sync(frame, pos);
  VM_Jump(frame, target);
  return false;
}
// The end of a handler that pumped the messages: the frame takes the
// position it moved on to.
__attribute__((always_inline)) inline bool AfterPump(VMExec* frame, const Position& pos, bool moved) {
  if (moved) {
    frame->pc = pos.pc;
    frame->index = pos.index;
  }
  return false;
}

// A branch a fused handler takes at the position `at`: to `target` when
// `jump`, else on to `fallPc`, `skipped` instructions further. Counted, the
// messages pumped first when due; false when the frame says where to go.
// The rare cases (the pump, a target outside the body) are worked out of
// line, so that the common one keeps nothing across a call.
// (The position is taken by value: the loop's stays in its registers.)
[[gnu::noinline]] bool BranchSlowly(VMExec* frame, Position at, bool jump, int64_t target, int32_t fallPc,
                                    int32_t skipped) {
  const bool pumped = CountBranch(frame, at);
  bool moved = true;
  if (jump) {
    moved = JumpTo(frame, at, target);
  } else {
    at.pc = fallPc;
    at.index += skipped;
  }
  if (pumped) return AfterPump(frame, at, moved);
  // Not due: the target lay outside the body, and the frame's jump took it.
  return false;
}
__attribute__((always_inline)) inline bool Branch(VMExec* frame, Position& pos, bool jump, int64_t target,
                                                  int32_t fallPc, int32_t skipped) {
  // Each way on its own: the comparison's outcome decides at once.
  if (!jump) {
    if (VM_LIKELY(!VM_BranchPumpDue(pos.branches + 1))) {
      pos.pc = fallPc;
      pos.index += skipped;
      ++pos.branches;
      return true;
    }
  } else if (VM_LIKELY(!VM_BranchPumpDue(pos.branches + 1) &&
                       // Inside the body: a negative target is past every unsigned size.
                       static_cast<uint64_t>(target) < static_cast<uint64_t>(frame->codeSize))) {
    pos.pc = static_cast<int32_t>(target);
    pos.index = frame->wordMap[target >> 2];
    ++pos.branches;
    return true;
  }
  return BranchSlowly(frame, pos, jump, target, fallPc, skipped);
}

// After the comparison before it gave `answer`: the branch at branchAt.
__attribute__((always_inline)) inline bool TakeBranch(VMExec* frame, Position& pos, int32_t branchAt, uint32_t branch,
                                                      bool answer, int32_t skipped) {
  const bool onTrue = (branch >> 24) == 0xB7;
  return Branch(frame, pos, answer == onTrue, int64_t{branchAt} + int64_t{4} * VM_BranchOffset(branch), branchAt + 4,
                skipped);
}
// The same for a handler made for the branch's sense: kOnTrue, "bt" (it
// jumps when the comparison holds), else "bf".
constexpr uint32_t kBranchTrue = 0xB7;
constexpr uint32_t kBranchFalse = 0xB8;
template <bool kOnTrue>
__attribute__((always_inline)) inline bool TakeBranchOf(VMExec* frame, Position& pos, int32_t branchAt,
                                                        uint32_t branch, bool answer, int32_t skipped) {
  return Branch(frame, pos, answer == kOnTrue, int64_t{branchAt} + int64_t{4} * VM_BranchOffset(branch),
                branchAt + 4, skipped);
}
// Whether the word is the conditional branch of that sense.
template <bool kOnTrue>
inline bool IsBranchOf(uint32_t word) {
  return (word >> 24) == (kOnTrue ? kBranchTrue : kBranchFalse);
}
inline bool BranchesOnTrue(uint32_t word) { return (word >> 24) == kBranchTrue; }

inline bool IsComparison(uint32_t word, uint32_t typeByte) {
  const int32_t kind = VM_Mode(word);
  return (word >> 24) == 0x15 && ((word >> 16) & 0xFF) == typeByte && kind >= 1 && kind <= 6 &&
         (word & 0xF0FF) == 0;
}
// The comparison of that kind, exactly (the fused handlers are made for one).
template <int32_t K>
inline bool IsComparisonOf(uint32_t word, uint32_t typeByte) {
  return (word & 0xFFFFFFFFu) == (0x15000000u | typeByte << 16 | uint32_t{K} << 8);
}

// The handler made for comparison kind 1..6 (null for any other).
template <template <int32_t> class F>
VMHandler ForKind(int32_t kind) {
  switch (kind) {
    case 1: return F<1>::handler;
    case 2: return F<2>::handler;
    case 3: return F<3>::handler;
    case 4: return F<4>::handler;
    case 5: return F<5>::handler;
    case 6: return F<6>::handler;
    default: return nullptr;
  }
}

// push <int>, set.i.L of comparison kind K, then bt / bf.
template <int32_t K, int L, bool kOperand>
bool FusedImmediateCompareBranchAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const int32_t next = pos.pc;
  const uint32_t branch = WordAt(pos, next + 4);
  double a;
  if (VM_UNLIKELY((!CodeAsMade() && (!IsComparisonOf<K>(WordAt(pos, next), uint32_t{L} << 4 | VM_TYPE_INT32) ||
                                     !IsConditionalBranch(branch))) ||
                  !NumberAt<L>(stack, &a)))
    return GeneralPush<kOperand>(word, stack, operand, frame, pos);
  const double b = Immediate<kOperand>(word, operand);
  const bool answer = VM_Decide(K, a - b, g_MathEpsilon);
  stack += kSize<L>;
  return TakeBranch(frame, pos, next + 4, branch, answer, 2);
}
template <int32_t K, int L, bool kOperand>
constexpr VMHandler FusedImmediateCompareBranch = &Framed<&FusedImmediateCompareBranchAt<K, L, kOperand>>;

// set of comparison kind K then bt (kOnTrue) / bf.
template <int32_t K, int L, int R, bool kOnTrue>
bool FusedCompareBranchAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const int32_t next = pos.pc;
  const uint32_t branch = WordAt(pos, next);
  double b;
  double a;
  if (VM_UNLIKELY((!CodeAsMade() && !IsBranchOf<kOnTrue>(branch)) || !NumberAt<R>(stack, &b) ||
                  !NumberAt<L>(stack + kSize<R>, &a)))
    return Fallback(&DoSet, word, stack, operand, frame, pos);
  stack += kSize<R> + kSize<L>;
  return TakeBranchOf<kOnTrue>(frame, pos, next, branch, VM_Decide(K, a - b, g_MathEpsilon), 1);
}
template <int32_t K, int L, int R, bool kOnTrue>
constexpr VMHandler FusedCompareBranch = &Framed<&FusedCompareBranchAt<K, L, R, kOnTrue>>;

template <Op op, bool kOperand>
VMHandler ImmediateArithFor(int32_t left) {
  if (left == VM_TYPE_DOUBLE) return FusedImmediateArith<op, VM_TYPE_DOUBLE, kOperand>;
  if (left == VM_TYPE_VARIABLE) return FusedImmediateArith<op, VM_TYPE_VARIABLE, kOperand>;
  return nullptr;
}

template <int L, bool kOperand>
struct ImmediateCompareBranchPick {
  template <int32_t K>
  struct Of {
    static constexpr VMHandler handler = FusedImmediateCompareBranch<K, L, kOperand>;
  };
};

template <bool kOperand>
VMHandler FuseImmediate(uint32_t next, uint32_t after, bool hasAfter) {
  const int32_t left = VM_Type2(next);
  if ((next & VM_OPERAND_FLAG) != 0 || VM_Type1(next) != VM_TYPE_INT32) return nullptr;
  if (left != VM_TYPE_DOUBLE && left != VM_TYPE_VARIABLE) return nullptr;
  if (IsComparison(next, uint32_t(left) << 4 | VM_TYPE_INT32)) {
    if (!hasAfter || !IsConditionalBranch(after) || (after & VM_OPERAND_FLAG) != 0) return nullptr;
    return left == VM_TYPE_DOUBLE ? ForKind<ImmediateCompareBranchPick<VM_TYPE_DOUBLE, kOperand>::template Of>(VM_Mode(next))
                                  : ForKind<ImmediateCompareBranchPick<VM_TYPE_VARIABLE, kOperand>::template Of>(VM_Mode(next));
  }
  if ((next & 0x0F00) != 0) return nullptr;  // a script-object mode
  switch (next >> 24) {
    case 0x0C: return ImmediateArithFor<Op::Add, kOperand>(left);
    case 0x0D: return ImmediateArithFor<Op::Sub, kOperand>(left);
    case 0x08: return ImmediateArithFor<Op::Mul, kOperand>(left);
    case 0x09: return ImmediateArithFor<Op::Div, kOperand>(left);
    case 0x0B: return ImmediateArithFor<Op::Mod, kOperand>(left);
    default: return nullptr;
  }
}

template <int32_t K, bool kOnTrue>
struct CompareBranchPick {
  template <int L, int R>
  struct Pick {
    static constexpr VMHandler handler = FusedCompareBranch<K, L, R, kOnTrue>;
  };
};

// ------------------------------------------------------------ a variable and a constant
//
// The same with the variable push before them: a local, an argument (depth
// 0) or a variable of self, then a constant, then the arithmetic or the
// comparison and its branch.

enum class Source { Local, Argument, Self };

// Where the source push would read its value; false when it would not push
// a plain number.
template <Source src>
__attribute__((always_inline)) inline bool SourceCell(const VMExec* frame, const Position& pos, const uint8_t* operand,
                                                      const uint8_t** cell) {
  const uint32_t ref = VM_OperandWord(operand);
  if constexpr (src == Source::Local) {
    (void)frame;
    *cell = reinterpret_cast<const uint8_t*>(LocalCellOf(pos, ref));
    if (*cell == nullptr) return false;
  } else if constexpr (src == Source::Argument) {
    const auto index = static_cast<int32_t>(ref & 0xFF);
    if (index >= g_VMArgumentCount) return false;
    *cell = g_VMArguments + 16 * static_cast<size_t>(index);
  } else {
    CInstance* self = frame->self;
    if (self == nullptr || self->m_slotCount <= 0) return false;
    *cell = reinterpret_cast<const uint8_t*>(InstanceCell(self, static_cast<int32_t>(ref & 0x0FFFFFFFu) - VARIABLE_ID_BASE));
  }
  return VM_Load<uint32_t>(*cell + 12) == VALUE_REAL;
}

template <Source src>
inline bool SourcePush(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  if constexpr (src == Source::Local) return FastPushLocalAt(word, stack, operand, frame, pos);
  else if constexpr (src == Source::Argument) return FastPushArgumentAt(word, stack, operand, frame, pos);
  else return FastPushInstanceAt<false>(word, stack, operand, frame, pos);
}

// Past the instructions a fused handler has done, `skipped` of them ending
// at byte `end`; a branch ("b") right after them is taken at once, as its
// own handler would (the end of a loop body: a counter stored, then back).
__attribute__((always_inline)) inline bool MovePast(VMExec* frame, Position& pos, int32_t end, int32_t skipped) {
  if (VM_LIKELY(end <= frame->codeSize - 4)) {
    const uint32_t next = WordAt(pos, end);
    if ((next >> 24) == 0xB6u) return Branch(frame, pos, true, int64_t{end} + int64_t{4} * VM_BranchOffset(next), 0, 0);
  }
  pos.pc = end;
  pos.index += skipped;
  return true;
}

// The constant push: 0 "push.i.e" (the word's immediate), 1 "push.i" (an
// int32 operand), 2 "push.e" (the word's immediate).
template <int kForm>
inline bool ConstantAt(const Position& pos, int32_t at, int32_t* value, int32_t* length) {
  if constexpr (kForm == 1) {
    if (!CodeAsMade() && (WordAt(pos, at) >> 16) != 0xC002u) return false;
    *value = VM_Load<int32_t>(pos.code + at + 4);
    *length = 8;
    return true;
  }
  const uint32_t word = WordAt(pos, at);
  if constexpr (kForm == 0) {
    if (!CodeAsMade() && (word >> 24) != 0x84) return false;
    *value = VM_Short(word);
    *length = 4;
  } else {
    if (!CodeAsMade() && (word >> 16) != 0xC00Fu) return false;
    *value = VM_Short(word);
    *length = 4;
  }
  return true;
}

// What follows the operation: nothing fused, the prepared pop into a local,
// or a prepared script call that takes the result as its last argument.
enum After { kNothing = 0, kStoreLocal = 1, kCallScript = 2 };

// The operation and a script call whose target was kept, while the code is
// as made (its words are the ones the handler was made for): the result
// is the call's last argument, and the call is entered at once. False when
// that is not so, and nothing was done.
template <Source src, Op op, int kForm>
__attribute__((always_inline)) inline bool ArithThenKeptCall(uint8_t*& stack, uint8_t* operand, VMExec* frame,
                                                             Position& pos, bool* entered) {
  constexpr int32_t kLength = kForm == 1 ? 8 : 4;
  const int32_t at = pos.pc;
  const int32_t callAt = at + kLength + 4;
  const intptr_t callIndex = pos.index + 2;
  const VMBuffer::SCallTarget* const targets = frame->buffer->m_callTargets;
  const uint8_t* cell = nullptr;
  // Room for the result and the growth margin the call needs below it.
  if (VM_UNLIKELY(targets == nullptr || targets[callIndex].code == nullptr ||
                  stack - frame->stack < 16 + VM_STACK_MARGIN || !SourceCell<src>(frame, pos, operand, &cell)))
    return false;
  const int32_t constant = kForm == 1 ? VM_Load<int32_t>(pos.code + at + 4) : VM_Short(WordAt(pos, at));
  const double a = VM_Load<double>(cell);
  const double b = constant;
  double x;
  if (VM_UNLIKELY(!Combine<op>(a, b, constant == 0, &x))) return false;
  // The pushed copy keeps the variable's flags; the result takes its place.
  const uint32_t flags = VM_Load<uint32_t>(cell + 8);
  stack -= 16;
  VM_Store<double>(stack, x);
  VM_Store<uint32_t>(stack + 8, flags);
  VM_Store<uint32_t>(stack + 12, VALUE_REAL);
  // Where other code could look, the frame is at the call.
  const auto sync = [frame, &pos, callAt] {
    frame->currentPC = callAt;
    g_VMBranchCount = pos.branches;
  };
  vmcall::Resume resume;
  stack = vmcall::EnterKept(&targets[callIndex], static_cast<int32_t>(WordAt(pos, callAt) & 0xFFFF), stack, frame,
                            &resume, callAt + 8, static_cast<int32_t>(callIndex + 1), sync, pos.mayMove);
  *entered = Resumed<false>(frame, resume, pos);
  return true;
}

template <Source src, Op op, int kForm, int kAfter>
bool FusedVariableArithAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  if constexpr (kAfter == kCallScript) {
    bool resumed = false;
    if (VM_LIKELY(CodeAsMade()) && ArithThenKeptCall<src, op, kForm>(stack, operand, frame, pos, &resumed))
      return resumed;
  }
  const int32_t at = pos.pc;
  const uint8_t* cell = nullptr;
  int32_t constant = 0;
  int32_t length = 0;
  // Room for the result, and before a call the room the call needs below
  // it (it would grow the block otherwise).
  constexpr int64_t kRoom = kAfter == kCallScript ? 16 + VM_STACK_MARGIN : 16 + 64;
  if (VM_UNLIKELY(!ConstantAt<kForm>(pos, at, &constant, &length) ||
                  (!CodeAsMade() && (WordAt(pos, at + length) & 0xFFFF0F00u) != (kArithWord<op, VM_TYPE_VARIABLE>)) ||
                  stack - frame->stack < kRoom || !SourceCell<src>(frame, pos, operand, &cell)))
    return SourcePush<src>(word, stack, operand, frame, pos);
  const double a = VM_Load<double>(cell);
  const double b = constant;
  double x;
  if (VM_UNLIKELY(!Combine<op>(a, b, constant == 0, &x))) return SourcePush<src>(word, stack, operand, frame, pos);
  // The pushed copy keeps the variable's flags; the result takes its place.
  const uint32_t flags = VM_Load<uint32_t>(cell + 8);
  if constexpr (kAfter == kStoreLocal) {
    const int32_t popAt = at + length + 4;
    if (SValue* slot = LocalStoreAt(pos, popAt)) {
      StoreNumber(slot, x, flags);
      return MovePast(frame, pos, popAt + 8, 3);
    }
  }
  stack -= 16;
  VM_Store<double>(stack, x);
  VM_Store<uint32_t>(stack + 8, flags);
  VM_Store<uint32_t>(stack + 12, VALUE_REAL);
  if constexpr (kAfter == kCallScript) {
    // The call runs at once, as its own handler would (a break word put
    // over it, for one, is left to the loop).
    const int32_t callAt = at + length + 4;
    const int32_t callIndex = pos.index + 2;
    const uint32_t call = WordAt(pos, callAt);
    // Its kept target, once its first call found one: only the prepared
    // call's own handler keeps one, so the call's handler is that.
    const VMBuffer::SCallTarget* targets = frame->buffer->m_callTargets;
    if (VM_LIKELY(targets != nullptr && targets[callIndex].code != nullptr &&
                  (CodeAsMade() || (call >> 24) == 0xD9))) {
      const VMBuffer::SCallTarget& target = targets[callIndex];
      // Where other code could look, the frame is at the call.
      const auto sync = [frame, &pos, callAt] {
        frame->currentPC = callAt;
        g_VMBranchCount = pos.branches;
      };
      vmcall::Resume resume;
      stack = vmcall::EnterKept(&target, static_cast<int32_t>(call & 0xFFFF), stack, frame, &resume, callAt + 8,
                                callIndex + 1, sync, pos.mayMove);
      return Resumed<false>(frame, resume, pos);
    }
    if (VM_LIKELY((call >> 24) == 0xD9 && frame->handlers[callIndex] == &DoCallScript)) {
      pos.current = callAt;
      Position callPosition{callAt, callAt + 8, pos.index + 3};
      callPosition.branches = pos.branches;
      Sync(frame, callPosition);
      vmcall::Resume resume;
      stack = vmcall::CallScriptPrepared(call, stack, const_cast<uint8_t*>(frame->code) + callAt + 4, frame, &resume);
      return Resumed<false>(frame, resume, pos);
    }
  }
  pos.pc = at + length + 4;
  pos.index += 2;
  return true;
}
template <Source src, Op op, int kForm, int kAfter>
constexpr VMHandler FusedVariableArith = &Framed<&FusedVariableArithAt<src, op, kForm, kAfter>>;

template <Source src, int kForm, int32_t K, bool kOnTrue>
bool FusedVariableCompareBranchAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const int32_t at = pos.pc;
  const uint8_t* cell = nullptr;
  int32_t constant = 0;
  int32_t length = 0;
  if (VM_UNLIKELY(!ConstantAt<kForm>(pos, at, &constant, &length)))
    return SourcePush<src>(word, stack, operand, frame, pos);
  const uint32_t branch = WordAt(pos, at + length + 4);
  if (VM_UNLIKELY((!CodeAsMade() && (!IsComparisonOf<K>(WordAt(pos, at + length), uint32_t{VM_TYPE_VARIABLE} << 4 | VM_TYPE_INT32) ||
                                     !IsBranchOf<kOnTrue>(branch))) ||
                  !SourceCell<src>(frame, pos, operand, &cell)))
    return SourcePush<src>(word, stack, operand, frame, pos);
  const bool answer = VM_Decide(K, VM_Load<double>(cell) - constant, g_MathEpsilon);
  return TakeBranchOf<kOnTrue>(frame, pos, at + length + 4, branch, answer, 3);
}
template <Source src, int kForm, int32_t K, bool kOnTrue>
constexpr VMHandler FusedVariableCompareBranch = &Framed<&FusedVariableCompareBranchAt<src, kForm, K, kOnTrue>>;

template <Source src, Op op, int kForm>
VMHandler VariableArith(int after) {
  if (after == kStoreLocal) return FusedVariableArith<src, op, kForm, kStoreLocal>;
  if (after == kCallScript) return FusedVariableArith<src, op, kForm, kCallScript>;
  return FusedVariableArith<src, op, kForm, kNothing>;
}

template <Source src, int kForm, bool kOnTrue>
struct VariableCompareBranchPick {
  template <int32_t K>
  struct Of {
    static constexpr VMHandler handler = FusedVariableCompareBranch<src, kForm, K, kOnTrue>;
  };
};

template <Source src, int kForm>
VMHandler FuseVariableForm(uint32_t op, uint32_t after, bool hasAfter, int fusedAfter) {
  if ((op & VM_OPERAND_FLAG) != 0 || VM_Type1(op) != VM_TYPE_INT32 || VM_Type2(op) != VM_TYPE_VARIABLE) return nullptr;
  if (IsComparison(op, uint32_t{VM_TYPE_VARIABLE} << 4 | VM_TYPE_INT32)) {
    if (!hasAfter || !IsConditionalBranch(after) || (after & VM_OPERAND_FLAG) != 0) return nullptr;
    return BranchesOnTrue(after) ? ForKind<VariableCompareBranchPick<src, kForm, true>::template Of>(VM_Mode(op))
                                 : ForKind<VariableCompareBranchPick<src, kForm, false>::template Of>(VM_Mode(op));
  }
  if ((op & 0x0F00) != 0) return nullptr;
  switch (op >> 24) {
    case 0x0C: return VariableArith<src, Op::Add, kForm>(fusedAfter);
    case 0x0D: return VariableArith<src, Op::Sub, kForm>(fusedAfter);
    case 0x08: return VariableArith<src, Op::Mul, kForm>(fusedAfter);
    case 0x09: return VariableArith<src, Op::Div, kForm>(fusedAfter);
    case 0x0B: return VariableArith<src, Op::Mod, kForm>(fusedAfter);
    default: return nullptr;
  }
}

// ------------------------------------------------------------ a local into an element
//
// push.l.v V, push.l.v I, conv.v.i, pop.v.v local.A[] (a[i] = v over three
// locals): the number V goes straight into column I of the first row of the
// array A owns, when that column exists and holds nothing to release, or is
// the one just past the row's end and the row's block has room for it
// already. Everything else (growing the block included) is left to the
// push of V and the instructions after it.

constexpr uint32_t kConvValueToInt = 0x07250000u;

inline bool IsPushLocalValue(uint32_t word) { return (word & 0xFF0F0000u) == 0xC1050000u; }


// The words after the push of V are still those of the store (while break
// words are out any of them may have been replaced): the push of I, the
// conversion and the indexed pop into a local. `at` is the push of I.
[[gnu::noinline]] bool StoreFormStands(const Position& pos, int32_t at) {
  return IsPushLocalValue(WordAt(pos, at)) && (WordAt(pos, at + 8) & 0xFFFF0F00u) == kConvValueToInt &&
         WordAt(pos, at + 12) == kPopLocalWord && (WordAt(pos, at + 16) & 0xE0000000u) == 0x20000000u;
}

// The element just past the end of row 0, for a plain store of a number,
// when the row's block has room for it already (the row then takes it in);
// else null. Appending one at a time asks for the same block's room each
// time: the allocator's note answers.
inline SValue* ElementPastEnd(SArrayRow* row, uint32_t column) {
  if (column != static_cast<uint32_t>(row->length) || row->values == nullptr ||
      MemoryManager_BlockCapacityNoted(row->values) / sizeof(SValue) <= column)
    return nullptr;
  row->length = static_cast<int32_t>(column) + 1;
  return &row->values[column];
}

// The element at a column of row 0 (below ARRAY_ROW_STRIDE) of the array a
// local holds, for a plain store of a number: one that holds nothing to
// release, in an array the local owns; else null. (A value marked as a ds
// id goes the general way.)
__attribute__((always_inline)) inline SValue* ElementForStore(SValue* arrayCell, uint32_t column) {
  if (VM_UNLIKELY(arrayCell->kind != VALUE_ARRAY)) return nullptr;
  SArrayRef* array = arrayCell->arr;
  if (VM_UNLIKELY(array == nullptr || array->owner != arrayCell || array->rowCount <= 0)) return nullptr;
  SArrayRow* row = array->rows;
  if (VM_UNLIKELY(column >= static_cast<uint32_t>(row->length))) return ElementPastEnd(row, column);
  SValue* element = row->values + column;
  // Most often a plain number is written over another.
  return VM_LIKELY(element->kind == VALUE_REAL) || !VM_NeedsRelease(element) ? element : nullptr;
}

// The integer an index converts to, truncated toward zero as the
// conversion truncates (NaN and numbers outside the integer range give the
// lowest integer), taken unsigned: a negative one is past every column.
__attribute__((always_inline)) inline uint32_t ColumnOf(double index) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(_mm_cvttsd_si32(_mm_set_sd(index)));
#else
  return static_cast<uint32_t>(Real_TruncToInt32(index));
#endif
}

bool FusedStoreElementAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  // The operands of the push of I and of the pop lie 8 and 20 bytes after
  // that of the push of V.
  if (VM_LIKELY(!g_GcEnabled && (CodeAsMade() || StoreFormStands(pos, pos.pc)))) {
    // The three locals' slots, each checked once against the slot count.
    const auto slot = [&](int32_t at) { return (VM_OperandWord(operand + at) & 0x0FFFFFFFu) - VARIABLE_ID_BASE; };
    const auto count = static_cast<uint32_t>(pos.slotCount);
    const uint32_t v = slot(0);
    const uint32_t i = slot(8);
    const uint32_t a = slot(20);
    if (VM_LIKELY(v < count && i < count && a < count)) {
      const SValue* value = &pos.slots[v];
      const SValue* index = &pos.slots[i];
      // Two plain numbers (kind words both 0); an index of the first row.
      if (VM_LIKELY((value->kind | index->kind) == VALUE_REAL)) {
        const uint32_t column = ColumnOf(index->real);
        if (VM_LIKELY(column < static_cast<uint32_t>(ARRAY_ROW_STRIDE))) {
          if (SValue* element = ElementForStore(&pos.slots[a], column)) {
            std::memcpy(element, value, sizeof(SValue));
            pos.pc += 20;
            pos.index += 3;
            return true;
          }
        }
      }
    }
  }
  return FastPushLocalAt(word, stack, operand, frame, pos);
}
constexpr VMHandler FusedStoreElement = &Framed<&FusedStoreElementAt>;

// ------------------------------------------------------------ a counter step and the loop's test
//
// push.l.v I, push.i.e C, add / sub .i.v, pop.v.v local.I, b L, where L
// begins the loop's test (push.l.v X, a constant, set.i.v K, bt / bf, made
// into its fused handler): the counter is stored, the branch back and the
// test and its branch are done at once, both branches counted. Only the
// plain case is done so, while the code is as made and neither branch is
// the one the window messages are pumped at; anything else goes as the
// step's own fused handler does, and the test runs after it by itself.

// The loop's test at byte `at` of the code: push.l.v, a constant ("push.i.e",
// form 0, or "push.i", form 1), set.i.v of a comparison kind, bt / bf. Its
// form and kind, or false.
inline bool LoopTestAt(const uint8_t* code, int32_t size, int32_t at, int* form, int32_t* kind) {
  if (at < 0 || size - at < 20 || !IsPushLocalValue(VM_Load<uint32_t>(code + at))) return false;
  const uint32_t constant = VM_Load<uint32_t>(code + at + 8);
  int32_t length = 4;
  if ((constant >> 24) == 0x84 && (constant & VM_OPERAND_FLAG) == 0) {
    *form = 0;
  } else if ((constant >> 16) == 0xC002u) {
    *form = 1;
    length = 8;
  } else {
    return false;
  }
  if (size - at < 16 + length) return false;
  const uint32_t set = VM_Load<uint32_t>(code + at + 8 + length);
  const uint32_t branch = VM_Load<uint32_t>(code + at + 12 + length);
  *kind = VM_Mode(set);
  return IsComparison(set, uint32_t{VM_TYPE_VARIABLE} << 4 | VM_TYPE_INT32) && IsConditionalBranch(branch) &&
         (branch & VM_OPERAND_FLAG) == 0;
}

template <Op op, int kTestForm, int32_t K>
bool FusedCountLoopAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const int32_t at = pos.pc;  // the constant of the step
  if (VM_LIKELY(CodeAsMade() && !VM_BranchPumpDue(pos.branches + 1) && !VM_BranchPumpDue(pos.branches + 2))) {
    const SValue* counter = LocalCellOf(pos, VM_OperandWord(operand));
    SValue* slot = LocalStoreAt(pos, at + 8);
    const int64_t test = int64_t{at + 16} + int64_t{4} * VM_BranchOffset(WordAt(pos, at + 16));
    if (VM_LIKELY(counter != nullptr && counter->kind == VALUE_REAL && slot != nullptr && test >= 0 &&
                  test < frame->codeSize && stack - frame->stack >= 16 + 64)) {
      const int32_t testAt = static_cast<int32_t>(test);
      const int32_t testIndex = frame->wordMap[testAt >> 2];
      const SValue* tested = LocalCellOf(pos, WordAt(pos, testAt + 4));
      int32_t limit = 0;
      int32_t length = 0;
      ConstantAt<kTestForm>(pos, testAt + 8, &limit, &length);
      const int32_t branchAt = testAt + 8 + length + 4;
      const uint32_t branch = WordAt(pos, branchAt);
      const int64_t exit = int64_t{branchAt} + int64_t{4} * VM_BranchOffset(branch);
      // The stored counter may be the tested local.
      const VMHandler fusedTest = BranchesOnTrue(branch) ? FusedVariableCompareBranch<Source::Local, kTestForm, K, true>
                                                         : FusedVariableCompareBranch<Source::Local, kTestForm, K, false>;
      if (VM_LIKELY(frame->handlers[testIndex] == fusedTest &&
                    tested != nullptr && (tested == slot || tested->kind == VALUE_REAL) && exit >= 0 &&
                    exit < frame->codeSize)) {
        const double step = VM_Short(WordAt(pos, at));
        const double x = op == Op::Add ? counter->real + step : counter->real - step;
        const double value = tested == slot ? x : tested->real;
        StoreNumber(slot, x, counter->flags);
        const bool onTrue = (branch >> 24) == 0xB7;
        pos.branches += 2;
        if (VM_Decide(K, value - limit, g_MathEpsilon) == onTrue) {
          pos.pc = static_cast<int32_t>(exit);
          pos.index = frame->wordMap[exit >> 2];
        } else {
          pos.pc = branchAt + 4;
          pos.index = testIndex + 4;
        }
        return true;
      }
    }
  }
  return FusedVariableArithAt<Source::Local, op, 0, kStoreLocal>(word, stack, operand, frame, pos);
}

template <Op op, int kTestForm>
struct CountLoopPick {
  template <int32_t K>
  struct Of {
    static constexpr VMHandler handler = &Framed<&FusedCountLoopAt<op, kTestForm, K>>;
  };
};

// The fused handler for push.l.v at `offset` of a counter step ending in a
// branch back to the loop's test; null for any other form.
VMHandler FuseCountLoop(const uint8_t* code, int32_t size, int32_t offset) {
  if (size - offset < 28) return nullptr;
  const uint32_t constant = VM_Load<uint32_t>(code + offset + 8);
  const uint32_t step = VM_Load<uint32_t>(code + offset + 12);
  const uint32_t back = VM_Load<uint32_t>(code + offset + 24);
  if ((constant >> 24) != 0x84 || (constant & VM_OPERAND_FLAG) != 0 ||
      !IsPopLocal(VM_Load<uint32_t>(code + offset + 16), VM_Load<uint32_t>(code + offset + 20)) ||
      (back >> 24) != 0xB6u || (back & VM_OPERAND_FLAG) != 0)
    return nullptr;
  const bool add = (step & 0xFFFF0F00u) == kArithWord<Op::Add, VM_TYPE_VARIABLE>;
  if (!add && (step & 0xFFFF0F00u) != kArithWord<Op::Sub, VM_TYPE_VARIABLE>) return nullptr;
  const int64_t target = int64_t{offset + 24} + int64_t{4} * VM_BranchOffset(back);
  int form = 0;
  int32_t kind = 0;
  if (target < 0 || target >= size || !LoopTestAt(code, size, static_cast<int32_t>(target), &form, &kind)) return nullptr;
  if (add) {
    return form == 0 ? ForKind<CountLoopPick<Op::Add, 0>::template Of>(kind)
                     : ForKind<CountLoopPick<Op::Add, 1>::template Of>(kind);
  }
  return form == 0 ? ForKind<CountLoopPick<Op::Sub, 0>::template Of>(kind)
                   : ForKind<CountLoopPick<Op::Sub, 1>::template Of>(kind);
}

// ------------------------------------------------------------ two locals
//
// push.l.v A, push.l.v B, then add / sub / mul / div .v.v (a + b over two
// locals), and with kStore the prepared pop into a local after them: the
// two numbers are combined where they lie and the result stored (or
// pushed) at once. Anything else is left to the push of A.

template <Op op>
constexpr uint32_t kValuesArithWord = kOpcode[static_cast<int>(op)] << 24 | uint32_t{VM_TYPE_VARIABLE} << 20 |
                                      uint32_t{VM_TYPE_VARIABLE} << 16;

bool AppendLocalAt(uint8_t* operand, VMExec* frame, Position& pos);

template <Op op, bool kStore>
bool FusedLocalsArithAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const int32_t at = pos.pc;  // the push of B
  if (VM_LIKELY(CodeAsMade() ||
                (IsPushLocalValue(WordAt(pos, at)) && (WordAt(pos, at + 8) & 0xFFFF0F00u) == kValuesArithWord<op>))) {
    const SValue* left = LocalCellOf(pos, VM_OperandWord(operand));
    const SValue* right = LocalCellOf(pos, WordAt(pos, at + 4));
    if (VM_LIKELY(left != nullptr && right != nullptr && left->kind == VALUE_REAL && right->kind == VALUE_REAL)) {
      const double a = left->real;
      const double b = right->real;
      static_assert(op != Op::Mod, "two locals are combined by the four operators only");
      double x;
      Combine<op>(a, b, false, &x);
      // The result keeps the left-hand value's flags, as the general add does.
      const uint32_t flags = left->flags;
      if constexpr (kStore) {
        if (SValue* slot = LocalStoreAt(pos, at + 12)) {
          StoreNumber(slot, x, flags);
          return MovePast(frame, pos, at + 20, 3);
        }
      }
      if (VM_LIKELY(stack - frame->stack >= 16 + 64)) {
        stack -= 16;
        StoreNumber(reinterpret_cast<SValue*>(stack), x, flags);
        pos.pc = at + 12;
        pos.index += 2;
        return true;
      }
    }
  }
  // s = s + t of two strings.
  if constexpr (op == Op::Add && kStore) {
    if (AppendLocalAt(operand, frame, pos)) return true;
  }
  return FastPushLocalAt(word, stack, operand, frame, pos);
}
template <Op op, bool kStore>
constexpr VMHandler FusedLocalsArith = &Framed<&FusedLocalsArithAt<op, kStore>>;

// The fused handler for push.l.v at `offset` followed by a push of another
// local and a value operation; null for any other form.
VMHandler FuseLocals(const uint8_t* code, int32_t size, int32_t offset) {
  if (size - offset < 16 || !IsPushLocalValue(VM_Load<uint32_t>(code + offset + 8))) return nullptr;
  const uint32_t op = VM_Load<uint32_t>(code + offset + 16);
  const bool store = size - offset >= 28 && IsPopLocal(VM_Load<uint32_t>(code + offset + 20), VM_Load<uint32_t>(code + offset + 24));
  if ((op & 0xFFFF0F00u) == kValuesArithWord<Op::Add>) return store ? FusedLocalsArith<Op::Add, true> : FusedLocalsArith<Op::Add, false>;
  if ((op & 0xFFFF0F00u) == kValuesArithWord<Op::Sub>) return store ? FusedLocalsArith<Op::Sub, true> : FusedLocalsArith<Op::Sub, false>;
  if ((op & 0xFFFF0F00u) == kValuesArithWord<Op::Mul>) return store ? FusedLocalsArith<Op::Mul, true> : FusedLocalsArith<Op::Mul, false>;
  if ((op & 0xFFFF0F00u) == kValuesArithWord<Op::Div>) return store ? FusedLocalsArith<Op::Div, true> : FusedLocalsArith<Op::Div, false>;
  return nullptr;
}

// ------------------------------------------------------------ variables of self
//
// push.v self.A, push.v self.B, then add / sub / mul .v.v, and with kStore
// the prepared pop into a variable of self after them (c = a + b); and
// push.v self.B followed by that pop (a = b). The numbers are read from
// the instance's cells and the result stored at once, each cell found (and
// made, when it is missing) in the order the instructions would find it.
// Anything else is left to the push of the first variable.

// push.v self.x of a game variable without an index.
constexpr uint32_t kPushSelfWord = 0xC005FFFFu;
inline bool IsPushSelf(uint32_t word, uint32_t ref) {
  return word == kPushSelfWord && (ref & 0xF0000000u) == 0xA0000000u &&
         static_cast<int32_t>(ref & 0x0FFFFFFFu) >= VARIABLE_ID_BASE;
}
inline SValue* SelfCellOf(CInstance* self, uint32_t ref) {
  return InstanceCell(self, static_cast<int32_t>(ref & 0x0FFFFFFFu) - VARIABLE_ID_BASE);
}

template <Op op, bool kStore>
bool FusedSelfArithAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const int32_t at = pos.pc;  // the push of B
  CInstance* self = frame->self;
  if (VM_LIKELY(CodeAsMade() && self != nullptr && self->m_slotCount > 0 && stack - frame->stack >= 16 + 64)) {
    const SValue* left = SelfCellOf(self, VM_OperandWord(operand));
    if (VM_LIKELY(left->kind == VALUE_REAL)) {
      // The result keeps the left-hand value's flags, as the general add
      // does.
      const double a = left->real;
      const uint32_t flags = left->flags;
      const SValue* right = SelfCellOf(self, WordAt(pos, at + 4));
      if (VM_LIKELY(right->kind == VALUE_REAL)) {
        static_assert(op == Op::Add || op == Op::Sub || op == Op::Mul, "two variables are combined by three operators");
        double x;
        Combine<op>(a, right->real, false, &x);
        if constexpr (kStore) {
          if (SValue* cell = InstanceStoreAt<false>(frame, pos, at + 12)) {
            StoreNumber(cell, x, flags);
            return MovePast(frame, pos, at + 20, 3);
          }
        }
        stack -= 16;
        StoreNumber(reinterpret_cast<SValue*>(stack), x, flags);
        pos.pc = at + 12;
        pos.index += 2;
        return true;
      }
    }
  }
  return FastPushInstanceAt<false>(word, stack, operand, frame, pos);
}
template <Op op, bool kStore>
constexpr VMHandler FusedSelfArith = &Framed<&FusedSelfArithAt<op, kStore>>;

bool FusedSelfCopyAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const int32_t at = pos.pc;  // the pop into A
  CInstance* self = frame->self;
  if (VM_LIKELY(CodeAsMade() && self != nullptr && self->m_slotCount > 0)) {
    const SValue* from = SelfCellOf(self, VM_OperandWord(operand));
    if (VM_LIKELY(from->kind == VALUE_REAL)) {
      SValue value;
      std::memcpy(&value, from, 16);
      if (SValue* to = InstanceStoreAt<false>(frame, pos, at)) {
        std::memcpy(to, &value, 16);
        return MovePast(frame, pos, at + 8, 1);
      }
    }
  }
  return FastPushInstanceAt<false>(word, stack, operand, frame, pos);
}
constexpr VMHandler FusedSelfCopy = &Framed<&FusedSelfCopyAt>;

// The fused handler for push.v self.x at `offset` followed by the pop into
// another variable of self, or by a push of another and a value operation;
// null for any other form.
VMHandler FuseSelfVariables(const uint8_t* code, int32_t size, int32_t offset) {
  if (size - offset < 16) return nullptr;
  const auto word = [code](int32_t at) { return VM_Load<uint32_t>(code + at); };
  if (IsPopInstance(word(offset + 8), word(offset + 12), false)) return FusedSelfCopy;
  if (size - offset < 20 || !IsPushSelf(word(offset + 8), word(offset + 12))) return nullptr;
  const uint32_t op = word(offset + 16) & 0xFFFF0F00u;
  const bool store = size - offset >= 28 && IsPopInstance(word(offset + 20), word(offset + 24), false);
  if (op == kValuesArithWord<Op::Add>) return store ? FusedSelfArith<Op::Add, true> : FusedSelfArith<Op::Add, false>;
  if (op == kValuesArithWord<Op::Sub>) return store ? FusedSelfArith<Op::Sub, true> : FusedSelfArith<Op::Sub, false>;
  if (op == kValuesArithWord<Op::Mul>) return store ? FusedSelfArith<Op::Mul, true> : FusedSelfArith<Op::Mul, false>;
  return nullptr;
}

// ------------------------------------------------------------ a whole counter loop
//
// loop: push.l.v I, a constant, set.i.v K, bt / bf out   (the loop's test)
//       push.l.v S, push.l.v R, OP.v.v, pop.v.v local.S  (s = s OP r)
//       push.l.v I, push.i.e C, add / sub .i.v, pop.v.v local.I, b loop
// with the body right after the test's branch, S another local than I, and
// R the counter I or a local the loop does not write. Made for the body's
// first push: the passes run here at once, s and i in registers, and are
// written back when the loop's test sends it out, or before the first pass
// one of whose two branches is the one the window messages are pumped at
// (that pass then runs as the handlers of its instructions do). Between
// the passes nothing else runs, so nothing could read the locals or the
// branch count there. Only while the code is as made and the locals hold
// plain numbers; anything else goes as the body's own fused handler does.

// The passes that may run from the branch count `branches` before one of
// their branches (two each) is the one the messages are pumped at.
inline uint32_t PassesBeforePump(uint32_t branches) {
  return ((0u - (branches + 1)) & 0xFFFu) / 2;
}

struct CountedPasses {
  double s;
  double i;
  double r;        // the right operand, when it is not the counter
  double step;     // signed: a step down adds the constant's negation, which is the same
  double limit;
  double epsilon;
  uint32_t budget;  // the passes at most, at least one
  bool onTrue;      // the test's branch goes out when the comparison gives this
  uint32_t passes;  // the passes run
};

// The passes over the values in registers; true when the loop's test sent
// it out, false when the budget ran out first.
template <Op op, int32_t K, bool kCounterRight>
[[gnu::noinline]] bool RunPasses(CountedPasses& run) {
  double s = run.s;
  double i = run.i;
  const double r = run.r;
  const double step = run.step;
  const double limit = run.limit;
  const double epsilon = run.epsilon;
  const bool onTrue = run.onTrue;
  const uint32_t budget = run.budget;
  uint32_t passes = 0;
  bool out = false;
  do {
    const double b = kCounterRight ? i : r;
    if constexpr (op == Op::Add) s = s + b;
    else if constexpr (op == Op::Sub) s = s - b;
    else if constexpr (op == Op::Mul) s = s * b;
    else s = s / b;
    i = i + step;
    ++passes;
    if (VM_Decide(K, i - limit, epsilon) == onTrue) {
      out = true;
      break;
    }
  } while (passes < budget);
  run.s = s;
  run.i = i;
  run.passes = passes;
  return out;
}

using PassesRun = bool (*)(CountedPasses&);
template <Op op, bool kCounterRight>
PassesRun PassesFor(int32_t kind) {
  switch (kind) {
    case 1: return &RunPasses<op, 1, kCounterRight>;
    case 2: return &RunPasses<op, 2, kCounterRight>;
    case 3: return &RunPasses<op, 3, kCounterRight>;
    case 4: return &RunPasses<op, 4, kCounterRight>;
    case 5: return &RunPasses<op, 5, kCounterRight>;
    default: return &RunPasses<op, 6, kCounterRight>;
  }
}

// The fused handler of the loop's test at `at` (its constant of form 0 or
// 1, its comparison of kind 1..6, its branch's sense), as the buffer's
// handlers have it there.
inline VMHandler LoopTestHandler(int form, int32_t kind, bool onTrue) {
  if (onTrue)
    return form == 0 ? ForKind<VariableCompareBranchPick<Source::Local, 0, true>::template Of>(kind)
                     : ForKind<VariableCompareBranchPick<Source::Local, 1, true>::template Of>(kind);
  return form == 0 ? ForKind<VariableCompareBranchPick<Source::Local, 0, false>::template Of>(kind)
                   : ForKind<VariableCompareBranchPick<Source::Local, 1, false>::template Of>(kind);
}

// Where the passes left the loop: its position, and false when they could
// not run there (nothing was done). Small enough to come back in registers.
struct AfterPasses {
  int32_t pc;
  int32_t index;
  uint32_t branches;
  uint32_t ran;
};

// The passes of the loop whose body begins at the position's instruction,
// at most `budget` of them. (The position is taken by value: the loop's
// stays in its registers.)
template <Op op>
[[gnu::noinline]] AfterPasses RunCountedLoop(VMExec* frame, const Position pos, const uint8_t* stack,
                                             const uint8_t* operand, uint32_t budget) {
  const AfterPasses none{0, 0, 0, 0};
  const int32_t bodyAt = pos.current;
  const int32_t stepAt = bodyAt + 28;
  SValue* s = LocalStoreAt(pos, bodyAt + 20);
  SValue* i = LocalStoreAt(pos, stepAt + 16);
  const SValue* left = LocalCellOf(pos, VM_OperandWord(operand));
  const SValue* right = LocalCellOf(pos, WordAt(pos, bodyAt + 12));
  const SValue* counter = LocalCellOf(pos, WordAt(pos, stepAt + 4));
  if (s == nullptr || i == nullptr || left != s || counter != i || right == nullptr || right == s ||
      s->kind != VALUE_REAL || i->kind != VALUE_REAL || right->kind != VALUE_REAL || stack - frame->stack < 16 + 64)
    return none;
  const int64_t test = int64_t{stepAt + 24} + int64_t{4} * VM_BranchOffset(WordAt(pos, stepAt + 24));
  if (test < 0 || test >= frame->codeSize) return none;
  const auto testAt = static_cast<int32_t>(test);
  const int32_t testIndex = frame->wordMap[testAt >> 2];
  const int form = (WordAt(pos, testAt + 8) >> 24) == 0x84 ? 0 : 1;
  const int32_t length = form == 0 ? 4 : 8;
  const int32_t kind = VM_Mode(WordAt(pos, testAt + 8 + length));
  const int32_t branchAt = testAt + 8 + length + 4;
  const uint32_t branch = WordAt(pos, branchAt);
  const int64_t exit = int64_t{branchAt} + int64_t{4} * VM_BranchOffset(branch);
  if (frame->handlers[testIndex] != LoopTestHandler(form, kind, BranchesOnTrue(branch)) || branchAt + 4 != bodyAt ||
      LocalCellOf(pos, WordAt(pos, testAt + 4)) != i || exit < 0 || exit >= frame->codeSize)
    return none;
  int32_t limit = 0;
  int32_t ignored = 0;
  if (form == 0) ConstantAt<0>(pos, testAt + 8, &limit, &ignored);
  else ConstantAt<1>(pos, testAt + 8, &limit, &ignored);
  const double constant = VM_Short(WordAt(pos, stepAt + 8));
  const bool down = (WordAt(pos, stepAt + 12) & 0xFFFF0F00u) == kArithWord<Op::Sub, VM_TYPE_VARIABLE>;
  CountedPasses run{s->real, i->real, right->real, down ? -constant : constant, static_cast<double>(limit),
                    g_MathEpsilon, budget, (branch >> 24) == 0xB7, 0};
  const bool out = right == i ? PassesFor<op, true>(kind)(run) : PassesFor<op, false>(kind)(run);
  // Each local keeps its flags: s is the left-hand value, i the counter.
  StoreNumber(s, run.s, s->flags);
  StoreNumber(i, run.i, i->flags);
  const uint32_t branches = pos.branches + 2 * run.passes;
  if (out) return {static_cast<int32_t>(exit), frame->wordMap[exit >> 2], branches, 1};
  return {bodyAt, static_cast<int32_t>(pos.index - 1), branches, 1};
}

template <Op op>
bool FusedCountedBodyAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  // A loop that appends strings (s = s + t) takes no numbers.
  if constexpr (op == Op::Add) {
    const SValue* left = LocalCellOf(pos, VM_OperandWord(operand));
    if (left != nullptr && left->kind == VALUE_STRING && AppendLocalAt(operand, frame, pos)) return true;
  }
  if (VM_LIKELY(CodeAsMade())) {
    const uint32_t budget = PassesBeforePump(pos.branches);
    if (budget > 0) {
      const AfterPasses after = RunCountedLoop<op>(frame, pos, stack, operand, budget);
      if (after.ran != 0) {
        pos.pc = after.pc;
        pos.index = after.index;
        pos.branches = after.branches;
        return true;
      }
    }
  }
  return FusedLocalsArithAt<op, true>(word, stack, operand, frame, pos);
}

// The fused handler for push.l.v at `offset` that begins such a loop's
// body; null for any other form.
VMHandler FuseCountedBody(const uint8_t* code, int32_t size, int32_t offset) {
  const auto word = [&](int32_t at) { return VM_Load<uint32_t>(code + at); };
  if (size - offset < 56 || !IsPushLocalValue(word(offset)) || !IsPushLocalValue(word(offset + 8)) ||
      !IsPopLocal(word(offset + 20), word(offset + 24)) || !IsPushLocalValue(word(offset + 28)) ||
      FuseCountLoop(code, size, offset + 28) == nullptr)
    return nullptr;
  // The step's branch back leads to the loop's test (FuseCountLoop found it
  // there); its branch must come right before the body.
  const int64_t test = int64_t{offset + 52} + int64_t{4} * VM_BranchOffset(word(offset + 52));
  int form = 0;
  int32_t kind = 0;
  if (!LoopTestAt(code, size, static_cast<int32_t>(test), &form, &kind) || test + 16 + 4 * form + 4 != offset)
    return nullptr;
  // The locals by their slots: S the left-hand value and the store, I the
  // counter and the tested local, R either I or another than S.
  const auto local = [&](int32_t at) { return word(at) & 0x0FFFFFFFu; };
  const uint32_t s = local(offset + 24);
  const uint32_t i = local(offset + 48);
  const uint32_t r = local(offset + 12);
  if (local(offset + 4) != s || local(offset + 32) != i || local(static_cast<int32_t>(test) + 4) != i || s == i ||
      r == s)
    return nullptr;
  const uint32_t op = word(offset + 16) & 0xFFFF0F00u;
  if (op == kValuesArithWord<Op::Add>) return &Framed<&FusedCountedBodyAt<Op::Add>>;
  if (op == kValuesArithWord<Op::Sub>) return &Framed<&FusedCountedBodyAt<Op::Sub>>;
  if (op == kValuesArithWord<Op::Mul>) return &Framed<&FusedCountedBodyAt<Op::Mul>>;
  if (op == kValuesArithWord<Op::Div>) return &Framed<&FusedCountedBodyAt<Op::Div>>;
  return nullptr;
}

// ------------------------------------------------------------ a string appended to a local
//
// s = s + "k" and s = s + t, written push.l.v S, then the string pushed in
// one of the forms below, then pop.v.v local.S: when the local holds the
// only reference to its string, the text goes onto the end of that string
// where it is, which leaves the local as the store of the joined string
// would (the same flags, a string of the joined text). Anything else is
// left to the push of S. The forms of the string and the add:
//   push.s K, conv.s.v, add.v.v   (the constant made a value first)
//   push.s K, add.s.v             (the constant as a typed string operand)
//   push.l.v T, add.v.v           (another local, which holds a string)

constexpr uint32_t kPushStringWord = 0xC0060000u;
constexpr uint32_t kConvStringToValue = 0x07560000u;
constexpr uint32_t kAddStringToValue = 0x0C560000u;  // add.s.v
constexpr uint32_t kAddValueToString = 0x0C650000u;  // add.v.s

enum class AppendForm { kNone, kConstantValue, kConstant, kLocal };

// The pop that stores S back: pop.v.v local.S, or pop.v.v self.S /
// other.S of a plain reference (no index, the scope in the word).
struct AppendTarget {
  uint32_t popWord;
  uint32_t refMask;  // of the pop's operand, which must read 0xA0000000 under it
};
constexpr AppendTarget kAppendToLocal{kPopLocalWord, 0xE0000000u};
constexpr AppendTarget AppendToInstance(bool other) {
  return {other ? kPopOtherWord : kPopSelfWord, 0xF0000000u};
}

// The form of the words after the push of S at `at` (word(at) reads the
// code), with the bytes it spans up to the end of the pop and its
// instructions. A variable of an instance is appended to by a constant only.
template <class Word>
AppendForm AppendFormAt(Word word, int32_t at, uint32_t localRef, int32_t* bytes, int32_t* count,
                        AppendTarget target = kAppendToLocal) {
  const auto popsS = [&](int32_t popAt) {
    const uint32_t ref = word(popAt + 4);
    return word(popAt) == target.popWord && (ref & target.refMask) == 0xA0000000u &&
           (ref & 0x0FFFFFFFu) == (localRef & 0x0FFFFFFFu);
  };
  const uint32_t first = word(at);
  if ((first & 0xFF0FFFFFu) == kPushStringWord) {
    if ((word(at + 8) & 0xFFFF0F00u) == kConvStringToValue &&
        (word(at + 12) & 0xFFFF0F00u) == kValuesArithWord<Op::Add> && popsS(at + 16)) {
      *bytes = 24;
      *count = 4;
      return AppendForm::kConstantValue;
    }
    if ((word(at + 8) & 0xFFFF0F00u) == kAddStringToValue && popsS(at + 12)) {
      *bytes = 20;
      *count = 3;
      return AppendForm::kConstant;
    }
    return AppendForm::kNone;
  }
  if (target.popWord == kPopLocalWord && IsPushLocalValue(first) && (word(at + 8) & 0xFFFF0F00u) == kValuesArithWord<Op::Add> && popsS(at + 12)) {
    *bytes = 20;
    *count = 3;
    return AppendForm::kLocal;
  }
  return AppendForm::kNone;
}

// The appends are done out of line and apart from the hot code, so that the
// loop's cases that try them (the numeric forms of two locals among them)
// keep nothing for them; they take what they need of the position by value,
// so that the loop's position stays in its registers.

// The local of slot array `slots` that a push or pop operand names.
inline SValue* LocalIn(SValue* slots, int32_t slotCount, uint32_t ref) {
  const int32_t slot = static_cast<int32_t>(ref & 0x0FFFFFFFu) - VARIABLE_ID_BASE;
  return static_cast<uint32_t>(slot) < static_cast<uint32_t>(slotCount) ? &slots[slot] : nullptr;
}

// The append whose push.l.v S has the operand `ref`, its string push at `at`
// of the code, done: the bytes from `at` to the end of its pop (low word)
// and the instructions there (high word), or 0 when the form is none of the
// above or the local does not hold a string of its own.
[[gnu::noinline, gnu::cold]] uint64_t AppendLocal(const uint8_t* code, int32_t at, uint32_t ref, SValue* slots,
                                                  int32_t slotCount) {
  const auto word = [code](int32_t pc) { return VM_Load<uint32_t>(code + pc); };
  int32_t bytes = 0;
  int32_t count = 0;
  const AppendForm form = g_GcEnabled ? AppendForm::kNone : AppendFormAt(word, at, ref, &bytes, &count);
  if (form == AppendForm::kNone) return 0;
  const SValue* cell = LocalIn(slots, slotCount, ref);
  if (cell == nullptr || cell->kind != VALUE_STRING || cell->str == nullptr || cell->str->refCount != 1 ||
      cell->str->text == nullptr)
    return 0;
  const char* text = nullptr;
  size_t length = 0;
  if (form == AppendForm::kLocal) {
    // (s = s + s reads the text that the append moves.)
    const SValue* other = LocalIn(slots, slotCount, word(at + 4));
    if (other != nullptr && other->kind == VALUE_STRING && other->str != nullptr && other->str != cell->str) {
      text = other->str->text != nullptr ? other->str->text : "";
      length = other->str->text != nullptr ? static_cast<size_t>(other->str->length) : 0;
    }
  } else {
    text = Code_GetString(static_cast<int32_t>(word(at + 4)));
    length = text != nullptr ? std::strlen(text) : 0;
  }
  // A join too long for a string is the add's to report.
  if (text == nullptr || static_cast<size_t>(cell->str->length) + length > VM_LONGEST_TEXT) return 0;
  VM_AppendToString(cell->str, text, length);
  return static_cast<uint64_t>(count) << 32 | static_cast<uint32_t>(bytes);
}

// The append whose push.l.v S has this operand, done: true when it was.
inline bool AppendLocalAt(uint8_t* operand, VMExec* frame, Position& pos) {
  const uint64_t took = AppendLocal(pos.code, pos.pc, VM_OperandWord(operand), pos.slots, pos.slotCount);
  if (took == 0) return false;
  return MovePast(frame, pos, pos.pc + static_cast<int32_t>(took & 0xFFFFFFFFu), static_cast<int32_t>(took >> 32));
}

// The appends of a constant; those of another local are the combination of
// two locals' (FusedLocalsArithAt), which tries the append first.
bool FusedAppendAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  return AppendLocalAt(operand, frame, pos) || FastPushLocalAt(word, stack, operand, frame, pos);
}
constexpr VMHandler FusedAppend = &Framed<&FusedAppendAt>;

// s += "k" on a variable of self or other, written as on a local but with
// push.v and pop.v.v of the instance's variable: when the variable holds
// the only reference to its string, the text goes onto its end where it
// is. Done under the conditions of the prepared push and pop of such a
// variable; anything else is left to the push. Returns what AppendLocal
// does.
template <bool kOther>
[[gnu::noinline, gnu::cold]] uint64_t AppendInstance(const uint8_t* code, int32_t at, uint32_t ref,
                                                     CInstance* instance) {
  const auto word = [code](int32_t pc) { return VM_Load<uint32_t>(code + pc); };
  if (g_GcEnabled || instance == nullptr || instance->m_slotCount <= 0) return 0;
  int32_t bytes = 0;
  int32_t count = 0;
  const AppendForm form = AppendFormAt(word, at, ref, &bytes, &count, AppendToInstance(kOther));
  if (form != AppendForm::kConstantValue && form != AppendForm::kConstant) return 0;
  SValue* cell = InstanceCell(instance, static_cast<int32_t>(ref & 0x0FFFFFFFu) - VARIABLE_ID_BASE);
  if (cell->kind != VALUE_STRING || cell->str == nullptr || cell->str->refCount != 1 || cell->str->text == nullptr)
    return 0;
  const char* text = Code_GetString(static_cast<int32_t>(word(at + 4)));
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  if (text == nullptr || static_cast<size_t>(cell->str->length) + length > VM_LONGEST_TEXT) return 0;
  VM_AppendToString(cell->str, text, length);
  return static_cast<uint64_t>(count) << 32 | static_cast<uint32_t>(bytes);
}

template <bool kOther>
bool FusedAppendInstanceAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  const uint64_t took =
      AppendInstance<kOther>(pos.code, pos.pc, VM_OperandWord(operand), kOther ? frame->other : frame->self);
  if (took != 0)
    return MovePast(frame, pos, pos.pc + static_cast<int32_t>(took & 0xFFFFFFFFu), static_cast<int32_t>(took >> 32));
  return FastPushInstanceAt<kOther>(word, stack, operand, frame, pos);
}
template <bool kOther>
constexpr VMHandler FusedAppendInstance = &Framed<&FusedAppendInstanceAt<kOther>>;

// The prepared handler of push.v self.S / other.S at `offset` that is
// followed by an append of a constant to S, or null.
VMHandler FuseAppendInstance(const uint8_t* code, int32_t size, int32_t offset, bool other) {
  if (size - offset < 32) return nullptr;
  const auto word = [code](int32_t at) { return VM_Load<uint32_t>(code + at); };
  int32_t bytes = 0;
  int32_t count = 0;
  const AppendForm form = AppendFormAt(word, offset + 8, word(offset + 4), &bytes, &count, AppendToInstance(other));
  if (form != AppendForm::kConstantValue && form != AppendForm::kConstant) return nullptr;
  return other ? FusedAppendInstance<true> : FusedAppendInstance<false>;
}

// s = "k" + s, written push.s K, push.l.v S, add.v.s, pop.v.v local.S:
// when the local holds the only reference to its string, K goes in front of
// its text where it is. The sum of a string entry and a value has flags 0,
// which the store gives the local. Anything else is the push's.
inline bool IsPrependOf(uint32_t pushLocal, uint32_t localRef, uint32_t add, uint32_t pop, uint32_t popRef) {
  return IsPushLocalValue(pushLocal) && (add & 0xFFFF0F00u) == kAddValueToString && IsPopLocal(pop, popRef) &&
         (popRef & 0x0FFFFFFFu) == (localRef & 0x0FFFFFFFu);
}

// The prepend whose push.s K has the operand `constant`, push.l.v S at `at`:
// true when it was done.
[[gnu::noinline, gnu::cold]] bool PrependLocal(const uint8_t* code, int32_t at, uint32_t constant, SValue* slots,
                                               int32_t slotCount) {
  const auto word = [code](int32_t pc) { return VM_Load<uint32_t>(code + pc); };
  if (g_GcEnabled || !IsPrependOf(word(at), word(at + 4), word(at + 8), word(at + 12), word(at + 16)))
    return false;
  SValue* cell = LocalIn(slots, slotCount, word(at + 4));
  const char* text = Code_GetString(static_cast<int32_t>(constant));
  if (text == nullptr || cell == nullptr || cell->kind != VALUE_STRING || cell->str == nullptr ||
      cell->str->refCount != 1 || cell->str->text == nullptr)
    return false;
  const size_t length = std::strlen(text);
  if (static_cast<size_t>(cell->str->length) + length > VM_LONGEST_TEXT) return false;
  VM_PrependToString(cell->str, text, length);
  cell->flags = 0;
  return true;
}

bool FusedPrependAt(uint32_t word, uint8_t*& stack, uint8_t* operand, VMExec* frame, Position& pos) {
  if (PrependLocal(pos.code, pos.pc, VM_OperandWord(operand), pos.slots, pos.slotCount))
    return MovePast(frame, pos, pos.pc + 20, 3);
  return FastPushConstantAt(word, stack, operand, frame, pos);
}
constexpr VMHandler FusedPrepend = &Framed<&FusedPrependAt>;

// The instruction at `at` of the code, when it is there whole: its word
// and its length.
inline bool InstructionAt(const uint8_t* code, int32_t size, int32_t at, uint32_t* word, int32_t* length) {
  if (at < 0 || size - at < 4) return false;
  *word = VM_Load<uint32_t>(code + at);
  *length = 4 + ((*word & VM_OPERAND_FLAG) != 0 ? VM_OperandSize(VM_Type1(*word)) : 0);
  return size - at >= *length;
}

// A source push at `offset` followed by a constant and an operation.
template <Source src>
VMHandler FuseVariable(const uint8_t* code, int32_t size, int32_t offset, int32_t length) {
  uint32_t constant = 0;
  int32_t constantLength = 0;
  if (!InstructionAt(code, size, offset + length, &constant, &constantLength)) return nullptr;
  int form;
  if ((constant >> 24) == 0x84 && (constant & VM_OPERAND_FLAG) == 0) form = 0;
  else if ((constant >> 16) == 0xC002u) form = 1;
  else if ((constant >> 16) == 0xC00Fu) form = 2;
  else return nullptr;
  uint32_t op = 0;
  int32_t opLength = 0;
  if (!InstructionAt(code, size, offset + length + constantLength, &op, &opLength)) return nullptr;
  uint32_t after = 0;
  int32_t afterLength = 0;
  const int32_t afterAt = offset + length + constantLength + opLength;
  const bool hasAfter = InstructionAt(code, size, afterAt, &after, &afterLength);
  int fusedAfter = kNothing;
  if (hasAfter && afterLength == 8 && IsPopLocal(after, VM_Load<uint32_t>(code + afterAt + 4))) {
    fusedAfter = kStoreLocal;
  } else if (hasAfter && afterLength == 8 && (after >> 24) == 0xD9 && VM_Type1(after) == VM_TYPE_INT32) {
    // A call of a script by number (not the indirect call).
    const auto function = VM_Load<int32_t>(code + afterAt + 4);
    if (function >= FUNCTION_SCRIPT_BASE && function < FUNCTION_SCRIPT_INDIRECT) fusedAfter = kCallScript;
  }
  switch (form) {
    case 0: return FuseVariableForm<src, 0>(op, after, hasAfter, fusedAfter);
    case 1: return FuseVariableForm<src, 1>(op, after, hasAfter, fusedAfter);
    default: return FuseVariableForm<src, 2>(op, after, hasAfter, fusedAfter);
  }
}

// ------------------------------------------------------------ the choice

constexpr uint32_t kRefNoIndex = 0x80000000u;
constexpr uint32_t kRefInstanceScope = 0x40000000u;
constexpr uint32_t kRefScopeInWord = 0x20000000u;
constexpr uint32_t kRefNoDelete = 0x10000000u;

// The numeric pairs the variants take: written types double, int32 and
// variable, not both int32.
template <template <int, int> class Pick>
VMHandler ForPair(int32_t left, int32_t right) {
  auto code = [](int32_t t) { return t == VM_TYPE_DOUBLE ? 0 : t == VM_TYPE_INT32 ? 1 : t == VM_TYPE_VARIABLE ? 2 : -1; };
  const int l = code(left);
  const int r = code(right);
  if (l < 0 || r < 0 || (l == 1 && r == 1)) return nullptr;
  switch (l * 3 + r) {
    case 0: return Pick<VM_TYPE_DOUBLE, VM_TYPE_DOUBLE>::handler;
    case 1: return Pick<VM_TYPE_DOUBLE, VM_TYPE_INT32>::handler;
    case 2: return Pick<VM_TYPE_DOUBLE, VM_TYPE_VARIABLE>::handler;
    case 3: return Pick<VM_TYPE_INT32, VM_TYPE_DOUBLE>::handler;
    case 5: return Pick<VM_TYPE_INT32, VM_TYPE_VARIABLE>::handler;
    case 6: return Pick<VM_TYPE_VARIABLE, VM_TYPE_DOUBLE>::handler;
    case 7: return Pick<VM_TYPE_VARIABLE, VM_TYPE_INT32>::handler;
    case 8: return Pick<VM_TYPE_VARIABLE, VM_TYPE_VARIABLE>::handler;
    default: return nullptr;
  }
}

template <Op op, bool kStore = false, bool kReturn = false, int kInstance = 0>
struct ArithPick {
  template <int L, int R>
  struct Pick {
    static constexpr bool kValue = L == VM_TYPE_VARIABLE || R == VM_TYPE_VARIABLE;
    static constexpr VMHandler handler =
        FastArith<op, L, R, kStore && kValue, kReturn && kValue, kValue ? kInstance : 0>;
  };
};

// storeInstanceAfter: 1 or 2 when the prepared pop into a variable of self
// or of other follows, else 0.
template <Op op>
VMHandler ArithFor(int32_t left, int32_t right, bool storeAfter, bool returnAfter, int storeInstanceAfter) {
  if (storeAfter) return ForPair<ArithPick<op, true>::template Pick>(left, right);
  if (returnAfter) return ForPair<ArithPick<op, false, true>::template Pick>(left, right);
  if (storeInstanceAfter == 1) return ForPair<ArithPick<op, false, false, 1>::template Pick>(left, right);
  if (storeInstanceAfter == 2) return ForPair<ArithPick<op, false, false, 2>::template Pick>(left, right);
  return ForPair<ArithPick<op, false>::template Pick>(left, right);
}

template <int32_t kind>
struct SetPick {
  template <int L, int R>
  struct Pick {
    static constexpr VMHandler handler = FastSet<kind, L, R>;
  };
};

template <bool kOnTrue>
VMHandler CompareBranchFor(int32_t kind, int32_t left, int32_t right) {
  switch (kind) {
    case 1: return ForPair<CompareBranchPick<1, kOnTrue>::template Pick>(left, right);
    case 2: return ForPair<CompareBranchPick<2, kOnTrue>::template Pick>(left, right);
    case 3: return ForPair<CompareBranchPick<3, kOnTrue>::template Pick>(left, right);
    case 4: return ForPair<CompareBranchPick<4, kOnTrue>::template Pick>(left, right);
    case 5: return ForPair<CompareBranchPick<5, kOnTrue>::template Pick>(left, right);
    default: return ForPair<CompareBranchPick<6, kOnTrue>::template Pick>(left, right);
  }
}

// The fused handler for push.d followed by the operation `next` (and by
// the pop into a variable of self, with store), or null.
VMHandler FuseDouble(uint32_t next, bool store) {
  switch (next & 0xFFFF0F00u) {
    case kDoubleArithWord<Op::Add>: return store ? FusedDoubleArith<Op::Add, true> : FusedDoubleArith<Op::Add, false>;
    case kDoubleArithWord<Op::Sub>: return store ? FusedDoubleArith<Op::Sub, true> : FusedDoubleArith<Op::Sub, false>;
    case kDoubleArithWord<Op::Mul>: return store ? FusedDoubleArith<Op::Mul, true> : FusedDoubleArith<Op::Mul, false>;
    case kDoubleArithWord<Op::Div>: return store ? FusedDoubleArith<Op::Div, true> : FusedDoubleArith<Op::Div, false>;
    default: return nullptr;
  }
}

VMHandler SetFor(int32_t kind, int32_t left, int32_t right) {
  switch (kind) {
    case 1: return ForPair<SetPick<1>::Pick>(left, right);
    case 2: return ForPair<SetPick<2>::Pick>(left, right);
    case 3: return ForPair<SetPick<3>::Pick>(left, right);
    case 4: return ForPair<SetPick<4>::Pick>(left, right);
    case 5: return ForPair<SetPick<5>::Pick>(left, right);
    case 6: return ForPair<SetPick<6>::Pick>(left, right);
    default: return nullptr;
  }
}

}  // namespace

VMHandler VM_Specialise(const uint8_t* code, int32_t size, int32_t offset, VMHandler chosen) {
  const uint32_t word = VM_Load<uint32_t>(code + offset);
  const bool hasOperand = (word & VM_OPERAND_FLAG) != 0;
  const uint8_t* operand = hasOperand ? code + offset + 4 : nullptr;
  // The words of the next two instructions, when they are there.
  const int32_t nextAt = offset + 4 + (hasOperand ? VM_OperandSize(VM_Type1(word)) : 0);
  const bool hasNext = size - nextAt >= 4;
  const uint32_t next = hasNext ? VM_Load<uint32_t>(code + nextAt) : 0;
  const bool hasAfter = hasNext && (next & VM_OPERAND_FLAG) == 0 && size - nextAt >= 8;
  const uint32_t after = hasAfter ? VM_Load<uint32_t>(code + nextAt + 4) : 0;
  // The next instruction is the prepared pop into a local, or "ret.v".
  const bool storeNext = hasNext && size - nextAt >= 8 && IsPopLocal(next, VM_Load<uint32_t>(code + nextAt + 4));
  const bool returnNext = hasNext && next == kReturnValueWord;
  // The next instruction is the prepared pop into a variable of self (1)
  // or of other (2).
  int storeInstanceNext = 0;
  if (hasNext && size - nextAt >= 8) {
    const uint32_t ref = VM_Load<uint32_t>(code + nextAt + 4);
    if (IsPopInstance(next, ref, false)) storeInstanceNext = 1;
    else if (IsPopInstance(next, ref, true)) storeInstanceNext = 2;
  }

  const int32_t right = VM_Type1(word);
  const int32_t left = VM_Type2(word);
  const bool plainMode = VM_Mode(word) == 0;
  VMHandler special = nullptr;
  if (chosen == &DoPushLocal && hasOperand) {
    special = FuseCountLoop(code, size, offset);
    if (special == nullptr && size - offset >= 32) {
      int32_t bytes = 0;
      int32_t count = 0;
      const auto word = [code](int32_t at) { return VM_Load<uint32_t>(code + at); };
      const AppendForm form = AppendFormAt(word, offset + 8, word(offset + 4), &bytes, &count);
      if (form == AppendForm::kConstantValue || form == AppendForm::kConstant) special = FusedAppend;
    }
    if (special == nullptr) special = FuseVariable<Source::Local>(code, size, offset, 8);
    if (special == nullptr && size - offset >= 28 && IsPushLocalValue(VM_Load<uint32_t>(code + offset)) &&
        IsPushLocalValue(VM_Load<uint32_t>(code + offset + 8)) &&
        (VM_Load<uint32_t>(code + offset + 16) & 0xFFFF0F00u) == kConvValueToInt &&
        VM_Load<uint32_t>(code + offset + 20) == kPopLocalWord &&
        (VM_Load<uint32_t>(code + offset + 24) & 0xE0000000u) == 0x20000000u)
      special = FusedStoreElement;
    if (special == nullptr) special = FuseCountedBody(code, size, offset);
    if (special == nullptr) special = FuseLocals(code, size, offset);
    if (special == nullptr) special = FastPushLocal;
  } else if (chosen == &DoPushI && hasNext) {
    special = FuseImmediate<false>(next, after, hasAfter);
  } else if (chosen == &DoPush && right == VM_TYPE_STRING && hasOperand && size - offset >= 28 &&
             IsPrependOf(VM_Load<uint32_t>(code + offset + 8), VM_Load<uint32_t>(code + offset + 12),
                         VM_Load<uint32_t>(code + offset + 16), VM_Load<uint32_t>(code + offset + 20),
                         VM_Load<uint32_t>(code + offset + 24))) {
    special = FusedPrepend;
  } else if (chosen == &DoPush && right == VM_TYPE_DOUBLE && hasOperand && hasNext) {
    special = FuseDouble(next, size - nextAt >= 12 && IsPopInstance(VM_Load<uint32_t>(code + nextAt + 4),
                                                                     VM_Load<uint32_t>(code + nextAt + 8), false));
  } else if (chosen == &DoPush && hasNext && (right == VM_TYPE_SHORT || (right == VM_TYPE_INT32 && hasOperand))) {
    special = right == VM_TYPE_SHORT ? FuseImmediate<false>(next, after, hasAfter) : FuseImmediate<true>(next, after, hasAfter);
  } else if (chosen == &DoAdd && plainMode) {
    special = ArithFor<Op::Add>(left, right, storeNext, returnNext, storeInstanceNext);
  } else if (chosen == &DoSub && plainMode) {
    special = ArithFor<Op::Sub>(left, right, storeNext, returnNext, storeInstanceNext);
  } else if (chosen == &DoMul && plainMode) {
    special = ArithFor<Op::Mul>(left, right, storeNext, returnNext, storeInstanceNext);
  } else if (chosen == &DoDiv && plainMode) {
    special = ArithFor<Op::Div>(left, right, storeNext, returnNext, storeInstanceNext);
  } else if (chosen == &DoMod && plainMode) {
    special = ArithFor<Op::Mod>(left, right, storeNext, returnNext, storeInstanceNext);
  } else if (chosen == &DoSet && VM_Mode(word) >= 1 && VM_Mode(word) <= 6 && !hasOperand) {
    if (hasNext && IsConditionalBranch(next) && (next & VM_OPERAND_FLAG) == 0) {
      special = BranchesOnTrue(next) ? CompareBranchFor<true>(VM_Mode(word), left, right)
                                     : CompareBranchFor<false>(VM_Mode(word), left, right);
    }
    if (special == nullptr) special = SetFor(VM_Mode(word), left, right);
  } else if ((chosen == &DoPush || chosen == &DoPop) && operand != nullptr && right == VM_TYPE_VARIABLE) {
    const uint32_t ref = VM_OperandWord(operand);
    const int32_t scope = VM_Short(word);
    const int32_t id = static_cast<int32_t>(ref & 0x0FFFFFFFu);
    const bool plainRef = (ref & (kRefNoIndex | kRefScopeInWord)) == (kRefNoIndex | kRefScopeInWord) &&
                          (ref & (kRefInstanceScope | kRefNoDelete)) == 0;
    if (plainRef && chosen == &DoPush) {
      if (scope == -13 && ((id >> 8) & 0xFF) == 0) {
        special = FuseVariable<Source::Argument>(code, size, offset, 8);
        if (special == nullptr) special = returnNext ? FusedReturnArgument : FastPushArgument;
      } else if (scope == SCOPE_SELF && id >= VARIABLE_ID_BASE) {
        special = FuseAppendInstance(code, size, offset, false);
        if (special == nullptr) special = FuseVariable<Source::Self>(code, size, offset, 8);
        if (special == nullptr) special = FuseSelfVariables(code, size, offset);
        if (special == nullptr) special = FastPushInstance<false>;
      } else if (scope == SCOPE_OTHER && id >= VARIABLE_ID_BASE) {
        special = FuseAppendInstance(code, size, offset, true);
        if (special == nullptr) special = FastPushInstance<true>;
      }
    } else if (plainRef && chosen == &DoPop && left == VM_TYPE_VARIABLE) {
      if (scope == SCOPE_SELF && id >= VARIABLE_ID_BASE) special = FastPopInstance<false>;
      else if (scope == SCOPE_OTHER && id >= VARIABLE_ID_BASE) special = FastPopInstance<true>;
    }
  }
  return special != nullptr ? special : chosen;
}

// ------------------------------------------------------------ the fast loop's body
//
// The handlers met most often are called by name from one case each of the
// loop's switch rather than through the handler array, so that the ones of
// this file are compiled into the loop and the others are direct calls. The
// case of each instruction is found once per body, from its prepared
// handler; any other handler is called through the array as before, so the
// instructions do exactly what their handlers do either way.

namespace {

// A handler of the list: a general one, or a prepared one with what the
// loop runs of it. `prepared` says which: the cases choose on it at compile
// time, and a function's address compared with null is not a constant
// expression for every compiler (g++ with the sanitizers keeps such checks).
struct Direct {
  VMHandler handler;
  Prepared run;
  bool prepared;
};
constexpr Direct General(VMHandler handler) { return {handler, nullptr, false}; }
// A general handler of the array whose case runs a prepared form of it.
template <VMHandler general, Prepared run>
constexpr Direct Instead{general, run, true};
template <Prepared run>
constexpr Direct Run{&Framed<run>, run, true};

constexpr Direct kDirect[] = {
    // The general handlers.
    General(&DoPushLocal), General(&DoPushI), Instead<&DoPush, &FastPushConstantAt>, General(&DoPop), General(&DoPopSpecial),
    General(&DoPopNull), General(&DoConv), General(&DoConvIntToReal), General(&DoBranch), General(&DoBranchTrue),
    General(&DoBranchFalse), Instead<&DoCallScript, &FastCallScriptAt>, General(&DoCallBuiltin), General(&DoCall), Instead<&DoRet, &FastEndAt<&DoRet, true>>,
    Instead<&DoExit, &FastEndAt<&DoExit, false>>, General(&DoDup), General(&DoAdd), General(&DoSub), General(&DoMul), General(&DoDiv),
    General(&DoSet), General(&DoPushGlobal), General(&DoPushBuiltin), General(&DoPushEnv), General(&DoPopEnv),
    // Prepared pushes, pops and stores.
    Run<&FastPushLocalAt>, Run<&FastPushArgumentAt>, Run<&FusedReturnArgumentAt>, Run<&FastPushInstanceAt<false>>,
    Run<&FastPushInstanceAt<true>>,
    Run<&FastPopInstanceAt<false>>, Run<&FastPopInstanceAt<true>>, Run<&FusedStoreElementAt>,
    Run<&FusedAppendAt>, Run<&FusedPrependAt>, Run<&FusedAppendInstanceAt<false>>, Run<&FusedAppendInstanceAt<true>>,
    // Two locals combined, and stored.
    Run<&FusedLocalsArithAt<Op::Add, false>>, Run<&FusedLocalsArithAt<Op::Add, true>>,
    Run<&FusedLocalsArithAt<Op::Sub, false>>, Run<&FusedLocalsArithAt<Op::Sub, true>>,
    Run<&FusedLocalsArithAt<Op::Mul, false>>, Run<&FusedLocalsArithAt<Op::Mul, true>>,
    // Two variables of self combined, and stored; one copied to another.
    Run<&FusedSelfArithAt<Op::Add, false>>, Run<&FusedSelfArithAt<Op::Add, true>>,
    Run<&FusedSelfArithAt<Op::Sub, false>>, Run<&FusedSelfArithAt<Op::Sub, true>>,
    Run<&FusedSelfArithAt<Op::Mul, false>>, Run<&FusedSelfArithAt<Op::Mul, true>>, Run<&FusedSelfCopyAt>,
    // A value and a number constant combined, and stored into a variable of self.
    Run<&FusedDoubleArithAt<Op::Add, false>>, Run<&FusedDoubleArithAt<Op::Add, true>>,
    Run<&FusedDoubleArithAt<Op::Sub, false>>, Run<&FusedDoubleArithAt<Op::Sub, true>>,
    Run<&FusedDoubleArithAt<Op::Mul, false>>, Run<&FusedDoubleArithAt<Op::Mul, true>>,
    Run<&FusedDoubleArithAt<Op::Div, false>>, Run<&FusedDoubleArithAt<Op::Div, true>>,
    // A whole counter loop over two locals.
    Run<&FusedCountedBodyAt<Op::Add>>, Run<&FusedCountedBodyAt<Op::Sub>>, Run<&FusedCountedBodyAt<Op::Mul>>,
    Run<&FusedCountedBodyAt<Op::Div>>,
    // A local or an argument against a constant, then the branch (bt, bf).
    Run<&FusedVariableCompareBranchAt<Source::Local, 0, 1, true>>, Run<&FusedVariableCompareBranchAt<Source::Local, 0, 2, true>>, Run<&FusedVariableCompareBranchAt<Source::Local, 0, 3, true>>,
    Run<&FusedVariableCompareBranchAt<Source::Local, 0, 4, true>>, Run<&FusedVariableCompareBranchAt<Source::Local, 0, 5, true>>, Run<&FusedVariableCompareBranchAt<Source::Local, 0, 6, true>>,
    Run<&FusedVariableCompareBranchAt<Source::Local, 0, 1, false>>, Run<&FusedVariableCompareBranchAt<Source::Local, 0, 2, false>>, Run<&FusedVariableCompareBranchAt<Source::Local, 0, 3, false>>,
    Run<&FusedVariableCompareBranchAt<Source::Local, 0, 4, false>>, Run<&FusedVariableCompareBranchAt<Source::Local, 0, 5, false>>, Run<&FusedVariableCompareBranchAt<Source::Local, 0, 6, false>>,
    Run<&FusedVariableCompareBranchAt<Source::Local, 1, 1, true>>, Run<&FusedVariableCompareBranchAt<Source::Local, 1, 2, true>>, Run<&FusedVariableCompareBranchAt<Source::Local, 1, 3, true>>,
    Run<&FusedVariableCompareBranchAt<Source::Local, 1, 4, true>>, Run<&FusedVariableCompareBranchAt<Source::Local, 1, 5, true>>, Run<&FusedVariableCompareBranchAt<Source::Local, 1, 6, true>>,
    Run<&FusedVariableCompareBranchAt<Source::Local, 1, 1, false>>, Run<&FusedVariableCompareBranchAt<Source::Local, 1, 2, false>>, Run<&FusedVariableCompareBranchAt<Source::Local, 1, 3, false>>,
    Run<&FusedVariableCompareBranchAt<Source::Local, 1, 4, false>>, Run<&FusedVariableCompareBranchAt<Source::Local, 1, 5, false>>, Run<&FusedVariableCompareBranchAt<Source::Local, 1, 6, false>>,
    Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 1, true>>, Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 2, true>>, Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 3, true>>,
    Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 4, true>>, Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 5, true>>, Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 6, true>>,
    Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 1, false>>, Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 2, false>>, Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 3, false>>,
    Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 4, false>>, Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 5, false>>, Run<&FusedVariableCompareBranchAt<Source::Argument, 0, 6, false>>,
    // A local or an argument and a constant.
    Run<&FusedVariableArithAt<Source::Local, Op::Add, 0, kNothing>>, Run<&FusedVariableArithAt<Source::Local, Op::Add, 0, kStoreLocal>>,
    Run<&FusedVariableArithAt<Source::Local, Op::Sub, 0, kNothing>>, Run<&FusedVariableArithAt<Source::Local, Op::Sub, 0, kStoreLocal>>,
    Run<&FusedVariableArithAt<Source::Local, Op::Mul, 0, kNothing>>, Run<&FusedVariableArithAt<Source::Local, Op::Mul, 0, kStoreLocal>>,
    Run<&FusedVariableArithAt<Source::Argument, Op::Add, 0, kNothing>>,
    Run<&FusedVariableArithAt<Source::Argument, Op::Sub, 0, kNothing>>,
    Run<&FusedVariableArithAt<Source::Argument, Op::Add, 0, kCallScript>>,
    Run<&FusedVariableArithAt<Source::Argument, Op::Sub, 0, kCallScript>>,
    // A counter step, the branch back and the loop's test.
    Run<&FusedCountLoopAt<Op::Add, 0, 1>>, Run<&FusedCountLoopAt<Op::Add, 0, 2>>, Run<&FusedCountLoopAt<Op::Add, 0, 3>>, Run<&FusedCountLoopAt<Op::Add, 0, 4>>, Run<&FusedCountLoopAt<Op::Add, 0, 5>>, Run<&FusedCountLoopAt<Op::Add, 0, 6>>,
    Run<&FusedCountLoopAt<Op::Add, 1, 1>>, Run<&FusedCountLoopAt<Op::Add, 1, 2>>, Run<&FusedCountLoopAt<Op::Add, 1, 3>>, Run<&FusedCountLoopAt<Op::Add, 1, 4>>, Run<&FusedCountLoopAt<Op::Add, 1, 5>>, Run<&FusedCountLoopAt<Op::Add, 1, 6>>,
    Run<&FusedCountLoopAt<Op::Sub, 0, 1>>, Run<&FusedCountLoopAt<Op::Sub, 0, 2>>, Run<&FusedCountLoopAt<Op::Sub, 0, 3>>, Run<&FusedCountLoopAt<Op::Sub, 0, 4>>, Run<&FusedCountLoopAt<Op::Sub, 0, 5>>, Run<&FusedCountLoopAt<Op::Sub, 0, 6>>,
    Run<&FusedCountLoopAt<Op::Sub, 1, 1>>, Run<&FusedCountLoopAt<Op::Sub, 1, 2>>, Run<&FusedCountLoopAt<Op::Sub, 1, 3>>, Run<&FusedCountLoopAt<Op::Sub, 1, 4>>, Run<&FusedCountLoopAt<Op::Sub, 1, 5>>, Run<&FusedCountLoopAt<Op::Sub, 1, 6>>,
    // Two values, and a value and a constant.
    Run<&FastArithAt<Op::Add, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false, false>>,
    Run<&FastArithAt<Op::Add, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, true, false>>,
    Run<&FastArithAt<Op::Add, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false, true>>,
    Run<&FastArithAt<Op::Sub, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false, false>>,
    Run<&FastArithAt<Op::Mul, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false, false>>,
    Run<&FastArithAt<Op::Add, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, false, false>>,
    Run<&FastArithAt<Op::Sub, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, false, false>>,
    Run<&FastArithAt<Op::Mul, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, false, false>>,
    Run<&FastArithAt<Op::Div, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, false, false>>,
    // The same stored into a variable of self.
    Run<&FastArithAt<Op::Add, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false, false, 1>>,
    Run<&FastArithAt<Op::Sub, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false, false, 1>>,
    Run<&FastArithAt<Op::Mul, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false, false, 1>>,
    Run<&FastArithAt<Op::Add, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, false, false, 1>>,
    Run<&FastArithAt<Op::Sub, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, false, false, 1>>,
    Run<&FastArithAt<Op::Mul, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, false, false, 1>>,
    Run<&FastArithAt<Op::Div, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, false, false, 1>>,
    Run<&FusedImmediateArithAt<Op::Add, VM_TYPE_VARIABLE, false>>, Run<&FusedImmediateArithAt<Op::Sub, VM_TYPE_VARIABLE, false>>,
    Run<&FusedImmediateArithAt<Op::Mul, VM_TYPE_VARIABLE, false>>, Run<&FusedImmediateArithAt<Op::Mod, VM_TYPE_VARIABLE, false>>,
    Run<&FusedCompareBranchAt<1, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, true>>,
    Run<&FusedCompareBranchAt<2, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, true>>,
    Run<&FusedCompareBranchAt<3, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, true>>,
    Run<&FusedCompareBranchAt<4, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, true>>,
    Run<&FusedCompareBranchAt<5, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, true>>,
    Run<&FusedCompareBranchAt<6, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, true>>,
    Run<&FusedCompareBranchAt<1, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false>>,
    Run<&FusedCompareBranchAt<2, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false>>,
    Run<&FusedCompareBranchAt<3, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false>>,
    Run<&FusedCompareBranchAt<4, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false>>,
    Run<&FusedCompareBranchAt<5, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false>>,
    Run<&FusedCompareBranchAt<6, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, false>>,
};
constexpr int32_t kDirectCount = static_cast<int32_t>(std::size(kDirect));

// The loop has a case for each handler of the list, one for a handler not
// in it (the call through the array) and one for a missing handler (the
// end, or a tail too short for a whole instruction), where the body ends.
constexpr int32_t kCaseCount = 256;
static_assert(kDirectCount <= kCaseCount, "a case for each handler of the list");
// Through the array: a general handler (the frame made whole for it first),
// or a prepared one of this file (which takes the frame as it is).
enum : int32_t { kThroughArray = kCaseCount, kThroughPrepared = kCaseCount + 1, kEnd = kCaseCount + 2 };

constexpr int32_t kOperandBytes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// The entry of every instruction of the buffer (and of the end), made once:
// the address of its case's code in the loop (in all but the low byte; user
// addresses leave the top byte free) and the instruction's length in bytes
// (its word and operand, in the low byte). `caseAt` gives the code of each
// case.
const uint64_t* DispatchOf(VMBuffer* buffer, const void* const* caseAt) {
  if (VM_LIKELY(buffer->m_dispatch != nullptr)) return buffer->m_dispatch;
  const int32_t count = buffer->m_instructionCount;
  auto* cases = static_cast<uint64_t*>(VD_MALLOC(8 * (static_cast<uint32_t>(count) + 1)));
  for (int32_t k = 0, offset = 0; k <= count; ++k) {
    const VMHandler handler = k < count ? buffer->m_handlers[k] : nullptr;
    int32_t which = kEnd;
    if (handler != nullptr) {
      // A handler other than the one the instruction's word gives is the
      // specialiser's, which is one of this file's prepared handlers (while
      // break words stand in the code, the words say nothing of that).
      const bool general = !CodeAsMade() || handler == VM_GeneralHandler(buffer->m_code, offset);
      which = general ? kThroughArray : kThroughPrepared;
    }
    for (int32_t d = 0; handler != nullptr && d < kDirectCount; ++d) {
      if (kDirect[d].handler == handler) {
        which = d;
        break;
      }
    }
    // The handlers were made by a walk over whole instructions, one each.
    uint32_t length = 0;
    if (k < count) {
      const uint32_t word = VM_Load<uint32_t>(buffer->m_code + offset);
      length = 4 + ((word & VM_OPERAND_FLAG) != 0 ? kOperandBytes[(word >> 16) & 0xF] : 0);
      offset += static_cast<int32_t>(length);
    }
    const auto address = reinterpret_cast<uintptr_t>(caseAt[which]);
    static_assert(sizeof address == 8, "a case's address and a length share one entry");
    cases[k] = uint64_t{address} << 8 | length;
  }
  buffer->m_dispatch = cases;
  return cases;
}

// The loop over a body whose handlers have no cases: each through the
// array, until the body ends or changes or an exception is on its way.
int32_t RunThroughArray(VMExec* frame, uint8_t** stackInOut) {
  VM_TakeDeferredLocals(frame);
  uint8_t* stack = *stackInOut;
  const uint8_t* code = frame->code;
  VMHandler* const handlers = frame->handlers;
  const uint32_t switches = frame->bodySwitches;
  int32_t end = VM_BODY_ENDED;
  for (int32_t pc = frame->pc, index = frame->index; pc < frame->codeSize && handlers != nullptr;) {
    const VMHandler handler = handlers[index];
    if (handler == nullptr) break;
    const uint32_t word = VM_Load<uint32_t>(code + pc);
    frame->currentPC = pc;
    frame->pc = pc + 4 + ((word & VM_OPERAND_FLAG) != 0 ? kOperandBytes[(word >> 16) & 0xF] : 0);
    frame->index = index + 1;
    stack = handler(word, stack, const_cast<uint8_t*>(code) + pc + 4, frame);
    if (g_VMException.unwinding) {
      end = VM_BODY_UNWINDING;
      break;
    }
    if (frame->bodySwitches != switches) {
      end = VM_BODY_SWITCHED;
      break;
    }
    pc = frame->pc;
    index = frame->index;
  }
  *stackInOut = stack;
  return end;
}

}  // namespace

// Flattened: the handlers of this file go into the loop's cases. Each
// instruction's entry leads straight to its case's code (a computed jump,
// without a table between), and its case is also where its length is. A
// prepared handler of this file takes the position in the loop's
// registers; a general one finds it in the frame, and the loop takes it
// back from there after it.
#define VM_DIRECT(bits) kDirect[(0b##bits) < kDirectCount ? (0b##bits) : 0]
// Each case starts by taking up its instruction (VM_TAKE): the dispatch
// only jumps, so that a case keeps no more than it uses.
#define VM_TAKE                                                    \
  word = VM_Load<uint32_t>(pos.code + pos.pc);                     \
  operand = const_cast<uint8_t*>(pos.code) + pos.pc + 4;           \
  pos.current = pos.pc;                                            \
  pos.pc += static_cast<int32_t>(entry & 0xFF);                    \
  pos.index += 1;
#define VM_CASE(bits)                                                                \
  vm_case_##bits : if constexpr ((0b##bits) < kDirectCount) {                        \
    VM_TAKE                                                                          \
    if constexpr (VM_DIRECT(bits).prepared) {                                        \
      if (VM_DIRECT(bits).run(word, stack, operand, frame, pos)) goto vm_dispatch;   \
    } else {                                                                         \
      Sync(frame, pos);                                                              \
      stack = VM_DIRECT(bits).handler(word, stack, operand, frame);                  \
    }                                                                                \
    goto vm_after;                                                                   \
  }                                                                                  \
  else goto vm_through;
#define VM_CASES_2(p) VM_CASE(p##0) VM_CASE(p##1)
#define VM_CASES_4(p) VM_CASES_2(p##0) VM_CASES_2(p##1)
#define VM_CASES_8(p) VM_CASES_4(p##0) VM_CASES_4(p##1)
#define VM_CASES_16(p) VM_CASES_8(p##0) VM_CASES_8(p##1)
#define VM_CASES_32(p) VM_CASES_16(p##0) VM_CASES_16(p##1)
#define VM_CASES_64(p) VM_CASES_32(p##0) VM_CASES_32(p##1)
#define VM_CASES_128(p) VM_CASES_64(p##0) VM_CASES_64(p##1)
#define VM_CASES_256 VM_CASES_128(0) VM_CASES_128(1)
#define VM_AT(bits) &&vm_case_##bits,
#define VM_AT_2(p) VM_AT(p##0) VM_AT(p##1)
#define VM_AT_4(p) VM_AT_2(p##0) VM_AT_2(p##1)
#define VM_AT_8(p) VM_AT_4(p##0) VM_AT_4(p##1)
#define VM_AT_16(p) VM_AT_8(p##0) VM_AT_8(p##1)
#define VM_AT_32(p) VM_AT_16(p##0) VM_AT_16(p##1)
#define VM_AT_64(p) VM_AT_32(p##0) VM_AT_32(p##1)
#define VM_AT_128(p) VM_AT_64(p##0) VM_AT_64(p##1)
#define VM_AT_256 VM_AT_128(0) VM_AT_128(1)
// The loop keeps the position in scalar registers: gcc's straight-line
// vectoriser would pack its fields into a vector register at every
// dispatch and take them apart again in every case.
#if defined(__GNUC__) && !defined(__clang__)
#define VM_LOOP_ATTRIBUTES flatten, optimize("no-tree-slp-vectorize")
#else
#define VM_LOOP_ATTRIBUTES flatten
#endif
__attribute__((VM_LOOP_ATTRIBUTES)) int32_t VM_RunBody(VMExec* frame, uint8_t** stackInOut) {
  // Where each case's code lies.
  static const void* const kCaseAt[kCaseCount + 3] = {VM_AT_256 &&vm_through, &&vm_through_prepared, &&vm_end};
  uint8_t* stack = *stackInOut;
  uint32_t switches;
  // The frame's position is written where code that reads it runs (a
  // general handler, the end); it matches this one there.
  Position pos{frame->currentPC, 0, 0};
  pos.mayMove = true;
  uint64_t entry;
  uint32_t word;
  uint8_t* operand;
enter:
  // The running body: its code in the position, its cases, handlers and
  // size in the frame. A handler that changes the body (a call, a return)
  // raises the body-switch count, and the loop takes up the new body, but
  // for a prepared one that takes it up itself (its code in the position).
  pos.code = frame->code;
  // The cases go with the handlers: the buffer's, made on its first run.
  // (Handlers of no buffer are not made; they would all be called through
  // the array, one body at a time.)
  if (VM_UNLIKELY(frame->cases == nullptr)) {
    if (frame->handlers == nullptr || frame->buffer == nullptr || frame->buffer->m_handlers != frame->handlers) {
      *stackInOut = stack;
      return RunThroughArray(frame, stackInOut);
    }
    frame->cases = DispatchOf(frame->buffer, kCaseAt);
  }
  pos.cases = frame->cases;
  switches = frame->bodySwitches;
  pos.pc = frame->pc;
  pos.index = frame->index;
  pos.branches = g_VMBranchCount;
  TakeLocals(frame, pos);
vm_next:
  // The position a prepared handler gives is an instruction of the body or
  // its end, whose entry ends the body; one from the frame may be past it
  // (an error or the end of the game stops the body so).
  if (VM_UNLIKELY(pos.pc >= frame->codeSize)) goto vm_end;
vm_dispatch:
  // A missing handler (a tail too short for a whole instruction) has the
  // end's case, which takes up nothing: the body ends there, the frame as
  // the last instruction left it.
  entry = pos.cases[pos.index];
  goto* reinterpret_cast<void*>(static_cast<uintptr_t>(entry >> 8));
  VM_CASES_256
vm_through:
  VM_TAKE
  Sync(frame, pos);
  stack = frame->handlers[pos.index - 1](word, stack, operand, frame);
  goto vm_after;
vm_through_prepared:
  VM_TAKE
  Place(frame, pos);
  stack = frame->handlers[pos.index - 1](word, stack, operand, frame);
vm_after:
  if (VM_UNLIKELY(g_VMException.unwinding)) {
    *stackInOut = stack;
    return VM_BODY_UNWINDING;
  }
  if (VM_UNLIKELY(frame->bodySwitches != switches)) {
    // The body the frame went to: one of a buffer whose cases are made
    // goes on here with its code.
    if (frame->cases == nullptr) goto enter;
    pos.code = frame->code;
    pos.cases = frame->cases;
    switches = frame->bodySwitches;
  }
  // Branches and the fused handlers move these themselves.
  pos.pc = frame->pc;
  pos.index = frame->index;
  pos.branches = g_VMBranchCount;
  TakeLocals(frame, pos);
  goto vm_next;
vm_end:
  Place(frame, pos);
  // A walk's body that ended as it began goes on with the walk's next
  // instance here, without leaving the loop.
  if (frame == g_VMWalkFrame && VM_WalkOn(frame, stack)) goto enter;
  *stackInOut = stack;
  return VM_BODY_ENDED;
}
#undef VM_AT_256
#undef VM_AT_128
#undef VM_AT_64
#undef VM_AT_32
#undef VM_AT_16
#undef VM_AT_8
#undef VM_AT_4
#undef VM_AT_2
#undef VM_AT
#undef VM_CASES_256
#undef VM_CASES_128
#undef VM_CASES_64
#undef VM_CASES_32
#undef VM_CASES_16
#undef VM_CASES_8
#undef VM_CASES_4
#undef VM_CASES_2
#undef VM_CASE
#undef VM_TAKE
#undef VM_DIRECT
#undef VM_LOOP_ATTRIBUTES
