// What a body leaves on the operand stack: the kinds of the entries that lie
// there before each instruction, worked out from the code, so that the
// values a run or a call leaves behind when it ends (an "exit" inside a
// switch or a with-block, a value pushed for a call that never came) can be
// released instead of dropped. Entries carry no type of their own; the
// instructions that pushed them know it.
#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/variables.h"
#include "core/vm/vm_internal.h"

namespace {

// Entry kinds of a layout. Numbers, booleans and int64s hold nothing to
// release; values and strings hold references; a with-record may hold an
// array of instances.
enum Entry : char {
  kFour = '4',   // int32, float, bool
  kEight = '8',  // double, int64
  kValue = 'v',  // a whole SValue
  kString = 's', // an SStringRef pointer
  kWith = 'w',   // the record of a with-block (its size is read from the stack)
};

constexpr uint32_t kRefNoIndex = 0x80000000u;
constexpr uint32_t kRefScopeInWord = 0x20000000u;
constexpr int32_t kOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint64_t kArrayMark = ~uint64_t{0};

// The entry a written type leaves; 0 for a type without one.
char EntryOf(int32_t type) {
  switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
      return kEight;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
    case VM_TYPE_SHORT:
      return kFour;
    case VM_TYPE_VARIABLE:
      return kValue;
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUG_STRING:
      return kString;
    default:
      return 0;
  }
}

using Layout = std::string;

// Takes the top entry, which must be of the kind; false when it is not.
bool Pop(Layout* s, char kind) {
  if (s->empty() || s->back() != kind) return false;
  s->pop_back();
  return true;
}
// Takes the top entry of a written type (a 4-byte entry stands for any of
// int32, float and bool).
bool PopType(Layout* s, int32_t type) {
  const char kind = EntryOf(type);
  return kind != 0 && Pop(s, kind);
}

// The index, scope and object entries a variable reference takes; false
// when they depend on what the stack holds at run time.
bool PopReference(Layout* s, uint32_t word, uint32_t ref) {
  if ((ref & kRefNoIndex) == 0 && !Pop(s, kFour)) return false;
  // A scope taken from the stack may be one that takes further entries.
  if ((ref & kRefScopeInWord) == 0) return false;
  const int32_t scope = VM_Short(word);
  if (scope == -9) return Pop(s, kValue);
  if (scope == -10) return Pop(s, kValue) && Pop(s, kValue);
  return true;
}

struct Successors {
  int32_t next = -1;    // the following instruction, -1 for none
  int32_t branch = -1;  // a branch target, -1 for none
  Layout branchLayout;  // the layout at the branch target
};

