// Code objects, bytecode buffers and their preparation, the code table,
// code execution and the global scope chain.
#include "core/code.h"

#include <cstring>
#include <unordered_set>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/object_link.h"
#include "core/object_model.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "core/with_iterator.h"

SGameCodeData g_GameCodeData;
SGameLink* g_GameLink = nullptr;
bool g_RunnerOldExec = false;
CCode* g_CodeList = nullptr;
int32_t g_CodeListCount = 0;

namespace {

// The interpreter's operand sizes by the first type nibble.
constexpr int32_t kOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr uint32_t kOperandFlag = 0x40000000u;

struct CodeTable {
  CCode** items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};
CodeTable s_codeTable;

inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The end itself counts as inside. RangeFits accepts an empty body at the very end of the image,
// and ~VMBuffer must still see that pointer as the loader's.
inline bool Within(const uint8_t* base, uint32_t size, const void* address) {
  const auto* p = static_cast<const uint8_t*>(address);
  return base != nullptr && p >= base && p <= base + size;
}

// [offset, offset + length) lies inside [0, size).
inline bool RangeFits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// The text at an offset of a block, when it ends inside the block.
const char* TextAt(const uint8_t* base, uint32_t size, uint32_t offset) {
  if (base == nullptr || offset == 0 || offset >= size) return nullptr;
  if (std::memchr(base + offset, 0, size - offset) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(base + offset);
}

void LogBrokenEntry(int32_t codeIndex) {
  if (g_RunnerLog != nullptr) g_RunnerLog->Output("Code entry %d lies outside the game data\n", codeIndex);
}

inline void CodeSetUnset(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNSET;
}

inline bool CodeHasSlots(const VXObjectBase* object) { return object != nullptr && object->m_slotCount > 0; }

// An object of the library's accessor-holder kind.
inline bool IsAccessorHolder(const SValue* value) {
  return Value_Kind(value) == VALUE_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_LIBRARY;
}

// The element a delete or a read at `index` sees: the slot itself for the
// whole value, else the existing element, else null.
SValue* ElementAt(SValue* slot, int32_t index) {
  if (index == ARRAY_INDEX_WHOLE) return slot;
  if (Value_Kind(slot) != VALUE_ARRAY || slot->arr == nullptr) return nullptr;
  // An index is row * ARRAY_ROW_STRIDE + column. Division truncates toward zero, so a small
  // negative index gives row 0 with a negative column, which is why both are tested for less than
  // 0.
  const int32_t row = index / ARRAY_ROW_STRIDE;
  const int32_t column = index % ARRAY_ROW_STRIDE;
  SArrayRef* array = slot->arr;
  if (row < 0 || row >= array->rowCount || column < 0 || column >= array->rows[row].length) return nullptr;
  return &array->rows[row].values[column];
}

}  // namespace

// ---------------------------------------------------------- the game data

bool GameData_ContainsPointer(const void* address) {
  return Within(g_GameCodeData.image, g_GameCodeData.imageSize, address);
}

int32_t Code_EntryCount() {
  if (g_GameCodeData.hasBytecode) return g_GameCodeData.codeCount;
  return g_GameLink != nullptr ? g_GameLink->codeCount : 0;
}

const char* Code_GetString(int32_t index) {
  const SGameCodeData& data = g_GameCodeData;
  if (index < 0 || index >= data.stringCount || data.stringOffsets == nullptr || data.image == nullptr) return nullptr;
  const uint32_t entry = LoadU32(data.stringOffsets + 4 * static_cast<size_t>(index));
  if (!RangeFits(entry, 4, data.imageSize)) return nullptr;
  const uint32_t length = LoadU32(data.image + entry);
  // An entry is a 32-bit length, the text and a zero byte. With entry 100 and length 5 the text
  // fills 104 to 108 and the zero must be at 109. The 64-bit sums keep a length of 0xffffffff from
  // wrapping to a size of 0.
  if (!RangeFits(uint64_t{entry} + 4, uint64_t{length} + 1, data.imageSize) ||
      data.image[uint64_t{entry} + 4 + length] != 0)
    return nullptr;
  return reinterpret_cast<const char*>(data.image + entry + 4);
}

int32_t VM_OperandSize(int32_t typeNibble) { return kOperandSize[typeNibble & 0xF]; }

// ---------------------------------------------------------- buffers

VMBuffer::VMBuffer(const uint8_t* code, int32_t size, int32_t localsCount, int32_t argumentWord)
    : m_size(size), m_localsCount(localsCount), m_argumentWord(argumentWord), m_code(const_cast<uint8_t*>(code)) {}

// Ownership of m_code is decided here from the bounds in g_GameCodeData, so buffers over loaded
// data must be deleted before those bounds are cleared; afterwards the pointer would look like a
// separate allocation and be passed to VD_FREE.
VMBuffer::~VMBuffer() {
  VD_FREE(m_handlers);
  VD_FREE(m_wordMap);
  VD_FREE(m_callTargets);
  VD_FREE(m_layoutAt);
  VD_FREE(m_layoutPool);
  VD_FREE(m_dispatch);
  // Bytes inside the game data or the debug information belong to the
  // loader; anything else was allocated for this buffer.
  if (m_code != nullptr && !GameData_ContainsPointer(m_code) &&
      !Within(g_GameCodeData.debugData, g_GameCodeData.debugSize, m_code))
    VD_FREE(m_code);
}

void VMBuffer::Prepare() {
  if (m_handlers != nullptr) return;
  const int32_t size = m_size > 0 && m_code != nullptr ? m_size : 0;
  // First pass: count the instructions.
  int32_t count = 0;
  for (int32_t offset = 0; offset < size && size - offset >= 4;) {
    const uint32_t word = LoadU32(m_code + offset);
    // With the flag and type nibble 0 an instruction takes 4 + 8 = 12 bytes, with nibble 2 it
    // takes 8, and without the flag 4.
    const int32_t length = 4 + ((word & kOperandFlag) != 0 ? kOperandSize[(word >> 16) & 0xF] : 0);
    if (size - offset < length) break;
    offset += length;
    ++count;
  }
  m_instructionCount = count;
  m_handlers = static_cast<VMHandler*>(VD_CALLOC(sizeof(VMHandler) * static_cast<uint32_t>(count + 1)));
  // One entry per whole word and one more. Only words that start an instruction are filled in, so
  // an operand's word holds 0, the same as the first instruction. For a 12-byte instruction
  // followed by a 4-byte one, entry 0 is 0 and entry 3 is 1.
  m_wordMap = static_cast<int32_t*>(VD_CALLOC(static_cast<uint32_t>(size & ~3) + 4));
  // Second pass: the word map and the handler of each instruction.
  int32_t k = 0;
  // Bounded by count and not by size: the first pass has shown that these instructions fit whole,
  // so the reads need no further check, provided both passes step alike.
  for (int32_t offset = 0; k < count; ++k) {
    const uint32_t word = LoadU32(m_code + offset);
    m_wordMap[offset / 4] = k;
    m_handlers[k] = VM_ChooseHandler(m_code, size, offset);
    offset += 4;
    if ((word & kOperandFlag) != 0) offset += kOperandSize[(word >> 16) & 0xF];
  }
}


// ---------------------------------------------------------- code objects

CCode::CCode(int32_t codeIndex, int32_t second) {
  m_kind = second == 1 ? CODE_KIND_BODY_2 : CODE_KIND_BODY;
  m_value.v64 = 0;
  m_value.flags = 0;
  m_value.kind = VALUE_REAL;
  m_value.real = 0.0;
  m_codeIndex = codeIndex;
  // The way a body runs is settled here: later changes to g_RunnerCompiledCode leave existing
  // objects as they are, so the flag and the game link or game data must be in place before code
  // objects are made.
  if (g_RunnerCompiledCode) {
    if (g_GameLink != nullptr && g_GameLink->codeEntries != nullptr && codeIndex >= 0 &&
        codeIndex < g_GameLink->codeCount) {
      m_native = &g_GameLink->codeEntries[codeIndex];
      m_name = m_native->name;
    }
    m_source = "";
  } else if (g_GameCodeData.hasBytecode && codeIndex >= 0 && codeIndex < g_GameCodeData.codeCount &&
             g_GameCodeData.codeOffsets != nullptr) {
    const SGameCodeData& data = g_GameCodeData;
    const uint32_t entryOffset = LoadU32(data.codeOffsets + 4 * static_cast<size_t>(codeIndex));
    // The older entry is a name offset and a length with the bytecode right behind; the newer one
    // adds the locals count, the argument field, a relative code position and a code offset.
    const uint32_t header = data.newFormat ? 20 : 8;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (RangeFits(entryOffset, header, data.imageSize)) {
      const uint8_t* entry = data.image + entryOffset;
      length = LoadU32(entry + 4);
      // The newer position is signed and counts from its own field at byte 12: an entry at 1000
      // with -500 there starts its code at 512. The 64-bit sum lets a negative start be seen
      // before the cast to unsigned.
      const int64_t start = data.newFormat ? int64_t{entryOffset} + 12 + static_cast<int32_t>(LoadU32(entry + 12))
                                           : int64_t{entryOffset} + 8;
      if (start >= 0 && length <= 0x7fffffffu && RangeFits(static_cast<uint64_t>(start), length, data.imageSize)) {
        bytes = data.image + start;
        m_name = TextAt(data.image, data.imageSize, LoadU32(entry));
        if (data.newFormat) {
          // Count and flags share this field: 0x6002 gives 2 arguments and call flags 3.
          const uint16_t argumentField = LoadU16(entry + 10);
          m_localsCount = LoadU16(entry + 8);
          m_argumentCount = argumentField & 0x1FFFu;
          m_callFlags = argumentField >> 13;
          m_codeOffset = LoadU32(entry + 16);
          m_buffer = new VMBuffer(bytes, static_cast<int32_t>(length), static_cast<int32_t>(m_localsCount),
                                  argumentField);
        } else {
          m_buffer = new VMBuffer(bytes, static_cast<int32_t>(length), 0, 0);
        }
      }
    }
    if (m_buffer == nullptr) LogBrokenEntry(codeIndex);
    // The source text and the line table from the debug information.
    if (codeIndex < data.debugSourceCount && data.debugSources != nullptr) {
      const uint32_t record = LoadU32(data.debugSources + 4 * static_cast<size_t>(codeIndex));
      if (RangeFits(record, 4, data.debugSize)) m_source = TextAt(data.debugData, data.debugSize, LoadU32(data.debugData + record));
    }
    if (codeIndex < data.debugLineTableCount && data.debugLineTables != nullptr) {
      const uint32_t table = LoadU32(data.debugLineTables + 4 * static_cast<size_t>(codeIndex));
      if (table != 0 && RangeFits(table, 4, data.debugSize)) {
        const uint32_t words = LoadU32(data.debugData + table);
        // At most 0x1fffffff words, so that words * 4 stays within int32_t (0x7ffffffc).
        if (words <= 0x1fffffffu && RangeFits(uint64_t{table} + 4, uint64_t{words} * 4, data.debugSize))
          m_debug = new VMBuffer(data.debugData + table + 4, static_cast<int32_t>(words * 4), 0, 0);
      }
    }
  } else {
    m_source = "";
  }
  m_sourceCopy = m_source;
  // A negative index stays off the list; the destructor recognises such an object because it has
  // no m_prev and is not the head.
  if (codeIndex >= 0) {
    m_next = g_CodeList;
    if (m_next != nullptr) m_next->m_prev = this;
    g_CodeList = this;
    ++g_CodeListCount;
  }
}

CCode::~CCode() {
  // Linked both ways: a game's thousands of code objects leave the list
  // in any order without a search for each.
  if (m_detached == 0 && (m_prev != nullptr || g_CodeList == this)) {
    (m_prev != nullptr ? m_prev->m_next : g_CodeList) = m_next;
    if (m_next != nullptr) m_next->m_prev = m_prev;
    m_next = m_prev = nullptr;
    --g_CodeListCount;
  }
  delete m_buffer;
  delete m_debug;
  Value_Free(&m_value);
}

int32_t Code_AddEntry(int32_t codeIndex, int32_t second) {
  CodeTable& table = s_codeTable;
  if (table.count + 1 > table.capacity) {
    // A table of 10 grows to (30 + 1) / 2 = 15. The first allocation takes the whole entry count
    // instead, so adding one object per entry needs no reallocation; with no entries the capacity
    // stays at 0 and the call ends with 0 below.
    int32_t capacity = (table.capacity * 3 + 1) / 2;
    if (table.capacity == 0) capacity = Code_EntryCount();
    if (capacity < table.count + 1 && table.capacity > 0) capacity = table.count + 1;
    if (capacity > table.capacity) {
      table.items = static_cast<CCode**>(VD_REALLOC(table.items, sizeof(CCode*) * static_cast<uint32_t>(capacity)));
      table.capacity = capacity;
    }
  }
  if (table.items == nullptr || table.count >= table.capacity) return 0;
  CCode* code = nullptr;
  if ((g_GameCodeData.hasBytecode || g_RunnerCompiledCode) && codeIndex != -1) code = new CCode(codeIndex, second);
  table.items[table.count] = code;
  return table.count++;
}

CCode* Code_GetByIndex(int32_t position) {
  if (position < 0 || position >= s_codeTable.count) return nullptr;
  return s_codeTable.items[position];
}

void Code_FreeTable() {
  // Each deleted object that is on g_CodeList takes itself off. Resetting the table afterwards
  // leaves a second call, such as the one from s_codeTableOwner at exit, with no rows to delete.
  for (int32_t i = 0; i < s_codeTable.count; ++i) delete s_codeTable.items[i];
  VD_FREE(s_codeTable.items);
  s_codeTable = CodeTable{};
}

namespace {

struct CodeTableOwner {
  CodeTableOwner() = default;
  ~CodeTableOwner() { Code_FreeTable(); }
  CodeTableOwner(const CodeTableOwner&) = delete;
  CodeTableOwner& operator=(const CodeTableOwner&) = delete;
};
CodeTableOwner s_codeTableOwner;

}  // namespace

namespace {

// Code_Execute with a bytecode body run by runBytecode(code). Inlined into
// Code_Execute, which every event body's run goes through.
template <typename RunBytecode>
__attribute__((always_inline)) inline bool ExecuteWith(CInstance* self, CInstance* other, CCode* code, SValue* result,
                                                      RunBytecode runBytecode) {
  // A linked body leaves first: Code_ExecuteLinked does the "-oldexec" test and clears the error
  // flag itself, and result stays untouched.
  if (CodeEventFunction function = Code_LinkedFunction(code)) {
    Code_ExecuteLinked(self, other, function);
    return true;
  }
  if (g_RunnerOldExec) return true;
  g_ErrorRaised = false;
  if (code == nullptr) return true;
  switch (code->m_kind) {
    case CODE_KIND_BODY:
    case CODE_KIND_BODY_2:
      if (code->m_native != nullptr) {
        if (code->m_native->function != nullptr) code->m_native->function(self, other);
        else Code_ReportUnlinked(code->m_native);
      } else if (code->m_buffer != nullptr && code->m_buffer->m_size > 0) {
        // Read once, so that a body which switches the profiler on or off still has its begun
        // sample ended, and no sample is ended that was not begun.
        const bool profiled = g_ProfilerActive;
        if (profiled) Profiler_BeginSample(1, code->m_codeIndex);
        runBytecode(code);
        if (profiled) Profiler_EndSample();
      }
      break;
    case CODE_KIND_CONSTANT:
      if (result != nullptr) {
        // The old value is released first, so result must come in initialised and not as raw
        // memory.
        Value_Free(result);
        result->v64 = 0;
        result->flags = 0;
        result->kind = VALUE_UNDEFINED;
        Value_Copy(result, &code->m_value);
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, SValue* result, bool eventFlag) {
  return ExecuteWith(self, other, code, result, [&](CCode* body) {
    VM_ExecuteCode(body, self, other, result, nullptr, 0, nullptr, eventFlag, nullptr);
  });
}

namespace {

// Rows reported as unlinked (game code runs on the main thread only).
std::unordered_set<const SCodeEntry*>& UnlinkedRows() {
  static std::unordered_set<const SCodeEntry*> rows;
  return rows;
}

}  // namespace

void Code_ReportUnlinked(const SCodeEntry* row) {
  if (row == nullptr) return;
  // The insert answers false for a row already in the set, so an unlinked event that fires again
  // and again logs a single line.
  if (!UnlinkedRows().insert(row).second) return;
  g_RunnerLog->Output("code entry %s is not linked\n", row->name != nullptr ? row->name : "(unnamed)");
}

// Rows are remembered by address, and a new link table may lie where the old one did; without this
// its unlinked rows could go unreported.
void Code_ResetUnlinkedReports() {
  UnlinkedRows().clear();
}

namespace {

// A failed run's report: the last error text shown, the error flag cleared.
bool Checked(bool ok) {
  if (!ok) {
    Error_ShowLast();
    g_ErrorRaised = false;
  }
  return ok;
}

}  // namespace

bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, SValue* result, bool eventFlag) {
  return Checked(Code_Execute(self, other, code, result, eventFlag));
}

bool Code_ExecuteInRun(VMBodyRun* run, CInstance* self, CInstance* other, CCode* code, VMBodyWalk* walk) {
  SValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  const bool ok = Checked(ExecuteWith(self, other, code, &result, [&](CCode* body) {
    // ExecuteWith opens one sample around this call, so while profiling the walk is withheld:
    // otherwise the time of the following instances would be charged to this sample.
    run->Run(body, self, other, &result, g_ProfilerActive ? nullptr : walk);
  }));
  // An event body mostly leaves no value: nothing to release then.
  if (Value_Kind(&result) != VALUE_UNDEFINED) Value_Free(&result);
  return ok;
}

bool Code_ExecuteScriptBody(CInstance* self, CInstance* other, CCode* code, SValue* result, bool eventFlag,
                            int32_t argc, SValue* args) {
  const bool ok = ExecuteWith(self, other, code, result, [&](CCode* body) {
    VM_ExecuteCode(body, self, other, result, nullptr, argc, args, eventFlag, nullptr);
  });
  if (!ok && result != nullptr) {
    Value_Free(result);
    Value_InitString(result, "ERROR");
  }
  return ok;
}

void Code_Shutdown() {}

// ------------------------------------------------- the global scope chain

bool VM_GetVariableWithGetter(int32_t id, int32_t index, SValue* result) {
  // Overwrites without releasing, so result must not own anything on entry.
  CodeSetUnset(result);
  bool found = false;
  VXObjectBase* holderOwner = nullptr;
  for (VXObjectBase* object = g_GlobalScope; object != nullptr; object = object->m_scope) {
    if (!CodeHasSlots(object)) continue;
    SValue* slot = object->GetSlot(id - VARIABLE_ID_BASE);
    if (Value_Kind(slot) == VALUE_UNSET) continue;
    Value_GetIndexed(result, slot, index);
    // A set slot whose element reads as unset does not end the search; the next object out may
    // still supply the value.
    if (Value_Kind(result) != VALUE_UNSET) {
      found = true;
      holderOwner = object;
      break;
    }
  }
  if (found && IsAccessorHolder(result)) {
    // The holder moves out of result by plain copy and is released once the getter has run. The
    // getter gets the object the holder was found on, which need not be g_GlobalScope.
    SValue holder = *result;
    SValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    JS_CallGetter(holderOwner, &value, &holder);
    *result = value;
    Value_Free(&holder);
  }
  return found;
}

void VM_SetVariableWithSetter(int32_t id, int32_t index, SValue* value) {
  const int32_t slotNumber = id - VARIABLE_ID_BASE;
  VXObjectBase* target = nullptr;
  for (VXObjectBase* object = g_GlobalScope; object != nullptr; object = object->m_scope) {
    if (!CodeHasSlots(object)) continue;
    // Tests the slot as a whole and not the element at index: the first object with a set slot
    // takes the write, even where a read of that element would pass on to a later object.
    if (Value_Kind(object->GetSlot(slotNumber)) != VALUE_UNSET) {
      target = object;
      break;
    }
  }
  if (target == nullptr) {
    if (!CodeHasSlots(g_GlobalScope)) return;
    target = g_GlobalScope;
  }
  SValue* slot = target->GetSlot(slotNumber);
  if (IsAccessorHolder(slot)) {
    JS_CallSetter(target, value, slot);
    return;
  }
  ContextStackGuard guard(target);
  const bool wasUnset = Value_Kind(slot) == VALUE_UNSET;
  // Taken before the assignment, so that a slot already set ends with its own flags whatever
  // Value_AssignIndexed does to them.
  const uint32_t flags = slot->flags;
  Value_AssignIndexed(slot, value, index);
  slot->flags = wasUnset ? (VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE) : flags;
}

bool VM_DeleteScopeVariable(int32_t id, int32_t index) {
  const int32_t slotNumber = id - VARIABLE_ID_BASE;
  for (VXObjectBase* object = g_GlobalScope; object != nullptr; object = object->m_scope) {
    if (!CodeHasSlots(object)) continue;
    SValue* slot = object->GetSlot(slotNumber);
    SValue* element = ElementAt(slot, index);
    // An array without this element, or with it already unset, passes the delete on to the next
    // object.
    if (element == nullptr || Value_Kind(element) == VALUE_UNSET) continue;
    // The flag is the slot's even when only one element goes; a false here ends the search, so
    // later objects are not tried.
    if ((slot->flags & VALUE_FLAG_CONFIGURABLE) == 0) return false;
    ContextStackGuard guard(object);
    Value_Free(element);
    // Clears the flags too, so after a delete of the whole slot the next write finds it unset and
    // gives it the three default flags. A deleted array element leaves the row's length unchanged.
    CodeSetUnset(element);
    return true;
  }
  return true;
}

// ------------------------------------------ temporary text of compiled code

void* Code_MemAlloc(uint32_t size) { return MemoryManager::Alloc(size, "Files/Code/Code_Main", __LINE__, false); }

void* Code_MemRealloc(void* block, uint32_t size) {
  return MemoryManager::Realloc(block, size, "Files/Code/Code_Main", __LINE__);
}

void Code_MemFree(void* block) { MemoryManager::Free(block); }
