// Locals objects a script call puts off making.
//
// A script call into a body none of whose instructions can reach the
// call's locals object does not make the object at the call: the frame's
// locals field stays null and its supplied flag holds -1 - the slot count
// (negative: deferred; CCode::m_callLocals keeps it), counted in
// g_DeferredLocals. Such a body reads only constants and its own
// arguments, computes on the stack, branches, calls scripts by number and
// returns; every way out of that (a conversion that runs a method, an
// error, a callee that makes objects of its own) reaches the object table
// or the pools first, or the debugger, and each of those makes the
// deferred objects before it goes on. Nothing else looks at the
// table, the pools or the locals of a running frame, so every object gets
// the position and the pooled object it would have had, and a call whose
// body returns before any of that never makes its object at all.
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/object_model.h"
#include "core/vm/vm_internal.h"

namespace vmlocals {
namespace {

constexpr int32_t kHandlerPush = 0;
constexpr int32_t kHandlerPushI = 4;
constexpr int32_t kHandlerDup = 6;
constexpr int32_t kHandlerConv = 7;
constexpr int32_t kHandlerLastArith = 20;  // mul to shr, 8 to 20
constexpr int32_t kHandlerSet = 21;
constexpr int32_t kHandlerBranchFalse = 24;  // the three branches, 22 to 24
constexpr int32_t kHandlerCall = 25;
constexpr int32_t kHandlerRet = 28;
constexpr int32_t kHandlerExit = 29;
constexpr int32_t kHandlerPopNull = 30;  // 30 and 31: "popz", and the break word
constexpr uint8_t kBreakOpcode = 0xFF;

constexpr uint32_t kRefInstanceScope = 0x40000000u;
constexpr uint32_t kRefScopeInWord = 0x20000000u;
constexpr uint32_t kRefIdMask = 0x0FFFFFFFu;
constexpr int32_t kScopeArgument = -13;

// Whether the instruction (operand at `operand`, when it has one) works on
// the stack, its constants and the current arguments only, or calls a
// script by number: nothing it does reads or writes the frame's locals.
bool LeavesLocalsAlone(uint32_t word, const uint8_t* operand) {
  const int32_t handler = static_cast<int32_t>((word >> 24) & 31);
  const bool hasOperand = (word & VM_OPERAND_FLAG) != 0;
  switch (handler) {
    case kHandlerPush: {
      if (VM_Type1(word) != VM_TYPE_VARIABLE) return true;
      // A variable: only an argument of the running call (depth 0), with
      // its scope in the word.
      if (!hasOperand) return false;
      const uint32_t ref = VM_OperandWord(operand);
      const int32_t id = static_cast<int32_t>(ref & kRefIdMask);
      return (ref & (kRefScopeInWord | kRefInstanceScope)) == kRefScopeInWord && VM_Short(word) == kScopeArgument &&
             ((id >> 8) & 0xFF) == 0;
    }
    case kHandlerCall: {
      // A script by number; not a method value, a built-in, an extension
      // function nor the indirect script call.
      if (VM_Type1(word) != VM_TYPE_INT32 || !hasOperand) return false;
      const auto number = static_cast<int32_t>(VM_OperandWord(operand));
      return number >= FUNCTION_SCRIPT_BASE && number < FUNCTION_EXTENSION_BASE && number != FUNCTION_SCRIPT_INDIRECT;
    }
    case kHandlerPopNull:
    case kHandlerPopNull + 1:
      // A breakpoint's word hides the instruction it stands for.
      return VM_Opcode(word) != kBreakOpcode || (word & 0xFFFF) != 0;
    case kHandlerPushI:
    case kHandlerDup:
    case kHandlerSet:
    case kHandlerRet:
    case kHandlerExit:
      return true;
    default:
      return (handler >= kHandlerConv && handler <= kHandlerLastArith) ||
             (handler > kHandlerSet && handler <= kHandlerBranchFalse);
  }
}

}  // namespace
}  // namespace vmlocals

int32_t VM_LearnCallLocals(CCode* code) {
  const VMBuffer* buffer = code->m_buffer;
  const int32_t size = buffer->m_size > 0 && buffer->m_code != nullptr ? buffer->m_size : 0;
  // Every instruction of the buffer counts: a branch may go anywhere in it.
  bool reached = false;
  for (int32_t offset = 0; !reached && size - offset >= 4;) {
    const uint32_t word = VM_Load<uint32_t>(buffer->m_code + offset);
    const int32_t length = 4 + ((word & VM_OPERAND_FLAG) != 0 ? VM_OperandSize(VM_Type1(word)) : 0);
    if (size - offset < length) break;  // a cut-off tail ends the body
    reached = !vmlocals::LeavesLocalsAlone(word, buffer->m_code + offset + 4);
    offset += length;
  }
  // The slot count as AllocLocals takes it.
  const auto slots = static_cast<int32_t>(code->m_localsCount);
  code->m_callLocals = reached ? 1 : -1 - (slots > 0 ? slots : 0);
  return code->m_callLocals;
}

void VM_MakeDeferredLocals() {
  g_DeferredLocals = 0;
  // The locals fields of the running bodies and of the callers their call
  // records keep, innermost first: the frame of each run, then its records
  // outwards, then the run it was started from. A frame with a locals
  // object ends the search: it was made after every call outside it, and
  // making it made those calls' objects.
  constexpr size_t kSuppliedAfterLocals = offsetof(VMExec, localsSupplied) - offsetof(VMExec, locals);
  static_assert(offsetof(VMCallRecord, localsSupplied) - offsetof(VMCallRecord, locals) == kSuppliedAfterLocals,
                "a call record keeps the locals and their flag as the frame does");
  std::vector<uint8_t*> fields;
  const auto visit = [&fields](uint8_t* field) {
    VXObjectBase* locals = nullptr;
    std::memcpy(&locals, field, sizeof locals);
    if (locals != nullptr) return false;
    int32_t supplied = 0;
    std::memcpy(&supplied, field + kSuppliedAfterLocals, sizeof supplied);
    if (supplied < 0) fields.push_back(field);
    return true;
  };
  bool more = true;
  for (VMExec* run = g_VMCurrent; more && run != nullptr; run = run->previous) {
    more = visit(reinterpret_cast<uint8_t*>(&run->locals));
    const uint8_t* end = run->stack + run->stackSize;
    for (uint8_t* at = run->base; more && at != nullptr;) {
      if (at < run->stack || at + VM_CALL_RECORD_SIZE > end) break;
      if (VM_Load<VMBuffer*>(at + offsetof(VMCallRecord, buffer)) == nullptr) break;  // the outermost record
      more = visit(at + offsetof(VMCallRecord, locals));
      const auto baseOffset = VM_Load<int32_t>(at + offsetof(VMCallRecord, baseOffset));
      at = baseOffset == 0 ? nullptr : at + baseOffset;
    }
  }
  // Made in call order, as the calls would have made them.
  for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
    int32_t supplied = 0;
    std::memcpy(&supplied, *field + kSuppliedAfterLocals, sizeof supplied);
    VXObjectBase* locals = VXObjectBase::AllocLocals(-1 - supplied);
    std::memcpy(*field, &locals, sizeof locals);
    supplied = 0;
    std::memcpy(*field + kSuppliedAfterLocals, &supplied, sizeof supplied);
  }
}
