// The script call and the return of the interpreter, inline for the
// handlers that do them (vm_call.cpp) and the fast loop's cases
// (vm_fast.cpp). Internal to the interpreter's sources.
#pragma once

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/code.h"
#include "core/console.h"
#include "core/instance_link.h"
#include "core/object_model.h"
#include "core/vm/vm_internal.h"

namespace vmcall {

inline uint8_t* BlockEnd(const VMExec* frame) { return frame->stack + frame->stackSize; }

// One field of a call record on the stack.
template <typename T>
inline void RecordPut(uint8_t* at, size_t offset, T value) {
  std::memcpy(at + offset, &value, sizeof value);
}
template <typename T>
inline T RecordGet(const uint8_t* at, size_t offset) {
  T value;
  std::memcpy(&value, at + offset, sizeof value);
  return value;
}
// A block of fields (N bytes, at least 16) copied in 16-byte pieces, the
// last one overlapping the one before: the bytes memcpy copies, in vector
// moves the compiler keeps as they are (a block copy it takes for one on a
// path it thinks rare may become a string instruction, slow to start). The
// two blocks do not overlap; each is given by its start.
template <size_t N>
__attribute__((always_inline)) inline void CopyFields(uint8_t* out, const uint8_t* in) {
  static_assert(N >= 16, "whole pieces");
#if defined(__SSE2__)
  const auto piece = [out, in](size_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
  };
#else
  const auto piece = [out, in](size_t at) { std::memcpy(out + at, in + at, 16); };
#endif
  for (size_t at = 0; at + 16 < N; at += 16) piece(at);
  piece(N - 16);
}
// The frame's fields from self, and from buffer, as bytes.
inline uint8_t* FrameFromSelf(VMExec* frame) { return reinterpret_cast<uint8_t*>(frame) + offsetof(VMExec, self); }
inline uint8_t* FrameFromBuffer(VMExec* frame) { return reinterpret_cast<uint8_t*>(frame) + offsetof(VMExec, buffer); }
inline const uint8_t* TargetFromBuffer(const VMBuffer::SCallTarget* target) {
  return reinterpret_cast<const uint8_t*>(target) + offsetof(VMBuffer::SCallTarget, buffer);
}

// A plain 32-bit store of its own. Adjacent stores of values worked out
// apart would otherwise be packed into one vector store, whose assembly
// takes more instructions than the stores it saves.
inline void ScalarPut(int32_t* at, int32_t value) { *static_cast<volatile int32_t*>(at) = value; }
inline void ScalarPut(uint8_t* at, int32_t value) { ScalarPut(reinterpret_cast<int32_t*>(at), value); }
#define VM_RECORD_PUT(at, field, value) \
  RecordPut<decltype(VMCallRecord::field)>(at, offsetof(VMCallRecord, field), value)
#define VM_RECORD_GET(at, field) RecordGet<decltype(VMCallRecord::field)>(at, offsetof(VMCallRecord, field))

// The instruction index at pc of a body being entered, from what the caller
// has at hand (the frame's fields were just written, and reading them back
// would wait on those writes).
inline int32_t IndexIn(const VMBuffer* buffer, int32_t codeSize, int32_t pc) {
  if (buffer->m_wordMap == nullptr || pc < 0 || pc >= codeSize) return buffer->m_instructionCount;
  return buffer->m_wordMap[pc >> 2];
}

// Where a call or a return leaves the running body, for a caller that keeps
// the position in registers: the next instruction's offset and handler
// index, and whether the frame's buffer stayed the one that was running
// (so that its code, handlers and cases are the same). Filled only when the
// call entered a body, or the return left one.
// With it, for a call, the locals the callee runs with; and `moved`: the
// body is in another buffer whose cases are made, and the caller, which
// said it could, goes on there from its registers, the buffer's code and
// cases taken from the frame.
struct Resume {
  int32_t pc = 0;
  int32_t index = 0;
  bool sameBuffer = false;
  VXObjectBase* locals = nullptr;
  bool moved = false;
};

// What a caller that keeps its position in registers gives the frame
// before code that could read it there runs (a service, an allocation, the
// loop taking up another body); the default gives nothing, for callers
// whose position is the frame's already.
struct NoSync {
  void operator()() const {}
};

// Whether the stack entry at `at` holds something a release must let go
// of: a string, an array or a pointer.
inline bool NeedsRelease(const uint8_t* at) {
  const uint32_t kind = VM_Load<uint32_t>(at + 12) & VALUE_KIND_MASK;
  return kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR;
}
// Releases those of the `count` entries from `arguments` that need it.
void ReleaseArguments(uint8_t* arguments, int32_t count);
// What a return lets go of, out of line: the callee's own locals (or
// null), its try blocks (a stack's head, or null) and those of `count`
// arguments that need it.
void ReleaseCallee(VXObjectBase* locals, void* tryHandler, uint8_t* arguments, int32_t count);

// Where a call's result goes: the slot of the deepest argument, or a new
// slot on top when there are none.
uint8_t* StoreCallResult(uint8_t* stack, VMExec* frame, int32_t argc, SValue* result);

// VM_CallScript's work, inlined into the prepared script call.
// `target`, when given, is the call site's kept target of this code (its
// buffer prepared); `resume`, when given, is told where the callee starts.
// The caller goes on at byte returnPC, handler index returnIndex, after the
// return. A call is made inside a run only, whose frame has a base and
// whose current arguments lie in the block. roomMade: the caller saw to it
// that the growth margin is left below the stack. `sync` gives the frame
// the caller's position where other code could look at it; a call into the
// running buffer told where the callee starts (`resume`) otherwise leaves
// the frame's position as it was.
template <typename Sync = NoSync>
__attribute__((always_inline)) inline uint8_t* Enter(CCode* code, const char* name, int32_t argc, uint8_t* stack,
                                                     VMExec* frame, VXObjectBase* locals,
                                                     VXObjectBase* argumentsObject,
                                                     const VMBuffer::SCallTarget* target, Resume* resume,
                                                     int32_t returnPC, int32_t returnIndex, bool roomMade = false,
                                                     const Sync& sync = Sync{}) {
  if (argc < 0) argc = 0;
  // A kept target's code has its buffer (prepared when it was kept).
  if (target == nullptr && (code == nullptr || code->m_buffer == nullptr)) {
    sync();
    // Nothing to enter: the call gives the number 0 in the arguments' place.
    for (int32_t i = 0; i < argc; ++i) VM_ReleaseEntry(stack + 16 * static_cast<size_t>(i));
    SValue zero;
    VM_SetNumber(&zero, 0.0);
    return StoreCallResult(stack, frame, argc, &zero);
  }
  if (g_VMScriptTrace && g_RunnerLog != nullptr) {
    sync();
    g_RunnerLog->Output("script call = %s\n", name != nullptr ? name : "");
  }
  // A run that put off making its locals makes them now, before the
  // callee's: the record keeps the caller's, and the callee's code may be
  // other than the fast loop's own.
  if (VM_UNLIKELY(frame->localsDeferred)) {
    sync();
    VM_MakeLocals(frame);
  }

  // What the record keeps of the caller is read before anything is
  // written: the stores into the stack block could otherwise be taken to
  // change the frame, and each field read again after them.
  uint8_t* const blockStart = frame->stack;
  uint8_t* const callerBase = frame->base;
  uint8_t* const callerArguments = g_VMArguments;
  const int32_t callerArgumentCount = g_VMArgumentCount;
  const VMBuffer* const callerBuffer = frame->buffer;
  // Positions of the caller, as offsets from the record (growth keeps
  // them); the record goes right below the arguments. Both lie above it,
  // so neither offset is 0, which marks no base.
  uint8_t* at = stack - VM_CALL_RECORD_SIZE;
  const auto argumentsOffset = static_cast<int32_t>(callerArguments - at);
  const auto baseOffset = static_cast<int32_t>(callerBase - at);
  g_VMArguments = stack;
  if (!roomMade && VM_UNLIKELY(stack - blockStart < VM_STACK_MARGIN)) {
    stack = VM_GrowStack(stack, frame);
    at = stack - VM_CALL_RECORD_SIZE;
  }

  // The record is written by its fields (the caller's fields of the frame
  // in one block, as they lie there), each read back as it was stored.
  CopyFields<VM_CALLER_STATE_BYTES>(at + offsetof(VMCallRecord, self), FrameFromSelf(frame));
  ScalarPut(at + offsetof(VMCallRecord, returnPC), returnPC);
  ScalarPut(at + offsetof(VMCallRecord, argumentCount), callerArgumentCount);
  ScalarPut(at + offsetof(VMCallRecord, baseOffset), baseOffset);
  ScalarPut(at + offsetof(VMCallRecord, argumentsOffset), argumentsOffset);
  VM_RECORD_PUT(at, returnIndex, returnIndex);
  VM_RECORD_PUT(at, tryHandler, static_cast<void*>(nullptr));

  VMBuffer* buffer = target != nullptr ? target->buffer : code->m_buffer;
  const auto pc = static_cast<int32_t>(code->m_codeOffset);
  int32_t codeSize;
  int32_t index;
  if (target != nullptr) {
    codeSize = target->codeSize;
    index = target->entryIndex;
  } else {
    codeSize = buffer->m_size > 0 && buffer->m_code != nullptr ? buffer->m_size : 0;
    if (VM_UNLIKELY(buffer->m_handlers == nullptr)) buffer->Prepare();
    index = IndexIn(buffer, codeSize, pc);
  }
  // A caller told where the callee starts goes on in it itself when it is
  // in the running buffer, from the position in its registers: the loops
  // need to hear of any other change, and take it from the frame.
  if (resume == nullptr || buffer != callerBuffer) {
    sync();
    ++frame->bodySwitches;
    ScalarPut(&frame->pc, pc);
    ScalarPut(&frame->index, index);
  }
  // What the frame keeps of a buffer follows from the buffer alone (its code
  // and handlers do not change once prepared, and its cases only go from
  // not made to made), so a call into the caller's own buffer keeps it.
  if (resume != nullptr) *resume = Resume{pc, index, buffer == callerBuffer};
  if (buffer != callerBuffer) {
    frame->code = buffer->m_code;
    frame->codeSize = codeSize;
    frame->handlers = buffer->m_handlers;
    frame->cases = buffer->m_dispatch;
    frame->wordMap = buffer->m_wordMap;
  }
  frame->base = at;
  g_VMArgumentCount = argc;

  VXObjectBase* calleeLocals = nullptr;
  if (target != nullptr) {
    // The buffer, the debug words, the source, the name, no locals and
    // their flag, as one block.
    CopyFields<VM_CALLEE_STATE_BYTES>(FrameFromBuffer(frame), TargetFromBuffer(target));
    const int32_t supplied = target->localsSupplied;
    if (VM_UNLIKELY(supplied <= 0)) {
      if (supplied < 0) {
        // Made only when something could tell (vm_locals.cpp).
        ++g_DeferredLocals;
      } else {
        sync();
        // The flag is already 0 and the frame's locals field null (the
        // record keeps the caller's): making deferred ones sees them once.
        frame->locals = calleeLocals = VXObjectBase::AllocLocals(static_cast<int32_t>(code->m_localsCount));
      }
    }
  } else {
    frame->buffer = buffer;
    frame->debug = code->m_debug;
    frame->source = code->m_source;
    frame->name = code->m_name;
    if ((code->m_callFlags & CODE_FLAG_NO_LOCALS) != 0) {
      frame->locals = nullptr;
      frame->localsSupplied = 1;
    } else if (locals != nullptr) {
      frame->locals = calleeLocals = locals;
      frame->localsSupplied = 1;
    } else {
      int32_t callLocals = code->m_callLocals;
      if (VM_UNLIKELY(callLocals == 0)) callLocals = VM_LearnCallLocals(code);
      if (callLocals < 0) {
        // Made only when something could tell (vm_locals.cpp).
        frame->locals = nullptr;
        frame->localsSupplied = callLocals;
        ++g_DeferredLocals;
      } else {
        sync();
        // The flag first: the frame's locals field still holds the caller's,
        // which the record keeps, and making deferred ones must see it once.
        frame->localsSupplied = 0;
        frame->locals = calleeLocals = VXObjectBase::AllocLocals(static_cast<int32_t>(code->m_localsCount));
      }
    }
  }
  if (resume != nullptr) resume->locals = calleeLocals;
  if (g_GcEnabled && locals != nullptr && frame->locals != nullptr) {
    VMContextEntry guard(frame->locals);
    SValue* slot = frame->locals->GetSlot(0);
    Value_Free(slot);
    slot->v64 = 0;
    slot->obj = argumentsObject;
    slot->flags = 5;
    slot->kind = VALUE_OBJECT;
    if (argumentsObject != nullptr) Gc_WriteBarrier(ContextStack_Top(), argumentsObject);
  }

  ++frame->callDepth;
  if (g_ProfilerActive) {
    sync();
    Profiler_BeginSample(1, code->m_codeIndex);
  }
  return at;
}

// The same for a caller whose position is the frame's.
__attribute__((always_inline)) inline uint8_t* CallScript(CCode* code, const char* name, int32_t argc, uint8_t* stack,
                                                          VMExec* frame, VXObjectBase* locals,
                                                          VXObjectBase* argumentsObject,
                                                          const VMBuffer::SCallTarget* target = nullptr,
                                                          Resume* resume = nullptr) {
  return Enter(code, name, argc, stack, frame, locals, argumentsObject, target, resume, frame->pc, frame->index);
}

// Enter's common case, for a caller told where the callee starts (which
// saw to the growth margin): a kept target whose locals object the call
// does not make, from a run whose own locals are made, while neither the
// trace nor the profiler looks at calls. Everything else is Enter's.
// mayMove: the caller can go on in another buffer from its registers.
template <typename Sync>
__attribute__((always_inline)) inline uint8_t* EnterKept(const VMBuffer::SCallTarget* target, int32_t argc,
                                                         uint8_t* stack, VMExec* frame, Resume* resume,
                                                         int32_t returnPC, int32_t returnIndex, const Sync& sync,
                                                         bool mayMove) {
  const int32_t supplied = target->localsSupplied;
  if (VM_UNLIKELY(g_VMScriptTrace || frame->localsDeferred || supplied == 0 ||
                  g_ProfilerActive))
    return Enter(target->code, target->name, argc, stack, frame, nullptr, nullptr, target, resume, returnPC,
                 returnIndex, true, sync);
  // The record right below the arguments: the caller's fields of the frame
  // in one block, then its position, and its base and arguments as offsets
  // from the record (both lie above it).
  uint8_t* const at = stack - VM_CALL_RECORD_SIZE;
  CopyFields<VM_CALLER_STATE_BYTES>(at + offsetof(VMCallRecord, self), FrameFromSelf(frame));
  ScalarPut(at + offsetof(VMCallRecord, returnPC), returnPC);
  ScalarPut(at + offsetof(VMCallRecord, argumentCount), g_VMArgumentCount);
  ScalarPut(at + offsetof(VMCallRecord, baseOffset), static_cast<int32_t>(frame->base - at));
  ScalarPut(at + offsetof(VMCallRecord, argumentsOffset), static_cast<int32_t>(g_VMArguments - at));
  VM_RECORD_PUT(at, returnIndex, returnIndex);
  VM_RECORD_PUT(at, tryHandler, static_cast<void*>(nullptr));
  g_VMArguments = stack;
  g_VMArgumentCount = argc;
  frame->base = at;
  ++frame->callDepth;
  // The callee's fields, from its buffer to its locals' flag, in one block.
  VMBuffer* const buffer = target->buffer;
  const bool sameBuffer = buffer == frame->buffer;
  CopyFields<VM_CALLEE_STATE_BYTES>(FrameFromBuffer(frame), TargetFromBuffer(target));
  // Made only when something could tell (vm_locals.cpp).
  if (supplied < 0) ++g_DeferredLocals;
  const int32_t pc = target->entryPC;
  const int32_t index = target->entryIndex;
  bool moved = false;
  if (!sameBuffer) {
    frame->code = buffer->m_code;
    frame->codeSize = target->codeSize;
    frame->handlers = buffer->m_handlers;
    frame->cases = buffer->m_dispatch;
    frame->wordMap = buffer->m_wordMap;
    // A buffer whose cases are made yet is taken up by the caller itself;
    // else the loops hear of it, and take it from the frame.
    moved = mayMove && buffer->m_dispatch != nullptr;
    if (VM_UNLIKELY(!moved)) {
      sync();
      ++frame->bodySwitches;
      frame->pc = pc;
      frame->index = index;
    }
  }
  *resume = Resume{pc, index, sameBuffer, nullptr, moved};
  return at;
}

// VM_PopFrame's work, inlined into the return of a value; `resume`, when
// given, is told where the caller goes on. kInCall: the running body is
// known to be a script call (the call depth is above 0), so the record at
// the base is a call's, and the current arguments are the callee's, right
// above it. `sync` as for Enter: a return told where the caller goes on
// that stays in the running buffer, and lets go of nothing, leaves the
// frame's position as it was; one that lets go of something says the
// caller is not to go on from the registers, and leaves the position it
// goes on at in the frame.
template <bool kInCall = false, typename Sync = NoSync>
__attribute__((always_inline)) inline uint8_t* PopFrame(VMExec* frame, Resume* resume = nullptr,
                                                        const Sync& sync = Sync{}) {
  if (g_ProfilerActive) {
    sync();
    Profiler_EndSample();
  }
  --frame->callDepth;
  uint8_t* const at = frame->base;
  uint8_t* next = at + VM_CALL_RECORD_SIZE;
  VMCallRecord record;
  record.buffer = VM_RECORD_GET(at, buffer);
  if (!kInCall && record.buffer == nullptr) return next;
  record.returnPC = VM_RECORD_GET(at, returnPC);
  record.baseOffset = VM_RECORD_GET(at, baseOffset);
  record.tryHandler = VM_RECORD_GET(at, tryHandler);
  record.returnIndex = VM_RECORD_GET(at, returnIndex);

  const int32_t supplied = frame->localsSupplied;
  VXObjectBase* const ownLocals = supplied == 0 ? frame->locals : nullptr;
  if (supplied < 0) --g_DeferredLocals;  // never made
  const VMBuffer* const calleeBuffer = frame->buffer;
  const bool sameBuffer = record.buffer == calleeBuffer;
  // As for the call: a caller told where to go on does so itself when it
  // stays in the running buffer.
  if (resume == nullptr || !sameBuffer) {
    sync();
    ++frame->bodySwitches;
    frame->pc = record.returnPC;
    frame->index = record.returnIndex;
  }
  // The caller's fields come back as one block: self, other, buffer,
  // debug, source, name, locals and localsSupplied.
  CopyFields<VM_CALLER_STATE_BYTES>(FrameFromSelf(frame), at + offsetof(VMCallRecord, self));
  // A call record's base offset is never 0 (the caller's base lies above it).
  frame->base = kInCall || record.baseOffset != 0 ? at + record.baseOffset : nullptr;
  // The caller's buffer was running, so it is prepared; a return into the
  // buffer that was running keeps what the frame has of it.
  if (!sameBuffer) {
    frame->code = record.buffer->m_code;
    frame->codeSize = record.buffer->m_size > 0 && record.buffer->m_code != nullptr ? record.buffer->m_size : 0;
    frame->handlers = record.buffer->m_handlers;
    frame->cases = record.buffer->m_dispatch;
    frame->wordMap = record.buffer->m_wordMap;
  }
  // The callee's arguments go (releasing one leaves the others where they
  // are, so the pointer and count are read once). Inside a call they are
  // the call's own, right above its record, and their count was set from
  // an instruction's 16-bit field or a non-negative count.
  uint8_t* const arguments = kInCall ? next : g_VMArguments;
  const int32_t count = kInCall || (arguments != nullptr && g_VMArgumentCount > 0) ? g_VMArgumentCount : 0;
  if (kInCall || arguments != nullptr) next = arguments + 16 * static_cast<size_t>(count);
  // Plain numbers are the common case: they are looked at without a call
  // in the loop, and only a string, array or pointer among them takes the
  // releasing loop.
  bool owned = count == 1 && NeedsRelease(arguments);
  for (int32_t i = 0; count > 1 && i < count; ++i) owned |= NeedsRelease(arguments + 16 * static_cast<size_t>(i));
  // The callee's own locals go once the caller is back, then its try
  // blocks and its arguments. The record is read again after them, so that
  // nothing of it is held across those calls.
  bool resumable = sameBuffer;
  if (VM_UNLIKELY((reinterpret_cast<uintptr_t>(ownLocals) | reinterpret_cast<uintptr_t>(record.tryHandler) |
                   uintptr_t{owned}) != 0)) {
    if (resume != nullptr && sameBuffer) {
      // What the releases run may look at the frame; the caller goes on
      // from it.
      sync();
      frame->pc = record.returnPC;
      frame->index = record.returnIndex;
      resumable = false;
    }
    ReleaseCallee(ownLocals, record.tryHandler, arguments, owned ? count : 0);
  }
  g_VMArguments = at + VM_RECORD_GET(at, argumentsOffset);
  g_VMArgumentCount = VM_RECORD_GET(at, argumentCount);
  if (resume != nullptr) *resume = Resume{VM_RECORD_GET(at, returnPC), VM_RECORD_GET(at, returnIndex), resumable};
  return next;
}

// VM_ReturnValue's work; kNoArray: the value is known not to be an array
// (whose owner would be handed on); kInCall as for PopFrame.
template <bool kNoArray = false, bool kInCall = false, typename Sync = NoSync>
__attribute__((always_inline)) inline uint8_t* ReturnValue(uint8_t* stack, VMExec* frame, int32_t pc,
                                                           Resume* resume = nullptr, const Sync& sync = Sync{}) {
  if (VM_UNLIKELY(stack + 16 != frame->base)) {
    sync();
    VM_ReleaseLeftovers(frame, stack, frame->base, pc, 1);
  }
  // The callee's own entries lie below its call record and stay as they are
  // while the caller comes back, so the value moves straight from there into
  // the slot of the deepest argument (released with the arguments first).
  uint8_t* next = PopFrame<kInCall>(frame, resume, sync) - 16;
  std::memcpy(next, stack, 16);
  if (!kNoArray && VM_UNLIKELY((VM_Load<uint32_t>(next + 12) & VALUE_KIND_MASK) == VALUE_ARRAY)) {
    SArrayRef* array = VM_Load<SArrayRef*>(next);
    if (array != nullptr && array->owner == reinterpret_cast<const SValue*>(stack))
      array->owner = reinterpret_cast<const SValue*>(next);
  }
  return next;
}

// The same for a value that is not an array (a plain number, most often)
// whose 16 bytes lie at `from`, where the pop leaves them as they are (an
// entry of the callee's own below its record, or an argument that needs no
// release): `stack` is the callee's stack without them, which holds
// nothing else of the callee unless it left entries behind (those go as
// before, the value put on top first).
template <bool kInCall = false, typename Sync = NoSync>
__attribute__((always_inline)) inline uint8_t* ReturnNumber(uint8_t* stack, const uint8_t* from, VMExec* frame,
                                                            int32_t pc, Resume* resume = nullptr,
                                                            const Sync& sync = Sync{}) {
  if (VM_UNLIKELY(stack != frame->base)) {
    sync();
    SValue value;
    std::memcpy(&value, from, 16);
    stack = VM_Reserve(stack, frame, 16) - 16;
    std::memcpy(stack, &value, 16);
    return ReturnValue<true, kInCall>(stack, frame, pc, resume, sync);
  }
  uint8_t* next = PopFrame<kInCall>(frame, resume, sync) - 16;
  std::memmove(next, from, 16);
  return next;
}

// ReturnNumber's common case inside a call, for a caller told where it
// goes on (the value as there): the callee left nothing below the value, has no locals object
// of its own, no try blocks and no argument that holds a reference, and
// returns into the running buffer, or into another whose cases are made
// when the caller can go on there from its registers (mayMove), while the
// profiler does not look at calls. Everything else is ReturnNumber's.
template <typename Sync>
__attribute__((always_inline)) inline uint8_t* ReturnKept(uint8_t* stack, const uint8_t* from, VMExec* frame,
                                                          int32_t pc, Resume* resume, const Sync& sync,
                                                          bool mayMove) {
  uint8_t* const at = frame->base;
  const int32_t supplied = frame->localsSupplied;
  uint8_t* const arguments = at + VM_CALL_RECORD_SIZE;
  const int32_t count = g_VMArgumentCount;
  bool owned = false;
  if (VM_LIKELY(count == 1)) {
    owned = NeedsRelease(arguments);
  } else {
    for (int32_t i = 0; i < count; ++i) owned |= NeedsRelease(arguments + 16 * static_cast<size_t>(i));
  }
  if (VM_UNLIKELY(stack != at || owned || (supplied == 0 && frame->locals != nullptr) ||
                  VM_RECORD_GET(at, tryHandler) != nullptr || g_ProfilerActive))
    return ReturnNumber<true>(stack, from, frame, pc, resume, sync);
  const VMBuffer* const callerBuffer = VM_RECORD_GET(at, buffer);
  const bool sameBuffer = callerBuffer == frame->buffer;
  if (VM_UNLIKELY(!sameBuffer && (!mayMove || callerBuffer->m_dispatch == nullptr)))
    return ReturnNumber<true>(stack, from, frame, pc, resume, sync);
  SValue value;
  std::memcpy(&value, from, 16);
  --frame->callDepth;
  if (supplied < 0) --g_DeferredLocals;  // never made
  // The caller's fields come back as one block, then its base and its
  // arguments; the callee's arguments go, the value in the deepest one's
  // slot.
  CopyFields<VM_CALLER_STATE_BYTES>(FrameFromSelf(frame), at + offsetof(VMCallRecord, self));
  if (!sameBuffer) {
    // The caller's buffer was running, so it is prepared.
    frame->code = callerBuffer->m_code;
    frame->codeSize = callerBuffer->m_size > 0 && callerBuffer->m_code != nullptr ? callerBuffer->m_size : 0;
    frame->handlers = callerBuffer->m_handlers;
    frame->cases = callerBuffer->m_dispatch;
    frame->wordMap = callerBuffer->m_wordMap;
  }
  frame->base = at + VM_RECORD_GET(at, baseOffset);
  g_VMArguments = at + VM_RECORD_GET(at, argumentsOffset);
  g_VMArgumentCount = VM_RECORD_GET(at, argumentCount);
  *resume = Resume{VM_RECORD_GET(at, returnPC), VM_RECORD_GET(at, returnIndex), sameBuffer, nullptr, !sameBuffer};
  uint8_t* const next = arguments + 16 * static_cast<size_t>(count) - 16;
  std::memcpy(next, &value, 16);
  return next;
}

// DoCallScript's common case: the script its first call found, kept for the
// instruction; else the handler itself.
__attribute__((always_inline)) inline uint8_t* CallScriptPrepared(uint32_t word, uint8_t* stack, uint8_t* operand,
                                                                  VMExec* frame, Resume* resume = nullptr) {
  const VMBuffer* buffer = frame->buffer;
  const int32_t at = frame->index - 1;
  if (VM_LIKELY(buffer->m_callTargets != nullptr &&
                static_cast<uint32_t>(at) < static_cast<uint32_t>(buffer->m_instructionCount))) {
    const VMBuffer::SCallTarget& target = buffer->m_callTargets[at];
    if (VM_LIKELY(target.code != nullptr))
      return CallScript(target.code, target.name, static_cast<int32_t>(word & 0xFFFF), stack, frame, nullptr, nullptr,
                        &target, resume);
  }
  return DoCallScript(word, stack, operand, frame);
}

}  // namespace vmcall
