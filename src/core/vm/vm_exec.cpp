// The interpreter's entry, its two loops, stack growth, the handler table,
// the short pushes and the break instruction.
#include "core/vm/vm_exec.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/timing.h"
#include "core/variable_map.h"
#include "core/variables.h"
#include "core/vm/vm_internal.h"
#include "core/vm/vm_listing.h"
#include "core/with_iterator.h"

VMExec* g_VMCurrent = nullptr;
int32_t g_VMArgumentCount = 0;
uint8_t* g_VMArguments = nullptr;
int32_t g_VMLocalsCount = 0;
bool g_VMScriptTrace = false;
#ifdef VD_VM_LIST_BODIES
bool g_VMListBodies = true;
#else
bool g_VMListBodies = false;
#endif
bool g_VMBadRefsIgnore = false;
bool g_VMSpecialiseHandlers = true;
double g_MathEpsilon = 1e-10;
uint32_t g_VMBranchCount = 0;
SVMStepState g_VMStep;
SVMException g_VMException;

namespace {

const char kSourcePath[] = "Files/Code/VM_Exec";

constexpr int32_t kOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kStepBreakWord = 0xFF0F0000u;
constexpr int32_t kDebugTickInstructions = 20000;
constexpr int64_t kDebugTickMicroseconds = 500000;

// The handlers of the instructions with dedicated ones.
constexpr int32_t kHandlerPop = 5;
constexpr int32_t kHandlerConv = 7;
constexpr int32_t kHandlerCall = 25;

uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The handler table by handler index (bits 24-28 of the word).
constexpr VMHandler kHandlerTable[32] = {
    &DoPush,       &DoPushLocal,  &DoPushGlobal,  &DoPushBuiltin, &DoPushI,      &DoPop,    &DoDup,
    &DoConv,       &DoMul,        &DoDiv,         &DoRem,         &DoMod,        &DoAdd,    &DoSub,
    &DoAnd,        &DoOr,         &DoXor,         &DoNeg,         &DoNot,        &DoShl,    &DoShr,
    &DoSet,        &DoBranch,     &DoBranchTrue,  &DoBranchFalse, &DoCall,       &DoPushEnv, &DoPopEnv,
    &DoRet,        &DoExit,       &DoPopNull,     &DoPopNull,
};

int64_t s_lastDebugTick = 0;

// A frame as it starts, never written: each run's frame is copied from it.
// (Made in place, the frame would be cleared as one block, which the
// compiler does with a string instruction that is slow to start; the copy
// of an object it cannot see is zero is a few vector moves.)
VMExec s_freshFrame;

void FreeStackBlock(uint8_t* block) {
  if (block == nullptr) return;
  if (!g_StackPool.FreeCell(block)) MemoryManager::Free(block);
}

// The pool's block the last run gave back, kept for the next: most runs
// are short and one after another, and the pool's free list would have
// them read and write the far end of the block each time.
uint8_t* s_spareStack = nullptr;

uint8_t* TakePoolStackBlock() {
  if (uint8_t* block = s_spareStack) {
    s_spareStack = nullptr;
    return block;
  }
  return static_cast<uint8_t*>(g_StackPool.AllocCell());
}

// A run's own block let go of: a block of the pool's size is one of the
// pool's cells (any other is larger: made for many arguments, or grown).
void ReleaseStackBlock(uint8_t* block, int32_t size) {
  if (block != nullptr && size == VM_STACK_BLOCK_SIZE && s_spareStack == nullptr) {
    s_spareStack = block;
    return;
  }
  FreeStackBlock(block);
}

inline int32_t InstructionIndexAt(const VMExec* frame, int32_t pc) {
  if (frame->wordMap == nullptr || pc < 0 || pc >= frame->codeSize) return frame->buffer->m_instructionCount;
  return frame->wordMap[pc >> 2];
}

// The locals object a frame owns goes back to the pool.
void ReleaseOwnedLocals(VMExec* frame) {
  if (frame->localsSupplied == 0 && frame->locals != nullptr) frame->locals->ReleaseLocals();
  frame->locals = nullptr;
}

// A run stopped inside script calls (an error under capture, an exception
// for an outer run) leaves those calls here: their locals and arguments
// are released as a return would.
// True when there were any.
bool LeaveOpenCalls(VMExec* frame) {
  bool left = false;
  while (frame->base != nullptr && VM_Load<VMBuffer*>(frame->base + offsetof(VMCallRecord, buffer)) != nullptr) {
    VM_PopFrame(frame->base, frame);
    left = true;
  }
  frame->callDepth = 0;
  return left;
}

// The exception's handler is in this run: the calls it leaves end, the
// handler's body continues at the handler with the thrown value on its
// stack. Returns the new stack pointer.
uint8_t* ArriveAtHandler(VMExec* frame) {
  uint8_t* position = frame->base;
  for (int32_t i = 0; i < g_VMException.leaveCalls && frame->callDepth > 0; ++i)
    position = VM_PopFrame(position, frame);
  VM_Jump(frame, g_VMException.handlerPC);
  uint8_t* stack = VM_Reserve(position, frame, 16) - 16;
  VM_PutValue(stack, &g_VMException.thrown);
  VM_SetUndefined(&g_VMException.thrown);
  g_VMException.unwinding = false;
  g_VMException.leaveCalls = 0;
  return stack;
}

// Zeroes a call record's bytes in 16-byte pieces (a block clear of this
// size would be a string instruction, slow to start).
inline void ClearRecord(uint8_t* at) {
  struct Piece {
    uint64_t low;
    uint64_t high;
  };
  static_assert(VM_CALL_RECORD_SIZE % 8 == 0, "the record is whole words");
  constexpr Piece kZero{0, 0};
  int32_t offset = 0;
  for (; offset + 16 <= VM_CALL_RECORD_SIZE; offset += 16) std::memcpy(at + offset, &kZero, 16);
  if (offset < VM_CALL_RECORD_SIZE) std::memcpy(at + offset, &kZero, 8);
}

// The end of a run: the result, the stack block (unless the caller keeps it
// for its next run) and (when asked) the locals.
__attribute__((always_inline)) inline void FinishRun(VMExec* frame, uint8_t* stack, SValue* result, bool releaseLocals,
                                                     bool keepStack) {
  // The outermost body's try blocks that were never left.
  if (frame->base != nullptr) {
    void* hooks = nullptr;
    std::memcpy(&hooks, frame->base + offsetof(VMCallRecord, tryHandler), sizeof hooks);
    VM_FreeTryHooks(hooks);
    hooks = nullptr;
    std::memcpy(frame->base + offsetof(VMCallRecord, tryHandler), &hooks, sizeof hooks);
  }
  if (result != nullptr && frame->base != nullptr && frame->base - stack >= 16) {
    Value_Free(result);
    VM_TakeValue(result, stack);
  }
  // The run's own copies of its arguments.
  auto* arguments = reinterpret_cast<uint8_t*>(frame->arguments);
  for (int32_t i = 0; arguments != nullptr && i < frame->argumentCount; ++i)
    VM_ReleaseEntry(arguments + 16 * static_cast<size_t>(i));
  if (!keepStack) {
    ReleaseStackBlock(frame->stack, frame->stackSize);
    frame->stack = nullptr;
  }
  if (releaseLocals) ReleaseOwnedLocals(frame);
}

// The debugging loop's checks before an instruction; returns the word to
// dispatch (the step break word when stepping stops here).
uint32_t DebuggerChecks(VMExec* frame, uint32_t word) {
  if (Runner_Running()) {
    if (++g_VMStep.instructions > kDebugTickInstructions) {
      g_VMStep.instructions = 0;
      const int64_t now = Timing_GetMicroseconds();
      if (now - s_lastDebugTick > kDebugTickMicroseconds) {
        s_lastDebugTick = now;
        // The debugger may look at the frames' locals.
        ObjectTable_Settle();
        Debug_Tick();
      }
    }
  }
  if (g_VMStep.mode < 0 || frame->source == nullptr) return word;
  int32_t line = -1;
  if (frame->debug != nullptr) {
    const SDebugLineEntry* record = DebugInfo_FindLineEntry(
        reinterpret_cast<const SDebugLineEntry*>(frame->debug->m_code), frame->debug->m_size, frame->currentPC);
    line = DebugInfo_GetSourceLine(record, frame->source, nullptr);
  }
  int32_t depth = 0;
  for (const VMExec* run = frame; run != nullptr; run = run->previous) depth += run->callDepth + 1;
  const bool sourceDiffers = g_VMStep.source == nullptr || std::strcmp(g_VMStep.source, frame->source) != 0;
  if (!sourceDiffers && line == g_VMStep.line) return word;
  bool stop = false;
  switch (g_VMStep.mode) {
    case 0:
      stop = true;
      break;
    case 1:
      stop = depth <= g_VMStep.depth;
      break;
    case 2:
      stop = depth <= g_VMStep.depth && sourceDiffers;
      break;
    default:
      break;
  }
  if (!stop) return word;
  g_VMStep.mode = -1;
  return kStepBreakWord;
}

// The debugging loop's inner part over the running body: the handler table
// by the word, the debugger checks before each instruction; the same ends
// as VM_RunBody.
int32_t RunBodyDebugging(VMExec* frame, uint8_t** stackInOut) {
  uint8_t* stack = *stackInOut;
  const uint8_t* code = frame->code;
  const int32_t codeSize = frame->codeSize;
  VMHandler* const handlers = frame->handlers;
  const uint32_t switches = frame->bodySwitches;
  int32_t pc = frame->pc;
  int32_t index = frame->index;
  int32_t end = VM_BODY_ENDED;
  while (pc < codeSize) {
    // A tail too short for a whole instruction ends the body.
    if (VM_UNLIKELY(handlers[index] == nullptr)) break;
    uint32_t word = VM_Load<uint32_t>(code + pc);
    frame->currentPC = pc;
    if (Debug_HasServer()) word = DebuggerChecks(frame, word);
    const VMHandler handler = kHandlerTable[(word >> 24) & 31];
    int32_t next = pc + 4;
    if (word & VM_OPERAND_FLAG) next += kOperandSize[(word >> 16) & 0xF];
    frame->pc = next;
    frame->index = index + 1;
    g_VMCurrent = frame;
    stack = handler(word, stack, const_cast<uint8_t*>(code) + pc + 4, frame);
    g_VMCurrent = frame;
    if (VM_UNLIKELY(g_VMException.unwinding)) {
      end = VM_BODY_UNWINDING;
      break;
    }
    if (VM_UNLIKELY(frame->bodySwitches != switches)) {
      end = VM_BODY_SWITCHED;
      break;
    }
    // Branches move these themselves.
    pc = frame->pc;
    index = frame->index;
  }
  *stackInOut = stack;
  return end;
}

// Whether a run's body ended as it began (VMBodyWalk): at the frame's own
// base with no calls open, no locals made, no try hooks of its record and
// no exception on its way, and nothing on that the walk's runs leave to
// VM_ExecuteCode.
// (A block that grew is another block: the record is read only in the
// run's own.)
inline bool EndedAsBegun(const VMExec* frame, const uint8_t* stack, const uint8_t* base) {
  if (stack != base || frame->base != base || frame->callDepth != 0 || frame->locals != nullptr) return false;
  void* hooks = nullptr;
  std::memcpy(&hooks, base + offsetof(VMCallRecord, tryHandler), sizeof hooks);
  return hooks == nullptr && !g_VMException.unwinding && !(g_VMScriptTrace || g_VMListBodies || g_GcEnabled) &&
         !Debug_HasServer();
}

// What a walk's run holds of its body for the next instance: the frame's
// body fields and first position, as the run set them.
struct WalkBody {
  const CCode* code;
  VMBuffer* buffer;
  VMBuffer* debug;
  const char* source;
  const char* name;
  uint8_t* bytes;
  int32_t codeSize;
  int32_t pc;
  int32_t index;
};

// The frame as ExecuteOn makes it from a fresh one for a run of the body
// with no arguments and deferred locals, but for its stack block, base and
// arguments, which stay.
inline void StartBody(VMExec* frame, const WalkBody& body, CInstance* self, CInstance* other) {
  frame->next = nullptr;
  frame->self = self;
  frame->other = other;
  frame->buffer = body.buffer;
  frame->debug = body.debug;
  frame->source = body.source;
  frame->name = body.name;
  frame->locals = nullptr;
  frame->localsSupplied = 0;
  frame->localsDeferred = true;
  frame->argumentCount = 0;
  frame->code = body.bytes;
  frame->codeSize = body.codeSize;
  frame->pc = body.pc;
  frame->index = body.index;
  frame->callDepth = 0;
  frame->currentPC = 0;
  frame->handlers = body.buffer->m_handlers;
  frame->cases = body.buffer->m_dispatch;
  frame->wordMap = body.buffer->m_wordMap;
}

// The walk of the innermost run with one (VMBodyRun::Run): its frame is
// g_VMWalkFrame while the walk may be asked for another instance.
struct WalkRun {
  VMBodyWalk* walk;
  const WalkBody* body;
  const uint8_t* base;
  VMExec* frame = nullptr;
};
WalkRun s_walkRun{nullptr, nullptr, nullptr};

// Inlined into the entry, which runs the fast loop, and into VM_Run.
// kIndexed: the frame's instruction index is already the one at its pc.
// With a walk (and its body), a body that ends as it began goes on with
// the walk's next instance of the same body.
template <bool kDebug, bool kKeepStack = false, bool kIndexed = false>
__attribute__((always_inline)) inline void RunLoop(VMExec* frame, SValue* result, bool releaseLocals,
                                                   VMBodyWalk* walk = nullptr, const WalkBody* body = nullptr) {
  const int32_t savedArgumentCount = g_VMArgumentCount;
  g_VMCurrent = frame;
  uint8_t* stack = frame->base;
  uint8_t* const base = frame->base;
  if constexpr (!kIndexed) frame->index = InstructionIndexAt(frame, frame->pc);
  // The fast loop asks the walk itself where the body ends as it began
  // (VM_WalkOn); a loop run through the handler array leaves it to here.
  const WalkRun outer = s_walkRun;
  if (!kDebug && walk != nullptr) {
    s_walkRun = WalkRun{walk, body, base, frame};
    g_VMWalkFrame = frame;
  }
  for (;;) {
    const int32_t end = kDebug ? RunBodyDebugging(frame, &stack) : VM_RunBody(frame, &stack);
    if (end == VM_BODY_SWITCHED) continue;
    if (!kDebug && walk != nullptr && end == VM_BODY_ENDED && VM_WalkOn(frame, stack)) continue;
    if (end == VM_BODY_UNWINDING) {
      if (g_VMException.handlerRun == frame) {
        stack = ArriveAtHandler(frame);
        continue;
      }
      // An outer run handles it: this run ends here, its calls with it,
      // and gives no result.
      LeaveOpenCalls(frame);
      stack = frame->base;
      frame->pc = frame->codeSize;
    }
    if (frame->callDepth > 0) {
      // A called body ran off its end: the call gives the number 0, and
      // what the body left on the stack goes.
      if (stack != frame->base) VM_ReleaseLeftovers(frame, stack, frame->base, frame->codeSize, 0);
      stack = VM_PopFrame(stack, frame);
      stack = VM_Reserve(stack, frame, 16);
      stack = VM_PushNumber(stack, 0.0);
      continue;
    }
    break;
  }
  if (!kDebug && walk != nullptr) {
    s_walkRun = outer;
    g_VMWalkFrame = outer.frame;
  }
  // A run stopped inside calls (an error under capture) gives no result.
  if (LeaveOpenCalls(frame)) stack = frame->base;
  g_VMArgumentCount = savedArgumentCount;
  if (stack != frame->base && frame->base != nullptr) {
    // Values the body left below its result go: the layout before its
    // "ret" or "exit", or at its end when it ran off it.
    int32_t at = frame->codeSize;
    if (frame->code != nullptr && frame->currentPC >= 0 && frame->currentPC + 4 <= frame->codeSize) {
      const uint8_t opcode = static_cast<uint8_t>(VM_Load<uint32_t>(frame->code + frame->currentPC) >> 24);
      if (opcode == 0x9C || opcode == 0x9D) at = frame->currentPC;
    }
    const bool handsOn = result != nullptr && frame->base - stack >= 16;
    VM_ReleaseLeftovers(frame, stack, frame->base, at, handsOn ? 1 : 0, handsOn);
  }
  FinishRun(frame, stack, result, releaseLocals, kKeepStack);
}

// Local and global pushes copy the slot into the new entry: a new reference
// of a string or array (the entry owns an ownerless array), the payload of
// the plain kinds; kinds without a payload push none.
inline void CopySlotForPush(SValue* entry, const SValue* slot) {
  entry->v64 = 0;
  entry->kind = slot->kind;
  entry->flags = slot->flags;
  switch (Value_Kind(slot)) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_ITERATOR:
    case VALUE_INT64:
      entry->v64 = slot->v64;
      break;
    case VALUE_STRING:
      entry->str = slot->str;
      if (slot->str != nullptr) ++slot->str->refCount;
      break;
    case VALUE_ARRAY:
      entry->arr = slot->arr;
      if (slot->arr != nullptr) {
        ++slot->arr->refCount;
        if (slot->arr->owner == nullptr) slot->arr->owner = entry;
      }
      break;
    case VALUE_OBJECT:
      entry->obj = slot->obj;
      if (slot->obj != nullptr) Gc_WriteBarrier(ContextStack_Top(), slot->obj);
      break;
    default:
      break;
  }
}

}  // namespace