// The layout after the instruction at `at` (word, operand), and where it
// leads; false when its effect cannot be known from the code.
bool Step(const uint8_t* code, int32_t at, int32_t length, Layout* s, Successors* out) {
  const uint32_t word = VM_Load<uint32_t>(code + at);
  const uint8_t opcode = static_cast<uint8_t>(word >> 24);
  const int32_t type1 = VM_Type1(word);
  const int32_t type2 = VM_Type2(word);
  const uint32_t operand = (word & VM_OPERAND_FLAG) != 0 && length >= 8 ? VM_Load<uint32_t>(code + at + 4) : 0;
  const int32_t branch = at + 4 * VM_BranchOffset(word);
  out->next = at + length;
  switch (opcode) {
    case 0xC0:  // push
      if (type1 == VM_TYPE_VARIABLE && !PopReference(s, word, operand)) return false;
      if (EntryOf(type1) == 0) return true;
      s->push_back(EntryOf(type1));
      return true;
    case 0xC1:  // push.l, push.g, push.b
    case 0xC2:
    case 0xC3:
      s->push_back(kValue);
      return true;
    case 0x84:  // push.i
      s->push_back(kFour);
      return true;
    case 0x45:  // pop
      if (type1 == VM_TYPE_SHORT) {
        // Only the exchange of the two top values is followed.
        return type2 == VM_TYPE_VARIABLE && (word & 0xFFFF) == 4 && s->size() >= 2 &&
               (*s)[s->size() - 1] == kValue && (*s)[s->size() - 2] == kValue;
      }
      if (type1 == VM_TYPE_INT32) return PopType(s, type2) && PopReference(s, word, operand);
      if (type1 != VM_TYPE_VARIABLE || !PopReference(s, word, operand)) return false;
      if (type2 == VM_TYPE_DELETE) {
        s->push_back(kValue);  // the delete's answer
        return true;
      }
      return type2 == VM_TYPE_UNDEFINED || PopType(s, type2);
    case 0x9E:  // popz
      return PopType(s, type1);
    case 0x07:  // conv
      if ((VM_Mode(word) & 3) != 0 || type2 > VM_TYPE_STRING) return false;
      if (!PopType(s, type1)) return false;
      s->push_back(EntryOf(type2));
      return true;
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x0E: case 0x0F: case 0x10: case 0x13: case 0x14: {
      // Typed arithmetic only: the result's room follows the written pair.
      if (VM_Mode(word) != 0 || !PopType(s, type1) || !PopType(s, type2)) return false;
      if (type1 == VM_TYPE_VARIABLE || type2 == VM_TYPE_VARIABLE) {
        s->push_back(kValue);
      } else if (type1 == VM_TYPE_STRING && type2 == VM_TYPE_STRING && (opcode == 0x0C || opcode == 0x08)) {
        s->push_back(kString);
      } else if ((type1 == VM_TYPE_DOUBLE || type1 == VM_TYPE_INT64 || type2 == VM_TYPE_DOUBLE ||
                  type2 == VM_TYPE_INT64) &&
                 type1 != VM_TYPE_STRING && type2 != VM_TYPE_STRING) {
        s->push_back(kEight);
      } else if (type1 == VM_TYPE_INT32 && type2 == VM_TYPE_INT32) {
        s->push_back(kFour);
      } else {
        return false;
      }
      return true;
    }
    case 0x11:  // neg
    case 0x12:  // not
      return VM_Mode(word) == 0 && !s->empty() && s->back() == EntryOf(type1);
    case 0x15:  // set
      if (VM_Mode(word) < 1 || VM_Mode(word) > 6 || !PopType(s, type1) || !PopType(s, type2)) return false;
      s->push_back(kFour);
      return true;
    case 0xB6:  // b
      out->next = -1;
      out->branch = branch;
      out->branchLayout = *s;
      return true;
    case 0xB7:  // bt, bf
    case 0xB8:
      if (!Pop(s, kFour)) return false;
      out->branch = branch;
      out->branchLayout = *s;
      return true;
    case 0xD9:  // call with a function number
    case 0x99: {
      const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
      const int32_t taken = type1 == VM_TYPE_VARIABLE ? argc + 2 : argc;
      if (type1 == VM_TYPE_INT32 ? (word & VM_OPERAND_FLAG) == 0 : type1 != VM_TYPE_VARIABLE) return false;
      for (int32_t i = 0; i < taken; ++i)
        if (!Pop(s, kValue)) return false;
      s->push_back(kValue);
      return true;
    }
    case 0x9C:  // ret, exit: the body ends
    case 0x9D:
      out->next = -1;
      return true;
    case 0xBA:  // pushenv: the body, or straight to its popenv
      if (!Pop(s, (word & 0x00800000u) != 0 ? kValue : kFour)) return false;
      s->push_back(kWith);
      out->branch = branch;
      out->branchLayout = *s;
      return true;
    case 0xBB:  // popenv: back into the body, or out of the block
      if (s->empty() || s->back() != kWith) return false;
      if (((word >> 16) & 0xFF) != 0xF0) {
        out->branch = branch;
        out->branchLayout = *s;
      }
      s->pop_back();
      return true;
    case 0x86: {  // dup
      const char kind = EntryOf(type1);
      if (kind == 0 || kind == kWith) return false;
      if ((word & 0x8000) == 0 && (word & 0x7F00) != 0) {
        // The swap form exchanges whole values.
        const size_t moved = ((word >> 4) & 15) + (word & 15);
        if (type1 != VM_TYPE_VARIABLE || moved > s->size()) return false;
        for (size_t i = s->size() - moved; i < s->size(); ++i)
          if ((*s)[i] != kValue) return false;
        return true;
      }
      // The pick form copies the entry n below the top, the other form the
      // top n + 1: the units it counts must be whole entries of the type.
      const size_t units = (word & 0x7FFF) + 1;
      if (units > s->size()) return false;
      for (size_t i = s->size() - units; i < s->size(); ++i)
        if ((*s)[i] != kind) return false;
      if ((word & 0x8000) != 0) s->push_back(kind);
      else s->append(units, kind);
      return true;
    }
    case 0xFF:  // break: only the array-index check is followed
      return (word & 0xFFFF) == 0xFFFF;
    default:
      return false;
  }
}

