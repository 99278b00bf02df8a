// The debugger's views of the game and its edits: instance fields, data
// structures, the watch data, breakpoints and watch expressions. The
// records themselves come from the core's debugger writers.
#include "net/debug_views.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/console.h"
#include "core/debug_data.h"
#include "core/error_report.h"
#include "core/ibuffer.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/script.h"
#include "net/vx_socket.h"
#include "storage/buffer.h"

namespace {

// Runs a writer of the core's debugger records into a scratch buffer and
// appends what it wrote.
template <typename Writer>
void ViaBuffer(DebugWriter& out, Writer write) {
  Buffer_Standard scratch(0, eBuffer_Grow, 1);
  write(&scratch);
  const int32_t used = std::max(scratch.Tell(), scratch.GetUsedSize());
  if (used > 0) out.Raw(scratch.GetData(), static_cast<size_t>(used));
}

// The string table of the expression being evaluated (push.s of a debugger
// string reads it).
const std::vector<std::string>* s_evaluationStrings = nullptr;
CInstance* s_evaluationInstance = nullptr;

// The code word at `at` (a byte offset), when all four bytes are inside.
uint8_t* WordAt(std::vector<uint8_t>& code, int64_t at) {
  if (at < 0 || at + 4 > static_cast<int64_t>(code.size())) return nullptr;
  return code.data() + at;
}

int32_t FunctionIdByName(const std::string& name) {
  const int32_t script = Script_FindIndex(name.c_str());
  if (script >= 0) return 100000 + script;
  for (int32_t id = 0; id < g_BuiltinFunctionCount; ++id) {
    const char* builtin = Function_GetName(id);
    if (builtin != nullptr && name == builtin) return id;
  }
  return -1;
}

// A compiled expression: its bytecode with every reference resolved, and
// its strings. False when the request does not hold one whole.
bool ReadExpression(DebugReader& in, std::vector<uint8_t>* code, std::vector<std::string>* strings) {
  const std::string bytes = in.Block();
  code->assign(bytes.begin(), bytes.end());
  const uint32_t variables = in.U32();
  for (uint32_t v = 0; v < variables && !in.Failed(); ++v) {
    const std::string name = in.Block();
    const uint32_t uses = in.U32();
    for (uint32_t r = 0; r < uses && !in.Failed(); ++r) {
      const auto scope = static_cast<int32_t>(in.U32());
      const uint32_t offset = in.U32();
      uint8_t* word = WordAt(*code, int64_t{offset} + 4);
      if (word == nullptr) continue;
      const uint32_t id = static_cast<uint32_t>(Variable_FindForDebugger(name.c_str(), scope));
      Net_WriteU32(word, (Net_ReadU32(word) & 0xF0000000u) | (id & 0x0FFFFFFFu));
    }
  }
  const uint32_t functions = in.U32();
  for (uint32_t f = 0; f < functions && !in.Failed(); ++f) {
    const std::string name = in.Block();
    const auto id = static_cast<uint32_t>(FunctionIdByName(name));
    const uint32_t uses = in.U32();
    for (uint32_t r = 0; r < uses && !in.Failed(); ++r) {
      uint8_t* word = WordAt(*code, int64_t{in.U32()} + 4);
      if (word != nullptr) Net_WriteU32(word, id);
    }
  }
  const uint32_t count = in.U32();
  for (uint32_t i = 0; i < count && !in.Failed(); ++i) strings->push_back(in.Block());
  const uint32_t references = in.U32();
  for (uint32_t k = 0; k < references && !in.Failed(); ++k) {
    uint8_t* word = WordAt(*code, int64_t{in.U32()} - 4);
    if (word != nullptr) Net_WriteU32(word, 0xC0070000u);
  }
  return !in.Failed();
}

// Runs the expression with errors only recorded; false when one was raised.
bool Evaluate(const std::vector<uint8_t>& bytes, const std::vector<std::string>& strings, SValue* result) {
  if (bytes.empty()) return false;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  VMExec* current = g_VMCurrent;
  if (current != nullptr) {
    self = current->self;
    other = current->other;
  } else {
    if (s_evaluationInstance == nullptr) s_evaluationInstance = new CInstance(0, 0, 0, -1, false);
    self = other = s_evaluationInstance;
  }
  auto* copy = static_cast<uint8_t*>(VD_MALLOC(bytes.size()));
  std::memcpy(copy, bytes.data(), bytes.size());
  CCode code(-1, 0);
  code.m_detached = 1;
  code.m_name = "watch";
  code.m_buffer = new VMBuffer(copy, static_cast<int32_t>(bytes.size()), 0, 0);
  const bool savedCapture = g_ErrorCapture;
  g_ErrorCapture = true;
  g_ErrorRaised = false;
  s_evaluationStrings = &strings;
  VM_ExecuteCode(&code, self, other, result, current != nullptr ? current->locals : nullptr, 0, nullptr, false,
                 nullptr);
  s_evaluationStrings = nullptr;
  const bool failed = g_ErrorRaised;
  g_ErrorRaised = false;
  g_ErrorCapture = savedCapture;
  g_VMCurrent = current;
  return !failed;
}

}  // namespace