VMExec* g_VMWalkFrame = nullptr;

bool VM_WalkOn(VMExec* frame, uint8_t* stack) {
  WalkRun& run = s_walkRun;
  if (frame != run.frame || !EndedAsBegun(frame, stack, run.base)) return false;
  CInstance* next = run.walk->NextSameBody(run.body->code);
  if (next == nullptr) {
    // The walk runs its next body itself once this run has ended.
    run.frame = nullptr;
    g_VMWalkFrame = nullptr;
    return false;
  }
  StartBody(frame, *run.body, next, next);
  g_VMArgumentCount = 0;
  g_VMArguments = reinterpret_cast<uint8_t*>(frame->arguments);
  g_VMCurrent = frame;
  return true;
}

// ------------------------------------------------------------ helpers

void VM_ReleaseEntry(uint8_t* at) {
  SValue value;
  VM_TakeValue(&value, at);
  Value_Free(&value);
  VM_SetUndefined(&value);
  std::memcpy(at, &value, sizeof value);
}

void VM_CopyEntry(uint8_t* to, const uint8_t* from) {
  SValue source;
  std::memcpy(&source, from, sizeof source);
  SValue copy;
  Value_Copy(&copy, &source);
  VM_PutValue(to, &copy);
}

uint8_t* VM_ReserveSlow(uint8_t* stack, VMExec* frame, int64_t bytes) {
  // Each growth adds 16384 bytes; repeat for a large request.
  while (stack - frame->stack < bytes + 64) {
    uint8_t* before = frame->stack;
    stack = VM_GrowStack(stack, frame);
    if (frame->stack == before) break;
  }
  return stack;
}

