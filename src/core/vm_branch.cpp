// The branch instructions. Every branch counts; on every 4096th the window
// messages are pumped, so a long-running script keeps the window alive.
#include "core/vm_internal.h"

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