const char* Debug_EvaluationString(int32_t index) {
  if (s_evaluationStrings == nullptr || index < 0 || index >= static_cast<int32_t>(s_evaluationStrings->size()))
    return nullptr;
  return (*s_evaluationStrings)[static_cast<size_t>(index)].c_str();
}

void Debug_FreeEvaluationInstance() {
  delete s_evaluationInstance;
  s_evaluationInstance = nullptr;
}

bool (*g_DebugWatchEvaluator)(const std::vector<uint8_t>& code, const std::vector<std::string>& strings,
                              SValue* result) = &Evaluate;

void Debug_WriteWatches(DebugReader& in, DebugWriter& out) {
  const uint32_t n = in.U32();
  const size_t countAt = out.Size();
  out.U32(0);
  uint32_t written = 0;
  for (uint32_t i = 0; i < n && !in.Failed(); ++i) {
    const uint32_t id = in.U32();
    in.Block();  // the watch's text, for the debugger's own use
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
    const bool read = ReadExpression(in, &code, &strings);
    SValue result{};
    result.kind = VALUE_UNSET;
    if (!read || !g_DebugWatchEvaluator(code, strings, &result)) {
      Value_Free(&result);
      Value_InitString(&result, "Unable to evaluate");
    }
    out.U32(id);
    ViaBuffer(out, [&](IBuffer* b) { Debug_WriteValue(&result, b); });
    Value_Free(&result);
    ++written;
    if (!read) break;
  }
  out.PatchU32(countAt, written);
}

bool Debug_EvaluateCondition(const uint8_t* condition, int32_t size, double* result) {
  if (condition == nullptr || size <= 0) return false;
  DebugReader in(condition, static_cast<size_t>(size));
  in.Block();  // the condition's text
  std::vector<uint8_t> code;
  std::vector<std::string> strings;
  if (!ReadExpression(in, &code, &strings)) return false;
  SValue value{};
  value.kind = VALUE_UNSET;
  const bool evaluated = Evaluate(code, strings, &value);
  *result = evaluated && (value.kind & 0xFFFFFF) == VALUE_REAL ? value.real : 0.0;
  if (evaluated && (value.kind & 0xFFFFFF) == VALUE_BOOL) *result = value.real;
  Value_Free(&value);
  return evaluated;
}

void Debug_WriteSetElement(DebugReader& in, DebugWriter& out) {
  const uint32_t kind = in.U32();
  const int32_t index = in.S32();
  const int32_t position = in.S32();
  const int32_t y = in.S32();
  const uint32_t type = in.U32();
  SValue value{};
  value.kind = VALUE_REAL;
  if (type == 1) {
    const std::string text = in.Block();
    Value_InitString(&value, text.c_str());
  } else {
    value.real = in.F64();
  }
  bool set = false;
  if (!in.Failed()) {
    switch (kind) {
      case 0:
        set = Debug_SetDsListValue(index, position, &value);
        break;
      case 1:
        set = Debug_SetDsMapValue(index, position, &value);
        break;
      case 2:
        set = Debug_SetDsStackValue(index, position, &value);
        break;
      case 3:
        set = Debug_SetDsQueueValue(index, position, &value);
        break;
      case 4:
        set = Debug_SetDsPriorityValue(index, position, &value);
        break;
      case 5:
        set = Debug_SetDsGridValue(index, position, y, &value);
        break;
      default:
        break;
    }
  }
  Value_Free(&value);
  out.U32(set ? 1 : 0);
}

