// Internal to the interpreter's sources (vm_*.cpp): the handlers, the
// instruction-word fields and the stack access helpers.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/object_model.h"
#include "core/platform_services.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "core/with_iterator.h"

#define VM_LIKELY(x) __builtin_expect(!!(x), 1)
#define VM_UNLIKELY(x) __builtin_expect(!!(x), 0)

// ------------------------------------------------------------ word fields

constexpr uint32_t VM_OPERAND_FLAG = 0x40000000u;

enum : int32_t {
  VM_TYPE_DOUBLE = 0,
  VM_TYPE_FLOAT = 1,
  VM_TYPE_INT32 = 2,
  VM_TYPE_INT64 = 3,
  VM_TYPE_BOOL = 4,
  VM_TYPE_VARIABLE = 5,
  VM_TYPE_STRING = 6,
  VM_TYPE_DEBUG_STRING = 7,
  VM_TYPE_DELETE = 8,     // ".~"
  VM_TYPE_UNDEFINED = 9,  // ".u"
  VM_TYPE_SHORT = 15,     // ".e"
};

inline int32_t VM_Type1(uint32_t word) { return static_cast<int32_t>((word >> 16) & 0xF); }
inline int32_t VM_Type2(uint32_t word) { return static_cast<int32_t>((word >> 20) & 0xF); }
inline int32_t VM_Mode(uint32_t word) { return static_cast<int32_t>((word >> 8) & 0xF); }
inline int32_t VM_Short(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
inline uint8_t VM_Opcode(uint32_t word) { return static_cast<uint8_t>(word >> 24); }

// Stack bytes per type nibble (the string entry is a pointer).
constexpr int32_t kVMSlotSize[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// ------------------------------------------------------------ stack access

// Entries are only 4-byte aligned: every access copies.
template <typename T>
inline T VM_Load(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
template <typename T>
inline void VM_Store(uint8_t* at, const T& value) {
  std::memcpy(at, &value, sizeof value);
}

inline uint32_t VM_OperandWord(const uint8_t* operand) { return VM_Load<uint32_t>(operand); }

// A value entry moved out of the stack into an aligned home. An array owned
// by the entry becomes owned by the home, so the free rule recognises it.
inline void VM_TakeValue(SValue* home, const uint8_t* at) {
  std::memcpy(home, at, sizeof(SValue));
  if (VM_UNLIKELY(Value_Kind(home) == VALUE_ARRAY) && home->arr != nullptr &&
      home->arr->owner == reinterpret_cast<const SValue*>(at))
    home->arr->owner = home;
}
// The reverse: a value moved onto the stack (ownership follows it).
inline void VM_PutValue(uint8_t* at, const SValue* home) {
  std::memcpy(at, home, sizeof(SValue));
  if (VM_UNLIKELY(Value_Kind(home) == VALUE_ARRAY) && home->arr != nullptr && home->arr->owner == home)
    home->arr->owner = reinterpret_cast<const SValue*>(at);
}
// Releases the value entry at `at` (strings and arrays lose a reference, an
// owned pointer is deleted) and marks it undefined.
void VM_ReleaseEntry(uint8_t* at);
// A counted copy of the value entry at `from` written at `to`.
void VM_CopyEntry(uint8_t* to, const uint8_t* from);

inline void VM_SetNumber(SValue* value, double number) {
  value->v64 = 0;
  value->real = number;
  value->flags = 0;
  value->kind = VALUE_REAL;
}
inline void VM_SetUnset(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNSET;
}
inline void VM_SetUndefined(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}
// Pushes a 16-byte number entry.
inline uint8_t* VM_PushNumber(uint8_t* stack, double number) {
  SValue value;
  VM_SetNumber(&value, number);
  stack -= 16;
  std::memcpy(stack, &value, 16);
  return stack;
}

// A typed entry popped by its written type, for the handlers that compute
// on entries (arithmetic, conversion, comparison). A value entry is moved out
// whole into `value` (type VM_TYPE_VARIABLE) for the handler to resolve by
// its own rules; a type without an entry pops nothing (type -1).
struct VMOperand {
  int32_t type = -1;
  union {
    double d;
    float f;
    int32_t i;
    int64_t l;
    SStringRef* s;
  };
  bool fromValue = false;  // resolved from a value entry
  SValue value;
  VMOperand() : l(0) {
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNSET;
  }
};
inline uint8_t* VM_PopOperand(int32_t written, uint8_t* stack, VMOperand* out) {
  switch (written) {
    case VM_TYPE_DOUBLE:
      out->d = VM_Load<double>(stack);
      break;
    case VM_TYPE_FLOAT:
      out->f = VM_Load<float>(stack);
      break;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      out->i = VM_Load<int32_t>(stack);
      break;
    case VM_TYPE_INT64:
      out->l = VM_Load<int64_t>(stack);
      break;
    case VM_TYPE_STRING:
      out->s = VM_Load<SStringRef*>(stack);
      break;
    case VM_TYPE_VARIABLE:
      VM_TakeValue(&out->value, stack);
      break;
    default:
      return stack;
  }
  out->type = written;
  return stack + kVMSlotSize[written];
}
// Resolves a value operand of a numeric kind (number and bool as a double,
// int32, int64) or a string (taking over its reference); false for every
// other kind, which stays in `value`. The whole kind word is compared, so a
// value with a ds mark is not numeric.
inline bool VM_ResolveValue(VMOperand* operand) {
  SValue& value = operand->value;
  switch (value.kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      operand->type = VM_TYPE_DOUBLE;
      operand->d = value.real;
      break;
    case VALUE_INT32:
      operand->type = VM_TYPE_INT32;
      operand->i = value.v32;
      break;
    case VALUE_INT64:
      operand->type = VM_TYPE_INT64;
      operand->l = value.v64;
      break;
    case VALUE_STRING:
      operand->type = VM_TYPE_STRING;
      operand->s = value.str;
      break;
    default:
      return false;
  }
  operand->fromValue = true;
  VM_SetUnset(&value);
  return true;
}
// Gives up what the operand still holds (a string's reference, a value).
inline void VM_ReleaseOperand(VMOperand* operand) {
  if (operand->type == VM_TYPE_STRING) StringRef_ReleaseIfSet(operand->s);
  else if (operand->type == VM_TYPE_VARIABLE) Value_Free(&operand->value);
  operand->type = -1;
}

// A resolved numeric operand as a double, and as an int64 (a double
// truncated, an int32 or bool sign-extended).
inline double VM_OperandDouble(const VMOperand& o) {
  switch (o.type) {
    case VM_TYPE_DOUBLE:
      return o.d;
    case VM_TYPE_FLOAT:
      return o.f;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      return o.i;
    case VM_TYPE_INT64:
      return static_cast<double>(o.l);
    default:
      return 0.0;
  }
}
inline int64_t VM_OperandInt64(const VMOperand& o) {
  switch (o.type) {
    case VM_TYPE_DOUBLE:
      return Real_TruncToInt64(o.d);
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      return o.i;
    case VM_TYPE_INT64:
      return o.l;
    default:
      return 0;
  }
}
// The typed comparison kinds (1 less, 2 less or equal, 3 equal, 4 not equal,
// 5 greater or equal, 6 greater) of a difference left − right against the
// comparison epsilon; a NaN difference makes every kind false.
inline bool VM_Decide(int32_t kind, double d, double e) {
  switch (kind) {
    case 1:
      return d < -e;
    case 2:
      return d <= e;
    case 3:
      return d >= -e && d <= e;
    case 4:
      return d < -e || d > e;
    case 5:
      return d >= -e;
    case 6:
      return d > e;
    default:
      return false;
  }
}

// Makes room for `bytes` more below the stack pointer: grows the block when
// fewer than the growth margin would remain.
uint8_t* VM_ReserveSlow(uint8_t* stack, VMExec* frame, int64_t bytes);
inline uint8_t* VM_Reserve(uint8_t* stack, VMExec* frame, int64_t bytes) {
  if (VM_LIKELY(stack - frame->stack >= bytes + 64)) return stack;
  return VM_ReserveSlow(stack, frame, bytes);
}

// Moves the program counter to a byte offset of the running body (the end
// included) and the instruction index with it; a target outside the body
// is a run-time error and ends the body.
void VM_Jump(VMExec* frame, int64_t target);
inline void VM_JumpTo(VMExec* frame, int64_t target) {
  if (VM_LIKELY(target >= 0 && target < frame->codeSize)) {
    frame->pc = static_cast<int32_t>(target);
    frame->index = frame->wordMap[target >> 2];
    return;
  }
  VM_Jump(frame, target);
}

// Works out CCode::m_callLocals from the body's instruction words (whether
// a script call into it must make its locals object, vm_locals.cpp) and
// returns it.
int32_t VM_LearnCallLocals(CCode* code);

// A local variable's cell: the slot array entry of the interpreter's own
// locals (null outside the array), else the object's cell for the slot.
inline SValue* VM_LocalSlot(VXObjectBase* locals, int32_t slot) {
  if (locals->m_slots != nullptr) {
    if (VM_UNLIKELY(static_cast<uint32_t>(slot) >= static_cast<uint32_t>(locals->m_slotCount))) return nullptr;
    return &locals->m_slots[slot];
  }
  if (VM_UNLIKELY(slot < 0)) return nullptr;
  return locals->GetSlot(slot);
}

// Whether freeing the value does anything.
inline bool VM_NeedsRelease(const SValue* value) {
  const uint32_t kind = Value_Kind(value);
  return kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR;
}

// An entry on the object context stack for the lifetime of the guard. The
// stack takes entries only while the collector is on, and this guard pops
// only what it pushed.
class VMContextEntry {
 public:
  explicit VMContextEntry(VXObjectBase* object) : m_pushed(g_GcEnabled) {
    if (m_pushed) ContextStack_Push(object);
  }
  ~VMContextEntry() {
    if (m_pushed) ContextStack_Pop();
  }
  VMContextEntry(const VMContextEntry&) = delete;
  VMContextEntry& operator=(const VMContextEntry&) = delete;

 private:
  bool m_pushed;
};

// Script exceptions, thrown through the script object library in the
// running frame (the frames' locals settled first).
void VM_ThrowTypeError(const char* text);
void VM_ThrowReferenceError(const char* text);

// The value's text as a new string (the plain text rule); used where the
// library's conversion is not there.
SStringRef* VM_ValueText(const SValue* value);

// Puts `length` bytes of text (and a terminator) onto the end of a string
// that has no other reference than the caller's: in its text block when the
// block has room, else in a new block.
void VM_AppendToString(SStringRef* holder, const char* text, size_t length);
// The same with the text put in front of the string's own.
void VM_PrependToString(SStringRef* holder, const char* text, size_t length);
// Whether the string holder has two references, one of them the cell of
// the variable that the instruction at the frame's pc stores a whole value
// into (pop.v.v of a local, or of a variable of self or other): a sum stored
// there may then take the holder over, as the store lets go of the cell's
// reference. (The other reference is the caller's operand.)
bool VM_StoreNextReplaces(const VMExec* frame, const SStringRef* holder);

// The longest text a string holds: its length is a signed 32-bit count.
constexpr size_t VM_LONGEST_TEXT = 0x7FFFFFF0u;
// Whether the join of two texts of these lengths can be made; when it
// cannot, the add is reported as a run-time error.
bool VM_JoinFits(VMExec* frame, size_t left, size_t right);

// ------------------------------------------------------------ handlers

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* stack, uint8_t* operand, VMExec* frame)

// Pushes and the break instruction (vm_exec.cpp).
VM_HANDLER(DoPushI);
VM_HANDLER(DoPushLocal);
VM_HANDLER(DoPushGlobal);
VM_HANDLER(DoPushBuiltin);
uint8_t* DoBreak(int32_t subOperation, uint32_t word, uint8_t* stack, uint8_t* operand, VMExec* frame,
                 bool reexecute);
// The handler-table entry of a word (bits 24-28).
VMHandler VM_TableHandler(uint32_t word);
// A break word with sub-operation 0 (vm_branch.cpp): the debugger's stop,
// then the replaced word runs.
uint8_t* VM_BreakpointHit(uint8_t* stack, VMExec* frame, bool reexecute);

// Calls, returns and dup (vm_call.cpp).
VM_HANDLER(DoCall);
VM_HANDLER(DoCallScript);
VM_HANDLER(DoCallBuiltin);
VM_HANDLER(DoRet);
// "ret.v" at `pc` inside a script call: the value entry on top goes back to
// the caller (the slot of the call's deepest argument); whatever the callee
// left below it is released. Returns the stack pointer.
uint8_t* VM_ReturnValue(uint8_t* stack, VMExec* frame, int32_t pc);

// The kinds of the entries on the operand stack just before the
// instruction at `pc` (or at the end of the body, pc = its size), bottom
// first, when they follow from the code from the body's start: '4' and '8'
// plain entries of that many bytes, 'v' a value, 's' a string, 'w' a
// with-block record. False when the code does not tell.
bool VM_StackLayoutAt(VMBuffer* buffer, int32_t pc, const char** layout, int32_t* length);
// Releases the entries between stack and end that the running body's code
// put there (its layout at pc), except the skipTop topmost, which are handed
// on (topIsValue: as the 16 bytes of one value, which the top entry must
// then be). Nothing is touched when the layout is not known, does not fill
// those bytes exactly, or an error was raised.
void VM_ReleaseLeftovers(VMExec* frame, uint8_t* stack, uint8_t* end, int32_t pc, int32_t skipTop,
                         bool topIsValue = false);
VM_HANDLER(DoExit);
VM_HANDLER(DoDup);

// Variable push and pop (vm_variable.cpp).
VM_HANDLER(DoPush);
VM_HANDLER(DoPop);

// Arithmetic and logic, discards (vm_arith.cpp).
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoPopNull);
VM_HANDLER(DoPopSpecial);

// Branches (vm_branch.cpp).
VM_HANDLER(DoBranch);
VM_HANDLER(DoBranchTrue);
VM_HANDLER(DoBranchFalse);

// Conversion and comparison (vm_compare.cpp).
VM_HANDLER(DoConv);
VM_HANDLER(DoConvIntToReal);
VM_HANDLER(DoSet);

// The prepared variants (vm_fast.cpp): the handler for this instruction in
// place of the chosen one (see VM_ChooseHandler); `chosen` itself when it
// has none.
VMHandler VM_Specialise(const uint8_t* code, int32_t size, int32_t offset, VMHandler chosen);

// The fast loop's inner part over the running body: runs its instructions
// until the body ends (VM_BODY_ENDED), a handler changes the running body
// (VM_BODY_SWITCHED; the fast one takes up the new body itself) or an
// exception is on its way (VM_BODY_UNWINDING).
// The stack pointer goes in and comes back through `stack`.
enum : int32_t { VM_BODY_ENDED = 0, VM_BODY_SWITCHED = 1, VM_BODY_UNWINDING = 2 };
int32_t VM_RunBody(VMExec* frame, uint8_t** stack);
// The frame of the innermost run with a walk (VMBodyRun::Run), null while
// there is none or its walk has no more instances for it. Where that
// frame's body ends, the fast loop asks VM_WalkOn: true when the body ended
// as it began and the walk gave the frame its next instance, set up as a
// new run of the same body on it, which the loop then takes up.
extern VMExec* g_VMWalkFrame;
bool VM_WalkOn(VMExec* frame, uint8_t* stack);

// The window messages are due to be pumped at every 4096th branch; `count`
// is the branch count with that branch.
inline bool VM_BranchPumpDue(uint32_t count) { return (count & 0xFFFu) == 0; }
// Counts a branch; true when the window messages are due.
inline bool VM_CountBranchDue() { return VM_BranchPumpDue(++g_VMBranchCount); }
// Counts a branch and pumps the window messages when they are due.
inline void VM_CountBranch() {
  if (VM_CountBranchDue()) Win32_ProcessMessages();
}
// The signed 23-bit word offset of a branch, relative to the branch word.
inline int32_t VM_BranchOffset(uint32_t word) { return static_cast<int32_t>(word << 9) >> 9; }

// With-blocks (vm_with.cpp).
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPopEnv);
