// The built-in function table, registration, look-up and name resolution.
#include "core/builtin_registry.h"

#include <cstring>

#include "core/memory_manager.h"

SBuiltinFunction* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinFunctionCount = 0;
int32_t g_BuiltinFunctionCapacity = 0;
bool g_RunnerCompiledCode = true;

namespace {

// The table is the process's; it is given back at exit.
struct TableOwner {
  TableOwner() = default;
  ~TableOwner() { Function_FreeAll(); }
  TableOwner(const TableOwner&) = delete;
  TableOwner& operator=(const TableOwner&) = delete;
};
TableOwner s_tableOwner;

// Copies at most 63 bytes of the name, not splitting a UTF-8 character.
void CopyName(char* field, const char* name) {
  size_t length = name != nullptr ? std::strlen(name) : 0;
  if (length > BUILTIN_FUNCTION_NAME_SIZE - 1) {
    // name[length] is the first byte left out. While it is a continuation byte the cut falls
    // inside a character, so the cut moves back to that character's first byte. A two-byte
    // character at offsets 62 and 63 gives 63, then 62, and is dropped whole.
    length = BUILTIN_FUNCTION_NAME_SIZE - 1;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  if (length > 0) std::memcpy(field, name, length);
  field[length] = '\0';
}

}  // namespace

void Function_Add(const char* name, BuiltinFunction implementation, int32_t argumentCount, uint8_t flag) {
  // The table grows by a fixed step and may move when it does, so a row pointer or name fetched
  // earlier holds only until the next growth.
  if (g_BuiltinFunctionCount >= g_BuiltinFunctionCapacity) {
    const int32_t capacity = g_BuiltinFunctionCapacity + BUILTIN_FUNCTION_GROWTH;
    g_BuiltinFunctions = static_cast<SBuiltinFunction*>(
        VD_REALLOC(g_BuiltinFunctions, sizeof(SBuiltinFunction) * static_cast<uint32_t>(capacity)));
    // Only the added rows are zeroed; those already registered keep what they hold.
    std::memset(g_BuiltinFunctions + g_BuiltinFunctionCapacity, 0,
                sizeof(SBuiltinFunction) * static_cast<size_t>(capacity - g_BuiltinFunctionCapacity));
    g_BuiltinFunctionCapacity = capacity;
  }
  SBuiltinFunction& row = g_BuiltinFunctions[g_BuiltinFunctionCount++];
  CopyName(row.name, name);
  row.implementation = implementation;
  row.argumentCount = argumentCount;
  row.flag = flag;
  row.word = -1;
}

SBuiltinFunction* Function_Row(int32_t id) {
  return id >= 0 && id < g_BuiltinFunctionCount ? &g_BuiltinFunctions[id] : nullptr;
}

bool Function_GetByIndex(int32_t id, const char** name, BuiltinFunction* implementation, int32_t* argumentCount,
                         uint8_t* flag) {
  SBuiltinFunction* row = Function_Row(id);
  if (row == nullptr) return false;
  if (name != nullptr) *name = row->name;
  if (implementation != nullptr) *implementation = row->implementation;
  if (argumentCount != nullptr) *argumentCount = row->argumentCount;
  if (flag != nullptr) *flag = row->flag;
  return true;
}

bool Function_GetImplementation(int32_t id, BuiltinFunction* implementation) {
  return Function_GetByIndex(id, nullptr, implementation, nullptr, nullptr);
}

const char* Function_GetName(int32_t id) {
  SBuiltinFunction* row = Function_Row(id);
  return row != nullptr ? row->name : nullptr;
}

// Changes the first row of that name, the same row the table search in Function_ResolveName finds,
// and leaves its id and argument count as they were. An unknown name changes nothing.
void Function_Replace(const char* name, BuiltinFunction implementation) {
  if (name == nullptr) return;
  for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
    if (std::strcmp(g_BuiltinFunctions[i].name, name) == 0) {
      g_BuiltinFunctions[i].implementation = implementation;
      return;
    }
  }
}

// Tries scripts, then extension functions, then the built-in table, so a script hides a built-in
// of the same name. Script and extension indices are shifted by their bases, while a built-in's id
// is its bare row position. When nothing matches, the id stays -1.
bool Function_ResolveName(const char* name, int32_t* id) {
  *id = -1;
  if (name == nullptr || name[0] == '\0') return false;
  const int32_t script = Script_FindIndex(name);
  if (script >= 0) {
    *id = FUNCTION_SCRIPT_BASE + script;
    return true;
  }
  const int32_t extension = Extension_FindFunctionId(name);
  if (extension >= 0) {
    *id = FUNCTION_EXTENSION_BASE + extension;
    return true;
  }
  if (!g_RunnerCompiledCode && std::strcmp(name, "script_execute") == 0) {
    *id = FUNCTION_SCRIPT_INDIRECT;
    return true;
  }
  for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
    if (std::strcmp(g_BuiltinFunctions[i].name, name) == 0) {
      *id = i;
      return true;
    }
  }
  return false;
}

// Count and capacity go to 0 with the pointer, so Function_Row gives null for every id and the
// next Function_Add starts a new table.
void Function_FreeAll() {
  VD_FREE(g_BuiltinFunctions);
  g_BuiltinFunctions = nullptr;
  g_BuiltinFunctionCount = 0;
  g_BuiltinFunctionCapacity = 0;
}