void Debug_WriteInstanceBuiltins(DebugReader& in, DebugWriter& out) {
  const uint32_t n = in.U32();
  std::vector<int32_t> ids;
  for (uint32_t i = 0; i < n && !in.Failed(); ++i) {
    const int32_t id = in.S32();
    if (!in.Failed()) ids.push_back(id);
  }
  out.U32(static_cast<uint32_t>(ids.size()));
  for (int32_t id : ids) {
    out.U32(static_cast<uint32_t>(id));
    CInstance* instance = Instance_FindById(id);
    if (instance == nullptr) {
      out.U32(0);
      continue;
    }
    out.U32(1);
    ViaBuffer(out, [&](IBuffer* b) { Debug_SendInstanceBuiltins(b, instance); });
  }
}

void Debug_WriteDataStructures(DebugReader& in, DebugWriter& out) {
  struct Entry {
    uint32_t kind;
    uint32_t index;
    int32_t start;
  };
  const uint32_t n = in.U32();
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < n && !in.Failed(); ++i) {
    Entry e{};
    e.kind = in.U32();
    e.index = in.U32();
    e.start = std::max(in.S32(), 0);
    if (!in.Failed()) entries.push_back(e);
  }
  out.U32(static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    out.U32(e.kind);
    out.U32(e.index);
    out.U32(static_cast<uint32_t>(e.start));
    const auto index = static_cast<int32_t>(e.index);
    ViaBuffer(out, [&](IBuffer* b) {
      switch (e.kind) {
        case 0:
          Debug_SendDsList(b, index, e.start);
          break;
        case 1:
          Debug_SendDsMap(b, index, e.start);
          break;
        case 2:
          Debug_SendDsStack(b, index, e.start);
          break;
        case 3:
          Debug_SendDsQueue(b, index, e.start);
          break;
        case 4:
          Debug_SendDsPriority(b, index, e.start);
          break;
        case 5:
          Debug_SendDsGrid(b, index, e.start);
          break;
        default:
          break;
      }
    });
  }
}

void Debug_WriteWatchData(DebugReader& in, DebugWriter& out, bool paused, uint32_t memoryInUse) {
  const auto flags = static_cast<uint32_t>(in.S32());
  out.U32(paused ? 1 : 0);
  if (paused) {
    out.U32(memoryInUse);
    out.U64(0);
    ViaBuffer(out, [&](IBuffer* b) { Debug_SendWatchData(b, flags); });
  } else {
    ViaBuffer(out, [&](IBuffer* b) { Debug_SendInstances(b, flags); });
  }
}

bool Debug_InstructionInBytecode(uint64_t address) {
  for (const CCode* code = g_CodeList; code != nullptr; code = code->m_next) {
    const VMBuffer* buffer = code->m_buffer;
    if (buffer == nullptr || buffer->m_code == nullptr) continue;
    const auto start = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer->m_code));
    if (address >= start && address + 4 <= start + static_cast<uint64_t>(buffer->m_size) && (address - start) % 4 == 0)
      return true;
  }
  return false;
}

void Debug_ReadBreakpoints(DebugReader& in, bool withConditions) {
  const uint32_t n = in.U32();
  for (uint32_t i = 0; i < n && !in.Failed(); ++i) {
    const uint64_t address = in.U64();
    const uint32_t set = in.U32();
    std::string condition;
    if (withConditions) condition = in.Block();
    if (in.Failed()) break;
    if (!Debug_InstructionInBytecode(address)) {
      g_RunnerLog->Output("Debugger breakpoint outside any bytecode ignored\n");
      continue;
    }
    auto* at = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    if (set != 0) {
      uint8_t* bytes = nullptr;
      if (!condition.empty()) {
        bytes = static_cast<uint8_t*>(VD_MALLOC(condition.size()));
        std::memcpy(bytes, condition.data(), condition.size());
      }
      VM_AddBreakpoint(at, static_cast<int32_t>(condition.size()), bytes);
    } else {
      VM_RemoveBreakpoint(at);
    }
  }
}