void VM_Jump(VMExec* frame, int64_t target) {
  if (target < 0 || target > frame->codeSize) {
    VM_Error(frame, "Branch target %lld outside the code of %s", static_cast<long long>(target),
             frame->name != nullptr ? frame->name : "<unknown>");
    frame->pc = frame->codeSize;
    frame->index = InstructionIndexAt(frame, frame->codeSize);
    return;
  }
  frame->pc = static_cast<int32_t>(target);
  frame->index = InstructionIndexAt(frame, frame->pc);
}

void VM_FreeTryHooks(void* head) {
  auto* hook = static_cast<TryHook*>(head);
  while (hook != nullptr) {
    TryHook* previous = hook->previous;
    MemoryManager::Free(hook);
    hook = previous;
  }
}

void VM_ThrowTypeError(const char* text) {
  // What handles it may look at the frames' locals.
  ObjectTable_Settle();
  JS_ThrowTypeError(text);
}

void VM_ThrowReferenceError(const char* text) {
  ObjectTable_Settle();
  JS_ThrowReferenceError(text);
}

SStringRef* VM_ValueText(const SValue* value) {
  char* start = static_cast<char*>(MemoryManager::Alloc(64, kSourcePath, __LINE__, true));
  char* cursor = start;
  int32_t capacity = 64;
  Value_AppendText(&cursor, &start, &capacity, value);
  SStringRef* text = StringRef_Create(start);
  MemoryManager::Free(start);
  return text;
}