// The layouts of every instruction of the body from its start (and of the
// end), or nothing when one cannot be known or two paths disagree.
bool Analyse(const VMBuffer* buffer, std::vector<Layout>* layouts, std::vector<bool>* known) {
  const uint8_t* code = buffer->m_code;
  const int32_t size = buffer->m_size;
  const int32_t count = buffer->m_instructionCount;
  layouts->assign(static_cast<size_t>(count) + 1, Layout());
  known->assign(static_cast<size_t>(count) + 1, false);
  auto indexAt = [&](int32_t pc) -> int32_t {
    if (pc == size) return count;
    if (pc < 0 || pc > size || (pc & 3) != 0) return -1;
    const int32_t index = buffer->m_wordMap[pc >> 2];
    return index < count ? index : -1;
  };
  // Where each instruction starts: a branch must land on one.
  std::vector<int32_t> starts(static_cast<size_t>(count) + 1, size);
  for (int32_t k = 0, at = 0; k < count; ++k) {
    starts[static_cast<size_t>(k)] = at;
    const uint32_t word = VM_Load<uint32_t>(code + at);
    at += 4 + ((word & VM_OPERAND_FLAG) != 0 ? kOperandSize[(word >> 16) & 0xF] : 0);
  }
  std::vector<int32_t> work;
  auto reach = [&](int32_t pc, const Layout& layout) {
    const int32_t index = indexAt(pc);
    if (index < 0 || starts[static_cast<size_t>(index)] != pc) return false;
    if ((*known)[static_cast<size_t>(index)]) return (*layouts)[static_cast<size_t>(index)] == layout;
    (*known)[static_cast<size_t>(index)] = true;
    (*layouts)[static_cast<size_t>(index)] = layout;
    if (index < count) work.push_back(pc);
    return true;
  };
  if (!reach(0, Layout())) return false;
  while (!work.empty()) {
    const int32_t pc = work.back();
    work.pop_back();
    const uint32_t word = VM_Load<uint32_t>(code + pc);
    const int32_t length = 4 + ((word & VM_OPERAND_FLAG) != 0 ? kOperandSize[(word >> 16) & 0xF] : 0);
    Layout layout = (*layouts)[static_cast<size_t>(indexAt(pc))];
    Successors next;
    if (!Step(code, pc, length, &layout, &next)) return false;
    if (next.next >= 0 && !reach(next.next, layout)) return false;
    if (next.branch >= 0 && !reach(next.branch, next.branchLayout)) return false;
  }
  return true;
}

// The bytes of the entry at `at` (a with-record is read from the stack).
int64_t EntrySize(char kind, const uint8_t* at, const uint8_t* end) {
  switch (kind) {
    case kFour:
      return 4;
    case kEight:
    case kString:
      return 8;
    case kValue:
      return 16;
    case kWith: {
      // {-1, cursor, array} or the instances ended by 0, then other and self.
      if (end - at >= 8 && VM_Load<uint64_t>(at) == kArrayMark) return 5 * 8;
      int64_t words = 0;
      while (end - at >= 8 * (words + 1)) {
        if (VM_Load<uint64_t>(at + 8 * words++) == 0) return 8 * (words + 2);
      }
      return -1;
    }
    default:
      return -1;
  }
}

}  // namespace

