// The script call and the return of the interpreter, inline for the
// handlers that do them (vm_call.cpp) and the fast loop's cases
// (vm_fast.cpp). Internal to the interpreter's sources.
#pragma once

#include <cstddef>
#include <cstring>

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
struct Resume {
  int32_t pc = 0;
  int32_t index = 0;
  bool sameBuffer = false;
};

// Whether the stack entry at `at` holds something a release must let go
// of: a string, an array or a pointer.
inline bool NeedsRelease(const uint8_t* at) {
  const uint32_t kind = VM_Load<uint32_t>(at + 12) & VALUE_KIND_MASK;
  return kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR;
}
// Releases those of the `count` entries from `arguments` that need it.
void ReleaseArguments(uint8_t* arguments, int32_t count);

// Where a call's result goes: the slot of the deepest argument, or a new
// slot on top when there are none.
uint8_t* StoreCallResult(uint8_t* stack, VMExec* frame, int32_t argc, SValue* result);

// VM_CallScript's work, inlined into the prepared script call.
// `target`, when given, is the call site's kept target of this code (its
// buffer prepared); `resume`, when given, is told where the callee starts.
__attribute__((always_inline)) inline uint8_t* CallScript(CCode* code, const char* name, int32_t argc, uint8_t* stack,
                                                          VMExec* frame, VXObjectBase* locals,
                                                          VXObjectBase* argumentsObject,
                                                          const VMBuffer::SCallTarget* target = nullptr,
                                                          Resume* resume = nullptr) {
  if (argc < 0) argc = 0;
  // A kept target's code has its buffer (prepared when it was kept).
  if (target == nullptr && (code == nullptr || code->m_buffer == nullptr)) {
    // Nothing to enter: the call gives the number 0 in the arguments' place.
    for (int32_t i = 0; i < argc; ++i) VM_ReleaseEntry(stack + 16 * static_cast<size_t>(i));
    SValue zero;
    VM_SetNumber(&zero, 0.0);
    return StoreCallResult(stack, frame, argc, &zero);
  }
  if (g_VMScriptTrace && g_RunnerLog != nullptr) g_RunnerLog->Output("script call = %s\n", name != nullptr ? name : "");

  // What the record keeps of the caller is read before anything is
  // written: the stores into the stack block could otherwise be taken to
  // change the frame, and each field read again after them.
  uint8_t* const blockStart = frame->stack;
  uint8_t* const callerBase = frame->base;
  uint8_t* const callerArguments = g_VMArguments;
  const int32_t callerArgumentCount = g_VMArgumentCount;
  const int32_t returnPC = frame->pc;
  const int32_t returnIndex = frame->index;
  const VMBuffer* const callerBuffer = frame->buffer;
  // Positions of the caller, as offsets from the record (growth keeps
  // them); the record goes right below the arguments.
  uint8_t* at = stack - VM_CALL_RECORD_SIZE;
  const int32_t argumentsOffset = callerArguments != nullptr ? static_cast<int32_t>(callerArguments - at) : 0;
  const int32_t baseOffset = callerBase != nullptr ? static_cast<int32_t>(callerBase - at) : 0;
  g_VMArguments = stack;
  if (VM_UNLIKELY(stack - blockStart < VM_STACK_MARGIN)) {
    stack = VM_GrowStack(stack, frame);
    at = stack - VM_CALL_RECORD_SIZE;
  }

  // The record is written by its fields (the caller's fields of the frame
  // in one block, as they lie there), each read back as it was stored.
  std::memcpy(at + offsetof(VMCallRecord, self), &frame->self, VM_CALLER_STATE_BYTES);
  VM_RECORD_PUT(at, returnPC, returnPC);
  VM_RECORD_PUT(at, argumentCount, callerArgumentCount);
  VM_RECORD_PUT(at, baseOffset, baseOffset);
  VM_RECORD_PUT(at, argumentsOffset, argumentsOffset);
  VM_RECORD_PUT(at, returnIndex, returnIndex);
  VM_RECORD_PUT(at, tryHandler, static_cast<void*>(nullptr));

  VMBuffer* buffer = code->m_buffer;
  ++frame->bodySwitches;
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
  frame->pc = pc;
  frame->index = index;
  // What the frame keeps of a buffer follows from the buffer alone (its code
  // and handlers do not change once prepared, and its cases only go from
  // not made to made), so a call into the caller's own buffer keeps it.
  if (resume != nullptr) *resume = Resume{pc, index, buffer == callerBuffer};
  if (buffer != callerBuffer) {
    frame->buffer = buffer;
    frame->code = buffer->m_code;
    frame->codeSize = codeSize;
    frame->handlers = buffer->m_handlers;
    frame->cases = buffer->m_dispatch;
    frame->wordMap = buffer->m_wordMap;
  }
  frame->debug = code->m_debug;
  frame->source = code->m_source;
  frame->name = code->m_name;
  frame->base = at;

  g_VMArgumentCount = argc;

  if ((code->m_callFlags & CODE_FLAG_NO_LOCALS) != 0) {
    frame->locals = nullptr;
    frame->localsSupplied = 1;
  } else if (locals != nullptr) {
    frame->locals = locals;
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
      // The flag first: the frame's locals field still holds the caller's,
      // which the record keeps, and making deferred ones must see it once.
      frame->localsSupplied = 0;
      frame->locals = VXObjectBase::AllocLocals(static_cast<int32_t>(code->m_localsCount));
    }
  }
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
  if (g_ProfilerServices.Profiler_BeginSample != nullptr) g_ProfilerServices.Profiler_BeginSample(1, code->m_codeIndex);
  return at;
}

