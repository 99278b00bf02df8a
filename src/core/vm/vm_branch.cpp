// The branch instructions. Every branch counts; on every 4096th the window
// messages are pumped, so a long-running script keeps the window alive.
#include "core/error_report.h"
#include "core/vm/vm_internal.h"

namespace {

inline void CountBranch() { VM_CountBranch(); }
inline int32_t Offset(uint32_t word) { return VM_BranchOffset(word); }

inline void Branch(uint32_t word, VMExec* frame) {
  VM_JumpTo(frame, int64_t{frame->currentPC} + int64_t{4} * Offset(word));
}

}  // namespace

VM_HANDLER(DoBranch) {
  (void)operand;
  CountBranch();
  Branch(word, frame);
  return stack;
}

VM_HANDLER(DoBranchTrue) {
  (void)operand;
  CountBranch();
  if (VM_Load<int32_t>(stack) != 0) Branch(word, frame);
  return stack + 4;
}

VM_HANDLER(DoBranchFalse) {
  (void)operand;
  CountBranch();
  if (VM_Load<int32_t>(stack) == 0) Branch(word, frame);
  return stack + 4;
}

// ------------------------------------------------------------ breakpoints

VMBreakpoint g_VMBreakpoints[VM_BREAKPOINT_COUNT] = {};
uint32_t g_VMBreakWordsOut = 0;

namespace {

inline bool InUse(const VMBreakpoint& record) { return record.address != VM_BreakpointFree(); }

// The table starts free before anything runs.
[[maybe_unused]] const bool s_tableReady = [] {
  VM_ClearBreakpoints();
  return true;
}();

}  // namespace

void VM_AddBreakpoint(uint8_t* address, int32_t conditionSize, uint8_t* condition) {
  if (address == nullptr || address == VM_BreakpointFree() || VM_FindBreakpoint(address) != nullptr) return;
  for (VMBreakpoint& record : g_VMBreakpoints) {
    if (InUse(record)) continue;
    record.conditionSize = conditionSize;
    record.condition = condition;
    record.address = address;
    record.savedWord = VM_Load<uint32_t>(address);
    return;
  }
}

void VM_RemoveBreakpoint(uint8_t* address) {
  if (VMBreakpoint* record = VM_FindBreakpoint(address)) {
    if (g_VMBreakWordsOut != 0) g_VMBreakWordsOut = 2;  // its word stays in the code
    record->address = VM_BreakpointFree();
    record->savedWord = 0;
  }
}

VMBreakpoint* VM_FindBreakpoint(const uint8_t* address) {
  if (address == VM_BreakpointFree()) return nullptr;
  for (VMBreakpoint& record : g_VMBreakpoints)
    if (record.address == address) return &record;
  return nullptr;
}

void VM_ClearBreakpoints() {
  if (g_VMBreakWordsOut != 0) g_VMBreakWordsOut = 2;  // the words out stay in the code
  for (VMBreakpoint& record : g_VMBreakpoints) {
    record.address = VM_BreakpointFree();
    record.savedWord = 0;
  }
}

void VM_ResetBreakpoints() {
  VM_ClearBreakpoints();
  g_VMStep.instructions = 0;
}

void VM_InstallBreakpoints() {
  for (VMBreakpoint& record : g_VMBreakpoints) {
    if (!InUse(record)) continue;
    if (g_VMBreakWordsOut == 0) g_VMBreakWordsOut = 1;
    VM_Store<uint32_t>(record.address, VM_BREAKPOINT_WORD);
  }
}

void VM_RestoreBreakpoints() {
  for (int32_t i = VM_BREAKPOINT_COUNT - 1; i >= 0; --i)
    if (InUse(g_VMBreakpoints[i])) VM_Store<uint32_t>(g_VMBreakpoints[i].address, g_VMBreakpoints[i].savedWord);
  if (g_VMBreakWordsOut == 1) g_VMBreakWordsOut = 0;
}

uint8_t* VM_BreakpointHit(uint8_t* stack, VMExec* frame, bool reexecute) {
  // The condition and the debugger may look at the frames' locals.
  ObjectTable_Settle();
  // Whether to stop: a breakpoint's condition decides when the debugger
  // takes conditions; a step break, a record without condition, or a
  // condition that fails to evaluate stops.
  bool stop = true;
  if (Debug_SupportsConditions()) {
    const VMBreakpoint* record = VM_FindBreakpoint(frame->code + frame->pc - 4);
    if (record != nullptr && record->condition != nullptr && record->conditionSize > 0) {
      double result = 0.0;
      const bool evaluated = Debug_EvaluateCondition(record->condition, record->conditionSize, &result);
      stop = !evaluated || result > 0.5;
      g_ErrorRaised = false;
    }
  }
  if (stop) Debug_Paused();
  if (reexecute) frame->pc -= 4;
  VM_RestoreBreakpoints();
  if (stop && Debug_HasServer()) Debug_PausedLoop();
  // The replaced word runs where the break word stood.
  uint8_t* result = stack;
  if (frame->pc >= 0 && frame->codeSize - frame->pc >= 4) {
    const int32_t at = frame->pc;
    const uint32_t word = VM_Load<uint32_t>(frame->code + at);
    int32_t next = at + 4;
    if ((word & VM_OPERAND_FLAG) != 0) next += VM_OperandSize(VM_Type1(word));
    frame->pc = next;
    g_VMCurrent = frame;
    result = VM_TableHandler(word)(word, stack, frame->code + at + 4, frame);
    g_VMCurrent = frame;
  }
  VM_InstallBreakpoints();
  return result;
}