int32_t VM_StackSlotSize(int32_t type) { return kVMSlotSize[type & 0xF]; }

uint8_t* VM_StackToValue(SValue* destination, int32_t type, uint8_t* stack) {
  switch (type) {
    case VM_TYPE_DOUBLE:
      destination->kind = VALUE_REAL;
      destination->real = VM_Load<double>(stack);
      return stack + 8;
    case VM_TYPE_FLOAT:
      destination->kind = VALUE_REAL;
      destination->real = VM_Load<float>(stack);
      return stack + 4;
    case VM_TYPE_INT32:
      destination->kind = VALUE_REAL;
      destination->real = VM_Load<int32_t>(stack);
      return stack + 4;
    case VM_TYPE_INT64:
      destination->kind = VALUE_REAL;
      destination->real = static_cast<double>(VM_Load<int64_t>(stack));
      return stack + 8;
    case VM_TYPE_BOOL:
      destination->kind = VALUE_BOOL;
      destination->real = VM_Load<int32_t>(stack) != 0 ? 1.0 : 0.0;
      return stack + 4;
    case VM_TYPE_VARIABLE:
      VM_TakeValue(destination, stack);
      return stack + 16;
    case VM_TYPE_STRING:
      destination->kind = VALUE_STRING;
      destination->str = VM_Load<SStringRef*>(stack);
      return stack + 8;
    case VM_TYPE_UNDEFINED:
      destination->kind = VALUE_UNDEFINED;
      destination->v64 = 0;
      return stack;
    default:
      return stack;
  }
}