bool VM_StackLayoutAt(VMBuffer* buffer, int32_t pc, const char** layout, int32_t* length) {
  if (buffer == nullptr || buffer->m_handlers == nullptr || buffer->m_wordMap == nullptr) return false;
  if (buffer->m_layoutState == 0) {
    // Worked out once per body, on the first need: a pool of every
    // instruction's layout and an offset per instruction (-1: unknown).
    std::vector<Layout> layouts;
    std::vector<bool> known;
    buffer->m_layoutState = 2;
    if (Analyse(buffer, &layouts, &known)) {
      size_t pool = 0;
      for (size_t i = 0; i < layouts.size(); ++i)
        if (known[i]) pool += layouts[i].size() + 1;
      const uint32_t count = static_cast<uint32_t>(layouts.size());
      buffer->m_layoutAt = static_cast<int32_t*>(VD_MALLOC(sizeof(int32_t) * count));
      buffer->m_layoutPool = static_cast<char*>(VD_MALLOC(static_cast<uint32_t>(pool > 0 ? pool : 1)));
      size_t at = 0;
      for (size_t i = 0; i < layouts.size(); ++i) {
        if (!known[i]) {
          buffer->m_layoutAt[i] = -1;
          continue;
        }
        buffer->m_layoutAt[i] = static_cast<int32_t>(at);
        std::memcpy(buffer->m_layoutPool + at, layouts[i].c_str(), layouts[i].size() + 1);
        at += layouts[i].size() + 1;
      }
      buffer->m_layoutState = 1;
    }
  }
  if (buffer->m_layoutState != 1) return false;
  int32_t index = -1;
  if (pc == buffer->m_size) index = buffer->m_instructionCount;
  else if (pc >= 0 && pc < buffer->m_size && (pc & 3) == 0) index = buffer->m_wordMap[pc >> 2];
  if (index < 0 || index > buffer->m_instructionCount || buffer->m_layoutAt[index] < 0) return false;
  *layout = buffer->m_layoutPool + buffer->m_layoutAt[index];
  *length = static_cast<int32_t>(std::strlen(*layout));
  return true;
}

void VM_ReleaseLeftovers(VMExec* frame, uint8_t* stack, uint8_t* end, int32_t pc, int32_t skipTop,
                         bool topIsValue) {
  // After a run-time error the stack is not what the code says.
  if (stack >= end || g_ErrorRaised) return;
  const char* layout = nullptr;
  int32_t count = 0;
  if (!VM_StackLayoutAt(frame->buffer, pc, &layout, &count) || count < skipTop) return;
  // Sixteen bytes handed on from the top must be a whole value.
  if (topIsValue && (skipTop != 1 || layout[count - 1] != kValue)) return;
  // The entries from the top down must fill the bytes exactly; anything
  // else means the stack is not what the code says, and nothing is touched.
  const int32_t last = count - 1 - skipTop;
  uint8_t* at = stack;
  for (int32_t k = count - 1; k > last; --k) at += EntrySize(layout[k], at, end);
  uint8_t* const first = at;
  for (int32_t k = last; k >= 0; --k) {
    const int64_t size = EntrySize(layout[k], at, end);
    if (size < 0 || end - at < size) return;
    at += size;
  }
  if (at != end) return;
  at = first;
  for (int32_t k = last; k >= 0; --k) {
    const int64_t size = EntrySize(layout[k], at, end);
    if (layout[k] == kValue) {
      VM_ReleaseEntry(at);
    } else if (layout[k] == kString) {
      StringRef_ReleaseIfSet(VM_Load<SStringRef*>(at));
      VM_Store<SStringRef*>(at, nullptr);
    } else if (layout[k] == kWith && VM_Load<uint64_t>(at) == kArrayMark) {
      VD_FREE(reinterpret_cast<void*>(static_cast<uintptr_t>(VM_Load<uint64_t>(at + 16))));
      VM_Store<uint64_t>(at, 0);
    }
    at += size;
  }
}