namespace {

// Whether an array value among these values (and the arrays they hold, a
// few levels down) is the array.
bool HoldsArray(const SValue* values, int32_t count, const SArrayRef* array, int depth) {
  if (values == nullptr || depth > 8) return false;
  for (int32_t i = 0; i < count; ++i) {
    const SValue& v = values[i];
    if (Value_Kind(&v) != VALUE_ARRAY || v.arr == nullptr) continue;
    if (v.arr == array) return true;
    for (int32_t r = 0; r < v.arr->rowCount; ++r)
      if (HoldsArray(v.arr->rows[r].values, v.arr->rows[r].length, array, depth + 1)) return true;
  }
  return false;
}

}  // namespace

VXObjectBase* Debug_LiveObject(uint64_t handle) {
  if (handle == 0) return nullptr;
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i) {
    VXObjectBase* object = g_ObjectTable.m_entries != nullptr ? g_ObjectTable.m_entries[i] : nullptr;
    if (object != nullptr && static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)) == handle) return object;
  }
  return nullptr;
}

SArrayRef* Debug_LiveArray(uint64_t handle) {
  if (handle == 0) return nullptr;
  const auto* array = reinterpret_cast<const SArrayRef*>(static_cast<uintptr_t>(handle));
  std::vector<VXObjectBase*> holders;
  for (int32_t i = 0; g_ObjectTable.m_entries != nullptr && i < g_ObjectTable.m_capacity; ++i)
    if (g_ObjectTable.m_entries[i] != nullptr) holders.push_back(g_ObjectTable.m_entries[i]);
  for (VXObjectBase* scope : {g_GlobalObject, g_VMCurrent != nullptr ? g_VMCurrent->locals : nullptr})
    if (scope != nullptr) holders.push_back(scope);
  CHash<CInstance>::Iterator it{};
  for (CInstance* instance = g_InstanceHash.IterateBegin(&it); instance != nullptr;
       instance = g_InstanceHash.IterateNextValue(&it))
    holders.push_back(instance);
  for (VXObjectBase* holder : holders)
    if (HoldsArray(holder->m_slots, holder->m_slotCount, array, 0)) return const_cast<SArrayRef*>(array);
  return nullptr;
}

void Debug_ArrayWindow(int32_t rows, int32_t first, int32_t* start, int32_t* count) {
  if (first >= 0) {
    *start = first;
    *count = std::clamp(rows - first, 0, 10);
  } else {
    *start = 0;
    *count = rows <= 10 ? rows : 0;
  }
}

void Debug_WriteObjectVariables(DebugReader& in, DebugWriter& out) {
  const uint32_t n = in.U32();
  std::vector<uint64_t> handles;
  for (uint32_t i = 0; i < n && !in.Failed(); ++i) {
    const uint64_t handle = in.U64();
    if (!in.Failed()) handles.push_back(handle);
  }
  out.U32(static_cast<uint32_t>(handles.size()));
  for (uint64_t handle : handles) {
    out.U64(handle);
    VXObjectBase* object = Debug_LiveObject(handle);
    if (object == nullptr) {
      out.U32(0);
      continue;
    }
    out.U32(1);
    ViaBuffer(out, [&](IBuffer* b) { Debug_SendObjectVariables(b, object, true); });
  }
}

void Debug_WriteArrays(DebugReader& in, DebugWriter& out) {
  const uint32_t n = in.U32();
  std::vector<std::pair<uint64_t, int32_t>> requests;
  for (uint32_t i = 0; i < n && !in.Failed(); ++i) {
    const uint64_t handle = in.U64();
    const int32_t first = in.S32();
    if (!in.Failed()) requests.emplace_back(handle, first);
  }
  out.U32(static_cast<uint32_t>(requests.size()));
  for (const auto& [handle, first] : requests) {
    out.U64(handle);
    const SArrayRef* array = Debug_LiveArray(handle);
    const int32_t rows = array != nullptr ? array->rowCount : 0;
    out.U32(static_cast<uint32_t>(rows));
    int32_t start = 0;
    int32_t count = 0;
    Debug_ArrayWindow(rows, first, &start, &count);
    out.U32(static_cast<uint32_t>(start));
    out.U32(static_cast<uint32_t>(count));
    for (int32_t r = start; r < start + count; ++r) {
      const SArrayRow& row = array->rows[r];
      out.U32(static_cast<uint32_t>(row.length));
      ViaBuffer(out, [&](IBuffer* b) {
        for (int32_t e = 0; e < row.length; ++e) Debug_WriteValue(&row.values[e], b);
      });
    }
  }
}