bool VM_GetArgument(int32_t index, SValue* out) {
  if (index < 0 || index >= g_VMArgumentCount || g_VMArguments == nullptr) return false;
  SValue argument;
  std::memcpy(&argument, g_VMArguments + 16 * static_cast<size_t>(index), sizeof argument);
  Value_Copy(out, &argument);
  return true;
}

bool VM_SetArgument(int32_t index, const SValue* value) {
  if (index < 0 || index >= g_VMArgumentCount || g_VMArguments == nullptr) return false;
  uint8_t* at = g_VMArguments + 16 * static_cast<size_t>(index);
  SValue copy;
  Value_Copy(&copy, value);
  VM_ReleaseEntry(at);
  VM_PutValue(at, &copy);
  return true;
}

const char* VM_RunningCodeName() { return g_VMCurrent != nullptr ? g_VMCurrent->name : nullptr; }

// ------------------------------------------------------------ the stack

uint8_t* VM_GrowStack(uint8_t* stack, VMExec* frame) {
  if (stack - frame->stack >= VM_STACK_MARGIN) return stack;
  uint8_t* old = frame->stack;
  const int32_t oldSize = frame->stackSize;
  const int32_t newSize = oldSize + VM_STACK_GROWTH;
  auto* block = static_cast<uint8_t*>(
      MemoryManager::Alloc(static_cast<uint32_t>(newSize), kSourcePath, __LINE__, true));
  std::memcpy(block + VM_STACK_GROWTH, old, static_cast<size_t>(oldSize));
  // Every entry keeps its distance from the block's end; everything that
  // points into the old block moves by the same amount.
  auto moved = [&](uint8_t* pointer) -> uint8_t* {
    if (pointer < old || pointer > old + oldSize) return pointer;
    return block + VM_STACK_GROWTH + (pointer - old);
  };
  frame->base = moved(frame->base);
  frame->arguments = reinterpret_cast<SValue*>(moved(reinterpret_cast<uint8_t*>(frame->arguments)));
  g_VMArguments = moved(g_VMArguments);
  stack = moved(stack);
  frame->stack = block;
  frame->stackSize = newSize;
  FreeStackBlock(old);
  return stack;
}

// ------------------------------------------------------------ the loops

// The fast loop over the prepared handler array. It is the interpreter's
// entry's own, inlined there: most runs are short event bodies, whose entry
// and exit cost more than their instructions.
template <bool kKeepStack>
__attribute__((always_inline)) inline void VM_RunPrepared(VMExec* frame, SValue* result) {
  RunLoop<false, kKeepStack>(frame, result, true);
}

void VM_Run(VMExec* frame, SValue* result, bool releaseLocals) { RunLoop<true>(frame, result, releaseLocals); }

VXObjectBase* VM_CreateLocals(int32_t slots) {
  // The slots are an array: locals are reached by slot number only.
  return VXObjectBase::AllocLocals(slots);
}