// VM_PopFrame's work, inlined into the return of a value; `resume`, when
// given, is told where the caller goes on.
__attribute__((always_inline)) inline uint8_t* PopFrame(VMExec* frame, Resume* resume = nullptr) {
  if (g_ProfilerServices.Profiler_EndSample != nullptr) g_ProfilerServices.Profiler_EndSample();
  --frame->callDepth;
  const uint8_t* at = frame->base;
  uint8_t* next = frame->base + VM_CALL_RECORD_SIZE;
  VMCallRecord record;
  record.buffer = VM_RECORD_GET(at, buffer);
  if (record.buffer == nullptr) return next;
  record.returnPC = VM_RECORD_GET(at, returnPC);
  record.argumentCount = VM_RECORD_GET(at, argumentCount);
  record.baseOffset = VM_RECORD_GET(at, baseOffset);
  record.tryHandler = VM_RECORD_GET(at, tryHandler);
  record.argumentsOffset = VM_RECORD_GET(at, argumentsOffset);
  record.returnIndex = VM_RECORD_GET(at, returnIndex);

  ++frame->bodySwitches;
  const int32_t supplied = frame->localsSupplied;
  VXObjectBase* const ownLocals = supplied == 0 ? frame->locals : nullptr;
  if (supplied < 0) --g_DeferredLocals;  // never made
  const VMBuffer* const calleeBuffer = frame->buffer;
  // The caller's fields come back as one block: self, other, buffer,
  // debug, source, name, locals and localsSupplied.
  std::memcpy(&frame->self, at + offsetof(VMCallRecord, self), VM_CALLER_STATE_BYTES);
  frame->pc = record.returnPC;
  frame->index = record.returnIndex;
  if (resume != nullptr) *resume = Resume{record.returnPC, record.returnIndex, record.buffer == calleeBuffer};
  frame->base = record.baseOffset == 0 ? nullptr : const_cast<uint8_t*>(at) + record.baseOffset;
  // The caller's buffer was running, so it is prepared; a return into the
  // buffer that was running keeps what the frame has of it.
  if (record.buffer != calleeBuffer) {
    frame->code = record.buffer->m_code;
    frame->codeSize = record.buffer->m_size > 0 && record.buffer->m_code != nullptr ? record.buffer->m_size : 0;
    frame->handlers = record.buffer->m_handlers;
    frame->cases = record.buffer->m_dispatch;
    frame->wordMap = record.buffer->m_wordMap;
  }
  // The callee's own locals go once the caller is back.
  if (ownLocals != nullptr) ownLocals->ReleaseLocals();
  if (VM_UNLIKELY(record.tryHandler != nullptr)) VM_FreeTryHooks(record.tryHandler);
  // The callee's arguments go (releasing one leaves the others where they
  // are, so the pointer and count are read once).
  if (uint8_t* const arguments = g_VMArguments; arguments != nullptr) {
    const int32_t count = g_VMArgumentCount > 0 ? g_VMArgumentCount : 0;
    // Plain numbers are the common case: they are looked at without a call
    // in the loop, and only a string, array or pointer among them takes
    // the releasing loop.
    bool owned = count == 1 && NeedsRelease(arguments);
    for (int32_t i = 0; count > 1 && i < count; ++i) owned |= NeedsRelease(arguments + 16 * static_cast<size_t>(i));
    if (VM_UNLIKELY(owned)) ReleaseArguments(arguments, count);
    next = arguments + 16 * static_cast<size_t>(count);
  }
  g_VMArguments = const_cast<uint8_t*>(at) + record.argumentsOffset;
  g_VMArgumentCount = record.argumentCount;
  return next;
}

// VM_ReturnValue's work; kNumber: the value is known to be a plain number
// (no array to hand on).
template <bool kNumber = false>
__attribute__((always_inline)) inline uint8_t* ReturnValue(uint8_t* stack, VMExec* frame, int32_t pc,
                                                           Resume* resume = nullptr) {
  if (VM_UNLIKELY(stack + 16 != frame->base)) VM_ReleaseLeftovers(frame, stack, frame->base, pc, 1);
  // The callee's own entries lie below its call record and stay as they are
  // while the caller comes back, so the value moves straight from there into
  // the slot of the deepest argument (released with the arguments first).
  uint8_t* next = PopFrame(frame, resume) - 16;
  std::memcpy(next, stack, 16);
  if (!kNumber && VM_UNLIKELY((VM_Load<uint32_t>(next + 12) & VALUE_KIND_MASK) == VALUE_ARRAY)) {
    SArrayRef* array = VM_Load<SArrayRef*>(next);
    if (array != nullptr && array->owner == reinterpret_cast<const SValue*>(stack))
      array->owner = reinterpret_cast<const SValue*>(next);
  }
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