void VM_MakeLocals(VMExec* frame) {
  frame->localsDeferred = false;
  frame->locals = VM_CreateLocals(g_VMLocalsCount);
  frame->localsSupplied = 0;
}

namespace {

// The run of a body on a frame as it starts (s_freshFrame) that has its
// stack block: VM_ExecuteCode's after the block is found. kKeepStack: the
// block stays the frame's at the end (the caller's for its next run; one
// that grew is the grown one); debugging must then be false.
template <bool kKeepStack>
__attribute__((always_inline)) inline void ExecuteOn(VMExec& frame, CCode* code, CInstance* self, CInstance* other,
                                                     SValue* result, VXObjectBase* locals, int32_t argc, SValue* args,
                                                     VXObjectBase* argumentsObject, bool debugging) {
  VMBuffer* buffer = code->m_buffer;
  frame.self = self;
  frame.other = other;
  frame.argumentCount = argc;
  frame.buffer = buffer;
  frame.code = buffer->m_code;
  frame.codeSize = buffer->m_size > 0 && buffer->m_code != nullptr ? buffer->m_size : 0;
  frame.debug = code->m_debug;
  frame.source = code->m_source;
  frame.name = code->m_name;
  frame.pc = static_cast<int32_t>(code->m_codeOffset);
  frame.callDepth = 0;

  // Arguments at the top of the block (the last 16 bytes left free), the
  // outermost record below them.
  uint8_t* arguments = frame.stack + frame.stackSize - 16 * static_cast<size_t>(argc) - 16;
  for (int32_t i = 0; i < argc; ++i) {
    SValue copy;
    Value_Copy(&copy, &args[i]);
    VM_PutValue(arguments + 16 * static_cast<size_t>(i), &copy);
  }
  frame.arguments = reinterpret_cast<SValue*>(arguments);
  // The outermost record: all zero (no buffer marks it as not a call).
  frame.base = arguments - VM_CALL_RECORD_SIZE;
  ClearRecord(frame.base);

  const int32_t savedArgumentCount = g_VMArgumentCount;
  uint8_t* const savedArguments = g_VMArguments;
  g_VMArgumentCount = argc;
  g_VMArguments = arguments;

  VMExec* const previous = g_VMCurrent;
  if (previous != nullptr) previous->next = &frame;
  frame.previous = previous;
  g_VMCurrent = &frame;

  if (VM_UNLIKELY(buffer->m_handlers == nullptr)) buffer->Prepare();
  frame.handlers = buffer->m_handlers;
  frame.cases = buffer->m_dispatch;
  frame.wordMap = buffer->m_wordMap;
  if (VM_UNLIKELY(g_VMListBodies) && g_RunnerLog != nullptr)
    Code_DumpBody(frame.name, frame.code, frame.codeSize, g_RunnerLog);

  if (locals != nullptr) {
    frame.locals = locals;
    frame.localsSupplied = 1;
  } else if (!debugging && !g_GcEnabled) {
    // Made when code other than the fast loop's prepared handlers first
    // runs, if it does: a body of plain instance variables and numbers ends
    // without one.
    frame.locals = nullptr;
    frame.localsSupplied = 0;
    frame.localsDeferred = true;
  } else {
    frame.locals = VM_CreateLocals(g_VMLocalsCount);
    frame.localsSupplied = 0;
  }
  if (g_GcEnabled && frame.locals != nullptr) {
    VMContextEntry guard(frame.locals);
    SValue* slot = frame.locals->GetSlot(0);
    Value_Free(slot);
    slot->v64 = 0;
    slot->obj = argumentsObject;
    slot->flags = 5;
    slot->kind = VALUE_OBJECT;
    if (argumentsObject != nullptr) Gc_WriteBarrier(ContextStack_Top(), argumentsObject);
  }

  if (!kKeepStack && debugging) {
    VM_Run(&frame, result, false);
    ReleaseOwnedLocals(&frame);
  } else {
    VM_RunPrepared<kKeepStack>(&frame, result);
  }
  if (previous != nullptr) previous->next = nullptr;
  g_VMCurrent = previous;
  g_VMArgumentCount = savedArgumentCount;
  g_VMArguments = savedArguments;
}

}  // namespace

void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, SValue* result, VXObjectBase* locals,
                    int32_t argc, SValue* args, bool /*eventFlag*/, VXObjectBase* argumentsObject) {
  if (code == nullptr || code->m_buffer == nullptr) return;
  if (g_VMScriptTrace && g_RunnerLog != nullptr)
    g_RunnerLog->Output("script = %s\n", code->m_name != nullptr ? code->m_name : "");
  if (argc < 0 || args == nullptr) argc = 0;

  VMExec frame = s_freshFrame;
  // The pool's block, or a larger one when the arguments need it.
  const int64_t needed = int64_t{16} * argc + 16 + VM_CALL_RECORD_SIZE + VM_STACK_MARGIN + VM_STACK_GROWTH;
  if (needed <= VM_STACK_BLOCK_SIZE) {
    frame.stack = TakePoolStackBlock();
    frame.stackSize = VM_STACK_BLOCK_SIZE;
  } else {
    frame.stackSize = static_cast<int32_t>((needed + 15) & ~int64_t{15});
    frame.stack = static_cast<uint8_t*>(
        MemoryManager::Alloc(static_cast<uint32_t>(frame.stackSize), kSourcePath, __LINE__, true));
  }
  ExecuteOn<false>(frame, code, self, other, result, locals, argc, args, argumentsObject, Debug_HasServer());
}

VMBodyRun::~VMBodyRun() { ReleaseStackBlock(m_frame.stack, m_frame.stackSize); }

void VMBodyRun::Run(CCode* code, CInstance* self, CInstance* other, SValue* result, VMBodyWalk* walk) {
  // What VM_ExecuteCode does besides the fast loop, and the debugging loop,
  // are left to it.
  if (VM_UNLIKELY(g_VMScriptTrace || g_VMListBodies || g_GcEnabled) || Debug_HasServer()) {
    VM_ExecuteCode(code, self, other, result, nullptr, 0, nullptr, true, nullptr);
    return;
  }
  if (code == nullptr || code->m_buffer == nullptr) return;
  VMExec& frame = m_frame;
  if (VM_UNLIKELY(frame.stack == nullptr)) {
    frame.stack = TakePoolStackBlock();
    frame.stackSize = VM_STACK_BLOCK_SIZE;
  }
  VMBuffer* buffer = code->m_buffer;
  if (VM_UNLIKELY(buffer->m_handlers == nullptr)) buffer->Prepare();
  // The body's start, its first instruction index found again only when
  // the body or its layout changed.
  const int32_t pc = static_cast<int32_t>(code->m_codeOffset);
  if (VM_UNLIKELY(code != m_indexedCode || buffer != m_indexedBuffer || buffer->m_wordMap != m_indexedWordMap ||
                  pc != m_indexedPC)) {
    m_indexedCode = code;
    m_indexedBuffer = buffer;
    m_indexedWordMap = buffer->m_wordMap;
    m_indexedPC = pc;
    frame.buffer = buffer;
    frame.wordMap = buffer->m_wordMap;
    frame.codeSize = buffer->m_size > 0 && buffer->m_code != nullptr ? buffer->m_size : 0;
    m_startIndex = InstructionIndexAt(&frame, pc);
  }
  const WalkBody body{code,
                      buffer,
                      code->m_debug,
                      code->m_source,
                      code->m_name,
                      buffer->m_code,
                      buffer->m_size > 0 && buffer->m_code != nullptr ? buffer->m_size : 0,
                      pc,
                      m_startIndex};
  StartBody(&frame, body, self, other);
  // The outermost record at the top of the block, cleared when the block
  // is new to the run: nothing but the try hooks writes it, which every
  // run's end takes away again (FinishRun).
  uint8_t* arguments = frame.stack + frame.stackSize - 16;
  frame.arguments = reinterpret_cast<SValue*>(arguments);
  if (VM_UNLIKELY(frame.base != arguments - VM_CALL_RECORD_SIZE)) {
    frame.base = arguments - VM_CALL_RECORD_SIZE;
    ClearRecord(frame.base);
  }

  const int32_t savedArgumentCount = g_VMArgumentCount;
  uint8_t* const savedArguments = g_VMArguments;
  g_VMArgumentCount = 0;
  g_VMArguments = arguments;
  VMExec* const previous = g_VMCurrent;
  if (previous != nullptr) previous->next = &frame;
  frame.previous = previous;

  RunLoop<false, true, true>(&frame, result, true, walk, &body);

  if (previous != nullptr) previous->next = nullptr;
  g_VMCurrent = previous;
  g_VMArgumentCount = savedArgumentCount;
  g_VMArguments = savedArguments;
}

VMHandler VM_GeneralHandler(const uint8_t* code, int32_t offset) {
  const uint32_t word = LoadU32(code + offset);
  const int32_t handlerIndex = static_cast<int32_t>((word >> 24) & 31);
  const uint32_t type1 = (word >> 16) & 0xF;
  const uint32_t type2 = (word >> 20) & 0xF;
  const bool hasOperand = (word & VM_OPERAND_FLAG) != 0;
  if (handlerIndex == kHandlerPop && hasOperand && type1 == 5 && type2 == 5 && (word & 0xFFFF) == 0xFFF9)
    return &DoPopSpecial;
  if (handlerIndex == kHandlerConv && ((word >> 8) & 0xF) == 0 && ((word >> 16) & 0xFF) == 0x52)
    return &DoConvIntToReal;
  if (handlerIndex == kHandlerCall && type1 == 2 && hasOperand) {
    // Extension functions start at 500000 itself, so function 500000 (the
    // first extension function) goes to the generic call with 499999.
    const auto function = static_cast<int32_t>(LoadU32(code + offset + 4));
    if (function < 100000) return &DoCallBuiltin;
    if (function < 500000 && function != 499999) return &DoCallScript;
  }
  return kHandlerTable[handlerIndex];
}

VMHandler VM_ChooseHandler(const uint8_t* code, int32_t size, int32_t offset) {
  const VMHandler chosen = VM_GeneralHandler(code, offset);
  return chosen != nullptr && g_VMSpecialiseHandlers ? VM_Specialise(code, size, offset, chosen) : chosen;
}

VMHandler VM_TableHandler(uint32_t word) { return kHandlerTable[(word >> 24) & 31]; }

// ------------------------------------------------------------ short pushes

VM_HANDLER(DoPushI) {
  (void)operand;
  stack = VM_Reserve(stack, frame, 4);
  stack -= 4;
  VM_Store<int32_t>(stack, VM_Short(word));
  return stack;
}

VM_HANDLER(DoPushBuiltin) {
  (void)word;
  const int32_t index = static_cast<int32_t>(VM_OperandWord(operand) & 0x0FFFFFFFu);
  stack = VM_Reserve(stack, frame, 16);
  SValue value;
  VM_SetNumber(&value, 0.0);
  if (index >= g_BuiltinVariableCount) {
    std::memcpy(stack - 16, &value, 16);
    VM_Error(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", index, g_BuiltinVariableCount);
    return stack - 16;
  }
  if (g_BuiltinVariables[index].getter != nullptr) g_BuiltinVariables[index].getter(nullptr, ARRAY_INDEX_WHOLE, &value);
  stack -= 16;
  VM_PutValue(stack, &value);
  return stack;
}

VM_HANDLER(DoPushLocal) {
  (void)word;
  const int32_t id = static_cast<int32_t>(VM_OperandWord(operand) & 0x0FFFFFFFu);
  stack = VM_Reserve(stack, frame, 16);
  stack -= 16;
  SValue entry;
  const SValue* slot = frame->locals != nullptr ? VM_LocalSlot(frame->locals, id - VARIABLE_ID_BASE) : nullptr;
  if (VM_LIKELY(slot != nullptr)) {
    if (VM_LIKELY(slot->kind == VALUE_REAL)) {
      std::memcpy(stack, slot, 16);
      return stack;
    }
    CopySlotForPush(&entry, slot);
  } else {
    VM_SetUnset(&entry);
  }
  VM_PutValue(stack, &entry);
  if (VM_UNLIKELY(Value_Kind(&entry) == VALUE_UNSET))
    VM_Error(frame, "local variable %s(%d, %d) not set before reading it.",
             Variable_GetName(frame->name, SCOPE_LOCAL, id), id, ARRAY_INDEX_WHOLE);
  return stack;
}

VM_HANDLER(DoPushGlobal) {
  (void)word;
  const int32_t id = static_cast<int32_t>(VM_OperandWord(operand) & 0x0FFFFFFFu);
  stack = VM_Reserve(stack, frame, 16);
  stack -= 16;
  SValue entry;
  if (g_GlobalObject != nullptr) {
    CopySlotForPush(&entry, g_GlobalObject->GetSlot(id - VARIABLE_ID_BASE));
  } else {
    VM_SetUnset(&entry);
  }
  VM_PutValue(stack, &entry);
  if (Value_Kind(&entry) == VALUE_UNSET)
    VM_Error(frame, "global variable name '%s' index (%d) not set before reading it.",
             Variable_GetName(frame->name, SCOPE_GLOBAL, id), id);
  return stack;
}

uint8_t* DoBreak(int32_t subOperation, uint32_t word, uint8_t* stack, uint8_t* operand, VMExec* frame,
                 bool reexecute) {
  (void)word;
  (void)operand;
  if (subOperation == 0) return VM_BreakpointHit(stack, frame, reexecute);
  if (subOperation == 0xFFFF) {
    const int32_t index = VM_Load<int32_t>(stack);
    if (index < 0) VM_Error(frame, "Array index must be positive");
    else if (index >= ARRAY_ROW_STRIDE) VM_Error(frame, "Array index must be < %d", ARRAY_ROW_STRIDE);
  }
  return stack;
}

// ------------------------------------------------------------ calls from compiled code

void Script_CallByIndex(CInstance* self, CInstance* other, SValue* result, int32_t argc, int32_t index,
                        SValue** args) {
  result->kind = VALUE_REAL;
  result->v64 = 0;
  CCode* code = nullptr;
  const char* name = nullptr;
  if (!Script_GetByIndex(index, &code, &name)) return;
  if (code == nullptr || code->m_native == nullptr) return;
  if (code->m_native->function == nullptr) {
    Code_ReportUnlinked(code->m_native);
    return;
  }
  CodeEntry_AsScript(code->m_native)(self, other, result, argc, args);
}

// ------------------------------------------------------------ small helpers

void VM_Shutdown() {}

int32_t String_BoundedLength(const char* bytes, int32_t n) {
  if (bytes == nullptr || n <= 0) return 0;
  const void* zero = std::memchr(bytes, 0, static_cast<size_t>(n));
  return zero != nullptr ? static_cast<int32_t>(static_cast<const char*>(zero) - bytes) : n;
}

void VM_MemFree(void* block) { MemoryManager::Free(block); }

void* PointerArray_Get(const SPointerArray* array, int32_t index) {
  if (array == nullptr || index < 0 || index >= array->count) return nullptr;
  return array->items[index];
}

const char* ObjectTracking_GetSiteName() { return ""; }
